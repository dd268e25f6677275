#pragma once
// The renderers' picture caches. Tile data and sprite animations are read
// from their files when a renderer first draws them and kept in MRUCaches
// until the renderer purges them (the map changed) or goes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "morvane/render/mru_cache.h"

class MapManager;
class Palette;
class PixelFormat;
class SpriteAnimation;
class TileData;
struct PaletteTable;

// Tile number to the tile's TileData: its picture variants, their drawing
// offsets and their shared palette. Slot = tile number; 0 is no tile.
class SoftwareTileCache : public MRUCache {
public:
    // The map must outlive the cache.
    SoftwareTileCache(MapManager* owner, uint32_t budget, uint32_t slotCount);

    // The tile's data, read from its file on first use; null for tile 0, a
    // number past the map's tile table, or a file that does not open or
    // read. A failure is not remembered: the next lookup tries again.
    TileData* getTile(uint16_t tile);
    MapManager* owner() const { return owner_; }

protected:
    Object* create(uint32_t slot) override;

    MapManager* owner_;
};

// (sprite, animation set) to the set with its images, read from the
// sprite's file at the set's image offset. Slots are handed out on first use
// (1, 2, 3, ...) and kept in the sets (cacheSlot).
class SoftwareSpriteCache : public MRUCache {
public:
    // Slots appended whenever the numbers handed out reach the table's end.
    static constexpr uint32_t slotStep = 500;

    // The map must outlive the cache.
    SoftwareSpriteCache(MapManager* owner, uint32_t budget, uint32_t slotCount);

    // The animation with its images; null for sprite 0, a sprite or set the
    // map does not have, or a file that does not open or read.
    SpriteAnimation* getAnimation(uint16_t sprite, uint16_t animation);
    MapManager* owner() const { return owner_; }
    uint32_t lastId() const { return lastId_; }

protected:
    Object* create(uint32_t slot) override;
    // The slot of the pair, numbering the set when this cache has not yet
    // given it one; 0 when the pair names no set.
    uint32_t slotOf(uint16_t sprite, uint16_t animation);
    // The set whose animation the slot holds; null when the slot was never
    // handed out or the map no longer has the set.
    SpriteAnimation* setOfSlot(uint32_t slot) const;

    MapManager* owner_;
    uint32_t lastId_ = 0;
    // Per slot: the pair it was handed to (sprite << 16 | set), 0 for none.
    // A number a set carries from an earlier cache counts only when this
    // cache handed the same number to the same pair, so two pairs never
    // share a slot.
    std::vector<uint32_t> slotPairs_;
};

// Adjusted palette tables of the pictures a renderer draws, kept from frame
// to frame: one per set of palette colours (Palette::colorsId), adjustments
// and target layout. A palette keeps only five tables of its own, far fewer
// than the lights one sprite's layers meet across a frame, so without this
// every layer drawn would rebuild its table. Looking one up is a hash of the
// key and a probe or two of an open-addressed table. When a new table would
// take the tables past the budget, they are all dropped and the cache
// starts afresh, so a frame needing more than the budget rebuilds as a
// palette alone would.
class PaletteTableCache {
public:
    static constexpr size_t defaultBudget = size_t(8) << 20;

    explicit PaletteTableCache(size_t budget = defaultBudget);
    ~PaletteTableCache();
    PaletteTableCache(const PaletteTableCache&) = delete;
    PaletteTableCache& operator=(const PaletteTableCache&) = delete;

    // The table of the palette's colours under its present adjustments,
    // packed for the format; built on a miss. Borrowed: valid until the
    // next get or clear.
    const PaletteTable* get(const Palette& palette, const PixelFormat& format);
    void clear();

    size_t tableCount() const { return tables_.size(); }
    size_t bytes() const { return bytes_; }
    size_t budget() const { return budget_; }

private:
    // The colours' id, then the adjustments' bit patterns and the layout,
    // two 32-bit words to each 64-bit one (equal bits build equal tables;
    // tables differing only in the sign of a zero are merely kept twice).
    struct Key {
        uint64_t words[9] = {};
        bool operator==(const Key& other) const;
        uint64_t hash() const;
    };
    struct Entry {
        Key key;
        std::unique_ptr<PaletteTable> table;
    };
    // Small, so that probing stays in the nearest caches: the key's hash
    // and the entry (index + 1; 0 for an empty slot).
    struct Slot {
        uint64_t hash = 0;
        uint32_t entry = 0;
    };

    // The last table answered for each of a few palettes, by the palette's
    // address: a layer or tile drawn again under the same adjustments (most
    // draws) is answered by comparing the palette's state id
    // (Palette::stateId, unique in the process) and the layout, without
    // building the key, hashing or probing. The id decides; the address only
    // picks the entry.
    struct Recent {
        uint64_t stateId = 0;
        uint64_t layout[2] = {};
        const PaletteTable* table = nullptr;
    };
    static constexpr size_t recentCount = 16;

    static Key keyOf(const Palette& palette, const PixelFormat& format);
    // The target layout's two words of a key.
    static void layoutOf(const PixelFormat& format, uint64_t words[2]);
    // The slot holding the key, or the empty one where it would go.
    Slot& find(const Key& key, uint64_t hash);
    void grow();

    size_t budget_;
    size_t bytes_ = 0;
    std::vector<Slot> slots_;  // a power of two, at most half full
    std::vector<Entry> tables_;
    Recent recent_[recentCount];
};
