/*
 * Links each DD7Display to a DD7Direct3D of its own, kept in a static map keyed by the display's
 * address. Hooks that need that side look it up and make it on first use, so it does not matter
 * which call comes first. Control goes from the display through the hooks into the Direct3D side,
 * and the side reads the display's state back through a host adapter that holds only a reference.
 * The entry must therefore go, through displayDestroyed, before the display itself does.
 */
#include "morvane/display/directx7/dd7_display3d.h"

#include <map>
#include <memory>

#include "morvane/display/directx7/dd7_direct3d.h"
#include "morvane/display/directx7/dd7_display.h"
#include "morvane/display/directx7/dd7_init.h"
#include "morvane/display/directx7/dd7_texture.h"
#include "morvane/font/font_manager.h"
#include "morvane/image/image.h"
#include "morvane/render/DirectX7_Render/dx7_render.h"

using namespace platform;

namespace {

// The lowest set bits become the shifts unchanged, so an empty mask keeps 32, which the packing in
// writeBlock takes as a channel to leave out.
DD7TextureFormat convert(const DD7Display::TextureFormat& f) {
    DD7TextureFormat t;
    t.format = f.format;
    t.bytesPerPixel = uint32_t(f.bytesPerPixel);
    t.redBits = uint32_t(f.redBits);
    t.greenBits = uint32_t(f.greenBits);
    t.blueBits = uint32_t(f.blueBits);
    t.alphaBits = uint32_t(f.alphaBits);
    t.redShift = uint32_t(f.redLow);
    t.greenShift = uint32_t(f.greenLow);
    t.blueShift = uint32_t(f.blueLow);
    t.alphaShift = uint32_t(f.alphaLow);
    return t;
}

// What the Direct3D side needs of a DirectDraw 7 display.
class DisplayHost : public DD7Direct3D::Host {
public:
    // Nothing is cached here: each call asks the display again, so a device or surface that was
    // rebuilt is seen at once.
    explicit DisplayHost(DD7Display& display) : d_(display) {}
    Display* display() override { return &d_; }
    DirectDraw* directDraw() override { return d_.directDraw(); }
    Direct3DDevice* device() override { return d_.d3dDevice(); }
    bool hasDepthBuffer() override { return d_.zBuffer() != nullptr; }
    // Without a screen image the size is 0 x 0 rather than an error.
    Size screenSize() override {
        Image* s = d_.screenImage();
        return s ? s->size() : Size{0, 0};
    }
    bool isPrimaryDisplay() override { return d_.device() && d_.device()->isPrimary; }
    bool hasHardware3D() override { return d_.device() && d_.device()->has3D && d_.device()->hardware; }
    Point cursorPosition() override { return d_.cursorPosition(); }
    Render* render() override { return d_.render(); }
    // Builds a new vector on each call, so a caller that keeps a pointer to an entry must keep the
    // vector too.
    std::vector<DD7TextureFormat> rgbTextureFormats() override {
        std::vector<DD7TextureFormat> out;
        for (const DD7Display::TextureFormat& f : d_.rgbTextureFormats()) out.push_back(convert(f));
        return out;
    }
    std::vector<DD7TextureFormat> luminanceTextureFormats() override {
        std::vector<DD7TextureFormat> out;
        for (const DD7Display::TextureFormat& f : d_.luminanceTextureFormats()) out.push_back(convert(f));
        return out;
    }
    int32_t textureQuality() override { return d_.textureQuality(); }
    bool prefer16BitTextures() override { return d_.prefer16BitTextures(); }
    DirectDrawSurface* blankTexture() override { return d_.blankTexture(); }
    DirectDrawSurface* maskTexture() override { return d_.checkerTexture(); }
    bool sceneOpen() override { return d_.sceneOpen(); }
    void beginScene() override { d_.beginScene(); }
    void endScene() override { d_.endScene(); }
    void setRenderRegion(const Point& origin, const RectList& rects) override { d_.setRenderRegion(origin, rects); }

private:
    DD7Display& d_;
};

// The host is declared first because direct3D is constructed from it; members are destroyed in
// reverse, so the host also outlives direct3D.
struct Side {
    explicit Side(DD7Display& display) : host(display), direct3D(host) {}
    DisplayHost host;
    DD7Direct3D direct3D;
};

// The sides are held by pointer so that the address given to registerDD7Direct3D belongs to a heap
// object that never moves.
std::map<DD7Display*, std::unique_ptr<Side>>& sides() {
    static std::map<DD7Display*, std::unique_ptr<Side>> s;
    return s;
}

// A side made late, after the display already has its device, takes the capabilities from that
// device here; otherwise they arrive through the setCaps hook.
Side& sideOf(DD7Display& display) {
    std::unique_ptr<Side>& side = sides()[&display];
    if (!side) {
        side = std::make_unique<Side>(display);
        registerDD7Direct3D(&display, &side->direct3D);
        if (DD7DisplayDevice* device = display.device())
            side->direct3D.renderState.setCaps(device->halCaps, device->d3dDesc);
    }
    return *side;
}

class Hooks : public DD7Direct3DHooks {
public:
    void setCaps(DD7Display& display, const DDCAPS& caps, const D3DDEVICEDESC7& desc) override {
        RenderState& rs = sideOf(display).direct3D.renderState;
        rs.current = 0;
        rs.setCaps(caps, desc);
    }
    bool wantsZBuffer(DD7Display& display) override {
        const RenderState& rs = sideOf(display).direct3D.renderState;
        return rs.depthBufferCaps && !rs.zBufferlessHSR;
    }
    void notePalettised8(DD7Display& display) override { sideOf(display).direct3D.renderState.palettised8Seen = 1; }
    void noteLuminanceAlpha8(DD7Display& display) override {
        sideOf(display).direct3D.renderState.luminanceAlpha8Seen = 1;
    }
    D3DMATRIX perspective(float width, float height, float nearZ, float farZ) override {
        return Matrix4::perspective(width, height, nearZ, farZ).toD3D();
    }
    DirectDrawSurface* createTexture(DD7Display& display, int32_t width, int32_t height, const uint32_t* pixels,
                                     uint32_t flags) override {
        if (!pixels || width < 1 || height < 1) return nullptr;
        // Works on a copy because the texture builder may dither and pre-multiply the pixels in
        // place, and the caller's are const.
        std::vector<uint32_t> block(pixels, pixels + size_t(width) * size_t(height));
        DD7Texture* texture = sideOf(display).direct3D.createTexture(block.data(), width, width, height, flags);
        if (!texture) return nullptr;
        DirectDrawSurface* surface = texture->surface;
        // The caller gets a surface, not a texture, so the surface needs a reference of its own
        // before the texture is released. The caller must release it.
        if (surface) surface->addRef();
        texture->release();
        return surface;
    }
    void findAllowedStates(DD7Display& display) override {
        DD7Direct3D& d3d = sideOf(display).direct3D;
        if (Direct3DDevice* device = display.d3dDevice()) d3d.renderState.findAllowedStates(d3d, device);
    }
    void releaseTextures(DD7Display& display, Render* render) override {
        if (fontManager) fontManager->releaseTextures();
        // A null render or one of another kind fails the cast, and then only the fonts and the
        // render list are handled.
        if (DirectX7Render* r = dynamic_cast<DirectX7Render*>(render)) {
            r->purgeTextures();
            r->releaseSurfaces();
        }
        // Items of an unfinished frame go with the buffers they drew into.
        sideOf(display).direct3D.renderList.clear();
    }
    void restoreTextures(DD7Display& display, Render* render) override {
        if (fontManager) fontManager->restoreTextures(&display);
        if (DirectX7Render* r = dynamic_cast<DirectX7Render*>(render)) r->restoreTextures(&display);
    }
    bool flushRenderList(DD7Display& display) override {
        DD7Direct3D& d3d = sideOf(display).direct3D;
        return d3d.renderList.flush(&d3d);
    }
    void beginRenderFrame(DD7Display& display, const RectList& rects) override {
        DD7Direct3D& d3d = sideOf(display).direct3D;
        d3d.renderList.beginFrame(&d3d, rects);
    }
    void resetTileVertices(DD7Display&) override { DD7Direct3D::resetTileVertices(); }
    void clearDepth(DD7Display& display, const Rect& rect, float depth) override {
        RectList rects;
        rects.add(rect);
        sideOf(display).direct3D.clearRects(0, depth, rects, D3DCLEAR_ZBUFFER);
    }
    void displayDestroyed(DD7Display& display) override {
        // Looks in the map directly, since sideOf would create a side for a display that never had
        // one.
        auto it = sides().find(&display);
        if (it == sides().end()) return;
        // Unregister first: the registered pointer leads into the Side that the erase deletes.
        unregisterDD7Direct3D(&display);
        sides().erase(it);
    }
};

}  // namespace

DD7Direct3DHooks& dd7Direct3DSideHooks() {
    static Hooks hooks;
    return hooks;
}

DD7Direct3D* dd7Direct3DOf(DD7Display& display) { return &sideOf(display).direct3D; }
