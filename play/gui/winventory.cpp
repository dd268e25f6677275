/*
 * Fills a list with a row for each stack an entity's inventory holds and keeps it current by
 * polling. Each tick compares the shown actor and the inventory's change stamp with those recorded
 * at the last build: a difference rebuilds the rows, otherwise a visible pane refreshes only its
 * weight line. Checking a tab sets the filter and rebuilds at once. The base class builds the
 * widgets, while the derived class reads the World, resolving its handles anew at each use.
 */
#include "play/gui/winventory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "model/text/language.h"
#include "model/core/attributes.h"
#include "model/entity/entity.h"
#include "model/entity/usable/inventory.h"
#include "play/gui/wiibase.h"
#include "model/world/world.h"

namespace {

// The pane's entity in the World, or null (no World, stale handle).
Entity* paneEntity(EntityHandle handle) {
    if (!theWorld || handle.isNull()) return nullptr;
    Entity* e = theWorld->entityFromHandle(handle);
    return e == theWorld->nullEntity ? nullptr : e;
}

// The change stamp of the holder's inventory; -1 without one.
int32_t inventoryStamp(Entity* holder) {
    Entity* inventory = holder ? paneEntity(holder->inventoryHandle()) : nullptr;
    return inventory ? inventory->changedFrame : -1;
}

const Rect listRect{17, 41, 165, 412};
const Rect groupRect{13, 0, 193, 20};
const Rect weightRect{18, 410, 151, 420};
const Rect tabRects[WInventory::tabCount] = {{9, 0, 52, 20}, {52, 0, 90, 20}, {90, 0, 128, 20}, {128, 0, 170, 20}};

}  // namespace

WInventory::WInventory(WWindow* parent, const Rect& rect, int32_t category, const Callback& onMouse,
                       const Callback& onDrop)
    : WWindow(parent, rect), mouse_(onMouse), drop_(onDrop) {
    list_ = new WInventoryListBox(this, listRect);
    group_ = new WTabGroup(this, groupRect);
    int32_t selected = 0;
    for (int32_t i = 0; i < tabCount; ++i)
        if (tabCategories[size_t(i)] == category) selected = i;
    // Taken from the chosen tab and not from the argument, so the filter and the checked tab
    // agree: a category of 7 matches no tab, leaves index 0 and gives filter 3.
    filter_ = tabCategories[size_t(selected)];
    for (int32_t i = 0; i < tabCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "gui/btn/invtab%d", int(i + 1));
        tabs_[size_t(i)] = new WTab(group_, tabRects[i], makeCallback(this, &WInventory::onTab), String(name),
                                    i == selected);
        // The id carries the category that onTab reads back, so the second tab has id 1.
        tabs_[size_t(i)]->id = tabCategories[size_t(i)];
    }
    weight_ = new WZEMText(this, weightRect, String(), 0);
}

WInventory::~WInventory() = default;

void WInventory::onTick() {
    if (needsRebuild()) rebuild();
    else if (isVisible()) refreshWeight();
}

void WInventory::onTab(Event* event) {
    auto* change = dynamic_cast<CheckBoxChangeEvent*>(event);
    // A change that unchecks a tab must not move the filter.
    if (!change || !change->checked) return;
    // The event names the tab; only our own tabs are trusted for a category.
    for (WTab* t : tabs_) {
        if (t != change->window) continue;
        filter_ = t->id;
        rebuild();
        return;
    }
}

WInvActor::WInvActor(WWindow* parent, EntityHandle who, const Rect& rect, int32_t category, const Callback& onMouse,
                     const Callback& onDrop)
    : WInventory(parent, rect, category, onMouse, onDrop), actor(who) {
    // The base constructor could not do this, since a virtual call there reaches only its own
    // empty rebuild.
    rebuild();
}

WInvActor::~WInvActor() = default;

bool WInvActor::needsRebuild() {
    if (!isVisible()) return false;
    if (actor != builtActor_) return true;
    return inventoryStamp(paneEntity(actor)) != builtStamp_;
}

void WInvActor::rebuild() {
    Entity* holder = paneEntity(actor);
    // Recorded even when the handle resolves to nothing. The stamp is then -1 on both sides of the
    // next comparison, so the pane empties once instead of rebuilding every tick.
    builtActor_ = actor;
    builtStamp_ = inventoryStamp(holder);
    std::vector<WListItem*> rows;
    if (holder) {
        // The list as it stands: the pane reads and never purges (a purge
        // destroys entities, which is the World's to do in its tick).
        auto* inventory = dynamic_cast<Inventory*>(paneEntity(holder->inventoryHandle()));
        const std::vector<EntityHandle> stacks = inventory ? inventory->items : std::vector<EntityHandle>();
        for (EntityHandle h : stacks) {
            Entity* item = paneEntity(h);
            // A stack of 5 with an nlCount of 3 gets a row; with an nlCount of 5 it gets none.
            if (!item || item->quantity() - item->nlCount() < 1) continue;
            if (filter_ != allCategories && int32_t(item->itemCategory()) != filter_) continue;
            auto* row = new WIIList(mouse_, drop_);
            row->setItem(h);
            rows.push_back(row);
        }
    }
    list_->setItems(rows);
    refreshWeight();
}

String WInvActor::loadText(float weight) {
    String text("0");
    // The negated test also sends a NaN to "0".
    if (!(weight > 0.0f)) return text;
    // The cap comes before the scaling so the rounded value fits a long long. A load of 12.34
    // becomes 123 tenths and reads "12.3", 12 becomes 120 and reads "12", and 0.04 rounds to 0 but
    // is raised to 1, reading "0.1".
    const long long tenths = std::max(1LL, std::llround(std::min(double(weight), 1e15) * 10.0));
    if (tenths % 10 == 0) text.format("%lld", tenths / 10);
    else text.format("%lld.%lld", tenths / 10, tenths % 10);
    return text;
}

void WInvActor::refreshWeight() {
    Entity* holder = paneEntity(actor);
    String text;
    // A container carries no load of its own and has no limit: its pane
    // shows no weight line rather than "0/0".
    if (holder && holder->isActor())
        text.format("%s %s/%d", language.guiText.Find(String("equipMenu_weight")).c_str(),
                    loadText(holder->totalWeight()).c_str(),
                    int(holder->currentAttributes().derived[Derived::maxCarryWeight]));
    // This runs on every visible tick, so the widget is touched only when the text differs.
    if (!(weight_->text() == text)) weight_->setText(text);
}

WInventoryListBox::~WInventoryListBox() = default;
