// Frames of the map view: an 800 x 600 view of a large generated map
// (floors, huts with walls and roofs, lamps, 500 people drawing one layered
// sprite each) prepared and drawn by the map's render passes through the
// software renderer, single-threaded. A still frame (nothing changed), a
// relit frame (the light version changed, a lamp flickers) and a full
// redraw (the whole view dirty), each beside the same tiles and sprites
// drawn straight through the renderer from prepared records in the same run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "morvane/file/file_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/map/map_render_info.h"
#include "morvane/render/software/software_render.h"
#include "tests/support/memory_display.h"
#include "tools/map_view.h"

namespace bench_map_view {

constexpr int32_t kWidth = 800, kHeight = 600;

// Notes what the passes draw, to be drawn again straight from the notes.
class NoteRender : public Render {
public:
    NoteRender() : Render(nullptr) { setViewCentred(Rect{0, 0, kWidth, kHeight}); }
    void drawTile(const TileDrawRecord& t) override {
        tiles.push_back(t);
        tileLights.push_back(*t.cornerLights);
    }
    RenderItem* drawSprite(SpriteDrawRequest& s) override {
        sprites.push_back(s);
        spriteLights.push_back(*s.cornerLights);
        return nullptr;
    }
    bool mapPassFlag() override { return true; }
    void precacheTiles(RenderProgress*) override {}
    float tileAlphaAt(uint32_t, const Point&) override { return 0.0f; }
    float spriteHitTest(const SpriteDrawRequest&, const Point&) override { return 0.0f; }
    RenderItem* drawBox3D(const MapObjectCore*, const Projection&, const float*) override { return nullptr; }
    void drawText(DrawContext*, Font*, const String&, const Point&, const float*) override {}
    void drawSpriteFrame(DrawContext*, SpriteDrawRequest&) override {}
    void purge() override {}

    // The notes' light pointers, once every note is taken.
    void settle() {
        for (size_t i = 0; i < tiles.size(); ++i) tiles[i].cornerLights = &tileLights[i];
        for (size_t i = 0; i < sprites.size(); ++i) sprites[i].cornerLights = &spriteLights[i];
    }
    std::vector<TileDrawRecord> tiles;
    std::vector<CornerLights> tileLights;
    std::vector<SpriteDrawRequest> sprites;
    std::vector<CornerLights> spriteLights;
};

// 8 x 8 regions of floor with a hut every 128 units, lamps, and 500 people
// in the view, which is centred on the middle of the map.
struct World {
    World() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zem-bench-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) folder = made;
        map_view::writeFiles(folder);
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(folder.c_str()));

        scene.create(8, 8);
        scene.floor(0, 0, 2048, 2048);
        for (int32_t x = 40; x + 48 < 2048; x += 128)
            for (int32_t z = 40; z + 48 < 2048; z += 128) scene.hut(x, z, 48);
        MapManager& map = scene.map;
        map.baseColour = Vec3{0.35f, 0.35f, 0.4f};
        map.sunColour = Vec3{0.5f, 0.5f, 0.45f};
        const Vec3 centre{256.0f, 0.0f, 256.0f};
        map.projection.setOrigin(centre);
        map.focus = centre;
        for (int32_t i = 0; i < 4; ++i)
            scene.addLamp(Vec3{centre.x - 12.0f + 8.0f * float(i), 1.0f, centre.z + 10.0f - 6.0f * float(i)}, 6.0f);
        map_scene::Lcg rng{99};
        // On screen: within 16 units across (x - z) and 24 deep (x + z).
        while (scene.people.size() < 500) {
            const float across = float(int32_t(rng.next(3000)) - 1500) * 0.01f;
            const float deep = float(int32_t(rng.next(4400)) - 2200) * 0.01f;
            scene.addPerson(Vec3{centre.x + (deep + across) * 0.5f, 0.25f, centre.z + (deep - across) * 0.5f});
        }

        screen = Image32::create(kWidth, kHeight);
        display = new MemoryDisplay(screen);
        render = device.createRender(display);
        map.setRender(render);
        render->setViewCentred(Rect{0, 0, kWidth, kHeight});
        // The first frame loads every picture and lights everything.
        map_view::drawFrame(scene, render, screen, version, true);
        drawn = int32_t(map.renderState->frameObjects.size());
        // The same objects noted as the passes hand them over.
        map.render(notes.get(), nullptr);
        notes->settle();
        map.renderState->render = render;
    }
    ~World() {
        scene.map.setRender(nullptr);
        render->release();
        display->release();
        screen->release();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::string folder;
    map_view::Scene scene;
    SoftwareRenderDevice device;
    Image32* screen = nullptr;
    Display* display = nullptr;
    Render* render = nullptr;
    RefPtr<NoteRender> notes{new NoteRender};
    int32_t version = 1;
    int32_t drawn = 0;
};

World& world() {
    static World w;
    return w;
}

void BM_StillPreRender(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        w.scene.map.preRender(w.render, nullptr, w.version, &w.scene.lamps, nullptr);
        w.scene.map.dirtyRects.clear();
    }
}

void BM_StillFrame(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) map_view::drawFrame(w.scene, w.render, w.screen, w.version);
}

void BM_RelitFrame(benchmark::State& state) {
    World& w = world();
    map_view::Lamp& lamp = *w.scene.lamps.lamps[0];
    for (auto _ : state) {
        lamp.colour = (w.version & 1) ? Vec3{0.9f, 0.8f, 0.5f} : Vec3{0.7f, 0.6f, 0.4f};
        map_view::drawFrame(w.scene, w.render, w.screen, ++w.version);
    }
}

void BM_FullRedraw(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        w.scene.map.invalidateView();
        map_view::drawFrame(w.scene, w.render, w.screen, w.version);
    }
    state.counters["objects"] = double(w.drawn);
}

// Baseline: the noted tiles and sprites straight through the renderer, into
// the cleared view.
void BM_BareDraw(benchmark::State& state) {
    World& w = world();
    RectList all;
    all.add(Rect{0, 0, kWidth, kHeight});
    DrawContext context(w.screen, all, Point{0, 0});
    for (auto _ : state) {
        {
            PixelAccess access(w.screen);
            w.screen->rect(Rect{0, 0, kWidth, kHeight}, map_view::background, true, nullptr);
        }
        w.render->setDrawContext(&context);
        for (const TileDrawRecord& t : w.notes->tiles) w.render->drawTile(t);
        for (SpriteDrawRequest& s : w.notes->sprites) w.render->drawSprite(s);
        w.render->setDrawContext(nullptr);
    }
    state.counters["tiles"] = double(w.notes->tiles.size());
    state.counters["sprites"] = double(w.notes->sprites.size());
}

}  // namespace bench_map_view

ZEM_BENCH_PROGRAM(map_view)(int argc, char** argv) {
    // The baseline runs between the frames, next to each of them in time.
    const std::vector<bench::Member> members = {{"BM_StillPreRender", BM_StillPreRender},
                                                {"BM_StillFrame", BM_StillFrame},
                                                {"BM_BareDraw", BM_BareDraw},
                                                {"BM_RelitFrame", BM_RelitFrame},
                                                {"BM_FullRedraw", BM_FullRedraw}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const World& w = world();
        std::printf("view of %d objects: %zu tiles and %zu sprites drawn\n", w.drawn, w.notes->tiles.size(),
                    w.notes->sprites.size());
        if (const auto still = bench::median(times, "BM_StillPreRender"))
            std::printf("still frame's pre-render: %.0f us (goal: under 1 ms)\n", *still * 1e6);
        for (const char* name : {"BM_StillFrame", "BM_RelitFrame", "BM_FullRedraw"})
            if (auto r = bench::ratio(times, name, "BM_BareDraw"))
                std::printf("%s / bare drawing: %.2fx%s\n", name, *r,
                            std::string(name) == "BM_FullRedraw" ? " (goal: within 2x)" : "");
    });
}
