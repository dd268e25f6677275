/*
 * Builds the English description of one game term from its id: a hand-written sentence followed by
 * figures worked out from the game's own rules. For statistics, perks, optional traits and races,
 * the code sets up two character records that differ in one thing, compares them with changes()
 * and words the differences; skills are probed one statistic at a time instead. Action point costs
 * come from the action table, and race ranges from a race table parsed once and kept. The
 * remaining kinds are written text alone. describe() picks the builder for a kind, and an id that
 * is unknown or lacks a needed text ends in a runtime_error rather than a blank.
 */
#include "tools/demo_data/descriptions.h"

#include <map>
#include <stdexcept>
#include <vector>

#include "model/core/attributes.h"
#include "model/core/game_data.h"
#include "model/core/tables.h"
#include "morvane/string/dictionary.h"
#include "tools/demo_data/tables.h"
#include "tools/demo_data/texts.h"

namespace demo_data::descriptions {

namespace {

// Only a positive number needs its sign put in front, since to_string already writes the minus: 2
// gives "+2", -1 gives "-1" and 0 gives "0".
std::string signedNumber(int32_t v) { return (v > 0 ? "+" : "") + std::to_string(v); }

// Values where more is worse: a price when it rises.
bool higherIsWorse(const std::string& id) { return id == "levelsPerPerk"; }

struct Change {
    // Usually a member name from one of the names tables, to be turned into words by nameOf(). The
    // one exception is the ready-made phrase "every skill".
    std::string id;
    // After minus before, so the sign tells a rise from a fall. changes() leaves out equal values,
    // so it is not zero in a list made there.
    int32_t amount;
};

// What differs between two records, statistics first, then the character
// facts, the derived statistics and the skills.
std::vector<Change> changes(const Attributes& before, const Attributes& after) {
    // Only these four groups are compared. A perk rank or optional trait that was itself set to
    // tell the records apart does not show up, only its effect on these figures, and that lets
    // callers print the whole list as effects.
    std::vector<Change> out;
    for (int32_t i = 0; i < Stats::count; ++i)
        if (after.stats[i] != before.stats[i]) out.push_back({Stats::names[i], after.stats[i] - before.stats[i]});
    for (int32_t i = 0; i < Traits::count; ++i)
        if (after.traits[i] != before.traits[i]) out.push_back({Traits::names[i], after.traits[i] - before.traits[i]});
    for (int32_t i = 0; i < Derived::count; ++i)
        if (after.derived[i] != before.derived[i])
            out.push_back({Derived::names[i], after.derived[i] - before.derived[i]});
    // Several skills changed alike read as one list.
    std::map<int32_t, std::vector<std::string>> skillsByAmount;
    // Counted apart from the map, because the map's size tells only how many different amounts
    // there are, not how many skills changed.
    int32_t changedSkills = 0;
    for (int32_t i = 0; i < Skills::count; ++i)
        if (after.skills[i] != before.skills[i]) {
            skillsByAmount[after.skills[i] - before.skills[i]].push_back(Skills::names[i]);
            ++changedSkills;
        }
    // The map is sorted by amount, so skills come out from the lowest change to the highest, those
    // with equal amounts side by side in table order. With changes of +10, -5 and +10 the -5 is
    // listed first.
    for (const auto& [amount, ids] : skillsByAmount) {
        // Both tests are needed: all skills must have changed, and all by the same amount. If
        // every skill falls by 10 the result is one entry, "every skill" -10; if one of them falls
        // by 5 instead, the map has two amounts and each skill is listed on its own.
        if (changedSkills == Skills::count && skillsByAmount.size() == 1) {
            out.push_back({"every skill", amount});
            // Without leaving the loop here, the skills would be listed one by one after the
            // phrase that already covers them.
            break;
        }
        for (const std::string& id : ids) out.push_back({id, amount});
    }
    return out;
}

// "every skill" is a finished phrase, not an id, so it must not go through displayName(), which
// would treat it as an identifier to split into words.
std::string nameOf(const std::string& id) { return id == "every skill" ? id : displayName(id); }

// Joins items as in a sentence, with commas and then the closing word without a comma before it:
// a, b, c gives "a, b and c". One item comes back unchanged and an empty list gives an empty
// string, so callers test for emptiness before they write a sentence around it.
std::string list(const std::vector<std::string>& items, const char* last = "and") {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? std::string(" ") + last + " " : ", ";
        out += items[i];
    }
    return out;
}

// Keeps the order of the changes and writes each as a name and a signed amount, such as "Armour
// Class +5 and Knockdown -2".
std::string changeList(const std::vector<Change>& cs) {
    std::vector<std::string> items;
    for (const Change& c : cs) items.push_back(nameOf(c.id) + " " + signedNumber(c.amount));
    return list(items);
}

// Gains and prices of a change of records, as sentences.
std::string gainsAndPrices(const std::vector<Change>& cs) {
    std::vector<Change> gains, prices;
    // The two tests are compared so that a reversed figure swaps sides. An ordinary figure at +1
    // is true against false, a gain; levelsPerPerk at +1 is true against true, a price, and at -1
    // false against true, a gain.
    for (const Change& c : cs) ((c.amount > 0) != higherIsWorse(c.id) ? gains : prices).push_back(c);
    std::string out;
    // Each sentence brings its own leading space, so the result can be appended straight to a text
    // that ends in a full stop. With no changes the result is empty and nothing is added.
    if (!gains.empty()) out += " Gain: " + changeList(gains) + ".";
    if (!prices.empty()) out += " Price: " + changeList(prices) + ".";
    return out;
}

// The change in action costs a record's perks and traits make, by the
// attack kinds of the action table.
std::string costChanges(const Attributes& with) {
    // The baseline: a default record, so that the difference in modifier is due to what was set in
    // the other record alone.
    const Attributes none;
    std::map<std::string, int32_t> byKind;
    // Indexed directly by row.kind, so the order must match the numeric values of the kinds in the
    // action table. Adding or moving a kind there means changing this array too.
    static const char* const kindNames[] = {"other actions", "hand-to-hand attacks", "melee attacks", "throws",
                                            "single shots", "bursts", "equipping"};
    // Keeps the phrases in the order of the action table; byKind is sorted by name and serves to
    // tell whether a phrase was already taken.
    std::vector<std::pair<std::string, int32_t>> ordered;
    for (const Tables::ActionType& row : Tables::ActionTypes::rows) {
        const int32_t d = Tables::ActionTypes::modifier(row, with) - Tables::ActionTypes::modifier(row, none);
        if (d == 0) continue;
        // Rows with a kind share one phrase for the whole kind, while rows of kind None stand for
        // themselves and go by their own name.
        std::string what = row.kind == Tables::ActionTypes::None ? std::string(row.name) : kindNames[row.kind];
        if (row.kind == Tables::ActionTypes::None) {
            what = displayName(what);
            // The name ends up in the middle of a sentence, so it is put in lower case. The
            // capitalising of the first letter further down also counts on this, as its arithmetic
            // only works on a lower-case letter.
            for (char& c : what)
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        }
        // A kind is reported once, with the difference of its first changed row. This relies on
        // the modifier being the same for all changed rows of a kind; if rows of one kind were to
        // differ, they would need phrases of their own.
        if (!byKind.count(what)) ordered.push_back({what, d});
        byKind[what] = d;
    }
    if (ordered.empty()) return "";
    // Same amount for several kinds: one phrase.
    std::map<int32_t, std::vector<std::string>> byAmount;
    // The amounts in the order they first appear, since walking byAmount would sort the sentences
    // by size instead of by the action table.
    std::vector<int32_t> amounts;
    for (const auto& [what, d] : ordered) {
        if (!byAmount.count(d)) amounts.push_back(d);
        byAmount[d].push_back(what);
    }
    std::string out;
    for (int32_t d : amounts) {
        const std::vector<std::string>& kinds = byAmount[d];
        // The first letter is raised to a capital by its distance from 'a' and the rest of the
        // joined list follows from its second character. Single shots and bursts at -1 give "
        // Single shots and bursts cost 1 action point less."; at 2 the ending is "2 action points
        // more."
        out += " " + std::string(1, char(kinds[0][0] - 'a' + 'A')) + list(kinds).substr(1) + " cost " +
               std::to_string(d < 0 ? -d : d) + " action point" + (d == 1 || d == -1 ? "" : "s") +
               (d < 0 ? " less." : " more.");
    }
    return out;
}

// ---------------------------------------------------------------- races

const GameData& races() {
    // Filled on the first call and kept for the rest of the run, so the table is parsed once
    // however many races are described. If the parsing throws, the variable stays uninitialised
    // and the next call tries again.
    static const GameData data = [] {
        GameData g;
        const std::string text = tables::raceTableText();
        Dictionary table;
        if (!table.parse(text.c_str(), uint32_t(text.size()), "tables/races.txt"))
            throw std::runtime_error("the race table does not parse");
        g.readRaceTable(table);
        return g;
    }();
    return data;
}

// A blank record, derived.
Attributes derivedOf(const Attributes& base) {
    // The result is a new record and base is left alone, so callers can derive two records that
    // differ in one setting and hand both to changes().
    Attributes d;
    d.deriveFrom(base);
    return d;
}

// ---------------------------------------------------------------- texts written here

// What each primary statistic is for beyond the figures it feeds.
const std::map<std::string, std::string>& statTexts() {
    // The keys are the ids from Stats::names, and a missing one makes written() throw. statText()
    // appends sentences that begin with a space, so each text here must end in a full stop without
    // a trailing space.
    static const std::map<std::string, std::string> m = {
        {"strength", "Raw muscle: how much the character carries, how hard a blow lands and how far a grenade flies."},
        {"perception",
         "Senses: how far the character sees and hears, the reach of an aimed shot, and the eye for traps."},
        {"endurance", "Toughness: how many hits the character takes, how fast wounds heal and how well poison and "
                      "radiation are resisted."},
        {"charisma", "Presence: how well the character trades and talks, and how others take to the squad."},
        {"intelligence", "Wits: how much a character learns at each level and how well the technical skills go."},
        {"agility", "Speed and coordination: how many actions fit in a turn, how hard the character is to hit and "
                    "how well weapons are handled."},
        {"luck", "Fortune: how often blows land as critical hits and how often a roll goes badly wrong."},
    };
    return m;
}

// What a skill is rolled for.
const std::map<std::string, std::string>& skillTexts() {
    // These texts carry no figures on purpose of the layout: skillText() works out the starting
    // value, the tagging bonus and the action cost and adds them, so a number written here could
    // come to disagree with the rules.
    static const std::map<std::string, std::string> m = {
        {"smallGuns", "The chance to hit with pistols, rifles, shotguns and the other light firearms."},
        {"bigGuns", "The chance to hit with heavy weapons: machine guns, rocket launchers and flamers."},
        {"energyWeapons", "The chance to hit with laser and plasma weapons that run on energy cells."},
        {"unarmed", "The chance to hit with fists, kicks and bites, and which trained blows the character knows."},
        {"meleeWeapons", "The chance to hit with knives, clubs, spears and other weapons held in the hand."},
        {"throwing", "The chance to land a thrown grenade, knife or spear where it was aimed."},
        {"firstAid", "Rolled when the character bandages a wound: success restores hit points on the spot."},
        {"doctor", "Rolled when the character treats a comrade with a doctor's bag, restoring more hit points than "
                   "first aid."},
        {"sneak", "How well the character stays unseen while moving hidden; watchers roll their perception against "
                  "it."},
        {"lockpick", "Rolled against a lock's difficulty when the character tries to open a locked door or box."},
        {"steal", "Rolled when the character takes from or plants into another's pack without being seen."},
        {"traps", "Rolled to set, arm and disarm mines and traps, and to spot the ones that are hidden."},
        {"science", "Rolled to read a trigger mine's frequency and to work the technical devices of a mission."},
        {"repair", "Rolled to mend broken machinery, and what repair bots and the squad's mechanics work with."},
        {"pilot", "Handling vehicles. No mission of this game has a vehicle to drive, so it is never rolled."},
        {"barter", "Trading: the prices a character gets. This game has no traders yet, so it is never rolled."},
        {"gambling", "Games of chance. This game has no place to gamble yet, so the skill is never rolled."},
        {"outdoorsman", "Living off the land between missions. This game never rolls it; a few perks ask for it."},
    };
    return m;
}

// What an optional trait does besides the figures it changes.
const std::map<std::string, std::string>& traitTexts() {
    // traitText() adds the gains, prices and cost changes after these. The entries that say a
    // trait changes nothing are only right as long as no figure turns up for it, so they must be
    // reworded if the trait is given an effect.
    static const std::map<std::string, std::string> m = {
        {"fastMetabolism", "The body burns hot: wounds close faster, but Endurance no longer adds to Radiation "
                           "Resist or Poison Resist."},
        {"bruiser", "A big, slow frame: stronger, but each turn holds fewer actions."},
        {"smallFrame", "Light and quick, but the pack holds much less."},
        {"oneHander", "A fighter used to one free hand. In this game's rules the trait changes nothing, "
                      "for good or ill."},
        {"finesse", "Aims for the weak spots: more critical hits, but every hit does less damage."},
        {"kamikaze", "Rushes in without a thought for cover: every hit does more damage, but Agility no longer "
                     "adds to Armour Class."},
        {"heavyHanded", "Hits hard with fists and weapons in the hand, but critical hits and traps laid come out "
                        "weaker."},
        {"fastShot", "Shoots from the hip without wasting a moment on the aim: shots and throws come quicker."},
        {"bloodyMess", "Whatever the character kills dies in the most violent way its wounds allow."},
        {"jinxed", "Bad luck follows the character: every roll by or against the character fails badly more "
                   "often."},
        {"goodNatured", "Learnt to help rather than hurt: better at healing and trading, worse with every weapon."},
        {"chemReliant", "Falls for chems easily: twice as likely to become addicted, but withdrawal passes in half "
                        "the time."},
        {"chemResistant", "Chems take little hold: half as likely to become addicted, but every chem wears off in "
                          "half the time."},
        {"nightPerson", "At home in the dark. In this game's rules the trait changes nothing, for good or ill."},
        {"skilled", "Learns skills quickly at the cost of perks: more skill points each level, perks less often."},
        {"gifted", "Born with more of everything, but slower to learn: every statistic higher, every skill lower."},
    };
    return m;
}

// What a perk does where a rule reads its rank (the figures of the perk
// table and of taking a rank are added to it).
const std::map<std::string, std::string>& perkTexts() {
    // Unlike the other tables, this one may lack an entry: perkText() looks it up without throwing
    // and can do with the computed figures alone. A perk on offer that has neither figures nor
    // cost changes does need an entry here, even one saying that it changes nothing.
    static const std::map<std::string, std::string> m = {
        {"awareness", "Looking at another character shows its hit points as well as its name."},
        {"bonusHtHAttacks", "Faster with fists and hand weapons."},
        {"bonusMove", "Each action point carries the character further when walking in a fight."},
        {"bonusRangedDamage", "Every ranged hit does more damage for each rank."},
        {"bonusRateofFire", "Faster on the trigger and with throws."},
        {"nightVision", "Sees better in the dark: aiming suffers less from poor light."},
        {"sharpshooter", "Aimed shots reach further, as if Perception were higher."},
        {"silentRunning", "Runs while hidden without being given away, and attacks without leaving cover."},
        {"healer", "First aid and a doctor's care restore more hit points for each rank."},
        {"betterCriticals", "Critical hits land harder, and so do the character's traps."},
        {"slayer", "Every hand-to-hand blow may land as a critical hit."},
        {"sniper", "Shots with long-range and scoped weapons may land as critical hits."},
        {"silentDeath", "An unarmed blow from behind while hidden does double damage."},
        {"lifegiver", "More hit points at each level gained, for each rank."},
        {"heaveHo", "Throws reach further for each rank, as if Strength were higher."},
        {"pickpocket", "Stealing ignores how big the item is and how closely the owner watches."},
        {"ghost", "Moves hidden more quietly than the Sneak skill alone allows."},
        {"flowerChild", "Chems take less hold: half as likely to become addicted, and withdrawal is shorter."},
        {"quickPockets", "Fast with the pack: taking up and putting away weapons and armour goes quicker."},
        {"swiftLearner", "More experience from every award, for each rank."},
        {"adrenalineRush", "Below half hit points the character's Strength rises by the perk's rank."},
        {"comprehension", "Reading a book teaches more."},
        {"demolitionExpert", "Explosives are set and armed as by an expert, and a badly failed disarm can still "
                             "be saved."},
        {"hthEvade", "With no weapon in either hand, Armour Class rises with the Unarmed skill."},
        {"lightStep", "Most of the time the character walks over a trap without setting it off."},
        {"livingAnatomy", "Every hit on a living creature does more damage."},
        {"pyromaniac", "Fire weapons do more damage in the character's hands."},
        {"quickRecovery", "Knocked out, the character gets up in half the time."},
        {"stonewall", "Half the time a blow that would knock the character down does not."},
        {"stuntMan", "Takes less harm from blows that knock the character down and from big blasts."},
        {"crazyBomber", "A badly failed attempt to set or disarm an explosive never sets it off."},
        {"tunnelRat", "Crawls twice as far for each action point while prone."},
        {"bracing", "Standing, the character braces big guns and energy weapons, handling them as if Strength were higher."},
        {"gunner", "Shooting from a moving vehicle carries no penalty."},
        {"loner", "Every skill rises while no companion is near."},
        {"teamPlayer", "Every skill rises while a companion is near."},
        {"leader", "Companions near the character see further and are harder to hit."},
        {"hitTheDeck", "Blasts do half the damage to the character."},
        {"boneHead", "A blow to the head knocks the character out less often."},
        {"dieHard", "Below a fifth of the hit points, every damage resistance rises."},
        {"stat", "First aid and a doctor's care take fewer action points for each rank."},
        {"steadyArm", "Bursts come steadier."},
        {"brutishHulk", "Twice the hit points at each level gained."},
        {"salesman", "A trader's knack. This game has no traders yet, so the perk changes nothing."},
        {"roadWarrior", "A driver's perk. This game has no vehicles to drive, so the perk changes nothing."},
        {"leadFoot", "A driver's perk. This game has no vehicles to drive, so the perk changes nothing."},
    };
    return m;
}

// What a race is.
const std::map<std::string, std::string>& raceTexts() {
    // The keys must match the race names of the race table letter for letter, capitals included,
    // as both getRaceIndex() and this map are asked with the same id. The names shown to the
    // player come from displayName() instead.
    static const std::map<std::string, std::string> m = {
        {"ZEM", "The settled folk of the valley farms, the people the squad's own recruits come from."},
        {"Skarn", "Hulking survivors changed by the old fallout: strong, tough and at home in radiation."},
        {"Tribal", "People of the outer villages who live by the spear and the hunt."},
        {"TribalLarge", "A tribal warrior of heavy build."},
        {"Raider", "Wasteland raiders who take what they want from whoever cannot stop them."},
        {"RaiderLarge", "A raider of heavy build, the muscle of a raiding band."},
        {"RaiderHuge", "The biggest of the raiders, a chief or a champion of the band."},
        {"Zadide", "Armoured fighters of the old order, disciplined and well equipped."},
        {"ZadideHuge", "A Zadide in full heavy armour."},
        {"ZEMScribe", "A settler scholar who keeps the valley's records and old knowledge."},
        {"ZEMElder", "One of the elders who lead the valley's settlements."},
        {"CitizenAlpha", "A town dweller of standing, light of build and unused to fighting."},
        {"CitizenThin", "A thin town dweller, light of build and unused to fighting."},
        {"CitizenMedium", "A town dweller of middling build, unused to fighting."},
        {"BDCSmall", "A roach grown large in the wastes: quick, weak and hard to hit."},
        {"BDCLarge", "A roach grown to the size of a dog, with a nasty bite."},
        {"Dog", "A dog: keen senses, quick feet and a strong bite, but no hands for weapons."},
        {"Rat", "A giant rat of the tunnels: quick and sharp of sense but weak."},
        {"Oxlet", "A two-headed grazing beast kept by the farms; harmless unless cornered."},
        {"Wolf", "A wild dog of the wastes that hunts in packs."},
        {"Dummy", "A training dummy of straw and sacking: it stands and takes the blows."},
        {"Object", "A thing rather than a creature: doors, crates and machines that can be damaged."},
    };
    return m;
}

// Addictions and the other states brought on by chems or drink. describe() returns these texts as
// they are, with nothing computed added, so each must be complete on its own.
const std::map<std::string, std::string>& chemTexts() {
    static const std::map<std::string, std::string> m = {
        {"korvexAddiction", "Addiction to korvex, the combat stimulant: without a dose the character's statistics "
                            "suffer until withdrawal passes."},
        {"silphaneAddiction", "Addiction to silphane, the healing powder: without a dose the character's statistics "
                              "suffer until withdrawal passes."},
        {"drovilAddiction", "Addiction to drovil, the painkiller: without a dose the character's statistics suffer "
                            "until withdrawal passes."},
        {"quenzarAddiction", "Addiction to quenzar, the brain tonic: without a dose the character's statistics "
                             "suffer until withdrawal passes."},
        {"lumetrinAddiction", "Addiction to lumetrin, the anti-radiation drug: without a dose the character's "
                              "statistics suffer until withdrawal passes."},
        {"harrowinAddiction", "Addiction to harrowin, the rage drug: without a dose the character's statistics "
                              "suffer until withdrawal passes."},
        {"zibboAddiction", "Addiction to zibbo, the sweet fizzy drink: without it the character is restless and "
                           "statistics suffer until withdrawal passes."},
        {"tavrinAddiction", "Addiction to tavrin, the calming smoke: without a dose the character's statistics "
                            "suffer until withdrawal passes."},
        {"withdrawal", "How deep in withdrawal the character is: the longer without the chem, the worse the "
                       "statistics, until it passes."},
        {"overdose", "How much more of a chem the character has taken than the body can bear; an overdose harms "
                     "the character."},
        {"drunk", "How much drink the character has had: a drunk character aims and thinks worse until it wears "
                  "off."},
    };
    return m;
}

// Facts about the character outside the statistics and skills, returned whole by describe(). The
// ids are not checked against Traits::names, so a key with a slip in it is noticed only when the
// right id is asked for and throws.
const std::map<std::string, std::string>& characterTraitTexts() {
    static const std::map<std::string, std::string> m = {
        {"experience", "The experience the character has earned by fighting, healing and solving problems; enough of "
                       "it raises the level."},
        {"skillPoints", "Skill points not yet spent: each level gains more, and each percent of a skill costs more "
                        "as the skill rises."},
        {"tagsAvailable", "Skills the character may still tag: a tagged skill starts higher and rises twice as fast "
                          "for the points spent."},
        {"statsAvailable", "Points still to share out among the primary statistics while the character is being "
                           "made."},
        {"perksToTake", "Perks the character is owed and may still choose on the character screen."},
        {"rank", "The character's standing in the squad, earned over the missions of a campaign."},
        {"reputation", "What the people of the wastes think of the character, from the deeds they have heard of."},
        {"age", "The character's age in years, chosen when the character is made; it changes nothing in a fight."},
        {"sex", "The character's sex, chosen when the character is made; it sets the portrait and the figure."},
        {"race", "The character's people, which set the ranges of the statistics and the traits on offer."},
    };
    return m;
}

// Explains each derived figure in words only; how much a statistic adds to it is worked out in
// statText(). The maximum of the hit points is described here, and the points left at the moment
// are a separate id among the conditions.
const std::map<std::string, std::string>& derivedTexts() {
    static const std::map<std::string, std::string> m = {
        {"maxHitPoints", "How much damage the character takes before falling; it rises with Strength and Endurance "
                         "and at each level."},
        {"maxCarryWeight", "The weight the character carries without being encumbered; it rises with Strength."},
        {"maxActionPoints", "The action points of each turn in a fight; every step, shot and use of an item costs "
                            "some."},
        {"radiationResist", "The share of radiation the character shrugs off, in percent; Endurance raises it."},
        {"poisonResist", "The share of poison the character shrugs off, in percent; Endurance raises it."},
        {"armorClass", "How hard the character is to hit: every point takes a point off an attacker's chance. "
                       "Agility and worn armour raise it."},
        {"criticalChance", "The chance in percent that a hit lands as a critical hit, doing extra harm; Luck raises "
                           "it."},
        {"fallover", "How easily the character is knocked down by a heavy blow or a blast."},
        {"normalThresh", "Damage from bullets and blows that armour stops outright before its resistance counts at all."},
        {"energyThresh", "Damage from lasers and plasma that armour stops outright before its resistance counts at all."},
        {"fireThresh", "Damage from fire that armour stops outright before its resistance counts at all."},
        {"gasThresh", "Damage from gas that armour stops outright before its resistance counts at all."},
        {"explodeThresh", "Damage from blasts that armour stops outright before its resistance counts at all."},
        {"normalResist", "The share of damage from bullets and blows, in percent, that armour takes off a hit."},
        {"energyResist", "The share of damage from lasers and plasma, in percent, that armour takes off a hit."},
        {"fireResist", "The share of damage from fire, in percent, that armour takes off a hit."},
        {"gasResist", "The share of damage from gas, in percent, that armour takes off a hit."},
        {"explodeResist", "The share of damage from blasts, in percent, that armour takes off a hit."},
        {"camoflage", "How well the character's gear blends in, which makes a hidden character harder to see."},
        {"healRate", "The hit points the character heals with each spell of rest; Endurance raises it."},
        {"meleeDamage", "Damage added to every unarmed and hand-weapon hit; Strength above average raises it."},
        {"bonusDamage", "Extra damage in percent added to, or taken from, every hit the character lands."},
        {"skillPerLevel", "The skill points the character gains at each new level; Intelligence raises it."},
        {"levelsPerPerk", "How many levels the character gains between one perk and the next."},
    };
    return m;
}

// The values that go up and down during play, as opposed to the derived maxima. They too are
// returned without computed additions.
const std::map<std::string, std::string>& conditionTexts() {
    static const std::map<std::string, std::string> m = {
        {"hitPoints", "The hit points the character has left; at none the character falls, and below its maximum "
                      "it heals with rest and care."},
        {"bandageLevel", "How well the character's wounds are bandaged; first aid raises it and healing goes faster "
                         "while it holds."},
        {"actionPoints", "The action points left in this turn of a fight; the turn ends for the character when "
                         "they run out."},
        {"radPoints", "The radiation the character has soaked up; enough of it raises the level of radiation "
                      "sickness."},
        {"radLevel", "How sick with radiation the character is; a higher level weakens the character's "
                     "statistics."},
        {"poisonPoints", "The poison working through the character; it does damage over time until it wears off."},
        {"poisonLevel", "How badly the character is poisoned; a higher level does more damage each time."},
    };
    return m;
}

// Turns a missing text into an error that names the id, so that a newly added term cannot slip
// through with an empty description. The reference points into the map passed in, which must
// therefore outlive it; the tables here are static and do.
const std::string& written(const std::map<std::string, std::string>& texts, const std::string& id) {
    const auto it = texts.find(id);
    if (it == texts.end()) throw std::runtime_error("no description written for " + id);
    return it->second;
}

// ---------------------------------------------------------------- the kinds

std::string statText(const std::string& id) {
    // An id that is no statistic has to be refused before the loop below, where the index is used
    // to write into the records.
    const int32_t index = Stats::indexOf(String(id.c_str()));
    if (index < 0) throw std::runtime_error("not a statistic: " + id);
    // What one point more gives, at each value from 1 to 10 of a blank
    // record: one figure when every step gives the same.
    std::map<std::string, std::vector<int32_t>> steps;
    // The ids in the order they were first seen, which is the order of changes(); the map alone
    // would give them alphabetically.
    std::vector<std::string> order;
    // Nine steps, from 1 to 2 up to 9 to 10. The other statistics are held at 5 on both sides, so
    // that whatever differs between the pair comes from this statistic.
    for (int32_t v = 1; v < 10; ++v) {
        Attributes lower, higher;
        for (int32_t i = 0; i < Stats::count; ++i) lower.stats[i] = higher.stats[i] = 5;
        lower.stats[index] = v;
        higher.stats[index] = v + 1;
        Attributes a, b;
        // Both records take the same path through deriving and combining, so anything this adds
        // equally to both drops out in the comparison.
        a.combine(derivedOf(lower), Attributes(), true);
        b.combine(derivedOf(higher), Attributes(), true);
        for (const Change& c : changes(a, b)) {
            // The statistic itself always differs by one between the two records and is not an
            // effect worth telling.
            if (c.id == id) continue;
            if (!steps.count(c.id)) order.push_back(c.id);
            // Fills the steps at which this figure did not change with zeros, so that an amount's
            // position is its step. A figure that rises at v = 2 and v = 4 goes from {0, 1} to {0,
            // 1, 0} here and then to {0, 1, 0, 1}.
            steps[c.id].resize(size_t(v - 1));
            steps[c.id].push_back(c.amount);
        }
    }
    std::vector<std::string> perPoint, stepwise;
    for (const std::string& f : order) {
        std::vector<int32_t> s = steps[f];
        // Adds the zeros after the last change as well. Without them a figure that changes by 1 at
        // the first two steps and then stops would hold {1, 1} and pass for an even one.
        s.resize(9);
        bool even = true;
        // Even means the same amount at all nine steps. It cannot be zero throughout, because a
        // figure only gets into the map through a change.
        for (int32_t d : s) even = even && d == s[0];
        if (even)
            perPoint.push_back(nameOf(f) + " " + signedNumber(s[0]));
        else
            stepwise.push_back(nameOf(f));
    }
    std::string out = written(statTexts(), id);
    if (!perPoint.empty()) out += " Each point gives " + list(perPoint) + ".";
    if (!stepwise.empty()) out += " It also raises " + list(stepwise) + " in steps.";
    return out;
}

// Puts together the written text, the starting value, the bonus for tagging and, where the action
// table has a row for the skill, its cost. Throws for an id that is not a skill and for a skill
// without a text.
std::string skillText(const std::string& id) {
    const int32_t index = Skills::indexOf(String(id.c_str()));
    if (index < 0) throw std::runtime_error("not a skill: " + id);
    std::string out = written(skillTexts(), id);
    // The starting value: the fixed base plus what each statistic gives.
    const int32_t base = derivedOf(Attributes()).skills[index];
    std::vector<std::string> parts;
    if (base != 0) parts.push_back(std::to_string(base));
    // Sets one statistic to 1 at a time and reads what the skill gets, which is the multiplier of
    // that statistic. This holds as long as the contribution is a plain multiple, without rounding
    // or a threshold.
    for (int32_t s = 0; s < Stats::count; ++s) {
        Stats one;
        one[s] = 1;
        Skills k;
        k.addStatAmounts(one);
        // A multiplier of 1 is left unsaid. A base of 5 with 4 for each point of Agility reads "It
        // starts at 5 plus 4 x Agility."
        if (k[index] != 0)
            parts.push_back((k[index] == 1 ? std::string() : std::to_string(k[index]) + " x ") + displayName(Stats::names[s]));
    }
    if (!parts.empty()) out += " It starts at " + list(parts, "plus") + ".";
    // Tagged but with blank statistics, so that what remains in the skill is the tagging bonus
    // alone.
    Skills tagged;
    tagged.tags[index] = 1;
    tagged.addStatAmounts(Stats());
    out += " Tagging it adds " + std::to_string(tagged[index]) + ".";
    // An action row belongs to a skill when its name equals the skill's id. Skills without such a
    // row get no sentence about cost.
    for (const Tables::ActionType& row : Tables::ActionTypes::rows)
        if (id == row.name)
            out += " Using it in a fight costs " + std::to_string(row.cost) + " action points.";
    return out;
}

// Gives the effect first, from the written text, the change one rank makes and the change in
// action costs, and then the requirements, the races and the number of ranks. The index is not
// tested itself: an unknown id is refused by the null check on its row.
std::string perkText(const std::string& id) {
    const int32_t index = Perks::indexOf(String(id.c_str()));
    const PerkRow* row = Perks::row(index);
    if (!row) throw std::runtime_error("not a perk: " + id);
    std::string out;
    if (const auto it = perkTexts().find(id); it != perkTexts().end()) out = it->second;

    // What taking one rank does to a blank record.
    Attributes before, after;
    // The rank is added to a record that is not derived afterwards, so the list shows what taking
    // the perk changes at once. Effects that a rule works out later from the rank do not appear
    // and have to be told by perkTexts().
    Perks::add(after, index);
    std::vector<Change> cs = changes(before, after);
    // The separating space is only wanted after a written text; a perk described by its figures
    // alone starts straight with "Each rank gives".
    if (!cs.empty()) out += std::string(out.empty() ? "" : " ") + "Each rank gives " + changeList(cs) + ".";
    out += costChanges(after);
    // A negative number of ranks marks a perk that is not offered at a new level. Its requirements
    // would mean nothing, so the text ends here, and such a perk may also lack an effect, which
    // the check below does not allow for the others.
    if (row->ranks < 0) {
        if (out.empty()) out = "No rule of this game reads this perk.";
        out += " It is never offered when a level is gained, so only a character made that way has it.";
        return out;
    }
    if (out.empty()) throw std::runtime_error("no effect written for the perk " + id);
    // The level is always named, so the list is never empty and the sentence "Requires" can be
    // written without a test.
    std::vector<std::string> needs = {"level " + std::to_string(row->level)};
    for (int32_t i = 0; i < Stats::count; ++i) {
        // One number holds both kinds of limit: a positive one is a minimum, a negative one an
        // upper bound and zero no condition. So 6 reads "6 or more", and -6 reads "below 6", which
        // leaves 5 as the highest value allowed.
        const int32_t m = row->statMinima[i];
        if (m > 0) needs.push_back(displayName(Stats::names[i]) + " " + std::to_string(m) + " or more");
        if (m < 0) needs.push_back(displayName(Stats::names[i]) + " below " + std::to_string(-m));
    }
    auto skillNeed = [](const char* skill, int32_t value) {
        return displayName(skill) + " above " + std::to_string(value);
    };
    // An empty name means no skill, and as the first character is read, the names must not be
    // null. With two skills, mode 1 asks for either and mode 2 for both; in any other mode the
    // second is ignored.
    if (*row->firstSkill) {
        // The two alternatives go in as a single item, so that the list does not join them with
        // "and" as if both were needed.
        if (*row->secondSkill && row->mode == 1)
            needs.push_back(skillNeed(row->firstSkill, row->firstValue) + " or " +
                            skillNeed(row->secondSkill, row->secondValue));
        else {
            needs.push_back(skillNeed(row->firstSkill, row->firstValue));
            if (*row->secondSkill && row->mode == 2) needs.push_back(skillNeed(row->secondSkill, row->secondValue));
        }
    } else if (*row->secondSkill && row->mode != 0) {
        // Only a second skill is given, so there is nothing to choose between and any mode other
        // than 0 makes it a plain condition.
        needs.push_back(skillNeed(row->secondSkill, row->secondValue));
    }
    out += " Requires " + list(needs) + ".";
    auto raceList = [](const char* types) {
        std::vector<std::string> names;
        std::string t = types, word;
        // Runs one step past the last character so that the final word, which has no space after
        // it, is stored too; the length is tested first, so nothing is read there. "RaiderLarge
        // RaiderHuge" becomes "Raider Brute or Raider Chief", and repeated spaces add no empty
        // names.
        for (size_t i = 0; i <= t.size(); ++i) {
            if (i == t.size() || t[i] == ' ') {
                if (!word.empty()) names.push_back(displayName(word));
                word.clear();
            } else {
                word += t[i];
            }
        }
        return list(names, "or");
    };
    if (*row->requiredRaces) out += " Only for the " + raceList(row->requiredRaces) + " kind.";
    if (*row->excludedRaces) out += " Not for the " + raceList(row->excludedRaces) + " kind.";
    out += row->ranks == 1 ? " It has one rank." : " It can be taken " + std::to_string(row->ranks) + " times.";
    return out;
}

// Sets the trait on an otherwise blank record and tells what that changes, split into gains and
// prices. Entries from OTraits::choosable on are refused, although the same set can hold them;
// raceText() sets a race's own trait in it by name.
std::string traitText(const std::string& id) {
    const int32_t index = OTraits::indexOf(String(id.c_str()));
    if (index < 0 || index >= OTraits::choosable) throw std::runtime_error("not an optional trait: " + id);
    std::string out = written(traitTexts(), id);
    Attributes with;
    with.oTraits[index] = 1;
    // Both records are derived, the blank one too, so that the values a blank record gets from
    // deriving cancel out and only the trait's share is left.
    out += gainsAndPrices(changes(derivedOf(Attributes()), derivedOf(with)));
    out += costChanges(with);
    return out;
}

// Gives the written text, the range of each statistic from the race table and the effect of the
// race's own trait. Unlike an optional trait's, the changes are listed together without being
// sorted into gains and prices.
std::string raceText(const std::string& id) {
    const GameData& g = races();
    const int32_t race = g.getRaceIndex(String(id.c_str()));
    if (race < 0) throw std::runtime_error("not a race: " + id);
    std::string out = written(raceTexts(), id);
    const RaceBaseStats& rows = g.getRaceBaseStats(race);
    std::vector<std::string> ranges;
    bool any = false;
    for (int32_t i = 0; i < Stats::count; ++i) {
        // Row 0 holds the lowest values and row 2 the highest; the row between them is not needed
        // here. A range of 4 to 9 is written out, while equal ends give a single number.
        const int32_t low = rows[0][i], high = rows[2][i];
        any = any || high != 0;
        ranges.push_back(displayName(Stats::names[i]) + " " +
                         (low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high)));
    }
    // If the highest value is zero for every statistic, the race has no ranges to tell and the
    // sentence is left out, rather than printing a row of zeros.
    if (any) out += " Statistics: " + list(ranges) + ".";
    Attributes with;
    with.oTraits.setNamed(g.getTraitType(race), 1);
    const std::vector<Change> cs = changes(derivedOf(Attributes()), derivedOf(with));
    if (!cs.empty()) out += " The race gives " + changeList(cs) + ".";
    return out;
}

}  // namespace

// Ids whose shown name cannot be had by splitting them into words are listed here; the rest go
// through texts::words(). The table is shared by all kinds and is not told which one is meant, so
// an id has one name everywhere: "stat" is the perk "Stat!".
std::string displayName(const std::string& id) {
    static const std::map<std::string, std::string> names = {
        {"maxHitPoints", "Hit Points"},
        {"armorClass", "Armour Class"},
        {"camoflage", "Camouflage"},
        {"fallover", "Knockdown"},
        {"bonusRateofFire", "Bonus Rate of Fire"},
        {"hereandNow", "Here and Now"},
        {"hthEvade", "HtH Evade"},
        {"mrFixit", "Mr. Fixit"},
        {"stat", "Stat!"},
        {"ZEM", "Settler"},
        {"ZEMScribe", "Scribe"},
        {"ZEMElder", "Elder"},
        {"BDCSmall", "Roach"},
        {"BDCLarge", "Giant Roach"},
        {"RaiderLarge", "Raider Brute"},
        {"RaiderHuge", "Raider Chief"},
        {"TribalLarge", "Tribal Warrior"},
        {"ZadideHuge", "Zadide Heavy"},
    };
    if (const auto it = names.find(id); it != names.end()) return it->second;
    return texts::words(id);
}

// The way in for callers. Kinds with figures go to their own builder, which checks the id against
// the game's tables; the others are looked up in their text table, where the lookup is the only
// check.
std::string describe(Kind kind, const std::string& id) {
    switch (kind) {
    case Kind::stat: return statText(id);
    case Kind::skill: return skillText(id);
    case Kind::perk: return perkText(id);
    case Kind::trait: return traitText(id);
    case Kind::race: return raceText(id);
    case Kind::chem: return written(chemTexts(), id);
    case Kind::characterTrait: return written(characterTraitTexts(), id);
    case Kind::derived: return written(derivedTexts(), id);
    case Kind::condition: return written(conditionTexts(), id);
    }
    // Reached only by a value that is none of the kinds above. With no default case in the switch,
    // compilers can warn when a new kind is added without being handled.
    throw std::runtime_error("unknown kind of description");
}

}  // namespace demo_data::descriptions
