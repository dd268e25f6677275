/*
 * Fills, copies, loads and stores the records of things standing on the map, and derives their
 * picture extents and projected screen box. The stored part travels as one 56-byte block through
 * readStored and writeStored, or through read for older record versions; copyFrom turns a stored
 * record into a live object with a new id. The screen box depends on bounds and spriteExtent, so
 * updateScreenBox has to follow a change of either. An object and its render record may point at
 * each other, and clearLink cuts that tie before renderInfo is overwritten.
 */
#include "morvane/map/map_object.h"

#include "morvane/file/binary_stream.h"
#include "morvane/map/map_render_info.h"
#include "morvane/map/projection.h"
#include "morvane/map/tile.h"

namespace {

uint32_t idCounter = 0;

// Depth factors of the screen box (f32 constants).
constexpr float depthHeight = 0.8164966f;
constexpr float depthScale = 8.164966f;

} // namespace

// Counts up before returning, so the first id is 1 and 0 stays free to mean that init should take
// a new one.
uint32_t MapObjectCore::newId() {
    return ++idCounter;
}

MapObjectCore& MapObjectCore::operator=(const MapObjectCore& other) {
    if (this == &other) return *this;
    // Must run while renderInfo still holds the old record. Afterwards both objects hold the
    // other's record, which goes on pointing at the other.
    clearLink();
    tileIndex = other.tileIndex;
    tileFlags = other.tileFlags;
    bounds = other.bounds;
    spriteExtent = other.spriteExtent;
    pvsGroup = other.pvsGroup;
    group = other.group;
    lowerGroup = other.lowerGroup;
    namedGroup = other.namedGroup;
    drawOrder = other.drawOrder;
    flags = other.flags;
    renderInfo = other.renderInfo;
    visitStamp = other.visitStamp;
    screenBox = other.screenBox;
    id = other.id;
    return *this;
}

void MapObjectCore::clear() {
    clearLink();
    tileIndex = 0;
    tileFlags = 0;
    bounds = MapBox();
    spriteExtent = Rect();
    pvsGroup = 0;
    group = 0;
    lowerGroup = 0;
    namedGroup = 0;
    drawOrder = 0;
    flags = 0;
    renderInfo = nullptr;
    visitStamp = 0;
    id = 0;
}

void MapObjectCore::setExtentsFromTile(const Tile& tile) {
    // The high corner is the low corner plus the tile's size. The extents measure from the anchor:
    // an image 40 wide and 50 high with its anchor at 10, 30 gives left -10, top -30, right 30 and
    // bottom 20.
    bounds.x1 = clampToInt32(int64_t(bounds.x0) + tile.size[0]);
    bounds.y1 = clampToInt32(int64_t(bounds.y0) + tile.size[1]);
    bounds.z1 = clampToInt32(int64_t(bounds.z0) + tile.size[2]);
    spriteExtent.left = clampToInt32(-int64_t(tile.anchor.x));
    spriteExtent.top = clampToInt32(-int64_t(tile.anchor.y));
    spriteExtent.right = clampToInt32(int64_t(tile.imageSize.width) - tile.anchor.x);
    spriteExtent.bottom = clampToInt32(int64_t(tile.imageSize.height) - tile.anchor.y);
}

void MapObjectCore::init(uint16_t tileIndex_, const Tile* tile, const Integer3& base, uint16_t namedGroup_,
                         uint16_t, uint32_t id_) {
    // A record being reused must not leave its old render record pointing here.
    clearLink();
    tileIndex = tileIndex_;
    renderInfo = nullptr;
    flags = FLAG_TILE_OBJECT;
    tileFlags = 0;
    id = id_ ? id_ : newId();
    bounds.x0 = base.x;
    bounds.y0 = base.y;
    bounds.z0 = base.z;
    pvsGroup = 0;
    group = 0;
    lowerGroup = 0;
    namedGroup = static_cast<int16_t>(namedGroup_);
    visitStamp = 0;
    drawOrder = 0;
    if (!tile) return;
    tileFlags = tile->flags;
    setExtentsFromTile(*tile);
    updateScreenBox();
}

void MapObjectCore::refreshFromTile(const Tile* tile) {
    if (!tile) return;
    uint16_t old = tileFlags;
    uint16_t next = tile->flags;
    // The first bit stays set if either the tile or the object had it. The second comes from the
    // object alone, so a tile that gains it in the reload does not pass it on.
    if (!(next & TILE_NO_SUN_TEST)) next |= old & TILE_NO_SUN_TEST;
    next = uint16_t((next & ~TILE_TINTED) | (old & TILE_TINTED));
    tileFlags = next;
    setExtentsFromTile(*tile);
    updateScreenBox();
}

void MapObjectCore::copyFrom(const MapObjectCore& stored) {
    clearLink();
    tileIndex = stored.tileIndex;
    tileFlags = stored.tileFlags;
    bounds = stored.bounds;
    spriteExtent = stored.spriteExtent;
    pvsGroup = stored.pvsGroup;
    group = stored.group;
    lowerGroup = stored.lowerGroup;
    namedGroup = stored.namedGroup;
    drawOrder = stored.drawOrder;
    // Set outright, not added, so a copy starts unselected and without an overlap mark.
    flags = FLAG_TILE_OBJECT;
    renderInfo = nullptr;
    visitStamp = 0;
    id = newId();
    updateScreenBox();
}

// Copies neither the render link nor the extents, and the screen box is not recomputed for the new
// bounds.
void MapObjectCore::assign(const MapObjectCore& other) {
    tileIndex = other.tileIndex;
    id = other.id;
    group = other.group;
    namedGroup = other.namedGroup;
    bounds = other.bounds;
    tileFlags = other.tileFlags;
}

bool MapObjectCore::read(BIStream& in, const Integer3& origin, int32_t version) {
    clearLink();
    renderInfo = nullptr;
    visitStamp = 0;
    id = newId();
    flags |= FLAG_TILE_OBJECT;
    // Older versions lack some of these fields, so they start at 0 and are filled below only where
    // the version has them.
    lowerGroup = 0;
    namedGroup = 0;
    drawOrder = 0;
    if (version < 1 || version > 7) {
        in.setState(Stream::failBit);
        return false;
    }

    if (version <= 2) {
        // Versions 1 and 2 keep the low corner as byte offsets from the region's origin and the
        // size as bytes: origin 512, offset 5 and extent 4 give 517 to 521.
        uint8_t offset[3] = {0, 0, 0};
        uint8_t extent[3] = {0, 0, 0};
        uint8_t skipped = 0;
        in >> tileIndex >> offset[0] >> offset[1] >> offset[2] >> group >> skipped >> extent[0] >> extent[1] >>
            extent[2];
        in >> spriteExtent.left >> spriteExtent.top >> spriteExtent.right >> spriteExtent.bottom;
        tileFlags = 0;
        pvsGroup = 0;
        bounds.x0 = clampToInt32(int64_t(origin.x) + offset[0]);
        bounds.y0 = clampToInt32(int64_t(origin.y) + offset[1]);
        bounds.z0 = clampToInt32(int64_t(origin.z) + offset[2]);
        bounds.x1 = clampToInt32(int64_t(bounds.x0) + extent[0]);
        bounds.y1 = clampToInt32(int64_t(bounds.y0) + extent[1]);
        bounds.z1 = clampToInt32(int64_t(bounds.z0) + extent[2]);
    } else {
        // From version 3 the corners are full map coordinates, but the flags are still one byte,
        // so bits from 0x100 up become 0.
        uint8_t lowFlags = 0;
        in >> tileIndex >> lowFlags;
        tileFlags = lowFlags;
        in >> bounds.x0 >> bounds.y0 >> bounds.z0 >> bounds.x1 >> bounds.y1 >> bounds.z1;
        in >> spriteExtent.left >> spriteExtent.top >> spriteExtent.right >> spriteExtent.bottom;
        if (version == 7) {
            in >> pvsGroup;
        } else {
            uint8_t skipped = 0;
            in >> skipped;
            pvsGroup = 0;
        }
        in >> group;
        if (version >= 4) in >> lowerGroup;
        if (version >= 6) in >> namedGroup;
        if (version >= 5) in >> drawOrder;
    }
    updateScreenBox();
    return !in.fail();
}

void MapObjectCore::readStored(BIStream& in) {
    // One read of the whole part, then the fields from memory: maps hold
    // objects by the hundred thousand, and a stream call per field would be
    // most of their loading time.
    uint8_t b[storedSize];
    in.read(b, storedSize);
    if (in.fail()) return;
    auto u16 = [&b](int32_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&b](int32_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    auto i32 = [&u32](int32_t at) { return int32_t(u32(at)); };
    // The offsets follow the order in writeStored: two 16-bit fields, six box values from 4, four
    // extents from 28, four groups from 44 and the draw order at 52, which ends at 56.
    tileIndex = u16(0);
    tileFlags = u16(2);
    bounds = MapBox{i32(4), i32(8), i32(12), i32(16), i32(20), i32(24)};
    spriteExtent = Rect{i32(28), i32(32), i32(36), i32(40)};
    pvsGroup = int16_t(u16(44));
    group = int16_t(u16(46));
    lowerGroup = int16_t(u16(48));
    namedGroup = int16_t(u16(50));
    drawOrder = u32(52);
}

void MapObjectCore::writeStored(BOStream& out) const {
    out << tileIndex << tileFlags;
    out << bounds.x0 << bounds.y0 << bounds.z0 << bounds.x1 << bounds.y1 << bounds.z1;
    out << spriteExtent.left << spriteExtent.top << spriteExtent.right << spriteExtent.bottom;
    out << pvsGroup << group << lowerGroup << namedGroup << drawOrder;
}

void MapObjectCore::updateScreenBox() {
    const Projection& shared = Projection::shared();
    const float a = shared.a;
    const int64_t b = shared.b;
    // The products are integers taken as floats; 64 bits keep boxes read
    // from damaged data from overflowing them.
    const float negBz = static_cast<float>(-(b * bounds.z0));
    const float negBx = static_cast<float>(-(b * bounds.x0));
    const float negAy = -(a * static_cast<float>(bounds.y0));
    // With the signs worked out, x is 2b(x0 - z0) and y is -(b(x0 + z0) + a*y0): x0 10 and z0 4 at
    // height 0 give 12b and -14b.
    const int64_t sx = truncToInt32(2.0f * negBz - 2.0f * negBx);
    const int64_t sy = truncToInt32((negBz + negAy) + negBx);
    screenBox.nearX = clampToInt32(sx + spriteExtent.left);
    screenBox.nearY = clampToInt32(sy + spriteExtent.top);
    screenBox.farX = clampToInt32(sx + spriteExtent.right);
    screenBox.farY = clampToInt32(sy + spriteExtent.bottom);
    // The near depth takes the top of the box, the far depth its bottom.
    const float nearGround = static_cast<float>(int64_t(bounds.x0) + bounds.z0);
    const float farGround = static_cast<float>(int64_t(bounds.x1) + bounds.z1);
    // A box from 0 to 10 on all three axes has a near depth of about -66.7, from its top at height
    // 10, and a far depth of about 163.3, before truncation.
    screenBox.nearDepth = truncToInt32((nearGround - static_cast<float>(bounds.y1) * depthHeight) * depthScale);
    screenBox.farDepth = truncToInt32((farGround - static_cast<float>(bounds.y0) * depthHeight) * depthScale);
}

void MapObjectCore::clearLink() {
    // A full copy shares the link; only the object the record points at
    // may cut it.
    if (renderInfo && renderInfo->object == this) renderInfo->object = nullptr;
}

MapEntity::MapEntity() {
    // This leaves the tile bit of flags off, which is how the map code tells an entity's core from
    // a placed tile.
    clear();
    name = String();
    resetFlags();
}

MapEntity::~MapEntity() {
    name = String();
    clearLink();
}

Vec3& MapEntity::lightAt(Vec3& out, const Vec3&, float) {
    // Casts no light of its own: the neutral colour.
    out = Vec3::white;
    return out;
}
