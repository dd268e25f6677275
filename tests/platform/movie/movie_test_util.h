#pragma once
// What the movie tests share: movies encoded once per program, a clock the
// test drives, and pictures read back from the library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/movie/movie_library.h"
#include "tools/movie/movie_fixtures.h"

namespace movie_test {

// The movie clock, in milliseconds, as the test sets it.
inline int64_t clockMs = 0;
inline int64_t testClock() { return clockMs; }

// Installs the test clock for the life of the object.
struct DrivenClock {
    DrivenClock() {
        clockMs = 1000;
        platform::setMovieClock(&testClock);
    }
    ~DrivenClock() { platform::setMovieClock(nullptr); }
};

// The current picture, copied out as 32-bit XRGB.
inline std::vector<uint32_t> picture(platform::HBINK bink) {
    std::vector<uint32_t> out(size_t(bink->width) * bink->height);
    EXPECT_EQ(platform::BinkCopyToBuffer(bink, out.data(), int32_t(bink->width * 4), bink->width, bink->height, 0, 0,
                                         platform::BINKSURFACE32),
              1);
    return out;
}

// Peak signal to noise ratio of a picture against its source, in dB.
inline double psnr(const std::vector<uint32_t>& got, const movie_fixtures::Picture& source) {
    double sum = 0;
    for (size_t i = 0; i < got.size(); ++i)
        for (int s = 0; s <= 16; s += 8) {
            const double d = double((got[i] >> s) & 0xFF) - double((source.pixels[i] >> s) & 0xFF);
            sum += d * d;
        }
    const double mse = sum / double(got.size() * 3);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Rising zero crossings a second of a channel of interleaved stereo.
inline double frequency(const std::vector<int16_t>& stereo, size_t channel, double rate) {
    size_t first = 0, last = 0, count = 0;
    for (size_t i = channel + 2; i < stereo.size(); i += 2)
        if (stereo[i - 2] < 0 && stereo[i] >= 0) {
            if (!count) first = i / 2;
            last = i / 2;
            ++count;
        }
    return count > 1 ? double(count - 1) * rate / double(last - first) : 0;
}

}  // namespace movie_test
