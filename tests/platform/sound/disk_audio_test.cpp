// Through a real SDL audio device: SDL's disk driver writes what the device
// was given into a file, which the test then reads.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "platform/sound/sound_library.h"
#include "support/temp_folder.h"
#include "tools/sound/sound_fixtures.h"

using namespace platform;

namespace {

// The flag can be a plain bool because the callback arrives through pumpSoundCallbacks, which the
// waiting loop itself calls.
bool ended = false;
void onEnd(HSAMPLE) { ended = true; }

// Plays the frames through the device at the pan and answers the capture.
std::vector<int16_t> capture(const std::string& file, const std::vector<int16_t>& source, int32_t pan) {
    // SDL reads both variables while it brings audio up, so they have to be set before
    // AIL_quick_startup runs.
    ScopedEnv driverName("SDL_AUDIODRIVER", "disk");
    ScopedEnv captureFile("SDL_DISKAUDIOFILE", file.c_str());
    resetSoundLibrary();
    EXPECT_NE(AIL_quick_startup(1, 0, 44100, 16, 2), 0) << AIL_last_error();
    HDIGDRIVER driver = nullptr;
    AIL_quick_handles(&driver, nullptr, nullptr);
    const auto image = sound_fixtures::wave16(source, 2, 44100);
    HSAMPLE s = AIL_allocate_sample_handle(driver);
    AIL_init_sample(s);
    EXPECT_EQ(AIL_set_named_sample_file(s, ".wav", image.data(), uint32_t(image.size()), 0), 1);
    AIL_set_sample_volume(s, 127);
    AIL_set_sample_pan(s, pan);
    AIL_register_EOS_callback(s, &onEnd);
    ended = false;
    AIL_start_sample(s);
    // The loop gives up after 10 seconds, so an end that never arrives fails the expectation below
    // instead of hanging the test.
    for (Uint64 deadline = SDL_GetTicks64() + 10000; !ended && SDL_GetTicks64() < deadline;) {
        pumpSoundCallbacks();
        SDL_Delay(5);
    }
    EXPECT_TRUE(ended) << "the sample's end came through the pump";
    resetSoundLibrary();
    const auto bytes = sound_fixtures::readFile(file);
    std::vector<int16_t> out(bytes.size() / 2);
    // Samples are stored low byte first: the bytes D2 04 become 0x04D2, which is 1234.
    for (size_t i = 0; i < out.size(); ++i) out[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

TEST(DiskAudioDevice, AWavePlaysSampleForSample) {
    TempFolder folder;
    const uint32_t frames = 4410;
    auto source = sound_fixtures::noise(frames, 2, 21);
    source[0] = 1234;  // the first sound in the capture
    source[1] = -1234;

    const auto centre = capture(folder / "centre.raw", source, 64);
    // Silence may come before the sound. Because source[0] is not zero, the first non-zero sample
    // marks exactly where the source begins.
    size_t start = 0;
    while (start < centre.size() && centre[start] == 0) ++start;
    // Has to stop the test on failure, since the iterators below would otherwise run past the end
    // of the capture.
    ASSERT_LE(start + source.size(), centre.size());
    EXPECT_EQ(start % 2, 0u) << "starts on a frame";
    EXPECT_EQ(std::vector<int16_t>(centre.begin() + ptrdiff_t(start), centre.begin() + ptrdiff_t(start + source.size())),
              source);
    for (size_t i = start + source.size(); i < centre.size(); ++i) ASSERT_EQ(centre[i], 0) << "silence after";

    const auto left = capture(folder / "left.raw", source, 0);
    start = 0;
    while (start < left.size() && left[start] == 0) ++start;
    ASSERT_LE(start + source.size(), left.size());
    // At pan 0 the left channel stays at full level, so it is compared without scaling.
    for (size_t i = 0; i < frames; ++i) {
        ASSERT_EQ(left[start + 2 * i], source[2 * i]) << "frame " << i;
    }
    // Odd indices are the right channel of the interleaved frames, and the leading silence is
    // checked with them.
    for (size_t i = 1; i < left.size(); i += 2) ASSERT_EQ(left[i], 0) << "right channel, sample " << i / 2;
}

}  // namespace
