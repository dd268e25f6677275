#pragma once
// The menu state: process-wide values that the front end's screens read to
// choose what follows a game. What a game writes of it is declared and
// defined where the game's code reaches it (model/campaign/after_game.h for
// the end-mission action, play/app/menu_link.h for the windows of play and
// the application), so that neither includes the menus; the rest is
// defined here (menu_state.cpp).
#include <cstdint>

#include "model/campaign/after_game.h"
#include "morvane/string/string.h"
#include "play/app/menu_link.h"

class WWindow;

// Set once the title's intro movie has played; never cleared in a run.
extern uint8_t introPlayed;
// Set by the start-up when the user folder cannot be written: the title says
// so once, the first time it shows.
extern uint8_t userFolderUnwritable;
// Set by the start-up to the number of settings (and lines) of zem.cfg not
// taken as written: the title says so once, with the folder's box.
extern int32_t settingsNotTaken;
// The two steps of the exit sequence: the end picture shown, then dismissed.
extern uint8_t exitRequested;
extern uint8_t exitConfirmed;

// Why the last multiplayer lobby or game ended (an error key): the next
// Multiplayer screen shows it in a box over itself once it is up, and
// clears it; empty: nothing to say.
extern String multiplayerNotice;

// Shows the empty main menu as the screen of the menus (closing the current
// screen), over the menu manager of this run when menus is null: where a
// game and the in-game menu's exit return to (main_menu.cpp). The windows
// of play and the Client reach it through the opener installFrontHooks
// installs (returnToMainMenu, Client::mainMenuOpener).
void showMainMenu(WWindow* menus = nullptr);

// Puts every value of the menu state (these and the two headers' above) back
// to its start value (the menu manager pointer to null, the texts empty, the
// marks clear, both switches on).
void resetMenuState();
