#include "morvane/image/pixel_pool.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "morvane/string/heap.h"

namespace {

struct Block {
    uint8_t* data;
    size_t capacity;
};

struct Pool {
    std::vector<Block> blocks;  // oldest first
    size_t bytes = 0;

    Pool() { blocks.reserve(PixelPool::mostKeptBlocks + 1); }
    ~Pool();
    void dropOldest() {
        bytes -= blocks.front().capacity;
        std::free(blocks.front().data);
        blocks.erase(blocks.begin());
    }
};

// Set once the thread's pool is gone (blocks freed while thread-local and
// static objects are destroyed go straight back to the heap). Trivially
// destructible, so it can still be read then.
thread_local bool poolGone = false;

Pool::~Pool() {
    while (!blocks.empty()) dropOldest();
    poolGone = true;
}

Pool* pool() {
    if (poolGone) return nullptr;
    thread_local Pool threadPool;
    return &threadPool;
}

}  // namespace

namespace PixelPool {

uint8_t* take(size_t bytes, size_t* capacity, bool zeroed) {
    *capacity = 0;
    if (bytes == 0) bytes = 1;
    if (!memoryAllowed(bytes)) return nullptr;
    if (Pool* p = bytes >= smallestKept ? pool() : nullptr) {
        // The smallest kept block that fits without wasting more than a
        // quarter of the request: images live on in caches with their block.
        size_t best = p->blocks.size();
        for (size_t i = 0; i < p->blocks.size(); ++i) {
            const size_t c = p->blocks[i].capacity;
            if (c >= bytes && c - bytes <= bytes / 4 && (best == p->blocks.size() || c < p->blocks[best].capacity))
                best = i;
        }
        if (best < p->blocks.size()) {
            const Block b = p->blocks[best];
            p->blocks.erase(p->blocks.begin() + ptrdiff_t(best));
            p->bytes -= b.capacity;
            if (zeroed) std::memset(b.data, 0, bytes);
            *capacity = b.capacity;
            return b.data;
        }
    }
    auto* data = static_cast<uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
    if (data) *capacity = bytes;
    return data;
}

void give(uint8_t* block, size_t capacity) {
    if (!block) return;
    Pool* p = capacity >= smallestKept && capacity <= mostKeptBytes ? pool() : nullptr;
    if (!p) {
        std::free(block);
        return;
    }
    p->blocks.push_back(Block{block, capacity});
    p->bytes += capacity;
    while (p->blocks.size() > mostKeptBlocks || p->bytes > mostKeptBytes) p->dropOldest();
}

void trim() {
    if (Pool* p = pool())
        while (!p->blocks.empty()) p->dropOldest();
}

size_t keptBytes() {
    const Pool* p = pool();
    return p ? p->bytes : 0;
}

size_t keptBlocks() {
    const Pool* p = pool();
    return p ? p->blocks.size() : 0;
}

}  // namespace PixelPool
