#pragma once
// PixelFormat: how one pixel of an image is packed. A value copied into every
// image. There is no alpha mask: the 32-bit format keeps alpha in the top
// byte, which no channel mask covers.
#include <cstdint>

#include "morvane/image/color.h"
#include "morvane/string/string.h"

class PixelFormat {
public:
    PixelFormat() = default;
    PixelFormat(uint8_t bitsPerPixel, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                const String& name = String());
    virtual ~PixelFormat() = default;
    PixelFormat(const PixelFormat&) = default;
    PixelFormat& operator=(const PixelFormat&) = default;

    // The figure the ZAR image adds into its memory usage.
    virtual uint32_t memoryUsage() const { return 152; }

    // Stores the masks and derives shifts and losses; a zero mask clears all
    // three masks (every channel then packs and unpacks as 0).
    void setMasks(uint32_t red, uint32_t green, uint32_t blue);

    // The stream form: name, bits per pixel as one byte, the three masks.
    void write(BOStream& out) const;
    void read(BIStream& in);

    Color toColor(uint32_t pixel) const;
    uint32_t fromColor(const Color& c) const;

    // Channel packing through the masks, whatever the depth: what 16-bit
    // pixels and masked 32-bit pixels use. Unpacked colours are opaque.
    Color unpack(uint32_t pixel) const;
    uint32_t pack(const Color& c) const;

    bool isStandard32() const {
        return bitsPerPixel == 32 && redMask == 0xFF0000 && greenMask == 0xFF00 && blueMask == 0xFF;
    }
    bool isZAR() const { return name == "zar"; }

    // The engine's formats.
    static PixelFormat format32() { return PixelFormat(32, 0xFF0000, 0xFF00, 0xFF); }
    static PixelFormat format565() { return PixelFormat(16, 0xF800, 0x7E0, 0x1F); }
    static PixelFormat format555() { return PixelFormat(16, 0x7C00, 0x3E0, 0x1F); }
    static PixelFormat format24() { return PixelFormat(24, 0, 0, 0); }
    static PixelFormat format8() { return PixelFormat(8, 0, 0, 0); }
    static PixelFormat formatZAR() { return PixelFormat(0, 0, 0, 0, String("zar")); }

    String name;
    uint8_t bitsPerPixel = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
    uint8_t redShift = 0, greenShift = 0, blueShift = 0;
    uint8_t redLoss = 0, greenLoss = 0, blueLoss = 0;
};
