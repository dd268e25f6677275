/*
 * Defines the plain data that callers and the DirectDraw objects exchange: result codes, flag
 * words and description records. A record goes by pointer into a call, its size field names the
 * form, and its flag word tells which of the other fields count. Two generations of surface
 * description exist side by side, so code that converts between them has to copy field by field.
 */
#pragma once
// The records, flags and results of the DirectDraw stand-in (platform/ddraw.h).
#include <cstdint>

namespace platform {

using HRESULT = int32_t;
// Only the sign decides, so a new error code has to be negative and a new success code zero or
// above.
inline bool failed(HRESULT r) { return r < 0; }
inline bool succeeded(HRESULT r) { return r >= 0; }

constexpr HRESULT DD_OK = 0;
// These numbers are local to this program and differ from the system's own codes, so compare by
// name and do not pass them to system functions.
constexpr HRESULT DDERR_GENERIC = -1, DDERR_INVALIDPARAMS = -2, DDERR_UNSUPPORTED = -3, DDERR_OUTOFMEMORY = -4,
                  DDERR_OUTOFVIDEOMEMORY = -5, DDERR_SURFACELOST = -6, DDERR_WASSTILLDRAWING = -7,
                  DDERR_NOTLOCKED = -8, DDERR_SURFACEBUSY = -9, DDERR_INVALIDRECT = -10,
                  DDERR_NOCOOPERATIVELEVELSET = -11, DDERR_NOEXCLUSIVEMODE = -12, DDERR_INVALIDMODE = -13,
                  DDERR_INVALIDPIXELFORMAT = -14, DDERR_NOTFOUND = -15, DDERR_NOCLIPPERATTACHED = -16,
                  DDERR_PRIMARYSURFACEALREADYEXISTS = -17, DDERR_NOTFLIPPABLE = -18, DDERR_INVALIDOBJECT = -19,
                  DDERR_NODIRECTDRAWHW = -20, E_NOINTERFACE = -21;

struct GUID {
    uint32_t data1 = 0;
    uint16_t data2 = 0, data3 = 0;
    uint8_t data4[8] = {};
    // Compares the fields one by one, including the eight bytes of data4.
    bool operator==(const GUID&) const = default;
};
bool isNullGuid(const GUID& g);

// Interfaces that queryInterface hands out.
enum class Interface : uint8_t {
    DirectDraw,
    DirectDraw2,
    DirectDraw7,
    Direct3D7,
    Surface,
    Surface2,
    Surface7,
};

// Pixel format flags.
constexpr uint32_t DDPF_ALPHAPIXELS = 0x00000001, DDPF_FOURCC = 0x00000004, DDPF_PALETTEINDEXED4 = 0x00000008,
                   DDPF_PALETTEINDEXEDTO8 = 0x00000010, DDPF_PALETTEINDEXED8 = 0x00000020, DDPF_RGB = 0x00000040,
                   DDPF_ZBUFFER = 0x00000400, DDPF_PALETTEINDEXED1 = 0x00000800,
                   DDPF_PALETTEINDEXED2 = 0x00001000, DDPF_LUMINANCE = 0x00020000;

struct DDPIXELFORMAT {
    // Eight 32-bit fields make 32 bytes; adding a field means changing this number too.
    uint32_t dwSize = 32;
    uint32_t dwFlags = 0;
    uint32_t dwFourCC = 0;
    // Also the depth of a Z-buffer format.
    uint32_t dwRGBBitCount = 0;
    // Red, or luminance; the Z mask of a Z-buffer format.
    uint32_t dwRBitMask = 0;
    uint32_t dwGBitMask = 0;
    uint32_t dwBBitMask = 0;
    // Meaningful together with DDPF_ALPHAPIXELS in dwFlags.
    uint32_t dwRGBAlphaBitMask = 0;
};

// Surface capabilities.
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x00000004, DDSCAPS_COMPLEX = 0x00000008, DDSCAPS_FLIP = 0x00000010,
                   DDSCAPS_FRONTBUFFER = 0x00000020, DDSCAPS_OFFSCREENPLAIN = 0x00000040,
                   DDSCAPS_PRIMARYSURFACE = 0x00000200, DDSCAPS_SYSTEMMEMORY = 0x00000800,
                   DDSCAPS_TEXTURE = 0x00001000, DDSCAPS_3DDEVICE = 0x00002000, DDSCAPS_VIDEOMEMORY = 0x00004000,
                   DDSCAPS_ZBUFFER = 0x00020000, DDSCAPS_NONLOCALVIDMEM = 0x08000000,
                   DDSCAPS_LOCALVIDMEM = 0x10000000;

struct DDSCAPS {
    uint32_t dwCaps = 0;
};
struct DDSCAPS2 {
    uint32_t dwCaps = 0, dwCaps2 = 0, dwCaps3 = 0, dwCaps4 = 0;
};

// An inclusive range of colours, given as pixel values in the surface's own format. Equal low and
// high values name a single colour.
struct DDCOLORKEY {
    uint32_t dwColorSpaceLowValue = 0;
    uint32_t dwColorSpaceHighValue = 0;
};

// Which fields of a surface description are valid.
constexpr uint32_t DDSD_CAPS = 0x00000001, DDSD_HEIGHT = 0x00000002, DDSD_WIDTH = 0x00000004,
                   DDSD_PITCH = 0x00000008, DDSD_BACKBUFFERCOUNT = 0x00000020, DDSD_LPSURFACE = 0x00000800,
                   DDSD_PIXELFORMAT = 0x00001000, DDSD_CKSRCBLT = 0x00010000, DDSD_REFRESHRATE = 0x00040000;

// The seventh-level surface description.
struct DDSURFACEDESC2 {
    // Filled in by default, so a fresh record already names its form. The value depends on the
    // pointer size of the platform, so it should not be written as a literal.
    uint32_t dwSize = sizeof(DDSURFACEDESC2);
    uint32_t dwFlags = 0;
    uint32_t dwHeight = 0;
    uint32_t dwWidth = 0;
    // Bytes from one row to the next, which may exceed width times bytes per pixel; step through
    // rows with this and not with the width.
    int32_t lPitch = 0;
    uint32_t dwBackBufferCount = 0;
    uint32_t dwRefreshRate = 0;
    uint32_t dwMipMapCount = 0;
    // Points into the surface's memory after a lock and is not owned by the record.
    void* lpSurface = nullptr;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
};

// The first form, of the older interfaces: the same fields with one word of
// capabilities.
struct DDSURFACEDESC {
    // This form has no dwMipMapCount, so the fields from lpSurface on lie at other offsets than in
    // DDSURFACEDESC2. Casting one record to the other would misread them.
    uint32_t dwSize = sizeof(DDSURFACEDESC);
    uint32_t dwFlags = 0;
    uint32_t dwHeight = 0;
    uint32_t dwWidth = 0;
    int32_t lPitch = 0;
    uint32_t dwBackBufferCount = 0;
    uint32_t dwRefreshRate = 0;
    void* lpSurface = nullptr;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};

// Driver capabilities. dwSize must be 380 (seventh level) or 316 (older).
constexpr uint32_t DDCAPS_BLT = 0x00000040, DDCAPS_BLTSTRETCH = 0x00000200, DDCAPS_COLORKEY = 0x00400000;
// Bit 19 of the second word: the driver can draw 3D into a window.
constexpr uint32_t DDCAPS2_CANRENDERWINDOWED = 0x00080000;
struct DDCAPS {
    // Starts at zero because the caller has to choose 380 or 316 itself. The record here holds
    // only 48 bytes, so dwSize must not be used as a length for clearing or copying it.
    uint32_t dwSize = 0;
    uint32_t dwCaps = 0;
    uint32_t dwCaps2 = 0;
    uint32_t dwCKeyCaps = 0;
    uint32_t dwPalCaps = 0;
    uint32_t dwVidMemTotal = 0;
    uint32_t dwVidMemFree = 0;
    uint32_t dwMaxVisibleOverlays = 0;
    DDSCAPS2 ddsCaps;
};
constexpr uint32_t ddcapsSize7 = 380, ddcapsSize3 = 316;

struct DDDEVICEIDENTIFIER2 {
    // Room for 511 characters and the terminator.
    char szDriver[512] = {};
    char szDescription[512] = {};
    uint32_t dwVendorId = 0;
    uint32_t dwDeviceId = 0;
    uint32_t dwSubSysId = 0;
    uint32_t dwRevision = 0;
    GUID guidDeviceIdentifier;
};

// Cooperative levels.
constexpr uint32_t DDSCL_FULLSCREEN = 0x00000001, DDSCL_NORMAL = 0x00000008, DDSCL_EXCLUSIVE = 0x00000010,
                   DDSCL_FPUSETUP = 0x00000200;

// Lock flags.
constexpr uint32_t DDLOCK_WAIT = 0x00000001, DDLOCK_NOSYSLOCK = 0x00000800;
// Blt flags.
constexpr uint32_t DDBLT_COLORFILL = 0x00000400, DDBLT_KEYSRC = 0x00008000, DDBLT_WAIT = 0x01000000;
// BltFast flags.
constexpr uint32_t DDBLTFAST_NOCOLORKEY = 0x00000000, DDBLTFAST_SRCCOLORKEY = 0x00000001,
                   DDBLTFAST_WAIT = 0x00000010;
// SetColorKey flags.
constexpr uint32_t DDCKEY_SRCBLT = 0x00000008;
// Flip flags.
constexpr uint32_t DDFLIP_WAIT = 0x00000001;
// DirectDrawEnumerateEx flags.
constexpr uint32_t DDENUM_ATTACHEDSECONDARYDEVICES = 0x00000001, DDENUM_DETACHEDSECONDARYDEVICES = 0x00000002,
                   DDENUM_NONDISPLAYDEVICES = 0x00000004;
// The enumeration callbacks' answers.
constexpr int32_t DDENUMRET_CANCEL = 0, DDENUMRET_OK = 1;

struct DDBLTFX {
    uint32_t dwSize = sizeof(DDBLTFX);
    // A raw pixel value in the destination's format, used with DDBLT_COLORFILL.
    uint32_t dwFillColor = 0;
};

}  // namespace platform
