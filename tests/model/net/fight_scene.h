#pragma once
// The fight scene, without GoogleTest: a scripted fight that lasts the whole
// run, played through the real lockstep path, for the tests that compare
// runs tick by tick and for the lockstep_scene program that compares builds.
//
// The ground: a floor and a wall across it with a doorway, laid with the
// map tools, a door in the doorway that closes by itself, a chest holding a
// stack to loot, a flickering lamp and a flickering light riding on a
// raider. Player 1 (the local game's human player) is a squad of three in
// aggressive sentry mode, two with pistols and one with a burst weapon whose
// rounds fly as projectiles with a riding light; player 2 is Controller-led:
// brain-led raiders walking a waypoint route through the door. The two sides
// stay hostile all the run and every fighter has 1000 hit points. The
// squad's orders (moves, attacks, a reload, the door, the chest, ending
// turns) go through the client's builders and run at their batch's frame;
// the turn-based option is on from combatStart to combatEnd. West of the
// fight stands the fixture save scene: armed traps of four kinds with
// raiders beside them, a sneaker out of sight, a radiation area with an
// actor at its rim and a route marker.
//
// The per-tick line: "tick gameMs seed crc" with the CRC-32 of the tick's
// entityChecksums; every 100th tick also " save <crc>", the CRC-32 of the
// saved game built in memory. The first line of a run (mathLine) holds the
// bits of the deterministic math functions over a fixed table.
#include <zlib.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/model/entity/usable/door_sprite.h"
#include "model/entity/actor/actor.h"
#include "tests/model/entity/actor/weapon_kit.h"
#include "tests/model/entity/ai/ai_table.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/ai/controller.h"
#include "model/entity/ai/sentry_ai.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/collectable.h"
#include "model/entity/usable/combat_fx.h"
#include "model/entity/usable/breakable.h"
#include "model/entity/usable/container.h"
#include "model/entity/usable/door.h"
#include "model/entity/usable/light.h"
#include "model/entity/usable/trap.h"
#include "model/entity/usable/waypoint.h"
#include "model/entity/usable/weapon_light.h"
#include "tests/model/net/local_game.h"
#include "model/world/world-file.h"
#include "model/world/world.h"
#include "tests/model/world/world_kit.h"
#include "morvane/core/det_math.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "tools/map_scene.h"
#include "tools/path_routes.h"
#include "tools/sprite_file.h"

namespace fight_scene {

inline constexpr const char* burstShot = "sprites/fx/burst_shot.spr";
inline constexpr const char* burstImpact = "sprites/fx/burst_impact.spr";

inline uint32_t crc32Of(const void* p, size_t n) {
    return uint32_t(::crc32(0, static_cast<const Bytef*>(p), uInt(n)));
}

// The bits of every deterministic math function over a fixed table of
// arguments: zeros, tiny and denormal values, quadrant bounds, the largest
// angles and distances the game passes, NaN and the infinities.
inline std::string mathLine() {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double args[] = {0.0,    -0.0,   1e-300, -4.9e-324, 0.5,    -0.75, 1.0,  1.5707963267948966,
                           3.14159, -3.3,  4.712,  6.2831853, 100.25, 1e4,   -1e5, 2.5e6,
                           nan,    inf,    -inf};
    std::string line = "math";
    auto add = [&line](double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        // NaN's payload is not promised, only that it is one.
        if (std::isnan(v)) bits = 0x7ff8000000000000ull;
        char b[20];
        std::snprintf(b, sizeof b, " %016" PRIx64, bits);
        line += b;
    };
    for (double x : args) {
        add(dmath::sin(x));
        add(dmath::cos(x));
        add(dmath::tan(x));
        add(dmath::atan2(x, 0.75));
        add(dmath::atan2(-0.5, x));
        add(dmath::acos(x / 8.0));
        add(dmath::log(std::fabs(x)));
        add(dmath::log10(std::fabs(x) + 1.0));
        add(dmath::pow(std::fabs(x), 0.37));
        add(dmath::pow(1.0001, x / 10.0));
        add(dmath::exp(x / 100.0));
        add(double(dmath::sin(float(x))));
        add(double(dmath::atan2(float(x), -2.0f)));
        add(double(dmath::pow(float(std::fabs(x)), 1.5f)));
    }
    return line;
}

// One tick's line.
struct Line {
    int32_t tick = 0;
    uint64_t gameMs = 0;
    uint32_t seed = 0;
    uint32_t sums = 0;
    bool saved = false;  // every 100th tick
    uint32_t save = 0;
    std::string text() const {
        char b[96];
        std::snprintf(b, sizeof b, "%d %" PRIu64 " %08x %08x", tick, gameMs, seed, sums);
        std::string s = b;
        if (saved) {
            std::snprintf(b, sizeof b, " save %08x", save);
            s += b;
        }
        return s;
    }
    bool operator==(const Line&) const = default;
};

// The line of a World's tick just run (its number given): clock, random
// seed and the CRC of the entities' checksums in slot order.
inline Line worldLine(World& world, int32_t tick) {
    Line l;
    l.tick = tick;
    l.gameMs = world.gameMs;
    l.seed = world.randomState.seed();
    std::vector<uint32_t> sums;
    world.entityChecksums(sums);
    std::string bytes;
    for (uint32_t v : sums)
        for (int k = 0; k < 4; ++k) bytes.push_back(char(v >> (8 * k)));
    l.sums = crc32Of(bytes.data(), bytes.size());
    return l;
}

// The ticks of the script.
struct Script {
    static constexpr int32_t combatStart = 1000;  // the turn-based option goes on
    static constexpr int32_t combatEnd = 1500;    // and the World is asked back to real time
};

class Scene {
public:
    static constexpr int32_t squadSize = 3, raiderCount = 3;

    Scene() : world(*kit.world), game(world) {
        writeData();
        // The AI table and human races, for the scene's lifetime.
        kit.data.write("tables/aitable.txt", brain_test::aiTable);
        kit.data.write("tables/races.txt", R"(
statbase_Human = {{1,1,1,1,1,1,1},{5,6,6,4,7,7,5},{10,10,10,10,10,10,10}}
locmap_Humanoid = {1,2,3,4,5,6,7,8}
usable_races = {ZEM}
punch_entities = {"entities/fist.ent"}
kick_entities = {"entities/kick.ent"}
punch_table = { {2 0 1 0 0 0} }
kick_table = { {2 0 1 0 0 0} }
)");
        gameData.load();
        BaseAI::registerBehaviours(BaseAI::behaviourTable());
        buildMap();
        world.realTime = 1;
        world.seedBase = 777;
        world.randomState.setSeed(4242);
        world.tick = 0;
        world.tickTime = 0.0f;
        world.gameMs = 0;
        world.players.resize(3);
        world.players[1].team = 1;
        world.players[1].setSquadMode();
        world.players[2].team = 2;
        world.players[2].setControllerMode();
        // Hostile both ways for the whole run: the World drifts toward the
        // target relations, so they are set too.
        for (auto* r : {&world.currentRelations, &world.targetRelations}) {
            (*r)[1][2] = (*r)[2][1] = -1;
            (*r)[2][2] = 1;
        }
        buildFixtures();
        buildSquad();
        buildRaiders();
        buildTraps();
        game.client.singleStep = 1;
        world.lastRealMs = world_test::FixedClocks::realMs;
    }
    ~Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Runs the script's orders for the coming tick, then frames of the
    // window system until the World has run it; the tick's line.
    Line step() {
        const int32_t before = world.tick;
        orders(before);
        for (int i = 0; i < 8 && world.tick == before; ++i) game.frame(70);
        return lineOf(before);
    }

    // The line of the tick just run (its number given).
    Line lineOf(int32_t tick) {
        Line l = worldLine(world, tick);
        if (buildSaves && tick % 100 == 0) {
            l.saved = true;
            const std::string body = savedGame();
            l.save = crc32Of(body.data(), body.size());
        }
        return l;
    }

    // The saved game built in memory (empty when building failed).
    std::string savedGame() {
        String bytes;
        if (!world.buildFile(bytes, nullptr, true, &game.client)) return std::string();
        return std::string(bytes.data(), bytes.length());
    }

    // The mission file behind a saved game: the World now, built as a
    // mission (empty when building failed).
    std::string mission() {
        String bytes;
        if (!world.buildFile(bytes, nullptr, false, &game.client)) return std::string();
        return std::string(bytes.data(), bytes.length());
    }
    // Writes a mission into the data folder under the name a saved game
    // refers to.
    void useMission(const std::string& bytes) {
        worldFileName = "missions/fight.msn";
        kit.data.write("missions/fight.msn", bytes);
    }
    // Names the World's file as the mission and writes it there; its bytes.
    std::string writeMission() {
        worldFileName = "missions/fight.msn";
        std::string bytes = mission();
        useMission(bytes);
        return bytes;
    }

    // What the script itself keeps from tick to tick, which a saved game
    // does not hold: a fresh scene loading the game takes it over.
    struct ScriptState {
        EntityHandle turnOf;
        int32_t turnSince = 0;
        uint8_t turnBased = 0;  // the game option
    };
    ScriptState scriptState() const { return {turnOf_, turnSince_, options.game.turnBased}; }

    // Loads a saved game (its mission written by useMission) through the
    // real loader with the local game's client; the frames go on from it.
    // The scene's entities are found again by their handles, which a saved
    // game keeps; false when loading failed or one of them is gone.
    bool loadSaved(const std::string& bytes, const ScriptState* script = nullptr) {
        std::vector<EntityHandle> kept;
        for (Entity* e : cast()) kept.push_back(e->selfHandle);
        String text;
        text.resize(uint32_t(bytes.size()), 0);
        if (!bytes.empty()) std::memcpy(text.writableData(), bytes.data(), bytes.size());
        BIStream in(new StringFile(text), Stream::Attach::adopt);
        worldSavedGame = true;
        const bool ok = world.load(in, true, nullptr, true, &game.client);
        world.map.mapReady = 1;
        world.lastRealMs = world_test::FixedClocks::realMs;
        // The network's player ids belong to the session, not to the saved
        // game: the local player takes its slot again, as at the start.
        if (world.players.size() > 1) world.players[1].playerId = game.client.playerId;
        if (script) {
            turnOf_ = script->turnOf;
            turnSince_ = script->turnSince;
            options.game.turnBased = script->turnBased;
        }
        size_t i = 0;
        bool found = true;
        auto find = [&]<class T>(T*& p) {
            p = dynamic_cast<T*>(world.entityFromHandle(kept[i++]));
            found = found && p;
        };
        for (Actor*& a : squad) find(a);
        for (Actor*& a : raiders) find(a);
        find(door);
        find(chest);
        find(lamp);
        find(crate);
        find(careless);
        return ok && found;
    }

    // Rounds of the burst gunner in flight now.
    int32_t roundsInFlight() {
        int32_t n = 0;
        for (size_t i = 1; i < world.entityTable.size(); ++i) {
            auto* fx = dynamic_cast<CombatFX*>(world.entityTable[i].entity);
            if (fx && !fx->deleted && fx->state == CombatFX::ProjectileFlight && fx->combatInfo.attacker == squad[2]->selfHandle)
                ++n;
        }
        return n;
    }
    // Orders sent and not yet executed: the server's pending records and
    // those of the batches the client received.
    uint32_t ordersInFlight() {
        uint32_t n = game.server().pendingBatch().count();
        for (const auto& b : game.client.receivedBatches()) n += b->count();
        return n;
    }

    // Every live entity's slot, class, name and sync-state CRC-32: what a
    // difference between two runs is traced with.
    std::vector<std::string> slots() {
        std::vector<std::string> out;
        for (size_t i = 1; i < world.entityTable.size(); ++i) {
            Entity* e = world.entityTable[i].entity;
            if (e == world.nullEntity) continue;
            auto* file = new StringFile;
            bool written = false;
            {
                BOStream s(file);
                written = e->writeSyncState(s);
            }
            const String& b = file->str();
            const uint32_t crc = crc32Of(b.data(), size_t(b.length()));
            file->release();
            char line[200];
            std::snprintf(line, sizeof line, "slot %zu stamp %u %s \"%s\" %s %08x", i, unsigned(world.entityTable[i].stamp),
                          e->getClassType().name().c_str(), e->displayName.c_str(), written ? "sync" : "-", crc);
            out.push_back(line);
        }
        return out;
    }

    brain_test::AITableGuard dataGuard;  // the game data come back as they were
    world_test::WorldKit kit;
    World& world;
    bool buildSaves = true;  // every 100th line builds the saved game
    net_test::LocalGame game;
    std::vector<Actor*> squad, raiders;
    Door* door = nullptr;
    Container* chest = nullptr;
    Light* lamp = nullptr;
    EntityHandle spareRounds;  // the burst gunner's reload
    Client& client() { return game.client; }

private:
    void writeData() {
        auto seqs = [] {
            std::vector<sprite_file::Sequence> s = {{"default", {0, -4}}};
            const std::vector<int16_t> once = {0, 1, 2}, loop = {0, 1, 2, -4};
            for (const char* p : {"Stand", "Crouch", "Prone"}) {
                // A rest plays once and then breathes until the next action,
                // as the game's own bodies do: an actor fires only while it
                // breathes, walks or runs.
                s.push_back({p, once});
                s.push_back({.name = std::string(p) + "Walk", .steps = loop, .stepSize = 0.1f});
                s.push_back({std::string(p) + "Breathe", loop});
            }
            s.push_back({.name = "StandRun", .steps = loop, .stepSize = 0.2f});
            for (const char* n : {"StandCrouch", "CrouchProne", "ProneCrouch", "CrouchStand", "StandClimbup",
                                  "StandClimbdown", "StandClimb", "StandFallback", "StandFallforward",
                                  "StandFallenback", "StandFallenforward", "StandGetupback", "StandGetupforward",
                                  "StandMagic", "StandDeath", "DeathDeath", "StandMagiclow", "StandMagichigh",
                                  "CrouchMagic", "ProneMagic", "StandPickup", "StandAttackUnarmedOne",
                                  "CrouchAttack", "ProneAttack", "StandReload"})
                s.push_back({n, once});
            s.push_back({"StandAttack", {0, -42, 1, 2}});  // the shot leaves on frame one
            return s;
        }();
        sprite_file::Recipe actor;
        actor.name = "actor";
        actor.size[0] = 2, actor.size[1] = 9, actor.size[2] = 2;
        actor.origin = Point{0, 0};
        actor.frames = 4;
        actor.sequences = seqs;
        kit.data.write("actor.spr", sprite_file::bytes(actor));
        kit.data.write("door.spr", usable_object::doorSprite(4, 8, 1));
        kit.data.write("chest.spr", usable_object::doorSprite(4, 4, 4));
        sprite_file::Recipe mine;
        mine.name = "mine";
        mine.size[0] = 2, mine.size[1] = 1, mine.size[2] = 2;
        mine.frames = 4;
        mine.sequences = {{"default", {0, -4}}};
        kit.data.write("mine.spr", sprite_file::bytes(mine));
        // The burst's rounds fly half a unit a step until they land, slow
        // enough that the gunner's next burst leaves before the last one
        // lands, and burst into an impact picture on a body or the floor.
        kit.data.write(burstShot, sprite_file::effectBytes({{"default", {0, 1, -4}, 0, 0.0f, {0.5f, 0.5f, 0.5f}}}));
        kit.data.write(burstImpact, sprite_file::effectBytes({{"default", {0, 1}, 0, 0.0f, {}},
                                                              {"floor", {0, 1}, 0, 0.0f, {}}}));
        // The muzzle flash, the light flying with the rounds and the one
        // of their impact.
        for (const char* file : {"BurstPlasma.ent", "Plasma.ent", "PlasmaImpact.ent"}) {
            Light* l = Light::create();
            l->radius = 3.0f;
            l->rate = 140;
            l->intensity = "acegikmkiga";
            auto* out = new StringFile;
            {
                BOStream s(out);
                EntityRegistry::saveEntityFile(s, l->selfHandle);
            }
            kit.data.write(std::string(WeaponLightFX::folder) + file, std::string(out->str().data(), out->str().length()));
            out->release();
            l->destroy();
        }
        world.flushDeletes();
    }

    // A floor 96 units a side and a wall across it at z = 0 with a doorway
    // at x = 0 (map units are quarter world units), and cover props from
    // the map scene generator on the squad's side.
    void buildMap() {
        world.map.create(MapBox{-512, 0, -512, 512, 256, 512});
        world.map.boundsRect = MapBoundsRect{-128.0f, -128.0f, 128.0f, 128.0f};
        route_table::placeBlock(world.map, MapBox{-192, 0, -192, 192, 4, 192});
        route_table::placeBlock(world.map, MapBox{-192, 4, -1, -8, 28, 1});
        route_table::placeBlock(world.map, MapBox{8, 4, -1, 192, 28, 1});
        for (const map_scene::Piece& p : map_scene::scene(-64, 24, 8, 6, 0, 31, 1000))
            if (p.kind == map_scene::Kind::prop) {
                MapBox b = p.box;
                b.y0 += 3, b.y1 += 3;  // on the floor's top
                route_table::placeBlock(world.map, b);
            }
    }

    Actor* fighter(int32_t player, float x, float z) {
        auto* a = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
        a->displayName = player == 1 ? "Squad" : "Raider";
        a->itemType = "ZEM";
        a->attributes.setRace(a->itemType, false);  // as loading sets it
        a->playerIndex = player;
        a->canCrouch = 1;
        // Everything goes through the base record, the state a saved game
        // keeps (the derived values are worked out again on loading).
        AttributeSet& at = a->attributes;
        at.recombine();
        Attributes record = a->baseAttributes();
        record.derived[Derived::maxActionPoints] += 10 - at.current.derived[Derived::maxActionPoints];
        record.derived[Derived::maxHitPoints] += 1000 - at.current.derived[Derived::maxHitPoints];
        record.derived[Derived::maxCarryWeight] += 100 - at.current.derived[Derived::maxCarryWeight];
        record.stats[Stats::perception] = 7;
        record.stats[Stats::agility] = 6;
        a->applyAttributes(record);
        at.recombine();
        record = a->baseAttributes();
        for (int32_t i = 0; i < Skills::count; ++i) record.skills[i] += 70 - at.current.skills[i];
        a->applyAttributes(record);
        at.recombine();
        a->status_.hitPoints = 1000;
        a->status_.actionPoints = 10.0f;
        a->position = Vec3(x, 1.0f, z);
        a->setSprite(String("actor.spr"));
        a->updateMapBounds();
        // What loading a living actor ends with: its action played, so it
        // rests and then breathes instead of standing in the sprite's
        // "default" sequence, which no attack starts from.
        a->playAnimation(a->currentAction, String());
        world.players[size_t(player)].addMember(a->selfHandle);
        return a;
    }
    static void arm(Actor& a, Weapon* w) {
        w->itemType = "Gun";
        a.equipped[Actor::Hand1] = w->selfHandle;
        a.currentHand = uint8_t(Actor::Hand1);
    }

    void buildFixtures() {
        door = dynamic_cast<Door*>(entityRegistry().create(String("Door"), true));
        door->position = Vec3(0.0f, 1.0f, 0.0f);
        door->autoClose = 1;
        door->timeOpen = 4;
        door->setSprite(String("door.spr"));
        door->updateMapBounds();
        door->postLoad();

        chest = dynamic_cast<Container*>(entityRegistry().create(String("Container"), true));
        chest->position = Vec3(-10.0f, 1.0f, 14.0f);
        chest->setSprite(String("chest.spr"));
        chest->updateMapBounds();
        chest->setState(String("Closed"));
        Collectable* loot = Collectable::create();
        loot->displayName = loot->itemType = "Medkit";
        loot->count = 3;
        loot->weight = 1.0f;
        EntityHandle stack;
        chest->addToInventory(loot->selfHandle, stack, 3, 1);

        lamp = Light::create();
        lamp->position = Vec3(4.0f, 3.0f, 6.0f);
        lamp->radius = 4.0f;
        lamp->rate = 210;
        lamp->intensity = "mmamammmmammamamaaamammma";
        lamp->updateMapBounds();
    }

    void buildSquad() {
        const float xs[squadSize] = {-6.0f, 0.0f, 6.0f};
        for (int32_t i = 0; i < squadSize; ++i) {
            Actor* a = fighter(1, xs[i], 20.0f);
            a->orientation.lookAt(Vec3(0.0f, 0.0f, -1.0f));
            a->updateRotation();
            if (i < 2) {
                arm(*a, weapon_kit::weapon({}, "9mm", 12, 12));
                (void)weapon_kit::pack(*a, weapon_kit::rounds("9mm", 36), 36);
            } else {
                // Three rounds a shot, each flying as a projectile: a "Burst"
                // spread would resolve the rounds at once, with nothing in
                // flight.
                const weapon_kit::Mode burst{.range = 40.0f, .usage = 3, .spread = "", .cost = "Ranged Burst",
                                             .animation = "Burst", .projectile = true, .light = "BurstPlasma"};
                Weapon* gun = weapon_kit::weapon(burst, "5mm", 30, 30);
                gun->projectileSprite = burstShot;
                gun->modes[0].impactFx = burstImpact;
                arm(*a, gun);
                Ammo* spare = weapon_kit::rounds("5mm", 60);
                spareRounds = spare->selfHandle;
                (void)weapon_kit::pack(*a, spare, 60);
            }
            if (Entity* old = world.entityFromHandle(a->attached); old != world.nullEntity) old->destroy();
            SentryAI* sentry = SentryAI::create();
            sentry->attached = a->selfHandle;
            a->attached = sentry->selfHandle;
            sentry->setSentryMode(SentryAI::Aggressive);
            squad.push_back(a);
        }
    }

    void waypoint(int32_t index, const char* next, float x, float z, float pause) {
        auto* w = dynamic_cast<WayPoint*>(entityRegistry().create(String("WayPoint"), true));
        w->tagName = "route";
        w->index = index;
        w->nextList = next;
        w->pauseTime = pause;
        w->position = Vec3(x, 1.0f, z);
        w->bounds = MapBox{0, 0, 0, 2, 2, 2};
        w->updateMapBounds();
        world.addTag(String("route"), w->selfHandle);
    }

    void buildRaiders() {
        for (int32_t i = 0; i < raiderCount; ++i) {
            Actor* a = fighter(2, -4.0f + 4.0f * float(i), -30.0f);
            if (auto* b = dynamic_cast<BaseAI*>(world.entityFromHandle(a->attached))) {
                b->nature = "Soldier";
                b->postLoad();
            }
            arm(*a, weapon_kit::weapon({.usage = 0}, "None"));
            raiders.push_back(a);
        }
        // A light rides on the first raider and flickers.
        Light* torch = Light::create();
        torch->radius = 3.0f;
        torch->rate = 350;
        torch->intensity = "aabbccddccbb";
        torch->setLinkedHandle(raiders.front()->selfHandle);
        Matrix3 frame;
        frame.translation = Vec3(0.0f, 1.5f, 0.25f);
        torch->setAttachFrame(frame);
        // The route crosses the doorway and back.
        waypoint(0, "1", 0.0f, -24.0f, 2.0f);
        waypoint(1, "2", 0.0f, 4.0f, 1.0f);
        waypoint(2, "0", 12.0f, 30.0f, 3.0f);
        auto* leader = dynamic_cast<Controller*>(world.entityFromHandle(world.players[2].controller));
        if (leader) leader->moveWaypoints(String("route"));
    }

    template <class T>
    T* made(const char* className, float x, float z, const char* sprite) {
        auto* e = dynamic_cast<T*>(entityRegistry().create(String(className), true));
        e->position = Vec3(x, 1.0f, z);
        if (sprite) e->setSprite(String(sprite));
        e->updateMapBounds();
        return e;
    }
    Trap* trapAt(const char* kind, float x, float z) {
        auto* t = made<Trap>("Trap", x, z, "mine.spr");
        t->itemType = kind;
        t->baseDamage = "explode";
        t->minDamage = 20;
        t->maxDamage = 60;
        return t;
    }

    // The fixture scene west of the fight: armed traps of four kinds with
    // raiders beside them, a sneaker out of sight, a radiation area with an
    // actor at its rim, and a route marker that leads nowhere.
    void buildTraps() {
        Actor* layer = fighter(1, -60.0f, 40.0f);
        layer->displayName = "Layer";
        Attributes record = layer->baseAttributes();
        record.perks[Perks::demolitionExpert] = 1;
        layer->applyAttributes(record);
        // A Timer Mine going off 60 s into the run, a raider beside it.
        Trap* timer = trapAt("Timer Mine", -50.0f, -40.0f);
        timer->radius = 3.0f;
        timer->setTimer(layer->selfHandle, 60.0f);
        fighter(2, -49.0f, -40.0f);
        // A Proximity Mine on the raiders' way back (the route's last leg).
        Trap* watch = trapAt("Proximity Mine", 6.0f, 18.0f);
        watch->arm(layer->selfHandle, EntityHandle());
        // An Item Trap on a crate that a careless raider handles.
        crate = made<Breakable>("Breakable", -40.0f, -50.0f, "mine.spr");
        crate->condition.hitPoints = 1000;
        Trap* onCrate = trapAt("Item Trap", -40.0f, -60.0f);
        onCrate->arm(layer->selfHandle, crate->selfHandle);
        careless = fighter(2, -39.0f, -50.0f);
        Attributes c = careless->baseAttributes();
        c.skills[Skills::traps] = 0;
        careless->applyAttributes(c);
        // A Trigger Mine on frequency 5, a raider beside it.
        Trap* remote = trapAt("Trigger Mine", -30.0f, -60.0f);
        remote->radius = 3.0f;
        remote->setCounter(layer->selfHandle, 5);
        fighter(2, -30.5f, -60.5f);
        // The sneaker, far from everybody.
        Actor* sneaker = fighter(1, 60.0f, -60.0f);
        sneaker->displayName = "Sneaker";
        Attributes sk = sneaker->baseAttributes();
        sk.skills[Skills::sneak] = 100;
        sneaker->applyAttributes(sk);
        sneaker->setSneaking(true);
        auto* way = made<WayPoint>("WayPoint", 60.0f, 60.0f, nullptr);
        way->index = 3;
        way->nextList = "4 5";
        way->action = "look";
        way->pauseTime = 2.5f;
        auto* area = made<Radiation>("Radiation", 40.0f, 60.0f, nullptr);
        area->radius = 3.0f;
        area->level = 60.0f;
        fighter(1, 42.9f, 60.0f)->displayName = "Rim";
    }

    // The squad's orders for the coming tick.
    void orders(int32_t tick) {
        Actor* a = squad[0];
        Actor* b = squad[1];
        Actor* c = squad[2];
        switch (tick) {
        case 10: client().sendMoveTo(a->selfHandle, Vec3(-9.0f, 1.0f, 16.0f), 0); break;
        case 140: client().sendUse(a->selfHandle, chest->selfHandle, EntityHandle(), false); break;
        case 200: client().sendTakeAll(a->selfHandle, chest->selfHandle); break;
        case 260: client().sendUse(b->selfHandle, door->selfHandle, EntityHandle(), false); break;
        case 400: client().sendAttack(c->selfHandle, raiders[1]->selfHandle, false, 0, false); break;
        case 700: client().sendReload(c->selfHandle, spareRounds); break;
        case 820: client().sendMoveTo(b->selfHandle, Vec3(3.0f, 1.0f, 10.0f), 1); break;
        case 900: client().sendAttack(a->selfHandle, raiders[0]->selfHandle, false, 0, false); break;
        case 1800: client().sendUse(b->selfHandle, door->selfHandle, EntityHandle(), false); break;
        // Whether b reaches the door with the points to open it depends on
        // the fight: the script opens it, so that it swings when the game
        // of tick 1900 is saved.
        case 1897:
            if (!door->isOpen()) (void)door->use(b->selfHandle, EntityHandle());
            break;
        // The burst of tick 1890 flies, and the move of tick 1899 is not yet
        // executed, when the game of tick 1900 is saved.
        case 1890: client().sendAttack(c->selfHandle, raiders[2]->selfHandle, false, 0, false); break;
        case 1899: client().sendMoveTo(a->selfHandle, Vec3(-7.0f, 1.0f, 18.0f), 0); break;
        case 2400: client().sendMoveTo(c->selfHandle, Vec3(8.0f, 1.0f, 14.0f), 0); break;
        case 3000: client().sendAttack(b->selfHandle, raiders[2]->selfHandle, false, 0, false); break;
        case 300: careless->checkItemTrap(crate->selfHandle); break;
        case 1300: world.fireTriggerMines(5); break;
        default: break;
        }
        if (tick == Script::combatStart) {
            options.game.turnBased = 1;
            world.startCombat();
        }
        if (tick == Script::combatEnd && !world.realTime) {
            // Hostile sides at full health never call it over themselves:
            // the script makes the raiders lose their targets, as if out of
            // sight, and ends the fight as a mission's script would.
            options.game.turnBased = 0;
            for (EntityHandle h : world.combatants) {
                EntityHandle brain = world.entityFromHandle(h)->attached;
                if (auto* b = dynamic_cast<BaseAI*>(world.entityFromHandle(brain))) b->target = EntityHandle();
            }
            world.endCombat();
        }
        // A squad member on turn steps aside, spending points, then ends
        // its turn (once per turn: the orders run at a later frame).
        if (!world.realTime) {
            EntityHandle on = world.currentTurnEntity();
            if (on != turnOf_) {
                turnOf_ = on;
                turnSince_ = tick;
                // A step one way or the other by the tick, so that the
                // squad stays about where it stood.
                const float side = tick % 2 ? 1.0f : -1.0f;
                for (Actor* m : squad)
                    if (m->selfHandle == on) client().sendMoveTo(on, m->position + Vec3(side, 0.0f, 0.0f), 0);
            } else if (tick - turnSince_ == 12) {
                for (Actor* m : squad)
                    if (m->selfHandle == on) client().sendOrder(on, CommandRecord::EndTurn);
            }
        }
    }
    // The scene's entities held by pointer, in loadSaved's order.
    std::vector<Entity*> cast() const {
        std::vector<Entity*> out(squad.begin(), squad.end());
        out.insert(out.end(), raiders.begin(), raiders.end());
        for (Entity* e : std::initializer_list<Entity*>{door, chest, lamp, crate, careless}) out.push_back(e);
        return out;
    }
    Breakable* crate = nullptr;
    Actor* careless = nullptr;
    EntityHandle turnOf_;
    int32_t turnSince_ = 0;
};

}  // namespace fight_scene
