#pragma once
// The "items", "effects" and "objects" families: every sprite of
// sprite_names.h but the bodies and the engine's own marks. Items have
// "default" (lying on the map), "guibig" and "guismall" (the inventory
// pictures, in one layer the widget tints); effects the sequences their
// classes play (projectiles with step sizes, impacts with "default" and
// "floor", looping fire); objects the state sequences of their classes.
// Drawn with integer geometry only.
#include <cstdint>
#include <string>
#include <vector>

namespace demo_data {

struct Job;

namespace world_sprites {

enum class Kind { item, projectile, muzzle, impact, explosion, fire, mark, door, container, toggle, breakable, scenery };

struct WorldSprite {
    const char* file;
    Kind kind;
};

// Every sprite of the three families, in file order.
const std::vector<WorldSprite>& worldSprites();

// The sprite file's bytes.
std::string spriteBytes(const WorldSprite& s, uint32_t seed);

// The item pictures' largest sizes (the item widgets' picture areas). The
// big picture fits the band of a hand slot between its fire-mode line and
// its cost line, left of the aimed-shot mark, with the slot's inset.
inline constexpr int32_t guiBigWidth = 106, guiBigHeight = 28, guiSmallWidth = 67, guiSmallHeight = 37;

}  // namespace world_sprites

void itemJobs(std::vector<Job>& jobs);
void effectJobs(std::vector<Job>& jobs);
void objectJobs(std::vector<Job>& jobs);

}  // namespace demo_data
