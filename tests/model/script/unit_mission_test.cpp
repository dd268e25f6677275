// A mission whose script opens a gate, hands a key card to the squad, turns
// a side against it, steers that side's Controller and ends on a victory
// once the guards are dead: built on the real World with the door kit,
// written with World::save, read back with World::loadFile and played
// through a local game three times, with the same ticks and checksums.
#include <gtest/gtest.h>

#include "model/campaign/after_game.h"
#include "tests/model/entity/usable/usable_object_kit.h"
#include "tests/model/net/net_test_kit.h"
#include "script_test_kit.h"

namespace unit_mission_test {

using namespace script_test;

class UnitMission : public usable_object::UsableObjectTest {
protected:
    void TearDown() override {
        world.handler = nullptr;
        UsableObjectTest::TearDown();
    }
    template <class T>
    T* tag(T* e, const char* name) {
        return tagged(world, e, name);
    }
    // The scene and its script, saved as a mission file.
    void build() {
        member(human, 2.0f);  // the kit's user is the first member
        for (float x : {-30.0f, -32.0f, -34.0f}) tag(member(raiders, x, -30.0f), "guards");
        Actor* trader = tag(member(locals, 30.0f, -30.0f), "trader");
        Collectable* card = tag(usable_test::stack("key card", 1), "keycard");
        EntityHandle stack;
        ASSERT_EQ(trader->addToInventory(card->selfHandle, stack, 1, 0).flags, 0u);
        tag(door(-10.0f, 20.0f), "gate");
        Zone yard;
        yard.name = String("yard");
        yard.boxMin = Vec3(20.0f, 0.0f, 20.0f);
        yard.boxMax = Vec3(40.0f, 10.0f, 40.0f);
        world.zones.push_back(yard);

        const auto inYard = [](uint8_t player, QualifiedNumber has, const char* where) {
            auto c = make<ConditionQuantityCheckPlayer>();
            c->players.mode = 1, c->players.player = player;
            c->check.has = has;
            c->check.type = QuantityType{String("Alive"), String()};
            c->check.location = String(where);
            return c;
        };
        auto gate = make<ActionObjectScriptState>();
        gate->unit = String("gate");
        auto give = make<ActionGiveItemToHuman>();
        give->unit = String("trader"), give->item = String("keycard");
        auto align = make<ActionSetTeamAlignment>();
        align->from = world.players[raiders].team, align->toward = world.players[human].team;
        align->value = -10;
        auto angry = make<ActionPlayerPriorityAggression>();
        angry->players.player = raiders;
        angry->level = 8;
        auto stay = make<ActionPlayerMoveStateStationary>();
        stay->players.player = raiders;
        stay->zone = String("yard");
        add(triggerOf(props(inYard(human, QualifiedNumber{1, 0, 0}, "yard"), std::move(gate), std::move(give),
                            std::move(align), std::move(angry), std::move(stay)),
                      false, "yard"));
        auto end = make<ActionEndMission>();
        end->exitTo = String("Win Screen");
        add(triggerOf(props(inYard(raiders, QualifiedNumber{0, 1, 1}, "Anywhere"), std::move(end)), false, "win"));
        auto slay = make<ConditionVariable>();
        slay->variable = String("slay");
        slay->value = String("yes");
        auto kill = make<ActionKillEntity>();
        kill->unit = String("guards");
        kill->deathType = String("Fire");
        add(triggerOf(props(std::move(slay), std::move(kill)), false, "slay"));
        ASSERT_TRUE(world.save(String("missions/units.msn"), nullptr, false, nullptr));
    }
    void add(std::unique_ptr<Trigger> t) { world.triggers.addTrigger(std::move(t)); }
    Trigger* trigger(const char* name) {
        for (Trigger* t : world.triggers.getTriggers())
            if (t->getName() == String(name)) return t;
        return nullptr;
    }
    Entity* first(const char* name) {
        std::vector<EntityHandle> found;
        world.findByName(String(name), found);
        return found.empty() ? nullptr : world.entityFromHandle(found.front());
    }
    Controller* raiderController() {
        EntityHandle h = world.players[raiders].controller;
        return dynamic_cast<Controller*>(world.entityFromHandle(h));
    }

    struct Play {
        std::vector<std::vector<uint32_t>> checksums;  // per tick
        int32_t movedAt = -1, yardPollAt = -1, openAt = -1, cardAt = -1;
        int32_t slainAt = -1, winPollAt = -1, winAt = -1, closeAt = -1;
    };
    void play(Play& p) {
        showWinScreen = 0;
        queuedMovie = String("movies/next.bik");
        ASSERT_TRUE(world.loadFile(String("missions/units.msn"), true, nullptr, false, nullptr));
        // Every peer starts the mission from the same generator state.
        world.randomState.setSeed(4242);
        ASSERT_TRUE(world.startMission());
        world.players[human].human = 1;
        world.handler = &handler;
        window.calls.clear();
        ASSERT_EQ(world.players[human].memberCount(), 2);
        ASSERT_EQ(world.players[raiders].memberCount(), 3);
        Controller* controller = raiderController();
        ASSERT_NE(controller, nullptr);
        net_test::LocalGame game(world);
        Entity* gate = first("gate");
        ASSERT_NE(gate, nullptr);
        for (int32_t frame = 0; frame < 400 && p.closeAt < 0; ++frame) {
            if (frame == 30) {
                // A member walks into the yard.
                Entity* m = world.entityFromHandle(*std::next(world.players[human].members.begin()));
                m->position = Vec3(30.0f, 1.0f, 30.0f);
                m->updateMapBounds();
                p.movedAt = int32_t(world.tick);
            }
            if (frame == 200) {
                world.vars.set(String("slay"), String("yes"));
            }
            Trigger* yard = trigger("yard");
            Trigger* win = trigger("win");
            const float yardDue = yard ? yard->nextCheck : 0.0f;
            const float winDue = win ? win->nextCheck : 0.0f;
            game.frame();
            const int32_t tick = int32_t(world.tick);
            std::vector<uint32_t> sums;
            world.entityChecksums(sums);
            p.checksums.push_back(sums);
            // A completed trigger is gone after the pass: look them up again.
            yard = trigger("yard");
            win = trigger("win");
            if (p.movedAt >= 0 && p.yardPollAt < 0 && yard && (yard->nextCheck != yardDue || yard->fired))
                p.yardPollAt = tick;
            if (p.openAt < 0 && gate->scriptState() != 0) p.openAt = tick;
            Entity* firstMember = world.entityFromHandle(*world.players[human].members.begin());
            if (p.cardAt < 0 && firstMember->hasInInventoryNamed(String("keycard"))) p.cardAt = tick;
            if (p.slainAt < 0 && world.players[raiders].memberCount() > 0) {
                bool anyAlive = false;
                for (EntityHandle h : world.players[raiders].members) anyAlive |= world.entityFromHandle(h)->isAlive();
                if (!anyAlive) p.slainAt = tick;
            }
            if (p.slainAt >= 0 && p.slainAt != tick && p.winPollAt < 0 && (!win || win->nextCheck != winDue))
                p.winPollAt = tick;
            if (p.winAt < 0 && showWinScreen) p.winAt = tick;
            if (p.closeAt < 0 && !window.calls.empty() && window.calls.back() == "closeWindow 16") p.closeAt = tick;
        }
        EXPECT_FALSE(game.client.failed());
    }

    world_test::RecordingHandler handler;
    RecordingWindow window;
};

TEST_F(UnitMission, TheScriptOpensTheGateHandsTheCardTurnsTheRaidersAndEndsOnAVictory) {
    build();
    const int8_t reverse = world.currentRelations[human][raiders];
    Play first;
    play(first);
    // The gate opens at the first poll after the member entered the yard,
    // and the card reaches the first squad member in that same pass.
    ASSERT_GE(first.movedAt, 0);
    ASSERT_GT(first.yardPollAt, first.movedAt);
    EXPECT_EQ(first.openAt, first.yardPollAt);
    EXPECT_EQ(first.cardAt, first.yardPollAt);
    EXPECT_EQ(world.currentRelations[raiders][human], -10);
    EXPECT_EQ(world.targetRelations[raiders][human], -10);
    EXPECT_EQ(world.currentRelations[human][raiders], reverse);
    Controller* controller = raiderController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->moveType(), String("Stationary"));
    Zone z;
    controller->workingZone(z);
    EXPECT_EQ(z.name, String("yard"));
    EXPECT_EQ(controller->aggression(), 8);
    // The yard trigger holds its never-finishing command: fired for good.
    ASSERT_NE(trigger("yard"), nullptr);
    EXPECT_TRUE(trigger("yard")->fired);
    EXPECT_EQ(trigger("yard")->fireCount, 0u);
    // The guards die; the win trigger's next poll ends the mission.
    ASSERT_GT(first.slainAt, 0);
    EXPECT_EQ(first.winAt, first.winPollAt);
    EXPECT_EQ(first.closeAt, first.winAt);
    EXPECT_EQ(showWinScreen, 1);
    EXPECT_TRUE(queuedMovie.isEmpty());
    EXPECT_EQ(window.calls, (std::vector<std::string>{"closeWindow 16"}));
    // The first play followed the building of the scene in this World, the
    // later ones a played mission: every play agrees tick by tick.
    Play second, third;
    play(second);
    play(third);
    for (const Play* p : {&second, &third}) {
        EXPECT_EQ(p->yardPollAt, first.yardPollAt);
        EXPECT_EQ(p->openAt, first.openAt);
        EXPECT_EQ(p->cardAt, first.cardAt);
        EXPECT_EQ(p->slainAt, first.slainAt);
        EXPECT_EQ(p->winAt, first.winAt);
        EXPECT_EQ(p->closeAt, first.closeAt);
        ASSERT_EQ(p->checksums.size(), first.checksums.size());
        for (size_t i = 0; i < first.checksums.size(); ++i) {
            ASSERT_EQ(p->checksums[i], first.checksums[i]) << "tick " << i;
        }
    }
    showWinScreen = 0;
}

}  // namespace unit_mission_test
