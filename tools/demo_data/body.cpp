// The procedural body. Lengths are in 1/256 of a map unit, angles in whole
// degrees looked up in a sine table of sixteen-thousandths, screen points in
// 1/256 pixel: nothing depends on floating point, so the bytes are the same
// on every compiler and processor.
#include "tools/demo_data/body.h"

#include <algorithm>
#include <map>

#include "model/core/character_sprite.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "morvane/sprite/sprite_data.h"
#include "tools/demo_data/entities.h"
#include "tools/demo_data/families.h"
#include "tools/demo_map.h"
#include "tools/gui_data.h"
#include "tools/sprite_file.h"

namespace demo_data {

namespace body {

namespace {

using demo_map::rgb;
using sprite_names::Body;

// sin of 0..90 degrees, times 16384.
constexpr int32_t sineTable[91] = {
    0,     286,   572,   857,   1143,  1428,  1713,  1997,  2280,  2563,  2845,  3126,  3406,  3686,  3964,  4240,
    4516,  4790,  5063,  5334,  5604,  5872,  6138,  6402,  6664,  6924,  7182,  7438,  7692,  7943,  8192,  8438,
    8682,  8923,  9162,  9397,  9630,  9860,  10087, 10311, 10531, 10749, 10963, 11174, 11381, 11585, 11786, 11982,
    12176, 12365, 12551, 12733, 12911, 13085, 13255, 13421, 13583, 13741, 13894, 14044, 14189, 14330, 14466, 14598,
    14726, 14849, 14968, 15082, 15191, 15296, 15396, 15491, 15582, 15668, 15749, 15826, 15897, 15964, 16026, 16083,
    16135, 16182, 16225, 16262, 16294, 16322, 16344, 16362, 16374, 16382, 16384};

// Folds the angle into the table's first quadrant. The remainder of a negative number is negative
// in C++, so 360 is added before the lookup: -30 becomes 330, falls in the last quarter and
// returns -sineTable[30], which is -8192. Callers may therefore pass sums and differences of
// angles without reducing them first.
int32_t sinDeg(int32_t a) {
    a %= 360;
    if (a < 0) a += 360;
    if (a <= 90) return sineTable[a];
    if (a <= 180) return sineTable[180 - a];
    if (a <= 270) return -sineTable[a - 180];
    return -sineTable[360 - a];
}
// A quarter turn added to the sine; sinDeg does the reduction, so the argument has no range to
// keep.
int32_t cosDeg(int32_t a) { return sinDeg(a + 90); }
// Multiplies a length by a table value and takes the table's scale out again. The product is
// formed in 64 bits and the division drops the fraction toward zero, so positive and negative
// lengths shrink alike: 896 at 30 degrees gives 448, and -896 gives -448.
int32_t mulSin(int32_t v, int32_t s) { return int32_t((int64_t(v) * s) / 16384); }

// A point of body space: forward, up, right (the body's own right).
struct V3 {
    // In the same 1/256 units as the lengths: 256 is one map unit. Up is positive y, and the
    // pelvis is the origin for a humanoid.
    int32_t f = 0, y = 0, r = 0;
};
V3 operator+(V3 a, V3 b) { return {a.f + b.f, a.y + b.y, a.r + b.r}; }

// A limb of length len leaving at pitch (0 down, 90 forward, 180 up) and
// spread (outward, toward side -1 left or +1 right).
V3 limb(int32_t len, int32_t pitch, int32_t spread, int32_t side) {
    // The spread first takes its share sideways, and what remains is swung by the pitch in the
    // forward and up plane. For a length of 1000 without spread, pitch 0 gives y = -1000, pitch 90
    // gives f = 1000 and pitch 180 gives y = 1000. With a spread of 0 the side has no effect,
    // which is why the torso and head can pass any side.
    const int32_t flat = mulSin(len, cosDeg(spread));
    return {mulSin(flat, sinDeg(pitch)), -mulSin(flat, cosDeg(pitch)), side * mulSin(len, sinDeg(spread))};
}

// A pose: whole degrees, index 0 the left side, 1 the right.
struct Pose {
    int16_t lean = 0;   // the torso's pitch forward
    int16_t pitch = 0;  // the whole body's pitch forward (lying face down at 90)
    int16_t roll = 0;   // the whole body's roll to its right
    int16_t head = 0;   // the head's nod
    // Swing of the thigh from hanging straight down, positive forward. The rat reads it for its
    // hind legs.
    int16_t hip[2] = {0, 0};
    // Subtracted from the hip's pitch to get the shin's, so a positive bend folds the shin back.
    // The rat has no use for it as a knee: its tail follows index 0.
    int16_t knee[2] = {4, 4};
    int16_t shoulder[2] = {0, 0};
    // Added to the upper arm's pitch, so a positive bend folds the forearm forward and up, the
    // opposite way to the knee.
    int16_t elbow[2] = {12, 12};
    // Outward from the body; a negative value brings the hand in across the chest, as the left
    // hand does on a long gun. The forearm takes half of it.
    int16_t spread[2] = {8, 8};
    int16_t item = 90;  // the held item's pitch
    int16_t lift = 0;   // raised off the ground, in tenths of a unit
    int16_t open = 0;   // legs apart (spread of the hips)
    // 1 for a fall: where the body's length would point along the line of
    // sight (the two directions whose forward axis is upright on screen), it
    // falls to its side instead, so that a body on the ground never looks
    // like one standing with its arms raised.
    int16_t across = 0;
};

// Goes num/den of the way from a to b, field by field. At num = 0 it gives a's angles exactly and
// at num = den b's, which lets Bank recognise a key pose that two motions share. A field added to
// Pose has to be mixed here too, or blended frames would carry its default.
Pose blend(const Pose& a, const Pose& b, int32_t num, int32_t den) {
    // The difference is widened before the multiplication, since 16 bits would not hold an angle
    // times 256. The fraction is dropped toward zero: halfway from 0 to -25 is -12.
    auto mix = [&](int16_t x, int16_t y) { return int16_t(x + (int32_t(y) - x) * num / den); };
    Pose p;
    p.lean = mix(a.lean, b.lean);
    p.pitch = mix(a.pitch, b.pitch);
    p.roll = mix(a.roll, b.roll);
    p.head = mix(a.head, b.head);
    for (int i = 0; i < 2; ++i) {
        p.hip[i] = mix(a.hip[i], b.hip[i]);
        p.knee[i] = mix(a.knee[i], b.knee[i]);
        p.shoulder[i] = mix(a.shoulder[i], b.shoulder[i]);
        p.elbow[i] = mix(a.elbow[i], b.elbow[i]);
        p.spread[i] = mix(a.spread[i], b.spread[i]);
    }
    p.item = mix(a.item, b.item);
    p.lift = mix(a.lift, b.lift);
    p.open = mix(a.open, b.open);
    // A flag cannot be half set, so a frame counts as part of a fall as soon as either key does.
    // This marks the first frame of a fall too, although its angles are still those of the upright
    // key.
    p.across = std::max(a.across, b.across);
    return p;
}

// How a weapon type is held; the frames of one grip are shared by its types.
enum class Grip { none, pistol, longGun, melee, spear };

// The comparison is exact. A type not listed gets Grip::none, for which humanoid draws no item and
// hold leaves the arms of a standing or crouching body alone.
Grip gripOf(const std::string& type) {
    if (type == "Pistol") return Grip::pistol;
    if (type == "SMG" || type == "Rifle" || type == "Heavy" || type == "Rocket") return Grip::longGun;
    if (type == "Knife" || type == "Club") return Grip::melee;
    if (type == "Spear") return Grip::spear;
    return Grip::none;
}
// Indexed by the enum's value, so the names must stay in the order of Grip. They become part of
// the Bank keys, where two grips with one name would share frames.
const char* gripName(Grip g) {
    static const char* const n[] = {"none", "pistol", "long", "melee", "spear"};
    return n[int(g)];
}

// These numbers index Build::colour, the palettes of an animation set and the layers of a sprite
// frame alike. Canvas and putFrame store them plus one, keeping 0 for an uncovered pixel.
enum Layer : int8_t { base = 0, skin = 1, hair = 2, tcol = 3 };

// A body's proportions (Q8 units) and look.
struct Build {
    // Selects rat() instead of humanoid(). The rat's measures are constants of its own, so of the
    // fields below it uses the colours alone.
    bool rat = false;
    int32_t thigh, shin, foot, upperArm, foreArm, torso, neck, hips, shoulders;
    int32_t rLeg, rShin, rArm, rFore, rTorso, rHead, rHand;
    Color colour[4];
    bool bareArms = false, pads = false, helmet = false, longHair = false;
};

// Everything is read from words in the body's file name. The tests run from top to bottom and a
// later match overwrites an earlier one, so their order is part of the result: a name with both
// Raider and Leather keeps the raider's skin and hair but gets the leather's clothes.
Build buildOf(const Body& b) {
    const std::string file = b.file;
    auto has = [&](const char* w) { return file.find(w) != std::string::npos; };
    Build k;
    k.rat = has("GiantRat");
    // Height and breadth in percent of a man's.
    int32_t tall = 100, broad = 100;
    if (has("Female")) tall = 95, broad = 88;
    if (has("Skarn")) tall = 122, broad = 135;
    if (has("Power")) tall = 104, broad = 125;
    // Sixteenths of a map unit to 1/256, scaled by the height. A man's thigh is 56 * 16 = 896, or
    // 3.5 map units; a Skarn's is 896 * 122 / 100 = 1093. The percentages must be settled before
    // the first call.
    auto len = [&](int32_t units16) { return units16 * 16 * tall / 100; };  // sixteenths of a unit
    auto wide = [&](int32_t units16) { return units16 * 16 * broad / 100; };
    k.thigh = len(56), k.shin = len(54), k.foot = len(15), k.upperArm = len(40), k.foreArm = len(38);
    k.torso = len(60), k.neck = len(12), k.hips = wide(13), k.shoulders = wide(25);
    k.rLeg = wide(12), k.rShin = wide(10), k.rArm = wide(8), k.rFore = wide(7), k.rTorso = wide(19);
    k.rHead = len(13), k.rHand = wide(7);
    // Colours: clothes or armour, skin, hair, and a pale team band the
    // entity's team colour tints.
    Color clothes = rgb(120, 110, 90), skinTone = rgb(215, 165, 125), hairColour = rgb(70, 50, 35);
    if (has("Tribal")) clothes = rgb(150, 120, 80), k.bareArms = true;
    // Raiders in crimson, their band dark: no squad member's look.
    if (has("Raider")) clothes = rgb(150, 38, 32), skinTone = rgb(180, 130, 95), hairColour = rgb(30, 25, 20);
    if (has("Leather")) clothes = rgb(130, 85, 50);
    if (has("Metal")) clothes = rgb(140, 145, 155), k.pads = true;
    if (has("Power")) clothes = rgb(95, 105, 90), k.pads = true, k.helmet = true;
    if (has("Skarn"))
        skinTone = rgb(110, 140, 85), hairColour = rgb(40, 50, 30), clothes = rgb(105, 90, 70), k.bareArms = true;
    // A name containing SkarnArmour also matched the Skarn test above, so this must come after it
    // to cover the arms again and replace the clothes.
    if (has("SkarnArmour")) clothes = rgb(100, 100, 110), k.pads = true, k.bareArms = false;
    // The hair colour is chosen last among the human looks, so it replaces the dark hair the
    // Raider line set.
    if (has("Female")) k.longHair = true, hairColour = has("Raider") ? rgb(120, 40, 30) : rgb(150, 110, 60);
    if (k.rat) clothes = rgb(110, 95, 80), skinTone = rgb(200, 150, 150), hairColour = rgb(70, 60, 50);
    k.colour[base] = clothes, k.colour[skin] = skinTone, k.colour[hair] = hairColour;
    k.colour[tcol] = has("Raider") ? rgb(45, 40, 40) : rgb(235, 235, 235);
    return k;
}

// A part: a capsule between a and b (a sphere when they meet).
struct Part {
    V3 a, b;
    int32_t radius;
    int8_t layer;
    // Added to the middle shade in fill: positive is lighter, negative darker.
    int8_t bias;  // shade offset
};

// The held item of a grip: length forward of the hand, behind it, radius.
void itemOf(Grip g, int32_t& ahead, int32_t& behind, int32_t& radius) {
    // Lengths in 1/256 of a map unit, measured from the wrist along the item's pitch. A long gun
    // runs 700 ahead and 200 behind, 900 in all or about three and a half map units.
    switch (g) {
        case Grip::none:
            ahead = behind = radius = 0;
            return;
        case Grip::pistol:
            ahead = 220, behind = 20, radius = 50;
            return;
        case Grip::longGun:
            ahead = 700, behind = 200, radius = 55;
            return;
        case Grip::melee:
            ahead = 420, behind = 30, radius = 40;
            return;
        case Grip::spear:
            ahead = 1000, behind = 350, radius = 30;
            return;
    }
}

// Builds the skeleton outward from the pelvis, each joint added to the one before, and appends a
// capsule for each piece. The body's own pitch, roll and height above the ground are left to
// project. The left leg's pieces must stay first: strideOf takes the end of parts[1] as the left
// ankle.
void humanoid(const Build& k, const Pose& p, Grip g, std::vector<Part>& parts) {
    const V3 pelvis{0, 0, 0};
    // Pitch 180 is straight up, so taking the lean away tips the chest forward. The neck follows
    // half of the lean and the head its own nod, which keeps the face up when the torso bends.
    const V3 up = limb(k.torso, 180 - p.lean, 0, 1);
    const V3 chest = pelvis + up;
    const V3 neck = chest + limb(k.neck, 180 - p.lean / 2, 0, 1);
    const V3 headAt = neck + limb(k.rHead * 3 / 4, 180 - p.head, 0, 1);
    for (int s = 0; s < 2; ++s) {
        const int32_t side = s == 0 ? -1 : 1;
        const V3 hip = pelvis + V3{0, 0, side * k.hips};
        const V3 knee = hip + limb(k.thigh, p.hip[s], p.open, side);
        // With the crouch's left leg at hip 95 and knee 125 the shin has pitch -30: the thigh lies
        // level and the shin runs down and back beneath it.
        const V3 ankle = knee + limb(k.shin, p.hip[s] - p.knee[s], p.open, side);
        // The foot points forward in body space whatever the leg does, with the toe 20 lower than
        // the ankle.
        const V3 toe = ankle + V3{k.foot, -20, 0};
        parts.push_back({hip, knee, k.rLeg, base, 0});
        parts.push_back({knee, ankle, k.rShin, base, -1});
        parts.push_back({ankle, toe, k.rShin * 4 / 5, base, -4});
        const V3 shoulder = chest + V3{0, -40, side * k.shoulders};
        // Shoulder angles are given for an upright torso; the lean is added so that the arms go
        // along with it. The held item gets the same addition below.
        const int32_t pitch = p.shoulder[s] + p.lean;
        const V3 elbow = shoulder + limb(k.upperArm, pitch, p.spread[s], side);
        const V3 wrist = elbow + limb(k.foreArm, pitch + p.elbow[s], p.spread[s] / 2, side);
        const int8_t armLayer = k.bareArms ? skin : base;
        parts.push_back({shoulder, elbow, k.rArm, armLayer, 0});
        parts.push_back({elbow, wrist, k.rFore, armLayer, 0});
        parts.push_back({wrist, wrist, k.rHand, skin, 0});
        // The team band on the shoulders.
        parts.push_back({shoulder, shoulder, k.rArm * 5 / 4 + (k.pads ? 30 : 0), tcol, 0});
        // The item belongs to the right hand, index 1. Its capsule runs through the wrist, the
        // rear part being the same pitch turned by 180 degrees, and the bias of -7 puts its middle
        // shade at 2, dark against the clothes it shares a layer with.
        if (s == 1 && g != Grip::none) {
            int32_t ahead = 0, behind = 0, radius = 0;
            itemOf(g, ahead, behind, radius);
            const int32_t itemPitch = p.item + p.lean;
            parts.push_back({wrist + limb(behind, itemPitch + 180, 0, side), wrist + limb(ahead, itemPitch, 0, side),
                             radius, base, -7});
        }
    }
    parts.push_back({pelvis + V3{0, 0, -k.hips}, pelvis + V3{0, 0, k.hips}, k.rLeg * 5 / 4, base, 0});
    // Both ends are drawn in along the spine, 60 from the pelvis and 40 from the chest, because
    // the capsule's round ends reach a full radius further: 19 * 16 = 304 for a man.
    parts.push_back({pelvis + limb(60, 180 - p.lean, 0, 1), chest + limb(40, -p.lean, 0, 1), k.rTorso, base, 1});
    // The belt: a band across the waist, in front of the torso's middle.
    const V3 waist = pelvis + limb(110, 180 - p.lean, 0, 1) + limb(k.rTorso * 3 / 4, 90 - p.lean, 0, 1);
    parts.push_back({waist + V3{0, 0, -k.rTorso * 3 / 4}, waist + V3{0, 0, k.rTorso * 3 / 4}, 40, tcol, 0});
    parts.push_back({chest, neck, k.rArm * 3 / 4, skin, 0});
    parts.push_back({headAt, headAt, k.rHead, k.helmet ? base : skin, int8_t(k.helmet ? 2 : 0)});
    if (!k.helmet) {
        // The hair is a second sphere a little behind and above the head's centre, so that from
        // the front the nearer head covers it and leaves the face. Long hair stretches that sphere
        // into a capsule running down and back.
        const V3 crown = headAt + V3{-k.rHead / 4, k.rHead / 4, 0};
        parts.push_back({crown, k.longHair ? crown + V3{-k.rHead / 2, -k.rHead, 0} : crown, k.rHead * 9 / 10, hair, 0});
    }
}

// The rat: shoulders and hips on four legs, head in front, a long tail.
// The pose's fields are read as its own: hip and shoulder are the hind and
// fore legs' swing, head the head's dip, lean the spine's arch.
void rat(const Pose& p, std::vector<Part>& parts) {
    // The hips start 170 behind the origin and the spine is 360 long, so a level rat has its
    // withers at 190 and stands roughly centred on its position.
    const V3 hips{-170, 0, 0};
    // Half of the lean tilts the spine. At lean -40 the pitch is 110, which raises the withers by
    // about 123 above the hips: that is the reared pose.
    const V3 withers = hips + limb(360, 90 - p.lean / 2, 0, 1);
    const V3 headAt = withers + limb(190, 90 + 20 - p.head, 0, 1);
    for (int s = 0; s < 2; ++s) {
        const int32_t side = s == 0 ? -1 : 1;
        const V3 h = hips + V3{0, -30, side * 70}, w = withers + V3{0, -30, side * 60};
        const V3 hk = h + limb(120, p.hip[s], 0, side), wk = w + limb(110, p.shoulder[s], 0, side);
        parts.push_back({h, hk, 38, base, 0});
        // This is parts[1] on the first pass, whose far end strideOf reads as the left hind foot.
        // Pushing anything before it would change the walking speed.
        parts.push_back({hk, hk + limb(90, p.hip[s] - 40, 0, side), 22, skin, 0});
        parts.push_back({w, wk, 32, base, 0});
        parts.push_back({wk, wk + limb(80, p.shoulder[s] + 10, 0, side), 20, skin, 0});
        parts.push_back({headAt + V3{-40, 60, side * 50}, headAt + V3{-40, 60, side * 50}, 30, skin, -2});
    }
    parts.push_back({hips, withers, 115, base, 1});
    parts.push_back({hips + V3{0, 60, 0}, withers + V3{0, 60, 0}, 70, hair, 0});
    parts.push_back({withers, withers, 95, tcol, -2});
    parts.push_back({headAt, headAt, 80, base, 1});
    parts.push_back({headAt, headAt + limb(120, 100 - p.head, 0, 1), 40, skin, 0});
    // The tail follows a quarter of knee[0], with the outer half bending the opposite way.
    const V3 tail = hips + limb(220, 250 + p.knee[0] / 4, 0, 1);
    parts.push_back({hips, tail, 18, skin, -1});
    parts.push_back({tail, tail + limb(200, 260 - p.knee[0] / 4, 20, 1), 12, skin, -2});
}

// ------------------------------------------------------------ drawing

constexpr int32_t directions = 8;

struct Screen {
    int32_t x, y;  // 1/256 pixel
};

// Turns the posed parts (body space) to a direction and projects them:
// x = 6 (mx - mz), y = -3 (mx + mz) - 7.5 my, in pixels of map units.
struct Drawn {
    Screen a, b;
    int32_t radius;  // 1/256 pixel
    // The sum of x + z over both ends, so twice the midpoint's. It serves for comparison alone.
    int64_t depth;   // larger is further away
    int8_t layer, bias;
    int32_t order;
};

// The rectangle is in whole pixels relative to the sprite's origin, and both planes are stored row
// by row. A shade means something only where the layer is not 0.
struct Canvas {
    int32_t left = 0, top = 0, w = 0, h = 0;
    std::vector<uint8_t> layer, shade;  // layer + 1, 0 for none
};

// Paints one capsule: each pixel whose centre lies within the radius of the segment takes the
// part's layer and shade. There is no depth test and a later call overwrites an earlier one, so
// the order of the calls decides what is in front.
void fill(Canvas& cv, const Drawn& d) {
    const int32_t r = d.radius;
    const int32_t x0 = std::max(cv.left, (std::min(d.a.x, d.b.x) - r) >> 8);
    const int32_t x1 = std::min(cv.left + cv.w - 1, (std::max(d.a.x, d.b.x) + r) >> 8);
    const int32_t y0 = std::max(cv.top, (std::min(d.a.y, d.b.y) - r) >> 8);
    const int32_t y1 = std::min(cv.top + cv.h - 1, (std::max(d.a.y, d.b.y) + r) >> 8);
    const int64_t abx = d.b.x - d.a.x, aby = d.b.y - d.a.y;
    const int64_t ab2 = abx * abx + aby * aby;
    const int64_t r2 = int64_t(r) * r;
    for (int32_t py = y0; py <= y1; ++py) {
        // Tests are made at the pixel's centre, half of 256 from its corner.
        const int64_t cy = int64_t(py) * 256 + 128;
        for (int32_t px = x0; px <= x1; ++px) {
            const int64_t cx = int64_t(px) * 256 + 128;
            int64_t qx = d.a.x, qy = d.a.y;
            // A sphere has no segment, and a capsule seen end on may lose its length on screen; in
            // both cases a is the nearest point and the division by ab2 must not be reached.
            if (ab2 > 0) {
                int64_t t = (cx - d.a.x) * abx + (cy - d.a.y) * aby;
                // t stays scaled by ab2 instead of running from 0 to 1, so nothing is lost to
                // rounding until the single division below. The clamp gives the capsule its round
                // ends.
                t = std::clamp<int64_t>(t, 0, ab2);
                qx += abx * t / ab2;
                qy += aby * t / ab2;
            }
            const int64_t dx = cx - qx, dy = cy - qy;
            if (dx * dx + dy * dy > r2) continue;
            // Lit from the left and a little above.
            const int64_t nx = dx * 256 / std::max(r, 1), ny = dy * 256 / std::max(r, 1);
            // The offset from the segment is scaled so that the rim is 256. With no bias the
            // middle has shade 9, the left rim 9 + 5 = 14, the right rim 4 and the top 11.
            int64_t s = 9 + d.bias - (nx * 5 + ny * 2) / 256;
            // The palettes have sixteen entries, and a strong bias could leave that range: the
            // item's right rim would come to -3.
            s = std::clamp<int64_t>(s, 0, 15);
            const size_t at = size_t(py - cv.top) * size_t(cv.w) + size_t(px - cv.left);
            cv.layer[at] = uint8_t(d.layer + 1);
            cv.shade[at] = uint8_t(s);
        }
    }
}

// The parts of a pose as seen from direction dir, in drawing order.
std::vector<Drawn> project(const Build& k, const Pose& p, Grip g, int32_t dir) {
    std::vector<Part> parts;
    if (k.rat)
        rat(p, parts);
    else
        humanoid(k, p, g, parts);
    // The whole body's pitch and roll about the pelvis. Facing diagonally
    // up or down the screen (directions 1 and 5) a fall along the facing
    // would lie along the line of sight: it is drawn as a fall to the side.
    const bool sideways = p.across != 0 && (dir == 1 || dir == 5);
    // For such a view the fall's pitch is moved into the roll: a body at pitch 88 in direction 1
    // is drawn at pitch 0 and roll 88.
    const int32_t pitch = sideways ? 0 : p.pitch;
    const int32_t roll = sideways ? p.roll + p.pitch : p.roll;
    auto turn = [&](V3 v) {
        // Pitch is applied first, carrying up into forward, then roll, carrying up into the body's
        // right. Swapping the two would change poses that use both.
        const int32_t cp = cosDeg(pitch), sp = sinDeg(pitch);
        V3 o{mulSin(v.f, cp) + mulSin(v.y, sp), mulSin(v.y, cp) - mulSin(v.f, sp), v.r};
        const int32_t cr = cosDeg(roll), sr = sinDeg(roll);
        return V3{o.f, mulSin(o.y, cr) - mulSin(o.r, sr), mulSin(o.r, cr) + mulSin(o.y, sr)};
    };
    // The lowest point of the turned body, radius included. It has to be found after the turn and
    // before projection, because it sets the height of the whole figure.
    int32_t ground = INT32_MAX;
    for (Part& part : parts) {
        part.a = turn(part.a);
        part.b = turn(part.b);
        ground = std::min({ground, part.a.y - part.radius, part.b.y - part.radius});
    }
    // Moves the figure so that its lowest part just touches the ground, whether it stands, kneels
    // or lies. Pose authors need not balance leg angles for that; lift is added on top, 3 tenths
    // being 76 units.
    const int32_t rise = -ground + p.lift * 256 / 10;
    const int32_t angle = dir * 45;
    const int32_t s = sinDeg(angle), c = cosDeg(angle);
    std::vector<Drawn> out;
    auto screen = [&](V3 v, int64_t& depth) {
        const int32_t y = v.y + rise;
        const int32_t x = mulSin(v.f, s) + mulSin(v.r, c);
        const int32_t z = mulSin(v.f, c) - mulSin(v.r, s);
        depth += int64_t(x) + z;
        // One map unit along x moves 6 pixels right and 3 up, along z 6 left and 3 up, and one
        // unit of height moves 7.5 up. The inputs are in 1/256 unit, so the results are in 1/256
        // pixel with no further scaling.
        return Screen{6 * (x - z), -3 * (x + z) - 15 * y / 2};
    };
    int32_t order = 0;
    for (const Part& part : parts) {
        Drawn d;
        d.depth = 0;
        d.a = screen(part.a, d.depth);
        d.b = screen(part.b, d.depth);
        // A round part needs one radius on screen while the ground axes and the height have
        // different scales; 7 pixels per unit lies between the 6 and the 7.5 above.
        d.radius = part.radius * 7;
        d.layer = part.layer;
        d.bias = part.bias;
        d.order = order++;
        out.push_back(d);
    }
    // Back to front; later parts of the list in front on a tie.
    std::sort(out.begin(), out.end(), [](const Drawn& a, const Drawn& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        // std::sort does not keep equal elements in place, so the list position settles ties.
        // Without it, parts of equal depth could come out in a different order with another
        // library and change the bytes.
        return a.order < b.order;
    });
    return out;
}

// One frame of one direction into the set.
void drawFrame(SpriteAnimation& set, int32_t frame, int32_t dir, const std::vector<Drawn>& parts) {
    // Finds the pixel box of all parts, paints them into a canvas of that size and hands it to
    // putFrame, which trims it to the pixels covered. The list must not be empty, or the box would
    // keep its starting extremes.
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const Drawn& d : parts) {
        // The shift rounds down for negative positions too, the same rounding fill uses, so the
        // canvas has room for each pixel fill may touch.
        x0 = std::min({x0, (d.a.x - d.radius) >> 8, (d.b.x - d.radius) >> 8});
        y0 = std::min({y0, (d.a.y - d.radius) >> 8, (d.b.y - d.radius) >> 8});
        x1 = std::max({x1, (d.a.x + d.radius) >> 8, (d.b.x + d.radius) >> 8});
        y1 = std::max({y1, (d.a.y + d.radius) >> 8, (d.b.y + d.radius) >> 8});
    }
    Canvas cv;
    cv.left = x0, cv.top = y0, cv.w = x1 - x0 + 1, cv.h = y1 - y0 + 1;
    cv.layer.assign(size_t(cv.w) * size_t(cv.h), 0);
    cv.shade.assign(size_t(cv.w) * size_t(cv.h), 0);
    for (const Drawn& d : parts) fill(cv, d);
    putFrame(set, frame, dir, cv.left, cv.top, cv.w, cv.h, cv.layer, cv.shade);
}

// The benchmark's baseline frame: four plain ellipses where the body stands.
void drawFlat(SpriteAnimation& set, int32_t frame, int32_t dir, int32_t height) {
    SpriteFrame* f = set.frame(frame, dir);
    // The width runs through 18, 19 and 20 with frame and direction, so neighbouring frames are
    // not the same picture.
    const int32_t w = 18 + (frame + dir) % 3, h = height;
    f->extents = Rect{-w / 2, -h, w - w / 2, 0};
    const struct {
        // One box for each layer in the order of Layer: body, head, hair and band. Positions are
        // relative to the frame's top left corner.
        int32_t x, y, w, h;
    } boxes[4] = {{0, h / 5, w, h * 4 / 5}, {w / 4, 0, w / 2, h / 5}, {w / 4, 0, w / 2, h / 12}, {0, h / 2, w, h / 10}};
    std::vector<Color> none(16);
    for (int l = 0; l < 4; ++l) {
        const auto& b = boxes[l];
        RefPtr<ImageZAR> image = demo_map::picture(
            b.w, b.h, none, [&](int32_t x, int32_t y) { return demo_map::ellipseCover(x, y, b.w, b.h); },
            [&](int32_t x, int32_t y) { return 15 - (x + y) % 8; });
        image->setPalette(set.palette(l));
        f->setLayer(l, image.get(), b.x, b.y);
    }
}

// ------------------------------------------------------------ motions

// Keyframes; cyclic motions blend the last key back into the first.
struct Motion {
    // At least one key is needed; a cyclic walk measured by strideOf needs the two opposite steps
    // at 0 and 2.
    std::vector<Pose> keys;
    int32_t frames = 1;
    bool cyclic = false;
};

// Gives frame i of the motion by spreading the keys evenly over the frames, in steps of 1/256 of
// the way between two keys.
Pose poseAt(const Motion& m, int32_t i) {
    const int32_t n = int32_t(m.keys.size());
    // A single frame shows the first key, whatever keys follow; crouched and prone idling rely on
    // this. It also keeps the open case below from dividing by frames - 1 = 0.
    if (n == 1 || m.frames == 1) return m.keys[0];
    if (m.cyclic) {
        // The span includes the way from the last key back to the first. With 4 keys in 6 frames,
        // frame 3 lands on key 2 exactly, and frame 5 is at 853, which is 85/256 of the way from
        // key 3 to key 0.
        const int32_t pos = i * n * 256 / m.frames;
        return blend(m.keys[size_t(pos >> 8)], m.keys[size_t(((pos >> 8) + 1) % n)], pos & 255, 256);
    }
    // The first and last frames are the first and last keys. With 4 keys in 5 frames, frame 1 is
    // at 192, three quarters of the way to key 1.
    const int32_t pos = i * (n - 1) * 256 / (m.frames - 1);
    // The last frame's position points at the final key itself, which has no successor. Held to
    // the pair before it, the remainder becomes 256 and the blend gives the final key in full: for
    // 4 keys, 768 - 2 * 256.
    const int32_t k = std::min(pos >> 8, n - 2);
    return blend(m.keys[size_t(k)], m.keys[size_t(k + 1)], pos - k * 256, 256);
}

// The posture's legs and torso.
Pose stanceBase(int posture) {
    Pose p;
    if (posture == 1) {
        // Kneeling: the left thigh is level with its foot on the ground, the right shin folded
        // behind.
        p.hip[0] = 95, p.knee[0] = 125, p.hip[1] = 20, p.knee[1] = 110, p.lean = 15;
    } else if (posture == 2) {
        // Face down. The head's -60 bends it backward, which is upward once the body is pitched
        // over, so a prone body looks ahead.
        p.pitch = 88, p.hip[0] = -4, p.hip[1] = 4, p.knee[0] = p.knee[1] = 6, p.open = 10, p.head = -60;
    }
    return p;
}

// The arms holding a grip.
void hold(Pose& p, Grip g, int posture) {
    // A prone body is pitched by 88 degrees, so arms that should reach ahead along the ground need
    // pitches near 180 in body space. That is why each prone number is much larger than its
    // upright counterpart.
    const bool prone = posture == 2;
    switch (g) {
        case Grip::none:
            if (prone)
                p.shoulder[0] = p.shoulder[1] = 150, p.elbow[0] = p.elbow[1] = 30, p.spread[0] = p.spread[1] = 20;
            break;
        case Grip::pistol:
            p.shoulder[1] = prone ? 170 : 80, p.elbow[1] = 5, p.spread[1] = 2, p.item = prone ? 170 : 88;
            if (prone) p.shoulder[0] = 165, p.elbow[0] = 10;
            break;
        case Grip::longGun:
            p.shoulder[1] = prone ? 140 : 30, p.elbow[1] = prone ? 40 : 60, p.spread[1] = 4;
            p.shoulder[0] = prone ? 165 : 60, p.elbow[0] = prone ? 15 : 30, p.spread[0] = -10;
            p.item = prone ? 178 : 90;
            break;
        case Grip::melee:
            p.shoulder[1] = prone ? 150 : 20, p.elbow[1] = 70, p.item = 150;
            break;
        case Grip::spear:
            p.shoulder[1] = prone ? 150 : 25, p.elbow[1] = 70, p.item = 165;
            p.shoulder[0] = prone ? 150 : 45, p.elbow[0] = 40, p.spread[0] = -8;
            break;
    }
}

Pose held(int posture, Grip g) {
    Pose p = stanceBase(posture);
    hold(p, g, posture);
    return p;
}

// A walk cycle: four keys (left foot down, passing, right foot down,
// passing); `stride` the legs' swing in degrees.
Motion walk(int posture, Grip g, int32_t stride, int32_t frames, bool run) {
    Motion m;
    m.cyclic = true;
    m.frames = frames;
    for (int k = 0; k < 4; ++k) {
        Pose p = held(posture, g);
        // The legs are at full swing on keys 0 and 2 and pass each other on keys 1 and 3. Legs,
        // arms and the footfall steps in loop all hang on this order.
        const int32_t swing = k == 0 ? stride : k == 2 ? -stride : 0;
        if (posture == 2) {
            // A crawl: knees and elbows by turns.
            p.knee[0] = int16_t(10 + (k == 0 ? 40 : 0)), p.knee[1] = int16_t(10 + (k == 2 ? 40 : 0));
            p.hip[0] = int16_t(p.hip[0] + (k == 0 ? 30 : 0)), p.hip[1] = int16_t(p.hip[1] + (k == 2 ? 30 : 0));
            p.shoulder[0] = int16_t(p.shoulder[0] + swing / 2), p.shoulder[1] = int16_t(p.shoulder[1] - swing / 2);
        } else {
            // A crouched walk sets both hips and knees afresh, since the kneeling stance is
            // lopsided and swinging from it would make the body limp.
            const int32_t baseHip = posture == 1 ? 55 : 0;
            p.hip[0] = int16_t(baseHip + swing), p.hip[1] = int16_t(baseHip - swing);
            // The knee bends by the stride while its leg comes forward: the left on key 3, the
            // right on key 1. At a stride of 24 a standing knee goes from 5 to 29.
            p.knee[0] = int16_t((posture == 1 ? 80 : 5) + (k == 3 ? stride : 0));
            p.knee[1] = int16_t((posture == 1 ? 80 : 5) + (k == 1 ? stride : 0));
            // Empty hands swing against the legs on the same side; a held item keeps the arms
            // where hold put them.
            if (g == Grip::none) p.shoulder[0] = int16_t(-swing * 2 / 3), p.shoulder[1] = int16_t(swing * 2 / 3);
            if (run) p.lean = 15, p.elbow[0] = p.elbow[1] = 80;
        }
        m.keys.push_back(p);
    }
    return m;
}

Motion keysOf(std::vector<Pose> keys, int32_t frames) {
    Motion m;
    m.keys = std::move(keys);
    m.frames = frames;
    return m;
}

// ------------------------------------------------------------ the sprite

struct Program {
    // A mix of codes, which are negative, the operands following them, and frame numbers. values
    // runs beside it with one entry for each step, so both must grow together.
    std::vector<int16_t> steps;
    std::vector<float> values;
    void code(std::initializer_list<int16_t> c) {
        for (int16_t v : c) steps.push_back(v), values.push_back(0.0f);
    }
    void frame(int32_t f, float value = 0.0f) {
        steps.push_back(int16_t(f));
        values.push_back(value);
    }
};

struct Sequence {
    std::string name;
    // The animation set whose frames the program's numbers refer to, not always the posture in the
    // name: the falls of a crouching body play from set 0.
    int32_t set;
    Program program;
};

// An exact comparison of all the fields of Pose. A new field must be added here as well, or Bank
// would take two poses that differ in it for one frame.
bool samePose(const Pose& a, const Pose& b) {
    auto same = [](const int16_t(&x)[2], const int16_t(&y)[2]) { return x[0] == y[0] && x[1] == y[1]; };
    return a.lean == b.lean && a.pitch == b.pitch && a.roll == b.roll && a.head == b.head && same(a.hip, b.hip) &&
           same(a.knee, b.knee) && same(a.shoulder, b.shoulder) && same(a.elbow, b.elbow) && same(a.spread, b.spread) &&
           a.item == b.item && a.lift == b.lift && a.open == b.open && a.across == b.across;
}

// The frames a motion shows, by their numbers in the set: run + i is the
// number of its frame i, and the run itself stands for its first frame.
struct Run {
    // The numbers need not follow one another: a pose drawn earlier keeps its old number, so a
    // recoil may be frame 0 followed by frame 9.
    std::vector<int32_t> at;
    int32_t operator+(int32_t i) const { return at[size_t(i)]; }
    // Lets a run stand in a list of frame numbers. Adding to the run itself uses the lookup above,
    // whereas adding to a number taken from it would be plain arithmetic.
    operator int32_t() const { return at[0]; }
};

// The frames of one posture's animation set: each motion drawn once, and
// a pose another motion drew already (the rest a recoil starts from, the
// aim a shot starts from) not drawn again.
struct Bank {
    // The index here is the frame's number in the finished set, so entries are appended and never
    // moved.
    std::vector<std::pair<Pose, Grip>> frames;
    std::map<std::string, Run> runs;
    Run add(const std::string& key, const Motion& m, Grip g) {
        // A known key returns the earlier run without looking at the motion. The key must
        // therefore name everything that shapes the poses, which is why the grip's name is part of
        // so many of them.
        auto found = runs.find(key);
        if (found != runs.end()) return found->second;
        Run r;
        for (int32_t i = 0; i < m.frames; ++i) {
            const Pose p = poseAt(m, i);
            int32_t at = -1;
            // The grip is compared along with the pose because it adds an item to the picture that
            // the pose does not show.
            for (size_t f = 0; f < frames.size() && at < 0; ++f)
                if (frames[f].second == g && samePose(frames[f].first, p)) at = int32_t(f);
            if (at < 0) {
                at = int32_t(frames.size());
                frames.push_back({p, g});
            }
            r.at.push_back(at);
        }
        runs[key] = r;
        return r;
    }
};

struct Builder {
    // A reference, so the Body must outlive the builder.
    const Body& body;
    Build k;
    std::vector<std::string> postures;
    // One for each posture, with the index postureIndex gives, which is also the number of the
    // animation set.
    Bank banks[3];
    std::vector<Sequence> sequences;

    explicit Builder(const Body& b) : body(b), k(buildOf(b)) { postures = posturesOf(b); }

    void add(const std::string& name, int32_t set, Program p) { sequences.push_back({name, set, std::move(p)}); }

    // The distance a walk's support foot travels back per frame, in world
    // units (a map unit is a quarter of one): what the body must move for
    // the feet to stay put.
    float strideOf(const Motion& m, Grip g) {
        auto footF = [&](const Pose& p) {
            std::vector<Part> parts;
            if (k.rat) {
                rat(p, parts);
                return parts[1].b.f;  // the left hind foot
            }
            humanoid(k, p, g, parts);
            return parts[1].b.f;  // the left ankle
        };
        // The left foot is furthest forward on one of these keys and furthest back on the other. A
        // man's unarmed walk has it at 645 and -782 from the hip, a travel of 1427.
        const int32_t travel = std::abs(footF(m.keys[0]) - footF(m.keys[2]));
        // A foot is down for half the cycle and covers travel meanwhile.
        const int32_t perFrame = std::max(travel * 2 / m.frames, 8);
        return float(perFrame) / 1024.0f;
    }

    // The footfall codes go before the first frame and the middle one, the two moments when a foot
    // is at full swing. The closing -4 is what sets this program apart from one made by once.
    Program loop(const Run& first, int32_t frames, int16_t delay, bool footfalls, float value) {
        Program p;
        p.code({-3, delay});
        for (int32_t i = 0; i < frames; ++i) {
            if (footfalls && i == 0) p.code({-40});
            if (footfalls && i == frames / 2) p.code({-41});
            p.frame(first + i, value);
        }
        p.code({-4});
        // The distance is given to the codes and operands as well as to the frames, so that no
        // step of a moving loop holds 0.
        if (value > 0.0f)
            for (float& v : p.values) v = value;
        return p;
    }

    Program once(const std::vector<int32_t>& frames, int16_t delay) {
        Program p;
        p.code({-3, delay});
        for (int32_t f : frames) p.frame(f);
        return p;
    }

    // Numbers are looked up through the run, so this also holds for shared frames. Reversed, a
    // fall of five frames gives 4, 3, 2, 1, 0, which is how getting up is made.
    std::vector<int32_t> range(const Run& first, int32_t n, bool reverse = false) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < n; ++i) out.push_back(first + (reverse ? n - 1 - i : i));
        return out;
    }

    // An attack: frames shown in order, the release before `release`
    // (a muzzle offset for guns, -42 otherwise) and -44 before `hit`.
    Program attack(const std::vector<int32_t>& frames, int32_t release, int32_t hit, Grip g, int posture) {
        // Both positions count frames, not steps, and a code goes in just before its frame, the
        // release first if they coincide. A position past the last frame would leave its code out.
        Program p;
        p.code({-3, 110});
        for (size_t i = 0; i < frames.size(); ++i) {
            if (int32_t(i) == release) {
                if (g == Grip::pistol || g == Grip::longGun) {
                    // The muzzle in map units: right of the body, at shoulder
                    // height for the posture, ahead by the barrel's reach.
                    const int16_t height = int16_t(posture == 0 ? 10 : posture == 1 ? 6 : 1);
                    p.code({-43, 1, height, int16_t(g == Grip::longGun ? 4 : 3)});
                } else {
                    p.code({-42});
                }
            }
            if (int32_t(i) == hit) p.code({-44});
            p.frame(frames[i]);
        }
        return p;
    }

    void humanoidSequences();
    void ratSequences();
};

std::string postureName(int p) {
    static const char* const n[] = {"Stand", "Crouch", "Prone"};
    return n[p];
}

int postureIndex(const std::string& s) { return s == "Crouch" ? 1 : s == "Prone" ? 2 : 0; }

const char* const deathVariants[] = {"Explode", "Cutinhalf", "Electrify", "Melt", "Fire", "Riddled", "Bighole"};

// Draws the falls first, then goes through the postures the body has, and ends with the deaths,
// which need the runs of the falls. Each motion goes into a bank for its frames and then into one
// or more named programs.
void Builder::humanoidSequences() {
    Bank& stand = banks[0];
    // Falls and deaths: in the standing set, shared by every posture.
    Pose up = held(0, Grip::none);
    Pose back1 = up, back2 = up, back3 = up, fwd1 = up, fwd2 = up, fwd3 = up, slump = up;
    // Negative pitch tips the body backward. The falls put the turn in pitch and leave roll alone,
    // as project expects when it moves one into the other.
    back1.pitch = -25, back1.knee[0] = back1.knee[1] = 40, back1.shoulder[0] = back1.shoulder[1] = 70;
    back2.pitch = -60, back2.knee[0] = 50, back2.knee[1] = 30, back2.shoulder[0] = back2.shoulder[1] = 110;
    back3.pitch = -88, back3.knee[0] = 20, back3.knee[1] = 10, back3.shoulder[0] = 150, back3.shoulder[1] = 130,
    back3.spread[0] = back3.spread[1] = 30, back3.head = 10;
    fwd1.pitch = 25, fwd1.knee[0] = fwd1.knee[1] = 30, fwd1.shoulder[0] = fwd1.shoulder[1] = 60;
    fwd2.pitch = 60, fwd2.knee[0] = fwd2.knee[1] = 20, fwd2.shoulder[0] = fwd2.shoulder[1] = 120;
    fwd3.pitch = 88, fwd3.knee[0] = fwd3.knee[1] = 5, fwd3.shoulder[0] = fwd3.shoulder[1] = 160, fwd3.head = -50;
    slump.hip[0] = slump.hip[1] = 90, slump.knee[0] = slump.knee[1] = 150, slump.lean = 40, slump.head = 30;
    // The upright key is left out; blend still marks the frames that start from it. That makes
    // them distinct from the idle frame, which has the same angles without the mark.
    for (Pose* falling : {&back1, &back2, &back3, &fwd1, &fwd2, &fwd3, &slump}) falling->across = 1;
    const Run fallBack = stand.add("fallback", keysOf({up, back1, back2, back3}, 5), Grip::none);
    const Run fallFwd = stand.add("fallforward", keysOf({up, fwd1, fwd2, fwd3}, 5), Grip::none);
    // Shares its last two keys with the forward fall. Frames 0, 3 and 4 come out equal to that
    // fall's and are reused, so the crumple adds two frames.
    const Run crumple = stand.add("crumple", keysOf({up, slump, fwd2, fwd3}, 5), Grip::none);

    for (const std::string& postureText : postures) {
        const int posture = postureIndex(postureText);
        Bank& bank = banks[posture];
        const std::string P = postureText;
        const Pose rest = held(posture, Grip::none);
        Pose breath = rest;
        breath.shoulder[0] = int16_t(breath.shoulder[0] + 4), breath.shoulder[1] = int16_t(breath.shoulder[1] + 4),
        breath.head = int16_t(breath.head + 4), breath.lean = int16_t(breath.lean + 2);
        // A body that is not standing has one idle frame, its rest pose. The programs below
        // multiply their offset by idleFrames - 1 = 0 and so repeat that frame, keeping the same
        // steps for each posture.
        const Run idle = bank.add("idle/none", keysOf({rest, breath}, posture == 0 ? 2 : 1), Grip::none);
        const int32_t idleFrames = posture == 0 ? 2 : 1;
        if (posture == 0) {
            Program d = once({idle}, 100);
            add("default", 0, d);
        }
        add(P, posture, once({idle}, 100));
        {
            Program b;
            b.code({-3, 600});
            b.frame(idle);
            b.frame(idle + (idleFrames - 1));
            b.code({-4});
            add(P + "Breathe", posture, b);
            Program f;
            f.code({-3, 350});
            for (int i = 0; i < 4; ++i) f.frame(idle + (i & 1) * (idleFrames - 1));
            add(P + "Fidget", posture, f);
        }
        const int32_t walkFrames = posture == 0 ? 6 : 4;
        const int32_t stride = posture == 0 ? 24 : posture == 1 ? 14 : 20;
        auto walkOf = [&](Grip g) {
            // The posture is not in the key because each posture has its own bank. Types with the
            // same grip get the same frames under different sequence names.
            const Motion m = walk(posture, g, stride, walkFrames, false);
            const Run first = bank.add(std::string("walk/") + gripName(g), m, g);
            return loop(first, walkFrames, 100, true, strideOf(m, g));
        };
        add(P + "Walk", posture, walkOf(Grip::none));
        // Pickup: bend to the floor, the grab, back up.
        {
            Pose bend = rest, reach = rest;
            bend.lean = int16_t(bend.lean + 35), bend.hip[0] = int16_t(bend.hip[0] + 30),
            bend.knee[0] = int16_t(bend.knee[0] + 50), bend.shoulder[1] = 30;
            reach.lean = int16_t(reach.lean + 55), reach.hip[0] = int16_t(reach.hip[0] + 45),
            reach.knee[0] = int16_t(reach.knee[0] + 70), reach.shoulder[1] = 40;
            // Lying down there is nothing to bend to, so both poses are replaced and the right arm
            // alone moves.
            if (posture == 2) bend = reach = rest, reach.shoulder[1] = 120, bend.shoulder[1] = 140;
            const Run first = bank.add("pickup", keysOf({rest, bend, reach}, 3), Grip::none);
            Program p;
            p.code({-3, 120});
            p.frame(first);
            p.frame(first + 1);
            // The code for the grab stands before the lowest pose, so it takes effect as the hand
            // arrives and not on the way up.
            p.code({-45});
            p.frame(first + 2);
            p.frame(first + 1);
            p.frame(first);
            add(P + "Pickup", posture, p);
        }
        // Recoil and dodges.
        {
            Pose hit = rest;
            hit.lean = int16_t(hit.lean - 15), hit.head = int16_t(hit.head + 25), hit.shoulder[0] = 30,
            hit.shoulder[1] = 20;
            const Run first = bank.add("recoil", keysOf({rest, hit}, 2), Grip::none);
            Program p;
            // The -44 comes before the first frame, and the program opens on the struck pose and
            // settles back to rest.
            p.code({-3, 120, -44});
            p.frame(first + 1);
            p.frame(first);
            add(P + "Recoil", posture, p);
            Pose left = rest, right = rest;
            left.roll = -18, right.roll = 18;
            left.spread[0] = right.spread[1] = 40;
            const Run d1 = bank.add("dodgeone", keysOf({rest, left}, 2), Grip::none);
            const Run d2 = bank.add("dodgetwo", keysOf({rest, right}, 2), Grip::none);
            add(P + "DodgeOne", posture, once({d1 + 1, d1 + 1, d1}, 120));
            add(P + "DodgeTwo", posture, once({d2 + 1, d2 + 1, d2}, 120));
        }
        // Falls: from the standing set.
        add(P + "Fallback", 0, once(range(fallBack, 5), 110));
        // Set 0 is named for each posture, because the run's numbers belong to the standing bank.
        // Passing the posture here would point at unrelated frames.
        add(P + "Fallforward", 0, once(range(fallFwd, 5), 110));
        add(P + "Fallenback", 0, once({fallBack + 4}, 200));
        add(P + "Fallenforward", 0, once({fallFwd + 4}, 200));
        add(P + "Getupback", 0, once(range(fallBack, 5, true), 130));
        add(P + "Getupforward", 0, once(range(fallFwd, 5, true), 130));
        // Magic: hands forward; standing also bent low.
        {
            Pose high = rest, low = rest;
            high.shoulder[0] = high.shoulder[1] = int16_t(posture == 2 ? 160 : 80), high.elbow[0] = high.elbow[1] = 30;
            low.lean = int16_t(low.lean + 50), low.shoulder[0] = low.shoulder[1] = 40;
            low.hip[0] = int16_t(low.hip[0] + 20), low.knee[0] = int16_t(low.knee[0] + 30);
            const Run h = bank.add("magichigh", keysOf({rest, high}, 2), Grip::none);
            if (posture == 0) {
                const Run l = bank.add("magiclow", keysOf({rest, low}, 2), Grip::none);
                add("StandMagichigh", 0, once({h, h + 1, h + 1, h + 1, h}, 150));
                add("StandMagiclow", 0, once({l, l + 1, l + 1, l + 1, l}, 150));
            } else {
                add(P + "Magic", posture, once({h, h + 1, h + 1, h + 1, h}, 150));
            }
        }
        if (posture == 0) {
            const Motion run = walk(0, Grip::none, 36, 6, true);
            const Run r = bank.add("run", run, Grip::none);
            add("StandRun", 0, loop(r, 6, 70, true, strideOf(run, Grip::none)));
            std::vector<Pose> climbKeys;
            // Two mirrored keys, one hand and knee up in each. Over 4 cyclic frames the two
            // halfway poses are equal, with both shoulders at 145, so the bank holds three
            // pictures for the four steps.
            for (int i = 0; i < 2; ++i) {
                Pose c = rest;
                c.shoulder[i] = 170, c.shoulder[1 - i] = 120, c.elbow[i] = 10, c.elbow[1 - i] = 60;
                c.hip[i] = 60, c.knee[i] = 90, c.hip[1 - i] = 10, c.knee[1 - i] = 20;
                climbKeys.push_back(c);
            }
            Motion climb = keysOf(climbKeys, 4);
            // keysOf makes an open motion, so the flag has to be set before the motion is added.
            climb.cyclic = true;
            const Run cl = bank.add("climb", climb, Grip::none);
            for (const char* n : {"StandClimb", "StandClimbup", "StandClimbdown"})
                add(n, 0, loop(cl, 4, 120, true, 0.1f));
        }
        // Stance changes: the frames between, in the set of the posture left.
        if (posture == 0 && postures.size() > 1) {
            const Run t = bank.add("standcrouch", keysOf({rest, held(1, Grip::none)}, 3), Grip::none);
            // The body is already at rest when the change begins, so the programs leave out the
            // pose they start from and end on the one they reach. The way back uses the same run
            // and therefore the same set.
            add("StandCrouch", 0, once({t + 1, t + 2}, 120));
            add("CrouchStand", 0, once({t + 1, t}, 120));
        }
        if (posture == 1 && postures.size() > 2) {
            Pose kneel = rest;
            kneel.pitch = 45, kneel.shoulder[0] = kneel.shoulder[1] = 100;
            const Run t = bank.add("crouchprone", keysOf({rest, kneel, held(2, Grip::none)}, 3), Grip::none);
            add("CrouchProne", 1, once({t + 1, t + 2}, 120));
            add("ProneCrouch", 1, once({t + 1, t}, 120));
        }

        // Weapons.
        for (const sprite_names::WeaponArt& art : sprite_names::weaponArt()) {
            // Where the game would not look for this race, item and posture together, no sequences
            // are made.
            if (!CharacterSprite::hasArt(String(body.race), String(art.itemType), String(P.c_str()))) continue;
            const Grip g = gripOf(art.itemType);
            const std::string type = art.itemType;
            const Pose h = held(posture, g);
            const Run holding = bank.add(std::string("hold/") + gripName(g), keysOf({h}, 1), g);
            add(P + type, posture, once({holding}, 100));
            add(P + "Walk" + type, posture, walkOf(g));
            for (const char* anim : art.animations) {
                const std::string a = anim;
                std::vector<int32_t> frames;
                // The common case is three frames with the release before the second and the hit
                // before the third. Attacks of another length set their own.
                int32_t release = 1, hit = 2;
                if (a == "Single" || a == "Burst") {
                    Pose kick = h;
                    kick.shoulder[1] = int16_t(kick.shoulder[1] + 10), kick.lean = int16_t(kick.lean - 6),
                    kick.item = int16_t(kick.item + 8);
                    const Run f = bank.add(std::string("shoot/") + gripName(g), keysOf({h, kick}, 2), g);
                    frames = {f, f + 1, f};
                    // Three kicks in seven frames; the release stays before the first kick and the
                    // hit moves to the closing frame.
                    if (a == "Burst") frames = {f, f + 1, f, f + 1, f, f + 1, f}, hit = 6;
                } else if (a == "Throw") {
                    Pose wind = h, cock = h, out = h;
                    wind.shoulder[1] = -40, wind.elbow[1] = 90, wind.lean = int16_t(wind.lean - 10), wind.item = 60;
                    cock.shoulder[1] = 150, cock.elbow[1] = 60, cock.item = 200;
                    out.shoulder[1] = 100, out.elbow[1] = 0, out.lean = int16_t(out.lean + 15), out.item = 100;
                    const Run f = bank.add(std::string("throw/") + gripName(g), keysOf({wind, cock, out}, 3), g);
                    frames = {f, f + 1, f + 2, f + 2};
                    release = 2, hit = 3;
                } else if (a == "Swing" || a == "Slash") {
                    Pose raise = h, strike = h, follow = h;
                    raise.shoulder[1] = 160, raise.elbow[1] = 40, raise.item = 190;
                    strike.shoulder[1] = 80, strike.elbow[1] = 0, strike.item = 90, strike.lean = int16_t(h.lean + 12);
                    follow.shoulder[1] = 20, follow.item = 40, follow.lean = int16_t(h.lean + 15);
                    // A slash goes from far outside to across the body, where a swing stays in one
                    // plane. The animation's name is in the key, so the two do not share a run.
                    if (a == "Slash") raise.spread[1] = 60, follow.spread[1] = -30;
                    const Run f = bank.add(a + "/" + gripName(g), keysOf({raise, strike, follow}, 3), g);
                    frames = {f, f + 1, f + 2};
                } else if (a == "Thrust") {
                    Pose draw = h, lunge = h;
                    draw.shoulder[1] = 0, draw.elbow[1] = 100, draw.item = 95;
                    lunge.shoulder[1] = 85, lunge.elbow[1] = 0, lunge.item = 92, lunge.lean = int16_t(h.lean + 18);
                    if (posture == 0) lunge.hip[0] = 30, lunge.knee[0] = 30, lunge.hip[1] = -15;
                    const Run f = bank.add(std::string("thrust/") + gripName(g), keysOf({draw, lunge}, 2), g);
                    frames = {f, f + 1, f + 1, f};
                } else if (a == "One") {
                    Pose guard = h, punch = h;
                    guard.shoulder[0] = guard.shoulder[1] = 40, guard.elbow[0] = guard.elbow[1] = 110;
                    punch.shoulder[1] = 88, punch.elbow[1] = 0, punch.lean = int16_t(h.lean + 10);
                    punch.shoulder[0] = 40, punch.elbow[0] = 110;
                    const Run f = bank.add("punch", keysOf({guard, punch}, 2), Grip::none);
                    frames = {f, f + 1, f};
                } else {
                    Pose chamber = h, kick = h;
                    chamber.hip[1] = int16_t(chamber.hip[1] + 60), chamber.knee[1] = 90;
                    kick.hip[1] = int16_t(kick.hip[1] + 85), kick.knee[1] = 0, kick.lean = int16_t(h.lean - 20);
                    const Run f = bank.add("kick", keysOf({chamber, kick}, 2), Grip::none);
                    frames = {f, f + 1, f};
                }
                add(P + "Attack" + type + a, posture, attack(frames, release, hit, g, posture));
            }
        }
    }
    // Deaths: the body falls back, or crumples for the violent ends.
    auto death = [&](const Run& first) {
        Program p;
        // The run must have five frames, as the three falls above do. After them the last frame is
        // shown once more at a delay of 400, which leaves the body lying.
        p.code({-3, 120, -44});
        for (int32_t i = 0; i < 5; ++i) p.frame(first + i);
        p.code({-3, 400});
        p.frame(first + 4);
        return p;
    };
    add("Death", 0, death(fallBack));
    for (const char* v : deathVariants) {
        const std::string s = v;
        const bool violent = s == "Cutinhalf" || s == "Electrify" || s == "Melt" || s == "Fire";
        add("Death" + s, 0, death(violent ? crumple : s == "Explode" ? fallBack : fallFwd));
    }
}

// The rat has one posture, so its frames and sequences go into set 0 under names beginning with
// Stand, besides the default and the deaths.
void Builder::ratSequences() {
    Bank& bank = banks[0];
    Pose rest;
    rest.lean = 0;
    Pose sniff = rest;
    sniff.head = 15, sniff.knee[0] = 20;
    const Run idle = bank.add("idle", keysOf({rest, sniff}, 2), Grip::none);
    add("default", 0, once({idle}, 100));
    add("Stand", 0, once({idle}, 100));
    Program b;
    b.code({-3, 500});
    b.frame(idle);
    b.frame(idle + 1);
    b.code({-4});
    add("StandBreathe", 0, b);
    add("StandFidget", 0, once({idle, idle + 1, idle, idle + 1}, 250));
    auto gait = [&](int32_t swing, int32_t frames, int16_t delay, const char* key) {
        Motion m;
        m.cyclic = true;
        m.frames = frames;
        for (int k = 0; k < 4; ++k) {
            Pose p = rest;
            const int32_t s = k == 0 ? swing : k == 2 ? -swing : 0;
            // Legs move in diagonal pairs: the left hind with the right fore leg. At a swing of 25
            // knee[0] reaches 50, which sways the tail by 12 degrees.
            p.hip[0] = int16_t(s), p.hip[1] = int16_t(-s), p.shoulder[0] = int16_t(-s), p.shoulder[1] = int16_t(s);
            p.knee[0] = int16_t(s * 2);
            m.keys.push_back(p);
        }
        // The climbs pass the key, swing and frame count of the walk, so they get its frames back
        // and differ in the delay alone.
        const Run first = bank.add(key, m, Grip::none);
        return loop(first, frames, delay, true, strideOf(m, Grip::none));
    };
    add("StandWalk", 0, gait(25, 4, 90, "walk"));
    add("StandRun", 0, gait(40, 4, 60, "run"));
    for (const char* n : {"StandClimb", "StandClimbup", "StandClimbdown"}) add(n, 0, gait(25, 4, 120, "walk"));
    Pose low = rest, lunge = rest, reared = rest;
    low.head = 45, low.lean = 10;
    lunge.head = 10, lunge.lift = 3, lunge.hip[0] = lunge.hip[1] = -30, lunge.shoulder[0] = lunge.shoulder[1] = 40;
    reared.lean = -40, reared.head = -20, reared.shoulder[0] = reared.shoulder[1] = 60;
    const Run pick = bank.add("pickup", keysOf({rest, low}, 2), Grip::none);
    Program p;
    p.code({-3, 120});
    p.frame(pick);
    p.frame(pick + 1);
    p.code({-45});
    p.frame(pick + 1);
    p.frame(pick);
    add("StandPickup", 0, p);
    const Run hurt = bank.add("recoil", keysOf({rest, reared}, 2), Grip::none);
    Program r;
    r.code({-3, 120, -44});
    r.frame(hurt + 1);
    r.frame(hurt);
    add("StandRecoil", 0, r);
    Pose left = rest, right = rest;
    left.roll = -20, right.roll = 20;
    const Run d1 = bank.add("dodgeone", keysOf({rest, left}, 2), Grip::none);
    const Run d2 = bank.add("dodgetwo", keysOf({rest, right}, 2), Grip::none);
    add("StandDodgeOne", 0, once({d1 + 1, d1}, 120));
    add("StandDodgeTwo", 0, once({d2 + 1, d2}, 120));
    Pose side = rest, belly = rest;
    side.roll = 90, side.hip[0] = side.hip[1] = 40, side.shoulder[0] = side.shoulder[1] = -40;
    // The legs fold out from under the body; project then lowers it until the belly or a leg meets
    // the ground, so no height is given here.
    belly.lift = 0, belly.hip[0] = belly.hip[1] = 60, belly.shoulder[0] = belly.shoulder[1] = -60, belly.head = 40;
    const Run fall = bank.add("fall", keysOf({rest, side}, 3), Grip::none);
    const Run flop = bank.add("flop", keysOf({rest, belly}, 3), Grip::none);
    add("StandFallback", 0, once(range(fall, 3), 110));
    add("StandFallforward", 0, once(range(flop, 3), 110));
    add("StandFallenback", 0, once({fall + 2}, 200));
    add("StandFallenforward", 0, once({flop + 2}, 200));
    add("StandGetupback", 0, once(range(fall, 3, true), 130));
    add("StandGetupforward", 0, once(range(flop, 3, true), 130));
    // The same two keys as the pickup, so the bank finds both frames and draws nothing new.
    const Run magic = bank.add("magic", keysOf({rest, low}, 2), Grip::none);
    add("StandMagichigh", 0, once({magic, magic + 1, magic}, 150));
    add("StandMagiclow", 0, once({magic, magic + 1, magic}, 150));
    const Run bite = bank.add("bite", keysOf({low, lunge, rest}, 3), Grip::none);
    const Run claw = bank.add("claw", keysOf({rest, reared, low}, 3), Grip::none);
    for (const sprite_names::WeaponArt& art : sprite_names::weaponArt()) {
        if (!CharacterSprite::hasArt(String(body.race), String(art.itemType), String("Stand"))) continue;
        const std::string type = art.itemType;
        add("Stand" + type, 0, once({idle}, 100));
        add("StandWalk" + type, 0, gait(25, 4, 90, "walk"));
        for (const char* anim : art.animations) {
            const std::string a = anim;
            const int32_t f = a == "Two" ? claw : bite;
            add("StandAttack" + type + a, 0, attack({f, f + 1, f + 2}, 1, 2, Grip::none, 0));
        }
    }
    auto death = [&](const Run& first) {
        Program d;
        d.code({-3, 120, -44});
        for (int32_t i = 0; i < 3; ++i) d.frame(first + i);
        d.code({-3, 400});
        d.frame(first + 2);
        return d;
    };
    add("Death", 0, death(fall));
    for (const char* v : deathVariants) add(std::string("Death") + v, 0, death(std::string(v) == "Fire" ? flop : fall));
}

// Must run once before banks or sequences are read, since the constructor leaves them empty. A
// second run would append each sequence again.
Builder& built(Builder& b) {
    if (b.k.rat)
        b.ratSequences();
    else
        b.humanoidSequences();
    return b;
}

}  // namespace

// Cuts a canvas into the frame's four layers. layers holds the layer plus one, 0 where nothing is
// drawn, and both arrays have width times height entries, row by row. left and top place the
// canvas relative to the sprite's origin.
void putFrame(SpriteAnimation& set, int32_t frame, int32_t dir, int32_t left, int32_t top, int32_t width,
              int32_t height, const std::vector<uint8_t>& layers, const std::vector<uint8_t>& shades) {
    struct {
        int32_t left, top, w, h;
        const std::vector<uint8_t>& layer;
        const std::vector<uint8_t>& shade;
    } cv{left, top, width, height, layers, shades};
    SpriteFrame* f = set.frame(frame, dir);
    // The frame's rectangle: what any layer covers.
    int32_t ex0 = INT32_MAX, ey0 = INT32_MAX, ex1 = INT32_MIN, ey1 = INT32_MIN;
    int32_t bx0[4], by0[4], bx1[4], by1[4];
    // Starting with the minimum above the maximum marks a layer as empty; the tests further down
    // skip it, and it gets no picture.
    for (int l = 0; l < 4; ++l) bx0[l] = by0[l] = INT32_MAX, bx1[l] = by1[l] = INT32_MIN;
    for (int32_t y = 0; y < cv.h; ++y)
        for (int32_t x = 0; x < cv.w; ++x) {
            const int l = cv.layer[size_t(y) * size_t(cv.w) + size_t(x)] - 1;
            if (l < 0) continue;
            bx0[l] = std::min(bx0[l], x), by0[l] = std::min(by0[l], y);
            bx1[l] = std::max(bx1[l], x), by1[l] = std::max(by1[l], y);
        }
    for (int l = 0; l < 4; ++l) {
        if (bx0[l] > bx1[l]) continue;
        ex0 = std::min(ex0, bx0[l]), ey0 = std::min(ey0, by0[l]);
        ex1 = std::max(ex1, bx1[l]), ey1 = std::max(ey1, by1[l]);
    }
    // Nothing is covered, so the frame keeps the state it was given when the set was made.
    if (ex0 > ex1) return;
    // The right and bottom edges lie one past the last covered pixel. With the canvas at -40 and
    // its first covered column 3, the left edge is -37.
    f->extents = Rect{cv.left + ex0, cv.top + ey0, cv.left + ex1 + 1, cv.top + ey1 + 1};
    for (int l = 0; l < 4; ++l) {
        if (bx0[l] > bx1[l]) continue;
        const int32_t w = bx1[l] - bx0[l] + 1, h = by1[l] - by0[l] + 1;
        // Turns a position within the layer's own box into an index of the full canvas.
        auto at = [&](int32_t x, int32_t y) { return size_t(y + by0[l]) * size_t(cv.w) + size_t(x + bx0[l]); };
        std::vector<Color> none(16);
        // A canvas pixel belongs to one layer, so where another layer lies in front this picture
        // has a hole and not a hidden surface.
        RefPtr<ImageZAR> image = demo_map::picture(
            w, h, none, [&](int32_t x, int32_t y) { return cv.layer[at(x, y)] == l + 1 ? 255 : 0; },
            [&](int32_t x, int32_t y) { return cv.layer[at(x, y)] == l + 1 ? int32_t(cv.shade[at(x, y)]) : 0; });
        image->setPalette(set.palette(l));
        // Offsets count from the frame's rectangle, not from the canvas: a layer starting at
        // column 10 in a frame starting at column 3 is placed at 7.
        f->setLayer(l, image.get(), bx0[l] - ex0, by0[l] - ey0);
    }
}

std::vector<std::string> posturesOf(const Body& b) {
    // Crouch comes before Prone, and humanoidSequences goes by the length of this list to decide
    // on the stance changes.
    std::vector<std::string> out{"Stand"};
    for (const char* p : {"Crouch", "Prone"})
        if (CharacterSprite::hasStance(String(b.race), String(p))) out.push_back(p);
    return out;
}

// Runs the same building as bodyBytes but draws no picture. The steps are returned without their
// movement values.
std::vector<SequenceInfo> sequencesOf(const Body& b) {
    Builder builder(b);
    built(builder);
    std::vector<SequenceInfo> out;
    for (const Sequence& s : builder.sequences) out.push_back({s.name, s.program.steps});
    return out;
}

std::string bodyBytes(const Body& b, bool flat) {
    Builder builder(b);
    built(builder);
    const Build& k = builder.k;
    RefPtr<Sprite> sprite(new Sprite(String(b.file)));
    // The box: humans stand under the doorways' lintel at 18, Skarn fill
    // it, a rat comes to the knee.
    const std::string file = b.file;
    const bool skarn = file.find("Skarn") != std::string::npos;
    const bool power = file.find("Power") != std::string::npos;
    if (k.rat)
        sprite->setBound(5, 3, 5);
    else if (skarn)
        sprite->setBound(5, 17, 5);
    else
        sprite->setBound(humanFootprint, power ? 15 : 14, humanFootprint);
    sprite->setOrigin(Point{0, 0});
    const uint8_t height = sprite->bound()[1];
    // Counts up to the last bank with frames and keeps an empty one in between, so the set's
    // number remains the posture's.
    int32_t sets = 0;
    for (int32_t s = 0; s < 3; ++s)
        if (!builder.banks[s].frames.empty()) sets = s + 1;
    for (int32_t s = 0; s < sets; ++s) {
        const Bank& bank = builder.banks[s];
        RefPtr<SpriteAnimation> set(new SpriteAnimation);
        set->setFrameCount(uint32_t(std::max<size_t>(bank.frames.size(), 1)), directions);
        for (int l = 0; l < 4; ++l) {
            // Sixteen shades from deep shadow to full light.
            std::vector<Color> shades;
            const Color c = k.colour[l];
            for (int32_t i = 0; i < 16; ++i) {
                // Percent of the part's colour, from 25 at shade 0 to 110 at shade 15; the middle
                // shade 9 gives 76. The top can pass the range of a byte, 235 becoming 258, so
                // each channel is held to 255.
                const int32_t m = 25 + i * 85 / 15;
                auto ch = [&](uint8_t v) { return uint8_t(std::min(255, v * m / 100)); };
                shades.push_back(Color{ch(c.b), ch(c.g), ch(c.r), 255});
            }
            set->palette(l)->setColors(shades);
        }
        for (size_t f = 0; f < bank.frames.size(); ++f)
            for (int32_t d = 0; d < directions; ++d) {
                if (flat)
                    drawFlat(*set, int32_t(f), d, height * 7);
                else
                    drawFrame(*set, int32_t(f), d, project(k, bank.frames[f].first, bank.frames[f].second, d));
            }
        sprite->appendAnimationSet(set.get());
        // The sets are appended in the order of s, so s is the number of the one just added.
        sprite->renameAnimationSet(s, String(postureName(s).c_str()));
    }
    for (const Sequence& q : builder.sequences) {
        const String name(q.name.c_str());
        for (size_t i = 0; i < q.program.steps.size(); ++i)
            sprite->setStep(name, int32_t(i), q.program.steps[i], uint16_t(q.set));
        // Looked up after the steps are in, since adding them is what creates the sequence. Zero
        // values are passed over below.
        const int32_t index = sprite->findAnimation(name);
        for (size_t i = 0; i < q.program.values.size(); ++i)
            if (q.program.values[i] != 0.0f) sprite->setValue(index, int32_t(i), q.program.values[i]);
    }
    return sprite_file::bytes(*sprite);
}

}  // namespace body

void characterJobs(std::vector<Job>& jobs) {
    for (const sprite_names::Body& b : sprite_names::bodies()) {
        const std::string file = b.file;
        // The job's name is the file without its four-character extension. The body and the name
        // are captured by copy, because the job runs after this loop has moved on.
        jobs.push_back({file.substr(0, file.size() - 4), [b, file](JobContext& c) {
                            c.setCurrentFile(file);
                            c.bytes(file, body::bodyBytes(b));
                        }});
    }
}

void portraitJobs(std::vector<Job>& jobs) {
    // The squad screen's frame (86 x 112), the character screen's portrait
    // and the start screen's picture, all by the portrait painter.
    for (const entities::Portrait& p : entities::portraits()) {
        // Copies for the job to own. An empty start name means the portrait has no picture for the
        // selection screen.
        const std::string name = p.name, start = p.startBase;
        jobs.push_back({"portraits/" + name, [name, start](JobContext& c) {
                            // The character screen's squad portraits are 75 by 100;
                            // the description pane fits its picture to the picture.
                            const gui_data::Artwork pane =
                                gui_data::portraitArtwork("gui/char/" + name, name, 75, 100);
                            c.image(pane.file, gui_data::paint(pane).get());
                            const gui_data::Artwork squad = gui_data::portraitArtwork(
                                "gui/character/character pictures/" + name + ".zar", name, 86, 112);
                            c.zar(squad.file, gui_data::paint(squad).get());
                            // The character selection's portrait fills its box
                            // (60, 40)-(485, 340).
                            if (!start.empty()) {
                                // The size is that of the box: 485 - 60 = 425 by 340 - 40 = 300.
                                const gui_data::Artwork selection = gui_data::portraitArtwork(
                                    "entities/start/" + start + ".png", name, 425, 300);
                                c.png(selection.file, gui_data::paint(selection).get());
                            }
                        }});
    }
}

}  // namespace demo_data
