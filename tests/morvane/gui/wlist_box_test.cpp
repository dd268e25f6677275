// List boxes: the scroll bar, the flow of items into rows, scrolling and
// which items are attached, selection and its callbacks, the standard
// item's drawing, and who deletes the items when.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wscroll_bar.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"

namespace {

using gui_test::LogWindow;
using gui_test::Recorder;
using gui_test::WidgetTest;

// An item that counts its deletions.
class CountedItem : public WListItem {
public:
    CountedItem(const Size& size, int32_t* deleted, const Callback& onSelect = Callback(),
                const Callback& onActivate = Callback())
        : WListItem(size, onSelect, onActivate), deleted_(deleted) {}
    ~CountedItem() override {
        if (deleted_) ++*deleted_;
    }

private:
    int32_t* deleted_;
};

class ListBoxTest : public WidgetTest {
protected:
    // Closed items are deleted before the counter they write to goes.
    void TearDown() override {
        if (manager) manager->deleteWindows();
        WidgetTest::TearDown();
    }
    // A box at screen (20, 20): 114 wide, so 100 usable beside its 12-pixel bar.
    WListBox* make(int32_t width = 114, int32_t height = 100) {
        return new WListBox(manager, Rect{20, 20, 20 + width, 20 + height});
    }
    std::vector<WListItem*> itemsOf(const std::vector<Size>& sizes) {
        std::vector<WListItem*> items;
        for (const Size& s : sizes) items.push_back(new CountedItem(s, &deleted, selects.callback(), activates.callback()));
        return items;
    }
    std::vector<WListItem*> column(int32_t count, int32_t height) {
        return itemsOf(std::vector<Size>(size_t(count), Size{0, height}));
    }
    // Indices of the box's items that are attached, in index order.
    static std::vector<int32_t> attached(const WListBox* box) {
        std::vector<int32_t> out;
        for (WWindow* c = box->firstChild(); c; c = c->nextSibling())
            if (auto* item = dynamic_cast<WListItem*>(c)) out.push_back(box->indexOf(item));
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<const WindowEvent*> events(const Recorder& r) { return r.of<WindowEvent>(); }

    int32_t deleted = 0;
    Recorder selects, activates;
};

TEST_F(ListBoxTest, ConstructionResizeAndTheEmptyBox) {
    WListBox* box = make();
    EXPECT_EQ(box->scrollBar()->rect(), (Rect{102, 0, 114, 100}));
    EXPECT_EQ(box->scrollBar()->parent(), box);
    EXPECT_EQ(box->drawBackground, 1);
    EXPECT_FALSE(box->isTransparent());
    EXPECT_TRUE(box->items().empty());
    EXPECT_EQ(box->contentHeight(), 0);
    EXPECT_EQ(box->scrollBar()->scroller()->step(), 0);
    EXPECT_EQ(box->scrollPosition(), 0);
    EXPECT_EQ(box->selectedIndex(), -1);
    EXPECT_EQ(box->selectedItem(), nullptr);
    EXPECT_FALSE(box->canScroll());
    EXPECT_FALSE(box->scrollBar()->isVisible());
    EXPECT_EQ(box->itemAt(0), nullptr);
    EXPECT_EQ(box->indexOf(nullptr), -1);

    box->resize(Size{124, 120});
    EXPECT_EQ(box->scrollBar()->rect(), (Rect{108, 0, 124, 120}));
    EXPECT_EQ(box->scrollBar()->scroller()->pageSize(), 120);

    box->drawBackground = 0;
    EXPECT_TRUE(box->isTransparent());
}

// Items flow into rows of the usable width (the box less the bar less 2,
// the bar counted hidden or not).
TEST_F(ListBoxTest, Layout) {
    struct Case {
        const char* name;
        Size resizeTo;  // {0, 0}: no resize (bar 12 wide); else the bar is 16 wide
        std::vector<Size> items;
        std::vector<Rect> want;
        int32_t content, step;
    };
    const std::vector<Case> cases = {
        {"two 40-pixel items a row",
         {},
         {{40, 20}, {40, 20}, {40, 20}, {40, 20}, {40, 20}},
         {{0, 0, 40, 20}, {40, 0, 80, 20}, {0, 20, 40, 40}, {40, 20, 80, 40}, {0, 40, 40, 60}},
         60,
         20},
        {"width 0 takes the usable width", {}, {{0, 20}, {0, 30}}, {{0, 0, 100, 20}, {0, 20, 100, 50}}, 50, 25},
        {"height 0 takes the box height less 6", {}, {{40, 0}, {40, 10}}, {{0, 0, 40, 94}, {40, 0, 80, 10}}, 94, 52},
        {"wider than usable is narrowed", {}, {{150, 10}, {30, 10}}, {{0, 0, 100, 10}, {0, 10, 30, 20}}, 20, 10},
        {"a row as tall as its tallest",
         {},
         {{40, 10}, {40, 30}, {50, 20}},
         {{0, 0, 40, 10}, {40, 0, 80, 30}, {0, 30, 50, 50}},
         50,
         20},
        {"the step is the mean height", {}, {{0, 10}, {0, 20}, {0, 31}}, {{0, 0, 100, 10}, {0, 10, 100, 30}, {0, 30, 100, 61}}, 61, 20},
        {"after a resize: 124 - 16 - 2", {124, 100}, {{0, 10}, {53, 10}, {53, 10}}, {{0, 0, 106, 10}, {0, 10, 53, 20}, {53, 10, 106, 20}}, 20, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WListBox* box = make();
        if (c.resizeTo.width) box->resize(c.resizeTo);
        box->setItems(itemsOf(c.items));
        ASSERT_EQ(box->items().size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            SCOPED_TRACE(i);
            const WListItem* item = box->items()[i];
            EXPECT_EQ(item->layoutRect(), c.want[i]);
            // Shown at its place, with the laid-out size.
            EXPECT_EQ(item->parent(), box);
            EXPECT_EQ(item->rect(), c.want[i]);
            EXPECT_EQ(box->indexOf(item), int32_t(i));
            EXPECT_EQ(box->itemAt(int32_t(i)), item);
        }
        EXPECT_EQ(box->contentHeight(), c.content);
        EXPECT_EQ(box->scrollBar()->scroller()->step(), c.step);
        EXPECT_EQ(box->scrollBar()->scroller()->pageSize(), box->height());
        EXPECT_FALSE(box->scrollBar()->isVisible()) << "everything fits";
        EXPECT_FALSE(box->canScroll());
        delete box;
    }
}

// Ten 30-pixel rows (300) in a 100-pixel view: positions clamp to 0..200.
TEST_F(ListBoxTest, ScrollingClampsAndTheWheelMoves30) {
    WListBox* box = make();
    box->setItems(column(10, 30));
    EXPECT_TRUE(box->canScroll());
    EXPECT_TRUE(box->scrollBar()->isVisible());
    EXPECT_EQ(box->scrollBar()->scroller()->step(), 30);
    struct Case {
        const char* name;
        int32_t from;
        float wheel;  // 0: setScrollPosition(to)
        int32_t to, want;
    } const cases[] = {
        {"inside", 0, 0, 50, 50},
        {"past the end", 0, 0, 250, 200},
        {"negative", 100, 0, -10, 0},
        {"wheel +1 scrolls up 30", 60, 1.0f, 0, 30},
        {"wheel -1 scrolls down 30", 60, -1.0f, 0, 90},
        {"wheel half a notch", 60, 0.5f, 0, 45},
        {"wheel at the top", 10, 1.0f, 0, 0},
        {"wheel at the end", 190, -1.0f, 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->setScrollPosition(c.from);
        flush();
        ASSERT_EQ(box->scrollPosition(), c.from);
        if (c.wheel != 0.0f)
            wheel(60, 60, c.wheel);
        else
            box->setScrollPosition(c.to);
        EXPECT_EQ(box->scrollPosition(), c.want);
        EXPECT_EQ(box->scrollBar()->scroller()->position(), c.want);
        flush();  // the scroller's event comes back
        EXPECT_EQ(box->scrollPosition(), c.want);
    }
    // The bar's arrow scrolls by the step, through the scroller's event.
    box->setScrollPosition(0);
    flush();
    box->scrollBar()->onDownArrow(nullptr);
    EXPECT_EQ(box->scrollPosition(), 0);
    flush();
    EXPECT_EQ(box->scrollPosition(), 30);
    EXPECT_EQ(box->items()[1]->rect(), (Rect{0, 0, 100, 30}));
    // An item at the end scrolled to the top stops at the last page.
    box->scrollToIndex(9);
    EXPECT_EQ(box->scrollPosition(), 200);
    box->scrollToIndex(10);
    EXPECT_EQ(box->scrollPosition(), 200);
}

TEST_F(ListBoxTest, EveryLayoutScrollsBackToTheTop) {
    WListBox* box = make();
    box->setItems(column(10, 30));
    box->setScrollPosition(150);
    box->setItems(column(10, 30));
    EXPECT_EQ(box->scrollPosition(), 0);
    box->setScrollPosition(150);
    box->resize(Size{114, 90});
    EXPECT_EQ(box->scrollPosition(), 0);
    EXPECT_EQ(box->scrollBar()->scroller()->position(), 0);
    flush();
    EXPECT_EQ(box->scrollPosition(), 0);
}

// Only the items inside the view are child windows, at their places; a
// child the owner added stays through scrolling and selection.
TEST_F(ListBoxTest, OnlyVisibleItemsAreAttached) {
    WListBox* box = make();
    box->setItems(column(10, 30));
    auto* extra = new LogWindow(box, Rect{0, 0, 5, 5}, nullptr, "extra");
    EXPECT_EQ(attached(box), (std::vector<int32_t>{0, 1, 2, 3}));
    box->setScrollPosition(45);
    EXPECT_EQ(attached(box), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(box->items()[1]->rect(), (Rect{0, -15, 100, 15}));
    EXPECT_EQ(box->items()[4]->rect(), (Rect{0, 75, 100, 105}));
    EXPECT_EQ(box->items()[0]->parent(), nullptr);
    box->selectIndex(3, false);
    EXPECT_EQ(extra->parent(), box);
    box->setScrollPosition(200);
    EXPECT_EQ(attached(box), (std::vector<int32_t>{6, 7, 8, 9}));
    EXPECT_EQ(extra->parent(), box);
    EXPECT_EQ(box->scrollBar()->parent(), box);
    box->setItems({});
    EXPECT_TRUE(attached(box).empty());
    EXPECT_EQ(extra->parent(), box);

    // A grid: 40 x 40 tiles two a row; rows 0 to 3 reach into the view at 35.
    box->setItems(itemsOf(std::vector<Size>(20, Size{40, 40})));
    box->setScrollPosition(35);
    EXPECT_EQ(attached(box), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(box->items()[7]->rect(), (Rect{40, 85, 80, 125}));
}

// Against the rule itself, for items of every size at many positions.
TEST_F(ListBoxTest, AttachedItemsMatchTheVisibilityRule) {
    WListBox* box = make();
    std::vector<Size> sizes;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return int32_t((seed >> 16) % n);
    };
    for (int i = 0; i < 300; ++i) sizes.push_back(Size{next(8) == 0 ? 0 : next(120), next(10) == 0 ? 0 : next(50)});
    box->setItems(itemsOf(sizes));
    const int32_t end = box->contentHeight() - box->height();
    ASSERT_GT(end, 1000);
    for (int k = 0; k < 60; ++k) {
        const int32_t p = k < 2 ? k * end : next(uint32_t(end));
        SCOPED_TRACE(p);
        box->setScrollPosition(p);
        std::vector<int32_t> want;
        for (size_t i = 0; i < box->items().size(); ++i) {
            const Rect r = box->items()[i]->layoutRect().offsetBy(0, -p);
            if (r.left < box->width() && r.right > 0 && r.top < box->height() && r.bottom > 0)
                want.push_back(int32_t(i));
        }
        ASSERT_EQ(attached(box), want);
        for (int32_t i : want) EXPECT_EQ(box->items()[size_t(i)]->rect(), box->items()[size_t(i)]->layoutRect().offsetBy(0, -p));
    }
}

TEST_F(ListBoxTest, SelectionAndItsCallbacks) {
    WListBox* box = make();
    box->setItems(column(10, 30));
    WListItem* first = box->items()[0];
    WListItem* second = box->items()[1];

    // A press on an unselected item selects it; its callback one flush later.
    press(40, 30);
    release(40, 30);
    EXPECT_EQ(box->selectedItem(), first);
    EXPECT_TRUE(first->isSelected());
    EXPECT_TRUE(selects.events.empty());
    flush();
    ASSERT_EQ(events(selects).size(), 1u);
    EXPECT_EQ(events(selects)[0]->window, first);
    // Again on the selected item: nothing.
    click(40, 30);
    EXPECT_EQ(events(selects).size(), 1u);
    // Any button selects.
    press(40, 60, 2);
    release(40, 60, 2);
    flush();
    EXPECT_EQ(box->selectedItem(), second);
    EXPECT_FALSE(first->isSelected());
    EXPECT_EQ(events(selects).size(), 2u);
    // The box's own operations fire nothing.
    box->selectItem(first, false);
    EXPECT_EQ(box->selectedIndex(), 0);
    box->selectIndex(5, true);
    EXPECT_EQ(box->selectedIndex(), 5);
    EXPECT_EQ(box->scrollPosition(), 150);
    flush();
    EXPECT_EQ(events(selects).size(), 2u);
    // Ignored: indices outside the list, items of no box or another box.
    auto* stranger = new CountedItem(Size{10, 10}, nullptr);
    WListBox* other = make();
    other->setItems(column(1, 10));
    box->selectIndex(10, false);
    box->selectIndex(-1, false);
    box->selectItem(stranger, false);
    box->selectItem(other->items()[0], true);
    EXPECT_EQ(box->selectedIndex(), 5);
    EXPECT_EQ(box->indexOf(stranger), -1);
    EXPECT_EQ(box->indexOf(other->items()[0]), -1);
    delete stranger;
    delete other;
    // A double press activates, selected or not.
    box->setScrollPosition(0);
    MouseDoubleEvent twice(getTimeMs(), 1, 0, Point{40, 60});
    manager->evtMouseDouble(&twice);
    flush();
    ASSERT_EQ(events(activates).size(), 1u);
    EXPECT_EQ(events(activates)[0]->window, second);
    // A select from the item itself goes through the box, then fires.
    box->items()[2]->select();
    EXPECT_EQ(box->selectedIndex(), 2);
    flush();
    EXPECT_EQ(events(selects).size(), 3u);
    // Clearing.
    box->setScrollPosition(100);
    box->clearSelection(true);
    EXPECT_EQ(box->selectedIndex(), -1);
    EXPECT_EQ(box->scrollPosition(), 0);
}

TEST_F(ListBoxTest, StandardItemDrawing) {
    RefPtr<ImageZAR> icon(imageFormatManager.getImage(String("gui/misc/file")));
    ASSERT_TRUE(icon);
    WListBox* box = make();
    auto* plain = new WStdItem(Size{0, 20}, icon.get(), String("plain"), Callback(), Callback());
    auto* chosen = new WStdItem(Size{0, 20}, icon.get(), String("chosen"), Callback(), Callback());
    auto* tile = new WStdItem(Size{40, 30}, icon.get(), String("tile"), Callback(), Callback(), false);
    auto* bare = new WStdItem(Size{0, 20}, nullptr, String("bare"), Callback(), Callback(), true, 1, true);
    box->setItems({plain, chosen, tile, bare});
    box->selectItem(chosen, false);
    Palette* palette = icon->palette();
    ASSERT_NE(palette, nullptr);

    struct Case {
        const char* name;
        WStdItem* item;
        const char* text;  // null: no text
        Vec3 color;
        int32_t textX;
        float blend;
    } const cases[] = {
        {"unselected", plain, "plain", style->consoleGreen, 16 + 4 + 2, 0.0f},
        {"selected", chosen, "chosen", style->consoleSelect, 16 + 4 + 2, 0.5f},
        {"without an image", bare, "bare", style->consoleGreen, -1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui_test::RecordingContext rc;
        palette->setBlend(Vec3{1, 0, 0}, 0.25f);  // whatever another user left
        c.item->draw(rc);
        EXPECT_EQ(rc.text(), c.text);
        ASSERT_FALSE(rc.glyphs.empty());
        EXPECT_EQ(rc.glyphs[0].color, guiColor(c.color));
        if (c.textX >= 0) {
            EXPECT_EQ(rc.glyphs[0].at.x, c.textX);
            ASSERT_EQ(rc.pictures.size(), 1u);
            EXPECT_EQ(rc.pictures[0].at, (Point{2, (20 - 16 - 2) / 2}));
            EXPECT_EQ(palette->blendAmount(), c.blend);
            if (c.blend > 0.0f) {
                EXPECT_EQ(palette->blendColor(), style->consoleSelect);
            }
        } else {
            // Right-justified in (2, 1)-(width, height - 1).
            Size size;
            style->normalFont->textSize(&size, String("bare"));
            EXPECT_EQ(rc.glyphs[0].at.x, 100 - size.width);
            EXPECT_TRUE(rc.pictures.empty());
        }
    }

    // An image without text: outlined in the selection colour when selected,
    // and its image is not tinted.
    gui_test::Canvas canvas(40, 30, Color::black);
    tile->draw(canvas.dc);
    EXPECT_EQ(canvas.at(0, 0), Color::black);
    box->selectItem(tile, false);
    palette->setBlend(Vec3{1, 0, 0}, 0.25f);
    tile->draw(canvas.dc);
    EXPECT_EQ(palette->blendAmount(), 0.0f);
    const Color select = guiColor(style->consoleSelect);
    for (const Point& p : {Point{0, 0}, Point{39, 0}, Point{0, 29}, Point{39, 29}, Point{20, 0}, Point{0, 15}})
        EXPECT_EQ(canvas.at(p.x, p.y), select) << p.x << "," << p.y;
    EXPECT_NE(canvas.at(20, 28), select);

    // Setters redraw only on a change.
    takeDirty();
    bare->setJustification(1);
    bare->setUnderline(true);
    EXPECT_FALSE(takeDirty());
    bare->setJustification(2);
    EXPECT_TRUE(takeDirty());
    EXPECT_EQ(bare->justification(), 2);
}

// Items the box owns: setItems and clear close them (deleted by the window
// manager later); the box's own deletion deletes them at once.
TEST_F(ListBoxTest, OwnershipAndDeletion) {
    WListBox* box = make();
    box->setItems(column(10, 30));
    box->setItems(column(3, 30));
    EXPECT_EQ(deleted, 0) << "closed, queued";
    manager->deleteWindows();
    EXPECT_EQ(deleted, 10);
    box->clear(true);
    EXPECT_TRUE(box->items().empty());
    EXPECT_EQ(box->contentHeight(), 0);
    manager->deleteWindows();
    EXPECT_EQ(deleted, 13);

    // Null entries and items given twice are left out.
    std::vector<WListItem*> items = column(12, 30);
    WListItem* twice = items[1];
    items.insert(items.begin() + 2, nullptr);
    items.push_back(twice);
    box->setItems(items);
    EXPECT_EQ(box->items().size(), 12u);
    box->setScrollPosition(200);  // most are detached now
    delete box;
    EXPECT_EQ(deleted, 25);
}

// A list box still alive when the window manager goes: its items, attached
// or not, and those it queued with the manager earlier are all deleted,
// once (checked under the sanitizers).
TEST_F(ListBoxTest, AliveWhenTheManagerIsDestroyed) {
    WListBox* box = make();
    box->setItems(column(3, 30));
    box->setItems(column(10, 30));
    EXPECT_EQ(manager->queuedCount(), 3u);
    box->setScrollPosition(100);
    box->selectIndex(5, false);
    app.reset();
    manager = nullptr;
    EXPECT_EQ(deleted, 13);
}

}  // namespace
