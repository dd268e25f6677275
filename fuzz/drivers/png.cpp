// PNG files through their format device (read only): every colour type,
// 8 and 16 bits, interlaced, with and without alpha, as one picture and
// split into colour and alpha. The seeds are written through libpng by the
// generator below.
#include <png.h>

#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/image_format_driver.h"
#include "morvane/format/format-png.h"

namespace fuzz_png {

namespace {

void append(png_structp png, png_bytep bytes, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(bytes), n);
}
void noFlush(png_structp) {}

// A w x h picture of the colour type and depth: channel values from a
// gradient, palette entries and a transparency chunk where the type has them.
std::string makePng(int w, int h, int colorType, int depth, bool interlaced) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    png_set_write_fn(png, &out, &append, &noFlush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[16];
        png_byte alpha[16];
        for (int i = 0; i < 16; ++i) {
            palette[i] = png_color{png_byte(i * 16), png_byte(255 - i * 16), png_byte(i * 5)};
            alpha[i] = png_byte(i * 17);
        }
        png_set_PLTE(png, info, palette, 16);
        png_set_tRNS(png, info, alpha, 16, nullptr);
    }
    png_write_info(png, info);
    const int channels = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3
                         : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    const int bytes = depth == 16 ? 2 : 1;
    std::vector<png_byte> row(size_t(w * channels * bytes));
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = png_byte(colorType == PNG_COLOR_TYPE_PALETTE ? (i + size_t(y)) % 16 : (i * 29 + size_t(y) * 7));
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    PngFormat device;
    fuzzImageFormat(device, ImageFormatWriter{}, data, size);
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds = {
        makePng(9, 7, PNG_COLOR_TYPE_RGB, 8, false),      makePng(6, 5, PNG_COLOR_TYPE_RGB_ALPHA, 8, true),
        makePng(8, 3, PNG_COLOR_TYPE_GRAY, 8, false),     makePng(5, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false),
        makePng(7, 4, PNG_COLOR_TYPE_PALETTE, 8, false),  makePng(4, 4, PNG_COLOR_TYPE_RGB, 16, true),
    };
    seeds.push_back(seeds[0].substr(0, seeds[0].size() - 20));
    return seeds;
}

}  // namespace fuzz_png
