#include "morvane/render/render_cache.h"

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
    if (tile == 0 || !owner_ || tile >= owner_->tileCount()) return nullptr;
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
    return data.detach();
}

SoftwareSpriteCache::SoftwareSpriteCache(MapManager* owner, uint32_t budget, uint32_t slotCount)
    : MRUCache(budget, slotCount), owner_(owner), slotPairs_(slotCount, 0) {}

SpriteAnimation* SoftwareSpriteCache::getAnimation(uint16_t sprite, uint16_t animation) {
    const uint32_t slot = slotOf(sprite, animation);
    return slot ? static_cast<SpriteAnimation*>(get(slot)) : nullptr;
}

uint32_t SoftwareSpriteCache::slotOf(uint16_t spriteNumber, uint16_t animation) {
    if (spriteNumber == 0 || !owner_) return 0;
    Sprite* sprite = owner_->sprite(spriteNumber);
    if (!sprite) return 0;
    SpriteAnimation* set = sprite->animationSet(animation);
    if (!set) return 0;
    set->setOwner(sprite);
    const uint32_t pair = uint32_t(spriteNumber) << 16 | animation;
    uint32_t slot = set->cacheSlot();
    if (slot != 0 && slot < slotPairs_.size() && slotPairs_[slot] == pair) return slot;
    if (lastId_ == UINT32_MAX) return 0;
    slot = ++lastId_;
    set->setCacheSlot(slot);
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
    if (!set || !set->owner() || set->imageOffset() > uint32_t(INT32_MAX)) return nullptr;
    const String& name = set->owner()->name();
    File* file = FileManager::isDataName(name) ? fileManager.open(name, FILE_READ) : nullptr;
    if (!file) return nullptr;
    BIStream in(file, Stream::Attach::adopt);
    in.seek(int32_t(set->imageOffset()));
    RefPtr<SpriteAnimation> animation(set->build());
    animation->readImages(in);
    if (in.fail()) return nullptr;
    return animation.detach();
}

PaletteTableCache::PaletteTableCache(size_t budget) : budget_(budget) {}

PaletteTableCache::~PaletteTableCache() = default;

bool PaletteTableCache::Key::operator==(const Key& other) const {
    return colors == other.colors && std::memcmp(words, other.words, sizeof(words)) == 0;
}

size_t PaletteTableCache::KeyHash::operator()(const Key& k) const {
    // FNV-1a over the id and the words.
    uint64_t h = 0xcbf29ce484222325ull ^ k.colors;
    h *= 0x100000001b3ull;
    for (uint32_t w : k.words) h = (h ^ w) * 0x100000001b3ull;
    return size_t(h ^ (h >> 32));
}

PaletteTableCache::Key PaletteTableCache::keyOf(const Palette& p, const PixelFormat& format) {
    Key k;
    k.colors = p.colorsId();
    const float values[12] = {p.lightColor().x, p.lightColor().y, p.lightColor().z, p.lightStrength(),
                              p.desaturation(),  p.tint().x,       p.tint().y,       p.tint().z,
                              p.blendColor().x, p.blendColor().y, p.blendColor().z, p.blendAmount()};
    std::memcpy(k.words, values, sizeof(values));
    k.words[12] = format.bitsPerPixel;
    k.words[13] = format.redMask;
    k.words[14] = format.greenMask;
    k.words[15] = format.blueMask;
    return k;
}

const PaletteTable* PaletteTableCache::get(const Palette& palette, const PixelFormat& format) {
    const Key key = keyOf(palette, format);
    const auto found = index_.find(key);
    if (found != index_.end()) {
        if (found->second != order_.begin()) order_.splice(order_.begin(), order_, found->second);
        return order_.front().table.get();
    }
    std::unique_ptr<PaletteTable> table = palette.buildTable(format);
    const size_t size = table->memoryUsage();
    // The new table always stays, whatever its size.
    while (!order_.empty() && bytes_ + size > budget_) {
        bytes_ -= order_.back().bytes;
        index_.erase(order_.back().key);
        order_.pop_back();
    }
    order_.push_front(Entry{key, std::move(table), size});
    bytes_ += size;
    index_.emplace(key, order_.begin());
    return order_.front().table.get();
}

void PaletteTableCache::clear() {
    index_.clear();
    order_.clear();
    bytes_ = 0;
}
