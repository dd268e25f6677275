/*
 * Keeps items in a list ordered by use, plus a slot table of iterators into it, where the list's
 * end marks an absent slot. A hit moves its entry to the front; a miss has the subclass create the
 * item, counts its size, trims from the back and then links it.
 */
#include "morvane/render/mru_cache.h"

#include "morvane/core/application.h"

MRUCache::MRUCache(uint32_t budget, uint32_t slotCount) : budget_(budget) { appendSlots(slotCount); }

MRUCache::~MRUCache() {
    for (Entry& e : list_) e.item->release();
}

void MRUCache::onRemove(const Entry&) {}

void MRUCache::appendSlots(uint32_t count) { slots_.resize(slots_.size() + count, list_.end()); }

Object* MRUCache::get(uint32_t slot) {
    if (slot >= slots_.size()) return nullptr;
    if (slots_[slot] == list_.end()) {
        Object* item = create(slot);
        if (!item) return nullptr;
        const uint32_t size = item->memoryUsage();
        used_ += size;
        // The new item is not listed yet, so this trim cannot take it.
        trim();
        list_.push_front(Entry{slot, item, size});
        slots_[slot] = list_.begin();
    } else if (slots_[slot] != list_.begin()) {
        // Splicing relinks the node without invalidating iterators, so the slot table stays right.
        list_.splice(list_.begin(), list_, slots_[slot]);
    }
    return list_.front().item;
}

void MRUCache::trim() {
    if (used_ == 0) return;
    // With budget 100 and sizes 30 and 60 listed, a new 40 makes 130; evicting the 60 at the back
    // leaves 70.
    while (budget_ != 0 && used_ > budget_) {
        if (list_.size() <= 1) return;
        Entry& back = list_.back();
        // Trimming never skips a locked item to reach an older one.
        if (back.item->isLocked()) return;
        used_ -= back.size;
        onRemove(back);
        slots_[back.slot] = list_.end();
        Object* item = back.item;
        list_.pop_back();
        item->release();
        debugTrace("MRU deleting object\n");
    }
}

std::vector<uint32_t> MRUCache::recency() const {
    std::vector<uint32_t> out;
    out.reserve(list_.size());
    for (const Entry& e : list_) out.push_back(e.slot);
    return out;
}
