/*
 * Describes 3D devices from fixed capability tables and keeps the little state a created device
 * needs, without drawing anything itself. Direct3D finds the device list through its DirectDraw
 * object's driver; callers enumerate that list, pick a GUID and pass it to createDevice with a
 * target surface. The resulting Direct3DDevice holds a reference on that surface and checks
 * viewports and scene starts against it. Enumerations and createDevice first ask directDrawFault
 * whether a failure is being forced, and return its code if so.
 */
#include "platform/d3d7.h"

#include <cstring>

namespace platform {

namespace {

// The depth mask goes in the red mask field: 16 bits give 0xFFFF and 24 give 0xFFFFFF. 32 is
// handled apart because shifting a 32-bit value by 32 is undefined.
DDPIXELFORMAT zFormat(uint32_t bits) {
    DDPIXELFORMAT f;
    f.dwFlags = DDPF_ZBUFFER;
    f.dwRGBBitCount = bits;
    f.dwRBitMask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    return f;
}

// Luminance formats pass their luminance mask as r and leave g and b zero; palette formats pass no
// masks at all.
DDPIXELFORMAT textureFormat(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    DDPIXELFORMAT f;
    f.dwFlags = flags;
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    f.dwRGBAlphaBitMask = a;
    return f;
}

// Both kinds of device share one description; the hardware flag adds capability bits, a second
// simultaneous texture and the power-of-two texture limit.
Direct3DDeviceConfig device3D(const GUID& guid, const std::string& name, bool hardware) {
    Direct3DDeviceConfig c;
    c.name = name;
    c.description = hardware ? "Stand-in hardware rasteriser" : "Stand-in software rasteriser";
    c.guid = guid;
    D3DDEVICEDESC7& d = c.desc;
    d.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_TEXTURESYSTEMMEMORY |
                  (hardware ? D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_TEXTUREVIDEOMEMORY : 0);
    d.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    // Must agree with zBufferFormats below, which lists one format for each depth claimed here.
    d.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24;
    d.dwMinTextureWidth = d.dwMinTextureHeight = 1;
    d.dwMaxTextureWidth = d.dwMaxTextureHeight = 2048;
    d.dwMaxTextureAspectRatio = 2048;
    d.wMaxTextureBlendStages = 8;
    d.wMaxSimultaneousTextures = hardware ? 2 : 1;
    d.deviceGUID = guid;
    // What the stand-in's rasteriser can do, for triangles and lines alike.
    D3DPRIMCAPS caps;
    caps.dwMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
    caps.dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST;
    caps.dwZCmpCaps = D3DPCMPCAPS_ALL;
    caps.dwSrcBlendCaps = D3DPBLENDCAPS_ALL;
    caps.dwDestBlendCaps = D3DPBLENDCAPS_ALL;
    caps.dwAlphaCmpCaps = D3DPCMPCAPS_ALL;
    caps.dwShadeCaps = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAFLATBLEND |
                       D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    caps.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | (hardware ? D3DPTEXTURECAPS_POW2 : 0);
    caps.dwTextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                               D3DPTFILTERCAPS_MAGFLINEAR;
    d.dpcTriCaps = caps;
    d.dpcLineCaps = caps;
    d.dwTextureOpCaps = D3DTEXOPCAPS_ALL;
    c.zBufferFormats = {zFormat(16), zFormat(24)};
    // This order is the order in which enumTextureFormats offers them, so a callback that stops at
    // its first match depends on it. In the first entry 0xF800, 0x7E0 and 0x1F fill all 16 bits,
    // leaving none for alpha; the second gives up one green bit so that 0x8000 can hold it.
    c.textureFormats = {
        textureFormat(DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0),
        textureFormat(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x3E0, 0x1F, 0x8000),
        textureFormat(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xF00, 0xF0, 0xF, 0xF000),
        textureFormat(DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u),
        textureFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0),
        textureFormat(DDPF_RGB | DDPF_PALETTEINDEXED4, 4, 0, 0, 0, 0),
        textureFormat(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 8, 0xF, 0, 0, 0xF0),
        textureFormat(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xFF, 0, 0, 0xFF00),
    };
    return c;
}

// The result points into the given vector, so it lasts only while that vector is unchanged. Null
// when no GUID matches; the first match wins.
const Direct3DDeviceConfig* findDevice(const std::vector<Direct3DDeviceConfig>& devices, const GUID& guid) {
    for (const Direct3DDeviceConfig& d : devices)
        if (d.guid == guid) return &d;
    return nullptr;
}

}  // namespace

Direct3DDeviceConfig hardwareDevice3D(const GUID& guid, const std::string& name) { return device3D(guid, name, true); }
Direct3DDeviceConfig softwareDevice3D(const GUID& guid, const std::string& name) { return device3D(guid, name, false); }

// ---- Direct3D

Direct3D::Direct3D(DirectDraw* directDraw) : directDraw_(directDraw) { directDraw_->addRef(); }
Direct3D::~Direct3D() { directDraw_->release(); }

// Looked up on each call rather than cached; the driver index must be valid for the driver table.
const std::vector<Direct3DDeviceConfig>& Direct3D::devices() const {
    return directDrawDrivers()[size_t(directDraw_->driverIndex())].devices3D;
}

HRESULT Direct3D::enumDevices(LPD3DENUMDEVICESCALLBACK7 callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    HRESULT r = DD_OK;
    if (directDrawFault(DDCall::EnumDevices, &r)) return r;
    // The loop runs over a copy, so a callback that changes the driver table cannot disturb it.
    std::vector<Direct3DDeviceConfig> all = devices();
    for (Direct3DDeviceConfig& d : all) {
        // The callback takes writable, NUL-terminated strings, so each gets its own buffer and
        // edits never reach the table.
        std::vector<char> description(d.description.begin(), d.description.end());
        description.push_back(0);
        std::vector<char> name(d.name.begin(), d.name.end());
        name.push_back(0);
        D3DDEVICEDESC7 desc = d.desc;
        // Cancelling is the callback's normal way to stop early, and the call still returns DD_OK.
        if (callback(description.data(), name.data(), &desc, context) == D3DENUMRET_CANCEL) break;
    }
    return DD_OK;
}

HRESULT Direct3D::enumZBufferFormats(const GUID& device, LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    HRESULT r = DD_OK;
    if (directDrawFault(DDCall::EnumZBufferFormats, &r)) return r;
    const Direct3DDeviceConfig* d = findDevice(devices(), device);
    if (!d) return DDERR_NOTFOUND;
    // Callbacks receive non-const formats; copying keeps their writes out of the device's
    // description.
    std::vector<DDPIXELFORMAT> formats = d->zBufferFormats;
    for (DDPIXELFORMAT& f : formats)
        if (callback(&f, context) == D3DENUMRET_CANCEL) break;
    return DD_OK;
}

// Once out is known to be non-null it is cleared, so every later failure leaves the caller a null
// device. The target must have been created with DDSCAPS_3DDEVICE.
HRESULT Direct3D::createDevice(const GUID& device, DirectDrawSurface* target, Direct3DDevice** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    HRESULT r = DD_OK;
    if (directDrawFault(DDCall::CreateDevice, &r)) return r;
    const Direct3DDeviceConfig* d = findDevice(devices(), device);
    if (!d) return DDERR_NOTFOUND;
    if (!target || !(target->caps() & DDSCAPS_3DDEVICE)) return DDERR_INVALIDPARAMS;
    *out = new Direct3DDevice(*d, target);
    return DD_OK;
}

// ---- Device

Direct3DDevice::Direct3DDevice(const Direct3DDeviceConfig& config, DirectDrawSurface* target)
    : config_(config), target_(target) {
    // Keeps the surface alive for the size and lost checks made through target_ until the
    // destructor releases it.
    target_->addRef();
    // Only the diagonal is set, so the starting identity matrices rely on the other elements
    // already being zero.
    for (D3DMATRIX& m : transforms_)
        for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
}

Direct3DDevice::~Direct3DDevice() { target_->release(); }

HRESULT Direct3DDevice::enumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    HRESULT r = DD_OK;
    if (directDrawFault(DDCall::EnumTextureFormats, &r)) return r;
    std::vector<DDPIXELFORMAT> formats = config_.textureFormats;
    for (DDPIXELFORMAT& f : formats)
        if (callback(&f, context) == D3DENUMRET_CANCEL) break;
    return DD_OK;
}

HRESULT Direct3DDevice::setViewport(const D3DVIEWPORT7* viewport) {
    if (!viewport) return DDERR_INVALIDPARAMS;
    // The sums are made in 64 bits so that a huge offset cannot wrap round and pass. On a 640-wide
    // target, x 600 with width 40 ends at 640 and is accepted; width 41 is refused and the
    // previous viewport stays.
    if (int64_t(viewport->dwX) + viewport->dwWidth > target_->width() ||
        int64_t(viewport->dwY) + viewport->dwHeight > target_->height())
        return D3DERR_INVALIDCALL;
    viewport_ = *viewport;
    return DD_OK;
}

HRESULT Direct3DDevice::getViewport(D3DVIEWPORT7* viewport) {
    if (!viewport) return DDERR_INVALIDPARAMS;
    *viewport = viewport_;
    return DD_OK;
}

HRESULT Direct3DDevice::setTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    // The accepted types run from world to projection and start at 1, hence the index of type - 1:
    // world uses slot 0.
    if (!matrix || type < D3DTRANSFORMSTATE_WORLD || type > D3DTRANSFORMSTATE_PROJECTION) return DDERR_INVALIDPARAMS;
    transforms_[type - 1] = *matrix;
    return DD_OK;
}

HRESULT Direct3DDevice::getTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
    if (!matrix || type < D3DTRANSFORMSTATE_WORLD || type > D3DTRANSFORMSTATE_PROJECTION) return DDERR_INVALIDPARAMS;
    *matrix = transforms_[type - 1];
    return DD_OK;
}

HRESULT Direct3DDevice::beginScene() {
    if (inScene_) return D3DERR_SCENE_IN_SCENE;
    // Refusing before the flag is set leaves the device out of a scene, so beginScene can simply
    // be called again once the surface is restored.
    if (target_->lost()) return DDERR_SURFACELOST;
    inScene_ = true;
    return DD_OK;
}

// Does not look at the surface, so a scene whose target was lost midway can still be ended.
HRESULT Direct3DDevice::endScene() {
    if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
    inScene_ = false;
    return DD_OK;
}

}  // namespace platform
