/*
 * Turns a picture into the bytes of a PNG file held in a string. The pixels are first copied into
 * a plain RGBA buffer, then libpng compresses the rows and hands its output to a callback that
 * appends to the string. Failures come back as an empty string, with libpng's structures released.
 */
#include "tools/demo_data/png_out.h"

#include <png.h>

#include <vector>

#include "morvane/image/image.h"

namespace demo_data {

namespace {

// The io pointer is the string given to png_set_write_fn; libpng calls this many times, so each
// piece is added at the end.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// The output is in memory, so there is nothing to flush.
void flushNothing(png_structp) {}

}  // namespace

std::string encodePng(Image* picture) {
    if (!picture || picture->width() <= 0 || picture->height() <= 0) return std::string();
    const int32_t w = picture->width();
    const int32_t h = picture->height();
    // Pixels first, so nothing below can fail half-way through libpng.
    std::vector<png_byte> pixels(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            Color c;
            picture->readPixel(&c, Point{x, y});
            // Widened to size_t before multiplying, so a large picture does not overflow 32-bit
            // arithmetic.
            png_byte* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    std::vector<png_bytep> rows(size_t(h), nullptr);
    for (int32_t y = 0; y < h; ++y) rows[size_t(y)] = &pixels[size_t(y) * size_t(w) * 4];

    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return std::string();
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::string();
    }
    // libpng reports an error by jumping back to here. The buffers and the string are constructed
    // before this point, so the return still destroys them normally.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    // Fixed settings: the bytes must not depend on libpng's defaults.
    png_set_compression_level(png, 6);
    png_set_compression_strategy(png, 0);
    png_set_compression_mem_level(png, 8);
    png_set_compression_window_bits(png, 15);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace demo_data
