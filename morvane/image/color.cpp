#include "morvane/image/color.h"

#include <algorithm>

void Color::unpremultiply(Color* color, uint8_t* alpha) {
    const uint32_t a = *alpha;
    if (a == 255) return;
    if (a == 0) {
        *color = Color::black;
        return;
    }
    const uint32_t e = std::max({a, uint32_t(color->r), uint32_t(color->g), uint32_t(color->b)});
    *alpha = uint8_t(e);
    color->b = uint8_t(std::min(255u, color->b * 256u / e));
    color->g = uint8_t(std::min(255u, color->g * 256u / e));
    color->r = uint8_t(std::min(255u, color->r * 256u / e));
    color->a = 255;
}

Vec3 ColorVector::scaleBrightness(const Vec3& c, float a) {
    const float factor = a >= 0.0f ? 1.0f + a : 1.0f / (1.0f - a);
    return clampColor(c * factor);
}

Vec3 ColorVector::clampColor(const Vec3& c) {
    float v[3] = {c.x, c.y, c.z};
    int n = 0;
    float above = 0.0f;
    float below = 0.0f;
    for (float x : v) {
        if (x > 1.0f) {
            ++n;
            above += x - 1.0f;
        } else if (x < 0.0f) {
            ++n;
            below += x;
        }
    }
    if (n == 0) return c;
    if (n < 3) {
        const float e = (above + below) / float(3 - n);
        for (float& x : v) x += e;
    }
    for (float& x : v) x = std::clamp(x, 0.0f, 1.0f);
    return {v[0], v[1], v[2]};
}
