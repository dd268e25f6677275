#pragma once
// AttributeSet: the four statistics blocks a character keeps, in this order:
// what it owns (base, stored as "Attributes"), the base with the fixed base
// values, race and optional traits applied (derived base), the sum of the
// temporary effects in force (modifiers, stored as "Modifiers"), and the
// current values every rule reads. The derived base and current blocks are
// never stored: they are rebuilt from the other two.
#include "model/core/attributes.h"

class AttributeSet {
public:
    Attributes base;
    Attributes derivedBase;
    Attributes modifiers;
    Attributes current;

    // After the base block changed: derive, then combine capped.
    void update();
    // After the modifiers changed: combine capped without deriving.
    void recombine();
    // Sets the race on the base block (its index, and the race flag of its
    // trait type in place of any earlier one), then derives and combines
    // with the given flag.
    void setRace(const String& raceName, bool keepUncapped);
    // A new character of the race: a new base block with the race set, the
    // race's starting statistics, sex 0, age 19, 5 statistic points, 3 tags
    // and levSincePerk 1. The caller brings the other blocks up to date.
    void initForRace(const String& raceName);

    // Adds experience to the base block (swiftLearner adds 5 % a rank when
    // bonus is set) and grants each level gained; true when one was.
    bool addExperience(int32_t amount, bool bonus);
    // Spends points on one skill at the price of each band (a tagged skill
    // gains two a purchase); returns the points left. The caller brings the
    // set up to date.
    int32_t spendSkillPoints(int32_t skill, int32_t points);
    // Whether the current block may take the perk at the level.
    bool canTakePerk(int32_t index, int32_t level) const { return current.canTakePerk(index, level); }
};
