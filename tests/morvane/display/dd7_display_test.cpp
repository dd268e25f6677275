/*
 * Covers the DirectX 7 display from device registration through mode changes, presentation, cursor
 * drawing and the attachment of a Direct3D renderer. Drivers, desktop format and failing calls are
 * configured first, then the display manager registers devices and a display is created from one
 * of them. Changing the drivers later needs the old display and the registered devices released
 * before opening again. Plain fixtures test software drawing, a derived one adds a ready window
 * for cursors, and another installs recording hooks to check the order of the Direct3D calls.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/morvane/display/dd7_test_util.h"
#include "morvane/display/cursor.h"
#include "morvane/display/directx7/dd7_display.h"
#include "morvane/display/directx7/dd7_image.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_32.h"

using namespace dtest;
using namespace platform;

namespace {

class DD7Test : public DirectDrawDisplayTest<DD7Display> {
protected:
    // The display of the first registered device, through the manager.
    DD7Display* open() {
        EXPECT_TRUE(displayManager.create());
        Display* d = displayManager.selectDevice(String());
        // The cast gives null when the manager fell back to another display class. In that case
        // display_ owns nothing and the selected display has to be released by hand, or it would
        // leak.
        display_.reset(dynamic_cast<DD7Display*>(d));
        EXPECT_NE(display_, nullptr) << (d ? d->className().c_str() : "no display");
        if (!display_ && d) d->release();
        return display_.get();
    }
};

TEST_F(DD7Test, RegistersTheSoftwareDeviceOfThePrimaryDriver) {
    WarningCapture warnings;
    ASSERT_TRUE(directX7DisplayInit());
    auto all = devices();
    // The default driver's Direct3D device rasterises in software and is
    // left out; the plain DirectDraw device remains.
    ASSERT_EQ(all.size(), 1u);
    auto* d = dynamic_cast<DD7DisplayDevice*>(all[0]);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->className().c_str(), "DD7DisplayDevice");
    EXPECT_STREQ(d->description().c_str(), "Primary Display Driver - DirectX software rendering");
    EXPECT_STREQ(d->key().c_str(), "4660 4369 1 Morvane ! Software");
    EXPECT_FALSE(d->isPreferred());
    EXPECT_EQ(d->isPrimary, 1);
    EXPECT_EQ(d->has3D, 0);
    // A device without Direct3D carries the literal text "null" as its Direct3D name, not a null
    // pointer.
    EXPECT_STREQ(d->d3dName, "null");
    EXPECT_EQ(d->halCaps.dwSize, ddcapsSize7);
    EXPECT_EQ(warnings.count(), 0u);
}

TEST_F(DD7Test, ModeListHasTheWindowFirstAndNoPalettisedModes) {
    DirectDrawDriverConfig driver = plainDriver({8, 16, 24, 32});
    // Two sizes at three usable depths give six modes, and the window entry makes seven. The 8-bit
    // depth is dropped for both sizes.
    driver.extraSizes = {{640, 480}, {800, 600}};
    setDirectDrawDrivers({driver});
    ASSERT_TRUE(directX7DisplayInit());
    auto* d = dynamic_cast<DD7DisplayDevice*>(devices().at(0));
    std::vector<std::string> names;
    for (const DD7DisplayMode& m : d->modes()) names.push_back(m.name.c_str());
    // Without a Direct3D device, 24-bit modes are kept.
    EXPECT_EQ(names, (std::vector<std::string>{"Windowed", "640 x 480 x 16", "640 x 480 x 24", "640 x 480 x 32",
                                               "800 x 600 x 16", "800 x 600 x 24", "800 x 600 x 32"}));
    // Index 0 is the window and 1 to 3 are the 640 x 480 modes, so index 4 is 800 x 600 at 16
    // bits, whose red mask covers the top five bits.
    const DD7DisplayMode& m = d->modes()[4];
    EXPECT_EQ(m.redMask, 0xF800u);
    EXPECT_EQ(m.surfaceDesc.dwWidth, 800u);
    EXPECT_TRUE(d->modes()[0].isWindowed());
    // The device's own window entry has no size. The size asked for appears only in the list a
    // display gives out through getModes.
    EXPECT_EQ(d->modes()[0].width, 0);
}

TEST_F(DD7Test, Direct3DDevicesListOnlyTheirRenderDepths) {
    DirectDrawDriverConfig driver = plainDriver({16, 24, 32});
    driver.extraSizes = {{800, 600}};
    Direct3DDeviceConfig hw = hardwareDevice3D(guidOf(7), "Stand-in HAL");
    // The Direct3D device renders at 16 bits only, so of the driver's three depths it keeps one
    // mode, while the plain device of the same driver keeps all three.
    hw.desc.dwDeviceRenderBitDepth = DDBD_16;
    driver.devices3D = {hw};
    driver.canRenderWindowed = false;
    setDirectDrawDrivers({driver});
    ASSERT_TRUE(directX7DisplayInit());
    auto all = devices();
    ASSERT_EQ(all.size(), 2u);
    auto* plain = dynamic_cast<DD7DisplayDevice*>(all[0]);
    auto* hal = dynamic_cast<DD7DisplayDevice*>(all[1]);
    EXPECT_EQ(plain->modes().size(), 3u);  // no window: the driver cannot draw 3D into one
    ASSERT_EQ(hal->modes().size(), 1u);
    EXPECT_STREQ(hal->modes()[0].name.c_str(), "800 x 600 x 16");
    EXPECT_TRUE(hal->isPreferred());
    EXPECT_STREQ(hal->description().c_str(), "Primary Display Driver - Direct3D in hardware");
    EXPECT_STREQ(hal->key().c_str(), "4660 4369 1 Stand-in HAL ! Primary Display Driver");
    // Every device of the primary display driver is primary, Direct3D or not.
    EXPECT_EQ(plain->isPrimary, 1);
    EXPECT_EQ(hal->isPrimary, 1);
    // The preferred device wins the selection.
    Display* chosen = displayManager.selectDevice(String());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(static_cast<DD7Display*>(chosen)->device(), hal);
    // This display was not handed to display_, so its reference is given back here.
    chosen->release();
}

TEST_F(DD7Test, SoftwareDirect3DCountsAsHardwareOnlyWhenTheSwitchSaysSo) {
    displaySwitches.acceptSoftware3D = 1;
    ASSERT_TRUE(directX7DisplayInit());
    auto all = devices();
    // With the switch on, the software Direct3D device joins the plain one, giving two devices
    // instead of one. It is then described as hardware, and forcedHardware is set alongside
    // hardware.
    ASSERT_EQ(all.size(), 2u);
    auto* d = dynamic_cast<DD7DisplayDevice*>(all[1]);
    EXPECT_EQ(d->hardware, 1);
    EXPECT_EQ(d->forcedHardware, 1);
    EXPECT_STREQ(d->description().c_str(), "Primary Display Driver - Direct3D in hardware");
}

TEST_F(DD7Test, SecondaryDriversGiveOnlyHardwareDirect3DDevices) {
    DirectDrawDriverConfig secondary = plainDriver({16, 32});
    secondary.guid = guidOf(0x2222);
    secondary.description = "Second Adapter";
    // Of this driver only the hardware Direct3D device is registered. The software one is left
    // out, and so is the plain DirectDraw device that a primary driver would get.
    secondary.devices3D = {softwareDevice3D(guidOf(1), "soft"), hardwareDevice3D(guidOf(2), "hard")};
    setDirectDrawDrivers({secondary});
    ASSERT_TRUE(directX7DisplayInit());
    auto all = devices();
    ASSERT_EQ(all.size(), 1u);
    auto* d = dynamic_cast<DD7DisplayDevice*>(all[0]);
    EXPECT_EQ(d->isPrimary, 0);
    EXPECT_EQ(d->driverGuid, guidOf(0x2222));
    EXPECT_STREQ(d->d3dName, "hard");
    EXPECT_NE(d->monitor, nullptr);

    // Removes the hardware device and leaves only the software one, so the driver has nothing to
    // register and init fails. The devices from the first init have to be released before the
    // second one.
    secondary.devices3D.pop_back();
    setDirectDrawDrivers({secondary});
    displayManager.releaseObjects();
    WarningCapture warnings;
    EXPECT_FALSE(directX7DisplayInit());
    EXPECT_TRUE(warnings.saw("No DirectX7 modes"));
}

TEST_F(DD7Test, EnumerationFailuresAreReported) {
    struct Case {
        DDCall call;
        const char* warning;
        // Tells whether init still succeeds. Losing the Direct3D interface costs only the 3D side,
        // so the plain device is registered and the count is 1; the other failures leave no
        // device.
        bool registers;
    };
    const Case cases[] = {
        {DDCall::ModuleHandle, "Can't load DDRAW.DLL!", false},
        {DDCall::ProcEnumerateEx, "Can't GetProcAddress() for DirectDrawEnumerateExA", false},
        {DDCall::ProcCreateEx, "Can't GetProcAddress() for DirectDrawCreateEx", false},
        {DDCall::Create, "Can't create DDraw7 device during enumeration!", false},
        {DDCall::QueryDirect3D, "Can't query IDirect3D7 interface during enumeration!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        // Each row starts with no registered devices and no pending fault. Otherwise a device left
        // from an earlier row would upset the count at the end.
        displayManager.releaseObjects();
        clearDirectDrawFaults();
        failDirectDrawCall(c.call);
        WarningCapture warnings;
        EXPECT_EQ(directX7DisplayInit(), c.registers);
        EXPECT_TRUE(warnings.saw(c.warning));
        EXPECT_EQ(devices().size(), c.registers ? 1u : 0u);
    }
}

TEST_F(DD7Test, ManagerFallsBackToDirectX3AndThenGdi) {
    {
        // Each block has a capture of its own, so a message from one fallback step cannot satisfy
        // the checks of the next.
        WarningCapture warnings;
        ASSERT_TRUE(displayManager.create());
        Display* d = displayManager.selectDevice(String());
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->className().c_str(), "DD7Display");
        d->release();
        EXPECT_EQ(flushPauseMs, 0);
        EXPECT_EQ(warnings.count(), 0u);
    }
    displayManager.releaseObjects();
    {
        // DirectDraw 7's entry points missing: the older interface still works.
        failDirectDrawCall(DDCall::ProcCreateEx);
        WarningCapture warnings;
        ASSERT_TRUE(displayManager.create());
        EXPECT_TRUE(warnings.saw("Can't GetProcAddress() for DirectDrawCreateEx"));
        EXPECT_TRUE(warnings.saw("Failed to init DirectX7, trying version 3"));
        EXPECT_FALSE(warnings.saw("trying GDI"));
        Display* d = displayManager.selectDevice(String());
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->className().c_str(), "DDDisplay");
        d->release();
        // The flush pause depends on which display is in use: 0 with DirectX 7 above, 1 after
        // falling back to version 3.
        EXPECT_EQ(flushPauseMs, 1);
    }
    displayManager.releaseObjects();
    {
        // No DirectDraw object can be made at all.
        failDirectDrawCall(DDCall::Create, 100);
        // The count of 100 keeps Create failing through both the version 7 and the version 3
        // attempt. A single fault would be used up by version 7, and version 3 would then succeed.
        WarningCapture warnings;
        ASSERT_TRUE(displayManager.create());
        EXPECT_TRUE(warnings.saw("Failed to init DirectX7, trying version 3"));
        EXPECT_TRUE(warnings.saw("Can't create DDraw during enumeration!"));
        EXPECT_TRUE(warnings.saw("Failed to initialise DirectX3, trying GDI"));
        Display* d = displayManager.selectDevice(String());
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->className().c_str(), "Win32Display");
        d->release();
    }
}

TEST_F(DD7Test, WindowedModeBuildsWindowSurfacesAndScreen) {
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    // The recorder is in place before setMode so that the one event of the mode change is counted.
    EventRecorder events;
    // Windows are never smaller than 800 x 600 inside.
    ASSERT_TRUE(d->setMode(1000, 700, 0));
    EXPECT_EQ(d->status(), DD7Display::statusReady);
    EXPECT_FALSE(d->isFullscreen());
    EXPECT_FALSE(d->isPageFlipping());
    EXPECT_STREQ(d->currentMode().name.c_str(), "Windowed");
    EXPECT_EQ(d->currentMode().width, 1000);
    Image* screen = d->screenImage();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->size(), (Size{1000, 700}));
    EXPECT_EQ(d->backSurface()->caps() & DDSCAPS_VIDEOMEMORY, DDSCAPS_VIDEOMEMORY);
    // Without a Direct3D device there is no separate surface for 2D drawing; both names lead to
    // the same surface.
    EXPECT_EQ(d->renderSurface(), d->backSurface());
    EXPECT_EQ(d->directDraw()->cooperativeFlags(), DDSCL_NORMAL | DDSCL_FPUSETUP);
    // getClipper hands out a reference of its own, which is released after the check. The clipper
    // must be tied to the display's window, since it limits blits on the shared primary surface to
    // that window.
    DirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(d->primarySurface()->getClipper(&clipper), DD_OK);
    EXPECT_EQ(clipper->window(), d->window().handle());
    clipper->release();
    EXPECT_EQ(events.count<DisplayChangeEvent>(), 1);
    EXPECT_TRUE(d->canDraw());
    std::vector<const DisplayMode*> modes;
    d->getModes(modes);
    ASSERT_FALSE(modes.empty());
    EXPECT_STREQ(modes[0]->name.c_str(), "Windowed");
    EXPECT_EQ(modes[0]->width, 1000);  // the pseudo-mode carries the size asked for
}

TEST_F(DD7Test, FullscreenModeSetsTheDisplayMode) {
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->setMode(800, 600, 16));
    EXPECT_TRUE(d->isFullscreen());
    // Full screen changes three things together: the window style, the exclusive cooperative level
    // and the display mode. The checks cover each of them.
    EXPECT_EQ(d->window().style(), Win32Window::styleFullscreen);
    EXPECT_TRUE(d->directDraw()->exclusive());
    EXPECT_EQ(d->directDraw()->modeBpp(), 16u);
    EXPECT_EQ(d->primarySurface()->width(), 800);
    EXPECT_STREQ(d->screenImage()->className().c_str(), "DD7Image16");
    EXPECT_EQ(d->screenImage()->format().redMask, 0xF800u);
    // Back to a window: the display mode is given back.
    ASSERT_TRUE(d->setMode(800, 600, 0));
    EXPECT_FALSE(d->isFullscreen());
    // A mode width of 0 means that no display mode is set, so the desktop has its own back.
    EXPECT_EQ(d->directDraw()->modeWidth(), 0u);
}

TEST_F(DD7Test, SetModeFallbacks) {
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    {
        // A 32-bit request with only 16 bits at that size.
        DirectDrawDriverConfig driver = plainDriver({16});
        setDirectDrawDrivers({driver});
        // New drivers are seen only by a new enumeration, so the devices and the display are
        // dropped before opening again. The old pointer is stale after the reset, hence the fresh
        // assignment to d.
        displayManager.releaseObjects();
        display_.reset();
        d = open();
        ASSERT_TRUE(d->setMode(800, 600, 32));
        // setMode reports success although the depth differs from the one asked for, so callers
        // have to read the real depth from currentMode.
        EXPECT_EQ(d->currentMode().bpp, 16);
    }
    {
        // A 32-bit mode that fails is not followed by 16 bits.
        setDirectDrawDrivers({plainDriver({16, 32})});
        displayManager.releaseObjects();
        display_.reset();
        d = open();
        // The driver also has 800 x 600 at 16 bits, so a silent fallback would make setMode
        // succeed here. The fall to 16 bits applies when the 32-bit mode is missing, not when
        // setting it fails.
        failDirectDrawCall(DDCall::SetDisplayMode);
        WarningCapture warnings;
        EXPECT_FALSE(d->setMode(800, 600, 32));
        EXPECT_EQ(d->status(), DD7Display::statusDisplayMode);
        EXPECT_TRUE(warnings.saw("Could not set display mode"));
        // The window stays for the application's next try, which reuses it.
        ASSERT_NE(d->window().handle(), nullptr);
        const uint32_t first = sdlWindowId(d->window().handle());
        const int windows = windowCount();
        // The single fault was spent by the failed try, so this one goes through and reuses the
        // window.
        EXPECT_TRUE(d->setMode(800, 600, 16));
        EXPECT_EQ(sdlWindowId(d->window().handle()), first);
        EXPECT_EQ(windowCount(), windows);
    }
    {
        // A window on a desktop the images cannot draw to goes full screen.
        setDesktopFormat(desktop24);
        // The request says 0 bits, a window, yet the result is a full-screen mode and the call
        // still returns true. The driver has 16 and 32 bits, and 32 is taken first.
        EXPECT_TRUE(d->setMode(800, 600, 0));
        EXPECT_TRUE(d->isFullscreen());
        EXPECT_EQ(d->currentMode().bpp, 32);
        // Puts the desktop back so that the next block fails or falls back only for the reason it
        // sets up itself.
        setDesktopFormat(desktop32);
    }
    {
        // No windowed pseudo-mode: full screen, 32 bits then 16.
        DirectDrawDriverConfig driver = plainDriver({16});
        driver.canRenderWindowed = false;
        setDirectDrawDrivers({driver});
        displayManager.releaseObjects();
        display_.reset();
        d = open();
        ASSERT_TRUE(d->setMode(800, 600, 0));
        EXPECT_TRUE(d->isFullscreen());
        EXPECT_EQ(d->currentMode().bpp, 16);
        EXPECT_FALSE(d->setMode(1600, 1200, 32));  // no such mode
    }
}

TEST_F(DD7Test, StartUpModeSequenceOfTheApplication) {
    // Configured mode, then 800 x 600 at 32, 16 and 0 bits, the first that works.
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    // Two faults have to cover three full-screen tries. The 800 x 600 modes at 32 and 16 bits use
    // them up, so 1280 x 1024 must be refused before any display mode is set; otherwise the third
    // try would succeed and used would be 2.
    failDirectDrawCall(DDCall::SetDisplayMode, 2);
    const int32_t tries[][3] = {{1280, 1024, 32}, {800, 600, 32}, {800, 600, 16}, {800, 600, 0}};
    int used = -1;
    // Stops at the first mode that works. If none did, used would stay at -1 and the check below
    // would fail.
    for (int i = 0; i < 4 && used < 0; ++i)
        if (d->setMode(tries[i][0], tries[i][1], tries[i][2])) used = i;
    EXPECT_EQ(used, 3);
    EXPECT_FALSE(d->isFullscreen());
    EXPECT_EQ(d->screenImage()->size(), (Size{800, 600}));
    // One window from the first try to the end (SDL numbers each new window
    // afresh): never mapped, destroyed and mapped again.
    ASSERT_NE(d->window().handle(), nullptr);
    const uint32_t first = sdlWindowId(d->window().handle());
    EXPECT_EQ(windowCount(), 1);
    ASSERT_TRUE(d->setMode(800, 600, 16));
    EXPECT_EQ(sdlWindowId(d->window().handle()), first);
    EXPECT_EQ(windowCount(), 1);
}

TEST_F(DD7Test, BufferFailuresSetTheirStatus) {
    struct Case {
        DDCall call;
        int32_t status;
        const char* warning;
    };
    const Case cases[] = {
        {DDCall::Create, DD7Display::statusDirectDraw, "Failed to create DirectDraw7 interface"},
        {DDCall::SetCooperativeLevel, DD7Display::statusCooperativeLevel, "Could not set cooperative level"},
        {DDCall::CreateClipper, DD7Display::statusClipper, "Could not create clipper"},
        {DDCall::ClipperSetHWnd, DD7Display::statusClipperWindow, "Could not associate clipper with window handle"},
        {DDCall::SetClipper, DD7Display::statusPrimaryClipper, "Could not set the primary surface clipper"},
    };
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        failDirectDrawCall(c.call);
        WarningCapture warnings;
        // One display goes through all the rows, so each failure must also leave it able to try
        // again: a later row would not reach its own failing call otherwise.
        EXPECT_FALSE(d->setMode(800, 600, 0));
        EXPECT_EQ(d->status(), c.status);
        EXPECT_TRUE(warnings.saw(c.warning));
        EXPECT_EQ(d->screenImage(), nullptr);
        // After a failure even the DirectDraw object is gone, and the next setMode creates it
        // anew. Code holding a surface or the object across a failed mode change would hold
        // something stale.
        EXPECT_EQ(d->directDraw(), nullptr);
        // The window stays for the next try.
        EXPECT_NE(d->window().handle(), nullptr);
        EXPECT_EQ(platform::windowCount(), 1);
        clearDirectDrawFaults();
    }
}

TEST_F(DD7Test, MissingPrimaryIsFatal) {
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    // The statement runs in a separate process, so both the armed fault and the exit stay out of
    // the test's own process. Unlike the failures above, a missing primary surface ends the
    // program instead of setting a status.
    EXPECT_EXIT(
        {
            failDirectDrawCall(DDCall::CreatePrimary);
            d->setMode(800, 600, 0);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(DD7Test, BackSurfaceFallsBackToSystemMemory) {
    DirectDrawDriverConfig driver = plainDriver({16, 32});
    driver.videoMemory = 100000;  // less than one 640 x 480 back surface
    setDirectDrawDrivers({driver});
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    WarningCapture warnings;
    ASSERT_TRUE(d->setMode(800, 600, 0));
    // The shortage shows only in the warnings and in the surface's caps; setMode itself still
    // succeeds.
    EXPECT_TRUE(warnings.saw("Failed in createSurfaceDdsd"));
    EXPECT_TRUE(warnings.saw("failed to create surface in video memory"));
    EXPECT_EQ(d->backSurface()->caps() & DDSCAPS_SYSTEMMEMORY, DDSCAPS_SYSTEMMEMORY);
}

TEST_F(DD7Test, ScreenImageKindFollowsThePixelFormat) {
    struct Case {
        DesktopFormat desktop;
        const char* className;
        // The mask also serves as the expected pixel value further down and as the mark of the
        // masked image, so the rows need no further fields.
        uint32_t redMask;
    };
    const Case cases[] = {
        {desktop565, "DD7Image16", 0xF800},
        {desktop555, "DD7Image16", 0x7C00},
        {desktop32, "DD7Image32", 0xFF0000},
        {DesktopFormat{32, 0xFF, 0xFF00, 0xFF0000}, "DD7Image32", 0xFF},
    };
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redMask);
        // A desktop change under a window rebuilds its buffers; change it
        // with no window.
        d->destroy();
        setDesktopFormat(c.desktop);
        ASSERT_TRUE(d->setMode(800, 600, 0));
        Image* screen = d->screenImage();
        EXPECT_STREQ(screen->className().c_str(), c.className);
        EXPECT_EQ(screen->format().redMask, c.redMask);
        EXPECT_EQ(dynamic_cast<DD7Image32Masked*>(screen) != nullptr, c.redMask == 0xFF);
        // Pixels written through the image land in the surface in its format.
        {
            // The image's pixels can be reached only while the surface is locked. The access
            // object holds the lock for this block and ends before the surface is read back.
            PixelAccess access(screen);
            ASSERT_TRUE(access);
            screen->writePixel(Point{3, 2}, Color{0, 0, 255, 255});
        }
        // The colour written is pure red, as Color takes blue first and red third. Full red sets
        // exactly the bits of the red mask, so the pixel equals it: 0xF800 on a 565 desktop,
        // 0x7C00 on a 555 one and 0xFF when red is the low byte.
        EXPECT_EQ(d->backSurface()->pixel(3, 2) & 0xFFFFFF, c.redMask);
    }
    // 24 bits: no window at all, and no image for such a surface.
    d->destroy();
    setDesktopFormat(desktop24);
    EXPECT_EQ(createSurfaceImage(nullptr), nullptr);
    // With 24-bit modes only, going full screen cannot help either, as images cannot draw to such
    // a surface. The request then ends in the incompatible status.
    setDirectDrawDrivers({plainDriver({24})});
    displayManager.releaseObjects();
    display_.reset();
    d = open();
    EXPECT_FALSE(d->setMode(800, 600, 0));
    EXPECT_EQ(d->status(), DD7Display::statusIncompatible);
}

TEST_F(DD7Test, FlushPresentsTheBackSurfaceInTheWindow) {
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->setMode(800, 600, 0));
    paintPattern(d->screenImage());
    RectList dirty;
    dirty.add(Rect{0, 0, 800, 600});
    d->flush(dirty, nullptr);
    std::vector<uint32_t> shown;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(presentedFrame(d->window().handle(), &shown, &w, &h));
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    Image* screen = d->screenImage();
    // Samples every 17th row and every 13th column, which gives 36 x 62 = 2232 pixels spread over
    // the frame instead of 480,000.
    for (int32_t y = 0; y < h; y += 17)
        for (int32_t x = 0; x < w; x += 13) {
            Color c = screen->pixelAt(Point{x, y});
            // The presented frame is packed with opaque alpha on top, then red, green and blue,
            // whatever format the surface has. Full red alone gives 0xFFFF0000.
            uint32_t want = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            ASSERT_EQ(shown[size_t(y) * 800 + size_t(x)], want) << x << "," << y;
        }
    // repaint presents the same again.
    int before = presentCount(d->window().handle());
    d->repaint();
    EXPECT_EQ(presentCount(d->window().handle()), before + 1);
}

// A frame the same as the one shown is presented without being converted
// and shown again; a changed pixel and an event of the window (exposed,
// say) show the next one.
TEST_F(DD7Test, AnUnchangedFrameIsShownAgainOnlyAfterAWindowEvent) {
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->setMode(800, 600, 0));
    paintPattern(d->screenImage());
    RectList dirty;
    dirty.add(Rect{0, 0, 800, 600});
    d->flush(dirty, nullptr);
    const platform::HWND window = d->window().handle();
    // Two counters are kept apart here: presentCount rises with each flush, shownCount only when
    // the window really receives a new picture. Both are taken as a base, as earlier steps may
    // already have raised them.
    const int shown = shownCount(window), presented = presentCount(window);
    ASSERT_GT(shown, 0) << "the first frame was not shown";
    d->flush(dirty, nullptr);
    EXPECT_EQ(shownCount(window), shown);
    EXPECT_EQ(presentCount(window), presented + 1);

    Image* screen = d->screenImage();
    const Color before = screen->pixelAt(Point{400, 300});
    Color changed = before;
    // Inverting a channel is sure to change it, since no whole number equals 255 minus itself;
    // even 127 becomes 128. The frame therefore differs from the last one in exactly this pixel.
    changed.r = uint8_t(255 - before.r), changed.g = uint8_t(255 - before.g), changed.b = uint8_t(255 - before.b);
    screen->putPixel(Point{400, 300}, changed, nullptr);
    d->flush(dirty, nullptr);
    EXPECT_EQ(shownCount(window), shown + 1);
    std::vector<uint32_t> frame;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(presentedFrame(window, &frame, &w, &h));
    // The colour is read back from the screen instead of reusing the one written, so the
    // comparison holds even if the surface format stores it less exactly.
    const Color now = screen->pixelAt(Point{400, 300});
    EXPECT_EQ(frame[size_t(300) * 800 + 400], 0xFF000000u | uint32_t(now.r) << 16 | uint32_t(now.g) << 8 | now.b);

    // An event made by hand and addressed to this window by its id. The pixels have not changed
    // since the last flush, so the rise in shownCount below can come only from the event.
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    exposed.window.windowID = SDL_GetWindowID(platform::sdlWindow(window));
    SDL_PushEvent(&exposed);
    d->flush(dirty, nullptr);
    EXPECT_EQ(shownCount(window), shown + 2);
}

TEST_F(DD7Test, CopyRectMovesScreenPixelsWithinTheClip) {
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->setMode(800, 600, 0));
    Image* screen = d->screenImage();
    paintPattern(screen);
    const size_t w = 800;
    std::vector<uint32_t> before = surfacePixels(d->backSurface());
    // An overlapping move one row down, cut by a clip at x = 20.
    Rect clip{0, 0, 20, 600};
    // The source is 25 x 10 pixels, so the target would span x 5 to 30 and y 6 to 16; the clip
    // cuts it at x = 20. Row 6 must receive the old row 5, for example index 5 * 800 + 5 = 4005 at
    // (5, 6), although the copy overwrites part of its own source.
    d->copyRect(Point{5, 6}, Rect{5, 5, 30, 15}, &clip);
    DirectDrawSurface* back = d->backSurface();
    // The area checked is larger than the target on every side, so a pixel written outside the
    // clip or the rectangle is found too.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            bool moved = x >= 5 && x < 20 && y >= 6 && y < 16;
            uint32_t want = moved ? before[size_t(y - 1) * w + size_t(x)] : before[size_t(y) * w + size_t(x)];
            ASSERT_EQ(back->pixel(x, y), want) << x << "," << y;
        }
    // The image's own copy does the same through the surface's blitter.
    std::vector<uint32_t> again = surfacePixels(back);
    screen->copyRect(Point{0, 0}, Rect{1, 0, 11, 10}, nullptr);
    // The source begins one column to the right, so (0, 0) gets the old index 1 and (9, 9) gets 9
    // * 800 + 10 = 7210. The snapshot was taken anew because the first copy had already changed
    // the surface.
    EXPECT_EQ(back->pixel(0, 0), again[1]);
    EXPECT_EQ(back->pixel(9, 9), again[9 * w + 10]);
}

TEST_F(DD7Test, LostSurfacesAreRestoredWithADisplayChange) {
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->setMode(800, 600, 0));
    // Created after setMode, so the event of the mode change is not counted and the count starts
    // from 0.
    EventRecorder events;
    ASSERT_TRUE(d->canDraw());
    EXPECT_EQ(events.count<DisplayChangeEvent>(), 0);

    loseAllSurfaces();
    // surfaceUsable only reports the loss. It is canDraw that restores the surfaces and sends the
    // event, so it has side effects beyond its answer.
    EXPECT_FALSE(d->surfaceUsable(d->backSurface()));
    EXPECT_TRUE(d->canDraw());
    ASSERT_EQ(events.count<DisplayChangeEvent>(), 1);
    EXPECT_EQ(events.all<DisplayChangeEvent>()[0]->display, d);
    EXPECT_TRUE(d->surfaceUsable(d->backSurface()));

    // A surface that will not come back: not drawable, and still told.
    loseAllSurfaces();
    // Ten failures are enough to cover every restore the display tries in this call. The event is
    // sent although the restore failed, which raises the count to 2.
    failDirectDrawCall(DDCall::RestoreSurface, 10);
    EXPECT_FALSE(d->canDraw());
    EXPECT_EQ(events.count<DisplayChangeEvent>(), 2);
    clearDirectDrawFaults();
    // A failed restore is not final: once the fault is gone, the next canDraw brings the surfaces
    // back.
    EXPECT_TRUE(d->canDraw());

    // A surface still busy with an earlier blit counts as usable.
    failDirectDrawCall(DDCall::Lock, 1, DDERR_WASSTILLDRAWING);
    EXPECT_TRUE(d->surfaceUsable(d->backSurface()));
}

TEST_F(DD7Test, ScreenLocksNest) {
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->setMode(800, 600, 0));
    d->lockScreen();
    d->lockScreen();
    d->unlockScreen();
    EXPECT_TRUE(d->backSurface()->locked());
    // The image has a pixel pointer only between the first lock and the last unlock. A pointer
    // kept beyond that is stale, as the null check after the last unlock shows.
    EXPECT_NE(d->screenImage()->pixels(), nullptr);
    d->unlockScreen();
    EXPECT_FALSE(d->backSurface()->locked());
    EXPECT_EQ(d->screenImage()->pixels(), nullptr);
    d->unlockScreen();  // one too many does nothing
    EXPECT_FALSE(d->backSurface()->locked());
    // A surface that cannot be locked leaves the pixels alone.
    WarningCapture warnings;
    failDirectDrawCall(DDCall::Lock);
    d->screenImage()->putPixel(Point{1, 1}, Color{255, 255, 255, 255}, nullptr);
    EXPECT_TRUE(warnings.saw("couldn't lock surface"));
    // Nothing has been painted since setMode, so 0 is the untouched value. White would have set
    // the colour bits.
    EXPECT_EQ(d->backSurface()->pixel(1, 1), 0u);
}

class CursorTest : public DD7Test {
protected:
    // Gives each cursor test a window with a painted pattern, so that a background wrongly saved
    // or restored shows up as a difference. If an assertion fails here, the test body is not run.
    void SetUp() override {
        DD7Test::SetUp();
        display = open();
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(display->setMode(800, 600, 0));
        paintPattern(display->screenImage());
    }
    // A solid cursor image with its own colour.
    static RefPtr<Image> solid(int32_t w, int32_t h, Color c) {
        RefPtr<Image> img(Image32::create(w, h));
        img->rect(Rect{0, 0, w, h}, c, true, nullptr);
        return img;
    }
    void flushAll() {
        RectList dirty;
        dirty.add(Rect{0, 0, 800, 600});
        display->flush(dirty, nullptr);
    }
    // Reads what the window shows, not the back surface, since the cursor is visible only in the
    // presented frame. The lookup is bounds-checked, so a point past the end of the frame throws
    // instead of reading stray memory.
    uint32_t shownAt(int32_t x, int32_t y) {
        std::vector<uint32_t> shown;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(presentedFrame(display->window().handle(), &shown, &w, &h));
        return shown.at(size_t(y) * size_t(w) + size_t(x));
    }
    DD7Display* display = nullptr;
};

TEST_F(CursorTest, DrawnForThePresentationAndRemovedAfter) {
    RefPtr<Image> image = solid(8, 6, Color{0, 0, 255, 255});
    // The hot spot is subtracted from the cursor position to get the image's corner: (20, 10)
    // minus (2, 1) is (18, 9). The 8 x 6 image then ends before (26, 15), which makes (25, 14) the
    // last covered pixel and (26, 14) the first one outside.
    Cursor cursor(image.get(), Color::black, Point{2, 1});
    ASSERT_TRUE(display->supportsHardwareCursor());
    ASSERT_TRUE(display->setCursorImage(&cursor));
    display->setCursorPosition(Point{20, 10});
    // Taken with the cursor already set and placed, because setting it must not draw anything;
    // drawing is left to the flush.
    std::vector<uint32_t> frame = surfacePixels(display->backSurface());
    flushAll();
    // On screen the cursor covers (18, 9) to (26, 15).
    EXPECT_EQ(shownAt(18, 9), 0xFFFF0000u);
    EXPECT_EQ(shownAt(25, 14), 0xFFFF0000u);
    EXPECT_NE(shownAt(26, 14), 0xFFFF0000u);
    EXPECT_NE(shownAt(17, 9), 0xFFFF0000u);
    // The back surface holds the frame as it was drawn.
    EXPECT_EQ(surfacePixels(display->backSurface()), frame);
    EXPECT_EQ(display->cursor()->savePosition(), (Point{18, 9}));
}

TEST_F(CursorTest, PartlyOutsideTheScreenSavesOnlyTheVisiblePart) {
    RefPtr<Image> image = solid(8, 8, Color{0, 255, 0, 255});
    Cursor cursor(image.get(), Color::black, Point{4, 4});
    display->setCursorImage(&cursor);
    std::vector<uint32_t> frame = surfacePixels(display->backSurface());
    // With the hot spot at (4, 4) the first point leaves 5 x 5 visible pixels at the top left, the
    // second 6 x 6 at the bottom right, and the third puts the cursor wholly off the left edge. In
    // each case the back surface must come out unchanged.
    for (Point p : {Point{1, 1}, Point{798, 598}, Point{-20, 5}}) {
        display->setCursorPosition(p);
        flushAll();
        EXPECT_EQ(surfacePixels(display->backSurface()), frame) << p.x << "," << p.y;
    }
    display->setCursorPosition(Point{1, 1});
    flushAll();
    EXPECT_EQ(shownAt(0, 0), 0xFF00FF00u);
    // The cursor spans -3 to 5 on both axes here, so (4, 4) is its last visible pixel and (5, 5)
    // is already background.
    EXPECT_EQ(shownAt(4, 4), 0xFF00FF00u);
    EXPECT_NE(shownAt(5, 5), 0xFF00FF00u);
}

TEST_F(CursorTest, ANewSizeGetsANewSaveSurface) {
    RefPtr<Image> small = solid(4, 4, Color{255, 0, 0, 255});
    RefPtr<Image> large = solid(10, 10, Color{255, 0, 0, 255});
    Cursor cursor(small.get(), Color::black, Point{0, 0});
    display->setCursorImage(&cursor);
    display->setCursorPosition(Point{10, 10});
    flushAll();
    // The save surface is made for the cursor's size and is there after the first flush. This
    // pointer is borrowed and is not read again once the cursor changes.
    DirectDrawSurface* first = display->cursor()->saveSurface();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width(), 4);
    cursor.setImage(large.get(), Color::black);
    // Changing the cursor's image is not enough by itself; setting it on the display again is what
    // drops the old save surface. The next flush makes one of the new size, 10 wide instead of 4.
    display->setCursorImage(&cursor);
    EXPECT_EQ(display->cursor()->saveSurface(), nullptr);
    flushAll();
    ASSERT_NE(display->cursor()->saveSurface(), nullptr);
    EXPECT_EQ(display->cursor()->saveSurface()->width(), 10);
    // No cursor: nothing is drawn or saved.
    std::vector<uint32_t> frame = surfacePixels(display->backSurface());
    display->setCursorImage(nullptr);
    EXPECT_EQ(display->cursor()->cursorImage(), nullptr);
    flushAll();
    // With no cursor the window shows the bare back surface, so the pixel that the cursor covered
    // before equals the stored one with opaque alpha added.
    EXPECT_EQ(shownAt(10, 10), 0xFF000000u | (frame[10 * 800 + 10] & 0xFFFFFF));
}

TEST_F(CursorTest, NoCursorBeforeTheBuffersExist) {
    // The fixture has already set a mode, so the buffers have to be destroyed first to reach the
    // state this test is about.
    display->destroy();
    Cursor cursor(nullptr, Color::black, Point{});
    EXPECT_FALSE(display->setCursorImage(&cursor));
}

TEST_F(DD7Test, AttachedDirect3DRenderDefersScreenCopiesToTheFlush) {
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->setMode(800, 600, 0));
    paintPattern(d->screenImage());
    StubRenderDevice hardware("DirectX7_Render", true);
    StubRender render(&hardware);
    d->setRender(&render);
    ASSERT_EQ(d->render(), &render);
    std::vector<uint32_t> before = surfacePixels(d->backSurface());
    d->copyRect(Point{0, 0}, Rect{10, 10, 20, 20}, nullptr);
    // With a Direct3D renderer attached, a copy is only queued. The surface keeps its old pixels
    // until the flush, so code reading the screen in between sees the state before the copy.
    ASSERT_EQ(d->pendingCopies().size(), 1u);
    EXPECT_EQ(surfacePixels(d->backSurface()), before);
    d->lockScreen();  // the renderer owns the screen: no lock
    EXPECT_FALSE(d->backSurface()->locked());
    RectList dirty;
    dirty.add(Rect{0, 0, 800, 600});
    d->flush(dirty, nullptr);
    EXPECT_TRUE(d->pendingCopies().empty());
    // The flush carries out the queued copy: (0, 0) receives the old (10, 10), index 8010, and (9,
    // 9) receives the old (19, 19), index 15219.
    EXPECT_EQ(d->backSurface()->pixel(0, 0), before[10 * 800 + 10]);
    EXPECT_EQ(d->backSurface()->pixel(9, 9), before[19 * 800 + 19]);
    // Only a Direct3D render is attached; a software one detaches.
    StubRenderDevice software("software", false);
    StubRender soft(&software);
    // This also detaches the first renderer. Both are locals that end with the test, while the
    // display lives on in the fixture and must not keep a pointer to either.
    d->setRender(&soft);
    EXPECT_EQ(d->render(), nullptr);
}

TEST_F(DD7Test, RenderChoiceFollowsTheDevice) {
    StubRenderDevice hardware("DirectX7_Render", true);
    StubRenderDevice software("software", false);
    StubRenderDevice other("other", false);
    DD7Display* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->setMode(800, 600, 0));
    EXPECT_FALSE(d->canRender3D());
    EXPECT_STREQ(d->preferredRenderName(true).c_str(), "software");
    EXPECT_TRUE(d->canUseRender(false, &software));
    EXPECT_FALSE(d->canUseRender(true, &hardware));
    // The name counts and not just the flag: this device is as much a non-hardware one as the
    // software renderer, yet it is refused.
    EXPECT_FALSE(d->canUseRender(false, &other));
    EXPECT_FALSE(d->renderMismatch());

    display_.reset();
    displayManager.releaseObjects();
    DirectDrawDriverConfig driver = plainDriver({16, 32});
    driver.devices3D = {hardwareDevice3D(guidOf(9), "hal")};
    setDirectDrawDrivers({driver});
    d = open();
    ASSERT_TRUE(d->setMode(800, 600, 0));
    EXPECT_TRUE(d->canRender3D());
    // Being able to render in 3D and doing so are separate. The device allows it as soon as the
    // mode is set, but it becomes active only once a matching renderer is attached.
    EXPECT_FALSE(d->is3DActive());
    EXPECT_STREQ(d->preferredRenderName(true).c_str(), "DirectX7_Render");
    EXPECT_TRUE(d->canUseRender(true, &hardware));
    // A 3D device drawn by the software renderer is a mismatch.
    EXPECT_TRUE(d->renderMismatch());
    StubRender render(&hardware);
    d->setRender(&render);
    EXPECT_FALSE(d->renderMismatch());
    EXPECT_TRUE(d->is3DActive());
    // Detached before the local renderer goes out of scope, since the display outlives it.
    d->setRender(nullptr);
}

// Records what the Direct3D renderer's side is asked to do.
struct RecordingHooks : DD7Direct3DHooks {
    // Tests compare the whole list, so a missing, extra or reordered call fails them. A new call
    // made by the display has to be added to the expected lists.
    std::vector<std::string> calls;
    // Stays true so that setMode goes on to create a Z buffer. The question itself is not written
    // to the list.
    bool zBuffer = true;
    std::vector<uint32_t> blankPixels;
    std::vector<uint32_t> checkerPixels;
    void setCaps(DD7Display&, const DDCAPS&, const D3DDEVICEDESC7&) override { calls.push_back("setCaps"); }
    bool wantsZBuffer(DD7Display&) override { return zBuffer; }
    void notePalettised8(DD7Display&) override { calls.push_back("palettised8"); }
    void noteLuminanceAlpha8(DD7Display&) override { calls.push_back("luminanceAlpha8"); }
    // Notes the width and flags, copies the pixels for checks made after setMode has returned, and
    // hands back a real surface so that the display can carry on as with a true renderer. The
    // width tells the two textures apart: 64 is the blank one, any other goes to the checker.
    DirectDrawSurface* createTexture(DD7Display& d, int32_t w, int32_t h, const uint32_t* pixels,
                                     uint32_t flags) override {
        calls.push_back("texture " + std::to_string(w) + " " + std::to_string(flags));
        (w == 64 ? blankPixels : checkerPixels).assign(pixels, pixels + size_t(w) * size_t(h));
        return d.createSurface(w, h, 0x10 | 2);
    }
    void findAllowedStates(DD7Display&) override { calls.push_back("allowedStates"); }
    void releaseTextures(DD7Display&, Render*) override { calls.push_back("release"); }
    void restoreTextures(DD7Display&, Render*) override { calls.push_back("restore"); }
    void resetTileVertices(DD7Display&) override { calls.push_back("tileVertices"); }
    // Notes only the right and bottom edges, so a full 800 x 600 clear reads "clearDepth 800x600".
    // The left and top edges and the depth value are not recorded.
    void clearDepth(DD7Display&, const Rect& r, float) override {
        calls.push_back("clearDepth " + std::to_string(r.right) + "x" + std::to_string(r.bottom));
    }
    bool flushRenderList(DD7Display&) override {
        calls.push_back("renderList");
        return true;
    }
};

class Direct3DTest : public DD7Test {
protected:
    void SetUp() override {
        DD7Test::SetUp();
        // The switch, the driver and the hooks are all set before a display is opened, because
        // enumeration, display creation and setMode depend on them.
        displaySwitches.direct3DRendering = 1;
        DirectDrawDriverConfig driver = plainDriver({16, 32});
        driver.devices3D = {hardwareDevice3D(guidOf(9), "hal")};
        // 9 MB is 9,437,184 bytes. A 32-bit back surface of 800 x 600 takes 1,920,000 of them and
        // a 16-bit Z buffer 960,000, which leaves the roughly 6 MB that the texture quality check
        // counts on.
        driver.videoMemory = 9u << 20;
        setDirectDrawDrivers({driver});
        setDD7Direct3DHooks(&hooks);
    }
    void TearDown() override {
        // The hooks are removed last, so a call made while the base class tears down still reaches
        // an object that exists. As a member of the fixture, it outlives both steps.
        DD7Test::TearDown();
        setDD7Direct3DHooks(nullptr);
    }
    DD7Display* openHardware() {
        EXPECT_TRUE(displayManager.create());
        // Takes the device marked as preferred, which is the hardware Direct3D one, and puts its
        // display into display_. If there were several, each would replace the one before and the
        // last would stay.
        for (DisplayDevice* dev : devices())
            if (dev->isPreferred()) display_.reset(static_cast<DD7Display*>(dev->createDisplay()));
        return display_.get();
    }
    RecordingHooks hooks;
};

TEST_F(Direct3DTest, BuffersCarryTheDirect3DObjects) {
    DD7Display* d = openHardware();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"setCaps"});
    // Creating the display already reports the caps. Clearing the list here keeps the sequence
    // checked later to what setMode itself causes.
    hooks.calls.clear();
    ASSERT_TRUE(d->setMode(800, 600, 0));
    EXPECT_EQ(d->status(), DD7Display::statusReady);
    ASSERT_NE(d->d3dDevice(), nullptr);
    EXPECT_EQ(d->d3dDevice()->target(), d->backSurface());
    // 2D drawing goes to a system-memory surface of its own.
    EXPECT_NE(d->renderSurface(), d->backSurface());
    EXPECT_EQ(d->renderSurface()->caps() & DDSCAPS_SYSTEMMEMORY, DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(d->zBuffer(), nullptr);
    DDSCAPS2 zcaps;
    zcaps.dwCaps = DDSCAPS_ZBUFFER;
    DirectDrawSurface* attached = nullptr;
    EXPECT_EQ(d->backSurface()->getAttachedSurface(&zcaps, &attached), DD_OK);
    EXPECT_EQ(attached, d->zBuffer());
    if (attached) attached->release();
    EXPECT_EQ(d->zBuffer()->pixelFormat().dwRGBBitCount, 16u);
    // Texture formats: RGB without the 4-bit palettised one; luminance-alpha apart.
    EXPECT_EQ(d->rgbTextureFormats().size(), 5u);
    ASSERT_EQ(d->luminanceTextureFormats().size(), 2u);
    const DD7Display::TextureFormat& la = d->luminanceTextureFormats()[0];
    EXPECT_EQ(la.alphaBits, 4);
    EXPECT_EQ(la.alphaLow, 4);
    // A channel the format lacks has 0 bits and a low position of 32, one past the last bit of the
    // mask. A present one gives its lowest set bit: red in 0xF800 starts at 11, and the 4-bit
    // alpha here at 4.
    EXPECT_EQ(la.greenBits, 0);
    EXPECT_EQ(la.greenLow, 32);
    const DD7Display::TextureFormat& rgb565 = d->rgbTextureFormats()[0];
    EXPECT_EQ(rgb565.alphaBits, 0);
    EXPECT_EQ(rgb565.alphaLow, 32);
    EXPECT_EQ(rgb565.redLow, 11);
    EXPECT_EQ(d->viewport().dwWidth, 800u);
    EXPECT_EQ(d->viewport().dvMaxZ, 1.0f);
    // About 6 MB of texture memory left: middle quality, 16-bit textures preferred.
    EXPECT_EQ(d->textureQuality(), 1);
    EXPECT_TRUE(d->prefer16BitTextures());
    // Released by the mode change and again by the rebuild.
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"release", "release", "palettised8", "luminanceAlpha8", "texture 64 23",
                                                     "allowedStates", "restore", "texture 256 23"}));
    // The blank texture is white, the checker alternates per pixel and row.
    EXPECT_EQ(hooks.blankPixels, std::vector<uint32_t>(64 * 64, 0xFFFFFFFFu));
    ASSERT_EQ(hooks.checkerPixels.size(), 256u * 256u);
    EXPECT_EQ(hooks.checkerPixels[0], 0xFF000000u);
    // Index 1 is the next pixel in the row and index 256 the one directly below the first. Both
    // must differ from the first one, which rules out plain stripes in either direction.
    EXPECT_EQ(hooks.checkerPixels[1], 0u);
    EXPECT_EQ(hooks.checkerPixels[256], 0u);
    EXPECT_NE(d->blankTexture(), nullptr);
    EXPECT_NE(d->checkerTexture(), nullptr);
}

TEST_F(Direct3DTest, SixteenBitTexturesArePreferredAtSixteenBitsAlsoInAWindow) {
    // Plenty of texture memory: only the depth decides.
    DirectDrawDriverConfig driver = plainDriver({16, 32});
    driver.devices3D = {hardwareDevice3D(guidOf(9), "hal")};
    // With this much memory the quality is 0 in every row, so the preference for 16-bit textures
    // can come only from the depth.
    driver.videoMemory = 256u << 20;
    setDirectDrawDrivers({driver});
    struct Case {
        const char* what;
        DesktopFormat desktop;
        int32_t bpp;  // 0: a window on the desktop
        bool prefer16;
    } cases[] = {
        {"window, 32-bit desktop", desktop32, 0, false},
        {"window, 16-bit desktop", desktop565, 0, true},
        {"full screen at 32 bits", desktop32, 32, false},
        {"full screen at 16 bits", desktop32, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The format changes first and the old display and devices go next, so that the display
        // opened below is set up wholly under the new desktop.
        setDesktopFormat(c.desktop);
        display_.reset();
        displayManager.releaseObjects();
        DD7Display* d = openHardware();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(d->setMode(800, 600, c.bpp));
        // A request for 0 bits takes the depth of the desktop, so the second row ends at 16
        // although no depth was asked for.
        EXPECT_EQ(d->currentMode().bpp, c.bpp ? c.bpp : c.desktop.bitsPerPixel);
        EXPECT_EQ(d->textureQuality(), 0);
        EXPECT_EQ(d->prefer16BitTextures(), c.prefer16);
    }
    display_.reset();
    setDesktopFormat(desktop32);
}

TEST_F(Direct3DTest, FrameWithTheRendererAttached) {
    DD7Display* d = openHardware();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->setMode(800, 600, 0));
    StubRenderDevice hardware("DirectX7_Render", true);
    StubRender render(&hardware);
    // The view is much smaller than the screen on purpose: the 800x600 noted for the depth clear
    // below shows that the clear covers the whole screen and not just the view.
    render.setView(Rect{0, 0, 100, 80});
    d->setRender(&render);
    hooks.calls.clear();
    RectList region;
    region.add(Rect{0, 0, 50, 50});
    // The region is given relative to an origin and stored in screen coordinates: (0, 0, 50, 50)
    // moved by (10, 10) becomes (10, 10, 60, 60).
    d->setRenderRegion(Point{10, 10}, region);
    EXPECT_EQ(d->renderRegion().front(), (Rect{10, 10, 60, 60}));
    RectList dirty;
    dirty.add(Rect{0, 0, 800, 600});
    d->flush(dirty, nullptr);
    // The list is drawn, the renderer's region leaves the frame's own list,
    // and the next scene starts cleared.
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"renderList", "tileVertices", "clearDepth 800x600"}));
    EXPECT_TRUE(d->renderRegion().isEmpty());
    // The flush leaves a new scene open, so drawing for the next frame can begin at once without
    // the caller opening one.
    EXPECT_TRUE(d->sceneOpen());
    EXPECT_TRUE(d->d3dDevice()->inScene());
    // The renderer is a local and the display is not, so the link is cut before the test returns.
    d->setRender(nullptr);
}

TEST_F(Direct3DTest, Direct3DFailuresSetTheirStatus) {
    struct Case {
        DDCall call;
        int32_t status;
        const char* warning;
    };
    // The order matters: the row without a Direct3D interface comes last because it clears the
    // device's hardware flag, after which setMode would no longer reach the Direct3D steps that
    // the other rows make fail.
    const Case cases[] = {
        {DDCall::CreateVideoSurface, DD7Display::statusZBuffer, "Failed to create Z buffer"},
        {DDCall::CreateDevice, DD7Display::statusDevice, "Failed to create IDirect3DDevice7"},
        {DDCall::EnumTextureFormats, DD7Display::statusTextureFormats, "Failed to enumerate 3D texture formats"},
        {DDCall::QueryDirect3D, DD7Display::statusDirectDraw, "Failed to create IDirect3D7"},
    };
    DD7Display* d = openHardware();
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        // The Z buffer is the third video-memory surface (after the back
        // surface and none other): skip the back surface.
        failDirectDrawCall(c.call, 1, DDERR_GENERIC, c.call == DDCall::CreateVideoSurface ? 1 : 0);
        WarningCapture warnings;
        EXPECT_FALSE(d->setMode(800, 600, 0));
        EXPECT_EQ(d->status(), c.status);
        EXPECT_TRUE(warnings.saw(c.warning));
        clearDirectDrawFaults();
    }
    // No Direct3D interface: the device no longer counts as hardware.
    EXPECT_EQ(d->device()->hardware, 0);
    // A Z buffer that cannot be attached is only a warning.
    d->device()->hardware = 1;
    // With the hardware flag set back to 1, setMode builds the Direct3D side again and gets as far
    // as attaching the Z buffer. That failure is reported, yet the mode is still set.
    failDirectDrawCall(DDCall::AddAttachedSurface);
    WarningCapture warnings;
    EXPECT_TRUE(d->setMode(800, 600, 0));
    EXPECT_TRUE(warnings.saw("Failed to attach Z buffer"));
}

}  // namespace
