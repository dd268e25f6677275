// Into the first mission's cache building as a person goes there, in the
// program's window on a virtual X server with real X input from xdotool:
// the mission started on the build's demo data set, a member standing
// before the building's doorway is selected by a click on its picture and
// ordered inside by a Ctrl+click on the roof (which walks to the floor
// under the pointer). Once inside, X's dump shows the building's floor
// where the roof was, the chest's picture, and the member behind the low
// front wall, never over it. Every place is found from the map's own
// projection and the objects' screen rectangles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/demo_data/data_tour_entities.h"
#include "tests/tools/demo_data/data_tour_map_view.h"
#include "tests/tools/demo_data/data_tour_missions.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wspeech.h"
#include "play/gui/wvizpad.h"
#include "tests/model/net/local_game.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "morvane/map/map_render_info.h"
#include "morvane/map/tile.h"
#include "morvane/render/software/software_render.h"
#include "root_kit.h"
#include "support/demo_data.h"

namespace building_xvfb {

using gui_xvfb::Picture;

constexpr int32_t W = gui_xvfb::width, H = gui_xvfb::height;

// The entity of the tag, or null.
Entity* tagged(World& world, const char* tag) {
    for (size_t i = 1; i < world.entityTable.size(); ++i) {
        EntityHandle h = world.handleOf(uint16_t(i));
        Entity* e = world.entityFromHandle(h);
        if (e != world.nullEntity && !e->deleted && e->tagName == String(tag)) return e;
    }
    return nullptr;
}

// The map view's picture drawn afresh in memory from the frame's records,
// with the entities `left` drawn faded out (their records kept in the
// list, so that the frame's order stays as the window's): what the window
// would show without them.
std::vector<uint32_t> mapDrawn(MapManager& map, Render* render, const Rect& view,
                               const std::vector<const MapObjectCore*>& left = {}) {
    std::vector<std::pair<MapRenderInfo*, float>> faded;
    for (MapRenderInfo* info : map.renderState->current)
        for (const MapObjectCore* o : left)
            if (info->object == o) {
                faded.push_back({info, info->alpha});
                info->alpha = 0.0f;
            }
    Picture want;
    want.dc.rect(view, Color{0, 0, 0, 255}, true, nullptr);
    DrawContext dc = want.clipped(view);
    render->setDrawContext(&dc);
    render->beginMapFrame();
    map.render(render, nullptr);
    render->endMapFrame();
    render->setDrawContext(nullptr);
    for (const auto& [info, alpha] : faded) info->alpha = alpha;
    std::vector<uint32_t> out(size_t(W) * H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) out[size_t(y) * W + size_t(x)] = want.image->pixelAt(Point{x, y}).word() & 0xFFFFFF;
    return out;
}

// The window point of a world point.
Point onScreen(MapManager& map, Render* render, const Vec3& p) {
    const Point s = map.projection.worldToScreen(p);
    return Point{s.x + render->viewOffset().x, s.y + render->viewOffset().y};
}

// An object's screen rectangle in window coordinates, as last gathered.
Rect windowRect(const MapObjectCore& o, Render* render) {
    if (!o.renderInfo) return Rect{};
    return o.renderInfo->screenRect.offsetBy(render->viewOffset().x, render->viewOffset().y);
}

using data_tour::pickablePoint;

bool holds(const Rect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

TEST_F(GuiXvfbClient, AMemberOrderedIntoTheCacheBuildingSeesItsFloorAndChest) {
    ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet();
    root_test::resetPlayScene();
    // The other scenarios of the run find the process as it was: the set's
    // texts and rules gone, the window of play's state back at its start.
    struct Reset {
        ~Reset() {
            language = Language();
            gameData = GameData();
            WGameMain::resetProcessState();
            resetInterfaceEvents();
            play_test::resetPlayState();
        }
    } reset;
    gui_xvfb::Timers timers;
    // The kit's GUI data first (the stage's style), the set's for the rest.
    demo_data_test::MountedSet set({gui_test::dataFolder().path()});
    const demo_data::missions::MissionDef* def = demo_data::missions::findMission("mission1");
    ASSERT_NE(def, nullptr);
    data_tour::MissionStart run(*def, data_tour::squadTwo());
    ASSERT_TRUE(run.start());
    World& world = run.world;
    MapManager& map = world.map;
    net_test::LocalGame game(world);
    Entity* chest = tagged(world, "cache");
    ASSERT_NE(chest, nullptr);
    std::vector<Entity*> squad = run.members(1);
    ASSERT_GE(squad.size(), 2u);
    auto* member = dynamic_cast<Actor*>(squad[0]);
    ASSERT_NE(member, nullptr);

    // The cache building: the extent of the roof over the chest, and the
    // walls' doorway in its front (low z) wall.
    int32_t roofGroup = 0;
    MapBox building{INT32_MAX, 0, INT32_MAX, INT32_MIN, 0, INT32_MIN};
    const int32_t cx = truncToInt32(chest->position.x * 4), cz = truncToInt32(chest->position.z * 4);
    std::vector<MapObjectCore*> all;
    for (MapRegion* region : map.regions)
        if (region) region->appendObjects(all);
    for (const MapObjectCore* o : all) {
        const Tile* t = map.tile(o->tileIndex);
        if (o->isTileObject() && t && t->byteA == 1 && o->bounds.x0 <= cx && cx < o->bounds.x1 && o->bounds.z0 <= cz &&
            cz < o->bounds.z1)
            roofGroup = o->group;
    }
    ASSERT_NE(roofGroup, 0);
    for (const MapObjectCore* o : all) {
        const Tile* t = map.tile(o->tileIndex);
        if (!o->isTileObject() || !t || t->byteA != 1 || o->group != roofGroup) continue;
        building.x0 = std::min(building.x0, o->bounds.x0), building.z0 = std::min(building.z0, o->bounds.z0);
        building.x1 = std::max(building.x1, o->bounds.x1), building.z1 = std::max(building.z1, o->bounds.z1);
    }
    // The doorway: the front wall's gap, a lintel over it and nothing low.
    int32_t door = INT32_MIN;
    for (int32_t x = building.x0; x < building.x1 && door == INT32_MIN; x += 8) {
        bool low = false, lintel = false;
        for (const MapObjectCore* o : all) {
            if (!o->isTileObject() || o->bounds.z0 != building.z0 || o->bounds.x0 != x) continue;
            low = low || o->bounds.y0 == 1;
            lintel = lintel || o->bounds.y0 > 10;
        }
        if (lintel && !low) door = x;
    }
    ASSERT_NE(door, INT32_MIN) << "no doorway in the front wall";

    // The member before the doorway, the rest of the squad well away; the
    // view centred on the building.
    const float floorY = member->position.y;
    const float doorX = float(door + 4) / 4;
    member->position = Vec3{doorX, floorY, float(building.z0) / 4 - 3.0f};
    member->updateMapBounds();
    for (size_t i = 1; i < squad.size(); ++i) {
        squad[i]->position = Vec3{70.0f, floorY, 10.0f + float(i)};
        squad[i]->updateMapBounds();
    }

    gui_xvfb::StageOf<gui_test::PlayTestApplication> stage(*this, display);
    gui_xvfb::XdoDriver xdo(stage.app);
    ASSERT_TRUE(xdo.available()) << xdo.whyUnavailable();
    SoftwareRenderDevice device;
    Render* render = device.createRender(display);
    ASSERT_NE(render, nullptr);
    map.setRender(render);
    struct RenderOff {
        ~RenderOff() {
            map.setRender(nullptr);
            render->release();
        }
        MapManager& map;
        Render* render;
    } renderOff{map, render};
    auto* root = new WGameMain(stage.manager, &game.client);
    struct RootOff {
        ~RootOff() { delete root; }
        WGameMain* root;
    } rootOff{root};
    WGameWorld* view = root->mapView();
    ASSERT_NE(view, nullptr);
    const Vec3 centre{float(building.x0 + building.x1) / 8, 0.0f, float(building.z0 + building.z1) / 8};
    view->setCamera(centre);
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            game.frame();
            stage.frames(1);
            stage.run();
        }
    };
    frames(6);
    // A new mission opens the wrist computer on its briefing, and entering
    // the cache tells of it in a text box: the wrist computer's Start
    // Mission and the boxes' Done, pressed as a person does.
    const auto closeBoxes = [&] {
        for (int tries = 0; tries < 40; ++tries) {
            WButton* press = nullptr;
            if (auto* pad = dynamic_cast<WVizpad*>(root->dialogs().vizpad); pad && pad->isVisible())
                press = pad->backButton();
            else if (WTutor* box = WTutor::current())
                press = box->doneButton();
            if (!press) break;
            const Point p = gui_test::centreOf(press);
            xdo.mouseMove(p.x, p.y);
            xdo.click();
            frames(3);
        }
    };
    closeBoxes();
    ASSERT_EQ(WTutor::current(), nullptr) << "the briefing box stays";
    ASSERT_EQ(root->mode(), 0) << "the map is not the window's mode";
    const Point viewAt = view->getScreenPosition();
    const Rect mapRect{viewAt.x, viewAt.y, viewAt.x + view->width(), viewAt.y + view->height()};

    // A click on the member's picture selects it (the mission's start
    // selected its leader: nobody is selected before).
    for (Entity* e : squad) e->selected = 0;
    const Point pick = pickablePoint(render, *member);
    ASSERT_GE(pick.x, 0) << "the member is not on screen";
    ASSERT_TRUE(holds(mapRect, pick.x, pick.y));
    xdo.mouseMove(pick.x, pick.y);
    xdo.click();
    frames(3);
    ASSERT_EQ(member->selected, 1) << "the click selected the member";
    for (size_t i = 1; i < squad.size(); ++i) EXPECT_EQ(squad[i]->selected, 0);

    // Ctrl+click on the roof over a floor point inside: a unit and a half
    // behind the front wall, four past the doorway, clear of the chest.
    const Vec3 target{doorX + 4.0f, 0.25f, float(building.z0) / 4 + 1.5f};
    const Point there = onScreen(map, render, target);
    ASSERT_TRUE(holds(mapRect, there.x, there.y));
    xdo.mouseMove(there.x, there.y);
    frames(2);
    xdo.keyDown("ctrl");
    xdo.click();
    xdo.keyUp("ctrl");
    const auto inside = [&] {
        const Vec3 p = member->position;
        return p.x * 4 > building.x0 + 4 && p.x * 4 < building.x1 - 4 && p.z * 4 > building.z0 + 2 &&
               p.z * 4 < building.z1 - 4 && std::abs(p.x - target.x) < 1.0f && std::abs(p.z - target.z) < 1.0f;
    };
    for (int i = 0; i < 200 && !inside(); ++i) frames(1);
    ASSERT_TRUE(inside()) << "the member at " << member->position.x << "," << member->position.z;
    // The walk ends, the cache's text box is closed and the view settles;
    // the pointer off the map.
    frames(6);
    closeBoxes();
    ASSERT_EQ(WTutor::current(), nullptr) << "the cache's text box stays";
    xdo.mouseMove(W - 10, H - 10);
    frames(12);
    EXPECT_EQ(map.getGroupState(uint32_t(roofGroup), true), 1u) << "the roof over the member is popped";

    xvfb::Dump shown;
    dump(&shown, "inside_the_cache_building");
    ASSERT_FALSE(HasFatalFailure());
    const auto at = [&](int32_t x, int32_t y) { return shown.rgb[size_t(y) * W + size_t(x)]; };
    // The window shows the map as its passes draw it.
    const std::vector<uint32_t> drawn = mapDrawn(map, render, mapRect);
    int64_t unlike = 0;
    for (int32_t y = mapRect.top; y < mapRect.bottom; ++y)
        for (int32_t x = mapRect.left; x < mapRect.right; ++x) unlike += at(x, y) != drawn[size_t(y) * W + size_t(x)];
    // (The pointer and the selection's marks may differ a little.)
    EXPECT_LT(unlike, mapRect.width() * mapRect.height() / 100) << "pixels of the map unlike its drawing";

    // The roof's pixels are gone: at points of the inside floor, away from
    // the chest and the member, the window shows the floor tiles (the
    // drawing without them differs there) of the building's own floor
    // (bluish metal plates; neither the grey roof nor the earth outside).
    std::vector<const MapObjectCore*> floorTiles;
    for (const MapObjectCore* o : all)
        if (o->isTileObject() && o->bounds.y1 == 1 && o->bounds.x0 >= building.x0 && o->bounds.x1 <= building.x1 &&
            o->bounds.z0 >= building.z0 && o->bounds.z1 <= building.z1)
            floorTiles.push_back(o);
    for (const MapObjectCore* o : floorTiles)
        if (o->renderInfo) o->renderInfo->skip = 1;
    const std::vector<uint32_t> noFloor = mapDrawn(map, render, mapRect);
    for (const MapObjectCore* o : floorTiles)
        if (o->renderInfo) o->renderInfo->skip = 0;
    int floorShown = 0, samples = 0;
    for (int32_t x = building.x0 + 16; x < building.x1 - 4; x += 8)
        for (int32_t z = building.z0 + 20; z < building.z1 - 4; z += 8) {
            const Point s = onScreen(map, render, Vec3{float(x) / 4, 0.25f, float(z) / 4});
            if (!holds(mapRect, s.x, s.y) || holds(windowRect(*chest, render), s.x, s.y) ||
                holds(windowRect(*member, render), s.x, s.y))
                continue;
            const uint32_t c = at(s.x, s.y);
            const int r = int(c >> 16 & 0xFF), b = int(c & 0xFF);
            ++samples;
            floorShown += c != noFloor[size_t(s.y) * W + size_t(s.x)] && b > r + 8;
        }
    EXPECT_GE(samples, 4);
    EXPECT_EQ(floorShown, samples) << "of the inside's floor points, those showing the building's floor";

    // The chest's picture is on screen: inside its rectangle, the window
    // differs from the drawing without it.
    const Rect chestRect = windowRect(*chest, render);
    ASSERT_FALSE(chestRect.isEmpty());
    const std::vector<uint32_t> noChest = mapDrawn(map, render, mapRect, {chest});
    int chestPixels = 0;
    for (int32_t y = std::max(chestRect.top, mapRect.top); y < std::min(chestRect.bottom, mapRect.bottom); ++y)
        for (int32_t x = std::max(chestRect.left, mapRect.left); x < std::min(chestRect.right, mapRect.right); ++x)
            chestPixels += at(x, y) != noChest[size_t(y) * W + size_t(x)];
    EXPECT_GT(chestPixels, 100) << "pixels of the chest's picture in the window";

    // The member behind the front wall: where a drawn tile of the front
    // wall covers the member's rectangle, the window shows what the drawing
    // without the member shows. The selection's ring at the member's feet
    // is drawn after every object, so that it shows through walls: its
    // pixels (where the drawing of the member unselected differs) are not
    // the member's.
    const Rect memberRect = windowRect(*member, render);
    const std::vector<uint32_t> noMember = mapDrawn(map, render, mapRect, {member});
    member->selected = 0;
    const std::vector<uint32_t> noRing = mapDrawn(map, render, mapRect);
    member->selected = 1;
    int memberPixels = 0, wallPixels = 0, overWall = 0;
    for (int32_t y = std::max(memberRect.top, mapRect.top); y < std::min(memberRect.bottom, mapRect.bottom); ++y)
        for (int32_t x = std::max(memberRect.left, mapRect.left); x < std::min(memberRect.right, mapRect.right); ++x) {
            bool wall = false;
            for (MapRenderInfo* info : map.renderState->current) {
                const MapObjectCore* o = info->object;
                if (!o || info->skip || !o->isTileObject() || o->bounds.z0 != building.z0 || o->bounds.z1 != building.z0 + 1)
                    continue;
                const Rect r = windowRect(*o, render);
                if (holds(r, x, y) && render->tileAlphaAt(o->tileIndex, Point{x - r.left, y - r.top}) > 0.5f) wall = true;
            }
            const size_t i = size_t(y) * W + size_t(x);
            if (drawn[i] != noRing[i]) continue;
            const bool changed = at(x, y) != noMember[i];
            memberPixels += changed;
            wallPixels += wall;
            overWall += wall && changed;
        }
    EXPECT_GT(memberPixels, 100) << "the member shows";
    EXPECT_GT(wallPixels, 100) << "the low front wall stands before the member's legs";
    EXPECT_EQ(overWall, 0) << "pixels of the member over the front wall";

    for (int status : xdo.statuses) EXPECT_EQ(status, 0);
}

}  // namespace building_xvfb
