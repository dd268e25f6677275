#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "morvane/core/application.h"

namespace {

// Records its steps; a scripted action can run at a given step.
class ScriptedApp : public Application {
public:
    std::vector<std::string> steps;
    std::function<void(const std::string&)> onStep;
    void processEvents() override { step("events"); }
    void process() override { step("process"); }
    void render() override { step("render"); }
    bool init() override { return true; }
    void uninit() override {}

private:
    void step(const std::string& s) {
        steps.push_back(s);
        if (onStep) onStep(s);
    }
};

TEST(Application, QuitDuringProcessEventsSkipsTheRestOfTheFrame) {
    ScriptedApp app;
    app.onStep = [&](const std::string& s) {
        if (s == "events" && app.steps.size() > 3) app.quit();
    };
    app.run();
    EXPECT_EQ(app.steps, (std::vector<std::string>{"events", "process", "render", "events"}));
}

TEST(Application, APacedLoopTakesAtLeastItsPeriodPerPass) {
    using namespace std::chrono;
    ScriptedApp app;
    EXPECT_EQ(app.framePeriod().count(), 0);  // unpaced unless asked
    const milliseconds period(40);
    app.setFramePeriod(period);
    int renders = 0;
    // The fourth pass ends at its render, before its wait: three waits.
    app.onStep = [&](const std::string& s) {
        if (s == "render" && ++renders == 4) app.quit();
    };
    const auto start = steady_clock::now();
    app.run();
    EXPECT_GE(steady_clock::now() - start, 3 * period);
    EXPECT_EQ(renders, 4);
}

TEST(Application, QuitAfterProcessSkipsRender) {
    ScriptedApp app;
    app.onStep = [&](const std::string& s) {
        if (s == "process") app.quit();
    };
    app.run();
    EXPECT_EQ(app.steps, (std::vector<std::string>{"events", "process"}));
}

TEST(Application, RunAfterQuitRunsAgain) {
    ScriptedApp app;
    app.onStep = [&](const std::string& s) {
        if (s == "render") app.quit();
    };
    app.run();
    EXPECT_TRUE(app.quitRequested());
    app.steps.clear();
    app.run();
    EXPECT_EQ(app.steps.size(), 3u);
}

TEST(Application, ClosingANestedLoopEndsOnlyThatLoop) {
    ScriptedApp app;
    bool modalRunning = false;
    int outerFrames = 0;
    int innerSteps = 0;
    app.onStep = [&](const std::string& s) {
        if (modalRunning) {
            // Inside the modal loop: close it on its second step.
            if (++innerSteps == 2) modalRunning = false;
            return;
        }
        if (s == "process" && ++outerFrames == 1) {
            app.loop(modalRunning);  // a modal window run from a step
            app.steps.push_back("modal returned");
        }
        if (s == "render" && outerFrames == 2) app.quit();
    };
    app.run();
    EXPECT_FALSE(modalRunning);
    EXPECT_EQ(innerSteps, 2);
    const std::vector<std::string> expected = {
        "events", "process",                     // outer frame 1 ...
        "events", "process",                     // ... the nested loop, closed after its process step
        "modal returned", "render",              // outer frame 1 goes on with render
        "events", "process", "render"};          // outer frame 2, then quit
    EXPECT_EQ(app.steps, expected);
}

TEST(Application, QuitEndsNestedAndOuterLoops) {
    ScriptedApp app;
    bool modalRunning = false;
    bool entered = false;
    app.onStep = [&](const std::string& s) {
        if (!entered && s == "events") {
            entered = true;
            app.loop(modalRunning);
            return;
        }
        if (entered && s == "process") app.quit();
    };
    app.run();
    // Nested: events, process (quit) -> nested ends; outer stops after its events step.
    EXPECT_EQ(app.steps, (std::vector<std::string>{"events", "events", "process"}));
}

}  // namespace
