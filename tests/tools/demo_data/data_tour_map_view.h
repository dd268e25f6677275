#pragma once
// The tour's step over the map view: a small World on a floor of the set's
// tiles with two of the set's characters, one a selected member of the
// local player, the other hovered, so that the view builds its name line
// (the character's name and each health status) and its chance line, drawn
// once headless over the set's style; and the minimap rebuilt over a small
// World of the set's floor and characters, which loads its markers.
#include <memory>

#include "model/text/language.h"
#include "tests/tools/demo_data/data_tour_bodies.h"
#include "tests/tools/demo_data/data_tour_entities.h"
#include "tests/tools/demo_data/data_tour_step.h"
#include "tests/tools/demo_data/data_tour_widgets.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wminimap.h"
#include "model/net/client.h"
#include "morvane/core/log.h"
#include "morvane/image/image_32.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_render_info.h"
#include "morvane/render/software/software_render.h"
#include "support/memory_display.h"

namespace data_tour {

// One of the set's characters as a member of the player at (x, z) with
// 40 hit points at most.
// The software renderer on an 800 x 600 screen in memory, given to the map
// for the tour step's life.
struct TourMapRender {
    explicit TourMapRender(MapManager& m) : map(m), render(device.createRender(&display)) { map.setRender(render); }
    ~TourMapRender() {
        map.setRender(nullptr);
        if (render) render->release();
    }
    TourMapRender(const TourMapRender&) = delete;
    TourMapRender& operator=(const TourMapRender&) = delete;
    MapManager& map;
    MemoryDisplay display{800, 600};
    SoftwareRenderDevice device;
    Render* render;
};

inline Actor* mapViewActor(World& world, int32_t player, float x, float z) {
    auto* a = dynamic_cast<Actor*>(
        liveIn(world, EntityRegistry::loadEntityFile(String("entities/characters/demo/zem_04_Medic.ent"))));
    if (!a) return nullptr;
    a->attributes.recombine();
    a->attributes.derivedBase.derived[Derived::maxHitPoints] += 40 - a->attributes.current.derived[Derived::maxHitPoints];
    a->attributes.recombine();
    a->status_.hitPoints = 40;
    a->playerIndex = player;
    a->position = Vec3(x, 1.0f, z);
    // The rules choose the body's file from its words.
    a->setSprite(String());
    a->updateMapBounds();
    if (size_t(player) < world.players.size()) world.players[size_t(player)].members.push_back(a->selfHandle);
    return a;
}

// The window point over the actor's picture nearest its middle that the
// pick takes as the actor, or (-1, -1).
inline Point pickablePoint(Render* render, Actor& a) {
    if (!a.renderInfo) return Point{-1, -1};
    const Rect r = a.renderInfo->screenRect;
    const Point off = render->viewOffset();
    Point best{-1, -1};
    int64_t bestD = -1;
    for (int32_t y = 0; y < r.height(); ++y)
        for (int32_t x = 0; x < r.width(); ++x) {
            if (a.pickTest(render, Point{x, y}) <= MapRenderer::pickAlpha) continue;
            const int64_t dx = 2 * x - r.width(), dy = 2 * y - r.height();
            if (bestD >= 0 && dx * dx + dy * dy >= bestD) continue;
            bestD = dx * dx + dy * dy;
            best = Point{r.left + x + off.x, r.top + y + off.y};
        }
    return best;
}

inline void mapView() {
    SetWorld set;
    World& world = set.world();
    MapManager& map = world.map;
    if (!map.create(MapBox{-512, 0, -512, 512, 256, 512})) {
        tourWarning("the map view's map could not be made");
        return;
    }
    const int32_t bounds[6] = {-512, 0, -512, 512, 0, 512};
    map.setScaledBounds(bounds);
    // The map made anew took the selection ring's sprite with it.
    world.resetRandom();
    const uint32_t floor = map.addTile(String("tiles/floor_concrete_1.til"));
    map.loadTile(floor);
    for (int32_t x = -96; x < 96; x += 8)
        for (int32_t z = -96; z < 96; z += 8) {
            MapRegion* region = map.regionAt(x >> 8, z >> 8);
            if (!region) continue;
            auto* o = new MapObjectCore();
            o->init(uint16_t(floor), map.tiles[floor], Integer3{x, 0, z}, 0, 0, 0);
            region->addObject(o);
        }
    if (world.players.size() < 3) world.players.resize(3);
    Actor* member = mapViewActor(world, 1, 0.0f, 0.0f);
    Actor* other = mapViewActor(world, 2, 0.0f, 2.0f);
    if (!member || !other) {
        tourWarning("the map view's characters could not be made");
        return;
    }
    member->selected = 1;
    // The other player's character hostile, so that the view gives the
    // chance line.
    world.players[1].team = 1;
    world.players[2].team = 2;
    world.currentRelations[1][2] = world.currentRelations[2][1] = -10;

    TourMapRender drawn(map);
    Render* render = drawn.render;
    // The local player by an id of its own (the kit's players share 0).
    Client client;
    client.playerId = world.players[1].playerId = 7;
    TourScreen screen;
    auto* view = new WGameWorld(&screen, &client, Rect{0, 0, 800, 472});
    view->setCamera(Vec3{0.0f, 0.0f, 0.0f});
    // A frame: the tick gathers and picks, then the tree is drawn.
    auto frame = [&] {
        view->onTick();
        screen.drawOnce();
    };
    frame();
    const Point at = pickablePoint(render, *other);
    if (at.x < 0) {
        tourWarning("the map view shows no pickable character");
        return;
    }
    // The pointer over the other character; the pick of the next frame
    // finds it and the tick builds both lines, once for each health status.
    view->onMouseMove(at, 0);
    const Point off = render->viewOffset();
    map.pickRect = Rect{at.x - off.x, at.y - off.y, at.x - off.x + 2, at.y - off.y + 2};
    frame();
    for (int32_t hp : {40, 30, 20, 10, 0}) {
        other->status_.hitPoints = hp;
        frame();
        if (hp == 40 && (!view->nameLine()->isVisible() || !view->chanceLine()->isVisible()))
            tourWarning("the map view builds no name or chance line over the character");
    }
    if (view->hoveredEntity() != other->selfHandle) tourWarning("the map view hovers no character");
}

// The minimap over a floor of the set's tiles with a selected member and a
// hostile it sees, under the map view, rebuilt and drawn: the markers are
// loaded and the picture shows the floor and both.
inline void minimap() {
    SetWorld set;
    World& world = set.world();
    MapManager& map = world.map;
    if (!map.create(MapBox{-512, 0, -512, 512, 256, 512})) {
        tourWarning("the minimap's map could not be made");
        return;
    }
    const int32_t bounds[6] = {-512, 0, -512, 512, 0, 512};
    map.setScaledBounds(bounds);
    // The map made anew took the selection ring's sprite with it.
    world.resetRandom();
    const uint32_t floor = map.addTile(String("tiles/floor_concrete_1.til"));
    map.loadTile(floor);
    for (int32_t x = -64; x < 64; x += 8)
        for (int32_t z = -64; z < 64; z += 8) {
            MapRegion* region = map.regionAt(x >> 8, z >> 8);
            if (!region) continue;
            auto* o = new MapObjectCore();
            o->init(uint16_t(floor), map.tiles[floor], Integer3{x, 0, z}, 0, 0, 0);
            region->addObject(o);
        }
    if (world.players.size() < 3) world.players.resize(3);
    world.players[1].team = 1;
    world.players[2].team = 2;
    world.currentRelations[1][2] = world.currentRelations[2][1] = -10;
    Actor* member = mapViewActor(world, 1, -4.0f, 0.0f);
    Actor* other = mapViewActor(world, 2, 4.0f, 0.0f);
    if (!member || !other) {
        tourWarning("the minimap's characters could not be made");
        return;
    }
    member->selected = 1;
    TourMapRender drawn(map);
    Client client;
    client.playerId = world.players[1].playerId = 7;
    TourScreen screen;
    auto* view = new WGameWorld(&screen, &client, Rect{0, 0, 800, 472});
    view->setCamera(Vec3{0.0f, 0.0f, 0.0f});
    auto* mini = new WMinimap(&screen, Rect{10, 487, 224, 587}, view);
    const MinimapModel& model = mini->model();
    if (!model.onFloor || !model.spare || !model.offFloor) return;  // the check names the missing picture
    mini->rebuild();
    screen.drawOnce();
    Image32* picture = model.picture.get();
    int32_t lit = 0, marked = 0;
    for (int32_t y = 1; picture && y < picture->height(); y += 2)
        for (int32_t x = 0; x < picture->width(); ++x) {
            const Color c = picture->pixelAt(Point{x, y});
            lit += c != Color::black;
            marked += c.r > 200 && c.g > 200 && c.b > 200;
        }
    if (lit == 0) tourWarning("the minimap shows no floor");
    if (marked == 0) tourWarning("the minimap shows no marker of the squad");
}

inline std::vector<Step> mapViewSteps() {
    return {{"map view (name and chance lines over a character)", mapView},
            {"minimap (floor and markers over a small World of the set)", minimap}};
}

}  // namespace data_tour
