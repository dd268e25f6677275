// JPEG files through their format device: three-component JFIF pictures
// read; what the writer makes of one that reads must read back at the same
// size (the format loses detail, so the pixels are not compared).
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/image_format_driver.h"
#include "morvane/file/binary_stream.h"
#include "morvane/format/format-jpeg.h"
#include "morvane/image/image.h"
#include "tools/gui_data.h"

namespace fuzz_jpeg {

namespace {
int32_t writeJpeg(Image* image, BOStream& out) { return JpegFormat::write(image, out, 75, nullptr); }
int32_t writeSmall(Image* image, BOStream& out) { return JpegFormat::write(image, out, 10, nullptr); }
const ImageFormatWriter writer{&writeJpeg, false};
}  // namespace

void run(const uint8_t* data, size_t size) {
    JpegFormat device;
    fuzzImageFormat(device, writer, data, size);
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds = {written(writer, testPicture24(17, 9).get()),
                                      written(ImageFormatWriter{&writeSmall, false}, testPicture32(8, 8).get()),
                                      written(writer, testPictureGray(5, 3).get())};
    seeds.push_back(seeds[0].substr(0, seeds[0].size() / 2));
    // A skyline as the demo data set's title pictures draw it, smaller.
    gui_data::Canvas sky(96, 72);
    gui_data::skyline(sky, gui_data::rgb(20, 26, 60), gui_data::rgb(200, 110, 60), gui_data::rgb(250, 200, 120), 11);
    seeds.push_back(written(writer, sky.image()));
    return seeds;
}

}  // namespace fuzz_jpeg
