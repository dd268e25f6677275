#pragma once
// The developer's entity list (F12 in play).
#include <cstdint>

#include "model/world/entity_handle.h"
#include "morvane/gui/wdialog.h"
#include "morvane/string/string.h"

class DrawContext;
class Entity;
class Event;
class WButton;
class WCheckBox;
class WGroupBox;
class WListBox;
class WListItem;
class WMapWindow;
class WWindow;

// A developer's dialog: the World's live entities, filtered, one row each,
// rebuilt every frame while shown; a double click on the row of an entity
// bound to the map centres the map view on it. It shows and changes no
// game state (the camera is this peer's view).
class WEntityList : public WDialog {
public:
    enum Filter : int32_t { all = 0, bound = 1, tagged = 2 };
    // Wide enough for a row with an index, two names and a tag in the
    // generated font (300 cut them).
    static constexpr int32_t dialogWidth = 380;
    static constexpr int32_t dialogHeight = 550;

    // At (0, 0) of the parent, titled "Entity List", listing the tagged
    // entities. The map view is not owned; null centres nothing.
    WEntityList(WWindow* parent, WMapWindow* mapView);
    ~WEntityList() override;

    // The dialog, then the input-field frame around the list.
    void draw(DrawContext& dc) override;
    // Rebuilds while visible once the clock has moved since the last time.
    void onTick() override;

    // The list again from the World, in its order, keeping the scroll
    // position as far as the new list allows.
    void refresh();
    // Centres the map view on the entity when it is live and bound.
    void centre(EntityHandle entity);
    // The filter boxes' targets: the mode, then a refresh.
    void onAll(Event* event);
    void onBound(Event* event);
    void onTagged(Event* event);
    // A row's double click (the event's window is the row).
    void onRowActivated(Event* event);

    // A row's text: "<index>. <name>", the name between "<<< " and " >>>"
    // when bound, then the tag in double quotes.
    static String rowText(int32_t index, const String& name, bool isBound, const String& tag);
    // The entity's name as the player knows it: its name in the characters'
    // or the items' texts (as the map view's name line shows it), else its
    // kind in words ("Spawn point", "Brain") for what the player never sees
    // named.
    static String shownName(Entity& entity);

    WListBox* list() const { return list_; }
    WMapWindow* mapView() const { return mapView_; }
    int32_t filter() const { return filter_; }
    int64_t lastRefreshMs() const { return lastRefreshMs_; }
    WButton* okButton() const { return ok_; }
    WGroupBox* filterGroup() const { return group_; }
    WCheckBox* filterBox(int32_t mode) const { return boxes_[mode]; }
    // The entity a row of the list names (null for another window).
    static EntityHandle rowEntity(const WListItem* row);

private:
    void setFilter(int32_t mode);

    WListBox* list_ = nullptr;
    WMapWindow* mapView_ = nullptr;
    int32_t filter_ = tagged;
    int64_t lastRefreshMs_ = 0;
    WButton* ok_ = nullptr;
    WGroupBox* group_ = nullptr;
    WCheckBox* boxes_[3] = {nullptr, nullptr, nullptr};
};
