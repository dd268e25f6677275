// A long fight through the lockstep path: the fight scene (fight_scene.h),
// both sides led by the computer (the squad by its aggressive sentries, the
// raiders by their brains and their Controller), its fighters healed and
// their magazines filled every 50 ticks so that the fight lasts. Every
// 100th tick the live entities by class are counted: lights and effects
// stay within bounds that do not grow with time, and so does the memory the
// process holds. Saved games built at five ticks drawn from a seeded
// generator, each loaded into a fresh World and played on, give the lines
// of the unbroken run. Every attack the squad is ordered (the script's and
// one more every 1,000 ticks) is carried out, or refused with a line the
// player sees, within a bounded time.
//
// The run is 30,000 ticks (about 6 s); ZEM_SOAK_TICKS (2,000 or more)
// sets another length.
#if defined(__SANITIZE_ADDRESS__)
#define ZEM_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEM_SOAK_ASAN 1
#endif
#endif

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#ifdef ZEM_SOAK_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include "game/net/fight_scene.h"
#include "game/world/world_handler.h"
#include "common/language.h"

namespace soak {
namespace {

using fight_scene::Scene;

int32_t soakTicks() {
    const char* v = std::getenv("ZEM_SOAK_TICKS");
    const int32_t n = v ? std::atoi(v) : 0;
    return n >= 2000 ? n : 30000;
}

// The heap the program holds live, in kilobytes. Not the resident size:
// under AddressSanitizer freed blocks wait in its quarantine and the
// resident size grows with every allocation, leak or not.
int64_t liveHeapKb() {
#ifdef ZEM_SOAK_ASAN
    return int64_t(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    const struct mallinfo2 m = mallinfo2();
    return int64_t((m.uordblks + m.hblkhd) / 1024);
#endif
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

// What the player is shown about each entity (log lines and notices with
// words in them), counted by the entity's slot; the reason texts of a
// refused attack are their own keys while it lives.
struct Shown : WorldHandler {
    static constexpr const char* reasons[] = {
        "CombatFailIsBlocked", "CombatFailIsDead",   "CombatBadWeapon",       "CombatFailBadAmmo",
        "CombatFailBadRange",  "CombatFailBadTarget", "CombatFailBadSequence", "CombatFailBadAP",
        "CombatBadStats",      "CombatTooInjured"};
    std::map<uint32_t, int32_t> lines;
    std::map<std::string, int32_t> refusals;  // by reason, for the report
    Dictionary before = language.reasonText;
    Shown() {
        for (const char* k : reasons) language.reasonText.insert(String(k), String(k));
    }
    ~Shown() override { language.reasonText = before; }
    void count(EntityHandle e, const String& text) {
        if (text.isEmpty()) return;
        ++lines[e.index];
        for (const char* k : reasons)
            if (text == k) ++refusals[k];
    }
    void entityNotice(EntityHandle e, const String& text, uint32_t) override { count(e, text); }
    void logEntityMessage(EntityHandle e, const String& text, int32_t, uint32_t) override { count(e, text); }
};

// An attack the squad was ordered, followed until it is carried out (the
// attacker's attack on that victim starts) or refused visibly (a line
// about the attacker is shown after the order).
struct OrderedAttack {
    int32_t tick = 0;
    Actor* attacker = nullptr;
    Actor* victim = nullptr;
    int32_t linesBefore = 0;
    bool done = false;
    bool carriedOut = false;
};

bool waits(const Actor& a, const Actor& victim) {
    for (const Actor::Order& o : a.orders)
        if (o.record.type == CommandRecord::Attack && o.record.subject() == victim.selfHandle) return true;
    return false;
}

// The test's own orders on top of the script's: a squad member told to
// attack a raider every 1,000 ticks after the script's last one; the same
// in every run.
void orderAttack(Scene& scene, int32_t t, std::vector<OrderedAttack>* track, const Shown* shown) {
    Actor* attacker = nullptr;
    Actor* victim = nullptr;
    if (t >= 3500 && t % 1000 == 500) {
        attacker = scene.squad[size_t(t / 1000) % scene.squad.size()];
        victim = scene.raiders[size_t(t / 1000 + 1) % scene.raiders.size()];
        if (!attacker->isAlive() || !victim->isAlive()) return;
        scene.game.client.sendAttack(attacker->selfHandle, victim->selfHandle, false, 0, false);
    } else if (track) {
        // The script's attack orders, which step() sends at these ticks.
        static const std::map<int32_t, std::pair<int, int>> script = {
            {400, {2, 1}}, {900, {0, 0}}, {1890, {2, 2}}, {3000, {1, 2}}};
        const auto it = script.find(t);
        if (it == script.end()) return;
        attacker = scene.squad[size_t(it->second.first)];
        victim = scene.raiders[size_t(it->second.second)];
    }
    if (!track || !attacker) return;
    const auto seen = shown->lines.find(attacker->selfHandle.index);
    track->push_back({t, attacker, victim, seen == shown->lines.end() ? 0 : seen->second, false});
}

// Marks the orders carried out or refused visibly by now.
void follow(std::vector<OrderedAttack>& track, const Shown& shown) {
    for (OrderedAttack& o : track) {
        if (o.done) continue;
        const auto seen = shown.lines.find(o.attacker->selfHandle.index);
        const bool refused = seen != shown.lines.end() && seen->second > o.linesBefore;
        const bool attacking =
            o.attacker->currentAction == "Attack" && o.attacker->outgoingMessage.target == o.victim->selfHandle;
        o.done = refused || attacking || !o.attacker->isAlive();
        o.carriedOut = attacking;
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
    std::vector<OrderedAttack> attacks;
    // Within this many ticks an order has been carried out or refused: the
    // idle hold after an action (about 2 s) and a walk into range, or a
    // turn of the turn-based stretch, wait for less.
    constexpr int32_t answerTicks = 300;
    int32_t carriedOut = 0;
    std::map<std::string, int32_t> refusals;
    {
        Scene scene;
        scene.buildSaves = false;
        Shown shown;
        scene.world.handler = &shown;
        for (int32_t t = 0; t < ticks; ++t) {
            if (std::find(saveTicks.begin(), saveTicks.end(), t) != saveTicks.end()) {
                ASSERT_EQ(scene.world.tick, t);
                std::string mission = scene.writeMission();
                saves.push_back({t, std::move(mission), scene.savedGame(), scene.scriptState()});
                ASSERT_FALSE(saves.back().game.empty());
            }
            if (t % 50 == 0) supply(scene);
            orderAttack(scene, t, &attacks, &shown);
            reference.push_back(scene.step().text());
            follow(attacks, shown);
            if (t % 100 != 99) continue;
            for (const OrderedAttack& o : attacks) {
                if (o.done || t - o.tick <= answerTicks) continue;
                ASSERT_TRUE(waits(*o.attacker, *o.victim)) << "tick " << t << ": the attack ordered at tick " << o.tick
                                                           << " was neither carried out nor refused visibly";
            }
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
            const int64_t kb = liveHeapKb();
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
            if (earlyKb > 0 && kb > 0) {
                ASSERT_LE(kb, earlyKb + 16 * 1024) << "tick " << t << ": memory grows";
            }
        }
        for (const OrderedAttack& o : attacks) carriedOut += o.carriedOut;
        refusals = shown.refusals;
    }
    // The fight went on: the raiders were hit after the first 2,000 ticks
    // (between two supplies) at many samples.
    EXPECT_GT(hurtSamples, 10);
    // The orders were given all through the run, and all were answered.
    EXPECT_GE(attacks.size(), size_t(4 + (ticks - 3500) / 1000));
    for (const OrderedAttack& o : attacks) {
        EXPECT_TRUE(o.done) << "the attack ordered at tick " << o.tick;
    }
    std::printf("soak: %zu attacks ordered, %d carried out, the rest refused:", attacks.size(), carriedOut);
    for (const auto& [reason, n] : refusals) std::printf(" %s %d", reason.c_str(), n);
    std::printf("\n");
    std::printf("soak: %d ticks; lights at most %d (first 2,000 ticks %d), effects %d (%d), live heap %lld kB (%lld)\n",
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
        Shown shown;
        scene.world.handler = &shown;
        for (int32_t t = save.tick; t < std::min(save.tick + span, ticks); ++t) {
            if (t % 50 == 0) supply(scene);
            orderAttack(scene, t, nullptr, nullptr);
            const std::string line = scene.step().text();
            ASSERT_EQ(line, reference[size_t(t)]) << "tick " << t << " differs from the unbroken run";
        }
    }
}

}  // namespace
}  // namespace soak
