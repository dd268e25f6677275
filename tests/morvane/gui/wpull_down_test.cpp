// Drop-down menus: the panel's layout, the choice box's caption and button,
// opening, choosing, closing from outside or with Escape, the long form
// with a list box, and how entries and separators draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wpull_down.h"
#include "morvane/gui/wtext.h"

namespace pull_down_test {

using gui_test::WidgetTest;

// Records lines and rectangles as well as texts and pictures.
class ShapeRecorder : public gui_test::RecordingContext {
public:
    // For a line, a and b are its ends and filled stays false; for a rectangle they are the top
    // left and bottom right corners.
    struct Shape {
        Point a, b;
        Color color;
        bool filled;
    };
    // The clip rectangle is dropped, so the recorded ends are those the widget asked for, not
    // those that would show.
    void line(const Point& a, const Point& b, const Color& c, const Rect*) override {
        lines.push_back(Shape{a, b, c, false});
    }
    void rect(const Rect& r, const Color& c, bool filled, const Rect*) override {
        rects.push_back(Shape{Point{r.left, r.top}, Point{r.right, r.bottom}, c, filled});
    }
    std::vector<Shape> lines, rects;
};

// Empty strings are kept, since an empty choice becomes a separator in the short menu and still
// takes up an index.
std::vector<String> strings(const std::vector<std::string>& in) {
    std::vector<String> out;
    for (const std::string& s : in) out.emplace_back(s.c_str());
    return out;
}

// Drives a drop-down box through simulated input and reads back its open panel, its selection and
// the events it fired. Closing and choosing take effect in two stages: the panel leaves its parent
// during the press, while the box updates its text and forgets the panel when the queued events
// are flushed. The two counters run over the whole test and are not reset, so the expected numbers
// are totals so far.
class PullDownTest : public WidgetTest {
protected:
    // A 120 x 24 box at (20, 20) on the screen.
    WPullDownList* makeBox(const std::vector<std::string>& choices) {
        auto* box = new WPullDownList(manager, Rect{20, 20, 140, 44}, recorder.callback());
        box->setChoices(strings(choices));
        return box;
    }
    size_t changes(const WPullDownList* box) const {
        size_t n = 0;
        // Events from other windows are skipped, so just the box's own change events count.
        for (const WindowEvent* e : recorder.of<WindowEvent>()) n += e->window == box ? 1 : 0;
        return n;
    }
    size_t interfaceClicks() const {
        size_t n = 0;
        for (const auto& c : clicks) n += gui_test::isInterfaceClick(c) ? 1 : 0;
        return n;
    }
};

TEST_F(PullDownTest, BoxLayoutAndThePanelUnderIt) {
    WPullDownList* box = makeBox({"a", "", "b"});
    EXPECT_EQ(box->caption()->rect(), (Rect{5, 2, 96, 22}));
    EXPECT_EQ(box->caption()->text(), String("a"));
    // Child rectangles are relative to the box: the button keeps 2 pixels from its top, right and
    // bottom edges, and the caption ends where the button starts.
    EXPECT_EQ(box->dropButton()->rect(), (Rect{96, 2, 118, 22}));
    EXPECT_EQ(box->dropButton()->caption(), String("v"));
    EXPECT_EQ(box->selectedIndex(), 0);

    click(40, 30);
    WPullDown* panel = box->openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parent(), manager) << "the panel opens in the box's parent";
    // The panel starts at the box's bottom edge, 44, and takes over its width.
    EXPECT_EQ(panel->rect(), (Rect{20, 44, 140, 44 + 52})) << "4 + 18 + 8 + 18 + 4";
    std::vector<Rect> children;
    std::vector<std::string> kinds;
    for (WWindow* c = panel->firstChild(); c; c = c->nextSibling()) {
        children.push_back(c->rect());
        kinds.push_back(dynamic_cast<WPullDownItem*>(c) ? "entry" : dynamic_cast<WPullDownSeperator*>(c) ? "line" : "?");
    }
    // A margin of 4 on both sides leaves 112 of the 120 pixels for the rows, which follow the
    // order of the choices.
    EXPECT_EQ(children, (std::vector<Rect>{{4, 4, 116, 22}, {4, 22, 116, 30}, {4, 30, 116, 48}}));
    EXPECT_EQ(kinds, (std::vector<std::string>{"entry", "line", "entry"}));
    EXPECT_TRUE(panel->holdsMouseCapture());
    EXPECT_EQ(interfaceClicks(), 0u) << "the release outside the panel plays nothing";

    // The "v" button opens it too; a press while it is open opens nothing more.
    box->onMousePress(Point{10, 10}, 1, 0);
    EXPECT_EQ(box->openPanel(), panel);
    int32_t panels = 0;
    for (WWindow* c = manager->firstChild(); c; c = c->nextSibling()) panels += dynamic_cast<WPullDown*>(c) ? 1 : 0;
    EXPECT_EQ(panels, 1);
}

TEST_F(PullDownTest, ChoosingAnEntry) {
    WPullDownList* box = makeBox({"a", "", "b"});
    click(40, 30);
    WPullDown* panel = box->openPanel();
    ASSERT_NE(panel, nullptr);
    auto* entryB = dynamic_cast<WPullDownItem*>(panel->lastChild());
    ASSERT_NE(entryB, nullptr);

    // The panel's top is at screen 44 and the last entry covers 30 to 48 inside it, so 35 hits
    // that entry. Likewise, 26 below hits the separator and 2 hits the margin.
    move(60, 44 + 35);
    EXPECT_TRUE(entryB->stateFlags() & WWindow::mouseInside) << "hover tracking under the capture";
    // A press on the separator is swallowed by it; the panel stays.
    click(60, 44 + 26);
    EXPECT_EQ(panel->parent(), manager);
    EXPECT_EQ(changes(box), 0u);
    // A press in the panel's margin reaches the panel: the click, no close.
    click(22, 44 + 2);
    EXPECT_EQ(interfaceClicks(), 1u);
    EXPECT_EQ(panel->parent(), manager);

    press(60, 44 + 35);
    EXPECT_EQ(panel->parent(), nullptr) << "the entry closed its panel";
    // A choice closes the panel with closeCancel, whereas a press outside leaves the code at 0.
    // The close code therefore does not say whether something was chosen; the box's change event
    // does.
    EXPECT_EQ(panel->closeCode(), closeCancel);
    EXPECT_FALSE(manager->stateFlags() & WWindow::holdsCapture);
    release(60, 44 + 35);
    // The press has closed the panel, but the choice reaches the box through a queued event, so
    // its text and index are read after this flush.
    flush();
    EXPECT_EQ(box->selectedText(), String("b"));
    // The separator counts as index 1, which makes "b" index 2.
    EXPECT_EQ(box->selectedIndex(), 2);
    EXPECT_EQ(changes(box), 1u);
    EXPECT_EQ(box->openPanel(), nullptr);
    // The closed panel stays in the manager's queue until a frame deletes it.
    frame();
    EXPECT_EQ(manager->queuedCount(), 0u) << "the panel was deleted";

    // It opens again afterwards.
    click(40, 30);
    EXPECT_NE(box->openPanel(), nullptr);
}

TEST_F(PullDownTest, OutsidePressAndEscapeCloseWithoutAChoice) {
    WPullDownList* box = makeBox({"a", "b"});
    gui_test::LogWindow* other = new gui_test::LogWindow(manager, Rect{200, 200, 300, 230}, nullptr, "other");
    (void)other;
    click(40, 30);
    WPullDown* panel = box->openPanel();
    ASSERT_NE(panel, nullptr);

    // A press on the box itself is outside the panel: it closes, it does
    // not open another.
    press(40, 30);
    EXPECT_EQ(panel->parent(), nullptr);
    EXPECT_EQ(panel->closeCode(), 0);
    EXPECT_EQ(interfaceClicks(), 1u);
    EXPECT_EQ(box->openPanel(), panel) << "forgotten one flush later";
    release(40, 30);
    flush();
    EXPECT_EQ(box->openPanel(), nullptr);
    EXPECT_EQ(changes(box), 0u);
    EXPECT_EQ(box->selectedText(), String("a"));

    // Keys: all swallowed while open, Escape closes.
    click(40, 30);
    panel = box->openPanel();
    ASSERT_NE(panel, nullptr);
    // The cast gives all elements of the braced list one type, which the loop needs to deduce it.
    for (uint8_t k : {uint8_t('A'), key::ret, key::down, key::f1})
        EXPECT_TRUE(manager->keyPress(k, 0, 0)) << int(k);
    EXPECT_EQ(panel->parent(), manager);
    EXPECT_TRUE(manager->keyPress(key::escape, 27, 0));
    EXPECT_EQ(panel->parent(), nullptr);
    flush();
    EXPECT_EQ(box->openPanel(), nullptr);
    EXPECT_EQ(changes(box), 0u);
    EXPECT_FALSE(manager->keyPress('A', 0, 0)) << "closed: keys pass again";
}

TEST_F(PullDownTest, SelectionWithoutTheMenu) {
    WPullDownList* box = makeBox({"a", "", "b"});
    // A text that is found is selected silently. One that is not found falls back to the first
    // choice and fires a change event, even if that choice was already selected, as the second
    // miss with "B" shows.
    box->selectText(String("b"));
    flush();
    EXPECT_EQ(box->selectedText(), String("b"));
    EXPECT_EQ(changes(box), 0u);
    box->selectText(String("zzz"));
    flush();
    EXPECT_EQ(box->selectedText(), String("a"));
    EXPECT_EQ(changes(box), 1u);
    box->selectText(String("B"));
    flush();
    EXPECT_EQ(changes(box), 2u) << "case-sensitive";

    box->setSelection(2);
    EXPECT_EQ(box->selectedText(), String("b"));
    // Valid indices here are 0 to 2; an index on either side is ignored and the selection stays.
    box->setSelection(3);
    box->setSelection(-1);
    EXPECT_EQ(box->selectedText(), String("b"));

    box->setChoices({});
    EXPECT_EQ(box->selectedText(), String());
    EXPECT_EQ(box->selectedIndex(), -1);
    box->selectText(String("zzz"));
    flush();
    EXPECT_EQ(changes(box), 2u) << "no choices: nothing happens";
}

TEST_F(PullDownTest, LongListsOpenAListBox) {
    std::vector<std::string> names;
    for (int i = 0; i < 17; ++i) names.push_back("c" + std::to_string(i));
    // In the long form an empty name is not turned into a separator: it becomes an ordinary
    // 18-pixel item with empty text, so item and choice indices stay equal.
    names[5] = "";
    WPullDownList* box = makeBox(names);
    box->setSelection(1);
    click(40, 30);
    WPullDown* panel = box->openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->rect(), (Rect{20, 44, 140, 344}));
    WListBox* list = box->listBox();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parent(), panel);
    // The list sits 5 pixels inside the 120 by 300 panel, leaving 110 by 290.
    EXPECT_EQ(list->rect(), (Rect{5, 5, 115, 295}));
    ASSERT_EQ(list->items().size(), 17u);
    for (size_t i = 0; i < 17; ++i) {
        auto* item = dynamic_cast<WStdItem*>(list->items()[i]);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), String(names[i].c_str()));
        EXPECT_EQ(item->layoutRect().height(), 18);
    }
    EXPECT_EQ(list->selectedIndex(), 1);
    // A list box attaches just the items that reach into its view, so having the list as parent
    // means being visible.
    EXPECT_EQ(list->items()[1]->parent(), list) << "the selected entry is in view";

    // The selected entry again: nothing, the panel stays.
    const Point selected = list->items()[1]->getScreenPosition();
    click(selected.x + 20, selected.y + 9);
    EXPECT_EQ(panel->parent(), manager);
    EXPECT_EQ(changes(box), 0u);
    // Another entry chooses it.
    const Point other = list->items()[3]->getScreenPosition();
    // The offset of 9 is the middle of an 18-pixel row.
    click(other.x + 20, other.y + 9);
    EXPECT_EQ(panel->parent(), nullptr);
    EXPECT_EQ(panel->closeCode(), closeCancel);
    EXPECT_EQ(box->selectedText(), String("c3"));
    EXPECT_EQ(changes(box), 1u);
    EXPECT_EQ(box->openPanel(), nullptr);
}

TEST_F(PullDownTest, TheCurrentChoiceScrollsToTheTop) {
    std::vector<std::string> names;
    // Forty rows make 720 pixels, enough for item 10 to reach the very top at 10 * 18 = 180
    // without being held back by the end of the list.
    for (int i = 0; i < 40; ++i) names.push_back("c" + std::to_string(i));
    WPullDownList* box = makeBox(names);
    box->setSelection(10);
    box->openList();
    ASSERT_NE(box->listBox(), nullptr);
    EXPECT_EQ(box->listBox()->selectedIndex(), 10);
    EXPECT_EQ(box->listBox()->scrollPosition(), 180);
}

TEST_F(PullDownTest, PanelRowsAndItsOwnItems) {
    gui_test::Recorder activated;
    // The initial height of 5 does not last: adding items lays them out and grows the panel.
    auto* panel = new WPullDown(manager, Rect{10, 10, 110, 15});
    EXPECT_EQ(panel->nextX(), 4);
    panel->addItem(new WPullDownItem(Size{40, 20}, nullptr, String("One"), Callback(), activated.callback(), false));
    panel->addItem(new WPullDownItem(Size{40, 16}, nullptr, String("Two"), Callback(), activated.callback(), false));
    panel->addItem(new WPullDownItem(Size{40, 20}, nullptr, String("Three"), Callback(), activated.callback(), false));
    std::vector<Rect> got;
    for (WWindow* c = panel->firstChild(); c; c = c->nextSibling()) got.push_back(c->rect());
    // The rows may use x from 4 to 96. A third item would end at 124, so it wraps, and the new row
    // starts below the taller neighbour, at 4 + 20 = 24. The height is then 4 + 20 + 20 + 4 = 48.
    EXPECT_EQ(got, (std::vector<Rect>{{4, 4, 44, 24}, {44, 4, 84, 20}, {4, 24, 44, 44}})) << "two a row";
    EXPECT_EQ(panel->height(), 48);

    // An entry of a plain panel: its callback, then the panel closes.
    auto* two = static_cast<WPullDownItem*>(panel->firstChild()->nextSibling());
    // The release handler is called directly, with no press before it, so the entry acts on the
    // release alone; the flush then delivers the callback.
    two->onMouseRelease(Point{1, 1}, 1, 0);
    flush();
    ASSERT_EQ(activated.of<WindowEvent>().size(), 1u);
    EXPECT_EQ(activated.of<WindowEvent>()[0]->window, two);
    EXPECT_EQ(panel->parent(), nullptr);
    EXPECT_EQ(panel->closeCode(), closeCancel);
}

TEST_F(PullDownTest, SeparatorAndEntryDrawing) {
    WPullDownSeperator line(Size{112, 8});
    ShapeRecorder dc;
    line.draw(dc);
    ASSERT_EQ(dc.lines.size(), 2u);
    EXPECT_EQ(dc.lines[0].a, (Point{5, 3}));
    // The lines keep 5 pixels from both ends, 112 - 5 = 107, and take the two middle rows of the
    // 8.
    EXPECT_EQ(dc.lines[0].b, (Point{107, 3}));
    EXPECT_EQ(dc.lines[0].color, (Color{100, 100, 100, 80}));
    EXPECT_EQ(dc.lines[1].a, (Point{5, 4}));
    EXPECT_EQ(dc.lines[1].b, (Point{107, 4}));
    EXPECT_EQ(dc.lines[1].color, (Color{200, 200, 200, 80}));
    {
        gui_test::Canvas canvas(112, 8, gui_test::rgb(1, 2, 3));
        line.draw(canvas.dc);
        EXPECT_EQ(canvas.at(5, 3), gui_test::rgb(100, 100, 100)) << "drawn opaque by the image";
        EXPECT_EQ(canvas.at(106, 4), gui_test::rgb(200, 200, 200));
        // The end point is exclusive: 106 is the last coloured pixel and 107 keeps the background.
        EXPECT_EQ(canvas.at(107, 4), gui_test::rgb(1, 2, 3));
        EXPECT_EQ(canvas.at(5, 2), gui_test::rgb(1, 2, 3));
    }

    // A ticked, indented entry under the mouse, with a shortcut.
    auto* panel = new WPullDown(manager, Rect{10, 10, 130, 15});
    // Width 0 takes the panel's inner width, 120 - 8 = 112. The argument after the text selects
    // the kind of entry: a bool makes it checkable and ticked or not, while a string gives a
    // shortcut.
    auto* entry = new WPullDownItem(Size{0, 18}, nullptr, String("Grid"), true, Callback(), Callback(), true);
    panel->addItem(entry);
    auto* plain = new WPullDownItem(Size{0, 18}, nullptr, String("Open"), "Ctrl+O", Callback(), Callback(), false);
    panel->addItem(plain);
    EXPECT_TRUE(entry->isCheckable() && entry->isTicked() && entry->isIndented());
    EXPECT_FALSE(plain->isCheckable());
    EXPECT_EQ(plain->shortcutText(), String("Ctrl+O"));
    // The panel's corner, its margin and then an offset into the first 18-pixel row put the
    // pointer on the ticked entry and leave the second one idle.
    move(10 + 4 + 30, 10 + 4 + 9);
    ASSERT_TRUE(entry->stateFlags() & WWindow::mouseInside);
    ShapeRecorder hover;
    entry->draw(hover);
    ASSERT_FALSE(hover.rects.empty());
    EXPECT_EQ(hover.rects[0].a, (Point{0, 0}));
    EXPECT_EQ(hover.rects[0].b, (Point{112, 18}));
    EXPECT_EQ(hover.rects[0].color, guiColor(style->selectionFill));
    std::vector<std::pair<Point, Point>> tick;
    for (const auto& l : hover.lines) {
        EXPECT_EQ(l.color, (Color{0, 0, 0, 255}));
        tick.emplace_back(l.a, l.b);
    }
    // The check mark is two strokes drawn twice, the second time with the elbow one pixel lower,
    // 14 instead of 13, which thickens it while the outer ends stay put.
    EXPECT_EQ(tick, (std::vector<std::pair<Point, Point>>{
                        {{5, 9}, {8, 13}}, {{8, 13}, {15, 3}}, {{5, 9}, {8, 14}}, {{8, 14}, {15, 3}}}));
    ASSERT_FALSE(hover.glyphs.empty());
    EXPECT_GE(hover.glyphs[0].at.x, 20) << "the text starts right of the check mark";
    EXPECT_EQ(hover.glyphs[0].color, guiColor(style->selectionText));

    ShapeRecorder idle;
    plain->draw(idle);
    EXPECT_TRUE(idle.rects.empty() && idle.lines.empty()) << "no fill, no check mark";
    ASSERT_GE(idle.glyphs.size(), 2u);
    EXPECT_EQ(idle.glyphs[0].color, guiColor(style->windowText));
    EXPECT_EQ(idle.glyphs[0].text, "Open");
    // The shortcut is drawn after the entry's text, so it is the last recorded piece.
    EXPECT_EQ(idle.glyphs.back().text, "Ctrl+O");
    EXPECT_GT(idle.glyphs.back().at.x, 50) << "right-aligned";
}

}  // namespace pull_down_test
