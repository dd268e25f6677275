#pragma once
// BMP files: 8-bit (uncompressed or RLE8) and 24-bit pictures with the
// Windows or the OS/2 information header. Written as 8-bit palettised or
// 24-bit files; the engine's picture writer for screenshots.
#include "morvane/format/format_manager.h"

class BOStream;

class BmpFormat : public ImageFormatDevice {
public:
    String className() const override { return String("BmpFormat"); }
    bool matches(const uint8_t* header) const override { return header[0] == 'B' && header[1] == 'M'; }
    uint32_t headerSize() const override { return 2; }
    // An Image8Pal for 8-bit files, an Image24 for 24-bit files, or null.
    Image* read(BIStream& in) override;
    String extension() const override { return String("bmp"); }

    // An image with a palette of 1 to 256 colours goes out as an 8-bit file,
    // anything else as 24 bits. Bytes written; 0 when the image cannot be
    // locked, is empty, or the stream failed.
    static int32_t write(Image* image, BOStream& out);
};
