// Map tiles drawn straight through the Direct3D device: a lit quad in two
// five-vertex halves whose middle vertices carry the diamond's corner
// lights, optionally faded with the distance from the fade centre.
#include <algorithm>

#include "morvane/core/log.h"
#include "morvane/display/directx7/dd7_direct3d.h"
#include "morvane/display/directx7/dd7_texture.h"
#include "morvane/render/render.h"

using namespace platform;

namespace {

// The shared tile vertices; every half rewrites positions, colours and
// texture coordinates.
TexturedVertex tileVertices[5];
// Whether "gtex gA" was refused when the tile state was last chosen.
bool state7Refused = false;

// Each byte is summed on its own, so a carry cannot spill into the neighbouring channel. Halves
// round down: 255 and 0 give 127.
uint32_t meanColour(uint32_t p, uint32_t q) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) out |= ((((p >> shift) & 255) + ((q >> shift) & 255)) >> 1) << shift;
    return out;
}

// Multiplying by the alpha and shifting by 8 divides by 256, not 255: a channel of 200 at alpha
// 128 gives 100, and 255 at full alpha gives 254. The result's alpha is set to 255.
uint32_t premultiplied(uint32_t c) {
    const uint32_t a = c >> 24;
    return 0xFF000000u | ((((c >> 16) & 255) * a >> 8) << 16) | ((((c >> 8) & 255) * a >> 8) << 8) |
           ((c & 255) * a >> 8);
}

// Chooses the tile state unless tiles were drawn last.
void chooseTileState(DD7Direct3D* display, Direct3DDevice* d) {
    // The render list's items write their own kinds into lastDrawKind and beginFrame zeroes it, so
    // a run of tiles selects its state once and any other item forces a new choice.
    if (lastDrawKind == 1) return;
    // select returns nonzero on refusal. The answer is kept because later tiles of the same run
    // skip this code but still need it in drawLitQuad.
    state7Refused = display->renderState.select(d, RenderState::gtexGA);
    if (state7Refused && display->renderState.select(d, RenderState::gtexA)) MV_WARNING("No render state");
    lastDrawKind = 1;
}

// Draws the two halves of a tile quad. corners: top, right, bottom, left.
// With the fade centre given, every vertex's alpha grows with its distance
// from it. ownBounds: the tile's own clipping (else the shared clip box).
void drawHalves(Direct3DDevice* d, DD7Texture* t, int32_t x, int32_t y, const uint32_t c[4],
                const float* fadeCentre, const Rect& clip, bool ownBounds) {
    const float e = t->edgeOffset;
    // The left and top edges move out by e while the right and bottom stay put: x = 10, width 64
    // and e = 0.25 give edges at 10.25 and 74.5.
    const float x0 = float(x) + 0.5f - e, y0 = float(y) + 0.5f - e;
    const float W = float(t->sourceWidth) + e, H = float(t->sourceHeight) + e;
    const float xm = x0 + W / 2, x1 = x0 + W, ym = y0 + H / 2, y1 = y0 + H;
    const float U = t->uExtent, V = t->vExtent;
    const uint32_t top = c[0], right = c[1], bottom = c[2], left = c[3];
    // A quad wholly within the clip can go to the device as it is and skip the clipper. Touching
    // the right or bottom bound already counts as outside.
    const bool inside = float(clip.left) <= x0 && x0 + W < float(clip.right) && float(clip.top) <= y0 &&
                        y0 + H < float(clip.bottom);
    ClipBox ownBox;
    ownBox.minX = float(clip.left);
    ownBox.minY = float(clip.top);
    ownBox.maxX = float(clip.right);
    ownBox.maxY = float(clip.bottom);
    d->setTexture(0, t->surface);
    for (int half = 0; half < 2; ++half) {
        // Both halves share the middle column and mirror each other, so their strips wind in
        // opposite directions and culling by winding would lose one of them.
        const float outer = half == 0 ? x0 : x1, u = half == 0 ? 0.0f : U;
        const uint32_t side = half == 0 ? left : right;
        TexturedVertex* v = tileVertices;
        // Depth and rhw are left alone here; they keep the values resetTileVertices stored.
        auto set = [](TexturedVertex& vertex, float vx, float vy, uint32_t colour, float tu, float tv) {
            vertex.x = vx;
            vertex.y = vy;
            vertex.colour = colour;
            vertex.u = tu;
            vertex.v = tv;
        };
        set(v[0], outer, y0, meanColour(top, side), u, 0.0f);
        set(v[1], xm, y0, top, U / 2, 0.0f);
        set(v[2], outer, ym, side, u, V / 2);
        set(v[3], xm, y1, bottom, U / 2, V);
        set(v[4], outer, y1, meanColour(side, bottom), u, V);
        // The alpha is the squared distance times 0.031875 and replaces the one from the corners:
        // 40 pixels away gives 51, and from about 89 pixels on it stays at 255.
        if (fadeCentre) {
            for (int i = 0; i < 5; ++i) {
                const float dx = v[i].x - fadeCentre[0], dy = v[i].y - fadeCentre[1];
                const float a = std::min(255.0f, (dx * dx + dy * dy) * 0.031875f);
                v[i].colour = (v[i].colour & 0x00FFFFFFu) | (uint32_t(a) << 24);
            }
        }
        // A tile with its own bounds is cut against ownBox and leaves the shared clip box
        // untouched; the last branch overwrites the shared box with this clip.
        if (inside)
            d->drawPrimitive(D3DPT_TRIANGLESTRIP, texturedVertexFormat, v, 5, 0);
        else if (ownBounds)
            clipTriangles(d, v, 5, ownBox);
        else
            clipTriangles(d, v, 5, &clip);
    }
}

void drawLitQuad(DD7Direct3D* display, DD7Texture* t, int32_t x, int32_t y, uint32_t corners[4], const float* fadeCentre,
                 const Rect& clip, bool ownBounds) {
    Direct3DDevice* d = display->device();
    if (!d || !t) return;
    chooseTileState(display, d);
    bool additive = false;
    // Translucent tiles need gtexGA. Where it was refused, additive drawing with premultiplied
    // colours stands in; only the top corner's alpha decides, and the caller's array is changed in
    // place.
    if ((corners[0] >> 24) < 220 && state7Refused) {
        if (!selectRenderState(display, {RenderState::gtexAddAlpha, RenderState::gtexAdd})) MV_WARNING("No render state");
        for (int i = 0; i < 4; ++i) corners[i] = premultiplied(corners[i]);
        additive = true;
    }
    drawHalves(d, t, x, y, corners, fadeCentre, clip, ownBounds);
    // lastDrawKind still says tiles, so the next tile will not select a state. The normal one has
    // to be put back here.
    if (additive && !selectRenderState(display, {RenderState::gtexGA, RenderState::gtexA}))
        MV_WARNING("No render state");
}

}  // namespace

// Has to run before the first tile is drawn, since drawHalves rewrites everything in the shared
// vertices except z and rhw.
void DD7Direct3D::resetTileVertices() {
    for (TexturedVertex& v : tileVertices) {
        v.z = 0.01f;
        v.rhw = 1.0f / 0.01f;
    }
    tileVertices[0].v = 0.0f;
    tileVertices[1].v = 0.0f;
}

// Builds one colour word per corner and hands them on in the order of the lights, which drawHalves
// reads as top, right, bottom, left. A fading tile starts with alpha 96, which makes drawLitQuad
// treat it as translucent.
void DD7Direct3D::drawTileQuad(DD7Texture* texture, const Point& position, const float blend[3], float amount,
                               const CornerLights& lights, bool fade, const Rect& clip) {
    if (!texture) return;
    uint32_t corners[4];
    for (int c = 0; c < 4; ++c) {
        const Vec3& l = lights.corner[c];
        const float light[3] = {l.x, l.y, l.z};
        uint32_t word = fade ? 96u << 24 : 0xFF000000u;
        for (int i = 0; i < 3; ++i) {
            // The amount moves the factor from 1 towards the blend colour: light 1, blend 0.5 and
            // amount 0.5 give 0.75, stored as 191. Clamping keeps a bright light from running into
            // the next channel.
            float v = light[i] * (amount * blend[i] + 1.0f - amount);
            v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
            word |= uint32_t(v * 255.0f) << (16 - 8 * i);
        }
        corners[c] = word;
    }
    const float centre[2] = {fadeCentreX, fadeCentreY};
    drawLitQuad(this, texture, position.x, position.y, corners, fade ? centre : nullptr, clip, true);
}

// Without a fade centre, a fading record gets an even alpha of 96 in place of its stored one. A
// record that crosses its clip's edge also replaces the shared clip box.
void drawTileQuadRecord(DD7Direct3D* display, const TileQuadRecord& record) {
    uint32_t corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = record.fade ? (record.corners[i] & 0x00FFFFFFu) | (96u << 24) : record.corners[i];
    drawLitQuad(display, record.texture, record.x, record.y, corners, nullptr, record.clip, false);
}
