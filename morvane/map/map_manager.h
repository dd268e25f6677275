#pragma once
// MapManager: the map. A rectangular grid of 256-unit regions that own the
// placed tile objects and index the entities; the tables of the tiles those
// objects show and of the sprites the entities use; the map's light colours
// and bounds; and the view projection. Every spatial question of the game
// (what is here, what does this line cross, what is in view) goes through
// search() into the regions. The World embeds exactly one.
//
// Fields are public in the order the map file, the render passes and the
// editor reach them; the operations keep them consistent.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string_view>
#include <vector>

#include "morvane/core/geometry.h"
#include "morvane/core/rect.h"
#include "morvane/core/rect_list.h"
#include "morvane/file/binary_stream.h"
#include "morvane/map/map_groups.h"
#include "morvane/map/map_object.h"
#include "morvane/map/map_renderer.h"
#include "morvane/map/map_units.h"
#include "morvane/map/projection.h"
#include "morvane/render/render_options.h"
#include "morvane/string/string.h"

class MapEntity;
class MapRegion;
class MapSearch;
class Render;
class Sprite;
class Status;
class Tile;
class WWindowManager;
struct MapRenderState;
struct TagHeader;

// Orders names by their exact bytes, whatever comparison scope is open.
struct ExactNameLess {
    bool operator()(const String& a, const String& b) const {
        return std::string_view(a.c_str(), a.length()) < std::string_view(b.c_str(), b.length());
    }
};

// The playable rectangle on the ground, in world units.
struct MapBoundsRect {
    float x0 = 0.0f;
    float z0 = 0.0f;
    float x1 = 0.0f;
    float z1 = 0.0f;
};

// What the lighting pass asks for the light-casting entities of a frame;
// the World implements it.
class MapLightManager {
public:
    virtual ~MapLightManager() = default;
    // Appends the entities whose light the frame must consider.
    virtual void collectLights(Render* render, std::vector<MapEntity*>& lights, uint32_t frameCount) {
        (void)render;
        (void)lights;
        (void)frameCount;
    }
};

class MapManager : public MapRenderer {
public:
    using Records = std::vector<MapObjectCore>;
    // The render pass, beside the accessor of the attached render.
    using MapRenderer::render;

    MapManager();
    virtual ~MapManager();
    MapManager(const MapManager&) = delete;
    MapManager& operator=(const MapManager&) = delete;

    // Lifetime.
    // clearRegions, then the empty tables: the empty tile name with an empty
    // Tile at index 0, and a default Sprite with an empty name at index 0;
    // no groups and 1024 empty named groups. The grid is left empty.
    void reset();
    // Deletes every region, tile and sprite, empties the tables and has the
    // render purge its caches. The grid bounds stay; no region is left.
    void clearRegions();
    // Everything the map holds goes, the render included. The destructor
    // runs it; running it twice is harmless.
    void freeAll();

    // The map file: one "<mapManager>" record (map_file.cpp).
    static constexpr int32_t fileVersion = 50;
    // Writes the whole map as version 50. After each region the status gets
    // (base + written / total objects x range, progressTotal); a null status
    // shows nothing. False when the stream failed.
    bool save(BOStream& out, Status* status, int32_t progressBase, int32_t progressRange, int32_t progressTotal);
    // Reads a map of any version from 1 to 50 in place of this one. True
    // only when the stream is neither failed nor bad at the end. Another tag
    // or version warns and fails the stream with the map unchanged; a region
    // count that does not match the stored box answers false with the
    // stream good. After any false the map must be reset or read again.
    bool load(BIStream& in, Status* status, int32_t progressBase, int32_t progressRange, int32_t progressTotal);
    // The reader of versions 1 to 49, after the header was read (by load,
    // or by the World's reader of older mission files).
    bool loadLegacy(const TagHeader& header, BIStream& in, Status* status);

    // Grid and bounds.
    // mapBox := box with y from 0 to 256, and the region grid that covers
    // it. A box whose grid does not fit 16-bit region numbers is refused
    // with a warning (false) and nothing changes.
    bool setBounds(const MapBox& box);
    // An empty map over the box (x and z extents at least 1): fresh tables,
    // a region for every grid cell. Any other box changes nothing (false).
    bool create(const MapBox& box);
    // create(mapBox).
    bool rebuild();
    // Whether a region stands (or an empty entry) for every cell of the
    // box's grid: false for a map never created or since cleared, whose
    // file could not be read back.
    bool hasGrid() const;
    // Regrids to the box, keeping the region (and its objects) of every
    // column and row both grids share; new cells get empty regions.
    bool resize(const MapBox& box);
    // boundsRect := values 0, 2, 3 and 5 of the map file's block, x 0.25.
    void setScaledBounds(const int32_t values[6]);
    // Sets tile flag 0x200 on every object outside boundsRect, clears it on
    // the others.
    void markOutsideObjects();
    // The region at a grid column and row, or null outside the grid.
    MapRegion* regionAt(int32_t column, int32_t row) const;
    int32_t gridWidth() const { return gridX1 - gridX0; }
    int32_t gridDepth() const { return gridZ1 - gridZ0; }

    // Spatial dispatch: regions column by column (x ascending), row by row
    // within a column, cells outside the grid and null regions skipped.
    // Runs the search over the regions its box touches, until it is done.
    void search(MapSearch& search);
    // Lists a region-owned object in the cells of every region its ground
    // rectangle touches, or takes it out of them.
    void addObjectToCells(MapObjectCore* object);
    void removeObjectFromCells(MapObjectCore* object);
    // Registers an entity under the ground rectangle of the box, first
    // removing an older registration; nothing when the rectangle is the one
    // registered.
    void setEntityFootprint(MapEntity* entity, const MapBox& box);
    // Takes the entity out of every region its footprint touches; afterwards
    // it is not linked into the map (footprint all 0).
    void removeEntity(MapEntity* entity);

    // Tiles.
    // The name at the index (its low 16 bits), or the empty name.
    String getTileName(uint32_t index) const;
    // The tile's file opened for reading through the file manager. A name
    // that cannot be opened, or that would leave the search path, gives a
    // stream with its fail or bad bit set.
    BIStream openTileFile(uint32_t index) const;
    // (Re)reads the tile at the index from its file; a file that does not
    // open is replaced by "tiles/SPECIAL_no_tile.til", one that does not
    // read by "tiles/SPECIAL_corrupt_tile.til" (the name in the table
    // changes too). False, with the entry null, when no file gave a tile.
    bool loadTile(uint32_t index);
    // The tile at the index, loaded when its entry is null; null when the
    // index is 0 or outside the table or the tile cannot be had.
    Tile* tile(uint32_t index);
    // The first index whose name is equal ignoring case, else 0.
    uint16_t findTileIndex(const String& name) const;
    // Appends the name with its "<tile>" record (a null entry when the file
    // does not open) and returns the new index.
    uint32_t addTile(const String& name);
    // Forgets the tile at the index (1 and up): empty name, no tile.
    // Objects that use the index keep it.
    void removeTile(uint32_t index);
    // True for index 0, an index outside the table, a tile that cannot be
    // loaded, and a tile with a zero size.
    bool isTileEmpty(uint32_t index);
    // Drops the tiles no region object uses and renumbers the objects.
    void compactTiles();
    // Tile numbers the tables can name: the table's length modulo 65536.
    uint32_t tileCount() const { return uint32_t(tileNames.size()) & 0xFFFF; }

    // Sprites.
    // The index of the sprite read from the file; 0 (the default sprite)
    // when the file does not open or read. A name is tried once.
    uint16_t getSpriteIndex(const String& fileName);
    // The sprite at the index, or null.
    Sprite* sprite(uint32_t index) const { return index < sprites.size() ? sprites[index] : nullptr; }

    // Objects (map editing).
    // A new object from the stored record at its low corner plus the offset,
    // added to the region under the corner; null when the corner is outside
    // mapBox or its region does not exist. The stored id is kept.
    MapObjectCore* placeObject(const MapObjectCore& stored, const Integer3& offset, bool selected);
    // Deletes the objects with a record's id, in every region.
    void removeObjects(const Records& records);
    // Removes the objects, moves the records' low corners by the offset and
    // places them again, selected.
    void moveObjects(Records& records, const Integer3& offset);
    void setSelectionTileFlags(uint16_t bits, bool on);
    // Deletes every object whose tile file does not exist or whose tile is
    // empty; returns how many.
    int32_t removeMissingTileObjects();
    // Reruns every region's overlap check ("Checking Regions"), stopping
    // when the status is cancelled; returns the overlapping objects found.
    int32_t checkAllRegions(Status& status);
    // Numbers every placed object in one drawing order ("Sorting...").
    void sortObjects(Status& status);

    // Whole-map editing (map_groups.cpp): each runs the region operation on
    // every region in grid order. `dynamic` addresses `group`, else
    // `namedGroup`.
    // Clears the selection, then toggles the objects with a record's id.
    void selectRecords(const Records& records);
    void toggleRecords(const Records& records);
    // Objects deselected.
    int32_t deselectRecords(const Records& records);
    // Detached copies of the objects overlapping the box (or of all), on the
    // heights heightVisible shows; how many were appended.
    int32_t copyInBox(const MapBox& box, Records& out) const;
    int32_t copyAll(Records& out) const;
    void deleteSelection();
    // Unless keep, the selection is cleared first; then exactly the objects
    // holding the number are selected.
    void selectGroup(int16_t number, bool dynamic, bool keep);
    int32_t selectionCount() const;
    // Appends a detached copy of every selected object; cut deletes them.
    void copySelection(Records& out);
    void cutSelection(Records& out);
    // Places every record at its corner plus the offset (mode 1: selected).
    void pasteAt(const Records& records, const Integer3& offset, int32_t mode);
    // Places the records so that the clipboard's lowest corner lands on the
    // point, the x and z offsets snapped to snapStep (99: not snapped).
    void pasteClipboardAt(const Records& records, const Integer3& point, int32_t mode);
    // The offset pasteClipboardAt uses: x and z rounded away from zero by
    // half the step, then truncated to a multiple of it; step 0 is 1.
    static int32_t snapOffset(int32_t offset, uint16_t step);
    // Cuts the selection and pastes it back, selected, at the offset.
    void moveSelection(const Integer3& offset);
    void getClipboard(Records& out) const;
    void setClipboard(const Records& records);
    bool hasClipboard() const { return !clipboard.empty(); }
    void getRemovedObjects(Records& out) const;
    void clearRemovedObjects() { removedObjects.clear(); }
    // Consistency of the cell registration; they only report. Every entity
    // core listed in a cell but registered with no region; every cell entry
    // of the object.
    void checkRegions() const;
    void checkUnbound(const MapObjectCore* object) const;

    // The group builders (map editing, map_groups.cpp). buildGroups makes
    // group 0 and one group per connected patch of large tiles on a height
    // layer, with the groups standing over each as its children, and gives
    // every object its group and lowerGroup. buildPVS builds the groups,
    // then finds for every shown object the group whose popping reveals it,
    // asking the render for tile alphas. Status may be null.
    void buildGroups(Status* status);
    void buildPVS(Render* render, Status* status);

    // Saved clips: the clipboard as text (map_file.cpp).
    bool saveClip(const String& path);
    // Replaces the clipboard with the clip's records, adding the tiles the
    // table lacks. A tile whose file is unknown asks once for a base folder
    // to search (through the clip folder question). False on an unknown
    // version tag (clipboard kept), a failed open, a cancelled question, a
    // tile not found or a damaged record (clipboard emptied).
    bool loadClip(const String& path, WWindowManager* parent);
    // The name when the file manager knows it, else its file part searched
    // for under the base folder; empty when not found or not a data name.
    static String findTileFile(const String& name, const String& baseFolder);
    // Depth first; the empty name when not found. Stops at a depth of 32
    // folders and never enters a folder twice.
    static String findFileInFolders(const String& folder, const String& fileName);
    // Asks for a file under the initial path with the title; true with the
    // chosen path, false when cancelled. The GUI installs one that runs the
    // file dialog; without one the question counts as cancelled.
    using ClipFolderQuestion = bool (*)(WWindowManager* parent, String& path, const String& title);
    static void setClipFolderQuestion(ClipFolderQuestion question);
    static ClipFolderQuestion clipFolderQuestion();

    // The whole map, lit, into "<base> - NNNN.jpg" (the first number free
    // in the path's folder), through the render passes (map_renderer.cpp).
    void renderToJpeg(const String& path, MapLightManager* lights, Status* status);

    // Groups (map_groups.cpp). `dynamic` addresses the built groups, else
    // the named table. Numbers outside the table they address are ignored
    // by the setters and read as state 0, visibility 0 and the empty name.
    // No groups; 1024 empty named groups.
    void clearGroups();
    // Named: sets the state, nothing else. Built: state 1 pops the group for
    // 200 frames (the timer), another state is stored as it is; recursive
    // applies the same to every group standing over it, skipping a group
    // whose timer is already 200 (popped this frame), and so ends cycles.
    void setGroupState(int32_t number, uint32_t state, bool dynamic, bool recursive);
    // Once a frame: a popped group's timer runs down and at 0 the group
    // returns. True when any group's state differs from its last tick.
    bool tickGroupTimers();
    uint32_t getGroupState(int32_t number, bool dynamic) const;
    // The potentially-visible test's switch of a built group.
    int32_t getGroupVisible(int32_t number) const;
    void setGroupVisible(int32_t number, int32_t value);
    void showAllGroups();
    // State and previous state 0 in both tables.
    void resetGroupStates();
    String getGroupName(int32_t number, bool dynamic) const;
    void setGroupName(int32_t number, const String& name, bool dynamic);
    // The first named group from 1 whose name is empty; -1 when none, and
    // always -1 for the built groups.
    int32_t findFreeNamedGroup(bool dynamic) const;
    // Whether the candidate stands over the group, through any chain of
    // children.
    bool isDescendant(int32_t candidate, int32_t group) const;
    // The group block of the map file; the reader takes the layout of the
    // map's version and fails the stream on damage.
    bool writeGroups(BOStream& out) const;
    bool readGroups(BIStream& in, int32_t mapVersion);

    // Render and view.
    // Holds the render (one reference; the previous one is detached and
    // released), points it at this map and has it purge its caches.
    void setRender(Render* render);
    Render* render() const { return render_; }
    // The render flags the passes read each frame (the fourth, the base
    // colour, and the fifth, tile shadows): the record the game hands its
    // renderers. Not owned; null goes back to the map's own defaults.
    void setRenderOptions(const RenderOptions* options) { renderOptions_ = options ? options : &defaultOptions_; }
    const RenderOptions& renderOptions() const { return *renderOptions_; }
    Projection& getProjection() { return projection; }
    // The view origin, where the game puts the sound listener.
    Vec3 getListenerPosition() const { return projection.origin; }

    // Lights and the view (the render passes, map_renderer.cpp).
    // The base colour and the sun's; a change relights every visible object.
    void setPrimaryLight(const Vec3& colour);
    void setSecondaryLight(const Vec3& colour);
    // The next frame relights and recasts the shadow rays when it differs.
    void setSunDirection(const Vec3& direction);
    void relightAll();
    // The objects under the pick rectangle in the last frame, in depth
    // order. getPicked past the count answers the last; null when none.
    uint32_t pickCount() const { return uint32_t(pickedObjects.size()); }
    MapObjectCore* getPicked(uint32_t index) const;
    // Redraws where the entity was last drawn and where it is now, when it
    // is in view.
    void invalidateEntity(MapEntity* entity);
    void invalidateRect(MapEntity* entity);
    // Moves every dirty rectangle (the view scrolled).
    void offsetDirtyRects(int32_t dx, int32_t dy);

    Vec3 focus{-9999.0f, -9999.0f, -9999.0f}; // world units
    int32_t renderMode = 1;
    std::vector<MapObjectCore*> pickedObjects;
    RectList dirtyRects;
    // (the render, held by setRender)
    Projection projection;
    uint8_t mapReady = 1;
    Vec3 baseColour{0.5f, 0.5f, 0.5f};
    Vec3 sunColour{1.0f, 1.0f, 1.0f};
    Vec3 sunDirection{0.1812366f, -0.9665954f, 0.1812366f};
    MapBoundsRect boundsRect;
    // 0 at (y0 & 255) hides an object from the editor's collections.
    std::array<uint8_t, 256> heightVisible;
    // Frame-to-frame state of the render passes (owned); made by reset,
    // destroyed by clearRegions.
    MapRenderState* renderState = nullptr;
    uint8_t viewDirty = 1;
    MapBox mapBox{0, 0, 0, 2560, 0, 2560};
    // The half-open region grid, in region units.
    int16_t gridX0 = 0, gridY0 = 0, gridZ0 = 0, gridX1 = 0, gridY1 = 0, gridZ1 = 0;
    // One per grid cell, column fastest; an entry may be null.
    std::vector<MapRegion*> regions;
    uint16_t snapStep = 1;
    Rect pickRect;
    uint32_t animCounter = 0;
    uint8_t tint = 0;
    // The tile table; entry 0 is the empty name and stands for no tile.
    std::vector<String> tileNames;
    // Parallel to tileNames; an entry is null while its tile is not loaded.
    std::vector<Tile*> tiles;
    // Sprite file name to index; the empty name maps to 0.
    std::map<String, uint16_t, ExactNameLess> spriteIndexByName;
    // Owned, one reference each; entry 0 is a default sprite. Entries may be null.
    std::deque<Sprite*> sprites;
    Records clipboard;
    // Copies of the duplicates that deselection removed from regions.
    Records removedObjects;
    // The built groups (entry 0 "Defualt Group" on built maps), one
    // potentially-visible switch each, and the named groups (always 1024).
    std::vector<MapGroup> groups;
    std::vector<int32_t> groupVisible;
    std::vector<MapGroup> namedGroups;
    // The World, for its frame count and its players' sight; null: frame
    // count 0 and every entity seen.
    MapWorld* world = nullptr;

private:
    // The render forgets this map (its caches point into it) and is released.
    void dropRender();
    // Calls fn(region) for every existing region whose square the ground
    // rectangle touches, in dispatch order; stops when fn returns false.
    template <class Fn>
    void forRegionsUnder(int32_t x0, int32_t z0, int32_t x1, int32_t z1, Fn fn) const;
    // Every existing region in grid order.
    template <class Fn>
    void forEachRegion(Fn fn) const;
    void deleteRegions();
    // Opens a name taken from map data for reading, refusing names that
    // would leave the search path; a failed open leaves the stream bad.
    static BIStream openDataFile(const String& name);
    MapGroup* groupAt(int32_t number, bool dynamic);
    const MapGroup* groupAt(int32_t number, bool dynamic) const;
    // Shared steps of the two readers (map_file.cpp).
    struct LoadProgress;
    bool readTileTable(BIStream& in, int32_t version);
    void resetSprites();
    bool readRegions(BIStream& in, const LoadProgress& progress);

    Render* render_ = nullptr;
    RenderOptions defaultOptions_;
    const RenderOptions* renderOptions_ = &defaultOptions_;
};

template <class Fn>
void MapManager::forEachRegion(Fn fn) const {
    for (MapRegion* r : regions)
        if (r) fn(*r);
}
