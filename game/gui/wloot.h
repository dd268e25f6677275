#pragma once
// The two windows beside the equipment screen. WLoot (mode 4) shows an open
// container: a right click takes a whole stack, a row dragged onto the
// equipment screen or a squad button takes part of it, Take All the rest.
// WSteal (mode 5) shows a victim's things: a right click or a drag onto the
// equipment screen steals, the sole selected member being the thief.
// Planting on the victim goes the other way, from the equipment screen.
// Both follow their entity and close (mode 0) when it goes; the loot window
// also when the container closes.
#include "game/world/entity_handle.h"
#include "morvane/gui/wpicture.h"

class Client;
class WEntityDisplay;
class WGameWorld;
class WInvActor;
class WZEMButton;

class WLoot : public WPicture {
public:
    static constexpr const char* backgroundName = "gui/back/rloot";

    WLoot(WWindow* parent, Client* client, WGameWorld* mapView);
    ~WLoot() override;

    void onTick() override;
    void onItemMouse(Event* event);
    void onItemDrop(Event* event);
    void onTakeAll(Event* event = nullptr);

    // Set by the root window right after creation.
    EntityHandle container;
    WInvActor* pane() const { return pane_; }
    WZEMButton* takeAllButton() const { return takeAll_; }
    WEntityDisplay* picture() const { return picture_; }

private:
    WInvActor* pane_ = nullptr;
    WGameWorld* mapView_ = nullptr;
    WEntityDisplay* picture_ = nullptr;
    Client* client_ = nullptr;
    WZEMButton* takeAll_ = nullptr;
};

class WSteal : public WPicture {
public:
    // The loot window's artwork.
    static constexpr const char* backgroundName = "gui/back/rloot";

    WSteal(WWindow* parent, Client* client, WGameWorld* mapView);
    ~WSteal() override;

    void onTick() override;
    void onItemMouse(Event* event);
    void onItemDrop(Event* event);

    // Set by the root window right after creation.
    EntityHandle victim;
    WInvActor* pane() const { return pane_; }
    WEntityDisplay* picture() const { return picture_; }

private:
    WInvActor* pane_ = nullptr;
    WGameWorld* mapView_ = nullptr;
    WEntityDisplay* picture_ = nullptr;
    Client* client_ = nullptr;
};
