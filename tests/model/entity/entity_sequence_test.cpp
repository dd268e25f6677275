// Sprite sequence programs, sequence selection, sprites, facing and the map
// box of an entity, with sprite files written at test time.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "tests/model/entity/entity_test_util.h"
#include "model/entity/usable/overlay.h"
#include "morvane/map/map_search.h"
#include "support/warning_capture.h"

using namespace entity_test;

namespace {

// The fixed clock of these tests. Think times are compared against it, so a delay of 66
// milliseconds shows as 10.066.
constexpr float now = 10.0f;

class Sequences : public ::testing::Test {
protected:
    void SetUp() override { scope.world.tickTime = now; }

    // An entity showing the sprite, its "default" one frame long.
    RecordingEntity* entityWith(const std::vector<int16_t>& program, const std::string& file = "seq.spr") {
        SpriteRecipe recipe;
        recipe.sequences = {{"default", {0}}, {"test", program}};
        scope.writeSprite(file, recipe);
        auto* e = addToWorld<RecordingEntity>();
        e->setSprite(String(file.c_str()));
        e->calls.clear();
        return e;
    }

    // What one step did: the calls it made, the frame shown, the delay to
    // the next think in milliseconds, and "rot" when the facing was redone.
    static std::string stepTrace(RecordingEntity& e, const std::function<void()>& step) {
        e.calls.clear();
        // Zero serves as the mark for "not touched". Redoing the facing stores the World's frame
        // plus one, so any other value means it ran.
        e.changedFrame = 0;
        step();
        std::string out;
        for (const std::string& c : e.calls) out += c + "; ";
        // Rounded and not truncated, because the difference of two floats near 10 can land just
        // under the whole millisecond.
        out += "f" + std::to_string(e.animationFrame) + " +" +
               std::to_string(int(std::lround((e.nextEngineThink - now) * 1000.0f)));
        if (e.changedFrame != 0) out += " rot";
        return out;
    }

    SpriteWorld scope;
};

// A step runs through the program's codes until it reaches a frame number, a wait or the end.
// Programs that would never reach a frame, or whose arguments or targets lie outside the program,
// have to end the step and neither hang nor read past the array.
TEST_F(Sequences, ProgramsAsTable) {
    struct Case {
        const char* what;
        // Values from zero up are frames and negative ones are codes. Some codes take the values
        // behind them as arguments, and these may be negative too: in -43, 1, -2, -300 the -2 is
        // data and not a wait.
        std::vector<int16_t> program;
        std::vector<std::string> steps;  // the first is the selection's own step
    };
    // Some traces. {-5, 3, 9, 4} jumps to index 3 and shows 4, so 9 is never seen. {-2, 500, 3}
    // spends a whole step on the wait: the frame stays 0, the facing is not redone, and 3 appears
    // on the next step. With {-43, 4, 5, 6, 1, -42, 2} the -43 releases 4 5 6 at once. A -42 later
    // in the same step would repeat those values, but here it comes after frame 1, in a new step,
    // and releases 0 0 0.
    const Case cases[] = {
        {"frames loop on -4", {5, 6, -4}, {"f5 +66 rot", "f6 +66 rot", "f5 +66 rot", "f6 +66 rot"}},
        {"-3 sets the delay", {-3, 100, 7}, {"f7 +100 rot", "end; f7 +100 rot"}},
        {"-2 only waits first", {-2, 500, 3}, {"f0 +500", "f3 +66 rot", "end; f3 +66 rot"}},
        {"-5 jumps to its target", {-5, 3, 9, 4}, {"f4 +66 rot"}},
        {"codes reach their operations",
         {-6, -40, -41, -44, -42, -43, 1, -2, -300, -42, -45, -7, -46, -100, 2},
         {"overlay seq4.spr test; sound -40; sound -41; sound -44; release 0 0 0; release 1 -2 -300; "
          "release 1 -2 -300; pickup; f2 +66 rot"}},
        {"a release record lasts one step", {-43, 4, 5, 6, 1, -42, 2}, {"release 4 5 6; f1 +66 rot", "release 0 0 0; f2 +66 rot"}},
        {"-4 alone never reaches a frame", {-4}, {"end; f0 +0"}},
        {"-5 to itself", {-5, 0}, {"end; f0 +0"}},
        {"jumps among codes", {-5, 2, -5, 0}, {"end; f0 +0"}},
        {"a jump past the end", {-5, 9, 1}, {"end; f0 +0"}},
        {"-3 without its argument", {-3}, {"end; f0 +0"}},
        {"-2 without its argument", {1, -2}, {"f1 +66 rot", "end; f1 +66"}},
        {"-5 without its argument", {-5}, {"end; f0 +0"}},
        {"-43 cut inside its arguments", {-43, 1, 2}, {"end; f0 +0"}},
        {"a code as the last value", {3, -40}, {"f3 +66 rot", "sound -40; end; f3 +66"}},
        {"the end is reached once per step", {7}, {"f7 +66 rot", "end; f7 +66 rot"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A sprite file is read once per name: one file per case.
        RecordingEntity* e = entityWith(c.program, "seq" + std::to_string(n++) + ".spr");
        // Zero means no think is scheduled, so the selection sets it to now. That is where the
        // "+0" of programs that end at once comes from.
        e->nextEngineThink = 0.0f;
        std::vector<std::string> got;
        // selectSequence runs the first step itself, which is why the loop below starts at 1. The
        // ASSERT leaves only the lambda, so a failed selection still shows up in the compared
        // traces.
        got.push_back(stepTrace(*e, [&] { ASSERT_TRUE(e->selectSequence(String("test"))); }));
        for (size_t i = 1; i < c.steps.size(); ++i) got.push_back(stepTrace(*e, [&] { e->stepSequence(); }));
        EXPECT_EQ(got, c.steps);
    }
}

TEST_F(Sequences, SelectionSchedulesTheFirstStepOnlyWhenIdle) {
    RecordingEntity* e = entityWith({-2, 1000, 1}, "wait.spr");
    e->nextEngineThink = 0.0f;
    // A leftover delay, such as an earlier -3 would leave. Selecting a sequence has to put it back
    // to 66.
    e->sequenceDelay = 5;
    ASSERT_TRUE(e->selectSequence(String("test")));
    EXPECT_EQ(e->sequenceDelay, 66);
    EXPECT_EQ(e->sequenceName, String("test"));
    EXPECT_EQ(e->sequenceIndex, 1);
    EXPECT_EQ(e->sequenceFrame, 1);  // on the wait's argument
    // The wait of 1000 milliseconds is counted from the World's tick time.
    EXPECT_FLOAT_EQ(e->nextEngineThink, now + 1.0f);
    // A name the sprite lacks returns false and leaves the running sequence as it is.
    EXPECT_FALSE(e->selectSequence(String("missing")));
    EXPECT_EQ(e->sequenceName, String("test"));

    // A program that ends at once leaves the schedule: idle, it is now.
    RecordingEntity* idle = entityWith({-4}, "loop.spr");
    idle->nextEngineThink = 0.0f;
    ASSERT_TRUE(idle->selectSequence(String("test")));
    EXPECT_FLOAT_EQ(idle->nextEngineThink, now);
    // With a think already pending at 50, a program that ends at once must not pull it forward to
    // now.
    idle->nextEngineThink = 50.0f;
    ASSERT_TRUE(idle->selectSequence(String("test")));
    EXPECT_FLOAT_EQ(idle->nextEngineThink, 50.0f);
}

// A program whose codes select another sequence: the step that ran inside
// the callback is the one that counts.
TEST_F(Sequences, CallbackSelectingAnotherSequenceEndsTheOuterStep) {
    // Selects a new sequence from within the outer step, so sequence name, position and frame all
    // change while that step is still running.
    struct Switcher : RecordingEntity {
        void playSoundEvent(int32_t) override { selectSequence(String("default")); }
    };
    SpriteRecipe recipe;
    // Had the outer step gone on after the first -40, it would have worked with its old program
    // and could have reached 9. The expected frame is 4, the only one in "default".
    recipe.sequences = {{"default", {4}}, {"test", {-40, -40, -40, -40, 9}}};
    scope.writeSprite("switch.spr", recipe);
    auto* e = addToWorld<Switcher>();
    e->setSprite(String("switch.spr"));
    ASSERT_TRUE(e->selectSequence(String("test")));
    EXPECT_EQ(e->sequenceName, String("default"));
    EXPECT_EQ(e->animationFrame, 4);
    EXPECT_EQ(e->sequenceFrame, 0);
}

TEST_F(Sequences, SetSequenceTriesFourNames) {
    struct Case {
        std::vector<std::string> present;
        const char* chosen;  // null: none
    };
    // The four parts are joined and tried as a whole first, then without the last, then without
    // the third, then the first two alone. "WalkPistol", "Stand" and "PistolHurt" are never
    // candidates, so the last case finds nothing although every part of the name is present.
    const Case cases[] = {
        {{"StandWalkPistolHurt", "StandWalkPistol", "StandWalkHurt", "StandWalk"}, "StandWalkPistolHurt"},
        {{"StandWalkPistol", "StandWalkHurt", "StandWalk"}, "StandWalkPistol"},
        {{"StandWalkHurt", "StandWalk"}, "StandWalkHurt"},
        {{"StandWalk", "WalkPistol"}, "StandWalk"},
        {{"Stand", "PistolHurt"}, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen ? c.chosen : "none");
        SpriteRecipe recipe;
        recipe.sequences = {{"default", {0}}};
        for (const std::string& name : c.present) recipe.sequences.push_back({name, {1}});
        const std::string file = "set" + std::to_string(n++) + ".spr";
        scope.writeSprite(file, recipe);
        auto* e = addToWorld();
        e->displayName = "Grunt";
        e->setSprite(String(file.c_str()));
        // Capturing starts after setSprite, so the count covers setSequence alone.
        WarningCapture warnings;
        const bool ok = e->setSequence(String("Stand"), String("Walk"), String("Pistol"), String("Hurt"));
        EXPECT_EQ(ok, c.chosen != nullptr);
        if (c.chosen) {
            EXPECT_EQ(e->sequenceName, String(c.chosen));
            EXPECT_EQ(warnings.count(), 0u);
        } else {
            // A failed choice keeps the sequence that setSprite had started.
            EXPECT_EQ(e->sequenceName, String("default"));
            EXPECT_TRUE(warnings.saw("Entity: Grunt: Sequence:StandWalkPistolHurt could not be set for entity:Grunt"));
        }
    }
}

TEST_F(Sequences, MissingDefaultIsReported) {
    SpriteRecipe recipe;
    recipe.sequences = {{"walk", {0}}};
    scope.writeSprite("nodefault.spr", recipe);
    auto* e = addToWorld();
    e->displayName = "Crate";
    WarningCapture warnings;
    // The missing "default" is only a warning and the sprite is still taken. selectSequence below
    // fails without a word, unlike setSequence, which reports the name it wanted.
    EXPECT_TRUE(e->setSprite(String("nodefault.spr")));
    EXPECT_TRUE(warnings.saw("Entity: Crate: No default sequence for sprite: Entity:Crate"));
    warnings.clear();
    EXPECT_FALSE(e->selectSequence(String("run")));
    EXPECT_EQ(warnings.count(), 0u);
}

TEST_F(Sequences, SetSpriteSetsOffsetsAndBox) {
    SpriteRecipe recipe;
    recipe.size[0] = 8, recipe.size[1] = 16, recipe.size[2] = 12;
    recipe.sequences = {{"walk", {3}}, {"default", {2}}};
    scope.writeSprite("box.spr", recipe);
    auto* e = addToWorld();
    // Only the lower corner matters here. setSprite keeps it and derives the upper one from the
    // sprite's size.
    e->bounds = MapBox{4, 8, -12, 0, 0, 0};
    ASSERT_TRUE(e->setSprite(String("box.spr")));
    EXPECT_EQ(e->spriteName, String("box.spr"));
    EXPECT_NE(e->spriteIndex, 0);
    // One map unit is a quarter of a world unit, so the offset is minus half the size times 0.25:
    // size 8 gives -1 and size 12 gives -1.5. Height is not centred.
    EXPECT_EQ(e->centreOffset, Vec3(-0.5f * 8 * 0.25f, 0.0f, -0.5f * 12 * 0.25f));
    // Lower corner plus size: 4 + 8 = 12, 8 + 16 = 24, -12 + 12 = 0.
    EXPECT_EQ(e->bounds, (MapBox{4, 8, -12, 12, 24, 0}));
    EXPECT_EQ(e->sequenceName, String("default"));
    EXPECT_EQ(e->sequenceIndex, 1);
    EXPECT_EQ(e->animationFrame, 2);
    // Setting a sprite does not put the entity on the map. That takes updateMapBounds.
    EXPECT_FALSE(e->isRegistered());

    const MapBox kept = e->bounds;
    // A sprite that cannot be loaded leaves index 0 but still stores the name, and the box stays
    // that of the sprite before.
    EXPECT_FALSE(e->setSprite(String("nothing.spr")));
    EXPECT_EQ(e->spriteIndex, 0);
    EXPECT_EQ(e->spriteName, String("nothing.spr"));
    EXPECT_EQ(e->bounds, kept);
}

TEST_F(Sequences, FacingPicksTheDirectionAndItsExtent) {
    struct Case {
        float degrees;
        int32_t directions;
        int8_t rotation;
    };
    // The angle is divided by the width of one direction, rounded to the nearest and wrapped. With
    // 8 directions each is 45 degrees wide: 22.4 gives 0.498 and so 0, 22.6 gives 0.502 and so 1,
    // 359 rounds to 8 and wraps to 0, and -90 counts as 270, which is 6. With a single direction
    // the answer is 0.
    const Case cases[] = {{359.0f, 8, 0}, {0.0f, 8, 0}, {90.0f, 8, 2}, {-90.0f, 8, 6},
                          {180.0f, 4, 2}, {22.4f, 8, 0}, {22.6f, 8, 1},  {100.0f, 1, 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        SpriteRecipe recipe;
        recipe.directions = c.directions;
        recipe.sets = 2;
        recipe.sequences = {{"default", {3}, 1}};
        const std::string file = "dir" + std::to_string(n++) + ".spr";
        scope.writeSprite(file, recipe);
        auto* e = addToWorld();
        // The orientation and the frame counter are set before setSprite, because that call
        // already works out the facing.
        e->orientation.setRotationY(c.degrees * std::numbers::pi_v<float> / 180.0f);
        scope.world.frames = 30;
        ASSERT_TRUE(e->setSprite(String(file.c_str())));
        EXPECT_EQ(e->animationRotation, c.rotation);
        const Rect f = frameExtent(3, c.rotation);
        // The stored extent is the frame's own rectangle moved by 3 across and 5 down, so it is
        // relative to a point inside the frame.
        EXPECT_EQ(e->spriteExtent, (Rect{f.left - 3, f.top - 5, f.right - 3, f.bottom - 5}));
        EXPECT_EQ(e->changedFrame, 31);
    }
}

TEST_F(Sequences, ExtentWithoutAFrameEntryOrASprite) {
    SpriteRecipe recipe;
    // Two frames exist, 0 and 1, while "default" asks for 7.
    recipe.frames = 2;
    recipe.sequences = {{"default", {7}}};
    scope.writeSprite("short.spr", recipe);
    auto* e = addToWorld();
    e->spriteExtent = Rect{1, 2, 3, 4};
    ASSERT_TRUE(e->setSprite(String("short.spr")));
    EXPECT_EQ(e->spriteExtent, (Rect{1, 2, 3, 4}));  // no frame 7: kept
    e->setSprite(String("gone.spr"));
    // With no sprite at all the extent is cleared, where a missing frame entry leaves the old one.
    e->updateRotation();
    EXPECT_EQ(e->spriteExtent, Rect());
}

TEST_F(Sequences, MapBoundsTruncateTowardZeroAndRegister) {
    ASSERT_TRUE(scope.world.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
    auto* e = addToWorld();
    // There is no sprite here, so the box's present size of 8, 16 and 12 is what updateMapBounds
    // carries over to the new place.
    e->bounds = MapBox{0, 0, 0, 8, 16, 12};
    e->centreOffset = Vec3(-1.0f, 0.0f, -1.5f);
    e->position = Vec3(-1.3f, 0.2f, 2.7f);
    scope.world.frames = 7;
    e->updateMapBounds();
    // (-2.3, 0.2, 1.2) x 4 = (-9.2, 0.8, 4.8)
    EXPECT_EQ(e->bounds, (MapBox{-9, 0, 4, -1, 16, 16}));
    // The footprint holds the ground plane only, in the order x0, z0, x1, z1.
    EXPECT_EQ(e->footprint[0], -9);
    EXPECT_EQ(e->footprint[1], 4);
    EXPECT_EQ(e->footprint[2], -1);
    EXPECT_EQ(e->footprint[3], 16);
    EXPECT_EQ(e->changedFrame, 8);
    // What the view compares with the World's frame to redraw it.
    EXPECT_EQ(static_cast<const MapEntity*>(e)->mapChangedFrame(), 8);
    ListCollision search;
    search.entitiesOnly = 1;
    search.box = MapBox{-20, 0, -20, 20, 20, 20};
    search.begin();
    scope.world.map.search(search);
    ASSERT_EQ(search.hits.size(), 1u);
    EXPECT_EQ(search.hits[0], static_cast<MapObjectCore*>(e));

    // A deleted entity stays where it is.
    e->deleted = 1;
    e->position = Vec3(50.0f, 0.0f, 50.0f);
    e->updateMapBounds();
    EXPECT_EQ(e->bounds.x0, -9);
    e->deleted = 0;
}

TEST_F(Sequences, OverlayPlaysAndRemovesItself) {
    SpriteRecipe recipe;
    // The overlay plays the requested name with "Overlay" appended. A plain "puff" is present too,
    // to show that it is not the one taken.
    recipe.sequences = {{"default", {0}}, {"puffOverlay", {1, -40, 2}}, {"puff", {0}}};
    scope.writeSprite("fx.spr", recipe);
    ASSERT_TRUE(scope.world.map.create(MapBox{0, 0, 0, 512, 256, 512}));
    auto* owner = addToWorld();
    Matrix3 at;
    at.translation = Vec3(10.0f, 0.0f, 12.0f);
    owner->attachOverlay(String("fx.spr"), String("puff"), at);
    EntityHandle h = owner->overlay;
    auto* overlay = dynamic_cast<Overlay*>(h.getEntity());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->attached, owner->selfHandle);
    EXPECT_TRUE(overlay->isOverlayPlaying());
    EXPECT_TRUE(overlay->isEffect());
    EXPECT_EQ(overlay->sequenceName, String("puffOverlay"));
    EXPECT_EQ(overlay->animationFrame, 1);
    EXPECT_EQ(overlay->position, Vec3(10.0f, 0.0f, 12.0f));
    EXPECT_TRUE(overlay->isRegistered());
    EXPECT_TRUE(overlay->tileFlags & 0x1);  // searches pass over it
    EXPECT_TRUE(overlay->flags & MapObjectCore::FLAG_OVERLAY);
    EXPECT_TRUE(overlay->mapFlags & 0x8);   // its owner is not alive
    EXPECT_EQ(overlay->getClassType().name(), String("Overlay"));

    // The first think passes the sound code and shows 2. The second runs off the end, and the
    // overlay then stops, leaves the map and deletes itself.
    overlay->think();
    EXPECT_EQ(overlay->animationFrame, 2);
    overlay->think();
    EXPECT_FALSE(overlay->isOverlayPlaying());
    EXPECT_TRUE(overlay->deleted);
    EXPECT_FALSE(overlay->isRegistered());
    scope.world.flushDeletes();
    EntityHandle gone = owner->overlay;
    // A stale handle answers with the World's nullEntity and not with a null pointer, so comparing
    // with nullptr would not detect it.
    EXPECT_EQ(gone.getEntity(), scope.world.nullEntity);
}

TEST_F(Sequences, OverlayWithoutItsSequenceEndsAtOnce) {
    SpriteRecipe recipe;
    recipe.sequences = {{"default", {0}}};
    scope.writeSprite("plain.spr", recipe);
    auto* owner = addToWorld();
    owner->attachOverlay(String("plain.spr"), String("spark"), Matrix3());
    // Deleted at once: its handle is stale, the entity waits for the flush.
    EntityHandle h = owner->overlay;
    EXPECT_FALSE(h.isNull());
    EXPECT_EQ(h.getEntity(), scope.world.nullEntity);
    // Fatal, because front() on an empty list is undefined. The queued entity can be read until
    // the flush below.
    ASSERT_EQ(scope.world.pendingDeletes.size(), 1u);
    Entity* overlay = scope.world.pendingDeletes.front();
    EXPECT_EQ(overlay->className, String("Overlay"));
    EXPECT_FALSE(overlay->isOverlayPlaying());
    scope.world.flushDeletes();
}

// The attach code in the program an overlay starts from: the overlay is
// not restarted from inside its own start, and one overlay is made.
TEST_F(Sequences, AttachCodeInTheOverlaysOwnDefault) {
    SpriteRecipe recipe;
    // Owner and overlay share the sprite, and setSprite starts "default" on both. The overlay
    // therefore meets the -6 itself and would attach again if nothing held it back.
    recipe.sequences = {{"default", {-6, 0}}, {"defaultOverlay", {1}}};
    scope.writeSprite("again.spr", recipe);
    ASSERT_TRUE(scope.world.map.create(MapBox{0, 0, 0, 512, 256, 512}));
    auto* owner = addToWorld();
    ASSERT_TRUE(owner->setSprite(String("again.spr")));
    EXPECT_EQ(owner->animationFrame, 0);
    EntityHandle h = owner->overlay;
    Entity* overlay = h.getEntity();
    ASSERT_NE(overlay, scope.world.nullEntity);
    EXPECT_TRUE(overlay->isOverlayPlaying());
    EXPECT_EQ(overlay->sequenceName, String("defaultOverlay"));
    EXPECT_EQ(overlay->animationFrame, 1);
    EXPECT_EQ(overlay->attached, owner->selfHandle);
    // The owner took slot 1 and the overlay slot 2. A second overlay would have moved the head of
    // the free list beyond 3.
    EXPECT_EQ(scope.world.freeHead, 3);  // slots 1 and 2 only
}

}  // namespace
