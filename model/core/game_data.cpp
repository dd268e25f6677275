/*
 * Reads the AI and race tables from two text dictionaries, joins the race data to a built-in race
 * table, and answers index-based lookups from the result. load() must succeed before the tables
 * can be relied on: it reads the AI lists and weight matrices, then the races, then the trait
 * choices. A race index is a position in the built-in table, and the name, type, stat and
 * hit-location vectors run parallel to it. Names turn into indexes by linear search, with -1 for
 * no match, and the indexed getters answer a bad index with a fallback value. The punch and kick
 * lookups combine the race index with an actor's level, skill and stats to pick a table row.
 */
#include "model/core/game_data.h"

#include <string_view>

#include "model/entity/entity.h"
#include "morvane/core/log.h"
#include "morvane/file/text_stream.h"
#include "morvane/string/dictionary.h"

GameData gameData;

// These sets are static, so they are shared by all GameData objects; buildTraitChoices() fills
// them and traitChoices() hands out their addresses.
OTraits GameData::skarnTraitChoices;
OTraits GameData::mutantTraitChoices;
OTraits GameData::razorkinTraitChoices;
OTraits GameData::secretTraitChoices;

namespace {

// Compares length and bytes, so case matters; b must be a terminated string, not null.
bool sameName(const String& a, const char* b) {
    return std::string_view(a.data(), a.length()) == std::string_view(b);
}

// The physical and trait names are more than labels: readRaceTable() appends them to "locmap_" and
// "statbase_" to find a race's data, so changing one here changes which dictionary entry is read.
struct RaceRow {
    const char* name;
    const char* physical;
    const char* trait;
    const char* body;
};

// Filler that keeps later races at their fixed positions: Dog must stay at 28 and Wolf at 42, so
// dropping a filler row would shift the index of each race after it.
constexpr RaceRow hacker{"HulloHacker", "HulloHacker", "HulloHacker", "HulloHacker"};

// The built-in race table; "HulloHacker" rows are rows without a race.
constexpr RaceRow raceTable[GameData::raceCount] = {
    {"ZEM", "Humanoid", "Human", "Normal"},               // 0
    {"Skarn", "Humanoid", "Skarn", "Skarn"},
    {"Tribal", "Humanoid", "Human", "Normal"},
    {"TribalLarge", "Humanoid", "Human", "Heavy"},
    {"Raider", "Humanoid", "Human", "Normal"},
    {"RaiderLarge", "Humanoid", "Human", "Heavy"},        // 5
    {"RaiderHuge", "Humanoid", "Human", "Heavy"},
    {"Zadide", "Humanoid", "Human", "Normal"},
    {"ZadideHuge", "Humanoid", "Human", "Heavy"},
    {"HulloHacker", "Humanoid", "HulloHacker", "HulloHacker"},
    {"ZEMScribe", "Humanoid", "Human", "Light"},          // 10
    {"ZEMElder", "Humanoid", "Human", "Light"},
    {"CitizenAlpha", "Humanoid", "Human", "Light"},
    {"CitizenThin", "Humanoid", "Human", "Light"},
    {"CitizenMedium", "Humanoid", "Human", "Light"},
    {"HulloHacker", "Humanoid", "Human", "Light"},        // 15
    hacker,
    hacker,
    {"BDCSmall", "Cockroach", "Critter", "sdc"},
    {"BDCLarge", "Cockroach", "Critter", "bdc"},
    {"HulloHacker", "HulloHacker", "HulloHacker", "Humanoid"},  // 20
    hacker, hacker, hacker, hacker, hacker, hacker, hacker,    // 21-27
    {"Dog", "Dog", "Dog", "Dog"},                         // 28
    hacker, hacker,                                       // 29-30
    {"Rat", "GiantRat", "Critter", "Rat"},
    {"Oxlet", "Oxlet", "Critter", "Oxlet"},
    hacker, hacker, hacker, hacker, hacker, hacker, hacker, hacker, hacker,  // 33-41
    {"Wolf", "Dog", "Dog", "Dog"},                        // 42
    {"Dummy", "Humanoid", "Human", "Dummy"},
    {"Object", "Object", "Object", "Object"},
};

// A token read as an integer; 0 when it holds none.
int32_t toInt(const String& token) {
    TIStringStream in(token);
    int32_t v = 0;
    in >> v;
    return in.fail() ? 0 : v;
}

// The position of a token in the result is what the index lookups later return, so the order of
// the entries in the data matters.
std::vector<String> textList(const Dictionary& table, const char* key) {
    std::vector<String> list;
    Dictionary::tokenize(table.Find(String(key)), list);
    return list;
}

// A token that is not a number still takes its place as 0, so later values keep their positions:
// the tokens 3, x, 5 give {3, 0, 5}.
std::vector<int32_t> intList(const String& value) {
    std::vector<String> tokens;
    Dictionary::tokenize(value, tokens);
    std::vector<int32_t> list;
    list.reserve(tokens.size());
    for (const String& t : tokens) list.push_back(toInt(t));
    return list;
}

// Each token one row of integers; rows keep their lengths as read.
std::vector<std::vector<int32_t>> intRows(const Dictionary& table, const char* key) {
    // The text is tokenized twice, first into rows and then, in intList(), into the numbers of a
    // row. The data must therefore group each row so that the first pass keeps it as one token.
    std::vector<String> tokens;
    Dictionary::tokenize(table.Find(String(key)), tokens);
    std::vector<std::vector<int32_t>> rows;
    rows.reserve(tokens.size());
    for (const String& t : tokens) rows.push_back(intList(t));
    return rows;
}

// The first match wins when a name is repeated, and the comparison is exact, including case. An
// empty list gives -1.
int32_t indexIn(const std::vector<String>& list, const String& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (std::string_view(list[i].data(), list[i].length()) == std::string_view(name.data(), name.length()))
            return int32_t(i);
    return -1;
}

// The column comes first in the parameters although the row picks the outer vector. Rows may
// differ in length, so the column is checked against its own row: column 3 of a three-number row
// gives -1. The sign tests come before the casts, as a negative value cast to size_t would turn
// huge.
int32_t cell(const std::vector<std::vector<int32_t>>& matrix, int32_t column, int32_t row) {
    if (row < 0 || size_t(row) >= matrix.size()) return -1;
    const std::vector<int32_t>& r = matrix[size_t(row)];
    if (column < 0 || size_t(column) >= r.size()) return -1;
    return r[size_t(column)];
}

// Reads comma-separated integers into values from a text stream, expecting
// a character before each one after the first; a wrong or missing
// character fails the stream, and values not read keep what they hold.
bool expect(TIStringStream& in, char wanted) {
    char c = 0;
    in >> c;
    if (in.fail() || in.bad() || c != wanted) {
        // A wrong character was still read successfully, so the failure has to be set by hand for
        // later reads and checks on the stream to see it.
        in.setState(Stream::failBit);
        return false;
    }
    return true;
}

// N comes from the array passed in, so the array's size decides how many numbers the text must
// hold.
template <size_t N>
bool readNumbers(TIStringStream& in, int32_t (&values)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (i > 0 && !expect(in, ',')) return false;
        // Reading into a local keeps a failed read from touching the array: "1,2,x" sets the first
        // two values and leaves the rest as the caller initialised them.
        int32_t v = 0;
        in >> v;
        if (in.fail()) return false;
        values[i] = v;
    }
    return true;
}

// "{" 7 numbers "}" "," ... three times.
RaceBaseStats readBaseStats(const String& text) {
    // Starts zeroed because parsing stops at the first malformed spot and the caller is not told.
    // If the second record breaks off after three numbers, the first is complete, the second holds
    // those three and zeros, and the third is all zeros.
    RaceBaseStats records{};
    TIStringStream in(text);
    for (size_t r = 0; r < records.size(); ++r) {
        if (r > 0 && !expect(in, ',')) break;
        if (!expect(in, '{') || !readNumbers(in, records[r].values) || !expect(in, '}')) break;
    }
    return records;
}

// Expects eight comma-separated numbers without braces. The result of readNumbers() is ignored
// because values that could not be read stay 0. The map may not have more than eight entries, as
// the copy loop runs to its size.
HitLocationMap readHitLocations(const String& text) {
    int32_t values[8] = {};
    TIStringStream in(text);
    readNumbers(in, values);
    HitLocationMap map{};
    for (size_t i = 0; i < map.size(); ++i) map[i] = values[i];
    return map;
}

// A row of the unarmed tables holds six numbers.
bool usableRow(const std::vector<int32_t>& row) { return row.size() >= 6; }

}  // namespace

// ---------------------------------------------------------------------------
// Loading

bool GameData::load() {
    // A file that fails to load ends the work at once: without the race file the AI table is
    // already replaced, but races and trait choices are left as they were. Tables that load but
    // turn out empty only cause a warning, and the result is still true.
    Dictionary ai;
    if (!ai.Load("tables/aitable.txt")) {
        MV_WARNING("Couldnt find file aitables.txt");
        return false;
    }
    readAITable(ai);
    Dictionary races;
    if (!races.Load("tables/races.txt")) {
        MV_WARNING("Couldnt find file races.txt");
        return false;
    }
    readRaceTable(races);
    buildTraitChoices();
    return true;
}

void GameData::readAITable(const Dictionary& table) {
    natures = textList(table, "natures");
    events = textList(table, "events");
    demeanours = textList(table, "demeanours");
    startingDemeanours = intList(table.Find(String("starting_demeanours")));
    demeanoursVersusEvents = intRows(table, "demeanours_versus_events");
    demeanoursVersusNatures = intRows(table, "demeanours_versus_natures");
    // This only warns; with an empty list or matrix the lookups simply answer -1. The starting
    // demeanours are not part of the check.
    if (natures.empty() || events.empty() || demeanours.empty() || demeanoursVersusEvents.empty() ||
        demeanoursVersusNatures.empty())
        MV_WARNING("GameData read in empty AI Table!");
}

void GameData::readBuiltInRaces() {
    // Clearing first keeps a repeated load from appending the races a second time, which would
    // break the match between positions and race indexes.
    raceNames.clear();
    physicalTypes.clear();
    traitTypes.clear();
    bodyTypes.clear();
    for (const RaceRow& row : raceTable) {
        raceNames.push_back(String(row.name));
        physicalTypes.push_back(String(row.physical));
        traitTypes.push_back(String(row.trait));
        bodyTypes.push_back(String(row.body));
    }
}

void GameData::readRaceTable(const Dictionary& table) {
    // Must run first, since the vectors below take their size and their dictionary keys from the
    // lists it fills.
    readBuiltInRaces();
    baseStats.assign(raceNames.size(), RaceBaseStats{});
    hitLocations.assign(raceNames.size(), HitLocationMap{});
    for (size_t i = 0; i < raceNames.size(); ++i) {
        // Stats are keyed by trait type and hit locations by physical type, not by race name, so
        // races share entries: ZEM and Raider both read "statbase_Human", and Wolf reads
        // "locmap_Dog".
        baseStats[i] = readBaseStats(table.Find(String("statbase_") + traitTypes[i]));
        hitLocations[i] = readHitLocations(table.Find(String("locmap_") + physicalTypes[i]));
    }
    usableRaces = textList(table, "usable_races");
    punchEntities = textList(table, "punch_entities");
    kickEntities = textList(table, "kick_entities");
    punchTable = intRows(table, "punch_table");
    kickTable = intRows(table, "kick_table");
    if (raceNames.empty() || usableRaces.empty() || punchEntities.empty() || kickEntities.empty() ||
        punchTable.empty() || kickTable.empty())
        MV_WARNING("GameData read in empty Table!");
}

void GameData::buildTraitChoices() {
    // Allows everything from 0 up to and including gifted, then applies the two lists. Entries
    // above gifted keep the value of a fresh OTraits unless listed in set. As set is applied last,
    // an index in both lists ends up as 1.
    auto build = [](OTraits& choices, std::initializer_list<int32_t> cleared, std::initializer_list<int32_t> set) {
        choices = OTraits();
        for (int32_t i = 0; i <= OTraits::gifted; ++i) choices[i] = 1;
        for (int32_t i : cleared) choices[i] = 0;
        for (int32_t i : set) choices[i] = 1;
    };
    using O = OTraits;
    build(skarnTraitChoices, {O::fastMetabolism, O::bruiser, O::heavyHanded}, {O::race16, O::race17, O::race18});
    build(mutantTraitChoices, {O::smallFrame, O::finesse}, {O::race19, O::race20});
    build(razorkinTraitChoices, {O::fastShot, O::goodNatured}, {O::race21, O::race22});
    build(secretTraitChoices,
          {O::fastMetabolism, O::goodNatured, O::chemReliant, O::chemResistant, O::nightPerson, O::skilled, O::gifted},
          {O::race23, O::race24, O::race25, O::race26});
}

// Returns null for any other type, "Human" included, so callers must check. The pointer refers to
// a shared set that the next load() rewrites in place; the caller does not own it.
const OTraits* GameData::traitChoices(const String& traitType) {
    if (sameName(traitType, "Skarn")) return &skarnTraitChoices;
    if (sameName(traitType, "Mutant")) return &mutantTraitChoices;
    if (sameName(traitType, "Razorkin")) return &razorkinTraitChoices;
    if (sameName(traitType, "Secret")) return &secretTraitChoices;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Race lookups

const char* GameData::builtInRaceName(int32_t race) {
    // Reads the constant table directly, so it works before load() and gives "" without a warning
    // for a bad index. Filler positions return "HulloHacker".
    return race < 0 || race >= raceCount ? "" : raceTable[size_t(race)].name;
}

// Several rows are named "HulloHacker"; looking that name up gives the first of them, 9.
int32_t GameData::getRaceIndex(const String& name) const { return indexIn(raceNames, name); }

String GameData::getRaceType(int32_t race) const {
    if (race < 0 || size_t(race) >= raceNames.size()) {
        MV_WARNING("Invalid race index given to GameData::getRaceType");
        // The fallback is not a name in the race table, so passing it to getRaceIndex() gives -1.
        return String("Humanoid");
    }
    return raceNames[size_t(race)];
}

String GameData::getPhysicalType(int32_t race) const {
    if (race < 0 || size_t(race) >= physicalTypes.size()) {
        MV_WARNING("Invalid race index given to GameData::getPhysicalType");
        return String("Humanoid");
    }
    return physicalTypes[size_t(race)];
}

String GameData::getTraitType(int32_t race) const {
    if (race < 0 || size_t(race) >= traitTypes.size()) {
        MV_WARNING("Invalid race index given to GameData::getTraitType");
        return String("None");
    }
    return traitTypes[size_t(race)];
}

const RaceBaseStats& GameData::getRaceBaseStats(int32_t race) const {
    // Static because the function returns a reference, which must outlive the call. References
    // into baseStats, in turn, should not be held across another load, which reassigns the vector.
    static const RaceBaseStats zeros{};
    if (race < 0 || size_t(race) >= baseStats.size()) {
        MV_WARNING("Invalid race index given to GameData::getRaceBaseStats");
        return zeros;
    }
    return baseStats[size_t(race)];
}

const HitLocationMap& GameData::getHitLocationMap(int32_t race) const {
    static const HitLocationMap zeros{};
    if (race < 0 || size_t(race) >= hitLocations.size()) {
        MV_WARNING("Invalid race index given to GameData::getHitLocationMap");
        return zeros;
    }
    return hitLocations[size_t(race)];
}

// ---------------------------------------------------------------------------
// Unarmed weapons

int32_t GameData::getPunchEntity(const Entity& actor) const { return unarmedEntity(actor, punchTable); }

int32_t GameData::getKickEntity(const Entity& actor) const { return unarmedEntity(actor, kickTable); }

// A usable row reads: race index, resulting entity, then the minimum level, unarmed skill,
// strength and agility. The result is -1 when the race is unknown or has no usable row.
int32_t GameData::unarmedEntity(const Entity& actor, const std::vector<std::vector<int32_t>>& table) const {
    const Attributes& current = actor.currentAttributes();
    const int32_t level = Traits::levelForExperience(current.traits[Traits::experience]);
    const String race = actor.raceName();
    const int32_t index = getRaceIndex(race);
    if (index < 0) {
        if (race.isEmpty())
            MV_WARNING("No race set for entity:%s", actor.displayName.c_str());
        else
            MV_WARNING("Unable to find race %s, in race table. Entity:%s", race.c_str(), actor.displayName.c_str());
        return -1;
    }
    size_t first = 0;
    while (first < table.size() && !(usableRow(table[first]) && table[first][0] == index)) ++first;
    if (first == table.size()) {
        MV_WARNING("Unable to find race %s, in unarmed table", race.c_str());
        return -1;
    }
    // The race's first row is the default and its requirements are not tested here, so an actor
    // who meets none of the rows still gets an entity.
    const std::vector<int32_t>* winner = &table[first];
    // The last row whose minimums are all met wins, so a race's rows should run from weakest to
    // strongest. With rows {0,3,0,0,0,0} and {0,5,6,50,0,0}, a level 7 actor of race 0 gets 5 at
    // unarmed 60 but 3 at unarmed 40.
    for (size_t i = first; i < table.size(); ++i) {
        const std::vector<int32_t>& row = table[i];
        if (!usableRow(row)) continue;
        // The scan ends at the first usable row of another race, so a race's rows must stand
        // together; a later group would never be looked at. Short rows are skipped above without
        // ending the run.
        if (row[0] != index) break;
        if (row[2] <= level && row[3] <= current.skills[Skills::unarmed] && row[4] <= current.stats[Stats::strength] &&
            row[5] <= current.stats[Stats::agility])
            winner = &row;
    }
    return (*winner)[1];
}

// ---------------------------------------------------------------------------
// The AI table

int32_t GameData::getNatureIndex(const String& name) const { return indexIn(natures, name); }
int32_t GameData::getEventIndex(const String& name) const { return indexIn(events, name); }
int32_t GameData::getDemeanourIndex(const String& name) const { return indexIn(demeanours, name); }

// Gives -1 for a position outside the matrix, so an index of -1 from a failed name lookup can be
// passed straight in.
int32_t GameData::getDemeanourNatureWeight(int32_t column, int32_t row) const {
    return cell(demeanoursVersusNatures, column, row);
}

int32_t GameData::getDemeanourEventWeight(int32_t column, int32_t row) const {
    return cell(demeanoursVersusEvents, column, row);
}
