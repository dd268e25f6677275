// The field tool bar: the strip's layout and scrolling, the widget of each
// record code, the changes it reports with the record's ordinal, the shown
// values, the group states and the record sort.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "editor/wtoolbar.h"
#include "editor/wtoolbar_browsers.h"
#include "editor/wtoolbar_pickers.h"
#include "tests/play/app/play_gui_kit.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wcolor_dialog.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wframe.h"
#include "morvane/gui/wpull_down.h"
#include "morvane/gui/wtext.h"

namespace {

using namespace gui_test;

// Keeps every tool bar event it gets; may run a hook from inside the
// handler (the owner rebuilding the sheet).
class ChangeLog : public EventHandler {
public:
    // Stores a clone, so the test can read the event after its delivery has ended. The cast relies
    // on this handler being bound as a tool bar's change callback and nothing else. The clone goes
    // into the list before the hook runs, so a hook that rebuilds the sheet finds the event
    // already kept.
    void onChange(Event* event) {
        events.emplace_back(static_cast<ToolBarParamChangedEvent*>(event->clone()));
        if (hook) hook();
    }
    // Owned clones in order of arrival. A test that posts changes must let them be delivered
    // before it looks here.
    std::vector<std::unique_ptr<ToolBarParamChangedEvent>> events;
    // Empty unless a test sets it; onChange tests it before the call.
    std::function<void()> hook;
};

// Fills in the code and the name alone. The value members keep their defaults, so a test that
// cares about a value sets the member that belongs to the code, such as randomRange for
// RecordRandomRange.
EntityStreamField field(int32_t type, const char* name) {
    EntityStreamField f;
    f.type = type;
    f.name = String(name);
    return f;
}

// Gives a test a bar whose changes land in a log of its own. The test framework builds a new
// fixture for each test, so the event counts start from zero.
class ToolBarTest : public PlayKitTest {
protected:
    // The bar is 300 wide at the origin, and the widths expected below are worked out from that
    // 300. It hangs under the window manager, and a second call adds a second bar beside the first
    // rather than replacing it.
    WToolBar* bar(bool compact = false, int32_t h = 400) {
        return new WToolBar(manager, Rect{0, 0, 300, h}, makeCallback(&log, &ChangeLog::onChange), compact);
    }
    ChangeLog log;
};

TEST_F(ToolBarTest, AnEmptyListLeavesOnlyTheHeader) {
    WToolBar* b = bar();
    b->setFields({}, false);
    EXPECT_EQ(b->firstChild(), b->header());
    EXPECT_EQ(b->header()->nextSibling(), nullptr);
    EXPECT_EQ(b->header()->rect(), (Rect{3, 2, 297, 2}));
    // 2 pixels above the header, its height of 0 and 2 below it make 4. The stacking of groups
    // further down starts from the same sum.
    EXPECT_EQ(b->contentHeight(), 4);
}

// Five records make four frames: "a" has no group before it and opens an untitled one, "Entity" is
// a heading that takes no fields, so "b" opens another untitled one, and "Named" takes "c" itself.
TEST_F(ToolBarTest, FieldsGoIntoGroupsHeadingsStayFixedAndAFieldAfterOneOpensANewGroup) {
    WToolBar* b = bar();
    b->setFields({field(RecordInt, "a"), field(RecordClassGroup, "Entity"), field(RecordInt, "b"),
                  field(RecordGroup, "Named"), field(RecordCheckBox, "c")},
                 false);
    std::vector<WPopupFrame*> frames;
    // The header is a child of the bar as well; the cast leaves it out, so that frames[0] is the
    // first group.
    for (WWindow* c = b->firstChild(); c; c = c->nextSibling())
        if (auto* f = dynamic_cast<WPopupFrame*>(c)) frames.push_back(f);
    ASSERT_EQ(frames.size(), 4u);
    // The untitled group of the first field, 30 pixels in, without a title
    // bar: its body from its top.
    EXPECT_EQ(frames[0]->rect().left, 30);
    // The group keeps 3 pixels free at the right and starts 30 in, so it is 267 wide.
    EXPECT_EQ(frames[0]->width(), 300 - 3 - 30);
    EXPECT_FALSE(frames[0]->isFixed());
    EXPECT_EQ(frames[0]->body()->rect().top, 2);
    EXPECT_FALSE(frames[0]->collapseButton()->isVisible());
    EXPECT_FALSE(frames[0]->expandButton()->isVisible());
    // The body holds 3 above the row, the 14 of the number box and 2 below it, 19 in all; the
    // frame adds 2 at the top and 2 at the bottom, which makes 23.
    EXPECT_EQ(frames[0]->height(), 2 + (3 + 2 + 14) + 2);
    // A click at its top, where a blank bar folded every field away, keeps
    // the field shown.
    const Point top = frames[0]->getScreenPosition();
    // One pixel down lies above the body, which starts at 2, so the click meets the frame itself
    // and not the field.
    postMousePress(top.x + 50, top.y + 1);
    postMouseRelease(top.x + 50, top.y + 1);
    flushEvents();
    EXPECT_FALSE(frames[0]->isCollapsed());
    EXPECT_TRUE(frames[0]->body()->isVisible());
    // The heading: fixed, 17 high, titled "- Entity -", no widget in it.
    EXPECT_TRUE(frames[1]->isFixed());
    EXPECT_EQ(frames[1]->height(), 17);
    EXPECT_EQ(frames[1]->width(), 300);
    ASSERT_NE(frames[1]->titleText(), nullptr);
    EXPECT_EQ(stdString(frames[1]->titleText()->text()), "- Entity -");
    // The field after it opened a new untitled group.
    EXPECT_EQ(frames[2]->rect().left, 30);
    EXPECT_FALSE(frames[2]->isFixed());
    // The index counts the group records too: "b" is record 2 and "c" is record 4, though they are
    // the second and third fields.
    EXPECT_EQ(b->fields()[2].widget->parent(), frames[2]->body());
    // A named group at the full width holds the next field.
    EXPECT_EQ(frames[3]->rect().left, 0);
    EXPECT_EQ(b->fields()[4].widget->parent(), frames[3]->body());
    // Stacked from the header down, 2 pixels apart.
    int32_t y = 2 + b->header()->height() + 2;
    for (WPopupFrame* f : frames) {
        EXPECT_EQ(f->rect().top, y);
        y += f->height() + 2;
    }
    EXPECT_EQ(b->contentHeight(), y);
}

// Builds one bar for one record of each listed code, first in the normal and then in the compact
// layout, and compares the class and the rectangle of the widget made for it.
TEST_F(ToolBarTest, EachCodeGetsItsWidgetAtItsPlaceInBothLayouts) {
    struct Case {
        int32_t type;
        const char* widget;  // the class, or "" for none
        Rect normal;         // at inner y = 3, in a 267-wide body of a 300 bar
        Rect compact;
    };
    // This is 263: the 267 of the group less 2 at each side. Widgets that stretch end 3 before it,
    // at 260.
    const int32_t w = 300 - 33 - 4;  // the untitled group's body width
    // Compact moves a widget 15 down, under its label, and left from 120 to 40, with its height
    // kept: the number box goes from 120..200 by 3..17 to 40..120 by 18..32. Stretched widgets
    // keep their right edge and so grow wider, while the pickers and the item lists start at 0 in
    // both layouts.
    const Case cases[] = {
        {RecordBlank, "", {}, {}},
        {RecordCheckBox, "WCheckBox", {120, 3, 150, 17}, {40, 18, 70, 32}},
        {RecordFloat, "WFloatBox", {120, 3, 200, 17}, {40, 18, 120, 32}},
        {RecordInt, "WIntBox", {120, 3, 200, 17}, {40, 18, 120, 32}},
        {RecordText, "WEditBox", {120, 3, w - 3, 17}, {40, 18, w - 3, 32}},
        {RecordColour, "WToolbarColorPicker", {120, 3, 220, 29}, {40, 18, 140, 44}},
        {RecordLabel, "", {}, {}},
        {RecordColourLayer, "WSegmentColorPicker", {120, 3, 220, 53}, {40, 18, 140, 68}},
        {RecordChoice, "WPullDownList", {120, 3, w - 3, 19}, {40, 18, w - 3, 34}},
        {RecordItemListKept, "WInventoryWindow", {0, 3, 280, 403}, {0, 18, 280, 418}},
        {RecordItemList, "WInventoryWindow", {0, 3, 280, 403}, {0, 18, 280, 418}},
        {RecordSprite, "WBrowserWindow", {120, 3, w - 3, 17}, {40, 18, w - 3, 32}},
        {RecordEntityFile, "WBrowserWindow", {120, 3, w - 3, 17}, {40, 18, w - 3, 32}},
        {RecordImage, "WBrowserWindow", {120, 3, w - 3, 17}, {40, 18, w - 3, 32}},
        {RecordMissionFile, "WBrowserWindow", {120, 3, w - 3, 17}, {40, 18, w - 3, 32}},
        {RecordSoundFile, "WBrowserWindow", {120, 3, w - 3, 17}, {40, 18, w - 3, 32}},
        // The pickers cover their label, or sit under it when compact.
        {RecordPlayer, "WPlayerSelectWindow", {0, 3, 180, 43}, {0, 18, 180, 58}},
        {RecordQualifiedNumber, "WQualifiedNumberWindow", {0, 3, 180, 43}, {0, 18, 180, 58}},
        {RecordStringPair, "WQuantityTypeWindow", {0, 3, 180, 43}, {0, 18, 180, 58}},
        {RecordUnit, "WUnitSelectWindow", {0, 3, 180, 43}, {0, 18, 180, 58}},
        {RecordLocation, "WLocationWindow", {0, 3, 180, 43}, {0, 18, 180, 58}},
        {RecordModifier, "WSetModifierWindow", {0, 3, 180, 43}, {0, 18, 180, 58}},
        {RecordRandomRange, "WRandomWindow", {0, 3, 180, 43}, {0, 18, 180, 58}},
    };
    for (bool compact : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.type) + (compact ? " compact" : " normal"));
            WToolBar* b = bar(compact);
            EntityStreamField f = field(c.type, "x");
            // The list of choices is given to each code alike, so that one loop serves them all;
            // the choice list needs entries to offer and a current one among them.
            f.allowed = {String("one"), String("two")};
            f.choice = String("two");
            b->setFields({f}, false);
            WWindow* widget = b->fields()[0].widget;
            if (!*c.widget) {
                EXPECT_EQ(widget, nullptr);
            } else {
                ASSERT_NE(widget, nullptr);
                // The name that typeid gives is up to the compiler and may carry more than the
                // class name, so the class is looked for inside it instead of compared with it.
                EXPECT_EQ(std::string(typeid(*widget).name()).find(c.widget) != std::string::npos, true)
                    << typeid(*widget).name();
                EXPECT_EQ(widget->rect(), compact ? c.compact : c.normal);
            }
            // Closed in each round, so the bars do not pile up under the manager.
            b->close(closeCancel);
        }
    }
}

TEST_F(ToolBarTest, LabelsEndFlushAtX117AndLongOnesOverlapTheWidgetColumn) {
    WToolBar* b = bar();
    b->setFields({field(RecordInt, "n"), field(RecordInt, "a label that is far longer than the column")}, false);
    // A label is not among the records, so it is found as the text beside the widget with the same
    // top. The cast on the last return gives both returns one type, which the lambda needs.
    // Without a match the result is null, hence the assertion before the labels are used.
    auto labelOf = [](WWindow* widget) {
        for (WWindow* c = widget->parent()->firstChild(); c; c = c->nextSibling())
            if (auto* t = dynamic_cast<WText*>(c); t && t->rect().top == widget->rect().top) return t;
        return static_cast<WText*>(nullptr);
    };
    WText* shortLabel = labelOf(b->fields()[0].widget);
    WText* longLabel = labelOf(b->fields()[1].widget);
    ASSERT_TRUE(shortLabel && longLabel);
    EXPECT_EQ(shortLabel->rect(), (Rect{4, 3, 117, 17}));
    // The bar adds the colon; the record's name is plain "n".
    EXPECT_EQ(stdString(shortLabel->text()), "n:");
    EXPECT_EQ(shortLabel->justification(), 1);
    // 120 is where the widgets start, so a longer label runs on to the right instead of being cut
    // at 117.
    EXPECT_GT(longLabel->rect().right, 120);
    // The second row starts below the first: 3 + 14 + 2.
    EXPECT_EQ(b->fields()[1].widget->rect().top, 19);
}

// Calls the bar's handlers directly with events built by hand, so the widgets' own input has no
// part in it. A handler has to find the record from the event's source window.
TEST_F(ToolBarTest, AChangeStoresTheValueAndPostsOneEventWithTheOrdinalCountingGroups) {
    WToolBar* b = bar();
    EntityStreamField choice = field(RecordChoice, "d");
    choice.allowed = {String("x"), String("y")};
    choice.choice = String("x");
    b->setFields({field(RecordGroup, "G"), field(RecordCheckBox, "a"), field(RecordInt, "b"),
                  field(RecordFloat, "c"), choice, field(RecordText, "e"), field(RecordRandomRange, "f"),
                  field(RecordModifier, "g"), field(RecordLocation, "h")},
                 false);
    // Looks the widget up through the bar's records at each use. Record 0 is the group, so the
    // fields start at 1.
    auto fieldAt = [&](int i) { return b->fields()[size_t(i)].widget; };
    CheckBoxChangeEvent box(fieldAt(1), true);
    b->onCheckBox(&box);
    // The event carries the text and both number readings together. The one handler serves numbers
    // and text, and the record's code settles which reading is stored: 42 here, 2.5 for the float,
    // the string for the text.
    TextChangedEvent number(fieldAt(2), String("42"), 42, 42.0f, 0);
    b->onNumberOrText(&number);
    TextChangedEvent real(fieldAt(3), String("2.5"), 2, 2.5f, 0);
    b->onNumberOrText(&real);
    // The event of a choice names just its window and no value, so the selection has to be set
    // before onChoice for "y" to be found.
    static_cast<WPullDownList*>(fieldAt(4))->setSelection(1);
    WindowEvent picked(fieldAt(4));
    b->onChoice(&picked);
    TextChangedEvent text(fieldAt(5), String("hello"), 0, 0.0f, 0);
    b->onNumberOrText(&text);
    RandomChangedEvent range(fieldAt(6), StreamRandomRange{3, 4});
    b->onRandom(&range);
    ModifierChangedEvent modifier(fieldAt(7), StreamModifier{2, 1, 1});
    b->onModifier(&modifier);
    TextChangedEvent location(fieldAt(8), String("Gate"), 0, 0.0f, 0);
    b->onName(&location);
    // A window that is no record's widget is ignored.
    TextChangedEvent stray(b->header(), String("9"), 9, 9.0f, 0);
    // The header belongs to no record. Taken by mistake, it would make a ninth event below.
    b->onNumberOrText(&stray);
    // The handlers post their events rather than deliver them; until this flush the log stays
    // empty.
    flushEvents();
    ASSERT_EQ(log.events.size(), 8u);
    const std::vector<int32_t> indexes{1, 2, 3, 4, 5, 6, 7, 8};
    for (size_t i = 0; i < indexes.size(); ++i) {
        EXPECT_EQ(log.events[i]->index, indexes[i]);
        EXPECT_EQ(log.events[i]->source, fieldAt(indexes[i]));
    }
    EXPECT_EQ(log.events[0]->field.flag, 1);
    EXPECT_EQ(log.events[1]->field.intValue, 42);
    EXPECT_EQ(log.events[2]->field.floatValue, 2.5f);
    EXPECT_EQ(stdString(log.events[3]->field.choice), "y");
    EXPECT_EQ(stdString(log.events[4]->field.text), "hello");
    EXPECT_EQ(log.events[5]->field.randomRange, (StreamRandomRange{3, 4}));
    EXPECT_EQ(log.events[6]->field.modifier, (StreamModifier{2, 1, 1}));
    EXPECT_EQ(stdString(log.events[7]->field.location), "Gate");
    // The bar's own records must hold the new values as well as the events, since a sheet rebuilt
    // from fields() takes its values from them.
    EXPECT_EQ(b->fields()[2].intValue, 42);
    EXPECT_EQ(stdString(b->fields()[5].text), "hello");
}

// The same changes made as a designer makes them, through the window
// manager's input path: a number typed and committed with Enter, a text
// committed with Tab, a check box clicked, a choice picked from the
// drop-down's panel.
TEST_F(ToolBarTest, ChangesMadeWithMouseAndKeysArriveByOrdinal) {
    WToolBar* b = bar();
    EntityStreamField choice = field(RecordChoice, "d");
    choice.allowed = {String("x"), String("y"), String("z")};
    choice.choice = String("x");
    b->setFields({field(RecordGroup, "G"), field(RecordInt, "a"), field(RecordText, "b"), field(RecordCheckBox, "c"),
                  choice},
                 false);
    manager->invalidate();
    frame();
    // Four pixels in from the corner is still inside a widget that is 14 high. The frame
    // afterwards delivers the posted input before the next step.
    auto clickAt = [&](WWindow* w) {
        const Point p = w->getScreenPosition();
        postMouseMove(p.x + 4, p.y + 4);
        postMousePress(p.x + 4, p.y + 4);
        postMouseRelease(p.x + 4, p.y + 4);
        frame();
    };
    // The key code of a letter is its capital, so 'a', 97, is sent as 65 with 97 as its character;
    // digits have the same number for both. The end key is what commits the typed text.
    auto type = [&](const char* text, uint8_t end, uint8_t endChar) {
        for (const char* c = text; *c; ++c)
            postKeyPress(uint8_t(*c >= 'a' && *c <= 'z' ? *c - 32 : *c), uint8_t(*c));
        postKeyPress(end, endChar);
        frame();
        frame();
    };
    clickAt(b->fields()[1].widget);
    type("42", key::ret, 13);
    clickAt(b->fields()[2].widget);
    type("abc", key::tab, 9);
    clickAt(b->fields()[3].widget);
    frame();
    auto* list = static_cast<WPullDownList*>(b->fields()[4].widget);
    clickAt(list);
    WPullDown* panel = nullptr;
    // The opened panel hangs beside the list under the same parent, not inside the list, so the
    // search goes through the parent's children.
    for (WWindow* c = list->parent()->firstChild(); c; c = c->nextSibling())
        if (auto* p = dynamic_cast<WPullDown*>(c)) panel = p;
    ASSERT_NE(panel, nullptr);
    std::vector<WWindow*> entries;
    for (WWindow* c = panel->firstChild(); c; c = c->nextSibling()) entries.push_back(c);
    ASSERT_EQ(entries.size(), 3u);
    clickAt(entries[2]);
    frame();

    ASSERT_EQ(log.events.size(), 4u);
    const std::vector<int32_t> indexes{1, 2, 3, 4};
    for (size_t i = 0; i < indexes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log.events[i]->index, indexes[i]);
        EXPECT_EQ(log.events[i]->source, b->fields()[size_t(indexes[i])].widget);
    }
    EXPECT_EQ(log.events[0]->field.intValue, 42);
    EXPECT_EQ(stdString(log.events[1]->field.text), "abc");
    EXPECT_EQ(log.events[2]->field.flag, 1);
    EXPECT_EQ(stdString(log.events[3]->field.choice), "z");
    EXPECT_EQ(b->fields()[1].intValue, 42);
    EXPECT_EQ(stdString(b->fields()[2].text), "abc");
    EXPECT_EQ(b->fields()[3].flag, 1);
    EXPECT_EQ(stdString(b->fields()[4].choice), "z");
}

// A screen the picker dialogs fit on.
class ToolBarDialogTest : public ToolBarTest {
protected:
    // Set in the constructor because the test framework runs SetUp after it, so the size is in
    // place by then.
    ToolBarDialogTest() { displaySize = Size{800, 600}; }
};

// A picker's change made in its dialog by clicks and keys: "change"
// clicked, both bounds typed, Ok clicked; the tool bar posts the range once.
TEST_F(ToolBarDialogTest, ARangeTypedInItsDialogReachesTheOwner) {
    WToolBar* b = bar();
    EntityStreamField range = field(RecordRandomRange, "r");
    range.randomRange = StreamRandomRange{2, 9};
    b->setFields({field(RecordInt, "n"), range}, false);
    auto* window = dynamic_cast<WRandomWindow*>(b->fields()[1].widget);
    ASSERT_NE(window, nullptr);
    manager->invalidate();
    frame();
    // Posts the input without drawing a frame of its own: it runs as a step of the script, whose
    // loop delivers what was posted.
    auto click = [](WWindow* w) {
        const Point p = w->getScreenPosition();
        postMouseMove(p.x + 4, p.y + 4);
        postMousePress(p.x + 4, p.y + 4);
        postMouseRelease(p.x + 4, p.y + 4);
    };
    // Asked anew in each step, because the dialog exists only from the click on the button to the
    // click on Ok. The result is null when no such dialog is on top.
    auto dialog = [&] { return dynamic_cast<WRandomDialog*>(manager->currentModal()); };
    // The minus sign has a key code of its own, while a digit's code equals its character. Enter
    // commits the bound.
    auto typeInto = [&](WIntBox* box, const char* digits) {
        click(box);
        for (const char* c = digits; *c; ++c) postKeyPress(uint8_t(*c == '-' ? key::minus : *c), uint8_t(*c));
        postKeyPress(key::ret, 13);
    };
    // A failed assertion inside a step leaves just that step, not the test. The flag shows at the
    // end that the dialog was really reached.
    bool opened = false;
    app->then([&] { click(window->button()); });
    app->then([&] {
        ASSERT_NE(dialog(), nullptr);
        opened = true;
        typeInto(dialog()->lowBox(), "-3");
    });
    app->then([&] {
        ASSERT_NE(dialog(), nullptr);
        typeInto(dialog()->highBox(), "12");
    });
    // A spare frame between the typed upper bound and the click on Ok.
    app->idle(1);
    app->then([&] {
        ASSERT_NE(dialog(), nullptr);
        click(dialog()->okButton());
    });
    app->idle(3);
    app->runScript();
    flushEvents();
    EXPECT_TRUE(opened);
    EXPECT_EQ(manager->currentModal(), nullptr);
    EXPECT_EQ(stdString(window->text()->text()), "Num -3 >= =< 12");
    // Committing the two bounds inside the dialog reports nothing to the bar's owner; only the
    // accepted range does.
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0]->index, 1);
    EXPECT_EQ(log.events[0]->source, window);
    // The bounds are unsigned 16 bit numbers, so -3 is kept as 65533, and the window reads it back
    // as -3 in its text above.
    EXPECT_EQ(log.events[0]->field.randomRange, (StreamRandomRange{uint16_t(-3), 12}));
    EXPECT_EQ(b->fields()[1].randomRange, (StreamRandomRange{uint16_t(-3), 12}));
}

TEST_F(ToolBarTest, ShowFieldValueShowsWithoutPostingAndIgnoresWrongIndexesAndCodes) {
    WToolBar* b = bar();
    b->setFields({field(RecordInt, "a"), field(RecordText, "b"), field(RecordCheckBox, "c")}, false);
    auto* box = static_cast<WIntBox*>(b->fields()[0].widget);
    EntityStreamField v = field(RecordInt, "a");
    v.intValue = 7;
    b->showFieldValue(0, v);
    EXPECT_EQ(box->value(), 7);
    v.intValue = 9;
    // Three values that must go nowhere: a number for the text record at 1, the index 3, which
    // equals the count of records, and an index below zero. The box keeps its 7.
    b->showFieldValue(1, v);   // another code there
    b->showFieldValue(3, v);   // out of range
    b->showFieldValue(-1, v);
    EXPECT_EQ(box->value(), 7);
    EntityStreamField t = field(RecordText, "b");
    t.text = String("shown");
    b->showFieldValue(1, t);
    EXPECT_EQ(stdString(static_cast<WEditBox*>(b->fields()[1].widget)->getText()), "shown");
    EntityStreamField c = field(RecordCheckBox, "c");
    c.flag = 1;
    b->showFieldValue(2, c);
    EXPECT_TRUE(static_cast<WCheckBox*>(b->fields()[2].widget)->isChecked());
    // Item lists: RecordItemList shows a new list, RecordItemListKept is left alone.
    b->setFields({field(RecordItemListKept, "eight"), field(RecordItemList, "nine")}, false);
    EntityStreamField items8 = field(RecordItemListKept, "eight"), items9 = field(RecordItemList, "nine");
    // Both records get the same single item, so a difference between the two windows can come only
    // from their codes.
    items8.items = items9.items = {StreamChoice{String("entities/x.ent"), 1, 0}};
    b->showFieldValue(0, items8);
    b->showFieldValue(1, items9);
    EXPECT_TRUE(static_cast<WInventoryWindow*>(b->fields()[0].widget)->items().empty());
    EXPECT_EQ(static_cast<WInventoryWindow*>(b->fields()[1].widget)->items().size(), 1u);
    flushEvents();
    EXPECT_TRUE(log.events.empty());
}

TEST_F(ToolBarTest, TabOutOfANumberSelectsTheNextTextButNotACheckBox) {
    WToolBar* b = bar();
    b->setFields({field(RecordInt, "a"), field(RecordText, "b"), field(RecordInt, "c"), field(RecordCheckBox, "d")},
                 false);
    auto* text = static_cast<WEditBox*>(b->fields()[1].widget);
    // Five characters, so a selection of the whole text runs from anchor 0 to caret 5.
    text->setText(String("whole"));
    TextChangedEvent tab(b->fields()[0].widget, String("1"), 1, 1.0f, TextChangedEvent::byTab);
    b->onNumberOrText(&tab);
    EXPECT_TRUE(text->isEditing());
    EXPECT_EQ(text->anchor(), 0);
    EXPECT_EQ(text->caret(), 5);
    // The record after "c" is the check box, which has no text to select, so the earlier text box
    // keeps the editing.
    TextChangedEvent tab2(b->fields()[2].widget, String("1"), 1, 1.0f, TextChangedEvent::byTab);
    b->onNumberOrText(&tab2);
    EXPECT_TRUE(text->isEditing());  // the check box took nothing from it
    EXPECT_FALSE((b->fields()[3].widget->focusChild() != nullptr));
}

TEST_F(ToolBarTest, ScrollingByWheelAndDrag) {
    WToolBar* b = bar(false, 300);
    b->setFields({}, false);
    // A strip taller than its content never scrolls.
    b->onMouseWheel(Point{10, 10}, -1.0f, 0);
    EXPECT_EQ(b->scrollOffset(), 0);
    b->onMouseWheel(Point{10, 10}, 1.0f, 0);
    EXPECT_EQ(b->scrollOffset(), 0);
    // 1,000 pixels of content: 60 a step down, up to 700.
    b->header()->resize(Size{b->header()->width(), 1000 - 4});
    EXPECT_EQ(b->contentHeight(), 1000);
    std::vector<int32_t> offsets;
    // Eleven steps reach 660; the twelfth would be 720 and stops at 700, and the thirteenth stays
    // there.
    for (int i = 0; i < 13; ++i) {
        b->onMouseWheel(Point{10, 10}, -1.0f, 0);
        offsets.push_back(b->scrollOffset());
    }
    EXPECT_EQ(offsets.front(), 60);
    EXPECT_EQ(offsets[10], 660);
    EXPECT_EQ(offsets.back(), 700);
    EXPECT_EQ(b->header()->rect().top, 2 - 700);
    // A hidden child moves but takes no room.
    auto* hidden = new WWindow(b, Rect{0, 0, 10, 50});
    hidden->hide();
    auto* shown = new WWindow(b, Rect{5, 0, 15, 20});
    b->relayout();
    // 2 - 700 + 996 + 2 is 300. The visible window gets the same top, because the hidden one
    // before it adds nothing to the height.
    EXPECT_EQ(hidden->rect().top, 2 - b->scrollOffset() + 996 + 2);
    EXPECT_EQ(shown->rect().top, hidden->rect().top);
    EXPECT_EQ(shown->rect().left, 5);
    // Drag: the pointer's movement while the left button is down.
    b->setScrollOffset(100);
    b->relayout();
    EXPECT_TRUE(b->onMousePress(Point{10, 100}, key::lbutton, 0));
    EXPECT_TRUE(b->holdsMouseCapture());
    // The handlers are called directly, so no input has marked the button as down; the test does
    // it, and the move handler reads it.
    keysDown[key::lbutton] = 1;
    // The pointer goes up 30 pixels and the content follows it, so the offset grows from 100 to
    // 130.
    b->onMouseMove(Point{10, 70}, 0);
    EXPECT_EQ(b->scrollOffset(), 130);
    keysDown[key::lbutton] = 0;
    // The button is up although the bar was never told. The next move notices it, scrolls nothing
    // and gives the capture back.
    b->onMouseMove(Point{10, 60}, 0);
    EXPECT_EQ(b->scrollOffset(), 130);
    EXPECT_FALSE(b->holdsMouseCapture());
}

TEST_F(ToolBarTest, CollapseGroupStatesNamesFitHeaderAndSort) {
    WToolBar* b = bar();
    const std::vector<EntityStreamField> fields{field(RecordGroup, "One"), field(RecordInt, "a"),
                                                field(RecordGroup, "Two"), field(RecordInt, "b"),
                                                field(RecordGroup, "Three"), field(RecordInt, "c")};
    // The second argument folds the groups as they are made; a state of true means an open group.
    b->setFields(fields, true);
    EXPECT_EQ(b->groupStates(), (std::vector<bool>{false, false, false}));
    b->setFields(fields, false);
    EXPECT_EQ(b->groupStates(), (std::vector<bool>{true, true, true}));
    b->setGroupStates({false, true, false});
    EXPECT_EQ(b->groupStates(), (std::vector<bool>{false, true, false}));
    std::vector<String> open = b->openGroupNames();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(stdString(open[0]), "Two");
    // Opens the named groups and closes none, so "Two" stays open beside "Three".
    b->openGroups({String("Three")});
    EXPECT_EQ(b->groupStates(), (std::vector<bool>{false, true, true}));
    // A collapsed group takes 17 pixels.
    EXPECT_EQ(b->fields()[0].widget->height(), 17);

    new WWindow(b->header(), Rect{0, 5, 10, 40});
    b->fitHeader();
    // The lowest child ends at 40, and 3 more pixels follow it.
    EXPECT_EQ(b->header()->height(), 43);

    std::vector<EntityStreamField> list{field(RecordInt, "z"), field(RecordInt, "b"), field(RecordGroup, "G"),
                                        field(RecordInt, "y"), field(RecordInt, "a"), field(RecordClassGroup, "H"),
                                        field(RecordInt, "m")};
    // Sorts by name within each run between two group records, and the group records stay where
    // they are: z b, G, y a, H, m becomes b z, G, a y, H, m.
    WToolBar::sortFields(list);
    std::string names;
    for (const EntityStreamField& f : list) names += stdString(f.name);
    EXPECT_EQ(names, "bzGayHm");
}

TEST_F(ToolBarTest, AnOwnerMayRebuildTheSheetFromInsideTheChangeHandler) {
    WToolBar* b = bar();
    const std::vector<EntityStreamField> fields{field(RecordCheckBox, "a"), field(RecordInt, "b")};
    b->setFields(fields, false);
    WWindow* old = b->fields()[0].widget;
    // The value is stored before the event goes out, so the records handed back here already hold
    // the new flag and the rebuilt box comes up ticked. A rebuild reports no change, or this hook
    // would run again and again.
    log.hook = [&] { b->setFields(b->fields(), false); };
    // A real click: the box's own callback runs while the sheet is rebuilt.
    const Point p = old->getScreenPosition();
    postMouseMove(p.x + 5, p.y + 5);
    postMousePress(p.x + 5, p.y + 5);
    postMouseRelease(p.x + 5, p.y + 5);
    frame();
    frame();
    ASSERT_EQ(log.events.size(), 1u);
    // The old widget is compared by its address alone and not used, as the rebuild has closed it.
    EXPECT_NE(b->fields()[0].widget, old);
    EXPECT_EQ(b->fields()[0].flag, 1);
    EXPECT_TRUE(static_cast<WCheckBox*>(b->fields()[0].widget)->isChecked());
}

}  // namespace
