#pragma once
// The GDI display: the last fallback, windowed only. Its back buffer is a
// bitmap section of the window's client size whose pixels the screen image
// wraps; flush copies the dirty rectangles into the window.
#include <cstdint>
#include <vector>

#include "morvane/display/display.h"
#include "morvane/display/win32/win32_window.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_32.h"
#include "platform/gdi.h"

class Win32DisplayDevice : public DisplayDevice {
public:
    String className() const override { return String("Win32DisplayDevice"); }
    Display* createDisplay() override;
    String description() override { return String("GDI Display"); }
    String key() override { return String("GDIDisplayDevice"); }
    bool isPreferred() override { return false; }
};

// Registers the GDI display device, which always works.
bool gdiDisplayInit();

// Screen images over the pixels of a bitmap section, which they do not own.
// Rows are as far apart as the section's (padded) rows.
class GDIImage16 : public Image16 {
public:
    GDIImage16(const PixelFormat& format, Size size, uint8_t* bits, int32_t pitch);
    ~GDIImage16() override { pixels_ = nullptr; }
    String className() const override { return String("GDIImage16"); }
};

class GDIImage32 : public Image32 {
public:
    GDIImage32(Size size, uint8_t* bits, int32_t pitch);
    ~GDIImage32() override { pixels_ = nullptr; }
    String className() const override { return String("GDIImage32"); }
    // Overlapping source and destination come out as if the source had been
    // copied aside first.
    void copyRect(const Point& dest, const Rect& src, const Rect* clip) override;
};

class Win32Display : public Win32WindowDisplay {
public:
    Win32Display();
    ~Win32Display() override;

    String className() const override { return String("Win32Display"); }
    void destroy() override;
    bool setModeRecord(const DisplayMode& mode) override;
    // A window of that client size; the depth is the desktop's.
    bool setMode(int32_t width, int32_t height, int32_t bpp) override;
    void getModes(std::vector<const DisplayMode*>& modes) override;
    Image* screenImage() override { return screen_; }
    bool canDraw() override { return screen_ != nullptr; }
    void flush(const RectList& dirty, const RectList* extra) override;
    bool isPageFlipping() override { return false; }
    bool isFullscreen() override { return false; }
    String shortName() override { return String("GDI Display"); }
    void lockScreen() override;
    void unlockScreen() override;
    bool createBuffers() override;
    void flipToGDI() override {}
    void repaint() override;

    GDIWindow& window() { return window_; }
    platform::HBITMAP bitmap() const { return bitmap_; }
    Size clientSize() const { return Size{clientWidth_, clientHeight_}; }

    // The screen format of the desktop's depth: 16 bits as the pixel probe
    // tells (5-5-5 or 5-6-5), or 32 bits. False for depths this display
    // cannot draw to (24 bits among them) and for a 16-bit probe that fails.
    static bool detectFormat(platform::HDC dc, PixelFormat* format);

private:
    void releaseBuffers();

    GDIWindow window_;
    Image* screen_ = nullptr;
    platform::HBITMAP bitmap_ = nullptr;
    DisplayMode mode_;
    int32_t clientWidth_ = 0;
    int32_t clientHeight_ = 0;
    int32_t lockCount_ = 0;
};
