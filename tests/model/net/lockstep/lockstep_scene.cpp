// Prints the fight scene's per-tick list: the deterministic math line, then
// one line per tick (tests/model/net/fight_scene.h). scripts/test --all
// compares the lists of the gcc and the clang builds line by line.
//   lockstep_scene [TICKS]            the list of a run of TICKS (4000) ticks
//   lockstep_scene --slots TICK       each entity's slot, class, name and
//                                     sync-state CRC after the tick, to find
//                                     the slot of a difference
//   lockstep_scene --reload TICK      saves at the tick, plays on, loads the
//                                     save into a fresh World and plays
//                                     again: the first differing tick and
//                                     slots
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/model/net/fight_scene.h"
#include "morvane/core/log.h"

namespace {
// Warnings go to the error stream: the list alone is on the output.
int warnToStderr(const char* text) {
    std::fputs(text, stderr);
    return 0;
}
}  // namespace

// Plays to the tick, saves, plays on 2,000 ticks; loads the save into a
// fresh World through the real loader and plays again. Prints the first
// tick whose line differs and the slots whose sync states differ after it,
// or that none did; status 1 on a difference.
int reloadAt(int32_t at) {
    const int32_t span = 2000;
    std::vector<std::string> lines;
    std::vector<std::vector<std::string>> slots;  // after each tick from the save on
    std::string save, mission;
    fight_scene::Scene::ScriptState script;
    {
        fight_scene::Scene scene;
        for (int32_t t = 0; t < at + span; ++t) {
            if (t == at) {
                mission = scene.writeMission();
                save = scene.savedGame();
                script = scene.scriptState();
            }
            lines.push_back(scene.step().text());
            if (t >= at) slots.push_back(scene.slots());
        }
    }
    // One local game at a time: the in-process network has one client.
    fight_scene::Scene scene;
    scene.useMission(mission);
    if (!scene.loadSaved(save, &script)) {
        std::printf("the saved game of tick %d did not load\n", at);
        return 1;
    }
    if (scene.savedGame() != save) std::printf("the loaded game of tick %d saves other bytes\n", at);
    for (int32_t t = at; t < at + span; ++t) {
        const std::string l = scene.step().text();
        if (l == lines[size_t(t)]) continue;
        std::printf("after loading tick %d's save, tick %d differs:\n  played %s\n  loaded %s\n", at, t,
                    lines[size_t(t)].c_str(), l.c_str());
        const std::vector<std::string>& was = slots[size_t(t - at)];
        const std::vector<std::string> now = scene.slots();
        for (size_t i = 0; i < std::max(was.size(), now.size()); ++i) {
            const std::string a = i < was.size() ? was[i] : "-", b = i < now.size() ? now[i] : "-";
            if (a != b) std::printf("  played %s\n  loaded %s\n", a.c_str(), b.c_str());
        }
        return 1;
    }
    std::printf("after loading tick %d's save, %d ticks as played\n", at, span);
    return 0;
}

int main(int argc, char** argv) {
    warningLog.setOutput(&warnToStderr);
    if (argc > 2 && std::strcmp(argv[1], "--reload") == 0) return reloadAt(std::atoi(argv[2]));
    int32_t ticks = 4000, slotsAt = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--slots") == 0 && i + 1 < argc) {
            slotsAt = std::atoi(argv[++i]);
            ticks = slotsAt + 1;
        } else if (argv[i][0] != '-') {
            ticks = std::atoi(argv[i]);
        } else {
            std::fprintf(stderr, "usage: lockstep_scene [TICKS] | --slots TICK | --reload TICK\n");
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
