// Games from the menus, played: the program on the demo data set, its
// menus' buttons starting real games through the Client on the in-process
// network, headless, and what the player sees after each.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/front/app_kit.h"
#include "tests/front/menu_kit.h"
#include "tests/front/menu_play_kit.h"
#include "model/entity/entity.h"
#include "model/text/language.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wvizpad.h"
#include "model/net/client.h"
#include "model/campaign/campaign.h"
#include "front/main_menu.h"
#include "front/wsingle_main.h"
#include "model/script/trigger_action.h"
#include "model/world/world-file.h"
#include "front/wsquad_setup.h"
#include "play/gui/wmovie_window.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wtext.h"
#include "morvane/image/image_zar.h"
#include "morvane/sound/sound_manager.h"
#include "platform/sound/sound_library.h"
#include "morvane/time/time_manager.h"
#include "morvane/window/window_manager.h"

namespace {

using namespace app_test;
using namespace menu_play;

TEST_F(MenuPlayTest, TheFirstDemoMissionRunsFromItsButtonAndClosingItsRootBringsBackTheTitle) {
    std::string mission;
    then("the title", [&] { return atTitle(); }, [&] { press(screen(), "demoMenu_mission1"); });
    then("the mission's World ticking", [&] { return playing(); },
         [&] {
             Client* client = screenAs<Client>();
             ASSERT_NE(client, nullptr) << "the Client is not the screen while the game runs";
             EXPECT_EQ(WGameMain::current()->parent(), client);
             mission = std::string(client->missionFile.c_str());
             closeGame();
         });
    thenBackTo("the title again", [&] { return atTitle(); });
    play();
    EXPECT_EQ(mission, demoMissionFiles[0]);
    EXPECT_EQ(endPictures, expectedPictures());
}

TEST_F(MenuPlayTest, ATutorialFromTheTutorialMenuReturnsToIt) {
    std::string mission;
    then("the title", [&] { return atTitle(); }, [&] { press(screen(), "demoMenu_tutorials"); });
    then("the tutorial menu", [&] { return atTutorials(); }, [&] { press(screen(), "demoMenu_tut2a"); });
    then("the tutorial's World ticking", [&] { return playing(); },
         [&] {
             if (Client* client = screenAs<Client>()) mission = std::string(client->missionFile.c_str());
             closeGame();
         });
    thenBackTo("the tutorial menu again", [&] { return atTutorials(); });
    play();
    EXPECT_EQ(mission, tutorialFiles[1]);
    EXPECT_EQ(endPictures, expectedPictures());
}

// A mission from the title has no campaign behind it: it gets the squad
// screen's six default members and plays on, where with no squad its death
// ending would fire at once.
TEST_F(MenuPlayTest, AMissionFromTheTitlePlaysWithTheDefaultSquad) {
    struct Case {
        const char* name;
        std::vector<const char*> buttons;  // from the title
        const char* file;
        bool tutorial;
    } cases[] = {
        {"first demo mission", {"demoMenu_mission1"}, demoMissionFiles[0], false},
        {"second demo mission", {"demoMenu_mission2"}, demoMissionFiles[1], false},
        // Last: it returns to the tutorial menu, not the title.
        {"first tutorial", {"demoMenu_tutorials", "demoMenu_tut1"}, tutorialFiles[0], true},
    };
    // Some seconds of game time (0.07 s a tick).
    constexpr int32_t seconds = 8;
    const int32_t ticks = int32_t(seconds / 0.07) + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        std::string mission;
        size_t members = 0;
        int32_t startTick = 0;
        std::string ending = "not reached";
        then("the title", [&] { return atTitle(); }, [&] { press(screen(), c.buttons[0]); });
        if (c.buttons.size() > 1)
            then("the tutorial menu", [&] { return atTutorials(); }, [&] { press(screen(), c.buttons[1]); });
        then("the World ticking", [&] { return playing(); },
             [&] {
                 if (Client* client = screenAs<Client>()) mission = std::string(client->missionFile.c_str());
                 members = squadSize();
                 startTick = theWorld->tick;
             });
        // Ready too when the game is gone: a mission that ended at once.
        then("some seconds of play",
             [&] {
                 if (WGameMain* root = WGameMain::current()) closeReadingBox(root);
                 return !WGameMain::current() || (theWorld && theWorld->tick >= startTick + ticks);
             },
             [&] {
                 if (!WGameMain::current()) {
                     ending = "game closed";
                     return;
                 }
                 ending = showDeathScreen ? "lose" : showWinScreen ? "win" : "";
                 EXPECT_EQ(squadSize(), members) << "a member died in the first seconds";
                 closeGame();
             });
        if (c.tutorial)
            thenBackTo("the tutorial menu again", [&] { return atTutorials(); });
        else
            thenBackTo("the title again", [&] { return atTitle(); });
        play();
        EXPECT_EQ(mission, c.file);
        EXPECT_EQ(members, WSquadSetup::defaultMembers.size());
        EXPECT_EQ(ending, "") << "the mission ended in its first seconds";
        EXPECT_TRUE(campaign.carriedEntities.empty()) << "the squad stayed carried after the spawn";
    }
}

// The quick save (F6's command) during the first demo mission, ten ticks
// of play, then the quick load (F7's command), the saved game played on and
// closed.
struct QuickLoadRun {
    bool saveWritten = false;
    std::vector<uint32_t> savedSums, loadedSums;
    decltype(World::tick) savedTick = 0, loadedTick = 0;
    String queued;                        // what the quick load queued
    std::vector<std::string> gapScreens;  // the screens between the games
    // The tool-tip window at the quick load and at the saved game's start:
    // every title screen installs a new one.
    WWindow* helpAtLoad = nullptr;
    WWindow* helpAtStart = nullptr;
    std::string secondMission;
    size_t savedMembers = 0, loadedMembers = 0;
    // The log's last line after the save, and the saved game's log at its start.
    String saveLine;
    std::vector<String> loadedLog;
};

class QuickLoadTest : public MenuPlayTest {
protected:
    void runQuickLoad(QuickLoadRun& r) {
        const std::string saveFile = user.path() + "/user/save/quick_save.sav";
        bool inGap = false;
        watch = [&] {
            if (!inGap) return;
            WWindow* s = screen();
            const std::string kind = !s                              ? "none"
                                     : dynamic_cast<Client*>(s)      ? "client"
                                     : typeid(*s) == typeid(WWindow) ? "plain"
                                                                     : "menu";
            if (r.gapScreens.empty() || r.gapScreens.back() != kind) r.gapScreens.push_back(kind);
        };
        then("the title", [&] { return atTitle(); }, [&] { press(screen(), "demoMenu_mission1"); });
        then("the mission's World ticking", [&] { return playing() && saveUnlocked(); },
             [&] {
                 EXPECT_FALSE(std::filesystem::exists(saveFile));
                 WGameMain::current()->quickSave();
                 r.saveWritten = std::filesystem::exists(saveFile);
                 if (!WGameMain::current()->gameBar()->logLines().empty())
                     r.saveLine = WGameMain::current()->gameBar()->logLines().back();
                 theWorld->entityChecksums(r.savedSums);
                 r.savedTick = theWorld->tick;
                 r.savedMembers = squadSize();
             });
        then("ten more ticks", [&] { return theWorld && theWorld->tick >= r.savedTick + 10 && saveUnlocked(); },
             [&] {
                 WGameMain::current()->quickLoad();
                 r.queued = queuedGameFile;
                 r.helpAtLoad = app.windowManager->helpWindow();
                 inGap = true;
             });
        then("the first game's root gone", [&] { return !WGameMain::current(); });
        then("the saved game's root", [&] { return WGameMain::current() && WGameMain::current()->isModalRunning(); },
             [&] {
                 // Before the root's first tick.
                 inGap = false;
                 r.helpAtStart = app.windowManager->helpWindow();
                 theWorld->entityChecksums(r.loadedSums);
                 r.loadedTick = theWorld->tick;
                 r.loadedMembers = squadSize();
                 r.loadedLog = WGameMain::current()->gameBar()->logLines();
                 if (Client* client = screenAs<Client>()) r.secondMission = std::string(client->missionFile.c_str());
             });
        then("the saved game's World ticking", [&] { return playing(); }, [&] { closeGame(); });
        thenBackTo("the title again", [&] { return atTitle(); });
        play();
        watch = nullptr;
    }
};

TEST_F(QuickLoadTest, AQuickLoadDuringAMissionStartsTheQuickSaveWithNoMenuBetween) {
    QuickLoadRun r;
    runQuickLoad(r);
    EXPECT_TRUE(r.saveWritten) << "no quick save in the user folder";
    EXPECT_EQ(r.queued, String(WGameMain::quickSaveFile));
    EXPECT_EQ(r.secondMission, WGameMain::quickSaveFile);
    EXPECT_EQ(r.loadedTick, r.savedTick);
    // The saved game's own squad, with no default members added.
    EXPECT_EQ(r.savedMembers, WSquadSetup::defaultMembers.size());
    EXPECT_EQ(r.loadedMembers, r.savedMembers);
    EXPECT_FALSE(r.gapScreens.empty());
    for (const std::string& kind : r.gapScreens) EXPECT_NE(kind, "menu") << "a menu showed between the two games";
    EXPECT_EQ(r.helpAtStart, r.helpAtLoad) << "a title screen was made between the two games";
    EXPECT_TRUE(queuedGameFile.isEmpty());
    EXPECT_EQ(endPictures, expectedPictures());
    // F6 and F7 each say in the log that they worked.
    const String saved = language.guiText.Find(String(WGameMain::quickSaveDoneText));
    const String loaded = language.guiText.Find(String(WGameMain::quickLoadDoneText));
    ASSERT_FALSE(saved.isEmpty());
    ASSERT_FALSE(loaded.isEmpty());
    EXPECT_EQ(r.saveLine, String("* ") + saved);
    // The loaded game goes on with the mission's log, the load said once.
    EXPECT_EQ(r.loadedLog, (std::vector<String>{String("* ") + saved, String("* ") + loaded}));
}

// The saved game's World is the World that was saved: the quick load makes
// no entity anew (the actors' punch and kick), regroups no Controller and
// keeps the saved clock and generator.
TEST_F(QuickLoadTest, TheQuickLoadedWorldIsTheWorldAsSaved) {
    QuickLoadRun r;
    runQuickLoad(r);
    EXPECT_FALSE(r.savedSums.empty());
    EXPECT_EQ(r.loadedSums, r.savedSums);
}

// A quick load (F7) in the campaign's second mission, then that mission
// won: the campaign goes on to the third mission's briefing, with the squad
// the save held, instead of ending with the loaded game.
TEST_F(MenuPlayTest, AQuickLoadInTheCampaignGoesOnToTheNextMissionsBriefing) {
    std::vector<std::string> files;  // the core missions, in order
    std::string loadedInto, thirdAt;
    String loadedMission;
    size_t savedMembers = 0, loadedMembers = 0, thirdMembers = 0;
    decltype(World::tick) savedTick = 0;
    const auto playingMission = [&](size_t index) {
        Client* client = screenAs<Client>();
        return client && index < files.size() && client->missionFile == String(files[index].c_str()) && playing();
    };
    // What a mission's script does when it is won: the next mission
    // uncovered, the squad sent on to it.
    const auto win = [&] {
        for (size_t i = 0; i + 1 < campaign.coreMissions.size(); ++i)
            if (campaign.coreMissions[i].missionFile == campaign.currentMission) campaign.coreMissions[i + 1].state = 1;
        ActionEndMission end;
        end.exitTo = String("World Map");
        end.start();
    };
    then("the title", [&] { return atTitle(); }, [&] { press(screen(), "mainMenu_singlePlayer"); });
    then("the single-player menu", [&] { return screenAs<WSingleMain>() != nullptr; },
         [&] { press(screen(), "singleMenu_newCampaign"); });
    then("the character selection", [&] { return screenAs<WCharacterSelection>() != nullptr; },
         [&] {
             for (const CoreMission& m : campaign.coreMissions) files.push_back(stdString(m.missionFile));
             ASSERT_GE(files.size(), 3u);
             press(screen(), "charSelectMenu_select");
         });
    then("mission 1", [&] { return playingMission(0); }, [&] { win(); });
    then("mission 2", [&] { return playingMission(1) && saveUnlocked(); },
         [&] {
             WGameMain::current()->quickSave();
             savedTick = theWorld->tick;
             savedMembers = squadSize();
         });
    then("mission 2 played on", [&] { return theWorld && theWorld->tick >= savedTick + 10 && saveUnlocked(); },
         [&] { EXPECT_TRUE(WGameMain::current()->quickLoad()); });
    then("the loaded game",
         [&] {
             Client* client = screenAs<Client>();
             return client && client->missionFile == String(WGameMain::quickSaveFile) && playing();
         },
         [&] {
             loadedInto = stdString(worldFileName);
             loadedMission = campaign.currentMission;
             loadedMembers = squadSize();
             win();
         });
    then("mission 3's briefing",
         [&] {
             WGameMain* root = WGameMain::current();
             auto* pad = root ? dynamic_cast<WVizpad*>(root->dialogs().vizpad) : nullptr;
             return pad && WVizpad::state().missionStart;
         },
         [&] {
             if (Client* client = screenAs<Client>()) thirdAt = stdString(client->missionFile);
             thirdMembers = squadSize();
             closeGame();
         });
    thenBackTo("the title again", [&] { return atTitle(); });
    play(6000);
    ASSERT_GE(files.size(), 3u);
    EXPECT_EQ(loadedInto, files[1]);
    EXPECT_EQ(loadedMission, String(files[1].c_str())) << "the loaded game is not inside the campaign";
    EXPECT_GE(savedMembers, 1u);
    EXPECT_EQ(loadedMembers, savedMembers);
    EXPECT_EQ(thirdAt, files[2]);
    EXPECT_EQ(thirdMembers, savedMembers) << "the squad did not go on from the loaded game";
}

// A movie the mission queued plays after the game with every sound
// stopped (start-up's music among them); a music track starts after it only
// with the music switch on.
TEST_F(MenuPlayTest, TheQueuedMovieStopsTheSoundsAndIsFollowedByMusicWhenTheSwitchIsOn) {
    const auto musicPlaying = [] {
        return soundManager.stream && platform::AIL_stream_status(soundManager.stream) == platform::SMP_PLAYING;
    };
    for (uint8_t music : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(music);
        soundManager.playRandomMusic();
        ASSERT_TRUE(musicPlaying());
        musicSwitch = music;
        std::string played;
        bool musicDuringMovie = true;
        gameRun() = [](Client&, const String&) { queuedMovie = String("movie/intro.bik"); };
        watch = [&] {
            if (auto* movie = dynamic_cast<WMovieWindow*>(app.windowManager->currentModal())) {
                if (!movie->movies().empty()) played = std::string(movie->movies()[0].c_str());
                musicDuringMovie = musicPlaying();
                movie->stop();
            }
        };
        restart();
        then("the title", [&] { return atTitle(); }, [&] { press(screen(), "demoMenu_mission2"); });
        then("the title after the movie", [&] { return atTitle() && !played.empty(); });
        play(300);
        gameRun() = nullptr;
        EXPECT_EQ(played, "movie/intro.bik");
        EXPECT_FALSE(musicDuringMovie);
        EXPECT_EQ(musicPlaying(), music == 1);
        EXPECT_TRUE(queuedMovie.isEmpty());
    }
}

TEST_F(MenuPlayTest, AMissionFileThatDoesNotExistGivesTheTitleWithTheBoxOfItsLoadError) {
    const String missing("campaigns/missions/demo/no_such_mission.mis");
    std::string shown;
    bool titleUnder = false;
    // As a title button's callback would start it.
    then("the title", [&] { return atTitle(); }, [&] { startDemoMission(menuManager, missing); });
    then("the error box", [&] { return box() != nullptr; },
         [&] {
             shown = textOf(box());
             titleUnder = atTitle();
             menu_test::click(box()->buttons().at(0));
         });
    then("the title alone", [&] { return atTitle() && !box(); });
    play();
    EXPECT_TRUE(titleUnder);
    const String expected = World::missionReadError(String("Open"), missing, -1);
    EXPECT_NE(expected, String("mission_readOpen")) << "the error tables did not load";
    EXPECT_EQ(words(shown), words(std::string(expected.c_str(), expected.length())));
}

}  // namespace

namespace {

// The title's quick load with no quick save yet: the box says so, in words
// of its own (not those of a damaged file), with no path of the user folder.
TEST_F(MenuPlayTest, AQuickLoadWithNoSaveSaysSoWithoutAPath) {
    ASSERT_FALSE(fileManager.exists(String(WGameMain::quickSaveFile)));
    std::string shown;
    then("the title", [&] { return atTitle(); }, [&] { loadQuickSave(menuManager); });
    then("the error box", [&] { return box() != nullptr; },
         [&] {
             shown = textOf(box());
             menu_test::click(box()->buttons().at(0));
         });
    then("the title alone", [&] { return atTitle() && !box(); });
    play();
    const String expected = language.getErrorText(String("savegame_missing"));
    EXPECT_NE(expected, String("savegame_missing")) << "the error tables did not load";
    EXPECT_NE(expected, language.getErrorText(String("savegame_readOpen")));
    EXPECT_EQ(words(shown), words(std::string(expected.c_str(), expected.length())));
    for (const char* internal : {"/c:/", ".sav", "quick_save", "mission"})
        EXPECT_EQ(shown.find(internal), std::string::npos) << internal << " in \"" << shown << "\"";
}


// A damaged quick save from the title: the box says it is damaged, and the
// title stays, nothing started.
TEST_F(MenuPlayTest, AQuickLoadOfADamagedSaveSaysSoAndTheTitleStays) {
    user.write("user/save/quick_save.sav", std::string(300, '\0'));
    std::string shown;
    bool started = false;
    gameRun() = [&](Client&, const String&) { started = true; };
    then("the title", [&] { return atTitle(); }, [&] { loadQuickSave(menuManager); });
    then("the error box", [&] { return box() != nullptr; },
         [&] {
             shown = textOf(box());
             menu_test::click(box()->buttons().at(0));
         });
    then("the title alone", [&] { return atTitle() && !box(); });
    play();
    gameRun() = nullptr;
    EXPECT_FALSE(started);
    const String expected = language.getErrorText(String("savegame_readHeader"));
    EXPECT_EQ(words(shown), words(std::string(expected.c_str(), expected.length())));
}

}  // namespace
