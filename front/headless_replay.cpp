#include "front/headless_replay.h"

#include "model/campaign/campaign.h"
#include "model/core/game_data.h"
#include "model/net/client.h"
#include "model/text/language.h"
#include "model/world/world.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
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

// The check says each fault once, in its own words: the warnings the game
// raises meanwhile (the same fault again, with its source line) go nowhere.
class QuietWarnings {
public:
    QuietWarnings() : old_(warningLog.output()) { warningLog.setOutput([](const char*) { return 0; }); }
    ~QuietWarnings() { warningLog.setOutput(old_); }
    QuietWarnings(const QuietWarnings&) = delete;
    QuietWarnings& operator=(const QuietWarnings&) = delete;

private:
    Log::Output old_;
};

}  // namespace

int runHeadlessReplay(const std::string& path, FILE* out, FILE* err) {
    QuietWarnings quiet;
    Recording replay;
    if (!replay.loadFile(path)) {
        std::fprintf(err, "zem: %s\n", replay.error().c_str());
        return 2;
    }
    String why;
    if (!replay.playable(why)) {
        std::fprintf(err, "zem: the replay %s does not play: %s\n", path.c_str(), why.c_str());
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
        std::fprintf(err, "zem: the replay %s does not play: %s\n", path.c_str(), language.errorText(e).c_str());
        client.reset();
        return 2;
    }
    client.reset();
    if (check.stalled) {
        std::fprintf(err, "zem: the replay %s stopped at tick %lld before its end\n", path.c_str(),
                     static_cast<long long>(check.ticks));
        return 2;
    }
    // Agreement is claimed only where frames were compared: a replay with
    // none (an older game's) cannot say it plays the same.
    if (check.compared == 0) {
        std::fprintf(out, "%lld ticks played; nothing to compare: the replay holds no checksum frames\n",
                     static_cast<long long>(check.ticks));
        return 3;
    }
    std::fprintf(out, "%lld ticks played, %u checksum frames compared, %u mismatched\n",
                 static_cast<long long>(check.ticks), check.compared, check.mismatched);
    return check.mismatched ? 1 : 0;
}
