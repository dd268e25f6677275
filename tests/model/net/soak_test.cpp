// Long fights through the lockstep path, both sides led by the computer,
// their fighters healed and their magazines filled every 50 ticks so that
// the fight lasts:
// - the demo set's two-player skirmish (missions/skirmish.mis): the blue
//   squad on aggressive sentries, the red one Controller-led by its brains;
// - the fight scene (fight_scene.h), for what the skirmish has not: a
//   turn-based stretch, traps, a door, a sneaker, radiation and rounds
//   flying with their own lights.
// Every 100th tick the live entities by class are counted: lights and
// effects stay within bounds that do not grow with time, and so does the
// memory the process holds. Saved games built at five ticks drawn from a
// seeded generator, each loaded into a fresh World and played on, give the
// lines of the unbroken run. Every attack the squad is ordered is carried
// out, or refused with a line the player sees, within a bounded time.
//
// The skirmish runs 30,000 ticks, the fight scene 5,000; ZEM_SOAK_TICKS
// (3,000 or more: the saves are drawn from tick 2,000 to 600 before the
// end) sets another length for both.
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

#include "model/text/language.h"
#include "model/core/game_data.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/ai/sentry_ai.h"
#include "model/entity/usable/combat_fx.h"
#include "tests/model/net/fight_scene.h"
#include "model/world/world_handler.h"
#include "support/demo_data.h"
#include "support/deviceless_sound.h"

namespace soak {
namespace {

// The run's length: ZEM_SOAK_TICKS when 3,000 or more, else the full one.
int32_t soakTicks(int32_t full) {
    const char* v = std::getenv("ZEM_SOAK_TICKS");
    const int32_t n = v ? std::atoi(v) : 0;
    return n >= 3000 ? n : full;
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
void supply(World& world, const std::vector<Actor*>& fighters) {
    for (Actor* a : fighters) {
        if (!a || !a->isAlive()) continue;
        a->status_.hitPoints = a->attributes.current.derived[Derived::maxHitPoints];
        EntityHandle h = a->activeWeapon();
        auto* w = dynamic_cast<Weapon*>(world.entityFromHandle(h));
        if (!w || w->magazineCapacity <= 0) continue;
        EntityHandle m = w->magazine;
        Entity* rounds = world.entityFromHandle(m);
        if (rounds != world.nullEntity && !rounds->deleted)
            rounds->setQuantity(w->magazineCapacity);
        else
            w->magazine = weapon_kit::rounds(w->calibreName.c_str(), w->magazineCapacity)->selfHandle;
    }
}

// The fighter's hit points raised to n through its base record, the state
// a saved game keeps (the derived values are worked out again on loading).
void toughen(Actor& a, int32_t n) {
    AttributeSet& at = a.attributes;
    at.recombine();
    Attributes record = a.baseAttributes();
    record.derived[Derived::maxHitPoints] += n - at.current.derived[Derived::maxHitPoints];
    a.applyAttributes(record);
    at.recombine();
    a.status_.hitPoints = n;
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

// The test's own orders: a squad member told to attack a foe every 1,000
// ticks from `first` on (at ..500); the same in every run.
void ownAttack(Client& client, const std::vector<Actor*>& squad, const std::vector<Actor*>& foes, int32_t first,
               int32_t t, Actor** attacker, Actor** victim) {
    if (t < first || t % 1000 != 500) return;
    Actor* a = squad[size_t(t / 1000) % squad.size()];
    Actor* v = foes[size_t(t / 1000 + 1) % foes.size()];
    if (!a->isAlive() || !v->isAlive()) return;
    client.sendAttack(a->selfHandle, v->selfHandle, false, 0, false);
    *attacker = a;
    *victim = v;
}

void track(std::vector<OrderedAttack>* out, const Shown* shown, int32_t t, Actor* attacker, Actor* victim) {
    if (!out || !attacker) return;
    const auto seen = shown->lines.find(attacker->selfHandle.index);
    out->push_back({t, attacker, victim, seen == shown->lines.end() ? 0 : seen->second, false});
}

// ---------------------------------------------------------------- the skirmish

// The demo set's skirmish started as the lobby starts it, then handed to
// the computer: every blue member on an aggressive sentry, the red side
// Controller-led (stationary) by its members' own brains made aggressive.
// Every fighter has 1000 hit points. Orders go through the local game's
// client and run at their batch's frame.
class SkirmishSoak {
public:
    static constexpr const char* mission = "missions/skirmish.mis";
    static constexpr int32_t fullTicks = 30000;
    static constexpr int32_t firstOwnOrder = 1500;

    // Started, or (load) an empty World for loadSaved.
    explicit SkirmishSoak(bool load = false) : world(*kit.world), game(world) {
        language.load(String("locale"));
        (void)gameData.load();
        BaseAI::registerBehaviours(BaseAI::behaviourTable());
        game.client.singleStep = 1;
        if (!load) started = start();
    }
    SkirmishSoak(const SkirmishSoak&) = delete;
    SkirmishSoak& operator=(const SkirmishSoak&) = delete;

    struct Save {
        std::string game;
    };
    Save save() {
        String bytes;
        if (!world.buildFile(bytes, nullptr, true, &game.client)) return {};
        return {std::string(bytes.data(), bytes.length())};
    }
    // Loads the saved game through the real loader and goes on as the game
    // start goes on from one; the sides are found again by their handles.
    bool loadSaved(const Save& s, const std::vector<EntityHandle>& blueHandles,
                   const std::vector<EntityHandle>& redHandles) {
        String text;
        text.resize(uint32_t(s.game.size()), 0);
        if (!s.game.empty()) std::memcpy(text.writableData(), s.game.data(), s.game.size());
        BIStream in(new StringFile(text), Stream::Attach::adopt);
        worldSavedGame = true;
        if (!world.load(in, true, nullptr, true, &game.client)) return false;
        world.map.mapReady = 1;
        after();
        if (!world.startMission()) return false;
        bool found = true;
        const auto find = [&](const std::vector<EntityHandle>& handles, std::vector<Actor*>& side) {
            for (EntityHandle h : handles) {
                auto* a = dynamic_cast<Actor*>(world.entityFromHandle(h));
                found = found && a;
                if (a) side.push_back(a);
            }
        };
        find(blueHandles, blue);
        find(redHandles, red);
        return found;
    }

    std::string step() {
        const int32_t before = world.tick;
        for (int i = 0; i < 8 && world.tick == before; ++i) game.frame(70);
        return lineOf(before);
    }
    std::vector<Actor*> fighters() const {
        std::vector<Actor*> out(blue.begin(), blue.end());
        out.insert(out.end(), red.begin(), red.end());
        return out;
    }
    void orderAttack(int32_t t, std::vector<OrderedAttack>* out, const Shown* shown) {
        Actor *a = nullptr, *v = nullptr;
        ownAttack(game.client, blue, red, firstOwnOrder, t, &a, &v);
        track(out, shown, t, a, v);
    }
    static std::vector<EntityHandle> handles(const std::vector<Actor*>& side) {
        std::vector<EntityHandle> out;
        for (Actor* a : side) out.push_back(a->selfHandle);
        return out;
    }

    world_test::WorldKit kit;
    demo_data_test::MountedSet set;
    // The shots' sounds play (on no device), as the game's do.
    DevicelessSound sound;
    World& world;
    net_test::LocalGame game;
    std::vector<Actor*> blue, red;
    bool started = false;

private:
    bool start() {
        world.clear();
        world.withoutCampaign = 1;
        if (!world.loadFile(String(mission), true, nullptr, false, nullptr)) return false;
        if (!world.resetRandom() || !world.spawnRandomEncounter(0) || !world.startMission()) return false;
        after();
        for (EntityHandle h : world.players[1].members)
            if (auto* a = dynamic_cast<Actor*>(world.entityFromHandle(h))) blue.push_back(a);
        for (EntityHandle h : world.players[2].members)
            if (auto* a = dynamic_cast<Actor*>(world.entityFromHandle(h))) red.push_back(a);
        if (blue.empty() || red.empty()) return false;
        // The two squads face each other past the wall's east end, in sight
        // of each other, as a fight would bring them.
        for (size_t i = 0; i < blue.size(); ++i) place(*blue[i], 44.0f + 3.0f * float(i), 26.0f, 1.0f);
        for (size_t i = 0; i < red.size(); ++i) place(*red[i], 44.0f + 3.0f * float(i), 38.0f, -1.0f);
        for (Actor* a : blue) {
            if (Entity* old = world.entityFromHandle(a->attached); old != world.nullEntity) old->destroy();
            SentryAI* sentry = SentryAI::create();
            sentry->attached = a->selfHandle;
            a->attached = sentry->selfHandle;
            sentry->setSentryMode(SentryAI::Aggressive);
            toughen(*a, 1000);
        }
        // The red seat handed to a Controller that keeps its members where
        // they stand; their brains choose whom to fight.
        Player& reds = world.players[2];
        reds.members.clear();
        reds.setControllerMode();
        for (Actor* a : red) {
            reds.addMember(a->selfHandle);
            if (Entity* old = world.entityFromHandle(a->attached); old != world.nullEntity) old->destroy();
            BaseAI* brain = BaseAI::create();
            brain->attached = a->selfHandle;
            a->attached = brain->selfHandle;
            brain->nature = "Aggressive";
            brain->postLoad();
            toughen(*a, 1000);
        }
        if (Entity* leader = world.entityFromHandle(reds.controller); leader != world.nullEntity) leader->moveStationary();
        world.flushDeletes();
        return true;
    }
    void place(Actor& a, float x, float z, float facing) {
        a.position = Vec3(x, a.position.y, z);
        a.orientation.lookAt(Vec3(0.0f, 0.0f, facing));
        a.updateRotation();
        a.updateMapBounds();
    }
    // The session's part, which a saved game does not hold.
    void after() {
        world.lastRealMs = world_test::FixedClocks::realMs;
        world.players[1].playerId = game.client.playerId;
    }
    std::string lineOf(int32_t tick) {
        return fight_scene::worldLine(world, tick).text();
    }
};

// ---------------------------------------------------------------- the fight scene

class FightSoak {
public:
    // Its script has run by tick 3,000; two more ordered attacks follow.
    static constexpr int32_t fullTicks = 5000;
    static constexpr int32_t firstOwnOrder = 3500;

    explicit FightSoak(bool = false) { scene.buildSaves = false; }
    struct Save {
        std::string mission, game;
        fight_scene::Scene::ScriptState script;
    };
    Save save() {
        std::string mission = scene.writeMission();
        return {std::move(mission), scene.savedGame(), scene.scriptState()};
    }
    bool loadSaved(const Save& s, const std::vector<EntityHandle>&, const std::vector<EntityHandle>&) {
        scene.useMission(s.mission);
        return scene.loadSaved(s.game, &s.script);
    }
    std::string step() { return scene.step().text(); }
    std::vector<Actor*> fighters() const {
        std::vector<Actor*> out(scene.squad.begin(), scene.squad.end());
        out.insert(out.end(), scene.raiders.begin(), scene.raiders.end());
        return out;
    }
    // The script's attack orders (which step() sends at these ticks) and
    // the test's own.
    void orderAttack(int32_t t, std::vector<OrderedAttack>* out, const Shown* shown) {
        Actor *a = nullptr, *v = nullptr;
        ownAttack(scene.game.client, scene.squad, scene.raiders, firstOwnOrder, t, &a, &v);
        static const std::map<int32_t, std::pair<int, int>> script = {
            {400, {2, 1}}, {900, {0, 0}}, {1890, {2, 2}}, {3000, {1, 2}}};
        if (const auto it = script.find(t); it != script.end()) {
            a = scene.squad[size_t(it->second.first)];
            v = scene.raiders[size_t(it->second.second)];
        }
        track(out, shown, t, a, v);
    }
    static std::vector<EntityHandle> handles(const std::vector<Actor*>&) { return {}; }

    fight_scene::Scene scene;
    World& world = scene.world;
    std::vector<Actor*> blue = scene.squad, red = scene.raiders;
    bool started = true;
};

// ---------------------------------------------------------------- the soak

struct Figures {
    int32_t ticks = 0;
    size_t attacks = 0;
    int32_t carriedOut = 0;
    std::map<std::string, int32_t> refusals, peak;
    int32_t earlyLights = 0, maxLights = 0, earlyEffects = 0, maxEffects = 0, earlyPools = 0, maxPools = 0;
    int64_t earlyKb = -1, maxKb = -1;
    int32_t hurtSamples = 0;
};

// The effects alive: shots, throws, impacts and one-shot pictures; and
// apart, the blood pools, which fade in their own time, so that how many
// lie about follows how often the fighters are hit.
struct Effects {
    int32_t shots = 0, pools = 0;
};
Effects effectsOf(World& world, const std::map<std::string, int32_t>& live) {
    Effects out;
    for (size_t i = 1; i < world.entityTable.size(); ++i) {
        auto* fx = dynamic_cast<CombatFX*>(world.entityTable[i].entity);
        if (!fx || fx->deleted) continue;
        ++(fx->state == CombatFX::FadingPool || fx->state == CombatFX::CorpsePool ? out.pools : out.shots);
    }
    const auto it = live.find("Unusable");
    if (it != live.end()) out.shots += it->second;
    return out;
}

template <class Soak>
void soak(const char* name, Figures& f) {
    const int32_t ticks = f.ticks = soakTicks(Soak::fullTicks);
    // Five ticks to save at, drawn from a seeded generator past the
    // opening and before the last stretch of the run.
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
    struct Saved {
        int32_t tick;
        typename Soak::Save save;
    };
    std::vector<Saved> saves;
    std::vector<EntityHandle> blueHandles, redHandles;
    // Bounds taken from the first 2,000 ticks: what the fight needs at
    // most. Later samples stay within twice them (lights and effects come
    // and go with the shots; none may pile up).
    std::vector<OrderedAttack> attacks;
    // Within this many ticks an order has been carried out or refused: the
    // idle hold after an action (about 2 s) and a walk into range, or a
    // turn of the turn-based stretch, wait for less.
    constexpr int32_t answerTicks = 300;
    {
        Soak s;
        ASSERT_TRUE(s.started) << name << " did not start";
        blueHandles = Soak::handles(s.blue);
        redHandles = Soak::handles(s.red);
        Shown shown;
        s.world.handler = &shown;
        for (int32_t t = 0; t < ticks; ++t) {
            if (std::find(saveTicks.begin(), saveTicks.end(), t) != saveTicks.end()) {
                ASSERT_EQ(s.world.tick, t);
                saves.push_back({t, s.save()});
                ASSERT_FALSE(saves.back().save.game.empty());
            }
            if (t % 50 == 0) supply(s.world, s.fighters());
            s.orderAttack(t, &attacks, &shown);
            reference.push_back(s.step());
            follow(attacks, shown);
            if (t % 100 != 99) continue;
            for (const OrderedAttack& o : attacks) {
                if (o.done || t - o.tick <= answerTicks) continue;
                ASSERT_TRUE(waits(*o.attacker, *o.victim)) << "tick " << t << ": the attack ordered at tick " << o.tick
                                                           << " was neither carried out nor refused visibly";
            }
            const std::map<std::string, int32_t> live = census(s.world);
            for (const auto& [kind, n] : live) f.peak[kind] = std::max(f.peak[kind], n);
            const int32_t lights = int32_t(s.world.lights.size());
            const auto count = [&live](const char* kind) {
                const auto it = live.find(kind);
                return it == live.end() ? 0 : it->second;
            };
            const Effects fx = effectsOf(s.world, live);
            const int32_t effects = fx.shots;
            EXPECT_EQ(lights, count("Light") + count("WeaponLightFX"))
                << "tick " << t << ": the light list holds what lives, each once";
            const int64_t kb = liveHeapKb();
            for (Actor* a : s.red) f.hurtSamples += a->isAlive() && a->status_.hitPoints < 1000;
            if (t < 2000) {
                f.earlyLights = std::max(f.earlyLights, lights);
                f.earlyEffects = std::max(f.earlyEffects, effects);
                f.earlyPools = std::max(f.earlyPools, fx.pools);
                f.earlyKb = std::max(f.earlyKb, kb);
                continue;
            }
            f.maxLights = std::max(f.maxLights, lights);
            f.maxEffects = std::max(f.maxEffects, effects);
            f.maxPools = std::max(f.maxPools, fx.pools);
            f.maxKb = std::max(f.maxKb, kb);
            ASSERT_LE(lights, 2 * f.earlyLights + 2) << "tick " << t << ": lights pile up";
            ASSERT_LE(effects, 2 * f.earlyEffects + 4) << "tick " << t << ": effects pile up";
            // A pool that never faded would pile up by the thousand.
            ASSERT_LE(fx.pools, 4 * f.earlyPools + 16) << "tick " << t << ": blood pools pile up";
            // The saved games kept (five of a few hundred kilobytes) and the
            // reference lines grow a little; a leak of the fight grows more.
            if (f.earlyKb > 0 && kb > 0) {
                ASSERT_LE(kb, f.earlyKb + 16 * 1024) << "tick " << t << ": memory grows";
            }
        }
        for (const OrderedAttack& o : attacks) f.carriedOut += o.carriedOut;
        f.refusals = shown.refusals;
        s.world.handler = nullptr;
    }
    f.attacks = attacks.size();
    // The fight went on: the foes were hit after the first 2,000 ticks
    // (between two supplies) at many samples.
    EXPECT_GT(f.hurtSamples, 10);
    // The orders were given all through the run, and all were answered.
    EXPECT_GE(attacks.size(), size_t((ticks - Soak::firstOwnOrder) / 1000));
    // An order given within its answer time of the end may still be waiting.
    for (const OrderedAttack& o : attacks)
        if (ticks - o.tick > answerTicks) { EXPECT_TRUE(o.done) << "the attack ordered at tick " << o.tick; }

    ASSERT_EQ(saves.size(), saveTicks.size());
    for (const Saved& save : saves) {
        SCOPED_TRACE(std::string(name) + ": the saved game of tick " + std::to_string(save.tick));
        Soak s(true);
        ASSERT_TRUE(s.loadSaved(save.save, blueHandles, redHandles));
        ASSERT_EQ(s.world.tick, save.tick);
        Shown shown;
        s.world.handler = &shown;
        for (int32_t t = save.tick; t < std::min(save.tick + span, ticks); ++t) {
            if (t % 50 == 0) supply(s.world, s.fighters());
            s.orderAttack(t, nullptr, nullptr);
            const std::string line = s.step();
            ASSERT_EQ(line, reference[size_t(t)]) << "tick " << t << " differs from the unbroken run";
        }
        s.world.handler = nullptr;
    }
}

void print(const char* name, const Figures& f) {
    std::printf("soak %s: %zu attacks ordered, %d carried out, the rest refused:", name, f.attacks, f.carriedOut);
    for (const auto& [reason, n] : f.refusals) std::printf(" %s %d", reason.c_str(), n);
    std::printf("\n");
    std::printf("soak %s: %d ticks; at most (first 2,000 ticks) lights %d (%d), effects %d (%d), blood pools %d (%d), "
                "live heap %lld kB (%lld)\n",
                name, f.ticks, f.maxLights, f.earlyLights, f.maxEffects, f.earlyEffects, f.maxPools, f.earlyPools,
                (long long)f.maxKb, (long long)f.earlyKb);
    for (const auto& [kind, n] : f.peak) std::printf("  peak %s %d\n", kind.c_str(), n);
}

TEST(Soak, TheDemoSkirmishKeepsItsEntitiesAndMemoryBoundedAndItsSavesTrue) {
    ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet();
    Figures f;
    soak<SkirmishSoak>("skirmish", f);
    print("skirmish", f);
}

TEST(Soak, ALongFightKeepsItsEntitiesAndMemoryBoundedAndItsSavesTrue) {
    Figures f;
    soak<FightSoak>("fight scene", f);
    print("fight scene", f);
}

// A turn-based stretch of the skirmish with both sides brain-led: the
// blue seat handed to a Controller as the red one is, every member with an
// aggressive brain of its own. For at least 50 rounds each round comes back
// to its first combatant within 20 s of game time (the ticks' clock: in
// turns the game clock moves only by the 7 s a round adds), both sides
// act (each side's fighters are hurt between the supplies), and combat
// holds while both sides stand.
TEST(Soak, ATurnBasedStretchComesRoundFiftyTimesWithBothSidesBrainLed) {
    ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet();
    SkirmishSoak s;
    ASSERT_TRUE(s.started);
    World& world = s.world;
    Player& blues = world.players[1];
    blues.members.clear();
    blues.setControllerMode();
    for (Actor* a : s.blue) {
        if (Entity* old = world.entityFromHandle(a->attached); old != world.nullEntity) old->destroy();
        BaseAI* brain = BaseAI::create();
        brain->attached = a->selfHandle;
        a->attached = brain->selfHandle;
        brain->nature = "Aggressive";
        brain->postLoad();
        blues.addMember(a->selfHandle);
    }
    // The red brains were made after their members joined: they join again,
    // so that their Controller leads them.
    Player& reds = world.players[2];
    const std::vector<EntityHandle> redMembers(reds.members.begin(), reds.members.end());
    reds.members.clear();
    for (EntityHandle h : redMembers) reds.addMember(h);
    if (Entity* leader = world.entityFromHandle(blues.controller); leader != world.nullEntity) leader->moveStationary();
    // The two teams hostile both ways for the whole stretch (the World
    // drifts toward the target relations, so they are set too), and both
    // sides out to kill, as a mission's script sets its raiders.
    const int32_t blueTeam = blues.team, redTeam = world.players[2].team;
    ASSERT_NE(blueTeam, redTeam);
    for (auto* r : {&world.currentRelations, &world.targetRelations}) (*r)[blueTeam][redTeam] = (*r)[redTeam][blueTeam] = -1;
    for (Player* side : {&blues, &world.players[2]})
        if (Entity* leader = world.entityFromHandle(side->controller); leader != world.nullEntity) leader->setAggression(10);
    world.flushDeletes();
    const uint8_t wasTurnBased = options.game.turnBased;
    options.game.turnBased = 1;
    world.startCombat();
    ASSERT_EQ(world.realTime, 0);

    constexpr int32_t rounds = 50;
    constexpr float roundLimit = 20.0f;  // game seconds
    constexpr int32_t tickLimit = int32_t(rounds * roundLimit / 0.07f) + 100;
    uint64_t roundMs = world.gameMs;
    float roundStart = world.tickTime, longest = 0.0f;
    int32_t done = 0, blueHurt = 0, redHurt = 0;
    const auto hurt = [](const std::vector<Actor*>& side) {
        int32_t n = 0;
        for (Actor* a : side)
            n += a->isAlive() && a->status_.hitPoints < a->attributes.current.derived[Derived::maxHitPoints];
        return n;
    };
    for (int32_t t = 0; t < tickLimit && done < rounds; ++t) {
        (void)s.step();
        ASSERT_EQ(world.realTime, 0) << "tick " << t << ": combat ended while both sides stand";
        if (world.gameMs == roundMs) {
            ASSERT_LE(world.tickTime - roundStart, roundLimit)
                << "round " << done + 1 << " has not come round within " << roundLimit << " s of game time";
            continue;
        }
        // A round is complete: 7 s of game time more.
        ASSERT_EQ(world.gameMs, roundMs + 7000);
        longest = std::max(longest, world.tickTime - roundStart);
        roundMs = world.gameMs;
        roundStart = world.tickTime;
        ++done;
        blueHurt += hurt(s.blue);
        redHurt += hurt(s.red);
        supply(world, s.fighters());
    }
    options.game.turnBased = wasTurnBased;
    EXPECT_EQ(done, rounds);
    EXPECT_GT(blueHurt, 0) << "the red side never hit the blue one";
    EXPECT_GT(redHurt, 0) << "the blue side never hit the red one";
    std::printf("soak turns: %d rounds, the longest %.2f s of game time; hurt at a round's end: blue %d, red %d\n",
                done, double(longest), blueHurt, redHurt);
}

}  // namespace
}  // namespace soak
