#pragma once
// The door sprite of the door, container and fight scenes, without
// GoogleTest.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sprite_file.h"

namespace usable_object {

// A sprite of the footprint (cells) and four directions with the door
// states' sequences.
inline std::string doorSprite(uint8_t sx, uint8_t sy, uint8_t sz) {
    const std::vector<int16_t> still = {0, -4}, moving = {-44, 0, 1, 2};
    sprite_file::Recipe recipe;
    recipe.name = "door";
    recipe.size[0] = sx, recipe.size[1] = sy, recipe.size[2] = sz;
    recipe.origin = Point{0, 0};
    recipe.frames = 4;
    recipe.directions = 4;
    recipe.sequences = {{"default", still}, {"Closed", still}, {"Death", moving}};
    for (const char* side : {"In", "Out"}) {
        recipe.sequences.push_back({std::string("Opening") + side, moving});
        recipe.sequences.push_back({std::string("Opened") + side, still});
        recipe.sequences.push_back({std::string("Closing") + side, moving});
    }
    // A switch's states carry no suffix.
    recipe.sequences.push_back({"Opening", moving});
    recipe.sequences.push_back({"Opened", still});
    recipe.sequences.push_back({"Closing", moving});
    return sprite_file::bytes(recipe);
}

}  // namespace usable_object
