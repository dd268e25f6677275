#pragma once
// Stand-in for the system's Direct3D at its seventh level, over the
// DirectDraw stand-in: device enumeration and descriptions, Z-buffer and
// texture formats, and the device with its viewport, transforms and scenes.
// It carries what the DirectDraw 7 display sets up; drawing belongs to the
// Direct3D renderer's side of the stand-in.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d7_caps.h"
#include "platform/d3d7_draw.h"
#include "platform/ddraw.h"

namespace platform {

using LPD3DENUMDEVICESCALLBACK7 = int32_t (*)(char* description, char* name, D3DDEVICEDESC7* desc, void* context);
using LPD3DENUMPIXELFORMATSCALLBACK = int32_t (*)(DDPIXELFORMAT* format, void* context);
constexpr int32_t D3DENUMRET_CANCEL = 0, D3DENUMRET_OK = 1;

struct D3DVIEWPORT7 {
    uint32_t dwX = 0, dwY = 0, dwWidth = 0, dwHeight = 0;
    float dvMinZ = 0.0f, dvMaxZ = 0.0f;
};
struct D3DMATRIX {
    float m[4][4] = {};
};
enum D3DTRANSFORMSTATETYPE : uint32_t { D3DTRANSFORMSTATE_WORLD = 1, D3DTRANSFORMSTATE_VIEW = 2,
                                        D3DTRANSFORMSTATE_PROJECTION = 3 };
constexpr HRESULT D3DERR_SCENE_IN_SCENE = -101, D3DERR_SCENE_NOT_IN_SCENE = -102, D3DERR_INVALIDCALL = -103;

// Drawing, states and textures come from Direct3DDrawing (platform/d3d7_draw.h).
class Direct3DDevice : public DDObject, public Direct3DDrawing {
public:
    HRESULT enumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context);
    HRESULT setViewport(const D3DVIEWPORT7* viewport);
    HRESULT getViewport(D3DVIEWPORT7* viewport);
    HRESULT setTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix);
    HRESULT getTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix);
    HRESULT beginScene();
    HRESULT endScene();

    bool inScene() const override { return inScene_; }
    DirectDrawSurface* target() const override { return target_; }
    const Direct3DDeviceConfig& config() const override { return config_; }

private:
    friend class Direct3D;
    Direct3DDevice(const Direct3DDeviceConfig& config, DirectDrawSurface* target);
    ~Direct3DDevice() override;

    Direct3DDeviceConfig config_;
    DirectDrawSurface* target_;
    D3DVIEWPORT7 viewport_;
    D3DMATRIX transforms_[3];
    bool inScene_ = false;
};

class Direct3D : public DDObject {
public:
    HRESULT enumDevices(LPD3DENUMDEVICESCALLBACK7 callback, void* context);
    HRESULT enumZBufferFormats(const GUID& device, LPD3DENUMPIXELFORMATSCALLBACK callback, void* context);
    // A device of that GUID drawing into the surface, which must have been
    // made with DDSCAPS_3DDEVICE.
    HRESULT createDevice(const GUID& device, DirectDrawSurface* target, Direct3DDevice** out);

private:
    friend class DirectDraw;
    explicit Direct3D(DirectDraw* directDraw);
    ~Direct3D() override;
    const std::vector<Direct3DDeviceConfig>& devices() const;

    DirectDraw* directDraw_;
};

}  // namespace platform
