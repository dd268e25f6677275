#pragma once
// Doubles for the network tests: a handler that writes down what it hears,
// a scripted network, and a way to catch an error key.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "morvane/network/null_network.h"

// One line per event: "joined 7", "left 7", "lost", "message <bytes> from 7"
// (peer id 0 for a null peer). The peer pointers are kept beside.
class RecordingHandler : public Network::Handler {
public:
    void onPlayerJoined(const Network::Peer* peer) override { note("joined", peer); }
    void onPlayerLeft(const Network::Peer* peer) override { note("left", peer); }
    void onSessionLost() override {
        events.push_back("lost");
        peers.push_back(nullptr);
        tags.push_back(nullptr);
        if (onLost) onLost();
    }
    void onMessage(const void* data, uint32_t size, const Network::Peer* peer) override {
        note("message " + std::string(static_cast<const char*>(data), size) + " from", peer);
        if (onData) onData();
    }

    std::vector<std::string> events;
    // The handle of each call, and its tag read during the call.
    std::vector<const Network::Peer*> peers;
    std::vector<const char*> tags;
    // Run inside a call, after it is written down.
    std::function<void()> onLost;
    std::function<void()> onData;

private:
    void note(const std::string& what, const Network::Peer* peer) {
        events.push_back(what + " " + std::to_string(peer ? peer->id : 0));
        peers.push_back(peer);
        tags.push_back(peer ? peer->tag : nullptr);
    }
};

// A network whose arrivals a test scripts: each queued text is handed to the
// handler by one receive, from the network's one peer. It records what it
// was asked to send and can refuse.
class ScriptedNetwork : public Network {
public:
    // Two kinds, so that a server can hold networks a peer does not belong to.
    static constexpr char scriptedTag[] = "Scripted";
    static constexpr char otherTag[] = "ScriptedOther";

    struct Sent {
        std::string bytes;
        const Peer* peer;
    };
    struct ScriptedPeer : Peer {
        explicit ScriptedPeer(const char* kind) : Peer(kind) {}
    };

    static ScriptedNetwork* create(const char* kind = scriptedTag) { return new ScriptedNetwork(kind); }

    void open(const String& to) override {
        address = to;
        opened = 1;
        ++opens;
    }
    void close() override {
        leave();
        opened = 0;
        ++closes;
    }
    bool host(const String& n, const String& p, Handler* h) override {
        name = n;
        password = p;
        handler = h;
        inSession = 1;
        isHost = 1;
        return true;
    }
    bool join(const String&, const Session*, Handler* h) override {
        handler = h;
        inSession = 1;
        return true;
    }
    void leave() override {
        inSession = 0;
        isHost = 0;
        ++leaves;
    }
    void getSessions(std::vector<Session*>& list) override { list.clear(); }
    void setSessionInfo(const String& n, const String& p, const uint32_t*) override {
        name = n;
        password = p;
    }
    bool send(const void* data, uint32_t size, const Peer* to, bool) override {
        if (refuse) return false;
        if (to && to->tag != tag()) return false;
        sent.push_back({std::string(static_cast<const char*>(data), size), to});
        return true;
    }
    bool receive() override {
        ++receives;
        if (arrivals.empty() || !handler) return false;
        std::string bytes = arrivals.front();
        arrivals.pop_front();
        handler->onMessage(bytes.data(), uint32_t(bytes.size()), &remote);
        return true;
    }
    void kickPlayer(const Peer* peer) override { kicked.push_back(peer); }

    bool refuse = false;
    std::deque<std::string> arrivals;
    std::vector<Sent> sent;
    std::vector<const Peer*> kicked;
    Handler* handler = nullptr;
    ScriptedPeer remote{tag()};
    int opens = 0, closes = 0, leaves = 0, receives = 0;

private:
    explicit ScriptedNetwork(const char* kind) : Network(kind) {}
};

// The key of the XNetwork a call throws; "" when it throws nothing.
inline std::string networkErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const XNetwork& e) {
        return e.what().c_str();
    }
    return "";
}
