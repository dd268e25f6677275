// The search visitors, handed their candidates as the map's cell walk hands
// them: cell after cell, an object listed in several cells offered from each,
// and the walk stopping as soon as a search is done.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "map_test_util.h"
#include "morvane/map/map_search.h"

using namespace maptest;

namespace {

using Cells = std::vector<std::vector<MapObjectCore*>>;

// Each candidate is visited before done is tested, so the object that completes a search is the
// last one touched. No stamp is taken here: a test has to call begin() on the search first.
void walk(MapSearch& search, const Cells& cells) {
    for (const auto& cell : cells)
        for (MapObjectCore* o : cell) {
            search.visit(o);
            if (search.done) return;
        }
}

// Runs in the child process of the death test and reports through its exit code. The && chain
// evaluates left to right, so the counter is read as 1 before the two newStamp() calls move it to
// 2 and 3.
void takeFirstStamp() {
    std::exit(MapSearch::lastStamp() == 1 && MapSearch::newStamp() == 2 && MapSearch::newStamp() == 3 ? 0 : 1);
}

TEST(MapSearchStamp, FirstStampOfTheProcessIsTwo) {
    // The threadsafe style starts the test binary again for the child, so the process-wide counter
    // is at its initial value there. A plain fork would inherit the stamps that earlier tests had
    // taken.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(takeFirstStamp(), ::testing::ExitedWithCode(0), "");
}

TEST(MapSearchStamp, BeginClearsDoneAndTakesTheNextStamp) {
    ListCollision s;
    s.done = 1;
    // The counter is shared by the whole process and depends on which tests ran before, so the
    // expectations are relative to this reading.
    const uint32_t before = MapSearch::lastStamp();
    EXPECT_EQ(s.begin(), before + 1);
    EXPECT_EQ(s.stamp, before + 1);
    EXPECT_EQ(s.done, 0);
    EXPECT_EQ(MapSearch::lastStamp(), before + 1);
}

TEST(MapSearchCandidate, FilterThenStampThenGeometry) {
    auto kindA = tileObject({0, 0, 0, 8, 4, 8}, 1, TILE_SEARCH_KIND_A);
    auto kindB = tileObject({0, 0, 0, 8, 4, 8}, 1, TILE_SEARCH_KIND_B);
    auto far = tileObject({100, 0, 100, 108, 4, 108});
    auto face = tileObject({-8, 0, 0, 0, 4, 8});   // x1 = search x0: touches a face only
    auto inside = tileObject({2, 0, 2, 6, 2, 6});
    // A marker value: if the kind filter let either object through to the stamping step, the 7
    // would be overwritten by the stamp of the search.
    kindA->visitStamp = kindB->visitStamp = 7;

    ListCollision s;
    s.box = {0, 0, 0, 8, 8, 8};
    s.begin();
    // Only inside survives: the kinds are filtered, far starts at x 100, beyond the search's 8,
    // and face ends at x 0 where the search begins. The second offer of inside finds the current
    // stamp already on it, which is why there is one hit and not two.
    walk(s, {{kindA.get(), far.get()}, {kindB.get(), face.get(), inside.get()}, {inside.get(), kindA.get()}});
    ASSERT_EQ(s.hits.size(), 1u);
    EXPECT_EQ(s.hits[0], inside.get());
    EXPECT_EQ(kindA->visitStamp, 7u) << "a filtered object is not stamped";
    EXPECT_EQ(kindB->visitStamp, 7u);
    EXPECT_EQ(far->visitStamp, s.stamp) << "a geometry miss stays stamped";
    EXPECT_EQ(face->visitStamp, s.stamp);

    // Admitted by its flag, the same objects are candidates like any other;
    // a filtered object offered again from another cell is still examined.
    ListCollision both;
    both.box = s.box;
    both.includeKindA = both.includeKindB = 1;
    both.begin();
    walk(both, {{kindA.get(), kindB.get()}, {kindA.get()}});
    ASSERT_EQ(both.hits.size(), 2u);
    EXPECT_EQ(both.hits[0], kindA.get());
    EXPECT_EQ(both.hits[1], kindB.get());

    // The two include flags work independently: kindB lies fully in the search box, yet it stays
    // out because only the flag for kind A is set.
    ListCollision onlyA;
    onlyA.box = s.box;
    onlyA.includeKindA = 1;
    onlyA.begin();
    walk(onlyA, {{kindB.get()}, {kindA.get()}});
    ASSERT_EQ(onlyA.hits.size(), 1u);
    EXPECT_EQ(onlyA.hits[0], kindA.get());
}

TEST(MapSearchCandidate, ObjectInFourCellsReportedOnceAndOwnStampSkipped) {
    auto big = tileObject({4, 0, 4, 12, 4, 12});
    auto self = entityObject({5, 0, 5, 7, 10, 7});
    ListCollision s;
    s.box = {0, 0, 0, 16, 16, 16};
    // Stamping an object with the value begin() returns makes it look already visited, which is
    // how a search leaves out its own object. The box of self lies inside the search box, so
    // without this it would be a second hit.
    self->visitStamp = s.begin();
    walk(s, {{big.get(), self.get()}, {big.get(), self.get()}, {big.get()}, {big.get()}});
    ASSERT_EQ(s.hits.size(), 1u);
    EXPECT_EQ(s.hits[0], big.get());
}

TEST(MapSearchCandidate, SegmentModeClipsTheSegmentToEachBox) {
    auto crossed = tileObject({10, 0, 0, 18, 8, 8});
    auto beside = tileObject({10, 20, 0, 18, 28, 8});
    auto origin = tileObject({0, 0, 0, 1, 1, 1});
    struct Case {
        const char* name;
        Line segment;
        MapObjectCore* object;
        bool hit;
    } cases[] = {
        {"through the box", {0, 4, 4, 30, 4, 4}, crossed.get(), true},
        {"beside the box", {0, 4, 4, 30, 4, 4}, beside.get(), false},
        {"ends on the high face", {18, 4, 4, 18, 4, 20}, crossed.get(), false},
        {"clipped to the single point (0, 0, 0) counts as a miss", {0, 0, 0, -5, -5, -5}, origin.get(), false},
        {"clipped to another single point hits", {10, 0, 0, 5, 0, 0}, crossed.get(), true},
    };
    // Along x from 0 to 30 the first segment is inside crossed from 10 to 18. The third runs at x
    // 18, the high face, which does not belong to the box, while the last touches the low face at
    // x 10, which does. A clip result of exactly (0, 0, 0) is reported as no hit, even though the
    // segment starts on the origin box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListCollision s;
        s.boxMode = 0;
        s.box = {-100, -100, -100, 100, 100, 100};  // the box only chooses cells
        s.segment = c.segment;
        // A new stamp for each case is essential, because crossed is used by three of them and
        // would be skipped as already visited under a repeated stamp.
        s.begin();
        s.visit(c.object);
        EXPECT_EQ(s.hits.size(), c.hit ? 1u : 0u);
    }
}

TEST(TouchSearch, TileObjectsOnlyUnlessAskedAndStopsAtTheFirstHit) {
    auto walker = entityObject({0, 0, 0, 4, 12, 4});
    auto first = tileObject({0, 0, 0, 8, 1, 8});
    auto second = tileObject({0, 0, 0, 8, 1, 8});

    // With includeEntities left at its default the walker is passed over before stamping. The
    // first tile then sets done, which ends the walk before second is offered, although both have
    // the same box.
    TouchSearch tiles;
    tiles.box = {0, 0, 0, 8, 8, 8};
    tiles.begin();
    walk(tiles, {{walker.get()}, {first.get(), second.get()}});
    EXPECT_EQ(tiles.found, first.get());
    EXPECT_EQ(tiles.done, 1);
    EXPECT_NE(second->visitStamp, tiles.stamp) << "nothing is visited after the answer";
    EXPECT_NE(walker->visitStamp, tiles.stamp) << "a skipped entity is not stamped";

    TouchSearch any;
    any.box = tiles.box;
    any.includeEntities = 1;
    any.begin();
    walk(any, {{walker.get()}, {first.get()}});
    EXPECT_EQ(any.found, walker.get());

    // A miss leaves done at 0, so the walk runs through all candidates, and a null found is the
    // answer for "nothing touched".
    TouchSearch none;
    none.box = {50, 0, 50, 60, 8, 60};
    none.begin();
    walk(none, {{first.get(), second.get()}});
    EXPECT_EQ(none.found, nullptr);
    EXPECT_EQ(none.done, 0);
}

TEST(ListCollision, KeepsVisitingOrderAndCanTakeEntitiesOnly) {
    auto a = tileObject({0, 0, 0, 8, 1, 8});
    auto e1 = entityObject({1, 1, 1, 5, 13, 5});
    auto b = tileObject({8, 0, 0, 16, 1, 8});
    auto e2 = entityObject({9, 1, 1, 13, 13, 5});
    // The cell order differs from the order along x, so the expected lists show that hits are
    // appended as visited and not sorted by place.
    const Cells cells{{e2.get(), b.get()}, {a.get(), e1.get()}};

    ListCollision all;
    all.box = {0, 0, 0, 16, 16, 16};
    all.begin();
    walk(all, cells);
    EXPECT_EQ(all.hits, (std::vector<MapObjectCore*>{e2.get(), b.get(), a.get(), e1.get()}));

    ListCollision entities;
    entities.box = all.box;
    entities.entitiesOnly = 1;
    entities.begin();
    walk(entities, cells);
    EXPECT_EQ(entities.hits, (std::vector<MapObjectCore*>{e2.get(), e1.get()}));
}

TEST(SphereSearch, EntitiesWithinTheRadiusWhateverTheFlagsAndMode) {
    auto at = entityObject({0, 0, 0, 4, 12, 4});
    auto beyond = entityObject({0, 0, 0, 4, 12, 4});
    auto flagged = entityObject({0, 0, 0, 4, 12, 4});
    auto tile = tileObject({0, 0, 0, 8, 1, 8});
    // The distance is taken to position, not to the box, since all three entities share one box.
    // Here 3*3 + 4*4 = 25 equals the squared radius and counts as within, while 4.01 gives about
    // 25.08 and falls outside.
    at->position = Vec3{3.0f, 0.0f, 4.0f};        // exactly 5 from the centre
    beyond->position = Vec3{3.0f, 0.0f, 4.01f};
    flagged->position = Vec3{1.0f, 1.0f, 1.0f};
    // These flags would keep an object out of a default ListCollision; the sphere search takes the
    // entity all the same.
    flagged->tileFlags = TILE_SEARCH_KIND_A | TILE_SEARCH_KIND_B;

    SphereSearch s;
    s.centre = Vec3{0.0f, 0.0f, 0.0f};
    s.radius = 5.0f;
    s.boxMode = 0;                      // ignored, as is the segment
    s.segment = {900, 900, 900, 901, 901, 901};
    s.box = {-20, -20, -20, 21, 21, 21};
    s.begin();
    walk(s, {{tile.get(), beyond.get(), at.get()}, {flagged.get(), at.get()}});
    EXPECT_EQ(s.hits, (std::vector<MapObjectCore*>{at.get(), flagged.get()}));
    EXPECT_EQ(tile->visitStamp, s.stamp) << "the stamp test comes first";
}

TEST(SphereSearch, SortByDistanceNearestFirst) {
    std::vector<std::unique_ptr<MapEntity>> es;
    const float xs[] = {7.0f, -2.0f, 4.0f, 0.5f, -9.0f};
    SphereSearch s;
    for (float x : xs) {
        es.push_back(entityObject({0, 0, 0, 4, 12, 4}));
        es.back()->position = Vec3{x, 0.0f, 0.0f};
        s.hits.push_back(es.back().get());
    }
    // The distances from x 1 are 6, 3, 3, 0.5 and 10 in the order of insertion. The entities at -2
    // and 4 tie at 3, and the expected list keeps them in the order they were added. Neither
    // begin() nor a walk is needed, as the sort works on hits alone.
    s.sortByDistance(Vec3{1.0f, 0.0f, 0.0f});
    std::vector<float> got;
    for (MapObjectCore* h : s.hits) got.push_back(static_cast<MapEntity*>(h)->position.x);
    EXPECT_EQ(got, (std::vector<float>{0.5f, -2.0f, 4.0f, 7.0f, -9.0f}));
}

TEST(CheckIntersect, CountsAndMarksBothObjects) {
    auto subject = tileObject({0, 0, 0, 8, 4, 8});
    auto over = tileObject({4, 0, 4, 12, 4, 12});
    auto apart = tileObject({8, 0, 0, 16, 4, 8});
    auto also = tileObject({0, 2, 0, 8, 6, 8});
    CheckIntersect s;
    s.box = subject->bounds;
    s.subject = subject.get();
    // The subject is offered to its own search, so it is stamped beforehand to keep it from being
    // counted against itself. Of the rest, over counts once despite two offers, apart only shares
    // the face at x 8, and also overlaps in y from 2 to 4, which makes 2.
    subject->visitStamp = s.begin();
    walk(s, {{subject.get(), over.get(), apart.get()}, {also.get(), over.get()}});
    EXPECT_EQ(s.count, 2);
    EXPECT_TRUE(subject->flags & MapObjectCore::FLAG_OVERLAP);
    EXPECT_TRUE(over->flags & MapObjectCore::FLAG_OVERLAP);
    EXPECT_TRUE(also->flags & MapObjectCore::FLAG_OVERLAP);
    EXPECT_FALSE(apart->flags & MapObjectCore::FLAG_OVERLAP);
}

TEST(LineSearch, PassesEntitiesAndStopsAtTheFirstTileVisited) {
    // Along x from 0 to 60: the entity stands nearest, then the near wall,
    // then the far wall; the far wall's cell is visited first.
    auto walker = entityObject({5, 0, 0, 9, 12, 4});
    auto nearWall = tileObject({20, 0, 0, 22, 16, 8});
    auto farWall = tileObject({40, 0, 0, 42, 16, 8});
    const Cells cells{{walker.get()}, {farWall.get()}, {nearWall.get()}};

    LineSearch s;
    s.boxMode = 0;
    // The box reaches to x 61, one past the segment's end at 60, because high bounds are
    // exclusive.
    s.box = {0, 0, 0, 61, 3, 3};
    s.segment = {0, 2, 2, 60, 2, 2};
    s.begin();
    walk(s, cells);
    EXPECT_EQ(s.found, farWall.get()) << "the first visited wins, not the nearest";
    EXPECT_EQ(walker->visitStamp, s.stamp) << "the entity was examined and passed";
    EXPECT_NE(nearWall->visitStamp, s.stamp);

    LineSearch any;
    any.boxMode = 0;
    any.box = s.box;
    any.segment = s.segment;
    any.includeEntities = 1;
    any.begin();
    walk(any, cells);
    EXPECT_EQ(any.found, walker.get());

    LineSearch missing;
    missing.boxMode = 0;
    missing.box = s.box;
    missing.segment = {0, 30, 2, 60, 30, 2};  // above every box
    missing.begin();
    walk(missing, cells);
    EXPECT_EQ(missing.found, nullptr);
    EXPECT_EQ(missing.done, 0);
}

}  // namespace
