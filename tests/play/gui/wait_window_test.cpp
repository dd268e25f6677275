// The wait window: its layout, its black fill with or without the picture,
// the 100 ms schedule of its reports on the kit's clock, and the one turn
// of the application each drawn report runs while the job is in its call.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "play/widgets/wmisc_gui.h"
#include "morvane/gui/gui_image.h"
#include "morvane/gui/wpicture.h"
#include "morvane/image/image_zar.h"
#include "morvane/format/format_manager.h"
#include "play_kit.h"

using namespace play_test;

namespace {

class WaitWindow : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        // The application's turns must not move the clock the schedule reads.
        app->msPerFrame = 0;
    }
    // Moves the kit's clock.
    static void advance(uint32_t ms) { gui_test::clockMs() += ms; }
    // Reports the fraction; whether it ran a turn of the application.
    bool report(WZEMStatus& w, float fraction) {
        const int32_t before = app->frames;
        w.setFraction(fraction);
        const int32_t turns = app->frames - before;
        EXPECT_LE(turns, 1);
        return turns == 1;
    }
    Color pixel(int32_t x, int32_t y) const { return display->image()->pixelAt(Point{x, y}); }
};

TEST_F(WaitWindow, CentredWithPictureBarAndTextInOrder) {
    auto* parent = new WWindow(manager, Rect{0, 0, 1000, 700});
    auto* w = new WZEMStatus(parent);
    EXPECT_EQ(w->rect(), (Rect{100, 50, 900, 650}));
    ASSERT_TRUE(w->picture()->image());
    EXPECT_EQ(w->picture()->image(), RefPtr<ImageZAR>(cachedGuiImage(String("gui/wait/wait.jpg"))).get());
    EXPECT_EQ(w->picture()->rect(), (Rect{0, 0, 800, 600}));
    EXPECT_EQ(w->bar()->rect(), (Rect{20, 525, 780, 543}));
    EXPECT_EQ(w->bar()->fillWidth(), 0);
    EXPECT_EQ(w->textWindow()->rect(), (Rect{25, 525, 225, 543}));
    EXPECT_EQ(w->textWindow()->justification(), 0);
    EXPECT_TRUE(w->textWindow()->text().isEmpty());
    // The text lies over the bar's left end, drawn after it.
    EXPECT_EQ(w->picture()->nextSibling(), w->bar());
    EXPECT_EQ(w->bar()->nextSibling(), w->textWindow());
    EXPECT_FALSE(w->isCancelled());
    w->setText(String("noSuchKey"));
    EXPECT_EQ(gui_test::stdString(w->textWindow()->text()), "noSuchKey");
    language.guiText.insert(String("wait_saving"), String("Saving..."));
    w->setText(String("wait_saving"));
    EXPECT_EQ(gui_test::stdString(w->textWindow()->text()), "Saving...");
}

TEST_F(WaitWindow, WithoutItsPictureTheBlackWindowKeepsBarAndText) {
    // The picture taken out of the set for this test only.
    const std::filesystem::path file = std::filesystem::path(gui_test::dataFolder().path()) / "gui/wait/wait.jpg";
    struct Aside {
        std::filesystem::path file, aside;
        ~Aside() { std::filesystem::rename(aside, file); }
    } away{file, file.string() + ".aside"};
    std::filesystem::rename(away.file, away.aside);
    imageFormatManager.cache().clear();
    auto* w = new WZEMStatus(manager);
    EXPECT_EQ(w->picture()->image(), nullptr);
    advance(1);
    w->setText(String("noSuchKey"));
    EXPECT_TRUE(report(*w, 0.5f));
    EXPECT_EQ(pixel(400, 300), (Color{0, 0, 0, 255}));
    EXPECT_EQ(pixel(5, 5), (Color{0, 0, 0, 255}));
    // The bar's frame and fill are drawn over the black.
    EXPECT_NE(pixel(20 + 1, 525 + 1), (Color{0, 0, 0, 255}));
    EXPECT_EQ(w->bar()->fillWidth(), 378);
}

TEST_F(WaitWindow, ReportsKeepTheHundredMillisecondSchedule) {
    auto* w = new WZEMStatus(manager);
    const int64_t start = getTimeMs();
    EXPECT_EQ(w->nextRedrawMs(), start);
    struct Case {
        uint32_t advanceMs;  // before the report
        float fraction;
        bool draws;
        int64_t nextDue;  // after the report, from the construction time
    };
    const Case cases[] = {
        {0, 0.1f, false, 0},      // the clock has not passed the construction time
        {1, 0.1f, true, 100},     // it has
        {50, 0.2f, false, 100},   // within the first 100 ms
        {49, 0.3f, false, 100},   // at the due time, not past it
        {1, 0.3f, true, 200},
        {350, 0.4f, true, 300},   // after a long stretch: each report draws
        {0, 0.4f, true, 400},
        {0, 0.4f, true, 500},
        {0, 0.4f, false, 500},    // caught up
        {0, 1.0f, true, 600},     // the last report always shows
        {0, 1.0f, false, 600},    // once
        {0, 0.5f, false, 600},    // clears the flag, not due
        {150, 0.5f, true, 700},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        advance(c.advanceMs);
        EXPECT_EQ(report(*w, c.fraction), c.draws);
        EXPECT_EQ(w->nextRedrawMs() - start, c.nextDue);
    }
}

TEST_F(WaitWindow, TheCompletedFlagIsSharedByEveryWaitWindow) {
    auto* first = new WZEMStatus(manager);
    advance(1);
    EXPECT_TRUE(report(*first, 1.0f));
    EXPECT_TRUE(WZEMStatus::completed());
    delete first;
    auto* second = new WZEMStatus(manager);
    advance(1);
    EXPECT_FALSE(report(*second, 1.0f));  // already shown by the first
    EXPECT_TRUE(report(*second, 0.5f));
    EXPECT_FALSE(WZEMStatus::completed());
}

// A job inside one call: each report that draws runs the three steps once
// and presents the new bar before the job goes on.
TEST_F(WaitWindow, EachDrawIsOneTurnThatPresentsTheBarInsideTheJob) {
    auto* w = new WZEMStatus(manager);
    struct Seen {
        int32_t frames, processes, renders;
        size_t flushes;
        int32_t fill;
        Color inside, beyond;
    };
    std::vector<Seen> seen;
    auto job = [&](Status& status) {
        for (int32_t step = 1; step <= 4; ++step) {
            advance(101);
            status.setProgress(step, 4);
            const int32_t fill = w->bar()->fillWidth();
            seen.push_back(Seen{app->frames, app->processes, app->renders, display->flushes.size(), fill,
                                pixel(20 + 2 + fill - 1, 534), pixel(20 + 2 + fill, 534)});
        }
    };
    const int32_t frames = app->frames, processes = app->processes, renders = app->renders;
    job(*w);
    ASSERT_EQ(seen.size(), 4u);
    const Color fillColour = display->image()->pixelAt(Point{20 + 2, 534});
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[size_t(i)].frames, frames + i + 1);
        EXPECT_EQ(seen[size_t(i)].processes, processes + i + 1);
        EXPECT_EQ(seen[size_t(i)].renders, renders + i + 1);
        EXPECT_EQ(seen[size_t(i)].fill, 756 * (i + 1) / 4);
        EXPECT_EQ(seen[size_t(i)].inside, fillColour);
        if (i < 3) {
            EXPECT_NE(seen[size_t(i)].beyond, fillColour);
        }
        if (i > 0) {
            EXPECT_GT(seen[size_t(i)].flushes, seen[size_t(i - 1)].flushes);
        }
    }
}

}  // namespace
