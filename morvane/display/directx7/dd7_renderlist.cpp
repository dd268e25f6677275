/*
 * Draws sprites, boxes, rectangles, triangles, lines and text through the Direct3D device, and
 * owns the item objects that describe them. Constructing an item draws it at once and parks it on
 * the drawn chain; strings are queued instead and drawn by flush. A frame runs from beginFrame,
 * which sets up depth testing and clears, through the items to flush, which frees the parked
 * items, draws the queue and frees that too. Items share the last draw kind, the clip box and the
 * device's render state, so each sets what it needs before drawing. Triangles that may cross a
 * clip edge go through a software clipper, while upright rectangles are cut beforehand.
 */
#include "morvane/display/directx7/dd7_renderlist.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "morvane/core/log.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/directx7/dd7_direct3d.h"
#include "morvane/display/directx7/dd7_texture.h"
#include "morvane/display/display_manager.h"
#include "morvane/image/image.h"
#include "morvane/image/image_zar.h"
#include "morvane/render/DirectX7_Render/dx7_font.h"
#include "morvane/render/render.h"

using namespace platform;

// Which kind of item drew last: 0 after beginFrame, 1 for tiles, 2 to 10 for the items below.
// Tiles and strings skip choosing their render state when they find their own number, so an item
// that changes the state must write its number here.
int32_t lastDrawKind = 0;
// Replaced by each clipTriangles call that passes a rectangle and kept afterwards; a call with a
// null rectangle clips against whatever was left here.
ClipBox clipBox;
// Shared by all highlight boxes and advanced at each draw, so the boxes pulse in step with one
// another and faster the more of them are drawn.
double RenderItem_HiliteBox::phase = 0.0;

namespace {

constexpr double pi = 3.14159265358979323846;

// Bytes of a colour word moved a fraction t (as 16.16) of the way to another.
uint32_t lerpColour(uint32_t a, uint32_t b, float t) {
    const float scaled = t * 65536.0f;
    // Converting an out-of-range float to an integer is undefined, so the fraction is limited
    // first. The 64-bit type keeps the product with a byte difference from overflowing.
    const int64_t T = scaled >= 2147483647.0f ? INT32_MAX : scaled <= -2147483648.0f ? INT32_MIN : int64_t(scaled);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int64_t ca = (a >> shift) & 255, cb = (b >> shift) & 255;
        // Halfway from 0 to 255, T is 32768 and the step is 127. The shift rounds falling steps
        // downwards, so halfway from 255 to 0 also gives 127.
        const int64_t c = ca + (((cb - ca) * T) >> 16);
        // A fraction outside 0 to 1 can push the value out of a byte; the mask wraps it there so
        // that the other channels stay intact.
        out |= uint32_t(c & 255) << shift;
    }
    return out;
}

// From 10 to 30 with the bound at 15 the fraction is 0.25. An edge with almost no extent along the
// axis gets a fixed value, which avoids dividing by nearly zero.
float edgeFraction(float a, float b, float bound) {
    const float d = b - a;
    if (std::fabs(d) > 0.00001f) return (bound - a) / d;
    return d >= 0 ? 0.5f : -0.5f;
}

// rhw is not interpolated; intersectEdge derives it from the final z.
template <class V>
void interpolateCommon(V& out, const V& a, const V& b, float t) {
    out.x = a.x + t * (b.x - a.x);
    out.y = a.y + t * (b.y - a.y);
    out.z = a.z + t * (b.z - a.z);
    out.colour = lerpColour(a.colour, b.colour, t);
}

// The vertex where edge a-b meets the plane Axis = bound: colour and (for
// textured vertices) texture coordinates move along with the position.
template <class V, float V::*Axis>
void intersectEdge(V& out, const V& a, const V& b, float bound) {
    const float t = edgeFraction(a.*Axis, b.*Axis, bound);
    interpolateCommon(out, a, b, t);
    // Rounding in the fraction could leave the vertex slightly off the plane, so the exact bound
    // is written over the interpolated coordinate.
    out.*Axis = bound;
    if constexpr (std::is_same_v<V, TexturedVertex>) {
        out.u = a.u + t * (b.u - a.u);
        out.v = a.v + t * (b.v - a.v);
    }
    // Computed last, because cutting along z has just replaced the depth it depends on.
    out.rhw = 1.0f / out.z;
}

// Sutherland-Hodgman on one triangle at a time against the box's x and y
// bounds; the surviving polygon is drawn as a fan over the input vertices
// and the new ones.
template <class V, class Intersect>
void clipStripTo(Direct3DDevice* device, const V* v, int32_t n, const ClipBox& box, const Intersect* table,
                 uint32_t format) {
    if (!device || !v || n < 3) return;
    struct Plane {
        int axis;  // 0 x, 1 y
        bool isMax;
        float bound;
    };
    // axis picks the entry of the intersection table, so 0 and 1 must match its x and y functions.
    // The table's z entry is not used here.
    const Plane planes[4] = {{0, false, box.minX}, {1, false, box.minY}, {0, true, box.maxX}, {1, true, box.maxY}};
    std::vector<V> pool;
    std::vector<uint16_t> polygon, next;
    for (int32_t i = 0; i + 2 < n; ++i) {
        // The pool starts with the triangle's own vertices and grows by each crossing point, while
        // polygon holds indices into it. Vertices are taken in strip order without swapping, so
        // every second triangle has the opposite winding.
        pool.assign(v + i, v + i + 3);
        polygon = {0, 1, 2};
        for (const Plane& p : planes) {
            auto inside = [&](const V& vertex) {
                const float c = p.axis == 0 ? vertex.x : vertex.y;
                // The minimum bounds are inclusive and the maximum ones exclusive, like the
                // rectangles they come from: with bounds 0 and 100, a vertex at 0 stays and one at
                // 100 is cut.
                return p.isMax ? c < p.bound : c >= p.bound;
            };
            next.clear();
            const size_t m = polygon.size();
            // Each edge adds its end vertex if that is inside, preceded by the crossing point when
            // the edge enters. A triangle with one corner outside becomes a quad; with two corners
            // outside it stays a triangle.
            for (size_t k = 0; k < m; ++k) {
                const uint16_t cur = polygon[k], nxt = polygon[(k + 1) % m];
                const bool curIn = inside(pool[cur]), nxtIn = inside(pool[nxt]);
                if (curIn && nxtIn) {
                    next.push_back(nxt);
                } else if (curIn != nxtIn) {
                    // The new vertex is built outside the pool because push_back may move the
                    // storage that the two edge vertices are read from.
                    V made;
                    table[p.axis](made, pool[cur], pool[nxt], p.bound);
                    pool.push_back(made);
                    next.push_back(uint16_t(pool.size() - 1));
                    if (nxtIn) next.push_back(nxt);
                }
            }
            polygon.swap(next);
            // Fewer than three vertices means nothing is left of this triangle, and the remaining
            // planes could not bring it back. The next triangle of the strip is still tried.
            if (polygon.size() < 3) break;
        }
        if (polygon.size() < 3) continue;
        // Clipping a triangle against a box leaves a convex polygon, so a fan from its first
        // vertex covers it. The pool may still hold vertices that were cut away; the indices pass
        // over them.
        device->drawIndexedPrimitive(D3DPT_TRIANGLEFAN, format, pool.data(), uint32_t(pool.size()), polygon.data(),
                                     uint32_t(polygon.size()), 0);
    }
}

// The same against the program's clip box, which a given clip rectangle
// replaces first.
template <class V, class Intersect>
void clipStrip(Direct3DDevice* device, const V* v, int32_t n, const Rect* clip, const Intersect* table,
               uint32_t format) {
    if (!device || !v || n < 3) return;
    // The replacement outlives the call, so a later call without a rectangle uses these bounds.
    if (clip) {
        clipBox.minX = float(clip->left);
        clipBox.minY = float(clip->top);
        clipBox.maxX = float(clip->right);
        clipBox.maxY = float(clip->bottom);
    }
    clipStripTo(device, v, n, clipBox, table, format);
}

uint32_t colourByte(float v) {
    float scaled = v * 255.0f;
    // Written as a negated comparison so that a NaN ends up as 0 together with the negative
    // values, before any conversion to an integer.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return uint32_t(scaled);
}

// The alpha is shifted unchecked and must already be within 0 to 255, whereas the three channels
// are limited by colourByte.
uint32_t argb(uint32_t a, const float c[3]) {
    return a << 24 | colourByte(c[0]) << 16 | colourByte(c[1]) << 8 | colourByte(c[2]);
}

// Colours scaled by their alpha and made opaque, for additive drawing.
uint32_t listPremultiplied(uint32_t c) {
    // 0x80FF4000 becomes 0xFF7F2000: red 255 times 128 shifted by 8 is 127, green 64 becomes 32.
    const uint32_t a = c >> 24;
    return 0xFF000000u | ((((c >> 16) & 255) * a >> 8) << 16) | ((((c >> 8) & 255) * a >> 8) << 8) |
           ((c & 255) * a >> 8);
}

// The rectangle cut to the clip; false when nothing is left.
bool clipRect(const Rect& r, const Rect& clip, Rect& out) {
    // out is written even when the result is false, and may then have its edges crossed, so
    // callers must test the return value first. Rectangles that merely touch count as empty.
    out.left = std::max(r.left, clip.left);
    out.top = std::max(r.top, clip.top);
    out.right = std::min(r.right, clip.right);
    out.bottom = std::min(r.bottom, clip.bottom);
    return out.left < out.right && out.top < out.bottom;
}

// The corners go top-left, top-right, bottom-left, bottom-right, the order in which a four-vertex
// triangle strip fills the rectangle.
void quadVertices(TexturedVertex* q, float x0, float y0, float x1, float y1, float z, float rhw, uint32_t colour,
                  float u0, float v0, float u1, float v1) {
    q[0] = TexturedVertex{x0, y0, z, rhw, colour, u0, v0};
    q[1] = TexturedVertex{x1, y0, z, rhw, colour, u1, v0};
    q[2] = TexturedVertex{x0, y1, z, rhw, colour, u0, v1};
    q[3] = TexturedVertex{x1, y1, z, rhw, colour, u1, v1};
}

RenderState& stateOf(DD7Direct3D* display) { return display->renderState; }

}  // namespace

// Indexed by axis number, so the order x, y, z is fixed by the clipper's planes.
const IntersectTexturedEdge intersectTexturedEdge[3] = {&intersectEdge<TexturedVertex, &TexturedVertex::x>,
                                                        &intersectEdge<TexturedVertex, &TexturedVertex::y>,
                                                        &intersectEdge<TexturedVertex, &TexturedVertex::z>};
const IntersectFlatEdge intersectFlatEdge[3] = {&intersectEdge<FlatVertex, &FlatVertex::x>,
                                                &intersectEdge<FlatVertex, &FlatVertex::y>,
                                                &intersectEdge<FlatVertex, &FlatVertex::z>};

void clipTriangles(Direct3DDevice* device, const TexturedVertex* v, int32_t n, const Rect* clip) {
    clipStrip(device, v, n, clip, intersectTexturedEdge, texturedVertexFormat);
}

void clipTriangles(Direct3DDevice* device, const FlatVertex* v, int32_t n, const Rect* clip) {
    clipStrip(device, v, n, clip, intersectFlatEdge, flatVertexFormat);
}

// Clips against the given box without touching the shared one, for callers whose bounds must not
// carry over to later draws.
void clipTriangles(Direct3DDevice* device, const TexturedVertex* v, int32_t n, const ClipBox& bounds) {
    clipStripTo(device, v, n, bounds, intersectTexturedEdge, texturedVertexFormat);
}

// Tries the states in order of preference and stops at the first one the device takes. Zero
// reports that all were refused, so state 0 itself cannot usefully be put in a chain.
int32_t selectRenderState(DD7Direct3D* display, std::initializer_list<int32_t> chain) {
    for (int32_t state : chain)
        if (!display->renderState.select(display->device(), state)) return state;
    return 0;
}

// ---- The display's clearing

void DD7Direct3D::clearRects(uint32_t colour, float depth, const RectList& rects, uint32_t flags) {
    // Asking Direct3D to clear a depth buffer that is not there makes the whole clear fail, colour
    // included.
    if (!host_.hasDepthBuffer()) flags &= ~uint32_t(D3DCLEAR_ZBUFFER);
    // Clearing with no rectangles would mean the whole viewport to Direct3D, so an empty list has
    // to end here.
    if (rects.isEmpty()) return;
    Direct3DDevice* d = device();
    if (!d) return;
    std::vector<D3DRECT> all;
    all.reserve(rects.size());
    for (const Rect& r : rects) all.push_back(D3DRECT{r.left, r.top, r.right, r.bottom});
    d->clear(uint32_t(all.size()), all.data(), flags, colour, depth, 0);
}

// ---- The list

RenderList::~RenderList() { clear(); }

namespace {
void freeChain(RenderItem* item) {
    while (item) {
        // The link has to be read before the item holding it is deleted.
        RenderItem* next = item->next;
        delete item;
        item = next;
    }
}
}  // namespace

// Both chains are owned by the list, so each item must sit on just one of them; both use the same
// next field.
void RenderList::clear() {
    freeChain(drawn);
    freeChain(first);
    drawn = first = last = nullptr;
    count = 0;
}

// The newest item goes to the front. The order is irrelevant because this chain is only kept for
// freeing.
void RenderList::pushDrawn(RenderItem* item) {
    item->next = drawn;
    drawn = item;
}

// Appends at the end so that flush draws in the order of queueing and later text covers earlier
// text.
void RenderList::enqueue(RenderItem* item) {
    item->next = nullptr;
    if (last)
        last->next = item;
    else
        first = item;
    last = item;
    ++count;
}

// Must come before the frame's items, which count on the depth settings made here and on the
// cleared rectangles.
void RenderList::beginFrame(DD7Direct3D* display, const RectList& rects) {
    Direct3DDevice* d = display ? display->device() : nullptr;
    if (!d) {
        MV_FATAL("No D3D device");
        return;
    }
    if (display->host().hasDepthBuffer()) {
        // Depth is tested but not written, so items at 0.01 pass against the cleared 0.999 and
        // cover each other in drawing order. Only the sprites' mask pass turns writing on for a
        // while.
        d->setRenderState(D3DRENDERSTATE_ZENABLE, 1);
        d->setRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS);
        d->setRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
        display->clearRects(0xFF000000u, 0.999f, rects, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    } else {
        d->setRenderState(D3DRENDERSTATE_ZENABLE, 0);
        display->clearRects(0xFF000000u, 0.999f, rects, D3DCLEAR_TARGET);
    }
    // The selection of state 0 below undoes whatever the last frame left, so the remembered kind
    // must go too, or the first tile or string would skip its own choice.
    lastDrawKind = 0;
    if (display->renderState.select(d, 0)) MV_WARNING("No render state");
}

bool RenderList::flush(DD7Direct3D* display) {
    Direct3DDevice* d = display ? display->device() : nullptr;
    if (!d) {
        MV_FATAL("No 3D device");
        return false;
    }
    // These items were already drawn when they were constructed, so all that remains is to delete
    // them.
    freeChain(drawn);
    drawn = nullptr;
    count = 0;
    // On a primary display an empty queue ends here with false. Any other display carries on,
    // because it still gets its cursor mark.
    if (display->host().isPrimaryDisplay() && !first) return false;
    // Items are freed only after the whole queue has been drawn, since the loop follows their
    // links.
    for (RenderItem* item = first; item; item = item->next) item->draw(display, d);
    freeChain(first);
    first = last = nullptr;
    if (!display->host().isPrimaryDisplay()) drawCursorMark(display);
    // A negative pause switches the delay off.
    if (flushPauseMs >= 0) sleepMs(uint32_t(flushPauseMs));
    return true;
}

// Drawn after the queue so that it lies on top. It marks the cursor with a small white triangle
// whose tip is the cursor position.
void RenderList::drawCursorMark(DD7Direct3D* display) {
    Direct3DDevice* d = display ? display->device() : nullptr;
    if (!d) {
        MV_FATAL("No 3D device");
        return;
    }
    const Point c = display->host().cursorPosition();
    const float cx = float(c.x), cy = float(c.y);
    const FlatVertex mark[3] = {{cx, cy, 0.01f, 100.0f, 0xFFFFFFFFu},
                                {cx + 12, cy + 8, 0.01f, 100.0f, 0xFFFFFFFFu},
                                {cx + 8, cy + 12, 0.01f, 100.0f, 0xFFFFFFFFu}};
    if (display->renderState.select(d, RenderState::shade)) MV_WARNING("No render state");
    d->setTexture(0, nullptr);
    // Depth written by the sprites' mask pass could hide the mark, so the test is suspended and
    // then set back to the comparison that beginFrame chose.
    d->setRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    const Size s = display->host().screenSize();
    const Rect screen{0, 0, s.width, s.height};
    clipTriangles(d, mark, 3, &screen);
    d->setRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS);
}

// ---- Items

void RenderItem::drawNow(DD7Direct3D* display) {
    // The list takes ownership even when there is no device to draw with, so the item must come
    // from new and its creator must not delete it. As this runs inside constructors, the draw
    // reached is that of the class being constructed, and its fields have to be filled in by then.
    display->renderList.pushDrawn(this);
    if (Direct3DDevice* d = display->device()) draw(display, d);
}

// Nothing is drawn yet, so whatever the item points to must still be valid at the next flush.
void RenderItem::queue(DD7Direct3D* display) { display->renderList.enqueue(this); }

RenderItem_Sprite::RenderItem_Sprite(DD7Direct3D* display, const Point& position, SpriteAnimation* anim,
                                     SpriteFrame* f, const LayerLight* layerLights, float a, bool g,
                                     const CornerLights* cornerLights, const Rect& c)
    : x(position.x), y(position.y), animation(anim), frame(f), alpha(a), ghost(g ? 1 : 0), clip(c) {
    // The reference keeps the animation alive while the item waits on the list; the destructor
    // gives it back.
    if (animation) animation->addRef();
    for (int32_t i = 0; i < SpriteFrame::layerCount; ++i) lights[i] = layerLights ? layerLights[i] : LayerLight();
    // A sprite is lit evenly by the top corner's light, white when no corner lights are given.
    const Vec3 top = cornerLights ? cornerLights->corner[CornerLights::top] : Vec3::white;
    light[0] = top.x;
    light[1] = top.y;
    light[2] = top.z;
    drawNow(display);
}

RenderItem_Sprite::~RenderItem_Sprite() {
    if (animation) animation->release();
}

void RenderItem_Sprite::draw(DD7Direct3D* display, Direct3DDevice* d) {
    if (!frame) return;
    RenderState& rs = stateOf(display);
    DD7Direct3D::Host& host = display->host();
    DirectDrawSurface* mask = host.maskTexture();
    // The mask pass needs all of these together: a mask texture, a depth buffer, the alpha test,
    // two texture stages and at least one dual state.
    const bool dual = mask && host.hasDepthBuffer() && rs.alphaTestGreater && rs.multiTexture &&
                      (rs.isAllowed(RenderState::dualAlpha1) || rs.isAllowed(RenderState::dualAlpha2) ||
                       rs.isAllowed(RenderState::dualAlpha3));
    // Ghosts are drawn only where the mask pass is unavailable.
    if (ghost && dual) return;
    lastDrawKind = 2;
    const bool additive = rs.isAllowed(RenderState::gtexAdd) || rs.isAllowed(RenderState::gtexAddAlpha);
    for (int32_t l = 0; l < SpriteFrame::layerCount; ++l) {
        const SpriteLayer& layer = frame->layers[l];
        DD7Texture* t = layer.texture;
        // A texture whose surface went with the display draws nothing.
        if (!layer.image || !t || !t->surface) continue;
        const LayerLight& L = lights[l];
        const float lc[3] = {L.red, L.green, L.blue};
        float c[3], excess[3] = {0.0f, 0.0f, 0.0f};
        bool overbright = false;
        for (int i = 0; i < 3; ++i) {
            // The strength moves the factor from 1 to the layer's own light: strength 0 leaves the
            // sprite's light alone, strength 1 multiplies by the layer's colour in full.
            c[i] = light[i] * (lc[i] * L.strength + 1.0f - L.strength);
            if (c[i] < 0.0f) c[i] = 0.0f;
            // With an additive state, light above 1 is split off for a second pass: 1.5 becomes
            // 1.0 plus an excess of 0.5.
            if (additive) {
                if (c[i] > 1.0f) {
                    excess[i] = c[i] - 1.0f;
                    c[i] = 1.0f;
                    overbright = true;
                }
            } else {
                // Without an additive state everything is halved, so light up to 2.0 keeps its
                // gradation: 1.5 becomes 0.75 and 1.0 becomes 0.5.
                c[i] = std::min(c[i] * 0.5f, 1.0f);
            }
        }
        uint32_t colour;
        // With gtexGA the strength goes into the vertex alpha: a ghost at alpha 1 gets 76 of 255.
        // Without it, ghosts and sprites below alpha 0.9 are added with darkened colours, and
        // sprites from 0.9 up are drawn as if fully opaque.
        if (ghost && rs.isAllowed(RenderState::gtexGA)) {
            if (rs.select(d, RenderState::gtexGA)) MV_WARNING("No render state");
            colour = argb(colourByte(alpha * 0.3f), c);
        } else if (ghost) {
            if (!selectRenderState(display, {RenderState::gtexAddAlpha, RenderState::gtexAdd}))
                MV_WARNING("No render state");
            const float faint[3] = {c[0] * 0.3f, c[1] * 0.3f, c[2] * 0.3f};
            colour = argb(255, faint);
        } else if (rs.isAllowed(RenderState::gtexGA)) {
            rs.select(d, RenderState::gtexGA);
            colour = argb(colourByte(alpha), c);
        } else if (alpha >= 0.9f) {
            if (rs.select(d, RenderState::gtexA)) MV_WARNING("No render state");
            colour = argb(255, c);
        } else {
            if (!selectRenderState(display, {RenderState::gtexAddAlpha, RenderState::gtexAdd}))
                MV_WARNING("No render state");
            const float scaled[3] = {c[0] * alpha, c[1] * alpha, c[2] * alpha};
            colour = argb(255, scaled);
        }
        const int32_t x0 = x + layer.x, y0 = y + layer.y;
        Rect cut;
        // Each layer is cut on its own, so one layer outside the clip does not stop the others.
        if (!clipRect(Rect{x0, y0, x0 + t->sourceWidth, y0 + t->sourceHeight}, clip, cut)) continue;
        const float e = t->edgeOffset;
        TexturedVertex q[4];
        // The texture coordinates count from the uncut corner: a layer at 10 cut at 14 starts four
        // texels in, so the visible part keeps its place in the image.
        quadVertices(q, float(cut.left) + 0.5f - e, float(cut.top) + 0.5f - e, float(cut.right) + 0.5f + e,
                     float(cut.bottom) + 0.5f + e, 0.001f, 1.0f / 0.001f, colour,
                     float(cut.left - x0) * t->sourceTexelU, float(cut.top - y0) * t->sourceTexelV,
                     float(cut.right - x0) * t->sourceTexelU, float(cut.bottom - y0) * t->sourceTexelV);
        d->setTexture(0, t->surface);
        d->drawPrimitive(D3DPT_TRIANGLESTRIP, texturedVertexFormat, q, 4, 0);
        // The same quad is added once more with the excess light, which brightens the layer beyond
        // its texture. The excess is limited to 1, so the two passes together reach at most twice
        // the texture's brightness.
        if (!ghost && overbright) {
            float extra[3];
            for (int i = 0; i < 3; ++i) extra[i] = std::clamp(excess[i] * alpha, 0.0f, 1.0f);
            if (selectRenderState(display, {RenderState::gtexAddAlpha, RenderState::gtexAdd})) {
                const uint32_t extraColour = argb(255, extra);
                for (TexturedVertex& vertex : q) vertex.colour = extraColour;
                d->drawPrimitive(D3DPT_TRIANGLESTRIP, texturedVertexFormat, q, 4, 0);
            }
        }
    }
    // Second run over the layers, this time to leave depth behind where the mask lets pixels
    // through. It needs depth writing, an alpha reference of its own and unfiltered mask texels,
    // all of which are put back after the loop.
    if (dual) {
        d->setRenderState(D3DRENDERSTATE_ALPHAREF, 0x81);
        d->setRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
        d->setTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        d->setTexture(0, mask);
        if (!selectRenderState(display, {RenderState::dualAlpha1, RenderState::dualAlpha2, RenderState::dualAlpha3})) {
            MV_WARNING("Could not set dual alpha render state\n");
            return;
        }
        // The mask was made at exact size: one texel per pixel.
        const float maskU = 1.0f / float(mask->width()), maskV = 1.0f / float(mask->height());
        for (int32_t l = 0; l < SpriteFrame::layerCount; ++l) {
            const SpriteLayer& layer = frame->layers[l];
            DD7Texture* t = layer.texture;
            if (!layer.image || !t || !t->surface) continue;
            const int32_t x0 = x + layer.x, y0 = y + layer.y;
            Rect cut;
            if (!clipRect(Rect{x0, y0, x0 + t->sourceWidth, y0 + t->sourceHeight}, clip, cut)) continue;
            // Odd positions shift the mask by a texel so that the checker
            // stays fixed on the screen.
            const int32_t oddX = (x0 & 1) ? 1 : 0, oddY = (y0 & 1) ? 1 : 0;
            // The mask coordinate keeps the parity of the screen position: with the layer at 11,
            // pixel 12 reads mask texel 2, just as it would with the layer at 10.
            auto vertex = [&](int32_t cx, int32_t cy) {
                // A depth of 0.005 lies in front of the 0.01 used by tiles, boxes and rectangles,
                // so those drawn later fail the test here, while sprites at 0.001 and text at
                // 0.0001 still pass.
                return DualTexturedVertex{float(cx) - 0.5f, float(cy) - 0.5f, 0.005f, 1.0f / 0.005f, 0xFF000000u,
                                          float(cx - x0 + oddX) * maskU, float(cy - y0 + oddY) * maskV,
                                          float(cx - x0) * t->sourceTexelU, float(cy - y0) * t->sourceTexelV};
            };
            const DualTexturedVertex q[4] = {vertex(cut.left, cut.top), vertex(cut.right, cut.top),
                                             vertex(cut.left, cut.bottom), vertex(cut.right, cut.bottom)};
            // Stage 0 holds the mask for the whole loop; stage 1 changes to each layer's image,
            // addressed by the second pair of coordinates.
            d->setTexture(1, t->surface);
            d->drawPrimitive(D3DPT_TRIANGLESTRIP, dualTexturedVertexFormat, q, 4, 0);
        }
        d->setTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        d->setTexture(0, nullptr);
        d->setRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
        d->setRenderState(D3DRENDERSTATE_ALPHAREF, 0);
    }
    // Clears the second stage whether or not the mask pass ran, so that later single-texture draws
    // do not pick up a layer's image.
    d->setTexture(1, nullptr);
}

RenderItem_HiliteBox::RenderItem_HiliteBox(DD7Direct3D* display, float s, const float b[6], uint32_t c,
                                           const Point& offset, const Projection& p, const Rect& cl)
    : size(s), colour(c), offsetX(float(offset.x)), offsetY(float(offset.y)), clip(cl) {
    std::copy(b, b + 6, box);
    projection.reset();
    projection = p;
    drawNow(display);
}

void RenderItem_HiliteBox::draw(DD7Direct3D* display, Direct3DDevice* d) {
    // One full pulse takes 128 draws, and wrapping keeps the phase small however long the program
    // runs.
    phase += pi / 64;
    if (phase > 2 * pi) phase -= 2 * pi;
    // Swings between 0 and size: with size 8 it is 4 at phase 0 and 8 at a quarter turn.
    const float pulse = float((std::sin(phase) + 1.0) * size * 0.5);
    lastDrawKind = 3;
    auto P = [&](float wx, float wy, float wz) {
        Vec3 s = projection.projectPoint(Vec3(wx, wy, wz));
        return Vec3(s.x + offsetX, s.y + offsetY, 0.0f);
    };
    const float s = size;
    const float x0 = box[0], y0 = box[1], z0 = box[2], x1 = box[3], y1 = box[4], z1 = box[5];
    // Half the horizontal screen distance covered by a step of size along x. The inner vertices
    // are moved by it on the screen, not in the world.
    const float h = (P(x0, y1, z1 + s).x - P(x0 - s, y1, z1 + s).x) / 2;
    FlatVertex v[6];
    for (FlatVertex& vertex : v) vertex = FlatVertex{0, 0, 0.01f, 100.0f, colour};
    auto place = [&](int i, const Vec3& p) {
        v[i].x = p.x;
        v[i].y = p.y;
    };
    // The first bracket wraps the upright edge at x0, z1. B and C are its two corners, moved out
    // by size, and the tips at vertices 0 and 5 slide with the pulse.
    Vec3 B = P(x0 - s, y1, z1 + s), C = P(x0 - s, y0, z1 + s);
    place(0, P(x0 + pulse, y1, z1 + s));
    place(1, B);
    place(2, Vec3(B.x + h, B.y + h, 0));
    place(3, C);
    place(4, Vec3(C.x + h, C.y - h, 0));
    place(5, P(x0 - s, y0, z1 - pulse));
    // In additive drawing black adds nothing, so the bracket fades out towards its inner vertices.
    // The plain state would show them as black, so there they keep the full colour.
    if (!stateOf(display).select(d, RenderState::shadeAdd)) {
        v[2].colour = 0;
        v[4].colour = 0;
    } else if (stateOf(display).select(d, RenderState::shade)) {
        MV_WARNING("No render state");
    }
    d->setTexture(0, nullptr);
    clipTriangles(d, v, 6, &clip);
    // The second bracket wraps the opposite edge at x1, z0. Colours, depth and render state carry
    // over from the first, and the inward shift changes sign because this side faces the other
    // way.
    B = P(x1 + s, y1, z0 - s);
    C = P(x1 + s, y0, z0 - s);
    place(0, P(x1 + s, y1, z0 + pulse));
    place(1, B);
    place(2, Vec3(B.x - h, B.y + h, 0));
    place(3, C);
    place(4, Vec3(C.x - h, C.y - h, 0));
    place(5, P(x1 - pulse, y0, z0 - s));
    clipTriangles(d, v, 6, &clip);
}

RenderItem_Box3D::RenderItem_Box3D(DD7Direct3D* display, const float b[6], uint32_t c, const Point& offset,
                                   const Projection& p, const Rect& cl)
    : colour(c), offsetX(float(offset.x)), offsetY(float(offset.y)), clip(cl) {
    std::copy(b, b + 6, box);
    projection.reset();
    projection = p;
    drawNow(display);
}

void RenderItem_Box3D::draw(DD7Direct3D* display, Direct3DDevice* d) {
    lastDrawKind = 4;
    // The corner's index is a bit pattern: bit 0 selects z, bit 1 x and bit 2 y, so corner 5 is
    // x0, y1, z1. The edge table depends on it.
    const float x0 = box[0], y0 = box[1], z0 = box[2], x1 = box[3], y1 = box[4], z1 = box[5];
    const float corners[8][3] = {{x0, y0, z0}, {x0, y0, z1}, {x1, y0, z0}, {x1, y0, z1},
                                 {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z0}, {x1, y1, z1}};
    // Whatever alpha was passed in, the lines are drawn with 128.
    colour = (colour & 0x00FFFFFFu) | 0x80000000u;
    FlatVertex v[8];
    for (int i = 0; i < 8; ++i) {
        Vec3 s = projection.projectFine(Vec3(corners[i][0], corners[i][1], corners[i][2]));
        v[i] = FlatVertex{s.x + offsetX, s.y + offsetY, 0.01f, 100.0f, colour};
    }
    if (!selectRenderState(display, {RenderState::shadeFAlpha, RenderState::shadeVAlpha, RenderState::shade}))
        MV_WARNING("No render state");
    d->setTexture(0, nullptr);
    // Twelve pairs of corner indices, each pair differing in a single bit and so joined by one
    // edge of the box.
    static const uint16_t edges[24] = {0, 1, 2, 3, 0, 2, 1, 3, 4, 5, 6, 7, 4, 6, 5, 7, 0, 4, 1, 5, 2, 6, 3, 7};
    d->drawIndexedPrimitive(D3DPT_LINELIST, flatVertexFormat, v, 8, edges, 24, 0);
}

RenderItem_TextureRect::RenderItem_TextureRect(DD7Direct3D* display, const Rect& t, uint32_t c, DD7Texture* tex,
                                               const Rect* source, int32_t f, const Rect& cl)
    : target(t), colour(c), texture(tex), flags(f), clip(cl) {
    if (source && tex) {
        scale[0] = float(source->left) * tex->inverseWidth;
        scale[1] = float(source->top) * tex->inverseHeight;
        scale[2] = float(source->right) * tex->inverseWidth;
        scale[3] = float(source->bottom) * tex->inverseHeight;
    } else {
        scale[0] = scale[1] = 0.0f;
        scale[2] = tex ? tex->uExtent : 0.0f;
        scale[3] = tex ? tex->vExtent : 0.0f;
    }
    drawNow(display);
}

void RenderItem_TextureRect::draw(DD7Direct3D* display, Direct3DDevice* d) {
    lastDrawKind = 5;
    Rect cut;
    if (!texture || !clipRect(target, clip, cut)) return;
    const int32_t x0 = target.left, y0 = target.top;
    TexturedVertex q[4];
    // The colour stays 0 for now because the render state chosen below decides whether it must be
    // premultiplied; it is filled in just before drawing.
    quadVertices(q, float(cut.left) + 0.5f, float(cut.top) + 0.5f, float(cut.right) + 0.5f, float(cut.bottom) + 0.5f,
                 0.01f, 100.0f, 0, float(cut.left - x0) * scale[0] * texture->texelU,
                 float(cut.top - y0) * scale[1] * texture->texelV, float(cut.right - x0) * scale[2] * texture->texelU,
                 float(cut.bottom - y0) * scale[3] * texture->texelV);
    d->setTexture(0, texture->surface);
    const bool refused7 = stateOf(display).select(d, RenderState::gtexGA);
    if (refused7) stateOf(display).select(d, RenderState::gtexA);
    // From alpha 220 up the rectangle passes as opaque and gtexA will do. Below that, a device
    // without gtexGA gets the additive substitute.
    if ((colour >> 24) < 220 && refused7) {
        if (!selectRenderState(display, {RenderState::gtexAddAlpha, RenderState::gtexAdd})) MV_WARNING("No render state");
        // The premultiplied colour stays in the item with its alpha at 255, so draw relies on
        // being called once.
        colour = listPremultiplied(colour);
    }
    for (TexturedVertex& v : q) v.colour = colour;
    d->drawPrimitive(D3DPT_TRIANGLESTRIP, texturedVertexFormat, q, 4, 0);
}

RenderItem_FlatRect::RenderItem_FlatRect(DD7Direct3D* display, const Rect& r, uint32_t c, int32_t f, const Rect& cl)
    : rect(r), colour(c), flags(f), clip(cl) {
    drawNow(display);
}

void RenderItem_FlatRect::draw(DD7Direct3D* display, Direct3DDevice* d) {
    lastDrawKind = 6;
    Rect cut;
    if (!clipRect(rect, clip, cut)) return;
    d->setTexture(0, nullptr);
    // Bit 2 asks for additive drawing and wins over bit 1, which asks for blending by alpha. With
    // neither, the rectangle is drawn plainly.
    if (flags & 2) {
        const int32_t chosen =
            selectRenderState(display, {RenderState::shadeAdd, RenderState::shadeFAlpha, RenderState::shadeVAlpha});
        if (!chosen) MV_WARNING("No render state");
        // Blending covers the background where adding would not, so this last resort halves the
        // alpha: 200 becomes 100.
        if (chosen == RenderState::shadeVAlpha) colour = (colour & 0x00FFFFFFu) | (((colour >> 24) / 2) << 24);
    } else if (flags & 1) {
        if (!selectRenderState(display, {RenderState::shadeVAlpha, RenderState::shadeFAlpha, RenderState::shade}))
            MV_WARNING("No render state");
    } else if (stateOf(display).select(d, RenderState::shade)) {
        MV_WARNING("No render state");
    }
    const FlatVertex q[4] = {{float(cut.left) + 0.5f, float(cut.top) + 0.5f, 0.01f, 100.0f, colour},
                             {float(cut.right) + 0.5f, float(cut.top) + 0.5f, 0.01f, 100.0f, colour},
                             {float(cut.left) + 0.5f, float(cut.bottom) + 0.5f, 0.01f, 100.0f, colour},
                             {float(cut.right) + 0.5f, float(cut.bottom) + 0.5f, 0.01f, 100.0f, colour}};
    d->drawPrimitive(D3DPT_TRIANGLESTRIP, flatVertexFormat, q, 4, 0);
}

RenderItem_TextureTrig::RenderItem_TextureTrig(DD7Direct3D* display, const float p[3][3], const uint32_t c[3],
                                               DD7Texture* tex, const float* texels, int32_t f, const Rect& cl)
    : texture(tex), flags(f), clip(cl) {
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) points[i][k] = p[i][k];
        colours[i] = c[i];
    }
    // The coordinates arrive as three u, v pairs in texels and are scaled to the texture's range
    // here. They need a texture to scale by, so without one they are ignored.
    if (texels && tex) {
        for (int i = 0; i < 3; ++i) {
            uv[i][0] = texels[2 * i] * tex->texelU;
            uv[i][1] = texels[2 * i + 1] * tex->texelV;
        }
    } else {
        const float ue = tex ? tex->uExtent : 0.0f, ve = tex ? tex->vExtent : 0.0f;
        // Without texel coordinates the corners take the image's top-left,
        // bottom-left and top-right.
        uv[0][0] = 0.0f;
        uv[0][1] = 0.0f;
        uv[1][0] = 0.0f;
        uv[1][1] = ve;
        uv[2][0] = ue;
        uv[2][1] = 0.0f;
    }
    drawNow(display);
}

void RenderItem_TextureTrig::draw(DD7Direct3D* display, Direct3DDevice* d) {
    lastDrawKind = 7;
    TexturedVertex v[3];
    // rhw is the reciprocal of z, so the points must come with a depth other than 0.
    for (int i = 0; i < 3; ++i)
        v[i] = TexturedVertex{points[i][0], points[i][1], points[i][2], 1.0f / points[i][2], colours[i], uv[i][0], uv[i][1]};
    d->setTexture(0, texture ? texture->surface : nullptr);
    const bool refused7 = stateOf(display).select(d, RenderState::gtexGA);
    if (refused7) stateOf(display).select(d, RenderState::gtexA);
    // 660 is three times the 220 used for rectangles, so the average decides: alphas of 255, 255
    // and 100 sum to 610 and count as translucent.
    const uint32_t alphaSum = (colours[0] >> 24) + (colours[1] >> 24) + (colours[2] >> 24);
    if (alphaSum < 660 && refused7) {
        if (!selectRenderState(display, {RenderState::gtexAddAlpha, RenderState::gtexAdd})) MV_WARNING("No render state");
        for (TexturedVertex& vertex : v) vertex.colour = listPremultiplied(vertex.colour);
    }
    clipTriangles(d, v, 3, &clip);
}

RenderItem_FlatTrig::RenderItem_FlatTrig(DD7Direct3D* display, const float p[3][3], const uint32_t c[3], int32_t f,
                                         const Rect& cl)
    : flags(f), clip(cl) {
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) points[i][k] = p[i][k];
        colours[i] = c[i];
    }
    drawNow(display);
}

void RenderItem_FlatTrig::draw(DD7Direct3D* display, Direct3DDevice* d) {
    lastDrawKind = 8;
    FlatVertex v[3];
    for (int i = 0; i < 3; ++i) v[i] = FlatVertex{points[i][0], points[i][1], points[i][2], 1.0f / points[i][2], colours[i]};
    d->setTexture(0, nullptr);
    // The flag bits have the same meaning and precedence as for flat rectangles.
    if (flags & 2) {
        const int32_t chosen =
            selectRenderState(display, {RenderState::shadeAdd, RenderState::shadeFAlpha, RenderState::shadeVAlpha});
        if (!chosen) MV_WARNING("No render state");
        // Here the fallback halves the colours and leaves the alpha. The mask removes the bit each
        // channel shifts into its neighbour: FF8040 becomes 7F4020.
        if (chosen == RenderState::shadeVAlpha)
            for (FlatVertex& vertex : v)
                vertex.colour = (vertex.colour & 0xFF000000u) | ((vertex.colour >> 1) & 0x007F7F7Fu);
    } else if (flags & 1) {
        if (!selectRenderState(display, {RenderState::shadeVAlpha, RenderState::shadeFAlpha, RenderState::shade}))
            MV_WARNING("No render state");
    } else if (stateOf(display).select(d, RenderState::shade)) {
        MV_WARNING("No render state");
    }
    clipTriangles(d, v, 3, &clip);
}

RenderItem_FlatLine::RenderItem_FlatLine(DD7Direct3D* display, const Point& from, const Point& to, uint32_t c,
                                         int32_t f, const Rect& cl)
    : fromX(from.x), fromY(from.y), toX(to.x), toY(to.y), colour(c), flags(f), clip(cl) {
    drawNow(display);
}

void RenderItem_FlatLine::draw(DD7Direct3D* display, Direct3DDevice* d) {
    lastDrawKind = 9;
    if (clip.left >= clip.right || clip.top >= clip.bottom) return;
    // Lines wholly to one side are dropped first. That also ensures that a line cut below has ends
    // at different x, so cutX does not divide by zero.
    if ((fromX < clip.left && toX < clip.left) || (fromX > clip.right && toX > clip.right)) return;
    float x0 = float(fromX), y0 = float(fromY), x1 = float(toX), y1 = float(toY);
    const float left = float(clip.left), right = float(clip.right), top = float(clip.top), bottom = float(clip.bottom);
    auto cutX = [&](float bound) {
        const float y = y0 + (bound - x0) * (y1 - y0) / (x1 - x0);
        return y;
    };
    // y has to be computed before x is overwritten, since cutX reads both: from 0, 0 to 20, 10
    // with the left bound at 10, the start moves to 10, 5.
    if (x0 < left) {
        y0 = cutX(left);
        x0 = left;
    } else if (x1 < left) {
        y1 = cutX(left);
        x1 = left;
    }
    if (x0 > right) {
        y0 = cutX(right);
        x0 = right;
    } else if (x1 > right) {
        y1 = cutX(right);
        x1 = right;
    }
    // Tested only now because cutting at the sides may have moved the ends up or down; the line
    // may have left the clip although its original ends straddled it.
    if ((y0 < top && y1 < top) || (y0 > bottom && y1 > bottom)) return;
    auto cutY = [&](float bound) { return x0 + (bound - y0) * (x1 - x0) / (y1 - y0); };
    if (y0 < top || y1 < top) {
        // An almost level line would make cutY divide by nearly zero, so it is dropped.
        if (std::fabs(y1 - y0) < 0.00001f) return;
        if (y0 < top) {
            x0 = cutY(top);
            y0 = top;
        } else {
            x1 = cutY(top);
            y1 = top;
        }
    }
    if (y0 > bottom || y1 > bottom) {
        if (std::fabs(y1 - y0) < 0.00001f) return;
        if (y0 > bottom) {
            x0 = cutY(bottom);
            y0 = bottom;
        } else {
            x1 = cutY(bottom);
            y1 = bottom;
        }
    }
    const FlatVertex v[2] = {{x0, y0, 0.01f, 0.01f, colour}, {x1, y1, 0.01f, 0.01f, colour}};
    stateOf(display).select(d, RenderState::shade);
    d->drawPrimitive(D3DPT_LINELIST, flatVertexFormat, v, 2, 0);
}

// The one item that is queued instead of drawn at once, so text appears above everything drawn
// directly in the frame.
RenderItem_String::RenderItem_String(DD7Direct3D* display, DD7Font* f, const Point& position, uint32_t c,
                                     const String& t, const Rect& cl)
    : font(f), x(position.x), y(position.y), colour(c), text(t), clip(cl) {
    queue(display);
}

void RenderItem_String::draw(DD7Direct3D* display, Direct3DDevice* d) {
    if (!font || !font->texture || !font->texture->surface || font->glyphs.empty() || text.length() == 0) return;
    const DD7Texture* t = font->texture;
    const int32_t n = std::min<int32_t>(int32_t(text.length()), maxCharacters);
    float penX = float(x);
    const float penY = float(y);
    const float left = float(clip.left), top = float(clip.top), right = float(clip.right), bottom = float(clip.bottom);
    // The first glyph's height stands for the whole line when deciding whether the text is above
    // or below the clip.
    const GlyphRect& firstGlyph = font->glyphs[0];
    if (penY > bottom || penY + (firstGlyph.bottom - firstGlyph.top) < top) return;
    const float e = t->edgeOffset, su = t->sourceTexelU, sv = t->sourceTexelV;
    std::vector<TexturedVertex> v;
    v.reserve(size_t(n) * 6);
    const char* chars = text.c_str();
    for (int32_t i = 0; i < n; ++i) {
        // The glyph table starts at the space, so 'A', code 65, is glyph 33. Read as signed, bytes
        // from 128 up turn negative and count as missing; a missing character advances the pen by
        // 8 pixels.
        const int32_t index = int32_t(static_cast<signed char>(chars[i])) - 32;
        if (index < 0 || index >= int32_t(font->glyphs.size())) {
            penX += 8.0f;
            continue;
        }
        const GlyphRect& g = font->glyphs[size_t(index)];
        const float w = g.right - g.left, h = g.bottom - g.top;
        const float at = penX;
        // The pen moves before the visibility test, so skipped glyphs still take up their width
        // and the rest of the line stays in place.
        penX += w;
        if (at > right || at + w < left) continue;
        const TexturedVertex tl{at + 0.5f - e, penY + 0.5f - e, 0.0001f, 10000.0f, colour, g.left * su, g.top * sv};
        const TexturedVertex tr{at + w + e + 0.5f, penY + 0.5f - e, 0.0001f, 10000.0f, colour, g.right * su, g.top * sv};
        const TexturedVertex bl{at + 0.5f - e, penY + h + e + 0.5f, 0.0001f, 10000.0f, colour, g.left * su, g.bottom * sv};
        const TexturedVertex br{at + w + e + 0.5f, penY + h + e + 0.5f, 0.0001f, 10000.0f, colour, g.right * su,
                                g.bottom * sv};
        // Six vertices make two separate triangles per glyph. A list, unlike a strip, lets all
        // glyphs go out in one call even with gaps between them.
        v.insert(v.end(), {tl, tr, bl, tr, bl, br});
    }
    if (v.empty()) return;
    // Strings drawn one after another in a flush keep the state selected by the first; only the
    // texture is set each time, as fonts may differ.
    if (lastDrawKind != 10) {
        stateOf(display).select(d, RenderState::gtexA);
        lastDrawKind = 10;
    }
    d->setTexture(0, t->surface);
    d->drawPrimitive(D3DPT_TRIANGLELIST, texturedVertexFormat, v.data(), uint32_t(v.size()), 0);
}
