#include "morvane/format/format-zar.h"

#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/image/image_zar.h"

Image* ZARFormat::read(BIStream& in) {
    RefPtr<ImageZAR> image(new ImageZAR);
    image->read(in);
    if (in.fail()) return nullptr;
    // A record of no size reads (with its own warning) but is no picture.
    if (image->width() <= 0 || image->height() <= 0) return nullptr;
    return image.detach();
}
