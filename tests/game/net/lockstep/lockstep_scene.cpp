// Prints the fight scene's per-tick list: the deterministic math line, then
// one line per tick (tests/game/net/fight_scene.h). scripts/test --all
// compares the lists of the gcc and the clang builds line by line.
//   lockstep_scene [TICKS]            the list of a run of TICKS (4000) ticks
//   lockstep_scene --slots TICK       each entity's slot, class, name and
//                                     sync-state CRC after the tick, to find
//                                     the slot of a difference
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/net/fight_scene.h"
#include "morvane/core/log.h"

namespace {
// Warnings go to the error stream: the list alone is on the output.
int warnToStderr(const char* text) {
    std::fputs(text, stderr);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    warningLog.setOutput(&warnToStderr);
    int32_t ticks = 4000, slotsAt = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--slots") == 0 && i + 1 < argc) {
            slotsAt = std::atoi(argv[++i]);
            ticks = slotsAt + 1;
        } else if (argv[i][0] != '-') {
            ticks = std::atoi(argv[i]);
        } else {
            std::fprintf(stderr, "usage: lockstep_scene [TICKS] | --slots TICK\n");
            return 2;
        }
    }
    if (ticks < 1) ticks = 1;
    std::printf("%s\n", fight_scene::mathLine().c_str());
    fight_scene::Scene scene;
    for (int32_t t = 0; t < ticks; ++t) {
        const fight_scene::Line line = scene.step();
        if (line.tick != t) {
            std::fprintf(stderr, "the World stalled at tick %d\n", t);
            return 1;
        }
        if (slotsAt < 0) std::printf("%s\n", line.text().c_str());
    }
    // What the fight came to, for a reader of the error stream.
    for (Actor* a : scene.squad) std::fprintf(stderr, "squad %u: %d hit points\n", a->selfHandle.index, a->status_.hitPoints);
    for (Actor* a : scene.raiders) std::fprintf(stderr, "raider %u: %d hit points\n", a->selfHandle.index, a->status_.hitPoints);
    std::fprintf(stderr, "door %s, chest %s, real time %d\n", scene.door->stateName.c_str(), scene.chest->stateName.c_str(), scene.world.realTime);
    std::fprintf(stderr, "trigger mines %zu, entities in the table %zu\n", scene.world.triggerMines.size(), scene.world.entityTable.size());
    if (slotsAt >= 0)
        for (const std::string& s : scene.slots()) std::printf("%s\n", s.c_str());
    return 0;
}
