/*
 * Builds, resizes and tears down the map's grid of regions, and passes searches, edits and
 * placements on to the regions they touch. Map coordinates become region columns and rows by an
 * eight-bit shift, and the regions lie row by row in one vector that is addressed through the grid
 * fields. Adding and removing objects use the same range arithmetic, so bounds must not change
 * while an object is listed. Tiles and sprites sit in tables addressed by index, with entry 0
 * reserved. The pick list and the render can refer to the map's contents, so teardown clears them
 * as well.
 */
#include "morvane/map/map_manager.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/status.h"
#include "morvane/map/depth_sort.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_renderer.h"
#include "morvane/map/map_search.h"
#include "morvane/map/tile.h"
#include "morvane/render/render.h"
#include "morvane/sprite/sprite_data.h"

namespace {

// Region column (or row) of a map coordinate: an arithmetic shift.
int64_t regionOf(int64_t v) { return v >> 8; }
// One past the last region column a high coordinate reaches.
int64_t regionEnd(int64_t v) { return (v + 255) >> 8; }

bool fitsInt16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// The grid of a box, when its region numbers fit the 16-bit grid fields.
bool gridOf(const MapBox& box, int64_t& x0, int64_t& z0, int64_t& x1, int64_t& z1) {
    // The low side rounds down and the high side up. For x from -10 to 300 this gives -1 and 555
    // >> 8 = 2, so columns -1, 0 and 1.
    x0 = regionOf(box.x0);
    z0 = regionOf(box.z0);
    x1 = regionEnd(box.x1);
    z1 = regionEnd(box.z1);
    // The end columns are tested too, as they are stored in the same 16-bit fields. The outputs
    // are already written when this fails, so callers must not use them after a false.
    if (fitsInt16(x0) && fitsInt16(z0) && fitsInt16(x1) && fitsInt16(z1)) return true;
    MV_WARNING("Map box (%d, %d)-(%d, %d) is too large for the region grid", box.x0, box.z0, box.x1, box.z1);
    return false;
}

bool hasGroundExtent(const MapBox& box) {
    // Subtracted in 64 bits, because the width of an extreme box does not fit in 32.
    return int64_t(box.x1) - box.x0 >= 1 && int64_t(box.z1) - box.z0 >= 1;
}

}  // namespace

MapManager::MapManager() {
    heightVisible.fill(0xFF);
    tiles.reserve(2000);
    reset();
}

MapManager::~MapManager() { freeAll(); }

void MapManager::reset() {
    // Empties the tables first, so that the entries pushed below land at index 0.
    clearRegions();
    tileNames.push_back(String());
    // Names and tiles share their indices, so both vectors must always grow by one together.
    tiles.push_back(new Tile());
    spriteIndexByName[String()] = 0;
    sprites.push_back(new Sprite(String()));
    clearGroups();
    createState();
}

void MapManager::deleteRegions() {
    // The last frame's pick list points into the regions' objects.
    pickedObjects.clear();
    for (MapRegion*& r : regions) {
        delete r;
        r = nullptr;
    }
    regions.clear();
}

void MapManager::clearRegions() {
    deleteRegions();
    // Released, not deleted: the tiles and sprites are reference counted and another holder may
    // still need them.
    for (Tile*& t : tiles)
        if (t) t->release();
    for (Sprite*& s : sprites)
        if (s) s->release();
    tiles.clear();
    tileNames.clear();
    sprites.clear();
    spriteIndexByName.clear();
    destroyState();
    if (render_) render_->purge();
}

void MapManager::freeAll() {
    // Unlike reset, this puts no entries back: the tables have no index 0 and the named groups no
    // entries until reset runs again.
    groups.clear();
    groupVisible.clear();
    namedGroups.clear();
    clipboard.clear();
    removedObjects.clear();
    // The regions go while the render is still held, because clearRegions purges it too.
    clearRegions();
    dropRender();
    dirtyRects.clear();
    pickedObjects.clear();
}

// Grid and bounds.

bool MapManager::setBounds(const MapBox& box) {
    int64_t x0, z0, x1, z1;
    // A box that does not fit is refused before any field changes, so the old bounds stay whole.
    if (!gridOf(box, x0, z0, x1, z1)) return false;
    // The grid numbers are already worked out, so box may be mapBox itself, as it is when rebuild
    // calls create.
    mapBox = box;
    // The height range is fixed whatever the box asks for, which limits placeObject to corners
    // from 0 to 255.
    mapBox.y0 = 0;
    mapBox.y1 = 256;
    gridX0 = int16_t(x0);
    gridZ0 = int16_t(z0);
    gridX1 = int16_t(x1);
    gridZ1 = int16_t(z1);
    gridY0 = 0;
    gridY1 = 1;
    return true;
}

MapRegion* MapManager::regionAt(int32_t column, int32_t row) const {
    if (column < gridX0 || column >= gridX1 || row < gridZ0 || row >= gridZ1) return nullptr;
    // Row by row from the grid's low corner: with columns -1 to 1 and rows from 0, column 1 of row
    // 1 is at 2 + 1 * 3 = 5.
    const size_t index = size_t(column - gridX0) + size_t(row - gridZ0) * size_t(gridX1 - gridX0);
    // The grid fields may describe more slots than the vector holds, so the index is checked as
    // well.
    return index < regions.size() ? regions[index] : nullptr;
}

bool MapManager::create(const MapBox& box) {
    int64_t x0, z0, x1, z1;
    // Both tests come before anything is cleared, so a refused box leaves the present map as it
    // was.
    if (!hasGroundExtent(box) || !gridOf(box, x0, z0, x1, z1)) return false;
    clearRegions();
    reset();
    setBounds(box);
    const int32_t dx = gridWidth();
    regions.resize(size_t(dx) * size_t(gridDepth()), nullptr);
    for (size_t i = 0; i < regions.size(); ++i) {
        // The reverse of the index sum in regionAt; the two must change together.
        const int32_t column = int32_t(i % size_t(dx)) + gridX0;
        const int32_t row = int32_t(i / size_t(dx)) + gridZ0;
        regions[i] = new MapRegion(this, Integer3{column * MapRegion::size, 0, row * MapRegion::size});
    }
    // No groups, and the named table at its 1024 entries.
    clearGroups();
    return true;
}

bool MapManager::rebuild() { return create(mapBox); }

bool MapManager::hasGrid() const {
    int64_t x0, z0, x1, z1;
    if (!hasGroundExtent(mapBox) || !gridOf(mapBox, x0, z0, x1, z1)) return false;
    // True only when the bounds, the grid fields and the number of slots agree. It does not tell
    // whether each slot has a region.
    return x0 == gridX0 && z0 == gridZ0 && x1 == gridX1 && z1 == gridZ1 &&
           int64_t(regions.size()) == (x1 - x0) * (z1 - z0);
}

bool MapManager::resize(const MapBox& box) {
    int64_t x0, z0, x1, z1;
    // A box without ground extent is refused by create as well, so this returns false and changes
    // nothing.
    if (!hasGroundExtent(box)) return create(box);
    if (!gridOf(box, x0, z0, x1, z1)) return false;
    // Saved before setBounds overwrites them, since they are needed to find a column and row in
    // the old vector.
    const int16_t oldX0 = gridX0, oldZ0 = gridZ0, oldX1 = gridX1, oldZ1 = gridZ1;
    std::vector<MapRegion*> old;
    old.swap(regions);
    setBounds(box);
    const int32_t dx = gridWidth();
    regions.assign(size_t(dx) * size_t(gridDepth()), nullptr);
    for (size_t i = 0; i < regions.size(); ++i) {
        const int32_t column = int32_t(i % size_t(dx)) + gridX0;
        const int32_t row = int32_t(i / size_t(dx)) + gridZ0;
        MapRegion* kept = nullptr;
        if (column >= oldX0 && column < oldX1 && row >= oldZ0 && row < oldZ1) {
            const size_t j = size_t(column - oldX0) + size_t(row - oldZ0) * size_t(oldX1 - oldX0);
            // The swap leaves null in the old slot, so the loop at the end deletes just the
            // regions that fell outside. Going from columns 0 to 2 to columns 1 to 4 keeps 1 and
            // 2, makes 3 and 4, and deletes 0.
            if (j < old.size()) std::swap(kept, old[j]);
        }
        regions[i] = kept ? kept : new MapRegion(this, Integer3{column * MapRegion::size, 0, row * MapRegion::size});
    }
    for (MapRegion* r : old) delete r;
    return true;
}

void MapManager::setScaledBounds(const int32_t values[6]) {
    // Only the ground values are taken, at 0, 2, 3 and 5; the two between them, 1 and 4, are not
    // read.
    boundsRect.x0 = float(values[0]) * mapToWorld;
    boundsRect.z0 = float(values[2]) * mapToWorld;
    boundsRect.x1 = float(values[3]) * mapToWorld;
    boundsRect.z1 = float(values[5]) * mapToWorld;
}

void MapManager::markOutsideObjects() {
    const int32_t bx0 = truncToInt32(boundsRect.x0 * worldToMap);
    const int32_t bz0 = truncToInt32(boundsRect.z0 * worldToMap);
    const int32_t bx1 = truncToInt32(boundsRect.x1 * worldToMap);
    const int32_t bz1 = truncToInt32(boundsRect.z1 * worldToMap);
    forEachRegion([&](MapRegion& region) {
        for (MapObjectCore* o : region.objects) {
            if (!o) continue;
            const MapBox& b = o->bounds;
            // An object must lie wholly within the bounds to count as inside. Touching the edge is
            // still inside, crossing it is not.
            const bool inside = b.x0 >= bx0 && b.x1 <= bx1 && b.z0 >= bz0 && b.z1 <= bz1;
            if (inside)
                o->tileFlags &= uint16_t(~TILE_OUTSIDE_BOUNDS);
            else
                o->tileFlags |= TILE_OUTSIDE_BOUNDS;
        }
    });
    // The edge fade changed.
    relightAll();
}

// Spatial dispatch.

template <class Fn>
void MapManager::forRegionsUnder(int32_t x0, int32_t z0, int32_t x1, int32_t z1, Fn fn) const {
    // Only the columns and rows inside the grid can hold a region; walking
    // the clamped range visits the same regions in the same order.
    const int64_t c0 = std::max<int64_t>(regionOf(x0), gridX0);
    const int64_t c1 = std::min<int64_t>(regionEnd(x1), gridX1);
    const int64_t r0 = std::max<int64_t>(regionOf(z0), gridZ0);
    const int64_t r1 = std::min<int64_t>(regionEnd(z1), gridZ1);
    // Nothing is visited when the range has no ground extent or lies wholly outside the grid.
    if (c1 <= c0 || r1 <= r0) return;
    if ((c1 - c0) * (r1 - r0) > int64_t(regions.size())) {
        // A range with more slots than the regions that exist (a stored
        // grid with few regions): visit those in it, in the same order,
        // rather than walk every empty slot.
        const int64_t width = gridX1 - gridX0;
        // The key counts column by column and then by row, as the plain loop below does, so
        // sorting by it gives the same order of visits.
        std::vector<std::pair<int64_t, MapRegion*>> inRange;
        for (size_t i = 0; i < regions.size(); ++i) {
            // The width is tested before the remainder and the division below, where a 0 would be
            // fatal.
            if (!regions[i] || width <= 0) continue;
            const int64_t c = int64_t(i) % width + gridX0, r = int64_t(i) / width + gridZ0;
            if (c >= c0 && c < c1 && r >= r0 && r < r1) inRange.emplace_back((c - c0) * (r1 - r0) + (r - r0), regions[i]);
        }
        std::sort(inRange.begin(), inRange.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : inRange)
            if (!fn(*entry.second)) return;
        return;
    }
    // The column is the outer loop, although the vector is stored by rows. A false from fn ends
    // the whole walk, which is how a finished search stops early.
    for (int64_t c = c0; c < c1; ++c)
        for (int64_t r = r0; r < r1; ++r)
            if (MapRegion* region = regionAt(int32_t(c), int32_t(r)))
                if (!fn(*region)) return;
}

void MapManager::search(MapSearch& s) {
    forRegionsUnder(s.box.x0, s.box.z0, s.box.x1, s.box.z1, [&s](MapRegion& region) {
        region.runSearch(s);
        return !s.done;
    });
}

void MapManager::addObjectToCells(MapObjectCore* object) {
    const MapBox& b = object->bounds;
    // An object is listed in every region its bounds touch, not only the one that holds its
    // corner; the cell range is worked out anew for each region from that region's origin.
    forRegionsUnder(b.x0, b.z0, b.x1, b.z1, [&](MapRegion& region) {
        region.addToCells(object, MapRegion::cellRange(b.x0, b.z0, b.x1, b.z1, region.cellOrigin));
        return true;
    });
    viewDirty = 1;
}

void MapManager::removeObjectFromCells(MapObjectCore* object) {
    // The cells are found from the present bounds, so this has to be called before the bounds
    // change; otherwise the old cells would keep the pointer.
    const MapBox& b = object->bounds;
    forRegionsUnder(b.x0, b.z0, b.x1, b.z1, [&](MapRegion& region) {
        region.removeFromCells(object, MapRegion::cellRange(b.x0, b.z0, b.x1, b.z1, region.cellOrigin), false);
        return true;
    });
    viewDirty = 1;
}

void MapManager::setEntityFootprint(MapEntity* entity, const MapBox& box) {
    int32_t* f = entity->footprint;
    // The footprint holds x0, z0, x1, z1 without heights, so a box that differs only in height
    // counts as unchanged.
    if (f[0] == box.x0 && f[1] == box.z0 && f[2] == box.x1 && f[3] == box.z1) return;
    // Must come before the new values are stored: removeEntity finds the regions by the old
    // footprint.
    if (entity->isRegistered()) removeEntity(entity);
    f[0] = box.x0;
    f[1] = box.z0;
    f[2] = box.x1;
    f[3] = box.z1;
    forRegionsUnder(box.x0, box.z0, box.x1, box.z1, [&](MapRegion& region) {
        region.addEntity(entity, box);
        return true;
    });
}

void MapManager::removeEntity(MapEntity* entity) {
    // The last frame's pick list must not keep an entity that may be freed
    // before the next frame refills it.
    std::erase(pickedObjects, entity->core());
    if (!entity->isRegistered()) return;
    int32_t* f = entity->footprint;
    // Only the ground part of the box was kept, so the heights are filled in as 0 and 1.
    const MapBox box{f[0], 0, f[1], f[2], 1, f[3]};
    forRegionsUnder(box.x0, box.z0, box.x1, box.z1, [&](MapRegion& region) {
        region.removeEntity(entity, box);
        return true;
    });
    // Zeroed so that setting the same box again later registers the entity and does not return
    // early as unchanged.
    f[0] = f[1] = f[2] = f[3] = 0;
}

// Tiles.

BIStream MapManager::openDataFile(const String& name) {
    // A name that fails the check is never opened. The stream is then made over no file, which is
    // why callers test it before reading.
    File* file = FileManager::isDataName(name) ? fileManager.open(name, FILE_READ) : nullptr;
    return BIStream(file, Stream::Attach::adopt);
}

String MapManager::getTileName(uint32_t index) const {
    index &= 0xFFFF;
    return index < tileNames.size() ? tileNames[index] : String();
}

BIStream MapManager::openTileFile(uint32_t index) const { return openDataFile(getTileName(index)); }

Tile* MapManager::tile(uint32_t index) {
    if (index == 0 || index >= tiles.size()) return nullptr;
    // Tiles are loaded on first use. A slot that is still null afterwards gives null to the caller
    // and is tried again on the next call.
    if (!tiles[index]) loadTile(index);
    return tiles[index];
}

uint16_t MapManager::findTileIndex(const String& name) const {
    StringNoCase noCase;
    // Stops at 0xFFFF because the result has 16 bits. A return of 0 also means that the name was
    // not found.
    for (size_t i = 0; i < tileNames.size() && i <= 0xFFFF; ++i)
        if (tileNames[i] == name) return uint16_t(i);
    return 0;
}

uint32_t MapManager::addTile(const String& name) {
    // The name is kept even when the file cannot be opened. The tile slot is then null, both
    // tables keep the same length, and tile can try the load later.
    tileNames.push_back(name);
    Tile* t = nullptr;
    BIStream in = openDataFile(name);
    if (!in.bad()) {
        t = new Tile();
        t->read(in);
    }
    tiles.push_back(t);
    return uint32_t(tileNames.size() - 1);
}

void MapManager::removeTile(uint32_t index) {
    if (index < 1 || index >= tiles.size()) return;
    // The entry is blanked and not erased, because erasing it would shift every later index that
    // objects hold.
    tileNames[index] = String();
    if (tiles[index]) tiles[index]->release();
    tiles[index] = nullptr;
}

bool MapManager::isTileEmpty(uint32_t index) {
    const Tile* t = tile(index);
    return !t || t->size[0] == 0 || t->size[1] == 0 || t->size[2] == 0;
}

void MapManager::compactTiles() {
    const size_t n = tiles.size();
    // An index past the table counts as 0. The old size is captured by value, so the rule stays
    // the same after the tables are swapped below.
    auto usedIndex = [n](const MapObjectCore& o) { return o.tileIndex < n ? o.tileIndex : 0; };
    std::vector<uint32_t> uses(n, 0);
    forEachRegion([&](MapRegion& region) {
        for (const MapObjectCore* o : region.objects)
            if (o) ++uses[usedIndex(*o)];
    });

    std::vector<uint16_t> renumber(n, 0);
    std::vector<String> newNames{String()};
    std::vector<Tile*> newTiles;
    newTiles.reserve(2000);
    newTiles.push_back(nullptr);
    for (size_t i = 1; i < n; ++i) {
        if (!uses[i]) continue;
        // Used tiles move up in their old order: with 1 and 3 in use and 2 and 4 not, 1 stays 1
        // and 3 becomes 2. Unused entries keep 0.
        renumber[i] = uint16_t(newNames.size());
        newNames.push_back(tileNames[i]);
        newTiles.push_back(nullptr);
    }
    // Every tile of the old table goes, kept or dropped; the kept ones are
    // read again from their files below.
    for (Tile* t : tiles)
        if (t) t->release();
    // Both tables are swapped before the objects are renumbered, since tile below must look up the
    // new numbers.
    tileNames.swap(newNames);
    tiles.swap(newTiles);

    forEachRegion([&](MapRegion& region) {
        for (MapObjectCore* o : region.objects) {
            if (!o) continue;
            o->tileIndex = renumber[usedIndex(*o)];
            o->refreshFromTile(tile(o->tileIndex));
        }
    });
    if (render_) render_->purge();
}

// Sprites.

uint16_t MapManager::getSpriteIndex(const String& fileName) {
    auto found = spriteIndexByName.find(fileName);
    if (found != spriteIndexByName.end()) return found->second;
    // The name is entered with 0 before the file is tried, so a missing or unreadable sprite is
    // not opened again on each request.
    uint16_t& index = spriteIndexByName[fileName];
    index = 0;
    BIStream in = openDataFile(fileName);
    if (in.bad()) return 0;
    auto* s = new Sprite(fileName);
    s->read(in);
    // Indices are 16 bits: a table that is full keeps the name on the default.
    if (in.fail() || sprites.size() > 0xFFFF) {
        s->release();
        return 0;
    }
    sprites.push_back(s);
    index = uint16_t(sprites.size() - 1);
    return index;
}

// Objects.

MapObjectCore* MapManager::placeObject(const MapObjectCore& stored, const Integer3& offset, bool selected) {
    const Integer3 corner{clampToInt32(int64_t(stored.bounds.x0) + offset.x),
                          clampToInt32(int64_t(stored.bounds.y0) + offset.y),
                          clampToInt32(int64_t(stored.bounds.z0) + offset.z)};
    const MapBox& m = mapBox;
    // Only the low corner is tested, and the high sides are exclusive. An object may therefore
    // reach over the far edge.
    if (!(corner.x >= m.x0 && corner.x < m.x1 && corner.y >= m.y0 && corner.y < m.y1 && corner.z >= m.z0 &&
          corner.z < m.z1))
        return nullptr;
    // The region of the corner by the same arithmetic shift as the searches,
    // so that a corner at negative x lands in the region whose cells list it.
    MapRegion* region = regionAt(int32_t(regionOf(corner.x)), int32_t(regionOf(corner.z)));
    if (!region) return nullptr;
    auto* object = new MapObjectCore();
    object->init(stored.tileIndex, tile(stored.tileIndex), corner, uint16_t(stored.namedGroup), 0, stored.id);
    // Flags and selection are complete before addObject, so the region receives the object in its
    // final state.
    object->tileFlags = stored.tileFlags;
    if (selected) object->flags |= MapObjectCore::FLAG_SELECTED;
    region->addObject(object);
    return object;
}

void MapManager::removeObjects(const Records& records) {
    forEachRegion([&](MapRegion& region) { region.removeById(records); });
}

void MapManager::moveObjects(Records& records, const Integer3& offset) {
    removeObjects(records);
    for (MapObjectCore& r : records) {
        // Only the low corner moves, which is all placeObject reads of the bounds. The caller's
        // records keep the new corner, even for an object that could not be placed there.
        r.bounds.x0 = clampToInt32(int64_t(r.bounds.x0) + offset.x);
        r.bounds.y0 = clampToInt32(int64_t(r.bounds.y0) + offset.y);
        r.bounds.z0 = clampToInt32(int64_t(r.bounds.z0) + offset.z);
    }
    for (const MapObjectCore& r : records) placeObject(r, Integer3{}, true);
}

void MapManager::setSelectionTileFlags(uint16_t bits, bool on) {
    forEachRegion([&](MapRegion& region) { region.setTileFlagsOfSelected(bits, on); });
}

int32_t MapManager::removeMissingTileObjects() {
    int32_t removed = 0;
    forEachRegion([&](MapRegion& region) { removed += region.removeMissingTileObjects(); });
    return removed;
}

int32_t MapManager::checkAllRegions(Status& status) {
    status.setText(String("Checking Regions"));
    int32_t found = 0;
    const int32_t n = int32_t(regions.size());
    for (int32_t i = 0; i < n; ++i) {
        status.setProgress(i, n);
        if (regions[size_t(i)]) found += regions[size_t(i)]->checkOverlaps();
        // A cancelled check still returns what was found up to this region.
        if (status.isCancelled()) break;
    }
    return found;
}

void MapManager::sortObjects(Status& status) {
    status.setText(String("Sorting..."));
    std::vector<MapObjectCore*> all;
    const size_t n = regions.size();
    for (size_t i = 0; i < n; ++i) {
        status.setFraction(float(double(i) / double(n)));
        if (regions[i]) regions[i]->appendObjects(all);
    }
    // Numbered once, after the objects of all regions are in one list, so the order runs across
    // region borders.
    DepthSort::number(all);
}

// Render.

void MapManager::setRender(Render* render) {
    // Setting the same render again must not touch the reference count; it only purges.
    if (render == render_) {
        if (render_) render_->purge();
        return;
    }
    // The new render is held before the old one is let go.
    if (render) render->addRef();
    dropRender();
    render_ = render;
    if (render_) {
        render_->setMap(this);
        render_->purge();
    }
}

void MapManager::dropRender() {
    Render* old = render_;
    render_ = nullptr;
    if (!old) return;
    // The frame state keeps the render of the last frame; it must not
    // outlive the reference dropped here.
    if (renderState && renderState->render == old) renderState->render = nullptr;
    // Another owner may keep the render drawing after this map is gone: its
    // caches must not point into it.
    if (old->map() == this) {
        old->setMap(nullptr);
        old->purge();
    }
    // Released last, because this may end the render's life and the lines above still use it.
    old->release();
}

// Finding tile files for saved clips.

namespace {

constexpr int32_t maxFolderDepth = 32;

// The folder's real name on the host, so that a folder reached again
// through a symbolic link is recognised.
std::string canonicalFolder(const String& folder) {
    const String resolved = fileManager.resolve(folder);
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(std::string(resolved.c_str()), error);
    // If the host cannot resolve the folder, its plain name has to serve, and a link to it is then
    // not recognised.
    return error ? std::string(resolved.c_str()) : real.string();
}

String searchFolders(const String& folder, const String& fileName, int32_t depth, std::set<std::string>& visited) {
    const String candidate = FileManager::joinPath(folder, fileName, String());
    // The folder itself is tried before its subfolders, which are searched depth first, so the
    // first match in that order wins.
    if (fileManager.exists(candidate)) return candidate;
    FolderInfo info;
    if (!fileManager.getFolder(folder, info)) {
        MV_WARNING("could not get folder information");
        return String();
    }
    // Tested after the file check, so a folder at depth 32 is still looked into but its subfolders
    // are not.
    if (depth >= maxFolderDepth) return String();
    for (const String& sub : info.folders) {
        if (sub == String(".") || sub == String("..")) continue;
        const String next = FileManager::joinPath(folder, sub, String());
        // The insert fails for a folder already seen, which ends loops made by links.
        if (!visited.insert(canonicalFolder(next)).second) continue;
        const String found = searchFolders(next, fileName, depth + 1, visited);
        if (!found.isEmpty()) return found;
    }
    return String();
}

}  // namespace

String MapManager::findFileInFolders(const String& folder, const String& fileName) {
    // The starting folder counts as visited, so a link back to it does not start the search over.
    std::set<std::string> visited{canonicalFolder(folder)};
    return searchFolders(folder, fileName, 0, visited);
}

String MapManager::findTileFile(const String& name, const String& baseFolder) {
    if (!FileManager::isDataName(name)) return String();
    if (fileManager.exists(name)) return name;
    String base, extension;
    // The folder part is dropped: a name that does not exist as given is looked for by base name
    // and extension under baseFolder.
    FileManager::splitPath(name, nullptr, &base, &extension);
    const String found = findFileInFolders(baseFolder, FileManager::joinPath(String(), base, extension));
    // The table holds names inside the search path: tiles load through it.
    return found.isEmpty() ? found : fileManager.makeRelative(found);
}
