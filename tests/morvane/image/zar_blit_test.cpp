// Drawing ZAR images into 32-bit and 16-bit targets: every mode of the blit
// state against a pixel-by-pixel model, at every clipping edge, plus the
// exact values the stored pictures depend on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_zar.h"
#include "morvane/time/profile.h"
#include "zar_test_util.h"

namespace {

using zar_test::BlitStateGuard;
using zar_test::fromRecord;
using zar_test::record;
using Bytes = std::vector<uint8_t>;

// ---- The fixture picture: 8 x 4, every run type, empty runs, runs that the
// clipping cuts. ----

constexpr uint8_t kShadow = 5;

// The odd factors modulo 256 give each index its own value in every channel, so a wrong index
// shows in the result. Entry 3, for example, is blue 122, green 20, red 103.
std::vector<Color> fixturePalette() {
    std::vector<Color> p(256);
    for (int i = 0; i < 256; ++i) p[i] = Color{uint8_t(37 * i + 11), uint8_t(91 * i + 3), uint8_t(53 * i + 200), 255};
    // The shadow entry is overwritten with small fixed values, which the exact-value tests below
    // use in their sums.
    p[kShadow] = Color{4, 6, 8, 255};
    return p;
}

// A run byte holds the type in its low two bits and the length in the upper six. Type 0 is
// transparent and has no data, 1 is opaque with an index per pixel, 2 is translucent with index
// and alpha, 3 is shadow with an alpha. Rows follow one another without a separator, so the
// lengths of each row must add up to `w`.
struct Picture {
    const char* name;
    int32_t w, h;
    Bytes runs;
};

// 8 x 4: every run type, empty runs, runs that the clipping cuts.
const Picture kShort{"short runs",
                     8,
                     4,
                     {
                         // row 0: opaque 3, translucent 2, transparent 1, shadow 2
                         0x0D, 1, 2, 3, 0x0A, 1, 200, 2, 100, 0x04, 0x0B, 128, 64,
                         // row 1: empty opaque, transparent 2, opaque 4, empty shadow, translucent 2
                         0x01, 0x08, 0x11, 3, 2, 1, 4, 0x03, 0x0A, 3, 26, 4, 229,
                         // row 2: translucent 1, translucent 1, shadow 3, opaque 3
                         0x06, 2, 129, 0x06, 2, 128, 0x0F, 129, 128, 200, 0x0D, 1, 1, 1,
                         // row 3: opaque 8
                         0x21, 1, 2, 3, 4, 6, 7, 8, 9,
                     }};

// 27 x 3: long runs of every type, drawn several pixels at a time.
Picture longRuns() {
    Picture p{"long runs", 27, 3, {}};
    // Appends one run with made-up data. `n` may be at most 63, since the length has six bits.
    auto run = [&p](uint32_t type, uint32_t n) {
        p.runs.push_back(uint8_t(n << 2 | type));
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t v = uint8_t(p.runs.size() * 29 + i * 11);
            if (type == 1) p.runs.push_back(v);
            // The alphas stay within 26 to 229, because the remainder is at most 203.
            if (type == 2) p.runs.insert(p.runs.end(), {v, uint8_t(26 + (v * 7) % 204)});
            if (type == 3) p.runs.push_back(uint8_t(26 + (v * 13) % 204));
        }
    };
    // One line per row, each adding up to the width: 13 + 9 + 5, then 11 + 4 + 7 + 5, then 17 +
    // 10, all 27.
    run(2, 13), run(3, 9), run(1, 5);
    run(1, 11), run(3, 4), run(2, 7), run(0, 5);
    run(3, 17), run(2, 10);
    return p;
}

// 5 x 300: taller than the shading's short cut, so the light steps down
// the edges row by row.
Picture tallPicture() {
    Picture p{"tall", 5, 300, {}};
    for (uint32_t y = 0; y < 300; ++y) {
        const uint8_t v = uint8_t(y * 37);
        // Two opaque pixels, one translucent, one shadow, an empty opaque run and one transparent
        // pixel: 2 + 1 + 1 + 0 + 1 = 5 columns.
        p.runs.insert(p.runs.end(), {0x09, v, uint8_t(v + 90), 0x06, uint8_t(v ^ 0x55), uint8_t(26 + (y * 13) % 204),
                                     0x07, uint8_t(26 + (y * 29) % 204), 0x01, 0x04});
    }
    return p;
}

// The palette goes into the record with the shadow index, so the image and the model draw from the
// same colours.
RefPtr<ImageZAR> pictureImage(const Picture& pic) {
    const std::vector<Color> palette = fixturePalette();
    return fromRecord(record(4, pic.w, pic.h, &palette, kShadow, pic.runs));
}

RefPtr<ImageZAR> fixture() { return pictureImage(kShort); }

// What a picture holds at each pixel, with the extent of its run.
struct SourcePixel {
    uint32_t type;
    uint8_t index;
    uint8_t alpha;
    // `runEnd` is exclusive, the column after the run. The shading of shadow runs needs it.
    int32_t runStart, runEnd;
};

// Expands the runs into one entry per pixel, so the model can look up any pixel without following
// runs. It does no bounds checks and relies on each row's lengths hitting the width exactly.
std::vector<std::vector<SourcePixel>> decode(const Picture& pic) {
    std::vector<std::vector<SourcePixel>> grid(pic.h);
    size_t at = 0;
    for (int32_t y = 0; y < pic.h; ++y) {
        int32_t x = 0;
        while (x < pic.w) {
            // 0x0D, for example, splits into type 1 and length 3. An empty run adds no pixels and
            // leaves `x` where it is.
            const uint32_t run = pic.runs[at++], type = run & 3, length = run >> 2;
            for (uint32_t i = 0; i < length; ++i) {
                SourcePixel p{type, 0, 0, x, x + int32_t(length)};
                if (type == 1) p.index = pic.runs[at++], p.alpha = 255;
                if (type == 2) p.index = pic.runs[at++], p.alpha = pic.runs[at++];
                // Shadow pixels store no index; their colour is the palette's shadow entry.
                if (type == 3) p.index = kShadow, p.alpha = pic.runs[at++];
                grid[y].push_back(p);
            }
            x += int32_t(length);
        }
    }
    return grid;
}

// ---- Target layouts as the model sees them ----

struct Layout {
    const char* name;
    PixelFormat format;
    uint32_t masks[3];  // blue, green, red
    bool is32() const { return format.bitsPerPixel == 32; }
    // 32-bit entries carry 255 in the top byte whatever the colour's alpha is, which is why an
    // opaque copy leaves 0xFF there while a blend leaves 0.
    uint32_t entry(const Color& c) const { return is32() ? (c.word() | 0xFF000000u) : format.pack(c); }
};

const Layout kLayouts[] = {
    {"32", PixelFormat::format32(), {0xFF, 0xFF00, 0xFF0000}},
    {"565", PixelFormat::format565(), {0x1F, 0x7E0, 0xF800}},
    {"555", PixelFormat::format555(), {0x1F, 0x3E0, 0x7C00}},
};

// The number of zero bits below the field, 5 for the green mask 0x7E0. The mask must not be zero.
int shiftOf(uint32_t m) { return __builtin_ctz(m); }

// Blend on channel values, the way the arithmetic is described.
uint32_t modelBlend(const Layout& l, uint32_t s, uint32_t d, uint32_t a) {
    uint32_t out = 0;
    // The weights add up to 255 but the sum is divided by 256, so a blend at full alpha still
    // darkens: 255 * 255 >> 8 is 254. Bits outside the three masks, such as the top byte of a
    // 32-bit pixel, come out as 0.
    for (uint32_t m : l.masks) {
        const int k = shiftOf(m);
        const uint32_t sv = (s & m) >> k, dv = (d & m) >> k;
        out |= ((sv * a + dv * (255 - a)) >> 8) << k;
    }
    return out;
}

// Shaded source fields, unmasked, as the shading formula gives them.
uint32_t modelShadeWrite(const Layout& l, uint32_t s, const int64_t light[3]) {
    uint32_t out = 0;
    // Multiplies the field in place, without shifting it down first. Full light is 255 * 256 =
    // 65280, so green 100 gives 0x6400 * 65280 >> 16 = 0x639C, masked to 99. A red field at bit 16
    // needs the 64-bit product.
    for (int c = 0; c < 3; ++c) out |= uint32_t((uint64_t(s & l.masks[c]) * uint64_t(light[c])) >> 16) & l.masks[c];
    return out;
}

// The lit value is masked after the blend and not before, so the fraction below the field still
// counts. Green 100 at full light is 0x639C; blended at 255 over 0 it stays 99, whereas masking it
// to 0x6300 first would give 98.
uint32_t modelShadeBlend(const Layout& l, uint32_t s, const int64_t light[3], uint32_t d, uint32_t a) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const uint64_t m = l.masks[c];
        const uint64_t sv = (uint64_t(s & m) * uint64_t(light[c])) >> 16;
        out |= uint32_t(((sv * a + (d & m) * (255 - a)) >> 8) & m);
    }
    return out;
}

// ---- The blit state a case sets ----

struct State {
    const char* name;
    uint8_t alpha = 255;
    bool alphaTest = false;
    uint8_t threshold = 0;
    bool stipple = false;
    bool parity = false;
    bool interlace = false;
    bool shade = false;
    // Clockwise from the top left: top left, top right, bottom right, bottom left.
    Color corners[4] = {};

    // The blit state is global, so it is reset before the case's values go in; otherwise settings
    // of the previous case would leak into this one. `setShade` switches shading on, so it must
    // not be called for unshaded cases.
    void apply() const {
        ZARBlit::resetState();
        ZARBlit::alpha = alpha;
        ZARBlit::alphaTest = alphaTest;
        ZARBlit::alphaThreshold = threshold;
        ZARBlit::stipple = stipple;
        ZARBlit::stippleParity = parity;
        ZARBlit::interlace = interlace;
        if (shade) ZARBlit::setShade(corners);
    }
};

// One draw: position, optional source rectangle, optional clip.
struct Draw {
    const char* name;
    // Where the source rectangle's top left corner lands, even when that corner lies outside the
    // picture.
    Point at;
    bool hasSrc;
    Rect src;
    bool hasClip;
    Rect clip;
};

// A different value at nearly every position, so a skipped, shifted or doubly drawn pixel shows.
// Since it depends on position alone, the model and the target can each compute it without sharing
// a buffer.
uint32_t blitBackground(const Layout& l, int32_t x, int32_t y) {
    const uint32_t v = uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u) ^ 0x5A3C96E1u;
    return l.is32() ? v : (v & 0xFFFF);
}

// The model: every target pixel computed on its own from the picture, the
// state and the draw.
// Targets leave room around the picture for every clipping case.
struct TargetSize {
    int32_t w, h;
    // The draws place pictures relative to this size. The 8 x 4 picture gets a 14 x 9 target.
    explicit TargetSize(const Picture& pic) : w(pic.w + 6), h(pic.h + 5) {}
};

std::vector<uint32_t> model(const Layout& l, const Picture& pic, const State& s, const Draw& d) {
    const auto grid = decode(pic);
    const std::vector<Color> palette = fixturePalette();
    const TargetSize ts(pic);
    const int32_t kTW = ts.w, kTH = ts.h;
    std::vector<uint32_t> out(kTW * kTH);
    for (int32_t y = 0; y < kTH; ++y)
        for (int32_t x = 0; x < kTW; ++x) out[y * kTW + x] = blitBackground(l, x, y);

    const Rect src = d.hasSrc ? d.src : Rect{0, 0, pic.w, pic.h};
    // Placement uses the corner of the source rectangle as given, before it is cut to the picture.
    // With source corner (-2, -1) drawn at (5, 2), picture pixel (0, 0) lands on (7, 3).
    const int32_t l0 = src.left, t0 = src.top;
    // The drawn part of the picture, in picture coordinates.
    Rect drawn = src.intersection(Rect{0, 0, pic.w, pic.h});
    Rect area{0, 0, kTW, kTH};
    if (d.hasClip) area = area.intersection(d.clip);
    // Moves the target area into picture coordinates by the inverse of the placement, so one
    // rectangle holds the cuts by the source, the target and the clip.
    drawn = drawn.intersection(area.offsetBy(l0 - d.at.x, t0 - d.at.y));
    // An all-zero clip means nothing is drawn, not that there is no clip.
    if (d.hasClip && d.clip == Rect{}) drawn = Rect{};
    if (drawn.isEmpty()) return out;

    for (int32_t y = drawn.top; y < drawn.bottom; ++y) {
        const int32_t ty = d.at.y + y - t0;
        // Interlace weakens the even rows of the target, not of the picture, so the result depends
        // on where the picture is drawn. An alpha of 255 drops to 99 there and 200 to 78.
        const uint32_t rowAlpha = s.interlace && ty % 2 == 0 ? (uint32_t(s.alpha) * 100) >> 8 : s.alpha;
        // Interlace at alpha 255 still counts as blending, so the odd rows are blended at 255
        // instead of copied. Blending takes precedence over the alpha test, which is then ignored.
        const bool blendMode = s.alpha != 255 || s.interlace;
        const bool testMode = !blendMode && s.alphaTest;
        for (int32_t x = drawn.left; x < drawn.right; ++x) {
            const int32_t tx = d.at.x + x - l0;
            // The checkerboard is fixed to target coordinates, so neighbouring pictures share one
            // pattern wherever they start.
            if (s.stipple && (tx + ty + (s.parity ? 1 : 0)) % 2 != 0) continue;
            const SourcePixel& p = grid[y][x];
            if (p.type == 0) continue;
            uint32_t& t = out[ty * kTW + tx];
            const uint32_t e = l.entry(palette[p.index]);

            if (!s.shade) {
                // Without shading an opaque pixel is copied unless a blend is on. In test mode a
                // translucent or shadow pixel is copied if its alpha is strictly above the
                // threshold and skipped otherwise. In the remaining case its own alpha, scaled by
                // the row's alpha in blend mode, weighs the blend.
                if (p.type == 1)
                    t = blendMode ? modelBlend(l, e, t, rowAlpha) : e;
                else if (testMode)
                    t = p.alpha > s.threshold ? e : t;
                else
                    t = modelBlend(l, e, t, blendMode ? (p.alpha * rowAlpha) >> 8 : p.alpha);
                continue;
            }
            // The light at a column; a shadow run takes the column after the
            // part of it that is drawn.
            auto lightAt = [&](int32_t column, int64_t out3[3]) {
                // The size of the whole source rectangle, not of the drawn part, so that clipping
                // a picture does not shift the light on what remains.
                const int64_t w = int64_t(src.right) - src.left, h = int64_t(src.bottom) - src.top;
                for (int c = 0; c < 3; ++c) {
                    auto ch = [c](const Color& k) -> int64_t { return c == 0 ? k.b : c == 1 ? k.g : k.r; };
                    const int64_t tl = ch(s.corners[0]), tr = ch(s.corners[1]), br = ch(s.corners[2]),
                                  bl = ch(s.corners[3]);
                    const int64_t left = tl + ((bl - tl) * (y - t0)) / h;
                    const int64_t right = tr + ((br - tr) * (y - t0)) / h;
                    // Light in 1/256 steps per column. The division truncates, and the error grows
                    // with the distance from the left edge, so the order of these operations has
                    // to match for exact results.
                    const int64_t step = (right * 256 - left * 256) / w;
                    out3[c] = left * 256 + step * (column - l0);
                }
            };
            int64_t light[3];
            // One light serves the whole shadow run. In row 2 of the short picture the shadow
            // covers columns 2 to 4 and takes the light of column 5, or that of column 4 if the
            // drawing is cut there.
            lightAt(p.type == 3 ? std::min(p.runEnd, drawn.right) : x, light);
            // Under the alpha test a shadow pixel that passes is written as the plain entry,
            // without light, while opaque and translucent pixels are shaded.
            if (testMode) {
                if (p.type == 1)
                    t = modelShadeWrite(l, e, light);
                else if (p.alpha > s.threshold)
                    t = p.type == 3 ? e : modelShadeWrite(l, e, light);
            } else if (p.type == 1) {
                t = blendMode ? modelShadeBlend(l, e, light, t, rowAlpha) : modelShadeWrite(l, e, light);
            } else {
                // As without shading, the pixel's own alpha is scaled by the row's alpha in blend
                // mode and used as it is otherwise.
                t = modelShadeBlend(l, e, light, t, blendMode ? (p.alpha * rowAlpha) >> 8 : p.alpha);
            }
        }
    }
    return out;
}

// Starts the target with the same background the model assumes, so untouched pixels compare equal.
RefPtr<Image> makeTarget(const Layout& l, const TargetSize& ts) {
    const int32_t kTW = ts.w, kTH = ts.h;
    RefPtr<Image> target;
    if (l.is32())
        target.reset(Image32::create(kTW, kTH));
    else
        target.reset(Image16::create(l.format, Size{kTW, kTH}));
    for (int32_t y = 0; y < kTH; ++y)
        for (int32_t x = 0; x < kTW; ++x) {
            if (l.is32())
                static_cast<Image32*>(target.get())->setWord(x, y, blitBackground(l, x, y));
            else
                static_cast<Image16*>(target.get())->setWord(x, y, uint16_t(blitBackground(l, x, y)));
        }
    return target;
}

// The casts are unchecked: the image must be one that `makeTarget` created for this same layout.
uint32_t pixelWord(const Layout& l, Image* target, int32_t x, int32_t y) {
    return l.is32() ? static_cast<Image32*>(target)->word(x, y) : static_cast<Image16*>(target)->word(x, y);
}

// Positions are derived from the target size so that each picture is cut at the intended edge.
// With the 14-wide target, "right edge" starts at column 9 and leaves five columns visible. The
// huge source rectangle still puts the picture's corner at (1, 1), since -69999 + 70000 = 1.
std::vector<Draw> draws(const Picture& pic) {
    const TargetSize ts(pic);
    const int32_t tw = ts.w, th = ts.h;
    return {
        {"inside", {3, 2}, false, {}, false, {}},
        {"left edge", {-3, 1}, false, {}, false, {}},
        {"right edge", {tw - 5, 3}, false, {}, false, {}},
        {"top edge", {2, -2}, false, {}, false, {}},
        {"bottom edge", {4, th - 2}, false, {}, false, {}},
        {"corner", {-1, -1}, false, {}, false, {}},
        {"source rect", {1, 1}, true, {2, 1, pic.w - 1, pic.h}, false, {}},
        {"source rect past the image", {5, 2}, true, {-2, -1, pic.w + 2, pic.h + 2}, false, {}},
        // Shading over a rectangle of more than 2^16 rows and columns.
        {"huge source rect", {-69999, -69999}, true, {-70000, -70000, pic.w + 1, pic.h + 300}, false, {}},
        {"clip", {2, 2}, false, {}, true, {4, 3, tw - 5, 5}},
        {"clip on odd columns", {3, 1}, false, {}, true, {4, 2, tw - 3, 4}},
        {"empty clip", {2, 2}, false, {}, true, {0, 0, 0, 0}},
        {"outside", {tw, 0}, false, {}, false, {}},
    };
}

const Color kWhite4[4] = {Color::white, Color::white, Color::white, Color::white};
// The channels rise along some edges and fall along others, so negative light steps are covered
// too. The fourth component plays no part in the model.
const Color kMixed[4] = {Color{255, 128, 0, 0}, Color{30, 255, 200, 9}, Color{0, 40, 255, 0}, Color{90, 90, 90, 0}};

std::vector<State> states() {
    std::vector<State> v;
    v.push_back(State{"plain"});
    // Each variable is changed and pushed again, so settings carry over from one case to the next
    // until they are reassigned.
    State t{"test 0"};
    t.alphaTest = true;
    v.push_back(t);
    t.name = "test 128";
    t.threshold = 128;
    v.push_back(t);
    t.name = "test 200";
    t.threshold = 200;
    v.push_back(t);
    State b{"blend 128"};
    b.alpha = 128;
    v.push_back(b);
    b.name = "blend 0";
    b.alpha = 0;
    v.push_back(b);
    // Alpha 254 turns blending on, so the threshold set here must have no effect.
    b.name = "blend 254, alpha test ignored";
    b.alpha = 254;
    b.alphaTest = true;
    b.threshold = 100;
    v.push_back(b);
    State i{"interlace 255"};
    i.interlace = true;
    v.push_back(i);
    i.name = "interlace 200";
    i.alpha = 200;
    v.push_back(i);
    State st{"stipple 0"};
    st.stipple = true;
    v.push_back(st);
    st.name = "stipple 1";
    st.parity = true;
    v.push_back(st);
    st.name = "stipple 1, interlace 180";
    st.interlace = true;
    st.alpha = 180;
    v.push_back(st);
    State stt{"stipple 0, test 128"};
    stt.stipple = true;
    stt.alphaTest = true;
    stt.threshold = 128;
    v.push_back(stt);
    // Shaded versions.
    State sh{"shade white"};
    sh.shade = true;
    std::copy(kWhite4, kWhite4 + 4, sh.corners);
    v.push_back(sh);
    sh.name = "shade mixed";
    std::copy(kMixed, kMixed + 4, sh.corners);
    v.push_back(sh);
    sh.name = "shade mixed, test 128";
    sh.alphaTest = true;
    sh.threshold = 128;
    v.push_back(sh);
    sh.name = "shade mixed, blend 77";
    sh.alphaTest = false;
    sh.alpha = 77;
    v.push_back(sh);
    // The mode test ends by checking that interlace, stipple and shade are on and alpha is 255,
    // which holds because this state is applied last. A state added after it has to keep that true
    // or change that check.
    sh.name = "shade mixed, stipple 1, interlace";
    sh.alpha = 255;
    sh.interlace = true;
    sh.stipple = true;
    sh.parity = true;
    v.push_back(sh);
    return v;
}

class ZarBlitModes : public testing::TestWithParam<int> {};

// Draws each combination of kernel set, picture, state and draw onto a fresh target and compares
// each pixel with the model.
TEST_P(ZarBlitModes, EveryModeAndClipMatchesTheModel) {
    const Layout& l = kLayouts[GetParam()];
    BlitStateGuard guard;
    // Every kernel set must give the model's pixels.
    for (ZARKernels kernels : zar_test::kernelSets()) {
        zar_test::KernelScope scope(kernels);
        for (const Picture& pic : {kShort, longRuns(), tallPicture()}) {
            RefPtr<ImageZAR> z = pictureImage(pic);
            ASSERT_TRUE(z);
            const TargetSize ts(pic);
            for (const State& s : states()) {
                for (const Draw& d : draws(pic)) {
                    RefPtr<Image> target = makeTarget(l, ts);
                    ASSERT_TRUE(target);
                    s.apply();
                    // A null source rectangle stands for the whole picture and a null clip for no
                    // clipping, as in the model.
                    z->copyTo(target.get(), d.at, d.hasSrc ? &d.src : nullptr, d.hasClip ? &d.clip : nullptr);
                    const std::vector<uint32_t> want = model(l, pic, s, d);
                    // Stops after three wrong pixels per draw, so a broken kernel does not bury
                    // the log.
                    int wrong = 0;
                    for (int32_t y = 0; y < ts.h && wrong < 3; ++y)
                        for (int32_t x = 0; x < ts.w && wrong < 3; ++x) {
                            const uint32_t got = pixelWord(l, target.get(), x, y);
                            if (got != want[y * ts.w + x]) {
                                ++wrong;
                                ADD_FAILURE() << l.name << " " << zar_test::kernelName(kernels) << " / " << pic.name << " / "
                                              << s.name << " / " << d.name << ": pixel " << x << "," << y << " is "
                                              << std::hex << got << ", want " << want[y * ts.w + x];
                            }
                        }
                }
            }
        }
    }
    // The draws leave the state as they found it.
    EXPECT_EQ(ZARBlit::alpha, 255);
    EXPECT_TRUE(ZARBlit::interlace && ZARBlit::stipple && ZARBlit::shade);
}

// The parameter is an index into `kLayouts`; the generated names are bits32, bits565 and bits555.
INSTANTIATE_TEST_SUITE_P(Layouts, ZarBlitModes, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& i) { return std::string("bits") + kLayouts[i.param].name; });

// ---- The kernel sets against each other on random pictures ----

// A random picture: runs of every type and of every length up to 63 (empty
// ones too), so groups, overlapping last groups and single pixels all
// occur, with a palette of `colours` entries (indices may pass it).
Picture randomPicture(uint32_t& seed, int32_t w, int32_t h) {
    // A fixed generator, so a failing round can be repeated. It advances the caller's seed, and it
    // drops the low bits because they repeat after short periods. `n` must not be 0.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    Picture p{"random", w, h, {}};
    for (int32_t y = 0; y < h; ++y) {
        int32_t left = w;
        while (left > 0) {
            const uint32_t type = next(4);
            // Mostly short runs, as rims are, sometimes long ones.
            const uint32_t longest = std::min<uint32_t>(63, uint32_t(left));
            // About one run in five may be as long as the row or the six-bit length allows; the
            // others have at most 8 pixels. Limiting to what is left keeps each row exactly `w`
            // wide.
            const uint32_t n = next(5) == 0 ? next(longest + 1) : std::min<uint32_t>(longest, next(9));
            p.runs.push_back(uint8_t(n << 2 | type));
            for (uint32_t i = 0; i < n; ++i) {
                if (type == 1) p.runs.push_back(uint8_t(next(256)));
                // Alphas cover the full range from 0 to 255 here, unlike in the long-run picture.
                if (type == 2) p.runs.insert(p.runs.end(), {uint8_t(next(256)), uint8_t(next(256))});
                if (type == 3) p.runs.push_back(uint8_t(next(256)));
            }
            left -= int32_t(n);
        }
    }
    return p;
}

TEST(ZarBlit, KernelSetsAgreeOnRandomPicturesAndClips) {
    BlitStateGuard guard;
    const std::vector<ZARKernels> sets = zar_test::kernelSets();
    ASSERT_GE(sets.size(), 1u);
    uint32_t seed = 20240601;
    // Shares its seed with `randomPicture`, so all rounds form one sequence: an added or removed
    // call changes each later picture and state.
    auto next = [&seed](uint32_t n) {
        seed = seed * 22695477u + 1u;
        return (seed >> 10) % n;
    };
    int compared = 0;
    constexpr int kRounds = 400;
    for (int round = 0; round < kRounds; ++round) {
        const int32_t w = 1 + int32_t(next(150)), h = 1 + int32_t(next(40));
        const Picture pic = randomPicture(seed, w, h);
        // A palette shorter than 256 in some rounds: indices past it draw as entry 0.
        std::vector<Color> palette = fixturePalette();
        // Keeps 1 to 200 entries, not 0, because an empty palette would draw nothing.
        if (round % 3 == 0) palette.resize(1 + next(200));
        RefPtr<ImageZAR> z = fromRecord(record(4, w, h, &palette, uint8_t(next(256)), pic.runs));
        ASSERT_TRUE(z);
        const Layout& l = kLayouts[round % 3];
        State st{"random"};
        // Two rounds in three keep 255, since any other alpha switches to blending and would hide
        // the alpha test.
        st.alpha = next(3) == 0 ? uint8_t(next(256)) : 255;
        st.alphaTest = next(2);
        st.threshold = uint8_t(next(256));
        st.stipple = next(5) == 0;
        st.parity = next(2);
        st.interlace = next(6) == 0;
        st.shade = next(2);
        for (Color& c : st.corners) c = Color{uint8_t(next(256)), uint8_t(next(256)), uint8_t(next(256)), 0};
        const int32_t tw = w + 20, th = h + 12;
        // Positions run from -10 to the last column and from -6 to the last row, so pictures are
        // cut on every side.
        Draw d{"random", {int32_t(next(uint32_t(tw + 10))) - 10, int32_t(next(uint32_t(th + 6))) - 6}, next(3) == 0,
               {}, next(3) == 0, {}};
        const int32_t sl = int32_t(next(uint32_t(w))) - 3, st2 = int32_t(next(uint32_t(h))) - 2;
        // At least one column and one row, so the rectangle is never empty. It may start before
        // the picture or reach past it.
        d.src = Rect{sl, st2, sl + 1 + int32_t(next(uint32_t(w + 6))), st2 + 1 + int32_t(next(uint32_t(h + 4)))};
        const int32_t cl = int32_t(next(uint32_t(tw))), ct = int32_t(next(uint32_t(th)));
        d.clip = Rect{cl, ct, cl + 1 + int32_t(next(uint32_t(tw))), ct + 1 + int32_t(next(uint32_t(th)))};

        std::vector<uint32_t> first;
        for (ZARKernels k : sets) {
            zar_test::KernelScope scope(k);
            // `TargetSize` adds 6 and 5, so they are taken off here to get exactly `tw` x `th`.
            // The picture is a dummy that carries the size.
            RefPtr<Image> target = makeTarget(l, TargetSize(Picture{"", tw - 6, th - 5, {}}));
            st.apply();
            z->copyTo(target.get(), d.at, d.hasSrc ? &d.src : nullptr, d.hasClip ? &d.clip : nullptr);
            std::vector<uint32_t> got;
            for (int32_t y = 0; y < th; ++y)
                for (int32_t x = 0; x < tw; ++x) got.push_back(pixelWord(l, target.get(), x, y));
            // The first kernel set becomes the reference. A target has at least 21 x 13 pixels, so
            // `first` is empty on the first pass alone.
            if (first.empty()) {
                first = got;
                continue;
            }
            ++compared;
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i] != first[i]) {
                    ADD_FAILURE() << "round " << round << " (" << l.name << ", " << w << " x " << h << ", alpha "
                                  << int(st.alpha) << ", test " << st.alphaTest << ", stipple " << st.stipple
                                  << ", interlace " << st.interlace << ", shade " << st.shade << "): "
                                  << zar_test::kernelName(k) << " differs from scalar at " << i % size_t(tw) << ","
                                  << i / size_t(tw);
                    // One differing pixel per kernel set and round is enough; the rest would most
                    // likely repeat it.
                    break;
                }
        }
    }
    if (sets.size() > 1) {
        // Guards against a loop that passes because it compared nothing: three kernel sets, for
        // example, must give 800 comparisons.
        EXPECT_EQ(compared, kRounds * int(sets.size() - 1));
    }
}

// ---- Exact values ----

// A one-row picture of the given runs over a uniform 32-bit background.
struct Strip {
    RefPtr<ImageZAR> image;
    RefPtr<Image32> target;
    // `runs` must describe exactly one row of `width` pixels; it is repeated for each of the
    // `rows`.
    Strip(const Bytes& runs, int32_t width, const Color& bg, int32_t rows = 1) {
        const std::vector<Color> palette = fixturePalette();
        Bytes all;
        for (int32_t i = 0; i < rows; ++i) all.insert(all.end(), runs.begin(), runs.end());
        image = fromRecord(record(4, width, rows, &palette, kShadow, all));
        target.reset(Image32::create(width, rows));
        fillSolid(target.get(), bg);
    }
    // Draws with whatever blit state is set at that moment, and over the present content: a second
    // call would blend onto the result of the first.
    Color draw(int32_t x, int32_t y = 0) {
        image->copyTo(target.get(), Point{0, 0}, nullptr, nullptr);
        return target->pixelAt(Point{x, y});
    }
};

TEST(ZarBlit, PlainValues) {
    BlitStateGuard guard;
    // palette[1] = (b 48, g 94, r 253), palette[2] = (85, 185, 50).
    const Color bg{10, 20, 30, 77};
    // One pixel each of opaque, translucent 200, transparent and shadow 128, then two empty runs,
    // then a translucent pixel of alpha 0. The empty runs must not move the last pixel from column
    // 4.
    Strip s(Bytes{0x05, 1, 0x06, 1, 200, 0x04, 0x07, 128, 0x01, 0x02, 0x06, 2, 0}, 5, bg);
    s.draw(0);
    // Opaque: the table entry, alpha byte 255 included.
    EXPECT_EQ(s.target->word(0, 0), 0xFFFD5E30u);
    // Translucent 200 over the background: (s * 200 + d * 55) >> 8, alpha byte 0.
    EXPECT_EQ(s.target->word(1, 0), 0x00CC4D27u);
    // Transparent: untouched.
    EXPECT_EQ(s.target->pixelAt(Point{2, 0}), bg);
    // Shadow 128 with (4, 6, 8): (4 * 128 + 10 * 127) >> 8 = 6, and so on.
    EXPECT_EQ(s.target->word(3, 0), 0x00120C06u);
    // Alpha 0 still rewrites the pixel: d * 255 >> 8.
    EXPECT_EQ(s.target->word(4, 0), 0x001D1309u);
}

TEST(ZarBlit, BlendAndTestValues) {
    BlitStateGuard guard;
    const Color bg{10, 20, 30, 77};
    // Interlace at 255: odd target rows draw at 255, which darkens an opaque
    // pixel by one step; even rows at 99.
    {
        ZARBlit::interlace = true;
        // Two rows of one pixel, so row 0 is an even target row and row 1 an odd one.
        Strip s(Bytes{0x05, 3}, 1, Color{0, 0, 0, 0}, 2);
        s.draw(0);
        const Color p3{uint8_t(37 * 3 + 11), uint8_t(91 * 3 + 3), uint8_t(53 * 3 + 200), 255};
        // Blue 122 becomes 121 on the odd row, and 47 on the even row checked next.
        EXPECT_EQ(s.target->pixelAt(Point{0, 1}), (Color{uint8_t(p3.b * 255 >> 8), uint8_t(p3.g * 255 >> 8),
                                                           uint8_t(p3.r * 255 >> 8), 0}));
        EXPECT_EQ(s.target->pixelAt(Point{0, 0}),
                  (Color{uint8_t(p3.b * 99 >> 8), uint8_t(p3.g * 99 >> 8), uint8_t(p3.r * 99 >> 8), 0}));
        ZARBlit::resetState();
    }
    // Blend 128 with a stored alpha of 200: coverage (200 * 128) >> 8 = 100.
    {
        ZARBlit::alpha = 128;
        Strip s(Bytes{0x06, 1, 200}, 1, bg);
        s.draw(0);
        // In numbers: blue 24, green 48, red 116.
        EXPECT_EQ(s.target->pixelAt(Point{0, 0}), (Color{uint8_t((48 * 100 + 10 * 155) >> 8),
                                                          uint8_t((94 * 100 + 20 * 155) >> 8),
                                                          uint8_t((253 * 100 + 30 * 155) >> 8), 0}));
        ZARBlit::resetState();
    }
    // Alpha test at 128: 129 draws opaque, 128 is skipped; at 0 everything
    // translucent draws.
    {
        ZARBlit::alphaTest = true;
        ZARBlit::alphaThreshold = 128;
        // Two translucent pixels with alphas on either side of the limit, then a shadow pixel just
        // above it.
        Strip s(Bytes{0x0A, 1, 129, 2, 128, 0x07, 129}, 3, bg);
        s.draw(0);
        EXPECT_EQ(s.target->word(0, 0), 0xFFFD5E30u);
        EXPECT_EQ(s.target->pixelAt(Point{1, 0}), bg);
        // A shadow pixel that passes the test is the opaque shadow entry, top byte 255 included.
        EXPECT_EQ(s.target->word(2, 0), 0xFF080604u);
        ZARBlit::alphaThreshold = 0;
        Strip all(Bytes{0x0A, 1, 1, 2, 26, 0x07, 1}, 3, bg);
        all.draw(0);
        EXPECT_EQ(all.target->word(1, 0), 0xFF32B955u);
        EXPECT_EQ(all.target->word(2, 0), 0xFF080604u);
    }
}

TEST(ZarBlit, StippleParity) {
    BlitStateGuard guard;
    // A solid opaque picture drawn at odd and even places, whole and clipped:
    // with parity p exactly the target pixels with x + y + p even change.
    std::vector<Color> palette(256, Color{1, 2, 3, 255});
    Bytes runs;
    // Runs of 3, 2 and 5 pixels with an empty one in between. They start at columns 0, 3 and 5, so
    // the pattern must hold for runs beginning on odd and on even columns.
    for (int32_t y = 0; y < 7; ++y) runs.insert(runs.end(), {0x0D, 0, 0, 0, 0x01, 0x09, 0, 0, 0x15, 0, 0, 0, 0, 0});
    RefPtr<ImageZAR> z = fromRecord(record(4, 10, 7, &palette, 0, runs));
    ASSERT_TRUE(z);
    for (bool parity : {false, true})
        for (Point at : {Point{0, 0}, Point{1, 0}, Point{0, 1}, Point{3, 2}, Point{-3, -1}})
            for (int clipped = 0; clipped < 2; ++clipped) {
                RefPtr<Image32> target(Image32::create(16, 12));
                ZARBlit::stipple = true;
                ZARBlit::stippleParity = parity;
                const Rect clip{2, 1, 9, 6};
                z->copyTo(target.get(), at, nullptr, clipped ? &clip : nullptr);
                // Cutting to the target comes first, because some positions start left of and
                // above it.
                Rect covered = Rect{at.x, at.y, at.x + 10, at.y + 7}.intersection(Rect{0, 0, 16, 12});
                if (clipped) covered = covered.intersection(clip);
                for (int32_t y = 0; y < 12; ++y)
                    for (int32_t x = 0; x < 16; ++x) {
                        const bool drawn = covered.contains(Point{x, y}) && (x + y + parity) % 2 == 0;
                        // A non-zero word counts as drawn. This works because the palette colour
                        // is not zero and the new target is expected to start as zeros.
                        ASSERT_EQ(target->word(x, y) != 0, drawn)
                            << "parity " << parity << " at " << at.x << "," << at.y << " clip " << clipped << ": "
                            << x << "," << y;
                    }
            }
}

TEST(ZarBlit, ShadingValues) {
    BlitStateGuard guard;
    std::vector<Color> palette(256, Color{200, 100, 50, 255});
    // Four white corners: each channel becomes (s * 255) >> 8, alpha byte 0.
    {
        RefPtr<ImageZAR> z = fromRecord(record(4, 3, 2, &palette, 0, Bytes{0x0D, 0, 0, 0, 0x0D, 0, 0, 0}));
        RefPtr<Image32> target(Image32::create(3, 2));
        ZARBlit::setShade(kWhite4);
        z->copyTo(target.get(), Point{0, 0}, nullptr, nullptr);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(target->pixelAt(Point{x, y}), (Color{199, 99, 49, 0}));
    }
    // White at the top, black at the bottom: row r of 4 gets the light
    // 255 - 255 r / 4, the bottom colour is approached but never reached.
    {
        Bytes runs;
        for (int i = 0; i < 4; ++i) runs.insert(runs.end(), {0x05, 0});
        RefPtr<ImageZAR> z = fromRecord(record(4, 1, 4, &palette, 0, runs));
        RefPtr<Image32> target(Image32::create(1, 4));
        const Color corners[4] = {Color::white, Color::white, Color::black, Color::black};
        ZARBlit::setShade(corners);
        z->copyTo(target.get(), Point{0, 0}, nullptr, nullptr);
        for (int32_t r = 0; r < 4; ++r) {
            // The height is divided in whole numbers: row 1 gets 255 - 63 = 192 and row 3 gets 255
            // - 191 = 64. Black would belong to row 4, which does not exist.
            const uint32_t light = uint32_t(255 - (255 * r) / 4) * 256;
            EXPECT_EQ(target->pixelAt(Point{0, r}),
                      (Color{uint8_t(200 * light >> 16), uint8_t(100 * light >> 16), uint8_t(50 * light >> 16), 0}))
                << r;
        }
    }
    // A shadow run takes the light of the column after it, so two runs of
    // different lengths from the same column differ; left dark, right light.
    {
        const Color corners[4] = {Color::black, Color::white, Color::white, Color::black};
        ZARBlit::setShade(corners);
        const Color bg{0, 0, 0, 0};
        // Both strips are 8 columns wide, so the light step is the same; they differ in the length
        // of the shadow run, 1 against 4, with transparent pixels filling the rest.
        Strip one(Bytes{0x07, 255, 0x1C}, 8, bg);
        Strip four(Bytes{0x13, 255, 255, 255, 255, 0x10}, 8, bg);
        const Color a = one.draw(0), b = four.draw(0);
        // Light after 1 column: step = 255 * 256 / 8 = 8160; after 4: 32640.
        EXPECT_EQ(a.r, uint8_t(((uint64_t(8) << 16) * 8160 >> 16) * 255 >> 8 >> 16));
        // Red is multiplied where it sits, at bit 16, and keeps its fraction until the last shift:
        // 8 * 32640 = 261120, times 255 >> 8 is 260100, and >> 16 gives 3. The one-pixel run ends
        // up at 0.
        EXPECT_EQ(b.r, uint8_t(((uint64_t(8) << 16) * 32640 >> 16) * 255 >> 8 >> 16));
        // Blue sits at bit 0, so the first shift already drops its fraction.
        EXPECT_EQ(a.b, uint8_t((4 * 8160 >> 16) * 255 >> 8));
        EXPECT_NE(a, b);
        // The fourth pixel of the run equals the first: the light does not change within a shadow
        // run.
        EXPECT_EQ(four.target->pixelAt(Point{3, 0}), b);
        // One column wide: the step is the whole difference, so the light
        // after the column is the right edge's, 255 * 256.
        Strip narrow(Bytes{0x07, 255}, 1, bg);
        const Color c = narrow.draw(0);
        EXPECT_EQ(c.r, uint8_t(((uint64_t(8) << 16) * 65280 >> 16) * 255 >> 8 >> 16));
        EXPECT_EQ(c.b, uint8_t((4 * 65280 >> 16) * 255 >> 8));
    }
}

TEST(ZarBlit, TargetsWithoutALoopStayUntouched) {
    BlitStateGuard guard;
    RefPtr<ImageZAR> z = fixture();
    const std::vector<std::pair<const char*, RefPtr<Image>>> targets = {
        {"24 bits", RefPtr<Image>(Image24::create(Size{10, 6}))},
        {"8 bits", RefPtr<Image>(Image8Gray::create(10, 6))},
        {"16 bits 4-4-4", RefPtr<Image>(Image16::create(PixelFormat(16, 0xF00, 0xF0, 0xF), Size{10, 6}))},
        {"zar", RefPtr<Image>(fixture().detach())},
    };
    for (const auto& [name, target] : targets) {
        ASSERT_TRUE(target) << name;
        fillSolid(target.get(), Color{7, 7, 7, 255});
        std::vector<Color> before;
        for (int32_t y = 0; y < target->height(); ++y)
            for (int32_t x = 0; x < target->width(); ++x) before.push_back(target->pixelAt(Point{x, y}));
        z->copyTo(target.get(), Point{0, 0}, nullptr, nullptr);
        size_t i = 0;
        for (int32_t y = 0; y < target->height(); ++y)
            for (int32_t x = 0; x < target->width(); ++x) EXPECT_EQ(target->pixelAt(Point{x, y}), before[i++]) << name;
        // A draw that gives up must still have released each lock it took on the target.
        EXPECT_EQ(target->lockCount(), 0) << name;
    }

    // A 32-bit target with other masks still gets blue in bits 0-7.
    RefPtr<Image32Masked> swapped(Image32Masked::create(PixelFormat(32, 0xFF, 0xFF00, 0xFF0000), Size{8, 4}));
    z->copyTo(swapped.get(), Point{0, 0}, nullptr, nullptr);
    // Reads the raw bytes, since `pixelAt` would interpret them through the image's own masks and
    // hide the order being checked.
    uint32_t word;
    std::memcpy(&word, swapped->row(0), 4);
    EXPECT_EQ(word, 0xFF000000u | fixturePalette()[1].word());
}

// A table borrowed through ZARBlit::table is drawn with only while it holds
// the palette's present colours and adjustments for the target's layout; the
// state id lets it skip comparing adjustments, never the layout.
TEST(ZarBlit, BorrowedTableOnlyWhileItFits) {
    BlitStateGuard guard;
    RefPtr<ImageZAR> z = fixture();
    Palette* palette = z->palette();
    ASSERT_NE(palette, nullptr);
    // The tint has to be set before the tables are built, so that they hold tinted colours for the
    // cases to borrow.
    palette->setTint(Vec3(0.5f, 1.0f, 1.0f));
    const std::unique_ptr<PaletteTable> tinted = palette->buildTable(PixelFormat::format32());
    const std::unique_ptr<PaletteTable> packed565 = palette->buildTable(PixelFormat::format565());
    struct Case {
        const char* name;
        const PaletteTable* table;
        bool sameState;   // tableState names the palette's present state
        bool tintAfter;   // the palette's tint changes after the table was chosen
        bool borrowed;    // the draw takes the table rather than rebuilding
    };
    const Case cases[] = {
        {"present state", tinted.get(), true, false, true},
        {"no state, adjustments compared", tinted.get(), false, false, true},
        {"other layout", packed565.get(), true, false, false},
        {"palette changed since", tinted.get(), true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marks the palette changed: a draw that rebuilds its table clears the mark.
        palette->resetAdjustments();
        // Sets the tint the tables were built with, so the palette is marked changed although its
        // adjustments match theirs again.
        palette->setTint(Vec3(0.5f, 1.0f, 1.0f));
        ZARBlit::table = c.table;
        // 0 names no state, which leaves the comparison of adjustments to decide whether the table
        // fits.
        ZARBlit::tableState = c.sameState ? palette->stateId() : 0;
        // Changing the tint after the state id was taken leaves that id out of date, so the table
        // must be turned down.
        if (c.tintAfter) palette->setTint(Vec3(1.0f, 0.25f, 1.0f));
        RefPtr<Image32> target(Image32::create(8, 4));
        z->copyTo(target.get(), Point{0, 0}, nullptr, nullptr);
        // Has to be checked before the rebuild below, which would clear the mark itself.
        EXPECT_EQ(palette->changed(), c.borrowed);
        palette->rebuild(PixelFormat::format32());
        // Borrowed or rebuilt, the drawn pixel must match the palette's present colours. Pixel (0,
        // 0) of the fixture has index 1.
        EXPECT_EQ(target->word(0, 0), palette->currentTable()->words32[1]);
    }
}

TEST(ZarBlit, LockingAndPalette) {
    BlitStateGuard guard;
    RefPtr<ImageZAR> z = fixture();
    // A target that cannot be locked is left alone, the locks balanced.
    RefPtr<SurfaceImage> lost(SurfaceImage::make(8, 4));
    lost->lockable = false;
    z->copyTo(lost.get(), Point{0, 0}, nullptr, nullptr);
    EXPECT_EQ(lost->word(0, 0), 0u);
    EXPECT_EQ(lost->lockCount(), 0);
    // The source image's locks must balance too, not just those of the target that refused.
    EXPECT_EQ(z->lockCount(), 0);
    RefPtr<SurfaceImage> surface(SurfaceImage::make(8, 4));
    z->copyTo(surface.get(), Point{0, 0}, nullptr, nullptr);
    // One lock for the whole draw, not one per row.
    EXPECT_EQ(surface->locks, 1);
    EXPECT_EQ(surface->unlocks, 1);
    EXPECT_EQ(surface->word(0, 0), 0xFF000000u | fixturePalette()[1].word());

    // The palette's adjustments reach the drawn pixels through its table.
    z->palette()->setTint(Vec3(0.5f, 1.0f, 1.0f));
    z->copyTo(surface.get(), Point{0, 0}, nullptr, nullptr);
    const Color p1 = fixturePalette()[1];
    // The first tint component scales red: 253 becomes 126, while blue and green stay as they are.
    EXPECT_EQ(surface->pixelAt(Point{0, 0}), (Color{p1.b, p1.g, uint8_t(p1.r / 2), 255}));

    // A short palette: indices past it draw as entry 0. An empty one draws nothing.
    std::vector<Color> two{Color{1, 2, 3, 255}, Color{4, 5, 6, 255}};
    // Index 9 and the shadow index 200 both lie past the two entries, so the second opaque pixel
    // and the shadow pixel fall back to entry 0.
    RefPtr<ImageZAR> shortPalette = fromRecord(record(4, 3, 1, &two, 200, Bytes{0x09, 1, 9, 0x07, 200}));
    ASSERT_TRUE(shortPalette);
    RefPtr<Image32> target(Image32::create(3, 1));
    shortPalette->copyTo(target.get(), Point{0, 0}, nullptr, nullptr);
    EXPECT_EQ(target->word(0, 0), 0xFF060504u);
    EXPECT_EQ(target->word(1, 0), 0xFF030201u);
    // Over a target of zeros the shadow at alpha 200 gives 0, 1 and 2 from entry 0's 1, 2 and 3.
    EXPECT_EQ(target->pixelAt(Point{2, 0}), (Color{uint8_t(1 * 200 >> 8), uint8_t(2 * 200 >> 8), uint8_t(3 * 200 >> 8), 0}));
    // Reading a single pixel must follow the same fallback as drawing.
    EXPECT_EQ(shortPalette->pixelAt(Point{1, 0}), (Color{1, 2, 3, 255}));
    std::vector<Color> none;
    RefPtr<ImageZAR> empty = fromRecord(record(4, 1, 1, &none, 0, Bytes{0x05, 0}));
    ASSERT_TRUE(empty);
    RefPtr<Image32> untouched(Image32::create(1, 1));
    empty->copyTo(untouched.get(), Point{0, 0}, nullptr, nullptr);
    EXPECT_EQ(untouched->word(0, 0), 0u);
}

TEST(ZarBlit, StateAndProfiling) {
    BlitStateGuard guard;
    ZARBlit::alpha = 3;
    ZARBlit::alphaTest = ZARBlit::stipple = ZARBlit::stippleParity = ZARBlit::interlace = true;
    ZARBlit::alphaThreshold = 9;
    // Filling in the corners also switches shading on, which the next line confirms.
    ZARBlit::setShade(kMixed);
    EXPECT_TRUE(ZARBlit::shade);
    ZARBlit::resetState();
    EXPECT_EQ(ZARBlit::alpha, 255);
    EXPECT_EQ(ZARBlit::alphaThreshold, 0);
    EXPECT_FALSE(ZARBlit::alphaTest || ZARBlit::stipple || ZARBlit::stippleParity || ZARBlit::interlace ||
                 ZARBlit::shade);
    // The corner colours stay.
    EXPECT_EQ(ZARBlit::cornerColours[1], kMixed[1]);

    // Every draw runs inside its sections, and leaves none running.
    Profile::enable();
    RefPtr<ImageZAR> z = fixture();
    RefPtr<Image32> target(Image32::create(8, 4));
    RefPtr<Image16> target16(Image16::create(PixelFormat::format565(), Size{8, 4}));
    z->copyTo(target.get(), Point{0, 0}, nullptr, nullptr);
    // Set between the two draws, so the first runs the plain 32-bit loop and the second the shaded
    // 5-6-5 loop; the section names expected below depend on this order.
    ZARBlit::setShade(kWhite4);
    z->copyTo(target16.get(), Point{0, 0}, nullptr, nullptr);
    EXPECT_EQ(Profile::runningCount(), 0u);
    Profile::disable();
    std::vector<Profile*> sections;
    // The sections can still be listed after profiling has been switched off.
    Profile::sortedSections(sections);
    std::vector<std::string> names;
    for (Profile* p : sections) names.emplace_back(p->name.c_str());
    // Looks for these three names and accepts any others that were recorded.
    for (const char* want : {"ImageZAR::copyTo", "ImageZARPixelLoop32", "ImageZARPixelLoop16Shade_565"})
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
}

}  // namespace
