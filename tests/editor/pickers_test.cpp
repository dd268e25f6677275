// The parameter pickers: the field windows' texts, the dialogs working on a
// copy that only Ok hands back, the qualified number's "Random" switch and
// the picking lists.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/wtoolbar_pickers.h"
#include "model/core/attributes.h"
#include "model/world/world.h"
#include "tests/play/app/play_gui_kit.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wpull_down.h"
#include "morvane/gui/wtext.h"

namespace {

using namespace gui_test;

// Keeps a clone of each event the sink receives, in arrival order, so a test can look at them
// after the dialog has closed. The vector owns the clones.
class PickerLog : public EventHandler {
public:
    // The cast to WindowEvent is unchecked, so the sink may only be given to windows that post
    // events of that family. Tests narrow an entry further with dynamic_cast, which also proves
    // its kind.
    void onEvent(Event* event) { events.emplace_back(static_cast<WindowEvent*>(event->clone())); }
    std::vector<std::unique_ptr<WindowEvent>> events;
};

class PickerTest : public PlayKitTest {
protected:
    // The callback points into this fixture's own log, so whatever holds it must not post after
    // the fixture is gone.
    Callback sink() { return makeCallback(&log, &PickerLog::onEvent); }
    // Runs the window's button: the dialog opens modally and the step acts
    // on it in the loop's first frame.
    void runDialog(WPickerWindow* window, std::function<void(WPickerDialog*)> step) {
        // Queued before onButton, because that call runs the modal loop in which the step has to
        // find its dialog. Each step ends in onOk or onCancel, which closes the dialog and lets
        // onButton return.
        app->then([this, step] {
            auto* dialog = dynamic_cast<WPickerDialog*>(manager->currentModal());
            // A fatal assertion inside the lambda returns from the lambda only: the step is
            // skipped and the test is marked failed, but runDialog carries on.
            ASSERT_NE(dialog, nullptr);
            step(dialog);
        });
        window->onButton(nullptr);
        // The quit state is cleared so that one test can run several dialogs in turn. The flush
        // then delivers what Ok posted, so the log is complete when runDialog returns.
        app->clearQuit();
        flushEvents();
    }
    // One log serves every window of a test, so its size is the total over all dialogs run so far.
    PickerLog log;
};

// Five kinds of window go through the same steps: open the dialog, alter the dialog's own copy,
// cancel, then compare the window with its state before. No dialog may post an event.
TEST_F(PickerTest, CancelLeavesEveryWindowsValueAndTextAndPostsNothing) {
    QualifiedNumber q;
    q.mode = 1;
    q.low = 2;
    q.high = 4;
    auto* number = new WQualifiedNumberWindow(manager, Point{0, 0}, q, sink());
    auto* modifier = new WSetModifierWindow(manager, Point{0, 40}, StreamModifier{1, 3, 3}, sink());
    auto* random = new WRandomWindow(manager, Point{0, 80}, StreamRandomRange{2, 9}, sink());
    auto* unit = new WUnitSelectWindow(manager, Point{0, 120}, String("Bob"), sink());
    auto* location = new WLocationWindow(manager, Point{0, 160}, String("Gate"), sink());
    // One row of the table: change writes straight into the dialog's members without using a
    // control, and value renders the window's state as a string for comparison.
    struct Case {
        const char* what;
        WPickerWindow* window;
        std::function<void(WPickerDialog*)> change;
        std::function<std::string()> value;
    };
    // The value strings join the stored value to the shown text, so a change that reached only one
    // of them would still show. The random range needs its text alone, since that text contains
    // both bounds, as in "Num 2 >= =< 9".
    const Case cases[] = {
        {"qualified", number, [](WPickerDialog* d) { static_cast<WRangeDialog*>(d)->high = 99; },
         [&] { return std::to_string(number->value().high) + stdString(number->text()->text()); }},
        {"modifier", modifier, [](WPickerDialog* d) { static_cast<WRangeDialog*>(d)->mode = 2; },
         [&] { return std::to_string(modifier->value().mode) + stdString(modifier->text()->text()); }},
        {"random", random, [](WPickerDialog* d) { static_cast<WRandomDialog*>(d)->value.high = 50; },
         [&] { return stdString(random->text()->text()); }},
        {"unit", unit, [](WPickerDialog* d) { static_cast<WNameListDialog*>(d)->value = String("x"); },
         [&] { return stdString(unit->value()) + stdString(unit->editBox()->getText()); }},
        {"location", location, [](WPickerDialog* d) { static_cast<WNameListDialog*>(d)->value = String("x"); },
         [&] { return stdString(location->value()) + stdString(location->text()->text()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read before the dialog opens, so that opening is covered as well as cancelling. A name
        // dialog can replace its own copy on opening, when no row matches the value.
        const std::string before = c.value();
        runDialog(c.window, [&](WPickerDialog* d) {
            c.change(d);
            d->onCancel(nullptr);
        });
        EXPECT_EQ(c.value(), before);
    }
    EXPECT_TRUE(log.events.empty());
}

// Random has no stored flag in the value: the dialog derives it from the bounds. Here low and high
// are both 5, so the box opens unchecked, and Ok without an edit must hand back 5 and 5.
TEST_F(PickerTest, AQualifiedNumberWithEqualBoundsOpensWithoutRandomAndOkKeepsIt) {
    QualifiedNumber q;
    q.mode = 2;
    q.low = 5;
    q.high = 5;
    auto* window = new WQualifiedNumberWindow(manager, Point{0, 0}, q, sink());
    // The constructor is given a position only; the width of 180 and height of 40 are the window's
    // own.
    EXPECT_EQ(window->rect(), (Rect{0, 0, 180, 40}));
    EXPECT_EQ(stdString(window->text()->text()), "Exactly 5");
    runDialog(window, [](WPickerDialog* dialog) {
        auto* d = static_cast<WRangeDialog*>(dialog);
        EXPECT_FALSE(d->randomBox()->isChecked());
        // With Random off a single number is edited, through the high box labelled "Num:", while
        // the low box is hidden and its label blank.
        EXPECT_FALSE(d->lowBox()->isVisible());
        EXPECT_EQ(stdString(d->lowLabel()->text()), "");
        EXPECT_EQ(stdString(d->highLabel()->text()), "Num:");
        // The mode is the index of the checked box, so mode 2 checks box 2.
        EXPECT_TRUE(d->modeBoxes()[2]->isChecked());
        d->onOk(nullptr);
    });
    EXPECT_EQ(window->value(), q);
    // Ok posts even when nothing was changed, so exactly one event is expected although the value
    // equals the old one.
    ASSERT_EQ(log.events.size(), 1u);
    auto* e = dynamic_cast<NumberChangedEvent*>(log.events[0].get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->window, window);
    EXPECT_EQ(e->value, q);
}

// Starts at 5 to 5, turns Random on, enters 3 and 8, then turns Random off again. The high bound
// is the one that survives, so Ok gives 8 and 8 and the typed 3 is dropped.
TEST_F(PickerTest, UncheckingRandomBeforeOkMakesTheMinimumTheMaximum) {
    QualifiedNumber q;
    q.mode = 2;
    q.low = 5;
    q.high = 5;
    auto* window = new WQualifiedNumberWindow(manager, Point{0, 0}, q, sink());
    runDialog(window, [](WPickerDialog* dialog) {
        auto* d = static_cast<WRangeDialog*>(dialog);
        d->randomBox()->setChecked(true, true);
        // The dialog learns of the check box's change through the event queue, so the flush must
        // come before its boxes and labels are checked.
        flushEvents();
        EXPECT_TRUE(d->lowBox()->isVisible());
        EXPECT_EQ(stdString(d->lowLabel()->text()), "Min:");
        EXPECT_EQ(stdString(d->highLabel()->text()), "Max:");
        // Typing is imitated by handing the handler an event that carries the same number as text,
        // integer and float.
        TextChangedEvent low(d->lowBox(), String("3"), 3, 3.0f, 0);
        d->onLow(&low);
        TextChangedEvent high(d->highBox(), String("8"), 8, 8.0f, 0);
        d->onHigh(&high);
        d->randomBox()->setChecked(false, true);
        flushEvents();
        EXPECT_FALSE(d->lowBox()->isVisible());
        d->onOk(nullptr);
    });
    EXPECT_EQ(window->value().mode, 2);
    EXPECT_EQ(window->value().low, 8);
    EXPECT_EQ(window->value().high, 8);
}

// The bounds are stored as unsigned 16-bit numbers but mean signed ones: -3 is held as 65533 and
// must still be shown as -3, both in the texts and in the dialogs' boxes.
TEST_F(PickerTest, TextsOfTheRandomRangeAndTheModifierAreSigned) {
    auto* random = new WRandomWindow(manager, Point{0, 0}, StreamRandomRange{2, 9}, sink());
    EXPECT_EQ(stdString(random->text()->text()), "Num 2 >= =< 9");
    EXPECT_EQ(stdString(WRandomWindow::describe(StreamRandomRange{uint16_t(-3), 4})), "Num -3 >= =< 4");
    auto* modifier =
        new WSetModifierWindow(manager, Point{0, 40}, StreamModifier{1, uint16_t(-5), uint16_t(-5)}, sink());
    EXPECT_EQ(stdString(modifier->text()->text()), "Add -5");
    runDialog(random, [](WPickerDialog* d) {
        EXPECT_EQ(d->rect(), (Rect{100, 100, 400, 250}));
        TextChangedEvent low(static_cast<WRandomDialog*>(d)->lowBox(), String("-7"), -7, -7.0f, 0);
        static_cast<WRandomDialog*>(d)->onLow(&low);
        d->onOk(nullptr);
    });
    EXPECT_EQ(stdString(random->text()->text()), "Num -7 >= =< 9");
    // Only the random range's dialog has been closed with Ok at this point; the modifier's runs
    // further down, so the count is one.
    ASSERT_EQ(log.events.size(), 1u);
    auto* e = dynamic_cast<RandomChangedEvent*>(log.events[0].get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, (StreamRandomRange{uint16_t(-7), 9}));
    // The modifier's dialog edits -5 as -5 and keeps the two bytes.
    runDialog(modifier, [](WPickerDialog* dialog) {
        auto* d = static_cast<WRangeDialog*>(dialog);
        // The dialog holds the bound as a signed number, so this would read 65531 if the stored
        // form were widened without its sign.
        EXPECT_EQ(d->high, -5);
        EXPECT_EQ(d->highBox()->value(), -5);
        d->onOk(nullptr);
    });
    EXPECT_EQ(modifier->value(), (StreamModifier{1, uint16_t(-5), uint16_t(-5)}));
}

// The two name lists differ when there is nothing to list. The unit list is empty, so Ok keeps
// "Bob"; the location list still has one row, which replaces "Gate" without a click.
TEST_F(PickerTest, WithoutAWorldTheUnitListIsEmptyAndTheLocationListHoldsAnywhere) {
    // A World left behind by an earlier test would fill the lists, so its absence is checked
    // first.
    ASSERT_EQ(theWorld, nullptr);
    auto* unit = new WUnitSelectWindow(manager, Point{0, 0}, String("Bob"), sink());
    runDialog(unit, [](WPickerDialog* dialog) {
        auto* d = static_cast<WNameListDialog*>(dialog);
        EXPECT_TRUE(d->list()->items().empty());
        d->onOk(nullptr);
    });
    EXPECT_EQ(stdString(unit->value()), "Bob");
    auto* location = new WLocationWindow(manager, Point{0, 40}, String("Gate"), sink());
    runDialog(location, [](WPickerDialog* dialog) {
        auto* d = static_cast<WNameListDialog*>(dialog);
        ASSERT_EQ(d->list()->items().size(), 1u);
        EXPECT_EQ(stdString(static_cast<WStdItem*>(d->list()->items()[0])->text()), "Anywhere");
        // No row equals the value: row 0 is selected and is the value.
        EXPECT_EQ(d->list()->selectedIndex(), 0);
        d->onOk(nullptr);
    });
    EXPECT_EQ(stdString(location->value()), "Anywhere");
    // One event for each Ok, including the unit's, whose value did not change.
    EXPECT_EQ(log.events.size(), 2u);
}

// One window is opened twice, first without a World and then with one. The second dialog shows the
// index box, so the players are looked up when a dialog opens, not when the window is built.
TEST_F(PickerTest, PlayerIndexesAreClampedAsTypedAndNoPlayersHideTheBox) {
    ASSERT_EQ(theWorld, nullptr);
    auto* window = new WPlayerSelectWindow(manager, Point{0, 0}, StreamPlayer{0, 0}, sink());
    EXPECT_EQ(stdString(window->text()->text()), "All players");
    runDialog(window, [](WPickerDialog* dialog) {
        auto* d = static_cast<WPlayerSelectDialog*>(dialog);
        EXPECT_FALSE(d->indexBox()->isVisible());
        EXPECT_FALSE(d->nameText()->isVisible());
        EXPECT_EQ(d->modeBoxes().size(), 5u);
        EXPECT_TRUE(d->modeBoxes()[0]->isChecked());
        d->modeBoxes()[3]->setChecked(true, true);
        flushEvents();
        d->onOk(nullptr);
    });
    // The first number is the mode, taken from the box checked, and the second is the player
    // index, still 0 because its box was hidden.
    EXPECT_EQ(window->value(), (StreamPlayer{3, 0}));
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_NE(dynamic_cast<PlayerChangedEvent*>(log.events[0].get()), nullptr);

    theWorld = new World();
    theWorld->clear();
    const int32_t count = int32_t(theWorld->players.size());
    // With at least two players the clamped index, count - 1, differs from the starting index 0,
    // so the later checks cannot pass by accident.
    ASSERT_GE(count, 2);
    runDialog(window, [&](WPickerDialog* dialog) {
        auto* d = static_cast<WPlayerSelectDialog*>(dialog);
        EXPECT_TRUE(d->indexBox()->isVisible());
        TextChangedEvent typed(d->indexBox(), String("99"), 99, 99.0f, 0);
        d->onIndex(&typed);
        // The clamp acts on the typed event itself, before Ok: with two players, 99 would become 1
        // in the box.
        EXPECT_EQ(d->indexBox()->value(), count - 1);
        EXPECT_EQ(stdString(d->nameText()->text()), theWorld->players.back().name);
        d->onOk(nullptr);
    });
    EXPECT_EQ(window->value().player, count - 1);
    // The World is torn down before it is deleted, and the global is reset so that later tests
    // find it null, as they assert.
    theWorld->teardown();
    delete theWorld;
    theWorld = nullptr;
}

// The order of both tables matters, since rows are chosen by index. Skill is row 9 of the types
// but list 5 of the quantities, so the two indexes must not be mixed.
TEST_F(PickerTest, QuantityTypesListTheTypesAndTheTablesNames) {
    std::string types;
    for (const String& t : WQuantityTypeDialog::typeNames()) types += stdString(t) + " ";
    EXPECT_EQ(types,
              "Kills Deaths Alive Selected Attribute Trait OptionalTrait Stat DerivedStat Skill Perk ItemsTagged "
              "ItemsTaggedEquipped Standing Crouching Prone Sneaking Running Moving Unconcious ");
    std::vector<size_t> sizes;
    for (const auto& names : WQuantityTypeDialog::quantityNames()) sizes.push_back(names.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{7, 10, 36, 7, 24, 18, 98}));
    EXPECT_EQ(stdString(WQuantityTypeDialog::quantityNames()[5][0]), Skills::names[0]);

    auto* window = new WQuantityTypeWindow(manager, Point{0, 0}, StreamPair{String("Skill"), String(Skills::names[3])},
                                           sink());
    EXPECT_EQ(stdString(window->text()->text()), std::string("Skill ") + Skills::names[3]);
    runDialog(window, [](WPickerDialog* dialog) {
        auto* d = static_cast<WQuantityTypeDialog*>(dialog);
        EXPECT_EQ(d->rect(), (Rect{100, 100, 500, 600}));
        // The skill list shows, holding the quantity; the others are hidden.
        EXPECT_TRUE(d->lists()[5]->isVisible());
        EXPECT_FALSE(d->lists()[0]->isVisible());
        EXPECT_EQ(stdString(d->lists()[5]->selectedText()), Skills::names[3]);
        // "Kills" has no control and keeps the skill name.
        d->typeList()->selectIndex(0, false);
        // The handler gets no event, so it has to read the new type from the list; the row must be
        // selected before the call.
        d->onType(nullptr);
        EXPECT_FALSE(d->lists()[5]->isVisible());
        EXPECT_EQ(stdString(d->value.first), "Kills");
        EXPECT_EQ(stdString(d->value.second), Skills::names[3]);
        // "ItemsTagged" shows the unit window, whose text becomes the quantity.
        d->typeList()->selectIndex(11, false);
        d->onType(nullptr);
        EXPECT_TRUE(d->unitWindow()->isVisible());
        // The unit window starts blank, so switching to it clears the skill name that "Kills" had
        // kept.
        EXPECT_EQ(stdString(d->value.second), "");
        d->onOk(nullptr);
    });
    EXPECT_EQ(stdString(window->value().first), "ItemsTagged");
    // The type changed twice inside the dialog, yet only Ok posts, once and with the final pair.
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_NE(dynamic_cast<TypeChangedEvent*>(log.events[0].get()), nullptr);
}

// The dialog is built directly and drawn in one frame, without a modal loop, since only its pixels
// matter.
TEST_F(PickerTest, ThePlayerBracketIsDrawnInBlack) {
    auto* dialog = new WPlayerSelectDialog(manager, StreamPlayer{1, 0});
    manager->invalidate();
    frame();
    const Point origin = dialog->getScreenPosition();
    for (const Rect& l : WPlayerSelectDialog::bracket) {
        SCOPED_TRACE(std::to_string(l.left) + "," + std::to_string(l.top));
        // The bracket's rectangles are relative to the dialog, so its screen position is added.
        // Only the top left pixel of each is sampled.
        const Color c = display->image()->pixelAt(Point{origin.x + l.left, origin.y + l.top});
        EXPECT_EQ(c.r + c.g + c.b, 0);
    }
}

}  // namespace
