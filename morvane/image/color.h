#pragma once
// The colour vocabulary of the imaging code: the 4-byte Color every pixel
// read and write exchanges, and float colours held in a Vec3.
#include <bit>
#include <cstdint>
#include <vector>

#include "morvane/core/geometry.h"

class BIStream;
class BOStream;
class TIStream;

static_assert(std::endian::native == std::endian::little, "pixel words are stored little-endian");

// Four 8-bit channels in memory order blue, green, red, alpha: read as a
// little-endian word it is 0xAARRGGBB, which is also a pixel of Image32.
// Aggregate initialisation follows the memory order: Color{b, g, r, a}.
struct Color {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t a = 0;

    static constexpr Color fromWord(uint32_t w) {
        return Color{uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    }
    constexpr uint32_t word() const {
        return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
    }
    // The grey level used by grey images and by nearest-colour fallbacks.
    constexpr uint8_t greyLevel() const { return uint8_t((g * 183 + r * 54 + b * 19) >> 8); }

    // Turns a colour whose channels were multiplied by *alpha back into a
    // straight, opaque colour. *alpha is raised to the largest channel where
    // a channel exceeds it. Alpha 255 leaves the colour word as it is; alpha 0
    // gives opaque black.
    static void unpremultiply(Color* color, uint8_t* alpha);

    static const Color black, white, grey, red, green, blue, yellow, cyan, magenta;

    friend constexpr bool operator==(const Color&, const Color&) = default;
};
static_assert(sizeof(Color) == 4);

inline constexpr Color Color::black{0, 0, 0, 255};
inline constexpr Color Color::white{255, 255, 255, 255};
inline constexpr Color Color::grey{127, 127, 127, 255};
inline constexpr Color Color::red{0, 0, 255, 255};
inline constexpr Color Color::green{0, 255, 0, 255};
inline constexpr Color Color::blue{255, 0, 0, 255};
inline constexpr Color Color::yellow{0, 255, 255, 255};
inline constexpr Color Color::cyan{255, 255, 0, 255};
inline constexpr Color Color::magenta{255, 0, 255, 255};

// Float colours: a Vec3 read as red (x), green (y), blue (z); 0..1 is the
// displayable range, values outside it are kept until clamped.
struct ColorVector {

    // Brightens (a > 0) by 1 + a or darkens (a < 0) by 1 / (1 - a), then clamps.
    static Vec3 scaleBrightness(const Vec3& c, float a);
    // Brings a colour back into 0..1. The excess of channels above 1 (and the
    // deficit of channels below 0) is shared out over the other channels
    // first, so an over-bright red turns toward white instead of staying red.
    static Vec3 clampColor(const Vec3& c);
};

// Reads a colour in text form: "ColorVector(r, g, b)" with float channels or
// "Color(r, g, b)" with integer channels 0..255. Blanks may precede each
// number and punctuation mark. Another name or a wrong punctuation mark sets
// the stream's fail bit; the channels read until then are kept.
TIStream& readColorVector(TIStream& in, Vec3& color);

// A colour list streams as a u32 count and 4 bytes (blue, green, red, alpha)
// per entry. A count larger than the data left sets the fail bit and leaves
// the list as it was.
BOStream& operator<<(BOStream& out, const std::vector<Color>& colors);
BIStream& operator>>(BIStream& in, std::vector<Color>& colors);
