#pragma once
// A character's statistics: one record, Attributes, built from seven part
// records (primary statistics, character facts, derived statistics, skills
// with their tag marks, optional-trait flags, perk ranks, chem counters),
// and the live condition ActorStatus beside it. The same record serves as a
// full statistics set, as the sum of the temporary effects in force and as
// a delta that an item or a perk applies.
//
// Every value has a name, and the names are at once the stream keys and the
// names by which items, scripts, rules and screens address values. Each
// part keeps its names in a static table whose order is the storage, index
// and stream order; lookups compare bytes exactly and take the first match,
// an unknown name answers 0 (values) or -1 (indexes) and changes nothing.
// The enums below are generated from the same lists as the name tables, so
// an index constant and its name cannot drift apart.
#include <cstdint>
#include <vector>

#include "model/entity/estream.h"
#include "morvane/string/string.h"

class BIStream;
class BOStream;
class Entity;
class Attributes;

// A statistic name and a value: unmet requirements, shortfalls.
struct NamedValue {
    String name;
    int32_t value = 0;
    friend bool operator==(const NamedValue& a, const NamedValue& b) {
        return a.value == b.value && a.name == b.name;
    }
};

// 32-bit arithmetic that wraps as the stored values always did, instead of
// overflowing: records add deltas that come from data.
inline int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

#define ZEM_NAME_ENUM(n) n,
#define ZEM_NAME_TEXT(n) #n,

#define ZEM_STATS(X) X(strength) X(perception) X(endurance) X(charisma) X(intelligence) X(agility) X(luck)

#define ZEM_TRAITS(X) \
    X(experience) X(skillPoints) X(tagsAvailable) X(statsAvailable) X(perksToTake) X(rank) X(reputation) X(age) \
    X(sex) X(race)

#define ZEM_DERIVED(X) \
    X(maxHitPoints) X(maxCarryWeight) X(maxActionPoints) X(radiationResist) X(poisonResist) X(armorClass) \
    X(criticalChance) X(fallover) X(normalThresh) X(energyThresh) X(fireThresh) X(gasThresh) X(explodeThresh) \
    X(normalResist) X(energyResist) X(fireResist) X(gasResist) X(explodeResist) X(camoflage) X(healRate) \
    X(meleeDamage) X(bonusDamage) X(skillPerLevel) X(levelsPerPerk)

#define ZEM_SKILLS(X) \
    X(smallGuns) X(bigGuns) X(energyWeapons) X(unarmed) X(meleeWeapons) X(throwing) X(firstAid) X(doctor) \
    X(sneak) X(lockpick) X(steal) X(traps) X(science) X(repair) X(pilot) X(barter) X(gambling) X(outdoorsman)

#define ZEM_CHEMS(X) \
    X(korvexAddiction) X(silphaneAddiction) X(drovilAddiction) X(quenzarAddiction) X(lumetrinAddiction) \
    X(harrowinAddiction) X(zibboAddiction) X(tavrinAddiction) X(withdrawal) X(overdose) X(drunk)

// The perk table's rows in order: name, highest rank (-1: never offered),
// lowest character level.
#define ZEM_PERKS(X) \
    X(awareness, 1, 3) X(bonusHtHAttacks, 1, 15) X(bonusHtHDamage, 3, 3) X(bonusMove, 2, 6) \
    X(bonusRangedDamage, 2, 6) X(bonusRateofFire, 1, 15) X(fasterHealing, 3, 3) X(moreCriticals, 3, 6) \
    X(nightVision, -1, 3) X(radResistance, 2, 6) X(toughness, 3, 3) X(strongBack, 3, 3) X(sharpshooter, 1, 9) \
    X(silentRunning, 1, 6) X(survivalist, -1, 3) X(masterTrader, -1, 12) X(educated, 3, 6) X(healer, 1, 3) \
    X(fortuneFinder, -1, 6) X(betterCriticals, 1, 9) X(slayer, 1, 24) X(sniper, 1, 24) X(silentDeath, 1, 18) \
    X(actionBoy, 2, 12) X(lifegiver, 2, 12) X(dodger, 1, 9) X(snakeater, 2, 6) X(mrFixit, 1, 12) \
    X(medic, 1, 12) X(masterThief, 1, 12) X(heaveHo, 3, 6) X(pickpocket, 1, 15) X(ghost, 1, 6) \
    X(explorer, -1, 9) X(flowerChild, 1, 3) X(pathfinder, -1, 6) X(scout, -1, 3) X(mysteriousStranger, -1, 9) \
    X(ranger, -1, 6) X(quickPockets, 1, 3) X(swiftLearner, 3, 3) X(tag, -1, 12) X(mutate, -1, 9) \
    X(adrenalineRush, 1, 6) X(cautiousNature, -1, 3) X(comprehension, 1, 3) X(demolitionExpert, 1, 9) \
    X(gambler, 1, 6) X(gainStrength, 1, 12) X(gainPerception, 1, 12) X(gainEndurance, 1, 12) \
    X(gainCharisma, 1, 12) X(gainIntelligence, 1, 12) X(gainAgility, 1, 12) X(gainLuck, 1, 12) \
    X(harmless, 1, 6) X(hereandNow, -1, 3) X(hthEvade, 1, 12) X(lightStep, 1, 9) X(livingAnatomy, 1, 12) \
    X(negotiator, 1, 6) X(packRat, 1, 6) X(pyromaniac, 1, 9) X(quickRecovery, 1, 6) X(salesman, 1, 6) \
    X(stonewall, 1, 3) X(thief, 1, 3) X(weaponHandling, -1, 12) X(stuntMan, 1, 6) X(crazyBomber, 1, 9) \
    X(roadWarrior, 1, 12) X(gunner, -1, 3) X(leadFoot, 1, 3) X(tunnelRat, 1, 4) X(bracing, 1, 4) \
    X(flexible, -1, 4) X(bendTheRules, -1, 16) X(breakTheRules, -1, 20) X(loner, -1, 4) X(teamPlayer, -1, 3) \
    X(leader, -1, 4) X(hitTheDeck, 1, 4) X(boneHead, 1, 7) X(brownNoser, -1, 2) X(dieHard, 1, 2) \
    X(drunkenMaster, -1, 3) X(stat, 2, 3) X(radChild, -1, 3) X(cancerousGrowth, -1, 6) X(bonsai, -1, 12) \
    X(steadyArm, 1, 4) X(psychotic, -1, 8) X(toughHide, 1, 12) X(deathSense, -1, 4) X(brutishHulk, 1, 8) \
    X(talonOfFear, -1, 12) X(hideOfScars, 1, 10) X(wayOfTheFruit, -1, 6)

#define ZEM_PERK_ENUM(n, ranks, level) n,
#define ZEM_PERK_TEXT(n, ranks, level) #n,

// The seven primary statistics.
class Stats : public EntityStreamStruct {
public:
    enum Index : int32_t { ZEM_STATS(ZEM_NAME_ENUM) count };
    static constexpr const char* names[count] = {ZEM_STATS(ZEM_NAME_TEXT)};

    int32_t values[count] = {};

    int32_t& operator[](int32_t i) { return values[i]; }
    int32_t operator[](int32_t i) const { return values[i]; }

    static int32_t indexOf(const String& name);
    int32_t value(const String& name) const;
    void setValue(const String& name, int32_t v);
    void add(const Stats& other);
    void subtract(const Stats& other);
    // Each statistic max(a, 0) - max(b, 0): what a holds beyond b, negative
    // where a falls short of a requirement b.
    static void difference(Stats& out, const Stats& a, const Stats& b);
    // Appends {name, value} for every statistic below 0.
    static void negativeEntries(const Stats& stats, std::vector<NamedValue>& out);
    // The character screen's comparison of two records, which answers -1
    // whatever they hold.
    static int32_t screenCompare(const Stats& a, const Stats& b);

    void stream(EntityStream& s) override;
    bool readDefaults() override;
};

// The character facts: experience, points to spend, rank, age, sex, race.
class Traits : public EntityStreamStruct {
public:
    enum Index : int32_t { ZEM_TRAITS(ZEM_NAME_ENUM) count };
    static constexpr const char* names[count] = {ZEM_TRAITS(ZEM_NAME_TEXT)};
    // The texts of "sex": 0 male, 1 female, 2 androgynous.
    static constexpr const char* sexNames[3] = {"male", "female", "androgynous"};

    int32_t values[count] = {};

    int32_t& operator[](int32_t i) { return values[i]; }
    int32_t operator[](int32_t i) const { return values[i]; }

    static int32_t indexOf(const String& name);
    int32_t value(const String& name) const;

    // The level an amount of experience reaches: 0 below 0, the table up to
    // level 15, the x1.25 curve above it, never more than 50.
    static int32_t levelForExperience(int64_t experience);
    // The experience a level needs: 0 below 1, the table to 15, above it the
    // curve computed in 32-bit floats and cut to two significant digits.
    static int32_t experienceForLevel(int32_t level);

    void stream(EntityStream& s) override;
    bool readDefaults() override;
};

// The derived statistics: hit points, carrying, resistances, damage bonuses.
class Derived : public EntityStreamStruct {
public:
    enum Index : int32_t { ZEM_DERIVED(ZEM_NAME_ENUM) count };
    static constexpr const char* names[count] = {ZEM_DERIVED(ZEM_NAME_TEXT)};

    int32_t values[count] = {};

    int32_t& operator[](int32_t i) { return values[i]; }
    int32_t operator[](int32_t i) const { return values[i]; }

    static int32_t indexOf(const String& name);
    int32_t value(const String& name) const;
    void add(const Derived& other);
    void subtract(const Derived& other);

    void stream(EntityStream& s) override;
    bool readDefaults() override;
};

// The outcome of a percentile roll.
struct RollResult {
    enum : uint8_t { Success = 0x1, Critical = 0x2 };
    int32_t margin = 0;  // chance minus the roll; 0 or more succeeds
    uint8_t flags = 0;   // a critical success or, without Success, failure

    bool success() const { return flags & Success; }
    bool critical() const { return flags & Critical; }
};

// The eighteen skills and their tag marks.
class Skills : public EntityStreamStruct {
public:
    enum Index : int32_t { ZEM_SKILLS(ZEM_NAME_ENUM) count };
    static constexpr const char* names[count] = {ZEM_SKILLS(ZEM_NAME_TEXT)};
    // The stream keys of the tag marks: "tg" and the skill name.
    static constexpr const char* tagNames[count] = {
        "tgsmallGuns", "tgbigGuns", "tgenergyWeapons", "tgunarmed", "tgmeleeWeapons", "tgthrowing",
        "tgfirstAid",  "tgdoctor",  "tgsneak",         "tglockpick", "tgsteal",       "tgtraps",
        "tgscience",   "tgrepair",  "tgpilot",         "tgbarter",  "tggambling",    "tgoutdoorsman"};

    int32_t values[count] = {};
    uint8_t tags[count] = {};  // 0 or 1

    int32_t& operator[](int32_t i) { return values[i]; }
    int32_t operator[](int32_t i) const { return values[i]; }

    static int32_t indexOf(const String& name);
    int32_t value(const String& name) const;
    void setValue(const String& name, int32_t v);
    bool isTagged(const String& name) const;
    void setTagged(const String& name, bool tagged);
    // Values only; the tag marks stay.
    void add(const Skills& other);
    void subtract(const Skills& other);
    void addToAll(int32_t amount);
    static void negativeEntries(const Skills& skills, std::vector<NamedValue>& out);

    // The price of one increase of a skill at value v: 1 below 100, then one
    // more per band (125, 150, 175, 200, 300); 1000 from 300 on.
    static int32_t pointCost(int32_t v);
    // The same, with the distance from v to the end of its band (0 from 300).
    static int32_t pointCost(int32_t v, int32_t& distance);

    // Adds what the statistics give each skill, then 20 for each tagged one.
    void addStatAmounts(const Stats& stats);

    // One percentile roll for the actor: a draw of 1 to 100 on the World's
    // generator against the chance (above 95 a draw of 96 or more fails
    // whatever the chance), then Combat::rollResult. Two draws in all. The
    // chance goes through clampChance first, whatever the caller worked out.
    static RollResult roll(const Entity& actor, int64_t chance, int32_t criticalBonus);
    // A chance in the range a roll takes it: at most INT32_MAX, at least 100
    // above INT32_MIN, so that taking off the draw never wraps a hopeless
    // chance round to a success; every chance that low fails alike.
    static int32_t clampChance(int64_t chance);

    void stream(EntityStream& s) override;
    bool readDefaults() override;
};

// The optional-trait flags, the race flags and three perk switches.
class OTraits : public EntityStreamStruct {
public:
    enum Index : int32_t {
        fastMetabolism, bruiser, smallFrame, oneHander, finesse, kamikaze, heavyHanded, fastShot, bloodyMess,
        jinxed, goodNatured, chemReliant, chemResistant, nightPerson, skilled, gifted,
        // Race-specific optional traits, all named "Hullo": 16-18 for the
        // Skarn trait type, 19-20 "Mutant", 21-22 Razorkin, 23-26 "Secret".
        race16, race17, race18, race19, race20, race21, race22, race23, race24, race25, race26,
        human, skarn, mutant,
        race30, race31,  // race flags without a name of their own ("Hullo")
        dog,
        doAdrenalineRush, doDieHard, doHthEvade,
        count
    };
    static constexpr const char* names[count] = {
        "fastMetabolism", "bruiser", "smallFrame", "oneHander", "finesse", "kamikaze", "heavyHanded",
        "fastShot", "bloodyMess", "jinxed", "goodNatured", "chemReliant", "chemResistant", "nightPerson",
        "skilled", "gifted", "Hullo", "Hullo", "Hullo", "Hullo", "Hullo", "Hullo", "Hullo", "Hullo", "Hullo",
        "Hullo", "Hullo", "Human", "Skarn", "Mutant", "Hullo", "Hullo", "Dog", "doAdrenalineRush", "doDieHard",
        "doHthEvade"};
    // Two race traits the rules read by number: a companion with the first
    // unsettles its squad mates; the second lets an actor ignore injuries.
    static constexpr Index vatSkin = race19;
    static constexpr Index ignoresInjuries = race22;
    // Flags 0 to 26 are the choosable optional traits.
    static constexpr int32_t choosable = 27;

    uint8_t flags[count] = {};  // 0 or 1

    uint8_t& operator[](int32_t i) { return flags[i]; }
    uint8_t operator[](int32_t i) const { return flags[i]; }

    static int32_t indexOf(const String& name);
    // The flag of the first entry of the name; 0 when unknown.
    int32_t value(const String& name) const;
    // Sets every flag of the name: "Hullo" sets 16 to 26, 30 and 31 at once.
    void setNamed(const String& name, uint8_t value);
    // Two optional traits may be chosen: 2 minus the flags 0 to 26 set.
    int32_t picksLeft() const;

    void stream(EntityStream& s) override;
    bool readDefaults() override;
};

// One row of the perk table.
struct PerkRow {
    const char* name = "";
    int32_t ranks = 0;               // highest rank; -1 never offered
    int32_t level = 0;               // lowest character level offered at
    const char* bonusName = "";      // value each rank raises, "" for none
    int32_t bonusAmount = 0;
    const char* firstSkill = "";     // the skill must be above the value;
    int32_t firstValue = 0;          // "" holds
    int32_t mode = 0;                // 0 first alone, 1 either, 2 both
    const char* secondSkill = "";
    int32_t secondValue = 0;
    // In Stats order: m > 0 needs at least m, m < 0 below -m, 0 nothing.
    int32_t statMinima[Stats::count] = {};
    const char* excludedRaces = "";  // refused when it holds the trait type
    const char* requiredRaces = "";  // refused unless it holds it ("" none)
};

// The rank of each perk, indexed like the perk table.
class Perks : public EntityStreamStruct {
public:
    enum Index : int32_t { ZEM_PERKS(ZEM_PERK_ENUM) count };
    static constexpr const char* names[count] = {ZEM_PERKS(ZEM_PERK_TEXT)};

    int32_t ranks[count] = {};

    int32_t& operator[](int32_t i) { return ranks[i]; }
    int32_t operator[](int32_t i) const { return ranks[i]; }

    static int32_t indexOf(const String& name);
    int32_t value(const String& name) const;
    // The table row of an index; null outside 0..97.
    static const PerkRow* row(int32_t index);

    // Takes one rank of a perk into the block: the rank, the row's bonus
    // through Attributes::addNamed, and the effects of particular perks.
    static void add(Attributes& block, int32_t index);

    void stream(EntityStream& s) override;
    bool readDefaults() override;
};

// The chem counters: one addiction per chem, withdrawal, overdose, drink.
class Chems : public EntityStreamStruct {
public:
    enum Index : int32_t { ZEM_CHEMS(ZEM_NAME_ENUM) count };
    static constexpr const char* names[count] = {ZEM_CHEMS(ZEM_NAME_TEXT)};

    int32_t values[count] = {};

    int32_t& operator[](int32_t i) { return values[i]; }
    int32_t operator[](int32_t i) const { return values[i]; }

    static int32_t indexOf(const String& name);
    void add(const Chems& other);
    void subtract(const Chems& other);

    void stream(EntityStream& s) override;
    bool readDefaults() override;
};

// The whole statistics record.
class Attributes : public EntityStreamStruct {
public:
    // The binary record of saved games: its tag, the version written, and
    // the size of a version-2 record after its header.
    static constexpr const char* recordTag = "<attribs>";
    static constexpr int32_t recordVersion = 2;
    static constexpr int32_t recordSize = 726;

    // As a delta: 1 sends it to the modifiers block, 0 to the base block.
    bool temporaryEffect = true;
    Stats stats;
    Traits traits;
    Derived derived;
    Skills skills;
    OTraits oTraits;
    Perks perks;
    Chems chems;
    int32_t levSincePerk = 0;  // levels gained since the last perk was owed
    bool goneUpLevel = false;  // set when experience raised the level

    // The process-wide default record (every value 0, Temporary Effect 1)
    // that entities without statistics answer; built on first use.
    static const Attributes& defaultRecord();

    // Adds the amount to the one value the name designates, looking in
    // Stats, Skills, Traits, Derived and Chems in that order; a name in none
    // of them changes nothing.
    void addNamed(const String& name, int32_t amount);

    // Makes this block the derived base of a base block: its values plus the
    // fixed base values, the race and the optional traits.
    void deriveFrom(const Attributes& base);
    // Makes this block the current values: the derived base plus the
    // modifiers, with the statistics capped by the race unless keepUncapped,
    // the derived formulas and the skill amounts.
    void combine(const Attributes& derivedBase, const Attributes& modifiers, bool keepUncapped);
    // Whether this block may take a rank of the perk at the character level:
    // ranks left, the level reached, the skill requirements (an empty skill
    // holds; mode 1 either, mode 2 both, otherwise the first alone), every
    // statistic minimum, and the race columns against the trait type.
    bool canTakePerk(int32_t index, int32_t level) const;

    // The part values as the "<attribs>" record. Reading checks the tag
    // (another tag reads nothing and changes nothing), reads the tag marks
    // only from version 2 on, reads nothing at the end of the input, and
    // stops at a short read with the input failed and what was read kept.
    void writeRecord(BOStream& out) const;
    void readRecord(BIStream& in);

    // Under the World's saved-game flag the parts travel as the binary
    // record behind a "Binary" flag; otherwise as keyed nested records.
    void stream(EntityStream& s) override;
    void writeBlob(BOStream& out) override;
    void readBlob(BIStream& in) override;
};

// An actor's live condition.
class ActorStatus : public EntityStreamStruct {
public:
    static constexpr const char* names[7] = {"hitPoints",  "bandageLevel", "actionPoints", "radPoints",
                                             "radLevel",   "poisonPoints", "poisonLevel"};

    int32_t hitPoints = 0;
    int32_t bandageLevel = 0;
    float actionPoints = 0.0f;
    int32_t radPoints = 0;
    int32_t radLevel = 0;
    int32_t poisonPoints = 0;
    int32_t poisonLevel = 0;

    // The process-wide status (all 0) that entities without one answer.
    static const ActorStatus& defaultRecord();

    // Appends the seven field names.
    static void fieldNames(std::vector<String>& out);
    // A field by name: "actionPoints" as a float, the others as integers
    // (exact in a double); 0 when unknown.
    double value(const String& name) const;
    // Adds to a field by name: "actionPoints" as a float, the integer fields
    // the amount truncated toward zero; an unknown name changes nothing.
    void add(const String& name, float amount);
    // Keeps the condition within the current block's limits: hit points and
    // action points at most their maxima, bandages 0 to 3, radiation level
    // at most 5; negative values and the poison values stay.
    void clampToLimits(const Attributes& current);

    void stream(EntityStream& s) override;
};
