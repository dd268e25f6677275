// The entity's keyed record: what it writes, how reading it places the
// entity, keeps attached pairs and restarts the sprite.
#include <gtest/gtest.h>

#include <numbers>

#include "tests/model/entity/entity_test_util.h"
#include "tests/model/entity/estream_test_util.h"
#include "morvane/file/ram_file.h"
#include "morvane/map/map_search.h"

using namespace entity_test;
using estream_test::find;
using estream_test::Key;
using estream_test::le32;
using estream_test::parse;

namespace {

// The check sits inside the lambda, so a failed write is reported while the bytes written so far
// are still returned.
std::string recordOf(Entity& e) {
    return writtenBy([&](BOStream& out) { EXPECT_TRUE(e.writeStream(out)); });
}

// Reads over an entity that already exists, so whatever it held before the call is either replaced
// or reset.
bool readInto(Entity& e, const std::string& bytes) {
    auto* file = new RamFile;
    file->open(bytes.data(), int32_t(bytes.size()));
    BIStream in(file, Stream::Attach::adopt);
    return EntityStream::readBinary(e, in, false);
}

class EntityRecord : public ::testing::Test {
protected:
    SpriteWorld scope;
};

TEST_F(EntityRecord, FreshEntityWritesFiveKeys) {
    // Made outside the World, so it holds no slot and is freed with a plain delete.
    Entity* e = Entity::construct();
    const std::string bytes = recordOf(*e);
    EXPECT_EQ(bytes.size(), 130u);
    const std::vector<Key> keys = parse(bytes);
    std::vector<std::string> names;
    for (const Key& k : keys) names.push_back(k.name);
    // Fields that still have their default are left out of a record. These five are written even
    // for a fresh entity, and the two links are then four zero bytes each.
    EXPECT_EQ(names, (std::vector<std::string>{"Display Name", "Item Type", "Attached", "Trap", "esbin"}));
    // Has to be fatal, as the lines below index up to keys[4].
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0].kind, KindText);
    EXPECT_EQ(keys[1].kind, KindText);
    for (int i : {2, 3}) {
        EXPECT_EQ(keys[size_t(i)].kind, KindLink);
        EXPECT_EQ(keys[size_t(i)].data, std::string(4, '\0'));
    }
    EXPECT_EQ(keys[4].kind, KindStruct);
    delete e;
}

TEST_F(EntityRecord, WriteStreamAnswersWhatTheStreamDid) {
    Entity* e = addToWorld();
    // Constant memory that the file cannot write to, so the failure has to travel from the stream
    // up to the return value.
    const char readOnly[64] = {};
    auto* file = new RamFile;
    file->open(readOnly, int32_t(sizeof readOnly));
    BOStream out(file, Stream::Attach::adopt);
    EXPECT_FALSE(e->writeStream(out));
}

TEST_F(EntityRecord, DefaultsOfAnEmptyRecord) {
    Entity* e = addToWorld();
    // Values that differ from the defaults, to show that a key missing from the record resets its
    // field and does not leave the old value standing.
    e->displayName = "x";
    e->itemType = "y";
    e->name = "z";
    ASSERT_TRUE(readInto(*e, estream_test::record({estream_test::emptyBlob()})));
    EXPECT_EQ(e->displayName, String("Object"));
    EXPECT_EQ(e->itemType, String("None"));
    EXPECT_EQ(e->name, String("No Name"));
    EXPECT_EQ(e->sequenceDelay, 66);
    EXPECT_TRUE(e->attached.isNull());
}

TEST_F(EntityRecord, FieldsTravelAndComeBack) {
    Entity* e = addToWorld();
    e->displayName = "Crate";
    e->name = "crate_01";
    e->itemType = "Wood";
    e->tagName = "loot";
    // The fields get values other than their defaults, since a default would be left out of the
    // record and prove nothing about the trip.
    e->broken = 1;
    e->playerIndex = 3;
    e->tileFlags = 0x120;
    e->spriteExtent = Rect{-4, -9, 5, 2};
    e->sequenceIndex = 2, e->sequenceFrame = 3, e->sequenceDelay = 40, e->animationFrame = 5;
    e->animationRotation = 6;
    e->colourLayers[2] = ColourLayer{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    e->nextEngineThink = 12.5f;
    // The 64-bit time travels as two 32-bit keys. This value gives 7 in the low half and 5 in the
    // high one, so swapped halves would show.
    e->nextGameThink = 0x0000000500000007ull;
    e->entPath = "entities/crate.ent";
    // Links are carried as plain slot and stamp. These handles are made up and must come back
    // unchanged.
    e->attached = EntityHandle(7, 9);
    e->trap = EntityHandle(3, 4);
    const std::string bytes = recordOf(*e);
    const std::vector<Key> keys = parse(bytes);
    ASSERT_NE(find(keys, "NextGameThinkLo"), nullptr);
    EXPECT_EQ(find(keys, "NextGameThinkLo")->data, le32(7));
    EXPECT_EQ(find(keys, "NextGameThinkHi")->data, le32(5));
    EXPECT_EQ(find(keys, "bound"), nullptr);  // not on the map: written as absent

    Entity* copy = addToWorld();
    ASSERT_TRUE(readInto(*copy, bytes));
    EXPECT_EQ(copy->displayName, String("Crate"));
    EXPECT_EQ(copy->name, String("crate_01"));
    EXPECT_EQ(copy->itemType, String("Wood"));
    EXPECT_EQ(copy->tagName, String("loot"));
    EXPECT_EQ(copy->broken, 1);
    EXPECT_EQ(copy->playerIndex, 3);
    EXPECT_EQ(copy->tileFlags, 0x120);
    EXPECT_EQ(copy->spriteExtent, (Rect{-4, -9, 5, 2}));
    EXPECT_EQ(copy->sequenceIndex, 2);
    EXPECT_EQ(copy->sequenceFrame, 3);
    EXPECT_EQ(copy->sequenceDelay, 40);
    EXPECT_EQ(copy->animationFrame, 5);
    EXPECT_EQ(copy->animationRotation, 6);
    EXPECT_EQ(copy->colourLayers[2], (ColourLayer{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
    EXPECT_EQ(copy->nextEngineThink, 12.5f);
    EXPECT_EQ(copy->nextGameThink, 0x0000000500000007ull);
    EXPECT_EQ(copy->entPath, String("entities/crate.ent"));
    EXPECT_EQ(copy->attached, EntityHandle(7, 9));
    EXPECT_EQ(copy->trap, EntityHandle(3, 4));
    // Writing the copy again and comparing all bytes also covers fields that are not checked one
    // by one above.
    EXPECT_EQ(recordOf(*copy), bytes);
}

TEST_F(EntityRecord, EntPathStaysWhileTheWorldLoads) {
    Entity* e = addToWorld();
    e->entPath = "entities/a.ent";
    // Written before the flag is set, so this record does contain the path and can test the
    // reading side.
    const std::string withPath = recordOf(*e);
    EntityStream::worldLoading = true;
    EXPECT_EQ(find(parse(recordOf(*e)), "EntPath"), nullptr);
    // Duplicating overrides the loading flag on the writing side, and the path is written again.
    Entity::duplicating = true;
    EXPECT_NE(find(parse(recordOf(*e)), "EntPath"), nullptr);
    Entity::duplicating = false;
    e->entPath = "entities/kept.ent";
    ASSERT_TRUE(readInto(*e, withPath));
    // While the World loads, a path in the record is ignored and the entity keeps the one it has.
    EXPECT_EQ(e->entPath, String("entities/kept.ent"));
    // Both flags are static and would carry over into later tests if they were left on.
    EntityStream::worldLoading = false;
    ASSERT_TRUE(readInto(*e, withPath));
    EXPECT_EQ(e->entPath, String("entities/a.ent"));
}

TEST_F(EntityRecord, ColourLayersAreInstanceFieldsUnlessCollectable) {
    struct Item : Entity {
        bool isCollectable() override { return true; }
    };
    Entity plain;
    Item item;
    struct Case {
        Entity* entity;
        bool instanceView;
        bool shown;
    };
    // Just one of the four combinations hides the layers: a collectable seen through the instance
    // view.
    const Case cases[] = {{&plain, true, true}, {&plain, false, true}, {&item, true, false}, {&item, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entity == &plain ? "plain" : "collectable") + (c.instanceView ? " instance" : " class"));
        EntityStream s;
        // describe only lists the fields in records, so no stream is needed to see which ones a
        // view contains.
        s.describe(*c.entity, {}, 0, c.instanceView);
        int layers = 0;
        for (const EntityStreamField& r : s.records)
            for (const char* n : {"Base", "Skin", "Hair", "Team"})
                if (r.name == n) ++layers;
        EXPECT_EQ(layers, c.shown ? 4 : 0);
    }
}

TEST_F(EntityRecord, OnlyARecordWrittenOnTheMapMovesTheEntity) {
    ASSERT_TRUE(scope.world.map.create(MapBox{0, 0, 0, 512, 256, 512}));
    SpriteRecipe recipe;
    recipe.size[0] = recipe.size[1] = recipe.size[2] = 8;
    recipe.sequences = {{"default", {0}}};
    scope.writeSprite("crate.spr", recipe);
    Entity* placed = addToWorld();
    ASSERT_TRUE(placed->setSprite(String("crate.spr")));
    placed->position = Vec3(20.0f, 0.0f, 30.0f);
    // Both records are taken at the same position and differ only in whether the entity was on the
    // map. Without a "bound" key the reader leaves the position alone and does not register the
    // entity.
    const std::string offMap = recordOf(*placed);
    placed->updateMapBounds();
    const std::string onMap = recordOf(*placed);
    EXPECT_NE(find(parse(onMap), "bound"), nullptr);

    Entity* a = addToWorld();
    ASSERT_TRUE(readInto(*a, offMap));
    EXPECT_EQ(a->position, Vec3());
    EXPECT_FALSE(a->isRegistered());

    Entity* b = addToWorld();
    ASSERT_TRUE(readInto(*b, onMap));
    EXPECT_EQ(b->position, Vec3(20.0f, 0.0f, 30.0f));
    EXPECT_TRUE(b->isRegistered());
    EXPECT_EQ(b->bounds, placed->bounds);
    // The size of 8 gives a centre offset of -1, so x is (20 - 1) x 4 = 76 and z is (30 - 1) x 4 =
    // 116. Adding 8 gives 84, 8 and 124.
    EXPECT_EQ(b->bounds, (MapBox{76, 0, 116, 84, 8, 124}));
    ListCollision search;
    search.box = MapBox{70, 0, 110, 90, 10, 130};
    search.begin();
    scope.world.map.search(search);
    EXPECT_EQ(search.hits.size(), 2u);  // placed and b

    // With skipInstance the position is not taken.
    Entity* c = addToWorld();
    int32_t position = 0;
    ASSERT_TRUE(estream_test::readFrom(*c, onMap, &position, true));
    EXPECT_FALSE(c->isRegistered());
}

TEST_F(EntityRecord, ReadKeepsAnAttachedPairMutual) {
    Entity* a = addToWorld();
    Entity* b = addToWorld();
    Entity* c = addToWorld();
    Entity* lone = addToWorld();
    // a's record names c; a and b point at each other.
    a->attached = c->selfHandle;
    const std::string namesC = recordOf(*a);
    // a and b must point at each other at the moment of the read. That mutual link is what makes
    // the reader point c back at a.
    a->attached = b->selfHandle;
    b->attached = a->selfHandle;
    ASSERT_TRUE(readInto(*a, namesC));
    EXPECT_EQ(a->attached, c->selfHandle);
    EXPECT_EQ(c->attached, a->selfHandle);

    // A one-sided link stays one-sided.
    lone->attached = b->selfHandle;
    Entity* d = addToWorld();
    lone->attached = d->selfHandle;
    const std::string namesD = recordOf(*lone);
    lone->attached = b->selfHandle;
    // b still points at a from the part above. Clearing it leaves lone with a link that nobody
    // returns, so the read must not give d one either.
    b->attached = EntityHandle();
    ASSERT_TRUE(readInto(*lone, namesD));
    EXPECT_EQ(lone->attached, d->selfHandle);
    EXPECT_TRUE(d->attached.isNull());
}

TEST_F(EntityRecord, ReadingRestartsTheSpriteOnItsDefault) {
    SpriteRecipe recipe;
    recipe.sequences = {{"walk", {4, 5}}, {"default", {2}}};
    scope.writeSprite("man.spr", recipe);
    Entity* e = addToWorld();
    ASSERT_TRUE(e->setSprite(String("man.spr")));
    ASSERT_TRUE(e->selectSequence(String("walk")));
    // Moves "walk" on to its second frame, so the entity is in the middle of another sequence when
    // it is written.
    e->stepSequence();
    struct Case {
        int8_t rotation;
        int8_t after;
    };
    // The sprite has 8 directions. 3 is in range and stays, 9 comes back as 1, and 20 becomes 0,
    // not the 4 that a plain remainder would give. The negative value also becomes 0.
    const Case cases[] = {{3, 3}, {9, 1}, {20, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.rotation));
        e->animationRotation = c.rotation;
        const std::string bytes = recordOf(*e);
        EXPECT_EQ(find(parse(bytes), "sequenceIndex"), nullptr);  // walk is sequence 0
        Entity* copy = addToWorld();
        ASSERT_TRUE(readInto(*copy, bytes));
        EXPECT_EQ(copy->sequenceName, String("default"));
        // The record carries no index, which stands for 0, but the reader selects "default" by
        // name and so ends on 1.
        EXPECT_EQ(copy->sequenceIndex, 1);
        EXPECT_EQ(copy->animationFrame, 2);
        EXPECT_EQ(copy->animationRotation, c.after);
        EXPECT_NE(copy->spriteIndex, 0);
        // The facing was rebuilt from the rotation.
        const float angle = float(c.after) * 2.0f * std::numbers::pi_v<float> / 8.0f;
        // These two elements hold the sine and cosine of the turn about the vertical axis.
        // Rotation 3 stands for 135 degrees and rotation 1 for 45.
        EXPECT_NEAR(copy->orientation.m[6], std::sin(angle), 1e-6);
        EXPECT_NEAR(copy->orientation.m[8], std::cos(angle), 1e-6);
    }
}

}  // namespace
