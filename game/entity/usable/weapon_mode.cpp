/*
 * Hands out one shared, read-only, default-constructed WeaponMode, built on the first call.
 */
#include "game/entity/usable/weapon_mode.h"

const WeaponMode& WeaponMode::defaultRecord() {
    static const WeaponMode record;
    return record;
}
