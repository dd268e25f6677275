// The game set-up lobby over the in-process network: what a host and a
// guest see and may change, the default mission, Ready, Start, computer
// players and replays; and the title's road into multiplayer play.
#include <cstring>
#include <memory>

#include "tests/front/multi_setup_kit.h"
#include "model/options/options.h"
#include "play/gui/developer_keys.h"
#include "morvane/event/key_codes.h"
#include "model/net/lobby.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wcheck_box.h"
#include "front/wgame_setup.h"
#include "front/wmulti_setup.h"
#include "morvane/gui/wpicture.h"
#include "morvane/gui/wtext.h"
#include "support/demo_data.h"

namespace multi_test {
namespace {

class GameSetupTest : public MultiSetupTest {
protected:
    void TearDown() override {
        if (!hosting && localServer) delete localServer;
        localServer = nullptr;
        options.game = savedGame_;
        MultiSetupTest::TearDown();
    }
    void SetUp() override {
        MultiSetupTest::SetUp();
        savedGame_ = options.game;
    }
    // A server on the in-process network and a client joined to it under
    // the name; the client holds the server when it hosts.
    void gather(bool asHost, const char* name = "Rex") {
        hosting = asHost;
        localServer = new Server();
        localServer->openLocal();
        localServer->host(String("SinglePlayer"), String());
        client = new Client(manager);
        client->openLocal();
        client->join(String(), nullptr);
        std::strncpy(client->playerInfo.name, name, sizeof client->playerInfo.name - 1);
        client->sendPlayerInfo();
        if (asHost) client->setServer(localServer);
        pump();
    }
    void pump() {
        for (int i = 0; i < 4; ++i) {
            localServer->pump();
            client->pump();
        }
    }
    WGameSetup* open() {
        lobby = new WGameSetup(client, hosting ? localServer : nullptr);
        pump();
        return lobby;
    }
    std::vector<std::string> rowNames() {
        std::vector<std::string> out;
        for (WListItem* item : lobby->playerList()->items()) out.push_back(stdString(static_cast<WSetupItem*>(item)->name()));
        return out;
    }
    // The client (and the server with it) gone, for the next case.
    void dismiss() {
        client->close(closeCancel);
        frame();
        if (!hosting) delete localServer;
        localServer = nullptr;
    }
    bool closed() const { return lobby->stateFlags() & WWindow::queuedForDeletion; }

    Client* client = nullptr;
    Server* localServer = nullptr;
    WGameSetup* lobby = nullptr;
    bool hosting = false;

private:
    GameOptions savedGame_;
};

TEST_F(GameSetupTest, TheHostsControlsExistOnlyWithAServer) {
    const struct {
        bool host;
        size_t buttons;
        size_t checkBoxes;
    } cases[] = {{true, 6, 5}, {false, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host ? "host" : "guest");
        gather(c.host);
        open();
        EXPECT_EQ(childrenOf<WZEMButton>(lobby).size(), c.buttons);
        EXPECT_EQ(childrenOf<WZEMCheckBox>(lobby).size(), c.checkBoxes);
        EXPECT_EQ(lobby->startButton() != nullptr, c.host);
        EXPECT_EQ(rowNames(), (std::vector<std::string>{"Rex"}));
        frame();  // draws the rows
        lobby->onLeave();
        EXPECT_TRUE(closed());
        dismiss();
    }
}

// The replay switches are the developer's: hidden from players until
// Ctrl+F12 turns them on, in the lobby as on any menu screen.
TEST_F(GameSetupTest, TheDeveloperSwitchesShowOnlyAfterCtrlF12) {
    developerSwitchesShown() = false;
    gather(true);
    open();
    ASSERT_EQ(lobby->developerSwitches().size(), 6u);
    for (WWindow* w : lobby->developerSwitches()) EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(lobby->keyRelease(key::f12, 0, modifier::control | modifier::lcontrol));
    for (WWindow* w : lobby->developerSwitches()) EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(lobby->keyRelease(key::f12, 0, modifier::control));
    for (WWindow* w : lobby->developerSwitches()) EXPECT_FALSE(w->isVisible());
    developerSwitchesShown() = false;
    dismiss();
}

TEST_F(GameSetupTest, TheDefaultMissionComesFromTheUserFolder) {
    const struct {
        const char* name;
        const char* file;  // null: no file
        const char* shown;
    } cases[] = {{"keyed", "{def_mission} = {missions/demo1.mis}\n", "demo1"},
                 {"no key", "{other} = {missions/demo1.mis}\n", "<none>"},
                 {"outside the data folders", "{def_mission} = {/c:/own.mis}\n", "<none>"},
                 {"no file", nullptr, "<none>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((user / "def_mission.txt").c_str());
        if (c.file) user.write("def_mission.txt", c.file);
        gather(true);
        open();
        EXPECT_EQ(stdString(lobby->missionText()->text()), c.shown);
        EXPECT_EQ(stdString(client->missionFile), std::string(c.shown) == "<none>" ? "" : "missions/demo1.mis");
        dismiss();
    }
}

TEST_F(GameSetupTest, TheHostSetsOnlyAMissionEveryGuestCanLoad) {
    const struct {
        std::string path;
        bool shared;
    } cases[] = {{"", true},
                 {"missions/demo1.mis", true},
                 {"/C:/own.mis", false},
                 {"/home/someone/own.mis", false},
                 {"../missions/demo1.mis", false},
                 {"c:own.mis", false},
                 {"missions/" + std::string(250, 'm'), true},    // 259 characters
                 {"missions/" + std::string(251, 'm'), false}};  // would be cut
    gather(true);
    open();
    ASSERT_TRUE(lobby->setMission(String("missions/demo1.mis")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(WGameSetup::isSharedMission(String(c.path.c_str())), c.shared);
        if (c.shared) continue;
        EXPECT_FALSE(lobby->setMission(String(c.path.c_str())));
        EXPECT_EQ(stdString(localServer->missionFile), "missions/demo1.mis");
        EXPECT_EQ(stdString(lobby->missionText()->text()), "demo1");
    }
}

TEST_F(GameSetupTest, OnlyTheHostChangesTurnBasedAndEveryLobbyShowsItAndTheDifficulty) {
    options.game.turnBased = 0;
    options.game.difficulty = 2;
    gather(false);
    open();
    EXPECT_FALSE(lobby->turnBasedBox()->isChecked());
    EXPECT_NE(stdString(lobby->difficultyText()->text()).find(stdString(language.guiText.Find(String("optionsGame_gameDifficulty_hard")))),
              std::string::npos);
    // A guest's box is dimmed and a click on it changes nothing; a change
    // made anyway goes back at once.
    const Vec3 tint = lobby->turnBasedBox()->color();
    EXPECT_LT(tint.x, 1.0f);
    menu_test::click(lobby->turnBasedBox());
    flushEvents();
    EXPECT_FALSE(lobby->turnBasedBox()->isChecked());
    lobby->turnBasedBox()->setChecked(true, true);
    flushEvents();
    EXPECT_FALSE(lobby->turnBasedBox()->isChecked());
    EXPECT_EQ(Lobby::optionFlags(localServer->setupBlock) & Lobby::turnBasedFlag, 0u);
    // The host's sets bit 3 and every lobby hears it.
    localServer->setTurnBased(true);
    pump();
    EXPECT_TRUE(lobby->turnBasedBox()->isChecked());
}

TEST_F(GameSetupTest, TheHostsTurnBasedBoxSetsBit3) {
    gather(true);
    open();
    EXPECT_EQ(lobby->turnBasedBox()->color().x, 1.0f);
    menu_test::click(lobby->turnBasedBox());
    flushEvents();
    EXPECT_EQ(Lobby::optionFlags(localServer->setupBlock) & Lobby::turnBasedFlag, 8u);
    pump();
    EXPECT_EQ(Lobby::optionFlags(client->setupBlock) & Lobby::turnBasedFlag, 8u);
    EXPECT_TRUE(lobby->turnBasedBox()->isChecked());
}

TEST_F(GameSetupTest, StartWaitsForAMissionAndEveryHumanAndReadySendsTheSlot) {
    std::vector<std::string> shown;
    gather(true);
    open();
    const auto answerBox = [this, &shown] {
        app->then([this, &shown] {
            if (auto* box = dynamic_cast<WZEMMessageBox*>(manager->currentModal())) {
                std::string text;
                for (const TextLine& line : box->textList()->format()->lines) text += stdString(line.text);
                shown.push_back(text);
                box->close(16);
            }
        });
    };
    // No mission: refused with its reason before anything is launched.
    ASSERT_EQ(stdString(localServer->missionFile), "");
    lobby->readyBox()->setChecked(true, true);
    flushEvents();
    pump();
    answerBox();
    lobby->onStart();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(stdString(language.getErrorText(String(WGameSetup::noMissionKey)))), std::string::npos);
    EXPECT_NE(stdString(language.getErrorText(String(WGameSetup::noMissionKey))), WGameSetup::noMissionKey);
    EXPECT_EQ(localServer->launched, 0);
    EXPECT_FALSE(closed());
    ASSERT_TRUE(lobby->setMission(String("missions/demo1.mis")));
    lobby->readyBox()->setChecked(false, true);
    flushEvents();
    pump();

    answerBox();
    lobby->onStart();
    ASSERT_EQ(shown.size(), 2u);
    // The refusal names who holds the start.
    EXPECT_NE(shown[1].find(stdString(WGameSetup::filledText(WGameSetup::playersReadyKey, String("Rex")))),
              std::string::npos);
    EXPECT_NE(shown[1].find("Rex"), std::string::npos);
    EXPECT_FALSE(closed());
    for (bool ready : {true, false, true}) {
        SCOPED_TRACE(ready);
        lobby->readyBox()->setChecked(ready, true);
        flushEvents();
        pump();
        ASSERT_EQ(localServer->playerSlots.size(), 1u);
        EXPECT_EQ(localServer->playerSlots[0].launchReady != 0, ready);
    }
    lobby->onStart();
    pump();
    EXPECT_TRUE(closed());
}

TEST_F(GameSetupTest, ComputerPlayersStopAt16AndUnnamedSlotsTakeTheDefaultNames) {
    gather(true, "");
    open();
    for (int i = 0; i < 20; ++i) lobby->onAddAI();
    pump();
    EXPECT_EQ(localServer->playerSlots.size(), 16u);
    const std::vector<std::string> names = rowNames();
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names[0], "Unnamed");
    EXPECT_EQ(names[15], "Computer");
}

// Add computer shows while the mission has a place no player takes: never
// for a two-place mission with two players in the lobby, again once one
// goes; up to the lobby's 16 while no mission is chosen.
TEST_F(GameSetupTest, AddComputerShowsOnlyWhileTheMissionHasAFreePlace) {
    if (!demo_data_test::haveSet()) GTEST_SKIP() << demo_data_test::missingSet();
    // The set's two-place skirmish beside the menus' data.
    fileManager.setSearchPath(fileManager.searchPath() + String(";") + String(demo_data_test::coreFolder().c_str()));
    World* const before = theWorld;
    std::unique_ptr<World> world(new World());
    world->clear();
    theWorld = world.get();
    gather(true);
    open();
    ASSERT_TRUE(lobby->setMission(String("missions/skirmish.mis")));
    EXPECT_EQ(WGameSetup::missionPlaces(String("missions/skirmish.mis")), 2);
    WZEMButton* add = lobby->addComputerButton();
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isVisible());
    lobby->onAddAI();
    pump();
    EXPECT_EQ(localServer->playerSlots.size(), 2u);
    EXPECT_FALSE(add->isVisible());
    // A press that comes anyway adds nothing.
    lobby->onAddAI();
    pump();
    EXPECT_EQ(localServer->playerSlots.size(), 2u);
    // The computer's row, Kick player: a free place again.
    lobby->playerList()->selectIndex(1, false);
    lobby->onKick();
    pump();
    EXPECT_EQ(localServer->playerSlots.size(), 1u);
    EXPECT_TRUE(add->isVisible());
    ASSERT_TRUE(lobby->setMission(String()));
    for (int i = 0; i < 20; ++i) lobby->onAddAI();
    pump();
    EXPECT_EQ(localServer->playerSlots.size(), 16u);
    EXPECT_FALSE(add->isVisible());
    dismiss();
    theWorld = before;
}

// Each row says whose it is and whether that player is ready: the own row
// marked, a human's tick following its Ready, a computer always ready.
TEST_F(GameSetupTest, TheRowsMarkTheOwnPlayerAndWhoIsReady) {
    gather(true);
    open();
    lobby->onAddAI();
    pump();
    const auto rows = [this] {
        std::vector<std::pair<bool, bool>> out;  // own, ready
        for (WListItem* item : lobby->playerList()->items()) {
            auto* row = static_cast<WSetupItem*>(item);
            out.emplace_back(row->own(), row->ready());
        }
        return out;
    };
    using Rows = std::vector<std::pair<bool, bool>>;
    EXPECT_EQ(rows(), (Rows{{true, false}, {false, true}}));
    lobby->readyBox()->setChecked(true, true);
    flushEvents();
    pump();
    EXPECT_EQ(rows(), (Rows{{true, true}, {false, true}}));
    frame();  // draws the rows, the mark and the ticks
    EXPECT_FALSE(language.guiText.Find(String(WSetupItem::ownKey)).isEmpty());
    dismiss();
}

// Arrivals, departures and removals are told on the lobby's own two lines,
// the newest below, and no box opens over the lobby; the two lines lie
// clear of every control.
TEST_F(GameSetupTest, TheLobbysNoticesHaveTheirOwnLinesAndNoBox) {
    gather(true);
    open();
    PlayerInfo bob;
    std::strncpy(bob.name, "Bob", sizeof bob.name - 1);
    bob.playerId = 7;
    bob.human = 1;
    lobby->onLobbyChange(bob, true);
    lobby->onLobbyChange(bob, false);
    EXPECT_EQ(stdString(lobby->notice(0)), stdString(WGameSetup::filledText(WGameSetup::joinedKey, String("Bob"))));
    EXPECT_EQ(stdString(lobby->notice(1)), stdString(WGameSetup::filledText(WGameSetup::leftKey, String("Bob"))));
    lobby->onAddAI();
    pump();
    lobby->playerList()->selectIndex(1, false);
    lobby->onKick();
    pump();
    EXPECT_EQ(stdString(lobby->notice(0)), stdString(WGameSetup::filledText(WGameSetup::leftKey, String("Bob"))));
    EXPECT_EQ(stdString(lobby->notice(1)),
              stdString(WGameSetup::filledText(WGameSetup::removedKey, String("Computer"))));
    EXPECT_TRUE(childrenOf<WZEMMessageBox>(lobby).empty());
    const auto overlaps = [](const Rect& a, const Rect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    for (const Rect& line : WGameSetup::noticeRects)
        for (WWindow* c = lobby->firstChild(); c; c = c->nextSibling()) {
            if (dynamic_cast<WPicture*>(c) || dynamic_cast<WText*>(c)) continue;
            const Rect& r = c->rect();
            EXPECT_FALSE(overlaps(line, r)) << "a notice line over a control at " << r.left << "," << r.top;
        }
    dismiss();
}

TEST_F(GameSetupTest, AReplayWithoutATerminatedMissionNameIsRefused) {
    auto setupWith = [](const std::string& name, size_t size) {
        std::vector<uint8_t> message(size, 'x');
        const uint32_t type = 201;
        std::memcpy(message.data(), &type, 4);
        if (!name.empty() && size >= 4 + name.size() + 1) std::memcpy(message.data() + 4, name.c_str(), name.size() + 1);
        // No slots: the reader checks the message's size against the count.
        if (size >= 4 + 264 + 4) std::memset(message.data() + 4 + 264, 0, 4);
        return message;
    };
    // Each refusal with the key of its own words for the box.
    const struct {
        const char* name;
        std::vector<uint8_t> setup;
        bool loads;
        const char* fault;
    } cases[] = {{"short", setupWith("missions/r.mis", 4 + 200), false, "replay_damaged"},
                 {"unterminated", setupWith("", 4 + 264 + 4), false, "replay_damaged"},
                 {"of a mission outside the data", setupWith("../r.mis", 4 + 264 + 4), false,
                  "replay_missionOutside"},
                 {"named", setupWith("missions/r.mis", 4 + 264 + 4), true, ""}};
    gather(true);
    open();
    lobby->setMission(String("missions/before.mis"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recording replay;
        replay.setup = c.setup;
        {
            File* file = fileManager.open(String("/c:/replays.rep"), FILE_WRITE);
            ASSERT_NE(file, nullptr);
            BOStream out(file, Stream::Attach::adopt);
            ASSERT_TRUE(replay.save(out));
        }
        String fault;
        EXPECT_EQ(lobby->loadReplay(String("/c:/replays.rep"), &fault), c.loads);
        EXPECT_EQ(stdString(fault), c.fault);
        EXPECT_EQ(lobby->replay() != nullptr, c.loads);
        EXPECT_EQ(stdString(localServer->missionFile), c.loads ? "missions/r.mis" : "missions/before.mis");
    }
    // Files that are no replay of this version, and none at all.
    const struct {
        const char* name;
        std::string bytes;
        const char* fault;
    } files[] = {{"no replay", "not a replay at all", "replay_notAReplay"},
                 {"another version", std::string("<recording>\0" "9\0", 14), "replay_otherVersion"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        {
            File* file = fileManager.open(String("/c:/replays.rep"), FILE_WRITE);
            ASSERT_NE(file, nullptr);
            file->write(f.bytes.data(), int32_t(f.bytes.size()));
            file->release();
        }
        String fault;
        EXPECT_FALSE(lobby->loadReplay(String("/c:/replays.rep"), &fault));
        EXPECT_EQ(stdString(fault), f.fault);
    }
    String fault;
    EXPECT_FALSE(lobby->loadReplay(String("/c:/none.rep"), &fault));
    EXPECT_EQ(stdString(fault), "replay_notOpened");
    // The replay's mission by its title, never the file's path.
    EXPECT_EQ(stdString(lobby->missionText()->text()), "r (" + stdString(language.guiText.Find(String("gameSetupReplay"))) + ")");
}

TEST_F(GameSetupTest, TheTitlesMultiplayerButtonOpensTheScreenAndCancelReturns) {
    introPlayed = 1;
    WMenuManager* menus = makeMenus();
    WZEMButton* button = buttonOf(menus->screen(), "mainMenu_multiplayer");
    ASSERT_NE(button, nullptr);
    bool sawScreen = false;
    app->then([button] { click(button); });
    app->idle(2);
    app->then([this, &sawScreen] {
        auto* screen = dynamic_cast<WMultiSetup*>(manager->currentModal());
        sawScreen = screen != nullptr;
        if (screen) screen->onCancel();
    });
    app->idle(3);
    app->runScript();
    EXPECT_TRUE(sawScreen);
    EXPECT_NE(dynamic_cast<WDemoMain*>(menus->screen()), nullptr);
}

}  // namespace
}  // namespace multi_test
