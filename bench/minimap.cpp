// The minimap's rebuild: the search over the regions under its view box and
// the render into the 214 x 100 picture (footprints by kind, tinted
// markers, the view outline, the scan lines), over the generated map with
// floors of three kinds, huts of walls and roofs and 30 actors of three
// players, against a bare MapManager::search over the same box with a
// visitor that only counts. Goals: a rebuild under 1 ms (a sixteenth of a
// 60 Hz frame, spent every 300 ms) and within 5 times the bare search.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "bench/gui_screen.h"
#include "bench/walker_sprite.h"
#include "model/entity/actor/actor.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wminimap.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/file/string_file.h"
#include "morvane/map/map_region.h"
#include "morvane/map/tile.h"
#include "morvane/render/software/software_render.h"
#include "tools/map_view.h"
#include "tools/tool_files.h"

namespace bench_minimap {

// Builds one shared scene on first use: pictures, a walker sprite and marker artwork go into a
// data folder, the world is floored and peopled from them, and a game view with a minimap over it
// is ticked and drawn once. The three benchmarks then borrow that scene. Both plain searches take
// their box from the minimap's model, so they cover the area the rebuild works on. No benchmark
// adds or moves an object, which keeps the rounds comparable. The program entry turns the
// collected times into medians and one ratio.
constexpr int32_t actorCount = 30;

// The markers' artwork, as the demo set paints it.
void writeMarkers(const std::string& folder) { gui_data::writeArtworkStarting(folder, {"gui/misc/mmap/"}); }

// Counts what the map hands it.
class CountingSearch : public MapSearch {
public:
    // No stamp is checked here, so an object handed over twice counts twice.
    void visit(MapObjectCore*) override { ++count; }
    int64_t count = 0;
};

// Takes each object once by its stamp and counts those in the box: the
// least a search that looks at the objects does.
class StampingSearch : public MapSearch {
public:
    void visit(MapObjectCore* o) override {
        // Relies on a stamp that differs from the last round's: with the old one still current,
        // every object would return here and the count would stay 0.
        if (o->visitStamp == stamp) return;
        o->visitStamp = stamp;
        count += o->bounds.overlaps(box);
    }
    int64_t count = 0;
};

struct Scene {
    // As the first member it is constructed before the rest and destroyed after it. Its callback
    // writes the files that the constructor and actor() later ask for by name.
    bench::GuiData data{[](const std::string& folder) {
        map_view::writeFiles(folder);
        tool_files::writeFile(folder + "/walker.spr", bench::walkerSprite("walker", {"default", "Stand"}, {"StandWalk"}));
        writeMarkers(folder);
    }};
    bench::EventScope events;
    World world;
    bench::MemoryScreen screen{800, 600};
    SoftwareRenderDevice device;
    Render* render = nullptr;
    Client client;
    WGameWorld* view = nullptr;
    WMinimap* minimap = nullptr;
    uint16_t tiles[4] = {};
    uint16_t plain = 0, other = 0;

    Scene() {
        theWorld = &world;
        world.clear();
        MapManager& map = world.map;
        map.mapReady = 1;
        map.create(MapBox{-512, 0, -512, 512, 256, 512});
        for (int32_t k = 0; k < 4; ++k) {
            tiles[k] = uint16_t(map.addTile(String(map_view::kinds()[k].file)));
            map.loadTile(tiles[k]);
            if (Tile* t = map.tiles[tiles[k]]) {
                // The tile constants count from one and kinds() from zero, hence k + 1.
                if (k + 1 == map_view::floorTile) t->byteA = 3;
                if (k + 1 == map_view::wallXTile || k + 1 == map_view::wallZTile) t->flags |= 0x10;
            }
        }
        // The view floor's picture again as a plain (kind 0) and another
        // (kind 2) floor.
        plain = uint16_t(map.addTile(String(map_view::kinds()[0].file)));
        // The same file is added again and must get an index of its own: with one shared index the
        // last write below would leave all three floors at kind 2.
        other = uint16_t(map.addTile(String(map_view::kinds()[0].file)));
        map.loadTile(plain);
        map.loadTile(other);
        if (Tile* t = map.tiles[plain]) t->byteA = 0;
        if (Tile* t = map.tiles[other]) t->byteA = 2;
        const int32_t bounds[6] = {-512, 0, -512, 512, 0, 512};
        map.setScaledBounds(bounds);
        render = device.createRender(screen.display);
        map.setRender(render);
        for (int32_t x = -256; x < 256; x += 8)
            for (int32_t z = -256; z < 256; z += 8) {
                // Squares of 64 units, coloured in diagonal stripes. For x = -64 and z = 0 this is
                // 192 / 64 + 256 / 64 = 7, and 7 % 3 = 1 picks the plain floor. Adding 256 first
                // keeps the dividends from going negative, where the division would round the
                // other way.
                const int32_t band = ((x + 256) / 64 + (z + 256) / 64) % 3;
                place(band == 0 ? tiles[0] : band == 1 ? plain : other, x, 0, z);
            }
        // Huts start at -200, -88, 24 and 136 on both axes, 16 in all; one at 248 would reach past
        // the floor's edge at 256.
        for (int32_t x = -200; x + 48 < 256; x += 112)
            for (int32_t z = -200; z + 48 < 256; z += 112) hut(x, z, 48);

        world.players.resize(4);
        // Id and team equal the index, so actor() can use one number for all of them. Player 0
        // fills the first slot and gets no actors.
        for (size_t i = 0; i < world.players.size(); ++i) {
            world.players[i].playerId = uint32_t(i);
            world.players[i].team = uint16_t(i);
        }
        world.currentRelations[1][1] = 10;
        world.currentRelations[1][2] = world.currentRelations[2][1] = -10;
        client.playerId = 1;
        // Spread over the minimap's view, those of player 1 selected.
        for (int32_t i = 0; i < actorCount; ++i) {
            // Three rows of ten: i = 13 gives player 2 at x = 3 * 9 - 45 = -18 and z = 1 * 12 - 12
            // = 0. Each player gets ten actors, and i % 3 == 0 picks exactly those of player 1.
            Actor* a = actor(1 + i % 3, float(i % 10) * 9.0f - 45.0f, float(i / 10) * 12.0f - 12.0f);
            if (i % 3 == 0) a->selected = 1;
        }

        view = new WGameWorld(screen.manager, &client, Rect{0, 0, 800, 472});
        view->setCamera(Vec3{0.0f, 0.0f, 0.0f});
        minimap = new WMinimap(screen.manager, Rect{10, 487, 224, 587}, view);
        // One frame runs before anything is timed, so work put off until the first tick or draw is
        // not charged to a measured rebuild.
        screen.manager->tick();
        screen.manager->rootDraw();
    }
    ~Scene() {
        // The minimap was built on the view, so it goes first. The map lets go of the renderer
        // before that is released, and the world is cleared while theWorld still points to it.
        delete minimap;
        delete view;
        world.map.setRender(nullptr);
        render->release();
        world.clear();
        theWorld = nullptr;
    }

    void place(uint16_t tile, int32_t x, int32_t y, int32_t z) {
        // The shift rounds down, so x = -200 falls in region -1; dividing by 256 would give 0 and
        // put it in the wrong region. Positions without a region are skipped before an object is
        // made.
        MapRegion* region = world.map.regionAt(x >> 8, z >> 8);
        if (!region) return;
        auto* o = new MapObjectCore();
        o->init(tile, world.map.tiles[tile], Integer3{x, y, z}, 0, 0, 0);
        region->addObject(o);
    }
    // Far walls stand at size - 1, inside the footprint: a hut at -200 of size 48 has them at
    // -153. Size 48 gives 6 wall pieces a side and 36 roof pieces, 60 objects in all.
    void hut(int32_t x0, int32_t z0, int32_t size) {
        for (int32_t s = 0; s < size; s += 8) {
            place(tiles[1], x0 + s, 1, z0);
            place(tiles[1], x0 + s, 1, z0 + size - 1);
            place(tiles[2], x0, 1, z0 + s);
            place(tiles[2], x0 + size - 1, 1, z0 + s);
        }
        for (int32_t x = x0; x < x0 + size; x += 8)
            for (int32_t z = z0; z < z0 + size; z += 8) place(tiles[3], x, 25, z);
    }
    // The order matters: the maxima are in derivedBase before recombine runs, and position and
    // sprite are set before updateMapBounds. The player number indexes world.players directly, so
    // it must be below 4.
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
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_Rebuild(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        // Called directly, so each iteration does a full rebuild without waiting for the minimap's
        // own interval.
        s.minimap->rebuild();
        benchmark::DoNotOptimize(s.minimap->model().picture->pixels());
    }
}

void BM_BareSearch(benchmark::State& state) {
    Scene& s = scene();
    CountingSearch search;
    search.includeKindB = 1;
    search.box = s.minimap->model().view;
    int64_t visits = 0;
    for (auto _ : state) {
        search.count = 0;
        search.begin();
        s.world.map.search(search);
        // Kept outside the loop so that the counter reports the last round's visits, not a sum
        // over all rounds.
        visits = search.count;
        benchmark::DoNotOptimize(visits);
    }
    state.counters["visits"] = double(visits);
}

void BM_StampingSearch(benchmark::State& state) {
    Scene& s = scene();
    StampingSearch search;
    search.box = s.minimap->model().view;
    for (auto _ : state) {
        search.count = 0;
        search.begin();
        s.world.map.search(search);
        benchmark::DoNotOptimize(search.count);
    }
}

}  // namespace bench_minimap

ZEM_BENCH_PROGRAM(minimap)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"BM_Rebuild", BM_Rebuild},
                                                {"BM_BareSearch", BM_BareSearch},
                                                {"BM_StampingSearch", BM_StampingSearch}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        // A benchmark without a time yields no value and its line is left out. Medians are in
        // seconds: 0.0004 prints as 400 us.
        if (auto t = bench::median(times, "BM_Rebuild"))
            std::printf("rebuild: %.0f us (goal: under 1000 us)\n", *t * 1e6);
        if (auto t = bench::median(times, "BM_BareSearch")) std::printf("bare search: %.0f us\n", *t * 1e6);
        if (auto t = bench::median(times, "BM_StampingSearch"))
            std::printf("stamping search: %.0f us\n", *t * 1e6);
        if (auto r = bench::ratio(times, "BM_Rebuild", "BM_BareSearch"))
            std::printf("rebuild / bare search: %.2fx (goal: at most 5x)\n", *r);
    });
}
