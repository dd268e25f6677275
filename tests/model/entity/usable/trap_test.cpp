// Traps and mines against real actors on a floor: streams and answers,
// laying, the watch, the timer, the skills, the blast and its chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "model/text/language.h"
#include "tests/model/entity/estream_test_util.h"
#include "tests/model/entity/usable/fixture_clock.h"
#include "tests/model/entity/usable/usable_kit.h"
#include "model/core/action_result.h"
#include "tests/model/entity/ai/brain_test_kit.h"
#include "model/entity/usable/breakable.h"
#include "model/entity/usable/light.h"
#include "model/entity/usable/trap.h"
#include "model/entity/usable/trap_trigger.h"
#include "model/world/world-file.h"
#include "support/warning_capture.h"
#include "tools/sprite_file.h"

namespace {

// Fixture for the trap tests. Traps come either loose and unarmed from trap() or armed on the map
// from mine(), and chance is controlled by seeding the World's generator just before the call that
// rolls. The layer is on the human side; enemy() makes non-allies.
class TrapTest : public brain_test::AIWorldTest {
protected:
    usable_test::HeldItemsChecked heldItems{world};
    // The sprite file has to exist before trap() calls setSprite. Critical failures are switched
    // on because several tests steer for them, and the layer's skill of 80 is the base of the
    // chances used below: 80 for laying, 120 for timing.
    void SetUp() override {
        AIWorldTest::SetUp();
        data.write("mine.spr", actor_motion::actorSpriteBytes({{"default", {0, -4}}}, 2, 1, 2));
        world.criticalFailures = 1;
        layer = member(human, 0.0f, 0.0f);
        layer->attributes.current.skills[Skills::traps] = 80;
    }
    // An unarmed trap of the kind lying loose (not on the map).
    Trap* trap(const char* kind, float x = 0.0f, float z = 0.0f) {
        auto* t = usable_test::made<Trap>("Trap");
        t->itemType = kind;
        t->position = Vec3(x, 1.0f, z);
        EXPECT_TRUE(t->setSprite(String("mine.spr")));
        return t;
    }
    // An armed trap of the kind on the map at (x, z), the layer's.
    Trap* mine(const char* kind, float x, float z) {
        // Arming directly skips the pack, the skill roll and the refusals that use() goes through.
        // The map bounds are set first so that the mine is on the map when it is armed.
        Trap* t = trap(kind, x, z);
        t->updateMapBounds();
        t->arm(layer->selfHandle, EntityHandle());
        return t;
    }
    // A generator state whose next roll for the actor at the chance gives
    // what the test wants; the World's generator is left at it.
    void seedRoll(Entity& actor, int32_t chance, const std::function<bool(const RollResult&)>& want) {
        // This assertion ends only the helper, not the calling test, which goes on with the
        // failure recorded. Call it directly before the action under test: any draw in between
        // moves the generator on, and the wanted roll is lost.
        ASSERT_TRUE(usable_test::seedRoll(world, actor, chance, want)) << "no seed gives the roll";
    }
    // The three predicates do not overlap. Plain success and plain failure leave criticals out,
    // because a critical failure takes another branch, such as setting the trap off.
    static bool success(const RollResult& r) { return r.success() && !r.critical(); }
    static bool failure(const RollResult& r) { return !r.success() && !r.critical(); }
    static bool criticalFailure(const RollResult& r) { return !r.success() && r.critical(); }
    // Only for an entity no World tick has run past since it was made: a
    // tick frees what was destroyed (then ask by handle).
    bool alive(const Entity* e) {
        // A destroyed entity may still be found by its handle until deletes are flushed, so the
        // deleted flag is checked as well as the lookup. The handle is read through the pointer,
        // which is why the entity's memory must still be there.
        EntityHandle h = e->selfHandle;
        return world.entityFromHandle(h) == e && !e->deleted;
    }
    bool alive(EntityHandle h) { return usable_test::liveEntity(h) != nullptr; }
    // The armed traps of the World, in table order.
    std::vector<Trap*> armedTraps() {
        // This looks through the whole World, not just what one step laid. Tests that count the
        // result have to disarm earlier traps first.
        std::vector<EntityHandle> all;
        world.collectLiveEntities(all);
        std::vector<Trap*> out;
        for (EntityHandle h : all)
            if (auto* t = usable_test::as<Trap>(h); t && t->activated) out.push_back(t);
        return out;
    }
    // Skill 0 gives the enemy a poor chance of noticing a trap. Tests that need a particular roll
    // raise the skill and seed the generator for it.
    Actor* enemy(float x, float z) {
        Actor* a = member(raiders, x, z);
        a->attributes.current.skills[Skills::traps] = 0;
        return a;
    }

    Actor* layer = nullptr;
};

// ---------------------------------------------------------------------------
// Streams and answers

TEST_F(TrapTest, RecordKeysResetAndStreamDefaults) {
    Trap* t = trap("Proximity Mine");
    EXPECT_STREQ(t->name.c_str(), "Unnamed Trap");
    EXPECT_EQ(t->detonationTime, -1);
    // Every field away from its default, so that every key is written.
    t->owner = t->holder = layer->selfHandle;
    t->activated = t->hidden = t->reusable = 1;
    // This value does not fit in 32 bits, so the copy's time can match only if the two detonation
    // time keys together carry it whole.
    t->detonationTime = (int64_t(1) << 33) + 5;
    t->skillRoll = 5;
    t->difficulty = 2;
    t->frequencyValue = 3.0f;
    t->impactFx = "blast.spr";
    t->baseDamage = "fire";
    t->specialDamage = "poison";
    std::vector<String> variants;
    Tables::ammoTypeNames(variants);
    ASSERT_GT(variants.size(), 1u);
    t->variant = variants[1];
    t->count = 2;
    // The two links travel in saved games only.
    const std::vector<std::string> own{"Trap Type",       "Activated",
                                       "Hidden",          "Detonation Time", "Detonation Time Hi", "Reusable",
                                       "Skill Roll",      "Difficulty",    "Frequency",       "Proximity Range",
                                       "Damage Radius",   "Critical Chance", "Min Damage",    "Max Damage",
                                       "Impact FX",       "Damage Base Type", "Damage Special Type", "Ammo Variant"};
    std::vector<std::string> names;
    for (const auto& k : estream_test::parse(usable_test::recordOf(*t))) names.push_back(k.name);
    // std::search wants the keys next to each other and in exactly this order, while other keys
    // may stand before them. Count is then only required somewhere from that point on.
    auto at = std::search(names.begin(), names.end(), own.begin(), own.end());
    EXPECT_NE(at, names.end()) << ::testing::PrintToString(names);
    EXPECT_NE(std::find(at, names.end(), std::string("Count")), names.end());
    auto* copy = usable_test::made<Trap>("Trap");
    ASSERT_TRUE(usable_test::readRecord(*copy, usable_test::recordOf(*t)));
    EXPECT_EQ(copy->detonationTime, t->detonationTime);
    EXPECT_EQ(copy->impactFx, String("blast.spr"));
    t->owner = t->holder = EntityHandle();
    t->activated = t->hidden = 0;
    t->reset();

    // Reset values against what a record without the keys gives.
    EXPECT_EQ(t->radius, 1.5f);
    EXPECT_EQ(t->criticalChance, 3);
    EXPECT_EQ(t->minDamage, 1);
    EXPECT_EQ(t->proximityRange, 1.0f);
    // A record without keys does not give the reset values: the radius is 0.5 and not 1.5, the
    // critical chance 0 and not 3. Reading therefore has its own defaults, and changing those in
    // reset() does not change what a sparse file loads as.
    auto* read = usable_test::made<Trap>("Trap");
    ASSERT_TRUE(usable_test::readRecord(*read, estream_test::record({})));
    EXPECT_EQ(read->radius, 0.5f);
    EXPECT_EQ(read->criticalChance, 0);
    EXPECT_EQ(read->minDamage, 0);
    EXPECT_EQ(read->proximityRange, 1.0f);  // 0 raised to 1
}

TEST_F(TrapTest, NumbersFromFilesAreKeptSane) {
    using estream_test::f32;
    using estream_test::key;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float range, radius, delay;
        float wantRange, wantRadius;
        int64_t wantTime;
    } cases[] = {
        {"range 0.3", 0.3f, 2.0f, 0.0f, 1.0f, 2.0f, 0},
        {"delay 5 s", 2.5f, 2.0f, 5.0f, 2.5f, 2.0f, 6000},
        {"not finite", nan, inf, nan, 1.0f, 1.5f, 0},
        {"negative", -7.0f, -3.0f, -1.0f, 1.0f, 0.0f, 0},
        {"huge delay", 1e30f, 1e30f, 1e30f, 1e30f, 1e30f, -1},
    };
    // The clock starts at 1000 ms so that a delay read from a file shows up as an absolute time: 5
    // s gives 1000 + 5000 = 6000. Delays that are zero, negative or not a number leave the time at
    // 0, which means none is set.
    world.gameMs = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* t = usable_test::made<Trap>("Trap");
        ASSERT_TRUE(usable_test::readRecord(
            *t, estream_test::record({key("Detonation Delay", KindFloat, f32(c.delay)),
                                      key("Proximity Range", KindFloat, f32(c.range)),
                                      key("Damage Radius", KindFloat, f32(c.radius))})));
        // The two lengths are repaired differently. A range below 1 or not a number becomes 1,
        // while a negative radius becomes 0 and an infinite one falls back to 1.5. Huge but finite
        // values are kept.
        EXPECT_EQ(t->proximityRange, c.wantRange);
        EXPECT_EQ(t->radius, c.wantRadius);
        if (c.wantTime >= 0)
            EXPECT_EQ(t->detonationTime, c.wantTime);
        else
            EXPECT_GT(t->detonationTime, int64_t(1) << 40);  // saturated, not wrapped
    }
}

TEST_F(TrapTest, VerbsAndWindowsByKindAndValue) {
    struct Case {
        const char* kind;
        float frequency;
        int64_t time;
        const char* verb;
        bool timer, frequencyWindow;
    } cases[] = {
        {"Pressure Mine", 0, 0, "activate", false, false},   {"Proximity Mine", 0, 0, "activate", false, false},
        {"Trigger Mine", 0, 0, "setFrequency", false, true}, {"Trigger Mine", 4, 0, "activate", false, true},
        {"Timer Mine", 0, 0, "setTimer", true, false},       {"Timer Mine", 0, 9000, "activate", true, false},
        {"Item Trap", 0, 0, "useOn", false, false},          {"Deadboy", 0, 0, "activated", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.frequency) + " " + std::to_string(c.time));
        // The verb follows from the kind and from whether its value is set. A Trigger Mine at
        // frequency 0 asks for "setFrequency" and at 4 offers "activate"; a Timer Mine does the
        // same with its time. The window queries depend on the kind alone while the trap is
        // unarmed.
        Trap* t = trap(c.kind);
        t->frequencyValue = c.frequency;
        t->detonationTime = c.time;
        EXPECT_STREQ(t->useVerb().c_str(), c.verb);
        EXPECT_EQ(t->isTimerMine(), c.timer);
        EXPECT_EQ(t->isTriggerMine(), c.frequencyWindow);
        EXPECT_EQ(t->isUsedOnTarget(), std::string(c.kind) == "Item Trap");
        // Arming closes both windows whatever the kind, so neither value can be entered on a live
        // mine. Disarming also clears the time, which is why the case that began with 9000 asks
        // for "setTimer" again.
        t->arm(layer->selfHandle, EntityHandle());
        EXPECT_FALSE(t->isTimerMine());
        EXPECT_FALSE(t->isTriggerMine());
        // A disarmed Timer Mine (time 0) may be timed again.
        t->disarm();
        if (std::string(c.kind) == "Timer Mine") {
            EXPECT_TRUE(t->isTimerMine());
            EXPECT_STREQ(t->useVerb().c_str(), "setTimer");
        }
    }
}

TEST_F(TrapTest, AnArmedMineIsHiddenFromNonAlliesAndCannotBeTaken) {
    Trap* t = mine("Pressure Mine", 3.0f, 0.0f);
    EXPECT_FALSE(t->isCollectable());
    EXPECT_FALSE(t->isUsableObject());
    // Arming gives the mine the side of whoever laid it. That side decides who can see it while it
    // is hidden, which the foe and the friend check from similar distances.
    EXPECT_EQ(t->playerIndex, human);
    Actor* foe = enemy(5.0f, 0.0f);
    Actor* friendOf = member(human, 5.0f, 2.0f);
    EXPECT_FALSE(foe->canSee(t->selfHandle));
    EXPECT_TRUE(friendOf->canSee(t->selfHandle));
    t->disarm();
    EXPECT_TRUE(t->isCollectable());
    EXPECT_TRUE(t->isUsableObject());
}

// ---------------------------------------------------------------------------
// Laying

TEST_F(TrapTest, LayingRefusals) {
    Actor* other = enemy(4.0f, 0.0f);
    Breakable* crate = usable_test::made<Breakable>("Breakable");
    crate->position = Vec3(2.0f, 1.0f, 2.0f);
    crate->setSprite(String("mine.spr"));
    crate->updateMapBounds();
    struct Case {
        const char* kind;
        Entity* target;
        uint32_t flags;
        const char* reason;
    } cases[] = {
        {"Pressure Mine", other, ActionResult::doesNothing, ""},
        {"Item Trap", nullptr, ActionResult::doesNothing, ""},
        {"Proximity Mine", crate, ActionResult::doesNothing, ""},
        {"Deadboy", nullptr, ActionResult::doesNothing, ""},
        {"Timer Mine", nullptr, ActionResult::doesNothing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Trap* t = trap(c.kind);
        // Each pairing of kind and target is wrong in its own way: a mine aimed at something, an
        // Item Trap aimed at nothing, or a kind that is not laid by plain use. All answer
        // doesNothing and leave the trap unarmed.
        const ActionResult r = t->use(layer->selfHandle, c.target ? c.target->selfHandle : EntityHandle());
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_FALSE(t->activated);
    }
    // A target off the map cannot be trapped.
    auto* loose = usable_test::made<Breakable>("Breakable");
    // The kind and target do fit here, but the object never had its map bounds set. That is a
    // refusal with a reason key, unlike the silent doesNothing above.
    const ActionResult r = trap("Item Trap")->use(layer->selfHandle, loose->selfHandle);
    EXPECT_EQ(r.flags, ActionResult::refused);
    EXPECT_EQ(r.reasonKey, String("trapCannot"));
}

TEST_F(TrapTest, LayingOneOfAStackArmsWhatLeftThePack) {
    // With 3 in the stack, one has to be split off and two stay behind; with 1, the carried trap
    // itself leaves the pack. Both must end with exactly one armed trap of quantity 1.
    for (int32_t count : {3, 1}) {
        SCOPED_TRACE(count);
        // This layer hides the fixture's member of the same name. Each pass has its own actor, at
        // x 15 and then x 5, so neither the pack nor the place is shared between passes.
        Actor* layer = member(human, float(count) * 5.0f, 0.0f);
        layer->attributes.current.skills[Skills::traps] = 80;
        Trap* t = trap("Pressure Mine");
        t->count = count;
        EntityHandle packed;
        ASSERT_EQ(layer->addToInventory(t->selfHandle, packed, count, 0).flags, 0u);
        // The trap is fetched again through the handle that addToInventory returned, because what
        // lies in the pack need not be the entity that was handed in.
        auto* carried = usable_test::as<Trap>(packed);
        ASSERT_NE(carried, nullptr);
        layer->position = Vec3(float(count) * 5.0f, 1.0f, 0.0f);
        layer->updateMapBounds();
        seedRoll(*layer, 80, success);
        // The tick time is set to a known value so that the first watch can be checked exactly:
        // laying schedules it a quarter of a second later, at 200.25.
        world.tickTime = 200.0f;
        const ActionResult r = carried->use(layer->selfHandle, EntityHandle());
        EXPECT_EQ(r.flags, 0u);
        // One armed on the map at the layer's feet, the rest unarmed in the pack.
        std::vector<EntityHandle> all;
        world.collectLiveEntities(all);
        int armed = 0;
        for (EntityHandle h : all) {
            auto* m = usable_test::as<Trap>(h);
            if (!m || !m->activated) continue;
            ++armed;
            EXPECT_EQ(m->position.x, layer->position.x);
            EXPECT_TRUE(m->hidden);
            EXPECT_TRUE(m->isRegistered());
            EXPECT_EQ(m->playerIndex, human);
            EXPECT_EQ(m->quantity(), 1);
            EXPECT_EQ(m->nextEngineThink, 200.25f);
            EXPECT_FALSE(layer->hasInInventory(h));
            // The trap is removed so that the next pass does not count it or find it in the way.
            // Destroying inside the loop is fine because the handles were collected beforehand.
            m->disarm();
            m->destroy();
        }
        EXPECT_EQ(armed, 1);
        // The rest stays in the pack, unarmed.
        int32_t inPack = 0;
        for (EntityHandle h : usable_test::liveEntity(layer->inventoryHandle())->contents())
            if (auto* held = usable_test::as<Trap>(h)) {
                inPack += held->quantity();
                EXPECT_FALSE(held->activated);
            }
        EXPECT_EQ(inPack, count - 1);
    }
}

TEST_F(TrapTest, LayingNearAnotherTrapIsRefusedByTheBoxRadius) {
    Trap* first = mine("Pressure Mine", 0.0f, 0.0f);
    // The range of 50 covers both places where the second trap is tried. That laying still
    // succeeds 3 units away shows that the spacing goes by box size and not by the range at which
    // the first mine goes off.
    first->proximityRange = 50.0f;
    Trap* t = trap("Pressure Mine");
    t->updateMapBounds();  // gives it its box size
    t->position = Vec3();
    EntityHandle packed;
    ASSERT_EQ(layer->addToInventory(t->selfHandle, packed, 1, 0).flags, 0u);
    seedRoll(*layer, 80, success);
    const ActionResult r = usable_test::as<Trap>(packed)->use(layer->selfHandle, EntityHandle());
    EXPECT_EQ(r.flags, ActionResult::refused);
    EXPECT_EQ(r.reasonKey, String("trapCannotLay"));
    // Beyond the box radius it lays, whatever the first one's range.
    layer->position = Vec3(3.0f, 1.0f, 0.0f);
    layer->updateMapBounds();
    seedRoll(*layer, 80, success);
    // The refused trap is still in the pack under the same handle, so it can be tried again. The
    // generator is seeded anew so that this roll does not depend on what the refused attempt drew.
    EXPECT_EQ(usable_test::as<Trap>(packed)->use(layer->selfHandle, EntityHandle()).flags, 0u);
}

TEST_F(TrapTest, CriticalFailureWhileLaying) {
    for (bool bomber : {false, true}) {
        SCOPED_TRACE(bomber);
        layer->attributes.current.perks[Perks::crazyBomber] = bomber ? 1 : 0;
        layer->position = Vec3(bomber ? 6.0f : -6.0f, 1.0f, 0.0f);
        layer->updateMapBounds();
        Trap* t = trap("Pressure Mine");
        t->baseDamage = "explode";
        EntityHandle packed;
        ASSERT_EQ(layer->addToInventory(t->selfHandle, packed, 1, 0).flags, 0u);
        // The same critical failure is forced in both passes and only the perk differs. Without
        // crazyBomber nothing is left armed and the answer is 0x02; with it the trap is laid as if
        // the roll had succeeded.
        seedRoll(*layer, 80, criticalFailure);
        const ActionResult r = usable_test::as<Trap>(packed)->use(layer->selfHandle, EntityHandle());
        EXPECT_EQ(r.flags, bomber ? 0u : 0x02u);
        EXPECT_EQ(armedTraps().size(), bomber ? 1u : 0u);
        // Traps still armed here would be counted by the size check after the loop. armedTraps()
        // returns its own list, so disarming while walking it is harmless.
        for (Trap* laid : armedTraps()) laid->disarm();
    }
    layer->attributes.current.perks[Perks::demolitionExpert] = 1;
    layer->position = Vec3(20.0f, 1.0f, 0.0f);
    layer->updateMapBounds();
    Trap* t = trap("Pressure Mine");
    EntityHandle packed;
    ASSERT_EQ(layer->addToInventory(t->selfHandle, packed, 1, 0).flags, 0u);
    // A plain failure would normally matter here, but the demolitionExpert perk lays the trap
    // regardless and gives it a skill roll of 100.
    seedRoll(*layer, 80, failure);
    usable_test::as<Trap>(packed)->use(layer->selfHandle, EntityHandle());
    ASSERT_EQ(armedTraps().size(), 1u);
    EXPECT_EQ(armedTraps()[0]->skillRoll, 100);
}

// ---------------------------------------------------------------------------
// Watch and discovery

TEST_F(TrapTest, AlliesNeverSetItOffAndOnlyAlliesNearThinkSlowly) {
    Trap* t = mine("Pressure Mine", 0.0f, 3.0f);
    Actor* ally = member(human, 0.0f, 3.0f);
    ally->attributes.current.skills[Skills::traps] = 300;
    world.tickTime = 500.0f;
    // The generator's state is remembered to prove that nothing was rolled, even though the ally
    // stands on the mine with skill 300. An ally counts neither as a victim nor as somebody who
    // might discover it, so the next watch is the slow one.
    const uint32_t seed = world.randomState.seed();
    t->think();
    EXPECT_TRUE(t->activated);
    EXPECT_TRUE(t->hidden);
    EXPECT_EQ(world.randomState.seed(), seed);  // no roll
    EXPECT_EQ(t->nextEngineThink, 500.0f + Trap::idleDelay);
}

TEST_F(TrapTest, NonAllyWithinRangeSetsItOff) {
    for (const char* kind : {"Pressure Mine", "Proximity Mine"}) {
        SCOPED_TRACE(kind);
        Trap* t = mine(kind, 10.0f, 10.0f);
        Actor* foe = enemy(10.5f, 10.0f);
        t->hidden = 0;  // no discovery roll in the way
        t->think();
        EXPECT_FALSE(alive(t));
        // The foe is removed so that the next kind is tested against one victim only, at the same
        // spot.
        foe->destroy();
    }
}

// A Pressure Mine feels whoever steps on it; a Proximity Mine must see
// them, and a sneaking non-ally is hidden from it.
TEST_F(TrapTest, ASneakerSetsOffPressureMinesOnly) {
    for (const char* kind : {"Pressure Mine", "Proximity Mine"}) {
        SCOPED_TRACE(kind);
        Trap* t = mine(kind, -10.0f, -10.0f);
        t->hidden = 0;
        Actor* foe = enemy(-10.5f, -10.0f);
        foe->setSneaking(true);
        // Without this check the Proximity Mine could survive for some other reason, and the test
        // would no longer be about sneaking.
        ASSERT_TRUE(foe->isConcealed());
        t->think();
        const bool pressure = std::string(kind) == "Pressure Mine";
        EXPECT_EQ(alive(t), !pressure);
        if (!pressure) {
            // The surviving mine still schedules the quick watch: a concealed non-ally nearby
            // keeps it alert even though he does not set it off.
            EXPECT_EQ(t->nextEngineThink, world.tickTime + Trap::alertDelay);
            t->disarm();
        }
        foe->setSneaking(false);
        foe->destroy();
    }
}

TEST_F(TrapTest, NobodyNearThinksSlowlyAndAnUnarmedTrapSleeps) {
    Trap* t = mine("Proximity Mine", 0.0f, 3.0f);
    // The mine is at z 3 and this enemy at 9.5, so the distance is 6.5 against a limit of 1 + 5 =
    // 6. The next enemy is at distance 4: inside that limit, which quickens the watch, but outside
    // the range of 1 that would set the mine off.
    enemy(0.0f, 3.0f + 1.0f + 5.5f);  // beyond range + 5
    world.tickTime = 50.0f;
    t->think();
    EXPECT_EQ(t->nextEngineThink, 50.0f + Trap::idleDelay);
    Actor* near = enemy(0.0f, 3.0f + 4.0f);  // within range + 5, not range
    near->attributes.current.skills[Skills::traps] = -1000;
    t->think();
    EXPECT_EQ(t->nextEngineThink, 50.0f + Trap::alertDelay);
    t->disarm();
    // Zero serves as a marker. An unarmed trap must return without scheduling itself, so the value
    // has to be untouched after think().
    t->nextEngineThink = 0.0f;
    t->think();
    EXPECT_EQ(t->nextEngineThink, 0.0f);
}

TEST_F(TrapTest, OneDiscoveryRollInThreeSeconds) {
    Trap* t = mine("Proximity Mine", 0.0f, 3.0f);
    // At distance 3 the foe is near enough to discover the mine, within range + 5, but too far to
    // set it off. The test can therefore call think() repeatedly without losing the mine.
    Actor* foe = enemy(0.0f, 6.0f);
    foe->attributes.current.skills[Skills::traps] = 50;
    world.tickTime = 100.0f;
    seedRoll(*foe, 50, failure);
    t->think();
    EXPECT_TRUE(t->hidden);
    EXPECT_EQ(t->lastDiscovery, 100.0f);
    const uint32_t after = world.randomState.seed();
    // Only 2.5 s have passed since the roll at 100, so think() must not draw, and an unchanged
    // generator state proves it. At 103.5 the wait is over and the seeded success reveals the
    // mine.
    world.tickTime = 102.5f;
    t->think();
    EXPECT_EQ(world.randomState.seed(), after);  // no roll yet
    world.tickTime = 103.5f;
    seedRoll(*foe, 50, success);
    t->think();
    EXPECT_FALSE(t->hidden);
}

// A saved game keeps the time of the last discovery roll, so the loaded
// trap rolls next when the saved one would; other files do not hold it.
TEST_F(TrapTest, ASavedGameKeepsTheTimeOfTheLastDiscoveryRoll) {
    Trap* t = mine("Proximity Mine", 0.0f, 3.0f);
    Actor* foe = enemy(0.0f, 6.0f);
    foe->attributes.current.skills[Skills::traps] = 50;
    world.tickTime = 100.0f;
    seedRoll(*foe, 50, failure);
    t->think();
    ASSERT_EQ(t->lastDiscovery, 100.0f);
    // The key is first shown to be absent from an ordinary record. The global flag worldSavedGame
    // then has to be on for both writing and reading, and is cleared afterwards so that later
    // records are ordinary ones again.
    EXPECT_EQ(usable_test::recordOf(*t).find("Last Discovery"), std::string::npos);
    worldSavedGame = true;
    auto* copy = usable_test::made<Trap>("Trap");
    ASSERT_TRUE(usable_test::readRecord(*copy, usable_test::recordOf(*t)));
    worldSavedGame = false;
    EXPECT_EQ(copy->lastDiscovery, 100.0f);
    t->destroy();
    const uint32_t after = world.randomState.seed();
    world.tickTime = 102.5f;
    copy->think();
    EXPECT_EQ(world.randomState.seed(), after);  // no roll yet, as before the save
    EXPECT_TRUE(copy->hidden);
    world.tickTime = 103.5f;
    seedRoll(*foe, 50, success);
    copy->think();
    EXPECT_FALSE(copy->hidden);
}

// Two Trigger Mines armed in the reverse of their slot order keep their
// list order (the order they go off) through a saved game loaded by the
// World's own loader, where loading re-arms every mine in slot order; and
// fired after loading they go off as in the game saved.
TEST_F(TrapTest, TriggerMinesKeepTheirListOrderThroughASavedGame) {
    world_test::ScriptedClient client;
    client.setServer(new world_test::RecordingServer());
    layer->attributes.setRace(layer->itemType, false);  // as loading sets it
    Trap* first = trap("Trigger Mine", -20.0f, 10.0f);
    Trap* second = trap("Trigger Mine", 20.0f, 10.0f);
    for (Trap* t : {first, second}) {
        t->radius = 3.0f;
        t->updateMapBounds();
    }
    // The test needs the slot order to be the opposite of the list order. If the slots ever came
    // out the other way round, a loader that sorted by slot would pass unnoticed.
    ASSERT_LT(first->selfHandle.index, second->selfHandle.index);
    // A victim beside each: the damage each mine draws lands on its own.
    for (float x : {-20.5f, 20.5f}) {
        Actor* v = enemy(x, 10.0f);
        v->attributes.setRace(v->itemType, false);
    }
    world.triggerMines.clear();
    // setCounter adds the mine to the end of the World's list, so setting the counter on the
    // second mine first gives the order second, first.
    second->setCounter(layer->selfHandle, 5);
    first->setCounter(layer->selfHandle, 5);
    const std::vector<EntityHandle> order{second->selfHandle, first->selfHandle};
    ASSERT_EQ(world.triggerMines, order);

    worldFileName = "missions/m.msn";
    data.write("missions/m.msn", world_test::worldFileOf(world, false, &client));
    const std::string save = world_test::worldFileOf(world, true, &client);
    // Going on: the mines go off in list order, each drawing its damage.
    const auto fire = [&] {
        world.randomState.setSeed(99);
        world.fireTriggerMines(5);
        std::vector<uint32_t> sums;
        world.entityChecksums(sums);
        sums.push_back(world.randomState.seed());
        return sums;
    };
    const auto played = fire();
    ASSERT_TRUE(world.triggerMines.empty());
    // If no blast had drawn anything, the order could not affect the result and the comparison
    // after loading would prove nothing.
    ASSERT_NE(played.back(), 99u) << "the blasts drew their damage";

    ASSERT_TRUE(world_test::loadSavedGame(world, save, &client));
    worldSavedGame = false;
    // The order is compared by handle, not through the Trap pointers made before the load, since
    // loading rebuilds the world's entities.
    EXPECT_EQ(world.triggerMines, order);
    EXPECT_EQ(fire(), played);
}

// "lightStep": the trap goes off when the draw is at most 0.2. The states
// are found by the generator itself: the largest draw whose fraction is not
// above 0.2, and the next.
TEST_F(TrapTest, LightStepSetsItOffOneTimeInFive) {
    const uint32_t atMost = 6553;  // 6553 x 0.000030518 = 0.19998
    // Both sides of the boundary are tried: 6553 is still at most 0.2, while 6554 x 0.000030518 =
    // 0.20001 is just above it. The first sets the mine off, the second leaves it alive.
    for (uint32_t value : {atMost, atMost + 1}) {
        SCOPED_TRACE(value);
        uint32_t seed = 0;
        // Seeds are tried from 0 until one gives the wanted value as its first draw. This works
        // only while the lightStep check is the first draw in think(), which is why discovery is
        // taken out of the way by clearing hidden.
        for (; seed < (1u << 20); ++seed) {
            Random r(seed);
            if (r.draw() == value) break;
        }
        // The two mines lie 20 units apart, at x 0 and x 20, so neither foe is near the other's
        // mine.
        Trap* t = mine("Pressure Mine", float(value - atMost) * 20.0f, 20.0f);
        t->hidden = 0;
        Actor* foe = enemy(t->position.x, 20.0f);
        foe->attributes.current.perks[Perks::lightStep] = 1;
        world.randomState.setSeed(seed);
        t->think();
        EXPECT_EQ(alive(t), value != atMost);
    }
}

// ---------------------------------------------------------------------------
// Timer and frequency

TEST_F(TrapTest, WrongKindsRefuseTimerAndCounter) {
    WarningCapture warnings;
    Trap* trigger = trap("Trigger Mine");
    // The wrong call is harmless: it logs a warning and leaves the trap unarmed, and in the case
    // of the counter the frequency stays 0 as well.
    trigger->setTimer(layer->selfHandle, 10.0f);
    EXPECT_FALSE(trigger->activated);
    EXPECT_TRUE(warnings.saw("set timer on wrong mine type"));
    Trap* timer = trap("Timer Mine");
    timer->setCounter(layer->selfHandle, 5);
    EXPECT_FALSE(timer->activated);
    EXPECT_EQ(timer->frequencyValue, 0.0f);
    EXPECT_TRUE(warnings.saw("set counter on wrong mine type"));
}

TEST_F(TrapTest, TimerGoesOffAtTheFirstTickPastItsTime) {
    Trap* t = trap("Timer Mine", 0.0f, 5.0f);
    t->updateMapBounds();
    const int32_t chance = 120;  // trunc(80 x 1.5)
    // A success by more than 30 sets the delay without scatter, so the time can be checked to the
    // millisecond. A smaller margin would spread it, as the next test shows.
    seedRoll(*layer, chance, [](const RollResult& r) { return r.success() && r.margin > 30; });
    const uint64_t start = world.gameMs;
    t->setTimer(layer->selfHandle, 10.0f);
    EXPECT_EQ(t->detonationTime, int64_t(start + 10000));
    // The handle is taken now because the tick that sets the mine off may also free it, after
    // which the pointer must not be read.
    const EntityHandle h = t->selfHandle;
    // The comparison is strict: at exactly start + 10000 the mine is still there, and it goes off
    // one millisecond later.
    fixture_clock::tickAt(world, start + 10000);
    EXPECT_TRUE(alive(h));
    fixture_clock::tickAt(world, start + 10001);
    EXPECT_FALSE(alive(h));
}

TEST_F(TrapTest, TimerMarginThirtyScattersTheDelay) {
    struct Case {
        bool success;
        int64_t low, high;
    } cases[] = {{true, 8000, 12000}, {false, 1000, 19000}};
    // For a delay of 10 s, a narrow success may be off by 2 s either way (8000 to 12000 ms) and a
    // failure by 9 s (1000 to 19000 ms). The test checks these limits, not how the values are
    // spread between them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.success);
        Trap* t = trap("Timer Mine");
        seedRoll(*layer, 120, [&](const RollResult& r) { return r.success() == c.success && !r.critical() && r.margin <= 30; });
        t->setTimer(layer->selfHandle, 10.0f);
        const int64_t delay = t->detonationTime - int64_t(world.gameMs);
        EXPECT_GE(delay, c.low);
        EXPECT_LE(delay, c.high);
    }
}

// The game clock stands while the game is turn-based: a timed mine and a
// radiation area wait through any number of ticks, and go on once the game
// runs in real time again.
TEST_F(TrapTest, TimersAndDosesWaitInTurnBasedPlay) {
    world.tick = 1430;
    // The tick count, tick time and game seconds are set to agree with each other, because frame()
    // goes on from them.
    world.tickTime = float(double(world.tick) * double(world.tickLength));
    world.gameSeconds = world.tickTime;
    Trap* t = trap("Timer Mine", 40.0f, 40.0f);
    t->updateMapBounds();
    layer->attributes.current.perks[Perks::demolitionExpert] = 1;  // no scatter
    t->setTimer(layer->selfHandle, 10.0f);
    const int64_t due = t->detonationTime;
    ASSERT_EQ(due, int64_t(world.gameMs) + 10000);
    auto* area = usable_test::made<Radiation>("Radiation");
    area->radius = 3.0f;
    area->level = 60.0f;
    area->position = Vec3(-40.0f, 1.0f, -40.0f);
    Actor* dosed = member(human, -38.0f, -40.0f);
    const EntityHandle h = t->selfHandle;

    world_test::ScriptedClient client;
    // The frame's real clock starts equal to lastRealMs, so the first frame sees the same 70 ms
    // step as the later ones and not one large jump.
    uint64_t now = world_test::FixedClocks::realMs;
    world.lastRealMs = now;
    auto run = [&](int32_t ticks) {
        for (int32_t i = 0; i < ticks; ++i) world.frame(now += 70, &client, nullptr);
    };
    world.realTime = 0;
    // The 300 frames last more than twice the 10 s delay, so a timer running on real time or on
    // tick count would have gone off. The unchanged game clock explains why neither the mine nor
    // the radiation acts.
    const uint64_t stood = world.gameMs;
    run(300);  // 21 s of ticks
    EXPECT_EQ(world.gameMs, stood);
    EXPECT_TRUE(alive(h));
    EXPECT_EQ(dosed->status_.radPoints, 0);

    // A tick's alarms run before the tick moves the clock on.
    world.realTime = 1;
    run(2);
    EXPECT_GT(dosed->status_.radPoints, 0);  // the area's first dose, 1 ms on
    // The loop ends with the clock already past the due time but the mine still alive, because the
    // tick that crossed it checked its alarms before moving the clock. One more tick sees the new
    // time and sets it off.
    while (int64_t(world.gameMs) <= due) {
        ASSERT_TRUE(alive(h)) << world.gameMs;
        run(1);
    }
    EXPECT_TRUE(alive(h));
    run(1);
    EXPECT_FALSE(alive(h));
}

TEST_F(TrapTest, TriggerMinesFireByFrequency) {
    Actor* other = enemy(20.0f, 20.0f);
    Trap* a = trap("Trigger Mine", -20.0f, 0.0f);
    Trap* b = trap("Trigger Mine", 20.0f, 0.0f);
    Trap* c = trap("Trigger Mine", 0.0f, -20.0f);
    Trap* zero = trap("Trigger Mine", 0.0f, 20.0f);
    for (Trap* t : {a, b, c, zero}) t->updateMapBounds();
    // Mines a and b share frequency 5 but were set by actors of different sides, and one signal
    // sets off both: the frequency decides, not the owner. Mine c on 7 is the control.
    a->setCounter(layer->selfHandle, 5);
    b->setCounter(other->selfHandle, 5);
    c->setCounter(layer->selfHandle, 7);
    zero->setCounter(layer->selfHandle, 0);
    auto* remote = usable_test::made<TrapTrigger>("TrapTrigger");
    EXPECT_TRUE(remote->isTrapTrigger());
    EXPECT_STREQ(remote->useVerb().c_str(), "trigger");
    // Frequency 0 means none set, so sending 0 reports false and leaves the mine alone even though
    // its own value is 0.
    EXPECT_FALSE(remote->fire(layer->selfHandle, 0));
    EXPECT_TRUE(alive(zero));
    EXPECT_TRUE(remote->fire(layer->selfHandle, 5));
    EXPECT_FALSE(alive(a));
    EXPECT_FALSE(alive(b));
    EXPECT_TRUE(alive(c));
    // Disarming takes the mine off the World's list, so a later signal on its frequency finds
    // nothing and fire() returns false.
    c->disarm();
    EXPECT_EQ(std::count(world.triggerMines.begin(), world.triggerMines.end(), c->selfHandle), 0);
    EXPECT_FALSE(remote->fire(layer->selfHandle, 7));
    EXPECT_TRUE(alive(c));
}

// ---------------------------------------------------------------------------
// Skills and handling

TEST_F(TrapTest, SkillsOnTraps) {
    Actor* foe = enemy(2.0f, 0.0f);
    Trap* unarmed = trap("Pressure Mine");
    // These first cases have nothing to work on: an unarmed trap, a Deadboy even when armed, and
    // science on a kind that has no frequency to read.
    EXPECT_EQ(unarmed->useSkillOn(String("traps"), foe->selfHandle, EntityHandle()).flags, ActionResult::doesNothing);
    Trap* boy = mine("Deadboy", 30.0f, 0.0f);
    EXPECT_EQ(boy->useSkillOn(String("traps"), foe->selfHandle, EntityHandle()).flags, ActionResult::doesNothing);
    Trap* plain = mine("Pressure Mine", 30.0f, 30.0f);
    EXPECT_EQ(plain->useSkillOn(String("science"), foe->selfHandle, EntityHandle()).flags, ActionResult::doesNothing);

    foe->attributes.current.skills[Skills::science] = 60;
    struct Case {
        std::function<bool(const RollResult&)> roll;
        uint32_t flags;
        const char* reason;
        bool exploded;
    } science[] = {{success, 0u, "trapScience", false},
                   {failure, ActionResult::refused, "trapFailScience", false},
                   {criticalFailure, ActionResult::refused, "trapCritical", true}};
    float x = -30.0f;
    for (const Case& c : science) {
        SCOPED_TRACE(c.reason);
        Trap* t = trap("Trigger Mine", x += 5.0f, 30.0f);
        t->updateMapBounds();
        t->setCounter(layer->selfHandle, 9);
        // setCounter has already stored the layer's skill roll on the mine. Clearing it leaves the
        // foe's science of 60 as the whole chance, which is what the generator is seeded for.
        t->skillRoll = 0;
        seedRoll(*foe, 60, c.roll);
        const ActionResult r = t->useSkillOn(String("science"), foe->selfHandle, EntityHandle());
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.reasonKey, String(c.reason));
        if (c.flags == 0) {
            // On success the mine's frequency comes back in amount, here the 9 set above. That is
            // what science gains the user; the mine itself stays armed.
            EXPECT_EQ(r.amount, 9);
        }
        EXPECT_EQ(alive(t), !c.exploded);
    }
}

TEST_F(TrapTest, DisarmingByOwnSideAndOthers) {
    Actor* foe = enemy(2.0f, 0.0f);
    foe->attributes.current.skills[Skills::traps] = 50;
    layer->attributes.current.skills[Skills::traps] = 50;
    struct Case {
        const char* name;
        bool own;
        std::function<bool(const RollResult&)> roll;
        bool expert;
        int32_t difficulty;
        uint32_t flags;
        const char* reason;
        bool exploded;
    } cases[] = {
        {"own side fails", true, failure, false, 0, 0u, "trapDisarm", false},
        {"other side fails", false, failure, false, 0, ActionResult::refused, "trapFailDisarm", false},
        {"other side succeeds", false, success, false, 0, 0u, "trapDisarm", false},
        {"critical failure", false, criticalFailure, false, 0, 0x02u, "", true},
        {"far below, expert", false, [](const RollResult& r) { return failure(r) && r.margin < -50; }, true, 40, 0x02u,
         "", true},
        {"far below, no expert", false, [](const RollResult& r) { return failure(r) && r.margin < -50; }, false, 40,
         ActionResult::refused, "trapFailDisarm", false},
    };
    float x = -40.0f;
    // The side matters more than the roll: the layer's own side disarms even on a failed roll,
    // while a stranger who fails is refused and leaves the trap armed. Only a critical failure, or
    // an expert who misses by more than 50, sets it off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trap* t = mine("Proximity Mine", x += 8.0f, -30.0f);
        t->skillRoll = 0;
        t->difficulty = c.difficulty;
        Actor* user = c.own ? layer : foe;
        user->attributes.current.perks[Perks::demolitionExpert] = c.expert ? 1 : 0;
        // The difficulty comes straight off the skill, so a difficulty of 40 leaves a chance of
        // 10. The trap's own skill roll was set to 0 so that it does not lower this further.
        seedRoll(*user, 50 - c.difficulty, c.roll);
        const ActionResult r = t->useSkillOn(String("traps"), user->selfHandle, EntityHandle());
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.reasonKey, String(c.reason));
        EXPECT_EQ(alive(t), !c.exploded);
        if (alive(t)) {
            EXPECT_EQ(bool(t->activated), c.reason != std::string("trapDisarm"));
        }
        // The same two actors serve several cases, so the perk must not carry over into the next
        // one.
        user->attributes.current.perks[Perks::demolitionExpert] = 0;
    }
}

TEST_F(TrapTest, AHopelessDisarmNeverSucceeds) {
    // A difficulty at the top of its range from a file: skill - difficulty
    // lies within a draw of the lowest int, where a 32-bit roll wrapped.
    Actor* foe = enemy(2.0f, 0.0f);
    foe->attributes.current.skills[Skills::traps] = 50;
    float x = -40.0f;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        Trap* t = mine("Proximity Mine", x += 2.0f, -30.0f);
        // Skill 50 less this difficulty is -2147483597, only 51 above the lowest 32-bit value.
        // Taking a larger draw away from it in 32 bits would wrap to a huge positive margin and
        // count as a success.
        t->difficulty = INT32_MAX;
        theWorld->randomState.setSeed(seed * 7919u);
        const ActionResult r = t->useSkillOn(String("traps"), foe->selfHandle, EntityHandle());
        EXPECT_NE(r.reasonKey, String("trapDisarm"));
        // A critical failure may still set the mine off, so only a survivor is checked for being
        // armed. It is then destroyed to keep it out of the later rounds.
        if (alive(t)) {
            EXPECT_TRUE(t->activated);
            t->destroy();
        }
    }
}

TEST_F(TrapTest, ItemTrapOnAnObject) {
    Breakable* crate = usable_test::made<Breakable>("Breakable");
    // The hit points are high so that the object outlasts the blasts below and its trap link can
    // still be checked after them.
    crate->condition.hitPoints = 1000;
    crate->position = Vec3(4.0f, 1.0f, 4.0f);
    crate->setSprite(String("mine.spr"));
    crate->updateMapBounds();
    Trap* t = trap("Item Trap");
    EntityHandle packed;
    ASSERT_EQ(layer->addToInventory(t->selfHandle, packed, 1, 0).flags, 0u);
    seedRoll(*layer, 80, success);
    ASSERT_EQ(usable_test::as<Trap>(packed)->use(layer->selfHandle, crate->selfHandle).flags, 0u);
    ASSERT_TRUE(crate->hasTrap());
    // From here on the trap is the one the crate points to, since the pack may hold another entity
    // than the one made above. Crate and trap point at each other, through crate->trap and holder.
    t = usable_test::as<Trap>(crate->trap);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->holder, crate->selfHandle);
    EXPECT_FALSE(layer->hasInInventory(packed));

    // A second trap on the same object meets the first.
    Trap* second = trap("Item Trap");
    EXPECT_EQ(second->use(layer->selfHandle, crate->selfHandle).reasonKey, String("trapFound"));

    // An ally passes; a stranger who notices passes; one who fails sets it
    // off at his feet.
    EXPECT_TRUE(t->triggerOnUse(member(human, 5.0f, 5.0f)->selfHandle));
    Actor* foe = enemy(6.0f, 6.0f);
    foe->attributes.current.skills[Skills::traps] = 50;
    seedRoll(*foe, 50 + t->skillRoll, success);
    EXPECT_TRUE(t->triggerOnUse(foe->selfHandle));
    seedRoll(*foe, 50 + t->skillRoll, failure);
    EXPECT_FALSE(t->triggerOnUse(foe->selfHandle));
    EXPECT_FALSE(alive(t));
    // The crate's link has to be cleared when the trap goes off; otherwise the object would still
    // count as trapped and a new one could not be laid.
    EXPECT_FALSE(crate->hasTrap());

    // The actor's own check before it handles a trapped object: noticed,
    // the trap stays; missed, it goes off.
    Trap* onCrate = trap("Item Trap");
    onCrate->arm(layer->selfHandle, crate->selfHandle);
    // With the stored roll at 0 the chance of noticing is just the skill of 50, for both actors
    // below.
    onCrate->skillRoll = 0;
    seedRoll(*foe, 50, success);
    EXPECT_EQ(foe->checkItemTrap(crate->selfHandle).reasonKey, String("trapFound"));
    EXPECT_TRUE(alive(onCrate));
    Actor* careless = enemy(6.0f, 7.0f);
    careless->attributes.current.skills[Skills::traps] = 50;
    seedRoll(*careless, 50, failure);
    careless->checkItemTrap(crate->selfHandle);
    EXPECT_FALSE(alive(onCrate));
    EXPECT_FALSE(crate->hasTrap());

    // Disarmed, an Item Trap leaves its object at the user's feet.
    Trap* again = trap("Item Trap");
    // Arming with a target puts the trap on that object directly, without a laying roll. The only
    // roll is then the one for disarming, seeded at the layer's 80 less the trap's own roll.
    again->arm(layer->selfHandle, crate->selfHandle);
    seedRoll(*layer, 80 - again->skillRoll, success);
    const ActionResult r = again->useSkillOn(String("traps"), layer->selfHandle, EntityHandle());
    EXPECT_EQ(r.reasonKey, String("trapDisarm"));
    EXPECT_EQ(again->position.x, layer->position.x);
    EXPECT_FALSE(crate->hasTrap());
}

// A stranger laying a trap on a trapped object meets its trap: noticed,
// "trapFound"; not noticed, it goes off and the use answers nothing.
TEST_F(TrapTest, LayingOnATrappedObjectMeetsItsTrap) {
    Breakable* crate = usable_test::made<Breakable>("Breakable");
    crate->condition.hitPoints = 1000;
    crate->position = Vec3(-12.0f, 1.0f, 30.0f);
    crate->setSprite(String("mine.spr"));
    crate->updateMapBounds();
    Trap* first = trap("Item Trap");
    first->arm(layer->selfHandle, crate->selfHandle);
    first->skillRoll = 0;
    Actor* foe = enemy(-12.0f, 31.0f);
    foe->attributes.current.skills[Skills::traps] = 50;
    Trap* second = trap("Item Trap");
    seedRoll(*foe, 50, success);
    // Noticing the first trap stops the laying, but the flags are 0 and only the reason tells what
    // happened. Nothing has been laid, so the same second trap can be used again below.
    ActionResult r = second->use(foe->selfHandle, crate->selfHandle);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.reasonKey, String("trapFound"));
    EXPECT_TRUE(alive(first));

    seedRoll(*foe, 50, failure);
    r = second->use(foe->selfHandle, crate->selfHandle);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_TRUE(r.reasonKey.isEmpty());
    EXPECT_FALSE(alive(first));
    EXPECT_FALSE(crate->hasTrap());
    EXPECT_FALSE(second->activated);  // the second was not laid
}

// ---------------------------------------------------------------------------
// The blast

TEST_F(TrapTest, BlastHitsWhatItReachesThroughNoWall) {
    Trap* t = mine("Item Trap", 0.0f, 20.0f);
    t->radius = 6.0f;
    // Equal minimum and maximum damage and no critical chance make the blast a fixed 30, so the
    // crate must go from exactly 100 to 70.
    t->minDamage = t->maxDamage = 30;
    t->criticalChance = 0;
    Actor* open = enemy(3.0f, 20.0f);
    Actor* sheltered = enemy(-3.0f, 20.0f);
    wall(MapBox{-8, 4, 72, -6, 40, 88});
    auto* crate = usable_test::made<Breakable>("Breakable");
    crate->condition.hitPoints = 100;
    crate->position = Vec3(0.0f, 1.0f, 23.0f);
    crate->setSprite(String("mine.spr"));
    crate->updateMapBounds();
    const int32_t openBefore = open->status_.hitPoints, shelteredBefore = sheltered->status_.hitPoints;
    // This mine lies 1 unit from the blast, and its "explode" damage would make it part of a chain
    // if it were armed. It survives, and calling explode() on it directly does nothing either.
    Trap* unarmed = trap("Pressure Mine", 0.0f, 21.0f);
    unarmed->baseDamage = "explode";
    unarmed->updateMapBounds();
    t->explode();
    EXPECT_LT(open->status_.hitPoints, openBefore);
    EXPECT_EQ(sheltered->status_.hitPoints, shelteredBefore);
    EXPECT_EQ(crate->condition.hitPoints, 70);
    EXPECT_TRUE(alive(unarmed));
    EXPECT_FALSE(alive(t));
    unarmed->explode();  // not armed: nothing
    EXPECT_TRUE(alive(unarmed));
}

// The blast shows its impact sprite's "default" sequence once, where the
// trap stood, with the small grenade light riding on the effect.
TEST_F(TrapTest, BlastEffectPlaysOnceWithTheGrenadeLight) {
    data.write("fx/blast.spr", sprite_file::effectBytes({{"default", {0, 1, 2}, 0, 0.0f, {}}}));
    // The light is made only to write its entity file, then destroyed and flushed. Left in the
    // World it would remain in the list of lights that is searched below.
    Light* l = Light::create();
    l->radius = 4.5f;
    data.write(Trap::blastLight, usable_test::entityFileOf(*l));
    l->destroy();
    world.flushDeletes();

    Trap* t = mine("Pressure Mine", 25.0f, -25.0f);
    t->impactFx = "fx/blast.spr";
    t->explode();
    std::vector<EntityHandle> all;
    world.collectLiveEntities(all);
    std::vector<Unusable*> effects;
    for (EntityHandle h : all)
        if (auto* u = usable_test::as<Unusable>(h); u && !u->deleted && u->spriteName == String("fx/blast.spr"))
            effects.push_back(u);
    ASSERT_EQ(effects.size(), 1u);
    Unusable* fx = effects[0];
    EXPECT_STREQ(fx->sequenceName.c_str(), "default");
    // Counted mode with no repeats left is what "once" means here: the sequence plays through a
    // single time and does not loop.
    EXPECT_EQ(fx->mode, int32_t(Unusable::Counted));
    EXPECT_EQ(fx->repeatsLeft, 0);
    EXPECT_EQ(fx->position.x, 25.0f);
    EXPECT_EQ(fx->position.z, -25.0f);
    int32_t riding = 0;
    for (EntityHandle h : world.lights)
        if (auto* light = usable_test::as<Light>(h); light && !light->deleted && light->attached == fx->selfHandle) {
            ++riding;
            EXPECT_EQ(light->radius, 4.5f);
        }
    EXPECT_EQ(riding, 1);
}

TEST_F(TrapTest, ChainSetsOffEachArmedMineOnce) {
    Trap* a = mine("Proximity Mine", 30.0f, 30.0f);
    Trap* b = mine("Proximity Mine", 31.0f, 30.0f);
    Trap* c = trap("Proximity Mine", 30.0f, 31.0f);
    c->updateMapBounds();
    // All three could take part in a chain by their damage type, so only being armed separates b,
    // which goes off, from c, which stays. The one that starts it is reusable, so it can be looked
    // at afterwards.
    for (Trap* t : {a, b, c}) t->baseDamage = "explode";
    a->reusable = 1;
    a->explode();
    EXPECT_TRUE(alive(a));  // reusable: stays, unarmed
    EXPECT_FALSE(a->activated);
    EXPECT_FALSE(alive(b));
    EXPECT_TRUE(alive(c));
}

TEST_F(TrapTest, BlastDamageTable) {
    struct Case {
        const char* name;
        const char* type;
        int32_t damage, threshold, resist;
        const char* variant;
        int32_t want;
    } cases[] = {
        {"plain", "normal", 20, 0, 0, "None", 20},
        {"threshold", "normal", 20, 5, 0, "None", 15},
        {"threshold and resist", "fire", 20, 4, 50, "None", 8},
        {"soaked up", "normal", 5, 10, 0, "None", 0},
        // Ball: damage x 0.9f (just below 0.9, so 17), threshold and resistance
        // x 1.2f (just above): 17 - 6.0000002 gives 10, 10 - 6.0000002 gives 3.
        {"ball rounds", "normal", 20, 5, 50, "Ball", 3},
        // Armour piercing: damage x 0.6, armour x 0.
        {"armour piercing", "normal", 20, 5, 50, "Armour Piercing", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trap* t = trap("Item Trap");
        // Equal minimum and maximum with no critical chance fix the raw damage. Threshold comes
        // off first and resistance takes its percentage of the rest: 20 - 4 = 16, and half of that
        // is 8. Damage below the threshold gives 0, not a negative amount.
        t->minDamage = t->maxDamage = c.damage;
        t->criticalChance = 0;
        t->baseDamage = c.type;
        t->variant = c.variant;
        Actor* victim = enemy(-30.0f, -30.0f);
        Attributes& cur = victim->attributes.current;
        // The armour values are looked up by joining the damage type with "Thresh" or "Resist", so
        // a "fire" case sets the fire values and leaves the normal ones alone.
        cur.derived.values[Derived::indexOf(String(c.type) + "Thresh")] = c.threshold;
        cur.derived.values[Derived::indexOf(String(c.type) + "Resist")] = c.resist;
        CombatMessage m;
        t->fillBlastMessage(m, *victim);
        EXPECT_EQ(m.amount, c.want);
        EXPECT_EQ(m.location, Tables::bodyLocationIndex(String("None")));
        EXPECT_EQ(m.attacker, t->selfHandle);
        EXPECT_EQ(m.target, victim->selfHandle);
    }
    // Mines hit a leg.
    Trap* m = trap("Pressure Mine");
    Actor* victim = enemy(-30.0f, -30.0f);
    // The leg is drawn at random, so several messages are made. Each must name one of the two
    // legs, but the loop does not require that both turn up.
    for (int i = 0; i < 8; ++i) {
        CombatMessage msg;
        m->fillBlastMessage(msg, *victim);
        EXPECT_TRUE(msg.location == Tables::bodyLocationIndex(String("Left Leg")) ||
                    msg.location == Tables::bodyLocationIndex(String("Right Leg")));
    }
}

// A critical that bypasses armour takes threshold and resistance away and
// applies its damage factor; one that does not leaves the armour on.
TEST_F(TrapTest, BypassCriticalIgnoresArmour) {
    Trap* t = trap("Item Trap");
    t->minDamage = t->maxDamage = 20;
    t->criticalChance = 100;
    Actor* victim = enemy(-30.0f, 30.0f);
    Attributes& cur = victim->attributes.current;
    cur.derived.values[Derived::indexOf(String("normalThresh"))] = 5;
    cur.derived.values[Derived::indexOf(String("normalResist"))] = 50;
    bool bypassed = false, armoured = false;
    // The critical's effects depend on the draws, so seeds are tried until one critical with the
    // bypass and one without have been seen. The limit ends the search, and the two flags checked
    // after the loop catch a kind that never came.
    for (uint32_t seed = 1; seed < 5000 && !(bypassed && armoured); ++seed) {
        world.randomState.setSeed(seed);
        CombatMessage m;
        t->fillBlastMessage(m, *victim);
        const uint16_t e = m.critical.hitEffects;
        // Results without an effect or with megaDamage are skipped, because the amounts below are
        // worked out only for a factor of 1 or 2.
        if (e == 0 || (e & CriticalRecord::megaDamage)) continue;
        const bool twice = (e & CriticalRecord::doubleDamage) != 0;
        SCOPED_TRACE(seed);
        if (e & CriticalRecord::bypassArmour) {
            bypassed = true;
            EXPECT_EQ(m.amount, twice ? 40 : 20);  // no armour
        } else {
            armoured = true;
            EXPECT_EQ(m.amount, twice ? 17 : 7);  // 40 - 5 - 17.5, or 20 - 5 - 7.5
        }
    }
    EXPECT_TRUE(bypassed);
    EXPECT_TRUE(armoured);
}

TEST_F(TrapTest, CarriedTrapsBlastAtTheirHolder) {
    Trap* t = trap("Timer Mine");
    EntityHandle packed;
    layer->position = Vec3(7.0f, 1.0f, -7.0f);
    layer->updateMapBounds();
    ASSERT_EQ(layer->addToInventory(t->selfHandle, packed, 1, 0).flags, 0u);
    auto* carried = usable_test::as<Trap>(packed);
    // With an actor as target the trap is held by him, and the blast then takes place where he
    // stands, not at the trap's old position. Being reusable, the trap survives, so its new
    // position can be read.
    carried->arm(layer->selfHandle, layer->selfHandle);
    EXPECT_EQ(carried->holder, layer->selfHandle);
    carried->impactFx = "nothing.spr";
    carried->reusable = 1;
    carried->explode();
    EXPECT_EQ(carried->position.x, 7.0f);
    EXPECT_EQ(carried->position.z, -7.0f);

    Trap* orphan = trap("Timer Mine", -9.0f, 9.0f);
    orphan->reusable = 1;
    Actor* gone = enemy(40.0f, 40.0f);
    orphan->arm(layer->selfHandle, gone->selfHandle);
    orphan->holder = gone->selfHandle;
    // With the holder gone there is no place to move to, so the blast has to fall back on the
    // trap's own position instead of following a dead handle.
    gone->destroy();
    orphan->explode();
    EXPECT_EQ(orphan->position.x, -9.0f);
    EXPECT_EQ(orphan->position.z, 9.0f);
}

TEST_F(TrapTest, DeadboyArmsOnTheWearerAndGoesOffFromTheDead) {
    for (bool dies : {false, true}) {
        SCOPED_TRACE(dies);
        Actor* wearer = member(human, dies ? 12.0f : -12.0f, -12.0f);
        Trap* boy = trap("Deadboy");
        EntityHandle displaced;
        ASSERT_EQ(wearer->equip(boy->selfHandle, displaced, Actor::Armour).flags, 0u);
        EXPECT_TRUE(boy->activated);
        EXPECT_EQ(boy->owner, wearer->selfHandle);
        if (dies) wearer->status_.hitPoints = 0;
        // Taking the armour off a living wearer disarms the trap, while with 0 hit points the same
        // call sets it off. The hit points therefore have to be set before the call.
        boy->onUnequip(wearer->selfHandle);
        EXPECT_EQ(alive(boy), !dies);
        if (!dies) {
            EXPECT_FALSE(boy->activated);
        }
    }
}

// A load re-arms: the Trigger Mine is listed again and the Item Trap sits
// on its object again, while discovery and the watch's schedule stay.
TEST_F(TrapTest, LoadingReArmsWhatWasArmed) {
    Breakable* crate = usable_test::made<Breakable>("Breakable");
    crate->position = Vec3(-20.0f, 1.0f, 20.0f);
    crate->setSprite(String("mine.spr"));
    crate->updateMapBounds();
    Trap* onCrate = trap("Item Trap");
    onCrate->arm(layer->selfHandle, crate->selfHandle);
    // The object's link and the World's list are emptied by hand to stand for a world just loaded,
    // where the traps are marked armed but nothing points to them yet. postLoad has to rebuild
    // both.
    crate->setTrap(EntityHandle());
    Trap* trigger = mine("Trigger Mine", -25.0f, 20.0f);
    trigger->frequencyValue = 6.0f;
    world.triggerMines.clear();
    Trap* watching = mine("Proximity Mine", -30.0f, 20.0f);
    // Arming hides a mine and schedules its first watch, so these two values would be lost if
    // loading simply armed it afresh.
    watching->hidden = 0;
    watching->nextEngineThink = 321.0f;
    for (Trap* t : {onCrate, trigger, watching}) t->postLoad();
    EXPECT_EQ(crate->trap, onCrate->selfHandle);
    EXPECT_EQ(std::count(world.triggerMines.begin(), world.triggerMines.end(), trigger->selfHandle), 1);
    EXPECT_FALSE(watching->hidden);
    EXPECT_EQ(watching->nextEngineThink, 321.0f);
}

TEST_F(TrapTest, SameGeneratorStateSameChain) {
    auto run = [&](float z) {
        // The damage range and a critical chance of 50 make the chain depend on many draws. The
        // two runs are 80 units apart, so what the first leaves behind cannot touch the second.
        Trap* a = mine("Pressure Mine", 0.0f, z);
        Trap* b = mine("Pressure Mine", 1.0f, z);
        for (Trap* t : {a, b}) {
            t->baseDamage = "explode";
            t->minDamage = 5;
            t->maxDamage = 40;
            t->criticalChance = 50;
        }
        Actor* v1 = enemy(0.5f, z + 0.5f);
        Actor* v2 = enemy(1.5f, z - 0.5f);
        world.randomState.setSeed(4242);
        a->explode();
        // The final generator state is compared as well as the hit points: it would show an extra
        // or missing draw even if both victims happened to end with the same damage.
        return std::vector<int64_t>{v1->status_.hitPoints, v2->status_.hitPoints, int64_t(world.randomState.seed())};
    };
    const auto first = run(-40.0f);
    const auto second = run(40.0f);
    EXPECT_EQ(first, second);
}

}  // namespace
