#pragma once
// The menu state: process-wide values that the front end's screens read to
// choose what follows a game, and that the game model writes while a game
// runs (the end-mission action, the in-game quick load). They live beside
// the campaign so that the game model can reach them without linking the
// menus.
#include <cstdint>

#include "morvane/string/string.h"

class WMenuManager;
class WWindow;

// The menu manager of this run: set by the application while its modal loop
// runs; null before and after.
extern WMenuManager* menuManager;
// Shows the empty main menu as the screen of the menus (closing the current
// screen), over the menu manager of this run when menus is null: where a
// game and the in-game menu's exit return to. Defined by the front end
// (front/main_menu.cpp), which the game's windows never include.
void showMainMenu(WWindow* menus = nullptr);
// A saved game to load as soon as the current game has ended.
extern String queuedGameFile;
// A movie to play when the current game has ended.
extern String queuedMovie;
// Endings of the last game: the lose picture, the win picture.
extern uint8_t showDeathScreen;
extern uint8_t showWinScreen;
// Set once the title's intro movie has played; never cleared in a run.
extern uint8_t introPlayed;
// Set by the start-up when the user folder cannot be written: the title says
// so once, the first time it shows.
extern uint8_t userFolderUnwritable;
// The two steps of the exit sequence: the end picture shown, then dismissed.
extern uint8_t exitRequested;
extern uint8_t exitConfirmed;
// Sound and music for the run: on at start; start-up clears both when the
// sound manager cannot start.
extern uint8_t soundSwitch;
extern uint8_t musicSwitch;

// Puts every value above back to its start value (the menu manager pointer
// to null, the texts empty, the marks clear, both switches on).
void resetMenuState();
