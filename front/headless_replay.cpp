#include "front/headless_replay.h"

#include "model/campaign/campaign.h"
#include "model/core/game_data.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/core/exception.h"
#include "morvane/event/event_manager.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/time/time_manager.h"

namespace {

template <auto& manager>
void createOnce() {
    if (!manager.isCreated()) createManager(manager);
}

// What the game needs of the start-up without a display or a sound device.
bool startHeadless(FILE* err) {
    createOnce<fileManager>();
    fileManager.setSearchPath(String("core"));
    createOnce<eventManager>();
    createOnce<timeManager>();
    createOnce<imageFormatManager>();
    campaign.reset();
    if (!gameData.load()) {
        std::fprintf(err, "zem: the game data did not load\n");
        return false;
    }
    return true;
}

}  // namespace

int runHeadlessReplay(const std::string& path, FILE* out, FILE* err) {
    Recording replay;
    if (!replay.loadFile(path)) {
        std::fprintf(err, "zem: %s\n", replay.error().c_str());
        return 2;
    }
    if (!startHeadless(err)) return 2;

    if (!theWorld) {
        theWorld = new World();
        theWorld->clear();
    }
    Client client;
    Client::ReplayCheck check;
    try {
        check = client.playHeadless(replay, [out](const String& line) { std::fprintf(out, "%s\n", line.c_str()); });
    } catch (const Exception& e) {
        std::fprintf(err, "zem: the replay %s does not play: %s\n", path.c_str(), e.what().c_str());
        client.reset();
        return 2;
    }
    client.reset();
    if (check.stalled) {
        std::fprintf(err, "zem: the replay %s stopped at tick %lld before its last batch\n", path.c_str(),
                     static_cast<long long>(check.ticks));
        return 2;
    }
    // Agreement is claimed only where frames were compared: a replay with
    // none (an older single-player game) cannot say it plays the same.
    if (!replay.checksums || replay.checksumFrames.empty() || check.compared == 0) {
        std::fprintf(out, "%lld ticks played; nothing to compare: the replay holds no checksum frames\n",
                     static_cast<long long>(check.ticks));
        return 3;
    }
    std::fprintf(out, "%lld ticks played, %u checksum frames compared, %u mismatched\n",
                 static_cast<long long>(check.ticks), check.compared, check.mismatched);
    return check.mismatched ? 1 : 0;
}
