// Replay playback of a 200-actor fight (100 soldiers a side with pistols,
// the squad's soldiers ordered to attack every ten ticks), in ticks per
// second: the fight is recorded once in the set-up through the real
// lockstep path (the orders through the local server), then played from
// the same start by a Client in replay playback holding every recorded
// batch, a tick per frame. The baseline is the same World from the same
// start ticking directly under a client that executes the same records at
// the same frames with the same seeds. The difference is what playback costs: the queue of
// recorded batches, the frame checks and the recording of the replay.
// Goal: playback within 1.05x of the World ticking directly.
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_util.h"
#include "bench/fight_scene.h"
#include "model/entity/actor/actor.h"
#include "model/entity/usable/weapon.h"
#include "model/net/client.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "morvane/network/null_network.h"
#include "tests/model/world/world_kit_core.h"

namespace bench_replay_playback {

constexpr int32_t perSide = 100;
constexpr int32_t recordedTicks = 1000;

uint64_t clockMs = 1000;
uint64_t benchClock() { return clockMs; }
uint64_t benchWallClock() { return 1000000; }

// The fight from its start: 100 soldiers a side with pistols, facing each
// other 30 units apart. Every run builds it again the same way, so the
// entities and their handles are the same in each.
struct Fight {
    bench::FightGround ground{{"default"}};
    World& world = ground.world;
    std::vector<EntityHandle> squad, others;
    Fight() {
        // The soldier again with a shot leaving on the attack's second frame.
        sprite_file::Recipe recipe;
        recipe.name = "soldier";
        recipe.size[0] = 2, recipe.size[1] = 9, recipe.size[2] = 2;
        recipe.frames = 4;
        for (const char* name : {"default", "Stand", "StandBreathe", "StandRecoil", "StandDodgeOne", "StandDodgeTwo",
                                 "StandFallback", "StandFallforward", "DeathDeath", "StandWalk", "StandRun"})
            recipe.sequences.push_back({name, {0, 1, 2}});
        recipe.sequences.push_back({"StandAttack", {0, -42, 1, 2}});
        ground.data.write("soldier.spr", sprite_file::bytes(recipe));
        const Vec3 ahead(0.0f, 0.0f, 1.0f);
        for (int32_t i = 0; i < perSide; ++i) {
            Actor* a = ground.soldier(1, Vec3(float(i % 20) * 2.0f - 20.0f, 1.0f, float(i / 20) * 2.0f), ahead);
            a->equipped[Actor::Hand1] = bench::FightGround::pistol(40.0f)->selfHandle;
            squad.push_back(a->selfHandle);
            Actor* b = ground.soldier(2, Vec3(float(i % 20) * 2.0f - 20.0f, 1.0f, 30.0f + float(i / 20) * 2.0f), -ahead);
            b->equipped[Actor::Hand1] = bench::FightGround::pistol(40.0f)->selfHandle;
            others.push_back(b->selfHandle);
        }
        world.players[1].playerId = 1;
        world.lastRealMs = clockMs;
    }
    ~Fight() {
        theWorld = &world;
        world_test::quietTeardown(world);
    }
    Fight(const Fight&) = delete;
    Fight& operator=(const Fight&) = delete;
};

// The recorded game: a Server hosting "SinglePlayer" on the in-process
// network and the Client joined, as a single-player start makes them; every
// tenth tick one squad soldier is told to attack. What it fired and took is
// printed, so that a fight nobody fights does not pass unnoticed.
Recording record() {
    NullNetwork::resetProcessState();
    Fight fight;
    World& world = fight.world;
    Client client;
    auto* server = new Server();
    client.setServer(server);
    server->openLocal();
    server->host(String("SinglePlayer"), String());
    client.openLocal();
    client.join(String(), nullptr);
    server->pump();
    auto* local = static_cast<NullNetwork*>(server->networks().front());
    client.playerId = server->findPlayer(local->peer())->playerId;
    world.players[1].playerId = client.playerId;
    server->launched = 1;
    server->started = 1;
    client.started = 1;
    client.singleStep = 1;
    while (world.tick < recordedTicks) {
        const int32_t before = world.tick;
        if (before % 10 == 0)
            client.sendAttack(fight.squad[size_t(before / 10) % fight.squad.size()],
                              fight.others[size_t(before / 10) % fight.others.size()], false, 0, false);
        for (int i = 0; i < 4 && world.tick == before; ++i) {
            clockMs += 70;
            client.process();
        }
        if (world.tick == before) {
            std::printf("The recorded game stalled at tick %d\n", before);
            break;
        }
    }
    int64_t lost = 0, fired = 0;
    for (EntityHandle h : fight.others)
        if (auto* a = dynamic_cast<Actor*>(world.entityFromHandle(h))) lost += 1000 - a->status_.hitPoints;
    for (EntityHandle h : fight.squad)
        if (auto* a = dynamic_cast<Actor*>(world.entityFromHandle(h)))
            if (auto* weapon = dynamic_cast<Weapon*>(world.entityFromHandle(a->equipped[Actor::Hand1])))
                if (Entity* m = world.entityFromHandle(weapon->magazine); m != world.nullEntity) fired += 12 - m->quantity();
    std::printf("The squad fired %lld rounds, which took %lld hit points from the other side\n",
                static_cast<long long>(fired), static_cast<long long>(lost));
    Recording out(client.recording);
    client.setServer(nullptr);
    client.detach();
    return out;
}

const Recording& recording() {
    static const Recording r = [] {
        World::realClockMs = &benchClock;
        World::wallClockSeconds = &benchWallClock;
        Recording made = record();
        std::printf("Recorded %zu batches of a %d-actor fight over %d ticks\n", made.batches.size(), 2 * perSide,
                    recordedTicks);
        return made;
    }();
    return r;
}

// Executes the recorded records itself at their frames with their seeds,
// one tick per frame.
class DirectClient : public Client {
public:
    explicit DirectClient(const Recording& r) : played(r) {
        started = 1;
        singleStep = 1;
    }
    bool executeFrame() override {
        if (!theWorld) return false;
        const int32_t f = theWorld->tick;
        if (f != done) {
            done = f;
            while (next < played.batches.size() && int64_t(played.batches[next]->frame()) <= f) {
                const CommandBatch& b = *played.batches[next++];
                for (uint32_t i = 0; i < b.count(); ++i) {
                    const CommandRecord r = b.record(i);
                    EntityHandle h = r.actor;
                    theWorld->entityFromHandle(h)->executeCommand(r);
                }
                theWorld->seedBase = int32_t(b.seed());
            }
        }
        return true;
    }
    bool finished() const { return next >= played.batches.size(); }
    const Recording& played;
    size_t next = 0;
    int32_t done = -1;
};

// Playback: the recorded batches queued on a Client in replay playback, as
// Client::playRecording queues them once the game has started.
struct Playback {
    Playback() {
        client.started = 1;
        client.singleStep = 1;
        client.replayPlayback = 1;
        client.queueRecordedBatches(recording());
    }
    bool finished() const { return client.receivedBatches().empty(); }
    bool tick() {
        const int32_t before = fight.world.tick;
        clockMs += 70;
        client.process();
        return fight.world.tick != before;
    }
    Fight fight;
    Client client;
};

struct Direct {
    Direct() : client(recording()) {}
    bool finished() const { return client.finished(); }
    bool tick() {
        const int32_t before = fight.world.tick;
        clockMs += 70;
        fight.world.frame(clockMs, &client, nullptr);
        return fight.world.tick != before;
    }
    Fight fight;
    DirectClient client;
};

template <class Run>
void run(benchmark::State& state) {
    recording();
    auto current = std::make_unique<Run>();
    for (auto _ : state) {
        if (current->finished()) {
            state.PauseTiming();
            current.reset();
            current = std::make_unique<Run>();
            state.ResumeTiming();
        }
        if (!current->tick()) {
            state.SkipWithError("the World stalled");
            break;
        }
    }
    state.counters["ticks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void playbackTick(benchmark::State& state) { run<Playback>(state); }
void directTick(benchmark::State& state) { run<Direct>(state); }

}  // namespace bench_replay_playback

ZEM_BENCH_PROGRAM(replay_playback)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"directTick", directTick}, {"playbackTick", playbackTick}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto p = bench::median(times, "playbackTick");
        const auto d = bench::median(times, "directTick");
        if (!p || !d) return;
        std::printf("Replay playback: %.0f ticks/s, the World ticking directly %.0f ticks/s, %d actors", 1.0 / *p,
                    1.0 / *d, 2 * perSide);
        if (const auto r = bench::ratio(times, "playbackTick", "directTick"))
            std::printf(", %.3fx the direct time per tick (goal: within 1.05x)", *r);
        std::printf("\n");
    });
}
