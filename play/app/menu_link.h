#pragma once
// What the windows of play and the application reach of the menus: the menu
// manager a game returns to, the saved game to load once a game has ended,
// and the run's sound and music switches. Defined by the front end
// (front/menu_state.cpp, front/main_menu.cpp), which play never includes.
#include <cstdint>

#include "morvane/string/string.h"

class WMenuManager;
class WWindow;

// The menu manager of this run: set by the application while its modal loop
// runs; null before and after.
extern WMenuManager* menuManager;
// Shows the empty main menu as the screen of the menus (closing the current
// screen), over the menu manager of this run when menus is null: where a
// game and the in-game menu's exit return to.
void showMainMenu(WWindow* menus = nullptr);
// A saved game to load as soon as the current game has ended.
extern String queuedGameFile;
// Sound and music for the run: on at start; start-up clears both when the
// sound manager cannot start.
extern uint8_t soundSwitch;
extern uint8_t musicSwitch;
