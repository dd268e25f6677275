// Moving stacks between inventories, as the loot and trade windows do: 500
// different stacks moved one by one from one inventory into another that
// already holds 500 (each move walks the target for a merge, then splits the
// stack off through the in-memory stream), against 500 bare
// Entity::duplicate calls of the same items. And the listing the inventory
// window asks for every frame (purge, then a copy of the handles) of a
// 500-stack inventory, against copying a vector of 500 handles.
// Goals: the 500 moves within 3x the duplicates and under 16 ms; the listing
// within 5x the copy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/collectable.h"
#include "model/entity/usable/inventory.h"
#include "model/world/world.h"

namespace bench_inventory_moves {

constexpr int kStacks = 500;

struct Scene {
    World world;
    Inventory* target = nullptr;
    Inventory* source = nullptr;

    Scene() {
        theWorld = &world;
        world.map.create(MapBox{0, 0, 0, 1024, 256, 1024});
        target = Inventory::create();
        for (int i = 0; i < kStacks; ++i) {
            EntityHandle out;
            target->add(item("Held", i)->selfHandle, out, 3);
        }
        source = Inventory::create();
        fillSource();
    }
    ~Scene() { theWorld = nullptr; }

    static Collectable* item(const char* kind, int i) {
        Collectable* c = Collectable::create();
        c->displayName.format("%s %d", kind, i);
        c->itemType = "Misc";
        c->entPath.format("entities/items/%s%d.ent", kind, i);
        c->count = 3;
        c->weight = 0.5f;
        c->value = 10 + i;
        return c;
    }
    void fillSource() {
        source->destroyAll();
        for (int i = 0; i < kStacks; ++i) {
            EntityHandle out;
            source->add(item("Loot", i)->selfHandle, out, 3);
        }
        world.flushDeletes();
    }
    // The target back to its own 500 stacks.
    void trimTarget() {
        std::vector<EntityHandle> held = target->contents();
        for (size_t i = kStacks; i < held.size(); ++i) held[i].getEntity()->destroy();
        target->purgeInvalid();
        world.flushDeletes();
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void moveStacks(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        const std::vector<EntityHandle> moving = s.source->contents();
        for (EntityHandle h : moving) {
            EntityHandle out;
            if (s.target->add(h, out, 3).flags != 0) state.SkipWithError("move refused");
        }
        state.PauseTiming();
        if (s.target->contents().size() != size_t(2 * kStacks)) state.SkipWithError("stacks merged or lost");
        s.trimTarget();
        s.fillSource();
        state.ResumeTiming();
    }
}

void duplicateStacks(benchmark::State& state) {
    Scene& s = scene();
    const std::vector<EntityHandle> items = s.source->contents();
    std::vector<EntityHandle> copies(items.size());
    for (auto _ : state) {
        for (size_t i = 0; i < items.size(); ++i) {
            EntityHandle h = items[i];
            copies[i] = h.getEntity()->duplicate();
        }
        state.PauseTiming();
        for (EntityHandle c : copies) c.getEntity()->destroy();
        s.world.flushDeletes();
        state.ResumeTiming();
    }
}

void listStacks(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        std::vector<EntityHandle> listed = s.target->contents();
        benchmark::DoNotOptimize(listed.data());
    }
}

void copyHandles(benchmark::State& state) {
    const std::vector<EntityHandle> handles = scene().target->contents();
    for (auto _ : state) {
        std::vector<EntityHandle> copy = handles;
        benchmark::DoNotOptimize(copy.data());
    }
}

}  // namespace bench_inventory_moves

ZEM_BENCH_PROGRAM(inventory_moves)(int argc, char** argv) {
    scene();
    const std::vector<bench::Member> members = {{"moveStacks", moveStacks, benchmark::kMillisecond},
                                                {"duplicateStacks", duplicateStacks, benchmark::kMillisecond},
                                                {"listStacks", listStacks, benchmark::kMicrosecond},
                                                {"copyHandles", copyHandles, benchmark::kMicrosecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        if (const auto t = bench::median(times, "moveStacks")) {
            std::printf("moveStacks: %.2f ms for %d moves, %.2f us a move", *t * 1e3, kStacks, *t * 1e6 / kStacks);
            if (const auto r = bench::ratio(times, "moveStacks", "duplicateStacks"))
                std::printf(", %.2fx the bare duplicates (goal 3x, 16 ms)", *r);
            std::printf("\n");
        }
        if (const auto t = bench::median(times, "listStacks")) {
            std::printf("listStacks: %.2f us for %d stacks", *t * 1e6, kStacks);
            if (const auto r = bench::ratio(times, "listStacks", "copyHandles"))
                std::printf(", %.2fx the handle copy (goal 5x)", *r);
            std::printf("\n");
        }
    });
}
