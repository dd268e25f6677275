// The inventory entity: adding and removing by the stack rules, the lazy
// purge and change stamp, its streams (saved games, override loads, the
// editor's rows) and the link every actor has to one.
#include <cstring>
#include <random>

#include "tests/model/entity/usable/usable_kit.h"
#include "support/warning_capture.h"

namespace {

using namespace usable_test;

class InventoryTest : public WorldTest {
protected:
    // The member initialiser runs after the WorldTest constructor and before SetUp, so each test
    // body starts with an inventory that has nothing added to it.
    Inventory* inv = made<Inventory>("Inventory");

    // Goes through contents(), so calling it also purges invalid entries from the list. The
    // handles are used without a null check because contents() lists live stacks; reading
    // inv->items here instead could meet a stale handle.
    std::vector<int32_t> counts() {
        std::vector<int32_t> out;
        for (EntityHandle h : inv->contents()) out.push_back(liveEntity(h)->quantity());
        return out;
    }
    // An entity file of a stack, written into the data folder.
    void writeItemFile(const char* path, const char* name) {
        // The stack is just a template for the file: once its bytes are in the data folder it is
        // destroyed, and tests get their items by loading the path. The path is set before the
        // bytes are made.
        Collectable* c = stack(name, 1, 0.5f);
        c->entPath = path;
        kit.data.write(path, entityFileOf(*c));
        c->destroy();
    }
};

// Reads the inventory's list size out of its record.
struct ListSizeProbe : EntityStreamStruct {
    // The probe declares a single key, so reading an inventory's record into it picks out the list
    // size and passes over the links. The start value of -1 is no possible list size.
    int32_t n = -1;
    void stream(EntityStream& s) override { s.field("IListSz", &n, 0, KindInt, 0); }
};

TEST_F(InventoryTest, AddMergesIntoAHeldStackOrAppendsANewOne) {
    EntityHandle out;
    Collectable* held = stack("Stim", 2);
    // A result with flags 0 means the add worked, and out then names the stack inside the
    // inventory. The later checks need that handle, not the one passed in.
    ASSERT_EQ(inv->add(held->selfHandle, out, 2).flags, 0u);
    const EntityHandle heldHandle = out;
    Collectable* other = stack("Rounds", 1);
    ASSERT_EQ(inv->add(other->selfHandle, out, 1).flags, 0u);

    // Adding three of the five merges into the held two: the held stack grows to 2 + 3 = 5 under
    // its old handle, the source keeps 5 - 3 = 2, and no new entry is appended.
    Collectable* five = stack("Stim", 5);
    EXPECT_EQ(inv->add(five->selfHandle, out, 3).flags, 0u);
    EXPECT_EQ(out, heldHandle);
    EXPECT_EQ(five->count, 2);
    EXPECT_EQ(counts(), (std::vector<int32_t>{5, 1}));

    // With no Knife held, the whole stack becomes a new entry at the end. The source handle is
    // dead afterwards and out differs from it, so a caller that keeps using the old handle loses
    // the item.
    Collectable* whole = stack("Knife", 5);
    const EntityHandle source = whole->selfHandle;
    EXPECT_EQ(inv->add(source, out, 5).flags, 0u);
    EXPECT_FALSE(liveEntity(source));
    EXPECT_NE(out, source);
    EXPECT_EQ(inv->contents().back(), out);
    EXPECT_EQ(counts(), (std::vector<int32_t>{5, 1, 5}));

    // A unique item is not merged, although a Stim stack is already held: it gets an entry of its
    // own with a quantity of 1.
    Collectable* unique = stack("Stim", 1);
    unique->unique = true;
    EXPECT_EQ(inv->add(unique->selfHandle, out, 1).flags, 0u);
    EXPECT_EQ(counts(), (std::vector<int32_t>{5, 1, 5, 1}));
}

TEST_F(InventoryTest, AddRefusals) {
    WarningCapture warnings;
    EntityHandle out;
    Collectable* s = stack("Stim", 2);
    // A count below one is refused with a reason key and a warning before anything moves; the
    // check of s->count at the end shows that the source still has its two.
    ActionResult r = inv->add(s->selfHandle, out, 0);
    EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
    EXPECT_EQ(r.reasonKey, "badCount");
    EXPECT_TRUE(warnings.saw("trying to add less than 1 item to inventory"));

    // A stale handle gives badItem without a warning, while a live entity that is not collectable
    // gives the same flag with one. The capture is cleared first so that the count of zero covers
    // this call alone.
    warnings.clear();
    Collectable* gone = stack("Stim", 1);
    const EntityHandle stale = gone->selfHandle;
    gone->destroy();
    EXPECT_EQ(inv->add(stale, out, 1).flags, uint32_t(ActionResult::badItem));
    EXPECT_EQ(warnings.count(), 0u);

    world_test::TestEntity* plain = world_test::make("rock");
    EXPECT_EQ(inv->add(plain->selfHandle, out, 1).flags, uint32_t(ActionResult::badItem));
    EXPECT_TRUE(warnings.saw("trying to add non-collectable to inventory"));
    EXPECT_TRUE(inv->contents().empty());
    EXPECT_EQ(s->count, 2);
}

TEST_F(InventoryTest, RemoveTakesAStackOut) {
    WarningCapture warnings;
    EntityHandle held, out;
    Collectable* four = stack("Stim", 4);
    // Two of the four are marked as not counted, so that the stack coming out can show the mark
    // was cleared by the time it left. A mark like this outlives an add of the whole stack: the
    // weight test below depends on that.
    four->notCounted = 2;
    ASSERT_EQ(inv->add(four->selfHandle, held, 4).flags, 0u);

    ActionResult r = inv->remove(held, out, 0);
    EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
    EXPECT_EQ(r.reasonKey, "badCount");

    // The stack is live but was not put in this inventory, so membership decides here, not whether
    // the handle resolves.
    Collectable* elsewhere = stack("Stim", 1);
    EXPECT_EQ(inv->remove(elsewhere->selfHandle, out, 1).flags, uint32_t(ActionResult::badItem));
    EXPECT_TRUE(warnings.saw("trying to remove non-existant item from inventory"));

    // Asking for nine of four is not refused. The whole stack leaves with a warning, and out names
    // it with its real count of 4 and notCounted back at 0.
    EXPECT_EQ(inv->remove(held, out, 9).flags, 0u);
    EXPECT_TRUE(warnings.saw("remove count was not consistent with item count"));
    ASSERT_TRUE(as<Collectable>(out));
    EXPECT_EQ(as<Collectable>(out)->count, 4);
    EXPECT_EQ(as<Collectable>(out)->notCounted, 0);
    // The stale node is still in the list, but never listed.
    EXPECT_EQ(inv->items.size(), 1u);
    // The order of these checks matters: contents() purges the stale node, so the raw size has to
    // be read before it is called.
    EXPECT_TRUE(inv->contents().empty());
    EXPECT_FALSE(inv->hasInInventory(held));
}

TEST_F(InventoryTest, PurgeStampAndDestroy) {
    EntityHandle a, b;
    // The change stamp is the frame count plus one: an add at frame 41 stamps 42, and one at frame
    // 50 stamps 51.
    world.frames = 41;
    ASSERT_EQ(inv->add(stack("Stim", 2)->selfHandle, a, 2).flags, 0u);
    EXPECT_EQ(inv->changedFrame, 42);
    world.frames = 50;
    EXPECT_EQ(inv->contents().size(), 1u);
    EXPECT_EQ(inv->changedFrame, 42);  // a read that purged nothing

    ASSERT_EQ(inv->add(stack("Rounds", 3)->selfHandle, b, 3).flags, 0u);
    EXPECT_EQ(inv->changedFrame, 51);
    world.frames = 60;
    WarningCapture warnings;
    // Emptying the stack directly does not go through the inventory. The next contents() finds the
    // entry invalid, warns, leaves it out and stamps 60 + 1 = 61. So a read can count as a change,
    // but just when it drops something.
    liveEntity(a)->setQuantity(0);
    EXPECT_EQ(inv->contents(), (std::vector<EntityHandle>{b}));
    EXPECT_TRUE(warnings.saw("inventory list item was invalid"));
    EXPECT_FALSE(liveEntity(a));
    EXPECT_EQ(inv->changedFrame, 61);

    // The inventory owns its stacks, so destroying it destroys the remaining one too.
    inv->destroy();
    EXPECT_FALSE(liveEntity(b));
}

TEST_F(InventoryTest, WeightAndTaggedQueries) {
    EntityHandle out;
    Collectable* key = stack("Key", 1, 0.25f);
    key->tagName = "vault";
    inv->add(key->selfHandle, out, 1);
    Collectable* rounds = stack("Rounds", 7, 0.5f);
    rounds->notCounted = 2;
    inv->add(rounds->selfHandle, out, 7);
    // Items marked as not counted weigh nothing: the key gives 1 * 0.25 and the rounds give (7 -
    // 2) * 0.5 = 2.5.
    EXPECT_FLOAT_EQ(inv->totalWeight(), 0.25f + 2.5f);
    EXPECT_TRUE(inv->hasInInventoryNamed(String("vault")));
    EXPECT_FALSE(inv->hasInInventoryNamed(String()));
    EXPECT_FALSE(inv->hasInInventoryNamed(String("door")));
    // The second add overwrote out, so this asks for the Rounds stack.
    EXPECT_TRUE(inv->hasItem(out));
}

TEST_F(InventoryTest, SavedGamesKeepTheStacksInOrder) {
    EntityHandle out, first;
    inv->add(stack("A", 3)->selfHandle, first, 3);
    inv->add(stack("B", 1)->selfHandle, out, 1);
    inv->add(stack("C", 7)->selfHandle, out, 7);
    // In this form the record carries the stacks themselves, not handles to them, so it can be
    // read into another inventory. Links and counts are numbered from 0, so three stacks end at
    // ILink2.
    std::string bytes = recordOf(*inv);
    ListSizeProbe probe;
    ASSERT_TRUE(readRecord(probe, bytes));
    EXPECT_EQ(probe.n, 3);
    for (const char* k : {"ILink0", "ILink1", "ILink2", "ILinkCnt0", "ILinkCnt2"})
        EXPECT_NE(bytes.find(k), std::string::npos) << k;
    EXPECT_EQ(bytes.find("ILink3"), std::string::npos);

    // The stacks are compared by name and quantity, because the ones read back are entities of
    // their own with other handles.
    Inventory* back = made<Inventory>("Inventory");
    ASSERT_TRUE(readRecord(*back, bytes));
    std::vector<std::string> names;
    for (EntityHandle h : back->contents())
        names.push_back(std::string(liveEntity(h)->displayName.c_str()) + std::to_string(liveEntity(h)->quantity()));
    EXPECT_EQ(names, (std::vector<std::string>{"A3", "B1", "C7"}));

    // A save right after a whole stack left lists only the live ones.
    inv->remove(first, out, 3);
    bytes = recordOf(*inv);
    ASSERT_TRUE(readRecord(probe, bytes));
    EXPECT_EQ(probe.n, 2);
    EXPECT_EQ(bytes.find("ILink2"), std::string::npos);
}

TEST_F(InventoryTest, ListSizeBeyondTheEntriesReadsWhatExists) {
    EntityHandle out;
    inv->add(stack("A", 3)->selfHandle, out, 3);
    std::string bytes = recordOf(*inv);
    // The list size claims a billion entries.
    const size_t at = bytes.find("IListSz");
    ASSERT_NE(at, std::string::npos);
    const int32_t huge = 1000000000;
    // The offset skips the seven letters of the key name and the eight bytes between the name and
    // its value, then overwrites the four-byte number in place. The length of the record does not
    // change.
    std::memcpy(&bytes[at + 7 + 8], &huge, 4);
    WarningCapture warnings;
    Inventory* back = made<Inventory>("Inventory");
    // The read still succeeds: it takes the one entry that exists and reports the mismatch, so the
    // claimed size must not drive an allocation or a loop of that length.
    ASSERT_TRUE(readRecord(*back, bytes));
    EXPECT_EQ(back->contents().size(), 1u);
    EXPECT_TRUE(warnings.saw("inventory lists 1000000000 items but holds 1"));
}

TEST_F(InventoryTest, OverrideLoadMergesIntoHeldStacks) {
    writeItemFile("entities/stim.ent", "Stim");
    EntityHandle out;
    // The held stack comes from the entity file, as the mission's copy does below, so that the two
    // match under the stack rules.
    const EntityHandle held = EntityRegistry::loadEntityFile(String("entities/stim.ent"));
    ASSERT_TRUE(liveEntity(held));
    liveEntity(held)->setQuantity(2);
    ASSERT_EQ(inv->add(held, out, 2).flags, 0u);
    const EntityHandle heldStack = out;

    // The mission's copy of the inventory: one stack of 3 of the same file.
    Inventory* mission = made<Inventory>("Inventory");
    const EntityHandle copy = EntityRegistry::loadEntityFile(String("entities/stim.ent"));
    liveEntity(copy)->setQuantity(3);
    mission->add(copy, out, 3);
    const std::string bytes = recordOf(*mission);
    // The mission's inventory is gone before its record is read, so what arrives can come from the
    // bytes alone.
    mission->destroy();

    {
        // The flag makes the read add to what is held instead of simply filling the list.
        // ScopedFlag puts the old value back at the closing brace, so the checks run outside an
        // override load.
        ScopedFlag overriding(EntityStream::worldLoading, true);
        ASSERT_TRUE(readRecord(*inv, bytes));
    }
    // The held stack keeps its handle and grows to 2 + 3 = 5; no second entry appears.
    EXPECT_EQ(inv->contents(), (std::vector<EntityHandle>{heldStack}));
    EXPECT_EQ(liveEntity(heldStack)->quantity(), 5);

    // An entry whose count the add refuses is reported and leaves nothing.
    std::string zero = bytes;
    const size_t at = zero.find("ILinkCnt0");
    ASSERT_NE(at, std::string::npos);
    // The same layout as above: nine letters of the key name, eight bytes, then the four-byte
    // count. Zeroing it gives the count of 0 that add() refuses.
    std::memset(&zero[at + 9 + 8], 0, 4);
    // Destroyed entities can still be counted until they are flushed, so both counts are taken
    // right after a flush. The comparison then shows whether the item made for the refused entry
    // was left behind.
    world.flushDeletes();
    const int32_t live = world.liveEntityCount();
    WarningCapture warnings;
    {
        ScopedFlag overriding(EntityStream::worldLoading, true);
        readRecord(*inv, zero);
    }
    world.flushDeletes();
    EXPECT_TRUE(warnings.saw("failed to add stream item to inventory"));
    EXPECT_TRUE(warnings.saw("game/entity/usable/inventory"));
    EXPECT_TRUE(warnings.saw("337"));
    EXPECT_EQ(world.liveEntityCount(), live);
    EXPECT_EQ(liveEntity(heldStack)->quantity(), 5);
}

TEST_F(InventoryTest, EditorRowsAndTheRebuild) {
    writeItemFile("entities/stim.ent", "Stim");
    writeItemFile("entities/knife.ent", "Knife");
    Actor* actor = made<Actor>("Actor");
    // A valid entity file whose entity is not collectable, for one of the rows to be rejected
    // below.
    kit.data.write("entities/man.ent", entityFileOf(*actor));
    actor->destroy();
    world.flushDeletes();

    EntityHandle out;
    const EntityHandle stim = EntityRegistry::loadEntityFile(String("entities/stim.ent"));
    liveEntity(stim)->setQuantity(4);
    liveEntity(stim)->setNlCount(1);
    inv->add(stim, out, 4);

    EntityStream describe;
    describe.describe(*inv, {}, 0, false);
    // exchange() addresses a field by its position in the described records, so the position is
    // looked up by name first.
    int32_t itemsOrdinal = -1;
    for (size_t i = 0; i < describe.records.size(); ++i)
        if (describe.records[i].name == "Items") itemsOrdinal = int32_t(i);
    ASSERT_GE(itemsOrdinal, 0);
    const std::vector<StreamChoice>& rows = describe.records[size_t(itemsOrdinal)].items;
    ASSERT_EQ(rows.size(), 1u);
    // A row holds the file path, the quantity and the nlCount of one stack.
    EXPECT_EQ(rows[0], (StreamChoice{String("entities/stim.ent"), 4, 1}));

    world.flushDeletes();
    const int32_t liveBefore = world.liveEntityCount();
    EntityStreamField edited;
    // Two of these five rows survive: the knife and the stack of three Stims. The path leading out
    // of the folder, the file of an actor and the row with a count of zero are dropped, and they
    // do not stop the rows after them.
    edited.items = {StreamChoice{String("entities/knife.ent"), 2, 0}, StreamChoice{String("../x.ent"), 1, 0},
                    StreamChoice{String("entities/man.ent"), 1, 0}, StreamChoice{String("entities/stim.ent"), 3, 1},
                    StreamChoice{String("entities/stim.ent"), 0, 0}};
    EntityStreamField old;
    EntityStream exchange;
    // The exchange works both ways: it hands the present rows back in old and rebuilds the list
    // from edited.
    exchange.exchange(*inv, itemsOrdinal, 0, &edited, &old, false);
    world.flushDeletes();
    EXPECT_EQ(old.items, rows);
    std::vector<std::string> names;
    for (EntityHandle h : inv->contents())
        names.push_back(std::string(liveEntity(h)->displayName.c_str()) + std::to_string(liveEntity(h)->quantity()) +
                        "/" + std::to_string(liveEntity(h)->nlCount()));
    EXPECT_EQ(names, (std::vector<std::string>{"Knife2/0", "Stim3/1"}));
    // The old stack of 4 went, two new stacks came: nothing else is left.
    EXPECT_EQ(world.liveEntityCount(), liveBefore + 1);
}

TEST_F(InventoryTest, EveryActorOwnsOne) {
    Actor* actor = made<Actor>("Actor");
    Inventory* own = as<Inventory>(actor->inventoryHandle());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->getClassType().flags(), 2);
    EntityHandle out;
    own->add(stack("Stim", 2)->selfHandle, out, 2);
    EXPECT_EQ(actor->contents(), (std::vector<EntityHandle>{out}));
    const EntityHandle ownHandle = own->selfHandle;
    // Destruction runs down the chain: the actor takes its inventory along, and the inventory its
    // stack.
    actor->destroy();
    EXPECT_FALSE(liveEntity(ownHandle));
    EXPECT_FALSE(liveEntity(out));
}

}  // namespace

namespace {

using namespace usable_test;

class InventoryImageDamageTest : public WorldTest {};

// An inventory image holding a stack, a running chem and a kit, cut at
// every byte and flipped at random: every failed read leaves the table as
// it was, every successful one holds only live, non-empty stacks.
TEST_F(InventoryImageDamageTest, CutAndFlippedImages) {
    WarningCapture quiet;
    Inventory* inv = made<Inventory>("Inventory");
    EntityHandle out;
    Collectable* rounds = stack("Rounds", 40, 0.1f);
    auto* chem = made<Consumable>("Consumable");
    chem->state = 2;
    chem->addicted = true;
    auto* kit = made<SkillConsumable>("SkillConsumable");
    kit->itemType = "doctor";
    // Passing each item's own quantity moves it in whole, so destroying the inventory afterwards
    // removes it too and the count taken below is a true baseline.
    for (Entity* e : {static_cast<Entity*>(rounds), static_cast<Entity*>(chem), static_cast<Entity*>(kit)})
        inv->add(e->selfHandle, out, e->quantity());
    const std::string image = entityFileOf(*inv);
    inv->destroy();
    world.flushDeletes();
    const int32_t live = world.liveEntityCount();

    // The stream adopts the file and so frees it. A failed ASSERT in here leaves just this lambda,
    // so the loops below go on; but it can skip the destroy and the flush, and the counts of later
    // rounds then fail as well.
    auto load = [&](const std::string& bytes) {
        auto* file = new RamFile;
        file->open(bytes.data(), int32_t(bytes.size()));
        BIStream in(file, Stream::Attach::adopt);
        const EntityHandle h = EntityRegistry::createFromStream(in);
        if (Inventory* back = as<Inventory>(h)) {
            for (EntityHandle item : back->contents()) ASSERT_GE(liveEntity(item)->quantity(), 1);
            // A damaged image can still give an entity of another kind, which has to be destroyed
            // too for the count to return to the baseline.
            back->destroy();
        } else if (Entity* other = liveEntity(h)) {
            other->destroy();
        }
        world.flushDeletes();
        ASSERT_EQ(world.liveEntityCount(), live);
    };
    // The cuts run from an empty image to one that lacks its last byte.
    for (size_t cut = 0; cut < image.size(); ++cut) {
        SCOPED_TRACE(cut);
        load(image.substr(0, cut));
    }
    // The fixed seed gives the same damage in every run, so the round number in a failure is
    // enough to repeat it.
    std::mt19937 rng(52);
    for (int32_t round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::string bytes = image;
        // Up to four bits change: two flips can hit the same bit and cancel out. The right side of
        // the assignment draws first, so the bit is chosen before the byte.
        for (int32_t flips = 0; flips < 4; ++flips)
            bytes[rng() % bytes.size()] ^= char(1u << (rng() % 8));
        load(bytes);
    }
}

}  // namespace

namespace {

using namespace usable_test;

class InventoryHandleRecordTest : public WorldTest {};

// In the World's entity section links are plain handles, and an item may
// sit in a slot read after its inventory's: the handle is kept.
TEST_F(InventoryHandleRecordTest, PlainHandlesAreKeptForLaterSlots) {
    Inventory* inv = made<Inventory>("Inventory");
    EntityHandle held;
    inv->add(stack("Stim", 2)->selfHandle, held, 2);
    const std::string bytes = recordOf(*inv, false);
    Inventory* back = made<Inventory>("Inventory");
    ASSERT_TRUE(readRecord(*back, bytes, false));
    // The raw list is compared, not contents(), which would purge. The handle is the very one
    // written, so both inventories name the same stack here and no copy was made.
    EXPECT_EQ(back->items, (std::vector<EntityHandle>{held}));
    // The slot does not resolve while the record is read: kept, then
    // dropped by the purge when it stays stale.
    liveEntity(held)->destroy();
    Inventory* early = made<Inventory>("Inventory");
    ASSERT_TRUE(readRecord(*early, bytes, false));
    EXPECT_EQ(early->items, (std::vector<EntityHandle>{held}));
    EXPECT_TRUE(early->contents().empty());
}

}  // namespace
