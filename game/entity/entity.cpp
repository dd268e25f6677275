/*
 * Supplies the fallback statistics and race name for classes without their own.
 */
#include "game/entity/entity.h"

#include "game/core/attributes.h"

Entity::~Entity() = default;

const Attributes& Entity::currentAttributes() const { return Attributes::defaultRecord(); }

String Entity::raceName() const { return String("None"); }
