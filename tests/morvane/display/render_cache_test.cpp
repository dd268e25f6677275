// The renderers' caches: the MRU cache's slots, recency and eviction, the
// hash pool, tiles and sprite animations loading on first use from files
// the tests write, and the kept palette tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/morvane/display/render_test_util.h"
#include "morvane/image/palette.h"
#include "morvane/render/hash_pool.h"
#include "morvane/render/render_cache.h"
#include "support/warning_capture.h"

using namespace render_test;

namespace {

// What happened to the items of a cache; kept outside it, since items die
// after the cache's own members.
struct Log {
    // Counts create calls per slot, so an attempt that fails counts as well as one that makes an
    // item.
    std::map<uint32_t, int> creates;
    // Keyed by the item's id, which is the slot it was made for; a count of 2 would mean an item
    // destroyed twice or a second item made for that slot.
    std::map<uint32_t, int> deaths;
    // Slots in the order onRemove reported them, so tests can check the order of eviction as well
    // as the set of victims.
    std::vector<uint32_t> removed;
};

// An item of a given size that notes its destruction.
class Item : public Object {
public:
    // The log is kept as a bare pointer and written to in the destructor, so it has to outlive the
    // item.
    Item(uint32_t size, Log* log, uint32_t id) : size_(size), log_(log), id_(id) {}
    ~Item() override { ++log_->deaths[id_]; }
    // The size the cache charges for the item: the tests' used() figures are sums of these values.
    uint32_t memoryUsage() const override { return size_; }
    bool isLocked() const override { return locked; }
    uint32_t id() const { return id_; }
    bool locked = false;

private:
    uint32_t size_;
    Log* log_;
    uint32_t id_;
};

// Makes items of size `sizes[slot]` (10 when not listed); slots in `fail`
// make nothing.
class TestCache : public MRUCache {
public:
    TestCache(uint32_t budget, uint32_t slots, Log& log) : MRUCache(budget, slots), log_(log) {}
    // Called by the cache on a miss. The count goes up before the check for failure, so a slot
    // that fails once and then succeeds shows 2. The new item is handed over without being kept
    // here, which is why tests see a reference count of 1.
    Object* create(uint32_t slot) override {
        ++log_.creates[slot];
        if (fail.count(slot)) return nullptr;
        // The count test comes first because sizes[slot] on an unlisted slot would insert a size
        // of 0 into the map.
        return new Item(sizes.count(slot) ? sizes[slot] : 10, &log_, slot);
    }
    // The entry's item must still be alive here, since its id is read. The cast holds because
    // create makes nothing but Item objects.
    void onRemove(const Entry& e) override {
        log_.removed.push_back(e.slot);
        EXPECT_EQ(static_cast<Item*>(e.item)->id(), e.slot);
        EXPECT_EQ(e.item->refCount(), 1) << "told before the item is released";
    }
    using MRUCache::appendSlots;

    std::map<uint32_t, uint32_t> sizes;
    // Membership alone decides: create looks for the key and does not read the bool, so an entry
    // set to false would still fail.
    std::map<uint32_t, bool> fail;

private:
    Log& log_;
};

TEST(MRUCache, SlotsAndMisses) {
    Log log;
    TestCache c(0, 4, log);
    EXPECT_EQ(c.get(4), nullptr) << "a slot equal to the slot count";
    // Looks the slot up with count, as creates[4] would add an entry. No entry means the cache
    // refused the slot before asking create for it.
    EXPECT_EQ(log.creates.count(4), 0u);

    c.fail[2] = true;
    EXPECT_EQ(c.get(2), nullptr);
    EXPECT_EQ(c.itemCount(), 0u);
    EXPECT_FALSE(c.holds(2));
    c.fail.clear();
    Object* two = c.get(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(log.creates[2], 2) << "a failed miss is asked again";

    EXPECT_EQ(c.get(2), two) << "a hit makes nothing";
    EXPECT_EQ(log.creates[2], 2);
    EXPECT_EQ(two->refCount(), 1) << "the cache holds the only reference";

    // Four slots plus three gives seven, so slot 6, out of range before, becomes the last one that
    // may be asked for.
    c.appendSlots(3);
    EXPECT_EQ(c.slotCount(), 7u);
    EXPECT_NE(c.get(6), nullptr);
    // Slots 2 and 6 hold items of the default size 10; the failed attempt on slot 2 left no charge
    // behind.
    EXPECT_EQ(c.used(), 20u);
}

TEST(MRUCache, RecencyAndNoBudget) {
    Log log;
    TestCache c(0, 100, log);
    for (uint32_t s : {5, 1, 7}) c.get(s);
    // The list runs from the most recently used slot to the oldest. The hit on 5 below moves it
    // from the tail to the head and keeps the order of the other two.
    EXPECT_EQ(c.recency(), (std::vector<uint32_t>{7, 1, 5}));
    c.get(5);
    EXPECT_EQ(c.recency(), (std::vector<uint32_t>{5, 7, 1}));
    c.sizes[9] = 4000000000u;
    c.get(9);
    c.get(10);
    // The five items add up to 4000000040, which is still below 2^32, so the total fits 32 bits
    // and what is tested is the missing limit, not a wrapped sum.
    EXPECT_EQ(c.itemCount(), 5u) << "budget 0 never evicts";
    EXPECT_TRUE(log.removed.empty());
}

// Budget 30 with items of 10 holds exactly three. The expected lists below follow from two rules:
// the victim comes from the old end of the recency list, and the trim made by a miss leaves more
// behind than a direct call to trim.
TEST(MRUCache, EvictsLeastRecentlyUsedWithinTheBudget) {
    Log log;
    TestCache c(30, 10, log);
    c.get(1);
    c.get(2);
    c.get(3);
    c.get(1);  // 2 is now the oldest
    EXPECT_EQ(c.used(), 30u);
    c.get(4);  // 40 > 30: the trim of this miss drops 2
    EXPECT_EQ(log.removed, (std::vector<uint32_t>{2}));
    EXPECT_EQ(log.deaths[2], 1);
    EXPECT_FALSE(c.holds(2));
    EXPECT_EQ(c.recency(), (std::vector<uint32_t>{4, 1, 3}));
    EXPECT_EQ(c.used(), 30u);

    // An item larger than the whole budget: its own trim cannot drop it, nor
    // the one item left beside it, so the cache stays above the budget.
    c.sizes[5] = 100;
    // The total goes from 30 to 130. Dropping 3 gives 120 and dropping 1 gives 110, and there the
    // trim stops with two items left although 110 is over 30.
    c.get(5);
    EXPECT_EQ(log.removed, (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_EQ(c.recency(), (std::vector<uint32_t>{5, 4}));
    EXPECT_EQ(c.used(), 110u);
    // Slot 6 brings the total to 120; its trim drops 4 and stops again at two items, 6 and 5, with
    // 110 in use.
    c.get(6);
    EXPECT_EQ(c.recency(), (std::vector<uint32_t>{6, 5}));
    // A direct trim may go down to one item: it drops 5, which takes the total from 110 to 10.
    c.trim();
    EXPECT_EQ(c.recency(), (std::vector<uint32_t>{6})) << "the last item is never evicted";
    EXPECT_EQ(c.used(), 10u);

    // Slot 2 comes back on its next use.
    EXPECT_NE(c.get(2), nullptr);
    // One creation for the first use and one after the eviction.
    EXPECT_EQ(log.creates[2], 2);
}

// Three items of 10 exceed the budget of 20, and the oldest one, in slot 1, is locked. Item 2
// could be dropped, but the trim stops at the locked one instead of looking past it, so a locked
// item at the old end lets the cache grow above its budget.
TEST(MRUCache, LockedItemStopsTheTrim) {
    Log log;
    TestCache c(20, 10, log);
    static_cast<Item*>(c.get(1))->locked = true;
    c.get(2);
    c.get(3);
    EXPECT_TRUE(log.removed.empty()) << "trimming never skips the locked oldest item";
    EXPECT_EQ(c.itemCount(), 3u);
}

// The cache is made with new so that it can be destroyed in the middle of the test, while the log
// is still there to be read.
TEST(MRUCache, DestructionReleasesEachItemOnceWithoutOnRemove) {
    Log log;
    auto* c = new TestCache(0, 10, log);
    for (uint32_t s = 0; s < 10; ++s) c->get(s);
    // Moves an item from inside the recency list to its head, so the destructor walks a list that
    // has been relinked and not merely filled.
    c->get(3);
    delete c;
    EXPECT_TRUE(log.removed.empty());
    ASSERT_EQ(log.deaths.size(), 10u);
    for (const auto& [slot, n] : log.deaths) EXPECT_EQ(n, 1) << slot;
}

// Return values of add: -1 for a pool without buckets, 0 for a key already present, 1 for a stored
// key. The values are addresses of local variables, so flush and free must drop the nodes without
// touching what they point to.
TEST(HashPool, AddFindFlush) {
    WarningCapture warnings;
    HashPool pool;
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(pool.add(1, &a), -1);
    EXPECT_TRUE(warnings.saw("warning: Attempt to put into uninitialised HashPool"));
    pool.flush();  // nothing on an uninitialised pool

    // With 7 buckets the keys 3 and 10 share a chain, since 10 modulo 7 is 3.
    pool.init(7);
    EXPECT_EQ(pool.bucketCount(), 7);
    EXPECT_EQ(pool.add(3, &a), 1);
    EXPECT_EQ(pool.add(10, &b), 1);  // same chain as 3
    EXPECT_EQ(pool.chain(3)->key, 10u) << "new nodes go to the head of their chain";
    EXPECT_EQ(pool.chain(3)->next->key, 3u);
    warnings.clear();
    EXPECT_EQ(pool.add(3, &c), 0);
    EXPECT_TRUE(warnings.saw("warning: Key already present on add"));
    EXPECT_EQ(pool.find(3), &a) << "the first value stays";
    EXPECT_EQ(pool.find(10), &b);
    EXPECT_EQ(pool.find(4), nullptr);
    // Read as unsigned, this key leaves 3 modulo 7 and joins the same chain. Read as a signed -1
    // it would leave -1 in C++, which is no bucket.
    EXPECT_EQ(pool.add(0xFFFFFFFFu, &c), 1) << "keys are unsigned";
    EXPECT_EQ(pool.find(0xFFFFFFFFu), &c);

    // Flush empties the chains and keeps the buckets, whereas free below also puts the pool back
    // to its uninitialised state, where add gives -1 again.
    pool.flush();
    EXPECT_EQ(pool.find(3), nullptr);
    EXPECT_EQ(pool.find(10), nullptr);
    EXPECT_EQ(pool.bucketCount(), 7);
    EXPECT_EQ(pool.add(3, &c), 1) << "a flushed pool takes keys without a new init";
    EXPECT_EQ(pool.find(3), &c);

    pool.free();
    EXPECT_EQ(pool.add(3, &c), -1);
    // Zero buckets would leave nothing to take a key modulo of, so such an init leaves the pool
    // uninitialised.
    pool.init(0);
    EXPECT_FALSE(pool.initialised());
}

// ---- Tile cache ----

class TileCacheTest : public ::testing::Test {
protected:
    // Three tiles are named but a file is written for the first alone; the tests supply the other
    // two when they need them. The name list already has an entry 0, so the first name added is
    // tile 1 and the list's size is 4.
    void SetUp() override {
        image = patternImage(6, 4);
        data.write("tiles/a.til", tileFile({image.get()}, {Point{1, 2}}, patternPalette()));
        map.tileNames.push_back(String("tiles/a.til"));        // 1
        map.tileNames.push_back(String("tiles/missing.til"));  // 2
        map.tileNames.push_back(String("tiles/bad.til"));      // 3
    }

    DataFolder data;
    MapManager map;
    RefPtr<ImageZAR> image;
};

TEST_F(TileCacheTest, LoadsOnFirstUseAndKeeps) {
    SoftwareTileCache cache(&map, 0, 0);
    EXPECT_EQ(cache.getTile(0), nullptr) << "tile 0 is no tile";
    EXPECT_EQ(cache.getTile(4), nullptr) << "the map's tile count";
    // Refused numbers are turned away before the table is enlarged for them.
    EXPECT_EQ(cache.slotCount(), 0u);

    TileData* t = cache.getTile(1);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->images.size(), 1u);
    EXPECT_EQ(t->offsets[0], (Point{1, 2}));
    EXPECT_EQ(t->images[0]->size(), (Size{6, 4}));
    // The picture uses the tile's own palette object, not an equal copy, so a change to the tile's
    // palette reaches its pictures.
    EXPECT_EQ(t->images[0]->palette(), t->palette);
    EXPECT_EQ(t->images[0]->pixelAt(Point{0, 0}).r, patternPalette()[0].r);
    // The tile number serves as the slot, so tile 1 needs slots 0 and 1.
    EXPECT_EQ(cache.slotCount(), 2u);

    // The file is read once: later lookups find the data even without it.
    data.remove("tiles/a.til");
    EXPECT_EQ(cache.getTile(1), t);
    EXPECT_EQ(cache.used(), t->memoryUsage());
}

// A failed load must leave the slot empty. Were the failure remembered, a tile whose file turns up
// or is mended later would stay missing for the life of the cache.
TEST_F(TileCacheTest, FailedTilesAreNotKept) {
    SoftwareTileCache cache(&map, 0, 0);
    EXPECT_EQ(cache.getTile(2), nullptr);
    EXPECT_FALSE(cache.holds(2));
    // The next lookup opens the file again.
    data.write("tiles/missing.til", tileFile({image.get()}, {}, patternPalette()));
    EXPECT_NE(cache.getTile(2), nullptr);

    // A file whose pictures do not read (cut inside the data) is not kept as
    // good either, and is read again once mended.
    const std::string whole = tileFile({image.get(), image.get()}, {}, patternPalette());
    data.write("tiles/bad.til", whole.substr(0, whole.size() - 30));
    WarningCapture warnings;
    EXPECT_EQ(cache.getTile(3), nullptr);
    EXPECT_FALSE(cache.holds(3));
    data.write("tiles/bad.til", whole);
    TileData* mended = cache.getTile(3);
    ASSERT_NE(mended, nullptr);
    // Exactly two pictures: nothing read by the failed attempt is carried over into the new tile.
    EXPECT_EQ(mended->images.size(), 2u);
}

TEST_F(TileCacheTest, TableGrowsToTheTileAskedFor) {
    map.tileNames.resize(301);
    map.tileNames[300] = String("tiles/a.til");
    SoftwareTileCache cache(&map, 0, 0);
    EXPECT_NE(cache.getTile(300), nullptr);
    // The highest index asked for plus one, 300 + 1. Tile 299 then falls inside the table, so
    // asking for it changes nothing.
    EXPECT_EQ(cache.slotCount(), 301u);
    EXPECT_EQ(cache.getTile(299), nullptr) << "an empty name opens nothing";
    EXPECT_EQ(cache.slotCount(), 301u);
}

// Both added names, tiles 4 and 5, lead to a well-formed file that exists, one by climbing out of
// its folder and one by a full path. The null results therefore come from the names being refused,
// not from a file that fails to open or read.
TEST_F(TileCacheTest, UnsafeNamesAreNotOpened) {
    data.write("outside.til", tileFile({image.get()}, {}, patternPalette()));
    map.tileNames.push_back(String("tiles/../outside.til"));
    map.tileNames.push_back(String((data.folder / "outside.til").c_str()));
    SoftwareTileCache cache(&map, 0, 0);
    EXPECT_EQ(cache.getTile(4), nullptr);
    EXPECT_EQ(cache.getTile(5), nullptr);
}

// ---- Sprite cache ----

// A sprite file whose set k has k + 1 frames of one direction, each frame
// with a base layer of its own width k + 1.
std::string spriteFile(const char* name, int sets) {
    RefPtr<Sprite> s(new Sprite(name));
    for (int k = 0; k < sets; ++k) {
        RefPtr<SpriteAnimation> set(new SpriteAnimation);
        set->setFrameCount(uint32_t(k + 1), 1);
        sprite_test::fillPalettes(set.get(), 4);
        RefPtr<ImageZAR> img = sprite_test::layerImage(k + 1, 2, 1);
        sprite_test::putLayer(set.get(), 0, 0, 0, img.get(), 0, 0);
        s->appendAnimationSet(set.get());
    }
    return sprite_test::writeSprite(s.get());
}

class SpriteCacheTest : public ::testing::Test {
protected:
    // The files are written before their names are given to the map. Indices follow the order of
    // asking and start at 1, since 0 stands for no sprite.
    void SetUp() override {
        data.write("sprites/guard.spr", spriteFile("sprites/guard.spr", 3));
        data.write("sprites/dog.spr", spriteFile("sprites/dog.spr", 2));
        guard = map.getSpriteIndex(String("sprites/guard.spr"));
        dog = map.getSpriteIndex(String("sprites/dog.spr"));
        ASSERT_EQ(guard, 1);
        ASSERT_EQ(dog, 2);
    }
    // The map's own object for the set, which carries the cache number. The cache returns a
    // different object, the loaded copy.
    SpriteAnimation* set(uint16_t sprite, int k) { return map.sprite(sprite)->animationSet(k); }

    DataFolder data;
    MapManager map;
    uint16_t guard = 0, dog = 0;
};

// A set receives its number when it is first asked for, counting from 1, whatever its place in the
// sprite: here set 2 of the guard becomes 1 and set 0 becomes 2. The number is the slot in the
// cache.
TEST_F(SpriteCacheTest, LoadsOnceAndNumbersSets) {
    SoftwareSpriteCache cache(&map, 0, 0);
    EXPECT_EQ(cache.getAnimation(0, 0), nullptr);
    EXPECT_EQ(cache.getAnimation(3, 0), nullptr) << "past the sprite table";
    EXPECT_EQ(cache.getAnimation(guard, 3), nullptr) << "past the sprite's sets";
    // The three refused lookups neither use up a number nor make the table.
    EXPECT_EQ(cache.slotCount(), 0u);

    SpriteAnimation* a = cache.getAnimation(guard, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, set(guard, 2)) << "a loaded copy of the set";
    EXPECT_EQ(a->frameCount(), 3);
    ASSERT_NE(a->frame(0, 0)->layers[0].image, nullptr);
    EXPECT_EQ(a->frame(0, 0)->layers[0].image->width(), 3);
    EXPECT_EQ(set(guard, 2)->cacheSlot(), 1u);
    EXPECT_EQ(set(guard, 2)->owner(), map.sprite(guard));
    EXPECT_EQ(cache.slotCount(), 500u);

    data.remove("sprites/guard.spr");
    EXPECT_EQ(cache.getAnimation(guard, 2), a) << "the file is read once";
    EXPECT_EQ(cache.lastId(), 1u);
    EXPECT_EQ(cache.getAnimation(guard, 0), nullptr) << "the file is gone";
    // The number is handed out before the file is opened, so the set keeps 2 even though its load
    // failed, and the retry below does not advance lastId.
    EXPECT_EQ(set(guard, 0)->cacheSlot(), 2u);
    EXPECT_FALSE(cache.holds(2));
    data.write("sprites/guard.spr", spriteFile("sprites/guard.spr", 3));
    EXPECT_NE(cache.getAnimation(guard, 0), nullptr) << "a failed load is tried again";
    EXPECT_EQ(cache.lastId(), 2u) << "under the same number";
}

TEST_F(SpriteCacheTest, TableGrowsInSteps) {
    std::string big = spriteFile("sprites/big.spr", 501);
    data.write("sprites/big.spr", big);
    const uint16_t bigSprite = map.getSpriteIndex(String("sprites/big.spr"));
    ASSERT_EQ(bigSprite, 3);
    SoftwareSpriteCache cache(&map, 0, 0);
    // Sets 0 to 498 take numbers 1 to 499, which fill the first table of 500 slots, 0 to 499,
    // without passing its end.
    for (int k = 0; k < 499; ++k) ASSERT_NE(cache.getAnimation(bigSprite, uint16_t(k)), nullptr);
    EXPECT_EQ(cache.slotCount(), 500u);
    EXPECT_NE(cache.getAnimation(bigSprite, 499), nullptr);
    // Set 499 takes number 500, one past the last slot, so the table has to grow before the item
    // can be stored.
    EXPECT_EQ(set(bigSprite, 499)->cacheSlot(), 500u);
    EXPECT_EQ(cache.slotCount(), 1000u) << "the 500th number reaches the end of the table";
    SpriteAnimation* last = cache.getAnimation(bigSprite, 500);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->frameCount(), 501);
}

// The numbers live in the map's sets, which outlast a cache. If a second cache counted from 1
// again while the guard's sets kept 1 and 2, dog set 1 would share number 1 with guard set 0, and
// one lookup would return the other's animation.
TEST_F(SpriteCacheTest, SlotsStayUniqueAcrossCaches) {
    auto first = std::make_unique<SoftwareSpriteCache>(&map, 0, 0);
    ASSERT_NE(first->getAnimation(guard, 0), nullptr);  // slot 1
    ASSERT_NE(first->getAnimation(guard, 1), nullptr);  // slot 2
    first.reset();

    // A new cache (after a purge) that meets the sets in another order: each
    // pair still reaches its own animation, never another's.
    SoftwareSpriteCache second(&map, 0, 0);
    SpriteAnimation* dog1 = second.getAnimation(dog, 1);
    SpriteAnimation* guard1 = second.getAnimation(guard, 1);
    SpriteAnimation* guard0 = second.getAnimation(guard, 0);
    SpriteAnimation* dog0 = second.getAnimation(dog, 0);
    ASSERT_TRUE(dog1 && guard1 && guard0 && dog0);
    // Frame counts separate set 0 from set 1 but not guard from dog, as both sprites have 1 and 2
    // frames there; the comparisons of slots and pointers below cover that.
    EXPECT_EQ(guard0->frameCount(), 1);
    EXPECT_EQ(guard1->frameCount(), 2);
    EXPECT_EQ(dog0->frameCount(), 1);
    EXPECT_EQ(dog1->frameCount(), 2);
    const uint32_t slots[] = {set(dog, 1)->cacheSlot(), set(guard, 1)->cacheSlot(), set(guard, 0)->cacheSlot(),
                              set(dog, 0)->cacheSlot()};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) EXPECT_NE(slots[i], slots[j]) << i << " " << j;
    EXPECT_NE(guard0, guard1);
    EXPECT_NE(dog0, guard0);
    // Asked again, each pair finds the same animation.
    EXPECT_EQ(second.getAnimation(guard, 0), guard0);
    EXPECT_EQ(second.getAnimation(dog, 1), dog1);
    EXPECT_EQ(second.itemCount(), 4u);
}

}  // namespace

namespace {

// Equal arguments give equal colours in separate palette objects. With base 10, entry 3 is 13, 33,
// 21, 255.
RefPtr<Palette> colours(uint8_t base, uint32_t n) {
    RefPtr<Palette> p(new Palette);
    std::vector<Color> c;
    for (uint32_t i = 0; i < n; ++i) c.push_back(Color{uint8_t(base + i), uint8_t(base * 3 + i), uint8_t(i * 7), 255});
    p->setColors(c);
    return p;
}

TEST(PaletteTableCache, KeysOnColoursAdjustmentsAndLayout) {
    PaletteTableCache cache;
    RefPtr<Palette> a = colours(10, 16), b = colours(10, 16);
    const PixelFormat f32 = PixelFormat::format32(), f565 = PixelFormat::format565(), f555 = PixelFormat::format555();

    const PaletteTable* plain = cache.get(*a, f32);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->builtFor(*a, f32));
    EXPECT_EQ(cache.get(*a, f32), plain) << "the same key finds the same table";
    // Equal colours of another palette are other colours: they may change apart.
    EXPECT_NE(cache.get(*b, f32), plain);

    // Lambdas without captures convert to plain function pointers, so each case is a name and a
    // function.
    struct Case {
        const char* name;
        void (*adjust)(Palette&);
    };
    const Case cases[] = {
        {"tint", [](Palette& p) { p.setTint(Vec3{0.5f, 1.0f, 1.0f}); }},
        {"blend", [](Palette& p) { p.setBlend(Vec3{0.2f, 0.4f, 0.6f}, 0.5f); }},
        {"light", [](Palette& p) { p.setLighting(Vec3{1.0f, 0.5f, 0.25f}, 0.75f, 0.1f); }},
        {"desaturation", [](Palette& p) { p.setLighting(Vec3::white, 0.5f, 0.9f); }},
    };
    std::vector<const PaletteTable*> seen{plain};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's adjustment; otherwise they would pile up and a case could
        // differ from the earlier ones without its own setting being part of the key.
        a->resetAdjustments();
        c.adjust(*a);
        const PaletteTable* t = cache.get(*a, f32);
        EXPECT_TRUE(t->builtFor(*a, f32));
        // The new table must be none of the earlier ones. Comparing addresses works because the
        // earlier tables are still held by the cache.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), t), 0);
        seen.push_back(t);
        // The table holds what the palette's own rebuild makes.
        a->rebuild(f32);
        EXPECT_EQ(t->words32, a->currentTable()->words32);
    }
    // Back to the first adjustments: the first table again.
    a->resetAdjustments();
    EXPECT_EQ(cache.get(*a, f32), plain);

    // Layouts of one depth keep their own packing.
    const PaletteTable* t565 = cache.get(*a, f565);
    const PaletteTable* t555 = cache.get(*a, f555);
    EXPECT_NE(t565, t555);
    EXPECT_TRUE(t565->builtFor(*a, f565));
    EXPECT_FALSE(t565->builtFor(*a, f555));

    // New colours are a new key; the old table no longer claims the palette.
    a->setColor(3, Color{1, 2, 3, 255});
    // The old table has to notice the change through the palette's present colours, although it is
    // the same palette object it was built from.
    EXPECT_FALSE(plain->builtFor(*a, f32));
    const PaletteTable* fresh = cache.get(*a, f32);
    EXPECT_TRUE(fresh->builtFor(*a, f32));
    // The colour's four values go from the low byte upwards: 1, 2, 3, then 255 as FF in the top
    // byte.
    EXPECT_EQ(fresh->words32[3], 0xFF030201u);
}

TEST(PaletteTableCache, StartsAfreshPastItsBudgetAndKeepsGrowing) {
    RefPtr<Palette> p = colours(40, 16);
    const PixelFormat f32 = PixelFormat::format32();
    // Room for about ten tables of 16 colours, padded to 256 entries.
    const size_t one = p->buildTable(f32)->memoryUsage();
    // Room for ten and a half tables: ten fit, and an eleventh would pass the limit.
    PaletteTableCache small(one * 10 + one / 2);
    for (int i = 0; i < 10; ++i) {
        // Steps of a sixteenth give ten different tints from 0 to 0.5625, so the 0.99 used
        // afterwards is a new key.
        p->setTint(Vec3{1.0f, 1.0f, float(i) / 16.0f});
        small.get(*p, f32);
    }
    EXPECT_EQ(small.tableCount(), 10u);
    EXPECT_LE(small.bytes(), small.budget());
    p->setTint(Vec3{1.0f, 1.0f, 0.99f});
    const PaletteTable* eleventh = small.get(*p, f32);
    // The whole cache is emptied rather than its oldest table dropped, so a pointer from an
    // earlier get must not be used after a later one may have passed the budget.
    EXPECT_EQ(small.tableCount(), 1u) << "past the budget the tables start afresh";
    EXPECT_TRUE(eleventh->builtFor(*p, f32));

    // Many keys: the table grows and every key still finds its own.
    PaletteTableCache big;
    std::vector<const PaletteTable*> tables;
    for (int i = 0; i < 1500; ++i) {
        // Remainder and quotient by 40 together name i, so the 1500 tints all differ: 41 gives
        // 1/40 and 1/40, 1499 gives 19/40 and 37/40.
        p->setTint(Vec3{float(i % 40) / 40.0f, float(i / 40) / 40.0f, 1.0f});
        tables.push_back(big.get(*p, f32));
    }
    EXPECT_EQ(big.tableCount(), 1500u);
    for (int i = 0; i < 1500; ++i) {
        p->setTint(Vec3{float(i % 40) / 40.0f, float(i / 40) / 40.0f, 1.0f});
        // The same address as in the first pass means a hit, and that growing the table did not
        // move the tables callers hold.
        ASSERT_EQ(big.get(*p, f32), tables[size_t(i)]) << i;
    }
    // The palette still has the tint of the last lookup, so the next get would expose a remembered
    // last answer that clear failed to forget.
    big.clear();
    EXPECT_EQ(big.tableCount(), 0u);
    EXPECT_EQ(big.bytes(), 0u);
    // Nothing answered before a clear is answered after it: the last key is
    // built again.
    EXPECT_TRUE(big.get(*p, f32)->builtFor(*p, f32));
    EXPECT_EQ(big.tableCount(), 1u);
}

}  // namespace
