#pragma once
// JPEG files through libjpeg: JFIF pictures of three components are read;
// any image is written (screenshots, map pictures).
#include "morvane/format/format_manager.h"

class BOStream;
class Status;

class JpegFormat : public ImageFormatDevice {
public:
    String className() const override { return String("JpegFormat"); }
    // Start of image and a JFIF application marker.
    bool matches(const uint8_t* header) const override;
    uint32_t headerSize() const override { return 10; }
    // An Image24, or null: greyscale and four-component files silently; a
    // damaged or truncated file with a warning.
    Image* read(BIStream& in) override;
    String extension() const override { return String("jpeg"); }

    // Baseline JPEG at the given quality (0 to 100); progress, when given,
    // hears after every row. Bytes written; 0 with a warning when the image
    // cannot be locked or encoded or the stream failed.
    static int32_t write(Image* image, BOStream& out, int32_t quality, Status* progress);
};
