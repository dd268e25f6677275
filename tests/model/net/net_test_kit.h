#pragma once
// The network test kit, shared by the tests of the game's networking:
// - PeerNetwork: an in-memory Network of several joined peers, since the
//   in-process network admits one client only. Tests deliver messages
//   from any peer (or, on a joining side, from the server), read what was
//   sent to whom, make sends fail, hold delivery back and count receives.
// - LocalGame: a single-player game over the World kit: a Server hosting
//   "SinglePlayer" on a NullNetwork, a Client joined, a slot with player
//   id 1 for World player 1 in squad mode, both started; the test drives
//   the clock through Client::process. The in-process network's
//   process-wide state is reset around it.
// The builders of world_test_kit.h and the helpers below serve both.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "model/net/client.h"
#include "model/net/commands.h"
#include "model/net/server.h"

#include "tests/model/entity/estream_test_util.h"
#include "tests/model/net/peer_network.h"
#include "tests/model/net/local_game.h"
#include "tests/model/world/world_test_kit.h"

namespace net_test {

// ---- Messages as a peer sends them ----

using estream_test::f32;
using estream_test::le16;
using estream_test::le32;
inline std::string recordBytes(const CommandRecord& r) {
    uint8_t b[CommandRecord::packedSize];
    r.store(b);
    return asString(b, sizeof b);
}
// Message 2 carrying the record.
inline std::string commandMessage(const CommandRecord& r) { return le32(GameMessage::command) + recordBytes(r); }
// Message 1: the batch of the frame with the records.
inline std::string batchMessage(uint32_t frame, uint32_t next, uint32_t seed,
                                const std::vector<CommandRecord>& records = {}) {
    CommandBatch b;
    for (const CommandRecord& r : records) b.append(r);
    b.setHeader(seed, next, frame);
    return asString(b.data(), b.size());
}
// A chat line.
inline std::string chatMessage(uint32_t type, uint16_t from, uint16_t to, const std::string& text) {
    return le32(type) + le16(from) + le16(to) + le16(uint16_t(text.size())) + text;
}
// Message 3.
inline std::string checksumMessage(uint32_t frame, const std::vector<uint32_t>& sums) {
    std::string m = le32(GameMessage::checksumFrame) + le32(frame) + le32(uint32_t(sums.size()));
    for (uint32_t s : sums) m += le32(s);
    return m;
}
// The records of a sent batch message.
inline std::vector<CommandRecord> recordsOf(const std::string& batch) {
    std::vector<CommandRecord> out;
    const auto* p = reinterpret_cast<const uint8_t*>(batch.data());
    if (batch.size() < CommandBatch::headerSize) return out;
    for (size_t at = CommandBatch::headerSize; at + CommandRecord::packedSize <= batch.size();
         at += CommandRecord::packedSize)
        out.push_back(CommandRecord::load(p + at));
    return out;
}
inline uint32_t typeOf(const std::string& m) {
    return m.size() >= 4 ? readLE32(reinterpret_cast<const uint8_t*>(m.data())) : 0;
}

// A Server hosting on one PeerNetwork with the given number of joined
// peers, each with the slot the lobby gave it (player ids 1, 2, ...) for
// World players 1, 2, ..., launched and started. The World (the kit's) gets
// the players it needs.
struct HostedServer {
    explicit HostedServer(World& world, int32_t peerCount = 2) {
        net = PeerNetwork::create();
        server.addNetwork(net);
        net->release();  // the server holds it
        server.host(String("Test"), String());
        if (int32_t(world.players.size()) < peerCount + 1) world.players.resize(size_t(peerCount + 1));
        for (int32_t i = 0; i < peerCount; ++i) peers.push_back(net->addPeer());
        server.pump();  // the joined events: the lobby gives each a slot
        for (int32_t i = 0; i < peerCount; ++i) {
            PlayerInfo* slot = server.findPlayer(peers[size_t(i)]);
            Server::setDefaultName(*slot);
            world.players[size_t(i + 1)].playerId = slot->playerId;
            world.players[size_t(i + 1)].setSquadMode();
        }
        net->sent.clear();  // the ids sent to the joiners
        server.launched = 1;
        server.started = 1;
    }
    // The batch messages sent so far.
    std::vector<std::string> batches() const {
        std::vector<std::string> out;
        for (const auto& s : net->sent)
            if (typeOf(s.data) == GameMessage::commandFrame) out.push_back(s.data);
        return out;
    }

    Server server;
    PeerNetwork* net = nullptr;
    std::vector<const Network::Peer*> peers;
};

// A Client joined to the server on a PeerNetwork; the test posts the
// server's messages.
struct JoinedClient {
    JoinedClient() {
        net = PeerNetwork::create();
        client.attach(net, String());
        net->release();  // the client holds it
        client.join(String(), nullptr);
        client.started = 1;
    }
    Client client;
    PeerNetwork* net = nullptr;
};

// The records a test sends, executed by entities that count them.
class CountingEntity : public world_test::TestEntity {
public:
    void executeCommand(const CommandRecord& r) override { executed.push_back(r); }
    std::vector<CommandRecord> executed;
};

}  // namespace net_test
