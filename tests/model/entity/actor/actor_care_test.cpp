// First aid and doctoring between real actors with real kits: the heal
// bounds each roll gives, the refusals, the kit's uses, crippled limbs,
// waking, and the mishaps of a critical failure. Rolls are named through
// seeds that make the skill roll's two draws (and the mishap's location)
// come out as a case wants.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "actor_damage_kit.h"
#include "model/entity/usable/consumable.h"
#include "tests/model/world/draw_seeds.h"
#include "model/world/world-utils.h"
#include "model/script/trigger_condition.h"

namespace {

using actor_damage::DamageTest;
using actor_damage::RecordingBrain;

// A patient that writes down the bounds of every hit-point change it draws,
// before its own heal-rate bonus raises them.
class Patient : public Actor {
public:
    // Other fields pass straight through unrecorded. The pair is stored before the base call, so a
    // test compares what the healing code asked for and not what the draw made of it.
    int32_t randomStatusChange(int32_t low, int32_t high, const String& field) override {
        if (field == "hitPoints") bounds.emplace_back(low, high);
        return Actor::randomStatusChange(low, high, field);
    }
    std::vector<std::pair<int32_t, int32_t>> bounds;
};

// Attached to a patient in place of a waking brain, it separates the two halves of coming round:
// the unconscious state ends, but the patient stays lying.
class SleepingBrain : public RecordingBrain {
public:
    bool isSleeping() override { return true; }
};

using Bounds = std::vector<std::pair<int32_t, int32_t>>;

// Each test makes a patient and a kit, fixes the coming draws with rolls(), then calls treat().
// Some tests make the patient or kit after rolls(), so making them must not draw from
// world.randomState, or the roll would get the wrong draws.
class CareTest : public DamageTest {
protected:
    // The skill roll's draws: d is the percentile (1 plain or critical
    // success, 100 a failure), d2 the critical draw (1 critical, 100 not).
    static constexpr uint32_t pass = 1, miss = 100, critical = 1, plain = 100;

    // The base set-up has to run first, since fighter() needs its world. Critical failures are
    // switched on for the mishap tests, and a critical chance of 0 leaves the critical result to
    // the draw that rolls() picks.
    void SetUp() override {
        DamageTest::SetUp();
        world.criticalFailures = 1;
        watchReasons({"itemUsedUp", "healLocation", "healAllCripples"});
        healer = fighter(1, 1.0f, 0.0f);
        setSkill(*healer, Skills::firstAid, 60);
        setSkill(*healer, Skills::doctor, 60);
        setDerived(*healer, Derived::criticalChance, 0);
    }

    // Reaches a combined value by moving the base. With a current skill of 35 and 60 wanted, the
    // base goes up by 25, so whatever else adds to the skill stays in place.
    static void setSkill(Actor& a, int32_t index, int32_t value) {
        // The difference below is taken from the combined value, which must be up to date first;
        // the second recombine then carries the new base into it.
        a.attributes.recombine();
        a.attributes.derivedBase.skills[index] += value - a.attributes.current.skills[index];
        a.attributes.recombine();
    }

    // A living patient with hp of 100 hit points and no heal-rate bonus.
    Patient* patient(int32_t hp) {
        Patient* p = world_test::make<Patient>("patient");
        p->posture = "Stand";
        setDerived(*p, Derived::maxHitPoints, 100);
        setDerived(*p, Derived::healRate, 1);
        p->status_.hitPoints = hp;
        p->position = Vec3(0.0f, 1.0f, 0.0f);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot stand in a function that returns one.
        EXPECT_TRUE(p->setSprite(String("actor.spr")));
        return p;
    }

    // A kit of the skill with that many uses, in the holder's pack.
    EntityHandle kit(Actor& holder, const char* skill, int32_t uses = 5) {
        // The handle returned is the one addToInventory fills in, not the one of the object made
        // here, so callers offer the kit as the pack knows it.
        SkillConsumable* k = SkillConsumable::create();
        k->itemType = skill;
        k->numberOfUses = k->remainingUses = uses;
        EntityHandle stack;
        EXPECT_EQ(holder.addToInventory(EntityHandle(k), stack, 1, 0).flags, 0u);
        return stack;
    }
    // The handle must still name a live entity, as the result is used at once. After a last use,
    // ask alive() instead.
    int32_t usesLeft(EntityHandle k) { return world.entityFromHandle(k)->charges(); }

    // The skill roll's two draws, then one more that meets the test.
    using Next = bool (*)(uint32_t);
    // Rolls are named from 1 to 100 while a draw modulo 100 runs from 0 to 99, hence the d - 1 and
    // d2 - 1: miss (100) asks for a remainder of 99, pass (1) for 0. In the lambda draws[0] is the
    // critical draw and draws[1] the one after it, which a mishap uses for its location.
    void rolls(uint32_t d, uint32_t d2, Next next = nullptr) {
        const auto seed = world_test::seedWhere(d - 1, 2, [&](const std::vector<uint32_t>& draws) {
            return draws[0] % 100 == d2 - 1 && (!next || next(draws[1]));
        });
        // A failed ASSERT leaves this helper but not the test that called it, which would then go
        // on with the old random state.
        ASSERT_TRUE(seed.has_value());
        world.randomState.setSeed(*seed);
    }
    // Draws whose trunc(uniform [1, 9)) is 4, and whose modulo 9 is 6.
    static bool firstAidAtFour(uint32_t draw) { return draw / 4096 == 3; }
    // Draws such as 6, 15 and 24 pass, each leaving 6 over after division by 9.
    static bool doctorAtSix(uint32_t draw) { return draw % 9 == 6; }

    // The call is made on the patient; the healer goes in as the user and the kit as the tool.
    ActionResult treat(Actor& p, const char* skill, EntityHandle tool) {
        return p.useSkillOn(String(skill), EntityHandle(healer), tool);
    }

    Actor* healer = nullptr;
};

// The rank's bonus is added before a critical doubles the bounds. Skill 60 gives 15 to 26; rank 1
// adds 4 to both, 19 to 30; a critical makes that 38 to 60. Doubling first would give 34 to 56.
TEST_F(CareTest, FirstAidHealsWithinTheRollsBounds) {
    struct Case {
        const char* name;
        int32_t healerRank;
        uint32_t d2;
        int32_t low, high;
    };
    const Case cases[] = {
        {"skill 60", 0, plain, 15, 26},
        {"critical", 0, critical, 30, 52},
        {"healer rank 1", 1, plain, 19, 30},
        {"healer rank 1, critical", 1, critical, 38, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight into the combined attributes, so do not call setSkill or otherwise
        // recombine between here and the treatment, as that works the combined values out again.
        healer->attributes.current.perks[Perks::healer] = c.healerRank;
        Patient* p = patient(10);
        const EntityHandle k = kit(*healer, "firstAid");
        rolls(pass, c.d2);
        const ActionResult r = treat(*p, "firstAid", k);
        EXPECT_EQ(r.flags, 0u);
        EXPECT_STREQ(r.reasonKey.c_str(), "heal");
        EXPECT_EQ(r.thing, EntityHandle(p));
        EXPECT_EQ(r.amount, p->status_.hitPoints - 10);
        // The whole list is compared, so this also checks that the hit points were drawn exactly
        // once.
        EXPECT_EQ(p->bounds, (Bounds{{c.low, c.high}}));
        EXPECT_EQ(p->status_.bandageLevel, 1);
        EXPECT_EQ(usesLeft(k), 4);
    }
}

// Three dressings are the limit: a patient with 2 is still healed and goes to 3, one with 3 is
// refused. First aid also looks at hit points alone, so a crippled leg at 100 of 100 gives it
// nothing to do.
TEST_F(CareTest, FirstAidRefusesWhatItCannotHelp) {
    struct Case {
        const char* name;
        int32_t hp, bandages, crippled;
        const char* key;
        int32_t bandagesAfter;
    };
    const Case cases[] = {
        {"full hit points, a crippled leg", 100, 0, 8, "healDoesntNeed", 0},
        {"the third dressing", 10, 2, 0, "heal", 3},
        {"the fourth dressing", 10, 3, 0, "healBandaged", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Patient* p = patient(c.hp);
        p->status_.bandageLevel = c.bandages;
        // The two dressing cases leave crippled at 0 and so mark index 0, which does not change
        // their expected answers.
        p->injured[size_t(c.crippled)] = 1;
        const EntityHandle k = kit(*healer, "firstAid");
        rolls(pass, plain);
        const ActionResult r = treat(*p, "firstAid", k);
        EXPECT_STREQ(r.reasonKey.c_str(), c.key);
        const bool refused = std::string(c.key) != "heal";
        EXPECT_EQ(r.flags, refused ? uint32_t(ActionResult::refused) : 0u);
        EXPECT_EQ(p->status_.bandageLevel, c.bandagesAfter);
        EXPECT_EQ(usesLeft(k), refused ? 5 : 4);  // a refusal leaves the kit alone
    }
}

// The least a plain roll at skill 60 heals is 15, so 99 would pass the maximum. The hit points
// stop at 100, and the result carries -1 in place of an amount.
TEST_F(CareTest, FirstAidReachingTheMaximumIsFull) {
    Patient* p = patient(99);
    rolls(pass, plain);
    const ActionResult r = treat(*p, "firstAid", kit(*healer, "firstAid"));
    EXPECT_EQ(r.flags, 0u);
    EXPECT_STREQ(r.reasonKey.c_str(), "healFull");
    EXPECT_EQ(r.amount, -1);
    EXPECT_EQ(p->status_.hitPoints, 100);
}

// No seed is set, because the refusal has to come out the same whatever the dice hold. The answer
// must name the kit that the skill needs.
TEST_F(CareTest, AnythingButAHeldKitOfTheSkillCountsAsNoKit) {
    Actor* other = fighter(1, 3.0f, 0.0f);
    Weapon* pistol = gun();
    healer->equipped[Actor::Hand1] = EntityHandle(pistol);
    SkillConsumable* loose = SkillConsumable::create();
    loose->remainingUses = 5;
    struct Offer {
        const char* name;
        EntityHandle handle;
    };
    for (const char* skill : {"firstAid", "doctor"}) {
        // Retyped on each pass so that this kit is of the right skill and full, leaving not being
        // held as its one failing.
        loose->itemType = skill;
        // The first pass leaves a doctor kit in the healer's pack. In the second pass doctoring
        // with no handle is still refused, so the offered handle decides and the pack is not
        // searched for a substitute.
        const Offer offers[] = {
            {"no handle", EntityHandle()},
            {"a kit lying loose", EntityHandle(loose)},
            {"a kit someone else holds", kit(*other, skill)},
            {"a kit of the other skill", kit(*healer, std::string(skill) == "doctor" ? "firstAid" : "doctor")},
            {"the gun in hand", EntityHandle(pistol)},
        };
        for (const Offer& o : offers) {
            SCOPED_TRACE(std::string(skill) + ": " + o.name);
            Patient* p = patient(10);
            const ActionResult r = treat(*p, skill, o.handle);
            EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
            EXPECT_STREQ(r.reasonKey.c_str(), std::string(skill) == "doctor" ? "healRequiresDoctor"
                                                                               : "healRequiresFirstAid");
            EXPECT_EQ(p->status_.hitPoints, 10);
            EntityHandle offered = o.handle;
            // The null handle has index 0 and names nothing to look up. For the rest, the use
            // count is checked on kits alone, as the gun's charges are another matter.
            if (offered.index != 0) {
                EXPECT_TRUE(alive(offered));
                if (world.entityFromHandle(offered)->className == "SkillConsumable") {
                    EXPECT_EQ(usesLeft(offered), 5);
                }
            }
        }
    }
}

// A failed roll costs a use just as a success does: two misses take the kit from 2 to 1 and then
// destroy it. The healer is told at the second miss and not before.
TEST_F(CareTest, TheLastUseDestroysTheKitItsHolderStillCarries) {
    const EntityHandle k = kit(*healer, "firstAid", 2);
    healer->equipped[Actor::Hand2] = k;  // held in a hand as well as listed in the pack
    rolls(miss, plain);
    EXPECT_STREQ(treat(*patient(10), "firstAid", k).reasonKey.c_str(), "healFail");
    EXPECT_EQ(usesLeft(k), 1);
    EXPECT_TRUE(reasonsFor(*healer).empty());

    rolls(miss, plain);
    EXPECT_STREQ(treat(*patient(10), "firstAid", k).reasonKey.c_str(), "healFail");
    EXPECT_FALSE(alive(k));
    EXPECT_EQ(reasonsFor(*healer), std::vector<std::string>{"itemUsedUp"});

    // The holder lives on with the stale handle in its pack and hand.
    EXPECT_FALSE(healer->hasItem(k));
    // Counting by tag looks through both the pack and the hands, so it meets the dead handle twice
    // and has to pass over it.
    EXPECT_EQ(healer->getQuantity(QuantityType{String("ItemsTagged"), String("kit")}, Zone()), 0);
    // A hand whose item is gone falls back to that hand's unarmed weapon.
    EXPECT_EQ(healer->itemInSlot(Actor::Hand2), healer->unarmedSlot2);
    // A passing roll, so that the refusal can only come from the missing kit.
    rolls(pass, plain);
    EXPECT_STREQ(treat(*patient(10), "firstAid", k).reasonKey.c_str(), "healRequiresFirstAid");
}

// The location draw falls between 12288 and 16383, the band with index 3 of width 4096, and bands
// count from limb 1, so limb 4 is hit. The failure costs no hit points and puts on no dressing.
TEST_F(CareTest, ACriticalFirstAidFailureCripplesTheDrawnLimb) {
    Patient* p = patient(10);
    rolls(miss, critical, firstAidAtFour);
    ActionResult r = treat(*p, "firstAid", kit(*healer, "firstAid"));
    EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
    EXPECT_STREQ(r.reasonKey.c_str(), "healCriticalFail");
    EXPECT_EQ(r.location, 4);
    EXPECT_EQ(p->injured[4], 1);
    EXPECT_EQ(p->status_.bandageLevel, 0);

    // The same limb again: a plain failure that still names it.
    rolls(miss, critical, firstAidAtFour);
    r = treat(*p, "firstAid", kit(*healer, "firstAid"));
    EXPECT_STREQ(r.reasonKey.c_str(), "healFail");
    EXPECT_EQ(r.location, 4);

    rolls(miss, plain);
    r = treat(*p, "firstAid", kit(*healer, "firstAid"));
    EXPECT_STREQ(r.reasonKey.c_str(), "healFail");
    // Without a critical no location is drawn, and -1 says so.
    EXPECT_EQ(r.location, -1);
    EXPECT_EQ(p->status_.hitPoints, 10);
}

// A plain success mends the lowest crippled index, so 7 goes and 8 stays; a critical mends them
// all. Either way the hit points then heal within the plain 21 to 34. A critical with nothing to
// mend fills the patient to 100 without a draw, hence the empty bounds. Each success also takes
// one dressing off, 2 to 1.
TEST_F(CareTest, DoctoringMendsLimbsThenHitPoints) {
    struct Case {
        const char* name;
        uint32_t d2;
        std::vector<int32_t> crippled;
        std::vector<int32_t> left;  // still crippled after
        const char* told;           // reported for the healer, or null
        const char* key;
        Bounds bounds;
    };
    const Case cases[] = {
        {"skill 60", plain, {}, {}, nullptr, "heal", {{21, 34}}},
        {"the first limb", plain, {7, 8}, {8}, "healLocation", "heal", {{21, 34}}},
        {"every limb", critical, {7, 8}, {}, "healAllCripples", "heal", {{21, 34}}},
        {"critical, nothing crippled", critical, {}, {}, nullptr, "healFull", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One healer serves all the cases, so earlier reports must go or reasonsFor would return
        // them too.
        handler.calls.clear();
        Patient* p = patient(10);
        p->status_.bandageLevel = 2;
        for (int32_t at : c.crippled) p->injured[size_t(at)] = 1;
        rolls(pass, c.d2);
        const ActionResult r = treat(*p, "doctor", kit(*healer, "doctor"));
        EXPECT_EQ(r.flags, 0u);
        EXPECT_STREQ(r.reasonKey.c_str(), c.key);
        // Checks every location, so mending the wrong limb or crippling another fails as well.
        for (int32_t at = 0; at < Actor::injuredCount; ++at)
            EXPECT_EQ(p->injured[size_t(at)] != 0, std::count(c.left.begin(), c.left.end(), at) == 1) << at;
        EXPECT_EQ(reasonsFor(*healer), c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
        EXPECT_EQ(p->bounds, c.bounds);
        EXPECT_EQ(p->status_.bandageLevel, 1);
        if (c.bounds.empty()) {
            EXPECT_EQ(p->status_.hitPoints, 100);
        } else {
            EXPECT_EQ(r.amount, p->status_.hitPoints - 10);
        }
    }
}

// Unlike first aid, doctoring accepts a patient with full hit points when a limb is crippled. It
// mends the limb, reports it for the healer and answers healFull, since no hit points were
// missing.
TEST_F(CareTest, DoctoringTheUnhurtAndTheLimbOfTheUnhurt) {
    Patient* p = patient(100);
    EXPECT_STREQ(treat(*p, "doctor", kit(*healer, "doctor")).reasonKey.c_str(), "healDoesntNeed");

    p->injured[8] = 1;
    rolls(pass, plain);
    const ActionResult r = treat(*p, "doctor", kit(*healer, "doctor"));
    EXPECT_STREQ(r.reasonKey.c_str(), "healFull");
    EXPECT_EQ(p->injured[8], 0);
    EXPECT_EQ(reasonsFor(*healer), std::vector<std::string>{"healLocation"});
}

// Waking takes a doctor skill above 50: 50 leaves the patient out, 51 wakes it even on a failed
// roll. The get-up animation follows the side it lies on. With a sleeping brain the
// unconsciousness ends but the action stays as it was.
TEST_F(CareTest, ASkilledDoctorWakesThePatientWhateverTheRoll) {
    struct Case {
        const char* name;
        int32_t skill;
        uint32_t d;
        const char* lying;
        bool sleeps;
        bool wakes;
        const char* actionAfter;
    };
    const Case cases[] = {
        {"skill 50", 50, pass, "Fallenforward", false, false, "Fallenforward"},
        {"skill 51, failed roll", 51, miss, "Fallenforward", false, true, "Getupforward"},
        {"on its back", 51, pass, "Fallenback", false, true, "Getupback"},
        {"its brain sleeps", 51, pass, "Fallenforward", true, true, "Fallenforward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSkill(*healer, Skills::doctor, c.skill);
        // Full hit points and no crippled limb, so the waking cannot be a by-product of healing.
        Patient* p = patient(100);
        p->unconscious = 1;
        p->unconsciousTime = 20.0f;
        p->currentAction = c.lying;
        if (c.sleeps) p->attached = EntityHandle(world_test::make<SleepingBrain>("asleep"));
        rolls(c.d, plain);
        treat(*p, "doctor", kit(*healer, "doctor"));
        EXPECT_EQ(p->unconscious, c.wakes ? 0 : 1);
        EXPECT_EQ(p->unconsciousTime, c.wakes ? 0.0f : 20.0f);
        EXPECT_STREQ(p->currentAction.c_str(), c.actionAfter);
    }
}

TEST_F(CareTest, ACriticalDoctoringFailureHurtsAtTheDrawnLocation) {
    Patient* p = patient(10);
    rolls(miss, critical, doctorAtSix);
    const ActionResult r = treat(*p, "doctor", kit(*healer, "doctor"));
    EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
    EXPECT_STREQ(r.reasonKey.c_str(), "tookDamage");
    // The amount holds the drawn location, 6, and not the damage: the patient loses a single hit
    // point, from 10 to 9.
    EXPECT_EQ(r.amount, 6);
    EXPECT_EQ(p->status_.hitPoints, 9);

    rolls(miss, plain);
    EXPECT_STREQ(treat(*p, "doctor", kit(*healer, "doctor")).reasonKey.c_str(), "healFail");
    EXPECT_EQ(p->status_.hitPoints, 9);
}

// A skill that is neither of the two does nothing even with a good kit, and a dead patient is an
// invalid target. Neither attempt costs a use.
TEST_F(CareTest, TheDeadAndOtherSkills) {
    Patient* p = patient(10);
    const EntityHandle k = kit(*healer, "firstAid");
    EXPECT_EQ(treat(*p, "repair", k).flags, uint32_t(ActionResult::doesNothing));
    p->kill(String());
    EXPECT_EQ(treat(*p, "firstAid", k).flags, uint32_t(ActionResult::invalidTarget));
    EXPECT_EQ(usesLeft(k), 5);
}

// ---- Trigger quantities ----

class QuantityTest : public DamageTest {
protected:
    void SetUp() override {
        DamageTest::SetUp();
        // At the origin the member is well within the inside box and far from the outside one, so
        // each question has a clear answer for both.
        member = fighter(1);  // stands at the origin, about 0.5 units wide
        inside.boxMin = Vec3(-5.0f, -5.0f, -5.0f);
        inside.boxMax = Vec3(5.0f, 5.0f, 5.0f);
        outside.boxMin = Vec3(50.0f, 0.0f, 50.0f);
        outside.boxMax = Vec3(60.0f, 10.0f, 60.0f);
        anywhere.name = "Anywhere";
        anywhere.boxMin = outside.boxMin;  // the name wins over the box
        anywhere.boxMax = outside.boxMax;
    }
    int32_t ask(const char* type, const char* subject, const Zone& zone) {
        return member->getQuantity(QuantityType{String(type), String(subject)}, zone);
    }
    // A stack of count rounds under the tag.
    EntityHandle tagged(const char* tag, int32_t count) {
        // The stack belongs to nobody yet; the test puts it in the pack or a hand itself.
        Ammo* a = rockets(count);
        a->tagName = tag;
        return EntityHandle(a);
    }

    Actor* member = nullptr;
    Zone inside, outside, anywhere;
};

// Kills are placed by where each happened, most other types by where the member stands, and the
// tagged items ignore the zone. The hit points come as a percentage rounded down: 7 of 9 is 77.
// Tags match whatever their case, so Medal (3) and MEDAL (2) make 5 for medal.
TEST_F(QuantityTest, EachTypeInAndOutOfTheZone) {
    member->killPositions = {Vec3(1.0f, 1.0f, 1.0f), Vec3(-5.0f, -5.0f, -5.0f), Vec3(5.0f, 5.0f, 5.0f)};
    member->selected = 1;
    member->setSneaking(true);
    member->currentAction = "Run";
    member->running = 1;
    member->unconscious = 1;
    member->status_.hitPoints = 7;
    member->status_.bandageLevel = 2;
    EntityHandle stack;
    ASSERT_EQ(member->addToInventory(tagged("Medal", 3), stack, 3, 0).flags, 0u);
    member->equipped[Actor::Hand1] = tagged("MEDAL", 2);
    member->equipped[Actor::Hand2] = tagged("Other", 5);
    // These go straight into the combined values, and the reference is used again near the end, so
    // nothing in between may recombine them.
    Attributes& now = member->attributes.current;
    now.derived[Derived::maxHitPoints] = 9;
    now.stats[Stats::agility] = 8;
    now.traits[Traits::age] = 33;
    now.oTraits[OTraits::finesse] = 1;
    now.derived[Derived::armorClass] = 12;
    now.skills[Skills::lockpick] = 45;
    now.perks[Perks::healer] = 2;

    struct Case {
        const char* type;
        const char* subject;
        int32_t in, out, any;
    };
    const Case cases[] = {
        {"Kills", "", 2, 0, 3},  // the minimum corner counts, the maximum does not
        {"Deaths", "", 0, 0, 0},
        {"Alive", "", 1, 0, 1},
        {"Selected", "", 1, 0, 1},
        {"Sneaking", "", 1, 0, 1},
        {"Attribute", "hitPoints", 77, 0, 77},
        {"Attribute", "bandageLevel", 2, 0, 2},
        {"Trait", "age", 33, 0, 33},
        {"OptionalTrait", "finesse", 1, 0, 1},
        {"Stat", "agility", 8, 0, 8},
        {"DerivedStat", "armorClass", 12, 0, 12},
        {"Skill", "lockpick", 45, 0, 45},
        {"Perk", "healer", 2, 0, 2},
        {"ItemsTagged", "medal", 5, 5, 5},  // the whole stack in the pack and the one in hand
        {"ItemsTaggedEquipped", "medal", 2, 2, 2},
        {"Standing", "", 1, 0, 1},
        {"Crouching", "", 0, 0, 0},
        {"Prone", "", 0, 0, 0},
        {"Running", "", 1, 0, 1},
        {"Moving", "", 1, 0, 1},
        {"Unconcious", "", 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.subject);
        EXPECT_EQ(ask(c.type, c.subject, inside), c.in);
        EXPECT_EQ(ask(c.type, c.subject, outside), c.out);
        EXPECT_EQ(ask(c.type, c.subject, anywhere), c.any);
    }

    // A zone that is everything outside its box counts the other kills.
    inside.inclusive = 0;
    // Of the three kills just the one at the maximum corner lies outside the box, because that
    // corner is not part of it.
    EXPECT_EQ(ask("Kills", "", inside), 1);
    // Running takes a moving sequence as well.
    member->currentAction = "Stand";
    EXPECT_EQ(ask("Running", "", anywhere), 0);
    // A maximum of 0 has no share.
    now.derived[Derived::maxHitPoints] = 0;
    // The share divides by the maximum, so a maximum of 0 must be caught before the division.
    EXPECT_EQ(ask("Attribute", "hitPoints", anywhere), 0);
}

// Selection is interface state: a game of two humans counts none of it.
TEST_F(QuantityTest, SelectedCountsNothingWithTwoHumans) {
    // The test writes to players 0 and 1, so both must exist. With player 1 as the sole human the
    // selection counts; making player 0 human too drops it to 0, while Alive still counts the same
    // member.
    ASSERT_GE(world.players.size(), 2u);
    member->selected = 1;
    for (Player& p : world.players) p.human = 0;
    world.players[1].human = 1;
    EXPECT_EQ(ask("Selected", "", anywhere), 1);
    world.players[0].human = 1;
    EXPECT_EQ(ask("Selected", "", anywhere), 0);
    EXPECT_EQ(ask("Alive", "", anywhere), 1);
}

// Deaths counts a corpse even for a zone whose box does not hold it, whereas the living are
// counted by place.
TEST_F(QuantityTest, ACorpseIsDeadAnywhereAndAliveNowhere) {
    member->kill(String());
    EXPECT_EQ(ask("Deaths", "", outside), 1);
    EXPECT_EQ(ask("Alive", "", anywhere), 0);
    EXPECT_EQ(ask("Alive", "", inside), 0);
}

// The type name carries printf conversions on purpose. It must reach the message as plain text,
// since used as a format %s would read an argument that was not passed and %n would write through
// one.
TEST_F(QuantityTest, AnUnknownTypeIsSaidAsTextAndCountsNothing) {
    EXPECT_EQ(ask("Bogus %s%n", "", anywhere), 0);
    ASSERT_EQ(handler.texts.size(), 1u);
    EXPECT_NE(handler.texts[0].find("Unknown quantity type Bogus %s%n"), std::string::npos) << handler.texts[0];
}

}  // namespace
