#pragma once
// The brain and Controller tests' kit: an AI table written at test time
// into the game data (taken out again when the test ends), real actors on a
// floor made with the map manager, players and teams set by the test, and
// recording behaviours in the rows of the behaviour table (all but the two
// trap rows, which the core's own tests run; the table comes back as it was
// when the test ends).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/entity/ai/ai_table.h"
#include "tests/model/entity/actor/actor_motion_kit.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/ai/controller.h"
#include "model/entity/usable/waypoint.h"
#include "tests/model/world/world_test_kit.h"
#include "tests/model/entity/usable/usable_kit.h"
#include "tools/path_routes.h"

namespace brain_test {

// What the recording behaviours answer and what they were asked.
struct Recorder {
    std::vector<std::string> calls;  // "<name> start" / "<name> step"
    float start[BaseAI::behaviourCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    float step[BaseAI::behaviourCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    static Recorder& get() {
        static Recorder r;
        return r;
    }
};
template <int I>
float recordStart(BaseAI&, float) {
    Recorder& r = Recorder::get();
    r.calls.push_back(std::string(BaseAI::behaviourTable()[I].name) + " start");
    return r.start[I];
}
template <int I>
float recordStep(BaseAI&, float) {
    Recorder& r = Recorder::get();
    r.calls.push_back(std::string(BaseAI::behaviourTable()[I].name) + " step");
    return r.step[I];
}

// Puts the recorders into every row but the trap rows while it lives.
class RecordingBehaviours {
public:
    RecordingBehaviours() : saved_(BaseAI::behaviourTable()) {
        Recorder::get() = Recorder();
        fill<0>();
    }
    ~RecordingBehaviours() { BaseAI::behaviourTable() = saved_; }
    RecordingBehaviours(const RecordingBehaviours&) = delete;
    RecordingBehaviours& operator=(const RecordingBehaviours&) = delete;

private:
    template <int I>
    void fill() {
        if constexpr (I < BaseAI::behaviourCount) {
            BaseAI::Behaviour& row = BaseAI::behaviourTable()[I];
            if (I != 6 && I != 7) {
                row.start = &recordStart<I>;
                row.step = &recordStep<I>;
            }
            fill<I + 1>();
        }
    }
    BaseAI::BehaviourTable saved_;
};

// Players: 0 "Scenery", 1 "Human" (team 1), 2 the raiders (team 2,
// Controller-led), 3 the locals (team 3, Controller-led). Raiders and
// humans are enemies both ways; locals are neutral to all.
class AIWorldTest : public actor_motion::ActorMotionTest {
protected:
    static constexpr int32_t human = 1, raiders = 2, locals = 3;

    void SetUp() override {
        ActorMotionTest::SetUp();
        AITableGuard::apply(aiTable);
        ASSERT_NE(route_table::placeBlock(world.map, MapBox{-480, 0, -480, 480, 4, 480}), nullptr);
        world.map.boundsRect = MapBoundsRect{-128.0f, -128.0f, 128.0f, 128.0f};
        world.players.resize(4);
        for (int32_t i = 1; i < 4; ++i) world.players[size_t(i)].team = uint16_t(i);
        world.players[human].setSquadMode();
        world.players[raiders].setControllerMode();
        world.players[locals].setControllerMode();
        // The relations the World drifts toward too, or a scene running for
        // a while sees the enemies make peace.
        for (auto* r : {&world.currentRelations, &world.targetRelations}) (*r)[human][raiders] = (*r)[raiders][human] = -1;
        world.tickTime = 100.0f;
        world.gameMs = 100000;
    }

    Controller* controllerOf(int32_t player) {
        EntityHandle h = world.players[size_t(player)].controller;
        return dynamic_cast<Controller*>(world.entityFromHandle(h));
    }
    static BaseAI* brainOf(Actor* a) {
        EntityHandle h = a->attached;
        return dynamic_cast<BaseAI*>(theWorld->entityFromHandle(h));
    }
    // A standing actor of the player at (x, z); a Controller-led player's
    // member gets its brain bound to the nature.
    Actor* member(int32_t player, float x, float z = 0.0f, const char* nature = "Soldier") {
        Actor* a = standingActor(x, z);
        a->playerIndex = player;
        setStat(*a, Stats::perception, 6);
        if (BaseAI* b = brainOf(a)) {
            b->nature = nature;
            b->postLoad();
        }
        world.players[size_t(player)].addMember(a->selfHandle);
        return a;
    }
    static void setStat(Actor& a, int32_t stat, int32_t value) {
        Attributes record = a.baseAttributes();
        record.stats[stat] = value;
        a.applyAttributes(record);
    }
    // A waypoint of the route tag at (x, z): its index, its next list;
    // placed on the map unless asked not to.
    WayPoint* waypoint(const char* tag, int32_t index, const char* next, float x, float z, bool placed = true) {
        auto* w = usable_test::made<WayPoint>("WayPoint");
        w->tagName = tag;
        w->index = index;
        w->nextList = next;
        w->position = Vec3(x, 1.0f, z);
        w->bounds = MapBox{0, 0, 0, 2, 2, 2};
        if (placed) w->updateMapBounds();
        world.addTag(String(tag), w->selfHandle);
        return w;
    }

    // A wall block (map units) between points, for lines of sight.
    void wall(const MapBox& box) { ASSERT_NE(route_table::placeBlock(world.map, box), nullptr); }

    AITableGuard table;
    RecordingBehaviours behaviours;
};

}  // namespace brain_test
