/*
 * Tests a cache that keeps loaded resources within a byte budget by unloading the least recently
 * used ones. Getting a resource through its proxy loads it when needed, adds its size to the
 * cache's total and moves the proxy to the front of the cache's list. The tests then compare that
 * list, the total and a tally of resources created and destroyed. The tally tells unloading from
 * destruction, because a caller's reference can outlast the cache's hold.
 */
#include "morvane/core/proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Tally {
    int created = 0;
    int destroyed = 0;
};

class Resource : public Object {
public:
    Resource(uint32_t bytes, Tally& tally) : bytes_(bytes), tally_(tally) { ++tally_.created; }
    ~Resource() override { ++tally_.destroyed; }
    uint32_t memoryUsage() const override { return bytes_; }

private:
    uint32_t bytes_;
    // Written to by the destructor, so the tally must outlive the last reference. Tests declare it
    // first for that reason.
    Tally& tally_;
};

// Loads from memory: a resource of the set size, or nothing when failing.
class TestProxy : public Proxy {
public:
    TestProxy(uint32_t bytes, Tally& tally) : bytes(bytes), tally(tally) {}

    // Read at load time, so a change shows up with the next load and not in a resource already
    // loaded.
    uint32_t bytes;
    Tally& tally;
    bool fail = false;
    int loads = 0;

protected:
    Object* load() override {
        ++loads;
        return fail ? nullptr : new Resource(bytes, tally);
    }
};

// When a test ignores the result, the caller's reference ends at once and the proxy is left
// holding the resource.
RefPtr<Object> use(Proxy& p, ProxyCache& cache) { return RefPtr<Object>(p.get(&cache)); }

// Follows the links from the most recently used proxy to the oldest, so the next one to be evicted
// comes last.
std::vector<Proxy*> order(const ProxyCache& cache) {
    std::vector<Proxy*> out;
    for (Proxy* p = cache.mostRecent(); p; p = p->lessRecent()) out.push_back(p);
    return out;
}

}  // namespace

TEST(ProxyCache, EvictsTheLeastRecentlyUsedBeyondTheBudget) {
    Tally tally;
    RefPtr<ProxyCache> cache(new ProxyCache(100));
    EXPECT_EQ(cache->className(), String("Object"));
    TestProxy a(40, tally), b(40, tally), c(40, tally);

    use(a, *cache);
    use(b, *cache);
    EXPECT_EQ(cache->total(), 80u);
    EXPECT_EQ(order(*cache), (std::vector<Proxy*>{&b, &a}));

    use(c, *cache);  // 120 before the trim
    EXPECT_EQ(cache->total(), 80u);
    // Dropping a, the oldest, is enough: 120 - 40 = 80 fits the budget of 100, so b stays.
    EXPECT_FALSE(a.isLoaded());
    EXPECT_EQ(a.cache(), nullptr);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(order(*cache), (std::vector<Proxy*>{&c, &b}));
    EXPECT_EQ(tally.destroyed, 1);
}

TEST(ProxyCache, UsingAProxyAgainMakesItMostRecent) {
    Tally tally;
    RefPtr<ProxyCache> cache(new ProxyCache(100));
    TestProxy a(40, tally), b(40, tally), c(40, tally);
    use(a, *cache);
    use(b, *cache);
    use(a, *cache);
    EXPECT_EQ(a.loads, 1);  // measured once, counted again unchanged
    EXPECT_EQ(cache->total(), 80u);

    // The total would be 120 again, but the second use of a has made b the oldest, so b goes.
    use(c, *cache);
    EXPECT_TRUE(a.isLoaded());
    EXPECT_FALSE(b.isLoaded());
    EXPECT_EQ(order(*cache), (std::vector<Proxy*>{&c, &a}));
}

TEST(ProxyCache, NoBudgetNeverUnloads) {
    Tally tally;
    // A budget of zero means no limit, not that nothing fits.
    RefPtr<ProxyCache> cache(new ProxyCache(0));
    // The cache links proxies by address, so they are held by pointer and stay put when the vector
    // grows.
    std::vector<std::unique_ptr<TestProxy>> proxies;
    for (int i = 0; i < 20; ++i) {
        proxies.push_back(std::make_unique<TestProxy>(1000000, tally));
        use(*proxies.back(), *cache);
    }
    EXPECT_EQ(cache->total(), 20000000u);
    EXPECT_EQ(tally.destroyed, 0);
    EXPECT_EQ(order(*cache).size(), 20u);
}

TEST(ProxyCache, AnOversizedResourceStaysUntilTheNextAddition) {
    Tally tally;
    RefPtr<ProxyCache> cache(new ProxyCache(100));
    TestProxy a(30, tally), b(30, tally), big(150, tally), c(10, tally);
    use(a, *cache);
    use(b, *cache);
    RefPtr<Object> held = use(big, *cache);
    // From 30 + 30 + 150 = 210, evicting a and b still leaves 150. The trim spares the newest
    // entry even though it alone exceeds the budget.
    EXPECT_EQ(order(*cache), (std::vector<Proxy*>{&big}));
    EXPECT_EQ(cache->total(), 150u);

    // Now big is no longer the newest: 150 + 10 = 160 is over the budget, so it is evicted and 10
    // remains.
    use(c, *cache);
    EXPECT_EQ(order(*cache), (std::vector<Proxy*>{&c}));
    EXPECT_EQ(cache->total(), 10u);
    // The caller's reference keeps the evicted resource alive.
    EXPECT_EQ(held->memoryUsage(), 150u);
    EXPECT_EQ(tally.destroyed, 2);
    held.reset();
    EXPECT_EQ(tally.destroyed, 3);
}

TEST(ProxyCache, FailedLoadCountsNothingAndIsRetried) {
    Tally tally;
    RefPtr<ProxyCache> cache(new ProxyCache(100));
    TestProxy a(40, tally), broken(40, tally);
    use(a, *cache);
    broken.fail = true;
    // A failed load leaves the proxy outside the cache and is not remembered, so the next use
    // calls load again.
    EXPECT_FALSE(use(broken, *cache));
    EXPECT_EQ(cache->total(), 40u);
    EXPECT_EQ(broken.cache(), nullptr);
    EXPECT_EQ(order(*cache), (std::vector<Proxy*>{&a}));

    broken.fail = false;
    EXPECT_TRUE(use(broken, *cache));
    EXPECT_EQ(broken.loads, 2);
    EXPECT_EQ(cache->total(), 80u);
}

TEST(ProxyCache, UnloadedProxyLoadsAFreshCopy) {
    Tally tally;
    RefPtr<ProxyCache> cache(new ProxyCache(100));
    TestProxy a(40, tally);
    RefPtr<Object> first = use(a, *cache);
    cache->unload(&a);
    EXPECT_EQ(cache->total(), 0u);
    EXPECT_EQ(tally.destroyed, 0);  // still held by the caller

    a.bytes = 60;
    RefPtr<Object> second = use(a, *cache);
    // The first resource is still held here, so its address cannot have been reused and the
    // comparison is meaningful.
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(a.loads, 2);
    EXPECT_EQ(a.size(), 60u);
    EXPECT_EQ(cache->total(), 60u);
    first.reset();
    EXPECT_EQ(tally.destroyed, 1);
}

TEST(ProxyCache, RemovedProxyKeepsItsResourceAndCountsOnce) {
    Tally tally;
    RefPtr<ProxyCache> cache(new ProxyCache(100));
    TestProxy a(40, tally), b(30, tally);
    use(a, *cache);
    use(b, *cache);
    // Unlike unload, this takes the proxy off the list and the total but leaves its resource
    // loaded.
    cache->remove(&a);
    EXPECT_TRUE(a.isLoaded());
    EXPECT_EQ(a.cache(), nullptr);
    EXPECT_EQ(cache->total(), 30u);
    cache->remove(&a);  // not in the cache any more: nothing to take off
    EXPECT_EQ(cache->total(), 30u);

    // The resource is still there, so it is counted again without a load: 30 + 40 = 70.
    use(a, *cache);
    EXPECT_EQ(a.loads, 1);
    EXPECT_EQ(cache->total(), 70u);
    EXPECT_EQ(order(*cache), (std::vector<Proxy*>{&a, &b}));
}

TEST(ProxyCache, MovingAProxyToAnotherCache) {
    Tally tally;
    RefPtr<ProxyCache> first(new ProxyCache(100)), second(new ProxyCache(100));
    TestProxy a(40, tally);
    use(a, *first);
    // A proxy belongs to one cache at a time, so using it with the second takes its 40 bytes off
    // the first.
    use(a, *second);
    EXPECT_EQ(a.loads, 1);
    EXPECT_EQ(first->total(), 0u);
    EXPECT_TRUE(order(*first).empty());
    EXPECT_EQ(second->total(), 40u);
    EXPECT_EQ(a.cache(), second.get());
}

TEST(ProxyCache, DestructionReleasesEachResourceOnce) {
    Tally tally;
    // Declared outside the block so that the cache is destroyed first.
    TestProxy a(10, tally), b(20, tally), c(30, tally), broken(5, tally);
    broken.fail = true;
    RefPtr<Object> held;
    {
        RefPtr<ProxyCache> cache(new ProxyCache(1000));
        use(a, *cache);
        held = use(b, *cache);
        use(c, *cache);
        use(broken, *cache);
        EXPECT_EQ(tally.destroyed, 0);
    }
    // The resources of a and c are gone, while b's lives on through the held reference.
    EXPECT_EQ(tally.destroyed, 2);
    for (TestProxy* p : {&a, &b, &c}) {
        EXPECT_FALSE(p->isLoaded());
        // A leftover pointer would lead the proxy's destructor to a cache that no longer exists.
        EXPECT_EQ(p->cache(), nullptr);
    }
    held.reset();
    EXPECT_EQ(tally.destroyed, 3);
    EXPECT_EQ(tally.created, 3);
    // The proxies outlive the cache and are destroyed after it.
}

TEST(ProxyCache, DestroyingAProxyLeavesItsCache) {
    Tally tally;
    RefPtr<ProxyCache> cache(new ProxyCache(100));
    TestProxy keep(30, tally);
    {
        // Ends before the cache does, so its destructor must unlink it and take its 40 off the
        // total, leaving 70 - 40 = 30.
        TestProxy gone(40, tally);
        use(keep, *cache);
        use(gone, *cache);
        EXPECT_EQ(cache->total(), 70u);
    }
    EXPECT_EQ(tally.destroyed, 1);
    EXPECT_EQ(cache->total(), 30u);
    EXPECT_EQ(order(*cache), (std::vector<Proxy*>{&keep}));
}
