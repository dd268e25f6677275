#pragma once
// The application's tests: the demo data set written once per test program
// into a temporary folder by its generator, the working folder moved to the
// set (start-up searches "core"), a user folder of the test's own, a memory
// display registered as the display manager's only device, the device-less
// sound library, and the debug output captured (support/capture_file.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "model/campaign/campaign.h"
#include "front/menu_state.h"
#include "model/options/options.h"
#include "model/world/world.h"
#include "front/main.h"
#include "morvane/core/log.h"
#include "morvane/display/display_manager.h"
#include "morvane/render/render_manager.h"
#include "morvane/style/style_manager.h"
#include "platform/sound/sound_library.h"
#include "play/app/std_app.h"
#include "support/capture_file.h"
#include "support/demo_data.h"
#include "support/memory_display.h"
#include "support/temp_folder.h"

namespace app_test {

// The whole demo data set, the test program's own copy, made on first use.
inline const TempFolder& dataSet() {
    static const TempFolder folder("zem-app-data");
    static const bool written = [] {
        const demo_data::RunReport report = demo_data_test::wholeSet(folder.path());
        (void)report;
        return true;
    }();
    (void)written;
    return folder;
}

// The largest difference of a channel that JPEG at quality 80 makes inside
// flat areas of saturated colour (block edges differ more).
constexpr int32_t jpegTolerance = 32;

// The display device of the tests: preferred, and its displays are memory
// displays that refuse what the fixture lists.
class TestDisplayDevice : public DisplayDevice {
public:
    Display* createDisplay() override {
        auto* d = new MemoryDisplay(640, 480);
        d->refusedModes = refusedModes;
        d->refuseAllModes = refuseAllModes;
        d->keepLists = false;
        last = RefPtr<MemoryDisplay>::share(d);
        return d;
    }
    String description() override { return String("test display"); }
    String key() override { return String("test"); }
    bool isPreferred() override { return true; }

    std::vector<MemoryDisplay::Mode> refusedModes;
    bool refuseAllModes = false;
    RefPtr<MemoryDisplay> last;
};

inline TestDisplayDevice*& currentDevice() {
    static TestDisplayDevice* device = nullptr;
    return device;
}

inline bool registerTestDisplay() {
    displayManager.addDevice(currentDevice());
    return true;
}

// The files of the user folder, by name relative to it.
inline std::string readFile(const std::string& path) { return demo_data_test::readText(path); }

// The game's application with scripted frames: before each frame's event
// step it runs the next step of the script; the loops end when the script
// is used up, so a test never hangs.
class ScriptedGameApp : public GameApplication {
public:
    void processEvents() override {
        ++frames;
        if (script.empty()) {
            quit();
        } else {
            std::function<void()> step = std::move(script.front());
            script.pop_front();
            if (step) step();
        }
        GameApplication::processEvents();
    }
    std::deque<std::function<void()>> script;
    int32_t frames = 0;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dataSet().path().empty());
        ASSERT_TRUE(std::filesystem::exists(dataSet() / "core"));
        oldFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(dataSet().path());
        setenv("ZEM_USER_DIR", user.path().c_str(), 1);
        device = RefPtr<TestDisplayDevice>(new TestDisplayDevice);
        currentDevice() = device.get();
        oldBackEnds_ = displayManager.backEnds();
        DisplayBackEnds mine;
        mine.directX7 = &registerTestDisplay;
        displayManager.setBackEnds(mine);
        platform::resetSoundLibrary();
        platform::setSoundDeviceless(true);
        oldDebug_ = getDebugStream();
        oldDebug_->addRef();
        setDebugStream(&debug);
        debug.addRef();  // lives in the fixture; never deleted by a release
        options = Options();
        resetMenuState();
        StandardApplication::failingStep = 0;
    }
    void TearDown() override {
        StandardApplication::failingStep = 0;
        StandardApplication::shutDownObserver = nullptr;
        setDebugStream(oldDebug_);
        oldDebug_->release();
        platform::resetSoundLibrary();
        displayManager.releaseObjects();
        displayManager.setBackEnds(oldBackEnds_);
        renderManager.releaseObjects();
        currentDevice() = nullptr;
        // The style manager keeps its styles past its destroy.
        std::vector<Style*> styles;
        styleManager.getStyles(styles);
        for (Style* s : styles) styleManager.removeStyle(s);
        resetMenuState();
        options = Options();
        unsetenv("ZEM_USER_DIR");
        std::filesystem::current_path(oldFolder_);
    }

    // The lines of the debug output.
    std::vector<std::string> debugLines() const {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < debug.text.size()) {
            size_t end = debug.text.find('\n', at);
            end = end == std::string::npos ? debug.text.size() : end + 1;
            out.push_back(debug.text.substr(at, end - at));
            at = end;
        }
        return out;
    }
    // The "Done:" lines of the start-up table up to step `last`, in order.
    static std::vector<std::string> doneLines(size_t last = 23) {
        std::vector<std::string> out;
        auto steps = StandardApplication::startUpSteps();
        for (size_t i = 0; i < last && i < steps.size(); ++i)
            if (steps[i].doneLine) out.push_back(steps[i].doneLine);
        return out;
    }
    std::vector<std::string> doneLinesTraced() const {
        std::vector<std::string> out;
        for (const std::string& l : debugLines())
            if (l.rfind("Done: ", 0) == 0) out.push_back(l);
        return out;
    }
    // The memory display start-up selected.
    MemoryDisplay* screen() const { return device->last.get(); }

    TempFolder user{"zem-app-user"};
    CaptureFile debug;
    RefPtr<TestDisplayDevice> device;

private:
    std::filesystem::path oldFolder_;
    DisplayBackEnds oldBackEnds_;
    File* oldDebug_ = nullptr;
};

}  // namespace app_test
