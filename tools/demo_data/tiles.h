#pragma once
// The "tiles" family: the tile set under "tiles/" (floors, walls, roofs,
// props and the two marker tiles the map falls back to), each a box drawn
// face by face in 16 shades, written through tools/tile_file.h.
#include <cstdint>
#include <string>
#include <vector>

#include "morvane/image/color.h"

namespace demo_data {

namespace tiles {

// A tile's kind, kept in its byteA: roofs are popped by the map, floors
// are what the map view's click and the minimap look for.
enum Kind : uint8_t {
    solid = 0,   // walls, props, markers
    roof = 1,
    paved = 3,   // paved and interior floors
    ground = 4,  // grass and earth
};

// How a face is patterned.
enum class Pattern : uint8_t { speckle, clods, slabs, plate, brick, panels, planks, staves, shingles, plain };

struct TileKind {
    const char* file;
    uint8_t size[3];  // x, height, z in map units
    Color colour;
    Kind kind;
    uint16_t flags;
    Pattern pattern;
};

// Every tile of the set, in file order.
const std::vector<TileKind>& tileKinds();

// The ".til" bytes of a tile; seed varies the pattern of variants.
std::string tileBytes(const TileKind& k, uint32_t seed);

}  // namespace tiles

}  // namespace demo_data
