#pragma once
// The race tables the game loads at its start, for scenes that make actors
// without the game's data: every actor made takes its base statistics from
// its race's row (race 0 by default), and without the rows each actor says
// so in a warning.
#include "model/core/game_data.h"

namespace bench {

inline void readRaceTables() {
    if (!gameData.baseStats.empty()) return;
    gameData.readBuiltInRaces();
    gameData.baseStats.resize(gameData.raceNames.size());
    gameData.hitLocations.resize(gameData.raceNames.size());
}

}  // namespace bench
