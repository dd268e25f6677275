// The "tables" family: "tables/aitable.txt" and "tables/races.txt".
#include "tools/demo_data/tables.h"

#include <cstdio>
#include <stdexcept>

#include "model/core/game_data.h"
#include "morvane/string/dictionary.h"
#include "tools/demo_data/families.h"

namespace demo_data {

namespace tables {

namespace {

std::string join(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

std::string row(const std::vector<int>& numbers, const char* separator) {
    std::string out;
    for (size_t i = 0; i < numbers.size(); ++i) out += (i ? separator : "") + std::to_string(numbers[i]);
    return out;
}

// Each row a braced token of numbers.
std::string matrix(const std::vector<std::vector<int>>& rows) {
    std::string out;
    for (const auto& r : rows) out += (out.empty() ? "{" : " {") + row(r, " ") + "}";
    return out;
}

std::string dictionaryText(const Dictionary& table) {
    std::vector<String> keys;
    table.keys(keys);
    std::string out;
    for (const String& key : keys) {
        out += '{';
        appendEscaped(out, key);
        out += "} = {";
        appendEscaped(out, table.Find(key));
        out += "}\r\n";
    }
    return out;
}

void put(Dictionary& table, const std::string& key, const std::string& value) {
    table.insert(String(key.c_str()), String(value.c_str()));
}

// The weights are tenths. Columns in demeanour order: Attack, MoveFlee,
// MoveCover, MoveWander, MiscAssistHeal, MiscEatCorpse, MiscLayTrap,
// MiscDisarmTrap, MiscTriggerAlarm, MiscInvestigate.
const std::vector<int> startingWeights = {2, 0, 1, 4, 0, 0, 0, 0, 0, 1};

struct WeightRow {
    const char* name;
    std::vector<int> weights;
};

// A hurt brain flees, a brain that sees a target attacks, an idle one
// wanders (the starting weights).
const std::vector<WeightRow>& eventRows() {
    static const std::vector<WeightRow> rows = {
        {"seeTarget", {6, 0, 2, 0, 0, 0, 0, 0, 1, 1}},
        {"seeCorpse", {0, 1, 1, 0, 0, 2, 0, 0, 1, 4}},
        {"seeTrap", {0, 0, 1, 0, 0, 0, 0, 5, 0, 1}},
        {"hearCombat", {2, 0, 2, 0, 1, 0, 0, 0, 1, 5}},
        {"tookDamage", {2, 7, 4, 0, 0, 0, 0, 0, 1, 0}},
        {"caughtThief", {5, 0, 0, 0, 0, 0, 0, 0, 3, 1}},
        {"overrideFlee", {0, 10, 2, 0, 0, 0, 0, 0, 0, 0}},
    };
    return rows;
}

// How strongly each nature feels each demeanour. Only a repair bot may
// assist-heal (any other brain that picks it is refused with a warning).
const std::vector<WeightRow>& natureRows() {
    static const std::vector<WeightRow> rows = {
        {"Default", {10, 10, 10, 10, 0, 10, 10, 10, 10, 10}},
        {"Aggressive", {15, 5, 8, 10, 0, 10, 12, 8, 10, 10}},
        {"Coward", {5, 15, 12, 10, 0, 5, 5, 5, 12, 8}},
        {"Guard", {12, 6, 12, 4, 0, 2, 8, 10, 14, 12}},
        {"Critter", {10, 12, 4, 12, 0, 14, 0, 0, 0, 6}},
        {"RepairBot", {2, 10, 10, 8, 15, 0, 0, 10, 0, 6}},
    };
    return rows;
}

struct RaceStats {
    const char* traitType;
    // Screen, starting and maximum records, in statistics order: strength,
    // perception, endurance, charisma, intelligence, agility, luck.
    std::vector<int> screen, starting, maximum;
};

const std::vector<RaceStats>& raceStats() {
    static const std::vector<RaceStats> rows = {
        {"Human", {5, 5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5, 5}, {10, 10, 10, 10, 10, 10, 10}},
        {"Skarn", {7, 4, 7, 3, 4, 5, 5}, {7, 4, 7, 3, 4, 5, 5}, {13, 9, 13, 7, 9, 10, 10}},
        {"Critter", {3, 6, 4, 1, 1, 7, 5}, {3, 6, 4, 1, 1, 7, 5}, {6, 10, 8, 2, 2, 12, 10}},
        {"Dog", {4, 8, 5, 1, 2, 8, 5}, {4, 8, 5, 1, 2, 8, 5}, {8, 12, 10, 2, 3, 13, 10}},
        {"Object", {1, 1, 10, 1, 1, 1, 1}, {1, 1, 10, 1, 1, 1, 1}, {1, 1, 10, 1, 1, 1, 1}},
        // Rows without a race: all zero, present so every lookup finds a key.
        {"HulloHacker", {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
    };
    return rows;
}

// Eight hit-location numbers per physical type: the rules' rows its
// aimed-shot dialog offers. Every kind offers all eight; a beast's pair of
// legs shares a phrase, so the dialog shows the pair once.
const std::vector<std::pair<const char*, std::vector<int>>>& locationMaps() {
    static const std::vector<std::pair<const char*, std::vector<int>>> rows = {
        {"Humanoid", {1, 2, 3, 4, 5, 6, 7, 8}}, {"Cockroach", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"Dog", {1, 2, 3, 4, 5, 6, 7, 8}},      {"GiantRat", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"Oxlet", {1, 2, 3, 4, 5, 6, 7, 8}},    {"Object", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"HulloHacker", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    return rows;
}

}  // namespace

const std::vector<std::string>& natures() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> l;
        for (const WeightRow& r : natureRows()) l.push_back(r.name);
        return l;
    }();
    return list;
}

const std::vector<std::string>& events() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> l;
        for (const WeightRow& r : eventRows()) l.push_back(r.name);
        return l;
    }();
    return list;
}

const std::vector<std::string>& demeanours() {
    static const std::vector<std::string> list = {"Attack",         "MoveFlee",      "MoveCover",      "MoveWander",
                                                  "MiscAssistHeal", "MiscEatCorpse", "MiscLayTrap",    "MiscDisarmTrap",
                                                  "MiscTriggerAlarm", "MiscInvestigate"};
    return list;
}

const std::vector<std::string>& playableRaces() {
    static const std::vector<std::string> list = {"ZEM", "Skarn", "Tribal", "Raider", "RaiderLarge",
                                                  "Zadide", "Dog", "Rat", "Wolf"};
    return list;
}

std::string aiTableText() {
    Dictionary table;
    put(table, "natures", join(natures()));
    put(table, "events", join(events()));
    put(table, "demeanours", join(demeanours()));
    put(table, "starting_demeanours", row(startingWeights, " "));
    std::vector<std::vector<int>> rows;
    for (const WeightRow& r : eventRows()) rows.push_back(r.weights);
    put(table, "demeanours_versus_events", matrix(rows));
    rows.clear();
    for (const WeightRow& r : natureRows()) rows.push_back(r.weights);
    put(table, "demeanours_versus_natures", matrix(rows));
    return dictionaryText(table);
}

std::string raceTableText() {
    Dictionary table;
    for (const RaceStats& r : raceStats())
        put(table, std::string("statbase_") + r.traitType,
            "{" + row(r.screen, ",") + "},{" + row(r.starting, ",") + "},{" + row(r.maximum, ",") + "}");
    for (const auto& [type, map] : locationMaps()) put(table, std::string("locmap_") + type, row(map, ","));
    put(table, "usable_races", "ZEM Skarn Tribal Raider Zadide");
    // Entity indices: 0 fist, 1 trained fist; 0 kick, 1 trained kick; 2 bite
    // for the animals. The actor loads "entities/weapons/Punches/" (or
    // "Kicks/") + the name + ".ent".
    put(table, "punch_entities", "punch punch_trained bite");
    put(table, "kick_entities", "kick kick_trained bite");
    std::vector<std::vector<int>> punch, kick;
    for (const std::string& race : playableRaces()) {
        int index = -1;
        for (int i = 0; i < GameData::raceCount && index < 0; ++i)
            if (race == GameData::builtInRaceName(i)) index = i;
        if (index < 0) throw std::runtime_error("no built-in race " + race);
        const bool animal = race == "Dog" || race == "Rat" || race == "Wolf";
        if (animal) {
            punch.push_back({index, 2, 1, 0, 0, 0});
            kick.push_back({index, 2, 1, 0, 0, 0});
        } else {
            punch.push_back({index, 0, 1, 0, 0, 0});
            punch.push_back({index, 1, 4, 60, 5, 5});
            kick.push_back({index, 0, 1, 0, 0, 0});
            kick.push_back({index, 1, 6, 75, 6, 6});
        }
    }
    put(table, "punch_table", matrix(punch));
    put(table, "kick_table", matrix(kick));
    return dictionaryText(table);
}

}  // namespace tables

void tableJobs(std::vector<Job>& jobs) {
    jobs.push_back({"tables/aitable", [](JobContext& c) { c.text("tables/aitable.txt", tables::aiTableText()); }});
    jobs.push_back({"tables/races", [](JobContext& c) { c.text("tables/races.txt", tables::raceTableText()); }});
}

}  // namespace demo_data
