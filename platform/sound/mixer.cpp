/*
 * Sums playing voices into 32-bit stereo accumulators, then scales and clips the sum. For each
 * voice mixVoice() takes its gains, picks a kernel and runs it over stretches of frames_, calling
 * advance() or refill() when the frames run short. A voice's position_ is relative to the first
 * frame held in frames_, so whatever drops frames from the front must move it back by as many.
 * Voices are borrowed pointers: the caller must remove one before destroying it.
 */
#include "platform/sound/mixer.h"

#include <algorithm>
#include <cmath>

// One pass per voice over the output block. A voice's gains are worked out
// once per block as two 15-bit fixed-point factors (32768 = unity), and one
// of six kernels (mono, stereo, stereo mixed down; copied or interpolated)
// adds it into the accumulators. The stretch a kernel runs over is computed
// up front so that it never checks bounds: whatever needs a frame past the
// window (the stream's next window, the next pass, the end) is handled
// between stretches.

namespace platform {

namespace {

constexpr uint64_t one = uint64_t(1) << 32;
// Frames a stream decodes at a time.
constexpr uint32_t windowFrames = 4096;

// Unity becomes 32768, so multiplying by it and shifting right by 15 returns the sample unchanged.
int32_t q15(double gain) { return int32_t(std::lround(std::clamp(gain, 0.0, 1.0) * 32768.0)); }

struct Gains {
    int32_t left = 0, right = 0;
    bool downmix = false;
};

double length(const Vector3& v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z); }

Gains gainsOf(const MixVoice& v) {
    static const Ear defaultEar;
    const double volume = std::clamp(v.volume, 0, 127) / 127.0;
    double left = 1, right = 1;
    Gains g;
    if (!v.positional) {
        const int32_t pan = std::clamp(v.pan, 0, 127);
        // The divisors differ because 64 is not midway: 127 gives left 0/63 and 0 gives right
        // 0/64. Pan 96 leaves left at 31/63, pan 32 leaves right at one half.
        if (pan > 64) left = (127 - pan) / 63.0;
        if (pan < 64) right = pan / 64.0;
        g.left = q15(volume * left);
        g.right = q15(volume * right);
        return g;
    }
    g.downmix = true;
    const Ear& ear = v.ear ? *v.ear : defaultEar;
    const Vector3 rel{v.position.x - ear.position.x, v.position.y - ear.position.y, v.position.z - ear.position.z};
    const double d = length(rel);
    // Gains are still 0 here, so a voice at a non-finite distance is silent but keeps playing
    // through.
    if (!std::isfinite(d)) return g;
    double gain = 1;
    const double minD = v.minDistance, maxD = std::max(v.maxDistance, v.minDistance);
    // With minimum 5 and maximum 20, distance 10 gives 0.5, and 40 gives 5/20 = 0.25. A maximum
    // below the minimum was raised to it above.
    if ((minD > 0 || maxD > 0) && d > minD) gain = minD / std::min(d, maxD);
    // right = up × facing
    const Vector3& u = ear.up;
    const Vector3& f = ear.facing;
    const Vector3 r{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
    const double rl = length(r);
    // A voice at the ear itself, or an ear whose up and facing are parallel, has no direction to
    // take a balance from and stays centred.
    if (d > 0 && rl > 0 && std::isfinite(rl)) {
        // x is the cosine of the angle to the ear's right: 1 is fully right and silences left,
        // while 0 (ahead, behind, above) leaves both channels full.
        const double x = std::clamp((double(rel.x) * r.x + double(rel.y) * r.y + double(rel.z) * r.z) / (d * rl), -1.0, 1.0);
        if (x > 0) left = 1 - x;
        if (x < 0) right = 1 + x;
    }
    g.left = q15(volume * gain * left);
    g.right = q15(volume * gain * right);
    return g;
}

template <int Channels, bool Downmix, bool Interpolate>
void kernel(const int16_t* src, uint64_t pos, uint64_t step, size_t n, int32_t gl, int32_t gr, int32_t* acc) {
    for (size_t k = 0; k < n; ++k, pos += step) {
        const size_t i = size_t(pos >> 32) * Channels;
        int32_t l = src[i], r = src[i + Channels - 1];
        if constexpr (Interpolate) {
            // The top 15 bits of the fraction: halfway is 16384, so 100 and 200 give 150. With 15
            // bits the largest sample difference, 65535, times 32767 still fits int32_t. Frame i +
            // 1 is read, so the caller must stop before the last frame.
            const int32_t f = int32_t((pos >> 17) & 0x7FFF);
            l += ((src[i + Channels] - l) * f) >> 15;
            if constexpr (Channels == 2) r += ((src[i + 3] - r) * f) >> 15;
        }
        if constexpr (Channels == 1) r = l;
        if constexpr (Downmix) l = r = (l + r) >> 1;
        acc[2 * k] += (l * gl) >> 15;
        acc[2 * k + 1] += (r * gr) >> 15;
    }
}

using Kernel = void (*)(const int16_t*, uint64_t, uint64_t, size_t, int32_t, int32_t, int32_t*);

Kernel kernelFor(uint32_t channels, bool downmix, bool interpolate) {
    // Mono already feeds both outputs from one sample, so downmix makes no difference.
    if (channels == 1) return interpolate ? &kernel<1, false, true> : &kernel<1, false, false>;
    if (downmix) return interpolate ? &kernel<2, true, true> : &kernel<2, true, false>;
    return interpolate ? &kernel<2, false, true> : &kernel<2, false, false>;
}

}  // namespace

void MixVoice::setSound(PcmData&& pcm, uint32_t outputRate) {
    // Clearing comes first, so refused input leaves the voice without a source, and mixing it
    // while Playing ends it.
    clearSource();
    if (pcm.channels < 1 || pcm.channels > 2 || pcm.rate == 0 || outputRate == 0) return;
    frames_ = std::move(pcm);
    sourceRate_ = frames_.rate;
    // 22,050 Hz into 44,100 gives 0.5. With both rates nonzero the step is at least 1, which
    // mixVoice() relies on when dividing by it.
    step_ = (uint64_t(sourceRate_) << 32) / outputRate;
}

void MixVoice::setStream(std::unique_ptr<StreamSource> source, uint32_t outputRate) {
    clearSource();
    if (!source || source->channels() < 1 || source->channels() > 2 || source->rate() == 0 || outputRate == 0) return;
    frames_.channels = source->channels();
    frames_.rate = source->rate();
    sourceRate_ = source->rate();
    step_ = (uint64_t(sourceRate_) << 32) / outputRate;
    stream_ = std::move(source);
}

void MixVoice::clearSource() {
    frames_ = PcmData();
    stream_.reset();
    streamEnded_ = false;
    sourceRate_ = 0;
    step_ = 0;
    position_ = 0;
    passes_ = 0;
}

void MixVoice::rewind() {
    position_ = 0;
    passes_ = 0;
    if (stream_) {
        // Only the samples go; refill() still needs the channel count in frames_. If the stream
        // cannot rewind it is marked ended, leaving nothing to play.
        frames_.samples.clear();
        streamEnded_ = !stream_->rewind();
    }
}

void Mixer::add(MixVoice* voice) {
    if (voice && !contains(voice)) voices_.push_back(voice);
}

void Mixer::remove(MixVoice* voice) { voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end()); }

bool Mixer::contains(const MixVoice* voice) const {
    return std::find(voices_.begin(), voices_.end(), voice) != voices_.end();
}

void Mixer::mix(int16_t* out, size_t frames, std::vector<MixVoice*>* ended) {
    acc_.assign(frames * 2, 0);
    for (size_t i = 0; i < voices_.size();) {
        MixVoice* v = voices_[i];
        if (v->state == MixVoice::State::Playing && !mixVoice(*v, acc_.data(), frames)) {
            v->state = MixVoice::State::Ended;
            // The index stays put after the erase, since the next voice has moved into this slot.
            voices_.erase(voices_.begin() + ptrdiff_t(i));
            if (ended) ended->push_back(v);
            continue;
        }
        ++i;
    }
    // Clipping follows the master gain, in 64 bits because the product can exceed 32: a sum of
    // 60000 at master 64 comes out as 30236, unclipped.
    const int64_t master = q15(std::clamp(masterVolume, 0, 127) / 127.0);
    for (size_t k = 0; k < frames * 2; ++k)
        out[k] = int16_t(std::clamp<int64_t>((acc_[k] * master) >> 15, -32768, 32767));
}

bool Mixer::mixVoice(MixVoice& v, int32_t* acc, size_t frames) {
    if (!v.hasSource()) return false;
    const Gains g = gainsOf(v);
    // A silent voice skips the kernel but still moves on, so it loops and ends on time.
    const bool silent = g.left == 0 && g.right == 0;
    size_t done = 0;
    while (done < frames) {
        const uint64_t count = v.frames_.frames();
        const uint64_t i = v.position_ >> 32;
        if (i >= count) {
            if (!advance(v)) return false;
            continue;
        }
        bool interpolate = v.step_ != one || (v.position_ & 0xFFFFFFFF) != 0;
        uint64_t limit = count << 32;  // the stretch ends before this position
        if (interpolate) {
            if (i + 1 < count) {
                limit = (count - 1) << 32;
            } else if (v.stream_ && !v.streamEnded_) {
                // Interpolation needs the frame after the window's last, so that last frame is
                // kept as frame 0 of the next window.
                refill(v, uint32_t(i));
                continue;
            } else {
                interpolate = false;  // the very last frame is held
            }
        }
        // Rounded up to count every output position before the limit. Four frames at step 0.5 give
        // 6 interpolated outputs (0 to 2.5), then 2 more holding frame 3.
        const size_t n = size_t(std::min<uint64_t>(frames - done, (limit - v.position_ + v.step_ - 1) / v.step_));
        if (!silent)
            kernelFor(v.frames_.channels, g.downmix, interpolate)(v.frames_.samples.data(), v.position_, v.step_, n,
                                                                 g.left, g.right, acc + 2 * done);
        v.position_ += n * v.step_;
        done += n;
    }
    // A voice whose last frame went out ends now, not at the next block.
    return (v.position_ >> 32) < v.frames_.frames() || advance(v);
}

bool Mixer::advance(MixVoice& v) {
    for (;;) {
        if (v.stream_ && !v.streamEnded_) {
            refill(v, v.frames_.frames());
            if (v.frames_.frames() > 0) return true;
        }
        // A pass is over.
        ++v.passes_;
        // Zero or a negative loop count never ends here.
        if (v.loopCount > 0 && v.passes_ >= uint32_t(v.loopCount)) return false;
        if (v.stream_) {
            v.frames_.samples.clear();
            // The old window is gone, so only the fraction of a frame carries into the new pass.
            v.position_ &= 0xFFFFFFFF;
            if (!v.stream_->rewind()) return false;
            v.streamEnded_ = false;
            refill(v, 0);
            // A stream that gives nothing after rewinding would loop forever.
            return v.frames_.frames() > 0;
        }
        const uint64_t count = v.frames_.frames();
        if (count == 0) return false;
        // The overshoot carries over: 12.5 in a sound of 10 frames continues at 2.5. A step longer
        // than the sound goes round again, counting each pass.
        v.position_ -= count << 32;
        if ((v.position_ >> 32) < count) return true;
    }
}

void Mixer::refill(MixVoice& v, uint32_t keep) {
    PcmData& w = v.frames_;
    const size_t channels = w.channels;
    keep = std::min(keep, w.frames());
    w.samples.erase(w.samples.begin(), w.samples.begin() + ptrdiff_t(keep * channels));
    // Dropping frames and moving the position go together, so it still names the same frame.
    v.position_ -= uint64_t(keep) << 32;
    const size_t have = w.frames();
    w.samples.resize((have + windowFrames) * channels);
    const size_t n = v.stream_->read(w.samples.data() + have * channels, windowFrames);
    w.samples.resize((have + n) * channels);
    // A short read is not the end; only an empty one is.
    if (n == 0) v.streamEnded_ = true;
}

}  // namespace platform
