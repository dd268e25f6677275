/*
 * Loads tile and sprite pictures on demand and keeps adjusted palette tables for reuse. The two
 * picture caches turn a request into a slot number, let the base cache find it or call back into
 * create, and cast the result. The palette cache tries a small array of recent answers first, then
 * an open-addressed table of indexes into the stored tables, and builds only when both miss.
 */
#include "morvane/render/render_cache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "morvane/file/file_manager.h"
#include "morvane/image/palette.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/tile.h"
#include "morvane/sprite/sprite_data.h"

SoftwareTileCache::SoftwareTileCache(MapManager* owner, uint32_t budget, uint32_t slotCount)
    : MRUCache(budget, slotCount), owner_(owner) {}

TileData* SoftwareTileCache::getTile(uint16_t tile) {
    // Checked before the slot table grows, so a bad number cannot enlarge it.
    if (tile == 0 || !owner_ || tile >= owner_->tileCount()) return nullptr;
    // Grows just enough to include the tile: with 100 slots, tile 130 appends 31, making 130 the
    // last slot.
    if (slotCount() <= tile) appendSlots(uint32_t(tile) + 1 - slotCount());
    return static_cast<TileData*>(get(tile));
}

Object* SoftwareTileCache::create(uint32_t slot) {
    BIStream in = owner_->openTileFile(slot);
    if (in.fail()) return nullptr;
    // The "<tile>" record precedes the pictures; only the pictures are kept.
    RefPtr<Tile> tile(new Tile());
    RefPtr<TileData> data(new TileData());
    tile->read(in);
    data->read(in);
    // A tile that did not read is not kept as good: drawing skips it and the
    // next lookup reads the file again.
    if (in.fail()) return nullptr;
    // Hands the reference to the cache; on the early returns the RefPtr drops it instead.
    return data.detach();
}

SoftwareSpriteCache::SoftwareSpriteCache(MapManager* owner, uint32_t budget, uint32_t slotCount)
    : MRUCache(budget, slotCount), owner_(owner), slotPairs_(slotCount, 0) {}

SpriteAnimation* SoftwareSpriteCache::getAnimation(uint16_t sprite, uint16_t animation) {
    const uint32_t slot = slotOf(sprite, animation);
    return slot ? static_cast<SpriteAnimation*>(get(slot)) : nullptr;
}

// Reuses the number stored in the set if this cache's own record confirms it, otherwise hands out
// the next one and records it in both places.
uint32_t SoftwareSpriteCache::slotOf(uint16_t spriteNumber, uint16_t animation) {
    if (spriteNumber == 0 || !owner_) return 0;
    Sprite* sprite = owner_->sprite(spriteNumber);
    if (!sprite) return 0;
    SpriteAnimation* set = sprite->animationSet(animation);
    if (!set) return 0;
    // Must precede the lookup, because create takes the file name from the set's owner.
    set->setOwner(sprite);
    // Sprite 3 with set 2 gives 0x00030002. Sprite 0 was refused above, so a pair is never 0, the
    // mark of an unused slot.
    const uint32_t pair = uint32_t(spriteNumber) << 16 | animation;
    uint32_t slot = set->cacheSlot();
    if (slot != 0 && slot < slotPairs_.size() && slotPairs_[slot] == pair) return slot;
    // One more increment would wrap to 0, which means no slot.
    if (lastId_ == UINT32_MAX) return 0;
    slot = ++lastId_;
    set->setCacheSlot(slot);
    // Numbers rise by one, so a single step is enough: with 500 slots, number 500 brings the table
    // to 1000.
    if (lastId_ >= slotCount()) appendSlots(slotStep);
    if (slotPairs_.size() < slotCount()) slotPairs_.resize(slotCount(), 0);
    slotPairs_[slot] = pair;
    return slot;
}

SpriteAnimation* SoftwareSpriteCache::setOfSlot(uint32_t slot) const {
    if (slot >= slotPairs_.size() || slotPairs_[slot] == 0) return nullptr;
    Sprite* sprite = owner_->sprite(slotPairs_[slot] >> 16);
    return sprite ? sprite->animationSet(int32_t(slotPairs_[slot] & 0xFFFF)) : nullptr;
}

Object* SoftwareSpriteCache::create(uint32_t slot) {
    SpriteAnimation* set = setOfSlot(slot);
    // The offset is cast to a signed 32-bit value for the seek, so larger ones are refused.
    if (!set || !set->owner() || set->imageOffset() > uint32_t(INT32_MAX)) return nullptr;
    const String& name = set->owner()->name();
    File* file = FileManager::isDataName(name) ? fileManager.open(name, FILE_READ) : nullptr;
    if (!file) return nullptr;
    BIStream in(file, Stream::Attach::adopt);
    in.seek(int32_t(set->imageOffset()));
    // The images are read into a newly built animation, not into the map's own set.
    RefPtr<SpriteAnimation> animation(set->build());
    animation->readImages(in);
    if (in.fail()) return nullptr;
    return animation.detach();
}

PaletteTableCache::PaletteTableCache(size_t budget) : budget_(budget) {}

PaletteTableCache::~PaletteTableCache() = default;

bool PaletteTableCache::Key::operator==(const Key& other) const {
    uint64_t differ = 0;
    for (int i = 0; i < 9; ++i) differ |= words[i] ^ other.words[i];
    return differ == 0;
}

uint64_t PaletteTableCache::Key::hash() const {
    // Independent products, summed, then mixed: short to compute and well
    // spread over the low bits that pick a slot.
    static constexpr uint64_t factors[9] = {
        0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0xD6E8FEB86659FD93ull,
        0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull, 0x85EBCA77C2B2AE63ull, 0x27D4EB2F165667C5ull,
        0x94D049BB133111EBull};
    uint64_t h = 0;
    for (int i = 0; i < 9; ++i) h += (words[i] ^ (words[i] >> 29)) * factors[i];
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

PaletteTableCache::Key PaletteTableCache::keyOf(const Palette& p, const PixelFormat& format) {
    const float values[12] = {p.lightColor().x, p.lightColor().y, p.lightColor().z, p.lightStrength(),
                              p.desaturation(),  p.tint().x,       p.tint().y,       p.tint().z,
                              p.blendColor().x, p.blendColor().y, p.blendColor().z, p.blendAmount()};
    Key k;
    k.words[0] = p.colorsId();
    // Twelve 4-byte floats fill words 1 to 6 exactly, leaving 7 and 8 for the layout.
    std::memcpy(&k.words[1], values, sizeof(values));
    layoutOf(format, &k.words[7]);
    return k;
}

void PaletteTableCache::layoutOf(const PixelFormat& format, uint64_t words[2]) {
    // A 16-bit format with red mask 0xF800 gives 0x0000F80000000010.
    words[0] = uint64_t(format.redMask) << 32 | format.bitsPerPixel;
    words[1] = uint64_t(format.greenMask) << 32 | format.blueMask;
}

// Probes linearly from the hash's low bits, wrapping from the last slot to the first. It needs a
// non-empty table with a free slot, or a search for an absent key would not end.
PaletteTableCache::Slot& PaletteTableCache::find(const Key& key, uint64_t hash) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (!slot.entry || (slot.hash == hash && tables_[slot.entry - 1].key == key)) return slot;
    }
}

void PaletteTableCache::grow() {
    // Slots are placed again by their stored hashes, as the mask has changed. The tables do not
    // move, so the indexes stay valid, but references to old slots do not.
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 256 : 2 * old.size(), Slot{});
    for (const Slot& s : old)
        if (s.entry) find(tables_[s.entry - 1].key, s.hash) = s;
}

const PaletteTable* PaletteTableCache::get(const Palette& palette, const PixelFormat& format) {
    if (slots_.empty()) grow();
    // Dividing by the alignment removes address bits that are the same for every palette, which
    // would otherwise leave some entries unused.
    Recent& recent = recent_[(reinterpret_cast<uintptr_t>(&palette) / alignof(Palette)) % recentCount];
    uint64_t layout[2];
    layoutOf(format, layout);
    if (recent.table && recent.stateId == palette.stateId() && recent.layout[0] == layout[0] &&
        recent.layout[1] == layout[1])
        return recent.table;
    const Key key = keyOf(palette, format);
    const uint64_t hash = key.hash();
    Slot* slot = &find(key, hash);
    if (slot->entry) {
        // Points at the table itself, which stays put when the vector of entries reallocates.
        recent = Recent{palette.stateId(), {layout[0], layout[1]}, tables_[slot->entry - 1].table.get()};
        return recent.table;
    }

    std::unique_ptr<PaletteTable> table = palette.buildTable(format);
    const size_t size = table->memoryUsage();
    // The new table always stays, whatever its size.
    if (bytes_ + size > budget_ && !tables_.empty()) {
        clear();
        // The slot found earlier may have been taken by another key; after clearing, the search
        // ends at the key's home slot.
        slot = &find(key, hash);
    }
    // Keeps the table at most half full: 256 slots take 128 tables, and the 129th doubles them to
    // 512.
    if (2 * (tables_.size() + 1) > slots_.size()) {
        grow();
        slot = &find(key, hash);
    }
    tables_.push_back(Entry{key, std::move(table)});
    slot->hash = hash;
    // The size after the push is the new index plus one, keeping 0 for empty slots.
    slot->entry = uint32_t(tables_.size());
    bytes_ += size;
    recent = Recent{palette.stateId(), {layout[0], layout[1]}, tables_.back().table.get()};
    return recent.table;
}

void PaletteTableCache::clear() {
    // These hold plain pointers into the tables destroyed below, so they must be forgotten too.
    for (Recent& r : recent_) r = Recent{};
    // Only the contents are reset; the slot array keeps its size for refilling.
    std::fill(slots_.begin(), slots_.end(), Slot{});
    tables_.clear();
    bytes_ = 0;
}
