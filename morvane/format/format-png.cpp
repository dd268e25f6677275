/*
 * Decodes PNG data with libpng into the engine's own image classes, either as one picture or as
 * separate colour and alpha pictures. read and readList both go through decode, which owns the
 * library handles and does all the cleanup, while decodeRows does the steps that may fail. libpng
 * reports errors by a long jump, so whatever must be freed is recorded in a PngDecoder that
 * outlives the jump. On failure the half-made images are released and the caller gets none.
 */
#include "morvane/format/format-png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/palette.h"
#include "morvane/string/heap.h"

namespace {

// zlib never inflates more than about 1032 bytes out of one byte in; a
// header that promises more pixels than the rest of the file could hold is
// refused before anything is allocated.
constexpr uint64_t maxInflateRatio = 1100;

// Everything a decode owns. It lives in the caller's frame, so the state is
// intact when the library's error handler jumps back into decodeRows.
struct PngDecoder {
    BIStream* in = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    Image* image = nullptr;
    Image* alpha = nullptr;
    // Set only after beginAccess succeeded, so that decode knows whether it owes an endAccess.
    bool imageLocked = false;
    png_bytep* rows = nullptr;
    // Interleaved colour and alpha of the whole picture, used only when the two are split.
    uint8_t* temp = nullptr;
    // Stays empty unless onError ran; longer texts are cut to fit.
    char message[200] = "";
};

// libpng requires that an error handler never returns, so this keeps the text for decode's warning
// and jumps to the setjmp in decodeRows.
void onError(png_structp png, png_const_charp text) {
    auto* d = static_cast<PngDecoder*>(png_get_error_ptr(png));
    std::snprintf(d->message, sizeof d->message, "%s", text ? text : "error");
    png_longjmp(png, 1);
}

// Library warnings (odd ancillary chunks and the like) do not stop a read.
void onWarning(png_structp, png_const_charp) {}

// The callback cannot return a short count, so a failed read has to leave through png_error. The
// size check protects the narrowing to int32_t.
void onRead(png_structp png, png_bytep data, size_t length) {
    auto* d = static_cast<PngDecoder*>(png_get_io_ptr(png));
    if (length > size_t(INT32_MAX)) png_error(png, "read request too large");
    d->in->read(data, int32_t(length));
    if (d->in->fail()) png_error(png, "unexpected end of data");
}

// Points d.rows at the rows of an image.
void pointRows(PngDecoder& d, Image* image) {
    for (int32_t y = 0; y < image->height(); ++y) d.rows[y] = image->row(y);
}

// The part that runs under the library's recovery point. It keeps no state
// of its own: all of it is in d.
bool decodeRows(PngDecoder& d, bool splitAlpha) {
    if (setjmp(png_jmpbuf(d.png))) return false;

    png_set_read_fn(d.png, &d, onRead);
    // The signature has not been consumed: findDevice seeks back to the start, and libpng checks
    // those eight bytes itself.
    png_set_sig_bytes(d.png, 0);
    png_set_user_limits(d.png, uint32_t(Image::maxDimension), uint32_t(Image::maxDimension));
    png_read_info(d.png, d.info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(d.png, d.info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    const uint64_t channels = png_get_channels(d.png, d.info);
    // Each row is one filter byte plus its pixels rounded up to whole bytes: 10 pixels of 1 bit
    // take 1 + (10 + 7) / 8 = 3 bytes. The 64-bit type keeps the product from overflowing.
    const uint64_t rawBytes = uint64_t(height) * (1 + (uint64_t(width) * channels * uint64_t(depth) + 7) / 8);
    const int64_t left = d.in->bytesLeft();
    // A negative count skips the check.
    if (left >= 0 && rawBytes > (uint64_t(left) + 1) * maxInflateRatio) png_error(d.png, "image larger than its data");

    // These two bring each channel to one byte, which the row size check below counts on.
    // Transformations must be requested before png_read_update_info.
    if (depth == 16) png_set_strip_16(d.png);
    if (depth < 8) png_set_packing(d.png);
    png_set_interlace_handling(d.png);

    const Size size{int32_t(width), int32_t(height)};
    uint32_t tempBytes = 0;  // bytes per pixel of the split road's rows
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        d.image = Image8Gray::create(size);
        break;
    case PNG_COLOR_TYPE_RGB:
        png_set_bgr(d.png);
        d.image = Image24::create(size);
        break;
    case PNG_COLOR_TYPE_PALETTE: {
        png_colorp entries = nullptr;
        int count = 0;
        // Always 256 entries, so an index beyond a short PLTE chunk still finds a colour.
        std::vector<Color> colors(256);
        if (png_get_PLTE(d.png, d.info, &entries, &count) & PNG_INFO_PLTE)
            for (int i = 0; i < count && i < 256; ++i)
                colors[size_t(i)] = Color{entries[i].blue, entries[i].green, entries[i].red, 255};
        RefPtr<Palette> palette(new Palette);
        palette->setColors(std::move(colors));
        d.image = Image8Pal::create(size, palette.get());
        break;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        if (splitAlpha) {
            d.image = Image8Gray::create(size);
            d.alpha = Image8Gray::create(size);
            tempBytes = 2;
        } else {
            png_set_gray_to_rgb(d.png);
            d.image = Image32::create(size);
        }
        png_set_bgr(d.png);
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        png_set_bgr(d.png);
        if (splitAlpha) {
            d.image = Image24::create(size);
            d.alpha = Image8Gray::create(size);
            tempBytes = 4;
        } else {
            d.image = Image32::create(size);
        }
        break;
    default:
        return false;
    }
    // The alpha image is required only on the split road, which a nonzero tempBytes marks.
    if (!d.image || (tempBytes && !d.alpha)) png_error(d.png, "out of memory");
    // Applies the requested transformations to info; png_get_rowbytes gives the converted row size
    // only after this.
    png_read_update_info(d.png, d.info);

    const size_t rowBytes = png_get_rowbytes(d.png, d.info);
    // libpng writes rowBytes at every row pointer, so on the direct road this must equal the
    // image's stride, or rows would overrun or leave gaps.
    const size_t expected = tempBytes ? size_t(width) * tempBytes : size_t(d.image->stride());
    if (rowBytes != expected) png_error(d.png, "unexpected row layout");

    d.rows = static_cast<png_bytep*>(memoryAlloc(sizeof(png_bytep) * height));
    if (!d.rows) png_error(d.png, "out of memory");
    if (tempBytes) {
        // The whole picture is buffered, not a single row, because an interlaced file fills its
        // rows over several passes.
        d.temp = static_cast<uint8_t*>(memoryAlloc(rowBytes * height));
        if (!d.temp) png_error(d.png, "out of memory");
        for (png_uint_32 y = 0; y < height; ++y) d.rows[y] = d.temp + rowBytes * y;
        png_read_image(d.png, d.rows);
        // These locks are taken after png_read_image on purpose: no libpng call happens while they
        // live, so no jump can skip their destructors.
        PixelAccess colour(d.image), alpha(d.alpha);
        for (png_uint_32 y = 0; y < height; ++y) {
            const uint8_t* p = d.rows[y];
            uint8_t* c = d.image->row(int32_t(y));
            uint8_t* a = d.alpha->row(int32_t(y));
            for (png_uint_32 x = 0; x < width; ++x, p += tempBytes) {
                if (tempBytes == 4) {
                    c[3 * x] = p[0];
                    c[3 * x + 1] = p[1];
                    c[3 * x + 2] = p[2];
                    a[x] = p[3];
                } else {
                    c[x] = p[0];
                    a[x] = p[1];
                }
            }
        }
    } else {
        // Locked by hand and noted in d, since an error inside png_read_image would jump past the
        // destructor of a PixelAccess.
        d.imageLocked = d.image->beginAccess();
        if (!d.imageLocked) png_error(d.png, "image cannot be locked");
        pointRows(d, d.image);
        png_read_image(d.png, d.rows);
    }
    // Reads on to the end chunk; an error there fails the whole decode, even though the pixels are
    // already in place.
    png_read_end(d.png, nullptr);
    return true;
}

}  // namespace

bool PngFormat::matches(const uint8_t* header) const {
    return png_sig_cmp(const_cast<png_bytep>(header), 0, 8) == 0;
}

// On success the caller owns one reference to each image returned; on failure both pointers stay
// null. The buffers and the library state are freed on either outcome.
bool PngFormat::decode(BIStream& in, Image** image, Image** alpha, bool splitAlpha) {
    *image = nullptr;
    *alpha = nullptr;
    PngDecoder d;
    d.in = &in;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, onError, onWarning);
    if (!d.png) return false;
    d.info = png_create_info_struct(d.png);
    if (!d.info) {
        png_destroy_read_struct(&d.png, nullptr, nullptr);
        return false;
    }
    const bool ok = decodeRows(d, splitAlpha);
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    // Must come before the release below, which may destroy the image.
    if (d.imageLocked) d.image->endAccess();
    memoryFree(d.rows);
    memoryFree(d.temp);
    if (!ok) {
        if (d.message[0]) MV_WARNING("PngFormat: cannot read png file: %s", d.message);
        if (d.image) d.image->release();
        if (d.alpha) d.alpha->release();
        return false;
    }
    *image = d.image;
    *alpha = d.alpha;
    return d.image != nullptr;
}

// The result of decode can be ignored, as image is still null when it fails.
Image* PngFormat::read(BIStream& in) {
    Image* image = nullptr;
    Image* alpha = nullptr;
    decode(in, &image, &alpha, false);
    if (alpha) alpha->release();
    return image;
}

// The colour image comes first and its alpha, if there is one, second; the caller owns both.
uint32_t PngFormat::readList(BIStream& in, std::vector<Image*>& out) {
    out.clear();
    Image* image = nullptr;
    Image* alpha = nullptr;
    if (decode(in, &image, &alpha, true)) {
        out.push_back(image);
        if (alpha) out.push_back(alpha);
    }
    return uint32_t(out.size());
}
