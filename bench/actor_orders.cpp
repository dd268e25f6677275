// Orders reaching actors, each against what it cannot do without, in the
// same run:
// - one click ordering 20 selected squad members to move: 20 move records
//   executed, queued and started, each with its planner's first slice,
//   against constructing the same 20 PathPlanners alone; goal under 2 ms;
// - a batch of 1000 mixed records (moves, stances, stops, hand swaps,
//   sentry settings, sneaking) over the 20 members, against reading the
//   same 30,000 bytes into records; goal under 10 ms.
//
// Every timed iteration starts from the same positions, queues and
// generator state, set up outside the timing.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/open_floor.h"
#include "bench/scratch_data.h"
#include "model/entity/actor/actor.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "tools/sprite_file.h"

namespace bench_actor_orders {

constexpr int32_t squadSize = 20;
constexpr int32_t batchSize = 1000;

std::string spriteBytes() {
    sprite_file::Recipe recipe;
    recipe.name = "member";
    recipe.size[0] = 2, recipe.size[1] = 9, recipe.size[2] = 2;
    recipe.origin = Point{0, 0};
    recipe.frames = 4;
    const std::vector<int16_t> loop = {0, 1, 2, -4}, once = {0, 1, 2};
    recipe.sequences = {{"default", loop},
                        {"Stand", loop},
                        {"Crouch", loop},
                        {.name = "StandWalk", .steps = loop, .stepSize = 0.1f},
                        {.name = "StandRun", .steps = loop, .stepSize = 0.2f},
                        {.name = "CrouchWalk", .steps = loop, .stepSize = 0.1f},
                        {"StandBreathe", once},
                        {"StandCrouch", once},
                        {"CrouchStand", once}};
    return sprite_file::bytes(recipe);
}

// 20 squad members in four rows of five on an open floor.
struct Scene {
    bench::ScratchData data{"actor_orders"};
    World world;
    std::vector<Actor*> squad;
    std::vector<Vec3> starts;
    std::vector<CommandRecord> click;  // one move for each member
    std::vector<CommandRecord> batch;
    std::string batchBytes;

    Scene() {
        data.write("member.spr", spriteBytes());
        bench::openFloor(world);
        world.players.resize(2);
        world.players[1].setSquadMode();
        for (int32_t i = 0; i < squadSize; ++i) {
            Actor* a = Actor::create();
            a->playerIndex = 1;
            a->itemType = "ZEM";
            a->status_.hitPoints = 10;
            a->attributes.derivedBase.derived[Derived::maxActionPoints] = 10;
            a->attributes.derivedBase.derived[Derived::maxHitPoints] = 10;
            a->attributes.derivedBase.derived[Derived::maxCarryWeight] = 100;
            a->attributes.recombine();
            a->position = Vec3(20.0f + float(i % 5) * 3.0f, 1.0f, 20.0f + float(i / 5) * 3.0f);
            a->setSprite(String("member.spr"));
            a->updateMapBounds();
            squad.push_back(a);
            starts.push_back(a->position);
            // The click keeps each member's place in the formation; a
            // destination on the floor doubles the planner's limit.
            CommandRecord go = CommandRecord::make(CommandRecord::Move, a->selfHandle);
            go.point = a->position + Vec3(40.0f, 0.0f, 25.0f);
            click.push_back(go);
        }
        static constexpr uint16_t kinds[] = {CommandRecord::Move,      CommandRecord::Crouch,     CommandRecord::Move,
                                             CommandRecord::Stand,     CommandRecord::Stop,       CommandRecord::SwapHands,
                                             CommandRecord::SentryMode, CommandRecord::UseSkill, CommandRecord::Move};
        for (int32_t n = 0; n < batchSize; ++n) {
            Actor* a = squad[size_t(n % squadSize)];
            CommandRecord r = CommandRecord::make(kinds[n % 9], a->selfHandle);
            if (r.type == CommandRecord::Move) {
                r.point = a->position + Vec3(float(n % 13), 0.0f, float(n % 7));
                r.setFlag(CommandRecord::runBit, n % 2 == 0);
            } else if (r.type == CommandRecord::UseSkill) {
                r.setValue(Skills::sneak);
            } else if (r.type == CommandRecord::SentryMode) {
                r.setValue(uint32_t(n % 3));
            }
            batch.push_back(r);
        }
        auto* file = new StringFile;
        {
            BOStream out(file);
            for (const CommandRecord& r : batch) r.write(out);
        }
        batchBytes.assign(file->str().c_str(), file->str().length());
        file->release();
    }

    // Everyone back in place, idle, without orders or a path.
    void reset() {
        for (size_t i = 0; i < squad.size(); ++i) {
            Actor* a = squad[i];
            a->clearOrders(true);
            a->stopMoving(true);
            a->setSneaking(false);
            a->orderStartTime = 0.0f;
            a->selectedStance_ = 0;
            a->position = starts[i];
            a->updateMapBounds();
            a->status_.actionPoints = 10.0f;
        }
        world.randomState.setSeed(0x5EED);
        world.tickTime = 10.0f;
    }

    // What the executions left waiting starts now, as their think would.
    void startWaiting() {
        for (Actor* a : squad)
            if (a->orderStartTime > 0.0f) a->startHeadOrder();
    }
};

Scene& scene() {
    static Scene s;
    static const bool reported = [] {
        s.reset();
        for (const CommandRecord& r : s.click) {
            EntityHandle h = r.actor;
            h.getEntity()->executeCommand(r);
        }
        s.startWaiting();
        int32_t planning = 0;
        for (Actor* a : s.squad) planning += a->path != nullptr;
        std::printf("One click: %d of %d members planning a path\n", planning, squadSize);
        return true;
    }();
    (void)reported;
    return s;
}

void orderTwenty(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
        for (const CommandRecord& r : s.click) {
            EntityHandle h = r.actor;
            h.getEntity()->executeCommand(r);
        }
        s.startWaiting();
    }
}

// The baseline: the same 20 planners, made as the moves make them and kept
// alive together as the members keep theirs (freed outside the timing).
void plannersAlone(benchmark::State& state) {
    Scene& s = scene();
    std::vector<std::unique_ptr<PathPlanner>> planners;
    for (auto _ : state) {
        state.PauseTiming();
        planners.clear();
        state.ResumeTiming();
        for (size_t i = 0; i < s.squad.size(); ++i) {
            Actor* a = s.squad[i];
            const Vec3 from = s.starts[i] + a->centreOffset, to = s.click[i].point + a->centreOffset;
            const Integer3 start{int32_t(from.x * 4.0f), int32_t(from.y * 4.0f), int32_t(from.z * 4.0f)};
            const Integer3 goal{int32_t(to.x * 4.0f), int32_t(to.y * 4.0f), int32_t(to.z * 4.0f)};
            const uint32_t dx = uint32_t(goal.x - start.x), dz = uint32_t(goal.z - start.z);
            const uint32_t root = Actor::integerRoot(dx * dx + dz * dz);
            const int32_t limit = std::max(500, int32_t(std::min<uint32_t>(18u * root, 4000u)));
            const Integer3 size{a->bounds.x1 - a->bounds.x0, a->bounds.y1 - a->bounds.y0, a->bounds.z1 - a->bounds.z0};
            planners.push_back(std::make_unique<PathPlanner>(start, goal, size, a, 900, limit * 2, true, 0.0f, false,
                                                             false));
        }
    }
}

void batchOfRecords(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
        for (const CommandRecord& r : s.batch) {
            EntityHandle h = r.actor;
            h.getEntity()->executeCommand(r);
        }
    }
}

// The baseline: the batch's 30,000 bytes read into records.
void readRecords(benchmark::State& state) {
    Scene& s = scene();
    std::vector<CommandRecord> records(static_cast<size_t>(batchSize));
    for (auto _ : state) {
        auto* file = new RamFile;
        file->open(s.batchBytes.data(), int32_t(s.batchBytes.size()));
        BIStream in(file, Stream::Attach::adopt);
        for (CommandRecord& r : records) r.read(in);
        benchmark::DoNotOptimize(records.data());
    }
}

}  // namespace bench_actor_orders

ZEM_BENCH_PROGRAM(actor_orders)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"plannersAlone", plannersAlone, benchmark::kMicrosecond},
                                                {"orderTwenty", orderTwenty, benchmark::kMicrosecond},
                                                {"readRecords", readRecords, benchmark::kMicrosecond},
                                                {"batchOfRecords", batchOfRecords, benchmark::kMicrosecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        if (const auto t = bench::median(times, "orderTwenty")) {
            std::printf("One click moving %d members: %.3f ms (goal: < 2 ms)", squadSize, *t * 1e3);
            if (const auto r = bench::ratio(times, "orderTwenty", "plannersAlone"))
                std::printf(", %.2fx the %d planners alone", *r, squadSize);
            std::printf("\n");
        }
        if (const auto t = bench::median(times, "batchOfRecords")) {
            std::printf("A batch of %d mixed records: %.3f ms (goal: < 10 ms)", batchSize, *t * 1e3);
            if (const auto r = bench::ratio(times, "batchOfRecords", "readRecords"))
                std::printf(", %.1fx reading its %d bytes", *r, batchSize * CommandRecord::packedSize);
            std::printf("\n");
        }
    });
}
