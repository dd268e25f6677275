// Movies through the movie library stand-in: opened from memory, played
// frame by frame into small 32-bit and 16-bit screens at the player's
// centred offset, their sound mixed on a device-less driver. Whatever the
// bytes, the handle must describe a movie within the limits, the changed
// rectangles must lie inside the picture, nothing may be written outside
// the screens, and closing must give back every movie and sound handle.
#include <algorithm>
#include <vector>

#include "fuzz/support/fuzz_driver.h"
#include "platform/movie/movie_library.h"
#include "platform/sound/sound_library.h"
#include "tools/movie/movie_fixtures.h"
#include "tools/sound/sound_fixtures.h"

namespace fuzz_movie {

using namespace platform;

namespace {

// The started device-less driver (started here when no other driver of the
// process did it).
HDIGDRIVER soundDriver() {
    HDIGDRIVER d = nullptr;
    AIL_quick_handles(&d, nullptr, nullptr);
    if (!d) {
        setSoundDeviceless(true);
        AIL_quick_startup(1, 0, 44100, 16, 2);
        AIL_quick_handles(&d, nullptr, nullptr);
    }
    return d;
}

constexpr uint32_t screenWidth = 24, screenHeight = 16;
// Frames played of one input: enough to reach past a damaged one.
constexpr uint32_t maxFrames = 40;

}  // namespace

void run(const uint8_t* data, size_t size) {
    const int32_t handlesBefore = liveSoundHandles();
    BinkSetSoundSystem(&BinkOpenMiles, soundDriver());
    HBINK b = BinkOpen(data, size, BINKFROMMEMORY);
    if (!b) {
        FUZZ_CHECK(openMovieCount() == 0);
        FUZZ_CHECK(liveSoundHandles() == handlesBefore);
        return;
    }
    FUZZ_CHECK(b->width >= 1 && b->width <= maxMovieDimension && b->height >= 1 && b->height <= maxMovieDimension);
    FUZZ_CHECK(b->frames >= 1 && b->frameNum == 1);
    BinkSummary summary;
    FUZZ_CHECK(BinkGetSummary(b, &summary) == 1 && summary.width == b->width && summary.height == b->height);
    // Screens held exactly to their size, so that the sanitizers see any
    // write past them.
    std::vector<uint32_t> screen32(screenWidth * screenHeight);
    std::vector<uint16_t> screen16(screenWidth * screenHeight);
    const int32_t x = (int32_t(screenWidth) - int32_t(b->width)) / 2;
    const int32_t y = (int32_t(screenHeight) - int32_t(b->height)) / 2;
    std::vector<int16_t> sound(2 * 256);
    for (uint32_t i = 0; i < std::min(b->frames, maxFrames); ++i) {
        FUZZ_CHECK(BinkDoFrame(b) == 1);
        const int32_t n = BinkGetRects(b, 0);
        FUZZ_CHECK(n >= 0 && n <= maxMovieRects);
        for (int32_t k = 0; k < n; ++k) {
            const BinkRect& r = b->frameRects[k];
            FUZZ_CHECK(r.left >= 0 && r.top >= 0 && r.width > 0 && r.height > 0);
            FUZZ_CHECK(uint32_t(r.left + r.width) <= b->width && uint32_t(r.top + r.height) <= b->height);
        }
        FUZZ_CHECK(BinkCopyToBuffer(b, screen32.data(), screenWidth * 4, screenWidth, screenHeight, x, y,
                                    BINKSURFACE32) == 1);
        FUZZ_CHECK(BinkCopyToBuffer(b, screen16.data(), screenWidth * 2, screenWidth, screenHeight, x, y,
                                    i % 2 ? BINKSURFACE555 : BINKSURFACE565) == 1);
        // The copy is opaque wherever the picture covers the screen.
        if (x <= 0 && y <= 0) FUZZ_CHECK(screen32[0] >> 24 == 0xFF);
        mixSoundFrames(sound.data(), 256);
        BinkNextFrame(b);
    }
    FUZZ_CHECK(b->frameNum <= b->frames);
    BinkClose(b);
    FUZZ_CHECK(openMovieCount() == 0);
    FUZZ_CHECK(liveSoundHandles() == handlesBefore);
}

std::vector<std::string> seeds() {
    using movie_fixtures::Codec;
    movie_fixtures::Movie withSound = movie_fixtures::patternMovie(Codec::lossless, 16, 8, 3);
    withSound.sound = sound_fixtures::tone(3000, 2, 22050, 440, 9000);
    withSound.channels = 2;
    withSound.soundRate = 22050;
    const std::string lossless = movie_fixtures::asString(movie_fixtures::encode(withSound));
    const std::string lossy =
        movie_fixtures::asString(movie_fixtures::encode(movie_fixtures::patternMovie(Codec::lossy, 32, 16, 3)));
    movie_fixtures::Movie wide = movie_fixtures::patternMovie(Codec::lossless, 40, 20, 2);
    return {lossless, lossy, movie_fixtures::asString(movie_fixtures::encode(wide)),
            lossless.substr(0, lossless.size() * 2 / 3), lossy.substr(0, lossy.size() / 2)};
}

}  // namespace fuzz_movie
