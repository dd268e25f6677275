#include "morvane/format/format-bmp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/palette.h"

namespace {

// The information header as the reader uses it; the OS/2 core header is read
// into the same record.
struct BmpInfo {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
};

constexpr uint32_t compressionNone = 0;
constexpr uint32_t compressionRle8 = 1;

// The most pixels RLE8 data of the given length can describe: every two
// bytes are one code, and a code covers at most a run of 255 pixels or, as
// an end of line, the rest of one row. Pictures that leave larger areas to
// deltas and an early end of bitmap are refused: a few kilobytes must not
// declare a picture of hundreds of megabytes.
uint64_t maxRlePixels(uint64_t dataBytes, int32_t width) {
    return (dataBytes / 2 + 1) * uint64_t(std::max<int32_t>(255, width));
}

uint32_t paddedRow(uint32_t bytes) { return (bytes + 3) & ~3u; }

// Takes a picture's RLE8 codes out of the stream into `codes`, up to the
// end of the bitmap or of its last row, as the decoder reads them, so that
// the picture is sized by the data that is there rather than by what the
// file claims is left. False when the data ends first, or runs past
// `most` bytes (more than any encoding of the picture needs).
bool takeRle8(BIStream& in, int32_t height, uint64_t most, std::vector<uint8_t>& codes) {
    int32_t y = height - 1;
    uint8_t bytes[256];
    auto take = [&](int32_t n) {
        in.read(bytes, n);
        if (in.fail()) return false;
        codes.insert(codes.end(), bytes, bytes + n);
        return codes.size() <= most;
    };
    while (y >= 0) {
        if (!take(2)) return false;
        const uint8_t count = codes[codes.size() - 2], value = codes.back();
        if (count > 0) continue;
        if (value == 0) {
            --y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (!take(2)) return false;
            y -= codes.back();
        } else if (!take(value + (value & 1))) {
            return false;
        }
    }
    return true;
}

// Decodes RLE8 data into a locked 8-bit image. False when the data ends
// before the bitmap does; writes outside the image are dropped.
bool decodeRle8(BIStream& in, Image* image) {
    const int32_t width = image->width();
    int32_t x = 0;
    int32_t y = image->height() - 1;
    uint8_t literal[256];
    while (y >= 0) {
        uint8_t pair[2];
        in.read(pair, 2);
        if (in.fail()) return false;
        const uint8_t count = pair[0];
        const uint8_t value = pair[1];
        if (count > 0) {
            if (x < width) std::memset(image->row(y) + x, value, size_t(std::min<int32_t>(count, width - x)));
            x += count;
        } else if (value == 0) {
            --y;
            x = 0;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            uint8_t delta[2];
            in.read(delta, 2);
            if (in.fail()) return false;
            x += delta[0];
            y -= delta[1];
        } else {
            const int32_t n = value + (value & 1);
            in.read(literal, n);
            if (in.fail()) return false;
            if (x < width) std::memcpy(image->row(y) + x, literal, size_t(std::min<int32_t>(value, width - x)));
            x += value;
        }
        // Keeps x in range whatever the data adds up to.
        x = std::min(x, width);
    }
    // Every row is done; a missing end-of-bitmap mark is not an error.
    return true;
}

// Takes `height` stored rows of `rowBytes` bytes (each padded to 4) out of
// the stream. The buffer grows as the rows arrive, doubling from 64 KiB, so
// a file that only claims to hold them makes nothing large. False when the
// data ends first.
bool takeRows(BIStream& in, uint32_t rowBytes, int32_t height, std::vector<uint8_t>& rows) {
    const uint64_t total = uint64_t(paddedRow(rowBytes)) * uint64_t(height);
    while (rows.size() < total) {
        const size_t at = rows.size();
        const size_t n = size_t(std::min<uint64_t>(std::max<uint64_t>(at, 64u << 10), total - at));
        rows.resize(at + n);
        in.read(rows.data() + at, int32_t(n));
        if (in.fail()) return false;
    }
    return true;
}

// Puts taken rows into the image, bottom-up unless topDown.
void placeRows(const std::vector<uint8_t>& rows, Image* image, uint32_t rowBytes, bool topDown) {
    const size_t padded = paddedRow(rowBytes);
    const int32_t height = image->height();
    for (int32_t i = 0; i < height; ++i)
        std::memcpy(image->row(topDown ? i : height - 1 - i), rows.data() + size_t(i) * padded, rowBytes);
}

}  // namespace

Image* BmpFormat::read(BIStream& in) {
    const int32_t start = in.tell();
    uint16_t magic = 0, reserved1 = 0, reserved2 = 0;
    uint32_t fileSize = 0, dataOffset = 0;
    in >> magic >> fileSize >> reserved1 >> reserved2 >> dataOffset;
    if (in.fail() || start < 0) {
        MV_WARNING("Cannot read bmp header");
        return nullptr;
    }

    uint32_t headerSize = 0;
    in >> headerSize;
    in.seekCur(-4);
    BmpInfo info;
    bool os2 = false;
    if (headerSize == 12) {
        uint16_t w = 0, h = 0;
        in >> info.size >> w >> h >> info.planes >> info.bitCount;
        if (in.fail()) {
            MV_WARNING("Cannot read core os2 bmp header");
            return nullptr;
        }
        info.width = w;
        info.height = h;
        info.colorsUsed = 256;
        os2 = true;
    } else if (headerSize < 40) {
        return nullptr;
    } else {
        in >> info.size >> info.width >> info.height >> info.planes >> info.bitCount >> info.compression >>
            info.imageSize >> info.xPelsPerMeter >> info.yPelsPerMeter >> info.colorsUsed >> info.colorsImportant;
        if (in.fail()) {
            MV_WARNING("Cannot read bmp info header");
            return nullptr;
        }
        if (info.colorsUsed == 0) info.colorsUsed = 256;
        // Longer headers (108, 124 bytes) are followed by the colour table.
        if (headerSize > 40) in.seek(start + 14 + int32_t(std::min<uint32_t>(headerSize, 0x10000)));
    }

    if (info.planes != 1 || (info.bitCount != 8 && info.bitCount != 24)) return nullptr;
    // Rows stored top down (a negative height) are read for uncompressed
    // files; no image is ever sized from a negative value.
    const bool topDown = info.height < 0;
    if (info.width <= 0 || info.height == 0 || info.height == INT32_MIN) return nullptr;
    if (topDown && info.compression != compressionNone) return nullptr;
    const Size size{info.width, topDown ? -info.height : info.height};
    if (!Image::validSize(size, info.bitCount / 8)) return nullptr;
    if (in.fail()) return nullptr;

    const uint32_t rowBytes = uint32_t(size.width) * (info.bitCount / 8);
    const uint64_t pixelBytes = uint64_t(paddedRow(rowBytes)) * uint64_t(size.height);
    File* file = in.buffer();
    const int64_t total = file ? file->size() : -1;
    // The uncompressed rows must all be in the file.
    auto rowsFit = [&]() {
        const int64_t at = int64_t(start) + dataOffset;
        return total >= 0 && at <= total && pixelBytes <= uint64_t(total - at);
    };

    if (info.bitCount == 8) {
        if (info.compression != compressionNone && info.compression != compressionRle8) return nullptr;
        const uint32_t entryBytes = os2 ? 3 : 4;
        const int64_t left = in.bytesLeft();
        if (left < 0 || uint64_t(info.colorsUsed) * entryBytes > uint64_t(left)) {
            MV_WARNING("BmpFormat::read() - %u colours do not fit in the %lld bytes left", unsigned(info.colorsUsed),
                       static_cast<long long>(left));
            return nullptr;
        }
        if (info.compression == compressionNone && !rowsFit()) {
            MV_WARNING("BmpFormat::read() - the rows of %d x %d pixels lie outside the file", size.width, size.height);
            return nullptr;
        }
        std::vector<Color> colors(256);
        for (uint32_t i = 0; i < info.colorsUsed && !in.fail(); ++i) {
            uint8_t entry[4];
            in.read(entry, int32_t(entryBytes));
            if (i < 256) colors[i] = Color{entry[0], entry[1], entry[2], 255};
        }
        if (in.fail()) return nullptr;
        // The pixel data is taken first, so that the picture is made only
        // when the data is there (RLE8 codes: when they can describe it).
        std::vector<uint8_t> codes, rows;
        if (info.compression == compressionNone) {
            in.seek(start + int32_t(dataOffset));
            if (!takeRows(in, rowBytes, size.height, rows)) return nullptr;
        } else {
            const uint64_t pixels = uint64_t(size.width) * uint64_t(size.height);
            if (!takeRle8(in, size.height, 2 * pixels + 4 * uint64_t(size.height) + 16, codes)) return nullptr;
            if (pixels > maxRlePixels(codes.size(), size.width)) {
                MV_WARNING("BmpFormat::read() - an RLE8 picture of %d x %d pixels cannot come from %llu bytes",
                           size.width, size.height, static_cast<unsigned long long>(codes.size()));
                return nullptr;
            }
        }
        RefPtr<Palette> palette(new Palette);
        palette->setColors(std::move(colors));
        RefPtr<Image8Pal> image(Image8Pal::create(size, palette.get()));
        if (!image) return nullptr;
        PixelAccess access(image.get());
        if (!access) return nullptr;
        if (info.compression == compressionNone) {
            placeRows(rows, image.get(), rowBytes, topDown);
        } else {
            RamFile* held = new RamFile;
            held->open(codes.data(), int32_t(codes.size()));
            BIStream rle(held, Stream::Attach::adopt);
            if (!decodeRle8(rle, image.get())) return nullptr;
        }
        return image.detach();
    }

    // 24 bits: blue, green, red bytes, as the image keeps them.
    if (info.compression != compressionNone) return nullptr;
    if (!rowsFit()) {
        MV_WARNING("BmpFormat::read() - the rows of %d x %d pixels lie outside the file", size.width, size.height);
        return nullptr;
    }
    std::vector<uint8_t> rows;
    in.seek(start + int32_t(dataOffset));
    if (!takeRows(in, rowBytes, size.height, rows)) return nullptr;
    RefPtr<Image24> image(Image24::create(size));
    if (!image) return nullptr;
    PixelAccess access(image.get());
    if (!access) return nullptr;
    placeRows(rows, image.get(), rowBytes, topDown);
    return image.detach();
}

int32_t BmpFormat::write(Image* image, BOStream& out) {
    if (!image || image->width() <= 0 || image->height() <= 0) return 0;
    PixelAccess access(image);
    if (!access) return 0;
    const int32_t start = out.tell();
    const int32_t width = image->width();
    const int32_t height = image->height();
    Palette* palette = image->palette();
    const uint32_t colors = palette ? palette->count() : 0;
    const bool paletted = image->format().bitsPerPixel == 8 && colors >= 1 && colors <= 256;

    const uint32_t rowBytes = paletted ? uint32_t(width) : 3 * uint32_t(width);
    const uint32_t padded = paddedRow(rowBytes);
    const uint32_t offset = 54 + (paletted ? 4 * colors : 0);
    out << uint16_t(0x4D42) << uint32_t(padded * uint32_t(height) + offset) << uint16_t(0) << uint16_t(0) << offset;
    out << uint32_t(40) << int32_t(width) << int32_t(height) << uint16_t(1) << uint16_t(paletted ? 8 : 24)
        << uint32_t(0) << uint32_t(0) << int32_t(2800) << int32_t(2100) << uint32_t(paletted ? colors : 0)
        << uint32_t(paletted ? colors : 0);

    std::vector<uint8_t> row(padded, 0);
    if (paletted) {
        for (uint32_t i = 0; i < colors; ++i) {
            const Color& c = (*palette)[i];
            out << c.b << c.g << c.r << uint8_t(0);
        }
        for (int32_t y = height - 1; y >= 0; --y) {
            std::memcpy(row.data(), image->row(y), size_t(width));
            out.write(row.data(), int32_t(padded));
        }
    } else {
        for (int32_t y = height - 1; y >= 0; --y) {
            for (int32_t x = 0; x < width; ++x) {
                Color c;
                image->readPixel(&c, Point{x, y});
                row[3 * size_t(x)] = c.b;
                row[3 * size_t(x) + 1] = c.g;
                row[3 * size_t(x) + 2] = c.r;
            }
            out.write(row.data(), int32_t(padded));
        }
    }
    if (out.fail()) return 0;
    return out.tell() - start;
}
