// The count, timer and frequency dialogs over real stacks and mines: the
// keypad and keys, the layouts, the orders the timer and frequency send,
// and a count asked from the event step by the owner of a drop.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "play/gui/wstack_input.h"
#include "item_kit.h"
#include "morvane/event/key_codes.h"

using namespace item_test;

namespace {

// A step of a modal run: keys typed ("5", "\r" Return, "\x1b" Escape,
// "\b" Backspace, "A", "."), or a click on a button the dialog names.
using Poke = std::function<void(WWindow* dialog)>;

// The text is held by value, so the poke can run long after the caller's string is gone. All keys
// of one string are posted in the same script step. A character without a branch of its own serves
// as both key code and character, which suits the digits used here.
Poke keys(const std::string& typed) {
    return [typed](WWindow*) {
        for (char ch : typed) {
            if (ch == '\r')
                gui_test::postKeyPress(key::ret);
            else if (ch == '\x1b')
                gui_test::postKeyPress(key::escape);
            else if (ch == '\b')
                gui_test::postKeyPress(key::back);
            else if (ch == 'A')
                gui_test::postKeyPress(key::letterA, 'a');
            else if (ch == '.')
                gui_test::postKeyPress(key::period, '.');
            else
                gui_test::postKeyPress(uint8_t(ch), uint8_t(ch));
        }
    };
}

// Posts a move, a press and a release at the middle of the window, in screen coordinates, so the
// click takes the same route as a player's and hits whatever window lies there.
void clickOn(WWindow* w) {
    const Point p = w->getScreenPosition();
    gui_test::postMouseMove(p.x + w->width() / 2, p.y + w->height() / 2);
    gui_test::postMousePress(p.x + w->width() / 2, p.y + w->height() / 2);
    gui_test::postMouseRelease(p.x + w->width() / 2, p.y + w->height() / 2);
}

// Fixture for tests that must answer a modal dialog. The opening call does not return until the
// dialog closes, so the answers are queued in the app's script beforehand and run() carries out
// both halves.
class DialogTest : public ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        // The base SetUp has to come first, since the member is made in what it builds. A failed
        // assertion here keeps the test body from running with a null actor.
        actor = member(0.0f, 0.0f);
        ASSERT_NE(actor, nullptr);
    }

    // Looks only at root's direct children, from the last one backwards, and gives the last one of
    // type T, or null when none is open.
    template <class T>
    T* openDialog() const {
        for (WWindow* w = root->lastChild(); w; w = w->prevSibling())
            if (auto* d = dynamic_cast<T*>(w)) return d;
        return nullptr;
    }
    // Queues the pokes, one frame each, for the dialog of type T that the
    // call opens; the call's result. `opened` tells whether a dialog ran.
    template <class T, class Call>
    auto run(const std::vector<Poke>& pokes, Call call, bool* opened = nullptr) {
        bool seen = false;
        for (const Poke& p : pokes)
            app->then([this, p, &seen] {
                // The dialog is looked up anew at each step, because an earlier poke may have
                // closed it. A poke that finds none is skipped, while seen keeps the fact that one
                // was there before.
                T* d = openDialog<T>();
                seen = seen || d != nullptr;
                if (d) p(d);
            });
        // Three idle steps follow the pokes. At least two must be left when the call returns,
        // which shows that the last poke closed the dialog and not a script that ran dry.
        app->idle(3);
        const auto result = call();
        if (opened) *opened = seen;
        // The dialog ended the loop, not the end of the script.
        if (seen) { EXPECT_GE(app->script.size(), 2u); }
        // The queued steps hold references to seen and often to the caller's locals, so none may
        // outlive this call.
        app->script.clear();
        app->clearQuit();
        settle();
        return result;
    }
    // Keeps the order of the records and drops other types, so that a size check counts only the
    // order in question.
    std::vector<CommandRecord> sent(uint16_t type) {
        std::vector<CommandRecord> out;
        for (const CommandRecord& r : receivedRecords())
            if (r.type == type) out.push_back(r);
        return out;
    }

    Actor* actor = nullptr;
};

// The first digit typed replaces the count shown: 12 and a 5 give 5, not 125. Later digits are
// appended, and a result above the stack becomes the stack, as 99 becomes 12. Backspace takes the
// last digit off, 12 to 1. Escape and Cancel answer 0 whatever was typed, the same as an entered
// 0.
TEST_F(DialogTest, TheCountDialogAnswersWhatWasEntered) {
    struct Case {
        const char* name;
        int32_t count;
        std::vector<Poke> pokes;
        int32_t result;
    };
    // The static_casts in these pokes are unchecked. They hold because run<WMoveStackInput> hands
    // a poke nothing but a dialog found by dynamic_cast to that type.
    auto done = [](WWindow* d) { clickOn(static_cast<WMoveStackInput*>(d)->doneButton()); };
    auto cancel = [](WWindow* d) { clickOn(static_cast<WMoveStackInput*>(d)->cancelButton()); };
    auto key5 = [](WWindow* d) { clickOn(static_cast<WMoveStackInput*>(d)->key(5)); };
    auto all = [](WWindow* d) { clickOn(static_cast<WMoveStackInput*>(d)->allButton()); };
    auto clear = [](WWindow* d) { clickOn(static_cast<WMoveStackInput*>(d)->clearButton()); };
    const Case cases[] = {
        {"the first digit replaces", 12, {keys("5"), keys("\r")}, 5},
        {"keypad 5 and Done", 12, {key5, done}, 5},
        {"23456 capped at the stack", 40, {keys("123456"), keys("\r")}, 40},
        {"ok at once", 12, {keys("\r")}, 12},
        {"escape", 12, {keys("\x1b")}, 0},
        {"cancel", 12, {keys("7"), cancel}, 0},
        {"a typed 0", 12, {keys("0"), done}, 0},
        {"backspace", 12, {keys("\b"), keys("\r")}, 1},
        {"A gives all", 12, {keys("3"), keys("A"), keys("\r")}, 12},
        {"All button", 12, {keys("3"), all, done}, 12},
        {"dot clears", 12, {keys("."), keys("\r")}, 0},
        {"Clear then digits", 12, {clear, keys("12"), keys("\r")}, 12},
        {"typing past the stack", 12, {keys("99"), keys("\r")}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ammo* item = stack(c.count);
        bool opened = false;
        const int32_t got =
            run<WMoveStackInput>(c.pokes, [&] { return WMoveStackInput::open(root, item->selfHandle); }, &opened);
        EXPECT_TRUE(opened);
        EXPECT_EQ(got, c.result);
        // run() has let the windows settle, so a closed dialog must be gone from root as well, or
        // the next case would find it.
        EXPECT_EQ(openDialog<WMoveStackInput>(), nullptr);
    }
}

// With a single item or nothing loose there is nothing to choose, so the answer comes at once: 1
// for one, 0 for none loose. A handle that no longer fits its entity also gives 0.
TEST_F(DialogTest, SmallOrStaleStacksAnswerWithoutADialog) {
    Ammo* one = stack(1);
    Ammo* none = stack(2, 2);
    Ammo* gone = stack(5);
    // Same index, other stamp: the slot is still taken by a live item, so only the comparison of
    // stamps can tell that the handle is stale. The cast lets the sum wrap to 16 bits.
    const EntityHandle stale(uint16_t(gone->selfHandle.stamp + 3), gone->selfHandle.index);
    const struct {
        const char* name;
        EntityHandle item;
        int32_t result;
    } cases[] = {{"one", one->selfHandle, 1}, {"none loose", none->selfHandle, 0}, {"stale", stale, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as true so that the check below passes only if run() has written false. The
        // Escape is there to end a dialog that opens against expectation.
        bool opened = true;
        EXPECT_EQ(run<WMoveStackInput>({keys("\x1b")}, [&] { return WMoveStackInput::open(root, c.item); }, &opened),
                  c.result);
        EXPECT_FALSE(opened);
    }
}

TEST_F(DialogTest, TheCountDialogsLayout) {
    Ammo* item = stack(12);
    // Made directly instead of through open(), so no modal loop runs and the test can look at the
    // windows at leisure. It is ended by close() further down.
    auto* d = new WMoveStackInput(root, item->selfHandle, 12);
    EXPECT_EQ(d->image(), cachedGuiImage(String("gui/back/multi-take")).get());
    EXPECT_EQ(d->width(), d->image()->width());
    // Centred on the 800 by 600 screen.
    EXPECT_EQ(d->topLeft(), (Point{(800 - d->width()) / 2, (600 - d->height()) / 2}));
    EXPECT_EQ(d->spinner()->topLeft(), (Point{221, 46}));
    EXPECT_EQ(d->spinner()->digitCount(), 5);
    EXPECT_EQ(d->spinner()->value(), 12);
    EXPECT_EQ(d->allButton()->topLeft(), (Point{25, 130}));
    EXPECT_EQ(d->doneButton()->topLeft(), (Point{25, 190}));
    EXPECT_EQ(d->cancelButton()->topLeft(), (Point{25, 215}));
    EXPECT_EQ(d->clearButton()->topLeft(), (Point{218, 190}));
    // Keys 7, 5 and 3 lie on the diagonal, so together they fix the whole grid: 39 pixels between
    // columns and 31 between rows. The 0 is one row further down.
    EXPECT_EQ(d->key(7)->topLeft(), (Point{180, 97}));
    EXPECT_EQ(d->key(5)->topLeft(), (Point{219, 128}));
    EXPECT_EQ(d->key(3)->topLeft(), (Point{258, 159}));
    EXPECT_EQ(d->key(0)->topLeft(), (Point{179, 190}));
    EXPECT_EQ(d->key(4)->caption(), String("4"));
    EXPECT_EQ(d->picture()->rect(), (Rect{19, 44, 158, 117}));
    EXPECT_FALSE(d->picture()->isDraggable());
    // Texts made at once: under the World's wait no window ticks.
    EXPECT_EQ(d->picture()->itemName(), String("Rounds <Cw>x12<C->"));
    // The dialog starts in the state where the next digit replaces the 12 instead of following it.
    EXPECT_TRUE(d->replaces());
    d->close(closeCancel);
}

// The two spinners act as one three-digit number, minutes then two digits of seconds, and typing
// shifts it left. From 060 a 1 gives 601, that is 6 min 1 s or 361 s. From 060 the keys 199 give
// 601, 019 and 199, and the 99 seconds stand: 60 + 99 = 159 s.
TEST_F(DialogTest, TheTimerSendsItsSeconds) {
    struct Case {
        const char* name;
        std::vector<Poke> pokes;
        int32_t shown;   // the value when ok is given; -1 none is sent
        uint32_t seconds;
    };
    auto done = [](WWindow* d) { clickOn(static_cast<WZEMTimer*>(d)->doneButton()); };
    auto cancel = [](WWindow* d) { clickOn(static_cast<WZEMTimer*>(d)->cancelButton()); };
    const Case cases[] = {
        {"ok at once", {keys("\r")}, 60, 60},
        {"1 and Done", {keys("1"), done}, 601, 361},
        {"199", {keys("199"), keys("\r")}, 199, 159},
        {"escape", {keys("1"), keys("\x1b")}, -1, 0},
        {"cancel", {cancel}, -1, 0},
        {"the mine gone meanwhile", {keys("1"), [](WWindow* d) {
                                         // The mine is found through the handle the dialog itself
                                         // shows. Return is given only after the mine is
                                         // destroyed, and then no order may go out.
                                         auto* timer = static_cast<WZEMTimer*>(d);
                                         EntityHandle shown = timer->picture()->item();
                                         theWorld->entityFromHandle(shown)->destroy();
                                     },
                                     keys("\r")},
         -1, 0},
    };
    // The perk is set in the base values and shows in currentAttributes() only after recombine().
    // The bounds on the fuse at the end depend on it, hence the assertion.
    actor->attributes.derivedBase.perks[Perks::demolitionExpert] = 1;
    actor->attributes.recombine();
    ASSERT_NE(actor->currentAttributes().perks[Perks::demolitionExpert], 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trap* t = mine(actor, "Timer Mine");
        frame();
        // Throws away the records made so far, so that sent() later sees what the dialog caused.
        receivedRecords();
        int32_t minutes = -1, seconds = -1;
        std::vector<Poke> pokes = c.pokes;
        // Just before the last poke: what the spinners show.
        pokes.insert(pokes.end() - 1, [&](WWindow* d) {
            auto* timer = static_cast<WZEMTimer*>(d);
            minutes = timer->minutesSpinner()->value();
            seconds = timer->secondsSpinner()->value();
        });
        run<WZEMTimer>(pokes, [&] {
            WZEMTimer::open(root, &game->client, actor->selfHandle, t->selfHandle);
            return 0;
        });
        const std::vector<CommandRecord> got = sent(CommandRecord::SetTimer);
        if (c.shown < 0) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        // Splits the number shown as the spinners do: 601 is 6 and 1, 199 is 1 and 99.
        EXPECT_EQ(minutes, c.shown / 100);
        EXPECT_EQ(seconds, c.shown % 100);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].actor, actor->selfHandle);
        EXPECT_EQ(got[0].target, t->selfHandle);
        EXPECT_EQ(got[0].value(), c.seconds);
        if (c.shown != 601) continue;
        // Executed: the fuse reads the seconds sent (the perk takes the
        // roll's spread away).
        for (int i = 0; i < 60 && t->detonationTime <= 0; ++i) game->frame();
        ASSERT_GT(t->detonationTime, 0);
        const int64_t left = t->detonationTime - int64_t(world->gameMs);
        // 361 s are 361000 ms. Time may have passed since the fuse was set, so up to a second less
        // is accepted, but never more than was sent.
        EXPECT_LE(left, 361000);
        EXPECT_GT(left, 361000 - 1000);
    }
}

// Unlike in the count dialog, the first digit is appended to the value shown: 42 and a 7 give 427.
// The first poke reads the value before any key is typed, and first stays -1 if no dialog came.
TEST_F(DialogTest, TheFrequencyOpensAtTheMinesFrequency) {
    Trap* t = mine(actor, "Trigger Mine");
    t->frequencyValue = 42.0f;
    frame();
    receivedRecords();
    int32_t first = -1;
    run<WZEMFrequency>({[&](WWindow* d) { first = static_cast<WZEMFrequency*>(d)->value(); }, keys("7"),
                        keys("\r")},
                       [&] {
                           WZEMFrequency::open(root, &game->client, actor->selfHandle, t->selfHandle);
                           return 0;
                       });
    EXPECT_EQ(first, 42);
    const std::vector<CommandRecord> got = sent(CommandRecord::SetCounter);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].actor, actor->selfHandle);
    EXPECT_EQ(got[0].target, t->selfHandle);
    EXPECT_EQ(got[0].value(), 427u);
    // The record only shows what was sent. This waits, for at most 60 frames, until the mine
    // itself has the new frequency.
    for (int i = 0; i < 60 && t->frequency() != 427; ++i) game->frame();
    EXPECT_EQ(t->frequency(), 427);
}

// The kinds are crossed on purpose: the timer dialog is asked for a trigger mine, the frequency
// dialog for a timer mine.
TEST_F(DialogTest, AMineOfTheWrongKindOpensNothing) {
    Trap* trigger = mine(actor, "Trigger Mine");
    Trap* timer = mine(nullptr, "Timer Mine");
    // No modal loop runs: the calls return at once with an empty script.
    WZEMTimer::open(root, &game->client, actor->selfHandle, trigger->selfHandle);
    WZEMFrequency::open(root, &game->client, actor->selfHandle, timer->selfHandle);
    EXPECT_EQ(openDialog<WZEMTimer>(), nullptr);
    EXPECT_EQ(openDialog<WZEMFrequency>(), nullptr);
    EXPECT_TRUE(sent(CommandRecord::SetTimer).empty());
    EXPECT_TRUE(sent(CommandRecord::SetCounter).empty());
}

TEST_F(DialogTest, TheTimerAndFrequencyLayouts) {
    Trap* t = mine(actor, "Timer Mine");
    auto* d = new WZEMTimer(root, t->selfHandle);
    EXPECT_EQ(d->background()->image(), cachedGuiImage(String("gui/back/timer")).get());
    EXPECT_EQ(d->width(), d->background()->width());
    EXPECT_EQ(d->height(), d->background()->height());
    EXPECT_EQ(d->topLeft(), (Point{(800 - d->width()) / 2, (600 - d->height()) / 2}));
    // The keypad layout under a title band; Done above Cancel as in the
    // count dialog; the first value shown at once, the picture centred.
    const int32_t band = WZEMValueDialog::titleBand;
    EXPECT_EQ(d->doneButton()->topLeft(), (Point{25, 128 + band}));
    EXPECT_EQ(d->cancelButton()->topLeft(), (Point{25, 158 + band}));
    EXPECT_EQ(d->minutesSpinner()->topLeft(), (Point{178, 21 + band}));
    EXPECT_EQ(d->secondsSpinner()->topLeft(), (Point{230, 21 + band}));
    EXPECT_EQ(d->minutesSpinner()->value(), 0);
    EXPECT_EQ(d->secondsSpinner()->value(), 60);
    EXPECT_EQ(gui_test::stdString(d->minutesSpinner()->shownText()), "0");
    EXPECT_EQ(gui_test::stdString(d->secondsSpinner()->shownText()), "60");
    EXPECT_EQ(d->key(7)->topLeft(), (Point{177, 66 + band}));
    // Columns are 37 pixels apart and rows 28: key 6 is two columns right of 7 and one row down,
    // and 0 is three rows below 7.
    EXPECT_EQ(d->key(6)->topLeft(), (Point{251, 94 + band}));
    EXPECT_EQ(d->key(0)->topLeft(), (Point{177, 150 + band}));
    EXPECT_EQ(d->clearButton()->topLeft(), (Point{214, 151 + band}));
    EXPECT_EQ(d->picture()->rect(), (Rect{18, 20 + band, 157, 93 + band}));
    EXPECT_TRUE(d->picture()->pictureCentred());
    EXPECT_LE(d->doneButton()->rect().bottom, d->cancelButton()->rect().top);
    EXPECT_LE(d->cancelButton()->rect().bottom, d->height());
    bool titled = false;
    // The dialog may hold several large texts, so one that ends within the band is enough.
    for (WWindow* c = d->firstChild(); c; c = c->nextSibling())
        if (auto* t = dynamic_cast<WZEMLargeText*>(c)) titled = titled || t->rect().bottom <= band;
    EXPECT_TRUE(titled) << "a title in the band";
    EXPECT_NE(d->background()->inputFlags & WWindow::mouseTransparent, 0);
    d->close(closeCancel);
    // The constructor takes a timer mine without complaint; it is open() that turns the wrong kind
    // away. The value 5 is shown padded to the spinner's three digits.
    auto* f = new WZEMFrequency(root, t->selfHandle, 5);
    EXPECT_EQ(f->background()->image(), cachedGuiImage(String("gui/back/frequency")).get());
    EXPECT_EQ(f->spinner()->digitCount(), 3);
    EXPECT_EQ(f->spinner()->value(), 5);
    EXPECT_EQ(gui_test::stdString(f->spinner()->shownText()), "005");
    f->close(closeCancel);
}

// An owner of a drop asks the count from the event step while the World
// keeps ticking, and checks the item again before it sends.
class DropOwner : public EventHandler {
public:
    DropOwner(WWindow* parent, Client* client, EntityHandle actor) : parent_(parent), client_(client), actor_(actor) {}
    // The game runs on inside open(), so the item may vanish before it returns. The handle is
    // copied out of the event first, and the entity is looked up only afterwards, as a pointer
    // taken earlier could dangle. A count of 0, the null entity or a deleted one sends nothing.
    void onDrop(Event* event) {
        auto* drop = static_cast<IIDragDropEvent*>(event);
        EntityHandle item = drop->item;
        const int32_t count = WMoveStackInput::open(parent_, item);
        Entity* e = theWorld->entityFromHandle(item);
        if (count == 0 || e == theWorld->nullEntity || e->deleted) return;
        client_->sendDrop(actor_, item, uint32_t(count));
    }

private:
    WWindow* parent_;
    Client* client_;
    EntityHandle actor_;
};

TEST_F(DialogTest, ADropAsksItsCountAndChecksTheItemAfterwards) {
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "item destroyed meanwhile" : "item kept");
        Ammo* item = stack(9);
        // The row's callback points at this local, so the list is closed and settled before the
        // end of each round.
        DropOwner dropOwner(root, &game->client, actor->selfHandle);
        auto* list = new WZEMListBox(root, Rect{100, 100, 300, 300});
        auto* row = new WIIList(Callback(), makeCallback(&dropOwner, &DropOwner::onDrop));
        row->setItem(item->selfHandle);
        list->setItems({row});
        frame();
        receivedRecords();
        // Read after a frame with the list in place. The drag then goes 200 pixels to the right,
        // and the drop must not be handled before the frame() inside run(), where the script
        // stands ready to answer the dialog.
        const Point at = row->getScreenPosition();
        move(at.x + 5, at.y + 5);
        press(at.x + 5, at.y + 5);
        move(at.x + 205, at.y + 5);
        release(at.x + 205, at.y + 5);
        // The game goes on while the dialog is open (the records it
        // executes are read off as they go).
        std::vector<Poke> pokes = {keys("4"), [&](WWindow*) {
                                       const int32_t before = world->frameCount();
                                       for (int i = 0; i < 5; ++i) game->frame();
                                       EXPECT_GT(world->frameCount(), before);
                                       receivedRecords();
                                   }};
        // Queued between the typed 4 and the Return, so the count is confirmed for an item that no
        // longer exists.
        if (destroyed) pokes.push_back([&](WWindow*) { item->destroy(); });
        pokes.push_back(keys("\r"));
        // The event step delivers the drop; the owner runs the dialog.
        run<WMoveStackInput>(pokes, [&] {
            frame();
            return 0;
        });
        const std::vector<CommandRecord> got = sent(CommandRecord::Drop);
        if (destroyed) {
            EXPECT_TRUE(got.empty());
        } else {
            ASSERT_EQ(got.size(), 1u);
            // The typed 4 has replaced the 9 of the full stack.
            EXPECT_EQ(got[0].value(), 4u);
        }
        list->close(closeCancel);
        settle();
    }
}

}  // namespace
