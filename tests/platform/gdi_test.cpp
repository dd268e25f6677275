#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "platform/gdi.h"

using namespace platform;

namespace {

// Filled by the window procedure, a plain function with no fixture to write to. It keeps growing
// from test to test, so a test that reads it clears it first.
std::vector<uint32_t> seen;
LRESULT proc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    seen.push_back(message);
    return defWindowProc(w, message, wParam, lParam);
}

class GdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The class outlives each test's window, so it is registered once and found again by later
        // tests.
        if (!isClassRegistered("gdiTest")) {
            WNDCLASSEX wc;
            wc.lpfnWndProc = &proc;
            wc.lpszClassName = "gdiTest";
            ASSERT_TRUE(registerClassEx(wc));
        }
        window = createWindowEx(0, "gdiTest", "gdi", WS_POPUP, 0, 0, 64, 32);
        ASSERT_NE(window, nullptr);
        showWindow(window, SW_SHOWNORMAL);
        // Taken once the window is up, so that whatever creating and showing it leaves alive is
        // not counted as a leak.
        objects = liveGdiObjects();
        contexts = liveDeviceContexts();
    }
    void TearDown() override {
        setDesktopFormat(desktop32);
        setDibSectionLimit(size_t(1) << 30);
        destroyWindow(window);
        EXPECT_EQ(liveGdiObjects(), objects);
        EXPECT_EQ(liveDeviceContexts(), contexts);
    }

    // A negative height makes the rows run top down. With masks, the three channel masks go where
    // the colour table would be, and the source must hold as many bytes as that array. The pixels
    // belong to the bitmap and may not be used after deleteObject.
    static HBITMAP section(int32_t width, int32_t height, uint16_t bits, void** pixels, const uint32_t* masks = nullptr) {
        BITMAPINFO info;
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = bits;
        info.bmiHeader.biCompression = masks ? BI_BITFIELDS : BI_RGB;
        if (masks) std::memcpy(info.bmiColors, masks, sizeof(info.bmiColors));
        return createDIBSection(nullptr, &info, DIB_RGB_COLORS, pixels, nullptr, 0);
    }

    // The colour on screen at a client point.
    uint32_t screenPixel(int32_t x, int32_t y) {
        SDL_Surface* s = SDL_GetWindowSurface(sdlWindow(window));
        uint32_t word;
        // Assumes four bytes per pixel. Rows are stepped by the pitch, and SDL_GetRGB decodes the
        // word by the surface's own format, so the channel order of the screen does not matter.
        std::memcpy(&word, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
        uint8_t r, g, b;
        SDL_GetRGB(word, s->format, &r, &g, &b);
        return rgb(r, g, b);
    }

    // The old object is selected back before the context goes, because a bitmap that is still
    // selected cannot be deleted and the callers delete theirs afterwards.
    void blitToWindow(HBITMAP bitmap, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
        HDC screen = getDC(window);
        HDC memory = createCompatibleDC(screen);
        HGDIOBJ old = selectObject(memory, bitmap);
        EXPECT_TRUE(bitBlt(screen, x, y, w, h, memory, sx, sy, SRCCOPY));
        selectObject(memory, old);
        deleteDC(memory);
        releaseDC(window, screen);
    }

    HWND window = nullptr;
    int objects = 0, contexts = 0;
};

TEST_F(GdiTest, SectionRowsArePaddedToFourBytesAndFollowTheHeightSign) {
    struct Case {
        int32_t width;
        uint16_t bits;
        int32_t pitch;
    };
    // Rows round up to whole groups of four bytes: 3 pixels of 16 bits are 6 bytes and become 8,
    // and 5 of 24 bits are 15 and become 16. The other two already fit.
    for (Case c : {Case{3, 16, 8}, Case{5, 24, 16}, Case{3, 32, 12}, Case{2, 16, 4}}) {
        void* bits = nullptr;
        HBITMAP b = section(c.width, -2, c.bits, &bits);
        ASSERT_NE(b, nullptr);
        DibSectionInfo info;
        ASSERT_TRUE(getDibSectionInfo(b, &info));
        EXPECT_EQ(info.pitch, c.pitch) << c.width << "x" << c.bits;
        EXPECT_TRUE(info.topDown);
        EXPECT_EQ(info.bits, bits);
        EXPECT_TRUE(deleteObject(b));
    }
    // Bottom-up: row 0 is the last in memory.
    void* bits = nullptr;
    HBITMAP b = section(1, 2, 32, &bits);
    HDC dc = createCompatibleDC(nullptr);
    HGDIOBJ old = selectObject(dc, b);
    setPixel(dc, 0, 0, rgb(1, 2, 3));
    // In a COLORREF red is the lowest byte, but the section's word has it highest, so rgb(1, 2, 3)
    // is stored as 0x010203. Index 1 is the second row of a one-pixel-wide section.
    EXPECT_EQ(static_cast<uint32_t*>(bits)[1], 0x010203u);
    EXPECT_EQ(getPixel(dc, 0, 0), rgb(1, 2, 3));
    // Still selected: cannot be deleted.
    EXPECT_FALSE(deleteObject(b));
    selectObject(dc, old);
    deleteDC(dc);
    EXPECT_TRUE(deleteObject(b));
}

TEST_F(GdiTest, BadSectionsFail) {
    // Starts as a non-null value, so the check below proves that a failed call clears the pointer.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(section(0, 4, 32, &bits), nullptr);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(section(4, 4, 0, &bits), nullptr);
    EXPECT_EQ(section(4, 4, 8, &bits), nullptr);
    // Red and green share the bits of 0xF800, so no pixel could be split into channels.
    const uint32_t overlapping[3] = {0xF800, 0xFFE0, 0x1F};
    EXPECT_EQ(section(4, 4, 16, &bits, overlapping), nullptr);
    setDibSectionLimit(1000);
    // 16 rows of 64 bytes are 1024, just over the limit of 1000.
    EXPECT_EQ(section(16, 16, 32, &bits), nullptr);
    HBITMAP fits = section(15, 15, 16, &bits);  // rows of 32 bytes: 480 in all
    ASSERT_NE(fits, nullptr);
    EXPECT_TRUE(deleteObject(fits));
}

TEST_F(GdiTest, BlitPresentsOnTheWindowClippedToBoth) {
    void* bits = nullptr;
    HBITMAP b = section(8, -8, 32, &bits);
    auto* p = static_cast<uint32_t*>(bits);
    // Pixel i holds i, 2i and 3i as red, green and blue. The largest is 3 times 63, or 189, so no
    // channel spills into the next.
    for (int i = 0; i < 64; ++i) p[i] = 0x00010203u * uint32_t(i);
    // Placed so that it hangs over the window's right edge.
    blitToWindow(b, 60, 2, 8, 8, 0, 0);
    EXPECT_EQ(screenPixel(60, 2), rgb(0, 0, 0));
    // Window (63,3) is section (3,1), index 1 * 8 + 3 = 11. Columns 60 to 63 are drawn and the
    // other four are cut off.
    EXPECT_EQ(screenPixel(63, 3), rgb(11 * 1, 11 * 2, 11 * 3));
    // A source origin inside the section.
    blitToWindow(b, 0, 0, 4, 4, 2, 3);
    // Source (2,3) is index 3 * 8 + 2 = 26.
    EXPECT_EQ(screenPixel(0, 0), rgb(26, 52, 78));
    EXPECT_TRUE(deleteObject(b));
}

TEST_F(GdiTest, SixteenBitDesktopsReduceWhatReachesTheScreen) {
    setDesktopFormat(desktop565);
    void* bits = nullptr;
    const uint32_t masks565[3] = {0xF800, 0x07E0, 0x001F};
    HBITMAP b = section(2, -1, 16, &bits, masks565);
    auto* p = static_cast<uint16_t*>(bits);
    // Full red with the lowest step of green and of blue. On screen one step of six-bit green is 4
    // and one step of five-bit blue is 8.
    p[0] = uint16_t((31 << 11) | (1 << 5) | 1);
    p[1] = uint16_t(1 << 11);
    blitToWindow(b, 0, 0, 2, 1, 0, 0);
    // Every level of the section's layout survives on a desktop of that layout.
    EXPECT_EQ(screenPixel(0, 0), rgb(255, 4, 8));
    EXPECT_EQ(screenPixel(1, 0), rgb(8, 0, 0));
    // The same bits read as 5-5-5 would not.
    setDesktopFormat(desktop555);
    blitToWindow(b, 0, 0, 2, 1, 0, 0);
    // The section keeps its six-bit green, but a level of 4 is below the five-bit step of 8 and
    // drops to 0.
    EXPECT_EQ(screenPixel(0, 0), rgb(255, 0, 8));
    EXPECT_TRUE(deleteObject(b));
}

// A level of 8 written with setPixel reads back as 8 from a six-bit channel and as 0 from a
// five-bit one, so the surviving channel names the layout: 0x000800 is green, 0x000008 is red.
// Blits differ: there, 8 survives in a five-bit channel.
TEST_F(GdiTest, ThePixelProbeTellsTheSixteenBitLayouts) {
    struct Case {
        DesktopFormat format;
        COLORREF readBack;
    };
    const Case cases[] = {
        {desktop555, 0},
        {desktop565, 0x000800},
        {DesktopFormat{16, 0xFC00, 0x3E0, 0x1F}, 0x000008},  // six bits of red
        {desktop32, 0x080808},
    };
    for (const Case& c : cases) {
        setDesktopFormat(c.format);
        HDC dc = getDC(window);
        EXPECT_EQ(getDeviceCaps(dc, BITSPIXEL), c.format.bitsPerPixel);
        setPixel(dc, 0, 0, 0x080808);
        EXPECT_EQ(getPixel(dc, 0, 0), c.readBack) << c.format.greenMask;
        releaseDC(window, dc);
    }
}

TEST_F(GdiTest, ChangingTheDesktopTellsTheWindows) {
    // Creating and showing the window has already sent messages, which would spoil the count.
    seen.clear();
    setDesktopFormat(desktop565);
    // No message loop runs here, so the window must be told before setDesktopFormat returns, and
    // exactly once.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], uint32_t(WM_DISPLAYCHANGE));
    HDC desktop = getDC(nullptr);
    EXPECT_EQ(getDeviceCaps(desktop, BITSPIXEL), 16);
    EXPECT_EQ(getDeviceCaps(desktop, HORZRES), desktopWidth());
    // The desktop's context answers questions about the screen but has no pixels to read.
    EXPECT_EQ(getPixel(desktop, 0, 0), CLR_INVALID);
    releaseDC(nullptr, desktop);
}

}  // namespace
