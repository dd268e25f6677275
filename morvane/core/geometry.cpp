/*
 * Implements vector length, matrix arithmetic on row vectors and the two seeded generators. The
 * rotation builders take sine and cosine from dmath and write whole rows; the inverse functions
 * then rely on those rows being orthonormal. Each generator advances its state on every draw, so
 * the number and order of calls decide all later values.
 */
#include "morvane/core/geometry.h"
#include "morvane/core/det_math.h"

#include <cmath>

float Vec3::length() const { return std::sqrt(x * x + y * y + z * z); }

Vec3 Vec3::normalized() const {
    float len = length();
    // The squares can underflow, so a nonzero but extremely short vector also has length 0 and
    // comes back as zero.
    if (len == 0.0f) return Vec3();
    return {x / len, y / len, z / len};
}

void Matrix3::setIdentity(const Vec3& t) {
    setRow(0, {1.0f, 0.0f, 0.0f});
    setRow(1, {0.0f, 1.0f, 0.0f});
    setRow(2, {0.0f, 0.0f, 1.0f});
    translation = t;
}

Vec3 Matrix3::rotate(const Vec3& v) const {
    return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
            v.x * m[2] + v.y * m[5] + v.z * m[8]};
}

Vec3 Matrix3::transform(const Vec3& v) const {
    return {v.x * m[0] + v.y * m[3] + v.z * m[6] + translation.x,
            v.x * m[1] + v.y * m[4] + v.z * m[7] + translation.y,
            v.x * m[2] + v.y * m[5] + v.z * m[8] + translation.z};
}

// Multiplies by the transpose, which undoes rotate only while the rows are orthonormal: after
// scale(2) a vector rotated and brought back is four times as long.
Vec3 Matrix3::inverseRotate(const Vec3& v) const { return {v.dot(row(0)), v.dot(row(1)), v.dot(row(2))}; }

Vec3 Matrix3::inverseTransform(const Vec3& v) const { return inverseRotate(v - translation); }

void Matrix3::setRotationX(float a) {
    float c = dmath::cos(a), s = dmath::sin(a);
    setRow(0, {1.0f, 0.0f, 0.0f});
    setRow(1, {0.0f, c, s});
    setRow(2, {0.0f, -s, c});
}

void Matrix3::setRotationY(float a) {
    float c = dmath::cos(a), s = dmath::sin(a);
    setRow(0, {c, 0.0f, -s});
    setRow(1, {0.0f, 1.0f, 0.0f});
    setRow(2, {s, 0.0f, c});
}

void Matrix3::setRotationZ(float a) {
    float c = dmath::cos(a), s = dmath::sin(a);
    setRow(0, {c, s, 0.0f});
    setRow(1, {-s, c, 0.0f});
    setRow(2, {0.0f, 0.0f, 1.0f});
}

// Each turn mixes two rows from their old values.
void Matrix3::rotateX(float a) {
    if (a == 0.0f) return;
    float c = dmath::cos(a), s = dmath::sin(a);
    Vec3 r1 = row(1), r2 = row(2);
    // Mixing rows puts the new turn on the left of the product, so a point gets this turn first
    // and the rotation already held afterwards.
    setRow(1, c * r1 + s * r2);
    setRow(2, -s * r1 + c * r2);
}

void Matrix3::rotateY(float a) {
    if (a == 0.0f) return;
    float c = dmath::cos(a), s = dmath::sin(a);
    Vec3 r0 = row(0), r2 = row(2);
    setRow(0, c * r0 - s * r2);
    setRow(2, s * r0 + c * r2);
}

void Matrix3::rotateZ(float a) {
    if (a == 0.0f) return;
    float c = dmath::cos(a), s = dmath::sin(a);
    Vec3 r0 = row(0), r1 = row(1);
    setRow(0, c * r0 + s * r1);
    setRow(1, -s * r0 + c * r1);
}

// The rows are the product X * Y * Z written out: a point turns about x first, then y, then z. Up
// to rounding it equals setRotationZ(c), rotateY(b), rotateX(a), in that order.
void Matrix3::fromEuler(const Vec3& angles) {
    float ca = dmath::cos(angles.x), sa = dmath::sin(angles.x);
    float cb = dmath::cos(angles.y), sb = dmath::sin(angles.y);
    float cc = dmath::cos(angles.z), sc = dmath::sin(angles.z);
    setRow(0, {cb * cc, cb * sc, -sb});
    setRow(1, {sa * sb * cc - ca * sc, sa * sb * sc + ca * cc, cb * sa});
    setRow(2, {ca * sb * cc + sa * sc, ca * sb * sc - sa * cc, ca * cb});
}

void Matrix3::fromAxisAngle(const Vec3& axis, float angle) {
    Vec3 n = axis.normalized();
    float x = n.x, y = n.y, z = n.z;
    float c = dmath::cos(angle), s = dmath::sin(angle);
    float t = 1.0f - c;
    setRow(0, {c + x * x * t, s * z + x * y * t, x * z * t - s * y});
    setRow(1, {x * y * t - s * z, c + y * y * t, y * z * t + s * x});
    setRow(2, {s * y + x * z * t, y * z * t - s * x, c + z * z * t});
}

void Matrix3::lookAtUp(const Vec3& forward, const Vec3& up) {
    Vec3 r2 = forward.normalized();
    // With forward parallel to up this cross product is zero, so rows 0 and 1 both become zero
    // while row 2 stays valid.
    Vec3 r0 = up.cross(r2).normalized();
    Vec3 r1 = r2.cross(r0).normalized();
    setRow(0, r0);
    setRow(1, r1);
    setRow(2, r2);
}

void Matrix3::scale(float s) { scale(Vec3(s, s, s)); }

// Overwrites the rows, so a rotation held before is lost; scaleRows is the one that keeps it.
void Matrix3::scale(const Vec3& s) {
    setRow(0, {s.x, 0.0f, 0.0f});
    setRow(1, {0.0f, s.y, 0.0f});
    setRow(2, {0.0f, 0.0f, s.z});
}

void Matrix3::scaleRows(const Vec3& s) {
    setRow(0, row(0) * s.x);
    setRow(1, row(1) * s.y);
    setRow(2, row(2) * s.z);
}

Matrix3& Matrix3::operator*=(float f) {
    for (float& e : m) e *= f;
    return *this;
}

namespace {

// The formulas can round up to b itself when b - a is tiny next to a; keep
// the promised half-open range.
float belowUpper(float v, float a, float b) {
    // Only a proper range is corrected; with a == b or a > b the value passes through as computed.
    if (a < b && v >= b) return std::nextafter(b, a);
    return v;
}

}  // namespace

uint32_t Random::draw() {
    // Unsigned wraparound is the modulus of 2^32. From seed 0 the state becomes 2531011, and the
    // draw is 2531011 >> 16 = 38.
    seed_ = seed_ * 214013u + 2531011u;
    return (seed_ >> 16) & 0x7FFFu;
}

float Random::uniform(float a, float b) {
    float r = float(draw());
    return belowUpper(a + r * factor * (b - a), a, b);
}

float Random::gaussianRaw() {
    // The angle runs over [0, pi).
    static constexpr float angleFactor = float(double(factor) * 3.14159265358979323846);
    // Two statements fix which draw feeds the logarithm; inside one expression the order would be
    // unspecified.
    float r1 = float(draw());
    float r2 = float(draw());
    return std::sqrt(-2.0f * dmath::log(r1 * factor)) * dmath::cos(r2 * angleFactor);
}

float Random::gaussian(float lo, float hi, float spread) {
    float g = gaussianRaw();
    // With lo 10, hi 20 and spread 2, g = 1 gives 10 + 10 * 0.75 = 17.5, while g = 3 gives 22.5
    // and is clamped to 20.
    float v = lo + (hi - lo) * (0.5f + g / (2.0f * spread));
    // min then max; written so that a NaN (an infinite draw times an empty
    // range) also lands inside [lo, hi].
    v = v < hi ? v : hi;
    return v > lo ? v : lo;
}

void SubtractiveRandom::seed(int32_t s) {
    // The seeding below never writes entry 34; clearing the table first
    // makes a reseed with the same value repeat its sequence.
    for (int32_t& e : table_) e = 0;
    seed_ = s;
    table_[54] = s;
    uint32_t prev = uint32_t(s), cur = 1;
    for (int k = 0; k < 54; ++k) {
        // 21 and 55 share no factor, so the 54 steps hit different slots: 0, 21, 42, 8 and so on.
        // They receive 1, s - 1, 2 - s, each value being the difference of the two before it.
        table_[(21 * k) % tableSize] = int32_t(cur);
        uint32_t nextValue = prev - cur;
        prev = cur;
        cur = nextValue;
    }
    // The passes work in place and in ascending order: from i = 24 on, the entry subtracted has
    // already been changed in this pass.
    for (int pass = 0; pass < 4; ++pass) {
        for (int i = 0; i < tableSize; ++i)
            table_[i] = int32_t(uint32_t(table_[i]) - uint32_t(table_[(i + 31) % tableSize]));
    }
    index1_ = 0;
    index2_ = 31;
}

float SubtractiveRandom::next(float a, float b) {
    // Both indices step before use and stay 31 apart, so the first draw after seeding combines
    // entries 1 and 32.
    index1_ = (index1_ + 1) % tableSize;
    index2_ = (index2_ + 1) % tableSize;
    uint32_t u = uint32_t(table_[index1_]) - uint32_t(table_[index2_]);
    table_[index1_] = int32_t(u);
    // 2^-32 as a float.
    static constexpr float scale = 1.0f / 4294967296.0f;
    // A u close to 2^32 rounds up to 2^32 as a float, making the fraction exactly 1; belowUpper
    // then keeps b out.
    return belowUpper(a + float(u) * scale * (b - a), a, b);
}
