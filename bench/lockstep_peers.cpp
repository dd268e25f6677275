// One World tick of a four-player network game through the host's whole
// path: 200 soldiers of four players in two hostile teams, every one an
// aggressive sentry with a pistol that never runs dry, fighting. The host
// plays as the multiplayer screen makes it: a Server on the in-process
// network and on a TCP/IP network, its own Client joined over the
// in-process network; three Clients in the same process joined the
// TCP/IP network over 127.0.0.1 through the real lobby. Each tick is
// Client::process until the World has run it: the Server's pump (orders
// from the joiners over ENet), its batches to all four peers, the host
// Client's executing them and the World's tick. The joiners' pumps, and
// every ten ticks an order of each joiner for its own soldier, run outside
// the timing.
//
// The baseline is the same World ticking alone under a client that
// executes the same records directly at the same ticks. The difference is
// what lockstep with remote peers costs per tick; goal: under 5%. The two
// fights draw different numbers (the batches reseed the lockstep World),
// so on a loaded machine the ratio wanders by some percent either way;
// the host's pumps and batch sends are also clocked inside the timed ticks
// and reported as their own share of a tick.
//
// Both Worlds are fought for 2400 ticks before the rounds: the blood pools
// pile up for the first ~1800 and then stay level.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "bench/fight_scene.h"
#include "model/text/language.h"
#include "model/core/game_data.h"
#include "model/entity/actor/actor.h"
#include "model/entity/ai/sentry_ai.h"
#include "model/net/client.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "morvane/network/null_network.h"
#include "morvane/network/win32/dp_network.h"

namespace bench_lockstep_peers {

constexpr int32_t kPlayers = 4;
constexpr int32_t kPerPlayer = 50;
constexpr int32_t kOrderEvery = 10;
constexpr int32_t warmUpTicks = 2400;
constexpr const char* kPassword = "bench";
const uint16_t kPostures[3] = {CommandRecord::Crouch, CommandRecord::Stand, CommandRecord::Prone};

uint64_t clockMs = 1000;
uint64_t benchClock() { return clockMs; }

// A World of 200 soldiers: players 1 and 2 (team 1) face players 3 and 4
// (team 2) across 16 units, each player's soldiers in a 10 x 5 block.
struct Ground {
    // Its soldier sprite is written again below, with the sequences a fight plays.
    bench::FightGround ground{{"default", "Stand"}};
    World& world = ground.world;
    // Ticks and iterations in the timed loops: a frame may run a second
    // tick when the clock's steps fall so, on both sides alike.
    int64_t timedTicks = 0, timedIterations = 0;
    double ticksPerIteration() const { return timedIterations ? double(timedTicks) / double(timedIterations) : 0.0; }
    // The first soldier of each player, by World player index.
    EntityHandle firstOf[kPlayers + 1];
    int32_t sentries = 0;

    Ground() {
        // The soldier again, with postures and attacks that release their shots.
        sprite_file::Recipe recipe;
        recipe.name = "soldier";
        recipe.size[0] = 2, recipe.size[1] = 9, recipe.size[2] = 2;
        recipe.frames = 4;
        for (const char* posture : {"Stand", "Crouch", "Prone"}) {
            const std::string p(posture);
            for (const char* name : {"", "Breathe"}) recipe.sequences.push_back({p + name, {0, 1, 2}});
            for (const char* name : {"Recoil", "Fallback", "Fallforward", "Fallenback", "Fallenforward", "Getupback", "Getupforward",
                                     "DodgeOne", "DodgeTwo"})
                for (const char* mode : {"", "Single"}) recipe.sequences.push_back({p + name + mode, {0, 1, 2}});
            for (const char* mode : {"", "Single"}) recipe.sequences.push_back({p + "Attack" + mode, {0, 1, -42, 2}});
        }
        for (const char* name : {"default", "StandToCrouch", "CrouchToStand", "CrouchToProne", "ProneToCrouch"})
            recipe.sequences.push_back({name, {0, 1, 2}});
        ground.data.write("soldier.spr", sprite_file::bytes(recipe));
        // The blood the hits spill, so that its effects play out and go.
        for (const char* name : {"Blood Pool.spr", "bloodsquirt.spr"})
            ground.copySoldier(std::string("sprites/impactfx/") + name);
        // The race tables and combat texts the game loads, so that a shot
        // costs what it costs in a game rather than a warning per lookup.
        if (gameData.raceNames.empty()) {
            gameData.raceNames = {String("Human")};
            gameData.physicalTypes = {String("Humanoid")};
            gameData.traitTypes = {String("None")};
            gameData.baseStats.resize(1);
        }
        // The event every shot raises in its hearers, as the game's AI table
        // names it: without it each shot reports an unknown event.
        if (gameData.getEventIndex(String("hearCombat")) < 0) gameData.events.push_back(String("hearCombat"));
        const char* const texts[][2] = {
            {"CombatHitTarget", "<attacker> hits <target> for <amount_string>"},
            {"CombatCriticalHitTarget", "<attacker> hits <target> for <amount_string>"},
            {"CombatMissTarget", "<attacker> misses <target>"},
            {"CombatAmountMultipleDamage", "<amount> points"},
            {"CombatAmountNoDamage", "no damage"}};
        for (const auto& t : texts) language.combatText.insert(String(t[0]), String(t[1]));
        for (const char* key : {"CriticalHitBypassArmour", "CriticalHitDoubleDamage", "CriticalHitKnockOver",
                                "CriticalHitKnockout", "CriticalHitMegaDamage", "CriticalHitMultiple"})
            language.combatText.insert(String(key), String("a critical hit"));
        for (const char* sex : {"Female", "Male", "Thing"})
            for (const char* word : {"He", "Him", "Himself", "His", "Other1", "Other2"})
                language.combatText.insert(String((std::string("CombatSex") + sex + word).c_str()), String("it"));
        World::realClockMs = &benchClock;
        world.players.resize(kPlayers + 1);
        for (int32_t p = 1; p <= kPlayers; ++p) {
            world.players[size_t(p)].playerId = uint32_t(p);
            world.players[size_t(p)].team = p <= 2 ? 1 : 2;
            world.players[size_t(p)].setSquadMode();
        }
        // The teams stay at war: the relations never drift towards peace.
        world.targetRelations[1][2] = world.targetRelations[2][1] = -5;
        for (int32_t p = 1; p <= kPlayers; ++p) {
            const bool south = p <= 2;
            const Vec3 facing(0.0f, 0.0f, south ? 1.0f : -1.0f);
            for (int32_t i = 0; i < kPerPlayer; ++i) {
                const float x = float((p - 1) % 2 * 10 + i % 10) * 2.0f - 20.0f;
                const float z = south ? float(i / 10) * 2.0f : 16.0f + float(i / 10) * 2.0f;
                Actor* a = ground.soldier(p, Vec3(x, 1.0f, z), facing);
                a->attributes.derivedBase.derived[Derived::maxHitPoints] = 1000000;
                a->attributes.recombine();
                a->status_.hitPoints = 1000000;
                // A sure aim: every sentry finds its chance good enough to fire.
                a->attributes.current.skills[Skills::smallGuns] = 250;
                Weapon* gun = bench::FightGround::pistol(40.0f);
                gun->magazineCapacity = 1000000;
                EntityHandle rounds = gun->magazine;
                if (auto* ammo = dynamic_cast<Ammo*>(world.entityFromHandle(rounds))) ammo->setQuantity(1000000);
                a->equipped[Actor::Hand1] = gun->selfHandle;
                if (i == 0) firstOf[p] = a->selfHandle;
            }
            world.players[size_t(p)].sortMembers();
        }
        for (size_t i = 1; i < world.entityTable.size(); ++i)
            if (auto* s = dynamic_cast<SentryAI*>(world.entityTable[i].entity)) {
                s->setSentryMode(SentryAI::Aggressive);
                ++sentries;
            }
    }
    // Each joiner's order at a tick: a posture for its player's first soldier.
    CommandRecord order(int32_t player, int32_t tick) const {
        return CommandRecord::make(kPostures[(tick / kOrderEvery) % 3], firstOf[player]);
    }
    int32_t attacking() const {
        int32_t n = 0;
        for (size_t i = 1; i < world.entityTable.size(); ++i)
            if (auto* a = dynamic_cast<Actor*>(world.entityTable[i].entity)) n += a->currentAction == "Attack";
        return n;
    }
    size_t liveEntities() const {
        size_t n = 0;
        for (size_t i = 1; i < world.entityTable.size(); ++i) n += world.entityTable[i].entity != world.nullEntity;
        return n;
    }
    int64_t hitPointsLost() const {
        int64_t n = 0;
        for (size_t i = 1; i < world.entityTable.size(); ++i)
            if (auto* a = dynamic_cast<Actor*>(world.entityTable[i].entity)) n += 1000000 - a->status_.hitPoints;
        return n;
    }
};

// A joined peer without a World of its own: it counts the batches it
// receives instead of keeping them for ticks it never runs.
class JoinerClient : public Client {
public:
    void onMessage(const void* data, uint32_t size, const Network::Peer* peer) override {
        if (size >= 4 && readLE32(static_cast<const uint8_t*>(data)) == GameMessage::commandFrame) {
            ++batches;
            return;
        }
        Client::onMessage(data, size, peer);
    }
    int64_t batches = 0;
};

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The host's Server, clocking its batch sends to all four peers.
class TimedServer : public Server {
public:
    void sendBatch(int32_t frame, int32_t nextFrame) override {
        const auto t = std::chrono::steady_clock::now();
        Server::sendBatch(frame, nextFrame);
        sendSeconds += secondsSince(t);
    }
    double sendSeconds = 0.0;
};

// The four-peer game, the host's side timed.
struct Peers : Ground {
    Client host;
    std::vector<std::unique_ptr<JoinerClient>> joiners;
    int64_t executed = 0;  // records in the host's executed batches
    bool ready = false;

    Peers() {
        NullNetwork::resetProcessState();
        DPNetwork::settings().port = 0;
        // The direct rounds leave every session unserviced for seconds.
        DPNetwork::settings().peerTimeoutMs = 120000;
        auto* server = new TimedServer();
        host.setServer(server);
        server->openLocal();
        DPTCPNetwork* tcp = DPTCPNetwork::create();
        server->addNetwork(tcp);
        tcp->release();
        server->host(String("bench"), String(kPassword));
        host.openLocal();
        host.join(String(kPassword), nullptr);
        const std::string address = "127.0.0.1:" + std::to_string(tcp->boundPort());
        for (int32_t i = 1; i < kPlayers; ++i) {
            joiners.push_back(std::make_unique<JoinerClient>());
            joiners.back()->connectTcp(String(address.c_str()));
            joiners.back()->join(String(kPassword), nullptr);
        }
        std::vector<Client*> all = {&host};
        for (auto& j : joiners) all.push_back(j.get());
        auto pumpUntil = [&](auto done) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!done()) {
                if (std::chrono::steady_clock::now() > end) return false;
                server->pump();
                for (Client* c : all) c->pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        };
        // The lobby: ids, every player launch-ready, the launch, every
        // player ready, the start.
        ready = pumpUntil([&] {
            for (Client* c : all)
                if (c->playerId == 0) return false;
            return true;
        });
        for (Client* c : all) {
            c->playerInfo.launchReady = 1;
            c->sendPlayerInfo();
        }
        ready = ready && pumpUntil([&] {
            int32_t n = 0;
            for (const PlayerInfo& s : server->playerSlots) n += s.used && s.human && s.launchReady;
            return n == kPlayers;
        });
        // No mission loads here, but the server launches only with one named.
        server->missionFile = String("missions/bench.mis");
        if (ready) server->launch();
        for (Client* c : all) c->sendReady();
        ready = ready && pumpUntil([&] { return server->started != 0; });
        ready = ready && pumpUntil([&] {
            for (Client* c : all)
                if (c->recording.start.empty())
                    return false;
            return true;
        });
        // Player ids follow the joining order, which the World's players match.
        for (int32_t i = 0; i < kPlayers; ++i) ready = ready && all[size_t(i)]->playerId == uint32_t(i + 1);
        for (Client* c : all) ready = ready && !c->failed();
        // As in the game, the World catches up when batches wait: one tick
        // per frame would let the Server's clock run ahead for good.
        host.started = 1;
    }
    // Outside the timing: the joiners read what arrived, and every ten
    // ticks each sends its order.
    void serveJoiners() {
        const int32_t t = world.tick;
        for (size_t i = 0; i < joiners.size(); ++i) {
            JoinerClient& j = *joiners[i];
            if (t % kOrderEvery == 0 && t != lastOrdered) sent += j.sendCommand(order(int32_t(j.playerId), t));
            j.pump();
        }
        lastOrdered = t;
    }
    // One tick: frames of the window system until the World has run it.
    bool tick() {
        const int32_t before = world.tick;
        for (int i = 0; i < 4 && world.tick == before; ++i) {
            clockMs += 70;
            // The pumps Client::process starts with, clocked: it finds
            // nothing left to read.
            const auto t = std::chrono::steady_clock::now();
            host.server()->pump();
            host.pump();
            pumpSeconds += secondsSince(t);
            host.process();
        }
        // The recording keeps every batch; a long run would only measure its growth.
        if (host.recording.batches.size() > 4096) {
            for (const auto& b : host.recording.batches) executed += b->count();
            host.recording.batches.clear();
        }
        return world.tick != before;
    }
    int64_t executedRecords() const {
        int64_t n = executed;
        for (const auto& b : host.recording.batches) n += b->count();
        return n;
    }
    int32_t lastOrdered = -1;
    int64_t sent = 0;
    double pumpSeconds = 0.0;  // in the host's pumps
    double sendSeconds() const { return static_cast<const TimedServer*>(host.server())->sendSeconds; }
};

// Executes the joiners' orders itself at the ticks they are sent.
class DirectClient : public Client {
public:
    explicit DirectClient(const Ground& g) : ground(g) { started = 1; }
    bool executeFrame() override {
        if (!theWorld) return false;
        const int32_t t = theWorld->tick;
        if (t != done && t % kOrderEvery == 0) {
            done = t;
            for (int32_t p = 2; p <= kPlayers; ++p) {
                const CommandRecord r = ground.order(p, t);
                EntityHandle h = r.actor;
                theWorld->entityFromHandle(h)->executeCommand(r);
                ++executed;
            }
        }
        return true;
    }
    const Ground& ground;
    int32_t done = -1;
    int64_t executed = 0;
};

struct Direct : Ground {
    Direct() : client(*this) {}
    void serveJoiners() {}
    bool tick() {
        const int32_t before = world.tick;
        clockMs += 70;
        world.frame(clockMs, &client, nullptr);
        return world.tick != before;
    }
    DirectClient client;
};

// Built once and kept to the end of the process: the sessions, sockets and
// Worlds go with it.
Peers& peersScene() {
    static Peers* s = new Peers;
    return *s;
}
Direct& directScene() {
    static Direct* s = new Direct;
    return *s;
}

template <class Scene>
void run(benchmark::State& state, Scene& s) {
    theWorld = &s.world;
    const int32_t first = s.world.tick;
    for (auto _ : state) {
        state.PauseTiming();
        s.serveJoiners();
        state.ResumeTiming();
        if (!s.tick()) {
            state.SkipWithError("the World stalled");
            break;
        }
    }
    s.timedTicks += s.world.tick - first;
    s.timedIterations += int64_t(state.iterations());
    state.counters["attacking"] = double(s.attacking());
}

void peersTick(benchmark::State& state) {
    Peers& s = peersScene();
    if (!s.ready) {
        state.SkipWithError("the four peers did not reach the start");
        return;
    }
    run(state, s);
    int64_t batches = 0;
    for (const auto& j : s.joiners) batches += j->batches;
    if (state.iterations() >= 40 && (s.executedRecords() == 0 || batches == 0))
        state.SkipWithError("no order came back in a batch, or no batch reached a joiner");
}
void directTick(benchmark::State& state) {
    Direct& s = directScene();
    run(state, s);
    if (state.iterations() >= 40 && s.client.executed == 0) state.SkipWithError("no order was executed");
}

}  // namespace bench_lockstep_peers

ZEM_BENCH_PROGRAM(lockstep_peers)(int argc, char** argv) {
    // Both scenes before the rounds, so neither round pays for building one.
    Direct& d = directScene();
    Peers& p = peersScene();
    std::printf("%d soldiers, %d aggressive sentries; the four peers %s the start\n", kPlayers * kPerPlayer,
                d.sentries, p.ready ? "reached" : "did not reach");
    // Both Worlds fought to the steady level of blood pools, one after the
    // other: they share the clock.
    theWorld = &d.world;
    while (d.world.tick < warmUpTicks) d.tick();
    theWorld = &p.world;
    while (p.ready && p.world.tick < warmUpTicks) {
        p.serveJoiners();
        if (!p.tick()) break;
    }
    std::printf("after %d ticks of warm-up: %zu and %zu live entities\n", warmUpTicks, d.liveEntities(),
                p.liveEntities());
    p.pumpSeconds = 0.0;
    if (p.ready) static_cast<TimedServer*>(p.host.server())->sendSeconds = 0.0;
    const std::vector<bench::Member> members = {{"directTick", directTick}, {"peersTick", peersTick}};
    const int rc = bench::runRounds(argc, argv, members, [&](const bench::Times& times) {
        const auto t = bench::median(times, "peersTick");
        const auto b = bench::median(times, "directTick");
        if (!t || !b) return;
        std::printf("Four-peer lockstep tick: %.1f us, the World alone %.1f us, %d fighting soldiers", *t * 1e6,
                    *b * 1e6, kPlayers * kPerPlayer);
        if (const auto r = bench::ratio(times, "peersTick", "directTick"))
            std::printf(", %.3fx the World alone (goal: under 1.05x)", *r);
        std::printf("\n");
        // The network's own share, clocked inside the timed ticks.
        if (p.timedTicks > 0) {
            const double pump = p.pumpSeconds / double(p.timedTicks), send = p.sendSeconds() / double(p.timedTicks);
            std::printf("Of a lockstep tick: the host's pumps %.1f us, its batch sends %.1f us, together %.2f%% of "
                        "the World alone\n",
                        pump * 1e6, send * 1e6, (pump + send) / *b * 100.0);
        }
    });
    std::printf("after the rounds: ticks %d and %d, ticks per timed iteration %.3f and %.3f; soldiers attacking %d "
                "and %d; hit points lost %lld and %lld; orders executed directly %lld; sent by the joiners %lld, "
                "executed through the batches %lld, batches waiting at the host %zu\n",
                d.world.tick, p.world.tick, d.ticksPerIteration(), p.ticksPerIteration(), d.attacking(), p.attacking(),
                (long long)d.hitPointsLost(), (long long)p.hitPointsLost(), (long long)d.client.executed,
                (long long)p.sent, (long long)p.executedRecords(), p.host.receivedBatches().size());
    return rc;
}
