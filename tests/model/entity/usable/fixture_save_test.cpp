// Save, then go on, equals go on: a World with armed traps of four kinds, a
// sneaking actor, a waypoint and a radiation area among hostile sides is
// saved as a saved game (its mission file behind it), played on, then loaded
// from the save and played on again with the same scripted events. Every
// tick of the two runs must agree in the fixtures' saved-game records and in
// the whole saved game built after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/model/entity/entity_test_util.h"
#include "tests/model/entity/estream_test_util.h"
#include "tests/model/entity/usable/usable_kit.h"
#include "tests/model/entity/ai/brain_test_kit.h"
#include "model/entity/usable/breakable.h"
#include "model/entity/usable/sneak.h"
#include "model/entity/usable/trap.h"
#include "model/entity/usable/waypoint.h"
#include "model/world/world-file.h"
#include "tools/world_file.h"

namespace {

class FixtureSaveTest : public brain_test::AIWorldTest {
protected:
    usable_test::HeldItemsChecked heldItems{world};
    void SetUp() override {
        AIWorldTest::SetUp();
        data.write("mine.spr", actor_motion::actorSpriteBytes({{"default", {0, -4}}}, 2, 1, 2));
        // The sprite a loaded actor of the kit's race selects.
        data.write("sprites/characters/TribalMale.spr",
                   actor_motion::actorSpriteBytes(actor_motion::actorSequences(), 2, 9, 2));
        client.setServer(new world_test::RecordingServer());
        // The frame loop's clock and the tick count agree, as in a running game.
        world.tick = 1430;
        world.tickTime = float(double(world.tick) * double(world.tickLength));
        world.gameSeconds = world.tickTime;
        world.gameMs = 100100;
    }

    // Statistics through the base block and the sprite the actor's race
    // picks, as a loaded actor has them.
    Actor* person(int32_t player, float x, float z) {
        Actor* a = member(player, x, z);
        a->attributes.setRace(a->itemType, false);  // as loading sets it
        EXPECT_TRUE(a->setSprite(String()));
        a->updateMapBounds();
        return a;
    }
    static void setSkill(Actor& a, int32_t skill, int32_t value) {
        Attributes record = a.baseAttributes();
        record.skills[skill] = value;
        a.applyAttributes(record);
    }
    static void givePerk(Actor& a, int32_t perk) {
        Attributes record = a.baseAttributes();
        record.perks[perk] = 1;
        a.applyAttributes(record);
    }
    Trap* trapAt(const char* kind, float x, float z) {
        auto* t = usable_test::made<Trap>("Trap");
        t->itemType = kind;
        t->baseDamage = "explode";
        t->minDamage = 2;
        t->maxDamage = 6;
        t->position = Vec3(x, 1.0f, z);
        EXPECT_TRUE(t->setSprite(String("mine.spr")));
        t->updateMapBounds();
        return t;
    }
    static void moveTo(Entity& e, const Vec3& p) {
        e.position = p;
        e.updateMapBounds();
    }
    // Sneaking: the link resolves to a live Sneak.
    static bool sneaking(Actor& a) { return usable_test::as<Sneak>(a.sneakLink) != nullptr; }
    Entity* at(uint16_t index) { return world.entityTable.at(index).entity; }
    Actor* actorAt(uint16_t index) { return dynamic_cast<Actor*>(at(index)); }

    std::string fileOf(bool savedGame) { return world_test::worldFileOf(world, savedGame, &client); }
    // Loaded, and then read on as the game's start leaves it (the World's
    // start ends the reading of a saved game).
    bool load(const std::string& bytes) {
        const bool loaded = world_test::loadSavedGame(world, bytes, &client);
        worldSavedGame = false;
        return loaded;
    }

    // The sync state of the entity in the table slot ("gone" for none).
    std::string stateAt(uint16_t index) {
        Entity* e = at(index);
        if (e == world.nullEntity || e->deleted) return "gone";
        return entity_test::writtenBy([&](BOStream& out) { EXPECT_TRUE(e->writeSyncState(out)); });
    }

    // The entity's record as a saved game writes it ("gone" for none).
    std::string savedRecordAt(uint16_t index) {
        Entity* e = at(index);
        if (e == world.nullEntity || e->deleted) return "gone";
        const bool was = worldSavedGame;
        worldSavedGame = true;
        std::string r = usable_test::recordOf(*e);
        worldSavedGame = was;
        return r;
    }
    // The names of the keys whose values differ between two records.
    static std::string keysDiffering(const std::string& a, const std::string& b) {
        if (a == "gone" || b == "gone") return a == b ? "" : "one is gone";
        const auto ka = estream_test::parse(a), kb = estream_test::parse(b);
        std::string out = ka.size() == kb.size() ? "" : "key count;";
        for (size_t q = 0; q < std::min(ka.size(), kb.size()); ++q)
            if (ka[q].name != kb[q].name || ka[q].data != kb[q].data) out += " " + ka[q].name;
        return out;
    }

    // What one tick leaves: the fixtures' sync states and saved-game
    // records, the game clock, and the actors' doses, sneaking and hit
    // points, the traps left and the trigger-mine list. The sides are
    // hostile: brain-led actors reload exactly, so their draws, and what a
    // roll decides, go on as in the game saved.
    struct Tick {
        std::vector<std::string> states;
        std::vector<std::string> records;
        std::vector<std::string> game;  // the sections of the saved game built after the tick
        uint64_t gameMs = 0;
        std::vector<int64_t> readings;
        bool operator==(const Tick&) const = default;
    };
    // Runs the ticks from the World's clock; the script acts before the
    // tick of its number.
    std::vector<Tick> goOn(int32_t ticks, const std::map<int32_t, std::function<void()>>& script,
                           const std::function<std::vector<int64_t>()>& read) {
        std::vector<Tick> out;
        uint64_t now = world_test::FixedClocks::realMs;
        world.map.mapReady = 1;
        world.lastRealMs = now;
        for (int32_t i = 0; i < ticks; ++i) {
            if (auto it = script.find(i); it != script.end()) it->second();
            now += 70;
            world.frame(now, &client, nullptr);
            Tick t;
            for (uint16_t i : fixtures) t.states.push_back(stateAt(i));
            for (uint16_t i : fixtures) t.records.push_back(savedRecordAt(i));
            t.gameMs = world.gameMs;
            const world_file::Sections g = world_file::sectionsOf(world, true, &client);
            t.game = {g.saveHead, g.entities, g.zones, g.teams, g.timers, g.vars, g.target, g.current, g.speech,
                      g.objectives, g.triggers};
            t.game.insert(t.game.end(), g.players.begin(), g.players.end());
            t.readings = read();
            out.push_back(std::move(t));
        }
        return out;
    }

    world_test::ScriptedClient client;
    std::vector<uint16_t> fixtures;  // table slots of the fixtures compared whole
};

TEST_F(FixtureSaveTest, ASavedGamePlaysOnAsTheGameItWasSavedFrom) {
    Actor* layer = person(human, 0.0f, 0.0f);
    givePerk(*layer, Perks::demolitionExpert);

    // An armed Timer Mine 10 s from now, with a victim beside it.
    Trap* timer = trapAt("Timer Mine", 8.0f, 0.0f);
    timer->radius = 3.0f;
    timer->setTimer(layer->selfHandle, 10.0f);
    ASSERT_EQ(timer->detonationTime, int64_t(world.gameMs) + 10000);
    Actor* byTimer = person(raiders, 9.0f, 0.0f);
    // A Proximity Mine watching; a raider walks onto it after the save.
    Trap* watch = trapAt("Proximity Mine", -8.0f, 0.0f);
    watch->arm(layer->selfHandle, EntityHandle());
    Actor* walker = person(raiders, -8.0f, 40.0f);
    // An Item Trap on a crate; a careless raider handles the crate.
    auto* crate = usable_test::made<Breakable>("Breakable");
    crate->condition.hitPoints = 1000;
    crate->position = Vec3(0.0f, 1.0f, 8.0f);
    ASSERT_TRUE(crate->setSprite(String("mine.spr")));
    crate->updateMapBounds();
    Trap* onCrate = trapAt("Item Trap", 0.0f, 40.0f);
    onCrate->arm(layer->selfHandle, crate->selfHandle);
    Actor* careless = person(raiders, 1.0f, 8.0f);
    setSkill(*careless, Skills::traps, 0);
    // A Trigger Mine in the World's list, fired by frequency after the save.
    Trap* remote = trapAt("Trigger Mine", 0.0f, -8.0f);
    remote->radius = 3.0f;
    remote->setCounter(layer->selfHandle, 5);
    Actor* byRemote = person(raiders, 0.5f, -8.5f);
    // A sneaker out of everybody's sight: its tests keep their times.
    Actor* sneaker = person(human, 30.0f, 0.0f);
    setSkill(*sneaker, Skills::sneak, 100);
    sneaker->setSneaking(true);
    ASSERT_TRUE(sneaking(*sneaker));
    // A waypoint, and a radiation area with an actor at its rim.
    auto* way = usable_test::made<WayPoint>("WayPoint");
    way->index = 3;
    way->nextList = "4 5";
    way->action = "look";
    way->pauseTime = 2.5f;
    moveTo(*way, Vec3(-30.0f, 1.0f, -30.0f));
    auto* area = usable_test::made<Radiation>("Radiation");
    area->radius = 3.0f;
    area->level = 60.0f;
    moveTo(*area, Vec3(-30.0f, 1.0f, 0.0f));
    Actor* rim = person(human, -27.1f, 0.0f);

    const uint16_t iTimer = timer->selfHandle.index,
                   iByTimer = byTimer->selfHandle.index, iWatch = watch->selfHandle.index,
                   iWalker = walker->selfHandle.index, iCrate = crate->selfHandle.index,
                   iOnCrate = onCrate->selfHandle.index, iCareless = careless->selfHandle.index,
                   iRemote = remote->selfHandle.index, iByRemote = byRemote->selfHandle.index,
                   iSneaker = sneaker->selfHandle.index,
                   iWay = way->selfHandle.index, iRim = rim->selfHandle.index;
    fixtures = {iTimer, iWatch, iOnCrate, iRemote, iCrate, sneaker->sneakLink.index, iWay, area->selfHandle.index};

    // Four seconds of play: the first sneak test and the first dose are done,
    // the next ones are due later.
    goOn(57, {}, [] { return std::vector<int64_t>(); });
    ASSERT_TRUE(sneaking(*sneaker));
    const uint64_t sneakTest = usable_test::liveEntity(sneaker->sneakLink)->nextGameThink;
    ASSERT_GT(sneakTest, world.gameMs);  // due after the save
    const int32_t firstDose = rim->status_.radPoints;
    ASSERT_GT(firstDose, 0);
    ASSERT_EQ(std::count(world.triggerMines.begin(), world.triggerMines.end(), remote->selfHandle), 1);

    worldFileName = "missions/m.msn";
    data.write("missions/m.msn", fileOf(false));
    const std::string save = fileOf(true);
    auto trapLive = [&](uint16_t i) { return int64_t(dynamic_cast<Trap*>(at(i)) != nullptr && !at(i)->deleted); };
    auto read = [&] {
        std::vector<int64_t> r;
        for (uint16_t i : {iByTimer, iWalker, iCareless, iByRemote, iRim}) {
            Actor* a = actorAt(i);
            r.push_back(a ? a->status_.radPoints : -1);
        }
        for (uint16_t i : {iTimer, iWatch, iOnCrate, iRemote}) r.push_back(trapLive(i));
        Actor* s = actorAt(iSneaker);
        r.push_back(s ? int64_t(sneaking(*s)) : -1);
        r.push_back(int64_t(world.triggerMines.size()));
        for (uint16_t i : {iByTimer, iWalker, iCareless, iByRemote, iRim}) {
            Actor* a = actorAt(i);
            r.push_back(a ? a->status_.hitPoints : -1);
        }
        return r;
    };
    const std::map<int32_t, std::function<void()>> script{
        {20, [&] { moveTo(*actorAt(iWalker), Vec3(-8.0f, 1.0f, 0.5f)); }},
        {30, [&] { actorAt(iCareless)->checkItemTrap(at(iCrate)->selfHandle); }},
        {40, [&] { world.fireTriggerMines(5); }},
    };
    const std::vector<Tick> played = goOn(200, script, read);

    // The game went somewhere: every fixture acted after the save.
    const std::vector<int64_t>& last = played.back().readings;
    EXPECT_EQ(last[5], 0);  // the timer went off
    EXPECT_LT(actorAt(iByTimer)->status_.hitPoints, 10);  // and hurt its neighbour
    EXPECT_EQ(last[6], 0);  // the walker set off the proximity mine
    EXPECT_EQ(last[8], 0);  // the trigger mine went off
    EXPECT_EQ(last[9], 1);  // nobody saw the sneaker
    EXPECT_GE(usable_test::liveEntity(sneaker->sneakLink)->nextGameThink, sneakTest + Sneak::testInterval);
    EXPECT_EQ(last[10], 0);  // the list is empty
    EXPECT_GT(last[4], firstDose);  // a second dose
    struct Route {
        int32_t index;
        String next, action;
        float pause;
        uint16_t flags;
    } before{way->index, way->nextList, way->action, way->pauseTime, way->tileFlags};

    ASSERT_TRUE(load(save));
    auto* wayBack = dynamic_cast<WayPoint*>(at(iWay));
    ASSERT_NE(wayBack, nullptr);
    EXPECT_EQ(wayBack->index, before.index);
    EXPECT_EQ(wayBack->nextList, before.next);
    EXPECT_EQ(wayBack->action, before.action);
    EXPECT_EQ(wayBack->pauseTime, before.pause);
    EXPECT_EQ(wayBack->tileFlags, before.flags);
    ASSERT_TRUE(sneaking(*actorAt(iSneaker)));
    EXPECT_EQ(actorAt(iRim)->status_.radPoints, firstDose);

    const std::vector<Tick> reloaded = goOn(200, script, read);
    ASSERT_EQ(reloaded.size(), played.size());
    for (size_t i = 0; i < played.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reloaded[i].readings, played[i].readings);
        EXPECT_EQ(reloaded[i].gameMs, played[i].gameMs);
        for (size_t k = 0; k < std::min(reloaded[i].game.size(), played[i].game.size()); ++k)
            EXPECT_TRUE(reloaded[i].game[k] == played[i].game[k]) << "section " << k << " of the saved game differs";
        for (size_t k = 0; k < fixtures.size(); ++k) {
            EXPECT_TRUE(reloaded[i].states[k] == played[i].states[k]) << "fixture in slot " << fixtures[k];
            EXPECT_TRUE(reloaded[i].records[k] == played[i].records[k])
                << "saved record of the fixture in slot " << fixtures[k] << ":"
                << keysDiffering(played[i].records[k], reloaded[i].records[k]);
        }
        if (!(reloaded[i] == played[i])) break;  // the first tick that differs tells it
    }
}

}  // namespace
