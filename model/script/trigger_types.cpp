/*
 * Resolves the parameters of conditions and actions into random numbers, lists of players and
 * short readable texts. Draws share one generator, the World's when there is one, and a player set
 * is worked out against the World's players at each call, so results should not be kept across
 * changes of team.
 */
#include "model/script/trigger_types.h"

#include "model/world/world.h"

// Fetch it anew for each use: the reference belongs to the World in place at the time of the call.
Random& scriptRandom() {
    static Random spare;
    return theWorld ? theWorld->randomState : spare;
}

// For a type outside the list the quantity is left out of the text, even when it is set.
String QuantityType::describe() const {
    static const char* const named[] = {"Attribute", "Trait", "OptionalTrait", "Stat",       "DerivedStat",
                                        "Skill",     "Perk",  "ItemsTagged",   "ItemsTaggedEquipped"};
    for (const char* n : named) {
        if (type != String(n)) continue;
        String text;
        if (quantity == String("hitPoints"))
            text.format("%s %s%%", type.c_str(), quantity.c_str());
        else
            text.format("%s %s", type.c_str(), quantity.c_str());
        return text;
    }
    return type;
}

void QuantityType::field(EntityStream& s, const char* key, int32_t flags) {
    // The stream exchanges the value during the call, so a pair standing
    // in for the two texts is enough.
    StreamPair pair{type, quantity};
    s.fieldStringPair(key, &pair, StreamPair{String("Alive"), String()}, flags);
    // Carries a value that was loaded or edited back into the members; without this the exchange
    // would end in the local pair.
    type = pair.first;
    quantity = pair.second;
}

// Each call advances the shared generator, so lockstep peers must draw equally often and in the
// same order.
int32_t Modifier::random() const {
    return QualifiedNumber{0, min(), max()}.random(scriptRandom());
}

String Modifier::describe() const {
    static const char* const words[3] = {"Set to", "Add", "Subtract"};
    String text;
    // Keeps an unknown mode from indexing past words. Mode 1 with bounds 5 and 10 gives "Add
    // 5-10", with both at 5 "Add 5".
    if (mode > 2) return text;
    if (min() == max())
        text.format("%s %d", words[mode], int(min()));
    else
        text.format("%s %d-%d", words[mode], int(min()), int(max()));
    return text;
}

// The sign of teamRelation decides modes 2 to 4: above zero ally, below zero enemy, zero neutral,
// with the player itself left out. The list is emptied first, so no World or an unknown mode gives
// an empty one.
void PlayerSet::matchingPlayers(std::vector<Player*>& out) const {
    out.clear();
    if (!theWorld) return;
    const int32_t count = int32_t(theWorld->players.size());
    for (int32_t i = 0; i < count; ++i) {
        bool take = false;
        switch (mode) {
        case 0: take = true; break;
        case 1: take = i == player; break;
        case 2: take = i != player && theWorld->teamRelation(player, i) > 0; break;
        case 3: take = i != player && theWorld->teamRelation(player, i) < 0; break;
        case 4: take = i != player && theWorld->teamRelation(player, i) == 0; break;
        default: break;
        }
        if (take) out.push_back(theWorld->player(i));
    }
}

String PlayerSet::describe() const {
    static const char* const forms[5] = {"All players", "%s", "Allies of %s", "Enemies of %s", "Neutral to %s"};
    String text;
    if (mode > 4) return text;
    if (mode == 0) return String(forms[0]);
    // An index the World does not have (a set written for another mission)
    // shows its number instead of reading past the players.
    String who;
    Player* p = theWorld ? theWorld->player(player) : nullptr;
    if (p)
        who = String(p->name);
    else
        who.format("Player %d", int(player));
    text.format(forms[mode], who.c_str());
    return text;
}
