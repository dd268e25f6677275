// Colours in text form, as the style files give them: "ColorVector(r, g, b)"
// with float channels and "Color(r, g, b)" with 0..255 ones, read one after
// another until the stream fails. The channels read stay finite, and a
// colour that reads writes back as text that reads the same.
#include <cmath>

#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/text_stream.h"
#include "morvane/image/color.h"

namespace fuzz_color_text {

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    auto* ram = new RamFile;
    ram->open(data, int32_t(size));
    TIStream in(ram, Stream::Attach::adopt);
    for (int32_t n = 0; n < 1024 && in.good(); ++n) {
        Vec3 color{0.25f, 0.5f, 0.75f};
        const int32_t before = in.tell();
        readColorVector(in, color);
        FUZZ_CHECK(std::isfinite(color.x) && std::isfinite(color.y) && std::isfinite(color.z));
        if (in.fail()) break;
        FUZZ_CHECK(in.tell() > before);
        TOStringStream out;
        out.setPrecision(9);
        out << "ColorVector(" << double(color.x) << ", " << double(color.y) << ", " << double(color.z) << ")";
        TIStringStream back(out.str());
        Vec3 again;
        readColorVector(back, again);
        FUZZ_CHECK(!back.fail() && again.x == color.x && again.y == color.y && again.z == color.z);
    }
}

std::vector<std::string> seeds() {
    TOStringStream out;
    out << "ColorVector(1, 0.5, 0.25) Color(255, 128, 0)\n  ColorVector( -0.5 ,2e3, 1e-3 )";
    out << "Color(0,0,0)ColorVector(" << 0.1 << "," << 0.2 << "," << 0.3 << ")";
    return {bytesOf(out.str()), "Color(12, 34", "Colour(1, 2, 3)", "ColorVector(1; 2, 3)", "ColorVector(1e40, -1e40, 1e-50)"};
}

}  // namespace fuzz_color_text
