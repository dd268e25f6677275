// Buttons through the window manager: the interface click, capture and the
// press events of WButton, the faces drawn, image buttons, and the timing of
// a held WSpeedButton on a clock the test steps.
#include <gtest/gtest.h>

#include <functional>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/gui/wbutton.h"
#include "morvane/image/image_zar.h"

namespace {

using gui_test::Canvas;
using gui_test::RecordingContext;
using gui_test::WidgetTest;

// Feeds mouse input through the window manager to buttons and checks their pressed state, capture,
// sounds, posted events and drawn faces. A press event is posted, so a test has to flush or
// process the event queue before the recorder shows it, while the click sound can be read straight
// after the press. Faces are drawn into canvases or recording contexts in the button's own
// coordinates, separate from the screen. The speed button test works differently: it queues steps
// on the app, and its clock advances as the script runs.
class ButtonTest : public WidgetTest {
protected:
    // The rectangle is 80 by 24 with its corner at (10, 10), so a screen point such as (20, 20) is
    // (10, 10) inside the button. The canvases and event coordinates in the tests depend on that
    // offset.
    WButton* make(const char* caption = "Fire") {
        return new WButton(manager, Rect{10, 10, 90, 34}, recorder.callback(), String(caption));
    }
};

TEST_F(ButtonTest, RightPressPlaysTheClickAndChangesNothingElse) {
    WButton* b = make();
    // The pointer is brought over the button and the redraw flag emptied first. Otherwise a redraw
    // caused by the pointer arriving could be mistaken for one caused by the press.
    move(20, 20);
    frame();
    takeDirty();
    press(20, 20, 2);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_TRUE(gui_test::isInterfaceClick(clicks[0]));
    EXPECT_FALSE(b->isPressed());
    EXPECT_FALSE(b->holdsMouseCapture());
    EXPECT_FALSE(takeDirty());
    release(20, 20, 2);
    flush();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(ButtonTest, ReleasedOutsideFiresNothing) {
    WButton* b = make();
    press(20, 20);
    EXPECT_TRUE(b->isPressed());
    EXPECT_TRUE(b->holdsMouseCapture());
    // The button still has to hear about this move although the pointer is far outside it, which
    // is what the capture is for.
    move(200, 200);
    EXPECT_FALSE(b->isPressed());
    release(200, 200);
    flush();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(b->holdsMouseCapture());
    // The manager carries a capture flag of its own, so both ends are checked after the release.
    EXPECT_FALSE(manager->stateFlags() & WWindow::holdsCapture);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_TRUE(gui_test::isInterfaceClick(clicks[0]));
}

TEST_F(ButtonTest, BackInsideFiresOnceWithTheReleasePointAtTheNextFlush) {
    WButton* b = make();
    press(20, 20);
    move(200, 200);
    EXPECT_FALSE(b->isPressed());
    move(30, 25);
    EXPECT_TRUE(b->isPressed());
    // The release point differs from the press and from the last move, so the event shows which
    // one it carries: (40, 30) less the corner (10, 10) is (30, 20), where the last move would
    // give (20, 15).
    release(40, 30);
    EXPECT_FALSE(b->isPressed());
    EXPECT_TRUE(recorder.events.empty()) << "posted, not delivered inside the handler";
    eventManager.processEvents();
    const auto presses = recorder.of<ButtonPressEvent>();
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0]->button, b);
    EXPECT_EQ(presses[0]->x, 30);
    EXPECT_EQ(presses[0]->y, 20);
    EXPECT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(clicks.size(), 1u);
}

// The pressed face is the style's sunken bevel; the caption moves by (1, 1).
TEST_F(ButtonTest, PressedFramedFace) {
    WButton* b = make();
    const Color paper{1, 2, 3, 255};
    // The three canvases start with the same paper colour, so pixels nobody paints compare equal.
    Canvas up(80, 24, paper), down(80, 24, paper), model(80, 24, paper);
    b->draw(up.dc);
    press(20, 20);
    ASSERT_TRUE(b->isPressed());
    b->draw(down.dc);
    // The model holds the pressed frame without a caption. It is the reference for the pixels of
    // the pressed face that are not ink.
    gui_test::paintFrameModel(model.dc, *style, gui_test::painterCases()[4], Rect{0, 0, 80, 24}, true);

    const Color ink = guiColor(style->buttonText);
    int32_t inkUp = 0, inkDown = 0;
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
            if (up.at(x, y) == ink) ++inkUp;
            if (down.at(x, y) == ink) {
                ++inkDown;
                // These two asserts also keep the lookup at (x - 1, y - 1) inside the canvas.
                ASSERT_GT(x, 0);
                ASSERT_GT(y, 0);
                EXPECT_EQ(up.at(x - 1, y - 1), ink);
            } else {
                EXPECT_EQ(down.at(x, y), model.at(x, y));
            }
        }
    // Guards against a caption that was not drawn, for which the loop would have no ink to
    // compare.
    EXPECT_GT(inkDown, 20);
    // The loop maps each pressed ink pixel to a different raised one. With equal counts no raised
    // pixel is left over, so the whole caption has moved and none of it was clipped.
    EXPECT_EQ(inkUp, inkDown);
    EXPECT_FALSE(b->isTransparent());
}

TEST_F(ButtonTest, FramelessCaptionBrightensWhilePressed) {
    auto* b = new WButton(manager, Rect{10, 10, 90, 34}, recorder.callback(), style->normalFont, String("Go"), false,
                          Vec3{0.5f, 0.5f, 0.5f}, 2, false);
    EXPECT_TRUE(b->isTransparent());
    RecordingContext idle, held;
    b->draw(idle);
    press(20, 20);
    b->draw(held);
    // The two letters are recorded as one entry, so a single tint and position stand for the whole
    // caption.
    ASSERT_EQ(idle.glyphs.size(), 1u);
    ASSERT_EQ(held.glyphs.size(), 1u);
    EXPECT_FLOAT_EQ(idle.glyphs[0].tint.x, 0.5f);
    for (float c : {held.glyphs[0].tint.x, held.glyphs[0].tint.y, held.glyphs[0].tint.z}) EXPECT_FLOAT_EQ(c, 0.9f);
    EXPECT_EQ(held.glyphs[0].at, idle.glyphs[0].at) << "a frameless caption does not move";
    // No bevel: nothing but the caption reaches the screen.
    Canvas canvas(80, 24, Color{1, 2, 3, 255});
    // The button is still held from the press above, so this covers the pressed face, where a
    // framed button would show its bevel.
    b->draw(canvas.dc);
    EXPECT_EQ(canvas.at(0, 0), (Color{1, 2, 3, 255}));
    EXPECT_EQ(canvas.at(79, 23), (Color{1, 2, 3, 255}));
}

TEST_F(ButtonTest, SettersRedrawOnlyOnChange) {
    WButton* b = make();
    auto* image = new WImageButton(manager, Point{100, 10}, recorder.callback(), String("gui/btn/pin_up"),
                                   String("gui/btn/pin_dn"), false);
    // The rows run in order on the same two widgets, and each "same" row relies on the value still
    // being the one set at construction. The two colour setters differ: setCaptionColor() redraws
    // even for an equal colour, setLabelColour() does not.
    struct Case {
        const char* name;
        std::function<void()> change;
        bool redraws;
    } const cases[] = {
        {"same caption", [&] { b->setCaption(String("Fire")); }, false},
        {"caption differing in case", [&] { b->setCaption(String("fire")); }, true},
        {"same justification", [&] { b->setJustification(2); }, false},
        {"justification", [&] { b->setJustification(0); }, true},
        {"same underline", [&] { b->setUnderline(false); }, false},
        {"underline", [&] { b->setUnderline(true); }, true},
        {"caption colour, unchanged", [&] { b->setCaptionColor(b->captionColor()); }, true},
        {"label colour, unchanged", [&] { image->setLabelColour(image->captionColor()); }, false},
        {"label colour", [&] { image->setLabelColour(Vec3{1.0f, 0.0f, 0.0f}); }, true},
        {"same label justification", [&] { image->setLabelJustification(2); }, false},
        {"label justification", [&] { image->setLabelJustification(1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what construction or the previous row left behind, so the flag read below belongs
        // to this change.
        takeDirty();
        c.change();
        EXPECT_EQ(takeDirty(), c.redraws);
    }
    EXPECT_EQ(image->justification(), 1);
    EXPECT_EQ(image->captionColor(), (Vec3{1.0f, 0.0f, 0.0f}));
}

TEST_F(ButtonTest, ImageButtons) {
    // Centred: the down image's size, drawn centred on the top-left corner.
    auto* pin = new WImageButton(manager, Point{100, 100}, true, recorder.callback(), String("gui/btn/pin_up"),
                                 String("gui/btn/pin_dn"), true);
    EXPECT_EQ(pin->rect(), (Rect{100, 100, 120, 110}));
    EXPECT_TRUE(pin->isTransparent());
    RecordingContext up;
    pin->draw(up);
    ASSERT_EQ(up.pictures.size(), 1u);
    // The image is 20 by 10, so half of it is (10, 5). The window keeps its corner at (100, 100),
    // and the picture reaches out of it to the left and above.
    EXPECT_EQ(up.pictures[0].at, (Point{-10, -5}));
    EXPECT_TRUE(up.glyphs.empty());

    // Not centred, pressed: the down image at (0, 0), tinted by the window colour.
    auto* plain = new WImageButton(manager, Point{150, 100}, recorder.callback(), String("gui/btn/pin_up"),
                                   String("gui/btn/pin_dn"), false);
    EXPECT_FALSE(plain->isTransparent());
    Canvas idle(20, 10, Color{0, 0, 0, 255}), held(20, 10, Color{0, 0, 0, 255}), want(20, 10, Color{0, 0, 0, 255});
    plain->draw(idle.dc);
    press(155, 105);
    ASSERT_TRUE(plain->isPressed());
    plain->draw(held.dc);
    want.dc.copyFrom(plain->downImage(), Point{0, 0}, nullptr, nullptr);
    EXPECT_EQ(gui_test::differences(held.image.get(), want.image.get()), 0);
    // Shows that the two images really differ. Without this the comparison above could pass with
    // the up image.
    EXPECT_NE(gui_test::differences(idle.image.get(), held.image.get()), 0);
    release(155, 105);
    flush();
    EXPECT_EQ(recorder.of<ButtonPressEvent>().size(), 1u);
    EXPECT_EQ(clicks.size(), 1u);

    // Its hit test is the rectangle, visible or not.
    plain->hide();
    // Hit points are local and the right edge is exclusive: with a width of 20, x = 19 is in and x
    // = 20 is out.
    EXPECT_TRUE(plain->hitTest(Point{19, 9}));
    EXPECT_FALSE(plain->hitTest(Point{20, 9}));

    // Missing images: the empty size, and only a caption is drawn.
    auto* missing = new WImageButton(manager, Point{5, 6}, recorder.callback(), String("gui/btn/no_such_up"),
                                     String("gui/btn/no_such_dn"), true);
    EXPECT_EQ(missing->rect(), (Rect{5, 6, 5, 6}));
    missing->setCaption(String("Label"));
    RecordingContext bare;
    missing->draw(bare);
    EXPECT_TRUE(bare.pictures.empty());
    EXPECT_EQ(bare.text(), "Label");
}

// A held speed button on a clock stepping 1 ms a frame.
TEST_F(ButtonTest, SpeedButtonRepeatsWhileHeld) {
    app->msPerFrame = 1;
    auto* b = new WSpeedButton(manager, Rect{10, 10, 60, 30}, recorder.callback(), String("+"));
    // Counted after the button exists but before its timers are armed, as the base for the growth
    // check further down.
    const size_t baseTimers = timeManager.periodicCount();
    auto relativeTimes = [&](int64_t from) {
        std::vector<int64_t> out;
        for (int64_t t : recorder.times) out.push_back(t - from);
        return out;
    };

    int64_t start = 0;
    // The start time is taken inside the step that presses, since the clock moves while the script
    // runs.
    app->then([&] {
        start = getTimeMs();
        press(20, 20);
    });
    app->idle(700);
    app->runScript();
    // One event comes with the press. The 450 ms delay is seen at 451, and each 100 ms repeat 101
    // ms after the one before: 552, then 653. The next would be at 754, past the 700 ms idled.
    EXPECT_EQ(relativeTimes(start), (std::vector<int64_t>{0, 451, 552, 653}));
    for (const ButtonPressEvent* e : recorder.of<ButtonPressEvent>()) {
        EXPECT_EQ(e->button, b);
        EXPECT_EQ((Point{e->x, e->y}), (Point{10, 10})) << "timer events carry the last mouse position";
    }
    EXPECT_TRUE(clicks.empty()) << "a speed button plays no click";

    // Dragged out: no more events.
    recorder.clear();
    app->then([&] { move(200, 200); });
    app->idle(300);
    app->runScript();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(b->isPressed());
    EXPECT_FALSE(b->repeatTimer().isArmed());

    // Back in: 100 ms steps at once, without the delay and without an event
    // on entering.
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        recorder.clear();
        int64_t back = 0;
        app->then([&] {
            back = getTimeMs();
            move(25, 22);
        });
        app->idle(250);
        app->runScript();
        // A third repeat would come at 303, after the 250 ms idled here.
        EXPECT_EQ(relativeTimes(back), (std::vector<int64_t>{101, 202}));
        ASSERT_FALSE(recorder.events.empty());
        const ButtonPressEvent* last = recorder.of<ButtonPressEvent>().back();
        EXPECT_EQ((Point{last->x, last->y}), (Point{15, 12}));
        // Leaves the button again, so the next round starts from outside with the repeat stopped.
        app->then([&] { move(200, 200); });
        app->runScript();
        EXPECT_LE(timeManager.periodicCount(), baseTimers + 2) << "re-arming re-uses the timers' entries";
    }

    // Released: no event, timers stopped.
    recorder.clear();
    app->then([&] { move(25, 22); });
    // The release follows the re-entry well before the first repeat is due at 101 ms. The idle
    // after it is long enough to expose a timer left running.
    app->then([&] { release(25, 22); });
    app->idle(300);
    app->runScript();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(b->isPressed());
    EXPECT_FALSE(b->holdsMouseCapture());
    EXPECT_FALSE(b->delayTimer().isArmed());
    EXPECT_FALSE(b->repeatTimer().isArmed());

    // A release queued in the frame in which the delay ends arrives before
    // the delay's tick: one event only, none after the release.
    recorder.clear();
    app->then([&] { press(20, 20); });
    app->idle(450);
    // The release goes through the input queue here, because its order against the timer's tick
    // within one frame is what is being tested. The one event counted below is that of the press
    // itself.
    app->then([] { gui_test::postMouseRelease(20, 20); });
    app->idle(200);
    app->runScript();
    EXPECT_EQ(recorder.events.size(), 1u);
}

}  // namespace
