// The plot window's frame: 1,000 points of source "Random32::unit()",
// function "Gaussian" and plot "x = f(t); y = f(t)" into its 800 x 600
// image, beside 1,000 clipped pixel writes of precomputed points and
// colours into the same image: the cost of the points' arithmetic over the
// writes themselves. Goal: a frame's points under 0.5 ms, a thirtieth of a
// 60 Hz frame, so the window never slows the frame it runs in.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "morvane/image/image_32.h"
#include "front/wgrapher.h"

namespace bench_grapher {

struct Bench {
    Bench() : grapher(nullptr, Rect{0, 0, 800, 600}) {
        grapher.setModes(2, 5, 1);
        Random r(12345);
        for (int32_t i = 0; i < WGrapher::pointsPerFrame; ++i) {
            points.push_back(Point{int32_t(r.draw() % 800), int32_t(r.draw() % 600)});
            colours.push_back(Color{uint8_t(r.draw()), uint8_t(r.draw()), uint8_t(r.draw()), 255});
        }
    }
    WGrapher grapher;
    std::vector<Point> points;
    std::vector<Color> colours;
};

Bench& scene() {
    static Bench b;
    return b;
}

void BM_GrapherFrame(benchmark::State& state) {
    Bench& b = scene();
    for (auto _ : state) {
        b.grapher.plotFrame();
        benchmark::DoNotOptimize(b.grapher.image()->pixels());
    }
}

void BM_PutPixels(benchmark::State& state) {
    Bench& b = scene();
    Image32* image = b.grapher.image();
    for (auto _ : state) {
        PixelAccess access(image);
        for (size_t i = 0; i < b.points.size(); ++i) image->putPixel(b.points[i], b.colours[i], nullptr);
        benchmark::DoNotOptimize(image->pixels());
    }
}

}  // namespace bench_grapher

ZEM_BENCH_PROGRAM(grapher)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"BM_GrapherFrame", BM_GrapherFrame}, {"BM_PutPixels", BM_PutPixels}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        if (auto t = bench::median(times, "BM_GrapherFrame"))
            std::printf("plot window frame (1000 points): %.1f us (goal: under 500 us)\n", *t * 1e6);
        if (auto t = bench::median(times, "BM_PutPixels")) std::printf("1000 pixel writes: %.1f us\n", *t * 1e6);
        if (auto r = bench::ratio(times, "BM_GrapherFrame", "BM_PutPixels"))
            std::printf("frame / pixel writes: %.2fx\n", *r);
    });
}
