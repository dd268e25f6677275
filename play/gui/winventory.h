#pragma once
// Inventory panes: one row per carried stack, filtered by four category
// tabs, with the carried weight under the list. A pane owns no game logic:
// its rows' click and drop events go to the window that made the pane
// through the two callbacks it was given. The pane rebuilds only when its
// actor or the change stamp of the actor's inventory moves, so rows live
// from one change to the next and a steady frame rebuilds nothing.
#include <array>
#include <cstdint>

#include "play/widgets/wmisc_gui.h"
#include "model/world/entity_handle.h"
#include "morvane/string/string.h"
#include "morvane/gui/wwindow.h"

class WInventoryListBox;

class WInventory : public WWindow {
public:
    static constexpr int32_t tabCount = 4;
    // The tabs' categories, left to right: all, weapons and gear,
    // consumables, miscellaneous.
    static constexpr std::array<int32_t, tabCount> tabCategories{3, 1, 2, 0};
    static constexpr int32_t allCategories = 3;

    // A category no tab carries selects the first tab (all).
    WInventory(WWindow* parent, const Rect& rect, int32_t category, const Callback& onMouse, const Callback& onDrop);
    ~WInventory() override;

    virtual void rebuild() {}
    virtual bool needsRebuild() { return false; }
    // The weight line alone, between rebuilds: a hand's item given away
    // changes the load but not the pack.
    virtual void refreshWeight() {}

    bool isTransparent() override { return true; }
    void onTick() override;
    // A tab checked: its category becomes the filter, and the list follows.
    void onTab(Event* event);

    WInventoryListBox* listBox() const { return list_; }
    WTabGroup* tabGroup() const { return group_; }
    WTab* tab(int32_t i) const { return tabs_[size_t(i)]; }
    WZEMText* weightText() const { return weight_; }
    int32_t filter() const { return filter_; }

protected:
    WInventoryListBox* list_ = nullptr;
    Callback mouse_;
    Callback drop_;
    std::array<WTab*, tabCount> tabs_{};
    WTabGroup* group_ = nullptr;
    WZEMText* weight_ = nullptr;
    int32_t filter_ = allCategories;
};

// The pane of one actor or container.
class WInvActor : public WInventory {
public:
    WInvActor(WWindow* parent, EntityHandle actor, const Rect& rect, int32_t category, const Callback& onMouse,
              const Callback& onDrop);
    ~WInvActor() override;

    void draw(DrawContext&) override {}
    void rebuild() override;
    // False while hidden; true for another actor or another stamp of its
    // inventory.
    bool needsRebuild() override;
    void refreshWeight() override;

    // The load as the weight line shows it: to a tenth, a whole number
    // without one, nothing carried 0 and the least load 0.1.
    static String loadText(float weight);

    // Set by the owner window; the next tick notices a change.
    EntityHandle actor;
    EntityHandle builtActor() const { return builtActor_; }
    int32_t builtStamp() const { return builtStamp_; }

private:
    EntityHandle builtActor_;
    int32_t builtStamp_ = 0;
};

// Only its rows show.
class WInventoryListBox : public WZEMListBox {
public:
    WInventoryListBox(WWindow* parent, const Rect& rect) : WZEMListBox(parent, rect) {}
    ~WInventoryListBox() override;

    void draw(DrawContext&) override {}
    bool isTransparent() override { return true; }
};
