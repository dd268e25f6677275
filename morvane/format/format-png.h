#pragma once
// PNG files, read only, through libpng.
#include "morvane/format/format_manager.h"

class PngFormat : public ImageFormatDevice {
public:
    String className() const override { return String("PngFormat"); }
    // The eight-byte PNG signature.
    bool matches(const uint8_t* header) const override;
    uint32_t headerSize() const override { return 8; }
    // Grey: Image8Gray; RGB: Image24; palette: Image8Pal (256 entries, the
    // transparency chunk unused); grey or RGB with alpha: Image32. Null with
    // a warning for a damaged file.
    Image* read(BIStream& in) override;
    // Colour and alpha as two images: grey with alpha gives two Image8Gray,
    // RGB with alpha an Image24 and an Image8Gray; other kinds one image.
    uint32_t readList(BIStream& in, std::vector<Image*>& out) override;
    String extension() const override { return String("png"); }

    // The shared decoder; *image and *alpha start null. False when nothing
    // was made.
    static bool decode(BIStream& in, Image** image, Image** alpha, bool splitAlpha);
};
