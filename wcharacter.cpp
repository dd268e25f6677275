// The character screen.
#include "wcharacter.h"

#include "game/gui/wgame_main.h"

WCharacter::WCharacter(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {}

WCharacter::~WCharacter() = default;

// In play the screen is a dialog of the root window, which closes it.
void WCharacter::onDone() {
    if (WGameMain* root = WGameMain::current(); root && root->dialogs().character == this) root->setMode(0);
    else close(closeOk);
}

void WCharacter::onCancel() {
    if (WGameMain* root = WGameMain::current(); root && root->dialogs().character == this) root->setMode(0);
    else close(closeCancel);
}
