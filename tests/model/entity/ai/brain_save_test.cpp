// Save, load and go on equals go on for brain-led actors: two Controller-led
// raiders walking a waypoint route fight a squad member whose sentry fires
// back. Saved mid-fight as a saved game and loaded into the same World, the
// next 200 ticks give the same sync record of every entity and the same
// generator state after every tick as the run that was never saved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "behaviour_kit.h"
#include "tests/model/entity/entity_test_util.h"
#include "tests/model/entity/estream_test_util.h"
#include "model/entity/ai/sentry_ai.h"
#include "model/world/world-file.h"

namespace {

class BrainSaveTest : public behaviour_test::BehaviourTest {
protected:
    void SetUp() override {
        BehaviourTest::SetUp();
        // A rest plays the posture once and then breathes, as real art does
        // (an actor fires only while it breathes, walks or runs); the shot
        // leaves on the attack's frame one. The sprite a loaded actor of the
        // kit's race selects is the same.
        auto seqs = actor_motion::actorSequences();
        for (auto& q : seqs)
            if (q.name == "Stand") q.steps = {0, 1, 2};
            else if (q.name == "StandAttack") q.steps = {0, -42, 1, 2};
        for (const char* s : {"StandMagiclow", "StandMagichigh", "StandPickup", "StandAttackUnarmedOne", "StandReload"})
            seqs.push_back({s, {0, 1, 2}});
        const std::string sprite = actor_motion::actorSpriteBytes(seqs, 2, 9, 2);
        data.write("actor.spr", sprite);
        data.write("sprites/characters/TribalMale.spr", sprite);
        client.setServer(new world_test::RecordingServer());
        world.seedBase = 777;
        world.tick = 0;
        world.tickTime = 0.0f;
        world.gameMs = 0;
        world.currentRelations[raiders][raiders] = world.targetRelations[raiders][raiders] = 1;
        for (float x : {-6.0f, -4.0f}) {
            Actor* g = member(raiders, x, 6.0f);
            g->itemType = "ZEM";
            arm(*g, weapon(behaviour_test::rifleMode));
            sturdy(*g);
            guards.push_back(g);
        }
        WayPoint* west = waypoint("route", 0, "1", -6.0f, 4.0f);
        WayPoint* east = waypoint("route", 1, "0", 6.0f, 4.0f);
        west->pauseTime = east->pauseTime = 3.0f;
        west->action = "Look Around";
        controllerOf(raiders)->moveWaypoints(String("route"));
        intruder = member(human, 0.0f, -6.0f);
        intruder->itemType = "ZEM";
        sturdy(*intruder);
        arm(*intruder, weapon(behaviour_test::rifleMode));
        if (Entity* old = world.entityFromHandle(intruder->attached); old != world.nullEntity) old->destroy();
        SentryAI* sentry = SentryAI::create();
        sentry->attached = intruder->selfHandle;
        intruder->attached = sentry->selfHandle;
        sentry->setSentryMode(SentryAI::Aggressive);
    }
    // Hit points enough for the whole fight.
    // Skilled, with hit points enough for the whole fight, both through
    // its base block (which a saved game keeps), wearing the sprite its
    // race picks, as a loaded actor does.
    static void sturdy(Actor& a) {
        a.attributes.setRace(a.itemType, false);
        a.attributes.recombine();
        Attributes record = a.baseAttributes();
        for (int32_t i = 0; i < Skills::count; ++i) record.skills[i] += 80 - a.attributes.current.skills[i];
        record.derived[Derived::maxHitPoints] += 1000 - a.attributes.current.derived[Derived::maxHitPoints];
        a.applyAttributes(record);
        a.status_.hitPoints = 1000;
        EXPECT_TRUE(a.setSprite(String()));
        a.updateMapBounds();
    }

    void tick() {
        client.singleStep = 1;
        world.frame(world.lastRealMs, &client, nullptr);
        client.singleStep = 0;
    }
    // Every live slot's sync record, then the generator.
    std::vector<std::string> state() {
        std::vector<std::string> out;
        for (size_t i = 1; i < world.entityTable.size(); ++i) {
            Entity* e = world.entityTable[i].entity;
            if (!e || e == world.nullEntity || e->deleted) {
                out.push_back("gone");
                continue;
            }
            out.push_back(std::string(e->getClassType().name().c_str()) + " " +
                          entity_test::writtenBy([&](BOStream& o) { EXPECT_TRUE(e->writeSyncState(o)); }));
        }
        out.push_back("seed " + std::to_string(world.randomState.seed()) + " ms " + std::to_string(world.gameMs));
        return out;
    }
    std::vector<std::vector<std::string>> goOn(int32_t ticks) {
        std::vector<std::vector<std::string>> out;
        for (int32_t i = 0; i < ticks; ++i) {
            tick();
            out.push_back(state());
        }
        return out;
    }
    // Every live entity's saved-game record, slot by slot.
    std::vector<std::string> records() {
        std::vector<std::string> out;
        worldSavedGame = true;
        for (size_t k = 1; k < world.entityTable.size(); ++k) {
            Entity* e = world.entityTable[k].entity;
            out.push_back(e && e != world.nullEntity
                              ? entity_test::writtenBy([&](BOStream& o) { EXPECT_TRUE(e->writeStream(o)); })
                              : std::string("-"));
        }
        return out;
    }
    std::string fileOf(bool savedGame) { return world_test::worldFileOf(world, savedGame, &client); }
    bool load(const std::string& bytes) { return world_test::loadSavedGame(world, bytes, &client); }

    std::vector<Actor*> guards;
    Actor* intruder = nullptr;
    world_test::ScriptedClient client;
};

TEST_F(BrainSaveTest, ARaiderSavedMidFightPlaysOnAsTheGameItWasSavedFrom) {
    // Into the fight: the guards have seen the intruder and fired.
    goOn(300);
    BaseAI* mind = brainOf(guards[0]);
    ASSERT_NE(mind, nullptr);
    ASSERT_EQ(mind->target, intruder->selfHandle);
    ASSERT_LT(intruder->hitPoints(), 1000);
    const auto hitPoints = [&] { return intruder->hitPoints() + guards[0]->hitPoints() + guards[1]->hitPoints(); };
    const int32_t hurt = hitPoints();

    worldFileName = "missions/m.msn";
    data.write("missions/m.msn", fileOf(false));
    const std::string save = fileOf(true);
    // Every entity's saved record reads back as it was written.
    const std::vector<std::string> before = records();
    const auto played = goOn(200);
    const int32_t hurtAfter = hitPoints();
    ASSERT_TRUE(load(save));
    EXPECT_EQ(records(), before);
    world.map.mapReady = 1;
    const auto reloaded = goOn(200);
    ASSERT_EQ(reloaded.size(), played.size());
    // The fight went on after the save: somebody was hit again.
    EXPECT_LT(hurtAfter, hurt);
    for (size_t t = 0; t < played.size(); ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(reloaded[t].size(), played[t].size());
        bool same = true;
        for (size_t k = 0; k < played[t].size(); ++k)
            if (reloaded[t][k] != played[t][k]) {
                ADD_FAILURE() << "tick " << t << ", slot " << k + 1 << ": " << played[t][k].substr(0, 10);
                same = false;
            }
        if (!same) break;
    }
}

}  // namespace
