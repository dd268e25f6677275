/*
 * Plays small generated movies in the movie window and checks how the list advances, is skipped
 * and ends. Most tests queue their steps on the scripted application first and then enter doModal,
 * since the steps run frame by frame inside that modal loop. What is on screen is judged by one
 * pixel at the centre, which gives away both the movie and its frame. The player's file index and
 * handle are static, so every window must be closed before the next one opens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/play/app/play_gui_kit.h"
#include "morvane/image/image.h"
#include "support/temp_folder.h"
#include "support/warning_capture.h"
#include "tools/movie/movie_fixtures.h"
#include "play/gui/wmovie_window.h"

namespace {

using namespace gui_test;

constexpr uint32_t movieW = 32, movieH = 24;

// A movie whose frames are solid colours.
movie_fixtures::Movie solidMovie(const std::vector<uint32_t>& colours) {
    // Lossless coding lets the tests compare colours for exact equality. At 15 frames a second, a
    // list of four colours lasts 4/15 s, about 267 ms.
    movie_fixtures::Movie m;
    m.codec = movie_fixtures::Codec::lossless;
    m.rate = 15;
    for (uint32_t c : colours) {
        movie_fixtures::Picture p;
        p.width = movieW;
        p.height = movieH;
        p.pixels.assign(size_t(movieW) * movieH, c);
        m.frames.push_back(p);
    }
    return m;
}

// Two short movies "movie/a.bik" and "movie/b.bik" of distinct colours
// beside the GUI data; the movie window over the whole 320 x 240 screen.
class MovieWindowTest : public PlayKitTest {
protected:
    // The folder and its two files are made on the first call and shared by all later tests in the
    // process. The static flag's initialiser does the writing, so it has to come after the folder
    // it writes to.
    static const TempFolder& movies() {
        static const TempFolder folder("zem-movies");
        static const bool written = [] {
            folder.write("movie/a.bik", movie_fixtures::asString(movie_fixtures::encode(solidMovie(a))));
            folder.write("movie/b.bik", movie_fixtures::asString(movie_fixtures::encode(solidMovie(b))));
            return true;
        }();
        (void)written;
        return folder;
    }
    void SetUp() override {
        gui_test::PlayKitTest::SetUp();
        // The movie folder is added after the GUI data, separated by a semicolon, so that names
        // such as "movie/a.bik" resolve while the GUI data stays reachable.
        fileManager.setSearchPath(String((dataFolder().path() + ";" + movies().path()).c_str()));
    }

    WMovieWindow* open(const std::vector<const char*>& names) {
        auto* w = new WMovieWindow(manager, Rect{0, 0, manager->width(), manager->height()});
        std::vector<String> list;
        for (const char* n : names) list.emplace_back(n);
        w->setMovies(list);
        return w;
    }
    // The colour at the screen's centre, where the movie is drawn.
    uint32_t centre() {
        Image* screen = display->screenImage();
        PixelAccess access(screen);
        const Color c = screen->pixelAt(Point{screen->width() / 2, screen->height() / 2});
        // Packs the channels as 0xRRGGBB, the form of the colour lists: r = 0xc0 with g = b = 0
        // gives 0xc00000, the second frame of the first movie.
        return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }

    // No colour occurs twice, within a list or across the two, so a single pixel is enough to tell
    // which frame of which movie is showing.
    static inline const std::vector<uint32_t> a{0xff0000, 0xc00000, 0x800000, 0x400000};
    static inline const std::vector<uint32_t> b{0x0000ff, 0x0000c0, 0x000080, 0x000040};
    WarningCapture warnings;
};

TEST_F(MovieWindowTest, AnEmptyListClosesAtTheFirstDrawWithCancelAndTheCursorBack) {
    WMovieWindow* w = open({});
    EXPECT_FALSE(manager->isCursorVisible());
    app->idle(20);
    EXPECT_EQ(w->doModal(), closeCancel);
    // The 20 idle frames are only an upper bound; a count below 3 shows that the window closed by
    // itself instead of the script running out.
    EXPECT_LT(app->frames, 3);
    EXPECT_TRUE(manager->isCursorVisible());
    EXPECT_EQ(w->parent(), nullptr);
    app->clearQuit();
}

TEST_F(MovieWindowTest, AListThatFailsToStartAlsoGivesTheCursorBack) {
    WMovieWindow* w = open({"movie/missing.bik"});
    app->idle(20);
    EXPECT_EQ(w->doModal(), closeCancel);
    EXPECT_TRUE(manager->isCursorVisible());
    EXPECT_FALSE(w->isPlaying());
    EXPECT_TRUE(warnings.saw("Couldn't open bink file"));
    app->clearQuit();
}

TEST_F(MovieWindowTest, EscapeInTheFirstPlaysTheSecondFromItsStartAndInTheSecondCloses) {
    WMovieWindow* w = open({"movie/a.bik", "movie/b.bik"});
    std::vector<uint32_t> seen;
    int32_t escapeFrame = -1;
    app->then(nullptr);  // the first draw ends this frame
    app->then([&] {
        seen.push_back(centre());
        // The colour is read before the key is posted, so seen[0] belongs to the first movie and
        // seen[1] to the frame after the skip.
        postKeyPress(11);
    });
    for (int i = 0; i < 10; ++i) app->then([&] { seen.push_back(centre()); });
    app->then([&] {
        EXPECT_TRUE(w->isPlaying());
        EXPECT_FALSE(manager->isCursorVisible());
        escapeFrame = app->frames;
        postKeyPress(11);
    });
    app->idle(50);
    EXPECT_EQ(w->doModal(), closeCancel);
    app->clearQuit();
    // Closed by the tick of the frame that delivered the second Escape.
    EXPECT_EQ(app->frames, escapeFrame);
    EXPECT_TRUE(manager->isCursorVisible());
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], a[0]);
    // The first frame after the skip is the second movie's first.
    EXPECT_EQ(seen[1], b[0]);
    // A frame of the first movie after the skip would show as its second colour, 0xc00000.
    for (uint32_t c : seen) EXPECT_NE(c, a[1]) << "the first movie went on after Escape";
}

TEST_F(MovieWindowTest, TheListPlaysToItsEndAndCloses) {
    WMovieWindow* w = open({"movie/a.bik"});
    std::vector<uint32_t> seen;
    app->then(nullptr);  // the first draw ends this frame
    for (int i = 0; i < 60; ++i) app->then([&] { seen.push_back(centre()); });
    EXPECT_EQ(w->doModal(), closeCancel);
    app->clearQuit();
    // Ending before the 60 queued steps are used up proves that the end of the list closed the
    // window.
    EXPECT_LT(app->frames, 60);
    EXPECT_TRUE(manager->isCursorVisible());
    // Every frame of the movie was shown, in order.
    std::vector<uint32_t> distinct;
    // The screen may be sampled several times per movie frame, so runs of one colour are
    // collapsed: ff0000, ff0000, c00000 becomes ff0000, c00000. A skipped or repeated movie frame
    // would still make the result differ from the list.
    for (uint32_t c : seen)
        if (distinct.empty() || distinct.back() != c) distinct.push_back(c);
    EXPECT_EQ(distinct, a);
}

TEST_F(MovieWindowTest, SkipKeysAndMousePressesSkipAndEveryOtherKeyIsConsumedWithoutEffect) {
    struct Case {
        const char* name;
        int32_t key;  // -1: a mouse press
        bool skips;
    };
    const Case cases[] = {{"Return", 10, true},   {"Escape", 11, true},  {"Space", 32, true},
                          {"keypad Enter", 155, true}, {"mouse press", -1, true}, {"A", 65, false},
                          {"F1", 128, false},     {"Tab", 9, false},     {"key 0", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WMovieWindow* w = open({"movie/a.bik", "movie/b.bik"});
        // This test drives single frames and calls the handlers directly, without doModal, so that
        // it can read their return values.
        frame();  // the first draw starts the list
        ASSERT_TRUE(w->isPlaying());
        ASSERT_EQ(MoviePlayer::fileIndex, 0);
        // Key codes go up to 155 and fit a uint8_t; the -1 of the mouse case takes the other
        // branch and is never cast.
        const bool consumed = c.key < 0 ? w->onMousePress(Point{5, 5}, 2, 0) : w->onKeyPress(uint8_t(c.key), 0, 0);
        EXPECT_TRUE(consumed);
        EXPECT_EQ(MoviePlayer::fileIndex, c.skips ? 1 : 0);
        // Closes the window before the next case, which expects the shared file index to start at
        // 0 again.
        w->stop();
        frame();
        EXPECT_EQ(w->parent(), nullptr);
    }
}

TEST_F(MovieWindowTest, StopWhileFramesRemainClosesOnTheNextTick) {
    WMovieWindow* w = open({"movie/a.bik"});
    int32_t stopFrame = -1;
    app->then(nullptr);
    app->then([&] {
        // Makes sure the movie has not run out by itself, or the close below would prove nothing
        // about stop.
        EXPECT_FALSE(w->player().isDone());
        stopFrame = app->frames;
        w->stop();
    });
    app->idle(50);
    EXPECT_EQ(w->doModal(), closeCancel);
    app->clearQuit();
    EXPECT_EQ(app->frames, stopFrame);
    EXPECT_TRUE(manager->isCursorVisible());
    // The shared movie handle must be gone once the window has closed, even though the movie was
    // cut short.
    EXPECT_EQ(MoviePlayer::bink, nullptr);
}

}  // namespace
