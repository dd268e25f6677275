// Items, effects and objects. Item pictures are flat drawings of shapes in
// thousandths of the picture; effects and objects are small 3D scenes of
// capsules and boxes turned to their directions and projected as the map
// projects, all in integers, filled back to front into a canvas of layer
// and shade per pixel (body::putFrame makes the frame of it).
#include "tools/demo_data/world_sprites.h"

#include <algorithm>

#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "morvane/sprite/sprite_data.h"
#include "tools/demo_data/body.h"
#include "tools/demo_data/families.h"
#include "tools/demo_data/sprite_names.h"
#include "tools/demo_map.h"
#include "tools/sprite_file.h"

namespace demo_data {

namespace world_sprites {

namespace {

namespace n = sprite_names;
using demo_map::rgb;

// Mixes two numbers and a seed into 32 bits with wrapping unsigned arithmetic, so the same input
// gives the same picture on every machine. Callers cut several independent-looking values out of
// one result by shifting it, as burst does with r, r >> 9, r >> 20 and r >> 24.
uint32_t hash(int32_t a, int32_t b, uint32_t seed) {
    uint32_t h = seed ^ (uint32_t(a) * 0x9E3779B1u) ^ (uint32_t(b) * 0x85EBCA77u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return h;
}

// sin of 0..90 degrees, times 1024.
int32_t sinDeg(int32_t a) {
    // One entry for each ten degrees; 25 degrees gives 350 + (512 - 350) * 5 / 10 = 431.
    static constexpr int16_t t[10] = {0, 178, 350, 512, 658, 784, 887, 962, 1008, 1024};
    // The remainder keeps the sign of a negative angle, so -30 stays -30 here and the next line
    // lifts it to 330, which folds to -q(30) = -512.
    a %= 360;
    if (a < 0) a += 360;
    auto q = [&](int32_t d) {  // 0..90, by tens with a straight line between
        const int32_t i = d / 10, r = d % 10;
        // At 90 the entry t[i + 1] would lie past the table's end, so the top value is given
        // directly.
        return i >= 9 ? 1024 : t[i] + (t[i + 1] - t[i]) * r / 10;
    };
    // The other three quarters are mirrored onto the first: 150 reads q(30) = 512 and 200 reads
    // -q(20) = -350.
    if (a <= 90) return q(a);
    if (a <= 180) return q(180 - a);
    if (a <= 270) return -q(a - 180);
    return -q(360 - a);
}
// A quarter turn ahead of the sine: 60 becomes 150 and gives 512. The sum may pass 360, which
// sinDeg wraps.
int32_t cosDeg(int32_t a) { return sinDeg(a + 90); }

// A canvas of layer + 1 and shade per pixel.
struct Canvas {
    // left and top are the scene coordinates of the first pixel, often negative, as sprites are
    // drawn around their origin.
    int32_t left, top, w, h;
    // A layer byte of 0 means nothing was drawn there, which is why layers are stored one higher
    // and why the arrays must start zeroed.
    std::vector<uint8_t> layer, shade;
    Canvas(int32_t l, int32_t t, int32_t width, int32_t height)
        : left(l), top(t), w(width), h(height), layer(size_t(width) * size_t(height)), shade(layer.size()) {}
    // The later pixel wins without any depth test, so callers have to draw from back to front.
    // Points outside the canvas are dropped silently.
    void put(int32_t x, int32_t y, int32_t l, int32_t s) {
        x -= left, y -= top;
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        layer[size_t(y) * size_t(w) + size_t(x)] = uint8_t(l + 1);
        // Callers add light to a base shade without checking the range; 14 + 3 is held at 15 here
        // instead of running past the 16 shades.
        shade[size_t(y) * size_t(w) + size_t(x)] = uint8_t(std::clamp(s, 0, 15));
    }
};

// ------------------------------------------------------------ flat shapes

// A shape in thousandths of the picture.
struct Shape {
    enum Type { rect, ellipse, bar } type;
    // The same four numbers mean different things by type: for an ellipse x1 and y1 are radii, not
    // a second corner.
    int32_t x0, y0, x1, y1;  // rect corners, ellipse centre and radii, bar ends
    int32_t radius;          // a bar's half thickness
    int32_t shade;
};

// Tests each pixel of the canvas against the shape and writes the hits to layer 0. The canvas must
// start at 0, 0, because pixels are counted from 0 while put takes off left and top.
void paint(Canvas& c, const Shape& s) {
    const int32_t W = c.w, H = c.h;
    auto px = [&](int32_t v) { return v * W / 1000; };
    auto py = [&](int32_t v) { return v * H / 1000; };
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            // The pixel's centre in thousandths.
            const int32_t u = (2 * x + 1) * 500 / W, v = (2 * y + 1) * 500 / H;
            int32_t light = 0;
            bool in = false;
            switch (s.type) {
                case Shape::rect:
                    in = u >= s.x0 && u < s.x1 && v >= s.y0 && v < s.y1;
                    // The top quarter is two shades lighter and the bottom fifth two darker. A box
                    // from 250 to 900 of shade 8 gets 10 down to 412, 8 in the middle and 6 beyond
                    // 770.
                    if (in) light = v - s.y0 < (s.y1 - s.y0) / 4 ? 2 : s.y1 - v < (s.y1 - s.y0) / 5 ? -2 : 0;
                    break;
                case Shape::ellipse: {
                    // Radii are kept at 1 or more because they divide below. The products need 64
                    // bits: with values near 1000 they reach 10 to the 12th.
                    const int64_t dx = u - s.x0, dy = v - s.y0, rx = std::max(s.x1, 1), ry = std::max(s.y1, 1);
                    in = dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry;
                    // Light falls from the upper left: the left edge gains 3, the upper left slope
                    // about 4, and the opposite sides lose as much.
                    if (in) light = int32_t((-dx * 3 / rx) + (-dy * 3 / ry));
                    break;
                }
                case Shape::bar: {
                    // In pixels, so a bar is round whatever the picture's shape.
                    const int64_t ax = px(s.x0), ay = py(s.y0), bx = px(s.x1), by = py(s.y1);
                    // Everything here is in half pixels, so that a pixel's centre, 2x + 1, is a
                    // whole number.
                    const int64_t cx = 2 * x + 1, cy = 2 * y + 1;
                    const int64_t abx = 2 * (bx - ax), aby = 2 * (by - ay), l2 = abx * abx + aby * aby;
                    // Starts at the bar's first end. A bar whose ends fall on one point keeps it
                    // and comes out as a disc, without a division by zero.
                    int64_t qx = 2 * ax, qy = 2 * ay;
                    if (l2 > 0) {
                        // How far along the bar the nearest point lies, scaled by l2 and held
                        // between the ends; the clamp is what rounds both tips.
                        const int64_t t = std::clamp<int64_t>((cx - 2 * ax) * abx + (cy - 2 * ay) * aby, 0, l2);
                        qx += abx * t / l2, qy += aby * t / l2;
                    }
                    // The half thickness is in thousandths of the height, in half pixels like the
                    // rest: 110 in a picture 34 high gives 7, or 3.5 pixels. At least 1, so a thin
                    // bar in a small picture does not vanish and r can divide.
                    const int64_t r = std::max<int64_t>(1, 2 * int64_t(s.radius) * H / 1000);
                    const int64_t dx = cx - qx, dy = cy - qy;
                    in = dx * dx + dy * dy <= r * r;
                    if (in) light = int32_t(-(dx + dy) * 3 / r);
                    break;
                }
            }
            if (in) c.put(x, y, 0, s.shade + light);
        }
}

// Takes two opposite corners; the right and lower edges are excluded, so rectangles that share an
// edge do not overlap.
Shape R(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t shade) {
    return {Shape::rect, x0, y0, x1, y1, 0, shade};
}
// Takes the centre and then the two radii, unlike R, which takes corners.
Shape E(int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t shade) {
    return {Shape::ellipse, cx, cy, rx, ry, 0, shade};
}
// Takes both ends, then the half thickness before the shade.
Shape B(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, int32_t shade) {
    return {Shape::bar, x0, y0, x1, y1, r, shade};
}

struct ItemLook {
    const char* file;
    Color colour;
    // 300 means three times as wide as high. drawItem fits this shape into each picture's size.
    int32_t aspect;  // width per 100 of height
    // Painted in list order, each over the ones before, so details must follow the body they sit
    // on.
    std::vector<Shape> shapes;
};

// Each row gives the file, the colour, the aspect and the shapes. Nothing can be erased once
// painted, so an opening is a dark shape on top: the key's ring is an ellipse of shade 11 with a
// smaller one of shade 0 over it.
const std::vector<ItemLook>& itemLooks() {
    const Color gun = rgb(120, 125, 130), wood = rgb(140, 95, 55), olive = rgb(110, 120, 80), red = rgb(170, 50, 40),
                steel = rgb(170, 175, 185), leather = rgb(140, 90, 55),
                cyan = rgb(80, 160, 170), white = rgb(210, 210, 200);
    static const std::vector<ItemLook> list = {
        {n::pistol, gun, 180, {R(100, 250, 820, 470, 9), B(280, 450, 200, 880, 110, 7), E(430, 560, 80, 90, 5)}},
        {n::smg,
         gun,
         220,
         {R(120, 300, 760, 520, 9), R(760, 360, 980, 440, 7), R(420, 520, 520, 900, 6), B(260, 520, 200, 820, 80, 7),
          R(0, 320, 130, 460, 6)}},
        {n::rifle,
         wood,
         300,
         {B(30, 560, 260, 420, 120, 8), R(260, 360, 700, 500, 10), R(700, 400, 1000, 460, 6), R(460, 500, 530, 760, 5),
          B(330, 500, 290, 780, 60, 7)}},
        {n::heavyGun,
         olive,
         260,
         {R(80, 280, 720, 600, 9), E(420, 720, 150, 200, 7), R(720, 360, 1000, 480, 6), R(0, 320, 90, 560, 7),
          B(250, 600, 220, 900, 70, 6)}},
        {n::knife, steel, 280, {B(380, 500, 980, 460, 60, 12), B(30, 520, 330, 520, 100, 5), R(320, 350, 380, 680, 7)}},
        {n::club, wood, 300, {B(60, 560, 960, 420, 150, 9), B(20, 580, 260, 540, 100, 6)}},
        {n::spear, wood, 400, {B(0, 520, 820, 480, 40, 8), E(900, 470, 100, 110, 12)}},
        {n::fragGrenade, olive, 110, {E(500, 580, 320, 380, 9), R(420, 120, 700, 220, 7), E(300, 170, 90, 90, 5)}},
        {n::fireGrenade, red, 100, {R(300, 250, 700, 950, 9), R(350, 120, 650, 250, 6), R(300, 500, 700, 580, 13)}},
        {n::rocketLauncher,
         olive,
         330,
         {R(0, 330, 1000, 620, 9), R(380, 620, 450, 900, 6), R(500, 150, 640, 330, 7), E(0, 475, 50, 145, 4)}},
        {n::ammoSmall, olive, 150, {R(100, 250, 900, 900, 8), R(100, 250, 900, 400, 11), R(380, 500, 620, 760, 13)}},
        {n::ammoRifle, olive, 180, {R(60, 300, 940, 900, 8), R(60, 300, 940, 420, 11), R(300, 520, 700, 720, 13)}},
        {n::ammoHeavy, gun, 220, {R(60, 200, 940, 920, 7), R(60, 200, 940, 330, 10), R(150, 420, 850, 520, 12)}},
        {n::ammoRocket, olive, 300, {B(80, 500, 800, 500, 170, 9), E(860, 500, 120, 170, 11), R(40, 330, 120, 670, 6)}},
        {n::ammoCell, cyan, 130, {R(250, 150, 750, 920, 9), R(350, 60, 650, 160, 12), R(250, 450, 750, 520, 13)}},
        {n::armourLeather,
         leather,
         110,
         {R(250, 200, 750, 950, 9), E(250, 250, 150, 130, 8), E(750, 250, 150, 130, 8), R(250, 620, 750, 700, 5)}},
        {n::armourMetal,
         steel,
         110,
         {R(250, 200, 750, 950, 10), E(250, 250, 170, 150, 12), E(750, 250, 170, 150, 12), R(300, 420, 700, 480, 6)}},
        {n::armourPower,
         olive,
         110,
         {R(200, 180, 800, 960, 10), E(200, 230, 200, 180, 12), E(800, 230, 200, 180, 12), R(380, 300, 620, 520, 13)}},
        {n::armourSkarn,
         gun,
         120,
         {R(150, 150, 850, 960, 9), E(150, 200, 180, 160, 11), E(850, 200, 180, 160, 11), R(150, 560, 850, 640, 5)}},
        {n::chemStim, white, 250, {B(150, 500, 800, 500, 120, 11), R(800, 470, 980, 530, 6), R(60, 350, 150, 650, 8)}},
        {n::chemPills, white, 100, {R(280, 300, 720, 950, 11), R(250, 120, 750, 300, 6), R(280, 520, 720, 700, 4)}},
        {n::chemInjector,
         red,
         220,
         {B(100, 500, 750, 500, 150, 10), R(750, 460, 980, 540, 7), R(350, 400, 450, 600, 13)}},
        {n::kitMedical, white, 150, {R(100, 200, 900, 950, 11), R(430, 350, 570, 800, 2), R(300, 510, 700, 640, 2)}},
        {n::kitRepair, red, 160, {R(80, 300, 920, 950, 9), R(350, 120, 650, 300, 6), R(80, 560, 920, 620, 5)}},
        {n::lockPick,
         steel,
         250,
         {B(80, 400, 900, 400, 40, 12), B(80, 600, 850, 620, 40, 11), R(50, 300, 200, 700, 6)}},
        {n::lockPickElectronic,
         gun,
         180,
         {R(100, 300, 700, 900, 8), R(200, 400, 600, 600, 13), B(700, 500, 980, 300, 30, 11)}},
        {n::key,
         steel,
         220,
         {E(220, 500, 200, 300, 11), E(220, 500, 90, 140, 0), R(400, 440, 950, 560, 10), R(780, 560, 840, 700, 9),
          R(880, 560, 940, 660, 9)}},
        {n::book, leather, 130, {R(100, 100, 900, 950, 8), R(100, 100, 220, 950, 5), R(860, 140, 900, 920, 14)}},
        {n::geiger,
         rgb(200, 170, 60),
         160,
         {R(100, 250, 750, 950, 9), E(430, 550, 200, 200, 14), B(750, 500, 980, 200, 50, 6)}},
        {n::lorecube, cyan, 100, {E(500, 500, 450, 450, 10), E(500, 500, 150, 150, 3), E(380, 380, 80, 80, 14)}},
        {n::mine, olive, 200, {E(500, 650, 450, 250, 8), E(500, 480, 150, 120, 11), R(470, 280, 530, 420, 6)}},
        {n::timedCharge, red, 160, {R(100, 250, 900, 900, 9), R(300, 350, 700, 550, 2), B(700, 250, 900, 80, 30, 7)}},
        {n::trapTrigger,
         gun,
         200,
         {R(100, 550, 900, 850, 8), E(500, 500, 150, 120, 12), B(900, 700, 1000, 300, 25, 6)}},
        {n::junk,
         rgb(130, 120, 100),
         150,
         {E(350, 600, 250, 300, 8), R(450, 350, 900, 800, 10), B(100, 200, 600, 150, 50, 6)}},
    };
    return list;
}

// The picture of an item w x h (aspect kept, centred) into canvas c.
void drawItem(const ItemLook& look, Canvas& c) {
    // Fits the width first. A spear of aspect 400 in 44 x 22 becomes 44 x 11 and is set 5 pixels
    // down by the centring below.
    int32_t w = c.w, h = c.w * 100 / look.aspect;
    // When the height does not fit, it decides instead: a pistol of aspect 180 would be 24 high in
    // 44 x 22, so it becomes 39 x 22.
    if (h > c.h) h = c.h, w = std::min(c.w, c.h * look.aspect / 100);
    // Drawn on a canvas of its own because shapes are in thousandths of the fitted picture, not of
    // the whole frame.
    Canvas inner(0, 0, std::max(w, 1), std::max(h, 1));
    for (const Shape& s : look.shapes) paint(inner, s);
    const int32_t ox = (c.w - w) / 2, oy = (c.h - h) / 2;
    for (int32_t y = 0; y < inner.h; ++y)
        for (int32_t x = 0; x < inner.w; ++x) {
            const size_t at = size_t(y) * size_t(inner.w) + size_t(x);
            // Unpainted pixels are skipped, so the frame's empty borders keep layer 0. The offsets
            // add left and top because put takes scene coordinates.
            if (inner.layer[at]) c.put(c.left + ox + x, c.top + oy + y, 0, inner.shade[at]);
        }
}

// Sixteen steps from 25 to 110 percent of the colour, darkest first: shade 8 is 70 percent and the
// colour itself falls between 13 and 14. The top steps overshoot, so a channel of 235 would reach
// 258 and is held at 255.
std::vector<Color> shadesOf(Color c) {
    std::vector<Color> out;
    for (int32_t i = 0; i < 16; ++i) {
        const int32_t m = 25 + i * 85 / 15;
        auto ch = [&](uint8_t v) { return uint8_t(std::min(255, v * m / 100)); };
        out.push_back(Color{ch(c.b), ch(c.g), ch(c.r), 255});
    }
    return out;
}

// Makes the three pictures from one list of shapes, each drawn anew at its own size and not scaled
// from another. No seed is taken, as nothing in an item is random.
std::string itemBytes(const ItemLook& look) {
    RefPtr<Sprite> sprite(new Sprite(String(look.file)));
    sprite->setBound(4, 1, 4);
    sprite->setOrigin(Point{0, 0});
    // Set 0 lies on the map in the item's colours; sets 1 and 2 are the
    // inventory pictures in greys the widget's colour tints.
    const struct {
        const char* sequence;
        int32_t w, h;
    } pictures[3] = {{"default", 44, 22},
                     {"guibig", world_sprites::guiBigWidth, world_sprites::guiBigHeight},
                     {"guismall", 64, 34}};
    for (int32_t s = 0; s < 3; ++s) {
        RefPtr<SpriteAnimation> set(new SpriteAnimation);
        set->setFrameCount(1, 1);
        // paint writes layer 0 alone, so this palette colours the whole picture; the other three
        // are filled but no pixel uses them.
        set->palette(0)->setColors(shadesOf(s == 0 ? look.colour : rgb(235, 235, 235)));
        for (int l = 1; l < 4; ++l) set->palette(l)->setColors(shadesOf(look.colour));
        const int32_t w = pictures[s].w, h = pictures[s].h;
        // The map picture lies around the origin, two pixels raised: for 44 x 22 it covers y from
        // -13 to 8. The inventory pictures stand on the origin instead, with y running from -h to
        // -1.
        Canvas c(-w / 2, s == 0 ? -h / 2 - 2 : -h, w, h);
        drawItem(look, c);
        body::putFrame(*set, 0, 0, c.left, c.top, c.w, c.h, c.layer, c.shade);
        sprite->appendAnimationSet(set.get());
        // The set's number is its place in the order of appending, so the append and this step
        // must keep the same count.
        sprite->setStep(String(pictures[s].sequence), 0, 0, uint16_t(s));
    }
    return sprite_file::bytes(*sprite);
}

// ------------------------------------------------------------ 3D scenes

// A point of the scene in 1/16 map unit: x, y (up), z.
struct P3 {
    int32_t x, y, z;
};

// A part: a capsule, or a box given by its low corner and sizes, turned
// about the y axis by `turn` degrees around `pivot`, then tipped over about
// its low x edge by `tip` degrees.
struct Part3 {
    enum Type { capsule, box } type;
    // For a box b is a size, not a second corner, so its far corner is a + b.
    P3 a, b;  // capsule ends; box low corner and sizes
    // In 1/16 map unit like the points; a box leaves it 0.
    int32_t radius;
    int8_t layer;
    int8_t shade;
    // Turn, pivot and tip act on boxes alone. A capsule's ends must be given already turned.
    int32_t turn = 0;
    P3 pivot{0, 0, 0};
    int32_t tip = 0;
};

// Both ends may be the same point, which draws a ball.
Part3 cap(P3 a, P3 b, int32_t r, int8_t layer, int8_t shade) { return {Part3::capsule, a, b, r, layer, shade}; }
// Without a pivot the box turns about the scene's origin and not its own middle, so a turned box
// away from the origin also moves round it.
Part3 box(P3 low, P3 size, int8_t layer, int8_t shade, int32_t turn = 0, P3 pivot = {0, 0, 0}) {
    Part3 p{Part3::box, low, size, 0, layer, shade};
    p.turn = turn;
    p.pivot = pivot;
    return p;
}

// A positive angle carries +z toward +x: the point (0, 0, 16) turned by 90 lands on (16, 0, 0).
// The division by 1024 takes the sine table's scale out again.
P3 turnY(P3 p, int32_t deg, P3 pivot) {
    const int32_t s = sinDeg(deg), c = cosDeg(deg);
    const int32_t x = p.x - pivot.x, z = p.z - pivot.z;
    return {pivot.x + (x * c + z * s) / 1024, p.y, pivot.z + (z * c - x * s) / 1024};
}
// A positive angle tips what stands upright toward +z: a point 16 above the pivot ends 16 beyond
// it at 90 degrees. Negative angles tip toward -z.
P3 tipX(P3 p, int32_t deg, P3 pivot) {
    const int32_t s = sinDeg(deg), c = cosDeg(deg);
    const int32_t y = p.y - pivot.y, z = p.z - pivot.z;
    return {p.x, pivot.y + (y * c - z * s) / 1024, pivot.z + (z * c + y * s) / 1024};
}

// Screen point in 1/16 pixel of a scene point seen from direction dir.
struct S2 {
    int64_t x, y;
};
// One map unit along x goes 6 pixels right and 3 up, one along z 6 left and 3 up, and one of
// height 7.5 up. A door 256 sixteenths high is thus 120 pixels tall.
S2 project(P3 p, int32_t dir) {
    const P3 q = turnY(p, dir * 45, {0, 0, 0});
    return {6 * (q.x - q.z), -3 * (q.x + q.z) - 15 * q.y / 2};
}
// Larger is farther away, as points with a greater x + z lie higher on the screen. Height counts
// slightly toward the viewer, so of two things at one spot the upper is drawn later.
int64_t depthOf(P3 p, int32_t dir) {
    const P3 q = turnY(p, dir * 45, {0, 0, 0});
    return int64_t(q.x) + q.z - q.y / 8;
}

// Fills a convex polygon (screen points in 1/16 pixel).
void fillPolygon(Canvas& c, const std::vector<S2>& poly, int32_t layer, int32_t shade, bool grain, uint32_t seed) {
    // The extents start reversed so that the first corner sets all four.
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const S2& p : poly)
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    for (int64_t py = (y0 >> 4) - 1; py <= (y1 >> 4) + 1; ++py)
        for (int64_t px = (x0 >> 4) - 1; px <= (x1 >> 4) + 1; ++px) {
            // Pixels are tested at their centre, 8 sixteenths in, and the shift by 4 above turns
            // sixteenths into whole pixels.
            const int64_t cx = px * 16 + 8, cy = py * 16 + 8;
            // A pixel is inside when it lies on the same side of every edge. The first edge that
            // gives a sign sets the side, so the corners may run either way round, but the polygon
            // must be convex.
            int sign = 0;
            bool in = true;
            for (size_t i = 0; i < poly.size() && in; ++i) {
                const S2& a = poly[i];
                const S2& b = poly[(i + 1) % poly.size()];
                const int64_t cross = (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x);
                const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
                // A centre exactly on an edge's line counts as inside, so two faces that share the
                // edge leave no gap between them.
                if (s == 0) continue;
                if (sign == 0)
                    sign = s;
                else if (s != sign)
                    in = false;
            }
            if (!in) continue;
            // Shifts the shade by -1, 0 or 1 in small blocks about two pixels wide and three high,
            // which reads as rough material instead of single-pixel noise.
            const int32_t g = grain ? int32_t(hash(int32_t(px / 2), int32_t(py / 3), seed) % 3) - 1 : 0;
            c.put(int32_t(px), int32_t(py), layer, shade + g);
        }
}

// Measures each pixel's distance to the line between the two ends. The radius is already in 1/16
// pixel here, as the caller has scaled it.
void fillCapsule(Canvas& c, S2 a, S2 b, int64_t r, int32_t layer, int32_t shade) {
    const int64_t abx = b.x - a.x, aby = b.y - a.y, l2 = abx * abx + aby * aby;
    for (int64_t py = (std::min(a.y, b.y) - r) >> 4; py <= (std::max(a.y, b.y) + r) >> 4; ++py)
        for (int64_t px = (std::min(a.x, b.x) - r) >> 4; px <= (std::max(a.x, b.x) + r) >> 4; ++px) {
            const int64_t cx = px * 16 + 8, cy = py * 16 + 8;
            int64_t qx = a.x, qy = a.y;
            if (l2 > 0) {
                // Held between the ends, so pixels beyond them measure to the end point and the
                // capsule gets round tips. Equal ends skip this and draw a disc.
                const int64_t t = std::clamp<int64_t>((cx - a.x) * abx + (cy - a.y) * aby, 0, l2);
                qx += abx * t / l2, qy += aby * t / l2;
            }
            const int64_t dx = cx - qx, dy = cy - qy;
            if (dx * dx + dy * dy > r * r) continue;
            // Lit from the left and a little from above: the left rim gains 4 shades, the top 2,
            // and the far side loses as much.
            c.put(int32_t(px), int32_t(py), layer, shade - int32_t((dx * 4 + dy * 2) / std::max<int64_t>(r, 1)));
        }
}

// Draws the scene from direction dir into a canvas big enough for it and
// puts it as the frame.
void drawScene(SpriteAnimation& set, int32_t frame, int32_t dir, const std::vector<Part3>& parts, uint32_t seed) {
    struct Item {
        int64_t depth;
        size_t index;
    };
    std::vector<Item> order;
    // The eight corners of a box. The bits of the index choose the far side: 1 for x, 2 for y, 4
    // for z, so corner 6 is high in y and z. The face table below counts on this numbering.
    auto corners = [](const Part3& p) {
        std::vector<P3> v;
        for (int i = 0; i < 8; ++i) {
            P3 q{p.a.x + ((i & 1) ? p.b.x : 0), p.a.y + ((i & 2) ? p.b.y : 0), p.a.z + ((i & 4) ? p.b.z : 0)};
            // The tip is applied before the turn, and both use the one pivot.
            if (p.tip) q = tipX(q, p.tip, p.pivot);
            if (p.turn) q = turnY(q, p.turn, p.pivot);
            v.push_back(q);
        }
        return v;
    };
    // The parts must not be empty: with nothing to grow them, these reversed limits would give a
    // meaningless canvas size.
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    auto grow = [&](S2 s, int64_t r) {
        x0 = std::min(x0, s.x - r), y0 = std::min(y0, s.y - r), x1 = std::max(x1, s.x + r), y1 = std::max(y1, s.y + r);
    };
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part3& p = parts[i];
        int64_t depth = 0;
        if (p.type == Part3::capsule) {
            // The sum over both ends is twice the middle's depth.
            depth = depthOf(p.a, dir) + depthOf(p.b, dir);
            // Sevenfold is the scale from 1/16 unit to 1/16 pixel for a radius, between the
            // projection's 6 across and 7.5 up. The drawing call below uses the same factor, and
            // both must change together or the rim is cut off; 16 adds a pixel of margin.
            grow(project(p.a, dir), p.radius * 7 + 16), grow(project(p.b, dir), p.radius * 7 + 16);
        } else {
            // Eight corners at a quarter each also make twice the middle's depth, so boxes and
            // capsules can be sorted against each other.
            for (const P3& q : corners(p)) depth += depthOf(q, dir) / 4, grow(project(q, dir), 16);
        }
        order.push_back({depth, i});
    }
    // Farthest first. Equal depths fall back on the order of the list, so a part pushed later
    // covers one at the same place; projectileBytes relies on this to put the bright core over its
    // halo. It also makes the order fully determined, as std::sort keeps none of its own.
    std::sort(order.begin(), order.end(),
              [](const Item& a, const Item& b) { return a.depth != b.depth ? a.depth > b.depth : a.index < b.index; });
    // One pixel of border before the first and room past the last, since the shifts round down.
    Canvas c(int32_t(x0 >> 4) - 1, int32_t(y0 >> 4) - 1, int32_t((x1 - x0) >> 4) + 3, int32_t((y1 - y0) >> 4) + 3);
    for (const Item& it : order) {
        const Part3& p = parts[it.index];
        if (p.type == Part3::capsule) {
            fillCapsule(c, project(p.a, dir), project(p.b, dir), int64_t(p.radius) * 7, p.layer, p.shade);
            continue;
        }
        const std::vector<P3> v = corners(p);
        // Faces as corner indices, each with its light: top, the four sides.
        static const int faces[6][4] = {{2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5},
                                        {0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}};
        static const int light[6] = {3, 0, -1, -3, 1, -4};
        // Back faces first: a face is drawn when it turns toward the viewer
        // (its projected corners run one way round).
        for (int f = 0; f < 6; ++f) {
            std::vector<S2> poly;
            for (int k = 0; k < 4; ++k) poly.push_back(project(v[size_t(faces[f][k])], dir));
            int64_t area = 0;
            for (size_t k = 0; k < 4; ++k) {
                const S2& a = poly[k];
                const S2& b = poly[(k + 1) % 4];
                area += a.x * b.y - b.x * a.y;
            }
            if (area <= 0) continue;
            // The part's place in the list, not in the drawing order, seeds its grain, so a part
            // keeps its own pattern when another direction sorts it differently.
            fillPolygon(c, poly, p.layer, p.shade + light[f], true, seed + uint32_t(it.index));
        }
    }
    body::putFrame(set, frame, dir, c.left, c.top, c.w, c.h, c.layer, c.shade);
}

// A sprite of scenes: frames x directions, each drawn by scene(frame).
template <class Scene>
RefPtr<SpriteAnimation> sceneSet(int32_t frames, int32_t directions, const Color (&colours)[4], Scene scene,
                                 uint32_t seed) {
    // A part's layer picks the entry of colours, so scenes may use layers 0 to 3.
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    set->setFrameCount(uint32_t(frames), uint32_t(directions));
    for (int l = 0; l < 4; ++l) set->palette(l)->setColors(shadesOf(colours[l]));
    for (int32_t f = 0; f < frames; ++f) {
        // The scene is built once a frame and then seen from each direction, so what is random in
        // it agrees between the views.
        const std::vector<Part3> parts = scene(f);
        // The grain's seed moves on with the frame but not with the direction.
        for (int32_t d = 0; d < directions; ++d) drawScene(*set, f, d, parts, seed + uint32_t(f));
    }
    return set;
}

// Writes the steps of a named animation one after another from 0, each against set 0. A sprite
// with several sets has to call setStep itself, as impactBytes does.
void program(Sprite& s, const char* name, std::vector<int16_t> steps, float value = 0.0f) {
    for (size_t i = 0; i < steps.size(); ++i) s.setStep(String(name), int32_t(i), steps[i], 0);
    // The value is attached by looking the animation up by name, so the steps must be written
    // first. A value of 0 leaves it unset.
    if (value > 0.0f) s.setValues(s.findAnimation(String(name)), value);
}

// ------------------------------------------------------------ effects

struct EffectLook {
    Color colour, glow;
    int32_t length, radius;  // 1/16 unit
    float step;              // distance flown per step, world units
};

// Looks and speed by file name. A name not in the list is drawn as the flame, so a new projectile
// without a row here gets that look and no error.
EffectLook projectileLook(const std::string& f) {
    if (f == n::tracer) return {rgb(255, 220, 120), rgb(255, 255, 200), 40, 3, 2.5f};
    if (f == n::thrownKnife) return {rgb(180, 185, 195), rgb(110, 80, 50), 14, 3, 0.9f};
    if (f == n::thrownSpear) return {rgb(150, 105, 60), rgb(180, 185, 195), 60, 3, 1.0f};
    if (f == n::grenadeShell) return {rgb(110, 120, 80), rgb(90, 90, 90), 4, 6, 0.7f};
    if (f == n::rocket) return {rgb(120, 125, 110), rgb(255, 170, 60), 24, 5, 1.4f};
    if (f == n::laserBolt) return {rgb(255, 60, 60), rgb(255, 200, 200), 48, 2, 3.0f};
    if (f == n::plasmaBolt) return {rgb(90, 255, 120), rgb(220, 255, 220), 12, 8, 1.8f};
    if (f == n::electricBolt) return {rgb(120, 160, 255), rgb(230, 240, 255), 30, 4, 2.2f};
    if (f == n::guassBolt) return {rgb(200, 120, 255), rgb(240, 220, 255), 40, 3, 3.0f};
    return {rgb(255, 140, 40), rgb(255, 230, 120), 16, 9, 0.8f};  // flame
}

std::string projectileBytes(const std::string& file, uint32_t seed) {
    const EffectLook e = projectileLook(file);
    RefPtr<Sprite> sprite(new Sprite(String(file.c_str())));
    sprite->setBound(1, 1, 1);
    sprite->setOrigin(Point{0, 0});
    // Layer 0 takes the body's colour and layer 1 the glow.
    const Color colours[4] = {e.colour, e.glow, e.glow, e.colour};
    // Flying along +z; two frames flicker (a tumble for what is thrown).
    auto set = sceneSet(
        2, 8, colours,
        [&](int32_t f) {
            std::vector<Part3> parts;
            // One map unit above the ground; every shape below is centred on or starts from this
            // height.
            const int32_t h = 16;
            if (file == n::grenadeShell) {
                // The shell lies along z in the first frame, from 0 to 3, and stands from 16 to 19
                // in the second.
                parts.push_back(cap({0, h, 0}, {0, h + (f ? 3 : 0), 3 - (f ? 3 : 0)}, e.radius, 0, 9));
            } else if (file == n::thrownKnife || file == n::thrownSpear) {
                const int32_t a = f ? 90 : 0;
                // Dividing by 2048 takes half the length along with the sine's 1024: a spear of 60
                // has its tip at z 30 in the first frame and at height 46 in the second.
                const P3 tip{0, h + e.length * sinDeg(a) / 2048, e.length * cosDeg(a) / 2048};
                // The other end is the tip mirrored through the point at height h, so the weapon
                // spins about its middle: a tip at 46 puts the butt at -14.
                parts.push_back(cap({0, 2 * h - tip.y, -tip.z}, tip, e.radius, 0, 10));
                parts.push_back(cap(tip, tip, e.radius + 1, 1, 12));
            } else {
                // A wide, dim halo in the glow's colour, one sixteenth thicker in the second
                // frame, which is the flicker. It must be pushed before the core, since both have
                // the same depth.
                parts.push_back(cap({0, h, -e.length / 2}, {0, h, e.length / 2}, e.radius + 2 + f, 1, 8));
                parts.push_back(cap({0, h, -e.length / 2}, {0, h, e.length / 2}, e.radius, 0, 13));
            }
            return parts;
        },
        seed);
    sprite->appendAnimationSet(set.get());
    // The distance per step goes into the sprite's own values, so a faster projectile needs only
    // another number in projectileLook.
    program(*sprite, "default", {-3, 40, 0, 1, -4}, e.step);
    return sprite_file::bytes(*sprite);
}

std::string muzzleBytes(const std::string& file, uint32_t seed) {
    RefPtr<Sprite> sprite(new Sprite(String(file.c_str())));
    sprite->setBound(1, 1, 1);
    sprite->setOrigin(Point{0, 0});
    const bool energy = file == n::muzzleEnergy;
    const int32_t size = file == n::muzzleLarge ? 14 : file == n::muzzleBurst ? 11 : 8;
    const Color glow = energy ? rgb(150, 200, 255) : rgb(255, 200, 90);
    const Color colours[4] = {glow, rgb(255, 250, 220), glow, glow};
    auto set = sceneSet(
        3, 8, colours,
        [&](int32_t f) {
            // Shrinks by thirds to a small rest: size 14 gives 16, 11 and 6 over the three frames.
            const int32_t s = size * (3 - f) / 3 + 2;
            // A tongue of flame from the origin out along +z, the direction of the shot.
            std::vector<Part3> parts{cap({0, 0, 0}, {0, 0, s * 2}, s / 2 + 1, 0, 12)};
            parts.push_back(cap({0, 0, s}, {0, 0, s}, s / 3 + 1, 1, 14));
            for (int i = 0; i < 4; ++i) {
                // Four thin rays at 45, 135, 225 and 315 degrees form a cross standing square to
                // the shot, around the bright ball at s.
                const int32_t a = i * 90 + 45;
                parts.push_back(cap({0, 0, s}, {s * cosDeg(a) / 1024, s * sinDeg(a) / 1024, s}, 1, 0, 10));
            }
            return parts;
        },
        seed);
    sprite->appendAnimationSet(set.get());
    program(*sprite, "default", {-3, 35, 0, 1, 2});
    return sprite_file::bytes(*sprite);
}

// Puffs and sparks: `count` blobs flung out over the frames.
std::vector<Part3> burst(int32_t f, int32_t frames, int32_t reach, int32_t blob, int32_t count, uint32_t seed,
                         bool floor) {
    std::vector<Part3> parts;
    for (int32_t i = 0; i < count; ++i) {
        // The frame takes no part in the hash, so a blob keeps its heading and flies on from one
        // frame to the next instead of jumping about.
        const uint32_t r = hash(i, 7, seed);
        // On the floor blobs rise at 10 to 59 degrees; elsewhere they fly from -90 to 89.
        const int32_t a = int32_t(r % 360), up = floor ? 10 + int32_t((r >> 9) % 50) : int32_t((r >> 9) % 180) - 90;
        // Grows evenly to the full reach: 14 over four frames gives 3, 7, 10 and 14.
        const int32_t d = reach * (f + 1) / frames;
        const P3 at{d * cosDeg(a) / 1024, (floor ? 0 : 8) + d * sinDeg(up) / 1024 / 2 + d / 4, d * sinDeg(a) / 1024};
        // Blobs shrink as they fly but stay at least 1 sixteenth: a blob of 4 over four frames
        // goes 4, 3, 2, 1, with one more for about half of them.
        const int32_t size = std::max(1, blob * (frames - f) / frames + int32_t((r >> 20) % 2));
        // Each third blob takes the second colour, and all darken by two shades a frame.
        parts.push_back(cap(at, at, size, int8_t(i % 3 == 0 ? 1 : 0), int8_t(13 - f * 2 + int32_t((r >> 24) % 3))));
    }
    return parts;
}

std::string impactBytes(const std::string& file, uint32_t seed) {
    RefPtr<Sprite> sprite(new Sprite(String(file.c_str())));
    sprite->setBound(1, 1, 1);
    sprite->setOrigin(Point{0, 0});
    Color c = rgb(200, 190, 160), hot = rgb(255, 240, 180);
    if (file == n::impactMelee) c = rgb(170, 160, 150), hot = rgb(230, 230, 230);
    if (file == n::impactEnergy) c = rgb(255, 90, 70), hot = rgb(255, 220, 200);
    if (file == n::impactPlasma) c = rgb(90, 230, 110), hot = rgb(220, 255, 220);
    if (file == n::impactElectric) c = rgb(120, 160, 255), hot = rgb(235, 240, 255);
    const Color colours[4] = {c, hot, c, hot};
    // Three animations of four frames: two hits and a miss on the floor.
    for (int32_t a = 0; a < 3; ++a) {
        auto set = sceneSet(
            4, 1, colours,
            [&](int32_t f) { return burst(f, 4, 14 + a * 3, 4, 7 + a, seed + uint32_t(a) * 977u, a == 2); },
            seed + uint32_t(a));
        sprite->appendAnimationSet(set.get());
    }
    // In the order the sets were appended, because the index here also names the set.
    const char* names[3] = {"default", "spray", "floor"};
    for (int32_t a = 0; a < 3; ++a)
        for (int32_t i = 0; i < 6; ++i) {
            // The same timing for all three; only the set differs, which is why program cannot be
            // used here.
            const int16_t steps[6] = {-3, 45, 0, 1, 2, 3};
            sprite->setStep(String(names[a]), i, steps[i], uint16_t(a));
        }
    return sprite_file::bytes(*sprite);
}

std::string explosionBytes(const std::string& file, uint32_t seed) {
    RefPtr<Sprite> sprite(new Sprite(String(file.c_str())));
    sprite->setBound(2, 2, 2);
    sprite->setOrigin(Point{0, 0});
    // A grenade's burst (the small one) fills about a unit and a half at its
    // height and lasts most of a second, so that a player sees where it went
    // off: at a third of that size and half that time it passed for a spark.
    const int32_t size = file == n::explosionLarge ? 5 : file == n::explosionMedium ? 4 : 3;
    const Color colours[4] = {rgb(255, 150, 50), rgb(255, 240, 170), rgb(90, 85, 80), rgb(255, 90, 30)};
    auto set = sceneSet(
        6, 1, colours,
        [&](int32_t f) {
            // Everything scales with size: the small burst has 22 blobs of 18 reaching 90
            // sixteenths of a unit.
            std::vector<Part3> parts = burst(f, 6, 30 * size, 6 * size, 10 + 4 * size, seed, false);
            // The fireball, swelling then dark with smoke.
            const int32_t r = (6 + 5 * size) * (f + 2) / 3;
            // The ball's centre rises with its radius, so it rests on the ground while it swells:
            // at size 3 from 14 to 49 sixteenths. It is pale for two frames, orange for two and
            // grey for the last two, one shade darker each time.
            parts.push_back(cap({0, r, 0}, {0, r + f * 2, 0}, r, int8_t(f >= 4 ? 2 : f >= 2 ? 0 : 1), int8_t(13 - f)));
            return parts;
        },
        seed);
    sprite->appendAnimationSet(set.get());
    // The fireball at its height held a while before the smoke.
    program(*sprite, "default", {-3, 100, 0, 1, 2, 3, 3, 3, 4, 5});
    // The floor animation plays the same frames, so a hit on the ground looks like one elsewhere.
    program(*sprite, "floor", {-3, 100, 0, 1, 2, 3, 3, 3, 4, 5});
    return sprite_file::bytes(*sprite);
}

// Five tongues side by side, shared by the fire effect and the campfire.
std::vector<Part3> flames(int32_t f, int32_t width, uint32_t seed) {
    std::vector<Part3> parts;
    for (int32_t i = 0; i < 5; ++i) {
        // Here the frame does go into the hash, unlike in burst: each frame gets new heights and
        // leanings, and that is the flicker.
        const uint32_t r = hash(i, f, seed);
        // Spread evenly over the width: 16 gives -8, -4, 0, 4 and 8. Heights run from 10 to 23.
        const int32_t x = (i - 2) * width / 4, h = 10 + int32_t(r % 14);
        parts.push_back(cap({x, 2, int32_t((r >> 8) % 5) - 2}, {x + int32_t((r >> 12) % 5) - 2, h, 0},
                            3 + int32_t(i % 2), int8_t(i % 2), int8_t(10 + int32_t((r >> 16) % 5))));
    }
    return parts;
}

std::string fireBytes(const std::string& file, uint32_t seed) {
    RefPtr<Sprite> sprite(new Sprite(String(file.c_str())));
    sprite->setBound(2, 3, 2);
    sprite->setOrigin(Point{0, 0});
    const Color colours[4] = {rgb(255, 120, 30), rgb(255, 230, 120), rgb(80, 60, 40), rgb(255, 80, 20)};
    auto set = sceneSet(
        4, 1, colours, [&](int32_t f) { return flames(f, 16, seed); }, seed);
    sprite->appendAnimationSet(set.get());
    // An impact effect, played once: the flames burn through twice and end
    // (a loop back would keep the effect and its light for ever).
    program(*sprite, "default", {-3, 90, 0, 1, 2, 3, 0, 1, 2, 3});
    return sprite_file::bytes(*sprite);
}

std::string markBytes(const std::string& file, uint32_t seed) {
    RefPtr<Sprite> sprite(new Sprite(String(file.c_str())));
    sprite->setBound(4, 1, 4);
    sprite->setOrigin(Point{0, 0});
    // Any other mark gets the green of the goo.
    const bool scorch = file == n::scorchMark;
    const Color colours[4] = {scorch ? rgb(50, 45, 40) : rgb(90, 140, 60), rgb(30, 28, 25), rgb(30, 28, 25),
                              rgb(30, 28, 25)};
    auto set = sceneSet(
        1, 1, colours,
        [&](int32_t) {
            std::vector<Part3> parts;
            for (int32_t i = 0; i < 6; ++i) {
                const uint32_t r = hash(i, 1, seed);
                // Centres fall within -20 to 19 sixteenths both ways, so the six flat pieces
                // overlap into one ragged patch.
                const P3 at{int32_t(r % 40) - 20, 0, int32_t((r >> 8) % 40) - 20};
                // One sixteenth high, so the mark lies flat. Each piece is then turned by up to 89
                // degrees about the scene's origin, which breaks up the square outline.
                parts.push_back(
                    box({at.x - 8, 0, at.z - 8}, {16 + int32_t((r >> 16) % 12), 1, 16}, 0, 8, int32_t(r % 90)));
            }
            return parts;
        },
        seed);
    sprite->appendAnimationSet(set.get());
    program(*sprite, "default", {0});
    return sprite_file::bytes(*sprite);
}

// ------------------------------------------------------------ objects

// Doors: a slab in its doorway (8 units wide along x, 16 high), turning
// about its hinge; In and Out swing to either side; Death lays it flat.
std::string doorBytes(const std::string& file, uint32_t seed) {
    RefPtr<Sprite> sprite(new Sprite(String(file.c_str())));
    const bool rotating = file == n::doorRotating;
    // The same size as W and H below, in whole map units: 128 / 16 = 8 and 256 / 16 = 16.
    sprite->setBound(8, 16, 1);
    sprite->setOrigin(Point{0, 0});
    Color body = rgb(140, 95, 55), trim = rgb(90, 60, 35);
    if (file == n::doorMetal) body = rgb(130, 135, 145), trim = rgb(90, 95, 100);
    if (file == n::doorPowered) body = rgb(100, 110, 125), trim = rgb(80, 200, 220);
    if (rotating) body = rgb(120, 125, 110), trim = rgb(180, 160, 80);
    const Color colours[4] = {body, trim, trim, trim};
    const int32_t W = 128, H = 256, T = 12;
    // Frames: 0 closed, 1-3 swinging in, 4 open in, 5-7 swinging out, 8 open
    // out, 9-11 falling.
    auto scene = [&](int32_t f) {
        std::vector<Part3> parts;
        int32_t angle = 0, tip = 0;
        // Quarter steps cut down to whole degrees: 22, 45, 67 and 90.
        if (f >= 1 && f <= 4) angle = f * 90 / 4;
        // The same steps the other way, counted from frame 4, so frame 8 stands at -90.
        if (f >= 5 && f <= 8) angle = -(f - 4) * 90 / 4;
        if (f >= 9) tip = (f - 8) * 90 / 3;
        // An ordinary door hangs on its low x edge; the rotating one turns about its middle, so
        // its two halves swing opposite ways.
        const P3 pivot = rotating ? P3{0, 0, 0} : P3{-W / 2, 0, 0};
        Part3 slab = box({-W / 2, 0, -T / 2}, {W, H, T}, 0, 9, angle, pivot);
        if (tip) {
            slab.tip = tip;
            // Falling uses the bottom edge at T / 2 instead of the hinge. Over that edge the
            // slab's thickness stays above the floor when it lies flat. The turn is 0 in these
            // frames, so changing the pivot disturbs nothing else.
            slab.pivot = {0, 0, T / 2};
        }
        parts.push_back(slab);
        // The handle, or the powered door's light strip.
        Part3 handle = box({W / 2 - 24, H / 2 - 8, -T / 2 - 4}, {10, 16, T + 8}, 1, 10, angle, pivot);
        // The strip replaces the handle: nearly the door's full width, 8 high, and two sixteenths
        // proud on both sides.
        if (file == n::doorPowered)
            handle = box({-W / 2 + 8, H - 30, -T / 2 - 2}, {W - 16, 8, T + 4}, 1, 13, angle, pivot);
        // The handle needs the same tip and pivot as the slab, or it would stay in the air as the
        // door falls.
        if (tip) {
            handle.tip = tip;
            handle.pivot = {0, 0, T / 2};
        }
        parts.push_back(handle);
        return parts;
    };
    auto set = sceneSet(12, 8, colours, scene, seed);
    sprite->appendAnimationSet(set.get());
    program(*sprite, "default", {0});
    program(*sprite, "Closed", {0});
    program(*sprite, "ClosedIn", {0});
    program(*sprite, "ClosedOut", {0});
    // Opening leaves out frame 0 and closing leaves out frame 4, as the door already shows that
    // frame when the animation starts.
    program(*sprite, "OpeningIn", {-3, 90, 1, 2, 3, 4});
    program(*sprite, "OpenedIn", {4});
    program(*sprite, "ClosingIn", {-3, 90, 3, 2, 1, 0});
    program(*sprite, "OpeningOut", {-3, 90, 5, 6, 7, 8});
    program(*sprite, "OpenedOut", {8});
    // Ends on frame 0 because the outward swing has no closed frame of its own.
    program(*sprite, "ClosingOut", {-3, 90, 7, 6, 5, 0});
    // The names without a side play the inward frames.
    program(*sprite, "Opening", {-3, 90, 1, 2, 3, 4});
    program(*sprite, "Opened", {4});
    program(*sprite, "Closing", {-3, 90, 3, 2, 1, 0});
    program(*sprite, "Death", {-3, 90, 9, 10, 11});
    return sprite_file::bytes(*sprite);
}

// Containers, switches and alarms: a body and a moving part (a lid, a
// locker door, a lever, a lamp) over four frames from closed to open.
std::string toggleBytes(const std::string& file, uint32_t seed, bool container) {
    RefPtr<Sprite> sprite(new Sprite(String(file.c_str())));
    sprite->setOrigin(Point{0, 0});
    Color body = rgb(120, 125, 130), part = rgb(90, 95, 100);
    if (file == n::chestWood) body = rgb(140, 95, 55), part = rgb(110, 75, 45);
    if (file == n::locker) body = rgb(100, 120, 110), part = rgb(80, 100, 90);
    if (file == n::alarm) body = rgb(90, 90, 95), part = rgb(230, 50, 40);
    if (file == n::wallSwitch) body = rgb(150, 150, 140), part = rgb(200, 170, 60);
    const Color colours[4] = {body, part, part, part};
    const bool tall = file == n::locker;
    // The locker comes as a container too, so it has to be tested before container, here and in
    // the scene.
    if (tall)
        sprite->setBound(4, 14, 3);
    else if (container)
        sprite->setBound(6, 4, 4);
    else
        sprite->setBound(2, 3, 1);
    auto scene = [&](int32_t f) {
        std::vector<Part3> parts;
        if (file == n::locker) {
            parts.push_back(box({-32, 0, -24}, {64, 220, 48}, 0, 9));
            parts.push_back(box({-32, 8, 24}, {60, 200, 4}, 1, 10, f * 30, {-32, 0, 26}));
        } else if (container) {
            parts.push_back(box({-48, 0, -32}, {96, 44, 64}, 0, 9));
            // The lid is tipped by a negative angle about its back edge, where it meets the body:
            // 35, 70 and 105 degrees, so it ends leaning past upright.
            Part3 lid = box({-48, 44, -32}, {96, 12, 64}, 1, 10);
            lid.tip = -f * 35;
            lid.pivot = {0, 44, -32};
            parts.push_back(lid);
        } else if (file == n::wallSwitch) {
            parts.push_back(box({-12, 12, -4}, {24, 36, 6}, 0, 9));
            const int32_t a = -60 + f * 40;
            parts.push_back(cap({0, 30, 4}, {0, 30 + 16 * cosDeg(a) / 1024, 4 + 16 * sinDeg(a + 90) / 1024}, 2, 1, 11));
        } else {
            parts.push_back(box({-12, 20, -4}, {24, 24, 6}, 0, 8));
            // The lamp swells from 6 to 9 and brightens from shade 6 to 15.
            parts.push_back(cap({0, 44, 0}, {0, 46, 0}, 6 + f, 1, int8_t(6 + f * 3)));
        }
        return parts;
    };
    auto set = sceneSet(4, container || tall ? 8 : 8, colours, scene, seed);
    sprite->appendAnimationSet(set.get());
    program(*sprite, "default", {0});
    program(*sprite, "Closed", {0});
    // Opening starts at frame 1 and closing at 2, since the resting frames are already on screen.
    program(*sprite, "Opening", {-3, 80, 1, 2, 3});
    program(*sprite, "Opened", {3});
    program(*sprite, "Closing", {-3, 80, 2, 1, 0});
    return sprite_file::bytes(*sprite);
}

std::string breakableBytes(const std::string& file, uint32_t seed) {
    RefPtr<Sprite> sprite(new Sprite(String(file.c_str())));
    sprite->setOrigin(Point{0, 0});
    const bool barrel = file == n::breakableBarrel;
    sprite->setBound(barrel ? 3 : 4, barrel ? 5 : 4, barrel ? 3 : 4);
    const Color colours[4] = {barrel ? rgb(140, 75, 40) : rgb(150, 105, 60), rgb(90, 60, 35), rgb(90, 60, 35),
                              rgb(90, 60, 35)};
    auto scene = [&](int32_t f) {
        std::vector<Part3> parts;
        // Frame 0 is the whole object, and the return keeps the pieces out of it.
        if (f == 0) {
            if (barrel)
                parts.push_back(cap({0, 12, 0}, {0, 68, 0}, 3, 0, 9));
            else
                parts.push_back(box({-32, 0, -32}, {64, 64, 64}, 0, 9));
            return parts;
        }
        // Pieces scattered wider and lower each frame.
        for (int32_t i = 0; i < 6; ++i) {
            // Without the frame in the hash a piece keeps its angle and its extra distance, so it
            // can be followed through the three frames.
            const uint32_t r = hash(i, 3, seed);
            const int32_t d = 8 * f + int32_t(r % 10), a = int32_t(r % 360);
            parts.push_back(box({d * cosDeg(a) / 1024 - 10, 0, d * sinDeg(a) / 1024 - 10},
                                {20, std::max(4, 40 - f * 12), 14}, int8_t(i % 2), 8, a));
        }
        return parts;
    };
    auto set = sceneSet(4, 8, colours, scene, seed);
    sprite->appendAnimationSet(set.get());
    // The default holds the whole object; Death leaves frame 0 out and ends on the lowest pieces.
    program(*sprite, "default", {0});
    program(*sprite, "Death", {-3, 90, 1, 2, 3});
    return sprite_file::bytes(*sprite);
}

std::string sceneryBytes(const std::string& file, uint32_t seed) {
    RefPtr<Sprite> sprite(new Sprite(String(file.c_str())));
    sprite->setOrigin(Point{0, 0});
    Color a = rgb(90, 95, 100), b = rgb(255, 230, 150);
    // Only the neon sign and the campfire raise this, and the count also chooses the animation at
    // the end.
    int32_t frames = 1;
    if (file == n::lamp) sprite->setBound(2, 12, 2);
    if (file == n::neon) sprite->setBound(6, 4, 1), b = rgb(255, 80, 200), frames = 2;
    if (file == n::campfire) sprite->setBound(4, 3, 4), a = rgb(110, 75, 45), b = rgb(255, 170, 60), frames = 4;
    if (file == n::plant) sprite->setBound(3, 6, 3), a = rgb(70, 130, 60), b = rgb(120, 90, 60);
    if (file == n::terminal) sprite->setBound(4, 6, 3), b = rgb(80, 220, 120);
    const Color colours[4] = {a, b, b, b};
    auto scene = [&](int32_t f) {
        std::vector<Part3> parts;
        if (file == n::lamp) {
            parts.push_back(cap({0, 0, 0}, {0, 176, 0}, 2, 0, 8));
            parts.push_back(cap({0, 184, 0}, {0, 184, 0}, 6, 1, 13));
        } else if (file == n::neon) {
            parts.push_back(box({-48, 24, -4}, {96, 40, 6}, 0, 6));
            parts.push_back(box({-40, 32, 2}, {80, 24, 2}, 1, int8_t(f ? 8 : 14)));
        } else if (file == n::campfire) {
            parts.push_back(cap({-24, 3, -10}, {24, 3, 10}, 3, 0, 8));
            parts.push_back(cap({-24, 3, 10}, {24, 3, -10}, 3, 0, 9));
            // Wider than the fire effect's flames: at 24 they stand from -12 to 12 over the logs.
            for (Part3& p : flames(f, 24, seed)) parts.push_back(p);
        } else if (file == n::plant) {
            parts.push_back(box({-16, 0, -16}, {32, 24, 32}, 1, 8));
            // Seven leaves 51 degrees apart go nearly once round, with tips at 60, 72 and 84 in
            // turn.
            for (int32_t i = 0; i < 7; ++i) {
                const int32_t ang = i * 51;
                parts.push_back(cap({0, 24, 0}, {20 * cosDeg(ang) / 1024, 60 + (i % 3) * 12, 20 * sinDeg(ang) / 1024},
                                    5, 0, int8_t(8 + i % 4)));
            }
        } else {
            // Any name not tested above is drawn as the terminal.
            parts.push_back(box({-28, 0, -20}, {56, 60, 40}, 0, 8));
            parts.push_back(box({-24, 64, -16}, {48, 30, 8}, 0, 9));
            parts.push_back(box({-20, 68, -9}, {40, 22, 2}, 1, 12));
        }
        return parts;
    };
    auto set = sceneSet(frames, 8, colours, scene, seed);
    sprite->appendAnimationSet(set.get());
    // Chosen by frame count, not by name: the last case names frames 0 to 3, so another animated
    // object needs four frames or a case of its own.
    if (frames == 1)
        program(*sprite, "default", {0});
    else if (frames == 2)
        program(*sprite, "default", {-3, 300, 0, 0, 0, 1, 0, 1, -4});
    else
        program(*sprite, "default", {-3, 90, 0, 1, 2, 3, -4});
    return sprite_file::bytes(*sprite);
}

}  // namespace

// The full list of sprites, in the order their jobs are made. A new sprite needs its row here, and
// a look where its kind's drawing tells files apart by name.
const std::vector<WorldSprite>& worldSprites() {
    static const std::vector<WorldSprite> list = [] {
        std::vector<WorldSprite> l;
        // Item names come straight from the drawings, so each item listed here has one.
        for (const ItemLook& i : itemLooks()) l.push_back({i.file, Kind::item});
        for (const char* f : {n::tracer, n::thrownKnife, n::thrownSpear, n::grenadeShell, n::rocket, n::laserBolt,
                              n::plasmaBolt, n::electricBolt, n::guassBolt, n::flame})
            l.push_back({f, Kind::projectile});
        for (const char* f : {n::muzzleSmall, n::muzzleLarge, n::muzzleBurst, n::muzzleEnergy})
            l.push_back({f, Kind::muzzle});
        for (const char* f : {n::impactBullet, n::impactMelee, n::impactEnergy, n::impactPlasma, n::impactElectric})
            l.push_back({f, Kind::impact});
        for (const char* f : {n::explosionSmall, n::explosionMedium, n::explosionLarge})
            l.push_back({f, Kind::explosion});
        l.push_back({n::fire, Kind::fire});
        l.push_back({n::scorchMark, Kind::mark});
        l.push_back({n::goo, Kind::mark});
        for (const char* f : {n::doorWood, n::doorMetal, n::doorPowered, n::doorRotating}) l.push_back({f, Kind::door});
        for (const char* f : {n::locker, n::chestMetal, n::chestWood}) l.push_back({f, Kind::container});
        for (const char* f : {n::wallSwitch, n::alarm}) l.push_back({f, Kind::toggle});
        for (const char* f : {n::breakableCrate, n::breakableBarrel}) l.push_back({f, Kind::breakable});
        for (const char* f : {n::lamp, n::neon, n::campfire, n::plant, n::terminal}) l.push_back({f, Kind::scenery});
        return l;
    }();
    return list;
}

std::string spriteBytes(const WorldSprite& s, uint32_t seed) {
    const std::string f = s.file;
    switch (s.kind) {
        case Kind::item:
            for (const ItemLook& i : itemLooks())
                if (f == i.file) return itemBytes(i);
            // An item without a drawing gives an empty string, which jobsOf reports as a failure.
            return std::string();
        case Kind::projectile:
            return projectileBytes(f, seed);
        case Kind::muzzle:
            return muzzleBytes(f, seed);
        case Kind::impact:
            return impactBytes(f, seed);
        case Kind::explosion:
            return explosionBytes(f, seed);
        case Kind::fire:
            return fireBytes(f, seed);
        case Kind::mark:
            return markBytes(f, seed);
        case Kind::door:
            return doorBytes(f, seed);
        case Kind::container:
            // The flag alone parts containers from switches and alarms; the drawing and the
            // animations are shared.
            return toggleBytes(f, seed, true);
        case Kind::toggle:
            return toggleBytes(f, seed, false);
        case Kind::breakable:
            return breakableBytes(f, seed);
        case Kind::scenery:
            return sceneryBytes(f, seed);
    }
    return std::string();
}

}  // namespace world_sprites

namespace {

// Adds a job for each sprite whose kind is chosen. A plain function pointer is enough because the
// callers' lambdas capture nothing.
void jobsOf(std::vector<Job>& jobs, bool (*chosen)(world_sprites::Kind)) {
    for (const world_sprites::WorldSprite& s : world_sprites::worldSprites()) {
        if (!chosen(s.kind)) continue;
        const std::string file = s.file;
        // The job is named after the file without its last four characters, so each name must end
        // in a dot and three letters. The sprite and its name are captured by value, since the job
        // runs after this loop has moved on.
        jobs.push_back({file.substr(0, file.size() - 4), [s, file](JobContext& c) {
                            c.setCurrentFile(file);
                            // The seed comes from the job's name, so a sprite's pattern does not
                            // depend on its place in the list.
                            const std::string bytes = world_sprites::spriteBytes(s, seedOf(c.jobName()));
                            if (bytes.empty()) c.fail("no drawing for the sprite");
                            c.bytes(file, bytes);
                        }});
    }
}

}  // namespace

using world_sprites::Kind;

// This and the two functions below split the kinds between them with no overlap. A new Kind must
// be added to one of them and to the switch in spriteBytes, or it is left out of the set.
void itemJobs(std::vector<Job>& jobs) {
    jobsOf(jobs, [](Kind k) { return k == Kind::item; });
}
void effectJobs(std::vector<Job>& jobs) {
    jobsOf(jobs, [](Kind k) {
        return k == Kind::projectile || k == Kind::muzzle || k == Kind::impact || k == Kind::explosion ||
               k == Kind::fire || k == Kind::mark;
    });
}
void objectJobs(std::vector<Job>& jobs) {
    jobsOf(jobs, [](Kind k) {
        return k == Kind::door || k == Kind::container || k == Kind::toggle || k == Kind::breakable ||
               k == Kind::scenery;
    });
}

}  // namespace demo_data
