// The editor's property records (describe and exchange), the text table's
// column modes and cells, and the qualified number.
#include <gtest/gtest.h>

#include <map>

#include "tests/model/entity/estream_test_util.h"
#include "tests/model/entity/stream_test_record.h"
#include "morvane/file/text_stream.h"
#include "support/warning_capture.h"

using namespace estream_test;

namespace {

// Runs a record's declarations through the modes that serve the editor and the text table instead
// of storage. The describe call turns visible fields into typed entries, and an entry's index is
// the ordinal that exchange takes to swap that field's value. In the same way listColumns numbers
// the table's columns, and toggleColumn and dumpText use those indexes in a vector of shown
// columns. The two numberings differ, since some fields have no table cell and some are hidden
// from the editor. QualifiedNumber is tested last, against a generator whose steps are worked out
// separately.
std::vector<std::pair<int32_t, std::string>> described(TestRecord& r, bool instanceView) {
    EntityStream s;
    // Starting at ordinal 0 with no earlier records makes each index in the result equal to its
    // field's ordinal.
    s.describe(r, {}, 0, instanceView);
    std::vector<std::pair<int32_t, std::string>> out;
    for (const EntityStreamField& f : s.records) out.emplace_back(f.type, bytesOf(f.name));
    return out;
}

// A record with a distinct value in every slot.
EntityStreamField incomingValues() {
    EntityStreamField f;
    f.flag = 1;
    f.floatValue = 42.5f;
    f.intValue = 4242;
    f.colour = Vec3(0.5f, 0.25f, 1.0f);
    f.layer = ColourLayer{0.9f, 0.8f, 0.7f, 0.6f, 0.1f};
    f.text = "new text";
    f.items = {StreamChoice{String("new item"), 8, 9}};
    f.sprite = "new sprite";
    f.missionFile = "new mission";
    f.soundFile = "new sound";
    f.choice = "op1";
    f.entityFile = "new entity";
    f.image = "new image";
    f.player = StreamPlayer{2, 6};
    f.qualified = QualifiedNumber{1, 3, 4};
    f.unit = "new unit";
    f.pair = StreamPair{String("Kills"), String("x")};
    f.location = "new location";
    f.modifier = StreamModifier{2, 3, 4};
    f.randomRange = StreamRandomRange{5, 6};
    return f;
}

// With names set, the column names and a rule are printed instead of values. A nonzero first
// continues a row begun by an earlier call, so columns are counted from there and no line end is
// written.
std::string dump(EntityStreamStruct& r, std::vector<bool>& columns, bool names, int32_t first = 0) {
    TOStringStream text;
    EntityStream s;
    EXPECT_TRUE(s.dumpText(r, &columns, text, first, names));
    return bytesOf(text.str());
}

// Two characters of separator leave 13 for the content, as resize both pads and cuts: "3" gets
// twelve spaces after it, and a text of 20 letters keeps its first 13.
std::string cell(const std::string& content) {
    std::string c = ", " + content;
    c.resize(15, ' ');
    return c;
}

const std::string rule = std::string(54, '-') + "\r\n\r\n";

}  // namespace

TEST(EntityStreamEditor, RecordTypeOfEveryKind) {
    // Kinds and record types are separate numberings: kind 24 has no type, while type 24 belongs
    // to sound files. Type 0 does not mean a field is left out, since rect and handles still take
    // a blank entry in the class view below.
    const std::pair<int32_t, int32_t> table[] = {
        {KindBool, 2},        {KindFloat, 3},       {KindInt, 4},          {KindText, 5},       {KindColour, 6},
        {KindColourLayer, 10}, {KindItemList, 9},   {KindSprite, 11},      {KindChoice, 12},    {KindEntityFile, 13},
        {KindStruct, 0},      {KindLink, 0},        {KindFrame, 0},        {KindRect, 0},       {KindHandleList, 0},
        {KindImage, 15},      {KindPlayer, 16},     {KindQualifiedNumber, 17}, {KindUnit, 18},  {KindStringPair, 19},
        {KindLocation, 20},   {KindModifier, 21},   {KindRandomRange, 22}, {24, 0},             {KindMissionFile, 23},
        {KindSoundFile, 24},
    };
    for (const auto& [kind, type] : table) EXPECT_EQ(recordTypeOfKind(kind), type) << "kind " << kind;
}

TEST(EntityStreamEditor, DescribeGivesTheVisibleFieldsInSchemaOrder) {
    TestRecord r;
    r.fillAll();
    // The nested record has no entry of its own; its fields take ordinals 0 to 2 of the parent's
    // numbering. That is why "count" appears twice, at 0 for the nested record and at 6 for the
    // outer one.
    const std::vector<std::pair<int32_t, std::string>> classView = {
        {4, "count"}, {1, "leaf group"}, {4, "leaf"},      {14, "TestRecord"}, {2, "flag"},      {3, "ratio"},
        {4, "count"}, {5, "text"},       {6, "colour"},    {10, "layer"},      {9, "items"},     {11, "sprite"},
        {12, "choice"}, {1, "geometry"}, {0, "rect"},      {0, "handles"},     {15, "image"},    {16, "player"},
        {17, "qualified"}, {18, "unit"}, {19, "pair"},     {20, "location"},   {21, "modifier"}, {22, "range"},
        {23, "mission"}, {24, "sound"},  {13, "owned"},
    };
    EXPECT_EQ(described(r, false), classView);
    const std::vector<std::pair<int32_t, std::string>> instanceView = {{2, "flag"}, {4, "count"}, {13, "entityFile"}};
    EXPECT_EQ(described(r, true), instanceView);

    // Values land in their kind's slot; kind 9 brings its list.
    EntityStream s;
    s.describe(r, {}, 0, false);
    // Indexes follow classView above, so entry 0 is the nested count of 70 and not the record's
    // own -123456.
    EXPECT_EQ(s.records[0].intValue, 70);
    EXPECT_EQ(s.records[4].flag, 0);
    EXPECT_EQ(s.records[5].floatValue, -2.25f);
    EXPECT_EQ(s.records[10].items, r.items);
    EXPECT_EQ(s.records[12].choice, "op3");
    EXPECT_EQ(s.records[12].allowed, testChoices());
    EXPECT_EQ(s.records[12].listHeight, 100);
    EXPECT_EQ(s.records[18].qualified, r.qualified);
    EXPECT_EQ(s.records[20].pair, r.pair);
    EXPECT_EQ(s.records[23].randomRange, r.range);

    // A first ordinal keeps the caller's records before it and drops the rest.
    std::vector<EntityStreamField> before(40);
    before[0].name = "kept";
    EntityStream later;
    later.describe(r, before, 2, true);
    // Two kept entries and the three of the instance view make 5; the other 38 of the caller's 40
    // are dropped.
    ASSERT_EQ(later.records.size(), 5u);
    EXPECT_EQ(later.records[0].name, "kept");
    EXPECT_EQ(later.records[2].name, "flag");
}

TEST(EntityStreamEditor, ExchangeChangesExactlyTheFieldDescribedAtTheOrdinal) {
    // What changes at each ordinal of the class view; headings, blank
    // records and the owned entity change no member.
    const std::map<int32_t, std::string> changed = {
        {0, "nested.count"}, {2, "nested.leaf.leaf"}, {4, "flag"},      {5, "ratio"},    {6, "count"},
        {7, "text"},         {8, "colour"},           {9, "layer"},     {10, "items"},   {11, "sprite"},
        {12, "choice"},      {16, "image"},           {17, "player"},   {18, "qualified"}, {19, "unit"},
        {20, "pair"},        {21, "location"},        {22, "modifier"}, {23, "range"},   {24, "mission"},
        {25, "sound"},       {26, "owned"},
    };
    // One set of values serves every ordinal, because exchange takes only the slot that matches
    // the field's kind.
    const EntityStreamField incoming = incomingValues();
    // The last field has ordinal 26; 27 goes one past it and must change nothing.
    for (int32_t k = 0; k <= 27; ++k) {
        SCOPED_TRACE(k);
        TestRecord r;
        r.fillAll();
        const TestRecord before = r;
        EntityStreamField old;
        EntityStream s;
        // The incoming value goes into the field and the field's previous value into old, which
        // the second exchange hands back.
        s.exchange(r, k, 0, &incoming, &old, false);
        const auto it = changed.find(k);
        // Member names are compared, so a second member changed by mistake fails the test as
        // surely as the right one left alone.
        EXPECT_EQ(differences(before, r), it == changed.end() ? std::vector<std::string>{}
                                                              : std::vector<std::string>{it->second});
        // Exchanging the old value back restores the record; an owned
        // entity replaced by its path's file is gone for good.
        if (k == 26) continue;
        EntityStreamField scratch;
        EntityStream back;
        back.exchange(r, k, 0, &old, &scratch, false);
        EXPECT_EQ(differences(before, r), std::vector<std::string>{});
    }

    // The instance view numbers its own fields.
    TestRecord r;
    r.fillAll();
    EntityStreamField old;
    EntityStream s;
    // Ordinal 1 is count here, after flag at 0, while in the class view the same ordinal is a
    // group heading. An ordinal is valid only with the view it was described in.
    s.exchange(r, 1, 0, &incoming, &old, true);
    EXPECT_EQ(r.count, 4242);
    EXPECT_EQ(old.intValue, -123456);
}

TEST(EntityStreamEditor, DeclarationsWithoutACellTakeNoOrdinalInTheTableModes) {
    int32_t a = 1, b = 2;
    StreamPair pair;
    StreamModifier modifier;
    StreamRandomRange range;
    Schema r([&](EntityStream& s) {
        s.field("a", &a, 0, KindInt, ClassField);
        s.fieldStringPair("pair", &pair, StreamPair(), ClassField);
        s.fieldModifier("modifier", &modifier, StreamModifier(), ClassField);
        s.fieldRandomRange("range", &range, StreamRandomRange(), ClassField);
        // Declared without flags, so no editor view shows it, yet it has a cell and is listed as a
        // column.
        s.field("b", &b, 0, KindInt, 0);
    });
    std::vector<bool> columns(10, true);
    EntityStream list;
    list.listColumns(r, &columns, {}, 0);
    ASSERT_EQ(list.records.size(), 2u);
    EXPECT_EQ(list.records[1].name, "b");
    EXPECT_EQ(list.records[1].type, RecordCheckBox);
    // Listing leaves the vector as long as the list and all false, whatever it held: ten trues
    // become two falses.
    EXPECT_EQ(columns, std::vector<bool>(2, false));

    // The editor still numbers them; a field without flags is never shown.
    EntityStream describe;
    describe.describe(r, {}, 0, false);
    // The editor counts a, pair, modifier and range as 0 to 3, whereas the table counts a and b as
    // 0 and 1.
    ASSERT_EQ(describe.records.size(), 4u);
    EXPECT_EQ(describe.records[3].type, RecordRandomRange);
}

TEST(EntityStreamEditor, ColumnsAreListedAndToggled) {
    TestRecord r;
    std::vector<bool> columns(40, true);
    EntityStream list;
    list.listColumns(r, &columns, {}, 0);
    // Every declaration with a cell, visible or not, and every heading.
    ASSERT_EQ(list.records.size(), 26u);
    // The 26 are the class view's 27 entries without pair, modifier and range, which have no cell,
    // plus entityFile and frame, which that view hides.
    EXPECT_EQ(columns, std::vector<bool>(26, false));
    const std::pair<int32_t, const char*> some[] = {{0, "count"}, {13, "entityFile"}, {15, "frame"},
                                                    {22, "location"}, {23, "mission"}, {25, "owned"}};
    for (const auto& [at, name] : some) {
        EXPECT_EQ(list.records[size_t(at)].type, RecordCheckBox) << name;
        EXPECT_EQ(list.records[size_t(at)].name, name);
    }
    EXPECT_EQ(list.records[1].type, RecordGroup);
    EXPECT_EQ(list.records[3].type, RecordClassGroup);

    // Toggling beyond the vector grows it.
    std::vector<bool> few(2, false);
    EntityStream toggle;
    // Column 7 needs eight entries, so the vector grows from 2 to 8 with false in the gap and only
    // the last one on. Toggling again clears it but does not shorten the vector.
    toggle.toggleColumn(r, &few, 7, 0);
    EXPECT_EQ(few, (std::vector<bool>{false, false, false, false, false, false, false, true}));
    EntityStream again;
    again.toggleColumn(r, &few, 7, 0);
    EXPECT_EQ(few, std::vector<bool>(8, false));
}

TEST(EntityStreamEditor, TextCellsAreFifteenCharacters) {
    bool flag = true;
    String text = "abcdefghijklmnopqrst";
    Vec3 colour;
    int32_t count = 3;
    float weight = 1.5f;
    Schema r([&](EntityStream& s) {
        s.field("flag", &flag, false, KindBool, ClassField);
        s.fieldText("text", &text, "", ClassField);
        s.fieldColour("colour", &colour, Vec3(), ClassField);
        s.beginGroup("heading");
        s.field("Count", &count, 0, KindInt, ClassField);
        s.field("Weight", &weight, 0.0f, KindFloat, ClassField);
    });
    // The heading takes index 3 although it prints no cell, so six entries give five cells.
    std::vector<bool> columns(6, true);
    // The first two cells and the rest are written out in full here, which checks the 15-character
    // width without relying on the cell helper. A colour prints as a placeholder, and a float with
    // six decimals.
    EXPECT_EQ(dump(r, columns, false), ", true         " + std::string(", abcdefghijklm") + ", ###          " +
                                           ", 3            " + ", 1.500000     " + "\r\n");

    // Count and Weight are columns 4 and 5. For the continuing call below, which starts at 1, they
    // become 5 and 6, so Count is still on and Weight falls past the end of the vector.
    std::vector<bool> two = {false, false, false, false, true, true};
    EXPECT_EQ(dump(r, two, true), cell("Count") + cell("Weight") + "\r\n" + rule);
    EXPECT_EQ(dump(r, two, false), cell("3") + cell("1.500000") + "\r\n");
    // A call that continues a row ends no line; a column past the vector
    // prints nothing.
    EXPECT_EQ(dump(r, two, false, 1), cell("3"));
    std::vector<bool> shortColumns = {true};
    EXPECT_EQ(dump(r, shortColumns, false), cell("true") + "\r\n");
}

TEST(EntityStreamEditor, ARecordThatOpensWithANestedOneDumpsOneLine) {
    TestRecord r;
    std::vector<bool> columns(26, false);
    // These are column numbers as listColumns gives them: the nested count, flag and location.
    columns[0] = columns[4] = columns[22] = true;
    // The nested record's fields belong to the parent's row, so the line must end once, after the
    // last cell, and not when the nested record is done. The values are a fresh record's defaults.
    EXPECT_EQ(dump(r, columns, false), cell("7") + cell("true") + cell("Anywhere") + "\r\n");
    EXPECT_EQ(dump(r, columns, true), cell("count") + cell("flag") + cell("location") + "\r\n" + rule);
}

TEST(QualifiedNumber, ComparesWithOneDrawFromTheGivenGenerator) {
    WarningCapture warnings;
    struct Case {
        QualifiedNumber q;
        int32_t x;
        bool expected;
    };
    // Equal bounds fix the drawn number, so the answer depends on mode and x alone: mode 0 is true
    // for x below it, 1 for x above it and 2 for x equal to it.
    const Case cases[] = {
        {{1, 5, 5}, 6, true}, {{1, 5, 5}, 5, false}, {{0, 10, 10}, 9, true}, {{0, 10, 10}, 10, false},
        {{2, 7, 7}, 7, true}, {{2, 7, 7}, 8, false}, {{1, 0, 0}, 1, true},   {{0, 1, 1}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.q.mode) << " " << c.q.low << " " << c.q.high << " x " << c.x);
        Random rng(99);
        // One step multiplies and adds with 32-bit wraparound, taking seed 99 to 23718298. A test
        // that drew twice, or skipped the draw for equal bounds, would leave another seed and
        // shift every later random number.
        EXPECT_EQ(c.q.test(c.x, rng), c.expected);
        // Exactly one step of the generator.
        EXPECT_EQ(rng.seed(), 99u * 214013u + 2531011u);
    }
    EXPECT_EQ(warnings.count(), 0u);

    Random rng(5);
    EXPECT_FALSE((QualifiedNumber{3, 1, 1}).test(0, rng));
    // An unknown mode answers false with one message but still uses up its draw, so the
    // generator's sequence does not depend on the mode.
    EXPECT_EQ(rng.seed(), 5u * 214013u + 2531011u);
    EXPECT_EQ(warnings.count(), 1u);
    EXPECT_TRUE(warnings.saw("invalid qualified number mode"));
}

TEST(QualifiedNumber, DrawsBetweenTheBoundsInEitherOrder) {
    // The draw of an independent model of the generator: the 15-bit step
    // scaled into [lo, hi) and truncated toward zero.
    auto model = [](uint32_t seed, float lo, float hi) {
        // Bits 16 to 30 of the new seed, a number from 0 to 32767.
        const uint32_t k = ((seed * 214013u + 2531011u) >> 16) & 0x7FFFu;
        // The largest step gives 32767 * 0.000030518, about 0.99998, so the upper bound is not
        // reached: between 3 and 10 the top is about 9.9999, which truncates to 9.
        return int32_t(lo + float(k) * 0.000030518f * (hi - lo));
    };
    bool sawLow = false, sawTop = false;
    for (uint32_t i = 0; i < 2000; ++i) {
        // Unsigned wraparound spreads the seeds over the 32-bit range, and the odd factor keeps
        // them all different.
        const uint32_t seed = i * 2654435761u;
        // Two generators with the same seed make the same draw, so any difference between the
        // swapped bounds would come from their order.
        Random a(seed), b(seed);
        const int32_t r = (QualifiedNumber{0, 10, 3}).random(a);
        EXPECT_EQ(r, (QualifiedNumber{0, 3, 10}).random(b));
        EXPECT_EQ(r, model(seed, 3.0f, 10.0f));
        EXPECT_GE(r, 3);
        EXPECT_LT(r, 10);
        sawLow |= r == 3;
        sawTop |= r == 9;
        // Negative draws truncate toward zero.
        Random c(seed);
        // Everything strictly between -1 and 1 becomes 0, where rounding down would give -1 for
        // -0.5. The value -5 itself needs a step of exactly 0.
        EXPECT_EQ((QualifiedNumber{0, -5, 5}).random(c), model(seed, -5.0f, 5.0f));
    }
    // Without this the range checks would also pass for a draw stuck in the middle; both 3 and 9
    // must have turned up.
    EXPECT_TRUE(sawLow && sawTop);
}
