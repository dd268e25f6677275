#pragma once
// PixelPool: large pixel and scratch blocks kept for reuse on the thread
// that freed them. Converting a loaded picture makes and drops several
// images of megabytes each (the decoded picture, its alpha, its paletted
// form, the run encoder's scratch); from the system allocator every one of
// them is fresh pages, and first touches of fresh pages cost more than the
// conversion itself. The pool keeps a few recently freed blocks and hands
// them out again. Each thread has its own pool, so nothing is shared or
// locked; a block may be freed on any thread and joins that thread's pool.
#include <cstddef>
#include <cstdint>

namespace PixelPool {

// Blocks smaller than this go straight back to the heap.
constexpr size_t smallestKept = size_t(64) << 10;
// What one thread's pool holds at most, in bytes and in blocks.
constexpr size_t mostKeptBytes = size_t(48) << 20;
constexpr size_t mostKeptBlocks = 8;

// A block of at least `bytes` (1 for 0), all bytes 0 when `zeroed`; its
// real size in *capacity. Null when the heap refuses the request (the
// engine's allocation watcher sees every request, served from the pool or not).
uint8_t* take(size_t bytes, size_t* capacity, bool zeroed);
// Returns a block of take's; null is ignored.
void give(uint8_t* block, size_t capacity);
// Frees this thread's kept blocks.
void trim();
// What this thread's pool holds now (for tests and statistics).
size_t keptBytes();
size_t keptBlocks();

}  // namespace PixelPool

// A scratch block from the pool for one scope.
class PixelBuffer {
public:
    PixelBuffer() = default;
    PixelBuffer(size_t bytes, bool zeroed) { reset(bytes, zeroed); }
    ~PixelBuffer() { PixelPool::give(data_, capacity_); }
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    // A block of at least bytes in place of the held one; false (and
    // nothing held) when refused.
    bool reset(size_t bytes, bool zeroed) {
        PixelPool::give(data_, capacity_);
        capacity_ = 0;
        data_ = PixelPool::take(bytes, &capacity_, zeroed);
        return data_ != nullptr;
    }
    uint8_t* data() const { return data_; }
    size_t capacity() const { return capacity_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    uint8_t* data_ = nullptr;
    size_t capacity_ = 0;
};
