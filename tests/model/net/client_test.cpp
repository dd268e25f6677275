// The client's lockstep gate: batches by frame, their execution, catch-up,
// checksum frames, and what the host may not send.
#include <gtest/gtest.h>

#include <functional>

#include "net_test_kit.h"
#include "support/warning_capture.h"

using namespace net_test;
using namespace world_test;

namespace {

// Drives a World and a joined Client together to test the lockstep: the World asks the client
// before each tick, and the client lets it run only if the batch due at that frame has come. A
// batch names its own frame and the next frame that needs one, so batch (1, 3) runs at tick 1,
// lets tick 2 pass and holds the World at tick 3. Tick 0 needs no batch. Messages from the host
// are handed to the client's network directly, and frame() then moves the clock and the World.
// CountingEntity keeps the records it ran, which shows what was executed and in which order.
class ClientTest : public WorldTest {
protected:
    ClientTest() {
        a = make<CountingEntity>("a");
        b = make<CountingEntity>("b");
    }
    // One application frame, the real clock moved on by ms.
    void frame(uint64_t ms = 70) {
        // world.frame takes the absolute time and not the step, so the clock has to move first.
        FixedClocks::realMs += ms;
        world.frame(FixedClocks::realMs, &c.client, nullptr);
    }
    // The client handles the message inside this call, so its queue and its failure state can be
    // checked right after. A lost session differs: it is posted and waits for pump() or process().
    void fromHost(const std::string& message) { c.net->deliver(nullptr, message); }
    CommandRecord order(CountingEntity* e, uint16_t type) { return CommandRecord::make(type, e->selfHandle); }

    JoinedClient c;
    CountingEntity* a = nullptr;
    CountingEntity* b = nullptr;
};

TEST_F(ClientTest, NothingRunsBeforeTheStart) {
    // The joined client could otherwise run tick 0, which needs no batch, so a tick of 0 at the
    // end shows that started holds the World.
    c.client.started = 0;
    EXPECT_FALSE(c.client.executeFrame());
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(world.tick, 0);
}

TEST_F(ClientTest, FramesBeforeTheNextFrameRunThenTheWorldWaits) {
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(world.tick, 1);  // tick 0 ran; tick 1 waits for its batch

    fromHost(batchMessage(1, 3, 4242, {order(a, CommandRecord::Stand)}));
    // Five frames give time for more ticks than allowed; the count stops at 3 because no batch for
    // frame 3 has come.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(c.client.nextFrame, 3u);
    // The batch's seed becomes the World's seed base when the batch is executed.
    EXPECT_EQ(world.seedBase, 4242);
    EXPECT_EQ(world.tick, 3);  // tick 2 ran without a batch; tick 3 waits
    ASSERT_EQ(a->executed.size(), 1u);
    EXPECT_EQ(a->executed[0].type, CommandRecord::Stand);
    // Executed: recorded, no longer queued.
    EXPECT_TRUE(c.client.receivedBatches().empty());
    ASSERT_EQ(c.client.recording.batches.size(), 1u);
    EXPECT_EQ(c.client.recording.batches[0]->frame(), 1u);
}

TEST_F(ClientTest, BatchesAreFoundByFrame) {
    // Frame 3 arrives before frame 1. Taking batches in order of arrival would run the wrong one
    // or stall.
    fromHost(batchMessage(3, 5, 1, {order(b, CommandRecord::Crouch)}));
    fromHost(batchMessage(1, 3, 2, {order(a, CommandRecord::Stand)}));
    for (int i = 0; i < 8; ++i) frame();
    // Ticks 0 to 4 have run: 1 and 3 with their batches, 0, 2 and 4 without.
    EXPECT_EQ(world.tick, 5);
    ASSERT_EQ(c.client.recording.batches.size(), 2u);
    // The recording is in order of execution, not of arrival.
    EXPECT_EQ(c.client.recording.batches[0]->frame(), 1u);
    EXPECT_EQ(c.client.recording.batches[1]->frame(), 3u);
    EXPECT_EQ(a->executed.size(), 1u);
    EXPECT_EQ(b->executed.size(), 1u);
}

// The next mission on the same client starts at frame 1 again: a batch of
// the game before still waiting must not run in it, nor refuse its own.
TEST_F(ClientTest, ANewGameForgetsTheBatchesOfTheGameBefore) {
    fromHost(batchMessage(3, 5, 1, {order(b, CommandRecord::Crouch)}));
    ASSERT_EQ(c.client.receivedBatches().size(), 1u);
    c.client.resetNextFrame();
    EXPECT_TRUE(c.client.receivedBatches().empty());
    fromHost(batchMessage(1, 3, 2, {order(a, CommandRecord::Stand)}));
    // Frame 3 was also the frame of the dropped batch. Had that one stayed queued, this would be a
    // second batch for a waiting frame, which is a bad message.
    fromHost(batchMessage(3, 5, 3, {order(a, CommandRecord::Stand)}));
    EXPECT_FALSE(c.client.failed());
    for (int i = 0; i < 8; ++i) frame();
    EXPECT_EQ(world.tick, 5);
    EXPECT_EQ(a->executed.size(), 2u);
    // The old batch held the only order for b, so a record here would mean it had run after all.
    EXPECT_TRUE(b->executed.empty());
}

TEST_F(ClientTest, AnInvalidActorIsSkippedAndTheRestRuns) {
    WarningCapture warnings;
    // An index equal to the table's size is the first one past its end.
    CommandRecord bad = CommandRecord::make(CommandRecord::Stop, EntityHandle(5, uint16_t(world.entityTable.size())));
    // This index is good but the stamp is one too high, so a lookup that checked the index alone
    // would give the order to a.
    CommandRecord stale = CommandRecord::make(CommandRecord::Stop, EntityHandle(uint16_t(a->selfHandle.stamp + 1),
                                                                                a->selfHandle.index));
    // The good order comes last, which shows that the two bad ones do not end the batch.
    fromHost(batchMessage(1, 3, 0, {bad, stale, order(a, CommandRecord::Stand)}));
    frame();
    // The first frame runs tick 0, this one runs tick 1 with the batch.
    frame();
    const std::string wanted = "Invalid entity of index: " + std::to_string(world.entityTable.size()) + ", stamp 5";
    EXPECT_TRUE(warnings.saw(wanted));
    EXPECT_TRUE(warnings.saw("Invalid entity of index: " + std::to_string(a->selfHandle.index) + ", stamp " +
                             std::to_string(a->selfHandle.stamp + 1)));
    ASSERT_EQ(c.client.recording.batches.size(), 1u);
    // The kept batch has null in place of the actor that could not be found, while the warning
    // still gives the index and stamp as sent.
    EXPECT_EQ(c.client.recording.batches[0]->record(0).actor, EntityHandle());
    EXPECT_EQ(c.client.recording.batches[0]->record(1).actor, EntityHandle());
    ASSERT_EQ(a->executed.size(), 1u);
    EXPECT_EQ(a->executed[0].type, CommandRecord::Stand);
}

// The order trace hears each record sent, and each record run with its
// batch's frame after its entity ran it: the stale actor's record as sent,
// with no entity, and an interface event with none.
TEST_F(ClientTest, TheOrderTraceHearsRecordsSentAndRunByFrame) {
    std::vector<CommandRecord> sent;
    struct Heard {
        uint32_t frame;
        CommandRecord record;
        const Entity* actor;
        size_t ranBefore;  // a's records run when the trace heard it
    };
    std::vector<Heard> heard;
    c.client.commandSent = [&](const CommandRecord& r) { sent.push_back(r); };
    c.client.commandExecuted = [&](uint32_t f, const CommandRecord& r, const Entity* e) {
        // Taking the count at the moment of the call shows whether a had already run its record.
        heard.push_back({f, r, e, a->executed.size()});
    };
    EXPECT_TRUE(c.client.sendOrder(a->selfHandle, CommandRecord::Crouch));
    // The sent callback fires with the builder's call, before any batch brings the order back.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], order(a, CommandRecord::Crouch));

    const CommandRecord stale =
        CommandRecord::make(CommandRecord::Stop, EntityHandle(uint16_t(a->selfHandle.stamp + 1), a->selfHandle.index));
    const CommandRecord event = CommandRecord::make(CommandRecord::InterfaceEvent, EntityHandle());
    fromHost(batchMessage(1, 3, 0, {stale, order(a, CommandRecord::Stand)}));
    fromHost(batchMessage(3, 5, 0, {event}));
    for (int i = 0; i < 6; ++i) frame();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].frame, 1u);
    // The trace gets the record with its original stale handle, although the batch that is kept
    // has it nulled.
    EXPECT_EQ(heard[0].record, stale);
    EXPECT_EQ(heard[0].actor, nullptr);
    EXPECT_EQ(heard[1].frame, 1u);
    EXPECT_EQ(heard[1].record, order(a, CommandRecord::Stand));
    EXPECT_EQ(heard[1].actor, a);
    // 1 and not 0: the entity ran the order before the trace was told.
    EXPECT_EQ(heard[1].ranBefore, 1u);
    EXPECT_EQ(heard[2].frame, 3u);
    EXPECT_EQ(heard[2].record.type, CommandRecord::InterfaceEvent);
    EXPECT_EQ(heard[2].actor, nullptr);
}

TEST_F(ClientTest, TwoWaitingBatchesDoubleTheTime) {
    // Gets tick 0, which needs no batch, out of the way.
    frame();
    ASSERT_EQ(world.tick, 1);
    fromHost(batchMessage(1, 3, 0));
    fromHost(batchMessage(3, 5, 0));
    const float before = world.gameSeconds;
    frame(50);
    // 50 ms of real time give 0.1 s of game time, twice the normal rate.
    EXPECT_FLOAT_EQ(world.gameSeconds - before, 0.1f);

    // In replay playback the same queue never speeds up.
    c.client.replayPlayback = 1;
    // Whatever the frame above used up, at least these two batches are waiting, which outside
    // playback would speed the game up.
    fromHost(batchMessage(5, 7, 0));
    fromHost(batchMessage(7, 9, 0));
    const float then = world.gameSeconds;
    frame(50);
    EXPECT_EQ(c.client.speedUp, 0);
    EXPECT_FLOAT_EQ(world.gameSeconds - then, 0.05f);
}

TEST_F(ClientTest, BadMessagesFromTheHostEndTheGameForThisClient) {
    const std::string good = batchMessage(1, 3, 0, {order(a, CommandRecord::Stand)});
    std::string tooMany = batchMessage(1, 3, 0);
    // As in the batch tests, count and length agree, so the limit of 1000 is what refuses it.
    tooMany.replace(12, 4, le32(1001));
    tooMany.append(size_t(1001) * 30, '\0');
    std::string checksumsCut = checksumMessage(1, {1, 2, 3});
    // A checksum message has its count at offset 8, after type and frame; it now claims 4 sums
    // where 3 follow.
    checksumsCut.replace(8, 4, le32(4));
    struct Case {
        const char* name;
        std::vector<std::string> messages;  // the last one is the bad one
    } cases[] = {
        {"batch one byte short", {good.substr(0, good.size() - 1)}},
        {"batch one byte long", {good + "x"}},
        {"batch of 1001 records", {tooMany}},
        {"batch whose next frame is not later", {batchMessage(3, 3, 0)}},
        {"checksum frame whose n exceeds its bytes", {checksumsCut}},
        {"checksum frame of over 65536", {le32(3) + le32(1) + le32(65537)}},
        {"second batch for a waiting frame", {batchMessage(3, 5, 0), batchMessage(3, 5, 0)}},
        {"batch for a frame already executed", {good, "run", good}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A failure is final for its client, so each case has its own World and client.
        WorldKit fresh;
        auto* e = make<CountingEntity>("e");
        JoinedClient joined;
        WarningCapture warnings;
        auto step = [&] {
            FixedClocks::realMs += 70;
            fresh.world->frame(FixedClocks::realMs, &joined.client, nullptr);
        };
        for (const std::string& m : k.messages) {
            // "run" is a marker in the list and not a message: three steps take the World past
            // frame 1, so that the same batch then comes too late.
            if (m == "run") {
                for (int i = 0; i < 3; ++i) step();
                continue;
            }
            joined.net->deliver(nullptr, m);
        }
        EXPECT_EQ(joined.client.failureKey(), String("net_badMessage"));
        EXPECT_TRUE(warnings.saw("Bad message"));
        // No frame runs any more, even with the batch it would need.
        const int32_t tick = fresh.world->tick;
        const size_t executed = e->executed.size();
        // Made for the very tick the World stands at, so a missing batch cannot be the reason that
        // nothing runs.
        joined.net->deliver(nullptr, batchMessage(uint32_t(tick), uint32_t(tick + 2), 0,
                                                  {CommandRecord::make(CommandRecord::Stand, e->selfHandle)}));
        for (int i = 0; i < 4; ++i) step();
        EXPECT_EQ(fresh.world->tick, tick);
        EXPECT_EQ(e->executed.size(), executed);
        EXPECT_FALSE(joined.client.executeFrame());
    }
}

TEST_F(ClientTest, TooManyWaitingBatchesIsABadMessage) {
    // Frames 1, 3, 5 and so on, each following the last. No frame() is called, so they all stay
    // queued, and exactly the maximum is still accepted.
    for (uint32_t i = 0; i < Client::maxWaitingBatches; ++i) fromHost(batchMessage(1 + 2 * i, 3 + 2 * i, 0));
    EXPECT_FALSE(c.client.failed());
    // Well formed and next in line, so only the number waiting can be its fault.
    fromHost(batchMessage(1 + 2 * Client::maxWaitingBatches, 3 + 2 * Client::maxWaitingBatches, 0));
    EXPECT_EQ(c.client.failureKey(), String("net_badMessage"));
}

TEST_F(ClientTest, LostSessionEndsTheGame) {
    c.net->postLost();
    // The loss takes effect when the client pumps. With no batch waiting, the game ends right
    // here.
    c.client.pump();
    EXPECT_EQ(c.client.failureKey(), String("net_sessionLost"));
    fromHost(batchMessage(1, 3, 0));
    frame();
    frame();
    // Not even tick 0 runs, though it needs no batch.
    EXPECT_EQ(world.tick, 0);
}

// A host that ends the game on purpose says so before its session closes:
// the guest's game ends with that, not with a lost connection; a wrong-sized
// notice is a bad message.
TEST_F(ClientTest, AHostThatEndsTheGameSaysSo) {
    // The notice alone is no failure; it decides which key the loss below will give.
    fromHost(le32(GameMessage::hostEnded));
    EXPECT_FALSE(c.client.failed());
    c.net->postLost();
    c.client.pump();
    EXPECT_EQ(c.client.failureKey(), String("net_hostEnded"));

    // The fixture's client has already failed and keeps its first reason, so the wrong size is
    // tried on a new one.
    JoinedClient other;
    // 8 bytes where the notice is exactly 4.
    other.net->deliver(nullptr, le32(GameMessage::hostEnded) + le32(0));
    EXPECT_EQ(other.client.failureKey(), String("net_badMessage"));
}

// The server says it as it goes.
TEST(ServerEnd, AServerDeletedSaysTheHostEndedTheGame) {
    // Held by pointer so that the test can destroy the server halfway and still look at the
    // network.
    auto server = std::make_unique<Server>();
    PeerNetwork* net = PeerNetwork::create();
    server->addNetwork(net);
    server->host(String("Test"), String());
    // The server needs a guest to tell, and learns of it in the pump below.
    net->addPeer();
    server->pump();
    // Drops what was sent on the guest's joining, so that the check sees only what the destructor
    // sends.
    net->sent.clear();
    server.reset();  // the test's own reference keeps the network
    ASSERT_FALSE(net->sent.empty());
    EXPECT_EQ(typeOf(net->sent.back().data), uint32_t(GameMessage::hostEnded));
    EXPECT_EQ(net->sent.back().data.size(), 4u);
    net->release();
}

// A guest behind its host when the host goes: the batches that came before
// the loss still run (the host's last frames, its ending among them), then
// the game ends as lost at the first frame none of them holds.
TEST_F(ClientTest, ALostSessionEndsTheGameOnceTheBatchesBeforeItHaveRun) {
    std::vector<uint32_t> ran;
    c.client.batchExecuted = [&](uint32_t f) { ran.push_back(f); };
    fromHost(batchMessage(1, 3, 0, {order(a, CommandRecord::Stand)}));
    fromHost(batchMessage(3, 5, 0, {order(b, CommandRecord::Crouch)}));
    // The session is lost with both batches still waiting, so the client does not fail yet.
    c.net->postLost();
    c.client.pump();
    EXPECT_FALSE(c.client.failed());
    // Ticks 0 to 4 use up the two batches. Frame 5 needs a third, and there the postponed loss
    // ends the game.
    for (int i = 0; i < 8; ++i) frame();
    EXPECT_EQ(world.tick, 5);
    EXPECT_EQ(ran, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(a->executed.size(), 1u);
    EXPECT_EQ(b->executed.size(), 1u);
    EXPECT_EQ(c.client.failureKey(), String("net_sessionLost"));
    EXPECT_FALSE(c.client.executeFrame());
}

// A paused World asks for no frame: the loss ends its game at once.
TEST_F(ClientTest, ALostSessionEndsAPausedGameAtOnce) {
    // In a running game this waiting batch would put the end off, as in the test before.
    fromHost(batchMessage(1, 3, 0, {order(a, CommandRecord::Stand)}));
    world.pause(true);
    c.net->postLost();
    // No world.frame is called in between, so process() by itself has to take in the loss and see
    // that the World is paused.
    c.client.process();
    EXPECT_EQ(c.client.failureKey(), String("net_sessionLost"));
    world.pause(false);
    for (int i = 0; i < 4; ++i) frame();
    // The batch is not run after the pause either, since the failure stands.
    EXPECT_EQ(world.tick, 0);
    EXPECT_TRUE(a->executed.empty());
}

// A Client started a second time (reset, a new network, a new server whose
// batches begin at frame 1) takes the new game's batches from its first and
// runs no tick of it before its players are spawned.
TEST_F(ClientTest, AClientResetForANewGameTakesTheNewServersFirstBatch) {
    fromHost(batchMessage(1, 3, 0));
    fromHost(batchMessage(3, 5, 0));
    for (int i = 0; i < 8; ++i) frame();
    // The client now expects frame 5. Without the reset, the new server's batch for frame 1 would
    // be refused as already executed.
    ASSERT_EQ(c.client.nextFrame, 5u);
    // world, a, b and frame() belong to the first game and must not be used after this; the new
    // World, entity and step below take their place.
    c.client.reset();  // the World of the first game goes with it
    EXPECT_EQ(theWorld, nullptr);

    WorldKit next;
    auto* e = make<CountingEntity>("e");
    PeerNetwork* net = PeerNetwork::create();
    c.client.attach(net, String());
    // The client keeps its own reference from attach, so net can still deliver below.
    net->release();
    c.client.join(String(), nullptr);
    auto step = [&] {
        FixedClocks::realMs += 70;
        next.world->frame(FixedClocks::realMs, &c.client, nullptr);
    };
    step();
    EXPECT_EQ(next.world->tick, 0);  // not spawned: nothing runs
    net->deliver(nullptr, batchMessage(1, 3, 0, {CommandRecord::make(CommandRecord::Stand, e->selfHandle)}));
    EXPECT_FALSE(c.client.failed());
    // A batch that comes before the start is queued, neither refused nor run.
    ASSERT_EQ(c.client.receivedBatches().size(), 1u);
    // Set by hand here, standing for the players having been spawned.
    c.client.started = 1;
    for (int i = 0; i < 5; ++i) step();
    EXPECT_EQ(next.world->tick, 3);
    EXPECT_EQ(e->executed.size(), 1u);
}

TEST_F(ClientTest, UnhandledMessagesAreIgnored) {
    for (uint32_t type : {2u, 100u, 300u, 302u, 12345u}) fromHost(le32(type) + "any");
    // One byte is too short even for the 4-byte message type, and is ignored like an unknown type,
    // not treated as a bad message.
    fromHost("x");
    EXPECT_FALSE(c.client.failed());
}

// The host's client with a local server hosting on its own network.
class ChecksumTest : public ClientTest {
protected:
    ChecksumTest() {
        server = new Server();
        serverNet = PeerNetwork::create();
        server->addNetwork(serverNet);
        // The server's reference keeps serverNet alive for the tests that read its sent list.
        serverNet->release();
        server->host(String("s"), String());
        c.client.setServer(server);
        c.client.checksums = 1;
        world.handler = &handler;
    }
    // handler is a member of this class and is destroyed before the World in the base class, so
    // the World must let go of it first.
    ~ChecksumTest() override { world.handler = nullptr; }
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        // Keeps only the lines about checksums, so other calls to the handler do not disturb the
        // comparison.
        for (const auto& line : handler.calls)
            if (line.find("Checksum") != std::string::npos) out.push_back(line);
        return out;
    }
    Server* server = nullptr;
    PeerNetwork* serverNet = nullptr;
    RecordingHandler handler;
};

TEST_F(ChecksumTest, HostComputesAndBroadcastsEachBatchFrame) {
    std::vector<uint32_t> sums;
    // Taken before any tick. It can serve as the expected value because an empty batch leaves the
    // entities' checksums as they were.
    world.entityChecksums(sums);
    fromHost(batchMessage(1, 3, 0));
    frame();
    frame();
    // Two ticks have run but only frame 1 had a batch, so there is one entry and not two.
    ASSERT_EQ(c.client.localChecksums().size(), 1u);
    EXPECT_EQ(c.client.localChecksums()[0].frame, 1u);
    EXPECT_EQ(c.client.localChecksums()[0].checksums, sums);
    ASSERT_EQ(serverNet->sent.size(), 1u);
    EXPECT_EQ(serverNet->sent[0].data, checksumMessage(1, sums));
}

TEST(Checksums, ReceivedFramesAreComparedOnce) {
    struct Case {
        const char* name;
        // Alters the correct sums before they are sent, so each case differs from the World in one
        // known way.
        std::function<void(std::vector<uint32_t>&)> change;
        std::vector<std::string> shown;
    } cases[] = {
        {"equal", [](std::vector<uint32_t>&) {}, {}},
        {"element 2 differs", [](std::vector<uint32_t>& s) { s[2] ^= 1; },
         {"logMessage Checksum frame 1: mismatched checksum for element 2 0 4294926432"}},
        {"another length", [](std::vector<uint32_t>& s) { s.push_back(7); },
         {"logMessage Checksum frames differ in length! 0 4294926432"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WorldKit kit;
        RecordingHandler h;
        kit.world->handler = &h;
        for (const char* name : {"a", "b", "c"}) make<CountingEntity>(name);
        std::vector<uint32_t> sums;
        kit.world->entityChecksums(sums);
        // One sum per entity, which also makes sure that the case changing element 2 has one to
        // change.
        ASSERT_EQ(sums.size(), 3u);
        k.change(sums);
        JoinedClient joined;
        joined.client.checksums = 1;
        joined.net->deliver(nullptr, batchMessage(1, 3, 0));
        // The host's sums arrive before frame 1 has run here, so they must wait until the client
        // has its own to compare.
        joined.net->deliver(nullptr, checksumMessage(1, sums));
        for (int i = 0; i < 4; ++i) {
            FixedClocks::realMs += 70;
            kit.world->frame(FixedClocks::realMs, &joined.client, nullptr);
        }
        std::vector<std::string> seen;
        for (const auto& line : h.calls)
            if (line.find("Checksum") != std::string::npos) seen.push_back(line);
        // The full list is compared, so a mismatch reported twice would fail as well.
        EXPECT_EQ(seen, k.shown);
        // Both sides are removed once compared, which keeps a frame from being compared again.
        EXPECT_TRUE(joined.client.localChecksums().empty());
        EXPECT_TRUE(joined.client.receivedChecksums().empty());
        EXPECT_GE(kit.world->tick, 3);  // play went on
        // h was declared after kit and is destroyed before it, so the World must not keep the
        // pointer.
        kit.world->handler = nullptr;
    }
}

TEST_F(ChecksumTest, SwitchedOffNothingIsComputedSentOrCompared) {
    c.client.checksums = 0;
    std::vector<uint32_t> sums;
    world.entityChecksums(sums);
    // The received sums are wrong on purpose: a comparison made in spite of the switch would be
    // reported.
    sums[0] ^= 1;
    fromHost(batchMessage(1, 3, 0));
    fromHost(checksumMessage(1, sums));
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_TRUE(c.client.localChecksums().empty());
    EXPECT_TRUE(serverNet->sent.empty());
    EXPECT_TRUE(shown().empty());
    // The host's sums are still taken in but stay in the list, since nothing compares and removes
    // them.
    EXPECT_EQ(c.client.receivedChecksums().size(), 1u);
}

TEST(ClientOwnership, IsOwnEntity) {
    WorldKit kit;
    World& w = *kit.world;
    // Gives valid player indices 0 to 2, so 3 in the table below is the first one out of range.
    w.players.resize(3);
    w.players[1].playerId = 1;
    w.players[2].playerId = 2;
    Client client;
    client.playerId = 1;
    struct Case {
        const char* name;
        int32_t playerIndex;
        bool own;
    } cases[] = {
        {"own", 1, true}, {"another player's", 2, false}, {"index -1", -1, false}, {"index = player count", 3, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto* e = make<TestEntity>("e");
        e->playerIndex = k.playerIndex;
        // The entity holds an index into the players, and ownership depends on the playerId found
        // there matching the client's. An index of -1 or 3 must answer false without reading the
        // list.
        EXPECT_EQ(client.isOwnEntity(e->selfHandle), k.own);
    }
    // A null handle has no entity to ask and belongs to nobody.
    EXPECT_FALSE(client.isOwnEntity(EntityHandle()));
    client.playerId = 0;
    // A client with id 0 must not be taken for the owner of this entity.
    EXPECT_FALSE(client.isOwnEntity(w.entityTable.back().entity->selfHandle));
}

}  // namespace
