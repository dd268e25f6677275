// Players and teams: the lobby record, squad order, control modes, experience,
// sight, quantities, the player, group and team records, and relations
// worsened by attacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/text/language.h"
#include "tests/model/entity/entity_file_util.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/file/ram_file.h"
#include "model/script/trigger_condition.h"
#include "support/warning_capture.h"

using namespace world_test;
using entity_test::writtenBy;

namespace {

// A squad member whose squad order, experience and quantity the tests see.
class SquadMember : public TestActor {
public:
    // The squad order is plain storage with no logic of its own, so any change a test sees in it
    // was made by the Player through setSquadSlot.
    int32_t squadSlot() override { return order; }
    void setSquadSlot(int32_t s) override { order = s; }
    // Keeps each award as its own entry instead of adding it up, so a test can tell one award of
    // 37 from several that total 37.
    bool gainExperience(int32_t n) override {
        gained.push_back(n);
        return false;
    }
    // Ignores both the query and the zone. Whatever a player or team answers is then the result of
    // how it combines the values, not of how a member works them out.
    int32_t getQuantity(const QuantityType&, const Zone&) override { return value; }

    int32_t order = 0;
    int32_t value = 0;
    std::vector<int32_t> gained;
};

// Stands in for the group Controller under its class name.
class StandInController : public Entity {
public:
    bool isController() override { return true; }
    // Only notes the handle and accepts it; the player's member list is not touched here. A change
    // in that list while a Controller leads is therefore the Player's own doing.
    bool addMember(EntityHandle h) override {
        added.push_back(h);
        return true;
    }
    bool removeMember(EntityHandle h) override {
        removed.push_back(h);
        return true;
    }
    // Counted rather than flagged, so that a second call for one sort would show.
    void regroup() override { ++regroups; }

    std::vector<EntityHandle> added, removed;
    int32_t regroups = 0;
};

// Stands in for the squad members' guard under its class name.
class StandInSentry : public Entity {
public:
    bool isSentry() override { return true; }
};

using ControllerType = entity_file_test::TestType<StandInController>;
using SentryType = entity_file_test::TestType<StandInSentry>;

template <class Record>
bool readFrom(Record& record, const std::string& bytes) {
    return world_test::readBytes(bytes, [&](BIStream& in) { return record.read(in); });
}

// Puts a number together from four bytes, lowest first: 04 03 02 01 gives 0x01020304. Each char
// goes through uint8_t first, because a signed char such as 0xD0 would otherwise widen to a
// negative number and set all the higher bits.
uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

class PlayersTest : public WorldTest {
protected:
    PlayersTest() { world.handler = &handler; }
    // The handler is a member of this fixture and is destroyed before the base class is torn down.
    // Clearing the pointer here keeps the world from calling a handler that no longer exists.
    ~PlayersTest() override { world.handler = nullptr; }

    // Looked up anew on each call, so it stays right after a test resizes the player list. The
    // index agrees with the playerIndex that member() hands out.
    Player& human() { return world.players[1]; }
    // A living member of the human player with the squad order, not yet in the squad.
    SquadMember* member(const char* name, int32_t order = 0) {
        SquadMember* m = make<SquadMember>(name);
        m->playerIndex = 1;
        m->order = order;
        return m;
    }
    // Names the members in list order. Every handle must still lead to an entity, as the result is
    // used without a check; a squad with a deleted member has to be examined by handle instead.
    std::vector<std::string> squad() {
        std::vector<std::string> names;
        for (EntityHandle h : human().members) names.push_back(h.getEntity()->displayName.c_str());
        return names;
    }
    static QuantityType query(const char* type, const char* quantity = "") {
        QuantityType q;
        q.type = type;
        q.quantity = quantity;
        return q;
    }

    RecordingHandler handler;
    WarningCapture warnings;
};

// ---- Lobby record ----

TEST_F(PlayersTest, PlayerInfoIs67BytesFieldByField) {
    PlayerInfo info;
    // The fields get values that differ from one another, so two fields written in the wrong order
    // cannot pass for each other.
    info.used = 1, info.launchReady = 2, info.startReady = 3, info.number = 4;
    std::strcpy(info.name, "Ana");
    info.sessionKey = 0x01020304u, info.human = 1, info.playerId = 0xA0B0C0D0u;
    for (uint32_t i = 0; i < 5; ++i) info.lobby[i] = 100 + i;
    info.team = 0x0708;
    const std::string bytes = writtenBy([&](BOStream& out) { EXPECT_TRUE(info.writeInfo(out)); });
    // The layout adds up as 4 single bytes, 32 for the name, 4 for the key at 36, 1 at 40, 4 for
    // the id at 41, five words of 4 from 45, and 2 for the team at 65, which makes 67.
    ASSERT_EQ(bytes.size(), size_t(PlayerInfo::recordSize));
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\x02\x03\x04", 4));
    // The length is passed because a string built from the bare literal would stop at the NUL, and
    // the terminator is part of what is checked.
    EXPECT_EQ(bytes.substr(4, 4), std::string("Ana\0", 4));
    EXPECT_EQ(le32(bytes, 36), 0x01020304u);
    EXPECT_EQ(bytes[40], 1);
    EXPECT_EQ(le32(bytes, 41), 0xA0B0C0D0u);
    EXPECT_EQ(le32(bytes, 45), 100u);
    EXPECT_EQ(le32(bytes, 61), 104u);
    EXPECT_EQ(uint8_t(bytes[65]), 0x08);
    EXPECT_EQ(uint8_t(bytes[66]), 0x07);

    // A peer's name of 32 letters reads as 31 and a NUL.
    std::string wire = bytes;
    std::fill(wire.begin() + 4, wire.begin() + 36, 'x');
    PlayerInfo back;
    auto* file = new RamFile;
    // The stream lives in its own block so that it is gone before the file is released. The file
    // is given up through release, not delete.
    file->open(wire.data(), int32_t(wire.size()));
    {
        BIStream in(file);
        EXPECT_TRUE(back.readInfo(in));
    }
    file->release();
    EXPECT_EQ(std::strlen(back.name), 31u);
    // The fields behind the name still come out right, so the reader steps over all 32 bytes of it
    // even though it keeps only 31 letters.
    EXPECT_EQ(back.playerId, info.playerId);
    EXPECT_EQ(back.lobby[4], 104u);
    EXPECT_EQ(back.team, 0x0708);

    // Short data fails.
    PlayerInfo cut;
    auto* part = new RamFile;
    // One byte less than a whole record, which leaves the team half there; everything before it
    // could still be read.
    part->open(bytes.data(), 66);
    {
        BIStream in(part);
        EXPECT_FALSE(cut.readInfo(in));
    }
    part->release();
}

// ---- Members ----

TEST_F(PlayersTest, LookupsPastTheSquadAnswerNullAndCountPlusOne) {
    SquadMember* a = member("a");
    // A handle that is not found answers the member count plus one: 0 + 1 = 1 for the empty squad
    // here, and 1 + 1 = 2 at the end of the test. A caller has to compare with the count, not look
    // for a negative index.
    EXPECT_EQ(human().indexOfMember(EntityHandle(a)), 1);
    human().addMember(EntityHandle(a));
    EXPECT_EQ(human().getMember(0), EntityHandle(a));
    EXPECT_TRUE(human().getMember(1).isNull());
    EXPECT_EQ(human().indexOfMember(EntityHandle(a)), 0);
    // Another stamp of the same slot is not the member.
    EXPECT_EQ(human().indexOfMember(EntityHandle(uint16_t(a->selfHandle.stamp + 1), a->selfHandle.index)), 2);
}

TEST_F(PlayersTest, SquadModePlacesMembersBySquadOrder) {
    struct Case {
        const char* what;
        std::vector<int32_t> existing;
        int32_t order;
        std::vector<std::string> squad;
        int32_t orderAfter;
    };
    // The count in the first case includes the newcomer: three members and the new one make 4, and
    // 4 + 6 = 10. In an empty squad it is 1 + 6 = 7. A newcomer with an order goes before the
    // first member whose order is not lower, so 5 passes 2 and stops at the other 5.
    const Case cases[] = {
        {"no order joins last with count + 6", {7, 8, 9}, 0, {"m0", "m1", "m2", "new"}, 10},
        {"an equal order goes before", {2, 5}, 5, {"m0", "new", "m1"}, 5},
        {"behind every order: appended, keeps its own", {2, 5}, 9, {"m0", "m1", "new"}, 9},
        {"a negative order counts as none", {}, -3, {"new"}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the list is emptied; the members of earlier cases stay in the world. Each case
        // makes its own, so no order set by an earlier case carries over.
        human().members.clear();
        for (size_t i = 0; i < c.existing.size(); ++i) {
            const std::string name = "m" + std::to_string(i);
            // The existing orders rise within each case, so every member lands at the end and m0,
            // m1 and m2 stand in the order they were made.
            EXPECT_TRUE(human().addMember(EntityHandle(member(name.c_str(), c.existing[i]))));
        }
        SquadMember* added = member("new", c.order);
        EXPECT_TRUE(human().addMember(EntityHandle(added)));
        EXPECT_EQ(squad(), c.squad);
        EXPECT_EQ(added->order, c.orderAfter);
    }
}

TEST_F(PlayersTest, ControlModesDecideWhoLeadsAndWhoJoins) {
    // Registered under the class name the player asks for, so that setControllerMode makes a
    // StandInController and the cast below finds one.
    ControllerType type("Controller", 6);
    entity_file_test::ScopedClass scoped(type);
    // The list grows before the reference is taken, since growing may move the players and leave
    // an earlier reference dangling.
    world.players.resize(3);
    Player& p = world.players[2];
    struct Case {
        int32_t mode;
        int32_t after;
    };
    // 4 and -1 lie just outside the range and fall back to 0, while 3 is accepted as it is. In
    // both resulting modes no Controller is made and nobody can join.
    for (const Case c : {Case{4, 0}, Case{-1, 0}, Case{3, 3}, Case{0, 0}}) {
        p.setControlMode(c.mode);
        EXPECT_EQ(p.controlMode(), c.after) << c.mode;
        EXPECT_TRUE(p.controller.isNull());
        EXPECT_FALSE(p.addMember(EntityHandle(member("x"))));
        EXPECT_TRUE(p.members.empty()) << c.mode;
    }

    p.setControllerMode();
    auto* leader = dynamic_cast<StandInController*>(p.controller.getEntity());
    ASSERT_NE(leader, nullptr);
    EXPECT_EQ(leader->playerIndex, 2);

    SquadMember* a = member("a");
    // With a Controller in charge the answer is false although the member has joined, as the next
    // two checks show. A false result alone does not mean that the member was turned away.
    EXPECT_FALSE(p.addMember(EntityHandle(a)));
    EXPECT_EQ(p.members.size(), 1u);
    EXPECT_EQ(leader->added, std::vector<EntityHandle>{EntityHandle(a)});
    p.removeMember(EntityHandle(a));
    EXPECT_TRUE(p.members.empty());
    EXPECT_EQ(leader->removed, std::vector<EntityHandle>{EntityHandle(a)});

    // Leaving mode 1 keeps the Controller; reset destroys it.
    const EntityHandle kept = p.controller;
    p.setSquadMode();
    EXPECT_EQ(p.controller, kept);
    p.reset();
    EXPECT_TRUE(p.controller.isNull());
    // entityFromHandle clears the handle it is given when the entity is gone, so it works on a
    // copy. The null afterwards proves that the Controller itself was destroyed, not merely
    // unlinked from the player.
    EntityHandle gone = kept;
    world.entityFromHandle(gone);
    EXPECT_TRUE(gone.isNull());
}

TEST_F(PlayersTest, RemovingReportsStaleNodesAndStrangers) {
    SquadMember* a = member("a", 3);
    SquadMember* b = member("b", 4);
    SquadMember* gone = member("gone", 1);
    // The orders 1, 3 and 4 put the soon deleted member at the front, so the search for b has to
    // pass its node.
    for (SquadMember* m : {gone, a, b}) human().addMember(EntityHandle(m));
    EntityHandle goneHandle(gone);
    // Deleting the entity does not take it out of the squad; its node stays behind with a handle
    // that leads nowhere.
    world.deleteEntity(goneHandle);

    human().removeMember(EntityHandle(b));
    EXPECT_TRUE(warnings.saw("FIX ME: null member in player!!"));
    // Leaving sets the order back to 0, which counts as no order, so a member who joins again goes
    // to the end instead of to the old place.
    EXPECT_EQ(b->order, 0);
    // The stale node stays, cleared; the other member is untouched.
    ASSERT_EQ(human().members.size(), 2u);
    EXPECT_TRUE(human().members.front().isNull());
    EXPECT_EQ(human().getMember(1), EntityHandle(a));

    warnings.clear();
    human().removeMember(EntityHandle(b));
    EXPECT_TRUE(warnings.saw("Member was not in this players squad"));
    EXPECT_EQ(human().members.size(), 2u);
}

TEST_F(PlayersTest, SwappingExchangesSquadOrders) {
    SquadMember* a = member("a", 2);
    SquadMember* b = member("b", 5);
    SquadMember* c = member("c", 8);
    for (SquadMember* m : {a, b, c}) human().addMember(EntityHandle(m));
    // The members trade both places and orders. The list then reads c with 2, b with 5 and a with
    // 8, so it still rises and later insertions by order keep working.
    human().swapMembers(0, 2);
    EXPECT_EQ(a->order, 8);
    EXPECT_EQ(c->order, 2);
    EXPECT_EQ(squad(), (std::vector<std::string>{"c", "b", "a"}));
    // A member whose order changed goes back to its ordered place, keeping it.
    b->order = 1;
    // The index names the place where b stands now, not where it should go. Its new order 1 is
    // below the 2 of c, so it moves to the front.
    human().reinsertMember(1);
    EXPECT_EQ(squad(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(b->order, 1);
}

// ---- Experience ----

TEST_F(PlayersTest, KillsEarnATenthOfTheVictimsExperienceAtLeast25) {
    struct Case {
        const char* what;
        int32_t victimExperience;
        int32_t realTime;
        int32_t mode;
        float pending;
        std::vector<int32_t> gained;
    };
    // The award is a tenth of the victim's experience but no less than 25: 100 gives 10, raised to
    // 25, and 1000 gives 100. In real time it reaches the members at once and nothing stays
    // pending; otherwise it waits in pendingExperience.
    const Case cases[] = {
        {"floor of 25, handed out in real time", 100, 1, Player::SquadMode, 0.0f, {25}},
        {"a tenth, handed out in real time", 1000, 1, Player::SquadMode, 0.0f, {100}},
        {"held in turn-based combat", 1000, 0, Player::SquadMode, 100.0f, {}},
        {"only squads under orders earn", 1000, 1, Player::Disabled, 0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        human().members.clear();
        human().pendingExperience = 0.0f;
        human().mode = c.mode;
        world.realTime = c.realTime;
        SquadMember* killer = member("killer");
        // Placed in the list directly, because addMember turns members away in some control modes
        // and the last case needs a squad that has a member but may not earn.
        human().members.push_back(EntityHandle(killer));
        SquadMember* victim = member("victim");
        victim->attributes.traits[Traits::experience] = c.victimExperience;
        human().addKillExperience(EntityHandle(victim));
        EXPECT_FLOAT_EQ(human().pendingExperience, c.pending);
        EXPECT_EQ(killer->gained, c.gained);
    }
    // A stale victim is worth nothing.
    SquadMember* victim = member("victim");
    // deleteEntity gets its own copy, so this handle keeps the old stamp and index and is truly
    // stale, not null. The null handle is tried separately below.
    const EntityHandle stale(victim);
    EntityHandle doomed = stale;
    world.deleteEntity(doomed);
    human().mode = Player::SquadMode;
    // Out of real time an award would stay in pendingExperience. With the floor of 25, even a
    // victim counted as having no experience would show up there.
    world.realTime = 0;
    human().pendingExperience = 0.0f;
    human().addKillExperience(stale);
    human().addKillExperience(EntityHandle());
    EXPECT_EQ(human().pendingExperience, 0.0f);
}

TEST_F(PlayersTest, EveryLivingMemberGainsTheWholeAmountAndTheFirstLivingReportsIt) {
    language.reasonText.insert(String("ent_gainExperience"), String("gained <amount>"));
    SquadMember* first = member("first");
    SquadMember* a = member("a");
    SquadMember* dead = member("dead");
    SquadMember* b = member("b");
    // The squad's first member died: the notice is not shown on the corpse.
    first->alive = false;
    dead->alive = false;
    for (SquadMember* m : {first, a, dead, b}) human().members.push_back(EntityHandle(m));

    human().mode = Player::ControllerMode;
    // The fraction shows the rounding: members get whole points, so 37.9 is handed out as 37 and
    // the remaining 0.9 is dropped when the pending amount goes to zero.
    human().pendingExperience = 37.9f;
    human().gainExperience();
    // While a Controller leads, nothing is handed out and the pending amount is kept, not lost.
    EXPECT_FLOAT_EQ(human().pendingExperience, 37.9f);
    EXPECT_TRUE(a->gained.empty());

    human().mode = Player::SquadMode;
    human().gainExperience();
    // The amount is not shared out: both living members get the full 37.
    EXPECT_EQ(a->gained, std::vector<int32_t>{37});
    EXPECT_EQ(b->gained, std::vector<int32_t>{37});
    EXPECT_TRUE(dead->gained.empty());
    EXPECT_TRUE(first->gained.empty());
    EXPECT_EQ(human().pendingExperience, 0.0f);
    ASSERT_EQ(handler.calls.size(), 1u);
    // rfind with position 0 can match only at the very start, so this is a prefix test that leaves
    // the rest of the recorded call open. It also shows that the placeholder in the text was
    // replaced by the amount.
    EXPECT_EQ(handler.calls[0].rfind("entityNotice " + RecordingHandler::h(EntityHandle(a)) + " gained 37", 0), 0u);

    // A squad with none alive gains nothing and reports nothing.
    handler.calls.clear();
    // The pending 25 is used up even though nobody is left to receive it, and the earlier award of
    // 37 stays the only one.
    a->alive = b->alive = false;
    human().pendingExperience = 25.0f;
    human().gainExperience();
    EXPECT_EQ(a->gained, std::vector<int32_t>{37});
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_EQ(human().pendingExperience, 0.0f);
    // Takes the text out again so that it does not reach code that runs after this test.
    language.reasonText.clear();
}

// ---- Mission start ----

TEST_F(PlayersTest, ControllerLedSquadsSortByCharismaKeepingTies) {
    ControllerType type("Controller", 6);
    entity_file_test::ScopedClass scoped(type);
    human().setControllerMode();
    auto* leader = dynamic_cast<StandInController*>(human().controller.getEntity());
    ASSERT_NE(leader, nullptr);
    // Sorted by rising charisma this gives d with 1, then b and e with 3, then a and c with 7. The
    // two pairs of equals show whether ties keep the order of joining.
    const std::pair<const char*, int32_t> made[] = {{"a", 7}, {"b", 3}, {"c", 7}, {"d", 1}, {"e", 3}};
    for (const auto& [name, charisma] : made) {
        SquadMember* m = member(name);
        m->attributes.stats[Stats::charisma] = charisma;
        human().addMember(EntityHandle(m));
    }
    // Both values are set to something other than zero so that the reset done by sortMembers can
    // be seen.
    human().pendingExperience = 12.0f;
    human().spare = 9;
    human().sortMembers();
    EXPECT_EQ(squad(), (std::vector<std::string>{"d", "b", "e", "a", "c"}));
    EXPECT_EQ(leader->regroups, 1);
    EXPECT_EQ(human().pendingExperience, 0.0f);
    EXPECT_EQ(human().spare, 0);

    // A squad large enough that an unstable sort would shuffle equals.
    human().members.clear();
    std::vector<SquadMember*> joined;
    for (int32_t i = 0; i < 60; ++i) {
        SquadMember* m = member("m");
        // The remainder runs through 0, 2, 4, 1, 3 and starts over, so each of the five values
        // occurs twelve times, spread over the whole list.
        m->attributes.stats[Stats::charisma] = (i * 7) % 5;
        m->order = i;  // the joining order, for the check
        joined.push_back(m);
        // Added without addMember, so the order stays the plain joining number given above.
        human().members.push_back(EntityHandle(m));
    }
    human().sortMembers();
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (EntityHandle h : human().members) {
        auto* m = static_cast<SquadMember*>(h.getEntity());
        seen.emplace_back(m->attributes.stats[Stats::charisma], m->order);
    }
    ASSERT_EQ(seen.size(), joined.size());
    // Pairs compare by charisma first and by joining number second, so the list counts as sorted
    // only if members of equal charisma kept their joining order.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(PlayersTest, SquadMembersUnderOrdersGetASentryEach) {
    SentryType type("SentryAI", 6);
    entity_file_test::ScopedClass scoped(type);
    // Three starting points: one member with a proper sentry, one attached to some other entity,
    // and one attached to nothing. Only the first may keep what it has.
    SquadMember* guarded = member("guarded", 1);
    SquadMember* wrong = member("wrong", 2);
    SquadMember* bare = member("bare", 3);
    auto* sentry = make<StandInSentry>("sentry");
    guarded->attached = sentry->selfHandle;
    Entity* plain = make<TestEntity>("plain");
    const EntityHandle plainHandle = plain->selfHandle;
    wrong->attached = plainHandle;
    for (SquadMember* m : {guarded, wrong, bare}) human().addMember(EntityHandle(m));

    human().sortMembers();
    // Without a Controller the order stays.
    EXPECT_EQ(squad(), (std::vector<std::string>{"guarded", "wrong", "bare"}));
    EXPECT_EQ(guarded->attached, sentry->selfHandle);
    EntityHandle old = plainHandle;
    world.entityFromHandle(old);
    // The entity that was no sentry is destroyed, not just detached, so nothing is left in the
    // world without an owner.
    EXPECT_TRUE(old.isNull());
    for (SquadMember* m : {wrong, bare}) {
        EntityHandle link = m->attached;
        auto* made = dynamic_cast<StandInSentry*>(world.entityFromHandle(link));
        ASSERT_NE(made, nullptr) << m->displayName.c_str();
        EXPECT_NE(made, sentry);
        // The link runs both ways: the member holds the sentry's handle and the sentry holds the
        // member's. Code that changes one side has to keep the other in step.
        EXPECT_EQ(made->attached, m->selfHandle);
    }
}

// ---- Sight ----

// The target at the origin; members seeing it fully (near, open map), dimly
// (beyond the sight range but within a keen member's near range) or not at
// all (far and short-sighted).
TEST_F(PlayersTest, SightIsTheBestAnswerOfTheMembers) {
    SquadMember* target = member("target");
    target->playerIndex = 0;
    place(*target, Vec3{0.0f, 0.0f, 0.0f});
    SquadMember* sees = member("sees");
    place(*sees, Vec3{5.0f, 0.0f, 0.0f});
    SquadMember* dim = member("dim");
    place(*dim, Vec3{101.0f, 0.0f, 0.0f});
    dim->setPerception(90);
    SquadMember* blind = member("blind");
    place(*blind, Vec3{150.0f, 0.0f, 0.0f});

    const EntityHandle t(target);
    struct Case {
        const char* what;
        std::vector<SquadMember*> squad;
        bool senseDead;
        int32_t answer;
    };
    // The answers are not ranked by size: 0 is unseen, 1 is fully seen and 2 is dimly seen. The
    // best answer is thus 1, then 2, then 0, and simply taking the largest would let dim sight
    // beat full sight.
    const Case cases[] = {
        {"nobody", {}, false, 0},
        {"too far", {blind}, false, 0},
        {"dimly", {blind, dim}, false, 2},
        {"fully beats dimly", {dim, sees, blind}, false, 1},
        {"dead members do not look when asked", {dim, sees}, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sight answers are kept per pair of entities. Without this, a case could be answered from
        // what an earlier one left behind, although who is alive has changed.
        world.sightCache.entries.clear();
        human().members.clear();
        for (SquadMember* m : c.squad) human().members.push_back(EntityHandle(m));
        sees->alive = !c.senseDead;
        EXPECT_EQ(human().canSeeEntity(t, c.senseDead), c.answer);
        // The render pass asks the same, dead members looking too.
        EXPECT_EQ(world.canSeeEntity(&human(), *target), c.senseDead ? 1 : c.answer);
    }
    // A dead target is unseen when only the living count.
    target->alive = false;
    // The squad is still that of the last case, dim and the dead sees. With the flag set, the dead
    // target alone settles the answer as 0; without it, the dead member looks at the dead target
    // and sees it fully.
    EXPECT_EQ(human().canSeeEntity(t, true), 0);
    EXPECT_EQ(human().canSeeEntity(t, false), 1);
}

// Drawing asks on one peer only and at its own pace: what the screen asks
// makes or remakes no entry of the game's sight cache, which the brains'
// questions answer from, so a game with a window and its headless replay
// see alike. A current answer of the game's cache is what the screen shows.
TEST_F(PlayersTest, TheScreensSightQuestionsLeaveTheGamesSightCacheAsItWas) {
    SquadMember* target = member("target");
    target->playerIndex = 0;
    place(*target, Vec3{0.0f, 0.0f, 0.0f});
    SquadMember* sees = member("sees");
    place(*sees, Vec3{5.0f, 0.0f, 0.0f});
    human().members.clear();
    human().members.push_back(EntityHandle(sees));
    world.sightCache.entries.clear();
    EXPECT_EQ(world.canSeeEntity(&human(), *target), 1);
    // The third argument marks a question from the screen. It gets the same answer as the game's
    // own question below, but leaves no entry behind.
    EXPECT_EQ(human().canSeeEntity(EntityHandle(target), true, true), 1);
    EXPECT_TRUE(world.sightCache.entries.empty());
    // The game's own question makes its entry as it would have without a screen.
    EXPECT_EQ(human().canSeeEntity(EntityHandle(target), true), 1);
    ASSERT_EQ(world.sightCache.entries.size(), 1u);
    // A current entry of the game's (here: blocked) is read, not remade.
    SightEntry& e = *world.sightCache.entries.tryEmplace(SightCache::pairKey(sees->selfHandle, target->selfHandle)).first;
    // Nothing stands between the two, so a fresh look would answer 1. Marking the kept entry as
    // blocked makes it disagree, and an answer other than 1 can only come from the cache.
    e.unblocked = 0;
    const uint32_t until = e.validUntil;
    EXPECT_NE(world.canSeeEntity(&human(), *target), 1);
    EXPECT_EQ(e.unblocked, 0);
    EXPECT_EQ(e.validUntil, until);
    // A stale one is left for the game to remake.
    e.validUntil = 0;
    world.tickTime = 10.0f;
    EXPECT_EQ(world.canSeeEntity(&human(), *target), 1);
    EXPECT_EQ(e.validUntil, 0u);
    EXPECT_EQ(e.unblocked, 0);
}

// ---- Quantities ----

TEST_F(PlayersTest, MemberQuantitiesSumAndHitPointsAverageSigned) {
    const Zone anywhere = world.findZone(String("Anywhere"));
    struct Case {
        const char* what;
        QuantityType q;
        std::vector<int32_t> values;
        int32_t answer;
    };
    // Hit points are averaged by whole-number division towards zero: 61 / 3 gives 20, and -15 / 2
    // gives -7, not -8. The sum has to stay signed for that. The same three values under another
    // field give the plain sum 61, and an empty squad answers 0 without dividing.
    const Case cases[] = {
        {"hit points average", query("Attribute", "hitPoints"), {30, 20, 11}, 20},
        {"a negative average stays negative", query("Attribute", "hitPoints"), {-5, -10}, -7},
        {"other fields sum", query("Skill", "sneak"), {30, 20, 11}, 61},
        {"posture kinds sum", query("Unconcious"), {1, 0, 1}, 2},
        {"an empty squad", query("Attribute", "hitPoints"), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        human().members.clear();
        for (int32_t v : c.values) {
            SquadMember* m = member("m");
            m->value = v;
            human().members.push_back(EntityHandle(m));
        }
        EXPECT_EQ(human().evaluateQuantity(c.q, anywhere), c.answer);
    }
}

TEST_F(PlayersTest, PlaceQuantitiesCountWithinTheZone) {
    Zone zone;
    zone.name = "Yard";
    zone.boxMin = Vec3{0.0f, 0.0f, 0.0f};
    zone.boxMax = Vec3{10.0f, 10.0f, 10.0f};
    const Zone anywhere = world.findZone(String("Anywhere"));
    human().killPositions = {{1.0f, 0.0f, 1.0f}, {20.0f, 0.0f, 1.0f}, {9.0f, 0.0f, 9.0f}};
    // This point lies exactly on the upper side of the zone in x and is not counted, while the
    // kills at y = 0, on the lower side, are.
    human().deathPositions = {{10.0f, 0.0f, 1.0f}};
    SquadMember* inside = member("inside");
    place(*inside, Vec3{2.0f, 0.0f, 2.0f});
    inside->alive = false;
    inside->selected = 1;
    SquadMember* outside = member("outside");
    place(*outside, Vec3{30.0f, 0.0f, 30.0f});
    outside->selected = 1;
    human().members = {EntityHandle(inside), EntityHandle(outside)};

    struct Case {
        const char* kind;
        int32_t inZone, everywhere;
    };
    // The two answers for Alive match by number only: in the zone it is the dead member that
    // counts, and everywhere it is the living one outside.
    const Case cases[] = {
        {"Kills", 2, 3},
        {"Deaths", 0, 1},
        // In a zone, the dead count as present.
        {"Alive", 1, 1},
        {"Selected", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(human().evaluateQuantity(query(c.kind), zone), c.inZone);
        EXPECT_EQ(human().evaluateQuantity(query(c.kind), anywhere), c.everywhere);
    }
    EXPECT_EQ(human().evaluateQuantity(query("Bravery"), anywhere), 0);
    EXPECT_TRUE(warnings.saw("Unknown quantity type Bravery"));
}

// Selection is each peer's interface state: with two humans the count is 0,
// with one it counts the selected members, and selecting changes no
// checksum either way.
TEST_F(PlayersTest, SelectedCountsOnlyWithOneHumanAndChangesNoChecksum) {
    ASSERT_GE(world.players.size(), 2u);
    const Zone anywhere = world.findZone(String("Anywhere"));
    SquadMember* a = member("a");
    SquadMember* b = member("b");
    SquadMember* c = member("c");
    a->selected = b->selected = 1;
    human().members = {EntityHandle(a), EntityHandle(b), EntityHandle(c)};
    struct Case {
        std::vector<size_t> humans;
        bool multiplayer;
        int32_t selected;
    };
    // What matters is how many humans there are, not whose squad is asked: with only player 0
    // human, the squad of player 1 still counts its two selected members.
    const Case cases[] = {
        {{}, false, 2},
        {{1}, false, 2},
        {{0}, false, 2},
        {{0, 1}, true, 0},
    };
    QuantityType memberQuery;
    memberQuery.type = "Selected";
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.humans.size() << " humans");
        for (Player& p : world.players) p.human = 0;
        for (size_t i : k.humans) world.players[i].human = 1;
        EXPECT_EQ(world.isMultiplayer(), k.multiplayer);
        EXPECT_EQ(human().evaluateQuantity(query("Selected"), anywhere), k.selected);

        std::vector<uint32_t> before, after;
        world.entityChecksums(before);
        // The selection moves from a to c, so its size stays 2 while its members differ. It is put
        // back after the second checksum, because the next case expects a and b.
        c->selected = 1;
        a->selected = 0;
        world.entityChecksums(after);
        a->selected = 1;
        c->selected = 0;
        EXPECT_EQ(before, after);
        // Two empty lists would also be equal, so this makes sure that there was something to
        // compare.
        EXPECT_FALSE(before.empty());
    }
}

// ---- Records ----

TEST_F(PlayersTest, PlayerRecordRoundTripsWithTheControllerIndexFirst) {
    Player& p = human();
    p.sideName = "Red";
    p.mode = Player::SquadMode;
    p.startPosition = Vec3{1.5f, 2.0f, -3.0f};
    p.spare = 77;
    // The constructor takes the stamp first and the index second, while the record holds the index
    // first. Four different bytes make the order visible: 0x0405 then 0x0203, each low byte first,
    // gives 05 04 03 02.
    p.controller = EntityHandle(0x0203, 0x0405);
    p.team = 6;
    p.groups[3].defined = 1;
    p.groups[3].memberBits = {true, false, true};
    const std::string bytes = writtenBy([&](BOStream& out) { EXPECT_TRUE(p.write(out)); });
    // Header (11), name (7), mode (4), position (12), spare (4), then the handle.
    ASSERT_GT(bytes.size(), 42u);
    // The literal is split because \0 followed directly by a digit would be read as one octal
    // escape. The header takes 8 letters, a NUL, the version digit and a NUL, which makes 11; the
    // byte after it is the length of the name.
    EXPECT_EQ(bytes.substr(0, 12), std::string("<Player>\0" "4\0", 11) + "\x03");
    EXPECT_EQ(bytes.substr(38, 4), std::string("\x05\x04\x03\x02", 4));

    Player back;
    EXPECT_TRUE(readFrom(back, bytes));
    EXPECT_EQ(std::string(back.sideName.c_str()), "Red");
    EXPECT_EQ(back.mode, Player::SquadMode);
    EXPECT_EQ(back.startPosition.z, -3.0f);
    EXPECT_EQ(back.spare, 77);
    EXPECT_EQ(back.controller, p.controller);
    EXPECT_EQ(back.team, 6);
    EXPECT_EQ(back.groups[3].memberBits, p.groups[3].memberBits);
    EXPECT_EQ(back.groups[3].defined, 1);
    EXPECT_EQ(back.groups[0].defined, 0);

    // Version 1 stops after the spare value.
    const std::string v1 = writtenBy([&](BOStream& out) {
        TagHeader(String("<Player>"), 1).write(out);
        out << String("Old") << int32_t(1) << 1.0f << 2.0f << 3.0f << int32_t(5);
    });
    Player old;
    // These are set beforehand to show what an old record does to fields it does not hold: the
    // Controller handle is cleared, but the team and groups keep their values.
    old.team = 4;
    old.groups[0].defined = 1;
    old.controller = EntityHandle(9, 9);
    EXPECT_TRUE(readFrom(old, v1));
    EXPECT_EQ(std::string(old.sideName.c_str()), "Old");
    EXPECT_TRUE(old.controller.isNull());
    EXPECT_EQ(old.team, 4);
    EXPECT_EQ(old.groups[0].defined, 1);

    // A wrong tag reads nothing more.
    std::string wrong = bytes;
    wrong[1] = 'Q';
    Player refused;
    EXPECT_FALSE(readFrom(refused, wrong));
    EXPECT_TRUE(refused.sideName.isEmpty());
    // Cut short inside the groups.
    EXPECT_FALSE(readFrom(refused, bytes.substr(0, bytes.size() - 3)));
}

// A control mode is 0 to 3 and a team 0 to 8; a record with any other
// fails and leaves the player as reset left it.
TEST_F(PlayersTest, PlayerRecordRefusesAControlModeOrTeamOutsideItsRange) {
    // Both sides of each limit are tried. The team is unsigned, so 0xFFFF stands in for what would
    // be a negative number.
    struct Case {
        int32_t mode;
        uint16_t team;
        bool reads;
    } cases[] = {{0, 2, true}, {3, 8, true}, {-1, 2, false}, {4, 2, false},
                 {9, 2, false}, {INT32_MIN, 2, false}, {1, 9, false}, {1, 0xFFFF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " team " + std::to_string(c.team));
        const std::string bytes = writtenBy([&](BOStream& out) {
            // A version 3 record ends with the team, with no groups after it, so the cases that
            // succeed also show that this shorter form is still read.
            TagHeader(String("<Player>"), 3).write(out);
            out << String("Blue") << c.mode << 1.0f << 2.0f << 3.0f << int32_t(5) << uint16_t(7) << uint16_t(8)
                << c.team;
        });
        Player p;
        EXPECT_EQ(readFrom(p, bytes), c.reads);
        // A refused record leaves nothing half done: with mode 1 and team 9 the mode, spare value
        // and handle were all acceptable, yet none of them remains in the player.
        EXPECT_EQ(p.mode, c.reads ? c.mode : Player::Disabled);
        EXPECT_EQ(p.spare, c.reads ? 5 : 0);
        EXPECT_EQ(p.controller, c.reads ? EntityHandle(8, 7) : EntityHandle());  // index 7, stamp 8
        if (c.reads) {
            EXPECT_EQ(p.team, c.team);
        }
    }
}

TEST_F(PlayersTest, GroupHeaderVersion1ReadsAsDefined) {
    const std::string v1 = writtenBy([&](BOStream& out) {
        TagHeader(String("<Group Header>"), 1).write(out);
        // Three members with one byte each; any value other than 0 counts as set, so 1, 0, 2 reads
        // as true, false, true. This version holds no defined flag, which is why the reader has to
        // supply it.
        out << uint32_t(3) << uint8_t(1) << uint8_t(0) << uint8_t(2);
    });
    PlayerGroup g;
    EXPECT_TRUE(readFrom(g, v1));
    EXPECT_EQ(g.memberBits, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(g.defined, 1);

    // A count the bytes left cannot hold is refused before anything is sized.
    const std::string huge = writtenBy([&](BOStream& out) {
        TagHeader(String("<Group Header>"), 2).write(out);
        out << uint32_t(0xFFFFFFF0u) << uint8_t(1);
    });
    PlayerGroup h;
    EXPECT_FALSE(readFrom(h, huge));
    EXPECT_TRUE(h.memberBits.empty());
}

// ---- Teams ----

class TeamsTest : public PlayersTest {
protected:
    // Players 0 to 3 on teams 1, 2, 2 and 3, each with one member answering
    // the value.
    TeamsTest() {
        world.players.resize(4);
        const int32_t teams[] = {1, 2, 2, 3};
        const int32_t values[] = {5, 40, 31, 8};
        for (int32_t i = 0; i < 4; ++i) {
            Player& p = world.players[size_t(i)];
            p.team = uint16_t(teams[i]);
            SquadMember* m = member("m");
            // member() assigns everyone to player 1, so the owner has to be corrected for each of
            // the four.
            m->playerIndex = i;
            m->value = values[i];
            p.members = {EntityHandle(m)};
        }
    }
};

TEST_F(TeamsTest, TeamQuantitiesSumOverPlayersAndAverageHitPoints) {
    const Zone anywhere = world.findZone(String("Anywhere"));
    // Team 2 is made up of players 1 and 2: 40 + 31 = 71, and 71 / 2 is cut to 35. The next check
    // asks for another field and gets the sum itself. Team 5 has no players and answers 0 in both
    // ways.
    EXPECT_EQ(world.teams[2].quantity(query("Attribute", "hitPoints"), anywhere), 35);
    EXPECT_EQ(world.teams[2].quantity(query("Stat", "luck"), anywhere), 71);
    EXPECT_EQ(world.teams[5].quantity(query("Attribute", "hitPoints"), anywhere), 0);
    EXPECT_EQ(world.teams[5].quantity(query("Alive"), anywhere), 0);
    // A team outside the World's belongs to no one.
    Team loose;
    loose.name = "Loose";
    EXPECT_EQ(loose.quantity(query("Stat", "luck"), anywhere), 0);
}

TEST_F(TeamsTest, TeamRecordRoundTripsAndRefusesAnotherTag) {
    Team t;
    t.name = "Raiders";
    t.inUse = 0;
    const std::string bytes = writtenBy([&](BOStream& out) { EXPECT_TRUE(t.write(out)); });
    EXPECT_EQ(bytes.substr(0, 9), std::string("<Team>\0" "1\0", 9));
    Team back;
    EXPECT_TRUE(readFrom(back, bytes));
    EXPECT_EQ(std::string(back.name.c_str()), "Raiders");
    EXPECT_EQ(back.inUse, 0);

    std::string wrong = bytes;
    wrong[1] = 'X';
    // Set to 0 so that the 1 found afterwards must come from the failed read, which puts the team
    // back to its starting state and also drops the name read before.
    back.inUse = 0;
    EXPECT_FALSE(readFrom(back, wrong));
    EXPECT_EQ(back.inUse, 1);
    EXPECT_TRUE(back.name.isEmpty());
}

TEST_F(TeamsTest, AttacksWorsenOneCurrentRelation) {
    struct Case {
        const char* what;
        int8_t before;
        uint8_t amount;
        int8_t after;
    };
    // A relation above 3 is halved before the amount is taken off: 8 becomes 4, and less 2 leaves
    // 2, whereas taking off first would give 3. The result is then held between -10 and 10, so -7
    // less 5 stops at -10 and 100 halves to 50 and ends at 10.
    const Case cases[] = {
        {"friends halve first", 8, 2, 2},
        {"clamped at -10", -7, 5, -10},
        {"3 is not halved", 3, 1, 2},
        {"4 halves to 2", 4, 0, 2},
        {"clamped at 10", 100, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Player 0 (team 1) attacks player 3 (team 3): team 3's row toward team 1.
        world.currentRelations[3][1] = c.before;
        int8_t expected[World::teamCount][World::teamCount];
        // The whole table is copied and one cell changed, so the comparison also shows that the
        // opposite direction, team 1 towards team 3, and all other pairs stay as they were.
        std::memcpy(expected, world.currentRelations, sizeof expected);
        int8_t target[World::teamCount][World::teamCount];
        std::memcpy(target, world.targetRelations, sizeof target);
        expected[3][1] = c.after;
        world.worsenRelation(0, 3, c.amount);
        EXPECT_EQ(std::memcmp(expected, world.currentRelations, sizeof expected), 0);
        EXPECT_EQ(std::memcmp(target, world.targetRelations, sizeof target), 0);
    }
    EXPECT_FALSE(warnings.saw("Illegal player index"));

    struct Bad {
        int32_t a, b;
    };
    // There are four players, so 4 is the first index past the end. It is tried in both positions,
    // and -1 covers the lower side; each time the table must stay untouched.
    for (const Bad bad : {Bad{4, 0}, Bad{0, 4}, Bad{-1, 1}}) {
        warnings.clear();
        int8_t before[World::teamCount][World::teamCount];
        std::memcpy(before, world.currentRelations, sizeof before);
        world.worsenRelation(bad.a, bad.b, 3);
        EXPECT_TRUE(warnings.saw("Illegal player index")) << bad.a << " " << bad.b;
        EXPECT_EQ(std::memcmp(before, world.currentRelations, sizeof before), 0);
    }
}

}  // namespace
