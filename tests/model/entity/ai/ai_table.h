#pragma once
// The AI table of the brain tests and the fight scene, without GoogleTest,
// and a guard that puts a table into the game data for its lifetime.
#include <string>

#include "model/core/game_data.h"
#include "morvane/string/dictionary.h"

namespace brain_test {

// Ten demeanours in the behaviours' order. Nature rows weigh the
// demeanours' gains; the starting levels are the base levels x 10. Events
// as the game raises them, "seeTrap" and "quiet" (no positive weight).
inline const char* const aiTable = R"(
natures = {Soldier Coward RepairBot Looter Calm}
events = {seeTarget seeCorpse tookDamage hearCombat caughtThief overrideFlee seeTrap quiet}
demeanours = {Attack MoveFlee MoveCover MoveWander MiscAssistHeal MiscEatCorpse MiscLayTrap MiscDisarmTrap MiscTriggerAlarm MiscInvestigate}
starting_demeanours = {1 0 0 3 0 0 0 0 0 2}
demeanours_versus_natures = {
  {5 5 5 5 5 5 5 5 5 5}
  {5 10 5 5 5 5 5 5 5 5}
  {5 5 5 5 5 5 5 5 5 5}
  {5 5 5 5 5 5 5 5 5 5}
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

// Puts a table into the game data; the data the guard found comes back
// when it ends.
class AITableGuard {
public:
    AITableGuard() : old_(gameData) { apply(aiTable); }
    ~AITableGuard() { gameData = old_; }
    AITableGuard(const AITableGuard&) = delete;
    AITableGuard& operator=(const AITableGuard&) = delete;
    static void apply(const std::string& text) {
        Dictionary table;
        table.parse(text.data(), uint32_t(text.size()), "aitable.txt");
        gameData.readAITable(table);
    }

private:
    GameData old_;
};

}  // namespace brain_test
