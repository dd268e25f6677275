#pragma once
// MRUCache: reference-counted items addressed by a dense slot number, made on
// first use by the subclass and kept in most-recently-used order. With a
// byte budget the least recently used items leave when the sum of their
// sizes exceeds it; with budget 0 items stay until the cache goes.
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "morvane/core/refcount.h"

class MRUCache : public Object {
public:
    // One held item: its slot, the item (the cache's reference) and the size
    // it was counted with.
    struct Entry {
        uint32_t slot = 0;
        Object* item = nullptr;
        uint32_t size = 0;
    };

    MRUCache(uint32_t budget, uint32_t slotCount);
    // Releases every item without calling onRemove.
    ~MRUCache() override;
    MRUCache(const MRUCache&) = delete;
    MRUCache& operator=(const MRUCache&) = delete;

    // The item of the slot, made on a miss; null when the slot is out of
    // range or cannot be made (nothing is recorded then, and the next call
    // tries again). Borrowed: valid until the item is evicted or the cache
    // goes, so callers look it up again each frame.
    Object* get(uint32_t slot);
    // Evicts least recently used items while the budget is exceeded. The last
    // item is never evicted, and a locked one stops the trim.
    void trim();

    uint32_t budget() const { return budget_; }
    uint64_t used() const { return used_; }
    uint32_t slotCount() const { return uint32_t(slots_.size()); }
    size_t itemCount() const { return list_.size(); }
    bool holds(uint32_t slot) const { return slot < slots_.size() && slots_[slot] != list_.end(); }
    // The item of the slot, not made and not moved in the order; null when absent.
    Object* peek(uint32_t slot) const { return holds(slot) ? slots_[slot]->item : nullptr; }
    // Slots from most to least recently used.
    std::vector<uint32_t> recency() const;

protected:
    // Told of an item about to be evicted (not of those the destructor drops).
    virtual void onRemove(const Entry& entry);
    // A new item for the slot with one reference the cache takes over, or
    // null. Must not call back into this cache.
    virtual Object* create(uint32_t slot) = 0;
    // Appends absent slots at the end of the table.
    void appendSlots(uint32_t count);

private:
    using List = std::list<Entry>;

    uint32_t budget_;
    uint64_t used_ = 0;
    List list_;
    std::vector<List::iterator> slots_;
};
