/*
 * Runs a player's side of a lockstep game. Orders leave as command messages and change nothing
 * here; they act only when they come back inside a command batch. Incoming batches wait in
 * batches_, and executeFrame runs the one whose frame equals the World's tick, then moves
 * nextFrame on to where the next is due. Checksum frames from peers are queued beside it and
 * compared with those computed locally. process drives it all: messages first, then the World's
 * frame, which is handed this Client.
 */
#include "model/net/client.h"

#include <algorithm>
#include <optional>
#include <cstring>
#include <string>

#include "model/options/options.h"
#include "model/entity/entity.h"
#include "model/net/ownership.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/display/display.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format-bmp.h"
#include "morvane/file/binary_stream.h"
#include "morvane/network/win32/dp_network.h"
#include "morvane/time/profile.h"
#include "model/script/interface_events.h"

namespace {

// Checksum differences are shown at the most important message level.
constexpr int32_t checksumMessageLevel = 0;
constexpr uint32_t checksumMessageColour = 0xFFFF6060u;

}  // namespace

// The start flags live with the lockstep part, which reads them as a game
// loads, not with the start sequences and the screens they open.
bool& Client::loadingSave() {
    // Returned by reference, so callers both read and set this one process-wide flag.
    static bool flag = false;
    return flag;
}

bool& Client::saveFile() {
    static bool flag = false;
    return flag;
}

// The Client owns its server: the old one is deleted here, and null just drops it. The equality
// test keeps a repeated call from deleting the server that is meant to stay.
void Client::setServer(Server* server) {
    if (server == server_) return;
    delete server_;
    server_ = server;
}

std::function<Network*()>& Client::tcpNetworkMaker() {
    static std::function<Network*()> maker;
    return maker;
}

// A maker that has been set replaces the DirectPlay network. Either way the caller gets a
// reference it must release, as connectTcp does.
Network* Client::createTcpNetwork() {
    if (const auto& maker = tcpNetworkMaker()) return maker();
    return DPTCPNetwork::create();
}

void Client::connectTcp(const String& address) {
    detach();
    Network* network = createTcpNetwork();
    try {
        attach(network, address);
    } catch (...) {
        // Without this release the reference from createTcpNetwork would leak when attach throws,
        // since the one below is then never reached.
        network->release();
        throw;
    }
    network->release();  // the Client holds it
}

// Returns the Client to its state before a session. Waiting batches and checksums go first, since
// their frame numbers mean nothing in the next game, and the connection is detached before the
// World and the server are deleted.
void Client::reset() {
    batches_.clear();
    batchesSinceChecksums_ = 0;
    receivedChecksums_.clear();
    localChecksums_.clear();
    detach();
    // A new server numbers its batches from frame 1 again, and nothing of
    // the next game runs before its players are spawned.
    resetNextFrame();
    started = 0;
    playersConnected = 0;
    speedUp = 0;
    sessionLost_ = 0;
    endedHeld_ = 0;
    waitingSinceMs_ = 0;
    hostEnded_ = 0;
    playerListFinal_ = 0;
    // A new session's lobby: nobody of the last one is news in it.
    players.clear();
    playerId = 0;
    restoreOwnRules();
    if (theWorld) {
        delete theWorld;
        theWorld = nullptr;
    }
    setServer(nullptr);
}

// Puts back the player's own turn mode and difficulty if they were set aside. Clearing the flag
// makes a second call do nothing, so later changes to the options are not overwritten.
void Client::restoreOwnRules() {
    if (!ownRulesHeld_) return;
    options.game.turnBased = ownTurnBased_;
    options.game.difficulty = ownDifficulty_;
    ownRulesHeld_ = 0;
}

// Only the first reason is kept and logged; later calls leave it alone, so the message names what
// ended the game and not what followed from it.
void Client::fail(const char* key) {
    if (failure_.isEmpty()) {
        failure_ = key;
        MV_WARNING("The game has ended for this client: %s", key);
    }
}

// ---------------------------------------------------------------------------
// Orders

bool Client::sendCommand(const CommandRecord& record) {
    // The message is a little-endian type word followed by the stored record from byte 4. The
    // commandSent hook runs before the send, so it also sees an order whose sending then fails.
    uint8_t message[GameMessage::commandSize];
    writeLE32(message, GameMessage::command);
    record.store(message + 4);
    if (commandSent) commandSent(record);
    return send(message, sizeof message, true);
}

bool Client::sendMoveTo(EntityHandle actor, const Vec3& point, uint16_t modifiers) {
    CommandRecord r = CommandRecord::make(CommandRecord::Move, actor);
    r.point = point;
    // Packs three modifier bits into the low flag bits: bit 11 becomes bit 0, bit 3 becomes bit 1
    // and bit 6 becomes bit 2. Modifiers 0x0048 have bits 3 and 6 set and give flags 2 | 4 = 6.
    r.flags = uint32_t((modifiers >> 11) & 1) | uint32_t((modifiers >> 3) & 1) << 1 | uint32_t((modifiers >> 6) & 1) << 2;
    return sendCommand(r);
}

bool Client::sendOrder(EntityHandle actor, uint16_t type) { return sendCommand(CommandRecord::make(type, actor)); }

bool Client::sendAttack(EntityHandle actor, EntityHandle victim, bool a, uint32_t value, bool b) {
    CommandRecord r = CommandRecord::make(CommandRecord::Attack, actor);
    r.second = victim;
    r.setValue(value);
    r.setFlag(0, a);
    r.setFlag(1, b);
    return sendCommand(r);
}

bool Client::sendCountOrder(EntityHandle actor, EntityHandle item, uint32_t count, bool flag) {
    CommandRecord r = CommandRecord::make(CommandRecord::PickUp, actor);
    r.target = item;
    r.setValue(count);
    r.setFlag(0, flag);
    return sendCommand(r);
}

bool Client::sendUse(EntityHandle actor, EntityHandle target, EntityHandle usedItem, bool flag) {
    CommandRecord r = CommandRecord::make(CommandRecord::Use, actor);
    r.second = usedItem;
    r.target = target;
    r.setFlag(0, flag);
    return sendCommand(r);
}

// Common form of the drop, equip, unequip and reload orders: the item goes in target, second stays
// empty, and value holds the count or hand, or 0 where the order needs neither.
bool Client::sendTargetOrder(EntityHandle actor, EntityHandle target, uint32_t value, uint16_t type) {
    CommandRecord r = CommandRecord::make(type, actor);
    r.second = EntityHandle();
    r.target = target;
    r.setValue(value);
    return sendCommand(r);
}

// A count of 0 is refused here and nothing is sent.
bool Client::sendDrop(EntityHandle actor, EntityHandle item, uint32_t count) {
    if (count == 0) return false;
    return sendTargetOrder(actor, item, count, CommandRecord::Drop);
}

bool Client::sendEquip(EntityHandle actor, EntityHandle item, uint32_t hand) {
    return sendTargetOrder(actor, item, hand, CommandRecord::Equip);
}

bool Client::sendUnequip(EntityHandle actor, EntityHandle item) {
    return sendTargetOrder(actor, item, 0, CommandRecord::Unequip);
}

bool Client::sendReload(EntityHandle actor, EntityHandle item) {
    return sendTargetOrder(actor, item, 0, CommandRecord::Reload);
}

// The weapon itself is the record's actor, so executeFrame hands the record straight to the
// weapon's executeCommand, not to whoever holds it.
bool Client::sendCycleWeaponMode(EntityHandle weapon, bool backwards) {
    CommandRecord r = CommandRecord::make(CommandRecord::CycleWeaponMode, weapon);
    r.setFlag(0, backwards);
    return sendCommand(r);
}

bool Client::sendSentryMode(EntityHandle actor, uint32_t mode) {
    CommandRecord r = CommandRecord::make(CommandRecord::SentryMode, actor);
    r.setValue(mode);
    return sendCommand(r);
}

bool Client::sendSentryAccuracy(EntityHandle actor, uint32_t accuracy) {
    CommandRecord r = CommandRecord::make(CommandRecord::SentryAccuracy, actor);
    r.setValue(accuracy);
    return sendCommand(r);
}

bool Client::sendAtPoint(EntityHandle actor, const Vec3& point, bool flag) {
    CommandRecord r = CommandRecord::make(CommandRecord::AttackPoint, actor);
    r.point = point;
    r.setFlag(0, flag);
    return sendCommand(r);
}

namespace {

// Lays out the four item transfers alike: the item in second, the other party or container in
// target. The senders test the count first, so a transfer of 0 answers false without a message.
CommandRecord transfer(uint16_t type, EntityHandle actor, EntityHandle item, EntityHandle other, uint32_t count) {
    CommandRecord r = CommandRecord::make(type, actor);
    r.second = item;
    r.target = other;
    r.setValue(count);
    return r;
}

}  // namespace

bool Client::sendMoveItem(EntityHandle actor, EntityHandle item, EntityHandle destination, uint32_t count) {
    return count != 0 && sendCommand(transfer(CommandRecord::MoveItem, actor, item, destination, count));
}

bool Client::sendTakeItem(EntityHandle actor, EntityHandle item, EntityHandle container, uint32_t count) {
    return count != 0 && sendCommand(transfer(CommandRecord::TakeItem, actor, item, container, count));
}

bool Client::sendSteal(EntityHandle actor, EntityHandle item, EntityHandle victim, uint32_t count) {
    return count != 0 && sendCommand(transfer(CommandRecord::Steal, actor, item, victim, count));
}

bool Client::sendPlant(EntityHandle actor, EntityHandle item, EntityHandle victim, uint32_t count) {
    return count != 0 && sendCommand(transfer(CommandRecord::Plant, actor, item, victim, count));
}

// Checked against the local World before sending: no World, a container that no longer resolves or
// an empty one answers false. The lookup works on a copy, so the order carries the handle exactly
// as it was passed.
bool Client::sendTakeAll(EntityHandle actor, EntityHandle container) {
    if (!theWorld) return false;
    EntityHandle h = container;
    Entity* box = theWorld->entityFromHandle(h);
    if (!box || box->contents().empty()) return false;
    CommandRecord r = CommandRecord::make(CommandRecord::TakeAll, actor);
    r.second = container;
    return sendCommand(r);
}

bool Client::sendUseSkill(EntityHandle actor, EntityHandle target, uint32_t skill, bool flag) {
    CommandRecord r = CommandRecord::make(CommandRecord::UseSkill, actor);
    r.second = target;
    r.setValue(skill);
    r.setFlag(0, flag);
    return sendCommand(r);
}

bool Client::sendOrder22(EntityHandle actor, EntityHandle entity, bool flag) {
    CommandRecord r = CommandRecord::make(CommandRecord::Talk, actor);
    r.second = entity;
    r.setFlag(0, flag);
    return sendCommand(r);
}

// The mine comes first in the parameters, but the record's actor is the person setting it and the
// mine is the target. sendSetCounter follows the same order.
bool Client::sendSetTimer(EntityHandle mine, EntityHandle actor, uint32_t seconds) {
    CommandRecord r = CommandRecord::make(CommandRecord::SetTimer, actor);
    r.target = mine;
    r.setValue(seconds);
    return sendCommand(r);
}

bool Client::sendSetCounter(EntityHandle mine, EntityHandle actor, uint32_t frequency) {
    CommandRecord r = CommandRecord::make(CommandRecord::SetCounter, actor);
    r.target = mine;
    r.setValue(frequency);
    return sendCommand(r);
}

bool Client::sendWeaponOption(EntityHandle weapon, bool on) {
    CommandRecord r = CommandRecord::make(CommandRecord::WeaponOption, weapon);
    r.setValue(on ? 1u : 0u);
    return sendCommand(r);
}

bool Client::sendCommandAt(uint16_t type, EntityHandle actor, EntityHandle second, float x, float y, float z) {
    CommandRecord r = CommandRecord::make(type, actor);
    r.second = second;
    r.point = Vec3(x, y, z);
    return sendCommand(r);
}

// Packs the event into a record that has no actor. Code 5 with argument 3 becomes 5 + 256 * 3 =
// 773, so code must stay below 256: 300 with argument 0 would read as code 44, argument 1. The
// handle in second is only a carrier for a 32-bit number, low half first.
bool Client::sendInterfaceEvent(uint32_t code, uint32_t argument, uint32_t second, EntityHandle entity) {
    CommandRecord r = CommandRecord::make(CommandRecord::InterfaceEvent, EntityHandle());
    r.setValue(code + 256u * argument);
    r.second = EntityHandle(uint16_t(second), uint16_t(second >> 16));
    r.target = entity;
    return sendCommand(r);
}

// ---------------------------------------------------------------------------
// Messages

bool Client::onCommandFrame(const uint8_t* data, uint32_t size) {
    // Refuses a batch without changing the queue, both when the queue is full and when the message
    // is too short for the header fields read next.
    if (batches_.size() >= maxWaitingBatches || size < CommandBatch::headerSize) return false;
    // Sized from the stated count only once copyFrom has checked it.
    const uint32_t stated = readLE32(data + 12);
    const bool fits = stated <= CommandBatch::maxRecords && size == CommandBatch::headerSize + size_t(stated) * 30;
    auto batch = std::make_unique<CommandBatch>(fits ? stated : 1);
    if (!batch->copyFrom(data, size)) return false;
    const uint32_t frame = batch->frame();
    // A batch must point past its own frame, or the lockstep could not advance, and must not lie
    // before nextFrame, because that tick has already gone by. The loop below refuses a second
    // batch for a frame already waiting.
    if (batch->nextFrame() <= frame || frame < nextFrame) return false;
    for (const auto& waiting : batches_)
        if (waiting->frame() == frame) return false;
    batches_.push_back(std::move(batch));
    return true;
}

bool Client::onChecksumFrame(const uint8_t* data, uint32_t size) {
    if (size < GameMessage::checksumHeaderSize) return false;
    const uint32_t n = readLE32(data + 8);
    // The count is bounded before anything is sized from it, and the message must be exactly as
    // long as the count says, so the reads from byte 12 on stay inside the data.
    if (n > GameMessage::maxChecksums || size != GameMessage::checksumHeaderSize + 4u * n) return false;
    ChecksumFrame frame;
    frame.frame = readLE32(data + 4);
    frame.checksums.resize(n);
    for (uint32_t i = 0; i < n; ++i) frame.checksums[i] = readLE32(data + 12 + 4 * size_t(i));
    // A full queue gives up its oldest frame in favour of the new one.
    if (receivedChecksums_.size() >= maxChecksumFrames) receivedChecksums_.pop_front();
    receivedChecksums_.push_back(std::move(frame));
    return true;
}

// ---------------------------------------------------------------------------
// Lockstep

uint64_t Client::batchWaitMs() const {
    if (waitingSinceMs_ == 0 || endedHeld_ || !started || failed()) return 0;
    const uint64_t now = World::realClockMs();
    // A clock that has stepped back gives 0 here; the unsigned subtraction would otherwise wrap to
    // a huge wait.
    return now > waitingSinceMs_ ? now - waitingSinceMs_ : 0;
}

// Answers whether the World's current tick has what it needs. With nextFrame at 10, ticks 7 to 9
// answer true at once, and tick 10 needs the batch of frame 10. If that batch names 14 as its next
// frame, ticks 11 to 13 again pass without one. False means not running, failed, or still waiting.
bool Client::executeFrame() {
    if (!started || failed() || endedHeld_) return false;
    if (checksums && !receivedChecksums_.empty() && !localChecksums_.empty()) compareChecksums();
    // More than one waiting batch means this client has fallen behind. In a replay a long queue
    // says nothing of the kind, so it never sets the flag.
    speedUp = batches_.size() > 1 && !replayPlayback ? 1 : 0;
    if (!theWorld) return false;
    World& world = *theWorld;
    const int64_t frame = world.tick;
    if (frame < int64_t(nextFrame)) return true;
    // Searched by frame, since the queue keeps order of arrival, which need not be frame order.
    auto found = std::find_if(batches_.begin(), batches_.end(),
                              [&](const auto& b) { return int64_t(b->frame()) == frame; });
    if (found == batches_.end()) {
        // Only the first miss sets the start of the wait. The clock value is raised to at least 1
        // because 0 stands for not waiting.
        if (waitingSinceMs_ == 0) waitingSinceMs_ = std::max<uint64_t>(World::realClockMs(), 1);
        // A lost session ends only here, once the needed batch is missing, so batches that arrived
        // before the loss are still played.
        if (sessionLost_) sessionLostNow();
        return false;
    }
    waitingSinceMs_ = 0;
    CommandBatch& batch = **found;

    // Every game's replay holds the checksums of every so many batch frames,
    // so that a replay check has something to compare; the switch adds
    // every batch frame, sent and compared between peers. Computing them
    // changes no game state.
    const bool recorded = !replayPlayback && ++batchesSinceChecksums_ >= recordedChecksumInterval;
    if (recorded) batchesSinceChecksums_ = 0;
    // Recorded with its batch, once the batch has run: a replay holds no
    // checksum frame of a batch it does not.
    std::optional<ChecksumFrame> toRecord;
    // Taken before the batch's commands run. Peers compare these values by frame number, so each
    // must take them at this same point.
    if (checksums || recorded) {
        ChecksumFrame local;
        local.frame = uint32_t(frame);
        world.entityChecksums(local.checksums);
        if (checksums && server_) server_->sendChecksums(local, uint32_t(frame));
        // A copy, because local is moved into the comparison queue below while the recording needs
        // its own.
        toRecord = local;
        if (checksums) {
            if (checksumFrameComputed) checksumFrameComputed(local);
            if (localChecksums_.size() >= maxChecksumFrames) localChecksums_.pop_front();
            localChecksums_.push_back(std::move(local));
        }
    }

    for (uint32_t i = 0; i < batch.count(); ++i) {
        CommandRecord r = batch.record(i);
        // These two types are not addressed to an entity, so they are handled before the actor
        // lookup, which would reject them.
        if (r.type == CommandRecord::InterfaceEvent || r.type == CommandRecord::SideLeft) {
            if (r.type == CommandRecord::SideLeft) takeSideOff(world, r.value());
            else executeInterfaceEvent(world, r);
            if (commandExecuted) commandExecuted(uint32_t(frame), r, nullptr);
            continue;
        }
        const EntityHandle sent = r.actor;
        // Index 0 stands for no entity. An index beyond the table, or a stamp that no longer
        // matches, falls back to it: a handle with index 40 and stamp 3 finds nothing once slot 40
        // carries stamp 4.
        uint16_t index = sent.index < world.entityTable.size() ? sent.index : 0;
        if (world.entityTable[index].stamp != sent.stamp) index = 0;
        Entity* entity = index != 0 ? world.entityTable[index].entity : nullptr;
        if (!entity) {
            if (commandExecuted) commandExecuted(uint32_t(frame), r, nullptr);
            // The batch goes into the recording after this loop, so the dead handle is emptied in
            // the batch too. The hook above has already seen the record as it was sent.
            r.actor = EntityHandle();
            batch.setRecord(i, r);
            World::print("Invalid entity of index: %d, stamp %d", int(sent.index), int(sent.stamp));
            continue;
        }
        entity->executeCommand(r);
        if (commandExecuted) commandExecuted(uint32_t(frame), r, entity);
    }

    // Both values are read while the batch is still at hand. The new seed is set after the
    // commands, so it holds from this point on and not for the commands just run. The iterator
    // found has been in use since the search, so nothing a command triggers may add to or remove
    // from batches_.
    nextFrame = batch.nextFrame();
    world.seedBase = int32_t(batch.seed());
    // Ownership moves out before the slot is erased, and then on to the recording, so the batch is
    // never copied.
    std::unique_ptr<CommandBatch> executed = std::move(*found);
    batches_.erase(found);
    if (toRecord) recording.addChecksums(*toRecord);
    recording.addBatch(std::move(executed));
    if (batchExecuted) batchExecuted(uint32_t(frame));
    return true;
}

// Compares at most one pair of frames per call. With local frames 10 and 20 and only 20 received,
// 10 is dropped as having no partner and the two 20s are compared.
void Client::compareChecksums() {
    // Frames arrive in order: a local frame older than every frame received
    // has no partner coming (a replay holds only every so many frames).
    while (!localChecksums_.empty() && !receivedChecksums_.empty()) {
        const uint32_t frame = localChecksums_.front().frame;
        const bool partnerPossible = std::any_of(receivedChecksums_.begin(), receivedChecksums_.end(),
                                                 [frame](const ChecksumFrame& f) { return f.frame <= frame; });
        if (partnerPossible) break;
        localChecksums_.pop_front();
    }
    if (localChecksums_.empty()) return;
    const ChecksumFrame& local = localChecksums_.front();
    auto received = std::find_if(receivedChecksums_.begin(), receivedChecksums_.end(),
                                 [&](const ChecksumFrame& f) { return f.frame == local.frame; });
    // The partner may still be on its way, so the local frame stays at the front for a later call.
    if (received == receivedChecksums_.end()) return;
    compareChecksums(local, *received);
    receivedChecksums_.erase(received);
    localChecksums_.pop_front();
}

void Client::compareChecksums(const ChecksumFrame& local, const ChecksumFrame& received) {
    auto show = [this](const String& text) {
        World::message(text, checksumMessageLevel, 0, checksumMessageColour);
        if (checksumReport) checksumReport(text);
    };
    // With different lengths, elements cannot be paired by index, so one message covers the whole
    // frame and no element is compared.
    bool same = received.checksums.size() == local.checksums.size();
    if (!same) {
        show(String("Checksum frames differ in length!"));
    } else {
        for (size_t i = 0; i < local.checksums.size(); ++i) {
            if (local.checksums[i] == received.checksums[i]) continue;
            String text;
            text.format("Checksum frame %d: mismatched checksum for element %d", int(local.frame), int(i));
            show(text);
            same = false;
        }
    }
    // These count frames, not elements: a frame with three wrong elements shows three messages but
    // adds one to the mismatches.
    checksumFramesCompared += 1;
    if (!same) checksumFramesMismatched += 1;
}

// Called once per turn of the main loop. Messages are pumped before the World's frame, so a batch
// that arrives now is already queued when the World asks for its tick.
void Client::process() {
    static Profile section("Network messages");
    {
        ProfileScope scope(section);
        if (server_) server_->pump();
        pump();
    }
    if (theWorld) theWorld->frame(World::realClockMs(), this, server_);
    // A paused World asks for no frame: a lost session ends it now.
    if (sessionLost_ && !failed() && (!theWorld || theWorld->paused)) sessionLostNow();
    if (screenshots) writeScreenshot();
}

// Saves the screen under the World's frame count, padded to four digits: frame 37 becomes
// replay0037.bmp. Without a screen image or a World it answers false and writes nothing.
bool Client::writeScreenshot() {
    Image* screen = display ? display->screenImage() : nullptr;
    if (!screen || !theWorld) return false;
    const String folder(screenshotFolder);
    if (!fileManager.exists(folder)) fileManager.makeDirectory(folder);
    String name;
    name.format("%s/replay%04d.bmp", folder.c_str(), int(theWorld->frames));
    const auto saved = fileManager.saveByRename(name, [&](File& file) {
        BOStream out(&file);
        // Both tests count: the writer must report output, and the stream must not have failed on
        // the way.
        return BmpFormat::write(screen, out) > 0 && !out.fail();
    });
    return saved == FileManager::SaveResult::saved;
}

// Removes what a departed player had on the map. It runs from a SideLeft record inside a batch, so
// it happens at the same frame for each peer. Slot 0 of the players and player id 0 are left out.
void Client::takeSideOff(World& world, uint32_t playerId) {
    if (playerId == 0) return;
    for (size_t i = 1; i < world.players.size(); ++i) {
        Player& side = world.players[i];
        if (side.playerId != playerId) continue;
        // A copy, emptied first: nothing met while they go finds them in
        // the squad. Each member's guard, hands and pack go with it.
        const std::vector<EntityHandle> squad(side.members.begin(), side.members.end());
        side.members.clear();
        for (EntityHandle h : squad) {
            // Each handle is resolved just before use, because destroying one member may already
            // have taken another with it.
            Entity* member = world.entityFromHandle(h);
            if (member && member != world.nullEntity) member->destroy();
        }
        // The name may fill its array with no terminating zero, so its length is bounded by the
        // array.
        const std::string name(side.name, strnlen(side.name, sizeof side.name));
        World::print("Player %d(%s) left the map", int(playerId), name.c_str());
    }
}

bool Client::isOwnEntity(EntityHandle entity) const {
    return theWorld && entityOwnedBy(*theWorld, entity, playerId);
}

// Writes nextFrame, the number of batches and the batches themselves, the layout that
// readWaitingBatches expects.
bool Client::writeWaiting(BOStream& out) const {
    out << nextFrame << uint32_t(batches_.size());
    for (const auto& b : batches_) b->write(out);
    return !out.fail();
}

// Reads into locals and takes them over only when all of it is good, so a failed read leaves the
// queue and nextFrame untouched.
bool Client::readWaiting(BIStream& in) {
    uint32_t next = 0;
    std::deque<std::unique_ptr<CommandBatch>> read;
    if (!readWaitingBatches(in, next, read)) return false;
    batches_ = std::move(read);
    nextFrame = next;
    return true;
}

bool Client::readWaitingBatches(BIStream& in, uint32_t& next, std::deque<std::unique_ptr<CommandBatch>>& read) {
    uint32_t n = 0;
    in >> next >> n;
    // The count is held against the queue limit and against what the stream can still contain, at
    // least a header and 4 bytes a batch, before a batch is allocated.
    if (in.fail() || n > maxWaitingBatches || !in.mayHold(n, 4 + CommandBatch::headerSize)) return false;
    read.clear();
    for (uint32_t k = 0; k < n; ++k) {
        auto b = std::make_unique<CommandBatch>();
        if (!b->read(in)) return false;
        const uint32_t frame = b->frame();
        // The same rules as for batches from the network: not before next, pointing forward, and
        // no frame twice. On failure next and read may be partly filled, so the caller must
        // discard them.
        if (frame < next || b->nextFrame() <= frame) return false;
        for (const auto& earlier : read)
            if (earlier->frame() == frame) return false;
        read.push_back(std::move(b));
    }
    return true;
}
