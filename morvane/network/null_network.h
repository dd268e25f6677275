#pragma once
// NullNetwork: the network between a server and a client in the same
// process, over which single-player games, the demo and replays run the
// whole client/server protocol. At most one hosting and one joined
// NullNetwork exist in the process; they find each other through two
// process-wide registrations and deliver by appending to each other's
// queue, which the receiving side drains when it is pumped.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "morvane/network/network.h"

class NullNetwork : public Network {
public:
    // The kind's tag: peers and sessions of this network carry this pointer.
    static constexpr char networkTag[] = "NullNetwork";

    // What a queue holds: the bytes of one sent message, or an event, which
    // carries no data.
    enum Kind : uint16_t {
        kindData = 0,       // one sent message
        kindConnect = 1,    // the client joined (to the host)
        kindDisconnect = 2, // the client left (to the host)
        kindLost = 3,       // the server left (to the client)
    };
    struct Message {
        uint16_t kind = kindData;
        std::vector<uint8_t> data;
    };

    // The one session the process has: the hosting network's.
    class NullSession : public Network::Session {
    public:
        NullSession() : Session(networkTag) {}
        Session* clone() const override;
        // Same kind and the same hosting network.
        bool equals(const Session& other) const override;

        NullNetwork* network = nullptr;

    protected:
        NullSession(const NullSession&) = default;
    };

    // The one remote peer the host knows: only the tag and the id.
    struct NullPeer : Network::Peer {
        NullPeer() : Peer(networkTag) {}
    };

    // A new network: one reference, closed, empty queue.
    static NullNetwork* create();
    ~NullNetwork() override;

    String className() const override { return String("NullNetwork"); }

    void open(const String& address) override;
    void close() override;
    bool host(const String& name, const String& password, Handler* handler) override;
    bool join(const String& password, const Session* session, Handler* handler) override;
    void leave() override;
    void getSessions(std::vector<Session*>& list) override;
    void setSessionInfo(const String& name, const String& password, const uint32_t* userWords) override;
    bool send(const void* data, uint32_t size, const Peer* peer, bool guaranteed) override;
    bool receive() override;
    void kickPlayer(const Peer* peer) override;

    // Waiting messages and events, oldest first.
    const std::deque<Message>& queue() const { return queue_; }
    // The host's view of the client, from its first connect event; null
    // otherwise.
    const NullPeer* peer() const { return peer_.get(); }
    Handler* handler() const { return handler_; }

    // The process-wide state: the registered server and client networks
    // (or null) and the one session.
    static NullNetwork* registeredServer();
    static NullNetwork* registeredClient();
    static const NullSession& session();
    // Forgets both registrations and empties the session, so that a test
    // starts as a fresh process does (networks still alive keep their own
    // state; their leave then finds no registration of theirs).
    static void resetProcessState();

private:
    NullNetwork();

    std::deque<Message> queue_;
    Handler* handler_ = nullptr;
    std::unique_ptr<NullPeer> peer_;
};
