#pragma once
// MapManager: the map. This part holds the tables through which the map's
// objects and its renderer reach their pictures: the tile table (names and
// the "<tile>" records of the tile files), the sprite table, and the render
// the map is drawn with.
#include <cstdint>
#include <deque>
#include <map>
#include <string_view>
#include <vector>

#include "morvane/file/binary_stream.h"
#include "morvane/string/string.h"

class Render;
class Sprite;
class Tile;

// Orders names by their exact bytes, whatever comparison scope is open.
struct ExactNameLess {
    bool operator()(const String& a, const String& b) const {
        return std::string_view(a.c_str(), a.length()) < std::string_view(b.c_str(), b.length());
    }
};

class MapManager {
public:
    MapManager();
    virtual ~MapManager();
    MapManager(const MapManager&) = delete;
    MapManager& operator=(const MapManager&) = delete;

    // Back to the empty tables: the empty tile name with an empty Tile at
    // index 0, and a default Sprite with an empty name at index 0.
    void reset();
    // Deletes every tile and sprite, empties the tables and has the render
    // purge its caches.
    void clearRegions();

    // Tiles.
    // The name at the index (its low 16 bits), or the empty name.
    String getTileName(uint32_t index) const;
    // The tile's file opened for reading through the file manager. A name
    // that cannot be opened, or that would leave the search path, gives a
    // stream with its fail or bad bit set.
    BIStream openTileFile(uint32_t index) const;
    // The first index whose name is equal ignoring case, else 0.
    uint16_t findTileIndex(const String& name) const;
    // Appends the name with its "<tile>" record (a null entry when the file
    // does not open) and returns the new index.
    uint32_t addTile(const String& name);
    // Tile numbers the tables can name: the table's length modulo 65536.
    uint32_t tileCount() const { return uint32_t(tileNames.size()) & 0xFFFF; }

    // Sprites.
    // The index of the sprite read from the file; 0 (the default sprite)
    // when the file does not open or read. A name is tried once.
    uint16_t getSpriteIndex(const String& fileName);
    // The sprite at the index, or null.
    Sprite* sprite(uint32_t index) const { return index < sprites.size() ? sprites[index] : nullptr; }

    // Render.
    // Holds the render (one reference; the previous one is detached and
    // released), points it at this map and has it purge its caches.
    void setRender(Render* render);
    Render* render() const { return render_; }

    // The tile table; entry 0 is the empty name and stands for no tile.
    std::vector<String> tileNames;
    // Parallel to tileNames; an entry is null while its tile is not loaded.
    std::vector<Tile*> tiles;
    // Sprite file name to index; the empty name maps to 0.
    std::map<String, uint16_t, ExactNameLess> spriteIndexByName;
    // Owned, one reference each; entry 0 is a default sprite. Entries may be null.
    std::deque<Sprite*> sprites;

private:
    // The render forgets this map (its caches point into it) and is released.
    void dropRender();

    Render* render_ = nullptr;
};
