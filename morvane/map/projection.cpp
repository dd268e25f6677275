/*
 * Converts ground positions to isometric screen pixels and back with one shared set of factors and
 * offsets. Changing the factors or the origin recomputes the offsets, which the forward methods
 * add and the inverse ones take away before solving. Forward methods returning a Point truncate,
 * while those returning a Vec3 keep the fractions.
 */
#include "morvane/map/projection.h"

#include <algorithm>

Projection& Projection::shared() {
    static Projection instance;
    return instance;
}

void Projection::reset() {
    // The origin is cleared before init, because init projects whatever origin it finds.
    origin = Vec3(0.0f, 0.0f, 0.0f);
    init(7.5f, 3);
    setOrigin(Vec3(0.0f, 0.0f, 0.0f));
}

void Projection::init(float a_, int32_t b_) {
    a = a_;
    b = b_;
    negHalfInvB = -1.0f / static_cast<float>(2 * b);
    negEighthInvB = -1.0f / static_cast<float>(8 * b);
    fourA = 4.0f * a;
    fourB = static_cast<float>(4 * b);
    // The offsets depend on the factors, so the same origin is projected again.
    setOrigin(origin);
}

void Projection::setOrigin(const Vec3& world) {
    origin = world;
    // worldToScreen adds the offsets, so the old ones must be zero while the new origin is
    // measured.
    offsetX = 0;
    offsetY = 0;
    Point p = worldToScreen(origin);
    // Negate in 64 bits: the clamped minimum would overflow.
    offsetX = clampToInt32(-int64_t(p.x)) & ~1;
    // Clearing the low bit rounds down for negatives too: a projection of 5 gives -5, then -6,
    // putting the origin at -1.
    offsetY = clampToInt32(-int64_t(p.y)) & ~1;
}

Point Projection::worldToScreen(const Vec3& world) const {
    float A = -(world.x * fourB);
    float C = -(world.y * fourA);
    float B = -(world.z * fourB);
    float sx = 2.0f * B - 2.0f * A;
    float sy = (B + C) + A;
    return {clampToInt32(int64_t(truncToInt32(sx)) + offsetX), clampToInt32(int64_t(truncToInt32(sy)) + offsetY)};
}

Point Projection::worldToScreenFine(const Integer3& map) const {
    // The integer products are taken in 64 bits so that far-off boxes read
    // from data cannot overflow.
    float A = static_cast<float>(-(int64_t(map.x) * b));
    float B = static_cast<float>(-(int64_t(map.z) * b));
    float C = -(static_cast<float>(map.y) * a);
    float sx = 2.0f * B - 2.0f * A;
    float sy = (B + C) + A;
    return {clampToInt32(int64_t(truncToInt32(sx)) + offsetX), clampToInt32(int64_t(truncToInt32(sy)) + offsetY)};
}

Vec3 Projection::projectPoint(const Vec3& world) const {
    float A = -(world.x * fourB);
    float B = -(world.z * fourB);
    float x = (static_cast<float>(offsetX) + 2.0f * B) - 2.0f * A;
    float y = A + ((static_cast<float>(offsetY) - world.y * fourA) + B);
    return Vec3(x, y, 0.0f);
}

Vec3 Projection::projectFine(const Vec3& map) const {
    float fb = static_cast<float>(b);
    float A = -(fb * map.x);
    float B = -(fb * map.z);
    float x = (static_cast<float>(offsetX) + 2.0f * B) - 2.0f * A;
    float y = ((static_cast<float>(offsetY) - map.y * a) + B) + A;
    return Vec3(x, y, 0.0f);
}

Integer3 Projection::screenToWorld(const Point& screen, int32_t height) const {
    int64_t dx = int64_t(screen.x) - offsetX;
    int64_t dy = int64_t(screen.y) - offsetY;
    // The height term is a float product; the rest is taken in double and the
    // result rounded to float.
    float h = static_cast<float>(height) * a;
    // The sum cancels height and z, leaving -2b times x. With a = 7.5, b = 3, zero offsets and
    // height 0, pixel (24, -12) gives -24, so x = 4 and z = 4 - 24 / 6 = 0.
    float t = static_cast<float>((double(h) - double(dx) * 0.5 + double(dy)) * double(negHalfInvB));
    float z = t - static_cast<float>(dx) / static_cast<float>(2 * b);
    return {truncToInt32(t), height, truncToInt32(z)};
}

Vec3 Projection::screenToWorldFloat(const Point& screen, float height) const {
    int64_t dx = int64_t(screen.x) - offsetX;
    int64_t dy = int64_t(screen.y) - offsetY;
    float h = height * a * 4.0f;
    float t = static_cast<float>((double(h) - double(dx) * 0.5 + double(dy)) * double(negEighthInvB));
    float z = t - static_cast<float>(dx) / static_cast<float>(8 * b);
    return Vec3(t, height, z);
}

Vec3 Projection::cameraWithin(const Vec3& camera, float x0, float z0, float x1, float z1) {
    // std::clamp needs its low bound not above its high one, hence the min and max.
    return Vec3(std::clamp(camera.x, std::min(x0, x1), std::max(x0, x1)), camera.y,
                std::clamp(camera.z, std::min(z0, z1), std::max(z0, z1)));
}
