// The window of play: the keys and the commands behind them. Commands of
// play act on the key's release; only the map scroll keys and the minimap
// and text-log switch act on the press. Every key is consumed.
#include <algorithm>

#include "model/entity/entity.h"
#include "play/gui/developer_keys.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wspeech.h"
#include "model/net/commands.h"
#include "model/world/world.h"
#include "morvane/event/key_codes.h"
#include "play/gui/wcharacter.h"
#include "play/gui/wend_combat.h"

namespace {

// Routes the keys of the play window to orders, selection changes and dialogs. The keyPress,
// keyRelease and mouse overrides stand in front and swallow input while a quick save runs;
// otherwise the base class handles it. onKeyPress notes each key in pressedHere_, and onKeyRelease
// runs a command only if that note is there. The command methods first cancel the map's target
// mode, then either change the selected flags of the local player's members directly or send
// orders through the Client, one for each selected member concerned.
constexpr uint16_t keyShift = 0x1, keyCtrl = 0x8, keyAlt = 0x40, keyRepeat = 0x2000;

// The direction of a cursor key, or -1.
int32_t scrollDirection(uint8_t k) {
    // The result is a WMapWindow::Direction carried as an integer, so that -1 can mean "no scroll
    // key"; callers test for d >= 0 before casting back.
    switch (k) {
        case key::left: return WMapWindow::Left;
        case key::right: return WMapWindow::Right;
        case key::up: return WMapWindow::Up;
        case key::down: return WMapWindow::Down;
        default: return -1;
    }
}

// The entity of a handle, or null for a stale one (never the null entity).
Entity* liveEntityOf(EntityHandle h) {
    if (!theWorld) return nullptr;
    Entity* e = theWorld->entityFromHandle(h);
    return e == theWorld->nullEntity ? nullptr : e;
}

// The member's weapon in its active hand, or null.
Entity* activeWeaponOf(EntityHandle member) {
    Entity* m = liveEntityOf(member);
    if (!m) return nullptr;
    Entity* w = liveEntityOf(m->activeWeapon());
    // An active hand may hold something other than a weapon; that counts as no weapon, so the
    // reload, mode and aimed-shot commands pass such a member over.
    return w && w->isWeapon() ? w : nullptr;
}

// Plain text, not derived from the switch in onKeyRelease: a key changed there must be changed
// here by hand.
const String keyHelp = String(
    "GENERAL\nF1: Help\nF6: Quick Save\nF7: Quick Load\nPrtScn: Print Screen\n"
    "\n"
    "GAME\nCursor Keys: Scroll Map\nPause: Pause Game Toggle\nESC: Main Menu Toggle\nS: Abiliton Toggle\n"
    "I: Inventory Toggle\nP: VizPad Toggle\nC: Character Screen Toggle\nTab: Quick Switch Minimap/Text Log\n"
    "\n"
    "MOVEMENT\nLeft Click on Ground: Move\nCtrl-Left Click: Force Move\nAlt-Left Click: Formation Move\n"
    "Shift-Left Click: Run\nDouble-Left Click: Run\nBackspace: Stop\n"
    "\n"
    "ACTIONS\nLeft Click on Object: Use\nAlt+1-8: Use Skill\n"
    "\n"
    "COMBAT\nLeft Click on Target: Fire Weapon\nRight Click: Fire\nCtrl-Right Click: Force Fire\n"
    "U: Left/Right Hand Toggle\nY: Cycle Weapon Modes\nT: Targeted Shot Toggle\nR: Reload Weapon\n"
    "\n"
    "SQUAD CONTROLS\nNumPad 1-6: Select Squad Member\nNumPad /: Select All Squad Members\n"
    "NumPad -: Sentry Mode Off\nNumPad +: Sentry Mode Aggressive\nNumPad *: Sentry Mode Defensive\n"
    "NumPad Enter: Stand\nNumPad . or Del: Crouch\nNumPad 0 or Ins: Prone\nCtrl 0-9: Set Group\n"
    "0-9: Select Group\n"
    "\n"
    "TURN BASED\nEnter: End Combat\nSpace: End Turn\n");

}  // namespace

const String& WGameMain::keyHelpText() { return keyHelp; }

// ---------------------------------------------------------------- keys

bool WGameMain::keyPress(uint8_t k, uint8_t character, uint16_t modifiers) {
    // Swallowed before the base class sees it, so a key pressed during the save leaves no mark in
    // pressedHere_ and its later release starts no command.
    if (quickSaveRunning()) return true;
    return WWindow::keyPress(k, character, modifiers);
}

bool WGameMain::keyRelease(uint8_t k, uint8_t character, uint16_t modifiers) {
    if (quickSaveRunning()) {
        // The press before the save counts no more; only a scroll it
        // started ends, or the map would scroll on unbidden.
        pressedHere_[k] = false;
        if (const int32_t d = scrollDirection(k); d >= 0 && mapView_)
            mapView_->setKeyScroll(WMapWindow::Direction(d), false);
        return true;
    }
    return WWindow::keyRelease(k, character, modifiers);
}

// A release is let through: it starts nothing, and a drag or a capture
// begun before the save must still end.
bool WGameMain::mousePress(const Point& p, uint8_t button, uint16_t modifiers) {
    if (quickSaveRunning()) return true;
    return WWindow::mousePress(p, button, modifiers);
}

bool WGameMain::mouseDouble(const Point& p, uint8_t button, uint16_t modifiers) {
    if (quickSaveRunning()) return true;
    return WWindow::mouseDouble(p, button, modifiers);
}

bool WGameMain::mouseWheel(const Point& p, float delta, uint16_t modifiers) {
    if (quickSaveRunning()) return true;
    return WWindow::mouseWheel(p, delta, modifiers);
}

bool WGameMain::onKeyPress(uint8_t k, uint8_t, uint16_t modifiers) {
    // Remembered for onKeyRelease, so that a release whose press went to another window, such as a
    // dialog just closed by that key, does not fire a command here.
    pressedHere_[k] = true;
    if (k == key::tab) {
        // Key repeats are left out, or holding Tab would flip the panel back and forth.
        if (!(modifiers & keyRepeat) && gameBar_) gameBar_->toggleMapText();
        return true;
    }
    const int32_t d = scrollDirection(k);
    // A paused world starts no scroll, but the release ends one regardless of the pause, so a
    // scroll begun before pausing cannot stick.
    if (d >= 0 && mapView_ && !(theWorld && theWorld->paused))
        mapView_->setKeyScroll(WMapWindow::Direction(d), true);
    return true;
}

bool WGameMain::onKeyRelease(uint8_t k, uint8_t, uint16_t modifiers) {
    if (offerDeveloperKey(DeveloperPlace::play, k, modifiers, this)) return true;
    // Stands ahead of the pressedHere_ test: stopping a scroll is harmless when none runs, and
    // must not depend on the press having been noted.
    if (const int32_t d = scrollDirection(k); d >= 0) {
        if (mapView_) mapView_->setKeyScroll(WMapWindow::Direction(d), false);
        return true;
    }
    if (!pressedHere_[k]) return true;
    pressedHere_[k] = false;
    // Also false when there is no World, so branches on !realTime that need one must test theWorld
    // themselves, as Enter does.
    const bool realTime = theWorld && theWorld->realTime;
    switch (k) {
        case key::pause: toggleMode(pauseMode); return true;
        case key::back: if (mapView_) mapView_->orderSelection(CommandRecord::Stop); return true;
        case key::tab: if (gameBar_) gameBar_->toggleMapText(); return true;
        case key::ret:
            // The character screen has its own ways out: Enter goes through onDone and Escape
            // through onCancel, where other dialogs are just closed with setMode.
            if (mode_ == characterMode) {
                if (auto* c = dynamic_cast<WCharacter*>(dialogs_.character)) c->onDone();
            } else if (mode_ != noDialog) {
                setMode(noDialog);
            } else if (theWorld && !realTime && endCombat_) {
                // The key help's "Enter: End Combat": the End panel's "All",
                // refused with its reason while the fight goes on.
                endCombat_->onEndCombat(nullptr);
            }
            return true;
        case key::escape:
            // A developer window over the game goes first.
            if (closeTopDeveloperWindow(this)) return true;
            if (mode_ == characterMode) {
                if (auto* c = dynamic_cast<WCharacter*>(dialogs_.character)) c->onCancel();
            } else if (mode_ != noDialog) setMode(noDialog);
            else toggleMode(menuMode);
            return true;
        // In real time Space moves the selection on to the next member; in turn-based play the
        // same method ends the turn.
        case key::space: cycleSelection(); return true;
        case 'C': toggleMode(characterMode); return true;
        case 'I': toggleMode(inventoryMode); return true;
        // With Ctrl held the key does nothing here, yet still counts as consumed.
        case 'P': if (!(modifiers & keyCtrl)) toggleMode(vizpadMode); return true;
        case 'R': reloadWeapons(); return true;
        case 'S': toggleMode(skillMode); return true;
        case 'T': toggleAimedShot(); return true;
        case 'U': swapHands(); return true;
        case 'Y': cycleWeaponMode(); return true;
        case key::f1: showKeyHelp(); return true;
        // The function keys are counted from F1, so f1 + 5 is F6 and f1 + 6 is F7.
        case key::f1 + 5: quickSave(); return true;
        case key::f1 + 6: quickLoad(); return true;
        // Ins and Del stand for the keypad's 0 and "." (the key help's
        // "NumPad 0 or Ins", "NumPad . or Del").
        case key::numpad0:
        case key::insert: if (mapView_) mapView_->orderSelection(CommandRecord::Prone); return true;
        case key::decimal:
        case key::del: if (mapView_) mapView_->orderSelection(CommandRecord::Crouch); return true;
        case key::npenter: if (mapView_) mapView_->orderSelection(CommandRecord::Stand); return true;
        case key::divide: selectAll(); return true;
        // The mode numbers are 0 for off, 1 for defensive and 2 for aggressive, as the key help
        // pairs them with these keys.
        case key::multiply: if (mapView_) mapView_->setSentryMode(1); return true;
        case key::subtract: if (mapView_) mapView_->setSentryMode(0); return true;
        case key::add: if (mapView_) mapView_->setSentryMode(2); return true;
        default: break;
    }
    // Must come before the group keys: in turn-based play a plain or Ctrl digit from 1 to 9 means
    // a skill, while in real time it needs Alt. Skills are passed from zero, so '3' gives 2.
    if (k >= '1' && k <= '9' && ((modifiers & keyAlt) || !realTime)) {
        if (mapView_) mapView_->useSkill(k - '1');
        return true;
    }
    // Reached by 1 to 9 only in real time without Alt, and by 0 in either kind of play. Alt+0 is
    // consumed without effect.
    if (k >= '0' && k <= '9') {
        if (modifiers & keyCtrl) storeGroup(k - '0');
        else if (!(modifiers & keyAlt)) recallGroup(k - '0');
        return true;
    }
    // Keypad 1 gives index 0. Shift or Ctrl makes the choice non-exclusive, so it toggles that
    // member and leaves the others alone.
    if (k > key::numpad0 && k <= key::numpad9) selectMember(k - key::numpad0 - 1, !(modifiers & (keyShift | keyCtrl)));
    return true;
}

// ---------------------------------------------------------------- commands

std::vector<EntityHandle> WGameMain::selectedMembers() const {
    // Filled in squad order. Stale handles are skipped, and without a map view or player the list
    // is empty, so callers can loop over it without further checks.
    std::vector<EntityHandle> out;
    Player* p = mapView_ ? mapView_->getPlayer() : nullptr;
    if (!p) return out;
    for (EntityHandle m : p->members)
        if (Entity* e = liveEntityOf(m); e && e->selected) out.push_back(m);
    return out;
}

void WGameMain::cycleSelection() {
    if (!mapView_ || !theWorld) return;
    if (!theWorld->realTime) {
        const EntityHandle turn = theWorld->currentTurnEntity();
        // The turn may belong to another side's combatant; only an own entity is told to end it.
        if (client_ && client_->isOwnEntity(turn)) client_->sendOrder(turn, CommandRecord::EndTurn);
        return;
    }
    mapView_->cancelTargetMode();
    Player* p = mapView_->getPlayer();
    if (!p || p->members.empty()) return;
    const int32_t n = p->memberCount();
    // Counts positions in the squad, stale handles included, so that i stays in step with
    // getMember below.
    int32_t highest = -1, i = 0;
    for (EntityHandle m : p->members) {
        if (Entity* e = liveEntityOf(m); e && e->selected) highest = i;
        ++i;
    }
    // One past the highest selected position, wrapping round: with four members and 0 and 2
    // selected it is 3, and after 3 it is 0. With nobody selected, highest is -1 and the first
    // member is chosen. An empty squad has already returned, which keeps the remainder from
    // dividing by zero.
    const int32_t next = (highest + 1) % n;
    i = 0;
    for (EntityHandle m : p->members) {
        if (Entity* e = liveEntityOf(m)) e->selected = i == next ? 1 : 0;
        ++i;
    }
    const EntityHandle chosen = p->getMember(uint32_t(next));
    if (liveEntityOf(chosen)) mapView_->centreOn(chosen);
}

void WGameMain::selectAll() {
    if (!mapView_ || !theWorld) return;
    // Done before the real-time test, so in turn-based play the key still leaves target mode
    // although the selection stays as it is.
    mapView_->cancelTargetMode();
    Player* p = mapView_->getPlayer();
    if (!p || !theWorld->realTime) return;
    for (EntityHandle m : p->members)
        if (Entity* e = liveEntityOf(m)) e->selected = 1;
}

void WGameMain::selectMember(int32_t index, bool exclusive) {
    if (!mapView_ || !theWorld) return;
    mapView_->cancelTargetMode();
    Player* p = mapView_->getPlayer();
    // The sign is tested before the cast below, where a negative index would become a huge
    // unsigned one.
    if (!p || !theWorld->realTime || index < 0) return;
    const EntityHandle member = p->getMember(uint32_t(index));
    Entity* e = liveEntityOf(member);
    // No member there: nothing changes (the null entity's flag stays 0).
    if (!e) return;
    if (!exclusive) {
        e->selected = e->selected ? 0 : 1;
        return;
    }
    // Choosing the member who is already the whole selection centres the map on him instead. If
    // others are selected too, the first press narrows the selection to him and a second one
    // centres.
    const std::vector<EntityHandle> selection = selectedMembers();
    if (selection.size() == 1 && selection.front() == member) {
        mapView_->centreOn(member);
        return;
    }
    p->deselectAll();
    e->selected = 1;
}

void WGameMain::storeGroup(int32_t n) {
    if (!mapView_ || !theWorld) return;
    mapView_->cancelTargetMode();
    Player* p = mapView_->getPlayer();
    if (!p || !theWorld->realTime || n < 0 || n >= Player::groupCount) return;
    PlayerGroup& g = p->groups[n];
    g.defined = 1;
    // One bit for each squad position, false for a stale handle as well. Skipping stale ones would
    // shift the later bits on to the wrong members at recall.
    g.memberBits.clear();
    for (EntityHandle m : p->members) {
        Entity* e = liveEntityOf(m);
        g.memberBits.push_back(e && e->selected);
    }
}

void WGameMain::recallGroup(int32_t n) {
    if (!mapView_ || !theWorld) return;
    mapView_->cancelTargetMode();
    Player* p = mapView_->getPlayer();
    if (!p || !theWorld->realTime || n < 0 || n >= Player::groupCount) return;
    const PlayerGroup& g = p->groups[n];
    // A group never stored leaves the selection alone, whereas one stored with nobody selected is
    // defined and clears it.
    if (!g.defined) return;
    p->deselectAll();
    // The bits belong to positions, not to particular members: if the squad's order has changed
    // since storing, whoever now stands at a position is selected.
    for (size_t i = 0; i < g.memberBits.size(); ++i)
        if (Entity* e = liveEntityOf(p->getMember(uint32_t(i)))) e->selected = g.memberBits[i] ? 1 : 0;
}

void WGameMain::swapHands() {
    if (!mapView_) return;
    mapView_->cancelTargetMode();
    if (!client_) return;
    // The swap is sent as an order for each selected member; nothing is changed locally here.
    for (EntityHandle m : selectedMembers()) client_->sendOrder(m, CommandRecord::SwapHands);
}

void WGameMain::cycleWeaponMode() {
    if (!mapView_) return;
    mapView_->cancelTargetMode();
    if (!client_) return;
    // Read from the live key state, since onKeyRelease passes no modifiers on; either Shift key
    // steps the modes backwards.
    const bool backwards = keysDown[key::lshift] || keysDown[key::rshift];
    for (EntityHandle m : selectedMembers())
        if (Entity* w = activeWeaponOf(m)) client_->sendCycleWeaponMode(w->selfHandle, backwards);
}

void WGameMain::toggleAimedShot() {
    if (!mapView_) return;
    mapView_->cancelTargetMode();
    if (!client_) return;
    // Each weapon gets the opposite of its own setting, so a selection with mixed settings stays
    // mixed, just reversed. Weapons that cannot target are passed over.
    for (EntityHandle m : selectedMembers())
        if (Entity* w = activeWeaponOf(m); w && w->canTarget()) client_->sendWeaponOption(w->selfHandle, !w->isTargeted());
}

void WGameMain::reloadWeapons() {
    if (!mapView_) return;
    mapView_->cancelTargetMode();
    if (!client_) return;
    // The order names both the member and the weapon; members without an active weapon get none.
    for (EntityHandle m : selectedMembers())
        if (Entity* w = activeWeaponOf(m)) client_->sendReload(m, w->selfHandle);
}

void WGameMain::showKeyHelp() {
    if (mapView_) mapView_->cancelTargetMode();
    // Closes whatever dialog is open before the help comes up, so the two do not stand over each
    // other.
    setMode(noDialog);
    WTutor::showHelp(this, keyHelp);
}
