#pragma once
// Writes a locale folder of text tables into a test's data folder: every
// main table with its sentinel entry, plus the entries a test gives, in the
// "{key} = {value}" form of the dictionary files.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/data_folder.h"

namespace locale_fixture {

using Entries = std::vector<std::pair<std::string, std::string>>;

inline std::string table(const Entries& entries, bool sentinel = true) {
    std::string text;
    for (const auto& [key, value] : entries) text += "{" + key + "} = {" + value + "}\n";
    if (sentinel) text += "{sentinel} = {!}\n";
    return text;
}

// The eight tables that must carry the sentinel.
inline const std::vector<std::string>& mainTables() {
    static const std::vector<std::string> names = {"gui/gui_text.txt",    "gui/help_text.txt", "game/reason.txt",
                                                   "game/combat.txt",     "game/characters.txt", "game/items.txt",
                                                   "game/ammo.txt",       "game/weapon.txt"};
    return names;
}

// Every main table under "locale/", with the given entries for some of them
// (file name as listed, e.g. "game/combat.txt").
inline void writeLocale(const ::DataFolder& data, const std::map<std::string, Entries>& tables = {}) {
    for (const std::string& name : mainTables()) {
        auto it = tables.find(name);
        data.write("locale/" + name, table(it == tables.end() ? Entries() : it->second));
    }
    for (const auto& [name, entries] : tables) {
        if (std::find(mainTables().begin(), mainTables().end(), name) == mainTables().end())
            data.write("locale/" + name, table(entries, false));
    }
}

}  // namespace locale_fixture
