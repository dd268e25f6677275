#pragma once
// Language: the text tables of the current locale, one global object. Every
// text the player reads is looked up by key in one of its tables; the main
// tables must end with the entry sentinel = "!", so a file that was cut
// short or not found stops the program instead of showing keys. The word
// filter is the bad-words table set as the expansion of the filtered tables.
// The error texts are not held: they are read from their three files on
// each request, the first definition of a key winning.
#include <cstdint>

#include "morvane/string/dictionary.h"
#include "morvane/string/string.h"

class Exception;

class Language {
public:
    static constexpr const char* defaultFolder = "locale";

    // The locale folder and the ten tables. The first eight carry the
    // sentinel; the statistic names are merged from seven files.
    String folder = String(defaultFolder);
    Dictionary guiText;        // "gui/gui_text.txt", filtered
    Dictionary helpText;       // "gui/help_text.txt"
    Dictionary reasonText;     // "game/reason.txt", filtered
    Dictionary combatText;     // "game/combat.txt", filtered
    Dictionary characterText;  // "game/characters.txt", filtered
    Dictionary itemText;       // "game/items.txt", filtered
    Dictionary ammoText;       // "game/ammo.txt"
    Dictionary weaponText;     // "game/weapon.txt"
    Dictionary statNames;      // the seven statistic-name files, filtered
    Dictionary badWords;       // "game/badwords.txt": the filter

    // Reads every table of the folder. A main table without sentinel = "!"
    // is fatal ("Failed to parse: %s" with its file name, e.g.
    // "gui/gui_text.txt"). Missing statistic-name or bad-words files leave
    // those tables short. Bumps the generation.
    void load(const String& folderName);

    // The folder, "/" and the name; a name beginning with "/" joins without
    // a second "/"; an empty name gives "".
    String path(const String& name) const;

    // "name_" + key in the character table; the key itself when empty.
    String getName(const String& key) const;
    // "desc_" + key in the character table; "" when empty.
    String getDesc(const String& key) const;
    // The key's text in "errors/generic.txt", "errors/network.txt",
    // "errors/game.txt" (first definition wins); the key when empty.
    String getErrorText(const String& key) const;
    // The error text of the exception's message key.
    String errorText(const Exception& e) const;

    // Attaches the bad-words table to the filtered tables, or detaches it.
    // load keeps the switch.
    void setWordFilter(bool on);
    bool wordFilter() const { return filterOn_; }

    // For each "name_" N key of the table, writes "gui/viz/" N ".txt" in
    // the user folder: the name and the "desc_" N text, each in double
    // quotes, on two lines. Keys whose N is not a plain file name are passed
    // over. The number of pages written.
    int32_t exportPages(const Dictionary& table) const;

    // Hears every lookup that found nothing: on the ten tables and in the
    // error texts (getName and getDesc look up the character table). Not
    // owned; null (the default) for none. load keeps it.
    void setMissListener(DictionaryMissListener* listener);
    DictionaryMissListener* missListener() const { return missListener_; }

    // Counts the loads, so that texts derived from the tables (the combat
    // pronouns) know when to read them again.
    uint32_t generation() const { return generation_; }

private:
    // Merges the file into the table, keeping keys already present.
    bool mergeFile(Dictionary& table, const String& fileName) const;

    bool filterOn_ = false;
    DictionaryMissListener* missListener_ = nullptr;
    uint32_t generation_ = 0;
};

extern Language language;
