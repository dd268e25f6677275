/*
 * Drives the host's side of a game: it turns elapsed time into numbered frames, sends the gathered
 * commands as one batch every few frames, and relays chat. A peer's message enters through
 * onMessage, and a command that passes the ownership checks waits in pending_, or in carried_ once
 * pending_ is full, until tick reaches the next batch frame. The player slots tie a peer to its
 * player id, which the command and chat checks rely on. Clock and waiting commands can be written
 * to a stream and restored, and resetClock puts both back to their beginning.
 */
#include "model/net/server.h"

#include <algorithm>
#include <cstring>

#include "model/net/lobby.h"
#include "model/net/ownership.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "model/script/interface_events.h"

namespace {

// The World's pacing constants; a fresh World's when none exists.
struct Pace {
    float maxStep = 0.1f;
    float tickLength = 0.07f;
    // In frames: with these defaults a batch goes out every 2 * 0.07 = 0.14 seconds of accumulated
    // time.
    int32_t batchInterval = 2;
};

Pace pace() {
    Pace p;
    if (theWorld) {
        p.maxStep = theWorld->maxStep;
        p.tickLength = theWorld->tickLength;
        p.batchInterval = theWorld->batchInterval;
    }
    return p;
}

}  // namespace

void Server::tick(float elapsed) {
    if (!started) return;
    const Pace p = pace();
    // Time beyond maxStep is lost, not caught up later, so one long stall cannot cause a burst of
    // frames.
    timeAccumulator += elapsed < p.maxStep ? elapsed : p.maxStep;
    if (!(timeAccumulator > nextFrameTime)) return;
    do {
        frameCounter += 1;
        // Multiplied out from the counter instead of summed, so rounding errors do not pile up
        // over a long game.
        nextFrameTime = float(frameCounter) * p.tickLength;
        frameLength = p.tickLength;
        // An equality test: nextBatchFrame must stay ahead of the counter, because once it is
        // passed no batch is sent again. The interval must therefore be at least 1.
        if (nextBatchFrame == frameCounter) {
            nextBatchFrame += p.batchInterval;
            sendBatch(frameCounter, nextBatchFrame);
        }
    } while (nextFrameTime < timeAccumulator);
}

void Server::sendBatch(int32_t frame, int32_t nextFrame) {
    pending_.send(*this, uint32_t(frame), uint32_t(nextFrame));
    // The overflow moves up oldest first into the room left after the send; what still does not
    // fit waits for a later batch.
    while (!carried_.empty() && pending_.count() < CommandBatch::maxRecords) {
        pending_.append(carried_.front());
        carried_.pop_front();
    }
}

// ---------------------------------------------------------------------------
// Relay

void Server::onMessage(const void* data, uint32_t size, const Network::Peer* peer) {
    if (!data || size < 4 || isKicked(peer)) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t type = readLE32(bytes);
    switch (type) {
        case GameMessage::command: onCommand(bytes, size, peer); break;
        case GameMessage::playerInfo: onPlayerInfo(bytes, size, peer); break;
        case GameMessage::gameStart: onPlayerReady(bytes, size, peer); break;
        case GameMessage::chatPrivate:
        case GameMessage::chatTeam:
        case GameMessage::chatAll: onChat(bytes, size, peer); break;
        default: break;
    }
}

// Messages can still arrive from a peer after its kick, so the ids are remembered. A null peer,
// the host itself, never counts as kicked.
bool Server::isKicked(const Network::Peer* peer) const {
    return peer && std::find(kickedPeers_.begin(), kickedPeers_.end(), peer->id) != kickedPeers_.end();
}

void Server::kickForBadMessage(const Network::Peer* peer, uint32_t type) {
    const PlayerInfo* slot = findPlayer(peer);
    MV_WARNING("Bad message of type %u from player %u: player kicked", type, slot ? slot->playerId : 0u);
    if (peer) kickedPeers_.push_back(peer->id);
    kickPlayer(peer);
}

// A wrong size gets the sender kicked, while a well-formed command that is refused is only
// dropped. The size check must come first, since the record is read from the bytes behind the
// 4-byte type.
void Server::onCommand(const uint8_t* data, uint32_t size, const Network::Peer* peer) {
    if (size != GameMessage::commandSize) {
        kickForBadMessage(peer, GameMessage::command);
        return;
    }
    const PlayerInfo* slot = findPlayer(peer);
    const CommandRecord record = CommandRecord::load(data + 4);
    if (!slot) {
        MV_WARNING("Command of type %u from a peer without a player slot dropped", unsigned(record.type));
        return;
    }
    if (!acceptRecord(record, slot->playerId)) return;
    if (acceptedTap) acceptedTap->push_back(record);
    // While anything is carried, new commands queue behind it even if pending_ has room; otherwise
    // a later command would run before an earlier one.
    if (pending_.count() < CommandBatch::maxRecords && carried_.empty()) pending_.appendBytes(data + 4);
    else carried_.push_back(record);
}

// The first failing check gives the logged reason, and the order matters: theWorld is tested
// before the ownership checks dereference it. InterfaceEvent must stay the highest command type,
// as anything above it is refused.
bool Server::acceptRecord(const CommandRecord& record, uint32_t playerId) {
    const unsigned type = record.type;
    const char* why = nullptr;
    if (!started) {
        why = "the game has not started";
    } else if (type == CommandRecord::Unassigned || type > CommandRecord::InterfaceEvent) {
        why = "no such command";
    } else if (!theWorld) {
        why = "no game runs";
    } else if (type == CommandRecord::InterfaceEvent) {
        const uint32_t code = InterfaceEvent::code(record.value());
        const uint32_t argument = InterfaceEvent::argument(record.value());
        // Only the three codes that concern a squad member need the sender to own the target; the
        // other codes in range are accepted from any player.
        if (code < InterfaceEvent::firstCode || code > InterfaceEvent::lastCode) why = "no such interface event";
        else if (code == InterfaceEvent::dialogModeChanged && argument > InterfaceEvent::maxDialogMode)
            why = "no such dialog mode";
        else if ((code == InterfaceEvent::squadTabRightClick || code == InterfaceEvent::characterChange ||
                  code == InterfaceEvent::squadOrderChange) &&
                 !entityOwnedBy(*theWorld, record.target, playerId))
            why = "the member is not the sender's";
    } else if (!recordOwnedBy(*theWorld, record, playerId)) {
        why = "the entity is not the sender's";
    }
    if (!why) return true;
    MV_WARNING("Command of type %u from player %u dropped: %s", type, playerId, why);
    return false;
}

bool Server::sendChecksums(const ChecksumFrame& checksums, uint32_t frame) {
    // Checksums beyond maxChecksums are left out, and the count in the message is the shortened
    // one.
    const size_t n = std::min<size_t>(checksums.checksums.size(), GameMessage::maxChecksums);
    std::vector<uint8_t> message(GameMessage::checksumHeaderSize + 4 * n);
    writeLE32(message.data(), GameMessage::checksumFrame);
    writeLE32(message.data() + 4, frame);
    writeLE32(message.data() + 8, uint32_t(n));
    // Type, frame and count fill bytes 0 to 11, so entry 2, for instance, lands at byte 20.
    for (size_t i = 0; i < n; ++i) writeLE32(message.data() + 12 + 4 * i, checksums.checksums[i]);
    return sendToAll(message.data(), uint32_t(message.size()), true);
}

void Server::onChat(const uint8_t* data, uint32_t size, const Network::Peer* peer) {
    const uint32_t type = readLE32(data);
    if (size < GameMessage::chatHeaderSize) {
        kickForBadMessage(peer, type);
        return;
    }
    const uint16_t from = readLE16(data + 4), to = readLE16(data + 6), length = readLE16(data + 8);
    // The stated length must account for the message exactly, so neither missing nor surplus bytes
    // are relayed.
    if (length > GameMessage::maxChatLength || size != GameMessage::chatHeaderSize + uint32_t(length)) {
        kickForBadMessage(peer, type);
        return;
    }
    // The host's own lines (sendChat) come without a peer.
    if (peer) {
        const PlayerInfo* slot = findPlayer(peer);
        if (!slot || slot->playerId != from) {
            MV_WARNING("Chat line from player %u claiming to be player %u dropped", slot ? slot->playerId : 0u,
                       unsigned(from));
            return;
        }
    }
    // Lines for one player or one team are not delivered.
    if (type != GameMessage::chatAll && to != 0) return;
    sendToAll(data, size, true);
}

// Builds the same bytes a peer would send and hands them to onChat, so the host's lines pass the
// same length checks. Text over the limit is cut, and a zero recipient means everyone, whatever
// the team flag says.
void Server::sendChat(uint16_t from, const String& text, uint16_t to, bool team) {
    const uint32_t length = std::min<uint32_t>(uint32_t(text.length()), GameMessage::maxChatLength);
    std::vector<uint8_t> message(GameMessage::chatHeaderSize + length);
    const uint32_t type = to == 0 ? GameMessage::chatAll : team ? GameMessage::chatTeam : GameMessage::chatPrivate;
    writeLE32(message.data(), type);
    writeLE16(message.data() + 4, from);
    writeLE16(message.data() + 6, to);
    writeLE16(message.data() + 8, uint16_t(length));
    if (length) std::memcpy(message.data() + GameMessage::chatHeaderSize, text.c_str(), length);
    onChat(message.data(), uint32_t(message.size()), nullptr);
}

// ---------------------------------------------------------------------------
// Player slots

uint32_t Server::addPlayer(const PlayerInfo& slot) {
    if (playerSlots.size() >= maxPlayers) return 0;
    // Taken before the push, while the size still equals the new slot's position.
    const uint16_t team = freeTeam();
    playerSlots.push_back(slot);
    playerSlots.back().playerId = uint32_t(nextPlayerId);
    playerSlots.back().team = team;
    nextPlayerId += 1;
    publishPlayerCount();
    return playerSlots.back().playerId;
}

uint16_t Server::freeTeam() const { return teamAt(playerSlots.size()); }

// Teams run from 1 to lastTeam and then repeat: if lastTeam were 4, position 5 would get 5 % 4 + 1
// = team 2.
uint16_t Server::teamAt(size_t position) { return uint16_t(position % lastTeam + 1); }

void Server::dealTeams() {
    for (size_t i = 0; i < playerSlots.size(); ++i) playerSlots[i].team = teamAt(i);
}

void Server::publishPlayerCount() {
    uint32_t words[4] = {0, 0, 0, 0};
    words[Lobby::listedPlayersWord] = uint32_t(playerSlots.size());
    words[Lobby::listedMostWord] = maxPlayers;
    setSessionWords(words);
}

// The result points into playerSlots, so it must not be kept past a change to that list.
PlayerInfo* Server::findPlayer(const Network::Peer* peer) {
    if (!peer) return nullptr;
    for (PlayerInfo& slot : playerSlots)
        if (slot.sessionKey == peer->id) return &slot;
    return nullptr;
}

void Server::resetClock() {
    timeAccumulator = frameLength = nextFrameTime = 0.0f;
    frameCounter = 0;
    // The first frame after a reset sends a batch at once.
    nextBatchFrame = 1;
    pending_.clear();
    carried_.clear();
}

bool Server::writeClock(BOStream& out) const {
    TagHeader(String("<SSG>"), 1).write(out);
    out << timeAccumulator << frameLength << nextFrameTime << frameCounter << nextBatchFrame;
    return !out.fail();
}

// Returns the restored next batch frame, or 0 on failure. The values go through locals, so a
// failed read leaves the running clock untouched; their order must match writeClock.
int32_t Server::readClock(BIStream& in) {
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != "<SSG>") return 0;
    float accumulator = 0.0f, length = 0.0f, next = 0.0f;
    int32_t counter = 0, batch = 0;
    in >> accumulator >> length >> next >> counter >> batch;
    if (in.fail()) return 0;
    timeAccumulator = accumulator;
    frameLength = length;
    nextFrameTime = next;
    frameCounter = counter;
    nextBatchFrame = batch;
    return batch;
}

bool Server::writePending(BOStream& out) const {
    const size_t per = CommandBatch::maxRecords;
    // One batch for pending_ plus carried_ rounded up to whole batches: with 100 records per
    // batch, 250 carried records give 1 + 349 / 100 = 4.
    out << uint32_t(1 + (carried_.size() + per - 1) / per);
    // The header is cleared on a clone, so the live batch keeps its own.
    std::unique_ptr<CommandBatch> first = pending_.clone();
    first->setHeader(0, 0, 0);
    first->write(out);
    for (size_t at = 0; at < carried_.size(); at += per) {
        CommandBatch b(uint32_t(std::min(per, carried_.size() - at)));
        for (size_t i = at; i < carried_.size() && i < at + per; ++i) b.append(carried_[i]);
        b.write(out);
    }
    return !out.fail();
}

bool Server::readPending(BIStream& in) {
    uint32_t n = 0;
    in >> n;
    // The writer always stores at least the pending batch, so a count of 0 is refused. The count
    // is also held against the bytes left, at the least size a batch can take, before the loop
    // trusts it.
    if (in.fail() || n == 0 || !in.mayHold(n, 4 + CommandBatch::headerSize)) return false;
    CommandBatch first;
    if (!first.read(in)) return false;
    std::deque<CommandRecord> carried;
    for (uint32_t k = 1; k < n; ++k) {
        CommandBatch b;
        if (!b.read(in)) return false;
        for (uint32_t i = 0; i < b.count(); ++i) carried.push_back(b.record(i));
    }
    // Reached only when every batch has been read, so a failure above leaves both queues as they
    // were.
    pending_.clear();
    for (uint32_t i = 0; i < first.count(); ++i) pending_.append(first.record(i));
    carried_ = std::move(carried);
    return true;
}
