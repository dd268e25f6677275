// Two machines in one process over the real transport on loopback (the
// host on a port the system gives, the listing through the loopback
// network's broadcast address): the host's screen hosts with a password,
// the guest's finds the session and joins with a wrong and then the right
// one, and afterwards the password is in neither the message history nor
// the log; the two lobbies, the mission or replay the host chooses in the
// file dialog reaching the guest, and the host's rules taken by the guest
// at launch.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include "tests/front/multi_setup_kit.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wtext.h"
#include "model/options/options.h"
#include "play/gui/wlog.h"
#include "model/net/lobby.h"
#include "model/net/server.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wfile_dialog.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/main/winmain.h"
#include "morvane/network/win32/dp_network.h"
#include "platform/dp_session.h"
#include "support/capture_file.h"
#include "support/warning_capture.h"
#include "front/wgame_setup.h"
#include "front/wmulti_setup.h"

namespace multi_test {
namespace {

constexpr const char* hostPassword = "Pw-7Kq2Zx";
constexpr const char* wrongPassword = "Px-3Vm8Lr";

// A set-up message 201 naming the mission, with no slots, as a replay
// records it.
std::vector<uint8_t> recordedSetup(const char* mission) {
    std::vector<uint8_t> message(4 + Lobby::setupBlockSize + 4, 0);
    const uint32_t type = 201;
    std::memcpy(message.data(), &type, 4);
    std::memcpy(message.data() + 4, mission, std::strlen(mission) + 1);
    return message;
}

class TwoMachinesTest : public MultiSetupTest {
protected:
    void SetUp() override {
        MultiSetupTest::SetUp();
        Client::tcpNetworkMaker() = nullptr;  // the real transport
        savedSettings_ = DPNetwork::settings();
        DPNetwork::settings().port = 0;
        DPNetwork::settings().peerTimeoutMs = 3000;
        DPNetwork::settings().broadcastAddress = String("127.255.255.255");
        // The program's reporter: warnings to the debug stream and the
        // message history.
        savedOutput_ = warningLog.output();
        savedHook_ = warningLineHook();
        savedHistory_ = WLog::messageHistory();
        WLog::messageHistory().clear();
        warningLog.setOutput(&warningOutput);
        setWarningLineHook([](const char* line) { WLog::addLine(String(line)); });
        oldDebug_ = getDebugStream();
        oldDebug_->addRef();
        debug.addRef();  // lives in the fixture
        setDebugStream(&debug);
        savedGame_ = options.game;
        // Missions and replays the file dialog finds on the search path.
        data.write("missions/duel.mis", "mission");
        data.write("missions/siege.mis", "mission");
        fileManager.setSearchPath(String((stdString(fileManager.searchPath()) + ";" + data.path()).c_str()));
    }
    void TearDown() override {
        MultiSetupTest::TearDown();  // the clients and the host's server go
        options.game = savedGame_;
        setDebugStream(oldDebug_);
        oldDebug_->release();
        warningLog.setOutput(savedOutput_);
        setWarningLineHook(savedHook_);
        WLog::messageHistory() = savedHistory_;
        DPNetwork::settings() = savedSettings_;
    }

    // Every machine's waiting messages (the guest's alone when asked),
    // until the condition holds; false after five seconds.
    bool pumpUntil(const std::function<bool()>& done, bool guestOnly = false) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            if (Server* s = host ? host->server() : nullptr) s->pump();
            if (host && !guestOnly) host->pump();
            if (guest) guest->pump();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            usleep(1000);
        }
    }

    // The host's multiplayer screen hosts "test" with the password under
    // the name "Hostess".
    void hostGame() {
        host = new Client(manager);
        host->connectTcp(String());
        auto* screen = new WMultiSetup(host, host);
        screen->nameBox()->setText(String("Hostess"));
        screen->onName(nullptr);
        app->then([this] {
            auto* box = dynamic_cast<WCreateServerBox*>(manager->currentModal());
            ASSERT_NE(box, nullptr);
            box->nameBox()->setText(String("test"));
            box->passwordBox()->setText(String(hostPassword));
            box->close(closeOk);
        });
        screen->onHost();
        ASSERT_NE(host->server(), nullptr);
        ASSERT_EQ(host->server()->networks().size(), 2u);
        auto* tcp = dynamic_cast<DPNetwork*>(host->server()->networks()[1]);
        ASSERT_NE(tcp, nullptr);
        port = tcp->boundPort();
        ASSERT_NE(port, 0);
        EXPECT_TRUE(screen->stateFlags() & WWindow::queuedForDeletion);
    }

    // The guest's multiplayer screen under the name "Guest"; its listing
    // without address asks the loopback broadcast address at the host's
    // port.
    void openGuest() {
        DPNetwork::settings().port = port;
        guest = new Client(manager);
        guest->connectTcp(String());
        guestScreen = new WMultiSetup(guest, guest);
        guestScreen->nameBox()->setText(String("Guest"));
        guestScreen->onName(nullptr);
    }
    // Whether the guest's lobby comes to hold `mission`.
    bool guestHasMission(const char* mission) {
        return pumpUntil([this, mission] { return stdString(guest->missionFile) == mission; });
    }
    bool guestListsOneSession() {
        return pumpUntil([this] {
            guestScreen->refreshServers();
            return guestScreen->sessionList()->items().size() == 1;
        });
    }
    const Network::Session& listed() const {
        return static_cast<WGameItem*>(guestScreen->sessionList()->items()[0])->session();
    }

    // Types the password into the next prompt, keeping whether it was masked.
    void typePassword(const char* password) {
        app->then([this, password] {
            auto* box = dynamic_cast<WJoinPasswordBox*>(manager->currentModal());
            ASSERT_NE(box, nullptr);
            masked.push_back(box->passwordBox()->isMasked());
            box->passwordBox()->setText(String(password));
            box->closeWithOk(nullptr);
        });
    }
    void answerErrorBox() {
        app->then([this] {
            shown.push_back(modalBoxText(manager));
            if (WWindow* m = manager->currentModal()) m->close(16);
        });
    }

    // Hosted, listed, joined with the right password at once, and both
    // lobbies open and listing both players.
    void gatherInLobbies() {
        ASSERT_NO_FATAL_FAILURE(hostGame());
        openGuest();
        ASSERT_TRUE(guestListsOneSession());
        guestScreen->sessionList()->selectIndex(0, false);
        typePassword(hostPassword);
        guestScreen->onJoin();
        ASSERT_TRUE(guestScreen->stateFlags() & WWindow::queuedForDeletion);
        hostLobby = new WGameSetup(host, host->server());
        guestLobby = new WGameSetup(guest, nullptr);
        ASSERT_TRUE(pumpUntil([this] { return guestLobby->playerList()->items().size() == 2; }));
    }

    // What the file dialog opened on, as "title @ folder [name] filter" (the
    // test's data folder as "<data>"); then accepts the name (or cancels).
    void answerFileDialog(const std::string& name) {
        app->then([this, name] {
            auto* dialog = dynamic_cast<WFileDialog*>(manager->currentModal());
            if (!dialog) {
                dialogs.push_back("<no file dialog>");
                return;
            }
            std::string folder = stdString(dialog->currentFolder());
            if (folder.rfind("/" + data.path(), 0) == 0) folder = "<data>" + folder.substr(data.path().size() + 1);
            // A data folder of no file yet names the first folder of the
            // search path; its listing is the merged one all the same.
            else if (stdString(fileManager.makeRelative(dialog->currentFolder())) == "missions") folder = "<data>/missions";
            dialogs.push_back(stdString(dialog->title()) + " @ " + folder + " [" +
                              stdString(dialog->nameBox()->getText()) + "] " + stdString(dialog->filter()));
            if (name.empty())
                dialog->requestClose(closeCancel);
            else
                dialog->acceptFile(String(name.c_str()));
        });
    }

    std::vector<std::string> rowNames(WGameSetup* lobby) {
        std::vector<std::string> out;
        for (WListItem* item : lobby->playerList()->items())
            out.push_back(stdString(static_cast<WSetupItem*>(item)->name()));
        return out;
    }
    bool closed(WWindow* w) const { return w->stateFlags() & WWindow::queuedForDeletion; }

    TempFolder data{"zem-multi-data"};
    CaptureFile debug;
    Client* host = nullptr;
    Client* guest = nullptr;
    WMultiSetup* guestScreen = nullptr;
    WGameSetup* hostLobby = nullptr;
    WGameSetup* guestLobby = nullptr;
    uint16_t port = 0;
    std::vector<bool> masked;
    std::vector<std::string> shown;
    std::vector<std::string> dialogs;

private:
    DPNetwork::Settings savedSettings_;
    Log::Output savedOutput_ = nullptr;
    WarningLineHook savedHook_ = nullptr;
    std::vector<String> savedHistory_;
    File* oldDebug_ = nullptr;
    GameOptions savedGame_;
};

TEST_F(TwoMachinesTest, AGuestFindsTheHostedSessionJoinsWithItsPasswordAndThePasswordIsNowhere) {
    ASSERT_NO_FATAL_FAILURE(hostGame());
    openGuest();
    // Through the loopback broadcast, with its name and the password flag.
    ASSERT_TRUE(guestListsOneSession());
    EXPECT_EQ(stdString(listed().name), "test");
    EXPECT_TRUE(listed().passwordRequired);
    // And at the typed address.
    const std::string address = "127.0.0.1:" + std::to_string(port);
    guestScreen->addressBox()->setText(String(address.c_str()));
    guestScreen->onAddress(nullptr);
    EXPECT_EQ(stdString(guest->network()->address), address);
    ASSERT_TRUE(guestListsOneSession());
    guestScreen->sessionList()->selectIndex(0, false);
    // The screen's refreshes while the player looks, each listing the
    // host's answers to a new query, keep the chosen session chosen.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(platform::dpQueryIntervalMs + 100);
        pumpUntil([&] { return std::chrono::steady_clock::now() > next; });
        guestScreen->refreshServers();
        EXPECT_EQ(guestScreen->sessionList()->selectedIndex(), 0);
        EXPECT_TRUE(guestScreen->joinButton()->isVisible());
    }

    typePassword(wrongPassword);
    answerErrorBox();
    typePassword(hostPassword);
    guestScreen->onJoin();
    EXPECT_EQ(masked, (std::vector<bool>{true, true}));
    EXPECT_EQ(shown, (std::vector<std::string>{errorText("net_incorrectPassword")}));
    ASSERT_TRUE(closed(guestScreen));
    EXPECT_TRUE(guest->isConnected());

    hostLobby = new WGameSetup(host, host->server());
    guestLobby = new WGameSetup(guest, nullptr);
    ASSERT_TRUE(pumpUntil([this] { return rowNames(guestLobby).size() == 2 && rowNames(hostLobby).size() == 2; }));
    EXPECT_EQ(rowNames(hostLobby), (std::vector<std::string>{"Hostess", "Guest"}));
    EXPECT_EQ(rowNames(guestLobby), rowNames(hostLobby));
    frame();  // both lobbies drawn

    // Neither password in the history, the log (the warnings' debug
    // stream, the crash log's source) or the options file.
    Log::reportTo(warningLog, "test", 1, "the log works");
    ASSERT_FALSE(WLog::messageHistory().empty());
    ASSERT_NE(debug.text.find("the log works"), std::string::npos);
    std::string history;
    for (const String& line : WLog::messageHistory()) history += stdString(line);
    ASSERT_TRUE(options.saveConfig());
    const std::string config = user.read("zem.cfg");
    ASSERT_FALSE(config.empty());
    for (const char* password : {hostPassword, wrongPassword}) {
        SCOPED_TRACE(password);
        EXPECT_EQ(history.find(password), std::string::npos);
        EXPECT_EQ(debug.text.find(password), std::string::npos);
        EXPECT_EQ(config.find(password), std::string::npos);
    }
}

TEST_F(TwoMachinesTest, TheListedPlayerCountFollowsPlayersJoiningAndLeaving) {
    ASSERT_NO_FATAL_FAILURE(hostGame());
    openGuest();
    // A third machine that only watches the list.
    auto* watcher = new Client(manager);
    watcher->connectTcp(String());
    auto* watching = new WMultiSetup(watcher, watcher);
    // A first answer may come before the host's server has published (the
    // transport's own count stands in then): only a published count counts.
    auto watchedCount = [&](const char* count) {
        return pumpUntil([&] {
            watching->refreshServers();
            const auto& rows = watching->sessionList()->items();
            if (rows.size() != 1) return false;
            const Network::Session& s = static_cast<WGameItem*>(rows[0])->session();
            return s.userWords[Lobby::listedMostWord] == 16 && stdString(WGameItem::playersText(s)) == count;
        });
    };
    // The host alone.
    ASSERT_TRUE(watchedCount("1/16"));

    ASSERT_TRUE(guestListsOneSession());
    guestScreen->sessionList()->selectIndex(0, false);
    typePassword(hostPassword);
    guestScreen->onJoin();
    ASSERT_TRUE(closed(guestScreen));
    EXPECT_TRUE(watchedCount("2/16"));
    // A computer player takes a place too.
    hostLobby = new WGameSetup(host, host->server());
    hostLobby->onAddAI();
    EXPECT_TRUE(watchedCount("3/16"));
    frame();  // the watcher's row drawn with its count
    guest->leave();
    EXPECT_TRUE(watchedCount("2/16"));
}

TEST_F(TwoMachinesTest, TheMissionAndTheReplayTheHostChoosesInTheFileDialogReachTheGuest) {
    ASSERT_NO_FATAL_FAILURE(gatherInLobbies());
    // No mission yet: the dialog opens on "missions/".
    answerFileDialog("duel.mis");
    hostLobby->onChooseMission();
    EXPECT_EQ(stdString(host->server()->missionFile), "missions/duel.mis");
    // Both lobbies name it by its title, never by its path.
    EXPECT_EQ(stdString(hostLobby->missionText()->text()), "duel");
    ASSERT_TRUE(guestHasMission("missions/duel.mis"));
    EXPECT_EQ(stdString(guestLobby->missionText()->text()), "duel");

    // Then on the current mission; a cancel changes nothing.
    answerFileDialog("");
    hostLobby->onChooseMission();
    EXPECT_EQ(stdString(host->server()->missionFile), "missions/duel.mis");

    // A replay in the user folder's replays, where the game saves them.
    Recording replay;
    replay.setup = recordedSetup("missions/siege.mis");
    {
        File* file = fileManager.open(String("/c:/replays/last.rep"), FILE_WRITE);
        ASSERT_NE(file, nullptr);
        BOStream out(file, Stream::Attach::adopt);
        ASSERT_TRUE(replay.save(out));
    }
    answerFileDialog("last.rep");
    hostLobby->onReplay();
    ASSERT_NE(hostLobby->replay(), nullptr) << ::testing::PrintToString(dialogs);
    EXPECT_EQ(stdString(host->server()->missionFile), "missions/siege.mis");
    // The host's lobby names the replay's mission as a replay, the guest's
    // the mission.
    EXPECT_EQ(stdString(hostLobby->missionText()->text()),
              "siege (" + stdString(language.guiText.Find(String("gameSetupReplay"))) + ")");
    ASSERT_TRUE(guestHasMission("missions/siege.mis"));
    EXPECT_EQ(stdString(guestLobby->missionText()->text()), "siege");

    // Choosing a mission again drops the replay.
    answerFileDialog("duel.mis");
    hostLobby->onChooseMission();
    EXPECT_EQ(hostLobby->replay(), nullptr);
    EXPECT_EQ(stdString(hostLobby->missionText()->text()), "duel");
    ASSERT_TRUE(guestHasMission("missions/duel.mis"));

    // A damaged replay is said in a box; the mission stays.
    {
        File* file = fileManager.open(String("/c:/replays/bad.rep"), FILE_WRITE);
        ASSERT_NE(file, nullptr);
        file->write("<recording>\0" "3\0damaged", 20);
        file->finish();
        file->release();
    }
    answerFileDialog("bad.rep");
    // Wrapping decides where the lines break: compared without blanks.
    const auto solid = [](const std::string& text) {
        std::string out;
        for (char c : text)
            if (c != ' ' && c != '\n') out += c;
        return out;
    };
    std::string said;
    app->then([&] {
        if (auto* box = dynamic_cast<WZEMMessageBox*>(manager->currentModal()))
            for (const TextLine& line : box->textList()->format()->lines) said += solid(stdString(line.text));
        if (WWindow* m = manager->currentModal()) m->close(closeOk);
    });
    {
        // The log holds the fault in words, never the box's text key.
        WarningCapture logged;
        hostLobby->onReplay();
        EXPECT_TRUE(logged.saw("is damaged")) << logged.text();
        EXPECT_FALSE(logged.saw("replay_damaged")) << logged.text();
    }
    const String expected = language.getErrorText(String("replay_damaged"));
    EXPECT_NE(expected, String("replay_damaged")) << "the error tables did not load";
    EXPECT_NE(said.find(solid(stdString(expected))), std::string::npos) << said;
    EXPECT_EQ(hostLobby->replay(), nullptr);
    EXPECT_EQ(stdString(host->server()->missionFile), "missions/duel.mis");
    EXPECT_EQ(stdString(hostLobby->missionText()->text()), "duel");
    EXPECT_FALSE(guest->failed());

    // Choose mission stays in the missions' folder and names the current
    // one by its title.
    const std::string choose = stdString(language.guiText.Find(String("gameSetupChooseMission")));
    EXPECT_EQ(dialogs, (std::vector<std::string>{choose + " @ <data>/missions [] mis",
                                                 choose + " @ <data>/missions [duel] mis",
                                                 stdString(language.guiText.Find(String("gameSetupReplay"))) +
                                                     " @ /C:/replays [] rep",
                                                 choose + " @ <data>/missions [siege] mis",
                                                 stdString(language.guiText.Find(String("gameSetupReplay"))) +
                                                     " @ /C:/replays [] rep"}));
}

// A new lobby starts with the mission the data names (the user folder's
// own default first), which every lobby shows by its title; the file dialog
// then opens on it.
TEST_F(TwoMachinesTest, ANewLobbyStartsWithTheDataDefaultMissionUnlessTheUserNamesOne) {
    data.write("def_mission.txt", "{def_mission} = {missions/siege.mis}\n");
    user.write("def_mission.txt", "{def_mission} = {missions/duel.mis}\n");
    ASSERT_NO_FATAL_FAILURE(gatherInLobbies());
    EXPECT_EQ(stdString(host->server()->missionFile), "missions/duel.mis");
    EXPECT_EQ(stdString(hostLobby->missionText()->text()), "duel");
    ASSERT_TRUE(pumpUntil([this] { return stdString(guestLobby->missionText()->text()) == "duel"; }));

    // Without the user's, the data's.
    std::remove((user / "def_mission.txt").c_str());
    hostLobby->onLeave();
    hostLobby = new WGameSetup(host, host->server());
    EXPECT_EQ(stdString(host->server()->missionFile), "missions/siege.mis");
    EXPECT_EQ(stdString(hostLobby->missionText()->text()), "siege");
    ASSERT_TRUE(guestHasMission("missions/siege.mis"));
    ASSERT_TRUE(pumpUntil([this] { return stdString(guestLobby->missionText()->text()) == "siege"; }));
    answerFileDialog("");
    hostLobby->onChooseMission();
    EXPECT_EQ(dialogs, (std::vector<std::string>{stdString(language.guiText.Find(String("gameSetupChooseMission"))) +
                                                 " @ <data>/missions [siege] mis"}));

    // The user's key with no value names no mission, whatever the data's.
    user.write("def_mission.txt", "{def_mission} = {}\n");
    hostLobby->onLeave();
    hostLobby = new WGameSetup(host, host->server());
    EXPECT_EQ(stdString(host->server()->missionFile), "");
    EXPECT_EQ(stdString(hostLobby->missionText()->text()), "<none>");
}

TEST_F(TwoMachinesTest, AMissionOutsideTheDataFoldersIsRefusedOnTheHostAndTheGuestStays) {
    ASSERT_NO_FATAL_FAILURE(gatherInLobbies());
    answerFileDialog("duel.mis");
    hostLobby->onChooseMission();
    ASSERT_TRUE(guestHasMission("missions/duel.mis"));

    // The dialog stays in the missions' folder: a path into the user
    // folder is not found there, and the mission stays.
    user.write("own.mis", "mission");
    app->then([this] {
        auto* dialog = dynamic_cast<WFileDialog*>(manager->currentModal());
        ASSERT_NE(dialog, nullptr);
        dialog->enterPath(String("/C:/own.mis"));
        EXPECT_EQ(dialog->closeCode(), 0) << "the dialog stays open";
        dialog->requestClose(closeCancel);
    });
    bool refused = false;
    app->then([&] {
        auto* box = dynamic_cast<WMessageBox*>(manager->currentModal());
        refused = box && box->title() == String("Error");
        if (WWindow* m = manager->currentModal()) m->close(16);
    });
    hostLobby->onChooseMission();
    EXPECT_TRUE(refused) << "the dialog's own \"not found\" box";
    EXPECT_EQ(stdString(host->server()->missionFile), "missions/duel.mis");
    EXPECT_EQ(stdString(hostLobby->missionText()->text()), "duel");

    // Nothing went out that the guest would refuse: it takes the next one.
    answerFileDialog("siege.mis");
    hostLobby->onChooseMission();
    ASSERT_TRUE(guestHasMission("missions/siege.mis"));
    EXPECT_FALSE(guest->failed());
    EXPECT_FALSE(closed(guestLobby));
}

TEST_F(TwoMachinesTest, AGuestLeavingTheLobbyGoesFromTheHostsList) {
    ASSERT_NO_FATAL_FAILURE(gatherInLobbies());
    guestLobby->onLeave();
    EXPECT_TRUE(closed(guestLobby));
    // The multiplayer start returns and the menus delete its Client.
    guest->close(closeCancel);
    guest = nullptr;
    frame();
    ASSERT_TRUE(pumpUntil([this] { return rowNames(hostLobby).size() == 1; }));
    EXPECT_EQ(rowNames(hostLobby), (std::vector<std::string>{"Hostess"}));
    EXPECT_FALSE(closed(hostLobby));
    EXPECT_FALSE(host->failed());
}

TEST_F(TwoMachinesTest, TheHostLeavingTheLobbyClosesTheGuestsSayingTheHostEndedIt) {
    ASSERT_NO_FATAL_FAILURE(gatherInLobbies());
    hostLobby->onLeave();
    host->close(closeCancel);  // its server and networks go with it
    host = nullptr;
    frame();
    ASSERT_TRUE(pumpUntil([this] { return closed(guestLobby); }));
    // The multiplayer start throws it and the title screen shows its text:
    // the host went on purpose, so the connection was not lost.
    EXPECT_EQ(stdString(guest->failureKey()), "net_hostEnded");
}

TEST_F(TwoMachinesTest, TheGuestPlaysTheHostsTurnBasedRuleAndDifficulty) {
    options.game.difficulty = 3;  // the host's, when it hosts
    ASSERT_NO_FATAL_FAILURE(gatherInLobbies());
    hostLobby->turnBasedBox()->setChecked(true, true);
    flushEvents();
    ASSERT_TRUE(pumpUntil([this] { return guestLobby->turnBasedBox()->isChecked(); }));
    EXPECT_EQ(stdString(guestLobby->difficultyText()->text()),
              stdString(hostLobby->difficultyText()->text()));
    EXPECT_NE(stdString(guestLobby->difficultyText()->text()).find(
                  stdString(language.guiText.Find(String("optionsGame_gameDifficulty_insane")))),
              std::string::npos);

    for (WGameSetup* lobby : {hostLobby, guestLobby}) lobby->readyBox()->setChecked(true, true);
    flushEvents();
    ASSERT_TRUE(pumpUntil([this] {
        for (const PlayerInfo& slot : host->server()->playerSlots)
            if (!slot.launchReady) return false;
        return true;
    }));
    ASSERT_TRUE(hostLobby->setMission(String("missions/duel.mis")));
    hostLobby->onStart();
    // The guest's own rules until the player list arrives.
    options.game.turnBased = 0;
    options.game.difficulty = 1;
    ASSERT_TRUE(pumpUntil([this] { return closed(guestLobby); }, true));
    EXPECT_EQ(options.game.turnBased, 1);
    EXPECT_EQ(options.game.difficulty, 3);
    ASSERT_TRUE(pumpUntil([this] { return closed(hostLobby); }));
}

}  // namespace
}  // namespace multi_test
