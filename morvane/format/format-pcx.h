#pragma once
// PCX files: 8-bit run-length pictures with a 256-colour palette at the end.
#include "morvane/format/format_manager.h"

class BOStream;

class PcxFormat : public ImageFormatDevice {
public:
    String className() const override { return String("PcxFormat"); }
    // Manufacturer 10, run-length encoding, 8 bits per pixel.
    bool matches(const uint8_t* header) const override {
        return header[0] == 10 && header[2] == 1 && header[3] == 8;
    }
    uint32_t headerSize() const override { return 4; }
    // An Image8Pal or null.
    Image* read(BIStream& in) override;
    String extension() const override { return String("pcx"); }

    // 8-bit palettised images only (warning and 0 otherwise); bytes written,
    // 0 when the stream failed.
    static int32_t write(Image* image, BOStream& out);
};
