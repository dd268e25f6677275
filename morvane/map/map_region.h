#pragma once
// MapRegion: one 256 x 256 map-unit square of the map's ground (all
// heights). It owns the placed tile objects stored in it, lists the entities
// standing on it, and divides its square into 32 x 32 cells of 8 units, each
// listing the objects (tile objects and entity cores) whose ground rectangle
// touches it: a search looks only at the cells under its box or along its
// segment. It also carries the editing state of its objects (selection,
// group numbers) and is stored as a "<region>" record in the map file.
//
// The cell lists are made on first use, so an empty region costs a few
// dozen bytes: a damaged map file cannot make the reader allocate for cells
// it never fills.
#include <cstdint>
#include <memory>
#include <vector>

#include "morvane/map/map_units.h"

class BIStream;
class BOStream;
class MapEntity;
class MapManager;
class MapObjectCore;
class MapSearch;
class RectList;
class Render;

// A rectangle of the group builder: a ground rectangle (half-open) at a
// height layer, with the group number it gives.
struct GroupRect {
    int32_t x0 = 0;
    int32_t z0 = 0;
    int32_t x1 = 0;
    int32_t z1 = 0;
    int32_t layer = 0;
    int32_t group = 0;
};

// The cells of one region that a ground rectangle touches: columns i0 to
// i1 - 1 and rows j0 to j1 - 1.
struct CellRange {
    int32_t i0 = 0;
    int32_t j0 = 0;
    int32_t i1 = 0;
    int32_t j1 = 0;
    bool isEmpty() const { return i0 >= i1 || j0 >= j1; }
};

class MapRegion {
public:
    static constexpr int32_t size = 256;      // map units a side
    static constexpr int32_t cellSize = 8;    // map units a side
    static constexpr int32_t cellsPerSide = 32;
    static constexpr int32_t cellCount = cellsPerSide * cellsPerSide;
    static constexpr int32_t version = 8;

    using Objects = std::vector<MapObjectCore*>;
    using Records = std::vector<MapObjectCore>;

    MapRegion(MapManager* map, const Integer3& origin);
    ~MapRegion();
    MapRegion(const MapRegion&) = delete;
    MapRegion& operator=(const MapRegion&) = delete;

    // The cells of the region with cell origin (ox, oz) under the ground
    // rectangle: i0 = (x0 - ox) / 8, i1 = (x1 - ox + 7) / 8 (truncating), the
    // same for z; nothing when i0 >= 32, i1 < 0, j0 >= 32 or j1 < 0; otherwise
    // clamped to 0..32.
    static CellRange cellRange(int32_t x0, int32_t z0, int32_t x1, int32_t z1, const Integer3& cellOrigin);

    // Contents.
    // Deletes every object and empties the entity list, taking both out of
    // the cells; what other regions' objects listed in the cells stays.
    void clearObjects();
    // Takes ownership; registers it in the cells of every region it touches
    // and runs the overlap search for it (marking it and what it overlaps).
    void addObject(MapObjectCore* object);
    // Deletes the objects with a record's id, then rechecks the overlaps.
    void removeById(const Records& records);
    // Drops the null entries, keeping the order.
    void compact();
    void appendObjects(Objects& out) const;
    // assign() copies of the objects overlapping the box on a height the
    // map shows (heightVisible); nothing unless the box overlaps the
    // region's cube of 512 units (objects may reach beyond their region).
    int32_t collectInBox(const MapBox& box, Records& out) const;
    int32_t collectAll(Records& out) const;
    // Deletes every object whose tile file does not exist or whose tile is
    // empty; returns how many.
    int32_t removeMissingTileObjects();

    // Selection and groups (map editing).
    // Selects (value 1) or deselects the objects with a record's id, or
    // toggles them; a selected object loses its unselected duplicate first.
    // Returns how many changed (0 when toggling).
    int32_t selectByIds(const Records& records, bool value, bool toggle);
    void toggleSelection(const Records& records) { selectByIds(records, true, true); }
    void deselectByIds(const Records& records) { selectByIds(records, false, false); }
    void selectOnly(const Records& records);
    void deselectAll();
    // Deletes the first other unselected object with exactly the same
    // bounds, keeping an assign() copy in the map's removedObjects; its
    // entry is nulled (callers compact).
    void removeDuplicateOf(const MapObjectCore* object);
    void removeSelected();
    void copySelected(Records& out) const;
    // `which` true addresses `group`, false `namedGroup`.
    void setGroupOfSelected(int16_t value, bool which);
    void clearGroupNumber(int16_t key, bool which);
    void selectByGroup(int16_t value, bool which, bool additive);
    void setTileFlagsOfSelected(uint16_t bits, bool on);

    // Queries of the render passes and the group builders.
    // The objects whose screen box, with the map's projection offset and the
    // render's view offset, overlaps the render's view rectangle.
    void getVisibleTiles(const Render& render, Objects& out) const;
    // The entities on screen that are not hidden, each once per frame stamp
    // however many regions list it. Each takes the group of the highest roof
    // tile (byteA 1) reaching from above the ground to just over its feet:
    // it pops with the roof it stands on.
    void getVisibleEntities(const Render& render, Objects& out, uint32_t frameStamp);
    // The objects whose tile flags lack 0x80 (never drawn).
    void collectShown(Objects& out) const;
    // The ground rectangle of each large object (x size times z size above
    // 3) without 0x40, into the list of its height (y0 from 0 to 255).
    void addGroundRects(std::vector<RectList>& byHeight);
    // Each object's group and lowerGroup from the builder's rectangles.
    void assignGroups(const std::vector<GroupRect>& rects);
    // The core of every listed entity, then every entity core of every cell
    // (once per cell it is listed in).
    void collectEntities(Objects& cores, Objects& cellObjects) const;
    // Reruns the overlap search of every object; returns how many overlap.
    int32_t checkOverlaps();

    // Entities.
    // Lists the entity's core in the cells under the box's ground rectangle
    // and the entity in `entities`; twice when added twice. Entities stand
    // in both in the order of their tileIndex, equal ones in the order they
    // came, so a list does not remember the order of moves.
    void addEntity(MapEntity* entity, const MapBox& box);
    // Removes the entity's core from the cells under the box and the entity
    // from `entities`, every occurrence.
    void removeEntity(MapEntity* entity, const MapBox& box);

    // Cell registration of a region-owned object (or an entity core).
    void addToCells(MapObjectCore* object, const CellRange& range);
    void removeFromCells(const MapObjectCore* object, const CellRange& range, bool everyOccurrence);
    // The objects listed in a cell, or null when none was ever listed there.
    const Objects* cell(int32_t cx, int32_t cz) const;

    // "<region>" records: written as version 8, read as versions 1 to 8.
    // A failed read leaves the objects read so far and the stream failed.
    void write(BOStream& out) const;
    bool read(BIStream& in);

    // Hands the search the objects of the cells under its box (box mode) or
    // along its segment's ground line (segment mode), stopping as soon as
    // the search is done.
    void runSearch(MapSearch& search);

    Objects objects;        // owned
    Integer3 origin;        // (column * 256, 0, row * 256)
    int32_t selectedCount = 0;
    std::vector<MapEntity*> entities;
    MapManager* map = nullptr;
    Integer3 cellOrigin;    // every cell computation uses this copy

private:
    // Removes an object from its cells, deletes it and nulls its entry.
    void dropObject(size_t index);
    // Deletes every object, unlisting those reaching beyond the square from
    // the neighbours' cells, and the others from this region's cells when
    // asked.
    void deleteObjects(bool unlistInside);
    bool reachesBeyond(const MapObjectCore& o) const;
    void visitCell(MapSearch& search, int32_t cx, int32_t cz) const;
    void runBoxSearch(MapSearch& search) const;
    void runSegmentSearch(MapSearch& search) const;
    // The overlap search of addObject; true when it found an overlap.
    bool checkOverlap(MapObjectCore* object);
    Objects& cellList(int32_t cx, int32_t cz);

    std::unique_ptr<Objects[]> cells_;
};
