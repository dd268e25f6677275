#include "play/gui/winventory.h"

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

// The carried weight as the pane shows it: nothing carried reads 0, a
// fraction of a unit reads 1, the rest is truncated.
int32_t shownWeight(float w) {
    if (!(w > 0.0f)) return 0;
    if (w < 1.0f) return 1;
    return int32_t(w);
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
    filter_ = tabCategories[size_t(selected)];
    for (int32_t i = 0; i < tabCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "gui/btn/invtab%d", int(i + 1));
        tabs_[size_t(i)] = new WTab(group_, tabRects[i], makeCallback(this, &WInventory::onTab), String(name),
                                    i == selected);
        tabs_[size_t(i)]->id = tabCategories[size_t(i)];
    }
    weight_ = new WZEMText(this, weightRect, String(), 0);
}

WInventory::~WInventory() = default;

void WInventory::onTick() {
    if (needsRebuild()) rebuild();
}

void WInventory::onTab(Event* event) {
    auto* change = dynamic_cast<CheckBoxChangeEvent*>(event);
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
            if (!item || item->quantity() - item->nlCount() < 1) continue;
            if (filter_ != allCategories && item->itemCategory() != filter_) continue;
            auto* row = new WIIList(mouse_, drop_);
            row->setItem(h);
            rows.push_back(row);
        }
    }
    list_->setItems(rows);
    if (!holder) {
        weight_->setText(String());
        return;
    }
    const String label = language.guiText.Find(String("equipMenu_weight"));
    // A container carries no load of its own and has no limit: its pane
    // shows no weight line rather than "0/0".
    if (!holder->isActor()) {
        weight_->setText(String());
        return;
    }
    weight_->setText(formatString("%s %d/%d", label.c_str(), int(shownWeight(holder->totalWeight())),
                                  int(holder->currentAttributes().derived[Derived::maxCarryWeight])));
}

WInventoryListBox::~WInventoryListBox() = default;
