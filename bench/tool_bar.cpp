// The editor's property sheet over a fully equipped actor (a weapon in each
// hand with its magazine, armour, an inventory of eight stacks; the owned
// entities show as their files' paths), on an 800 x 600 screen in memory:
// - rebuildSheet: what a change of a field like "Gui" costs the owner: the
//   actor described again (instance view clear), the tool bar's setFields
//   over the records, and the old widgets deleted as the next frame deletes
//   them;
// - describeActor: the same describe alone.
// Goal: a rebuild under 5 ms (a third of a 60 Hz frame), so a change that
// rebuilds the sheet never drops a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/gui_screen.h"
#include "bench/packed_supplies.h"
#include "editor/wtoolbar.h"
#include "model/entity/actor/actor.h"
#include "model/entity/estream.h"
#include "model/entity/usable/ammo.h"
#include "model/entity/usable/armour.h"
#include "model/entity/usable/weapon.h"
#include "model/world/world.h"

namespace bench_tool_bar {

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr int32_t kStacks = 8;

struct Scene {
    Scene() {
        theWorld = &world;
        world.map.create(MapBox{0, 0, 0, 512, 256, 512});
        world.tickTime = 100.0f;
        actor = Actor::create();
        actor->displayName = "Sheet";
        actor->tagName = "editor";
        actor->recomputeStats();
        for (int32_t slot : {int32_t(Actor::Hand1), int32_t(Actor::Hand2)}) {
            Weapon* w = Weapon::create();
            w->itemType = slot == Actor::Hand1 ? "Rifle" : "Pistol";
            w->entPath.format("entities/weapons/%s.ent", w->itemType.c_str());
            w->magazineCapacity = 12;
            Ammo* rounds = Ammo::create();
            rounds->setQuantity(12);
            w->magazine = rounds->selfHandle;
            actor->equipped[size_t(slot)] = w->selfHandle;
        }
        Armour* armour = Armour::create();
        armour->entPath = "entities/armour/Leather.ent";
        actor->equipped[Actor::Armour] = armour->selfHandle;
        bench::packSupplies(actor, kStacks);
        world.flushDeletes();
        bar = new WToolBar(view.manager, Rect{0, 0, 300, kHeight}, Callback(), false);
        bar->setFields(describe(), false);
        view.manager->deleteWindows();
    }
    ~Scene() {
        delete bar;
        theWorld = nullptr;
    }

    std::vector<EntityStreamField> describe() {
        EntityStream s;
        s.describe(*actor, {}, 0, false);
        return std::move(s.records);
    }

    bench::GuiData data;
    bench::EventScope events;
    bench::MemoryScreen view{kWidth, kHeight};
    World world;
    Actor* actor = nullptr;
    WToolBar* bar = nullptr;
};

Scene& scene() {
    static Scene s;
    return s;
}

void describeActor(benchmark::State& state) {
    Scene& s = scene();
    size_t records = 0;
    for (auto _ : state) {
        std::vector<EntityStreamField> fields = s.describe();
        records = fields.size();
        benchmark::DoNotOptimize(fields.data());
    }
    state.counters["records"] = double(records);
}

void rebuildSheet(benchmark::State& state) {
    Scene& s = scene();
    size_t widgets = 0;
    for (auto _ : state) {
        s.bar->setFields(s.describe(), false);
        s.view.manager->deleteWindows();
        benchmark::ClobberMemory();
    }
    for (const EntityStreamField& f : s.bar->fields()) widgets += f.widget ? 1 : 0;
    state.counters["widgets"] = double(widgets);
}

}  // namespace bench_tool_bar

ZEM_BENCH_PROGRAM(tool_bar)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"describeActor", describeActor},
                                                {"rebuildSheet", rebuildSheet, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        if (auto r = bench::ratio(times, "rebuildSheet", "describeActor"))
            std::printf("tool bar rebuild over a fully equipped actor: %.3f ms = %.1fx describing it alone "
                        "(goal: under 5 ms)\n",
                        *bench::median(times, "rebuildSheet") * 1000.0, *r);
    });
}
