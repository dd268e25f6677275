/*
 * Builds and presents a DirectDraw screen, full screen or in a window. setModeRecord() drops the
 * old buffers, fits the window and lets createBuffers() make the DirectDraw object, a primary
 * surface, a back buffer and the screen image over it. Drawing reaches the back buffer through
 * that image between lockScreen() and unlockScreen(); flush() and repaint() copy the back buffer
 * to the primary. Each surface pointer owns one reference, which releaseBuffers() gives back
 * before a rebuild and on destroy().
 */
#include "morvane/display/directx3/dd3_display.h"

#include "morvane/core/log.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/directx3/dd3_image.h"
#include "morvane/display/display_events.h"
#include "morvane/display/display_manager.h"
#include "morvane/event/event_manager.h"
#include "morvane/image/image.h"

using namespace platform;

namespace {

template <class T>
void dd3ReleaseInto(T*& p) {
    if (p) {
        p->release();
        p = nullptr;
    }
}

}  // namespace

DD3Display::DD3Display(DD3DisplayDevice* device) : window_(nullptr), device_(device) {}

DD3Display::~DD3Display() { destroy(); }

// Also clears a half-built set, since null pointers are skipped. directDraw_ goes last: the
// surfaces came from it, and the display mode is restored through it.
void DD3Display::releaseBuffers() {
    // Open accesses end while the image still has its surface; the nesting count must not carry
    // over to the next image.
    if (screen_) {
        while (screen_->lockCount() > 0) screen_->endAccess();
        screenLocks_ = 0;
    }
    dd3ReleaseInto(screen_);
    dd3ReleaseInto(drawing_);
    dd3ReleaseInto(back_);
    dd3ReleaseInto(primary_);
    if (directDraw_) directDraw_->restoreDisplayMode();
    dd3ReleaseInto(directDraw_);
    pageFlipping_ = 0;
}

void DD3Display::destroy() {
    releaseBuffers();
    window_.destroyWindow();
}

bool DD3Display::setMode(int32_t width, int32_t height, int32_t bpp) {
    for (DD3DisplayMode& m : device_->modes()) {
        if (m.bpp != bpp) continue;
        // The record with depth 0 takes whatever size is asked for and keeps it; other depths need
        // an exact match of width and height.
        if (bpp == 0) {
            m.width = width;
            m.height = height;
            return setModeRecord(m);
        }
        if (m.width == width && m.height == height) return setModeRecord(m);
    }
    MV_WARNING("Couldn't find mode: %d,%d : %d", int(width), int(height), int(bpp));
    return false;
}

void DD3Display::getModes(std::vector<const DisplayMode*>& modes) {
    std::vector<DD3DisplayMode>& all = device_->modes();
    modes.resize(all.size());
    // These point into the device's own list, so they hold only while that vector is not resized.
    for (size_t i = 0; i < all.size(); ++i) modes[i] = &all[i];
}

// The window stays: a mode set again (the start's fall-backs, a new mode
// from the options, a try that failed) reuses it, so the player never sees
// it mapped, destroyed and mapped again.
bool DD3Display::setModeRecord(const DisplayMode& mode) {
    releaseBuffers();
    fullscreen_ = mode.isWindowed() ? 0 : 1;
    if (!window_.create(Size{mode.width, mode.height}, this,
                        mode.isWindowed() ? Win32Window::styleOverlapped : Win32Window::styleFullscreen, true))
        return false;
    // createBuffers() reads fullscreen_ and mode_, so both are set before it runs.
    mode_ = mode;  // sliced: a device's mode record keeps its extra fields to itself
    if (!createBuffers()) return false;
    window_.noteBuffersBuilt();
    return true;
}

// Creates the surface through the first interface and returns its second-generation one. The query
// adds a reference of its own, so releasing `first` leaves the caller with exactly one.
DirectDrawSurface* DD3Display::makeSurface(DDSURFACEDESC& desc) {
    DirectDrawSurface* first = nullptr;
    if (!directDraw_ || failed(directDraw_->createSurface(&desc, &first, nullptr))) return nullptr;
    void* second = nullptr;
    HRESULT r = first->queryInterface(Interface::Surface2, &second);
    first->release();
    return succeeded(r) ? static_cast<DirectDrawSurface*>(second) : nullptr;
}

void DD3Display::clear(DirectDrawSurface* surface) {
    DDBLTFX fx;
    fx.dwFillColor = 0;
    surface->blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

DirectDrawSurface* DD3Display::createSurface(int32_t width, int32_t height, uint32_t flags,
                                             const DDPIXELFORMAT* format) {
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = uint32_t(width);
    desc.dwHeight = uint32_t(height);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    if (format) {
        desc.dwFlags |= DDSD_PIXELFORMAT;
        desc.ddpfPixelFormat = *format;
    }
    if (flags & 2)
        desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
    else if (flags & 1)
        desc.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY;
    DirectDrawSurface* s = makeSurface(desc);
    // The retry swaps flag 1 for flag 2, so it can't recurse again: flags 9 (video, cleared)
    // become 10 (system, cleared).
    if (!s && (flags & 1) && !(flags & 2)) {
        MV_WARNING("failed to create surface in video memory");
        return createSurface(width, height, (flags & ~1u) | 2, format);
    }
    if (s && (flags & 8)) clear(s);
    return s;
}

bool DD3Display::makeBlittingSurfaces(int32_t width, int32_t height) {
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    primary_ = makeSurface(desc);
    if (!primary_) return false;
    back_ = createSurface(width, height, 9);
    if (!back_) {
        MV_WARNING("failed to create blitting backbuffer");
        dd3ReleaseInto(primary_);
        return false;
    }
    return true;
}

// One complex surface with a single back buffer attached. getAttachedSurface() adds a reference,
// so back_ is released separately from primary_.
bool DD3Display::makeFlippingSurfaces() {
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
    primary_ = makeSurface(desc);
    if (!primary_) return false;
    clear(primary_);
    DDSCAPS caps;
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    if (failed(primary_->getAttachedSurface(&caps, &back_))) {
        back_ = nullptr;
        MV_WARNING("Could not get attached backbuffer");
        dd3ReleaseInto(primary_);
        return false;
    }
    clear(back_);
    return true;
}

// The primary covers the whole screen, so a windowed blit needs the client area in screen
// coordinates.
RECT DD3Display::clientOnScreen() {
    if (fullscreen_ && primary_) return RECT{0, 0, primary_->width(), primary_->height()};
    Rect c = window_.clientRectOnScreen();
    return RECT{c.left, c.top, c.right, c.bottom};
}

bool DD3Display::createBuffers() {
    // A nested call, from a handler of the event sent below for instance, fails at once; `running`
    // resets the flag on every way out.
    if (building_) return false;
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(building_);

    releaseBuffers();
    GUID guid = device_->driver().guid;
    DirectDraw* first = nullptr;
    // A null GUID pointer selects the active display driver.
    if (failed(directDrawCreate(isNullGuid(guid) ? nullptr : &guid, &first, nullptr))) return false;
    void* second = nullptr;
    HRESULT r = first->queryInterface(Interface::DirectDraw2, &second);
    first->release();
    if (failed(r)) return false;
    directDraw_ = static_cast<DirectDraw*>(second);

    if (fullscreen_) {
        {
            Win32Window::ModeChangeGuard guard(window_);
            r = directDraw_->setCooperativeLevel(window_.handle(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
        }
        if (failed(r)) {
            MV_WARNING("Could not set cooperative level");
            return false;
        }
        if (failed(directDraw_->setDisplayMode(uint32_t(mode_.width), uint32_t(mode_.height), uint32_t(mode_.bpp)))) {
            MV_WARNING("Could not set display mode");
            return false;
        }
        if (!makeFlippingSurfaces()) {
            MV_WARNING("Could not create primary flipping surfaces");
            return false;
        }
        pageFlipping_ = 1;
    } else {
        // The back buffer takes the real client size, not the one in mode_; an empty client area
        // can't hold a surface.
        Rect client = window_.clientRectOnScreen();
        const int32_t width = client.width(), height = client.height();
        if (width < 1 || height < 1) {
            MV_WARNING("Invalid windowed mode dimensions (%d,%d)", int(width), int(height));
            return false;
        }
        if (failed(directDraw_->setCooperativeLevel(window_.handle(), DDSCL_NORMAL))) {
            MV_WARNING("Could not set cooperative level");
            return false;
        }
        if (!makeBlittingSurfaces(width, height)) {
            MV_WARNING("Could not create primary blitting surfaces");
            return false;
        }
        // The clipper keeps blits to the primary within the visible part of the window. The
        // primary holds its own reference once it is set, so the local one is dropped on success
        // as well.
        DirectDrawClipper* clipper = nullptr;
        if (failed(directDraw_->createClipper(0, &clipper, nullptr))) {
            MV_WARNING("Could not create clipper");
            return false;
        }
        if (failed(clipper->setHWnd(0, window_.handle()))) {
            clipper->release();
            MV_WARNING("Could not associate clipper with window handle");
            return false;
        }
        if (failed(primary_->setClipper(clipper))) {
            clipper->release();
            MV_WARNING("Could not set the primary surface clipper");
            return false;
        }
        clipper->release();
        pageFlipping_ = 0;
    }

    if (!back_) {
        MV_WARNING("Could not create software blitting surface");
        return false;
    }
    // Drawing goes straight into the back buffer. The second pointer needs its own reference
    // because releaseBuffers() releases both.
    drawing_ = back_;
    drawing_->addRef();
    screen_ = createDD3SurfaceImage(drawing_);
    // Null for depths other than 16 and 32 bits, so a 24-bit desktop ends here with everything
    // released.
    if (!screen_) {
        releaseBuffers();
        return false;
    }
    DisplayChangeEvent changed(this);
    eventManager.dispatch(changed);
    return true;
}

bool DD3Display::canDraw() {
    if (!screen_ || !primary_ || !window_.isActive()) return false;
    DirectDrawSurface* surfaces[3] = {primary_, back_, drawing_};
    bool lost = false;
    for (DirectDrawSurface* s : surfaces) lost |= s && failed(s->isLost());
    if (!lost) return true;
    // Restoring returns the memory but not the old pixels, hence the event once no surface is lost
    // any more. If one still is, the answer is false and the next call tries again.
    for (DirectDrawSurface* s : surfaces)
        if (s) s->restore();
    for (DirectDrawSurface* s : surfaces)
        if (s && failed(s->isLost())) return false;
    DisplayChangeEvent changed(this);
    eventManager.dispatch(changed);
    return true;
}

void DD3Display::flush(const RectList& dirty, const RectList* extra) {
    if (!window_.isActive() || !primary_ || !back_) return;
    RectList rects(dirty);
    if (extra) rects.addList(*extra);
    // Skipped while drawing_ and back_ are the same surface, as createBuffers() leaves them; the
    // whole back buffer is then presented whatever the lists hold.
    if (drawing_ && drawing_ != back_)
        for (const Rect& rc : rects) {
            RECT from{rc.left, rc.top, rc.right, rc.bottom};
            back_->bltFast(uint32_t(rc.left), uint32_t(rc.top), drawing_, &from, DDBLTFAST_WAIT);
        }
    RECT to = clientOnScreen();
    // A copy rather than a flip, so back_ keeps its pixels for the next partial drawing.
    primary_->blt(&to, back_, nullptr, DDBLT_WAIT, nullptr);
    // A negative value means no pause.
    if (flushPauseMs >= 0) sleepMs(uint32_t(flushPauseMs));
}

void DD3Display::repaint() {
    if (!primary_ || !back_) return;
    if (pageFlipping_) {
        primary_->blt(nullptr, back_, nullptr, DDBLT_WAIT, nullptr);
        return;
    }
    RECT to = clientOnScreen();
    // In a window the copy is made only at the mode's own size, so nothing is stretched here.
    // Unlike flush(), this also runs while the window is inactive.
    if (to.right - to.left == mode_.width && to.bottom - to.top == mode_.height)
        primary_->blt(&to, back_, nullptr, DDBLT_WAIT, nullptr);
}

void DD3Display::flipToGDI() {
    if (fullscreen_ && directDraw_) directDraw_->flipToGDISurface();
}

void DD3Display::lockScreen() {
    if (!screen_) return;
    // Only the outermost lock opens the image. If that fails the count returns to 0, and the
    // matching unlockScreen() does nothing.
    if (screenLocks_++ == 0 && !screen_->beginAccess()) screenLocks_ = 0;
}

void DD3Display::unlockScreen() {
    if (!screen_ || screenLocks_ == 0) return;
    // After two nested locks the count goes 2, 1, 0, and access ends only at 0.
    if (--screenLocks_ == 0) screen_->endAccess();
}
