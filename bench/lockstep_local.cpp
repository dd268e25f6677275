// One World tick of a single-player game through the real lockstep path:
// Client::process pumps the local Server and the Client over the in-process
// network, the Server's clock sends a batch every second tick, and the
// Client executes it before the World's tick; ten orders go out every
// second tick. The baseline runs the same World of 500 thinking entities
// under a client that executes the same orders directly at the same ticks.
// The difference is what lockstep costs per tick: the sends, the copies
// into and out of batches, the ownership checks and the recording.
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "bench/world_tick_scene.h"
#include "model/entity/entity.h"
#include "model/net/client.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "morvane/network/null_network.h"
#include "tests/model/world/world_kit_core.h"

namespace bench_lockstep_local {

constexpr int kThinkers = 500;
constexpr int kOrders = 10;  // every second tick

// Thinks every tick, drawing from the World's generator, and counts the
// orders it is given.
class Thinker : public world_tick::Thinker {
public:
    void executeCommand(const CommandRecord&) override { ++orders; }
    int64_t orders = 0;
};

uint64_t clockMs = 1000;
uint64_t benchClock() { return clockMs; }

// A World of thinkers owned by player 1 (player id 1).
struct Ground {
    Ground() {
        World::realClockMs = &benchClock;
        theWorld = &world;
        world.clear();
        world.map.mapReady = 1;
        world.players[1].playerId = 1;
        world.players[1].setSquadMode();
        for (int i = 0; i < kThinkers; ++i) {
            auto* t = new Thinker();
            world.addEntity(t);
            t->reset();
            t->playerIndex = 1;
            t->nextEngineThink = 0.0001f;
            thinkers.push_back(t);
        }
        for (int i = 0; i < kOrders; ++i)
            orders.push_back(CommandRecord::make(CommandRecord::Stop, thinkers[size_t(i * 37 % kThinkers)]->selfHandle));
    }
    Ground(const Ground&) = delete;
    Ground& operator=(const Ground&) = delete;
    ~Ground() {
        theWorld = &world;
        world_test::quietTeardown(world);
    }
    World world;
    std::vector<Thinker*> thinkers;
    std::vector<CommandRecord> orders;
};

// The lockstep scene: a Server hosting "SinglePlayer" on the in-process
// network and a Client joined to it, as a single-player start makes them.
struct Lockstep : Ground {
    Lockstep() {
        NullNetwork::resetProcessState();
        auto* server = new Server();
        client.setServer(server);
        server->openLocal();
        server->host(String("SinglePlayer"), String());
        client.openLocal();
        client.join(String(), nullptr);
        server->pump();
        auto* local = static_cast<NullNetwork*>(server->networks().front());
        // The lobby gave the joined client slot 1.
        client.playerId = server->findPlayer(local->peer())->playerId;
        server->launched = 1;
        server->started = 1;
        client.started = 1;
        client.singleStep = 1;
    }
    ~Lockstep() {
        client.setServer(nullptr);
        client.detach();
    }
    // One tick: frames of the window system until the World has run it.
    bool tick() {
        const int32_t before = world.tick;
        if (before % 2 == 0)
            for (const CommandRecord& r : orders) client.sendCommand(r);
        for (int i = 0; i < 4 && world.tick == before; ++i) {
            clockMs += 70;
            client.process();
        }
        // The recording keeps every batch; a long run would only measure
        // its growth.
        if (client.recording.batches.size() > 4096) client.recording.clear();
        return world.tick != before;
    }
    Client client;
};

// Executes the orders itself every second tick, one tick per frame.
class DirectClient : public Client {
public:
    explicit DirectClient(const std::vector<CommandRecord>& o) : orders(o) {
        started = 1;
        singleStep = 1;
    }
    bool executeFrame() override {
        if (!theWorld) return false;
        const int32_t f = theWorld->tick;
        if (f != done && f % 2 == 1) {
            done = f;
            for (const CommandRecord& r : orders) {
                EntityHandle h = r.actor;
                theWorld->entityFromHandle(h)->executeCommand(r);
            }
        }
        return true;
    }
    const std::vector<CommandRecord>& orders;
    int32_t done = -1;
};

struct Direct : Ground {
    Direct() : client(orders) {}
    bool tick() {
        const int32_t before = world.tick;
        clockMs += 70;
        world.frame(clockMs, &client, nullptr);
        return world.tick != before;
    }
    DirectClient client;
};

Lockstep& lockstepScene() {
    static Lockstep s;
    return s;
}
Direct& directScene() {
    static Direct s;
    return s;
}

template <class Scene>
void run(benchmark::State& state, Scene& s) {
    theWorld = &s.world;
    for (auto _ : state)
        if (!s.tick()) {
            state.SkipWithError("the World stalled");
            break;
        }
    int64_t orders = 0;
    for (const Thinker* t : s.thinkers) orders += t->orders;
    if (state.iterations() >= 4 && orders == 0) state.SkipWithError("no order was executed");
}

void lockstepTick(benchmark::State& state) { run(state, lockstepScene()); }
void directTick(benchmark::State& state) { run(state, directScene()); }

}  // namespace bench_lockstep_local

ZEM_BENCH_PROGRAM(lockstep_local)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"directTick", directTick}, {"lockstepTick", lockstepTick}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto t = bench::median(times, "lockstepTick");
        const auto d = bench::median(times, "directTick");
        if (!t || !d) return;
        std::printf("Lockstep tick: %.1f us, direct %.1f us, for %d thinking entities and %d orders every second tick",
                    *t * 1e6, *d * 1e6, kThinkers, kOrders);
        if (const auto r = bench::ratio(times, "lockstepTick", "directTick"))
            std::printf(", %.3fx the direct path (goal: within 1.05x)", *r);
        std::printf("\n");
    });
}
