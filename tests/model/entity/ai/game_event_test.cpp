/*
 * Checks how a GameEvent is built from its name and arguments: the index the name resolves to, the
 * fields kept as given, and the time taken from the World. The clock matters at construction, so
 * the tests set or advance world.gameMs first.
 */
#include <gtest/gtest.h>

#include "model/entity/ai/game-event.h"
#include "support/warning_capture.h"
#include "brain_test_kit.h"

namespace {

class GameEventTest : public world_test::WorldTest {
protected:
    brain_test::AITableGuard table;
};

TEST_F(GameEventTest, KnownNameTakesItsRowAndTheGameClock) {
    // Larger than 32 bits can hold (4294967295), so a time narrowed on its way into the event
    // would fail the check below.
    world.gameMs = 123456789012ull;
    WarningCapture warnings;
    const GameEvent e("tookDamage", EntityHandle(3, 4), EntityHandle(5, 6), Vec3{1, 2, 3}, 1.0f);
    EXPECT_EQ(e.index, 2);
    EXPECT_STREQ(e.name.c_str(), "tookDamage");
    EXPECT_EQ(e.subject, EntityHandle(3, 4));
    EXPECT_EQ(e.other, EntityHandle(5, 6));
    EXPECT_EQ(e.position.z, 3.0f);
    EXPECT_EQ(e.value, 1.0f);
    EXPECT_EQ(e.time, 123456789012ull);
    EXPECT_EQ(warnings.count(), 0u);
}

TEST_F(GameEventTest, UnknownNameWarnsAndIsStillBuilt) {
    WarningCapture warnings;
    GameEvent e("seeUfo", EntityHandle(1, 2), EntityHandle(), Vec3{}, 0.5f);
    // An unmatched name gets -1, so an index must be checked before it is used to pick a row.
    EXPECT_EQ(e.index, -1);
    EXPECT_TRUE(warnings.saw("Unknown event created: seeUfo"));
    EXPECT_TRUE(warnings.saw("game/entity/ai/game-event"));
    EXPECT_EQ(e.subject, EntityHandle(1, 2));
    EXPECT_EQ(e.value, 0.5f);
    // set rebuilds the whole record.
    e.set("seeCorpse", EntityHandle(), EntityHandle(7, 8), Vec3{}, 1.0f);
    // The earlier -1 must not survive reuse of the same object.
    EXPECT_EQ(e.index, 1);
    EXPECT_EQ(e.other, EntityHandle(7, 8));
}

// The clock is the game's: a paused World stamps its frozen time.
TEST_F(GameEventTest, PausedWorldStampsTheFrozenClock) {
    world_test::ScriptedClient client;
    client.singleStep = 1;
    world.frame(world_test::FixedClocks::realMs += 70, &client, nullptr);
    const uint64_t before = world.gameMs;
    world.pause(true);
    // Real time moves on by 3 x 70 = 210 ms here, yet gameMs must still equal the value read
    // before the pause.
    for (int i = 0; i < 3; ++i) world.frame(world_test::FixedClocks::realMs += 70, &client, nullptr);
    const GameEvent e("hearCombat", EntityHandle(), EntityHandle(), Vec3{}, 1.0f);
    EXPECT_EQ(world.gameMs, before);
    EXPECT_EQ(e.time, before);
}

}  // namespace
