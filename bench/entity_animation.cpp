// Animated entities. A World tick with 2,000 walkers that step their sprite
// sequence and turn every tick, against the same tick with 2,000 entities
// whose think only keeps them scheduled: the difference is what the
// sequence program and the facing cost per entity. Then drawing the 2,000
// through Entity::draw into a render that records each request and its
// layers, against filling the same records by hand and drawing them.
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_util.h"
#include "model/entity/entity.h"
#include "model/world/world.h"
#include "morvane/file/file_manager.h"
#include "morvane/map/map_render_info.h"
#include "tests/model/world/world_kit_core.h"
#include "tests/support/stub_render.h"
#include "tools/entity_scene.h"

namespace bench_entity_animation {

constexpr int kEntities = 2000;

class Walker : public Entity {
public:
    // The mask wraps facing from 7 back to 0, and each step is an eighth of a turn: facing 3 gives
    // 3 * pi / 4, or 135 degrees.
    void think() override {
        facing = (facing + 1) & 7;
        orientation.setRotationY(float(facing) * (std::numbers::pi_v<float> / 4.0f));
        stepSequence();
    }
    int32_t facing = 0;
};

class Idle : public Entity {
public:
    // Being due at the current tick time makes the entity think again on the next tick, so the
    // baseline also pays for scheduling and calling 2,000 thinks.
    void think() override { nextEngineThink = theWorld->tickTime; }
};

// Keeps each request and a copy of its layers in storage reused between
// rounds.
class RecordingRender : public StubRender {
public:
    struct Kept {
        // The layers are copied out one by one so that the record holds their values itself,
        // whatever later happens to the entity's own. `drawSprite` reads four of them, so a
        // request must supply at least four.
        SpriteDrawRequest request;
        LayerLight layers[4];
    };
    // Reserving room for two requests per entity keeps reallocation out of the timed rounds, which
    // are expected to record one each.
    RecordingRender() { kept.reserve(2 * kEntities); }
    RenderItem* drawSprite(SpriteDrawRequest& r) override {
        Kept& k = kept.emplace_back();
        k.request = r;
        for (int i = 0; i < 4; ++i) k.layers[i] = r.layerLights[i];
        return nullptr;
    }
    std::vector<Kept> kept;
};

struct Files {
    Files() {
        // `mkdtemp` replaces the six X's in place, so it needs a writable buffer. If it fails,
        // `folder` stays empty, which the destructor tests before removing anything.
        std::string pattern = (std::filesystem::temp_directory_path() / "zem-bench-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) folder = made;
        entity_scene::writeFiles(folder);
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(folder.c_str()));
    }
    ~Files() {
        // The search path is dropped before its folder is deleted. Passing `ec` makes a failed
        // removal report there instead of throwing out of a destructor.
        fileManager.setSearchPath(String());
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
};

// A World of 2,000 entities of one class on a map.
template <class T>
struct Scene : world_test::QuietWorld {
    explicit Scene(const char* sequence) {
        // `theWorld` points at this scene only while it is being built. It is null again
        // afterwards, so each benchmark that needs it sets it to its own scene's World.
        theWorld = &world;
        world.clear();
        world.map.create(MapBox{0, 0, 0, 2048, 256, 2048});
        world.map.mapReady = 1;
        for (int i = 0; i < kEntities; ++i) {
            auto* e = new T();
            world.addEntity(e);
            e->reset();
            // Rows of 50, 8 units apart and starting at 4: entity 123 is in column 23 of row 2, at
            // x 188 and z 20. The last one, 1999, stands at x 396 and z 316, well within the 2048
            // map.
            e->position = Vec3(float(i % 50) * 8.0f + 4.0f, 0.0f, float(i / 50) * 8.0f + 4.0f);
            e->setSprite(String(entity_scene::walkerName()));
            e->selectSequence(String(sequence));
            e->updateMapBounds();
            for (int l = 0; l < 4; ++l) e->colourLayers[l] = ColourLayer{0.5f, 0.6f, float(i % 10) * 0.1f, 0.0f, 0.0f};
            // Due at once, so the first measured tick already runs each entity's think.
            e->nextEngineThink = world.tickTime;
            entities.push_back(e);
        }
        theWorld = nullptr;
    }
    std::vector<T*> entities;
};

Files& files() {
    static Files f;
    return f;
}
Scene<Walker>& walkers() {
    // The files must exist and be on the search path before the scene sets its sprites. Being
    // constructed first, they are also destroyed after the scene.
    files();
    static Scene<Walker> s("Run");
    return s;
}
Scene<Idle>& idlers() {
    files();
    static Scene<Idle> s("default");
    return s;
}

void walkerTick(benchmark::State& state) {
    Scene<Walker>& s = walkers();
    theWorld = &s.world;
    const uint16_t before = s.entities.front()->animationFrame;
    for (auto _ : state) s.world.frame(s.world.lastRealMs, &s.client, nullptr);
    // Either sign of change is enough. Facing alone cannot tell, since it returns to 0 every eight
    // ticks: after 16 ticks from 0 it is 0 again, and then the frame must differ.
    if (s.entities.front()->animationFrame == before && s.entities.front()->facing == 0)
        state.SkipWithError("nothing animated");
    theWorld = nullptr;
}

void idleTick(benchmark::State& state) {
    Scene<Idle>& s = idlers();
    theWorld = &s.world;
    for (auto _ : state) s.world.frame(s.world.lastRealMs, &s.client, nullptr);
    theWorld = nullptr;
}

// Both drawing benchmarks place their records here, so this cost is the same on each side. Entity
// 123, at x 188 and z 20, gets x 3008 and y 160 + 123 % 7 = 164.
EntityDrawRecord mapRecord(const Entity& e, int i) {
    EntityDrawRecord r;
    r.x = int32_t(e.position.x * 16.0f);
    r.y = int32_t(e.position.z * 8.0f) + i % 7;
    r.alpha = 1.0f;
    return r;
}

void entityDraw(benchmark::State& state) {
    Scene<Walker>& s = walkers();
    theWorld = &s.world;
    RecordingRender render;
    for (auto _ : state) {
        // Clearing keeps the reserved storage, so after the loop `kept` holds the last round
        // alone. That is why the check below expects exactly one record per entity.
        render.kept.clear();
        int i = 0;
        for (Walker* e : s.entities) {
            EntityDrawRecord r = mapRecord(*e, i++);
            e->draw(&render, r);
        }
        benchmark::ClobberMemory();
    }
    if (render.kept.size() != size_t(kEntities)) state.SkipWithError("not every entity drew");
    theWorld = nullptr;
}

// The baseline: the same records filled straight from the entities' fields
// and drawn through the renderer's interface, as the render pass holds it.
void directRecords(benchmark::State& state) {
    Scene<Walker>& s = walkers();
    RecordingRender render;
    // Handing the pointer to `DoNotOptimize` hides the object's real type from the compiler, so
    // `drawSprite` stays a virtual call here instead of being inlined.
    Render* through = &render;
    benchmark::DoNotOptimize(through);
    for (auto _ : state) {
        render.kept.clear();
        int i = 0;
        for (Walker* e : s.entities) {
            EntityDrawRecord r = mapRecord(*e, i++);
            r.sprite = e->spriteIndex;
            r.animation = e->sequence.animationSet;
            r.frame = e->animationFrame;
            // Going through `int16_t` first makes a negative rotation wrap round: -1 becomes
            // 65535.
            r.direction = uint16_t(int16_t(e->animationRotation));
            r.layerLights = e->colourLayers;
            through->drawSprite(r);
        }
        benchmark::ClobberMemory();
    }
}

}  // namespace bench_entity_animation

ZEM_BENCH_PROGRAM(entity_animation)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"idleTick", idleTick},
                                                {"walkerTick", walkerTick},
                                                {"directRecords", directRecords},
                                                {"entityDraw", entityDraw}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        // Medians are in seconds, so 0.0004 prints as 400.0 us. The idle time and the ratio are
        // added to the line only when they were measured.
        if (const auto t = bench::median(times, "walkerTick")) {
            std::printf("World tick: %.1f us for %d walkers (goal: < 500 us)", *t * 1e6, kEntities);
            if (const auto i = bench::median(times, "idleTick")) std::printf(", idle entities %.1f us", *i * 1e6);
            if (const auto r = bench::ratio(times, "walkerTick", "idleTick")) std::printf(", %.2fx", *r);
            std::printf("\n");
        }
        if (const auto t = bench::median(times, "entityDraw")) {
            std::printf("Entity::draw: %.1f us for %d entities", *t * 1e6, kEntities);
            if (const auto r = bench::ratio(times, "entityDraw", "directRecords"))
                std::printf(", %.2fx the direct records (goal: < 1.5x)", *r);
            std::printf("\n");
        }
    });
}
