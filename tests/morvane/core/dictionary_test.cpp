/*
 * Exercises Dictionary from raw text to files and back: parsing, lookup, expansion, tokenizing,
 * #include, saving and the miss listener. The fixture registers an in-memory device with the
 * global fileManager, so Load and save run their usual path while the tests plant files in a map
 * and read the results from it. Tables are compared whole through tableOf and warnings as an
 * ordered list through warned, so an extra entry or message fails a test as surely as a lost one.
 * A test that takes the fixture's device out of the manager puts it back before it ends, because
 * TearDown removes it again.
 */
#include "morvane/string/dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "morvane/file/text_stream.h"
#include "tests/morvane/core/file_fixtures.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/win32/win32_file_dev.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/zip_file_dev.h"
#include "support/failing_close_device.h"
#include "support/allocation_probe.h"
#include "support/temp_folder.h"
#include "support/zip_writer.h"
#include "support/warning_capture.h"

namespace {


using Table = std::map<std::string, std::string>;

// Copies the table out through keys and Find, so an expansion set on d would show in the values.
// Lengths are passed along, which keeps text after an embedded NUL in the comparison.
Table tableOf(const Dictionary& d) {
    Table t;
    std::vector<String> keys;
    d.keys(keys);
    for (const String& k : keys) {
        String v = d.Find(k);
        t[std::string(k.c_str(), k.length())] = std::string(v.c_str(), v.length());
    }
    return t;
}

// Files kept in memory; what a written file holds is stored under its name
// when the file is released. Writes may be cut at a capacity, as on a full
// disk.
class MemoryDevice : public FileDevice {
public:
    std::map<std::string, std::string> files;
    // Handed to each file opened for writing, so set it before the save it should affect. With -1
    // the saves in these tests go through whole.
    int32_t writeCapacity = -1;

    // Flags are matched exactly: plain write or plain read, and anything else gives no file. A
    // name that was never stored gives nullptr on reading, which is how the tests get a missing
    // file.
    File* open(const String& name, uint32_t flags) override {
        const std::string n(name.c_str(), name.length());
        if (flags == FILE_WRITE) return new SavedFile(*this, n);
        auto it = files.find(n);
        if (flags != FILE_READ || it == files.end()) return nullptr;
        auto* f = new RecordingFile();
        f->data = it->second;
        return f;
    }

private:
    class SavedFile : public RecordingFile {
    public:
        SavedFile(MemoryDevice& device, std::string name)
            : RecordingFile(device.writeCapacity), device_(device), name_(std::move(name)) {}
        // The base part, and data with it, is still alive while this destructor runs. What a
        // cut-off write left behind is stored too. Nothing appears in the map until the last
        // reference to the file goes.
        ~SavedFile() override { device_.files[name_] = data; }

    private:
        // A plain reference: the device has to outlive the files it opened for writing.
        MemoryDevice& device_;
        std::string name_;
    };
};

class DictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture keeps its own reference until TearDown, so a test can remove the device from
        // the manager and add the same one again.
        device_ = new MemoryDevice;
        fileManager.addDevice(device_);
    }
    void TearDown() override {
        fileManager.removeDevice(device_);
        device_->release();
    }

    // The length goes with the pointer, so NUL bytes in the text reach the parser. The name only
    // has to match the prefix expected in the warnings.
    bool parse(Dictionary& d, const std::string& text, const char* name = "t.cfg") {
        return d.parse(text.data(), uint32_t(text.size()), name);
    }
    void addFile(const std::string& name, const std::string& text) { device_->files[name] = text; }
    // The warnings so far, each cut to its message.
    std::vector<std::string> warned() const {
        std::vector<std::string> out;
        // Taken by value because the line is trimmed below. A line "p: warning: t.cfg:1: x" with
        // its newline becomes "t.cfg:1: x"; a line without the marker is kept from its start.
        for (std::string line : capture_.all()) {
            const std::string marker = ": warning: ";
            size_t at = line.find(marker);
            if (at != std::string::npos) line = line.substr(at + marker.size());
            if (!line.empty() && line.back() == '\n') line.pop_back();
            out.push_back(line);
        }
        return out;
    }

    // Built before SetUp and destroyed after TearDown, so it spans the whole test. Tests with
    // several stages clear it between them.
    WarningCapture capture_;
    MemoryDevice* device_ = nullptr;
};

// One text with all that is expected of it. The entries are checked for failing texts as well:
// what was read before the error stays in the table.
struct ParseCase {
    const char* title;
    std::string text;
    bool parses;
    Table entries;
    std::vector<std::string> warned;
};

TEST_F(DictionaryTest, ParseCases) {
    const std::vector<ParseCase> cases = {
        {"separators, optional = and the three token kinds",
         "key1 = value1, key2 \"two words\"; key3 {a {nested} block}",
         true,
         {{"key1", "value1"}, {"key2", "two words"}, {"key3", "a {nested} block"}},
         {}},
        {"tabs, commas, semicolons and CR LF all separate",
         "a\t1,,b;2\r\n\r\nc\r\n=\r\n3",
         true,
         {{"a", "1"}, {"b", "2"}, {"c", "3"}},
         {}},
        {"empty text", "", true, {}, {}},
        {"key = at the end gives an empty value", "a 1 key =", true, {{"a", "1"}, {"key", ""}}, {}},
        {"a key alone at the end fails", "a 1\nkey", false, {{"a", "1"}}, {"t.cfg:2: missing value for key: key"}},
        {"only separators and comments fail",
         " ,;\n// note\n/* more */\n",
         false,
         {},
         {"t.cfg:4: expected token, found end of text"}},
        {"escapes in quotes; a raw line break is dropped",
         "q \"a\\tb\\\"c\\nd\\re\\\\f\\xg\nh\"",
         true,
         {{"q", "a\tb\"c\nd\re\\fxgh"}},
         {}},
        {"escapes in brace blocks and bare words",
         "b {x\\}y\\{z} w a\\ b\\=c\\,d",
         true,
         {{"b", "x}y{z"}, {"w", "a b=c,d"}},
         {}},
        {"comments are skipped between entries and counted in lines",
         "a 1 // tail\n/* one\ntwo\nthree */ b 2\n} c 3",
         true,
         {{"a", "1"}, {"b", "2"}, {"c", "3"}},
         {"t.cfg:5: encountered empty token"}},
        {"comments inside quotes are text",
         "a \"x // y /* z */\"",
         true,
         {{"a", "x // y /* z */"}},
         {}},
        {"comments inside brace blocks are removed",
         "a {x // gone\ny /* gone */z}",
         true,
         {{"a", "x y z"}},
         {}},
        {"a bare word ends at a line comment, CR LF or LF",
         "a one//c1\r\nb two//c2\nc three",
         true,
         {{"a", "one"}, {"b", "two"}, {"c", "three"}},
         {}},
        {"a block comment inside a bare word is removed", "a x/*c*/y/z", true, {{"a", "xy/z"}}, {}},
        {"quoted and braced = and # are plain text",
         "\"=\" \"#\" {#k} {=}",
         true,
         {{"=", "#"}, {"#k", "="}},
         {}},
        {"quoted and braced empty keys are keys", "\"\" x {} y", true, {{"", "y"}}, {"Dictionary: duplicate key inserted: "}},
        {"a duplicate key keeps the later value and warns once",
         "k 1 j 0 k 2",
         true,
         {{"k", "2"}, {"j", "0"}},
         {"Dictionary: duplicate key inserted: k"}},
        {"= in a key's place fails", "a 1\n= b", false, {{"a", "1"}}, {"t.cfg:2: expected token not ="}},
        {"a key that begins with { fails", "a 1\n\n{{x} y} 2", false, {{"a", "1"}}, {"t.cfg:3: expected token not {"}},
        {"an escaped { may begin a key", "{\\{x} 2", true, {{"{x", "2"}}, {}},
        {"a misspelt command stops the parse",
         "a 1\n#inclde x.cfg\nb 2",
         false,
         {{"a", "1"}},
         {"t.cfg:2: invalid #command: inclde"}},
        {"# at the end", "a 1 #", false, {{"a", "1"}}, {"t.cfg:1: expected token, found end of text"}},
        {"#include without a file name", "#include", false, {}, {"t.cfg:1: missing file name for #include"}},
        {"an unterminated brace block keeps its partial value",
         "a 1\nb {x\n{y}\nz",
         true,
         {{"a", "1"}, {"b", "x{y}z"}},
         {"t.cfg:4: missing closing brace for opening brace from line: 2"}},
        {"an unterminated quote fails", "a 1\nb \"x\ny", false, {{"a", "1"}}, {"t.cfg:3:expected \""}},
        {"an unterminated quote after =", "a = \"x", false, {}, {"t.cfg:1:expected \""}},
        {"an unterminated block comment ends the text",
         "a 1\n/* x\n\n",
         true,
         {{"a", "1"}},
         {"t.cfg:4: missing end of comment opened on line: 2"}},
        {"an unterminated block comment inside a value",
         "a {x /* y",
         true,
         {{"a", "x "}},
         {"t.cfg:1: missing end of comment opened on line: 1",
          "t.cfg:1: missing closing brace for opening brace from line: 1"}},
        {"a final backslash ends the text", "a b\\", true, {{"a", "b"}}, {}},
        {"NUL bytes are dropped with one warning",
         std::string("a x\0y\nb \"\0\"\n\0c 1", 16),
         true,
         {{"a", "xy"}, {"b", ""}, {"c", "1"}},
         {"t.cfg:1: NUL byte ignored"}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case starts with no warnings and an empty table, so neither a duplicate key nor a
        // message can come from the case before.
        capture_.clear();
        Dictionary d;
        EXPECT_EQ(parse(d, c.text), c.parses);
        EXPECT_EQ(tableOf(d), c.entries);
        EXPECT_EQ(warned(), c.warned);
    }
}

TEST_F(DictionaryTest, ParsingAddsToExistingEntries) {
    Dictionary d;
    ASSERT_TRUE(parse(d, "a 1 b 2"));
    // parse does not clear the table: a survives, b is replaced and reported as a duplicate
    // although its first value came from another text.
    ASSERT_TRUE(parse(d, "b 3 c 4", "second.cfg"));
    EXPECT_EQ(tableOf(d), (Table{{"a", "1"}, {"b", "3"}, {"c", "4"}}));
    EXPECT_EQ(warned(), std::vector<std::string>{"Dictionary: duplicate key inserted: b"});
}

TEST_F(DictionaryTest, LookupsAndExpansion) {
    Dictionary d;
    ASSERT_TRUE(parse(d, "greet {Hello, NAME! Bye, NAME.} plain text"));
    EXPECT_EQ(d.Find("missing"), String());
    EXPECT_EQ(d.Find("plain"), String("text"));
    EXPECT_TRUE(warned().empty());

    Dictionary names;
    names.insert("NAME", "Ada");
    // The expansion table is set by pointer and applied when a value is looked up. The stored text
    // stays as it was, which the lookup after setExpansion(nullptr) shows.
    d.setExpansion(&names);
    EXPECT_EQ(d.Find("greet"), String("Hello, Ada! Bye, Ada."));
    EXPECT_EQ(d.Find("missing"), String());
    d.setExpansion(nullptr);
    EXPECT_EQ(d.Find("greet"), String("Hello, NAME! Bye, NAME."));

    // Replacements apply in key order, each to the text the previous left.
    Dictionary chain;
    chain.insert("a", "bb");
    chain.insert("b", "c");
    // Key a comes first and turns "a-b" into "bb-b"; then b turns each b into c, also those that a
    // brought in, giving "cc-c".
    EXPECT_EQ(chain.expand("a-b"), String("cc-c"));
    EXPECT_EQ(chain.expand(""), String());
    // A value that holds its own key is not expanded again.
    Dictionary self;
    self.insert("x", "xx");
    // Each x is replaced once and the scan goes on behind the new text; rescanning it would never
    // end.
    EXPECT_EQ(self.expand("x.x"), String("xx.xx"));
}

TEST_F(DictionaryTest, InsertClearAndKeysInOrder) {
    Dictionary d;
    EXPECT_TRUE(d.insert("b", "1"));
    EXPECT_TRUE(d.insert("a", "2"));
    EXPECT_TRUE(d.insert("B", "3"));
    // insert returns whether the key was new. The value is replaced even when it returns false, as
    // the next lookup shows.
    EXPECT_FALSE(d.insert("a", "4"));
    EXPECT_EQ(d.Find("a"), String("4"));
    EXPECT_TRUE(warned().empty());  // only the parser reports duplicates

    std::vector<String> keys{String("first")};
    d.keys(keys);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], String("first"));  // appended, not replaced
    // Keys come in byte order, so capital B sorts before a.
    EXPECT_EQ(keys[1], String("B"));
    EXPECT_EQ(keys[2], String("a"));
    EXPECT_EQ(keys[3], String("b"));

    d.clear();
    EXPECT_EQ(d.size(), 0u);
    EXPECT_EQ(d.Find("a"), String());
}

// Callers read typed values by streaming the found text.
TEST_F(DictionaryTest, TypedReadsThroughTextStreams) {
    Dictionary d;
    ASSERT_TRUE(parse(d,
                      "display.width = 1024\r\n"
                      "game.turnBased = TRUE\r\n"
                      "misc_blinkRate = 0.5\r\n"
                      "sound.provider = \"\\\"miles fast\\\"\"\r\n"
                      "cursor_normal = {Cursor(\"gui/arrow\", Point(3, 4))}\r\n"));
    int32_t width = 0;
    TIStringStream(d.Find("display.width")) >> width;
    EXPECT_EQ(width, 1024);

    bool turnBased = false;
    TIStringStream(d.Find("game.turnBased")) >> turnBased;
    EXPECT_TRUE(turnBased);

    float rate = 0.0f;
    TIStringStream(d.Find("misc_blinkRate")) >> rate;
    EXPECT_EQ(rate, 0.5f);

    String provider;
    // The parser removes the outer quotes and the backslashes, leaving the value with quotes of
    // its own. The stream read then takes that inner pair off and keeps the blank between the
    // words.
    TIStringStream(d.Find("sound.provider")) >> provider;
    EXPECT_EQ(provider, String("miles fast"));

    EXPECT_EQ(d.Find("cursor_normal"), String("Cursor(\"gui/arrow\", Point(3, 4))"));

    // An absent key reads as an empty text: the read fails and the caller
    // keeps its default.
    int32_t height = 600;
    // This stream has a name because fail() is asked after the read.
    TIStringStream missing(d.Find("display.height"));
    missing >> height;
    EXPECT_EQ(height, 600);
    EXPECT_TRUE(missing.fail());
}

TEST_F(DictionaryTest, Tokenize) {
    std::vector<String> tokens{String("stale")};
    // The vector is emptied first: "stale" is gone and seven tokens remain. The outer braces of
    // the block are dropped and the inner ones kept, while a bare = and # are tokens by
    // themselves.
    EXPECT_EQ(Dictionary::tokenize("one, \"two words\"; {three {x}} four=five // c\n#", tokens), 7);
    ASSERT_EQ(tokens.size(), 7u);
    const char* expected[] = {"one", "two words", "three {x}", "four", "=", "five", "#"};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(tokens[i], String(expected[i])) << i;
    EXPECT_TRUE(warned().empty());

    // Lines count from 0 and the name is empty; tokens before a failure stay.
    EXPECT_EQ(Dictionary::tokenize("a\nb \"c", tokens), 2);
    EXPECT_EQ(warned(), std::vector<std::string>{":1:expected \""});

    // A stray brace is stepped over, not read forever.
    capture_.clear();
    EXPECT_EQ(Dictionary::tokenize("a } b }", tokens), 2);
    EXPECT_EQ(warned(), (std::vector<std::string>{":0: encountered empty token", ":0: encountered empty token"}));

    EXPECT_EQ(Dictionary::tokenize("", tokens), 0);
    EXPECT_TRUE(tokens.empty());
}

TEST_F(DictionaryTest, LargeInputs) {
    // A multi-megabyte token, deeply nested braces and a long run of stray
    // braces are all handled in one pass without recursion.
    std::string big(8u << 20, 'x');
    std::string nested = std::string(200000, '{') + std::string(200000, '}');
    // The value of nest has one more pair of braces around it, which the parser strips, so all
    // 400000 nested ones remain. The stray run afterwards must not swallow the entry that follows
    // it.
    std::string text = "big " + big + "\nnest {" + nested + "}\n" + std::string(100000, '}') + " last 1";
    Dictionary d;
    EXPECT_TRUE(parse(d, text));
    EXPECT_EQ(d.Find("big").length(), big.size());
    EXPECT_EQ(d.Find("nest").length(), nested.size());
    EXPECT_EQ(d.Find("last"), String("1"));
    // One warning for each stray brace and none for the two large values.
    EXPECT_EQ(capture_.count(), 100000u);
}

TEST_F(DictionaryTest, IncludeLoadsIntoTheSameTable) {
    addFile("base.cfg", "shared 0 // from base\nonly.base 1\n");
    addFile("gui/bad.cfg", "x 1\n\n= y\n");
    // Included first and overridden afterwards; a later include of a file
    // with a syntax error reports it under its own name and line.
    addFile("main.cfg",
            "#include base.cfg\n"
            "shared 2\n"
            "# include \"gui/bad.cfg\"\n"
            "#include missing.cfg\n"
            "#include ../outside.cfg\n"
            "last 3\n");
    Dictionary d;
    // Load succeeds although three of the four includes fail: each failure is reported against the
    // including line and the parse goes on behind it. The x read from gui/bad.cfg before its
    // syntax error stays in the table.
    EXPECT_TRUE(d.Load("main.cfg"));
    EXPECT_EQ(tableOf(d), (Table{{"shared", "2"}, {"only.base", "1"}, {"x", "1"}, {"last", "3"}}));
    EXPECT_EQ(warned(), (std::vector<std::string>{
                            "Dictionary: duplicate key inserted: shared",
                            "gui/bad.cfg:3: expected token not =",
                            "main.cfg:3: could not include gui/bad.cfg",
                            "main.cfg:4: could not include missing.cfg",
                            "main.cfg:5: #include refused, not a data file name: ../outside.cfg",
                        }));
}

TEST_F(DictionaryTest, IncludeCyclesStopAtTheDepthLimit) {
    addFile("self.cfg", "#include self.cfg\nk 1\n");
    Dictionary d;
    EXPECT_TRUE(d.Load("self.cfg"));
    EXPECT_EQ(tableOf(d), (Table{{"k", "1"}}));
    std::vector<std::string> w = warned();
    ASSERT_FALSE(w.empty());
    // The include stands before the key, so the deepest level refuses its include before any k has
    // been inserted, and this warning comes first.
    EXPECT_EQ(w[0], "self.cfg:1: #include nested too deeply: self.cfg");
    // Each level below the limit re-inserts the key on its way out.
    EXPECT_EQ(size_t(std::count(w.begin(), w.end(), "Dictionary: duplicate key inserted: k")),
              size_t(Dictionary::maxIncludeDepth));
    // With a limit of 3, four copies of the file would be read: the first load and three includes.
    // The deepest inserts k as new and the other three report a duplicate, which with the one
    // refusal makes four warnings.
    EXPECT_EQ(w.size(), size_t(Dictionary::maxIncludeDepth) + 1);

    capture_.clear();
    addFile("a.cfg", "#include b.cfg a 1");
    addFile("b.cfg", "#include a.cfg b 1");
    Dictionary ab;
    EXPECT_TRUE(ab.Load("a.cfg"));
    EXPECT_EQ(tableOf(ab), (Table{{"a", "1"}, {"b", "1"}}));
    w = warned();
    // The two files form a single chain, so the limit is met once, in whichever of them is
    // deepest.
    EXPECT_EQ(std::count_if(w.begin(), w.end(),
                            [](const std::string& l) { return l.find("nested too deeply") != std::string::npos; }),
              1);
}

TEST_F(DictionaryTest, IncludesPerLoadAreBounded) {
    // Two self-includes a level would load the file 2^16 times.
    addFile("twice.cfg", "#include twice.cfg\n#include twice.cfg\nk 1\n");
    Dictionary d;
    EXPECT_TRUE(d.Load("twice.cfg"));
    EXPECT_EQ(tableOf(d), (Table{{"k", "1"}}));
    std::vector<std::string> w = warned();
    auto count = [&](const std::string& text) { return size_t(std::count(w.begin(), w.end(), text)); };
    // The first load and every include allowed insert k.
    EXPECT_EQ(count("Dictionary: duplicate key inserted: k"), size_t(Dictionary::maxIncludes));
    // The sum leaves open which of the two lines runs into the limit. The number of refusals is
    // not fixed, only that there are some.
    EXPECT_GT(count("twice.cfg:1: #include refused, too many includes: twice.cfg") +
                  count("twice.cfg:2: #include refused, too many includes: twice.cfg"),
              0u);

    // The count starts again with the next load.
    capture_.clear();
    addFile("one.cfg", "#include base.cfg\n");
    addFile("base.cfg", "b 2\n");
    // The same Dictionary is used again, so a counter that was not reset would refuse this
    // include.
    EXPECT_TRUE(d.Load("one.cfg"));
    EXPECT_EQ(d.Find("b"), String("2"));
    EXPECT_TRUE(warned().empty());
}

// "k 1", then blanks: as many bytes as it says, made as they are read. It
// gives at most `serves` bytes in all, so that a loader without a budget
// fails here instead of reading gigabytes.
class PaddingDevice : public FileDevice {
public:
    // size is what each file claims to hold; serves is shared by all files the device opens.
    PaddingDevice(int32_t size, int64_t serves) : size_(size), left_(serves) {}
    File* open(const String& name, uint32_t flags) override {
        // Answers to one name only, so main.cfg is still found on the fixture's device.
        if (flags != FILE_READ || name != String("padding.cfg")) return nullptr;
        return new Padding(*this);
    }
    // Bytes handed out over all files, for checking the budget from the reading side.
    int64_t served = 0;

private:
    class Padding : public File {
    public:
        explicit Padding(PaddingDevice& d) : d_(d) {}
        int32_t read(void* buffer, int32_t n) override {
            auto* out = static_cast<char*>(buffer);
            n = int32_t(std::min<int64_t>(n, d_.size_ - pos_));
            // With the allowance used up, a read that still expects bytes fails. At the end of the
            // file n is 0 and the read returns 0 instead, a normal end.
            if (n > 0 && d_.left_ <= 0) return -1;
            n = int32_t(std::min<int64_t>(n, d_.left_));
            // A negative n would turn into a huge size_t, hence the max.
            std::memset(out, ' ', size_t(std::max(n, 0)));
            // Overlays the part of the entry that falls inside this read, so split reads fit
            // together: two bytes at position 0 give "k ", the next two give "1" and the line
            // break.
            for (int64_t i = pos_; i < 4 && i < pos_ + n; ++i) out[i - pos_] = "k 1\n"[i];
            pos_ += n;
            d_.left_ -= n;
            d_.served += n;
            return n;
        }
        int32_t write(const void*, int32_t) override { return -1; }
        int32_t size() override { return d_.size_; }
        int32_t tell() override { return int32_t(pos_); }

    private:
        PaddingDevice& d_;
        int64_t pos_ = 0;
    };
    int32_t size_;
    int64_t left_;
};

TEST_F(DictionaryTest, AWholeLoadHasAByteBudget) {
    // 256 includes of a 1 GB file: the load stops once it has read its budget.
    auto* padding = new PaddingDevice(1 << 30, int64_t(Dictionary::maxLoadBytes) * 3);
    fileManager.addDevice(padding);
    std::string text = "a 1\n";
    for (int i = 0; i < 256; ++i) text += "#include padding.cfg\n";
    addFile("main.cfg", text + "z 2\n");
    Dictionary d;
    {
        // The inner block limits the probe to the load itself. The bounds allow one buffer of the
        // budget's size, with the total staying near two budgets, so no buffer of the claimed 1
        // GiB fits.
        AllocationProbe probe(size_t(Dictionary::maxLoadBytes) * 3);
        EXPECT_FALSE(d.Load("main.cfg"));
        EXPECT_LE(probe.largest(), size_t(Dictionary::maxLoadBytes) + 1);
        EXPECT_LT(probe.total(), size_t(Dictionary::maxLoadBytes) * 2 + (1u << 20));
    }
    EXPECT_LE(padding->served, int64_t(Dictionary::maxLoadBytes));
    const std::vector<std::string> w = warned();
    // One warning for 256 includes: running out of budget ends the whole load, unlike a refused
    // include. That is why z, after the includes, is missing while a is there.
    EXPECT_EQ(w, std::vector<std::string>{"padding.cfg: loading stopped: with its includes it reads more than "
                                          "67108864 bytes"});
    EXPECT_EQ(d.Find("a"), String("1"));
    EXPECT_EQ(d.Find("z"), String());

    // A file that fits loads, and the next load has a budget of its own.
    fileManager.removeDevice(padding);
    padding->release();
    // Size and allowance are equal, so the device can serve the file once and no more.
    padding = new PaddingDevice(1 << 20, 1 << 20);
    fileManager.addDevice(padding);
    capture_.clear();
    EXPECT_TRUE(d.Load("padding.cfg"));
    // No duplicate warning for k either, so the include that was stopped had put nothing into d.
    EXPECT_TRUE(warned().empty());
    fileManager.removeDevice(padding);
    padding->release();
}

TEST_F(DictionaryTest, ArchiveMembersThatLieAboutTheirSizeDoNotLoad) {
    ZipWriter w;
    for (const char* name : {"bomb.cfg", "short.cfg"}) {
        ZipMemberSpec m;
        m.name = name;
        m.data = "k 1\n" + std::string(2000, ' ');
        m.method = 8;
        // Each member really holds 2004 bytes, 4 for the entry and 2000 blanks. bomb.cfg claims
        // 2147483647, and short.cfg claims 6000, a believable size that only reading can disprove.
        m.declaredSize = name[0] == 'b' ? 0x7FFFFFFF : 6000;
        w.members.push_back(m);
    }
    const std::string bytes = w.build();
    // Confirms that the blanks were compressed; stored plainly, the two members would take over
    // 4000 bytes.
    ASSERT_LT(bytes.size(), 600u);
    auto* archive = new RamFile;
    archive->open(bytes.data(), int32_t(bytes.size()));
    auto* zip = new ZipFileDevice;
    ASSERT_TRUE(zip->addArchive(archive, String("pack.zem")));
    // The test gives up its reference once the archive has been added, before the index is built.
    // The buffer in bytes stays in scope until the device is released.
    archive->release();
    zip->buildIndex();
    fileManager.addDevice(zip);
    Dictionary d;
    {
        AllocationProbe probe(size_t(4) << 20);
        EXPECT_FALSE(d.Load("bomb.cfg"));
        EXPECT_FALSE(d.Load("short.cfg"));
        // Far below the 2 GiB that bomb.cfg claims, so its declared size must be rejected before
        // memory is set aside for it.
        EXPECT_LT(probe.total(), size_t(1) << 20);
    }
    EXPECT_EQ(d.size(), 0u);
    EXPECT_TRUE(capture_.saw("bomb.cfg declares 2147483647 bytes, more than its")) << capture_.text();
    EXPECT_TRUE(capture_.saw("short.cfg in pack.zem ends after 2004 of its 6000 bytes")) << capture_.text();
    fileManager.removeDevice(zip);
    zip->release();
}

TEST_F(DictionaryTest, LoadFailures) {
    Dictionary d;
    d.insert("kept", "1");
    EXPECT_FALSE(d.Load("absent.cfg"));
    EXPECT_TRUE(warned().empty());  // callers report a missing file

    addFile("broken.cfg", "a 1\nb \"open");
    EXPECT_FALSE(d.Load("broken.cfg"));
    // Neither the missing file nor the broken one empties the table: kept survives, and a from
    // before the open quote is added.
    EXPECT_EQ(tableOf(d), (Table{{"kept", "1"}, {"a", "1"}}));
    EXPECT_EQ(warned(), std::vector<std::string>{"broken.cfg:2:expected \""});

    // An empty file parses; a comment-only file does not.
    addFile("empty.cfg", "");
    addFile("comments.cfg", "// nothing here\r\n");
    EXPECT_TRUE(d.Load("empty.cfg"));
    EXPECT_FALSE(d.Load("comments.cfg"));
}

TEST_F(DictionaryTest, SaveWritesTheBracedForm) {
    Dictionary d;
    d.insert("x y", "1");
    d.insert("k", "a//b");
    d.insert("esc", "q\"{}\\\t\r\n/*");
    ASSERT_TRUE(d.save("out.cfg"));
    // Entries come in key order. Inside braces a quote needs no escape, but braces, backslashes
    // and control characters do. A slash is escaped when another slash or a star follows, because
    // the parser would cut a comment out of the block: a//b becomes a\//b, and the second slash,
    // followed by b, stays bare.
    EXPECT_EQ(device_->files["out.cfg"],
              "{esc} = {q\"\\{\\}\\\\\\t\\r\\n\\/*}\r\n"
              "{k} = {a\\//b}\r\n"
              "{x y} = {1}\r\n");
    Dictionary back;
    ASSERT_TRUE(back.Load("out.cfg"));
    EXPECT_EQ(back.Find("k"), String("a//b"));
    EXPECT_EQ(tableOf(back), tableOf(d));

    Dictionary empty;
    ASSERT_TRUE(empty.save("empty.cfg"));
    EXPECT_EQ(device_->files["empty.cfg"], "");
}

TEST_F(DictionaryTest, SaveReportsFailure) {
    Dictionary d;
    // Each entry takes 25 bytes in the file, so the 100 of them need 2500, well over the capacity
    // set below.
    for (int i = 0; i < 100; ++i) d.insert(String().append(formatString("key%03d", i)), "some value");
    device_->writeCapacity = 500;  // the disk fills up part way
    EXPECT_FALSE(d.save("full.cfg"));
    device_->writeCapacity = -1;
    {
        // Every byte written, but the close fails.
        auto* failing = new FailingCloseDevice(device_);
        FirstDevice first(failing);
        // The write error shows up only when the file is closed, so save has to take the result of
        // the close into account. The count after it proves that a file was written at all.
        EXPECT_FALSE(d.save("unclosed.cfg"));
        EXPECT_EQ(failing->writtenFiles, 1);
    }
    EXPECT_TRUE(d.save("closed.cfg"));

    // No device writes: nothing opens.
    fileManager.removeDevice(device_);
    EXPECT_FALSE(d.save("out.cfg"));
    // TearDown expects the device to be registered.
    fileManager.addDevice(device_);
}

TEST_F(DictionaryTest, SaveThenLoadAwkwardKeysAndValues) {
    // Keys and values that would act as syntax if they were written bare: commands, comment marks,
    // braces, line breaks, a trailing backslash and the empty text.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"=", "="},         {"#", "#include x"}, {"#include", "y"}, {"{x", "{"},  {"}", "}"},
        {"", ""},           {"\\", "\\"},        {"a\\", "b\\"},    {"/", "//"},  {"/*", "*/"},
        {"a b,c;d", "\""},  {"\r\n", "\n\r\t"},  {"\"q\"", "//x\n/*y*/"}, {"\x80\xff", "\x01\x7f"},
    };
    Dictionary d;
    for (const auto& [k, v] : pairs) d.insert(stringOf(k), stringOf(v));
    // Two equal keys in the list would merge and quietly drop a case.
    ASSERT_EQ(d.size(), pairs.size());
    ASSERT_TRUE(d.save("awkward.cfg"));
    Dictionary back;
    ASSERT_TRUE(back.Load("awkward.cfg"));
    EXPECT_EQ(tableOf(back), tableOf(d));
    EXPECT_TRUE(warned().empty());
}

TEST_F(DictionaryTest, RandomizedSaveThenLoadRoundTrip) {
    // A fixed seed gives the same number sequence on each run, so a failing round can be repeated.
    std::mt19937 rng(6125);
    const std::string awkward = "{}\"\\/*=#;,\r\n\t ab";
    auto randomText = [&](size_t maxLength) {
        std::string t(rng() % (maxLength + 1), ' ');
        // About two characters in three are syntax characters. The others run from 1 to 255,
        // leaving out NUL, which the parser drops with a warning and so could not survive the
        // round trip.
        for (char& c : t) c = rng() % 3 ? awkward[rng() % awkward.size()] : char(1 + rng() % 255);
        return t;
    };
    for (int round = 0; round < 200; ++round) {
        Dictionary d;
        // Equal random keys do no harm: insert replaces the value without a warning, so the check
        // for no warnings after the loop still holds.
        for (int i = 0, n = int(rng() % 20); i < n; ++i) d.insert(stringOf(randomText(12)), stringOf(randomText(40)));
        ASSERT_TRUE(d.save("random.cfg"));
        Dictionary back;
        ASSERT_TRUE(back.Load("random.cfg")) << device_->files["random.cfg"];
        ASSERT_EQ(tableOf(back), tableOf(d)) << device_->files["random.cfg"];
    }
    EXPECT_TRUE(warned().empty());
}

// Random bytes, and random mixes of the syntax characters, parse or fail
// cleanly; whatever was read saves and reloads unchanged.
TEST_F(DictionaryTest, ArbitraryInputParsesOrFailsCleanly) {
    std::mt19937 rng(20261214);
    // The length is given because the last of the 17 characters is a NUL.
    const std::string syntax("{}\"\\/*=#;,\r\n\t ab\0", 17);
    for (int round = 0; round < 3000; ++round) {
        std::string text(rng() % 200, '\0');
        const bool fromSyntax = round % 2 == 0;
        for (char& c : text) c = fromSyntax ? syntax[rng() % syntax.size()] : char(rng() & 0xFF);
        Dictionary d;
        // The result is ignored, since most random text may well fail. Entries read before an
        // error are still in d and have to survive the save below.
        parse(d, text);
        std::vector<String> tokens;
        Dictionary::tokenize(stringOf(text), tokens);

        ASSERT_TRUE(d.save("fuzz.cfg"));
        Dictionary back;
        // Holds for an empty table too: it saves as an empty file, and empty text parses.
        ASSERT_TRUE(back.Load("fuzz.cfg"));
        ASSERT_EQ(tableOf(back), tableOf(d)) << text;
    }
}

// Through a real folder device, as the program reads and writes its files.
TEST_F(DictionaryTest, FolderFiles) {
    TempFolder folder;
    // Keeps the user directory inside the temporary folder for the length of this test.
    ScopedEnv user("ZEM_USER_DIR", (folder.path() + "/user").c_str());
    auto* disk = new Win32FileDevice(String(folder.path().c_str()));
    fileManager.removeDevice(device_);
    fileManager.addDevice(disk);

    // The include names its file from the root of the device, not from the folder of the including
    // file: gui/colors.cfg is asked for from within gui.
    folder.write("gui/def_style.cfg", "#include gui/colors.cfg\r\nfont_normal = \"arial, 10\"\r\n");
    folder.write("gui/colors.cfg", "color_text = \"ColorVector(1,1,1)\" // white\r\n");
    Dictionary style;
    // A backslash in the name finds the file that was written with a forward slash.
    EXPECT_TRUE(style.Load("gui\\def_style.cfg"));
    EXPECT_EQ(tableOf(style), (Table{{"color_text", "ColorVector(1,1,1)"}, {"font_normal", "arial, 10"}}));

    ASSERT_TRUE(style.save("zem.cfg"));
    EXPECT_EQ(folder.read("zem.cfg"), "{color_text} = {ColorVector(1,1,1)}\r\n{font_normal} = {arial, 10}\r\n");
    // save does not create missing folders. It returns false without a warning, as the check at
    // the end requires.
    EXPECT_FALSE(style.save("no/such/folder/zem.cfg"));

    fileManager.removeDevice(disk);
    disk->release();
    fileManager.addDevice(device_);
    EXPECT_TRUE(warned().empty());
}

// The miss listener hears each lookup that found nothing, with its table,
// and neither hits, empty values nor probes with contains.
TEST_F(DictionaryTest, MissListenerHearsOnlyMisses) {
    struct Recorder : DictionaryMissListener {
        void missed(const Dictionary& table, const String& key) override {
            // Stores the table's address, so a miss in a copy can be told from one in the
            // original.
            heard.emplace_back(&table, std::string(key.c_str()));
        }
        std::vector<std::pair<const Dictionary*, std::string>> heard;
    } recorder;
    Dictionary d;
    ASSERT_TRUE(parse(d, "here {text} empty {}"));
    EXPECT_EQ(d.missListener(), nullptr);
    EXPECT_EQ(d.Find("gone"), String());  // no listener: nothing to hear
    d.setMissListener(&recorder);
    EXPECT_EQ(d.Find("here"), String("text"));
    // A present key with an empty value returns the same text as a missing one; only the
    // listener's silence tells the two apart.
    EXPECT_EQ(d.Find("empty"), String());
    EXPECT_FALSE(d.contains("gone"));
    EXPECT_EQ(d.Find("gone"), String());
    // Copying takes the listener along, and the copy reports itself as the table. recorder is
    // declared before both tables and so outlives them.
    const Dictionary copy = d;
    EXPECT_EQ(copy.Find("also gone"), String());
    const std::vector<std::pair<const Dictionary*, std::string>> expected = {{&d, "gone"}, {&copy, "also gone"}};
    EXPECT_EQ(recorder.heard, expected);
}

}  // namespace
