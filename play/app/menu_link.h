#pragma once
// What the windows of play and the application reach of the menus: the menu
// manager a game returns to, the saved game to load once a game has ended,
// the run's sound and music switches, and the main menu. The values live
// here (menu_link.cpp) and the front end reads them with the rest of its
// menu state (front/menu_state.h); the main menu is the front end's,
// installed at start-up (installFrontHooks), as play never includes the menus.
#include <cstdint>

#include "morvane/string/string.h"

class WMenuManager;
class WWindow;

// The menu manager of this run: set by the application while its modal loop
// runs; null before and after.
extern WMenuManager* menuManager;
// Shows the empty main menu as the screen of the menus (closing the current
// screen), over the menu manager of this run when menus is null: where a
// game and the in-game menu's exit return to. Through the opener the front
// end installed; nothing without one (no menus to return to).
void returnToMainMenu(WWindow* menus = nullptr);
// Installs the front end's main menu for returnToMainMenu; null takes it off.
void setMainMenuOpener(void (*open)(WWindow* menus));
// A saved game to load as soon as the current game has ended.
extern String queuedGameFile;
// Sound and music for the run: on at start; start-up clears both when the
// sound manager cannot start.
extern uint8_t soundSwitch;
extern uint8_t musicSwitch;
