// The movie player over movies encoded at start-up, into screens in memory:
// surface types, centring, redrawn rectangles, lists of files, where files
// come from, failures, and the music and the movie's sound.
#include "morvane/movie/movie_player.h"

#include <gtest/gtest.h>

#include "morvane/file/ram_file.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/sound/sound_manager.h"
#include "tests/morvane/movie/movie_player_fixture.h"
#include "platform/sound/sound_library.h"
#include "tools/sound/sound_fixtures.h"

using namespace movie_test;
using movie_fixtures::Codec;
using movie_fixtures::Picture;

namespace {

using Player = MoviePlayerTest;

// Fails the player's lock, as a lost surface would.
class UnlockableImage : public Image32Masked {
public:
    // The image is as large as the other test screens, so the failing lock is the only thing that
    // can stop the player.
    UnlockableImage() : Image32Masked(PixelFormat::format32(), Size{64, 48}) {}
    bool lock() override { return false; }
};

TEST_F(Player, CopiesIntoScreensOfTheThreeFormatsAndRefusesOthers) {
    const uint32_t frames = 4;
    // The lossless codec lets every frame be compared with its source picture pixel for pixel,
    // apart from the rounding that stored() applies for 16-bit screens.
    const std::string name = writeMovie("movie/intro.bik", movie_fixtures::patternMovie(Codec::lossless, 48, 32, frames));
    struct Case {
        const char* name;
        // Returns a new image whose reference screenOf() takes over, so each case draws on a fresh
        // screen.
        Image* (*make)();
        bool plays;
    };
    const Case cases[] = {
        {"32 bits, red high", [] { return static_cast<Image*>(Image32::create(64, 48)); }, true},
        {"5-5-5", [] { return static_cast<Image*>(Image16::create(PixelFormat::format555(), Size{64, 48})); }, true},
        {"5-6-5", [] { return static_cast<Image*>(Image16::create(PixelFormat::format565(), Size{64, 48})); }, true},
        {"32 bits, red low",
         [] { return static_cast<Image*>(Image32Masked::create(PixelFormat(32, 0xFF, 0xFF00, 0xFF0000), Size{64, 48})); },
         false},
        {"24 bits", [] { return static_cast<Image*>(Image24::create(Size{64, 48})); }, false},
        {"8 bits", [] { return static_cast<Image*>(Image8Gray::create(64, 48)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        MemoryDisplay display(screenOf(c.make()));
        Image* screen = display.screenImage();
        // (20, 20) lies inside the movie's area, which runs from (8, 8) to (56, 40), so a copy
        // into a refused surface would show here.
        const Color untouched = screen->pixelAt(Point{20, 20});
        // play() succeeds for the refused formats too. The surface is judged only when an update
        // tries to draw.
        ASSERT_TRUE(player.play(&display, list({name})));
        const Point at{8, 8};
        for (uint32_t i = 0; i < frames; ++i) {
            step(&window);
            // One update is enough to make the player refuse the surface; there are no frames to
            // compare after it.
            if (!c.plays) break;
            EXPECT_EQ(mismatches(screen, movie_fixtures::movingPattern(48, 32, i), at), 0) << "frame " << i + 1;
        }
        if (c.plays) {
            EXPECT_TRUE(player.isDone());
            EXPECT_NE(MoviePlayer::bink, nullptr) << "the last frame stays open";
            EXPECT_EQ(warnings.count(), 0u);
            // Nothing outside the movie was touched.
            EXPECT_EQ(screen->pixelAt(Point{7, 7}), stored(screen, 0x030201));
            // (56, 40) is the first pixel past the bottom right corner, 8 + 48 and 8 + 32.
            // 0x030201 is the marker colour with its lowest byte first.
            EXPECT_EQ(screen->pixelAt(Point{56, 40}), stored(screen, 0x030201));
        } else {
            EXPECT_TRUE(warnings.saw("invalid surface"));
            // A refused surface closes the movie, unlike reaching the last frame, which leaves it
            // open.
            EXPECT_EQ(MoviePlayer::bink, nullptr);
            EXPECT_TRUE(player.isDone());
            EXPECT_EQ(screen->pixelAt(Point{20, 20}), untouched) << "nothing copied";
        }
        player.close();
    }
}

TEST_F(Player, CentresTheMovieAndClipsWhatIsLarger) {
    struct Case {
        uint32_t width, height;
        int32_t screenWidth, screenHeight;
        Point at;
    };
    // The place is half the difference in size: (800 - 640) / 2 = 80, and (800 - 1024) / 2 = -112
    // for a movie wider than the screen. An odd difference is cut down, so (64 - 47) / 2 gives 8.
    const Case cases[] = {
        {640, 480, 800, 600, {80, 60}},
        {1024, 768, 800, 600, {-112, -84}},
        {47, 31, 64, 48, {8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::string name =
            writeMovie("movie/centre.bik", movie_fixtures::patternMovie(Codec::lossless, c.width, c.height, 2));
        MemoryDisplay display(screenOf(Image32::create(c.screenWidth, c.screenHeight)));
        Image* screen = display.screenImage();
        // Cleared so that the single call expected below belongs to this case.
        window.calls.clear();
        ASSERT_TRUE(player.play(&display, list({name})));
        EXPECT_EQ(player.movieWidth, int32_t(c.width));
        EXPECT_EQ(player.movieHeight, int32_t(c.height));
        step(&window);
        // Only the part on the screen is compared, so for the 1024 x 768 movie this starts at
        // source pixel (112, 84).
        EXPECT_EQ(mismatches(screen, movie_fixtures::movingPattern(c.width, c.height, 0), c.at), 0);
        // The first frame is redrawn whole, as far as it is on the screen.
        const Rect shown = Rect{c.at.x, c.at.y, c.at.x + int32_t(c.width), c.at.y + int32_t(c.height)}.intersection(
            Rect{0, 0, c.screenWidth, c.screenHeight});
        ASSERT_EQ(window.calls.size(), 1u);
        EXPECT_EQ(window.calls[0], std::vector<Rect>{shown});
        // A movie larger than the screen leaves no pixel beside it to look at.
        if (c.at.x > 0) {
            EXPECT_EQ(screen->pixelAt(Point{c.at.x - 1, c.at.y}), stored(screen, 0x030201));
            EXPECT_EQ(screen->pixelAt(Point{c.at.x, c.at.y - 1}), stored(screen, 0x030201));
        }
        step(&window);
        EXPECT_EQ(mismatches(screen, movie_fixtures::movingPattern(c.width, c.height, 1), c.at), 0);
        // Later frames report only what changed, and those rectangles have to be clipped to the
        // screen as well.
        for (const Rect& r : window.calls.back()) EXPECT_TRUE(shown.covers(r)) << "outside the screen";
        player.close();
    }
}

TEST_F(Player, RedrawsOnlyTheChangedRectanglesAtTheMoviesPlace) {
    // A 160 x 120 movie on a 320 x 240 screen stands at (80, 60); its frames
    // change only inside (10, 20) sized 30 x 40.
    movie_fixtures::Movie m;
    for (uint32_t i = 0; i < 4; ++i) m.frames.push_back(movie_fixtures::changingBox(160, 120, i, 10, 20, 30, 40));
    const std::string name = writeMovie("movie/box.bik", m);
    MemoryDisplay display(screenOf(Image32::create(320, 240)));
    ASSERT_TRUE(player.play(&display, list({name})));
    for (uint32_t i = 0; i < 4; ++i) step(&window);
    ASSERT_EQ(window.calls.size(), 4u);
    // A Rect holds its left, top, right and bottom edges, so 160 x 120 at (80, 60) ends at (240,
    // 180).
    EXPECT_EQ(window.calls[0], std::vector<Rect>{(Rect{80, 60, 240, 180})});
    // The box moves with the movie: (10, 20) plus (80, 60) is (90, 80), and 30 x 40 more ends at
    // (120, 120).
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(window.calls[i], std::vector<Rect>{(Rect{90, 80, 120, 120})});
    EXPECT_EQ(mismatches(display.screenImage(), m.frames[3], Point{80, 60}), 0);
}

// Two files of different pictures: which frame of which is on the screen.
class TwoFiles : public Player {
protected:
    void SetUp() override {
        // The base set-up comes first because it points the search path at the folder these movies
        // are written to.
        Player::SetUp();
        for (uint32_t i = 0; i < 3; ++i) a.frames.push_back(movie_fixtures::movingPattern(32, 16, i));
        // Starting at pattern 20 keeps these pictures apart from those of the first file, so
        // shown() can name a frame without doubt.
        for (uint32_t i = 0; i < 2; ++i) b.frames.push_back(movie_fixtures::movingPattern(32, 16, 20 + i));
        writeMovie("movie/a.bik", a);
        writeMovie("movie/b.bik", b);
    }
    // "a1".."a3", "b1", "b2", or "?" for anything else.
    std::string shown() {
        // A 32 x 16 movie on the 64 x 48 screen is centred at (16, 16). A frame counts as shown
        // only if not one pixel differs.
        for (size_t i = 0; i < a.frames.size(); ++i)
            if (mismatches(display.screenImage(), a.frames[i], Point{16, 16}) == 0) return "a" + std::to_string(i + 1);
        for (size_t i = 0; i < b.frames.size(); ++i)
            if (mismatches(display.screenImage(), b.frames[i], Point{16, 16}) == 0) return "b" + std::to_string(i + 1);
        return "?";
    }
    movie_fixtures::Movie a, b;
    MemoryDisplay display{screenOf(Image32::create(64, 48))};
};

TEST_F(TwoFiles, PlayEachToItsLastFrameInOrder) {
    ASSERT_TRUE(player.play(&display, list({"movie/a.bik", "movie/b.bik"})));
    std::vector<std::string> seen;
    std::vector<bool> done;
    // Five frames and one step more: the last step must change nothing. The player becomes done on
    // the step that draws b2, not on the one after it, and the end of the first file does not
    // count as done.
    for (int i = 0; i < 6; ++i) {
        step(&window);
        seen.push_back(shown());
        done.push_back(player.isDone());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2", "a3", "b1", "b2", "b2"}));
    EXPECT_EQ(done, (std::vector<bool>{false, false, false, false, true, true}));
    EXPECT_NE(MoviePlayer::bink, nullptr);
}

TEST_F(TwoFiles, NextFileStartsTheNextFromItsFirstFrameAndStopsAtTheEnd) {
    ASSERT_TRUE(player.play(&display, list({"movie/a.bik", "movie/b.bik"})));
    step(&window);
    EXPECT_EQ(shown(), "a1");
    // Skips a2 and a3. The player is not done, as the second file has yet to play.
    player.nextFile();
    EXPECT_FALSE(player.isDone());
    step(&window);
    EXPECT_EQ(shown(), "b1");
    platform::HBINK open = MoviePlayer::bink;
    // With no file left, the open movie is kept and the player only reports that it is done. The
    // next update still moves on from b1 to b2, so being done does not stop the drawing.
    player.nextFile();  // past the last file
    EXPECT_EQ(MoviePlayer::bink, open);
    EXPECT_TRUE(player.isDone());
    step(&window);
    EXPECT_EQ(shown(), "b2");
}

TEST_F(Player, OpensFromMemoryElseByTheCorePath) {
    const movie_fixtures::Movie m = movie_fixtures::patternMovie(Codec::lossless, 16, 8, 2);
    MemoryDisplay display(screenOf(Image32::create(16, 8)));
    // Under the search path: read into memory and held.
    writeMovie("movie/memory.bik", m);
    ASSERT_TRUE(player.play(&display, list({"movie/memory.bik"})));
    // The movie plays from this copy in memory, so the player holds it until close().
    EXPECT_NE(dynamic_cast<RamFile*>(player.heldFile), nullptr);
    player.close();
    EXPECT_EQ(player.heldFile, nullptr);

    // Elsewhere: "core/" and the name, from the working folder.
    TempFolder work;
    // This folder is not on the search path, so the lookup there fails and the player turns to the
    // working folder.
    const std::vector<uint8_t> bytes = movie_fixtures::encode(m);
    work.write("core/movie/path.bik", movie_fixtures::asString(bytes));
    work.write("outside.bik", movie_fixtures::asString(bytes));
    // Declared after the folder it enters, so it is destroyed first and the program has left the
    // folder before that is removed.
    ScopedFolder inWork(work.path());
    // The backslash has to be turned into a slash for core/movie/path.bik to be found.
    ASSERT_TRUE(player.play(&display, list({"movie\\path.bik"})));
    // Opened by its path, the movie needs no file held in memory.
    EXPECT_EQ(player.heldFile, nullptr);
    step(&window);
    EXPECT_EQ(mismatches(display.screenImage(), m.frames[0], Point{0, 0}), 0);
    player.close();
    // A name that leaves the folder is never tried there.
    warnings.clear();
    // "core/../outside.bik" would lead to a file that does exist, so this failure comes from
    // refusing the name and not from a missing file.
    EXPECT_FALSE(player.play(&display, list({"../outside.bik"})));
    EXPECT_TRUE(warnings.saw("Couldn't open bink file"));
    EXPECT_TRUE(player.isDone());
}

TEST_F(Player, FailuresWarnAndClose) {
    const std::string name = writeMovie("movie/a.bik", movie_fixtures::patternMovie(Codec::lossless, 16, 8, 3));
    // An empty list fails before the missing display matters, and leaves the player done.
    EXPECT_FALSE(player.play(nullptr, {}));
    EXPECT_TRUE(player.isDone());

    // The first file is opened inside play(), so a missing one is reported there and not at the
    // first update.
    EXPECT_FALSE(player.play(nullptr, list({"movie/missing.bik"})));
    EXPECT_TRUE(warnings.saw("Couldn't open bink file"));
    EXPECT_TRUE(player.isDone());

    struct Case {
        const char* name;
        RefPtr<Image> screen;
    };
    // Neither screen is touched by play(). The player first needs its pixels in update(), which is
    // why play() still succeeds below.
    const Case cases[] = {{"no screen image", RefPtr<Image>()}, {"a lock that fails", RefPtr<Image>(new UnlockableImage)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        MemoryDisplay display(c.screen);
        ASSERT_TRUE(player.play(&display, list({name})));
        step(&window);
        EXPECT_TRUE(warnings.saw("Movie Player could not lock display"));
        EXPECT_EQ(MoviePlayer::bink, nullptr);
        EXPECT_EQ(player.heldFile, nullptr);
        EXPECT_TRUE(player.isDone());
        // The movie is already closed, so an update has to cope with having none. The window's
        // calls are not cleared between the cases, so the check below covers every step so far.
        step(&window);  // nothing more happens
        EXPECT_EQ(window.calls.size(), 0u);
    }
}

TEST_F(Player, OneMovieAtATime) {
    const std::string name = writeMovie("movie/a.bik", movie_fixtures::patternMovie(Codec::lossless, 16, 8, 3));
    MemoryDisplay display(screenOf(Image32::create(16, 8)));
    ASSERT_TRUE(player.play(&display, list({name})));
    // The second call replaces the movie of the first, so the count stays at 1 instead of growing
    // to 2.
    ASSERT_TRUE(player.play(&display, list({name})));
    EXPECT_EQ(platform::openMovieCount(), 1) << "the earlier movie was closed";
    {
        // The open movie is shared by all players: starting one here closes the movie that the
        // fixture's player had open. When this player goes out of scope its own movie closes too,
        // which leaves none.
        MoviePlayer other;
        ASSERT_TRUE(other.play(&display, list({name})));
        EXPECT_EQ(platform::openMovieCount(), 1);
    }
    EXPECT_EQ(platform::openMovieCount(), 0) << "the player that opened it closed it as it went";
}

// The program's sound manager, started device-less, with music playing.
class WithSound : public Player {
protected:
    void SetUp() override {
        Player::SetUp();
        // The library is reset and switched to run without a device before init(), so the manager
        // starts in that state and the test needs no sound hardware.
        platform::resetSoundLibrary();
        platform::setSoundDeviceless(true);
        ASSERT_TRUE(soundManager.init());
        const std::string music = folder.write(
            "music/track.wav", sound_fixtures::asString(sound_fixtures::wave16(sound_fixtures::tone(44100, 2, 44100, 220, 8000), 2, 44100)));
        soundManager.playMusicFile(String(music.c_str()));
        // The music must really be playing here, or finding it stopped later would prove nothing.
        ASSERT_EQ(platform::AIL_stream_status(soundManager.stream), platform::SMP_PLAYING);
    }
    void TearDown() override {
        // The movie closes while the sound manager and the library are still up. The base class
        // calls close() again, which does no harm on a closed player.
        player.close();
        soundManager.shutdown();
        platform::resetSoundLibrary();
        Player::TearDown();
    }
};

TEST_F(WithSound, TheMusicPausesWhileAMoviePlaysItsSound) {
    // With nothing to play the music must go on, so the pause may only come once there is a movie.
    EXPECT_FALSE(player.play(nullptr, {}));
    EXPECT_EQ(platform::AIL_stream_status(soundManager.stream), platform::SMP_PLAYING) << "an empty list leaves it";

    movie_fixtures::Movie m = movie_fixtures::patternMovie(Codec::lossless, 16, 8, 3);
    // 8820 frames at 44100 a second are 0.2 s of sound, more than the 2000 frames mixed below.
    m.sound = sound_fixtures::noise(8820, 2, 3);
    m.channels = 2;
    m.soundRate = 44100;
    const std::string name = writeMovie("movie/loud.bik", m);
    MemoryDisplay display(screenOf(Image32::create(16, 8)));
    ASSERT_TRUE(player.play(&display, list({name})));
    EXPECT_EQ(platform::AIL_stream_status(soundManager.stream), platform::SMP_STOPPED);
    step(&window);
    // 2000 frames of two channels are 4000 samples. They must equal the start of the movie's track
    // exactly, so any music still mixed in would show.
    std::vector<int16_t> out(2000 * 2);
    ASSERT_TRUE(platform::mixSoundFrames(out.data(), 2000));
    EXPECT_EQ(out, std::vector<int16_t>(m.sound.begin(), m.sound.begin() + 4000)) << "the track alone";
    player.close();
    // close() leaves the music paused, so restarting it is up to the caller.
    EXPECT_EQ(platform::AIL_stream_status(soundManager.stream), platform::SMP_STOPPED) << "not resumed here";
}

}  // namespace
