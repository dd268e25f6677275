#pragma once
// The English text tables of the set: what the "texts" family writes,
// shared with the tests that check them.
#include <map>
#include <string>
#include <vector>

namespace demo_data::texts {

// A table's file under "locale/" and whether it ends with the sentinel.
struct TableFile {
    std::string name;
    bool sentinel;
};

// Every table the family writes: the eight main tables, the seven
// statistic-name files, the bad words and the three error files.
const std::vector<TableFile>& tableFiles();

// The keys the family derives for one table, with their texts: from the
// built-in rule tables for a statistic-name file ("game/stat.txt" ...), from
// the entity tables for "game/items.txt", "game/characters.txt" and
// "game/ammo.txt".
std::map<std::string, std::string> derivedKeys(const std::string& file);

// A table's entries: its source's (refused when a key is written twice or
// the source does not parse) and the derived ones (refused when one is in
// the source too); why names the key or the failure.
bool tableEntries(const TableFile& table, std::map<std::string, std::string>& out, std::string* why);

// Words of a camel-case identifier: "smallGuns" gives "Small Guns".
std::string words(const std::string& identifier);

}  // namespace demo_data::texts
