#pragma once
// The session transport the game's remote network calls: a client/server
// session on ENet with a server player on the host and one player per
// admitted joiner, guaranteed ordered delivery, player created and
// destroyed events, a session-lost event, and a listing of the sessions on
// the local network. One DPSession is one transport object; each session it
// hosts or joins is one ENet host.
//
// Everything happens inside the calls (no threads): a session's ENet host
// is serviced by receive, by the message count and by the listing. While a
// call waits (join), every session of the process is serviced, so a host
// and its joiners may share one process.
//
// Wire format (every integer little-endian; one reliable ordered channel):
//
//   challenge, host to joiner, first packet after the ENet connection, 72 bytes
//     0  u32 magic 'ZCHL' (0x4C48435A)
//     4  u32 protocol version (dpProtocolVersion)
//     8  16  application id
//     24 16  session instance id
//     40 32  nonce (random for every connection)
//   answer, joiner to host, the only packet taken from a peer before
//   admission; any other size or magic is a failed admission, 40 bytes
//     0  u32 magic 'ZANS' (0x534E415A)
//     4  u32 protocol version
//     8  32  crypto_auth (nonce, key), key = crypto_generichash (password, 32)
//   welcome, host to joiner, 12 bytes
//     0  u32 magic 'ZWEL' (0x4C45575A)
//     4  u32 protocol version
//     8  u32 the joiner's player id (2 and up; 1 is the server player)
//   refused, host to joiner, then the host disconnects, 12 bytes
//     0  u32 magic 'ZREF' (0x4645525A)
//     4  u32 protocol version
//     8  u32 reason: 1 password, 2 full, 3 version
//   A connection that has not answered within the peer time-out is dropped.
//   After the welcome every packet either way is one message, as sent.
//   The password itself never leaves the joining process: only the MAC of
//   the host's random nonce under a key derived from it.
//
//   listing query, a datagram to the host's port, at least 373 bytes
//     0  u32 magic 'ZQRY' (0x5952515A)
//     4  u32 protocol version
//     8  16  application id
//     24     padding (zeros when we send it) up to the record's size, so
//            that no answer is larger than the query that asked for it
//   session record, the host's answer from the same socket, 373 bytes
//     0   u32 magic 'ZSES' (0x5345535A)
//     4   u32 protocol version
//     8   16  instance id
//     24  64  session name, at most 63 bytes, zero-terminated
//     88  u8  password required (0 or 1)
//     89  u32 current players (the server player counts)
//     93  u32 maximum players
//     97  4 x u32 user words
//     113 260 mission name, at most 259 bytes, zero-terminated
//   A datagram of any other magic is not a query (the host's ENet then
//   reads it) or not a record (the lister drops it); a query shorter than
//   the record (the old 24-byte form) is dropped unanswered.
//
// Refusal of reflection: the host answers at most dpAnswerLimit queries
// from one address (not port) within dpAnswerWindowMs, and keeps that
// count for at most dpAnswerAddresses addresses at once (beyond them a
// new address waits for an old window to end). The guessing rule's clock
// times it.
//
// Refusal of guessing: more than dpGuessLimit failed admissions from one
// address (not port) within dpGuessWindowMs, and that address's new
// connections are reset without an answer until dpGuessWindowMs after the
// last failure. The clock of this rule can be replaced (setDPClock).
//
// Every call that answers a result can be told to fail (failDPCall), so
// that each failure path of the callers can be reached in a test.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t dpProtocolVersion = 1;
constexpr uint16_t dpDefaultPort = 28960;
constexpr uint32_t dpDefaultTimeoutMs = 5000;
// How long closing a session waits for its peers to take what was sent.
constexpr uint32_t dpCloseWaitMs = 1000;
// ENet peer slots of a host: 16 players and room for joins being refused.
constexpr size_t dpPeerSlots = 32;
constexpr uint32_t dpMaxPlayers = 16;
// The largest message: a checksum frame of 65,536 entries.
constexpr uint32_t dpMaxPacket = 262156;
// Data one peer may have waiting to be delivered.
constexpr uint32_t dpMaxWaitingData = 4 * 1024 * 1024;
constexpr uint32_t dpServerPlayer = 1;
constexpr int dpGuessLimit = 5;
constexpr uint64_t dpGuessWindowMs = 60000;
// The listing sends its query again after this long.
constexpr uint64_t dpQueryIntervalMs = 500;

constexpr size_t dpChallengeSize = 72;
constexpr size_t dpAnswerSize = 40;
constexpr size_t dpWelcomeSize = 12;
constexpr size_t dpRefusedSize = 12;
constexpr size_t dpRecordSize = 373;
// The query's own fields; the rest is padding.
constexpr size_t dpQueryHeaderSize = 24;
constexpr size_t dpQuerySize = dpRecordSize;
static_assert(dpQuerySize >= dpRecordSize, "an answer is never larger than its query");
constexpr int dpAnswerLimit = 8;
constexpr uint64_t dpAnswerWindowMs = 1000;
constexpr size_t dpAnswerAddresses = 256;
constexpr uint32_t dpChallengeMagic = 0x4C48435A;
constexpr uint32_t dpAnswerMagic = 0x534E415A;
constexpr uint32_t dpWelcomeMagic = 0x4C45575A;
constexpr uint32_t dpRefusedMagic = 0x4645525A;
constexpr uint32_t dpQueryMagic = 0x5952515A;
constexpr uint32_t dpRecordMagic = 0x5345535A;

enum class DPResult : uint8_t {
    ok,
    pending,          // a send is queued
    connecting,       // a listing still waits for answers
    noConnection,     // no answer within the time-out
    userCancel,
    noNewPlayers,     // refused: the session is full
    invalidPassword,  // refused: wrong password
    connectFail,      // refused for another reason, or the host could not open
    invalidParams,
    invalidAddress,
    notInSession,
    noMessages,
    cantCreatePlayer,
    initFailed,
    generic,
    lockedOut,        // refused: too many wrong passwords from this address lately
    portInUse,        // hosting: another program holds the port
};

// A refusal's word: the reason in its low byte; for lockedOut, the seconds
// left of the lock-out above it.
enum class DPRefusal : uint32_t { password = 1, full = 2, version = 3, lockedOut = 4 };

// The calls a test can make fail.
enum class DPCall : uint8_t {
    CoInitialize,         // the layer's start-up
    Create,               // a transport object
    CreateLobby,          // the address builder
    CreateAddress,
    InitializeConnection,
    Open,
    CreatePlayer,
    EnumSessions,
    GetSessionDesc,
    SetSessionDesc,
    Send,
    Receive,
    GetPlayerData,
    SetPlayerData,
    Count
};
// The next `times` calls of that kind answer `result`, after `skip` that
// succeed.
void failDPCall(DPCall call, DPResult result, int times = 1, int skip = 0);
void clearDPFaults();

// The clock of the guessing rule, in milliseconds; null: the steady clock.
using DPClock = uint64_t (*)();
void setDPClock(DPClock clock);

// Every datagram a session's ENet host or a listing socket of this process
// receives is shown to the tap first (tests capture the traffic with it).
using DPTap = void (*)(const uint8_t* data, size_t size);
void setDPTap(DPTap tap);

// The fixed-size session record, decoded.
struct DPSessionDesc {
    uint8_t instance[16] = {};
    std::string name;              // at most 63 bytes
    uint8_t passwordRequired = 0;
    uint32_t currentPlayers = 0;
    uint32_t maxPlayers = dpMaxPlayers;
    uint32_t user[4] = {0, 0, 0, 0};
    std::string mission;           // at most 259 bytes
    // Where the record came from (listing only): IPv4 host in network
    // order, and port.
    uint32_t host = 0;
    uint16_t port = 0;
};

// Codecs of the wire format above; each reader answers false for anything
// that is not exactly its packet.
std::vector<uint8_t> dpEncodeRecord(const DPSessionDesc& desc);
bool dpDecodeRecord(const uint8_t* data, size_t size, DPSessionDesc* desc);
// The padded query, dpQuerySize bytes.
std::vector<uint8_t> dpEncodeQuery(const uint8_t appId[16]);
// Whether the datagram starts as this application's query (of any size),
// and whether it is one the host answers (at least dpQuerySize bytes).
bool dpIsQuery(const uint8_t* data, size_t size, const uint8_t appId[16]);
bool dpDecodeQuery(const uint8_t* data, size_t size, const uint8_t appId[16]);
struct DPChallenge {
    uint32_t version = dpProtocolVersion;
    uint8_t appId[16] = {};
    uint8_t instance[16] = {};
    uint8_t nonce[32] = {};
};
std::vector<uint8_t> dpEncodeChallenge(const DPChallenge& challenge);
bool dpDecodeChallenge(const uint8_t* data, size_t size, DPChallenge* challenge);
// The key a password gives.
void dpPasswordKey(const std::string& password, uint8_t key[32]);
std::vector<uint8_t> dpEncodeAnswer(const uint8_t nonce[32], const uint8_t key[32]);
// True when the answer has the right form and version and its MAC checks.
bool dpCheckAnswer(const uint8_t* data, size_t size, const uint8_t nonce[32], const uint8_t key[32]);
std::vector<uint8_t> dpEncodeWelcome(uint32_t player);
std::vector<uint8_t> dpEncodeRefused(DPRefusal reason, uint32_t detail = 0);
// A welcome (player id set, result ok) or a refusal (the result it gives;
// *detail, when given, the refusal's detail, 0 for none); false for
// anything else.
bool dpDecodeVerdict(const uint8_t* data, size_t size, DPResult* result, uint32_t* player,
                     uint32_t* detail = nullptr);

// Parses "host[:port]" (a name or dotted address, a port 1..65535; no port:
// the default one). False for anything else.
bool dpParseAddress(const std::string& text, uint16_t defaultPort, std::string* host, uint16_t* port);

// One message or system event of a session, oldest first.
struct DPMessage {
    enum Kind : uint8_t { data, playerCreated, playerDestroyed, sessionLost };
    Kind kind = data;
    uint32_t player = 0;     // the sender, or the player created or destroyed
    uint32_t playerData = 0; // a destroyed player's local data
    std::vector<uint8_t> bytes;
};

// Options of InitializeConnection.
struct DPConfig {
    uint16_t port = dpDefaultPort;                  // hosts listen on it; 0: any
    uint32_t timeoutMs = dpDefaultTimeoutMs;        // per peer, and the bound of a join
    std::string broadcast = "255.255.255.255";      // where an addressless listing asks
};

class DPSession {
public:
    // The layer's start-up and shut-down (ENet's), counted.
    static DPResult coInitialize();
    static void coUninitialize();

    // A transport object for the application id.
    static DPResult create(const uint8_t appId[16], std::unique_ptr<DPSession>* out);
    ~DPSession();
    DPSession(const DPSession&) = delete;
    DPSession& operator=(const DPSession&) = delete;

    // The connection (dpCreateAddress's bytes; empty: no address) and the
    // options.
    DPResult initializeConnection(const std::vector<uint8_t>& connection, const DPConfig& config);
    // Creates a session on the configured port as its host.
    DPResult openCreate(const DPSessionDesc& desc, const std::string& password);
    // Joins a listed session (desc non-null: its address and instance) or
    // the connection's address; waits at most the time-out.
    DPResult openJoin(const DPSessionDesc* desc, const std::string& password);
    // After a join refused with lockedOut: the seconds the host said are left.
    uint32_t lockoutSeconds() const;
    // The local player: the server player on the host, the welcomed id on a
    // joiner.
    DPResult createPlayer(bool server, uint32_t* player);
    // Ends the session; the other side is told.
    void closeSession();
    // Non-blocking listing: asks again after dpQueryIntervalMs and answers
    // what has answered so far (ok) or connecting while nothing has.
    DPResult enumSessions(std::vector<DPSessionDesc>* out);
    DPResult getSessionDesc(DPSessionDesc* out) const;
    // Name, flag, maximum and user words of the hosted session; the
    // password is given apart (empty: none) and kept only as its key.
    DPResult setSessionDesc(const DPSessionDesc& desc, const std::string* password);
    // To a player (0: every player on the host; a joiner always sends to
    // the server player).
    DPResult send(uint32_t to, const void* data, size_t size);
    // Services the host and counts what waits.
    DPResult getMessageCount(uint32_t* count);
    DPResult receive(DPMessage* out);
    // Host: removes the player (player destroyed follows).
    DPResult destroyPlayer(uint32_t player);
    DPResult getPlayerData(uint32_t player, uint32_t* data) const;
    DPResult setPlayerData(uint32_t player, uint32_t data);

    // The port the session's ENet host got (0 outside a session).
    uint16_t boundPort() const;

    struct State;

private:
    DPSession();
    std::unique_ptr<State> state_;
};

// The address builder's start-up (DirectPlay's lobby object).
DPResult dpCreateLobby();
// Checks the address text and gives the connection bytes.
DPResult dpCreateAddress(const std::string& text, std::vector<uint8_t>* connection);

}  // namespace platform
