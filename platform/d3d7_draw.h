#pragma once
// The drawing side of the Direct3D stand-in (platform/d3d7.h): render
// states, texture stages and the textures bound to them, device validation,
// clearing, and a small software rasteriser for pre-transformed vertices
// (triangle lists, strips and fans, line lists; indexed or not) with Gouraud
// colour, texture sampling (point or bilinear), texture-stage blending,
// alpha test, depth test and alpha blending. It draws into the device's
// target surface and the depth surface attached to it, so that tests read
// the pixels back from the surfaces.
//
// Rasterisation follows the device's conventions: pixel centres lie on whole
// coordinates, a pixel is covered when its centre is inside a triangle, and
// centres exactly on an edge belong to the triangle on the edge's top or left
// side. Texel centres lie at (k + 0.5) / size in texture coordinates.
//
// What the device accepts is scriptable: validateDevice checks the present
// states against the device's capabilities, then asks the validator a test
// installed (setDirect3DValidator).
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ddraw_types.h"

namespace platform {

class DirectDrawSurface;
struct Direct3DDeviceConfig;

// ---- Render states

enum D3DRENDERSTATETYPE : uint32_t {
    D3DRENDERSTATE_ANTIALIAS = 0,
    D3DRENDERSTATE_TEXTUREPERSPECTIVE,
    D3DRENDERSTATE_ZENABLE,
    D3DRENDERSTATE_FILLMODE,
    D3DRENDERSTATE_SHADEMODE,
    D3DRENDERSTATE_ZWRITEENABLE,
    D3DRENDERSTATE_ALPHATESTENABLE,
    D3DRENDERSTATE_LASTPIXEL,
    D3DRENDERSTATE_SRCBLEND,
    D3DRENDERSTATE_DESTBLEND,
    D3DRENDERSTATE_CULLMODE,
    D3DRENDERSTATE_ZFUNC,
    D3DRENDERSTATE_ALPHAREF,
    D3DRENDERSTATE_ALPHAFUNC,
    D3DRENDERSTATE_DITHERENABLE,
    D3DRENDERSTATE_ALPHABLENDENABLE,
    D3DRENDERSTATE_FOGENABLE,
    D3DRENDERSTATE_SPECULARENABLE,
    D3DRENDERSTATE_STIPPLEDALPHA,
    D3DRENDERSTATE_EDGEANTIALIAS,
    D3DRENDERSTATE_COLORKEYENABLE,
    D3DRENDERSTATE_ZBIAS,
    D3DRENDERSTATE_RANGEFOGENABLE,
    D3DRENDERSTATE_STENCILENABLE,
    D3DRENDERSTATE_STENCILFUNC,
    D3DRENDERSTATE_TEXTUREFACTOR,
    D3DRENDERSTATE_WRAP0,
    D3DRENDERSTATE_CLIPPING,
    D3DRENDERSTATE_LIGHTING,
    D3DRENDERSTATE_EXTENTS,
    D3DRENDERSTATE_AMBIENT,
    D3DRENDERSTATE_COLORVERTEX,
    D3DRENDERSTATE_LOCALVIEWER,
    D3DRENDERSTATE_NORMALIZENORMALS,
    D3DRENDERSTATE_COLORKEYBLENDENABLE,
    D3DRENDERSTATE_VERTEXBLEND,
    D3DRENDERSTATE_CLIPPLANEENABLE,
    D3DRENDERSTATE_COUNT
};

enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DCMPFUNC : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS,
    D3DCMP_EQUAL,
    D3DCMP_LESSEQUAL,
    D3DCMP_GREATER,
    D3DCMP_NOTEQUAL,
    D3DCMP_GREATEREQUAL,
    D3DCMP_ALWAYS
};
enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE,
    D3DBLEND_SRCCOLOR,
    D3DBLEND_INVSRCCOLOR,
    D3DBLEND_SRCALPHA,
    D3DBLEND_INVSRCALPHA,
    D3DBLEND_DESTALPHA,
    D3DBLEND_INVDESTALPHA,
    D3DBLEND_DESTCOLOR,
    D3DBLEND_INVDESTCOLOR
};

// ---- Texture stages

constexpr uint32_t D3DMAXTEXTURESTAGES = 8;

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 0,
    D3DTSS_COLORARG1,
    D3DTSS_COLORARG2,
    D3DTSS_ALPHAOP,
    D3DTSS_ALPHAARG1,
    D3DTSS_ALPHAARG2,
    D3DTSS_TEXCOORDINDEX,
    D3DTSS_ADDRESSU,
    D3DTSS_ADDRESSV,
    D3DTSS_MAGFILTER,
    D3DTSS_MINFILTER,
    D3DTSS_MIPFILTER,
    D3DTSS_COUNT
};

enum D3DTEXTUREOP : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1,
    D3DTOP_SELECTARG2,
    D3DTOP_MODULATE,
    D3DTOP_MODULATE2X,
    D3DTOP_MODULATE4X,
    D3DTOP_ADD
};
// Stage arguments, with two modifier bits.
constexpr uint32_t D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1, D3DTA_TEXTURE = 2, D3DTA_TFACTOR = 3,
                   D3DTA_SELECTMASK = 0x0F, D3DTA_COMPLEMENT = 0x10, D3DTA_ALPHAREPLICATE = 0x20;
enum D3DTEXTUREADDRESS : uint32_t { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP };
enum D3DTEXTUREMAGFILTER : uint32_t { D3DTFG_POINT = 1, D3DTFG_LINEAR = 2 };
enum D3DTEXTUREMINFILTER : uint32_t { D3DTFN_POINT = 1, D3DTFN_LINEAR = 2 };
enum D3DTEXTUREMIPFILTER : uint32_t { D3DTFP_NONE = 1, D3DTFP_POINT = 2, D3DTFP_LINEAR = 3 };

// ---- Drawing

enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST,
    D3DPT_LINESTRIP,
    D3DPT_TRIANGLELIST,
    D3DPT_TRIANGLESTRIP,
    D3DPT_TRIANGLEFAN
};

// Flexible vertex format bits: pre-transformed position (x, y, z, rhw), a
// diffuse colour 0xAARRGGBB, a specular colour, and 0 to 8 pairs of texture
// coordinates, all floats but the colours.
constexpr uint32_t D3DFVF_XYZRHW = 0x004, D3DFVF_DIFFUSE = 0x040, D3DFVF_SPECULAR = 0x080,
                   D3DFVF_TEXCOUNT_MASK = 0xF00, D3DFVF_TEXCOUNT_SHIFT = 8, D3DFVF_TEX1 = 0x100,
                   D3DFVF_TEX2 = 0x200;

constexpr uint32_t D3DCLEAR_TARGET = 1, D3DCLEAR_ZBUFFER = 2, D3DCLEAR_STENCIL = 4;
struct D3DRECT {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// ---- Capabilities (D3DDEVICEDESC7 and its primitive caps)

constexpr uint32_t D3DPMISCCAPS_CULLNONE = 0x10, D3DPMISCCAPS_CULLCW = 0x20, D3DPMISCCAPS_CULLCCW = 0x40;
constexpr uint32_t D3DPRASTERCAPS_DITHER = 0x1, D3DPRASTERCAPS_ZTEST = 0x10, D3DPRASTERCAPS_FOGVERTEX = 0x80,
                   D3DPRASTERCAPS_FOGTABLE = 0x100, D3DPRASTERCAPS_ZBUFFERLESSHSR = 0x8000;
constexpr uint32_t D3DPCMPCAPS_NEVER = 0x01, D3DPCMPCAPS_LESS = 0x02, D3DPCMPCAPS_EQUAL = 0x04,
                   D3DPCMPCAPS_LESSEQUAL = 0x08, D3DPCMPCAPS_GREATER = 0x10, D3DPCMPCAPS_NOTEQUAL = 0x20,
                   D3DPCMPCAPS_GREATEREQUAL = 0x40, D3DPCMPCAPS_ALWAYS = 0x80, D3DPCMPCAPS_ALL = 0xFF;
// Blend caps: bit (factor - 1) for each D3DBLEND factor.
constexpr uint32_t D3DPBLENDCAPS_ZERO = 0x001, D3DPBLENDCAPS_ONE = 0x002, D3DPBLENDCAPS_SRCCOLOR = 0x004,
                   D3DPBLENDCAPS_INVSRCCOLOR = 0x008, D3DPBLENDCAPS_SRCALPHA = 0x010,
                   D3DPBLENDCAPS_INVSRCALPHA = 0x020, D3DPBLENDCAPS_DESTALPHA = 0x040,
                   D3DPBLENDCAPS_INVDESTALPHA = 0x080, D3DPBLENDCAPS_DESTCOLOR = 0x100,
                   D3DPBLENDCAPS_INVDESTCOLOR = 0x200, D3DPBLENDCAPS_ALL = 0x3FF;
constexpr uint32_t D3DPSHADECAPS_COLORFLATMONO = 0x1, D3DPSHADECAPS_COLORFLATRGB = 0x2,
                   D3DPSHADECAPS_COLORGOURAUDMONO = 0x4, D3DPSHADECAPS_COLORGOURAUDRGB = 0x8,
                   D3DPSHADECAPS_ALPHAFLATBLEND = 0x1000, D3DPSHADECAPS_ALPHAFLATSTIPPLED = 0x2000,
                   D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x4000, D3DPSHADECAPS_ALPHAGOURAUDSTIPPLED = 0x8000;
constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1, D3DPTEXTURECAPS_POW2 = 0x2, D3DPTEXTURECAPS_ALPHA = 0x4,
                   D3DPTEXTURECAPS_SQUAREONLY = 0x20, D3DPTEXTURECAPS_ALPHAPALETTE = 0x80,
                   D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
constexpr uint32_t D3DPTFILTERCAPS_MINFPOINT = 0x100, D3DPTFILTERCAPS_MINFLINEAR = 0x200,
                   D3DPTFILTERCAPS_MAGFPOINT = 0x1000000, D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
// Texture operation caps: bit (op - 1) for each D3DTEXTUREOP.
constexpr uint32_t D3DTEXOPCAPS_DISABLE = 0x01, D3DTEXOPCAPS_SELECTARG1 = 0x02, D3DTEXOPCAPS_SELECTARG2 = 0x04,
                   D3DTEXOPCAPS_MODULATE = 0x08, D3DTEXOPCAPS_MODULATE2X = 0x10, D3DTEXOPCAPS_MODULATE4X = 0x20,
                   D3DTEXOPCAPS_ADD = 0x40, D3DTEXOPCAPS_ALL = 0x7F;

// Driver capabilities the Direct3D side reads (DDCAPS).
constexpr uint32_t DDCAPS2_NO2DDURING3DSCENE = 0x00000002;
constexpr uint32_t DDPCAPS_8BIT = 0x004, DDPCAPS_ALLOW256 = 0x040, DDPCAPS_ALPHA = 0x400;
// Surface description bits and caps of texture surfaces.
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x00020000;
constexpr uint32_t DDSCAPS_WRITEONLY = 0x00010000, DDSCAPS_MIPMAP = 0x00400000;
constexpr uint32_t DDSCAPS2_TEXTUREMANAGE = 0x00020000;
constexpr uint32_t DDLOCK_WRITEONLY = 0x00000020;

// Results of the drawing calls.
constexpr HRESULT D3DERR_NOTINBEGIN = -110, D3DERR_UNSUPPORTEDCOLOROPERATION = -111,
                  D3DERR_UNSUPPORTEDALPHAOPERATION = -112, D3DERR_UNSUPPORTEDCOLORARG = -113,
                  D3DERR_UNSUPPORTEDALPHAARG = -114, D3DERR_TOOMANYOPERATIONS = -115,
                  D3DERR_UNSUPPORTEDFACTORVALUE = -116, D3DERR_UNSUPPORTEDTEXTUREFILTER = -117,
                  D3DERR_WRONGTEXTUREFORMAT = -118, D3DERR_CONFLICTINGRENDERSTATE = -119,
                  D3DERR_TOOMANYPRIMITIVES = -120, D3DERR_INVALIDVERTEXFORMAT = -121,
                  D3DERR_INVALIDPRIMITIVETYPE = -122, D3DERR_VERTEXBUFFEROPTIMIZED = -123;

// ---- What tests see of a device

enum class D3DCallKind : uint8_t { RenderState, StageState, SetTexture, Validate, Clear, Draw, DrawIndexed };

// One vertex as drawn, whatever its format (missing parts are 0).
struct D3DDrawnVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 0.0f;
    uint32_t diffuse = 0;
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
};

// One call made on a device. RenderState: a = state, b = value. StageState:
// a = stage, b = type, c = value. SetTexture: a = stage, surface. Validate:
// a = the result. Clear: a = rectangle count, b = flags, c = colour, depth.
// Draw and DrawIndexed: a = primitive type, b = vertex format, c = vertex
// count, the vertices and (indexed) the indices.
struct D3DCall {
    D3DCallKind kind = D3DCallKind::RenderState;
    uint32_t a = 0, b = 0, c = 0;
    float depth = 0.0f;
    const DirectDrawSurface* surface = nullptr;
    std::vector<D3DDrawnVertex> vertices;
    std::vector<uint16_t> indices;
};

class Direct3DDrawing {
public:
    HRESULT setRenderState(D3DRENDERSTATETYPE state, uint32_t value);
    HRESULT getRenderState(D3DRENDERSTATETYPE state, uint32_t* value) const;
    HRESULT setTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value);
    HRESULT getTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) const;
    // Binds a texture surface to a stage (holding a reference); null unbinds.
    HRESULT setTexture(uint32_t stage, DirectDrawSurface* texture);
    // The bound surface with one more reference, or null.
    HRESULT getTexture(uint32_t stage, DirectDrawSurface** out) const;
    // Whether the device can draw with the present states in one pass.
    HRESULT validateDevice(uint32_t* passes);
    // Fills rectangles of the target (D3DCLEAR_TARGET) with the colour and of
    // the attached depth surface (D3DCLEAR_ZBUFFER) with the depth; no
    // rectangles means the whole target.
    HRESULT clear(uint32_t count, const D3DRECT* rects, uint32_t flags, uint32_t colour, float depth,
                  uint32_t stencil);
    // Only between beginScene and endScene.
    HRESULT drawPrimitive(D3DPRIMITIVETYPE type, uint32_t fvf, const void* vertices, uint32_t count,
                          uint32_t flags);
    HRESULT drawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                 const uint16_t* indices, uint32_t indexCount, uint32_t flags);

    // For tests.
    uint32_t renderStateValue(D3DRENDERSTATETYPE state) const;
    uint32_t stageStateValue(uint32_t stage, D3DTEXTURESTAGESTATETYPE type) const;
    DirectDrawSurface* boundTexture(uint32_t stage) const { return stage < D3DMAXTEXTURESTAGES ? textures_[stage] : nullptr; }
    // The calls made since recording was switched on or last cleared.
    void recordCalls(bool on) { recording_ = on; }
    const std::vector<D3DCall>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // Pixels written to the target by drawing since the device was made.
    int64_t pixelsDrawn() const { return pixelsDrawn_; }

    // The device's target, description and scene state (the device supplies them).
    virtual DirectDrawSurface* target() const = 0;
    virtual const Direct3DDeviceConfig& config() const = 0;
    virtual bool inScene() const = 0;

protected:
    Direct3DDrawing();
    // Releases the bound textures.
    virtual ~Direct3DDrawing();
    Direct3DDrawing(const Direct3DDrawing&) = delete;
    Direct3DDrawing& operator=(const Direct3DDrawing&) = delete;

private:
    struct Raster;
    HRESULT draw(D3DPRIMITIVETYPE type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                 const uint16_t* indices, uint32_t indexCount, bool indexed);
    void record(D3DCall call);
    // The first of the checks validateDevice makes that fails, else DD_OK.
    HRESULT checkCapabilities() const;

    uint32_t renderStates_[D3DRENDERSTATE_COUNT];
    uint32_t stageStates_[D3DMAXTEXTURESTAGES][D3DTSS_COUNT];
    DirectDrawSurface* textures_[D3DMAXTEXTURESTAGES] = {};
    bool recording_;
    std::vector<D3DCall> calls_;
    int64_t pixelsDrawn_ = 0;
};

// A test's say in validateDevice, asked after the capability checks pass:
// its answer is the device's. Null removes it.
void setDirect3DValidator(std::function<HRESULT(const Direct3DDrawing&)> validator);
// Whether devices made from now on record their calls (off by default).
void setDirect3DCallRecording(bool on);

}  // namespace platform
