// The 30-byte command record, field by field.
#include <gtest/gtest.h>

#include "tests/model/entity/estream_test_util.h"
#include "model/net/commands.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

using estream_test::f32;
using estream_test::le16;
using estream_test::le32;

namespace {

// Writes one filled record and compares its bytes with a string put together by hand, then reads
// those bytes back and expects an equal record. The handles use the bytes 01 to 0C once each, so a
// swapped half or field shows up in the comparison.
TEST(CommandRecord, ThirtyBytesInTheirOrder) {
    CommandRecord r;
    r.type = 4;
    r.actor = EntityHandle(0x0102, 0x0304);
    r.second = EntityHandle(0x0506, 0x0708);
    r.point = Vec3(1.5f, -2.0f, 8.25f);
    r.target = EntityHandle(0x090A, 0x0B0C);
    r.flags = 0;
    // Bits 0 and 2 are set and bit 1 stays clear, which makes 5. The value sits above these three
    // bits, so 1000 gives 1000 * 8 + 5 = 8005 in the flags word.
    r.setFlag(0, true);
    r.setFlag(2, true);
    r.setValue(1000);
    EXPECT_TRUE(r.flag(0));
    EXPECT_FALSE(r.flag(1));
    EXPECT_TRUE(r.flag(2));
    EXPECT_EQ(r.value(), 1000u);
    // The same four bytes as the second handle, read as one number: its first half 0x0506 is the
    // low word, 0x0708 the high one.
    EXPECT_EQ(r.secondValue(), 0x07080506u);
    const std::string want = le16(4) + le16(0x0102) + le16(0x0304) + le16(0x0506) + le16(0x0708) + f32(1.5f) +
                             f32(-2.0f) + f32(8.25f) + le16(0x090A) + le16(0x0B0C) + le32(1000u << 3 | 5u);
    // Checks the expected string itself: 2 + 4 + 4 + 12 + 4 + 4 = 30 bytes.
    ASSERT_EQ(want.size(), size_t(CommandRecord::packedSize));
    auto* file = new StringFile;
    {
        BOStream out(file);
        r.write(out);
    }
    // The text is taken only after the block has ended the output stream, and copied before the
    // file is released.
    const std::string bytes = estream_test::bytesOf(file->str());
    file->release();
    EXPECT_EQ(bytes, want);

    auto* in = new RamFile;
    in->open(bytes.data(), int32_t(bytes.size()));
    // The stream adopts the file, so there is no release here, unlike for the StringFile above.
    BIStream stream(in, Stream::Attach::adopt);
    CommandRecord back;
    back.read(stream);
    EXPECT_FALSE(stream.fail());
    EXPECT_EQ(back, r);
    // One byte short: the stream says so.
    auto* cut = new RamFile;
    // With 29 bytes, the flags word at the end has only three of its four.
    cut->open(bytes.data(), int32_t(bytes.size() - 1));
    BIStream shortStream(cut, Stream::Attach::adopt);
    back.read(shortStream);
    EXPECT_TRUE(shortStream.fail());
}

// The handle each role reads, type by type: the layout the senders and the
// executors share.
TEST(CommandRecord, RolesReadTheirTypesFields) {
    enum Field { none, second, target };
    struct Case {
        uint16_t type;
        Field item, subject;
    };
    // Each row names the field that holds the item and the one that holds the subject; none means
    // the getter returns an empty handle.
    const Case cases[] = {
        {CommandRecord::Move, none, none},          {CommandRecord::Attack, none, second},
        {CommandRecord::PickUp, target, none},      {CommandRecord::Use, second, target},
        {CommandRecord::Drop, target, none},        {CommandRecord::Equip, target, none},
        {CommandRecord::Unequip, target, none},     {CommandRecord::Reload, target, none},
        {CommandRecord::AttackPoint, none, none},   {CommandRecord::MoveItem, second, target},
        {CommandRecord::TakeItem, second, target},  {CommandRecord::TakeAll, none, second},
        {CommandRecord::UseSkill, target, second},  {CommandRecord::Talk, none, second},
        {CommandRecord::Steal, second, target},     {CommandRecord::Plant, second, target},
        {CommandRecord::SetTimer, none, target},    {CommandRecord::SetCounter, none, target},
        {CommandRecord::SentryMode, none, none},    {CommandRecord::EndTurn, none, none},
    };
    const EntityHandle a(1, 2), b(3, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CommandRecord r = CommandRecord::make(c.type, EntityHandle(9, 9));
        r.second = a;
        r.target = b;
        const auto pick = [&](Field f) { return f == second ? a : f == target ? b : EntityHandle(); };
        EXPECT_EQ(r.item(), pick(c.item));
        EXPECT_EQ(r.subject(), pick(c.subject));
        // The setters write the same fields and nothing else.
        CommandRecord w = CommandRecord::make(c.type, EntityHandle(9, 9));
        w.setItem(a);
        w.setSubject(b);
        // For UseSkill the item a lands in target and the subject b in second. For Attack, which
        // has no item, setItem(a) must leave no trace: second is b and target stays empty.
        EXPECT_EQ(w.second, c.item == second ? a : c.subject == second ? b : EntityHandle());
        EXPECT_EQ(w.target, c.item == target ? a : c.subject == target ? b : EntityHandle());
        EXPECT_EQ(w.actor, EntityHandle(9, 9));
    }
    CommandRecord attack = CommandRecord::make(CommandRecord::Attack, EntityHandle());
    attack.setFlag(CommandRecord::noSentryBit, true);
    attack.setValue(8);
    EXPECT_TRUE(attack.keepFromSentry());
    // Neither the other flag nor the value 8 may show up as a run order.
    EXPECT_FALSE(attack.run());
    EXPECT_EQ(attack.bodyLocation(), 8u);
}

}  // namespace
