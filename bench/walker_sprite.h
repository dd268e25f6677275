#pragma once
// The sprite of the benchmarks whose actors walk: 2 x 9 x 2, four frames,
// every sequence the same three-frame loop; the still ones first, then the
// moving ones, which step 0.1 units a frame.
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/sprite_file.h"

namespace bench {

inline std::string walkerSprite(const char* name, std::initializer_list<const char*> still,
                                std::initializer_list<const char*> moving) {
    sprite_file::Recipe recipe;
    recipe.name = name;
    recipe.size[0] = 2, recipe.size[1] = 9, recipe.size[2] = 2;
    recipe.origin = Point{0, 0};
    recipe.frames = 4;
    const std::vector<int16_t> loop = {0, 1, 2, -4};
    for (const char* s : still) recipe.sequences.push_back({s, loop});
    for (const char* m : moving) recipe.sequences.push_back({.name = m, .steps = loop, .stepSize = 0.1f});
    return sprite_file::bytes(recipe);
}

}  // namespace bench
