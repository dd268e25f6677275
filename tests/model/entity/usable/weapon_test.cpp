// Weapons and ammunition: fire modes, the damage rule and ranges, the AI's
// mode selections, aimed shots and the two weapon commands, reloading and
// unloading through a real actor, the rounds-are-kept property, the
// ammunition's answers and blast, and the weapon's stored record.
#include <random>

#include "tests/model/entity/usable/usable_kit.h"
#include "model/core/tables.h"
#include "model/entity/usable/ammo.h"
#include "model/entity/usable/weapon.h"
#include "model/net/commands.h"

namespace {

using namespace usable_test;

// An actor that writes down the action sounds it is asked to play.
class ListeningActor : public Actor {
public:
    // Events are kept in the order they were asked for. The override does not call the base class,
    // so a test can check both which sounds played and how many.
    std::vector<int32_t> sounds;
    void playSoundEvent(int32_t event) override { sounds.push_back(event); }
};

// One fire mode in short form. The defaults give an enabled mode that uses one round, has no
// spread and cannot aim, so a test names only the members it cares about, in declaration order as
// designated initializers require.
struct ModeSetup {
    bool enable = true;
    int32_t usage = 1;
    float multiplier = 1.0f;
    const char* spread = "None";
    const char* cost = "Single";
    bool callShot = false;
};

class WeaponTest : public WorldTest {
protected:
    // Builds a weapon whose first modes follow the setups in order; modes beyond the list stay as
    // the registry made them. There must be no more setups than Weapon::maxModes. The magazine is
    // not touched, so a weapon with a calibre starts without rounds until load or loadAmmo is
    // used.
    Weapon* weapon(std::initializer_list<ModeSetup> setups, const char* calibre = "9mm", int32_t capacity = 12) {
        auto* w = made<Weapon>("Weapon");
        w->displayName = "Pistol";
        w->calibreName = calibre;
        w->magazineCapacity = capacity;
        int32_t i = 0;
        for (const ModeSetup& s : setups) {
            // The index moves on before the name is made, so modes[0] is called "mode 1".
            WeaponMode& m = w->modes[i++];
            m.enable = s.enable ? 1 : 0;
            m.displayName = String("mode ") + String(std::to_string(i).c_str());
            m.ammoUsage = s.usage;
            m.damageMultiplier = s.multiplier;
            m.spread = s.spread;
            m.actionCost = s.cost;
            m.canCallShot = s.callShot ? 1 : 0;
        }
        return w;
    }
    Ammo* rounds(int32_t count, const char* calibre = "9mm", const char* variant = "None") {
        auto* a = made<Ammo>("Ammo");
        // The variant is part of the name, so plain and "AP" rounds of one calibre have different
        // names as well as different variants.
        a->displayName = String(calibre) + " " + variant;
        a->calibreName = calibre;
        a->variant = variant;
        a->count = count;
        a->weight = 0.01f;
        return a;
    }
    // The rounds as a stack in the actor's pack.
    EntityHandle carried(Actor& actor, Ammo* a) {
        // Use the returned handle from here on, not the one of the rounds passed in: adding to a
        // pack may join them to a stack already there. EXPECT is used because ASSERT cannot appear
        // in a function that returns a value.
        EntityHandle stack;
        EXPECT_EQ(actor.addToInventory(a->selfHandle, stack, a->count, 0).flags, 0u);
        return stack;
    }
    // Puts the rounds in by handle alone, going around loadAmmo. No calibre or capacity check
    // runs, no sound plays and no stack is reduced, so tests can set up any starting state.
    static void load(Weapon& w, Ammo* magazine) { w.magazine = magazine->selfHandle; }
};

TEST_F(WeaponTest, ModesAllDisabledAnswerTheReloadMode) {
    Actor* a = actorWith();
    Weapon* w = weapon({{.enable = false}, {.enable = false}});
    // Starting on mode 1 shows that stepping, in either direction, lands on 0 when no mode is
    // usable, and does not simply leave the index alone.
    w->mode = 1;
    EXPECT_EQ(w->modeCount(), 0);
    EXPECT_EQ(w->useVerb(), String("reload"));
    EXPECT_EQ(w->actionCost(a->selfHandle), Tables::ActionTypes::getCost(String("reload"), *a));
    EXPECT_FALSE(w->hasAmmo());
    EXPECT_FALSE(w->consumeAmmo());
    w->stepMode(false);
    EXPECT_EQ(w->mode, 0);
    w->stepMode(true);
    EXPECT_EQ(w->mode, 0);
}

TEST_F(WeaponTest, StepsCountModesUpToTheFirstGapAndSetModeClamps) {
    // The gap at index 2 ends the count at 2, even though index 3 is enabled. Stepping then cycles
    // through 0 and 1.
    Weapon* w = weapon({{}, {}, {.enable = false}, {}});
    EXPECT_EQ(w->modeCount(), 2);
    std::vector<int32_t> seen;
    for (int i = 0; i < 5; ++i) {
        w->stepMode(false);
        seen.push_back(w->mode);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 0, 1, 0, 1}));  // 3 never reached
    w->stepMode(true);
    w->stepMode(true);
    EXPECT_EQ(w->mode, 1);  // backwards from 0 wraps to the last usable

    Weapon* three = weapon({{}, {}, {}});
    // Choosing by number clamps where stepping wraps: 9 becomes the last of three modes, 2, and -4
    // becomes 0.
    three->selectMode(9);
    EXPECT_EQ(three->mode, 2);
    three->selectMode(-4);
    EXPECT_EQ(three->mode, 0);
}

TEST_F(WeaponTest, AmmunitionTestsAndUse) {
    Weapon* w = weapon({{.usage = 3}, {.usage = 0}});
    EXPECT_FALSE(w->hasAmmo());  // no magazine
    load(*w, rounds(2));
    EXPECT_TRUE(w->hasAmmo());  // fewer than a shot's worth still counts
    // The shot wants 3 rounds and the magazine has 2. It still fires and takes what is there,
    // leaving 0 and not -1. Code that counts fired rounds must therefore measure the change in
    // charges and not trust the mode's usage.
    EXPECT_TRUE(w->consumeAmmo());
    EXPECT_EQ(w->charges(), 0);
    EXPECT_FALSE(w->hasAmmo());
    EXPECT_FALSE(w->consumeAmmo());

    // A weapon of calibre "None" with no capacity needs no magazine, so it has ammunition and can
    // be used without one.
    Weapon* knife = weapon({{.usage = 0}}, "None", 0);
    EXPECT_TRUE(knife->hasAmmo());
    EXPECT_TRUE(knife->consumeAmmo());
}

TEST_F(WeaponTest, DamageRuleAndRanges) {
    struct Case {
        const char* name;
        int32_t minimum;
        float multiplier;
        const char* skill;
        int32_t rangedRank, pyromaniac;
        const char* variant;
        int32_t meleeBonus;
        int32_t expected;
    } cases[] = {
        {"ranged perk", 10, 1.5f, "smallGuns", 2, 0, "None", 0, 19},
        {"pyromaniac refined", 10, 1.5f, "smallGuns", 2, 1, "Refined", 0, 21},
        {"pyromaniac plain", 10, 1.5f, "smallGuns", 2, 1, "None", 0, 19},
        {"unknown skill is ranged", 10, 1.5f, "juggling", 2, 0, "None", 0, 19},
        {"melee adds melee damage", 3, 2.0f, "meleeWeapons", 2, 0, "None", 3, 10},
        {"no number", 10, std::nanf(""), "smallGuns", 0, 0, "None", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* a = actorWith();
        // The base record is copied, changed and applied as a whole, so the actor works out its
        // current attributes from it.
        Attributes record = a->baseAttributes();
        record.derived[Derived::meleeDamage] += c.meleeBonus;
        record.perks[Perks::bonusRangedDamage] = c.rangedRank;
        record.perks[Perks::pyromaniac] = c.pyromaniac;
        a->applyAttributes(record);
        if (c.meleeBonus) {
            // Guards the melee case: its expected 10 holds only if the actor's own melee damage is
            // 1 before the bonus of 3.
            ASSERT_EQ(a->currentAttributes().derived[Derived::meleeDamage], 4);
        }
        Weapon* w = weapon({{.multiplier = c.multiplier}}, "None", 0);
        w->modes[0].weaponSkill = c.skill;
        w->minimumDamage = c.minimum;
        // Equal minimum and maximum let one expected number check both ends of the damage range.
        w->maximumDamage = c.minimum;
        w->defaultAmmoVariant = c.variant;
        EXPECT_EQ(w->damageMin(a->selfHandle), c.expected);
        EXPECT_EQ(w->damageMax(a->selfHandle), c.expected);
    }

    Weapon* w = weapon({{.usage = 0}}, "None", 0);
    w->minimumDamage = 3;
    w->maximumDamage = 4;
    // The middle of 3 and 4 is 3.5, cut to 3; a mode that uses no rounds counts as one hit. With 5
    // rounds it is 3.5 x 5 = 17.5, cut to 17. Cutting before multiplying would give 15.
    EXPECT_EQ(w->averageDamage(), 3);
    w->modes[0].ammoUsage = 5;
    EXPECT_EQ(w->averageDamage(), 17);

    const struct {
        const char* rangeClass;
        // The range depends only on the class name here. A name the weapon does not know, such as
        // "Catapult", answers 1, the same as "Hand2Hand".
        float range;
    } classes[] = {{"Scoped", 45.0f}, {"Melee", 1.5f}, {"Thrown", 10.0f}, {"Short", 20.0f},
                   {"Long", 35.0f},   {"Hand2Hand", 1.0f}, {"Catapult", 1.0f}};
    for (const auto& c : classes) {
        w->modes[0].rangeClass = c.rangeClass;
        EXPECT_EQ(w->rangeForClass(), c.range) << c.rangeClass;
    }
    // An actor's strength is capped by its race's table, which tests lack:
    // the thrower is an entity whose statistics the test sets.
    auto* thrower = world_test::make<world_test::TestEntity>("thrower");
    thrower->attributes.stats[Stats::strength] = 7;
    w->modes[0].maximumRange = 30.0f;
    w->modes[0].rangeClass = "Thrown";
    // Strength 7 limits the throw to 24, short of the mode's maximum of 30. The "Long" class below
    // reaches the full 30 with the same holder.
    EXPECT_EQ(w->attackRange(thrower->selfHandle), 24.0f);
    w->modes[0].rangeClass = "Long";
    EXPECT_EQ(w->attackRange(thrower->selfHandle), 30.0f);
}

TEST_F(WeaponTest, DetonationDestroysTheWeapon) {
    Weapon* w = weapon({{}}, "None", 0);
    w->damageRadius = 1.5f;
    w->maximumDamage = 10;
    EXPECT_EQ(w->detonate(), 17);
    EXPECT_TRUE(w->deleted);

    Weapon* broken = weapon({{}}, "None", 0);
    broken->damageRadius = std::numeric_limits<float>::infinity();
    broken->maximumDamage = 10;
    EXPECT_EQ(broken->detonate(), INT32_MAX);  // saturates, never converts infinity
}

TEST_F(WeaponTest, ModeSelectionsOfTheAI) {
    // The weight of a mode is its usage times its multiplier: 1 x 1 = 1 against 10 x 0.5 = 5, so
    // mode 1 is chosen. Its "Burst" spread makes the answer true.
    Weapon* area = weapon({{.usage = 1, .multiplier = 1.0f}, {.usage = 10, .multiplier = 0.5f, .spread = "Burst"}});
    EXPECT_TRUE(area->selectAreaMode());
    EXPECT_EQ(area->mode, 1);
    Weapon* single = weapon({{.usage = 1, .multiplier = 3.0f}, {.usage = 2, .multiplier = 1.0f, .spread = "Cone"}});
    EXPECT_FALSE(single->selectAreaMode());  // weights 3 and 2: mode 0, one round, no cone
    EXPECT_EQ(single->mode, 0);

    struct SingleCase {
        const char* name;
        std::vector<ModeSetup> modes;
        int32_t mode;
        bool answer;
    } singles[] = {
        {"lowest usage wins", {{.usage = 5}, {.usage = 1}, {.usage = 3}}, 1, true},
        {"ties keep the first", {{.usage = 2}, {.usage = 2, .spread = "Cone"}}, 0, true},
        {"cone of two rounds", {{.usage = 4}, {.usage = 2, .spread = "Cone"}}, 1, false},
        {"cone of one round", {{.usage = 1, .spread = "Cone"}}, 0, true},
        {"no modes, cone first", {{.enable = false, .usage = 2, .spread = "Cone"}}, 0, false},
        {"no modes", {{.enable = false, .usage = 2}}, 0, true},
    };
    for (const SingleCase& c : singles) {
        SCOPED_TRACE(c.name);
        Weapon* w = weapon({});
        for (size_t i = 0; i < c.modes.size(); ++i) {
            w->modes[i].enable = c.modes[i].enable;
            w->modes[i].ammoUsage = c.modes[i].usage;
            w->modes[i].spread = c.modes[i].spread;
        }
        // An index that no case expects, so a selection that forgot to set the mode would be seen.
        w->mode = 2;
        EXPECT_EQ(w->selectSingleMode(), c.answer);
        EXPECT_EQ(w->mode, c.mode);
    }

    Actor* a = actorWith();
    const int32_t jab = Tables::ActionTypes::getCost(String("H2H (Jab)"), *a);
    const int32_t reload = Tables::ActionTypes::getCost(String("reload"), *a);
    // The cases below need two different costs in this order; if the tables changed it, they would
    // prove nothing.
    ASSERT_LT(reload, jab);
    struct AffordCase {
        int32_t points;
        int32_t mode;
    } affords[] = {{jab + 1, 2}, {jab, 1}, {reload, 0}, {0, 0}};
    // The cost must be strictly below the points. With exactly the jab's cost both jabs fail and
    // mode 1 is taken; with exactly the reload's cost nothing qualifies and the index is 0. The
    // call answers true even then, so its result does not say that the mode can be paid for.
    for (const AffordCase& c : affords) {
        SCOPED_TRACE(c.points);
        Weapon* w = weapon({{.cost = "H2H (Jab)"}, {.cost = "reload"}, {.cost = "H2H (Jab)"}});
        EXPECT_TRUE(w->selectAffordableMode(c.points, a->selfHandle));
        EXPECT_EQ(w->mode, c.mode);  // the last mode that costs less than the points
    }
    Weapon* none = weapon({{.enable = false}});
    none->mode = 3;
    EXPECT_TRUE(none->selectAffordableMode(100, a->selfHandle));
    EXPECT_EQ(none->mode, 0);
}

TEST_F(WeaponTest, AimedShotsAndTheWeaponCommands) {
    Actor* a = actorWith();
    Weapon* w = weapon({{.cost = "Single", .callShot = true}, {.cost = "Single"}});
    const int32_t single = Tables::ActionTypes::getCost(String("Single"), *a);
    const int32_t surcharge = Tables::ActionTypes::getCost(String("targeted"), *a);
    EXPECT_TRUE(w->setTargeted(true));
    EXPECT_TRUE(w->isTargeted());
    // Aiming adds its own cost on top of the mode's cost, and only while the current mode can aim,
    // as the same call shows after the step below.
    EXPECT_EQ(w->actionCost(a->selfHandle), single + surcharge);

    CommandRecord step;
    // Type 12 steps the mode, and flag 0 chooses the direction: clear goes forwards, set goes
    // backwards.
    step.type = 12;
    w->executeCommand(step);
    EXPECT_EQ(w->mode, 1);
    EXPECT_FALSE(w->isTargeted());  // the flag stays, the mode cannot aim
    EXPECT_EQ(w->targeted, 1);
    EXPECT_EQ(w->actionCost(a->selfHandle), single);
    // A refused request also clears the stored flag, so going back to mode 0 afterwards does not
    // bring the aimed shot back.
    EXPECT_FALSE(w->setTargeted(true));  // refused on a mode without aimed shots
    EXPECT_EQ(w->targeted, 0);

    step.setFlag(0, true);  // backwards
    w->executeCommand(step);
    EXPECT_EQ(w->mode, 0);

    CommandRecord option;
    // Type 28 sets aiming from the command's value, 1 for on and 0 for off.
    option.type = 28;
    option.setValue(1);
    w->executeCommand(option);
    EXPECT_TRUE(w->isTargeted());
    option.setValue(0);
    w->executeCommand(option);
    EXPECT_FALSE(w->isTargeted());
    CommandRecord other;
    // A command of another type must change nothing, even with all eight low flags set.
    other.type = 5;
    other.flags = 0xFF;
    w->executeCommand(other);
    EXPECT_EQ(w->mode, 0);
    EXPECT_EQ(w->targeted, 0);
}

TEST_F(WeaponTest, ReloadMovesRoundsFromTheHoldersStack) {
    auto* actor = createInWorld<ListeningActor>();
    Weapon* w = weapon({{}});
    load(*w, rounds(5));
    const EntityHandle stack = carried(*actor, rounds(20));
    // The answer is the number of rounds moved: 12 - 5 = 7 fit, which leaves 20 - 7 = 13 in the
    // stack. One sound, event 1, plays for the whole reload.
    EXPECT_EQ(w->loadAmmo(actor->selfHandle, stack), 7);
    EXPECT_EQ(w->charges(), 12);
    EXPECT_EQ(liveEntity(stack)->quantity(), 13);
    EXPECT_EQ(actor->sounds, (std::vector<int32_t>{1}));

    // Full: nothing moves, nothing plays.
    EXPECT_EQ(w->loadAmmo(actor->selfHandle, stack), 0);
    EXPECT_EQ(liveEntity(stack)->quantity(), 13);
    EXPECT_EQ(actor->sounds.size(), 1u);

    // Over-full (edited data): nothing moves and nothing is lost.
    liveEntity(w->magazine)->setQuantity(15);
    EXPECT_EQ(w->loadAmmo(actor->selfHandle, stack), 0);
    EXPECT_EQ(w->charges(), 15);
    EXPECT_EQ(liveEntity(stack)->quantity(), 13);

    // Another calibre, a stale stack, a weapon of calibre "None": refused.
    const EntityHandle shells = carried(*actor, rounds(8, "12 gauge"));
    EXPECT_EQ(w->loadAmmo(actor->selfHandle, shells), 0);
    EXPECT_EQ(liveEntity(shells)->quantity(), 8);
    // This handle names no live entity, so the call has to check the handle before reading a
    // calibre from it.
    EXPECT_EQ(w->loadAmmo(actor->selfHandle, EntityHandle(7, 999)), 0);
    Weapon* knife = weapon({{}}, "None", 0);
    const EntityHandle loose = carried(*actor, rounds(3, "None"));
    // Both calibres read "None" and so are equal, yet nothing loads: "None" means the weapon takes
    // no ammunition, not that it matches such rounds.
    EXPECT_EQ(knife->loadAmmo(actor->selfHandle, loose), 0);
}

TEST_F(WeaponTest, ReloadWithAnotherVariantReturnsTheOldRounds) {
    Actor* actor = actorWith();
    Weapon* w = weapon({{}});
    load(*w, rounds(5, "9mm", "None"));
    // Kept from before the reload, because the weapon's own handle points to another magazine
    // afterwards.
    const EntityHandle old = w->magazine;
    const EntityHandle piercing = carried(*actor, rounds(20, "9mm", "AP"));
    // Rounds of two variants do not mix, so the 5 old ones leave first and all 12 places are
    // filled from the new stack, leaving 20 - 12 = 8.
    EXPECT_EQ(w->loadAmmo(actor->selfHandle, piercing), 12);
    EXPECT_FALSE(liveEntity(old));
    ASSERT_TRUE(liveEntity(w->magazine));
    // The magazine is an entity of its own and not the carried stack, so firing does not reduce
    // what is in the pack.
    EXPECT_NE(w->magazine, piercing);
    EXPECT_EQ(w->ammoVariant(), String("AP"));
    EXPECT_EQ(liveEntity(piercing)->quantity(), 8);
    int32_t plain = 0;
    for (EntityHandle h : actor->contents())
        if (Entity* e = liveEntity(h); e && e->ammoVariant() == "None") plain += e->quantity();
    // The old rounds must be in the pack as they were: 5, neither lost with their magazine nor
    // turned into the new variant.
    EXPECT_EQ(plain, 5);
}

TEST_F(WeaponTest, UnloadKeepsOrDestroysOrGivesBack) {
    Actor* actor = actorWith();
    Weapon* w = weapon({{}});
    Ammo* magazine = rounds(6);
    load(*w, magazine);
    // With false the call only names the magazine: the rounds stay in the weapon and the pack
    // gains nothing.
    EXPECT_EQ(w->unloadAmmo(actor->selfHandle, false), magazine->selfHandle);
    EXPECT_EQ(w->charges(), 6);

    const EntityHandle handle = w->magazine;
    // The magazine's handle is returned even though the entity is gone by then. A caller may
    // compare it but must not expect it to lead to a live entity.
    EXPECT_EQ(w->unloadAmmo(actor->selfHandle, true), handle);
    EXPECT_FALSE(liveEntity(handle));  // stale from now on
    EXPECT_EQ(w->charges(), 0);
    ASSERT_EQ(actor->contents().size(), 1u);
    // The 6 rounds sit in another entity, since the magazine they came from no longer exists.
    EXPECT_EQ(liveEntity(actor->contents()[0])->quantity(), 6);

    Ammo* empty = rounds(0);
    load(*w, empty);
    // With no rounds to give back the answer is null, but the empty magazine is still destroyed
    // and the weapon's handle cleared.
    EXPECT_TRUE(w->unloadAmmo(actor->selfHandle, true).isNull());
    EXPECT_TRUE(empty->deleted);
    EXPECT_TRUE(w->magazine.isNull());
}

TEST_F(WeaponTest, FindAmmoSkipsWeaponsAndUnmergeableRounds) {
    Weapon* w = weapon({{}});
    Weapon* otherGun = weapon({{}});
    Ammo* piercing = rounds(4, "9mm", "AP");
    Ammo* plain = rounds(4, "9mm", "None");
    Ammo* shells = rounds(4, "12 gauge");
    // The order is the test: a stale handle, a gun of the same calibre and rounds of another
    // calibre come before the first match, and all three must be passed over.
    const std::vector<EntityHandle> items = {EntityHandle(3, 900), otherGun->selfHandle, shells->selfHandle,
                                             piercing->selfHandle, plain->selfHandle};
    EXPECT_EQ(w->findAmmo(items), piercing->selfHandle);  // empty: the first of the calibre
    load(*w, rounds(2, "9mm", "None"));
    EXPECT_EQ(w->findAmmo(items), plain->selfHandle);  // loaded: only what merges
    Weapon* knife = weapon({{}}, "None", 0);
    EXPECT_TRUE(knife->findAmmo(items).isNull());
}

TEST_F(WeaponTest, EquippingLoadsAndUnequippingGivesTheRoundsBack) {
    Actor* actor = actorWith();
    Weapon* w = weapon({{}});
    carried(*actor, rounds(30));
    EntityHandle displaced;
    // Equipping loads the weapon from the pack by itself: 12 of the 30 rounds move into it and 18
    // stay behind.
    ASSERT_EQ(actor->equip(w->selfHandle, displaced, 0).flags, 0u);
    EXPECT_TRUE(w->beenApplied);
    EXPECT_EQ(w->charges(), 12);
    EntityHandle removed;
    ASSERT_EQ(actor->unequip(0, removed).flags, 0u);
    EXPECT_FALSE(w->beenApplied);
    EXPECT_EQ(w->charges(), 0);
    // The weapon leaves through removed and not into the pack, so the single item is the
    // ammunition. The 12 rounds have rejoined the 18, making one stack of 30.
    ASSERT_EQ(actor->contents().size(), 1u);
    EXPECT_EQ(liveEntity(actor->contents()[0])->quantity(), 30);
}

TEST_F(WeaponTest, WeaponsStackOnlyWithEqualCharges) {
    Weapon* a = weapon({{}});
    Weapon* b = weapon({{}});
    // Neither has a magazine, so both count 0 charges. Later each holds 3 rounds in separate
    // magazines: it is the number that is compared, not the magazine's identity.
    EXPECT_TRUE(a->canStackWith(b->selfHandle));
    load(*a, rounds(3));
    EXPECT_FALSE(a->canStackWith(b->selfHandle));
    load(*b, rounds(3));
    EXPECT_TRUE(a->canStackWith(b->selfHandle));
}

// A weapon and rounds that share a name, a type and a file are still two
// kinds of item: neither joins the other, in a pack or on the ground.
TEST_F(WeaponTest, AWeaponNeverFusesWithRoundsOfItsName) {
    Actor* actor = actorWith();
    Weapon* gun = weapon({{}});
    Ammo* ammo = rounds(5);
    // The cast gives both objects the shared base type, so one loop can make their names, types
    // and files equal. Only their class is left to tell them apart.
    for (Collectable* c : {static_cast<Collectable*>(gun), static_cast<Collectable*>(ammo)}) {
        c->displayName = "Needler";
        c->itemType = "Needler";
        c->entPath = "entities/needler.ent";
    }
    // The question is asked from both sides because the two classes may each answer it in their
    // own way.
    EXPECT_FALSE(gun->canStackWith(ammo->selfHandle));
    EXPECT_FALSE(ammo->canStackWith(gun->selfHandle));
    EXPECT_FALSE(gun->merge(ammo->selfHandle, 5));
    const EntityHandle held = carried(*actor, ammo);
    EntityHandle stack;
    ASSERT_EQ(actor->addToInventory(gun->selfHandle, stack, 1, 0).flags, 0u);
    ASSERT_EQ(actor->contents().size(), 2u);
    EXPECT_NE(stack, held);
    EXPECT_TRUE(as<Weapon>(stack));
    EXPECT_EQ(as<Ammo>(held)->count, 5);
}

// Seeded random reloads, unloads, shots, equips and unequips over two
// weapons and stacks of two variants: rounds are never made or lost.
TEST_F(WeaponTest, RoundsAreKeptThroughAnySequence) {
    for (uint32_t seed : {1u, 7u, 42u}) {
        SCOPED_TRACE(seed);
        Actor* actor = actorWith();
        // The guns differ in capacity, 12 and 7, and in rounds per shot, so reloads and shots
        // often leave a magazine partly filled. The second has one mode, and selecting its mode 1
        // clamps to 0.
        Weapon* guns[2] = {weapon({{.usage = 1}, {.usage = 3}}), weapon({{.usage = 2}}, "9mm", 7)};
        // Makes 9 plain, 14 "AP" and 19 plain rounds, 42 in all. The total is then counted from
        // the pack, so it holds whether or not the two plain lots join.
        for (int i = 0; i < 3; ++i) carried(*actor, rounds(9 + 5 * i, "9mm", i % 2 ? "AP" : "None"));
        int64_t total = 0;
        for (EntityHandle h : actor->contents()) total += liveEntity(h)->quantity();
        int64_t fired = 0;
        // The standard fixes this generator's output for a given seed, so a failing seed and step
        // can be replayed.
        std::mt19937 random(seed);
        for (int step = 0; step < 300; ++step) {
            Weapon& w = *guns[random() % 2];
            switch (random() % 6) {
            case 0: w.loadAmmo(actor->selfHandle, w.findAmmo(actor->contents())); break;
            case 1: {
                const auto items = actor->contents();
                // The list is checked first because a remainder by zero is undefined.
                if (!items.empty()) w.loadAmmo(actor->selfHandle, items[random() % items.size()]);
                break;
            }
            case 2: w.unloadAmmo(actor->selfHandle, true); break;
            case 3: {
                const int32_t before = w.charges();
                w.selectMode(int32_t(random() % 2));
                // Counts what left the magazine and not the mode's usage, since a short magazine
                // fires fewer: with 2 rounds in a mode of 3, only 2 are added.
                if (w.consumeAmmo()) fired += before - w.charges();
                break;
            }
            case 4: {
                EntityHandle out;
                actor->equip(w.selfHandle, out, 0);
                break;
            }
            default: {
                EntityHandle out;
                actor->unequip(0, out);
                break;
            }
            }
            // The rule checked after each step is that magazines, pack and fired rounds add up to
            // the starting total. Charges are counted from the guns directly and weapons in the
            // pack are skipped, so no magazine is counted twice.
            int64_t held = guns[0]->charges() + guns[1]->charges();
            for (EntityHandle h : actor->contents())
                if (Entity* e = liveEntity(h); e && !e->isWeapon()) held += e->quantity();
            // Stops at the first step that breaks the sum, so the message names the step that
            // caused it and not a later one.
            ASSERT_EQ(held + fired, total) << "step " << step;
        }
    }
}

TEST_F(WeaponTest, AmmunitionAnswersAndBlast) {
    Ammo* a = made<Ammo>("Ammo");
    EXPECT_EQ(a->calibre(), String("2mm EC"));
    EXPECT_EQ(a->ammoVariant(), String("None"));
    EXPECT_EQ(a->damageType(), String("normal"));
    EXPECT_EQ(a->secondaryDamageType(), String("normal"));
    EXPECT_TRUE(a->impactEntity().isEmpty());
    EXPECT_FALSE(a->isExplosive());
    a->baseDamage = "fire";
    EXPECT_TRUE(a->isExplosive());

    struct Case {
        const char* calibre;
        const char* variant;
        int32_t count, blast;
    } cases[] = {{"Rocket", "Refined", 10, 82},
                 {"Large Energy Cell", "None", 10, truncToInt32(10.0 * double(2.3f) * double(Tables::ammoDamageFactor(String("None"))))},
                 {"Bolt", "None", 7, truncToInt32(7.0 * double(Tables::ammoDamageFactor(String("None"))))},
                 {"Bolt", "Nonsense", 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calibre);
        Ammo* s = rounds(c.count, c.calibre, c.variant);
        EXPECT_EQ(s->detonate(), c.blast);
        EXPECT_TRUE(s->deleted);
    }

    Weapon* w = weapon({{}});
    w->defaultBaseDamageType = "fire";
    w->modes[0].impactFx = "sprites/fx/mode.spr";
    w->modes[0].impactSoundFx = "bulletHit";
    EXPECT_EQ(w->damageType(), String());  // a calibre without a magazine
    EXPECT_EQ(w->ammoVariant(), String("None"));
    EXPECT_EQ(w->impactEntity(), String("sprites/fx/mode.spr"));
    Ammo* loaded = rounds(4, "9mm", "AP");
    loaded->impactSoundFx = "laserHit";
    load(*w, loaded);
    EXPECT_EQ(w->damageType(), String("normal"));
    EXPECT_EQ(w->ammoVariant(), String("AP"));
    // With a magazine in place its own effect comes first, and the mode's "bulletHit" is passed
    // over. The mode answers only where the magazine's text is empty, as the next check shows.
    EXPECT_EQ(w->impactSound(), String("laserHit"));
    EXPECT_EQ(w->impactEntity(), String("sprites/fx/mode.spr"));  // the magazine has none

    Weapon* grenade = weapon({{}}, "None", 0);
    grenade->defaultBaseDamageType = "explode";
    EXPECT_TRUE(grenade->isExplosive());
    EXPECT_EQ(grenade->damageType(), String("explode"));
    // The damage type has not changed; the capacity alone stops it from counting as explosive. A
    // weapon that holds rounds leaves that to its ammunition.
    grenade->magazineCapacity = 12;
    EXPECT_FALSE(grenade->isExplosive());
    grenade->itemType = "Unarmed";
    EXPECT_TRUE(grenade->isUnarmed());
}

TEST_F(WeaponTest, AWeaponFileKeepsItsModesAndMagazine) {
    // The plain modes in the middle keep the first six enabled without a gap, so mode 5 is a real
    // choice. Values are set at both ends so that a shifted mode would show.
    Weapon* w = weapon({{.usage = 1}, {.usage = 3, .spread = "Burst"}, {}, {}, {}, {.usage = 6, .callShot = true}});
    w->modes[1].impactSoundFx = "rocketExplode";
    w->modes[5].lightFx = "Flamer";
    w->minimumDamage = 4;
    w->maximumDamage = 9;
    w->projectileSprite = "sprites/fx/bullet.spr";
    w->mode = 5;
    Ammo* magazine = rounds(7, "9mm", "AP");
    magazine->impactSoundFx = "";
    load(*w, magazine);
    const std::string file = entityFileOf(*w);

    EntityHandle made;
    world_test::readBytes(file, [&](BIStream& in) {
        // The registry creates the object from the file alone, so the class name has to be stored
        // there as well as the fields.
        made = EntityRegistry::createFromStream(in);
        return !made.isNull();
    });
    Weapon* back = as<Weapon>(made);
    ASSERT_TRUE(back);
    EXPECT_NE(back->magazine, w->magazine);  // a new magazine entity
    EXPECT_EQ(back->charges(), 7);
    EXPECT_EQ(back->ammoVariant(), String("AP"));
    EXPECT_EQ(back->mode, 5);
    EXPECT_EQ(back->minimumDamage, 4);
    EXPECT_EQ(back->maximumDamage, 9);
    EXPECT_EQ(back->projectileSprite, w->projectileSprite);
    for (int i = 0; i < Weapon::maxModes; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back->modes[i].enable, w->modes[i].enable);
        EXPECT_EQ(back->modes[i].ammoUsage, w->modes[i].ammoUsage);
        EXPECT_EQ(back->modes[i].spread, w->modes[i].spread);
        EXPECT_EQ(back->modes[i].canCallShot, w->modes[i].canCallShot);
        EXPECT_EQ(back->modes[i].lightFx, w->modes[i].lightFx);
        EXPECT_EQ(back->modes[i].impactSoundFx, w->modes[i].impactSoundFx);
    }
    // Destroying the weapon destroys its magazine.
    const EntityHandle owned = back->magazine;
    back->destroy();
    EXPECT_FALSE(liveEntity(owned));
}

TEST_F(WeaponTest, StoredModeIndexAndNumbersOutOfRange) {
    Weapon* w = weapon({{}});
    w->mode = 9;  // as a damaged file would hold it
    w->damageRadius = std::nanf("");
    w->modes[0].damageMultiplier = std::numeric_limits<float>::infinity();
    const std::string bytes = recordOf(*w);
    Weapon* back = weapon({{}});
    ASSERT_TRUE(readRecord(*back, bytes));
    // The index is clamped to the last mode slot, not to the last enabled mode: only mode 0 is
    // enabled here, yet 9 becomes 5.
    EXPECT_EQ(back->mode, 5);
    // Numbers that are not finite are replaced by a value that suits the field: the radius becomes
    // 0, no area, while the multiplier becomes 1, which leaves damage unchanged.
    EXPECT_EQ(back->damageRadius, 0.0f);
    EXPECT_EQ(back->modes[0].damageMultiplier, 1.0f);
    w->mode = -3;
    ASSERT_TRUE(readRecord(*back, recordOf(*w)));
    EXPECT_EQ(back->mode, 0);
    // Raw within 0..5, even on a disabled mode.
    w->mode = 4;
    ASSERT_TRUE(readRecord(*back, recordOf(*w)));
    EXPECT_EQ(back->mode, 4);
    // The stored index is kept, so code that uses the mode must still ask whether it is usable. A
    // disabled one answers with the reload verb.
    EXPECT_EQ(back->useVerb(), String("reload"));
}

}  // namespace
