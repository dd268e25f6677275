// The window manager over a display in memory: cursors, the software
// cursor, presentation on the 2D and 3D paths, frame rate, tooltips, modal
// runs as nested loops of a scripted application, deferred deletion and
// shutdown.
#include <gtest/gtest.h>

#include "tests/morvane/display/display_test_util.h"
#include "tests/morvane/gui/gui_kit.h"
#include "morvane/event/key_codes.h"

namespace {

using gui_test::entries;
using gui_test::LogWindow;
using gui_test::rectsOf;

// Every LogWindow made here writes to the one log, so the order of entries across windows is kept
// and entries() can filter them by label or by kind. The log is cleared inside a test where only
// what follows should count.
class ManagerTest : public gui_test::GuiKitTest {
protected:
    // The raw pointer is not the test's to delete: the window goes when it is closed and a frame
    // runs its deletion, or with the manager at shutdown. After either, the pointer dangles, which
    // is why the tests look for destruction in the log.
    LogWindow* make(WWindow* parent, const Rect& r, const char* label) { return new LogWindow(parent, r, &log, label); }
    // Posts the move and delivers it before returning, so cursor and tooltip state can be read at
    // once. No frame is drawn, so the areas the move made dirty are still in the dirty list.
    void moveTo(int32_t x, int32_t y) {
        gui_test::postMouseMove(x, y);
        gui_test::flushEvents();
    }
    std::vector<std::string> log;
};

TEST_F(ManagerTest, OpensTheDisplayWithTheStyle) {
    EXPECT_EQ(manager->rect(), (Rect{0, 0, 320, 240}));
    EXPECT_EQ(manager->style(), style);
    EXPECT_EQ(manager->font(), style->normalFont);
    EXPECT_EQ(manager->manager(), manager);
    EXPECT_EQ(manager->defaultCursor(), style->normalCursor);
    EXPECT_EQ(manager->currentCursor(), style->normalCursor);
    // The list is not empty even with no modal window open: it starts with one null entry.
    EXPECT_EQ(manager->modalList().size(), 1u);
    EXPECT_EQ(manager->modalList().front(), nullptr);
    // A failed open must leave the display already open in place, with its reference count
    // unchanged.
    EXPECT_FALSE(manager->openDisplay(nullptr));
    EXPECT_EQ(manager->display(), display.get());
    // One reference is the fixture's own, the other the manager's. The shutdown test sees the
    // count fall back to 1.
    EXPECT_EQ(display->refCount(), 2);
}

TEST_F(ManagerTest, WithoutAnyStyleOpeningIsFatal) {
    // A manager built with nullptr for its style takes a registered one, as those in CursorModes
    // do. The registered style therefore has to go before opening can fail.
    styleManager.removeStyle(style);
    style = nullptr;
    dtest::FatalCapture fatal;
    WWindowManager bare(app.get(), nullptr);
    EXPECT_FALSE(bare.openDisplay(display.get()));
    // The expected text includes the source name and the number in parentheses, so a change to
    // either breaks this test.
    EXPECT_TRUE(fatal.saw("morvane/window/window_manager(388): **fatal error**: Could not find a window style"));
}

TEST_F(ManagerTest, WindowsAskForTheirCursors) {
    LogWindow* plain = make(manager, Rect{0, 0, 100, 100}, "plain");
    LogWindow* waiting = make(plain, Rect{50, 50, 90, 90}, "waiting");
    waiting->setCursor(style->waitCursor);
    // The style's reference, the window's and the manager's: setting a
    // cursor shows it at once (the request climbs without the mouse-child test).
    EXPECT_EQ(style->waitCursor->refCount(), 3);
    EXPECT_EQ(manager->currentCursor(), style->waitCursor);
    // (60, 60) lies in both windows and the inner one decides; (10, 10), used further down, lies
    // in the outer one alone.
    moveTo(60, 60);
    EXPECT_EQ(manager->currentCursor(), style->waitCursor);
    EXPECT_FALSE(manager->isShowingDefault());
    const Point hot = style->waitCursor->hotSpot();
    // The cursor's rectangle is the mouse position less the hot spot, then 11 wide and 15 high.
    // Right and bottom edges are exclusive, as in the 320 by 240 screen rectangle.
    EXPECT_EQ(manager->getCursorRect(), (Rect{60 - hot.x, 60 - hot.y, 60 - hot.x + 11, 60 - hot.y + 15}));
    moveTo(10, 10);
    EXPECT_EQ(manager->currentCursor(), style->normalCursor) << "the parent shows the default, not its child's";
    EXPECT_TRUE(manager->isShowingDefault());

    // The software cursor is drawn after the windows, over them.
    plain->setColor(Vec3{0.0f, 0.0f, 1.0f});
    moveTo(70, 65);
    manager->invalidate();
    frame();
    // The expected picture starts as a copy of the actual one, so pixels outside the window and
    // the cursor match by construction. What the comparison really tests is the square from 50 to
    // 90 and the cursor painted after it; swapping those two steps would hide the cursor.
    RefPtr<Image32> want(Image32::create(320, 240));
    RectList all;
    all.add(Rect{0, 0, 320, 240});
    DrawContext dc(want.get(), all, Point{0, 0});
    dc.copyFrom(display->image(), Point{0, 0}, nullptr, nullptr);
    dc.rect(Rect{50, 50, 90, 90}, guiColor(waiting->color()), true, nullptr);
    dc.copyFrom(style->waitCursor->image(), Point{70 - hot.x, 65 - hot.y}, nullptr, nullptr);
    std::string where;
    EXPECT_EQ(gui_test::differences(display->image(), want.get(), &where), 0) << where;
    // Without this, a cursor image that painted nothing visible at its corner could still pass the
    // comparison above.
    EXPECT_NE(display->image()->pixelAt(Point{70 - hot.x, 65 - hot.y}), guiColor(waiting->color()))
        << "the cursor's outline shows";

    // Moving invalidates the old and the new cursor area.
    frame();
    moveTo(72, 65);
    RectList want2;
    // The two areas overlap: a move of 2 pixels leaves 9 of the 11 columns in common. Comparing
    // covered pixels instead of rectangles keeps the test independent of how the list splits or
    // merges them.
    want2.add(Rect{70 - hot.x, 65 - hot.y, 70 - hot.x + 11, 65 - hot.y + 15});
    want2.add(Rect{72 - hot.x, 65 - hot.y, 72 - hot.x + 11, 65 - hot.y + 15});
    EXPECT_EQ(gui_test::pixelsOf(manager->dirtyList()), gui_test::pixelsOf(want2));

    // A hidden cursor is neither drawn nor given to the display.
    manager->setCursorVisible(false);
    // Hiding does not reset the position: the rectangle still follows from the last move, to x =
    // 72.
    EXPECT_EQ(manager->getCursorRect().left, 72 - hot.x);
    // Emptied so that whatever is found after the next move can come from that move alone.
    manager->dirtyList().clear();
    moveTo(80, 70);
    EXPECT_TRUE(manager->dirtyList().isEmpty());
}

TEST_F(ManagerTest, CursorModes) {
    // The flags are what the manager should report after the mode is set. Threaded implies
    // hardware, and a display that cannot draw cursors gets the software cursor whatever mode is
    // asked for.
    struct Case {
        bool displayCan;
        const char* mode;
        bool hardware, threaded;
    } const cases[] = {
        {true, "software", false, false},  {true, "hardware", true, false}, {true, "threaded", true, true},
        {false, "hardware", false, false}, {false, "threaded", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.displayCan ? " on a display that draws cursors" : ""));
        RefPtr<MemoryDisplay> d(new MemoryDisplay(100, 100));
        d->hardwareCursor = c.displayCan;
        WWindowManager m(app.get(), nullptr);
        ASSERT_TRUE(m.openDisplay(d.get()));
        // Images recorded while opening are dropped, so lastCursorImage() speaks for the mode
        // change.
        d->cursorImages.clear();
        m.setCursorMode(c.mode);
        EXPECT_EQ(m.cursorMode(), c.mode);
        EXPECT_EQ(m.isHardwareCursor(), c.hardware);
        EXPECT_EQ(m.isThreadedCursor(), c.threaded);
        ASSERT_EQ(d->threaded.size(), 1u);
        EXPECT_EQ(bool(d->threaded.back()), c.threaded);
        EXPECT_EQ(d->lastCursorImage(), c.hardware ? style->normalCursor : nullptr)
            << "the display draws the cursor only in a hardware mode";
        // An unknown mode is stored and changes nothing; the same mode again does nothing.
        m.setCursorMode("bogus");
        EXPECT_EQ(m.cursorMode(), "bogus");
        EXPECT_EQ(m.isHardwareCursor(), c.hardware);
        m.setCursorMode("bogus");
        // The display is told of the threaded setting once per change of mode string: one entry
        // after c.mode, a second after the first "bogus", and none for the repeated one.
        EXPECT_EQ(d->threaded.size(), 2u);
    }
}

TEST_F(ManagerTest, PresentingOnThe2DAnd3DPaths) {
    // Uses up what opening left dirty, so the next flush holds just the rectangles added below.
    frame();
    manager->addDirtyRect(Rect{0, 0, 10, 10});
    manager->addPresentRect(Rect{100, 100, 150, 120});
    frame();
    ASSERT_TRUE(display->flushes.back().hadPresent);
    EXPECT_EQ(rectsOf(display->flushes.back().dirty), (std::vector<Rect>{Rect{0, 0, 10, 10}}));
    EXPECT_EQ(rectsOf(display->flushes.back().present), (std::vector<Rect>{Rect{100, 100, 150, 120}}));
    frame();
    EXPECT_TRUE(display->flushes.back().present.isEmpty()) << "a scrolled area is presented once";

    // With 3D every frame is presented one rootDraw later.
    display->threeD = true;
    const size_t before = display->flushes.size();
    manager->addDirtyRect(Rect{5, 5, 20, 20});
    manager->addPresentRect(Rect{0, 0, 5, 5});
    frame();
    EXPECT_EQ(display->flushes.size(), before) << "nothing presented yet";
    // On this path the frame's dirty rectangles move to the previous list and wait there. The next
    // frame flushes them and stores its own: {5, 5, 20, 20} goes out while {30, 30, 40, 40} takes
    // its place.
    EXPECT_EQ(rectsOf(manager->previousList()), (std::vector<Rect>{Rect{5, 5, 20, 20}}));
    EXPECT_TRUE(manager->presentList().isEmpty());
    manager->addDirtyRect(Rect{30, 30, 40, 40});
    frame();
    ASSERT_EQ(display->flushes.size(), before + 1);
    EXPECT_EQ(rectsOf(display->flushes.back().dirty), (std::vector<Rect>{Rect{5, 5, 20, 20}}));
    // The present rectangle added before the first 3D frame was dropped, not delayed: its list was
    // emptied then and the flush arrives without one.
    EXPECT_FALSE(display->flushes.back().hadPresent);
    EXPECT_EQ(rectsOf(manager->previousList()), (std::vector<Rect>{Rect{30, 30, 40, 40}}));

    // A display change empties the lists and redraws everything.
    DisplayChangeEvent change(display.get());
    manager->evtDisplayChange(&change);
    EXPECT_TRUE(manager->previousList().isEmpty());
    EXPECT_EQ(rectsOf(manager->dirtyList()), (std::vector<Rect>{Rect{0, 0, 320, 240}}));
}

TEST_F(ManagerTest, TheFrameRateCountsTheLastWholeSecond) {
    std::vector<int32_t> rates;
    // The clock is set by hand before each refresh, so rates[i] belongs to t = i * 100 and ten
    // refreshes fall in each second. The rate stays 0 until the first second is complete.
    for (uint32_t t = 0; t <= 2000; t += 100) {
        gui_test::clockMs() = t;
        manager->refresh();
        rates.push_back(manager->frameRate());
    }
    EXPECT_EQ(rates[9], 0) << "t = 900";
    EXPECT_EQ(rates[10], 10) << "t = 1000";
    EXPECT_EQ(rates[19], 10);
    EXPECT_EQ(rates[20], 10);
    // The delta is the last step of the clock, 2000 - 1900 = 100 ms, and deltaSeconds() is the
    // same in seconds. frameSeconds() is the clock itself, 2000 ms as 2.0.
    EXPECT_EQ(manager->frameDelta(), 100);
    EXPECT_FLOAT_EQ(manager->deltaSeconds(), 0.1f);
    EXPECT_FLOAT_EQ(manager->frameSeconds(), 2.0f);
}

TEST_F(ManagerTest, TooltipsAfterHalfASecondOfRest) {
    // The help window starts without a parent; the manager attaches it when the rest time is over
    // and detaches it on input, so parent() tells the test when that happened.
    LogWindow* help = new LogWindow(nullptr, Rect{0, 0, 60, 12}, &log, "help");
    manager->setHelpWindow(help);
    LogWindow* button = make(manager, Rect{40, 40, 80, 60}, "button");
    button->tooltip = "Fire";
    LogWindow* silent = make(manager, Rect{100, 40, 140, 60}, "silent");
    (void)silent;
    moveTo(50, 45);
    const int64_t rested = manager->lastInput();
    int32_t shownAt = -1;
    // The limit makes a tooltip that fails to appear end the loop: shownAt is then still -1 and
    // the range check below fails.
    for (int32_t i = 0; i < 80 && shownAt < 0; ++i) {
        frame();
        if (help->parent()) shownAt = int32_t(manager->frameTime() - rested);
    }
    // Shown by the first tick that sees more than 500 ms of rest (the clock
    // is read once a frame, so within two frames of it).
    EXPECT_GT(shownAt, 500);
    EXPECT_LE(shownAt, 520);
    EXPECT_EQ(help->parent(), manager);
    EXPECT_EQ(manager->lastChild(), help) << "on top of everything";
    EXPECT_EQ(help->title(), "Fire");
    EXPECT_EQ(help->topLeft(), (Point{50, 45}));
    // The next input takes it away.
    moveTo(110, 45);
    frame();
    EXPECT_EQ(help->parent(), nullptr);
    EXPECT_EQ(help->title(), "");
    EXPECT_EQ(help->topLeft(), (Point{-1000, -1000}));
    // A window without a tooltip shows none.
    for (int32_t i = 0; i < 60; ++i) frame();
    // Having a parent does not mean being visible: after the rest time the help window is attached
    // here too, but with an empty title and still parked off the screen.
    EXPECT_EQ(help->parent(), manager);
    EXPECT_EQ(help->title(), "");
    EXPECT_EQ(help->topLeft(), (Point{-1000, -1000}));
}

// Modal runs: each doModal runs frames of the scripted application.
TEST_F(ManagerTest, InputGoesToTheModalWindow) {
    LogWindow* under = make(manager, Rect{0, 0, 320, 240}, "under");
    LogWindow* dialog = make(manager, Rect{200, 100, 250, 150}, "dialog");
    // Makes the dialog modal without running a loop, so the test can go on posting input from the
    // same function.
    EXPECT_TRUE(dialog->openModeless());
    EXPECT_EQ(manager->currentModal(), dialog);
    log.clear();
    gui_test::postMousePress(100, 50);
    gui_test::flushEvents();
    // The press lies outside the dialog, yet the dialog gets it, in its own coordinates: 100 - 200
    // = -100 and 50 - 100 = -50.
    EXPECT_EQ(entries(log, "press"), (std::vector<std::string>{"dialog:press -100,-50"}));
    EXPECT_EQ(keysDown[1], 1);
    gui_test::postMouseRelease(100, 50);
    gui_test::flushEvents();
    EXPECT_EQ(keysDown[1], 0);
    (void)under;

    // Keys go to the dialog, presses and releases alike: a window under
    // it never sees them, even when it holds the root's focus.
    under->consumeKeys = true;
    manager->setFocusChild(under);
    log.clear();
    gui_test::postKeyPress(11);
    gui_test::postKeyRelease(11);
    gui_test::flushEvents();
    EXPECT_EQ(entries(log, "key"), (std::vector<std::string>{"dialog:key 11", "dialog:keyup 11"}));

    // The display's close button cancels the modal window.
    DisplayCloseEvent closing(display.get());
    eventManager.dispatch(closing);
    gui_test::flushEvents();
    EXPECT_EQ(dialog->closeCode(), closeCancel);
    EXPECT_EQ(manager->currentModal(), nullptr);
    // Closed but not yet deleted, which is what makes reading closeCode() above valid.
    EXPECT_EQ(manager->queuedCount(), 1u);
}

TEST_F(ManagerTest, NestedDialogsClosedInnerFirst) {
    LogWindow* outer = make(manager, Rect{10, 10, 200, 200}, "outer");
    LogWindow* inner = make(manager, Rect{50, 50, 100, 100}, "inner");
    std::vector<std::string> order;
    int32_t innerCode = 0;
    // This step runs inside outer's loop and starts inner's loop, which takes the next step from
    // the same script. Once that step closes inner, control comes back here, and the third step
    // runs in outer's loop again.
    app->then([&] {
        EXPECT_EQ(manager->currentModal(), outer);
        innerCode = inner->doModal();
        order.push_back("inner returned");
        EXPECT_EQ(manager->currentModal(), outer) << "the outer one is current again";
        EXPECT_TRUE(inner->stateFlags() & WWindow::queuedForDeletion) << "alive until this frame's deletions";
    });
    app->then([&] {
        EXPECT_EQ(manager->currentModal(), inner);
        inner->close(closeOk);
    });
    app->then([&] {
        EXPECT_EQ(entries(log, "inner:destroyed").size(), 1u) << "deleted once its loop had returned";
        outer->close(closeNo);
    });
    const int32_t outerCode = outer->doModal();
    order.push_back("outer returned");
    EXPECT_EQ(innerCode, closeOk);
    EXPECT_EQ(outerCode, closeNo);
    EXPECT_EQ(order, (std::vector<std::string>{"inner returned", "outer returned"}));
    EXPECT_FALSE(app->quitRequested()) << "both loops ended by closing, not by the script running out";
    EXPECT_EQ(entries(log, "doModal"), (std::vector<std::string>{"outer:doModal", "inner:doModal"}));
}

TEST_F(ManagerTest, NestedDialogsClosedOuterFirst) {
    LogWindow* outer = make(manager, Rect{10, 10, 200, 200}, "outer");
    LogWindow* inner = make(manager, Rect{50, 50, 100, 100}, "inner");
    std::vector<std::string> order;
    app->then([&] {
        inner->doModal();
        order.push_back("inner returned");
    });
    app->then([&] {
        // Outer's loop lies below inner's on the call stack, so closing outer cannot make its
        // doModal return yet. The close is remembered, inner stays current and keeps taking steps,
        // and outer returns after inner has.
        outer->close(closeCancel);
        EXPECT_EQ(manager->currentModal(), inner);
    });
    app->then([&] { order.push_back("inner still runs"); });
    app->then([&] { inner->close(closeOk); });
    outer->doModal();
    order.push_back("outer returned");
    EXPECT_EQ(order, (std::vector<std::string>{"inner still runs", "inner returned", "outer returned"}));
    EXPECT_FALSE(app->quitRequested());
}

TEST_F(ManagerTest, AClosedModalWindowLivesUntilTheNextFrame) {
    LogWindow* dialog = make(manager, Rect{10, 10, 60, 60}, "dialog");
    app->then([&] { dialog->close(closeOk); });
    app->idle(2);
    EXPECT_EQ(dialog->doModal(), closeOk);
    EXPECT_TRUE(entries(log, "destroyed").empty()) << "alive when doModal returns";
    // Closing detaches the window from its parent right away; only the deletion waits for a frame,
    // so the caller can still read the window's results.
    EXPECT_EQ(dialog->parent(), nullptr);
    EXPECT_EQ(manager->queuedCount(), 1u);
    frame();
    EXPECT_EQ(entries(log, "destroyed"), (std::vector<std::string>{"dialog:destroyed"}));
    EXPECT_EQ(manager->queuedCount(), 0u);
    // Closing again is ignored.
}

TEST_F(ManagerTest, ClosingASubtreeEndsEveryModalLoopInIt) {
    LogWindow* panel = make(manager, Rect{0, 0, 200, 200}, "panel");
    LogWindow* first = make(panel, Rect{10, 10, 60, 60}, "first");
    LogWindow* second = make(panel, Rect{70, 10, 120, 60}, "second");
    std::vector<std::string> order;
    app->then([&] {
        // At this point first's loop is already running, so second's loop is nested in it, and the
        // next step closes the panel that holds both.
        second->doModal();
        order.push_back("second returned");
    });
    app->then([&] {
        panel->close(closeClose);
        EXPECT_EQ(manager->currentModal(), nullptr);
        // The panel and its two children are queued one by one and the children detached from it,
        // so that each is destroyed once: three entries in the log after the next frame.
        EXPECT_EQ(manager->queuedCount(), 3u);
        EXPECT_EQ(first->parent(), nullptr);
        EXPECT_EQ(second->parent(), nullptr);
    });
    first->doModal();
    order.push_back("first returned");
    EXPECT_EQ(order, (std::vector<std::string>{"second returned", "first returned"}));
    EXPECT_FALSE(app->quitRequested());
    frame();
    EXPECT_EQ(entries(log, "destroyed").size(), 3u);
}

TEST_F(ManagerTest, WindowsCloseThemselvesFromTheirCallbacks) {
    LogWindow* w = make(manager, Rect{10, 10, 60, 60}, "w");
    LogWindow* ok = make(manager, Rect{70, 10, 120, 60}, "ok");
    // The callback closes the window from inside that window's own method. This works because
    // close() queues the deletion, so the object outlives the call.
    Callback self = makeCallback(w, &LogWindow::closeFromCallback);
    Callback okButton = makeCallback(ok, &WWindow::closeWithOk);
    WindowEvent e(w);
    self.post(&e);
    okButton.post(&e);
    gui_test::flushEvents();
    EXPECT_EQ(w->closeCode(), closeClose);
    EXPECT_EQ(ok->closeCode(), closeOk);
    self.post(&e);  // queued again before the deletion
    frame();
    EXPECT_EQ(entries(log, "destroyed").size(), 2u);
    gui_test::flushEvents();  // the dead target's callback was disconnected
    EXPECT_EQ(manager->firstChild(), nullptr);

    // A window that never had a manager is queued all the same.
    LogWindow* orphan = new LogWindow(nullptr, Rect{0, 0, 5, 5}, &log, "orphan");
    orphan->close(closeOk);
    // The second close must not queue the window again; the single destroyed entry below shows
    // that it was deleted once.
    orphan->close(closeOk);
    EXPECT_TRUE(entries(log, "orphan:destroyed").empty());
    frame();
    EXPECT_EQ(entries(log, "orphan:destroyed").size(), 1u);
}

TEST_F(ManagerTest, ShutdownWithWindowsQueuedAndAModalLoopOpen) {
    LogWindow* dialog = make(manager, Rect{10, 10, 60, 60}, "dialog");
    LogWindow* doomed = make(manager, Rect{70, 10, 120, 60}, "doomed");
    make(dialog, Rect{1, 1, 5, 5}, "child");
    LogWindow* help = new LogWindow(nullptr, Rect{0, 0, 10, 10}, &log, "help");
    manager->setHelpWindow(help);
    // The script is empty: the application quits and the loop ends.
    dialog->doModal();
    EXPECT_TRUE(app->quitRequested());
    // No frame follows, so this window is still in the deletion queue when the application goes.
    doomed->close(closeOk);
    EXPECT_TRUE(dialog->stateFlags() & WWindow::modalRegistered) << "still registered, as the loop ended by quitting";
    EXPECT_EQ(manager->queuedCount(), 1u);
    app.reset();
    // The manager went down with the application, so the fixture's pointer to it must not be used
    // again.
    manager = nullptr;
    // The four are the dialog and its child from the window tree, doomed from the deletion queue,
    // and the help window, which was created without a parent and handed over by setHelpWindow().
    EXPECT_EQ(entries(log, "destroyed").size(), 4u);
    EXPECT_EQ(display->refCount(), 1) << "the display was released";
}

TEST_F(ManagerTest, TheApplicationFrameDrivesTheManager) {
    LogWindow* w = make(manager, Rect{10, 10, 60, 60}, "w");
    app->idle(3);
    app->runScript();
    EXPECT_EQ(w->ticks, 3);
    EXPECT_GE(display->flushes.size(), 3u);
    // The modal window's subtree gets the modal tick as well.
    app->idle(1);
    app->then([&] { w->close(closeOk); });
    w->doModal();
    // The script has two steps but gives one modal tick, that of the idle frame: the frame in
    // which the window is closed adds none.
    EXPECT_EQ(w->modalTicks, 1);
}

}  // namespace
