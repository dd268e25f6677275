// Interface events executed on the World: the character review's changes
// with the character rules' checks, the squad order, and a new mission.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "tests/model/core/rules_test_util.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "net_test_kit.h"
#include "model/script/interface_events.h"
#include "support/warning_capture.h"

using namespace world_test;

namespace {

// Packs an event the way the tests below need it: the code sits in the low byte of the value and
// the argument above it, so code 7 with argument 16 gives 7 + 256 * 16 = 4103. The 32-bit second
// number travels in the handle field as two 16-bit halves, low half first.
CommandRecord interfaceEvent(uint32_t code, uint32_t argument, uint32_t second, EntityHandle target) {
    CommandRecord r = CommandRecord::make(CommandRecord::InterfaceEvent, EntityHandle());
    r.setValue(code + 256 * argument);
    r.second = EntityHandle(uint16_t(second), uint16_t(second >> 16));
    r.target = target;
    return r;
}

class InterfaceEventTest : public WorldTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use member without
        // a null check.
        ASSERT_TRUE(rules_test::loadGameData());
        member = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
        ASSERT_NE(member, nullptr);
        member->playerIndex = 1;
    }
    // Returns a reference, so tests set up the actor through it and read back what an event
    // changed.
    Attributes& base() { return member->attributes.base; }
    Actor* member = nullptr;
};

TEST_F(InterfaceEventTest, CharacterChangesFollowTheRules) {
    base().stats[0] = 5;
    base().traits[Traits::statsAvailable] = 1;
    base().traits[Traits::skillPoints] = 0;
    base().traits[Traits::perksToTake] = 0;
    member->attributes.update();
    // The cases share one actor and depend on their order. The refused 7 leaves the statistic at
    // 5, so 6 is one step up and spends the only point; the next raise, also by one, then fails
    // for lack of points.
    struct Case {
        const char* name;
        uint32_t what, value;
        bool applied;
    } cases[] = {
        {"a statistic up by two", 0, 7, false},
        {"a statistic up by one", 0, 6, true},
        {"another with no points left", 1, uint32_t(base().stats[1] + 1), false},
        {"a skill without points", 16, 200, false},
        {"a perk with none to take", 64, 0, false},
        {"a level accepted", 255, 0, true},
        {"nothing this names", 40, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps an earlier refusal from counting for a later one.
        WarningCapture warnings;
        const Attributes before = base();
        executeInterfaceEvent(world, interfaceEvent(7, c.what, c.value, member->selfHandle));
        EXPECT_EQ(warnings.saw("refused"), !c.applied);
        if (!c.applied) {
            EXPECT_TRUE(std::equal(std::begin(before.stats.values), std::end(before.stats.values),
                                   std::begin(base().stats.values)));
        }
    }
    EXPECT_EQ(base().stats[0], 6);
    EXPECT_EQ(base().traits[Traits::statsAvailable], 0);
}

TEST_F(InterfaceEventTest, SquadOrderMovesTheMemberAtItsOldPlace) {
    Player& p = world.players[1];
    p.setSquadMode();
    std::vector<Actor*> squad = {member};
    for (int i = 0; i < 2; ++i) {
        auto* a = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
        ASSERT_NE(a, nullptr);
        a->playerIndex = 1;
        squad.push_back(a);
    }
    for (size_t i = 0; i < squad.size(); ++i) {
        // Slots count from 1 while getMember counts from 0, so slot 1 is read back as
        // getMember(0).
        squad[i]->setSquadSlot(int32_t(i + 1));
        p.addMember(squad[i]->selfHandle);
    }
    ASSERT_EQ(p.getMember(0), member->selfHandle);
    // The argument is the member's present place, the second number the wanted one. Place 9 lies
    // past the three members, and the member ends up last, at index 2.
    executeInterfaceEvent(world, interfaceEvent(8, 0, 9, member->selfHandle));
    EXPECT_EQ(p.getMember(2), member->selfHandle);
    // The place must be the member's: otherwise nothing changes.
    WarningCapture warnings;
    // The member now stands at 2, so naming place 0 again is refused.
    executeInterfaceEvent(world, interfaceEvent(8, 0, 1, member->selfHandle));
    EXPECT_TRUE(warnings.saw("refused"));
    EXPECT_EQ(p.getMember(2), member->selfHandle);
}

// A new mission, a new World or a load starts from the start values, as a
// fresh program does, whatever the game before left.
TEST_F(InterfaceEventTest, ANewMissionForgetsTheDialogAndTheWaits) {
    // Each value is first moved off its start value, so the checks after clear() can tell a reset
    // from a value never touched. The two flags start at 1, hence the zeros.
    waitForSound(3);
    executeInterfaceEvent(world, interfaceEvent(5, 7, 0, member->selfHandle));
    interfaceEvents.tutorBoxClosed = 0;
    interfaceEvents.movieDone = 0;
    interfaceEvents.pendingMovie = String("movies/a.bik");
    EXPECT_EQ(interfaceEvents.dialogMode, 7u);
    // Clearing the World also resets interfaceEvents and the sound wait, which are reached here
    // without going through the World.
    world.clear();
    EXPECT_EQ(interfaceEvents.dialogMode, 0u);
    EXPECT_TRUE(interfaceEvents.dialogParty.isNull());
    EXPECT_FALSE(waitingForSound(3));
    EXPECT_EQ(interfaceEvents.tutorBoxClosed, 1);
    EXPECT_EQ(interfaceEvents.movieDone, 1);
    EXPECT_TRUE(interfaceEvents.pendingMovie.isEmpty());
}

}  // namespace
