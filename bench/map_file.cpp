// Loading a whole map from memory, against reading the same number of
// 56-byte object records through BIStream alone: what the reader adds to
// the bytes (regions, cells, ids, screen boxes, depth order, groups).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "tools/map_scene.h"

namespace bench_map_file {

// The map of the search benchmark: 10 x 10 regions, each a floor of 32 x 32
// tiles with walls every 64 units and 15 props, saved once.
struct Saved {
    std::string bytes;
    uint32_t objects = 0;

    Saved() {
        MapManager map;
        map.create(MapBox{0, 0, 0, 2560, 0, 2560});
        map_scene::addSceneTiles(map);
        map_scene::fillScenes(map, 32, 15, 0, 64);
        for (const MapRegion* r : map.regions) objects += uint32_t(r->objects.size());
        auto* file = new StringFile;
        {
            BOStream out(file);
            map.save(out, nullptr, 0, 200, 1000);
        }
        bytes.assign(file->str().c_str(), file->str().length());
        file->release();
    }
};

const Saved& saved() {
    static Saved s;
    return s;
}

BIStream overBytes(const std::string& bytes) {
    auto* ram = new RamFile;
    ram->open(bytes.data(), int32_t(bytes.size()));
    return BIStream(ram, Stream::Attach::adopt);
}

void BM_LoadMap(benchmark::State& state) {
    const Saved& s = saved();
    MapManager map;
    for (auto _ : state) {
        BIStream in = overBytes(s.bytes);
        if (!map.load(in, nullptr, 0, 200, 1000)) state.SkipWithError("the map did not load");
    }
    state.counters["objects"] = double(s.objects);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes.size()));
}

// Baseline: the same number of stored records, field by field, from the
// same bytes (what they hold does not matter to the stream).
void BM_ReadRecords(benchmark::State& state) {
    const Saved& s = saved();
    MapObjectCore record;
    uint64_t sum = 0;
    for (auto _ : state) {
        BIStream in = overBytes(s.bytes);
        for (uint32_t i = 0; i < s.objects; ++i) {
            record.readStored(in);
            sum += record.tileIndex;
        }
        if (in.fail()) state.SkipWithError("the records did not read");
    }
    benchmark::DoNotOptimize(sum);
}

}  // namespace bench_map_file

ZEM_BENCH_PROGRAM(map_file)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"BM_LoadMap", BM_LoadMap, benchmark::kMillisecond},
                                                {"BM_ReadRecords", BM_ReadRecords, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        std::printf("map of %u objects, %zu bytes\n", saved().objects, saved().bytes.size());
        if (const auto load = bench::median(times, "BM_LoadMap"))
            std::printf("load: %.1f ms (goal: under 50 ms)\n", *load * 1e3);
        if (auto r = bench::ratio(times, "BM_LoadMap", "BM_ReadRecords"))
            std::printf("load / reading the records alone: %.2fx\n", *r);
    });
}
