// Start-up: the table's steps and their trace, a step failing at each place
// of the table, the display mode's fall-backs, and what start-up leaves
// behind (the window manager's cursor mode, sound and music, the product
// strings).
#include <gtest/gtest.h>

#include <regex>

#include "tests/front/app_kit.h"
#include "model/text/language.h"
#include "front/main.h"
#include "morvane/event/event_manager.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/map/map_manager.h"
#include "morvane/render/render_manager.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/time/time_manager.h"
#include "morvane/window/window_manager.h"
#include "support/warning_capture.h"
#include "support/source_dir.h"

namespace {

using namespace app_test;
using Mode = MemoryDisplay::Mode;
using StartUp = AppTest;

// What a shut-down found when it began: which managers were created, and
// whether the window manager, the render and the World existed.
struct Reached {
    // The failing-step test reads this by index, so the order must match its names list and the
    // numbers in createdBy.
    std::vector<bool> managers;  // file, event, time, display, image formats, render, style
    bool windowManager = false, render = false, world = false;
};
Reached reached;

// Takes the snapshot at the step called "trace" and ignores the others, so later steps of the same
// shut-down cannot overwrite it.
void noteReached(const char* step) {
    if (std::string(step) != "trace") return;
    reached.managers = {fileManager.isCreated(),   eventManager.isCreated(),       timeManager.isCreated(),
                        displayManager.isCreated(), imageFormatManager.isCreated(), renderManager.isCreated(),
                        styleManager.isCreated()};
    // With no running application both flags come out false instead of reading through null.
    const StandardApplication* app = StandardApplication::running;
    reached.windowManager = app && app->windowManager;
    reached.render = app && app->renderer;
    reached.world = theWorld != nullptr;
}

// Steps of the shut-downs seen so far, in order. It is never emptied here, so a test that counts
// steps clears it first.
std::vector<std::string> shutDownTrace;
void noteStep(const char* step) {
    shutDownTrace.push_back(step);
    noteReached(step);
}

// An application that writes down whether its loop ran.
class ProbeApp : public StandardApplication {
public:
    explicit ProbeApp(bool* ran) : ran_(ran) {}
    // Returns at once, so a start-up that wrongly succeeds fails the test instead of hanging in
    // the loop.
    void run() override { *ran_ = true; }

private:
    // Points at a flag in the test, because the application itself is handed over to
    // runApplication and cannot be asked afterwards.
    bool* ran_;
};

TEST_F(StartUp, TracesEveryStepOfTheTableInOrder) {
    StandardApplication app;
    ASSERT_TRUE(app.init());
    const std::vector<std::string> traced = doneLinesTraced();
    EXPECT_EQ(traced, doneLines());
    ASSERT_GE(traced.size(), 2u);
    EXPECT_EQ(traced[0], "Done: fileManager.create()\n");
    EXPECT_EQ(traced[1], "Done: fileManager.setSearchPath()\n");
    EXPECT_EQ(traced.back(), "Done: new WWindowManager()\n");
    EXPECT_EQ(fileManager.searchPath(), String("core"));
    EXPECT_EQ(StandardApplication::startUpSteps().size(), 23u);
    // Step 21: the World's map draws with the application's render.
    ASSERT_NE(theWorld, nullptr);
    EXPECT_EQ(theWorld->map.render(), app.renderer.get());
    app.uninit();
}

TEST_F(StartUp, AStopStepThatFailsEndsStartUpThereAndShutDownStillRunsWhole) {
    const auto steps = StandardApplication::startUpSteps();
    const std::vector<std::string> names = {"file", "event", "time", "display", "formats", "render", "style"};
    // The manager each stop step creates, in the order above (-1: none).
    const int32_t createdBy[24] = {-1, -1, -1, -1, 0, -1, -1, 1, 2, 3, 4, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    StandardApplication::shutDownObserver = &noteStep;
    int32_t stopSteps = 0;
    for (int32_t n = 1; n <= int32_t(steps.size()); ++n) {
        // Steps with another failure rule let start-up go on, so they would not give the result of
        // 1 checked below.
        if (steps[size_t(n - 1)].onFailure != StandardApplication::StartUpStep::OnFailure::stop) continue;
        ++stopSteps;
        SCOPED_TRACE("step " + std::to_string(n));
        StandardApplication::failingStep = n;
        // Both records are emptied for each round, since the checks compare them whole.
        debug.text.clear();
        shutDownTrace.clear();
        bool ran = false;
        EXPECT_EQ(runApplication(std::make_unique<ProbeApp>(&ran)), 1);
        EXPECT_FALSE(ran);
        // The failing step must not write its own line. With n = 4 this expects the lines of steps
        // 1 to 3, which are none, as the first line belongs to step 4.
        EXPECT_EQ(doneLinesTraced(), doneLines(size_t(n - 1)));
        EXPECT_EQ(shutDownTrace.size(), 11u);
        // The managers of the steps before the failing one, and no other.
        for (size_t m = 0; m < names.size(); ++m) {
            bool expected = false;
            // With n = 9, steps 4, 7 and 8 have run, so file, event and time are expected and
            // display onwards is not.
            for (int32_t s = 1; s < n; ++s) expected = expected || createdBy[s] == int32_t(m);
            EXPECT_EQ(reached.managers[m], expected) << names[m];
        }
        // The window manager comes last in the table, so no failing stop step leaves one behind.
        EXPECT_FALSE(reached.windowManager);
        // Step 18 makes the render, so it exists only when a later step fails.
        EXPECT_EQ(reached.render, n > 18);
        // The World does not wait for step 21, which concerns its map's render: it is there even
        // when step 4 fails.
        EXPECT_TRUE(reached.world);
        // Shut-down left nothing behind.
        EXPECT_FALSE(fileManager.isCreated() || eventManager.isCreated() || styleManager.isCreated());
        EXPECT_EQ(theWorld, nullptr);
    }
    // Seven of these create a manager and three do not. The count also shows that the loop did not
    // pass by skipping steps.
    EXPECT_EQ(stopSteps, 10);
}

TEST_F(StartUp, AFailedFileManagerReadsNoOptionsAndKeepsTheSettingsFile) {
    // Each value differs from the defaults of 800 and 50 checked below, so a file that was read
    // after all would show.
    const std::string settings = "{display.width} = {1024}\n{display.height} = {768}\n{sound.musicVolume} = {7}\n";
    user.write("zem.cfg", settings);
    StandardApplication::failingStep = 4;
    bool ran = false;
    EXPECT_EQ(runApplication(std::make_unique<ProbeApp>(&ran)), 1);
    EXPECT_EQ(options.display.width, 800);
    EXPECT_EQ(options.sound.musicVolume, 50);
    // A normal shut-down writes the options back. Doing so here would replace the user's settings
    // with defaults that were never loaded over.
    EXPECT_EQ(user.read("zem.cfg"), settings);
    EXPECT_TRUE(debug.text.empty()) << debug.text;
}

TEST_F(StartUp, ARenderThatCannotBeMadeStopsWithoutItsDoneLine) {
    // The render manager starts, but with no device that makes a render.
    const RenderBackEnds old = renderManager.backEnds();
    RenderBackEnds none;
    // Reporting software rendering as present lets the manager itself start, which moves the
    // failure on to step 18, where the render is made.
    none.software = [] { return true; };
    renderManager.releaseObjects();
    renderManager.setBackEnds(none);
    StandardApplication app;
    EXPECT_FALSE(app.init());
    const std::vector<std::string> traced = doneLinesTraced();
    EXPECT_EQ(traced, doneLines(17));
    EXPECT_EQ(std::count(traced.begin(), traced.end(), "Done: renderManager.createRender()\n"), 0);
    EXPECT_EQ(app.renderer.get(), nullptr);
    app.uninit();
    // The checks above are EXPECTs, which do not leave the test when they fail, so this line is
    // still reached.
    renderManager.setBackEnds(old);
}

TEST_F(StartUp, ARefusedModeFallsBackAndTheOptionsKeepTheModeInUse) {
    user.write("zem.cfg", "{display.width} = {1024}\n{display.height} = {768}\n{display.bpp} = {32}\n");
    device->refusedModes = {Mode{1024, 768, 32}};
    StandardApplication app;
    ASSERT_TRUE(app.init());
    // The mode of the options is tried first, then 800x600 at the same depth, which the device
    // accepts.
    EXPECT_EQ(screen()->modeCalls, (std::vector<Mode>{{1024, 768, 32}, {800, 600, 32}}));
    EXPECT_EQ(std::make_tuple(options.display.width, options.display.height, options.display.bpp),
              std::make_tuple(800, 600, 32));
    app.uninit();
    // Shut-down has saved the options, so the next start asks for the mode that worked and not the
    // refused one.
    const std::string saved = user.read("zem.cfg");
    for (const char* line : {"{display.width} = {800}", "{display.height} = {600}", "{display.bpp} = {32}"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
}

TEST_F(StartUp, EveryModeRefusedIsFatal) {
    device->refuseAllModes = true;
    StandardApplication app;
    // The modes tried reach the debug output of the dying process.
    StandardApplication::shutDownObserver = nullptr;
    // The statement runs in a child process, so the outputs replaced there do not affect this one.
    // The pattern is matched against the child's stderr, hence the printing to it. The first
    // 800x600x32 is the options' default and the second the fall-back, which happens to be the
    // same mode; 16 and 0 bits follow.
    EXPECT_EXIT(
        {
            setDebugStream(&staticDebugFile());
            warningLog.setOutput([](const char* line) {
                std::fprintf(stderr, "%s", line);
                return 0;
            });
            fatalLog.setOutput([](const char* line) {
                std::fprintf(stderr, "modes:");
                // If the process dies before a display exists, the list stays empty and the
                // pattern does not match.
                if (StandardApplication::running && currentDevice()->last)
                    for (const Mode& m : currentDevice()->last->modeCalls)
                        std::fprintf(stderr, " %dx%dx%d", std::get<0>(m), std::get<1>(m), std::get<2>(m));
                std::fprintf(stderr, "\n%s", line);
                std::fflush(stderr);
                // Ends the child at once, without static destructors, and with the code the test
                // expects. The return below only satisfies the handler's type.
                std::_Exit(fatalExitCode);
                return 0;
            });
            app.init();
        },
        testing::ExitedWithCode(fatalExitCode),
        "warning: Failed initial mode\n(.|\n)*modes: 800x600x32 800x600x32 800x600x16 800x600x0\n.*fatal error.*: Failed mode");
}

TEST_F(StartUp, TheWindowManagerTakesTheCursorModeOfTheOptions) {
    for (const char* mode : {"software", "hardware", "threaded"}) {
        SCOPED_TRACE(mode);
        // Text values stand in quotes inside the braces, unlike the numbers in the other tests.
        // The file is written anew each round because the previous shut-down saved its own
        // options.
        user.write("zem.cfg", std::string("{display.cursorMode} = {\"") + mode + "\"}\n");
        StandardApplication app;
        ASSERT_TRUE(app.init());
        ASSERT_NE(app.windowManager, nullptr);
        EXPECT_EQ(app.windowManager->cursorMode(), String(mode));
        EXPECT_EQ(app.windowManager->display(), screen());
        app.uninit();
    }
}

TEST_F(StartUp, SoundTakesTheOptionsAndStartsTheMusic) {
    // Four different volumes, so that two settings swapped on the way to the manager would be
    // noticed.
    user.write("zem.cfg",
               "{sound.masterVolume} = {90}\n{sound.musicVolume} = {10}\n{sound.sfxVolume} = {20}\n"
               "{sound.speechVolume} = {30}\n");
    StandardApplication app;
    ASSERT_TRUE(app.init());
    EXPECT_TRUE(soundSwitch);
    EXPECT_TRUE(musicSwitch);
    EXPECT_NE(soundManager.getDriver(), nullptr);
    EXPECT_EQ(soundManager.getMasterVolume(), 90);
    EXPECT_EQ(soundManager.getMusicVolume(), 10);
    EXPECT_EQ(soundManager.getSfxVolume(), 20);
    EXPECT_EQ(soundManager.getSpeechVolume(), 30);
    EXPECT_EQ(soundManager.currentProvider(), soundManager.findProvider(String(SoundOptions::defaultProvider)));
    EXPECT_NE(soundManager.stream, nullptr) << "no music track started";
    app.uninit();
    EXPECT_EQ(soundManager.getDriver(), nullptr);
    EXPECT_EQ(soundManager.stream, nullptr);
}

TEST_F(StartUp, SoundThatCannotStartSwitchesSoundAndMusicOffAndStartUpGoesOn) {
    user.write("zem.cfg",
               "{sound.masterVolume} = {70}\n{sound.musicVolume} = {15}\n{sound.sfxVolume} = {25}\n"
               "{sound.speechVolume} = {35}\n");
    // Makes the sound library's start-up call fail, so it has to be set before init().
    platform::failSoundCall(platform::SoundCall::QuickStartup);
    WarningCapture warnings;
    StandardApplication app;
    EXPECT_TRUE(app.init());
    EXPECT_TRUE(warnings.saw("Sound Init Failed"));
    EXPECT_FALSE(soundSwitch);
    EXPECT_FALSE(musicSwitch);
    EXPECT_NE(app.windowManager, nullptr);
    // Without a device the manager still holds the settings' volumes, which
    // the sound page's sliders show.
    EXPECT_EQ(soundManager.getDriver(), nullptr);
    EXPECT_EQ(soundManager.getMasterVolume(), 70);
    EXPECT_EQ(soundManager.getMusicVolume(), 15);
    EXPECT_EQ(soundManager.getSfxVolume(), 25);
    EXPECT_EQ(soundManager.getSpeechVolume(), 35);
    app.uninit();
}

TEST_F(StartUp, TheProductStringsAreTheTitleTextAndTheBuildsVersionAndDate) {
    StandardApplication app;
    ASSERT_TRUE(app.init());
    EXPECT_EQ(appTitle, String("zem"));
    EXPECT_EQ(appTitle, language.guiText.Find(String("title")));
    EXPECT_EQ(appNotice, language.guiText.Find(String("copyright")));
    EXPECT_EQ(appVersion, String(("v" + projectVersion()).c_str()));
    // The day needs two digits, so one padded with a space, as __DATE__ gives for the first nine
    // days of a month, would not match.
    EXPECT_TRUE(std::regex_match(appDate.c_str(), std::regex("[A-Z][a-z][a-z] [0-9][0-9] [0-9]{4}"))) << appDate.c_str();
    app.uninit();
}

}  // namespace
