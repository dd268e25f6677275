#pragma once
// AttributeSet: the four statistics blocks a character keeps, in this order:
// what it owns (base, stored as "Attributes"), the base with the fixed base
// values, race and optional traits applied (derived base), the sum of the
// temporary effects in force (modifiers, stored as "Modifiers"), and the
// current values every rule reads. The derived base and current blocks are
// never stored: they are rebuilt from the other two.
#include "game/core/attributes.h"

class AttributeSet {
public:
    Attributes base;
    Attributes derivedBase;
    Attributes modifiers;
    Attributes current;
};
