// Messages from the host to a joined client with a World, with frames of
// the World between them: batches, checksum frames and whatever else comes.
// Whatever the bytes: nothing crashes or ends the program, and once the
// client has refused a message no further frame runs.
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/net_scene.h"
#include "model/net/client.h"
#include "model/net/server.h"
#include "tests/model/net/peer_network.h"

namespace fuzz_client_messages {

namespace {

constexpr size_t maxInput = 64 * 1024;

struct Joined {
    Joined() {
        net = net_test::PeerNetwork::create();
        client.attach(net, String());
        net->release();
        client.join(String(), nullptr);
        client.started = 1;
        client.playerId = 1;
        client.checksums = 1;
    }
    Client client;
    net_test::PeerNetwork* net = nullptr;
};

std::string batchBytes(uint32_t frame, uint32_t next, uint32_t seed, const std::vector<CommandRecord>& records) {
    CommandBatch b;
    for (const CommandRecord& r : records) b.append(r);
    b.setHeader(seed, next, frame);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > maxInput) return;
    QuietWarnings quiet;
    net_fuzz::Scene scene;
    Joined j;
    uint64_t now = scene.world.lastRealMs;
    auto frame = [&] {
        now += 70;
        scene.world.frame(now, &j.client, nullptr);
    };
    for (const net_fuzz::Message& m : net_fuzz::parse(data, size)) {
        for (int32_t f = 0; f < m.frames; ++f) frame();
        j.net->deliver(nullptr, m.bytes);
    }
    frame();
    if (j.client.failed()) {
        const int32_t tick = scene.world.tick;
        const size_t executed = j.client.recording.batches.size();
        j.net->deliver(nullptr, batchBytes(uint32_t(tick), uint32_t(tick) + 2, 0, {}));
        for (int f = 0; f < 3; ++f) frame();
        FUZZ_CHECK(scene.world.tick == tick);
        FUZZ_CHECK(j.client.recording.batches.size() == executed);
    }
}

std::vector<std::string> seeds() {
    QuietWarnings quiet;
    net_fuzz::Scene scene;
    if (scene.actors[0].empty() || scene.actors[1].empty()) return {};
    const EntityHandle mine = scene.actors[0][0], theirs = scene.actors[1][0];
    CommandRecord move = CommandRecord::make(CommandRecord::Move, mine);
    move.point = Vec3(2.0f, 1.0f, 1.0f);
    CommandRecord attack = CommandRecord::make(CommandRecord::Attack, mine);
    attack.second = theirs;
    CommandRecord event = CommandRecord::make(CommandRecord::InterfaceEvent, EntityHandle());
    event.setValue(5 + 256 * 4);
    event.target = theirs;
    // The host's checksum frame as its server sends it.
    net_test::PeerNetwork* net = net_test::PeerNetwork::create();
    Server server;
    server.addNetwork(net);
    net->release();
    server.host(String("fuzz"), String());
    ChecksumFrame sums;
    scene.world.entityChecksums(sums.checksums);
    server.sendChecksums(sums, 1);
    const std::string checksums = net->sent.empty() ? std::string() : net->sent[0].data;
    // The lobby as the host's server sends it: the id, the set-up with two
    // slots, the final list and the start.
    net->sent.clear();
    const Network::Peer* joiner = net->addPeer();
    net->addPeer();
    server.pump();
    server.missionFile = String("missions/fuzz.mis");
    server.addPlayerSlot();
    server.launch();
    server.sendStart();
    std::string lobby;
    for (const auto& s : net->sent)
        if (s.to == 0 || s.to == joiner->id) lobby += net_fuzz::item(0, 0, s.data);

    std::vector<std::string> seeds;
    seeds.push_back(net_fuzz::item(0, 1, batchBytes(1, 3, 7719, {move, attack})) + net_fuzz::item(0, 0, checksums) +
                    net_fuzz::item(0, 2, batchBytes(3, 5, 7719, {event})) +
                    net_fuzz::item(0, 2, batchBytes(5, 7, 18467, {})));
    seeds.push_back(lobby + net_fuzz::item(0, 1, batchBytes(1, 3, 7719, {move})));
    // Out of order, then a batch for a frame already run.
    seeds.push_back(net_fuzz::item(0, 0, batchBytes(3, 5, 1, {move})) + net_fuzz::item(0, 0, batchBytes(1, 3, 1, {})) +
                    net_fuzz::item(0, 4, batchBytes(1, 3, 1, {})));
    // Types a client ignores, then a batch one byte short.
    const std::string batch = batchBytes(1, 3, 1, {move});
    seeds.push_back(net_fuzz::item(0, 0, std::string("\x2e\x01\0\0\x01\0\0\0\x02\0hi", 12)) +
                    net_fuzz::item(0, 1, std::string("\xc8\0\0\0\x01\0\0\0", 8)) +
                    net_fuzz::item(0, 1, batch.substr(0, batch.size() - 1)));
    return seeds;
}

}  // namespace fuzz_client_messages
