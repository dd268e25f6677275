// Entities made from an entity image in memory: 5,000 loads of one ".ent"
// image of an entity that owns another (EntityRegistry::createFromStream,
// so every load makes two entities, reads two records and runs postLoad on
// both), against reading the outer record of the same image 5,000 times into
// one existing entity (EntityStream::readBinary, nothing made). Goal: making
// the entities and what they own costs at most twice the bare reads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

namespace bench_entity_files {

constexpr int kLoads = 5000;

// A class of the benchmark's own: a plain entity cannot be saved.
class BenchCrate : public Entity {
public:
    class Type : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override {
            auto* e = new BenchCrate;
            if (!addToWorld) return e;
            if (!theWorld->addEntity(e)) {
                delete e;
                return nullptr;
            }
            e->reset();
            return e;
        }
        String name() const override { return String("BenchCrate"); }
        int32_t flags() const override { return 0; }
    };
    static inline Type type;
    BenchCrate() { className = "BenchCrate"; }
    const ClassType& getClassType() const override { return type; }
};

std::string contentsOf(StringFile* f) { return std::string(f->str().data(), f->str().length()); }

struct Scene {
    World world;
    std::string image;   // the whole entity file
    size_t recordAt = 0; // where the outer record starts in it

    Scene() {
        theWorld = &world;
        EntityRegistry& r = entityRegistry();
        r.findTypeIndex(String("Entity"));
        r.registerClassType(&BenchCrate::type);
        r.nameToIndex.emplace(String("BenchCrate"), int32_t(r.classTypes.size()) - 1);
        auto fill = [](Entity* e, const char* name) {
            e->displayName = name;
            e->itemType = "Wood";
            e->spriteName = "props/crate.spr";
            e->colourLayers[0] = ColourLayer{0.8f, 0.7f, 0.6f, 0.5f, 0.1f};
            e->colourLayers[3] = ColourLayer{0.2f, 0.3f, 0.9f, 1.0f, 0.0f};
            e->nextGameThink = 123456;
            e->entPath = "entities/props/crate.ent";
        };
        Entity* owner = BenchCrate::type.create(true);
        Entity* trap = BenchCrate::type.create(true);
        fill(owner, "Crate");
        fill(trap, "Tripwire");
        owner->tagName = "crate";
        owner->trap = trap->selfHandle;
        auto* file = new StringFile;
        {
            BOStream out(file);
            if (!EntityRegistry::saveEntityFile(out, owner->selfHandle)) std::abort();
        }
        image = contentsOf(file);
        file->release();
        recordAt = 11 + 4 + std::string("BenchCrate").size();
        owner->destroy();
        world.flushDeletes();
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void createFromImage(benchmark::State& state) {
    Scene& s = scene();
    std::vector<EntityHandle> made(kLoads);
    for (auto _ : state) {
        for (int i = 0; i < kLoads; ++i) {
            auto* file = new RamFile;
            file->open(s.image.data(), int32_t(s.image.size()));
            BIStream in(file, Stream::Attach::adopt);
            made[size_t(i)] = EntityRegistry::createFromStream(in);
        }
        state.PauseTiming();
        EntityHandle last = made.back();
        Entity* e = last.getEntity();
        EntityHandle trap = e->trap;
        if (last.isNull() || e->displayName != String("Crate") || trap.getEntity()->displayName != String("Tripwire"))
            state.SkipWithError("loaded values differ");
        for (EntityHandle h : made) {
            EntityHandle copy = h;
            copy.getEntity()->destroy();
        }
        s.world.flushDeletes();
        state.ResumeTiming();
    }
}

// The baseline: the outer record alone, read over one entity each time.
void readRecord(benchmark::State& state) {
    Scene& s = scene();
    BenchCrate target;
    target.reset();
    const char* record = s.image.data() + s.recordAt;
    const int32_t size = int32_t(s.image.size() - s.recordAt);
    for (auto _ : state) {
        for (int i = 0; i < kLoads; ++i) {
            auto* file = new RamFile;
            file->open(record, size);
            BIStream in(file, Stream::Attach::adopt);
            if (!EntityStream::readBinary(target, in, false)) state.SkipWithError("read failed");
        }
    }
    if (target.displayName != String("Crate")) state.SkipWithError("read values differ");
}

}  // namespace bench_entity_files

ZEM_BENCH_PROGRAM(entity_files)(int argc, char** argv) {
    std::printf("%d loads of a %zu-byte entity image that owns another\n", kLoads, scene().image.size());
    const std::vector<bench::Member> members = {{"readRecord", readRecord, benchmark::kMillisecond},
                                                {"createFromImage", createFromImage, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        if (const auto r = bench::ratio(times, "createFromImage", "readRecord"))
            std::printf("createFromImage: %.2f us a load (two entities), %.2fx the bare record reads (goal 2x)\n",
                        *bench::median(times, "createFromImage") * 1e6 / kLoads, *r);
    });
}
