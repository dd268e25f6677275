// A mission's characters loading: 500 actors, each with its brain, an
// inventory of five stacks and two equipped items, read from a World entity
// section (World::readEntities) and then given their post-load fix-ups
// (statistics of the race, unarmed weapons from their entity files, sprite,
// posture, slot checks), against copying the same bytes through the binary
// streams. A player waits for this at every mission load. Goal: the 500
// under 50 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/packed_supplies.h"
#include "bench/record_copy.h"
#include "bench/scratch_data.h"
#include "model/core/character_sprite.h"
#include "model/core/game_data.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/collectable.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "tools/sprite_file.h"

namespace bench_actor_load {

constexpr int kActors = 500;

std::string bytesOf(StringFile* file) {
    std::string bytes(file->str().data(), file->str().length());
    file->release();
    return bytes;
}

// The character sprite: the postures and the death, looping.
std::string spriteFile() {
    sprite_file::Recipe recipe;
    recipe.name = "guard";
    recipe.size[0] = 2, recipe.size[1] = 9, recipe.size[2] = 2;
    recipe.frames = 4;
    for (const char* name : {"default", "Stand", "Crouch", "Death"}) recipe.sequences.push_back({name, {0, 1, 2, -4}});
    return sprite_file::bytes(recipe);
}

std::string entityFile(Entity* e) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        EntityRegistry::saveEntityFile(out, e->selfHandle);
    }
    return bytesOf(file);
}

const char* const aiTable = R"(
natures = {Default}
events = {seeTarget}
demeanours = {Attack MoveFlee MoveCover MoveWander MiscAssistHeal MiscEatCorpse MiscLayTrap MiscDisarmTrap MiscTriggerAlarm MiscInvestigate}
starting_demeanours = {0 0 0 10 0 0 0 0 0 0}
demeanours_versus_natures = { {20 0 0 10 0 0 0 0 0 0} }
demeanours_versus_events = { {8 0 0 0 0 0 0 0 0 2} }
)";

const char* const raceTable = R"(
statbase_ZEM = {{1,1,1,1,1,1,1},{5,6,6,4,7,7,5},{10,10,10,10,10,10,10}}
locmap_Humanoid = {1,2,3,4,5,6,7,8}
usable_races = {ZEM}
punch_entities = {"fist"}
kick_entities = {"kick"}
punch_table = { {0 0 1 0 0 0} }
kick_table = { {0 0 1 0 0 0} }
)";

// A World over a scratch data folder with the tables, the sprite and the
// unarmed weapons' entity files, and the actors' section written once.
struct Scene {
    bench::ScratchData scratch{"zem-bench"};
    World world;
    std::string bytes;

    void write(const std::string& name, const std::string& data) { scratch.write(name, data); }

    Scene() {
        write("tables/aitable.txt", aiTable);
        write("tables/races.txt", raceTable);
        gameData.load();
        write(CharacterSprite::fileName(String("Male"), String("ZEM"), String("None")).c_str(), spriteFile());
        theWorld = &world;
        world.map.create(MapBox{0, 0, 0, 2048, 256, 2048});
        world.tickTime = 100.0f;
        entityRegistry().refreshNames();
        Collectable* fist = Collectable::create();
        write("entities/weapons/Punches/fist.ent", entityFile(fist));
        write("entities/weapons/Kicks/kick.ent", entityFile(fist));
        fist->destroy();
        world.flushDeletes();

        for (int i = 0; i < kActors; ++i) {
            Actor* a = Actor::create();
            a->displayName.format("Guard %d", i);
            a->recomputeStats();
            a->status_.hitPoints = 20;
            a->startPosture = i % 3 ? "Stand" : "Crouch";
            a->position = Vec3(float(i % 25) * 4.0f, 0.0f, float(i / 25) * 4.0f);
            a->updateMapBounds();
            bench::packSupplies(a, 5);
            for (int slot : {int(Actor::Hand1), int(Actor::Armour)}) {
                Collectable* item = Collectable::create();
                item->itemType = slot == Actor::Hand1 ? "Knife" : "Vest";
                a->equipped[size_t(slot)] = item->selfHandle;
            }
        }
        world.flushDeletes();
        auto* file = new StringFile;
        {
            BOStream out(file);
            world.writeEntities(out, nullptr);
        }
        bytes = bytesOf(file);
    }
    ~Scene() { theWorld = nullptr; }
};

Scene& scene() {
    static Scene s;
    return s;
}

// One read of the whole section into the World's table.
bool readSectionOnce(Scene& s) {
    auto* file = new RamFile;
    file->open(s.bytes.data(), int32_t(s.bytes.size()));
    BIStream in(file, Stream::Attach::adopt);
    return s.world.readEntities(in, false, nullptr);
}

void loadActors(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        // As a World load keeps it for its entity passes.
        EntityRegistry::FileImageScope entityFiles;
        if (!readSectionOnce(s)) state.SkipWithError("read failed");
        int actors = 0;
        for (size_t i = 1; i < s.world.entityTable.size(); ++i) {
            const EntityHandle h = s.world.handleOf(uint16_t(i));
            s.world.postLoadEntity(h);
            if (auto* a = dynamic_cast<Actor*>(Actor::liveHandle(h))) actors += !a->unarmedSlot1.isNull();
        }
        if (actors != kActors) state.SkipWithError("actors missing after the load");
    }
}

// The section alone, without the fix-ups: what the post-load steps add.
void readSection(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state)
        if (!readSectionOnce(s)) state.SkipWithError("read failed");
}

void copyBytes(benchmark::State& state) {
    const Scene& s = scene();
    bench::copyRecordBytes(state, s.bytes, {int32_t(s.bytes.size())});
}

// Warnings are formatted as ever but not printed: a brain whose behaviours
// are not all there reports it once per load, and printing would swamp the
// timing.
int dropWarning(const char*) { return 0; }

}  // namespace bench_actor_load

ZEM_BENCH_PROGRAM(actor_load)(int argc, char** argv) {
    warningLog.setOutput(&dropWarning);
    std::printf("%d actors, %zu bytes in the entity section\n", kActors, scene().bytes.size());
    const std::vector<bench::Member> members = {{"loadActors", loadActors, benchmark::kMillisecond},
                                                {"readSection", readSection, benchmark::kMillisecond},
                                                {"copyBytes", copyBytes, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        for (const char* what : {"loadActors", "readSection"}) {
            const auto t = bench::median(times, what);
            if (!t) continue;
            std::printf("%s: %.2f ms for %d actors, %.1f us an actor", what, *t * 1e3, kActors, *t * 1e6 / kActors);
            if (const auto r = bench::ratio(times, what, "copyBytes")) std::printf(", %.0fx the byte copy", *r);
            std::printf("\n");
        }
    });
}
