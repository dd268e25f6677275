#include "morvane/network/null_network.h"

#include <cstring>

#include "morvane/core/log.h"

namespace {

struct ProcessState {
    NullNetwork* server = nullptr;
    NullNetwork* client = nullptr;
};

ProcessState& state() {
    static ProcessState s;
    return s;
}

NullNetwork::NullSession& globalSession() {
    static NullNetwork::NullSession s;
    return s;
}

}  // namespace

Network::Session* NullNetwork::NullSession::clone() const { return new NullSession(*this); }

bool NullNetwork::NullSession::equals(const Session& other) const {
    if (other.tag != tag) return false;
    return static_cast<const NullSession&>(other).network == network;
}

NullNetwork* NullNetwork::create() { return new NullNetwork(); }

NullNetwork::NullNetwork() : Network(networkTag) {}

NullNetwork::~NullNetwork() { close(); }

NullNetwork* NullNetwork::registeredServer() { return state().server; }
NullNetwork* NullNetwork::registeredClient() { return state().client; }
const NullNetwork::NullSession& NullNetwork::session() { return globalSession(); }

void NullNetwork::resetProcessState() {
    state() = ProcessState();
    globalSession().name = String();
    globalSession().network = nullptr;
}

void NullNetwork::open(const String& openAddress) {
    close();
    address = openAddress;
    opened = 1;
}

void NullNetwork::close() {
    leave();
    opened = 0;
    address = String();
}

bool NullNetwork::host(const String& sessionName, const String& sessionPassword, Handler* sessionHandler) {
    if (!opened) throw XNetwork("net_CnotConnected");
    if (state().server) throw XNetwork("net_ChasLocalServer");
    leave();
    name = sessionName;
    password = sessionPassword;
    handler_ = sessionHandler;
    globalSession().name = sessionName;
    globalSession().network = this;
    state().server = this;
    inSession = 1;
    isHost = 1;
    return true;
}

bool NullNetwork::join(const String& joinPassword, const Session* session, Handler* sessionHandler) {
    if (!opened) throw XNetwork("net_CnotConnected");
    NullNetwork* server = state().server;
    if (!server) throw XNetwork("net_CnoLocalServer");
    if (state().client) throw XNetwork("net_ChasLocalClient");
    if (isHost) throw XNetwork("net_CinvalidOpServer");
    if (session && session->tag != networkTag) throw XNetwork("net_CinvalidSession");
    // Refused before registering: a refused client must not keep the one
    // client place, or no later join could succeed. Passwords compare
    // byte for byte, as the remote transport's key derived from them does.
    const String& expected = server->password;
    if (joinPassword.length() != expected.length() ||
        std::memcmp(joinPassword.c_str(), expected.c_str(), expected.length()) != 0)
        throw XNetwork("net_incorrectPassword");
    state().client = this;
    inSession = 1;
    handler_ = sessionHandler;
    isHost = 0;
    server->queue_.push_back(Message{kindConnect, {}});
    return true;
}

void NullNetwork::leave() {
    ProcessState& s = state();
    // Only a registered network speaks for its side: one whose registration
    // a reset forgot must not reach the networks registered since.
    if (inSession) {
        if (isHost) {
            if (s.server == this && s.client && s.client != this) s.client->queue_.push_back(Message{kindLost, {}});
        } else if (s.client == this && s.server && s.server != this) {
            s.server->queue_.push_back(Message{kindDisconnect, {}});
        }
    }
    Handler* oldHandler = handler_;
    std::unique_ptr<NullPeer> oldPeer = std::move(peer_);
    const bool wasHost = isHost && inSession;
    inSession = 0;
    isHost = 0;
    handler_ = nullptr;
    if (s.server == this) {
        s.server = nullptr;
        if (globalSession().network == this) globalSession().network = nullptr;
    }
    if (s.client == this) s.client = nullptr;
    queue_.clear();
    // The host's handler saw the peer join; it hears it leave before the
    // handle goes, so nothing it keeps of the peer outlives the handle.
    if (wasHost && oldPeer && oldHandler) oldHandler->onPlayerLeft(oldPeer.get());
}

void NullNetwork::getSessions(std::vector<Session*>& list) {
    list.clear();
    NullNetwork* server = state().server;
    if (isHost || !server) throw XNetwork("net_CinvalidOpServer");
    NullSession& session = globalSession();
    session.name = server->name;
    session.network = server;
    list.push_back(&session);
}

void NullNetwork::setSessionInfo(const String& sessionName, const String& sessionPassword, const uint32_t*) {
    if (!inSession || !isHost) return;
    name = sessionName;
    password = sessionPassword;
    globalSession().name = sessionName;
}

bool NullNetwork::send(const void* data, uint32_t size, const Peer* target, bool) {
    // Nothing can be delivered outside a session: a failure, not a success.
    if (!inSession) return false;
    if (target && target->tag != networkTag) return false;
    if (size && !data) return false;
    const ProcessState& s = state();
    if ((isHost ? s.server : s.client) != this) return false;
    NullNetwork* other = isHost ? s.client : s.server;
    if (!other || other == this) return false;
    Message message;
    message.kind = kindData;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    message.data.assign(bytes, bytes + size);
    other->queue_.push_back(std::move(message));
    return true;
}

bool NullNetwork::receive() {
    if (!inSession || queue_.empty()) return false;
    // A handler may leave, close or release this network while it runs.
    RefPtr<Network> keep = RefPtr<Network>::share(this);
    Message message = std::move(queue_.front());
    queue_.pop_front();
    Handler* h = handler_;
    switch (message.kind) {
    case kindConnect:
        if (isHost && !peer_) {
            peer_ = std::make_unique<NullPeer>();
            if (h) h->onPlayerJoined(peer_.get());
        }
        break;
    case kindDisconnect:
        if (isHost && peer_) {
            std::unique_ptr<NullPeer> gone = std::move(peer_);
            if (h) h->onPlayerLeft(gone.get());
        }
        break;
    case kindLost:
        if (h) h->onSessionLost();
        break;
    case kindData:
        // Too short to hold even a message type.
        if (message.data.size() <= 3 || !h) break;
        // A host hears only the client that joined it: one still left over
        // from a session a previous host ended never joined this one.
        if (isHost && !peer_) break;
        h->onMessage(message.data.data(), static_cast<uint32_t>(message.data.size()), isHost ? peer_.get() : nullptr);
        break;
    default:
        break;
    }
    return true;
}

void NullNetwork::kickPlayer(const Peer* target) {
    if (!inSession) return;
    if (target && target->tag != networkTag) return;
    MV_WARNING("Unimplemented kickplayer for null network");
}
