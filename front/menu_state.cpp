/*
 * Defines the front end's own share of the menu globals, plus a reset where each newly added value
 * needs its own line.
 */
#include "front/menu_state.h"

uint8_t introPlayed = 0;
uint8_t userFolderUnwritable = 0;
int32_t settingsNotTaken = 0;
uint8_t exitRequested = 0;
uint8_t exitConfirmed = 0;
String multiplayerNotice;

void resetMenuState() {
    // Only the pointer is dropped; no window is deleted here.
    menuManager = nullptr;
    queuedGameFile = String();
    queuedMovie = String();
    showDeathScreen = 0;
    showWinScreen = 0;
    introPlayed = 0;
    userFolderUnwritable = 0;
    settingsNotTaken = 0;
    exitRequested = 0;
    exitConfirmed = 0;
    multiplayerNotice = String();
    soundSwitch = 1;
    musicSwitch = 1;
}
