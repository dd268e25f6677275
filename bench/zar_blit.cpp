// A 256 x 256 sprite-like ZAR picture (opaque body, translucent rim and
// glass, a shadow on the ground, transparent surroundings) drawn into an
// 800 x 600 32-bit target, in plain mode and blended at constant alpha 128.
// Baselines in the same run: memcpy of the destination bytes the picture
// covers, and SDL's SDL_BlitSurface of the same picture as 32-bit RGBA with
// per-pixel alpha blending (and with an alpha modulation of 128 for the
// blended mode). Prints (ZAR / baseline) for each pair.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_util.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"

namespace bench_zar_blit {

constexpr int32_t kSize = 256;
constexpr int32_t kTargetW = 800, kTargetH = 600;
constexpr Point kAt{272, 172};

struct Fixture {
    RefPtr<ImageZAR> zar;
    RefPtr<Image32> rgba;  // the same picture with straight alpha
    int32_t kinds[4] = {};

    Fixture() {
        RefPtr<Palette> palette(new Palette());
        std::vector<Color> colors(256);
        for (int i = 0; i < 256; ++i)
            colors[i] = Color{uint8_t(40 + (i * 7) % 200), uint8_t(30 + (i * 13) % 220), uint8_t(20 + (i * 29) % 230), 255};
        colors[0] = Color{2, 2, 2, 255};  // the shadow colour
        palette->setColors(colors);
        RefPtr<Image8Pal> index(Image8Pal::create(Size{kSize, kSize}, palette.get()));
        RefPtr<Image8Gray> alpha(Image8Gray::create(kSize, kSize));
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x) {
                const double dx = x - 128.0, dy = y - 112.0;
                const double r = std::sqrt(dx * dx + dy * dy);
                const double sx = (x - 128.0) / 118.0, sy = (y - 232.0) / 20.0;
                uint8_t i = uint8_t(1 + ((x / 5) * 3 + (y / 7) * 11) % 255);
                uint8_t a = 0;
                if (r < 96) {
                    // The body, with a band of glass across it.
                    a = (y > 70 && y < 86) ? 150 : 255;
                } else if (r < 112) {
                    a = uint8_t(255 - (r - 96) * 14);  // the soft rim
                } else if (sx * sx + sy * sy < 1.0) {
                    a = 110;  // the shadow on the ground
                    i = 0;
                }
                index->row(y)[x] = i;
                alpha->row(y)[x] = a;
            }
        zar.reset(new ImageZAR());
        zar->fromImage(index.get(), alpha.get());
        Image32* out = nullptr;
        zar->createImage32WithAlpha(Rect{0, 0, kSize, kSize}, &out);
        rgba.reset(out);
        // Pixels by run type, for the record.
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x) {
                const Color c = zar->pixelAt(Point{x, y});
                const int k = c.a == 0 ? 0 : c.a == 255 ? 1 : (c.r == 2 && c.g == 2 && c.b == 2) ? 3 : 2;
                ++kinds[k];
            }
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

RefPtr<Image32> makeTarget() {
    RefPtr<Image32> target(Image32::create(kTargetW, kTargetH));
    for (int32_t y = 0; y < kTargetH; ++y)
        for (int32_t x = 0; x < kTargetW; ++x) target->setWord(x, y, 0xFF000000u | uint32_t(x * 2654435761u) >> 8);
    return target;
}

void zarDraw(benchmark::State& state, uint8_t alpha) {
    const Fixture& f = fixture();
    RefPtr<Image32> target = makeTarget();
    ZARBlit::resetState();
    ZARBlit::alpha = alpha;
    for (auto _ : state) {
        f.zar->copyTo(target.get(), kAt, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
    ZARBlit::resetState();
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void zarPlain(benchmark::State& state) { zarDraw(state, 255); }
void zarBlend(benchmark::State& state) { zarDraw(state, 128); }

// Both through a narrower kernel set, to show what each set wins.
void zarKernels(benchmark::State& state, uint8_t alpha, ZARKernels wanted) {
    if (setZARKernels(wanted) != wanted) state.SkipWithError("kernel set not available");
    zarDraw(state, alpha);
    setZARKernels(ZARKernels::avx2);
}
void zarPlainScalar(benchmark::State& state) { zarKernels(state, 255, ZARKernels::scalar); }
void zarPlainSSE2(benchmark::State& state) { zarKernels(state, 255, ZARKernels::sse2); }
void zarBlendScalar(benchmark::State& state) { zarKernels(state, 128, ZARKernels::scalar); }
void zarBlendSSE2(benchmark::State& state) { zarKernels(state, 128, ZARKernels::sse2); }

void memcpyCovered(benchmark::State& state) {
    const Fixture& f = fixture();
    RefPtr<Image32> target = makeTarget();
    for (auto _ : state) {
        for (int32_t y = 0; y < kSize; ++y)
            std::memcpy(target->row(kAt.y + y) + kAt.x * 4, f.rgba->row(y), size_t(kSize) * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

// SDL's blit of the RGBA picture, blended per pixel, into a 32-bit surface
// without alpha as a back buffer is.
void sdlBlit(benchmark::State& state, uint8_t alphaMod) {
    const Fixture& f = fixture();
    RefPtr<Image32> target = makeTarget();
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(f.rgba->pixels(), kSize, kSize, 32, f.rgba->stride(),
                                                          SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormatFrom(target->pixels(), kTargetW, kTargetH, 32, target->stride(),
                                                          SDL_PIXELFORMAT_RGB888);
    if (!src || !dst) {
        state.SkipWithError("SDL surfaces");
        return;
    }
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(src, alphaMod);
    for (auto _ : state) {
        SDL_Rect at{kAt.x, kAt.y, kSize, kSize};
        SDL_BlitSurface(src, nullptr, dst, &at);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void sdlPixelAlpha(benchmark::State& state) { sdlBlit(state, 255); }
void sdlPixelAlphaMod128(benchmark::State& state) { sdlBlit(state, 128); }

}  // namespace bench_zar_blit

ZEM_BENCH_PROGRAM(zar_blit)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"zarPlain", zarPlain},
                                                {"memcpyCovered", memcpyCovered},
                                                {"sdlPixelAlpha", sdlPixelAlpha},
                                                {"zarBlend", zarBlend},
                                                {"sdlPixelAlphaMod128", sdlPixelAlphaMod128},
                                                {"zarPlainScalar", zarPlainScalar},
                                                {"zarPlainSSE2", zarPlainSSE2},
                                                {"zarBlendScalar", zarBlendScalar},
                                                {"zarBlendSSE2", zarBlendSSE2}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const Fixture& f = fixture();
        const double n = kSize * kSize / 100.0;
        std::printf("picture: %.1f%% transparent, %.1f%% opaque, %.1f%% translucent, %.1f%% shadow\n",
                    f.kinds[0] / n, f.kinds[1] / n, f.kinds[2] / n, f.kinds[3] / n);
        for (const auto& [ours, base] : {std::pair{"zarPlain", "memcpyCovered"}, std::pair{"zarPlain", "sdlPixelAlpha"},
                                         std::pair{"zarBlend", "memcpyCovered"},
                                         std::pair{"zarBlend", "sdlPixelAlphaMod128"},
                                         std::pair{"zarPlainScalar", "memcpyCovered"}, std::pair{"zarPlainSSE2", "memcpyCovered"},
                                         std::pair{"zarBlendScalar", "memcpyCovered"}, std::pair{"zarBlendSSE2", "memcpyCovered"}})
            if (auto r = bench::ratio(times, ours, base)) std::printf("%s / %s = %.3fx\n", ours, base, *r);
    });
}
