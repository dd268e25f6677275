#pragma once
// PeerNetwork: an in-memory Network of several joined peers, for the tests
// and fuzz drivers of the game's networking (the in-process network admits
// one client only). A test delivers messages from any peer (or, on a
// joining side, from the server), reads what was sent to whom, makes sends
// fail, holds delivery back and counts receives. No test framework here,
// so that the fuzz drivers share it.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "morvane/network/network.h"

namespace net_test {

// The bytes of a message as a string, for comparisons and tables.
inline std::string asString(const void* data, size_t size) {
    return std::string(static_cast<const char*>(data), size);
}

class PeerNetwork : public Network {
public:
    static constexpr char networkTag[] = "PeerNetwork";
    struct PeerHandle : Network::Peer {
        PeerHandle() : Peer(networkTag) {}
    };
    // One sent message: to whom (0: every peer, or the server on a joining
    // side) and its bytes.
    struct Sent {
        uint32_t to = 0;
        std::string data;
    };

    // A new network: one reference, for the creator.
    static PeerNetwork* create() { return new PeerNetwork(); }

    void open(const String& a) override {
        address = a;
        opened = 1;
    }
    void close() override {
        leave();
        opened = 0;
    }
    bool host(const String& n, const String& p, Handler* h) override {
        name = n;
        password = p;
        handler_ = h;
        isHost = inSession = 1;
        return true;
    }
    bool join(const String&, const Session*, Handler* h) override {
        handler_ = h;
        isHost = 0;
        inSession = 1;
        return true;
    }
    void leave() override {
        inSession = isHost = 0;
        handler_ = nullptr;
        queue_.clear();
    }
    void getSessions(std::vector<Session*>& list) override { list.clear(); }
    void setSessionInfo(const String&, const String&, const uint32_t*) override {}
    bool send(const void* data, uint32_t size, const Peer* peer, bool) override {
        ++sendCalls;
        if (refuse || !inSession || (peer && peer->tag != networkTag)) return false;
        sent.push_back(Sent{peer ? peer->id : 0, asString(data, size)});
        return true;
    }
    bool receive() override {
        ++receiveCalls;
        if (holdBack || queue_.empty() || !handler_) return false;
        Event e = std::move(queue_.front());
        queue_.pop_front();
        switch (e.kind) {
            case Event::joined: handler_->onPlayerJoined(e.peer); break;
            case Event::left: handler_->onPlayerLeft(e.peer); break;
            case Event::lost: handler_->onSessionLost(); break;
            case Event::message: handler_->onMessage(e.data.data(), uint32_t(e.data.size()), e.peer); break;
        }
        return true;
    }
    void kickPlayer(const Peer* peer) override { kicked.push_back(peer ? peer->id : 0); }

    // A new joined peer (its joined event waits in the queue).
    const Peer* addPeer() {
        peers_.push_back(std::make_unique<PeerHandle>());
        queue_.push_back(Event{Event::joined, peers_.back().get(), {}});
        return peers_.back().get();
    }
    // A message from the peer (null: from the server) waits for receive.
    void post(const Peer* from, const std::string& data) { queue_.push_back(Event{Event::message, from, data}); }
    void postLost() { queue_.push_back(Event{Event::lost, nullptr, {}}); }
    // The peer leaves (its handle stays valid for the test).
    void postLeft(const Peer* peer) { queue_.push_back(Event{Event::left, peer, {}}); }
    // Hands the message to the handler at once.
    void deliver(const Peer* from, const std::string& data) {
        if (handler_) handler_->onMessage(data.data(), uint32_t(data.size()), from);
    }
    size_t waiting() const { return queue_.size(); }
    Handler* handler() const { return handler_; }

    bool refuse = false;    // every send answers false
    bool holdBack = false;  // receive delivers nothing
    int32_t receiveCalls = 0;
    int32_t sendCalls = 0;
    std::vector<Sent> sent;
    std::vector<uint32_t> kicked;  // peer ids

private:
    PeerNetwork() : Network(networkTag) {}
    struct Event {
        enum Kind { joined, left, lost, message } kind;
        const Peer* peer;
        std::string data;
    };
    std::deque<Event> queue_;
    Handler* handler_ = nullptr;
    std::vector<std::unique_ptr<PeerHandle>> peers_;
};

}  // namespace net_test
