/*
 * Turns player orders into bytes and back, and gathers orders into one sendable message. A
 * record's layout is written out twice, by the stream functions and by store and load at fixed
 * offsets, and the two must stay in step. A batch keeps header and records in one contiguous
 * buffer, so sending, saving and cloning copy size() bytes as they stand; count_ is authoritative,
 * and the header's count word is a copy that storeCount refreshes. Bytes from outside enter
 * through copyFrom or read, which check the count before the batch changes.
 */
#include "model/net/commands.h"

#include <algorithm>
#include <cstring>

#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/network/network.h"

void CommandRecord::write(BOStream& out) const {
    out << type << actor.stamp << actor.index << second.stamp << second.index << point.x << point.y << point.z
        << target.stamp << target.index << flags;
}

void CommandRecord::read(BIStream& in) {
    in >> type >> actor.stamp >> actor.index >> second.stamp >> second.index >> point.x >> point.y >> point.z >>
        target.stamp >> target.index >> flags;
}

namespace {

// Which field carries the item / the subject of a type; null when none.
EntityHandle CommandRecord::*itemField(uint16_t type) {
    // Returning a pointer to member lets getter and setter share one table, so they cannot
    // disagree about a type's field.
    switch (type) {
        case CommandRecord::PickUp:
        case CommandRecord::Drop:
        case CommandRecord::Equip:
        case CommandRecord::Unequip:
        case CommandRecord::Reload:
        case CommandRecord::UseSkill: return &CommandRecord::target;
        case CommandRecord::Use:
        case CommandRecord::MoveItem:
        case CommandRecord::TakeItem:
        case CommandRecord::Steal:
        case CommandRecord::Plant: return &CommandRecord::second;
        default: return nullptr;
    }
}

// A type listed in both tables uses opposite fields: UseSkill has its item in target and its
// subject in second, Use the other way round. A new type must keep the two apart, or one setter
// would overwrite the other's handle.
EntityHandle CommandRecord::*subjectField(uint16_t type) {
    switch (type) {
        case CommandRecord::Attack:
        case CommandRecord::TakeAll:
        case CommandRecord::UseSkill:
        case CommandRecord::Talk: return &CommandRecord::second;
        case CommandRecord::Use:
        case CommandRecord::MoveItem:
        case CommandRecord::TakeItem:
        case CommandRecord::Steal:
        case CommandRecord::Plant:
        case CommandRecord::SetTimer:
        case CommandRecord::SetCounter: return &CommandRecord::target;
        default: return nullptr;
    }
}

}  // namespace

EntityHandle CommandRecord::item() const {
    auto field = itemField(type);
    return field ? this->*field : EntityHandle();
}

void CommandRecord::setItem(EntityHandle h) {
    if (auto field = itemField(type)) this->*field = h;
}

EntityHandle CommandRecord::subject() const {
    auto field = subjectField(type);
    return field ? this->*field : EntityHandle();
}

void CommandRecord::setSubject(EntityHandle h) {
    if (auto field = subjectField(type)) this->*field = h;
}

CommandRecord CommandRecord::make(uint16_t type, EntityHandle actor) {
    CommandRecord r;
    r.type = type;
    r.actor = actor;
    return r;
}

// The offsets must fill packedSize exactly: 2 bytes of type, 4 each for actor and second, 12 for
// the point, 4 for target and 4 for flags make 30.
void CommandRecord::store(uint8_t* to) const {
    writeLE16(to, type);
    writeLE16(to + 2, actor.stamp);
    writeLE16(to + 4, actor.index);
    writeLE16(to + 6, second.stamp);
    writeLE16(to + 8, second.index);
    const float xyz[3] = {point.x, point.y, point.z};
    for (int i = 0; i < 3; ++i) {
        uint32_t bits;
        // Copying the bits keeps the float exact and lets writeLE32 fix the byte order: 1.0f is
        // 0x3F800000 and is stored as 00 00 80 3F.
        std::memcpy(&bits, &xyz[i], 4);
        writeLE32(to + 10 + 4 * i, bits);
    }
    writeLE16(to + 22, target.stamp);
    writeLE16(to + 24, target.index);
    writeLE32(to + 26, flags);
}

CommandRecord CommandRecord::load(const uint8_t* from) {
    CommandRecord r;
    r.type = readLE16(from);
    r.actor = EntityHandle(readLE16(from + 2), readLE16(from + 4));
    r.second = EntityHandle(readLE16(from + 6), readLE16(from + 8));
    float xyz[3];
    for (int i = 0; i < 3; ++i) {
        const uint32_t bits = readLE32(from + 10 + 4 * i);
        std::memcpy(&xyz[i], &bits, 4);
    }
    r.point = Vec3(xyz[0], xyz[1], xyz[2]);
    r.target = EntityHandle(readLE16(from + 22), readLE16(from + 24));
    r.flags = readLE32(from + 26);
    return r;
}

// ---------------------------------------------------------------------------
// Batches

uint32_t batchSeed(uint64_t calendarSeconds) {
    // Only the low 32 bits of the time count, and the steps wrap modulo 2^32. Second 0 gives
    // 2531011, then 505908858, whose bits 16 to 30 are the seed 7719.
    uint32_t x = uint32_t(calendarSeconds);
    x = x * 214013u + 2531011u;
    x = x * 214013u + 2531011u;
    return (x >> 16) & 0x7FFFu;
}

CommandBatch::CommandBatch(uint32_t capacity) {
    // The buffer must exist before setHeader writes into it; even a capacity of 0 gets room for
    // one record.
    reserve(std::max<uint32_t>(capacity, 1));
    setHeader(0, 0, 0);
}

void CommandBatch::reserve(uint32_t records) {
    if (buffer_ && records <= capacity_) return;
    const size_t bytes = size_t(records) * CommandRecord::packedSize + headerSize;
    std::unique_ptr<uint8_t[]> grown(new uint8_t[bytes]());
    // size() still reflects the old count here, so just the header and the records in use are
    // copied; the new tail stays zero.
    if (buffer_) std::memcpy(grown.get(), buffer_.get(), size());
    buffer_ = std::move(grown);
    capacity_ = records;
}

void CommandBatch::setHeader(uint32_t seed, uint32_t nextFrame, uint32_t frame) {
    uint8_t* h = buffer_.get();
    writeLE32(h, GameMessage::commandFrame);
    writeLE32(h + 4, 0);
    writeLE32(h + 8, seed);
    storeCount();
    writeLE32(h + 16, nextFrame);
    writeLE32(h + 20, frame);
}

void CommandBatch::append(const CommandRecord& r) {
    uint8_t bytes[CommandRecord::packedSize];
    r.store(bytes);
    appendBytes(bytes);
}

void CommandBatch::appendBytes(const uint8_t* record) {
    // Growing may free the old buffer, so record must not point into this same batch. A full batch
    // of 5 gets a new buffer of 6 x 30 + 24 = 204 bytes.
    if (count_ == capacity_) reserve(count_ + 1);
    std::memcpy(recordBytes(count_), record, CommandRecord::packedSize);
    count_ += 1;
    storeCount();
}

bool CommandBatch::send(NetworkServer& server, uint32_t frame, uint32_t nextFrame) {
    // The header must be filled while count_ still holds the number of records; it is zeroed after
    // the send, and the capacity stays for the next frame.
    setHeader(batchSeed(World::wallClockSeconds()), nextFrame, frame);
    const bool sent = server.sendToAll(buffer_.get(), int32_t(size()), true);
    count_ = 0;
    storeCount();
    return sent;
}

bool CommandBatch::copyFrom(const uint8_t* message, size_t size) {
    if (size < headerSize) return false;
    const uint32_t n = readLE32(message + 12);
    // The limit on n comes first, then the exact size: a message of 2 records must have 84 bytes,
    // neither fewer nor more.
    if (n > maxRecords || size != size_t(n) * CommandRecord::packedSize + headerSize) return false;
    reserve(n);
    std::memcpy(buffer_.get(), message, size);
    count_ = n;
    return true;
}

void CommandBatch::write(BOStream& out) const {
    out << count_;
    out.write(buffer_.get(), int32_t(size()));
}

bool CommandBatch::read(BIStream& in) {
    uint32_t n = 0;
    in >> n;
    if (in.fail() || n > maxRecords) return false;
    const size_t bytes = size_t(n) * CommandRecord::packedSize + headerSize;
    // The bytes land in a buffer of their own, so a stream that ends early leaves the batch as it
    // was. The limit on n keeps this buffer to 30024 bytes at most.
    std::vector<uint8_t> taken(bytes);
    in.read(taken.data(), int32_t(bytes));
    if (in.fail()) return false;
    reserve(n);
    std::memcpy(buffer_.get(), taken.data(), bytes);
    count_ = n;
    // The leading count decides; the header's own count word, just copied in, is overwritten to
    // match it.
    storeCount();
    return true;
}

std::unique_ptr<CommandBatch> CommandBatch::clone() const {
    // The copy gets room for the records in use, not the source's full capacity.
    auto copy = std::make_unique<CommandBatch>(count_);
    std::memcpy(copy->buffer_.get(), buffer_.get(), size());
    copy->count_ = count_;
    return copy;
}
