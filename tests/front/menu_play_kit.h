#pragma once
// The program on the demo data set played through its menus: a scripted
// application whose frames run a list of stages (each waits for something
// the player would see, then acts), with the clock the World and the timers
// share moved on by a step each frame, and helpers for the screens, the
// game's root window and what follows a game.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/front/app_kit.h"
#include "tests/front/menu_kit.h"
#include "front/menu_state.h"
#include "model/entity/entity.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wspeech.h"
#include "play/gui/wvizpad.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "front/main_menu.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wtext.h"
#include "morvane/image/image_zar.h"
#include "morvane/time/time_manager.h"
#include "morvane/window/window_manager.h"

namespace menu_play {

using namespace app_test;

// The clock of these tests, the World's real clock and the timers' alike:
// each frame moves it by a step.
inline uint64_t playClockMs = 0;
inline uint64_t playClock() { return playClockMs; }
inline uint32_t playTicks() { return uint32_t(playClockMs); }

class MenuPlayTest : public AppTest {
protected:
    static constexpr uint64_t msPerFrame = 50;

    // One thing the player waits for, then does.
    struct Stage {
        std::string name;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    void SetUp() override {
        AppTest::SetUp();
        playClockMs = 1000;
        World::realClockMs = &playClock;
        setTickSource(&playTicks);
        resetClock();
        ASSERT_TRUE(app.init());
        introPlayed = 1;  // the title's menu at once
    }
    void TearDown() override {
        app.uninit();
        World::resetGlobals();
        setTickSource(nullptr);
        AppTest::TearDown();
    }

    // A new list of stages for another run of the program.
    void restart() {
        stages.clear();
        next_ = 0;
    }
    void then(std::string name, std::function<bool()> ready, std::function<void()> act = nullptr) {
        stages.push_back({std::move(name), std::move(ready), std::move(act)});
    }
    // Runs the program until every stage has passed (then it quits) or the
    // frames are used up. The watch runs first in every frame.
    void play(int32_t frames = 3000) {
        for (int32_t i = 0; i < frames; ++i)
            app.script.push_back([this] {
                playClockMs += msPerFrame;
                if (watch) watch();
                if (next_ == stages.size()) {
                    quitApplication();
                    return;
                }
                Stage& s = stages[next_];
                if (!s.ready()) return;
                ++next_;
                if (s.act) s.act();
            });
        app.run();
        EXPECT_EQ(next_, stages.size()) << "waited in vain for: " << stages[std::min(next_, stages.size() - 1)].name;
    }

    WWindow* screen() const { return menuManager ? menuManager->screen() : nullptr; }
    template <class T>
    T* screenAs() const {
        return dynamic_cast<T*>(screen());
    }
    bool atTitle() const {
        auto* title = screenAs<WDemoMain>();
        return title && title->menuBuilt() && !WGameMain::current();
    }
    bool atTutorials() const { return screenAs<WTutMain>() && !WGameMain::current(); }
    static void press(WWindow* screen, const char* key) {
        WZEMButton* button = menu_test::buttonOf(screen, key);
        ASSERT_NE(button, nullptr) << key;
        menu_test::click(button);
    }
    // A game's root window whose World has ticked five times since the
    // root opened. A mission with briefings starts paused on the wrist
    // computer: the player presses its start button, and Done on any speech
    // box a script opens.
    // A script's speech or tutorial box pauses the game until its Done: the
    // player reads it and clicks Done. True when a box was closed.
    static bool closeReadingBox(WGameMain* root) {
        if (auto* speech = dynamic_cast<WSpeech*>(root->dialogs().speech)) {
            menu_test::click(speech->doneButton());
            return true;
        }
        if (WTutor* tutor = WTutor::current()) {
            menu_test::click(tutor->doneButton());
            return true;
        }
        return false;
    }
    bool playing() {
        WGameMain* root = WGameMain::current();
        if (!root || !root->isModalRunning() || !theWorld) {
            playingRoot_ = nullptr;
            return false;
        }
        if (auto* pad = dynamic_cast<WVizpad*>(root->dialogs().vizpad); pad && WVizpad::state().missionStart) {
            if (!startPressed_) menu_test::click(pad->backButton());
            startPressed_ = true;
            return false;
        }
        startPressed_ = false;
        if (closeReadingBox(root)) return false;
        if (root != playingRoot_) {
            playingRoot_ = root;
            firstTick_ = theWorld->tick;
            return false;
        }
        return theWorld->tick >= firstTick_ + 5;
    }
    // The living members of player 1 in the running World.
    static size_t squadSize() {
        Player* p = theWorld ? theWorld->player(1) : nullptr;
        if (!p) return 0;
        size_t n = 0;
        for (EntityHandle h : p->members) {
            Entity* e = theWorld->entityFromHandle(h);
            if (e != theWorld->nullEntity && e->isAlive()) ++n;
        }
        return n;
    }
    // The quick save and load's short lockout after the root opened or saved
    // has run out (real time).
    static bool saveUnlocked() {
        return WGameMain::current() && WGameMain::current()->quickSaveLockout().interval == 0;
    }
    // Closes the running game's root with 0x10, noting the ending the
    // mission has set by then.
    void closeGame() {
        WGameMain* root = WGameMain::current();
        ASSERT_NE(root, nullptr);
        endingAtClose = showDeathScreen ? "lose" : showWinScreen ? "win" : "";
        root->requestClose(closeCancel);
    }
    // After a closed game: the mission's end picture, dismissed with a key
    // once it takes input, then the screen.
    void thenBackTo(const std::string& name, std::function<bool()> at) {
        then(name, [this, at] {
            if (auto* end = screenAs<WEndScreen>()) {
                if (end->isReady() && end != pressedEnd_) {
                    pressedEnd_ = end;
                    endPictures.push_back(pictureName(end->picture()));
                    menu_test::postKeyPress(32);
                }
                return false;
            }
            return at();
        });
    }
    static std::string pictureName(ImageZAR* picture) {
        RefPtr<ImageZAR> lose(imageFormatManager.getImage(String(losePicture)));
        RefPtr<ImageZAR> win(imageFormatManager.getImage(String(winPicture)));
        return picture && picture == lose.get() ? "lose" : picture && picture == win.get() ? "win" : "other";
    }
    std::vector<std::string> expectedPictures() const {
        return endingAtClose.empty() ? std::vector<std::string>{} : std::vector<std::string>{endingAtClose};
    }
    WZEMMessageBox* box() const { return dynamic_cast<WZEMMessageBox*>(app.windowManager->currentModal()); }
    static std::string textOf(WZEMMessageBox* box) {
        std::string out;
        for (const TextLine& line : box->textList()->format()->lines) {
            if (!out.empty()) out += ' ';
            out += std::string(line.text.c_str(), line.text.length());
        }
        return out.rfind("<Jc>", 0) == 0 ? out.substr(4) : out;
    }
    // The text with single spaces, for comparing a wrapped box text.
    static std::string words(const std::string& text) {
        std::string out;
        for (char c : text)
            if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }

    ScriptedGameApp app;
    std::vector<Stage> stages;
    std::function<void()> watch;
    std::string endingAtClose;
    std::vector<std::string> endPictures;

private:
    size_t next_ = 0;
    WGameMain* playingRoot_ = nullptr;
    bool startPressed_ = false;
    decltype(World::tick) firstTick_ = 0;
    WEndScreen* pressedEnd_ = nullptr;
};

}  // namespace menu_play
