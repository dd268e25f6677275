// The render passes. preRender runs, in order: beginFrame (clock, light
// version, focus, colours, whether the view moved), roofPopping (the group
// over the focus pops for 200 frames), getLights (what is in view, and the
// frame's lights), pass1 (a render record per object, and which are hidden),
// pass2 (lighting, fading and picking of the rest), then orders the picked
// objects. render draws the records that meet the draw clip in depth order.
#include "morvane/map/map_renderer.h"

#include <algorithm>
#include <cmath>

#include "morvane/gui/status.h"
#include "morvane/map/depth_sort.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_render_info.h"
#include "morvane/map/map_search.h"
#include "morvane/map/tile.h"
#include "morvane/render/render.h"
#include "morvane/time/profile.h"
#include "morvane/time/time_manager.h"

// Turns the map objects in view into lit, depth-ordered drawing and a list of picked objects.
// preRender has to run before render or repick, because both work from the records it leaves in
// renderState->current. A record and its object point at each other; the renderer owns the record
// and keeps it between frames so that lighting can compare colours and reuse shadow results.
// Changes of colour, fade or place end up as dirty rectangles in the map, and the light setters
// store values that the next preRender takes up. renderFocus is the screen point of the focus at
// the last beginFrame.
Point renderFocus;

namespace {

// Bits of an entity's mapFlags that the passes read or keep.
enum : uint8_t {
    ENTITY_FIXED_COLOUR = 0x1,  // white corners, unlit
    ENTITY_OUTLINE = 0x2,       // drawn a second time after every object
    ENTITY_HIDDEN_UNTIL_SEEN = 0x4,
    ENTITY_ALWAYS_VISIBLE = 0x8,
    ENTITY_SHOWN = 0x10,        // visible or still fading
    ENTITY_DIM = 0x20,          // seen only dimly
};

// Roof popping and the popping cone.
constexpr float coneSlope = 1.577f;
// The edge fade loses this much per world unit past the bounds.
constexpr float edgeFadePerUnit = 1.0f / 12.0f;
// The sun's shadow ray, in world units from the corner toward the sun.
constexpr float shadowRayNear = 0.25f;
constexpr float shadowRayFar = 60.0f;
// An entity that fades out snaps to 0 at or below this.
constexpr float fadeFloor = 0.05f;

// The cast is unchecked, so callers must first know that isTileObject() is false, as the passes
// here do.
MapEntity& entityOf(MapObjectCore& o) { return static_cast<MapEntity&>(o); }

void setBit(uint8_t& flags, uint8_t bit, bool on) { flags = on ? uint8_t(flags | bit) : uint8_t(flags & ~bit); }

// Reports (done, total) on a status that may be missing.
void report(Status* progress, size_t done, size_t total) {
    if (progress) progress->setProgress(int32_t(std::min<size_t>(done, INT32_MAX)), int32_t(std::min<size_t>(total, INT32_MAX)));
}

// A colour channel as a byte: clamped to 0..1, times 255, truncated.
uint32_t toByte(float c) {
    // Truncation, not rounding: 0.5 gives 127.5 and so 127, and sums of several lights above 1
    // saturate at 255.
    c = std::clamp(c, 0.0f, 1.0f);
    return uint32_t(std::clamp(truncToInt32(c * 255.0f), 0, 255));
}

}  // namespace

// A downcast to the derived class: these methods work only on a MapRenderer that is the base part
// of a MapManager, whose fields they use for nearly everything.
MapManager& MapRenderer::map() { return static_cast<MapManager&>(*this); }

// State.

void MapRenderer::createState() {
    // Destroying first lets a repeated call start afresh without leaking the old state and its
    // records.
    destroyState();
    map().renderState = new MapRenderState();
}

void MapRenderer::destroyState() {
    MapManager& m = map();
    MapRenderState* s = m.renderState;
    if (!s) return;
    // The map's pointer is cleared before anything is freed, so code that tests renderState sees
    // none from here on.
    m.renderState = nullptr;
    // After a pass1 the previous list holds only records also in the
    // current one; before the first, both are empty.
    for (MapRenderInfo* info : s->current) {
        // The link is cut only when it still names this record; an object that has since been
        // given another record keeps that one.
        if (info->object && info->object->renderInfo == info) info->object->renderInfo = nullptr;
        delete info;
    }
    delete s;
}

// Frame entry points.

void MapRenderer::preRender(Render* render, MapViewer* viewer, int32_t lightVersion, MapLightManager* lights,
                            Status* progress) {
    MapRenderState* s = map().renderState;
    if (!s || !render) return;
    static Profile profile("PreRender");
    ProfileScope scope(profile);
    s->render = render;
    s->viewer = viewer;
    s->requestedLightVersion = uint32_t(lightVersion);
    s->lights = lights;
    beginFrame();
    roofPopping();
    getLights();
    pass1(progress);
    pass2(progress);
    // Picking appends in the order the objects were gathered, so the list is sorted once here,
    // after pass2 has made its last addition.
    DepthSort::order(map().pickedObjects);
    // Cleared last because beginFrame may set it and pass2 reads it for every record; clearing it
    // earlier would lose a relight request.
    s->relightAll = 0;
}

void MapRenderer::repick() {
    MapManager& m = map();
    // Cleared before the guard, so a map without state or renderer ends with an empty list instead
    // of stale picks. The rest tests the new pickRect against the screen rectangles of the last
    // preRender, with no new culling or lighting.
    m.pickedObjects.clear();
    MapRenderState* s = m.renderState;
    if (!s || !s->render) return;
    for (MapRenderInfo* info : s->current)
        if (info->pickable && info->object) pickObject(*info);
    DepthSort::order(m.pickedObjects);
}

void MapRenderer::render(Render* render, Status* progress) {
    MapManager& m = map();
    MapRenderState* s = m.renderState;
    if (!s || !render) return;
    static Profile profile("Render - Render");
    ProfileScope scope(profile);
    s->render = render;
    // Borrows frameObjects as scratch space. That is allowed because getLights refills it from
    // tileObjects at the next preRender, but its gathered contents are gone after this call.
    std::vector<MapObjectCore*>& draw = s->frameObjects;
    draw.clear();
    const bool whole = render->mapPassFlag();
    const RectList* clip = render->drawClip();
    const Point shift = render->viewOffset();
    // The clip's bounds turn most records away without walking its list.
    Rect bounds;
    if (clip && !clip->isEmpty()) {
        bounds = clip->front();
        for (const Rect& c : *clip)
            bounds = Rect{std::min(bounds.left, c.left), std::min(bounds.top, c.top), std::max(bounds.right, c.right),
                          std::max(bounds.bottom, c.bottom)};
    }
    // Records whose object went (its destruction cleared the link) are
    // passed over.
    for (MapRenderInfo* info : s->current) {
        // Skipped records were hidden by pass1 or pass2 in the last preRender.
        if (info->skip || !info->object) continue;
        if (!whole) {
            Rect r = info->screenRect;
            // The marker under a selected entity is drawn with it.
            if (!info->object->isTileObject() && entityOf(*info->object).mapSelected())
                r = Rect{r.left - selectionMargin, r.top - selectionMargin, r.right + selectionMargin,
                         r.bottom + selectionMargin};
            const Rect moved = r.offsetBy(shift.x, shift.y);
            // With no clip list nothing passes this test, so outside a whole-map pass a null clip
            // draws no objects. The cheap bounds test comes first, and the walk through the list
            // decides.
            if (!(clip && moved.overlaps(bounds) && clip->intersects(moved))) continue;
        }
        draw.push_back(info->object);
    }
    DepthSort::order(draw);

    const size_t n = draw.size();
    for (size_t i = 0; i < n; ++i) {
        drawObject(*draw[i]->renderInfo);
        if (i % 2 == 0) report(progress, i + 1, 2 * n);
    }
    // Outlines need a second loop after all objects: drawn along with their entity, they would be
    // covered by whatever comes later in depth order.
    for (size_t i = 0; i < n; ++i) {
        if (!draw[i]->isTileObject()) drawOutline(*draw[i]->renderInfo);
        if (i % 2 == 0) report(progress, n + i + 1, 2 * n);
    }
    render->endMapPass();
    // The counter moves after drawing, so all tiles of one render share a variant. Pushing
    // nextAnimTick past frameClock also keeps a second render of the same frame from advancing it
    // again.
    if (s->frameClock > s->nextAnimTick) {
        s->nextAnimTick = s->frameClock + animationStep;
        ++m.animCounter;
    }
}

// Steps of preRender.

void MapRenderer::beginFrame() {
    MapManager& m = map();
    MapRenderState& s = *m.renderState;
    // Milliseconds, with a negative clock taken as 0. The values below are in seconds, which makes
    // frameTime directly the amount an entity's alpha changes per frame.
    s.frameClock = uint64_t(std::max<int64_t>(getTimeMs(), 0));
    const float t = float(double(s.frameClock) * 0.001);
    s.frameTime = t - s.time;
    s.time = t;
    s.animTick = s.frameClock > s.nextAnimTick;
    ++s.frameCount;
    s.tint = m.tint;
    // Compared before the applied version is overwritten on the next line; swapped, a change would
    // never be noticed.
    s.lightVersionChanged = s.requestedLightVersion != s.appliedLightVersion;
    s.appliedLightVersion = s.requestedLightVersion;
    m.pickedObjects.clear();
    // The focus in whole map units, truncated toward zero; roof popping and the cone in cullObject
    // measure from it.
    s.focus = Integer3{truncToInt32(m.focus.x * worldToMap), truncToInt32(m.focus.y * worldToMap),
                       truncToInt32(m.focus.z * worldToMap)};
    s.focusScreen = m.projection.worldToScreen(m.focus);
    renderFocus = s.focusScreen;
    s.fadeBounds[0] = m.boundsRect.x0;
    s.fadeBounds[1] = m.boundsRect.z0;
    s.fadeBounds[2] = m.boundsRect.x1;
    s.fadeBounds[3] = m.boundsRect.z1;
    s.baseColour = m.renderOptions().mapBaseColour ? m.baseColour : Vec3::white;
    s.sunColour = m.sunColour;
    s.sunChanged = !(m.sunDirection == s.sunDirection);
    // A new sun direction also forces a relight, because lightCorner, where the cached shadow rays
    // are cast again, is reached only through a relight or fresh corners.
    if (s.sunChanged) {
        s.sunDirection = m.sunDirection;
        s.relightAll = 1;
    }
    // A moved projection makes the cached tile list stale; viewDirty has getLights gather it
    // again.
    if (!(m.projection.origin == s.lastViewOrigin)) {
        s.lastViewOrigin = m.projection.origin;
        m.viewDirty = 1;
    }
}

void MapRenderer::roofPopping() {
    MapManager& m = map();
    MapRenderState& s = *m.renderState;
    s.popFocus = s.focus;
    const Integer3& f = s.popFocus;
    // Four columns over the corners of a 5 x 5 square around the focus;
    // each must find a tile object above the focus.
    const int64_t probes[4][2] = {{-3, -3}, {2, -3}, {-3, 2}, {2, 2}};
    const MapObjectCore* first = nullptr;
    bool all = true;
    for (const auto& p : probes) {
        const int32_t px = clampToInt32(int64_t(f.x) + p[0]), pz = clampToInt32(int64_t(f.z) + p[1]);
        const int32_t above = clampToInt32(int64_t(f.y) + 4);
        // Each probe is a column one unit square reaching from above the focus to height 255. A
        // tile counts when its y0 is strictly greater than the focus height plus 4: with the focus
        // at 10 it must start at 15 or higher.
        ListCollision probe;
        probe.includeKindA = 1;
        probe.includeKindB = 1;
        probe.entitiesOnly = 0;
        probe.boxMode = 1;
        probe.box = MapBox{px, above, pz, clampToInt32(int64_t(px) + 1), 255, clampToInt32(int64_t(pz) + 1)};
        probe.begin();
        m.search(probe);
        const MapObjectCore* lowest = nullptr;
        int32_t lowestY = 255;
        for (const MapObjectCore* o : probe.hits)
            if (o->isTileObject() && o->bounds.y0 > above && o->bounds.y0 < lowestY) {
                lowest = o;
                lowestY = o->bounds.y0;
            }
        // One open column is enough to say the focus is not under a roof, so the remaining
        // searches are spared.
        if (!lowest) {
            all = false;
            break;
        }
        if (!first) first = lowest;
    }
    {
        static Profile profile("RoofPoppingPop");
        ProfileScope scope(profile);
        // The group comes from the first column's lowest tile; the other columns need only find
        // some tile, whatever its group. When all is true, first cannot be null, since each column
        // passed has set or kept it. Group 0 is not popped.
        if (all && first->group != 0) m.setGroupState(first->group, MapGroup::popped, true, true);
    }
    // Timers run after the pop above and before pass1, which reads the group states to decide what
    // is hidden.
    if (m.tickGroupTimers()) invalidateView();
    m.showAllGroups();
}

void MapRenderer::getLights() {
    MapManager& m = map();
    MapRenderState& s = *m.renderState;
    static Profile profile("PreRender - Get Lights");
    ProfileScope scope(profile);
    Render& r = *s.render;

    // The regions under the view: its corners taken back to the map at the
    // top height, then two more columns and rows beyond the highest.
    const Rect& view = r.viewRect();
    const int32_t w = view.width(), h = view.height();
    const Point corners[4] = {{0, 0}, {w, h}, {w, 0}, {0, h}};
    int64_t minX = INT64_MAX, minZ = INT64_MAX, maxX = INT64_MIN, maxZ = INT64_MIN;
    for (const Point& c : corners) {
        const Integer3 p = m.projection.screenToWorld(Point{c.x - r.viewOffset().x, c.y - r.viewOffset().y}, 255);
        // The shift divides by the region size of 256 and rounds down: 300 gives column 1 and -10
        // gives column -1, where a plain division would give 0. All four corners are taken because
        // the view's rectangle does not map to an upright one on the ground.
        minX = std::min<int64_t>(minX, p.x >> 8);
        maxX = std::max<int64_t>(maxX, p.x >> 8);
        minZ = std::min<int64_t>(minZ, p.z >> 8);
        maxZ = std::max<int64_t>(maxZ, p.z >> 8);
    }
    const int64_t x0 = std::max<int64_t>(minX, m.gridX0), z0 = std::max<int64_t>(minZ, m.gridZ0);
    const int64_t x1 = std::min<int64_t>(maxX + 2, m.gridX1), z1 = std::min<int64_t>(maxZ + 2, m.gridZ1);
    const bool layer = std::max<int32_t>(m.gridY0, 0) < std::min<int32_t>(m.gridY1, 1);
    // Both ends included, from the far end: cells outside the grid (and the
    // grid's own y layer missing) are passed over.
    auto forRegions = [&](auto fn) {
        if (!layer) return;
        for (int64_t x = x1; x >= x0; --x)
            for (int64_t z = z1; z >= z0; --z)
                if (MapRegion* region = m.regionAt(int32_t(x), int32_t(z))) fn(*region);
    };

    // Tiles are gathered again only when the view is dirty, but entities on every frame. Code that
    // changes which tiles are in view must therefore set viewDirty, or the old list stays in use.
    if (m.viewDirty) {
        s.tileObjects.clear();
        forRegions([&](MapRegion& region) { region.getVisibleTiles(r, s.tileObjects); });
        m.viewDirty = 0;
    }
    // A copy, so that appending entities does not touch the cached tiles. The frame count passed
    // on is the stamp that keeps an entity listed by several regions from being gathered twice.
    s.frameObjects = s.tileObjects;
    forRegions([&](MapRegion& region) { region.getVisibleEntities(r, s.frameObjects, s.frameCount); });

    s.frameLights.clear();
    if (s.lights) s.lights->collectLights(&r, s.frameLights, s.frameCount);
}

void MapRenderer::pass1(Status* progress) {
    MapManager& m = map();
    MapRenderState& s = *m.renderState;
    static Profile profile("PreRender - Pass1");
    ProfileScope scope(profile);
    // After the swap, previous holds the last frame's records and current is the empty vector
    // cleared at the end of the last pass1. Objects still in view bring their records along
    // through renderInfo.
    std::swap(s.current, s.previous);
    const size_t n = s.frameObjects.size();
    s.current.resize(n);
    for (size_t i = 0; i < n; ++i) {
        MapObjectCore* o = s.frameObjects[i];
        MapRenderInfo* info = o->renderInfo;
        const bool tileObject = o->isTileObject();
        // A full copy of a record shares its render link; it gets its own.
        if (!info || info->object != o) {
            info = new MapRenderInfo();
            info->object = o;
            o->renderInfo = info;
            // A tile missing from the table is loaded once, when first seen.
            if (tileObject) m.tile(o->tileIndex);
        }
        if (tileObject) {
            // Looked up every frame: the table may have read the tile again.
            info->tile = o->tileIndex > 0 && o->tileIndex < m.tiles.size() ? m.tiles[o->tileIndex] : nullptr;
            info->slopeClass = info->tile ? info->tile->slopeClass : 0;
        }
        // The stamp is what saves a record from deletion below, so the loop over previous must
        // come after this one.
        info->stamp = s.frameCount;
        s.current[i] = info;
        // Hidden and unpickable by default: cullObject has to clear skip, and lighting later sets
        // pickable.
        info->skip = 1;
        info->pickable = 0;
        if (cullObject(*info)) info->skip = 0;
        if (i % 2 == 0) report(progress, i + 1, 2 * n);
    }
    // Records not gathered this frame go; so do those whose object went
    // (its destruction cleared the link), which no frame gathers again.
    for (MapRenderInfo* info : s.previous) {
        if (info->stamp == s.frameCount) continue;
        if (info->object && info->object->renderInfo == info) info->object->renderInfo = nullptr;
        delete info;
    }
    s.previous.clear();
}

bool MapRenderer::cullObject(MapRenderInfo& info) {
    MapManager& m = map();
    MapRenderState& s = *m.renderState;
    MapObjectCore& o = *info.object;
    // This test comes before the screen rectangle is worked out, so a record hidden here keeps its
    // old geometry or, if new, an empty one.
    if (m.getGroupState(o.namedGroup, false) == MapGroup::popped) return false;

    if (!o.isTileObject()) {
        // An entity is lit and projected from a single point, its position plus its centre offset,
        // and its sprite's extent is laid around that point. The layer below uses the plain
        // position, without the offset.
        MapEntity& e = entityOf(o);
        const Vec3 p = e.position + e.centreOffset;
        info.low = info.high = p;
        info.layer = truncToInt32(e.position.y * worldToMap);
        const Point at = m.projection.worldToScreen(p);
        const Rect& x = o.spriteExtent;
        info.screenRect = Rect{clampToInt32(int64_t(at.x) + x.left), clampToInt32(int64_t(at.y) + x.top),
                               clampToInt32(int64_t(at.x) + x.right), clampToInt32(int64_t(at.y) + x.bottom)};
        info.fixedColour = (e.mapFlags & ENTITY_FIXED_COLOUR) ? 1 : 0;
    } else {
        // A tile index outside the table, or with no tile loaded, is simply not drawn.
        if (!info.tile) return false;
        const MapBox& b = o.bounds;
        info.low = Vec3{float(b.x0) * mapToWorld, float(b.y0) * mapToWorld, float(b.z0) * mapToWorld};
        info.high = Vec3{float(b.x1) * mapToWorld, float(b.y1) * mapToWorld, float(b.z1) * mapToWorld};
        info.layer = b.y0;
        const ScreenBox& sb = o.screenBox;
        const int64_t ox = m.projection.offsetX, oy = m.projection.offsetY;
        info.screenRect = Rect{clampToInt32(sb.nearX + ox), clampToInt32(sb.nearY + oy), clampToInt32(sb.farX + ox),
                               clampToInt32(sb.farY + oy)};

        // The popping cone: a large tile high over the focus, in front of
        // it, within a cone widening with its height pops its group.
        const Integer3& f = s.popFocus;
        if (o.group != 0 && int64_t(b.y0) >= int64_t(f.y) + 8 && int64_t(b.x0) < int64_t(f.x) - 4 &&
            int64_t(b.z0) < int64_t(f.z) - 4 && int32_t(info.tile->size[0]) * info.tile->size[2] > 4) {
            const int64_t dx = (int64_t(b.x0) + b.x1) / 2 - f.x, dz = (int64_t(b.z0) + b.z1) / 2 - f.z;
            // The cone's radius grows with the height of the tile's top over the focus. With the
            // top 10 units above, reach is 15.77 and its square about 248.7; a tile centred 12 and
            // 9 units away gives 144 + 81 = 225, so its group pops. Comparing squares avoids a
            // square root.
            const float reach = float(int64_t(b.y1) - f.y) * coneSlope;
            if (float(dx * dx + dz * dz) < reach * reach) m.setGroupState(o.group, MapGroup::popped, true, true);
        }
    }
    // Read after the cone test, so a pop made just above counts for this tile too. An entity is
    // covered by the same line, through the group it took from the roof it stands on.
    if (m.getGroupState(o.group, true) == MapGroup::popped && !(o.tileFlags & TILE_NO_POP)) return false;
    if (o.tileFlags & TILE_NEVER_DRAWN) return false;
    return true;
}

void MapRenderer::pass2(Status* progress) {
    MapRenderState& s = *map().renderState;
    static Profile profile("PreRender - Pass2");
    ProfileScope scope(profile);
    const size_t n = s.current.size();
    for (size_t i = 0; i < n; ++i) {
        MapRenderInfo* info = s.current[i];
        // Lighting can still reject an object that pass1 let through, such as an entity that has
        // faded out.
        if (!info->skip && info->object && !lighting(*info)) info->skip = 1;
        if (i % 2 == 0) report(progress, n + i + 1, 2 * n);
    }
}

bool MapRenderer::lighting(MapRenderInfo& info) {
    MapManager& m = map();
    MapRenderState& s = *m.renderState;
    static Profile profile("PreRender - Lighting");
    ProfileScope scope(profile);
    MapObjectCore& o = *info.object;
    const bool tileObject = o.isTileObject();

    if (!tileObject) {
        MapEntity& e = entityOf(o);
        // An entity that is known for good and fully opaque has nothing left to fade, so the
        // visibility query and the fade are skipped.
        if ((e.mapFlags & ENTITY_ALWAYS_VISIBLE) && info.alpha >= 1.0f) {
            info.alpha = 1.0f;
            setBit(e.mapFlags, ENTITY_SHOWN, true);
            setBit(e.mapFlags, ENTITY_DIM, false);
        } else {
            updateEntityFade(info, e);
        }
        // Leaving before pickable is set keeps an unseen entity out of both the pick list and
        // later repicks.
        if (!(e.mapFlags & ENTITY_SHOWN)) return false;
        const int32_t worldFrame = m.world ? m.world->frameCount() : 0;
        // Marks the old and the new place together and clears dirty, which keeps the rectangle
        // from being added twice. Later steps may set dirty again if the light differs.
        if (e.mapChangedFrame() == worldFrame) m.invalidateRect(&e);
    }
    info.pickable = 1;
    // Picking precedes the pvsGroup test, so an object that test hides from drawing can still be
    // picked.
    pickObject(info);
    if (o.pvsGroup != 0 && m.getGroupVisible(o.pvsGroup) == 1 &&
        m.getGroupState(o.pvsGroup, true) != MapGroup::popped)
        return false;
    if (s.animTick && (o.tileFlags & TILE_ANIMATED)) info.dirty = 1;

    // Entities are relit on every light change; tiles keep their corners
    // (only their colours change) unless they never had any.
    const bool relight = s.lightVersionChanged || s.relightAll;
    bool recompute = info.needCorners;
    if (relight && !tileObject) recompute = true;
    if (recompute) {
        tileCorners(info.low, info.high, tileObject ? info.slopeClass : SLOPE_FLAT, info.corners, info.flat);
        info.needCorners = 0;
    }
    if (relight || recompute) {
        // Decided per object: entities and tiles with TILE_NO_SUN_TEST take full sunlight without
        // casting a ray.
        const bool shadowTest = tileObject && m.renderOptions().tileShadows && !(o.tileFlags & TILE_NO_SUN_TEST);
        for (int32_t k = 0; k < 4; ++k) lightCorner(info, k, shadowTest);
    }
    info.litOnce = 1;
    if (info.dirty) {
        info.dirty = 0;
        addDirtyRect(info.screenRect);
    }
    return true;
}

void MapRenderer::lightCorner(MapRenderInfo& info, int32_t k, bool shadowTest) {
    MapRenderState& s = *map().renderState;
    MapObjectCore& o = *info.object;
    const Vec3& corner = info.corners[k];
    Vec3 colour = Vec3::white;
    if (!info.fixedColour) {
        colour = s.baseColour;
        for (MapEntity* light : s.frameLights) {
            // The light gives its radius squared, so it is compared with the squared distance. A
            // radius of 0 or less is an unlit source and is passed over.
            const float radius = light->lightRadiusSquared();
            if (radius <= 0.0f) continue;
            const Vec3 d = corner - light->position;
            const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            if (d2 <= radius) {
                Vec3 cast;
                colour += light->lightAt(cast, corner, d2);
            }
        }
        if (shadowTest) {
            // The ray is costly, so its answer is kept per corner and asked again only on the
            // first lighting or when the sun has moved; other light changes reuse it.
            if (!info.litOnce || s.sunChanged) info.shadowed[k] = shadowRay(o, corner) ? 1 : 0;
            if (!info.shadowed[k]) colour += s.sunColour;
            if (s.tint && (o.tileFlags & TILE_TINTED)) {
                colour.x *= 0.5f;
                colour.z *= 0.5f;
            }
            if (o.tileFlags & TILE_OUTSIDE_BOUNDS) {
                const float* fb = s.fadeBounds;
                float f = 1.0f;
                // Each side passed multiplies the factor, and 12 units past a side give black. A
                // corner 6 units past one side and 3 past another keeps 0.5 x 0.75 = 0.375 of its
                // colour.
                auto fade = [&f](float past) { f *= std::max(0.0f, 1.0f - past * edgeFadePerUnit); };
                if (corner.x < fb[0]) fade(fb[0] - corner.x);
                if (corner.z < fb[1]) fade(fb[1] - corner.z);
                if (corner.x > fb[2]) fade(corner.x - fb[2]);
                if (corner.z > fb[3]) fade(corner.z - fb[3]);
                colour *= f;
            }
        } else {
            colour += s.sunColour;
        }
    }
    const uint32_t r = toByte(colour.x), g = toByte(colour.y), b = toByte(colour.z);
    // The top byte is 255, so a packed colour cannot equal the initial 0 in previousRGBA: the
    // first lighting of a corner marks the object dirty.
    const uint32_t packed = 0xFF000000u | r << 16 | g << 8 | b;
    info.currentRGBA[k] = packed;
    // Taken from the bytes, not from the exact colour, so what is drawn changes only when the
    // comparison below sees a change.
    info.colours.corner[k] = Vec3{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f};
    if (packed != info.previousRGBA[k]) {
        info.dirty = 1;
        info.previousRGBA[k] = packed;
    }
}

bool MapRenderer::shadowRay(MapObjectCore& object, const Vec3& corner) {
    MapManager& m = map();
    const Vec3& sun = m.renderState->sunDirection;
    // The direction is subtracted because it points from the sun toward the ground. Starting a
    // little off the corner keeps the ray from beginning inside the surface it tests.
    const Vec3 nearPoint = (corner - sun * shadowRayNear) * worldToMap;
    const Vec3 farPoint = (corner - sun * shadowRayFar) * worldToMap;
    const int32_t n[3] = {truncToInt32(nearPoint.x), truncToInt32(nearPoint.y), truncToInt32(nearPoint.z)};
    const int32_t f[3] = {truncToInt32(farPoint.x), truncToInt32(farPoint.y), truncToInt32(farPoint.z)};
    LineSearch ray;
    ray.includeKindA = 0;
    ray.includeKindB = 0;
    ray.includeEntities = 0;
    ray.boxMode = 0;
    ray.segment = Line{n[0], n[1], n[2], f[0], f[1], f[2]};
    // The box must hold the whole segment: the map picks regions by it.
    int32_t lo[3], hi[3];
    for (int32_t a = 0; a < 3; ++a) {
        lo[a] = std::min(n[a], f[a]);
        // One is added because boxes are half-open: a ray level at height 41 would otherwise give
        // a box of no height. With ends at 41 and 280 the box runs from 41 to 281.
        hi[a] = clampToInt32(int64_t(std::max(n[a], f[a])) + 1);
    }
    ray.box = MapBox{lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    // The object cannot shadow itself.
    object.visitStamp = ray.begin();
    m.search(ray);
    return ray.done != 0;
}

void MapRenderer::updateEntityFade(MapRenderInfo& info, MapEntity& e) {
    MapManager& m = map();
    MapRenderState& s = *m.renderState;
    int32_t answer = 1;
    // Without a viewer or a world the answer stays 1, so everything counts as fully seen.
    if (s.viewer && !(e.mapFlags & ENTITY_ALWAYS_VISIBLE) && m.world) answer = m.world->canSeeEntity(s.viewer, e);

    bool visible = answer != 0;
    if (answer != 0 && (e.mapFlags & ENTITY_HIDDEN_UNTIL_SEEN)) {
        if (answer == 1) {
            // The first full sight shows it for good.
            setBit(e.mapFlags, ENTITY_HIDDEN_UNTIL_SEEN, false);
            setBit(e.mapFlags, ENTITY_ALWAYS_VISIBLE, true);
            info.dirty = 1;
        } else {
            // Any other sight, such as the dim answer 2, is not enough for an entity still waiting
            // to be seen, and is treated as no sight at all.
            visible = false;
            answer = 0;
        }
    }

    if (info.alpha < 0.0f) {
        // No fade on first meeting: alpha starts at 1 or 0. SHOWN is set even when unseen, so the
        // entity goes through one frame at alpha 0; on the next its alpha no longer changes and
        // SHOWN is cleared.
        info.alpha = visible ? 1.0f : 0.0f;
        info.dirty = 1;
        setBit(e.mapFlags, ENTITY_SHOWN, true);
    } else {
        float next;
        if (visible) {
            // A full fade takes one second. At 0.02 seconds a frame, 0.50 rises to 0.52, while a
            // fade-out going from 0.06 to 0.04 falls to the floor and becomes 0.
            next = std::min(1.0f, info.alpha + s.frameTime);
        } else {
            next = info.alpha - s.frameTime;
            if (!(next > fadeFloor)) next = 0.0f;
        }
        if (next != info.alpha) {
            info.alpha = next;
            info.dirty = 1;
            setBit(e.mapFlags, ENTITY_SHOWN, true);
        } else {
            // With alpha settled, SHOWN simply follows visibility; while it was still changing,
            // the branch above kept the entity drawn.
            setBit(e.mapFlags, ENTITY_SHOWN, visible);
        }
    }

    const bool dim = answer == 2;
    const bool isDim = e.mapFlags & ENTITY_DIM;
    // An entity that drops out of sight keeps its dim look until its fade-out is over, so it does
    // not brighten while vanishing.
    if (dim == isDim || (answer == 0 && (e.mapFlags & ENTITY_SHOWN))) return;
    setBit(e.mapFlags, ENTITY_DIM, dim);
    info.dirty = 1;
}

void MapRenderer::pickObject(MapRenderInfo& info) {
    MapManager& m = map();
    MapObjectCore& o = *info.object;
    const Rect& p = m.pickRect;
    const Rect& r = info.screenRect;
    // A pickRect larger than one unit either way selects by overlap alone, with no look at the
    // sprites' pixels. Anything smaller is a point test at its top left corner. The widening to 64
    // bits keeps the differences from overflowing.
    if (int64_t(p.right) - p.left > 1 || int64_t(p.bottom) - p.top > 1) {
        if (r.overlaps(p)) m.pickedObjects.push_back(&o);
        return;
    }
    if (!r.contains(Point{p.left, p.top})) return;
    const Point local{p.left - r.left, p.top - r.top};
    Render* render = m.renderState->render;
    bool hit;
    if (o.isTileObject())
        hit = (o.tileFlags & TILE_PICK_RECT) || render->tileAlphaAt(o.tileIndex, local) > pickAlpha;
    else
        hit = r.area() <= smallEntityArea || entityOf(o).pickTest(render, local) > pickAlpha;
    if (hit) m.pickedObjects.push_back(&o);
}

void MapRenderer::drawObject(MapRenderInfo& info) {
    MapManager& m = map();
    Render* render = m.renderState->render;
    MapObjectCore& o = *info.object;
    if (o.isTileObject()) {
        TileDrawRecord t;
        t.tile = o.tileIndex;
        t.x = info.screenRect.left;
        t.y = info.screenRect.top;
        t.blendColour = Vec3::white;
        t.blendAmount = 0.0f;
        t.cornerLights = &info.colours;
        t.quartered = info.flat;
        // Shared by all tiles, so animated ones step together.
        t.variant = m.animCounter;
        t.fade = 0;
        render->drawTile(t);
        return;
    }
    MapEntity& e = entityOf(o);
    EntityDrawRecord record;
    record.x = info.screenRect.left;
    record.y = info.screenRect.top;
    // Points into the record, so the draw must use the colours while the record lives.
    record.cornerLights = &info.colours;
    record.alpha = info.alpha;
    record.hasOutline = (e.mapFlags & ENTITY_OUTLINE) ? 1 : 0;
    record.outlinePass = 0;
    record.highlight = 0;
    record.dim = (e.mapFlags & ENTITY_DIM) ? 1 : 0;
    e.draw(render, record);
}

void MapRenderer::drawOutline(MapRenderInfo& info) {
    // Entities only: render tests isTileObject() before calling.
    MapEntity& e = entityOf(*info.object);
    if (!(e.mapFlags & ENTITY_OUTLINE)) return;
    EntityDrawRecord record;
    record.x = info.screenRect.left;
    record.y = info.screenRect.top;
    record.cornerLights = &info.colours;
    record.alpha = info.alpha;
    record.hasOutline = 1;
    record.outlinePass = 1;
    record.highlight = 0;
    record.dim = (e.mapFlags & ENTITY_DIM) ? 1 : 0;
    e.draw(map().renderState->render, record);
}

// Corner points.

void MapRenderer::tileCorners(const Vec3& a, const Vec3& b, int32_t slopeClass, Vec3 c[4], uint8_t& flat) {
    // Corners come out in the order the renderer expects: top, right, bottom, left. Wall classes
    // light one upright face at the low x or low z side, a post has just its foot and its top,
    // each used twice, and the default is the top face at b.y, the one case that sets flat.
    flat = 0;
    switch (slopeClass) {
    case SLOPE_WALL_Z:
        c[0] = {a.x, b.y, b.z};
        c[1] = {a.x, b.y, a.z};
        c[2] = {a.x, a.y, a.z};
        c[3] = {a.x, a.y, b.z};
        return;
    case SLOPE_WALL_X:
        c[0] = {a.x, b.y, a.z};
        c[1] = {b.x, b.y, a.z};
        c[2] = {b.x, a.y, a.z};
        c[3] = {a.x, a.y, a.z};
        return;
    case SLOPE_POST:
        c[0] = c[1] = {a.x, a.y, a.z};
        c[2] = c[3] = {a.x, b.y, a.z};
        return;
    default:
        c[0] = {b.x, b.y, b.z};
        c[1] = {b.x, b.y, a.z};
        c[2] = {a.x, b.y, a.z};
        c[3] = {a.x, b.y, b.z};
        flat = 1;
        return;
    }
}

// Dirty rectangles.

void MapRenderer::addDirtyRect(const Rect& rect) {
    MapManager& m = map();
    const Render* r = m.renderState ? m.renderState->render : nullptr;
    if (!r) return;
    const Rect& view = r->viewRect();
    const Point& shift = r->viewOffset();
    // Widened before adding, so a rectangle near the integer limits clamps instead of wrapping
    // round. What falls outside the view is then cut off, and an empty rest adds nothing.
    const Rect moved{clampToInt32(int64_t(rect.left) + shift.x), clampToInt32(int64_t(rect.top) + shift.y),
                     clampToInt32(int64_t(rect.right) + shift.x), clampToInt32(int64_t(rect.bottom) + shift.y)};
    const Rect clipped = moved.intersection(Rect{0, 0, view.width(), view.height()});
    if (!clipped.isEmpty()) m.dirtyRects.add(clipped);
}

void MapRenderer::invalidateView() {
    MapManager& m = map();
    const Render* r = m.renderState ? m.renderState->render : nullptr;
    if (!r) return;
    const int32_t w = r->viewRect().width(), h = r->viewRect().height();
    // Centred on the origin, before addDirtyRect applies the view offset. Taking w - w / 2 for the
    // far side keeps odd sizes whole: a width of 801 runs from -400 to 401.
    addDirtyRect(Rect{-w / 2, -h / 2, w - w / 2, h - h / 2});
}

// The map's side.

void MapManager::setPrimaryLight(const Vec3& colour) {
    // An unchanged colour returns early, since a relight makes every visible object compute its
    // four corners again.
    if (colour == baseColour) return;
    baseColour = colour;
    relightAll();
}

void MapManager::setSecondaryLight(const Vec3& colour) {
    if (colour == sunColour) return;
    sunColour = colour;
    relightAll();
}

// Needs no relight request: beginFrame compares the direction with its own copy and forces the
// relight itself.
void MapManager::setSunDirection(const Vec3& direction) { sunDirection = direction; }

void MapManager::relightAll() {
    if (renderState) renderState->relightAll = 1;
}

MapObjectCore* MapManager::getPicked(uint32_t index) const {
    if (pickedObjects.empty()) return nullptr;
    // An index past the end gives the last picked object: with three picked, index 7 returns the
    // third. Null means that nothing was picked.
    return pickedObjects[std::min<size_t>(index, pickedObjects.size() - 1)];
}

void MapManager::invalidateEntity(MapEntity* entity) {
    if (entity && entity->renderInfo) invalidateRect(entity);
}

void MapManager::invalidateRect(MapEntity* entity) {
    MapRenderInfo* info = entity ? entity->renderInfo : nullptr;
    if (!info) return;
    const int32_t ox = projection.offsetX, oy = projection.offsetY;
    // The stored rectangle lacks the projection's offset, so adding today's offset finds where the
    // old drawing stands now, even if the projection has moved since.
    const Rect old = info->lastDrawnRect.isEmpty() ? Rect() : info->lastDrawnRect.offsetBy(ox, oy);
    info->lastDrawnRect = Rect();
    // An entity taken off the map needs just its old place redrawn, and its stored rectangle stays
    // empty.
    if (!entity->isRegistered()) {
        if (!old.isEmpty()) addDirtyRect(old);
        return;
    }
    Rect r = info->screenRect;
    if (entity->mapSelected()) {
        const int32_t m = MapRenderer::selectionMargin;
        r = Rect{r.left - m, r.top - m, r.right + m, r.bottom + m};
    }
    // A walker's step moves its rectangle by a pixel or two: the box over
    // both places is one rectangle for the lists where the two would be
    // cut into a rectangle and slivers, for a few pixels drawn again.
    constexpr int64_t stepSlack = 256;
    const auto area = [](const Rect& a) { return (int64_t(a.right) - a.left) * (int64_t(a.bottom) - a.top); };
    if (!old.isEmpty() && !r.isEmpty() && old.overlaps(r)) {
        const Rect box{std::min(old.left, r.left), std::min(old.top, r.top), std::max(old.right, r.right),
                       std::max(old.bottom, r.bottom)};
        // The sum is the area of the box that neither rectangle covers. A 20 x 40 sprite moved by
        // (2, 2) gives 924 - 800 - 800 + 684 = 8, so one box is added; moved by (15, 20) it gives
        // 2100 - 1600 + 100 = 600, above the slack, and both are added.
        if (area(box) - area(old) - area(r) + area(old.intersection(r)) <= stepSlack) {
            addDirtyRect(box);
        } else {
            addDirtyRect(old);
            addDirtyRect(r);
        }
    } else {
        if (!old.isEmpty()) addDirtyRect(old);
        if (!r.isEmpty()) addDirtyRect(r);
    }
    info->lastDrawnRect = r.offsetBy(-ox, -oy);
    // Both places are marked by now, so lighting need not add this rectangle again unless
    // something else changes.
    info->dirty = 0;
}

void MapManager::offsetDirtyRects(int32_t dx, int32_t dy) { dirtyRects.offset(dx, dy); }
