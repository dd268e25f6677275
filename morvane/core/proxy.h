#pragma once
// Lazily loaded resources (images, sounds) kept within a byte budget.
// A Proxy stands for one resource that can be loaded again at any time; a
// ProxyCache keeps the loaded proxies in most-recently-used order and
// unloads the least recently used ones when their total size passes the
// budget.
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "morvane/core/refcount.h"

class ProxyCache;

class Proxy {
public:
    Proxy() = default;
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;
    // Releases the resource and leaves the cache.
    virtual ~Proxy();

    // The resource with one reference added for the caller, loading it if
    // needed; the proxy becomes the cache's most recently used. Null when it
    // cannot be loaded.
    Object* get(ProxyCache* cache);

    Object* resource() const { return resource_; }
    bool isLoaded() const { return resource_ != nullptr; }
    ProxyCache* cache() const { return cache_; }
    // Bytes as reported when the resource was loaded.
    uint32_t size() const { return size_; }
    // The next proxy towards the least recently used end of the cache.
    Proxy* lessRecent() const { return next_; }

protected:
    // A new resource holding the reference the proxy keeps, or null.
    virtual Object* load() = 0;

private:
    friend class ProxyCache;

    Proxy* prev_ = nullptr;
    Proxy* next_ = nullptr;
    Object* resource_ = nullptr;
    ProxyCache* cache_ = nullptr;
    uint32_t size_ = 0;
};

class ProxyCache : public Object {
public:
    // A budget of 0 means no limit.
    explicit ProxyCache(uint32_t budget);
    ProxyCache(const ProxyCache&) = delete;
    ProxyCache& operator=(const ProxyCache&) = delete;
    // Unloads every proxy still linked, least recently used first.
    ~ProxyCache() override;

    // Counts the proxy's size, trims, then links it as most recently used.
    void add(Proxy* proxy);
    // Takes the proxy out of the cache; its resource stays loaded.
    void remove(Proxy* proxy);
    // Takes the proxy out and releases its resource.
    void unload(Proxy* proxy);
    // Unloads least recently used proxies while the total exceeds the budget.
    void trim();

    uint32_t budget() const { return budget_; }
    uint32_t total() const { return total_; }
    Proxy* mostRecent() const { return head_; }
    Proxy* leastRecent() const { return tail_; }

private:
    void unlink(Proxy* proxy);

    uint32_t budget_;
    uint32_t total_ = 0;
    Proxy* head_ = nullptr;  // most recently used
    Proxy* tail_ = nullptr;  // least recently used
};

// Order of resource names that ignores ASCII letter case, whatever no-case
// scope a caller has open, so a map's order never changes under it.
struct ProxyNameOrder {
    bool operator()(const String& a, const String& b) const;
};

// The name-to-proxy map of a cache: names that differ only in letter case
// are one entry. The map does not own its proxies; its cache does.
template <class P>
class ProxyMap {
public:
    using Map = std::map<String, P*, ProxyNameOrder>;
    using iterator = typename Map::iterator;

    // The entry of the name, and whether it is new (then holding proxy).
    std::pair<iterator, bool> insertUnique(const String& name, P* proxy) { return map_.emplace(name, proxy); }
    iterator find(const String& name) { return map_.find(name); }
    iterator begin() { return map_.begin(); }
    iterator end() { return map_.end(); }
    size_t size() const { return map_.size(); }
    void clear() { map_.clear(); }

private:
    Map map_;
};
