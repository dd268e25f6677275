// The World's side of a game start, shared by the start sequences and
// replay playback: the World loads the mission and accepts the players,
// then places them (and the random encounters) and starts the mission.
// Nothing here needs the front end's screens.
#include <cstring>

#include "campaign/campaign.h"
#include "common/wmisc_gui.h"
#include "game/net/client.h"
#include "game/world/world.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"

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
    // A saved game goes on from the generator's state it was saved in.
    const uint32_t savedSeed = theWorld->randomState.seed();
    if (!theWorld->resetRandom()) throw XRuntime("mission_connect");
    if (saveFile()) theWorld->randomState.setSeed(savedSeed);
    for (const PlayerInfo& p : players) {
        if (theWorld->acceptAll(p)) continue;
        World::print("Player %d(%s) was refused connection by the world", int(p.playerId), p.name);
        throw XRuntime("mission_players");
    }
    playersConnected = 1;
}

void Client::recordCampaign() {
    recording.campaignImage.clear();
    recording.encounters.clear();
    // A multiplayer World reaches nothing of the local campaign.
    if (multiplayerStart_ || (theWorld && theWorld->withoutCampaign)) return;
    // The carried entities become images of their bytes (the squad screen's
    // are open data files), which the file image holds and the World reads
    // the same way.
    for (RefPtr<File>& f : campaign.carriedEntities) {
        if (!f || dynamic_cast<StringFile*>(f.get())) continue;
        const int32_t size = f->size();
        String bytes;
        if (size > 0) {
            bytes.resize(uint32_t(size), 0);
            f->seek(0);
            if (f->read(bytes.writableData(), size) != size) continue;
            f->seek(0);
        }
        f = RefPtr<File>(new StringFile(bytes));
    }
    auto* file = new StringFile();
    bool written = false;
    {
        BOStream out(file, Stream::Attach::share);
        written = campaign.write(out) && !out.fail();
    }
    if (written) {
        const String& image = file->str();
        recording.campaignImage.assign(reinterpret_cast<const uint8_t*>(image.data()),
                                       reinterpret_cast<const uint8_t*>(image.data()) + image.length());
        recording.encounters = campaign.encounters;
    } else {
        MV_WARNING("The replay does not hold the campaign: it did not write");
    }
    file->release();
}

bool Client::restoreRecordedCampaign(const Recording& played) {
    if (played.campaignImage.empty()) return true;
    // Binary bytes: sized first, then copied (a text constructor stops at a 0).
    String image;
    image.resize(uint32_t(played.campaignImage.size()), 0);
    std::memcpy(image.writableData(), played.campaignImage.data(), played.campaignImage.size());
    BIStream in(new StringFile(image), Stream::Attach::adopt);
    if (!campaign.read(in)) return false;
    campaign.encounters = played.encounters;
    return true;
}

void Client::spawnPlayers() {
    // A new game seeds the encounters from the wall clock and keeps the
    // seconds for its replay; a replay places them with the recorded ones.
    if (!replayPlayback) {
        recording.encounterSeconds = uint32_t(World::wallClockSeconds());
        recording.startGameMs = theWorld->gameMs;
        recordCampaign();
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
