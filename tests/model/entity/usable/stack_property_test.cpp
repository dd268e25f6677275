// Random sequences of adds, removes, splits and merges across inventories
// and loose stacks: no step ever creates or loses an item, and every
// listing holds each live, non-empty stack at most once.
#include <random>
#include <set>

#include "tests/model/entity/usable/usable_kit.h"
#include "support/warning_capture.h"

namespace {

using namespace usable_test;

class StackPropertyTest : public WorldTest {};

// Each seed gets its own round: three inventories and nine loose stacks are made, the item total
// is taken once, then up to 3000 random operations run. The total and the listings are checked
// after every operation, so a failure names the exact step that broke the rule.
TEST_F(StackPropertyTest, ItemsAreNeverMadeOrLost) {
    WarningCapture quiet;
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
        Inventory* inventories[3] = {made<Inventory>("Inventory"), made<Inventory>("Inventory"),
                                     made<Inventory>("Inventory")};
        std::vector<EntityHandle> loose;
        const char* kinds[] = {"A", "B", "C"};
        for (int32_t i = 0; i < 9; ++i) {
            // Stacks 4 and 5 sit near the count limit.
            Collectable* s = stack(kinds[i % 3], i == 4 || i == 5 ? INT32_MAX - 3 : pick(1, 30));
            // Stack 7 is of kind B, like stacks 1 and 4, so merges between alike stacks also meet
            // the unique flag.
            s->unique = i == 7;
            loose.push_back(s->selfHandle);
        }
        // The sum needs 64 bits, since the two stacks of INT32_MAX - 3 alone exceed what an
        // int32_t can hold.
        const int64_t total = itemsInWorld();

        // Any live stack, loose or held; one time in three a huge one, so
        // the count limit is reached often.
        auto anyStack = [&]() -> EntityHandle {
            std::vector<EntityHandle> all, huge;
            for (EntityHandle h : loose)
                if (liveEntity(h)) all.push_back(h);
            // A handle can stand in loose and in an inventory at once. It is then entered twice,
            // which only raises its chance of being picked.
            for (Inventory* inv : inventories)
                for (EntityHandle h : inv->contents()) all.push_back(h);
            for (EntityHandle h : all)
                if (liveEntity(h)->quantity() > INT32_MAX / 2) huge.push_back(h);
            std::vector<EntityHandle>& from = !huge.empty() && pick(0, 2) == 0 ? huge : all;
            return from.empty() ? EntityHandle() : from[size_t(pick(0, int32_t(from.size()) - 1))];
        };
        // Counts reach past both ends on purpose: a stack of 10 gives -2 to 13, so zero, negative
        // and excessive requests all occur. A huge stack gets counts within 3 of its size, and the
        // upper end is worked out in 64 bits because have + 3 could overflow.
        auto countFor = [&](EntityHandle h) {
            const int32_t have = liveEntity(h) ? liveEntity(h)->quantity() : 0;
            if (have <= INT32_MAX / 2) return pick(-2, have + 3);
            return pick(have - 3, int32_t(std::min<int64_t>(int64_t(have) + 3, INT32_MAX)));
        };

        for (int32_t step = 0; step < 3000; ++step) {
            const EntityHandle a = anyStack();
            if (a.isNull()) break;
            Inventory* inv = inventories[pick(0, 2)];
            EntityHandle out;
            switch (pick(0, 3)) {
            case 0: inv->add(a, out, countFor(a)); break;
            case 1: inv->remove(a, out, countFor(a)); break;
            case 2: out = liveEntity(a)->split(countFor(a)); break;
            // The second stack may be the same as the first, so merging a stack with itself is
            // tried too.
            default: liveEntity(a)->merge(anyStack(), countFor(a)); break;
            }
            // What an operation hands out is tracked as loose unless it ended up in the chosen
            // inventory. A merge leaves out null.
            if (liveEntity(out) && !inv->hasInInventory(out)) loose.push_back(out);
            world.flushDeletes();
            std::erase_if(loose, [](EntityHandle h) { return !liveEntity(h); });

            ASSERT_EQ(itemsInWorld(), total) << "step " << step;
            // One set serves all three inventories, so a stack listed by two of them fails just
            // like one listed twice in the same inventory.
            std::set<uint32_t> listed;
            for (Inventory* i : inventories)
                for (EntityHandle h : i->contents()) {
                    ASSERT_TRUE(liveEntity(h)) << "step " << step;
                    ASSERT_GE(liveEntity(h)->quantity(), 1) << "step " << step;
                    ASSERT_TRUE(listed.insert(h.value()).second) << "step " << step;
                }
        }
        for (Inventory* inv : inventories) inv->destroy();
        // Handles are looked up again because a stack may have gone since it was recorded.
        for (EntityHandle h : loose)
            if (Entity* e = liveEntity(h)) e->destroy();
        world.flushDeletes();
    }
}

}  // namespace
