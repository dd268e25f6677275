/*
 * Checks the dmath functions against the C library, in double and in float. Argument lists, built
 * from a table of edge values and from repeatable sweeps, go through three evaluations of the same
 * function: dmath, the long double library and the plain library. The plain result decides whether
 * a case is special; otherwise the long double result, rounded once, is the yardstick. The last
 * test asks for exact equality, where two ulp of slack would be too much.
 */
#include "morvane/core/det_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string_view>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Distance in units in the last place, counting across zero.
int64_t ordered(double v) {
    int64_t i;
    std::memcpy(&i, &v, sizeof i);
    // A negative double has its sign bit set, so i is the least integer plus the magnitude bits
    // and the subtraction leaves minus those bits. Both zeros map to 0 and the smallest subnormals
    // to 1 and -1, so ulps counts 2 between them. Infinity sits one step past the largest finite
    // value.
    return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
}
int64_t ulps(double a, double b) {
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}
int32_t orderedF(float v) {
    int32_t i;
    std::memcpy(&i, &v, sizeof i);
    return i < 0 ? std::numeric_limits<int32_t>::min() - i : i;
}
int64_t ulpsF(float a, float b) {
    // Widened before subtracting: the largest float and its negative are about 2^32 steps apart,
    // too far for 32 bits.
    const int64_t d = int64_t(orderedF(a)) - int64_t(orderedF(b));
    return d < 0 ? -d : d;
}

// The same answer as the C library where the result is special (NaN,
// infinity or a signed zero); otherwise within 2 ulp of the long-double
// library's value rounded to double.
::testing::AssertionResult close(double got, long double reference, double libc) {
    const double ref = double(reference);
    // The libc value picks the branch. -0.0 equals 0.0, so both zeros come here and signbit tells
    // them apart; without it +0.0 would pass for pow(-0.0, 3.0).
    if (std::isnan(libc) || std::isinf(libc) || libc == 0.0) {
        if (std::isnan(libc) ? std::isnan(got)
                             : (got == libc && std::signbit(got) == std::signbit(libc)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "special case: got " << got << ", the C library " << libc;
    }
    // A quiet NaN returned for a finite answer fails here too, since its bits lie far beyond those
    // of a finite number.
    const int64_t d = ulps(got, ref);
    if (d <= 2) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << "got " << got << ", expected " << ref << " (" << d << " ulp)";
}

::testing::AssertionResult closeF(float got, long double reference, float libc) {
    // Rounded straight from long double to float; a stop at double could round twice and shift the
    // yardstick.
    const float ref = float(reference);
    if (std::isnan(libc) || std::isinf(libc) || libc == 0.0f) {
        if (std::isnan(libc) ? std::isnan(got)
                             : (got == libc && std::signbit(got) == std::signbit(libc)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "special case: got " << got << ", the C library " << libc;
    }
    const int64_t d = ulpsF(got, ref);
    if (d <= 2) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << "got " << got << ", expected " << ref << " (" << d << " ulp)";
}

// One function in both precisions with its references. The pointer types select the overload, so
// the same dmath name fills det and detF.
struct Fn {
    const char* name;
    double (*det)(double);
    float (*detF)(float);
    long double (*reference)(long double);
    double (*libc)(double);
    float (*libcF)(float);
};

const Fn unary[] = {
    {"sin", dmath::sin, dmath::sin, sinl, ::sin, ::sinf},
    {"cos", dmath::cos, dmath::cos, cosl, ::cos, ::cosf},
    {"tan", dmath::tan, dmath::tan, tanl, ::tan, ::tanf},
    {"acos", dmath::acos, dmath::acos, acosl, ::acos, ::acosf},
    {"log", dmath::log, dmath::log, logl, ::log, ::logf},
    {"log10", dmath::log10, dmath::log10, log10l, ::log10, ::log10f},
    {"exp", dmath::exp, dmath::exp, expl, ::exp, ::expf},
};

// Zero, tiny and subnormal values, the quadrant bounds and their
// neighbours, the domain edges, the largest the game passes (headings in
// radians, degrees, levels, experience), infinities and NaN.
std::vector<double> argumentTable() {
    const double pi = std::numbers::pi;
    std::vector<double> base = {0.0,        0x1p-1074, 0x1p-1030, 0x1.8p-1023, 0x1p-1022, 1e-300,  0x1p-60,
                                0x1p-28,    0x1p-27,   1e-9,      1e-5,        0.1,       0.25,    0.4375,
                                0.5,        0.6875,    0.75,      1.0,         1.1875,    1.5,     2.0,
                                2.4375,     3.0,       10.0,      57.29578,    100.0,     360.0,   709.0,
                                709.78,     710.0,     745.0,     746.0,       1000.0,    1e4,     65536.0,
                                1e5,        1e6,       1e22,      1e300,       inf,       nan,     pi / 4,
                                pi / 2,     pi,        3 * pi / 2, 2 * pi,     1000 * pi, 0.70710678118654752,
                                1.4142135623730951};
    std::vector<double> out;
    for (double b : base) {
        // Each base value gives six arguments: itself, its two neighbours and the negative of
        // each. For 0.0 that means both zeros and the smallest subnormals of either sign; for inf
        // the lower neighbour is the largest finite double.
        for (double v : {b, std::nextafter(b, -inf), std::nextafter(b, inf)}) {
            out.push_back(v);
            out.push_back(-v);
        }
    }
    return out;
}

// A fixed pseudo-random sweep of magnitudes across the range each function
// sees in play.
std::vector<double> sweep(double lo, double hi, int count) {
    std::vector<double> out;
    uint64_t s = 0x9e3779b97f4a7c15ull;
    for (int i = 0; i < count; ++i) {
        // The start value is fixed and unsigned arithmetic wraps, so equal bounds and count give
        // equal values on each run.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits fit a double exactly, so u is a multiple of 2^-53 from 0 up to but not
        // including 1.
        const double u = double(s >> 11) * 0x1p-53;
        out.push_back(lo + (hi - lo) * u);
    }
    return out;
}

TEST(DetMath, UnaryFunctionsMatchTheLongDoubleLibrary) {
    std::vector<double> args = argumentTable();
    for (double v : sweep(-10.0, 10.0, 4000)) args.push_back(v);
    for (double v : sweep(-1.0, 1.0, 4000)) args.push_back(v);
    for (double v : sweep(0.0, 1e6, 2000)) args.push_back(v);
    // Covers exp near both ends: at -740 the result is subnormal, at 709 it is still finite.
    for (double v : sweep(-740.0, 709.0, 2000)) args.push_back(v);
    for (const Fn& fn : unary) {
        // The name test below picks out sin, cos and tan: three letters, not starting with l or e.
        // They are skipped from about 1.65 million upwards, so the sweep to 1e6 stays in and 1e22
        // drops out, while infinities still go through.
        for (double x : args) {
            // Beyond the exact reduction sin, cos and tan are only promised
            // to be the same everywhere.
            if (std::string_view(fn.name).size() == 3 && fn.name[0] != 'l' && fn.name[0] != 'e' &&
                std::fabs(x) >= 0x1p20 * 1.5707963267948966 && std::isfinite(x))
                continue;
            SCOPED_TRACE(::testing::Message() << fn.name << "(" << std::hexfloat << x << ")");
            EXPECT_TRUE(close(fn.det(x), fn.reference(x), fn.libc(x)));
            // The references take xf as well, so the error of narrowing x is not charged to detF.
            const float xf = float(x);
            EXPECT_TRUE(closeF(fn.detF(xf), fn.reference(xf), fn.libcF(xf)));
        }
    }
}

TEST(DetMath, Atan2MatchesTheLongDoubleLibrary) {
    std::vector<double> table = argumentTable();
    std::vector<double> ys = sweep(-50.0, 50.0, 300);
    std::vector<double> xs = sweep(-3.0, 3.0, 300);
    // A step of 3 through the groups of six takes each base value and its negated lower neighbour.
    // That adds 98 entries to each list, making 398 by 398 pairs.
    for (size_t i = 0; i < table.size(); i += 3) ys.push_back(table[i]), xs.push_back(table[i]);
    for (double y : ys) {
        for (double x : xs) {
            SCOPED_TRACE(::testing::Message() << "atan2(" << std::hexfloat << y << ", " << x << ")");
            ASSERT_TRUE(close(dmath::atan2(y, x), atan2l(y, x), ::atan2(y, x)));
            ASSERT_TRUE(closeF(dmath::atan2(float(y), float(x)), atan2l(float(y), float(x)),
                               ::atan2f(float(y), float(x))));
        }
    }
}

TEST(DetMath, PowMatchesTheLongDoubleLibrary) {
    struct Case {
        double x, y;
    };
    // Among these, x to the 0 and 1 to the y give 1 even for NaN, -2 to the 0.5 is NaN, 2^1024
    // overflows, 2^-1074 is the smallest subnormal and 2^-1080 underflows to zero.
    std::vector<Case> cases = {
        {0.0, -1.0},  {-0.0, -1.0}, {-0.0, -2.0}, {0.0, 3.0},   {-0.0, 3.0},   {-0.0, 0.5},  {2.0, 0.0},
        {nan, 0.0},   {1.0, nan},   {nan, 1.0},   {-1.0, inf},  {-1.0, -inf},  {0.5, inf},   {0.5, -inf},
        {2.0, inf},   {2.0, -inf},  {inf, -2.0},  {inf, 0.5},   {-inf, -3.0},  {-inf, -2.0}, {-inf, 3.0},
        {-inf, 2.0},  {-2.0, 0.5},  {-2.0, 3.0},  {-2.0, -3.0}, {10.0, 22.0},  {10.0, -3.0}, {10.0, 2.0},
        {1.25, 40.0}, {1.25, -15.0}, {1.25, 85.0}, {2.0, 1023.0}, {2.0, 1024.0}, {2.0, -1074.0}, {2.0, -1080.0},
        {7.5, 1.2},   {300.0, 1.3}, {0.001, 1.2}, {1e-300, 0.5}, {1e300, 1.01}, {0x1p-1074, 0.25}, {3.0, 1e30},
        {0.9999999, 1e9},
    };
    for (double x : sweep(0.0, 1000.0, 300))
        for (double y : {1.2, 1.3, 0.5, -0.7, 2.0, 3.5}) cases.push_back({x, y});
    for (double y : sweep(-40.0, 40.0, 300)) cases.push_back({1.25, y});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pow(" << std::hexfloat << c.x << ", " << c.y << ")");
        EXPECT_TRUE(close(dmath::pow(c.x, c.y), powl(c.x, c.y), ::pow(c.x, c.y)));
        const float xf = float(c.x), yf = float(c.y);
        EXPECT_TRUE(closeF(dmath::pow(xf, yf), powl(xf, yf), ::powf(xf, yf)));
    }
}

// The game rounds with these: they must come out exact.
TEST(DetMath, ExactResultsStayExact) {
    for (int n = 0; n <= 22; ++n) {
        double p = 1.0;
        // 10^22 is the last power of ten a double holds exactly, so this product picks up no
        // rounding and p can be compared for equality.
        for (int i = 0; i < n; ++i) p *= 10.0;
        EXPECT_EQ(dmath::log10(p), double(n)) << n;
        EXPECT_EQ(dmath::pow(10.0, double(n)), p) << n;
    }
    EXPECT_EQ(dmath::pow(1.25, 20.0), 86.736173798840355);
    EXPECT_EQ(dmath::cos(0.0), 1.0);
    EXPECT_EQ(dmath::acos(1.0), 0.0);
    EXPECT_EQ(dmath::exp(0.0), 1.0);
    EXPECT_EQ(dmath::log(1.0), 0.0);
}

}  // namespace
