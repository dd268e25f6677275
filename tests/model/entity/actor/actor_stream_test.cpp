// The actor's schema, its "<actor>" block and its post-load fix-ups, on a
// floor with the character sprite written at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "actor_motion_kit.h"
#include "tests/model/entity/estream_test_util.h"
#include "model/core/character_sprite.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/combat_fx.h"
#include "model/world/world-file.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "support/warning_capture.h"

namespace {

using actor_motion::ActorMotionTest;
using world_test::make;
namespace es = estream_test;

// A carried item as far as the slot check asks.
class SlotItem : public world_test::TestEntity {
public:
    // postLoad keeps an equipped item only if it is collectable; a plain test entity in a slot is
    // destroyed there.
    bool isCollectable() override { return true; }
};

// The bytes a writer puts into a fresh output.
template <class Write>
std::string bytesWritten(Write write) {
    // The file outlives the stream: the inner block ends the stream first, then the bytes are
    // copied out, and only then is the file released.
    auto* file = new StringFile;
    {
        BOStream out(file);
        write(out);
    }
    std::string bytes = es::bytesOf(file->str());
    file->release();
    return bytes;
}

// Gives only the actor's own block, without the keys of its record, so that its bytes can be
// counted and altered.
std::string blockOf(Actor& a) {
    return bytesWritten([&](BOStream& out) { a.writeBlock(out); });
}

// Serves the tests as a snapshot: two actors, or one actor at two moments, are compared by these
// bytes.
std::string syncOf(Actor& a) {
    return bytesWritten([&](BOStream& out) { a.writeSyncState(out); });
}

// The stream adopts the file, so unlike in bytesWritten there is no release here. The caller's
// bytes stay alive for the whole call.
void readBlockFrom(Actor& a, const std::string& bytes) {
    auto* file = new RamFile;
    file->open(bytes.data(), int32_t(bytes.size()));
    BIStream in(file, Stream::Attach::adopt);
    a.readBlock(in);
}

// Puts a sprite file under the name a default actor picks for itself, so that postLoad finds real
// sequences and a real box. Tests that need other sequences or another box write the same file
// again before they make their actor.
class ActorStreamTest : public ActorMotionTest {
protected:
    void SetUp() override {
        ActorMotionTest::SetUp();
        std::vector<actor_motion::Seq> seqs = actor_motion::actorSequences();
        // The two deaths differ in length, so the frame a corpse stops at tells which one was
        // played: 2 for Death, 3 for DeathMelt.
        seqs.push_back({"Death", {0, 1, 2}});
        seqs.push_back({"DeathMelt", {0, 1, 2, 3}});
        // The sprite an actor picks for itself: 4 x 9 x 2 quarter units.
        characterSprite = CharacterSprite::fileName(String("Male"), String("ZEM"), String("None"));
        data.write(characterSprite.c_str(), actor_motion::actorSpriteBytes(seqs, 4, 9, 2));
    }
    // Live entities in the World's table.
    int32_t liveCount() {
        // The null entity sits in the table too but is not counted. Tests take this number before
        // and after to see that nothing is left behind.
        int32_t n = 0;
        for (const EntitySlot& s : world.entityTable) n += s.entity && s.entity != world.nullEntity;
        return n;
    }
    // An actor with every stored field away from its default.
    Actor* busyActor() {
        // Many fields hold a value of their own so that a swapped or forgotten key changes the
        // written bytes. A field added to the actor's record should be set here too.
        Actor* a = makeActor();
        a->level_ = 3;
        a->itemType = "Skarn";
        a->turretArmed = 1;
        a->attributes.base.traits[Traits::sex] = 1;
        a->startPosture = "Crouch";
        a->chatNodeName = "Gossip";
        a->speechNodeName = "Intro";
        a->enableScriptEvents = a->canBarter_ = a->canGamble_ = 1;
        a->guiSlot = 2;
        a->selected = a->alwaysFriend = a->makeDead = 1;
        a->deathType = "Melt";
        a->unconscious = 1;
        a->unconsciousTime = 2.5f;
        a->injured.fill(1);
        // The shift binds before the or, so the high word is 5 and the low word 7; different words
        // show up an exchange of the two.
        a->nextPoisonThink = int64_t(5) << 32 | 7;
        a->overrideFlags.fill(1);
        a->currentHand = 1;
        a->posture = "Prone";
        a->currentAction = "Walk";
        a->deactivated = 1;
        a->selectedStance_ = a->wantedStance = 2;
        a->standHeight = 7;
        a->timeSinceRun = int64_t(1) << 32 | 2;
        a->loner = a->leader = a->team = a->vatSkin = 1;
        a->nextCheck = int64_t(3) << 32 | 4;
        a->attackDirection = Vec3(1.0f, 2.0f, 3.0f);
        a->effects = {make<world_test::TestEntity>("effect")->selfHandle};
        return a;
    }
    // The ordinal of the field in the view's records, or -1.
    static int32_t ordinalOf(Actor& a, const char* name, bool instanceView, EntityStreamField* record = nullptr) {
        EntityStream s;
        // The position in the described records is the ordinal that exchange expects, and it can
        // differ between the class view and the instance view.
        s.describe(a, {}, 0, instanceView);
        for (size_t i = 0; i < s.records.size(); ++i)
            if (s.records[i].name == name) {
                if (record) *record = s.records[i];
                return int32_t(i);
            }
        return -1;
    }
    // Sets one choice field by its text, the way a property view would, without going through a
    // file. A missing field ends only this helper, not the calling test.
    static void exchangeChoice(Actor& a, const char* name, const char* value) {
        const int32_t at = ordinalOf(a, name, false);
        ASSERT_GE(at, 0) << name;
        EntityStreamField in, out;
        in.choice = value;
        EntityStream s;
        // The index comes from the class view, so the exchange has to be told the same view with
        // its last argument.
        s.exchange(a, at, 0, &in, &out, false);
    }

    String characterSprite;
};

// ---------------------------------------------------------------------------
// Schema

TEST_F(ActorStreamTest, EveryKeyIsWrittenInOrderAndReadsBackToTheSameBytes) {
    Actor* a = busyActor();
    // Writing, parsing and reading back are checked on one set of bytes: first the order of the
    // keys, then single values, then that a second actor filled from them writes the same again.
    const std::string bytes = es::written(*a);
    std::vector<std::string> names;
    const std::vector<std::string> expected = {
        "Level", "Race Type", "Turret Armed", "Gender", "Start Posture", "Chat Node", "Speech Node",
        "Enable Script Events", "Can Barter", "Can Gamble", "GuiSlot", "Selected", "Always Friend", "Make Dead",
        "Death Type", "Unconcious", "UnconciousTime", "Injured ", "Injured Torso", "Injured Head", "Injured Eyes",
        "Injured Right Arm", "Injured Left Arm", "Injured Groin", "Injured Left Leg", "Injured Right Leg",
        "NextPoisonThinkLo", "NextPoisonThinkHi", "Hand1", "Hand2", "Armour", "Hand1_override", "Hand1_",
        "Hand2_override", "Hand2_", "Armour_override", "Armour_", "CurrentHand", "Inventory", "unarmedSlot1",
        "unarmedSlot2", "Posture", "CurrentAction", "SneakLink", "deactivated", "selectedStance", "wantedStance",
        "Stand Height", "TimeSinceRunLo", "TimeSinceRunHi", "Attributes", "Modifiers", "Current Attributes", "Loner",
        "Leader", "Team", "Vat Skin", "Next CheckLo", "Next CheckHi", "AttackDirx", "AttackDiry", "AttackDirz",
        "effectsSz", "effectLink_0", "esbin"};
    const std::vector<es::Key> keys = es::parse(bytes);
    // Keys that are not in the list, such as those of the base entity, are passed over. A new
    // actor key is therefore checked only once it is listed above, but a listed key written twice
    // or out of place makes the comparison fail.
    for (const es::Key& k : keys)
        if (std::find(expected.begin(), expected.end(), k.name) != expected.end()) names.push_back(k.name);
    EXPECT_EQ(names, expected);
    // The 64-bit values split into their low and high words.
    EXPECT_EQ(es::find(keys, "TimeSinceRunLo")->data, es::le32(2));
    EXPECT_EQ(es::find(keys, "TimeSinceRunHi")->data, es::le32(1));
    // nextCheck was set to 3 in the high word and 4 in the low word, so the Lo key must hold 4.
    EXPECT_EQ(es::find(keys, "Next CheckLo")->data, es::le32(4));
    EXPECT_EQ(es::find(keys, "Gender")->data, es::str("female"));
    EXPECT_EQ(es::find(keys, "CurrentHand")->kind, KindInt);

    Actor* b = makeActor();
    ASSERT_TRUE(es::readFrom(*b, bytes));
    // Equal bytes cover all the stored fields at once; the lines after it only name a few that
    // would be hard to trace from a difference.
    EXPECT_EQ(es::written(*b), bytes);
    EXPECT_EQ(b->timeSinceRun, a->timeSinceRun);
    EXPECT_EQ(b->deathType, String("Melt"));
    EXPECT_EQ(b->attributes.base.traits[Traits::sex], 1);

    // A default actor round-trips too, and a record without keys gives the
    // defaults: -10 for the run clock (words 0xFFFFFFF6 and -1).
    Actor* plain = makeActor();
    const std::string plainBytes = es::written(*plain);
    Actor* c = makeActor();
    ASSERT_TRUE(es::readFrom(*c, plainBytes));
    EXPECT_EQ(es::written(*c), plainBytes);
    // The busy actor is read over on purpose: its fields go back to their defaults, so a missing
    // key means the default and not the value held before.
    ASSERT_TRUE(es::readFrom(*a, es::record({es::emptyBlob()})));
    EXPECT_EQ(a->timeSinceRun, -10);
    EXPECT_EQ(a->nextCheck, 0);
    EXPECT_EQ(a->startPosture, String("Stand"));
    EXPECT_EQ(a->chatNodeName, String("None"));
    EXPECT_EQ(a->standHeight, 9);
    EXPECT_EQ(a->deathType, String());
    Actor* words = makeActor();
    // As a 64-bit number -10 has the low word 0xFFFFFFF6 and the high word 0xFFFFFFFF. The low
    // word must be joined without its sign, or it would overwrite the high one for other values.
    ASSERT_TRUE(es::readFrom(*words, es::record({es::key("TimeSinceRunLo", KindInt, es::le32(0xFFFFFFF6u)),
                                                 es::key("TimeSinceRunHi", KindInt, es::le32(0xFFFFFFFFu))})));
    EXPECT_EQ(words->timeSinceRun, -10);
}

TEST_F(ActorStreamTest, WritingTwiceGivesTheSameBytesAndLeavesTheActorAsItWas) {
    Actor* a = busyActor();
    // An empty death type and the sex are kept in memory in another form than in files, so they
    // are where writing could leave the file's form behind in the actor.
    a->deathType = String();
    a->attributes.base.traits[Traits::sex] = 2;
    const std::string before = syncOf(*a);
    const std::string first = es::written(*a);
    EXPECT_EQ(es::written(*a), first);
    EntityStream shown;
    // Describing for a view goes over the same schema as writing and must leave the actor alone
    // just the same.
    shown.describe(*a, {}, 0, false);
    EXPECT_EQ(syncOf(*a), before);
    EXPECT_EQ(a->deathType, String());
    EXPECT_EQ(a->effects.size(), 1u);
}

TEST_F(ActorStreamTest, TheOrdinaryDeathIsNormalInFilesAndEmptyInMemory) {
    Actor* a = makeActor();
    EntityStreamField shown;
    ASSERT_GE(ordinalOf(*a, "Death Type", false, &shown), 0);
    EXPECT_EQ(shown.choice, String("Normal"));
    EXPECT_EQ(shown.type, RecordChoice);
    EXPECT_EQ(shown.allowed.size(), 8u);
    // Eight choices at 18 each plus 5 make 149, so the height grows with the list.
    EXPECT_EQ(shown.listHeight, 18 * 8 + 5);

    struct Case {
        const char* stored;  // null: no key
        const char* memory;
    };
    // A missing key and the text Normal both end as the empty string; other known names are stored
    // as they are.
    const Case cases[] = {{nullptr, ""}, {"Normal", ""}, {"Melt", "Melt"}, {"Splat", "Splat"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        Actor* b = makeActor();
        // Starts from another death, so the empty result must come from the read and not from a
        // fresh actor.
        b->deathType = "Fire";
        std::vector<es::Key> keys;
        if (c.stored) keys.push_back(es::key("Death Type", KindChoice, es::str(c.stored)));
        ASSERT_TRUE(es::readFrom(*b, es::record(keys)));
        EXPECT_EQ(b->deathType, String(c.memory));
    }
}

// The sex lives in the base block as a number, and the current block learns of it only through an
// update. Choosing the value already held, or a text that is not known, changes nothing and runs
// no update.
TEST_F(ActorStreamTest, GenderStoresTheSexAndUpdatesOnlyOnAChange) {
    struct Case {
        const char* text;
        int32_t sex;
        bool updated;
    };
    // An actor starts with sex 0, so male is no change. The last spelling is not a known choice,
    // so 0 stays there as well.
    const Case cases[] = {{"androgynous", 2, true}, {"female", 1, true}, {"male", 0, false}, {"Androgynus", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Actor* a = makeActor();
        a->recomputeStats();
        // A change the current block has not seen yet shows whether the update ran.
        a->attributes.base.stats[Stats::strength] += 1;
        const int32_t stale = a->attributes.current.stats[Stats::strength];
        exchangeChoice(*a, "Gender", c.text);
        EXPECT_EQ(a->attributes.base.traits[Traits::sex], c.sex);
        EXPECT_EQ(a->attributes.current.traits[Traits::sex], c.updated ? c.sex : 0);
        // The strength raised in the base block reaches the current block only if the choice
        // caused an update, so a difference from the stale value is proof of one.
        EXPECT_EQ(a->attributes.current.stats[Stats::strength] != stale, c.updated);
    }
    // Read from a record the same way.
    Actor* b = makeActor();
    ASSERT_TRUE(es::readFrom(*b, es::record({es::key("Gender", KindChoice, es::str("androgynous"))})));
    EXPECT_EQ(b->attributes.base.traits[Traits::sex], 2);
}

TEST_F(ActorStreamTest, EditorViewsOfferPostureAndSpeechChoicesAndNoEffects) {
    SpeechNode chat, speech;
    // The node kind decides which list a name appears in, 0 for chat and 1 for speech. With one
    // node of each kind, a name in the wrong list would be noticed.
    chat.nodeKind = 0;
    chat.name = "Gossip";
    speech.nodeKind = 1;
    speech.name = "Greeting";
    world.speechNodes = {chat, speech};
    Actor* a = makeActor();
    a->effects = {make<world_test::TestEntity>("effect")->selfHandle};
    struct Case {
        const char* name;
        std::vector<std::string> allowed;
    };
    // None comes first in both node lists, so that an actor can be left without a node.
    const Case cases[] = {{"Start Posture", {"Stand", "Crouch", "Prone"}},
                          {"Chat Node", {"None", "Gossip"}},
                          {"Speech Node", {"None", "Greeting"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityStreamField r;
        ASSERT_GE(ordinalOf(*a, c.name, true, &r), 0);
        EXPECT_EQ(r.type, RecordChoice);
        std::vector<std::string> allowed;
        for (const String& s : r.allowed) allowed.emplace_back(s.c_str());
        EXPECT_EQ(allowed, c.allowed);
        // The class view shows the plain text.
        ASSERT_GE(ordinalOf(*a, c.name, false, &r), 0);
        EXPECT_EQ(r.type, RecordText);
    }
    for (bool view : {false, true}) {
        // These keys are written to files but no view offers them, since the links to effects are
        // not for editing by hand.
        EXPECT_LT(ordinalOf(*a, "effectsSz", view), 0);
        EXPECT_LT(ordinalOf(*a, "effectLink_0", view), 0);
    }
    // The key that ends in a space appears in files only, while the injuries of the single body
    // parts can be seen in the view.
    EXPECT_LT(ordinalOf(*a, "Injured ", false), 0);
    EXPECT_GE(ordinalOf(*a, "Injured Torso", false), 0);
}

TEST_F(ActorStreamTest, AnEntityFileOverAPlacedActorChangesItsStatisticsNotItsSpeech) {
    // Recomputing comes first because it starts the character over; a strength set before it could
    // be lost.
    auto character = [&](int32_t strength, const char* posture, const char* chat, const char* speech) {
        Actor* a = makeActor();
        a->recomputeStats();
        a->attributes.base.stats[Stats::strength] = strength;
        a->startPosture = posture;
        a->chatNodeName = chat;
        a->speechNodeName = speech;
        return a;
    };
    Actor* model = character(9, "Prone", "ModelChat", "ModelSpeech");
    // The helper returns only the bytes, so the success of the save is carried out of the lambda
    // through this variable.
    bool saved = false;
    data.write("entities/guard.ent",
               bytesWritten([&](BOStream& out) { saved = EntityRegistry::saveEntityFile(out, model->selfHandle); }));
    ASSERT_TRUE(saved);

    Actor* placed = character(4, "Crouch", "Mine", "MySpeech");
    placed->entPath = "entities/guard.ent";
    // The file brings strength 9 in place of 4, but the start posture and the two nodes belong to
    // the placement and keep their values. An override that copied the whole record would make all
    // guards say the same.
    placed->loadOverride();
    EXPECT_EQ(placed->attributes.base.stats[Stats::strength], 9);
    EXPECT_EQ(placed->startPosture, String("Crouch"));
    EXPECT_EQ(placed->chatNodeName, String("Mine"));
    EXPECT_EQ(placed->speechNodeName, String("MySpeech"));
}

// ---------------------------------------------------------------------------
// The "<actor>" block

TEST_F(ActorStreamTest, BlockCarriesOnlyAFinishedPath) {
    Actor* a = makeActor();
    // Tag and terminator take 8 bytes, the version 2 and the path flag 1, which makes 11. The
    // literal is split because a zero escape directly followed by the digit 1 would be read as one
    // octal character.
    const std::string none("<actor>\0" "1\0" "\0", 11);
    EXPECT_EQ(blockOf(*a), none);

    auto route = std::make_unique<PathPlanner>(Integer3{2, 9, 2}, a, false);
    // The route is filled in by hand and no search runs, so its corners and position are known
    // exactly.
    route->corners = {{4, 0, 4}, {8, 0, 4}, {8, 4, 12}};
    route->current = 1;
    route->direction = Vec3(1.0f, 0.0f, 0.0f);
    a->path = std::move(route);
    const std::string withPath = blockOf(*a);
    // 10 bytes of tag and version and 1 flag byte leave 56, which fits a count of 4, three corners
    // of 12, the current index of 4 and a direction of 12.
    ASSERT_EQ(withPath.size(), 67u);
    EXPECT_EQ(withPath.substr(0, 10), none.substr(0, 10));
    EXPECT_EQ(withPath[10], '\1');

    Actor* b = makeActor();
    readBlockFrom(*b, withPath);
    ASSERT_TRUE(b->path);
    EXPECT_EQ(b->path->corners, a->path->corners);
    EXPECT_EQ(b->path->current, 1u);
    EXPECT_TRUE(b->path->isDone());
    // Index 1 of the three corners, so the actor goes on from where it was and does not start the
    // route again.
    EXPECT_EQ(b->path->currentPoint(), (Integer3{8, 0, 4}));

    // A search still running is not saved.
    a->path->done = 0;
    EXPECT_EQ(blockOf(*a), none);
    a->path->done = 1;

    // Another tag leaves the actor without a path; the flag 0 keeps one.
    readBlockFrom(*b, none);
    // The flag 0 means that no path was stored, not that the path held should be dropped.
    EXPECT_TRUE(b->path);
    std::string other = withPath;
    // The tag no longer matches. The path that the actor still held is dropped rather than kept
    // next to data that could not be read.
    other[1] = 'x';
    readBlockFrom(*b, other);
    EXPECT_FALSE(b->path);
}

TEST_F(ActorStreamTest, CutOrFlippedBlocksNeverReadOutOfBounds) {
    Actor* a = makeActor();
    auto route = std::make_unique<PathPlanner>(Integer3{2, 9, 2}, a, false);
    route->corners = {{4, 0, 4}, {8, 0, 4}, {8, 4, 12}};
    a->path = std::move(route);
    const std::string bytes = blockOf(*a);
    Actor* b = makeActor();
    // Tries each proper prefix of the block, the empty one included. A path cut off partway must
    // not leave corners behind, since the actor would walk a route that is not the saved one.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        readBlockFrom(*b, bytes.substr(0, cut));
        EXPECT_FALSE(b->path && !b->path->corners.empty()) << cut;
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::string flipped = bytes;
        // Inverting a byte of the corner count asks for far more corners than the block holds; 3,
        // for instance, becomes 252 in that byte. The number accepted must stay within the 3 the
        // data can supply.
        flipped[at] = char(flipped[at] ^ 0xFF);
        readBlockFrom(*b, flipped);
        // Some flips, such as those in the tag, leave no path at all, and that is a valid outcome
        // as well.
        if (b->path) {
            EXPECT_LE(b->path->corners.size(), 3u) << at;
        }
    }
}

// ---------------------------------------------------------------------------
// Fix-ups after loading

TEST_F(ActorStreamTest, PostureComesFromTheStartPostureUnlessASavedGameStarts) {
    struct Case {
        bool saved;
        const char* start;
        const char* stored;
        const char* posture;
        int32_t stance;
    };
    // The posture gives the stance code: Stand 0, Crouch 1 and Prone 2. A mission takes the start
    // posture and a starting saved game the stored one. A posture without a code is kept as text
    // and the codes stay as they were.
    const Case cases[] = {{false, "Crouch", "Stand", "Crouch", 1},
                          {false, "Prone", "Stand", "Prone", 2},
                          {true, "Crouch", "Prone", "Prone", 2},
                          {false, "Stand", "Prone", "Stand", 0},
                          {false, "Lotus", "Stand", "Lotus", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + (c.saved ? " saved" : " mission"));
        Actor* a = livingActor();
        // 7 is no stance code of the three postures, so it remains visible if postLoad sets
        // nothing, as in the Lotus row.
        a->wantedStance = a->selectedStance_ = 7;
        a->startPosture = c.start;
        a->posture = c.stored;
        ScopedFlag starting(worldStartingSavedGame, c.saved);
        a->postLoad();
        EXPECT_EQ(a->posture, String(c.posture));
        EXPECT_EQ(a->wantedStance, c.stance);
        EXPECT_EQ(a->selectedStance_, c.stance);
        EXPECT_EQ(a->spriteName, characterSprite);
    }
}

TEST_F(ActorStreamTest, ACorpseLiesFlatAtTheLastFrameOfItsDeath) {
    struct Case {
        uint8_t flags, expected;
    };
    // A corpse gets 0x04 unless 0x08 or 0x10 is set. With 0x10 it gets 0x08 and loses 0x04, so
    // 0x14 becomes 0x18; 0x08 alone stays as it is.
    const Case cases[] = {{0x00, 0x04}, {0x10, 0x18}, {0x08, 0x08}, {0x04 | 0x10, 0x18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        Actor* a = livingActor();
        a->makeDead = 1;
        a->deathType = "Melt";
        a->mapFlags = uint8_t(Actor::actorMapFlag | c.flags);
        auto* overlay = make<world_test::TestEntity>("overlay");
        // The overlay has ten steps, more than the body's four, so it shows that it is moved along
        // with the body and not run to its own end.
        overlay->sequence.steps = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        a->overlay = overlay->selfHandle;
        a->postLoad();
        EXPECT_EQ(a->status_.hitPoints, 0);
        EXPECT_EQ(a->posture, String("Death"));
        EXPECT_EQ(a->sequenceName, String("DeathMelt"));
        EXPECT_EQ(a->animationFrame, 3);  // the last of 0 1 2 3
        EXPECT_EQ(overlay->sequenceFrame, 4);
        EXPECT_EQ(a->sequenceEnded, 1);
        // The sprite's box is 4 x 9 x 2, but a corpse has no height, so others are not blocked by
        // a standing body.
        EXPECT_EQ(a->bounds.y1 - a->bounds.y0, 0);
        EXPECT_EQ(a->bounds.x1 - a->bounds.x0, 4);
        // 4 and 2 quarter units are 1.0 and 0.5 units; half of each, negated, centres the body
        // over its box. The height is 0, so y needs no offset.
        EXPECT_FLOAT_EQ(a->centreOffset.x, -0.5f);
        EXPECT_FLOAT_EQ(a->centreOffset.y, 0.0f);
        EXPECT_FLOAT_EQ(a->centreOffset.z, -0.25f);
        EXPECT_EQ(a->tileFlags & 1, 1);
        EXPECT_EQ(a->mapFlags, uint8_t(Actor::actorMapFlag | c.expected));
    }
}

TEST_F(ActorStreamTest, ALoopingDeathStopsWithAWarning) {
    std::vector<actor_motion::Seq> seqs = actor_motion::actorSequences();
    // The last entry sends the sequence back instead of ending it. A loader that simply steps
    // until the end would not return from this one.
    seqs.push_back({"Death", {0, 1, 2, -4}});
    data.write(characterSprite.c_str(), actor_motion::actorSpriteBytes(seqs, 2, 9, 2));
    Actor* a = livingActor();
    // Hit points of 0 are enough to make a corpse here; makeDead stays unset, and with no death
    // type the plain Death sequence is chosen.
    a->status_.hitPoints = 0;
    WarningCapture warnings;
    a->postLoad();
    EXPECT_EQ(a->sequenceName, String("Death"));
    EXPECT_EQ(a->sequenceEnded, 0);
    EXPECT_TRUE(warnings.saw("death sequence Death does not end"));
}

// Restoring a corpse replays its death to the last frame; only a mission's
// placed corpse lays its mark then: a saved corpse's mark is in the file.
TEST_F(ActorStreamTest, LoadingASavedCorpseLaysNoFurtherMark) {
    // Counts the pools on the floor that are attached to this actor, leaving out deleted ones and
    // those of corpses from the other round.
    const auto marksOn = [&](const Actor& a) {
        std::vector<EntityHandle> all;
        world.collectLiveEntities(all);
        int32_t n = 0;
        for (EntityHandle h : all) {
            auto* fx = dynamic_cast<CombatFX*>(h.getEntity());
            n += fx && !fx->deleted && fx->state == CombatFX::CorpsePool && fx->attached == a.selfHandle;
        }
        return n;
    };
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved game" : "mission start");
        Actor* a = livingActor();
        a->makeDead = 1;
        ScopedFlag starting(worldStartingSavedGame, saved);
        // The saved case loads twice because a mark laid on each load would pile up with each
        // save; a single load at mission start lays exactly one.
        for (int load = 0; load < (saved ? 2 : 1); ++load) a->postLoad();
        ASSERT_EQ(a->sequenceEnded, 1);
        EXPECT_EQ(marksOn(*a), saved ? 0 : 1);
    }
}

// A death still playing when the game was saved loads still playing, as
// the game it was saved from has it: its hit points as they fell, not dead
// for good before its sequence ends, at the frame it was saved at.
TEST_F(ActorStreamTest, ADeathPlayingInASavedGamePlaysOnAfterLoading) {
    std::vector<actor_motion::Seq> seqs = actor_motion::actorSequences();
    // Six frames are long enough that the death is still running after one step, which the
    // assertions below require.
    seqs.push_back({"Death", {0, 1, 2, 3, 4, 5}});
    data.write(characterSprite.c_str(), actor_motion::actorSpriteBytes(seqs, 4, 9, 2));
    Actor* a = livingActor();
    a->setSprite(String());
    ASSERT_EQ(a->spriteName, characterSprite);
    // Below 0, so that it can be told from the 0 that a finished corpse is given.
    a->status_.hitPoints = -12;
    a->posture = "Death";
    a->playAnimation(String("Death"), String());
    a->stepSequence();
    ASSERT_EQ(a->sequenceEnded, 0);
    ASSERT_EQ(a->makeDead, 0);
    std::string bytes;
    {
        // Raised only while writing: the state of a running sequence is wanted for a saved game,
        // not for a mission's record.
        ScopedFlag saving(worldSavedGame, true);
        bytes = es::written(*a);
    }
    Actor* b = makeActor();
    {
        ScopedFlag loading(worldSavedGame, true);
        ScopedFlag starting(worldStartingSavedGame, true);
        ASSERT_TRUE(es::readFrom(*b, bytes));
        // The order matters: postLoad rebuilds what follows from the fields and may replay or
        // reset the animation, and restoreSavedState then puts the saved state over it.
        b->postLoad();
        b->restoreSavedState();
    }
    EXPECT_EQ(b->status_.hitPoints, -12);
    EXPECT_EQ(b->makeDead, 0);
    EXPECT_EQ(b->sequenceName, a->sequenceName);
    EXPECT_EQ(b->animationFrame, a->animationFrame);
    // Not alive, yet not marked as dead for good: the actor is still between the two, as it was
    // when saved.
    EXPECT_FALSE(b->isAlive());
}

// A posture change saved midway loads midway: the fix-ups replay the
// action over the new posture, find no such sequence and clear it, and set
// the stance codes to the posture. The saved action and codes are what
// carry the change on (here from crouching on down to prone).
TEST_F(ActorStreamTest, APostureChangeInASavedGameEndsAsItWouldHave) {
    using Shown = std::tuple<std::string, std::string, std::string, int32_t, int32_t>;
    // Takes the five values that together describe a posture change, so that two actors can be
    // compared step by step.
    const auto shown = [](const Actor& x) {
        return Shown{x.sequenceName.c_str(), x.posture.c_str(), x.currentAction.c_str(), x.wantedStance,
                     x.selectedStance_};
    };
    // The first entry is the state before any step, so eight steps give nine entries and a
    // difference right after loading is seen too.
    const auto playOn = [&](Actor& x) {
        std::vector<Shown> steps{shown(x)};
        for (int i = 0; i < 8; ++i) {
            x.stepSequence();
            steps.push_back(shown(x));
        }
        return steps;
    };
    // The body's box as the test sprite's, with room to lie on the floor.
    data.write(characterSprite.c_str(), actor_motion::actorSpriteBytes(actor_motion::actorSequences(), 2, 9, 2));
    Actor* a = standingActor();
    // Going from standing to prone passes through crouching, so one request plays StandCrouch and
    // then CrouchProne.
    a->requestStance(String("Prone"));
    a->stepSequence();
    // The save falls between the two parts: the posture is already Crouch while the wanted code is
    // still 2, for prone, and the selected one 0.
    ASSERT_EQ(shown(*a), (Shown{"StandCrouch", "Crouch", "Crouch", 2, 0}));
    std::string bytes;
    {
        ScopedFlag saving(worldSavedGame, true);
        bytes = es::written(*a);
    }
    // Taken after the bytes were written, so the original going on does not affect what was saved.
    const std::vector<Shown> played = playOn(*a);
    // Makes sure the second part was really played; otherwise two actors that both stopped at
    // crouching would compare as equal.
    ASSERT_TRUE(std::any_of(played.begin(), played.end(), [](const Shown& x) { return std::get<0>(x) == "CrouchProne"; }));
    // The body on the floor would leave the loaded one no room to lie.
    a->destroy();
    // A destroyed entity leaves the world only with the flush, so the floor is not clear before
    // this.
    world.flushDeletes();
    Actor* b = makeActor();
    {
        ScopedFlag loading(worldSavedGame, true);
        ScopedFlag starting(worldStartingSavedGame, true);
        ASSERT_TRUE(es::readFrom(*b, bytes));
        b->postLoad();
        // Without this call the change would end at crouching, since the fix-ups have just cleared
        // the action and set both codes to the posture.
        b->restoreSavedState();
    }
    const std::vector<Shown> again = playOn(*b);
    for (size_t i = 0; i < played.size(); ++i) EXPECT_EQ(again[i], played[i]) << "step " << i;
}

// Building a saved game changes nothing: an actor made from a mission's
// record afterwards (a spawn, an encounter) is the actor made before it,
// not one read as a saved game's. Nor does a game started from a saved
// game read its records so once it has started.
TEST_F(ActorStreamTest, AnActorMadeAfterASavedGameWasBuiltIsTheOneMadeBefore) {
    // Written with the saved-game flag down, as a mission's record is, and read three times below
    // under different histories.
    const std::string mission = es::written(*busyActor());
    Actor* before = makeActor();
    ASSERT_TRUE(es::readFrom(*before, mission));
    // The fixture's test entities have no class a file can name: the build
    // stops at the first, begun as every build begins.
    String saved;
    world.buildFile(saved, nullptr, true, nullptr);
    Actor* after = makeActor();
    ASSERT_TRUE(es::readFrom(*after, mission));
    EXPECT_EQ(syncOf(*after), syncOf(*before));
    // The flag for running and the count of pending entries are compared as well as the snapshot.
    EXPECT_EQ(after->running, before->running);
    EXPECT_EQ(after->pendingCount, before->pendingCount);
    {
        // Under the flag the records can hold keys that a mission's record leaves out, so a
        // difference hidden above would show here.
        ScopedFlag savedGame(worldSavedGame, true);
        EXPECT_TRUE(es::written(*after) == es::written(*before));
    }

    worldSavedGame = true;  // as reading a saved game leaves it
    // Starting the mission must lower the flag raised above; if it stayed up, the next actor would
    // be read as part of a saved game.
    ASSERT_TRUE(world.startMission());
    Actor* started = makeActor();
    ASSERT_TRUE(es::readFrom(*started, mission));
    EXPECT_EQ(syncOf(*started), syncOf(*before));
    EXPECT_EQ(started->running, before->running);
    EXPECT_EQ(started->pendingCount, before->pendingCount);
}

TEST_F(ActorStreamTest, TheAsleepAndTheUnconsciousLieFallenForward) {
    Actor* a = livingActor();
    // Unconsciousness decides the sequence here, although the posture itself is Stand.
    a->unconscious = 1;
    a->postLoad();
    EXPECT_EQ(a->sequenceName, String("StandFallenforward"));
    Actor* b = livingActor();
    // For comparison a conscious actor: posture and action are joined to the name of the sequence,
    // StandWalk.
    b->currentAction = "Walk";
    b->postLoad();
    EXPECT_EQ(b->sequenceName, String("StandWalk"));
    EXPECT_EQ(b->status_.hitPoints, 10);
}

TEST_F(ActorStreamTest, AnOverrideItemReplacesTheTemplatesItemOnce) {
    Actor* a = livingActor();
    auto* old = make<SlotItem>("template item");
    auto* given = make<SlotItem>("override item");
    a->equipped[Actor::Hand1] = old->selfHandle;
    a->overrideItems[Actor::Hand1] = given->selfHandle;
    // The item moves over only while this flag is set. Lowering it afterwards is what keeps a
    // later load from doing it again.
    a->overrideFlags[Actor::Hand1] = 1;
    // The handle is kept apart because the item itself is gone after postLoad and must not be
    // touched through its pointer.
    const EntityHandle oldHandle = old->selfHandle;
    a->postLoad();
    EXPECT_FALSE(alive(oldHandle));
    EXPECT_EQ(a->equipped[Actor::Hand1], given->selfHandle);
    EXPECT_EQ(a->overrideFlags[Actor::Hand1], 0);
    EXPECT_TRUE(a->overrideItems[Actor::Hand1].isNull());
    const std::vector<es::Key> keys = es::parse(es::written(*a));
    // With the flag down the key is not written at all, so a file saved now cannot bring the
    // override back.
    EXPECT_EQ(es::find(keys, "Hand1_override"), nullptr);

    // The player's later item stays through the next load.
    auto* later = make<SlotItem>("player's item");
    a->equipped[Actor::Hand1] = later->selfHandle;
    a->postLoad();
    // If the override were still in force, this load would put the earlier item back and destroy
    // the player's.
    EXPECT_EQ(a->equipped[Actor::Hand1], later->selfHandle);
    EXPECT_TRUE(alive(given->selfHandle));
}

TEST_F(ActorStreamTest, ASlotItemThatIsNoCollectableIsDestroyed) {
    Actor* a = livingActor();
    // A plain test entity does not say that it is collectable, which is all that separates it from
    // SlotItem above.
    auto* junk = make<world_test::TestEntity>("junk");
    const EntityHandle h = junk->selfHandle;
    a->equipped[Actor::Armour] = h;
    WarningCapture warnings;
    a->postLoad();
    EXPECT_FALSE(alive(h));
    // The slot is emptied together with the item, so no handle to a destroyed entity is left in
    // it.
    EXPECT_TRUE(a->equipped[Actor::Armour].isNull());
    EXPECT_TRUE(warnings.saw("invalid slot item"));
}

TEST_F(ActorStreamTest, RaceAbilitiesActionPointsThresholdsAndEffectsAreRebuilt) {
    struct Case {
        const char* race;
        uint8_t climb, crouch;
    };
    // Climbing and crouching follow from the race alone: the elder can climb but not crouch, the
    // dog can do neither.
    const Case cases[] = {{"ZEM", 1, 1}, {"ZEMElder", 1, 0}, {"Dog", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.race);
        Actor* a = livingActor();
        a->itemType = c.race;
        // Bits that do not fit the actor's condition; loading must work them out again and not
        // trust what was stored.
        a->healthThresholds = Actor::BELOW_HALF | Actor::BARE_HANDED;
        a->status_.actionPoints = 0.0f;
        auto* kept = make<world_test::TestEntity>("kept");
        auto* gone = make<world_test::TestEntity>("gone");
        a->effects = {gone->selfHandle, kept->selfHandle};
        gone->destroy();
        // After the flush the handle leads to no entity, as it would for an effect that ended
        // before the save.
        world.flushDeletes();
        a->postLoad();
        EXPECT_EQ(a->canClimb, c.climb);
        EXPECT_EQ(a->canCrouch, c.crouch);
        EXPECT_EQ(a->healthThresholds, 0);
        EXPECT_GT(a->maxActionPoints(), 0.0f);
        EXPECT_EQ(a->status_.actionPoints, a->maxActionPoints());
        // Only the lost effect goes; the remaining one keeps its place in the list.
        EXPECT_EQ(a->effects, std::vector<EntityHandle>{kept->selfHandle});
    }
}

TEST_F(ActorStreamTest, ALevelSetRaisesThePlacedCharacterOnLoad) {
    Actor* a = livingActor();
    // A level set by the designer above the one reached so far makes postLoad raise the character
    // to it, which also fills the hit points.
    a->level_ = 4;
    a->postLoad();
    EXPECT_EQ(a->level(), 4);
    EXPECT_EQ(a->status_.hitPoints, a->attributes.current.derived[Derived::maxHitPoints]);

    // Loaded again from a saved game: wounded, with points kept, it stays so.
    a->status_.hitPoints = 3;
    a->attributes.base.traits[Traits::skillPoints] = 7;
    ScopedFlag starting(worldStartingSavedGame, true);
    a->postLoad();
    EXPECT_EQ(a->status_.hitPoints, 3);
    EXPECT_EQ(a->attributes.base.traits[Traits::skillPoints], 7);
    EXPECT_EQ(a->level(), 4);
}

// ---------------------------------------------------------------------------
// Bad input

TEST_F(ActorStreamTest, BadRecordsLeaveDefaultsAndTheTableAsItWas) {
    const int32_t live = liveCount();
    struct Case {
        const char* what;
        std::vector<es::Key> keys;
    };
    // The counts are not backed by links: 0x80000000 is negative as a signed number, and 60000
    // comes with one link only. The cut block of 15 bytes announces a path of 3 corners and ends
    // before the first.
    const std::vector<Case> cases = {
        {"huge effect count", {es::key("effectsSz", KindInt, es::le32(0x7FFFFFFF))}},
        {"negative effect count", {es::key("effectsSz", KindInt, es::le32(0x80000000u))}},
        {"effect count with a stray link",
         {es::key("effectsSz", KindInt, es::le32(60000)), es::key("effectLink_0", KindLink, es::le32(0x00010001))}},
        {"unknown choices",
         {es::key("Race Type", KindChoice, es::str("Zzz")), es::key("Gender", KindChoice, es::str("Zzz")),
          es::key("Death Type", KindChoice, es::str("Zzz")), es::key("Start Posture", KindText, es::str("Zzz"))}},
        {"negative level", {es::key("Level", KindInt, es::le32(uint32_t(-5)))}},
        {"cut block", {es::key("esbin", KindStruct, es::str(std::string("<actor>\0" "1\0" "\1\3\0\0\0", 15)))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // As the World's reader makes it: without companions.
        Actor* a = make<Actor>("read");
        const int32_t sex = a->attributes.base.traits[Traits::sex];
        // The result is not checked on purpose: whether the read reports failure or not, the actor
        // must be fit for postLoad afterwards.
        es::readFrom(*a, es::record(c.keys));
        a->postLoad();
        // One entry is the most that a record with a single link can give, whatever count it
        // claims.
        EXPECT_LE(a->effects.size(), 1u);
        EXPECT_FALSE(a->path);
        EXPECT_EQ(a->attributes.base.traits[Traits::sex], sex);
        EXPECT_LE(a->level(), 1);
        // Looking up the stray link and clearing the bad data must not create or destroy other
        // entities.
        EXPECT_EQ(liveCount(), live + 1);  // the actor alone
        a->destroy();
        world.flushDeletes();
    }
}

// An entity file whose "Inventory" or "Attached" image does not give the
// companion leaves the actor the one a file without the key leaves it, so
// saving the actor and loading that again give the same file.
TEST_F(ActorStreamTest, ABadCompanionImageLeavesTheActorItsCompanion) {
    // 9 bytes for the tag and 2 for the version make 11. The literal is split so that the 2 does
    // not become part of the escape before it.
    const std::string header("<entity>\0" "2\0", 11);
    // Makes an entity from the bytes of an entity file; the stream adopts the file, so nothing is
    // released here.
    const auto load = [](const std::string& bytes) {
        auto* file = new RamFile;
        file->open(bytes.data(), int32_t(bytes.size()));
        BIStream in(file, Stream::Attach::adopt);
        return EntityRegistry::createFromStream(in);
    };
    const auto save = [](EntityHandle h) {
        return bytesWritten([&](BOStream& out) { EXPECT_TRUE(EntityRegistry::saveEntityFile(out, h)); });
    };
    struct Case {
        const char* what;
        const char* key;
        std::string image;
    };
    // The images fail at different points: no readable header, a class that is not registered, and
    // a registered class that is the wrong one for an inventory.
    const Case cases[] = {
        {"inventory without an entity header", "Inventory", "<entity>junk"},
        {"inventory of an unknown class", "Inventory", header + es::str("Nonesuch") + es::record({})},
        {"inventory of another class", "Inventory", header + es::str("BaseAI") + es::record({})},
        {"brain without an entity header", "Attached", "<entity>junk"},
        {"brain of an unknown class", "Attached", header + es::str("Nonesuch") + es::record({})},
    };
    const int32_t live = liveCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WarningCapture quiet;
        EntityHandle h = load(header + es::str("Actor") + es::record({es::key(c.key, KindText, es::str(c.image))}));
        auto* a = dynamic_cast<Actor*>(world.entityFromHandle(h));
        ASSERT_NE(a, nullptr);
        EntityHandle pack = a->inventoryHandle(), mind = a->attached;
        EXPECT_EQ(world.entityFromHandle(pack)->getClassType().name(), String("Inventory"));
        // The link must run both ways: the actor names its brain, and the brain names the actor.
        EXPECT_EQ(world.entityFromHandle(mind)->attached, a->selfHandle);
        // Ownership matters for the clean-up: it ties the companions to the actor, so that
        // destroying the actor takes them along.
        EXPECT_TRUE(a->owns(pack));
        EXPECT_TRUE(a->owns(mind));
        const std::string first = save(h);
        EntityHandle again = load(first);
        Entity* copy = world.entityFromHandle(again);
        ASSERT_TRUE(copy->isActor());
        // If a companion were missing or made differently after the first load, the second file
        // would differ from the first.
        EXPECT_EQ(save(again), first);
        a->destroy();
        copy->destroy();
        world.flushDeletes();
        // Both actors are gone and so are their companions, including anything a rejected image
        // may have begun to make.
        EXPECT_EQ(liveCount(), live);
    }
}

}  // namespace
