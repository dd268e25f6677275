#pragma once
// The DirectX 3 display: DirectDraw at its second interface generation,
// without Direct3D, always drawn by the software renderer. It owns the
// window, a primary surface and a back buffer that is also the drawing
// surface, wrapped by the screen image.
#include <cstdint>
#include <vector>

#include "morvane/display/directx3/dd3_init.h"
#include "morvane/display/win32/win32_window.h"
#include "platform/ddraw.h"

class Image;

class DD3Display : public Win32WindowDisplay {
public:
    explicit DD3Display(DD3DisplayDevice* device);
    ~DD3Display() override;

    String className() const override { return String("DDDisplay"); }
    void destroy() override;
    bool setModeRecord(const DisplayMode& mode) override;
    bool setMode(int32_t width, int32_t height, int32_t bpp) override;
    void getModes(std::vector<const DisplayMode*>& modes) override;
    Image* screenImage() override { return screen_; }
    bool canDraw() override;
    // Presents the union of both lists.
    void flush(const RectList& dirty, const RectList* extra) override;
    bool isPageFlipping() override { return drawing_ && drawing_ == back_ ? pageFlipping_ != 0 : false; }
    bool isFullscreen() override { return fullscreen_ != 0; }
    String shortName() override { return String("ddDisplay"); }
    void lockScreen() override;
    void unlockScreen() override;
    bool createBuffers() override;
    void flipToGDI() override;
    void repaint() override;

    // A plain surface: flag 1 video memory (falling back to system memory),
    // 2 system memory, 8 cleared.
    platform::DirectDrawSurface* createSurface(int32_t width, int32_t height, uint32_t flags,
                                               const platform::DDPIXELFORMAT* format = nullptr);

    DD3DisplayDevice* device() const { return device_; }
    Win32Window& window() { return window_; }
    const DisplayMode& currentMode() const { return mode_; }
    platform::DirectDraw* directDraw() const { return directDraw_; }
    platform::DirectDrawSurface* primarySurface() const { return primary_; }
    platform::DirectDrawSurface* backBuffer() const { return back_; }
    platform::DirectDrawSurface* drawingSurface() const { return drawing_; }

private:
    void releaseBuffers();
    platform::DirectDrawSurface* makeSurface(platform::DDSURFACEDESC& desc);
    bool makeBlittingSurfaces(int32_t width, int32_t height);
    bool makeFlippingSurfaces();
    void clear(platform::DirectDrawSurface* surface);
    platform::RECT clientOnScreen();

    Win32Window window_;
    DD3DisplayDevice* device_;
    platform::DirectDraw* directDraw_ = nullptr;
    platform::DirectDrawSurface* primary_ = nullptr;
    platform::DirectDrawSurface* back_ = nullptr;
    platform::DirectDrawSurface* drawing_ = nullptr;
    Image* screen_ = nullptr;
    uint8_t fullscreen_ = 0;
    uint8_t pageFlipping_ = 0;
    DisplayMode mode_;
    bool building_ = false;
    int32_t screenLocks_ = 0;
};
