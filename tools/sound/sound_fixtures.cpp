/*
 * Generates sample buffers and wraps them as WAV or MP3 images in memory. The WAV writers differ
 * only in how they prepare the data bytes and format fields; riff then lays out the chunks for all
 * of them. IMA ADPCM first passes each channel through its own Encoder, which follows the
 * decoder's arithmetic, while MP3 is left to LAME. Noise comes from a seeded generator, so the
 * same arguments give the same samples.
 */
#include "tools/sound/sound_fixtures.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/sound/wave.h"

namespace sound_fixtures {

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// Little-endian, built on put16 dropping the bits above 16: 0x12345678 becomes 78 56 34 12.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v);
    put16(out, v >> 16);
}
// Writes exactly four characters without a terminator, so shorter names need their padding space,
// as in "fmt ".
void tag(std::vector<uint8_t>& out, const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(t[i]));
}

std::vector<uint8_t> riff(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign,
                          uint32_t byteRate, const std::vector<uint8_t>& fmtExtra, const uint32_t* fact,
                          const uint8_t* data, size_t length) {
    std::vector<uint8_t> out;
    tag(out, "RIFF");
    // Placeholder for the RIFF size, which is filled in once the length is known.
    put32(out, 0);
    tag(out, "WAVE");
    tag(out, "fmt ");
    put32(out, uint32_t(16 + fmtExtra.size()));
    put16(out, format);
    put16(out, channels);
    put32(out, rate);
    put32(out, byteRate);
    put16(out, blockAlign);
    put16(out, bits);
    out.insert(out.end(), fmtExtra.begin(), fmtExtra.end());
    if (fact) {
        tag(out, "fact");
        put32(out, 4);
        put32(out, *fact);
    }
    tag(out, "data");
    put32(out, uint32_t(length));
    out.insert(out.end(), data, data + length);
    // Chunks are padded to an even length. The pad byte counts in the RIFF size but not in the
    // data chunk's own: 3 data bytes without extras give a 48-byte file, RIFF size 40 and data
    // size 3.
    if (length & 1) out.push_back(0);
    const uint32_t riffSize = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + size_t(i)] = uint8_t(riffSize >> (8 * i));
    return out;
}

uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are
    // dropped.
    return state >> 8;
}

// Indexed by Encoder::index, which is clamped to 0..88 to stay inside the table.
const int16_t stepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole nibble. Both halves are equal because the sign bit has no influence: small
// magnitudes lower the step index by one, large ones raise it by up to 8.
const int8_t indexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Holds one channel's state, which carries over from sample to sample, so samples must be passed
// in playing order.
struct Encoder {
    int32_t predictor = 0;
    int32_t index = 0;

    uint8_t encode(int32_t sample) {
        const int32_t step = stepTable[index];
        int32_t diff = sample - predictor;
        uint8_t nibble = 0;
        if (diff < 0) {
            nibble = 8;
            diff = -diff;
        }
        // The difference is compared with the step, its half and its quarter. From the initial
        // state, sample 20 meets step 7: 20, 13 and 10 reach 7, 3 and 1, so the nibble is 7. The
        // change rebuilt below is 0 + 1 + 3 + 7 = 11, and the index rises to 8, where the step is
        // 16.
        int32_t part = step;
        for (uint8_t mask = 4; mask; mask >>= 1, part >>= 1) {
            if (diff >= part) {
                nibble |= mask;
                diff -= part;
            }
        }
        // Track the decoder's state exactly.
        int32_t delta = step >> 3;
        if (nibble & 1) delta += step >> 2;
        if (nibble & 2) delta += step >> 1;
        if (nibble & 4) delta += step;
        // The prediction moves by what the nibble decodes to, not to the true sample, so rounding
        // errors enter the next difference and do not pile up.
        predictor = std::clamp(predictor + ((nibble & 8) ? -delta : delta), -32768, 32767);
        index = std::clamp(index + indexTable[nibble], 0, 88);
        return nibble;
    }
};

}  // namespace

std::vector<int16_t> tone(uint32_t frames, uint16_t channels, uint32_t rate, double frequency, double amplitude) {
    std::vector<int16_t> out;
    out.reserve(size_t(frames) * channels);
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * pi * frequency * i / rate);
        // The amplitude must not exceed 32767, or the peaks no longer fit in 16 bits.
        out.push_back(int16_t(std::lround(v)));
        if (channels == 2) out.push_back(int16_t(std::lround(v / 2)));
    }
    return out;
}

std::vector<int16_t> noise(uint32_t frames, uint16_t channels, uint32_t seed) {
    std::vector<int16_t> out(size_t(frames) * channels);
    uint32_t state = seed;
    for (int16_t& s : out) s = int16_t(uint16_t(nextRandom(state)));
    return out;
}

std::vector<uint8_t> noise8(uint32_t frames, uint16_t channels, uint32_t seed) {
    std::vector<uint8_t> out(size_t(frames) * channels);
    uint32_t state = seed;
    // Draws the same sequence as noise, so for equal arguments each byte is the low byte of
    // noise's sample at that place.
    for (uint8_t& s : out) s = uint8_t(nextRandom(state));
    return out;
}

std::vector<uint8_t> wave16(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate) {
    std::vector<uint8_t> data;
    for (int16_t s : samples) put16(data, uint16_t(s));
    // A stereo frame takes 4 bytes, which at 44100 Hz makes 176400 bytes per second.
    return riff(platform::WAVE_FORMAT_PCM, channels, rate, 16, uint16_t(2 * channels), rate * 2 * channels, {},
                nullptr, data.data(), data.size());
}

std::vector<uint8_t> wave8(const std::vector<uint8_t>& samples, uint16_t channels, uint32_t rate) {
    return riff(platform::WAVE_FORMAT_PCM, channels, rate, 8, channels, rate * channels, {}, nullptr,
                samples.data(), samples.size());
}

std::vector<uint8_t> imaAdpcm(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate,
                              uint16_t blockAlign) {
    if (blockAlign == 0) blockAlign = uint16_t(256 * channels);
    const uint32_t header = 4u * channels;
    // Two frames per payload byte and channel, plus the one stored in the header. The defaults
    // give (256 - 4) * 2 + 1 = 505 for mono and (512 - 8) * 2 / 2 + 1 = 505 for stereo. blockAlign
    // must not be smaller than the header, as the subtraction is unsigned.
    const uint32_t perBlock = (blockAlign - header) * 2 / channels + 1;
    const uint32_t frames = uint32_t(samples.size() / channels);
    std::vector<uint8_t> data;
    // Room for two channels at most.
    Encoder enc[2];
    for (uint32_t start = 0; start < frames; start += perBlock) {
        const size_t blockStart = data.size();
        for (uint32_t c = 0; c < channels; ++c) {
            // Each block opens with an exact sample, so the prediction starts afresh there; only
            // the step index carries over from the block before.
            enc[c].predictor = samples[size_t(start) * channels + c];
            put16(data, uint16_t(int16_t(enc[c].predictor)));
            data.push_back(uint8_t(enc[c].index));
            data.push_back(0);
        }
        // Whole blocks: the frames after the end are coded as silence.
        auto at = [&](uint32_t frame, uint32_t c) -> int32_t {
            return frame < frames ? samples[size_t(frame) * channels + c] : 0;
        };
        // Channels alternate in groups of eight frames, four bytes each. For 505 frames per block
        // that is 63 groups, or 252 bytes a channel, which with the 4-byte header fills 256.
        for (uint32_t g = 0; 1 + g * 8 < perBlock; ++g) {
            for (uint32_t c = 0; c < channels; ++c) {
                for (uint32_t k = 0; k < 8; k += 2) {
                    const uint32_t f = start + 1 + g * 8 + k;
                    const uint8_t lo = enc[c].encode(at(f, c));
                    const uint8_t hi = enc[c].encode(at(f + 1, c));
                    // The earlier frame goes into the low nibble.
                    data.push_back(uint8_t(lo | hi << 4));
                }
            }
        }
        // Brings the block to its declared size when the payload is no whole number of groups: a
        // mono block of 10 bytes gets 12 written and is cut back.
        data.resize(blockStart + blockAlign, 0);
    }
    std::vector<uint8_t> extra;
    put16(extra, 2);
    put16(extra, uint16_t(perBlock));
    // The byte rate is an average, 22355 for mono at 44100 Hz with default blocks. The fact chunk
    // gets the real frame count, without the silence that fills the last block.
    return riff(platform::WAVE_FORMAT_IMA_ADPCM, channels, rate, 4, blockAlign, rate * blockAlign / perBlock, extra,
                &frames, data.data(), data.size());
}

std::vector<uint8_t> mp3(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate, int kbps) {
    lame_global_flags* lame = lame_init();
    if (!lame) return {};
    lame_set_in_samplerate(lame, int(rate));
    lame_set_out_samplerate(lame, int(rate));
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 2 ? STEREO : MONO);
    lame_set_brate(lame, kbps);
    lame_set_quality(lame, 5);
    std::vector<uint8_t> out;
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return {};
    }
    const int frames = int(samples.size() / channels);
    // LAME's worst case for one call is 1.25 bytes per sample plus 7200; the rest is spare. The
    // flush reuses the same buffer after the first output has been copied out.
    std::vector<unsigned char> buffer(size_t(frames) * 5 / 4 + 7200 + 16384);
    std::vector<int16_t> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        left[size_t(i)] = samples[size_t(i) * channels];
        // For mono the index offset is 0, so both sides get the same samples.
        right[size_t(i)] = samples[size_t(i) * channels + channels - 1];
    }
    int n = lame_encode_buffer(lame, left.data(), right.data(), frames, buffer.data(), int(buffer.size()));
    if (n >= 0) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    // The flush delivers the frames LAME still holds. It is skipped after an error, so that the
    // negative n survives until the check below.
    n = n < 0 ? n : lame_encode_flush(lame, buffer.data(), int(buffer.size()));
    if (n >= 0) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    lame_close(lame);
    if (n < 0) return {};
    return out;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string asString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace sound_fixtures
