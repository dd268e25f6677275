#pragma once
// What the sound library tests share: a started device-less driver, mixing
// a number of frames, samples set from generated images, and levels of the
// mixed output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/sound/sound_library.h"
#include "tools/sound/sound_fixtures.h"

namespace sound_test {

// A driver at 44,100 Hz that advances only when a test mixes.
class DevicelessDriver : public ::testing::Test {
protected:
    void SetUp() override {
        platform::resetSoundLibrary();
        startDriver();
    }
    void TearDown() override { platform::resetSoundLibrary(); }
    void startDriver() {
        platform::setSoundDeviceless(true);
        ASSERT_NE(platform::AIL_quick_startup(1, 0, 44100, 16, 2), 0);
        platform::AIL_quick_handles(&driver, nullptr, nullptr);
        ASSERT_NE(driver, nullptr);
    }
    void restartDriver() {
        platform::AIL_quick_shutdown();
        startDriver();
    }
    std::vector<int16_t> mix(uint32_t frames) {
        std::vector<int16_t> out(size_t(frames) * 2);
        EXPECT_TRUE(platform::mixSoundFrames(out.data(), frames));
        return out;
    }
    // A 2D sample holding the image, not started.
    platform::HSAMPLE sampleOf(const std::vector<uint8_t>& image) {
        platform::HSAMPLE s = platform::AIL_allocate_sample_handle(driver);
        EXPECT_NE(s, nullptr);
        platform::AIL_init_sample(s);
        EXPECT_EQ(platform::AIL_set_named_sample_file(s, ".wav", image.data(), uint32_t(image.size()), 0), 1);
        return s;
    }
    platform::HPROVIDER openDefaultProvider() {
        platform::HPROENUM next = platform::HPROENUM_FIRST;
        platform::HPROVIDER p = nullptr;
        const char* name = nullptr;
        EXPECT_NE(platform::AIL_enumerate_3D_providers(&next, &p, &name), 0);
        EXPECT_EQ(platform::AIL_open_3D_provider(p), platform::M3D_NOERR);
        return p;
    }

    platform::HDIGDRIVER driver = nullptr;
};

// A constant mono or stereo image.
inline std::vector<uint8_t> constant(uint32_t frames, int16_t left, int16_t right, uint16_t channels,
                                     uint32_t rate = 44100) {
    std::vector<int16_t> s;
    for (uint32_t i = 0; i < frames; ++i) {
        s.push_back(left);
        if (channels == 2) s.push_back(right);
    }
    return sound_fixtures::wave16(s, channels, rate);
}

// The channel (0 left, 1 right) of interleaved stereo frames.
inline std::vector<int16_t> channel(const std::vector<int16_t>& frames, int c) {
    std::vector<int16_t> out;
    for (size_t i = size_t(c); i < frames.size(); i += 2) out.push_back(frames[i]);
    return out;
}

inline double rms(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

}  // namespace sound_test
