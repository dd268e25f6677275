/*
 * Pins down the mapping between world positions, finer integer map units and screen pixels, in
 * both directions. The forward projections turn a point into pixels through two factors and an
 * origin offset, and the inverse ones recover x and z from a pixel once the height y is given. The
 * offsets depend on both the origin and the factors, so changing either has to refresh them. The
 * remaining cases cover rounding and values that no pixel coordinate can hold.
 */
#include <gtest/gtest.h>

#include "morvane/map/projection.h"

namespace {

// With b = 3 a world point lands at x = 24 * (x - z) and y = -12 * (x + z) - 30 * y, and the fine
// projection uses a quarter of each factor.
TEST(Projection, ResetFactorsAndUnitSteps) {
    Projection p;
    // Factors other than the defaults go in first, so the values below can only come from reset().
    p.init(2.0f, 5);
    p.reset();
    EXPECT_EQ(p.a, 7.5f);
    EXPECT_EQ(p.b, 3);
    EXPECT_EQ(p.negHalfInvB, -1.0f / 6.0f);
    EXPECT_EQ(p.negEighthInvB, -1.0f / 24.0f);
    EXPECT_EQ(p.fourA, 30.0f);
    EXPECT_EQ(p.fourB, 12.0f);
    EXPECT_EQ(p.offsetX, 0);
    EXPECT_EQ(p.offsetY, 0);

    EXPECT_EQ(p.worldToScreen(Vec3(1, 0, 0)), (Point{24, -12}));
    EXPECT_EQ(p.worldToScreen(Vec3(0, 1, 0)), (Point{0, -30}));
    EXPECT_EQ(p.worldToScreen(Vec3(0, 0, 1)), (Point{-24, -12}));
    EXPECT_EQ(p.worldToScreenFine({1, 0, 0}), (Point{6, -3}));
    // -7.5 truncates toward zero.
    EXPECT_EQ(p.worldToScreenFine({0, 1, 0}), (Point{0, -7}));
    EXPECT_EQ(p.worldToScreenFine({0, -1, 0}), (Point{0, 7}));
    EXPECT_EQ(p.worldToScreenFine({0, 0, 1}), (Point{-6, -3}));
}

TEST(Projection, FloatProjectionsDoNotTruncate) {
    Projection p;
    EXPECT_EQ(p.projectPoint(Vec3(0, 1, 0)), Vec3(0, -30, 0));
    EXPECT_EQ(p.projectPoint(Vec3(0.125f, 0, 0)), Vec3(3, -1.5f, 0));
    EXPECT_EQ(p.projectFine(Vec3(0, 1, 0)), Vec3(0, -7.5f, 0));
    EXPECT_EQ(p.projectFine(Vec3(1, 0, 2)), Vec3(-6, -9, 0));
    // A world unit is four map units.
    EXPECT_EQ(p.projectFine(Vec3(4, 4, 8)), p.projectPoint(Vec3(1, 1, 2)));
}

TEST(Projection, OriginOffsetsAreEven) {
    Projection p;
    // This point projects to (5, -7): offsets -5 and 7 rounded down to even.
    Vec3 origin(0.25f, 0.125f, 0.03125f);
    p.setOrigin(Vec3());
    // 24 * 0.21875 = 5.25 and -12 * 0.28125 - 3.75 = -7.125, both cut toward zero.
    EXPECT_EQ(p.worldToScreen(origin), (Point{5, -7}));
    // The projected point is truncated before the offset is added: 5 - 6 gives -1, while
    // truncating 5.25 - 6 would give 0.
    p.setOrigin(origin);
    EXPECT_EQ(p.offsetX, -6);
    EXPECT_EQ(p.offsetY, 6);
    EXPECT_EQ(p.origin, origin);
    // The origin lands on (0, 0) or one pixel past it.
    EXPECT_EQ(p.worldToScreen(origin), (Point{-1, -1}));
    EXPECT_EQ(p.projectPoint(Vec3(0, 0, 0)), Vec3(-6, 6, 0));
    EXPECT_EQ(p.worldToScreenFine({0, 0, 0}), (Point{-6, 6}));
}

TEST(Projection, InitKeepsOriginAndRecomputesOffsets) {
    Projection p;
    p.setOrigin(Vec3(10, 0, 0)); // projects to (240, -120)
    EXPECT_EQ(p.offsetX, -240);
    EXPECT_EQ(p.offsetY, 120);
    // fourB drops from 12 to 8, so the kept origin now projects to (160, -80) and the offsets must
    // follow, or the origin would leave (0, 0).
    p.init(5.0f, 2);
    EXPECT_EQ(p.origin, Vec3(10, 0, 0));
    EXPECT_EQ(p.fourB, 8.0f);
    EXPECT_EQ(p.negHalfInvB, -0.25f);
    EXPECT_EQ(p.offsetX, -160);
    EXPECT_EQ(p.offsetY, 80);
    EXPECT_EQ(p.worldToScreen(Vec3(10, 0, 0)), (Point{0, 0}));
}

TEST(Projection, ScreenToWorldInvertsFineProjection) {
    // Every y is even, so 7.5 * y is a whole number and the fine projection loses nothing that the
    // inverse would need.
    const Integer3 points[] = {{10, 0, 4}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {200, 16, 37}, {1000, 0, 3000},
                               {-5, 0, 7}, {31, 2, 9}};
    for (const Vec3& origin : {Vec3(), Vec3(3, 1, -2)}) {
        Projection p;
        p.setOrigin(origin);
        for (const Integer3& q : points) {
            Integer3 back = p.screenToWorld(p.worldToScreenFine(q), q.y);
            EXPECT_EQ(back, q) << q.x << "," << q.y << "," << q.z;
        }
    }
}

TEST(Projection, ScreenToWorldAtHeightAndTruncation) {
    Projection p;
    // Screen (36, -42) is (10, 0, 4) on the ground; at height 4 the point
    // under it moves by 30 / 6 = 5 toward the viewer on x and z.
    EXPECT_EQ(p.screenToWorld({36, -42}, 0), (Integer3{10, 0, 4}));
    EXPECT_EQ(p.screenToWorld({36, -42}, 4), (Integer3{5, 4, -1}));
    // Between map units the result truncates toward zero.
    EXPECT_EQ(p.screenToWorld({3, 0}, 0), (Integer3{0, 0, 0}));
    EXPECT_EQ(p.screenToWorld({0, -9}, 0), (Integer3{1, 0, 1}));
}

TEST(Projection, ScreenToWorldFloatInvertsWorldProjection) {
    Projection p;
    p.setOrigin(Vec3(2, 0, 1));
    for (Vec3 w : {Vec3(1, 0, 0), Vec3(2.5f, 0, 3), Vec3(4, 2, 1), Vec3(-3, 0.5f, 6)}) {
        Point s = p.worldToScreen(w);
        Vec3 back = p.screenToWorldFloat(s, w.y);
        EXPECT_EQ(back.y, w.y);
        // Exact here: every point lands on whole pixels.
        EXPECT_FLOAT_EQ(back.x, w.x);
        EXPECT_FLOAT_EQ(back.z, w.z);
    }
}

TEST(Projection, FarPositionsClampInsteadOfOverflowing) {
    Projection p;
    // x and z cancel in the vertical term, so only the horizontal one leaves the integer range.
    Point s = p.worldToScreen(Vec3(1e30f, 0, -1e30f));
    EXPECT_EQ(s.x, INT32_MAX);
    Point n = p.worldToScreen(Vec3(NAN, 0, 0));
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 0);
    Point f = p.worldToScreenFine({INT32_MAX, 0, INT32_MIN});
    EXPECT_EQ(f.x, INT32_MAX);
}

TEST(Projection, SharedInstanceIsReset) {
    const Projection& s = Projection::shared();
    EXPECT_EQ(s.a, 7.5f);
    EXPECT_EQ(s.b, 3);
    EXPECT_EQ(s.offsetX, 0);
    EXPECT_EQ(s.offsetY, 0);
}

} // namespace
