// The "marks" family. Pictures are drawn with integer geometry only:
// ellipses by their squared, scaled distance, splashes from a seeded hash.
#include "tools/demo_data/marks.h"

#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "morvane/sprite/sprite_data.h"
#include "tools/demo_data/families.h"
#include "tools/demo_map.h"
#include "tools/sprite_file.h"

namespace demo_data {

namespace marks {

namespace {

using demo_map::rgb;

enum class Look { ring, bulb, squirt, pool };

Look lookOf(const std::string& file) {
    if (file == "sprites/misc/circle.spr") return Look::ring;
    if (file == "sprites/misc/light.spr") return Look::bulb;
    if (file == "sprites/impactfx/bloodsquirt.spr") return Look::squirt;
    return Look::pool;
}

uint32_t hash(int32_t a, int32_t b, uint32_t seed) {
    uint32_t h = seed ^ (uint32_t(a) * 0x9E3779B1u) ^ (uint32_t(b) * 0x85EBCA77u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return h;
}

// Inside an ellipse of half-axes (a, b) around (cx, cy), the point given in
// doubled pixel coordinates (pixel centres): the distance squared, scaled
// so the rim is 1 << 16.
int64_t ellipse(int32_t x2, int32_t y2, int32_t cx2, int32_t cy2, int32_t a, int32_t b) {
    const int64_t dx = x2 - cx2, dy = y2 - cy2;
    return (dx * dx * b * b + dy * dy * a * a) * 65536 / (int64_t(4) * a * a * b * b);
}

struct Picture {
    int32_t w, h;
    Color colour;
};

Picture pictureOf(Look look, int32_t frame) {
    switch (look) {
    // Inside the 10 pixels the map redraws around a selected entity's
    // picture, for any body at least 18 pixels wide standing on its origin.
    case Look::ring: return {ringWidth, ringHeight, rgb(230, 230, 230)};
    case Look::bulb: return {12, 16, rgb(250, 220, 90)};
    case Look::squirt: return {16 + frame * 4, 16 + frame * 4, rgb(170, 20, 20)};
    case Look::pool: return {12 + frame * 5, 6 + frame * 5 / 2, rgb(120, 10, 12)};
    }
    return {1, 1, Color{}};
}

// Coverage 0..255 and shade 0..15 of a pixel of a mark's frame.
void pixel(Look look, int32_t frame, int32_t w, int32_t h, int32_t x, int32_t y, uint32_t seed, int32_t& cover,
           int32_t& shade) {
    const int32_t x2 = 2 * x + 1, y2 = 2 * y + 1;
    cover = 0;
    shade = 0;
    switch (look) {
    case Look::ring: {
        const int64_t outer = ellipse(x2, y2, w, h, w / 2, h / 2);
        const int64_t inner = ellipse(x2, y2, w, h, w / 2 - 3, h / 2 - 2);
        if (outer <= 65536 && inner > 65536) {
            cover = 255;
            shade = 15 - int32_t(((outer - 65536) < 0 ? 65536 - outer : outer - 65536) * 6 / 65536);
        }
        break;
    }
    case Look::bulb: {
        const int64_t glass = ellipse(x2, y2, w, 12, w / 2, 6);
        if (glass <= 65536) {
            cover = 255;
            shade = 15 - int32_t(glass * 8 / 65536);
        } else if (y >= 12 && x >= 3 && x < w - 3) {
            cover = 255;
            shade = (y & 1) ? 4 : 7;
        }
        break;
    }
    case Look::squirt: {
        // Drops flung out from the centre, fewer and further each frame.
        const int32_t cells = 4;
        const int32_t cx = x / cells, cy = y / cells;
        const uint32_t r = hash(cx, cy, seed + uint32_t(frame));
        const int32_t dx = x2 - w, dy = y2 - h;
        const int64_t d2 = int64_t(dx) * dx + int64_t(dy) * dy;
        const int64_t reach = int64_t(w) * w;
        if (d2 < reach && (r & 7) < uint32_t(7 - frame)) {
            const int32_t px = cx * cells + int32_t(r >> 8) % cells, py = cy * cells + int32_t(r >> 12) % cells;
            if ((x - px) * (x - px) + (y - py) * (y - py) <= 2) {
                cover = 255;
                shade = 8 + int32_t((r >> 16) % 8);
            }
        }
        break;
    }
    case Look::pool: {
        // A wobbly rim: the ellipse's reach varies by a hashed angle sector.
        const int64_t e = ellipse(x2, y2, w, h, w / 2, h / 2);
        const int32_t sector = (x2 < w ? 0 : 2) + (y2 < h ? 0 : 1);
        const int64_t rim = 65536 - int64_t(hash(sector, frame, seed) % 8192);
        if (e <= rim) {
            cover = e > rim * 7 / 8 ? 160 : 230;
            shade = 6 + int32_t((rim - e) * 8 / rim);
        }
        break;
    }
    }
}

}  // namespace

const std::vector<Mark>& markList() {
    static const std::vector<Mark> list = {
        {"sprites/misc/circle.spr", 1, 1, {0}},
        {"sprites/misc/light.spr", 1, 1, {0}},
        {"sprites/impactfx/bloodsquirt.spr", 6, 8, {-3, 60, 0, 1, 2, 3, 4, 5}},
        // A pool shows one frame, 3 to 8, chosen when it is spilled, and
        // counts down to nothing as it dries.
        {"sprites/impactfx/Blood Pool.spr", 10, 8, {0}},
    };
    return list;
}

std::string markBytes(const Mark& m, uint32_t seed) {
    const Look look = lookOf(m.file);
    RefPtr<Sprite> sprite(new Sprite(String(m.file)));
    sprite->setBound(look == Look::ring ? 8 : 4, look == Look::bulb ? 4 : 1, look == Look::ring ? 8 : 4);
    sprite->setOrigin(Point{0, 0});
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    set->setFrameCount(uint32_t(m.frames), uint32_t(m.directions));
    const Picture first = pictureOf(look, 0);
    const std::vector<Color> shades = demo_map::shades(first.colour);
    set->palette(0)->setColors(shades);
    for (int32_t f = 0; f < m.frames; ++f) {
        const Picture p = pictureOf(look, f);
        RefPtr<ImageZAR> image = demo_map::picture(
            p.w, p.h, shades,
            [&](int32_t x, int32_t y) {
                int32_t c = 0, s = 0;
                pixel(look, f, p.w, p.h, x, y, seed, c, s);
                return c;
            },
            [&](int32_t x, int32_t y) {
                int32_t c = 0, s = 0;
                pixel(look, f, p.w, p.h, x, y, seed, c, s);
                return s < 0 ? 0 : s > 15 ? 15 : s;
            });
        image->setPalette(set->palette(0));
        // Centred on the entity's foot; the bulb stands on it. The ring is
        // drawn as the selection marker, at the foot less the sprite's
        // origin with its picture's top left there, so its origin is its
        // middle and its rectangle starts at 0 (drawn as an entity it lands
        // in the same place).
        int32_t left = -p.w / 2, top = look == Look::bulb ? -p.h : -p.h / 2;
        if (look == Look::ring) {
            sprite->setOrigin(Point{-left, -top});
            left = top = 0;
        }
        for (int32_t d = 0; d < m.directions; ++d) {
            SpriteFrame* frame = set->frame(f, d);
            frame->extents = Rect{left, top, left + p.w, top + p.h};
            frame->setLayer(0, image.get(), 0, 0);
        }
    }
    sprite->appendAnimationSet(set.get());
    for (size_t i = 0; i < m.program.size(); ++i) sprite->setStep(String("default"), int32_t(i), m.program[i], 0);
    return sprite_file::bytes(*sprite);
}

}  // namespace marks

void markJobs(std::vector<Job>& jobs) {
    for (const marks::Mark& m : marks::markList()) {
        const std::string file = m.file;
        jobs.push_back({file.substr(0, file.size() - 4), [m, file](JobContext& c) {
                            c.setCurrentFile(file);
                            c.bytes(file, marks::markBytes(m, seedOf(c.jobName())));
                        }});
    }
}

}  // namespace demo_data
