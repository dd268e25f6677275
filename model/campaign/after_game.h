#pragma once
// What a game leaves for the screens that follow it: the end-mission action
// marks the ending picture to show and drops a queued movie. The values live
// here, with the model that writes them (after_game.cpp); the front end
// reads and clears them with the rest of its menu state (front/menu_state.h).
// Without the menus (tests, tools) they are only marks nobody reads.
#include <cstdint>

#include "morvane/string/string.h"

// Endings of the last game: the lose picture, the win picture.
extern uint8_t showDeathScreen;
extern uint8_t showWinScreen;
// A movie to play when the current game has ended.
extern String queuedMovie;
