// The window of play: the World's notifications. Every peer of a networked
// game runs the same World, so each notification reaches every peer's root
// window; most act only when the player they concern is this peer's.
#include <cmath>

#include "model/entity/entity.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wspeech.h"
#include "play/gui/wsquad_member.h"
#include "play/gui/wstack_input.h"
#include "model/world/world.h"
#include "morvane/sound/sound_manager.h"

namespace {

// The entity of a handle, or null for a stale one (never the null entity).
Entity* notifiedEntity(EntityHandle h) {
    if (!theWorld) return nullptr;
    Entity* e = theWorld->entityFromHandle(h);
    return e == theWorld->nullEntity ? nullptr : e;
}

const Vec3 hurtMarkColour{1.0f, 0.0f, 1.0f};

}  // namespace

// Hands out a reference to a function-local static, so assigning to the result replaces the dialog
// that askCount calls. resetProcessState puts WMoveStackInput::open back.
WGameMain::CountAsker& WGameMain::countAsker() {
    static CountAsker asker = &WMoveStackInput::open;
    return asker;
}

// A true result also proves that mapView_ is set, and callers such as centreView and openLoot
// dereference it on that ground alone. The constructor registers the World's handler before it
// creates the map view, so the null test matters.
bool WGameMain::isLocal(const Player* player) const {
    return player && mapView_ && player == mapView_->getPlayer();
}

// A stale handle gives null, which isLocal then answers with false, so callers chain the two
// without a check between them.
Player* WGameMain::ownerOf(EntityHandle actor) const {
    Entity* e = notifiedEntity(actor);
    return e && theWorld ? theWorld->player(e->playerIndex) : nullptr;
}

void WGameMain::centreView(Player* player, const Vec3* point) {
    if (point && isLocal(player)) mapView_->setCamera(*point);
}

void WGameMain::markEntity(Player* player, EntityHandle marked, EntityHandle member) {
    if (!isLocal(player)) return;
    // A stale marked entity only loses its minimap mark; the member's button below still flashes.
    if (Entity* e = notifiedEntity(marked); e && gameBar_) {
        // The minimap takes whole quarter units, and the cast cuts toward zero: 10.3 becomes 41.2,
        // then 41.
        const MinimapPoint at{int32_t(e->position.x * 4.0f), int32_t(e->position.y * 4.0f),
                              int32_t(e->position.z * 4.0f)};
        gameBar_->markMinimap(at, hurtMarkColour);
    }
    if (!gameBar_) return;
    for (WSquadMember* button : gameBar_->squadMembers())
        if (button && button->member == member) button->flashAlert();
}

void WGameMain::memberChanged(Player* player, EntityHandle, EntityHandle member) {
    if (!isLocal(player) || !gameBar_) return;
    for (WSquadMember* button : gameBar_->squadMembers())
        if (button && button->member == member) button->flashNotice();
}

// Unlike centreView, a null player here moves the camera on every peer.
void WGameMain::centreViewAlways(Player* player, const Vec3* point) {
    if (point && mapView_ && (!player || isLocal(player))) mapView_->setCamera(*point);
}

void WGameMain::openInventory(Player* player) {
    if (isLocal(player)) setMode(inventoryMode);
}

void WGameMain::entityNotice(EntityHandle entity, const String& text, uint32_t colour) {
    if (mapView_) mapView_->showEntityPopup(entity, text, Color::fromWord(colour));
}

bool WGameMain::entityText(EntityHandle entity, const String& text, Color colour) {
    return mapView_ ? mapView_->showEntityText(entity, text, colour) : true;
}

void WGameMain::openLoot(EntityHandle actor, EntityHandle container) {
    // The owner test must come first, since it guards mapView_. The second test keeps an actor
    // that is not the current one from replacing the dialog its player has open.
    if (isLocal(ownerOf(actor)) && actor == mapView_->getCurrentActor()) setMode(lootMode, container);
}

void WGameMain::openSteal(EntityHandle actor, EntityHandle victim) {
    if (isLocal(ownerOf(actor)) && actor == mapView_->getCurrentActor()) setMode(stealMode, victim);
}

void WGameMain::openTarget(EntityHandle actor, EntityHandle) {
    // setMode builds no window for this mode, so the second handle is dropped instead of being
    // passed on as the party.
    if (isLocal(ownerOf(actor)) && actor == mapView_->getCurrentActor()) setMode(targetMode);
}

void WGameMain::showSpeech(EntityHandle talker, EntityHandle listener, const String& line) {
    if (!isLocal(ownerOf(talker))) return;
    // An open speech window is kept for the next line; setMode would close it and build a new one.
    if (mode_ != speechMode || !dialogs_.speech) setMode(speechMode);
    if (auto* speech = dynamic_cast<WSpeech*>(dialogs_.speech)) speech->setText(line);
    if (Entity* e = notifiedEntity(listener)) mapView_->setCamera(e->position);
}

void WGameMain::askCount(EntityHandle actor, EntityHandle item) {
    // Only the actor's own peer asks: another peer's order for it would be
    // refused, and its player would see a dialog about someone else's stack.
    if (!isLocal(ownerOf(actor)) || !client_) return;
    const int32_t count = countAsker()(parent() ? parent() : this, item);
    // A count below 1 sends no order, which also keeps negatives from the cast: -1 would turn into
    // 4294967295.
    if (count >= 1) client_->sendCountOrder(actor, item, uint32_t(count), false);
}

void WGameMain::closeDialogs(Player* player) {
    // Leaving pauseMode this way also releases the World's pause, inside setMode.
    if (isLocal(player)) setMode(noDialog);
}

void WGameMain::logMessage(const String& text, int32_t value, uint32_t) {
    // Any nonzero value sets the bar's flag: quickSave passes 1 for a failure and 0 for a success.
    if (gameBar_) gameBar_->addLogLine(text, value != 0);
}

void WGameMain::logEntityMessage(EntityHandle entity, const String& text, int32_t value, uint32_t) {
    if (gameBar_) gameBar_->addEntityLogLine(entity, text, value != 0);
}

void WGameMain::messageBox(const String& title, const String& text) {
    // This title is a marker, not a heading: the text is shown alone and stays out of the World's
    // speech lists.
    if (title == "***") {
        WTutor::showText(this, text);
        return;
    }
    WTutor::showText(this, title + "\n\n" + text);
    if (theWorld) theWorld->addSpeechList(title, text);
}

void WGameMain::playSound(Player* player, const String& sound) {
    if (isLocal(player)) soundManager.playSample(-1, sound, false, 0);
}
