// The server: batches through the network, the records it takes, chat,
// checksum frames and malformed messages from joiners.
#include <gtest/gtest.h>

#include "net_test_kit.h"
#include "model/script/interface_events.h"
#include "support/warning_capture.h"

using namespace net_test;
using namespace world_test;

namespace {

// An actor of a World player that may carry one item.
class Holder : public TestActor {
public:
    // The null check matters: carried starts null, so without it an actor with empty hands would
    // claim to hold the null handle.
    bool hasInInventory(EntityHandle h) override { return !carried.isNull() && h == carried; }
    EntityHandle carried;
};

class ServerTest : public WorldTest {
protected:
    // Player indexes are one more than peer indexes: peers[0] plays mine as player 1, peers[1]
    // plays theirs as player 2. The weapon has no player index set here; it is tied to player 2
    // only through what theirs carries.
    ServerTest() : hosted(world, 2) {
        mine = make<Holder>("mine");
        theirs = make<Holder>("theirs");
        weapon = make<TestEntity>("weapon");
        mine->playerIndex = 1;
        theirs->playerIndex = 2;
        theirs->carried = weapon->selfHandle;
    }
    // A record from peer i (0 or 1).
    void order(size_t peer, const CommandRecord& r) { hosted.net->deliver(hosted.peers[peer], commandMessage(r)); }
    // Runs one 0.07 s frame, and only odd frames send. On a fresh clock one call sends a batch;
    // after that it takes two calls to get the next one.
    void sendNextBatch() { hosted.server.tick(0.07f); }
    // An empty result can mean that no batch has gone out yet or that the newest one holds no
    // records. If no new batch was sent, the earlier one is returned again, so tests must tick far
    // enough first.
    std::vector<CommandRecord> lastBatch() {
        const auto all = hosted.batches();
        return all.empty() ? std::vector<CommandRecord>{} : recordsOf(all.back());
    }

    HostedServer hosted;
    Holder* mine = nullptr;
    Holder* theirs = nullptr;
    TestEntity* weapon = nullptr;
};

TEST_F(ServerTest, ClockSendsBatchesThroughTheNetwork) {
    Server& s = hosted.server;
    s.started = 0;
    s.tick(1.0f);
    EXPECT_TRUE(hosted.batches().empty());
    s.started = 1;
    s.resetClock();
    s.tick(1.0f);
    ASSERT_EQ(hosted.batches().size(), 1u);
    // The first tick counted only 0.1 s of its 1.0, so this one brings the clock to 0.15 s, past
    // the third frame at 0.14 s.
    s.tick(0.05f);
    const auto batches = hosted.batches();
    ASSERT_EQ(batches.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Empty batches go out too: 24 bytes, frames 1 then 3.
        EXPECT_EQ(batches[i].size(), 24u);
        // The last 8 of the 24 bytes hold two little-endian numbers, the later frame first: 3 then
        // 1 for the first batch, 5 then 3 for the second.
        EXPECT_EQ(batches[i].substr(16), le32(uint32_t(3 + 2 * i)) + le32(uint32_t(1 + 2 * i)));
    }
    EXPECT_EQ(hosted.net->sent.back().to, 0u);
}

TEST_F(ServerTest, RecordsFromTwoPeersShareABatchInArrivalOrder) {
    CommandRecord a = CommandRecord::make(CommandRecord::Stand, theirs->selfHandle);
    CommandRecord b = CommandRecord::make(CommandRecord::Crouch, mine->selfHandle);
    // Peer 1 sends first, so a batch sorted by peer or player would fail the comparison below.
    order(1, a);
    order(0, b);
    sendNextBatch();
    EXPECT_EQ(lastBatch(), (std::vector<CommandRecord>{a, b}));
    sendNextBatch();  // frame 2: no batch
    sendNextBatch();
    EXPECT_TRUE(lastBatch().empty());
}

// A new game on the same server: what the game before left waiting (the
// close of its text box as its window went) reaches no batch of the next.
TEST_F(ServerTest, ANewGameDropsTheRecordsOfTheGameBefore) {
    CommandRecord closed = CommandRecord::make(CommandRecord::InterfaceEvent, EntityHandle());
    closed.setValue(InterfaceEvent::tutorBoxClosed);
    // Fills the waiting batch to its limit, so that the next record has to wait outside it. The
    // reset must then clear both places.
    for (uint32_t i = 0; i < CommandBatch::maxRecords; ++i) order(0, closed);
    order(0, closed);  // carried past the full batch
    hosted.server.resetClock();
    const CommandRecord stand = CommandRecord::make(CommandRecord::Stand, mine->selfHandle);
    order(0, stand);
    // One call is enough, because the reset clock starts again at frame 1, which sends.
    sendNextBatch();
    EXPECT_EQ(lastBatch(), std::vector<CommandRecord>{stand});
    sendNextBatch();
    // This reaches frame 3, whose batch would hold the carried record if the reset had kept it.
    sendNextBatch();
    EXPECT_TRUE(lastBatch().empty());
}

TEST_F(ServerTest, MoreThanABatchIsCarriedInOrder) {
    std::vector<CommandRecord> sent;
    for (uint32_t i = 0; i < 1001; ++i) {
        CommandRecord r = CommandRecord::make(CommandRecord::Move, mine->selfHandle);
        // A different x for each record makes any swap, loss or repeat show up in the comparison.
        r.point = Vec3(float(i), 0.0f, 0.0f);
        order(0, r);
        sent.push_back(r);
    }
    sendNextBatch();
    const auto first = lastBatch();
    ASSERT_EQ(first.size(), 1000u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), sent.begin()));
    // 24 bytes of header and 1000 records of 30 bytes each make 30024.
    EXPECT_EQ(hosted.batches().back().size(), 30024u);
    sendNextBatch();
    sendNextBatch();
    // Record 1001 goes out alone in the frame 3 batch, neither lost nor sent twice.
    EXPECT_EQ(lastBatch(), (std::vector<CommandRecord>{sent.back()}));
}

TEST_F(ServerTest, RecordsOfOtherPlayersUnitsAreDropped) {
    CommandRecord move = CommandRecord::make(CommandRecord::Move, mine->selfHandle);
    CommandRecord stolenMove = CommandRecord::make(CommandRecord::Move, theirs->selfHandle);
    CommandRecord theirWeapon = CommandRecord::make(CommandRecord::CycleWeaponMode, weapon->selfHandle);
    // This record and the next name the sender's own actor, so only their type can be the reason
    // for refusing them.
    CommandRecord unused = CommandRecord::make(27, mine->selfHandle);
    CommandRecord unknown = CommandRecord::make(30, mine->selfHandle);
    struct Case {
        const char* name;
        CommandRecord record;
        bool started;
        bool batched;
    } cases[] = {
        {"own actor", move, true, true},
        {"another player's actor", stolenMove, true, false},
        {"a weapon another player's actor holds", theirWeapon, true, false},
        {"before the start", move, false, false},
        {"type 27", unused, true, false},
        {"type 30", unknown, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WarningCapture warnings;
        // The flag is off only while the record arrives, so the case tests the check on arrival.
        // It goes back on before the ticks, as a stopped clock would send nothing.
        hosted.server.started = c.started;
        order(0, c.record);
        hosted.server.started = 1;
        // Two frames in a row contain exactly one that sends, so each case gets a batch of its own
        // and an empty result is not left over from the case before.
        sendNextBatch();
        sendNextBatch();
        EXPECT_EQ(lastBatch(), c.batched ? std::vector<CommandRecord>{c.record} : std::vector<CommandRecord>{});
        EXPECT_EQ(warnings.saw("dropped"), !c.batched);
        // A well-formed record that is refused costs the sender only that record, not the
        // connection.
        EXPECT_TRUE(hosted.net->kicked.empty());
    }
    // The weapon's own holder may cycle it.
    order(1, theirWeapon);
    sendNextBatch();
    sendNextBatch();
    EXPECT_EQ(lastBatch(), std::vector<CommandRecord>{theirWeapon});
}

TEST_F(ServerTest, InterfaceEventsAreCheckedBeforeTheyAreBatched) {
    auto event = [](uint32_t code, uint32_t argument, EntityHandle target) {
        CommandRecord r = CommandRecord::make(CommandRecord::InterfaceEvent, EntityHandle());
        // The code sits in the low byte and the argument above it: code 5 with argument 11 gives 5
        // + 256 * 11 = 2821.
        r.setValue(code + 256 * argument);
        r.target = target;
        return r;
    };
    // Codes 4, 7 and 8 are tried with a member of the other player and must be refused, while code
    // 5 is accepted even with a weapon that player holds. Arguments 11 and 12 mark the two sides
    // of the limit for code 5.
    struct Case {
        const char* name;
        CommandRecord record;
        bool batched;
    } cases[] = {
        {"tutor box closed", event(1, 0, {}), true},
        {"dialog mode 11", event(5, 11, weapon->selfHandle), true},
        {"dialog mode 12", event(5, 12, {}), false},
        {"code 0", event(0, 0, {}), false},
        {"code 9", event(9, 0, {}), false},
        {"right-click on an own member", event(4, 0, mine->selfHandle), true},
        {"right-click on another player's member", event(4, 0, theirs->selfHandle), false},
        {"character change of another player's member", event(7, 1, theirs->selfHandle), false},
        {"squad order of another player's member", event(8, 0, theirs->selfHandle), false},
        {"character change of nobody", event(7, 1, {}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WarningCapture warnings;
        order(0, c.record);
        sendNextBatch();
        sendNextBatch();
        EXPECT_EQ(lastBatch(), c.batched ? std::vector<CommandRecord>{c.record} : std::vector<CommandRecord>{});
        EXPECT_EQ(warnings.saw("dropped"), !c.batched);
        EXPECT_TRUE(hosted.net->kicked.empty());
    }
}

TEST_F(ServerTest, MalformedMessagesKickTheirSender) {
    // A whole order is 34 bytes, 4 for the message type and 30 for the record, so the first two
    // cases miss by one byte either way.
    const std::string good = commandMessage(CommandRecord::make(CommandRecord::Stand, mine->selfHandle));
    struct Case {
        const char* name;
        std::string message;
    } cases[] = {
        {"order of 33 bytes", good.substr(0, 33)},
        {"order of 35 bytes", good + "x"},
        {"chat shorter than its header", chatMessage(302, 1, 0, "").substr(0, 9)},
        {"chat whose length disagrees", chatMessage(302, 1, 0, "hello").substr(0, 14)},
        {"chat over 1024 bytes", chatMessage(302, 1, 0, std::string(1025, 'a'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldKit fresh;  // a World of its own for each hosted server
        HostedServer h(*fresh.world, 2);
        auto* own = make<Holder>("own");
        auto* other = make<Holder>("other");
        own->playerIndex = 1;
        other->playerIndex = 2;
        WarningCapture warnings;
        h.net->deliver(h.peers[0], c.message);
        EXPECT_EQ(h.net->kicked, std::vector<uint32_t>{h.peers[0]->id});
        EXPECT_TRUE(warnings.saw("from player 1"));
        EXPECT_TRUE(warnings.saw("player kicked"));
        // The kicked peer is not heard again; the other peer is.
        const CommandRecord ours = CommandRecord::make(CommandRecord::Stand, own->selfHandle);
        const CommandRecord theirs = CommandRecord::make(CommandRecord::Crouch, other->selfHandle);
        // This order is valid in itself, so its absence from the batch can only come from the
        // kick.
        h.net->deliver(h.peers[0], commandMessage(ours));
        h.net->deliver(h.peers[1], commandMessage(theirs));
        // Each case has a new server, whose first frame sends, so a single tick is enough.
        h.server.tick(0.07f);
        ASSERT_FALSE(h.batches().empty());
        EXPECT_EQ(recordsOf(h.batches().back()), std::vector<CommandRecord>{theirs});
    }
}

TEST_F(ServerTest, ChecksumFrameBytes) {
    ChecksumFrame f;
    f.checksums = {0xA, 0xB};
    EXPECT_TRUE(hosted.server.sendChecksums(f, 9));
    // Five little-endian 32-bit words: type 3, the 9 passed in, the count 2, then the checksums in
    // the order they were given.
    const uint8_t want[] = {3, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0, 0xA, 0, 0, 0, 0xB, 0, 0, 0};
    ASSERT_FALSE(hosted.net->sent.empty());
    EXPECT_EQ(hosted.net->sent.back().data, asString(want, sizeof want));
}

TEST_F(ServerTest, ChatIsRelayedOnlyToEverybody) {
    // Peer 0 is player 1, so the last case names a sender it is not. That line is dropped without
    // a kick. Type 302 is relayed even with a target set, while 301 needs target 0.
    struct Case {
        const char* name;
        std::string line;
        bool relayed;
    } cases[] = {
        {"team line to player 2", chatMessage(301, 1, 2, "go"), false},
        {"private line to player 2", chatMessage(300, 1, 2, "go"), false},
        {"team line to everybody", chatMessage(301, 1, 0, "go"), true},
        {"line to everybody", chatMessage(302, 1, 0, "hello all"), true},
        {"line to everybody with a target", chatMessage(302, 1, 2, "hi"), true},
        {"empty line", chatMessage(302, 1, 0, ""), true},
        {"another sender's line", chatMessage(302, 2, 0, "not me"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hosted.net->sent.clear();
        WarningCapture warnings;
        hosted.net->deliver(hosted.peers[0], c.line);
        if (c.relayed) {
            ASSERT_EQ(hosted.net->sent.size(), 1u);
            // The relay passes the message on byte for byte, and sends it once to 0 instead of
            // once per peer.
            EXPECT_EQ(hosted.net->sent[0].data, c.line);
            EXPECT_EQ(hosted.net->sent[0].to, 0u);
        } else {
            EXPECT_TRUE(hosted.net->sent.empty());
        }
        EXPECT_TRUE(hosted.net->kicked.empty());
    }
    hosted.net->sent.clear();
    hosted.server.sendChat(0, String("server says"), 0, false);
    ASSERT_EQ(hosted.net->sent.size(), 1u);
    // The server's own line carries sender 0, which neither player uses.
    EXPECT_EQ(hosted.net->sent[0].data, chatMessage(302, 0, 0, "server says"));
}

TEST_F(ServerTest, UnhandledTypesAreIgnored) {
    for (uint32_t type : {1u, 3u, 7u, 202u, 999u}) {
        SCOPED_TRACE(type);
        // A type the server does not handle is ignored whatever follows it, unlike a handled type
        // of the wrong size, which gets its sender kicked.
        hosted.net->deliver(hosted.peers[0], le32(type) + "junk");
    }
    // Two bytes are too few even for the 4-byte type, and this too is ignored without a kick.
    hosted.net->deliver(hosted.peers[0], "ab");
    EXPECT_TRUE(hosted.net->kicked.empty());
    EXPECT_TRUE(hosted.net->sent.empty());
}

TEST(ServerSlots, AddPlayerAndFindPlayer) {
    Server s;
    s.maxPlayers = 2;
    PlayerInfo a;
    a.sessionKey = 11;
    PlayerInfo b;
    b.sessionKey = 12;
    EXPECT_EQ(s.addPlayer(a), 1u);
    EXPECT_EQ(s.addPlayer(b), 2u);
    // Ids start at 1, which leaves 0 free to mean refused.
    EXPECT_EQ(s.addPlayer(a), 0u);  // full
    EXPECT_EQ(s.playerSlots.size(), 2u);
    // The refused call used up no id: after 1 and 2 the next is still 3.
    EXPECT_EQ(s.nextPlayerId, 3);
    EXPECT_EQ(s.findPlayer(nullptr), nullptr);
}

}  // namespace
