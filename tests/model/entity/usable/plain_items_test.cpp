// The plain items, the Geiger counter and the Lorecube on real actors:
// what reading a book teaches, armour dressing its wearer, keys and lock
// picks on a door, the counter's switch and clicks, uploading disks, and
// their answers and records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/text/language.h"
#include "tests/model/entity/estream_test_util.h"
#include "tests/model/entity/usable/usable_object_kit.h"
#include "model/entity/usable/armour.h"
#include "model/entity/usable/book.h"
#include "model/entity/usable/geiger.h"
#include "model/entity/usable/generic_item.h"
#include "model/entity/usable/lockpick.h"
#include "model/entity/usable/lorecube.h"

namespace {

using usable_test::made;

class PlainItemTest : public usable_object::UsableObjectTest {
protected:
    void SetUp() override {
        UsableObjectTest::SetUp();
        // The World keeps a bare pointer to a member of this fixture, so TearDown has to clear it
        // before the base class takes the World down and before the handler itself is destroyed.
        world.handler = &handler;
        // The text registered for each reason key is the key itself, so a recorded notice can be
        // read back as a key.
        for (const char* k : {"geigerClick1", "geigerClick2"})
            language.reasonText.insert(String("ent_") + k, String(k));
        // The base SetUp makes the actor, so this has to come after it.
        reader = user;
    }
    void TearDown() override {
        world.handler = nullptr;
        UsableObjectTest::TearDown();
    }

    // Changes a copy of the base attributes and hands it back through applyAttributes, as setPerk
    // does, instead of writing into the actor.
    static void setSkill(Actor& a, const char* skill, int32_t value) {
        Attributes base = a.baseAttributes();
        base.skills.setValue(String(skill), value);
        a.applyAttributes(base);
    }
    static void setPerk(Actor& a, const char* perk, int32_t value) {
        Attributes base = a.baseAttributes();
        base.perks[Perks::indexOf(String(perk))] = value;
        a.applyAttributes(base);
    }
    // A refused equip is recorded as a failure but does not stop the test. The return value is
    // what the slot held before.
    EntityHandle equip(Entity& item, int32_t slot) {
        EntityHandle displaced;
        EXPECT_EQ(reader->equip(item.selfHandle, displaced, slot).flags, 0u);
        return displaced;
    }
    // The reason keys shown over the actor, in order.
    std::vector<std::string> clicksOf(const Actor& a) {
        std::vector<std::string> keys;
        const std::string head = "entityNotice " + world_test::RecordingHandler::h(a.selfHandle) + " ";
        // rfind from position 0 matches only at the start of the call, so notices over other
        // actors are skipped. The key is the word up to the next space; without one, the length
        // runs past the end and substr stops at the end of the string.
        for (const std::string& c : handler.calls)
            if (c.rfind(head, 0) == 0) keys.push_back(c.substr(head.size(), c.find(' ', head.size()) - head.size()));
        return keys;
    }

    world_test::RecordingHandler handler;
    Actor* reader = nullptr;
};

// ---------------------------------------------------------------------------
// Answers and records

TEST_F(PlainItemTest, EachItemAnswersItsVerbCategoryAndKind) {
    using Cat = Entity::ItemCategory;
    struct Case {
        const char* className;
        // Null means the item has no verb of its own and answers with its display name, which the
        // loop sets to a known text.
        const char* verb;
        Cat category;
        bool usedOnTarget, usable, consumed;
    };
    const Case cases[] = {
        {"Armour", nullptr, Cat::WeaponsAndGear, false, false, false},
        {"Book", "read", Cat::Consumables, false, true, true},
        {"GenericItem", nullptr, Cat::Miscellaneous, false, false, false},
        {"Keys", "useOn", Cat::Miscellaneous, true, true, false},
        {"Lockpick", "useOn", Cat::Consumables, true, true, false},
        {"Geiger", "use", Cat::Miscellaneous, false, true, false},
        {"Lorecube", "read", Cat::Miscellaneous, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        Entity* e = entityRegistry().create(String(c.className), true);
        ASSERT_NE(e, nullptr);
        e->displayName = "Thing";
        EXPECT_EQ(entityRegistry().classTypes[size_t(entityRegistry().findTypeIndex(String(c.className)))]->flags(),
                  1);
        EXPECT_TRUE(e->isCollectable());
        EXPECT_EQ(e->useVerb(), String(c.verb ? c.verb : "Thing"));
        EXPECT_EQ(e->itemCategory(), c.category);
        EXPECT_EQ(e->isUsedOnTarget(), c.usedOnTarget);
        EXPECT_EQ(e->isUsableObject(), c.usable);
        EXPECT_EQ(e->isConsumedOnUse(), c.consumed);
        // These three questions are put to all seven classes, so a wrong yes from any of the
        // others fails too, not just a missing one from the right class.
        EXPECT_EQ(e->isArmour(), std::string(c.className) == "Armour");
        EXPECT_EQ(e->isGeiger(), std::string(c.className) == "Geiger");
        EXPECT_EQ(e->suitsSkill(String("lockpick")), std::string(c.className) == "Lockpick");
    }
}

TEST_F(PlainItemTest, RecordsKeepTheirKeysAndEndWithTheItemRecord) {
    auto* book = made<Book>("Book");
    // A new book teaches smallGuns unless told otherwise; the skill table test below relies on
    // this default.
    EXPECT_EQ(book->skillEffected, String("smallGuns"));
    book->skillEffected = "lockpick";
    auto* pick = made<Lockpick>("Lockpick");
    pick->electronic = true;
    auto* disk = made<Lorecube>("Lorecube");
    disk->textLabel = "vault13";
    auto* counter = made<Geiger>("Geiger");
    // Switched on before it is written, so that the copy being off can come only from loading, not
    // from the default of a fresh counter.
    counter->on = true;

    struct Case {
        Entity* item;
        const char* key;
    };
    // The counter is not in this list: its switch does not come back from a record, as the copies
    // show below.
    for (const Case& c : {Case{book, "Skill Effected"}, Case{pick, "Electronic"}, Case{disk, "Text Label"}}) {
        SCOPED_TRACE(c.key);
        // The names are kept in the order of the record, so that positions can be compared.
        std::vector<std::string> names;
        for (const auto& k : estream_test::parse(usable_test::recordOf(*c.item))) names.push_back(k.name);
        const auto own = std::find(names.begin(), names.end(), std::string(c.key));
        ASSERT_NE(own, names.end()) << ::testing::PrintToString(names);
        // The item's own keys come before the Collectable group.
        EXPECT_LT(own - names.begin(), std::find(names.begin(), names.end(), std::string("Count")) - names.begin());
    }
    auto* bookCopy = made<Book>("Book");
    auto* pickCopy = made<Lockpick>("Lockpick");
    auto* diskCopy = made<Lorecube>("Lorecube");
    auto* counterCopy = made<Geiger>("Geiger");
    ASSERT_TRUE(usable_test::readRecord(*bookCopy, usable_test::recordOf(*book)));
    ASSERT_TRUE(usable_test::readRecord(*pickCopy, usable_test::recordOf(*pick)));
    ASSERT_TRUE(usable_test::readRecord(*diskCopy, usable_test::recordOf(*disk)));
    ASSERT_TRUE(usable_test::readRecord(*counterCopy, usable_test::recordOf(*counter)));
    EXPECT_EQ(bookCopy->skillEffected, String("lockpick"));
    EXPECT_TRUE(pickCopy->electronic);
    EXPECT_EQ(diskCopy->textLabel, String("vault13"));
    EXPECT_FALSE(counterCopy->on);  // a loaded counter starts off

    // The armour kind is offered to the editor only, as a choice over the
    // item type; files keep "Item Type".
    auto* armour = made<Armour>("Armour");
    armour->itemType = "Metal";
    for (const auto& k : estream_test::parse(usable_test::recordOf(*armour)))
        EXPECT_NE(k.name, std::string("Armour Type"));
    // A description for the editor, unlike a record, includes the row for the armour kind. Its
    // current choice is read from the item type, and its allowed values are the kinds in their
    // declared order.
    EntityStream describe;
    describe.describe(*armour, {}, 0, false);
    const auto row = std::find_if(describe.records.begin(), describe.records.end(),
                                  [](const EntityStreamField& f) { return f.name == "Armour Type"; });
    ASSERT_NE(row, describe.records.end());
    EXPECT_EQ(row->choice, String("Metal"));
    EXPECT_EQ(row->allowed, (std::vector<String>(std::begin(Armour::kinds), std::end(Armour::kinds))));
    // These two are pinned by literal text: the comparison with Armour::kinds above would still
    // pass if that table were reordered or respelled.
    EXPECT_EQ(row->allowed[6], String("Zadide"));
    EXPECT_EQ(row->allowed[7], String("Skarn"));
}

// ---------------------------------------------------------------------------
// Books

TEST_F(PlainItemTest, BookRaisesTheSkillByAThirdOfWhatIsLeftAtMostFifteen) {
    struct Case {
        int32_t skill;
        bool comprehension;
        int32_t taught;
    };
    // The gain is a third of what is missing to 100, rounded down and at most 15. From 40 a third
    // of 60 is 20, cut to 15, so 55; from 98 it is 2 / 3 = 0. At 150 nothing is missing, and
    // nothing is taken away either. With comprehension the result is then raised by half and
    // rounded down: 55 becomes 82, and 99 becomes 148 although the book itself added nothing.
    const Case cases[] = {
        {40, false, 55}, {40, true, 82}, {98, false, 98}, {55, false, 70},
        {100, false, 100}, {150, false, 150}, {0, false, 15}, {99, true, 148},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.skill) + (c.comprehension ? " comprehension" : ""));
        setSkill(*reader, "smallGuns", c.skill);
        // The same reader goes through all the cases, so the perk has to be set back to 0 as well
        // as to 1.
        setPerk(*reader, "comprehension", c.comprehension ? 1 : 0);
        // A single book, so reading it uses it up. The answer still names it, by a handle taken
        // from an entity that is already marked deleted.
        auto* book = made<Book>("Book");
        const ActionResult r = book->use(reader->selfHandle, EntityHandle());
        EXPECT_EQ(r.flags, 0u);
        EXPECT_EQ(r.thing, book->selfHandle);
        EXPECT_EQ(reader->baseAttributes().skills.value(String("smallGuns")), c.taught);
        EXPECT_TRUE(book->deleted);
    }
}

TEST_F(PlainItemTest, ReadingUsesUpOneBookAndNeedsALivingActor) {
    setSkill(*reader, "science", 10);
    auto* book = made<Book>("Book");
    book->skillEffected = "science";
    // With three in the stack, one reading lowers the count to 2 and the entity stays. The skill
    // goes from 10 to 25, because a third of 90 is over the limit of 15.
    book->count = 3;
    EXPECT_EQ(book->use(reader->selfHandle, EntityHandle()).flags, 0u);
    EXPECT_EQ(book->count, 2);
    EXPECT_FALSE(book->deleted);
    EXPECT_EQ(reader->baseAttributes().skills.value(String("science")), 25);

    // A living non-actor (a breakable) or a dead actor teaches nobody.
    auto* stone = made<Collectable>("Collectable");
    Actor* dead = member(human, 3.0f, 0.0f);
    setSkill(*dead, "science", 10);
    dead->status_.hitPoints = 0;
    // Guards the premise: having no hit points is what makes the actor count as dead here.
    ASSERT_FALSE(dead->isAlive());
    // The loop variable hides the fixture's own user. Both readers are turned away before a book
    // is used up, so the count stays at 2.
    for (Entity* user : {static_cast<Entity*>(stone), static_cast<Entity*>(dead)}) {
        EXPECT_EQ(book->use(user->selfHandle, EntityHandle()).flags, uint32_t(ActionResult::invalidTarget));
        EXPECT_EQ(book->count, 2);
    }
    EXPECT_EQ(dead->baseAttributes().skills.value(String("science")), 10);
}

// ---------------------------------------------------------------------------
// Armour

TEST_F(PlainItemTest, ArmourDressesTheWearerOnlyInTheArmourPlace) {
    const std::string art = actor_motion::actorSpriteBytes(actor_motion::actorSequences(), 2, 9, 2);
    // Both sprites must be in the data folder, since the wearer's look is picked by file name: the
    // armour or race name followed by the sex.
    data.write("sprites/characters/LeatherFemale.spr", art);
    data.write("sprites/characters/RaiderFemale.spr", art);
    reader->itemType = "Raider";
    // The trait is written straight into the base block, so update() has to run before isFemale()
    // sees it. The sprite does not follow this change by itself, which is why the name is noted
    // below as it stands.
    reader->attributes.base.traits[Traits::sex] = 1;
    reader->attributes.update();
    ASSERT_TRUE(reader->isFemale());
    const String before = reader->spriteName;

    auto* armour = made<Armour>("Armour");
    armour->itemType = "Leather";
    // Armour carried in a hand is just an item: it is not applied, and neither taking it up nor
    // putting it down touches the sprite. A refresh on unequip would show, because the race has
    // changed since the sprite was set.
    equip(*armour, Actor::Hand1);
    EXPECT_FALSE(armour->beenApplied);
    EXPECT_EQ(reader->spriteName, before);
    EntityHandle removed;
    ASSERT_EQ(reader->unequip(Actor::Hand1, removed).flags, 0u);
    EXPECT_EQ(reader->spriteName, before);

    // A sequence is started first to show that changing the sprite keeps the animation being
    // played.
    reader->playAnimation(String("Breathe"), String());
    const String shown = reader->sequenceName;
    equip(*armour, Actor::Armour);
    EXPECT_TRUE(armour->beenApplied);
    EXPECT_EQ(reader->spriteName, String("sprites/characters/LeatherFemale.spr"));
    EXPECT_EQ(reader->sequenceName, shown);
    // Taking the armour off picks the sprite from the wearer's race and sex, Raider and female,
    // and does not bring back the name noted in before.
    ASSERT_EQ(reader->unequip(Actor::Armour, removed).flags, 0u);
    EXPECT_FALSE(armour->beenApplied);
    EXPECT_EQ(reader->spriteName, String("sprites/characters/RaiderFemale.spr"));
}

// ---------------------------------------------------------------------------
// Keys and lock picks on a door

TEST_F(PlainItemTest, KeyOpensTheLockOnlyWhileHeld) {
    // The local variable hides the fixture's method from its own declaration on, so the call needs
    // this.
    Door* door = this->door(1.5f, 0.0f, "cellKey");
    door->isLockedFlag = door->isLockable = 1;

    auto* key = made<Keys>("Keys");
    // The key fits because its tag equals the key name the door was made with.
    key->tagName = "cellKey";
    EntityHandle stack;
    ASSERT_EQ(reader->addToInventory(key->selfHandle, stack, 1, 0).flags, 0u);
    // The key is looked up through the handle the inventory gave back, since adding can replace
    // the entity. Used from the pack it fails, and the reason is the door's lock, not a refusal of
    // the key.
    Entity* packed = usable_test::liveEntity(stack);
    ActionResult r = packed->use(reader->selfHandle, door->selfHandle);
    EXPECT_STREQ(r.reasonKey.c_str(), "isLocked");
    EXPECT_TRUE(door->isLocked());

    EntityHandle inHand;
    ASSERT_EQ(reader->addItem(stack, inHand, Actor::Hand2).flags, 0u);
    // Moving the key into the hand can change its handle again, so it is fetched from the slot.
    // Either hand would do for the check of being held; here it is the second.
    r = usable_test::liveEntity(reader->itemInSlot(Actor::Hand2))->use(reader->selfHandle, door->selfHandle);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_STREQ(r.reasonKey.c_str(), "nowUnlocked");
    EXPECT_EQ(r.thing, door->selfHandle);
    EXPECT_FALSE(door->isLocked());
    // Unlocking and opening are separate steps: the door stays shut.
    EXPECT_FALSE(door->isOpen());

    // A lock pick in the hand of no actor leaves the door alone.
    door->isLockedFlag = 1;
    door->chanceToUnlock = 10;
    auto* pick = made<Lockpick>("Lockpick");
    // A copy of the random state from before the attempt. Both then draw once: equal numbers mean
    // the refused attempt drew nothing, so it does not shift later rolls.
    Random before = world.randomState;
    EXPECT_EQ(pick->use(made<Collectable>("Collectable")->selfHandle, door->selfHandle).flags,
              uint32_t(ActionResult::cannotDoThat));
    EXPECT_EQ(before.draw(), world.randomState.draw());
    EXPECT_TRUE(door->isLocked());
}

// ---------------------------------------------------------------------------
// Geiger counter

TEST_F(PlainItemTest, CounterSwitchesFromTheActiveHandAndClicksByRadiation) {
    struct Case {
        int32_t radPoints;
        const char* click;
    };
    // The boundary lies between 5 and 6 radiation points: up to 5 gives the first click, 6 the
    // second. Zero still clicks, as the sound of switching on.
    for (const Case& c : {Case{5, "geigerClick1"}, Case{6, "geigerClick2"}, Case{0, "geigerClick1"}}) {
        SCOPED_TRACE(c.radPoints);
        auto* counter = made<Geiger>("Geiger");
        reader->status_.radPoints = c.radPoints;
        equip(*counter, Actor::Hand1);
        // The first use switches on and answers with the click for the actor's present radiation.
        ActionResult r = counter->use(reader->selfHandle, EntityHandle());
        EXPECT_EQ(r.flags, 0u);
        EXPECT_STREQ(r.reasonKey.c_str(), c.click);
        EXPECT_EQ(r.thing, counter->selfHandle);
        EXPECT_TRUE(counter->isArmed());
        // The second use switches off. It carries the refused flag although the switch did happen,
        // so a caller must not take the flag to mean that nothing changed.
        r = counter->use(reader->selfHandle, EntityHandle());
        EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
        EXPECT_STREQ(r.reasonKey.c_str(), "itemOff");
        EXPECT_FALSE(counter->isArmed());
        EntityHandle removed;
        // Clears the hand for the counter of the next case.
        ASSERT_EQ(reader->unequip(Actor::Hand1, removed).flags, 0u);
    }

    // In the other hand it does not switch, but once on it clicks there.
    auto* counter = made<Geiger>("Geiger");
    equip(*counter, Actor::Hand2);
    ActionResult r = counter->use(reader->selfHandle, EntityHandle());
    EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
    EXPECT_STREQ(r.reasonKey.c_str(), "itemNotAllowed");
    EXPECT_FALSE(counter->on);
    // The kind of user is checked as well: something that is not an actor gets invalidTarget.
    EXPECT_EQ(counter->use(made<Collectable>("Collectable")->selfHandle, EntityHandle()).flags,
              uint32_t(ActionResult::invalidTarget));
    // The counter is held but off, so a dose brings no notice.
    reader->addRadiation(3.0f);
    EXPECT_TRUE(clicksOf(*reader).empty());
    // Set directly, because use() refuses to switch it in this hand. The doses of 3 and 8 then
    // fall on either side of the boundary and give one click of each kind, in order.
    counter->on = true;
    reader->addRadiation(3.0f);
    reader->addRadiation(8.0f);
    EXPECT_EQ(clicksOf(*reader), (std::vector<std::string>{"geigerClick1", "geigerClick2"}));
    EXPECT_EQ(counter->actionCost(reader->selfHandle), Tables::ActionTypes::getCost(String("activate"), *reader));
}

TEST_F(PlainItemTest, CounterOnStaysApartAndPuttingItAwaySwitchesItOffWithItsEffect) {
    auto* on = made<Geiger>("Geiger");
    auto* off = made<Geiger>("Geiger");
    on->on = true;
    // Asked both ways round, since a check of just the item's own switch would let one of the two
    // orders through. Merging would lose the state of one counter.
    EXPECT_FALSE(off->canStackWith(on->selfHandle));
    EXPECT_FALSE(on->canStackWith(off->selfHandle));
    on->on = false;
    EXPECT_TRUE(off->canStackWith(on->selfHandle));

    on->effect.stats[Stats::perception] = 2;
    // Taken before the counter is equipped, so the rise of 2 covers holding it and switching it
    // on, and the last check shows that the whole of it is gone.
    const int32_t perception = reader->currentAttributes().stats[Stats::perception];
    equip(*on, Actor::Hand1);
    ASSERT_EQ(on->use(reader->selfHandle, EntityHandle()).flags, 0u);
    EXPECT_EQ(reader->currentAttributes().stats[Stats::perception], perception + 2);
    EntityHandle stack;
    // Storing the counter does two things: it switches it off and takes its effect away. The
    // stored item is looked up by the returned handle.
    ASSERT_EQ(reader->unequipToInventory(Actor::Hand1, stack).flags, 0u);
    Entity* stored = usable_test::liveEntity(stack);
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->isArmed());
    EXPECT_EQ(reader->currentAttributes().stats[Stats::perception], perception);
}

// ---------------------------------------------------------------------------
// Lorecube

TEST_F(PlainItemTest, DisksUploadEachTitleOnce) {
    // A disk's label is the key of its text, and the title stands under the same label with title_
    // before it.
    world.speechTexts.insert(String("vault"), String("The vault lies north."));
    world.speechTexts.insert(String("title_vault"), String("Vault"));
    world.speechTexts.insert(String("note1"), String("First note."));
    world.speechTexts.insert(String("note2"), String("Second note."));
    // A new disk is made for each call, so an answer of AlreadyUploaded comes from what the World
    // has stored, not from the disk. Disks are not used up, and flags stay 0 even when there was
    // nothing to upload.
    auto use = [&](const char* label) {
        auto* disk = made<Lorecube>("Lorecube");
        disk->textLabel = label;
        const ActionResult r = disk->use(reader->selfHandle, EntityHandle());
        EXPECT_EQ(r.flags, 0u);
        EXPECT_EQ(r.thing, disk->selfHandle);
        EXPECT_FALSE(disk->deleted);
        return std::string(r.reasonKey.c_str());
    };
    EXPECT_EQ(use("missing"), "NoInfo");
    EXPECT_EQ(use("vault"), "InfoUploaded");
    EXPECT_EQ(use("vault"), "AlreadyUploaded");
    // Two texts without titles share the empty title.
    EXPECT_EQ(use("note1"), "InfoUploaded");
    // What counts as a repeat is the title, not the text: note2 finds the empty title of note1
    // already there, so its different text is not stored.
    EXPECT_EQ(use("note2"), "AlreadyUploaded");
    // Names and lists run in parallel: entry 0 is Vault with its one text, entry 1 the empty title
    // with the first note. The missing label left no entry.
    EXPECT_EQ(world.speechNames, (std::vector<String>{String("Vault"), String()}));
    EXPECT_EQ(world.speechLists[0], std::vector<String>{String("The vault lies north.")});
    EXPECT_EQ(world.speechLists[1], std::vector<String>{String("First note.")});

    auto* disk = made<Lorecube>("Lorecube");
    EXPECT_EQ(disk->use(made<Collectable>("Collectable")->selfHandle, EntityHandle()).flags,
              uint32_t(ActionResult::invalidTarget));
}

}  // namespace
