// Messages from two joined peers to the game server, with frames of its
// clock between them, over a World where each peer's player has units.
// Whatever the bytes: nothing crashes or ends the program, every batch the
// server sends is 24 + 30 x n bytes with n at most 1000 and says so in its
// header, and a peer that was not kicked still gets a well-formed order of
// its own into a batch.
#include <cstring>

#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/net_scene.h"
#include "model/net/client.h"
#include "model/net/server.h"
#include "tests/model/net/peer_network.h"

namespace fuzz_server_messages {

namespace {

constexpr size_t maxInput = 64 * 1024;

struct Hosted {
    Hosted() {
        net = net_test::PeerNetwork::create();
        server.addNetwork(net);
        net->release();
        server.host(String("fuzz"), String());
        for (uint32_t id = 1; id <= 2; ++id) peers.push_back(net->addPeer());
        server.pump();  // the lobby gives the peers ids 1 and 2
        server.started = 1;
    }
    // Every batch sent so far is well formed; the records of the last.
    bool batchesWellFormed(size_t from) const {
        for (size_t i = from; i < net->sent.size(); ++i) {
            const std::string& m = net->sent[i].data;
            if (m.size() < 4 || readLE32(reinterpret_cast<const uint8_t*>(m.data())) != GameMessage::commandFrame)
                continue;
            if (m.size() < CommandBatch::headerSize) return false;
            const uint32_t n = readLE32(reinterpret_cast<const uint8_t*>(m.data()) + 12);
            if (n > CommandBatch::maxRecords || m.size() != CommandBatch::headerSize + size_t(n) * 30) return false;
        }
        return true;
    }
    bool batchedSince(size_t from, const std::string& record) const {
        for (size_t i = from; i < net->sent.size(); ++i) {
            const std::string& m = net->sent[i].data;
            if (m.size() < 4 || readLE32(reinterpret_cast<const uint8_t*>(m.data())) != GameMessage::commandFrame)
                continue;
            for (size_t at = CommandBatch::headerSize; at + 30 <= m.size(); at += 30)
                if (m.compare(at, 30, record) == 0) return true;
        }
        return false;
    }

    Server server;
    net_test::PeerNetwork* net = nullptr;
    std::vector<const Network::Peer*> peers;
};

std::string orderOf(EntityHandle actor) {
    CommandRecord r = CommandRecord::make(CommandRecord::Stand, actor);
    r.point = Vec3(0.25f, 0.5f, 0.75f);  // unlike anything a fuzzed record is likely to hold
    r.setValue(0x1234567);
    uint8_t b[CommandRecord::packedSize];
    r.store(b);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > maxInput) return;
    QuietWarnings quiet;
    net_fuzz::Scene scene;
    Hosted h;
    for (const net_fuzz::Message& m : net_fuzz::parse(data, size)) {
        for (int32_t f = 0; f < m.frames; ++f) h.server.tick(0.07f);
        h.net->deliver(h.peers[size_t(m.peer)], m.bytes);
    }
    FUZZ_CHECK(h.batchesWellFormed(0));
    for (int32_t p = 0; p < 2; ++p) {
        if (h.server.isKicked(h.peers[size_t(p)]) || scene.actors[p].empty()) continue;
        const std::string record = orderOf(scene.actors[p].front());
        const size_t from = h.net->sent.size();
        h.net->deliver(h.peers[size_t(p)], std::string("\x02\0\0\0", 4) + record);
        // Whatever was carried goes first, a batch every two frames.
        const size_t frames = 2 * (h.server.carriedCount() / CommandBatch::maxRecords + 2);
        for (size_t f = 0; f < frames; ++f) h.server.tick(0.07f);
        FUZZ_CHECK(h.batchedSince(from, record));
    }
    FUZZ_CHECK(h.batchesWellFormed(0));
}

std::vector<std::string> seeds() {
    QuietWarnings quiet;
    net_fuzz::Scene scene;
    if (scene.actors[0].size() < 2 || scene.actors[1].empty()) return {};
    // What the builders send, caught on a network of their own.
    net_test::PeerNetwork* net = net_test::PeerNetwork::create();
    Client client;
    client.attach(net, String());
    net->release();
    client.join(String(), nullptr);
    const EntityHandle mine = scene.actors[0][0], mate = scene.actors[0][1], theirs = scene.actors[1][0];
    client.sendMoveTo(mine, Vec3(2.0f, 1.0f, 0.0f), 0x848);
    client.sendOrder(mine, CommandRecord::Crouch);
    client.sendAttack(mine, theirs, true, 2, false);
    client.sendUse(mine, mate, EntityHandle(), false);
    client.sendEquip(mine, mate, 1);
    client.sendCycleWeaponMode(mine, true);
    client.sendSentryMode(mine, 2);
    client.sendUseSkill(mine, mate, 3, false);
    client.sendSetTimer(theirs, mine, 30);
    client.sendInterfaceEvent(5, 4, 0, theirs);
    client.sendInterfaceEvent(4, 0, 0, mate);
    client.sendInterfaceEvent(7, 64, 1, mate);
    std::vector<std::string> orders;
    for (const auto& s : net->sent) orders.push_back(s.data);
    // The lobby's: the player info (a name, launch-ready) and the ready.
    net->sent.clear();
    std::strcpy(client.playerInfo.name, "Fuzzer");
    client.playerInfo.launchReady = 1;
    client.sendPlayerInfo();
    client.sendReady();
    const std::string info = net->sent.size() == 2 ? net->sent[0].data : std::string();
    const std::string ready = net->sent.size() == 2 ? net->sent[1].data : std::string();
    auto chat = [](uint32_t type, uint16_t from, uint16_t to, const std::string& text) {
        std::string m(10, '\0');
        auto* p = reinterpret_cast<uint8_t*>(m.data());
        writeLE32(p, type);
        writeLE16(p + 4, from);
        writeLE16(p + 6, to);
        writeLE16(p + 8, uint16_t(text.size()));
        return m + text;
    };
    std::vector<std::string> seeds;
    std::string both;
    for (size_t i = 0; i < orders.size(); ++i) both += net_fuzz::item(int32_t(i & 1), int32_t(i % 3), orders[i]);
    seeds.push_back(both);
    seeds.push_back(net_fuzz::item(0, 0, chat(302, 1, 0, "hello")) + net_fuzz::item(1, 1, chat(301, 2, 1, "team")) +
                    net_fuzz::item(1, 0, chat(300, 1, 0, "not mine")));
    // The lobby: both infos, a ready, an info cut short and one too long.
    seeds.push_back(net_fuzz::item(0, 0, info) + net_fuzz::item(1, 0, info) + net_fuzz::item(0, 1, ready) +
                    net_fuzz::item(1, 0, info.substr(0, 70)) + net_fuzz::item(0, 0, info + "x"));
    // A bad message from one peer among the other's orders.
    seeds.push_back(net_fuzz::item(0, 0, orders[0]) + net_fuzz::item(1, 0, orders[1].substr(0, 33)) +
                    net_fuzz::item(0, 2, orders[2]));
    return seeds;
}

}  // namespace fuzz_server_messages
