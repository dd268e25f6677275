// The game's map view: an 800 x 472 WGameWorld over the generated map
// (floors, huts of walls along x and z with roofs) with 30 walking actors,
// drawn by the software renderer into a memory display through the window
// manager. A scroll step (the camera moved by one step: the pixel copy, the
// strips and the moving actors) against a full redraw of the view and
// against a memcpy of one 800 x 600 x 32 frame; a frame with the pointer
// resting on an actor (pick, hover, name and chance lines) against the
// same frame with the pointer over bare floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "bench/bench_util.h"
#include "bench/gui_screen.h"
#include "bench/race_tables.h"
#include "bench/walker_sprite.h"
#include "model/entity/actor/actor.h"
#include "play/gui/wgame_world.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/map/tile.h"
#include "morvane/render/software/software_render.h"
#include "tools/entity_scene.h"
#include "tools/map_view.h"
#include "tools/tool_files.h"

namespace bench_game_map_view {

constexpr int32_t viewWidth = 800, viewHeight = 472;
constexpr int32_t walkerCount = 30;

struct Scene {
    bench::GuiData data{[](const std::string& folder) {
        map_view::writeFiles(folder);
        tool_files::writeFile(folder + "/walker.spr", bench::walkerSprite("walker", {"default", "Stand"}, {"StandWalk"}));
        // The pointed-at actor's picture: the walker's frames leave no pixel
        // opaque enough for a point pick.
        tool_files::writeFile(folder + "/" + entity_scene::walkerName(), entity_scene::walkerBytes());
    }};
    bench::EventScope events;
    World world;
    bench::MemoryScreen screen{800, 600};
    SoftwareRenderDevice device;
    Render* render = nullptr;
    Client client;
    WGameWorld* view = nullptr;
    std::vector<Actor*> walkers;
    Actor* hovered = nullptr;
    uint16_t tiles[4] = {};
    int32_t step = 0;

    Scene() {
        bench::readRaceTables();
        theWorld = &world;
        world.clear();
        MapManager& map = world.map;
        map.mapReady = 1;
        map.create(MapBox{-512, 0, -512, 512, 256, 512});
        for (int32_t k = 0; k < 4; ++k) {
            tiles[k] = uint16_t(map.addTile(String(map_view::kinds()[k].file)));
            map.loadTile(tiles[k]);
            if (Tile* t = map.tiles[tiles[k]]) {
                if (k + 1 == map_view::floorTile) t->byteA = 3;
                if (k + 1 == map_view::wallXTile || k + 1 == map_view::wallZTile) t->flags |= 0x10;
            }
        }
        const int32_t bounds[6] = {-512, 0, -512, 512, 0, 512};
        map.setScaledBounds(bounds);
        render = device.createRender(screen.display);
        map.setRender(render);
        for (int32_t x = -256; x < 256; x += 8)
            for (int32_t z = -256; z < 256; z += 8) place(map_view::floorTile, x, 0, z);
        for (int32_t x = -200; x + 48 < 256; x += 112)
            for (int32_t z = -200; z + 48 < 256; z += 112) hut(x, z, 48);

        world.players.resize(3);
        for (size_t i = 0; i < world.players.size(); ++i) world.players[i].playerId = uint32_t(i);
        world.players[1].team = 1;
        world.players[2].team = 2;
        world.currentRelations[1][2] = world.currentRelations[2][1] = -10;
        client.playerId = 1;
        // Walkers spread over the view, those of player 1 selected; the
        // first of player 2 stands still under the pointer.
        for (int32_t i = 0; i < walkerCount; ++i) {
            const int32_t player = i % 2 ? 2 : 1;
            Actor* a = actor(player, float(i % 6) * 4.0f - 10.0f, float(i / 6) * 4.0f - 8.0f);
            if (player == 1) a->selected = 1;
            if (player == 2 && !hovered) {
                hovered = a;
                a->setSprite(String(entity_scene::walkerName()));
                a->updateMapBounds();
            } else {
                walkers.push_back(a);
            }
        }

        view = new WGameWorld(screen.manager, &client, Rect{0, 0, viewWidth, viewHeight});
        view->setCamera(Vec3{0.0f, 0.0f, 0.0f});
        for (int i = 0; i < 3; ++i) frame(false);
    }
    ~Scene() {
        delete view;
        world.map.setRender(nullptr);
        render->release();
        world.clear();
        theWorld = nullptr;
    }

    void place(int32_t kind, int32_t x, int32_t y, int32_t z) {
        MapRegion* region = world.map.regionAt(x >> 8, z >> 8);
        if (!region) return;
        auto* o = new MapObjectCore();
        o->init(tiles[kind - 1], world.map.tiles[tiles[kind - 1]], Integer3{x, y, z}, 0, 0, 0);
        region->addObject(o);
    }
    void hut(int32_t x0, int32_t z0, int32_t size) {
        for (int32_t s = 0; s < size; s += 8) {
            place(map_view::wallXTile, x0 + s, 1, z0);
            place(map_view::wallXTile, x0 + s, 1, z0 + size - 1);
            place(map_view::wallZTile, x0, 1, z0 + s);
            place(map_view::wallZTile, x0 + size - 1, 1, z0 + s);
        }
        for (int32_t x = x0; x < x0 + size; x += 8)
            for (int32_t z = z0; z < z0 + size; z += 8) place(map_view::roofTile, x, 25, z);
    }
    Actor* actor(int32_t player, float x, float z) {
        Actor* a = Actor::create();
        a->status_.hitPoints = 10;
        a->attributes.derivedBase.derived[Derived::maxActionPoints] = 10;
        a->attributes.derivedBase.derived[Derived::maxHitPoints] = 10;
        a->attributes.recombine();
        a->playerIndex = player;
        a->position = Vec3(x, 0.25f, z);
        a->setSprite(String("walker.spr"));
        a->updateMapBounds();
        world.players[size_t(player)].members.push_back(a->selfHandle);
        return a;
    }

    // The walkers take a step (back and forth along x), and the view's frame:
    // the window manager's tick (the map's passes, the hover) and the draw
    // of what became dirty.
    void frame(bool walk) {
        if (walk) {
            const float dx = (step++ / 8) % 2 ? -0.1f : 0.1f;
            for (Actor* a : walkers) {
                a->position.x += dx;
                a->animationFrame = uint16_t((a->animationFrame + 1) % 3);
                a->updateMapBounds();
            }
        }
        ++world.frames;
        screen.manager->tick();
        screen.manager->rootDraw();
    }
    // The pixels a frame redraws after the camera moved by `by` (zero: a
    // frame without a step), as the window manager's dirty list has them
    // before the draw; and how many of them the map's own passes asked for.
    std::pair<int64_t, int64_t> redrawnAfter(const Vec3& by) {
        auto area = [](const RectList& l) {
            int64_t n = 0;
            for (const Rect& r : l) n += int64_t(r.width()) * r.height();
            return n;
        };
        if (!(by == Vec3{})) view->setCamera(world.map.projection.origin + by);
        const int64_t fromStep = area(screen.manager->dirtyList());
        ++world.frames;
        world.map.preRender(render, view->getPlayer(), world.tick, &world, nullptr);
        const int64_t fromPasses = area(world.map.dirtyRects);
        screen.manager->tick();
        const int64_t all = area(screen.manager->dirtyList());
        screen.manager->rootDraw();
        (void)fromStep;
        return {all, fromPasses};
    }

    // The window point of an opaque pixel of the entity's picture, or its
    // middle.
    Point pointOn(Entity* e) {
        const Rect r = e->renderInfo ? e->renderInfo->screenRect : Rect{};
        const Point off = render->viewOffset();
        for (int32_t y = r.height() / 2; y < r.height(); ++y)
            for (int32_t x = 0; x < r.width(); ++x)
                if (e->pickTest(render, Point{x, y}) > MapRenderer::pickAlpha)
                    return Point{r.left + x + off.x, r.top + y + off.y};
        return Point{(r.left + r.right) / 2 + off.x, (r.top + r.bottom) / 2 + off.y};
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_ScrollStep(benchmark::State& state) {
    Scene& s = scene();
    const Vec3 up = s.view->direction(WMapWindow::Up) * WMapWindow::scrollStep;
    for (auto _ : state) {
        // Up and back down, so that the camera stays over the huts.
        const Vec3 at = s.world.map.projection.origin;
        s.view->setCamera(s.step % 2 ? at - up : at + up);
        s.frame(true);
    }
}

// The step with every actor standing: the copy, the strips and the passes
// without the walkers' rectangles.
void BM_StandingStep(benchmark::State& state) {
    Scene& s = scene();
    const Vec3 up = s.view->direction(WMapWindow::Up) * WMapWindow::scrollStep;
    for (auto _ : state) {
        const Vec3 at = s.world.map.projection.origin;
        s.view->setCamera(s.step++ % 2 ? at - up : at + up);
        s.frame(false);
    }
}

void BM_FullRedraw(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        s.view->invalidate();
        s.frame(true);
    }
}

// What a step costs before any drawing: the map's passes after the camera
// moved (the visible tiles gathered again, every record projected anew)
// against the passes at a still camera.
void BM_StepPasses(benchmark::State& state) {
    Scene& s = scene();
    MapManager& map = s.world.map;
    const Vec3 up = s.view->direction(WMapWindow::Up) * WMapWindow::scrollStep;
    for (auto _ : state) {
        const Vec3 at = map.projection.origin;
        map.projection.setOrigin(s.step++ % 2 ? at - up : at + up);
        map.preRender(s.render, s.view->getPlayer(), s.world.tick, &s.world, nullptr);
        map.dirtyRects.clear();
    }
}

void BM_StillPasses(benchmark::State& state) {
    Scene& s = scene();
    MapManager& map = s.world.map;
    for (auto _ : state) {
        map.preRender(s.render, s.view->getPlayer(), s.world.tick, &s.world, nullptr);
        map.dirtyRects.clear();
    }
}

void BM_FrameCopy(benchmark::State& state) { bench::copyScreen(state, scene().screen.image); }

void BM_HoverActor(benchmark::State& state) {
    Scene& s = scene();
    s.frame(false);
    s.view->onMouseMove(s.pointOn(s.hovered), 0);
    s.frame(false);
    if (s.view->hoveredEntity() != s.hovered->selfHandle) state.SkipWithError("the pointer is not on the actor");
    for (auto _ : state) s.frame(true);
}

void BM_HoverFloor(benchmark::State& state) {
    Scene& s = scene();
    s.view->onMouseMove(s.view->worldToScreen(Vec3{6.0f, 0.25f, -14.0f}), 0);
    s.frame(false);
    if (!s.view->hoveredEntity().isNull()) state.SkipWithError("the pointer is on an entity");
    for (auto _ : state) s.frame(true);
}

}  // namespace bench_game_map_view

ZEM_BENCH_PROGRAM(game_map_view)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"BM_ScrollStep", BM_ScrollStep},
                                                {"BM_FullRedraw", BM_FullRedraw},
                                                {"BM_FrameCopy", BM_FrameCopy},
                                                {"BM_HoverFloor", BM_HoverFloor},
                                                {"BM_HoverActor", BM_HoverActor},
                                                {"BM_StepPasses", BM_StepPasses},
                                                {"BM_StandingStep", BM_StandingStep},
                                                {"BM_StillPasses", BM_StillPasses}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        Scene& s = scene();
        const Vec3 up = s.view->direction(WMapWindow::Up) * WMapWindow::scrollStep;
        s.frame(false);
        const auto still = s.redrawnAfter(Vec3{});
        const auto stepped = s.redrawnAfter(up);
        s.redrawnAfter(Vec3{} - up);
        std::printf("pixels redrawn of %d: still frame %lld (map passes %lld), scroll step %lld (map passes %lld)\n",
                    viewWidth * viewHeight, (long long)still.first, (long long)still.second, (long long)stepped.first,
                    (long long)stepped.second);
        if (auto r = bench::ratio(times, "BM_ScrollStep", "BM_FullRedraw"))
            std::printf("scroll step / full redraw: %.3f (goal: at most 0.333)\n", *r);
        if (auto r = bench::ratio(times, "BM_FullRedraw", "BM_FrameCopy"))
            std::printf("full redraw / frame copy: %.2fx (goal: at most 16x)\n", *r);
        if (auto r = bench::ratio(times, "BM_HoverActor", "BM_HoverFloor"))
            std::printf("hover on an actor / over the floor: %.3f (goal: at most 1.10)\n", *r);
        for (const char* name : {"BM_ScrollStep", "BM_StandingStep", "BM_FullRedraw", "BM_HoverFloor", "BM_StepPasses",
                                 "BM_StillPasses"})
            if (auto t = bench::median(times, name)) std::printf("%s: %.0f us\n", name, *t * 1e6);
    });
}
