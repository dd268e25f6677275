// The window tree under a window manager over a display in memory: linking
// and hooks, geometry, the exact dirty rectangles, mouse and key routing,
// focus and capture, and drawTree checked pixel by pixel.
#include <gtest/gtest.h>

#include "tests/morvane/gui/gui_kit.h"
#include "morvane/event/key_codes.h"

namespace {

using gui_test::entries;
using gui_test::LogWindow;
using gui_test::pixelsOf;
using gui_test::rgb;


// Every window made here writes its hooks into the one shared log, so a test clears the log just
// before the step it checks. Otherwise entries from creating, linking or focusing windows would be
// compared too.
class WindowTest : public gui_test::GuiKitTest {
protected:
    // The new window belongs to its parent, which deletes it along with its other children. A test
    // deletes one itself only to check deletion, to end a case, or after removeChild has left it
    // without a parent.
    LogWindow* make(WWindow* parent, const Rect& r, const char* label) { return new LogWindow(parent, r, &log, label); }
    RectList& dirty() { return manager->dirtyList(); }
    std::vector<std::string> log;
};

TEST_F(WindowTest, LinkingAddingRemovingAndDeleting) {
    LogWindow* a = make(manager, Rect{10, 10, 60, 60}, "a");
    LogWindow* b = make(manager, Rect{70, 10, 120, 60}, "b");
    LogWindow* c = make(a, Rect{5, 5, 15, 15}, "c");
    // New children are linked at the end of the list. Drawing and hit tests treat the last child
    // as the topmost, so b starts out above a.
    EXPECT_EQ(manager->firstChild(), a);
    EXPECT_EQ(manager->lastChild(), b);
    EXPECT_EQ(a->nextSibling(), b);
    EXPECT_EQ(c->parent(), a);
    EXPECT_EQ(c->manager(), manager);
    EXPECT_EQ(c->style(), style) << "style and font come from the parent";
    EXPECT_EQ(c->font(), style->normalFont);
    EXPECT_EQ(manager->getRoot(), manager);
    EXPECT_EQ(c->getRoot(), manager);
    EXPECT_TRUE(manager->isDescendant(c));
    EXPECT_TRUE(c->isDescendantOf(manager));
    EXPECT_TRUE(a->hasChild(c));
    EXPECT_FALSE(manager->hasChild(c));
    // Positions are relative to the parent: c at 5,5 inside a at 10,10 lies at 15,15 on the
    // screen.
    EXPECT_EQ(c->getScreenPosition(), (Point{15, 15}));

    // The back is the head of the child list and the front is its tail, so restacking is only a
    // change of order among siblings.
    b->sendToBack();
    EXPECT_EQ(manager->firstChild(), b);
    b->bringToFront();
    EXPECT_EQ(manager->lastChild(), b);
    a->id = 7;
    EXPECT_EQ(manager->findChild(7), a);
    EXPECT_EQ(manager->findChild(8), nullptr);

    // Moving a window to another parent attaches it there.
    log.clear();
    // c still belongs to a here, so addChild has to unlink it first. With true it goes in at the
    // head of the list, below a and b.
    manager->addChild(c, true);
    EXPECT_EQ(manager->firstChild(), c);
    EXPECT_EQ(a->firstChild(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"c:attached", "c:attached"})) << "detached from a, attached to the root";

    // Removing the focus child takes the focus away first.
    manager->setFocusChild(c);
    // Cleared after setFocusChild, so that the first entry left shows whether the focus goes
    // before the window is unlinked.
    log.clear();
    manager->removeChild(c);
    EXPECT_EQ(manager->focusChild(), nullptr);
    EXPECT_EQ(log.front(), "c:unfocus");
    EXPECT_EQ(c->parent(), nullptr);
    // The last known mouse position is reset to -1,-1, a point that lies in no window, so a
    // detached window keeps no stale position.
    EXPECT_EQ(c->mousePosition(), (Point{-1, -1}));
    // Once removed, c has no parent to delete it.
    delete c;

    // Deleting a window deletes its children, each already detached.
    LogWindow* d = make(a, Rect{1, 1, 5, 5}, "d");
    make(a, Rect{1, 1, 5, 5}, "e");
    (void)d;
    log.clear();
    delete a;
    // Leaving its parent attaches a anew (its children with it) before they go.
    EXPECT_EQ(log, (std::vector<std::string>{"a:destroyed attached", "d:attached", "e:attached", "d:destroyed",
                                             "e:destroyed"}));
    EXPECT_EQ(manager->firstChild(), b);
}

TEST_F(WindowTest, MoveAndResizeHooksRunInOrder) {
    LogWindow* p = make(manager, Rect{0, 0, 100, 100}, "p");
    LogWindow* k = make(p, Rect{10, 10, 30, 30}, "k");
    make(k, Rect{1, 1, 5, 5}, "g");
    log.clear();
    // The parent hears of the move first, then the window itself, then its children, all with the
    // same offset. Only k's own rectangle changes, from 10,10,30,30 to 13,14,33,34; g keeps its
    // place inside k.
    k->moveBy(Point{3, 4});
    EXPECT_EQ(log, (std::vector<std::string>{"p:child moved 3,4", "k:move by 3,4", "g:parent moved 3,4"}));
    EXPECT_EQ(k->rect(), (Rect{13, 14, 33, 34}));
    log.clear();
    // The size changes while the top left corner stays at 13,14, which is why the moveTo below
    // finds nothing to do.
    k->resize(Size{20, 30});
    EXPECT_EQ(log, (std::vector<std::string>{"p:child resized", "k:resize 20x30", "k:resized", "g:parent resize",
                                             "g:parent resized"}));
    log.clear();
    k->moveTo(Point{13, 14});
    EXPECT_TRUE(log.empty()) << "moveTo the same place does nothing";
    k->setTitle("t");
    // Setting an equal title runs no hook, so the two calls leave a single entry.
    k->setTitle("t");
    EXPECT_EQ(entries(log, "title").size(), 1u);
    dirty().clear();
    // A window starts out white, so this first call sets the colour it already has.
    k->setColor(Vec3{1.0f, 1.0f, 1.0f});
    EXPECT_TRUE(dirty().isEmpty()) << "an equal colour does not invalidate";
    k->setColor(Vec3{1.0f, 0.0f, 1.0f});
    EXPECT_FALSE(dirty().isEmpty());
}

// These windows have no manager above them: the placement methods need only the rectangles of a
// parent and its children. The parents live on the stack and delete the children made with new.
TEST_F(WindowTest, PlacementRules) {
    // The offset is half the difference in size, rounded toward zero: (101 - 50) / 2 gives 25 and
    // (40 - 51) / 2 gives -5, not -6. A window larger than its parent therefore sticks out on both
    // sides.
    struct Center {
        int32_t parent, window, at;
    } const centers[] = {{101, 50, 25}, {40, 51, -5}, {100, 100, 0}, {0, 10, -5}};
    for (const Center& c : centers) {
        SCOPED_TRACE(c.parent);
        WWindow parent(nullptr, Rect{0, 0, c.parent, c.parent});
        WWindow* w = new WWindow(&parent, Rect{3, 3, 3 + c.window, 3 + c.window});
        w->centerInParent();
        EXPECT_EQ(w->rect().left, c.at);
        EXPECT_EQ(w->rect().top, c.at);
        EXPECT_EQ(w->width(), c.window);
    }
    // Clamping moves a window and leaves its size alone. One larger than the parent cannot fit, so
    // its top left corner wins: -5,-5,200,150 is 205 by 155 and ends at 0,0,205,155.
    struct Clamp {
        Rect before, after;
    } const clamps[] = {
        {Rect{90, 0, 110, 10}, Rect{80, 0, 100, 10}},     {Rect{0, 95, 10, 105}, Rect{0, 90, 10, 100}},
        {Rect{-10, -10, 20, 20}, Rect{0, 0, 30, 30}},     {Rect{-5, -5, 200, 150}, Rect{0, 0, 205, 155}},
        {Rect{20, 20, 30, 30}, Rect{20, 20, 30, 30}},
    };
    for (const Clamp& c : clamps) {
        WWindow parent(nullptr, Rect{0, 0, 100, 100});
        WWindow* w = new WWindow(&parent, c.before);
        w->clampToParent();
        EXPECT_EQ(w->rect(), c.after);
    }

    // Rows: children that exactly fill the width stay on one row.
    WWindow rows(nullptr, Rect{0, 0, 100, 100});
    std::vector<WWindow*> kids;
    // All start at 7,7, a place the arranging must overwrite. The widths 50 and 50 add up to
    // exactly 100 and share the first row; the third child would reach 110 and drops by the row's
    // height of 20.
    for (int32_t w : {50, 50, 10}) kids.push_back(new WWindow(&rows, Rect{7, 7, 7 + w, 27}));
    rows.arrangeInRows();
    EXPECT_EQ(kids[0]->topLeft(), (Point{0, 0}));
    EXPECT_EQ(kids[1]->topLeft(), (Point{50, 0}));
    EXPECT_EQ(kids[2]->topLeft(), (Point{0, 20}));
    // Columns: a child that would end exactly at the bottom starts a new one.
    WWindow columns(nullptr, Rect{0, 0, 100, 100});
    kids.clear();
    // Unlike a row, a column must stay short of the edge: 50 + 50 reaches the bottom at 100, so
    // the second child moves right by the column's width of 30. The third then ends at 50 + 10 =
    // 60 and stays below it.
    for (int32_t h : {50, 50, 10}) kids.push_back(new WWindow(&columns, Rect{7, 7, 37, 7 + h}));
    columns.arrangeInColumns();
    EXPECT_EQ(kids[0]->topLeft(), (Point{0, 0}));
    EXPECT_EQ(kids[1]->topLeft(), (Point{30, 0}));
    EXPECT_EQ(kids[2]->topLeft(), (Point{30, 50}));
    // The size becomes the furthest right and bottom edge of the children: 30 + 30 across and 50 +
    // 10 down.
    columns.fitToChildren();
    EXPECT_EQ(columns.rect(), (Rect{0, 0, 60, 60}));

    // Points are in the window's own coordinates, and the right and bottom edges lie outside: a
    // window 10 wide and 5 high is hit from 0,0 to 9,4.
    WWindow hit(nullptr, Rect{0, 0, 10, 5});
    EXPECT_TRUE(hit.hitTest(Point{0, 0}));
    EXPECT_TRUE(hit.hitTest(Point{9, 4}));
    EXPECT_FALSE(hit.hitTest(Point{10, 0}));
    EXPECT_FALSE(hit.hitTest(Point{0, 5}));
    EXPECT_FALSE(hit.hitTest(Point{-1, 0}));
    hit.hide();
    EXPECT_FALSE(hit.hitTest(Point{0, 0}));
    // With no width there is no point inside, not even the window's own corner.
    WWindow empty(nullptr, Rect{5, 5, 5, 9});
    EXPECT_FALSE(empty.hitTest(Point{0, 0}));
}

TEST_F(WindowTest, ExactDirtyRectangles) {
    // Each change acts on w, a 10 by 10 window at 5,5 above a larger sibling. The expected
    // rectangles are in screen coordinates and together cover the area to repaint: a move by 3 to
    // the right covers the old place and the new, 5 to 18 across.
    struct Case {
        const char* name;
        std::function<void(WWindow* w, WWindow* under)> change;
        std::vector<Rect> dirty;
    } const cases[] = {
        {"hide", [](WWindow* w, WWindow*) { w->hide(); }, {Rect{5, 5, 15, 15}}},
        {"show",
         [this](WWindow* w, WWindow*) {
             // Hiding dirties the same rectangle that showing should, so it is cleared away first;
             // otherwise the case would pass even if show did nothing.
             w->hide();
             dirty().clear();
             w->show();
         },
         {Rect{5, 5, 15, 15}}},
        {"hidden windows do not invalidate",
         [this](WWindow* w, WWindow*) {
             w->hide();
             dirty().clear();
             w->invalidate();
         },
         {}},
        {"moveBy", [](WWindow* w, WWindow*) { w->moveBy(Point{3, 0}); }, {Rect{5, 5, 18, 15}}},
        {"resize smaller", [](WWindow* w, WWindow*) { w->resize(Size{4, 4}); }, {Rect{5, 5, 15, 15}}},
        {"resize to nothing still repaints what it left", [](WWindow* w, WWindow*) { w->resize(Size{0, 0}); },
         {Rect{5, 5, 15, 15}}},
        {"a zero-size window invalidates nothing",
         [this](WWindow* w, WWindow*) {
             // The resize itself dirties the area the window left. Only the two calls after the
             // clear are being checked.
             w->resize(Size{0, 3});
             dirty().clear();
             w->invalidate();
             w->invalidateRect(Rect{0, 0, 5, 5});
         },
         {}},
        {"exposed under a move",
         [](WWindow* w, WWindow*) { w->moveBy(Point{20, 20}); },
         {Rect{5, 5, 15, 15}, Rect{25, 25, 35, 35}}},
        {"local rectangles clip to the window",
         [](WWindow* w, WWindow*) { w->invalidateRect(Rect{-5, 8, 50, 50}); },
         {Rect{5, 13, 15, 15}}},
        {"nested", [](WWindow*, WWindow* under) { (new WWindow(under, Rect{2, 3, 6, 9}))->hide(); },
         {Rect{2, 3, 6, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WWindow* under = new WWindow(manager, Rect{0, 0, 50, 50});
        WWindow* w = new WWindow(manager, Rect{5, 5, 15, 15});
        // Drops whatever was left dirty by creating this pair of windows and by deleting the pair
        // of the case before.
        dirty().clear();
        c.change(w, under);
        // Compared as sets of pixels, since the list may split or join rectangles differently and
        // still cover the same area. For the clipped case, -5,8,50,50 is cut to 0,8,10,10 inside
        // the window and then shifted by 5,5 to give 5,13,15,15.
        RectList want;
        for (const Rect& r : c.dirty) want.add(r);
        EXPECT_EQ(pixelsOf(dirty()), pixelsOf(want));
        delete w;
        delete under;
    }

    dirty().clear();
    // The screen is 320 by 240, and rectangles are cut to it before they are stored.
    manager->addDirtyRect(Rect{-10, -10, 5, 5});
    EXPECT_EQ(gui_test::rectsOf(dirty()), (std::vector<Rect>{Rect{0, 0, 5, 5}}));
    dirty().clear();
    manager->addDirtyRect(Rect{400, 10, 500, 20});
    // The bottom edge is not part of a rectangle, so one that ends at 0 only touches the screen
    // and adds nothing.
    manager->addDirtyRect(Rect{10, -30, 20, 0});
    EXPECT_TRUE(dirty().isEmpty()) << "rectangles off the screen add nothing";
    // The present list is separate from the dirty list but is cut to the screen in the same way:
    // 400 becomes 320 and 300 becomes 240.
    manager->addPresentRect(Rect{300, 200, 400, 300});
    EXPECT_EQ(gui_test::rectsOf(manager->presentList()), (std::vector<Rect>{Rect{300, 200, 320, 240}}));
}

// The windows under each sibling a move uncovers repaint their part.
TEST_F(WindowTest, ExposeAfterMoveRepaintsTheWindowsUnderneath) {
    LogWindow* under = make(manager, Rect{0, 0, 40, 40}, "under");
    LogWindow* aside = make(manager, Rect{100, 100, 120, 120}, "aside");
    LogWindow* top = make(manager, Rect{5, 5, 15, 15}, "top");
    // The first frame paints everything that creating the windows left dirty, so the counts taken
    // next are a steady base.
    frame();
    const int32_t underDraws = under->draws, asideDraws = aside->draws;
    // The window moves from 5 to 25 across, and both places lie over the first sibling, which is
    // still drawn only once for the frame.
    top->moveBy(Point{20, 0});
    frame();
    EXPECT_EQ(under->draws, underDraws + 1);
    EXPECT_EQ(aside->draws, asideDraws) << "a window outside the uncovered area is not drawn";
}

TEST_F(WindowTest, MouseRoutingThroughTheTree) {
    LogWindow* a = make(manager, Rect{0, 0, 100, 100}, "a");
    LogWindow* b = make(manager, Rect{50, 50, 150, 150}, "b");
    LogWindow* c = make(a, Rect{10, 10, 40, 40}, "c");
    // a and b overlap from 50 to 100 both ways, and c lies inside a at 10,10. Handlers get the
    // point in their own coordinates, so a press at 20,20 is 10,10 for c and 20,20 for a.
    struct Case {
        const char* name;
        std::function<void()> setup;
        Point at;
        std::vector<std::string> presses;
    } const cases[] = {
        {"the later sibling takes the overlap", [] {}, Point{60, 60}, {"b:press 10,10"}},
        {"outside the overlap", [] {}, Point{20, 5}, {"a:press 20,5"}},
        {"an unhandled press climbs to the ancestors", [] {}, Point{20, 20}, {"c:press 10,10", "a:press 20,20"}},
        {"a mouse-transparent window is never the mouse child", [b] { b->inputFlags = WWindow::mouseTransparent; },
         Point{60, 60}, {"a:press 60,60"}},
        {"input bit 2 stops the climb", [c] { c->inputFlags = WWindow::stopsMouse; }, Point{20, 20},
         {"c:press 10,10"}},
        {"a consuming handler stops it too", [c] { c->consumeMouse = true; }, Point{20, 20}, {"c:press 10,10"}},
        {"a hidden window is not hit", [b] { b->hide(); }, Point{60, 60}, {"a:press 60,60"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The cases share the same windows, so the flags, the consuming handler and the visibility
        // that an earlier setup changed are put back first.
        b->inputFlags = c->inputFlags = 0;
        c->consumeMouse = false;
        b->show();
        k.setup();
        // The move settles which window is under the mouse before the press. Its own entries are
        // cleared away, leaving just the path of the press.
        gui_test::postMouseMove(k.at.x, k.at.y);
        gui_test::flushEvents();
        log.clear();
        gui_test::postMousePress(k.at.x, k.at.y);
        gui_test::flushEvents();
        EXPECT_EQ(entries(log, "press"), k.presses);
    }
    // The press also made the window its parent's focus child.
    EXPECT_EQ(a->focusChild(), c);
    // The last press fell through to a because b was hidden. It hit a outside c, which leaves c as
    // a's focus child from the case before.
    EXPECT_EQ(manager->focusChild(), a);

    // Wheel, double and release take the same road.
    b->show();
    // No mouse move is posted after b is shown, yet b is entered before the wheel event reaches
    // it.
    log.clear();
    gui_test::postMouseWheel(60, 60, 2.0f);
    gui_test::postMouseDouble(60, 60);
    gui_test::postMouseRelease(60, 60);
    gui_test::flushEvents();
    EXPECT_EQ(entries(log, "b:"),
              (std::vector<std::string>{"b:enter 10,10", "b:wheel 10,10", "b:double 10,10", "b:release 10,10"}));
    EXPECT_EQ(keysDown[1], 0);
}

TEST_F(WindowTest, CaptureKeepsTheMouseChild) {
    LogWindow* a = make(manager, Rect{0, 0, 100, 100}, "a");
    LogWindow* b = make(manager, Rect{50, 50, 150, 150}, "b");
    LogWindow* c = make(a, Rect{10, 10, 40, 40}, "c");
    // Makes c the mouse child of a, since a capture is held for the window that has the mouse.
    gui_test::postMouseMove(20, 20);
    gui_test::flushEvents();
    ASSERT_EQ(a->mouseChild(), c);

    // Without tracking every event reaches c wherever the mouse is.
    EXPECT_TRUE(a->captureMouse(c, false));
    EXPECT_TRUE(a->stateFlags() & WWindow::holdsCapture);
    EXPECT_FALSE(a->stateFlags() & WWindow::tracksMouse);
    EXPECT_TRUE(manager->stateFlags() & WWindow::holdsCapture) << "the capture holds up to the root";
    log.clear();
    // The point lies outside c and on top of b. The capture still sends it to c, as 90 - 10 = 80
    // each way, from where it climbs to a as usual, and b hears nothing.
    gui_test::postMouseMove(90, 90);
    gui_test::flushEvents();
    EXPECT_EQ(entries(log, "move"), (std::vector<std::string>{"c:move 80,80", "a:move 90,90"}));
    EXPECT_FALSE(a->releaseMouse(b)) << "only the mouse child's capture is released";
    // Releasing looks again for the window under the last mouse position. At 90,90 that is b, the
    // later sibling, so c is left at once without another mouse move.
    EXPECT_TRUE(a->releaseMouse(c));
    EXPECT_EQ(manager->mouseChild(), b) << "tracking again, the window under the mouse takes it";
    EXPECT_TRUE(entries(log, "c:leave").size() == 1);

    // With tracking the captured window still picks its child by hit test.
    gui_test::postMouseMove(20, 20);
    gui_test::flushEvents();
    // Tracking changes only what happens below the capturing window. The root holds on to a, but a
    // goes on choosing among its own children, and at 90,90 it has none, so c is left.
    EXPECT_TRUE(a->captureMouse(c, true));
    log.clear();
    gui_test::postMouseMove(90, 90);
    gui_test::flushEvents();
    EXPECT_EQ(manager->mouseChild(), a) << "the root keeps a although b lies under the mouse";
    EXPECT_EQ(a->mouseChild(), nullptr);
    EXPECT_EQ(entries(log, "move"), (std::vector<std::string>{"a:move 90,90"}));
    EXPECT_EQ(entries(log, "leave"), (std::vector<std::string>{"c:leave"}));

    // Removing the captured child ends the capture.
    gui_test::postMouseMove(20, 20);
    gui_test::flushEvents();
    // The tracking capture is still held. Moving back to 20,20 made c the mouse child again, which
    // is needed because the mouse child was null after the last move and releaseMouse accepts only
    // the mouse child.
    a->releaseMouse(a->mouseChild());
    EXPECT_TRUE(a->captureMouse(c, false));
    a->removeChild(c);
    EXPECT_FALSE(a->stateFlags() & WWindow::holdsCapture);
    EXPECT_FALSE(manager->stateFlags() & WWindow::holdsCapture);
    delete c;
}

// Enter and leave callbacks arrive through the event queue, after the
// handler that caused them.
class CallbackRecorder : public EventHandler {
public:
    // The cast is unchecked, so this may be connected only to callbacks that pass a WindowEvent,
    // as the enter and leave callbacks do.
    void on(Event* e) { windows.push_back(static_cast<WindowEvent*>(e)->window); }
    std::vector<WWindow*> windows;
};

TEST_F(WindowTest, EnterAndLeaveCallbacksComeWithTheNextFlush) {
    LogWindow* a = make(manager, Rect{0, 0, 100, 100}, "a");
    LogWindow* c = make(a, Rect{10, 10, 40, 40}, "c");
    CallbackRecorder entered, left;
    c->enterCallback = makeCallback(&entered, &CallbackRecorder::on);
    c->leaveCallback = makeCallback(&left, &CallbackRecorder::on);
    MouseMoveEvent in(0, 0, Point{20, 25});
    // The handler is called directly instead of through the queue, so the test can look between
    // the handler's return and the flush. The windows' own enter hooks have run by then, the inner
    // window first; the callback is still waiting.
    manager->evtMouseMove(&in);
    EXPECT_EQ(entries(log, "enter"), (std::vector<std::string>{"c:enter 10,15", "a:enter 20,25"}));
    EXPECT_TRUE(entered.windows.empty()) << "not inside the input handler";
    gui_test::flushEvents();
    EXPECT_EQ(entered.windows, (std::vector<WWindow*>{c}));
    // This point is outside c but still inside a, so only c is left.
    MouseMoveEvent out(0, 0, Point{80, 80});
    manager->evtMouseMove(&out);
    EXPECT_TRUE(left.windows.empty());
    gui_test::flushEvents();
    EXPECT_EQ(left.windows, (std::vector<WWindow*>{c}));
    EXPECT_FALSE(c->stateFlags() & WWindow::mouseInside);
}

TEST_F(WindowTest, KeyPressesVisitTheFocusPathFirst) {
    LogWindow* a = make(manager, Rect{0, 0, 50, 50}, "a");
    LogWindow* a1 = make(a, Rect{0, 0, 5, 5}, "a1");
    LogWindow* a2 = make(a, Rect{5, 0, 10, 5}, "a2");
    LogWindow* b = make(manager, Rect{60, 0, 90, 50}, "b");
    LogWindow* hidden = make(manager, Rect{0, 60, 50, 90}, "hidden");
    hidden->hide();
    manager->setFocusChild(b);
    // Returns the windows that got one key press, in order. The space at the end of the filter
    // keeps key release entries out.
    auto keys = [&] {
        log.clear();
        gui_test::postKeyPress(65, 'a');
        gui_test::flushEvents();
        return entries(log, ":key ");
    };
    // The focus child comes first, then the other visible children in list order, each after its
    // own children. The hidden sibling is passed over.
    EXPECT_EQ(keys(), (std::vector<std::string>{"b:key 65", "a1:key 65", "a2:key 65", "a:key 65"}));
    // A consumed key goes no further, so a no longer gets it after its second child.
    a2->consumeKeys = true;
    EXPECT_EQ(keys(), (std::vector<std::string>{"b:key 65", "a1:key 65", "a2:key 65"}));
    b->hide();
    EXPECT_EQ(keys().front(), "b:key 65") << "a hidden focus child still gets the key first";
    (void)a1;

    log.clear();
    gui_test::postKeyRelease(65);
    gui_test::flushEvents();
    EXPECT_EQ(entries(log, "keyup").size(), 3u) << "releases reach the other visible children too";

    // No wrap-around.
    manager->setFocusChild(a);
    manager->focusNextChild();
    EXPECT_EQ(manager->focusChild(), b);
    // Stepping through the children does not skip hidden ones. After the last child the focus is
    // empty, and stepping on from there leaves it empty.
    manager->focusNextChild();
    EXPECT_EQ(manager->focusChild(), hidden);
    manager->focusNextChild();
    EXPECT_EQ(manager->focusChild(), nullptr);
    manager->focusNextChild();
    EXPECT_EQ(manager->focusChild(), nullptr);
    // a1 is a grandchild of the manager, so the call is refused and the focus stays empty.
    manager->setFocusChild(a1);
    EXPECT_EQ(manager->focusChild(), nullptr) << "only direct children";
    manager->setFocusChild(a);
    manager->focusPrevChild();
    EXPECT_EQ(manager->focusChild(), nullptr);
}

TEST_F(WindowTest, TheFocusPathRunsToTheRoot) {
    LogWindow* a = make(manager, Rect{0, 0, 50, 50}, "a");
    LogWindow* e = make(a, Rect{0, 0, 5, 5}, "e");
    LogWindow* other = make(manager, Rect{60, 0, 90, 50}, "other");
    // Asking for the focus deep in the tree links every level above it: the manager's focus child
    // becomes a, and a's becomes e.
    EXPECT_TRUE(e->setFocus(nullptr));
    EXPECT_EQ(manager->focusChild(), a);
    EXPECT_EQ(a->focusChild(), e);
    for (WWindow* w : {static_cast<WWindow*>(manager), static_cast<WWindow*>(a), static_cast<WWindow*>(e)})
        EXPECT_TRUE(w->stateFlags() & WWindow::onFocusPath);
    EXPECT_TRUE(e->stateFlags() & WWindow::isFocusChild);
    EXPECT_FALSE(other->releaseFocus(nullptr)) << "not on the path";
    EXPECT_FALSE(a->releaseFocus(other));
    // Releasing clears the path flag on e and its ancestor a but keeps the links, so the tree
    // still remembers which child was last in focus.
    EXPECT_TRUE(e->releaseFocus(nullptr));
    EXPECT_FALSE(e->stateFlags() & WWindow::onFocusPath);
    EXPECT_FALSE(a->stateFlags() & WWindow::onFocusPath);
    EXPECT_EQ(a->focusChild(), e) << "focus-child links stay";
    EXPECT_TRUE(other->setFocus(nullptr));
    // The log has not been cleared since the start. Focus is announced from the outside in, a
    // before e. When the manager switches to another child only a is told, because e is still the
    // focus child of a.
    EXPECT_EQ(entries(log, ":focus"), (std::vector<std::string>{"a:focus", "e:focus", "other:focus"}));
    EXPECT_EQ(entries(log, ":unfocus"), (std::vector<std::string>{"a:unfocus"}));
}

// Every pixel of a dirty area is painted by the topmost opaque window and
// the transparent ones above it: the screen must equal the windows painted
// one after another in tree order, each clipped to its ancestors.
TEST_F(WindowTest, DrawTreePaintsEachPixelFromTheTop) {
    // A parent index must name an earlier entry, since windows are created in this order. Several
    // children reach past their parents to check the clipping: entry 2 starts 50 across and is 100
    // wide in a parent only 100 wide, so half of it is cut off.
    struct Placed {
        int32_t parent;  // index, -1 the root
        Rect rect;
        Color color;
        bool transparent;
    } const placed[] = {
        {-1, Rect{10, 10, 200, 150}, rgb(200, 0, 0), false}, {0, Rect{20, 20, 120, 100}, rgb(0, 200, 0), false},
        {1, Rect{50, 30, 150, 60}, rgb(0, 0, 200), false},  {0, Rect{60, 50, 100, 130}, rgb(200, 200, 0), true},
        {-1, Rect{150, 100, 300, 200}, rgb(0, 200, 200), false}, {4, Rect{-20, -20, 40, 40}, rgb(250, 250, 250), true},
        {-1, Rect{12, 12, 18, 18}, rgb(90, 90, 90), false},  {-1, Rect{160, 110, 170, 120}, rgb(1, 1, 1), false},
        {7, Rect{2, 2, 6, 6}, rgb(2, 2, 2), false},
    };
    // The software cursor is checked on its own.
    manager->setCursorVisible(false);
    std::vector<LogWindow*> windows;
    for (const Placed& s : placed) {
        WWindow* parent = s.parent < 0 ? static_cast<WWindow*>(manager) : windows[size_t(s.parent)];
        LogWindow* w = make(parent, s.rect, "w");
        w->setColor(guiColorVector(s.color));
        w->transparent = s.transparent;
        windows.push_back(w);
    }
    // A window wholly under an opaque later sibling.
    LogWindow* buried = make(manager, Rect{165, 115, 168, 118}, "buried");
    // As the newest child it would lie on top; at the back it is wholly covered by entry 7, which
    // is opaque and spans 160 to 170 across.
    buried->sendToBack();
    manager->invalidate();
    frame();

    // The expected picture is painted on an image of the screen's size, with the whole area as the
    // drawing context's clip, so that only the clip passed with each window limits it.
    RefPtr<Image32> want(Image32::create(320, 240));
    RectList all;
    all.add(Rect{0, 0, 320, 240});
    DrawContext dc(want.get(), all, Point{0, 0});
    // The painter's model: tree order, each window clipped to its ancestors.
    std::function<void(WWindow*, const Point&, const Rect&)> paint = [&](WWindow* w, const Point& origin,
                                                                          const Rect& clip) {
        // From first to last is from bottom to top, so later siblings paint over earlier ones.
        for (WWindow* c = w->firstChild(); c; c = c->nextSibling()) {
            // The cast holds because every window in this tree was created by make.
            auto* lw = static_cast<LogWindow*>(c);
            const Rect r = c->rect().offsetBy(origin.x, origin.y);
            const Rect inside = r.intersection(clip);
            // Children are cut to their parent's visible part, so when nothing of a window shows,
            // its whole subtree can be skipped.
            if (inside.isEmpty()) continue;
            // The full rectangle is drawn with the visible part as its clip. That part is also
            // handed down, so each level narrows what the next may paint.
            dc.rect(r, guiColor(c->color()), !lw->transparent, &inside);
            paint(c, Point{r.left, r.top}, inside);
        }
    };
    paint(manager, Point{0, 0}, Rect{0, 0, 320, 240});
    std::string where;
    EXPECT_EQ(gui_test::differences(display->image(), want.get(), &where), 0) << where;
    EXPECT_EQ(buried->draws, 0) << "an opaque window hides what lies under it";
    // One frame makes one flush and one matching pair of lock and unlock, however many windows it
    // draws.
    ASSERT_EQ(display->flushes.size(), 1u);
    EXPECT_EQ(display->locks, 1);
    EXPECT_EQ(display->unlocks, 1);

    // Only the dirty area is drawn again.
    const int32_t before = windows[0]->draws;
    // Entry 6 is opaque and lies wholly over entry 0, so its area can be repainted without drawing
    // what is beneath.
    windows[6]->invalidate();
    frame();
    EXPECT_EQ(windows[0]->draws, before) << "the window under an opaque one is not drawn for its area";
    EXPECT_EQ(gui_test::rectsOf(display->flushes.back().dirty), (std::vector<Rect>{Rect{12, 12, 18, 18}}));
    // Nothing dirty: nothing drawn, yet the display still flushes.
    frame();
    // Three frames have flushed, but the screen was locked for only the two that had something to
    // draw.
    EXPECT_EQ(display->flushes.size(), 3u);
    EXPECT_TRUE(display->flushes.back().dirty.isEmpty());
    EXPECT_EQ(display->locks, 2);
}

}  // namespace
