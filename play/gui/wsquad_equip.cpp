/*
 * Runs the equipment dialog: a pane of one actor's items, an armour slot and a side area that
 * shows either the actor's figures or the selected item. The tick follows the map view's current
 * actor and hands actor, selection and armour to the child panes. Mouse and drop callbacks turn
 * gestures into requests sent through the client and change no item here. Between calls entities
 * are kept as handles and resolved again through live(). A handler only sets the shared selection;
 * the side area follows at the next tick.
 */
#include "play/gui/wsquad_equip.h"

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/entity/entity.h"
#include "play/gui/wequip_display.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wiibase.h"
#include "play/gui/wiihand.h"
#include "play/gui/winventory.h"
#include "play/gui/wloot.h"
#include "play/gui/wsquad_member.h"
#include "model/net/client.h"
#include "model/world/world.h"

namespace {

const Rect equipPaneRect{10, 14, 190, 458};
const Point equipDonePosition{220, 432};
const Rect equipArmourRect{225, 325, 357, 380};
const Rect equipCaptionRect{220, 296, 366, 318};
// Both side panes use this rectangle, so one must be hidden while the other shows.
const Rect equipSidePaneRect{217, 34, 365, 258};

}  // namespace

// ---------------------------------------------------------------- shared

Entity* WSquadEquip::live(EntityHandle handle) {
    if (!theWorld || handle.isNull()) return nullptr;
    Entity* e = theWorld->entityFromHandle(handle);
    // A lookup can answer the world's nullEntity; turning it into a null pointer lets callers test
    // the pointer alone.
    return e == theWorld->nullEntity ? nullptr : e;
}

// Answers how many of the item to send, with 0 meaning send nothing: no root window, a count of
// zero or less, or an item or party that is not live.
int32_t WSquadEquip::askCount(EntityHandle item, std::initializer_list<EntityHandle> parties) {
    WGameMain* root = WGameMain::current();
    if (!root || !live(item)) return 0;
    const int32_t count = WGameMain::countAsker()(root, item);
    // The count dialog runs a nested loop, so the root window and the item tested above may be
    // gone by now and are tested again.
    if (count <= 0 || !WGameMain::current() || !live(item)) return 0;
    for (EntityHandle h : parties)
        if (!live(h)) return 0;
    return count;
}

// A button whose member is not live counts as no button; callers read the null handle as "not
// dropped on the squad".
EntityHandle WSquadEquip::squadButtonMember(const IIDragDropEvent& drop) {
    WGameMain* root = WGameMain::current();
    WGameBar* bar = root ? root->gameBar() : nullptr;
    if (!bar) return EntityHandle();
    for (WSquadMember* button : bar->squadMembers())
        if (button && drop.targetIs(button) && live(button->member)) return button->member;
    return EntityHandle();
}

// A function static outlives the screen, so a new screen opens with the filter of the last one.
int32_t& WSquadEquip::rememberedCategory() {
    static int32_t category = WInventory::allCategories;
    return category;
}

// ---------------------------------------------------------------- the screen

WSquadEquip::WSquadEquip(WWindow* parent, Client* client, WGameWorld* mapView)
    : WPicture(parent, Point{0, 0}, String(backgroundName)), client_(client), mapView_(mapView) {
    const EntityHandle member = mapView_ ? mapView_->getSingleSelected() : EntityHandle();
    pane_ = new WInvActor(this, member, equipPaneRect, rememberedCategory(), makeCallback(this, &WSquadEquip::onItemMouse),
                          makeCallback(this, &WSquadEquip::onItemDrop));
    done_ = new WZEMButton(this, equipDonePosition, makeCallback(this, &WSquadEquip::onDone),
                           language.guiText.Find(String("genericGui_done")), WZEMButton::small);
    armour_ = new WIIArmor(this, equipArmourRect, makeCallback(this, &WSquadEquip::onArmourMouse),
                           makeCallback(this, &WSquadEquip::onArmourDrop));
    caption_ = new WZEMMediumText(this, equipCaptionRect, language.guiText.Find(String("equipMenu_armor")), 2);
    statPane_ = new WEntityStatDisplay(this, equipSidePaneRect);
    itemPane_ = new WItemDisplay(this, equipSidePaneRect);
    // The stat pane starts in view; the tick swaps the two only when the selection changes.
    itemPane_->hide();
}

WSquadEquip::~WSquadEquip() = default;

void WSquadEquip::show() {
    WPicture::show();
    pane_->rebuild();
}

bool WSquadEquip::onMousePress(const Point&, uint8_t, uint16_t) {
    selected_.clear();
    return true;
}

void WSquadEquip::onDone(Event*) {
    if (WGameMain* root = WGameMain::current()) root->setMode(WGameMain::noDialog);
}

void WSquadEquip::onTick() {
    // 1.
    rememberedCategory() = pane_->filter();
    // 2.
    const EntityHandle current = mapView_ ? mapView_->getCurrentActor() : EntityHandle();
    // The selection belonged to the previous actor. It is cleared before step 3, so the side area
    // changes in this same tick.
    if (!(current == actor_)) {
        actor_ = current;
        selected_.clear();
    }
    // 3.
    if (!(selected_ == shown_)) {
        shown_ = selected_;
        // A cleared selection is not live, which brings the stat pane back.
        if (live(selected_)) {
            itemPane_->setItem(selected_);
            itemPane_->show();
            statPane_->hide();
        } else {
            itemPane_->hide();
            statPane_->show();
        }
    }
    // 4.
    pane_->actor = actor_;
    Entity* actor = live(actor_);
    if (!actor) {
        if (WGameMain* root = WGameMain::current()) root->setMode(WGameMain::noDialog);
        // Without a live actor the screen asks to be closed, and the armour lookup below must not
        // run.
        return;
    }
    // 5, 6.
    statPane_->actor = actor_;
    // Read from the entity at each tick, so an equip request shows here once the actor's slot has
    // really changed.
    armour_->setItem(actor->itemInSlot(int32_t(armourSlotIndex)));
}

// Button 1 selects on a single click and equips or uses on a double one; button 2 hands the item
// to an open loot or steal window.
void WSquadEquip::onItemMouse(Event* event) {
    auto* click = dynamic_cast<IIMouseEvent*>(event);
    Entity* actor = live(pane_->actor);
    Entity* item = click ? live(click->item) : nullptr;
    if (!actor || !item || !client_) return;
    const EntityHandle a = actor->selfHandle, i = click->item;
    if (click->button == 1 && !click->doubleClick) {
        selected_ = i;
    } else if (click->button == 1) {
        selected_.clear();
        // Weapons go to the active hand and armour to its slot; anything else is used by the actor
        // on himself.
        if (item->isWeapon())
            client_->sendEquip(a, i, actor->activeHand());
        else if (item->isArmour())
            client_->sendEquip(a, i, armourSlotIndex);
        else
            client_->sendUse(a, a, i, false);
    } else if (click->button == 2 && !click->doubleClick) {
        selected_.clear();
        WGameMain* root = WGameMain::current();
        if (!root) return;
        // A click moves the whole stack without asking, whereas drops go through askCount.
        const uint32_t count = uint32_t(item->quantity());
        if (auto* loot = dynamic_cast<WLoot*>(root->dialogs().loot); loot && live(loot->container))
            client_->sendMoveItem(a, i, loot->container, count);
        if (auto* steal = dynamic_cast<WSteal*>(root->dialogs().steal); steal && live(steal->victim))
            client_->sendPlant(a, i, steal->victim, count);
    }
}

void WSquadEquip::onItemDrop(Event* event) {
    auto* drop = dynamic_cast<IIDragDropEvent*>(event);
    if (!drop || !live(pane_->actor) || !live(drop->item) || !client_) return;
    selected_.clear();
    dropRow(drop->item, *drop);
}

// Tries the armour slot, the hands, the map, the squad buttons, the loot window and the steal
// window in turn; a drop on none of them sends nothing.
void WSquadEquip::dropRow(EntityHandle itemHandle, const IIDragDropEvent& drop) {
    // Locals only from here: a count dialog runs a nested loop in which this
    // screen may go.
    Client* client = client_;
    const EntityHandle actor = pane_->actor;
    Entity* item = live(itemHandle);
    WGameMain* root = WGameMain::current();
    if (!item || !root) return;
    // The targets exclude one another, so the first match is the only one.
    if (drop.targetIs(armour_)) {
        // Anything but armour dropped here is ignored, and the return keeps it from reaching a
        // later target.
        if (item->isArmour()) client->sendEquip(actor, itemHandle, armourSlotIndex);
        return;
    }
    if (WGameBar* bar = root->gameBar()) {
        // The hand's index, 0 or 1, is also the slot number sent.
        for (int32_t hand = 0; hand < 2; ++hand)
            if (drop.targetInside(bar->hand(hand))) {
                client->sendEquip(actor, itemHandle, uint32_t(hand));
                return;
            }
    }
    if (mapView_ && drop.targetInside(mapView_)) {
        const EntityHandle hovered = mapView_->hoveredEntity();
        Entity* target = live(hovered);
        Player* local = mapView_->getPlayer();
        // The target is tested first: a live one implies that theWorld is set. The actor himself,
        // another entity of the local player, and everything else each get their own request.
        if (target && local && theWorld->player(target->playerIndex) == local && hovered == actor) {
            WGameBar::dropOnItsHolder(client, actor, *item);
        } else if (target && local && theWorld->player(target->playerIndex) == local) {
            // An answer of 3 from a stack of 5 moves 3. An answer of 0 sends nothing and does not
            // fall through to the drop below.
            if (const int32_t n = askCount(itemHandle, {actor, hovered}))
                client->sendMoveItem(actor, itemHandle, hovered, uint32_t(n));
        } else if (const int32_t n = askCount(itemHandle, {actor})) {
            client->sendDrop(actor, itemHandle, uint32_t(n));
        }
        return;
    }
    if (const EntityHandle member = squadButtonMember(drop); !member.isNull()) {
        if (member == actor) WGameBar::dropOnItsHolder(client, actor, *item);
        else if (const int32_t n = askCount(itemHandle, {actor, member}))
            client->sendMoveItem(actor, itemHandle, member, uint32_t(n));
        return;
    }
    auto* loot = dynamic_cast<WLoot*>(root->dialogs().loot);
    if (loot && drop.targetInside(loot)) {
        // Copied before asking, since the loot window may be gone when the count dialog returns.
        const EntityHandle container = loot->container;
        if (const int32_t n = askCount(itemHandle, {actor, container}))
            client->sendMoveItem(actor, itemHandle, container, uint32_t(n));
        return;
    }
    auto* steal = dynamic_cast<WSteal*>(root->dialogs().steal);
    if (steal && drop.targetInside(steal)) {
        const EntityHandle victim = steal->victim;
        if (const int32_t n = askCount(itemHandle, {actor, victim}))
            client->sendPlant(actor, itemHandle, victim, uint32_t(n));
    }
}

void WSquadEquip::onArmourMouse(Event* event) {
    auto* click = dynamic_cast<IIMouseEvent*>(event);
    // Unlike the item rows, the armour slot answers button 1 alone: one click selects, a double
    // click takes the armour off.
    if (!click || click->button != 1 || !live(pane_->actor) || !live(click->item) || !client_) return;
    if (!click->doubleClick) {
        selected_ = click->item;
        return;
    }
    selected_.clear();
    client_->sendUnequip(pane_->actor, click->item);
}

void WSquadEquip::onArmourDrop(Event* event) {
    auto* drop = dynamic_cast<IIDragDropEvent*>(event);
    if (!drop || !live(pane_->actor) || !live(drop->item) || !client_) return;
    selected_.clear();
    Client* client = client_;
    const EntityHandle actor = pane_->actor, armour = drop->item;
    const Point at = pane_->getScreenPosition();
    const Rect paneOnScreen{at.x, at.y, at.x + pane_->width(), at.y + pane_->height()};
    // The pointer must also lie within the pane's own screen rectangle. For a screen at (100, 50)
    // and a pane of equipPaneRect's size, that runs from (110, 64) to (290, 508).
    if (drop->targetInside(pane_) && paneOnScreen.contains(drop->screenPoint)) {
        client->sendUnequip(actor, armour);
        return;
    }
    // Its wearer's own button gives him nothing.
    if (const EntityHandle member = squadButtonMember(*drop); !member.isNull() && member != actor)
        if (const int32_t n = askCount(armour, {actor, member})) client->sendMoveItem(actor, armour, member, uint32_t(n));
}
