#pragma once
// Stand-in for the system's DirectDraw: drivers and their display modes,
// the cooperative level, surfaces in memory with lock, blit, flip and colour
// keys, the clipper, lost surfaces and their restoring. One object model
// serves both interface levels the displays use (the second generation and
// the seventh); asking a DirectDraw object or a surface for another level
// hands out the same object.
//
// A primary surface stands for the screen. In a window it is as large as the
// desktop and in the desktop's pixel format (platform::desktopFormat); what
// is blitted into it shows in the client area of the clipper's window. In
// exclusive full screen it has the display mode's size and format, and the
// cooperative window shows it scaled over the whole desktop.
//
// Every call a display makes can be told to fail (failDirectDrawCall), so
// that each fallback of the displays can be reached in a test.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d7_caps.h"
#include "platform/ddraw_types.h"
#include "platform/win32_user.h"

namespace platform {

using HMONITOR = void*;

class DirectDraw;
class DirectDrawSurface;
class DirectDrawClipper;
class DirectDrawPalette;
class Direct3D;
struct PALETTEENTRY;

// Reference counting of every object of the stand-in.
class DDObject {
public:
    uint32_t addRef() { return ++refs_; }
    // Deletes the object on the last release; answers the count left.
    uint32_t release();

protected:
    DDObject() = default;
    virtual ~DDObject() = default;
    DDObject(const DDObject&) = delete;
    DDObject& operator=(const DDObject&) = delete;

private:
    uint32_t refs_ = 1;
};

class DirectDrawClipper : public DDObject {
public:
    HRESULT setHWnd(uint32_t flags, HWND window);
    HRESULT getHWnd(HWND* window);
    HWND window() const { return window_; }

private:
    friend class DirectDraw;
    DirectDrawClipper();
    ~DirectDrawClipper() override;
    HWND window_ = nullptr;
};

class DirectDrawSurface : public DDObject {
public:
    HRESULT queryInterface(Interface id, void** out);
    HRESULT getSurfaceDesc(DDSURFACEDESC2* desc);
    HRESULT getSurfaceDesc(DDSURFACEDESC* desc);
    // Locks the whole surface (only a null rectangle is known) and gives its
    // memory and pitch in desc. A locked surface cannot be locked again.
    HRESULT lock(const RECT* rect, DDSURFACEDESC2* desc, uint32_t flags, void* event);
    HRESULT lock(const RECT* rect, DDSURFACEDESC* desc, uint32_t flags, void* event);
    HRESULT unlock(const RECT* rect);
    // Copies (and stretches) a rectangle of the source into one of this
    // surface, or fills with DDBLT_COLORFILL. Null rectangles mean the whole
    // surface. Into a primary with a clipper, the destination is cut to the
    // clipper window's client area. Source and destination formats must agree.
    HRESULT blt(const RECT* destRect, DirectDrawSurface* source, const RECT* sourceRect, uint32_t flags,
                const DDBLTFX* fx);
    // An unstretched copy to (x, y); both rectangles must lie inside their
    // surfaces. Overlapping copies within one surface come out right.
    HRESULT bltFast(uint32_t x, uint32_t y, DirectDrawSurface* source, const RECT* sourceRect, uint32_t flags);
    HRESULT flip(DirectDrawSurface* target, uint32_t flags);
    HRESULT isLost();
    HRESULT restore();
    HRESULT setClipper(DirectDrawClipper* clipper);
    HRESULT getClipper(DirectDrawClipper** clipper);
    HRESULT setColorKey(uint32_t flags, const DDCOLORKEY* key);
    HRESULT getColorKey(uint32_t flags, DDCOLORKEY* key);
    HRESULT addAttachedSurface(DirectDrawSurface* surface);
    // Attaches a palette (holding a reference; null detaches) to a surface
    // of an 8-bit palette-indexed format (platform/ddraw_palette.h).
    HRESULT setPalette(DirectDrawPalette* palette);
    HRESULT getPalette(DirectDrawPalette** out);
    // The attached surface carrying every capability bit asked for.
    HRESULT getAttachedSurface(const DDSCAPS2* caps, DirectDrawSurface** out);
    HRESULT getAttachedSurface(const DDSCAPS* caps, DirectDrawSurface** out);

    // For tests and the stand-in's presentation.
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t pitch() const { return pitch_; }
    const DDPIXELFORMAT& pixelFormat() const { return format_; }
    uint32_t caps() const { return caps_; }
    bool lost() const { return lost_; }
    bool locked() const { return locked_; }
    const uint8_t* memory() const { return memory_.data(); }
    // The pixel at (x, y) as the little-endian word of its bytes.
    uint32_t pixel(int32_t x, int32_t y) const;
    DirectDraw* owner() const { return owner_; }

private:
    friend class DirectDraw;
    friend class Direct3DDrawing;
    friend void loseAllSurfaces();
    DirectDrawSurface(DirectDraw* owner, int32_t width, int32_t height, const DDPIXELFORMAT& format,
                      uint32_t caps);
    ~DirectDrawSurface() override;
    void markLost();
    bool isPrimary() const { return (caps_ & DDSCAPS_PRIMARYSURFACE) != 0; }
    // Shows what was drawn into a primary surface.
    void present(const RECT& changed);

    DirectDraw* owner_;
    int32_t width_, height_, pitch_;
    DDPIXELFORMAT format_;
    uint32_t caps_;
    // Second caps word; Direct3D keeps managed textures (never lost).
    uint32_t caps2_ = 0;
    std::vector<uint8_t> memory_;
    uint32_t videoBytes_ = 0;
    bool lost_ = false;
    bool locked_ = false;
    bool hasSourceKey_ = false;
    DDCOLORKEY sourceKey_;
    DirectDrawClipper* clipper_ = nullptr;
    DirectDrawPalette* palette_ = nullptr;
    std::vector<DirectDrawSurface*> attached_;
    // A flip chain's front surface keeps its back surface alive.
    bool ownsAttached_ = false;
};

using LPDDENUMCALLBACKEXA = int32_t (*)(GUID* guid, const char* description, const char* name, void* context,
                                         HMONITOR monitor);
using LPDDENUMCALLBACKA = int32_t (*)(GUID* guid, const char* description, const char* name, void* context);
using LPDDENUMMODESCALLBACK2 = int32_t (*)(DDSURFACEDESC2* desc, void* context);
using LPDDENUMMODESCALLBACK = int32_t (*)(DDSURFACEDESC* desc, void* context);

class DirectDraw : public DDObject {
public:
    HRESULT queryInterface(Interface id, void** out);
    // Both records' dwSize must be the size of the level asked through.
    HRESULT getCaps(DDCAPS* hal, DDCAPS* hel);
    HRESULT getDeviceIdentifier(DDDEVICEIDENTIFIER2* identifier, uint32_t flags);
    // Every mode of the driver, each size in each of the driver's depths.
    HRESULT enumDisplayModes(uint32_t flags, DDSURFACEDESC2* filter, void* context, LPDDENUMMODESCALLBACK2 callback);
    HRESULT enumDisplayModes(uint32_t flags, DDSURFACEDESC* filter, void* context, LPDDENUMMODESCALLBACK callback);
    HRESULT setCooperativeLevel(HWND window, uint32_t flags);
    // Needs the exclusive full-screen level.
    HRESULT setDisplayMode(uint32_t width, uint32_t height, uint32_t bpp, uint32_t refreshRate = 0,
                           uint32_t flags = 0);
    HRESULT restoreDisplayMode();
    HRESULT createSurface(DDSURFACEDESC2* desc, DirectDrawSurface** out, void* outer);
    HRESULT createSurface(DDSURFACEDESC* desc, DirectDrawSurface** out, void* outer);
    HRESULT createClipper(uint32_t flags, DirectDrawClipper** out, void* outer);
    // 256 entries (platform/ddraw_palette.h); caps must hold DDPCAPS_8BIT.
    HRESULT createPalette(uint32_t caps, const PALETTEENTRY* entries, DirectDrawPalette** out, void* outer);
    HRESULT getAvailableVidMem(const DDSCAPS2* caps, uint32_t* total, uint32_t* free);
    HRESULT restoreAllSurfaces();
    HRESULT flipToGDISurface();

    HWND cooperativeWindow() const { return window_; }
    uint32_t cooperativeFlags() const { return coopFlags_; }
    bool exclusive() const { return (coopFlags_ & DDSCL_EXCLUSIVE) != 0; }
    // The mode set through this object; zeros when none is.
    uint32_t modeWidth() const { return modeWidth_; }
    uint32_t modeHeight() const { return modeHeight_; }
    uint32_t modeBpp() const { return modeBpp_; }
    int driverIndex() const { return driver_; }
    uint32_t videoMemoryFree() const;

private:
    friend class DirectDrawSurface;
    friend HRESULT directDrawCreate(GUID*, DirectDraw**, void*);
    friend HRESULT directDrawCreateEx(GUID*, void**, Interface, void*);
    friend void loseAllSurfaces();
    explicit DirectDraw(int driver);
    ~DirectDraw() override;
    HRESULT createSurfaceFrom(const DDSURFACEDESC2& desc, DirectDrawSurface** out);
    DDPIXELFORMAT screenFormat() const;

    int driver_;
    HWND window_ = nullptr;
    uint32_t coopFlags_ = 0;
    uint32_t modeWidth_ = 0, modeHeight_ = 0, modeBpp_ = 0;
    uint32_t videoUsed_ = 0;
    std::vector<DirectDrawSurface*> surfaces_;
};

// The library's entry points. The null GUID is the primary display driver.
HRESULT directDrawCreate(GUID* guid, DirectDraw** out, void* outer);
HRESULT directDrawCreateEx(GUID* guid, void** out, Interface id, void* outer);
HRESULT directDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context);
HRESULT directDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, uint32_t flags);

// The loaded library and its exports. getModuleHandle knows "ddraw.dll" (any
// letter case) while the library counts as loaded; getProcAddress answers
// the two seventh-level entry points by name.
using HMODULE = void*;
HMODULE getModuleHandle(const char* name);
void* getProcAddress(HMODULE module, const char* name);
using DirectDrawEnumerateExProc = HRESULT (*)(LPDDENUMCALLBACKEXA, void*, uint32_t);
using DirectDrawCreateExProc = HRESULT (*)(GUID*, void**, Interface, void*);

void sleepMs(uint32_t ms);

// ---- Configuration and inspection, for tests and for the headless build.

struct DirectDrawDriverConfig {
    // The null GUID makes the primary display driver.
    GUID guid;
    std::string description = "Primary Display Driver";
    std::string name = "display";
    uint32_t vendorId = 0x1234, deviceId = 0x1111, subSysId = 0x1;
    bool canRenderWindowed = true;
    uint32_t videoMemory = 64u << 20;
    // Each display mode size is listed in each of these depths: 8 bits
    // palettised, 16 bits 5-6-5 (5-5-5 when mode555 is set), 24 and 32 bits.
    std::vector<int32_t> depths{8, 16, 32};
    bool mode555 = false;
    // Mode sizes besides those SDL reports; a size is listed once.
    std::vector<std::pair<int32_t, int32_t>> extraSizes{{640, 480}, {800, 600}, {1024, 768}};
    // Use only extraSizes.
    bool ignoreSdlModes = false;
    // The driver answers for a Direct3D interface with these devices.
    bool hasDirect3D = true;
    std::vector<Direct3DDeviceConfig> devices3D;
};

// The drivers, in enumeration order. The default is one primary display
// driver offering a software-rasterising Direct3D device.
void setDirectDrawDrivers(const std::vector<DirectDrawDriverConfig>& drivers);
const std::vector<DirectDrawDriverConfig>& directDrawDrivers();
// Back to the default drivers, no faults, the library loaded.
void resetDirectDraw();
void setDirectDrawLoaded(bool loaded);

// The calls a test can make fail.
enum class DDCall : uint8_t {
    ModuleHandle,       // getModuleHandle("ddraw.dll")
    ProcEnumerateEx,    // getProcAddress of the enumeration
    ProcCreateEx,       // getProcAddress of the creation
    Create,             // directDrawCreate and directDrawCreateEx
    QueryDirectDraw2,   // DirectDraw::queryInterface for the older levels
    QueryDirect3D,      // DirectDraw::queryInterface for Direct3D
    QuerySurface,       // DirectDrawSurface::queryInterface
    SetCooperativeLevel,
    SetDisplayMode,
    CreatePrimary,      // createSurface of a primary surface
    CreateVideoSurface, // createSurface of other surfaces in video memory
    CreateSystemSurface,// createSurface of other surfaces in system memory
    GetAttachedSurface,
    CreateClipper,
    ClipperSetHWnd,
    SetClipper,
    Lock,
    Blt,
    RestoreSurface,
    EnumDevices,        // Direct3D
    EnumZBufferFormats,
    CreateDevice,
    EnumTextureFormats,
    AddAttachedSurface,
    Count
};
// The next `times` calls of that kind fail with `result`, after `skip`
// calls that succeed.
void failDirectDrawCall(DDCall call, int times = 1, HRESULT result = DDERR_GENERIC, int skip = 0);
void clearDirectDrawFaults();
// True (with the result to answer) when a call of that kind is due to fail;
// for the other parts of the stand-in.
bool directDrawFault(DDCall call, HRESULT* result);

// As if another program took the screen: every surface becomes lost.
void loseAllSurfaces();

int liveDirectDrawObjects();
int liveDirectDrawSurfaces();

// The last picture shown in a window by a primary surface, as 0xAARRGGBB
// words in rows; false when the window has shown none.
bool presentedFrame(HWND window, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);
// Presentations made into a window so far.
int presentCount(HWND window);
// Of those, the frames converted and shown: a frame the same as the one
// shown before is shown again only after an event of its window.
int shownCount(HWND window);

}  // namespace platform
