// The window of play: the keys and the commands behind them.
#include "game/gui/wgame_main.h"

// Returns true whichever key comes in; the arguments are not looked at.
bool WGameMain::onKeyPress(uint8_t, uint8_t, uint16_t) { return true; }
bool WGameMain::onKeyRelease(uint8_t, uint8_t, uint16_t) { return true; }
void WGameMain::cycleSelection() {}
void WGameMain::selectAll() {}
void WGameMain::selectMember(int32_t, bool) {}
void WGameMain::storeGroup(int32_t) {}
void WGameMain::recallGroup(int32_t) {}
void WGameMain::swapHands() {}
void WGameMain::cycleWeaponMode() {}
void WGameMain::toggleAimedShot() {}
void WGameMain::reloadWeapons() {}
void WGameMain::showKeyHelp() {}
// The text is a function-local static, so the returned reference stays valid between calls and
// callers may hold on to it.
const String& WGameMain::keyHelpText() {
    static const String text;
    return text;
}
