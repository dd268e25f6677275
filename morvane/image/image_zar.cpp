/*
 * Holds a picture as run-length rows: a run byte has the type in its low two bits and the length
 * in the upper six, then come the pixels' data bytes. Converting reduces the source to 8-bit
 * indices plus optional alpha, then encodes rows and records where each starts. Readers ask
 * rowValid about a row before walkRow decodes it, since the walk itself checks no bounds. Shadow
 * pixels store just their alpha and share one palette colour, named by shadowIndex_. Records read
 * from a stream replace the picture once their data has arrived whole.
 */
#include "morvane/image/image_zar.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/pixel_pool.h"

namespace {

// Data bytes per pixel of each run type.
constexpr uint32_t bytesPerPixel[4] = {0, 1, 2, 1};

// Coverage of a pixel by its alpha, before the shadow test.
uint32_t alphaKind(uint8_t a) {
    // The limits agree with Image32::extractAlpha: 25 is still transparent, 230 already opaque,
    // and 26 to 229 lie between.
    if (a <= 25) return ImageZAR::runTransparent;
    if (a >= 230) return ImageZAR::runOpaque;
    return ImageZAR::runTranslucent;
}

// Whether the four pixels whose alphas start at `a` (alphaStep bytes apart)
// are all of `kind`, opaque or transparent: what alphaKind would answer for
// each, four at a time.
template <int alphaStep>
bool fourOfKind(const uint8_t* a, uint32_t kind) {
#if defined(__SSE2__)
    if constexpr (alphaStep == 4) {
        // The alphas are bytes 3, 7, 11 and 15 of the pixels' words.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a - 3));
        // SSE2 has no unsigned byte comparison, so v >= 230 is asked as max(v, 230) == v, and v <=
        // 25 as min(v, 25) == v.
        const __m128i held = kind == ImageZAR::runOpaque ? _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(char(230))), v)
                                                         : _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(25)), v);
        // Bits 3, 7, 11 and 15 of the mask belong to the alpha bytes; what the colour bytes gave
        // is ignored.
        return (_mm_movemask_epi8(held) & 0x8888) == 0x8888;
    }
#endif
    for (int i = 0; i < 4; ++i)
        if (alphaKind(a[i * alphaStep]) != kind) return false;
    return true;
}

// Reads count bytes, refusing (with a warning) counts the stream cannot
// hold. The buffer grows as bytes arrive, doubling from 64 KiB, never from
// the count alone: the stream's length may be only what an archive or a
// compressed body declared.
bool readBytes(BIStream& in, std::vector<uint8_t>& out, uint32_t count) {
    out.clear();
    const int64_t left = in.bytesLeft();
    // A negative bytesLeft skips this test, and the stepwise reading below then limits what a
    // false count can allocate.
    if (left >= 0 && count > left) {
        MV_WARNING("ZAR run data of %u bytes is longer than the %lld bytes left", unsigned(count),
                   static_cast<long long>(left));
        in.setState(Stream::failBit);
        return false;
    }
    constexpr size_t firstStep = size_t(64) << 10;
    while (out.size() < count && !in.fail()) {
        const size_t at = out.size();
        // For a count of 200000 the steps are 65536, 65536 and 68928 bytes. A failed read ends the
        // loop, so at most one step is allocated in vain.
        const size_t n = std::min<size_t>(std::max(at, firstStep), count - at);
        out.resize(at + n);
        in.read(out.data() + at, int32_t(n));
    }
    return !in.fail();
}

// A "<zar>" record needs at least its header, sizes, palette flag and run count.
constexpr int64_t minimumRecordBytes = 6 + 2 + 8 + 1 + 4;

}  // namespace

ImageZAR::ImageZAR() : Image(PixelFormat::formatZAR(), Size{0, 0}) {}

ImageZAR::~ImageZAR() = default;

ImageZAR* ImageZAR::create(Image* image, bool exactAlpha) {
    auto* z = new ImageZAR();
    if (!z->convertFrom(image, exactAlpha)) {
        // A failed conversion drops the only reference, which frees the new image.
        z->release();
        return nullptr;
    }
    return z;
}

ImageZAR* ImageZAR::create(Image* image, Image* alpha, bool removeAlphaBlack) {
    auto* z = new ImageZAR();
    if (!z->convertFrom(image, alpha, removeAlphaBlack)) {
        z->release();
        return nullptr;
    }
    return z;
}

uint32_t ImageZAR::memoryUsage() const {
    return format_.memoryUsage() + (palette_ ? palette_->memoryUsage() : 0) + uint32_t(runData_.size()) + 16;
}

void ImageZAR::clearRuns() {
    width_ = 0;
    height_ = 0;
    // pixels_ points into runData_ and the row table holds offsets into it, so the three are reset
    // together. Palette and shadow index stay.
    runData_.clear();
    rowOffsets_.clear();
    pixels_ = nullptr;
}

Color ImageZAR::paletteColor(uint32_t index) const {
    if (!palette_ || palette_->count() == 0) return Color{};
    // An index past the end falls back to entry 0, so a short palette from a record cannot be
    // overrun.
    return (*palette_)[index < palette_->count() ? index : 0];
}

// ---- Row table and row walks ----

void ImageZAR::buildRowTable() {
    rowOffsets_.clear();
    // With a width of at least 1 a row takes one byte or more, so the data size bounds the
    // reservation even when the declared height is far larger.
    rowOffsets_.reserve(std::min<size_t>(size_t(std::max(height_, 0)), runData_.size()) + 1);
    // Entry y is where row y starts, and one more entry marks the end of the last good row.
    // Stopping at a bad run therefore leaves that row and the ones after it invalid, while earlier
    // rows stay usable.
    rowOffsets_.push_back(0);
    const uint8_t* data = runData_.data();
    const size_t size = runData_.size();
    size_t at = 0;
    int64_t sum = 0;
    int32_t rows = 0;
    while (rows < height_) {
        if (at >= size) {
            MV_WARNING("ZAR run data ends before the last row");
            return;
        }
        // Each turn consumes a byte, so even a chain of empty runs comes to an end at the size
        // test.
        const uint32_t run = data[at++];
        const uint32_t length = run >> 2;
        const size_t dataBytes = size_t(bytesPerPixel[run & 3]) * length;
        if (size - at < dataBytes) {
            MV_WARNING("ZAR run data ends before the last row");
            return;
        }
        at += dataBytes;
        sum += length;
        // A run may not cross a row's end. At width 100, runs of 63 and 37 close the row, while 63
        // and 38 are refused.
        if (sum > width_) {
            MV_WARNING("ZAR run went past edge of image");
            return;
        }
        if (sum == width_) {
            rowOffsets_.push_back(uint32_t(at));
            sum = 0;
            ++rows;
        }
    }
}

bool ImageZAR::rowValid(int32_t y) {
    ensureRowTable();
    // The last entry is an end and not a row start, so row y needs entry y + 1 as well.
    return y >= 0 && size_t(y) + 1 < rowOffsets_.size();
}

const uint8_t* ImageZAR::skipToColumn(const uint8_t* p, int32_t column, uint32_t* type, uint32_t* length) {
    // Needs a validated row and a column inside it. The result points at that column's data, and
    // length is what remains of its run: with opaque runs of 10 and 20, column 15 skips 10 bytes,
    // steps 5 into the second run and leaves 15.
    uint32_t run = *p++;
    uint32_t t = run & 3;
    uint32_t len = run >> 2;
    uint32_t n = uint32_t(column);
    while (n > 0) {
        if (n > len) {
            p += bytesPerPixel[t] * len;
            n -= len;
            run = *p++;
            t = run & 3;
            len = run >> 2;
        } else if (n < len) {
            p += bytesPerPixel[t] * n;
            len -= n;
            break;
        } else {
            // The column starts exactly at the next run. One must follow, because the column is
            // less than the width.
            p += bytesPerPixel[t] * len;
            run = *p++;
            t = run & 3;
            len = run >> 2;
            break;
        }
    }
    *type = t;
    *length = len;
    return p;
}

namespace {

// Calls emit(x, type, data) for every pixel of columns [from, to) of a row
// that validated, with data pointing at that pixel's bytes.
template <class Emit>
void walkRow(const uint8_t* rowStart, int32_t from, int32_t to, Emit&& emit) {
    // The caller must pass from < to, both within the row's width, and a row that rowValid
    // accepted.
    uint32_t type = 0, length = 0;
    const uint8_t* p = ImageZAR::skipToColumn(rowStart, from, &type, &length);
    int32_t x = from;
    for (;;) {
        // The last run is cut at `to`. An empty run gives n = 0 and the loop simply moves on to
        // the next one.
        const int32_t n = std::min<int32_t>(int32_t(length), to - x);
        for (int32_t i = 0; i < n; ++i) emit(x + i, type, p + bytesPerPixel[type] * uint32_t(i));
        p += bytesPerPixel[type] * uint32_t(n);
        x += n;
        // The return comes before the next run byte is read, since after the last column that byte
        // belongs to the next row or lies past the data.
        if (x >= to) return;
        const uint32_t run = *p++;
        type = run & 3;
        length = run >> 2;
    }
}

}  // namespace

Color* ImageZAR::readPixel(Color* out, const Point& p) {
    *out = Color{};
    // The cheap tests come first; rowValid may have to build the row table. Points outside the
    // picture and rows that did not validate read as transparent.
    if (!palette_ || palette_->count() == 0 || p.x < 0 || p.x >= width_ || !rowValid(p.y)) return out;
    // The walk starts at the row's beginning, so a single read costs more the further right it
    // lies; the area functions below decode a row in one pass.
    walkRow(runData_.data() + rowOffsets_[size_t(p.y)], p.x, p.x + 1, [&](int32_t, uint32_t type, const uint8_t* q) {
        switch (type) {
        case runOpaque:
            *out = paletteColor(q[0]);
            out->a = 255;
            break;
        case runTranslucent:
            *out = paletteColor(q[0]);
            out->a = q[1];
            break;
        case runShadow:
            *out = paletteColor(shadowIndex_);
            out->a = q[0];
            break;
        default:
            break;
        }
    });
    return out;
}

void ImageZAR::createImage32WithAlpha(const Rect& area, Image32** out) {
    *out = nullptr;
    Image32* image = Image32::create(rectSize(area));
    if (!image) return;
    *out = image;
    // The area may reach outside the picture; what lies outside keeps the zero fill. From here on
    // the caller has an image, even if nothing gets drawn.
    const Rect inside = area.intersection(Rect{0, 0, width_, height_});
    if (inside.isEmpty() || !palette_ || palette_->count() == 0) return;
    PixelAccess self(this);
    PixelAccess access(image);
    if (!access) return;
    for (int32_t y = inside.top; y < inside.bottom; ++y) {
        // A row that did not validate is left transparent and the others are still drawn.
        if (!rowValid(y)) continue;
        uint32_t* row = reinterpret_cast<uint32_t*>(image->row(y - area.top));
        walkRow(runData_.data() + rowOffsets_[size_t(y)], inside.left, inside.right,
                [&](int32_t x, uint32_t type, const uint8_t* q) {
                    Color c{};
                    if (type == runOpaque) {
                        c = paletteColor(q[0]);
                        c.a = 255;
                    } else if (type == runTranslucent) {
                        c = paletteColor(q[0]);
                        c.a = q[1];
                    } else if (type == runShadow) {
                        c = paletteColor(shadowIndex_);
                        c.a = q[0];
                    }
                    // Columns are relative to the area: with left = -5, picture column 0 lands in
                    // column 5. The subtraction is done in 64 bits so that it cannot overflow.
                    row[int64_t(x) - area.left] = c.word();
                });
    }
}

void ImageZAR::copyToPaletted(const Rect& area, Image8Pal** indices, Image8Gray** alpha) {
    *indices = nullptr;
    *alpha = nullptr;
    const Size size = rectSize(area);
    auto* palette = new Palette();
    if (palette_) palette->setColors(palette_->colors());
    *indices = Image8Pal::create(size, palette);
    // The index image holds its own reference by now, so the local one can go.
    palette->release();
    *alpha = Image8Gray::create(size);
    // If just one of the two images could be created it is still handed out, and the caller must
    // release it.
    if (!*indices || !*alpha) return;

    const uint32_t count = palette_ ? palette_->count() : 0;
    const Rect inside = area.intersection(Rect{0, 0, width_, height_});
    if (inside.isEmpty()) return;
    PixelAccess self(this);
    PixelAccess indexAccess(*indices);
    PixelAccess alphaAccess(*alpha);
    if (!indexAccess || !alphaAccess) return;
    for (int32_t y = inside.top; y < inside.bottom; ++y) {
        if (!rowValid(y)) continue;
        uint8_t* indexRow = (*indices)->row(y - area.top);
        uint8_t* alphaRow = (*alpha)->row(y - area.top);
        walkRow(runData_.data() + rowOffsets_[size_t(y)], inside.left, inside.right,
                [&](int32_t x, uint32_t type, const uint8_t* q) {
                    uint32_t index = 0, a = 0;
                    if (type == runOpaque) {
                        index = q[0];
                        a = 255;
                    } else if (type == runTranslucent) {
                        index = q[0];
                        a = q[1];
                    } else if (type == runShadow) {
                        index = shadowIndex_;
                        a = q[0];
                    }
                    // Transparent pixels get index 0 with alpha 0, so the mask alone tells them
                    // from real uses of entry 0.
                    indexRow[int64_t(x) - area.left] = uint8_t(index < count ? index : 0);
                    alphaRow[int64_t(x) - area.left] = uint8_t(a);
                });
    }
}

// ---- Encoding ----

bool ImageZAR::convertFrom(Image* image, bool exactAlpha) {
    clearRuns();
    if (!image) return false;
    if (image->format().bitsPerPixel == 32) {
        auto* image32 = dynamic_cast<Image32*>(image);
        // The exact type is required: a class derived from Image32 goes through createAlpha below,
        // which it may override.
        if (!exactAlpha && image32 && typeid(*image32) == typeid(Image32)) {
            // The alpha bytes are read from the picture itself: no separate
            // alpha image is made.
            Image8Pal* paletted = image->quantize(true);
            if (!paletted) return false;
            const bool ok = fromImage(paletted, image);
            paletted->release();
            return ok;
        }
        // extractAlpha also rewrites the source picture to straight colour, so it must run before
        // the quantizing in the call below, and the caller's image stays changed.
        Image8Gray* alpha = exactAlpha && image32 ? image32->extractAlpha() : image->createAlpha();
        if (!alpha) return false;
        const bool ok = convertFrom(image, alpha, false);
        alpha->release();
        return ok;
    }
    // Without a mask the whole picture is encoded as opaque.
    if (image->format().bitsPerPixel == 8) return fromImage(image, nullptr);
    Image8Pal* paletted = image->quantize(true);
    if (!paletted) return false;
    // The quantized copy is 8-bit, so this call ends in the branch above and exactAlpha has no
    // further effect.
    const bool ok = convertFrom(paletted, exactAlpha);
    paletted->release();
    return ok;
}

bool ImageZAR::convertFrom(Image* image, Image* alpha, bool removeAlphaBlack) {
    clearRuns();
    if (!image || !alpha) return false;
    if (image->width() != alpha->width() || image->height() != alpha->height()) return false;
    if (alpha->format().bitsPerPixel != 8) {
        Image8Gray* grey = alpha->createGrayscale();
        if (!grey) return false;
        // Each nested call brings one input down to 8 bits, the mask first and then the picture,
        // until fromImage can take both.
        const bool ok = convertFrom(image, grey, removeAlphaBlack);
        grey->release();
        return ok;
    }
    if (image->format().bitsPerPixel == 8) return fromImage(image, alpha);
    Image8Pal* paletted = nullptr;
    if (removeAlphaBlack) {
        // This raises the caller's mask in place, and the raised mask is the one encoded below, so
        // the order matters.
        Image32* straight = image->createRemoveAlphaBlack(dynamic_cast<Image8Gray*>(alpha));
        if (straight) {
            paletted = straight->quantize(true);
            straight->release();
        }
    } else {
        paletted = image->quantize(true);
    }
    if (!paletted) return false;
    const bool ok = convertFrom(paletted, alpha, removeAlphaBlack);
    paletted->release();
    return ok;
}

bool ImageZAR::fromImage(Image* indexed, Image* alpha) {
    clearRuns();
    if (!indexed || indexed->format().bitsPerPixel != 8) return false;
    if (alpha && ((alpha->format().bitsPerPixel != 8 && !alpha->format().isStandard32()) ||
                  alpha->width() != indexed->width() || alpha->height() != indexed->height()))
        return false;

    auto* palette = new Palette();
    if (indexed->palette()) palette->setColors(indexed->palette()->colors());
    if (palette->count() == 0) palette->setGreyscale();
    // encodeRows looks up colours by raw index bytes without a test, so the palette must have all
    // 256 entries and be in place before encoding. Being a copy, it leaves the source's palette
    // alone.
    palette->resize(256);
    setPalette(palette);
    palette->release();

    const int32_t w = indexed->width();
    const int32_t h = indexed->height();
    if (w < 1 || h < 1) return false;
    PixelAccess indexAccess(indexed);
    if (!indexAccess) return false;
    PixelAccess alphaAccess(alpha);
    // An access on a null alpha is false too, so failure counts only when there is a mask.
    if (alpha && !alphaAccess) return false;
    if (!encodeRows(indexed, alpha, w, h)) {
        clearRuns();
        return false;
    }

    // The size is set after encoding succeeded; until then the image stays empty, as clearRuns
    // left it.
    width_ = w;
    height_ = h;
    pixels_ = runData_.data();
    format_ = PixelFormat::formatZAR();
    stride_ = 0;
    palette_->resetAdjustments();
    return true;
}

bool ImageZAR::encodeRows(const Image* indexed, const Image* alpha, int32_t width, int32_t height) {
    // The step between alpha bytes becomes a template argument, so the inner loops are built
    // separately for masks and for 32-bit pictures.
    if (alpha && alpha->format().bitsPerPixel == 32)
        return encodeRowsOf<4>(indexed, alpha, width, height);
    return encodeRowsOf<1>(indexed, alpha, width, height);
}

template <int alphaStep>
bool ImageZAR::encodeRowsOf(const Image* indexed, const Image* alpha, int32_t width, int32_t height) {
    // Worst case: a run byte per pixel and two data bytes, and a closing
    // run byte per row. Rows are encoded into a pooled scratch block, and
    // the image keeps an exact copy of what they took.
    PixelBuffer scratch;
    // For 10 by 2 pixels this is (30 + 4) * 2 = 68 bytes, so the loops below can write without
    // testing for space.
    if (!scratch.reset((size_t(width) * 3 + 4) * size_t(height), false)) return false;
    uint8_t* const start = scratch.data();
    uint8_t* out = start;
    rowOffsets_.clear();
    rowOffsets_.reserve(size_t(height) + 1);
    const std::vector<Color>& colors = palette_->colors();
    // A shadow colour has channels of at most 9 and a sum of at most 27, so the first one found
    // always beats 255.
    uint32_t darkestSum = 255;
    shadowIndex_ = 0;

    for (int32_t y = 0; y < height; ++y) {
        rowOffsets_.push_back(uint32_t(out - start));
        const uint8_t* index = indexed->row(y);
        // For 32-bit pixels this moves to byte 3, the alpha of the first pixel; for a mask it adds
        // nothing.
        const uint8_t* alphas = alpha ? alpha->row(y) + (alphaStep - 1) : nullptr;
        auto kindOf = [&](int32_t x) {
            if (!alphas) return runOpaque;
            const uint32_t kind = alphaKind(alphas[x * alphaStep]);
            if (kind != runTranslucent) return kind;
            const Color& c = colors[index[x]];
            if (c.r >= 10 || c.g >= 10 || c.b >= 10) return kind;
            const uint32_t sum = uint32_t(c.r) + c.g + c.b;
            // The darkest shadow colour of the whole picture wins, the first one on a tie. Shadow
            // runs written earlier use it as well, since they hold no index.
            if (sum < darkestSum) {
                darkestSum = sum;
                shadowIndex_ = index[x];
            }
            return runShadow;
        };
        // The first run's kind comes from the first pixel's alpha alone: a
        // row that starts in shadow opens with an empty translucent run.
        uint32_t kind = alphas ? alphaKind(alphas[0]) : runOpaque;
        uint32_t length = 0;
        // The run byte's place is kept free and filled in when the run ends and its length is
        // known.
        uint8_t* runByte = out++;
        for (int32_t x = 0; x < width; ++x) {
            // Inside an opaque or transparent run, whole groups of four
            // pixels of the same kind that fit the run go at once.
            if (kind == runOpaque || kind == runTransparent) {
                while (x + 4 <= width && length + 4 <= maxRunLength &&
                       (!alphas ? kind == runOpaque : fourOfKind<alphaStep>(alphas + x * alphaStep, kind))) {
                    if (kind == runOpaque) {
                        std::memcpy(out, index + x, 4);
                        out += 4;
                    }
                    x += 4;
                    length += 4;
                }
                // The groups may have used up the row; going on would read the index and alpha
                // past its end. The open run is closed after the loop.
                if (x == width) break;
            }
            const uint32_t k = kindOf(x);
            // A full run is closed even when the kind stays the same. Five translucent pixels give
            // the byte 5 << 2 | 2 = 22, followed by ten data bytes.
            if (k != kind || length == maxRunLength) {
                *runByte = uint8_t(length << 2 | kind);
                runByte = out++;
                kind = k;
                length = 0;
            }
            if (k == runOpaque) {
                *out++ = index[x];
            } else if (k == runTranslucent) {
                *out++ = index[x];
                *out++ = alphas[x * alphaStep];
            } else if (k == runShadow) {
                *out++ = alphas[x * alphaStep];
            }
            ++length;
        }
        *runByte = uint8_t(length << 2 | kind);
    }
    // The closing entry gives the table the same shape buildRowTable produces.
    rowOffsets_.push_back(uint32_t(out - start));
    runData_.assign(start, out);
    return true;
}

// ---- The "<zar>" record ----

void ImageZAR::read(BIStream& in) {
    TagHeader header;
    header.read(in);
    if (header.tag != "<zar>" || header.version < oldestVersion || header.version > recordVersion) {
        MV_WARNING("Unknown zar file type");
        in.setState(Stream::failBit);
        return;
    }
    int32_t w = 0, h = 0;
    in >> w >> h;
    if (in.fail()) return;
    // The size is checked before it is used, with the same side limit as for pixel images.
    if (w < 1 || h < 1 || w > maxDimension || h > maxDimension) {
        MV_WARNING("Incorrect image size");
        in.setState(Stream::failBit);
        return;
    }
    uint8_t hasPalette = 0;
    in >> hasPalette;
    RefPtr<Palette> palette(new Palette());
    uint8_t shadow = 0;
    if (hasPalette) {
        palette->read(in);
        // Records before version 4 carry no shadow index and get 0, as do records without a
        // palette.
        if (header.version >= 4) in >> shadow;
    }
    uint32_t runCount = 0;
    in >> runCount;
    if (in.fail()) return;
    std::vector<uint8_t> runs;
    if (!readBytes(in, runs, runCount)) return;

    // Members change from here on, so a record that failed above leaves the old picture intact.
    // The runs themselves are not examined yet; rowValid finds bad rows when they are used.
    setPalette(palette.get());
    shadowIndex_ = shadow;
    width_ = w;
    height_ = h;
    runData_ = std::move(runs);
    // The old offsets belong to the replaced data and must not be used with the new runs.
    rowOffsets_.clear();
    pixels_ = runData_.data();
    format_ = PixelFormat::formatZAR();
    stride_ = 0;
}

void ImageZAR::write(BOStream& out) {
    TagHeader("<zar>", recordVersion).write(out);
    out << width_ << height_;
    // Tag and size are already in the stream when an empty picture is refused, so a failed write
    // leaves a partial record behind.
    if (width_ < 1 || height_ < 1) {
        MV_WARNING("Incorrect image size");
        out.setState(Stream::failBit);
        return;
    }
    out << uint8_t(palette_ ? 1 : 0);
    if (palette_) {
        palette_->write(out);
        out << shadowIndex_;
    }
    out << uint32_t(runData_.size());
    if (!runData_.empty()) out.write(runData_.data(), int32_t(runData_.size()));
}

void ImageZAR::writeList(BOStream& out, const std::vector<ImageZAR*>& list) {
    out << uint32_t(list.size());
    for (ImageZAR* image : list) {
        if (!image) {
            // The count and the earlier records are already written by then; the fail bit tells
            // the caller that the list is incomplete.
            out.setState(Stream::failBit);
            return;
        }
        image->write(out);
    }
}

void ImageZAR::readList(BIStream& in, std::vector<ImageZAR*>& list) {
    uint32_t count = 0;
    in >> count;
    if (in.fail()) return;
    const int64_t left = in.bytesLeft();
    // A record takes at least 21 bytes, so 100 bytes left can back at most 4 pictures.
    if (left >= 0 && count > left / minimumRecordBytes) {
        MV_WARNING("ZAR list of %u pictures is longer than the %lld bytes left", unsigned(count),
                   static_cast<long long>(left));
        in.setState(Stream::failBit);
        return;
    }
    // Entries are added as records arrive, so a count the data does not
    // back allocates nothing.
    for (uint32_t i = 0; i < count; ++i) {
        if (i == list.size()) list.push_back(new ImageZAR());
        if (!list[i]) list[i] = new ImageZAR();
        // Images already in the list are reused and overwritten, so other holders of a reference
        // see the new picture.
        list[i]->read(in);
        // After a failure the list keeps the pictures read so far and the one that failed; surplus
        // old entries are not removed.
        if (in.fail()) return;
    }
    while (list.size() > count) {
        // The list owns a reference to each image, which is given up before the entry goes.
        if (list.back()) list.back()->release();
        list.pop_back();
    }
}
