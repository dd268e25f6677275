// TGA files through their format device: uncompressed and run-length true
// colour, 24 and 32 bits. What the writer makes of a picture that reads must
// read back pixel for pixel.
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/image_format_driver.h"
#include "morvane/file/binary_stream.h"
#include "morvane/format/format-tga.h"
#include "morvane/image/image.h"
#include "tools/gui_data.h"

namespace fuzz_tga {

namespace {
int32_t writeWithAlpha(Image* image, BOStream& out) { return TargaFormat::write(image, out, true); }
int32_t writeWithoutAlpha(Image* image, BOStream& out) { return TargaFormat::write(image, out, false); }
const ImageFormatWriter writer{&writeWithAlpha, true};

// The same picture as run-length packets: runs of equal pixels, raw stretches
// of the others.
std::string runLength(const std::string& plain, size_t pixelBytes) {
    std::string out = plain.substr(0, 18);
    out[2] = 10;
    const size_t n = (plain.size() - 18) / pixelBytes;
    auto at = [&](size_t i) { return plain.substr(18 + i * pixelBytes, pixelBytes); };
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 128 && at(i + run) == at(i)) ++run;
        if (run > 1) {
            out += char(0x80 | (run - 1));
            out += at(i);
            i += run;
            continue;
        }
        size_t raw = 1;
        while (i + raw < n && raw < 128 && !(i + raw + 1 < n && at(i + raw) == at(i + raw + 1))) ++raw;
        out += char(raw - 1);
        for (size_t k = 0; k < raw; ++k) out += at(i + k);
        i += raw;
    }
    return out;
}
}  // namespace

void run(const uint8_t* data, size_t size) {
    TargaFormat device;
    fuzzImageFormat(device, writer, data, size);
}

std::vector<std::string> seeds() {
    const std::string with = written(writer, testPicture32(11, 6).get());
    const std::string without = written(ImageFormatWriter{&writeWithoutAlpha, true}, testPicture8Pal(9, 5, 3).get());
    // A font sheet of the demo data set, as the style loads it.
    const std::string sheet = written(writer, gui_data::fontSheet(gui_data::font("font_tallThin")).get());
    return {with, without, runLength(with, 4), runLength(without, 3), with.substr(0, with.size() - 9), sheet};
}

}  // namespace fuzz_tga
