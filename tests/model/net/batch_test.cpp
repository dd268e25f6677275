// Command batches: their buffer, the replay form, copies and the seed.
#include <gtest/gtest.h>

#include "tests/model/entity/entity_test_util.h"
#include "model/net/commands.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "net_test_kit.h"

using namespace net_test;

namespace {

// Tests CommandBatch as a growing buffer of a 24-byte header and 30 bytes per record, laid out as
// it is sent. numbered(n) gives each n its own actor, point and value, so a record that is lost,
// swapped or overwritten shows up in a comparison. Batches are filled by append, by copyFrom with
// a whole message, or by read from the replay form, which puts a count in front. The last test
// sends through a hosting server and looks at the header bytes.
CommandRecord numbered(uint16_t n) {
    CommandRecord r = CommandRecord::make(CommandRecord::Stop, EntityHandle(n, uint16_t(n + 1)));
    r.point = Vec3(float(n), 0.5f, -1.0f);
    r.setValue(n);
    return r;
}

TEST(CommandBatch, BufferGrowsToExactlyTheCount) {
    CommandBatch b;
    EXPECT_EQ(b.capacity(), 1u);
    // Room for one record is there from the start: 24 + 30 = 54, while size() counts only the 24
    // bytes in use.
    EXPECT_EQ(b.bufferSize(), 54u);
    EXPECT_EQ(b.size(), 24u);
    b.append(numbered(1));
    EXPECT_EQ(b.bufferSize(), 54u);
    b.append(numbered(2));
    EXPECT_EQ(b.bufferSize(), 84u);
    EXPECT_EQ(b.record(0), numbered(1));
    EXPECT_EQ(b.record(1), numbered(2));
    b.clear();
    EXPECT_EQ(b.bufferSize(), 84u);  // never shrinks

    CommandBatch full;
    for (uint16_t i = 0; i < 1000; ++i) full.append(numbered(i));
    // 24 + 1000 * 30 = 30024; one record more is refused by copyFrom in the next test.
    EXPECT_EQ(full.size(), 30024u);
}

TEST(CommandBatch, CopyFromChecksTheSize) {
    const std::string good = batchMessage(5, 7, 99, {numbered(1), numbered(2)});
    ASSERT_EQ(good.size(), 84u);
    CommandBatch b;
    ASSERT_TRUE(b.copyFrom(reinterpret_cast<const uint8_t*>(good.data()), good.size()));
    EXPECT_EQ(b.count(), 2u);
    EXPECT_EQ(b.frame(), 5u);
    EXPECT_EQ(b.nextFrame(), 7u);
    EXPECT_EQ(b.seed(), 99u);
    EXPECT_EQ(b.record(1), numbered(2));

    std::string tooMany = batchMessage(1, 3, 0);
    // Offset 12 holds the record count. The padding below makes the length agree with 1001
    // records, so only the limit on the count can refuse this message.
    tooMany.replace(12, 4, le32(1001));
    tooMany.append(size_t(1001) * 30, '\0');
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {{"one byte short", good.substr(0, good.size() - 1)},
                 {"one byte long", good + "x"},
                 {"shorter than a header", good.substr(0, 20)},
                 {"1001 records", tooMany}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandBatch t;
        EXPECT_FALSE(t.copyFrom(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()));
        // A refused message leaves no records behind, not even the whole ones at its front.
        EXPECT_EQ(t.count(), 0u);
    }
}

TEST(CommandBatch, ReplayFormRoundTripsAndTrustsTheLeadingCount) {
    CommandBatch b;
    b.append(numbered(3));
    b.append(numbered(4));
    b.setHeader(1234, 9, 7);
    const std::string written = entity_test::writtenBy([&](BOStream& o) { b.write(o); });
    ASSERT_EQ(written.size(), 4u + 84u);
    EXPECT_EQ(written.substr(0, 4), le32(2));

    auto readBack = [](const std::string& bytes, CommandBatch& into) {
        auto* file = new RamFile;
        file->open(bytes.data(), int32_t(bytes.size()));
        BIStream in(file);
        const bool ok = into.read(in);
        file->release();
        return ok;
    };
    CommandBatch back;
    ASSERT_TRUE(readBack(written, back));
    EXPECT_EQ(asString(back.data(), back.size()), asString(b.data(), b.size()));

    // The stored header says 5; the leading u32 says 1: one record is read.
    std::string oneOfThem = le32(1) + written.substr(4, 24 + 30);
    // Skips the leading u32 and changes the count inside the header, so the two counts disagree.
    oneOfThem.replace(4 + 12, 4, le32(5));
    CommandBatch one;
    ASSERT_TRUE(readBack(oneOfThem, one));
    EXPECT_EQ(one.count(), 1u);
    // The header in the buffer is corrected from 5 to 1, so data() and count() agree again.
    EXPECT_EQ(readLE32(one.data() + 12), 1u);
    EXPECT_EQ(one.record(0), numbered(3));

    CommandBatch cut;
    // One byte is missing from the second record, and the complete first one is not kept either.
    EXPECT_FALSE(readBack(written.substr(0, written.size() - 1), cut));
    EXPECT_EQ(cut.count(), 0u);
}

TEST(CommandBatch, CloneIsIndependent) {
    CommandBatch b;
    b.append(numbered(1));
    b.setHeader(5, 3, 1);
    auto copy = b.clone();
    b.setRecord(0, numbered(9));
    b.append(numbered(2));
    EXPECT_EQ(copy->count(), 1u);
    EXPECT_EQ(copy->record(0), numbered(1));
    EXPECT_EQ(copy->seed(), 5u);
    // Both batches now append a second record; with shared storage this one would replace
    // numbered(2) in b.
    copy->append(numbered(3));
    EXPECT_EQ(b.record(1), numbered(2));
}

TEST(CommandBatch, SeedFollowsTheCalendarSecond) {
    EXPECT_EQ(batchSeed(0), 7719u);
    EXPECT_EQ(batchSeed(1), 18467u);

    world_test::WorldKit kit;
    PeerNetwork* net = PeerNetwork::create();
    NetworkServer server;
    server.addNetwork(net);
    // The server holds its own reference, which keeps net usable for the checks below.
    net->release();
    server.host(String("s"), String());
    // The seed comes from this fixed clock, so both sends carry batchSeed(1), which is 18467.
    world_test::FixedClocks::wallSeconds = 1;
    CommandBatch b;
    EXPECT_TRUE(b.send(server, 1, 3));
    EXPECT_TRUE(b.send(server, 3, 5));
    ASSERT_EQ(net->sent.size(), 2u);
    for (const auto& s : net->sent) {
        SCOPED_TRACE(s.data.size());
        // The last 8 bytes are taken from the message itself, so this compares the first 16 and
        // the length of 24.
        EXPECT_EQ(s.data, le32(1) + le32(0) + le32(18467) + le32(0) + s.data.substr(16, 8));
    }
    // The next frame is stored before the batch's own frame: send(server, 3, 5) ends in 5, then 3.
    EXPECT_EQ(net->sent[1].data.substr(16), le32(5) + le32(3));
}

}  // namespace
