#include "morvane/map/tile.h"

int32_t Tile::computeSlopeClass(uint8_t sx, uint8_t sy, uint8_t sz) {
    if (sx == sy && sy == sz) return SLOPE_CUBE;
    if (sy < 2) return SLOPE_FLAT;
    if (sz < sx) return SLOPE_WALL_X;
    if (sx < sz) return SLOPE_WALL_Z;
    if (2 * sy < sx) return SLOPE_FLAT;
    if (2 * sx < sy) return SLOPE_POST;
    return SLOPE_BLOCK;
}
