// The squad member's sentry on real actors, weapons and the combat rules:
// the squad sorting that makes it, its state and stream, the scan in both
// modes, the user order, readying the weapon, the attacker list and firing
// back through the World's ticks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/entity/estream_test_util.h"
#include "tests/model/entity/usable/usable_kit.h"
#include "model/core/combat.h"
#include "tests/model/entity/actor/actor_damage_kit.h"
#include "model/entity/ai/sentry_ai.h"
#include "tools/path_routes.h"

namespace sentry_ai_test {
namespace {

using world_test::RecordingHandler;

// Player 1 is the squad (team 1), player 2 its enemies (team 2); player 3 a
// neutral side. Each squad member gets its sentry the way the game gives
// it: through the squad sorting.
class SentryTest : public actor_damage::DamageTest {
protected:
    void SetUp() override {
        DamageTest::SetUp();
        world.players.resize(4);
        world.players[3].team = 3;
        world.players[3].mode = Player::ControllerMode;
        world.currentRelations[1][2] = world.currentRelations[2][1] = -5;
        world.tickTime = 10.0f;
        guard = squadMember(0.0f, 0.0f);
        sentry = sentryOf(*guard);
        ASSERT_NE(sentry, nullptr);
        sentry->mode = SentryAI::Aggressive;
    }

    // A single-shot firearm of the range; with a calibre it holds up to 12
    // rounds, loaded ones in its magazine.
    Weapon* firearm(float range, const char* calibre = "None", int32_t loaded = 0) {
        Weapon* w = gun();
        WeaponMode& m = w->modes[0];
        m.enable = 1;
        m.rangeClass = range < 3.0f ? "Hand2Hand" : "Long";
        m.maximumRange = range;
        m.ammoUsage = range < 3.0f ? 0 : 1;
        m.actionCost = range < 3.0f ? "Melee" : "Ranged Single";
        m.animationName = range < 3.0f ? "Slash" : "Single";
        w->calibreName = calibre;
        w->magazineCapacity = std::string(calibre) == "None" ? 0 : 12;
        if (loaded > 0) w->magazine = rounds(calibre, loaded)->selfHandle;
        return w;
    }
    static void skill(Actor& a, int32_t index, int32_t value) {
        a.attributes.recombine();
        a.attributes.derivedBase.skills[index] += value - a.attributes.current.skills[index];
        a.attributes.recombine();
    }
    // At ease: able to act and to start an attack.
    static void ready(Actor& a) { a.playAnimation(String("Breathe"), String()); }

    // A squad member at (x, z) with a loaded pistol (range 20) and a sure aim.
    Actor* squadMember(float x, float z) {
        Actor* a = fighter(1, x, z);
        a->itemType = "ZEM";  // a body with art for every weapon
        skill(*a, Skills::smallGuns, 100);
        skill(*a, Skills::meleeWeapons, 100);
        a->equipped[Actor::Hand1] = firearm(20.0f, "9mm", 6)->selfHandle;
        ready(*a);
        world.players[1].addMember(a->selfHandle);
        world.players[1].sortMembers();
        return a;
    }
    Actor* member(int32_t player, float x, float z) {
        Actor* a = fighter(player, x, z);
        world.players[size_t(player)].members.push_back(a->selfHandle);
        ready(*a);
        return a;
    }
    Actor* enemy(float x, float z) { return member(2, x, z); }
    SentryAI* sentryOf(Actor& a) { return dynamic_cast<SentryAI*>(world.entityFromHandle(a.attached)); }

    // One think of the sentry at the time.
    void thinkAt(float t) {
        world.tickTime = t;
        sentry->think();
    }
    bool firingAt(Actor& shooter, Entity& target) {
        return shooter.currentAction == "Attack" && shooter.outgoingMessage.target == target.selfHandle;
    }
    bool facing(Actor& a, Entity& target) {
        const Vec3 toward = (target.position - a.position).normalized();
        return std::abs(a.facing().x - toward.x) < 1e-4f && std::abs(a.facing().z - toward.z) < 1e-4f;
    }
    // Whether a move was started, and where it was sent (its goal in world
    // units, as the move put it in quarter units).
    static bool walking(Actor& a) { return a.path != nullptr; }
    static Vec3 sentTo(Actor& a) {
        const Integer3& g = a.path->goal;
        return Vec3(float(g.x) * 0.25f - a.centreOffset.x, float(g.y) * 0.25f - a.centreOffset.y,
                    float(g.z) * 0.25f - a.centreOffset.z);
    }
    int32_t alerts(Actor& a) {
        int32_t n = 0;
        for (const std::string& c : handler.calls) n += c == "memberChanged " + RecordingHandler::h(a.selfHandle);
        return n;
    }
    Weapon& activeWeapon(Actor& a) {
        EntityHandle h = a.activeWeapon();
        return *dynamic_cast<Weapon*>(world.entityFromHandle(h));
    }
    // A wall (world units) across the line x0..x1, z0..z1, above the eyes.
    void wall(float x0, float z0, float x1, float z1) {
        ASSERT_NE(route_table::placeBlock(world.map, MapBox{int32_t(x0 * 4), 4, int32_t(z0 * 4), int32_t(x1 * 4), 24,
                                                            int32_t(z1 * 4)}),
                  nullptr);
    }

    Actor* guard = nullptr;
    SentryAI* sentry = nullptr;
};

// ---------------------------------------------------------------------------
// Making, state and stream

TEST_F(SentryTest, SquadSortingLinksAFreshSentryWithItsResetValues) {
    EXPECT_EQ(sentry->attached, guard->selfHandle);
    EXPECT_TRUE(sentry->isSentry());
    EXPECT_EQ(std::string(sentry->getClassType().name().c_str()), "SentryAI");
    EXPECT_EQ(sentry->getClassType().flags(), 6);
    // Sorting again keeps the sentry a member has.
    world.players[1].sortMembers();
    EXPECT_EQ(sentryOf(*guard), sentry);

    SentryAI* fresh = SentryAI::create();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->sentryMode(), 0);
    EXPECT_EQ(fresh->sentryAccuracy(), 33);
    EXPECT_EQ(std::string(fresh->location.c_str()), "None");
    EXPECT_EQ(fresh->repathTime, 0.0f);
    EXPECT_EQ(fresh->scanTime, 0.0f);
    EXPECT_TRUE(fresh->target.isNull());
    EXPECT_TRUE(fresh->userTarget.isNull());
    // The first think within a second, one draw spread.
    EXPECT_GE(fresh->nextEngineThink, 10.0f);
    EXPECT_LT(fresh->nextEngineThink, 11.0f);
    fresh->destroy();
}

// The scheduler reads a think time of 0 as none: a think due at tick time 0
// comes at the next tick instead of never.
TEST_F(SentryTest, AThinkDueAtTheFirstTickIsNotLost) {
    world.tickTime = 0.0f;
    uint32_t seed = 0;
    while (Random(seed).draw() != 0) ++seed;  // the reset's jitter draws 0
    world.randomState.setSeed(seed);
    SentryAI* fresh = SentryAI::create();
    ASSERT_NE(fresh, nullptr);
    EXPECT_GT(fresh->nextEngineThink, 0.0f);
    EXPECT_LE(fresh->nextEngineThink, 0.07f);
    fresh->destroy();
    // A hit and an order want a think at once.
    sentry->onSentryDamage(EntityHandle());
    EXPECT_GT(sentry->nextEngineThink, 0.0f);
    EXPECT_LE(sentry->nextEngineThink, 0.07f);
    sentry->nextEngineThink = 5.0f;
    sentry->setSentryTarget(guard->selfHandle, String());
    EXPECT_GT(sentry->nextEngineThink, 0.0f);
    EXPECT_LE(sentry->nextEngineThink, 0.07f);
}

TEST_F(SentryTest, StreamKeepsTheFieldsButNotTheAttackers) {
    Actor* foe = enemy(0.0f, 6.0f);
    sentry->setSentryAccuracy(70);
    sentry->setSentryTarget(foe->selfHandle, String("Head"));
    sentry->target = foe->selfHandle;
    sentry->repathTime = 12.5f;
    sentry->scanTime = 10.5f;
    sentry->attackers = {foe->selfHandle};
    const std::string bytes = usable_test::recordOf(*sentry, false);
    std::vector<std::string> names;
    for (const auto& k : estream_test::parse(bytes)) names.push_back(k.name);
    // "Internal Name" and "EntPath" hold their defaults and are not written.
    const std::vector<std::string> expected{"Display Name", "Item Type", "Attached",      "NextGameThink",
                                            "repathTime",   "scanTime",  "mode",          "accuracy",
                                            "location",     "currentTarget", "userTarget", "esbin"};
    EXPECT_EQ(names, expected);

    SentryAI* copy = SentryAI::create();
    ASSERT_TRUE(usable_test::readRecord(*copy, bytes, false));
    EXPECT_EQ(copy->attached, guard->selfHandle);
    EXPECT_EQ(copy->nextEngineThink, sentry->nextEngineThink);
    EXPECT_EQ(copy->repathTime, 12.5f);
    EXPECT_EQ(copy->scanTime, 10.5f);
    EXPECT_EQ(copy->mode, SentryAI::Aggressive);
    EXPECT_EQ(copy->accuracy, 70);
    EXPECT_EQ(std::string(copy->location.c_str()), "Head");
    EXPECT_EQ(copy->target, foe->selfHandle);
    EXPECT_EQ(copy->userTarget, foe->selfHandle);
    EXPECT_TRUE(copy->attackers.empty());
    copy->destroy();
}

TEST_F(SentryTest, AMissingFieldReadsAsItsStreamDefault) {
    // The stream's defaults are not the reset values: the times 3.0 and
    // 0.5, no location.
    SentryAI* copy = SentryAI::create();
    ASSERT_TRUE(usable_test::readRecord(*copy, estream_test::record({}), false));
    EXPECT_EQ(copy->repathTime, 3.0f);
    EXPECT_EQ(copy->scanTime, 0.5f);
    EXPECT_EQ(copy->mode, 0);
    EXPECT_EQ(copy->accuracy, 33);
    EXPECT_TRUE(copy->location.empty());
    EXPECT_TRUE(copy->attached.isNull());
    // Without a think time it thinks at the next tick.
    EXPECT_GT(copy->nextEngineThink, 0.0f);
    EXPECT_LE(copy->nextEngineThink, 10.0f);
    copy->destroy();
}

TEST_F(SentryTest, ModesOutsideTheThreeAreRefused) {
    using estream_test::key;
    using estream_test::le32;
    // Each way in starts from mode 1: the setter, the member's command
    // (a 29-bit value) and a saved record.
    struct Case {
        const char* name;
        int32_t value;
        int32_t bySetter;
        int32_t byCommand;
        int32_t byFile;
    } cases[] = {
        {"off", 0, 0, 0, 0},           {"defensive", 1, 1, 1, 1},  {"aggressive", 2, 2, 2, 2},
        {"three", 3, 1, 1, 0},         {"minus one", -1, 1, 1, 0}, {"huge", 0x7FFFFFFF, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sentry->mode = SentryAI::Defensive;
        sentry->setSentryMode(c.value);
        EXPECT_EQ(sentry->sentryMode(), c.bySetter);

        sentry->mode = SentryAI::Defensive;
        CommandRecord command = CommandRecord::make(CommandRecord::SentryMode, guard->selfHandle);
        command.setValue(uint32_t(c.value));
        guard->executeCommand(command);
        EXPECT_EQ(sentry->sentryMode(), c.byCommand);

        SentryAI* copy = SentryAI::create();
        copy->mode = SentryAI::Defensive;
        ASSERT_TRUE(usable_test::readRecord(*copy, estream_test::record({key("mode", KindInt, le32(uint32_t(c.value)))}),
                                            false));
        EXPECT_EQ(copy->sentryMode(), c.byFile);
        copy->destroy();
    }
    // Accuracy is kept as given, whatever it is.
    for (int32_t a : {-5, 0, 100, 250}) {
        sentry->setSentryAccuracy(a);
        EXPECT_EQ(sentry->sentryAccuracy(), a);
    }
    CommandRecord command = CommandRecord::make(CommandRecord::SentryAccuracy, guard->selfHandle);
    command.setValue(70);
    guard->executeCommand(command);
    EXPECT_EQ(sentry->sentryAccuracy(), 70);
}

TEST_F(SentryTest, ThePlayersAttackOrderBecomesTheUserTarget) {
    Actor* foe = enemy(0.0f, 15.0f);
    skill(*guard, Skills::smallGuns, 30);  // no chance at that distance
    activeWeapon(*guard).modes[0].canCallShot = 1;
    activeWeapon(*guard).targeted = 1;
    CommandRecord order = CommandRecord::make(CommandRecord::Attack, guard->selfHandle);
    order.setSubject(foe->selfHandle);
    order.setValue(uint32_t(Tables::bodyLocationIndex(String("Head"))));
    guard->executeCommand(order);
    EXPECT_EQ(sentry->userTarget, foe->selfHandle);
    EXPECT_EQ(std::string(sentry->location.c_str()), "Head");
    // An order kept from the sentry leaves it alone.
    sentry->clearSentryTarget();
    order.setFlag(CommandRecord::noSentryBit, true);
    guard->clearOrders(true);
    ready(*guard);
    guard->executeCommand(order);
    EXPECT_TRUE(sentry->userTarget.isNull());
}

// ---------------------------------------------------------------------------
// When it stays idle

TEST_F(SentryTest, IdleWhenOffTurnBasedBusyOrUnderWay) {
    Actor* foe = enemy(0.0f, 6.0f);
    struct Case {
        const char* name;
        int32_t mode;
        int32_t realTime;
        const char* action;
    } cases[] = {
        {"off", SentryAI::Off, 1, "Breathe"},
        {"turn-based", SentryAI::Aggressive, 0, "Breathe"},
        {"busy attacking", SentryAI::Aggressive, 1, "Attack"},
        {"walking", SentryAI::Aggressive, 1, "Walk"},
    };
    float t = 20.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sentry->mode = c.mode;
        world.realTime = c.realTime;
        guard->playAnimation(String(c.action), String());
        guard->outgoingMessage = CombatMessage();
        guard->orientation = Matrix3();
        guard->orientation.lookAt(Vec3(1.0f, 0.0f, 0.0f));
        const Matrix3 before = guard->orientation;
        const float scan = sentry->scanTime;
        handler.calls.clear();
        thinkAt(t += 1.0f);
        EXPECT_EQ(sentry->scanTime, scan);  // no scan
        EXPECT_TRUE(sentry->target.isNull());
        EXPECT_TRUE(guard->outgoingMessage.target.isNull());  // no shot
        EXPECT_EQ(guard->orientation, before);                  // no turn
        EXPECT_EQ(sentry->nextEngineThink, t + 0.15f);          // still thinking
    }
    // Back in real time at ease, the same think fires.
    sentry->mode = SentryAI::Aggressive;
    world.realTime = 1;
    ready(*guard);
    thinkAt(t += 1.0f);
    EXPECT_TRUE(firingAt(*guard, *foe));
}

// A sentry that thinks no more (0) stays so in a saved game; a mission's
// record with 0 thinks at the next tick.
TEST_F(SentryTest, ASentryThatThinksNoMoreStaysAsleepInASavedGame) {
    sentry->nextEngineThink = 0.0f;
    for (const bool savedGame : {true, false}) {
        SCOPED_TRACE(savedGame ? "saved game" : "mission");
        ScopedFlag mode(worldSavedGame, savedGame);
        const std::string bytes = usable_test::recordOf(*sentry, false);
        SentryAI* copy = SentryAI::create();
        ASSERT_TRUE(usable_test::readRecord(*copy, bytes, false));
        if (savedGame)
            EXPECT_EQ(copy->nextEngineThink, 0.0f);
        else
            EXPECT_GT(copy->nextEngineThink, 0.0f);
        copy->destroy();
    }
}

TEST_F(SentryTest, ADeadMemberStopsItsSentry) {
    enemy(0.0f, 6.0f);
    guard->status_.hitPoints = 0;
    const float next = sentry->nextEngineThink;
    thinkAt(20.0f);
    EXPECT_EQ(sentry->nextEngineThink, next);
    EXPECT_EQ(sentry->scanTime, 0.0f);
}

// ---------------------------------------------------------------------------
// Aggressive: the nearest enemy in sight

TEST_F(SentryTest, AggressiveFiresAtTheNearestVisibleLivingEnemy) {
    Actor* hidden = enemy(-1.0f, 3.0f);      // behind a wall
    wall(-3.0f, 1.5f, 1.0f, 2.0f);
    Actor* dead = enemy(3.0f, 0.0f);
    dead->status_.hitPoints = 0;
    Actor* neutral = member(3, -3.0f, 0.0f);
    Actor* far = enemy(0.0f, 12.0f);
    Actor* near = enemy(8.0f, 0.0f);
    Actor* beyond = enemy(0.0f, 105.0f);
    (void)neutral, (void)beyond;
    thinkAt(20.0f);
    EXPECT_EQ(sentry->target, near->selfHandle);
    EXPECT_TRUE(firingAt(*guard, *near));
    EXPECT_EQ(sentry->scanTime, 20.5f);
    EXPECT_EQ(sentry->nextEngineThink, 20.075f);
    EXPECT_FALSE(firingAt(*guard, *far));
    EXPECT_FALSE(firingAt(*guard, *hidden));
}

TEST_F(SentryTest, NobodyInReachLeavesItLooking) {
    Actor* beyond = enemy(0.0f, 101.0f);
    thinkAt(20.0f);
    EXPECT_TRUE(sentry->target.isNull());
    EXPECT_FALSE(firingAt(*guard, *beyond));
    EXPECT_EQ(sentry->nextEngineThink, 20.15f);
    // The next scan waits half a second.
    beyond->position = Vec3(0.0f, 1.0f, 6.0f);
    beyond->updateMapBounds();
    thinkAt(20.3f);
    EXPECT_TRUE(sentry->target.isNull());
    thinkAt(20.6f);
    EXPECT_TRUE(firingAt(*guard, *beyond));
}

TEST_F(SentryTest, AccuracyIsTheLeastChanceItFiresAt) {
    Actor* foe = enemy(0.0f, 6.0f);
    skill(*guard, Skills::smallGuns, 60);
    const int32_t chance = Combat::hitChance(*guard, *foe).chance;
    ASSERT_GT(chance, 0);
    ASSERT_LT(chance, 95);
    // Held fire below the accuracy leaves it as it is; a refusal other than
    // the range (too few points) turns it to face the target.
    struct Case {
        const char* name;
        int32_t accuracy;
        float points;
        bool fires;
        bool turns;
    } cases[] = {
        {"one above the chance", chance + 1, 10.0f, false, false},
        {"the chance itself", chance, 10.0f, true, true},
        {"too few points", chance, 0.0f, false, true},
    };
    float t = 20.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(*guard);
        guard->status_.actionPoints = c.points;
        guard->outgoingMessage = CombatMessage();
        guard->orientation = Matrix3();
        guard->orientation.lookAt(Vec3(1.0f, 0.0f, 0.0f));
        guard->updateRotation();
        sentry->setSentryAccuracy(c.accuracy);
        thinkAt(t += 1.0f);
        EXPECT_EQ(sentry->target, foe->selfHandle);
        EXPECT_EQ(firingAt(*guard, *foe), c.fires);
        EXPECT_EQ(facing(*guard, *foe), c.turns);
    }
}

TEST_F(SentryTest, AnEmptyWeaponIsReloadedBeforeTheShot) {
    Actor* foe = enemy(0.0f, 6.0f);
    Weapon& pistol = activeWeapon(*guard);
    world.entityFromHandle(pistol.magazine)->destroy();
    pistol.magazine = EntityHandle();
    pack(*guard, rounds("9mm", 10), 10);
    thinkAt(20.0f);
    EXPECT_EQ(pistol.charges(), 10);
    EXPECT_TRUE(firingAt(*guard, *foe));
}

// ---------------------------------------------------------------------------
// Defensive: only those that hurt it

TEST_F(SentryTest, DefensiveReportsAnEnemyUntilItAttacks) {
    sentry->mode = SentryAI::Defensive;
    Actor* foe = enemy(0.0f, 8.0f);
    thinkAt(20.0f);
    EXPECT_EQ(alerts(*guard), 1);
    EXPECT_TRUE(sentry->target.isNull());
    EXPECT_TRUE(guard->outgoingMessage.target.isNull());

    // The enemy shoots: the hit goes through the member's damage intake.
    Weapon* rifle = firearm(30.0f);
    CombatMessage shot = hit(*foe, *guard, rifle, 1);
    guard->takeDamage(shot);
    ASSERT_EQ(sentry->attackers, std::vector<EntityHandle>{foe->selfHandle});
    EXPECT_EQ(sentry->nextEngineThink, 20.0f);
    ready(*guard);
    handler.calls.clear();
    thinkAt(20.6f);
    EXPECT_EQ(alerts(*guard), 0);
    EXPECT_TRUE(firingAt(*guard, *foe));
}

TEST_F(SentryTest, DefensiveFiresAtTheNearestVisibleAttacker) {
    sentry->mode = SentryAI::Defensive;
    Actor* far = enemy(0.0f, 12.0f);
    Actor* hidden = enemy(-1.0f, 3.0f);
    wall(-3.0f, 1.5f, 1.0f, 2.0f);
    Actor* near = enemy(6.0f, 0.0f);
    Actor* bystander = enemy(3.0f, 0.0f);  // nearer still, never attacked
    (void)bystander;
    for (Actor* a : {far, hidden, near}) sentry->onSentryDamage(a->selfHandle);
    thinkAt(20.0f);
    EXPECT_EQ(sentry->target, near->selfHandle);
    EXPECT_TRUE(firingAt(*guard, *near));
    EXPECT_EQ(alerts(*guard), 0);
}

// ---------------------------------------------------------------------------
// The squad's own fire

// A target the member chose itself (aggressive, or answering an attacker)
// is never fired at with a blast or a burst that could take in a friend: a
// gun with a single mode goes to it, a blast or a burst-only gun holds. The
// player's own order may take that risk.
TEST_F(SentryTest, ItsOwnChoiceNeverThrowsOrBurstsIntoAFriend) {
    Actor* foe = enemy(0.0f, 8.0f);
    Actor* mate = squadMember(1.0f, 8.0f);
    sentryOf(*mate)->mode = SentryAI::Off;
    Weapon& w = activeWeapon(*guard);
    const WeaponMode single = w.modes[0];
    WeaponMode burst = single;
    burst.spread = "Burst";
    burst.ammoUsage = 3;
    const Vec3 inMelee(1.0f, 1.0f, 8.0f), farAway(-20.0f, 1.0f, 0.0f);
    enum Gun { singleShot, grenade, burstOnly, burstAndSingle };
    struct Case {
        const char* name;
        Gun gun;
        Vec3 mateAt;
        int32_t mode;
        bool ordered;
        bool fires;
        int32_t usage;  // the rounds of the mode fired or held
    } cases[] = {
        {"a single shot beside a friend", singleShot, inMelee, SentryAI::Aggressive, false, true, 1},
        {"a blast round a friend", grenade, inMelee, SentryAI::Aggressive, false, false, 1},
        {"a blast round a friend, answering fire", grenade, inMelee, SentryAI::Defensive, false, false, 1},
        {"a blast clear of friends", grenade, farAway, SentryAI::Aggressive, false, true, 1},
        {"a burst-only gun past a friend", burstOnly, inMelee, SentryAI::Aggressive, false, false, 3},
        {"a burst past a friend goes single", burstAndSingle, inMelee, SentryAI::Aggressive, false, true, 1},
        {"a burst past a friend goes single, answering fire", burstAndSingle, inMelee, SentryAI::Defensive, false,
         true, 1},
        {"a burst clear of friends", burstAndSingle, farAway, SentryAI::Aggressive, false, true, 3},
        {"the player's order through a blast", grenade, inMelee, SentryAI::Aggressive, true, true, 1},
        {"the player's order through a burst", burstAndSingle, inMelee, SentryAI::Aggressive, true, true, 3},
    };
    float t = 20.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.damageRadius = c.gun == grenade ? 3.0f : 0.0f;
        w.modes[0] = c.gun == burstOnly ? burst : single;
        w.modes[1] = burst;
        w.modes[1].enable = c.gun == burstAndSingle;
        w.mode = c.gun == burstAndSingle ? 1 : 0;
        mate->position = c.mateAt;
        mate->updateMapBounds();
        world.sightCache = SightCache();
        sentry->clearSentryTarget();
        sentry->attackers.clear();
        sentry->mode = c.mode;
        if (c.mode == SentryAI::Defensive) sentry->onSentryDamage(foe->selfHandle);
        if (c.ordered) sentry->setSentryTarget(foe->selfHandle, String());
        sentry->scanTime = 0.0f;
        ready(*guard);
        guard->outgoingMessage = CombatMessage();
        thinkAt(t += 1.0f);
        EXPECT_EQ(firingAt(*guard, *foe), c.fires);
        EXPECT_EQ(guard->outgoingMessage.target.isNull(), !c.fires);
        EXPECT_EQ(w.currentMode().ammoUsage, c.usage);
        // Held, it faces the target: the player sees whom it waits for.
        if (!c.fires) {
            EXPECT_TRUE(facing(*guard, *foe));
        }
    }
}

// Rather than hold, an aggressive member fires at another enemy it can hit
// without harming a friend.
TEST_F(SentryTest, AnEnemyInMeleeWithAFriendGivesWayToAnother) {
    Actor* brawler = enemy(0.0f, 6.0f);
    Actor* mate = squadMember(1.0f, 6.0f);
    sentryOf(*mate)->mode = SentryAI::Off;
    Actor* clear = enemy(-7.0f, 0.0f);
    activeWeapon(*guard).damageRadius = 3.0f;
    thinkAt(20.0f);
    EXPECT_EQ(sentry->target, clear->selfHandle);
    EXPECT_TRUE(firingAt(*guard, *clear));
    EXPECT_FALSE(firingAt(*guard, *brawler));
}

TEST_F(SentryTest, TheAttackerListDropsTheDeadAndTheFarAtTheNextHit) {
    // Pistol range 20: reach 40 units (1600 squared); a range of 50 widens it.
    Actor* a = enemy(0.0f, 10.0f);
    Actor* b = enemy(0.0f, 30.0f);
    Actor* c = enemy(5.0f, 5.0f);
    struct Case {
        const char* name;
        float range;
        float bAt;      // b's distance when c hits
        bool aDead;
        std::vector<EntityHandle> after;
    } cases[] = {
        {"all near and alive", 20.0f, 30.0f, false, {a->selfHandle, b->selfHandle, c->selfHandle}},
        {"b beyond 40", 20.0f, 45.0f, false, {a->selfHandle, c->selfHandle}},
        {"b within a range of 50", 50.0f, 45.0f, false, {a->selfHandle, b->selfHandle, c->selfHandle}},
        {"a dead", 20.0f, 30.0f, true, {b->selfHandle, c->selfHandle}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sentry->attackers.clear();
        a->status_.hitPoints = 40;
        activeWeapon(*guard).modes[0].maximumRange = k.range;
        b->position = Vec3(0.0f, 1.0f, 30.0f);
        b->updateMapBounds();
        sentry->onSentryDamage(a->selfHandle);
        sentry->onSentryDamage(b->selfHandle);
        b->position = Vec3(0.0f, 1.0f, k.bAt);
        b->updateMapBounds();
        if (k.aDead) a->status_.hitPoints = 0;
        sentry->onSentryDamage(c->selfHandle);
        EXPECT_EQ(sentry->attackers, k.after);
    }
    // A repeated attacker is listed once; a dead one is not listed, and
    // every hit ends the player's order.
    sentry->setSentryTarget(a->selfHandle, String("Head"));
    sentry->onSentryDamage(c->selfHandle);
    EXPECT_EQ(sentry->attackers, (std::vector<EntityHandle>{b->selfHandle, c->selfHandle}));
    EXPECT_TRUE(sentry->userTarget.isNull());
    EXPECT_EQ(std::string(sentry->location.c_str()), "None");
    c->status_.hitPoints = 0;
    b->position = Vec3(0.0f, 1.0f, 90.0f);
    b->updateMapBounds();
    sentry->onSentryDamage(c->selfHandle);
    // Nothing is walked for a dead attacker: b stays though it is far.
    EXPECT_EQ(sentry->attackers, (std::vector<EntityHandle>{b->selfHandle, c->selfHandle}));
}

// ---------------------------------------------------------------------------
// The player's order

TEST_F(SentryTest, AUserTargetIsFiredAtWhateverItsChance) {
    Actor* foe = enemy(0.0f, 15.0f);
    Actor* nearer = enemy(4.0f, 0.0f);
    (void)nearer;
    skill(*guard, Skills::smallGuns, 30);
    activeWeapon(*guard).modes[0].canCallShot = 1;
    activeWeapon(*guard).targeted = 1;
    sentry->setSentryAccuracy(100);
    sentry->setSentryTarget(foe->selfHandle, String("Head"));
    EXPECT_EQ(sentry->nextEngineThink, 10.0f);
    thinkAt(20.0f);
    EXPECT_EQ(sentry->target, foe->selfHandle);
    EXPECT_TRUE(firingAt(*guard, *foe));
    EXPECT_EQ(guard->outgoingMessage.location, Tables::bodyLocationIndex(String("Head")));
}

TEST_F(SentryTest, TheAimedLocationFollowsTheWeapon) {
    Actor* foe = enemy(0.0f, 6.0f);
    Weapon& pistol = activeWeapon(*guard);
    struct Case {
        const char* name;
        bool aimed;
        const char* given;
        const char* kept;
        int32_t index;
    } cases[] = {
        {"aimed, no location", true, "", "Torso", 1},
        {"aimed, a location", true, "Left Leg", "Left Leg", 7},
        {"aimed, an unknown name", true, "Tail", "Tail", 0},
        {"not aimed", false, "Head", "", 0},
    };
    float t = 20.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(*guard);
        pistol.modes[0].canCallShot = c.aimed ? 1 : 0;
        pistol.targeted = c.aimed ? 1 : 0;
        sentry->setSentryTarget(foe->selfHandle, String(c.given));
        thinkAt(t += 1.0f);
        EXPECT_EQ(std::string(sentry->location.c_str()), c.kept);
        ASSERT_TRUE(firingAt(*guard, *foe));
        EXPECT_EQ(guard->outgoingMessage.location, c.index);
    }
}

TEST_F(SentryTest, AShortWeaponWalksToTheUserTargetAtMostEveryThreeSeconds) {
    Actor* foe = enemy(0.0f, 8.0f);
    guard->equipped[Actor::Hand1] = firearm(1.5f)->selfHandle;
    ready(*guard);
    sentry->setSentryTarget(foe->selfHandle, String());
    thinkAt(20.0f);
    ASSERT_TRUE(walking(*guard));
    EXPECT_LT((sentTo(*guard) - foe->position).length(), 0.5f);
    EXPECT_EQ(sentry->repathTime, 23.0f);
    EXPECT_FALSE(firingAt(*guard, *foe));
    struct Case {
        float t;
        bool walks;
    } cases[] = {{21.0f, false}, {22.9f, false}, {23.1f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        guard->stopMoving(true);
        ready(*guard);
        thinkAt(c.t);
        EXPECT_EQ(walking(*guard), c.walks);
    }
    // Within reach it strikes.
    guard->stopMoving(true);
    ready(*guard);
    foe->position = Vec3(0.0f, 1.0f, 1.5f);
    foe->updateMapBounds();
    thinkAt(24.0f);
    EXPECT_TRUE(firingAt(*guard, *foe));
}

TEST_F(SentryTest, AnUnusableWeaponSwapsHandsAndEndsTheOrder) {
    Actor* foe = enemy(0.0f, 6.0f);
    Weapon& pistol = activeWeapon(*guard);
    pistol.broken = 1;
    Weapon* spare = firearm(20.0f, "9mm", 6);
    guard->equipped[Actor::Hand2] = spare->selfHandle;
    sentry->setSentryTarget(foe->selfHandle, String());
    thinkAt(20.0f);
    EXPECT_EQ(guard->currentHand, 1);
    EXPECT_TRUE(sentry->userTarget.isNull());
    EXPECT_TRUE(firingAt(*guard, *foe));
    EXPECT_EQ(guard->outgoingMessage.weapon, spare->selfHandle);

    // Both broken: it swaps back and holds fire.
    spare->broken = 1;
    ready(*guard);
    guard->outgoingMessage = CombatMessage();
    sentry->setSentryTarget(foe->selfHandle, String());
    thinkAt(21.0f);
    EXPECT_EQ(guard->currentHand, 1);
    EXPECT_TRUE(sentry->userTarget.isNull());
    EXPECT_TRUE(guard->outgoingMessage.target.isNull());
}

// ---------------------------------------------------------------------------
// Through the World's ticks

TEST_F(SentryTest, AnAggressiveMemberFiresBackThroughTheTicks) {
    // The ticks' own clock: tick 200 is 14 s.
    world_test::ScriptedClient client;
    client.singleStep = 1;
    world.tick = 200;
    world.tickTime = 14.0f;
    sentry->nextEngineThink = 14.0f;
    Actor* foe = enemy(0.0f, 15.0f);  // in sight, too far for a 33% chance
    ASSERT_LT(Combat::hitChance(*guard, *foe).chance, 33);
    Weapon& pistol = activeWeapon(*guard);
    std::vector<int32_t> shotTicks;
    auto run = [&](int32_t ticks) {
        for (int32_t i = 0; i < ticks; ++i) {
            world_test::FixedClocks::realMs += 70;
            world.frame(world_test::FixedClocks::realMs, &client, nullptr);
            // Between breaths the member rests in a held idle from which no
            // attack starts; here every rest is a breath.
            if (guard->currentAction.isEmpty()) ready(*guard);
            if (!firingAt(*guard, *foe)) continue;
            shotTicks.push_back(int32_t(world.tick));
            // The shot leaves (the kit's sprite has no release step); the
            // points come back at once, so only the magazine limits it.
            guard->onSequenceRelease(Integer3{0, 0, 0});
            guard->outgoingMessage = CombatMessage();
            guard->refillActionPoints(true);
        }
    };
    run(20);
    EXPECT_TRUE(shotTicks.empty());
    EXPECT_TRUE(facing(*guard, *foe));

    // The enemy closes in and hits: the sentry fires back until the
    // magazine is empty.
    foe->position = Vec3(0.0f, 1.0f, 6.0f);
    foe->updateMapBounds();
    CombatMessage shot = hit(*foe, *guard, firearm(20.0f), 1);
    guard->takeDamage(shot);
    const int32_t hitTick = int32_t(world.tick);
    run(60);
    ASSERT_EQ(shotTicks.size(), 6u);
    EXPECT_GT(shotTicks.front(), hitTick);
    EXPECT_LE(shotTicks.front(), hitTick + 8);  // after the recoil
    EXPECT_EQ(pistol.charges(), 0);
    // Nothing to reload: it turned to its other (here empty) hand.
    EXPECT_EQ(guard->currentHand, 1);
}

}  // namespace
}  // namespace sentry_ai_test
