// A single-player game end to end: orders through the builders travel over
// the in-process network to the local server and come back in batches that
// the client executes at their frames.
#include <gtest/gtest.h>

#include <map>

#include "tests/model/entity/entity_test_util.h"
#include "tests/model/entity/actor/actor_damage_kit.h"
#include "tests/model/entity/actor/weapon_kit.h"
#include "morvane/file/string_file.h"
#include "net_test_kit.h"
#include "model/script/interface_events.h"
#include "support/warning_capture.h"

using namespace net_test;
using namespace world_test;

namespace {

// A squad member with a loaded pistol facing a Controller-led actor 6
// units away, both hostile, both with brains that do nothing.
struct LocalScene {
    Actor* shooter = nullptr;
    Actor* victim = nullptr;
    Weapon* pistol = nullptr;
};

// A current derived value that lasts through recombination.
void setDerived(Actor& a, int32_t index, int32_t value) {
    // Recombining first makes current up to date, so the difference added to the base is the true
    // one: with current at 7 and 10 wanted, the base rises by 3. The second recombine carries that
    // into current.
    a.attributes.recombine();
    a.attributes.derivedBase.derived[index] += value - a.attributes.current.derived[index];
    a.attributes.recombine();
}

// Gives back null when the registry yields no Actor. The caller must have sized w.players beyond
// player, because the new handle is pushed into that player's members.
Actor* soldier(World& w, int32_t player, float x, float z) {
    auto* a = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
    if (!a) return nullptr;
    // The derived limits are set before the status, which then starts full: 40 of 40 hit points
    // and 10 of 10 action points.
    setDerived(*a, Derived::maxActionPoints, 10);
    setDerived(*a, Derived::maxHitPoints, 40);
    setDerived(*a, Derived::maxCarryWeight, 100);
    a->status_.hitPoints = 40;
    a->status_.actionPoints = 10.0f;
    a->canCrouch = 1;
    a->playerIndex = player;
    a->itemType = "ZEM";
    a->position = Vec3(x, 1.0f, z);
    a->setSprite(String("actor.spr"));
    a->updateMapBounds();
    a->playAnimation(String("Breathe"), String());
    // The old attachment is destroyed while its handle is still held, since the next line
    // overwrites it. A handle that resolves to nullEntity has nothing to destroy.
    if (Entity* old = w.entityFromHandle(a->attached); old != w.nullEntity) old->destroy();
    a->attached = EntityHandle(make<actor_damage::RecordingBrain>("brain"));
    w.players[size_t(player)].members.push_back(a->selfHandle);
    return a;
}

// Order matters here: the sprite is written before soldier() names it, and the players are sized
// before soldier() indexes them. The lockstep test builds this scene twice and looks up handles
// recorded in the first World in the second, so creation must run the same way each time.
LocalScene buildScene(WorldKit& kit) {
    World& w = *kit.world;
    EXPECT_TRUE(w.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
    route_table::placeBlock(w.map, route_table::floorBlock());
    auto seqs = actor_motion::actorSequences();
    seqs.push_back({"StandRecoil", {0, 1, 2}});
    // The attack lets its shot go at its second frame (program code -42).
    for (auto& q : seqs)
        if (q.name == "StandAttack") q.steps = {0, -42, 1, 2};
    kit.data.write("actor.spr", actor_motion::actorSpriteBytes(seqs, 2, 9, 2));
    // Three entries make indices 1 and 2 valid for the two sides.
    w.players.resize(3);
    w.players[1].team = 1;
    w.players[1].setSquadMode();
    w.players[2].team = 2;
    w.players[2].mode = Player::ControllerMode;
    // The relation is stored per direction, so both are set for the hostility to be mutual.
    w.currentRelations[1][2] = w.currentRelations[2][1] = -5;
    LocalScene s;
    s.shooter = soldier(w, 1, 0.0f, 0.0f);
    s.victim = soldier(w, 2, 0.0f, 6.0f);
    s.pistol = weapon_kit::weapon(weapon_kit::Mode{}, "9mm", 6);
    // Shots worth ordering: one the rules rate at 0% is refused unfired.
    if (s.pistol) s.pistol->modes[0].accuracyBonus = 200;
    if (s.shooter) s.shooter->equipped[Actor::Hand1] = s.pistol->selfHandle;
    return s;
}

// Executes given records at given frames, with the seeds the batches had.
class DirectClient : public ScriptedClient {
public:
    // The seed entry decides whether a tick has a batch. An empty batch still sets seedBase, and
    // erasing the entry keeps the records from running twice if the same tick is asked for again.
    // A tick without an entry simply passes.
    bool executeFrame() override {
        ++calls;
        if (!started || !theWorld) return false;
        const int32_t f = theWorld->tick;
        if (auto at = seeds.find(f); at != seeds.end()) {
            theWorld->seedBase = int32_t(at->second);
            seeds.erase(at);
            for (const CommandRecord& r : script[f]) {
                EntityHandle h = r.actor;
                theWorld->entityFromHandle(h)->executeCommand(r);
            }
        }
        return true;
    }
    // Both maps are keyed by batch frame, which executeFrame matches against the World's tick.
    std::map<int32_t, std::vector<CommandRecord>> script;
    std::map<int32_t, uint32_t> seeds;
};

class LocalGameTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no scene is built without
    // the game data.
    void SetUp() override { ASSERT_TRUE(rules_test::loadGameData()); }
    void TearDown() override {
        // These texts sit in a global that outlives the test, so they are emptied for the next
        // one.
        language.reasonText.clear();
        language.combatText.clear();
    }
};

// Plays the orders through client and server, recording the checksums of each tick, then feeds the
// recorded batches straight to a second World and expects equal sums at equal ticks.
TEST_F(LocalGameTest, OrdersWalkFireAndChangePostureInLockstep) {
    std::map<int32_t, std::vector<uint32_t>> lockstepSums;
    DirectClient direct;
    const int32_t frames = 90;
    {
        WorldKit kit;
        LocalScene s = buildScene(kit);
        ASSERT_TRUE(s.shooter && s.victim);
        World& w = *kit.world;
        // Declared after the kit, so it is destroyed first and its client detaches while the World
        // still exists.
        LocalGame game(w);
        const Vec3 start = s.shooter->position;
        const int32_t rounds = s.pistol->charges();
        bool crouched = false;
        for (int32_t i = 0; i < frames; ++i) {
            // Stays true on frames without an order, so the check below passes there.
            bool sent = true;
            if (i == 2) sent = game.client.sendMoveTo(s.shooter->selfHandle, Vec3(2.0f, 1.0f, 0.0f), 0);
            if (i == 40) sent = game.client.sendOrder(s.shooter->selfHandle, CommandRecord::Crouch);
            if (i == 55) sent = game.client.sendOrder(s.shooter->selfHandle, CommandRecord::Stand);
            // While it walks: an idle actor is not ready to attack.
            if (i == 8) sent = game.client.sendAttack(s.shooter->selfHandle, s.victim->selfHandle, false, 2, true);
            EXPECT_TRUE(sent);
            game.frame();
            // Accumulated over the run, because the Stand order at frame 55 undoes the posture
            // before the final checks.
            crouched = crouched || s.shooter->posture == "Crouch";
            std::vector<uint32_t> sums;
            w.entityChecksums(sums);
            // Keyed by tick, not by i: if a frame does not advance the World, its sums replace
            // those stored for the same tick.
            lockstepSums[w.tick] = sums;
        }
        EXPECT_FALSE(game.client.failed());
        EXPECT_GT(w.tick, frames - 5);
        EXPECT_NE(s.shooter->position.x, start.x);  // walked
        EXPECT_TRUE(crouched);
        EXPECT_EQ(s.shooter->posture, String("Stand"));
        EXPECT_LT(s.pistol->charges(), rounds);  // fired
        // Copied out now, as the recording goes with the game at the end of this block.
        for (const auto& batch : game.client.recording.batches) {
            direct.seeds[int32_t(batch->frame())] = batch->seed();
            for (uint32_t i = 0; i < batch->count(); ++i) direct.script[int32_t(batch->frame())].push_back(batch->record(i));
        }
        size_t orders = 0;
        for (const auto& [f, records] : direct.script) orders += records.size();
        // The orders sent at frames 2, 8, 40 and 55.
        EXPECT_EQ(orders, 4u);

        // Saving writes the server's clock; loading gives the next frame back.
        const std::string saved = entity_test::writtenBy([&](BOStream& o) { EXPECT_TRUE(w.writeSaveState(o, &game.client)); });
        EXPECT_NE(saved.find("<SSG>"), std::string::npos);
        Client other;
        other.setServer(new Server());
        BIStream in(new StringFile(estream_test::stringOf(saved)), Stream::Attach::adopt);
        // Loads into the same World, so it comes after the sums and the recording have been taken.
        EXPECT_TRUE(w.readSaveState(in, &other));
        EXPECT_EQ(other.nextFrame, game.client.nextFrame);
        // Keeps the equality above from passing merely because neither counter had moved beyond 1.
        EXPECT_GT(other.nextFrame, 1u);
    }
    // The same World driven directly, one tick a frame: the same sums.
    WorldKit kit;
    buildScene(kit);
    World& w = *kit.world;
    direct.singleStep = 1;
    std::map<int32_t, std::vector<uint32_t>> directSums;
    // Five extra frames let this run reach the last ticks of the first one.
    for (int32_t i = 0; i < frames + 5; ++i) {
        FixedClocks::realMs += 70;
        w.frame(FixedClocks::realMs, &direct, nullptr);
        std::vector<uint32_t> sums;
        w.entityChecksums(sums);
        directSums[w.tick] = sums;
    }
    int32_t compared = 0;
    for (const auto& [tick, sums] : lockstepSums) {
        // Skipped before the lookup below, where operator[] would insert an empty list and report
        // a false mismatch.
        if (!directSums.count(tick)) continue;
        SCOPED_TRACE(tick);
        EXPECT_EQ(sums, directSums[tick]);
        ++compared;
    }
    // Guards against a pass with little compared: more than 80 ticks must be common to both runs.
    EXPECT_GT(compared, frames - 10);
}

TEST_F(LocalGameTest, InterfaceEventsRunAtTheirFrameOnEveryRun) {
    // One run in a fresh World, logging a line of state per frame; two runs must give identical
    // logs.
    auto run = [](std::vector<std::string>& states) {
        WorldKit kit;
        LocalScene s = buildScene(kit);
        World& w = *kit.world;
        LocalGame game(w);
        auto* box = make<TestEntity>("box");
        // interfaceEvents is global and shared by both runs, so its flags are cleared before the
        // events are sent.
        interfaceEvents.tutorBoxClosed = 0;
        interfaceEvents.movieDone = 0;
        // Two sounds are awaited and the third event names 5, so 6 alone must remain at the end.
        waitForSound(5);
        waitForSound(6);
        w.startCombat();
        w.realTime = 0;
        w.combatants = {s.shooter->selfHandle};
        struct Event {
            uint32_t code, argument, second;
            EntityHandle entity;
        } events[] = {{1, 0, 0, {}}, {2, 0, 0, {}}, {3, 0, 5, {}}, {5, 4, 0, box->selfHandle}, {6, 0, 0, {}}};
        // One event goes out in each of the first five frames; the other seven give the last ones
        // time to come back in batches.
        for (int32_t i = 0; i < 12; ++i) {
            if (i < 5) {
                const Event& e = events[i];
                EXPECT_TRUE(game.client.sendInterfaceEvent(e.code, e.argument, e.second, e.entity));
            }
            game.frame();
            // Starts with the tick, so an effect landing at another tick changes the log. At tick
            // 7, with the box closed, no movie done and two sounds awaited, it reads "7:10 keys2
            // mode0 rt0".
            std::string st = std::to_string(w.tick) + ":" + std::to_string(interfaceEvents.tutorBoxClosed) +
                             std::to_string(interfaceEvents.movieDone) + " keys" +
                             std::to_string(interfaceEvents.waitedSounds.size()) + " mode" +
                             std::to_string(interfaceEvents.dialogMode) + " rt" + std::to_string(w.realTime);
            states.push_back(st);
        }
        EXPECT_EQ(interfaceEvents.tutorBoxClosed, 1);
        EXPECT_EQ(interfaceEvents.movieDone, 1);
        EXPECT_EQ(interfaceEvents.waitedSounds, std::vector<uint32_t>{6});
        // The fourth event carried argument 4 and the box's handle, which arrive as the dialog's
        // mode and party.
        EXPECT_EQ(interfaceEvents.dialogMode, 4u);
        EXPECT_EQ(interfaceEvents.dialogParty, box->selfHandle);
        EXPECT_EQ(w.realTime, 1);
        resetInterfaceEvents();
    };
    std::vector<std::string> first, second;
    run(first);
    run(second);
    EXPECT_EQ(first, second);
}

}  // namespace
