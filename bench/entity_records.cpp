// The World's entity section: 5,000 placed entities with typical fields
// (names, tag, sprite, colour layers, think times, links) written with
// EntityRegistry::writeEntityRef and read back with readEntityRef (each read
// makes the entity, resets it, reads its record, places it on the map and
// restarts its sprite), against copying the same bytes record by record
// through the binary streams. Goal: the 5,000 read in under 25 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/scratch_data.h"
#include "bench/record_copy.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/sprite/sprite_data.h"
#include "tools/sprite_file.h"

namespace bench_entity_records {

// Times the saving and loading of World entities against a plain copy of the same bytes. One
// Scene, built on the first call of scene(), makes the entities, links them and writes them once,
// keeping the bytes and the end of each record. writeRefs writes the same entities again and must
// produce those bytes, readRefs makes new entities from them, and copyRecords moves them with the
// recorded ends as boundaries. The program's first printf calls scene(), so the building is over
// before a round is timed.
constexpr int kRecords = 5000;

// The two sequences draw on frames 0 to 11, so recipe.frames has to stay at 12 or more while they
// are listed like this.
std::string spriteFile() {
    sprite_file::Recipe recipe;
    recipe.name = "guard";
    recipe.size[0] = 6, recipe.size[1] = 28, recipe.size[2] = 6;
    recipe.origin = Point{2, 3};
    recipe.frames = 12;
    recipe.extent = Rect{-12, -60, 12, 4};
    recipe.sequences = {{"default", {0, 1, 2, 3, -2, 400, -4}}, {"walk", {4, 5, 6, 7, 8, 9, 10, 11}}};
    return sprite_file::bytes(recipe);
}

// A World over a scratch data folder holding the sprite, with the 5,000
// entities placed on its map and their section written once.
struct Scene {
    // Members are destroyed in reverse order, so the scratch folder, declared first, outlives the
    // World that uses its sprite.
    bench::ScratchData scratch{"zem-bench"};
    World world;
    std::string bytes;
    // Record i covers the bytes from ends[i - 1] up to ends[i], and record 0 starts at 0.
    std::vector<int32_t> ends;  // where each slot's bytes end

    // The order matters: the sprite file is on disk before setSprite asks for it, and theWorld and
    // the map are set up before entities are made and given map bounds.
    Scene() {
        scratch.write("guard.spr", spriteFile());
        theWorld = &world;
        world.map.create(MapBox{0, 0, 0, 2048, 256, 2048});
        world.tickTime = 100.0f;
        entityRegistry().refreshNames();
        std::vector<Entity*> made;
        // Values repeat with different periods (37 internal names, 6 tags, 4 players, 8 directions
        // an eighth of a turn apart), so neighbouring records differ. Positions form rows of 100:
        // entity 4999 stands at x = 99 * 4.5 = 445.5 and z = 49 * 4.5 = 220.5.
        for (int i = 0; i < kRecords; ++i) {
            Entity* e = Entity::constructInWorld();
            made.push_back(e);
            e->displayName.format("Guard %d", i);
            String internal;
            internal.format("guard_%d", i % 37);
            e->setInternalName(internal);
            e->itemType = "Human";
            e->tagName.format("squad%d_member", i % 6);
            e->entPath = "entities/actors/guard.ent";
            e->playerIndex = i % 4;
            e->orientation.setRotationY(float(i % 8) * 0.785398f);
            e->position = Vec3(float(i % 100) * 4.5f, 0.0f, float(i / 100) * 4.5f);
            e->setSprite(String("guard.spr"));
            if (i % 3) e->selectSequence(String("walk"));
            for (int l = 0; l < 4; ++l)
                e->colourLayers[l] = ColourLayer{0.5f + 0.01f * float(l), 0.75f, float(i % 10) * 0.1f, 0.0f, 0.25f};
            e->nextGameThink = uint64_t(i) * 1000;
            e->updateMapBounds();
        }
        // The links need a second pass because each entity points at the next one made. The
        // remainder closes the ring: 4999 links to (4999 + 1) % 5000 = 0.
        for (int i = 0; i < kRecords; ++i) made[size_t(i)]->attached = made[size_t((i + 1) % kRecords)]->selfHandle;
        // The stream lives in the inner block, so it is gone before the bytes are taken and the
        // file is released.
        auto* file = new StringFile;
        {
            BOStream out(file);
            for (Entity* e : made) {
                entityRegistry().writeEntityRef(out, e->selfHandle);
                ends.push_back(out.tell());
            }
        }
        bytes.assign(file->str().data(), file->str().length());
        file->release();
    }
    // This body runs before the members are destroyed, so theWorld is already null while the World
    // is torn down.
    ~Scene() { theWorld = nullptr; }
};

Scene& scene() {
    static Scene s;
    return s;
}

// Slots count from 1, and the final comparison holds only if entity i sits in slot i + 1, the
// order in which the section was first written. The target has exactly the section's size and is
// overwritten in each round, so the comparison sees the last round's bytes.
void writeRefs(benchmark::State& state) {
    Scene& s = scene();
    std::vector<char> target(s.bytes.size());
    for (auto _ : state) {
        auto* file = new RamFile;
        file->openWritable(target.data(), int32_t(target.size()));
        BOStream out(file, Stream::Attach::adopt);
        for (size_t slot = 1; slot <= size_t(kRecords); ++slot)
            if (!entityRegistry().writeEntityRef(out, s.world.handleOf(uint16_t(slot))))
                state.SkipWithError("write failed");
    }
    if (std::string(target.data(), target.size()) != s.bytes) state.SkipWithError("written bytes differ");
}

// Each round starts with null pointers and has to end with them, so that the next one makes its
// entities anew. The check expects the name of the last record, "Guard 4999", which has to follow
// kRecords if that changes.
void readRefs(benchmark::State& state) {
    Scene& s = scene();
    std::vector<Entity*> read(kRecords, nullptr);
    for (auto _ : state) {
        auto* file = new RamFile;
        file->open(s.bytes.data(), int32_t(s.bytes.size()));
        BIStream in(file, Stream::Attach::adopt);
        for (int i = 0; i < kRecords; ++i)
            if (!entityRegistry().readEntityRef(in, read[size_t(i)], i + 1)) state.SkipWithError("read failed");
        state.PauseTiming();
        if (!read.back() || !read.back()->isRegistered() || read.back()->displayName != String("Guard 4999"))
            state.SkipWithError("read values differ");
        // Clean-up is kept out of the timing. An entity leaves the map before it is deleted, and
        // the loop variable is a reference so that the null lands in the vector.
        for (Entity*& e : read) {
            if (e) s.world.map.removeEntity(e);
            delete e;
            e = nullptr;
        }
        state.ResumeTiming();
    }
}

// The baseline: the same bytes, slot by slot, out of one binary stream and
// into another.
void copyRecords(benchmark::State& state) {
    const auto& s = scene();
    bench::copyRecordBytes(state, s.bytes, s.ends);
}

}  // namespace bench_entity_records

ZEM_BENCH_PROGRAM(entity_records)(int argc, char** argv) {
    std::printf("%d entity records, %zu bytes (%zu a record)\n", kRecords, scene().bytes.size(),
                scene().bytes.size() / kRecords);
    const std::vector<bench::Member> members = {{"writeRefs", writeRefs, benchmark::kMillisecond},
                                                {"readRefs", readRefs, benchmark::kMillisecond},
                                                {"copyRecords", copyRecords, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        for (const char* what : {"writeRefs", "readRefs"}) {
            // Medians are in seconds: 0.02 prints as 20.00 ms and 4.00 us a record. A member
            // without a median is skipped, and without a ratio the line simply ends early.
            const auto t = bench::median(times, what);
            if (!t) continue;
            std::printf("%s: %.2f ms for %d records, %.2f us a record", what, *t * 1e3, kRecords, *t * 1e6 / kRecords);
            if (const auto r = bench::ratio(times, what, "copyRecords")) std::printf(", %.1fx the byte copy", *r);
            std::printf("\n");
        }
    });
}
