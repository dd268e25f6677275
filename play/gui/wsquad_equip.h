#pragma once
// The equipment screen of dialog modes 1, 4 and 5: the current character's
// inventory pane on the left; on the right its statistics, or the
// description of the selected item, the armour slot and Done. Rows are
// equipped or used by a double click, moved by a right click into an open
// loot or steal window, and dragged onto the armour slot, a hand, the map
// (the member under the pointer, else the ground), a squad button or the
// loot and steal windows. Every transfer is an order through the Client;
// stacks ask their count first. The screen follows the current actor and
// closes itself (mode 0) when that actor goes.
#include <cstdint>
#include <initializer_list>

#include "model/world/entity_handle.h"
#include "morvane/gui/wpicture.h"

class Client;
class Entity;
class IIDragDropEvent;
class WEntityStatDisplay;
class WGameWorld;
class WIIArmor;
class WInvActor;
class WItemDisplay;
class WZEMButton;
class WZEMMediumText;

class WSquadEquip : public WPicture {
public:
    static constexpr const char* backgroundName = "gui/back/lequip";
    static constexpr uint32_t armourSlotIndex = 2;

    // At (0, 0) of the parent; the pane on the map view's sole selected
    // living member, on the remembered category.
    WSquadEquip(WWindow* parent, Client* client, WGameWorld* mapView);
    ~WSquadEquip() override;

    // The pane's category when a screen last ticked; the next screen opens
    // on it. Program-wide; the play kit's reset puts it back to all (3).
    static int32_t& rememberedCategory();

    // Shows the screen and rebuilds the pane at once.
    void show() override;
    void onTick() override;
    // A press on the background clears the selection.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;

    void onDone(Event* event);
    void onItemMouse(Event* event);
    void onItemDrop(Event* event);
    void onArmourMouse(Event* event);
    void onArmourDrop(Event* event);

    EntityHandle actor() const { return actor_; }
    EntityHandle selected() const { return selected_; }
    WInvActor* pane() const { return pane_; }
    WIIArmor* armourSlot() const { return armour_; }
    WZEMButton* doneButton() const { return done_; }
    WZEMMediumText* armourCaption() const { return caption_; }
    WItemDisplay* itemPane() const { return itemPane_; }
    WEntityStatDisplay* statPane() const { return statPane_; }

    // What the equipment, loot and steal windows share.
    // The entity of a handle in the World, or null (no World, stale handle).
    static Entity* live(EntityHandle handle);
    // How many of the item to move, asked through the root window's count
    // dialog; 0 when the window of play went, or when one of the handles
    // (the actor, the item, the other party) went while the dialog ran,
    // since the World ran on. The dialog runs a nested loop in which the
    // asking window may be closed and deleted: callers keep what they send
    // in locals and touch no member after it.
    static int32_t askCount(EntityHandle item, std::initializer_list<EntityHandle> parties);
    // Whether the drop's target is one of the game bar's squad buttons with
    // a living member; that member.
    static EntityHandle squadButtonMember(const IIDragDropEvent& drop);

private:
    // Sends the transfer of a row dropped onto one target (the steps in
    // order; every match sends).
    void dropRow(EntityHandle item, const IIDragDropEvent& drop);

    Client* client_ = nullptr;
    EntityHandle actor_;
    EntityHandle selected_;
    EntityHandle shown_;
    WInvActor* pane_ = nullptr;
    WIIArmor* armour_ = nullptr;
    WGameWorld* mapView_ = nullptr;
    WItemDisplay* itemPane_ = nullptr;
    WEntityStatDisplay* statPane_ = nullptr;
    WZEMButton* done_ = nullptr;
    WZEMMediumText* caption_ = nullptr;
};
