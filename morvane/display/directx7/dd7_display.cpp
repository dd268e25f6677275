/*
 * Runs a DirectDraw 7 display: a window, a primary surface and a back surface for a mode, and the
 * copying of finished frames to the primary. setMode picks a mode record, setModeRecord lets the
 * old device go, and recreateBuffers builds the new one, with buildDirect3D adding a 3D device
 * where it applies. While a render is attached, its drawing falls between beginScene and endScene;
 * flush ends the scene, draws the cursor, copies the frame, puts the saved pixels back and begins
 * the next scene. Direct3D-side work goes through replaceable hooks.
 */
#include "morvane/display/directx7/dd7_display.h"

#include <algorithm>
#include <bit>

#include "morvane/core/log.h"
#include "morvane/display/cursor.h"
#include "morvane/display/directx7/dd7_display3d.h"
#include "morvane/display/directx7/dd7_image.h"
#include "morvane/display/display_events.h"
#include "morvane/display/display_manager.h"
#include "morvane/display/draw_context.h"
#include "morvane/event/event_manager.h"
#include "morvane/image/image.h"
#include "morvane/render/render.h"
#include "morvane/time/profile.h"

using namespace platform;

namespace {

// Null: the display's own Direct3D side (dd7_display3d).
DD7Direct3DHooks* installedHooks = nullptr;

const char* const direct3DRenderName = "DirectX7_Render";

template <class T>
void releaseInto(T*& p) {
    if (p) {
        p->release();
        p = nullptr;
    }
}

D3DMATRIX identity() {
    D3DMATRIX m;
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

RECT toRECT(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

Profile canDrawProfile("DD7Display::canDraw()");
Profile flushProfile("DD7Display::flush()");
Profile cursorProfile("DD7Display::flush() - cursor");
Profile bltProfile("DD7Display::flush() - blt");

// The flags must equal DDPF_ZBUFFER exactly, so a format that also sets a stencil flag is passed
// over. Without a match the caller's format stays untouched, which buildDirect3D detects by its
// dwFlags.
int32_t firstZFormat(DDPIXELFORMAT* format, void* context) {
    if (!format || !context) return D3DENUMRET_CANCEL;
    if (format->dwFlags == DDPF_ZBUFFER) {
        *static_cast<DDPIXELFORMAT*>(context) = *format;
        return D3DENUMRET_CANCEL;
    }
    return D3DENUMRET_OK;
}

}  // namespace

// ---- Hooks

D3DMATRIX DD7Direct3DHooks::perspective(float, float, float, float) { return identity(); }

void setDD7Direct3DHooks(DD7Direct3DHooks* hooks) { installedHooks = hooks; }
DD7Direct3DHooks& dd7Direct3DHooks() { return installedHooks ? *installedHooks : dd7Direct3DSideHooks(); }

// ---- Cursor

void DD7Cursor::SaveArea::drop() {
    releaseInto(image);
    releaseInto(surface);
}

DD7Cursor::DD7Cursor(DD7Display* display, bool flipping) : display_(display), flipping_(flipping ? 1 : 0) {}

DD7Cursor::~DD7Cursor() {
    releaseInto(image_);
    a_.drop();
    b_.drop();
}

void DD7Cursor::setCursor(Cursor* cursor) {
    releaseInto(image_);
    if (cursor && cursor->image()) {
        image_ = cursor->image();
        image_->addRef();
        hotX_ = cursor->hotSpot().x;
        hotY_ = cursor->hotSpot().y;
    }
    a_.drop();
}

// Cuts the cursor to the screen image: screen gets the visible part in screen pixels, save the
// same part in cursor pixels. A 32 x 32 image at (-5, 10) on an 800 x 600 target gives screen {0,
// 10, 27, 42} and save {5, 0, 32, 32}. On false neither output is written.
bool DD7Cursor::visibleRects(const Point& position, Rect* screen, Rect* save) const {
    Image* target = display_->screenImage();
    if (!target || !image_) return false;
    Rect r{position.x, position.y, position.x + image_->width(), position.y + image_->height()};
    Rect s{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, target->width()),
           std::min(r.bottom, target->height())};
    if (s.isEmpty()) return false;
    *screen = s;
    *save = Rect{s.left - position.x, s.top - position.y, s.right - position.x, s.bottom - position.y};
    return true;
}

void DD7Cursor::drawBeforeBlit(const Point& mouse) {
    if (!image_) return;
    if (!a_.image || a_.image->width() != image_->width() || a_.image->height() != image_->height()) {
        a_.drop();
        a_.surface = display_->createSurface(image_->width(), image_->height(), 1);
        if (!a_.surface) return;
        a_.image = createSurfaceImage(a_.surface);
    }
    if (!a_.surface) return;
    a_.position = Point{mouse.x - hotX_, mouse.y - hotY_};
    Rect screen, save;
    DirectDrawSurface* back = display_->backSurface();
    if (back && visibleRects(a_.position, &screen, &save)) {
        RECT from = toRECT(screen), to = toRECT(save);
        // The save comes before the drawing: where the screen image draws on the back surface
        // itself, the other order would save the cursor's own pixels.
        a_.surface->blt(&to, back, &from, DDBLT_WAIT, nullptr);
        image_->copyTo(display_->screenImage(), a_.position, nullptr, nullptr);
    }
    if (flipping_) std::swap(a_, b_);
}

void DD7Cursor::restore() {
    if (!a_.image || !a_.surface) return;
    Rect screen, save;
    DirectDrawSurface* back = display_->backSurface();
    if (back && visibleRects(a_.position, &screen, &save)) {
        RECT from = toRECT(save), to = toRECT(screen);
        back->blt(&to, a_.surface, &from, DDBLT_WAIT, nullptr);
    }
}

// ---- Display

DD7Display::DD7Display(DD7DisplayDevice* device) : window_(nullptr), device_(device) {
    world_ = view_ = projection_ = identity();
    viewport_.dvMaxZ = 1.0f;
    dd7Direct3DHooks().setCaps(*this, device_->halCaps, device_->d3dDesc);
}

DD7Display::~DD7Display() {
    destroy();
    dd7Direct3DHooks().displayDestroyed(*this);
}

// Build steps that fail return through here: whatever exists so far is released, so they need to
// clean up only their local objects. The window stays, and releaseDevice leaves status_ alone, so
// the caller can still read the reason.
bool DD7Display::fail(int32_t status) {
    status_ = status;
    releaseDevice();
    return false;
}

void DD7Display::destroy() {
    releaseDevice();
    window_.destroyWindow();
}

// The window stays: a mode set again (the start's fall-backs, a new mode
// from the options) reuses it, so the player never sees it mapped,
// destroyed and mapped again.
void DD7Display::releaseDevice() {
    // Must come first: destroyBuffers releases the DirectDraw object this call needs.
    if (directDraw_) directDraw_->setCooperativeLevel(window_.handle(), DDSCL_NORMAL);
    checker_.clear();
    checker_.shrink_to_fit();
    destroyBuffers();
}

// Goes from dependants to what they depend on: the scene and textures while the 3D device still
// exists, then that device, then the surfaces, and the DirectDraw object last. render_ is kept, so
// that buildDirect3D can hand the same render to restoreTextures.
void DD7Display::destroyBuffers() {
    endScene();
    releaseInto(checkerTexture_);
    releaseInto(blankTexture_);
    dd7Direct3DHooks().releaseTextures(*this, render_);
    ownDirty_.clear();
    pendingCopies_.clear();
    delete cursor_;
    cursor_ = nullptr;
    sceneOpen_ = 0;
    if (screen_) {
        // Surfaces go unlocked.
        while (screen_->lockCount() > 0) screen_->endAccess();
        screenLocks_ = 0;
    }
    releaseInto(screen_);
    releaseInto(d3dDevice_);
    releaseInto(renderSurface_);
    releaseInto(back_);
    releaseInto(primary_);
    releaseInto(zBuffer_);
    releaseInto(direct3D_);
    releaseInto(directDraw_);
    rgbFormats_.clear();
    luminanceFormats_.clear();
}

bool DD7Display::setModeRecord(const DisplayMode& mode) {
    status_ = statusNone;
    releaseDevice();
    fullscreen_ = mode.isWindowed() ? 0 : 1;
    if (!window_.create(Size{mode.width, mode.height}, this,
                        mode.isWindowed() ? Win32Window::styleOverlapped : Win32Window::styleFullscreen, true)) {
        status_ = statusWindow;
        return false;
    }
    mode_ = mode;  // sliced: a device's mode record keeps its extra fields to itself
    if (!createBuffers()) return false;
    window_.noteBuffersBuilt();
    return true;
}

// A depth of 0 asks for a window; otherwise the size and depth must be in the device's list.
// Asking for 800 x 600 at 32 bits takes the 16-bit mode only when no 32-bit one is listed; a
// listed 32-bit mode that fails is not tried again at 16.
bool DD7Display::setMode(int32_t width, int32_t height, int32_t bpp) {
    std::vector<DD7DisplayMode>& modes = device_->modes();
    auto sized = [&](int32_t depth) -> DD7DisplayMode* {
        for (DD7DisplayMode& m : modes)
            if (!m.isWindowed() && m.width == width && m.height == height && m.bpp == depth) return &m;
        return nullptr;
    };
    if (bpp == 0) {
        for (DD7DisplayMode& m : modes) {
            if (!m.isWindowed()) continue;
            m.width = width;
            m.height = height;
            if (setModeRecord(m)) return true;
            if (status_ != statusIncompatible) return false;
            break;
        }
        // No window on this desktop: full screen at the same size.
        for (int32_t depth : {32, 16})
            if (DD7DisplayMode* m = sized(depth)) return setModeRecord(*m);
        return false;
    }
    if (DD7DisplayMode* m = sized(bpp)) return setModeRecord(*m);
    if (bpp == 32)
        if (DD7DisplayMode* m = sized(16)) return setModeRecord(*m);
    return false;
}

void DD7Display::getModes(std::vector<const DisplayMode*>& modes) {
    modes.clear();
    for (const DD7DisplayMode& m : device_->modes()) modes.push_back(&m);
}

String DD7Display::preferredRenderName(bool hardwareWanted) {
    return String(hardwareWanted && canRender3D() ? direct3DRenderName : "software");
}

bool DD7Display::canUseRender(bool hardwareWanted, RenderDevice* device) {
    if (!device) return false;
    if (device->isHardware() && !(hardwareWanted && canRender3D())) return false;
    String name = device->name();
    return name == "software" || name == direct3DRenderName;
}

// The cursor object exists only between recreateBuffers and destroyBuffers, and a rebuilt one
// starts without an image, so the cursor has to be set again then.
bool DD7Display::setCursorImage(Cursor* cursor) {
    if (!cursor_) return false;
    cursor_->setCursor(cursor);
    return true;
}

// Only a Direct3D render is kept, without taking a reference. Any other render leaves render_
// null, which the drawing methods here read as software drawing through the screen image. The old
// region is dropped because it belonged to the previous render.
void DD7Display::setRender(Render* render) {
    render_ = render && render->device() && render->device()->name() == direct3DRenderName ? render : nullptr;
    ownDirty_.clear();
    ownDirtyOrigin_ = Point{};
    renderCheck();
}

bool DD7Display::modeInDeviceList() const {
    for (const DD7DisplayMode& m : device_->modes()) {
        if (m.isWindowed() != mode_.isWindowed()) continue;
        if (m.isWindowed() || (m.width == mode_.width && m.height == mode_.height && m.bpp == mode_.bpp)) return true;
    }
    return false;
}

// The return value speaks only of the primary's depth, and is true while there is no primary;
// renderMismatch_ speaks of the render. With a 3D device in a listed mode, a null render_ sets the
// flag; in an unlisted mode, or on a device without 3D, an attached render sets it.
bool DD7Display::renderCheck() {
    canRenderD3D_ = device_->hardware && device_->has3D ? 1 : 0;
    bool compatible = true;
    if (primary_) {
        DDSURFACEDESC2 desc;
        primary_->getSurfaceDesc(&desc);
        uint32_t depth = desc.ddpfPixelFormat.dwRGBBitCount;
        compatible = depth == 16 || depth == 32;
    }
    // The flag always describes the present pairing: a stale answer would
    // have the caller swap renders for nothing.
    renderMismatch_ = 0;
    const bool inList = modeInDeviceList();
    const bool direct3DRender = render_ != nullptr;
    if (canRenderD3D_ && inList && !direct3DRender) renderMismatch_ = 1;
    if (!inList) {
        canRenderD3D_ = 0;
        if (render_) renderMismatch_ = 1;
    }
    if (!canRenderD3D_ && render_) renderMismatch_ = 1;
    return compatible;
}

bool DD7Display::canDraw() {
    ProfileScope section(canDrawProfile);
    if (!screen_ || !primary_ || !back_ || !window_.isActive()) return false;
    auto allUsable = [&] {
        return surfaceUsable(primary_) && surfaceUsable(back_) &&
               (renderSurface_ == back_ || surfaceUsable(renderSurface_));
    };
    if (allUsable()) return true;
    // Restored DirectDraw surfaces come back with undefined contents, so a DisplayChangeEvent
    // follows. It is sent even when restoring did not help, and the result is fixed before it goes
    // out.
    directDraw_->restoreAllSurfaces();
    bool usable = allUsable();
    DisplayChangeEvent changed(this);
    eventManager.dispatch(changed);
    return usable;
}

// A trial lock, without waiting, catches a surface that passes isLost but still cannot be locked.
// DDERR_WASSTILLDRAWING counts as usable, since the surface is merely busy.
bool DD7Display::surfaceUsable(DirectDrawSurface* surface) {
    if (!surface || failed(surface->isLost())) return false;
    DDSURFACEDESC2 desc;
    HRESULT r = surface->lock(nullptr, &desc, DDLOCK_NOSYSLOCK, nullptr);
    if (succeeded(r)) {
        surface->unlock(nullptr);
        return true;
    }
    return r == DDERR_WASSTILLDRAWING;
}

RECT DD7Display::presentRect() const {
    if (fullscreen_) return RECT{0, 0, primary_->width(), primary_->height()};
    Rect c = const_cast<Win32Window&>(window_).clientRectOnScreen();
    return RECT{c.left, c.top, c.right, c.bottom};
}

void DD7Display::performPendingCopies() {
    for (const auto& [src, dest] : pendingCopies_) {
        RECT from = toRECT(src), to = toRECT(dest);
        back_->blt(&to, back_, &from, DDBLT_WAIT, nullptr);
    }
    pendingCopies_.clear();
}

void DD7Display::flush(const RectList& dirty, const RectList*) {
    ProfileScope section(flushProfile);
    if (!window_.isActive() || !primary_) return;
    // While this is set recreateBuffers calls MV_FATAL, because the blits below use the surfaces
    // it would release. That also binds the listeners of the event canDraw can send from here.
    flushing_ = true;
    // Screen copies asked for while the renderer owned the frame.
    if (back_ && !pendingCopies_.empty()) performPendingCopies();
    // The render list is drawn only if every test before it passes. If any part fails, as it does
    // whenever render_ is null, the flush sleeps for flushPauseMs; a negative value turns the
    // pause off.
    if (!(canDraw() && device_->hardware && render_ && dd7Direct3DHooks().flushRenderList(*this)) && flushPauseMs >= 0)
        sleepMs(uint32_t(flushPauseMs));
    endScene();
    {
        ProfileScope cursorSection(cursorProfile);
        if (cursor_) cursor_->drawBeforeBlit(cursorPosition_);
    }
    {
        ProfileScope bltSection(bltProfile);
        RECT client = presentRect();
        const int32_t x = client.left, y = client.top;
        // With one shared surface the whole back surface is copied and the dirty list plays no
        // part. In a window the target keeps the back surface's size; in full screen it is the
        // whole primary.
        if (back_ && renderSurface_ == back_) {
            RECT to{x, y, x + back_->width(), y + back_->height()};
            if (fullscreen_) to = client;
            primary_->blt(&to, back_, nullptr, DDBLT_WAIT, nullptr);
        } else if (back_ && renderSurface_) {
            // Here the render's view lies on back_ and the rest of the screen on renderSurface_.
            // When the render has a region, the whole view is copied first and the dirty
            // rectangles, less that region, follow on top; in the other order the view would cover
            // them.
            RectList rects(dirty);
            if (render_) {
                rects.subtractList(ownDirty_);
                if (!ownDirty_.isEmpty()) {
                    Rect v = render_->viewRect();
                    RECT from = toRECT(v), to{x + v.left, y + v.top, x + v.right, y + v.bottom};
                    primary_->blt(&to, back_, &from, DDBLT_WAIT, nullptr);
                    ownDirty_.clear();
                }
            }
            for (const Rect& r : rects) {
                RECT from = toRECT(r), to{x + r.left, y + r.top, x + r.right, y + r.bottom};
                primary_->blt(&to, renderSurface_, &from, DDBLT_WAIT, nullptr);
            }
        }
    }
    if (cursor_) cursor_->restore();
    needsClear_ = 1;
    beginScene();
    flushing_ = false;
}

DrawContext* DD7Display::newDrawContext(Image* image, const RectList& clip, const Point& origin) {
    if (render_) return render_->newDrawContext(image, clip, origin);
    return Display::newDrawContext(image, clip, origin);
}

// Locks nest: only the outermost one opens access to the screen image. When that fails the count
// returns to 0, so the matching unlockScreen does nothing and the next lock tries again. With a
// render attached both do nothing.
void DD7Display::lockScreen() {
    if (render_ || !screen_) return;
    if (screenLocks_++ == 0 && !screen_->beginAccess()) screenLocks_ = 0;
}

void DD7Display::unlockScreen() {
    if (render_ || !screen_ || screenLocks_ == 0) return;
    if (--screenLocks_ == 0) screen_->endAccess();
}

// Source and target are trimmed by the same amounts, so the copy keeps its scale. Moving {0, 0,
// 100, 50} to (10, 10) with a clip of {30, 0, 200, 200} on a larger screen gives s {20, 0, 100,
// 50} and d {30, 10, 110, 60}. A null clip trims nothing, while an all-zero clip trims everything
// away.
void DD7Display::copyRect(const Point& dest, const Rect& src, const Rect* clip) {
    Rect s = src;
    Rect d{dest.x, dest.y, dest.x + src.width(), dest.y + src.height()};
    if (clip) {
        Rect c{};
        const bool allZero = clip->left == 0 && clip->top == 0 && clip->right == 0 && clip->bottom == 0;
        if (!allZero && screen_)
            c = Rect{std::max(clip->left, 0), std::max(clip->top, 0), std::min(clip->right, screen_->width()),
                     std::min(clip->bottom, screen_->height())};
        if (d.left < c.left) s.left += c.left - d.left, d.left = c.left;
        if (d.top < c.top) s.top += c.top - d.top, d.top = c.top;
        if (d.right > c.right) s.right -= d.right - c.right, d.right = c.right;
        if (d.bottom > c.bottom) s.bottom -= d.bottom - c.bottom, d.bottom = c.bottom;
    }
    if (d.isEmpty() || s.isEmpty()) return;
    // The render's scene may still be open, so the trimmed copy waits for flush, which performs it
    // before drawing the render list.
    if (render_) {
        pendingCopies_.emplace_back(s, d);
        return;
    }
    if (!back_) return;
    RECT from = toRECT(s), to = toRECT(d);
    back_->blt(&to, back_, &from, DDBLT_WAIT, nullptr);
}

// The guard stops a rebuild inside a rebuild: recreateBuffers sends a DisplayChangeEvent before it
// returns, and a listener that calls back in here gets false at once.
bool DD7Display::createBuffers() {
    if (building_) return false;
    building_ = true;
    bool ok = recreateBuffers();
    building_ = false;
    return ok;
}

void DD7Display::flipToGDI() {
    if (fullscreen_ && directDraw_) directDraw_->flipToGDISurface();
}

void DD7Display::repaint() {
    if (!primary_ || !back_) return;
    RECT to = presentRect();
    primary_->blt(&to, back_, nullptr, DDBLT_WAIT, nullptr);
}

// Flag 4 makes the surface usable as a Direct3D target and flag 8 fills it with 0, since new
// DirectDraw surfaces have undefined contents. desc is changed in place.
DirectDrawSurface* DD7Display::createSurfaceDdsd(DDSURFACEDESC2& desc, uint32_t flags) {
    if (flags & 4) desc.ddsCaps.dwCaps |= DDSCAPS_3DDEVICE;
    DirectDrawSurface* surface = nullptr;
    if (!directDraw_ || failed(directDraw_->createSurface(&desc, &surface, nullptr))) {
        MV_WARNING("Failed in createSurfaceDdsd");
        return nullptr;
    }
    if (flags & 8) {
        DDBLTFX fx;
        fx.dwFillColor = 0;
        surface->blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }
    return surface;
}

// Flag 1 asks for local video memory, 2 for system memory and 0x10 for a texture; 4 and 8 act in
// createSurfaceDdsd. forcedHardware on the device puts the surface in system memory and outranks
// flag 1.
DirectDrawSurface* DD7Display::createSurface(int32_t width, int32_t height, uint32_t flags, const DDPIXELFORMAT* format) {
    DDSURFACEDESC2 desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = uint32_t(width);
    desc.dwHeight = uint32_t(height);
    desc.ddsCaps.dwCaps = (flags & 0x10) ? DDSCAPS_TEXTURE : DDSCAPS_OFFSCREENPLAIN;
    if (format) {
        desc.dwFlags |= DDSD_PIXELFORMAT;
        desc.ddpfPixelFormat = *format;
    }
    const bool system = device_->forcedHardware || (flags & 2);
    if (system)
        desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
    else if (flags & 1)
        desc.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    DirectDrawSurface* s = createSurfaceDdsd(desc, flags);
    // Video memory may be full. The retry swaps flag 1 for 2, so 13 becomes 14, and cannot recurse
    // again because system is then true.
    if (!s && !system && (flags & 1)) {
        MV_WARNING("failed to create surface in video memory");
        return createSurface(width, height, (flags & ~1u) | 2, format);
    }
    return s;
}

// Builds in order of need: DirectDraw object, primary, back surface, render surface, screen image
// and cursor, then the 3D device. A step that ends the build returns through fail, which empties
// the display again, so the caller finds either a complete set or none.
bool DD7Display::recreateBuffers() {
    if (flushing_) MV_FATAL("DD7Display::recreateBuffers during flush()\n");
    destroyBuffers();

    DirectDrawCreateExProc create = dd7DirectDrawCreateEx();
    GUID guid = device_->driverGuid;
    void* created = nullptr;
    if (!create || failed(create(isNullGuid(guid) ? nullptr : &guid, &created, Interface::DirectDraw7, nullptr))) {
        MV_WARNING("Failed to create DirectDraw7 interface\n");
        return fail(statusDirectDraw);
    }
    directDraw_ = static_cast<DirectDraw*>(created);
    const uint32_t with3D = device_->has3D ? 4 : 0;

    DDSURFACEDESC2 primaryDesc;
    primaryDesc.dwFlags = DDSD_CAPS;
    primaryDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    if (fullscreen_) {
        HRESULT r;
        {
            Win32Window::ModeChangeGuard guard(window_);
            r = directDraw_->setCooperativeLevel(window_.handle(), DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_FPUSETUP);
        }
        if (failed(r)) {
            MV_WARNING("Could not set cooperative level");
            return fail(statusCooperativeLevel);
        }
        if (failed(directDraw_->setDisplayMode(uint32_t(mode_.width), uint32_t(mode_.height), uint32_t(mode_.bpp), 0,
                                               0))) {
            MV_WARNING("Could not set display mode");
            return fail(statusDisplayMode);
        }
        primary_ = createSurfaceDdsd(primaryDesc, 8 | with3D);
        if (primary_) {
            back_ = createSurface(primary_->width(), primary_->height(), 1 | 8 | with3D);
            if (!back_) MV_WARNING("failed to create blitting backbuffer for fullscreen");
        }
        if (!primary_ || !back_) {
            status_ = statusFullscreenSurfaces;
            MV_FATAL("Could not create primary and back surfaces");
            return fail(statusFullscreenSurfaces);
        }
    } else {
        Rect client = window_.clientRectOnScreen();
        const int32_t width = client.width(), height = client.height();
        if (width < 1 || height < 1) {
            MV_WARNING("Invalid windowed mode dimensions (%d,%d)", int(width), int(height));
            return fail(statusWindowSize);
        }
        if (failed(directDraw_->setCooperativeLevel(window_.handle(), DDSCL_NORMAL | DDSCL_FPUSETUP))) {
            MV_WARNING("Could not set cooperative level");
            return fail(statusCooperativeLevel);
        }
        primary_ = createSurfaceDdsd(primaryDesc, 8 | with3D);
        if (!primary_) {
            status_ = statusWindowedSurfaces;
            MV_FATAL("Failed to create primaryBlit surfaces");
            return fail(statusWindowedSurfaces);
        }
        // A window draws at the desktop's depth: the windowed mode takes it,
        // so that what depends on the mode's depth (the texture preference)
        // sees the real one rather than the pseudo-mode's 0.
        const DDPIXELFORMAT& desktop = primary_->pixelFormat();
        mode_.bpp = int32_t(desktop.dwRGBBitCount);
        mode_.redMask = desktop.dwRBitMask;
        mode_.greenMask = desktop.dwGBitMask;
        mode_.blueMask = desktop.dwBBitMask;
        back_ = createSurface(width, height, 1 | 8 | with3D);
        if (!back_) {
            MV_WARNING("failed to create blitting backbuffer for windowed mode");
            status_ = statusWindowedSurfaces;
            MV_FATAL("Could not create primary blitting surfaces");
            return fail(statusWindowedSurfaces);
        }
        // The clipper keeps blits to the primary inside the visible part of the window. setClipper
        // gives the primary a reference of its own, so the local one is released on success as
        // well as on failure.
        DirectDrawClipper* clipper = nullptr;
        if (failed(directDraw_->createClipper(0, &clipper, nullptr))) {
            MV_WARNING("Could not create clipper");
            return fail(statusClipper);
        }
        if (failed(clipper->setHWnd(0, window_.handle()))) {
            clipper->release();
            MV_WARNING("Could not associate clipper with window handle");
            return fail(statusClipperWindow);
        }
        if (failed(primary_->setClipper(clipper))) {
            clipper->release();
            MV_WARNING("Could not set the primary surface clipper");
            return fail(statusPrimaryClipper);
        }
        clipper->release();
    }

    // With the switch on, software drawing gets a system-memory surface of its own beside the 3D
    // target, and flush joins the two. With it off, drawing goes straight to the back surface.
    if (displaySwitches.direct3DRendering) {
        renderSurface_ = createSurface(back_->width(), back_->height(), 2);
        if (!renderSurface_) {
            MV_WARNING("failed to create system memory buffer");
            MV_WARNING("Could not create software blitting surface");
            return fail(statusRenderSurface);
        }
    } else {
        renderSurface_ = back_;
        // destroyBuffers releases renderSurface_ and back_ separately, so the shared surface needs
        // a second reference.
        renderSurface_->addRef();
    }

    // A primary the screen images cannot draw to (24 bits, palettised) is
    // the mode's fault, not the image's: say so, so that a windowed request
    // can go on to full screen.
    if (!renderCheck()) return fail(statusIncompatible);
    screen_ = createSurfaceImage(renderSurface_);
    if (!screen_) return fail(statusScreenImage);
    cursor_ = new DD7Cursor(this, false);

    // renderCheck has just set canRenderD3D_, so a device without 3D or a mode outside the list
    // gets no 3D device. buildDirect3D goes through fail itself, so a plain false is enough here.
    if (displaySwitches.direct3DRendering && canRenderD3D_ && !buildDirect3D()) return false;

    needsClear_ = 1;
    DisplayChangeEvent changed(this);
    eventManager.dispatch(changed);
    status_ = statusReady;
    return true;
}

// Each channel gets its width and the position of its lowest bit, 32 for an empty mask. A 16-bit
// format with masks 0xF800, 0x07E0 and 0x001F gives 2 bytes, widths 5, 6, 5 and positions 11, 5,
// 0. Alpha is read only when DDPF_ALPHAPIXELS is set.
DD7Display::TextureFormat DD7Display::describe(const DDPIXELFORMAT& f) {
    TextureFormat t;
    t.format = f;
    t.bytesPerPixel = int32_t((f.dwRGBBitCount + 7) / 8);
    auto bits = [](uint32_t m) { return int32_t(std::popcount(m)); };
    auto low = [](uint32_t m) { return m ? int32_t(std::countr_zero(m)) : 32; };
    t.redBits = bits(f.dwRBitMask);
    t.greenBits = bits(f.dwGBitMask);
    t.blueBits = bits(f.dwBBitMask);
    t.redLow = low(f.dwRBitMask);
    t.greenLow = low(f.dwGBitMask);
    t.blueLow = low(f.dwBBitMask);
    if (f.dwFlags & DDPF_ALPHAPIXELS) {
        t.alphaBits = bits(f.dwRGBAlphaBitMask);
        t.alphaLow = low(f.dwRGBAlphaBitMask);
    }
    return t;
}

// Sorts the device's formats into two lists: luminance with alpha into one, RGB into the other.
// Palettes of 1, 2 or 4 bits are passed over, while an 8-bit one that also has DDPF_RGB stays in
// the RGB list. Unwanted formats return OK so the enumeration goes on.
int32_t DD7Display::enumTexture(DDPIXELFORMAT* format, void* context) {
    if (!format || !context) return D3DENUMRET_CANCEL;
    auto* self = static_cast<DD7Display*>(context);
    const uint32_t flags = format->dwFlags;
    if ((flags & DDPF_LUMINANCE) && (flags & DDPF_ALPHAPIXELS)) {
        self->luminanceFormats_.push_back(describe(*format));
        if (format->dwRGBBitCount == 8) dd7Direct3DHooks().noteLuminanceAlpha8(*self);
        return D3DENUMRET_OK;
    }
    if (flags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4)) return D3DENUMRET_OK;
    if (!(flags & DDPF_RGB)) return D3DENUMRET_OK;
    if (flags & DDPF_PALETTEINDEXED8) dd7Direct3DHooks().notePalettised8(*self);
    self->rgbFormats_.push_back(describe(*format));
    return D3DENUMRET_OK;
}

bool DD7Display::buildDirect3D() {
    DD7Direct3DHooks& hooks = dd7Direct3DHooks();
    void* d3d = nullptr;
    if (failed(directDraw_->queryInterface(Interface::Direct3D7, &d3d))) {
        // renderCheck reads this, so a later rebuild does not try for a 3D device on this display
        // device again.
        device_->hardware = 0;
        MV_WARNING("Failed to create IDirect3D7 in DD7Display::recreateBuffers\n");
        return fail(statusDirectDraw);
    }
    direct3D_ = static_cast<Direct3D*>(d3d);

    if (hooks.wantsZBuffer(*this)) {
        DDPIXELFORMAT z;
        direct3D_->enumZBufferFormats(device_->d3dGuid, &firstZFormat, &z);
        if (z.dwFlags == DDPF_ZBUFFER) {
            DDSURFACEDESC2 desc;
            desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
            desc.dwWidth = uint32_t(back_->width());
            desc.dwHeight = uint32_t(back_->height());
            desc.ddpfPixelFormat = z;
            desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER;
            // The depth buffer follows the back surface's kind of memory: system, local video or
            // non-local video. forcedHardware puts it in system memory in either case, as it does
            // the back surface.
            const uint32_t backCaps = back_->caps();
            if (!(backCaps & DDSCAPS_VIDEOMEMORY) || device_->forcedHardware)
                desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
            else if (backCaps & DDSCAPS_LOCALVIDMEM)
                desc.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
            else
                desc.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM;
            if (failed(directDraw_->createSurface(&desc, &zBuffer_, nullptr))) zBuffer_ = nullptr;
        }
        if (!zBuffer_) {
            MV_WARNING("Failed to create Z buffer");
            return fail(statusZBuffer);
        }
        // Attached before createDevice, since a Direct3D 7 device takes its depth buffer from the
        // target it is created on. A failure only warns.
        if (failed(back_->addAttachedSurface(zBuffer_))) MV_WARNING("Failed to attach Z buffer");
    }

    if (failed(direct3D_->createDevice(device_->d3dGuid, back_, &d3dDevice_))) {
        d3dDevice_ = nullptr;
        MV_WARNING("Failed to create IDirect3DDevice7 in DD7Display::recreateBuffers\n");
        return fail(statusDevice);
    }
    rgbFormats_.clear();
    luminanceFormats_.clear();
    if (failed(d3dDevice_->enumTextureFormats(&DD7Display::enumTexture, this))) {
        MV_WARNING("Failed to enumerate 3D texture formats");
        return fail(statusTextureFormats);
    }

    const int32_t width = back_->width(), height = back_->height();
    viewport_ = D3DVIEWPORT7();
    viewport_.dwWidth = uint32_t(width);
    viewport_.dwHeight = uint32_t(height);
    viewport_.dvMinZ = 0.0f;
    viewport_.dvMaxZ = 1.0f;
    d3dDevice_->setViewport(&viewport_);
    projection_ = hooks.perspective(float(width), float(height), 256.0f, 12000.0f);
    world_ = view_ = identity();
    d3dDevice_->setTransform(D3DTRANSFORMSTATE_WORLD, &world_);
    d3dDevice_->setTransform(D3DTRANSFORMSTATE_VIEW, &view_);
    d3dDevice_->setTransform(D3DTRANSFORMSTATE_PROJECTION, &projection_);

    // Filled before use: white, so that untextured drawing shows its own colour.
    std::vector<uint32_t> blank(64 * 64, 0xFFFFFFFFu);
    blankTexture_ = hooks.createTexture(*this, 64, 64, blank.data(), 23);
    hooks.findAllowedStates(*this);

    DDSCAPS2 textureCaps;
    textureCaps.dwCaps = DDSCAPS_TEXTURE;
    uint32_t total = 0, free = 0;
    // A failed query counts as no free memory and so gives the leanest settings. The limits are
    // 40, 8 and 4 MiB and the later tests win: 6 MiB free prefers 16-bit textures at quality 1,
    // and 3 MiB ends at quality 2.
    if (failed(directDraw_->getAvailableVidMem(&textureCaps, &total, &free))) free = 0;
    if (free < 0x2800000u) prefer16BitTextures_ = 1;
    if (free < 0x800000u) textureQuality_ = 1;
    if (free < 0x400000u) textureQuality_ = 2;
    if (mode_.bpp < 32) prefer16BitTextures_ = 1;

    hooks.restoreTextures(*this, render_);
    if (zBuffer_) {
        checker_.assign(256 * 256, 0);
        for (int32_t y = 0; y < 256; ++y)
            for (int32_t x = 0; x < 256; ++x) checker_[size_t(y) * 256 + size_t(x)] = ((x + y) & 1) ? 0 : 0xFF000000u;
        checkerTexture_ = hooks.createTexture(*this, 256, 256, checker_.data(), 23);
    }
    beginScene();
    return true;
}

// flush leaves this region out of what it copies from the render surface, and empties it once the
// view has been copied, so it has to be set for each frame.
void DD7Display::setRenderRegion(const Point& origin, const RectList& rects) {
    ownDirty_ = rects.offsetCopy(origin);
    if (render_) ownDirty_.clip(render_->viewRect());
    ownDirtyOrigin_ = origin;
    dd7Direct3DHooks().beginRenderFrame(*this, ownDirty_);
}

void DD7Display::endScene() {
    if (!render_) return;
    if (!d3dDevice_) {
        MV_WARNING("No device to endScene on");
    } else if (sceneOpen_ && failed(d3dDevice_->endScene())) {
        MV_WARNING("endScene failed");
    }
    sceneOpen_ = 0;
}

void DD7Display::beginScene() {
    if (!render_) {
        sceneOpen_ = 0;
        return;
    }
    if (!d3dDevice_) {
        MV_WARNING("No device to beginScene on");
        sceneOpen_ = 0;
        return;
    }
    sceneOpen_ = 1;
    if (failed(d3dDevice_->beginScene())) MV_WARNING("beginScene failed");
    // flush sets needsClear_, so this runs once per frame: the tile vertices are made ready and
    // the depth buffer, where there is one, is cleared inside the new scene.
    if (needsClear_) {
        needsClear_ = 0;
        dd7Direct3DHooks().resetTileVertices(*this);
        if (zBuffer_ && screen_)
            dd7Direct3DHooks().clearDepth(*this, Rect{0, 0, screen_->width(), screen_->height()}, 0.00001f);
    }
}
