// The World's side of a game start, shared by the start sequences and
// replay playback: the World loads the mission and accepts the players,
// then places them (and the random encounters) and starts the mission.
// Nothing here needs the front end's screens.
#include "campaign/campaign.h"
#include "common/wmisc_gui.h"
#include "game/net/client.h"
#include "game/world/world.h"
#include "morvane/core/exception.h"

void Client::connectWorld() {
    // A new World: what an earlier game of this client executed is no part
    // of this game's replay (the lobby messages stay: they started it).
    recording.batches.clear();
    recording.checksumFrames.clear();
    connecting = 1;
    // A client without a window tree (a headless replay) shows no progress.
    WZEMStatus* progress = parent() ? new WZEMStatus(this) : nullptr;
    bool loaded = false;
    try {
        loaded = theWorld->loadFile(missionFile, true, progress, saveFile(), saveFile() ? this : nullptr);
    } catch (...) {
        if (progress) progress->close(0x10);
        connecting = 0;
        throw;
    }
    if (progress) progress->close(0x10);
    connecting = 0;
    // A file that opens but does not load leaves a half-loaded World.
    if (!loaded) {
        World::print("Mission %s did not load", missionFile.c_str());
        throw XRuntime("mission_connect");
    }
    if (!theWorld->resetRandom()) throw XRuntime("mission_connect");
    for (const PlayerInfo& p : players) {
        if (theWorld->acceptAll(p)) continue;
        World::print("Player %d(%s) was refused connection by the world", int(p.playerId), p.name);
        throw XRuntime("mission_players");
    }
    playersConnected = 1;
}

void Client::spawnPlayers() {
    // A new game seeds the encounters from the wall clock and keeps the
    // seconds for its replay; a replay places them with the recorded ones.
    if (!replayPlayback) {
        recording.encounterSeconds = uint32_t(World::wallClockSeconds());
        recording.startGameMs = theWorld->gameMs;
    }
    if (!theWorld->spawnRandomEncounter(recording.encounterSeconds)) throw XRuntime("mission_spawn");
    for (const PlayerInfo& p : players) {
        if (theWorld->spawnPlayers(p)) continue;
        World::print("Player %d(%s) was refused spawning by the world", int(p.playerId), p.name);
        throw XRuntime("mission_spawnpl");
    }
    if (!multiplayerStart_) campaign.clearStoredEntities();
    if (!theWorld->startMission()) throw XRuntime("mission_start");
    started = 1;
}
