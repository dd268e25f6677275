// BMP files through their format device: 8-bit (plain and RLE8) and 24-bit,
// Windows and OS/2 headers, also from a file that claims 2 GiB. What the
// writer makes of a picture that reads must read back pixel for pixel.
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/image_format_driver.h"
#include "morvane/format/format-bmp.h"
#include "morvane/image/image.h"

namespace fuzz_bmp {

namespace {
const ImageFormatWriter writer{&BmpFormat::write, true};

void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}
uint32_t get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
    return v;
}
}  // namespace

void run(const uint8_t* data, size_t size) {
    BmpFormat device;
    fuzzImageFormat(device, writer, data, size, true);
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds = {written(writer, testPicture24(13, 7).get()),
                                      written(writer, testPicture8Pal(9, 6, 12).get())};
    // The 8-bit file with its rows run-length encoded: runs, an absolute
    // stretch, a delta, line ends and the end of the picture.
    std::string rle = seeds[1].substr(0, get32(seeds[1], 10));
    put32(rle, 30, 1);
    const std::string rows[] = {std::string("\x04\x01\x05\x02", 4), std::string("\x00\x03\x07\x08\x09\x00", 6),
                                std::string("\x00\x02\x01\x01\x02\x03", 6), std::string("\x09\x05", 2)};
    for (const std::string& row : rows) rle += row + std::string("\x00\x00", 2);
    rle += std::string("\x00\x01", 2);
    put32(rle, 2, uint32_t(rle.size()));
    seeds.push_back(rle);
    seeds.push_back(seeds[0].substr(0, seeds[0].size() / 2));
    // An OS/2 core header: 12 bytes, 16-bit sizes, 3-byte colour entries.
    std::string os2("BM", 2);
    os2 += std::string(12, '\0');
    os2 += std::string("\x0C\x00\x00\x00\x04\x00\x02\x00\x01\x00\x08\x00", 12);
    for (int i = 0; i < 256; ++i) os2 += {char(i), char(255 - i), char(i / 2)};
    put32(os2, 10, uint32_t(os2.size()));
    os2 += std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    put32(os2, 2, uint32_t(os2.size()));
    seeds.push_back(os2);
    // Sizes that only a file claiming more than it holds would let through:
    // an RLE8 picture of 16384 x 16384 from a few codes, and 24-bit rows of
    // 3000 x 3000 pixels with one row there.
    std::string huge = rle;
    put32(huge, 18, 16384);
    put32(huge, 22, 16384);
    seeds.push_back(huge);
    std::string tall = seeds[0].substr(0, get32(seeds[0], 10) + 64);
    put32(tall, 18, 3000);
    put32(tall, 22, 3000);
    seeds.push_back(tall);
    return seeds;
}

}  // namespace fuzz_bmp
