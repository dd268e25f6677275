#include "morvane/core/proxy.h"

// A proxy's cache pointer is set exactly while it is linked in that cache,
// so a proxy never points at a cache that no longer holds it (or that has
// been destroyed), and its size is never subtracted twice.

Proxy::~Proxy() {
    if (resource_) {
        Object* resource = resource_;
        resource_ = nullptr;
        resource->release();
    }
    if (cache_) cache_->remove(this);
}

Object* Proxy::get(ProxyCache* cache) {
    if (cache_) cache_->remove(this);
    if (!resource_) {
        Object* loaded = load();
        if (!loaded) return nullptr;
        resource_ = loaded;
        size_ = loaded->memoryUsage();
    }
    if (cache) cache->add(this);
    resource_->addRef();
    return resource_;
}

ProxyCache::ProxyCache(uint32_t budget) : budget_(budget) {}

ProxyCache::~ProxyCache() {
    while (tail_) unload(tail_);
}

void ProxyCache::add(Proxy* proxy) {
    if (proxy->cache_) proxy->cache_->remove(proxy);
    total_ += proxy->size_;
    // The proxy is not linked yet, so its own addition never evicts it.
    trim();
    proxy->prev_ = nullptr;
    proxy->next_ = head_;
    if (head_)
        head_->prev_ = proxy;
    else
        tail_ = proxy;
    head_ = proxy;
    proxy->cache_ = this;
}

void ProxyCache::remove(Proxy* proxy) {
    if (proxy->cache_ != this) return;
    total_ -= proxy->size_;
    unlink(proxy);
}

void ProxyCache::unload(Proxy* proxy) {
    if (proxy->cache_ != this) return;
    total_ -= proxy->size_;
    unlink(proxy);
    Object* resource = proxy->resource_;
    proxy->resource_ = nullptr;
    proxy->size_ = 0;
    // Last, so that whatever the release runs sees a consistent cache.
    if (resource) resource->release();
}

void ProxyCache::trim() {
    if (total_ == 0 || budget_ == 0 || total_ <= budget_) return;
    while (tail_ && total_ > budget_) unload(tail_);
}

void ProxyCache::unlink(Proxy* proxy) {
    if (proxy->prev_)
        proxy->prev_->next_ = proxy->next_;
    else
        head_ = proxy->next_;
    if (proxy->next_)
        proxy->next_->prev_ = proxy->prev_;
    else
        tail_ = proxy->prev_;
    proxy->prev_ = proxy->next_ = nullptr;
    proxy->cache_ = nullptr;
}

bool ProxyNameOrder::operator()(const String& a, const String& b) const {
    auto fold = [](char c) { return uint8_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    const uint32_t n = a.length() < b.length() ? a.length() : b.length();
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t x = fold(a[i]), y = fold(b[i]);
        if (x != y) return x < y;
    }
    return a.length() < b.length();
}
