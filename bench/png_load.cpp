// A 1024 x 1024 RGBA PNG loaded by name through the picture cache
// (ImageFormatManager::getImage: file manager, format detection, libpng
// through the binary stream, then the conversion to ZAR), and uncached
// through loadImage (the same without the conversion), against libpng
// decoding the same file directly from stdio. Prints (ours / libpng) for
// both roads; the difference between them is the ZAR conversion.
//
// Two more members take the conversion's whole-picture steps alone (the
// palette and the dither), to show what getImage cannot go below.
//
// Two pictures: artwork of many colours, which the conversion quantises and
// dithers, and the same shapes in at most 216 colours, which it keeps
// exactly (every pixel its own palette entry, no error to carry).
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_util.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"

namespace bench_png_load {

constexpr int kSide = 1024;

// Artwork-like content: soft gradients, a few hard-edged shapes, a
// transparent border with an anti-aliased edge, and a little noise.
// With fewColours the colours are those of a 6 x 6 x 6 cube, without noise.
std::string makePicture(bool fewColours) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, size_t n) { static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(d), n); },
        nullptr);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::mt19937 rng(7);
    std::vector<uint8_t> row(size_t(kSide) * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &row[size_t(x) * 4];
            const int n = int(rng() % 9) - 4;
            const bool shape = ((x / 96) + (y / 128)) % 5 == 0;
            p[0] = uint8_t(std::clamp(x / 4 + n + (shape ? 60 : 0), 0, 255));
            p[1] = uint8_t(std::clamp(y / 4 + n, 0, 255));
            p[2] = uint8_t(std::clamp((x + y) / 8 + n + (shape ? -40 : 0), 0, 255));
            const int edge = std::min(std::min(x, y), std::min(kSide - 1 - x, kSide - 1 - y));
            p[3] = uint8_t(edge < 16 ? 0 : edge < 24 ? (edge - 16) * 32 : 255);
            if (fewColours)
                for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] + 25) / 51 * 51);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zem-bench-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) path = made;
        file = path + "/picture.png";
        fewFile = path + "/few.png";
        for (const auto& [name, few] : {std::pair{file, false}, std::pair{fewFile, true}}) {
            const std::string bytes = makePicture(few);
            if (FILE* f = std::fopen(name.c_str(), "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
        }
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(path.c_str()));
        createManager(imageFormatManager);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
    std::string file;
    std::string fewFile;
};

Folder& folder() {
    static Folder f;
    return f;
}

void libpngOf(benchmark::State& state, const std::string& name) {
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    std::vector<png_bytep> rows(kSide);
    for (int y = 0; y < kSide; ++y) rows[size_t(y)] = &pixels[size_t(y) * kSide * 4];
    for (auto _ : state) {
        FILE* f = std::fopen(name.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng");
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(f);
            break;
        }
        png_init_io(png, f);
        png_read_info(png, info);
        png_set_bgr(png);
        png_read_update_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void libpngDirect(benchmark::State& state) { libpngOf(state, folder().file); }
void libpngFew(benchmark::State& state) { libpngOf(state, folder().fewFile); }

void loadImage(benchmark::State& state) {
    folder();
    for (auto _ : state) {
        Image* image = imageFormatManager.loadImage(String("picture.png"));
        if (!image) {
            state.SkipWithError("loadImage");
            break;
        }
        benchmark::DoNotOptimize(image->pixels());
        image->release();
    }
}

void getImageOf(benchmark::State& state, const char* name) {
    folder();
    for (auto _ : state) {
        ImageZAR* image = imageFormatManager.getImage(String(name));
        if (!image) {
            state.SkipWithError("getImage");
            break;
        }
        benchmark::DoNotOptimize(image->runData().data());
        image->release();
        // Out of the cache again, so that every round reads the file.
        imageFormatManager.cache().unload(imageFormatManager.cache().mostRecent());
    }
}

// The two steps of the conversion that touch every pixel, alone, on the
// decoded picture: the 256-colour palette (median cut over the colour
// cells) and the serpentine dither into it (which also fills the palette's
// lookup cells it meets, as the conversion's does).
Image* decoded() {
    folder();
    static Image* image = imageFormatManager.loadImage(String("picture.png"));
    return image;
}

void paletteOnly(benchmark::State& state) {
    Image* image = decoded();
    if (!image) {
        state.SkipWithError("loadImage");
        return;
    }
    for (auto _ : state) {
        Palette palette;
        benchmark::DoNotOptimize(image->createPalette(256, &palette));
    }
}

void ditherOnly(benchmark::State& state) {
    Image* image = decoded();
    if (!image) {
        state.SkipWithError("loadImage");
        return;
    }
    Palette palette;
    image->createPalette(256, &palette);
    for (auto _ : state) {
        Image8Pal* paletted = image->toPaletted(palette, true);
        benchmark::DoNotOptimize(paletted->pixels());
        paletted->release();
    }
}

void getImage(benchmark::State& state) { getImageOf(state, "picture"); }
void getImageFew(benchmark::State& state) { getImageOf(state, "few"); }

}  // namespace bench_png_load

ZEM_BENCH_PROGRAM(png_load)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"loadImage", loadImage, benchmark::kMillisecond},
                                                {"getImage", getImage, benchmark::kMillisecond},
                                                {"libpngDirect", libpngDirect, benchmark::kMillisecond},
                                                {"getImageFew", getImageFew, benchmark::kMillisecond},
                                                {"libpngFew", libpngFew, benchmark::kMillisecond},
                                                {"paletteOnly", paletteOnly, benchmark::kMillisecond},
                                                {"ditherOnly", ditherOnly, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        for (const auto& [what, ours] : {std::pair{"loadImage (decode into an Image32)", "loadImage"},
                                         std::pair{"getImage (decode and convert to ZAR)", "getImage"}})
            if (auto r = bench::ratio(times, ours, "libpngDirect")) std::printf("%s vs libpng direct = %.3fx\n", what, *r);
        if (auto r = bench::ratio(times, "getImageFew", "libpngFew"))
            std::printf("getImage of the 216-colour picture vs libpng direct of it = %.3fx\n", *r);
        // Decoding as libpng does plus the two whole-picture steps: what
        // getImage cannot go below while it keeps that palette and dither.
        const auto decode = bench::ratio(times, "loadImage", "libpngDirect"),
                   palette = bench::ratio(times, "paletteOnly", "libpngDirect"),
                   dither = bench::ratio(times, "ditherOnly", "libpngDirect");
        if (decode && palette && dither)
            std::printf("of libpng direct: the palette %.3fx, the dither %.3fx; decode + palette + dither = %.3fx\n",
                        *palette, *dither, *decode + *palette + *dither);
    });
}
