// The map's render passes over small generated maps, with a render that
// records what it is asked to draw, fake entities, lights and World, and a
// clock the tests drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "map_test_util.h"
#include "morvane/gui/status.h"
#include "morvane/map/depth_sort.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_render_info.h"
#include "morvane/map/map_renderer.h"
#include "morvane/time/time_manager.h"

namespace passtest {

// Everything drawn, in order: a tile's number, -1 for an entity, -2 for an
// entity's outline.
std::vector<int32_t>& drawSequence() {
    static std::vector<int32_t> log;
    return log;
}

// Records the tiles it draws; answers tile alphas from a table.
class RecordingRender : public Render {
public:
    RecordingRender() : Render(nullptr) { setViewCentred(Rect{0, 0, 800, 600}); }
    void drawTile(const TileDrawRecord& t) override {
        tiles.push_back(t);
        lights.push_back(*t.cornerLights);
        drawSequence().push_back(t.tile);
    }
    void precacheTiles(RenderProgress*) override {}
    float tileAlphaAt(uint32_t tile, const Point& p) override {
        alphaAsked.push_back(p);
        const auto found = alpha.find(tile);
        return found == alpha.end() ? 0.0f : found->second;
    }
    RenderItem* drawSprite(SpriteDrawRequest&) override { return nullptr; }
    float spriteHitTest(const SpriteDrawRequest&, const Point&) override { return 0.0f; }
    RenderItem* drawBox3D(const MapObjectCore*, const Projection&, const float*) override { return nullptr; }
    void drawText(DrawContext*, Font*, const String&, const Point&, const float*) override {}
    void drawSpriteFrame(DrawContext*, SpriteDrawRequest&) override {}
    void purge() override {}
    void endMapPass() override { ++passEnds; }
    bool mapPassFlag() override { return wholeView; }

    std::vector<TileDrawRecord> tiles;
    std::vector<CornerLights> lights;
    std::map<uint32_t, float> alpha;
    std::vector<Point> alphaAsked;
    int passEnds = 0;
    bool wholeView = true;
};

// Every call of draw, in order: which entity and the record it got.
struct Drawn {
    const MapEntity* entity;
    EntityDrawRecord record;
};
std::vector<Drawn>& drawnLog() {
    static std::vector<Drawn> log;
    return log;
}

class FakeEntity : public MapEntity {
public:
    bool mapSelected() const override { return selected; }
    int32_t mapChangedFrame() const override { return changedFrame; }
    void draw(Render*, EntityDrawRecord& record) override {
        drawnLog().push_back({this, record});
        drawSequence().push_back(record.outlinePass ? -2 : -1);
    }
    float pickTest(Render*, const Point& p) override {
        picks.push_back(p);
        return coverage;
    }
    bool selected = false;
    int32_t changedFrame = -1;
    float coverage = 0.0f;
    std::vector<Point> picks;
};

class FakeLight : public MapEntity {
public:
    Vec3& lightAt(Vec3& out, const Vec3&, float) override {
        out = colour;
        return out;
    }
    float lightRadiusSquared() const override { return radius2; }
    Vec3 colour;
    float radius2 = 0.0f;
};

class FakeLights : public MapLightManager {
public:
    void collectLights(Render*, std::vector<MapEntity*>& out, uint32_t) override {
        out.insert(out.end(), lights.begin(), lights.end());
    }
    std::vector<MapEntity*> lights;
};

class FakeViewer : public MapViewer {};

class FakeWorld : public MapWorld {
public:
    int32_t frameCount() const override { return frame; }
    int32_t canSeeEntity(MapViewer*, MapEntity& e) override {
        ++asked;
        const auto found = sight.find(&e);
        return found == sight.end() ? 1 : found->second;
    }
    int32_t frame = 0;
    int32_t asked = 0;
    std::map<const MapEntity*, int32_t> sight;
};

class RecordingProgress : public Status {
public:
    void setProgress(int32_t done, int32_t total) override { calls.emplace_back(done, total); }
    std::vector<std::pair<int32_t, int32_t>> calls;
};

uint32_t& ticks() {
    static uint32_t t = 0;
    return t;
}

// A 2 x 2-region map (512 x 512 units) viewed from its middle through an
// 800 x 600 recording render, on a clock that the test moves.
class RenderPasses : public testing::Test {
protected:
    RenderPasses() {
        ticks() = 1000;
        setTickSource([] { return ticks(); });
        resetClock();
        drawnLog().clear();
        map.create(MapBox{0, 0, 0, 512, 0, 512});
        map.world = &world;
        map.projection.setOrigin(Vec3{32.0f, 0.0f, 32.0f});
        map.setRenderOptions(&options);
    }
    ~RenderPasses() override { setTickSource(nullptr); }

    // A tile of the box's size in the table; its number.
    uint16_t tileOf(const MapBox& size, uint16_t flags = 0, uint8_t byteA = 0) {
        RefPtr<Tile> t = map_scene::boxTile(size, flags);
        t->byteA = byteA;
        map.tileNames.push_back(String("tiles/t.til"));
        map.tiles.push_back(t.detach());
        return uint16_t(map.tiles.size() - 1);
    }
    // A placed tile object with the box, in the region of its low corner.
    MapObjectCore* place(const MapBox& b, uint16_t flags = 0, int16_t group = 0, uint8_t byteA = 0) {
        const uint16_t t = tileOf(MapBox{0, 0, 0, b.x1 - b.x0, b.y1 - b.y0, b.z1 - b.z0}, flags, byteA);
        auto* o = new MapObjectCore();
        o->init(t, map.tiles[t], Integer3{b.x0, b.y0, b.z0}, 0, 0, 0);
        o->group = group;
        map.regionAt(b.x0 >> 8, b.z0 >> 8)->addObject(o);
        return o;
    }
    // An entity standing at the world point, with the picture rectangle.
    FakeEntity* entity(const Vec3& at, const Rect& picture = Rect{-10, -30, 10, 0}) {
        auto e = std::make_unique<FakeEntity>();
        e->position = at;
        e->spriteExtent = picture;
        const int32_t x = truncToInt32(at.x * 4), y = truncToInt32(at.y * 4), z = truncToInt32(at.z * 4);
        e->bounds = MapBox{x - 2, y, z - 2, x + 2, y + 12, z + 2};
        e->updateScreenBox();
        map.setEntityFootprint(e.get(), e->bounds);
        entities.push_back(std::move(e));
        return static_cast<FakeEntity*>(entities.back().get());
    }
    FakeLight* light(const Vec3& at, float radius2, const Vec3& colour) {
        auto l = std::make_unique<FakeLight>();
        l->position = at;
        l->radius2 = radius2;
        l->colour = colour;
        lights.lights.push_back(l.get());
        lightEntities.push_back(std::move(l));
        return lightEntities.back().get();
    }

    // One frame: the clock moves on, then both passes over the dirty part.
    void frame(uint32_t ms = 100, Status* progress = nullptr) {
        ticks() += ms;
        render->tiles.clear();
        render->lights.clear();
        drawSequence().clear();
        map.preRender(render.get(), viewer, version, &lights, progress);
        DrawContext dc;
        dc.clip = map.dirtyRects;
        render->setDrawContext(&dc);
        map.render(render.get(), progress);
        render->setDrawContext(nullptr);
    }
    // The tile records drawn last frame for the object.
    const TileDrawRecord* drawnTile(const MapObjectCore* o) const {
        for (const TileDrawRecord& t : render->tiles)
            if (t.tile == o->tileIndex) return &t;
        return nullptr;
    }
    bool drawn(const MapObjectCore* o) const { return o->renderInfo && !o->renderInfo->skip; }
    uint32_t corner(const MapObjectCore* o, int k) const { return o->renderInfo->currentRGBA[k]; }

    MapManager map;
    RenderOptions options;
    RefPtr<RecordingRender> render{new RecordingRender};
    FakeLights lights;
    FakeWorld world;
    MapViewer* viewer = nullptr;
    int32_t version = 0;
    std::vector<std::unique_ptr<MapEntity>> entities;
    std::vector<std::unique_ptr<FakeLight>> lightEntities;
};

// Colours.

TEST_F(RenderPasses, CornerColours) {
    // A flat 8 x 8 floor (its corners at y 0.25 world units) and a slab over
    // part of the floor toward the sun, which shadows the corners below it.
    struct Case {
        const char* name;
        uint16_t flags;
        bool slab;
        Vec3 base, sun;
        uint8_t tint, baseOption, shadowOption;
        uint32_t expected;  // corner 2, (x0, z0), under the slab when there is one
    } cases[] = {
        {"lit from above", 0, false, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, 0, 1, 1, 0xFFFFFFFF},
        {"shadowed", 0, true, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, 0, 1, 1, 0xFF7F7F7F},
        {"no sun test on the tile (0x20)", 0x20, true, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, 0, 1, 1, 0xFFFFFFFF},
        {"tile shadows off", 0, true, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, 0, 1, 0, 0xFFFFFFFF},
        {"tinted tile under the tint", 0x100, false, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, 1, 1, 1, 0xFFBFFFBF},
        {"tinted tile, tint off", 0x100, false, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, 0, 1, 1, 0xFFFFFFFF},
        {"truncated bytes", 0, false, {0.999f, 0.5f, 0.1f}, {0, 0, 0}, 0, 1, 1, 0xFFFE7F19},
        {"base colour option off: white", 0, true, {0.2f, 0.2f, 0.2f}, {1, 1, 1}, 0, 0, 1, 0xFFFFFFFF},
        {"shadowed, base colour only", 0, true, {0.2f, 0.4f, 0.6f}, {1, 1, 1}, 0, 1, 1, 0xFF336699},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapManager& m = map;
        m.rebuild();
        MapObjectCore* floor = place(MapBox{120, 0, 120, 128, 1, 128}, c.flags);
        if (c.slab) place(MapBox{100, 20, 100, 124, 22, 124});
        m.baseColour = c.base;
        m.sunColour = c.sun;
        m.tint = c.tint;
        options.mapBaseColour = c.baseOption;
        options.tileShadows = c.shadowOption;
        frame();
        ASSERT_TRUE(drawn(floor));
        EXPECT_EQ(corner(floor, 2), c.expected) << std::hex << corner(floor, 2);
        // The floats are the bytes / 255.
        const Vec3& f = floor->renderInfo->colours.corner[2];
        EXPECT_EQ(f.x, float((c.expected >> 16) & 0xFF) / 255.0f);
        EXPECT_EQ(f.z, float(c.expected & 0xFF) / 255.0f);
    }
}

TEST_F(RenderPasses, LightsReachToTheirRadiusAndTheEdgeFades) {
    map.sunColour = Vec3{0, 0, 0};
    map.baseColour = Vec3{0.2f, 0.2f, 0.2f};
    // Floor corners (world units): (32, 0.25, 32) and (30, 0.25, 30).
    MapObjectCore* floor = place(MapBox{120, 0, 120, 128, 1, 128});
    // Exactly 3 units from the (32, 32) corner, 3.6 from (32, 30).
    light(Vec3{32.0f, 3.25f, 32.0f}, 9.0f, Vec3{0.6f, 0.0f, 0.0f});
    // A light that is not one (radius 0) lights nothing, even where it stands.
    light(Vec3{30.0f, 0.25f, 30.0f}, 0.0f, Vec3{1.0f, 1.0f, 1.0f});
    frame();
    EXPECT_EQ(corner(floor, 0), 0xFFCC3333u) << "on the radius: lit";
    EXPECT_EQ(corner(floor, 1), 0xFF333333u) << "beyond it";
    EXPECT_EQ(corner(floor, 2), 0xFF333333u);

    // Outside the bounds rectangle (bit 0x200): 1/12 less per world unit.
    MapObjectCore* edge = place(MapBox{104, 0, 120, 112, 1, 128}, 0x200);
    map.sunColour = Vec3{1, 1, 1};
    map.baseColour = Vec3{0.5f, 0.5f, 0.5f};
    lights.lights.clear();
    const int32_t bounds[6] = {128, 128, 0, 2048, 128, 2048};  // x0 = 32 world units
    map.setScaledBounds(bounds);
    frame();
    ASSERT_TRUE(drawn(edge));
    // Corner 2 is (26, 0.25, 30): 6 units below x0, x 0.5; corner 0 at x 28.
    EXPECT_EQ(corner(edge, 2), 0xFFBFBFBFu);
    EXPECT_GT(corner(edge, 0), corner(edge, 2)) << "4 units out fades less";
}

TEST(MapRendererCorners, TheCornerTableForEverySlopeClass) {
    const Vec3 a{1, 2, 3}, b{4, 5, 6};
    struct Case {
        int32_t slope;
        Vec3 c[4];
        uint8_t flat;
    } cases[] = {
        {SLOPE_WALL_Z, {{1, 5, 6}, {1, 5, 3}, {1, 2, 3}, {1, 2, 6}}, 0},
        {SLOPE_WALL_X, {{1, 5, 3}, {4, 5, 3}, {4, 2, 3}, {1, 2, 3}}, 0},
        {SLOPE_POST, {{1, 2, 3}, {1, 2, 3}, {1, 5, 3}, {1, 5, 3}}, 0},
        {SLOPE_BLOCK, {{4, 5, 6}, {4, 5, 3}, {1, 5, 3}, {1, 5, 6}}, 1},
        {SLOPE_FLAT, {{4, 5, 6}, {4, 5, 3}, {1, 5, 3}, {1, 5, 6}}, 1},
        {SLOPE_CUBE, {{4, 5, 6}, {4, 5, 3}, {1, 5, 3}, {1, 5, 6}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slope);
        Vec3 out[4];
        uint8_t flat = 9;
        MapRenderer::tileCorners(a, b, c.slope, out, flat);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], c.c[k]) << "corner " << k;
        EXPECT_EQ(flat, c.flat);
    }
}

TEST_F(RenderPasses, CornersReachTheRendererTopRightBottomLeft) {
    map.sunColour = Vec3{0, 0, 0};
    map.baseColour = Vec3{0, 0, 0};
    MapObjectCore* floor = place(MapBox{120, 0, 120, 128, 1, 128});
    MapObjectCore* wall = place(MapBox{140, 0, 140, 141, 24, 148});  // along z: lit on its x face
    // One light per corner of the floor, each reaching only its own.
    const Vec3 at[4] = {{32, 0.25f, 32}, {32, 0.25f, 30}, {30, 0.25f, 30}, {30, 0.25f, 32}};
    for (int k = 0; k < 4; ++k) light(at[k], 0.5f, Vec3{0.2f * float(k + 1), 0, 0});
    frame();
    const TileDrawRecord* t = drawnTile(floor);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->quartered, 1) << "a top face";
    EXPECT_EQ(t->x, floor->renderInfo->screenRect.left);
    EXPECT_EQ(t->y, floor->renderInfo->screenRect.top);
    EXPECT_EQ(t->blendColour, Vec3::white);
    EXPECT_EQ(t->blendAmount, 0.0f);
    EXPECT_EQ(t->fade, 0);
    const CornerLights& drawnLights = render->lights[size_t(t - render->tiles.data())];
    EXPECT_EQ(drawnLights.corner[CornerLights::top].x, 51.0f / 255.0f) << "(x1, z1)";
    EXPECT_EQ(drawnLights.corner[CornerLights::right].x, 102.0f / 255.0f) << "(x1, z0)";
    EXPECT_EQ(drawnLights.corner[CornerLights::bottom].x, 153.0f / 255.0f) << "(x0, z0)";
    EXPECT_EQ(drawnLights.corner[CornerLights::left].x, 204.0f / 255.0f) << "(x0, z1)";
    const TileDrawRecord* w = drawnTile(wall);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->quartered, 0) << "a wall's face is upright";
}

// Frames.

TEST_F(RenderPasses, GatheringAndRelighting) {
    MapObjectCore* floor = place(MapBox{120, 0, 120, 128, 1, 128});
    frame();
    ASSERT_TRUE(drawn(floor)) << "the first frame gathers";
    EXPECT_FALSE(map.dirtyRects.isEmpty());
    EXPECT_EQ(corner(floor, 2), 0xFFFFFFFFu);

    // Nothing changed: nothing dirty, nothing drawn.
    map.dirtyRects.clear();
    render->wholeView = false;
    frame();
    EXPECT_TRUE(map.dirtyRects.isEmpty());
    EXPECT_TRUE(render->tiles.empty());

    // An object listed behind the passes' back shows only once the view
    // moves (the tile list is kept while the view stands still).
    const uint16_t t = tileOf(MapBox{0, 0, 0, 8, 1, 8});
    auto* quiet = new MapObjectCore();
    quiet->init(t, map.tiles[t], Integer3{112, 0, 120}, 0, 0, 0);
    map.regionAt(0, 0)->objects.push_back(quiet);
    frame();
    EXPECT_EQ(quiet->renderInfo, nullptr);
    map.projection.setOrigin(Vec3{32.5f, 0.0f, 32.0f});
    frame();
    EXPECT_NE(quiet->renderInfo, nullptr) << "moving the view gathers again";

    // A slab now stands toward the sun. A new light version relights with
    // the cached shadow rays; a new sun direction casts them again.
    place(MapBox{100, 20, 100, 124, 22, 124});
    ++version;
    frame();
    EXPECT_EQ(corner(floor, 2), 0xFFFFFFFFu) << "relit, shadows kept";
    map.setSunDirection(Vec3{0.18f, -0.97f, 0.181f});
    frame();
    EXPECT_EQ(corner(floor, 2), 0xFF7F7F7Fu) << "rays cast again";
    // A colour change relights too.
    map.setPrimaryLight(Vec3{0.2f, 0.2f, 0.2f});
    frame();
    EXPECT_EQ(corner(floor, 2), 0xFF333333u);
    EXPECT_FALSE(map.dirtyRects.isEmpty());
}

TEST_F(RenderPasses, ViewsOutsideTheGrid) {
    MapObjectCore* corner0 = place(MapBox{0, 0, 0, 8, 1, 8});
    // The view centred on the map's corner: three of its corners lie
    // outside the grid; only grid regions are asked.
    map.projection.setOrigin(Vec3{0.0f, 0.0f, 0.0f});
    frame();
    EXPECT_TRUE(drawn(corner0));
    map.projection.setOrigin(Vec3{-5000.0f, 0.0f, -5000.0f});
    frame();
    EXPECT_EQ(map.renderState->frameObjects.size(), 0u);
    EXPECT_EQ(corner0->renderInfo, nullptr) << "no longer gathered: its record went";

    MapManager empty;  // a grid of all-zero bounds
    empty.preRender(render.get(), nullptr, 0, nullptr, nullptr);
    empty.render(render.get(), nullptr);
    EXPECT_TRUE(empty.renderState->frameObjects.empty());
}

// Roof popping.

class RoofPopping : public RenderPasses {
protected:
    // A hut: floor at 0, roof slabs at 24 in group 1, a chimney over the
    // roof in group 2 (standing over 1).
    void build() {
        floor = place(MapBox{120, 0, 120, 136, 1, 136});
        for (int32_t x = 112; x < 144; x += 8)
            for (int32_t z = 112; z < 144; z += 8) roofs.push_back(place(MapBox{x, 24, z, x + 8, 26, z + 8}, 0, 1, 1));
        chimney = place(MapBox{128, 26, 128, 132, 40, 132}, 0, 2);
        map.groups.resize(3);
        map.groups[1].children = {2};
        map.groupVisible.assign(3, 0);
    }
    MapObjectCore* floor = nullptr;
    MapObjectCore* chimney = nullptr;
    std::vector<MapObjectCore*> roofs;
};

TEST_F(RoofPopping, TheRoofOverTheFocusPopsFor200Frames) {
    build();
    map.focus = Vec3{-50, 0, -50};
    frame();
    EXPECT_TRUE(drawn(roofs[5]));
    EXPECT_TRUE(drawn(chimney));

    map.focus = Vec3{32.0f, 0.25f, 32.0f};  // inside, under the roof
    map.dirtyRects.clear();
    frame();
    EXPECT_EQ(map.getGroupState(1, true), 1u);
    EXPECT_EQ(map.getGroupState(2, true), 1u) << "and what stands over it";
    EXPECT_FALSE(drawn(roofs[5]));
    EXPECT_FALSE(drawn(chimney));
    EXPECT_TRUE(drawn(floor));
    EXPECT_EQ(map.groupVisible, (std::vector<int32_t>{1, 1, 1})) << "the visible-set test switched on";

    // Away again: popped for 200 more frames, then back with the whole view
    // to redraw.
    map.focus = Vec3{-50, 0, -50};
    int frames = 0;
    while (map.getGroupState(1, true) == 1 && frames < 300) {
        map.dirtyRects.clear();
        frame(10);
        ++frames;
        if (map.getGroupState(1, true) == 1) {
            ASSERT_FALSE(drawn(roofs[5])) << "frame " << frames;
        }
    }
    // The cone popped the roof again after the frame's tick: its timer
    // stood at 200, runs out in 200 ticks and the next one brings it back.
    EXPECT_EQ(frames, 201);
    EXPECT_TRUE(drawn(roofs[5]));
    EXPECT_TRUE(drawn(chimney));
    ASSERT_EQ(map.dirtyRects.size(), 1u);
    EXPECT_EQ(map.dirtyRects.front(), (Rect{0, 0, 800, 600}));
}

TEST_F(RoofPopping, OneProbeWithoutARoofPopsNothing) {
    build();
    // At the hut's edge: two of the four probe columns miss the roof.
    map.focus = Vec3{28.0f, 0.25f, 36.2f};
    frame();
    EXPECT_EQ(map.getGroupState(1, true), 0u);
    EXPECT_TRUE(drawn(roofs[0]));
}

TEST_F(RoofPopping, TheConePopsALargeTileInFrontOfTheFocus) {
    // A big slab high over the ground, in front of (below x and z of) the
    // focus, in group 3; no roof over the focus itself.
    MapObjectCore* slab = place(MapBox{100, 40, 100, 110, 42, 110}, 0, 3);
    MapObjectCore* small = place(MapBox{100, 40, 112, 102, 42, 114}, 0, 4);  // footprint 4: never
    map.groups.resize(5);
    map.groupVisible.assign(5, 0);
    map.focus = Vec3{29.0f, 0.0f, 29.0f};  // (116, 0, 116)
    frame();
    EXPECT_EQ(map.getGroupState(3, true), 1u);
    EXPECT_FALSE(drawn(slab));
    EXPECT_EQ(map.getGroupState(4, true), 0u);
    EXPECT_TRUE(drawn(small));
}

TEST_F(RoofPopping, NamedGroupsNeverDrawnTilesAndVisibleSets) {
    MapObjectCore* named = place(MapBox{120, 0, 120, 128, 1, 128});
    named->namedGroup = 7;
    MapObjectCore* never = place(MapBox{130, 0, 120, 138, 1, 128}, 0x80);
    MapObjectCore* behind = place(MapBox{120, 0, 130, 128, 1, 138});
    behind->pvsGroup = 2;
    MapObjectCore* stays = place(MapBox{110, 30, 110, 118, 32, 118}, 0x40, 2);
    map.groups.resize(3);
    map.groupVisible.assign(3, 0);
    map.namedGroups[7].state = 1;
    frame();
    EXPECT_FALSE(drawn(named));
    EXPECT_FALSE(drawn(never));
    EXPECT_FALSE(drawn(behind)) << "its group is not popped";
    map.namedGroups[7].state = 0;
    map.setGroupState(2, 1, true, false);
    frame();
    EXPECT_TRUE(drawn(named));
    EXPECT_TRUE(drawn(behind)) << "its group popped: seen";
    EXPECT_TRUE(drawn(stays)) << "0x40 stays when its group pops";
}

// Entities.

TEST_F(RenderPasses, AnUnseenEntityFadesOutOverASecondAndBackIn) {
    FakeViewer player;
    viewer = &player;
    FakeEntity* e = entity(Vec3{31, 0.25f, 31});
    frame();
    MapRenderInfo* info = e->renderInfo;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->alpha, 1.0f);
    EXPECT_TRUE(e->mapFlags & 0x10);

    world.sight[e] = 0;
    int frames = 0;
    float last = 1.0f;
    while (info->alpha > 0.0f && frames < 50) {
        frame(100);
        ++frames;
        EXPECT_LT(info->alpha, last);
        EXPECT_TRUE(info->alpha == 0.0f || info->alpha > 0.05f) << "snaps to 0 at or below 0.05";
        last = info->alpha;
    }
    EXPECT_GE(frames, 9);
    EXPECT_LE(frames, 10) << "about one second of frame time";
    EXPECT_TRUE(e->mapFlags & 0x10) << "shown while it reaches 0";
    frame(100);
    EXPECT_FALSE(e->mapFlags & 0x10);
    EXPECT_TRUE(info->skip);

    world.sight[e] = 1;
    frame(100);
    EXPECT_NEAR(info->alpha, 0.1f, 1e-5f);
    EXPECT_FALSE(info->skip);
    for (int i = 0; i < 12; ++i) frame(100);
    EXPECT_EQ(info->alpha, 1.0f);
}

TEST_F(RenderPasses, HiddenUntilSeenAlwaysVisibleAndDim) {
    FakeViewer player;
    viewer = &player;
    FakeEntity* hidden = entity(Vec3{31, 0.25f, 31});
    hidden->mapFlags |= 0x4;
    FakeEntity* always = entity(Vec3{33, 0.25f, 31});
    always->mapFlags |= 0x8;
    FakeEntity* dim = entity(Vec3{31, 0.25f, 33});
    world.sight[hidden] = 2;
    world.sight[always] = 0;
    world.sight[dim] = 2;
    frame();
    EXPECT_EQ(hidden->renderInfo->alpha, 0.0f) << "seen dimly: still hidden";
    EXPECT_TRUE(hidden->mapFlags & 0x4);
    EXPECT_EQ(always->renderInfo->alpha, 1.0f);
    EXPECT_TRUE(dim->mapFlags & 0x20);
    auto dimDraw = std::find_if(drawnLog().begin(), drawnLog().end(), [&](const Drawn& d) { return d.entity == dim; });
    ASSERT_NE(dimDraw, drawnLog().end());
    EXPECT_EQ(dimDraw->record.dim, 1);

    world.sight[hidden] = 1;
    world.sight[dim] = 1;
    frame();
    EXPECT_FALSE(hidden->mapFlags & 0x4);
    EXPECT_TRUE(hidden->mapFlags & 0x8) << "seen once: always visible";
    EXPECT_FALSE(dim->mapFlags & 0x20);
    world.asked = 0;
    world.sight[hidden] = 0;
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_GT(hidden->renderInfo->alpha, 0.35f) << "fading in, unseen or not";
    EXPECT_EQ(always->renderInfo->alpha, 1.0f);
    EXPECT_EQ(world.asked, 3) << "only the dim one is asked";
}

// Picking.

TEST_F(RenderPasses, Picking) {
    MapObjectCore* floor = place(MapBox{120, 0, 120, 128, 1, 128});
    MapObjectCore* marked = place(MapBox{112, 0, 120, 120, 1, 128}, 0x10);
    FakeEntity* small = entity(Vec3{31, 0.25f, 31}, Rect{-5, -10, 5, 5});   // 150 pixels
    FakeEntity* large = entity(Vec3{33, 0.25f, 33}, Rect{-10, -30, 10, 0});  // 600 pixels
    frame();
    auto pickAt = [&](const Point& p) {
        map.pickRect = Rect{p.x, p.y, p.x + 1, p.y + 1};
        frame();
    };
    const Rect fr = floor->renderInfo->screenRect;

    render->alpha[floor->tileIndex] = 0.31f;
    pickAt(Point{fr.left + 20, fr.top + 3});
    ASSERT_EQ(map.pickCount(), 1u);
    EXPECT_EQ(map.getPicked(0), floor);
    EXPECT_EQ(render->alphaAsked.back(), (Point{20, 3})) << "local to the picture";
    render->alpha[floor->tileIndex] = 0.3f;
    pickAt(Point{fr.left + 20, fr.top + 3});
    EXPECT_EQ(map.pickCount(), 0u) << "0.3 is not above 0.3";
    EXPECT_EQ(map.getPicked(0), nullptr);

    const Rect mr = marked->renderInfo->screenRect;
    pickAt(Point{mr.left, mr.top});
    EXPECT_EQ(map.getPicked(0), marked) << "0x10: anywhere in the rectangle";

    const Rect sr = small->renderInfo->screenRect;
    pickAt(Point{sr.left + 1, sr.top + 1});
    EXPECT_EQ(map.getPicked(0), small);
    EXPECT_TRUE(small->picks.empty()) << "no pixel test for a small entity";

    const Rect lr = large->renderInfo->screenRect;
    large->coverage = 0.2f;
    pickAt(Point{lr.left + 4, lr.top + 7});
    EXPECT_EQ(map.pickCount(), 0u);
    ASSERT_FALSE(large->picks.empty());
    EXPECT_EQ(large->picks.back(), (Point{4, 7}));
    large->coverage = 0.9f;
    pickAt(Point{lr.left + 4, lr.top + 7});
    EXPECT_EQ(map.getPicked(0), large);

    // A rectangle picks by overlap alone, in depth order.
    large->picks.clear();
    render->alpha.clear();
    map.pickRect = Rect{0, 0, 800, 600}.offsetBy(-render->viewOffset().x, -render->viewOffset().y);
    frame();
    EXPECT_EQ(map.pickCount(), 4u);
    EXPECT_TRUE(large->picks.empty());
    std::vector<MapObjectCore*> ordered(map.pickedObjects);
    DepthSort::order(ordered);
    EXPECT_EQ(map.pickedObjects, ordered);
    EXPECT_EQ(map.getPicked(99), map.pickedObjects.back());
}

// The pick list outlives its frame: an entity leaving the map and objects
// whose regions go leave it at once, before they can be freed.
TEST_F(RenderPasses, PickListDropsWhatLeavesTheMap) {
    place(MapBox{120, 0, 120, 128, 1, 128});
    FakeEntity* e = entity(Vec3{31, 0.25f, 31});
    frame();
    map.pickRect = Rect{-2000, -2000, 2000, 2000};
    frame();
    ASSERT_EQ(map.pickCount(), 2u);
    map.removeEntity(e);
    ASSERT_EQ(map.pickCount(), 1u);
    EXPECT_TRUE(map.getPicked(0)->isTileObject());
    map.clearRegions();
    EXPECT_EQ(map.pickCount(), 0u);
}

// Drawing.

TEST_F(RenderPasses, DrawingTheDirtyPartInDepthOrder) {
    MapObjectCore* left = place(MapBox{120, 0, 80, 128, 1, 88});
    MapObjectCore* under = place(MapBox{120, 0, 120, 128, 1, 128});
    // A wall nearer the viewer than the walker: gathered before it (tiles
    // come first), drawn after it.
    MapObjectCore* front = place(MapBox{112, 0, 112, 120, 24, 120});
    FakeEntity* walker = entity(Vec3{31, 0.25f, 31});
    walker->mapFlags |= 0x2;
    frame();
    EXPECT_EQ(render->passEnds, 1);
    ASSERT_EQ(render->tiles.size(), 3u);
    const std::vector<int32_t> sequence = drawSequence();
    auto at = [&](int32_t what) { return std::find(sequence.begin(), sequence.end(), what) - sequence.begin(); };
    EXPECT_LT(at(under->tileIndex), at(-1)) << "the floor under the walker first";
    EXPECT_LT(at(-1), at(front->tileIndex)) << "the wall in front of it after it";
    EXPECT_EQ(sequence.back(), -2) << "the outline after everything";
    // Entities draw through their hook, the outline a second time at the end.
    ASSERT_EQ(drawnLog().size(), 2u);
    EXPECT_EQ(drawnLog()[0].record.hasOutline, 1);
    EXPECT_EQ(drawnLog()[0].record.outlinePass, 0);
    EXPECT_EQ(drawnLog()[1].record.outlinePass, 1);
    EXPECT_EQ(drawnLog()[1].record.x, walker->renderInfo->screenRect.left);
    EXPECT_EQ(drawnLog()[1].record.alpha, 1.0f);
    EXPECT_EQ(drawnLog()[1].record.cornerLights, &walker->renderInfo->colours);

    // Only what meets the clip list, unless the render redraws everything.
    render->wholeView = false;
    map.dirtyRects.clear();
    map.addDirtyRect(left->renderInfo->screenRect);
    frame();
    ASSERT_EQ(render->tiles.size(), 1u);
    EXPECT_EQ(render->tiles[0].tile, left->tileIndex);
    EXPECT_EQ(render->passEnds, 2);
}

TEST_F(RenderPasses, AnimationTicksEvery166Ms) {
    MapObjectCore* still = place(MapBox{120, 0, 120, 128, 1, 128});
    MapObjectCore* animated = place(MapBox{104, 0, 120, 112, 1, 128}, 0x2);
    render->wholeView = false;
    frame();
    const uint32_t first = map.animCounter;
    EXPECT_EQ(first, 1u);
    map.dirtyRects.clear();
    frame(100);
    EXPECT_EQ(map.animCounter, first) << "100 ms: no tick";
    EXPECT_TRUE(render->tiles.empty());
    frame(100);
    EXPECT_EQ(map.animCounter, first + 1);
    ASSERT_EQ(render->tiles.size(), 1u) << "the animated tile redrawn on the tick";
    EXPECT_EQ(render->tiles[0].tile, animated->tileIndex);
    EXPECT_EQ(render->tiles[0].variant, first) << "drawn with the counter before the tick";
    (void)still;
}

TEST_F(RenderPasses, DirtyRectanglesAndProgress) {
    // Rectangles are moved by the view offset and clipped to the view.
    map.dirtyRects.clear();
    map.preRender(render.get(), nullptr, 0, nullptr, nullptr);
    map.dirtyRects.clear();
    map.addDirtyRect(Rect{-500, -10, -390, 10});
    ASSERT_EQ(map.dirtyRects.size(), 1u);
    EXPECT_EQ(map.dirtyRects.front(), (Rect{0, 290, 10, 310}));
    map.addDirtyRect(Rect{-900, 0, -800, 10});
    EXPECT_EQ(map.dirtyRects.size(), 1u) << "outside the view: nothing";
    map.offsetDirtyRects(5, -5);
    EXPECT_EQ(map.dirtyRects.front(), (Rect{5, 285, 15, 305}));

    for (int i = 0; i < 5; ++i) place(MapBox{100 + 8 * i, 0, 120, 108 + 8 * i, 1, 128});
    RecordingProgress progress;
    frame(100, &progress);
    // Every second object, out of twice the objects: pass 1 then pass 2,
    // then the two drawing passes the same way.
    const std::vector<std::pair<int32_t, int32_t>> each{{1, 10}, {3, 10}, {5, 10}, {6, 10}, {8, 10}, {10, 10}};
    std::vector<std::pair<int32_t, int32_t>> expected = each;
    expected.insert(expected.end(), each.begin(), each.end());
    EXPECT_EQ(progress.calls, expected);
}

TEST_F(RenderPasses, ChangedAndSelectedEntitiesRedrawWhereTheyWereAndAre) {
    FakeEntity* e = entity(Vec3{31, 0.25f, 31});
    frame();
    const Rect first = e->renderInfo->screenRect;
    map.dirtyRects.clear();

    // Changed in this World frame: its rectangle (10 more each way while
    // selected) is dirty and remembered.
    e->selected = true;
    world.frame = 5;
    e->changedFrame = 5;
    frame();
    const Point o = render->viewOffset();
    RectList expected;
    expected.add(Rect{first.left - 10, first.top - 10, first.right + 10, first.bottom + 10}.offsetBy(o.x, o.y));
    ASSERT_EQ(map.dirtyRects.size(), expected.size());
    EXPECT_EQ(map.dirtyRects.front(), expected.front());

    // Moved: the old place and the new one.
    map.dirtyRects.clear();
    e->selected = false;
    e->position = Vec3{36, 0.25f, 31};
    map.invalidateEntity(e);  // before the frame moves its rectangle: the old place only
    EXPECT_EQ(map.dirtyRects.front(), expected.front());
    map.dirtyRects.clear();
    frame();
    world.frame = 6;
    e->changedFrame = 6;
    frame();
    EXPECT_TRUE(map.dirtyRects.intersects(e->renderInfo->screenRect.offsetBy(o.x, o.y)));
    map.removeEntity(e);
    map.dirtyRects.clear();
    map.invalidateEntity(e);
    EXPECT_EQ(map.dirtyRects.size(), 1u) << "off the map: only where it was last drawn";
}

TEST_F(RenderPasses, RecordsGoWithTheirObjectsAndTheState) {
    MapObjectCore* floor = place(MapBox{120, 0, 120, 128, 1, 128});
    FakeEntity* e = entity(Vec3{31, 0.25f, 31});
    frame();
    ASSERT_NE(floor->renderInfo, nullptr);
    ASSERT_NE(e->renderInfo, nullptr);
    // An object destroyed between the passes: its record is passed over.
    MapManager::Records gone;
    gone.emplace_back();
    gone.back().assign(*floor);
    map.preRender(render.get(), nullptr, 0, &lights, nullptr);
    map.removeObjects(gone);
    render->tiles.clear();
    map.render(render.get(), nullptr);
    EXPECT_TRUE(render->tiles.empty());
    frame();
    // Clearing the regions destroys the state and unlinks the entities.
    map.clearRegions();
    EXPECT_EQ(map.renderState, nullptr);
    EXPECT_EQ(e->renderInfo, nullptr);
    map.preRender(render.get(), nullptr, 0, nullptr, nullptr);  // no state: nothing
    map.render(render.get(), nullptr);
    map.reset();
    EXPECT_NE(map.renderState, nullptr);
}

}  // namespace passtest
