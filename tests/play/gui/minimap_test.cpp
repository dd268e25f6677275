// The minimap in a plain host window below the map view, over a World on
// the map view's generated map (four by four regions) with flat floors of
// each kind on two floor levels and registry-made actors of three players
// whose relations and sight the tests set.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "model/core/attributes.h"
#include "play/gui/wminimap.h"
#include "map_view_kit.h"
#include "minimap_kit.h"
#include "morvane/gui/wbutton.h"
#include "play_kit.h"

namespace {

using minimap_test::Rules;

// The camera over map point (160, 0, 0): the view box at scale 0.5 runs
// from x -54 to 374 and z -100 to 100, across the region border at x 256.
const Vec3 minimapCamera{40.0f, 0.0f, 0.0f};
// In the host's coordinates, 214 wide and 100 high, which is the default size in Rules; the two
// must change together.
const Rect minimapRect{10, 15, 224, 115};
// Starts at row 472, where the map view of SetUp ends, so a press here does not land on the map
// view.
const Rect minimapHostRect{0, 472, 800, 600};

// Prepares the map, the players and the map view but no minimap. A test places its tiles and
// actors first and then calls make(), because the constructor already searches the map and draws
// the picture.
class MinimapTest : public play_test::PlayTest {
protected:
    void SetUp() override {
        play_test::PlayTest::SetUp();
        minimap_test::writeMarkerArt();
        MapManager& map = world->map;
        const std::string folder = play->kit->data.folder.path();
        // Fills tiles with the table indexes of the generated kinds; the two flat kinds then join
        // the same table. The map is given its render before the map view is made over it.
        map_view_test::buildMap(map, folder, tiles);
        kind0 = minimap_test::addFlatKind(map, folder, 0);
        kind2 = minimap_test::addFlatKind(map, folder, 2);
        render = device.createRender(display.get());
        map.setRender(render);
        world->players.resize(4);
        for (int32_t i = 0; i < 4; ++i) {
            world->players[size_t(i)].team = uint16_t(i);
            if (i != 1) world->players[size_t(i)].playerId = uint32_t(100 + i);
        }
        // The sign is what counts: player 1 is an ally of itself, hostile to 2 in both directions
        // and neutral to 3. The marker tests build their white and red cases on these three
        // values.
        world->currentRelations[1][1] = 10;
        world->currentRelations[1][2] = world->currentRelations[2][1] = -10;
        world->currentRelations[1][3] = world->currentRelations[3][1] = 0;
        view = new WGameWorld(manager, &game->client, Rect{0, 0, 800, 472});
        view->setCamera(minimapCamera);
        host = new gui_test::LogWindow(manager, minimapHostRect, nullptr, "host");
        host->setColor(Vec3{0.25f, 0.25f, 0.25f});
    }
    // A test may have ended the World already, hence the check. The map lets go of the render
    // before the render is released, and both happen before the base fixture takes the rest down.
    void TearDown() override {
        if (world) world->map.setRender(nullptr);
        if (render) render->release();
        render = nullptr;
        play_test::PlayTest::TearDown();
    }

    // Builds the picture at once from what stands on the map now. Anything changed later needs a
    // rebuild() or a zoom before picture() shows it.
    WMinimap* make() {
        minimap = new WMinimap(host, minimapRect, view);
        return minimap;
    }
    // The rules at the minimap's present scale and centre.
    Rules rules() const {
        // A snapshot, not a live view: after a zoom, a camera move with its rebuild, or a change
        // of selection, the test has to ask for the rules again.
        Rules r;
        r.scale = minimap->model().scale;
        r.centre = minimap->model().centre;
        r.reference = view->getCurrentActor();
        return r;
    }
    // The model keeps ownership. The tests ask again after a rebuild instead of holding the
    // pointer.
    Image32* picture() const { return minimap->model().picture.get(); }
    // Picture to screen by adding both windows' corners: (0, 0) becomes (10, 487), from 0 + 10 and
    // 472 + 15.
    Point onScreen(const Point& p) const { return Point{p.x + minimapHostRect.left + minimapRect.left, p.y + minimapHostRect.top + minimapRect.top}; }
    MapObjectCore* tile(uint32_t index, int32_t x, int32_t y, int32_t z) {
        return minimap_test::placeAt(world->map, index, x, y, z);
    }
    Actor* actor(int32_t player, float x, float z) { return play->actor(player, x, z); }
    // What the cached line of sight between the two says.
    void sight(Actor* viewer, Actor* target, bool clear) {
        // Writes the cache entry of the pair directly, so the test decides the sight and no line
        // has to be traced through the map. An existing entry is overwritten.
        SightEntry& e = *world->sightCache.entries.tryEmplace(SightCache::pairKey(viewer->selfHandle, target->selfHandle)).first;
        // The stamps are stored by handle index, the lower one first, not by who looks. Calling
        // with viewer and target swapped gives the same two stamps.
        const bool low = viewer->selfHandle.index <= target->selfHandle.index;
        e.stampLow = low ? viewer->selfHandle.stamp : target->selfHandle.stamp;
        e.stampHigh = low ? target->selfHandle.stamp : viewer->selfHandle.stamp;
        // The largest time there is, so the entry does not run out while a test advances the
        // clock.
        e.validUntil = 0xFFFFFFFFu;
        e.unblocked = clear ? 1 : 0;
    }
    // Presses five pixels inside the corner, the middle of the 10 x 10 zoom buttons. The events
    // are flushed before returning, so the caller can read the new scale straight away.
    void clickButton(WButton* b) {
        const Point at = b->getScreenPosition();
        press(at.x + 5, at.y + 5);
        release(at.x + 5, at.y + 5);
        gui_test::flushEvents();
    }

    // Declared in the fixture so that it outlives the render it created, which TearDown releases.
    SoftwareRenderDevice device;
    Render* render = nullptr;
    WGameWorld* view = nullptr;
    gui_test::LogWindow* host = nullptr;
    WMinimap* minimap = nullptr;
    // Table indexes, not kind bytes. The tests look them up with a map_view constant less one.
    std::array<uint32_t, 4> tiles{};
    uint32_t kind0 = 0, kind2 = 0;
};

// ---------------------------------------------------------------- geometry

TEST(MinimapFootprint, FollowsTheTruncatedScaleWithRowsReversed) {
    struct Case {
        const char* name;
        MapBox box;
        Integer3 origin;
        float scale;
        Rect want;
    };
    // The first case traced: x is (100 + 54) * 0.5 = 77 and 8 * 0.5 + 77 = 81; z is (40 + 100) *
    // 0.5 = 70 to 74, which from the bottom of 100 rows gives 26 to 30. In the 1.5 case 4.5 is cut
    // to 4 before the width of 4.5 is added, so the right edge is 8 and not 9.
    const Case cases[] = {
        {"an 8 x 8 floor at 0.5", {100, 0, 40, 108, 1, 48}, {-54, -1, -100}, 0.5f, {77, 26, 81, 30}},
        {"one unit at 0.5: one pixel, one row", {1, 0, 0, 2, 1, 1}, {0, 0, 0}, 0.5f, {0, 99, 1, 100}},
        {"flat on z: one row", {0, 0, 10, 4, 1, 10}, {0, 0, 0}, 1.0f, {0, 89, 4, 90}},
        {"at 1.5 the width truncates after the offset", {3, 0, 5, 6, 0, 7}, {0, 0, 0}, 1.5f, {4, 90, 8, 93}},
        {"left of the origin truncates toward zero", {-5, 0, -3, -1, 1, 1}, {0, 0, 0}, 0.5f, {-2, 99, 0, 101}},
        {"at 2.0", {10, 0, 20, 18, 1, 28}, {0, 0, 0}, 2.0f, {20, 44, 36, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the picture's height, from which the rows are counted upwards.
        EXPECT_EQ(BuildMiniMap::footprint(c.box, c.origin, c.scale, 100), c.want);
    }
}

TEST_F(MinimapTest, TheViewBoxIsHalfTheWindowOverTheScaleAroundTheCamera) {
    struct Case {
        const char* name;
        Vec3 camera;
        int32_t zoomSteps;
        MapBox want;
    };
    // Half of 214 x 100 is 107 x 50. At 1.5 that is 71.3 and 33.3, cut to 71 and 33, so x runs
    // from 160 - 71 = 89 to 231. In the last case the camera's x is -10.3 * 4 = -41.2, cut to -41,
    // and 107 / 2 is cut to 53, which gives -94 to 12.
    const Case cases[] = {
        // 428 by 200 map units at 0.5.
        {"scale 0.5", {40.0f, 0.0f, 0.0f}, 0, {-54, -1, -100, 374, 5, 100}},
        {"scale 1.0", {40.0f, 0.0f, 0.0f}, 1, {53, -1, -50, 267, 5, 50}},
        {"scale 1.5 truncates 107 / 1.5 and 50 / 1.5", {40.0f, 0.0f, 0.0f}, 2, {89, -1, -33, 231, 5, 33}},
        {"scale 2.0, camera off the grid of map units", {-10.3f, 1.25f, 7.9f}, 3, {-94, 4, 6, 12, 10, 56}},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setCamera(c.camera);
        // Takes the new camera as the centre. The scale is carried over from the case before, so
        // the loop below brings it back to 0.5 before the steps of this case are counted.
        minimap->rebuild();
        while (minimap->model().scale > 0.5f) minimap->zoomOut();
        for (int32_t i = 0; i < c.zoomSteps; ++i) minimap->zoomIn();
        EXPECT_EQ(minimap->model().view, c.want);
        EXPECT_EQ(minimap->model().centre, (Integer3{int32_t(c.camera.x * 4.0f), int32_t(c.camera.y * 4.0f),
                                                      int32_t(c.camera.z * 4.0f)}));
    }
}

// Tells which objects the search looked at by the stamp it leaves on them, not by the picture,
// where a tile outside the box would be absent either way.
TEST_F(MinimapTest, TheSearchVisitsOnlyTheRegionsUnderTheViewBox) {
    MapObjectCore* inside = tile(kind0, 100, 0, 40);
    MapObjectCore* sameRegionOtherCell = tile(kind0, 200, 0, 200);  // region (0, 0), beyond z 100
    // Both coordinates give region -2, since -300 >> 8 is -2, while the box starts in region -1 on
    // both axes.
    MapObjectCore* otherRegion = tile(kind0, -300, 0, -300);
    MapObjectCore* beyondX = tile(kind0, 400, 0, 0);  // region (1, 0), x past 374
    ASSERT_TRUE(inside && sameRegionOtherCell && otherRegion && beyondX);
    make();
    // Read straight after make(), so this is the stamp of the search that drew the first picture;
    // an object with another value was not reached by it.
    const uint32_t stamp = MapSearch::lastStamp();
    EXPECT_EQ(inside->visitStamp, stamp);
    EXPECT_NE(sameRegionOtherCell->visitStamp, stamp) << "only the cells under the box";
    EXPECT_NE(otherRegion->visitStamp, stamp);
    EXPECT_NE(beyondX->visitStamp, stamp);
}

// ---------------------------------------------------------------- tiles

TEST_F(MinimapTest, TilesOfTheViewedFloorAreFilledByKind) {
    struct Case {
        const char* name;
        int32_t kind;  // a table index below
        int32_t y;
        uint16_t flags;
        bool drawn;
        Color colour;
    };
    // In the order of the kind column below: kind bytes 0, 3, 2 and 1. The case's kind is a
    // position in this array, not the byte itself.
    const uint32_t index[4] = {kind0, tiles[map_view::floorTile - 1], kind2, tiles[map_view::roofTile - 1]};
    const Color dark{0, 100, 0, 255};
    // The viewed floor is y -1 to 5 and the bounds must truly overlap. A one-unit tile at y -2
    // ends at -1 and only touches the range, so it is left out; at y -1 it ends at 0 and is drawn.
    const Case cases[] = {
        {"kind 0 green", 0, 0, 0, true, Color::green},
        {"kind 3 yellow", 1, 0, 0, true, Color::yellow},
        {"kind 2 dark green", 2, 0, 0, true, dark},
        {"kind 1 skipped", 3, 0, 0, false, {}},
        {"another floor level", 0, 40, 0, false, {}},
        {"just under the floor's range", 0, -2, 0, false, {}},
        {"reaching into it from below", 2, -1, 0, true, dark},
        {"search kind A skipped", 0, 0, 0x1, false, {}},
        {"search kind B drawn", 0, 0, 0x4, true, Color::green},
    };
    std::vector<MapObjectCore*> placed;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Sixteen units apart with tiles eight wide leaves four empty pixels between neighbours at
        // 0.5. The first starts at column (64 + 54) * 0.5 = 59, and z -92 puts them all on rows 92
        // to 95.
        MapObjectCore* o = tile(index[cases[i].kind], 64 + 16 * int32_t(i), cases[i].y, -92);
        ASSERT_TRUE(o);
        // The flags are added before make(), so the first search already meets them.
        o->tileFlags |= cases[i].flags;
        placed.push_back(o);
    }
    make();
    const Rules r = rules();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Rect f = r.footprint(placed[i]->bounds);
        // Guards the loops below: an empty footprint would let a case pass without looking at a
        // pixel.
        ASSERT_EQ(f.width(), 4);
        for (int32_t y = f.top; y < f.bottom; ++y)
            for (int32_t x = f.left; x < f.right; ++x) {
                if (y % 2 == 0) continue;  // the scan lines
                const Color got = picture()->pixelAt(Point{x, y});
                EXPECT_EQ(got, c.drawn ? c.colour : Color::black) << x << "," << y;
            }
    }
}

// A building as the demo missions lay one out: ground around it, a paved
// floor inside, one-unit walls standing on the floor's border tiles. At 0.5
// a wall shares its pixel with the ground tile beyond it whenever the view
// box's corner lies an odd number of units from the wall, and that tile's
// cell comes later in the search: the outline must still show wherever
// the view is scrolled to.
TEST_F(MinimapTest, WallsStayOverTheFloorsBesideThemWhereverTheViewScrolls) {
    // In map units, with whole 8-unit tiles on both sides: six along x and five along z.
    const int32_t x0 = 96, z0 = -40, w = 48, d = 40;
    for (int32_t x = x0 - 16; x < x0 + w + 16; x += 8)
        for (int32_t z = z0 - 16; z < z0 + d + 16; z += 8) {
            // The paved floor inside is yellow and the ground of two tiles around it dark green,
            // so a green wall pixel lost to either can be told apart.
            const bool in = x >= x0 && x < x0 + w && z >= z0 && z < z0 + d;
            ASSERT_TRUE(tile(in ? tiles[map_view::floorTile - 1] : kind2, x, 0, z));
        }
    // The walls are one unit thick and stand at y 1, on top of the floor tiles. Their tops are
    // therefore higher than any floor's, which is what decides who is drawn over whom.
    std::vector<MapObjectCore*> walls;
    for (int32_t s = 0; s < w; s += 8) {
        walls.push_back(tile(tiles[map_view::wallXTile - 1], x0 + s, 1, z0));
        walls.push_back(tile(tiles[map_view::wallXTile - 1], x0 + s, 1, z0 + d - 1));
    }
    for (int32_t s = 0; s < d; s += 8) {
        walls.push_back(tile(tiles[map_view::wallZTile - 1], x0, 1, z0 + s));
        walls.push_back(tile(tiles[map_view::wallZTile - 1], x0 + w - 1, 1, z0 + s));
    }
    for (MapObjectCore* o : walls) ASSERT_TRUE(o);
    make();
    // A step of 0.25 in the camera is one map unit, half a pixel at this scale, so two steps on
    // each axis cover both roundings. With the box starting at x -53, the wall at 143 gives 196 *
    // 0.5 = 98 and the ground at 144 gives 98.5, cut to 98: the same column.
    for (int32_t dx = 0; dx < 2; ++dx)
        for (int32_t dz = 0; dz < 2; ++dz) {
            SCOPED_TRACE("scrolled by " + std::to_string(dx) + ", " + std::to_string(dz) + " map units");
            view->setCamera(Vec3{minimapCamera.x + 0.25f * float(dx), 0.0f, minimapCamera.z + 0.25f * float(dz)});
            minimap->rebuild();
            const Rules r = rules();
            int32_t lost = 0;
            for (MapObjectCore* o : walls) {
                const Rect f = r.footprint(o->bounds);
                for (int32_t y = f.top; y < f.bottom; ++y)
                    for (int32_t x = f.left; x < f.right; ++x) {
                        // Green, darkened on the scan lines; not the yellow
                        // floor nor the dark green ground.
                        const Color c = picture()->pixelAt(Point{x, y});
                        if (c.r == 0 && c.g == 0) continue;  // the view's outline
                        // Dark green stops at 100 and yellow has red in it, so both count as lost,
                        // while the walls' green stays above 120 even on a darkened row.
                        if (!(c.r == 0 && c.b == 0 && c.g > 120)) ++lost;
                    }
            }
            EXPECT_EQ(lost, 0);
        }
}

// A rebuild copies the kept footprints only while the tiles under the view
// box, the box and the scale are those they were drawn from; the picture
// is always that of a minimap built afresh.
TEST_F(MinimapTest, ARebuildFromTheKeptFloorMatchesAFreshOne) {
    // Kinds 0 and 2 alternate like a chessboard, so a footprint kept by mistake after a scroll or
    // zoom changes colours and not just the outer edge.
    for (int32_t x = 96; x < 224; x += 8)
        for (int32_t z = -48; z < 48; z += 8) ASSERT_TRUE(tile((x + z) % 16 ? kind0 : kind2, x, 0, z));
    MapObjectCore* wall = tile(tiles[map_view::wallZTile - 1], 135, 1, -8);
    ASSERT_TRUE(wall);
    Actor* member = actor(1, 40.0f, 2.0f);
    ASSERT_TRUE(member);
    // Without a selected member there is no reference actor, and the walking case would have no
    // marker to move.
    member->selected = 1;
    make();
    MapManager& map = world->map;
    struct Case {
        const char* name;
        std::function<void()> change;
        bool kept;  // the footprints copied
    };
    // The cases run in order on one minimap and build on each other. A case that must redraw
    // leaves the new floor as the kept one, which is why "again unchanged" can copy once more.
    const Case cases[] = {
        {"nothing changed", [] {}, true},
        {"an actor walked", [&] {
             member->position.x += 3.0f;
             member->updateMapBounds();
         }, true},
        {"a wall added", [&] { ASSERT_TRUE(tile(tiles[map_view::wallXTile - 1], 160, 1, 7)); }, false},
        {"the wall moved by one unit", [&] {
             // The wall leaves its cells while its bounds still say where it stands, and joins
             // them again after the move. Changing the bounds first could leave it listed in a
             // cell it no longer covers.
             map.removeObjectFromCells(wall);
             wall->bounds.x0 += 1;
             wall->bounds.x1 += 1;
             map.addObjectToCells(wall);
         }, false},
        {"the wall taken out", [&] { map.removeObjectFromCells(wall); }, false},
        {"a tile record of another kind", [&] { map.tiles[kind2]->byteA = 3; }, false},
        {"again unchanged", [] {}, true},
        {"scrolled by one unit", [&] { view->setCamera(minimapCamera + Vec3{0.25f, 0.0f, 0.0f}); }, false},
        // The zoom draws the new footprints; the rebuild after it keeps them.
        {"zoomed in", [&] { minimap->zoomIn(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // Read after the change and just before the rebuild, so a redraw made by the change
        // itself, as the zoom does, is not counted.
        const uint32_t reused = minimap->floorLayer().reused;
        minimap->rebuild();
        EXPECT_EQ(minimap->floorLayer().reused, reused + (c.kept ? 1u : 0u));
        // Draws the same scene with nothing kept. It starts at the smallest scale, so it is zoomed
        // in until it matches the one under test.
        auto* fresh = new WMinimap(host, minimapRect, view);
        while (fresh->model().scale < minimap->model().scale) fresh->zoomIn();
        std::string first;
        EXPECT_EQ(minimap_test::differences(picture(), fresh->model().picture.get(), &first), 0) << first;
        // Removed within the turn, so the host does not gather a second minimap for each case.
        delete fresh;
    }
}

// ---------------------------------------------------------------- actors

class MinimapActors : public MinimapTest {
protected:
    void SetUp() override {
        MinimapTest::SetUp();
        // Along z = -15 (map -60), off every floor, 4 world units apart;
        // the reference actor (selected) sees near within 6 units.
        self = actor(1, 30.0f, -15.0f);
        // Player 1 as well, so it is an ally of the reference actor and is marked without any
        // question of sight.
        friendly = actor(1, 34.0f, -15.0f);
        hostileSeen = actor(2, 38.0f, -15.0f);
        neutralSeen = actor(3, 42.0f, -15.0f);
        // Five world units from the reference actor, inside its near range of 6 but without a
        // clear line, which makes it half seen. The unseen one is also without a line, but 16
        // units away.
        halfSeen = actor(2, 30.0f, -10.0f);
        unseen = actor(2, 46.0f, -15.0f);
        sneaking = actor(2, 50.0f, -15.0f);
        dead = actor(2, 54.0f, -15.0f);
        upstairs = actor(3, 58.0f, -15.0f);
        onBorder = actor(3, 64.0f, -15.0f);
        for (Actor* a : all()) ASSERT_TRUE(a);
        self->selected = 1;
        self->attributes.current.stats[Stats::perception] = 5;
        friendly->attributes.current.stats[Stats::perception] = 1;
        // Clear lines run from the reference actor; the friendly one gets a clear entry only for
        // itself. What the squad knows about the others therefore rests on the reference actor.
        for (Actor* a : {hostileSeen, neutralSeen, sneaking, dead, upstairs, onBorder, friendly}) {
            sight(self, a, true);
            sight(friendly, a, a == friendly);
        }
        for (Actor* a : {halfSeen, unseen}) {
            sight(self, a, false);
            sight(friendly, a, false);
        }
        // A link to itself is enough to count as concealed, which the next line confirms. It has a
        // clear line and is still not marked, so concealment is what hides it.
        sneaking->sneakLink = sneaking->selfHandle;
        ASSERT_TRUE(sneaking->isConcealed());
        dead->status_.hitPoints = 0;
        // Map height 40, above the viewed range that ends at 5. The bounds have to be updated,
        // since the markers are placed from them and not from the position.
        upstairs->position.y = 10.0f;
        upstairs->updateMapBounds();
        // World x 64 is map x 256, the border between two regions. The two checks make sure that
        // the bounds really reach into both, so the search can meet this actor twice.
        ASSERT_LT(onBorder->bounds.x0, 256);
        ASSERT_GT(onBorder->bounds.x1, 256);
    }
    std::vector<Actor*> all() const {
        return {self, friendly, hostileSeen, neutralSeen, halfSeen, unseen, sneaking, dead, upstairs, onBorder};
    }

    Actor *self = nullptr, *friendly = nullptr, *hostileSeen = nullptr, *neutralSeen = nullptr, *halfSeen = nullptr,
          *unseen = nullptr, *sneaking = nullptr, *dead = nullptr, *upstairs = nullptr, *onBorder = nullptr;
};

TEST_F(MinimapActors, MarkersShowWhatTheSquadKnows) {
    enum Shape { None, Disc, Ring };
    enum Tone { White, Red, Grey };
    struct Case {
        const char* name;
        Actor* who;
        Shape shape;
        Tone tone;
    };
    // The tone in the None rows is only a filler: the shape switch goes on to the next case before
    // the tone is looked at.
    const Case cases[] = {
        {"the reference actor", self, Disc, White},
        {"an ally, whatever it sees", friendly, Disc, White},
        {"a hostile fully seen", hostileSeen, Disc, Red},
        {"a neutral fully seen", neutralSeen, Disc, White},
        {"a half-seen hostile", halfSeen, Disc, Grey},
        {"an unseen hostile", unseen, None, White},
        {"a sneaking stranger in plain sight", sneaking, None, White},
        {"a dead one", dead, None, White},
        {"one on another floor level", upstairs, Ring, White},
        {"one on a region border: once, on the floor", onBorder, Disc, White},
    };
    make();
    // The whole table depends on who the reference actor is, so the test stops here if the
    // selection did not give the expected one.
    ASSERT_EQ(view->getCurrentActor(), self->selfHandle);
    const Rules r = rules();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point m = Rules::middle(r.footprint(c.who->bounds));
        ASSERT_TRUE((Rect{0, 0, 214, 100}.contains(m)));
        // Two right of the middle on its row, or the row below when the
        // scan lines darken it: the disc and the ring both cover it.
        const Point lit{m.x + 2, m.y % 2 ? m.y : m.y + 1};
        const Color c0 = picture()->pixelAt(lit);
        const Color middle = picture()->pixelAt(m);
        // Two right and two down of the middle lies outside the small disc but on the ring, so
        // with the middle pixel it tells the two shapes apart.
        const Color corner = picture()->pixelAt(Point{m.x + 2, m.y + 2});
        switch (c.shape) {
            case None:
                // The patch reaches three pixels from the middle. Neighbours in the row stand 16
                // map units, or 8 pixels, apart, so their markers stay clear of it.
                for (int32_t dy = -3; dy <= 3; ++dy)
                    for (int32_t dx = -3; dx <= 3; ++dx)
                        EXPECT_EQ(picture()->pixelAt(Point{m.x + dx, m.y + dy}), Color::black) << dx << "," << dy;
                continue;
            case Disc:
                EXPECT_NE(middle, Color::black) << "filled";
                EXPECT_EQ(corner, Color::black) << "no ring over it";
                break;
            case Ring:
                EXPECT_EQ(middle, Color::black) << "hollow";
                EXPECT_NE(corner, Color::black);
                break;
        }
        switch (c.tone) {
            case White:
                EXPECT_TRUE(c0.r > 240 && c0.g > 240 && c0.b > 240) << int(c0.r) << " " << int(c0.g) << " " << int(c0.b);
                break;
            case Red:
                EXPECT_TRUE(c0.r > 240 && c0.g == 0 && c0.b == 0) << int(c0.r) << " " << int(c0.g) << " " << int(c0.b);
                break;
            case Grey:
                // The tint of 0.5 gives about 127 of 255; the range leaves room for rounding in
                // the blend.
                EXPECT_TRUE(c0.r == c0.g && c0.g == c0.b && c0.r > 110 && c0.r < 140) << int(c0.r);
                break;
        }
    }
    // And the whole picture as the rules draw it.
    std::string first;
    // Compares everything the samples above leave out, such as a marker's other pixels or a mark
    // where none belongs.
    EXPECT_EQ(minimap_test::differences(picture(), r.picture(*world, *view).get(), &first), 0) << first;
}

// Drawn after every footprint: a floor tile met later in the search does
// not cover the actor standing on it.
TEST_F(MinimapActors, MarkersStandOverTheFloor) {
    // Nine tiles around the reference actor, who stands at map (120, -60), so its marker has dark
    // floor on all sides.
    for (int32_t x = 112; x < 136; x += 8)
        for (int32_t z = -72; z < -48; z += 8) ASSERT_TRUE(tile(kind2, x, 0, z));
    make();
    const Rules r = rules();
    const Point m = Rules::middle(r.footprint(self->bounds));
    // Setting the lowest bit picks an odd row, which the scan lines leave alone, so the white is
    // undimmed.
    EXPECT_EQ(picture()->pixelAt(Point{m.x, m.y | 1}), Color::white);
    EXPECT_EQ(minimap_test::differences(picture(), r.picture(*world, *view).get()), 0);
}

// ---------------------------------------------------------------- rebuild

TEST_F(MinimapActors, WithNoSelectedMemberOnlyTheFloorIsDrawn) {
    for (int32_t x = 64; x < 256; x += 8) ASSERT_TRUE(tile(kind0, x, 0, 0));
    make();
    Rules withSquad = rules();
    // Shows first that markers are there at all: the picture must differ from one drawn without a
    // reference actor. Otherwise the equality at the end could hold without the rebuild having
    // removed anything.
    EXPECT_GT(minimap_test::differences(picture(), [&] {
                  Rules bare = withSquad;
                  bare.reference = EntityHandle();
                  return bare.picture(*world, *view);
              }().get()), 0);

    // No member is selected now, but the actors are all still alive when the rebuild draws.
    self->selected = 0;
    minimap->rebuild();
    Rules bare = rules();
    EXPECT_TRUE(bare.reference.isNull());
    // The floor alone: the rules with every actor gone.
    for (Actor* a : all()) a->status_.hitPoints = 0;
    EXPECT_EQ(minimap_test::differences(picture(), bare.picture(*world, *view).get()), 0);
}

TEST_F(MinimapActors, RebuildsOverAClearedWorldAndWithoutOne) {
    make();
    // Emptying the World also removes the tiles behind the kept floor, so the rebuild must not
    // bring them back.
    world->clear();
    minimap->rebuild();
    // The map is empty: black under the outline and the scan lines.
    EXPECT_EQ(picture()->pixelAt(Point{1, 1}), Color::black);
    // From here the windows are left without a World. Rebuilding, zooming and drawing a frame must
    // all cope with that, and the picture has to end up black, outline included.
    endWorld();
    minimap->rebuild();
    minimap->zoomIn();
    frame();
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 214; ++x) ASSERT_EQ(picture()->pixelAt(Point{x, y}), Color::black);
}

// ---------------------------------------------------------------- outline

TEST_F(MinimapTest, TheOutlineFramesTheFloorTheMapViewShows) {
    // Covers nearly the whole view box of x -54 to 374 and z -100 to 100 with one kind, so the
    // blue lines have an even ground beneath them.
    for (int32_t x = -64; x < 384; x += 8)
        for (int32_t z = -96; z < 96; z += 8) ASSERT_TRUE(tile(kind2, x, 0, z));
    make();
    const Rules r = rules();
    std::string first;
    EXPECT_EQ(minimap_test::differences(picture(), r.picture(*world, *view).get(), &first), 0) << first;

    // The four corners as the rules place them: a pixel is inside when it
    // lies on the inner side of all four edges.
    MapManager& map = world->map;
    const Point off = render->viewOffset();
    // Worked out here with plain numbers instead of taken from Rules: 0.5 is the scale, and 107
    // and 50 are the middle of the 214 x 100 picture. The render's offset is taken off before the
    // screen point goes to the map.
    auto corner = [&](int32_t x, int32_t y) {
        const Integer3 p = map.projection.screenToWorld(Point{x - off.x, y - off.y}, r.centre.y);
        return Point{int32_t(float(p.x - r.centre.x) * 0.5f + 107.0f), int32_t(50.0f - float(p.z - r.centre.z) * 0.5f)};
    };
    // In order around the window of 800 x 472, so that neighbours in the array share an edge, as
    // the test below needs.
    const Point q[4] = {corner(0, 0), corner(0, 472), corner(800, 472), corner(800, 0)};
    for (const Point& p : q) {
        const Color c = picture()->pixelAt(p);
        EXPECT_TRUE(c.r == 0 && c.g == 0 && c.b > 150) << "a blue corner at " << p.x << "," << p.y;
    }
    // The cross product's sign tells on which side of an edge the point lies. The first sign found
    // sets the side and the others must agree, so the corners may run either way round; a point
    // exactly on an edge line gives 0 and does not decide.
    auto inside = [&](const Point& p) {
        int32_t sign = 0;
        for (int32_t i = 0; i < 4; ++i) {
            const Point& a = q[i];
            const Point& b = q[(i + 1) % 4];
            const int64_t cross = int64_t(b.x - a.x) * (p.y - a.y) - int64_t(b.y - a.y) * (p.x - a.x);
            const int32_t s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
            if (s == 0) continue;
            if (sign == 0) sign = s;
            if (s != sign) return false;
        }
        return true;
    };
    // Every tile whose middle the map view shows well inside its window has
    // its footprint inside the outline; every one well outside, outside it.
    int32_t shown = 0, hidden = 0;
    for (int32_t x = -64; x < 384; x += 8)
        for (int32_t z = -96; z < 96; z += 8) {
            // The middle of an 8-unit tile, turned from map units into world units by 0.25: x 64
            // gives (64 + 4) * 0.25 = 17.
            const Point s = view->worldToScreen(Vec3{float(x + 4) * 0.25f, 0.0f, float(z + 4) * 0.25f});
            const Point m = Rules::middle(r.footprint(MapBox{x, 0, z, x + 8, 1, z + 8}));
            // Tiles within 40 screen pixels of the window's border are left out of both groups,
            // because truncation to minimap pixels can put them on either side of the outline.
            const bool well = s.x > 40 && s.x < 760 && s.y > 40 && s.y < 432;
            const bool out = s.x < -40 || s.x > 840 || s.y < -40 || s.y > 512;
            if (well) {
                ++shown;
                EXPECT_TRUE(inside(m)) << x << "," << z;
            }
            // A tile hidden in the map view counts only if its middle falls on the picture; one
            // outside it would pass without testing the outline.
            if (out && (Rect{0, 0, 214, 100}).contains(m)) {
                ++hidden;
                EXPECT_FALSE(inside(m)) << x << "," << z;
            }
        }
    // Both groups must be well filled, or the checks in the loop could pass for want of tiles.
    EXPECT_GT(shown, 50);
    EXPECT_GT(hidden, 50);
}

TEST_F(MinimapTest, EveryEvenRowIsDarkened) {
    // Below the outline.
    for (int32_t x = 80; x < 240; x += 8)
        for (int32_t z = -100; z < -84; z += 8) ASSERT_TRUE(tile(kind0, x, 0, z));
    make();
    // Blends the dark line over green on a single pixel, so the expected colour comes from the
    // same drawing code and its rounding is not written down here.
    RefPtr<Image32> one(Image32::create(1, 1));
    one->rect(Rect{0, 0, 1, 1}, Color::green, true, nullptr);
    one->rect(Rect{0, 0, 1, 1}, Color{0, 0, 0, 100}, true, nullptr);
    const Color darkened = one->pixelAt(Point{0, 0});
    ASSERT_NE(darkened, Color::green);
    // All the tiles as one box: columns 67 to 146, from (80 + 54) * 0.5 and 160 * 0.5 + 67, and
    // rows 92 to 99.
    const Rect f = rules().footprint(MapBox{80, 0, -100, 240, 1, -84});
    for (int32_t y = f.top; y < f.bottom; ++y) {
        SCOPED_TRACE(y);
        for (int32_t x = f.left; x < f.right; ++x) ASSERT_EQ(picture()->pixelAt(Point{x, y}), y % 2 ? Color::green : darkened);
    }
}

// ---------------------------------------------------------------- zoom

TEST_F(MinimapTest, ZoomStepsByHalfBetweenTheLimitsAroundTheSameCentre) {
    for (int32_t x = 96; x < 224; x += 8)
        for (int32_t z = -32; z < 32; z += 8) ASSERT_TRUE(tile(x % 16 ? kind0 : kind2, x, 0, z));
    make();
    // Kept from before the first click; the steps below must not move it.
    const Integer3 centre = minimap->model().centre;
    struct Step {
        const char* button;
        float scale;
    };
    // The doubled steps at 2.0 and at 0.5 are clicks at a limit, which leave the scale as it is.
    const Step steps[] = {{"+", 1.0f}, {"+", 1.5f}, {"+", 2.0f}, {"+", 2.0f}, {"-", 1.5f},
                          {"-", 1.0f}, {"-", 0.5f}, {"-", 0.5f}};
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.button) + " to " + std::to_string(s.scale));
        clickButton(*s.button == '+' ? minimap->zoomInButton() : minimap->zoomOutButton());
        EXPECT_EQ(minimap->model().scale, s.scale);
        EXPECT_EQ(minimap->model().centre, centre);
        // The rules are asked again after the click, so the footprints, the box and the outline
        // are all compared at the new scale.
        EXPECT_EQ(minimap_test::differences(picture(), rules().picture(*world, *view).get()), 0);
    }
    EXPECT_EQ(minimap->zoomInButton()->caption(), String("+"));
    EXPECT_EQ(minimap->zoomOutButton()->rect(), (Rect{204, 90, 214, 100}));
    EXPECT_EQ(minimap->zoomInButton()->rect(), (Rect{204, 0, 214, 10}));
    EXPECT_EQ(minimap->zoomInButton()->captionFont(), style->consoleFont);
    EXPECT_EQ(minimap->zoomInButton()->captionColor(), style->buttonYellow);
}

// ---------------------------------------------------------------- marks

TEST_F(MinimapTest, MarksGrowRingsInGameTimeAndExpire) {
    make();
    frame();
    // Marks are timed by the World's clock, so the test sets it by hand and does not wait.
    world->gameSeconds = 20.0f;
    const Integer3 at{160, 0, -20};
    const Vec3 colour{1.0f, 0.5f, 0.0f};
    // The component of 0.5 gives 127.5 of 255, cut to 127.
    const Color want{0, 127, 255, 255};
    minimap->mark(at, colour);
    ASSERT_EQ(minimap->marks().size(), 1u);
    EXPECT_EQ(minimap->marks()[0].start, 20.0f);
    EXPECT_EQ(minimap->marks()[0].position, at);
    // At scale 0.5 this is (107, 60): (160 + 54) * 0.5 across, and 100 - (-20 + 100) * 0.5 down.
    const Point centre = rules().pixel(at.x, at.z);
    ASSERT_EQ(minimap->pixelOf(at), centre);
    Image* screen = display->screenImage();

    struct Case {
        const char* name;
        float now;
        bool paused;
        int32_t radius;  // -1: gone
    };
    // The radius grows by 150 pixels for each second since the start at 20: 0.1 s gives 15 and 9.9
    // s gives 1485. At ten full seconds the mark is gone.
    const Case cases[] = {
        {"0.1 s: 15 pixels", 20.1f, false, 15},
        {"0.2 s: 30 pixels", 20.2f, false, 30},
        {"paused: it stands", 20.2f, true, 30},
        {"0.6 s: 90 pixels, clipped to the window", 20.6f, false, 90},
        {"just short of 10 s", 29.9f, false, 1485},
        {"10 s: removed", 30.0f, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the paused case the clock keeps the value of the case before, so the ring must have
        // the same size.
        world->paused = c.paused ? 1 : 0;
        world->gameSeconds = c.now;
        frame();
        if (c.radius < 0) {
            EXPECT_TRUE(minimap->marks().empty());
            break;
        }
        ASSERT_EQ(minimap->marks().size(), 1u);
        // For the radius of 15 the samples are (121, 60) and (107, 45) in the picture. At 90 the
        // right one, at column 196, is still inside, while the top one, at row -30, is clipped.
        const Point right = onScreen(Point{centre.x + c.radius - 1, centre.y});
        const Point top = onScreen(Point{centre.x, centre.y - c.radius});
        const Rect window = minimapRect.offsetBy(minimapHostRect.left, minimapHostRect.top);
        for (const Point& p : {right, top}) {
            if (window.contains(p)) {
                EXPECT_EQ(screen->pixelAt(p), want) << p.x << "," << p.y;
            } else {
                EXPECT_NE(screen->pixelAt(p), want) << "clipped: " << p.x << "," << p.y;
            }
        }
        // Inside the ring the picture shows.
        if (c.radius > 3) {
            // Halfway out along the middle, on an odd row. The column must stay below 204, where
            // the zoom buttons begin and cover the picture.
            const Point inner{centre.x + c.radius / 2, centre.y | 1};
            if (inner.x < 204) {
                EXPECT_EQ(screen->pixelAt(onScreen(inner)), picture()->pixelAt(inner));
            }
        }
    }
    // Outside the window the host's pixels stayed.
    const Color hostColour = screen->pixelAt(Point{5, minimapHostRect.top + 5});
    // Column 9 of the screen is the last one left of the minimap, whose own columns start at 10.
    EXPECT_EQ(screen->pixelAt(Point{minimapHostRect.left + minimapRect.left - 1, minimapHostRect.top + 70}), hostColour);
}

// ---------------------------------------------------------------- click

TEST_F(MinimapTest, AClickMovesTheMapViewThereAndRebuildsWithoutAnOrder) {
    for (int32_t x = 96; x < 224; x += 8) ASSERT_TRUE(tile(kind0, x, 0, 0));
    make();
    Actor* member = actor(1, 20.0f, 0.0f);
    ASSERT_TRUE(member);
    // With a member selected, a click taken as one on the map's floor would send a move order, so
    // the empty list at the end means something.
    member->selected = 1;
    // Takes out what has been received so far; the check after the loop then sees only what the
    // clicks sent.
    receivedRecords();
    struct Case {
        const char* name;
        int32_t zoomSteps;
        Point pixel;
    };
    const Case cases[] = {
        {"the middle at 0.5", 0, {107, 50}},
        {"up and left at 0.5", 0, {20, 10}},
        {"down and right at 0.5", 0, {190, 95}},
        {"at 1.5 the division truncates", 2, {37, 71}},
        {"at 2.0", 3, {150, 33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setCamera(minimapCamera);
        // Goes back to the starting centre, since the click of the case before moved it, and the
        // loop below does the same for the scale.
        minimap->rebuild();
        while (minimap->model().scale > 0.5f) minimap->zoomOut();
        for (int32_t i = 0; i < c.zoomSteps; ++i) minimap->zoomIn();
        const Integer3 cc = minimap->model().centre;
        const float s = minimap->model().scale;
        // The rule turned round: the distance from the middle over the scale, cut toward zero,
        // plus the centre. For (37, 71) at 1.5, -70 / 1.5 is cut to -46 and -21 / 1.5 is -14, so
        // the map point is (114, 0, -14).
        const Integer3 want{int32_t(float(c.pixel.x - 107) / s) + cc.x, cc.y, int32_t(float(50 - c.pixel.y) / s) + cc.z};
        const Point at = onScreen(c.pixel);
        press(at.x, at.y);
        release(at.x, at.y);
        const Vec3& cam = world->map.projection.origin;
        // Map units back to world units: 114 becomes 28.5. The camera lands exactly on the
        // truncated map point, not on the finer one under the pointer.
        EXPECT_EQ(cam.x, float(want.x) * 0.25f);
        EXPECT_EQ(cam.z, float(want.z) * 0.25f);
        EXPECT_EQ(minimap->model().centre, want);
        // No rebuild is called here, so the click itself must have redrawn the picture around the
        // new centre.
        EXPECT_EQ(minimap_test::differences(picture(), rules().picture(*world, *view).get()), 0);
    }
    EXPECT_TRUE(receivedRecords().empty()) << "the minimapCamera is interface state";

    // Paused: nothing moves.
    view->setCamera(minimapCamera);
    minimap->rebuild();
    world->paused = 1;
    // The scale is still 2.0 from the last case. Unpaused, this point would move the centre to x
    // 117, from -87 / 2 cut to -43 plus 160, so an unchanged camera shows that the click was
    // ignored.
    const Point at = onScreen(Point{20, 10});
    press(at.x, at.y);
    release(at.x, at.y);
    EXPECT_EQ(world->map.projection.origin, minimapCamera);
    EXPECT_EQ(minimap->model().centre, (Integer3{160, 0, 0}));
}

}  // namespace
