// The "<esh>" record: its bytes, the write-only-what-differs rule, every
// kind's layout, damaged keys, nesting and hostile input.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "tests/model/entity/estream_test_util.h"
#include "tests/model/entity/stream_test_record.h"
#include "morvane/file/compress_file.h"
#include "support/warning_capture.h"

using namespace estream_test;

// Pins the binary form of an entity record from both directions: records are written and compared
// with bytes assembled by hand, and assembled, reordered or damaged bytes are read into records
// whose members are then checked. The inputs are a filled TestRecord, small structs declared here,
// or a Schema whose lambda declares fields over local variables. One set of declarations serves
// writing and reading, so a field's name, kind and default there govern both. A read can report
// success and still have given defaults for damaged keys, which is why the return value, the
// members and the end position are checked separately.
TEST(EntityStreamBinary, EmptyRecordIsThirtyThreeBytes) {
    EntityStreamStruct empty;
    // Eight bytes of tag and version text with their terminators, 4 for the key count of 1, 4 + 5
    // for the length and letters of "esbin", 4 for its kind, 4 for the key's size of 4, and 4 for
    // the blob's own length of 0 make 33. The length is passed explicitly because the literal
    // holds zero bytes, where a plain C string would end.
    const std::string expected("\x3C\x65\x73\x68\x3E\x00\x31\x00"
                               "\x01\x00\x00\x00"
                               "\x05\x00\x00\x00\x65\x73\x62\x69\x6E"
                               "\x0B\x00\x00\x00"
                               "\x04\x00\x00\x00"
                               "\x00\x00\x00\x00",
                               33);
    EXPECT_EQ(written(empty), expected);
}

// Equality with the declared default decides, not zero: flag is false against a default of true
// and is stored as one zero byte, while ratio equals its 0.5 and is left out. Once flag is true
// too, only the "esbin" key remains, so the key count does not drop to 0.
TEST(EntityStreamBinary, OnlyValuesAwayFromTheirDefaultAreWritten) {
    bool flag = false;
    float ratio = 0.5f;
    Schema record([&](EntityStream& s) {
        s.field("flag", &flag, true, KindBool, ClassField);
        s.field("ratio", &ratio, 0.5f, KindFloat, ClassField);
    });
    // The helper needs its namespace here because the local Schema named record hides it.
    EXPECT_EQ(written(record), estream_test::record({key("flag", KindBool, std::string(1, '\0')), emptyBlob()}));
    flag = true;
    EXPECT_EQ(written(record), estream_test::record({emptyBlob()}));

    // A fresh record keeps only the kinds that are always written.
    TestRecord fresh;
    std::vector<std::pair<std::string, int32_t>> stored;
    // Names and kinds go into a vector in stored order, so the comparison fixes the order of the
    // keys as well as which ones there are.
    for (const Key& k : parse(written(fresh))) stored.emplace_back(k.name, k.kind);
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"nested", KindStruct}, {"link", KindLink},          {"pair", KindStringPair}, {"modifier", KindModifier},
        {"range", KindRandomRange}, {"owned", KindLink}, {"esbin", KindStruct}};
    EXPECT_EQ(stored, expected);
}

TEST(EntityStreamBinary, EveryKindIsStoredWithItsLayoutAndReadsBack) {
    TestRecord a;
    a.fillAll();
    const std::string bytes = written(a);
    size_t end = 0;
    const std::vector<Key> keys = parse(bytes, &end);
    // parse reports where the last key ended; equality with the size shows that no byte follows
    // it.
    EXPECT_EQ(end, bytes.size());

    std::string frame;
    // Twelve floats, 48 bytes: the nine of an identity matrix, then 1.5, -2 and 3.25.
    for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.5f, -2.0f, 3.25f}) frame += f32(v);
    // Holds every key but "nested", in stored order. Strings and lists open with a 32-bit length
    // or count, little-endian like the other numbers; the item list takes 4 + (8 + 4 + 5) + (8 + 4
    // + 0) = 33 bytes. Negative numbers are stored as their unsigned bit pattern, so the 16-bit -7
    // is 0xFFF9.
    const std::vector<Key> expected = {
        key("flag", KindBool, std::string(1, '\0')),
        key("ratio", KindFloat, f32(-2.25f)),
        key("count", KindInt, le32(uint32_t(-123456))),
        key("text", KindText, str("some text")),
        key("colour", KindColour, f32(1.0f) + f32(0.0f) + f32(0.125f)),
        key("layer", KindColourLayer, f32(0.1f) + f32(0.2f) + f32(0.3f) + f32(0.4f) + f32(0.5f)),
        // Item lists store first, second, then the name.
        key("items", KindItemList,
            le32(2) + le32(1) + le32(2) + str("knife") + le32(uint32_t(-3)) + le32(40000) + str("")),
        key("sprite", KindSprite, str("sprites/guard")),
        key("choice", KindChoice, str("op3")),
        key("entityFile", KindEntityFile, str("entities/crate.ent")),
        // Handles store the index, then the stamp.
        key("link", KindLink, le16(0x0056) + le16(0x1234)),
        key("frame", KindFrame, frame),
        key("rect", KindRect, le32(uint32_t(-1)) + le32(2) + le32(300) + le32(400)),
        key("handles", KindHandleList, le32(2) + le16(2) + le16(1) + le16(7) + le16(0xFFFF)),
        key("image", KindImage, str("gui/portrait")),
        key("player", KindPlayer, "\x03\x05"),
        key("qualified", KindQualifiedNumber, "\x02" + le16(uint16_t(-7)) + le16(300)),
        key("unit", KindUnit, str("guard one")),
        key("pair", KindStringPair, str("Skill") + str("sneak")),
        key("location", KindLocation, str("Zone A")),
        key("modifier", KindModifier, "\x01" + le16(2) + le16(65535)),
        key("range", KindRandomRange, le16(9) + le16(11)),
        key("mission", KindMissionFile, str("missions/one.mis")),
        key("sound", KindSoundFile, str("sound/alarm.wav")),
        key("owned", KindLink, le16(9) + le16(4)),
        key("esbin", KindStruct, str("private bytes")),
    };
    // The one extra key is "nested", which comes first, so expected[i] is compared with keys[i +
    // 1]. A wrong count must stop the test here, or the loop would index past the end.
    ASSERT_EQ(keys.size(), expected.size() + 1);
    EXPECT_EQ(keys[0].name, "nested");
    EXPECT_EQ(keys[0].kind, KindStruct);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(keys[i + 1].name, expected[i].name);
        EXPECT_EQ(keys[i + 1].kind, expected[i].kind);
        EXPECT_EQ(keys[i + 1].size, expected[i].size);
        EXPECT_EQ(keys[i + 1].data, expected[i].data);
    }

    // The nested record is a whole stream of its own, holding another.
    const std::string nested = keys[0].data.substr(4);
    // A struct key's data starts with the length of the record inside it, which is why the record
    // itself is taken from offset 4.
    EXPECT_EQ(keys[0].data.substr(0, 4), le32(uint32_t(nested.size())));
    const std::vector<Key> inner = parse(nested);
    // The three are count, leaf and the nested record's own "esbin", which every record carries at
    // its own level.
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner[0].name, "count");
    EXPECT_EQ(inner[0].data, le32(70));
    EXPECT_EQ(inner[1].name, "leaf");
    EXPECT_EQ(inner[1].data.substr(4), estream_test::record({key("leaf", KindInt, le32(130)), emptyBlob()}));

    TestRecord b;
    int32_t position = 0;
    // b starts from its defaults, so each filled value it ends with came out of the bytes. The
    // final position must be the end of the record, since a caller reads whatever comes next from
    // there.
    EXPECT_TRUE(readFrom(b, bytes, &position));
    EXPECT_EQ(firstDifference(a, b), "");
    EXPECT_EQ(position, int32_t(bytes.size()));
}

namespace {

// One field of each kind the damage table reaches, all set away from their
// defaults before reading, and a field after them that must still read.
struct DamageRecord : EntityStreamStruct {
    bool b = false;
    // The three outcomes stay distinct: 9 is untouched, 0.5 is the declared default, and anything
    // else came from the damaged key.
    float f = 9.0f;
    String t = "sentinel";
    std::vector<StreamChoice> items = {StreamChoice{String("x"), 1, 1}};
    std::vector<EntityHandle> handles = {EntityHandle(9, 9)};
    EntityHandle link{1, 1};
    StreamPlayer player{7, 7};
    StreamPair pair{String("p"), String("q")};
    StreamModifier modifier{1, 1, 1};
    StreamRandomRange range{1, 1};
    // Starts at -1, defaults to 0 and is stored as 77, so a field that was never reached, one that
    // was not found and one that was read all look different.
    int32_t after = -1;

    void stream(EntityStream& s) override {
        s.field("b", &b, true, KindBool, ClassField);
        s.field("f", &f, 0.5f, KindFloat, ClassField);
        s.fieldText("t", &t, "def", ClassField);
        s.fieldItemList("items", &items, {}, ClassField);
        s.fieldHandleList("handles", &handles, {}, ClassField);
        // A link takes no default in its declaration; what it falls back to is the null handle,
        // which allDefaultExceptAfter tests for.
        s.fieldEntityLink("link", &link, false);
        s.field("player", &player, StreamPlayer(), KindPlayer, ClassField);
        s.fieldStringPair("pair", &pair, StreamPair{String("Alive"), String()}, ClassField);
        s.fieldModifier("modifier", &modifier, StreamModifier(), ClassField);
        s.fieldRandomRange("range", &range, StreamRandomRange(), ClassField);
        s.field("after", &after, 0, KindInt, ClassField);
    }
};

// Repeats by hand the defaults declared in stream, so the two must change together. Each case
// stores just one of these ten fields, and the other nine must reach their default because their
// key is absent.
bool allDefaultExceptAfter(const DamageRecord& r) {
    return r.b && r.f == 0.5f && r.t == "def" && r.items.empty() && r.handles.empty() && r.link.isNull() &&
           r.player == StreamPlayer() && r.pair == StreamPair{String("Alive"), String()} &&
           r.modifier == StreamModifier() && r.range == StreamRandomRange();
}

}  // namespace

// Each record holds one damaged key, then "after", then the blob. The key's stored size lets the
// reader step over the bad data to the next key, so the read as a whole still succeeds.
TEST(EntityStreamBinary, DamagedKeysGiveTheDefaultAndTheNextFieldStillReads) {
    struct Case {
        const char* what;
        Key damaged;
    };
    // Sizes miss by a little on purpose. The long text is 15,999,997 characters plus its 4-byte
    // length, 16,000,001 in all, one past the limit. A handle count of 3 needs 12 bytes and has 4,
    // and the second string of a pair claims 9 bytes with 1 left. The modifier has 4 bytes where 5
    // are written, the range 5 where 4 are.
    const Case cases[] = {
        {"stored kind differs from the declared one", key("b", KindInt, le32(0))},
        {"kind-3 key read by a float declaration", key("f", KindInt, le32(5))},
        {"link stored with another kind", key("link", KindInt, le32(5))},
        {"kind-1 key of size 2", key("b", KindBool, std::string(2, '\0'))},
        {"float key of size 8", key("f", KindFloat, f32(1.0f) + f32(2.0f))},
        {"kind-17 key of size 3", key("player", KindPlayer, "\x02\x03\x04")},
        {"modifier of size 4", key("modifier", KindModifier, "\x01\x02\x00\x03")},
        {"random range of size 5", key("range", KindRandomRange, "12345")},
        {"link of size 2", key("link", KindLink, "\x01\x00")},
        {"size above 16,000,000", key("t", KindText, str(std::string(15999997, 'x')))},
        {"kind-20 key longer than its two strings", key("pair", KindStringPair, str("a") + str("b") + "zz")},
        {"kind-20 second string past the key", key("pair", KindStringPair, str("a") + le32(9) + "b")},
        {"text length past its key", Key{"t", KindText, 8, le32(100) + "abcd"}},
        {"text shorter than its key", key("t", KindText, str("ab") + "x")},
        {"item count that cannot fit its size", key("items", KindItemList, le32(1000) + le32(1) + le32(2) + str("a"))},
        {"item name past its key", key("items", KindItemList, le32(1) + le32(1) + le32(2) + le32(50) + "ab")},
        {"item list longer than its items", key("items", KindItemList, le32(1) + le32(1) + le32(2) + str("a") + "!")},
        {"handle count that cannot fit its size", key("handles", KindHandleList, le32(3) + le16(1) + le16(2))},
        {"handle list longer than its handles", key("handles", KindHandleList, le32(1) + le32(7) + "!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = record({c.damaged, key("after", KindInt, le32(77)), emptyBlob()});
        DamageRecord r;
        int32_t position = 0;
        // The four bytes of "tail" are not part of the record, so the position checked below must
        // stop before them.
        EXPECT_TRUE(readFrom(r, bytes + "tail", &position));
        EXPECT_TRUE(allDefaultExceptAfter(r));
        EXPECT_EQ(r.after, 77);
        EXPECT_EQ(position, int32_t(bytes.size()));
    }
}

TEST(EntityStreamBinary, KeysAreFoundByNameInAnyOrder) {
    TestRecord a;
    a.fillAll();
    std::vector<Key> keys = parse(written(a));
    // Reversing puts "esbin" first and "nested" last, so neither may depend on its usual place.
    std::reverse(keys.begin(), keys.end());
    // A key that no field asks for is passed over and disturbs nothing, so data may hold fields
    // that have since left the declarations.
    keys.insert(keys.begin() + 3, key("no longer declared", KindInt, le32(1)));
    const std::string shuffled = record(keys);

    TestRecord b;
    int32_t position = 0;
    EXPECT_TRUE(readFrom(b, shuffled + "more data", &position));
    EXPECT_EQ(firstDifference(a, b), "");
    // Fields are asked for in declared order, which is not the stored order here, yet the stream
    // must end after the last stored key and before "more data".
    EXPECT_EQ(position, int32_t(shuffled.size()));
}

TEST(EntityStreamBinary, InputWithoutTheTagGivesEveryDefault) {
    TestRecord defaults;
    // 8 + 2 + 4 = 14 bytes. The literal is split after the first zero because "\01" would be read
    // as a single octal escape.
    for (const std::string& input : {std::string("<other>\0" "1\0" "junk", 14), std::string()}) {
        SCOPED_TRACE(input.size());
        TestRecord r;
        // Filled first, so a default counts only if the read put it there over another value.
        r.fillAll();
        const bool ok = readFrom(r, input);
        // The wrong tag reads cleanly; an empty input fails.
        EXPECT_EQ(ok, !input.empty());
        EXPECT_EQ(firstDifference(defaults, r), "");
        EXPECT_TRUE(r.blob.isEmpty());
    }
}

TEST(EntityStreamBinary, TheFirstOfTwoKeysOfOneNameWinsWithOneMessage) {
    int32_t count = 0;
    // The default of 10 differs from both stored values, so the result shows whether the first
    // key, the second or neither was used.
    Schema r([&](EntityStream& s) { s.field("count", &count, 10, KindInt, ClassField); });
    WarningCapture warnings;
    EXPECT_TRUE(readFrom(r, record({key("count", KindInt, le32(1)), key("count", KindInt, le32(2)), emptyBlob()})));
    EXPECT_EQ(count, 1);
    ASSERT_EQ(warnings.count(), 1u);
    EXPECT_TRUE(warnings.saw("duplicate key count in entity stream"));
}

// The last argument of readFrom leaves out fields flagged InstanceField and, as the test shows,
// the link, which has no flags to declare. Item lists are the exception: they read even when
// flagged as instance fields, so the old list is replaced while instance keeps 5 and link keeps
// its handle.
TEST(EntityStreamBinary, SkippingInstanceFieldsLeavesThemButReadsItemLists) {
    int32_t instance = 5, shared = 6;
    std::vector<StreamChoice> list = {StreamChoice{String("old"), 0, 0}};
    EntityHandle link(3, 3);
    Schema r([&](EntityStream& s) {
        s.field("instance", &instance, 0, KindInt, InstanceField);
        s.fieldItemList("list", &list, {}, InstanceField);
        s.field("shared", &shared, 0, KindInt, ClassField | StateField);
        s.fieldEntityLink("link", &link, false);
    });
    // The link's 0x00080008 gives index 8 and stamp 8, so the order of the two halves does not
    // matter to this test.
    const std::string bytes = record({key("instance", KindInt, le32(1)),
                                      key("list", KindItemList, le32(1) + le32(4) + le32(5) + str("new")),
                                      key("shared", KindInt, le32(2)), key("link", KindLink, le32(0x00080008)),
                                      emptyBlob()});
    EXPECT_TRUE(readFrom(r, bytes, nullptr, true));
    EXPECT_EQ(instance, 5);
    EXPECT_EQ(list, (std::vector<StreamChoice>{StreamChoice{String("new"), 4, 5}}));
    EXPECT_EQ(shared, 2);
    EXPECT_EQ(link, EntityHandle(3, 3));

    // Without the option every field reads, and a missing link reads null.
    EXPECT_TRUE(readFrom(r, bytes));
    EXPECT_EQ(instance, 1);
    EXPECT_EQ(link, EntityHandle(8, 8));
    // Only the blob key is stored, so the link just read as (8, 8) must be reset to null, not left
    // alone.
    EXPECT_TRUE(readFrom(r, record({emptyBlob()})));
    EXPECT_TRUE(link.isNull());
}

TEST(EntityStreamBinary, LargeValuesReadBackUnchanged) {
    // 0 covers the empty blob and 100000 a large one; both go with a text of 70,000 characters,
    // more than a 16-bit length can count.
    for (uint32_t blobSize : {0u, 100000u}) {
        SCOPED_TRACE(blobSize);
        TestRecord a;
        a.fillAll();
        std::string text(70000, 'a');
        // The repeating alphabet makes a dropped or shifted stretch visible, which a run of one
        // letter would hide.
        for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
        a.text = stringOf(text);
        a.items[0].name = stringOf(text);
        std::string blob(blobSize, '\0');
        // Steps of 7 pass through all 256 byte values before repeating, so zeros and high bytes
        // are among them.
        for (size_t i = 0; i < blob.size(); ++i) blob[i] = char(i * 7);
        a.blob = stringOf(blob);

        TestRecord b;
        EXPECT_TRUE(readFrom(b, written(a)));
        EXPECT_EQ(firstDifference(a, b), "");
    }
}

namespace {

// A chain of records, each nesting the next.
struct Chain : EntityStreamStruct {
    int32_t value = 0;
    std::unique_ptr<Chain> child;
    // With a nonzero first the values count up, so Chain(3, 1) holds 1, 2, 3; with first 0 every
    // value is 0, the declared default. Each record owns the next one.
    explicit Chain(int32_t length, int32_t first = 0) : value(first) {
        if (length > 1) child = std::make_unique<Chain>(length - 1, first ? first + 1 : 0);
    }
    void stream(EntityStream& s) override {
        s.field("value", &value, 0, KindInt, ClassField);
        // The child is declared only if it exists and is read in place, not created. A chain to
        // read into must therefore be built as long as the one that was written.
        if (child) s.fieldStruct("child", child.get(), false);
    }
};

}  // namespace

TEST(EntityStreamBinary, RecordsNestSixteenDeepAndDeeperOnesReadAsDefaults) {
    // Counting starts at 1 because a value of 0 equals the default, would not be stored, and could
    // not be told from a record that was not entered.
    Chain a(20, 1);
    const std::string bytes = written(a);
    Chain b(20);
    WarningCapture warnings;
    EXPECT_TRUE(readFrom(b, bytes));
    int32_t depth = 0;
    for (const Chain* c = &b; c; c = c->child.get(), ++depth) {
        SCOPED_TRACE(depth);
        // The outermost record is depth 0, so maxNesting records below it are still read. The one
        // at depth maxNesting holds maxNesting + 1, and deeper ones keep the default 0.
        EXPECT_EQ(c->value, depth <= EntityStream::maxNesting ? depth + 1 : 0);
    }
    // One message for the whole chain, not one for each record beyond the limit.
    EXPECT_EQ(warnings.count(), 1u);
}

TEST(EntityStreamBinary, BadRecordsFailCleanly) {
    TestRecord a;
    a.fillAll();
    const std::string bytes = written(a);
    // Keeps the messages of all the reads below and is not checked, as damaged input may warn any
    // number of times.
    WarningCapture quiet;

    // Cut at every byte: the record is incomplete, and says so.
    for (size_t n = 0; n < bytes.size(); ++n) {
        TestRecord r;
        EXPECT_FALSE(readFrom(r, bytes.substr(0, n))) << n;
    }

    // A key count far beyond the keys there are ends at the data's end.
    int32_t count = 0;
    Schema one([&](EntityStream& s) { s.field("count", &count, 10, KindInt, ClassField); });
    // The second argument replaces the key count: it claims 4,294,967,295 keys where two are
    // stored.
    const std::string counted = record({key("count", KindInt, le32(4)), emptyBlob()}, 0xFFFFFFFFu);
    int32_t position = 0;
    EXPECT_FALSE(readFrom(one, counted, &position));
    // Both real keys are consumed before the data runs out, so the failed read stops at the end of
    // the input.
    EXPECT_EQ(position, int32_t(counted.size()));

    // Random damage: whatever reads, reads again the same after writing.
    std::mt19937 rng(34);
    // The generator has a fixed seed, so every run damages the same bytes and a failing round can
    // be repeated.
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = bytes;
        // One to four bytes are overwritten; a random byte may equal the old one, so a round can
        // leave the record intact.
        const int flips = 1 + int(rng() % 4);
        for (int i = 0; i < flips; ++i) damaged[rng() % damaged.size()] = char(rng());
        TestRecord r;
        // The result is ignored because damage may or may not make the read fail. Either way r
        // must be left in a state that can be written.
        readFrom(r, damaged);
        const std::string again = written(r);
        TestRecord r2;
        EXPECT_TRUE(readFrom(r2, again));
        // Bytes are compared, not members, so a float damaged into a NaN, which is unequal to
        // itself, does not upset the check.
        EXPECT_EQ(written(r2), again) << round;
    }
}

// A nested record's length is stored ahead of its contents, so an output that cannot go back to
// fill it in needs another way to the same bytes.
TEST(EntityStreamBinary, OutputsThatCannotSeekBackGetTheSameBytes) {
    TestRecord a;
    a.fillAll();
    const std::string expected = written(a);

    auto* target = new StringFile;
    auto* body = new CompressFile;
    ASSERT_TRUE(body->open(target, 4096));
    {
        BOStream out(body);
        out << uint8_t(0x5A);  // the record need not start the body
        EXPECT_TRUE(EntityStream::writeBinary(a, out, false));
    }
    // The output stream's scope has ended by now, and the compressed data is completed by closing
    // body before target is read back.
    EXPECT_EQ(body->close(), 0);
    body->release();

    // Writing left target's position at its end, so it is rewound before decompression.
    target->seek(0);
    auto* source = new UncompressFile;
    ASSERT_TRUE(source->open(target, 4096));
    String plain;
    EXPECT_TRUE(source->readAll(plain, 1u << 20));
    EXPECT_EQ(bytesOf(plain), "\x5A" + expected);
    source->release();
    target->release();

    // An output that fails is reported.
    std::vector<char> small(40);
    // Forty bytes hold an empty record of 33 but not the filled one, so the write must run out of
    // room.
    auto* tooSmall = new RamFile;
    tooSmall->openWritable(small.data(), int32_t(small.size()));
    // The stream takes over the file, which is why no release follows. It is declared after the
    // buffer and so destroyed before it.
    BOStream out(tooSmall, Stream::Attach::adopt);
    EXPECT_FALSE(EntityStream::writeBinary(a, out, false));
}

TEST(EntityStreamBinary, StateDumpHoldsStateFieldsThenTheWholeBlobKey) {
    TestRecord a;
    a.fillAll();
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    EntityStream s;
    // State fields are stored as size and data alone, with no name or kind, so their meaning rests
    // on the order of declaration. The sound path takes 4 + 15 = 19 bytes. The blob follows as a
    // full key with name, kind and a size of 4 + 13 = 17.
    EXPECT_TRUE(s.writeState(a, out));
    // The nested record's state field is not entered.
    const std::string expected = le32(4) + f32(-2.25f) + le32(4) + le32(uint32_t(-123456)) + le32(19) +
                                 str("sound/alarm.wav") + str("esbin") + le32(KindStruct) + le32(17) +
                                 str("private bytes");
    EXPECT_EQ(bytesOf(file->str()), expected);
}

TEST(EntityStreamBinary, LookUpsByFirstByteFindEveryStoredNameAndMissTheRest) {
    // Names stored: one per first byte worth telling apart (a high byte, the
    // empty name, a byte at each end of a 64-bit word); the fields ask for
    // each, for a name sharing a first byte with a stored one, and for first
    // bytes nothing starts with.
    const std::string high = "\xE9t\xE9";
    int32_t stored[5] = {};
    int32_t near = -1, absent = -1, absentHigh = -1;
    // Stored fields expect 1 to 5 against a default of 0. The three missing ones start at -1 and
    // have defaults of their own, so a wrong match or a skipped field shows.
    Schema r([&](EntityStream& s) {
        s.field(high.c_str(), &stored[0], 0, KindInt, ClassField);
        s.field("", &stored[1], 0, KindInt, ClassField);
        // '?' is byte 63 and '@' is byte 64, the last bit of one 64-bit word and the first bit of
        // the next.
        s.field("?mark", &stored[2], 0, KindInt, ClassField);
        s.field("@at", &stored[3], 0, KindInt, ClassField);
        s.field("zed", &stored[4], 0, KindInt, ClassField);
        s.field("zee", &near, 9, KindInt, ClassField);
        s.field("alpha", &absent, 6, KindInt, ClassField);
        s.field("\xEAt", &absentHigh, 7, KindInt, ClassField);
    });
    const std::string bytes = record({key(high, KindInt, le32(1)), key("", KindInt, le32(2)),
                                      key("?mark", KindInt, le32(3)), key("@at", KindInt, le32(4)),
                                      key("zed", KindInt, le32(5)), emptyBlob()});
    ASSERT_TRUE(readFrom(r, bytes));
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(stored[i], i + 1) << i;
    EXPECT_EQ(near, 9);
    EXPECT_EQ(absent, 6);
    EXPECT_EQ(absentHigh, 7);
}

// A nested record is read straight from its parent's input, bounded by its
// key: whatever its bytes hold, it reads as it would from a copy of just
// them, and the parent's next key reads after it.
TEST(EntityStreamBinary, NestedRecordsReadAsFromACopyOfTheirBytes) {
    // Keys are spelled out here so they can follow headers and counts that the record helper would
    // not produce.
    const std::string leafKey = str("leaf") + le32(KindInt) + le32(4) + le32(5);
    const std::string blobKey = str("esbin") + le32(KindStruct) + le32(4) + le32(0);
    const std::string well = record({key("leaf", KindInt, le32(5)), emptyBlob()});
    struct Case {
        const char* what;
        std::string data;  // of the parent's "leaf" key
        // 5 when the nested record reads and 13, the leaf's default, when it does not; the member
        // is 99 beforehand, so neither can be a leftover.
        int32_t leaf;
    };
    // The version text is not held to "1" and may fill its four bytes with no terminator. In the
    // case of the key past the end, the leaf key itself is intact, yet 13 is expected: one key
    // that overruns, here claiming 20 bytes with 4 left, gives the nested record its defaults as a
    // whole.
    const Case cases[] = {
        {"well formed", str(well), 5},
        {"bytes after the record in its key", str(well) + "junk", 5},
        {"another version", str(std::string("<esh>\0" "7\0", 8) + le32(2) + leafKey + blobKey), 5},
        {"a version of four digits", str(std::string("<esh>\0" "1234", 10) + le32(2) + leafKey + blobKey), 5},
        // The second key would fit in the parent's bytes, not in the record's.
        {"a key past the record's end",
         str(header + le32(2) + leafKey + str("x") + le32(KindInt) + le32(20) + le32(1)), 13},
        {"a key count cut short", str(header + le32(2).substr(0, 2)), 13},
        {"a length past the key", le32(1000) + well, 13},
        {"shorter than a header", str("<es"), 13},
        {"no tag", str("nothing here"), 13},
        {"empty", str(""), 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestLeaf leaf;
        leaf.leaf = 99;
        int32_t after = 0;
        Schema r([&](EntityStream& s) {
            s.fieldStruct("leaf", &leaf, false);
            s.field("after", &after, 0, KindInt, ClassField);
        });
        WarningCapture quiet;
        // Damage inside the nested record does not fail the parent, whose next key is found from
        // the struct key's size.
        EXPECT_TRUE(readFrom(r, record({key("leaf", KindStruct, c.data), key("after", KindInt, le32(9)), emptyBlob()})));
        EXPECT_EQ(leaf.leaf, c.leaf);
        EXPECT_EQ(after, 9);
    }
}
