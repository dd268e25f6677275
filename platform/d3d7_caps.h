#pragma once
// What a Direct3D device of the Direct3D stand-in (platform/d3d7.h) reports
// about itself, and how a DirectDraw driver of the stand-in lists it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ddraw_types.h"

namespace platform {

// Device capability bits (D3DDEVICEDESC7::dwDevCaps).
constexpr uint32_t D3DDEVCAPS_FLOATTLVERTEX = 0x00000001, D3DDEVCAPS_TEXTURESYSTEMMEMORY = 0x00000100,
                   D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x00000200, D3DDEVCAPS_HWRASTERIZATION = 0x00080000;
// Depth bits (render and Z-buffer depths).
constexpr uint32_t DDBD_8 = 0x00000800, DDBD_16 = 0x00000400, DDBD_24 = 0x00000200, DDBD_32 = 0x00000100;

// Primitive capabilities of one kind of primitive.
struct D3DPRIMCAPS {
    uint32_t dwSize = sizeof(D3DPRIMCAPS);
    uint32_t dwMiscCaps = 0;
    uint32_t dwRasterCaps = 0;
    uint32_t dwZCmpCaps = 0;
    uint32_t dwSrcBlendCaps = 0;
    uint32_t dwDestBlendCaps = 0;
    uint32_t dwAlphaCmpCaps = 0;
    uint32_t dwShadeCaps = 0;
    uint32_t dwTextureCaps = 0;
    uint32_t dwTextureFilterCaps = 0;
    uint32_t dwTextureBlendCaps = 0;
    uint32_t dwTextureAddressCaps = 0;
};

struct D3DDEVICEDESC7 {
    uint32_t dwDevCaps = 0;
    D3DPRIMCAPS dpcLineCaps;
    D3DPRIMCAPS dpcTriCaps;
    uint32_t dwDeviceRenderBitDepth = 0;
    uint32_t dwDeviceZBufferBitDepth = 0;
    uint32_t dwMinTextureWidth = 0, dwMinTextureHeight = 0;
    uint32_t dwMaxTextureWidth = 0, dwMaxTextureHeight = 0;
    uint32_t dwMaxTextureRepeat = 0;
    uint32_t dwMaxTextureAspectRatio = 0;
    uint32_t dwMaxAnisotropy = 0;
    uint32_t dwStencilCaps = 0;
    uint32_t dwFVFCaps = 0;
    uint32_t dwTextureOpCaps = 0;
    uint16_t wMaxTextureBlendStages = 0;
    uint16_t wMaxSimultaneousTextures = 0;
    uint32_t dwMaxActiveLights = 0;
    GUID deviceGUID;
};

// A Direct3D device as a driver offers it.
struct Direct3DDeviceConfig {
    std::string description;
    std::string name;
    GUID guid;
    D3DDEVICEDESC7 desc;
    std::vector<DDPIXELFORMAT> zBufferFormats;
    std::vector<DDPIXELFORMAT> textureFormats;
};
// A hardware device (rasterises in hardware, float vertices, 16 and 32-bit
// targets, a 16-bit Z buffer, the usual texture formats).
Direct3DDeviceConfig hardwareDevice3D(const GUID& guid, const std::string& name);
// A software-rasterising device with the same formats.
Direct3DDeviceConfig softwareDevice3D(const GUID& guid, const std::string& name);

}  // namespace platform
