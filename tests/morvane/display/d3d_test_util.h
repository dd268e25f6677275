#pragma once
// A stand-in DirectDraw 7 display for the tests of the Direct3D side: a
// Direct3D device of the platform stand-in drawing into a surface of its
// own (TestD3DDevice), the Direct3D side over it, and a Display whose short
// name is the DirectDraw 7 display's so the renderer accepts it. Texture
// formats, texture levels, the depth buffer and the display's flags are
// the test's to set.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "morvane/core/rect_list.h"
#include "morvane/display/directx7/dd7_direct3d.h"
#include "morvane/display/directx7/dd7_texture.h"
#include "morvane/display/display.h"
#include "morvane/image/image_32.h"
#include "morvane/render/render.h"
#include "support/d3d_test_device.h"
#include "support/memory_display.h"

namespace d3dtest {

inline platform::DDPIXELFORMAT argbFormat(uint32_t bits, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return rgbFormat(bits, r, g, b, a);
}
inline DD7TextureFormat format8888() { return DD7TextureFormat::describe(argbFormat(32, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF)); }
inline DD7TextureFormat format4444() { return DD7TextureFormat::describe(argbFormat(16, 0xF000, 0xF00, 0xF0, 0xF)); }
inline DD7TextureFormat format1555() { return DD7TextureFormat::describe(argbFormat(16, 0x8000, 0x7C00, 0x3E0, 0x1F)); }
inline DD7TextureFormat format565() { return DD7TextureFormat::describe(rgbFormat(16, 0xF800, 0x7E0, 0x1F)); }

class TestHost : public DD7Direct3D::Host {
public:
    explicit TestHost(int32_t width = 64, int32_t height = 64, bool depth = false,
                      platform::Direct3DDeviceConfig config = platform::hardwareDevice3D(testDeviceGuid(), "Test HAL"))
        : td(width, height, depth, false, config), screen(Image32::create(width, height)), fake(screen),
          d3d(*this) {
        // The renderer accepts only the DirectDraw 7 display.
        fake.renderName = String("DirectX7_Render");
        fake.name = String("dd7Display");
        rgb = {format565(), format1555(), format4444(), format8888()};
        platform::DDCAPS caps;
        if (depth) caps.ddsCaps.dwCaps = platform::DDSCAPS_ZBUFFER;
        d3d.renderState.setCaps(caps, config.desc);
        registerDD7Direct3D(&fake, &d3d);
        // The scene opened by the test device belongs to the display now.
        td.device->endScene();
    }
    ~TestHost() override {
        d3d.renderList.clear();
        unregisterDD7Direct3D(&fake);
        if (mask) mask->release();
        if (blank) blank->release();
        screen->release();
    }

    // What the display does after it made its device.
    void findAllowedStates() { d3d.renderState.findAllowedStates(d3d, td.device); }
    void openScene() {
        if (!td.device->inScene()) td.device->beginScene();
        DD7Direct3D::resetTileVertices();
    }
    // The checker mask of the sprites' depth pass, as the display makes it.
    void makeMask() {
        std::vector<uint32_t> checker(256 * 256);
        for (int32_t y = 0; y < 256; ++y)
            for (int32_t x = 0; x < 256; ++x) checker[size_t(y) * 256 + size_t(x)] = ((x + y) & 1) ? 0 : 0xFF000000u;
        DD7Texture* t = d3d.createTexture(checker.data(), 256, 256, 256, 23);
        ASSERT_NE(t, nullptr);
        mask = t->surface;
        mask->addRef();
        t->release();
    }
    platform::Direct3DDevice* dev() const { return td.device; }
    // The target's pixel as 0xRRGGBB.
    uint32_t pixel(int32_t x, int32_t y) const { return td.pixel(x, y); }
    // The draw calls recorded since the last clear.
    std::vector<const platform::D3DCall*> draws() const {
        std::vector<const platform::D3DCall*> out;
        for (const platform::D3DCall& c : td.device->calls())
            if (c.kind == platform::D3DCallKind::Draw || c.kind == platform::D3DCallKind::DrawIndexed) out.push_back(&c);
        return out;
    }

    Display* display() override { return &fake; }
    platform::DirectDraw* directDraw() override { return td.dd; }
    platform::Direct3DDevice* device() override { return td.device; }
    bool hasDepthBuffer() override { return td.zbuffer != nullptr; }
    Size screenSize() override { return screen->size(); }
    bool isPrimaryDisplay() override { return primary; }
    bool hasHardware3D() override { return hardware; }
    Point cursorPosition() override { return cursor; }
    Render* render() override { return fake.lastRender; }
    std::vector<DD7TextureFormat> rgbTextureFormats() override { return rgb; }
    std::vector<DD7TextureFormat> luminanceTextureFormats() override { return luminance; }
    int32_t textureQuality() override { return quality; }
    bool prefer16BitTextures() override { return prefer16; }
    platform::DirectDrawSurface* blankTexture() override { return blank; }
    platform::DirectDrawSurface* maskTexture() override { return mask; }
    bool sceneOpen() override { return td.device->inScene(); }
    void beginScene() override { openScene(); }
    void endScene() override {
        if (td.device->inScene()) td.device->endScene();
    }
    void setRenderRegion(const Point& origin, const RectList& rects) override {
        region = rects.offsetCopy(origin);
        if (Render* r = render()) region.clip(r->viewRect());
        d3d.renderList.beginFrame(&d3d, region);
    }

    TestD3DDevice td;
    Image32* screen;
    MemoryDisplay fake;
    DD7Direct3D d3d;
    std::vector<DD7TextureFormat> rgb, luminance;
    int32_t quality = 0;
    bool prefer16 = false;
    bool primary = true;
    bool hardware = true;
    Point cursor;
    platform::DirectDrawSurface* blank = nullptr;
    platform::DirectDrawSurface* mask = nullptr;
    RectList region;
};

// Which of the sixteen states the device is set to, from its stage and
// blend settings; 0 for none of them.
inline int32_t stateNow(const platform::Direct3DDrawing& d) {
    using namespace platform;
    struct Row {
        uint32_t c0, c0a1, a0, blend, src, dst, c1, c1a1;
    };
    const uint32_t S1 = D3DTOP_SELECTARG1, M = D3DTOP_MODULATE, X = D3DTOP_DISABLE, T = D3DTA_TEXTURE,
                   D = D3DTA_DIFFUSE, F = D3DTA_TFACTOR, C = D3DTA_CURRENT, SA = D3DBLEND_SRCALPHA,
                   ISA = D3DBLEND_INVSRCALPHA, O = D3DBLEND_ONE, Z = D3DBLEND_ZERO;
    const Row rows[17] = {{},
                          {S1, T, S1, 0, O, Z, X, 0},   {S1, T, S1, 1, SA, ISA, X, 0}, {S1, T, M, 1, SA, ISA, X, 0},
                          {S1, T, S1, 1, O, O, X, 0},   {M, T, S1, 0, O, Z, X, 0},     {M, T, S1, 1, SA, ISA, X, 0},
                          {M, T, M, 1, SA, ISA, X, 0},  {M, T, S1, 1, O, O, X, 0},     {M, T, S1, 1, SA, O, X, 0},
                          {S1, D, X, 0, 0, 0, X, 0},    {S1, D, X, 1, O, O, X, 0},     {M, F, S1, 1, SA, ISA, X, 0},
                          {S1, D, S1, 1, SA, ISA, X, 0}, {M, T, S1, 1, O, O, S1, C},   {S1, T, S1, 1, O, O, M, T},
                          {S1, T, S1, 1, O, O, S1, T}};
    for (int32_t k = 1; k <= 16; ++k) {
        const Row& r = rows[k];
        const bool blend = d.renderStateValue(D3DRENDERSTATE_ALPHABLENDENABLE) != 0;
        if (d.stageStateValue(0, D3DTSS_COLOROP) != r.c0 || d.stageStateValue(0, D3DTSS_COLORARG1) != r.c0a1 ||
            d.stageStateValue(0, D3DTSS_ALPHAOP) != r.a0 || blend != (r.blend != 0) ||
            d.stageStateValue(1, D3DTSS_COLOROP) != r.c1)
            continue;
        if (r.c1 != X && d.stageStateValue(1, D3DTSS_COLORARG1) != r.c1a1) continue;
        if (blend && (d.renderStateValue(D3DRENDERSTATE_SRCBLEND) != r.src ||
                      d.renderStateValue(D3DRENDERSTATE_DESTBLEND) != r.dst))
            continue;
        return k;
    }
    return 0;
}

// A validator that refuses exactly the listed states.
inline std::function<platform::HRESULT(const platform::Direct3DDrawing&)> refuseStates(std::vector<int32_t> states) {
    return [states](const platform::Direct3DDrawing& d) {
        const int32_t k = stateNow(d);
        for (int32_t s : states)
            if (s == k) return platform::D3DERR_CONFLICTINGRENDERSTATE;
        return platform::DD_OK;
    };
}

}  // namespace d3dtest
