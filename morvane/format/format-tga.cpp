/*
 * Reads true-colour TGA data into an Image32 and writes images back as uncompressed TGA. The
 * reader checks the 18-byte header and weighs the promised pixel count against the bytes left
 * before it allocates anything. Both the plain and the run-length branch then hand their pixels,
 * in file order, to one helper that works out the position from the header's direction bits. The
 * writer goes through getPixel, so it does not depend on the source's pixel layout.
 */
#include "morvane/format/format-tga.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/image/image_32.h"

namespace {

constexpr uint8_t typeTrueColor = 2;
constexpr uint8_t typeRleTrueColor = 10;
constexpr uint8_t topToBottom = 0x20;
constexpr uint8_t rightToLeft = 0x10;
// A packet header byte stands for at most this many pixels.
constexpr uint64_t maxPacket = 128;

}  // namespace

Image* TargaFormat::read(BIStream& in) {
    uint8_t h[18];
    in.read(h, 18);
    if (in.fail()) return nullptr;
    const uint8_t idLength = h[0];
    const uint8_t mapType = h[1];
    const uint8_t type = h[2];
    // Low byte first: 0x40, 0x01 gives 0x40 + 0x100 = 320. The range is 0 to 65535, so only zero
    // needs refusing below.
    const int32_t width = h[12] | h[13] << 8;
    const int32_t height = h[14] | h[15] << 8;
    const uint8_t depth = h[16];
    const uint8_t descriptor = h[17];
    if (mapType != 0 || (type != typeTrueColor && type != typeRleTrueColor) || (depth != 24 && depth != 32))
        return nullptr;
    if (width == 0 || height == 0) {
        MV_WARNING("TargaFormat::read() - bad picture size %d x %d", width, height);
        return nullptr;
    }

    const uint32_t pixelBytes = depth / 8;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    // The stream still stands before the id field, so its length is taken off here and skipped
    // later.
    const int64_t left = in.bytesLeft() - idLength;
    // Plain data needs every pixel in full. A packet takes at least 1 + pixelBytes bytes and
    // yields at most 128 pixels, so 400 bytes at 24 bits allow (400 / 4 + 1) * 128 = 12928 pixels.
    if (left <= 0 || (type == typeTrueColor ? pixels * pixelBytes > uint64_t(left)
                                            : pixels > (uint64_t(left) / (1 + pixelBytes) + 1) * maxPacket)) {
        MV_WARNING("TargaFormat::read() - %d x %d pixels cannot come from %lld bytes", width, height,
                   static_cast<long long>(std::max<int64_t>(left, 0)));
        return nullptr;
    }

    RefPtr<Image32> image(Image32::create(Size{width, height}));
    if (!image) return nullptr;
    in.seekCur(idLength);
    // Declared after image, so on an early return the lock ends before the reference is dropped.
    PixelAccess access(image.get());
    if (!access) return nullptr;

    const bool topDown = (descriptor & topToBottom) != 0;
    const bool mirrored = (descriptor & rightToLeft) != 0;
    // Pixels arrive in stored order; this places the n-th one.
    auto store = [&](uint64_t n, const uint8_t* p) {
        // In a 4 x 3 picture stored bottom up, pixel 5 has k = 1 and i = 1 and lands at y = 3 - 1
        // - 1 = 1, x = 1; mirrored, x would be 4 - 1 - 1 = 2.
        const int32_t k = int32_t(n / uint64_t(width));
        const int32_t i = int32_t(n % uint64_t(width));
        const int32_t y = topDown ? k : height - 1 - k;
        const int32_t x = mirrored ? width - 1 - i : i;
        uint8_t* q = image->row(y) + 4 * size_t(x);
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        q[3] = pixelBytes == 4 ? p[3] : 255;
    };

    if (type == typeTrueColor) {
        std::vector<uint8_t> row(size_t(width) * pixelBytes);
        for (int32_t k = 0; k < height; ++k) {
            in.read(row.data(), int32_t(row.size()));
            if (in.fail()) return nullptr;
            for (int32_t i = 0; i < width; ++i) store(uint64_t(k) * uint64_t(width) + uint64_t(i), &row[size_t(i) * pixelBytes]);
        }
        return image.detach();
    }

    // Run-length packets. A packet that runs on past the end of a row
    // continues on the next one, as some writers produce; nothing is placed
    // past the last pixel.
    uint8_t value[4] = {};
    // n counts the pixels placed so far, regardless of row ends.
    for (uint64_t n = 0; n < pixels;) {
        uint8_t packet = 0;
        in >> packet;
        if (in.fail()) return nullptr;
        // The low seven bits hold the count less one: 0x83 is a run of 4 pixels. The count is cut
        // to what is left, which keeps store inside the image.
        const uint64_t count = std::min<uint64_t>((packet & 0x7F) + 1, pixels - n);
        // The high bit marks one value to repeat; without it, count separate values follow.
        if (packet & 0x80) {
            in.read(value, int32_t(pixelBytes));
            if (in.fail()) return nullptr;
            for (uint64_t j = 0; j < count; ++j) store(n + j, value);
        } else {
            for (uint64_t j = 0; j < count; ++j) {
                in.read(value, int32_t(pixelBytes));
                if (in.fail()) return nullptr;
                store(n + j, value);
            }
        }
        n += count;
    }
    return image.detach();
}

// The header keeps each side in two bytes, hence the limit of 65535.
int32_t TargaFormat::write(Image* image, BOStream& out, bool withAlpha) {
    if (!image || image->width() <= 0 || image->height() <= 0 || image->width() > 65535 ||
        image->height() > 65535)
        return 0;
    PixelAccess access(image);
    if (!access) return 0;
    // The stream may already hold data, so the result is measured from here.
    const int32_t start = out.tell();
    const int32_t width = image->width();
    const int32_t height = image->height();
    uint8_t h[18] = {};
    h[2] = typeTrueColor;
    h[12] = uint8_t(width);
    h[13] = uint8_t(width >> 8);
    h[14] = uint8_t(height);
    h[15] = uint8_t(height >> 8);
    h[16] = withAlpha ? 32 : 24;
    out.write(h, 18);
    const size_t pixelBytes = withAlpha ? 4 : 3;
    std::vector<uint8_t> row(size_t(width) * pixelBytes);
    // The descriptor byte stays 0, which means bottom row first and left to right, so the rows go
    // out from the last one up.
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) {
            Color c;
            image->getPixel(&c, Point{x, y}, nullptr);
            uint8_t* q = &row[size_t(x) * pixelBytes];
            q[0] = c.b;
            q[1] = c.g;
            q[2] = c.r;
            if (withAlpha) q[3] = c.a;
        }
        out.write(row.data(), int32_t(row.size()));
    }
    // Write errors are looked for once, here, and not after each row.
    if (out.fail()) return 0;
    return out.tell() - start;
}
