// Traps at scale. One World tick of a minefield of 200 armed Proximity
// Mines with 40 non-allied actors walking between them (every mine's watch
// due in the tick: its sphere search, the alliance tests and a discovery
// roll now and then), against the same tick with the 200 mines disarmed.
// And a chain of 50 explosive mines set off by one blast, each reaching the
// next, against 50 bare sphere searches of the same radius at the same
// points. Goals: the minefield tick under 1 ms, the chain under 16 ms (one
// frame at 60 Hz).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/scratch_data.h"
#include "model/entity/actor/actor.h"
#include "model/entity/usable/trap.h"
#include "model/world/world.h"
#include "morvane/map/map_search.h"
#include "tests/model/world/world_kit_core.h"
#include "tools/sprite_file.h"

namespace bench_traps {

constexpr int32_t mineRows = 20, mineColumns = 10, walkers = 40, chainLength = 50;
constexpr float spacing = 4.0f, chainStep = 1.0f, chainRadius = 1.5f;

std::string spriteBytes(const char* name, uint8_t height) {
    sprite_file::Recipe recipe;
    recipe.name = name;
    recipe.size[0] = 2, recipe.size[1] = height, recipe.size[2] = 2;
    recipe.frames = 1;
    recipe.sequences.push_back({"default", {0, -4}});
    return sprite_file::bytes(recipe);
}

struct Scene : world_test::QuietWorld {
    bench::ScratchData data{"bench_traps"};
    std::vector<Trap*> mines;
    std::vector<Actor*> actors;
    std::vector<Vec3> chainPoints;
    float step = 0.25f;

    Scene() {
        data.write("mine.spr", spriteBytes("mine", 1));
        data.write("walker.spr", spriteBytes("walker", 9));
        theWorld = &world;
        world.clear();
        world.map.mapReady = 1;
        world.map.create(MapBox{-512, 0, -512, 512, 256, 512});
        world.players.resize(3);
        world.players[1].team = 1;
        world.players[2].team = 2;
        world.currentRelations[1][2] = world.currentRelations[2][1] = -5;
        Actor* layer = walker(1, Vec3(-100.0f, 1.0f, -100.0f));
        for (int32_t r = 0; r < mineRows; ++r)
            for (int32_t c = 0; c < mineColumns; ++c) {
                Trap* t = mine(Vec3(float(c) * spacing, 1.0f, float(r) * spacing));
                t->arm(layer->selfHandle, EntityHandle());
                t->difficulty = 1000;  // never discovered: every pass keeps rolling
                mines.push_back(t);
            }
        // Between the mines, out of their range, within range + 5.
        for (int32_t i = 0; i < walkers; ++i)
            actors.push_back(walker(2, Vec3(float(i % mineColumns) * spacing + 2.0f, 1.0f,
                                            float(i / mineColumns) * spacing * 4.0f + 2.0f)));
        for (int32_t i = 0; i < chainLength; ++i) chainPoints.push_back(Vec3(float(i) * chainStep, 1.0f, -60.0f));
    }
    Trap* mine(const Vec3& at) {
        Trap* t = Trap::create();
        t->itemType = "Proximity Mine";
        t->position = at;
        t->setSprite(String("mine.spr"));
        t->updateMapBounds();
        return t;
    }
    Actor* walker(int32_t player, const Vec3& at) {
        Actor* a = Actor::create();
        a->playerIndex = player;
        a->status_.hitPoints = 10;
        a->position = at;
        a->setSprite(String("walker.spr"));
        a->updateMapBounds();
        if (player > 0) world.players[size_t(player)].addMember(a->selfHandle);
        return a;
    }

    // The walkers step half a unit back and forth between the rows; every
    // mine's watch falls due.
    void tick() {
        step = -step;
        for (Actor* a : actors) {
            a->position.x += step;
            a->updateMapBounds();
        }
        for (Trap* t : mines) t->nextEngineThink = world.tickTime;
        world.frame(world.lastRealMs, &client, nullptr);
    }
    void setArmed(bool on) {
        for (Trap* t : mines) {
            if (on && !t->activated) t->arm(actors.front()->selfHandle, EntityHandle());
            if (!on && t->activated) t->disarm();
        }
    }

    // A fresh chain, armed and explosive; the blast's leftovers are gone.
    std::vector<Trap*> chain() {
        // The blast effects never play here (no frames run): they go too.
        std::vector<EntityHandle> all;
        world.collectLiveEntities(all);
        for (EntityHandle h : all) {
            Entity* e = world.entityFromHandle(h);
            if (e->className == "Unusable" || e->className == "Light") e->destroy();
        }
        world.flushDeletes();
        std::vector<Trap*> out;
        for (const Vec3& p : chainPoints) {
            Trap* t = mine(p);
            t->baseDamage = "explode";
            t->radius = chainRadius;
            t->arm(EntityHandle(), EntityHandle());
            out.push_back(t);
        }
        return out;
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void minefieldTick(benchmark::State& state) {
    Scene& s = scene();
    s.setArmed(true);
    for (auto _ : state) s.tick();
    for (Trap* t : s.mines)
        if (!t->activated) state.SkipWithError("a mine went off");
}

// The baseline: the same tick with every mine disarmed.
void disarmedTick(benchmark::State& state) {
    Scene& s = scene();
    s.setArmed(false);
    for (auto _ : state) s.tick();
    s.setArmed(true);
}

void chainOfMines(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Trap*> chain = s.chain();
        state.ResumeTiming();
        chain.front()->explode();
        state.PauseTiming();
        for (Trap* t : chain)
            if (!t->deleted) state.SkipWithError("the chain stopped short");
        state.ResumeTiming();
    }
}

// The baseline: a bare sphere search of the blast radius at every point.
void bareSearches(benchmark::State& state) {
    Scene& s = scene();
    std::vector<Trap*> chain = s.chain();
    for (auto _ : state) {
        size_t hits = 0;
        for (const Vec3& p : s.chainPoints) {
            SphereSearch search;
            search.centre = p;
            search.radius = chainRadius;
            search.includeKindA = 1;
            search.box = MapBox{int32_t((p.x - chainRadius) * 4.0f), int32_t((p.y - chainRadius) * 4.0f),
                                int32_t((p.z - chainRadius) * 4.0f), int32_t((p.x + chainRadius) * 4.0f) + 1,
                                int32_t((p.y + chainRadius) * 4.0f) + 1, int32_t((p.z + chainRadius) * 4.0f) + 1};
            search.begin();
            s.world.map.search(search);
            hits += search.hits.size();
        }
        benchmark::DoNotOptimize(hits);
    }
    for (Trap* t : chain) {
        t->disarm();
        t->destroy();
    }
}

}  // namespace bench_traps

ZEM_BENCH_PROGRAM(traps)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"disarmedTick", disarmedTick},
                                                {"minefieldTick", minefieldTick},
                                                {"bareSearches", bareSearches},
                                                {"chainOfMines", chainOfMines}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        if (const auto t = bench::median(times, "minefieldTick")) {
            std::printf("Tick of %d armed mines with %d walkers: %.1f us (goal: < 1000 us)", mineRows * mineColumns,
                        walkers, *t * 1e6);
            if (const auto r = bench::ratio(times, "minefieldTick", "disarmedTick"))
                std::printf(", %.1fx the tick with the mines disarmed", *r);
            std::printf("\n");
        }
        if (const auto t = bench::median(times, "chainOfMines")) {
            std::printf("Chain of %d mines in one blast: %.1f us (goal: < 16000 us)", chainLength, *t * 1e6);
            if (const auto r = bench::ratio(times, "chainOfMines", "bareSearches"))
                std::printf(", %.1fx %d bare sphere searches", *r, chainLength);
            std::printf("\n");
        }
    });
}
