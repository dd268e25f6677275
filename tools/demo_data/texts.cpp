// The "texts" family: the locale's tables, from the English sources
// compiled in from tools/demo_data/text/ plus the names and descriptions of
// the built-in rule tables.
#include "tools/demo_data/texts.h"

#include <set>

#include "model/core/attributes.h"
#include "model/core/game_data.h"
#include "model/entity/actor/actor.h"
#include "morvane/string/dictionary.h"
#include "tools/demo_data/descriptions.h"
#include "tools/demo_data/entities.h"
#include "tools/demo_data/families.h"
#include "tools/demo_data/mission.h"
#include "tools/demo_data/text_sources.h"

namespace demo_data {

namespace texts {

namespace {

std::string str(const String& s) { return std::string(s.data(), s.length()); }

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

struct Kind {
    const char* what;
    descriptions::Kind kind;
    std::vector<std::string> ids;
};

template <class T>
std::vector<std::string> namesOf() {
    return std::vector<std::string>(std::begin(T::names), std::end(T::names));
}

// Which built-in names each statistic-name file describes.
std::vector<Kind> kindsOf(const std::string& file) {
    if (file == "game/stat.txt") return {{"a primary statistic", descriptions::Kind::stat, namesOf<Stats>()}};
    if (file == "game/skill.txt") return {{"a skill", descriptions::Kind::skill, namesOf<Skills>()}};
    if (file == "game/perk.txt") return {{"a perk", descriptions::Kind::perk, namesOf<Perks>()}};
    if (file == "game/chems.txt") return {{"a chem counter", descriptions::Kind::chem, namesOf<Chems>()}};
    if (file == "game/trait.txt") {
        std::vector<std::string> ids;
        for (int32_t i = 0; i < OTraits::choosable; ++i)
            if (std::string(OTraits::names[i]) != "Hullo") ids.push_back(OTraits::names[i]);
        return {{"an optional trait", descriptions::Kind::trait, ids}};
    }
    if (file == "game/race.txt") {
        std::vector<std::string> ids;
        std::set<std::string> seen;
        for (int32_t i = 0; i < GameData::raceCount; ++i) {
            const std::string name = GameData::builtInRaceName(i);
            if (name != "HulloHacker" && seen.insert(name).second) ids.push_back(name);
        }
        return {{"a race", descriptions::Kind::race, ids}};
    }
    if (file == "game/misc.txt") {
        std::vector<std::string> status(std::begin(ActorStatus::names), std::end(ActorStatus::names));
        return {{"a character trait", descriptions::Kind::characterTrait, namesOf<Traits>()},
                {"a derived statistic", descriptions::Kind::derived, namesOf<Derived>()},
                {"a condition", descriptions::Kind::condition, status}};
    }
    return {};
}

// Two capitals of a primary statistic, a few derived statistics shortened,
// the words of anything else.
std::string shortName(const std::string& id, const char* what) {
    // The character screen's derived lines leave a label 84 pixels of the
    // console font before their values: the long names are shortened.
    static const std::map<std::string, std::string> shorter = {
        {"radiationResist", "Rad Resist"}, {"maxActionPoints", "Action Points"}, {"maxCarryWeight", "Carry Weight"},
        // The review's counter beside the skills is 51 pixels of the large font.
        {"skillPoints", "Pts"}};
    if (const auto it = shorter.find(id); it != shorter.end()) return it->second;
    // Two capitals: the character screen's statistic labels are 29 pixels
    // of the large font wide.
    if (std::string(what) == "a primary statistic") {
        std::string s = id.substr(0, 2);
        for (char& c : s)
            if (isLower(c)) c = char(c - 'a' + 'A');
        return s;
    }
    return descriptions::displayName(id);
}

bool sourceEntries(const std::string& path, std::map<std::string, std::string>& out, std::string* why) {
    const TextSource* source = findTextSource(path);
    if (!source) return true;
    const std::string text(source->text());
    Dictionary table;
    if (!table.parse(text.c_str(), uint32_t(text.size()), path.c_str())) {
        if (why) *why = "does not parse";
        return false;
    }
    // The parser keeps the later of two entries: count the keys among the
    // tokens to refuse a key written twice.
    std::vector<String> tokens;
    Dictionary::tokenize(String(text.c_str(), uint32_t(text.size())), tokens);
    std::set<std::string> keys;
    for (size_t i = 0; i < tokens.size();) {
        const std::string key = str(tokens[i]);
        if (!keys.insert(key).second) {
            if (why) *why = "key written twice: " + key;
            return false;
        }
        i += (i + 1 < tokens.size() && str(tokens[i + 1]) == "=") ? 3 : 2;
    }
    std::vector<String> all;
    table.keys(all);
    for (const String& k : all) out[str(k)] = str(table.Find(k));
    return true;
}

// The line of a death seen in combat, for each physical type of the race
// table and each death the actor code chooses ("Extra<type>Death<variant>").
void deathKeys(std::map<std::string, std::string>& out) {
    GameData races;
    races.readBuiltInRaces();
    std::set<std::string> variants = {""};
    for (const char* type : {"explode", "energy", "electric", "plasma", "fire", "normal"})
        for (int32_t rounds : {1, 4}) variants.insert(str(Actor::chooseDeathType(rounds, 90, String(type), true)));
    const std::map<std::string, std::string> phrases = {
        {"", "<person> dies."},
        {"Explode", "<person> is blown apart."},
        {"Cutinhalf", "<person> is cut in half."},
        {"Electrify", "<person> jerks and falls still."},
        {"Melt", "<person> melts into a puddle."},
        {"Fire", "<person> burns to death."},
        {"Riddled", "<person> is riddled with holes."},
        // Chosen by the weapon, not by where it struck: no body part named.
        {"Bighole", "<person> falls, torn open by the blow."},
    };
    for (const String& type : races.physicalTypes) {
        if (type == "HulloHacker") continue;
        for (const std::string& v : variants) {
            auto phrase = phrases.find(v);
            out["Extra" + str(type) + "Death" + v] = phrase != phrases.end() ? phrase->second : "<person> dies.";
        }
    }
}

}  // namespace

std::string words(const std::string& id) {
    std::string out;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        // "HtH" (hand to hand) stays one word.
        if (id.compare(i, 3, "HtH") == 0) {
            out += i > 0 ? " HtH" : "HtH";
            i += 2;
            continue;
        }
        if (i > 0 && isUpper(c) && (isLower(id[i - 1]) || (i + 1 < id.size() && isLower(id[i + 1]) && isUpper(id[i - 1]))))
            out += ' ';
        out += (i == 0 && isLower(c)) ? char(c - 'a' + 'A') : c;
    }
    return out;
}

const std::vector<TableFile>& tableFiles() {
    static const std::vector<TableFile> list = {
        {"gui/gui_text.txt", true},    {"gui/help_text.txt", true}, {"game/reason.txt", true},
        {"game/combat.txt", true},     {"game/characters.txt", true}, {"game/items.txt", true},
        {"game/ammo.txt", true},       {"game/weapon.txt", true},   {"game/stat.txt", false},
        {"game/skill.txt", false},     {"game/race.txt", false},    {"game/trait.txt", false},
        {"game/perk.txt", false},      {"game/chems.txt", false},   {"game/misc.txt", false},
        {"game/badwords.txt", false},  {"errors/generic.txt", false}, {"errors/network.txt", false},
        {"errors/game.txt", false},
    };
    return list;
}

std::map<std::string, std::string> derivedKeys(const std::string& file) {
    // The entities' names and descriptions, from the tables that make them.
    std::map<std::string, std::string> out = entities::textKeys(file);
    if (file == "game/combat.txt") deathKeys(out);
    // Each mission's name and description, for the menus and the campaign.
    if (file == "gui/gui_text.txt")
        for (const missions::MissionDef& m : missions::missions()) {
            out["mission_" + m.name] = m.title;
            out["mission_" + m.name + "_desc"] = m.description;
        }
    // The campaign's title, as the file dialog lists it.
    if (file == "gui/gui_text.txt") out[std::string("campaign_") + missions::campaignBase] = missions::campaignTitle;
    for (const Kind& kind : kindsOf(file))
        for (const std::string& id : kind.ids) {
            // The hit points' line leaves its label 70 pixels before the
            // value: "Hit Points".
            const std::string name = descriptions::displayName(id);
            out["name_" + id] = name;
            out["short_" + id] = shortName(id, kind.what);
            out["desc_" + id] = descriptions::describe(kind.kind, id);
        }
    return out;
}

bool tableEntries(const TableFile& table, std::map<std::string, std::string>& out, std::string* why) {
    out.clear();
    if (!sourceEntries("locale/" + table.name, out, why)) return false;
    for (const auto& [key, text] : derivedKeys(table.name)) {
        if (!out.emplace(key, text).second) {
            if (why) *why = "key written twice (derived and in the source): " + key;
            return false;
        }
    }
    if (table.sentinel && out.count("sentinel")) {
        if (why) *why = "the source sets the sentinel itself";
        return false;
    }
    return true;
}

}  // namespace texts

void textJobs(std::vector<Job>& jobs) {
    for (const texts::TableFile& table : texts::tableFiles()) {
        jobs.push_back({"locale/" + table.name, [table](JobContext& c) {
                            const std::string name = "locale/" + table.name;
                            std::map<std::string, std::string> entries;
                            std::string why;
                            c.setCurrentFile(name);
                            if (!texts::tableEntries(table, entries, &why)) c.fail(why);
                            Dictionary out;
                            for (const auto& [key, text] : entries)
                                out.insert(String(key.c_str(), uint32_t(key.size())),
                                           String(text.c_str(), uint32_t(text.size())));
                            if (table.sentinel) out.insert(String("sentinel"), String("!"));
                            c.dictionary(name, out, table.sentinel ? "sentinel" : "");
                        }});
    }
    // The rule-name files must not define one key twice between them: the
    // first file would silently hide the later one's entry.
    jobs.push_back({"locale/statistic names", [](JobContext& c) {
                        std::map<std::string, std::string> seen;
                        for (const texts::TableFile& table : texts::tableFiles()) {
                            if (table.name.rfind("game/", 0) != 0 || table.sentinel || table.name == "game/badwords.txt")
                                continue;
                            std::map<std::string, std::string> entries;
                            std::string why;
                            if (!texts::tableEntries(table, entries, &why)) continue;  // its own job fails
                            for (const auto& [key, text] : entries) {
                                auto [it, added] = seen.emplace(key, table.name);
                                if (!added) c.fail("key " + key + " in both " + it->second + " and " + table.name);
                            }
                        }
                    }});
}

}  // namespace demo_data
