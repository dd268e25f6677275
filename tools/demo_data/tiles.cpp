// The "tiles" family. Each picture is the tile's box as the map projects
// it (tools/map_scene.h's boxPicture), every pixel told to its face and to a
// point on that face in integers, so the bytes depend on nothing but the
// table and the job's seed.
#include "tools/demo_data/tiles.h"

#include "morvane/image/image_zar.h"
#include "morvane/map/tile.h"
#include "tools/demo_data/families.h"
#include "tools/demo_map.h"
#include "tools/map_scene.h"
#include "tools/tile_file.h"

namespace demo_data {

namespace tiles {

namespace {

using demo_map::rgb;

constexpr Color grass = rgb(80, 140, 55), earth = rgb(130, 95, 60), concrete = rgb(150, 150, 145),
                metal = rgb(110, 120, 135), brick = rgb(165, 80, 55), wood = rgb(150, 105, 60),
                rust = rgb(140, 75, 40), shingle = rgb(90, 60, 55), rubble = rgb(120, 115, 105),
                magenta = rgb(255, 0, 255);

int32_t floorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int32_t floorMod(int32_t a, int32_t b) { return a - floorDiv(a, b) * b; }

uint32_t hash(int32_t a, int32_t b, uint32_t seed) {
    uint32_t h = seed ^ (uint32_t(a) * 0x9E3779B1u) ^ (uint32_t(b) * 0x85EBCA77u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// The faces a picture pixel can show.
enum Face { none = 0, alongZ = 1, alongX = 2, top = 3 };

// The face of the box (w, h, d) at the doubled picture point (sx, sy),
// relative to the projected low corner: the map's projection doubled,
// (12 (x - z), -6 (x + z) - 15 y), so every corner is an integer.
Face faceAt(int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t d) {
    struct P {
        int64_t x, y;
    };
    auto at = [](int32_t x, int32_t y, int32_t z) { return P{12 * (x - z), -6 * (x + z) - 15 * y}; };
    auto inside = [&](const P (&q)[4]) {
        int32_t sign = 0;
        for (int i = 0; i < 4; ++i) {
            const P& a = q[i];
            const P& b = q[(i + 1) % 4];
            const int64_t cross = (b.x - a.x) * (sy - a.y) - (b.y - a.y) * (sx - a.x);
            const int32_t s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
            if (s == 0) continue;
            if (sign == 0) sign = s;
            if (s != sign) return false;
        }
        return true;
    };
    const P topFace[4] = {at(0, h, 0), at(w, h, 0), at(w, h, d), at(0, h, d)};
    const P xFace[4] = {at(0, 0, 0), at(w, 0, 0), at(w, h, 0), at(0, h, 0)};
    const P zFace[4] = {at(0, 0, 0), at(0, 0, d), at(0, h, d), at(0, h, 0)};
    if (inside(topFace)) return top;
    if (inside(xFace)) return alongX;
    if (inside(zFace)) return alongZ;
    return none;
}

// The point of the face under (sx, sy) in sixteenths of a map unit: u
// across the face, v up it (or along z on the top face).
void facePoint(Face f, int32_t sx, int32_t sy, int32_t h, int32_t& u, int32_t& v) {
    switch (f) {
    case alongX:
        u = floorDiv(sx * 4, 3);
        v = floorDiv((-2 * sy - sx) * 8, 15);
        break;
    case alongZ:
        u = floorDiv(-sx * 4, 3);
        v = floorDiv((sx - 2 * sy) * 8, 15);
        break;
    default: {
        const int32_t t = 2 * (sy + 15 * h);
        u = floorDiv((sx - t) * 2, 3);
        v = floorDiv((-sx - t) * 2, 3);
        break;
    }
    }
}

// The shade offset of a pattern at a face point.
int32_t patternShade(Pattern p, Face f, int32_t u, int32_t v, uint32_t seed) {
    const bool upright = f != top;
    switch (p) {
    case Pattern::speckle: {
        const uint32_t r = hash(floorDiv(u, 6), floorDiv(v, 6), seed) & 7;
        return r < 2 ? -2 : r < 6 ? 0 : 2;
    }
    case Pattern::clods: return int32_t(hash(floorDiv(u, 14), floorDiv(v, 14), seed) % 4) - 2;
    case Pattern::slabs:
        if (floorMod(u, 64) < 2 || floorMod(v, 64) < 2) return -4;
        return -int32_t(hash(floorDiv(u, 4), floorDiv(v, 4), seed) & 1);
    case Pattern::plate:
        if (floorMod(u, 128) < 3 || floorMod(v, 128) < 3) return -3;
        if (floorMod(u, 64) - 6 < 4 && floorMod(u, 64) >= 6 && floorMod(v, 64) >= 6 && floorMod(v, 64) < 10) return 3;
        return (floorDiv(u + v, 12) & 1) ? -1 : 0;
    case Pattern::brick: {
        if (!upright) return 0;
        const int32_t course = floorDiv(v, 24);
        const int32_t shifted = u + (course & 1) * 24;
        if (floorMod(v, 24) < 3 || floorMod(shifted, 48) < 3) return -4;
        return int32_t(hash(floorDiv(shifted, 48), course, seed) % 3) - 1;
    }
    case Pattern::panels:
        if (!upright) return 0;
        if (floorMod(u, 48) < 3) return -3;
        if (floorMod(v, 96) < 2) return -2;
        return 0;
    case Pattern::planks: {
        const int32_t across = upright ? v : u;
        if (floorMod(across, 20) < 2) return -3;
        return (hash(floorDiv(across, 20), floorDiv(upright ? u : v, 10), seed) & 3) == 0 ? -1 : 0;
    }
    case Pattern::staves:
        if (!upright) return floorMod(u + v, 24) < 3 ? -2 : 0;
        if (floorMod(v, 28) < 3) return 2;
        return floorMod(u, 12) < 2 ? -3 : 0;
    case Pattern::shingles: {
        const int32_t row = floorDiv(v, 20);
        if (floorMod(v, 20) < 3) return -3;
        return floorMod(u + (row & 1) * 14, 28) < 2 ? -2 : 0;
    }
    case Pattern::plain: return 0;
    }
    return 0;
}

// Light from the left: the top brightest, the face along x in half light,
// the face along z in shade.
int32_t faceShade(Face f) { return f == top ? 11 : f == alongX ? 7 : 3; }

}  // namespace

const std::vector<TileKind>& tileKinds() {
    static const std::vector<TileKind> table = {
        // Floors: two variants each.
        {"tiles/floor_grass_1.til", {8, 1, 8}, grass, ground, 0, Pattern::speckle},
        {"tiles/floor_grass_2.til", {8, 1, 8}, grass, ground, 0, Pattern::speckle},
        {"tiles/floor_earth_1.til", {8, 1, 8}, earth, ground, 0, Pattern::clods},
        {"tiles/floor_earth_2.til", {8, 1, 8}, earth, ground, 0, Pattern::clods},
        {"tiles/floor_concrete_1.til", {8, 1, 8}, concrete, paved, 0, Pattern::slabs},
        {"tiles/floor_concrete_2.til", {8, 1, 8}, concrete, paved, 0, Pattern::slabs},
        {"tiles/floor_metal_1.til", {8, 1, 8}, metal, paved, 0, Pattern::plate},
        {"tiles/floor_metal_2.til", {8, 1, 8}, metal, paved, 0, Pattern::plate},
        // Walls along x and along z, corner posts, and the lintels over
        // doorways (a doorway is two corners and a lintel at height 18).
        {"tiles/wall_brick_x.til", {8, 24, 1}, brick, solid, 0, Pattern::brick},
        {"tiles/wall_brick_z.til", {1, 24, 8}, brick, solid, 0, Pattern::brick},
        {"tiles/wall_brick_corner.til", {1, 24, 1}, brick, solid, 0, Pattern::brick},
        {"tiles/wall_brick_door_x.til", {8, 6, 1}, brick, solid, 0, Pattern::brick},
        {"tiles/wall_brick_door_z.til", {1, 6, 8}, brick, solid, 0, Pattern::brick},
        {"tiles/wall_metal_x.til", {8, 24, 1}, metal, solid, 0, Pattern::panels},
        {"tiles/wall_metal_z.til", {1, 24, 8}, metal, solid, 0, Pattern::panels},
        {"tiles/wall_metal_corner.til", {1, 24, 1}, metal, solid, 0, Pattern::panels},
        {"tiles/wall_metal_door_x.til", {8, 6, 1}, metal, solid, 0, Pattern::panels},
        {"tiles/wall_metal_door_z.til", {1, 6, 8}, metal, solid, 0, Pattern::panels},
        // A building's walls in two courses: the low one, 9 high, below the
        // eyes of someone standing inside, and the high one over it, which
        // pops with the roof so that the inside shows past the front walls
        // (9 and 15 units are whole brick courses).
        {"tiles/wall_brick_x_low.til", {8, 9, 1}, brick, solid, 0, Pattern::brick},
        {"tiles/wall_brick_x_high.til", {8, 15, 1}, brick, solid, 0, Pattern::brick},
        {"tiles/wall_brick_z_low.til", {1, 9, 8}, brick, solid, 0, Pattern::brick},
        {"tiles/wall_brick_z_high.til", {1, 15, 8}, brick, solid, 0, Pattern::brick},
        {"tiles/wall_brick_corner_low.til", {1, 9, 1}, brick, solid, 0, Pattern::brick},
        {"tiles/wall_brick_corner_high.til", {1, 15, 1}, brick, solid, 0, Pattern::brick},
        {"tiles/wall_metal_x_low.til", {8, 9, 1}, metal, solid, 0, Pattern::panels},
        {"tiles/wall_metal_x_high.til", {8, 15, 1}, metal, solid, 0, Pattern::panels},
        {"tiles/wall_metal_z_low.til", {1, 9, 8}, metal, solid, 0, Pattern::panels},
        {"tiles/wall_metal_z_high.til", {1, 15, 8}, metal, solid, 0, Pattern::panels},
        {"tiles/wall_metal_corner_low.til", {1, 9, 1}, metal, solid, 0, Pattern::panels},
        {"tiles/wall_metal_corner_high.til", {1, 15, 1}, metal, solid, 0, Pattern::panels},
        // Roofs: flat concrete and a pitched shingle roof's course.
        {"tiles/roof_flat.til", {8, 2, 8}, concrete, roof, 0, Pattern::slabs},
        {"tiles/roof_shingle.til", {8, 3, 8}, shingle, roof, 0, Pattern::shingles},
        // Props.
        {"tiles/prop_crate.til", {4, 4, 4}, wood, solid, 0, Pattern::planks},
        {"tiles/prop_barrel.til", {3, 5, 3}, rust, solid, 0, Pattern::staves},
        {"tiles/prop_table.til", {6, 3, 6}, wood, solid, 0, Pattern::planks},
        {"tiles/prop_rubble.til", {6, 2, 6}, rubble, solid, 0, Pattern::clods},
        // What the map puts in place of a tile that does not open or read.
        {"tiles/SPECIAL_no_tile.til", {8, 1, 8}, magenta, solid, 0, Pattern::plain},
        {"tiles/SPECIAL_corrupt_tile.til", {8, 1, 8}, magenta, solid, 0, Pattern::plain},
    };
    return table;
}

std::string tileBytes(const TileKind& k, uint32_t seed) {
    const int32_t w = k.size[0], h = k.size[1], d = k.size[2];
    RefPtr<Tile> tile = map_scene::boxTile(MapBox{0, 0, 0, w, h, d}, k.flags);
    tile->byteA = k.kind;
    const Rect r = map_scene::boxPicture(w, h, d);
    const std::vector<Color> colours = demo_map::shades(k.colour);
    auto face = [&](int32_t x, int32_t y) { return faceAt(2 * (x + r.left) + 1, 2 * (y + r.top) + 1, w, h, d); };
    RefPtr<ImageZAR> image = demo_map::picture(
        r.width(), r.height(), colours, [&](int32_t x, int32_t y) { return face(x, y) != none ? 255 : 0; },
        [&](int32_t x, int32_t y) {
            const Face f = face(x, y);
            if (f == none) return 0;
            int32_t u = 0, v = 0;
            facePoint(f, 2 * (x + r.left) + 1, 2 * (y + r.top) + 1, h, u, v);
            const int32_t s = faceShade(f) + patternShade(k.pattern, f, u, v, seed);
            return s < 0 ? 0 : s > 15 ? 15 : s;
        });
    RefPtr<TileData> data(new TileData(image.get(), Point{0, 0}));
    return tile_file::bytes(*tile, *data);
}

}  // namespace tiles

void tileJobs(std::vector<Job>& jobs) {
    for (const tiles::TileKind& k : tiles::tileKinds()) {
        const std::string file = k.file;
        jobs.push_back({file.substr(0, file.size() - 4), [k, file](JobContext& c) {
                            c.setCurrentFile(file);
                            c.bytes(file, tiles::tileBytes(k, seedOf(c.jobName())));
                        }});
    }
}

}  // namespace demo_data
