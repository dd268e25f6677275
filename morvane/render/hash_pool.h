#pragma once
// HashPool: a fixed-size chained hash table from a 32-bit key to a pointer.
// It never owns the values: whoever fills it releases them before flushing.
#include <cstdint>

class HashPool {
public:
    struct Node {
        uint32_t key = 0;
        void* value = nullptr;
        Node* next = nullptr;
    };

    HashPool() = default;
    ~HashPool();
    HashPool(const HashPool&) = delete;
    HashPool& operator=(const HashPool&) = delete;

    // n empty chains; n below 1 leaves the pool uninitialised.
    void init(int32_t n);
    // 1 when added at the head of its chain; 0 when the key is already there
    // (the pool is unchanged); -1 when the pool was never initialised.
    int32_t add(uint32_t key, void* value);
    // The value of the first node with the key, walking its chain from the
    // head; null when there is none.
    void* find(uint32_t key) const;
    // The head of the key's chain, null when empty or uninitialised.
    Node* chain(uint32_t key) const;
    // Frees every node; the buckets stay. Nothing on an uninitialised pool.
    void flush();
    // Frees the nodes and the bucket array.
    void free();

    int32_t bucketCount() const { return bucketCount_; }
    bool initialised() const { return buckets_ && bucketCount_ >= 1; }

private:
    Node** buckets_ = nullptr;
    int32_t bucketCount_ = 0;
};
