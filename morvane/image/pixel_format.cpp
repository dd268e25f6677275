/*
 * Converts pixels between packed form and Color, using per-channel shifts and losses derived from
 * three bit masks. The constructor and read both go through setMasks, which keeps the derived
 * values in step with the masks; assigning a mask field directly would not. toColor and fromColor
 * choose by bitsPerPixel: 16-bit pixels use the masks, 24-bit ones fixed byte positions, other
 * depths the whole Color word.
 */
#include "morvane/image/pixel_format.h"

#include <bit>

#include "morvane/file/binary_stream.h"

namespace {

// Index of the lowest set bit, and 8 minus the run of set bits from there.
// A channel wider than 8 bits has no loss.
void channelShape(uint32_t mask, uint8_t& shift, uint8_t& loss) {
    // The mask must be nonzero: countr_zero(0) is 32, and shifting by that is undefined, so
    // setMasks turns zeros away first. Mask 0x7E0 gives shift 5, a run of 6 bits and loss 2.
    const int s = std::countr_zero(mask);
    const int bits = std::countr_one(mask >> s);
    shift = uint8_t(s);
    loss = uint8_t(bits < 8 ? 8 - bits : 0);
}

uint8_t unpackChannel(uint32_t pixel, uint32_t mask, uint8_t shift, uint8_t loss) {
    // The dropped low bits return as zeros, so a full 5-bit channel, 31, unpacks to 248, not 255.
    return uint8_t(((pixel & mask) >> shift) << loss);
}

uint32_t packChannel(uint8_t value, uint32_t mask, uint8_t shift, uint8_t loss) {
    return (uint32_t(value >> loss) << shift) & mask;
}

}  // namespace

PixelFormat::PixelFormat(uint8_t bits, uint32_t red, uint32_t green, uint32_t blue, const String& formatName)
    : name(formatName), bitsPerPixel(bits) {
    setMasks(red, green, blue);
}

void PixelFormat::setMasks(uint32_t red, uint32_t green, uint32_t blue) {
    if (red == 0 || green == 0 || blue == 0) {
        redMask = greenMask = blueMask = 0;
        redShift = greenShift = blueShift = 0;
        redLoss = greenLoss = blueLoss = 0;
        return;
    }
    redMask = red;
    greenMask = green;
    blueMask = blue;
    channelShape(red, redShift, redLoss);
    channelShape(green, greenShift, greenLoss);
    channelShape(blue, blueShift, blueLoss);
}

Color PixelFormat::unpack(uint32_t pixel) const {
    return Color{unpackChannel(pixel, blueMask, blueShift, blueLoss),
                 unpackChannel(pixel, greenMask, greenShift, greenLoss),
                 unpackChannel(pixel, redMask, redShift, redLoss), 255};
}

uint32_t PixelFormat::pack(const Color& c) const {
    return packChannel(c.r, redMask, redShift, redLoss) | packChannel(c.g, greenMask, greenShift, greenLoss) |
           packChannel(c.b, blueMask, blueShift, blueLoss);
}

Color PixelFormat::toColor(uint32_t pixel) const {
    switch (bitsPerPixel) {
    case 16:
        return unpack(pixel);
    // format24 carries zero masks, so unpack would give black here; the bytes are split by
    // position, blue lowest.
    case 24:
        return Color{uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16), 255};
    default:
        return Color::fromWord(pixel);
    }
}

uint32_t PixelFormat::fromColor(const Color& c) const {
    switch (bitsPerPixel) {
    case 16:
        return pack(c);
    case 24:
        return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    default:
        return c.word();
    }
}

void PixelFormat::write(BOStream& out) const { out << name << bitsPerPixel << redMask << greenMask << blueMask; }

void PixelFormat::read(BIStream& in) {
    String readName;
    uint8_t bits = 0;
    uint32_t red = 0, green = 0, blue = 0;
    in >> readName >> bits >> red >> green >> blue;
    // Nothing is assigned before this check, so a failed read leaves the format unchanged.
    if (in.fail()) return;
    name = readName;
    bitsPerPixel = bits;
    setMasks(red, green, blue);
}
