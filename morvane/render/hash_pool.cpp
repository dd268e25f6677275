/*
 * Hangs nodes off a bucket array indexed by key modulo the bucket count; adding, finding and
 * flushing all walk those chains. Keys are not mixed first, so with 8 buckets keys 3 and 11 share
 * chain 3.
 */
#include "morvane/render/hash_pool.h"

#include <cstddef>

#include "morvane/core/log.h"

HashPool::~HashPool() { free(); }

void HashPool::init(int32_t n) {
    free();
    if (n < 1) return;
    // The trailing parentheses zero the array; chain walks rely on null to stop.
    buckets_ = new Node*[size_t(n)]();
    bucketCount_ = n;
}

int32_t HashPool::add(uint32_t key, void* value) {
    if (!initialised()) {
        MV_WARNING("Attempt to put into uninitialised HashPool");
        return -1;
    }
    Node*& head = buckets_[key % uint32_t(bucketCount_)];
    for (Node* n = head; n; n = n->next)
        if (n->key == key) {
            MV_WARNING("Key already present on add");
            return 0;
        }
    head = new Node{key, value, head};
    return 1;
}

HashPool::Node* HashPool::chain(uint32_t key) const {
    if (!initialised()) return nullptr;
    return buckets_[key % uint32_t(bucketCount_)];
}

void* HashPool::find(uint32_t key) const {
    for (Node* n = chain(key); n; n = n->next)
        if (n->key == key) return n->value;
    return nullptr;
}

void HashPool::flush() {
    if (!initialised()) return;
    for (int32_t i = 0; i < bucketCount_; ++i) {
        Node* n = buckets_[i];
        while (n) {
            // Read before the delete, since the node is gone afterwards.
            Node* next = n->next;
            delete n;
            n = next;
        }
        buckets_[i] = nullptr;
    }
}

void HashPool::free() {
    flush();
    // Deleting null does nothing, so freeing twice or before init is harmless.
    delete[] buckets_;
    buckets_ = nullptr;
    bucketCount_ = 0;
}
