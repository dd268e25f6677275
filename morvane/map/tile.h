#pragma once
// Tiles: the reusable scenery pieces the map places. A Tile gives the box
// size, the picture's anchor and size, the flags and the slope class; its
// TileData holds the pictures. Each ".til" file holds a "<tile>" record
// followed by a "<tiledata>" record; map files embed the "<tile>" records.
#include <cstdint>
#include <vector>

#include "morvane/core/rect.h"
#include "morvane/core/refcount.h"

// Flag bits of a tile, copied into every object placed from it.
enum TileFlag : uint16_t {
    TILE_SEARCH_KIND_A = 0x1,  // skipped by searches unless asked for
    TILE_ANIMATED = 0x2,       // redrawn on every animation tick
    TILE_SEARCH_KIND_B = 0x4,  // skipped by searches unless asked for
    TILE_PICK_RECT = 0x10,     // a point pick hits its whole rectangle
    TILE_NO_SUN_TEST = 0x20,   // always sunlit; may be set per object
    TILE_NO_POP = 0x40,        // stays when its group pops; left out of groups
    TILE_NEVER_DRAWN = 0x80,   // and left out of the visible-set build
    TILE_TINTED = 0x100,       // red and blue halved under the map's tint; per object
    TILE_OUTSIDE_BOUNDS = 0x200, // set on objects outside the map's bounds: fades out
};

// Slope classes: which face the renderer lights.
enum TileSlope : int32_t {
    SLOPE_BLOCK = 0,
    SLOPE_WALL_Z = 1, // wall along z
    SLOPE_FLAT = 2,
    SLOPE_WALL_X = 3, // wall along x
    SLOPE_POST = 4,
    SLOPE_CUBE = 5,
};

class BIStream;
class BOStream;
class ImageZAR;
class Palette;

class Tile : public Object {
public:
    uint16_t flags = 0;
    int32_t slopeClass = SLOPE_BLOCK; // never stored: recomputed on every read
    uint8_t size[3] = {0, 0, 0};      // box size in map units: x, height, z
    Point anchor;                     // picture anchor in pixels
    Size imageSize;                   // picture size in pixels
    uint8_t byteA = 0;                // 1 lets the editor view hide the tile
    uint8_t byteB = 0;

    static constexpr int32_t version = 10;

    Tile() = default;

    String className() const override { return String("Tile"); }
    uint32_t memoryUsage() const override { return 39; }

    // Reads a "<tile>" record of versions 6 to 10 and returns the version,
    // or -1 with the stream's fail bit set and the tile unchanged.
    int32_t read(BIStream& in);
    // Writes a version 10 record.
    void write(BOStream& out) const;

    static int32_t computeSlopeClass(uint8_t sx, uint8_t sy, uint8_t sz);
};

// The pictures of a tile: ZAR images, one drawing offset each, and the
// palette they share. Owned by the renderers' tile caches.
class TileData : public Object {
public:
    std::vector<ImageZAR*> images; // one reference each
    std::vector<Point> offsets;    // drawing offset per picture
    Palette* palette = nullptr;    // one reference here and one in each picture

    static constexpr int32_t version = 1;

    TileData() = default;
    // One picture, whose palette becomes the shared one.
    TileData(ImageZAR* image, const Point& offset);
    ~TileData() override;
    TileData(const TileData&) = delete;
    TileData& operator=(const TileData&) = delete;

    String className() const override { return String("TileData"); }
    // The pictures' own figures: what the tile caches weigh.
    uint32_t memoryUsage() const override;

    // Reads a "<tiledata>" record. A record without pictures leaves the
    // palette that follows it unread and this data as it was. On any failure
    // the warning is reported, the stream fails and this data is unchanged.
    void read(BIStream& in);
    // Writes a version 1 record: the count, each picture with its offset,
    // and the palette (an empty one when there is none).
    void write(BOStream& out) const;

    // Appends a picture (adding a reference) and its offset; null adds nothing.
    void addImage(ImageZAR* image, const Point& offset);
    // Shares the palette and gives it to every picture whose palette differs.
    void setPalette(Palette* palette);
    // Releases every picture and the palette.
    void clear();
};
