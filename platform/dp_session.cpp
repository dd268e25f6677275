/*
 * Hosts, joins and lists game sessions over ENet, admitting guests by a libsodium challenge. The
 * host sends a random nonce, the guest returns a code keyed by the password, and a correct code
 * turns the pending connection into a player. Events are handled only while a session is serviced,
 * and become messages on a queue that the caller drains. Sessions share one process-wide list
 * without locks, so that a waiting session can service the others. coInitialize comes first, then
 * initializeConnection, then openCreate, openJoin or enumSessions.
 */
#include "platform/dp_session.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <thread>

namespace platform {

// A planned failure of one kind of call. With skip 1 and times 2 the first call passes, the second
// and third answer result, and the fourth passes again.
struct Fault {
    int skip = 0;
    int times = 0;
    DPResult result = DPResult::generic;
};

namespace {

struct Global {
    // Successful coInitialize calls not yet matched by coUninitialize; ENet is shut down when this
    // returns to zero.
    int users = 0;
    std::array<Fault, size_t(DPCall::Count)> faults;
    DPClock clock = nullptr;
    DPTap tap = nullptr;
    // Not owned. The DPSession constructor adds its state and the destructor removes it.
    std::vector<DPSession::State*> sessions;
};

Global& global() {
    static Global g;
    return g;
}

// True (with the result to answer) when a fault of that call is due.
bool faulted(DPCall call, DPResult* result) {
    Fault& f = global().faults[size_t(call)];
    if (f.times <= 0) return false;
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    --f.times;
    *result = f.result;
    return true;
}

// Not moved by changes to the system time. Only the difference between two readings has a meaning.
uint64_t steadyMs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Times lockouts and answer rates only. Handshakes, closing and listing stay on the steady clock,
// so a clock set by setDPClock that stands still cannot make those waits endless.
uint64_t guessClock() { return global().clock ? global().clock() : steadyMs(); }

// Low byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01. Writing
// single bytes also allows unaligned places such as offset 89 of the session record.
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A text field of `size` bytes: at most size - 1 bytes, zero-filled.
void putText(uint8_t* p, size_t size, const std::string& text) {
    std::memset(p, 0, size);
    // The size has to be at least 1, or size - 1 wraps. A name of 70 bytes in a field of 64 keeps
    // 63, and the zero fill before supplies the terminator.
    std::memcpy(p, text.data(), std::min(text.size(), size - 1));
}

// False unless the field is terminated within its size.
bool getText(const uint8_t* p, size_t size, std::string* text) {
    // The search ends with the field, so unterminated text from the network does not lead to a
    // read beyond it. In that case the caller's string stays as it was.
    const void* end = std::memchr(p, 0, size);
    if (!end) return false;
    text->assign(reinterpret_cast<const char*>(p), size_t(static_cast<const uint8_t*>(end) - p));
    return true;
}

}  // namespace

void failDPCall(DPCall call, DPResult result, int times, int skip) {
    if (call >= DPCall::Count) return;
    // Replaces what was planned for this call before, including skips and failures still left
    // over.
    global().faults[size_t(call)] = Fault{skip, times, result};
}

void clearDPFaults() { global().faults.fill(Fault()); }

void setDPClock(DPClock clock) { global().clock = clock; }

void setDPTap(DPTap tap) { global().tap = tap; }

// ---- codecs ----------------------------------------------------------

std::vector<uint8_t> dpEncodeRecord(const DPSessionDesc& d) {
    // Layout: magic 0, version 4, instance 8, name 24, password flag 88, player counts 89 and 93,
    // user words 97 to 112, mission 113 to 372. dpDecodeRecord reads the same offsets, so both
    // have to change together.
    std::vector<uint8_t> out(dpRecordSize, 0);
    uint8_t* p = out.data();
    put32(p, dpRecordMagic);
    put32(p + 4, dpProtocolVersion);
    std::memcpy(p + 8, d.instance, 16);
    putText(p + 24, 64, d.name);
    p[88] = d.passwordRequired ? 1 : 0;
    put32(p + 89, d.currentPlayers);
    put32(p + 93, d.maxPlayers);
    for (int i = 0; i < 4; ++i) put32(p + 97 + 4 * i, d.user[i]);
    putText(p + 113, 260, d.mission);
    return out;
}

bool dpDecodeRecord(const uint8_t* p, size_t size, DPSessionDesc* d) {
    if (!p || size != dpRecordSize || get32(p) != dpRecordMagic || get32(p + 4) != dpProtocolVersion) return false;
    // Filled aside and copied out at the end, so a rejected record leaves the caller's description
    // untouched. Host and port are not part of the record; enumSessions takes them from the
    // sender's address.
    DPSessionDesc r;
    std::memcpy(r.instance, p + 8, 16);
    if (!getText(p + 24, 64, &r.name) || p[88] > 1 || !getText(p + 113, 260, &r.mission)) return false;
    r.passwordRequired = p[88];
    r.currentPlayers = get32(p + 89);
    r.maxPlayers = get32(p + 93);
    for (int i = 0; i < 4; ++i) r.user[i] = get32(p + 97 + 4 * i);
    *d = r;
    return true;
}

std::vector<uint8_t> dpEncodeQuery(const uint8_t appId[16]) {
    // Only the first 24 bytes carry data and the rest is zero padding. intercept ignores a query
    // shorter than a session record, so dpQuerySize must not fall below dpRecordSize.
    std::vector<uint8_t> out(dpQuerySize, 0);
    put32(out.data(), dpQueryMagic);
    put32(out.data() + 4, dpProtocolVersion);
    std::memcpy(out.data() + 8, appId, 16);
    return out;
}

bool dpIsQuery(const uint8_t* p, size_t size, const uint8_t appId[16]) {
    // Looks at the header alone, so intercept can recognise a query that is too short and drop it,
    // where dpDecodeQuery would just say no.
    return p && size >= dpQueryHeaderSize && get32(p) == dpQueryMagic && get32(p + 4) == dpProtocolVersion &&
           std::memcmp(p + 8, appId, 16) == 0;
}

bool dpDecodeQuery(const uint8_t* p, size_t size, const uint8_t appId[16]) {
    return size >= dpQuerySize && dpIsQuery(p, size, appId);
}

std::vector<uint8_t> dpEncodeChallenge(const DPChallenge& c) {
    // Magic, version, application id, instance and nonce take 4 + 4 + 16 + 16 + 32 = 72 bytes.
    std::vector<uint8_t> out(dpChallengeSize);
    put32(out.data(), dpChallengeMagic);
    put32(out.data() + 4, c.version);
    std::memcpy(out.data() + 8, c.appId, 16);
    std::memcpy(out.data() + 24, c.instance, 16);
    std::memcpy(out.data() + 40, c.nonce, 32);
    return out;
}

bool dpDecodeChallenge(const uint8_t* p, size_t size, DPChallenge* c) {
    if (!p || size != dpChallengeSize || get32(p) != dpChallengeMagic) return false;
    // Handed out unchecked, because judging the version is left to the caller; joinerEvent fails
    // the join on a mismatch.
    c->version = get32(p + 4);
    std::memcpy(c->appId, p + 8, 16);
    std::memcpy(c->instance, p + 24, 16);
    std::memcpy(c->nonce, p + 40, 32);
    return true;
}

void dpPasswordKey(const std::string& password, uint8_t key[32]) {
    // An unkeyed hash brings a password of whatever length to 32 bytes. The empty password has a
    // key too, so open sessions go through the same challenge as protected ones.
    crypto_generichash(key, 32, reinterpret_cast<const unsigned char*>(password.data()), password.size(), nullptr, 0);
}

std::vector<uint8_t> dpEncodeAnswer(const uint8_t nonce[32], const uint8_t key[32]) {
    static_assert(crypto_auth_BYTES == 32 && crypto_auth_KEYBYTES == 32);
    std::vector<uint8_t> out(dpAnswerSize);
    put32(out.data(), dpAnswerMagic);
    put32(out.data() + 4, dpProtocolVersion);
    // Authenticates the host's nonce with the password key, so the password itself is not sent. As
    // the nonce is new for each challenge, an answer recorded earlier does not fit a later one.
    crypto_auth(out.data() + 8, nonce, 32, key);
    return out;
}

bool dpCheckAnswer(const uint8_t* p, size_t size, const uint8_t nonce[32], const uint8_t key[32]) {
    if (!p || size != dpAnswerSize || get32(p) != dpAnswerMagic || get32(p + 4) != dpProtocolVersion) return false;
    // crypto_auth_verify compares in constant time, so the time taken does not tell how many bytes
    // matched; memcmp would not give that.
    return crypto_auth_verify(p + 8, nonce, 32, key) == 0;
}

std::vector<uint8_t> dpEncodeWelcome(uint32_t player) {
    std::vector<uint8_t> out(dpWelcomeSize);
    put32(out.data(), dpWelcomeMagic);
    put32(out.data() + 4, dpProtocolVersion);
    put32(out.data() + 8, player);
    return out;
}

std::vector<uint8_t> dpEncodeRefused(DPRefusal reason, uint32_t detail) {
    std::vector<uint8_t> out(dpRefusedSize);
    put32(out.data(), dpRefusedMagic);
    put32(out.data() + 4, dpProtocolVersion);
    // Reason in the low byte, detail in the upper 24 bits, hence the cap at 0xFFFFFF. A lockout of
    // 30 seconds contributes 30 << 8 = 7680 to the word.
    put32(out.data() + 8, uint32_t(reason) | std::min<uint32_t>(detail, 0xFFFFFF) << 8);
    return out;
}

bool dpDecodeVerdict(const uint8_t* p, size_t size, DPResult* result, uint32_t* player, uint32_t* detail) {
    // Welcome and refusal both consist of three 32-bit words, so one length is tested for both.
    // dpRefusedSize has to stay equal to dpWelcomeSize.
    if (!p || size != dpWelcomeSize) return false;
    const uint32_t magic = get32(p), value = get32(p + 8);
    if (magic == dpWelcomeMagic) {
        // The server player's id or none is no welcome.
        if (get32(p + 4) != dpProtocolVersion || value <= dpServerPlayer) return false;
        *result = DPResult::ok;
        *player = value;
        return true;
    }
    // The version word of a refusal is not tested, so a guest with another protocol version can
    // still read that it was turned away.
    if (magic != dpRefusedMagic) return false;
    switch (DPRefusal(value & 0xFF)) {
    case DPRefusal::password: *result = DPResult::invalidPassword; break;
    case DPRefusal::full: *result = DPResult::noNewPlayers; break;
    case DPRefusal::lockedOut: *result = DPResult::lockedOut; break;
    // A version refusal ends here, as does a reason code this side does not know.
    default: *result = DPResult::connectFail; break;
    }
    *player = 0;
    if (detail) *detail = value >> 8;
    return true;
}

bool dpParseAddress(const std::string& text, uint16_t defaultPort, std::string* host, uint16_t* port) {
    const size_t colon = text.find(':');
    // Without a colon, find gives npos and substr takes the whole text.
    const std::string name = text.substr(0, colon);
    if (name.empty() || name.size() > 253) return false;
    for (char c : name)
        if (!(std::isalnum(uint8_t(c)) || c == '.' || c == '-')) return false;
    uint32_t p = defaultPort;
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        // Five digits cannot overflow the 32-bit sum: 99999 is computed and then fails the range
        // test below. A second colon would land among the digits and is refused there, so IPv6
        // addresses are not accepted.
        if (digits.empty() || digits.size() > 5) return false;
        p = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            p = p * 10 + uint32_t(c - '0');
        }
        if (p == 0 || p > 65535) return false;
    }
    *host = name;
    *port = uint16_t(p);
    return true;
}

DPResult dpCreateLobby() {
    DPResult r;
    if (faulted(DPCall::CreateLobby, &r)) return r;
    return DPResult::ok;
}

DPResult dpCreateAddress(const std::string& text, std::vector<uint8_t>* connection) {
    DPResult r;
    if (faulted(DPCall::CreateAddress, &r)) return r;
    std::string host;
    uint16_t port = 0;
    // Empty text is valid and means no address was typed: enumSessions then uses the broadcast
    // address, and openJoin needs a listed description. The parsed parts are thrown away here,
    // since initializeConnection parses the stored text again.
    if (!text.empty() && !dpParseAddress(text, dpDefaultPort, &host, &port)) return DPResult::invalidAddress;
    connection->assign(text.begin(), text.end());
    return DPResult::ok;
}

// ---- sessions ----------------------------------------------------------

namespace {

// A guest that passed the challenge. The host's own player has no entry, which is why player
// counts add one.
struct Player {
    uint32_t id;
    ENetPeer* peer;
    uint32_t data = 0;
};

// A connection the host has challenged and not yet admitted.
struct Pending {
    ENetPeer* peer;
    uint8_t nonce[32];
    uint64_t since;  // steady clock
};

// Failed answers of one network address, oldest first. Counting by address and not by connection
// means that reconnecting does not bring fresh guesses.
struct Guesses {
    std::deque<uint64_t> failures;
    uint64_t lockedUntil = 0;
    bool locked = false;
};

struct Listed {
    DPSessionDesc desc;
    // Steady time of the latest enumSessions call that read a record of this session.
    uint64_t seen;
};

// Answers given to one address in its current window.
struct Answers {
    uint64_t windowStart = 0;
    int count = 0;
};

// A join runs from waiting (for the challenge) to answered to welcomed. It leaves that path as
// refused when the host says no, and as failed on a bad challenge, a disconnect or the time-out.
enum class JoinState { none, waiting, answered, welcomed, refused, failed };

}  // namespace

// Everything behind a DPSession. The connection settings, the listing and the last join result
// outlive closeSession, while the rest belongs to one hosted or joined session.
struct DPSession::State {
    uint8_t appId[16];
    bool connectionSet = false;
    std::string addressHost;  // empty: no address
    uint16_t addressPort = 0;
    DPConfig config;

    ENetHost* host = nullptr;
    bool hosting = false;
    bool joined = false;

    // Host.
    DPSessionDesc desc;
    uint8_t key[32] = {};
    // Ids count upwards and are not handed out again within a session, so a queued message about a
    // departed player cannot be taken for one about a newcomer.
    uint32_t nextPlayer = 2;
    std::vector<Player> players;
    // A peer is here or in players, not in both; hostEvent moves it over after a correct answer.
    std::vector<Pending> pending;
    std::map<uint32_t, Guesses> guesses;
    std::map<uint32_t, Answers> answers;

    // Joiner.
    ENetPeer* server = nullptr;
    JoinState join = JoinState::none;
    // closeSession leaves this and refusalDetail standing, so lockoutSeconds can read them after
    // openJoin has failed and cleaned up.
    DPResult joinResult = DPResult::noConnection;
    uint32_t refusalDetail = 0;  // of the last refusal
    uint32_t player = 0;
    bool lost = false;
    // Points at expected when a listed session is joined. Null means a typed address, where
    // whichever instance answers is accepted.
    const uint8_t* expectInstance = nullptr;
    uint8_t expected[16] = {};
    uint8_t joinKey[32] = {};

    std::deque<DPMessage> queue;

    // Listing.
    ENetSocket listSocket = ENET_SOCKET_NULL;
    uint64_t lastQuery = 0;
    bool queried = false;
    std::vector<Listed> listed;

    // sodium_memzero, because a plain memset on an object about to die may be removed by the
    // optimiser.
    ~State() { sodium_memzero(key, sizeof key); }
};

namespace {

using State = DPSession::State;

State* findState(ENetHost* host) {
    // The ENet callback receives only its host, so the session is found by comparing pointers.
    for (State* s : global().sessions)
        if (s->host == host) return s;
    return nullptr;
}

void sendPacket(ENetPeer* peer, const void* data, size_t size) {
    ENetPacket* packet = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
    // A successful send passes the packet to ENet, which frees it later. After a failed one it
    // still belongs to the caller and has to be destroyed here.
    if (packet && enet_peer_send(peer, 0, packet) < 0) enet_packet_destroy(packet);
}

void sendPacket(ENetPeer* peer, const std::vector<uint8_t>& bytes) { sendPacket(peer, bytes.data(), bytes.size()); }

// Whether the address may have one more answer now (and counts it).
bool mayAnswer(State& s, uint32_t address) {
    const uint64_t now = guessClock();
    auto it = s.answers.find(address);
    if (it == s.answers.end()) {
        // Expired windows are swept only once the table is full. If live windows still fill it
        // afterwards, the new address gets no answer, so queries from many addresses cannot grow
        // the table without end.
        if (s.answers.size() >= dpAnswerAddresses) {
            for (auto old = s.answers.begin(); old != s.answers.end();)
                old = now - old->second.windowStart >= dpAnswerWindowMs ? s.answers.erase(old) : std::next(old);
            if (s.answers.size() >= dpAnswerAddresses) return false;
        }
        it = s.answers.emplace(address, Answers{now, 0}).first;
    }
    Answers& a = it->second;
    // A fixed window, not a sliding one: the count restarts at zero with the first query after the
    // window has run out.
    if (now - a.windowStart >= dpAnswerWindowMs) a = Answers{now, 0};
    if (a.count >= dpAnswerLimit) return false;
    ++a.count;
    return true;
}

// The host answers a listing query from its own socket, before ENet reads
// the datagram; everything else goes on to ENet. A query too short to
// carry the answer's size, or one over the address's rate, is dropped.
int ENET_CALLBACK intercept(ENetHost* host, ENetEvent*) {
    // The tap sees each datagram before it is sorted, including those dropped below.
    if (global().tap) global().tap(host->receivedData, host->receivedDataLength);
    State* s = findState(host);
    if (!s || !s->hosting || !dpIsQuery(host->receivedData, host->receivedDataLength, s->appId)) return 0;
    // Returning 1 tells ENet that the datagram is used up, even when no answer is sent; returning
    // 0 lets ENet read it as its own traffic. The length test comes first, so a short query does
    // not count against the address's rate.
    if (host->receivedDataLength < dpRecordSize || !mayAnswer(*s, host->receivedAddress.host)) return 1;
    DPSessionDesc record = s->desc;
    record.currentPlayers = uint32_t(s->players.size()) + 1;
    const std::vector<uint8_t> bytes = dpEncodeRecord(record);
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    // Sent from the game socket, so the sender address that the asker sees is the one to connect
    // to.
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    return 1;
}

// Whether another socket holds the UDP port: a bind of our own is refused
// as the address in use.
bool portTaken(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    // Called after makeHost has failed, only to tell a used port from other causes. If the probe
    // socket itself cannot be made, the answer is no and openCreate reports connectFail.
    const bool taken = bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
    ::close(fd);
    return taken;
}

ENetHost* makeHost(const ENetAddress* address, size_t peers) {
    // One channel keeps the reliable messages to a peer in the order they were sent. The two zeros
    // leave bandwidth unlimited.
    ENetHost* host = enet_host_create(address, peers, 1, 0, 0);
    if (!host) return nullptr;
    host->maximumPacketSize = dpMaxPacket;
    host->maximumWaitingData = dpMaxWaitingData;
    host->intercept = intercept;
    return host;
}

// The host takes one place: with maxPlayers 4 the session is full at three guests, and with 1 it
// admits nobody.
bool full(const State& s) { return s.players.size() + 1 >= std::max<uint32_t>(s.desc.maxPlayers, 1); }

// Whether the address has made too many failed joins lately.
bool lockedOut(State& s, uint32_t address) {
    auto it = s.guesses.find(address);
    if (it == s.guesses.end() || !it->second.locked) return false;
    if (guessClock() < it->second.lockedUntil) return true;
    it->second.locked = false;
    // Once the lock has run out the old failures go too, so the address starts again with its
    // whole allowance.
    it->second.failures.clear();
    return false;
}

void noteFailure(State& s, uint32_t address) {
    Guesses& g = s.guesses[address];
    const uint64_t now = guessClock();
    g.failures.push_back(now);
    while (!g.failures.empty() && now - g.failures.front() >= dpGuessWindowMs) g.failures.pop_front();
    // dpGuessLimit failures within the window are tolerated and the next one locks. A further
    // failure from a connection challenged before the lock moves the end of the lock back.
    if (g.failures.size() > size_t(dpGuessLimit)) {
        g.locked = true;
        g.lockedUntil = now + dpGuessWindowMs;
    }
}

void refuse(ENetPeer* peer, DPRefusal reason, uint32_t detail = 0) {
    sendPacket(peer, dpEncodeRefused(reason, detail));
    // Disconnects only after the queued refusal is delivered; an immediate disconnect could lose
    // the reason.
    enet_peer_disconnect_later(peer, 0);
}

// Handles one event of a hosting session. The peer is looked up in both lists first, and which of
// them holds it decides whether a packet is game data or an answer to a challenge.
void hostEvent(State& s, ENetEvent& ev) {
    auto player = std::find_if(s.players.begin(), s.players.end(), [&](const Player& p) { return p.peer == ev.peer; });
    auto pending = std::find_if(s.pending.begin(), s.pending.end(), [&](const Pending& p) { return p.peer == ev.peer; });
    switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT: {
        // Equal minimum and maximum fix how long unacknowledged data may stay open before the peer
        // counts as gone; the zero keeps ENet's own limit on retries.
        enet_peer_timeout(ev.peer, 0, s.config.timeoutMs, s.config.timeoutMs);
        if (lockedOut(s, ev.peer->address.host)) {
            // Told at once, and for how long: silence would look like a
            // host that is not there. No challenge, so no guess.
            const uint64_t left = s.guesses[ev.peer->address.host].lockedUntil - guessClock();
            // Rounded up to whole seconds, so that a guest who waits as told is not early: 1 ms
            // left gives 1, and 1001 ms gives 2.
            refuse(ev.peer, DPRefusal::lockedOut, uint32_t((left + 999) / 1000));
            return;
        }
        if (full(s)) {
            refuse(ev.peer, DPRefusal::full);
            return;
        }
        Pending p{ev.peer, {}, steadyMs()};
        randombytes_buf(p.nonce, sizeof p.nonce);
        DPChallenge c;
        std::memcpy(c.appId, s.appId, 16);
        std::memcpy(c.instance, s.desc.instance, 16);
        std::memcpy(c.nonce, p.nonce, 32);
        // The nonce is kept with the peer, since the answer has to be checked against exactly the
        // one sent to it.
        s.pending.push_back(p);
        sendPacket(ev.peer, dpEncodeChallenge(c));
        return;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
        const uint8_t* data = ev.packet->data;
        const size_t size = ev.packet->dataLength;
        if (player != s.players.end()) {
            DPMessage m;
            m.kind = DPMessage::data;
            m.player = player->id;
            m.bytes.assign(data, data + size);
            s.queue.push_back(std::move(m));
        } else if (pending != s.pending.end()) {
            // Copied because the erase that follows invalidates the iterator. Removing the entry
            // before checking gives each connection a single try.
            const Pending p = *pending;
            s.pending.erase(pending);
            if (size == dpAnswerSize && get32(data) == dpAnswerMagic && get32(data + 4) != dpProtocolVersion) {
                // An answer in another protocol version says nothing about the password, so it is
                // not counted as a failed guess.
                refuse(p.peer, DPRefusal::version);
            } else if (!dpCheckAnswer(data, size, p.nonce, s.key)) {
                // A malformed first packet ends here as well and counts like a wrong password.
                noteFailure(s, p.peer->address.host);
                refuse(p.peer, DPRefusal::password);
            } else if (full(s)) {
                // Tested again, since several guests can be challenged while only one place is
                // free.
                refuse(p.peer, DPRefusal::full);
            } else {
                const uint32_t id = s.nextPlayer++;
                s.players.push_back(Player{id, p.peer});
                sendPacket(p.peer, dpEncodeWelcome(id));
                DPMessage m;
                m.kind = DPMessage::playerCreated;
                m.player = id;
                // Queued at admission, so the caller sees the new player before data from it.
                s.queue.push_back(std::move(m));
            }
        }
        // Anything else comes from a peer already refused or removed.
        enet_packet_destroy(ev.packet);
        return;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        if (player != s.players.end()) {
            DPMessage m;
            m.kind = DPMessage::playerDestroyed;
            m.player = player->id;
            // The player's entry is erased next, so the message carries the caller's value along.
            m.playerData = player->data;
            s.queue.push_back(std::move(m));
            s.players.erase(player);
        } else if (pending != s.pending.end()) {
            s.pending.erase(pending);
        }
        return;
    default: return;
    }
}

// Handles one event of a joining or joined session. openJoin repeats the service call until this
// moves join out of waiting and answered; afterwards packets are passed on as game data.
void joinerEvent(State& s, ENetEvent& ev) {
    if (ev.peer != s.server) {
        // A received packet belongs to the receiver of the event, so even an ignored one has to be
        // destroyed.
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        return;
    }
    switch (ev.type) {
    case ENET_EVENT_TYPE_RECEIVE: {
        const uint8_t* data = ev.packet->data;
        const size_t size = ev.packet->dataLength;
        if (s.join == JoinState::welcomed) {
            DPMessage m;
            m.kind = DPMessage::data;
            m.player = dpServerPlayer;
            m.bytes.assign(data, data + size);
            s.queue.push_back(std::move(m));
        } else if (s.join == JoinState::waiting) {
            DPChallenge c;
            DPResult verdict;
            uint32_t id = 0;
            // A full session refuses before it challenges.
            if (dpDecodeVerdict(data, size, &verdict, &id, &s.refusalDetail) && verdict != DPResult::ok) {
                s.join = JoinState::refused;
                s.joinResult = verdict;
            } else if (!dpDecodeChallenge(data, size, &c) || c.version != dpProtocolVersion ||
                std::memcmp(c.appId, s.appId, 16) != 0 ||
                (s.expectInstance && std::memcmp(c.instance, s.expected, 16) != 0)) {
                // A welcome sent before the challenge ends here too: it is no refusal, and it does
                // not decode as a challenge.
                s.join = JoinState::failed;
                s.joinResult = DPResult::connectFail;
            } else {
                sendPacket(s.server, dpEncodeAnswer(c.nonce, s.joinKey));
                s.join = JoinState::answered;
            }
            // One answer is all the key is for, so it is wiped whichever branch was taken.
            sodium_memzero(s.joinKey, sizeof s.joinKey);
        } else if (s.join == JoinState::answered) {
            DPResult r;
            uint32_t id = 0;
            // An unreadable verdict is treated as a failed connection and not waited out.
            if (!dpDecodeVerdict(data, size, &r, &id, &s.refusalDetail)) r = DPResult::connectFail;
            if (r == DPResult::ok) {
                s.join = JoinState::welcomed;
                s.player = id;
            } else {
                s.join = JoinState::refused;
                s.joinResult = r;
            }
        }
        enet_packet_destroy(ev.packet);
        return;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        // ENet may reuse the peer after this event, so the pointer is dropped; send then answers
        // notInSession, while joined stays set and queued messages can still be read.
        s.server = nullptr;
        if (s.join == JoinState::welcomed) {
            if (!s.lost) {
                s.lost = true;
                DPMessage m;
                m.kind = DPMessage::sessionLost;
                s.queue.push_back(std::move(m));
            }
        } else if (s.join == JoinState::waiting || s.join == JoinState::answered) {
            // Reached only with the handshake still open. A refusal noted earlier keeps its own
            // reason when the host hangs up after it.
            s.join = JoinState::failed;
            s.joinResult = DPResult::noConnection;
        }
        return;
    default: return;
    }
}

// A connection that has not answered within the time-out goes, so that
// silent connections cannot hold every peer slot.
void dropSilent(State& s) {
    const uint64_t now = steadyMs();
    for (size_t i = 0; i < s.pending.size();) {
        if (now - s.pending[i].since < s.config.timeoutMs) {
            ++i;
            continue;
        }
        // This call raises no disconnect event, so the entry has to be erased here. The index
        // stays, because the next entry moves into its place.
        enet_peer_disconnect_now(s.pending[i].peer, 0);
        s.pending.erase(s.pending.begin() + ptrdiff_t(i));
    }
}

// Waits up to timeoutMs for the first event and then takes what is already there without waiting.
// ENet also sends, resends and acknowledges in this call, so a session that is not serviced falls
// silent to its peers.
void service(State& s, uint32_t timeoutMs) {
    if (!s.host) return;
    if (s.hosting && !s.pending.empty()) dropSilent(s);
    ENetEvent ev;
    int r = enet_host_service(s.host, &ev, timeoutMs);
    while (r > 0) {
        if (s.hosting)
            hostEvent(s, ev);
        else
            joinerEvent(s, ev);
        if (!s.host) return;
        r = enet_host_service(s.host, &ev, 0);
    }
}

// Every other session of the process, without waiting.
void serviceOthers(State& self) {
    const std::vector<State*> all = global().sessions;
    for (State* s : all)
        if (s != &self) service(*s, 0);
}

bool resolve(const std::string& name, uint16_t port, ENetAddress* address) {
    address->port = port;
    // May block on a name lookup when the text is a host name and not a numeric address.
    return enet_address_set_host(address, name.c_str()) == 0;
}

}  // namespace

DPResult DPSession::coInitialize() {
    DPResult r;
    if (faulted(DPCall::CoInitialize, &r)) return r;
    Global& g = global();
    if (g.users == 0) {
        // sodium_init gives 1 when it has already run, so only a negative result is a failure. The
        // count is raised after both succeed, which lets a failed start be tried again.
        if (sodium_init() < 0 || enet_initialize() != 0) return DPResult::initFailed;
    }
    ++g.users;
    return DPResult::ok;
}

void DPSession::coUninitialize() {
    Global& g = global();
    if (g.users > 0 && --g.users == 0) enet_deinitialize();
}

DPSession::DPSession() : state_(std::make_unique<State>()) { global().sessions.push_back(state_.get()); }

DPSession::~DPSession() {
    // Closes while the state is still registered, because the intercept callback finds its session
    // through the global list during the last service calls.
    closeSession();
    if (state_->listSocket != ENET_SOCKET_NULL) enet_socket_destroy(state_->listSocket);
    auto& all = global().sessions;
    all.erase(std::remove(all.begin(), all.end(), state_.get()), all.end());
}

DPResult DPSession::create(const uint8_t appId[16], std::unique_ptr<DPSession>* out) {
    DPResult r;
    if (faulted(DPCall::Create, &r)) return r;
    out->reset(new DPSession());
    std::memcpy((*out)->state_->appId, appId, 16);
    return DPResult::ok;
}

DPResult DPSession::initializeConnection(const std::vector<uint8_t>& connection, const DPConfig& config) {
    DPResult r;
    if (faulted(DPCall::InitializeConnection, &r)) return r;
    State& s = *state_;
    const std::string text(connection.begin(), connection.end());
    // The previous address is cleared first, so empty text really switches back to having none.
    s.addressHost.clear();
    s.addressPort = 0;
    if (!text.empty() && !dpParseAddress(text, config.port ? config.port : dpDefaultPort, &s.addressHost,
                                         &s.addressPort))
        return DPResult::invalidAddress;
    s.config = config;
    if (s.config.timeoutMs == 0) s.config.timeoutMs = dpDefaultTimeoutMs;
    s.connectionSet = true;
    return DPResult::ok;
}

DPResult DPSession::openCreate(const DPSessionDesc& desc, const std::string& password) {
    DPResult r;
    if (faulted(DPCall::Open, &r)) return r;
    State& s = *state_;
    if (!s.connectionSet) return DPResult::invalidParams;
    closeSession();
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = s.config.port;
    s.host = makeHost(&address, dpPeerSlots);
    if (!s.host) return portTaken(address.port) ? DPResult::portInUse : DPResult::connectFail;
    s.hosting = true;
    s.desc = desc;
    // Cut to what the record's 64-byte and 260-byte fields can hold with a terminator, so
    // getSessionDesc shows the same text that guests receive.
    if (s.desc.name.size() > 63) s.desc.name.resize(63);
    if (s.desc.mission.size() > 259) s.desc.mission.resize(259);
    if (s.desc.maxPlayers == 0 || s.desc.maxPlayers > dpMaxPlayers) s.desc.maxPlayers = dpMaxPlayers;
    // A fresh random instance for each opening lets the listing and joining guests tell this
    // session from an earlier one at the same address.
    randombytes_buf(s.desc.instance, 16);
    s.desc.passwordRequired = password.empty() ? 0 : 1;
    dpPasswordKey(password, s.key);
    s.nextPlayer = 2;
    return DPResult::ok;
}

DPResult DPSession::openJoin(const DPSessionDesc* desc, const std::string& password) {
    DPResult r;
    if (faulted(DPCall::Open, &r)) return r;
    State& s = *state_;
    if (!s.connectionSet) return DPResult::invalidParams;
    closeSession();
    ENetAddress address;
    if (desc) {
        // Host and port are filled in by enumSessions, so a description that did not come from a
        // listing cannot be joined.
        if (desc->host == 0 || desc->port == 0) return DPResult::noConnection;
        address.host = desc->host;
        address.port = desc->port;
    } else if (s.addressHost.empty() || !resolve(s.addressHost, s.addressPort, &address)) {
        return DPResult::noConnection;
    }
    // No fixed local address, and a single peer slot for the server.
    s.host = makeHost(nullptr, 1);
    if (!s.host) return DPResult::connectFail;
    s.server = enet_host_connect(s.host, &address, 1, 0);
    if (!s.server) {
        closeSession();
        return DPResult::connectFail;
    }
    enet_peer_timeout(s.server, 0, s.config.timeoutMs, s.config.timeoutMs);
    // A host that has reopened since it was listed has a new instance, and joinerEvent then fails
    // the join instead of entering a different session.
    s.expectInstance = desc ? s.expected : nullptr;
    if (desc) std::memcpy(s.expected, desc->instance, 16);
    dpPasswordKey(password, s.joinKey);
    s.join = JoinState::waiting;
    // Bounded: no answer within the time-out is no connection.
    const uint64_t deadline = steadyMs() + s.config.timeoutMs;
    while (s.join == JoinState::waiting || s.join == JoinState::answered) {
        if (steadyMs() >= deadline) {
            s.join = JoinState::failed;
            s.joinResult = DPResult::noConnection;
            break;
        }
        // The host may live in this same process and would not answer if this loop serviced only
        // its own session.
        serviceOthers(s);
        service(s, 2);
    }
    sodium_memzero(s.joinKey, sizeof s.joinKey);
    if (s.join != JoinState::welcomed) {
        // Copied before closing, so the caller gets the reason for the failure and not the state
        // after cleaning up.
        const DPResult result = s.joinResult;
        closeSession();
        return result;
    }
    s.joined = true;
    return DPResult::ok;
}

uint32_t DPSession::lockoutSeconds() const {
    // The host sends the rest of the lock in whole seconds as the refusal's detail; for other
    // results the detail has no such meaning and zero is given.
    return state_->joinResult == DPResult::lockedOut ? state_->refusalDetail : 0;
}

DPResult DPSession::createPlayer(bool server, uint32_t* player) {
    DPResult r;
    if (faulted(DPCall::CreatePlayer, &r)) return r;
    const State& s = *state_;
    if (server ? !s.hosting : !s.joined) return DPResult::notInSession;
    *player = server ? dpServerPlayer : s.player;
    return DPResult::ok;
}

void DPSession::closeSession() {
    State& s = *state_;
    if (s.host) {
        // The other side is told, so it need not wait for a time-out, but
        // only after what was sent to it has arrived: a disconnect that
        // lands with the last messages makes its end throw them away
        // unread (a guest would miss the frames its game ends in). The
        // wait is short and bounded: a silent peer is dropped at once.
        const auto connected = [&] {
            bool any = false;
            for (size_t i = 0; i < s.host->peerCount; ++i)
                any = any || s.host->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
            return any;
        };
        // Established peers are let go once their queued data is through. Those still connecting
        // have nothing to wait for and are cut at once.
        for (size_t i = 0; i < s.host->peerCount; ++i) {
            ENetPeer* peer = &s.host->peers[i];
            if (peer->state == ENET_PEER_STATE_CONNECTED || peer->state == ENET_PEER_STATE_DISCONNECT_LATER)
                enet_peer_disconnect_later(peer, 0);
            else if (peer->state != ENET_PEER_STATE_DISCONNECTED)
                enet_peer_disconnect_now(peer, 0);
        }
        const uint64_t until = steadyMs() + std::min<uint64_t>(s.config.timeoutMs, dpCloseWaitMs);
        ENetEvent ev;
        while (connected() && steadyMs() < until) {
            const int r = enet_host_service(s.host, &ev, 2);
            if (r < 0) break;
            // Late messages are thrown away, but events must still be taken, or the peers would
            // not reach the disconnected state.
            if (r > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            // A peer in this process answers only when it is serviced.
            serviceOthers(s);
        }
        // Whatever is left after the wait is cut, so that the host is not destroyed with peers
        // still attached.
        for (size_t i = 0; i < s.host->peerCount; ++i) {
            ENetPeer* peer = &s.host->peers[i];
            if (peer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(peer, 0);
        }
        enet_host_flush(s.host);
        enet_host_destroy(s.host);
    }
    // Also run when no host is open, so closing twice does no harm. The connection settings and
    // list socket stay, and another session can be opened without initializeConnection.
    s.host = nullptr;
    s.hosting = s.joined = false;
    s.players.clear();
    s.pending.clear();
    s.guesses.clear();
    s.answers.clear();
    s.server = nullptr;
    s.join = JoinState::none;
    s.player = 0;
    s.lost = false;
    s.queue.clear();
    s.desc = DPSessionDesc();
    sodium_memzero(s.key, sizeof s.key);
}

// Does not wait: it sends a query when one is due, reads the answers that have arrived and
// returns. The first call therefore often gives connecting, and callers have to call again to fill
// the list.
DPResult DPSession::enumSessions(std::vector<DPSessionDesc>* out) {
    out->clear();
    DPResult r;
    if (faulted(DPCall::EnumSessions, &r)) return r;
    State& s = *state_;
    if (!s.connectionSet) return DPResult::invalidParams;
    if (s.listSocket == ENET_SOCKET_NULL) {
        s.listSocket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (s.listSocket == ENET_SOCKET_NULL) return DPResult::generic;
        // Without this the reading loop below would block once the answers run out.
        enet_socket_set_option(s.listSocket, ENET_SOCKOPT_NONBLOCK, 1);
        enet_socket_set_option(s.listSocket, ENET_SOCKOPT_BROADCAST, 1);
        s.queried = false;
    }
    const uint64_t now = steadyMs();
    if (!s.queried || now - s.lastQuery >= dpQueryIntervalMs) {
        ENetAddress to;
        // A typed address is asked directly; otherwise the query goes to the configured broadcast
        // address.
        const bool typed = !s.addressHost.empty();
        if (!(typed ? resolve(s.addressHost, s.addressPort, &to)
                    : resolve(s.config.broadcast, s.config.port ? s.config.port : dpDefaultPort, &to)))
            return DPResult::generic;
        const std::vector<uint8_t> query = dpEncodeQuery(s.appId);
        ENetBuffer buffer;
        buffer.data = const_cast<uint8_t*>(query.data());
        buffer.dataLength = query.size();
        enet_socket_send(s.listSocket, &to, &buffer, 1);
        s.queried = true;
        s.lastQuery = now;
    }
    // An in-process host answers only while it is serviced.
    serviceOthers(s);
    // One byte more than a record, so a datagram that is a byte too long shows its real length and
    // fails the exact size test.
    uint8_t data[dpRecordSize + 1];
    for (;;) {
        ENetAddress from;
        ENetBuffer buffer;
        buffer.data = data;
        buffer.dataLength = sizeof data;
        const int n = enet_socket_receive(s.listSocket, &from, &buffer, 1);
        if (n <= 0) break;
        if (global().tap) global().tap(data, size_t(n));
        DPSessionDesc d;
        if (!dpDecodeRecord(data, size_t(n), &d)) continue;
        d.host = from.host;
        d.port = from.port;
        auto it = std::find_if(s.listed.begin(), s.listed.end(),
                               [&](const Listed& l) { return std::memcmp(l.desc.instance, d.instance, 16) == 0; });
        // Matched by instance, so repeated answers refresh one entry, and a session reachable at
        // two addresses is listed once, under the latest.
        if (it == s.listed.end())
            s.listed.push_back(Listed{d, now});
        else
            *it = Listed{d, now};
    }
    // A session that stopped answering goes from the list.
    const uint64_t keep = std::max<uint64_t>(s.config.timeoutMs, 3 * dpQueryIntervalMs);
    s.listed.erase(
        std::remove_if(s.listed.begin(), s.listed.end(), [&](const Listed& l) { return now - l.seen > keep; }),
        s.listed.end());
    for (const Listed& l : s.listed) out->push_back(l.desc);
    return out->empty() ? DPResult::connecting : DPResult::ok;
}

DPResult DPSession::getSessionDesc(DPSessionDesc* out) const {
    DPResult r;
    if (faulted(DPCall::GetSessionDesc, &r)) return r;
    const State& s = *state_;
    if (!s.hosting) return DPResult::notInSession;
    *out = s.desc;
    // The stored description does not follow arrivals and departures, so the count is worked out
    // on each request.
    out->currentPlayers = uint32_t(s.players.size()) + 1;
    return DPResult::ok;
}

DPResult DPSession::setSessionDesc(const DPSessionDesc& desc, const std::string* password) {
    DPResult r;
    if (faulted(DPCall::SetSessionDesc, &r)) return r;
    State& s = *state_;
    if (!s.hosting) return DPResult::notInSession;
    uint8_t instance[16];
    // Saved across the copy: the instance identifies the session to guests holding a listing, and
    // the password flag has to keep matching the key.
    std::memcpy(instance, s.desc.instance, 16);
    const uint8_t flag = s.desc.passwordRequired;
    s.desc = desc;
    std::memcpy(s.desc.instance, instance, 16);
    s.desc.passwordRequired = flag;
    s.desc.host = 0;
    s.desc.port = 0;
    if (s.desc.name.size() > 63) s.desc.name.resize(63);
    if (s.desc.mission.size() > 259) s.desc.mission.resize(259);
    // Lowering the limit removes nobody. With five guests and a new limit of 4 the session simply
    // counts as full until enough have left.
    if (s.desc.maxPlayers == 0 || s.desc.maxPlayers > dpMaxPlayers) s.desc.maxPlayers = dpMaxPlayers;
    // Null keeps the present password, while an empty string removes it. Guests already challenged
    // are checked against the new key.
    if (password) {
        s.desc.passwordRequired = password->empty() ? 0 : 1;
        dpPasswordKey(*password, s.key);
    }
    return DPResult::ok;
}

// Success is reported as pending, since the data is only handed over for delivery. A joined
// session sends to the server whatever the id; on the host zero means every guest, and ok is the
// answer when there are none.
DPResult DPSession::send(uint32_t to, const void* data, size_t size) {
    DPResult r;
    if (faulted(DPCall::Send, &r)) return r;
    State& s = *state_;
    if (!s.hosting && !s.joined) return DPResult::notInSession;
    if (!data || size == 0 || size > dpMaxPacket) return DPResult::invalidParams;
    if (s.joined) {
        if (!s.server) return DPResult::notInSession;
        ENetPacket* packet = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
        if (!packet) return DPResult::generic;
        if (enet_peer_send(s.server, 0, packet) < 0) {
            enet_packet_destroy(packet);
            return DPResult::generic;
        }
    } else if (to == 0) {
        if (s.players.empty()) return DPResult::ok;
        ENetPacket* packet = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
        if (!packet) return DPResult::generic;
        // One packet for all: ENet counts its references.
        for (const Player& p : s.players) enet_peer_send(p.peer, 0, packet);
        // A count of zero means no peer accepted the packet, so ENet will not free it.
        if (packet->referenceCount == 0) enet_packet_destroy(packet);
    } else {
        auto it = std::find_if(s.players.begin(), s.players.end(), [&](const Player& p) { return p.id == to; });
        if (it == s.players.end()) return DPResult::invalidParams;
        ENetPacket* packet = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
        if (!packet) return DPResult::generic;
        if (enet_peer_send(it->peer, 0, packet) < 0) {
            enet_packet_destroy(packet);
            return DPResult::generic;
        }
    }
    // Sends now instead of at the next service call, which may be a while off.
    enet_host_flush(s.host);
    return DPResult::pending;
}

DPResult DPSession::getMessageCount(uint32_t* count) {
    State& s = *state_;
    if (!s.hosting && !s.joined) return DPResult::notInSession;
    // The one place where polling a session reads its own network traffic. receive only takes from
    // the queue, so a caller has to ask for the count regularly or no new messages appear.
    service(s, 0);
    *count = uint32_t(s.queue.size());
    return DPResult::ok;
}

DPResult DPSession::receive(DPMessage* out) {
    DPResult r;
    if (faulted(DPCall::Receive, &r)) return r;
    State& s = *state_;
    if (s.queue.empty()) return DPResult::noMessages;
    *out = std::move(s.queue.front());
    s.queue.pop_front();
    return DPResult::ok;
}

DPResult DPSession::destroyPlayer(uint32_t player) {
    State& s = *state_;
    if (!s.hosting) return DPResult::notInSession;
    auto it = std::find_if(s.players.begin(), s.players.end(), [&](const Player& p) { return p.id == player; });
    if (it == s.players.end()) return DPResult::invalidParams;
    DPMessage m;
    m.kind = DPMessage::playerDestroyed;
    m.player = it->id;
    m.playerData = it->data;
    // Queued here because the entry is erased below, so the later disconnect event finds no player
    // and reports nothing; the caller thus gets exactly one message.
    s.queue.push_back(std::move(m));
    // After what was queued for it, so a last message still arrives.
    enet_peer_disconnect_later(it->peer, 0);
    s.players.erase(it);
    // The notice leaves now, not at the next service call.
    enet_host_flush(s.host);
    return DPResult::ok;
}

DPResult DPSession::getPlayerData(uint32_t player, uint32_t* data) const {
    DPResult r;
    if (faulted(DPCall::GetPlayerData, &r)) return r;
    const State& s = *state_;
    // Only a host fills this list, and without itself, so a joined session and the server player's
    // id both end in invalidParams.
    for (const Player& p : s.players)
        if (p.id == player) {
            *data = p.data;
            return DPResult::ok;
        }
    return DPResult::invalidParams;
}

DPResult DPSession::setPlayerData(uint32_t player, uint32_t data) {
    DPResult r;
    if (faulted(DPCall::SetPlayerData, &r)) return r;
    for (Player& p : state_->players)
        if (p.id == player) {
            // Stays on the host and is not sent; it comes back in the playerDestroyed message.
            p.data = data;
            return DPResult::ok;
        }
    return DPResult::invalidParams;
}

// Zero while no session is open.
uint16_t DPSession::boundPort() const { return state_->host ? state_->host->address.port : 0; }

}  // namespace platform
