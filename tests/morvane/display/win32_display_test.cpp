/*
 * Tests the GDI-backed display end to end: what a mode set, a flush, a resize or a desktop change
 * leaves in the screen image, the window and the event list. Drawing goes through a draw context
 * into the screen image, which is the memory of a DIB section, and reaches the window surface once
 * a flush or repaint presents it. The tests therefore paint with fill(), present, then read the
 * result back with shown(). Desktop format and section size limit are settings outside the fixture
 * that tests change to provoke rebuilds and failures, so TearDown puts both back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/morvane/display/display_test_util.h"
#include "morvane/display/draw_context.h"
#include "morvane/display/win32/win32_display.h"

using namespace platform;

namespace {

struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
// Lets a failed EXPECT_EQ print the colour. The int casts matter because a uint8_t would be
// streamed as a character.
std::ostream& operator<<(std::ostream& o, const Rgb& c) {
    return o << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

class Win32DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        createManager(eventManager);
        // Set before the display exists, so every test starts on a 32-bit desktop and chooses
        // another one itself.
        setDesktopFormat(desktop32);
        display = new Win32Display;
    }
    void TearDown() override {
        // Released before the desktop format is put back, so that change is not made while the
        // test still holds its display.
        display->release();
        setDesktopFormat(desktop32);
        setDibSectionLimit(size_t(1) << 30);
        eventManager.destroy();
    }

    // Asks the display on each call instead of keeping the handle, so after destroy() it gives
    // null and not a stale window.
    HWND window() { return display->window().handle(); }

    // What the window shows at a client point.
    Rgb shown(int32_t x, int32_t y) {
        SDL_Surface* s = SDL_GetWindowSurface(sdlWindow(window()));
        uint32_t word = 0;
        // The pitch is in bytes and may include padding, so the row offset uses it and not width
        // times pixel size. Copying just BytesPerPixel bytes into a zeroed word works for any
        // depth and does not read beyond the last pixel.
        std::memcpy(&word, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                    s->format->BytesPerPixel);
        Rgb c{};
        SDL_GetRGB(word, s->format, &c.r, &c.g, &c.b);
        return c;
    }

    // Fills the screen image through a draw context over the whole screen.
    void fill(const Rect& r, const Color& c) {
        RectList all;
        all.add(Rect{0, 0, display->screenImage()->width(), display->screenImage()->height()});
        std::unique_ptr<DrawContext> dc(display->newDrawContext(display->screenImage(), all, Point{0, 0}));
        // The drawing happens between lock and unlock. Nothing is presented here: the window keeps
        // its old content until the caller flushes or repaints.
        display->lockScreen();
        dc->rect(r, c, true, nullptr);
        display->unlockScreen();
    }

    Win32Display* display = nullptr;
    // As a member it is constructed before SetUp creates the event manager and outlives the
    // manager's destruction in TearDown.
    dtest::EventRecorder recorder;
};

TEST_F(Win32DisplayTest, SetModeOpensAWindowWithAScreenImageOfItsClientSize) {
    ASSERT_TRUE(display->setMode(800, 600, 32));
    Image* screen = display->screenImage();
    ASSERT_NE(screen, nullptr);
    EXPECT_STREQ(screen->className().c_str(), "GDIImage32");
    EXPECT_EQ(screen->width(), 800);
    EXPECT_EQ(screen->height(), 600);
    EXPECT_TRUE(screen->format().isStandard32());
    EXPECT_TRUE(display->canDraw());
    EXPECT_FALSE(display->isFullscreen());
    EXPECT_FALSE(display->isPageFlipping());
    // The screen image is the section's memory.
    DibSectionInfo info;
    ASSERT_TRUE(getDibSectionInfo(display->bitmap(), &info));
    EXPECT_EQ(screen->pixels(), info.bits);
    // WS_OVERLAPPEDWINDOW combines several style bits, so the masked value is compared with the
    // whole constant; a non-zero test would pass with just one of them set.
    EXPECT_EQ(getWindowLongPtr(window(), GWL_STYLE) & WS_OVERLAPPEDWINDOW, intptr_t(WS_OVERLAPPEDWINDOW));
    // Announced at once, not at the next event flush.
    auto changes = recorder.all<DisplayChangeEvent>();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->display, display);
    EXPECT_TRUE(display->window().hidesSystemCursor());

    display->destroy();
    EXPECT_EQ(display->screenImage(), nullptr);
    EXPECT_EQ(display->window().handle(), nullptr);
    EXPECT_FALSE(display->canDraw());
}

TEST_F(Win32DisplayTest, FlushPresentsOnlyTheDirtyRectangles) {
    ASSERT_TRUE(display->setMode(800, 600, 0));
    fill(Rect{0, 0, 800, 600}, Color::red);
    RectList dirty, extra;
    // Right and bottom edges are exclusive: this covers pixels 10 to 19, so (19,19) turns red
    // while (20,20) stays black. The extra rectangle is the single pixel (700,500).
    dirty.add(Rect{10, 10, 20, 20});
    extra.add(Rect{700, 500, 701, 501});
    display->flush(dirty, &extra);
    EXPECT_EQ(shown(10, 10), (Rgb{255, 0, 0}));
    EXPECT_EQ(shown(19, 19), (Rgb{255, 0, 0}));
    EXPECT_EQ(shown(700, 500), (Rgb{255, 0, 0}));
    EXPECT_EQ(shown(20, 20), (Rgb{0, 0, 0}));
    EXPECT_EQ(shown(9, 10), (Rgb{0, 0, 0}));
    // A repaint shows everything, whatever is dirty.
    display->repaint();
    EXPECT_EQ(shown(400, 300), (Rgb{255, 0, 0}));
    EXPECT_EQ(shown(799, 599), (Rgb{255, 0, 0}));

    // An inactive (minimised) window is not drawn to.
    fill(Rect{0, 0, 800, 600}, Color::blue);
    showWindow(window(), SW_MINIMIZE);
    display->repaint();
    EXPECT_EQ(shown(400, 300), (Rgb{255, 0, 0}));
    // Restored, it builds its buffers again and says so.
    recorder.clear();
    // The list was cleared just before, so the one event counted below comes from the restore and
    // not from setMode.
    showWindow(window(), SW_RESTORE);
    EXPECT_EQ(recorder.count<DisplayChangeEvent>(), 1);
}

TEST_F(Win32DisplayTest, SixteenBitDesktopsGetTheProbedLayout) {
    struct Case {
        DesktopFormat desktop;
        uint32_t greenMask;
    };
    for (const Case& c : {Case{desktop555, 0x3E0}, Case{desktop565, 0x7E0}}) {
        setDesktopFormat(c.desktop);
        // An odd width: the section's rows are padded, the image follows them.
        ASSERT_TRUE(display->setMode(801, 600, 16));
        Image* screen = display->screenImage();
        EXPECT_STREQ(screen->className().c_str(), "GDIImage16");
        EXPECT_EQ(screen->format().bitsPerPixel, 16);
        EXPECT_EQ(screen->format().greenMask, c.greenMask);
        // 801 pixels of 2 bytes take 1602 bytes, and DIB rows are padded to a multiple of 4,
        // giving 1604. An image that ignored the padding would slip one pixel per row, which the
        // checks on row 599 would show.
        EXPECT_EQ(screen->stride(), 1604);
        fill(Rect{0, 0, 801, 600}, Color::black);
        // Color takes blue first, then green, red and alpha, so these values read back as Rgb 255,
        // 255, 0.
        fill(Rect{800, 0, 801, 600}, Color{0, 255, 255, 255});  // the last column yellow
        display->repaint();
        EXPECT_EQ(shown(800, 0), (Rgb{255, 255, 0}));
        EXPECT_EQ(shown(800, 599), (Rgb{255, 255, 0}));
        EXPECT_EQ(shown(0, 599), (Rgb{0, 0, 0}));
        EXPECT_EQ(shown(799, 300), (Rgb{0, 0, 0}));
        // A green that only six bits hold survives on 5-6-5 only.
        fill(Rect{0, 0, 1, 1}, Color{0, 4, 0, 255});
        display->repaint();
        // Six bits keep 4 as 4 >> 2 = 1, which expands to 4 again; five bits give 4 >> 3 = 0.
        EXPECT_EQ(shown(0, 0).g, c.greenMask == 0x7E0 ? 4 : 0);
    }
}

TEST_F(Win32DisplayTest, DesktopsItCannotDrawToFailTheMode) {
    // The second format has an accepted depth but six red bits and five green, matching neither
    // 5-5-5 nor 5-6-5, so the masks must be checked as well as the depth.
    for (const DesktopFormat& f : {desktop24, DesktopFormat{16, 0xFC00, 0x3E0, 0x1F}}) {
        // A desktop change reaching a window kept from the last try would
        // rebuild its buffers (fatal on a desktop it cannot draw to).
        display->destroy();
        setDesktopFormat(f);
        WarningCapture warnings;
        recorder.clear();
        EXPECT_FALSE(display->setMode(800, 600, 0));
        EXPECT_TRUE(warnings.saw("GDI display cannot draw to a desktop of")) << f.bitsPerPixel;
        EXPECT_EQ(display->screenImage(), nullptr);
        EXPECT_FALSE(display->canDraw());
        // The window stays for the next try.
        EXPECT_NE(display->window().handle(), nullptr);
        EXPECT_TRUE(recorder.events.empty());
    }
}

TEST_F(Win32DisplayTest, AFailedSectionFailsTheMode) {
    // An 800 x 600 section at 4 bytes a pixel needs 1,920,000 bytes, far above this limit.
    setDibSectionLimit(1000);
    WarningCapture warnings;
    EXPECT_FALSE(display->setMode(800, 600, 0));
    EXPECT_TRUE(warnings.saw("CreateDIBSection failed"));
    EXPECT_NE(display->window().handle(), nullptr);
    EXPECT_EQ(liveGdiObjects(), 0);
}

// One window from the first mode to the last, whether the size changes or
// a try fails (SDL numbers each new window afresh): never mapped, destroyed
// and mapped again.
TEST_F(Win32DisplayTest, ModeChangesAndFailedTriesKeepTheWindow) {
    ASSERT_TRUE(display->setMode(800, 600, 0));
    const uint32_t first = sdlWindowId(window());
    const int windows = windowCount();
    struct Try {
        int32_t width, height;
        bool ok;
    };
    // The failure sits between two successes, so the last try also shows that the window is still
    // usable after a failed one. The failed try leaves no screen image, not even the 900 x 650 one
    // before it.
    for (const Try& t : {Try{900, 650, true}, Try{800, 600, false}, Try{1000, 700, true}}) {
        SCOPED_TRACE(std::to_string(t.width) + (t.ok ? "" : " failing"));
        // No memory for the screen's section: the try fails.
        setDibSectionLimit(t.ok ? size_t(1) << 30 : 1000);
        WarningCapture quiet;
        EXPECT_EQ(display->setMode(t.width, t.height, 0), t.ok);
        ASSERT_NE(window(), nullptr);
        EXPECT_EQ(sdlWindowId(window()), first);
        EXPECT_EQ(windowCount(), windows);
        EXPECT_EQ(display->screenImage() != nullptr, t.ok);
        if (t.ok) {
            EXPECT_EQ(display->screenImage()->size(), (Size{t.width, t.height}));
        }
    }
}

TEST_F(Win32DisplayTest, TheDesktopChangingRebuildsTheBuffers) {
    ASSERT_TRUE(display->setMode(800, 600, 0));
    recorder.clear();
    setDesktopFormat(desktop565);
    ASSERT_NE(display->screenImage(), nullptr);
    EXPECT_EQ(display->screenImage()->format().bitsPerPixel, 16);
    EXPECT_EQ(recorder.count<DisplayChangeEvent>(), 1);
    // To a depth it cannot draw: fatal.
    dtest::FatalCapture fatal;
    WarningCapture warnings;
    setDesktopFormat(desktop24);
    EXPECT_TRUE(fatal.saw("Could not create display buffers"));
}

TEST_F(Win32DisplayTest, ResizingRebuildsAndAFailureReturnsToTheLastGoodSize) {
    ASSERT_TRUE(display->setMode(800, 600, 0));
    SDL_SetWindowSize(sdlWindow(window()), 900, 650);
    dtest::deliver({dtest::windowEvent(window(), SDL_WINDOWEVENT_SIZE_CHANGED, 900, 650)});
    EXPECT_EQ(display->screenImage()->width(), 900);
    EXPECT_EQ(display->clientSize(), (Size{900, 650}));

    // Too big for what the system hands out: back to 900 x 650.
    setDibSectionLimit(size_t(900) * 650 * 4);
    WarningCapture warnings;
    SDL_SetWindowSize(sdlWindow(window()), 1000, 700);
    dtest::deliver({dtest::windowEvent(window(), SDL_WINDOWEVENT_SIZE_CHANGED, 1000, 700)});
    EXPECT_TRUE(warnings.saw("recreateBuffers failed - retry last good size"));
    ASSERT_NE(display->screenImage(), nullptr);
    EXPECT_EQ(display->screenImage()->width(), 900);
    EXPECT_EQ(display->screenImage()->height(), 650);
    int w = 0, h = 0;
    // The window itself must shrink back too, or its client area and the screen image would differ
    // in size.
    SDL_GetWindowSize(sdlWindow(window()), &w, &h);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 650);
}

TEST_F(Win32DisplayTest, CopyRectMovesOverlappingBlocksWhole) {
    ASSERT_TRUE(display->setMode(800, 600, 0));
    // The pointer can be kept for the whole test because nothing below changes the mode, size or
    // desktop, which would rebuild the buffers.
    Image* screen = display->screenImage();
    auto paintBlock = [&] {
        fill(Rect{0, 0, 800, 600}, Color::black);
        // Each pixel's colour holds its own coordinates, so a misplaced or repeated pixel is
        // recognisable after the copy.
        for (int32_t y = 10; y < 14; ++y)
            for (int32_t x = 10; x < 13; ++x)
                screen->putPixel(Point{x, y}, Color{uint8_t(x), uint8_t(y), 0, 255}, nullptr);
    };
    for (int32_t dy : {-1, 1}) {
        paintBlock();
        // Source and target share three of four rows, so the row order matters. For dy 1, copying
        // from the top would put row 10 on row 11 and then carry it on down to row 14; for dy -1,
        // copying from the bottom would repeat row 13.
        display->copyRect(Point{10, 10 + dy}, Rect{10, 10, 13, 14}, nullptr);
        for (int32_t y = 10; y < 14; ++y)
            for (int32_t x = 10; x < 13; ++x)
                EXPECT_EQ(screen->pixelAt(Point{x, y + dy}), (Color{uint8_t(x), uint8_t(y), 0, 255}))
                    << "dy " << dy << " at " << x << "," << y;
    }
    // Sideways over itself, and clipped.
    paintBlock();
    Rect clip{0, 0, 12, 600};
    // Moving left by one needs columns taken from the left. From the right, column 12 would
    // overwrite 11 before that was read, and (9,10) would end up holding 12 and not 10.
    display->copyRect(Point{9, 10}, Rect{10, 10, 13, 14}, &clip);
    EXPECT_EQ(screen->pixelAt(Point{9, 10}), (Color{10, 10, 0, 255}));
    EXPECT_EQ(screen->pixelAt(Point{11, 10}), (Color{12, 10, 0, 255}));
    EXPECT_EQ(screen->pixelAt(Point{12, 10}), (Color{12, 10, 0, 255}));  // outside the clip
}

}  // namespace
