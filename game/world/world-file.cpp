/*
 * Holds two world-file globals and resets them to their initial values.
 */
#include "game/world/world-file.h"

String worldFileName;
bool worldSavedGame = false;

void resetWorldFileGlobals() {
    worldFileName = String();
    worldSavedGame = false;
}
