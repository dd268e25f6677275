#pragma once
// The structured parameters of script conditions and actions, each the
// stream value of its field kind so that a property streams it as one
// keyed field: a number to compare against (QualifiedNumber, kind 18, in
// model/entity/estream.h), a change to apply (Modifier, kind 22), a
// measured quantity (QuantityType) and a set of players (PlayerSet, kind
// 17). Every draw uses the World's generator, which every lockstep peer
// reseeds alike.
#include <cstdint>
#include <vector>

#include "model/entity/estream.h"
#include "morvane/string/string.h"

class Player;

// What is counted or summed over players, teams and entities: a kind
// ("Kills", "Alive", "Attribute" ...) and, for the kinds that measure a
// named value, the statistic, skill, perk or item tag.
struct QuantityType {
    String type{"Alive"};
    String quantity;  // what the named kinds measure; "hitPoints" averages

    // "Skill sneak", "Attribute hitPoints%" or the type alone.
    String describe() const;
    // Declares the pair as one keyed field of kind 20, default {"Alive", ""}.
    void field(EntityStream& s, const char* key, int32_t flags);
};

// A change to apply: mode 0 set to, 1 add, 2 subtract; the bounds are the
// stream's two 16-bit values read as signed.
struct Modifier : StreamModifier {
    int16_t min() const { return int16_t(low); }
    int16_t max() const { return int16_t(high); }
    // One whole number between the bounds, drawn as QualifiedNumber draws.
    int32_t random() const;
    String describe() const;
};

// A set of players: mode 0 all, 1 one player, 2 its allies, 3 its enemies,
// 4 those neutral to it.
struct PlayerSet : StreamPlayer {
    // The selected World players in index order.
    void matchingPlayers(std::vector<Player*>& out) const;
    String describe() const;
};

// The World's generator, or a spare one without a World.
Random& scriptRandom();
