// Converting an 800 x 600 32-bit image to 16-bit 5-6-5 (the copy a 16-bit
// back buffer takes), against memcpy of the same 32-bit bytes. The copy
// goes through the generic per-pixel path, since Image32 copies rows only
// into 32-bit targets; the dithered copy is measured beside it. Prints each
// as a multiple of memcpy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "morvane/core/log.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_32.h"

namespace bench_image_convert {

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr size_t kBytes = size_t(kWidth) * kHeight * 4;

int silent(const char*) { return 0; }

Image32* source() {
    static Image32* image = [] {
        Image32* i = Image32::create(kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                i->setWord(x, y, Color{uint8_t(x * 3 + y), uint8_t(x ^ y), uint8_t(y * 5 - x), 255}.word());
        return i;
    }();
    return image;
}

void memcpyBaseline(benchmark::State& state) {
    std::vector<uint8_t> target(kBytes);
    const uint8_t* from = source()->pixels();
    for (auto _ : state) {
        std::memcpy(target.data(), from, kBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void copyTo565(benchmark::State& state) {
    Image16* target = Image16::create(PixelFormat::format565(), Size{kWidth, kHeight});
    for (auto _ : state) {
        source()->copyTo(target, Point{0, 0}, nullptr, nullptr);
        benchmark::DoNotOptimize(target->pixels());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
    target->release();
}

void ditherTo565(benchmark::State& state) {
    Image16* target = Image16::create(PixelFormat::format565(), Size{kWidth, kHeight});
    for (auto _ : state) {
        source()->ditherTo(target, Point{0, 0}, nullptr, nullptr);
        benchmark::DoNotOptimize(target->pixels());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
    target->release();
}

}  // namespace bench_image_convert

ZEM_BENCH_PROGRAM(image_convert)(int argc, char** argv) {
    // The generic copy reports its "Performance issue" warnings; they are
    // the point of this measurement, not its output.
    warningLog.setOutput(&silent);
    const std::vector<bench::Member> members = {
        {"copyTo565", copyTo565}, {"ditherTo565", ditherTo565}, {"memcpyBaseline", memcpyBaseline}};
    const int status = bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        for (const char* name : {"copyTo565", "ditherTo565"})
            if (auto r = bench::ratio(times, name, "memcpyBaseline"))
                std::printf("%s vs memcpy of the 32-bit bytes = %.1fx\n", name, *r);
    });
    source()->release();
    return status;
}
