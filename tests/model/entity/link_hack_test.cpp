// The stream test entity: its registration, its reset values, its describe
// records, its round trip and its text row.
#include <gtest/gtest.h>

#include <memory>

#include "entity_file_util.h"
#include "morvane/file/text_stream.h"

using namespace entity_file_test;

namespace {

// Drives one LinkHack entity through the uses of its stream declaration: describing, writing and
// reading back, listing columns and dumping text. Each test makes its entity through the
// registered class type, so it starts from the reset values that the first test pins. The later
// tests lean on those values: 3089 and "string test" turn up again in the records, the copy and
// the text row.
class LinkHackTest : public FileWorld {};

// create(true) also enters the entity in the World, where its selfHandle finds it, so the tests
// don't delete it. The cast is unchecked and relies on LinkHack::classType making a LinkHack.
LinkHack* newLinkHack() { return static_cast<LinkHack*>(LinkHack::classType.create(true)); }


TEST_F(LinkHackTest, RegisteredLastAndReset) {
    EntityRegistry& r = entityRegistry();
    EXPECT_EQ(r.findTypeIndex(String("LinkHack")), 39);
    EXPECT_EQ(r.classTypes[39], &LinkHack::classType);
    EXPECT_EQ(LinkHack::classType.flags(), 0);
    {
        // create(false) leaves the entity to its caller, hence the unique_ptr, which frees it at
        // the end of this block.
        std::unique_ptr<Entity> loose(LinkHack::classType.create(false));
        EXPECT_EQ(loose->selfHandle, EntityHandle()) << "not in the World";
    }

    LinkHack* e = newLinkHack();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(entity(e->selfHandle), e);
    EXPECT_EQ(e->test, 5);
    EXPECT_FALSE(e->btest);
    EXPECT_EQ(e->rtest, 4.03f);
    EXPECT_EQ(e->sttest, String("string test"));
    EXPECT_EQ(e->lsttest, String("op1"));
    EXPECT_EQ(e->sgtest.strength, 1.0f);
    EXPECT_EQ(e->sgtest.desaturation, 0.5f);
    EXPECT_EQ(e->structTest.test, 3089);
    EXPECT_EQ(e->qualifiedNumber, (QualifiedNumber{0, 1, 1}));
    EXPECT_EQ(e->player, (StreamPlayer{1, 0}));
}

TEST_F(LinkHackTest, DescribeRecords) {
    LinkHack* e = newLinkHack();
    // The expected records in declaration order, headings included. "test" comes twice: first the
    // member of structTest under the "struct" heading, then the entity's own.
    const struct {
        const char* name;
        int32_t type;
    } classView[] = {{"struct", 1}, {"test", 4},       {"lsttest", 12}, {"test", 4},     {"btest", 2},
                     {"rtest", 3},  {"testgropu", 1},  {"ctest", 6},    {"sgtest", 10},  {"sttest", 5},
                     {"sprtest", 11}, {"invtest", 9}, {"player", 16},  {"qualifiedNumber", 17}};
    EntityStream s;
    s.describe(*e, {}, 0, false);
    // Fatal, because the loop below indexes both lists by the same i.
    ASSERT_EQ(s.records.size(), std::size(classView));
    for (size_t i = 0; i < std::size(classView); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.records[i].name, String(classView[i].name));
        EXPECT_EQ(s.records[i].type, classView[i].type);
    }
    // Record 0 is the "struct" heading, so record 1 is structTest.test with its reset value.
    EXPECT_EQ(s.records[0 + 1].intValue, 3089);
    EXPECT_EQ(s.records[2].allowed.size(), 3u);
    EXPECT_EQ(s.records[2].listHeight, 100);

    // The last argument narrows the description to instance fields: 2 of the 14 records stay.
    EntityStream instance;
    instance.describe(*e, {}, 0, true);
    ASSERT_EQ(instance.records.size(), 2u);
    EXPECT_EQ(instance.records[0].name, String("test"));
    EXPECT_EQ(instance.records[1].name, String("btest"));
}

TEST_F(LinkHackTest, RoundTripRestoresEveryMember) {
    LinkHack* e = newLinkHack();
    e->sprtest = "men/guard.spr";
    e->invtest = {StreamChoice{String("Knife"), 1, 0}, StreamChoice{String("Ammo"), 2, 30}};
    e->structTest.test = -4;
    e->r2Test = Rect{1, 2, 3, 4};
    e->frameTest.translation = Vec3(5, 6, 7);
    e->frameTest.m[4] = 2.0f;
    e->qualifiedNumber = QualifiedNumber{2, -3, 9};
    e->player = StreamPlayer{0, 4};
    const std::string bytes = estream_test::written(*e);

    LinkHack fresh;
    ASSERT_TRUE(estream_test::readFrom(fresh, bytes));
    EXPECT_EQ(fresh.test, 5);
    EXPECT_FALSE(fresh.btest);
    EXPECT_EQ(fresh.rtest, 4.03f);
    EXPECT_EQ(fresh.ctest, e->ctest);
    EXPECT_EQ(fresh.sgtest, e->sgtest);
    EXPECT_EQ(fresh.sttest, String("string test"));
    EXPECT_EQ(fresh.sprtest, e->sprtest);
    EXPECT_EQ(fresh.invtest, e->invtest);
    EXPECT_EQ(fresh.lsttest, String("op1"));
    EXPECT_EQ(fresh.structTest.test, -4);
    EXPECT_EQ(fresh.r2Test.right, 3);
    EXPECT_EQ(fresh.r2Test.bottom, 4);
    EXPECT_EQ(fresh.frameTest.translation, Vec3(5, 6, 7));
    EXPECT_EQ(fresh.frameTest.m[4], 2.0f);
    EXPECT_EQ(fresh.frameTest.m[0], 0.0f);
    EXPECT_EQ(fresh.qualifiedNumber, e->qualifiedNumber);
    EXPECT_EQ(fresh.player, e->player);
    // Writing the copy again must give the same bytes, which also covers members not compared
    // above, such as the left and top of r2Test.
    EXPECT_EQ(estream_test::written(fresh), bytes);
    // "invlinks" is never written; none of the entity's own fields are.
    for (const estream_test::Key& k : estream_test::parse(bytes)) {
        EXPECT_NE(k.name, "invlinks");
        EXPECT_NE(k.name, "Display Name");
    }
}

TEST_F(LinkHackTest, TextRowIsOneLine) {
    LinkHack* e = newLinkHack();
    std::vector<bool> columns;
    EntityStream list;
    list.listColumns(*e, &columns, {}, 0);
    ASSERT_FALSE(columns.empty());
    // listColumns has sized the list; switching every column on makes the row carry all of them.
    columns.assign(columns.size(), true);
    TOStringStream text;
    EntityStream dump;
    ASSERT_TRUE(dump.dumpText(*e, &columns, text, 0, false));
    const std::string row(text.str().data(), text.str().length());
    // The first line end must also be the last two characters. "a\r\nb\r\n" would fail: found at
    // 1, while size - 2 is 4.
    EXPECT_EQ(row.find("\r\n"), row.size() - 2) << row;
    EXPECT_NE(row.find("string test"), std::string::npos) << row;
    EXPECT_NE(row.find("3089"), std::string::npos) << row;
}

}  // namespace
