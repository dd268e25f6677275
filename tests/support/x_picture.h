#pragma once
// Pictures of a window in a virtual X server for the process tests, taken
// and compared in the test's own process: a picture is the window's pixels
// read through Xlib, written as a PNG file (zlib's fastest level, no row
// filter) and kept decoded for the comparisons that follow it, so a test
// that takes hundreds starts no process per picture or per comparison.
// Apart from the tests' sources: the X headers' names clash with the
// engine's.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace x_picture {

// 8-bit RGB pixels row by row.
struct Pixels {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    bool inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    const uint8_t* at(int32_t x, int32_t y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// The window (its id in decimal) on the X display, written to `path` as a
// PNG; false with `error` set when the server, the window or the file
// failed.
bool capture(const std::string& display, const std::string& windowId, const std::string& path, std::string* error);

// The picture at `path`: one taken above or remembered from the memory it
// was kept in, else a PNG file of 8-bit RGB or RGBA by the decoder here;
// null when it does not read so (the caller may read it otherwise and
// remember it).
std::shared_ptr<const Pixels> load(const std::string& path);
// Keeps the picture of `path` for the comparisons that follow, for the
// process's life (the data's pictures, read otherwise).
void remember(const std::string& path, std::shared_ptr<const Pixels> pixels);

// The PNG file of the pixels (for a test's own pictures); false when the
// file could not be written.
bool writePng(const Pixels& pixels, const std::string& path);
// The PNG file's pixels, 8-bit RGB or RGBA without interlacing (alpha
// dropped); null for any other or a damaged file.
std::shared_ptr<Pixels> readPng(const std::string& path);

// A region: its top left corner and its size.
struct Box {
    int32_t x, y, w, h;
};
// Two pixels differ when a colour channel differs by more than the fuzz, a
// share of the full scale in percent (as ImageMagick's compare -fuzz with
// -metric AE counts them).
bool differ(const uint8_t* a, const uint8_t* b, double fuzzPercent);
// Pixels of region ra of a and region rb of b that differ; -1 when the
// regions' sizes differ or one is empty or outside its picture.
int64_t differing(const Pixels& a, const Box& ra, const Pixels& b, const Box& rb, double fuzzPercent);
// The box around every pixel where two pictures of one size differ, as
// ImageMagick writes a geometry ("WxH+X+Y"); empty when none does, "error"
// when the sizes differ.
std::string differenceBox(const Pixels& a, const Pixels& b, double fuzzPercent);

}  // namespace x_picture
