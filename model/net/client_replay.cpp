// The Client's replays: playing a recording as the game it was, saving its
// own recording, and the headless check that plays one at full speed and
// compares its checksum frames.
#include <cerrno>
#include <climits>
#include <cstring>

#include "model/entity/actor/actor.h"
#include "model/net/client.h"
#include "model/net/lobby.h"
#include "model/world/world.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/field_checksum.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"

void Client::playRecording(const Recording& played) {
    String why;
    if (!played.playable(why)) {
        World::print("%s", why.c_str());
        throw XRuntime("replay_bad");
    }
    // The recording played may be this client's own, which the handlers
    // below fill again.
    const Recording source(played);
    if (!theWorld) {
        theWorld = new World();
        theWorld->clear();
    }
    batches_.clear();
    receivedChecksums_.clear();
    localChecksums_.clear();
    failure_ = String();
    recording.clear();
    recording.encounterSeconds = source.encounterSeconds;
    recording.startGameMs = source.startGameMs;
    recording.campaignImage = source.campaignImage;
    recording.encounters = source.encounters;
    // Step 3 loads it in place of the set-up's file.
    recording.savedGame = source.savedGame;
    checksumFramesCompared = checksumFramesMismatched = 0;
    started = 0;
    playersConnected = 0;
    playerListFinal_ = 0;
    resetNextFrame();

    // 1. Never catches up: a replay runs at the pace it is given.
    replayPlayback = 1;
    speedUp = 0;
    // 2. The lobby messages as received ones (checked above).
    if (!onGameSetup(source.setup.data(), uint32_t(source.setup.size())) ||
        !onPlayerList(source.playerList.data(), uint32_t(source.playerList.size())))
        throw XRuntime("replay_bad");
    // What the World took from the campaign when the game began.
    if (!restoreRecordedCampaign(source)) throw XRuntime("replay_bad");
    // 3.
    connectWorld();
    // 4.
    if (!onGameStart(source.start.data(), uint32_t(source.start.size()))) throw XRuntime("replay_bad");
    // 5. As the game was entered: its clock, then the players.
    theWorld->gameMs = source.startGameMs;
    spawnPlayers();
    // 6. The batches a saved game held waiting ran in the game and are
    // among the recorded ones.
    if (!source.savedGame.empty()) batches_.clear();
    queueRecordedBatches(source);
}

void Client::queueRecordedBatches(const Recording& played) {
    for (const auto& b : played.batches) batches_.push_back(b->clone());
}

namespace {

// The World's checksums at a recording's end: the entity checksums, then
// one over every actor's orders still waiting. An order run in the last
// frames shows there before the reaction delay lets any synced field move.
ChecksumFrame endChecksums(World& world) {
    ChecksumFrame out;
    out.frame = uint32_t(world.tick);
    world.entityChecksums(out.checksums);
    FieldChecksum waiting;
    for (size_t i = 1; i < world.entityTable.size(); ++i) {
        const auto* actor = dynamic_cast<const Actor*>(world.entityTable[i].entity);
        if (!actor || world.entityTable[i].entity == world.nullEntity) continue;
        waiting << uint32_t(i) << actor->orderStartTime << uint32_t(actor->orders.size());
        for (const Actor::Order& order : actor->orders) {
            uint8_t bytes[CommandRecord::packedSize];
            order.record.store(bytes);
            waiting.write(bytes, int32_t(sizeof bytes));
            waiting << order.stopDistance;
        }
    }
    out.checksums.push_back(waiting.value());
    return out;
}

}  // namespace

void Client::endRecording() {
    if (recording.ended) return;
    // A recording without a batch played nothing to compare.
    if (theWorld && !recording.batches.empty()) recording.endFrame = endChecksums(*theWorld);
    recording.ended = true;
}

bool Client::saveReplay(const String& name) {
    replaySaveFailure.reset();
    const std::string plain(name.c_str(), name.length());
    if (!FileManager::isDataName(name) || plain == "." || plain.find_first_of("/\\") != std::string::npos) {
        MV_WARNING("A replay is saved under a plain file name, not \"%s\"", name.c_str());
        return false;
    }
    endRecording();
    const String target = String(Recording::folder) + name + String(Recording::extension);
    auto* bytes = new StringFile();
    bool built = false;
    {
        BOStream out(bytes, Stream::Attach::share);
        built = recording.save(out) && !out.fail();
    }
    const String& data = bytes->str();
    FileManager::SaveResult saved = FileManager::SaveResult::notOpened;
    if (built)
        saved = fileManager.saveByRename(
            target, [&](File& file) { return file.write(data.data(), int32_t(data.length())) == int32_t(data.length()); },
            true);
    bytes->release();
    if (saved == FileManager::SaveResult::saved) return true;
    const int error = built ? fileManager.lastSaveError() : 0;
    replaySaveFailure = error;
    MV_WARNING("Failed to write the replay %s (%s)", target.c_str(), error ? std::strerror(error) : "it did not build");
    return false;
}

Client::ReplayCheck Client::playHeadless(const Recording& played, const std::function<void(const String&)>& out) {
    playRecording(played);
    singleStep = 1;
    screenshots = 0;
    checksums = played.checksums && !played.checksumFrames.empty() ? 1 : 0;
    checksumReport = out;
    ReplayCheck check;
    World& world = *theWorld;
    size_t handed = 0;
    int32_t idle = 0;
    std::vector<uint8_t> message;
    // The host's frames as they would arrive: a little ahead of the tick.
    auto handOver = [&] {
        while (checksums && handed < played.checksumFrames.size() &&
               int64_t(played.checksumFrames[handed].frame) <= int64_t(world.tick) + 2) {
            const ChecksumFrame& f = played.checksumFrames[handed++];
            message.assign(GameMessage::checksumHeaderSize + 4 * f.checksums.size(), 0);
            writeLE32(message.data(), GameMessage::checksumFrame);
            writeLE32(message.data() + 4, f.frame);
            writeLE32(message.data() + 8, uint32_t(f.checksums.size()));
            for (size_t i = 0; i < f.checksums.size(); ++i) writeLE32(message.data() + 12 + 4 * i, f.checksums[i]);
            onChecksumFrame(message.data(), uint32_t(message.size()));
        }
    };
    const int64_t end = played.endFrame ? int64_t(played.endFrame->frame) : INT64_MAX;
    // Without an end (an older file) to the last batch; with one, to its
    // frame: the ticks after the last batch's run need none.
    while (!failed() && (played.endFrame ? world.tick < end : !batches_.empty())) {
        handOver();
        const int32_t before = world.tick;
        process();
        // A World that holds still (paused, or a batch that never fits)
        // ends the check instead of spinning.
        idle = world.tick == before ? idle + 1 : 0;
        if (idle > 8) {
            check.stalled = true;
            break;
        }
    }
    // The recording ended with its last frame's batch run and that
    // frame's tick not: the batch runs, the tick does not.
    if (played.endFrame && !failed() && world.tick == end) {
        handOver();
        executeFrame();
    }
    // A game that ended for this client plays no further.
    if (!batches_.empty() || (played.endFrame && world.tick != end)) check.stalled = true;
    // The last frames computed wait for a later call: compare them now.
    while (checksums && !localChecksums_.empty() && !receivedChecksums_.empty()) {
        const size_t waiting = localChecksums_.size();
        compareChecksums();
        if (localChecksums_.size() == waiting) break;
    }
    if (played.endFrame && !check.stalled) compareChecksums(endChecksums(world), *played.endFrame);
    check.ticks = world.tick;
    check.compared = checksumFramesCompared;
    check.mismatched = checksumFramesMismatched;
    checksumReport = nullptr;
    return check;
}
