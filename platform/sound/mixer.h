#pragma once
// The software mixer behind the sound library stand-in: voices of decoded
// 16-bit frames (a whole sound, or a stream decoded a window at a time) are
// converted to the output rate, scaled and summed into 32-bit accumulators,
// then the master volume is applied and the sum clipped once to 16 bits,
// interleaved stereo.
//
// The rules, which are this stand-in's own:
// - volume 0..127 scales linearly, 127 being unity gain;
// - pan is a balance: 64 leaves both channels at the voice's volume, lower
//   values fade the right channel out (0: right silent), higher ones the left
//   (127: left silent);
// - a positional voice has gain 1 within its minimum distance, minimum ÷
//   distance beyond it, and no further fall-off past its maximum; with no
//   distances (both 0) it is not attenuated. Its balance comes from the
//   direction to it in the ear's frame, right = up × facing; a stereo
//   source on it is mixed down to mono;
// - rates are converted by linear interpolation; a voice at the output rate
//   is copied sample for sample;
// - loop count 0 repeats forever, n plays n times.
// Gains are exact powers of two at unity, so a sound at volume 127, pan 64
// and master 127 comes out as its source samples.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/decoder.h"

namespace platform {

struct Vector3 {
    float x = 0, y = 0, z = 0;
};

// Where a positional voice is heard from.
struct Ear {
    Vector3 position;
    Vector3 facing{0, 0, 1};
    Vector3 up{0, 1, 0};
};

class MixVoice {
public:
    enum class State : uint8_t {
        Stopped,  // nothing to play, or ended and collected
        Playing,
        Paused,
        Ended  // reached its end in the mixer; the library reports it
    };

    MixVoice() = default;
    MixVoice(const MixVoice&) = delete;
    MixVoice& operator=(const MixVoice&) = delete;

    // A whole decoded sound, played from its first frame.
    void setSound(PcmData&& pcm, uint32_t outputRate);
    // A sound decoded as it plays.
    void setStream(std::unique_ptr<StreamSource> source, uint32_t outputRate);
    void clearSource();
    bool hasSource() const { return sourceRate_ != 0; }
    // Back to the first frame, with no pass counted.
    void rewind();

    State state = State::Stopped;
    int32_t volume = 127;
    int32_t pan = 64;
    int32_t loopCount = 1;
    // Positional voices: heard from `ear` (none: an ear at the origin facing
    // +z with +y up).
    bool positional = false;
    const Ear* ear = nullptr;
    Vector3 position;
    float minDistance = 0, maxDistance = 0;
    // Whatever the voice belongs to, for the mixer's caller.
    void* owner = nullptr;

private:
    friend class Mixer;
    // The frames to play from: the whole sound, or the stream's window.
    PcmData frames_;
    std::unique_ptr<StreamSource> stream_;
    bool streamEnded_ = false;
    uint32_t sourceRate_ = 0;
    uint64_t step_ = 0;      // source frames per output frame, 32.32 fixed point
    uint64_t position_ = 0;  // into frames_, 32.32 fixed point
    uint32_t passes_ = 0;    // completed passes of the sound
};

class Mixer {
public:
    explicit Mixer(uint32_t outputRate) : outputRate_(outputRate) {}
    uint32_t outputRate() const { return outputRate_; }

    // A voice in the list is mixed while its state is Playing.
    void add(MixVoice* voice);
    void remove(MixVoice* voice);
    bool contains(const MixVoice* voice) const;

    // Mixes `frames` interleaved stereo frames into out. Voices that come to
    // their end are set Ended, taken out of the list and appended to ended.
    void mix(int16_t* out, size_t frames, std::vector<MixVoice*>* ended);

    int32_t masterVolume = 127;

private:
    // False when the voice came to its end.
    bool mixVoice(MixVoice& voice, int32_t* acc, size_t frames);
    // Moves on when the voice's frames are used up: the stream's next window,
    // the next pass, or false at the end.
    bool advance(MixVoice& voice);
    // Decodes the stream's next window, keeping the frames from `keep` on.
    void refill(MixVoice& voice, uint32_t keep);

    uint32_t outputRate_;
    std::vector<MixVoice*> voices_;
    std::vector<int32_t> acc_;
};

}  // namespace platform
