/*
 * Converts and repairs colours, and moves them between streams and memory. The float side
 * brightens a colour and folds overshoot back into 0 to 1; the byte side undoes alpha
 * premultiplication. Text parsing accepts two spellings of one colour and reports bad syntax
 * through the stream's fail bit. The binary writer and reader share one layout, a 32-bit count and
 * then four bytes per colour, so they must change together.
 */
#include "morvane/image/color.h"

#include <algorithm>
#include <cstring>

#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/text_stream.h"

void Color::unpremultiply(Color* color, uint8_t* alpha) {
    const uint32_t a = *alpha;
    if (a == 255) return;
    if (a == 0) {
        *color = Color::black;
        return;
    }
    // The divisor is the largest of alpha and the channels, so no quotient exceeds 256, which the
    // min cuts to 255. With alpha 128, red 64 becomes 64 * 256 / 128 = 128. A channel above alpha
    // raises the alpha handed back.
    const uint32_t e = std::max({a, uint32_t(color->r), uint32_t(color->g), uint32_t(color->b)});
    *alpha = uint8_t(e);
    color->b = uint8_t(std::min(255u, color->b * 256u / e));
    color->g = uint8_t(std::min(255u, color->g * 256u / e));
    color->r = uint8_t(std::min(255u, color->r * 256u / e));
    color->a = 255;
}

Vec3 ColorVector::scaleBrightness(const Vec3& c, float a) {
    // Opposite amounts give reciprocal factors: 1 doubles, -1 halves. The factor stays positive
    // however negative the amount.
    const float factor = a >= 0.0f ? 1.0f + a : 1.0f / (1.0f - a);
    return clampColor(c * factor);
}

Vec3 ColorVector::clampColor(const Vec3& c) {
    float v[3] = {c.x, c.y, c.z};
    int n = 0;
    float above = 0.0f;
    float below = 0.0f;
    for (float x : v) {
        if (x > 1.0f) {
            ++n;
            above += x - 1.0f;
        } else if (x < 0.0f) {
            ++n;
            below += x;
        }
    }
    if (n == 0) return c;
    if (n < 3) {
        // Shares the overshoot among the in-range channels: (1.5, 0.5, 0.2) gives e = 0.5 / 2 =
        // 0.25 and ends as (1, 0.75, 0.45). With all three out of range the divisor would be zero,
        // so they are only clamped.
        const float e = (above + below) / float(3 - n);
        for (float& x : v) x += e;
    }
    for (float& x : v) x = std::clamp(x, 0.0f, 1.0f);
    return {v[0], v[1], v[2]};
}

namespace {

// One punctuation mark, blanks before it skipped. A wrong character is put
// back and fails the stream.
bool expect(TIStream& in, char wanted) {
    char c = 0;
    in >> c;
    if (!in.good()) return false;
    if (c != wanted) {
        in.putback(uint8_t(c));
        in.setState(Stream::failBit);
        return false;
    }
    return true;
}

// Bounds a colour count read from a file whose length is unknown.
constexpr uint32_t maxStreamColors = 1u << 20;

}  // namespace

TIStream& readColorVector(TIStream& in, Vec3& color) {
    in.skipWhitespace();
    char name[12] = {};
    int32_t n = 0;
    // Eleven characters fit "ColorVector" exactly and leave the terminating zero in place.
    while (n < 11) {
        const int32_t c = in.peek();
        if (c < 0 || c == '(') break;
        name[n++] = char(in.get());
    }
    float* channels[3] = {&color.x, &color.y, &color.z};
    if (std::strcmp(name, "ColorVector") == 0) {
        for (int i = 0; i < 3; ++i) {
            if (!expect(in, i == 0 ? '(' : ',')) return in;
            float v = 0.0f;
            in >> v;
            // Channels are stored as they parse, so a failure midway leaves the earlier ones
            // changed.
            if (in.fail()) return in;
            *channels[i] = v;
        }
        expect(in, ')');
    } else if (std::strcmp(name, "Color") == 0) {
        for (int i = 0; i < 3; ++i) {
            if (!expect(in, i == 0 ? '(' : ',')) return in;
            int32_t v = 0;
            in >> v;
            if (in.fail()) return in;
            *channels[i] = float(v) * 0.003921569f;
        }
        expect(in, ')');
    } else {
        in.setState(Stream::failBit);
    }
    return in;
}

BOStream& operator<<(BOStream& out, const std::vector<Color>& colors) {
    out << uint32_t(colors.size());
    for (const Color& c : colors) out << c.b << c.g << c.r << c.a;
    return out;
}

BIStream& operator>>(BIStream& in, std::vector<Color>& colors) {
    uint32_t count = 0;
    in >> count;
    if (in.fail()) return in;
    const int64_t left = in.bytesLeft();
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass.
    if ((left >= 0 && int64_t(count) * 4 > left) || (left < 0 && count > maxStreamColors)) {
        MV_WARNING("Colour list of %u entries is longer than its data", unsigned(count));
        in.setState(Stream::failBit);
        return in;
    }
    // Grown as the colours arrive (the length may be only declared), and
    // handed over only when all of them came.
    std::vector<Color> read;
    // A list the file holds in memory is taken whole: its bytes are the
    // colours' own (blue, green, red, alpha).
    static_assert(sizeof(Color) == 4, "a colour is its four stored bytes");
    // The count limit also keeps the byte size within int32_t for takeHeld.
    if (File* f = in.good() && count <= maxStreamColors ? in.buffer() : nullptr) {
        if (const uint8_t* p = f->takeHeld(int32_t(count * 4))) {
            read.resize(count);
            if (count) std::memcpy(read.data(), p, size_t(count) * 4);
            colors = std::move(read);
            return in;
        }
    }
    read.reserve(std::min<uint32_t>(count, 4096));
    for (uint32_t i = 0; i < count && !in.fail(); ++i) {
        Color c;
        in >> c.b >> c.g >> c.r >> c.a;
        read.push_back(c);
    }
    if (!in.fail()) colors = std::move(read);
    return in;
}
