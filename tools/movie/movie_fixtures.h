#pragma once
// Movie files for tests, fuzz seeds and benchmarks, encoded here with
// libavcodec from generated pictures: a lossless picture codec in Matroska
// for exact comparisons, a lossy one in AVI, each with an optional PCM sound
// track. Pictures are 0x00RRGGBB words, rows packed.
#include <cstdint>
#include <string>
#include <vector>

namespace movie_fixtures {

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// Frame `index` of a moving pattern: smooth gradients that drift with the
// index and a bright block sliding across, so that every frame differs from
// the one before and lossy codecs keep it well.
Picture movingPattern(uint32_t width, uint32_t height, uint32_t index);
// The picture with deterministic noise of up to ±amplitude on every channel,
// different for every seed, as film grain is from frame to frame.
Picture withGrain(const Picture& picture, uint32_t seed, uint32_t amplitude);
// A still background in which every pixel of the box (x, y, boxWidth ×
// boxHeight), and nothing else, changes from frame to frame.
Picture changingBox(uint32_t width, uint32_t height, uint32_t index, uint32_t x, uint32_t y, uint32_t boxWidth,
                    uint32_t boxHeight);

enum class Codec {
    lossless,  // Ut Video holding planar RGB, in Matroska
    lossy      // MPEG-4 part 2 at 4:2:0, in AVI
};

struct Movie {
    Codec codec = Codec::lossless;
    uint32_t rate = 15, rateDiv = 1;  // frames per rateDiv seconds
    std::vector<Picture> frames;      // all of one size
    // Interleaved 16-bit frames of the sound track; none when empty.
    std::vector<int16_t> sound;
    uint16_t channels = 0;
    uint32_t soundRate = 0;
    // Container and codecs write no version strings and take no choices that
    // depend on the machine, so the same movie gives the same bytes on
    // every run and build.
    bool bitExact = false;
};

// The movie's file image; empty when encoding fails.
std::vector<uint8_t> encode(const Movie& movie);

// `count` frames of the moving pattern.
Movie patternMovie(Codec codec, uint32_t width, uint32_t height, uint32_t count);

std::string asString(const std::vector<uint8_t>& bytes);

}  // namespace movie_fixtures
