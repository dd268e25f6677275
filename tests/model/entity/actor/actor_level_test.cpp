// Experience, levels gained in play, computer-led advancement and the level
// a designer sets for a placed character.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "actor_test_kit.h"

namespace {

using actor_test::ActorWorldTest;
using world_test::make;

// A brain whose group controller the test names.
class LevelBrain : public world_test::TestEntity {
public:
    // The handle is read from the field on each call, so a test can set the group after the brain
    // has been made.
    EntityHandle controller() override { return group; }
    EntityHandle group;
};

// Hears the sounds the World hands its handler, with the player of each.
class SoundHandler : public WorldHandler {
public:
    // Copies the text out, so the record does not depend on how long the caller's string lives.
    // The player pointer is kept as it came, null included, which lets a test check for a sound
    // with no player.
    void playSound(Player* p, const String& s) override { heard.emplace_back(p, std::string(s.c_str())); }
    std::vector<std::pair<Player*, std::string>> heard;
};

// The helpers write to the base attributes and then call update(), which carries the change into
// the derived and current values that the tests read back. A write without an update leaves those
// values stale.
class ActorLevelTest : public ActorWorldTest {
protected:
    // A new character of its race with that derived endurance (so 3 + half
    // of it in hit points a level) and that maximum of hit points.
    Actor* character(int32_t endurance = 6, int32_t maxHp = 60) {
        Actor* a = makeActor();
        a->recomputeStats();
        AttributeSet& set = a->attributes;
        // Adds only the gap between the wanted and the derived value, because the base is just one
        // part of the derived figure. If the derived endurance were 5 and 6 were wanted, the base
        // would go up by 1.
        set.base.stats[Stats::endurance] += endurance - set.derivedBase.stats[Stats::endurance];
        set.update();
        // This comes after the first update, so the gap is measured against a maximum that already
        // reflects the new endurance. In the other order, the endurance change could move the
        // maximum again.
        set.base.derived[Derived::maxHitPoints] += maxHp - set.current.derived[Derived::maxHitPoints];
        set.update();
        EXPECT_EQ(set.derivedBase.stats[Stats::endurance], endurance);
        EXPECT_EQ(set.current.derived[Derived::maxHitPoints], maxHp);
        return a;
    }
    // Puts the actor under a live group controller.
    void control(Actor* a) {
        // Control is reached in two steps: the actor is attached to the brain, and the brain's
        // controller() names the group. Both are live entities here, so both handles resolve.
        auto* mind = make<LevelBrain>("brain");
        mind->group = make<world_test::TestEntity>("group")->selfHandle;
        a->attached = mind->selfHandle;
        ASSERT_TRUE(a->isControlled());
    }
    // Tags the skill and leaves every other untagged.
    static void tagOnly(Actor* a, std::initializer_list<int32_t> skills) {
        for (uint8_t& t : a->attributes.base.skills.tags) t = 0;
        for (int32_t s : skills) a->attributes.base.skills.tags[s] = 1;
        a->attributes.update();
    }
    // No perk is owed while levels are gained.
    static void noPerks(Actor* a) {
        // Puts the next perk a hundred levels further off, beyond any level these tests reach.
        // Otherwise automatic advancement could also take perks, and with them extra draws from
        // the generator.
        a->attributes.base.derived[Derived::levelsPerPerk] += 100;
        a->attributes.update();
    }
    // Returns a reference into the base traits, so tests can assign through it. An update() must
    // follow where the current values matter.
    static int32_t& trait(Actor* a, int32_t t) { return a->attributes.base.traits[t]; }
    static int32_t skill(Actor* a, int32_t s) { return a->attributes.base.skills[s]; }
};

TEST_F(ActorLevelTest, ExperienceTakesTheSwiftLearnerBonusAndGrantsEveryLevelCrossed) {
    Actor* a = character();
    a->attributes.base.perks[Perks::swiftLearner] = 2;
    a->attributes.update();
    ASSERT_EQ(a->attributes.current.perks[Perks::swiftLearner], 2);
    const int32_t perLevel = a->attributes.current.derived[Derived::skillPerLevel];
    const int32_t points = trait(a, Traits::skillPoints);

    // Two ranks add 10 percent, so 500 counts as 550, short of the 1000 needed for level 2. The
    // return value tells whether a level was gained.
    EXPECT_FALSE(a->gainExperience(500));  // 550: still level 1
    EXPECT_EQ(trait(a, Traits::experience), 550);
    EXPECT_TRUE(a->gainExperience(1500));  // + 1650 = 2200: levels 2 and 3
    EXPECT_EQ(trait(a, Traits::experience), 2200);
    EXPECT_EQ(a->level(), 3);
    EXPECT_EQ(trait(a, Traits::skillPoints), points + 2 * perLevel);
    // With endurance 6 each level gives 3 + 6 / 2 = 6 hit points, so two levels take the maximum
    // from 60 to 72.
    EXPECT_EQ(a->attributes.current.derived[Derived::maxHitPoints], 60 + 2 * 6);
}

TEST_F(ActorLevelTest, ALevelGainedRescalesHitPointsAndPlaysTheSoundForItsPlayer) {
    SoundHandler handler;
    world.handler = &handler;
    // Makes 0 to 2 the valid player indexes: 2 is the last that names a player, and 7 below lies
    // outside.
    world.players.resize(3);
    Actor* a = character(6, 60);
    a->playerIndex = 2;
    a->status_.hitPoints = 30;
    a->gainLevel();
    EXPECT_EQ(a->attributes.current.derived[Derived::maxHitPoints], 66);
    // The share of health is kept, not the number of points lost: 30 of 60 is half, and so is 33
    // of 66.
    EXPECT_EQ(a->status_.hitPoints, 33);
    ASSERT_EQ(handler.heard.size(), 1u);
    EXPECT_EQ(handler.heard[0].first, &world.players[2]);
    EXPECT_EQ(handler.heard[0].second, "sound/levelup.wav");

    // A player index naming no player gives the sound to no player.
    a->playerIndex = 7;
    // Starts from the 1000 experience that gainLevel() left, so the gain passes the 2000 of level
    // 3. The whole call adds a single sound to the record.
    EXPECT_TRUE(a->gainExperience(5000));
    ASSERT_EQ(handler.heard.size(), 2u);
    EXPECT_EQ(handler.heard[1].first, nullptr);
    // The handler is local to this test while the world belongs to the fixture, so the pointer is
    // cleared before the handler goes out of scope.
    world.handler = nullptr;
}

TEST_F(ActorLevelTest, GainLevelAddsExactlyTheMissingExperienceWithoutTheBonus) {
    struct Case {
        int32_t from, to;
    };
    // Covers a level's exact start, a point midway, one point short of a threshold, and the 40000
    // step that follows it. Were the three bonus ranks applied, the first case would end above
    // 1000.
    const Case cases[] = {{0, 1000}, {1500, 2000}, {169999, 170000}, {170000, 210000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Actor* a = character();
        a->attributes.base.perks[Perks::swiftLearner] = 3;
        trait(a, Traits::experience) = c.from;
        a->attributes.update();
        const int32_t level = a->level();
        a->gainLevel();
        EXPECT_EQ(trait(a, Traits::experience), c.to);
        EXPECT_EQ(a->level(), level + 1);
    }
}

TEST_F(ActorLevelTest, AutoAdvanceSpendsOnTheLowestTaggedSkillTheFirstOfEquals) {
    Actor* a = character();
    noPerks(a);
    tagOnly(a, {Skills::lockpick, Skills::steal});
    // Equal current values: the first tagged skill takes the points.
    a->attributes.base.skills[Skills::steal] +=
        a->attributes.current.skills[Skills::lockpick] - a->attributes.current.skills[Skills::steal];
    a->attributes.update();
    ASSERT_EQ(a->attributes.current.skills[Skills::lockpick], a->attributes.current.skills[Skills::steal]);
    // The choice of skill compares current values, but points are spent on the base, so the base
    // values are the ones remembered.
    const int32_t lockpick = skill(a, Skills::lockpick), steal = skill(a, Skills::steal);
    trait(a, Traits::skillPoints) = 10;
    Random g(5);
    a->autoAdvance(g);
    EXPECT_EQ(skill(a, Skills::lockpick), lockpick + 20);  // tagged: two a point
    EXPECT_EQ(skill(a, Skills::steal), steal);
    EXPECT_EQ(trait(a, Traits::skillPoints), 0);
    // An unchanged seed shows that a tagged skill is picked without touching the generator, which
    // callers sharing one generator can notice.
    EXPECT_EQ(g.seed(), 5u);  // nothing drawn

    // Now the second is lower and takes them.
    trait(a, Traits::skillPoints) = 3;
    // Lockpick is now 20 ahead, so steal is the lowest tagged skill and its 3 points become 6.
    a->autoAdvance(g);
    EXPECT_EQ(skill(a, Skills::steal), steal + 6);
    EXPECT_EQ(skill(a, Skills::lockpick), lockpick + 20);
}

TEST_F(ActorLevelTest, AutoAdvanceDrawsASkillWhenNoneIsTaggedAndPerksUntilNoneAreOwed) {
    Actor* a = character();
    tagOnly(a, {});
    trait(a, Traits::experience) = Traits::experienceForLevel(9);
    trait(a, Traits::skillPoints) = 4;
    trait(a, Traits::perksToTake) = 3;
    a->attributes.update();
    const int32_t level = Traits::levelForExperience(trait(a, Traits::experience));
    std::vector<int32_t> allowed;
    // The list is built once, in ascending perk order, before anything is spent. Both matter,
    // since a draw picks by position in the list.
    for (int32_t p = 0; p < Perks::count; ++p)
        if (a->attributes.canTakePerk(p, level)) allowed.push_back(p);
    ASSERT_FALSE(allowed.empty());

    // The model: one draw for the skill, then one per perk from the whole list.
    Random model(321);
    const int32_t drawn = int32_t(model.draw() % 18);
    Perks expected = a->attributes.base.perks;
    // Adds a rank instead of setting one, as the same perk may be drawn more than once.
    for (int i = 0; i < 3; ++i) expected[allowed[model.draw() % allowed.size()]] += 1;
    const int32_t before = skill(a, drawn);

    Random g(321);
    a->autoAdvance(g);
    // An untagged skill rises by one a point, so 4 points give 4, where a tagged one would gain 8.
    EXPECT_EQ(skill(a, drawn), before + 4);
    EXPECT_EQ(trait(a, Traits::skillPoints), 0);
    EXPECT_EQ(trait(a, Traits::perksToTake), 0);
    for (int32_t p = 0; p < Perks::count; ++p) EXPECT_EQ(a->attributes.base.perks[p], expected[p]) << p;
    // Equal seeds show that exactly the four modelled draws were made, one for the skill and three
    // for perks.
    EXPECT_EQ(g.seed(), model.seed());
}

TEST_F(ActorLevelTest, OnlyAControllerLedActorAdvancesOnItsOwn) {
    for (bool led : {false, true}) {
        SCOPED_TRACE(led);
        Actor* a = character();
        noPerks(a);
        tagOnly(a, {Skills::doctor});
        if (led) control(a);
        a->gainLevel();
        const int32_t perLevel = a->attributes.current.derived[Derived::skillPerLevel];
        // With nothing granted per level, both cases would expect 0 and the test could not tell
        // them apart.
        ASSERT_GT(perLevel, 0);
        EXPECT_EQ(trait(a, Traits::skillPoints), led ? 0 : perLevel);
    }
}

TEST_F(ActorLevelTest, SetLevelReachesItsExperienceAndHoldsAFifthForOneDrawnSkill) {
    Actor* a = character();
    noPerks(a);
    a->id = 4242;
    // The actor's id seeds the generator, and the first draw modulo 18 names the skill that
    // receives the held points.
    const int32_t drawn = int32_t(Random(4242).draw() % 18);
    // The neighbouring skill, wrapping from 17 to 0, so the tagged and the drawn skill are never
    // the same and their gains can be told apart.
    const int32_t tagged = (drawn + 1) % 18;
    tagOnly(a, {tagged});
    trait(a, Traits::skillPoints) = 0;
    // Ten points a level, and both skills at 0: every increase costs a point.
    Attributes& base = a->attributes.base;
    base.derived[Derived::skillPerLevel] += 10 - a->attributes.current.derived[Derived::skillPerLevel];
    // tagOnly() has already updated the attributes, so the current value subtracted here includes
    // whatever the tag contributes.
    base.skills[tagged] -= a->attributes.current.skills[tagged];
    base.skills[drawn] -= a->attributes.current.skills[drawn];
    a->attributes.update();
    ASSERT_EQ(a->attributes.current.skills[tagged], 0);
    ASSERT_EQ(a->attributes.current.skills[drawn], 0);
    const int32_t perLevel = a->attributes.current.derived[Derived::skillPerLevel];
    ASSERT_EQ(perLevel, 10);
    // A fifth of the ten points granted per level.
    const int32_t held = 2;
    const int32_t taggedBefore = skill(a, tagged), drawnBefore = skill(a, drawn);
    // Starts nearly dead, so that ending at the maximum can only come from raising the level.
    a->status_.hitPoints = 1;

    // level_ is the level asked for, while level() reports the one reached through experience.
    a->level_ = 5;
    a->raiseToSetLevel();
    EXPECT_EQ(trait(a, Traits::experience), Traits::experienceForLevel(5));
    EXPECT_EQ(a->level(), 5);
    EXPECT_EQ(a->status_.hitPoints, a->attributes.current.derived[Derived::maxHitPoints]);
    // Four levels gained: 8 points each on the tagged skill, 2 held back.
    EXPECT_EQ(skill(a, tagged), taggedBefore + 2 * 4 * (perLevel - held));
    // The held points buy one each on this untagged skill: 4 * 2 = 8. With the 4 * 8 = 32 spent on
    // the tagged one, that accounts for all 40 granted.
    EXPECT_EQ(skill(a, drawn), drawnBefore + 4 * held);
    EXPECT_EQ(trait(a, Traits::skillPoints), 0);
}

TEST_F(ActorLevelTest, SetLevelDependsOnlyOnTheMapIdentifier) {
    auto raised = [&](uint32_t mapId) {
        Actor* a = character();
        // With no skill tagged, the choice of skill falls to the generator, which makes the effect
        // of the identifier visible.
        tagOnly(a, {});
        a->id = mapId;
        a->level_ = 12;
        a->raiseToSetLevel();
        return a;
    };
    Actor* first = raised(77);
    Actor* again = raised(77);
    Actor* other = raised(78);
    EXPECT_EQ(first->level(), 12);
    int32_t differ = 0;
    for (int32_t s = 0; s < Skills::count; ++s) {
        EXPECT_EQ(first->attributes.base.skills[s], again->attributes.base.skills[s]) << s;
        differ += first->attributes.base.skills[s] != other->attributes.base.skills[s];
    }
    for (int32_t p = 0; p < Perks::count; ++p) EXPECT_EQ(first->attributes.base.perks[p], again->attributes.base.perks[p]);
    // One differing skill is enough. This holds for the pair 77 and 78, and other pairs of
    // identifiers could happen to draw alike.
    EXPECT_GT(differ, 0);
}

TEST_F(ActorLevelTest, NoLevelSetChangesNothingAndAHugeOneStopsAtTheTop) {
    for (int32_t level : {0, -3}) {
        Actor* a = character();
        // A copy, not a reference, since raising the level would change the base attributes in
        // place.
        const Attributes before = a->attributes.base;
        a->level_ = level;
        a->raiseToSetLevel();
        EXPECT_EQ(trait(a, Traits::experience), before.traits[Traits::experience]);
        for (int32_t s = 0; s < Skills::count; ++s) EXPECT_EQ(skill(a, s), before.skills[s]);
    }
    Actor* a = character();
    a->level_ = INT32_MAX;
    a->raiseToSetLevel();
    // The largest possible request ends at level 50, so the climb stops at the cap and does not
    // run on towards level_.
    EXPECT_EQ(a->level(), 50);
}

}  // namespace
