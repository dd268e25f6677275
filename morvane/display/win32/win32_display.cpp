/*
 * Shows the program's picture in an ordinary window through GDI. Setting a mode creates or reuses
 * the window, then builds a bitmap section of its client size and lays a 16 or 32 bit screen image
 * over the section's memory. Drawing goes into that image, and flush blits the changed rectangles
 * to the window. Image and bitmap are built and dropped together, so a screen image fetched before
 * a call to createBuffers must be fetched again after it.
 */
#include "morvane/display/win32/win32_display.h"

#include <cstring>

#include "morvane/core/log.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/display_events.h"
#include "morvane/display/display_manager.h"

using namespace platform;

Display* Win32DisplayDevice::createDisplay() { return new Win32Display; }

bool gdiDisplayInit() {
    auto* device = new Win32DisplayDevice;
    displayManager.addDevice(device);
    // The creating reference is given up once the device is registered, so the device lives on
    // only through references held elsewhere.
    device->release();
    return true;
}

GDIImage16::GDIImage16(const PixelFormat& format, Size size, uint8_t* bits, int32_t pitch) : Image16(format, size) {
    pixels_ = bits;
    stride_ = pitch;
}

GDIImage32::GDIImage32(Size size, uint8_t* bits, int32_t pitch) : Image32(size) {
    pixels_ = bits;
    stride_ = pitch;
}

void GDIImage32::copyRect(const Point& dest, const Rect& src, const Rect* clip) {
    Rect s, d;
    if (!clipCopyRects(this, dest, &src, clip, s, d)) return;
    if (d.top < s.top) {
        // Upward: rows taken top down never overwrite rows still to come.
        copyTo(this, Point{d.left, d.top}, &s, nullptr);
        return;
    }
    PixelAccess access(this);
    if (!access) return;
    // Downward or level, the last row goes first. Moving rows 0 to 9 down by 2 writes row 9 to 11
    // and row 8 to 10 before row 7 lands on row 9, which has been read by then. When only the
    // column changes, source and destination share a row, and memmove copes with that overlap.
    for (int32_t y = d.height() - 1; y >= 0; --y)
        std::memmove(row(d.top + y) + ptrdiff_t(d.left) * 4, row(s.top + y) + ptrdiff_t(s.left) * 4,
                     size_t(d.width()) * 4);
}

Win32Display::Win32Display() : window_(nullptr) {
    mode_ = DisplayMode::windowed();
}

Win32Display::~Win32Display() { destroy(); }

// The image goes before the bitmap because its pixels are the bitmap's memory. With the lock count
// at zero, an unlockScreen still due for the old image does nothing instead of unlocking the next
// one.
void Win32Display::releaseBuffers() {
    if (screen_) {
        screen_->release();
        screen_ = nullptr;
    }
    if (bitmap_) {
        deleteObject(bitmap_);
        bitmap_ = nullptr;
    }
    lockCount_ = 0;
}

void Win32Display::destroy() {
    releaseBuffers();
    window_.destroyWindow();
}

bool Win32Display::setModeRecord(const DisplayMode& mode) { return setMode(mode.width, mode.height, mode.bpp); }

// The window stays: a mode set again (a new size from the options, a try
// that failed) reuses it, so the player never sees it mapped, destroyed and
// mapped again.
bool Win32Display::setMode(int32_t width, int32_t height, int32_t) {
    releaseBuffers();
    // The window raises its mode change guard during create, so the size messages this causes
    // build no buffers. They are built once, just below.
    if (!window_.create(Size{width, height}, this, Win32Window::styleOverlapped, true)) return false;
    if (createBuffers()) {
        window_.noteBuffersBuilt();
        return true;
    }
    // No screen to draw to: no mode.
    releaseBuffers();
    return false;
}

void Win32Display::getModes(std::vector<const DisplayMode*>& modes) {
    modes.clear();
    // The caller gets a pointer to a member, so the list must not outlive this display.
    modes.push_back(&mode_);
}

bool Win32Display::detectFormat(HDC dc, PixelFormat* format) {
    switch (getDeviceCaps(dc, BITSPIXEL)) {
    case 16: {
        COLORREF saved = getPixel(dc, 0, 0);
        setPixel(dc, 0, 0, 0x080808);
        COLORREF probe = getPixel(dc, 0, 0) & 0xFFFFFF;
        // The borrowed pixel is put back before the probe is judged, so it is restored on each way
        // out.
        setPixel(dc, 0, 0, saved);
        if (probe == 0) {
            *format = PixelFormat::format555();
            return true;
        }
        if (probe == 0x000800) {
            *format = PixelFormat::format565();
            return true;
        }
        return false;
    }
    case 32: *format = PixelFormat::format32(); return true;
    default: return false;
    }
}

bool Win32Display::createBuffers() {
    releaseBuffers();
    if (!window_.handle()) return false;
    // A window with an empty client area reports its last non-empty rectangle here.
    Rect client = window_.clientRectOnScreen();
    clientWidth_ = client.width();
    clientHeight_ = client.height();

    HDC dc = getDC(window_.handle());
    PixelFormat format;
    int32_t depth = getDeviceCaps(dc, BITSPIXEL);
    if (!dc || !detectFormat(dc, &format)) {
        releaseDC(window_.handle(), dc);
        MV_WARNING("GDI display cannot draw to a desktop of %ld bits", long(depth));
        return false;
    }
    BITMAPINFO info;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = clientWidth_;
    info.bmiHeader.biHeight = -clientHeight_;  // rows top down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = uint16_t(format.bitsPerPixel);
    // Sixteen-bit sections say their layout; without masks they would be
    // 5-5-5 whatever the desktop is.
    info.bmiHeader.biCompression = format.bitsPerPixel == 16 ? BI_BITFIELDS : BI_RGB;
    info.bmiColors[0] = format.redMask;
    info.bmiColors[1] = format.greenMask;
    info.bmiColors[2] = format.blueMask;
    void* bits = nullptr;
    bitmap_ = createDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    releaseDC(window_.handle(), dc);
    if (!bitmap_) {
        MV_WARNING("CreateDIBSection failed");
        return false;
    }
    // The row distance is read back from the section because rows are padded to four bytes: 801
    // pixels of 16 bits take 1602 bytes but start 1604 apart.
    DibSectionInfo section;
    getDibSectionInfo(bitmap_, &section);
    Size size{clientWidth_, clientHeight_};
    if (format.bitsPerPixel == 16)
        screen_ = new GDIImage16(format, size, static_cast<uint8_t*>(bits), section.pitch);
    else
        screen_ = new GDIImage32(size, static_cast<uint8_t*>(bits), section.pitch);
    // Sent last, so a listener that asks for the screen image already gets the new one.
    DisplayChangeEvent changed(this);
    eventManager.dispatch(changed);
    return true;
}

void Win32Display::flush(const RectList& dirty, const RectList* extra) {
    if (!window_.isActive() || !screen_ || !bitmap_) return;
    RectList rects(dirty);
    if (extra) rects.addList(*extra);
    HDC screen = getDC(window_.handle());
    HDC memory = createCompatibleDC(screen);
    HGDIOBJ old = selectObject(memory, bitmap_);
    // Buffer and client area share size and origin, so one rectangle serves as source and
    // destination.
    for (const Rect& r : rects)
        bitBlt(screen, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, SRCCOPY);
    // The bitmap must be deselected before the memory context goes, as GDI does not delete a
    // bitmap that is still selected into one.
    selectObject(memory, old);
    deleteDC(memory);
    releaseDC(window_.handle(), screen);
}

void Win32Display::repaint() {
    RectList all;
    all.add(Rect{0, 0, clientWidth_, clientHeight_});
    flush(all, nullptr);
}

// Locks nest, and only the outermost pair reaches the image: lock, lock, unlock, unlock takes the
// count 0, 1, 2, 1, 0 and locks and unlocks the image once.
void Win32Display::lockScreen() {
    if (lockCount_++ == 0 && screen_) screen_->lock();
}

void Win32Display::unlockScreen() {
    // A surplus unlock is ignored, which keeps the count from going negative.
    if (lockCount_ == 0) return;
    if (--lockCount_ == 0 && screen_) screen_->unlock();
}
