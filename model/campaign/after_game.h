#pragma once
// What a game leaves for the screens that follow it: the end-mission action
// marks the ending picture to show and drops a queued movie. The front end
// defines and reads them with the rest of its menu state
// (front/menu_state.cpp): the model never includes the menus.
#include <cstdint>

#include "morvane/string/string.h"

// Endings of the last game: the lose picture, the win picture.
extern uint8_t showDeathScreen;
extern uint8_t showWinScreen;
// A movie to play when the current game has ended.
extern String queuedMovie;
