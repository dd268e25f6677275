#pragma once
// Dictionary: the engine's key/value text format and its in-memory table.
// Options, style, cursor, rule and text files are all Dictionary files: key,
// optional "=", value; tokens are bare words, double-quoted strings or
// brace blocks taken whole, with "//" and "/* */" comments and
// "#include <file>". The table keeps one value per key, ordered by key.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "morvane/string/string.h"

class File;
class Dictionary;

// Hears every Find that found no entry (tests use it to learn which keys the
// program asked for and did not get).
class DictionaryMissListener {
public:
    virtual ~DictionaryMissListener() = default;
    virtual void missed(const Dictionary& table, const String& key) = 0;
};

class Dictionary {
public:
    Dictionary() = default;

    // Reads the file through the file manager and parses it into this table
    // (existing entries stay). False when the file does not open, cannot be
    // read whole, does not parse, or when it and what it includes exceed
    // maxLoadBytes (with a warning).
    bool Load(const char* fileName);
    bool Load(const String& fileName) { return Load(fileName.c_str()); }

    // Parses text into this table; fileName only names it in warnings. True
    // when the text was parsed to its end. Entries inserted before a fatal
    // syntax error stay.
    bool parse(const char* text, uint32_t length, const char* fileName);
    bool parse(const String& text, const char* fileName) {
        return parse(text.c_str(), text.length(), fileName);
    }

    // The value of key, passed through the expansion table when one is set;
    // the empty string when the key is absent (and the miss listener, if
    // any, hears of it).
    String Find(const String& key) const;
    // Whether the key has an entry (an empty value counts). Code probing an
    // optional key asks this first, so the miss listener hears only real
    // misses.
    bool contains(const String& key) const { return entries_.count(key) != 0; }

    // Adds the entry and returns true; an existing key gets the new value and
    // the result is false.
    bool insert(const String& key, const String& value);
    void clear() { entries_.clear(); }
    // Appends every key, in key order.
    void keys(std::vector<String>& out) const;
    uint32_t size() const { return uint32_t(entries_.size()); }

    // For each entry in key order, replaces every occurrence of its key in
    // the text (as left by the previous replacements) by its value.
    String expand(const String& text) const;

    // Writes every entry, one "{key} = {value}" line each, replacing the
    // file. Keys and values are escaped so that they read back unchanged.
    // False when the file does not open or a write or its close fails.
    bool save(const char* fileName) const;
    bool save(const String& fileName) const { return save(fileName.c_str()); }
    // The same lines into an open file; false when a write fails.
    bool write(File& file) const;

    // Empties tokens and appends every token of the text, until it ends or a
    // token fails. Returns the number of tokens.
    static int32_t tokenize(const String& text, std::vector<String>& tokens);

    // The table every found value is expanded through; not owned, and it
    // must outlive the lookups. Null (the default) for none.
    void setExpansion(const Dictionary* expansion) { expansion_ = expansion; }
    const Dictionary* expansion() const { return expansion_; }

    // The listener told of each miss of Find; not owned. Null (the default)
    // for none; a copy of the table keeps it.
    void setMissListener(DictionaryMissListener* listener) { missListener_ = listener; }
    DictionaryMissListener* missListener() const { return missListener_; }

    // How deep "#include" may nest before it is refused.
    static constexpr int32_t maxIncludeDepth = 16;
    // How many includes one outermost load or parse runs: nesting alone
    // would let a file that includes itself twice load 2^16 times.
    static constexpr int32_t maxIncludes = 256;
    // How many bytes one outermost load or parse reads from files, its own
    // and every include's: far above any real data file, far below what a
    // few small archives of compressed padding could make it read.
    static constexpr uint32_t maxLoadBytes = 64u << 20;

private:
    struct Less {
        bool operator()(const String& a, const String& b) const { return a.compare(b) < 0; }
    };
    // Runs "#include": reads the file-name token and loads that file.
    class Tokenizer;
    bool include(Tokenizer& tokens);
    // A new outermost load or parse: the include and byte counts restart.
    void beginLoad();
    bool loadFile(const char* fileName);
    bool parseText(const char* text, uint32_t length, const char* fileName);

    std::map<String, String, Less> entries_;
    const Dictionary* expansion_ = nullptr;
    DictionaryMissListener* missListener_ = nullptr;
    int32_t includeDepth_ = 0;
    int32_t includeCount_ = 0;
    uint64_t loadedBytes_ = 0;
    bool overBudget_ = false;
};

// Appends text escaped so that the tokenizer reads it back unchanged inside
// braces: what Dictionary::save writes for keys and values, shared with
// the tools that write dictionary text.
void appendEscaped(std::string& out, const String& text);
