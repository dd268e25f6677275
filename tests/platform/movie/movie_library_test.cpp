// The movie library stand-in over movies encoded at start-up: opening by
// content from memory and by name, exact pictures from the lossless codec
// and close ones from the lossy one, changed rectangles, the frame clock,
// refusals, and the sound track through the sound library stand-in.
#include "platform/movie/movie_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/movie/movie_test_util.h"
#include "platform/sound/sound_library.h"
#include "support/temp_folder.h"
#include "tools/sound/sound_fixtures.h"

using namespace platform;
using movie_fixtures::Codec;

namespace {

// The expected pictures are drawn with the same W and H as the encoded movies; the pixel-by-pixel
// comparisons hold only while both sides use these constants.
constexpr uint32_t W = 40, H = 24, N = 6;

// Both movies are encoded on the first call, whichever codec is asked for, and kept until the
// program ends. A handle opened on these bytes with BINKFROMMEMORY therefore never outlasts them.
const std::vector<uint8_t>& patternBytes(Codec codec) {
    static const std::vector<uint8_t> lossless = movie_fixtures::encode(movie_fixtures::patternMovie(Codec::lossless, W, H, N));
    static const std::vector<uint8_t> lossy = movie_fixtures::encode(movie_fixtures::patternMovie(Codec::lossy, W, H, N));
    return codec == Codec::lossless ? lossless : lossy;
}

// The rectangles left in the handle cover every pixel that differs between
// the two pictures.
::testing::AssertionResult covers(HBINK b, const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
    // The check goes one way: changed pixels must lie in a rectangle, but rectangles may overlap
    // or take in unchanged pixels. One rectangle over the whole picture passes.
    for (uint32_t y = 0; y < b->height; ++y)
        for (uint32_t x = 0; x < b->width; ++x) {
            if (before[y * b->width + x] == after[y * b->width + x]) continue;
            bool in = false;
            // The right and bottom edges are exclusive, so left 8 with width 8 covers columns 8 to
            // 15. With no rectangles, the first changed pixel fails.
            for (int32_t i = 0; i < b->numRects; ++i) {
                const BinkRect& r = b->frameRects[i];
                in = in || (int32_t(x) >= r.left && int32_t(x) < r.left + r.width && int32_t(y) >= r.top &&
                            int32_t(y) < r.top + r.height);
            }
            if (!in) return ::testing::AssertionFailure() << "changed pixel " << x << "," << y << " not covered";
        }
    return ::testing::AssertionSuccess();
}

TEST(MovieLibrary, PlaysMoviesByContentFromMemoryOrByName) {
    TempFolder folder;
    for (Codec codec : {Codec::lossless, Codec::lossy}) {
        const std::vector<uint8_t>& bytes = patternBytes(codec);
        ASSERT_FALSE(bytes.empty());
        // Named as the data names its movies, found whatever the case.
        const std::string file = folder.write("Movie/INTRO.bik", movie_fixtures::asString(bytes));
        for (bool memory : {true, false}) {
            SCOPED_TRACE(testing::Message() << (codec == Codec::lossless ? "lossless" : "lossy")
                                            << (memory ? " from memory" : " by name"));
            // The flag decides what the first argument means: movie bytes with their size, or a
            // path, for which the size is passed as 0.
            HBINK b = memory ? BinkOpen(bytes.data(), bytes.size(), BINKFROMMEMORY)
                             : BinkOpen((folder / "movie/intro.bik").c_str(), 0);
            ASSERT_NE(b, nullptr) << BinkGetError();
            BinkSummary s;
            // The fields of s are unset until this call succeeds, so a failure has to end the test
            // before they are read.
            ASSERT_EQ(BinkGetSummary(b, &s), 1);
            EXPECT_EQ(s.width, W);
            EXPECT_EQ(s.height, H);
            EXPECT_EQ(s.totalFrames, N);
            EXPECT_EQ(b->frames, N);
            EXPECT_EQ(s.frameRate, 15u);
            EXPECT_EQ(s.frameRateDiv, 1u);
            EXPECT_EQ(s.hasSound, 0u);
            // These zeros are never compared. Frame 0 takes the whole-picture branch below, and
            // from then on this holds the picture of the preceding frame.
            std::vector<uint32_t> before(W * H, 0);
            for (uint32_t i = 0; i < N; ++i) {
                SCOPED_TRACE(testing::Message() << "frame " << i + 1);
                // The handle counts frames from 1 and movingPattern from 0, so frame 1 is checked
                // against pattern 0.
                EXPECT_EQ(b->frameNum, i + 1);
                ASSERT_EQ(BinkDoFrame(b), 1);
                const std::vector<uint32_t> got = movie_test::picture(b);
                const movie_fixtures::Picture source = movie_fixtures::movingPattern(W, H, i);
                // Lossless pictures must match in every bit, with the top byte filled in: a source
                // pixel 0x102030 is expected back as 0xFF102030.
                if (codec == Codec::lossless) {
                    for (size_t k = 0; k < got.size(); ++k)
                        ASSERT_EQ(got[k], 0xFF000000u | source.pixels[k]) << "pixel " << k;
                } else {
                    // At 30 dB the mean squared error is 255 * 255 / 1000, about 65, so a channel
                    // may be off by about 8 levels in the root mean square.
                    EXPECT_GE(movie_test::psnr(got, source), 30.0);
                }
                if (i == 0) {
                    // The first frame has no picture before it to differ from, so it must be
                    // reported as one rectangle over everything.
                    ASSERT_EQ(BinkGetRects(b, 0), 1);
                    EXPECT_EQ(b->frameRects[0].width, int32_t(W));
                    EXPECT_EQ(b->frameRects[0].height, int32_t(H));
                } else {
                    // The returned count has to agree with numRects, because covers reads the
                    // rectangles and their count from the handle.
                    EXPECT_EQ(BinkGetRects(b, 0), b->numRects);
                    EXPECT_TRUE(covers(b, before, got));
                }
                before = got;
                // On the sixth pass no frame is left to move to; the checks after the loop expect
                // frameNum to stay at 6.
                BinkNextFrame(b);
            }
            // It stays on the last frame, which is not decoded again.
            EXPECT_EQ(b->frameNum, N);
            EXPECT_EQ(BinkDoFrame(b), 1);
            // No rectangles tells the caller that the repeated call changed nothing, so there is
            // nothing to redraw.
            EXPECT_EQ(BinkGetRects(b, 0), 0);
            EXPECT_EQ(movie_test::picture(b), before);
            BinkClose(b);
        }
    }
    // Both codecs were opened from memory and by name, so four handles must have been given back
    // by now.
    EXPECT_EQ(openMovieCount(), 0);
}

TEST(MovieLibrary, SkippedFramesStillBuildThePicture) {
    const std::vector<uint8_t>& bytes = patternBytes(Codec::lossless);
    HBINK b = BinkOpen(bytes.data(), bytes.size(), BINKFROMMEMORY);
    ASSERT_NE(b, nullptr);
    BinkDoFrame(b);
    const std::vector<uint32_t> first = movie_test::picture(b);
    // Three advances in a row go from frame 1 to frame 4 without a BinkDoFrame for frames 2 and 3.
    // Decoding frame 4 must still give its exact picture, pattern 3 counted from 0.
    BinkNextFrame(b);
    BinkNextFrame(b);
    BinkNextFrame(b);
    BinkDoFrame(b);
    const std::vector<uint32_t> fourth = movie_test::picture(b);
    const movie_fixtures::Picture source = movie_fixtures::movingPattern(W, H, 3);
    for (size_t k = 0; k < fourth.size(); ++k) ASSERT_EQ(fourth[k], 0xFF000000u | source.pixels[k]);
    // The rectangles have to span the change since the picture last shown, frame 1, and not just
    // the step from frame 3. BinkGetRects is not called here, so covers relies on what BinkDoFrame
    // left in the handle.
    EXPECT_TRUE(covers(b, first, fourth));
    BinkClose(b);
}

TEST(MovieLibrary, RefusesWhatItCannotPlay) {
    TempFolder folder;
    const std::vector<uint8_t>& good = patternBytes(Codec::lossless);
    const std::string text(4000, 'x');
    movie_fixtures::Movie wide = movie_fixtures::patternMovie(Codec::lossless, maxMovieDimension + 8, 8, 1);
    const std::vector<uint8_t> tooWide = movie_fixtures::encode(wide);
    // Had the encoder produced nothing, the too-wide case would be refused for having no bytes and
    // would say nothing about the width limit.
    ASSERT_FALSE(tooWide.empty());
    struct Case {
        const char* name;
        const void* data;
        size_t size;
        uint32_t flags;
    };
    // The null case passes a size of 100 so that the pointer itself has to be the reason for
    // refusal. Without the flag, the good bytes are taken for a path, which names no movie.
    const Case cases[] = {
        {"no BINKFROMMEMORY", good.data(), good.size(), 0},
        {"no bytes", good.data(), 0, BINKFROMMEMORY},
        {"null", nullptr, 100, BINKFROMMEMORY},
        {"text", text.data(), text.size(), BINKFROMMEMORY},
        {"only the first bytes", good.data(), 40, BINKFROMMEMORY},
        {"wider than allowed", tooWide.data(), tooWide.size(), BINKFROMMEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BinkOpen(c.data, c.size, c.flags), nullptr);
        EXPECT_STRNE(BinkGetError(), "");
    }
    EXPECT_EQ(BinkOpen((folder / "missing.bik").c_str(), 0), nullptr);
    EXPECT_EQ(BinkOpen("", 0), nullptr);
    // A refused open must not stay in the count, even when the bytes are a well-formed movie that
    // is merely too wide.
    EXPECT_EQ(openMovieCount(), 0);
    // Calls on handles that are not open do nothing.
    EXPECT_EQ(BinkDoFrame(nullptr), 0);
    // 0 is also the answer for a frame that is due, so a loop that runs while BinkWait is nonzero
    // ends at once on a null handle.
    EXPECT_EQ(BinkWait(nullptr), 0);
    BinkClose(nullptr);
}

TEST(MovieLibrary, FramesFallDueOnTheMovieClock) {
    // Installed before the movie is opened and removed on every way out of the test, a failed
    // ASSERT included. Time stands at 1000 until the test sets clockMs.
    movie_test::DrivenClock clock;
    movie_fixtures::Movie m = movie_fixtures::patternMovie(Codec::lossless, 16, 8, 4);
    m.rate = 10;  // a frame every 100 ms
    const std::vector<uint8_t> bytes = movie_fixtures::encode(m);
    HBINK b = BinkOpen(bytes.data(), bytes.size(), BINKFROMMEMORY);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(BinkWait(b), 0) << "the first frame is due at once";
    BinkDoFrame(b);  // the clock starts: frame n is due at 1000 + 100 (n - 1)
    BinkNextFrame(b);
    movie_test::clockMs = 1099;
    EXPECT_NE(BinkWait(b), 0);
    movie_test::clockMs = 1100;
    EXPECT_EQ(BinkWait(b), 0);
    BinkDoFrame(b);
    BinkNextFrame(b);
    // Paused from 1150 to 1400: frame 3 falls due at 1450 instead of 1200.
    movie_test::clockMs = 1150;
    // The pause lasts 1400 - 1150 = 250 ms and moves the due time by as much, 1200 + 250 = 1450.
    // BinkPause answers with the state just set, 1 for paused and 0 for running.
    EXPECT_EQ(BinkPause(b, 1), 1);
    // The unpaused due time of 1200 has gone by here, so a nonzero wait shows that a paused movie
    // does not fall due.
    movie_test::clockMs = 1300;
    EXPECT_NE(BinkWait(b), 0);
    movie_test::clockMs = 1400;
    EXPECT_EQ(BinkPause(b, 0), 0);
    movie_test::clockMs = 1449;
    EXPECT_NE(BinkWait(b), 0);
    movie_test::clockMs = 1450;
    EXPECT_EQ(BinkWait(b), 0);
    // A late frame is shown, not skipped.
    movie_test::clockMs = 9000;
    BinkDoFrame(b);
    const std::vector<uint32_t> got = movie_test::picture(b);
    // By 9000 the due time of the last frame has passed too, yet the picture is frame 3, which is
    // pattern 2 counted from 0.
    EXPECT_EQ(got[0], 0xFF000000u | movie_fixtures::movingPattern(16, 8, 2).pixels[0]);
    BinkClose(b);
}

// A device-less sound driver of the sound library stand-in.
class MovieSound : public ::testing::Test {
protected:
    void SetUp() override {
        // The device-less mode has to be chosen before AIL_quick_startup starts the driver. After
        // that nothing plays by itself, and the tests pull the sound through mix.
        resetSoundLibrary();
        setSoundDeviceless(true);
        ASSERT_NE(AIL_quick_startup(1, 0, 44100, 16, 2), 0);
        AIL_quick_handles(&driver, nullptr, nullptr);
    }
    void TearDown() override {
        // The movie library lets go of the driver before the sound library is reset, so it is not
        // left holding a handle to a driver that is gone.
        BinkSetSoundSystem(nullptr, nullptr);
        resetSoundLibrary();
    }
    // A frame is a left and right pair, so 300 frames give 600 values. Calls continue where the
    // last one stopped, which lets the tests compare successive stretches of a track.
    std::vector<int16_t> mix(uint32_t frames) {
        std::vector<int16_t> out(size_t(frames) * 2);
        EXPECT_TRUE(mixSoundFrames(out.data(), frames));
        return out;
    }
    static std::vector<uint8_t> withSound(const std::vector<int16_t>& sound, uint16_t channels, uint32_t rate) {
        movie_fixtures::Movie m = movie_fixtures::patternMovie(Codec::lossless, 16, 8, 5);
        m.sound = sound;
        m.channels = channels;
        m.soundRate = rate;
        return movie_fixtures::encode(m);
    }
    HDIGDRIVER driver = nullptr;
};

TEST_F(MovieSound, TheTrackStartsWithTheFirstFramePausesAndStops) {
    const std::vector<int16_t> track = sound_fixtures::noise(14700, 2, 5);
    const std::vector<uint8_t> bytes = withSound(track, 2, 44100);
    // The sound system is set before BinkOpen because the open itself takes the sound handle, as
    // the count of 1 below shows.
    EXPECT_EQ(BinkSetSoundSystem(&BinkOpenMiles, driver), 1);
    HBINK b = BinkOpen(bytes.data(), bytes.size(), BINKFROMMEMORY);
    ASSERT_NE(b, nullptr) << BinkGetError();
    BinkSummary s;
    BinkGetSummary(b, &s);
    EXPECT_EQ(s.hasSound, 1u);
    EXPECT_EQ(liveSoundHandles(), 1);
    // These 300 silent frames must not use up any of the track: the next mix is compared from its
    // very first sample.
    EXPECT_EQ(mix(300), std::vector<int16_t>(600, 0)) << "silent before the first frame";
    BinkDoFrame(b);
    // At the mixer's rate the track comes out as its samples.
    const std::vector<int16_t> first = mix(5000);
    // 5000 stereo frames are 10000 values. The pause keeps this position, so the 1000 frames mixed
    // after it are values 10000 to 12000.
    EXPECT_EQ(first, std::vector<int16_t>(track.begin(), track.begin() + 10000));
    BinkPause(b, 1);
    EXPECT_EQ(mix(300), std::vector<int16_t>(600, 0));
    BinkPause(b, 0);
    const std::vector<int16_t> more = mix(1000);
    EXPECT_EQ(more, std::vector<int16_t>(track.begin() + 10000, track.begin() + 12000));
    BinkClose(b);
    EXPECT_EQ(liveSoundHandles(), 0);
    // Only 6000 of the 14700 frames have been played, so the silence comes from closing the movie
    // and not from the end of the track.
    EXPECT_EQ(mix(300), std::vector<int16_t>(600, 0));
}

TEST_F(MovieSound, TracksAreResampledToTheMixer) {
    // Half a second of mono at half the mixer's rate. Played without resampling, its 500 Hz would
    // come out as 1000 Hz.
    const std::vector<uint8_t> bytes = withSound(sound_fixtures::tone(11025, 1, 22050, 500, 12000), 1, 22050);
    BinkSetSoundSystem(&BinkOpenMiles, driver);
    HBINK b = BinkOpen(bytes.data(), bytes.size(), BINKFROMMEMORY);
    ASSERT_NE(b, nullptr);
    BinkDoFrame(b);
    const std::vector<int16_t> out = mix(8820);
    // The mono track has to reach both output channels. The 8820 frames are 0.2 seconds, about 100
    // periods of the tone.
    for (size_t channel : {0u, 1u}) EXPECT_NEAR(movie_test::frequency(out, channel, 44100), 500.0, 5.0);
    int16_t peak = 0;
    for (int16_t v : out) peak = std::max<int16_t>(peak, v);
    EXPECT_GT(peak, 11000);
    BinkClose(b);
}

TEST_F(MovieSound, WithoutADriverMoviesAreSilent) {
    const std::vector<uint8_t> bytes = withSound(sound_fixtures::tone(4410, 2, 44100, 440, 9000), 2, 44100);
    // The order matters: the second pass shuts the driver down, and its handle is then refused
    // with 0 just as null is.
    for (bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "a driver shut down" : "no driver");
        HDIGDRIVER given = nullptr;
        if (stale) {
            given = driver;
            AIL_quick_shutdown();
        }
        EXPECT_EQ(BinkSetSoundSystem(&BinkOpenMiles, given), 0);
        HBINK b = BinkOpen(bytes.data(), bytes.size(), BINKFROMMEMORY);
        ASSERT_NE(b, nullptr);
        BinkSummary s;
        BinkGetSummary(b, &s);
        // The encoded movie does have a track. The summary tells whether this handle will play
        // sound, and without a driver it will not.
        EXPECT_EQ(s.hasSound, 0u);
        EXPECT_EQ(liveSoundHandles(), 0);
        BinkDoFrame(b);
        BinkClose(b);
    }
}

}  // namespace
