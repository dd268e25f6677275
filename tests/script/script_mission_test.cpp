// A mission carrying a script: written by the World, read back into a
// cleared World and run tick by tick.
#include <gtest/gtest.h>

#include "campaign/campaign.h"
#include "morvane/file/string_file.h"
#include "script_test_kit.h"

using namespace script_test;

namespace {

// inCampaign picks where the variable lands: the campaign's variables, or the world's when it is
// left out.
std::unique_ptr<ActionSetVariable> setVar(const char* name, const char* value, bool inCampaign = false) {
    auto a = make<ActionSetVariable>();
    a->variable = String(name);
    a->value = String(value);
    a->campaign = inCampaign;
    return a;
}

class ScriptMission : public ScriptTest {
protected:
    // Builds a chain of three triggers. "intro" sets stage 1, waits, then sets stage 2 and starts
    // the clock; "late" needs that stage and the clock run down; "greet" waits for a speech.
    void buildScript() {
        auto wait = make<ActionWait>();
        // Being blocking, the wait holds back the actions after it. The tests see stage 2 at tick
        // 45, so a duration of 3 takes 15 ticks a unit.
        wait->duration = 3;
        wait->blocking = true;
        auto timer = make<ActionSetTimer>();
        // With low and high equal the timer has only one possible value.
        timer->modifier.low = timer->modifier.high = 10;
        timer->timer = String("clock");
        add(triggerOf(props(make<ConditionAlways>(), setVar("stage", "1"), std::move(wait), setVar("stage", "2"),
                            std::move(timer)),
                      false, "intro"));
        auto stage = make<ConditionVariable>();
        stage->variable = String("stage");
        stage->value = String("2");
        auto clock = make<ConditionTimer>();
        clock->timer = String("clock");
        clock->number = QualifiedNumber{0, 1, 1};
        add(triggerOf(props(std::move(stage), std::move(clock), setVar("done", "yes", true)), false, "late"));
        auto hello = make<ConditionSpeechOccured>();
        hello->event = String("hello");
        // The true here is what keeps "greet" in the list after it has fired; "intro" and "late"
        // pass false and are gone once done.
        add(triggerOf(props(std::move(hello), setVar("greeted", "yes")), true, "greet"));
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (Trigger* t : world.triggers.getTriggers()) out.push_back(t->getName().c_str());
        return out;
    }
};

// The script of a mission, read from its block into a cleared World.
TEST_F(ScriptMission, LoadsAndRuns) {
    buildScript();
    // The bytes must be taken before the World is cleared, since clearing removes the triggers.
    const std::string bytes = managerBytes(world.triggers);
    world.clear();
    world.map.mapReady = 1;
    EXPECT_EQ(world.triggers.triggerCount(), 0u);
    ASSERT_TRUE(readManager(world.triggers, bytes));
    EXPECT_EQ(names(), (std::vector<std::string>{"intro", "late", "greet"}));

    int32_t belowOneAt = -1, doneAt = -1;
    // Long enough for the whole chain: 45 ticks of waiting, 10 seconds of 15 ticks each and up to
    // 15 more for the last poll come to about 210.
    for (int32_t tick = 0; tick < 250; ++tick) {
        runTicks(1);
        EXPECT_EQ(world.vars.get(String("stage")), String(tick < 45 ? "1" : "2")) << tick;
        if (tick == 45) {
            EXPECT_EQ(names(), (std::vector<std::string>{"late", "greet"}));
        }
        if (tick == 100) {
            // The speech is reported between ticks, and its trigger has acted by the time the call
            // returns.
            world.triggers.speechOccured(String("hello"));
            EXPECT_EQ(world.vars.get(String("greeted")), String("yes"));
        }
        // Ticks up to 45 are left out because the clock has not been running before then, and an
        // unset one might read below 1.
        if (tick > 45 && belowOneAt < 0 && ConditionTimer::seconds(String("clock")) < 1) belowOneAt = tick;
        if (doneAt < 0 && campaign.vars.get(String("done")) == String("yes")) doneAt = tick;
    }
    ASSERT_GE(belowOneAt, 0);
    // The first poll after the timer's last second began sets it.
    EXPECT_GE(doneAt, belowOneAt);
    EXPECT_LE(doneAt, belowOneAt + 15);
    EXPECT_EQ(names(), (std::vector<std::string>{"greet"}));
}

// Writing the script at tick 20 and reading it back resumes it: fired,
// nextCheck and the Wait's state carry over.
TEST_F(ScriptMission, ResumesFromItsBlock) {
    std::vector<std::string> uninterrupted;
    // The plain run has to come first: its states are what the resumed run is compared with.
    for (bool resume : {false, true}) {
        SCOPED_TRACE(resume);
        world.clear();
        world.map.mapReady = 1;
        // The first run leaves "done" set in the campaign, which would show up in the second from
        // its first tick.
        campaign.vars.clear();
        buildScript();
        std::vector<std::string> states;
        for (int32_t tick = 0; tick < 200; ++tick) {
            // Tick 20 falls inside the wait, which ends at 45, so the block has to carry a
            // half-finished action.
            if (resume && tick == 20) {
                const std::string bytes = managerBytes(world.triggers);
                // Only the triggers are thrown away; the world's variables stay as they are.
                world.triggers.clear();
                ASSERT_TRUE(readManager(world.triggers, bytes));
            }
            runTicks(1);
            // One line per tick: stage, seconds on the clock, done, number of triggers. "2/7//2"
            // is stage 2 with 7 seconds left, done still unset and two triggers in the list.
            states.push_back(std::string(world.vars.get(String("stage")).c_str()) + "/" +
                             std::to_string(ConditionTimer::seconds(String("clock"))) + "/" +
                             campaign.vars.get(String("done")).c_str() + "/" + std::to_string(names().size()));
        }
        if (!resume)
            uninterrupted = states;
        else
            EXPECT_EQ(states, uninterrupted);
    }
}

}  // namespace
