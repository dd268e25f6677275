// The lobby: slots, ids, names, the set-up message, launch and start on the
// server; the set-up, the player list and the start on a client; the size
// checks of every lobby message on both sides; a leaver's units after launch.
#include <gtest/gtest.h>

#include <cstring>

#include "model/options/options.h"
#include "model/net/lobby.h"
#include "net_test_kit.h"
#include "support/warning_capture.h"

using namespace net_test;

namespace {

// Message 100 with the name and the launch-ready byte.
std::string infoMessage(const std::string& name, bool ready) {
    PlayerInfo slot;
    slot.launchReady = ready ? 1 : 0;
    std::memcpy(slot.name, name.data(), std::min<size_t>(name.size(), sizeof slot.name));
    uint8_t b[Lobby::slotSize];
    Lobby::packSlot(slot, b);
    return le32(GameMessage::playerInfo) + asString(b, sizeof b);
}

std::string nameOf(const PlayerInfo& slot) { return std::string(slot.name); }

// A server hosting the lobby on a PeerNetwork; peers join as the test says.
class LobbyServerTest : public ::testing::Test {
protected:
    LobbyServerTest() {
        net = PeerNetwork::create();
        server.addNetwork(net);
        net->release();
        server.host(String("Lobby"), String());
        server.missionFile = String(mission);
    }
    static constexpr const char* mission = "missions/lobby.mis";
    const Network::Peer* join() {
        const Network::Peer* p = net->addPeer();
        server.pump();
        return p;
    }
    // The messages of the type sent so far, in order.
    std::vector<PeerNetwork::Sent> sentOf(uint32_t type) const {
        std::vector<PeerNetwork::Sent> out;
        for (const auto& s : net->sent)
            if (typeOf(s.data) == type) out.push_back(s);
        return out;
    }
    std::vector<uint32_t> types() const {
        std::vector<uint32_t> out;
        for (const auto& s : net->sent) out.push_back(typeOf(s.data));
        return out;
    }
    // The slots of the last 201 sent.
    std::vector<PlayerInfo> lastSetup() const {
        const auto setups = sentOf(GameMessage::gameSetup);
        std::vector<PlayerInfo> out;
        if (setups.empty()) return out;
        const auto* p = reinterpret_cast<const uint8_t*>(setups.back().data.data());
        const uint32_t n = readLE32(p + 268);
        for (uint32_t i = 0; i < n; ++i) out.push_back(Lobby::unpackSlot(p + 272 + 67 * i));
        return out;
    }

    Server server;
    PeerNetwork* net = nullptr;
};

TEST_F(LobbyServerTest, NamesAreDefaultedAndCut) {
    const Network::Peer* a = join();
    const Network::Peer* b = join();
    net->deliver(a, infoMessage("", true));
    net->deliver(b, infoMessage(std::string(40, 'x'), false));
    EXPECT_EQ(server.addPlayerSlot(), 3u);
    const auto slots = lastSetup();
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(nameOf(slots[0]), "Unnamed");
    EXPECT_EQ(nameOf(slots[1]), std::string(31, 'x'));
    EXPECT_EQ(nameOf(slots[2]), "Computer");
    EXPECT_EQ(slots[0].human, 1);
    EXPECT_EQ(slots[2].human, 0);
    EXPECT_EQ(slots[2].sessionKey, 0u);
    // The info keeps the slot's own id and peer whatever the joiner wrote.
    EXPECT_EQ(slots[1].playerId, 2u);
    EXPECT_EQ(slots[1].sessionKey, b->id);
    EXPECT_EQ(slots[0].launchReady, 1);
}

// Each player its own side, whatever its info says: teams go by place in
// the list, so a side is the same whatever came and went before it (a
// computer added beside a guest who then left, or was kicked, is the second
// side, as one added to an empty lobby is); past the eight they are shared
// in turn.
TEST_F(LobbyServerTest, EachSlotIsDealtTheTeamOfItsPlace) {
    const auto teams = [this] {
        std::vector<uint16_t> out;
        for (const PlayerInfo& s : server.playerSlots) out.push_back(s.team);
        return out;
    };
    const Network::Peer* host = join();
    const Network::Peer* guest = join();
    PlayerInfo forged;
    forged.team = 1;
    uint8_t bytes[Lobby::slotSize];
    Lobby::packSlot(forged, bytes);
    net->deliver(guest, le32(GameMessage::playerInfo) + asString(bytes, sizeof bytes));
    const uint32_t computer = server.addPlayerSlot();
    EXPECT_EQ(teams(), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(lastSetup().back().team, 3);
    net->postLeft(guest);
    server.pump();
    EXPECT_EQ(teams(), (std::vector<uint16_t>{1, 2}));
    // Every peer hears the computer's new side before any launch.
    EXPECT_EQ(lastSetup().back().team, 2);
    // A kick goes as a leaving does.
    const Network::Peer* kicked = join();
    server.addPlayerSlot();
    EXPECT_EQ(teams(), (std::vector<uint16_t>{1, 2, 3, 4}));
    ASSERT_TRUE(server.removePlayer(server.playerSlots[2].playerId));
    net->postLeft(kicked);
    server.pump();
    EXPECT_EQ(teams(), (std::vector<uint16_t>{1, 2, 3}));
    ASSERT_TRUE(server.removePlayer(computer));
    EXPECT_EQ(teams(), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(lastSetup().back().team, 2);
    (void)host;
    while (server.playerSlots.size() < 10) server.addPlayerSlot();
    EXPECT_EQ(server.playerSlots[7].team, 8);
    EXPECT_EQ(server.playerSlots[8].team, 1);
    EXPECT_EQ(server.playerSlots[9].team, 2);
}

// Kick player: a computer's slot goes at once; a human hears 202, then the
// kick, and its slot goes as a leaver's does; nothing after the launch.
TEST_F(LobbyServerTest, RemovingAPlayerTellsItAndKicksIt) {
    const Network::Peer* a = join();
    const Network::Peer* b = join();
    net->deliver(a, infoMessage("A", true));
    net->deliver(b, infoMessage("B", true));
    const uint32_t computer = server.addPlayerSlot();
    EXPECT_FALSE(server.removePlayer(99));
    net->sent.clear();
    EXPECT_TRUE(server.removePlayer(computer));
    EXPECT_EQ(types(), std::vector<uint32_t>{201});
    ASSERT_EQ(lastSetup().size(), 2u);
    EXPECT_TRUE(net->kicked.empty());

    net->sent.clear();
    EXPECT_TRUE(server.removePlayer(2));
    ASSERT_EQ(net->sent.size(), 1u);
    EXPECT_EQ(net->sent[0].to, b->id);
    EXPECT_EQ(net->sent[0].data, le32(202));
    EXPECT_EQ(net->kicked, std::vector<uint32_t>{b->id});
    net->postLeft(b);
    server.pump();
    ASSERT_EQ(lastSetup().size(), 1u);
    EXPECT_EQ(nameOf(lastSetup()[0]), "A");

    const Network::Peer* c = join();
    net->deliver(c, infoMessage("C", true));
    server.launch();
    EXPECT_FALSE(server.removePlayer(3 + 1));
    EXPECT_EQ(server.playerSlots.size(), 2u);
}

TEST_F(LobbyServerTest, IdsAreNeverReusedAndAFullLobbyRefusesAfterSayingSo) {
    const Network::Peer* first = join();
    const Network::Peer* second = join();
    net->postLeft(second);
    server.pump();
    join();
    ASSERT_EQ(server.playerSlots.size(), 2u);
    EXPECT_EQ(server.playerSlots[0].playerId, 1u);
    EXPECT_EQ(server.playerSlots[1].playerId, 3u);
    (void)first;

    for (int i = 0; i < 14; ++i) join();
    ASSERT_EQ(server.playerSlots.size(), 16u);
    EXPECT_TRUE(net->kicked.empty());
    net->sent.clear();
    const Network::Peer* seventeenth = join();
    EXPECT_EQ(server.playerSlots.size(), 16u);
    ASSERT_EQ(net->sent.size(), 1u);
    EXPECT_EQ(net->sent[0].to, seventeenth->id);
    EXPECT_EQ(net->sent[0].data, le32(200) + le32(0));
    EXPECT_EQ(net->kicked, std::vector<uint32_t>{seventeenth->id});
    // Nothing it sent before the kick took effect is read.
    net->deliver(seventeenth, infoMessage("late", true));
    EXPECT_EQ(net->sent.size(), 1u);
}

TEST_F(LobbyServerTest, AJoinerAfterLaunchHearsIdZeroAndIsKicked) {
    const Network::Peer* a = join();
    net->deliver(a, infoMessage("A", true));
    server.launch();
    net->sent.clear();
    const Network::Peer* late = join();
    ASSERT_EQ(net->sent.size(), 1u);
    EXPECT_EQ(net->sent[0].data, le32(200) + le32(0));
    EXPECT_EQ(net->kicked, std::vector<uint32_t>{late->id});
    EXPECT_EQ(server.playerSlots.size(), 1u);
}

TEST_F(LobbyServerTest, LaunchChecksReadinessNumbersAndAnnounces) {
    const Network::Peer* a = join();
    const Network::Peer* b = join();
    net->deliver(a, infoMessage("A", true));
    server.addPlayerSlot();
    server.playerSlots[0].startReady = 1;
    // Refused, changing nothing and telling nobody: without a mission (every
    // player would only hear that it does not open), and while a human is
    // not ready.
    struct Refusal {
        const char* mission;
        bool bReady;
        const char* key;
    };
    for (const Refusal& r : {Refusal{"", true, "net_noMission"}, Refusal{mission, false, "net_playersReady"}}) {
        SCOPED_TRACE(r.key);
        net->deliver(b, infoMessage("B", r.bReady));
        server.missionFile = String(r.mission);
        net->sent.clear();
        try {
            server.launch();
            ADD_FAILURE() << "launched";
        } catch (const XNetwork& e) {
            EXPECT_EQ(e.what(), String(r.key));
        }
        EXPECT_EQ(server.launched, 0);
        EXPECT_EQ(server.playerSlots[0].startReady, 1);
        EXPECT_EQ(server.playerSlots[0].number, 0);
        EXPECT_TRUE(net->sent.empty());
    }

    net->deliver(b, infoMessage("B", true));
    server.missionFile = String(mission);
    net->sent.clear();
    server.launch();
    EXPECT_EQ(server.launched, 1);
    EXPECT_EQ(types(), (std::vector<uint32_t>{201, 203}));
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(server.playerSlots[i].number, i + 1);
        EXPECT_EQ(server.playerSlots[i].startReady, 0);
    }
    EXPECT_EQ(lastSetup()[2].number, 3);
    // Infos after the launch change nothing.
    net->sent.clear();
    net->deliver(a, infoMessage("renamed", true));
    EXPECT_TRUE(net->sent.empty());
}

TEST_F(LobbyServerTest, TheStartFollowsTheLastHumansReadyAfterLaunchOnly) {
    const Network::Peer* a = join();
    net->deliver(a, infoMessage("A", true));
    server.addPlayerSlot();
    // An early ready starts nothing.
    net->deliver(a, le32(204));
    EXPECT_EQ(server.started, 0);
    EXPECT_EQ(server.playerSlots[0].startReady, 0);
    server.launch();
    net->sent.clear();
    net->deliver(a, le32(204));
    EXPECT_EQ(server.started, 1);
    ASSERT_EQ(net->sent.size(), 1u);
    EXPECT_EQ(net->sent[0].to, 0u);
    EXPECT_EQ(net->sent[0].data, le32(204));
}

TEST_F(LobbyServerTest, TheSetupMessageLayout) {
    options.game.turnBased = 0;
    options.game.difficulty = 3;
    Server host;  // takes the options when the lobby opens
    PeerNetwork* hostNet = PeerNetwork::create();
    host.addNetwork(hostNet);
    hostNet->release();
    host.host(String("Layout"), String());
    const Network::Peer* a = hostNet->addPeer();
    const Network::Peer* b = hostNet->addPeer();
    host.pump();
    // A joiner is listed once its info has arrived.
    hostNet->deliver(a, infoMessage("A", false));
    hostNet->deliver(b, infoMessage("B", false));
    host.missionFile = String(std::string(300, 'm').c_str());
    hostNet->sent.clear();
    host.setTurnBased(true);
    ASSERT_EQ(hostNet->sent.size(), 1u);
    const std::string& m = hostNet->sent[0].data;
    ASSERT_EQ(m.size(), 406u);
    EXPECT_EQ(typeOf(m), 201u);
    EXPECT_EQ(m.substr(4, 259), std::string(259, 'm'));
    EXPECT_EQ(m[263], '\0');
    EXPECT_EQ(m.substr(264, 4), le32(0x8 | 3 << 4));
    EXPECT_EQ(m.substr(268, 4), le32(2));
    const auto* p = reinterpret_cast<const uint8_t*>(m.data());
    EXPECT_EQ(Lobby::unpackSlot(p + 272).playerId, 1u);
    EXPECT_EQ(Lobby::unpackSlot(p + 272 + 67).playerId, 2u);
    options.game = GameOptions();
}

TEST(LobbyFlags, DifficultyIsClampedIntoFourBits) {
    EXPECT_EQ(Lobby::makeOptionFlags(false, -2), 0u);
    EXPECT_EQ(Lobby::makeOptionFlags(true, 7), 0x8u | 7u << 4);
    EXPECT_EQ(Lobby::makeOptionFlags(false, 99), 15u << 4);
}

TEST_F(LobbyServerTest, LeaversBeforeAndAfterLaunch) {
    const Network::Peer* a = join();
    const Network::Peer* b = join();
    const Network::Peer* c = join();
    net->deliver(a, infoMessage("A", true));
    net->deliver(b, infoMessage("B", true));
    net->deliver(c, infoMessage("C", true));
    net->postLeft(b);
    server.pump();
    auto slots = lastSetup();
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(nameOf(slots[1]), "C");

    server.launch();
    net->deliver(a, le32(204));
    EXPECT_EQ(server.started, 0);
    // The last human the start waited for leaves: the game starts.
    net->sent.clear();
    net->postLeft(c);
    server.pump();
    EXPECT_EQ(types(), (std::vector<uint32_t>{201, 204}));
    EXPECT_EQ(server.started, 1);
    slots = lastSetup();
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(nameOf(slots[1]), "C");
    EXPECT_EQ(slots[1].sessionKey, 0u);
    EXPECT_EQ(slots[1].human, 0);
}

TEST_F(LobbyServerTest, MalformedLobbyMessagesKickTheirSender) {
    struct Case {
        const char* what;
        std::string message;
    };
    const Case cases[] = {
        {"info one byte short", infoMessage("A", true).substr(0, 70)},
        {"info one byte long", infoMessage("A", true) + "x"},
        {"ready with a tail", le32(204) + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WarningCapture warnings;
        const Network::Peer* p = join();
        net->sent.clear();
        net->kicked.clear();
        net->deliver(p, c.message);
        EXPECT_EQ(net->kicked, std::vector<uint32_t>{p->id});
        EXPECT_TRUE(net->sent.empty());
        EXPECT_TRUE(warnings.saw("player kicked"));
    }
}

// ---------------------------------------------------------------------------
// The client side

// A set-up message with the mission, the flags and the slots.
std::string setupMessage(const std::string& mission, uint32_t flags, const std::vector<PlayerInfo>& slots) {
    uint8_t block[Lobby::setupBlockSize] = {};
    std::memcpy(block, mission.data(), std::min<size_t>(mission.size(), Lobby::missionNameSize));
    Lobby::setOptionFlags(block, flags);
    std::string m = le32(201) + asString(block, sizeof block) + le32(uint32_t(slots.size()));
    for (const PlayerInfo& s : slots) {
        uint8_t b[Lobby::slotSize];
        Lobby::packSlot(s, b);
        m += asString(b, sizeof b);
    }
    return m;
}

PlayerInfo slotOf(uint32_t id, const char* name, bool human) {
    PlayerInfo s;
    s.used = 1;
    s.playerId = id;
    s.human = human ? 1 : 0;
    s.sessionKey = human ? 100 + id : 0;
    std::strncpy(s.name, name, sizeof s.name - 1);
    return s;
}

class LobbyClientTest : public world_test::WorldTest {
protected:
    void fromHost(const std::string& m) {
        c.net->post(nullptr, m);
        c.client.pump();
    }
    JoinedClient c;
};

TEST_F(LobbyClientTest, TheIdIsStoredAndAnsweredWithTheInfo) {
    std::strcpy(c.client.playerInfo.name, "Me");
    fromHost(le32(200) + le32(5));
    EXPECT_EQ(c.client.playerId, 5u);
    ASSERT_EQ(c.net->sent.size(), 1u);
    const std::string& m = c.net->sent[0].data;
    ASSERT_EQ(m.size(), 71u);
    EXPECT_EQ(typeOf(m), 100u);
    EXPECT_EQ(nameOf(Lobby::unpackSlot(reinterpret_cast<const uint8_t*>(m.data()) + 4)), "Me");
}

TEST_F(LobbyClientTest, TheRemovalNoticeEndsTheJoin) {
    fromHost(le32(202));
    EXPECT_EQ(c.client.failureKey(), String("net_removed"));
}

TEST_F(LobbyClientTest, IdZeroEndsTheJoin) {
    fromHost(le32(200) + le32(0));
    EXPECT_EQ(c.client.failureKey(), String("net_noNewPlayers"));
    EXPECT_TRUE(c.net->sent.empty());
}

TEST_F(LobbyClientTest, ASingleSlotIsNumberedOneAndTheSetupIsKept) {
    fromHost(setupMessage("missions/a.mis", 0x8, {slotOf(1, "Solo", true)}));
    ASSERT_EQ(c.client.players.size(), 1u);
    EXPECT_EQ(c.client.players[0].number, 1);
    EXPECT_EQ(c.client.missionFile, String("missions/a.mis"));
    EXPECT_EQ(Lobby::optionFlags(c.client.setupBlock), 0x8u);
    const std::string second = setupMessage("missions/a.mis", 0, {slotOf(1, "A", true), slotOf(2, "B", true)});
    fromHost(second);
    EXPECT_EQ(c.client.players[0].number, 0);
    // The recording keeps the latest set-up before the launch.
    EXPECT_EQ(std::string(c.client.recording.setup.begin(), c.client.recording.setup.end()), second);
}

TEST_F(LobbyClientTest, TheHostsRulesApplyAtLaunchAndLeaversAreAnnouncedOnce) {
    options.game.turnBased = 0;
    options.game.difficulty = 0;
    const uint32_t flags = Lobby::makeOptionFlags(true, 3);
    const std::string launched = setupMessage("m.mis", flags, {slotOf(1, "A", true), slotOf(2, "B", true)});
    fromHost(launched);
    EXPECT_EQ(options.game.turnBased, 0);
    fromHost(le32(203));
    EXPECT_EQ(options.game.turnBased, 1);
    EXPECT_EQ(options.game.difficulty, 3);

    WarningCapture warnings;
    world_test::RecordingHandler handler;
    world.handler = &handler;
    PlayerInfo gone = slotOf(2, "B", false);
    fromHost(setupMessage("m.mis", flags, {slotOf(1, "A", true), gone}));
    fromHost(setupMessage("m.mis", flags, {slotOf(1, "A", true), gone}));
    size_t lines = 0;
    for (const std::string& l : warnings.all()) lines += l.find("Player 2(B) left the game") != std::string::npos;
    EXPECT_EQ(lines, 1u);
    // The players see it: a line of the log, with its box, naming the leaver.
    std::vector<std::string> shown;
    for (const std::string& call : handler.calls)
        if (call.rfind("logMessage ", 0) == 0) shown.push_back(call);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("logMessage B", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find(" 1 "), std::string::npos) << shown[0];
    world.handler = nullptr;
    EXPECT_FALSE(c.client.failed());
    // The recording keeps the set-up of the launch.
    EXPECT_EQ(std::string(c.client.recording.setup.begin(), c.client.recording.setup.end()), launched);
    EXPECT_EQ(c.client.recording.playerList, std::vector<uint8_t>({203, 0, 0, 0}));
    EXPECT_TRUE(c.client.recording.start.empty());
    options.game = GameOptions();
}

// Before the launch every other human's arrival and departure reaches the
// lobby's window, once, after the list it shows has changed; this player's
// own first list and computer players are no news, and after the launch a
// leaver is the game's to tell.
TEST_F(LobbyClientTest, LobbyArrivalsAndDeparturesAreToldOnce) {
    struct Lobby : Client::ClientWindow {
        explicit Lobby(Client* c) : ClientWindow(c, Rect{0, 0, 800, 600}), client(c) {}
        void onLobbyChange(const PlayerInfo& slot, bool arrived) override {
            told.push_back(std::string(arrived ? "+" : "-") + slot.name + " of " +
                           std::to_string(client->players.size()));
        }
        Client* client;
        std::vector<std::string> told;
    };
    auto* lobby = new Lobby(&c.client);
    WarningCapture warnings;
    fromHost(le32(200) + le32(2));
    const PlayerInfo host = slotOf(1, "Host", true), me = slotOf(2, "Me", true), ai = slotOf(4, "AI", false);
    fromHost(setupMessage("m.mis", 0, {host, me}));
    EXPECT_TRUE(lobby->told.empty());
    fromHost(setupMessage("m.mis", 0, {host, me, slotOf(3, "Cleo", true), ai}));
    fromHost(setupMessage("m.mis", 0, {host, me, slotOf(3, "Cleo", true), ai}));
    fromHost(setupMessage("m.mis", 0, {host, me, ai}));
    EXPECT_EQ(lobby->told, (std::vector<std::string>{"+Cleo of 4", "-Cleo of 3"}));
    EXPECT_TRUE(warnings.saw("Player 3(Cleo) joined the lobby"));
    EXPECT_TRUE(warnings.saw("Player 3(Cleo) left the lobby"));
    fromHost(le32(203));
    fromHost(setupMessage("m.mis", 0, {slotOf(1, "Host", false), me, ai}));
    EXPECT_EQ(lobby->told.size(), 2u);
    lobby->close(0);
}

TEST_F(LobbyClientTest, AGuestPlaysTheHostsRulesForThatGameOnly) {
    const struct {
        const char* what;
        bool host;
        uint8_t turnBasedAfter;
        int32_t difficultyAfter;
    } cases[] = {{"guest: its own rules come back", false, 0, 1},
                 {"host: the set-up was its own", true, 1, 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        JoinedClient guest;
        if (k.host) guest.client.setServer(new Server());
        options.game.turnBased = 0;
        options.game.difficulty = 1;
        auto deliver = [&guest](const std::string& m) {
            guest.net->post(nullptr, m);
            guest.client.pump();
        };
        deliver(setupMessage("m.mis", Lobby::makeOptionFlags(true, 3), {slotOf(1, "A", true), slotOf(2, "B", true)}));
        deliver(le32(203));
        EXPECT_EQ(options.game.turnBased, 1);
        EXPECT_EQ(options.game.difficulty, 3);
        // A second list (a replay of the same game) keeps the first values held.
        deliver(le32(203));
        guest.client.reset();
        EXPECT_EQ(options.game.turnBased, k.turnBasedAfter);
        EXPECT_EQ(options.game.difficulty, k.difficultyAfter);
    }
    options.game = GameOptions();
}

TEST_F(LobbyClientTest, MalformedLobbyMessagesEndTheGame) {
    std::string unterminated = setupMessage(std::string(260, 'm'), 0, {});
    struct Case {
        const char* what;
        std::string message;
    };
    const Case cases[] = {
        {"id short", le32(200) + "abc"},
        {"set-up short", setupMessage("m", 0, {slotOf(1, "A", true)}).substr(0, 338)},
        {"set-up count over 16", setupMessage("m", 0, std::vector<PlayerInfo>(17, slotOf(1, "A", true)))},
        {"set-up count beyond the bytes", setupMessage("m", 0, {}).substr(0, 268) + le32(1)},
        {"mission unterminated", unterminated},
        {"mission outside the search path", setupMessage("../x.mis", 0, {})},
        {"list with a tail", le32(203) + "x"},
        {"start with a tail", le32(204) + "x"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        JoinedClient fresh;
        WarningCapture quiet;
        fresh.net->post(nullptr, k.message);
        fresh.client.pump();
        EXPECT_EQ(fresh.client.failureKey(), String("net_badMessage"));
        EXPECT_TRUE(fresh.client.players.empty());
    }
}

}  // namespace

// A joiner who leaves after launch: its slot stays, and nothing orders its
// units any more. Nothing the host batches names them, whoever sends it.
class LeaverAfterLaunchTest : public world_test::WorldTest {
protected:
    LeaverAfterLaunchTest() : hosted(world, 2) {
        mine = world_test::make<world_test::TestActor>("mine");
        theirs = world_test::make<world_test::TestActor>("theirs");
        mine->playerIndex = 1;
        theirs->playerIndex = 2;
    }
    void order(size_t peer, const CommandRecord& r) { hosted.net->deliver(hosted.peers[peer], commandMessage(r)); }
    // The records of the batches sent from now on, two frames' worth.
    std::vector<CommandRecord> nextBatches() {
        const size_t before = hosted.batches().size();
        hosted.server.tick(0.07f);
        hosted.server.tick(0.07f);
        std::vector<CommandRecord> out;
        const auto all = hosted.batches();
        for (size_t i = before; i < all.size(); ++i)
            for (const CommandRecord& r : recordsOf(all[i])) out.push_back(r);
        return out;
    }

    HostedServer hosted;
    world_test::TestActor* mine = nullptr;
    world_test::TestActor* theirs = nullptr;
};

TEST_F(LeaverAfterLaunchTest, ItsUnitsStand) {
    const CommandRecord ownMove = CommandRecord::make(CommandRecord::Move, mine->selfHandle);
    const CommandRecord theirMove = CommandRecord::make(CommandRecord::Move, theirs->selfHandle);
    // While it plays, its own orders go out.
    order(1, theirMove);
    ASSERT_EQ(nextBatches(), std::vector<CommandRecord>{theirMove});

    hosted.net->postLeft(hosted.peers[1]);
    hosted.server.pump();
    const PlayerInfo& slot = hosted.server.playerSlots[1];
    EXPECT_EQ(slot.human, 0);
    EXPECT_EQ(slot.sessionKey, 0u);
    // The departure itself goes out first, as every peer must run it.
    CommandRecord left = CommandRecord::make(CommandRecord::SideLeft, EntityHandle());
    left.setValue(slot.playerId);
    ASSERT_EQ(nextBatches(), std::vector<CommandRecord>{left});

    struct Case {
        const char* what;
        size_t peer;
        CommandRecord record;
        bool batched;
    };
    const Case cases[] = {
        {"the staying player's own unit", 0, ownMove, true},
        {"the staying player orders the leaver's unit", 0, theirMove, false},
        {"a late order over the leaver's old link", 1, theirMove, false},
        {"the leaver's unit made to stand", 0, CommandRecord::make(CommandRecord::Stand, theirs->selfHandle), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WarningCapture warnings;
        order(c.peer, c.record);
        EXPECT_EQ(nextBatches(), c.batched ? std::vector<CommandRecord>{c.record} : std::vector<CommandRecord>{});
        EXPECT_EQ(warnings.count() > 0, !c.batched);
        EXPECT_TRUE(hosted.net->kicked.empty());
    }
}

// The leaver's side leaves the map on every peer at the batch's frame: its
// members go, the staying side's stay; a peer cannot send the record itself;
// a human who left between launch and start is taken off at the start.
TEST_F(LeaverAfterLaunchTest, ItsSideLeavesTheMapThroughABatch) {
    world.players[1].members = {mine->selfHandle};
    world.players[2].members = {theirs->selfHandle};
    const EntityHandle mineHandle = mine->selfHandle, theirsHandle = theirs->selfHandle;
    CommandRecord forged = CommandRecord::make(CommandRecord::SideLeft, EntityHandle());
    forged.setValue(1);
    {
        WarningCapture warnings;
        order(1, forged);
        EXPECT_TRUE(nextBatches().empty());
        EXPECT_TRUE(warnings.saw("no such command"));
    }

    hosted.net->postLeft(hosted.peers[1]);
    hosted.server.pump();
    hosted.server.tick(0.07f);
    hosted.server.tick(0.07f);
    const std::vector<std::string> batches = hosted.batches();
    ASSERT_FALSE(batches.empty());
    JoinedClient peer;
    for (const std::string& b : batches) peer.net->deliver(nullptr, b);
    WarningCapture warnings;
    for (int i = 0; i < 8; ++i) {
        FixedClocks::realMs += 70;
        world.frame(FixedClocks::realMs, &peer.client, nullptr);
    }
    EXPECT_TRUE(world.players[2].members.empty());
    EntityHandle t = theirsHandle, m = mineHandle;
    EXPECT_EQ(world.entityFromHandle(t), world.nullEntity);
    EXPECT_NE(world.entityFromHandle(m), world.nullEntity);
    EXPECT_EQ(world.players[1].members.size(), 1u);
    EXPECT_TRUE(warnings.saw("Player 2(") && warnings.saw("left the map"));
    // The record is in the recording: a replay takes the side off again.
    bool recorded = false;
    for (const auto& b : peer.client.recording.batches)
        for (uint32_t i = 0; i < b->count(); ++i) recorded = recorded || b->record(i).type == CommandRecord::SideLeft;
    EXPECT_TRUE(recorded);
}

TEST_F(LobbyServerTest, AHumanWhoLeftBeforeTheStartIsTakenOffAtIt) {
    const Network::Peer* a = join();
    const Network::Peer* b = join();
    net->deliver(a, infoMessage("A", true));
    net->deliver(b, infoMessage("B", true));
    server.launch();
    net->postLeft(b);
    server.pump();
    EXPECT_EQ(server.pendingBatch().count(), 0u);
    net->deliver(a, le32(204));
    ASSERT_EQ(server.started, 1);
    ASSERT_EQ(server.pendingBatch().count(), 1u);
    const CommandRecord r = server.pendingBatch().record(0);
    EXPECT_EQ(r.type, CommandRecord::SideLeft);
    EXPECT_EQ(r.value(), 2u);
}
