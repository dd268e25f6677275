#pragma once
// The record by which the map engine knows everything that stands on the
// map. A placed tile object is a bare MapObjectCore owned by its region; a
// game entity carries one inside itself (MapEntity), and every map algorithm
// handles the two alike through MapObjectCore pointers.
#include <cstdint>

#include "morvane/core/geometry.h"
#include "morvane/core/rect.h"
#include "morvane/map/map_units.h"
#include "morvane/string/string.h"

class BIStream;
class BOStream;
class Render;
class Tile;
struct EntityDrawRecord;
struct MapRenderInfo;

// A box projected with the shared projection and no view offset: the near
// corner (top of the box) and the far corner (its bottom), each with a depth.
struct ScreenBox {
    int32_t nearX = 0;
    int32_t nearY = 0;
    int32_t nearDepth = 0;
    int32_t farX = 0;
    int32_t farY = 0;
    int32_t farDepth = 0;
    friend bool operator==(const ScreenBox&, const ScreenBox&) = default;
};

class MapObjectCore {
public:
    // Bits of `flags`.
    enum : uint8_t {
        FLAG_TILE_OBJECT = 0x1, // placed tile; an entity's core keeps it clear
        FLAG_SELECTED = 0x2,
        FLAG_OVERLAP = 0x4,     // set by the overlap search
        FLAG_OVERLAY = 0x8,     // core of an overlay entity
    };

    // The stored part, written per object by region records.
    uint16_t tileIndex = 0;   // 0: no tile
    uint16_t tileFlags = 0;   // the tile's flags; 0x20 and 0x100 are the object's own
    MapBox bounds;            // map units
    Rect spriteExtent;        // picture relative to the projected low corner
    int16_t pvsGroup = 0;
    int16_t group = 0;
    int16_t lowerGroup = 0;
    int16_t namedGroup = 0;
    uint32_t drawOrder = 0;   // 0: none
    // The live part.
    uint8_t flags = 0;
    MapRenderInfo* renderInfo = nullptr;
    uint32_t visitStamp = 0;
    ScreenBox screenBox;
    uint32_t id = 0;

    // Bytes of the stored part in a region record.
    static constexpr int32_t storedSize = 56;

    MapObjectCore() = default;
    MapObjectCore(const MapObjectCore&) = default;
    // Copies every field, the render link and the id included; this
    // object's own render record is unlinked first.
    MapObjectCore& operator=(const MapObjectCore& other);
    ~MapObjectCore() { clearLink(); }

    // A new process-wide unique id: 1, 2, ... never reset.
    static uint32_t newId();

    // Zeroes every field but the screen box.
    void clear();
    // Places a tile object at the base corner; id 0 takes a new id. Without
    // a tile the high corner, extents and screen box stay as they were.
    void init(uint16_t tileIndex, const Tile* tile, const Integer3& base, uint16_t namedGroup, uint16_t unused,
              uint32_t id);
    // After a tile reload: takes the tile's flags (keeping the object's own
    // 0x20 and 0x100), size and extents.
    void refreshFromTile(const Tile* tile);
    // A live tile object from a stored one: stored part copied, a new id.
    void copyFrom(const MapObjectCore& stored);
    // The detached copy kept by selection lists and copy buffers: tile, id,
    // groups, bounds and tile flags only.
    void assign(const MapObjectCore& other);
    // Reads one object of a region record of versions 1 to 7. False when
    // the stream failed (or the version is not one of these); the object
    // then holds what was read and is not to be used.
    bool read(BIStream& in, const Integer3& regionOrigin, int32_t version);
    // The 56-byte stored part, little-endian in field order; the caller
    // tests the stream (a short read leaves the record as it was).
    void readStored(BIStream& in);
    void writeStored(BOStream& out) const;
    // Recomputes the screen box from bounds and spriteExtent.
    void updateScreenBox();
    // Unlinks the render record that points back to this object.
    void clearLink();

    bool isTileObject() const { return flags & FLAG_TILE_OBJECT; }
    bool isSelected() const { return flags & FLAG_SELECTED; }

private:
    void setExtentsFromTile(const Tile& tile);
};

class MapObject : public MapObjectCore {};

class MapEntity : public MapObject {
public:
    String name;
    int32_t footprint[4] = {0, 0, 0, 0}; // ground x0, z0, x1, z1 registered in cells; all 0: none
    uint8_t hidden = 0;
    uint32_t visibleStamp = 0;
    // Rotation built from the facing direction; row 2 is that direction.
    Matrix3 orientation;
    Vec3 position;      // world units
    Vec3 centreOffset;  // position + centreOffset is projected for the screen test
    uint8_t mapFlags = 0; // bits 0 to 5 reset at construction; the game gives them meaning

    MapEntity();
    virtual ~MapEntity();

    // The light this object casts on a point at the given squared distance.
    virtual Vec3& lightAt(Vec3& out, const Vec3& point, float distanceSquared);

    // What the render passes ask of the game's entity, which overrides
    // these; the base is an entity that never changes and draws nothing.
    // Whether it is the selected one (its redrawn area grows by 10 pixels).
    virtual bool mapSelected() const { return false; }
    // The World's frame count + 1 at its last change of picture or box; the
    // view redraws it in the frame whose count equals it.
    virtual int32_t mapChangedFrame() const { return -1; }
    // Draws it from the record the render pass filled.
    virtual void draw(Render* render, EntityDrawRecord& record) {
        (void)render;
        (void)record;
    }
    // Opacity of its picture at a point of its screen rectangle (from the
    // rectangle's top-left corner).
    virtual float pickTest(Render* render, const Point& point) {
        (void)render;
        (void)point;
        return 0.0f;
    }
    // The squared radius (world units) its light reaches; 0: it casts none,
    // so only lights light.
    virtual float lightRadiusSquared() const { return 0.0f; }

    void resetFlags() { mapFlags &= 0xC0; }
    Vec3 facing() const { return orientation.row(2); }
    bool isRegistered() const { return footprint[0] || footprint[1] || footprint[2] || footprint[3]; }

    MapObjectCore* core() { return this; }
};
