// Filling a container under a weight limit, as the loot window and the
// scripts do: 200 different stacks put in one by one (each add sums the
// weight the container holds, walks its stacks for a merge, then splits the
// stack off through the in-memory stream), against the same 200 adds into a
// bare Inventory, which tests no weight.
// Goals: the 200 adds within 2x the bare adds and under 8 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "model/entity/usable/collectable.h"
#include "model/entity/usable/container.h"
#include "model/entity/usable/inventory.h"
#include "model/world/world.h"

namespace bench_container_adds {

constexpr int kStacks = 200;

struct Scene {
    World world;
    Container* chest = nullptr;
    Inventory* bare = nullptr;
    std::vector<EntityHandle> loot;

    Scene() {
        theWorld = &world;
        world.map.create(MapBox{0, 0, 0, 1024, 256, 1024});
        chest = Container::create();
        // Room for everything: the limit is tested, never reached.
        chest->maximumWeight = kStacks * 10;
        bare = Inventory::create();
    }
    ~Scene() { theWorld = nullptr; }

    // 200 stacks that merge with nothing, loose in the World.
    void makeLoot() {
        loot.clear();
        for (int i = 0; i < kStacks; ++i) {
            Collectable* c = Collectable::create();
            c->displayName.format("Loot %d", i);
            c->itemType = "Misc";
            c->entPath.format("entities/items/Loot%d.ent", i);
            c->count = 2;
            c->weight = 1.5f;
            loot.push_back(c->selfHandle);
        }
    }
    void empty() {
        if (Entity* held = theWorld->entityFromHandle(chest->inventory)) held->clearItems();
        bare->destroyAll();
        world.flushDeletes();
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

template <class Add>
void fill(benchmark::State& state, Add add, Entity& holder) {
    Scene& s = scene();
    for (auto _ : state) {
        state.PauseTiming();
        s.empty();
        s.makeLoot();
        state.ResumeTiming();
        for (EntityHandle h : s.loot)
            if (add(h).flags != 0) state.SkipWithError("add refused");
        state.PauseTiming();
        if (holder.contents().size() != size_t(kStacks)) state.SkipWithError("stacks merged or lost");
        state.ResumeTiming();
    }
}

void containerAdds(benchmark::State& state) {
    Scene& s = scene();
    fill(
        state,
        [&s](EntityHandle h) {
            EntityHandle out;
            return s.chest->add(h, out, 2, false);
        },
        *s.chest);
}

void inventoryAdds(benchmark::State& state) {
    Scene& s = scene();
    fill(
        state,
        [&s](EntityHandle h) {
            EntityHandle out;
            return s.bare->add(h, out, 2);
        },
        *s.bare);
}

}  // namespace bench_container_adds

ZEM_BENCH_PROGRAM(container_adds)(int argc, char** argv) {
    scene();
    const std::vector<bench::Member> members = {{"containerAdds", containerAdds, benchmark::kMillisecond},
                                                {"inventoryAdds", inventoryAdds, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        if (const auto t = bench::median(times, "containerAdds")) {
            std::printf("containerAdds: %.2f ms for %d adds, %.2f us an add", *t * 1e3, kStacks, *t * 1e6 / kStacks);
            if (const auto b = bench::median(times, "inventoryAdds"))
                std::printf("; bare inventory %.2f us an add", *b * 1e6 / kStacks);
            if (const auto r = bench::ratio(times, "containerAdds", "inventoryAdds"))
                std::printf(", %.2fx the bare adds (goal 2x, 8 ms)", *r);
            std::printf("\n");
        }
    });
}
