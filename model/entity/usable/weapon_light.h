#pragma once
// WeaponLightFX: the light effects a weapon mode can name ("Light FX"): for
// each, up to three light entity files below "entities/lights/weapons/", a
// muzzle flash, a light flying with the projectile and one at the impact.
// A fixed table: its row names are the mode's choice list.
#include <cstdint>
#include <vector>

#include "morvane/string/string.h"

class WeaponLightFX {
public:
    struct Row {
        const char* name;
        const char* muzzle;      // "" none
        const char* projectile;
        const char* impact;
    };
    static constexpr int32_t count = 22;
    static const Row rows[count];
    static constexpr const char* folder = "entities/lights/weapons/";

    // The first row of the name (case-sensitive), -1 for none.
    static int32_t find(const String& name);
    // Appends the names in row order.
    static void names(std::vector<String>& out);
};
