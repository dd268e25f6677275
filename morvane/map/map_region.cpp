/*
 * Holds the placed objects of one square of the map and a grid of cells over it that searches
 * walk. Objects are owned through the objects list and freed here, while entities are only pointed
 * to. A cell can also list things that belong to neighbouring squares, so an object is listed and,
 * where it reaches beyond the square, unlisted through the map. Editing loops that remove objects
 * leave nulls in the list and compact it at the end. runSearch picks the cells for a box or a
 * segment and hands their objects to the search until it is done.
 */
#include "morvane/map/map_region.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "morvane/core/log.h"
#include "morvane/core/rect_list.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/map/depth_sort.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_object.h"
#include "morvane/map/map_search.h"
#include "morvane/map/tile.h"
#include "morvane/render/render.h"
#include "morvane/time/profile.h"

namespace {

// The fewest bytes one object takes in a region record of each version:
// counts from a file are checked against the bytes left before reading.
int32_t smallestObjectSize(int32_t version) {
    // Two bytes of tile index, three offsets, two of group, one skipped, three extents and sixteen
    // of sprite extent make 27.
    if (version <= 2) return 27;
    // Version 3 takes 46; then the lower group adds 2, the draw order 4 and the named group 2, and
    // version 7 has the 2-byte pvsGroup in place of a skipped byte.
    static const int32_t sizes[] = {46, 48, 52, 54, 55};  // versions 3 to 7
    if (version <= 7) return sizes[version - 3];
    return MapObjectCore::storedSize;
}

// An id set of records, for the editing operations that look ids up.
std::vector<uint32_t> idsOf(const MapRegion::Records& records) {
    std::vector<uint32_t> ids;
    ids.reserve(records.size());
    for (const MapObjectCore& r : records) ids.push_back(r.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}
bool hasId(const std::vector<uint32_t>& ids, uint32_t id) { return std::binary_search(ids.begin(), ids.end(), id); }

int16_t& groupField(MapObjectCore& o, bool which) { return which ? o.group : o.namedGroup; }

// A screen rectangle against the render's view, shifted by the offsets.
bool inView(const Rect& view, int32_t left, int32_t top, int32_t right, int32_t bottom, const Point& shift) {
    // The edges are exclusive: a rectangle whose shifted right edge equals the view's left edge is
    // out. 64 bits keep a coordinate near the 32-bit limit from overflowing when the shift is
    // added.
    return int64_t(view.left) < int64_t(right) + shift.x && int64_t(left) + shift.x < view.right &&
           int64_t(view.top) < int64_t(bottom) + shift.y && int64_t(top) + shift.y < view.bottom;
}

}  // namespace

MapRegion::MapRegion(MapManager* map_, const Integer3& origin_) : origin(origin_), map(map_), cellOrigin(origin_) {}

MapRegion::~MapRegion() {
    // The cells go with the region; only the neighbours' cells must lose
    // what this region's objects listed there.
    deleteObjects(false);
    cells_.reset();
}

// Gives half-open ranges of cell indices, clamped to the grid, for a box on the ground plane;
// height plays no part. The start rounds down and the end rounds up: with cells 16 wide, a box
// from 10 to 40 past the origin gives 0 to 3, so cells 0, 1 and 2.
CellRange MapRegion::cellRange(int32_t x0, int32_t z0, int32_t x1, int32_t z1, const Integer3& co) {
    // 64 bits: boxes from files may lie anywhere in the 32-bit range.
    const int64_t i0 = (int64_t(x0) - co.x) / cellSize;
    const int64_t i1 = (int64_t(x1) - co.x + cellSize - 1) / cellSize;
    const int64_t j0 = (int64_t(z0) - co.z) / cellSize;
    const int64_t j1 = (int64_t(z1) - co.z + cellSize - 1) / cellSize;
    if (i0 >= cellsPerSide || i1 < 0 || j0 >= cellsPerSide || j1 < 0) return CellRange{};
    return CellRange{int32_t(std::max<int64_t>(i0, 0)), int32_t(std::max<int64_t>(j0, 0)),
                     int32_t(std::min<int64_t>(i1, cellsPerSide)), int32_t(std::min<int64_t>(j1, cellsPerSide))};
}

MapRegion::Objects& MapRegion::cellList(int32_t cx, int32_t cz) {
    // The grid is made on first use, so a region with nothing listed carries none. The indices are
    // not checked here, so they must come from a range that cellRange has clamped.
    if (!cells_) cells_.reset(new Objects[cellCount]);
    return cells_[size_t(cx * cellsPerSide + cz)];
}

const MapRegion::Objects* MapRegion::cell(int32_t cx, int32_t cz) const {
    // Unlike cellList this makes no grid and accepts indices outside it, answering null.
    if (!cells_ || cx < 0 || cx >= cellsPerSide || cz < 0 || cz >= cellsPerSide) return nullptr;
    return &cells_[size_t(cx * cellsPerSide + cz)];
}

namespace {

// Where an entity's core goes in a list: after every entity of a lower or
// equal tileIndex (the game's table slot), before the first of a higher
// one; placed tiles keep their places. The order is then a function of
// which entities are listed, never of the order they came in, so searches
// that take the first hit answer alike in a game that went on and in the
// same game loaded from a save (which lists its entities afresh).
template <class List, class Core>
typename List::iterator entityPlace(List& list, uint16_t index, Core core) {
    // In a list of tile, 3, tile, 7 an entity with index 5 goes directly before the 7, and a
    // second 7 goes to the end.
    return std::find_if(list.begin(), list.end(), [&](const auto& item) {
        const MapObjectCore* o = core(item);
        return !o->isTileObject() && o->tileIndex > index;
    });
}

}  // namespace

void MapRegion::addToCells(MapObjectCore* object, const CellRange& r) {
    const bool entity = !object->isTileObject();
    for (int32_t cx = r.i0; cx < r.i1; ++cx)
        for (int32_t cz = r.j0; cz < r.j1; ++cz) {
            Objects& list = cellList(cx, cz);
            if (!entity) {
                list.push_back(object);
                continue;
            }
            list.insert(entityPlace(list, object->tileIndex, [](MapObjectCore* o) { return o; }), object);
        }
}

// The range must cover the cells the object was listed in, so the box it is computed from must not
// change between listing and removal. Without everyOccurrence only the first entry in each cell
// goes.
void MapRegion::removeFromCells(const MapObjectCore* object, const CellRange& r, bool everyOccurrence) {
    if (!cells_) return;
    for (int32_t cx = r.i0; cx < r.i1; ++cx)
        for (int32_t cz = r.j0; cz < r.j1; ++cz) {
            Objects& list = cellList(cx, cz);
            if (everyOccurrence) {
                list.erase(std::remove(list.begin(), list.end(), object), list.end());
            } else {
                auto it = std::find(list.begin(), list.end(), object);
                if (it != list.end()) list.erase(it);
            }
        }
}

// Contents.

bool MapRegion::reachesBeyond(const MapObjectCore& o) const {
    const MapBox& b = o.bounds;
    // A box ending exactly on the far edge still counts as inside, and height is ignored because
    // cells divide only x and z.
    return b.x0 < origin.x || int64_t(b.x1) > int64_t(origin.x) + size || b.z0 < origin.z ||
           int64_t(b.z1) > int64_t(origin.z) + size;
}

void MapRegion::deleteObjects(bool unlistInside) {
    // An object reaching beyond this square is also listed in the cells of
    // its neighbours, which may outlive this region (a resize keeps them):
    // it leaves them before it is freed.
    for (MapObjectCore* o : objects) {
        if (!o) continue;
        if (reachesBeyond(*o)) {
            if (map) map->removeObjectFromCells(o);
        } else if (unlistInside) {
            const MapBox& b = o->bounds;
            removeFromCells(o, cellRange(b.x0, b.z0, b.x1, b.z1, cellOrigin), false);
        }
        delete o;
    }
    objects.clear();
    selectedCount = 0;
}

void MapRegion::clearObjects() {
    // The cells keep what the neighbours' objects reaching into this square
    // listed there: the map reader fills the regions in grid order, and a
    // region read after its neighbour must not lose their walls and floors.
    deleteObjects(true);
    if (cells_ && !entities.empty()) {
        // Matches only the cores of entities registered here, so entries for other entities stay.
        // The entities themselves are not freed.
        auto listed = [this](const MapObjectCore* o) {
            return !o->isTileObject() && std::any_of(entities.begin(), entities.end(),
                                                     [o](MapEntity* e) { return e->core() == o; });
        };
        for (int32_t i = 0; i < cellCount; ++i) {
            Objects& c = cells_[size_t(i)];
            c.erase(std::remove_if(c.begin(), c.end(), listed), c.end());
        }
    }
    entities.clear();
    // The grid may go only if no neighbour's listing is left in it.
    if (cells_ && std::all_of(cells_.get(), cells_.get() + cellCount, [](const Objects& c) { return c.empty(); }))
        cells_.reset();
}

bool MapRegion::checkOverlap(MapObjectCore* object) {
    object->flags &= uint8_t(~MapObjectCore::FLAG_OVERLAP);
    CheckIntersect s;
    s.includeKindA = 1;
    s.includeKindB = 1;
    s.boxMode = 1;
    s.box = object->bounds;
    s.subject = object;
    object->visitStamp = s.begin();  // so that it does not find itself
    map->search(s);
    return s.count > 0;
}

void MapRegion::addObject(MapObjectCore* object) {
    objects.push_back(object);
    if (object->isSelected()) ++selectedCount;
    map->addObjectToCells(object);
    checkOverlap(object);
}

// Leaves a null so that a caller's index loop stays valid. The caller must compact afterwards and
// correct selectedCount itself, reading the selection before the call because the object is freed
// here.
void MapRegion::dropObject(size_t index) {
    MapObjectCore* o = objects[index];
    map->removeObjectFromCells(o);
    delete o;
    objects[index] = nullptr;
}

void MapRegion::removeById(const Records& records) {
    const std::vector<uint32_t> ids = idsOf(records);
    for (size_t i = 0; i < objects.size(); ++i) {
        MapObjectCore* o = objects[i];
        if (!o || !hasId(ids, o->id)) continue;
        if (o->isSelected()) --selectedCount;
        dropObject(i);
    }
    compact();
    // The removed objects may have been what the remaining ones overlapped, so their marks are
    // worked out again.
    checkOverlaps();
}

void MapRegion::compact() { objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end()); }

void MapRegion::appendObjects(Objects& out) const {
    for (MapObjectCore* o : objects)
        if (o) out.push_back(o);
}

int32_t MapRegion::collectInBox(const MapBox& box, Records& out) const {
    const int64_t reach = 2 * size;
    const bool near = box.x0 < origin.x + reach && origin.x < box.x1 && box.y0 < origin.y + reach &&
                      origin.y < box.y1 && box.z0 < origin.z + reach && origin.z < box.z1;
    if (!near) return 0;
    int32_t count = 0;
    for (const MapObjectCore* o : objects) {
        // The height table is indexed by the low eight bits of y0, so height 260 uses entry 4 and
        // -1 uses entry 255.
        if (!o || !o->bounds.overlaps(box) || !map->heightVisible[size_t(o->bounds.y0 & 0xFF)]) continue;
        // assign makes a detached copy with the object's id, by which selectByIds and removeById
        // can find it again.
        out.emplace_back();
        out.back().assign(*o);
        ++count;
    }
    return count;
}

int32_t MapRegion::collectAll(Records& out) const {
    int32_t count = 0;
    for (const MapObjectCore* o : objects) {
        if (!o || !map->heightVisible[size_t(o->bounds.y0 & 0xFF)]) continue;
        out.emplace_back();
        out.back().assign(*o);
        ++count;
    }
    return count;
}

int32_t MapRegion::removeMissingTileObjects() {
    int32_t removed = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        MapObjectCore* o = objects[i];
        if (!o) continue;
        const String name = map->getTileName(o->tileIndex);
        if (FileManager::isDataName(name) && fileManager.exists(name) && !map->isTileEmpty(o->tileIndex)) continue;
        if (o->isSelected()) --selectedCount;
        dropObject(i);
        ++removed;
    }
    compact();
    return removed;
}

// Selection and groups.

void MapRegion::removeDuplicateOf(const MapObjectCore* object) {
    for (size_t i = 0; i < objects.size(); ++i) {
        MapObjectCore* o = objects[i];
        if (!o || o == object || o->isSelected() || !(o->bounds == object->bounds)) continue;
        map->removeObjectFromCells(o);
        map->removedObjects.emplace_back();
        map->removedObjects.back().assign(*o);
        delete o;
        objects[i] = nullptr;
        return;
    }
}

// With toggle set, value is ignored, selectedCount is corrected object by object and the result
// stays 0. Otherwise only objects whose state differs from value change, and the count is
// corrected once at the end.
int32_t MapRegion::selectByIds(const Records& records, bool value, bool toggle) {
    const std::vector<uint32_t> ids = idsOf(records);
    int32_t changed = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        MapObjectCore* o = objects[i];
        if (!o || !hasId(ids, o->id)) continue;
        if (toggle) {
            if (o->isSelected()) {
                removeDuplicateOf(o);
                o->flags &= uint8_t(~MapObjectCore::FLAG_SELECTED);
                --selectedCount;
            } else {
                o->flags |= MapObjectCore::FLAG_SELECTED;
                ++selectedCount;
            }
        } else if (o->isSelected() != value) {
            if (o->isSelected()) removeDuplicateOf(o);
            if (value)
                o->flags |= MapObjectCore::FLAG_SELECTED;
            else
                o->flags &= uint8_t(~MapObjectCore::FLAG_SELECTED);
            ++changed;
        }
    }
    if (!toggle) selectedCount += value ? changed : -changed;
    compact();
    return changed;
}

void MapRegion::selectOnly(const Records& records) {
    // Comes first because a toggle would turn off an object that is already selected.
    deselectAll();
    toggleSelection(records);
}

// An object losing its selection displaces one unselected object with the same box, which is why
// the list is compacted even though nothing is dropped directly.
void MapRegion::deselectAll() {
    for (size_t i = 0; i < objects.size(); ++i) {
        MapObjectCore* o = objects[i];
        if (!o || !o->isTileObject() || !o->isSelected()) continue;
        removeDuplicateOf(o);
        o->flags &= uint8_t(~MapObjectCore::FLAG_SELECTED);
    }
    compact();
    selectedCount = 0;
}

void MapRegion::removeSelected() {
    for (size_t i = 0; i < objects.size(); ++i) {
        MapObjectCore* o = objects[i];
        if (o && o->isTileObject() && o->isSelected()) dropObject(i);
    }
    compact();
    selectedCount = 0;
}

void MapRegion::copySelected(Records& out) const {
    for (const MapObjectCore* o : objects) {
        if (!o || !o->isTileObject() || !o->isSelected()) continue;
        out.emplace_back();
        out.back().assign(*o);
    }
}

void MapRegion::setGroupOfSelected(int16_t value, bool which) {
    for (MapObjectCore* o : objects)
        if (o && o->isTileObject() && o->isSelected()) groupField(*o, which) = value;
}

// Acts on every placed object with this number, selected or not, and gives it number 0.
void MapRegion::clearGroupNumber(int16_t key, bool which) {
    for (MapObjectCore* o : objects)
        if (o && o->isTileObject() && groupField(*o, which) == key) groupField(*o, which) = 0;
}

void MapRegion::selectByGroup(int16_t value, bool which, bool additive) {
    if (!additive) deselectAll();
    for (MapObjectCore* o : objects) {
        if (!o || !o->isTileObject() || o->isSelected() || groupField(*o, which) != value) continue;
        o->flags |= MapObjectCore::FLAG_SELECTED;
        ++selectedCount;
    }
}

// Changes the object's own copy of the flags. A later refreshFromTile takes the tile's flags
// again, so of the bits switched on here only TILE_NO_SUN_TEST and TILE_TINTED are sure to survive
// it.
void MapRegion::setTileFlagsOfSelected(uint16_t bits, bool on) {
    for (MapObjectCore* o : objects) {
        if (!o || !o->isSelected()) continue;
        if (on)
            o->tileFlags |= bits;
        else
            o->tileFlags &= uint16_t(~bits);
    }
}

// Queries.

void MapRegion::getVisibleTiles(const Render& render, Objects& out) const {
    static Profile profile("getVisibleTiles");
    ProfileScope scope(profile);
    const Rect& view = render.viewRect();
    // Screen boxes are projected without any offset, so the projection's and the view's offsets
    // are both added here.
    const Point shift{map->projection.offsetX + render.viewOffset().x, map->projection.offsetY + render.viewOffset().y};
    for (MapObjectCore* o : objects) {
        if (!o) continue;
        const ScreenBox& s = o->screenBox;
        if (inView(view, s.nearX, s.nearY, s.farX, s.farY, shift)) out.push_back(o);
    }
}

void MapRegion::getVisibleEntities(const Render& render, Objects& out, uint32_t frameStamp) {
    static Profile profile("getVisibleEntities");
    ProfileScope scope(profile);
    const Rect& view = render.viewRect();
    for (MapEntity* e : entities) {
        if (e->hidden || e->visibleStamp == frameStamp) continue;
        // Stamped before the view test, so an entity met again under the same frameStamp is
        // neither tested nor returned twice.
        e->visibleStamp = frameStamp;
        const Point at = map->projection.worldToScreen(e->position + e->centreOffset);
        const Rect& x = e->spriteExtent;
        const int64_t left = int64_t(at.x) + x.left, top = int64_t(at.y) + x.top;
        const int64_t right = int64_t(at.x) + x.right, bottom = int64_t(at.y) + x.bottom;
        if (!inView(view, clampToInt32(left), clampToInt32(top), clampToInt32(right), clampToInt32(bottom),
                    render.viewOffset()))
            continue;

        // The roof above it: the highest tile marked as roof (byteA 1).
        const MapBox& b = e->bounds;
        // The box covers one unit either side of the entity's low corner and runs from height 0 to
        // 2 above its base: x0 100, y0 8 and z0 50 give x 99 to 101, y 0 to 10 and z 49 to 51.
        ListCollision roofs;
        roofs.includeKindA = 0;
        roofs.includeKindB = 1;
        roofs.entitiesOnly = 0;
        roofs.boxMode = 1;
        roofs.box = MapBox{clampToInt32(int64_t(b.x0) - 1), 0, clampToInt32(int64_t(b.z0) - 1),
                           clampToInt32(int64_t(b.x0) + 1), clampToInt32(int64_t(b.y0) + 2),
                           clampToInt32(int64_t(b.z0) + 1)};
        roofs.begin();
        map->search(roofs);
        const MapObjectCore* roof = nullptr;
        for (const MapObjectCore* o : roofs.hits) {
            // Tiles based at height 0 or below are passed over. A later hit must start strictly
            // higher than the roof chosen so far, so the first one wins a tie.
            if (!o->isTileObject() || o->bounds.y0 <= 0 || (roof && o->bounds.y0 <= roof->bounds.y0)) continue;
            const Tile* t = map->tile(o->tileIndex);
            if (t && t->byteA == 1) roof = o;
        }
        // Without a roof the entity keeps the group it had.
        if (roof) e->group = roof->group;
        out.push_back(e->core());
    }
}

void MapRegion::collectShown(Objects& out) const {
    for (MapObjectCore* o : objects)
        if (o && !(o->tileFlags & TILE_NEVER_DRAWN)) out.push_back(o);
}

void MapRegion::addGroundRects(std::vector<RectList>& byHeight) {
    for (MapObjectCore* o : objects) {
        if (!o || !o->isTileObject() || (o->tileFlags & TILE_NO_POP)) continue;
        const int32_t y = o->bounds.y0;
        if (y < 0 || size_t(y) >= byHeight.size()) continue;
        const Tile* t = map->tile(o->tileIndex);
        // A ground area of 3 or less is skipped: 1 by 3 is out, 2 by 2 is in.
        if (!t || int32_t(t->size[0]) * int32_t(t->size[2]) <= 3) continue;
        byHeight[size_t(y)].add(Rect{o->bounds.x0, o->bounds.z0, o->bounds.x1, o->bounds.z1});
    }
}

void MapRegion::assignGroups(const std::vector<GroupRect>& rects) {
    for (MapObjectCore* o : objects) {
        if (!o || !o->isTileObject()) continue;
        const MapBox& b = o->bounds;
        o->group = 0;
        o->lowerGroup = 0;
        // Walked from the end, so the last rectangle that overlaps the object and lies at or below
        // its base gives the group.
        for (size_t k = rects.size(); k-- > 0;) {
            const GroupRect& r = rects[k];
            if (r.layer <= b.y0 && r.x0 < b.x1 && b.x0 < r.x1 && r.z0 < b.z1 && b.z0 < r.z1) {
                o->group = int16_t(r.group);
                break;
            }
        }
        // The lower group goes by the centre, not by overlap, and takes the first match. The layer
        // must be at least two below the base: for y0 10, layer 8 qualifies and 9 does not. The
        // group has to be settled first, since the same number is refused here.
        const int64_t cx = (int64_t(b.x0) + b.x1) / 2, cz = (int64_t(b.z0) + b.z1) / 2;
        for (const GroupRect& r : rects) {
            if (int64_t(r.layer) + 1 < b.y0 && r.x0 <= cx && cx < r.x1 && r.z0 <= cz && cz < r.z1 &&
                r.group != o->group) {
                o->lowerGroup = int16_t(r.group);
                break;
            }
        }
    }
}

void MapRegion::collectEntities(Objects& cores, Objects& cellObjects) const {
    for (MapEntity* e : entities) cores.push_back(e->core());
    if (!cells_) return;
    for (int32_t i = 0; i < cellCount; ++i)
        for (MapObjectCore* o : cells_[size_t(i)])
            if (!o->isTileObject()) cellObjects.push_back(o);
}

int32_t MapRegion::checkOverlaps() {
    int32_t count = 0;
    for (MapObjectCore* o : objects)
        if (o && checkOverlap(o)) ++count;
    return count;
}

// Entities.

void MapRegion::addEntity(MapEntity* entity, const MapBox& box) {
    addToCells(entity->core(), cellRange(box.x0, box.z0, box.x1, box.z1, cellOrigin));
    entities.insert(entityPlace(entities, entity->core()->tileIndex, [](MapEntity* e) { return e->core(); }), entity);
}

void MapRegion::removeEntity(MapEntity* entity, const MapBox& box) {
    // Every occurrence: an entity added twice must leave no pointer behind
    // once it is freed.
    removeFromCells(entity->core(), cellRange(box.x0, box.z0, box.x1, box.z1, cellOrigin), true);
    entities.erase(std::remove(entities.begin(), entities.end(), entity), entities.end());
}

// Records.

void MapRegion::write(BOStream& out) const {
    TagHeader(String("<region>"), version).write(out);
    uint32_t n = 0;
    for (const MapObjectCore* o : objects)
        if (o) ++n;
    out << n;
    for (const MapObjectCore* o : objects)
        if (o) o->writeStored(out);
}

// Replaces the region's contents. On a failure midway the objects read so far stay listed and
// sorted, and the result is false.
bool MapRegion::read(BIStream& in) {
    clearObjects();
    TagHeader header;
    header.read(in);
    if (in.fail() || !(header.tag == String("<region>")) || header.version < 1 || header.version > version) {
        MV_WARNING("Unknown tile file type");
        in.setState(Stream::failBit);
        return false;
    }
    uint32_t n = 0;
    in >> n;
    const int64_t left = in.bytesLeft();
    // A count of 1000 in version 7 needs at least 55000 bytes left. The product is taken in 64
    // bits because a 32-bit count times the size could overflow. A negative left means that the
    // stream cannot tell.
    if (in.fail() || (left >= 0 && int64_t(n) * smallestObjectSize(header.version) > left)) {
        in.setState(Stream::failBit);
        return false;
    }
    // The count is known to fit the bytes left; from a stream that cannot
    // tell, the list grows as objects arrive.
    if (left >= 0) objects.reserve(objects.size() + n);
    for (uint32_t k = 0; k < n; ++k) {
        auto* o = new MapObjectCore();
        if (header.version == version) {
            // readStored fills only the stored part; copyFrom adds a new id, the tile flag and the
            // screen box.
            MapObjectCore stored;
            stored.readStored(in);
            if (in.fail()) {
                delete o;
                break;
            }
            o->copyFrom(stored);
        } else if (!o->read(in, origin, header.version)) {
            // The object is not yet in any list or cell, so a plain delete is enough.
            delete o;
            break;
        } else if (map->isTileEmpty(o->tileIndex)) {
            delete o;
            continue;
        }
        objects.push_back(o);
        map->addObjectToCells(o);
    }
    DepthSort::sortRegion(objects);
    selectedCount = 0;
    return !in.fail();
}

// Searches.

void MapRegion::visitCell(MapSearch& search, int32_t cx, int32_t cz) const {
    const Objects* list = cell(cx, cz);
    if (!list) return;
    // The search may stop at its answer: the map stops at once, so a later
    // object of the same cell cannot replace a single-answer search's hit.
    for (MapObjectCore* o : *list) {
        search.visit(o);
        if (search.done) return;
    }
}

void MapRegion::runBoxSearch(MapSearch& search) const {
    const MapBox& b = search.box;
    const CellRange r = cellRange(b.x0, b.z0, b.x1, b.z1, cellOrigin);
    for (int32_t cx = r.i0; cx < r.i1; ++cx)
        for (int32_t cz = r.j0; cz < r.j1; ++cz) {
            visitCell(search, cx, cz);
            if (search.done) return;
        }
}

void MapRegion::runSegmentSearch(MapSearch& search) const {
    Line2D ground{search.segment.x0, search.segment.z0, search.segment.x1, search.segment.z1};
    clipLineToRect(ground, Rect{origin.x, origin.z, origin.x + size, origin.z + size});
    // Four zeros are taken to mean that the segment misses this square.
    if (ground.x0 == 0 && ground.y0 == 0 && ground.x1 == 0 && ground.y1 == 0) return;
    // For a segment along one axis, or a single point, the cells come from the search's box
    // instead, so search.box must enclose the segment in this mode too.
    if (ground.x0 == ground.x1 || ground.y0 == ground.y1) {
        runBoxSearch(search);
        return;
    }

    // Bresenham along the longer axis (x on a tie), one map unit a step,
    // from the end with the smaller coordinate on that axis.
    const bool alongX = std::abs(ground.x1 - ground.x0) >= std::abs(ground.y1 - ground.y0);
    // Here a is the coordinate along the longer axis and b the other one; cellOf swaps them back
    // to x and z.
    int32_t a0 = alongX ? ground.x0 : ground.y0, b0 = alongX ? ground.y0 : ground.x0;
    int32_t a1 = alongX ? ground.x1 : ground.y1, b1 = alongX ? ground.y1 : ground.x1;
    // After the swap the walk can run against the segment's direction, so cells do not always come
    // in order from its start.
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const int32_t dM = a1 - a0, dm = std::abs(b1 - b0), step = b1 > b0 ? 1 : -1;
    const int32_t ox = alongX ? cellOrigin.x : cellOrigin.z, oz = alongX ? cellOrigin.z : cellOrigin.x;
    auto cellOf = [&](int32_t a, int32_t b) {
        const int32_t ca = (a - ox) / cellSize, cb = (b - oz) / cellSize;
        return alongX ? std::pair(ca, cb) : std::pair(cb, ca);
    };

    // For 5 units along a and 2 along b the error goes -1, 3, -3, 1, -5, -1, so b moves at the
    // second and fourth steps and ends exactly on b1.
    int32_t error = 2 * dm - dM;
    int32_t b = b0;
    std::pair<int32_t, int32_t> last = cellOf(a0, b0);
    visitCell(search, last.first, last.second);
    if (search.done) return;
    for (int32_t a = a0 + 1; a <= a1; ++a) {
        if (error < 0) {
            error += 2 * dm;
        } else {
            b += step;
            error += 2 * (dm - dM);
        }
        const std::pair<int32_t, int32_t> c = cellOf(a, b);
        // Several steps can fall in one cell; it is visited once, since neither coordinate ever
        // turns back.
        if (c == last) continue;
        last = c;
        visitCell(search, c.first, c.second);
        if (search.done) return;
    }
}

// Returns at once if the search's box misses this region's cube, height included, though the cells
// themselves ignore height. Edges that only touch do not count as a meeting. Segment searches are
// tested by their box as well.
void MapRegion::runSearch(MapSearch& search) {
    const MapBox& b = search.box;
    if (b.y0 >= int64_t(origin.y) + size || origin.y >= b.y1) return;
    if (b.x0 >= int64_t(origin.x) + size || origin.x >= b.x1) return;
    if (b.z0 >= int64_t(origin.z) + size || origin.z >= b.z1) return;
    if (search.boxMode)
        runBoxSearch(search);
    else
        runSegmentSearch(search);
}
