#pragma once
// Shared set-up of the DirectDraw display tests: a fresh event manager and
// display manager, the DirectDraw stand-in back at its defaults, and small
// helpers to configure drivers and read surfaces.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/morvane/display/display_test_util.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/display_manager.h"
#include "morvane/image/image.h"
#include "morvane/render/render.h"
#include "platform/d3d7.h"
#include "platform/ddraw.h"
#include "platform/gdi.h"

namespace dtest {

class DirectDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        createManager(eventManager);
        platform::resetDirectDraw();
        platform::setDesktopFormat(platform::desktop32);
        displayManager.releaseObjects();
        displaySwitches = DisplaySwitches();
        flushPauseMs = 0;
    }
    void TearDown() override {
        displayManager.releaseObjects();
        platform::resetDirectDraw();
        platform::setDesktopFormat(platform::desktop32);
        displaySwitches = DisplaySwitches();
        flushPauseMs = 0;
        eventManager.destroy();
        EXPECT_EQ(platform::liveDirectDrawObjects(), 0) << "DirectDraw objects left behind";
    }

    static std::vector<DisplayDevice*> devices() {
        std::vector<DisplayDevice*> d;
        displayManager.getDevices(d);
        return d;
    }
};

// A DirectDraw test that owns the display under test, released before the
// tear-down looks for DirectDraw objects left behind.
template <class D>
class DirectDrawDisplayTest : public DirectDrawTest {
protected:
    void TearDown() override {
        display_.reset();
        DirectDrawTest::TearDown();
    }
    struct Releaser {
        void operator()(Object* o) const { o->release(); }
    };
    std::unique_ptr<D, Releaser> display_;
};

inline platform::GUID guidOf(uint32_t n) {
    platform::GUID g;
    g.data1 = n;
    return g;
}

// The primary display driver with the given depths and no Direct3D devices.
inline platform::DirectDrawDriverConfig plainDriver(std::vector<int32_t> depths = {8, 16, 32}) {
    platform::DirectDrawDriverConfig d;
    d.depths = std::move(depths);
    d.ignoreSdlModes = true;
    return d;
}

// Fills the image with a pattern that differs from pixel to pixel.
inline void paintPattern(Image* image, uint32_t seed = 0) {
    PixelAccess access(image);
    for (int32_t y = 0; y < image->height(); ++y)
        for (int32_t x = 0; x < image->width(); ++x) {
            Color c;
            c.r = uint8_t(x * 3 + seed);
            c.g = uint8_t(y * 5 + seed);
            c.b = uint8_t((x ^ y) + seed);
            c.a = 255;
            image->writePixel(Point{x, y}, c);
        }
}

// Every pixel of a surface as stored.
inline std::vector<uint32_t> surfacePixels(platform::DirectDrawSurface* s) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < s->height(); ++y)
        for (int32_t x = 0; x < s->width(); ++x) out.push_back(s->pixel(x, y));
    return out;
}

// A render device of the given name that makes no renders; with StubRender,
// for attaching renders that draw nothing to displays.
class StubRenderDevice : public RenderDevice {
public:
    StubRenderDevice(const char* name, bool hardware) : name_(name), hardware_(hardware) {}
    Render* createRender(Display*) override { return nullptr; }
    bool isHardware() override { return hardware_; }
    String name() override { return String(name_); }

private:
    const char* name_;
    bool hardware_;
};

// Opens the DirectDraw 7 display on a stand-in reset to `desktop`, in a
// width x height mode; null, with the failure recorded, when any step fails.
inline Display* openDD7Display(int width, int height,
                               const platform::DesktopFormat& desktop = platform::desktop32) {
    platform::resetDirectDraw();
    platform::setDesktopFormat(desktop);
    displayManager.releaseObjects();
    if (!displayManager.create()) {
        ADD_FAILURE() << "the display manager was not created";
        return nullptr;
    }
    Display* display = displayManager.selectDevice(String());
    if (!display || std::string(display->className().c_str()) != "DD7Display") {
        ADD_FAILURE() << "the default device is not the DirectDraw 7 display";
        return nullptr;
    }
    if (!display->setMode(width, height, 0)) {
        ADD_FAILURE() << "mode " << width << "x" << height << " refused";
        return nullptr;
    }
    return display;
}

}  // namespace dtest
