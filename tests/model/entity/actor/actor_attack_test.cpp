// Attacks from the attacker's side: the checks, starting an attack on an
// entity or a point, the release (pay, noise, fumbles, the muzzle light,
// thrown weapons, souring allies, sneaking), reloading, the noise of a
// fight, the dodge of a missed actor and the test that keeps a sneaker
// hidden. Real weapons, real actors and the real combat rules throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "actor_damage_kit.h"
#include "weapon_kit.h"
#include "tests/model/entity/estream_test_util.h"
#include "model/core/tables.h"
#include "model/entity/usable/combat_fx.h"
#include "model/entity/usable/light.h"
#include "model/entity/usable/weapon_light.h"
#include "morvane/file/string_file.h"

namespace actor_attack {
namespace {

using actor_damage::ListeningController;
using actor_damage::RecordingBrain;

// A brain the noise and the hiding test recognise: it answers the AI
// query, and the test sets its target and sleep.
class AttackBrain : public RecordingBrain {
public:
    bool isAI() override { return ai; }
    EntityHandle currentTarget() override { return target; }
    bool isSleeping() override { return asleep; }
    bool ai = true;
    bool asleep = false;
    EntityHandle target;
};

// An actor that writes down the sound events it plays.
class SoundingActor : public Actor {
public:
    void playSoundEvent(int32_t event) override { sounds.push_back(event); }
    std::vector<int32_t> sounds;
};

using weapon_kit::Mode;

const Mode pistolMode{};
const Mode knifeMode{.rangeClass = "Hand2Hand", .range = 1.5f, .usage = 0, .cost = "Melee", .animation = "Slash"};
const Mode rifleMode{.range = 30.0f};
const Mode grenadeMode{.rangeClass = "Thrown", .range = 30.0f, .usage = 0, .cost = "Throw", .animation = "Throw",
                       .projectile = true};
const Mode burstMode{.usage = 3, .spread = "Burst", .cost = "Ranged Burst", .animation = "Burst"};

class AttackTest : public actor_damage::DamageTest {
protected:
    void SetUp() override {
        DamageTest::SetUp();
        auto seqs = actor_motion::actorSequences();
        for (const char* s : {"StandRecoil", "StandDodgeOne", "StandDodgeTwo"}) seqs.push_back({s, {0, 1, 2}});
        data.write("actor.spr", actor_motion::actorSpriteBytes(seqs, 2, 9, 2));
        for (const char* key : {"CombatHit", "CombatHitTarget", "CombatMiss", "CombatMissTarget", "CombatCriticalMiss",
                                "CombatCriticalMissTarget", "CombatCriticalHitTarget", "CombatHitSelf",
                                "CombatCriticalHitSelf", "CombatAmountSingleDamage", "CombatAmountMultipleDamage",
                                "CombatAmountNoDamage"})
            language.combatText.insert(String(key), String(key));
        filter = options.game.messageFilter;
        options.game.messageFilter = 3;  // plain misses too
        hostile(-5);
        shooter = attacker(0.0f, 0.0f);
        victim = fighter(2, 0.0f, 6.0f);
        pistol = weapon(pistolMode, "9mm", 6);
        shooter->equipped[Actor::Hand1] = pistol->selfHandle;
        ready(*shooter);
    }
    // At ease: ready to attack, idle enough to dodge.
    static void ready(Actor& a) { a.playAnimation(String("Breathe"), String()); }

    void TearDown() override {
        options.game.messageFilter = filter;
        DamageTest::TearDown();
    }

    void hostile(int8_t r) {
        world.currentRelations[1][2] = r;
        world.currentRelations[2][1] = r;
    }

    // A squad member with the skills a fight needs, facing +z.
    Actor* attacker(float x, float z) {
        Actor* a = fighter(1, x, z);
        a->itemType = "ZEM";  // a body with art for every weapon
        return a;
    }

    // A current statistic that lasts through recombination.
    template <class Field>
    static void settle(Actor& a, Field field, int32_t value) {
        a.attributes.recombine();
        field(a.attributes.derivedBase) += value - field(a.attributes.current);
        a.attributes.recombine();
    }
    static void setSkill(Actor& a, int32_t skill, int32_t v) {
        settle(a, [skill](Attributes& x) -> int32_t& { return x.skills[skill]; }, v);
    }
    static void setStat(Actor& a, int32_t stat, int32_t v) {
        settle(a, [stat](Attributes& x) -> int32_t& { return x.stats[stat]; }, v);
    }

    // A weapon with one mode; loaded rounds go into a magazine of 12.
    static Weapon* weapon(const Mode& m, const char* calibre = "None", int32_t loaded = 0) {
        return weapon_kit::weapon(m, calibre, loaded);
    }

    // A brain-led listener of the other side at (x, z), facing the point,
    // whose controller records the events it is told.
    Actor* listener(float x, float z, const Vec3& facing) {
        Actor* a = fighter(2, x, z);
        auto* mind = world_test::make<AttackBrain>("brain");
        if (Entity* old = world.entityFromHandle(a->attached); old != world.nullEntity) old->destroy();
        a->attached = mind->selfHandle;
        auto* ears = world_test::make<ListeningController>("ears");
        mind->leader = ears->selfHandle;
        setStat(*a, Stats::perception, 10);
        world.players[2].members.push_back(a->selfHandle);
        a->orientation.lookAt((facing - a->position).normalized());
        a->updateRotation();
        return a;
    }
    AttackBrain& mindOf(Actor& a) { return *dynamic_cast<AttackBrain*>(world.entityFromHandle(a.attached)); }
    std::vector<GameEvent>& heard(Actor& a) {
        return dynamic_cast<ListeningController*>(world.entityFromHandle(mindOf(a).leader))->events;
    }

    int32_t loggedLines() {
        int32_t n = 0;
        for (const std::string& c : handler.calls) n += c.rfind("logMessage", 0) == 0;
        return n;
    }
    CombatMessage noise(Entity* w, const Vec3& aim, int32_t rounds = 0, Entity* target = nullptr) {
        CombatMessage m;
        m.attacker = shooter->selfHandle;
        m.weapon = w->selfHandle;
        m.target = target ? target->selfHandle : EntityHandle();
        m.aimPoint = aim;
        m.rounds = rounds;
        return m;
    }

    Actor* shooter = nullptr;
    Actor* victim = nullptr;
    Weapon* pistol = nullptr;
    int32_t filter = 0;
};

// ---------------------------------------------------------------------------
// Checks and starting

TEST_F(AttackTest, ChecksAskTheRulesWithTheActiveWeapon) {
    const Vec3 point(0.0f, 1.0f, 4.0f);
    EXPECT_EQ(shooter->checkAttackOn(victim->selfHandle),
              Combat::checkAttack(*shooter, *victim, victim->position, *pistol, String(), false, false));
    EXPECT_EQ(shooter->checkAttackAt(point),
              Combat::checkAttack(*shooter, *world.nullEntity, point, *pistol, String(), false, true));
    // Out of range, and busy: allow busy is false for both.
    victim->position = Vec3(0.0f, 1.0f, 40.0f);
    victim->updateMapBounds();
    EXPECT_TRUE(shooter->checkAttackOn(victim->selfHandle).failureBits & AttackCheck::outOfRange);
    shooter->playAnimation(String("Attack"), String());
    EXPECT_TRUE(shooter->checkAttackAt(point).failureBits & AttackCheck::badSequence);
}

TEST_F(AttackTest, RefusalsOfAnAttack) {
    // Busy: the attack on an entity is dropped silently, the one on a point
    // is answered.
    shooter->playAnimation(String("Attack"), String());
    EXPECT_EQ(shooter->aimAt(victim->selfHandle, 0), AttackCheck());
    EXPECT_TRUE(shooter->attack(Vec3(0.0f, 1.0f, 3.0f)).failureBits & AttackCheck::badSequence);

    // A broken weapon: reported once, all zeros, nothing started.
    ready(*shooter);
    watchReasons({"brokenItem"});
    pistol->broken = 1;
    EXPECT_EQ(shooter->aimAt(victim->selfHandle, 0), AttackCheck());
    EXPECT_EQ(reasonsFor(*shooter), std::vector<std::string>{"brokenItem"});
    EXPECT_TRUE(shooter->outgoingMessage.attacker.isNull());
    EXPECT_FALSE(shooter->currentAction == "Attack");
}

TEST_F(AttackTest, StartingFillsTheMessageAndPaysNothingYet) {
    shooter->position = Vec3(2.0f, 1.0f, 0.0f);
    const AttackCheck check = shooter->aimAt(victim->selfHandle, 2);
    ASSERT_EQ(check.failureBits, 0);
    const CombatMessage& m = shooter->outgoingMessage;
    EXPECT_EQ(m.attacker, shooter->selfHandle);
    EXPECT_EQ(m.target, victim->selfHandle);
    EXPECT_EQ(m.weapon, pistol->selfHandle);
    EXPECT_EQ(m.location, 2);
    EXPECT_EQ(m.rounds, 1);
    // Half the victim's 9 quarter units above its feet.
    EXPECT_EQ(m.aimPoint, Vec3(0.0f, 1.0f + 9 * 0.25f * 0.5f, 6.0f));
    EXPECT_EQ(shooter->currentAction, "Attack");
    EXPECT_EQ(shooter->actionPoints(), 10.0f);
    const Vec3 toward = (victim->position - shooter->position).normalized();
    EXPECT_NEAR(shooter->facing().x, toward.x, 1e-5f);
    EXPECT_NEAR(shooter->facing().z, toward.z, 1e-5f);
}

TEST_F(AttackTest, RoundsAreTheLoadedShareOfTheUsage) {
    struct Case {
        const char* name;
        Mode mode;
        const char* calibre;
        int32_t loaded;
        int32_t rounds;
    } cases[] = {
        {"two loaded, usage three", burstMode, "9mm", 2, 2},
        {"six loaded, usage one", pistolMode, "9mm", 6, 1},
        {"a knife uses none", knifeMode, "None", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Weapon* w = weapon(c.mode, c.calibre, c.loaded);
        shooter->equipped[Actor::Hand1] = w->selfHandle;
        ready(*shooter);
        victim->position = Vec3(0.0f, 1.0f, 1.0f);
        victim->updateMapBounds();
        ASSERT_EQ(shooter->aimAt(victim->selfHandle, 0).failureBits, 0);
        EXPECT_EQ(shooter->outgoingMessage.rounds, c.rounds);
    }
}

TEST_F(AttackTest, APointAttackAimsAboveThePointAtNoLocation) {
    const Matrix3 before = shooter->orientation;
    ASSERT_EQ(shooter->attack(shooter->position).failureBits, 0);  // its own spot: no turn
    EXPECT_EQ(shooter->orientation.row(2), before.row(2));
    ready(*shooter);
    ASSERT_EQ(shooter->attack(Vec3(3.0f, 1.0f, 0.0f)).failureBits, 0);
    const CombatMessage& m = shooter->outgoingMessage;
    EXPECT_TRUE(m.target.isNull());
    EXPECT_EQ(m.location, 0);
    EXPECT_EQ(m.aimPoint, Vec3(3.0f, 1.5f, 0.0f));
    EXPECT_NEAR(shooter->facing().x, 1.0f, 1e-5f);
}

// ---------------------------------------------------------------------------
// The release

TEST_F(AttackTest, AReleaseWithoutAnAttackDoesNothing) {
    auto* ear = listener(0.0f, -3.0f, shooter->position);
    const uint32_t state = world.randomState.seed();
    shooter->onSequenceRelease(Integer3{0, 0, 0});
    EXPECT_EQ(shooter->actionPoints(), 10.0f);
    EXPECT_EQ(pistol->charges(), 6);
    EXPECT_TRUE(heard(*ear).empty());
    EXPECT_EQ(loggedLines(), 0);
    EXPECT_EQ(world.randomState.seed(), state);
}

TEST_F(AttackTest, AReleasePaysSpendsAndPostsOnce) {
    // A shot at a point posts its miss at the release; a shot at the victim
    // posts once whether it hit (the victim posts) or missed (the release).
    ASSERT_EQ(shooter->attack(Vec3(-4.0f, 1.0f, 0.0f)).failureBits, 0);
    shooter->onSequenceRelease(Integer3{0, 0, 0});
    EXPECT_EQ(shooter->actionPoints(), 10.0f - float(pistol->actionCost(shooter->selfHandle)));
    EXPECT_EQ(pistol->charges(), 5);
    EXPECT_EQ(loggedLines(), 1);

    bool hit = false, missed = false;
    setSkill(*shooter, Skills::smallGuns, 40);
    for (uint32_t i = 1; i <= 40 && !(hit && missed); ++i) {
        const uint32_t seed = i * 0x9E3779B9u;  // small seeds all start near 0
        world.randomState.setSeed(seed);
        shooter->refillActionPoints(true);
        ready(*shooter);
        victim->status_.hitPoints = 40;
        world.entityFromHandle(pistol->magazine)->setQuantity(6);
        handler.calls.clear();
        ASSERT_EQ(shooter->aimAt(victim->selfHandle, 0).failureBits, 0);
        shooter->onSequenceRelease(Integer3{0, 0, 0});
        (shooter->outgoingMessage.rounds > 0 ? hit : missed) = true;
        EXPECT_EQ(loggedLines(), 1) << "seed " << seed;
    }
    EXPECT_TRUE(hit && missed);
}

// An attack saved between its start and the frame that releases it, and
// the last hit taken (which later blood and fumbles read), come back from a
// saved game: the loaded shot fires at its release as the saved one would.
TEST_F(AttackTest, AnAttackSavedBeforeItsReleaseFiresAfterLoading) {
    ASSERT_EQ(shooter->aimAt(victim->selfHandle, 2).failureBits, 0);
    CombatMessage hit;
    hit.attacker = victim->selfHandle;
    hit.weapon = pistol->selfHandle;
    hit.amount = 7;
    hit.location = 3;
    hit.hitList = {5, 9};
    shooter->receivedMessage = hit;
    const CombatMessage attack = shooter->outgoingMessage;
    std::string bytes;
    {
        ScopedFlag saving(worldSavedGame, true);
        bytes = estream_test::written(*shooter);
    }
    // Read over messages a fresh World's actor starts with.
    shooter->resetCombatMessages();
    {
        ScopedFlag loading(worldSavedGame, true);
        ScopedFlag starting(worldStartingSavedGame, true);
        ASSERT_TRUE(estream_test::readFrom(*shooter, bytes));
        shooter->postLoad();
        shooter->restoreSavedState();
    }
    const CombatMessage& m = shooter->outgoingMessage;
    EXPECT_EQ(m.attacker, attack.attacker);
    EXPECT_EQ(m.target, attack.target);
    EXPECT_EQ(m.weapon, attack.weapon);
    EXPECT_EQ(m.location, attack.location);
    EXPECT_EQ(m.aimPoint, attack.aimPoint);
    EXPECT_EQ(m.rounds, attack.rounds);
    const CombatMessage& r = shooter->receivedMessage;
    EXPECT_EQ(r.attacker, hit.attacker);
    EXPECT_EQ(r.weapon, hit.weapon);
    EXPECT_EQ(r.amount, 7);
    EXPECT_EQ(r.location, 3);
    EXPECT_EQ(r.hitList, hit.hitList);
    handler.calls.clear();
    const float points = shooter->actionPoints();
    shooter->onSequenceRelease(Integer3{0, 0, 0});
    EXPECT_EQ(pistol->charges(), 5);
    EXPECT_LT(shooter->actionPoints(), points);
    EXPECT_EQ(loggedLines(), 1);
}

TEST_F(AttackTest, AFumbleSpendsNoAmmunitionAndHurtsTheAttacker) {
    ASSERT_EQ(shooter->attack(Vec3(-4.0f, 1.0f, 0.0f)).failureBits, 0);
    shooter->outgoingMessage.critical.fumbleEffects = CriticalRecord::fumble;
    shooter->onSequenceRelease(Integer3{0, 0, 0});
    EXPECT_EQ(pistol->charges(), 6);
    EXPECT_EQ(loggedLines(), 1);

    Weapon* knife = weapon(knifeMode);
    shooter->equipped[Actor::Hand1] = knife->selfHandle;
    ready(*shooter);
    ASSERT_EQ(shooter->attack(Vec3(0.0f, 1.0f, 1.0f)).failureBits, 0);
    shooter->outgoingMessage.critical.fumbleEffects = CriticalRecord::fumble | CriticalRecord::hitSelf;
    shooter->onSequenceRelease(Integer3{0, 0, 0});
    EXPECT_LT(shooter->status_.hitPoints, 40);
}

TEST_F(AttackTest, AThrownGrenadeIsReplacedFromThePack) {
    Weapon* grenade = weapon(grenadeMode);
    grenade->itemType = grenade->displayName = "Grenade";
    grenade->defaultBaseDamageType = "explode";
    Weapon* spare = weapon(grenadeMode);
    spare->itemType = spare->displayName = "Grenade";
    spare->defaultBaseDamageType = "explode";
    pack(*shooter, spare, 1);
    shooter->equipped[Actor::Hand1] = grenade->selfHandle;

    ASSERT_EQ(shooter->attack(Vec3(0.0f, 1.0f, 5.0f)).failureBits, 0);
    shooter->onSequenceRelease(Integer3{0, 0, 0});
    const EntityHandle next = shooter->equipped[Actor::Hand1];
    EXPECT_TRUE(Actor::liveHandle(next));
    EXPECT_FALSE(next == grenade->selfHandle);
    EXPECT_TRUE(shooter->contents().empty());
    EXPECT_FALSE(grenade->deleted);  // in flight, not destroyed

    // Fumbled (but not dropped as a plain fumble): the explosive goes.
    EntityHandle nextHandle = next;
    Weapon* held = dynamic_cast<Weapon*>(world.entityFromHandle(nextHandle));
    ASSERT_NE(held, nullptr);
    shooter->refillActionPoints(true);
    ready(*shooter);
    ASSERT_EQ(shooter->attack(Vec3(0.0f, 1.0f, 5.0f)).failureBits, 0);
    shooter->outgoingMessage.critical.fumbleEffects = CriticalRecord::loseAP;
    shooter->onSequenceRelease(Integer3{0, 0, 0});
    EXPECT_TRUE(held->deleted);
}

// A thrown grenade is its own projectile: out of the hand at the release,
// carried by its effects, and destroyed when the last of them ends, the
// last grenade of the pack too. One still in a hand is never spent.
TEST_F(AttackTest, AThrownGrenadeEndsWithItsBurst) {
    shooter->equipped[Actor::Hand1].clear();
    pistol->destroy();
    auto grenadeIn = [&](int32_t hand) {
        Weapon* g = weapon(grenadeMode);
        g->itemType = g->displayName = "Grenade";
        g->defaultBaseDamageType = "explode";
        g->damageRadius = 2.0f;
        shooter->equipped[size_t(hand)] = g->selfHandle;
        return g->selfHandle;
    };
    auto effects = [&] {
        std::vector<CombatFX*> out;
        for (const World::EntitySlot& slot : world.entityTable)
            if (auto* fx = dynamic_cast<CombatFX*>(slot.entity); fx && !fx->deleted) out.push_back(fx);
        return out;
    };
    // Steps every effect on (landing, then the end of its sequence) until
    // none is left; nothing may be held by nobody on the way or after.
    auto burst = [&] {
        for (int32_t step = 0; step <= 4; ++step) {
            std::vector<EntityHandle> lost;
            world.collectUnheldItems(lost);
            EXPECT_TRUE(lost.empty()) << "step " << step;
            const std::vector<CombatFX*> live = effects();
            if (live.empty()) return;
            for (CombatFX* fx : live) {
                if (fx->state == CombatFX::ThrownFlight || fx->state == CombatFX::ProjectileFlight)
                    fx->arrive(fx->destination);
                else
                    fx->onSequenceEnd();
            }
        }
        ADD_FAILURE() << "the effects never ended";
    };

    const EntityHandle thrown = grenadeIn(Actor::Hand1);
    ASSERT_EQ(shooter->attack(Vec3(0.0f, 1.0f, 5.0f)).failureBits, 0);
    shooter->onSequenceRelease(Integer3{0, 0, 0});
    EXPECT_FALSE(Actor::liveHandle(shooter->equipped[Actor::Hand1]));
    burst();
    EXPECT_FALSE(Actor::liveHandle(thrown));

    // A burst whose grenade is still in the hand leaves it there.
    const EntityHandle held = grenadeIn(Actor::Hand2);
    CombatFX* fx = CombatFX::create();
    ASSERT_NE(fx, nullptr);
    CombatMessage m;
    m.attacker = shooter->selfHandle;
    m.weapon = held;
    m.origin = shooter->position;
    m.aimPoint = Vec3(0.0f, 1.0f, 5.0f);
    fx->launch(m, false, false);
    burst();
    EXPECT_TRUE(Actor::liveHandle(held));
    EXPECT_TRUE(shooter->equipped[Actor::Hand2] == held);
}

// Every shot at an actor leaves one line in the log, aimed or not, hit or
// missed, at the plain message filter; and every missed one a miss line.
TEST_F(AttackTest, EveryShotAimedOrNotLeavesItsLine) {
    options.game.messageFilter = 1;
    for (const char* aimed : {"", "Torso", "Head", "Eyes"}) {
        SCOPED_TRACE(std::string("aimed at \"") + aimed + "\"");
        const int32_t location = Tables::bodyLocationIndex(String(aimed));
        int32_t misses = 0;
        setSkill(*shooter, Skills::smallGuns, 40);
        for (uint32_t i = 1; i <= 30; ++i) {
            const uint32_t seed = i * 0x9E3779B9u;
            world.randomState.setSeed(seed);
            shooter->refillActionPoints(true);
            ready(*shooter);
            victim->status_.hitPoints = 400;
            ready(*victim);
            world.entityFromHandle(pistol->magazine)->setQuantity(6);
            handler.calls.clear();
            ASSERT_EQ(shooter->aimAt(victim->selfHandle, location).failureBits, 0);
            shooter->onSequenceRelease(Integer3{0, 0, 0});
            EXPECT_EQ(loggedLines(), 1) << "seed " << seed;
            if (shooter->outgoingMessage.rounds > 0) continue;
            ++misses;
            bool missLine = false;
            for (const std::string& c : handler.calls) missLine |= c.rfind("logMessage CombatMissTarget", 0) == 0;
            EXPECT_TRUE(missLine) << "seed " << seed << ": " << ::testing::PrintToString(handler.calls);
        }
        EXPECT_GT(misses, 0);
    }
}

// The real combat effect class instead of the kit's recorder, while it lives.
class RealCombatFX {
public:
    RealCombatFX() : slot_(entityRegistry().classTypes[size_t(entityRegistry().findTypeIndex(String("CombatFX")))]) {
        saved_ = slot_;
        slot_ = &CombatFX::classType;
    }
    ~RealCombatFX() { slot_ = saved_; }
    RealCombatFX(const RealCombatFX&) = delete;
    RealCombatFX& operator=(const RealCombatFX&) = delete;

private:
    Entity::ClassType*& slot_;
    Entity::ClassType* saved_ = nullptr;
};

// A thrown grenade that misses flies to where the miss puts it, off its
// target by the margin it missed by, bursts there (reaching who stands
// there, not the target) and says it missed; the same seed throws it to
// the same place.
TEST_F(AttackTest, AMissedThrowLandsOffItsTargetAndBurstsThere) {
    RealCombatFX real;
    shooter->equipped[Actor::Hand1].clear();
    pistol->destroy();
    setSkill(*shooter, Skills::throwing, 0);
    victim->status_.hitPoints = 400;
    auto landing = [&](uint32_t seed, Actor* bystander) {
        world.randomState.setSeed(seed);
        Weapon* g = weapon(grenadeMode);
        g->itemType = g->displayName = "Grenade";
        g->defaultBaseDamageType = "explode";
        g->damageRadius = 1.0f;
        g->modes[0].accuracyBonus = -500;  // every throw misses
        shooter->equipped[Actor::Hand1] = g->selfHandle;
        shooter->refillActionPoints(true);
        ready(*shooter);
        handler.calls.clear();
        EXPECT_EQ(shooter->aimAt(victim->selfHandle, 0).failureBits, 0);
        shooter->onSequenceRelease(Integer3{0, 0, 0});
        CombatFX* flying = nullptr;
        for (const World::EntitySlot& slot : world.entityTable)
            if (auto* fx = dynamic_cast<CombatFX*>(slot.entity); fx && !fx->deleted) flying = fx;
        EXPECT_NE(flying, nullptr) << "nothing flew";
        if (!flying) return Vec3();
        EXPECT_TRUE(flying->state == CombatFX::ProjectileFlight);
        const Vec3 to = flying->destination;
        if (bystander) {
            bystander->position = to;
            bystander->updateMapBounds();
        }
        flying->arrive(to);
        const Vec3 off = to - victim->position;
        EXPECT_GT(off.x * off.x + off.z * off.z, 1.5f * 1.5f) << "it landed at the target";
        EXPECT_EQ(victim->status_.hitPoints, 400);
        bool missLine = false;
        for (const std::string& c : handler.calls) missLine |= c.rfind("logMessage CombatMissTarget", 0) == 0;
        EXPECT_TRUE(missLine) << ::testing::PrintToString(handler.calls);
        return to;
    };
    const Vec3 first = landing(12345u, nullptr);
    // Who stands where it lands takes the burst (this thrower's rolls for
    // it fail too, so it grazes); the target, away from it, does not.
    Actor* bystander = fighter(2, 20.0f, 20.0f);
    const Vec3 again = landing(12345u, bystander);
    EXPECT_EQ(first, again);
    EXPECT_TRUE(bystander->receivedMessage.attacker == shooter->selfHandle);
    EXPECT_FALSE(victim->receivedMessage.attacker == shooter->selfHandle);
}

TEST_F(AttackTest, TheMuzzleLightComesFromTheLightTable) {
    {
        Light* l = Light::create();
        l->radius = 3.0f;
        auto* file = new StringFile;
        {
            BOStream out(file);
            ASSERT_TRUE(EntityRegistry::saveEntityFile(out, l->selfHandle));
        }
        data.write(std::string(WeaponLightFX::folder) + "SingleMuzzleSmall.ent",
                   std::string(file->str().c_str(), file->str().length()));
        file->release();
        l->destroy();
        world.flushDeletes();
    }
    const auto lightsOnShooter = [&] {
        int32_t n = 0;
        for (EntityHandle h : world.lights) {
            auto* l = dynamic_cast<Light*>(world.entityFromHandle(h));
            if (l && !l->deleted && l->attached == shooter->selfHandle) {
                ++n;
                EXPECT_EQ(l->attachFrame.translation, Vec3(0.0f, 0.0f, 1.5f));
                EXPECT_EQ(l->attachFrame.row(0), Vec3(1.0f, 0.0f, 0.0f));
            }
        }
        return n;
    };
    struct Case {
        const char* light;
        int32_t lights;
    } cases[] = {{"None", 0}, {"NoSuchLight", 0}, {"SingleBulletSmall", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.light);
        pistol->modes[0].lightFx = c.light;
        shooter->refillActionPoints(true);
        ready(*shooter);
        ASSERT_EQ(shooter->attack(Vec3(-4.0f, 1.0f, 0.0f)).failureBits, 0);
        shooter->onSequenceRelease(Integer3{0, 0, 0});
        EXPECT_EQ(lightsOnShooter(), c.lights);
    }
    // The flash ends with its first think (the light has no flicker) and
    // the World's light pass destroys it: the shooter, whose sprite never
    // changes, does not carry it on.
    std::vector<Light*> flashes;
    for (EntityHandle h : world.lights)
        if (auto* l = dynamic_cast<Light*>(world.entityFromHandle(h)); l && l->attached == shooter->selfHandle)
            flashes.push_back(l);
    ASSERT_EQ(flashes.size(), 1u);
    EXPECT_EQ(flashes[0]->flashOnce, 1);
    world.tickLights();
    EXPECT_EQ(lightsOnShooter(), 1);  // lit until its flash is over
    flashes[0]->think();
    world.tickLights();
    world.flushDeletes();
    EXPECT_EQ(lightsOnShooter(), 0);
    EXPECT_TRUE(world.lights.empty());
}

// After an action the actor holds its idle sequence for a while (about
// two seconds), a sequence no attack may start from. A player's attack
// ordered then waits for the hold's end and is carried out, in any
// reaction delay; a brain's attack is left to the brain's retries.
TEST_F(AttackTest, APlayersAttackOrderedInTheIdleHoldWaitsAndIsCarriedOut) {
    setSkill(*shooter, Skills::smallGuns, 80);  // a shot worth ordering
    for (const bool ai : {false, true}) {
        for (uint32_t seed : {1u, 77u, 4242u}) {
            SCOPED_TRACE(std::string(ai ? "brain" : "player") + " seed " + std::to_string(seed));
            auto* mind = dynamic_cast<world_test::TestEntity*>(world.entityFromHandle(shooter->attached));
            if (mind) mind->destroy();
            auto* brain = world_test::make<AttackBrain>("brain");
            brain->ai = ai;
            shooter->attached = EntityHandle(brain);
            world.randomState.setSeed(seed);
            shooter->refillActionPoints(true);
            shooter->orders.clear();
            shooter->orderStartTime = 0.0f;
            // An action ends: the hold begins.
            shooter->currentAction = "Reload";
            shooter->getUp();
            ASSERT_TRUE(shooter->currentAction.isEmpty());
            ASSERT_GT(shooter->sequenceHoldTime, world.tickTime + 1.0f);
            const float holdEnd = shooter->sequenceHoldTime;

            CommandRecord hit = CommandRecord::make(CommandRecord::Attack, shooter->selfHandle);
            hit.setSubject(victim->selfHandle);
            hit.setValue(1);
            shooter->executeCommand(hit);
            bool attacked = shooter->currentAction == "Attack";
            EXPECT_FALSE(attacked);  // not while the hold lasts
            for (int32_t i = 0; i < 200 && !attacked; ++i) {
                world.tickTime += 0.07f;
                if (shooter->nextEngineThink != 0.0f && shooter->nextEngineThink <= world.tickTime) {
                    shooter->nextEngineThink = 0.0f;
                    shooter->think();
                }
                attacked = shooter->currentAction == "Attack";
                if (attacked) { EXPECT_GE(world.tickTime, holdEnd); }
            }
            EXPECT_EQ(attacked, !ai);
            if (attacked) { EXPECT_EQ(shooter->outgoingMessage.target, victim->selfHandle); }
            ready(*shooter);
        }
    }
}

// A player's attack whose reaction delay ends while the actor is still in
// an action of its own (a sentry's shot, being hit) waits for that action
// to end and is then carried out, without a word; a brain's is dropped for
// the brain to try again. Given to a member out cold it is refused, saying
// why.
TEST_F(AttackTest, APlayersAttackOrderedMidActionWaitsForItsEnd) {
    setSkill(*shooter, Skills::smallGuns, 80);  // a shot worth ordering
    language.reasonText.insert(String("CombatFailBadSequence"), String("busy"));
    language.reasonText.insert(String("CombatTooInjured"), String("hurt"));
    struct Case {
        const char* name;
        bool ai;
        const char* busy;  // the action the order meets; empty: its own shot
    } cases[] = {{"player, its own shot", false, ""}, {"player, being hit", false, "Recoil"},
                 {"brain, its own shot", true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (Entity* old = world.entityFromHandle(shooter->attached); old != world.nullEntity) old->destroy();
        auto* brain = world_test::make<AttackBrain>("brain");
        brain->ai = c.ai;
        shooter->attached = EntityHandle(brain);
        shooter->refillActionPoints(true);
        shooter->orders.clear();
        shooter->orderStartTime = 0.0f;
        ready(*shooter);
        if (*c.busy) {
            shooter->playAnimation(String(c.busy), String());
        } else {
            ASSERT_EQ(shooter->aimAt(victim->selfHandle, 0).failureBits, 0);
        }
        const String busyWith = shooter->currentAction;
        ASSERT_FALSE(Combat::isReadySequence(shooter->currentAnimation()));
        handler.calls.clear();

        CommandRecord hit = CommandRecord::make(CommandRecord::Attack, shooter->selfHandle);
        hit.setSubject(victim->selfHandle);
        hit.setValue(1);
        shooter->executeCommand(hit);
        // The delay ends before the action's sequence does.
        if (!shooter->orders.empty() && shooter->orderStartTime == 0.0f) shooter->startHeadOrder();
        EXPECT_EQ(shooter->currentAction, busyWith);
        EXPECT_EQ(shooter->orders.empty(), c.ai) << "the player's order waits; a brain's goes";
        // Its sequence plays out, the hold after it too: the order is carried
        // out then, with no line said about it.
        shooter->outgoingMessage = CombatMessage();
        bool attacked = false;
        for (int32_t i = 0; i < 300 && !attacked; ++i) {
            world.tickTime += 0.07f;
            if (shooter->nextEngineThink != 0.0f && shooter->nextEngineThink <= world.tickTime) {
                shooter->nextEngineThink = 0.0f;
                shooter->think();
            }
            attacked = shooter->currentAction == "Attack" && shooter->outgoingMessage.target == victim->selfHandle;
        }
        EXPECT_EQ(attacked, !c.ai);
        int32_t lines = 0;
        for (const std::string& l : handler.calls) lines += l.rfind("logEntityMessage", 0) == 0;
        EXPECT_EQ(lines, 0) << ::testing::PrintToString(handler.calls);
        ready(*shooter);
    }
    // Out cold there is nothing to wait for soon: refused with its reason.
    if (Entity* old = world.entityFromHandle(shooter->attached); old != world.nullEntity) old->destroy();
    auto* player = world_test::make<AttackBrain>("brain");
    player->ai = false;
    shooter->attached = EntityHandle(player);
    shooter->orders.clear();
    shooter->orderStartTime = 0.0f;
    shooter->knockDown(Vec3(0.0f, 0.0f, 1.0f), 30, true, true);
    ASSERT_TRUE(shooter->isAsleepOrUnconscious());
    handler.calls.clear();
    CommandRecord hit = CommandRecord::make(CommandRecord::Attack, shooter->selfHandle);
    hit.setSubject(victim->selfHandle);
    hit.setValue(1);
    shooter->executeCommand(hit);
    if (!shooter->orders.empty()) shooter->startHeadOrder();
    EXPECT_TRUE(shooter->orders.empty());
    int32_t hurt = 0;
    for (const std::string& l : handler.calls) hurt += l.rfind("logEntityMessage", 0) == 0 && l.find("Hurt") != std::string::npos;
    EXPECT_EQ(hurt, 1) << ::testing::PrintToString(handler.calls);
}

TEST_F(AttackTest, AttackingAnAllyTurnsItsSideAgainstTheSquad) {
    struct Case {
        const char* name;
        int8_t relation;
        bool alwaysFriend;
        int8_t after;
    } cases[] = {{"friendly 8", 8, false, -1}, {"warm 2", 2, false, -3}, {"always friend", 8, true, 8}};
    setSkill(*shooter, Skills::smallGuns, 0);  // misses, so no hit sours anything
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        victim->alwaysFriend = c.alwaysFriend ? 1 : 0;
        bool missed = false;
        for (uint32_t i = 1; i <= 40 && !missed; ++i) {
            hostile(c.relation);
            world.randomState.setSeed(i * 0x9E3779B9u);
            shooter->refillActionPoints(true);
            ready(*shooter);
            ASSERT_EQ(shooter->aimAt(victim->selfHandle, 0).failureBits, 0);
            shooter->onSequenceRelease(Integer3{0, 0, 0});
            missed = shooter->outgoingMessage.rounds == 0;
        }
        ASSERT_TRUE(missed);
        EXPECT_EQ(world.currentRelations[2][1], c.after);
    }
}

TEST_F(AttackTest, ASneakerStaysHiddenOnlyAttackingAPoint) {
    watchReasons({"sneakRevealed"});
    Weapon* knife = weapon(knifeMode);
    shooter->equipped[Actor::Hand1] = knife->selfHandle;
    victim->position = Vec3(0.0f, 1.0f, 1.0f);
    victim->updateMapBounds();
    victim->orientation.lookAt(Vec3(0.0f, 0.0f, 1.0f));  // looking away
    hostile(0);
    shooter->setSneaking(true);
    ASSERT_TRUE(shooter->isConcealed());
    // Nobody else sees the sneaker: the attack on a point keeps it hidden
    // whatever the roll says, as long as the test passes.
    setSkill(*shooter, Skills::sneak, 95);
    victim->status_.hitPoints = 0;  // a body sees nothing
    ASSERT_EQ(shooter->attack(Vec3(1.0f, 1.0f, 0.0f)).failureBits, 0);
    shooter->onSequenceRelease(Integer3{0, 0, 0});
    EXPECT_TRUE(shooter->isConcealed());
    EXPECT_TRUE(reasonsFor(*shooter).empty());

    victim->status_.hitPoints = 40;
    ready(*shooter);
    ASSERT_EQ(shooter->aimAt(victim->selfHandle, 0).failureBits, 0);
    shooter->onSequenceRelease(Integer3{0, 0, 0});
    EXPECT_FALSE(shooter->isConcealed());
    EXPECT_EQ(reasonsFor(*shooter), std::vector<std::string>{"sneakRevealed"});
}

TEST_F(AttackTest, TheSameAttackFromTheSameStateEndsTheSame) {
    struct Outcome {
        std::vector<std::string> log;
        int32_t hitPoints;
        uint32_t seed;
        size_t events;
    };
    // A fresh burst shooter, target and listener each run, at the same
    // places, away from the fixture's two.
    const auto run = [&] {
        Actor* a = attacker(40.0f, -2.0f);
        Actor* t = fighter(2, 40.5f, 5.0f);
        Actor* ear = listener(37.0f, 3.0f, a->position);
        a->equipped[Actor::Hand1] = weapon(burstMode, "9mm", 12)->selfHandle;
        ready(*a);
        world.randomState.setSeed(777);
        handler.calls.clear();
        EXPECT_EQ(a->aimAt(t->selfHandle, 0).failureBits, 0);
        a->onSequenceRelease(Integer3{0, 4, 2});
        Outcome out{{}, t->status_.hitPoints, world.randomState.seed(), heard(*ear).size()};
        for (const std::string& c : handler.calls)
            if (c.rfind("logMessage", 0) == 0) out.log.push_back(c);
        for (Actor* gone : {a, t, ear}) gone->deactivate();
        return out;
    };
    const Outcome first = run();
    const Outcome second = run();
    EXPECT_FALSE(first.log.empty());
    EXPECT_EQ(first.log, second.log);
    EXPECT_EQ(first.hitPoints, second.hitPoints);
    EXPECT_EQ(first.seed, second.seed);
    EXPECT_EQ(first.events, 1u);
    EXPECT_EQ(second.events, 1u);
}

// ---------------------------------------------------------------------------
// The log tells a fight in the order it happened

class CombatShown : public AttackTest {
protected:
    // The log's lines (the World's and the squad's) with the calls' own
    // words cut off, in the order the handler heard them.
    std::vector<std::string> logLines() const {
        std::vector<std::string> out;
        for (const std::string& c : handler.calls) {
            if (c.rfind("logMessage ", 0) == 0) out.push_back(c.substr(11));
            else if (c.rfind("logEntityMessage ", 0) == 0) out.push_back(c.substr(c.find(' ', 17) + 1));
        }
        return out;
    }
    // Where the first line beginning with the text stands; -1 when none does.
    static int32_t at(const std::vector<std::string>& lines, const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(text, 0) == 0) return int32_t(i);
        return -1;
    }
};

// A kill's hit line, then its death line, then the experience it earned;
// a missed throw says it missed before its burst hurts a squad mate where
// it lands, even when the burst only grazes him.
TEST_F(CombatShown, LinesComeInTheOrderOfEvents) {
    options.game.messageFilter = 1;
    language.reasonText.insert(String("log_gainExperience"), String("EXPERIENCE <amount>"));
    const String body = CombatMessage::physicalType(*victim);
    for (const char* death : {"", "Bighole", "Riddled", "Explode"})
        language.combatText.insert(String("Extra") + body + "Death" + death, String("DEATH"));
    world.players[1].members = {shooter->selfHandle};

    struct Case {
        const char* name;
        bool turns;
    } cases[] = {{"real time", false}, {"in turns", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* prey = fighter(2, 1.0f, 4.0f);
        prey->status_.hitPoints = 1;
        setSkill(*shooter, Skills::smallGuns, 300);
        world.entityFromHandle(pistol->magazine)->setQuantity(6);
        if (c.turns) {
            world.startCombat(true);
            ASSERT_EQ(world.realTime, 0);
        }
        shooter->refillActionPoints(true);
        ready(*shooter);
        handler.calls.clear();
        ASSERT_EQ(shooter->aimAt(prey->selfHandle, 0).failureBits, 0);
        shooter->onSequenceRelease(Integer3{0, 0, 0});
        ASSERT_FALSE(prey->isAlive());
        if (c.turns) world.endCombat();
        const std::vector<std::string> lines = logLines();
        const int32_t hitAt = at(lines, "CombatHitTarget"), deathAt = at(lines, "DEATH"),
                      experienceAt = at(lines, "EXPERIENCE");
        EXPECT_GE(hitAt, 0) << ::testing::PrintToString(lines);
        EXPECT_GT(deathAt, hitAt) << ::testing::PrintToString(lines);
        EXPECT_GT(experienceAt, deathAt) << ::testing::PrintToString(lines);
        prey->deactivate();
    }

    // Every throw misses; the squad mate standing where it lands is grazed
    // (a line of the finest filter).
    options.game.messageFilter = 3;
    RealCombatFX real;
    shooter->equipped[Actor::Hand1].clear();
    Weapon* g = weapon(grenadeMode);
    g->itemType = g->displayName = "Grenade";
    g->defaultBaseDamageType = "explode";
    g->damageRadius = 1.0f;
    g->modes[0].accuracyBonus = -500;
    shooter->equipped[Actor::Hand1] = g->selfHandle;
    setSkill(*shooter, Skills::throwing, 0);
    Actor* mate = fighter(1, 0.0f, 0.0f);
    shooter->refillActionPoints(true);
    ready(*shooter);
    handler.calls.clear();
    ASSERT_EQ(shooter->aimAt(victim->selfHandle, 0).failureBits, 0);
    shooter->onSequenceRelease(Integer3{0, 0, 0});
    CombatFX* flying = nullptr;
    for (const World::EntitySlot& slot : world.entityTable)
        if (auto* fx = dynamic_cast<CombatFX*>(slot.entity); fx && !fx->deleted) flying = fx;
    ASSERT_NE(flying, nullptr);
    mate->position = flying->destination;
    mate->updateMapBounds();
    flying->arrive(flying->destination);
    ASSERT_TRUE(mate->receivedMessage.attacker == shooter->selfHandle) << "the burst missed the mate";
    const std::vector<std::string> lines = logLines();
    const int32_t missAt = at(lines, "CombatMissTarget"), mateAt = at(lines, "CombatHitTarget");
    EXPECT_GE(missAt, 0) << ::testing::PrintToString(lines);
    EXPECT_GT(mateAt, missAt) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("CombatMissTarget", 0) == 0; }),
              1);
}

// ---------------------------------------------------------------------------
// Reloading

TEST_F(AttackTest, ReloadRefusalsAndCosts) {
    watchReasons({"weaponFull"});
    // Not a weapon in the hand.
    Ammo* loose = rounds("9mm", 3);
    shooter->equipped[Actor::Hand1] = loose->selfHandle;
    EXPECT_EQ(shooter->reload().flags, uint32_t(ActionResult::badItem));

    // A weapon without ammunition is ready for free.
    shooter->equipped[Actor::Hand1] = weapon(knifeMode)->selfHandle;
    EXPECT_EQ(shooter->reload().flags, 0u);
    EXPECT_EQ(shooter->actionPoints(), 10.0f);

    shooter->equipped[Actor::Hand1] = pistol->selfHandle;
    shooter->status_.actionPoints = 1.0f;
    EXPECT_EQ(shooter->reload().flags, uint32_t(ActionResult::badAP));

    shooter->status_.actionPoints = 10.0f;
    pack(*shooter, rounds("9mm", 20), 20);
    const ActionResult loaded = shooter->reload();
    EXPECT_EQ(loaded.flags, 0u);
    EXPECT_EQ(pistol->charges(), 12);
    EXPECT_EQ(shooter->actionPoints(), 8.0f);

    const ActionResult full = shooter->reload();
    EXPECT_EQ(full.flags, uint32_t(ActionResult::refused));
    EXPECT_EQ(full.reasonKey, "weaponFull");
    EXPECT_EQ(shooter->actionPoints(), 8.0f);
}

TEST_F(AttackTest, AReloadWithNothingToLoadSoundsEmpty) {
    auto* a = new SoundingActor();
    ASSERT_TRUE(world.addEntity(a));
    a->reset();
    a->createParts();
    a->status_.actionPoints = 10.0f;
    a->equipped[Actor::Hand1] = pistol->selfHandle;
    EXPECT_EQ(a->reload().flags, uint32_t(ActionResult::noAmmoLeft));
    EXPECT_EQ(a->sounds, std::vector<int32_t>{2});
    EXPECT_EQ(a->actionPoints(), 10.0f);
}

// ---------------------------------------------------------------------------
// Noise and evasion

TEST_F(AttackTest, NoiseCarriesAsFarAsTheWeaponReachesWithinFiveToTwenty) {
    setStat(*shooter, Stats::strength, 1);  // throws 12 units
    struct Case {
        const char* name;
        Mode mode;
        float radius;
    } cases[] = {{"knife", knifeMode, 5.0f},
                 {"long gun", Mode{.range = 35.0f}, 20.0f},
                 {"thrown, the throw range first", grenadeMode, Tables::throwRange(*shooter)}};
    ASSERT_EQ(Tables::throwRange(*shooter), 12.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Weapon* w = weapon(c.mode);
        Actor* inside = listener(0.0f, -(c.radius - 0.2f), shooter->position);
        Actor* outside = listener(0.3f, c.radius + 0.2f, shooter->position);
        shooter->broadcastCombatNoise(noise(w, shooter->position));
        ASSERT_EQ(heard(*inside).size(), 1u);
        EXPECT_TRUE(heard(*outside).empty());
        const GameEvent& e = heard(*inside)[0];
        EXPECT_EQ(e.name, "hearCombat");
        EXPECT_EQ(e.subject, inside->selfHandle);
        EXPECT_EQ(e.other, shooter->selfHandle);
        EXPECT_EQ(e.position, shooter->position);
        EXPECT_EQ(e.value, 1.0f);
        inside->destroy();
        outside->destroy();
        world.flushDeletes();
    }
}

TEST_F(AttackTest, AShotLandingFarFromItsTargetAlertsWhereItLands) {
    Weapon* w = weapon(Mode{.range = 8.0f});
    const Vec3 landing(0.0f, 1.0f, 30.0f);
    Actor* there = listener(0.0f, 34.0f, landing);
    shooter->broadcastCombatNoise(noise(w, landing, 0, victim));
    EXPECT_TRUE(heard(*there).empty());  // nothing struck there
    shooter->broadcastCombatNoise(noise(w, landing, 1, victim));
    ASSERT_EQ(heard(*there).size(), 1u);
    EXPECT_EQ(heard(*there)[0].position, shooter->position);  // it sees the shooter
    // Landing next to the target: no second search.
    heard(*there).clear();
    victim->position = Vec3(0.0f, 1.0f, 29.0f);
    victim->updateMapBounds();
    shooter->broadcastCombatNoise(noise(w, landing, 1, victim));
    EXPECT_TRUE(heard(*there).empty());
}

TEST_F(AttackTest, ListenersThatCannotHearTheFight) {
    struct Case {
        const char* name;
        std::function<void(Actor&)> spoil;
    } cases[] = {
        {"not brain-led", [this](Actor& a) { mindOf(a).ai = false; }},
        {"neutral", [this](Actor&) { hostile(0); }},
        {"facing away with dull senses",
         [](Actor& a) {
             setStat(a, Stats::perception, 1);
             a.orientation.lookAt(Vec3(0.0f, 0.0f, 1.0f));
         }},
        {"a wall between", [this](Actor&) { route_table::placeBlock(world.map, MapBox{-40, 4, 6, 40, 40, 8}); }},
    };
    Weapon* w = weapon(pistolMode);
    {
        // The control: the listener, unspoilt, hears.
        Actor* ear = listener(0.0f, 4.0f, shooter->position);
        shooter->broadcastCombatNoise(noise(w, Vec3(0.0f, 1.0f, 0.5f)));
        EXPECT_EQ(heard(*ear).size(), 1u);
        ear->destroy();
        world.flushDeletes();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostile(-5);
        Actor* ear = listener(0.0f, 4.0f, shooter->position);
        c.spoil(*ear);
        shooter->broadcastCombatNoise(noise(w, Vec3(0.0f, 1.0f, 0.5f)));
        EXPECT_TRUE(heard(*ear).empty());
        ear->destroy();
        world.flushDeletes();
    }
}

TEST_F(AttackTest, AMissedActorAlertsItsControllerAndMayDodge) {
    Actor* dodger = listener(0.0f, 3.0f, shooter->position);
    CombatMessage m = noise(pistol, dodger->position);
    m.target = dodger->selfHandle;
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        ready(*dodger);
        world.randomState.setSeed(seed);
        Random expected = world.randomState;
        const float u = float(expected.draw()) * Random::factor;
        heard(*dodger).clear();
        dodger->onAttacked(m);
        EXPECT_EQ(dodger->currentAction, u > 0.5f ? "DodgeOne" : "DodgeTwo");
        EXPECT_EQ(world.randomState.seed(), expected.seed());
        ASSERT_EQ(heard(*dodger).size(), 1u);
        EXPECT_EQ(heard(*dodger)[0].name, "hearCombat");
        EXPECT_EQ(heard(*dodger)[0].other, shooter->selfHandle);
        EXPECT_EQ(heard(*dodger)[0].position, dodger->position);
    }
    // Busy: no draw, no dodge; still told.
    dodger->playAnimation(String("Attack"), String());
    const uint32_t state = world.randomState.seed();
    heard(*dodger).clear();
    dodger->onAttacked(m);
    EXPECT_EQ(dodger->currentAction, "Attack");
    EXPECT_EQ(world.randomState.seed(), state);
    EXPECT_EQ(heard(*dodger).size(), 1u);
}

// ---------------------------------------------------------------------------
// Staying hidden

class HidingTest : public AttackTest {
protected:
    void SetUp() override {
        AttackTest::SetUp();
        victim->destroy();
        world.flushDeletes();
        hostile(0);
        setSkill(*shooter, Skills::sneak, 60);
        pickup.type = 3;
    }
    // An awake observer with sneak 40 and perception 6 facing the sneaker,
    // the pull of the sneaker's footprint (0.25) beyond distance d.
    Actor* observer(float d) {
        Actor* o = listener(0.0f, d + 0.25f, shooter->position);
        setStat(*o, Stats::perception, 6);
        setSkill(*o, Skills::sneak, 40);
        return o;
    }
    // staysHidden, and whether it drew its roll (the answer the roll gave).
    bool hidden(const CommandRecord& order, bool& rolled) {
        Random before = world.randomState;
        const bool result = shooter->staysHidden(order);
        rolled = !(world.randomState.seed() == before.seed());
        if (rolled) {
            Random replay = before;
            std::swap(world.randomState, replay);
            const bool roll = Skills::roll(*shooter, shooter->currentAttributes().skills[Skills::sneak], 0).success();
            std::swap(world.randomState, replay);
            EXPECT_EQ(result, roll);
            EXPECT_EQ(replay.seed(), world.randomState.seed());
        }
        return result;
    }
    CommandRecord pickup;
};

TEST_F(HidingTest, TheWorkedExample) {
    // range = 30 x 80 / 140 x 1.2 x 0.8 = 16.457
    Actor* near = observer(16.35f);
    bool rolled = false;
    EXPECT_FALSE(hidden(pickup, rolled));
    EXPECT_FALSE(rolled);
    near->position.z = 16.55f + 0.25f;
    near->updateMapBounds();
    world.sightCache.entries.clear();
    hidden(pickup, rolled);
    EXPECT_TRUE(rolled);
}

TEST_F(HidingTest, WhatWidensOrNarrowsTheObserversRange) {
    struct Case {
        const char* name;
        bool ghost;
        const char* posture;
        bool asleep;
        float range;
    } cases[] = {
        {"ghost", true, "Stand", false, 30.0f * 80.0f / 152.0f * 1.2f * 0.8f},
        {"crouching", false, "Crouch", false, 16.457f * 0.8f},
        {"prone", false, "Prone", false, 16.457f * 0.6f},
        {"asleep", false, "Stand", true, 16.457f * 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settle(*shooter, [](Attributes& x) -> int32_t& { return x.perks[Perks::ghost]; }, c.ghost ? 1 : 0);
        shooter->posture = c.posture;
        for (float side : {-0.1f, 0.1f}) {
            Actor* o = observer(c.range + side);
            mindOf(*o).asleep = c.asleep;
            bool rolled = false;
            const bool result = hidden(pickup, rolled);
            EXPECT_EQ(rolled, side > 0.0f) << side;
            if (side < 0.0f) {
                EXPECT_FALSE(result);
            }
            o->destroy();
            world.flushDeletes();
            world.sightCache.entries.clear();
        }
    }
}

TEST_F(HidingTest, AControllerLedObserverLooksWhereItFaces) {
    Actor* o = observer(5.0f);
    o->orientation.lookAt(Vec3(0.0f, 0.0f, 1.0f));  // its back to the sneaker
    bool rolled = false;
    hidden(pickup, rolled);
    EXPECT_TRUE(rolled);
    // Its brain's target is the sneaker: revealed without a roll.
    mindOf(*o).target = shooter->selfHandle;
    EXPECT_FALSE(hidden(pickup, rolled));
    EXPECT_FALSE(rolled);
}

TEST_F(HidingTest, OrdersAndObserversThatSettleItWithoutARoll) {
    bool rolled = false;
    // Nobody about: hidden.
    EXPECT_TRUE(hidden(pickup, rolled));
    EXPECT_FALSE(rolled);

    CommandRecord walk;
    walk.type = 0;
    EXPECT_TRUE(hidden(walk, rolled));
    walk.setFlag(0, true);
    EXPECT_FALSE(hidden(walk, rolled));
    settle(*shooter, [](Attributes& x) -> int32_t& { return x.perks[Perks::silentRunning]; }, 1);
    EXPECT_TRUE(hidden(walk, rolled));
    EXPECT_FALSE(rolled);

    CommandRecord shot;
    shot.type = 2;
    EXPECT_FALSE(hidden(shot, rolled));  // a pistol always reveals
    EXPECT_FALSE(rolled);
}

TEST_F(HidingTest, AnObserverFarBeyondTheSneakerCannotNoticeItByRange) {
    // base 0: the denominator 0 - 0.5 x 200 + 100 is 0.
    setSkill(*shooter, Skills::sneak, 0);
    Actor* o = observer(0.5f);
    setSkill(*o, Skills::sneak, 200);
    bool rolled = false;
    hidden(pickup, rolled);
    EXPECT_TRUE(rolled);
}

}  // namespace
}  // namespace actor_attack
