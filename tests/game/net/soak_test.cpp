// A long fight through the lockstep path: the fight scene (fight_scene.h),
// both sides led by the computer (the squad by its aggressive sentries, the
// raiders by their brains and their Controller), its fighters healed and
// their magazines filled every 50 ticks so that the fight lasts. Every
// 100th tick the live entities by class are counted: lights and effects
// stay within bounds that do not grow with time, and so does the memory the
// process holds. Saved games built at five ticks drawn from a seeded
// generator, each loaded into a fresh World and played on, give the lines
// of the unbroken run.
//
// The run is 30,000 ticks (about 6 s); ZEM_SOAK_TICKS (2,000 or more)
// sets another length.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "game/net/fight_scene.h"

namespace soak {
namespace {

using fight_scene::Scene;

int32_t soakTicks() {
    const char* v = std::getenv("ZEM_SOAK_TICKS");
    const int32_t n = v ? std::atoi(v) : 0;
    return n >= 2000 ? n : 30000;
}

// The process's resident memory, in kilobytes; -1 when unknown.
int64_t residentKb() {
    std::ifstream in("/proc/self/statm");
    int64_t size = 0, resident = 0;
    if (!(in >> size >> resident)) return -1;
    return resident * int64_t(sysconf(_SC_PAGESIZE)) / 1024;
}

// Live entities by class name.
std::map<std::string, int32_t> census(World& world) {
    std::map<std::string, int32_t> out;
    for (size_t i = 1; i < world.entityTable.size(); ++i) {
        Entity* e = world.entityTable[i].entity;
        if (e == world.nullEntity || e->deleted) continue;
        ++out[e->getClassType().name().c_str()];
    }
    return out;
}

// Every living fighter back at its full hit points, its weapon's magazine
// full: the same at the same ticks in every run, the loaded ones too.
void supply(Scene& scene) {
    std::vector<Actor*> fighters(scene.squad.begin(), scene.squad.end());
    fighters.insert(fighters.end(), scene.raiders.begin(), scene.raiders.end());
    for (Actor* a : fighters) {
        if (!a || !a->isAlive()) continue;
        a->status_.hitPoints = a->attributes.current.derived[Derived::maxHitPoints];
        EntityHandle h = a->activeWeapon();
        auto* w = dynamic_cast<Weapon*>(scene.world.entityFromHandle(h));
        if (!w || w->magazineCapacity <= 0) continue;
        EntityHandle m = w->magazine;
        Entity* rounds = scene.world.entityFromHandle(m);
        if (rounds != scene.world.nullEntity && !rounds->deleted)
            rounds->setQuantity(w->magazineCapacity);
        else
            w->magazine = weapon_kit::rounds(w->calibreName.c_str(), w->magazineCapacity)->selfHandle;
    }
}

struct Saved {
    int32_t tick;
    std::string mission, game;
    Scene::ScriptState script;
};

TEST(Soak, ALongFightKeepsItsEntitiesAndMemoryBoundedAndItsSavesTrue) {
    const int32_t ticks = soakTicks();
    // Five ticks to save at, drawn from a seeded generator past the
    // scripted opening and before the last stretch of the run.
    std::mt19937 draw(20261216u);
    std::uniform_int_distribution<int32_t> at(2000, ticks - 600);
    std::vector<int32_t> saveTicks;
    while (saveTicks.size() < 5) {
        const int32_t t = at(draw);
        if (std::find(saveTicks.begin(), saveTicks.end(), t) == saveTicks.end()) saveTicks.push_back(t);
    }
    std::sort(saveTicks.begin(), saveTicks.end());
    constexpr int32_t span = 500;  // ticks each loaded game plays on

    std::vector<std::string> reference;
    std::vector<Saved> saves;
    // Bounds taken from the first 2,000 ticks: what the fight needs at
    // most. Later samples stay within twice them (lights and effects come
    // and go with the shots; none may pile up).
    int32_t earlyLights = 0, earlyEffects = 0, maxLights = 0, maxEffects = 0;
    int64_t earlyKb = -1, maxKb = -1;
    int32_t hurtSamples = 0;
    std::map<std::string, int32_t> peak;
    {
        Scene scene;
        scene.buildSaves = false;
        for (int32_t t = 0; t < ticks; ++t) {
            if (std::find(saveTicks.begin(), saveTicks.end(), t) != saveTicks.end()) {
                ASSERT_EQ(scene.world.tick, t);
                std::string mission = scene.writeMission();
                saves.push_back({t, std::move(mission), scene.savedGame(), scene.scriptState()});
                ASSERT_FALSE(saves.back().game.empty());
            }
            if (t % 50 == 0) supply(scene);
            reference.push_back(scene.step().text());
            if (t % 100 != 99) continue;
            const std::map<std::string, int32_t> live = census(scene.world);
            for (const auto& [name, n] : live) peak[name] = std::max(peak[name], n);
            // The scene lists its lamp twice (it adds the light that
            // creating it listed already): the distinct lights.
            std::vector<EntityHandle> listed(scene.world.lights.begin(), scene.world.lights.end());
            std::sort(listed.begin(), listed.end(), [](EntityHandle a, EntityHandle b) {
                return a.index != b.index ? a.index < b.index : a.stamp < b.stamp;
            });
            listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
            const int32_t lights = int32_t(listed.size());
            const auto count = [&live](const char* name) {
                const auto it = live.find(name);
                return it == live.end() ? 0 : it->second;
            };
            const int32_t effects = count("CombatFX") + count("Unusable");
            EXPECT_EQ(lights, count("Light")) << "tick " << t << ": the light list holds what lives";
            const int64_t kb = residentKb();
            for (Actor* a : scene.raiders) hurtSamples += a->isAlive() && a->status_.hitPoints < 1000;
            if (t < 2000) {
                earlyLights = std::max(earlyLights, lights);
                earlyEffects = std::max(earlyEffects, effects);
                earlyKb = std::max(earlyKb, kb);
                continue;
            }
            maxLights = std::max(maxLights, lights);
            maxEffects = std::max(maxEffects, effects);
            maxKb = std::max(maxKb, kb);
            ASSERT_LE(lights, 2 * earlyLights + 2) << "tick " << t << ": lights pile up";
            ASSERT_LE(effects, 2 * earlyEffects + 4) << "tick " << t << ": effects pile up";
            // The saved games kept (five of a few hundred kilobytes) and the
            // reference lines grow a little; a leak of the fight grows more.
            if (earlyKb > 0 && kb > 0) ASSERT_LE(kb, earlyKb + 64 * 1024) << "tick " << t << ": memory grows";
        }
    }
    // The fight went on: the raiders were hit after the first 2,000 ticks
    // (between two supplies) at many samples.
    EXPECT_GT(hurtSamples, 10);
    std::printf("soak: %d ticks; lights at most %d (first 2,000 ticks %d), effects %d (%d), resident %lld kB (%lld)\n",
                ticks, maxLights, earlyLights, maxEffects, earlyEffects, (long long)maxKb, (long long)earlyKb);
    for (const auto& [name, n] : peak) std::printf("  peak %s %d\n", name.c_str(), n);

    ASSERT_EQ(saves.size(), saveTicks.size());
    for (const Saved& save : saves) {
        SCOPED_TRACE("the saved game of tick " + std::to_string(save.tick));
        Scene scene;
        scene.buildSaves = false;
        scene.useMission(save.mission);
        ASSERT_TRUE(scene.loadSaved(save.game, &save.script));
        ASSERT_EQ(scene.world.tick, save.tick);
        for (int32_t t = save.tick; t < std::min(save.tick + span, ticks); ++t) {
            if (t % 50 == 0) supply(scene);
            const std::string line = scene.step().text();
            ASSERT_EQ(line, reference[size_t(t)]) << "tick " << t << " differs from the unbroken run";
        }
    }
}

}  // namespace
}  // namespace soak
