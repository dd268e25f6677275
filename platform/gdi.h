#pragma once
// Stand-in for the system's 2D graphics services: device contexts of
// windows and of memory, device-independent bitmap sections, block copies
// and single pixels.
//
// A window's device context draws into the SDL window surface, which is what
// the user sees. The desktop has a pixel format of its own (16 bits in 5-5-5
// or 5-6-5, 24 or 32 bits) that tests can choose: whatever reaches a window
// is first reduced to that format, as on a real display of that depth.
#include <cstddef>
#include <cstdint>

#include "platform/win32_user.h"

namespace platform {

struct GdiObject;
using HGDIOBJ = GdiObject*;
using HBITMAP = GdiObject*;
struct DeviceContext;
using HDC = DeviceContext*;
// 0x00BBGGRR.
using COLORREF = uint32_t;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
inline constexpr COLORREF rgb(uint8_t r, uint8_t g, uint8_t b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}

struct BITMAPINFOHEADER {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    // Negative: rows run top down.
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Red, green and blue masks with BI_BITFIELDS.
    uint32_t bmiColors[3] = {0, 0, 0};
};

constexpr uint32_t BI_RGB = 0, BI_BITFIELDS = 3;
constexpr uint32_t DIB_RGB_COLORS = 0;
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr int HORZRES = 8, VERTRES = 10, BITSPIXEL = 12;

// Device contexts. A window's context covers its client area; the desktop's
// (getDC of null or of the desktop window) reports sizes and depth only.
HDC getDC(HWND window);
int releaseDC(HWND window, HDC dc);
// A memory context holding a 1 x 1 placeholder bitmap until a section is
// selected into it.
HDC createCompatibleDC(HDC dc);
bool deleteDC(HDC dc);
// Returns the previously selected bitmap, or null on failure.
HGDIOBJ selectObject(HDC dc, HGDIOBJ object);
// Fails for an object still selected into a context.
bool deleteObject(HGDIOBJ object);

// A bitmap section with the rows padded to 4 bytes. 16 bits with BI_RGB are
// 5-5-5; 16 and 32 bits take their masks from bmiColors with BI_BITFIELDS;
// 24 bits are blue, green, red bytes; 32 bits with BI_RGB are 8-8-8.
// Other depths, an empty size, or more bytes than the stand-in hands out
// fail with null.
HBITMAP createDIBSection(HDC dc, const BITMAPINFO* info, uint32_t usage, void** bits, void* section,
                         uint32_t offset);

// Copies a block between contexts, converting the pixels; the parts outside
// either context are skipped. Only SRCCOPY is known.
bool bitBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t sourceX,
            int32_t sourceY, uint32_t rop);
int getDeviceCaps(HDC dc, int index);

// Single pixels. On a 16-bit desktop setPixel stores the colour scaled down
// to the channel widths (rounding down) and getPixel rebuilds each channel
// as its stored value times 8, which is what lets a program tell 5-5-5 from
// 5-6-5 by the colour 0x080808 (read back as 0 and as 0x000800).
COLORREF getPixel(HDC dc, int32_t x, int32_t y);
COLORREF setPixel(HDC dc, int32_t x, int32_t y, COLORREF color);

// The desktop's pixel format. Changing it tells every window with
// WM_DISPLAYCHANGE (depth in wParam, size in lParam).
struct DesktopFormat {
    int32_t bitsPerPixel = 32;
    uint32_t redMask = 0xFF0000, greenMask = 0xFF00, blueMask = 0xFF;
};
constexpr DesktopFormat desktop555{16, 0x7C00, 0x3E0, 0x1F};
constexpr DesktopFormat desktop565{16, 0xF800, 0x7E0, 0x1F};
constexpr DesktopFormat desktop24{24, 0xFF0000, 0xFF00, 0xFF};
constexpr DesktopFormat desktop32{32, 0xFF0000, 0xFF00, 0xFF};
void setDesktopFormat(const DesktopFormat& format);
DesktopFormat desktopFormat();

// Largest section in bytes that createDIBSection hands out.
void setDibSectionLimit(size_t bytes);

// What a section is, for tests and diagnostics.
struct DibSectionInfo {
    int32_t width = 0, height = 0, bitsPerPixel = 0, pitch = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
    bool topDown = false;
    void* bits = nullptr;
};
bool getDibSectionInfo(HBITMAP bitmap, DibSectionInfo* info);
// Objects and contexts not yet deleted or released.
int liveGdiObjects();
int liveDeviceContexts();

}  // namespace platform
