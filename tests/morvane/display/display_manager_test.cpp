/*
 * Checks how the display manager fills its device list and picks a display from it, and how the
 * render manager picks a render for a display. Stub back-ends, devices and displays take the place
 * of DirectDraw and GDI: a test sets in `script` which back-ends register, calls create() and
 * reads back the call counts. Objects are reference counted, so tests release what they create,
 * while the fixtures empty the global managers afterwards and put the saved or default back-ends
 * back.
 */
#include <gtest/gtest.h>

#include "tests/morvane/display/display_test_util.h"
#include "morvane/display/display_manager.h"
#include "morvane/display/win32/win32_display.h"
#include "morvane/render/render_manager.h"

namespace {

// A display that exists only to be selected.
class StubDisplay : public Win32WindowDisplay {
public:
    // Keeps the key of the device that made it, which is how a test tells which device was
    // selected.
    explicit StubDisplay(String from) : from(from) {}
    void destroy() override {}
    bool setModeRecord(const DisplayMode&) override { return false; }
    bool setMode(int32_t, int32_t, int32_t) override { return false; }
    void getModes(std::vector<const DisplayMode*>&) override {}
    Image* screenImage() override { return nullptr; }
    bool canDraw() override { return false; }
    void flush(const RectList&, const RectList*) override {}
    bool isPageFlipping() override { return false; }
    bool isFullscreen() override { return false; }
    void lockScreen() override {}
    void unlockScreen() override {}
    bool createBuffers() override { return false; }
    void flipToGDI() override {}
    void repaint() override {}
    String from;
};

class StubDevice : public DisplayDevice {
public:
    StubDevice(const char* key, bool preferred) : key_(key), preferred_(preferred) {}
    Display* createDisplay() override { return new StubDisplay(key_); }
    String key() override { return key_; }
    bool isPreferred() override { return preferred_; }

private:
    String key_;
    bool preferred_;
};

// Which back-ends ran, and what each registers.
struct BackEndScript {
    // Both arrays share one index: 0 is DirectX 7, 1 is DirectX 3, 2 is GDI. With the defaults no
    // back-end registers anything.
    int calls[3] = {0, 0, 0};
    bool registers[3] = {false, false, false};
};
// Global because the back-ends are plain functions without arguments. SetUp() resets it, otherwise
// counts would carry over from one test to the next.
BackEndScript script;

bool runBackEnd(int which, const char* key) {
    // Counted before the refusal, so a back-end that was tried and declined still shows as called.
    ++script.calls[which];
    if (!script.registers[which]) return false;
    auto* d = new StubDevice(key, false);
    displayManager.addDevice(d);
    // addDevice() takes a reference of its own; dropping the creating one leaves the manager's as
    // the last.
    d->release();
    return true;
}
bool fakeDirectX7() { return runBackEnd(0, "dx7"); }
bool fakeDirectX3() { return runBackEnd(1, "dx3"); }
bool fakeGdi() { return runBackEnd(2, "gdi"); }

class DisplayManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        createManager(eventManager);
        // Saved before the fakes go in, because the manager is global and TearDown() has to hand
        // the real back-ends on to later tests.
        saved_ = displayManager.backEnds();
        displayManager.setBackEnds(DisplayBackEnds{&fakeDirectX7, &fakeDirectX3, &fakeGdi});
        script = BackEndScript();
        flushPauseMs = 0;
    }
    void TearDown() override {
        displayManager.releaseObjects();
        displayManager.setBackEnds(saved_);
        displaySwitches = DisplaySwitches();
        flushPauseMs = 0;
        eventManager.destroy();
    }
    DisplayBackEnds saved_;
};

TEST_F(DisplayManagerTest, BackEndsAreTriedInOrderUntilOneRegisters) {
    struct Case {
        bool registers[3];
        bool result;
        int calls[3];
        int32_t pause;
        std::vector<std::string> warnings;
    };
    // Columns: what registers, create()'s result, calls per back-end, final flushPauseMs,
    // warnings. In the second row DirectX 7 declines and DirectX 3 registers, so the calls are 1,
    // 1, 0, the pause rises from 0 to 1 and one warning is logged.
    const Case cases[] = {
        {{true, true, true}, true, {1, 0, 0}, 0, {}},
        {{false, true, true}, true, {1, 1, 0}, 1, {"Failed to init DirectX7, trying version 3"}},
        // A DirectX 3 back-end without devices lets GDI have its turn.
        {{false, false, true},
         true,
         {1, 1, 1},
         1,
         {"Failed to init DirectX7, trying version 3", "Failed to initialise DirectX3, trying GDI"}},
        {{false, false, false},
         false,
         {1, 1, 1},
         1,
         {"Failed to init DirectX7, trying version 3", "Failed to initialise DirectX3, trying GDI",
          "Failed to initialise GDI"}},
    };
    for (const Case& c : cases) {
        // Devices, counts and pause are cleared for each row, so that no row sees what the one
        // before it left.
        displayManager.releaseObjects();
        script = BackEndScript();
        std::copy(c.registers, c.registers + 3, script.registers);
        flushPauseMs = 0;
        WarningCapture warnings;
        EXPECT_EQ(displayManager.create(), c.result);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(script.calls[i], c.calls[i]) << i;
        EXPECT_EQ(flushPauseMs, c.pause);
        // Must be an ASSERT: the loop below indexes the captured warnings by the expected count.
        ASSERT_EQ(warnings.count(), c.warnings.size());
        for (size_t i = 0; i < c.warnings.size(); ++i)
            EXPECT_NE(warnings.all()[i].find(c.warnings[i]), std::string::npos) << warnings.all()[i];
    }
}

TEST_F(DisplayManagerTest, SwitchesSkipTheDirectDrawBackEnds) {
    // All three would register, so a count of 0 below means the back-end was skipped, not that it
    // was tried and failed.
    script.registers[0] = script.registers[1] = script.registers[2] = true;
    displaySwitches.noDirectDraw = 1;
    WarningCapture warnings;
    EXPECT_TRUE(displayManager.create());
    EXPECT_EQ(script.calls[0], 0);
    EXPECT_EQ(script.calls[1], 0);
    EXPECT_EQ(script.calls[2], 1);

    displayManager.releaseObjects();
    script = BackEndScript();
    script.registers[0] = script.registers[1] = true;
    // Clears noDirectDraw as well, so that noDirectX7 is tested alone: it skips the first back-end
    // and still lets DirectX 3 run.
    displaySwitches = DisplaySwitches();
    displaySwitches.noDirectX7 = 1;
    EXPECT_TRUE(displayManager.create());
    EXPECT_EQ(script.calls[0], 0);
    EXPECT_EQ(script.calls[1], 1);
    // A pause already above 1 ms is left alone.
    flushPauseMs = 5;
    displayManager.create();
    EXPECT_EQ(flushPauseMs, 5);
}

TEST_F(DisplayManagerTest, CreatingBeforeTheEventManagerIsFatal) {
    // SetUp() has created the event manager, so only its flag is taken back here. The capture
    // below keeps the fatal report from ending the test program.
    eventManager.setCreated(false);
    dtest::FatalCapture fatal;
    EXPECT_FALSE(displayManager.create());
    EXPECT_TRUE(fatal.saw("eventManager not created"));
    EXPECT_EQ(script.calls[0] + script.calls[1] + script.calls[2], 0);
}

TEST_F(DisplayManagerTest, SelectionByKeyThenPreferenceThenOrder) {
    EXPECT_EQ(displayManager.selectDevice(""), nullptr);
    auto* a = new StubDevice("a", false);
    auto* b = new StubDevice("b", false);
    displayManager.addDevice(a);
    displayManager.addDevice(b);
    // A null device is ignored, hence two devices and not three.
    displayManager.addDevice(nullptr);
    std::vector<DisplayDevice*> devices;
    displayManager.getDevices(devices);
    ASSERT_EQ(devices.size(), 2u);

    // Copies the key out before the release, which may destroy the display. The cast holds because
    // the devices in this test all make a StubDisplay.
    auto selected = [](const char* name) {
        Display* d = displayManager.selectDevice(name);
        String from = d ? static_cast<StubDisplay*>(d)->from : String("none");
        if (d) d->release();
        return std::string(from.c_str());
    };
    EXPECT_EQ(selected(""), "a");  // none preferred: the first
    EXPECT_EQ(selected("b"), "b");
    EXPECT_EQ(selected("B"), "none");  // keys are case-sensitive
    // Registered last, yet an empty name now selects it: preference goes before order.
    auto* c = new StubDevice("c", true);
    displayManager.addDevice(c);
    EXPECT_EQ(selected(""), "c");

    // Registered twice, removed once: both entries go, both references too.
    displayManager.addDevice(a);
    // One reference from new and one for each of the two registrations.
    EXPECT_EQ(a->refCount(), 3);
    displayManager.removeDevice(a);
    EXPECT_EQ(a->refCount(), 1);
    displayManager.getDevices(devices);
    // b and c are left. The vector still held two entries from the first call, so a size of 2 also
    // shows that getDevices() replaces the contents instead of appending.
    EXPECT_EQ(devices.size(), 2u);
    a->release();
    b->release();
    c->release();
}

TEST_F(DisplayManagerTest, TheGdiDeviceDescribesItselfAndMakesItsDisplay) {
    EXPECT_TRUE(gdiDisplayInit());
    std::vector<DisplayDevice*> devices;
    displayManager.getDevices(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->refCount(), 1);  // only the manager's
    EXPECT_STREQ(devices[0]->description().c_str(), "GDI Display");
    EXPECT_STREQ(devices[0]->key().c_str(), "GDIDisplayDevice");
    EXPECT_STREQ(devices[0]->className().c_str(), "Win32DisplayDevice");
    EXPECT_FALSE(devices[0]->isPreferred());
    Display* d = displayManager.selectDevice("GDIDisplayDevice");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->className().c_str(), "Win32Display");
    EXPECT_STREQ(d->shortName().c_str(), "GDI Display");
    std::vector<const DisplayMode*> modes;
    d->getModes(modes);
    // The GDI display offers a single windowed mode, whose width of 0 stands for no fixed size.
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_STREQ(modes[0]->name.c_str(), "Windowed");
    EXPECT_TRUE(modes[0]->isWindowed());
    EXPECT_EQ(modes[0]->width, 0);
    d->release();
}

using dtest::StubRender;

// Render devices that record what they were asked.
class StubRenderDevice : public RenderDevice {
public:
    StubRenderDevice(const char* name, bool hardware, bool works) : name_(name), hardware_(hardware), works_(works) {}
    Render* createRender(Display*) override {
        // Counted even when no render results, so a test can tell a device that was passed over
        // from one that failed.
        ++asked;
        return works_ ? new StubRender(this) : nullptr;
    }
    bool isHardware() override { return hardware_; }
    String name() override { return name_; }
    int asked = 0;

private:
    String name_;
    bool hardware_, works_;
};

bool registerHardware() {
    auto* d = new StubRenderDevice("DirectX7_Render", true, true);
    renderManager.addDevice(d);
    d->release();
    return true;
}
bool noBackEnd() { return false; }

class RenderManagerTest : public ::testing::Test {
protected:
    void TearDown() override {
        renderManager.releaseObjects();
        renderManager.setBackEnds(RenderBackEnds());
    }
    StubDisplay display{"display"};
};

TEST_F(RenderManagerTest, CreateWhitensTheCornerLightsAndNeedsOneDevice) {
    // Spoils one corner first, so that the loop below proves create() resets the lights.
    defaultCornerLights.corner[2] = Vec3{0.0f, 0.5f, 0.0f};
    WarningCapture warnings;
    // The first back-end declines, which costs a warning, but one registered device is enough for
    // success.
    renderManager.setBackEnds(RenderBackEnds{&noBackEnd, &registerHardware});
    EXPECT_TRUE(renderManager.create());
    EXPECT_TRUE(warnings.saw("Could not create a DirectX7RenderDevice onCreate()"));
    for (const Vec3& c : defaultCornerLights.corner) {
        EXPECT_EQ(c.x, 1.0f);
        EXPECT_EQ(c.y, 1.0f);
        EXPECT_EQ(c.z, 1.0f);
    }
    // The device from the first create() was not released here, and the result is still false once
    // both back-ends decline.
    renderManager.setBackEnds(RenderBackEnds{&noBackEnd, &noBackEnd});
    EXPECT_FALSE(renderManager.create());
}

TEST_F(RenderManagerTest, AWindowDisplayGetsASoftwareRenderAndNeverAHardwareOne) {
    EXPECT_EQ(renderManager.createRender(nullptr, false), nullptr);
    auto* hardware = new StubRenderDevice("DirectX7_Render", true, true);
    renderManager.addDevice(hardware);
    // Asking for hardware on a window display gives null without the device being asked, though it
    // would have made a render.
    EXPECT_EQ(renderManager.createRender(&display, true), nullptr);
    EXPECT_EQ(hardware->asked, 0);

    // No device of the preferred name: the first the display accepts.
    auto* other = new StubRenderDevice("other", false, true);
    renderManager.addDevice(other);
    Render* r = renderManager.createRender(&display, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->device(), other);
    r->release();

    // The first "software" device fails: the fallback still finds a device.
    auto* broken = new StubRenderDevice("software", false, false);
    // Fallback goes in order of registration: `broken` has the preferred name but makes nothing,
    // then `other` is reached before this one, which is therefore not asked.
    auto* software = new StubRenderDevice("software", false, true);
    renderManager.addDevice(broken);
    renderManager.addDevice(software);
    r = renderManager.createRender(&display, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->device(), other);
    EXPECT_EQ(software->asked, 0);
    r->release();
    for (auto* d : {hardware, other, broken, software}) d->release();
}

TEST(RenderView, CentredAndPlainViews) {
    StubRenderDevice device("software", false, true);
    StubRender r(&device);
    // The view is 101 x 61, so the offset is half of each rounded down, (50, 30), and the centre
    // is that plus the corner (10, 20), (60, 50). The plain view below instead takes the negated
    // corner as its offset and (0, 0) as its centre.
    r.setViewCentred(Rect{10, 20, 111, 81});
    EXPECT_EQ(r.viewRect(), (Rect{10, 20, 111, 81}));
    EXPECT_EQ(r.viewOffset(), (Point{50, 30}));
    EXPECT_EQ(r.viewCentre(), (Point{60, 50}));
    r.setView(Rect{10, 20, 111, 81});
    EXPECT_EQ(r.viewOffset(), (Point{-10, -20}));
    EXPECT_EQ(r.viewCentre(), (Point{0, 0}));
    EXPECT_STREQ(r.className().c_str(), "Render");
    EXPECT_EQ(r.drawContext(), nullptr);
    EXPECT_FALSE(r.mapPassFlag());
}

}  // namespace
