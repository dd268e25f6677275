#pragma once
// DPNetwork: the network between machines, a client/server session over the
// session transport (platform/dp_session): the host creates the session and
// its server player, each joining machine is one player, and every message
// travels between the server player and the players. DPTCPNetwork is the
// DPNetwork whose connection is built from an address text "host[:port]"
// (empty: the local network's broadcast address). A session's password never
// leaves the joining machine.
#include <cstdint>
#include <memory>
#include <vector>

#include "morvane/network/network.h"

namespace platform {
class DPSession;
struct DPSessionDesc;
}  // namespace platform

class DPNetwork : public Network {
public:
    // The kind's tag: peers and sessions of this network carry this pointer.
    static constexpr char networkTag[] = "DPNetwork";

    // What every DPNetwork of the process opens with: the port a host
    // listens on and an addressless listing asks (0: a host takes any port
    // the system gives, see boundPort), each peer's time-out, which also
    // bounds a join, and the local network's broadcast address. The game
    // sets them from its options.
    struct Settings {
        uint16_t port = 28960;
        uint32_t peerTimeoutMs = 5000;
        String broadcastAddress = String("255.255.255.255");
    };
    static Settings& settings();

    // One listed session. Equal to another when their instance ids are.
    class DPSession : public Network::Session {
    public:
        DPSession();
        ~DPSession() override;
        Session* clone() const override;
        bool equals(const Session& other) const override;

        uint8_t instance[16] = {};
        String mission;  // the mission the host has chosen
        // The record as it was listed (its address included).
        std::unique_ptr<platform::DPSessionDesc> desc;

    protected:
        DPSession(const DPSession& other);
    };

    // One remote player as the host sees it. Its Network::Peer id is what
    // the player's local data holds.
    struct DPPeer : Network::Peer {
        explicit DPPeer(uint32_t playerId);
        uint32_t player;
        uint16_t zero = 0;
        uint16_t serial;  // from a process-wide counter
    };

    // The application id is the game's own 16 bytes; hosts and joiners must
    // use the same.
    explicit DPNetwork(const uint8_t appId[16]);
    ~DPNetwork() override;

    String className() const override { return String("DPNetwork"); }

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

    // The hosted session's mission name in its listing record.
    void setMissionName(const String& mission);

    // The port the hosted or joined session's transport has (0 outside a
    // session).
    uint16_t boundPort() const;
    const std::vector<DPPeer*>& peers() const { return peers_; }
    uint32_t localPlayer() const { return localPlayer_; }
    // The transport object while open (tests reach its session record).
    platform::DPSession* transport() const { return dp_.get(); }
    // The serial the next peer handle will take.
    static uint16_t nextSerial();

protected:
    // Builds the connection bytes for the address (DPTCPNetwork); the base
    // has none.
    virtual void buildConnection(const String& address);

    std::vector<uint8_t> connection_;

private:
    // Drops the peer: player-left, removed, deleted.
    void dropPeer(DPPeer* peer);
    DPPeer* findPeer(uint32_t peerId) const;

    std::unique_ptr<platform::DPSession> dp_;
    uint8_t appId_[16];
    uint32_t localPlayer_ = 0;
    Handler* handler_ = nullptr;
    std::vector<DPPeer*> peers_;
    std::vector<std::unique_ptr<DPSession>> sessions_;
    String mission_;
    uint8_t comInitialised_ = 0;
};

class DPTCPNetwork : public DPNetwork {
public:
    // The game's application id.
    static const uint8_t applicationId[16];

    // A new network: one reference, closed.
    static DPTCPNetwork* create();

    String className() const override { return String("DPTCPNetwork"); }

protected:
    DPTCPNetwork();
    // "host[:port]" or empty; anything else throws XNetwork
    // "net_createAddress".
    void buildConnection(const String& address) override;
};
