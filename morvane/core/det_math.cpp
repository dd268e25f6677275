#include "morvane/core/det_math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// Only +, -, *, /, sqrt and exact operations (sign, floor, bit fields) are
// used below; no C library transcendental function is called.
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Series coefficients, each the correctly rounded value of a Taylor term.
// sin(r) = r + r*z*S(z); cos(r) = 1 - z/2 + z*z*C(z); z = r*r.
// atan(t) = t + t*z*A(z); asin(x) = x + x*z*B(z).
// log(1+f) = f - f*f/2 + s*(f*f/2 + z*L(z)), s = f/(2+f), z = s*s.
// exp(r) = 1 + r + r*r*E(r).
constexpr double kSin[] = {
    -0x1.5555555555555p-3,
    0x1.1111111111111p-7,
    -0x1.a01a01a01a01ap-13,
    0x1.71de3a556c734p-19,
    -0x1.ae64567f544e4p-26,
    0x1.6124613a86d09p-33,
    -0x1.ae7f3e733b81fp-41,
    0x1.952c77030ad4ap-49,
    -0x1.2f49b46814157p-57,
    0x1.71b8ef6dcf572p-66,
    -0x1.761b41316381ap-75,
};
constexpr double kCos[] = {
    0x1.5555555555555p-5,
    -0x1.6c16c16c16c17p-10,
    0x1.a01a01a01a01ap-16,
    -0x1.27e4fb7789f5cp-22,
    0x1.1eed8eff8d898p-29,
    -0x1.93974a8c07c9dp-37,
    0x1.ae7f3e733b81fp-45,
    -0x1.6827863b97d97p-53,
    0x1.e542ba4020225p-62,
    -0x1.0ce396db7f853p-70,
    0x1.f2cf01972f578p-80,
};
constexpr double kAtan[] = {
    -0x1.5555555555555p-2,
    0x1.999999999999ap-3,
    -0x1.2492492492492p-3,
    0x1.c71c71c71c71cp-4,
    -0x1.745d1745d1746p-4,
    0x1.3b13b13b13b14p-4,
    -0x1.1111111111111p-4,
    0x1.e1e1e1e1e1e1ep-5,
    -0x1.af286bca1af28p-5,
    0x1.8618618618618p-5,
    -0x1.642c8590b2164p-5,
    0x1.47ae147ae147bp-5,
    -0x1.2f684bda12f68p-5,
    0x1.1a7b9611a7b96p-5,
    -0x1.0842108421084p-5,
    0x1.f07c1f07c1f08p-6,
    -0x1.d41d41d41d41dp-6,
    0x1.bacf914c1bad0p-6,
    -0x1.a41a41a41a41ap-6,
    0x1.8f9c18f9c18fap-6,
    -0x1.7d05f417d05f4p-6,
    0x1.6c16c16c16c17p-6,
    -0x1.5c9882b931057p-6,
    0x1.4e5e0a72f0539p-6,
    -0x1.4141414141414p-6,
};
constexpr double kAsin[] = {
    0x1.5555555555555p-3,
    0x1.3333333333333p-4,
    0x1.6db6db6db6db7p-5,
    0x1.f1c71c71c71c7p-6,
    0x1.6e8ba2e8ba2e9p-6,
    0x1.1c4ec4ec4ec4fp-6,
    0x1.c99999999999ap-7,
    0x1.7a87878787878p-7,
    0x1.3fde50d79435ep-7,
    0x1.12ef3cf3cf3cfp-7,
    0x1.df3bd37a6f4dfp-8,
    0x1.a6863d70a3d71p-8,
    0x1.782dda12f684cp-8,
    0x1.51ba308d3dcb1p-8,
    0x1.31683bdef7bdfp-8,
    0x1.15ee9d45d1746p-8,
    0x1.fcaf8fb6db6dbp-9,
    0x1.d3d2a8e0dd67dp-9,
    0x1.b026f57b13b14p-9,
    0x1.90cb77f60c7cep-9,
    0x1.750de64d7d05fp-9,
    0x1.5c5f56efaaaabp-9,
    0x1.464c0950f7d47p-9,
    0x1.3275586c5f2f0p-9,
    0x1.208d3570ae5a6p-9,
    0x1.1052bc5fa960ap-9,
    0x1.018f963c229bfp-9,
    0x1.e82be60d9127ep-10,
    0x1.cf7dea5b6e830p-10,
};
constexpr double kLog[] = {
    0x1.5555555555555p-1,
    0x1.999999999999ap-2,
    0x1.2492492492492p-2,
    0x1.c71c71c71c71cp-3,
    0x1.745d1745d1746p-3,
    0x1.3b13b13b13b14p-3,
    0x1.1111111111111p-3,
    0x1.e1e1e1e1e1e1ep-4,
    0x1.af286bca1af28p-4,
    0x1.8618618618618p-4,
    0x1.642c8590b2164p-4,
    0x1.47ae147ae147bp-4,
    0x1.2f684bda12f68p-4,
};
constexpr double kExp[] = {
    0x1.0000000000000p-1,
    0x1.5555555555555p-3,
    0x1.5555555555555p-5,
    0x1.1111111111111p-7,
    0x1.6c16c16c16c17p-10,
    0x1.a01a01a01a01ap-13,
    0x1.a01a01a01a01ap-16,
    0x1.71de3a556c734p-19,
    0x1.27e4fb7789f5cp-22,
    0x1.ae64567f544e4p-26,
    0x1.1eed8eff8d898p-29,
    0x1.6124613a86d09p-33,
    0x1.93974a8c07c9dp-37,
    0x1.ae7f3e733b81fp-41,
    0x1.ae7f3e733b81fp-45,
};

// pi/2 in four parts; the first three have 33 significant bits, so n times
// each is exact for n < 2^20.
constexpr double kPio2_1 = 0x1.921fb54400000p+0;
constexpr double kPio2_2 = 0x1.0b4611a600000p-34;
constexpr double kPio2_3 = 0x1.3198a2e000000p-69;
constexpr double kPio2_4 = 0x1.b839a252049c1p-104;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kPio2Hi = 0x1.921fb54442d18p+0, kPio2Lo = 0x1.1a62633145c07p-54;
constexpr double kPiHi = 0x1.921fb54442d18p+1, kPiLo = 0x1.1a62633145c07p-53;
constexpr double kPio4 = 0x1.921fb54442d18p-1;
// ln 2 with a 32-bit head (k times it is exact for |k| < 2^21).
constexpr double kLn2Hi = 0x1.62e42ff000000p-1, kLn2Lo = -0x1.718432a1b0e26p-35;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
// 1/ln 10 with a 26-bit head, log10(2) with a 32-bit head.
constexpr double kInvLn10Hi = 0x1.bcb7b18000000p-2, kInvLn10Lo = -0x1.6c8d78e6acaa4p-29;
constexpr double kInvLn10 = kInvLn10Hi + kInvLn10Lo;
constexpr double kLog10_2Hi = 0x1.3441350a00000p-2, kLog10_2Lo = -0x1.0c0219dc1da99p-39;
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;
// atan at the reduction points 0.5, 1 and 1.5, as head and tail.
constexpr double kAtanHi[] = {0x1.dac670561bb4fp-2, 0x1.921fb54442d18p-1, 0x1.f730bd281f69bp-1, kPio2Hi};
constexpr double kAtanLo[] = {0x1.a2b7f222f65e2p-56, 0x1.1a62633145c07p-55, 0x1.007887af0cbbdp-56, kPio2Lo};

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }
double fromBits(uint64_t b) { return std::bit_cast<double>(b); }

template <size_t N>
double horner(const double (&c)[N], double z) {
    double r = c[N - 1];
    for (size_t i = N - 1; i-- > 0;) r = r * z + c[i];
    return r;
}

// Round to the nearest integer, ties to even, for |v| < 2^51.
double roundNearest(double v) {
    constexpr double shifter = 0x1.8p52;
    return v >= 0 ? (v + shifter) - shifter : (v - shifter) + shifter;
}

// s + e == a + b exactly.
void twoSum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// The head and tail of a double with 26 significant bits in the head.
void split(double a, double& hi, double& lo) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
}

// p + e == a * b exactly (no fused multiply-add: the build forbids it).
void twoProd(double a, double b, double& p, double& e) {
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    p = a * b;
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// x * 2^k with one rounding.
double scale2(double x, int k) {
    if (k > 1023) {
        x *= 0x1p1023;
        k -= 1023;
        if (k > 1023) return x * 0x1p1023;
    }
    if (k < -1022) {
        if (k < -1022 - 54) return x * 0x1p-1022 * 0x1p-54 * fromBits(uint64_t(std::max(k + 1022 + 54 + 1023, 1)) << 52);
        // Exact into the normal range, then one rounding into the subnormals.
        return x * fromBits(uint64_t(k + 54 + 1023) << 52) * 0x1p-54;
    }
    return x * fromBits(uint64_t(k + 1023) << 52);
}

// Splits a positive finite x into 2^k * m with m in [sqrt(1/2), sqrt(2)).
double decompose(double x, int& k) {
    k = 0;
    if (x < 0x1p-1022) {
        x *= 0x1p54;
        k = -54;
    }
    const uint64_t b = bitsOf(x);
    k += int((b >> 52) & 0x7ff) - 1023;
    double m = fromBits((b & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    if (m > kSqrt2) {
        m *= 0.5;
        ++k;
    }
    return m;
}

// x - n*pi/2 as y + yl with |y| about pi/4 at most; returns n mod 4.
int reduce(double x, double& y, double& yl) {
    if (std::fabs(x) <= kPio4) {
        y = x;
        yl = 0.0;
        return 0;
    }
    const double n = roundNearest(x * kTwoOverPi);
    const double a = x - n * kPio2_1;
    double s, e1, s2, e2;
    twoSum(a, -(n * kPio2_2), s, e1);
    twoSum(s, -(n * kPio2_3), s2, e2);
    const double lo = (e1 + e2) - n * kPio2_4;
    y = s2 + lo;
    yl = (s2 - y) + lo;
    const double q = n - 4.0 * std::floor(n * 0.25);
    return int(q);
}

// sin(y + yl) as head + tail (the tail is the last addition's error).
double kernelSin(double y, double yl, double* tail = nullptr) {
    const double z = y * y;
    const double p = z * horner(kSin, z);
    const double t = y * p + yl * (1.0 - 0.5 * z);
    const double r = y + t;
    if (tail) *tail = t - (r - y);
    return r;
}

double kernelCos(double y, double yl, double* tail = nullptr) {
    const double z = y * y;
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    const double c = ((1.0 - w) - hz) + (z * z * horner(kCos, z) - y * yl);
    const double r = w + c;
    if (tail) *tail = c - (r - w);
    return r;
}

// atan of a non-negative x (NaN excluded).
double atanPositive(double x) {
    if (x >= 0x1p60) return kPio2Hi + kPio2Lo;
    int id;
    double t;
    if (x < 0.4375) {
        if (x < 0x1p-28) return x;
        id = -1;
        t = x;
    } else if (x < 0.6875) {
        id = 0;
        t = (2.0 * x - 1.0) / (2.0 + x);
    } else if (x < 1.1875) {
        id = 1;
        t = (x - 1.0) / (x + 1.0);
    } else if (x < 2.4375) {
        id = 2;
        t = (x - 1.5) / (1.0 + 1.5 * x);
    } else {
        id = 3;
        t = -1.0 / x;
    }
    const double z = t * t;
    const double p = t * z * horner(kAtan, z);
    if (id < 0) return t + p;
    return kAtanHi[id] + ((t + p) + kAtanLo[id]);
}

// asin(x) - x for |x| <= 1/2.
double asinTail(double x) {
    const double z = x * x;
    return x * z * horner(kAsin, z);
}

// 2 * asin(sqrt(z)) for z in [0, 1/4], sqrt(z) carried to double-double.
double twiceAsinSqrt(double z) {
    const double s = std::sqrt(z);
    double p, pe;
    twoProd(s, s, p, pe);
    const double sl = ((z - p) - pe) / (2.0 * s);
    return 2.0 * (s + (sl + s * z * horner(kAsin, z)));
}

// log(x) for a positive finite x as head + tail, good to about 2^-60.
void logTwoPart(double x, double& hi, double& lo) {
    int k;
    const double m = decompose(x, k);
    const double f = m - 1.0;
    const double uh = 2.0 + f;
    const double ul = f - (uh - 2.0);
    const double sh = f / uh;
    double p, pe;
    twoProd(sh, uh, p, pe);
    const double sl = (((f - p) - pe) - sh * ul) / uh;
    const double z = sh * sh;
    const double t = sh * z * horner(kLog, z);
    const double dk = k;
    double a, ae;
    twoSum(dk * kLn2Hi, 2.0 * sh, a, ae);
    const double rest = ae + (dk * kLn2Lo + (2.0 * sl * (1.0 + z) + t));
    twoSum(a, rest, hi, lo);
}

// exp(h + l) for a head h and a small tail l.
double expTwoPart(double h, double l) {
    if (h > 710.0) return kInf;
    if (h < -746.0) return 0.0;
    if (std::fabs(h) < 0x1p-54) return 1.0 + h;
    const double k = roundNearest(h * kInvLn2);
    const double hi = h - k * kLn2Hi;
    const double lo = k * kLn2Lo - l;
    const double r = hi - lo;
    const double err = (hi - r) - lo;
    const double y = 1.0 + (r + (r * r * horner(kExp, r) + err));
    return scale2(y, int(k));
}

// (ah + al) * (bh + bl), as head and tail.
void mulTwoPart(double& ah, double& al, double bh, double bl) {
    double p, e;
    twoProd(ah, bh, p, e);
    e += ah * bl + al * bh;
    ah = p + e;
    al = (p - ah) + e;
}

bool inSafeRange(double v) {
    const double a = std::fabs(v);
    return a < 0x1p500 && a > 0x1p-500;
}

// x^n for a positive finite x and an integer |n| <= 1024, by squaring in
// double-double: nearly always correctly rounded, and exact whenever the
// power is representable. False when an intermediate leaves the range
// where the error terms are exact.
bool powInteger(double x, double y, double& out) {
    uint32_t n = uint32_t(std::fabs(y));
    double rh = 1.0, rl = 0.0, bh = x, bl = 0.0;
    if (!inSafeRange(x)) return false;
    while (n != 0) {
        if (n & 1u) {
            mulTwoPart(rh, rl, bh, bl);
            if (!inSafeRange(rh)) return false;
        }
        n >>= 1;
        if (n != 0) {
            mulTwoPart(bh, bl, bh, bl);
            if (!inSafeRange(bh)) return false;
        }
    }
    if (y > 0) {
        out = rh + rl;
        return true;
    }
    const double q = 1.0 / rh;
    double p, pe;
    twoProd(q, rh, p, pe);
    out = q + (((1.0 - p) - pe) - q * rl) / rh;
    return true;
}

}  // namespace

namespace dmath {

double sin(double x) {
    if (!std::isfinite(x)) return x - x;
    if (std::fabs(x) < 0x1p-27) return x;
    double y, yl;
    switch (reduce(x, y, yl)) {
        case 0: return kernelSin(y, yl);
        case 1: return kernelCos(y, yl);
        case 2: return -kernelSin(y, yl);
        default: return -kernelCos(y, yl);
    }
}

double cos(double x) {
    if (!std::isfinite(x)) return x - x;
    if (std::fabs(x) < 0x1p-27) return 1.0;
    double y, yl;
    switch (reduce(x, y, yl)) {
        case 0: return kernelCos(y, yl);
        case 1: return -kernelSin(y, yl);
        case 2: return -kernelCos(y, yl);
        default: return kernelSin(y, yl);
    }
}

double tan(double x) {
    if (!std::isfinite(x)) return x - x;
    if (std::fabs(x) < 0x1p-27) return x;
    double y, yl;
    const int n = reduce(x, y, yl);
    double sl, cl;
    const double sh = kernelSin(y, yl, &sl), ch = kernelCos(y, yl, &cl);
    // Quotient of the two double-doubles, one correction step.
    const auto divide = [](double ah, double al, double bh, double bl) {
        const double q = ah / bh;
        double p, pe;
        twoProd(q, bh, p, pe);
        return q + (((ah - p) - pe) + (al - q * bl)) / bh;
    };
    return (n & 1) ? -divide(ch, cl, sh, sl) : divide(sh, sl, ch, cl);
}

double atan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    const bool yNeg = std::signbit(y);
    const bool xNeg = std::signbit(x);
    if (y == 0.0) return xNeg ? std::copysign(kPiHi, y) : y;
    if (x == 0.0) return std::copysign(kPio2Hi, y);
    if (std::isinf(y)) {
        if (std::isinf(x)) return std::copysign(xNeg ? 3.0 * kPio4 : kPio4, y);
        return std::copysign(kPio2Hi, y);
    }
    if (std::isinf(x)) return xNeg ? std::copysign(kPiHi, y) : std::copysign(0.0, y);
    const double a = std::fabs(y) / std::fabs(x);
    double z;
    if (std::isinf(a))
        z = kPio2Hi + kPio2Lo;
    else if (xNeg && a < 0x1p-60)
        z = 0.0;
    else
        z = atanPositive(a);
    if (xNeg) z = kPiHi - (z - kPiLo);
    return yNeg ? -z : z;
}

double acos(double x) {
    if (std::isnan(x)) return x + x;
    const double ax = std::fabs(x);
    if (ax >= 1.0) {
        if (x == 1.0) return 0.0;
        if (x == -1.0) return kPiHi + 2.0 * kPio2Lo;
        return kNaN;
    }
    if (ax <= 0.5) {
        if (ax < 0x1p-57) return kPio2Hi + kPio2Lo;
        return kPio2Hi - (x - (kPio2Lo - asinTail(x)));
    }
    if (x > 0) return twiceAsinSqrt((1.0 - x) * 0.5);
    return kPiHi - (twiceAsinSqrt((1.0 + x) * 0.5) - kPiLo);
}

double log(double x) {
    if (std::isnan(x)) return x + x;
    if (x < 0.0) return kNaN;
    if (x == 0.0) return -kInf;
    if (std::isinf(x)) return x;
    int k;
    const double m = decompose(x, k);
    const double f = m - 1.0;
    if (f == 0.0 && k == 0) return 0.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double r = z * horner(kLog, z);
    const double hfsq = 0.5 * f * f;
    const double dk = k;
    return dk * kLn2Hi + (f - (hfsq - (s * (hfsq + r) + dk * kLn2Lo)));
}

double log10(double x) {
    if (std::isnan(x)) return x + x;
    if (x < 0.0) return kNaN;
    if (x == 0.0) return -kInf;
    if (std::isinf(x)) return x;
    int k;
    const double m = decompose(x, k);
    const double f = m - 1.0;
    if (f == 0.0 && k == 0) return 0.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double r = z * horner(kLog, z);
    const double hfsq = 0.5 * f * f;
    const double tail = -(hfsq - s * (hfsq + r));  // log(m) - f
    double fh, fl;
    fh = fromBits(bitsOf(f) & 0xfffffffff8000000ull);
    fl = f - fh;
    const double dk = k;
    double a, ae;
    twoSum(dk * kLog10_2Hi, fh * kInvLn10Hi, a, ae);
    const double rest = dk * kLog10_2Lo + (fl * kInvLn10Hi + (f * kInvLn10Lo + tail * kInvLn10));
    const double result = a + (ae + rest);
    // A power of ten that a double holds exactly has an exact logarithm.
    if (x >= 1.0 && x <= 1e22) {
        const double n = roundNearest(result);
        if (std::fabs(result - n) < 0x1p-40) {
            double p = 1.0;
            for (int i = 0; i < int(n); ++i) p *= 10.0;
            if (p == x) return n;
        }
    }
    return result;
}

double exp(double x) {
    if (std::isnan(x)) return x + x;
    return expTwoPart(x, 0.0);
}

double pow(double x, double y) {
    if (y == 0.0 || x == 1.0) return 1.0;
    if (std::isnan(x) || std::isnan(y)) return x + y;
    const bool yInteger = std::isfinite(y) && std::floor(y) == y;
    const bool yOdd = yInteger && std::fabs(y) < 0x1p53 && std::floor(y * 0.5) * 2.0 != y;
    if (std::isinf(y)) {
        const double ax = std::fabs(x);
        if (ax == 1.0) return 1.0;
        return ((ax < 1.0) == (y < 0.0)) ? kInf : 0.0;
    }
    if (x == 0.0) {
        if (y < 0.0) return yOdd ? std::copysign(kInf, x) : kInf;
        return yOdd ? x : 0.0;
    }
    if (std::isinf(x)) {
        if (x > 0.0) return y < 0.0 ? 0.0 : kInf;
        if (y < 0.0) return yOdd ? -0.0 : 0.0;
        return yOdd ? -kInf : kInf;
    }
    double sign = 1.0;
    if (x < 0.0) {
        if (!yInteger) return kNaN;
        if (yOdd) sign = -1.0;
        x = -x;
    }
    double r;
    if (yInteger && std::fabs(y) <= 1024.0 && powInteger(x, y, r)) return sign * r;
    double lh, ll;
    logTwoPart(x, lh, ll);
    // Past 2^64, |y * log x| is far beyond the range of a double.
    if (std::fabs(y) > 0x1p64) return sign * (((lh > 0.0) == (y > 0.0)) ? kInf : 0.0);
    double ph, pe;
    twoProd(y, lh, ph, pe);
    if (!std::isfinite(ph)) return sign * (ph > 0 ? kInf : 0.0);
    pe += y * ll;
    return sign * expTwoPart(ph + pe, (ph - (ph + pe)) + pe);
}

}  // namespace dmath
