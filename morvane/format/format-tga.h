#pragma once
// TGA files: uncompressed or run-length true colour, 24 or 32 bits, without
// a colour map.
#include "morvane/format/format_manager.h"

class BOStream;

class TargaFormat : public ImageFormatDevice {
public:
    String className() const override { return String("TargaFormat"); }
    bool matches(const uint8_t* header) const override {
        return header[1] == 0 && (header[2] == 2 || header[2] == 10) && (header[16] == 24 || header[16] == 32);
    }
    uint32_t headerSize() const override { return 17; }
    // An Image32 (alpha 255 for 24-bit files) or null.
    Image* read(BIStream& in) override;
    String extension() const override { return String("tga"); }

    // Uncompressed, bottom row first, 32 bits with alpha or 24 without.
    // Bytes written; 0 when the image cannot be locked, is empty or too
    // large for the header, or the stream failed.
    static int32_t write(Image* image, BOStream& out, bool withAlpha);
};
