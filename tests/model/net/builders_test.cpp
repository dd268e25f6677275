// The Client's builders: the 34 bytes each sends to the server.
#include <gtest/gtest.h>

#include <functional>

#include "net_test_kit.h"

using namespace net_test;
using namespace world_test;

namespace {

// Calls the Client's builders and compares what reaches the network with messages put together by
// hand. A joined client's network keeps each message in its sent list, so a test can read the
// bytes back at once. One test spells out the bytes, a table then covers the builders through
// commandMessage, and interface events have a table of their own because they pack their fields
// differently. The last tests cover calls that must send nothing. The four handles differ in stamp
// and index, so a handle put in the wrong field is noticed.
const EntityHandle actor(7, 12), item(3, 40), other(5, 41), mine(9, 77);

// Fills the record field by field and does not use CommandRecord::make, so the expected value does
// not lean on that helper. The three handles have the same type: second comes before target, and a
// swap in a call would still compile.
CommandRecord expect(uint16_t type, EntityHandle a, EntityHandle second, EntityHandle target, uint32_t flags,
                     Vec3 point = Vec3()) {
    CommandRecord r;
    r.type = type;
    r.actor = a;
    r.second = second;
    r.target = target;
    r.flags = flags;
    r.point = point;
    return r;
}

TEST(Builders, MoveToSendsItsExactBytes) {
    JoinedClient c;
    // The key mask 0x848 is 0x800 + 0x40 + 0x08. The table below shows 0x800 giving flag bit 0 and
    // 0x48 giving bits 1 and 2, so all three together make 0b111.
    EXPECT_TRUE(c.client.sendMoveTo(actor, Vec3(1.5f, 0.0f, -2.0f), 0x848));
    ASSERT_EQ(c.net->sent.size(), 1u);
    // Little-endian: 4 bytes of message type, then the 30-byte record, with a handle's stamp ahead
    // of its index. The float 1.5 is 0x3FC00000 and so appears as 00 00 C0 3F.
    const uint8_t want[34] = {0x02, 0x00, 0x00, 0x00,                          // message 2
                              0x00, 0x00, 0x07, 0x00, 0x0C, 0x00,              // type 0, actor {7, 12}
                              0x00, 0x00, 0x00, 0x00,                          // second null
                              0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00,  // x 1.5, y 0
                              0x00, 0x00, 0x00, 0xC0,                          // z -2
                              0x00, 0x00, 0x00, 0x00,                          // target null
                              0x07, 0x00, 0x00, 0x00};                         // flags 0b111
    EXPECT_EQ(c.net->sent[0].data, asString(want, sizeof want));
    EXPECT_EQ(c.net->sent[0].to, 0u);
}

TEST(Builders, EveryBuilderFillsItsFields) {
    // sendTakeAll gets only a handle and has to ask the container for its contents, so a World
    // must exist for the lookup.
    WorldKit kit;
    // A container holding one item, for take-all.
    struct Filled : TestEntity {
        // One entry is enough to make the container count as filled; the entry itself does not
        // appear in the command.
        std::vector<EntityHandle> contents() override { return {EntityHandle(1, 1)}; }
    };
    Filled* filled = make<Filled>("filled");
    ASSERT_TRUE(filled);

    struct Case {
        const char* name;
        // Takes the client as an argument because each case runs against a new one.
        std::function<bool(Client&)> send;
        CommandRecord want;
    };
    const Vec3 p(1.0f, 2.0f, 3.0f);
    // The low three flag bits hold yes/no options and a number starts at bit 3: attack with 4 and
    // both options gives 4 * 8 + 3 = 35, drop of 5 gives 40 (0x28), and skill 11 with its option
    // gives 89. The handles do not follow the argument order everywhere. Using an item puts the
    // item in second and the thing used on in target, a timer or counter puts the mine in target,
    // and the weapon mode and weapon option commands name the item as the actor.
    const Case cases[] = {
        {"move, Ctrl and Alt", [&](Client& c) { return c.sendMoveTo(actor, p, 0x48); }, expect(0, actor, {}, {}, 0b110, p)},
        {"move, 0x800", [&](Client& c) { return c.sendMoveTo(actor, p, 0x800); }, expect(0, actor, {}, {}, 0b001, p)},
        {"stop", [&](Client& c) { return c.sendOrder(actor, 1); }, expect(1, actor, {}, {}, 0)},
        {"stand", [&](Client& c) { return c.sendOrder(actor, 10); }, expect(10, actor, {}, {}, 0)},
        {"attack", [&](Client& c) { return c.sendAttack(actor, other, true, 4, true); },
         expect(2, actor, other, {}, 4u << 3 | 3u)},
        {"count order", [&](Client& c) { return c.sendCountOrder(actor, item, 6, true); },
         expect(3, actor, {}, item, 6u << 3 | 1u)},
        {"use with an item", [&](Client& c) { return c.sendUse(actor, other, item, true); },
         expect(4, actor, item, other, 1u)},
        {"drop", [&](Client& c) { return c.sendDrop(actor, item, 5); }, expect(5, actor, {}, item, 0x28)},
        {"equip", [&](Client& c) { return c.sendEquip(actor, item, 1); }, expect(6, actor, {}, item, 1u << 3)},
        {"unequip", [&](Client& c) { return c.sendUnequip(actor, item); }, expect(7, actor, {}, item, 0)},
        {"cycle weapon mode", [&](Client& c) { return c.sendCycleWeaponMode(item, true); }, expect(12, item, {}, {}, 1)},
        {"sentry mode", [&](Client& c) { return c.sendSentryMode(actor, 2); }, expect(14, actor, {}, {}, 2u << 3)},
        {"sentry accuracy", [&](Client& c) { return c.sendSentryAccuracy(actor, 3); }, expect(15, actor, {}, {}, 3u << 3)},
        {"at point", [&](Client& c) { return c.sendAtPoint(actor, p, true); }, expect(16, actor, {}, {}, 1, p)},
        {"reload", [&](Client& c) { return c.sendReload(actor, item); }, expect(17, actor, {}, item, 0)},
        {"move item", [&](Client& c) { return c.sendMoveItem(actor, item, other, 2); },
         expect(18, actor, item, other, 2u << 3)},
        {"take item", [&](Client& c) { return c.sendTakeItem(actor, item, other, 3); },
         expect(19, actor, item, other, 3u << 3)},
        {"take all", [&](Client& c) { return c.sendTakeAll(actor, filled->selfHandle); },
         expect(20, actor, filled->selfHandle, {}, 0)},
        {"use skill", [&](Client& c) { return c.sendUseSkill(actor, other, 11, true); },
         expect(21, actor, other, {}, 11u << 3 | 1u)},
        {"talk", [&](Client& c) { return c.sendOrder22(actor, other, true); }, expect(22, actor, other, {}, 1)},
        {"steal", [&](Client& c) { return c.sendSteal(actor, item, other, 4); }, expect(23, actor, item, other, 4u << 3)},
        {"plant", [&](Client& c) { return c.sendPlant(actor, item, other, 1); }, expect(24, actor, item, other, 1u << 3)},
        {"set timer", [&](Client& c) { return c.sendSetTimer(mine, actor, 30); }, expect(25, actor, {}, mine, 30u << 3)},
        {"set counter", [&](Client& c) { return c.sendSetCounter(mine, actor, 4); }, expect(26, actor, {}, mine, 4u << 3)},
        {"weapon option", [&](Client& c) { return c.sendWeaponOption(item, true); }, expect(28, item, {}, {}, 1u << 3)},
        {"command at", [&](Client& c) { return c.sendCommandAt(16, actor, other, 1.0f, 2.0f, 3.0f); },
         expect(16, actor, other, {}, 0, p)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client per case keeps sent at exactly one message and the refusal below from
        // reaching the next case.
        JoinedClient joined;
        EXPECT_TRUE(c.send(joined.client));
        ASSERT_EQ(joined.net->sent.size(), 1u);
        // The whole message is compared, so fields a builder does not use must be zero.
        EXPECT_EQ(joined.net->sent[0].data, commandMessage(c.want));
        // A refusing network: the builder answers false.
        joined.net->refuse = true;
        EXPECT_FALSE(c.send(joined.client));
    }
}

TEST(Builders, InterfaceEventsCarryCodeArgumentAndValue) {
    // 0x00120034 has two different halves, so a value written with its halves exchanged would be
    // seen.
    const struct {
        const char* name;
        uint32_t code, argument, second;
        EntityHandle entity;
    } cases[] = {
        {"tutor box closed", 1, 0, 0, {}},
        {"movie finished", 2, 0, 0, {}},
        {"sound finished", 3, 0, 0x00120034, {}},
        {"tab right-click", 4, 0, 0, actor},
        {"dialog mode", 5, 4, 0, other},
        {"end combat", 6, 0, 0, {}},
        {"character change", 7, 64 + 3, 1, actor},
        {"squad order", 8, 2, 0, actor},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        JoinedClient c;
        EXPECT_TRUE(c.client.sendInterfaceEvent(k.code, k.argument, k.second, k.entity));
        ASSERT_EQ(c.net->sent.size(), 1u);
        // An event has a null actor. Its second value fills the 4 bytes where other commands keep
        // a handle, the entity goes in target, and the point is zero. Code and argument share the
        // flags above the low three bits: code 7 with argument 67 gives 7 + 256 * 67 = 17159,
        // shifted to 137272. A code must therefore stay below 256.
        const std::string want = le32(2) + le16(29) + le16(0) + le16(0) + le32(k.second) + f32(0.0f) + f32(0.0f) +
                                 f32(0.0f) + le16(k.entity.stamp) + le16(k.entity.index) +
                                 le32((k.code + 256 * k.argument) << 3);
        EXPECT_EQ(c.net->sent[0].data, want);
    }
}

TEST(Builders, NothingToSendAnswersFalse) {
    WorldKit kit;
    // An entity that holds nothing, the counterpart of Filled above.
    auto* emptyBox = make<TestEntity>("empty");
    ASSERT_TRUE(emptyBox);
    // One client serves all the cases, so the check after the loop covers every call together.
    JoinedClient c;
    const struct {
        const char* name;
        std::function<bool()> send;
    } cases[] = {
        {"drop 0", [&] { return c.client.sendDrop(actor, item, 0); }},
        {"move item 0", [&] { return c.client.sendMoveItem(actor, item, other, 0); }},
        {"take item 0", [&] { return c.client.sendTakeItem(actor, item, other, 0); }},
        {"steal 0", [&] { return c.client.sendSteal(actor, item, other, 0); }},
        {"plant 0", [&] { return c.client.sendPlant(actor, item, other, 0); }},
        {"take all from an empty container", [&] { return c.client.sendTakeAll(actor, emptyBox->selfHandle); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // An amount of 0 and an empty container are turned down before the network is reached, so
        // false here does not mean a failed send.
        EXPECT_FALSE(k.send());
    }
    EXPECT_TRUE(c.net->sent.empty());
}

TEST(Builders, WithoutANetworkNothingIsSent) {
    // A plain Client has no network attached, unlike JoinedClient, and the builder must answer
    // false without using one.
    Client c;
    EXPECT_FALSE(c.sendOrder(actor, 1));
}

}  // namespace
