#include "morvane/core/rect_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

std::vector<Rect> rectsOf(const RectList& list) { return {list.begin(), list.end()}; }

// A pixel mask of the area a list should cover, on a small grid.
class Mask {
public:
    static constexpr int32_t side = 24;

    void set(const Rect& r, bool on) {
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, side); ++y)
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, side); ++x) bits_[y * side + x] = on;
    }
    void clip(const Rect& r) {
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                if (!r.contains({x, y})) bits_[y * side + x] = false;
    }
    bool at(int32_t x, int32_t y) const { return bits_[y * side + x]; }

private:
    std::vector<bool> bits_ = std::vector<bool>(side * side, false);
};

// The list must be non-empty rectangles, pairwise disjoint, covering
// exactly the mask.
::testing::AssertionResult coversExactly(const RectList& list, const Mask& mask) {
    std::vector<Rect> rects = rectsOf(list);
    for (size_t i = 0; i < rects.size(); ++i) {
        const Rect& a = rects[i];
        if (a.isEmpty()) return ::testing::AssertionFailure() << "empty rectangle " << i;
        if (a.left < 0 || a.top < 0 || a.right > Mask::side || a.bottom > Mask::side)
            return ::testing::AssertionFailure() << "rectangle " << i << " leaves the grid";
        for (size_t j = i + 1; j < rects.size(); ++j)
            if (a.overlaps(rects[j])) return ::testing::AssertionFailure() << "rectangles " << i << " and " << j << " overlap";
    }
    for (int32_t y = 0; y < Mask::side; ++y) {
        for (int32_t x = 0; x < Mask::side; ++x) {
            bool covered = false;
            for (const Rect& r : rects) covered = covered || r.contains({x, y});
            if (covered != mask.at(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << (covered ? " covered" : " missing");
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(RectList, AddingMergesAndSplits) {
    RectList list;
    list.add({0, 0, 10, 10});
    list.add({10, 0, 20, 10});
    EXPECT_EQ(rectsOf(list), (std::vector<Rect>{{0, 0, 20, 10}}));

    // Below with the same side edges, then above.
    list.add({0, 10, 20, 15});
    list.add({0, -5, 20, 0});
    EXPECT_EQ(rectsOf(list), (std::vector<Rect>{{0, -5, 20, 15}}));

    RectList cut;
    cut.add({0, 0, 10, 10});
    cut.add({5, 5, 15, 15});
    EXPECT_EQ(rectsOf(cut), (std::vector<Rect>{{0, 0, 10, 10}, {10, 5, 15, 10}, {5, 10, 15, 15}}));

    RectList same = cut;
    same.add({1, 1, 4, 4});
    same.add({0, 0, 0, 30});  // empty
    EXPECT_EQ(rectsOf(same), rectsOf(cut));
    same.add({-1, -1, 16, 16});
    EXPECT_EQ(rectsOf(same), (std::vector<Rect>{{-1, -1, 16, 16}}));
}

TEST(RectList, PartialHeightMergeTakesAStripOfTheNeighbour) {
    // Narrow n, wide r along its top: the strip of n beside r joins r.
    RectList list;
    list.add({0, 0, 2, 10});
    list.add({2, 0, 20, 5});
    EXPECT_EQ(rectsOf(list), (std::vector<Rect>{{0, 5, 2, 10}, {0, 0, 20, 5}}));

    // The same from the right side, along the bottom.
    RectList right;
    right.add({18, 0, 20, 10});
    right.add({0, 5, 18, 10});
    EXPECT_EQ(rectsOf(right), (std::vector<Rect>{{18, 0, 20, 5}, {0, 5, 20, 10}}));
}

TEST(RectList, MergesNeverCoverAreaThatWasNotAdded) {
    // Each pair shares an edge line, but the joined rectangle the merge
    // would make reaches past one of them.
    struct Case {
        Rect first, second;
    } cases[] = {
        {{0, 0, 2, 4}, {2, 0, 12, 10}},    // same top, r reaches below n
        {{0, 6, 2, 10}, {2, 0, 12, 10}},   // same bottom, r reaches above n
        {{10, 0, 12, 4}, {0, 0, 10, 10}},  // right side, same top
        {{10, 6, 12, 10}, {0, 0, 10, 10}}, // right side, same bottom
        {{0, 10, 10, 20}, {0, 0, 5, 10}},  // directly above, narrower
        {{0, 0, 10, 10}, {5, 10, 10, 20}}, // directly below, narrower
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first.left << "," << c.first.top << " then " << c.second.left << ","
                                          << c.second.top);
        RectList list;
        Mask mask;
        list.add(c.first);
        list.add(c.second);
        mask.set(c.first, true);
        mask.set(c.second, true);
        EXPECT_TRUE(coversExactly(list, mask));
    }
}

TEST(RectList, SubtractingSplitsAroundTheHole) {
    RectList list;
    list.add({0, 0, 10, 10});
    list.subtract({2, 2, 4, 4});
    EXPECT_EQ(rectsOf(list), (std::vector<Rect>{{0, 2, 2, 4}, {4, 2, 10, 4}, {0, 0, 10, 2}, {0, 4, 10, 10}}));

    RectList half;
    half.add({0, 0, 10, 10});
    half.subtract({-5, 5, 20, 30});
    EXPECT_EQ(rectsOf(half), (std::vector<Rect>{{0, 0, 10, 5}}));

    // A band across the middle leaves the parts above and below.
    RectList band;
    band.add({0, 0, 10, 10});
    band.subtract({-1, 3, 11, 6});
    EXPECT_EQ(rectsOf(band), (std::vector<Rect>{{0, 6, 10, 10}, {0, 0, 10, 3}}));

    // Empty and inverted rectangles remove nothing.
    RectList kept;
    kept.add({0, 0, 10, 10});
    kept.subtract({5, 5, 5, 5});
    kept.subtract({8, 8, 2, 2});
    EXPECT_EQ(rectsOf(kept), (std::vector<Rect>{{0, 0, 10, 10}}));
    EXPECT_FALSE(kept.intersects({8, 8, 2, 2}));
    EXPECT_TRUE(kept.intersects({9, 9, 20, 20}));
    EXPECT_FALSE(kept.intersects({10, 0, 20, 10}));  // touching only
}

TEST(RectList, ClipIntersectAndOffset) {
    RectList list;
    list.add({0, 0, 10, 10});
    list.add({20, 0, 30, 10});
    RectList clipped = list;
    clipped.clip({5, 5, 25, 8});
    EXPECT_EQ(rectsOf(clipped), (std::vector<Rect>{{5, 5, 10, 8}, {20, 5, 25, 8}}));
    clipped.clip({0, 0, 0, 0});
    EXPECT_TRUE(clipped.isEmpty());

    RectList other;
    other.add({5, 5, 25, 8});
    other.add({0, 9, 3, 12});
    RectList both = list;
    both.intersect(other);
    EXPECT_EQ(rectsOf(both), (std::vector<Rect>{{5, 5, 10, 8}, {20, 5, 25, 8}, {0, 9, 3, 10}}));

    RectList moved = list.offsetCopy({3, -4});
    EXPECT_EQ(rectsOf(moved), (std::vector<Rect>{{3, -4, 13, 6}, {23, -4, 33, 6}}));
    EXPECT_EQ(rectsOf(list), (std::vector<Rect>{{0, 0, 10, 10}, {20, 0, 30, 10}}));
    moved.offset(-3, 4);
    EXPECT_EQ(rectsOf(moved), rectsOf(list));

    // A clipped copy is the list clip() leaves, in the same order, and the
    // original stays whole.
    for (const Rect& r : {Rect{5, 5, 25, 8}, Rect{12, 0, 18, 10}, Rect{0, 0, 40, 40}, Rect{}, Rect{25, 2, 26, 3}}) {
        RectList want = list;
        want.clip(r);
        EXPECT_EQ(rectsOf(list.clippedCopy(r)), rectsOf(want)) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
    }
    EXPECT_EQ(rectsOf(list), (std::vector<Rect>{{0, 0, 10, 10}, {20, 0, 30, 10}}));
}

TEST(RectList, CoalesceJoinsOnlyWithinTheSlack) {
    struct Case {
        const char* name;
        std::vector<Rect> added;
        int64_t slack;
        std::vector<Rect> expected;
    };
    const Case cases[] = {
        // The box of two 4 x 4 squares two apart adds 2 x 4 = 8 pixels.
        {"gap within the slack", {{0, 0, 4, 4}, {6, 0, 10, 4}}, 8, {{0, 0, 10, 4}}},
        {"gap beyond the slack", {{0, 0, 4, 4}, {6, 0, 10, 4}}, 7, {{0, 0, 4, 4}, {6, 0, 10, 4}}},
        // Diagonal neighbours: the box adds two 4 x 4 corners.
        {"diagonal", {{0, 0, 4, 4}, {4, 4, 8, 8}}, 32, {{0, 0, 8, 8}}},
        // A joined box meets a third rectangle that then joins too.
        {"chain", {{0, 0, 2, 2}, {3, 0, 5, 2}, {0, 3, 5, 5}}, 5, {{0, 0, 5, 5}}},
        {"no slack keeps the list", {{0, 0, 2, 2}, {3, 3, 5, 5}}, 0, {{0, 0, 2, 2}, {3, 3, 5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RectList list;
        for (const Rect& r : c.added) list.add(r);
        list.coalesce(c.slack);
        EXPECT_EQ(rectsOf(list), c.expected);
    }
}

TEST(RectList, CoalescedListStaysDisjointAndCoversWhatWasAdded) {
    std::mt19937 rng(20261215);
    auto coord = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    for (int round = 0; round < 200; ++round) {
        RectList list;
        Mask mask;
        for (int i = 0; i < 12; ++i) {
            const int32_t x0 = coord(0, Mask::side - 1), y0 = coord(0, Mask::side - 1);
            const Rect r{x0, y0, std::min(Mask::side, x0 + coord(1, 6)), std::min(Mask::side, y0 + coord(1, 6))};
            list.add(r);
            mask.set(r, true);
        }
        RectList joined = list;
        const int64_t slack = coord(0, 40);
        joined.coalesce(slack);
        // Disjoint and within the grid (the mask of its own cover), holding
        // every added pixel.
        Mask cover;
        for (const Rect& r : joined) cover.set(r, true);
        ASSERT_TRUE(coversExactly(joined, cover)) << "round " << round;
        for (int32_t y = 0; y < Mask::side; ++y)
            for (int32_t x = 0; x < Mask::side; ++x) {
                if (mask.at(x, y)) {
                    ASSERT_TRUE(cover.at(x, y)) << "round " << round << " pixel " << x << "," << y;
                }
            }
    }
}

TEST(RectList, RandomOperationsKeepAnExactDisjointCover) {
    std::mt19937 rng(20240611);
    auto coord = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    // Small coordinates make shared edges, the merge cases, common.
    auto randomRect = [&] {
        int32_t x0 = coord(0, Mask::side), y0 = coord(0, Mask::side);
        return Rect{x0, y0, std::min(Mask::side, x0 + coord(0, 10)), std::min(Mask::side, y0 + coord(0, 10))};
    };

    for (int round = 0; round < 300; ++round) {
        RectList list;
        Mask mask;
        for (int step = 0; step < 40; ++step) {
            int kind = coord(0, 19);
            Rect r = randomRect();
            if (kind < 11) {
                list.add(r);
                mask.set(r, true);
            } else if (kind < 17) {
                list.subtract(r);
                mask.set(r, false);
            } else if (kind == 17) {
                Rect wide{coord(0, 8), coord(0, 8), coord(12, Mask::side), coord(12, Mask::side)};
                list.clip(wide);
                mask.clip(wide);
            } else {
                RectList other;
                Mask otherMask;
                for (int i = 0; i < 3; ++i) {
                    Rect o = randomRect();
                    other.add(o);
                    otherMask.set(o, true);
                }
                ASSERT_TRUE(coversExactly(other, otherMask));
                bool adding = kind == 18;
                if (adding)
                    list.addList(other);
                else
                    list.subtractList(other);
                for (const Rect& o : other) mask.set(o, adding);
            }
            ASSERT_TRUE(coversExactly(list, mask)) << "round " << round << " step " << step;
        }
        // Intersecting with a second region keeps only the common pixels.
        RectList other;
        Mask common = mask;
        for (int i = 0; i < 4; ++i) other.add(randomRect());
        for (int32_t y = 0; y < Mask::side; ++y)
            for (int32_t x = 0; x < Mask::side; ++x) {
                bool inOther = false;
                for (const Rect& o : other) inOther = inOther || o.contains({x, y});
                if (!inOther) common.set({x, y, x + 1, y + 1}, false);
            }
        list.intersect(other);
        ASSERT_TRUE(coversExactly(list, common)) << "intersect, round " << round;
    }
}

TEST(ClipLineToRect, Cases) {
    const Rect r{0, 0, 10, 10};
    struct Case {
        Line2D in, out;
        bool visible;
    } cases[] = {
        {{-10, 5, 20, 5}, {0, 5, 9, 5}, true},
        {{20, 5, -10, 5}, {9, 5, 0, 5}, true},
        {{-5, -5, 15, 15}, {0, 0, 9, 9}, true},
        {{15, 15, -5, -5}, {9, 9, 0, 0}, true},
        {{4, -20, 4, 30}, {4, 0, 4, 9}, true},
        {{2, 3, 7, 8}, {2, 3, 7, 8}, true},      // inside: untouched
        {{5, 5, 5, 5}, {5, 5, 5, 5}, true},      // a point
        {{-5, 2, 5, 12}, {0, 7, 2, 9}, true},    // enters left, leaves bottom
        {{-3, 1, -1, 9}, {0, 0, 0, 0}, false},   // left
        {{1, -4, 9, -1}, {0, 0, 0, 0}, false},   // above
        {{10, 1, 30, 9}, {0, 0, 0, 0}, false},   // on and past the right edge
        {{1, 10, 9, 12}, {0, 0, 0, 0}, false},   // on and past the bottom edge
        {{-5, 8, 3, 16}, {0, 0, 0, 0}, false},   // passes beside the corner
        {{-1, -8, 18, 7}, {0, 0, 0, 0}, false},  // clips to a point past the edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.in.x0 << "," << c.in.y0 << " - " << c.in.x1 << "," << c.in.y1);
        Line2D l = c.in;
        EXPECT_EQ(clipLineToRect(l, r), c.visible);
        EXPECT_EQ(l, c.out);
    }
    Line2D l{1, 1, 2, 2};
    EXPECT_FALSE(clipLineToRect(l, {5, 5, 5, 9}));
    EXPECT_EQ(l, Line2D());
}

TEST(ClipLineToRect, VisibleLinesEndInsideTheRectangle) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> coord(-40, 50);
    const Rect r{3, -2, 17, 11};
    int visible = 0;
    for (int i = 0; i < 200000; ++i) {
        Line2D in{coord(rng), coord(rng), coord(rng), coord(rng)};
        Line2D l = in;
        if (!clipLineToRect(l, r)) {
            ASSERT_EQ(l, Line2D());
            // A line with an end point inside is never dropped.
            ASSERT_FALSE(r.contains({in.x0, in.y0}) || r.contains({in.x1, in.y1}));
            continue;
        }
        ++visible;
        ASSERT_TRUE(r.contains({l.x0, l.y0}) && r.contains({l.x1, l.y1}));
        if (r.contains({in.x0, in.y0})) {
            ASSERT_TRUE(l.x0 == in.x0 && l.y0 == in.y0);
        }
        if (r.contains({in.x1, in.y1})) {
            ASSERT_TRUE(l.x1 == in.x1 && l.y1 == in.y1);
        }
        // Clipped ends stay on the line, give or take the truncation.
        int64_t dx = in.x1 - in.x0, dy = in.y1 - in.y0;
        for (Point p : {Point{l.x0, l.y0}, Point{l.x1, l.y1}}) {
            int64_t cross = (p.x - in.x0) * dy - (p.y - in.y0) * dx;
            ASSERT_LE(std::llabs(cross), std::max(std::llabs(dx), std::llabs(dy)));
        }
    }
    EXPECT_GT(visible, 10000);
}
