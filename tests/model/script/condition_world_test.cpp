// The conditions on real entities: doors opened through their script
// state, a weapon's fire modes, actors' hit points, and a mission on the
// real World whose script waits for a place, sight, a door, a weapon mode,
// the exit grids and the recorded dialog, saved and read back before it runs.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/model/entity/usable/usable_object_kit.h"
#include "model/entity/usable/weapon.h"
#include "tests/model/net/net_test_kit.h"
#include "script_test_kit.h"
#include "support/warning_capture.h"

namespace condition_world_test {

using namespace script_test;

class WorldConditions : public usable_object::UsableObjectTest {
protected:
    // A weapon of the tag with fire modes of these animation names; an
    // empty name leaves the mode disabled.
    Weapon* weapon(const char* tag, std::initializer_list<const char*> animations) {
        auto* w = usable_test::made<Weapon>("Weapon");
        int32_t i = 0;
        for (const char* name : animations) {
            WeaponMode& m = w->modes[i++];
            m.enable = *name ? 1 : 0;
            m.animationName = *name ? name : "Burst";
        }
        w->tagName = tag;
        world.addTag(String(tag), w->selfHandle);
        return w;
    }
};

TEST_F(WorldConditions, ObjectScriptStateOfDoorsSharingATag) {
    Door* doors[3] = {door(10.0f, 0.0f, "gate"), door(20.0f, 0.0f, "gate"), door(30.0f, 0.0f, "gate")};
    for (Door* d : doors) world.addTag(String("gate"), d->selfHandle);
    ConditionObjectScriptState open;
    open.unit = String("gate");
    ConditionObjectScriptState shut;
    shut.unit = String("gate");
    shut.state = false;
    EXPECT_FALSE(open.test());
    EXPECT_TRUE(shut.test());
    doors[1]->setScriptState(1);
    ASSERT_EQ(doors[1]->scriptState(), 1);
    EXPECT_TRUE(open.test());
    EXPECT_TRUE(shut.test());  // the other two are still shut
}

TEST_F(WorldConditions, WeaponModeIs) {
    // Single, Burst, a disabled mode, and a mode animated as "Reload".
    Weapon* rifle = weapon("rifle", {"Single", "Burst", "", "Reload"});
    ConditionWeaponModeEquals burst;
    burst.weapon = String("rifle");
    burst.mode = String("Burst");
    ConditionWeaponModeEquals reload;
    reload.weapon = String("rifle");
    reload.mode = String("Reload");
    EXPECT_FALSE(burst.test());
    EXPECT_FALSE(reload.test());
    rifle->stepMode(false);
    ASSERT_EQ(rifle->mode, 1);
    EXPECT_TRUE(burst.test());
    // A disabled current mode (whose own animation is "Burst") is "Reload".
    rifle->mode = 2;
    EXPECT_FALSE(burst.test());
    EXPECT_TRUE(reload.test());
    rifle->mode = 3;
    EXPECT_TRUE(reload.test());
    // One of several entities of the tag is enough.
    rifle->mode = 0;
    Weapon* second = weapon("rifle", {"Single", "Burst"});
    second->mode = 1;
    EXPECT_TRUE(burst.test());
}

TEST_F(WorldConditions, QuantityOfUnitsAveragesHitPoints) {
    Actor* a = member(human, 2.0f);
    Actor* b = member(human, 4.0f);
    for (Actor* x : {a, b}) {
        setDerived(*x, Derived::maxHitPoints, 40);
        x->tagName = "pair";
        world.addTag(String("pair"), x->selfHandle);
    }
    a->status_.hitPoints = 20;  // 50 %
    b->status_.hitPoints = 30;  // 75 %
    ConditionQuantityCheckUnit unit;
    unit.unit = String("pair");
    unit.check.type = QuantityType{String("Attribute"), String("hitPoints")};
    for (int16_t n : {61, 62, 63}) {
        unit.check.has = QualifiedNumber{2, n, n};
        EXPECT_EQ(unit.test(), n == 62) << n;
    }
    // Any other quantity sums.
    unit.check.type = QuantityType{String("Alive"), String()};
    unit.check.has = QualifiedNumber{2, 2, 2};
    EXPECT_TRUE(unit.test());
}

}  // namespace condition_world_test

// ---- A mission on the real World ----

namespace condition_world_test {

template <class C>
std::unique_ptr<Trigger> setting(const char* variable, std::unique_ptr<C> condition) {
    auto set = std::make_unique<ActionSetVariable>();
    set->variable = String(variable);
    set->value = String("1");
    return triggerOf(props(std::move(condition), std::move(set)), false, variable);
}

// Human player 1's "hero" (carrying the "rifle") and "mate" stand near the
// door "gate"; raider player 2's "enemy" stands behind a wall. The yard,
// the exit grids and the open ground are apart from each other.
class ConditionMission : public WorldConditions {
protected:
    static constexpr const char* variables[] = {"yard", "seen", "gate", "burst", "exit", "inv"};

    void buildMission() {
        Actor* hero = tagged(member(human, 0.0f, 0.0f), "hero");
        tagged(member(human, -2.0f, 0.0f), "mate");
        Actor* enemy = tagged(member(raiders, 8.0f, 0.0f), "enemy");
        // In sight but for the wall: x 3 to 4, z -10 to 10.
        ASSERT_EQ(world.players[human].canSeeEntity(enemy->selfHandle, true), 1);
        wall(MapBox{12, 4, -40, 16, 40, 40});
        world.sightCache.entries.clear();
        ASSERT_NE(world.players[human].canSeeEntity(enemy->selfHandle, true), 1);
        tagged(door(10.0f, 10.0f, "gate"), "gate");
        auto* rifle = usable_test::made<Weapon>("Weapon");
        rifle->modes[0].enable = rifle->modes[1].enable = 1;
        rifle->modes[0].animationName = "Single";
        rifle->modes[1].animationName = "Burst";
        tagged(rifle, "rifle");
        EntityHandle displaced;
        ASSERT_EQ(hero->equip(rifle->selfHandle, displaced, Actor::Hand1).flags, 0u);
        ASSERT_NE(route_table::placeBlock(world.map, MapBox{-80, 0, -80, -60, 4, -60}, 0x100), nullptr);
        Zone yard;
        yard.name = String("yard");
        yard.boxMin = Vec3(20.0f, 0.0f, 20.0f);
        yard.boxMax = Vec3(24.0f, 8.0f, 24.0f);
        world.zones.push_back(yard);

        auto inYard = std::make_unique<ConditionQuantityCheckPlayer>();
        inYard->players.player = human;
        inYard->check.has = QualifiedNumber{1, 0, 0};
        inYard->check.type = QuantityType{String("Alive"), String()};
        inYard->check.location = String("yard");
        world.triggers.addTrigger(setting("yard", std::move(inYard)));
        auto see = std::make_unique<ConditionCanSee>();
        see->seers.player = human;
        see->seen.player = raiders;
        world.triggers.addTrigger(setting("seen", std::move(see)));
        auto gate = std::make_unique<ConditionObjectScriptState>();
        gate->unit = String("gate");
        world.triggers.addTrigger(setting("gate", std::move(gate)));
        auto burst = std::make_unique<ConditionWeaponModeEquals>();
        burst->weapon = String("rifle");
        burst->mode = String("Burst");
        world.triggers.addTrigger(setting("burst", std::move(burst)));
        auto exit = std::make_unique<ConditionAllAliveAtExitGrids>();
        exit->players.player = human;
        world.triggers.addTrigger(setting("exit", std::move(exit)));
        auto inv = std::make_unique<ConditionGUIOpen>();
        inv->gui = String("Inv");
        world.triggers.addTrigger(setting("inv", std::move(inv)));
        ASSERT_TRUE(world.save(String("missions/conditions.msn"), nullptr, false, nullptr));
    }

    template <class T>
    T* tagged(T* e, const char* tag) {
        e->tagName = tag;
        world.addTag(String(tag), e->selfHandle);
        return e;
    }
    Entity* find(const char* tag) {
        std::vector<EntityHandle> handles;
        world.findByName(String(tag), handles);
        EXPECT_EQ(handles.size(), 1u) << tag;
        return handles.empty() ? nullptr : world.entityFromHandle(handles[0]);
    }
    static void moveTo(Entity* e, float x, float z) {
        e->position = Vec3(x, 1.0f, z);
        e->updateMapBounds();
    }

    // The mission read back from its file, played frame by frame through a
    // local game: what happens at which tick, and the tick each variable
    // was first set at.
    struct Run {
        std::map<std::string, int32_t> eventAt, setAt;
    };
    Run play() {
        Run r;
        EXPECT_TRUE(world.loadFile(String("missions/conditions.msn"), true, nullptr, false, nullptr));
        EXPECT_EQ(world.triggers.triggerCount(), 6u);
        // The squads form from the actors placed, as at every mission start.
        EXPECT_TRUE(world.startMission());
        Entity* hero = find("hero");
        Entity* mate = find("mate");
        Entity* enemy = find("enemy");
        Entity* gate = find("gate");
        Entity* rifle = find("rifle");
        if (!hero || !mate || !enemy || !gate || !rifle) return r;
        net_test::LocalGame game(world);
        auto event = [&](const char* name) { r.eventAt[name] = int32_t(world.tick); };
        for (int32_t frame = 0; frame < 200; ++frame) {
            switch (frame) {
                case 20: moveTo(mate, 22.0f, 22.0f), event("yard"); break;
                case 45: moveTo(enemy, 0.0f, 12.0f), event("seen"); break;
                case 70: gate->setScriptState(1), event("gate"); break;
                case 95: rifle->stepMode(false), event("burst"); break;
                case 120: {
                    // Every member, the door kit's user too, one after another.
                    world.exitGrids = 1;
                    float at = -19.5f;
                    for (EntityHandle h : world.players[human].members) moveTo(world.entityFromHandle(h), at += 1.0f, -18.0f);
                    event("exit");
                    break;
                }
                case 150: {
                    EXPECT_TRUE(game.client.sendInterfaceEvent(5, 1, 0, EntityHandle()));
                    // Sent, not yet executed: not open for the script.
                    ConditionGUIOpen inv;
                    inv.gui = String("Inv");
                    EXPECT_FALSE(inv.test());
                    break;
                }
                default: break;
            }
            game.frame();
            if (interfaceEvents.dialogMode == 1 && !r.eventAt.count("inv")) event("inv");
            for (const char* v : variables)
                if (!r.setAt.count(v) && world.vars.get(String(v)) == String("1")) r.setAt[v] = int32_t(world.tick);
        }
        EXPECT_FALSE(game.client.failed());
        return r;
    }
};

TEST_F(ConditionMission, EachTriggerFiresAtTheFirstPollAfterItsEvent) {
    buildMission();
    const Run first = play();
    for (const char* v : variables) {
        SCOPED_TRACE(v);
        ASSERT_TRUE(first.eventAt.count(v));
        ASSERT_TRUE(first.setAt.count(v));
        // Polled every 15 ticks: after the event, within one poll cycle.
        EXPECT_GE(first.setAt.at(v), first.eventAt.at(v));
        EXPECT_LE(first.setAt.at(v), first.eventAt.at(v) + 15);
    }
    const Run second = play();
    EXPECT_EQ(second.eventAt, first.eventAt);
    EXPECT_EQ(second.setAt, first.setAt);
}

}  // namespace condition_world_test
