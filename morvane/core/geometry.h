#pragma once
// Small numeric toolkit: a float vector, a rotation matrix with translation
// and two pseudo-random generators. All arithmetic is in 32-bit floats, in
// the written order, so every peer computes the same bits.
#include <cstdint>

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    friend Vec3 operator*(float s, const Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
    Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
    Vec3& operator-=(const Vec3& o) { return *this = *this - o; }
    Vec3& operator*=(float s) { return *this = *this * s; }
    // Component by component, as colours are modulated.
    Vec3 mul(const Vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }

    float dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float length() const;
    // Unit vector in the same direction; a zero-length vector stays zero.
    Vec3 normalized() const;

    friend bool operator==(const Vec3&, const Vec3&) = default;

    // Float colours (red, green, blue in x, y, z): white is the neutral value
    // of every palette adjustment and the default colour of lights.
    static const Vec3 black;
    static const Vec3 white;
    static const Vec3 grey;
    static const Vec3 red;
    static const Vec3 green;
    static const Vec3 blue;
    static const Vec3 yellow;
    static const Vec3 cyan;
    static const Vec3 magenta;
};
inline constexpr Vec3 Vec3::black{0.0f, 0.0f, 0.0f};
inline constexpr Vec3 Vec3::white{1.0f, 1.0f, 1.0f};
inline constexpr Vec3 Vec3::grey{0.5f, 0.5f, 0.5f};
inline constexpr Vec3 Vec3::red{1.0f, 0.0f, 0.0f};
inline constexpr Vec3 Vec3::green{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 Vec3::blue{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 Vec3::yellow{1.0f, 1.0f, 0.0f};
inline constexpr Vec3 Vec3::cyan{0.0f, 1.0f, 1.0f};
inline constexpr Vec3 Vec3::magenta{1.0f, 0.0f, 1.0f};


// Rows 0..2 are the images of the unit axes; a point v maps to
// v.x * row0 + v.y * row1 + v.z * row2 + translation. Operations that build
// a rotation leave the translation alone.
class Matrix3 {
public:
    float m[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 translation;

    Matrix3() = default;
    explicit Matrix3(const Vec3& t) : translation(t) {}

    Vec3 row(int i) const { return {m[3 * i], m[3 * i + 1], m[3 * i + 2]}; }
    void setRow(int i, const Vec3& v) {
        m[3 * i] = v.x;
        m[3 * i + 1] = v.y;
        m[3 * i + 2] = v.z;
    }

    // Unit rows and the given translation.
    void setIdentity(const Vec3& t = Vec3());

    Vec3 transform(const Vec3& v) const;
    Vec3 inverseTransform(const Vec3& v) const;
    Vec3 rotate(const Vec3& v) const;
    Vec3 inverseRotate(const Vec3& v) const;

    // set...: replace the rows by a rotation about one axis.
    // rotate...: turn the present rows about that axis; angle 0 is a no-op.
    void setRotationX(float a);
    void setRotationY(float a);
    void setRotationZ(float a);
    void rotateX(float a);
    void rotateY(float a);
    void rotateZ(float a);

    // Rotation from the angles (a, b, c) about x, y and z.
    void fromEuler(const Vec3& angles);
    void fromAxisAngle(const Vec3& axis, float angle);
    // Row 2 along forward, row 0 along up x forward, row 1 completing the
    // frame; degenerate directions give zero rows.
    void lookAtUp(const Vec3& forward, const Vec3& up);
    void lookAt(const Vec3& forward) { lookAtUp(forward, Vec3(0.0f, 1.0f, 0.0f)); }

    // Diagonal rows; the translation is kept.
    void scale(float s);
    void scale(const Vec3& s);
    void scaleRows(const Vec3& s);
    Matrix3& operator*=(float f);

    friend bool operator==(const Matrix3&, const Matrix3&) = default;
};

// Linear congruential generator for game rolls.
class Random {
public:
    // Step factor: the float nearest 0.000030518, a hair above 1/32768, so
    // the largest draw 32767 still gives a fraction below 1.
    static constexpr float factor = 0.000030518f;

    explicit Random(uint32_t seed = 0) : seed_(seed) {}
    void setSeed(uint32_t seed) { seed_ = seed; }
    uint32_t seed() const { return seed_; }

    // A float in [a, b).
    float uniform(float a, float b);
    // Bell-shaped around the middle of [lo, hi] with standard deviation
    // (hi - lo) / (2 * spread), clamped into [lo, hi].
    float gaussian(float lo, float hi, float spread);
    // Standard normal sample, unclamped (infinite when the first draw is 0).
    float gaussianRaw();
    // One step: the next 15-bit value, bits 16 to 30 of the new state. Game
    // rules that want a whole number take it modulo their range.
    uint32_t draw();

private:
    uint32_t seed_;
};

// Subtractive generator (55 entries, step 21, lag 31).
class SubtractiveRandom {
public:
    static constexpr int tableSize = 55;

    SubtractiveRandom() = default;
    explicit SubtractiveRandom(int32_t s) { seed(s); }

    void seed(int32_t s);
    // A float in [a, b).
    float next(float a, float b);

private:
    int32_t seed_ = 0;
    int32_t table_[tableSize] = {};
    int32_t index1_ = 0;
    int32_t index2_ = 31;
};
