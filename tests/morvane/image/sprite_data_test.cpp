// Sprite queries used by entities and the map, and the editing operations.
#include <gtest/gtest.h>

#include "tests/morvane/image/sprite_test_util.h"

using namespace sprite_test;

namespace {

TEST(SpriteQueries, SequencesAreFoundByNameIgnoringCase) {
    RefPtr<Sprite> sprite = sampleSprite();
    EXPECT_EQ(sprite->findAnimation("DEFAULT"), 0);
    EXPECT_EQ(sprite->findAnimation("walk"), 1);
    EXPECT_EQ(sprite->findAnimation("run"), -1);
    // An empty name matches no sequence and gives -1, the same answer as an unknown name.
    EXPECT_EQ(sprite->findAnimation(""), -1);
    // Case stays significant outside the lookup.
    EXPECT_FALSE(String("default") == String("DEFAULT"));

    // The record keeps its name as written: a lookup for "walk" reaches it, yet the stored text is
    // "Walk".
    const AnimationRecord& walk = sprite->getAnimation(1);
    EXPECT_EQ(walk.name, "Walk");
    EXPECT_EQ(walk.animationSet, 1);
    // Past the end: one shared empty sequence, never a neighbour.
    const AnimationRecord& past = sprite->getAnimation(uint16_t(sprite->animationCount()));
    EXPECT_TRUE(past.name.isEmpty());
    EXPECT_TRUE(past.steps.empty());
    // Comparing addresses, not contents, shows that different indices past the end yield the same
    // object.
    EXPECT_EQ(&past, &sprite->getAnimation(999));
}

TEST(SpriteQueries, NamesOfSequencesAndSets) {
    RefPtr<Sprite> sprite = sampleSprite();
    // An index below zero reads as "default", while one past the end reads as "empty".
    EXPECT_EQ(sprite->animationName(-3), "default");
    EXPECT_EQ(sprite->animationName(1), "Walk");
    EXPECT_EQ(sprite->animationName(2), "empty");
    sprite->setStep("", 0, 0, 0);
    EXPECT_EQ(sprite->animationName(2), "empty");

    EXPECT_EQ(sprite->findAnimationSet("WALK"), 1);
    EXPECT_TRUE(sprite->hasAnimationSet("Stand"));
    EXPECT_FALSE(sprite->hasAnimationSet("run"));
    // Set 2 exists and set 7 does not, yet both read as "empty", so this name cannot tell a
    // missing set; animationSet() returning null can.
    EXPECT_EQ(sprite->animationSetName(2), "empty");
    EXPECT_EQ(sprite->animationSetName(7), "empty");
    EXPECT_EQ(sprite->directionCount(0), 3);
    EXPECT_EQ(sprite->directionCount(1), 2);
    EXPECT_EQ(sprite->directionCount(2), 0);
    EXPECT_EQ(sprite->directionCount(3), 0);
    EXPECT_EQ(sprite->frameCount(0), 2);
    EXPECT_EQ(sprite->frameCount(-1), 0);
    EXPECT_EQ(sprite->animationSet(3), nullptr);
    // frame() takes the frame first, then the direction. Set 0 has frames 0 to 1 and directions 0
    // to 2, so each of these calls leaves the range in one argument only and gets null.
    EXPECT_EQ(sprite->animationSet(0)->frame(2, 0), nullptr);
    EXPECT_EQ(sprite->animationSet(0)->frame(0, 3), nullptr);
    EXPECT_EQ(sprite->animationSet(0)->frame(1, -1), nullptr);
}

TEST(SpriteQueries, LayerNamesMapToIndices) {
    // Unlike sequence and set names, layer names are matched with case: "base" is 0 but "Base" is
    // -1.
    const struct {
        const char* name;
        int32_t index;
    } cases[] = {{"base", 0}, {"skin", 1}, {"hair", 2}, {"tcol", 3}, {"Base", -1}, {"", -1}, {"shadow", -1}};
    for (const auto& c : cases) EXPECT_EQ(SpriteAnimation::layerIndex(c.name), c.index) << c.name;
}

TEST(SpriteEditing, StepsAndValuesOfASequence) {
    RefPtr<Sprite> sprite(new Sprite("s"));
    EXPECT_EQ(sprite->sequenceSet(0), -1);
    // Setting a step of an unknown sequence makes it with the given set;
    // positions past the end append.
    sprite->setStep("Run", 5, 3, 2);
    ASSERT_EQ(sprite->animationCount(), 1);
    EXPECT_EQ(sprite->sequenceSet(0), 2);
    // Both spellings reach "Run". Position 9 is past the single step, so 4 is appended to give {3,
    // 4}; position 0 exists, so 7 replaces 3. The set argument 0 is ignored because the sequence
    // already exists, and its set stays 2.
    sprite->setStep("run", 9, 4, 0);
    sprite->setStep("RUN", 0, 7, 0);
    EXPECT_EQ(sprite->getAnimation(0).steps, (std::vector<int16_t>{7, 4}));
    EXPECT_EQ(sprite->sequenceSet(0), 2);

    // Inserting moves the later steps up: {7, 4} becomes {7, -5, 4}. A step whose value was not
    // set reads 0.0, as the middle one does below.
    sprite->insertStep(0, 1, -5);
    sprite->setValue(0, 0, 1.5f);
    sprite->setValue(0, 2, 2.5f);
    EXPECT_EQ(sprite->getAnimation(0).steps, (std::vector<int16_t>{7, -5, 4}));
    EXPECT_EQ(sprite->getAnimation(0).values, (std::vector<float>{1.5f, 0.0f, 2.5f}));
    EXPECT_EQ(sprite->step(0, 1), -5);
    // Steps may be negative, so a result of -1 does not by itself prove that the position is
    // missing; stepCount() gives the valid range.
    EXPECT_EQ(sprite->step(0, 3), -1);
    EXPECT_EQ(sprite->step(1, 0), -1);
    EXPECT_EQ(sprite->stepCount(0), 3);
    EXPECT_EQ(sprite->value(0, 2), 2.5f);
    EXPECT_EQ(sprite->value(0, 3), 0.0f);

    // A step and its value leave together, which keeps the two lists aligned: 7 goes with 1.5.
    sprite->removeStep(0, 0);
    EXPECT_EQ(sprite->getAnimation(0).steps, (std::vector<int16_t>{-5, 4}));
    EXPECT_EQ(sprite->getAnimation(0).values, (std::vector<float>{0.0f, 2.5f}));
    // Position 2 equals the count, one past the last step, so nothing is removed.
    sprite->removeStep(0, 2);
    EXPECT_EQ(sprite->stepCount(0), 2);

    sprite->setValues(0, 0.75f);
    EXPECT_EQ(sprite->getAnimation(0).values, (std::vector<float>{0.75f, 0.75f}));
    // setValues() fills only the steps present at the time. A step appended later starts at 0.0,
    // not 0.75.
    sprite->insertStep(0, 99, 1);
    EXPECT_EQ(sprite->getAnimation(0).steps, (std::vector<int16_t>{-5, 4, 1}));
    EXPECT_EQ(sprite->getAnimation(0).values, (std::vector<float>{0.75f, 0.75f, 0.0f}));

    sprite->removeSequence(0);
    EXPECT_EQ(sprite->animationCount(), 0);
}

TEST(SpriteEditing, SortingAndRenaming) {
    RefPtr<Sprite> sprite(new Sprite("s"));
    for (const char* name : {"walk", "Attack", "default", "Die"}) sprite->setStep(name, 0, 0, 0);
    sprite->sortSequences();
    std::vector<std::string> order;
    for (int32_t i = 0; i < sprite->animationCount(); ++i) order.push_back(sprite->animationName(i).c_str());
    // Sorting respects case, so capitals come first: "Die" precedes "default", which an order
    // ignoring case would reverse.
    EXPECT_EQ(order, (std::vector<std::string>{"Attack", "Die", "default", "walk"}));

    // A name held by another sequence is refused even in different case, since lookups could not
    // tell the two apart. A sequence may still change the case of its own name.
    EXPECT_FALSE(sprite->renameSequence(0, "WALK"));
    EXPECT_TRUE(sprite->renameSequence(0, "ATTACK"));
    EXPECT_EQ(sprite->animationName(0), "ATTACK");
    EXPECT_TRUE(sprite->renameSequence(0, "Strike"));

    RefPtr<Sprite> sets = sampleSprite();
    EXPECT_FALSE(sets->renameAnimationSet(0, "WALK"));
    EXPECT_TRUE(sets->renameAnimationSet(0, "idle"));
    EXPECT_EQ(sets->findAnimationSet("IDLE"), 0);
    EXPECT_FALSE(sets->renameAnimationSet(5, "x"));
}

TEST(SpriteEditing, AnimationSetsKeepOneReferenceEach) {
    RefPtr<Sprite> sprite(new Sprite("s"));
    RefPtr<SpriteAnimation> a(new SpriteAnimation);
    RefPtr<SpriteAnimation> b(new SpriteAnimation);
    sprite->appendAnimationSet(a.get());
    // One reference is the test's own, the other the sprite's.
    EXPECT_EQ(a->refCount(), 2);
    // With one set present, index 0 replaces it and index 1 appends; index 2 would leave a gap and
    // is refused, as is a null set.
    EXPECT_FALSE(sprite->setAnimationSet(2, b.get()));
    EXPECT_FALSE(sprite->setAnimationSet(0, nullptr));
    EXPECT_TRUE(sprite->setAnimationSet(0, b.get()));
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_EQ(b->refCount(), 2);
    EXPECT_TRUE(sprite->setAnimationSet(1, a.get()));
    EXPECT_EQ(sprite->animationSet(1), a.get());
    sprite->clear();
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_EQ(b->refCount(), 1);
}

TEST(SpriteEditing, RemovingASetTakesItsSequencesAndRenumbersTheLater) {
    RefPtr<Sprite> sprite = sampleSprite();
    sprite->setStep("Fall", 0, 0, 2);
    sprite->setStep("Stand2", 0, 0, 0);
    // This extra reference keeps the set alive past its removal, so its count can show that the
    // sprite let go.
    RefPtr<SpriteAnimation> stand = RefPtr<SpriteAnimation>::share(sprite->animationSet(0));
    sprite->removeAnimationSet(0);
    EXPECT_EQ(stand->refCount(), 1);
    // "default" and "Stand2" played set 0 and go with it. "Walk" moves from set 1 to 0 and "Fall"
    // from 2 to 1, so each still plays the set it did before.
    ASSERT_EQ(sprite->animationCount(), 2);
    EXPECT_EQ(sprite->animationName(0), "Walk");
    EXPECT_EQ(sprite->sequenceSet(0), 0);
    EXPECT_EQ(sprite->animationName(1), "Fall");
    EXPECT_EQ(sprite->sequenceSet(1), 1);
    EXPECT_EQ(sprite->animationSetName(0), "walk");
}

TEST(SpriteEditing, UnusedSetsAreDropped) {
    RefPtr<Sprite> sprite = sampleSprite();
    RefPtr<SpriteAnimation> extra(new SpriteAnimation);
    extra->setName("used");
    sprite->appendAnimationSet(extra.get());
    sprite->setStep("Use", 0, 0, 3);
    // Sets 0 and 1 are played, set 2 is not, set 3 is.
    sprite->removeUnusedAnimationSets();
    ASSERT_EQ(sprite->animationSetCount(), 3);
    EXPECT_EQ(sprite->animationSetName(2), "used");
    EXPECT_EQ(sprite->sequenceSet(sprite->findAnimation("Use")), 2);

    // Set 1 now has no sequence playing it, so the next pass drops it and "Use" moves from set 2
    // to 1.
    sprite->removeSequence(sprite->findAnimation("Walk"));
    sprite->removeUnusedAnimationSets();
    EXPECT_EQ(sprite->animationSetCount(), 2);
    EXPECT_EQ(sprite->sequenceSet(sprite->findAnimation("Use")), 1);
}

TEST(SpriteAnimationBuild, CopiesTheGeometryOnly) {
    RefPtr<SpriteAnimation> set = sampleSet("stand", 2, 3);
    // Nonzero values here make the zeros expected of the copy meaningful.
    set->setImageOffset(77);
    set->setCacheSlot(4);
    RefPtr<SpriteAnimation> copy(set->build());
    ASSERT_EQ(copy->frameCount(), 2);
    ASSERT_EQ(copy->directionCount(), 3);
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t d = 0; d < 3; ++d) {
            EXPECT_EQ(copy->frame(f, d)->extents, set->frame(f, d)->extents);
            for (const SpriteLayer& l : copy->frame(f, d)->layers) EXPECT_EQ(l.image, nullptr);
        }
    EXPECT_TRUE(copy->name().isEmpty());
    EXPECT_EQ(copy->imageOffset(), 0u);
    EXPECT_EQ(copy->cacheSlot(), 0u);
    // The copy has palette objects of its own, so changing one set's colours cannot alter the
    // other's.
    EXPECT_NE(copy->palette(0), set->palette(0));
}

TEST(SpriteAnimationLifetime, LayerImagesMayOutliveTheirSet) {
    // The images share the set's palettes; a renderer still holding an
    // image after the set is gone keeps a valid palette.
    RefPtr<ImageZAR> kept;
    {
        RefPtr<SpriteAnimation> set = sampleSet("stand", 1, 1);
        kept = RefPtr<ImageZAR>::share(set->frame(0, 0)->layers[0].image);
        // The layer and this test hold one reference each; the end of the scope destroys the set
        // and releases the layer's.
        EXPECT_EQ(kept->refCount(), 2);
    }
    EXPECT_EQ(kept->refCount(), 1);
    ASSERT_NE(kept->palette(), nullptr);
    EXPECT_EQ(kept->palette()->count(), 8u);
    EXPECT_EQ(kept->pixelAt(Point{0, 0}), layerColor(0, 1));
}

}  // namespace
