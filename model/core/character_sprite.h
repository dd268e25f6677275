#pragma once
// CharacterSprite: a character's look is one sprite file chosen from three
// words, its body (its race name), its sex name ("Male", "Female" or
// "Thing") and the kind of armour it wears ("None" for none). Two companion
// rules say which weapons and armours a body has art for in which stance,
// and whether it can crouch or lie prone at all, so that the actor refuses
// what its art cannot show. The rules are built in, not read from data;
// every word compares case-sensitively as a whole.
#include "model/core/game_data.h"
#include "morvane/string/string.h"

class CharacterSprite {
public:
    // The sprite file under "sprites/characters/" or "sprites/critters/";
    // the empty String for a body no rule lists.
    static String fileName(const String& sex, const String& body, const String& armour);
    // Whether the body's sprites show the item (a weapon class or an armour
    // kind) in the stance.
    static bool hasArt(const String& body, const String& item, const String& stance);
    // Whether the body can take the stance.
    static bool hasStance(const String& body, const String& stance);
};

// The race's base statistics rows, as the game data holds them.
const RaceBaseStats& raceBaseStats(int32_t race);
