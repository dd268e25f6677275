/*
 * Puts a Direct3D 7 device into one of a fixed set of numbered drawing states and supplies the
 * matrix arithmetic for 3D work. The capabilities are read first, because the base state and the
 * trial of the states depend on them. The trial then applies each numbered state to the device and
 * records whether it passes validation. From then on a state is chosen by number, refused if it
 * failed the trial, and skipped if it is already in force. The matrix half is independent of this:
 * it builds rotations and inverses in 3 x 3 helpers and copies the results into the two matrix
 * types.
 */
#include "morvane/display/directx7/dd7_renderstate.h"

#include <cmath>
#include <cstdio>

#include "morvane/core/application.h"
#include "morvane/core/geometry.h"
#include "morvane/display/directx7/dd7_direct3d.h"

using namespace platform;

namespace {

void rs(Direct3DDevice* d, D3DRENDERSTATETYPE state, uint32_t value) { d->setRenderState(state, value); }
void tss(Direct3DDevice* d, uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    d->setTextureStageState(stage, type, value);
}

// The factors are sent even with blending off; the table passes One and Zero there, which amounts
// to plain overwriting.
void blend(Direct3DDevice* d, bool on, uint32_t src, uint32_t dest) {
    rs(d, D3DRENDERSTATE_ALPHABLENDENABLE, on ? 1 : 0);
    rs(d, D3DRENDERSTATE_SRCBLEND, src);
    rs(d, D3DRENDERSTATE_DESTBLEND, dest);
}

// Direct3D stops at the first disabled stage, so turning stage 1 off also silences stage 2.
// Without this a single-stage state chosen after a dual one would still mix in the second texture.
void stageOneOff(Direct3DDevice* d) {
    tss(d, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    tss(d, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Colour then alpha of one stage of the two-stage states: first argument,
// operation, second argument (when the operation takes two).
void dualColour(Direct3DDevice* d, uint32_t stage, uint32_t op, uint32_t a1, uint32_t a2 = 0) {
    // A disabled operation reads no arguments, so the stage keeps the ones it had.
    if (op != D3DTOP_DISABLE) tss(d, stage, D3DTSS_COLORARG1, a1);
    tss(d, stage, D3DTSS_COLOROP, op);
    if (op == D3DTOP_MODULATE) tss(d, stage, D3DTSS_COLORARG2, a2);
}
// Alpha has its own operation and arguments in each stage, so a state can pass colour through
// unchanged and still multiply alpha.
void dualAlpha(Direct3DDevice* d, uint32_t stage, uint32_t op, uint32_t a1, uint32_t a2 = 0) {
    if (op != D3DTOP_DISABLE) tss(d, stage, D3DTSS_ALPHAARG1, a1);
    tss(d, stage, D3DTSS_ALPHAOP, op);
    if (op == D3DTOP_MODULATE) tss(d, stage, D3DTSS_ALPHAARG2, a2);
}

}  // namespace

// Boils the driver's and device's capability bits down to 0 or 1 flags and plain limits. Must run
// before initRenderState, which reads alphaTestGreater, and before findAllowedStates, which reads
// multiTexture.
void RenderState::setCaps(const DDCAPS& driver, const D3DDEVICEDESC7& desc) {
    const D3DPRIMCAPS& tri = desc.dpcTriCaps;
    depthBufferCaps = (driver.ddsCaps.dwCaps & DDSCAPS_ZBUFFER) ? 1 : 0;
    no2DDuring3D = (driver.dwCaps2 & DDCAPS2_NO2DDURING3DSCENE) ? 1 : 0;
    // Either source is enough: the driver's palettes or the device's textures may report the
    // alpha.
    paletteAlpha = ((driver.dwPalCaps & DDPCAPS_ALPHA) || (tri.dwTextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE)) ? 1 : 0;
    palette256 = (driver.dwPalCaps & DDPCAPS_ALLOW256) ? 1 : 0;
    palettised8Seen = 0;
    luminanceAlpha8Seen = 0;
    minTextureWidth = int32_t(desc.dwMinTextureWidth);
    maxTextureWidth = int32_t(desc.dwMaxTextureWidth);
    minTextureHeight = int32_t(desc.dwMinTextureHeight);
    maxTextureHeight = int32_t(desc.dwMaxTextureHeight);
    maxAspectRatio = int32_t(desc.dwMaxTextureAspectRatio);
    maxBlendStages = desc.wMaxTextureBlendStages;
    maxSimultaneousTextures = desc.wMaxSimultaneousTextures;
    multiTexture = desc.wMaxSimultaneousTextures > 1 ? 1 : 0;
    zBufferlessHSR = (tri.dwRasterCaps & D3DPRASTERCAPS_ZBUFFERLESSHSR) ? 1 : 0;
    fogTable = (tri.dwRasterCaps & D3DPRASTERCAPS_FOGTABLE) ? 1 : 0;
    fogVertex = (tri.dwRasterCaps & D3DPRASTERCAPS_FOGVERTEX) ? 1 : 0;
    // Also set when other sizes are allowed only under conditions, so such a device is treated as
    // taking powers of two only.
    powerOfTwoOnly = (tri.dwTextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL)) ? 1 : 0;
    squareOnly = (tri.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) ? 1 : 0;
    cullNone = (tri.dwMiscCaps & D3DPMISCCAPS_CULLNONE) ? 1 : 0;
    cullCW = (tri.dwMiscCaps & D3DPMISCCAPS_CULLCW) ? 1 : 0;
    cullCCW = (tri.dwMiscCaps & D3DPMISCCAPS_CULLCCW) ? 1 : 0;
    srcBlendSrcAlpha = (tri.dwSrcBlendCaps & D3DPBLENDCAPS_SRCALPHA) ? 1 : 0;
    destBlendInvSrcAlpha = (tri.dwDestBlendCaps & D3DPBLENDCAPS_INVSRCALPHA) ? 1 : 0;
    shadeAlpha = (tri.dwShadeCaps & 0xF000) ? 1 : 0;
    shadeAlphaGouraudBlend = (tri.dwShadeCaps & D3DPSHADECAPS_ALPHAGOURAUDBLEND) ? 1 : 0;
    shadeColorGouraudRGB = (tri.dwShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB) ? 1 : 0;
    shadeColorGouraudMono = (tri.dwShadeCaps & D3DPSHADECAPS_COLORGOURAUDMONO) ? 1 : 0;
    magPoint = (tri.dwTextureFilterCaps & D3DPTFILTERCAPS_MAGFPOINT) ? 1 : 0;
    magLinear = (tri.dwTextureFilterCaps & D3DPTFILTERCAPS_MAGFLINEAR) ? 1 : 0;
    minPoint = (tri.dwTextureFilterCaps & D3DPTFILTERCAPS_MINFPOINT) ? 1 : 0;
    minLinear = (tri.dwTextureFilterCaps & D3DPTFILTERCAPS_MINFLINEAR) ? 1 : 0;
    alphaTestGreater = (tri.dwAlphaCmpCaps & D3DPCMPCAPS_GREATER) ? 1 : 0;
}

// Sets the full base state that the numbered states build on. They change only blending, the
// texture factor and the stage operations and arguments, so whatever else they rely on, such as
// filters, culling and the alpha test, comes from here.
void RenderState::initRenderState(Direct3DDevice* d) {
    debugTrace("    initRenderState\n");
    // The device no longer matches any numbered state, so the next select must apply its state in
    // full.
    current = 0;
    rs(d, D3DRENDERSTATE_ANTIALIAS, 0);
    rs(d, D3DRENDERSTATE_TEXTUREPERSPECTIVE, 0);
    rs(d, D3DRENDERSTATE_ZENABLE, 0);
    rs(d, D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID);
    rs(d, D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    rs(d, D3DRENDERSTATE_ZWRITEENABLE, 0);
    // With the reference of 0 set below, GREATER drops pixels whose alpha is exactly 0 and keeps
    // those at 1 and above. A device without that comparison gets ALWAYS, which drops nothing.
    if (alphaTestGreater) {
        debugTrace("    Alpha test capable\n");
        rs(d, D3DRENDERSTATE_ALPHATESTENABLE, 1);
        rs(d, D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
    } else {
        rs(d, D3DRENDERSTATE_ALPHATESTENABLE, 0);
        rs(d, D3DRENDERSTATE_ALPHAFUNC, D3DCMP_ALWAYS);
    }
    rs(d, D3DRENDERSTATE_ALPHAREF, 0);
    rs(d, D3DRENDERSTATE_LASTPIXEL, 1);
    rs(d, D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    rs(d, D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    // Both windings are drawn, so the order of a triangle's corners does not matter.
    rs(d, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    rs(d, D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    rs(d, D3DRENDERSTATE_DITHERENABLE, 1);
    rs(d, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    rs(d, D3DRENDERSTATE_FOGENABLE, 0);
    rs(d, D3DRENDERSTATE_SPECULARENABLE, 0);
    rs(d, D3DRENDERSTATE_STIPPLEDALPHA, 0);
    rs(d, D3DRENDERSTATE_EDGEANTIALIAS, 0);
    rs(d, D3DRENDERSTATE_COLORKEYENABLE, 0);
    rs(d, D3DRENDERSTATE_ZBIAS, 0);
    rs(d, D3DRENDERSTATE_RANGEFOGENABLE, 0);
    rs(d, D3DRENDERSTATE_STENCILENABLE, 0);
    rs(d, D3DRENDERSTATE_STENCILFUNC, D3DCMP_ALWAYS);
    rs(d, D3DRENDERSTATE_TEXTUREFACTOR, 0);
    rs(d, D3DRENDERSTATE_WRAP0, 0);
    // The device does no clipping of its own in this state; triangles that cross a clip rectangle
    // have to be cut before they are drawn.
    rs(d, D3DRENDERSTATE_CLIPPING, 0);
    // Vertices arrive already transformed and coloured, so their diffuse colour is used as it
    // stands.
    rs(d, D3DRENDERSTATE_LIGHTING, 0);
    rs(d, D3DRENDERSTATE_EXTENTS, 0);
    rs(d, D3DRENDERSTATE_AMBIENT, 0xFF202020u);
    rs(d, D3DRENDERSTATE_COLORVERTEX, 1);
    rs(d, D3DRENDERSTATE_LOCALVIEWER, 0);
    rs(d, D3DRENDERSTATE_NORMALIZENORMALS, 0);
    rs(d, D3DRENDERSTATE_COLORKEYBLENDENABLE, 0);
    rs(d, D3DRENDERSTATE_VERTEXBLEND, 0);
    rs(d, D3DRENDERSTATE_CLIPPLANEENABLE, 0);
    d->setTexture(0, nullptr);
    tss(d, 0, D3DTSS_TEXCOORDINDEX, 0);
    // Stage 1 reads the second pair of texture coordinates, the u1 and v1 of the dual-textured
    // vertex.
    tss(d, 1, D3DTSS_TEXCOORDINDEX, 1);
    tss(d, 2, D3DTSS_TEXCOORDINDEX, 1);
    tss(d, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    tss(d, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    tss(d, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    tss(d, 0, D3DTSS_MINFILTER, D3DTFN_POINT);
    tss(d, 0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    tss(d, 0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    tss(d, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    tss(d, 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    tss(d, 0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    tss(d, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    tss(d, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    tss(d, 1, D3DTSS_MINFILTER, D3DTFN_POINT);
    tss(d, 1, D3DTSS_MAGFILTER, D3DTFG_POINT);
    tss(d, 1, D3DTSS_MIPFILTER, D3DTFP_NONE);
    tss(d, 2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    tss(d, 2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Restores the part of the base state that drawing is likely to have disturbed. Filters,
// coordinate sets, the alpha test and the texture factor are not touched, so initRenderState must
// have run on the device before.
void RenderState::resetRenderState(Direct3DDevice* d) {
    debugTrace("    resetRenderState\n");
    current = 0;
    rs(d, D3DRENDERSTATE_ZENABLE, 0);
    rs(d, D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    rs(d, D3DRENDERSTATE_ZWRITEENABLE, 0);
    rs(d, D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    rs(d, D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    rs(d, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    rs(d, D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    rs(d, D3DRENDERSTATE_DITHERENABLE, 1);
    rs(d, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    rs(d, D3DRENDERSTATE_COLORKEYENABLE, 0);
    rs(d, D3DRENDERSTATE_ZBIAS, 0);
    rs(d, D3DRENDERSTATE_CLIPPING, 0);
    rs(d, D3DRENDERSTATE_LIGHTING, 0);
    rs(d, D3DRENDERSTATE_COLORVERTEX, 1);
    rs(d, D3DRENDERSTATE_COLORKEYBLENDENABLE, 0);
    d->setTexture(0, nullptr);
    // Unlike initRenderState this also releases stage 1, where findAllowedStates binds its blank
    // texture.
    d->setTexture(1, nullptr);
    tss(d, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    tss(d, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    tss(d, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    tss(d, 0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    tss(d, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    tss(d, 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    tss(d, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    tss(d, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    tss(d, 2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    tss(d, 2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

namespace {

// States 1 to 13 use stage 0 alone: its colour, the blending, its alpha; a
// second argument is set only for a modulation, and a disabled alpha takes none.
struct SingleStage {
    uint32_t colourOp, colourArg1, colourArg2;
    bool blendOn;
    uint32_t srcBlend, destBlend;
    uint32_t alphaOp, alphaArg1, alphaArg2;
};

// Short names for the table below and for the dual states in apply. C is the result of the stage
// before, which is how stage 1 gets at what stage 0 produced.
constexpr uint32_t T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_CURRENT, F = D3DTA_TFACTOR;
constexpr uint32_t Sel = D3DTOP_SELECTARG1, Mod = D3DTOP_MODULATE, Off = D3DTOP_DISABLE;
constexpr uint32_t One = D3DBLEND_ONE, Zero = D3DBLEND_ZERO, SrcA = D3DBLEND_SRCALPHA, InvSrcA = D3DBLEND_INVSRCALPHA;

// One row per state in numeric order, so a new state needs its row at the matching place. The 0 in
// an argument column is a filler that is not sent, because second arguments go out only with Mod
// and alpha arguments not at all with Off.
constexpr SingleStage singleStages[RenderState::shadeVAlpha] = {
    {Sel, T, 0, false, One, Zero, Sel, T, 0},      // tex (alpha: see apply)
    {Sel, T, 0, true, SrcA, InvSrcA, Sel, T, 0},   // texA
    {Sel, T, 0, true, SrcA, InvSrcA, Mod, T, D},   // texGA
    {Sel, T, 0, true, One, One, Sel, T, 0},        // texAdd
    {Mod, T, D, false, One, Zero, Sel, T, 0},      // gtex
    {Mod, T, D, true, SrcA, InvSrcA, Sel, T, 0},   // gtexA
    {Mod, T, D, true, SrcA, InvSrcA, Mod, T, D},   // gtexGA
    {Mod, T, D, true, One, One, Sel, T, 0},        // gtexAdd
    {Mod, T, D, true, SrcA, One, Sel, T, 0},       // gtexAddAlpha
    {Sel, D, 0, false, One, Zero, Off, 0, 0},      // shade (blend: see apply)
    {Sel, D, 0, true, One, One, Off, 0, 0},        // shadeAdd
    {Mod, F, D, true, SrcA, InvSrcA, Sel, T, 0},   // shadeFAlpha
    {Sel, D, 0, true, SrcA, InvSrcA, Sel, D, 0},   // shadeVAlpha
};

void applySingleStage(Direct3DDevice* d, int32_t state) {
    // The first state is 1 and the first row 0: gtexGA, state 7, takes row 6, which multiplies
    // texture by diffuse in both colour and alpha.
    const SingleStage& s = singleStages[state - RenderState::tex];
    // The factor is multiplied into the diffuse colour, and its white leaves that colour
    // unchanged. The base state sets the factor to 0, which would turn everything black.
    if (state == RenderState::shadeFAlpha) rs(d, D3DRENDERSTATE_TEXTUREFACTOR, 0x80FFFFFFu);
    tss(d, 0, D3DTSS_COLOROP, s.colourOp);
    tss(d, 0, D3DTSS_COLORARG1, s.colourArg1);
    if (s.colourOp == Mod) tss(d, 0, D3DTSS_COLORARG2, s.colourArg2);
    if (state == RenderState::shade) {
        // Blending off; the factors are left as they were.
        rs(d, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    } else {
        blend(d, s.blendOn, s.srcBlend, s.destBlend);
    }
    if (state == RenderState::tex) {
        // The alpha argument is left as it was; the texture goes into the
        // colour argument a second time.
        tss(d, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        tss(d, 0, D3DTSS_COLORARG1, T);
    } else {
        tss(d, 0, D3DTSS_ALPHAOP, s.alphaOp);
        if (s.alphaOp != Off) {
            tss(d, 0, D3DTSS_ALPHAARG1, s.alphaArg1);
            if (s.alphaOp == Mod) tss(d, 0, D3DTSS_ALPHAARG2, s.alphaArg2);
        }
    }
    // Comes with every single-stage state, since a dual state may have been in force before.
    stageOneOff(d);
}

}  // namespace

// Sends the state without looking at allowed or current; select does both checks, while
// findAllowedStates needs it unchecked. A number outside the known states changes nothing.
void RenderState::apply(Direct3DDevice* d, int32_t state) {
    if (state >= tex && state <= shadeVAlpha) {
        applySingleStage(d, state);
        return;
    }
    switch (state) {
    // The three dual states all multiply the alphas of both textures and add the colour to the
    // screen. As the blend factors are One and One, that alpha does not scale the colour; it
    // matters to the alpha test, which drops a pixel when either texture's alpha is 0. Here the
    // colour is texture 0 times diffuse, and stage 1 passes it on.
    case dualAlpha1:
        dualColour(d, 0, D3DTOP_MODULATE, T, D);
        dualAlpha(d, 0, D3DTOP_SELECTARG1, T);
        dualColour(d, 1, D3DTOP_SELECTARG1, C);
        dualAlpha(d, 1, D3DTOP_MODULATE, T, C);
        blend(d, true, D3DBLEND_ONE, D3DBLEND_ONE);
        break;
    // The colour is texture 1 times diffuse; texture 0 contributes only its alpha, as stage 1 does
    // not read the colour stage 0 selected.
    case dualAlpha2:
        dualColour(d, 0, D3DTOP_SELECTARG1, T);
        dualAlpha(d, 0, D3DTOP_SELECTARG1, T);
        dualColour(d, 1, D3DTOP_MODULATE, T, D);
        dualAlpha(d, 1, D3DTOP_MODULATE, T, C);
        dualColour(d, 2, D3DTOP_DISABLE, 0);
        dualAlpha(d, 2, D3DTOP_DISABLE, 0);
        blend(d, true, D3DBLEND_ONE, D3DBLEND_ONE);
        break;
    // The colour is texture 1 alone, so the vertex colour has no effect; a fallback for it must
    // come from the caller's choice of state.
    case dualAlpha3:
        dualColour(d, 0, D3DTOP_SELECTARG1, T);
        dualAlpha(d, 0, D3DTOP_SELECTARG1, T);
        dualColour(d, 1, D3DTOP_SELECTARG1, T);
        dualAlpha(d, 1, D3DTOP_MODULATE, T, C);
        blend(d, true, D3DBLEND_ONE, D3DBLEND_ONE);
        break;
    default: break;
    }
}

// Tries each state on the real device, since capability bits alone do not tell which combinations
// of stages work together. Runs inside a scene of its own and ends in the reset state, with
// current at 0.
void RenderState::findAllowedStates(DD7Direct3D& display, Direct3DDevice* d) {
    display.host().beginScene();
    initRenderState(d);
    // Validation judges the stages together with the textures bound to them, so a blank one stands
    // in for real images. Stage 1 gets it only when the device can use two at once.
    if (DirectDrawSurface* blank = display.host().blankTexture(); blank) {
        d->setTexture(0, blank);
        if (multiTexture) {
            debugTrace("    dual texture possible\n");
            d->setTexture(1, blank);
        }
    }
    for (int32_t k = 1; k <= stateCount; ++k) {
        // Goes through apply rather than select, because select would refuse states whose allowed
        // entry is not yet set.
        apply(d, k);
        uint32_t passes = 0;
        allowed[k] = succeeded(d->validateDevice(&passes)) ? 1 : 0;
    }
    char text[512];
    std::snprintf(text, sizeof text,
                  "    Allowed render states:\n     tex %d, tex A %d, tex gA %d, tex add %d\n     gtex %d gtex A %d "
                  "gtex gA %d, gtex add %d, gtex add alpha %d\n     shade %d, shade add %d, shade falpha %d, shade "
                  "valpha %d\n     dual alpha v1 %d, v2 %d, v3 %d\n",
                  allowed[1], allowed[2], allowed[3], allowed[4], allowed[5], allowed[6], allowed[7], allowed[8],
                  allowed[9], allowed[10], allowed[11], allowed[12], allowed[13], allowed[14], allowed[15], allowed[16]);
    debugTrace(text);
    resetRenderState(d);
    display.host().endScene();
}

// Returns true for failure: the state is out of range or was not allowed, and both the device and
// current stay as they were. False means the state is in force or, for 0, that the current one was
// forgotten.
bool RenderState::select(Direct3DDevice* d, int32_t k) {
    // Saves the device calls when nothing changes. This holds only while state changes go through
    // here; code that sets these states directly must select 0 afterwards.
    if (k == current) return false;
    if (k == 0) {
        current = 0;
        return false;
    }
    // The range is tested first so that allowed is not read outside its entries.
    if (k < 0 || k > stateCount || !allowed[k]) return true;
    apply(d, k);
    current = k;
    return false;
}

// ---- Matrix4

Matrix4 Matrix4::perspective(float width, float height, float nearZ, float farZ) {
    // Made for row vectors, with width and height measured at the near plane. Depth nearZ maps to
    // 0 and farZ to 1 after the division by w, which is the old z. With nearZ 1 and farZ 101 the
    // two depth entries are 1.01 and -1.01: z = 1 gives 0, and z = 101 gives 101 / 101 = 1. The
    // two depths must differ.
    Matrix4 p;
    for (float& e : p.m) e = 0.0f;
    p.at(0, 0) = 2.0f * nearZ / width;
    p.at(1, 1) = 2.0f * nearZ / height;
    p.at(2, 2) = farZ / (farZ - nearZ);
    p.at(2, 3) = 1.0f;
    p.at(3, 2) = -nearZ * farZ / (farZ - nearZ);
    return p;
}

namespace {

// Inverts the 3 x 3 held in rows of three at the given stride, through the
// cofactors over the determinant; false for a singular one.
bool invert3(float* a, int stride) {
    // The stride lets one routine work in place on both matrix types: 4 skips the fourth column of
    // a Matrix4, 3 suits a packed Matrix3.
    auto e = [&](int r, int c) -> float& { return a[r * stride + c]; };
    float c00 = e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1);
    float c01 = e(1, 2) * e(2, 0) - e(1, 0) * e(2, 2);
    float c02 = e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0);
    float det = e(0, 0) * c00 + e(0, 1) * c01 + e(0, 2) * c02;
    // Nothing has been written yet, so a refused matrix is left intact.
    if (det == 0.0f || !std::isfinite(det)) return false;
    // Built apart from the source, because e refers to the numbers being replaced and each entry
    // needs several old ones. For a diagonal of 2, 4, 5 the determinant is 40 and the first entry
    // 20 / 40 = 0.5.
    float inv[3][3] = {
        {c00, e(0, 2) * e(2, 1) - e(0, 1) * e(2, 2), e(0, 1) * e(1, 2) - e(0, 2) * e(1, 1)},
        {c01, e(0, 0) * e(2, 2) - e(0, 2) * e(2, 0), e(0, 2) * e(1, 0) - e(0, 0) * e(1, 2)},
        {c02, e(0, 1) * e(2, 0) - e(0, 0) * e(2, 1), e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0)},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) e(r, c) = inv[r][c] / det;
    return true;
}

// Rows are laid out for row vectors: a quarter turn about axis 2 takes (1, 0, 0) to (0, 1, 0). Any
// axis other than 0 or 1 counts as 2, so callers check the range.
void axisRotation(float out[3][3], float angle, int32_t axis) {
    float c = std::cos(angle), s = std::sin(angle);
    float x[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
    float y[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    float z[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
    const float(*src)[3] = axis == 0 ? x : axis == 1 ? y : z;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) out[r][k] = src[r][k];
}

void multiply3(float out[3][3], const float a[3][3], const float b[3][3]) {
    // The product is gathered here first so that out may be one of the factors, as in euler3's
    // second multiplication.
    float t[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = t[r][c];
}

// The result is a rotation only for a quaternion of length 1; nothing here normalises it. (0, 0,
// 0, 1) gives the identity.
void quaternion3(float out[3][3], float x, float y, float z, float w) {
    out[0][0] = 1 - 2 * (y * y + z * z);
    out[0][1] = 2 * (x * y - z * w);
    out[0][2] = 2 * (x * z + y * w);
    out[1][0] = 2 * (x * y + z * w);
    out[1][1] = 1 - 2 * (x * x + z * z);
    out[1][2] = 2 * (y * z - x * w);
    out[2][0] = 2 * (x * z - y * w);
    out[2][1] = 2 * (y * z + x * w);
    out[2][2] = 1 - 2 * (x * x + y * y);
}

// Three axis rotations multiplied in the order given.
void euler3(float out[3][3], int32_t first, float a, int32_t second, float b, int32_t third, float c) {
    float r1[3][3], r2[3][3], r3[3][3];
    axisRotation(r1, a, first);
    axisRotation(r2, b, second);
    axisRotation(r3, c, third);
    // With row vectors the leftmost factor acts first, so the rotations take effect in the order
    // of the arguments.
    multiply3(out, r1, r2);
    multiply3(out, out, r3);
}

// The whole matrix is replaced, so any translation it held is lost.
void setUpper(Matrix4& m, const float r[3][3]) {
    m = Matrix4();
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) m.at(i, k) = r[i][k];
}

// Writes only the nine rotation numbers; the translation is the caller's concern.
void setRotation(Matrix3& m, const float r[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) m.m[3 * i + k] = r[i][k];
}

}  // namespace

// Returns 0 when inverted, or -1 with the matrix unchanged when its last column is not 0, 0, 0, 1
// within 0.0001 or its 3 x 3 part is singular.
int32_t Matrix4::inverseAffine() {
    if (std::fabs(at(3, 3) - 1.0f) > 0.0001f || std::fabs(at(0, 3)) > 0.0001f || std::fabs(at(1, 3)) > 0.0001f ||
        std::fabs(at(2, 3)) > 0.0001f)
        return -1;
    Matrix4 inv = *this;
    // A singular rotation part cannot be inverted; the matrix stays.
    if (!invert3(inv.m, 4)) return -1;
    float t[3] = {at(3, 0), at(3, 1), at(3, 2)};
    // The old translation is sent through the inverted 3 x 3 part and negated. A scale of 2 with
    // translation 6 becomes 0.5 with -3: the point 1 goes to 8, and 8 comes back as 4 - 3 = 1.
    for (int c = 0; c < 3; ++c) inv.at(3, c) = -(t[0] * inv.at(0, c) + t[1] * inv.at(1, c) + t[2] * inv.at(2, c));
    // Made exact again, so the small deviation the test above tolerates does not build up over
    // repeated inversions.
    inv.at(0, 3) = inv.at(1, 3) = inv.at(2, 3) = 0.0f;
    inv.at(3, 3) = 1.0f;
    *this = inv;
    return 0;
}

// Scales the matrix so that its last entry is 1. The result -1 means that it was already there
// within 0.00001 and nothing was changed.
int32_t Matrix4::divideByW() {
    float w = at(3, 3);
    if (std::fabs(w - 1.0f) < 0.00001f) return -1;
    for (int i = 0; i < 15; ++i) m[i] /= w;
    m[15] = 1.0f;
    return 0;
}

// An axis outside 0 to 2 leaves the matrix as it was.
void Matrix4::rotation(float angle, int32_t axis) {
    if (axis < 0 || axis > 2) return;
    float r[3][3];
    axisRotation(r, angle, axis);
    setUpper(*this, r);
}

void Matrix4::fromQuaternion(float x, float y, float z, float w) {
    float r[3][3];
    quaternion3(r, x, y, z, w);
    setUpper(*this, r);
}

// The arguments come as x, y, z, but the turn about y acts first, then x, then z.
void Matrix4::fromEulerYXZ(float x, float y, float z) {
    float r[3][3];
    euler3(r, 1, y, 0, x, 2, z);
    setUpper(*this, r);
}

// Copied row for row without transposing, since Direct3D 7 also uses row vectors with the
// translation in the last row.
D3DMATRIX Matrix4::toD3D() const {
    D3DMATRIX d;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) d.m[r][c] = at(r, c);
    return d;
}

// The translation is cleared before the axis is checked, so an axis outside 0 to 2 keeps only the
// rotation numbers.
void matrix3Rotation(Matrix3& m, float angle, int32_t axis) {
    m.translation = Vec3();
    if (axis < 0 || axis > 2) return;
    float r[3][3];
    axisRotation(r, angle, axis);
    setRotation(m, r);
}

void matrix3Inverse(Matrix3& m) {
    invert3(m.m, 3);
    m.translation = Vec3(-m.translation.x, -m.translation.y, -m.translation.z);
}
