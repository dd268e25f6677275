// Games from the menus with a scripted game in place of Client::startFromSave:
// the starts of the title and tutorial buttons, what follows a game, start
// errors, quick loads in a row and the lifetime of the starting screen and
// of the Client.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include <deque>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "tests/front/menu_kit.h"
#include "model/campaign/campaign.h"
#include "play/gui/wgame_main.h"
#include "model/net/client.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "model/world/world-file.h"
#include "morvane/core/exception.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/wtext.h"
#include "morvane/gui/text_format.h"
#include "morvane/image/image_zar.h"
#include "support/temp_folder.h"
#include "tools/movie/movie_fixtures.h"

namespace {

using namespace menu_test;

// A window that closes itself on its tick after a number of frames: a game's
// modal loop, whose frames run the script.
class FramesWindow : public WWindow {
public:
    FramesWindow(WWindow* parent, int32_t frames) : WWindow(parent, Rect{0, 0, 8, 8}), left_(frames) {}
    void onTick() override {
        if (--left_ <= 0) close(closeOk);
    }

private:
    int32_t left_;
};

// A window whose destruction calls back.
class Sentinel : public WWindow {
public:
    Sentinel(WWindow* parent, std::function<void()> onDelete)
        : WWindow(parent, Rect{0, 0, 1, 1}), onDelete_(std::move(onDelete)) {}
    ~Sentinel() override { onDelete_(); }

private:
    std::function<void()> onDelete_;
};

// A menu manager that lists every window added to it.
class CountingMenus : public WMenuManager {
public:
    using WMenuManager::WMenuManager;
    void addChild(WWindow* child, bool atBottom) override {
        added.push_back(child);
        WMenuManager::addChild(child, atBottom);
    }
    std::vector<WWindow*> added;
};

// The text of a message box as one string without spaces (wrapping
// decides where lines break) and without its centring mark.
std::string boxText(WZEMMessageBox* box) {
    std::string out;
    for (const TextLine& line : box->textList()->format()->lines)
        for (char c : stdString(line.text))
            if (c != ' ') out += c;
    return out.rfind("<Jc>", 0) == 0 ? out.substr(4) : out;
}

std::string withoutSpaces(const String& s) {
    std::string out;
    for (char c : stdString(s))
        if (c != ' ') out += c;
    return out;
}

// One game the scripted start ran.
struct Played {
    std::string file;
    WWindow* parent = nullptr;
    bool isScreen = false;  // the Client is the menu manager's current screen
    const void* frame = nullptr;
};

// A quick save that passes the load's check, which reads it whole: a World
// with an empty map saved as the mission (into the data folder given) and as
// a saved game of it, in a user folder of its own for the object's life.
class QuickSaveOnDisk {
public:
    explicit QuickSaveOnDisk(const TempFolder& data) {
        const std::string mission = "missions/saved.mis";
        data.write(mission, "a mission");  // the place the World's mission goes
        if (const char* old = std::getenv("ZEM_USER_DIR")) old_ = old, hadOld_ = true;
        setenv("ZEM_USER_DIR", user_.path().c_str(), 1);
        World* const running = theWorld;
        const String fileName = worldFileName;
        {
            World world;
            theWorld = &world;
            world.clear();
            EXPECT_TRUE(world.map.create(MapBox{-64, 0, -64, 64, 64, 64}));
            world.map.mapReady = 1;
            EXPECT_TRUE(world.save(String(mission.c_str()), nullptr, false, nullptr));
            worldFileName = String(mission.c_str());
            Client client;
            client.setServer(new Server());
            EXPECT_TRUE(world.save(String(WGameMain::quickSaveFile), nullptr, true, &client));
            client.setServer(nullptr);
            world.teardown();
        }
        theWorld = running;
        worldFileName = fileName;
    }
    ~QuickSaveOnDisk() {
        if (hadOld_)
            setenv("ZEM_USER_DIR", old_.c_str(), 1);
        else
            unsetenv("ZEM_USER_DIR");
    }

private:
    TempFolder user_{"zem-quick-save"};
    std::string old_;
    bool hadOld_ = false;
};

class MenuGamesTest : public MenuKitTest {
protected:
    static const TempFolder& movies() {
        static const TempFolder folder("zem-menu-movies");
        static const bool written = [] {
            folder.write("m.bik", movie_fixtures::asString(movie_fixtures::encode(
                                      movie_fixtures::patternMovie(movie_fixtures::Codec::lossless, 32, 24, 4))));
            return true;
        }();
        (void)written;
        return folder;
    }

    void SetUp() override {
        MenuKitTest::SetUp();
        fileManager.setSearchPath(
            String((dataFolder().path() + ";" + menuData().folder.path() + "/core;" + movies().path()).c_str()));
        introPlayed = 1;
        campaign.reset();
        gameRun() = [this](Client& client, const String& file) { play(client, file); };
        menus = new CountingMenus(manager);
        menuManager = menus;
        lose = RefPtr<ImageZAR>(imageFormatManager.getImage(String(losePicture)));
        win = RefPtr<ImageZAR>(imageFormatManager.getImage(String(winPicture)));
        ASSERT_TRUE(lose && win);
    }
    void TearDown() override {
        gameRun() = nullptr;
        campaign.reset();
        lose.reset();
        win.reset();
        MenuKitTest::TearDown();
    }

    // The scripted start: records the game, then runs the next script.
    void play(Client& client, const String& file) {
        played.push_back({stdString(file), client.parent(), menus->screen() == &client, __builtin_frame_address(0)});
        seen.push_back("game " + stdString(file));
        if (games.empty()) return;
        std::function<void(Client&)> game = std::move(games.front());
        games.pop_front();
        game(client);
    }

    // What the player sees: the modal movie or box, else the screen.
    std::string view() {
        WWindow* modal = manager->currentModal();
        if (auto* movie = dynamic_cast<WMovieWindow*>(modal))
            return "movie " + (movie->movies().empty() ? std::string() : stdString(movie->movies()[0]));
        if (auto* box = dynamic_cast<WZEMMessageBox*>(modal)) return "box " + boxText(box) + " over " + screenName();
        return screenName();
    }
    std::string screenName() {
        WWindow* s = menus->screen();
        if (!s) return "none";
        if (auto* end = dynamic_cast<WEndScreen*>(s))
            return end->picture() == lose.get() ? "lose" : end->picture() == win.get() ? "win" : "end ?";
        if (dynamic_cast<WDemoMain*>(s)) return "title";
        if (dynamic_cast<WTutMain*>(s)) return "tutorials";
        if (dynamic_cast<WMainMenu*>(s)) return "main menu";
        if (dynamic_cast<Client*>(s)) return "client";
        return typeid(*s) == typeid(WWindow) ? "plain" : "other";
    }
    // Once a frame: notes a new view and moves on from it as a player
    // would (skips the movie, dismisses the box and the end picture).
    void watch() {
        const std::string v = view();
        if (seen.empty() || seen.back() != v) seen.push_back(v);
        WWindow* modal = manager->currentModal();
        if (dynamic_cast<WMovieWindow*>(modal)) {
            movieCleared = movieCleared && queuedMovie.isEmpty();
            postKeyPress(11);
        } else if (auto* box = dynamic_cast<WZEMMessageBox*>(modal); box && !box->buttons().empty()) {
            // Keys go by focus, and an end picture under the box holds it.
            click(box->buttons()[0]);
        } else if (auto* end = dynamic_cast<WEndScreen*>(menus->screen()); end && end->isReady()) {
            postKeyPress(32);
        }
    }
    // Runs the action in a frame of the menu manager's loop, then watches
    // until the script is used up.
    void runInMenus(std::function<void()> action, int32_t frames = 200) {
        app->then(std::move(action));
        for (int32_t i = 0; i < frames; ++i) app->then([this] { watch(); });
        menus->doModal();
        app->clearQuit();
    }
    // The screen's button of the key, clicked in a frame of the loop.
    void clickIn(WWindow* screen, const char* key, int32_t frames = 200) {
        WZEMButton* button = buttonOf(screen, key);
        ASSERT_NE(button, nullptr) << key;
        runInMenus([button] { click(button); }, frames);
    }
    // The error box's text of a key, as boxText gives it.
    static std::string errorOf(const char* key) { return withoutSpaces(language.getErrorText(String(key))); }
    WTutMain* openTutorials() {
        auto* tutorials = new WTutMain(menus);
        frame();  // the title goes
        return tutorials;
    }

    CountingMenus* menus = nullptr;
    RefPtr<ImageZAR> lose, win;
    std::deque<std::function<void(Client&)>> games;
    std::vector<Played> played;
    std::vector<std::string> seen;
    bool movieCleared = true;
};

// ---------------------------------------------------------------- what follows a game

TEST_F(MenuGamesTest, WhatFollowsAGame) {
    struct Case {
        const char* what;
        const char* movie;
        const char* file;
        const char* error;
        uint8_t death, win;
        bool campaign;
        bool demo, tutorial;
        std::vector<std::string> seen;
    };
    const std::string box = "box " + errorOf("mission_start") + " over ";
    const Case cases[] = {
        {"movie then lose, tutorial", "m.bik", "", "", 1, 0, false, true, true, {"movie m.bik", "lose", "tutorials"}},
        {"movie then lose, demo", "m.bik", "", "", 1, 0, false, true, false, {"movie m.bik", "lose", "title"}},
        {"lose, no marks", "", "", "", 1, 0, false, false, false, {"lose", "main menu"}},
        {"death beats a win", "", "", "", 1, 1, false, true, false, {"lose", "title"}},
        {"win without a campaign", "", "", "", 0, 1, false, true, false, {"win", "title"}},
        {"the campaign's end won", "", "", "", 0, 1, true, true, false, {"win", "title"}},
        {"the campaign's end won, tutorial", "", "", "", 0, 1, true, true, true, {"win", "tutorials"}},
        {"nothing, no marks", "", "", "", 0, 0, false, false, false, {"main menu"}},
        {"movie, queued game", "m.bik", "q.sav", "", 0, 0, false, true, false,
         {"movie m.bik", "game q.sav", "title"}},
        {"queued game after an error", "", "q.sav", "mission_start", 0, 0, false, true, false,
         {box + "title", "title"}},
        {"error, lose picture", "", "", "mission_start", 1, 0, false, true, true,
         {box + "lose", "lose", "tutorials"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        played.clear();
        movieCleared = true;
        menus->screen()->close(closeCancel);  // the game's Client is gone
        queuedMovie = String(c.movie);
        queuedGameFile = String(c.file);
        showDeathScreen = c.death;
        showWinScreen = c.win;
        campaign.reset();
        if (c.campaign) campaign.coreMissions.emplace_back();
        const String error(c.error);
        runInMenus([&] { finishGame(menus, error, c.demo, c.tutorial); });
        EXPECT_EQ(seen, c.seen);
        EXPECT_TRUE(movieCleared) << "the movie played with queuedMovie still set";
        EXPECT_TRUE(queuedMovie.isEmpty());
        EXPECT_TRUE(queuedGameFile.isEmpty());
        EXPECT_EQ(showDeathScreen, 0);
        EXPECT_EQ(showWinScreen, 0);
        EXPECT_EQ(played.size(), *c.file && !*c.error ? 1u : 0u);
    }
}

TEST_F(MenuGamesTest, TheEndPicturesCarryTheMarksOfTheStart) {
    const QuickSaveOnDisk save(movies());
    struct Case {
        const char* what;
        std::function<void()> start;
        bool demo, tutorial;
    };
    const Case cases[] = {
        {"demo mission", [this] { startDemoMission(menus, String(demoMissionFiles[0])); }, true, false},
        {"quick save", [this] { loadQuickSave(menus); }, true, false},
        {"tutorial", [this] { startTutorial(menus, 2); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        games.push_back([](Client&) { showDeathScreen = 1; });
        app->then(c.start);
        app->idle(3);
        menus->doModal();
        app->clearQuit();
        auto* end = dynamic_cast<WEndScreen*>(menus->screen());
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->picture(), lose.get());
        EXPECT_EQ(end->demoReturn(), c.demo);
        EXPECT_EQ(end->tutorialReturn(), c.tutorial);
    }
}

// ---------------------------------------------------------------- starts

TEST_F(MenuGamesTest, TheButtonsStartTheirFilesOnANewClientOfTheMenus) {
    const QuickSaveOnDisk save(movies());
    struct Case {
        const char* key;
        bool tutorialMenu;
        const char* file;
        const char* next;
    };
    const Case cases[] = {
        {"demoMenu_mission1", false, "campaigns/missions/demo/mission1.mis", "title"},
        {"demoMenu_mission2", false, "campaigns/missions/demo/mission2.mis", "title"},
        {"demoMenu_loadSaveGame", false, WGameMain::quickSaveFile, "title"},
        {"demoMenu_tut1", true, "campaigns/missions/demo/tut1.mis", "tutorials"},
        {"demoMenu_tut2a", true, "campaigns/missions/demo/tut2a.mis", "tutorials"},
        {"demoMenu_tut2b", true, "campaigns/missions/demo/tut2b.mis", "tutorials"},
        {"demoMenu_tut2c", true, "campaigns/missions/demo/tut2c.mis", "tutorials"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        played.clear();
        WWindow* screen = c.tutorialMenu ? static_cast<WWindow*>(openTutorials()) : new WDemoMain(menus);
        frame();
        clickIn(screen, c.key, 5);
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].file, c.file);
        EXPECT_EQ(played[0].parent, menus);
        EXPECT_TRUE(played[0].isScreen) << "the Client is not the current screen while its game runs";
        EXPECT_EQ(screenName(), c.next);
        EXPECT_EQ(menus->firstChild()->nextSibling(), nullptr);
    }
    EXPECT_EQ(stdString(String(WGameMain::quickSaveFile)), "/c:/user/save/quick_save.sav");
}

TEST_F(MenuGamesTest, ATutorialIndexOutsideZeroToThreeStartsAnEmptyFileName) {
    for (int32_t index : {-1, 4, 100}) {
        SCOPED_TRACE(index);
        played.clear();
        runInMenus([&] { startTutorial(menus, index); }, 3);
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].file, "");
        EXPECT_EQ(screenName(), "tutorials");
    }
    for (int32_t index = 0; index < 4; ++index) EXPECT_EQ(stdString(tutorialFile(index)), tutorialFiles[index]);
}

// ---------------------------------------------------------------- errors

TEST_F(MenuGamesTest, AStartErrorShowsTheNextScreenWithTheBoxOfItsErrorText) {
    struct Case {
        const char* what;
        std::function<void()> raise;
        std::string text;
    };
    const Case cases[] = {
        {"runtime", [] { throw XRuntime("mission_start"); }, errorOf("mission_start")},
        {"network", [] { throw XNetwork("net_sessionLost"); }, errorOf("net_sessionLost")},
        // Not in the tables: they answer with the key itself.
        {"unknown key", [] { throw XRuntime("no_such_error_key"); }, "no_such_error_key"},
    };
    ASSERT_NE(errorOf("mission_start"), "mission_start") << "the error tables did not load";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        auto* title = new WDemoMain(menus);
        frame();
        games.push_back([&](Client&) { c.raise(); });
        clickIn(title, "demoMenu_mission1");
        EXPECT_EQ(seen, (std::vector<std::string>{"game campaigns/missions/demo/mission1.mis",
                                                  "box " + c.text + " over title", "title"}));
    }
}

TEST_F(MenuGamesTest, TheNextStartClearsTheErrorText) {
    auto* title = dynamic_cast<WDemoMain*>(menus->screen());
    games.push_back([](Client&) { throw XRuntime("mission_start"); });
    clickIn(title, "demoMenu_mission1");
    seen.clear();
    clickIn(menus->screen(), "demoMenu_mission2");
    EXPECT_EQ(seen, (std::vector<std::string>{"game campaigns/missions/demo/mission2.mis", "title"}));
}

// ---------------------------------------------------------------- quick load

TEST_F(MenuGamesTest, AQuickLoadStartsTheSavedGameAtOnceWithNoMenuBetween) {
    const String quick(WGameMain::quickSaveFile);
    size_t addsAtFirstGame = 0;
    std::vector<WWindow*> addedBetween;
    bool secondIsScreen = false;
    games.push_back([&](Client&) {
        addsAtFirstGame = menus->added.size();
        queuedGameFile = quick;
    });
    games.push_back([&](Client& client) {
        addedBetween.assign(menus->added.begin() + std::ptrdiff_t(addsAtFirstGame), menus->added.end());
        secondIsScreen = menus->screen() == &client && !client.nextSibling();
        // The plain window waits for deletion: still alive here.
        ASSERT_EQ(addedBetween.size(), 2u);
        const WWindow& plain = *addedBetween[0];
        EXPECT_EQ(typeid(plain), typeid(WWindow));
        EXPECT_EQ(addedBetween[0]->parent(), nullptr);
        EXPECT_EQ(addedBetween[1], &client);
    });
    clickIn(menus->screen(), "demoMenu_mission2");
    EXPECT_EQ(seen, (std::vector<std::string>{"game campaigns/missions/demo/mission2.mis",
                                              "game " + stdString(quick), "title"}));
    EXPECT_TRUE(secondIsScreen);
    EXPECT_TRUE(queuedGameFile.isEmpty());
}

TEST_F(MenuGamesTest, QuickLoadsInARowRunAtOneStackDepth) {
    const String quick(WGameMain::quickSaveFile);
    for (int i = 0; i < 3; ++i) games.push_back([&](Client&) { queuedGameFile = quick; });
    games.push_back([](Client&) {});
    clickIn(menus->screen(), "demoMenu_mission1");
    ASSERT_EQ(played.size(), 4u);
    EXPECT_EQ(played[0].file, demoMissionFiles[0]);
    for (size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(played[i].file, stdString(quick));
        EXPECT_EQ(played[i].frame, played[1].frame) << "each quick load deepened the stack";
        EXPECT_EQ(played[i].parent, menus);
    }
    EXPECT_EQ(screenName(), "title");
}

// ---------------------------------------------------------------- lifetime

// Under the sanitizers: the title screen and its button go during the game
// they started, and neither the callback nor the event delivery touches
// them afterwards. The Client lives through its start and is deleted by the
// next frame's deferred deletion.
TEST_F(MenuGamesTest, TheStartingScreenGoesDuringTheGameAndTheClientAfterIt) {
    auto* title = dynamic_cast<WDemoMain*>(menus->screen());
    ASSERT_NE(title, nullptr);
    WZEMButton* button = buttonOf(title, "demoMenu_mission1");
    ASSERT_NE(button, nullptr);
    // Bound callbacks lose their target when it is deleted.
    Callback titleAlive = makeCallback(title, &WDemoMain::onExit);
    Callback buttonAlive = makeCallback(static_cast<WWindow*>(button), &WWindow::closeWithOk);
    bool goneDuringGame = false, gameOver = false, clientDeleted = false;
    bool deletedAfterGame = false, nextScreenThen = false;
    games.push_back([&](Client& client) {
        new Sentinel(&client, [&] {
            clientDeleted = true;
            deletedAfterGame = gameOver;
            nextScreenThen = dynamic_cast<WDemoMain*>(menus->screen()) != nullptr;
        });
        (new FramesWindow(&client, 5))->doModal();
        goneDuringGame = !titleAlive.target() && !buttonAlive.target();
        EXPECT_FALSE(clientDeleted);
        gameOver = true;
    });
    clickIn(title, "demoMenu_mission1", 20);
    EXPECT_TRUE(goneDuringGame);
    EXPECT_TRUE(clientDeleted);
    EXPECT_TRUE(deletedAfterGame) << "the Client was deleted during its own start";
    EXPECT_TRUE(nextScreenThen);
    EXPECT_EQ(screenName(), "title");
}

// The in-game exit puts a main menu on the menu manager, which closes the
// Client while its game still runs; the next screen replaces it.
TEST_F(MenuGamesTest, AScreenThatReplacedTheClientDuringTheGameMakesWayForTheNextScreen) {
    struct Case {
        const char* what;
        int32_t framesAfter;  // frames the game runs after the screen came
    };
    for (const Case& c : {Case{"the game returns at once", 0}, Case{"frames run after it", 3}}) {
        SCOPED_TRACE(c.what);
        bool clientDeleted = false;
        games.push_back([&](Client& client) {
            new Sentinel(&client, [&] { clientDeleted = true; });
            new WMainMenu(menus);
            EXPECT_EQ(client.parent(), nullptr);
            if (c.framesAfter) (new FramesWindow(menus->screen(), c.framesAfter))->doModal();
        });
        clickIn(menus->screen(), "demoMenu_mission1", 10);
        EXPECT_TRUE(clientDeleted);
        EXPECT_EQ(screenName(), "title");
        EXPECT_EQ(menus->firstChild()->nextSibling(), nullptr);
    }
}

TEST_F(MenuGamesTest, TheTutorialMenuGoesDuringItsTutorial) {
    WTutMain* tutorials = openTutorials();
    Callback alive = makeCallback(static_cast<WWindow*>(tutorials), &WWindow::closeWithOk);
    bool gone = false;
    games.push_back([&](Client& client) {
        (new FramesWindow(&client, 3))->doModal();
        gone = !alive.target();
    });
    clickIn(tutorials, "demoMenu_tut2c", 20);
    EXPECT_TRUE(gone);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].file, tutorialFiles[3]);
    EXPECT_EQ(screenName(), "tutorials");
}

}  // namespace
