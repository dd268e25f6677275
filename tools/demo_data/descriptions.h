#pragma once
// The descriptions of the rules' names (statistics, skills, perks, traits,
// races, chems, conditions) that the character screens show: a sentence
// of what the thing is for, written here, and every figure taken from the
// rules themselves (the perk table, the trait and race rules run on a
// blank record, the race table the set writes, the action costs), so the
// text cannot drift from what the game does.
#include <string>

namespace demo_data::descriptions {

// The kinds of rules names that have descriptions.
enum class Kind { stat, skill, perk, trait, race, chem, characterTrait, derived, condition };

// The description of one name of a kind; throws std::runtime_error for a
// name without a text of its own, so a new rule cannot ship a stub.
std::string describe(Kind kind, const std::string& id);

// The name players read for a rules identifier ("bonusRateofFire" gives
// "Bonus Rate of Fire", the race "ZEM" "Settler").
std::string displayName(const std::string& id);

}  // namespace demo_data::descriptions
