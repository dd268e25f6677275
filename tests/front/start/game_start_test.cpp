// The game start: the Client's start sequences from the menus to the
// in-game root window, under the GUI kit's window manager on a memory
// display, with doubles of the lobby and squad screens.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "model/campaign/campaign.h"
#include "front/menu_state.h"
#include "play/gui/wgame_main.h"
#include "model/net/client.h"
#include "model/net/lobby.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "tests/model/world/world_kit.h"
#include "tests/play/app/play_gui_kit.h"
#include "front/main_menu.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/compress_file.h"
#include "morvane/file/string_file.h"
#include "morvane/network/null_network.h"
#include "screen_doubles.h"
#include "front/wgame_setup.h"
#include "front/wmulti_setup.h"
#include "support/temp_folder.h"
#include "support/warning_capture.h"
#include "tools/tool_files.h"

namespace {

using gui_test::PlayKitTest;

// A World whose start steps answer as the test says; by default its
// players all spawn (no observer mode) and every step agrees.
class ScriptedWorld : public World {
public:
    bool resetRandom() override { return prepare && World::resetRandom(); }
    bool acceptAll(const PlayerInfo& p) override { return p.playerId != refusedId && World::acceptAll(p); }
    bool spawnRandomEncounter(uint32_t) override { return encounter; }
    bool spawnPlayers(const PlayerInfo&) override { return spawn; }
    bool startMission() override { return start; }

    bool prepare = true, encounter = true, spawn = true, start = true;
    uint32_t refusedId = 0;
};

// Replaces the Client's World by a scripted one (before the mission loads).
ScriptedWorld* scriptWorld() {
    auto* w = new ScriptedWorld();
    w->clear();
    World* old = theWorld;
    theWorld = w;
    delete old;
    return w;
}

class GameStartTest : public PlayKitTest {
protected:
    TempFolder user{"zem-start-user"};
    void SetUp() override {
        gui_test::PlayKitTest::SetUp();
        screen_doubles::reset();
        NullNetwork::resetProcessState();
        world_test::resetModelGlobals();
        World::wallClockSeconds = &world_test::FixedClocks::wall;
        World::realClockMs = &world_test::FixedClocks::real;
        campaign.reset();
        campaign.currentMission = String();
        campaign.clearStoredEntities();
        queuedMovie = String();
        Client::saveFile() = Client::loadingSave() = false;
        writeMission("missions/start.mis");
        // Every game that ends leaves its replay in the user folder.
        setenv("ZEM_USER_DIR", user.path().c_str(), 1);
        client = new Client(manager);
    }
    void TearDown() override {
        unsetenv("ZEM_USER_DIR");
        if (client) client->reset();
        theWorld = nullptr;
        NullNetwork::resetProcessState();
        campaign.reset();
        campaign.currentMission = String();
        queuedMovie = String();
        world_test::resetModelGlobals();
        gui_test::PlayKitTest::TearDown();
    }

    // An empty mission of the map's size under the data folder (the kit's
    // World has its own folder while it lives).
    static void writeMission(const std::string& name) {
        {
            world_test::WorldKit kit;
            ASSERT_TRUE(kit.world->map.create(MapBox{-512, 0, -512, 512, 256, 512}));
            String bytes;
            ASSERT_TRUE(kit.world->buildFile(bytes, nullptr, false, nullptr));
            tool_files::writeFile(gui_test::dataFolder().path() + "/" + name,
                                  std::string(bytes.data(), bytes.length()));
        }
        fileManager.setSearchPath(String(gui_test::dataFolder().path().c_str()));
    }
    // Frames that each run the step (it may do nothing); the modal loops of
    // the start run inside them and end when they are used up.
    void everyFrame(int32_t frames, const std::function<void()>& step) {
        for (int32_t i = 0; i < frames; ++i) app->then(step);
    }
    // The root window, closed with the code when it opens (after the
    // action, if any), at most once per root window.
    void closeRootWhenOpen(std::function<void()> action = nullptr, int32_t code = closeOk) {
        rootFrames_ = 0;
        everyFrame(400, [this, action, code] {
            auto* root = dynamic_cast<WGameMain*>(client->getClientWindow());
            // A closed root waiting for deletion is no longer modal; a new
            // one may take its address.
            if (!root || !root->isModalRunning()) return;
            // A few frames of play first: the server hears the ready.
            if (++rootFrames_ < 3) return;
            rootFrames_ = 0;
            ++roots;
            rootMissions.push_back(std::string(client->missionFile.c_str()));
            if (action) action();
            root->requestClose(code);
        });
    }
    // The demo's campaign: two open core missions, the first current.
    static void twoMissionCampaign() {
        writeMission("missions/one.mis");
        writeMission("missions/two.mis");
        campaign.coreMissions.resize(2);
        campaign.coreMissions[0].missionFile = String("missions/one.mis");
        campaign.coreMissions[1].missionFile = String("missions/two.mis");
        campaign.coreMissions[0].state = 1;
        campaign.coreMissions[1].state = 1;
        campaign.currentMission = String("missions/one.mis");
    }
    // The lobby's choice of the test's mission, on the Client and its server.
    static void chooseStartMission(Client& c) {
        c.missionFile = String("missions/start.mis");
        c.server()->missionFile = c.missionFile;
    }
    // Runs the start; the key of the exception it threw, or "".
    std::string startError(const std::function<void()>& start) {
        try {
            start();
        } catch (const Exception& e) {
            return std::string(e.what().c_str());
        }
        return std::string();
    }

    // A saved game that opens and whose mission loads, but whose saved
    // state is not one: the World's load answers false.
    static void writeBrokenSave(const std::string& name, const char* mission) {
        RefPtr<StringFile> body(new StringFile), whole(new StringFile);
        {
            BOStream out(body.get());
            out << String(mission);
            TagHeader(String("<nothing>"), 1).write(out);
        }
        {
            BOStream file(whole.get());
            TagHeader(String("<world>"), World::fileVersion).write(file);
        }
        ASSERT_TRUE(writeCompressedBody(whole.get(), body->str().data(), int32_t(body->str().length())));
        tool_files::writeFile(gui_test::dataFolder().path() + "/" + name,
                              std::string(whole->str().data(), whole->str().length()));
    }

    Client* client = nullptr;
    int32_t roots = 0;
    std::vector<std::string> rootMissions;

private:
    int32_t rootFrames_ = 0;
};

TEST_F(GameStartTest, ModeTwoCreatesNothing) {
    client->start(2);
    EXPECT_EQ(theWorld, nullptr);
    EXPECT_EQ(client->server(), nullptr);
    EXPECT_EQ(client->network(), nullptr);
    EXPECT_EQ(client->firstChild(), nullptr);
}

TEST_F(GameStartTest, TheSinglePlayerStartHostsJoinsAndIsReady) {
    client->startSinglePlayer();
    ASSERT_NE(theWorld, nullptr);
    Server* server = client->server();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->sessionName(), String("SinglePlayer"));
    ASSERT_EQ(server->networks().size(), 1u);
    EXPECT_EQ(server->networks()[0]->className(), String("NullNetwork"));
    EXPECT_TRUE(client->isConnected());
    server->pump();
    ASSERT_EQ(server->playerSlots.size(), 1u);
    EXPECT_EQ(server->playerSlots[0].launchReady, 1);
    EXPECT_EQ(server->playerSlots[0].used, 1);
}

TEST_F(GameStartTest, AMissionFileStartsThroughTheDummySetupAndSkipsTheSquadScreen) {
    bool saveFlagSeen = true, loadingSeen = false;
    app->then([&] {
        saveFlagSeen = Client::saveFile();
        loadingSeen = Client::loadingSave();
        scriptWorld();
    });
    WarningCapture lines;
    // The campaign's clock goes into the World and comes back.
    campaign.gameClock = 500000;
    uint64_t clockAtRoot = 0;
    closeRootWhenOpen([&] { clockAtRoot = theWorld->gameMs; });
    EXPECT_EQ(startError([&] { client->startFromSave(String("missions/start.mis")); }), "");
    EXPECT_GE(clockAtRoot, 500000u);
    EXPECT_EQ(campaign.gameClock, theWorld->gameMs);
    EXPECT_FALSE(saveFlagSeen);
    EXPECT_TRUE(loadingSeen);
    EXPECT_FALSE(Client::loadingSave());
    EXPECT_EQ(roots, 1);
    EXPECT_EQ(screen_doubles::counts().squadScreens, 0);
    EXPECT_EQ(client->started, 1);
    EXPECT_EQ(client->server()->started, 1);  // the ready went at once
    EXPECT_TRUE(lines.saw("Loading Done..."));
    EXPECT_FALSE(lines.saw("Observer Mode"));
}

TEST_F(GameStartTest, ASaveIsRecognisedByItsExtensionOnly) {
    struct Case {
        const char* file;
        bool save;
    };
    for (const Case& c : {Case{"missions/x.sav", true}, Case{"missions/x.SAV", true}, Case{"missions/x.mis", false},
                          Case{"missions/sav", false}}) {
        SCOPED_TRACE(c.file);
        bool seen = !c.save;
        app->then([&] { seen = Client::saveFile(); });
        app->idle(20);
        // The file does not exist: the load fails after the flags were set.
        WarningCapture quiet;
        EXPECT_NE(startError([&] { client->startFromSave(String(c.file)); }), "");
        EXPECT_EQ(seen, c.save);
        EXPECT_FALSE(Client::saveFile());
        app->script.clear();
    }
}

TEST_F(GameStartTest, StartErrors) {
    struct Case {
        const char* what;
        std::function<void(ScriptedWorld&, Client&)> arrange;
        const char* key;
        const char* line;
        const char* file = "missions/start.mis";
    };
    writeBrokenSave("missions/broken.sav", "missions/start.mis");
    const Case cases[] = {
        {"world refuses to prepare", [](ScriptedWorld& w, Client&) { w.prepare = false; }, "mission_connect", ""},
        {"world refuses a player",
         [](ScriptedWorld& w, Client& c) {
             w.refusedId = 2;
             c.server()->pump();  // the player joins first: id 1
             c.server()->addPlayerSlot();
             std::strcpy(c.server()->playerSlots.back().name, "Bob");
         },
         "mission_players", "Player 2(Bob) was refused connection by the world"},
        {"encounter refused", [](ScriptedWorld& w, Client&) { w.encounter = false; }, "mission_spawn", ""},
        {"spawn refused", [](ScriptedWorld& w, Client&) { w.spawn = false; }, "mission_spawnpl",
         "Player 1(Unnamed) was refused spawning by the world"},
        {"start refused", [](ScriptedWorld& w, Client&) { w.start = false; }, "mission_start", ""},
        {"a file that opens but does not load", [](ScriptedWorld&, Client&) {}, "mission_connect",
         "Mission missions/broken.sav did not load", "missions/broken.sav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->script.clear();
        app->then([&] { c.arrange(*scriptWorld(), *client); });
        closeRootWhenOpen();
        WarningCapture lines;
        EXPECT_EQ(startError([&] { client->startFromSave(String(c.file)); }), c.key);
        if (*c.line) {
            EXPECT_TRUE(lines.saw(c.line)) << lines.text();
        }
        EXPECT_EQ(roots, 0);
    }
}

TEST_F(GameStartTest, ObserverModeCentresTheView) {
    WarningCapture lines;
    closeRootWhenOpen();
    // The empty mission has no member of player 1 to place.
    EXPECT_EQ(startError([&] { client->startFromSave(String("missions/start.mis")); }), "");
    EXPECT_TRUE(lines.saw("Loading Done... [Observer Mode]"));
    EXPECT_EQ(World::observerMode, 0);
    const Vec3 origin = theWorld->map.getProjection().origin;
    EXPECT_EQ(origin.x, 0.0f);
    EXPECT_EQ(origin.y, 32.0f);
    EXPECT_EQ(origin.z, 0.0f);
}

TEST_F(GameStartTest, TheLocalStartRunsTheLobbyAndTheSquadScreen) {
    screen_doubles::onLobby() = [](Client& c) {
        scriptWorld();
        chooseStartMission(c);
    };
    // No campaign: the World's clock starts at 0 and the campaign's stays.
    campaign.gameClock = 500000;
    closeRootWhenOpen();
    EXPECT_EQ(startError([&] { client->start(0); }), "");
    EXPECT_EQ(screen_doubles::counts().lobbies, 1);
    EXPECT_EQ(screen_doubles::counts().squadScreens, 1);
    EXPECT_EQ(roots, 1);
    EXPECT_LT(theWorld->gameMs, 500000u);
    EXPECT_EQ(campaign.gameClock, 500000u);
    // The game that ended left its replay, which loads.
    Recording last;
    {
        std::ifstream file(user.path() + "/replays/last.rep", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        String text;
        text.resize(uint32_t(bytes.size()), 0);
        if (!bytes.empty()) std::memcpy(text.writableData(), bytes.data(), bytes.size());
        BIStream in(new StringFile(text), Stream::Attach::adopt);
        ASSERT_TRUE(last.load(in, String("last.rep"))) << last.error().c_str();
    }
    EXPECT_EQ(last.setup, client->recording.setup);
    EXPECT_EQ(last.batches.size(), client->recording.batches.size());
}

// The local campaign reaches a single-player game only: a multiplayer start
// shows no squad screen and its World takes neither the campaign's random
// encounters nor its carried characters, which stay for a later game.
TEST_F(GameStartTest, AMultiplayerStartLeavesTheCampaignOut) {
    struct Case {
        const char* what;
        int32_t mode;
        int32_t multiScreens, squadScreens;
        bool withoutCampaign;
        size_t carriedAfter;
    };
    const Case cases[] = {
        {"single player", 0, 0, 1, false, 0},
        {"multiplayer", 1, 1, 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen_doubles::reset();
        app->script.clear();
        roots = 0;
        // Each start on a Client of its own, as the front end makes one.
        delete client;
        client = new Client(manager);
        campaign.reset();
        campaign.encounters.push_back(String("Raiders"));
        campaign.carriedEntities.push_back(RefPtr<File>(new StringFile(String("carried"))));
        ASSERT_TRUE(campaign.hasNoCoreMissions());
        screen_doubles::onLobby() = [](Client& cl) {
            chooseStartMission(cl);
            // The host's Ready: the lobby double then launches.
            cl.playerInfo.launchReady = 1;
            cl.sendPlayerInfo();
        };
        everyFrame(20, [] {
            if (WMultiSetup* screen = screen_doubles::multiScreen()) screen->onHost();
        });
        bool withoutCampaign = !c.withoutCampaign;
        closeRootWhenOpen([&] { withoutCampaign = theWorld->withoutCampaign != 0; });
        WarningCapture quiet;
        EXPECT_EQ(startError([&] { client->start(c.mode); }), "") << quiet.text();
        EXPECT_EQ(client->isMultiplayerStart(), c.mode == 1);
        EXPECT_EQ(roots, 1);
        EXPECT_EQ(screen_doubles::counts().multiScreens, c.multiScreens);
        EXPECT_EQ(screen_doubles::counts().lobbies, 1);
        EXPECT_EQ(screen_doubles::counts().squadScreens, c.squadScreens);
        EXPECT_EQ(withoutCampaign, c.withoutCampaign);
        EXPECT_EQ(campaign.carriedEntities.size(), c.carriedAfter);
        EXPECT_EQ(campaign.encounters.size(), 1u);
    }
}

// Every way out of a lobby but the launch leads back to the Multiplayer
// screen, where the player chooses again: Leave says nothing, a removal by
// the host and a host gone say why (the screen shows it over itself).
TEST_F(GameStartTest, ALobbyLeftOrEndedGoesBackToTheMultiplayerScreen) {
    struct Case {
        const char* what;
        std::function<void(Client&)> inLobby;
        const char* notice;
    };
    const auto signal = [](Client& cl, uint32_t type) {
        uint8_t m[4];
        writeLE32(m, type);
        cl.onMessage(m, sizeof m, nullptr);
    };
    const Case cases[] = {
        {"Leave", [](Client& cl) { cl.getClientWindow()->close(WGameSetup::closeLeft); }, ""},
        {"removed", [&](Client& cl) { signal(cl, GameMessage::removed); }, "net_removed"},
        {"the host gone", [&](Client& cl) { cl.onSessionLost(); }, "net_sessionLost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen_doubles::reset();
        app->script.clear();
        multiplayerNotice = String();
        delete client;
        client = new Client(manager);
        std::string noticeAtSecondScreen = "<no second screen>";
        bool acted = false;
        everyFrame(60, [&] {
            WMultiSetup* screen = screen_doubles::multiScreen();
            if (screen && screen_doubles::counts().multiScreens == 1) {
                screen->onHost();
            } else if (!acted && screen_doubles::counts().lobbies == 1 && client->getClientWindow()) {
                acted = true;
                c.inLobby(*client);
            } else if (screen && screen_doubles::counts().multiScreens == 2) {
                noticeAtSecondScreen = multiplayerNotice.c_str();
                // The player's Cancel there.
                screen->close(WMultiSetup::closeLeft);
            }
        });
        EXPECT_EQ(startError([&] { client->start(1); }), "");
        EXPECT_EQ(screen_doubles::counts().lobbies, 1);
        EXPECT_EQ(screen_doubles::counts().multiScreens, 2);
        EXPECT_EQ(noticeAtSecondScreen, c.notice);
        EXPECT_EQ(client->lobbyEntered, 1);
        EXPECT_EQ(roots, 0);
    }
}

TEST_F(GameStartTest, ALostSessionDuringPlayEndsTheStart) {
    app->then([] { scriptWorld(); });
    closeRootWhenOpen([this] { client->onSessionLost(); }, 0x77);
    EXPECT_EQ(startError([&] { client->startFromSave(String("missions/start.mis")); }), "net_sessionLost");
}

TEST_F(GameStartTest, TheDummySetupShowsOneBoxForALaunchError) {
    WarningCapture lines;
    app->then([&] {
        // A second human, not ready: the launch is refused.
        client->server()->playerSlots.push_back(PlayerInfo());
        PlayerInfo& other = client->server()->playerSlots.back();
        other.used = other.human = 1;
        other.sessionKey = 999;
        other.playerId = 9;
    });
    // The box is modal; later frames close it.
    everyFrame(30, [this] {
        for (WWindow* w = manager->firstChild(); w; w = w->nextSibling())
            if (w != client && !dynamic_cast<Client*>(w)) w->requestClose(closeOk);
    });
    EXPECT_EQ(startError([&] { client->startFromSave(String("missions/start.mis")); }), "");
    size_t boxes = 0;
    for (const std::string& l : lines.all()) boxes += l.find("net_playersReady") != std::string::npos;
    EXPECT_EQ(boxes, 1u);
    EXPECT_EQ(roots, 0);
}

TEST_F(GameStartTest, TheDemoPlaysTheCampaignInOrderWithItsMovies) {
    twoMissionCampaign();
    std::vector<std::string> moviesWaiting, recordedMissions;
    closeRootWhenOpen([&] {
        moviesWaiting.push_back(std::string(queuedMovie.c_str()));
        // Each mission's replay names it: the lobby's one set-up named none.
        String named;
        if (client->recording.setup.size() >= Lobby::setupHeaderSize &&
            Lobby::missionName(client->recording.setup.data() + 4, named))
            recordedMissions.push_back(named.c_str());
        // The mission ends sending the squad on, with a movie.
        campaign.currentMission = String();
        queuedMovie = String("movie/none.bik");
    });
    WarningCapture quiet;
    EXPECT_EQ(startError([&] { client->start(3); }), "");
    EXPECT_EQ(rootMissions, (std::vector<std::string>{"missions/one.mis", "missions/two.mis"}));
    EXPECT_EQ(recordedMissions, rootMissions);
    // The first mission's movie played (and went) before the second began.
    EXPECT_EQ(moviesWaiting, (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(queuedMovie.isEmpty());
    EXPECT_EQ(campaign.coreMissions[1].state, 2);
}

// The server launches only with a mission: the demo names the campaign's
// first, and without one plays nothing (no refused launch, whose box would
// hold the hidden set-up window).
TEST_F(GameStartTest, TheDemoWithoutAMissionPlaysNothing) {
    campaign.currentMission = String();
    closeRootWhenOpen();
    WarningCapture lines;
    EXPECT_EQ(startError([&] { client->start(3); }), "");
    EXPECT_FALSE(lines.saw("net_noMission")) << lines.text();
    EXPECT_EQ(roots, 0);
    EXPECT_EQ(client->server()->launched, 0);
}

// Exit Game closes the Client while the demo's sequence is on the stack,
// with the mission's movie queued: the sequence ends there (no movie, no
// next mission), and the Client lives until it has returned.
TEST_F(GameStartTest, TheDemoEndsWhereExitGameClosedItsClient) {
    twoMissionCampaign();
    const Callback alive = makeCallback(static_cast<WWindow*>(client), &WWindow::closeWithCancel);
    closeRootWhenOpen([&] {
        queuedMovie = String("movie/none.bik");
        client->close(closeCancel);
    });
    WarningCapture quiet;
    EXPECT_EQ(startError([&] { client->start(3); }), "");
    EXPECT_NE(alive.target(), nullptr);
    EXPECT_EQ(rootMissions, (std::vector<std::string>{"missions/one.mis"}));
    EXPECT_TRUE(queuedMovie.isEmpty());
    EXPECT_EQ(campaign.coreMissions[1].state, 1);
    // Once the sequence has returned, the next frames delete it.
    app->script.clear();
    client->reset();
    app->idle(2);
    app->runScript();
    EXPECT_EQ(alive.target(), nullptr);
    client = nullptr;
}

// ---------------------------------------------------------------------------
// The window side

TEST_F(GameStartTest, ClientWindowsAreCentredInTheirParent) {
    struct Case {
        Size parent;
        int32_t width;
        Point at;
    };
    for (const Case& c : {Case{{1024, 768}, 800, {112, 84}}, Case{{800, 600}, 801, {0, 0}}}) {
        WWindow parent(nullptr, Rect{0, 0, c.parent.width, c.parent.height});
        auto* w = new Client::ClientWindow(&parent, Rect{0, 0, c.width, 600});
        EXPECT_EQ(w->topLeft().x, c.at.x);
        EXPECT_EQ(w->topLeft().y, c.at.y);
        parent.resize(Size{c.parent.width + 201, c.parent.height + 100});
        w->onParentResized(Size{c.parent.width + 201, c.parent.height + 100});
        EXPECT_EQ(w->topLeft().x, (c.parent.width + 201 - c.width) / 2);
        EXPECT_EQ(w->topLeft().y, c.at.y + 50);
    }
}

TEST_F(GameStartTest, TheClientFillsItsParentAndFindsItsClientWindow) {
    EXPECT_EQ(client->rect(), (Rect{0, 0, manager->width(), manager->height()}));
    EXPECT_EQ(client->getClientWindow(), nullptr);
    new WWindow(client, Rect{0, 0, 10, 10});
    auto* screen = new Client::ClientWindow(client, Rect{0, 0, 100, 100});
    EXPECT_EQ(client->getClientWindow(), screen);
    client->onParentResized(Size{640, 480});
    EXPECT_EQ(client->width(), 640);
}

TEST_F(GameStartTest, ClosingTheClientOpensTheMainMenuUnlessConnecting) {
    client->connecting = 1;
    client->requestClose(closeCancel);
    EXPECT_EQ(client->parent(), manager);
    for (WWindow* w = manager->firstChild(); w; w = w->nextSibling()) EXPECT_EQ(dynamic_cast<WMainMenu*>(w), nullptr);
    client->connecting = 0;
    client->requestClose(closeCancel);
    EXPECT_EQ(client->parent(), manager);
    int32_t menus = 0;
    for (WWindow* w = manager->firstChild(); w; w = w->nextSibling()) menus += dynamic_cast<WMainMenu*>(w) != nullptr;
    EXPECT_EQ(menus, 1);
}

}  // namespace
