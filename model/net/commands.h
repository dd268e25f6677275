#pragma once
// CommandRecord: one player order as it travels from a window of the game
// to every peer: 30 packed little-endian bytes, the same in memory order on
// the wire and in replay files. Every peer executes the same records at the
// same world frame, so the record is read and written field by field and
// never cast onto bytes.
//
// Which handle and which value a type uses is fixed per type; the role
// accessors below name them, so that senders, the actor and the brains
// agree on one layout and no code reads the two handle fields by position.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/world/entity_handle.h"
#include "morvane/core/geometry.h"

class BIStream;
class BOStream;
class NetworkServer;

struct CommandRecord {
    static constexpr int32_t packedSize = 30;

    enum Type : uint16_t {
        Move = 0, Stop = 1, Attack = 2, PickUp = 3, Use = 4, Drop = 5, Equip = 6, Unequip = 7, Prone = 8,
        Crouch = 9, Stand = 10, SwapHands = 11, CycleWeaponMode = 12, EndTurn = 13, SentryMode = 14,
        SentryAccuracy = 15, AttackPoint = 16, Reload = 17, MoveItem = 18, TakeItem = 19, TakeAll = 20,
        UseSkill = 21, Talk = 22, Steal = 23, Plant = 24, SetTimer = 25, SetCounter = 26,
        // Names no command: a record of it is dropped.
        Unassigned = 27,
        WeaponOption = 28,
        // Local interface input that game state depends on (model/script/interface_events.h).
        InterfaceEvent = 29,
        // A side whose human player left the game: its members leave the map.
        // Only the server makes it (value = the player id); from a peer it is
        // dropped as no such command.
        SideLeft = 30
    };
    // Flag bits with a meaning of their own.
    enum : int32_t { runBit = 0, noSentryBit = 1 };

    uint16_t type = 0;       // command type 0 to 28
    EntityHandle actor;      // the acting entity
    EntityHandle second;     // item, container or victim; or a 32-bit value
    Vec3 point;              // a map position, world units
    EntityHandle target;     // target, item or destination
    uint32_t flags = 0;      // bits 0 to 2 flags; bits 3 to 31 a 29-bit value

    // The flag bit (0 to 2) and the value the flags word carries.
    bool flag(int32_t bit) const { return (flags >> bit) & 1u; }
    uint32_t value() const { return flags >> 3; }
    // Keeps the flag bits; a value past 29 bits loses its high bits.
    void setValue(uint32_t v) { flags = (flags & 7u) | (v << 3); }
    void setFlag(int32_t bit, bool on) { flags = on ? flags | (1u << bit) : flags & ~(1u << bit); }
    // The second handle read as the 32-bit value some types carry there.
    uint32_t secondValue() const { return uint32_t(second.index) << 16 | second.stamp; }

    // ---- Roles by type ----
    // The item an order handles: the target field for pick up, drop, equip,
    // unequip and reload (and for a skill order the actor made from a use);
    // the second field for use, move item, take item, steal and plant. Null
    // for the other types; the setter leaves them as they are.
    EntityHandle item() const;
    void setItem(EntityHandle h);
    // The entity an order acts upon: the victim of an attack, steal or
    // plant, the entity used, the skill's target, whom to talk to, the
    // destination of a move item, the container of a take or take all, the
    // mine of a timer or counter. Null for the other types.
    EntityHandle subject() const;
    void setSubject(EntityHandle h);
    // The value read by its role: a count (pick up, drop, transfers), a
    // slot or hand (equip), a body location 0..8 (attack), an index into the
    // 18 skill names (use skill), a sentry mode or accuracy, seconds or a
    // frequency (mines).
    uint32_t count() const { return value(); }
    uint32_t slot() const { return value(); }
    uint32_t bodyLocation() const { return value(); }
    uint32_t skillIndex() const { return value(); }
    // Bit 0: a move, or the approach of an attack, pick up, use, skill or
    // talk, runs. Bit 1: an attack that must not go to a sentry.
    bool run() const { return flag(runBit); }
    bool keepFromSentry() const { return flag(noSentryBit); }

    // A record of the type for the acting entity, everything else zero.
    static CommandRecord make(uint16_t type, EntityHandle actor);

    // Handles are written stamp first, as the record lays them out. The
    // caller tests the stream.
    void write(BOStream& out) const;
    void read(BIStream& in);
    // The same 30 bytes to and from memory; `from` must hold 30 bytes.
    void store(uint8_t* to) const;
    static CommandRecord load(const uint8_t* from);

    friend bool operator==(const CommandRecord&, const CommandRecord&) = default;
};

// The game's message types: every message begins with one as a u32. A
// receiver ignores the types it does not handle.
namespace GameMessage {
enum : uint32_t {
    commandFrame = 1,     // server to all: a batch (CommandBatch)
    command = 2,          // client to server: one record behind the type
    checksumFrame = 3,    // server to all: {frame, n, n checksums}
    playerInfo = 100,     // client to server: the 67-byte player record
    playerId = 200,       // server to the joiner: its player id
    gameSetup = 201,      // server to all: set-up block and player slots
    removed = 202,        // server to one joiner: the host removed it; its kick follows
    playerList = 203,     // server to all: the list is final (launch)
    gameStart = 204,      // client to server: ready; server to all: start
    hostEnded = 205,      // server to all: the host ends the game on purpose; the session closes next
    chatPrivate = 300,    // chat: {u16 from, u16 to, u16 length, text}
    chatTeam = 301,
    chatAll = 302,
};
// Sizes the receivers check before they read anything.
constexpr uint32_t commandSize = 4 + CommandRecord::packedSize;
constexpr uint32_t checksumHeaderSize = 12;
constexpr uint32_t maxChecksums = 65536;
constexpr uint32_t chatHeaderSize = 10;
constexpr uint32_t maxChatLength = 1024;
}  // namespace GameMessage

// Little-endian fields of a message buffer.
inline uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t readLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void writeLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void writeLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The random seed of a batch: the second output of the generator
// x' = x * 214013 + 2531011 (bits 16 to 30) started at the calendar second,
// so batches sent within one second share a seed.
uint32_t batchSeed(uint64_t calendarSeconds);

// One frame's commands as message 1: one buffer holding the 24-byte header
// (type, reserved 0, seed, count, next frame, frame) and the records behind
// it. The buffer grows to exactly capacity x 30 + 24 bytes when a larger
// count needs it and never shrinks; a new batch has room for one record.
class CommandBatch {
public:
    static constexpr uint32_t headerSize = 24;
    // The most records a batch carries: the server sends at most this many
    // and a receiver refuses a bigger batch.
    static constexpr uint32_t maxRecords = 1000;

    CommandBatch() : CommandBatch(1) {}
    // Room for that many records (at least one) from the start.
    explicit CommandBatch(uint32_t capacity);
    CommandBatch(const CommandBatch&) = delete;
    CommandBatch& operator=(const CommandBatch&) = delete;

    uint32_t count() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    size_t bufferSize() const { return size_t(capacity_) * CommandRecord::packedSize + headerSize; }
    // The message: header and records, 24 + count x 30 bytes.
    const uint8_t* data() const { return buffer_.get(); }
    size_t size() const { return size_t(count_) * CommandRecord::packedSize + headerSize; }

    uint32_t seed() const { return readLE32(buffer_.get() + 8); }
    uint32_t nextFrame() const { return readLE32(buffer_.get() + 16); }
    uint32_t frame() const { return readLE32(buffer_.get() + 20); }
    // Writes type 1, the reserved word 0, the seed, the count and frames.
    void setHeader(uint32_t seed, uint32_t nextFrame, uint32_t frame);

    // The record at i (below the count) and its stored bytes.
    CommandRecord record(uint32_t i) const { return CommandRecord::load(recordBytes(i)); }
    void setRecord(uint32_t i, const CommandRecord& r) { r.store(recordBytes(i)); }
    const uint8_t* recordBytes(uint32_t i) const { return buffer_.get() + headerSize + size_t(i) * CommandRecord::packedSize; }
    uint8_t* recordBytes(uint32_t i) { return buffer_.get() + headerSize + size_t(i) * CommandRecord::packedSize; }
    // Appends one record (30 bytes), growing the capacity to exactly the
    // new count when full.
    void append(const CommandRecord& r);
    void appendBytes(const uint8_t* record);
    void clear() { count_ = 0; }

    // Fills the header (a fresh seed read from the World's wall clock, the
    // count, next frame and frame), sends the message to every session,
    // guaranteed, and empties the batch whatever the send answered. The
    // send's answer.
    bool send(NetworkServer& server, uint32_t frame, uint32_t nextFrame);
    // Takes a received message 1 after checking it: the size is 24 + 30 x
    // count with count at most maxRecords. False, changing nothing, for a
    // malformed message.
    bool copyFrom(const uint8_t* message, size_t size);
    // The replay form: u32 count, then the header (its count field set to
    // that count) and the records. Reading takes the count from the leading
    // u32, refuses more than maxRecords, and changes nothing unless every
    // byte arrived. The caller tests the stream.
    void write(BOStream& out) const;
    bool read(BIStream& in);
    // An independent copy of header and records.
    std::unique_ptr<CommandBatch> clone() const;

private:
    void reserve(uint32_t records);
    void storeCount() { writeLE32(buffer_.get() + 12, count_); }

    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
};

// One checksum per live entity at the start of a World frame.
struct ChecksumFrame {
    std::vector<uint32_t> checksums;
    uint32_t frame = 0;
};
