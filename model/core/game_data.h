#pragma once
// GameData: the one global holder of the rule data that belongs to no single
// entity. The race table is built in (45 rows of race name, physical type,
// trait type and body type); "tables/races.txt" adds each race's base
// statistics and hit-location numbers, the races a player may use and the
// unarmed weapon tables, and "tables/aitable.txt" the AI's natures, events,
// demeanours and their weight matrices. It is loaded once at start-up and
// answers lookups by index and by name.
//
// The files are the game's data but still outside input: every value is
// read as far as it goes, a broken one leaves zeros and a warning, and rows
// and matrices are used only as far as they reach.
#include <array>
#include <cstdint>
#include <vector>

#include "model/core/attributes.h"
#include "morvane/string/string.h"

class Dictionary;
class Entity;

// A race's three statistics rows: the one the character screens copy, the
// starting statistics of a new character, and the race maximum.
using RaceBaseStats = std::array<Stats, 3>;
// The eight hit-location numbers of a physical type.
using HitLocationMap = std::array<int32_t, 8>;

class GameData {
public:
    static constexpr int32_t raceCount = 45;

    // Reads both files; false (with a warning) when one is missing.
    bool load();
    // Nothing to release.
    void unload() {}

    // The readers of the parsed files, step by step as load runs them.
    void readAITable(const Dictionary& table);
    void readRaceTable(const Dictionary& table);
    // Fills the four race columns from the built-in table alone (what the
    // data generator names pictures and rows after).
    void readBuiltInRaces();
    // Rebuilds the four optional-trait availability records.
    static void buildTraitChoices();

    // Index of a race name; -1 when absent.
    int32_t getRaceIndex(const String& name) const;
    // The columns of a race; an invalid index warns and answers "Humanoid",
    // "Humanoid" and "None".
    String getRaceType(int32_t race) const;
    // The built-in table's race name of a row, without loading anything;
    // "" outside 0..raceCount - 1.
    static const char* builtInRaceName(int32_t race);
    String getPhysicalType(int32_t race) const;
    String getTraitType(int32_t race) const;
    // An invalid index warns and answers shared zeros.
    const RaceBaseStats& getRaceBaseStats(int32_t race) const;
    const HitLocationMap& getHitLocationMap(int32_t race) const;

    // The actor's entry of the punch or kick table: an index into the punch
    // or kick entity list, -1 (with a warning) when its race or its rows are
    // not found. The index is the table's; the caller checks it.
    int32_t getPunchEntity(const Entity& actor) const;
    int32_t getKickEntity(const Entity& actor) const;
    // Among the run of the actor's race's rows, the last whose lowest level,
    // unarmed skill, strength and agility the actor reaches; else the first.
    int32_t unarmedEntity(const Entity& actor, const std::vector<std::vector<int32_t>>& table) const;

    // Indexes in the AI lists; -1 when absent.
    int32_t getNatureIndex(const String& name) const;
    int32_t getEventIndex(const String& name) const;
    int32_t getDemeanourIndex(const String& name) const;
    // Matrix cells (column = demeanour, row = nature or event); -1 outside
    // the matrix or its row.
    int32_t getDemeanourNatureWeight(int32_t column, int32_t row) const;
    int32_t getDemeanourEventWeight(int32_t column, int32_t row) const;

    // The optional traits a new character of a trait type may choose
    // ("Skarn", "Mutant", "Razorkin", "Secret"); null for other types.
    static const OTraits* traitChoices(const String& traitType);

    // The race columns, by race index.
    std::vector<String> raceNames;
    std::vector<String> physicalTypes;
    std::vector<String> traitTypes;
    std::vector<String> bodyTypes;
    std::vector<RaceBaseStats> baseStats;
    std::vector<HitLocationMap> hitLocations;
    // From "tables/races.txt".
    std::vector<String> usableRaces;
    std::vector<String> punchEntities;
    std::vector<String> kickEntities;
    // Rows {race, entity index, lowest level, unarmed, strength, agility};
    // rows of fewer than six numbers are kept as read and never used.
    std::vector<std::vector<int32_t>> punchTable;
    std::vector<std::vector<int32_t>> kickTable;
    // From "tables/aitable.txt".
    std::vector<String> natures;
    std::vector<String> events;
    std::vector<String> demeanours;
    std::vector<int32_t> startingDemeanours;
    std::vector<std::vector<int32_t>> demeanoursVersusEvents;
    std::vector<std::vector<int32_t>> demeanoursVersusNatures;

    static OTraits skarnTraitChoices;
    static OTraits mutantTraitChoices;
    static OTraits razorkinTraitChoices;
    static OTraits secretTraitChoices;
};

extern GameData gameData;
