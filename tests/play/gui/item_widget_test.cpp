// The item widgets in a real window of play: the drag state machine of a
// list row, the lifetimes of queued events, the drag picture, the texts
// and the drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "item_kit.h"

using namespace item_test;

namespace {

// A list row in a list box and a target window beside it.
class DragTest : public ItemTest {
protected:
    // Builds a list with one row of five rounds and an empty window to its right. The frame runs
    // before the row's position is read, so that the list has placed it; the tests then measure
    // their pointer positions from rowAt.
    void SetUp() override {
        ItemTest::SetUp();
        item = stack(5);
        list = new WZEMListBox(root, Rect{100, 100, 300, 300});
        row = new WIIList(owner.clicks.callback(), owner.drops.callback());
        row->setItem(item->selfHandle);
        list->setItems({row});
        target = new WWindow(root, Rect{500, 100, 600, 200});
        frame();
        rowAt = row->getScreenPosition();
    }

    Ammo* item = nullptr;
    WZEMListBox* list = nullptr;
    WIIList* row = nullptr;
    WWindow* target = nullptr;
    Point rowAt;
};

// Where a step puts the pointer; the loop of the script test turns it into screen coordinates.
enum class Where { row, target, outside };

// One input of a script. The offset counts only for Where::row: a target step always goes to the
// target's centre, and an outside step to (-40, -40).
struct Step {
    char kind;  // 'p' press, 'm' move, 'r' release, 'd' double click
    Where where;
    Point at;  // from the row's corner, the target's centre, or off the screen
    uint8_t button = 1;
};

TEST_F(DragTest, InputScriptsGiveTheirEvents) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::pair<int, int>> clicks;  // (button, double)
        int drops;
        const char* hand;  // per step: '1' where the row shows the hand cursor after it
    };
    // A drag starts beyond 10 pixels: from x 10 to 20 is still a click, to 21 shows the hand. The
    // left press reports its click whether or not a drag follows, so the drag scripts expect one
    // click as well. A right press during a drag ends it and reports nothing of its own. The
    // middle button gives no event. Each hand string needs one character per step.
    const Case cases[] = {
        {"press and release", {{'p', Where::row, {10, 10}}, {'r', Where::row, {10, 10}}}, {{1, 0}}, 0, "00"},
        {"exactly 10 pixels",
         {{'p', Where::row, {10, 10}}, {'m', Where::row, {20, 10}}, {'r', Where::row, {20, 10}}},
         {{1, 0}},
         0,
         "000"},
        {"11 pixels onto the target",
         {{'p', Where::row, {10, 10}},
          {'m', Where::row, {21, 10}},
          {'m', Where::target, {0, 0}},
          {'r', Where::target, {0, 0}}},
         {{1, 0}},
         1,
         "0110"},
        {"released over no window",
         {{'p', Where::row, {10, 10}}, {'m', Where::row, {40, 10}}, {'r', Where::outside, {0, 0}}},
         {{1, 0}},
         0,
         "010"},
        {"a right press cancels the drag",
         {{'p', Where::row, {10, 10}},
          {'m', Where::target, {0, 0}},
          {'p', Where::target, {0, 0}, 2},
          {'r', Where::target, {0, 0}, 2},
          {'r', Where::target, {0, 0}}},
         {{1, 0}},
         0,
         "01000"},
        {"double click",
         {{'p', Where::row, {10, 10}},
          {'r', Where::row, {10, 10}},
          {'d', Where::row, {10, 10}},
          {'r', Where::row, {10, 10}}},
         {{1, 0}, {1, 1}},
         0,
         "0000"},
        {"middle button", {{'p', Where::row, {10, 10}, 3}, {'r', Where::row, {10, 10}, 3}}, {}, 0, "00"},
        {"right click", {{'p', Where::row, {10, 10}, 2}, {'r', Where::row, {10, 10}, 2}}, {{2, 0}}, 0, "00"},
    };
    const Point targetCentre{550, 150};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scripts share one row and one owner, so what the last script recorded must go first.
        owner.clicks.clear();
        owner.drops.clear();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            Point p = s.where == Where::row      ? Point{rowAt.x + s.at.x, rowAt.y + s.at.y}
                      : s.where == Where::target ? targetCentre
                                                 : Point{-40, -40};
            if (s.kind == 'p') {
                // The pointer is moved there before the press, so that the press and the pointer
                // agree on the window beneath.
                move(p.x, p.y);
                press(p.x, p.y, s.button);
            } else if (s.kind == 'm') {
                move(p.x, p.y);
            } else if (s.kind == 'r') {
                release(p.x, p.y, s.button);
            } else {
                // The double click goes to the manager directly, in place of a second press; the
                // release after it is an ordinary step.
                MouseDoubleEvent e(getTimeMs(), s.button, 0, p);
                manager->evtMouseDouble(&e);
            }
            // Checked after each step with no frame between, so the cursor has to change during
            // the input call itself.
            EXPECT_EQ(row->cursor(), c.hand[i] == '1' ? gameCursors.hand.get() : nullptr) << "step " << i;
            // Picks the right press of a script that began with the left button. The plain right
            // click script starts with button 2 and is passed over.
            if (s.kind == 'p' && s.button == 2 && c.steps[0].button == 1) {
                // The cancel: no picture, no flag, no hand.
                EXPECT_EQ(root->dragPicture(), nullptr);
                EXPECT_EQ(itemDragFlag(), 0);
                EXPECT_FALSE(row->dragStarted());
            }
        }
        // The click and drop events are queued; this frame delivers them before they are counted.
        frame();
        std::vector<std::pair<int, int>> got;
        for (const IIMouseEvent* e : owner.clickEvents()) {
            got.emplace_back(e->button, e->doubleClick);
            EXPECT_EQ(e->widget, row);
            EXPECT_EQ(e->item, item->selfHandle);
        }
        EXPECT_EQ(got, c.clicks);
        const auto drops = owner.dropEvents();
        // Stops the test on a wrong number, so the loop below cannot pass by having nothing to
        // look at.
        ASSERT_EQ(int(drops.size()), c.drops);
        for (const IIDragDropEvent* d : drops) {
            EXPECT_EQ(d->target, target);
            EXPECT_TRUE(d->targetIs(target));
            EXPECT_TRUE(d->targetInside(root));
            // The chain runs from the window under the pointer up through its parents, so the
            // manager comes last.
            EXPECT_EQ(d->chain.back(), manager);
            EXPECT_EQ(d->item, item->selfHandle);
            EXPECT_EQ(d->screenPoint, targetCentre);
            // The drop's x and y are measured from the corner of the dragged row, not from the
            // target: the centre (550, 150) less rowAt.
            EXPECT_EQ(d->x, targetCentre.x - rowAt.x);
            EXPECT_EQ(d->y, targetCentre.y - rowAt.y);
        }
        // Every script ends idle.
        EXPECT_EQ(itemDragFlag(), 0);
        EXPECT_EQ(root->dragPicture(), nullptr);
        EXPECT_EQ(row->cursor(), nullptr);
        // A capture left behind would send the next script's input to this row.
        EXPECT_FALSE(row->holdsMouseCapture());
    }
}

TEST_F(DragTest, TheWheelScrollsTheListUnlessAnItemIsDragged) {
    // Twenty rows of the same item are more than the list can show, which gives it something to
    // scroll.
    std::vector<WListItem*> rows;
    for (int i = 0; i < 20; ++i) {
        auto* r = new WIIList(owner.clicks.callback(), owner.drops.callback());
        r->setItem(item->selfHandle);
        rows.push_back(r);
    }
    list->setItems(rows);
    frame();
    ASSERT_TRUE(list->canScroll());
    const Point p{list->getScreenPosition().x + 20, list->getScreenPosition().y + 60};
    for (const bool dragging : {false, true}) {
        SCOPED_TRACE(dragging ? "dragging" : "idle");
        // Starts away from the top in both rounds, so the two results are compared with the same
        // position.
        list->setScrollPosition(60);
        frame();
        // The wheel must turn over a row, since it is the row that has to pass it on to the list
        // or hold it back.
        ASSERT_NE(dynamic_cast<WIIList*>(manager->deepestChildAt(p)), nullptr);
        move(p.x, p.y);
        if (dragging) press(p.x, p.y);
        // The press alone raises the flag; the pointer has not moved yet, let alone the 10 pixels
        // that show the hand.
        ASSERT_EQ(itemDragFlag(), dragging ? 1 : 0);
        wheel(p.x, p.y, -1.0f);
        if (dragging)
            EXPECT_EQ(list->scrollPosition(), 60);
        else
            EXPECT_NE(list->scrollPosition(), 60);
        // Ends the drag, so that the flag does not outlast the loop.
        if (dragging) release(p.x, p.y);
    }
}

// A drop whose row and target both close in the tick between the post and
// the delivery still names the item and the chain taken at the post.
TEST_F(DragTest, ADropOutlivesItsRowAndTarget) {
    move(rowAt.x + 10, rowAt.y + 10);
    press(rowAt.x + 10, rowAt.y + 10);
    move(550, 150);
    release(550, 150);
    // The pane rebuilds and the mode changes: both windows close and are
    // deleted before the queued events are delivered.
    auto* fresh = new WIIList(owner.clicks.callback(), owner.drops.callback());
    // New rows replace the dragged one, which closes the widget that posted the drop.
    list->setItems({fresh});
    // Kept for comparing addresses only; the window is deleted two lines on and must not be read
    // through this pointer.
    const WWindow* closedTarget = target;
    target->close(closeCancel);
    // Deleting before the flush is the point of the test: the events are still queued when their
    // windows are gone.
    manager->deleteWindows();
    flush();
    const auto drops = owner.dropEvents();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0]->item, item->selfHandle);
    // The front of the chain is the target itself, still known by its address. The check against
    // root below works from the same stored chain.
    EXPECT_EQ(drops[0]->chain.front(), closedTarget);
    EXPECT_TRUE(drops[0]->targetInside(root));
    EXPECT_EQ(owner.clickEvents().size(), 1u);
    EXPECT_EQ(itemDragFlag(), 0);
}

TEST_F(DragTest, ClosingTheRowEndsItsDrag) {
    move(rowAt.x + 10, rowAt.y + 10);
    press(rowAt.x + 10, rowAt.y + 10);
    // Thirty pixels, well past the threshold, so a real drag is under way when the row closes.
    move(rowAt.x + 40, rowAt.y + 10);
    ASSERT_NE(root->dragPicture(), nullptr);
    // An empty list closes the row. The picture and the flag must be gone at once, before the row
    // is deleted, or they would go on pointing at it.
    list->setItems({});
    EXPECT_EQ(root->dragPicture(), nullptr);
    EXPECT_EQ(itemDragFlag(), 0);
    settle();
    // Over the target, where a live drag would have dropped. With the row gone the release must
    // give no event.
    release(550, 150);
    flush();
    EXPECT_TRUE(owner.dropEvents().empty());
}

TEST_F(DragTest, ThePictureKeepsTheGrabbedPointUnderThePointer) {
    move(rowAt.x + 10, rowAt.y + 20);
    press(rowAt.x + 10, rowAt.y + 20);
    // The picture exists from the press on, before the pointer has moved.
    auto* picture = dynamic_cast<WIIBase*>(root->dragPicture());
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isDragPicture());
    EXPECT_EQ(picture->item(), item->selfHandle);
    EXPECT_EQ(picture->rect(), (Rect{0, 0, 140, 69}));
    // The picture is larger than the row, so the grabbed point grows with it: (10, 20) in the row
    // becomes (20, 37) in the picture, and the offset is its negative.
    EXPECT_EQ(root->dragOffset(), (Point{-20, -37}));
    // Both low bits must be set; the mask leaves the other bits free.
    EXPECT_EQ(picture->inputFlags & 0x03, 0x03);
    for (const Point p : {Point{300, 250}, Point{420, 333}}) {
        move(p.x, p.y);
        frame();
        // With the pointer at (300, 250) the picture's corner is at (280, 213), and at (420, 333)
        // it is at (400, 296).
        EXPECT_EQ(picture->topLeft(), (Point{p.x - 20, p.y - 37}));
        // A stack of 5, but the picture never shows a count.
        EXPECT_TRUE(picture->countText().isEmpty());
        EXPECT_EQ(picture->itemName(), String("Rounds"));
    }
    // The row goes on showing its count while its picture is dragged.
    EXPECT_EQ(row->countText(), String("x 5"));
    release(420, 333);
    // The release takes the picture away without waiting for a frame.
    EXPECT_EQ(root->dragPicture(), nullptr);
}

TEST_F(ItemTest, NoPictureWithoutAWindowOfPlay) {
    Ammo* item = stack(3);
    root->close(closeCancel);
    // Until the closed window is deleted, current() may still find it. From here on the fixture's
    // root must not be used.
    manager->deleteWindows();
    ASSERT_EQ(WGameMain::current(), nullptr);
    // The list hangs from the manager, as there is no window of play to hold it.
    auto* list = new WZEMListBox(manager, Rect{100, 100, 300, 300});
    auto* row = new WIIList(owner.clicks.callback(), owner.drops.callback());
    row->setItem(item->selfHandle);
    list->setItems({row});
    const Point at = row->getScreenPosition();
    move(at.x + 5, at.y + 5);
    press(at.x + 5, at.y + 5);
    EXPECT_FALSE(row->showsDragPicture());
    // Past the threshold, so the drag runs its course with no window to carry a picture; the click
    // from the press must still arrive.
    move(at.x + 50, at.y + 5);
    release(at.x + 50, at.y + 5);
    flush();
    EXPECT_EQ(owner.clickEvents().size(), 1u);
}

TEST_F(ItemTest, TextsFollowTheShownCount) {
    struct Case {
        const char* name;
        int32_t count, notLoose;
        bool named;
        int32_t shown;
        const char* countText;
        const char* itemName;
    };
    // The shown count is the count less those not loose, and never below zero: 5 - 2 gives 3,
    // while 2 - 5 gives 0. The count is written only from two upward, alone as "x 3" and inside
    // colour marks after the name.
    const Case cases[] = {
        {"five of which two not loose", 5, 2, true, 3, "x 3", "Rounds <Cw>x3<C->"},
        {"a stack of one", 1, 0, true, 1, "", "Rounds"},
        {"more not loose than counted", 2, 5, true, 0, "", "Rounds"},
        {"no name text", 1, 0, false, 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ammo* a = stack(c.count, c.notLoose);
        // The kit has a text for name_Rounds but none for this name, so the item name stays empty.
        if (!c.named) a->displayName = "Unnamed";
        WIIBase w(nullptr, Rect{0, 0, 140, 69}, Callback(), Callback());
        w.setItem(a->selfHandle);
        // setItem only marks the texts as out of date; the tick writes them and clears the mark.
        EXPECT_TRUE(w.textDirty());
        w.onTick();
        EXPECT_FALSE(w.textDirty());
        EXPECT_EQ(w.shownCount(), c.shown);
        EXPECT_EQ(w.countText(), String(c.countText));
        EXPECT_EQ(w.itemName(), String(c.itemName));
        EXPECT_EQ(w.tooltip, String(c.itemName));
    }
}

TEST_F(ItemTest, SetItemChangesOnlyForANewHandle) {
    Ammo* a = stack(4);
    Ammo* b = stack(2);
    WIIBase w(nullptr, Rect{0, 0, 140, 69}, Callback(), Callback());
    w.setItem(a->selfHandle);
    w.onTick();
    // Serves as a marker: setting the same handle again must leave it, and setting a new one must
    // clear it.
    w.setNameOverride(String("kept"));
    w.setItem(a->selfHandle);
    EXPECT_FALSE(w.textDirty());
    EXPECT_EQ(w.nameOverride(), String("kept"));
    EXPECT_EQ(w.shownCount(), 4);
    w.setItem(b->selfHandle);
    EXPECT_TRUE(w.textDirty());
    EXPECT_TRUE(w.nameOverride().isEmpty());
    // The old count of 4 is dropped at once, and the new one is not known until the tick has read
    // the second stack.
    EXPECT_EQ(w.shownCount(), 0);
    w.onTick();
    EXPECT_EQ(w.countText(), String("x 2"));
}

TEST_F(ItemTest, DrawsTheInventoryPictureOfItsSize) {
    Ammo* a = stack(1);
    struct Case {
        const char* name;
        bool small;
        Color colour;
        int32_t w, h;
    };
    const Case cases[] = {{"large", false, bigColour, bigWidth, bigHeight},
                          {"small row", true, smallColour, smallWidth, smallHeight}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These widgets have no parent, so the test owns them through the pointer.
        std::unique_ptr<WIIBase> w(c.small ? new WIIList(Callback(), Callback())
                                           : new WIIBase(nullptr, Rect{0, 0, 140, 69}, Callback(), Callback()));
        w->setItem(a->selfHandle);
        RefPtr<Image32> image = drawn(w.get());
        // The picture sits at the left edge and is centred from top to bottom: 64 high in a widget
        // of 69 leaves (69 - 64) / 2 = 2 rows above it.
        const int32_t top = (w->height() - c.h) / 2;
        // Inside the picture, at its corners; nothing right of and above it.
        for (const Point p : {Point{0, top}, Point{c.w - 1, top + c.h - 1}}) {
            const Color got = at(image.get(), p.x, p.y);
            // Red and blue are enough to tell the two blocks apart, as the colours differ in just
            // these channels.
            EXPECT_EQ(got.r, c.colour.r) << p.x << "," << p.y;
            EXPECT_EQ(got.b, c.colour.b) << p.x << "," << p.y;
        }
        // Both guards keep the sampled pixel inside the image, for a picture that fills the widget
        // in that direction.
        if (top > 0) { EXPECT_EQ(at(image.get(), 0, top - 1).r, 0); }
        if (c.w < w->width()) { EXPECT_EQ(at(image.get(), c.w, top).r, 0); }
    }
}

TEST_F(ItemTest, TheCountAndLabelDrawInTheirRows) {
    Ammo* a = stack(7);
    // The picture off: only the texts draw.
    a->spriteIndex = 0xFFF0;
    struct Case {
        const char* name;
        bool small;
        Rect count, label, empty;
    };
    // The count is looked for at the bottom right and the label at the top left. The band between
    // them must stay dark, which shows that no picture was drawn.
    const Case cases[] = {
        {"large", false, Rect{70, 62, 140, 69}, Rect{0, 0, 70, 12}, Rect{0, 14, 140, 60}},
        {"small row", true, Rect{34, 25, 67, 37}, Rect{0, 0, 34, 12}, Rect{0, 14, 67, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the tree, for the style's fonts.
        WIIBase* w = c.small ? new WIIList(Callback(), Callback())
                             : new WIIBase(nullptr, Rect{0, 0, 140, 69}, Callback(), Callback());
        root->addChild(w, false);
        w->setItem(a->selfHandle);
        w->setTopLabel(String("TOP"));
        // The tick writes the count text; without it there would be nothing to find in the count's
        // place.
        w->onTick();
        RefPtr<Image32> image = drawn(w);
        // Counts the pixels with red of at least 128, which takes in white and yellow alike and
        // skips the dim edges of letters. For yellow, each counted pixel must also have little
        // blue. Right and bottom edges are not included.
        auto lit = [&](const Rect& r, bool yellow) {
            int32_t n = 0;
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x) {
                    const Color p = at(image.get(), x, y);
                    if (p.r < 128) continue;
                    ++n;
                    if (yellow) { EXPECT_LT(p.b, 64) << x << "," << y; }
                }
            return n;
        };
        EXPECT_GT(lit(c.count, false), 0);
        EXPECT_GT(lit(c.label, true), 0);
        // Nor the picture of the sprite index outside the list.
        EXPECT_EQ(lit(c.empty, false), 0);
    }
}

// Rows side by side and one below, each picture nearly as large as its
// row: each row's count shows whole over its own picture, in white, drawn
// after the picture and never hidden by the neighbour drawn after it.
TEST_F(ItemTest, EachCountShowsOverItsOwnRowsPicture) {
    auto* list = new WZEMListBox(root, Rect{100, 100, 300, 300});
    std::vector<WListItem*> rows;
    // All above one, since a single item would show no count.
    for (int32_t n : {7, 8, 9}) {
        auto* row = new WIIList(Callback(), Callback());
        row->setItem(stack(n)->selfHandle);
        rows.push_back(row);
    }
    list->setItems(rows);
    // Ticked by hand, as no frame runs before the drawing.
    for (WListItem* row : rows) row->onTick();
    // The layout must be two rows side by side and one below, or the drawing would not test a
    // neighbour on either side.
    ASSERT_EQ(rows[1]->getScreenPosition().y, rows[0]->getScreenPosition().y) << "two rows side by side";
    ASSERT_GT(rows[2]->getScreenPosition().y, rows[0]->getScreenPosition().y);
    // Draws the whole window rather than one row, so that the order in which neighbours are
    // painted has its effect.
    RefPtr<MemoryDisplay> screen = root_test::drawnWhole(root, Rect{0, 0, 800, 600});
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const Point row = rows[i]->getScreenPosition();
        // The count's line, right-justified; the picture ends at smallWidth.
        int32_t white = 0, blueLeft = 0;
        for (int32_t y = row.y + 25; y < row.y + 37; ++y)
            for (int32_t x = row.x; x < row.x + WIIList::rowWidth; ++x) {
                const Color c = at(screen->screenImage(), x, y);
                // A comparison adds 1 or 0. The picture's colour (40, 40, 220) fails on red and
                // green, so only the text counts as white.
                white += c.r > 200 && c.g > 200 && c.b > 200;
                // Looks for the exact picture colour in the leftmost 20 pixels, clear of the
                // right-justified count.
                blueLeft += x < row.x + 20 && c == smallColour;
            }
        EXPECT_GT(white, 10) << "the count x " << (7 + i) << " shows";
        EXPECT_GT(blueLeft, 0) << "over the row's own picture";
        // The count's pixels lie over the picture (its right part).
        int32_t overPicture = 0;
        // Stops at the picture's right edge, so that white in the strip beside the picture cannot
        // pass for text drawn over it.
        for (int32_t y = row.y + 25; y < row.y + 36; ++y)
            for (int32_t x = row.x + 30; x < row.x + smallWidth; ++x) {
                const Color c = at(screen->screenImage(), x, y);
                overPicture += c.r > 200 && c.g > 200 && c.b > 200;
            }
        EXPECT_GT(overPicture, 0);
    }
}

TEST_F(ItemTest, AStaleItemDrawsNothing) {
    Ammo* a = stack(3);
    WIIBase w(nullptr, Rect{0, 0, 140, 69}, Callback(), Callback());
    // The index is that of a live stack and only the stamp is wrong, so a widget that looked the
    // item up by index alone would draw it.
    w.setItem(EntityHandle(uint16_t(a->selfHandle.stamp + 7), a->selfHandle.index));
    RefPtr<Image32> image = drawn(&w);
    // A sample at each fourth pixel is enough: the block it would hit is 132 by 64 and has a red
    // of 220.
    for (int32_t y = 0; y < 69; y += 4)
        for (int32_t x = 0; x < 140; x += 4) ASSERT_EQ(at(image.get(), x, y).r, 0) << x << "," << y;
}

}  // namespace
