#pragma once
// The brain tests' kit: an AI table written at test time into the game data
// (and taken out again when the kit ends), on top of the World kit.
#include <gtest/gtest.h>

#include <string>

#include "game/core/game_data.h"
#include "game/world/world_test_kit.h"
#include "morvane/string/dictionary.h"

namespace brain_test {

// Ten demeanours in the behaviours' order; natures "Soldier", "Coward",
// "RepairBot" and "Short" (a row of nine); events as the game raises them
// and "seeTrap". Nature rows are base levels in percent; event rows weigh
// the demeanours' responses.
inline const char* const aiTable = R"(
natures = {Soldier Coward RepairBot Short Long Odd}
events = {seeTarget seeCorpse tookDamage hearCombat caughtThief overrideFlee seeTrap quiet}
demeanours = {Attack MoveFlee MoveCover MoveWander MiscAssistHeal MiscEatCorpse MiscLayTrap MiscDisarmTrap MiscTriggerAlarm MiscInvestigate}
starting_demeanours = {0 1 2 3 4 5 6 7 8 9}
demeanours_versus_natures = {
  {20 0 0 10 0 0 0 0 0 0}
  {0 30 0 10 0 0 0 0 0 0}
  {0 0 0 10 100 0 0 0 0 0}
  {1 2 3 4 5 6 7 8 9}
  {1 2 3 4 5 6 7 8 9 10 11}
  {0 0 0 0 0 0 0 0 0 0}
}
demeanours_versus_events = {
  {8 0 0 0 0 0 0 0 0 2}
  {0 0 0 0 0 5 0 0 0 0}
  {10 4 2 0 0 0 0 0 0 0}
  {5 0 0 0 0 0 0 0 0 5}
  {6 0 0 0 0 0 0 0 0 0}
  {0 10 0 0 0 0 0 0 0 0}
  {0 0 0 0 0 0 0 6 0 0}
  {0 0 0 0 0 0 0 0 0 -1}
}
)";

// Puts the table into the game data; the previous data comes back when the
// guard ends.
class AITableGuard {
public:
    explicit AITableGuard(const std::string& text = aiTable) : old_(gameData) {
        Dictionary table;
        table.parse(text.data(), uint32_t(text.size()), "aitable.txt");
        gameData.readAITable(table);
    }
    ~AITableGuard() { gameData = old_; }
    AITableGuard(const AITableGuard&) = delete;
    AITableGuard& operator=(const AITableGuard&) = delete;

private:
    GameData old_;
};

// A World kit with the test AI table.
class BrainWorldTest : public world_test::WorldTest {
protected:
    AITableGuard table;
};

}  // namespace brain_test
