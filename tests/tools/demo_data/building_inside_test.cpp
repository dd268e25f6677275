// Inside the first mission's cache building, drawn by the map's own passes
// through the software renderer: with a member inside, the roof and the
// upper walls in front of the member are popped, the building's own floor
// shows where its roof was, the chest's picture is on screen, and the
// member is drawn behind the low front wall, never over it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/demo_data/data_tour_map_view.h"
#include "tests/tools/demo_data/data_tour_missions.h"
#include "morvane/image/image_32.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_render_info.h"
#include "morvane/map/tile.h"
#include "morvane/display/draw_context.h"
#include "support/demo_data.h"
#include "support/temp_folder.h"
#include "tools/demo_data/png_out.h"
#include "tools/tool_files.h"

namespace building_inside {

using demo_data_test::MountedSet;

constexpr int32_t viewW = 800, viewH = 600;

struct Rgb {
    int r, g, b;
};

// The mission started, the map drawn on an 800 x 600 screen in memory.
class CacheBuilding : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet(); }
    void TearDown() override {
        language = Language();
        gameData = GameData();
    }

    // The entity of the tag, or null.
    static Entity* tagged(World& world, const char* tag) {
        for (size_t i = 1; i < world.entityTable.size(); ++i) {
            EntityHandle h = world.handleOf(uint16_t(i));
            Entity* e = world.entityFromHandle(h);
            if (e != world.nullEntity && !e->deleted && e->tagName == String(tag)) return e;
        }
        return nullptr;
    }

    // One frame of the map over the whole screen, the view centred on
    // `camera` and the focus on `focus`, as the game's map window sets them.
    static void frame(World& world, Render* render, Image* screen, const Vec3& camera, const Vec3& focus) {
        static int32_t version = 1;
        MapManager& map = world.map;
        if (!(map.projection.origin == camera)) {
            map.projection.setOrigin(camera);
            map.viewDirty = 1;
        }
        map.focus = focus;
        map.preRender(render, nullptr, ++version, &world, nullptr);
        map.dirtyRects.clear();
        RectList all;
        all.add(Rect{0, 0, viewW, viewH});
        {
            PixelAccess access(screen);
            screen->rect(Rect{0, 0, viewW, viewH}, Color{0, 0, 0, 255}, true, nullptr);
        }
        DrawContext dc(screen, all, Point{0, 0});
        render->setDrawContext(&dc);
        render->beginMapFrame();
        map.render(render, nullptr);
        render->endMapFrame();
        render->setDrawContext(nullptr);
    }

    // The screen's pixels as words.
    static std::vector<uint32_t> pixels(Image* screen) {
        std::vector<uint32_t> out;
        out.reserve(size_t(viewW) * viewH);
        for (int32_t y = 0; y < viewH; ++y)
            for (int32_t x = 0; x < viewW; ++x) out.push_back(screen->pixelAt(Point{x, y}).word() & 0xFFFFFF);
        return out;
    }

    // Whether the entity's picture rectangle (as drawn last) holds the
    // screen point.
    static bool covers(Entity* e, Render* render, const Point& s) {
        if (!e->renderInfo) return false;
        const Rect r = e->renderInfo->screenRect.offsetBy(render->viewOffset().x, render->viewOffset().y);
        return s.x >= r.left && s.x < r.right && s.y >= r.top && s.y < r.bottom;
    }

    // Where a world point shows on the screen.
    static Point onScreen(World& world, Render* render, const Vec3& p) {
        const Point s = world.map.projection.worldToScreen(p);
        return Point{s.x + render->viewOffset().x, s.y + render->viewOffset().y};
    }

    // A copy of the screen for a person to look at, when asked for.
    static void keep(Image* screen, const std::string& name) {
        const char* folder = std::getenv("ZEM_BUILDING_KEEP");
        if (!folder || !*folder) return;
        RefPtr<Image32> copy(Image32::create(viewW, viewH));
        for (int32_t y = 0; y < viewH; ++y)
            for (int32_t x = 0; x < viewW; ++x) copy->putPixel(Point{x, y}, Color::fromWord(screen->pixelAt(Point{x, y}).word() | 0xFF000000u), nullptr);
        tool_files::writeFile(std::string(folder) + "/" + name + ".png", demo_data::encodePng(copy.get()));
    }
};

TEST_F(CacheBuilding, AMemberInsideSeesTheFloorAndTheChestAndStandsBehindTheFrontWall) {
    MountedSet set;
    const demo_data::missions::MissionDef* def = demo_data::missions::findMission("mission1");
    ASSERT_NE(def, nullptr);
    data_tour::MissionStart run(*def, data_tour::squadTwo());
    ASSERT_TRUE(run.start());
    World& world = run.world;
    MapManager& map = world.map;
    Entity* chest = tagged(world, "cache");
    ASSERT_NE(chest, nullptr);
    std::vector<Entity*> squad = run.members(1);
    ASSERT_FALSE(squad.empty());
    Entity* member = squad[0];
    // Everyone else well away from the building.
    for (size_t i = 1; i < squad.size(); ++i) {
        squad[i]->position.x = 70.0f;
        squad[i]->position.z = 10.0f;
        squad[i]->updateMapBounds();
    }

    // The cache building: the roof tiles over the chest, their extent.
    int32_t roofGroup = 0;
    MapBox building{INT32_MAX, 0, INT32_MAX, INT32_MIN, 0, INT32_MIN};
    const Integer3 chestAt{truncToInt32(chest->position.x * 4), 0, truncToInt32(chest->position.z * 4)};
    for (MapRegion* region : map.regions) {
        if (!region) continue;
        std::vector<MapObjectCore*> objects;
        region->appendObjects(objects);
        for (const MapObjectCore* o : objects) {
            const Tile* t = map.tile(o->tileIndex);
            if (!o->isTileObject() || !t || t->byteA != 1) continue;
            if (o->bounds.x0 <= chestAt.x && chestAt.x < o->bounds.x1 && o->bounds.z0 <= chestAt.z &&
                chestAt.z < o->bounds.z1)
                roofGroup = o->group;
        }
        for (const MapObjectCore* o : objects) {
            const Tile* t = map.tile(o->tileIndex);
            if (!o->isTileObject() || !t || t->byteA != 1 || o->group != roofGroup) continue;
            building.x0 = std::min(building.x0, o->bounds.x0);
            building.z0 = std::min(building.z0, o->bounds.z0);
            building.x1 = std::max(building.x1, o->bounds.x1);
            building.z1 = std::max(building.z1, o->bounds.z1);
        }
    }
    ASSERT_NE(roofGroup, 0) << "no roof over the chest";

    // The member inside, two units behind the front wall (low z) and past
    // its doorway (the door is 4 to 6 units from the building's low x).
    const float floorY = member->position.y;
    member->position = Vec3{float(building.x0) / 4 + 9.0f, floorY, float(building.z0) / 4 + 2.0f};
    member->updateMapBounds();
    const Vec3 camera{float(building.x0 + building.x1) / 8, 0.0f, float(building.z0 + building.z1) / 8};

    data_tour::TourMapRender drawn(map);
    Render* render = drawn.render;
    ASSERT_NE(render, nullptr);
    render->setViewCentred(Rect{0, 0, viewW, viewH});
    Image* screen = drawn.display.screenImage();

    for (int i = 0; i < 3; ++i) frame(world, render, screen, camera, Vec3{70.0f, 0.25f, 10.0f});
    keep(screen, "outside");
    for (int i = 0; i < 3; ++i) frame(world, render, screen, camera, member->position);
    keep(screen, "inside");
    EXPECT_EQ(map.getGroupState(uint32_t(roofGroup), true), 1u) << "the roof over the member is popped";
    const std::vector<uint32_t> inside = pixels(screen);

    // The floor: points of the building's inside away from the chest and
    // the member show its floor tiles (the picture changes where they are
    // left out), and that floor is the building's own (metal plates,
    // bluish), not the ground outside (earth, reddish).
    std::vector<MapObjectCore*> floorTiles;
    for (MapRenderInfo* info : map.renderState->current) {
        MapObjectCore* o = info->object;
        if (o && o->isTileObject() && o->bounds.y1 == 1 && o->bounds.x0 >= building.x0 &&
            o->bounds.x1 <= building.x1 && o->bounds.z0 >= building.z0 && o->bounds.z1 <= building.z1)
            floorTiles.push_back(o);
    }
    ASSERT_EQ(floorTiles.size(), size_t((building.x1 - building.x0) / 8 * ((building.z1 - building.z0) / 8)));
    for (MapObjectCore* o : floorTiles) o->tileFlags |= TILE_NEVER_DRAWN;
    for (int i = 0; i < 2; ++i) frame(world, render, screen, camera, member->position);
    const std::vector<uint32_t> noFloor = pixels(screen);
    for (MapObjectCore* o : floorTiles) o->tileFlags &= uint16_t(~TILE_NEVER_DRAWN);
    int floorShown = 0, floorSamples = 0;
    for (int32_t x = building.x0 + 16; x < building.x1 - 4; x += 8)
        for (int32_t z = building.z0 + 20; z < building.z1 - 4; z += 8) {
            const Vec3 p{float(x) / 4, 0.25f, float(z) / 4};
            const Point s = onScreen(world, render, p);
            ASSERT_TRUE(s.x >= 0 && s.x < viewW && s.y >= 0 && s.y < viewH);
            if (covers(chest, render, s) || covers(member, render, s)) continue;
            const size_t i = size_t(s.y) * viewW + size_t(s.x);
            const Rgb c{int(inside[i] >> 16 & 0xFF), int(inside[i] >> 8 & 0xFF), int(inside[i] & 0xFF)};
            ++floorSamples;
            floorShown += inside[i] != noFloor[i] && c.b > c.r + 8;
        }
    EXPECT_GE(floorSamples, 4);
    EXPECT_EQ(floorShown, floorSamples) << "of the inside floor's samples, the building's floor";

    // The chest: its picture changes the screen inside its rectangle.
    const Vec3 chestPlace = chest->position;
    chest->position = Vec3{70.0f, chestPlace.y, 10.0f};
    chest->updateMapBounds();
    for (int i = 0; i < 2; ++i) frame(world, render, screen, camera, member->position);
    const std::vector<uint32_t> noChest = pixels(screen);
    chest->position = chestPlace;
    chest->updateMapBounds();
    int chestPixels = 0;
    for (size_t i = 0; i < inside.size(); ++i) chestPixels += inside[i] != noChest[i];
    EXPECT_GT(chestPixels, 100) << "pixels of the chest's picture on screen";

    // The member behind the front wall: taking the member away changes no
    // pixel where a drawn tile of the front wall (its low z face, in front
    // of the member) covers the screen.
    for (int i = 0; i < 2; ++i) frame(world, render, screen, camera, member->position);
    const std::vector<uint32_t> withMember = pixels(screen);
    std::vector<const MapObjectCore*> front;
    for (MapRenderInfo* info : map.renderState->current) {
        const MapObjectCore* o = info->object;
        if (!o || info->skip || !o->isTileObject()) continue;
        if (o->bounds.z0 == building.z0 && o->bounds.z1 == building.z0 + 1 && o->bounds.x0 >= building.x0 &&
            o->bounds.x1 <= building.x1)
            front.push_back(o);
    }
    ASSERT_FALSE(front.empty()) << "no front wall drawn";
    ASSERT_NE(member->renderInfo, nullptr);
    const Rect memberRect =
        member->renderInfo->screenRect.offsetBy(render->viewOffset().x, render->viewOffset().y);
    const Vec3 memberPlace = member->position;
    member->position = Vec3{70.0f, floorY, 12.0f};
    member->updateMapBounds();
    for (int i = 0; i < 2; ++i) frame(world, render, screen, camera, memberPlace);
    const std::vector<uint32_t> noMember = pixels(screen);
    int memberPixels = 0, overWall = 0, wallInRect = 0;
    for (int32_t y = 0; y < viewH; ++y)
        for (int32_t x = 0; x < viewW; ++x) {
            const size_t i = size_t(y) * viewW + size_t(x);
            // Outside the member's picture only the seams of touching tiles
            // may change with the order of the frame's list.
            if (x < memberRect.left || x >= memberRect.right || y < memberRect.top || y >= memberRect.bottom) continue;
            bool wall = false;
            for (const MapObjectCore* o : front) {
                const Rect r = o->renderInfo ? o->renderInfo->screenRect : Rect{};
                const Point p{x - render->viewOffset().x, y - render->viewOffset().y};
                if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) continue;
                wall = wall || render->tileAlphaAt(o->tileIndex, Point{p.x - r.left, p.y - r.top}) > 0.5f;
            }
            wallInRect += wall;
            if (withMember[i] == noMember[i]) continue;
            ++memberPixels;
            overWall += wall;
        }
    EXPECT_GT(memberPixels, 100) << "the member shows at all";
    EXPECT_GT(wallInRect, 100) << "the low front wall stands before the member's legs";
    EXPECT_EQ(overWall, 0) << "pixels of the member over the front wall";
}

}  // namespace building_inside
