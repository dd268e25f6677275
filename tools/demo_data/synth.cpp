/*
 * Builds sound samples in integer arithmetic only. Tones step a 32-bit phase, whose full range is
 * one cycle, through a sine in Q15; noise comes from a shift register. Both are summed into a
 * 32-bit buffer that is clamped to 16 bits only when read out, so parts may overlap beyond the
 * 16-bit range while mixing.
 */
#include "tools/demo_data/synth.h"

#include <algorithm>

namespace demo_data::synth {

int32_t sine(uint32_t phase) {
    // Fold into the first quarter, then a Taylor series to x^11 in Q30.
    const uint32_t quarter = phase >> 30;
    uint32_t within = phase & 0x3FFFFFFFu;
    // Odd quarters run backwards: phase 0x40000000 has within 0, which becomes 0x40000000, the
    // peak at π/2.
    if (quarter & 1) within = 0x40000000u - within;
    constexpr int64_t halfPiQ30 = 1686629713;  // π/2 × 2^30
    const int64_t x = (int64_t(within) * halfPiQ30) >> 30;
    const int64_t x2 = (x * x) >> 30;
    // x(1 - x²/6(1 - x²/20(1 - x²/42(1 - x²/72(1 - x²/110)))))
    constexpr int64_t one = int64_t(1) << 30;
    int64_t t = one - x2 / 110;
    t = one - ((x2 * t) >> 30) / 72;
    t = one - ((x2 * t) >> 30) / 42;
    t = one - ((x2 * t) >> 30) / 20;
    t = one - ((x2 * t) >> 30) / 6;
    int64_t s = (x * t) >> 30;
    int32_t q15 = int32_t((s * 32767 + (one >> 1)) >> 30);
    q15 = std::clamp(q15, -32767, 32767);
    return quarter >= 2 ? -q15 : q15;
}

uint32_t phaseStep(uint32_t milliHertz, uint32_t rate) {
    // The shift comes first to keep precision: 440000 at rate 22050 gives 85704562.
    return uint32_t(((uint64_t(milliHertz) << 32) / 1000u) / rate);
}

uint32_t noteMilliHertz(int32_t note) {
    // The semitones above A, in milliHertz of the octave from A4.
    static const uint32_t octave[12] = {440000, 466164, 493883, 523251, 554365, 587330,
                                        622254, 659255, 698456, 739989, 783991, 830609};
    const int32_t fromA = note - 69;
    // Rounds down below A4 too, keeping the index in 0 to 11: note 68 gives octave -1, index 11
    // and 830609 >> 1 = 415304.
    const int32_t octaves = fromA >= 0 ? fromA / 12 : -((11 - fromA) / 12);
    const uint32_t base = octave[fromA - octaves * 12];
    return octaves >= 0 ? base << octaves : base >> -octaves;
}

void Mix::add(uint32_t frame, int32_t value, bool wrap) {
    if (frame >= samples_.size()) {
        if (!wrap) return;
        // A sound's tail continues at the start of a loop: frame 22060 of 22050 becomes 10.
        frame %= uint32_t(samples_.size());
    }
    samples_[frame] += value;
}

void Mix::tone(uint32_t start, uint32_t length, uint32_t milliHertz, int32_t level, uint32_t attack, uint32_t release,
               int32_t harmonics, bool wrap) {
    uint32_t phase = 0;
    const uint32_t step = phaseStep(milliHertz, rate_);
    for (uint32_t i = 0; i < length; ++i) {
        // The envelope in Q15.
        int64_t env = 32767;
        if (attack && i < attack) env = int64_t(i) * 32767 / attack;
        // Where attack and release overlap, the lower envelope wins.
        if (release && length - i < release) env = std::min<int64_t>(env, int64_t(length - i) * 32767 / release);
        int64_t v = 0;
        // The product wraps at whole cycles, so harmonics stay in phase.
        for (int32_t h = 1; h <= harmonics; ++h) v += sine(phase * uint32_t(h)) / (h * h);
        add(start + i, int32_t((v * level / 32767) * env / 32767), wrap);
        phase += step;
    }
}

void Mix::noise(uint32_t start, uint32_t length, int32_t level, uint32_t seed, bool wrap) {
    // A zero state would stay zero forever; seeds 2 and 3 therefore sound alike.
    uint32_t state = seed | 1;
    for (uint32_t i = 0; i < length; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const int32_t n = int32_t(state >> 16) - 32768;
        const int64_t env = int64_t(length - i) * 32767 / length;
        add(start + i, int32_t(int64_t(n) * level / 32767 * env / 32767), wrap);
    }
}

std::vector<int16_t> Mix::mono() const {
    std::vector<int16_t> out(samples_.size());
    for (size_t i = 0; i < samples_.size(); ++i) out[i] = int16_t(std::clamp(samples_[i], -32767, 32767));
    return out;
}

std::vector<int16_t> Mix::stereo(uint32_t spread) const {
    const std::vector<int16_t> m = mono();
    std::vector<int16_t> out(m.size() * 2);
    for (size_t i = 0; i < m.size(); ++i) {
        out[2 * i] = m[i];
        // The right channel lags by spread frames, circularly: with 10 frames and spread 3, frame
        // 0 takes frame 7.
        out[2 * i + 1] = m[(i + m.size() - spread % m.size()) % m.size()];
    }
    return out;
}

}  // namespace demo_data::synth
