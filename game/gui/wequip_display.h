#pragma once
// Read-only panes of the equipment, loot and steal windows. WItemDisplay
// shows the name and description of the selected item in the console look.
#include "game/world/entity_handle.h"
#include "morvane/gui/wwindow.h"

class WTextList;

class WItemDisplay : public WWindow {
public:
    // The description's colour until an item is set.
    static inline const Vec3 blankColour{20.0f / 255.0f, 20.0f / 255.0f, 0.0f};

    WItemDisplay(WWindow* parent, const Rect& rect);
    ~WItemDisplay() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    // Name and description from the items text table by the item's name
    // key; an item without a description shows "desc_null".
    void setItem(EntityHandle item);

    const String& itemName() const { return name_; }
    WTextList* descriptionList() const { return list_; }

private:
    String name_;
    WTextList* list_ = nullptr;
};
