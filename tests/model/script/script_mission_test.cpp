// A mission carrying a script: written by the World, read back into a
// cleared World and run tick by tick.
#include <gtest/gtest.h>

#include "model/campaign/campaign.h"
#include "tests/model/core/rules_test_util.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "tests/model/net/net_test_kit.h"
#include "morvane/file/string_file.h"
#include "script_test_kit.h"

using namespace script_test;

namespace {

std::unique_ptr<ActionSetVariable> setVar(const char* name, const char* value, bool inCampaign = false) {
    auto a = make<ActionSetVariable>();
    a->variable = String(name);
    a->value = String(value);
    a->campaign = inCampaign;
    return a;
}

class ScriptMission : public ScriptTest {
protected:
    void buildScript() {
        auto wait = make<ActionWait>();
        wait->duration = 3;
        wait->blocking = true;
        auto timer = make<ActionSetTimer>();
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
    const std::string bytes = managerBytes(world.triggers);
    world.clear();
    world.map.mapReady = 1;
    EXPECT_EQ(world.triggers.triggerCount(), 0u);
    ASSERT_TRUE(readManager(world.triggers, bytes));
    EXPECT_EQ(names(), (std::vector<std::string>{"intro", "late", "greet"}));

    int32_t belowOneAt = -1, doneAt = -1;
    for (int32_t tick = 0; tick < 250; ++tick) {
        runTicks(1);
        EXPECT_EQ(world.vars.get(String("stage")), String(tick < 45 ? "1" : "2")) << tick;
        if (tick == 45) {
            EXPECT_EQ(names(), (std::vector<std::string>{"late", "greet"}));
        }
        if (tick == 100) {
            world.triggers.speechOccured(String("hello"));
            EXPECT_EQ(world.vars.get(String("greeted")), String("yes"));
        }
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
    for (bool resume : {false, true}) {
        SCOPED_TRACE(resume);
        world.clear();
        world.map.mapReady = 1;
        campaign.vars.clear();
        buildScript();
        std::vector<std::string> states;
        for (int32_t tick = 0; tick < 200; ++tick) {
            if (resume && tick == 20) {
                const std::string bytes = managerBytes(world.triggers);
                world.triggers.clear();
                ASSERT_TRUE(readManager(world.triggers, bytes));
            }
            runTicks(1);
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

// The whole mission written with World::save and read back with
// World::loadFile, then played through a local game: an actor's chat line
// raises "hello", and a squad tab's right click arrives as a code-4 record
// sent through the client. Two plays of the file agree tick by tick on the
// variables, the timer and the generator.
TEST_F(ScriptMission, PlaysFromTheMissionFile) {
    // A mission file needs a map: the kit World's was never made, and an
    // empty map box reads back as no map at all.
    ASSERT_TRUE(world.map.create(MapBox{-256, 0, -256, 256, 256, 256}));
    ASSERT_TRUE(rules_test::loadGameData());
    buildScript();
    auto* speaker = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
    ASSERT_NE(speaker, nullptr);
    speaker->chatNodeName = "Greeter";
    speaker->playerIndex = 1;  // the squad member whose tab the player clicks
    speaker->status_.hitPoints = 10;
    speaker->tagName = "speaker";
    world.addTag(String("speaker"), speaker->selfHandle);
    SpeechNode greeter;
    greeter.name = String("Greeter");
    greeter.lines[0] = String("hi");
    greeter.events[0] = String("hello");
    world.speechNodes.push_back(greeter);
    kit.data.write("missions/script.txt", "{hi} = {Hello there}\n");
    world.speechFile = String("missions/script.txt");
    auto tab = make<ConditionRightClickOnTab>();
    tab->entity = String("speaker");
    add(triggerOf(props(std::move(tab), setVar("clicked", "yes")), true, "tab"));
    ASSERT_TRUE(world.save(String("missions/script.msn"), nullptr, false, nullptr));

    struct Play {
        std::vector<std::string> states;
        int32_t greetedAt = -1, clickSentAt = -1, clickedAt = -1, chatAt = -1;
    };
    auto play = [&](Play& p) {
        campaign.vars.clear();
        ASSERT_TRUE(world.loadFile(String("missions/script.msn"), true, nullptr, false, nullptr));
        ASSERT_EQ(names(), (std::vector<std::string>{"intro", "late", "greet", "tab"}));
        std::vector<EntityHandle> found;
        world.findByName(String("speaker"), found);
        ASSERT_EQ(found.size(), 1u);
        net_test::LocalGame game(world);
        for (int32_t frame = 0; frame < 260; ++frame) {
            if (frame == 100) {
                p.chatAt = int32_t(world.tick);
                ASSERT_TRUE(world.speechFor(found[0]));
                // Inside the same tick, before the next poll.
                if (world.vars.get(String("greeted")) == String("yes")) p.greetedAt = int32_t(world.tick);
            }
            if (frame == 150) {
                EXPECT_TRUE(game.client.sendInterfaceEvent(InterfaceEvent::squadTabRightClick, 0, 0, found[0]));
                p.clickSentAt = int32_t(world.tick);
            }
            game.frame();
            if (p.clickedAt < 0 && world.vars.get(String("clicked")) == String("yes")) p.clickedAt = int32_t(world.tick);
            p.states.push_back(std::to_string(world.tick) + " " + world.vars.get(String("stage")).c_str() + "/" +
                               std::to_string(ConditionTimer::seconds(String("clock"))) + "/" +
                               campaign.vars.get(String("done")).c_str() + "/" +
                               world.vars.get(String("greeted")).c_str() + "/" +
                               world.vars.get(String("clicked")).c_str() + "/" +
                               std::to_string(world.randomState.seed()) + "/" + std::to_string(names().size()));
        }
        EXPECT_FALSE(game.client.failed());
    };
    Play first, second;
    play(first);
    EXPECT_EQ(world.vars.get(String("stage")), String("2"));
    EXPECT_EQ(campaign.vars.get(String("done")), String("yes"));
    EXPECT_EQ(names(), (std::vector<std::string>{"greet", "tab"}));
    EXPECT_EQ(first.greetedAt, first.chatAt);
    // The click runs when its record's frame executes: after it was sent,
    // within the batch's two frames and the lockstep delay.
    EXPECT_GT(first.clickedAt, first.clickSentAt);
    EXPECT_LE(first.clickedAt, first.clickSentAt + 4);
    play(second);
    EXPECT_EQ(second.states, first.states);
    EXPECT_EQ(second.clickedAt, first.clickedAt);
}

}  // namespace
