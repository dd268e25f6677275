#pragma once
// Container: a placed chest, locker or the like that holds items in an
// Inventory of its own. An actor in reach opens it; once the opening
// animation ends, the World's handler is asked to show the loot window to
// that actor. It locks like a door (key in hand by Tag Name, lock picking),
// refuses what would take it over its weight limit unless the caller skips
// the check, and one marked always open skips the animation and goes
// straight to looting. Its state is the name of the sequence it shows
// ("Closed", "Opening", "Opened", "Closing"), without a swing suffix.
//
// The inventory is owned: it travels inside the container's record as an
// embedded entity image and is destroyed with the container, items and all.
#include <cstdint>
#include <vector>

#include "model/entity/usable/usable.h"

class Container : public Usable {
public:
    class ClassTypeContainer : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Container"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeContainer classType;

    // The sound events of playSoundEvent besides the sequence's own.
    enum SoundEvent : int32_t {
        searchSound = 0,
        rattleSound = 1,
        unlockedSound = 2,
        pickSound = 3,
        electronicPickSound = 4,
    };

    int32_t maximumWeight = 0;   // "Maximum Weight", weight units
    EntityHandle inventory;      // "Inventory": owned
    EntityHandle looter;         // waits for the loot window; not stored
    String stateName{"Closed"};  // "Action"; rebuilt from "Is Open" on reading
    uint8_t passable = 0;        // the script state; not stored
    uint8_t isOpenFlag = 0;      // "Is Open"
    uint8_t isAlwaysOpen = 0;    // "Is Always Open"
    uint8_t isLockedFlag = 0;    // "Is Locked"
    uint8_t isLockable = 0;      // "Is Lockable"; forced on a locked container
    int32_t chanceToUnlock = 0;  // "Chance to Unlock": subtracted from the picker's skill
    String soundType{"None"};    // "Type of sounds": "None", "locker", "metalChest", "woodenChest"

    Container();
    // In the World's table, reset, with its inventory; null when the table
    // takes no more.
    static Container* create();

    void stream(EntityStream& s) override;
    // Makes the inventory.
    void createParts() override;
    void clearItems() override;
    // The inventory is not touched.
    void reset() override;
    // The inventory and its items go with the container.
    void destroy() override;
    void onSequenceEnd() override;
    void think() override { stepSequence(); }
    void playSoundEvent(int32_t event) override;
    // An actor user in reach opens or closes it, unlocking it first with a
    // key in hand; an always-open container shows its loot at once. The via
    // entity is not read: a key or a switch gets the checks of a direct use.
    ActionResult use(EntityHandle user, EntityHandle via) override;
    String currentAnimation() override { return stateName; }
    // Lock picking; the tool is not read.
    ActionResult useSkillOn(const String& skill, EntityHandle user, EntityHandle tool) override;
    bool acceptsSkill(const String& skill) override { return skill == "lockpick"; }
    // add and remove; the last argument of the add skips the weight limit
    // when not 0.
    ActionResult addToInventory(EntityHandle item, EntityHandle& stack, int32_t n, int32_t skipWeightCheck) override;
    ActionResult removeFromInventory(EntityHandle item, EntityHandle& stack, int32_t n) override;
    // remove of a held stack; badItem for any other.
    ActionResult releaseItem(EntityHandle item, EntityHandle& removed, int32_t n) override;
    bool hasItemNamed(const String& tag) override;
    bool hasItem(EntityHandle item) override;
    std::vector<EntityHandle> contents() override;
    EntityHandle inventoryHandle() override { return inventory; }
    void collectHandles(std::vector<EntityHandle>& out) override;
    bool isOpen() override { return isOpenFlag != 0; }
    bool isClosed() override { return isOpenFlag == 0; }
    bool isLocked() override { return isLockedFlag != 0; }
    // 0 closes an open or opening container; anything else opens a closed
    // or closing one, without a loot window. The lock is not consulted.
    void setScriptState(uint8_t state) override;
    uint8_t scriptState() override { return passable; }
    const ClassType& getClassType() const override { return classType; }

    // Puts n of the stack in. Unless skipped, refused with "tooHeavy" when
    // the held weight plus the weight of the n items would pass the limit.
    ActionResult add(EntityHandle item, EntityHandle& stack, int32_t n, bool skipWeightCheck);
    // Takes n of a held stack out; the stack that left is told it left.
    ActionResult remove(EntityHandle item, EntityHandle& stack, int32_t n);
    bool containsItem(EntityHandle item);
    // Shows one of the four states; false (nothing changes) for any other
    // name, else what the sequence selection answers.
    bool setState(const String& name);

private:
    // The inventory entity, or null.
    Entity* inventoryEntity();
    // The World handler's loot window for the looter.
    void showLoot(EntityHandle looterHandle);
};
