// The Client's messages: the lockstep frames (client.cpp reads them) and
// the lobby's, which it tells its current client window about.
#include <cstring>

#include <string>

#include "model/text/language.h"
#include "model/options/options.h"
#include "model/net/client.h"
#include "model/net/lobby.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"

void Client::onMessage(const void* data, uint32_t size, const Network::Peer*) {
    // A game that ended for this client reads nothing more.
    if (failed() || !data || size < 4) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t type = readLE32(bytes);
    bool good = true;
    switch (type) {
        case GameMessage::commandFrame: good = onCommandFrame(bytes, size); break;
        case GameMessage::checksumFrame: good = onChecksumFrame(bytes, size); break;
        case GameMessage::playerId: good = onPlayerId(bytes, size); break;
        case GameMessage::gameSetup: good = onGameSetup(bytes, size); break;
        case GameMessage::playerList: good = onPlayerList(bytes, size); break;
        case GameMessage::gameStart: good = onGameStart(bytes, size); break;
        case GameMessage::removed: good = size == Lobby::signalSize; if (good) endGame("net_removed"); break;
        case GameMessage::hostEnded: good = size == Lobby::signalSize; if (good) hostEnded_ = 1; break;
        default: break;
    }
    if (!good) {
        MV_WARNING("Bad message of type %u (%u bytes) from the server", type, size);
        endGame("net_badMessage");
    }
}

void Client::onSessionLost() {
    // A game over, held for its last box, has nothing left to lose.
    if (endedHeld_) return;
    // The host's last batches may hold the frames its game ended in: a
    // guest that is behind plays them before it calls the game lost.
    if (started && theWorld && !batches_.empty() && !failed()) {
        sessionLost_ = 1;
        return;
    }
    endGame(lostKey());
}

void Client::sessionLostNow() {
    if (endedHeld_) return;
    // A game whose window has closed meanwhile (its mission ended in one
    // of those frames) ended on its own: nothing is left to call lost.
    if (parent() && !getClientWindow()) return;
    endGame(lostKey());
}

void Client::announce(const char* key, const char* name) {
    // The table's text with the name in place of its "%s"; never a format
    // string, whatever the tables hold.
    std::string text = language.getErrorText(String(key)).c_str();
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    else
        text = std::string(name) + ": " + text;
    // The log keeps it; the box shows it at once, over a game that goes on.
    World::message(String(text.c_str()), 0, 1, announceColour);
}

void Client::endGame(const char* key) {
    fail(key);
    // Closed whatever the window would answer: its game is over.
    if (ClientWindow* window = getClientWindow()) window->close(failureClose);
}

bool Client::sendPlayerInfo() {
    uint8_t message[Lobby::infoSize];
    writeLE32(message, GameMessage::playerInfo);
    Lobby::packSlot(playerInfo, message + 4);
    return send(message, sizeof message, true);
}

bool Client::sendReady() {
    uint8_t message[Lobby::signalSize];
    writeLE32(message, GameMessage::gameStart);
    return send(message, sizeof message, true);
}

bool Client::onPlayerId(const uint8_t* data, uint32_t size) {
    if (size != Lobby::playerIdSize) return false;
    const uint32_t id = readLE32(data + 4);
    if (id == 0) {
        // A full lobby or a launched game: the server kicks us next.
        endGame("net_noNewPlayers");
        return true;
    }
    playerId = id;
    sendPlayerInfo();
    return true;
}

bool Client::onGameSetup(const uint8_t* data, uint32_t size) {
    if (size < Lobby::setupHeaderSize) return false;
    const uint32_t n = readLE32(data + 4 + Lobby::setupBlockSize);
    if (n > Lobby::maxSlots || size != Lobby::setupHeaderSize + Lobby::slotSize * n) return false;
    String mission;
    if (!Lobby::missionName(data + 4, mission)) return false;
    // A remote host names only files of the search path. A replay that
    // holds its saved game opens nothing by this name.
    const bool opensNothing = replayPlayback && !recording.savedGame.empty();
    if (!server_ && !opensNothing && !mission.isEmpty() && !FileManager::isDataName(mission)) return false;

    std::vector<PlayerInfo> list;
    for (uint32_t i = 0; i < n; ++i) list.push_back(Lobby::unpackSlot(data + Lobby::setupHeaderSize + Lobby::slotSize * i));
    if (list.size() == 1) list.front().number = 1;
    if (playerListFinal_) {
        for (const PlayerInfo& now : list) {
            if (now.human) continue;
            for (const PlayerInfo& before : players)
                if (before.playerId == now.playerId && before.human) {
                    World::print("Player %d(%s) left the game", int(now.playerId), now.name);
                    announce("net_playerLeft", now.name);
                }
        }
    }
    // Who came and who went since the last set-up, told as a game tells
    // its leavers. The first list is this player's own arrival.
    std::vector<std::pair<PlayerInfo, bool>> changes;
    if (!playerListFinal_ && !players.empty()) {
        const auto has = [](const std::vector<PlayerInfo>& in, uint32_t id) {
            for (const PlayerInfo& p : in)
                if (p.playerId == id) return true;
            return false;
        };
        for (const PlayerInfo& before : players)
            if (before.human && before.playerId != playerId && !has(list, before.playerId))
                changes.emplace_back(before, false);
        for (const PlayerInfo& now : list)
            if (now.human && now.playerId != playerId && !has(players, now.playerId)) changes.emplace_back(now, true);
    }
    missionFile = mission;
    std::memcpy(setupBlock, data + 4, Lobby::setupBlockSize);
    players = std::move(list);
    // The recording keeps the set-up the game was launched with.
    if (!playerListFinal_) recording.storeSetup(data, size);
    if (ClientWindow* window = getClientWindow()) window->onSetupChanged();
    for (const auto& [slot, arrived] : changes) {
        const std::string name(slot.name, strnlen(slot.name, sizeof slot.name));
        World::print(arrived ? "Player %d(%s) joined the lobby" : "Player %d(%s) left the lobby", int(slot.playerId),
                     name.c_str());
        if (ClientWindow* window = getClientWindow()) window->onLobbyChange(slot, arrived);
    }
    return true;
}

bool Client::onPlayerList(const uint8_t* data, uint32_t size) {
    if (size != Lobby::signalSize) return false;
    playerListFinal_ = 1;
    // Every machine plays the host's rules. A guest (or a replay) plays
    // them for this game only: its own choices come back when it ends, so
    // they are what "zem.cfg" keeps.
    if ((!server_ || replayPlayback) && !ownRulesHeld_) {
        ownTurnBased_ = options.game.turnBased;
        ownDifficulty_ = options.game.difficulty;
        ownRulesHeld_ = 1;
    }
    const uint32_t flags = Lobby::optionFlags(setupBlock);
    options.game.turnBased = Lobby::turnBased(flags) ? 1 : 0;
    options.game.difficulty = Lobby::difficulty(flags);
    recording.storePlayerList(data, size);
    if (ClientWindow* window = getClientWindow()) window->onPlayerListFinal();
    return true;
}

bool Client::onGameStart(const uint8_t* data, uint32_t size) {
    if (size != Lobby::signalSize) return false;
    recording.storeStart(data, size);
    if (ClientWindow* window = getClientWindow()) window->onGameStart();
    return true;
}
