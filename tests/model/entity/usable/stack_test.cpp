// The stack rules of carried items: splitting, merging, which stacks may
// join, weights, requirements, the equip effect and the repair.
#include <climits>

#include "tests/model/entity/usable/usable_kit.h"
#include "support/warning_capture.h"

namespace {

using namespace usable_test;

class StackTest : public WorldTest {};

// A split of zero, of a negative number or from an empty stack returns a null handle and creates
// no entity. The empty stack itself must also survive the call.
TEST_F(StackTest, SplitsThatChangeNothing) {
    struct Case {
        int32_t count, n;
    } cases[] = {{5, 0}, {5, -1}, {0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " split " + std::to_string(c.n));
        Collectable* s = stack("Rounds", c.count);
        const int32_t live = world.liveEntityCount();
        EXPECT_TRUE(s->split(c.n).isNull());
        EXPECT_EQ(s->count, c.count);
        EXPECT_FALSE(s->deleted);
        EXPECT_EQ(world.liveEntityCount(), live);
    }
}

// A split of 2 from 5 leaves 3 in the old stack and puts 2 in a new one. Asking for 5 from 3 warns
// and is cut down to 3, and those items also come back under a new handle while the old stack
// ends.
TEST_F(StackTest, SplitMovesItemsIntoANewStack) {
    Collectable* five = stack("Rounds", 5);
    const EntityHandle two = five->split(2);
    ASSERT_TRUE(as<Collectable>(two));
    EXPECT_NE(two, five->selfHandle);
    EXPECT_EQ(five->count, 3);
    EXPECT_EQ(as<Collectable>(two)->count, 2);

    WarningCapture warnings;
    Collectable* three = stack("Rounds", 3);
    // The handle is saved before the split because the old entity must not be live afterwards, so
    // the test no longer reads through three.
    const EntityHandle old = three->selfHandle;
    const EntityHandle all = three->split(5);
    EXPECT_TRUE(warnings.saw("Collectable: Rounds: trying to split off more items than exist"));
    ASSERT_TRUE(as<Collectable>(all));
    EXPECT_EQ(as<Collectable>(all)->count, 3);
    EXPECT_NE(all, old);
    EXPECT_FALSE(liveEntity(old));
}

// The number moved is the smallest of what is asked for, what the source holds and what still fits
// below INT32_MAX. Merge returns false when nothing moves.
TEST_F(StackTest, MergeMovesWhatExistsAndWhatFits) {
    WarningCapture warnings;
    Collectable* a = stack("Rounds", 1);
    EXPECT_FALSE(a->merge(a->selfHandle, 1));
    EXPECT_TRUE(warnings.saw("trying to merge with self - this is bad"));
    EXPECT_EQ(a->count, 1);

    Collectable* four = stack("Rounds", 4);
    const EntityHandle fourHandle = four->selfHandle;
    // Ten are asked for but only 4 exist, so the count goes from 1 to 5 and the emptied source is
    // no longer live.
    EXPECT_TRUE(a->merge(fourHandle, 10));
    EXPECT_TRUE(warnings.saw("trying to merge more items than exist"));
    EXPECT_EQ(a->count, 5);
    EXPECT_FALSE(liveEntity(fourHandle));

    for (int32_t n : {0, -3}) {
        SCOPED_TRACE(n);
        Collectable* other = stack("Rounds", 4);
        EXPECT_FALSE(a->merge(other->selfHandle, n));
        EXPECT_EQ(a->count, 5);
        EXPECT_EQ(other->count, 4);
    }

    // There is room for just 2 more items, so 2 of the 5 move and 3 stay behind in a source that
    // lives on. Once full, the stack turns down even a single item.
    Collectable* nearlyFull = stack("Rounds", INT32_MAX - 2);
    Collectable* five = stack("Rounds", 5);
    EXPECT_TRUE(nearlyFull->merge(five->selfHandle, 5));
    EXPECT_EQ(nearlyFull->count, INT32_MAX);
    EXPECT_EQ(five->count, 3);
    Collectable* more = stack("Rounds", 1);
    EXPECT_FALSE(nearlyFull->merge(more->selfHandle, 1));
    EXPECT_EQ(more->count, 1);
}

// Each row changes one thing on a fresh pair of equal stacks, so the result depends on that change
// alone. The receiving stack is the one asked, and the rule is not symmetric: a unique stack takes
// nothing in, yet may itself be joined to an ordinary one.
TEST_F(StackTest, WhichStacksMayJoin) {
    struct Case {
        const char* what;
        void (*change)(Collectable& receiving, Collectable& incoming);
        bool joins;
    } cases[] = {
        {"equal", [](Collectable&, Collectable&) {}, true},
        {"display name", [](Collectable&, Collectable& i) { i.displayName = "Other"; }, false},
        {"item type", [](Collectable&, Collectable& i) { i.itemType = "Pistol"; }, false},
        {"tag name", [](Collectable&, Collectable& i) { i.tagName = "key1"; }, false},
        {"entity file", [](Collectable&, Collectable& i) { i.entPath = "entities/b.ent"; }, false},
        {"broken incoming", [](Collectable&, Collectable& i) { i.broken = 1; }, false},
        {"broken receiving", [](Collectable& r, Collectable&) { r.broken = 1; }, false},
        {"unique receiving", [](Collectable& r, Collectable&) { r.unique = true; }, false},
        {"unique incoming", [](Collectable&, Collectable& i) { i.unique = true; }, true},
        {"count, weight, applied",
         [](Collectable&, Collectable& i) {
             // None of these three fields takes part in the comparison, so stacks that differ in
             // them may still join.
             i.count = 9;
             i.weight = 3.0f;
             i.beenApplied = true;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Collectable* r = stack("Stimpak", 2);
        Collectable* i = stack("Stimpak", 2);
        c.change(*r, *i);
        EXPECT_EQ(r->canStackWith(i->selfHandle), c.joins);
    }
    // Kits join only with kits that have as many uses left.
    auto* kitA = made<SkillConsumable>("SkillConsumable");
    auto* kitB = made<SkillConsumable>("SkillConsumable");
    EXPECT_TRUE(kitA->canStackWith(kitB->selfHandle));
    kitB->remainingUses = 0;
    EXPECT_FALSE(kitA->canStackWith(kitB->selfHandle));
}

// The weight is the unit weight times count less notCounted, and never below zero: 5 less 7 gives
// 0, 7 less 2 at 0.5 gives 2.5, and 3 at 1.5 gives 4.5.
TEST_F(StackTest, WeightCountsOnlyCountedItems) {
    struct Case {
        int32_t count, nlCount;
        float unit, weight;
    } cases[] = {{5, 7, 2.0f, 0.0f}, {7, 2, 0.5f, 2.5f}, {3, 0, 1.5f, 4.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.nlCount));
        Collectable* s = stack("Rounds", c.count, c.unit);
        s->notCounted = c.nlCount;
        EXPECT_FLOAT_EQ(s->totalWeight(), c.weight);
    }
}

// Only stats that fall short are listed, each with current minus required: strength 5 against 6
// gives -1, while agility 7 against 5 is met and left out.
TEST_F(StackTest, RequirementsListTheShortfalls) {
    Collectable* s = stack("Rifle", 1);
    s->requirements.stats[Stats::strength] = 6;
    s->requirements.stats[Stats::agility] = 5;
    Attributes current;
    current.stats[Stats::strength] = 5;
    current.stats[Stats::agility] = 7;
    std::vector<NamedValue> unmet;
    s->checkRequirements(current, unmet);
    ASSERT_EQ(unmet.size(), 1u);
    EXPECT_EQ(unmet[0].name, "strength");
    EXPECT_EQ(unmet[0].value, -1);
}

// A skill other than repair does nothing, and an unbroken item is refused with a reason. Only a
// broken item leads to a roll, whose result depends on the user's repair skill.
TEST_F(StackTest, RepairOfItems) {
    world_test::TestActor* user = world_test::make<world_test::TestActor>("user");
    Collectable* s = stack("Rifle", 1);
    EXPECT_EQ(s->useSkillOn(String("science"), user->selfHandle, EntityHandle()).flags, uint32_t(ActionResult::doesNothing));
    EXPECT_TRUE(s->acceptsSkill(String("repair")));
    EXPECT_FALSE(s->acceptsSkill(String("science")));

    // The generator's state shows whether a number was drawn. Refusing an unbroken item must leave
    // it at 1234, so that pointless attempts don't shift later random results.
    world.randomState.setSeed(1234);
    ActionResult r = s->useSkillOn(String("repair"), user->selfHandle, EntityHandle());
    EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
    EXPECT_EQ(r.reasonKey, "repairDoesntNeed");
    EXPECT_EQ(world.randomState.seed(), 1234u);

    struct Case {
        int32_t skill;
        uint32_t seed;
        bool repaired;
    } cases[] = {{300, 7, true}, {0, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skill);
        user->attributes.skills[Skills::repair] = c.skill;
        // The item is broken anew for each case, since the first one repairs it.
        s->broken = 1;
        world.randomState.setSeed(c.seed);
        // A second generator starts from the same seed and is advanced by two draws. Equal states
        // afterwards prove that an attempt uses exactly two, whether it succeeds or fails. Both
        // cases share seed 7, so skill 300 against 0 alone decides the outcome.
        Random expected(c.seed);
        expected.draw();
        expected.draw();
        r = s->useSkillOn(String("repair"), user->selfHandle, EntityHandle());
        EXPECT_EQ(world.randomState.seed(), expected.seed());
        EXPECT_EQ(r.thing, s->selfHandle);
        EXPECT_EQ(r.reasonKey, c.repaired ? "repair" : "repairFail");
        EXPECT_EQ(r.flags, c.repaired ? 0u : uint32_t(ActionResult::refused));
        EXPECT_EQ(s->broken, c.repaired ? 0 : 1);
    }
}

// The bad values are written to a record and read into another stack, which must come out with
// zeros in place of the negative count, notCounted and weight.
TEST_F(StackTest, ReadValuesAreClamped) {
    Collectable* s = stack("Rounds", -4, -2.0f);
    s->notCounted = -1;
    const std::string bytes = recordOf(*s);
    Collectable* back = made<Collectable>("Collectable");
    ASSERT_TRUE(readRecord(*back, bytes));
    EXPECT_EQ(back->count, 0);
    EXPECT_EQ(back->notCounted, 0);
    EXPECT_EQ(back->weight, 0.0f);
    EXPECT_EQ(back->tileFlags & 1, 1);
    // Infinity is above zero, so a lower bound alone would let it through. Reading must turn it
    // into 0 as well.
    s->weight = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(readRecord(*back, recordOf(*s)));
    EXPECT_EQ(back->weight, 0.0f);
}

}  // namespace
