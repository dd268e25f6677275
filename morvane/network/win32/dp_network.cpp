/*
 * Runs a game session over the platform::DPSession transport. DPNetwork holds the session logic,
 * while DPTCPNetwork supplies the application id and turns address text into the connection that
 * open hands to the transport. open must succeed before host or join, and send and receive work
 * only within a session. On the host every created player gets a DPPeer whose id is stored with
 * the transport as player data, and receive finds the sender again through that id. Transport
 * failures surface as XNetwork keys, and open, host and join undo partial work before rethrowing.
 */
#include "morvane/network/win32/dp_network.h"

#include <algorithm>
#include <cstring>

#include "morvane/core/log.h"
#include "platform/dp_session.h"

using platform::DPResult;

namespace {

// The last serial handed out, shared by all peers of the process. The first peer gets 1; after
// 65535 the 16-bit counter wraps to 0, so serials can repeat.
uint16_t& serialCounter() {
    static uint16_t serial = 0;
    return serial;
}

// Passes the length along, so a zero byte inside the string does not cut it short.
std::string text(const String& s) { return std::string(s.c_str(), s.length()); }

// The key of a failed Open.
const char* openKey(DPResult r) {
    // Meant for results already known not to be ok: ok itself would fall to the default key.
    switch (r) {
    case DPResult::noConnection: return "net_noConnection";
    case DPResult::userCancel: return "net_connectCancel";
    case DPResult::noNewPlayers: return "net_noNewPlayers";
    case DPResult::invalidPassword: return "net_incorrectPassword";
    case DPResult::lockedOut: return "net_lockedOut";
    case DPResult::portInUse: return "net_portInUse";
    default: return "net_connectFail";
    }
}

// Pending counts as taken, so a true from send does not say that the message has arrived.
bool succeeded(DPResult r) { return r == DPResult::ok || r == DPResult::pending; }

}  // namespace

DPNetwork::Settings& DPNetwork::settings() {
    // open copies these values into its config, so a change takes effect at the next open.
    static Settings s;
    return s;
}

DPNetwork::DPSession::DPSession() : Session(networkTag), desc(std::make_unique<platform::DPSessionDesc>()) {}
DPNetwork::DPSession::~DPSession() = default;

// Copies the description itself, not the pointer, so a clone stays usable after the network
// discards its own list.
DPNetwork::DPSession::DPSession(const DPSession& other)
    : Session(other), mission(other.mission), desc(std::make_unique<platform::DPSessionDesc>(*other.desc)) {
    std::memcpy(instance, other.instance, sizeof instance);
}

Network::Session* DPNetwork::DPSession::clone() const { return new DPSession(*this); }

bool DPNetwork::DPSession::equals(const Session& other) const {
    // The tag comes first because the cast below is valid only for this kind. Names are not
    // compared: two sessions called alike differ when their instance bytes do.
    if (other.tag != tag) return false;
    return std::memcmp(static_cast<const DPSession&>(other).instance, instance, sizeof instance) == 0;
}

DPNetwork::DPPeer::DPPeer(uint32_t playerId) : Peer(networkTag), player(playerId), serial(++serialCounter()) {}

// Only looks ahead, consuming nothing. The cast wraps the sum as the increment does: after 65535
// both give 0.
uint16_t DPNetwork::nextSerial() { return uint16_t(serialCounter() + 1); }

DPNetwork::DPNetwork(const uint8_t appId[16]) : Network(networkTag) { std::memcpy(appId_, appId, sizeof appId_); }

DPNetwork::~DPNetwork() { close(); }

void DPNetwork::buildConnection(const String&) { connection_.clear(); }

void DPNetwork::open(const String& openAddress) {
    close();
    try {
        buildConnection(openAddress);
        if (platform::DPSession::coInitialize() != DPResult::ok) throw XNetwork("net_initCOM");
        // Set only once the start-up has succeeded, so close, also when called from the catch
        // below, balances it exactly once.
        comInitialised_ = 1;
        if (platform::DPSession::create(appId_, &dp_) != DPResult::ok) throw XNetwork("net_initDPlay");
        platform::DPConfig config;
        const Settings& s = settings();
        config.port = s.port;
        config.timeoutMs = s.peerTimeoutMs;
        config.broadcast = text(s.broadcastAddress);
        const DPResult r = dp_->initializeConnection(connection_, config);
        if (r == DPResult::invalidAddress) throw XNetwork("net_createAddress");
        if (r != DPResult::ok) throw XNetwork("net_initConnection");
        address = openAddress;
        opened = 1;
    } catch (...) {
        close();
        throw;
    }
}

// The order matters: leave still needs dp_ to close the session, and dp_ must be gone before COM
// is shut down. Clearing sessions_ ends the life of every session that getSessions listed.
void DPNetwork::close() {
    leave();
    sessions_.clear();
    dp_.reset();
    if (comInitialised_) platform::DPSession::coUninitialize();
    comInitialised_ = 0;
    opened = 0;
    address = String();
    connection_.clear();
}

bool DPNetwork::host(const String& sessionName, const String& sessionPassword, Handler* sessionHandler) {
    if (!opened || !dp_) throw XNetwork("net_CnotConnected");
    // Must precede the two assignments, since leave empties name and password.
    leave();
    name = sessionName;
    password = sessionPassword;
    try {
        platform::DPSessionDesc desc;
        desc.name = text(sessionName);
        desc.mission = text(mission_);
        desc.maxPlayers = 0;
        const DPResult r = dp_->openCreate(desc, text(sessionPassword));
        if (r != DPResult::ok) throw XNetwork(openKey(r));
        if (dp_->createPlayer(true, &localPlayer_) != DPResult::ok) throw XNetwork("net_initPlayer");
    } catch (...) {
        // The session may already be open when creating the player fails; leave closes it.
        // handler_ is not set yet, so the handler hears nothing of the failed attempt.
        leave();
        throw;
    }
    handler_ = sessionHandler;
    inSession = 1;
    isHost = 1;
    return true;
}

bool DPNetwork::join(const String& joinPassword, const Session* session, Handler* sessionHandler) {
    if (!opened || !dp_) throw XNetwork("net_CnotConnected");
    if (session && session->tag != networkTag) throw XNetwork("net_CinvalidSession");
    // Keeps sessions_, so a session pointer obtained from getSessions is still valid below.
    leave();
    try {
        const platform::DPSessionDesc* desc = session ? static_cast<const DPSession*>(session)->desc.get() : nullptr;
        const DPResult r = dp_->openJoin(desc, text(joinPassword));
        // Stored before the throw so that the caller can read it after catching "net_lockedOut";
        // every other result resets it to 0.
        lockoutSeconds = r == DPResult::lockedOut ? dp_->lockoutSeconds() : 0;
        if (r != DPResult::ok) throw XNetwork(openKey(r));
        if (dp_->createPlayer(false, &localPlayer_) != DPResult::ok) throw XNetwork("net_initPlayer");
    } catch (...) {
        leave();
        throw;
    }
    handler_ = sessionHandler;
    inSession = 1;
    isHost = 0;
    return true;
}

// Peers go newest first, while the session is still open. dropPeer removes the entry before
// calling the handler, so a leave made from inside the handler does not meet the same peer twice.
void DPNetwork::leave() {
    // The handler hears each peer go before its handle does.
    while (!peers_.empty()) dropPeer(peers_.back());
    if (dp_) dp_->closeSession();
    inSession = 0;
    isHost = 0;
    handler_ = nullptr;
    localPlayer_ = 0;
    name = String();
    password = String();
}

void DPNetwork::getSessions(std::vector<Session*>& list) {
    list.clear();
    sessions_.clear();
    if (!opened) throw XNetwork("net_CnotConnected");
    if (!dp_) throw XNetwork("net_CnoNetwork");
    std::vector<platform::DPSessionDesc> found;
    const DPResult r = dp_->enumSessions(&found);
    // Not a failure: the list stays empty and the caller can ask again.
    if (r == DPResult::connecting) return;
    if (r == DPResult::userCancel) throw XNetwork("net_connectCancel");
    if (r != DPResult::ok) throw XNetwork("net_getSessions");
    for (const platform::DPSessionDesc& d : found) {
        auto s = std::make_unique<DPSession>();
        s->name = String(d.name.c_str());
        s->passwordRequired = d.passwordRequired;
        s->currentPlayers = d.currentPlayers;
        s->maxPlayers = d.maxPlayers;
        std::copy(d.user, d.user + 4, s->userWords);
        std::memcpy(s->instance, d.instance, sizeof s->instance);
        s->mission = String(d.mission.c_str());
        *s->desc = d;
        // The raw pointer is taken before the move empties s. The session stays at its heap
        // address as sessions_ grows.
        list.push_back(s.get());
        sessions_.push_back(std::move(s));
    }
}

void DPNetwork::setSessionInfo(const String& sessionName, const String& sessionPassword, const uint32_t* userWords) {
    name = sessionName;
    password = sessionPassword;
    if (!isHost || !inSession || !dp_) return;
    platform::DPSessionDesc desc;
    // Starts from the current description, so the mission, and the user words when none are given,
    // keep their values.
    if (dp_->getSessionDesc(&desc) != DPResult::ok) return;
    desc.name = text(sessionName);
    if (userWords) std::copy(userWords, userWords + 4, desc.user);
    const std::string key = text(sessionPassword);
    dp_->setSessionDesc(desc, &key);
}

void DPNetwork::setMissionName(const String& mission) {
    // Kept even when not hosting, and leave does not clear it: the next host call puts it into the
    // new description.
    mission_ = mission;
    if (!isHost || !inSession || !dp_) return;
    platform::DPSessionDesc desc;
    if (dp_->getSessionDesc(&desc) != DPResult::ok) return;
    desc.mission = text(mission);
    dp_->setSessionDesc(desc, nullptr);
}

bool DPNetwork::send(const void* data, uint32_t size, const Peer* peer, bool) {
    // Nothing can be delivered outside a session: a failure, not a success.
    if (!inSession || !dp_) return false;
    if (peer && peer->tag != networkTag) return false;
    // A joiner talks only to the server player, whatever peer it names;
    // every message travels reliably and in order.
    const uint32_t to = isHost && peer ? static_cast<const DPPeer*>(peer)->player : 0;
    // The target is 0 for a joiner and also for a host with a null peer, which means every peer.
    return succeeded(dp_->send(to, data, size));
}

// True means that a message was taken, even if it is then discarded. The pumps read false as
// nothing waiting, so false for a dropped message could leave later ones undelivered.
bool DPNetwork::receive() {
    if (!inSession || !dp_) return false;
    uint32_t count = 0;
    if (dp_->getMessageCount(&count) != DPResult::ok || count == 0) return false;
    platform::DPMessage m;
    if (dp_->receive(&m) != DPResult::ok) return false;
    switch (m.kind) {
    case platform::DPMessage::data: {
        // Three bytes or fewer are dropped; four are the least that reaches the handler.
        if (m.bytes.size() <= 3) return true;
        const Peer* from = nullptr;
        if (isHost) {
            uint32_t link = 0;
            if (dp_->getPlayerData(m.player, &link) != DPResult::ok) {
                MV_WARNING("Failed to get player data in GetPlayerLink()");
                return true;
            }
            from = findPeer(link);
            // A player without a link is no one the handler knows.
            if (!from) return true;
        }
        if (handler_) handler_->onMessage(m.bytes.data(), uint32_t(m.bytes.size()), from);
        return true;
    }
    case platform::DPMessage::playerCreated: {
        if (!isHost) return true;
        auto* peer = new DPPeer(m.player);
        peers_.push_back(peer);
        // The link first: a handler that kicks the player at once must find
        // the peer again when it is destroyed.
        if (dp_->setPlayerData(m.player, peer->id) != DPResult::ok)
            MV_WARNING("Failed to set player data in SetPlayerLink()");
        if (handler_) handler_->onPlayerJoined(peer);
        return true;
    }
    case platform::DPMessage::playerDestroyed: {
        if (!isHost) return true;
        // playerData is the peer id stored at creation. If it is 0, findPeer gives null and the
        // search by player number below takes over.
        DPPeer* peer = findPeer(m.playerData);
        // A player that went before its creation was delivered carries no
        // link yet: its id still names it.
        if (!peer)
            for (DPPeer* p : peers_)
                if (p->player == m.player) peer = p;
        if (peer) dropPeer(peer);
        return true;
    }
    case platform::DPMessage::sessionLost:
        // Only reports the loss; inSession stays set until leave is called.
        if (handler_) handler_->onSessionLost();
        return true;
    }
    return true;
}

// Leaves the handle in place: the peer is dropped, and the handler told, when receive takes the
// resulting playerDestroyed message.
void DPNetwork::kickPlayer(const Peer* peer) {
    if (!inSession || !dp_ || !isHost || !peer || peer->tag != networkTag) return;
    dp_->destroyPlayer(static_cast<const DPPeer*>(peer)->player);
}

uint16_t DPNetwork::boundPort() const { return dp_ ? dp_->boundPort() : 0; }

void DPNetwork::dropPeer(DPPeer* peer) {
    // Removed first, so nothing the handler calls can find the peer again; deleted last, so the
    // handle is valid throughout onPlayerLeft.
    peers_.erase(std::remove(peers_.begin(), peers_.end(), peer), peers_.end());
    if (handler_) handler_->onPlayerLeft(peer);
    delete peer;
}

DPNetwork::DPPeer* DPNetwork::findPeer(uint32_t peerId) const {
    // 0 stands for a player without a link.
    if (peerId == 0) return nullptr;
    for (DPPeer* p : peers_)
        if (p->id == peerId) return p;
    return nullptr;
}

// The game's own application id: the same in every copy of the program.
const uint8_t DPTCPNetwork::applicationId[16] = {0x5a, 0x45, 0x4d, 0x2d, 0x6c, 0x6f, 0x63, 0x6b,
                                                 0x73, 0x74, 0x65, 0x70, 0x2d, 0x30, 0x30, 0x31};

DPTCPNetwork* DPTCPNetwork::create() { return new DPTCPNetwork(); }

DPTCPNetwork::DPTCPNetwork() : DPNetwork(applicationId) {}

void DPTCPNetwork::buildConnection(const String& addressText) {
    connection_.clear();
    // The address builder has a start-up of its own, undone in every case.
    if (platform::DPSession::coInitialize() != DPResult::ok) throw XNetwork("net_initCOM");
    const DPResult lobby = platform::dpCreateLobby();
    DPResult r = DPResult::ok;
    if (lobby == DPResult::ok) r = platform::dpCreateAddress(text(addressText), &connection_);
    // Runs before either result is tested, because a throw above it would leave the start-up
    // unbalanced. When the lobby fails, r is still ok and the lobby's own key is thrown.
    platform::DPSession::coUninitialize();
    if (lobby != DPResult::ok) throw XNetwork("net_initDPLobby");
    if (r != DPResult::ok) throw XNetwork("net_createAddress");
}
