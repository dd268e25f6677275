// The statistics records: their name tables, lookups by name, the keyed
// and binary streams, and the experience table and curve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/entity/estream_test_util.h"
#include "model/core/attributes.h"
#include "morvane/file/ram_file.h"
#include "rules_test_util.h"
#include "support/warning_capture.h"

using namespace rules_test;
namespace et = estream_test;

namespace {

// Taking the table by reference to an array lets the compiler deduce its length, so a comparison
// covers every entry and also fails on one too many.
template <size_t N>
std::vector<std::string> list(const char* const (&names)[N]) {
    return std::vector<std::string>(names, names + N);
}

// A name's position is the index of its field, and the binary record stores the values in that
// order too. Inserting or moving a name would silently give stored values to the wrong fields.
TEST(Attributes, NameTablesHoldEveryFieldInOrder) {
    EXPECT_EQ(list(Stats::names), (std::vector<std::string>{"strength", "perception", "endurance", "charisma",
                                                            "intelligence", "agility", "luck"}));
    EXPECT_EQ(list(Traits::names),
              (std::vector<std::string>{"experience", "skillPoints", "tagsAvailable", "statsAvailable", "perksToTake",
                                        "rank", "reputation", "age", "sex", "race"}));
    // ASSERT rather than EXPECT for the sizes, since the lines after them index into the table and
    // would read past the end of a shorter one.
    ASSERT_EQ(std::size(Derived::names), 24u);
    EXPECT_STREQ(Derived::names[0], "maxHitPoints");
    // This spelling is the key that lookups compare against, so correcting it would break every
    // lookup by this name.
    EXPECT_STREQ(Derived::names[18], "camoflage");
    EXPECT_STREQ(Derived::names[23], "levelsPerPerk");
    ASSERT_EQ(std::size(Skills::names), 18u);
    // The tag names run parallel to the skill names: the same index and the same word with "tg" in
    // front.
    for (size_t i = 0; i < 18; ++i) EXPECT_EQ(std::string(Skills::tagNames[i]), "tg" + std::string(Skills::names[i]));
    EXPECT_STREQ(Skills::names[17], "outdoorsman");
    ASSERT_EQ(std::size(OTraits::names), 36u);
    for (int i : {16, 20, 26, 30, 31}) EXPECT_STREQ(OTraits::names[i], "Hullo") << i;
    EXPECT_STREQ(OTraits::names[27], "Human");
    EXPECT_STREQ(OTraits::names[32], "Dog");
    EXPECT_STREQ(OTraits::names[35], "doHthEvade");
    ASSERT_EQ(std::size(Perks::names), 98u);
    EXPECT_STREQ(Perks::names[97], "wayOfTheFruit");
    ASSERT_EQ(std::size(Chems::names), 11u);
    EXPECT_STREQ(Chems::names[10], "drunk");
    EXPECT_EQ(list(ActorStatus::names), (std::vector<std::string>{"hitPoints", "bandageLevel", "actionPoints",
                                                                  "radPoints", "radLevel", "poisonPoints",
                                                                  "poisonLevel"}));
}

TEST(Attributes, LookupsByNameAnswerZeroOrMinusOneForUnknownNames) {
    Attributes a = filled();
    EXPECT_EQ(Stats::indexOf("luck"), 6);
    EXPECT_EQ(Stats::indexOf("Luck"), -1);  // exact comparison
    EXPECT_EQ(a.stats.value("luck"), a.stats[Stats::luck]);
    // An unknown name gives 0, the same as a real value of 0. Callers that must tell them apart
    // have to ask indexOf, which gives -1.
    EXPECT_EQ(a.stats.value("armourClass"), 0);
    const Attributes before = a;
    // Writes to unknown names are dropped without an error; the image below shows that no field
    // changed.
    a.stats.setValue("nothing", 5);
    a.skills.setValue("nothing", 5);
    a.skills.setTagged("nothing", true);
    EXPECT_EQ(image(a), image(before));

    EXPECT_EQ(Skills::indexOf("outdoorsman"), 17);
    EXPECT_EQ(Traits::indexOf("race"), 9);
    EXPECT_EQ(Derived::indexOf("camoflage"), 18);
    EXPECT_EQ(Perks::indexOf("swiftLearner"), Perks::swiftLearner);
    EXPECT_EQ(Perks::indexOf("unknown"), -1);
    EXPECT_EQ(Chems::indexOf("overdose"), 9);
    // Several flags share this name, and the search stops at the first, index 16.
    EXPECT_EQ(OTraits::indexOf("Hullo"), 16);
    EXPECT_EQ(a.perks.value("unknown"), 0);

    a.skills.setTagged("steal", true);
    EXPECT_TRUE(a.skills.isTagged("steal"));
    a.skills.setTagged("steal", false);
    EXPECT_FALSE(a.skills.isTagged("steal"));

    // Callers must test for nullptr before they use a row, as an index outside 0 to 97 has none.
    EXPECT_EQ(Perks::row(-1), nullptr);
    EXPECT_EQ(Perks::row(98), nullptr);
    EXPECT_STREQ(Perks::row(97)->name, "wayOfTheFruit");
}

// One name is taken from each of the five groups. The images are compared whole, so a value added
// to a second group as well would fail.
TEST(Attributes, AddNamedSearchesStatsSkillsTraitsDerivedChems) {
    Attributes a;
    a.addNamed("luck", 3);
    a.addNamed("steal", 4);
    a.addNamed("experience", 5);
    a.addNamed("maxHitPoints", 6);
    a.addNamed("drunk", 7);
    Attributes expected;
    expected.stats[Stats::luck] = 3;
    expected.skills[Skills::steal] = 4;
    expected.traits[Traits::experience] = 5;
    expected.derived[Derived::maxHitPoints] = 6;
    expected.chems[Chems::drunk] = 7;
    EXPECT_EQ(image(a), image(expected));
    a.addNamed("armourClass", 9);  // no such value: the derived one is armorClass
    a.addNamed("awareness", 9);    // perk ranks are not addressed by name
    EXPECT_EQ(image(a), image(expected));
}

// setNamed writes to every flag that carries the name, unlike indexOf, which finds only the first.
// The optional traits share a budget of two picks.
TEST(Attributes, HulloSetsEveryUnnamedFlagAndPicksCountChoices) {
    OTraits t;
    EXPECT_EQ(t.picksLeft(), 2);
    t.setNamed("Hullo", 1);
    for (int32_t i = 0; i < OTraits::count; ++i)
        EXPECT_EQ(t[i], (i >= 16 && i <= 26) || i == 30 || i == 31 ? 1 : 0) << i;
    EXPECT_EQ(t.picksLeft(), 2 - 11);  // flags 16-26 count, 30 and 31 do not
    OTraits u;
    u.setNamed("jinxed", 1);
    // Human is a race flag and uses up no pick, so only jinxed lowers the count from 2 to 1.
    u.setNamed("Human", 1);
    EXPECT_EQ(u.value("jinxed"), 1);
    EXPECT_EQ(u.picksLeft(), 1);
    u.setNamed("Critter", 1);  // a trait type without a flag
    EXPECT_EQ(u.value("Critter"), 0);
}

// The difference is what one has less what one needs, with negative inputs raised to 0 first.
// Perception -3 against 2 is thus 0 - 2 = -2 and not -5.
TEST(Attributes, DifferencesNegativesAndScreenQuery) {
    Stats have, need, d;
    have[Stats::strength] = 4;
    need[Stats::strength] = 6;
    have[Stats::perception] = -3;  // counts as 0
    need[Stats::perception] = 2;
    have[Stats::luck] = 9;
    need[Stats::luck] = -5;  // counts as 0
    Stats::difference(d, have, need);
    EXPECT_EQ(d[Stats::strength], -2);
    EXPECT_EQ(d[Stats::perception], -2);
    EXPECT_EQ(d[Stats::luck], 9);
    std::vector<NamedValue> shortfalls;
    // Only entries below zero are listed, in table order; luck at 9 is left out.
    Stats::negativeEntries(d, shortfalls);
    EXPECT_EQ(shortfalls,
              (std::vector<NamedValue>{{String("strength"), -2}, {String("perception"), -2}}));
    // The answer is -1 both for different blocks and for a block against itself, so it cannot be
    // used to test for equality.
    EXPECT_EQ(Stats::screenCompare(have, need), -1);
    EXPECT_EQ(Stats::screenCompare(have, have), -1);

    Skills s;
    // All skills go from 5 to 10 by the addition and then to -5 after three subtractions, which
    // makes all 18 of them shortfalls.
    s.addToAll(5);
    // If add and subtract touched the tags, this one would go from 1 to 2 and end at -1.
    s.tags[3] = 1;
    Skills t = s;
    t.add(s);
    EXPECT_EQ(t[Skills::barter], 10);
    t.subtract(s);
    t.subtract(s);
    t.subtract(s);
    std::vector<NamedValue> neg;
    Skills::negativeEntries(t, neg);
    EXPECT_EQ(neg.size(), 18u);
    EXPECT_EQ(t.tags[3], 1);  // values only
}

TEST(Attributes, ActorStatusByName) {
    ActorStatus s;
    s.add("actionPoints", 2.75f);
    s.add("hitPoints", 7.9f);  // integer fields take the truncated amount
    // Truncation goes towards zero, so -2.5 becomes -2, where rounding down would give -3.
    s.add("radLevel", -2.5f);
    // An unknown name is ignored when adding and reads as 0 afterwards.
    s.add("unknown", 4.0f);
    EXPECT_EQ(s.value("actionPoints"), 2.75);
    EXPECT_EQ(s.value("hitPoints"), 7.0);
    EXPECT_EQ(s.value("radLevel"), -2.0);
    EXPECT_EQ(s.value("unknown"), 0.0);
    std::vector<String> names;
    ActorStatus::fieldNames(names);
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[2], "actionPoints");
}

// ---------------------------------------------------------------------------
// Streams

// Every record of the describe mode: name and the value shown.
std::vector<std::pair<std::string, std::string>> described(Attributes& a) {
    // Describing fills s.records instead of writing bytes, one entry for each field the editor
    // would show.
    EntityStream s;
    s.describe(a, {}, 0, false);
    std::vector<std::pair<std::string, std::string>> out;
    for (const EntityStreamField& r : s.records) {
        std::string value;
        // Each record type keeps its value in a different member. Types other than these three
        // carry no value of their own to compare and are skipped.
        if (r.type == RecordCheckBox) value = std::to_string(r.flag);
        else if (r.type == RecordInt) value = std::to_string(r.intValue);
        else if (r.type == RecordChoice) value = r.choice.c_str();
        else continue;
        out.emplace_back(r.name.c_str(), value);
    }
    return out;
}

TEST(AttributesStream, ANewRecordShowsTemporaryEffectOneAndEveryOtherValueZero) {
    Attributes a;
    // The part counts are not simply the field counts: traits give 9 because race is no stream
    // field, and skills give 36, a value and a tag for each of the 18.
    const auto fields = described(a);
    // The three own values, 7 + 9 + 24 + 36 + 36 + 98 + 11 part values, and
    // "sex" as a choice.
    EXPECT_EQ(fields.size(), 3u + 7 + 9 + 24 + 36 + 36 + 98 + 11);
    for (const auto& [name, value] : fields) {
        if (name == "Temporary Effect") { EXPECT_EQ(value, "1"); }
        else if (name == "sex") { EXPECT_EQ(value, "male"); }
        else { EXPECT_EQ(value, "0") << name; }
        // Race must not appear at all, and "Binary" belongs to saved games only, as the count of
        // four own values in the saved game test shows.
        EXPECT_NE(name, "race");
        EXPECT_NE(name, "Binary");
    }
}

TEST(AttributesStream, KeyedRoundTripWithoutTheSavedGameFlag) {
    SavedGameScope missions(false);
    Attributes a = filled();
    // Sex travels as text, so it needs a value that has one; others would come back changed and
    // the images would differ.
    a.traits[Traits::sex] = 2;
    a.traits[Traits::race] = 0;  // race is no stream field
    // These flags share the single key "Hullo", and reading it sets them all. Only a block with
    // all of them set can come back the same.
    for (int i : {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 30, 31}) a.oTraits[i] = 1;
    const std::string bytes = et::written(a);
    // Without the saved game flag the parts are written as separate keys and the binary marker is
    // left out.
    EXPECT_EQ(et::find(et::parse(bytes), "Binary"), nullptr);
    Attributes b;
    b.temporaryEffect = true;
    ASSERT_TRUE(et::readFrom(b, bytes));
    EXPECT_EQ(image(b), image(a));
}

TEST(AttributesStream, RaceIsNoKeyAndSexTravelsAsText) {
    Traits t;
    t[Traits::race] = 5;
    t[Traits::sex] = 1;
    const std::string bytes = et::written(t);
    const auto keys = et::parse(bytes);
    EXPECT_EQ(et::find(keys, "race"), nullptr);
    const et::Key* sex = et::find(keys, "sex");
    // Stops the test here, as the next lines read through the pointer.
    ASSERT_NE(sex, nullptr);
    EXPECT_EQ(sex->kind, KindChoice);
    EXPECT_NE(sex->data.find("female"), std::string::npos);

    struct Case {
        const char* text;  // nullptr: the key is missing
        int32_t before;
        int32_t after;
    };
    // Text that is not recognised leaves the old value, 2 in the fourth row, while a missing key
    // sets the default 0. The two cases must not be confused.
    const Case cases[] = {
        {"female", 0, 1}, {"androgynous", 1, 2}, {"male", 7, 0}, {"other", 2, 2}, {nullptr, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(missing)");
        std::vector<et::Key> record{et::emptyBlob()};
        // The key goes in front, because the empty blob closes the record.
        if (c.text) record.insert(record.begin(), et::key("sex", KindChoice, et::str(c.text)));
        Traits r;
        r[Traits::sex] = c.before;
        // Race has to survive reading, whether or not the sex key is there, since the stream knows
        // nothing of it.
        r[Traits::race] = 3;
        ASSERT_TRUE(et::readFrom(r, et::record(record)));
        EXPECT_EQ(r[Traits::sex], c.after);
        EXPECT_EQ(r[Traits::race], 3);
    }
    // Out of range, sex is shown and written as "male".
    Traits seven;
    seven[Traits::sex] = 7;
    EntityStream s;
    s.describe(seven, {}, 0, false);
    bool shown = false;
    for (const EntityStreamField& r : s.records)
        if (r.name == "sex") shown = r.choice == "male";
    EXPECT_TRUE(shown);
    // A value equal to the default is not written. An odd sex of 7 therefore leaves no key and
    // comes back as 0.
    EXPECT_EQ(et::find(et::parse(et::written(seven)), "sex"), nullptr);  // the default text
    EXPECT_EQ(seven[Traits::sex], 7);                                     // writing changed nothing
}

// A part that stores no field takes its defaults without its schema
// running; it must end as the schema would leave it, the race kept.
TEST(AttributesStream, APartWithoutKeysReadsAsItsSchemaWould) {
    // The two records carry the same information, none, but take different paths: this one lets
    // the part use its defaults directly, and the one with the unknown key forces the full schema.
    const std::string noField = et::record({et::emptyBlob()});
    // A key no field reads makes the schema run.
    const std::string unknownKey = et::record({et::key("unknown", KindInt, et::le32(5)), et::emptyBlob()});
    // The parts are listed by hand, in record order; a new part would have to be added here to be
    // covered.
    auto parts = [](Attributes& a) {
        return std::vector<EntityStreamStruct*>{&a.stats, &a.traits, &a.derived, &a.skills,
                                                &a.oTraits, &a.perks, &a.chems};
    };
    // Both blocks start with the same non-default contents, so a field that one of the paths
    // forgets to reset shows up as a difference.
    Attributes fast = filled(), schema = filled();
    fast.traits[Traits::sex] = schema.traits[Traits::sex] = 2;
    for (EntityStreamStruct* part : parts(fast)) ASSERT_TRUE(et::readFrom(*part, noField));
    for (EntityStreamStruct* part : parts(schema)) ASSERT_TRUE(et::readFrom(*part, unknownKey));
    EXPECT_EQ(image(fast), image(schema));
    EXPECT_EQ(fast.traits[Traits::race], filled().traits[Traits::race]);
    EXPECT_EQ(fast.stats[Stats::luck], 0);
    for (EntityStreamStruct* part : parts(fast)) EXPECT_TRUE(part->readDefaults());

    // Nested in a whole record, as a default record writes them.
    SavedGameScope missions(false);
    Attributes nested = filled();
    nested.traits[Traits::sex] = 2;
    Attributes defaults;
    ASSERT_TRUE(et::readFrom(nested, et::written(defaults)));
    // The loop above reset the seven parts only. The record's three own values are set by hand to
    // what a default record gives, before the whole blocks are compared.
    schema.temporaryEffect = true;
    schema.goneUpLevel = false;
    schema.levSincePerk = 0;
    EXPECT_EQ(image(nested), image(schema));
}

TEST(AttributesStream, HulloFlagsShareOneKey) {
    OTraits t;
    // One flag out of the group is enough to write the key, and reading that key then sets the
    // whole group. This is why the block does not come back as it was written.
    t[OTraits::race17] = 1;
    const auto keys = et::parse(et::written(t));
    int hullo = 0;
    // The bool counts as 0 or 1, so hullo ends as the number of keys with that name.
    for (const et::Key& k : keys) hullo += k.name == "Hullo";
    EXPECT_EQ(hullo, 1);
    OTraits back;
    WarningCapture warnings;
    ASSERT_TRUE(et::readFrom(back, et::written(t)));
    EXPECT_EQ(warnings.count(), 0u);
    for (int32_t i = 0; i < OTraits::count; ++i)
        EXPECT_EQ(back[i], (i >= 16 && i <= 26) || i == 30 || i == 31 ? 1 : 0) << i;
}

// With the saved game flag on, the parts go into the blob as one packed record, and the key
// "Binary" tells the reader to expect it.
TEST(AttributesStream, SavedGamesCarryTheBinaryRecord) {
    SavedGameScope saving;
    Attributes a = filled();
    const std::string bytes = et::written(a);
    const auto keys = et::parse(bytes);
    const et::Key* binary = et::find(keys, "Binary");
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->data, std::string(1, '\1'));
    for (const char* part : {"Stats", "Traits", "DerivedStats", "Skills", "OTraits", "Perks", "Chems"})
        EXPECT_EQ(et::find(keys, part), nullptr) << part;
    const et::Key* blob = et::find(keys, "esbin");
    ASSERT_NE(blob, nullptr);
    // The packed record starts after the first four bytes of the blob's data.
    const std::string record = blob->data.substr(4);
    ASSERT_EQ(record.size(), 12u + Attributes::recordSize);
    // The header is the tag with its NUL, 10 bytes, and the version "2" with its own, 12 in all.
    // The literal is split because "\02" would be read as a single octal escape, and the length is
    // given because of the embedded NULs.
    EXPECT_EQ(record.substr(0, 12), std::string("<attribs>\0" "2\0", 12));
    // Little-endian values in part order: strength first, then perception.
    EXPECT_EQ(record.substr(12, 8), et::le32(uint32_t(a.stats[0])) + et::le32(uint32_t(a.stats[1])));

    Attributes b;
    ASSERT_TRUE(et::readFrom(b, bytes));
    EXPECT_EQ(image(b), image(a));

    // The part records are shown in the editor all the same.
    EXPECT_EQ(described(a).size(), 4u + 7 + 9 + 24 + 36 + 36 + 98 + 11);
}

TEST(AttributesStream, SavedGameReaderTakesKeyedRecordsWrittenWithoutTheFlag) {
    Attributes a = filled();
    for (uint8_t& f : a.oTraits.flags) f = 0;  // no shared keys to collapse
    // Sex 1 has a text of its own, "female", and so survives the keyed form.
    a.traits[Traits::sex] = 1;
    a.traits[Traits::race] = 0;  // no stream field
    std::string bytes;
    {
        // The inner scope switches the flag off for the writing alone. It has to end before the
        // reading, which runs with the flag on and must still accept keyed parts.
        SavedGameScope missions(false);
        bytes = et::written(a);
    }
    SavedGameScope saving;
    Attributes b;
    ASSERT_TRUE(et::readFrom(b, bytes));
    EXPECT_EQ(image(b), image(a));
}

// A record's bytes as BIStream reads them.
void readRecordFrom(Attributes& a, const std::string& bytes, bool* failed = nullptr) {
    // The stream adopts the file and deletes it, so there is no delete here, and a second owner
    // would free it twice.
    auto* file = new RamFile;
    file->open(bytes.data(), int32_t(bytes.size()));
    BIStream in(file, Stream::Attach::adopt);
    a.readRecord(in);
    // Asked before the function returns, because the stream and its state are gone after that.
    if (failed) *failed = in.fail();
}

std::string recordBytes(const Attributes& a) {
    // An image begins with the 12 header bytes and the packed record; what follows is cut off, as
    // readRecord does not expect it.
    const std::string i = image(a);
    return i.substr(0, 12 + Attributes::recordSize);
}

TEST(AttributesRecord, VersionOneHasNoTagBytes) {
    const Attributes source = filled(100);
    std::string v2 = recordBytes(source);
    // Version 1: the header's version and no tag bytes after the skills.
    const size_t tagsAt = 12 + 28 + 40 + 96 + 72;
    // The offset is the header plus four bytes for each of 7 statistics, 10 traits, 24 derived
    // values and 18 skills, 248 in all. The 18 tag bytes after it are cut out, so the flags follow
    // the skills directly.
    std::string v1 = v2.substr(0, tagsAt) + v2.substr(tagsAt + 18);
    // The version digit comes right after the 10 bytes of the tag.
    v1[10] = '1';
    Attributes target = filled(5000);
    // Set to 1 beforehand, so the check below can tell tags left alone from tags that were cleared
    // or filled with the bytes that follow.
    for (uint8_t& t : target.skills.tags) t = 1;
    bool failed = true;
    readRecordFrom(target, v1, &failed);
    EXPECT_FALSE(failed);
    for (uint8_t t : target.skills.tags) EXPECT_EQ(t, 1);
    for (int32_t i = 0; i < OTraits::count; ++i) EXPECT_EQ(target.oTraits[i], source.oTraits[i]) << i;
    // The chems come last in the record. If the reader had skipped the tag bytes anyway, this
    // value would be shifted.
    EXPECT_EQ(target.chems[Chems::drunk], source.chems[Chems::drunk]);
}

TEST(AttributesRecord, WrongTagEmptyInputAndShortRecords) {
    const Attributes source = filled(100);
    const std::string bytes = recordBytes(source);
    const Attributes old = filled(9000);

    std::string wrong = bytes;
    // Changes one letter of the tag to upper case; the comparison is exact, and a record with
    // another tag is not read at all.
    wrong[1] = 'A';
    Attributes a = old;
    readRecordFrom(a, wrong);
    EXPECT_EQ(image(a), image(old));

    bool failed = true;
    // No bytes at all counts as nothing to read, not as a failure, and the block keeps its
    // contents.
    readRecordFrom(a, std::string(), &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(image(a), image(old));

    // Cut inside the third trait: the statistics and two traits are read.
    Attributes b = old;
    // That is 50 bytes: the header, seven statistics, two traits and half of the third. The
    // incomplete value must not be stored, so traits from index 2 on keep their old contents.
    readRecordFrom(b, bytes.substr(0, 12 + 28 + 8 + 2), &failed);
    EXPECT_TRUE(failed);
    for (int32_t i = 0; i < Stats::count; ++i) EXPECT_EQ(b.stats[i], source.stats[i]);
    EXPECT_EQ(b.traits[0], source.traits[0]);
    EXPECT_EQ(b.traits[1], source.traits[1]);
    for (int32_t i = 2; i < Traits::count; ++i) EXPECT_EQ(b.traits[i], old.traits[i]) << i;
    EXPECT_EQ(b.chems[0], old.chems[0]);

    // Every cut point: fails short of the end, never reads past the bytes.
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        // The cuts start at 1, since empty input is no failure. A fresh copy each time keeps one
        // short read from affecting the next.
        Attributes c = old;
        readRecordFrom(c, bytes.substr(0, cut), &failed);
        EXPECT_TRUE(failed) << cut;
    }
}

// ---------------------------------------------------------------------------
// Experience

TEST(Experience, LevelsFromTheTableAndTheCurve) {
    struct Case {
        int64_t experience;
        int32_t level;
    };
    // The rows sit on both sides of the thresholds: 999 is still level 1 and 1000 is level 2.
    // Negative experience gives level 0, and from 410000000 on the level stays at 50, even for the
    // largest 64-bit value.
    const Case cases[] = {
        {-1, 0},          {0, 1},           {999, 1},         {1000, 2},        {169999, 14},
        {170000, 15},     {209999, 15},     {210000, 16},     {212500, 16},     {259999, 16},
        {260000, 17},     {329999, 17},     {330000, 18},     {410000, 19},     {1000000000000, 50},
        {INT64_MAX, 50},  {409999999, 49},  {410000000, 50},  {2147483647, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.experience);
        EXPECT_EQ(Traits::levelForExperience(c.experience), c.level);
    }
}

TEST(Experience, ExperienceForEachLevel) {
    struct Case {
        int32_t level;
        int32_t experience;
    };
    // Level 1 and anything below it need no experience. For very high levels the amount stops at
    // INT32_MAX instead of overflowing, although no experience leads to a level above 50.
    const Case cases[] = {
        {-3, 0},          {0, 0},           {1, 0},           {2, 1000},        {15, 170000},
        {16, 210000},     {17, 260000},     {18, 330000},     {19, 410000},     {50, 410000000},
        {200, INT32_MAX}, {INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(Traits::experienceForLevel(c.level), c.experience);
    }
    // The level of the experience a level needs is that level.
    for (int32_t level = 1; level <= 50; ++level)
        EXPECT_EQ(Traits::levelForExperience(Traits::experienceForLevel(level)), level) << level;
}

}  // namespace
