/*
 * Fills the text tables of a locale from its files and answers lookups by key, falling back to the
 * key itself for names and error texts. load empties the tables, reads them and then applies the
 * word filter as last switched. Error texts go another way: each request merges their files into a
 * table that is dropped afterwards.
 */
#include "model/text/language.h"

#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"

Language language;

namespace {

struct MainTable {
    // A pointer to member lets one constant list serve whichever object load runs on.
    Dictionary Language::*table;
    const char* file;
};

// The tables with the sentinel test, in load order.
constexpr MainTable mainTables[] = {
    {&Language::guiText, "gui/gui_text.txt"},         {&Language::helpText, "gui/help_text.txt"},
    {&Language::reasonText, "game/reason.txt"},       {&Language::combatText, "game/combat.txt"},
    {&Language::characterText, "game/characters.txt"}, {&Language::itemText, "game/items.txt"},
    {&Language::ammoText, "game/ammo.txt"},           {&Language::weaponText, "game/weapon.txt"},
};

// The order matters: a key defined in both "game/stat.txt" and "game/skill.txt" keeps the text of
// the former.
constexpr const char* statFiles[] = {"game/stat.txt",  "game/skill.txt", "game/race.txt", "game/trait.txt",
                                     "game/perk.txt",  "game/chems.txt", "game/misc.txt"};

constexpr const char* errorFiles[] = {"errors/generic.txt", "errors/network.txt", "errors/game.txt"};

}  // namespace

String Language::path(const String& name) const {
    // Also keeps the next line from looking at the first character of an empty name. In the folder
    // "locale", "game/ammo.txt" becomes "locale/game/ammo.txt".
    if (name.isEmpty()) return String();
    if (name[0] == '/') return folder + name;
    return folder + "/" + name;
}

bool Language::mergeFile(Dictionary& table, const String& fileName) const {
    // The engine's table keeps the later of two definitions; these tables
    // keep the first, so each file is read apart and only new keys go in.
    Dictionary scratch;
    const bool ok = scratch.Load(path(fileName));
    std::vector<String> keys;
    scratch.keys(keys);
    for (const String& key : keys) {
        if (!table.contains(key)) table.insert(key, scratch.Find(key));
    }
    // Answered after the merge, so entries that were read before a failure are in the table all
    // the same.
    return ok;
}

void Language::load(const String& folderName) {
    // Set before any reading, since path builds the file names from it.
    folder = folderName;
    for (const MainTable& t : mainTables) (this->*t.table).clear();
    // mergeFile keeps keys already present, so without this the former locale's names would win
    // over the new ones.
    statNames.clear();
    badWords.clear();
    ++generation_;

    for (const MainTable& t : mainTables) {
        Dictionary& table = this->*t.table;
        table.Load(path(String(t.file)));
        // The table was emptied above, so a sentinel left from an earlier load cannot hide a file
        // that failed now.
        if (table.Find(String("sentinel")) != "!") MV_FATAL("Failed to parse: %s", t.file);
    }
    for (const char* file : statFiles) mergeFile(statNames, String(file));
    badWords.Load(path(String("game/badwords.txt")));
    setWordFilter(filterOn_);
}

String Language::getName(const String& key) const {
    String text = characterText.Find(String("name_") + key);
    return text.isEmpty() ? key : text;
}

String Language::getDesc(const String& key) const { return characterText.Find(String("desc_") + key); }

// Reads the files on each call, so it suits the occasional message rather than a loop.
String Language::getErrorText(const String& key) const {
    Dictionary errors;
    for (const char* file : errorFiles) mergeFile(errors, String(file));
    // Attached only after the merging, so the listener hears just the lookup of the wanted key.
    errors.setMissListener(missListener_);
    String text = errors.Find(key);
    return text.isEmpty() ? key : text;
}

void Language::setMissListener(DictionaryMissListener* listener) {
    // Kept for the tables that getErrorText builds later. A listener about to be destroyed has to
    // be taken off first by setting null or another one.
    missListener_ = listener;
    for (Dictionary* table : {&guiText, &helpText, &reasonText, &combatText, &characterText, &itemText, &ammoText,
                              &weaponText, &statNames, &badWords})
        table->setMissListener(listener);
}

String Language::errorText(const Exception& e) const { return getErrorText(e.what()); }

void Language::setWordFilter(bool on) {
    filterOn_ = on;
    const Dictionary* filter = on ? &badWords : nullptr;
    for (Dictionary* table : {&guiText, &reasonText, &combatText, &characterText, &itemText, &statNames}) {
        table->setExpansion(filter);
    }
}

// A page that is refused or cannot be written is left out of the count and the others go on. The
// key "name_wolf" gives "wolf.txt", holding the texts of "name_wolf" and "desc_wolf".
int32_t Language::exportPages(const Dictionary& table) const {
    std::vector<String> keys;
    table.keys(keys);
    const String prefix("name_");
    const String folderName("/c:/gui/viz");
    fileManager.makeDirectory(String("/c:/gui"));
    fileManager.makeDirectory(folderName);
    int32_t written = 0;
    for (const String& key : keys) {
        // The prefix must stand at the very start: "old_name_wolf" is passed over.
        if (key.find(prefix) != 0) continue;
        const String page = key.substr(prefix.length());
        // Keys come from data: only a plain name may become a file name.
        if (!FileManager::isDataName(page) || page.find(String("/")) >= 0 || page.find(String("\\")) >= 0) {
            MV_WARNING("Page name refused: %s", page.c_str());
            continue;
        }
        File* file = fileManager.open(folderName + "/" + page + ".txt", FILE_WRITE);
        if (!file) continue;
        const String text = String("\"") + table.Find(key) + "\"\r\n\"" + table.Find(String("desc_") + page) + "\"";
        // Counted only when the whole text was taken and the flush succeeded, so a full disk does
        // not pass as a written page.
        if (file->write(text.c_str(), int32_t(text.length())) == int32_t(text.length()) && file->flush() >= 0) {
            ++written;
        }
        // Runs whether or not the write succeeded, so a failed page does not keep its file open.
        file->release();
    }
    return written;
}
