#pragma once
// World: the single game world. The entity model reports its messages
// through the World's message output, so that output comes first; the
// generator every game draw uses, the mission's critical-failure switch and
// the saved-game flag that record readers consult came next, with the
// rules that need them. The World's tables, clocks and files join this
// class as they are built.
#include <cstdint>

#include "morvane/core/geometry.h"

class World {
public:
    // Seeds the generator from the wall clock; the first tick replaces it.
    World();

    // Formats a printf-style message and reports it as a warning from the
    // World; once the World shows world text, the message is shown there too.
    static void print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    // The generator of every draw of the World, the rules and the actors
    // (state x 214013 + 2531011, bits 16 to 30 drawn). Every lockstep peer
    // sets the same state before each tick, so every peer draws alike.
    Random randomState;
    // 1 while failed percentile rolls can be critical failures; set at
    // mission start.
    uint8_t criticalFailures = 0;

    // The saved-game flag of the world file module: true while a saved game
    // is read or written and after one was read, false while a mission is
    // read. Records that store more in saved games than in missions test it.
    static inline bool savedGame = false;
};

// The one World; null before start-up creates it.
extern World* theWorld;
