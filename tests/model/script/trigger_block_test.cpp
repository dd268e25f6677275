// The "<Trigger>" and "<TriggerManager>" blocks: exact bytes, the older
// versions, misplaced and unknown properties, and refused blocks.
#include <gtest/gtest.h>

#include "script_test_kit.h"
#include "support/allocation_probe.h"
#include "support/warning_capture.h"

using namespace script_test;

namespace {

// Feeds hand-built bytes to Trigger and TriggerManager and compares what they read and write byte
// by byte. blockV puts together one trigger block named "door" (interval 2, next check 0.5) and
// leaves the version, the repeat byte, the version 3 string and the property sections to the test.
// Those sections are an action count with its actions, then a condition count with its conditions.
// The last test goes the other way: it writes three filled triggers, reads them back and writes
// them again.
std::string blockV(const std::string& version, bool withRepeat, const std::string& extra, const std::string& rest) {
    std::string b = header("<Trigger>", version) + str("door") + f32(2.0f) + f32(0.5f) + std::string(1, '\0');
    if (withRepeat) b += std::string(1, '\1');
    return b + extra + rest;
}

TEST(TriggerBlock, FreshTriggerAndEmptyManagerBytes) {
    Trigger t;
    // The 45 bytes are 12 of header (the tag and "4", both with their zero byte), 15 of name (4
    // for the length, 11 letters), 8 for two floats, 2 flag bytes and 8 for two zero counts. The
    // empty manager's 23 are 17 + 2 of header and a 4-byte count.
    const std::string expected = header("<Trigger>", "4") + str("description") + f32(1.0f) + f32(0.0f) +
                                 std::string(2, '\0') + u32(0) + u32(0);
    EXPECT_EQ(expected.size(), 45u);
    EXPECT_EQ(triggerBytes(t), expected);
    TriggerManager m;
    EXPECT_EQ(managerBytes(m).size(), 23u);
}

TEST(TriggerBlock, Versions) {
    struct Case {
        const char* version;
        bool repeatByte;
        std::string extra;
        bool repeat;
    };
    const Case cases[] = {
        {"1", false, "", false},
        {"2", true, "", true},
        {"3", true, str("ignored words"), true},
        {"4", true, "", true},
    };
    ConditionAlways always;
    // No actions, one condition. A reader that took the wrong number of bytes before this point
    // would get the counts wrong and miss the single condition expected below.
    const std::string rest = u32(0) + u32(1) + propertyBytes(always);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Trigger t;
        EXPECT_TRUE(readBytes(blockV(c.version, c.repeatByte, c.extra, rest), [&](BIStream& in) { return t.read(in); }));
        EXPECT_EQ(t.getName(), String("door"));
        EXPECT_EQ(t.getInterval(), 2.0f);
        EXPECT_EQ(t.nextCheck, 0.5f);
        EXPECT_EQ(t.isRepeating(), c.repeat);
        ASSERT_EQ(t.conditions.size(), 1u);
        // The mask is filled in by the read: one "Always" gives 1.
        EXPECT_EQ(t.eventMask, 1u);
    }
}

TEST(TriggerBlock, PropertiesFiledByKindAndUnknownOnesLeftOut) {
    ActionWait wait;
    ConditionNever never;
    WarningCapture warnings;
    // The wait sits in the condition section, between an unknown key and
    // "Never".
    const std::string rest = u32(0) + u32(3) + str("Mystery") + propertyBytes(never).substr(4 + 5) +
                             propertyBytes(wait) + propertyBytes(never);
    Trigger t;
    EXPECT_TRUE(readBytes(blockV("4", true, "", rest), [&](BIStream& in) { return t.read(in); }));
    ASSERT_EQ(t.actions.size(), 1u);
    EXPECT_EQ(t.actions[0]->name(), String("Wait"));
    ASSERT_EQ(t.conditions.size(), 1u);
    EXPECT_EQ(t.conditions[0]->name(), String("Never"));
    // The one warning belongs to "Mystery"; moving the wait to the actions gives none.
    EXPECT_EQ(warnings.count(), 1u);
}

TEST(TriggerBlock, RefusedManagerBlocksLeaveItEmpty) {
    TriggerManager m;
    auto good = triggerOf(props(make<ConditionAlways>(), make<ActionWait>()));
    const std::string one = triggerBytes(*good);
    std::string wrongTag = one;
    // Turns "<Trigger>" into "<trigger>", so the tag has to match in case too.
    wrongTag[1] = 't';
    const std::string head = header("<TriggerManager>", "1");
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"wrong tag in the middle", head + u32(3) + one + wrongTag + one},
        {"cut", head + u32(2) + one + one.substr(0, 30)},
        {"huge trigger count", head + u32(0xFFFFFFFFu) + one},
        {"huge action count", head + u32(1) + blockV("4", true, "", u32(0x40000000u))},
        {"huge condition count", head + u32(1) + blockV("4", true, "", u32(0) + u32(0x7FFFFFFFu))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Something to replace: the read must free it.
        m.addTrigger(triggerOf(props(make<ConditionNever>())));
        AllocationProbe probe;
        EXPECT_FALSE(readManager(m, c.bytes));
        // The counts claim up to 4294967295 entries while the block holds a few bytes, so room
        // must not be set aside from a count alone: no single allocation may reach 1048576 bytes.
        EXPECT_LT(probe.largest(), size_t(1) << 20);
        EXPECT_EQ(m.triggerCount(), 0u);
    }
    // The undamaged block reads twice over into the same manager, so a refusal does not spoil it
    // for later reads.
    EXPECT_TRUE(readManager(m, head + u32(2) + one + one));
    EXPECT_EQ(m.triggerCount(), 2u);
}

TEST(TriggerBlock, ThreeTriggersRoundTripByteForByte) {
    // The team alignment action needs a World for the names it streams, so the kit has to outlive
    // the writes and reads below.
    world_test::WorldKit kit;
    TriggerManager m;
    for (int i = 0; i < 3; ++i) {
        auto t = std::make_unique<Trigger>();
        t->setName(String(i == 0 ? "first" : i == 1 ? "second" : "third"));
        t->setRepeating(i != 1);
        t->setInterval(0.5f + float(i));
        t->nextCheck = 3.25f * float(i);
        t->fired = i == 2;
        for (const auto& proto : triggerPropertyRegistry().prototypes()) {
            auto p = proto->clone();
            if (auto* a = dynamic_cast<TriggerAction*>(p.get())) {
                a->started = i > 0;
                // A wait on the interface that was running starts again when
                // read, so only finished ones come back unchanged.
                a->finished = i > 0 && (dynamic_cast<ActionDisplayWorldText*>(a) || dynamic_cast<ActionPlayWav*>(a) ||
                                        dynamic_cast<ActionPlayBink*>(a));
                a->blocking = i == 1;
                a->nextTick = 1.5f * float(i + 1);
            }
            if (auto* v = dynamic_cast<ActionSetVariable*>(p.get())) v->variable = String("v");
            if (auto* w = dynamic_cast<ActionWait*>(p.get())) w->duration = i + 4;
            if (auto* c = dynamic_cast<ConditionTimer*>(p.get())) c->number = QualifiedNumber{2, int16_t(i), 9};
            t->addProperty(std::move(p));
        }
        m.addTrigger(std::move(t));
    }
    const std::string bytes = managerBytes(m);
    TriggerManager back;
    ASSERT_TRUE(readManager(back, bytes));
    EXPECT_EQ(back.triggerCount(), 3u);
    EXPECT_EQ(managerBytes(back), bytes);
    // A copied trigger writes the same block too.
    Trigger* first = back.getTriggers()[0];
    auto copy = first->copy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(triggerBytes(*copy), triggerBytes(*first));
}

}  // namespace
