// The options window: its pages and tabs, Done and Cancel on the title
// screen and in play, the pause it holds; the rotary selector; the game,
// display and sound pages; the volume slider.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "model/text/language.h"
#include "model/options/options.h"
#include "play/gui/wgame_main.h"
#include "play/gui/woptions_menu.h"
#include "morvane/event/key_codes.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wslider.h"
#include "morvane/image/image_zar.h"
#include "morvane/sound/sound_manager.h"
#include "root_kit.h"
#include "support/deviceless_sound.h"
#include "support/warning_capture.h"
#include "platform/sound/sound_library.h"
#include "tools/sound/sound_fixtures.h"

namespace {

// The pictures of the options window, once per program.
void writeOptionsArt() {
    // The lambda runs when this static is first initialised, so the first SetUp writes the
    // pictures and later calls fall straight through. Whatever empties that data folder between
    // tests would leave the following ones without artwork, because nothing here writes it again.
    // The cast below just marks the flag as used.
    static const bool written = [] {
        const std::string folder = gui_test::dataFolder().path();
        gui_data::writeArtworkStarting(folder, {"gui/back/options_", "gui/btn/optionstab", "gui/btn/radio", "gui/misc/volume_"});
        return true;
    }();
    (void)written;
}

// A sound manager whose providers fail to open.
class RefusingSoundManager : public SoundManager {
public:
    // The two lists are parallel: the name at a position belongs to the provider index at the same
    // position. With 0, 1, 2 the row number in the page's list equals the index handed to
    // openProvider, which the tests rely on when they compare the two.
    RefusingSoundManager() {
        providerNames = {String("No 3D Sound"), String("fast"), String("slow")};
        providerIndices = {0, 1, 2};
    }
    // The attempt is recorded before the refusal, so a test can tell "asked and refused" from "not
    // asked at all".
    bool openProvider(int32_t index) override {
        opened.push_back(index);
        return false;
    }
    std::vector<int32_t> opened;
};

// The name is built as "W x H x BPP", for instance "800 x 600 x 16", which is the exact text the
// mode list's rows are compared with. The windowed entry gets its name the same way, "0 x 0 x 0",
// so what marks it is the flag and not the text.
DisplayMode modeOf(int32_t w, int32_t h, int32_t bpp, bool windowed = false) {
    DisplayMode m;
    m.name = String((std::to_string(w) + " x " + std::to_string(h) + " x " + std::to_string(bpp)).c_str());
    m.flags = windowed ? DisplayMode::windowedFlag : 0;
    m.width = w;
    m.height = h;
    m.bpp = bpp;
    return m;
}

std::string rowText(WListBox* list, int32_t i) {
    auto* row = dynamic_cast<WStdItem*>(list->itemAt(i));
    return row ? gui_test::stdString(row->text()) : std::string("<none>");
}

// Fixture for all the tests below. The options record, the language texts and the page's sound
// source are globals that outlive a test, so SetUp puts the first two into a known state and
// TearDown resets them again. Helpers take points relative to a window and turn them into screen
// positions for the input path.
class OptionsTest : public root_test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        writeOptionsArt();
        // Windows copy this record as they open and write to it as widgets move, so it has to be
        // at its defaults before a test opens one. The expected values below count from there:
        // difficulty 1, run mode 0, message filter 1.
        options = Options();
        language.setWordFilter(false);
        for (const auto& [key, text] : std::vector<std::pair<const char*, const char*>>{
                 {"optionsGame_title", "Game"}, {"optionsDisplay_title", "Display"}, {"optionsSound_title", "Sound"}})
            language.guiText.insert(String(key), String(text));
        // The selector's own help has the plain key, a label's help the same key with the label's
        // suffix. Just the "hard" label gets a text here, and the tooltip test depends on this
        // pair.
        language.helpText.insert(String("optionsGameHelp_gameDifficulty"), String("how hard"));
        language.helpText.insert(String("optionsGameHelp_gameDifficulty_hard"), String("hard help"));
        sound = std::make_unique<DevicelessSound>();
        // What a desktop lists: a windowed entry and three sizes at three depths.
        display->modes.push_back(modeOf(0, 0, 0, true));
        // Nine sized modes join the windowed entry, ten in all. The display page is expected to
        // list four of them: 640 x 480, the 8-bit depths and the windowed entry drop out.
        for (auto [w, h] : {std::pair{640, 480}, std::pair{800, 600}, std::pair{1024, 768}})
            for (int32_t bpp : {8, 16, 32}) display->modes.push_back(modeOf(w, h, bpp));
    }
    void TearDown() override {
        // soundSource() hands out a reference to a shared pointer. Several tests aim it at a
        // manager on their own stack, which is gone by now, so it has to point at the global one
        // before another test builds a sound page.
        WSoundOptions::soundSource() = &soundManager;
        sound.reset();
        RootTest::TearDown();
        options = Options();
        language.setWordFilter(false);
    }

    // A press and release at a point of a window, delivered.
    void clickIn(WWindow* w, const Point& p) {
        const Point at = w->getScreenPosition();
        click(at.x + p.x, at.y + p.y);
    }
    // Press and release are separate helpers so that a test can look at the state in between, such
    // as the mouse capture or a paused stream. Both flush, so the handlers have run when they
    // return.
    void pressIn(WWindow* w, const Point& p) {
        const Point at = w->getScreenPosition();
        press(at.x + p.x, at.y + p.y);
        flush();
    }
    // The window supplies just the origin; the point may lie outside it. The drag test uses this
    // to move to x 600, well past the slider's end, while the slider holds the capture.
    void moveIn(WWindow* w, const Point& p) {
        const Point at = w->getScreenPosition();
        move(at.x + p.x, at.y + p.y);
        flush();
    }
    void releaseIn(WWindow* w, const Point& p) {
        const Point at = w->getScreenPosition();
        release(at.x + p.x, at.y + p.y);
        flush();
    }
    // Knob clicks on a selector.
    void knob(WRadioButton* r) { clickIn(r, Point{172, 62}); }

    // The window on the title screen (no root window of play).
    WOptionsWindow* openOnTitle() { return new WOptionsWindow(manager); }
    // The window on the title with its sound page shown.
    WSoundOptions* soundPageOnTitle(WOptionsWindow*& w) {
        // The window goes back through the reference and the page through the return value, since
        // callers need the first to close it and the second to work on.
        w = openOnTitle();
        // The pages share one top-left corner, so the game page is hidden as well; otherwise two
        // pages would lie over each other where the test clicks.
        w->soundPage()->show();
        w->gamePage()->hide();
        return w->soundPage();
    }

    std::unique_ptr<DevicelessSound> sound;
};

// ---------------------------------------------------------------- the window

TEST_F(OptionsTest, PagesTabsAndTitles) {
    WOptionsWindow* w = openOnTitle();
    EXPECT_EQ(w->rect(), (Rect{0, 0, 800, 600}));
    // The position in this array is the tab's number, which the loop below uses to tell which page
    // should be visible.
    WWindow* pages[3] = {w->gamePage(), w->displayPage(), w->soundPage()};
    for (WWindow* p : pages) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->topLeft(), (Point{0, 57}));
    }
    EXPECT_TRUE(w->gamePage()->isVisible());
    EXPECT_FALSE(w->displayPage()->isVisible());
    EXPECT_FALSE(w->soundPage()->isVisible());
    EXPECT_EQ(w->pageTitle()->text(), String("Game"));
    // The tabs, by a click in the middle of each: page and title follow.
    const struct {
        // The game page is already up when the window opens, so the cases begin with another tab
        // and come back to 0 last. Clicking Game first would pass even if the tabs did nothing.
        int32_t tab;
        const char* title;
    } cases[] = {{2, "Sound"}, {1, "Display"}, {0, "Game"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        WTab* t = w->tab(c.tab);
        clickIn(t, Point{t->width() / 2, t->height() / 2});
        // All three pages are checked after each click, so a tab that shows its page without
        // hiding the previous one fails too.
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(pages[i]->isVisible(), i == c.tab);
        EXPECT_EQ(w->pageTitle()->text(), String(c.title));
    }
}

TEST_F(OptionsTest, DoneOnTheTitleScreenKeepsTheValues) {
    WOptionsWindow* w = openOnTitle();
    // One knob click takes the difficulty from its default 1 to 2, and the record holds the new
    // value at once, before Done.
    knob(w->gamePage()->difficulty());
    EXPECT_EQ(options.game.difficulty, 2);
    w->onDone(nullptr);
    // Done and Cancel both end with closeCancel, so the close code cannot tell them apart; the
    // values in the record do. Reading it here relies on the window object outliving its handler.
    EXPECT_EQ(w->closeCode(), closeCancel);
    EXPECT_EQ(options.game.difficulty, 2);
}

TEST_F(OptionsTest, CancelRestoresTheRecordTheVolumeAndTheWordFilter) {
    // Record and manager must agree before the window takes its copy. The checks after Cancel
    // compare both with one number, the manager's volume, and a record that started elsewhere
    // would be restored to a different one.
    options.sound.musicVolume = soundManager.getMusicVolume();
    WOptionsWindow* w = openOnTitle();
    knob(w->gamePage()->difficulty());
    knob(w->gamePage()->runMode());
    clickIn(w->gamePage()->languageFilter(), Point{4, 4});
    ASSERT_EQ(options.game.languageFilter, 1);
    // The filter box acts on the language object as well as on the record, so Cancel has two
    // places to put right, as it does for the music volume in record and manager.
    ASSERT_TRUE(language.wordFilter());
    w->soundPage()->show();
    w->gamePage()->hide();
    const int32_t musicBefore = soundManager.getMusicVolume();
    // The slider's position is the x of the press less 11, so 60 gives 49, and 49 * 127 / 372 is
    // volume 16. The assertion below guards the test itself: had the volume started there, a
    // restore would prove nothing.
    pressIn(w->soundPage()->music(), Point{60, 10});
    releaseIn(w->soundPage()->music(), Point{60, 10});
    ASSERT_NE(options.sound.musicVolume, musicBefore);
    ASSERT_EQ(soundManager.getMusicVolume(), options.sound.musicVolume);
    // Fields no page shows come back too: the copy is of the whole record.
    options.name = "Changed";
    options.file.insert(String("extra"), String("1"));
    w->onCancel(nullptr);
    EXPECT_EQ(options.name, String("Unnamed"));
    EXPECT_TRUE(options.file.Find(String("extra")).isEmpty());
    EXPECT_EQ(options.game.difficulty, 1);
    EXPECT_EQ(options.game.runMode, 0);
    EXPECT_EQ(options.game.languageFilter, 0);
    EXPECT_EQ(options.sound.musicVolume, musicBefore);
    EXPECT_EQ(soundManager.getMusicVolume(), musicBefore);
    EXPECT_FALSE(language.wordFilter());
    EXPECT_EQ(w->closeCode(), closeCancel);
}

// The program ending with the window open (a signal, the window's close
// request) keeps none of its moves: the record is again the one the window
// found, which the shut-down then writes. Done before the end keeps them.
TEST_F(OptionsTest, MovesInAWindowTheProgramsEndClosesAreNotKept) {
    for (bool done : {false, true}) {
        SCOPED_TRACE(done ? "done, then the end" : "the end");
        // The second pass needs the defaults back, because the first pass's outcome is part of
        // what is being tested and may not be relied on.
        options = Options();
        WOptionsWindow* w = openOnTitle();
        knob(w->gamePage()->difficulty());
        w->soundPage()->show();
        w->gamePage()->hide();
        const int32_t musicBefore = options.sound.musicVolume;
        pressIn(w->soundPage()->music(), Point{60, 10});
        releaseIn(w->soundPage()->music(), Point{60, 10});
        // Read back from the record instead of written as a number, so that the Done pass can ask
        // for exactly the value the release left behind.
        const int32_t moved = options.sound.musicVolume;
        ASSERT_NE(moved, musicBefore);
        ASSERT_EQ(options.game.difficulty, 2);
        // Order matters in this pass: Done has to settle the values before the quit, and the
        // delete then must not put the old ones back. Without Done the same quit and delete have
        // to end at difficulty 1 and the earlier volume.
        if (done) w->onDone(nullptr);
        app->quit();
        delete w;
        EXPECT_EQ(options.game.difficulty, done ? 2 : 1);
        EXPECT_EQ(options.sound.musicVolume, done ? moved : musicBefore);
        // The quit request would otherwise still stand when the second pass opens its window and
        // posts input.
        app->clearQuit();
    }
}

TEST_F(OptionsTest, InPlayDoneAndCancelAskForTheMenu) {
    open();
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "done");
        // Entering this mode makes the root create the window and keep it in dialogs().options.
        // Leaving it through Done or Cancel clears that pointer at once.
        root->setMode(WGameMain::optionsMode);
        auto* w = dynamic_cast<WOptionsWindow*>(root->dialogs().options);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parent(), root);
        if (cancel)
            w->onCancel(nullptr);
        else
            w->onDone(nullptr);
        EXPECT_EQ(root->mode(), WGameMain::menuMode);
        EXPECT_EQ(root->dialogs().options, nullptr);
        EXPECT_EQ(w->closeCode(), closeCancel);
        // The frame comes after the last use of w: the root has let go of the window by then, but
        // the checks above still read it. The next pass asks for a new one.
        frame();
    }
}

// Enter is Done (the values stay), Escape is Cancel (they go back), on the
// title screen and in play (where both lead to the menu).
TEST_F(OptionsTest, EnterIsDoneAndEscapeIsCancel) {
    // The keys are posted without naming a window, so the test also covers that the open options
    // window is the one that receives them.
    const auto tap = [](uint8_t k) {
        gui_test::postKeyPress(k);
        gui_test::postKeyRelease(k);
        gui_test::flushEvents();
    };
    // The title screen goes first on purpose of order: once open() has made a root, it stays for
    // the rest of the test, and a later window would no longer be one without play behind it.
    for (const bool inPlay : {false, true})
        for (const uint8_t k : {key::ret, key::escape}) {
            SCOPED_TRACE(std::string(inPlay ? "in play, " : "on the title, ") + (k == key::ret ? "Enter" : "Escape"));
            // Set before the window opens, so that 1 is the value in its copy. The knob makes it
            // 2; Enter must leave 2 and Escape must bring back 1.
            options.game.difficulty = 1;
            WOptionsWindow* w = nullptr;
            if (inPlay) {
                if (!root) open();
                root->setMode(WGameMain::optionsMode);
                w = dynamic_cast<WOptionsWindow*>(root->dialogs().options);
            } else {
                w = openOnTitle();
            }
            ASSERT_NE(w, nullptr);
            knob(w->gamePage()->difficulty());
            ASSERT_EQ(options.game.difficulty, 2);
            tap(k);
            EXPECT_EQ(options.game.difficulty, k == key::ret ? 2 : 1);
            EXPECT_EQ(w->closeCode(), closeCancel);
            if (inPlay) EXPECT_EQ(root->mode(), WGameMain::menuMode);
            // Both keys lead to the menu, so it is closed here and the next pass starts from play
            // with no dialog up.
            if (inPlay) root->setMode(WGameMain::noDialog);
            frame();
        }
}

TEST_F(OptionsTest, ThePauseIsTakenOnlyInSinglePlayerAndEndsWithTheWindow) {
    open();
    // A single-player mission: paused while open.
    root->setMode(WGameMain::optionsMode);
    // The window takes its pause as one step of a counter, pauseDepth, and gives back that one
    // step when it goes. The checks after leaving come after a frame, which lets the closed window
    // finish.
    EXPECT_TRUE(world->paused);
    root->setMode(WGameMain::noDialog);
    frame();
    EXPECT_FALSE(world->paused);
    EXPECT_EQ(world->pauseDepth, 0);
    // A World paused already stays paused.
    world->pause(true);
    root->setMode(WGameMain::optionsMode);
    // The test's own pause counts one and the window's another. Closing must drop the depth to 1
    // and not clear it, or a World paused by someone else would start running.
    EXPECT_EQ(world->pauseDepth, 2);
    root->setMode(WGameMain::noDialog);
    frame();
    EXPECT_TRUE(world->paused);
    EXPECT_EQ(world->pauseDepth, 1);
    // Takes back the test's own pause, so the depth is 0 again and the two-player case below can
    // show that the window adds nothing.
    world->pause(false);
    // Two human players: nothing is paused.
    addSecondHuman();
    root->setMode(WGameMain::optionsMode);
    EXPECT_FALSE(world->paused);
    EXPECT_EQ(world->pauseDepth, 0);
    root->setMode(WGameMain::noDialog);
    frame();
    EXPECT_EQ(world->pauseDepth, 0);
}

// ---------------------------------------------------------------- rotary selector

TEST_F(OptionsTest, TheKnobSweepsToAndFro) {
    // The knob turns back at either end instead of wrapping. With four labels it goes from 0 up to
    // 3 and down again, 1 2 3 2 1 0; with two it merely alternates.
    const struct {
        int32_t labels;
        std::vector<int32_t> values;
    } cases[] = {{4, {1, 2, 3, 2, 1, 0}}, {2, {1, 0, 1}}, {3, {1, 2, 1, 0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labels);
        // Events are counted per case, and the recorder is shared by the selectors of all three.
        recorder.clear();
        std::vector<String> labels(size_t(c.labels), String("x"));
        auto* r = new WRadioButton(manager, Point{0, 0}, String("t"), String("h"), 0, labels, labels,
                                   recorder.callback());
        std::vector<int32_t> seen;
        for (size_t i = 0; i < c.values.size(); ++i) {
            knob(r);
            seen.push_back(r->value());
        }
        EXPECT_EQ(seen, c.values);
        EXPECT_EQ(recorder.of<WindowEvent>().size(), c.values.size());
        r->setValue(0);
        flush();
        EXPECT_EQ(recorder.of<WindowEvent>().size(), c.values.size());  // setValue fires nothing
        // The selectors are all made at the same corner of the same parent, so this one is closed
        // before the next takes its place.
        r->close(closeCancel);
    }
}

TEST_F(OptionsTest, LabelThenKnobAndTheHitAreas) {
    std::vector<String> four(4, String("x"));
    auto* r = new WRadioButton(manager, Point{0, 0}, String("t"), String("h"), 0, four, four, Callback());
    clickIn(r, Point{250, 75});  // label 3
    EXPECT_EQ(r->value(), 3);
    // Choosing the last label directly does not reverse the direction. The knob click after it
    // finds no label beyond 3, turns round and goes to 2, and just then does the direction read
    // -1.
    EXPECT_EQ(r->direction(), 1);
    knob(r);
    EXPECT_EQ(r->value(), 2);
    EXPECT_EQ(r->direction(), -1);

    // The knob's right edge lies between these two points: x 187 still hits, 188 does not.
    EXPECT_TRUE(WRadioButton::onKnob(Point{187, 62}));
    EXPECT_FALSE(WRadioButton::onKnob(Point{188, 62}));
    // Hit areas include their corner points: label 0 ends at x 149, label 1 at 284, and label 3 at
    // y 84. A point in the area of a label the selector does not have gives -1, so {195, 70} is
    // label 3 of four but nothing on a selector with three. The knob's centre is no label either.
    const struct {
        Point p;
        int32_t count;
        int32_t label;
    } cases[] = {{{0, 47}, 4, 0},   {{149, 61}, 4, 0}, {{150, 47}, 4, -1}, {{60, 25}, 2, 1},  {{284, 39}, 2, 1},
                 {{285, 39}, 2, -1}, {{195, 47}, 3, 2}, {{344, 61}, 3, 2},  {{195, 70}, 4, 3}, {{344, 84}, 4, 3},
                 {{195, 70}, 3, -1}, {{250, 85}, 4, -1}, {{172, 62}, 4, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y) + " of " + std::to_string(c.count));
        EXPECT_EQ(WRadioButton::labelAt(c.p, c.count), c.label);
    }
}

TEST_F(OptionsTest, TheTooltipFollowsTheLabels) {
    WOptionsWindow* w = openOnTitle();
    WRadioButton* r = w->gamePage()->difficulty();
    // Before any mouse move the selector shows the general help. A move onto a label replaces it,
    // and a move off brings it back, so the text is chosen again with the pointer's position.
    EXPECT_EQ(r->tooltip, String("how hard"));
    moveIn(r, Point{250, 50});  // label 2, "hard"
    EXPECT_EQ(r->tooltip, String("hard help"));
    moveIn(r, Point{20, 30});  // no label
    EXPECT_EQ(r->tooltip, String("how hard"));
    moveIn(r, Point{250, 86});  // the bottom strip
    EXPECT_EQ(r->tooltip, String());
}

// ---------------------------------------------------------------- game page

TEST_F(OptionsTest, EachSelectorWritesItsField) {
    WOptionsWindow* w = openOnTitle();
    WGameOptions* g = w->gamePage();
    // Each case clicks a label that differs from the field's default (0, 1 and 1), so a selector
    // that writes nothing, or writes to another field, cannot pass.
    const struct {
        WRadioButton* selector;
        int32_t* field;
        int32_t label;
    } cases[] = {{g->runMode(), &options.game.runMode, 2},
                 {g->difficulty(), &options.game.difficulty, 3},
                 {g->messageFilter(), &options.game.messageFilter, 0}};
    for (const auto& c : cases) {
        // The corner comes from the selector's own layout, and one pixel inward keeps the click
        // within the area if its label moves.
        const Rect a = WRadioButton::labelArea(c.label);
        clickIn(c.selector, Point{a.left + 1, a.top + 1});
        EXPECT_EQ(*c.field, c.label);
    }
    clickIn(g->turnBased(), Point{4, 4});
    EXPECT_EQ(options.game.turnBased, 1);
}

TEST_F(OptionsTest, GameDefaults) {
    // Every field is moved off its default before the window opens, so the boxes start checked and
    // the dials turned. The two assertions below confirm that start, without which the later
    // unchecked boxes would say nothing.
    options.game.turnBased = 1;
    options.game.languageFilter = 1;
    options.game.difficulty = 3;
    options.game.runMode = 2;
    options.game.messageFilter = 3;
    options.game.unstored = 5;
    language.setWordFilter(true);
    WOptionsWindow* w = openOnTitle();
    WGameOptions* g = w->gamePage();
    ASSERT_TRUE(g->turnBased()->isChecked());
    ASSERT_TRUE(g->languageFilter()->isChecked());
    g->onDefaults(nullptr);
    // Delivers what the change queued, so the checks see the state after any event handlers have
    // had the chance to write to the record.
    flush();
    EXPECT_EQ(options.game.turnBased, 0);
    EXPECT_EQ(options.game.difficulty, 1);
    // This field has no widget among those read here, yet it returns to 0 with the others.
    EXPECT_EQ(options.game.unstored, 0);
    EXPECT_EQ(options.game.runMode, 0);
    EXPECT_EQ(options.game.messageFilter, 1);
    EXPECT_EQ(options.game.languageFilter, 0);
    EXPECT_FALSE(g->turnBased()->isChecked());
    EXPECT_FALSE(g->languageFilter()->isChecked());
    EXPECT_EQ(g->difficulty()->value(), 1);
    EXPECT_EQ(g->runMode()->value(), 0);
    EXPECT_EQ(g->messageFilter()->value(), 1);
    // The live filter has to follow the record, not just the box.
    EXPECT_FALSE(language.wordFilter());
}

// Values a damaged "zem.cfg" held past the dials' ranges come back to the
// defaults as the file is read: each dial shows its needle at the default.
TEST_F(OptionsTest, ValuesOutOfRangeOpenTheGamePageAtTheDefaults) {
    // The three values cover both sides: two above their range and one below zero. checkRanges
    // reports how many it replaced, and it must run before the window opens, since the dials take
    // their values from the record.
    options.game.runMode = 42;
    options.game.difficulty = 99;
    options.game.messageFilter = -3;
    WarningCapture warnings;
    EXPECT_EQ(options.checkRanges(), 3);
    WOptionsWindow* w = openOnTitle();
    WGameOptions* g = w->gamePage();
    EXPECT_EQ(g->runMode()->value(), 0);
    EXPECT_EQ(g->difficulty()->value(), 1);
    EXPECT_EQ(g->messageFilter()->value(), 1);
}

TEST_F(OptionsTest, InASessionTheRuleOptionsStayTheHosts) {
    open();
    addSecondHuman();
    // Both values differ from the defaults, so the test tells apart three outcomes: a knob click
    // that got through would give 3, the defaults would give 1, and a locked option stays 2. The
    // turn-based flag works likewise, with 0 for either leak.
    options.game.difficulty = 2;
    options.game.turnBased = 1;
    root->setMode(WGameMain::optionsMode);
    auto* w = dynamic_cast<WOptionsWindow*>(root->dialogs().options);
    ASSERT_NE(w, nullptr);
    WGameOptions* g = w->gamePage();
    knob(g->difficulty());
    clickIn(g->turnBased(), Point{4, 4});
    EXPECT_EQ(options.game.difficulty, 2);
    EXPECT_EQ(options.game.turnBased, 1);
    // The dial must spring back too, or it would show a rule that is not in force.
    EXPECT_EQ(g->difficulty()->value(), 2);
    g->onDefaults(nullptr);
    EXPECT_EQ(options.game.difficulty, 2);
    EXPECT_EQ(options.game.turnBased, 1);
    // The local settings still change.
    knob(g->runMode());
    EXPECT_EQ(options.game.runMode, 1);
}

// ---------------------------------------------------------------- display page

TEST_F(OptionsTest, TheModeListAndItsSelection) {
    WOptionsWindow* w = openOnTitle();
    WListBox* list = w->displayPage()->modeList();
    ASSERT_EQ(list->items().size(), 4u);
    const char* rows[4] = {"800 x 600 x 16", "800 x 600 x 32", "1024 x 768 x 16", "1024 x 768 x 32"};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rowText(list, i), rows[i]);
        EXPECT_EQ(list->itemAt(i)->height(), 18);
    }
    EXPECT_TRUE(display->modeCalls.empty());  // opening sets no mode
    EXPECT_EQ(list->selectedIndex(), -1);     // windowed 800 x 600: no row is the mode in use
}

TEST_F(OptionsTest, SelectingTheCurrentModeWarnsAndSettlesOnTheBackBuffer) {
    // The back buffer stays at 800 x 600 x 32, so row 1 is the matching row in full-screen and
    // there is none in a window. A record that disagrees with it brings a warning, but opening
    // neither rewrites the record nor sets a mode.
    const struct {
        const char* name;
        bool fullscreen;
        int32_t width, bpp;
        const char* warning;
        int32_t row;
    } cases[] = {{"width", true, 640, 32, "back buffer width inconsistent with display options", 1},
                 {"bpp full-screen", true, 800, 16, "back buffer bpp inconsistent with display options", 1},
                 {"bpp windowed", false, 800, 32, "back buffer bpp inconsistent with display options", -1},
                 {"consistent", true, 800, 32, nullptr, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        display->fullscreen = c.fullscreen;
        options.display.width = c.width;
        options.display.bpp = c.bpp;
        // The capture has to exist before the window is made, because the comparison that warns
        // happens while it opens.
        WarningCapture warnings;
        WOptionsWindow* w = openOnTitle();
        if (c.warning)
            EXPECT_TRUE(warnings.saw(c.warning)) << warnings.text();
        else
            EXPECT_EQ(warnings.count(), 0u) << warnings.text();
        EXPECT_EQ(w->displayPage()->modeList()->selectedIndex(), c.row);
        EXPECT_EQ(options.display.width, c.width);
        EXPECT_EQ(options.display.bpp, c.bpp);
        EXPECT_TRUE(display->modeCalls.empty());
        // Closes this case's window, and the frame lets it finish, before the next case changes
        // the display beneath it.
        w->close(closeCancel);
        frame();
    }
}

TEST_F(OptionsTest, ARowAppliesItsModeAndARefusedOneFallsBack) {
    // All pages but the display page are hidden so that the clicks reach the list's rows.
    WOptionsWindow* w = openOnTitle();
    w->displayPage()->show();
    w->soundPage()->hide();
    w->gamePage()->hide();
    WListBox* list = w->displayPage()->modeList();
    clickIn(list->itemAt(3), Point{5, 5});
    // Exactly one call: the row's selection being updated afterwards must not set the mode a
    // second time.
    ASSERT_EQ(display->modeCalls.size(), 1u);
    EXPECT_EQ(display->modeCalls[0], (MemoryDisplay::Mode{1024, 768, 32}));
    EXPECT_EQ(options.display.width, 1024);
    EXPECT_EQ(options.display.height, 768);
    EXPECT_EQ(options.display.bpp, 32);
    EXPECT_EQ(list->selectedIndex(), 3);
    EXPECT_EQ(manager->width(), 1024);
    // A refused mode: the stored one again, the options unchanged, the row
    // of the mode in use.
    display->refusedModes.push_back({800, 600, 16});
    // Cleared so that the next comparison sees the refused attempt by itself. It expects one
    // entry, so falling back makes no further mode call.
    display->modeCalls.clear();
    clickIn(list->itemAt(0), Point{5, 5});
    EXPECT_EQ(display->modeCalls, (std::vector<MemoryDisplay::Mode>{{800, 600, 16}}));
    EXPECT_EQ(options.display.width, 1024);
    EXPECT_EQ(options.display.bpp, 32);
    EXPECT_EQ(list->selectedIndex(), 3);
    // Cancel after it: the window's snapshot mode comes back.
    w->onCancel(nullptr);
    EXPECT_EQ(options.display.width, 800);
    // The window opened at 800 x 600 x 32, and Cancel must set that on the display as well as in
    // the record, although 1024 x 768 was applied successfully in between.
    EXPECT_EQ(display->modeCalls.back(), (MemoryDisplay::Mode{800, 600, 32}));
}

TEST_F(OptionsTest, DisplayDefaultsAndTheCursorMode) {
    // Starts from fresh render options and then moves each tested value off its default, so that
    // the defaults button has something to change. On the cursor selector 0 stands for "software"
    // and 1 for "hardware".
    options.render = RenderOptions();
    options.render.aaTiles = 0;
    options.render.aaSprites = 0;
    options.render.tileShadows = 0;
    options.display.cursorMode = "software";
    options.display.width = 1024;
    options.display.height = 768;
    WOptionsWindow* w = openOnTitle();
    WDisplayOptions* d = w->displayPage();
    EXPECT_EQ(d->cursorMode()->value(), 0);
    EXPECT_FALSE(d->tilesBox()->isChecked());
    d->onDefaults(nullptr);
    flush();
    EXPECT_EQ(options.render.aaTiles, 1);
    EXPECT_EQ(options.render.aaSprites, 1);
    EXPECT_EQ(options.render.tileShadows, 1);
    EXPECT_TRUE(d->tilesBox()->isChecked());
    EXPECT_TRUE(d->spritesBox()->isChecked());
    EXPECT_EQ(options.display.cursorMode, String("hardware"));
    EXPECT_EQ(d->cursorMode()->value(), 1);
    // The defaults apply the mode to the display too, and the list follows to row 1, which is 800
    // x 600 x 32.
    EXPECT_EQ(display->modeCalls.back(), (MemoryDisplay::Mode{800, 600, 32}));
    EXPECT_EQ(options.display.width, 800);
    EXPECT_EQ(d->modeList()->selectedIndex(), 1);
    // The cursor selector writes its mode; the boxes toggle their flags.
    d->show();
    w->gamePage()->hide();
    knob(d->cursorMode());
    EXPECT_EQ(options.display.cursorMode, String("software"));
    clickIn(d->tilesBox(), Point{4, 4});
    EXPECT_EQ(options.render.aaTiles, 0);
}

// ---------------------------------------------------------------- sound page

TEST_F(OptionsTest, TheSliderScale) {
    auto* s = new WVolumeSlider(manager, Point{0, 0}, 0, Callback());
    // Volume 0 to 127 maps onto a track of 372, rounding down both ways: 100 * 372 / 127 is 292,
    // and 292 * 127 / 372 is 99. A value set and read back can therefore be one lower. Values
    // outside the range are held at the track's ends.
    s->setValue(100);
    EXPECT_EQ(s->position(), 292);
    EXPECT_EQ(s->value(), 99);
    s->setValue(500);
    EXPECT_EQ(s->position(), 372);
    s->setValue(-3);
    EXPECT_EQ(s->position(), 0);
}

TEST_F(OptionsTest, PressDragAndRelease) {
    using Fired = std::vector<std::tuple<int32_t, int32_t>>;
    // The event's value is the position on the track, not the volume, and its length is the
    // track's 372; a receiver needs both to work out the volume.
    auto events = [this] {
        Fired out;
        for (const SliderChangedEvent* e : recorder.of<SliderChangedEvent>()) out.emplace_back(e->value, e->length);
        return out;
    };
    auto* s = new WVolumeSlider(manager, Point{0, 100}, 50, recorder.callback());
    ASSERT_NE(s->hitMask(), nullptr);
    // The position is x less 11, held between 0 and 372: x 0 gives 0, 200 gives 189 and volume 64,
    // and 401 gives 372 rather than 390. The masked cases press where the mask is set and must
    // give the same numbers.
    const struct {
        int32_t x;
        bool masked;
        int32_t position, value;
    } cases[] = {{0, false, 0, 0},     {383, false, 372, 127}, {401, false, 372, 127}, {200, false, 189, 64},
                 {11, true, 0, 0},     {383, true, 372, 127},  {200, true, 189, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + (c.masked ? " masked" : ""));
        RefPtr<ImageZAR> mask(imageFormatManager.getImage(String("gui/misc/volume_bright_back")));
        s->setHitMask(c.masked ? mask.get() : nullptr);
        // Puts the slider at position 146, which none of the cases ends at, so every press has to
        // move it. The recorder is cleared after that, leaving the press as the one event.
        s->setValue(50);
        recorder.clear();
        pressIn(s, Point{c.x, 10});
        EXPECT_EQ(s->position(), c.position);
        EXPECT_EQ(s->value(), c.value);
        EXPECT_EQ(events(), (Fired{{c.position, 372}}));
        releaseIn(s, Point{c.x, 10});
        EXPECT_FALSE(s->holdsMouseCapture());
    }
    // Where the mask is clear the press is ignored, and consumed.
    RefPtr<ImageZAR> mask(imageFormatManager.getImage(String("gui/misc/volume_bright_back")));
    s->setHitMask(mask.get());
    s->setValue(50);
    recorder.clear();
    // Called directly because the return value matters: true means the press is used up and goes
    // no further, although the slider stays at 146 and fires nothing.
    EXPECT_TRUE(s->onMousePress(Point{2, 10}, 1, 0));
    flush();
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(s->position(), 146);
    // A drag: each move while captured fires; after the release nothing.
    pressIn(s, Point{100, 10});
    EXPECT_TRUE(s->holdsMouseCapture());
    moveIn(s, Point{150, 10});
    moveIn(s, Point{600, 40});  // outside the slider: still its
    EXPECT_EQ(s->position(), 372);
    releaseIn(s, Point{600, 40});
    moveIn(s, Point{50, 10});
    // The press at 100 gives 89, the move to 150 gives 139 and the one to 600 is held at 372. The
    // release adds no event of its own, and the move after it finds no capture.
    EXPECT_EQ(events(), (Fired{{89, 372}, {139, 372}, {372, 372}}));
    // Other buttons do nothing.
    EXPECT_TRUE(s->onMousePress(Point{50, 10}, 2, 0));
    EXPECT_FALSE(s->holdsMouseCapture());
}

TEST_F(OptionsTest, EachSliderStoresWhatTheManagerReports) {
    WOptionsWindow* w = nullptr;
    WSoundOptions* p = soundPageOnTitle(w);
    EXPECT_EQ(p->master()->position(), WVolumeSlider::trackLength * soundManager.getMasterVolume() / 127);
    // Each slider is paired with its field and its getter, so a slider wired to a neighbour's
    // volume is caught. The press at x 200 is volume 64 for all four.
    const struct {
        WVolumeSlider* slider;
        int32_t* field;
        int32_t (SoundManager::*getter)() const;
    } cases[] = {{p->master(), &options.sound.masterVolume, &SoundManager::getMasterVolume},
                 {p->sfx(), &options.sound.sfxVolume, &SoundManager::getSfxVolume},
                 {p->music(), &options.sound.musicVolume, &SoundManager::getMusicVolume},
                 {p->speech(), &options.sound.speechVolume, &SoundManager::getSpeechVolume}};
    for (const auto& c : cases) {
        pressIn(c.slider, Point{200, 10});
        releaseIn(c.slider, Point{200, 10});
        EXPECT_EQ((soundManager.*c.getter)(), 64);
        EXPECT_EQ(*c.field, 64);
    }
}

TEST_F(OptionsTest, TheMusicSliderPausesAndResumesTheMusic) {
    const std::vector<uint8_t> track = sound_fixtures::mp3(sound_fixtures::tone(22050, 1, 44100, 440, 8000), 1, 44100);
    play->kit->data.write("music/track.mp3", std::string(track.begin(), track.end()));
    soundManager.setMusicFolder(String("music"));
    soundManager.playRandomMusic();
    // The status calls below need an open stream; without this check a track that failed to load
    // would look like a paused one.
    ASSERT_NE(soundManager.stream, nullptr);
    WOptionsWindow* w = nullptr;
    WSoundOptions* p = soundPageOnTitle(w);
    // x 11 is position 0, so the volume reaches zero while the button is still down, and the music
    // must already have stopped. The drag goes on in the same hold to volume 64, where the stream
    // has to play again.
    pressIn(p->music(), Point{11, 10});
    EXPECT_EQ(options.sound.musicVolume, 0);
    EXPECT_NE(platform::AIL_stream_status(soundManager.stream), platform::SMP_PLAYING);
    moveIn(p->music(), Point{200, 10});
    releaseIn(p->music(), Point{200, 10});
    EXPECT_EQ(options.sound.musicVolume, 64);
    EXPECT_EQ(platform::AIL_stream_status(soundManager.stream), platform::SMP_PLAYING);
}

TEST_F(OptionsTest, AProviderThatFailsSelectsTheFirstRow) {
    RefusingSoundManager refusing;
    // Set before the window is made, because the page fills its list from this manager.
    WSoundOptions::soundSource() = &refusing;
    WOptionsWindow* w = nullptr;
    WSoundOptions* p = soundPageOnTitle(w);
    WListBox* list = p->providerList();
    ASSERT_EQ(list->items().size(), 3u);
    clickIn(list->itemAt(2), Point{5, 5});
    // Falling back to the first row must not open it: the refused provider is the single attempt,
    // while the list and the record both move to "No 3D Sound".
    EXPECT_EQ(refusing.opened, std::vector<int32_t>{2});
    EXPECT_EQ(list->selectedIndex(), 0);
    EXPECT_EQ(options.sound.provider, String("No 3D Sound"));
    // The manager is a local, so the window is closed and a frame run while it still exists.
    w->close(closeCancel);
    frame();
}

// The outputs show by the names the texts give them (the sound manager's
// own names are a driver's, in lower case), and a chosen one is stored by
// its own name; one the texts do not know shows that name.
TEST_F(OptionsTest, TheOutputsShowByTheirReadableNamesAndAreStoredByTheirOwn) {
    // The text's key is made from the provider's name: spaces become underscores and parentheses
    // are dropped, so "fast 2d (Out)" is looked up as "fast_2d_Out". "slow" has no text here, on
    // which the third row depends.
    language.guiText.insert(String("optionsSound_device_No_3D_Sound"), String("Plain stereo"));
    language.guiText.insert(String("optionsSound_device_fast_2d_Out"), String("Fast output"));
    struct OpeningSoundManager : RefusingSoundManager {
        bool openProvider(int32_t index) override {
            opened.push_back(index);
            return true;
        }
    } outputs;
    outputs.providerNames = {String("No 3D Sound"), String("fast 2d (Out)"), String("slow")};
    WSoundOptions::soundSource() = &outputs;
    WOptionsWindow* w = nullptr;
    WSoundOptions* p = soundPageOnTitle(w);
    WListBox* list = p->providerList();
    ASSERT_EQ(list->items().size(), 3u);
    EXPECT_EQ(rowText(list, 0), "Plain stereo");
    EXPECT_EQ(rowText(list, 1), "Fast output");
    EXPECT_EQ(rowText(list, 2), "slow");
    clickIn(list->itemAt(1), Point{5, 5});
    EXPECT_EQ(outputs.opened, std::vector<int32_t>{1});
    EXPECT_EQ(options.sound.provider, String("fast 2d (Out)"));
    w->close(closeCancel);
    frame();
}

// Without a sound device the sliders show the volumes read from the
// options, not the manager's start values, and a move is kept and stored.
TEST_F(OptionsTest, WithoutADeviceTheSlidersShowAndKeepTheChosenVolumes) {
    SoundManager deviceless;
    ASSERT_EQ(deviceless.getDriver(), nullptr);
    options.sound.masterVolume = 90;
    options.sound.musicVolume = 50;
    // Carries the record's volumes into the manager, which has no driver. The sliders then start
    // at 90 * 372 / 127 = 263 and 50 * 372 / 127 = 146.
    options.sound.apply(deviceless);
    WSoundOptions::soundSource() = &deviceless;
    WOptionsWindow* w = nullptr;
    WSoundOptions* p = soundPageOnTitle(w);
    EXPECT_EQ(p->master()->position(), WVolumeSlider::trackLength * 90 / 127);
    EXPECT_EQ(p->music()->position(), WVolumeSlider::trackLength * 50 / 127);
    pressIn(p->music(), Point{200, 10});
    releaseIn(p->music(), Point{200, 10});
    EXPECT_EQ(deviceless.getMusicVolume(), 64);
    EXPECT_EQ(options.sound.musicVolume, 64);
    // Moving one slider must leave the others' fields alone. Position 263 reads back as 89, so a
    // page that stored all its sliders at once would lose a step of the master volume here.
    EXPECT_EQ(options.sound.masterVolume, 90);
    w->close(closeCancel);
    frame();
}

// A machine without a sound device: the list says so in one row, which
// chooses nothing.
TEST_F(OptionsTest, WithoutADeviceTheProviderListSaysSo) {
    language.guiText.insert(String("optionsSound_noDevice"), String("No sound device"));
    RefusingSoundManager none;
    // Both lists are emptied together, since they are read as pairs.
    none.providerNames.clear();
    none.providerIndices.clear();
    WSoundOptions::soundSource() = &none;
    WOptionsWindow* w = nullptr;
    WSoundOptions* p = soundPageOnTitle(w);
    WListBox* list = p->providerList();
    ASSERT_EQ(list->items().size(), 1u);
    auto* row = dynamic_cast<WStdItem*>(list->itemAt(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), String("No sound device"));
    // A copy taken before the click, so the check compares with whatever the record held and not
    // with a fixed name.
    const String provider = options.sound.provider;
    clickIn(row, Point{5, 5});
    EXPECT_TRUE(none.opened.empty());
    EXPECT_EQ(options.sound.provider, provider);
    w->close(closeCancel);
    frame();
}

TEST_F(OptionsTest, SoundDefaults) {
    WOptionsWindow* w = openOnTitle();
    WSoundOptions* p = w->soundPage();
    // The volumes change behind the page's back, after its sliders were placed. The defaults must
    // therefore reach three places: the record, the manager and the sliders' positions, 292 for
    // 100 and 146 for 50.
    soundManager.setMasterVolume(20);
    soundManager.setMusicVolume(10);
    options.sound.mp3Folder = "tunes";
    options.sound.provider = "elsewhere";
    p->onDefaults(nullptr);
    EXPECT_EQ(options.sound.masterVolume, 100);
    EXPECT_EQ(options.sound.musicVolume, 50);
    EXPECT_EQ(options.sound.sfxVolume, 100);
    EXPECT_EQ(options.sound.speechVolume, 100);
    EXPECT_EQ(options.sound.mp3Folder, String("music"));
    EXPECT_EQ(options.sound.provider, String(SoundOptions::defaultProvider));
    EXPECT_EQ(soundManager.getMasterVolume(), 100);
    EXPECT_EQ(soundManager.getMusicVolume(), 50);
    EXPECT_EQ(p->master()->position(), 100 * 372 / 127);
    EXPECT_EQ(p->music()->position(), 50 * 372 / 127);
    // Compared with the manager and not with a fixed row, because which provider is current
    // depends on the manager.
    EXPECT_EQ(p->providerList()->selectedIndex(), soundManager.currentProvider());
}

}  // namespace
