// The Server's lobby: player slots, the set-up broadcasts and the launch.
#include <algorithm>
#include <cstring>

#include "model/options/options.h"
#include "model/net/lobby.h"
#include "model/net/server.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/network/null_network.h"

Server::Server() {
    // Writes the turn-based and difficulty flags into the set-up block at construction, so even
    // the first sendSetup already carries them.
    Lobby::setOptionFlags(setupBlock, Lobby::makeOptionFlags(options.game.turnBased != 0, options.game.difficulty));
}

Server::~Server() {
    uint8_t message[Lobby::signalSize];
    writeLE32(message, GameMessage::hostEnded);
    sendToAll(message, sizeof message, true);
}

void Server::onPlayerJoined(const Network::Peer* peer) {
    if (!peer) return;
    peers_.push_back(peer);
    // The id stays 0 for a launched game, and addPlayer also returns 0 when the lobby is full; the
    // refusal below rests on this one value.
    uint32_t id = 0;
    if (!launched) {
        PlayerInfo slot;
        slot.human = 1;
        // The key must be set before addPlayer, which appends a copy: findPlayer and onPlayerLeft
        // later match the peer by it. No set-up goes out here; it follows when the joiner's player
        // info arrives.
        slot.sessionKey = peer->id;
        id = addPlayer(slot);
    }
    // The joiner hears its id (0: refused) before the kick, so that it can
    // tell a full or launched game from a lost connection.
    sendPlayerId(peer, id);
    if (id == 0) {
        MV_WARNING("A machine joined %s: refused", launched ? "a launched game" : "a full lobby");
        // Listed as kicked before the kick itself, so that isKicked already holds for messages of
        // this peer still coming in.
        kickedPeers_.push_back(peer->id);
        kickPlayer(peer);
    }
}

void Server::onPlayerLeft(const Network::Peer* peer) {
    peers_.erase(std::remove(peers_.begin(), peers_.end(), peer), peers_.end());
    auto it = std::find_if(playerSlots.begin(), playerSlots.end(),
                           [&](const PlayerInfo& s) { return peer && s.sessionKey == peer->id; });
    // A null peer matches no slot, and neither does a joiner that was refused, so their leaving
    // changes no slot and broadcasts nothing.
    if (it == playerSlots.end()) return;
    if (!launched) {
        playerSlots.erase(it);
        // The slots behind the erased one move up a place: of teams 1, 2 and 3, when the second
        // player leaves, the third becomes team 2.
        dealTeams();
        publishPlayerCount();
    } else {
        // Must be read before setDefaultName, which sets human to 0 once the session key is
        // cleared. Without it the departure would never be queued and the side would stay on the
        // map.
        const bool wasHuman = it->human != 0;
        it->sessionKey = 0;
        setDefaultName(*it);
        if (wasHuman) queueDeparture(it->playerId);
    }
    sendSetup();
    // A human who was the last one the start waited for is gone.
    if (launched && !started) startWhenAllReady();
}

void Server::onPlayerInfo(const uint8_t* data, uint32_t size, const Network::Peer* peer) {
    if (size != Lobby::infoSize) {
        kickForBadMessage(peer, GameMessage::playerInfo);
        return;
    }
    PlayerInfo* slot = findPlayer(peer);
    if (launched || !slot) return;
    // The whole slot is overwritten by the unpacked one, so the id and team are saved here and put
    // back afterwards. The session key is set again before setDefaultName, because that derives
    // human from it.
    const uint32_t id = slot->playerId;
    const uint16_t team = slot->team;
    *slot = Lobby::unpackSlot(data + 4);
    // The server deals the ids and the teams; a peer's word on them is not taken.
    slot->playerId = id;
    slot->team = team;
    slot->sessionKey = peer->id;
    setDefaultName(*slot);
    sendSetup();
}

void Server::onPlayerReady(const uint8_t* data, uint32_t size, const Network::Peer* peer) {
    (void)data;
    if (size != Lobby::signalSize) {
        kickForBadMessage(peer, GameMessage::gameStart);
        return;
    }
    // Before the launch nobody loads anything: an early ready would start
    // the clock in the lobby.
    PlayerInfo* slot = findPlayer(peer);
    // A ready that comes after the start is ignored as well, so a repeated one cannot broadcast
    // 204 a second time.
    if (!launched || started || !slot) return;
    slot->startReady = 1;
    startWhenAllReady();
}

void Server::startWhenAllReady() {
    for (const PlayerInfo& s : playerSlots)
        if (s.used && s.human && !s.startReady) return;
    sendStart();
    // Must be set before the loop below: while it is 0, queueDeparture would put each id back into
    // departedBeforeStart_ instead of making a record.
    started = 1;
    const std::vector<uint32_t> departed = std::move(departedBeforeStart_);
    departedBeforeStart_.clear();
    for (uint32_t id : departed) queueDeparture(id);
}

void Server::queueDeparture(uint32_t playerId) {
    if (!launched || playerId == 0) return;
    if (!started) {
        departedBeforeStart_.push_back(playerId);
        return;
    }
    CommandRecord r = CommandRecord::make(CommandRecord::SideLeft, EntityHandle());
    r.setValue(playerId);
    if (acceptedTap) acceptedTap->push_back(r);
    // A record joins the pending batch only while nothing is carried over. If three records are
    // already waiting in carried_, this one becomes the fourth even when the batch has room, which
    // keeps arrival order.
    if (pending_.count() < CommandBatch::maxRecords && carried_.empty()) pending_.append(r);
    else carried_.push_back(r);
}

void Server::launch() {
    // Launched without one, every player would only be told that the
    // mission does not open, and be thrown back to the title.
    if (missionFile.isEmpty()) throw XNetwork("net_noMission");
    for (const PlayerInfo& s : playerSlots)
        if (s.used && s.human && !s.launchReady) throw XNetwork("net_playersReady");
    uint8_t number = 1;
    for (PlayerInfo& s : playerSlots) {
        // Ready answers are counted afresh for this launch; startWhenAllReady waits until each
        // human has set this again.
        s.startReady = 0;
        s.number = number++;
    }
    // Set before the messages go out, since onPlayerReady ignores an answer while launched is 0.
    launched = 1;
    sendSetup();
    sendPlayerList();
}

uint32_t Server::addPlayerSlot() {
    // Tested here as well as in addPlayer, so that a full lobby does not send out an unchanged
    // set-up.
    if (playerSlots.size() >= maxPlayers) return 0;
    PlayerInfo slot;
    setDefaultName(slot);
    const uint32_t id = addPlayer(slot);
    sendSetup();
    return id;
}

void Server::setDefaultName(PlayerInfo& slot) {
    // Human follows from the session key alone, so what a peer's info said about it has no effect.
    slot.human = slot.sessionKey != 0 ? 1 : 0;
    // The last byte is closed first: the name may come from a peer without an end, and strncpy
    // below does not write that byte.
    slot.name[sizeof slot.name - 1] = 0;
    if (slot.name[0] == 0) {
        const char* name = slot.human ? "Unnamed" : "Computer";
        std::strncpy(slot.name, name, sizeof slot.name - 1);
    }
    slot.used = 1;
}

void Server::setTurnBased(bool on) {
    uint32_t flags = Lobby::optionFlags(setupBlock) & ~Lobby::turnBasedFlag;
    if (on) flags |= Lobby::turnBasedFlag;
    Lobby::setOptionFlags(setupBlock, flags);
    sendSetup();
}

// The message is the type, the set-up block, the slot count, then the packed slots from
// setupHeaderSize on. Unused slots are skipped and leave no gap: with slots used, unused, used,
// the third is packed at index 1 and the count is 2. That is why the count is written last.
bool Server::sendSetup() {
    Lobby::setMissionName(setupBlock, missionFile);
    std::vector<uint8_t> message(Lobby::setupHeaderSize);
    writeLE32(message.data(), GameMessage::gameSetup);
    std::memcpy(message.data() + 4, setupBlock, Lobby::setupBlockSize);
    uint32_t n = 0;
    for (const PlayerInfo& s : playerSlots) {
        if (!s.used) continue;
        message.resize(message.size() + Lobby::slotSize);
        // The address is taken after the resize, which may have moved the buffer.
        Lobby::packSlot(s, message.data() + Lobby::setupHeaderSize + Lobby::slotSize * n);
        ++n;
    }
    writeLE32(message.data() + 4 + Lobby::setupBlockSize, n);
    return sendToAll(message.data(), uint32_t(message.size()), true);
}

bool Server::sendPlayerId(const Network::Peer* peer, uint32_t id) {
    uint8_t message[Lobby::playerIdSize];
    writeLE32(message, GameMessage::playerId);
    writeLE32(message + 4, id);
    return sendTo(message, sizeof message, peer, true);
}

namespace {

// A null peer means everybody here.
bool sendSignal(NetworkServer& server, uint32_t type, const Network::Peer* peer) {
    uint8_t message[Lobby::signalSize];
    writeLE32(message, type);
    return peer ? server.sendTo(message, sizeof message, peer, true) : server.sendToAll(message, sizeof message, true);
}

}  // namespace

bool Server::sendPlayerList() { return sendSignal(*this, GameMessage::playerList, nullptr); }
bool Server::sendStart() { return sendSignal(*this, GameMessage::gameStart, nullptr); }
// The test for null is needed: sendSignal would otherwise tell every player that the host removed
// them.
bool Server::sendRemoved(const Network::Peer* peer) { return peer && sendSignal(*this, GameMessage::removed, peer); }

bool Server::removePlayer(uint32_t playerId) {
    if (launched || playerId == 0) return false;
    auto it = std::find_if(playerSlots.begin(), playerSlots.end(),
                           [&](const PlayerInfo& s) { return s.playerId == playerId; });
    if (it == playerSlots.end()) return false;
    // A slot without a session key has no peer whose leaving would clear it, so it is erased here.
    // A human's slot stays until onPlayerLeft erases it and broadcasts the change.
    if (it->sessionKey == 0) {
        playerSlots.erase(it);
        dealTeams();
        publishPlayerCount();
        sendSetup();
        return true;
    }
    auto peer = std::find_if(peers_.begin(), peers_.end(),
                             [&](const Network::Peer* p) { return p->id == it->sessionKey; });
    if (peer == peers_.end()) return false;
    // The host's own client joined over the in-process network.
    for (Network* n : networks_)
        if (n->ownsTag(*peer) && dynamic_cast<NullNetwork*>(n)) return false;
    MV_WARNING("Player %u(%s) removed by the host", unsigned(playerId), it->name);
    // The message must go before the kick, or the peer would only see a lost connection. The slot
    // iterator is not used after the kick, because onPlayerLeft erases that slot.
    sendRemoved(*peer);
    kickedPeers_.push_back((*peer)->id);
    kickPlayer(*peer);
    return true;
}
