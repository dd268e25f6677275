/*
 * Reads single-plane PCX pictures of one byte per pixel into an Image8Pal and writes 8-bit
 * palettised images back. Both directions follow the file's order: a 128-byte header, the
 * run-length coded lines, a mark byte and 768 bytes of palette. Reading is strictly sequential, so
 * the lines must be consumed exactly for the mark to be found. The header's size is checked
 * against the bytes left before any image is made.
 */
#include "morvane/format/format-pcx.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/palette.h"

namespace {

constexpr int32_t headerBytes = 128;
constexpr uint8_t paletteMark = 12;
constexpr int32_t paletteBytes = 768;
// A run byte carries at most this many pixels.
constexpr uint32_t maxRun = 63;

// Decodes one stored line of `lineBytes` pixels, keeping the first `width`.
// Runs never spill into the next line: what a run holds past the line end is
// dropped. False on a stream failure.
bool decodeRow(BIStream& in, uint8_t* row, int32_t width, int32_t lineBytes) {
    int32_t x = 0;
    while (x < lineBytes) {
        uint8_t b = 0;
        in >> b;
        int32_t count = 1;
        // Both top bits set mean a run, its length in the low six bits: 0xC5 0x07 is five pixels
        // of 7, while a plain 0x07 is one. A length of 0 uses up two bytes and yields no pixel.
        if ((b & 0xC0) == 0xC0) {
            count = b & 0x3F;
            in >> b;
        }
        if (in.fail()) return false;
        // Pixels from width on are line padding; they are counted in x but not stored.
        if (x < width) std::memset(row + x, b, size_t(std::min(count, width - x)));
        x += count;
    }
    return true;
}

}  // namespace

Image* PcxFormat::read(BIStream& in) {
    uint8_t header[headerBytes];
    in.read(header, headerBytes);
    if (in.fail()) return nullptr;
    auto u16 = [&](int i) { return uint16_t(header[i] | header[i + 1] << 8); };
    // The corners are inclusive, so 0 to 319 gives 320. The sum wraps at 16 bits: 0 to 65535 gives
    // 0, which is refused below.
    const uint16_t width = uint16_t(u16(8) - u16(4) + 1);
    const uint16_t height = uint16_t(u16(10) - u16(6) + 1);
    const uint8_t planes = header[65];
    // Each line is stored as bytes-per-line pixels (even, so an odd width
    // carries one padding pixel); a smaller figure is taken as the width.
    const int32_t lineBytes = std::max<int32_t>(width, u16(66));
    if (planes > 1) {
        MV_WARNING("pcxFormat::read() - %u colour planes are not read", unsigned(planes));
        return nullptr;
    }
    if (width == 0 || height == 0) {
        MV_WARNING("pcxFormat::read() - bad picture size %u x %u", unsigned(width), unsigned(height));
        return nullptr;
    }

    // Each run byte pair yields at most 63 pixels, and the palette follows.
    const int64_t left = in.bytesLeft();
    // The palette's share is tested first, so the subtraction cannot go negative. A 320 x 200
    // picture has 64000 pixels and needs at least 1016 bytes of codes besides the 769 for mark and
    // palette.
    if (left < 0 || left < 1 + paletteBytes ||
        uint64_t(lineBytes) * height > uint64_t(left - 1 - paletteBytes) * maxRun) {
        MV_WARNING("pcxFormat::read() - %u x %u pixels cannot come from %lld bytes", unsigned(width), unsigned(height),
                   static_cast<long long>(left));
        return nullptr;
    }

    RefPtr<Palette> empty(new Palette);
    RefPtr<Image8Pal> image(Image8Pal::create(Size{width, height}, empty.get()));
    if (!image) return nullptr;
    {
        // Locked only for the rows; the block ends the access before the palette is exchanged.
        PixelAccess access(image.get());
        if (!access) return nullptr;
        for (int32_t y = 0; y < height; ++y)
            if (!decodeRow(in, image->row(y), width, lineBytes)) return nullptr;
    }

    uint8_t mark = 0;
    in >> mark;
    if (in.fail()) return nullptr;
    if (mark != paletteMark) {
        MV_WARNING("pcxFormat::read() - palette confirm was not 12");
        return nullptr;
    }
    uint8_t rgb[paletteBytes];
    in.read(rgb, paletteBytes);
    if (in.fail()) return nullptr;
    std::vector<Color> colors(256);
    // The file keeps red, green, blue; Color is filled blue first.
    for (int i = 0; i < 256; ++i) colors[i] = Color{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 255};
    RefPtr<Palette> palette(new Palette);
    palette->setColors(std::move(colors));
    image->setPalette(palette.get());
    // Hands the reference to the caller; on the earlier returns RefPtr drops the image instead.
    return image.detach();
}

int32_t PcxFormat::write(Image* image, BOStream& out) {
    Palette* palette = image ? image->palette() : nullptr;
    if (!image || image->format().bitsPerPixel != 8 || !palette) {
        MV_WARNING("cannot save non 8bit pcx files");
        return 0;
    }
    const int32_t width = image->width();
    const int32_t height = image->height();
    // The header keeps sizes in 16 bits.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return 0;
    PixelAccess access(image);
    if (!access) return 0;
    const int32_t start = out.tell();
    // Lines are padded to an even length, as readers expect.
    const int32_t lineBytes = width + (width & 1);

    // Zero-filled, so the upper left corner stays 0, 0 and the lower right one is simply the size
    // less one.
    uint8_t header[headerBytes] = {};
    auto put16 = [&](int i, uint32_t v) {
        header[i] = uint8_t(v);
        header[i + 1] = uint8_t(v >> 8);
    };
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    put16(8, uint32_t(width - 1));
    put16(10, uint32_t(height - 1));
    put16(12, 320);
    put16(14, 240);
    header[65] = 1;
    put16(66, uint32_t(lineBytes));
    out.write(header, headerBytes);

    // The padding byte of an odd width is never overwritten and stays 0.
    std::vector<uint8_t> line(size_t(lineBytes), 0);
    std::vector<uint8_t> encoded;
    // The worst case is two bytes per pixel, when neighbours differ and each value is 0xC0 or
    // more.
    encoded.reserve(2 * size_t(lineBytes));
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(line.data(), image->row(y), size_t(width));
        encoded.clear();
        // Runs stop at the line end, so decodeRow() has nothing to drop. A hundred pixels of 7
        // become 0xFF 0x07 0xE5 0x07, runs of 63 and 37.
        for (int32_t x = 0; x < lineBytes;) {
            const uint8_t v = line[size_t(x)];
            int32_t run = 1;
            while (x + run < lineBytes && run < int32_t(maxRun) && line[size_t(x + run)] == v) ++run;
            // A single value from 0xC0 up would read as a run length, so it gets a count of one:
            // 0xC8 goes out as 0xC1 0xC8.
            if (run >= 2 || v >= 0xC0) encoded.push_back(uint8_t(0xC0 + run));
            encoded.push_back(v);
            x += run;
        }
        out.write(encoded.data(), int32_t(encoded.size()));
    }

    // The palette block has a fixed size; entries beyond the image's own colours stay black.
    uint8_t rgb[1 + paletteBytes] = {};
    rgb[0] = paletteMark;
    for (uint32_t i = 0; i < std::min<uint32_t>(palette->count(), 256); ++i) {
        const Color& c = (*palette)[i];
        rgb[1 + 3 * i] = c.r;
        rgb[2 + 3 * i] = c.g;
        rgb[3 + 3 * i] = c.b;
    }
    out.write(rgb, 1 + paletteBytes);
    // Stream errors are not checked along the way; any of them ends here as 0 bytes.
    if (out.fail()) return 0;
    return out.tell() - start;
}
