// A demo mission saved in the middle of a fight and loaded as the quick
// load loads it plays on exactly as the game it was saved from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/demo_data/data_check.h"
#include "tests/tools/demo_data/data_tour_missions.h"
#include "model/entity/entity_registry.h"
#include "morvane/file/string_file.h"
#include "support/deviceless_sound.h"

namespace {

using demo_data::missions::MissionDef;
using demo_data_test::MountedSet;

// Ticks a started mission through a local game, closing its text boxes
// as a player would.
class Driver {
public:
    explicit Driver(World& world) : world_(world), game(world) {
        game.client.singleStep = 1;
        attach();
    }
    ~Driver() { world_.handler = nullptr; }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // After a load: the handler and the local player's id again.
    void attach() {
        world_.handler = &handler;
        for (Player& p : world_.players)
            if (p.human) p.playerId = game.client.playerId;
        world_.lastRealMs = world_test::FixedClocks::realMs;
    }

    void tick() {
        int32_t seen = 0;
        for (const std::string& c : handler.calls) seen += c.rfind("messageBox", 0) == 0;
        for (; boxes_ < seen; ++boxes_)
            game.client.sendInterfaceEvent(InterfaceEvent::tutorBoxClosed, 0, 0, EntityHandle());
        const int32_t before = world_.tick;
        for (int i = 0; i < 8 && world_.tick == before; ++i) game.frame(70);
    }

    world_test::RecordingHandler handler;
    World& world_;
    net_test::LocalGame game;
    data_tour::EndWindow window;

private:
    int32_t boxes_ = 0;
};

std::string bytesOf(const std::function<bool(BOStream&)>& write) {
    auto* file = new StringFile;
    {
        BOStream s(file, Stream::Attach::share);
        write(s);
    }
    std::string out(file->str().data(), file->str().length());
    file->release();
    return out;
}

uint32_t fnv(const std::string& s) {
    uint32_t h = 2166136261u;
    for (char c : s) h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}

// What one tick leaves: per slot its sync state and its saved record.
struct Snapshot {
    int32_t tick = 0;
    uint64_t gameMs = 0;
    uint32_t seed = 0;
    std::vector<std::string> slots;
    std::vector<std::string> members;
};

Snapshot snapshot(World& w) {
    Snapshot s;
    s.tick = w.tick;
    s.gameMs = w.gameMs;
    s.seed = w.randomState.seed();
    // Each record as a saved game holds it.
    ScopedFlag savedGame(worldSavedGame, true);
    for (size_t i = 1; i < w.entityTable.size(); ++i) {
        Entity* e = w.entityTable[i].entity;
        if (e == w.nullEntity) {
            s.slots.push_back("-");
            continue;
        }
        const std::string sync = bytesOf([&](BOStream& o) { return e->writeSyncState(o); });
        const std::string rec =
            bytesOf([&](BOStream& o) { return entityRegistry().writeEntityRef(o, w.handleOf(uint16_t(i))); });
        char line[300];
        std::snprintf(line, sizeof line, "slot %zu stamp %u %s \"%s\" sync %08x rec %08x anim %s pos %.3f %.3f %.3f",
                      i, unsigned(w.entityTable[i].stamp), e->getClassType().name().c_str(), e->displayName.c_str(),
                      fnv(sync), fnv(rec), e->currentAnimation().c_str(), e->position.x, e->position.y,
                      e->position.z);
        s.slots.push_back(line);
    }
    for (Player& p : w.players) {
        std::string m;
        for (EntityHandle h : p.members) m += std::to_string(h.index) + ":" + std::to_string(h.stamp) + " ";
        s.members.push_back(m);
    }
    return s;
}

void addFight(World& w) {
    // Two raiders near the squad's spawn point.
    const Vec3 spawn(8.0f, 0.25f, 24.0f);
    for (int k = 0; k < 2; ++k) {
        EntityHandle h = EntityRegistry::loadEntityFile(String("entities/characters/skarn/SkarnClubber.ent"));
        Entity* e = w.entityFromHandle(h);
        ASSERT_NE(e, w.nullEntity);
        e->playerIndex = 2;
        ASSERT_TRUE(w.findFreePosition(h, spawn + Vec3(8.0f + 2.0f * float(k), 0.0f, 2.0f * float(k))));
        e->updateMapBounds();
    }
}

// Mission 2 with a fight added near the squad, saved at ticks that
// caught dropped state: a scout's route search still running (its search
// sets), a raider blocked right after the save detours (its route's goal),
// a squad member's death still playing (its hit points, the sentry that
// thinks no more). The saved game, loaded as the client's start
// from a file loads it, plays on as the game it was saved from: every
// slot's sync state and saved record, the clock, the generator and the
// member lists, tick by tick.
TEST(MissionSave, AMissionSavedMidFightPlaysOnAsTheGameItWasSavedFrom) {
    ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet();
    MountedSet set;
    data_check::Check check(set);
    const MissionDef& def = *demo_data::missions::findMission("mission2");
    constexpr int32_t saveTicks[] = {9, 22, 113};
    constexpr int32_t after = 60;
    std::map<int32_t, Snapshot> reference;
    std::map<int32_t, std::string> saved;
    check.run("reference", [&] {
        DevicelessSound sound;
        data_tour::MissionStart run(def, data_tour::squadSix());
        World& w = run.world;
        // As MissionStart::start, the fight added before the start.
        w.clear();
        ASSERT_TRUE(w.loadFile(String(def.file().c_str()), true, nullptr, false, nullptr));
        w.map.mapReady = 1;
        addFight(w);
        ASSERT_TRUE(w.resetRandom());
        ASSERT_TRUE(w.spawnRandomEncounter(0));
        PlayerInfo info;
        info.number = 1;
        info.human = 1;
        info.playerId = 1;
        ASSERT_TRUE(w.spawnPlayers(info));
        campaign.clearStoredEntities();
        ASSERT_TRUE(w.startMission());
        Driver d(w);
        while (w.tick < saveTicks[std::size(saveTicks) - 1] + after) {
            d.tick();
            if (std::find(std::begin(saveTicks), std::end(saveTicks), w.tick) != std::end(saveTicks)) {
                String bytes;
                ASSERT_TRUE(w.buildFile(bytes, nullptr, true, &d.game.client));
                saved[w.tick].assign(bytes.data(), bytes.length());
            }
            if (w.tick >= saveTicks[0]) reference[w.tick] = snapshot(w);
        }
    });
    for (const int32_t at : saveTicks) {
        SCOPED_TRACE("saved at tick " + std::to_string(at));
        ASSERT_EQ(saved.count(at), 1u);
        check.run("loaded at " + std::to_string(at), [&] {
            DevicelessSound sound;
            data_tour::MissionStart run(def, data_tour::squadSix());
            campaign.clearStoredEntities();
            World& w = run.world;
            w.clear();
            Driver d(w);
            ASSERT_TRUE(world_test::loadSavedGame(w, saved[at], &d.game.client));
            w.map.mapReady = 1;
            // As the client's start from a saved game.
            const uint32_t seed = w.randomState.seed();
            ASSERT_TRUE(w.resetRandom());
            w.randomState.setSeed(seed);
            ASSERT_TRUE(w.spawnRandomEncounter(0));
            PlayerInfo info;
            info.number = 1;
            info.human = 1;
            info.playerId = 1;
            ASSERT_TRUE(w.spawnPlayers(info));
            ASSERT_TRUE(w.startMission());
            d.attach();
            ASSERT_EQ(w.tick, at);
            for (;;) {
                const Snapshot now = snapshot(w);
                const Snapshot& ref = reference[w.tick];
                ASSERT_EQ(now.tick, ref.tick);
                bool same = now.gameMs == ref.gameMs && now.seed == ref.seed && now.members == ref.members;
                EXPECT_EQ(now.gameMs, ref.gameMs) << "tick " << now.tick;
                EXPECT_EQ(now.seed, ref.seed) << "tick " << now.tick;
                EXPECT_EQ(now.members, ref.members) << "tick " << now.tick;
                for (size_t i = 0; i < std::max(now.slots.size(), ref.slots.size()); ++i) {
                    const std::string a = i < ref.slots.size() ? ref.slots[i] : "none";
                    const std::string b = i < now.slots.size() ? now.slots[i] : "none";
                    if (a == b) continue;
                    same = false;
                    ADD_FAILURE() << "tick " << now.tick << "\n  saved from: " << a << "\n  loaded:     " << b;
                }
                // The first tick that differs is the one to trace.
                if (!same || w.tick >= at + after) break;
                d.tick();
            }
        });
    }
}

}  // namespace
