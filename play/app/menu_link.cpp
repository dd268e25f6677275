/*
 * Holds the menu state of the run and forwards returnToMainMenu to whichever opener was installed
 * last.
 */
#include "play/app/menu_link.h"

WMenuManager* menuManager = nullptr;
String queuedGameFile;
uint8_t soundSwitch = 1;
uint8_t musicSwitch = 1;

namespace {

void (*mainMenuOpener)(WWindow*) = nullptr;

}  // namespace

void setMainMenuOpener(void (*open)(WWindow*)) { mainMenuOpener = open; }

void returnToMainMenu(WWindow* menus) {
    if (mainMenuOpener) mainMenuOpener(menus);
}
