#pragma once
// Integer sound synthesis for the demo data: a fixed-point sine, tones with
// envelopes, a seeded noise source, mixed into 16-bit frames. No math
// library reaches a sample, so every build writes the same bytes.
#include <cstdint>
#include <vector>

namespace demo_data::synth {

// sin of phase × 2π / 2^32, in Q15 (−32767 to 32767).
int32_t sine(uint32_t phase);
// The phase step of a tone of milliHertz at a sample rate.
uint32_t phaseStep(uint32_t milliHertz, uint32_t rate);
// Equal-tempered pitch of a MIDI note number, in milliHertz (A4 = 69 =
// 440000), from a table of the twelve semitones of one octave.
uint32_t noteMilliHertz(int32_t note);

// A mono mix buffer of 32-bit samples, clipped to 16 bits when taken.
class Mix {
public:
    Mix(uint32_t frames, uint32_t rate) : samples_(frames, 0), rate_(rate) {}
    uint32_t rate() const { return rate_; }
    uint32_t frames() const { return uint32_t(samples_.size()); }

    // A tone from frame start for length frames: level (Q15), an attack and
    // release of the given frames, `harmonics` overtones at falling levels.
    // Frames past the end wrap round to the start, so loops join cleanly.
    void tone(uint32_t start, uint32_t length, uint32_t milliHertz, int32_t level, uint32_t attack, uint32_t release,
              int32_t harmonics = 1, bool wrap = false);
    // Seeded noise with a falling level (a click or a hiss).
    void noise(uint32_t start, uint32_t length, int32_t level, uint32_t seed, bool wrap = false);

    // The mix as 16-bit samples; stereo copies with the right channel
    // delayed by `spread` frames (wrapping), a cheap width.
    std::vector<int16_t> mono() const;
    std::vector<int16_t> stereo(uint32_t spread) const;

private:
    void add(uint32_t frame, int32_t value, bool wrap);
    std::vector<int32_t> samples_;
    uint32_t rate_;
};

}  // namespace demo_data::synth
