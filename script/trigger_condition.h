#pragma once
// The structured parameters the mission's conditions measure with. A
// QuantityType names what is counted or summed over players, teams and
// entities: a kind ("Kills", "Alive", "Attribute" ...) and, for the kinds
// that measure a named value, the statistic, skill, perk or item tag. The
// conditions themselves come with the mission scripting; the players and
// entities already answer quantities, so the value type lives here now.
#include "morvane/string/string.h"

struct QuantityType {
    String type{"Alive"};
    String quantity;  // what the named kinds measure; "hitPoints" averages
};
