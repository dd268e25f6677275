#pragma once
// Sound files for tests, fuzz seeds and benchmarks, made here: tones and
// deterministic noise, WAV images (8-bit and 16-bit PCM, IMA ADPCM by our own
// encoder) and MP3 images encoded with the LAME library.
#include <cstdint>
#include <string>
#include <vector>

namespace sound_fixtures {

// Interleaved frames of a sine of `frequency` Hz at `amplitude` (0..32767);
// a second channel carries the same tone at half the amplitude.
std::vector<int16_t> tone(uint32_t frames, uint16_t channels, uint32_t rate, double frequency, double amplitude);
// Interleaved frames of seeded pseudo-random values over the whole 16-bit
// range: every sample differs from its neighbours, so a slip shows.
std::vector<int16_t> noise(uint32_t frames, uint16_t channels, uint32_t seed);
// The same as 8-bit unsigned samples.
std::vector<uint8_t> noise8(uint32_t frames, uint16_t channels, uint32_t seed);

std::vector<uint8_t> wave16(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate);
std::vector<uint8_t> wave8(const std::vector<uint8_t>& samples, uint16_t channels, uint32_t rate);
// IMA ADPCM in blocks of blockAlign bytes (256 × channels by default), with
// a "fact" chunk giving the frame count.
std::vector<uint8_t> imaAdpcm(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate,
                              uint16_t blockAlign = 0);
// MPEG-1 layer III at `kbps`, through LAME; empty if LAME fails.
std::vector<uint8_t> mp3(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate, int kbps = 128);

std::vector<uint8_t> readFile(const std::string& path);
std::string asString(const std::vector<uint8_t>& bytes);

}  // namespace sound_fixtures
