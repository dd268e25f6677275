#pragma once
// The message transport of a game, the same whether the other side lives in
// this process or on another machine. A Network is one transport; a
// Network::Handler hears what arrives on it. NetworkClient talks to one
// network as a joining player; NetworkServer hosts one game session on a
// list of networks at once. Messages are opaque byte blocks, delivered only
// inside Network::receive, which only the pumps call (single-threaded,
// polled, never pushed).
//
// Failures the user must see throw XNetwork (morvane/core/exception.h)
// whose text is an error key; send failures are reported only by a false
// result.
#include <cstdint>
#include <vector>

#include "morvane/core/exception.h"
#include "morvane/core/refcount.h"
#include "morvane/string/string.h"

class Network : public Object {
public:
    // How a network names one remote peer in handler calls and in send and
    // kickPlayer. The first field is the tag of the network kind that made
    // it (networks compare the pointer, never the text, and refuse a peer
    // with another tag); the id is unique in the process and is what game
    // data stores of a peer, never an address. Each network derives its own
    // peer with the fields it needs and owns it from the player-joined call
    // to the player-left call. Not polymorphic: the owner deletes it as its
    // own type.
    struct Peer {
        // Takes the next id of the process-wide counter.
        explicit Peer(const char* kindTag);
        Peer(const Peer&) = delete;
        Peer& operator=(const Peer&) = delete;

        const char* tag;
        uint32_t id;
    };

    // One joinable game session as getSessions lists it.
    class Session {
    public:
        explicit Session(const char* kindTag) : tag(kindTag) {}
        virtual ~Session() = default;
        // A heap copy of the same kind; the caller deletes it.
        virtual Session* clone() const;
        // The same session: same kind and same name (kinds that know more
        // compare more).
        virtual bool equals(const Session& other) const;

        const char* tag;
        String name;
        uint8_t passwordRequired = 0;
        uint32_t currentPlayers = 0;
        uint32_t maxPlayers = 0;
        uint32_t userWords[4] = {0, 0, 0, 0};

    protected:
        Session(const Session&) = default;
        Session& operator=(const Session&) = default;
    };

    // The side that hears a network. The data of onMessage is valid only
    // during the call; the peer is null for messages from the server on a
    // joining side. A handler must outlive the session it was given to (a
    // host's leave still tells it of its peers): NetworkClient and
    // NetworkServer leave when they go.
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void onPlayerJoined(const Peer* peer) = 0;
        virtual void onPlayerLeft(const Peer* peer) = 0;
        virtual void onSessionLost() = 0;
        virtual void onMessage(const void* data, uint32_t size, const Peer* peer) = 0;
    };

    // One reference, for the creator; closed. The tag names the kind and is
    // the pointer every peer and session of this network carries.
    explicit Network(const char* kindTag);
    ~Network() override = default;
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    String className() const override { return String("Network"); }

    // The ten operations, in slot order.
    // Prepares the transport; throws XNetwork on failure.
    virtual void open(const String& address) = 0;
    // Leaves any session and releases the transport.
    virtual void close() = 0;
    // Creates a session hosted by this network; from then on the handler
    // hears players join and leave and their messages. Throws XNetwork.
    virtual bool host(const String& name, const String& password, Handler* handler) = 0;
    // Joins a listed session (null: whatever session the kind finds by
    // itself, where it can); the handler hears the server. Throws XNetwork.
    virtual bool join(const String& password, const Session* session, Handler* handler) = 0;
    // Ends hosting or membership; the other side is told.
    virtual void leave() = 0;
    // Empties the list, then fills it with sessions the network owns until
    // its next enumeration. Throws XNetwork.
    virtual void getSessions(std::vector<Session*>& list) = 0;
    // While hosting: the session's name, password and (where the kind has
    // them) four user words, which may be null.
    virtual void setSessionInfo(const String& name, const String& password, const uint32_t* userWords) = 0;
    // Queues the bytes for the peer (null: the server on a joining side,
    // every peer on the host); false when the network refuses.
    virtual bool send(const void* data, uint32_t size, const Peer* peer, bool guaranteed) = 0;
    // Takes at most one waiting message or event and delivers it to the
    // handler; false when nothing was waiting.
    virtual bool receive() = 0;
    // Removes a peer from the session.
    virtual void kickPlayer(const Peer* peer) = 0;

    // The kind's tag, the pointer its peers and sessions carry.
    const char* tag() const { return tag_; }
    // Whether a peer handle belongs to this network's kind.
    bool ownsTag(const Peer* peer) const { return peer && peer->tag == tag_; }

    String name;           // session name (host)
    String password;       // session password (host)
    String address;        // what the transport was opened with
    uint8_t opened = 0;    // open succeeded
    uint8_t isHost = 0;    // this network hosts the session
    uint8_t inSession = 0; // hosting or joined
    // After a join refused for too many wrong passwords ("net_lockedOut"):
    // the seconds the host said are left; 0 otherwise.
    uint32_t lockoutSeconds = 0;

private:
    const char* tag_;
};

// A handler that talks to one network as a joining player. Its own handler
// operations do nothing; the game's client overrides them.
class NetworkClient : public Network::Handler {
public:
    NetworkClient() = default;
    // Leaves through its network, then lets the network go.
    ~NetworkClient() override;
    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;

    // Detaches the current network, opens the new one with the address when
    // it is not open yet and keeps a reference to it. A null network throws
    // XNetwork "gen_Cparams".
    void attach(Network* network, const String& address);
    // Attaches a new in-process network (the creation reference is dropped).
    void openLocal();
    // Leaves, closes the network and releases it.
    void detach();
    // Throws XNetwork "net_CnoNetwork" without a network.
    void getSessions(std::vector<Network::Session*>& list);
    // Joins with this client as the handler; connected afterwards. Throws
    // XNetwork "net_CnoNetwork" without a network, or the network's key.
    bool join(const String& password, const Network::Session* session);
    // Not connected any more; the network leaves.
    void leave();
    // To the server; false without a network or when the network refuses.
    bool send(const void* data, uint32_t size, bool guaranteed = true);
    // While connected: receives until nothing more waits (or a handler
    // ended the connection).
    void pump();

    Network* network() const { return network_.get(); }
    bool isConnected() const { return connected_ != 0; }

    void onPlayerJoined(const Network::Peer*) override {}
    void onPlayerLeft(const Network::Peer*) override {}
    void onSessionLost() override {}
    void onMessage(const void*, uint32_t, const Network::Peer*) override {}

protected:
    RefPtr<Network> network_;
    uint8_t connected_ = 0;
};

// A handler that hosts one game session on a list of networks at once. Its
// own handler operations do nothing; the game's server overrides them.
class NetworkServer : public Network::Handler {
public:
    NetworkServer() = default;
    // Stops hosting, then closes and releases every network.
    ~NetworkServer() override;
    NetworkServer(const NetworkServer&) = delete;
    NetworkServer& operator=(const NetworkServer&) = delete;

    // Opens the network (empty address) when it is not open, hosts on it at
    // once when the server hosts, and keeps a reference to it at the end of
    // the list. A null network throws XNetwork "gen_Cparams".
    void addNetwork(Network* network);
    // Adds a new in-process network (the creation reference is dropped).
    void openLocal();
    // Stops, stores name and password, then hosts on every network in list
    // order.
    void host(const String& name, const String& password);
    // Every network leaves; not hosting any more.
    void stop();
    // Stores them; while hosting passes them on to every network.
    void setSessionInfo(const String& name, const String& password);
    // The four user words of the session's listing (kinds without them
    // ignore them): stored, passed on to every network while hosting, and
    // to every network that hosts later.
    void setSessionWords(const uint32_t words[4]);
    // Closes, removes and releases the network; an unknown one is ignored.
    void removeNetwork(Network* network);
    void removeAll();
    // On every network of the peer's kind.
    void kickPlayer(const Network::Peer* peer);
    // To every peer of every network; true with no networks, false when any
    // network refused (every one is still tried).
    bool sendToAll(const void* data, uint32_t size, bool guaranteed = true);
    // To one peer, only on the networks of its kind (a network of another
    // kind would refuse the handle and make a delivered message look
    // failed); false when none of them took it. A null peer is every peer.
    bool sendTo(const void* data, uint32_t size, const Network::Peer* peer, bool guaranteed = true);
    // Rounds of one receive per network in list order, until a whole round
    // brings nothing.
    void pump();

    const std::vector<Network*>& networks() const { return networks_; }
    bool isHosting() const { return hosting_ != 0; }
    const String& sessionName() const { return sessionName_; }
    const String& sessionPassword() const { return sessionPassword_; }

    void onPlayerJoined(const Network::Peer*) override {}
    void onPlayerLeft(const Network::Peer*) override {}
    void onSessionLost() override {}
    void onMessage(const void*, uint32_t, const Network::Peer*) override {}

protected:
    // Each holds one reference.
    std::vector<Network*> networks_;
    uint8_t hosting_ = 0;
    String sessionName_;
    String sessionPassword_;
    uint32_t sessionWords_[4] = {0, 0, 0, 0};
    uint8_t hasSessionWords_ = 0;

private:
    // Passes the stored words to the network, once it hosts.
    void publishWords(Network* network) const;
};
