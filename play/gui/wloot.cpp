/*
 * Turns clicks and drops on the rows of a container's or a victim's pane into take and steal
 * orders for the client; no item is moved here. Each tick hands the shown entity's handle to the
 * pane and the picture, or closes the dialogs once that entity no longer resolves. The event
 * handlers check the handles again before sending, because an entity can go between a tick and an
 * event. Drops also ask for a count first, which outlives any guarantee about the window itself.
 */
#include "play/gui/wloot.h"

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/entity/entity.h"
#include "play/gui/wequip_display.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wiibase.h"
#include "play/gui/winventory.h"
#include "play/gui/wsquad_equip.h"
#include "model/net/client.h"

namespace {

const Rect lootPaneRect{211, 14, 391, 458};
const Point lootTakeAllPosition{42, 432};
const Rect lootPictureRect{32, 36, 170, 164};

// The equipment screen of the window of play, when one is open.
WWindow* lootOpenEquipment() {
    WGameMain* root = WGameMain::current();
    return root ? root->dialogs().equipment : nullptr;
}

void lootCloseDialogs() {
    if (WGameMain* root = WGameMain::current()) root->setMode(WGameMain::noDialog);
}

}  // namespace

// ---------------------------------------------------------------- WItemSource

// The rows' callbacks reach the window's own operations through the
// virtual ones, called only once the window is built.
WItemSource::WItemSource(WWindow* parent, Client* client, WGameWorld* mapView)
    : WPicture(parent, Point{0, 0}, String(backgroundName)), mapView_(mapView), client_(client) {
    // Built with a null handle, so its first rebuild yields no rows. The owner sets the container
    // or victim only after construction, and onTick passes it on.
    pane_ = new WInvActor(this, EntityHandle(), lootPaneRect, WInventory::allCategories,
                          makeCallback(this, &WItemSource::onItemMouse), makeCallback(this, &WItemSource::onItemDrop));
}

WItemSource::~WItemSource() = default;

// ---------------------------------------------------------------- WLoot

WLoot::WLoot(WWindow* parent, Client* client, WGameWorld* mapView) : WItemSource(parent, client, mapView) {
    takeAll_ = new WZEMButton(this, lootTakeAllPosition, makeCallback(this, &WLoot::onTakeAll),
                              language.guiText.Find(String("equipMenu_takeAll")), WZEMButton::small);
    picture_ = new WEntityDisplay(this, lootPictureRect, true);
}

WLoot::~WLoot() = default;

void WLoot::onTick() {
    // Copied every tick, so a container changed by the owner reaches the pane, which compares it
    // with the actor it last built for.
    pane_->actor = container;
    Entity* c = WSquadEquip::live(container);
    if (!c || c->currentAnimation() == "Closed") {
        lootCloseDialogs();
        // Leaves at once, since the mode change may take this window with it.
        return;
    }
    picture_->entity = pane_->actor;
}

void WLoot::onItemMouse(Event* event) {
    auto* click = dynamic_cast<IIMouseEvent*>(event);
    // A double click is passed over, so it adds no order of its own to that of a single click.
    if (!click || click->button != 2 || click->doubleClick || !client_ || !mapView_) return;
    Entity* item = WSquadEquip::live(click->item);
    const EntityHandle actor = mapView_->getCurrentActor();
    if (!WSquadEquip::live(container) || !item || !WSquadEquip::live(actor)) return;
    client_->sendTakeItem(actor, click->item, container, uint32_t(item->quantity()));
}

void WLoot::onItemDrop(Event* event) {
    auto* drop = dynamic_cast<IIDragDropEvent*>(event);
    if (!drop || !client_ || !mapView_ || !WSquadEquip::live(container) || !WSquadEquip::live(drop->item)) return;
    // Locals only from here: the count dialog runs a nested loop in which
    // this window may go.
    Client* client = client_;
    // Handles are kept and not Entity pointers, which could dangle if an entity is destroyed while
    // the count dialog runs.
    const EntityHandle item = drop->item, from = container;
    EntityHandle taker;
    // The equipment screen is tested first and means the current actor; any other target is left
    // to the squad buttons. A taker that does not resolve ends the drop without an order.
    if (WWindow* equipment = lootOpenEquipment(); equipment && drop->targetInside(equipment))
        taker = mapView_->getCurrentActor();
    else
        taker = WSquadEquip::squadButtonMember(*drop);
    if (!WSquadEquip::live(taker)) return;
    // A count of 0 sends nothing; a count of 3 takes 3 from the stack.
    if (const int32_t n = WSquadEquip::askCount(item, {taker, from}))
        client->sendTakeItem(taker, item, from, uint32_t(n));
}

// The event is not read, so a direct call without one acts like the button.
void WLoot::onTakeAll(Event*) {
    const EntityHandle actor = mapView_ ? mapView_->getCurrentActor() : EntityHandle();
    if (!client_ || !WSquadEquip::live(actor) || !WSquadEquip::live(container)) return;
    client_->sendTakeAll(actor, container);
}

// ---------------------------------------------------------------- WSteal

WSteal::WSteal(WWindow* parent, Client* client, WGameWorld* mapView) : WItemSource(parent, client, mapView) {
    picture_ = new WEntityDisplay(this, lootPictureRect, true);
}

WSteal::~WSteal() = default;

// Unlike the loot window, this one has no animation to watch: it stays until the victim stops
// resolving.
void WSteal::onTick() {
    pane_->actor = victim;
    if (!WSquadEquip::live(victim)) {
        lootCloseDialogs();
        return;
    }
    picture_->entity = victim;
}

void WSteal::onItemMouse(Event* event) {
    auto* click = dynamic_cast<IIMouseEvent*>(event);
    if (!click || click->button != 2 || click->doubleClick || !client_ || !mapView_) return;
    Entity* item = WSquadEquip::live(click->item);
    // Without a sole selected member there is no thief, and nothing to send.
    const EntityHandle thief = mapView_->getSingleSelected();
    if (!WSquadEquip::live(victim) || !item || !WSquadEquip::live(thief)) return;
    client_->sendSteal(thief, click->item, victim, uint32_t(item->quantity()));
}

void WSteal::onItemDrop(Event* event) {
    auto* drop = dynamic_cast<IIDragDropEvent*>(event);
    if (!drop || !client_ || !mapView_ || !WSquadEquip::live(victim) || !WSquadEquip::live(drop->item)) return;
    WWindow* equipment = lootOpenEquipment();
    // Squad buttons are no target here; a drop outside the equipment screen does nothing.
    if (!equipment || !drop->targetInside(equipment)) return;
    Client* client = client_;
    // The thief is fixed before the count dialog opens, so a selection changed meanwhile does not
    // alter who steals. The client pointer is copied above because this window may be gone when
    // the dialog returns.
    const EntityHandle item = drop->item, from = victim, thief = mapView_->getSingleSelected();
    if (!WSquadEquip::live(thief)) return;
    if (const int32_t n = WSquadEquip::askCount(item, {thief, from})) client->sendSteal(thief, item, from, uint32_t(n));
}
