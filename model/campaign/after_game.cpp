/*
 * Storage for the after-game marks; at start no picture is marked and no movie is queued.
 */
#include "model/campaign/after_game.h"

uint8_t showDeathScreen = 0;
uint8_t showWinScreen = 0;
String queuedMovie;
