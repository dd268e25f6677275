#pragma once
// The tour's skirmish: a World on a floor of the set's tiles with walls, a
// door, a container and a mine, the demo squad (aggressive sentries) against
// the set's raiders, Skarn and rats (Controller-led), played headless through
// the real lockstep path with the device-less sound manager and a recording
// handler: 3,000 ticks in real time, then a second wave of opponents and
// 3,000 ticks turn-based. Attack orders
// make every weapon of the set fire where no brain chooses it; the step
// warns for a weapon never fired, fewer than three kinds of death, no blood
// pool and no reload. The loaders' own warnings and every missing file or
// text are the check's.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/demo_data/data_tour_bodies.h"
#include "tests/tools/demo_data/data_tour_entities.h"
#include "tests/tools/demo_data/data_tour_step.h"
#include "model/core/game_data.h"
#include "model/options/options.h"
#include "model/entity/actor/actor.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/ai/sentry_ai.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/ammo.h"
#include "model/entity/usable/combat_fx.h"
#include "model/entity/usable/inventory.h"
#include "model/entity/usable/trap.h"
#include "model/entity/usable/weapon.h"
#include "tests/model/net/local_game.h"
#include "model/world/world.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "support/deviceless_sound.h"
#include "tools/demo_data/entities.h"

namespace data_tour {

class Skirmish {
public:
    static constexpr int32_t realTicks = 3000, turnTicks = 3000, squadHitPoints = 400;

    Skirmish() : world(set.world()), game(world) {}

    void run() {
        // Without the race table (reported by its own step) no body fights.
        if (gameData.getRaceIndex(String("ZEM")) < 0) return;
        BaseAI::registerBehaviours(BaseAI::behaviourTable());
        world.handler = &handler;
        // Every build checks that no item is left held by nobody.
        world.checkHeldItems = true;
        if (!buildMap()) return;
        world.realTime = 1;
        world.seedBase = 88;
        world.tick = 0;
        world.tickTime = 0.0f;
        world.gameMs = 0;
        if (world.players.size() < 3) world.players.resize(3);
        world.players[1].team = 1;
        world.players[1].setSquadMode();
        world.players[2].team = 2;
        world.players[2].setControllerMode();
        for (auto* r : {&world.currentRelations, &world.targetRelations}) {
            (*r)[1][2] = (*r)[2][1] = -1;
            (*r)[2][2] = (*r)[1][1] = 1;
        }
        buildObjects();
        buildSides();
        if (squad.empty() || foes.empty()) {
            tourWarning("skirmish: the set's characters could not be placed");
            return;
        }
        game.client.singleStep = 1;
        world.lastRealMs = world_test::FixedClocks::realMs;
        for (int32_t t = 0; t < realTicks + turnTicks; ++t) step(t);
        options.game.turnBased = 0;
        world.handler = nullptr;
        report();
    }

private:
    SetWorld set;
    World& world;
    DevicelessSound sound;
    world_test::RecordingHandler handler;
    net_test::LocalGame game;
    std::vector<Actor*> squad, foes;
    std::set<std::string> weaponKeys;  // every weapon of the set but the unarmed ones
    std::set<std::string> fired;
    std::set<std::string> deaths;      // the death sequences played
    std::map<std::pair<uint32_t, uint32_t>, int32_t> charges;  // by handle
    bool reloaded = false, pooled = false;
    EntityHandle turnOf;
    int32_t turnSince = 0;

    Entity* load(const std::string& file) { return liveIn(world, EntityRegistry::loadEntityFile(String(file.c_str()))); }

    void lay(const char* tile, int32_t x, int32_t y, int32_t z) {
        MapManager& map = world.map;
        const uint32_t index = map.addTile(String(tile));
        map.loadTile(index);
        if (MapRegion* region = map.regionAt(x >> 8, z >> 8)) {
            auto* o = new MapObjectCore();
            o->init(uint16_t(index), map.tiles[index], Integer3{x, y, z}, 0, 0, 0);
            region->addObject(o);
        }
    }

    // A concrete floor 48 world units a side; a brick wall across it behind
    // the squad (z = 24) with a doorway at x = 0.
    bool buildMap() {
        MapManager& map = world.map;
        if (!map.create(MapBox{-512, 0, -512, 512, 256, 512})) {
            tourWarning("skirmish: the map could not be made");
            return false;
        }
        const int32_t bounds[6] = {-512, 0, -512, 512, 0, 512};
        map.setScaledBounds(bounds);
        for (int32_t x = -96; x < 96; x += 8)
            for (int32_t z = -96; z < 96; z += 8) lay((x + z) % 16 ? "tiles/floor_concrete_1.til" : "tiles/floor_concrete_2.til", x, 0, z);
        for (int32_t x = -96; x < 96; x += 8)
            if (x != 0) lay("tiles/wall_brick_x.til", x, 1, 96);
        lay("tiles/wall_brick_door_x.til", 0, 19, 96);
        map.mapReady = 1;
        return true;
    }

    template <class T = Entity>
    T* place(const std::string& file, float x, float z) {
        auto* e = dynamic_cast<T*>(load(file));
        if (!e) return nullptr;
        e->position = Vec3(x, 0.25f, z);
        e->updateMapBounds();
        return e;
    }

    void buildObjects() {
        std::string door, container;
        for (const demo_data::entities::FileRow& row : demo_data::entities::files()) {
            if (door.empty() && row.className == "Door") door = row.file;
            if (container.empty() && row.className == "Container") container = row.file;
        }
        if (Entity* d = place(door, 1.0f, 24.0f)) d->postLoad();
        if (Entity* c = place(container, -8.0f, 12.0f)) c->postLoad();
        if (auto* mine = place<Trap>("entities/traps/ProximityMine.ent", 6.0f, -6.0f)) mine->postLoad();
    }

    Actor* fighter(const std::string& file, int32_t player, float x, float z) {
        auto* a = dynamic_cast<Actor*>(load(file));
        if (!a) return nullptr;
        a->playerIndex = player;
        a->position = Vec3(x, 0.25f, z);
        a->orientation.lookAt(Vec3(0.0f, 0.0f, player == 1 ? -1.0f : 1.0f));
        a->updateRotation();
        a->setSprite(String());
        a->updateMapBounds();
        world.players[size_t(player)].addMember(a->selfHandle);
        return a;
    }

    void buildSides() {
        for (const demo_data::entities::FileRow& row : demo_data::entities::files())
            if (row.className == "Weapon" && row.file.find("/Punches/") == std::string::npos &&
                row.file.find("/Kicks/") == std::string::npos)
                weaponKeys.insert(row.key);
        const char* members[] = {"zem_01_Stealth", "zem_02_Sniper", "zem_03_SMG", "zem_04_Medic", "zem_05_Trapper",
                                 "zem_06_Grenade"};
        float x = -10.0f;
        for (const char* m : members) {
            // The grenadier stands forward: from the line a throw (about 9
            // units) falls short of the foes, and each of her grenades is
            // thrown one at a time.
            const float z = m == members[5] ? 5.0f : 14.0f;
            if (Actor* a = fighter(std::string("entities/characters/demo/") + m + ".ent", 1, x, z)) {
                if (Entity* old = liveIn(world, a->attached)) old->destroy();
                SentryAI* sentry = SentryAI::create();
                sentry->attached = a->selfHandle;
                a->attached = sentry->selfHandle;
                sentry->setSentryMode(SentryAI::Aggressive);
                // The squad outlasts the fight, so that every weapon it
                // carries gets its turn; the foes die of them.
                a->attributes.recombine();
                a->attributes.derivedBase.derived[Derived::maxHitPoints] +=
                    squadHitPoints - a->attributes.current.derived[Derived::maxHitPoints];
                a->attributes.recombine();
                a->status_.hitPoints = squadHitPoints;
                squad.push_back(a);
            }
            x += 4.0f;
        }
        wave(-14.0f);
    }

    // The opponents in a row across the floor at z.
    void wave(float z) {
        const char* others[] = {"raiders/Raider",        "raiders/RaiderWoman", "raiders/RaiderBoss", "skarn/SkarnBrute",
                                "skarn/SkarnClubber",   "critters/GiantRat",   "critters/GiantRat",  "critters/GiantRat"};
        float x = -14.0f;
        for (const char* o : others) {
            if (Actor* a = fighter(std::string("entities/characters/") + o + ".ent", 2, x, z)) foes.push_back(a);
            x += 4.0f;
        }
    }

    std::vector<EntityHandle> carried(Actor& a) {
        Entity* inventory = liveIn(world, a.inventory);
        return inventory ? inventory->contents() : std::vector<EntityHandle>();
    }

    Actor* nearestFoe(Actor& a, const std::vector<Actor*>& of) {
        Actor* best = nullptr;
        float bestD = 0.0f;
        for (Actor* f : of) {
            if (!liveIn(world, f->selfHandle) || !f->isAlive()) continue;
            const Vec3 d = f->position - a.position;
            const float dd = d.x * d.x + d.z * d.z;
            if (!best || dd < bestD) best = f, bestD = dd;
        }
        return best;
    }

    // A squad member whose weapon in hand has fired takes up one that has
    // not, from the other hand or the pack, reloads an empty one, and
    // attacks the nearest foe.
    void orders(int32_t tick) {
        if (tick % 40 != 5) return;
        for (Actor* a : squad) {
            if (!a->isAlive()) continue;
            // The hand itself: an empty one attacks with the unarmed weapons.
            Entity* held = liveIn(world, a->equipped[a->currentHand]);
            if (!held || fired.count(held->displayName.c_str())) {
                Entity* other = liveIn(world, a->equipped[a->otherHand()]);
                if (other && !fired.count(other->displayName.c_str()) && other->isWeapon()) {
                    game.client.sendOrder(a->selfHandle, CommandRecord::SwapHands);
                    continue;
                }
                // A weapon from the pack goes into an empty hand: a fired
                // one in the hand goes back to the pack first.
                bool equipping = false;
                for (EntityHandle h : carried(*a)) {
                    Entity* e = liveIn(world, h);
                    if (!e || !e->isWeapon() || fired.count(e->displayName.c_str())) continue;
                    if (held)
                        game.client.sendUnequip(a->selfHandle, held->selfHandle);
                    else
                        game.client.sendEquip(a->selfHandle, h, a->currentHand);
                    equipping = true;
                    break;
                }
                if (equipping) continue;
            }
            if (held && held->isWeapon() && held->charges() == 0 && dynamic_cast<Weapon*>(held)->magazineCapacity > 0) {
                for (EntityHandle h : carried(*a))
                    if (Entity* e = liveIn(world, h); e && dynamic_cast<Ammo*>(e)) {
                        game.client.sendReload(a->selfHandle, h);
                        break;
                    }
                continue;
            }
            if (Actor* f = nearestFoe(*a, foes)) game.client.sendAttack(a->selfHandle, f->selfHandle, false, 0, false);
        }
    }

    void watch() {
        for (std::vector<Actor*>* side : {&squad, &foes})
            for (Actor* a : *side) {
                const std::string seq = a->sequenceName.c_str();
                if (seq.find("Attack") != std::string::npos)
                    if (Entity* w = liveIn(world, a->outgoingMessage.weapon)) fired.insert(w->displayName.c_str());
                if (!a->isAlive() && seq.find("Death") != std::string::npos) deaths.insert(seq);
                for (EntityHandle h : {a->equipped[Actor::Hand1], a->equipped[Actor::Hand2]}) {
                    Entity* w = liveIn(world, h);
                    if (!w || !w->isWeapon()) continue;
                    const int32_t now = w->charges();
                    const std::pair<uint32_t, uint32_t> key{h.index, h.stamp};
                    auto it = charges.find(key);
                    if (it != charges.end() && now > it->second) reloaded = true;
                    charges[key] = now;
                }
            }
        if (!pooled)
            for (size_t i = 1; i < world.entityTable.size(); ++i) {
                Entity* e = world.entityTable[i].entity;
                if (e != world.nullEntity && !e->deleted && e->spriteName == CombatFX::bloodPoolSprite) pooled = true;
            }
    }

    void step(int32_t t) {
        if (t == realTicks) {
            // A second wave for the turn-based half.
            wave(-20.0f);
            options.game.turnBased = 1;
            world.startCombat();
        }
        orders(t);
        // The squad member on turn acts a while, then ends its turn.
        if (!world.realTime) {
            const EntityHandle on = world.currentTurnEntity();
            if (on != turnOf) {
                turnOf = on;
                turnSince = t;
            } else if (t - turnSince == 30) {
                for (Actor* m : squad)
                    if (m->selfHandle == on) game.client.sendOrder(on, CommandRecord::EndTurn);
            }
        }
        const int32_t before = world.tick;
        for (int i = 0; i < 8 && world.tick == before; ++i) game.frame(70);
        watch();
    }

    void report() {
        for (const std::string& key : weaponKeys)
            if (!fired.count(key)) tourWarning("skirmish: " + key + " was never fired");
        if (deaths.size() < 3) {
            std::string seen;
            for (const std::string& d : deaths) seen += " " + d;
            tourWarning("skirmish: " + std::to_string(deaths.size()) + " kinds of death:" + seen);
        }
        if (!pooled) tourWarning("skirmish: no blood pool");
        if (!reloaded) tourWarning("skirmish: no reload");
        if (world.unheldItemReports > 0)
            tourWarning("skirmish: " + std::to_string(world.unheldItemReports) + " reports of an item held by nobody");
    }
};

inline void skirmish() { Skirmish().run(); }

inline std::vector<Step> skirmishSteps() { return {{"skirmish (two sides, every weapon, both clocks)", skirmish}}; }

}  // namespace data_tour
