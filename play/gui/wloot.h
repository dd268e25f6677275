#pragma once
// The two windows beside the equipment screen. WLoot (mode 4) shows an open
// container: a right click takes a whole stack, a row dragged onto the
// equipment screen or a squad button takes part of it, Take All the rest.
// WSteal (mode 5) shows a victim's things: a right click or a drag onto the
// equipment screen steals, the sole selected member being the thief.
// Planting on the victim goes the other way, from the equipment screen.
// Both follow their entity and close (mode 0) when it goes; the loot window
// also when the container closes.
#include "model/world/entity_handle.h"
#include "morvane/gui/wpicture.h"

class Client;
class WEntityDisplay;
class WGameWorld;
class WInvActor;
class WZEMButton;

// What the two share: the rows of the entity they show, its picture, and
// the orders they send for the member the map view names.
class WItemSource : public WPicture {
public:
    // The loot window's artwork, for both.
    static constexpr const char* backgroundName = "gui/back/rloot";

    ~WItemSource() override;

    virtual void onItemMouse(Event* event) = 0;
    virtual void onItemDrop(Event* event) = 0;

    WInvActor* pane() const { return pane_; }
    WEntityDisplay* picture() const { return picture_; }

protected:
    WItemSource(WWindow* parent, Client* client, WGameWorld* mapView);

    WInvActor* pane_ = nullptr;
    WGameWorld* mapView_ = nullptr;
    WEntityDisplay* picture_ = nullptr;
    Client* client_ = nullptr;
};

class WLoot : public WItemSource {
public:
    WLoot(WWindow* parent, Client* client, WGameWorld* mapView);
    ~WLoot() override;

    void onTick() override;
    void onItemMouse(Event* event) override;
    void onItemDrop(Event* event) override;
    void onTakeAll(Event* event = nullptr);

    // Set by the root window right after creation.
    EntityHandle container;
    WZEMButton* takeAllButton() const { return takeAll_; }

private:
    WZEMButton* takeAll_ = nullptr;
};

class WSteal : public WItemSource {
public:
    WSteal(WWindow* parent, Client* client, WGameWorld* mapView);
    ~WSteal() override;

    void onTick() override;
    void onItemMouse(Event* event) override;
    void onItemDrop(Event* event) override;

    // Set by the root window right after creation.
    EntityHandle victim;
};
