// The World's side of a game start, shared by the start sequences and
// replay playback: the World loads the mission and accepts the players,
// then places them (and the random encounters) and starts the mission.
// Nothing here needs the front end's screens.
#include <cstring>

#include "model/campaign/campaign.h"
#include "model/net/client.h"
#include "model/net/load_status.h"
#include "model/net/lobby.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "model/world/world-file.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"

void Client::connectWorld() {
    // A new World: what an earlier game of this client executed, and where
    // its recording ended, are no part of this game's replay (the lobby
    // messages stay: they started it).
    recording.batches.clear();
    recording.checksumFrames.clear();
    recording.endFrame.reset();
    recording.ended = false;
    if (!replayPlayback) recording.savedGame.clear();
    // A campaign's missions run one after another on the set-up the lobby
    // sent once, which names none of them: the recorded set-up names the
    // mission this World loads, so that its replay loads it too.
    if (!replayPlayback && recording.setup.size() >= Lobby::setupHeaderSize) {
        String named;
        if (Lobby::missionName(recording.setup.data() + 4, named) && !(named == missionFile))
            Lobby::setMissionName(recording.setup.data() + 4, missionFile);
    }
    connecting = 1;
    // A client without a window tree (a headless replay) shows no progress.
    Status* progress = parent() ? openLoadStatus(this) : nullptr;
    bool loaded = false;
    // A replay of a game started from a saved game loads the save it holds.
    const bool savedImage = replayPlayback && !recording.savedGame.empty();
    const bool fromSave = saveFile() || savedImage;
    try {
        if (savedImage) {
            String image;
            image.resize(uint32_t(recording.savedGame.size()), 0);
            std::memcpy(image.writableData(), recording.savedGame.data(), recording.savedGame.size());
            worldFileName = missionFile;
            worldSavedGame = true;
            theWorld->map.mapReady = 0;
            // The save's server clock and pending orders need a server to
            // read into; a replay without one lends a scratch server.
            const bool scratch = server_ == nullptr;
            if (scratch) setServer(new Server());
            struct DropScratch {
                Client& client;
                bool scratch;
                ~DropScratch() {
                    if (scratch) client.setServer(nullptr);
                }
            } drop{*this, scratch};
            BIStream in(new StringFile(image), Stream::Attach::adopt);
            loaded = theWorld->load(in, true, progress, true, this);
            theWorld->map.mapReady = 1;
        } else {
            loaded = theWorld->loadFile(missionFile, true, progress, saveFile(), saveFile() ? this : nullptr);
            // The saved game goes into the replay: the file is the user's
            // and a later save replaces it.
            if (loaded && saveFile() && !replayPlayback) recordSavedGame();
        }
    } catch (...) {
        if (progress) closeLoadStatus(progress);
        connecting = 0;
        throw;
    }
    if (progress) closeLoadStatus(progress);
    connecting = 0;
    // A file that opens but does not load leaves a half-loaded World.
    if (!loaded) {
        World::print("Mission %s did not load", missionFile.c_str());
        throw XRuntime("mission_connect");
    }
    // A saved game goes on from the generator's state it was saved in.
    const uint32_t savedSeed = theWorld->randomState.seed();
    if (!theWorld->resetRandom()) throw XRuntime("mission_connect");
    if (fromSave) theWorld->randomState.setSeed(savedSeed);
    for (const PlayerInfo& p : players) {
        if (theWorld->acceptAll(p)) continue;
        World::print("Player %d(%s) was refused connection by the world", int(p.playerId), p.name);
        throw XRuntime("mission_players");
    }
    playersConnected = 1;
}

void Client::recordSavedGame() {
    recording.savedGame.clear();
    File* file = fileManager.open(missionFile, FILE_READ);
    if (!file) return;
    const int32_t size = file->size();
    if (size > 0) {
        recording.savedGame.resize(size_t(size));
        if (file->read(recording.savedGame.data(), size) != size) recording.savedGame.clear();
    }
    file->release();
    if (recording.savedGame.empty()) MV_WARNING("The replay does not hold the saved game %s", missionFile.c_str());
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
        // A game loaded from the user folder names its save as the mission
        // to play; the image holds data file names only (the campaign
        // reader's rule), and the World never reads this one.
        const String mission = campaign.currentMission;
        if (!mission.isEmpty() && !FileManager::isDataName(mission)) campaign.currentMission = String();
        BOStream out(file, Stream::Attach::share);
        written = campaign.write(out) && !out.fail();
        campaign.currentMission = mission;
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
    if (!campaign.read(in)) {
        MV_WARNING("The replay's campaign does not read");
        return false;
    }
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
    endedHeld_ = 0;
    waitingSinceMs_ = 0;
}
