// Saving and loading a mission of 5000 entities on a 4 x 4-region map
// through memory files, against deflating and inflating the same body bytes
// with zlib directly. The difference is what the file adds to the
// compression: building the sections, the entity records, the table checks
// and, on loading, clearing the World and making every entity anew.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_util.h"
#include "model/entity/entity.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/string_file.h"
#include "tests/model/world/world_kit_core.h"
#include "tools/map_scene.h"

namespace bench_world_file {

constexpr int kEntities = 5000;

int dropWarning(const char*) { return 0; }

struct Scene {
    Scene() : oldOutput(warningLog.output()) {
        // Loading clears the World, which names every entity it destroys.
        warningLog.setOutput(&dropWarning);
        theWorld = &world;
        world.clear();
        world.map.create(MapBox{0, 0, 0, 1024, 0, 1024});
        map_scene::addSceneTiles(world.map);
        map_scene::fillScenes(world.map, 16, 8, 0, 64);
        for (int i = 0; i < kEntities; ++i) {
            Entity* e = Entity::constructInWorld();
            e->displayName.format("crate %d", i);
            e->bounds = MapBox{0, 0, 0, 2, 2, 2};
            e->position = Vec3(float(i % 250), 0.0f, float(i / 250) * 12.0f);
            e->updateMapBounds();
        }
        world.buildFile(file, nullptr, false, nullptr);
        body = world_file_body();
    }
    ~Scene() {
        world_test::quietTeardown(world);
        warningLog.setOutput(oldOutput);
    }
    // The inflated body of the file (after the 11-byte header and the length).
    std::string world_file_body() const {
        std::string out;
        uint32_t length = 0;
        std::memcpy(&length, file.data() + 11, 4);
        out.resize(length);
        uLongf size = length;
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(file.data() + 15),
                   uLong(file.length() - 15));
        return out;
    }

    Log::Output oldOutput;
    World world;
    String file;
    std::string body;
};

Scene& scene() {
    static Scene s;
    return s;
}

void saveMission(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        String bytes;
        if (!s.world.buildFile(bytes, nullptr, false, nullptr)) state.SkipWithError("save failed");
        benchmark::DoNotOptimize(bytes.data());
    }
}

void loadMission(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        BIStream in(new StringFile(s.file), Stream::Attach::adopt);
        if (!s.world.load(in, true, nullptr, false, nullptr)) state.SkipWithError("load failed");
    }
    if (s.world.liveEntityCount() != kEntities) state.SkipWithError("entities lost");
}

void zlibDeflate(benchmark::State& state) {
    Scene& s = scene();
    std::string out(compressBound(uLong(s.body.size())), '\0');
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(s.body.data()),
                  uLong(s.body.size()), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(out.data());
    }
}

void zlibInflate(benchmark::State& state) {
    Scene& s = scene();
    std::string out(s.body.size(), '\0');
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(s.file.data() + 15),
                   uLong(s.file.length() - 15));
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace bench_world_file

ZEM_BENCH_PROGRAM(world_file)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"zlibDeflate", zlibDeflate, benchmark::kMillisecond},
                                                {"saveMission", saveMission, benchmark::kMillisecond},
                                                {"zlibInflate", zlibInflate, benchmark::kMillisecond},
                                                {"loadMission", loadMission, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto save = bench::median(times, "saveMission"), load = bench::median(times, "loadMission");
        if (!save || !load) return;
        std::printf("Mission of %d entities on 4 x 4 regions (%zu body bytes): save %.1f ms (goal < 150 ms), "
                    "load %.1f ms (goal < 100 ms)",
                    kEntities, scene().body.size(), *save * 1e3, *load * 1e3);
        if (const auto r = bench::ratio(times, "saveMission", "zlibDeflate")) std::printf(", save %.2fx zlib deflate", *r);
        if (const auto r = bench::ratio(times, "loadMission", "zlibInflate")) std::printf(", load %.2fx zlib inflate", *r);
        std::printf("\n");
    });
}
