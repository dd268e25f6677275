/*
 * Drives the sound library without an audio device: the tests set up handles, pull output
 * themselves with mix, and compare it with the source or with computed levels. Sound and
 * notification are separate steps, as mix advances the voices and only pumpSoundCallbacks delivers
 * the ends, which the callbacks add to one shared list. Frame counts are therefore exact, and many
 * tests stop one frame short of an end to look at both sides of it. Later fixtures add files for
 * streams and an open provider with a listener for positional sound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/sound/decoder.h"
#include "platform/sound/sound_library.h"
#include "tests/platform/sound/sound_test_util.h"
#include "support/temp_folder.h"
#include "tools/sound/sound_fixtures.h"

using namespace platform;
using sound_test::channel;
using sound_test::constant;

namespace {

// End callbacks record which handle they were delivered for.
std::vector<void*> ends;
void onEnd2D(HSAMPLE s) { ends.push_back(s); }
void onEnd3D(H3DSAMPLE s) { ends.push_back(s); }
void onStreamEnd(HSTREAM s) { ends.push_back(s); }

// The list of ends is a global that outlives a single test, so it is emptied before each one;
// otherwise the counts would include ends from earlier tests.
class SoundLibrary : public sound_test::DevicelessDriver {
protected:
    void SetUp() override {
        ends.clear();
        DevicelessDriver::SetUp();
    }
};

TEST_F(SoundLibrary, CallsAnswerAsTheirCallersRelyOn) {
    EXPECT_EQ(AIL_quick_startup(1, 0, 44100, 16, 2), 0) << "a second start-up";
    EXPECT_STRNE(AIL_last_error(), "");
    AIL_set_redist_directory("miles");
    EXPECT_EQ(soundRedistDirectory(), "miles");

    HSAMPLE s = AIL_allocate_sample_handle(driver);
    ASSERT_NE(s, nullptr);
    AIL_init_sample(s);
    EXPECT_EQ(AIL_sample_status(s), SMP_DONE);
    const std::string junk = "not a sound at all";
    // A refused image leaves the handle with nothing to play, so the start that follows does not
    // change its status from done.
    EXPECT_EQ(AIL_set_named_sample_file(s, ".wav", junk.data(), uint32_t(junk.size()), 0), 0);
    AIL_start_sample(s);
    EXPECT_EQ(AIL_sample_status(s), SMP_DONE) << "nothing to play";
    const auto image = constant(100, 1000, 0, 1);
    EXPECT_EQ(AIL_set_named_sample_file(s, ".mp3", image.data(), uint32_t(image.size()), 0), 1)
        << "the suffix is only a hint";
    AIL_start_sample(s);
    EXPECT_EQ(AIL_sample_status(s), SMP_PLAYING);
    AIL_stop_sample(s);
    EXPECT_EQ(AIL_sample_status(s), SMP_STOPPED);
    AIL_resume_sample(s);
    EXPECT_EQ(AIL_sample_status(s), SMP_PLAYING);

    // Values are clamped to the library's ranges.
    AIL_set_sample_volume(s, 200);
    EXPECT_EQ(AIL_sample_volume(s), 127);
    AIL_set_sample_volume(s, -5);
    EXPECT_EQ(AIL_sample_volume(s), 0);
    AIL_set_sample_pan(s, 300);
    EXPECT_EQ(AIL_sample_pan(s), 127);
    // A negative loop count becomes 1, a single play, and not 0, because 0 means endless looping.
    AIL_set_sample_loop_count(s, -3);
    EXPECT_EQ(AIL_sample_loop_count(s), 1);
    AIL_set_digital_master_volume(driver, 500);
    EXPECT_EQ(AIL_digital_master_volume(driver), 127);

    int marker = 0;
    AIL_set_sample_user_data(s, 0, &marker);
    // Valid slots run from 0 to AIL_USER_DATA_SLOTS - 1. This index is the first one outside: the
    // write is ignored and the read below answers null.
    AIL_set_sample_user_data(s, AIL_USER_DATA_SLOTS, &marker);
    EXPECT_EQ(AIL_sample_user_data(s, 0), &marker);
    EXPECT_EQ(AIL_sample_user_data(s, AIL_USER_DATA_SLOTS), nullptr);
    // Registering answers the callback that was there before: null the first time, onEnd2D the
    // second.
    EXPECT_EQ(AIL_register_EOS_callback(s, &onEnd2D), nullptr);
    EXPECT_EQ(AIL_register_EOS_callback(s, &onEnd2D), &onEnd2D);
    // Initialising keeps the user data.
    AIL_init_sample(s);
    EXPECT_EQ(AIL_sample_user_data(s, 0), &marker);
    // The volume was 0 just before, so 127 here shows that initialising resets the playing
    // settings although it keeps the user data.
    EXPECT_EQ(AIL_sample_volume(s), 127);
    AIL_release_sample_handle(s);

    // Only 16-bit stereo output is offered.
    AIL_quick_shutdown();
    // Each of these three start-ups differs from the accepted one in a single argument, so a
    // refusal can be put down to that argument. The shutdown above is needed because a start-up on
    // a running library answers 0 anyway.
    EXPECT_EQ(AIL_quick_startup(1, 0, 44100, 8, 2), 0);
    EXPECT_EQ(AIL_quick_startup(1, 0, 44100, 16, 1), 0);
    EXPECT_EQ(AIL_quick_startup(0, 0, 44100, 16, 2), 0);
    HPROENUM next = HPROENUM_FIRST;
    HPROVIDER p = nullptr;
    EXPECT_EQ(AIL_enumerate_3D_providers(&next, &p, nullptr), 0) << "no providers before start-up";
    // Brings the library back to the started state in which the test began.
    startDriver();
}

// A sample of n frames at its rate ends after exactly its length in mixed
// frames, and its callback comes from the pump only.
TEST_F(SoundLibrary, SamplesEndAfterExactlyTheirLength) {
    // mixedFrames is the length at the 44100 Hz output rate: 500 frames at 22050 Hz last 500 *
    // 44100 / 22050 = 1000 mixed frames.
    struct Case {
        const char* name;
        uint16_t channels;
        uint32_t rate;
        uint32_t frames;
        uint32_t mixedFrames;
        bool positional;
    } cases[] = {
        {"mono", 1, 44100, 1000, 1000, false},
        {"stereo", 2, 44100, 777, 777, false},
        {"mono at half rate", 1, 22050, 500, 1000, false},
        {"positional", 1, 44100, 640, 640, true},
        {"stereo positional", 2, 44100, 300, 300, true},
    };
    HPROVIDER provider = openDefaultProvider();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ends.clear();
        const auto image = constant(c.frames, 2000, 1000, c.channels, c.rate);
        HSAMPLE s2 = nullptr;
        H3DSAMPLE s3 = nullptr;
        // Lets the checks below ask for the status without knowing which of the two kinds of
        // handle is in use. The lambdas refer to s2 and s3, so they are good only within this pass
        // of the loop.
        std::function<uint32_t()> status;
        if (c.positional) {
            s3 = AIL_allocate_3D_sample_handle(provider);
            ASSERT_EQ(AIL_set_3D_sample_file(s3, image.data(), uint32_t(image.size())), 1);
            AIL_start_3D_sample(s3);
            AIL_register_3D_EOS_callback(s3, &onEnd3D);
            status = [&] { return AIL_3D_sample_status(s3); };
        } else {
            s2 = sampleOf(image);
            AIL_register_EOS_callback(s2, &onEnd2D);
            AIL_start_sample(s2);
            status = [&] { return AIL_sample_status(s2); };
        }
        void* handle = s3 ? static_cast<void*>(s3) : static_cast<void*>(s2);
        // Stops one frame before the end. For the half-rate case that is 999 of 1000 output
        // frames, so a voice that ends early or late by a single frame is noticed.
        const auto first = mix(c.mixedFrames - 1);
        EXPECT_NE(first.back(), 0) << "still sounding at the last frame but one";
        EXPECT_EQ(pumpSoundCallbacks(), 0u);
        EXPECT_EQ(status(), SMP_PLAYING);
        // This frame uses up the sample. The mixer only notes the end; the status changes and the
        // callback runs when the pump is called.
        const auto last = mix(1);
        EXPECT_NE(last[0], 0) << "the last frame sounds";
        EXPECT_EQ(status(), SMP_PLAYING) << "ended, but its callback is not delivered yet";
        EXPECT_TRUE(ends.empty()) << "never from the mixer";
        EXPECT_EQ(pumpSoundCallbacks(), 1u);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0], handle);
        EXPECT_EQ(status(), SMP_DONE);
        // Ten stereo frames are 20 values, all silent, and the pump after them shows that an end
        // is delivered once and not repeated.
        EXPECT_EQ(mix(10), std::vector<int16_t>(20, 0));
        EXPECT_EQ(pumpSoundCallbacks(), 0u);

        // Ending by call: no callback now or later.
        if (s3) {
            // The sample is started again without a new file or a new registration, so both must
            // outlast the natural end.
            AIL_start_3D_sample(s3);
            mix(10);
            AIL_end_3D_sample(s3);
            EXPECT_EQ(AIL_3D_sample_status(s3), SMP_DONE);
        } else {
            AIL_start_sample(s2);
            mix(10);
            AIL_end_sample(s2);
            EXPECT_EQ(AIL_sample_status(s2), SMP_DONE);
        }
        // Mixes the full length once more: had the voice survived the end call, it would finish
        // here and a second end would turn up in the list.
        mix(c.mixedFrames);
        EXPECT_EQ(pumpSoundCallbacks(), 0u);
        EXPECT_EQ(ends.size(), 1u);
        if (s3)
            AIL_release_3D_sample_handle(s3);
        else
            AIL_release_sample_handle(s2);
    }
    AIL_close_3D_provider(provider);
}

// A callback that waits when the sample is used again is dropped.
TEST_F(SoundLibrary, PendingCallbacksAreDroppedWhenTheSampleIsUsedAgain) {
    const auto image = constant(100, 1000, 0, 1);
    struct Case {
        const char* name;
        // Runs while the callback is waiting. Each action must both drop that callback and leave
        // the sample in the status given beside it.
        std::function<void(HSAMPLE)> reuse;
        uint32_t status;
    } cases[] = {
        {"initialised", [](HSAMPLE s) { AIL_init_sample(s); }, SMP_DONE},
        {"given a file",
         [&](HSAMPLE s) { AIL_set_named_sample_file(s, ".wav", image.data(), uint32_t(image.size()), 0); }, SMP_DONE},
        {"started again", [](HSAMPLE s) { AIL_start_sample(s); }, SMP_PLAYING},
        {"ended", [](HSAMPLE s) { AIL_end_sample(s); }, SMP_DONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ends.clear();
        HSAMPLE s = sampleOf(image);
        AIL_register_EOS_callback(s, &onEnd2D);
        AIL_start_sample(s);
        // The image is 100 frames long, so this mixes exactly to its end and leaves the callback
        // waiting, since the pump has not been called.
        mix(100);
        c.reuse(s);
        EXPECT_EQ(pumpSoundCallbacks(), 0u);
        EXPECT_TRUE(ends.empty());
        EXPECT_EQ(AIL_sample_status(s), c.status);
        AIL_release_sample_handle(s);
    }
    // Released with its callback waiting: nothing is delivered for it.
    HSAMPLE s = sampleOf(image);
    AIL_register_EOS_callback(s, &onEnd2D);
    AIL_start_sample(s);
    mix(100);
    // The handle goes back to the pool before the pump runs, so a callback delivered now would
    // name a handle its owner has given up.
    AIL_release_sample_handle(s);
    EXPECT_EQ(pumpSoundCallbacks(), 0u);
    // Without a callback the end shows at once.
    s = sampleOf(image);
    // With no callback to wait for, the status becomes done during mixing and no pump call is
    // needed.
    AIL_start_sample(s);
    mix(100);
    EXPECT_EQ(AIL_sample_status(s), SMP_DONE);
    AIL_release_sample_handle(s);
}

TEST_F(SoundLibrary, LoopCountsRepeatTheSoundSampleForSample) {
    const uint32_t n = 300;
    // Noise makes neighbouring frames differ, so a frame lost or doubled where the sound wraps
    // round shifts the comparison and shows up. A constant sound would hide it.
    const auto source = sound_fixtures::noise(n, 1, 7);
    const auto image = sound_fixtures::wave16(source, 1, 44100);
    for (int32_t loops : {1, 2, 3}) {
        SCOPED_TRACE(loops);
        ends.clear();
        HSAMPLE s = sampleOf(image);
        AIL_register_EOS_callback(s, &onEnd2D);
        AIL_set_sample_loop_count(s, loops);
        AIL_start_sample(s);
        // One frame short of all the rounds: with 3 loops this is 899 frames, and frame 300 must
        // be source[0] again with no gap. No end may be reported between rounds, only after the
        // final frame.
        const auto out = channel(mix(n * uint32_t(loops) - 1), 0);
        EXPECT_EQ(pumpSoundCallbacks(), 0u);
        for (uint32_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], source[i % n]) << "frame " << i;
        mix(1);
        EXPECT_EQ(pumpSoundCallbacks(), 1u);
        AIL_release_sample_handle(s);
    }
    HSAMPLE s = sampleOf(image);
    AIL_register_EOS_callback(s, &onEnd2D);
    AIL_set_sample_loop_count(s, 0);
    AIL_start_sample(s);
    const auto out = channel(mix(n * 10 + 5), 0);
    EXPECT_EQ(pumpSoundCallbacks(), 0u) << "loop count 0 plays forever";
    EXPECT_EQ(AIL_sample_status(s), SMP_PLAYING);
    // Index 3004 lies in the eleventh round, and 3004 % 300 = 4, hence source[4].
    EXPECT_EQ(out[n * 10 + 4], source[4]);
    AIL_release_sample_handle(s);
}

// Streams are opened by path, so this fixture adds a temporary folder and a helper that writes an
// image there and answers the path to open.
class SoundStreams : public SoundLibrary {
protected:
    std::string file(const char* name, const std::vector<uint8_t>& bytes) {
        return folder.write(name, sound_fixtures::asString(bytes));
    }
    TempFolder folder;
};

TEST_F(SoundStreams, AStreamPlayedOnceCallsBackAndReportsPlayingMeanwhile) {
    // Longer than one decoding window, so it is refilled as it plays.
    const uint32_t n = 10000;
    const auto source = sound_fixtures::noise(n, 2, 3);
    HSTREAM stream = AIL_open_stream(driver, file("once.wav", sound_fixtures::wave16(source, 2, 44100)).c_str(), 0);
    ASSERT_NE(stream, nullptr);
    AIL_register_stream_callback(stream, &onStreamEnd);
    // An opened stream does not play by itself; it needs the explicit start below.
    EXPECT_NE(AIL_stream_status(stream), SMP_PLAYING);
    AIL_start_stream(stream);
    EXPECT_EQ(AIL_stream_status(stream), SMP_PLAYING);
    // The stream is mixed in two parts, 9999 frames and then 1, so that the status and the pump
    // can be checked just before the end. The parts are joined again for the comparison with the
    // source.
    auto out = mix(n - 1);
    EXPECT_EQ(AIL_stream_status(stream), SMP_PLAYING);
    EXPECT_EQ(pumpSoundCallbacks(), 0u);
    const auto last = mix(1);
    out.insert(out.end(), last.begin(), last.end());
    EXPECT_EQ(out, source) << "16-bit stereo at the output rate comes out as it went in";
    EXPECT_EQ(pumpSoundCallbacks(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], stream);
    EXPECT_EQ(AIL_stream_status(stream), SMP_DONE);
    AIL_close_stream(stream);

    EXPECT_EQ(AIL_open_stream(driver, (folder / "missing.wav").c_str(), 0), nullptr);
    // The file exists but its five bytes are not a sound, and it gets the same answer as a missing
    // file: null, with no stream to close.
    EXPECT_EQ(AIL_open_stream(driver, file("junk.wav", {1, 2, 3, 4, 5}).c_str(), 0), nullptr);
}

// Each kind a stream takes decodes as it plays to what the whole image
// decodes to.
TEST_F(SoundStreams, StreamsOfEachKindPlayWhatTheirImageHolds) {
    const auto pcm = sound_fixtures::noise(9000, 2, 5);
    const auto toneSamples = sound_fixtures::tone(22050, 2, 44100, 440, 8000);
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
    } cases[] = {
        {"pcm16.wav", sound_fixtures::wave16(pcm, 2, 44100)},
        {"pcm8.wav", sound_fixtures::wave8(sound_fixtures::noise8(5000, 1, 2), 1, 44100)},
        {"adpcm.wav", sound_fixtures::imaAdpcm(toneSamples, 2, 44100)},
        {"tone.mp3", sound_fixtures::mp3(toneSamples, 2, 44100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.image.empty());
        PcmData whole;
        // The one-pass decoder supplies the expected samples, so lossy kinds such as MP3 can still
        // be compared exactly: both paths must agree with each other, not with the original tone.
        ASSERT_TRUE(decodeSoundImage(c.image.data(), c.image.size(), &whole));
        // At any other rate the mixer would interpolate, and the exact comparison below would no
        // longer make sense.
        ASSERT_EQ(whole.rate, 44100u);
        HSTREAM stream = AIL_open_stream(driver, file(c.name, c.image).c_str(), 0);
        ASSERT_NE(stream, nullptr);
        AIL_start_stream(stream);
        auto out = mix(whole.frames());
        // A mono sound is mixed into both output channels while the decoded image holds one value
        // per frame, so only the left channel is compared.
        if (whole.channels == 1) out = channel(out, 0);
        EXPECT_EQ(out, whole.samples);
        // No callback was registered, so the stream is done as soon as its final frame is mixed,
        // without a pump call.
        EXPECT_EQ(AIL_stream_status(stream), SMP_DONE);
        AIL_close_stream(stream);
    }
}

TEST_F(SoundStreams, PauseHoldsTheStreamWhereItIs) {
    const uint32_t n = 3000;
    const auto source = sound_fixtures::noise(n, 2, 9);
    HSTREAM stream = AIL_open_stream(driver, file("pause.wav", sound_fixtures::wave16(source, 2, 44100)).c_str(), 0);
    ASSERT_NE(stream, nullptr);
    // The second argument is 1 to pause and 0 to resume. Resuming affects only a stream that was
    // paused while playing, and this one has not been started.
    AIL_pause_stream(stream, 0);
    EXPECT_NE(AIL_stream_status(stream), SMP_PLAYING) << "resuming does not start a stream";
    AIL_start_stream(stream);
    auto out = mix(1000);
    AIL_pause_stream(stream, 1);
    EXPECT_EQ(AIL_stream_status(stream), SMP_STOPPED);
    // 500 stereo frames give 1000 zeros, and the time spent paused uses up nothing of the stream.
    EXPECT_EQ(mix(500), std::vector<int16_t>(1000, 0));
    AIL_pause_stream(stream, 0);
    EXPECT_EQ(AIL_stream_status(stream), SMP_PLAYING);
    // The remaining 2000 frames, added to the first 1000, must equal the source, which proves that
    // the pause neither skipped nor repeated a frame.
    const auto rest = mix(n - 1000);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(out, source);
    // Loop count 0 from here on: it goes round again.
    AIL_set_stream_loop_count(stream, 0);
    AIL_start_stream(stream);
    // Starting a finished stream plays it from the beginning. Two rounds are 6000 frames or 12000
    // values, so the second round begins at value 2 * n = 6000.
    const auto twice = mix(2 * n);
    EXPECT_EQ(std::vector<int16_t>(twice.begin() + 2 * n, twice.end()), source);
    EXPECT_EQ(AIL_stream_status(stream), SMP_PLAYING);
    AIL_close_stream(stream);
}

TEST_F(SoundLibrary, ProvidersAreEnumeratedAndOpened) {
    // The cursor is moved on by each enumeration call. It must begin at HPROENUM_FIRST, and the
    // walk is over when a call answers 0.
    HPROENUM next = HPROENUM_FIRST;
    HPROVIDER p = nullptr;
    const char* name = nullptr;
    ASSERT_NE(AIL_enumerate_3D_providers(&next, &p, &name), 0);
    EXPECT_STREQ(name, "miles fast 2d positional audio");
    HPROVIDER none = nullptr;
    EXPECT_EQ(AIL_enumerate_3D_providers(&next, &none, &name), 0);
    // A provider can be enumerated without being open, but neither a listener nor a sample can be
    // had from it until it has been opened.
    EXPECT_EQ(AIL_open_3D_listener(p), nullptr) << "closed";
    EXPECT_EQ(AIL_allocate_3D_sample_handle(p), nullptr) << "closed";
    ASSERT_EQ(AIL_open_3D_provider(p), M3D_NOERR);
    H3DPOBJECT listener = AIL_open_3D_listener(p);
    ASSERT_NE(listener, nullptr);
    AIL_set_3D_position(listener, 1, 2, 3);
    // Closing gives up the handle, not the listener's state: opening it again on the same provider
    // finds the position set before.
    AIL_close_3D_listener(listener);
    float x = 0, y = 0, z = 0;
    AIL_3D_position(AIL_open_3D_listener(p), &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1, 2, 3})) << "the listener keeps its place";
    H3DSAMPLE s = AIL_allocate_3D_sample_handle(p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AIL_3D_sample_status(s), SMP_DONE);
    // The larger distance is the first argument of both the setter and the getter, so maxD is 20
    // and minD is 7.
    AIL_set_3D_sample_distances(s, 20, 7);
    float maxD = 0, minD = 0;
    AIL_3D_sample_distances(s, &maxD, &minD);
    EXPECT_EQ(minD, 7);
    EXPECT_EQ(maxD, 20);
    AIL_release_3D_sample_handle(s);
    AIL_close_3D_provider(p);

    // Scripted providers, in order, with a refusal and a small pool.
    AIL_quick_shutdown();
    // The provider list is replaced while the library is shut down, and the driver is then started
    // with the new list.
    SoundProviderConfig refuses;
    refuses.name = "Broken Provider";
    refuses.opens = false;
    refuses.error = "the provider is broken";
    SoundProviderConfig small;
    small.name = "Small Provider";
    small.samples = 1;
    setSoundProviders({small, refuses});
    startDriver();
    next = HPROENUM_FIRST;
    std::vector<std::string> names;
    std::vector<HPROVIDER> handles;
    // The names and the handles are collected side by side, so an index means the same provider in
    // both. The small one is 0 and the refusing one is 1, in the order they were configured.
    while (AIL_enumerate_3D_providers(&next, &p, &name)) {
        names.push_back(name);
        handles.push_back(p);
    }
    ASSERT_EQ(names, std::vector<std::string>({"Small Provider", "Broken Provider"}));
    EXPECT_NE(AIL_open_3D_provider(handles[1]), M3D_NOERR);
    EXPECT_STREQ(AIL_last_error(), "the provider is broken");
    ASSERT_EQ(AIL_open_3D_provider(handles[0]), M3D_NOERR);
    H3DSAMPLE only = AIL_allocate_3D_sample_handle(handles[0]);
    EXPECT_NE(only, nullptr);
    EXPECT_EQ(AIL_allocate_3D_sample_handle(handles[0]), nullptr) << "no handle left";
    AIL_release_3D_sample_handle(only);
    // The pool holds a single sample, so this succeeds only because the release above gave the
    // handle back.
    EXPECT_NE(only = AIL_allocate_3D_sample_handle(handles[0]), nullptr);
    AIL_release_3D_sample_handle(only);
}

TEST_F(SoundLibrary, AllocationsAnswerNullWhenThePoolIsUsedUp) {
    // The new pool size is set before the driver is restarted, so the driver comes up with three
    // handles.
    setSampleHandleCount(3);
    restartDriver();
    std::vector<HSAMPLE> samples;
    for (int i = 0; i < 3; ++i) {
        samples.push_back(AIL_allocate_sample_handle(driver));
        EXPECT_NE(samples.back(), nullptr);
    }
    EXPECT_EQ(AIL_allocate_sample_handle(driver), nullptr);
    AIL_release_sample_handle(samples[1]);
    EXPECT_NE(samples[1] = AIL_allocate_sample_handle(driver), nullptr);

    setSoundMemoryLimit(1000);
    void* a = AIL_mem_alloc_lock(600);
    ASSERT_NE(a, nullptr);
    // 600 + 500 = 1100 would pass the limit of 1000. The refused request must not be counted, so
    // 600 bytes remain locked.
    EXPECT_EQ(AIL_mem_alloc_lock(500), nullptr);
    EXPECT_EQ(lockedSoundMemory(), 600u);
    AIL_mem_free_lock(a);
    // A request for exactly the limit is allowed, but only once the first block has been given
    // back in full.
    void* b = AIL_mem_alloc_lock(1000);
    EXPECT_NE(b, nullptr);
    AIL_mem_free_lock(b);
    AIL_mem_free_lock(nullptr);
    EXPECT_EQ(lockedSoundMemory(), 0u);
}

// Left and right levels of a constant input at each volume and pan.
TEST_F(SoundLibrary, VolumeAndPanSetTheChannelLevels) {
    // Pan 64 is the centre, with both sides at full level; moving away from it lowers only the far
    // side. Pan 32 leaves the right at 32 / 64 = 8192, and pan 96 leaves the left at (127 - 96) /
    // 63 = 31 / 63, about 8062. Volume and master volume each multiply the result by their value /
    // 127, so volume 64 turns 16384 into about 8257.
    struct Case {
        uint16_t channels;
        int16_t left, right;
        int32_t volume, pan, master;
        double expectLeft, expectRight;
    } cases[] = {
        {1, 16384, 0, 127, 64, 127, 16384, 16384},
        {1, 16384, 0, 127, 0, 127, 16384, 0},
        {1, 16384, 0, 127, 127, 127, 0, 16384},
        {1, 16384, 0, 127, 32, 127, 16384, 8192},
        {1, 16384, 0, 127, 96, 127, 16384 * 31.0 / 63, 16384},
        {1, 16384, 0, 64, 64, 127, 16384 * 64.0 / 127, 16384 * 64.0 / 127},
        {1, 16384, 0, 0, 64, 127, 0, 0},
        {1, -20000, 0, 127, 64, 64, -20000 * 64.0 / 127, -20000 * 64.0 / 127},
        {2, 16384, -8192, 127, 64, 127, 16384, -8192},
        {2, 16384, -8192, 127, 0, 127, 16384, 0},
        {2, 16384, -8192, 100, 127, 127, 0, -8192 * 100.0 / 127},
        {1, 32767, 0, 127, 64, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, volume " << c.volume << ", pan " << c.pan
                                        << ", master " << c.master);
        HSAMPLE s = sampleOf(constant(64, c.left, c.right, c.channels));
        AIL_set_sample_volume(s, c.volume);
        AIL_set_sample_pan(s, c.pan);
        // The master volume belongs to the driver and outlasts the sample. The final case leaves
        // it at 0, which is why it is raised to 127 again after the loop.
        AIL_set_digital_master_volume(driver, c.master);
        AIL_start_sample(s);
        const auto out = mix(8);
        // Allows a difference of one for rounding, since most of the scaled levels are not whole
        // numbers.
        EXPECT_NEAR(out[0], c.expectLeft, 1.0);
        EXPECT_NEAR(out[1], c.expectRight, 1.0);
        AIL_release_sample_handle(s);
    }
    // Voices are summed, then clipped once.
    AIL_set_digital_master_volume(driver, 127);
    // Two voices of 30000 and one of -25000 tell the order of work apart. Clipping after each
    // addition would give 32767 - 25000 = 7767 on the left, while clipping the full sum of 35000
    // gives 32767.
    HSAMPLE a = sampleOf(constant(8, 30000, -30000, 2));
    HSAMPLE b = sampleOf(constant(8, 30000, -30000, 2));
    HSAMPLE c = sampleOf(constant(8, -25000, 25000, 2));
    AIL_start_sample(a);
    AIL_start_sample(b);
    AIL_start_sample(c);
    const auto out = mix(4);
    EXPECT_EQ(out[0], 32767) << "30000 + 30000 - 25000 would be 35000";
    EXPECT_EQ(out[1], -32768);
    AIL_end_sample(c);
    // With the third voice ended, the sum is 60000, still beyond the 16-bit range, so both
    // channels stay at their limits.
    EXPECT_EQ(mix(1), std::vector<int16_t>({32767, -32768}));
    AIL_release_sample_handle(a);
    AIL_release_sample_handle(b);
    AIL_release_sample_handle(c);
}

TEST_F(SoundLibrary, RatesAreConvertedByInterpolation) {
    // 0, 1000, 2000, ... at 22,050 Hz: every second output frame falls
    // half-way between two source frames.
    std::vector<int16_t> ramp;
    // The values run from -20000 to 29000 and so fit into 16 bits. Steps of 1000 make each
    // midpoint a whole number: between -20000 and -19000 the output must be exactly -19500.
    for (int i = 0; i < 50; ++i) ramp.push_back(int16_t(i * 1000 - 20000));
    HSAMPLE s = sampleOf(sound_fixtures::wave16(ramp, 1, 22050));
    AIL_start_sample(s);
    const auto out = channel(mix(100), 0);
    // Stops before the final source frame, which has no successor to interpolate towards and is
    // checked separately below.
    for (int i = 0; i < 49; ++i) {
        EXPECT_EQ(out[size_t(2 * i)], ramp[size_t(i)]);
        EXPECT_EQ(out[size_t(2 * i + 1)], ramp[size_t(i)] + 500);
    }
    EXPECT_EQ(out[99], ramp[49]) << "the last frame is held";
    EXPECT_EQ(AIL_sample_status(s), SMP_DONE);
    AIL_release_sample_handle(s);
    // 48,000 Hz: 480 frames make 441 and a fraction.
    HSAMPLE fast = sampleOf(constant(480, 5000, 0, 1, 48000));
    AIL_start_sample(fast);
    const auto fastOut = channel(mix(442), 0);
    EXPECT_EQ(fastOut, std::vector<int16_t>(442, 5000));
    EXPECT_EQ(AIL_sample_status(fast), SMP_DONE);
    AIL_release_sample_handle(fast);
}

// Opens a provider and its listener for each test. The provider has to be open before the listener
// is asked for, and it is closed before the base class takes the library down.
class Positional : public SoundLibrary {
protected:
    void SetUp() override {
        SoundLibrary::SetUp();
        provider = openDefaultProvider();
        listener = AIL_open_3D_listener(provider);
        ASSERT_NE(listener, nullptr);
    }
    void TearDown() override {
        AIL_close_3D_provider(provider);
        SoundLibrary::TearDown();
    }
    // Left and right levels of a constant 16384 played at the position.
    std::pair<int16_t, int16_t> levels(float x, float y, float z, std::function<void(H3DSAMPLE)> setUp = nullptr,
                                       uint16_t channels = 1) {
        // A stereo image carries its sound on the left only, so the mix-down to mono can be seen
        // as half the level.
        const auto image = constant(16, 16384, channels == 2 ? 0 : 16384, channels);
        H3DSAMPLE s = AIL_allocate_3D_sample_handle(provider);
        EXPECT_EQ(AIL_set_3D_sample_file(s, image.data(), uint32_t(image.size())), 1);
        AIL_set_3D_position(s, x, y, z);
        // The hook runs after the position is set and before the sample starts, so its settings
        // already apply to the first mixed frame, the one whose levels are answered.
        if (setUp) setUp(s);
        AIL_start_3D_sample(s);
        const auto out = mix(4);
        AIL_release_3D_sample_handle(s);
        return {out[0], out[1]};
    }
    HPROVIDER provider = nullptr;
    H3DPOBJECT listener = nullptr;
};

TEST_F(Positional, GainFollowsTheTwoDistances) {
    // The sound manager's orientation; straight ahead both ears hear alike.
    AIL_set_3D_orientation(listener, 1, -1, 1, 1, 1, 1);
    AIL_set_3D_position(listener, 10, 0, -4);
    // Scales the step (1, -1, 1) to length 1. Sources are placed along it, the direction the
    // listener faces, so only the distance changes and the balance stays even.
    const float unit = 1 / std::sqrt(3.0f);
    struct Case {
        // The gain is the minimum distance divided by the actual one, with the distance held
        // between the two limits. With 2 and 10, a distance of 1 counts as 2 and gives 1, 8 gives
        // 2 / 8 = 0.25, and 1000 counts as 10 and gives 0.2.
        float distance;
        double gain;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {4, 0.5}, {8, 0.25}, {10, 0.2}, {20, 0.2}, {1000, 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Given larger first, as some callers do.
        const auto [l, r] = levels(10 + c.distance * unit, -c.distance * unit, -4 + c.distance * unit,
                                   [](H3DSAMPLE s) { AIL_set_3D_sample_distances(s, 10, 2); });
        EXPECT_NEAR(l, 16384 * c.gain, 1.0);
        EXPECT_NEAR(r, 16384 * c.gain, 1.0);
    }
    // Distances never set, or both 0: no attenuation.
    const auto far = levels(10 + 50 * unit, -50 * unit, -4 + 50 * unit);
    EXPECT_EQ(far.first, 16384);
    const auto zero = levels(10 + 50 * unit, -50 * unit, -4 + 50 * unit,
                             [](H3DSAMPLE s) { AIL_set_3D_sample_distances(s, 0, 0); });
    EXPECT_EQ(zero.second, 16384);
    const auto quiet = levels(10 + 2 * unit, -2 * unit, -4 + 2 * unit, [](H3DSAMPLE s) {
        // Here the smaller distance comes first, and the result is the same as if they were
        // swapped: the minimum is 1, so a distance of 2 halves the level. With volume 64 that
        // makes 16384 * 64 / 127 / 2, about 4128.
        AIL_set_3D_sample_distances(s, 1, 4);
        AIL_set_3D_sample_volume(s, 64);
    });
    EXPECT_NEAR(quiet.first, 16384 * 64.0 / 127 / 2, 1.0) << "volume and distance gain multiply";
}

TEST_F(Positional, TheSideOfTheSourceSetsTheBalance) {
    // The expected sides follow from the cross product of up and face. The default, up (0, 1, 0)
    // and face (0, 0, 1), gives (1, 0, 0), so right is +x. The manager's, up (1, 1, 1) and face
    // (1, -1, 1), gives (2, 0, -2), so both +x and -z lie to the right.
    struct Case {
        const char* name;
        bool managerOrientation;
        float x, z;
        bool louderRight;
    } cases[] = {
        {"+x, sound manager's orientation", true, 5, 0, true},
        {"-x, sound manager's orientation", true, -5, 0, false},
        {"+x, default orientation", false, 5, 0, true},
        {"-x, default orientation", false, -5, 0, false},
        {"-z, sound manager's orientation", true, 0, -5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The listener keeps its orientation from one case to the next, so each case sets the one
        // it needs, the default included.
        if (c.managerOrientation)
            AIL_set_3D_orientation(listener, 1, -1, 1, 1, 1, 1);
        else
            AIL_set_3D_orientation(listener, 0, 0, 1, 0, 1, 0);
        const auto [l, r] = levels(c.x, 0, c.z);
        // The margin of 1000 asks for a clear difference, which rounding alone could not produce.
        if (c.louderRight)
            EXPECT_GT(r, l + 1000);
        else
            EXPECT_GT(l, r + 1000);
    }
    // Straight to the right of the default orientation the left is silent.
    AIL_set_3D_orientation(listener, 0, 0, 1, 0, 1, 0);
    EXPECT_EQ(levels(3, 0, 0), std::make_pair(int16_t(0), int16_t(16384)));
    // A stereo source is mixed down to mono: (16384 + 0) / 2 on both sides.
    EXPECT_EQ(levels(0, 0, 3, nullptr, 2), std::make_pair(int16_t(8192), int16_t(8192)));
}

// Every call that answers a result can be made to fail once.
TEST_F(SoundLibrary, EachCallCanBeToldToFail) {
    const auto image = constant(10, 100, 0, 1);
    const auto adpcm = sound_fixtures::imaAdpcm(sound_fixtures::tone(1000, 1, 22050, 300, 5000), 1, 22050);
    const auto mp3 = sound_fixtures::mp3(sound_fixtures::tone(4000, 1, 44100, 300, 5000), 1, 44100);
    TempFolder folder;
    const std::string path = folder.write("s.wav", sound_fixtures::asString(image));
    HPROVIDER provider = openDefaultProvider();
    HSAMPLE sample = AIL_allocate_sample_handle(driver);
    H3DSAMPLE sample3D = AIL_allocate_3D_sample_handle(provider);
    // Frees the block before answering, so that repeated runs of a case leave no locked memory
    // behind. A failed call must also have left the pointer null, or the result counts as a
    // success only if ok is set too.
    auto freeing = [](int32_t ok, void* data) {
        AIL_mem_free_lock(data);
        return ok != 0 && data != nullptr;
    };
    struct Case {
        // Each function makes the named call once per run and tells whether it worked. It must
        // also leave things ready for another run, because the loop below runs it three times.
        SoundCall call;
        std::function<bool()> succeeds;
    } cases[] = {
        {SoundCall::AllocateSample,
         [&] {
             HSAMPLE s = AIL_allocate_sample_handle(driver);
             // On the failing run the handle is null and is released all the same, so the release
             // has to accept null.
             AIL_release_sample_handle(s);
             return s != nullptr;
         }},
        {SoundCall::SetNamedSampleFile,
         [&] { return AIL_set_named_sample_file(sample, ".wav", image.data(), uint32_t(image.size()), 0) != 0; }},
        {SoundCall::EnumerateProviders,
         [&] {
             HPROENUM next = HPROENUM_FIRST;
             HPROVIDER p;
             return AIL_enumerate_3D_providers(&next, &p, nullptr) != 0;
         }},
        {SoundCall::Open3DProvider,
         [&] {
             const bool ok = AIL_open_3D_provider(provider) == M3D_NOERR;
             // Closes only what this run opened. The listener and sample cases that follow still
             // need the provider opened at the top of the test.
             if (ok) AIL_close_3D_provider(provider);
             return ok;
         }},
        {SoundCall::Open3DListener, [&] { return AIL_open_3D_listener(provider) != nullptr; }},
        {SoundCall::Allocate3DSample,
         [&] {
             H3DSAMPLE s = AIL_allocate_3D_sample_handle(provider);
             AIL_release_3D_sample_handle(s);
             return s != nullptr;
         }},
        {SoundCall::Set3DSampleFile,
         [&] { return AIL_set_3D_sample_file(sample3D, image.data(), uint32_t(image.size())) != 0; }},
        {SoundCall::OpenStream,
         [&] {
             HSTREAM s = AIL_open_stream(driver, path.c_str(), 0);
             AIL_close_stream(s);
             return s != nullptr;
         }},
        {SoundCall::MemAllocLock,
         [&] {
             void* p = AIL_mem_alloc_lock(16);
             AIL_mem_free_lock(p);
             return p != nullptr;
         }},
        {SoundCall::FileType, [&] { return AIL_file_type(image.data(), uint32_t(image.size())) == 1; }},
        {SoundCall::WavInfo,
         [&] {
             SoundFileInfo info;
             return AIL_WAV_info(image.data(), uint32_t(image.size()), &info) != 0;
         }},
        {SoundCall::DecompressAdpcm,
         [&] {
             SoundFileInfo info;
             // Fills the description that the decompression below works from; it is not the call
             // being made to fail here.
             AIL_WAV_info(adpcm.data(), uint32_t(adpcm.size()), &info);
             void* out = nullptr;
             const int32_t ok = AIL_decompress_ADPCM(&info, &out, nullptr);
             return freeing(ok, out);
         }},
        {SoundCall::DecompressAsi,
         [&] {
             void* out = nullptr;
             const int32_t ok = AIL_decompress_ASI(mp3.data(), uint32_t(mp3.size()), "t.mp3", &out, nullptr, nullptr);
             return freeing(ok, out);
         }},
        {SoundCall::QuickStartup,
         [&] {
             // A start-up on a running library answers 0, so it is shut down first. That also
             // takes away what the other cases were using, which is why this case comes last. The
             // driver handle is fetched anew after each start-up.
             AIL_quick_shutdown();
             const bool ok = AIL_quick_startup(1, 0, 44100, 16, 2) != 0;
             AIL_quick_handles(&driver, nullptr, nullptr);
             return ok;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.call));
        // Lets one call through and then fails one, so the three runs must succeed, fail and
        // succeed. The third shows that the failure does not stick and carry over into the next
        // case.
        failSoundCall(c.call, 1, 1);
        EXPECT_TRUE(c.succeeds()) << "the skipped call";
        EXPECT_FALSE(c.succeeds()) << "the failing call";
        EXPECT_TRUE(c.succeeds()) << "after the failure";
    }
    // The decompressed sounds and the directly locked blocks were all given back, on the failing
    // runs as well.
    EXPECT_EQ(lockedSoundMemory(), 0u);
}

}  // namespace
