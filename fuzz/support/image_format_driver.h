#pragma once
// What the image format drivers share: one picture file read through its
// format device from a sized and from an unsized file, its pixels sampled
// and, where the format has a writer, written and read back; and the test
// pictures that the seeds are written from.
#include <cstddef>
#include <cstdint>
#include <string>

#include "morvane/core/refcount.h"

class BOStream;
class Image;
class ImageFormatDevice;

// How a format's writer puts a picture into a stream; null for a read-only
// format. exact: the picture must read back pixel for pixel.
struct ImageFormatWriter {
    int32_t (*write)(Image* image, BOStream& out) = nullptr;
    bool exact = true;
};

// claimedSize: the bytes are also read from a file that claims 2 GiB, as a
// lying archive member would serve them; what that read makes must be what
// the honest read makes.
void fuzzImageFormat(ImageFormatDevice& device, const ImageFormatWriter& writer, const uint8_t* data, size_t size,
                     bool claimedSize = false);

// Test pictures with gradients, edges and (for 32 bits) graded alpha.
RefPtr<Image> testPicture24(int32_t w, int32_t h);
RefPtr<Image> testPicture32(int32_t w, int32_t h);
RefPtr<Image> testPicture8Pal(int32_t w, int32_t h, int32_t colors);
RefPtr<Image> testPictureGray(int32_t w, int32_t h);
// What a writer makes of a picture.
std::string written(const ImageFormatWriter& writer, Image* image);
