// Boxes and the keyboard, through the window manager as the display hands
// it the keys: the topmost box answers Enter and Escape with its buttons
// and no window under it sees them; a modal box takes every key and opens
// typing into its first field; a key's release carries the modifiers held
// at its press; the standard boxes' buttons the keys answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/event/key_codes.h"
#include "morvane/event/key_events.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wdialog.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wstd_dialogs.h"

namespace key_boxes_test {

using gui_test::entries;
using gui_test::LogWindow;

// A box of two buttons that write down their presses; `field` adds a text
// field (its commits reported to `listener` when one is given).
class Box : public WDialog {
public:
    Box(WWindow* parent, const Rect& r, std::vector<std::string>* log, const char* label, bool field = false,
        const Callback& listener = Callback())
        : WDialog(parent, r, String(label)), log_(log), label_(label) {
        if (field) {
            first = new WEditBox(this, Rect{5, 25, 95, 40}, String("old"), listener);
            second = new WEditBox(this, Rect{5, 45, 95, 60}, String(), Callback());
        }
        ok = new WButton(this, Rect{5, 70, 45, 90}, makeCallback(this, &Box::onOk), String("Ok"));
        cancel = new WButton(this, Rect{55, 70, 95, 90}, makeCallback(this, &Box::onCancel), String("Cancel"));
        setKeyButtons(ok, cancel);
    }
    void onOk(Event*) {
        log_->push_back(label_ + ":ok");
        if (isModalRunning()) close(closeOk);
    }
    void onCancel(Event*) {
        log_->push_back(label_ + ":cancel");
        if (isModalRunning()) close(closeCancel);
    }

    WEditBox* first = nullptr;
    WEditBox* second = nullptr;
    WButton* ok = nullptr;
    WButton* cancel = nullptr;

private:
    std::vector<std::string>* log_;
    std::string label_;
};

class KeyBoxes : public gui_test::WidgetTest {
protected:
    // Keys as the display hands them to the manager, then every queued
    // event delivered (the buttons' presses among them).
    void key(uint8_t k, uint16_t modifiers = 0, uint8_t character = 0) {
        KeyPressEvent down(character, k, modifiers, getTimeMs());
        manager->evtKeyPress(&down);
        KeyReleaseEvent up(character, k, modifiers, getTimeMs());
        manager->evtKeyRelease(&up);
        flush();
    }
    // The game's window under the boxes: it holds the focus and takes
    // every key that reaches it.
    LogWindow* game() {
        auto* g = new LogWindow(manager, Rect{0, 0, 320, 240}, &log, "game");
        g->consumeKeys = true;
        g->takeFocus();
        return g;
    }
    std::vector<std::string> answers() {
        std::vector<std::string> out;
        for (const std::string& l : log)
            if (l.find(":ok") != std::string::npos || l.find(":cancel") != std::string::npos) out.push_back(l);
        return out;
    }
    std::vector<std::string> log;
};

TEST_F(KeyBoxes, TheTopBoxAnswersEnterAndEscapeAndNothingUnderItSeesThem) {
    LogWindow* g = game();
    auto* lower = new Box(g, Rect{10, 10, 110, 110}, &log, "lower");
    auto* upper = new Box(g, Rect{150, 10, 250, 110}, &log, "upper");
    struct Case {
        uint8_t k;
        const char* answer;
    };
    const Case cases[] = {{key::ret, "upper:ok"}, {key::npenter, "upper:ok"}, {key::escape, "upper:cancel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.k));
        log.clear();
        clicks.clear();
        key(c.k);
        EXPECT_EQ(answers(), (std::vector<std::string>{c.answer}));
        EXPECT_TRUE(entries(log, "game:key ").empty()) << "the press reached the window under the box";
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_TRUE(gui_test::isInterfaceClick(clicks[0]));
    }
    // Other keys go on to the window that takes them.
    log.clear();
    key('I', 0, 'i');
    EXPECT_TRUE(answers().empty());
    EXPECT_EQ(entries(log, "game:key "), (std::vector<std::string>{"game:key 73"}));
    // A held key's repeats answer nothing, and still reach nobody under.
    log.clear();
    key(key::ret, modifier::repeated);
    EXPECT_TRUE(answers().empty());
    EXPECT_TRUE(entries(log, "game:key ").empty());
    // The upper box hidden, the lower one is on top; without a way back,
    // Escape does nothing at all.
    upper->hide();
    log.clear();
    key(key::ret);
    EXPECT_EQ(answers(), (std::vector<std::string>{"lower:ok"}));
    lower->setKeyButtons(lower->ok, nullptr);
    log.clear();
    key(key::escape);
    EXPECT_TRUE(answers().empty());
    EXPECT_TRUE(entries(log, "game:key ").empty());
    // A hidden button is not pressed; a deleted one is forgotten.
    lower->ok->hide();
    log.clear();
    key(key::ret);
    EXPECT_TRUE(answers().empty());
    delete lower->ok;
    EXPECT_EQ(lower->enterButton(), nullptr);
    key(key::ret);
    EXPECT_TRUE(answers().empty());
    // No box left: Enter is the game's.
    lower->hide();
    log.clear();
    key(key::ret);
    EXPECT_EQ(entries(log, "game:key "), (std::vector<std::string>{"game:key 10"}));
}

TEST_F(KeyBoxes, AModalBoxTakesEveryKeyAndOpensTypingIntoItsFirstField) {
    LogWindow* g = game();
    auto* box = new Box(manager, Rect{60, 60, 160, 160}, &log, "host", true);
    app->then([&] {
        EXPECT_TRUE(box->first->stateFlags() & WWindow::onFocusPath);
        EXPECT_FALSE(box->second->stateFlags() & WWindow::onFocusPath);
        for (char c : std::string("zed")) key(uint8_t(c - 32), 0, uint8_t(c));
        key(key::ret);
    });
    app->idle(3);
    EXPECT_EQ(box->doModal(), closeOk);
    app->script.clear();
    app->clearQuit();
    EXPECT_EQ(gui_test::stdString(box->first->getText()), "zed");
    EXPECT_EQ(answers(), (std::vector<std::string>{"host:ok"}));
    EXPECT_TRUE(entries(log, "game:key").empty()) << "a key reached the window under the modal box";
    frame();
    (void)g;

    // Escape puts the field's text back and cancels.
    log.clear();
    auto* again = new Box(manager, Rect{60, 60, 160, 160}, &log, "again", true);
    app->then([&] {
        key('Q', 0, 'q');
        key(key::escape);
    });
    app->idle(3);
    EXPECT_EQ(again->doModal(), closeCancel);
    app->script.clear();
    app->clearQuit();
    EXPECT_EQ(gui_test::stdString(again->first->getText()), "old");
    EXPECT_EQ(answers(), (std::vector<std::string>{"again:cancel"}));
    frame();
}

// A field whose commits its box listens to answers Enter itself (the
// file dialog's name): the box's button is not pressed as well.
TEST_F(KeyBoxes, AFieldWithAListenerAnswersEnterItself) {
    gui_test::Recorder commits;
    auto* box = new Box(manager, Rect{60, 60, 160, 160}, &log, "box", true, commits.callback());
    box->first->selectAll();
    key('A', 0, 'a');
    key(key::ret);
    ASSERT_EQ(commits.of<TextChangedEvent>().size(), 1u);
    EXPECT_EQ(commits.of<TextChangedEvent>()[0]->reason, TextChangedEvent::byEnter);
    EXPECT_EQ(gui_test::stdString(commits.of<TextChangedEvent>()[0]->text), "a");
    EXPECT_TRUE(answers().empty());
    // Not typing, Enter is the box's.
    key(key::ret);
    EXPECT_EQ(answers(), (std::vector<std::string>{"box:ok"}));
}

// Shift let go a moment before F12 still makes Shift+F12; Shift pressed
// after F12 went down does not.
TEST_F(KeyBoxes, AReleaseCarriesTheModifiersHeldAtItsPress) {
    struct Window : WWindow {
        using WWindow::WWindow;
        bool onKeyRelease(uint8_t, uint8_t, uint16_t m) override {
            released.push_back(m);
            return true;
        }
        std::vector<uint16_t> released;
    };
    auto* w = new Window(manager, Rect{0, 0, 320, 240});
    const uint16_t shift = modifier::shift | modifier::lshift;
    const auto tap = [&](uint16_t atPress, uint16_t atRelease) {
        KeyPressEvent down(0, key::f12, atPress, getTimeMs());
        manager->evtKeyPress(&down);
        KeyReleaseEvent up(0, key::f12, atRelease, getTimeMs());
        manager->evtKeyRelease(&up);
    };
    tap(shift, 0);
    tap(0, shift);
    tap(shift | modifier::numLock, modifier::numLock);
    // A release without its press keeps its own.
    KeyReleaseEvent lone(0, key::f12, modifier::control, getTimeMs());
    manager->evtKeyRelease(&lone);
    EXPECT_EQ(w->released, (std::vector<uint16_t>{shift, 0, uint16_t(shift | modifier::numLock), modifier::control}));
}

TEST_F(KeyBoxes, TheStandardButtonsTheKeysAnswer) {
    struct Case {
        int32_t buttons, enter, escape;
    };
    const Case cases[] = {
        {closeYes | closeNo, closeYes, closeNo},
        {closeOk | closeCancel, closeOk, closeCancel},
        {closeYes | closeNo | closeCancel, closeYes, closeCancel},
        {closeClose, closeClose, closeClose},
        {closeOk, closeOk, closeOk},
        {closeNo | closeClose | closeRetry, closeRetry, closeNo},
        {closeSave | closeCancel, closeSave, closeCancel},
        {closeIgnore | closeAbort, 0, closeAbort},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        EXPECT_EQ(enterAnswer(c.buttons), c.enter);
        EXPECT_EQ(escapeAnswer(c.buttons), c.escape);
    }
    EXPECT_EQ(buttonPosition(closeYes | closeNo | closeCancel, closeCancel), 2);
    EXPECT_EQ(buttonPosition(closeYes | closeCancel, closeNo), -1);
    // The engine's message box: Enter says yes, Escape cancels.
    for (const auto& [k, want] : {std::pair{key::ret, closeYes}, std::pair{key::escape, closeCancel}}) {
        SCOPED_TRACE(int(k));
        app->then([k = k] { gui_test::postKeyPress(k); });
        app->idle(3);
        EXPECT_EQ(messageBox(manager, String("Save"), String("Save first?"), closeYes | closeNo | closeCancel), want);
        app->script.clear();
        app->clearQuit();
        frame();
    }
}

}  // namespace key_boxes_test
