// PCX files through their format device: 8-bit run-length pictures with the
// palette at the end. What the writer makes of a picture that reads must
// read back pixel for pixel.
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/image_format_driver.h"
#include "morvane/format/format-pcx.h"
#include "morvane/image/image.h"

namespace fuzz_pcx {

namespace {
const ImageFormatWriter writer{&PcxFormat::write, true};
}  // namespace

void run(const uint8_t* data, size_t size) {
    PcxFormat device;
    fuzzImageFormat(device, writer, data, size);
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds = {written(writer, testPicture8Pal(21, 5, 200).get()),
                                      written(writer, testPicture8Pal(1, 1, 1).get())};
    seeds.push_back(seeds[0].substr(0, seeds[0].size() - 300));
    return seeds;
}

}  // namespace fuzz_pcx
