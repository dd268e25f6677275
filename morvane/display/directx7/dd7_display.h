#pragma once
// The DirectDraw 7 display: the window, a primary surface, a back surface
// that 2D drawing goes to (through the screen image), presentation of the
// back surface into the window or the full screen, restoring lost surfaces,
// and a cursor it draws itself around each presentation. With Direct3D
// rendering switched on it also builds the Direct3D device, Z buffer,
// viewport and transforms of the Direct3D renderer.
#include <cstdint>
#include <utility>
#include <vector>

#include "morvane/core/rect_list.h"
#include "morvane/display/directx7/dd7_init.h"
#include "morvane/display/win32/win32_window.h"
#include "platform/d3d7.h"
#include "platform/ddraw.h"

class Cursor;
class DD7Display;
class Image;

// The parts of the display's Direct3D set-up that belong to its Direct3D
// side (DD7Direct3D): the render-state block, render list, textures (its
// own, the fonts' and the renderer's), the tile vertices and the depth
// clear. The side is the default, so that a display gets its capabilities,
// depth buffer and textures itself, whether it was made before the renderer
// or after; tests install hooks of their own with setDD7Direct3DHooks. The
// base class does nothing.
class DD7Direct3DHooks {
public:
    virtual ~DD7Direct3DHooks() = default;
    // Fills the render-state block from the driver and device capabilities
    // (when a display is made).
    virtual void setCaps(DD7Display&, const platform::DDCAPS&, const platform::D3DDEVICEDESC7&) {}
    // The render-state block asks for a depth buffer (the device has one and
    // no hidden-surface removal of its own).
    virtual bool wantsZBuffer(DD7Display&) { return false; }
    // An 8-bit palette-indexed or 8-bit luminance-alpha texture format was seen.
    virtual void notePalettised8(DD7Display&) {}
    virtual void noteLuminanceAlpha8(DD7Display&) {}
    // The projection for a screen of that size and depth range.
    virtual platform::D3DMATRIX perspective(float width, float height, float nearZ, float farZ);
    // A texture made from 32-bit pixels (rows of width words); null on failure.
    virtual platform::DirectDrawSurface* createTexture(DD7Display&, int32_t, int32_t, const uint32_t*, uint32_t) {
        return nullptr;
    }
    virtual void findAllowedStates(DD7Display&) {}
    // Before the buffers go: font textures, then the attached render's
    // textures and surfaces (render may be null).
    virtual void releaseTextures(DD7Display&, Render*) {}
    // After the device is rebuilt: font textures, then the render's.
    virtual void restoreTextures(DD7Display&, Render*) {}
    // Draws the frame's render list; false when it could not.
    virtual bool flushRenderList(DD7Display&) { return false; }
    // A frame of the Direct3D renderer begins over the display's own region.
    virtual void beginRenderFrame(DD7Display&, const RectList&) {}
    virtual void resetTileVertices(DD7Display&) {}
    // Clears the depth buffer over the rectangle to the depth.
    virtual void clearDepth(DD7Display&, const Rect&, float) {}
    // The display is going: whatever was kept for it goes too.
    virtual void displayDestroyed(DD7Display&) {}
};
// Null restores the display's own Direct3D side.
void setDD7Direct3DHooks(DD7Direct3DHooks* hooks);
DD7Direct3DHooks& dd7Direct3DHooks();

// Draws the cursor into the back surface just before the display presents
// and puts back what was under it just after.
class DD7Cursor {
public:
    DD7Cursor(DD7Display* display, bool flipping);
    virtual ~DD7Cursor();
    DD7Cursor(const DD7Cursor&) = delete;
    DD7Cursor& operator=(const DD7Cursor&) = delete;

    // Saves the screen under the cursor at mouse - hot spot, then draws it.
    virtual void drawBeforeBlit(const Point& mouse);
    // Puts back what drawBeforeBlit saved.
    virtual void restore();
    // Takes the cursor's image and hot spot (no reference on the Cursor);
    // null, or a cursor without an image, leaves none.
    virtual void setCursor(Cursor* cursor);

    Image* cursorImage() const { return image_; }
    Point hotSpot() const { return Point{hotX_, hotY_}; }
    // The save area in use: screen position and surface (null when none).
    const Point& savePosition() const { return a_.position; }
    platform::DirectDrawSurface* saveSurface() const { return a_.surface; }

private:
    struct SaveArea {
        Point position;
        Image* image = nullptr;
        platform::DirectDrawSurface* surface = nullptr;
        void drop();
    };
    // The visible part of the cursor at the position: on the screen and in
    // the save image. False when nothing is visible.
    bool visibleRects(const Point& position, Rect* screen, Rect* save) const;

    SaveArea a_;
    SaveArea b_;
    Image* image_ = nullptr;
    int32_t hotX_ = 0;
    int32_t hotY_ = 0;
    DD7Display* display_;
    uint8_t flipping_;
};

class DD7Display : public Win32WindowDisplay {
public:
    // Statuses of the last mode change (0 while it runs, 17 on success).
    enum Status : int32_t {
        statusNone = 0,
        statusWindow = 1,
        statusDirectDraw = 2,
        statusCooperativeLevel = 3,
        statusDisplayMode = 4,
        statusFullscreenSurfaces = 5,
        statusWindowSize = 6,
        statusWindowedSurfaces = 7,
        statusClipper = 8,
        statusClipperWindow = 9,
        statusPrimaryClipper = 10,
        statusRenderSurface = 11,
        statusScreenImage = 12,
        statusZBuffer = 13,
        statusDevice = 14,
        statusTextureFormats = 15,
        statusIncompatible = 16,
        statusReady = 17,
    };

    // One texture format the device offers.
    struct TextureFormat {
        platform::DDPIXELFORMAT format;
        int32_t bytesPerPixel = 0;
        int32_t redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
        // Lowest set bit of each mask; 32 for an empty one.
        int32_t redLow = 32, greenLow = 32, blueLow = 32, alphaLow = 32;
    };

    explicit DD7Display(DD7DisplayDevice* device);
    ~DD7Display() override;

    String className() const override { return String("DD7Display"); }
    void destroy() override;
    bool setModeRecord(const DisplayMode& mode) override;
    bool setMode(int32_t width, int32_t height, int32_t bpp) override;
    void getModes(std::vector<const DisplayMode*>& modes) override;
    bool canRender3D() override { return canRenderD3D_ != 0; }
    bool is3DActive() override { return canRenderD3D_ != 0 && render_ != nullptr; }
    String preferredRenderName(bool hardwareWanted) override;
    bool canUseRender(bool hardwareWanted, RenderDevice* device) override;
    bool renderMismatch() override { return renderMismatch_ != 0; }
    bool setCursorImage(Cursor* cursor) override;
    bool supportsHardwareCursor() override { return true; }
    void setRender(Render* render) override;
    Image* screenImage() override { return screen_; }
    bool canDraw() override;
    void flush(const RectList& dirty, const RectList* extra) override;
    bool isPageFlipping() override { return pageFlipping_ != 0; }
    bool isFullscreen() override { return fullscreen_ != 0; }
    String shortName() override { return String("dd7Display"); }
    DrawContext* newDrawContext(Image* image, const RectList& clip, const Point& origin) override;
    void lockScreen() override;
    void unlockScreen() override;
    void copyRect(const Point& dest, const Rect& src, const Rect* clip) override;
    bool createBuffers() override;
    void flipToGDI() override;
    void repaint() override;
    // Not null, not lost, and lockable (or still busy drawing).
    virtual bool surfaceUsable(platform::DirectDrawSurface* surface);
    virtual bool recreateBuffers();

    // The Direct3D renderer's frame region: its clip list moved by the
    // origin and cut to the render's view.
    void setRenderRegion(const Point& origin, const RectList& rects);
    void beginScene();
    void endScene();

    // A plain surface: flag 1 video memory (falling back to system memory),
    // 2 system memory, 4 a 3D target, 8 cleared, 0x10 a texture.
    platform::DirectDrawSurface* createSurface(int32_t width, int32_t height, uint32_t flags,
                                               const platform::DDPIXELFORMAT* format = nullptr);
    platform::DirectDrawSurface* createSurfaceDdsd(platform::DDSURFACEDESC2& desc, uint32_t flags);

    DD7DisplayDevice* device() const { return device_; }
    Render* render() const { return render_; }
    Win32Window& window() { return window_; }
    int32_t status() const { return status_; }
    const DisplayMode& currentMode() const { return mode_; }
    platform::DirectDraw* directDraw() const { return directDraw_; }
    platform::Direct3D* direct3D() const { return direct3D_; }
    platform::Direct3DDevice* d3dDevice() const { return d3dDevice_; }
    platform::DirectDrawSurface* primarySurface() const { return primary_; }
    platform::DirectDrawSurface* backSurface() const { return back_; }
    platform::DirectDrawSurface* renderSurface() const { return renderSurface_; }
    platform::DirectDrawSurface* zBuffer() const { return zBuffer_; }
    platform::DirectDrawSurface* blankTexture() const { return blankTexture_; }
    platform::DirectDrawSurface* checkerTexture() const { return checkerTexture_; }
    DD7Cursor* cursor() const { return cursor_; }
    bool sceneOpen() const { return sceneOpen_ != 0; }
    bool needsClear() const { return needsClear_ != 0; }
    int32_t textureQuality() const { return textureQuality_; }
    bool prefer16BitTextures() const { return prefer16BitTextures_ != 0; }
    const std::vector<TextureFormat>& rgbTextureFormats() const { return rgbFormats_; }
    const std::vector<TextureFormat>& luminanceTextureFormats() const { return luminanceFormats_; }
    const platform::D3DVIEWPORT7& viewport() const { return viewport_; }
    const platform::D3DMATRIX& projection() const { return projection_; }
    const RectList& renderRegion() const { return ownDirty_; }
    const Point& renderRegionOrigin() const { return ownDirtyOrigin_; }
    const std::vector<std::pair<Rect, Rect>>& pendingCopies() const { return pendingCopies_; }
    // Written by the Direct3D renderer at the start of a map frame.
    float fadeCentreX = 0.0f;
    float fadeCentreY = 0.0f;

private:
    void destroyBuffers();
    // Canonical 3D capability and mismatch; false for a primary that is
    // neither 16 nor 32 bits.
    bool renderCheck();
    bool modeInDeviceList() const;
    bool fail(int32_t status);
    // Everything of the device and its buffers; the window stays.
    void releaseDevice();
    bool buildDirect3D();
    void performPendingCopies();
    // Where the back surface shows on the primary.
    platform::RECT presentRect() const;
    static TextureFormat describe(const platform::DDPIXELFORMAT& f);
    static int32_t enumTexture(platform::DDPIXELFORMAT* format, void* context);

    Win32Window window_;
    DD7DisplayDevice* device_;
    Render* render_ = nullptr;
    std::vector<std::pair<Rect, Rect>> pendingCopies_;  // source, destination
    platform::D3DVIEWPORT7 viewport_;
    platform::D3DMATRIX world_, view_, projection_;
    uint8_t sceneOpen_ = 0;
    int32_t textureQuality_ = 0;
    int32_t prefer16BitTextures_ = 0;
    platform::DirectDraw* directDraw_ = nullptr;
    platform::Direct3D* direct3D_ = nullptr;
    platform::Direct3DDevice* d3dDevice_ = nullptr;
    platform::DirectDrawSurface* renderSurface_ = nullptr;
    platform::DirectDrawSurface* primary_ = nullptr;
    platform::DirectDrawSurface* back_ = nullptr;
    platform::DirectDrawSurface* zBuffer_ = nullptr;
    Image* screen_ = nullptr;
    platform::DirectDrawSurface* blankTexture_ = nullptr;
    platform::DirectDrawSurface* checkerTexture_ = nullptr;
    DD7Cursor* cursor_ = nullptr;
    uint8_t fullscreen_ = 0;
    uint8_t pageFlipping_ = 0;
    DisplayMode mode_;
    int32_t status_ = statusNone;
    std::vector<TextureFormat> rgbFormats_;
    std::vector<TextureFormat> luminanceFormats_;
    RectList ownDirty_;
    Point ownDirtyOrigin_;
    uint8_t renderMismatch_ = 0;
    uint8_t canRenderD3D_ = 0;
    uint8_t needsClear_ = 1;
    std::vector<uint32_t> checker_;
    bool flushing_ = false;
    bool building_ = false;
    int32_t screenLocks_ = 0;
};
