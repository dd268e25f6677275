// The in-process network driven by a script of operations: hosting, joining
// with the right or a wrong password, sends of any size both ways, pumps,
// leaves, kicks and session listings, in any order, and handlers that leave,
// detach, stop or drop their networks from inside a delivery. Promises: no
// crash or error other than the network's keys; a side hears only messages
// of more than 3 bytes that the other side sent successfully, in the order
// sent; the host hears player-left only for the peer it last heard join;
// every message the host hears names that peer.
#include <functional>
#include <string>

#include "fuzz/support/fuzz_driver.h"
#include "morvane/network/null_network.h"

namespace fuzz_null_network {

namespace {

// The script: each op is one byte; a send takes a length byte and that many
// payload bytes after it.
enum Op : uint8_t {
    opHost, opJoin, opClientSend, opServerSend, opServerPump, opClientPump, opClientLeave, opServerStop,
    opKick, opList, opRename, opServerLocal, opClientLocal, opCount
};

struct Script {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
    std::string chunk() {
        size_t n = next() % 24;
        n = std::min(n, size - at);
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    }
};

// Whether heard is an in-order part of sent, keeping only what is long
// enough to be delivered.
bool inOrderPart(const std::vector<std::string>& heard, const std::vector<std::string>& sent) {
    size_t j = 0;
    for (const std::string& h : heard) {
        if (h.size() <= 3) return false;
        while (j < sent.size() && sent[j] != h) ++j;
        if (j == sent.size()) return false;
        ++j;
    }
    return true;
}

class FuzzServer : public NetworkServer {
public:
    void onPlayerJoined(const Network::Peer* peer) override {
        FUZZ_CHECK(peer && peer->tag == NullNetwork::networkTag);
        FUZZ_CHECK(current == 0);
        current = peer->id;
    }
    void onPlayerLeft(const Network::Peer* peer) override {
        FUZZ_CHECK(peer && peer->id == current);
        current = 0;
    }
    void onMessage(const void* data, uint32_t size, const Network::Peer* peer) override {
        FUZZ_CHECK(peer && peer->id == current);
        heard.emplace_back(static_cast<const char*>(data), size);
        const char first = heard.back()[0];
        if (first == 'S') stop();
        if (first == 'R') removeAll();
    }
    uint32_t current = 0;
    std::vector<std::string> heard;
};

class FuzzClient : public NetworkClient {
public:
    void onSessionLost() override { ++lost; }
    void onMessage(const void* data, uint32_t size, const Network::Peer* peer) override {
        FUZZ_CHECK(peer == nullptr);
        heard.emplace_back(static_cast<const char*>(data), size);
        const char first = heard.back()[0];
        if (first == 'L') leave();
        if (first == 'D') detach();
    }
    int lost = 0;
    std::vector<std::string> heard;
};

// Runs a call that may refuse with a network key; any other failure escapes.
void attempt(const std::function<void()>& call) {
    try {
        call();
    } catch (const XNetwork& e) {
        FUZZ_CHECK(e.what().length() > 0);
    }
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > 4096) return;
    QuietWarnings quiet;
    NullNetwork::resetProcessState();
    {
        FuzzServer server;
        FuzzClient client;
        server.openLocal();
        client.openLocal();
        std::vector<std::string> clientSent, serverSent;
        Script script{data, size};
        while (!script.done()) {
            const uint8_t op = script.next() % opCount;
            switch (op) {
            case opHost: {
                const bool pw = script.next() & 1;
                attempt([&] { server.host("SinglePlayer", pw ? "pw" : ""); });
                break;
            }
            case opJoin: {
                const bool pw = script.next() & 1;
                attempt([&] { client.join(pw ? "pw" : "", nullptr); });
                break;
            }
            case opClientSend: {
                const std::string s = script.chunk();
                if (client.send(s.data(), uint32_t(s.size()))) clientSent.push_back(s);
                break;
            }
            case opServerSend: {
                const std::string s = script.chunk();
                if (server.sendToAll(s.data(), uint32_t(s.size()))) serverSent.push_back(s);
                break;
            }
            case opServerPump: server.pump(); break;
            case opClientPump: client.pump(); break;
            case opClientLeave: client.leave(); break;
            case opServerStop: server.stop(); break;
            case opKick: server.kickPlayer(nullptr); break;
            case opList: {
                std::vector<Network::Session*> list;
                attempt([&] { client.getSessions(list); });
                for (Network::Session* s : list) FUZZ_CHECK(s && s->tag == NullNetwork::networkTag);
                break;
            }
            case opRename: server.setSessionInfo(script.chunk().c_str(), ""); break;
            case opServerLocal:
                if (server.networks().empty()) attempt([&] { server.openLocal(); });
                break;
            case opClientLocal:
                if (!client.network()) attempt([&] { client.openLocal(); });
                break;
            default: break;
            }
            FUZZ_CHECK(inOrderPart(server.heard, clientSent));
            FUZZ_CHECK(inOrderPart(client.heard, serverSent));
        }
    }
    // Both sides left on the way out.
    FUZZ_CHECK(NullNetwork::registeredServer() == nullptr);
    FUZZ_CHECK(NullNetwork::registeredClient() == nullptr);
    NullNetwork::resetProcessState();
}

std::vector<std::string> seeds() {
    auto op = [](Op o) { return std::string(1, char(o)); };
    auto send = [](Op o, const std::string& s) { return std::string(1, char(o)) + char(s.size()) + s; };
    const std::string session = op(opHost) + '\0' + op(opJoin) + '\0' + op(opServerPump) +
                                send(opClientSend, "order") + send(opClientSend, "abc") + op(opServerPump) +
                                send(opServerSend, "batch") + op(opClientPump);
    return {
        session + op(opClientLeave) + op(opServerPump) + op(opJoin) + '\0' + op(opServerPump),
        // A wrong password, then the right one; the list between.
        op(opHost) + '\1' + op(opJoin) + '\0' + op(opList) + op(opJoin) + '\1' + op(opServerPump) + op(opKick),
        // Handlers that leave and drop their networks inside a delivery.
        session + send(opServerSend, "Leave") + op(opClientPump) + send(opClientSend, "Stop") + op(opServerPump) +
            op(opServerLocal) + op(opClientLocal),
        session + send(opServerSend, "Detach") + op(opClientPump) + op(opClientLocal) + op(opJoin) + '\0' +
            send(opClientSend, "Remove") + op(opServerPump) + op(opServerLocal) + op(opHost) + '\0',
    };
}

}  // namespace fuzz_null_network
