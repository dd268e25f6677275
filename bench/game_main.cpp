// The screen of play: the window of play at 800 x 600 over a floored map
// with 30 walking actors (one selected and poisoned, so one status icon
// shows), drawn by the software renderer into a screen in memory. A play
// frame is one World tick (timed apart as well) and one tick and redraw of
// the window tree, which draws what changed; a full redraw draws the whole
// screen. Both beside a memcpy of one 800 x 600 x 32 frame in the same run.
// The play frame again with a popup line over each walker (new lines where
// the old ones expired, the groups placed in every tick) against the same
// frame without popups, and the frame that redraws the rectangles of the
// lines' run with no line shown (the map beneath the lines alone).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/gui_screen.h"
#include "model/text/language.h"
#include "model/entity/actor/actor.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wpopup_line.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/file/string_file.h"
#include "morvane/map/map_renderer.h"
#include "morvane/render/software/software_render.h"
#include "morvane/time/time_manager.h"
#include "tools/map_scene.h"
#include "tools/map_view.h"
#include "tools/sprite_file.h"

namespace bench_game_main {

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr int32_t actorCount = 30;
constexpr int32_t ticksPerWalk = 200;  // shorter than a walk: nobody arrives

// The walkers' sprite: the sequences of the walking benchmarks, every frame
// and direction showing the map view's person (its body layer).
std::string walkerBytes() {
    RefPtr<Sprite> sprite(new Sprite(String("walker")));
    sprite->setBound(2, 9, 2);
    sprite->setOrigin(Point{0, 0});
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    set->setFrameCount(4, 8);
    const auto colours = demo_map::shades(demo_map::layerColour(0));
    set->palette(0)->setColors(colours);
    RefPtr<ImageZAR> body = demo_map::picture(
        14, 28, colours, [](int32_t x, int32_t y) { return demo_map::ellipseCover(x, y, 14, 28); },
        [](int32_t x, int32_t y) { return 15 - (x + y) % 5; });
    body->setPalette(set->palette(0));
    for (uint32_t f = 0; f < 4; ++f)
        for (uint32_t d = 0; d < 8; ++d) {
            SpriteFrame* frame = set->frame(f, d);
            frame->extents = map_view::personExtent;
            frame->setLayer(0, body.get(), 1, 8);
        }
    sprite->appendAnimationSet(set.get());
    const std::vector<int16_t> loop = {0, 1, 2, -4};
    for (const char* name : {"default", "Stand", "StandWalk"})
        for (size_t i = 0; i < loop.size(); ++i) sprite->setStep(String(name), int32_t(i), loop[i], 0);
    const int32_t walk = sprite->findAnimation(String("StandWalk"));
    for (size_t i = 0; i < loop.size(); ++i) sprite->setValue(walk, int32_t(i), 0.1f);
    return sprite_file::bytes(*sprite);
}

struct Play {
    bench::GuiData data{[](const std::string& folder) {
        map_view::writeFiles(folder);
        // The pictures of play the widget set's art leaves out.
        gui_data::writeArtworkStarting(folder, {"gui/back/warningbox", "gui/back/pause", "gui/back/game_bar_long",
                                                "gui/back/end_combat", "gui/btn/endtrn_", "gui/btn/endcbt_"});
        tool_files::writeFile(folder + "/walker.spr", walkerBytes());
    }};
    bench::EventScope events;
    bench::MemoryScreen screen{kWidth, kHeight};
    World world;
    Client client;
    SoftwareRenderDevice device;
    Render* render = nullptr;
    std::vector<Actor*> actors;
    std::vector<Vec3> starts;
    WGameMain* root = nullptr;
    int32_t tick = 0;

    Play() {
        createManager(timeManager);
        theWorld = &world;
        world.clear();
        world.map.mapReady = 1;
        MapManager& map = world.map;
        map.create(MapBox{0, 0, 0, 512, 256, 512});
        const int32_t bounds[6] = {0, 0, 0, 512, 0, 512};
        map.setScaledBounds(bounds);
        // The walkers' footing, and the floor the view draws.
        for (int32_t x = 0; x < 512; x += 128)
            for (int32_t z = 0; z < 512; z += 128)
                map.regionAt(x >> 8, z >> 8)
                    ->addObject(map_scene::tileObject(MapBox{x, 0, z, x + 128, 4, z + 128}, 1).release());
        uint16_t floor = 0;
        for (int32_t i = 0; i < 4; ++i) {
            const uint16_t t = uint16_t(map.addTile(String(map_view::kinds()[i].file)));
            if (i + 1 == map_view::floorTile) floor = t;
        }
        for (int32_t x = 0; x < 512; x += 8)
            for (int32_t z = 0; z < 512; z += 8) {
                auto* o = new MapObjectCore();
                o->init(floor, map.tiles[floor], Integer3{x, 0, z}, 0, 0, 0);
                map.regionAt(x >> 8, z >> 8)->addObject(o);
            }
        render = device.createRender(screen.display);
        map.setRender(render);
        world.tickTime = 10.0f;
        world.players.resize(2);
        client.playerId = 1;
        world.players[1].playerId = 1;
        world.players[1].setSquadMode();
        world.players[1].startPosition = Vec3{30.0f, 0.0f, 30.0f};
        for (int32_t i = 0; i < actorCount; ++i) {
            Actor* a = Actor::create();
            a->status_.hitPoints = 10;
            a->attributes.derivedBase.derived[Derived::maxActionPoints] = 10;
            a->attributes.derivedBase.derived[Derived::maxHitPoints] = 10;
            a->attributes.derivedBase.derived[Derived::maxCarryWeight] = 100;
            a->attributes.derivedBase.stats[Stats::perception] = 8;  // the squad sees itself
            a->attributes.recombine();
            a->status_.actionPoints = 10.0f;
            a->playerIndex = 1;
            a->position = Vec3(14.0f + float(i % 6) * 3.0f, 1.0f, 18.0f + float(i / 6) * 2.5f);
            a->setSprite(String("walker.spr"));
            a->updateMapBounds();
            world.players[1].members.push_back(a->selfHandle);
            actors.push_back(a);
            starts.push_back(a->position);
        }
        actors[0]->selected = 1;
        actors[0]->status_.poisonLevel = 1;
        language.guiText.insert(String("name_poisoned"), String("Poisoned"));
        root = new WGameMain(screen.manager, &client);
        restart();
        // The first frames load every picture.
        for (int i = 0; i < 3; ++i) frame();
    }
    ~Play() {
        delete root;
        world.map.setRender(nullptr);
        render->release();
        theWorld = nullptr;
    }

    void restart() {
        for (size_t i = 0; i < actors.size(); ++i) {
            Actor* a = actors[i];
            a->position = starts[i];
            a->updateMapBounds();
            a->moveTo(starts[i] + Vec3(12.0f, 0.0f, 0.0f), false, 0.0f, 3.0f, 0);
            while (a->path && !a->path->isDone()) a->path->search();
        }
        tick = 0;
    }
    // The walkers' tick: every actor whose think has come thinks. The
    // frame count goes on as the World's update counts it: the map view
    // redraws the entities that changed in this frame, so without it the
    // walkers would move without ever being drawn again.
    void worldTick() {
        if (tick >= ticksPerWalk) restart();
        for (Actor* a : actors)
            if (a->nextEngineThink <= world.tickTime) a->think();
        world.tickTime += 0.07f;
        world.gameMs += 70;
        ++world.frames;
        ++tick;
    }
    // As the application's frame: closed windows go first.
    void frame() {
        screen.manager->deleteWindows();
        screen.manager->tick();
        screen.manager->refresh();
    }
    // A line over each walker that has none.
    void keepPopups() {
        WGameWorld* view = root->mapView();
        for (Actor* a : actors) {
            bool shown = false;
            for (const WGameWorld::PopupGroup& g : view->popupGroups()) shown = shown || g.entity == a->selfHandle;
            if (!shown) view->showEntityPopup(a->selfHandle, String("On my way"), Color{80, 240, 60, 255});
        }
    }
    // Every line expires at the next tick.
    void dropPopups() {
        for (const WGameWorld::PopupGroup& g : root->mapView()->popupGroups())
            for (WPopupLine* line : g.lines) line->expiryTime = -1;
    }
    size_t popupsShown() const {
        size_t n = 0;
        for (const WGameWorld::PopupGroup& g : root->mapView()->popupGroups()) n += g.lines.size();
        return n;
    }
    size_t mostPopups = 0;
};

Play& play() {
    static Play p;
    return p;
}

void BM_WorldTick(benchmark::State& state) {
    Play& p = play();
    for (auto _ : state) p.worldTick();
}

void BM_PlayFrame(benchmark::State& state) {
    Play& p = play();
    p.dropPopups();
    for (auto _ : state) {
        p.worldTick();
        p.frame();
    }
}

void BM_PlayFramePopups(benchmark::State& state) {
    Play& p = play();
    for (auto _ : state) {
        p.worldTick();
        p.keepPopups();
        p.frame();
        p.mostPopups = std::max(p.mostPopups, p.popupsShown());
    }
    p.dropPopups();
}

// The play frame that redraws, besides what it draws anyway, the rectangles
// a run with popup lines redrew in the same tick, with no line shown: what
// the lines' moves cost in the map beneath them alone, the least a frame
// with lines that follow their walkers can take.
void BM_PlayFramePopupArea(benchmark::State& state) {
    Play& p = play();
    std::vector<RectList> redrawn(ticksPerWalk);
    p.dropPopups();
    p.frame();
    p.restart();
    for (int32_t t = 0; t < ticksPerWalk; ++t) {
        p.worldTick();
        p.keepPopups();
        p.screen.manager->deleteWindows();
        p.screen.manager->tick();
        redrawn[size_t(t)] = p.screen.manager->dirtyList();
        p.screen.manager->refresh();
    }
    p.dropPopups();
    p.frame();
    p.restart();
    for (auto _ : state) {
        const size_t t = p.tick >= ticksPerWalk ? 0 : size_t(p.tick);
        p.worldTick();
        p.screen.manager->deleteWindows();
        p.screen.manager->tick();
        for (const Rect& r : redrawn[t]) p.screen.manager->addDirtyRect(r);
        p.screen.manager->refresh();
    }
}

void BM_FullRedraw(benchmark::State& state) {
    Play& p = play();
    for (auto _ : state) {
        p.world.map.invalidateView();
        p.screen.manager->invalidate();
        p.screen.manager->refresh();
    }
}

// Baseline: one frame's copy.
void BM_FrameCopy(benchmark::State& state) { bench::copyScreen(state, play().screen.image); }

}  // namespace bench_game_main

ZEM_BENCH_PROGRAM(game_main)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"BM_FrameCopy", BM_FrameCopy},
                                                {"BM_WorldTick", BM_WorldTick},
                                                {"BM_PlayFrame", BM_PlayFrame},
                                                {"BM_PlayFramePopups", BM_PlayFramePopups},
                                                {"BM_PlayFramePopupArea", BM_PlayFramePopupArea},
                                                {"BM_FullRedraw", BM_FullRedraw}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const Play& p = play();
        std::printf("%d walking actors, %zu status icon(s) shown, %zu objects in the last map frame\n", actorCount,
                    p.root->shownConditions().size(),
                    p.world.map.renderState ? p.world.map.renderState->frameObjects.size() : size_t(0));
        if (const auto t = bench::median(times, "BM_WorldTick")) std::printf("World tick alone: %.1f us\n", *t * 1e6);
        if (const auto r = bench::ratio(times, "BM_FullRedraw", "BM_FrameCopy"))
            std::printf("full redraw / frame copy: %.2fx (goal: at most 20x)\n", *r);
        if (const auto r = bench::ratio(times, "BM_PlayFrame", "BM_FullRedraw"))
            std::printf("play frame / full redraw: %.2fx (goal: at most 0.5x)\n", *r);
        std::printf("popup lines shown at most: %zu\n", p.mostPopups);
        if (const auto r = bench::ratio(times, "BM_PlayFramePopups", "BM_PlayFrame"))
            std::printf("play frame with popups / without: %.2fx (goal: at most 1.25x)\n", *r);
        if (const auto r = bench::ratio(times, "BM_PlayFramePopupArea", "BM_PlayFrame"))
            std::printf("their rectangles redrawn without the lines / without: %.2fx\n", *r);
    });
}
