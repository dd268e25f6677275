// The speech box, the tutorial box (and the script's wait on it) and the
// in-game menu with its questions, on the root window of play.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "front/menu_state.h"
#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_menu.h"
#include "play/gui/wspeech.h"
#include "front/main_menu.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wtext.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/style/style_manager.h"
#include "equip_kit.h"
#include "root_kit.h"
#include "model/script/interface_events.h"
#include "model/script/trigger.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"
#include "support/deviceless_sound.h"
#include "support/memory_display.h"
#include "morvane/display/draw_context.h"
#include "tools/sound/sound_fixtures.h"

namespace {

class BoxTest : public root_test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        language.guiText.insert(String("genericGui_done"), String("Done"));
        language.guiText.insert(String("mainMenu_menu"), String("Main Menu"));
        language.guiText.insert(String("menu_load"), String("Load?"));
        language.guiText.insert(String("menu_quit"), String("Quit?"));
        a = member(0.0f, 0.0f);
        ASSERT_TRUE(a);
    }
    // The voice playing under its key on the device-less mixer.
    void startVoice() {
        play->kit->data.write("sounds/voice.wav", sound_fixtures::asString(sound_fixtures::wave16(
                                                      std::vector<int16_t>(44100, 2000), 1, 44100)));
        soundManager.playSample(World::speechSoundKey, String("sounds/voice.wav"), false, 1);
        ASSERT_TRUE(soundManager.isPlaying(World::speechSoundKey));
    }
    // The message box on top of the window of play; none when none is open.
    WZEMMessageBox* openBox() const {
        WZEMMessageBox* box = nullptr;
        for (WWindow* w = root->lastChild(); w && !box; w = w->prevSibling()) box = dynamic_cast<WZEMMessageBox*>(w);
        return box;
    }
    // A click on the box's button `i`, as a player's.
    static void clickButton(WZEMMessageBox* box, size_t i) {
        const Point at = box->buttons()[i]->getScreenPosition();
        gui_test::postMouseMove(at.x + 10, at.y + 5);
        gui_test::postMousePress(at.x + 10, at.y + 5);
        gui_test::postMouseRelease(at.x + 10, at.y + 5);
    }
    template <class T>
    int32_t childrenOf(WWindow* w) const {
        int32_t n = 0;
        for (WWindow* c = w->firstChild(); c; c = c->nextSibling()) n += dynamic_cast<T*>(c) != nullptr;
        return n;
    }
    // The number of code-1 records sent since the last call.
    int32_t tutorRecords() {
        int32_t n = 0;
        for (const auto& [code, argument] : interfaceRecords()) n += code == InterfaceEvent::tutorBoxClosed;
        return n;
    }

    Actor* a = nullptr;
};

// ---------------------------------------------------------------- speech box

TEST_F(BoxTest, TheSpeechBoxLayoutAndLines) {
    open();
    root->setMode(WGameMain::speechMode);
    auto* speech = dynamic_cast<WSpeech*>(root->dialogs().speech);
    ASSERT_NE(speech, nullptr);
    ASSERT_NE(speech->image(), nullptr);
    EXPECT_EQ(speech->width(), speech->image()->width());
    // At its place when the picture holds it, else inside the right edge.
    const Rect done = speech->doneButton()->rect();
    EXPECT_EQ(done.left, std::min(WSpeech::doneX, speech->width() - WSpeech::doneMargin - done.width()));
    EXPECT_LE(done.right, speech->width());
    EXPECT_EQ(speech->doneButton()->rect().top, 89);
    EXPECT_EQ(speech->doneButton()->label()->text(), String("Done"));
    // The text ends left of Done, which takes the clicks over it.
    const Rect text = speech->textList()->rect();
    EXPECT_EQ(text, (Rect{281, 21, std::min(745, done.left - WSpeech::doneMargin / 2), 117}));
    const Point centre{done.left + done.width() / 2, done.top + done.height() / 2};
    EXPECT_EQ(speech->childAt(centre), speech->doneButton());
    // The box lies over the bar, its top at the bar's top, its bottom on
    // the screen.
    EXPECT_EQ(speech->rect().top, root->gameBar()->rect().top);
    EXPECT_LE(speech->rect().bottom, root->height());
    speech->setText(String("First line.\n"));
    speech->setText(String("Second line.\n"));
    EXPECT_EQ(speech->lines(), (std::vector<String>{String("First line.\n"), String("Second line.\n")}));
    EXPECT_GE(speech->textList()->format()->lines.size(), 2u);
}

TEST_F(BoxTest, SpeechDoneClosesOnceAndRestoresThePause) {
    DevicelessSound sound;
    open();
    EXPECT_EQ(world->pauseDepth, 0);
    root->setMode(WGameMain::speechMode);
    auto* speech = dynamic_cast<WSpeech*>(root->dialogs().speech);
    ASSERT_NE(speech, nullptr);
    EXPECT_EQ(world->pauseDepth, 1);
    startVoice();
    speech->onDone();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(root->dialogs().speech, nullptr);
    EXPECT_EQ(speech->parent(), nullptr);
    // A mode change in the same frame finds nothing more to close.
    root->setMode(WGameMain::noDialog);
    speech->onDone();
    frame();
    EXPECT_EQ(world->pauseDepth, 0);
    EXPECT_FALSE(world->paused);
    EXPECT_FALSE(soundManager.isPlaying(World::speechSoundKey));
}

TEST_F(BoxTest, ASpeechBoxOfNoRootClosesItself) {
    auto* speech = new WSpeech(manager);
    EXPECT_EQ(world->pauseDepth, 1);
    speech->onDone();
    EXPECT_EQ(speech->parent(), nullptr);
    frame();
    EXPECT_EQ(world->pauseDepth, 0);
}

TEST_F(BoxTest, NoSpeechPauseWithTwoHumanPlayers) {
    addSecondHuman();
    open();
    root->setMode(WGameMain::speechMode);
    ASSERT_NE(root->dialogs().speech, nullptr);
    EXPECT_EQ(world->pauseDepth, 0);
    root->setMode(WGameMain::noDialog);
    frame();
    EXPECT_EQ(world->pauseDepth, 0);
}

// ---------------------------------------------------------------- tutorial box

TEST_F(BoxTest, TheTutorialBoxIsOneCentredBox) {
    open();
    WTutor* box = WTutor::showText(root, String("One"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->image(), nullptr);
    const int32_t w = box->width(), h = box->height();
    EXPECT_EQ(box->doneButton()->rect().left, 220);
    EXPECT_EQ(box->doneButton()->rect().top, 430);
    EXPECT_EQ(box->textList()->rect(), (Rect{45, 38, 363, 306}));
    EXPECT_EQ(box->rect().left, (800 - w) / 2);
    EXPECT_EQ(box->rect().top, (600 - h) / 2 - 65);
    EXPECT_EQ(WTutor::showText(root, String("Two")), box);
    EXPECT_EQ(box->text(), String("Two"));
    EXPECT_EQ(childrenOf<WTutor>(root), 1);
    // Placed again when the parent changes size.
    root->onParentResized(Size{1024, 768});
    EXPECT_EQ(box->rect().left, (1024 - w) / 2);
    EXPECT_EQ(box->rect().top, (768 - h) / 2 - 65);
}

// A prompt shown over the equipment screen (open alone, on the left) stands
// beside it, as far right as the window allows: clear of it at 1024 x 768,
// over no more than its frame's last pixels at 800 x 600; it follows the
// screen when the window changes size, and is centred again once the screen
// is closed.
TEST_F(BoxTest, TheTutorialBoxStandsBesideTheEquipmentScreen) {
    equip_test::writeInventoryArt();
    open();
    root->setMode(WGameMain::inventoryMode);
    frame();
    WWindow* equipment = root->dialogs().equipment;
    ASSERT_NE(equipment, nullptr);
    ASSERT_TRUE(equipment->isVisible());
    WTutor* box = WTutor::showText(root, String("Drag it onto a hand."));
    ASSERT_NE(box, nullptr);
    const int32_t w = box->width(), h = box->height();
    EXPECT_EQ(box->rect().left, 800 - w);
    EXPECT_EQ(box->rect().top, (600 - h) / 2 - 65);
    EXPECT_LE(equipment->rect().right - box->rect().left, 10);
    root->onParentResized(Size{1024, 768});
    frame();
    EXPECT_GT(equipment->rect().right, (1024 - w) / 2) << "the screen would not be in the centred box's way";
    EXPECT_EQ(box->rect().left, equipment->rect().right);
    EXPECT_EQ(box->rect().top, (768 - h) / 2 - 65);
    root->setMode(WGameMain::noDialog);
    frame();
    EXPECT_EQ(box->rect().left, (1024 - w) / 2);
}

TEST_F(BoxTest, DoneClosesTheTutorialBoxStopsTheVoiceAndSendsOneRecord) {
    DevicelessSound sound;
    open();
    interfaceRecords();
    WTutor* box = WTutor::showText(root, String("Read me."));
    startVoice();
    box->onDone();
    EXPECT_EQ(WTutor::current(), nullptr);
    EXPECT_FALSE(soundManager.isPlaying(World::speechSoundKey));
    EXPECT_EQ(tutorRecords(), 0);  // sent when the box goes
    frame();
    EXPECT_EQ(tutorRecords(), 1);
    frame();
    EXPECT_EQ(tutorRecords(), 0);
    // A new text after Done gets a new box.
    EXPECT_NE(WTutor::showText(root, String("Again.")), nullptr);
    EXPECT_EQ(childrenOf<WTutor>(root), 1);
}

// Boxes over the window of play answer Enter and Escape themselves: the
// tutorial box (the key help) and a message box go, and neither key
// reaches the window of play under them (Escape opened its menu).
TEST_F(BoxTest, BoxesInPlayAnswerEnterAndEscapeAndNothingUnderThem) {
    open();
    const auto tap = [](uint8_t k) {
        gui_test::postKeyPress(k);
        gui_test::postKeyRelease(k);
        gui_test::flushEvents();
    };
    for (const uint8_t k : {key::ret, key::escape}) {
        SCOPED_TRACE(int(k));
        interfaceRecords();
        root->showKeyHelp();
        ASSERT_NE(WTutor::current(), nullptr);
        tap(k);
        EXPECT_EQ(WTutor::current(), nullptr);
        EXPECT_EQ(root->mode(), WGameMain::noDialog);
        frame();
        // The help alone answers no script's text.
        EXPECT_EQ(tutorRecords(), 0);

        openMessageBox(root, String("The screenshot could not be saved."), closeClose);
        ASSERT_NE(openBox(), nullptr);
        tap(k);
        frame();
        EXPECT_EQ(openBox(), nullptr);
        EXPECT_EQ(root->mode(), WGameMain::noDialog);
    }
}

// The key help shares the box. Over a script's text it shows until Done,
// which brings the text back unanswered; a box of the help alone sends no
// record, which would answer a script's text shown after it.
TEST_F(BoxTest, TheKeyHelpNeverAnswersAScriptsText) {
    open();
    interfaceRecords();
    WTutor* box = WTutor::showText(root, String("Read me."));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(WTutor::showHelp(root, String("Keys.")), box);
    EXPECT_EQ(box->text(), String("Keys."));
    box->onDone();
    frame();
    EXPECT_EQ(WTutor::current(), box);
    EXPECT_EQ(box->text(), String("Read me."));
    EXPECT_EQ(tutorRecords(), 0);
    box->onDone();
    frame();
    EXPECT_EQ(WTutor::current(), nullptr);
    EXPECT_EQ(tutorRecords(), 1);
    WTutor* help = WTutor::showHelp(root, String("Keys."));
    ASSERT_NE(help, nullptr);
    help->onDone();
    frame();
    EXPECT_EQ(WTutor::current(), nullptr);
    EXPECT_EQ(tutorRecords(), 0);
}

// Two of the script's texts due at once come one after the other in the one
// box, the second only once the first one's box has closed, and the wrist
// computer keeps each under its title, in order.
TEST_F(BoxTest, ScriptTextsTakeTheBoxInTurnAndTheWristComputerKeepsEach) {
    open();
    world->speechTexts.insert(String("first"), String("Walk to the wall."));
    world->speechTexts.insert(String("second"), String("Two rats!"));
    for (const char* key : {"title_first", "title_second"}) world->speechTexts.insert(String(key), String("Lesson"));
    for (const char* key : {"first", "second"}) {
        auto t = std::make_unique<Trigger>();
        t->addProperty(std::make_unique<ConditionAlways>());
        auto text = std::make_unique<ActionDisplayWorldText>();
        text->label = String(key);
        text->setBlocking(true);
        t->addProperty(std::move(text));
        t->computeEventMask();
        world->triggers.addTrigger(std::move(t));
    }
    const auto shown = [&](const char* line) {
        WTutor* box = WTutor::current();
        return box && std::string(box->text().c_str()).find(line) != std::string::npos;
    };
    for (int32_t i = 0; i < 10; ++i) game->frame(70);
    ASSERT_TRUE(shown("Walk to the wall."));
    for (int32_t i = 0; i < 10; ++i) game->frame(70);
    EXPECT_TRUE(shown("Walk to the wall.")) << "replaced before it was closed";
    WTutor::current()->onDone();
    frame();
    int32_t frames = 0;
    while (!shown("Two rats!") && frames++ < 40) game->frame(70);
    ASSERT_TRUE(shown("Two rats!"));
    ASSERT_EQ(world->speechNames.size(), world->speechLists.size());
    const auto lesson = std::find(world->speechNames.begin(), world->speechNames.end(), String("Lesson"));
    ASSERT_NE(lesson, world->speechNames.end());
    EXPECT_EQ(world->speechLists[size_t(lesson - world->speechNames.begin())],
              (std::vector<String>{String("Walk to the wall."), String("Two rats!")}));
}

TEST_F(BoxTest, AScriptWaitEndsWhenTheRecordExecutes) {
    open();
    interfaceEvents.tutorBoxClosed = 0;  // the text action's start
    WTutor* box = WTutor::showText(root, String("Wait for me."));
    ASSERT_NE(box, nullptr);
    for (int32_t i = 0; i < 5; ++i) game->frame(70);
    EXPECT_EQ(interfaceEvents.tutorBoxClosed, 0);
    box->onDone();
    frame();  // the box goes and its record leaves
    EXPECT_EQ(interfaceEvents.tutorBoxClosed, 0);  // the box never sets it
    int32_t frames = 0;
    while (interfaceEvents.tutorBoxClosed == 0 && frames < 40) {
        game->frame(70);
        ++frames;
    }
    EXPECT_EQ(interfaceEvents.tutorBoxClosed, 1);
    EXPECT_LT(frames, 40);
}

TEST_F(BoxTest, ATutorialBoxWhoseParentGoes) {
    open();
    WTutor::showText(root, String("Orphaned."));
    ASSERT_NE(WTutor::current(), nullptr);
    root->close(closeCancel);
    frame();
    EXPECT_EQ(WTutor::current(), nullptr);
    root = nullptr;
    // The next text makes a new box on its own parent.
    WTutor* box = WTutor::showText(manager, String("New."));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parent(), manager);
}

// ---------------------------------------------------------------- in-game menu

TEST_F(BoxTest, TheMenuLayout) {
    open();
    root->setMode(WGameMain::menuMode);
    auto* menu = dynamic_cast<WGameMenu*>(WGameMain::gameMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->image(), nullptr);
    const char* labels[6] = {"Keys Help", "Save Game", "Load Game", "Options", "Exit Game", "Done"};
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(menu->button(i)->rect().left, (menu->width() - 240) / 2);
        EXPECT_EQ(menu->button(i)->rect().top, 80 + 50 * i);
        EXPECT_EQ(menu->button(i)->label()->text(), String(labels[i]));
    }
    EXPECT_EQ(menu->title()->rect(), (Rect{83, 20, 232, 38}));
    EXPECT_EQ(menu->title()->text(), String("Main Menu"));
    EXPECT_EQ(menu->title()->justification(), 2);
    EXPECT_EQ(menu->title()->textFont(), root->style()->largeFont);
}

TEST_F(BoxTest, MenuButtonsAndThePause) {
    open();
    world->pause(true);  // a pause of someone else
    root->setMode(WGameMain::menuMode);
    EXPECT_EQ(world->pauseDepth, 2);
    auto* menu = dynamic_cast<WGameMenu*>(WGameMain::gameMenu());
    ASSERT_NE(menu, nullptr);
    menu->onOptions();
    EXPECT_EQ(root->mode(), WGameMain::optionsMode);
    frame();
    EXPECT_EQ(world->pauseDepth, 2) << "the options window holds its own pause";
    root->setMode(WGameMain::menuMode);
    dynamic_cast<WGameMenu*>(WGameMain::gameMenu())->onDoneButton();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    frame();
    EXPECT_EQ(world->pauseDepth, 1);
    root->setMode(WGameMain::menuMode);
    dynamic_cast<WGameMenu*>(WGameMain::gameMenu())->onKeyHelp();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    ASSERT_NE(WTutor::current(), nullptr);
    EXPECT_EQ(WTutor::current()->text(), WGameMain::keyHelpText());
    frame();
    EXPECT_EQ(world->pauseDepth, 1);
    world->pause(false);
    EXPECT_FALSE(world->paused);
    // With two human players the menu opens without a pause.
    addSecondHuman();
    root->setMode(WGameMain::menuMode);
    EXPECT_EQ(world->pauseDepth, 0);
}

TEST_F(BoxTest, SaveGameWritesTheQuickSave) {
    open();
    pastLockout();
    root->setMode(WGameMain::menuMode);
    dynamic_cast<WGameMenu*>(WGameMain::gameMenu())->onSave();
    EXPECT_TRUE(std::filesystem::exists(savePath()));
}

// The menu's Save and Load follow the keys: nothing in a game of several
// human players, where one peer's save or load would split the game.
TEST_F(BoxTest, SaveAndLoadGameDoNothingWithTwoHumanPlayers) {
    open();
    pastLockout();
    addSecondHuman();
    root->setMode(WGameMain::menuMode);
    dynamic_cast<WGameMenu*>(WGameMain::gameMenu())->onSave();
    EXPECT_FALSE(std::filesystem::exists(savePath()));
    // A quick save left from an earlier game does not load either.
    world->players[2].human = 0;
    root->quickSave();
    ASSERT_TRUE(std::filesystem::exists(savePath()));
    pastLockout();
    world->players[2].human = 1;
    root->quickLoad();
    EXPECT_EQ(root->parent(), manager);
    EXPECT_TRUE(queuedGameFile.isEmpty());
    // The menu's Load asks no question it would not act on: no box comes up
    // (one that did is answered ok, as a player wanting the load would).
    root->setMode(WGameMain::menuMode);
    auto* menu = dynamic_cast<WGameMenu*>(WGameMain::gameMenu());
    ASSERT_NE(menu, nullptr);
    bool asked = false;
    app->then([&] {
        if (WZEMMessageBox* box = openBox()) {
            asked = true;
            clickButton(box, 0);
        }
    });
    app->idle(3);
    menu->onLoad();
    app->script.clear();
    app->clearQuit();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(queuedGameFile.isEmpty());
}

// The questions: how the box is answered, and what follows. Enter goes on
// (Ok, Yes), Escape goes back; each case on a window of play of its own,
// as an answer that loads closes it.
TEST_F(BoxTest, LoadAndExitAskFirst) {
    nameSavedMission();
    open();
    pastLockout();
    root->quickSave();
    ASSERT_TRUE(std::filesystem::exists(savePath()));
    struct Case {
        const char* name;
        bool exit;
        int32_t button;  // -1: the key
        uint8_t k;
        bool acts;
    };
    const Case cases[] = {
        {"load cancel", false, 1, 0, false},         {"load escape", false, -1, key::escape, false},
        {"exit no", true, 1, 0, false},              {"exit escape", true, -1, key::escape, false},
        {"load ok", false, 0, 0, true},              {"load return", false, -1, key::ret, true},
        {"load keypad enter", false, -1, key::npenter, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        pastLockout();
        queuedGameFile = String();
        root->setMode(WGameMain::menuMode);
        auto* menu = dynamic_cast<WGameMenu*>(WGameMain::gameMenu());
        ASSERT_NE(menu, nullptr);
        std::string text;
        std::vector<int32_t> buttons;
        Point centre{};
        app->then([&] {
            WZEMMessageBox* box = openBox();
            ASSERT_NE(box, nullptr);
            for (WZEMButton* b : box->buttons()) buttons.push_back(b->rect().left);
            centre = Point{(box->rect().left + box->rect().right) / 2, (box->rect().top + box->rect().bottom) / 2};
            if (c.button >= 0) {
                clickButton(box, size_t(c.button));
            } else {
                gui_test::postKeyPress(c.k);
                gui_test::postKeyRelease(c.k);
            }
        });
        app->idle(3);
        if (c.exit) menu->onExit();
        else menu->onLoad();
        app->script.clear();
        app->clearQuit();
        EXPECT_EQ(buttons.size(), 2u);
        EXPECT_NEAR(centre.x, 400, 1);
        EXPECT_NEAR(centre.y, 300 - 64, 1);
        EXPECT_EQ(!queuedGameFile.isEmpty(), c.acts);
        // The key's release went to no window of play: the menu stays
        // where the answer left it.
        if (!c.acts) EXPECT_EQ(root->mode(), WGameMain::menuMode);
        if (!(root->stateFlags() & WWindow::queuedForDeletion)) root->close(closeCancel);
        frame();
    }
}

TEST_F(BoxTest, ExitOnYesOrEnterMakesTheMainMenu) {
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Return" : "Yes");
        open();
        // The title screen the menu manager starts with makes a new World
        // unless there is none; the game's stays.
        theWorld = nullptr;
        menuManager = new WMenuManager(manager);
        theWorld = world;
        root->setMode(WGameMain::menuMode);
        auto* menu = dynamic_cast<WGameMenu*>(WGameMain::gameMenu());
        ASSERT_NE(menu, nullptr);
        app->then([&] {
            WZEMMessageBox* box = openBox();
            ASSERT_NE(box, nullptr);
            if (byKey) gui_test::postKeyPress(key::ret);
            else clickButton(box, 0);
        });
        app->idle(3);
        menu->onExit();
        app->script.clear();
        app->clearQuit();
        EXPECT_EQ(childrenOf<WMainMenu>(menuManager), 1);
        menuManager->close(closeCancel);
        menuManager = nullptr;
        if (!(root->stateFlags() & WWindow::queuedForDeletion)) root->close(closeCancel);
        frame();
    }
}

// ---------------------------------------------------------------- file window

TEST_F(BoxTest, TheFileWindow) {
    for (bool save : {true, false}) {
        SCOPED_TRACE(save);
        auto* w = new WFileWindow(manager, save);
        EXPECT_EQ(w->rect(), (Rect{0, 0, 800, 600}));
        EXPECT_EQ(w->saveMode(), save);
        // Its title drawn as the style draws it, centred in (0, 0)-(200, 50)
        // on the panel face.
        {
            const Rect title{0, 0, 200, 50};
            RefPtr<MemoryDisplay> shown(new MemoryDisplay(800, 600)), want(new MemoryDisplay(800, 600));
            RectList all;
            all.add(Rect{0, 0, 800, 600});
            DrawContext dc(shown->screenImage(), all, Point{0, 0});
            w->drawTree(dc);
            DrawContext wantDc(want->screenImage(), all, Point{0, 0});
            Style* s = w->style();
            ASSERT_NE(s, nullptr);
            s->fillRect(wantDc, Rect{0, 0, 800, 600}, s->panelFace, true);
            s->drawText(wantDc, s->normalFont, Vec3{1.0f, 1.0f, 1.0f}, title, String(save ? "Save Game" : "Load Game"),
                        2, false);
            int32_t differ = 0, lit = 0;
            for (int32_t y = title.top; y < title.bottom; ++y)
                for (int32_t x = title.left; x < title.right; ++x) {
                    const Color a = shown->screenImage()->pixelAt(Point{x, y});
                    const Color b = want->screenImage()->pixelAt(Point{x, y});
                    differ += a.r != b.r || a.g != b.g || a.b != b.b;
                    lit += b.r == 255 && b.g == 255 && b.b == 255;
                }
            EXPECT_EQ(differ, 0);
            EXPECT_GT(lit, 20);  // the title is there to compare
        }
        frame();
        if (!save) {
            w->onDone();
            EXPECT_EQ(w->parent(), nullptr);
            EXPECT_EQ(w->closeCode(), closeCancel);
        } else {
            w->close(closeCancel);
        }
        frame();
    }
}

}  // namespace
