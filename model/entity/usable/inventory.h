#pragma once
// Inventory: the ordered list of item stacks one holder carries. Every actor
// and container makes one for itself and forwards its own add, remove and
// listing operations to it; the inventory windows read it every frame.
//
// The list holds handles only, in insertion order, and no counts: each
// stack's count lives in the item, and moving items splits and merges
// stacks by the Collectable rules, so a held stack may vanish (a merge or
// split emptied it) or empty from outside at any time. Such entries are
// dropped lazily: every read purges first, and each change of the list
// stamps the entity so the windows know to refresh.
//
// The inventory is stored inside its owner's record (descriptor flags 2):
// in saves and entity files each stack travels as an embedded entity image.
#include <cstdint>
#include <vector>

#include "model/entity/entity.h"

class Inventory : public Entity {
public:
    class ClassTypeInventory : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Inventory"); }
        // Stored inside its owner's record.
        int32_t flags() const override { return 2; }
    };
    static ClassTypeInventory classType;

    // One row of the editor's listing.
    struct Row {
        String entPath;
        int32_t count = 0;
        int32_t nlCount = 0;
    };

    // Held stacks in insertion order; stale entries wait for the next purge.
    // A vector, not a linked list: the purge compacts it in one pass and the
    // listing the windows ask for every frame is one copy.
    std::vector<EntityHandle> items;

    Inventory();

    // Made in the World's table and reset; null when the table takes no
    // more. The caller keeps its handle and destroys it with itself.
    static Inventory* create();

    void stream(EntityStream& s) override;
    void reset() override;
    // Destroys every held item with the inventory.
    void destroy() override;
    void clearItems() override { destroyAll(); }

    // Puts n items of the stack in: merged into the held stacks that take
    // them, in list order (stack names the last), and what they cannot take
    // split off into a new stack appended at the end (stack names it). The
    // source keeps what was not moved, or is destroyed when
    // emptied. Refused with badItem for a stale or non-collectable item and
    // with "badCount" for n < 1. Weight and capacity are the holder's to test.
    ActionResult add(EntityHandle item, EntityHandle& stack, int32_t n);
    // Takes n items of a held stack out as a new stack (stack names it, its
    // nlCount 0). A count beyond the stack takes the whole stack.
    ActionResult remove(EntityHandle item, EntityHandle& stack, int32_t n);
    // Destroys emptied stacks and drops stale entries.
    void purgeInvalid();
    // Destroys every held item and empties the list.
    void destroyAll();
    // {EntPath, count, nlCount} per live stack, in list order.
    std::vector<Row> summary();

    ActionResult addToInventory(EntityHandle item, EntityHandle& stack, int32_t n, int32_t) override {
        return add(item, stack, n);
    }
    ActionResult removeFromInventory(EntityHandle item, EntityHandle& stack, int32_t n) override {
        return remove(item, stack, n);
    }
    float totalWeight() override;
    bool hasInInventoryNamed(const String& tag) override;
    // This very stack (index and stamp) is held.
    bool hasInInventory(EntityHandle item) override;
    // The live stacks, in list order.
    std::vector<EntityHandle> contents() override;
    void collectHandles(std::vector<EntityHandle>& out) override;
    const ClassType& getClassType() const override { return classType; }

private:
    // Writes the World's frame count + 1 into changedFrame.
    void stamp();
    void readItems(EntityStream& s, bool overriding);
    void rebuild(const std::vector<StreamChoice>& rows);
};
