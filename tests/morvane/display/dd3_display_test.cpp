/*
 * Runs the DirectX 3 display against configurable DirectDraw drivers whose calls can be made to
 * fail on demand. A test sets up drivers or the desktop format first, since registration and
 * setMode read them, then registers devices, creates a display from the first one and asks it for
 * a mode. Results are read back from surfaces, the presented frame, recorded events and captured
 * warnings. The display is held by the fixture, while the tests work with a plain pointer to it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "tests/morvane/display/dd7_test_util.h"
#include "morvane/display/directx3/dd3_display.h"
#include "morvane/display/directx3/dd3_image.h"

using namespace dtest;
using namespace platform;

namespace {

class DD3Test : public DirectDrawDisplayTest<DD3Display> {
protected:
    // Registers the devices and creates a display from the first one. The fixture's display_ owns
    // the result, so the returned pointer is only borrowed and goes stale once display_ is reset.
    // With no device registered it returns null, which is why callers assert on it before use.
    // Drivers have to be set before this call.
    DD3Display* open() {
        EXPECT_TRUE(directX3DisplayInit());
        auto all = devices();
        if (all.empty()) return nullptr;
        display_.reset(static_cast<DD3Display*>(all[0]->createDisplay()));
        return display_.get();
    }
};

TEST_F(DD3Test, OneDevicePerDriverWithTheWindowAndNo8BitModes) {
    DirectDrawDriverConfig second = plainDriver({8, 16, 32});
    // The second driver gets a GUID of its own because the last check tells the two devices apart
    // by it, which also proves that devices keep the drivers' order.
    second.guid = guidOf(5);
    second.name = "second";
    second.extraSizes = {{800, 600}};
    DirectDrawDriverConfig first = plainDriver({8, 16, 24, 32});
    first.extraSizes = {{800, 600}};
    setDirectDrawDrivers({first, second});
    WarningCapture warnings;
    ASSERT_TRUE(directX3DisplayInit());
    EXPECT_EQ(warnings.count(), 0u);
    auto all = devices();
    ASSERT_EQ(all.size(), 2u);
    auto* d = dynamic_cast<DD3DisplayDevice*>(all[0]);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->className().c_str(), "DDDisplayDevice");
    EXPECT_STREQ(d->key().c_str(), "ddDisplayDevice");
    // The driver's name, not its description.
    EXPECT_STREQ(d->description().c_str(), "display : Software Rendered");
    EXPECT_FALSE(d->isPreferred());
    EXPECT_EQ(d->driver().hal.dwSize, ddcapsSize3);
    std::vector<std::string> names;
    for (const DD3DisplayMode& m : d->modes()) names.push_back(m.name.c_str());
    // The first driver offers 800 x 600 at four depths. The 8-bit one is dropped and the window
    // entry is put in front, so 4 - 1 + 1 = 4 names remain.
    EXPECT_EQ(names, (std::vector<std::string>{"Windowed", "800 x 600 x 16", "800 x 600 x 24", "800 x 600 x 32"}));
    EXPECT_EQ(d->modes()[1].surfaceDesc.ddpfPixelFormat.dwRBitMask, 0xF800u);
    EXPECT_EQ(dynamic_cast<DD3DisplayDevice*>(all[1])->driver().guid, guidOf(5));
}

TEST_F(DD3Test, InitFailsWithoutAnyDriver) {
    setDirectDrawDrivers({});
    EXPECT_FALSE(directX3DisplayInit());
    setDirectDrawDrivers({plainDriver()});
    // A fault is used up by the call it hits. The Create fault is spent by the first init below,
    // so the next init gets past that step and reaches the QueryDirectDraw2 fault, with no
    // clearing in between.
    failDirectDrawCall(DDCall::Create);
    WarningCapture warnings;
    EXPECT_FALSE(directX3DisplayInit());
    EXPECT_TRUE(warnings.saw("Can't create DDraw during enumeration!"));
    failDirectDrawCall(DDCall::QueryDirectDraw2);
    EXPECT_FALSE(directX3DisplayInit());
    EXPECT_TRUE(warnings.saw("Can't query IDirectDraw4 during enumeration!"));
    // The missing seventh level is only noted.
    setDirectDrawLoaded(false);
    EXPECT_TRUE(directX3DisplayInit());
    EXPECT_TRUE(warnings.saw("Can't load DDRAW.DLL!"));
    setDirectDrawLoaded(true);
    failDirectDrawCall(DDCall::ProcEnumerateEx);
    EXPECT_TRUE(directX3DisplayInit());
    EXPECT_TRUE(warnings.saw("Can't GetProcAddress() for DirectDrawEnumerateExA"));
}

TEST_F(DD3Test, WindowedModeTakesTheSizeAsked) {
    DD3Display* d = open();
    ASSERT_NE(d, nullptr);
    EventRecorder events;
    ASSERT_TRUE(d->setMode(1000, 700, 0));
    EXPECT_FALSE(d->isFullscreen());
    EXPECT_FALSE(d->isPageFlipping());
    EXPECT_STREQ(d->currentMode().name.c_str(), "Windowed");
    EXPECT_EQ(d->screenImage()->size(), (Size{1000, 700}));
    EXPECT_EQ(d->drawingSurface(), d->backBuffer());
    EXPECT_EQ(events.count<DisplayChangeEvent>(), 1);
    EXPECT_STREQ(d->shortName().c_str(), "ddDisplay");
    std::vector<const DisplayMode*> modes;
    d->getModes(modes);
    EXPECT_EQ(modes.size(), d->device()->modes().size());
    // The window entry reports the width that was asked for, although it stands for no fixed
    // display mode.
    EXPECT_EQ(modes[0]->width, 1000);
    // Nothing of the Direct3D renderer here.
    EXPECT_FALSE(d->canRender3D());
    EXPECT_STREQ(d->preferredRenderName(true).c_str(), "software");
    EXPECT_FALSE(d->setCursorImage(nullptr));
}

TEST_F(DD3Test, FullscreenFlipsPages) {
    DD3Display* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->setMode(800, 600, 16));
    EXPECT_TRUE(d->isFullscreen());
    EXPECT_TRUE(d->isPageFlipping());
    // In full screen the back buffer is the surface attached to the flipping chain, so it carries
    // the back buffer flag.
    EXPECT_EQ(d->backBuffer()->caps() & DDSCAPS_BACKBUFFER, DDSCAPS_BACKBUFFER);
    EXPECT_STREQ(d->screenImage()->className().c_str(), "DDImage16");
    paintPattern(d->screenImage());
    d->repaint();
    // Whole surfaces are compared after the repaint, so the back buffer must still hold the
    // painted frame once that frame has reached the primary surface.
    EXPECT_EQ(surfacePixels(d->primarySurface()), surfacePixels(d->backBuffer()));
}

TEST_F(DD3Test, ModesThatDoNotExist) {
    DD3Display* d = open();
    ASSERT_NE(d, nullptr);
    WarningCapture warnings;
    // The size exists at other depths, so here the depth alone is refused and no other depth is
    // tried in its place. The second request fails on its size.
    EXPECT_FALSE(d->setMode(800, 600, 8));
    EXPECT_TRUE(warnings.saw("Couldn't find mode: 800,600 : 8"));
    EXPECT_FALSE(d->setMode(123, 45, 32));
    EXPECT_TRUE(warnings.saw("Couldn't find mode: 123,45 : 32"));
}

TEST_F(DD3Test, ScreenImageKindFollowsThePixelFormat) {
    struct Case {
        DesktopFormat desktop;
        const char* className;
        // The plain and the masked 32-bit image give the same class name, so only the cast further
        // down tells them apart. The masked row has red in the low byte (0xFF) instead of the high
        // one.
        bool masked;
    };
    const Case cases[] = {
        {desktop565, "DDImage16", false},
        {desktop32, "DDImage32", false},
        {DesktopFormat{32, 0xFF, 0xFF00, 0xFF0000}, "DDImage32", true},
    };
    DD3Display* d = open();
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // The image kind is chosen while the mode is set, from the desktop format at that time.
        // The old buffers therefore go first, then the format changes, then the mode is set again.
        d->destroy();
        setDesktopFormat(c.desktop);
        ASSERT_TRUE(d->setMode(800, 600, 0));
        EXPECT_STREQ(d->screenImage()->className().c_str(), c.className);
        EXPECT_EQ(dynamic_cast<DD3Image32Masked*>(d->screenImage()) != nullptr, c.masked);
    }
    d->destroy();
    setDesktopFormat(desktop24);
    EXPECT_FALSE(d->setMode(800, 600, 0));
    EXPECT_EQ(d->screenImage(), nullptr);
    // The window stays for the next try.
    EXPECT_NE(d->window().handle(), nullptr);
}

// One window from the first mode to the last, whether the modes change
// between window and full screen or a try fails (SDL numbers each new
// window afresh): never mapped, destroyed and mapped again.
TEST_F(DD3Test, ModeChangesAndFailedTriesKeepTheWindow) {
    DD3Display* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->setMode(800, 600, 0));
    ASSERT_NE(d->window().handle(), nullptr);
    const uint32_t first = sdlWindowId(d->window().handle());
    const int windows = windowCount();
    struct Try {
        int32_t width, height, bpp;
        // An empty value marks a try that must succeed. The list ends with a successful
        // full-screen mode, which the check after the loop relies on.
        std::optional<DDCall> fault;
        bool ok() const { return !fault; }
    };
    const Try tries[] = {
        {800, 600, 16, std::nullopt},
        {1000, 700, 0, std::nullopt},
        {800, 600, 32, DDCall::SetDisplayMode},
        {800, 600, 0, DDCall::CreatePrimary},
        {800, 600, 32, std::nullopt},
    };
    for (const Try& t : tries) {
        SCOPED_TRACE(std::to_string(t.width) + "x" + std::to_string(t.bpp) + (t.ok() ? "" : " failing"));
        // Drops a fault that the previous try may not have reached, so that it cannot spoil a
        // later row.
        clearDirectDrawFaults();
        if (t.fault) failDirectDrawCall(*t.fault);
        WarningCapture quiet;
        EXPECT_EQ(d->setMode(t.width, t.height, t.bpp), t.ok());
        EXPECT_EQ(d->screenImage() != nullptr, t.ok());
        ASSERT_NE(d->window().handle(), nullptr);
        EXPECT_EQ(sdlWindowId(d->window().handle()), first);
        EXPECT_EQ(windowCount(), windows);
    }
    clearDirectDrawFaults();
    EXPECT_TRUE(d->isFullscreen());
    // Only an explicit destroy gives up the window; the failed tries above left it in place.
    d->destroy();
    EXPECT_EQ(d->window().handle(), nullptr);
}

TEST_F(DD3Test, BufferFailuresWarn) {
    struct Case {
        DDCall call;
        const char* warning;
    };
    const Case cases[] = {
        {DDCall::SetCooperativeLevel, "Could not set cooperative level"},
        {DDCall::CreatePrimary, "Could not create primary blitting surfaces"},
        {DDCall::CreateClipper, "Could not create clipper"},
        {DDCall::ClipperSetHWnd, "Could not associate clipper with window handle"},
        {DDCall::SetClipper, "Could not set the primary surface clipper"},
    };
    DD3Display* d = open();
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        failDirectDrawCall(c.call);
        WarningCapture warnings;
        EXPECT_FALSE(d->setMode(800, 600, 0));
        EXPECT_TRUE(warnings.saw(c.warning));
        EXPECT_EQ(d->screenImage(), nullptr);
        // A failed setMode leaves neither a screen image nor anything to draw on, so callers have
        // to set a mode again before drawing.
        EXPECT_FALSE(d->canDraw());
        clearDirectDrawFaults();
    }
    // Full screen: the mode and the flipping chain.
    WarningCapture warnings;
    failDirectDrawCall(DDCall::SetDisplayMode);
    EXPECT_FALSE(d->setMode(800, 600, 32));
    EXPECT_TRUE(warnings.saw("Could not set display mode"));
    // One failing call gives two warnings, one for the attached surface and one for the flipping
    // chain that could not be completed without it.
    failDirectDrawCall(DDCall::GetAttachedSurface);
    EXPECT_FALSE(d->setMode(800, 600, 32));
    EXPECT_TRUE(warnings.saw("Could not get attached backbuffer"));
    EXPECT_TRUE(warnings.saw("Could not create primary flipping surfaces"));
    // Both faults are spent by now, so the same request succeeds and shows that the failures left
    // nothing behind that blocks a retry.
    EXPECT_TRUE(d->setMode(800, 600, 32));
}

TEST_F(DD3Test, BackBufferGoesToSystemMemoryWhenVideoMemoryIsShort) {
    DirectDrawDriverConfig driver = plainDriver({16, 32});
    // An 800 x 600 surface at 16 bits already needs 960,000 bytes, so with 1000 the back buffer
    // cannot fit at any depth this driver offers.
    driver.videoMemory = 1000;
    setDirectDrawDrivers({driver});
    DD3Display* d = open();
    ASSERT_NE(d, nullptr);
    WarningCapture warnings;
    ASSERT_TRUE(d->setMode(800, 600, 0));
    EXPECT_TRUE(warnings.saw("failed to create surface in video memory"));
    EXPECT_EQ(d->backBuffer()->caps() & DDSCAPS_SYSTEMMEMORY, DDSCAPS_SYSTEMMEMORY);
}

TEST_F(DD3Test, FlushPresentsAndLostSurfacesComeBack) {
    DD3Display* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->setMode(800, 600, 0));
    paintPattern(d->screenImage());
    RectList dirty, extra;
    dirty.add(Rect{0, 0, 10, 10});
    extra.add(Rect{100, 100, 200, 200});
    d->flush(dirty, &extra);
    std::vector<uint32_t> shown;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(presentedFrame(d->window().handle(), &shown, &w, &h));
    ASSERT_EQ(w, 800);
    // The pixel (150, 150) lies only in the extra list, outside the 10 x 10 dirty rectangle, so it
    // shows that the second list reaches the window too. The mask leaves out the top byte, which
    // carries no colour.
    EXPECT_EQ(shown[150 * 800 + 150] & 0xFFFFFF, d->backBuffer()->pixel(150, 150) & 0xFFFFFF);

    EventRecorder events;
    loseAllSurfaces();
    EXPECT_TRUE(d->canDraw());
    EXPECT_EQ(events.count<DisplayChangeEvent>(), 1);
    EXPECT_FALSE(d->primarySurface()->lost());
    loseAllSurfaces();
    // With the restore failing, canDraw returns false and sends no event: the count stays at 1
    // from the successful restore before.
    failDirectDrawCall(DDCall::RestoreSurface, 3);
    EXPECT_FALSE(d->canDraw());
    EXPECT_EQ(events.count<DisplayChangeEvent>(), 1);
}

TEST_F(DD3Test, ScreenLocksNestAndCopiesUseTheSurface) {
    DD3Display* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->setMode(800, 600, 0));
    d->lockScreen();
    d->lockScreen();
    // Two locks need two unlocks. After the first unlock the surface must still be locked, or the
    // outer caller would lose its pixels midway.
    d->unlockScreen();
    EXPECT_TRUE(d->backBuffer()->locked());
    d->unlockScreen();
    EXPECT_FALSE(d->backBuffer()->locked());
    paintPattern(d->screenImage());
    std::vector<uint32_t> before = surfacePixels(d->backBuffer());
    // Rows 0 to 19 move to rows 1 to 20, so source and target overlap. Pixel (7, 20) must come
    // from the old row 19, index 19 * 800 + 7 = 15207; a plain top-down copy would smear row 0
    // over all the rows instead. Row 21 lies just past the target and stays as it was.
    d->copyRect(Point{0, 1}, Rect{0, 0, 50, 20}, nullptr);
    EXPECT_EQ(d->backBuffer()->pixel(7, 1), before[7]);
    EXPECT_EQ(d->backBuffer()->pixel(7, 20), before[19 * 800 + 7]);
    EXPECT_EQ(d->backBuffer()->pixel(7, 21), before[21 * 800 + 7]);
}

}  // namespace
