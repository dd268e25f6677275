/*
 * Checks the vector and matrix arithmetic and the two random generators against hand-worked
 * results, fixed sequences and statistics. Matrices are built in several ways, then judged by
 * their rows or by the points they move, with helpers that allow for float rounding. Random is
 * driven to rare draws by working its step backwards from a wanted state, so the limits of
 * rounding and clamping are met on the first call. The generator checks depend on call order,
 * since each draw moves the state on.
 */
#include "morvane/core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float pi = 3.14159265358979f;

void expectNear(const Vec3& a, const Vec3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Compares the nine matrix entries only; a caller that cares about the translation has to check it
// separately.
void expectRowsNear(const Matrix3& a, const Matrix3& b, float eps = 1e-5f) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "entry " << i;
}

// Ones on the diagonal mean unit rows and zeros elsewhere mean right angles, so the transpose of a
// matrix that passes is its inverse.
void expectOrthonormal(const Matrix3& m) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.row(i).dot(m.row(j)), i == j ? 1.0f : 0.0f, 1e-5f);
    }
}

// Turned about all three axes and shifted along each, so a test that starts from it notices a
// method that leaves old values behind.
Matrix3 someMatrix() {
    Matrix3 m(Vec3(3.0f, -4.0f, 7.5f));
    m.fromEuler(Vec3(0.3f, -1.1f, 2.0f));
    return m;
}

}  // namespace

TEST(Vec3, CrossLengthAndNormalise) {
    Vec3 x(1, 0, 0), y(0, 1, 0);
    EXPECT_EQ(x.cross(y), Vec3(0, 0, 1));
    EXPECT_EQ(y.cross(x), Vec3(0, 0, -1));
    EXPECT_EQ(Vec3(3, 0, 4).length(), 5.0f);
    EXPECT_EQ(Vec3(0, -3, 4).normalized(), Vec3(0, -0.6f, 0.8f));
    EXPECT_EQ(Vec3().normalized(), Vec3());
}

TEST(Matrix3, IdentityWithTranslationMovesPoints) {
    Matrix3 m = someMatrix();
    // Replaces both the old rotation and the old translation; a leftover of either would spoil the
    // sums below.
    m.setIdentity(Vec3(1, 2, 3));
    EXPECT_EQ(m.transform(Vec3(10, 20, 30)), Vec3(11, 22, 33));
    EXPECT_EQ(m.rotate(Vec3(10, 20, 30)), Vec3(10, 20, 30));
    EXPECT_EQ(m.inverseTransform(Vec3(11, 22, 33)), Vec3(10, 20, 30));
}

TEST(Matrix3, RowsAreImagesOfTheAxes) {
    Matrix3 m(Vec3(10, 0, 0));
    m.setRotationZ(pi / 2);
    // x turns into y, y into -x, then the translation is added.
    expectNear(m.transform(Vec3(1, 0, 0)), Vec3(10, 1, 0));
    expectNear(m.transform(Vec3(0, 2, 0)), Vec3(8, 0, 0));
    expectNear(m.rotate(Vec3(0, 0, 5)), Vec3(0, 0, 5));
    expectNear(m.inverseRotate(Vec3(0, 1, 0)), Vec3(1, 0, 0));
}

TEST(Matrix3, TurningTheIdentityEqualsSettingTheRotation) {
    const float a = 0.7f;
    struct Case {
        const char* axis;
        void (Matrix3::*set)(float);
        void (Matrix3::*turn)(float);
        Vec3 euler;
        // The lengths are 2, 3 and 0.5, so the result matches a plain rotation by a only if
        // fromAxisAngle normalises the axis first.
        Vec3 axisVector;
    } cases[] = {
        {"x", &Matrix3::setRotationX, &Matrix3::rotateX, {a, 0, 0}, {2, 0, 0}},
        {"y", &Matrix3::setRotationY, &Matrix3::rotateY, {0, a, 0}, {0, 3, 0}},
        {"z", &Matrix3::setRotationZ, &Matrix3::rotateZ, {0, 0, a}, {0, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        // The turned copy relies on the constructor setting the identity rotation; from any other
        // start, turning would not equal setting.
        Matrix3 set(Vec3(1, 2, 3)), turned(Vec3(1, 2, 3)), euler(Vec3(1, 2, 3)), axisAngle(Vec3(1, 2, 3));
        (set.*c.set)(a);
        (turned.*c.turn)(a);
        euler.fromEuler(c.euler);
        axisAngle.fromAxisAngle(c.axisVector, a);
        EXPECT_EQ(turned, set);
        EXPECT_EQ(euler, set);
        expectRowsNear(axisAngle, set);
        EXPECT_EQ(axisAngle.translation, Vec3(1, 2, 3));
    }
}

TEST(Matrix3, TurnsAddUpAndAngleZeroChangesNothing) {
    Matrix3 m;
    m.setRotationY(0.25f);
    m.rotateY(0.5f);
    Matrix3 whole;
    whole.setRotationY(0.75f);
    expectRowsNear(m, whole);

    const Matrix3 before = someMatrix();
    Matrix3 after = before;
    after.rotateX(0.0f);
    after.rotateY(0.0f);
    after.rotateZ(0.0f);
    EXPECT_EQ(after, before);
}

TEST(Matrix3, InverseTransformUndoesTransform) {
    std::vector<Matrix3> matrices;
    matrices.push_back(someMatrix());
    Matrix3 axis(Vec3(-2, 5, 1));
    axis.fromAxisAngle(Vec3(1, 2, -3), 1.3f);
    matrices.push_back(axis);
    Matrix3 look(Vec3(0, 100, -50));
    look.lookAt(Vec3(1, -2, 5));
    matrices.push_back(look);
    Matrix3 turned(Vec3(4, 4, 4));
    turned.rotateZ(2.5f);
    turned.rotateX(-0.4f);
    turned.rotateY(1.9f);
    matrices.push_back(turned);

    const Vec3 points[] = {{0, 0, 0}, {1, -2, 3}, {-40, 12.5f, 7}};
    for (const Matrix3& m : matrices) {
        expectOrthonormal(m);
        for (const Vec3& v : points) {
            // The lookAt matrix is shifted by 100, where neighbouring floats are about 7.6e-6
            // apart, so a few roundings there and back can exceed the default tolerance of 1e-5.
            expectNear(m.inverseTransform(m.transform(v)), v, 1e-4f);
            expectNear(m.inverseRotate(m.rotate(v)), v, 1e-4f);
        }
    }
}

TEST(Matrix3, LookAtBuildsAFrameAroundTheForwardVector) {
    Matrix3 m(Vec3(9, 8, 7));
    // The argument is a direction, not a target point: (3, 0, 4) has length 5 and becomes row 2 as
    // (0.6, 0, 0.8), with the translation playing no part.
    m.lookAt(Vec3(3, 0, 4));
    expectNear(m.row(2), Vec3(0.6f, 0, 0.8f));
    // With y as up, (0, 1, 0) x (0.6, 0, 0.8) = (0.8, 0, -0.6). Row 1 is then row 2 x row 0, which
    // gives y again.
    expectNear(m.row(0), Vec3(0.8f, 0, -0.6f));
    expectNear(m.row(1), Vec3(0, 1, 0));
    EXPECT_EQ(m.translation, Vec3(9, 8, 7));

    // Row 0 is up x forward: x cross z is -y.
    m.lookAtUp(Vec3(0, 0, 2), Vec3(1, 0, 0));
    expectNear(m.row(0), Vec3(0, -1, 0));
    expectNear(m.row(1), Vec3(1, 0, 0));
    expectNear(m.row(2), Vec3(0, 0, 1));
}

TEST(Matrix3, DegenerateDirectionsGiveZeroRows) {
    Matrix3 m(Vec3(1, 1, 1));
    // Forward is parallel to up here, so their cross product is zero. Normalising a zero vector
    // gives zero, which leaves rows 0 and 1 empty instead of filled with NaN.
    m.lookAt(Vec3(0, 3, 0));
    EXPECT_EQ(m.row(0), Vec3());
    EXPECT_EQ(m.row(1), Vec3());
    EXPECT_EQ(m.row(2), Vec3(0, 1, 0));

    m.lookAt(Vec3());
    for (float e : m.m) EXPECT_EQ(e, 0.0f);

    // A zero axis leaves only the cosine on the diagonal.
    m.fromAxisAngle(Vec3(), pi / 3);
    const float c = std::cos(pi / 3);
    expectRowsNear(m, [&] {
        Matrix3 d;
        d.scale(c);
        return d;
    }());
    EXPECT_EQ(m.translation, Vec3(1, 1, 1));
}

TEST(Matrix3, ScalingKeepsTheTranslation) {
    Matrix3 m = someMatrix();
    const Vec3 t = m.translation;
    // Overwrites the rotation instead of multiplying it, so nothing of the Euler angles is left.
    // The next call to scale replaces the factor 2 in the same way.
    m.scale(2.0f);
    EXPECT_EQ(m.translation, t);
    EXPECT_EQ(m.transform(Vec3(1, 2, 3)), Vec3(2, 4, 6) + t);

    m.scale(Vec3(1, 2, 3));
    EXPECT_EQ(m.rotate(Vec3(1, 1, 1)), Vec3(1, 2, 3));

    // Unlike scale, this builds on the present factors: (1 * 2, 2 * 0.5, 3 * -1) = (2, 1, -3). The
    // *= below does so too.
    m.scaleRows(Vec3(2, 0.5f, -1));
    EXPECT_EQ(m.rotate(Vec3(1, 1, 1)), Vec3(2, 1, -3));

    m *= 4.0f;
    EXPECT_EQ(m.rotate(Vec3(1, 1, 1)), Vec3(8, 4, -12));
    EXPECT_EQ(m.translation, t);
}

namespace {

// The seed that the generator's next step turns into `after`.
uint32_t seedBefore(uint32_t after) {
    uint32_t inverse = 214013u;  // Newton's iteration for 1 / 214013 mod 2^32
    // An odd number is its own inverse modulo 8, so the start value has 3 correct low bits. Each
    // pass doubles that count: 6, 12, 24, then more than the 32 needed.
    for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
    // Undoes seed * 214013 + 2531011. The subtraction may wrap below zero, which is fine because
    // the whole calculation is modulo 2^32.
    return (after - 2531011u) * inverse;
}

}  // namespace

TEST(Random, SequencesFromGivenSeeds) {
    // Reference values worked out independently of this code.
    Random r;
    const float fromZero[] = {0.0011596840340644121f, 0.23556844890117645f, 0.6481412649154663f,
                              0.07437236607074738f, 0.27023687958717346f};
    for (float expected : fromZero) EXPECT_EQ(r.uniform(0.0f, 1.0f), expected);
    EXPECT_EQ(r.seed(), 2727824503u);
    // A seed of 0 steps to 2531011, and 2531011 >> 16 = 38 is the first draw.
    EXPECT_EQ(38 * Random::factor, fromZero[0]);

    r.setSeed(12345);
    const float fromOther[] = {-5.371029853820801f, 1.696939468383789f, 5.744236946105957f, 3.5042152404785156f,
                               -6.442821979522705f};
    for (float expected : fromOther) EXPECT_EQ(r.uniform(-10.0f, 10.0f), expected);
    EXPECT_EQ(r.seed(), 2529458780u);

    r.setSeed(12345);
    EXPECT_EQ(r.uniform(-10.0f, 10.0f), fromOther[0]);
}

TEST(Random, LargestDrawStaysBelowTheUpperBound) {
    // r = 32767 on the first step.
    Random r(seedBefore(0x7FFF0000u));
    EXPECT_EQ(r.uniform(0.0f, 1.0f), 32767 * Random::factor);
    EXPECT_LT(32767 * Random::factor, 1.0f);

    // Where b - a is tiny next to a, the formula rounds up to b itself.
    const float a = 16777216.0f, b = a + 2.0f;
    r.setSeed(seedBefore(0x7FFF0000u));
    // From 2^24 on, floats are 2 apart, so a and b are neighbours and a itself is the only value
    // that passes both checks.
    float v = r.uniform(a, b);
    EXPECT_GE(v, a);
    EXPECT_LT(v, b);
}

TEST(Random, GaussianOfAnInfiniteDrawIsClamped) {
    // First draw r1 = 0 makes ln(0) infinite; the angle of the second draw
    // picks the sign.
    const uint32_t positive = seedBefore(0x00000000u);  // then r2 = 38: cos > 0
    const uint32_t negative = seedBefore(0x000023D8u);  // then r2 = 30003: cos < 0
    Random check(negative);
    // Confirms the two draws before any clamping is judged, so a mistake in seedBefore stops the
    // test here and does not look like a wrong bound.
    ASSERT_EQ(check.uniform(0, 1), 0.0f);
    ASSERT_GT(check.uniform(0, 1), 0.5f);

    Random r(positive);
    EXPECT_TRUE(std::isinf(r.gaussianRaw()));
    r.setSeed(positive);
    EXPECT_EQ(r.gaussian(2.0f, 5.0f, 2.0f), 5.0f);
    r.setSeed(negative);
    EXPECT_EQ(r.gaussian(2.0f, 5.0f, 2.0f), 2.0f);
    // An empty range times an infinite draw is not a number; still clamped.
    r.setSeed(positive);
    EXPECT_EQ(r.gaussian(3.0f, 3.0f, 2.0f), 3.0f);
}

TEST(Random, GaussianSpreadSetsTheStandardDeviation) {
    Random r(777);
    const int n = 200000;
    double sum = 0, sumSq = 0;
    int atBounds = 0;
    for (int i = 0; i < n; ++i) {
        float v = r.gaussian(10.0f, 20.0f, 2.0f);
        ASSERT_GE(v, 10.0f);
        ASSERT_LE(v, 20.0f);
        if (v == 10.0f || v == 20.0f) ++atBounds;
        sum += v;
        sumSq += double(v) * v;
    }
    double mean = sum / n;
    EXPECT_NEAR(mean, 15.0, 0.02);
    // Spread 2: the bounds lie two standard deviations (2.5) out, so about
    // 4.55 % of the draws are clamped onto them.
    // Clamping the tails pulls the deviation to 0.959 of 2.5.
    EXPECT_NEAR(double(atBounds) / n, 0.0455, 0.003);
    EXPECT_NEAR(std::sqrt(sumSq / n - mean * mean), 2.398, 0.03);

    // Unclamped: a first draw of 0 gives infinity, which is left out here.
    double raw = 0, rawSq = 0;
    int finite = 0;
    for (int i = 0; i < n; ++i) {
        double g = r.gaussianRaw();
        if (std::isinf(g)) continue;
        ++finite;
        raw += g;
        rawSq += g * g;
    }
    // A first draw of 0 turns up about once in 32768 calls, so some 6 of the 200000 are expected
    // to drop out.
    EXPECT_GT(finite, n - 50);
    EXPECT_NEAR(raw / finite, 0.0, 0.02);
    EXPECT_NEAR(rawSq / finite, 1.0, 0.02);
}

TEST(SubtractiveRandom, SequencesFromGivenSeeds) {
    // Reference values worked out independently of this code.
    SubtractiveRandom r(161803398);
    const float unit[] = {0.922271728515625f, 0.46893447637557983f, 0.7186277508735657f,
                          0.047128573060035706f, 0.8756439089775085f, 0.0665881484746933f};
    for (float expected : unit) EXPECT_EQ(r.next(0.0f, 1.0f), expected);

    r.seed(1);
    const float hundred[] = {77.68046569824219f, 2.435856342315674f, 70.51891326904297f, 44.94004440307617f};
    for (float expected : hundred) EXPECT_EQ(r.next(0.0f, 100.0f), expected);
}

TEST(SubtractiveRandom, ReseedingRepeatsTheSequence) {
    SubtractiveRandom r;
    r.seed(42);
    std::vector<float> first;
    // The state has moved on by 200 draws, so the second pass matches only if seed resets all of
    // it.
    for (int i = 0; i < 200; ++i) first.push_back(r.next(-1.0f, 1.0f));
    for (float v : first) {
        EXPECT_GE(v, -1.0f);
        EXPECT_LT(v, 1.0f);
    }
    r.seed(42);
    for (float v : first) EXPECT_EQ(r.next(-1.0f, 1.0f), v);
    // Seeding through the constructor has to give the same start as calling seed on an existing
    // object.
    EXPECT_EQ(SubtractiveRandom(42).next(-1.0f, 1.0f), first[0]);
}
