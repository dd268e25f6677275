// Drawing ZAR images into 32-bit and 16-bit targets: the blit state and the
// six span loops (three target layouts, each with and without corner
// shading). The mode is chosen once per call and every combination of mode,
// stipple and run type has its own inner loop, so the only per-pixel test
// left is the alpha test's threshold.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "morvane/image/image_zar.h"
#include "morvane/time/profile.h"

uint8_t ZARBlit::alpha = 255;
bool ZARBlit::alphaTest = false;
uint8_t ZARBlit::alphaThreshold = 0;
bool ZARBlit::stipple = false;
bool ZARBlit::stippleParity = false;
bool ZARBlit::interlace = false;
bool ZARBlit::shade = false;
Color ZARBlit::cornerColours[4] = {};

void ZARBlit::setShade(const Color corners[4]) {
    for (int i = 0; i < 4; ++i) cornerColours[i] = corners[i];
    shade = true;
}

void ZARBlit::resetState() {
    alpha = 255;
    alphaThreshold = 0;
    alphaTest = false;
    stipple = false;
    stippleParity = false;
    interlace = false;
    shade = false;
}

namespace {

enum class Mode { plain, test, blend };

// Target layouts. Channel masks in the order blue, green, red. Blending
// works per channel field: ((s * a + d * (255 - a)) >> 8), truncated; the
// bits outside the three fields (the alpha byte of a 32-bit pixel) become 0.
struct Pixel32 {
    using Pixel = uint32_t;
    static constexpr uint32_t masks[3] = {0xFF, 0xFF00, 0xFF0000};
    static const std::vector<uint32_t>& words(const PaletteTable& t) { return t.words32; }
    static Pixel blend(Pixel s, Pixel d, uint32_t a) {
        // Red and blue side by side: each product stays below 1 << 16, so
        // neither carries into the other.
        const uint32_t na = 255 - a;
        const uint32_t rb = (((s & 0xFF00FF) * a + (d & 0xFF00FF) * na) >> 8) & 0xFF00FF;
        const uint32_t g = (((s & 0xFF00) * a + (d & 0xFF00) * na) >> 8) & 0xFF00;
        return rb | g;
    }
};

template <uint32_t Red, uint32_t Green, uint32_t Blue>
struct Pixel16 {
    using Pixel = uint16_t;
    static constexpr uint32_t masks[3] = {Blue, Green, Red};
    static const std::vector<uint16_t>& words(const PaletteTable& t) { return t.words16; }
    static Pixel blend(Pixel s, Pixel d, uint32_t a) {
        const uint32_t na = 255 - a;
        const uint32_t r = (((s & Red) * a + (d & Red) * na) >> 8) & Red;
        const uint32_t g = (((s & Green) * a + (d & Green) * na) >> 8) & Green;
        const uint32_t b = (((s & Blue) * a + (d & Blue) * na) >> 8) & Blue;
        return Pixel(r | g | b);
    }
};

using Pixel555 = Pixel16<0x7C00, 0x3E0, 0x1F>;
using Pixel565 = Pixel16<0xF800, 0x7E0, 0x1F>;

// Corner shading: the light of each channel in 8.8 fixed point at the walk's
// column, and its step per column.
struct Light {
    int32_t level[3];
    int32_t step[3];

    void advance(uint32_t n) {
        for (int c = 0; c < 3; ++c) level[c] += step[c] * int32_t(n);
    }
    Light at(uint32_t i) const {
        Light l = *this;
        l.advance(i);
        return l;
    }
};

// A shaded source field is ((S & m) * L) >> 16, unmasked, so that its bits
// below the field take part in a blend; a write keeps only the field.
template <class F>
typename F::Pixel shadeWrite(typename F::Pixel s, const Light& l) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t m = F::masks[c];
        out |= uint32_t((uint64_t(s & m) * uint32_t(l.level[c])) >> 16) & m;
    }
    return typename F::Pixel(out);
}

template <class F>
typename F::Pixel shadeBlend(typename F::Pixel s, const Light& l, typename F::Pixel d, uint32_t a) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t m = F::masks[c];
        const uint64_t shaded = (uint64_t(s & m) * uint32_t(l.level[c])) >> 16;
        out |= uint32_t(((shaded * a + uint64_t(d & m) * (255 - a)) >> 8) & m);
    }
    return typename F::Pixel(out);
}

// Everything one draw needs, read once from the image, the target and the
// blit state.
struct SpanJob {
    const uint8_t* runData;
    const uint32_t* rowOffsets;
    size_t rows;  // rows with a validated entry
    Rect src;     // the part of the image drawn
    Rect shadeRect;
    Point dst;  // where src's top-left lands
    uint8_t* pixels;
    ptrdiff_t stride;
    const void* table;  // 256 packed target pixels
    uint8_t shadowIndex;
    uint32_t alpha;
    uint32_t threshold;
    bool interlace;
    bool stippleParity;
    Color corners[4];
};

// The light at the first drawn column of image row y: the corners are
// interpolated down the left and right edges, then across.
Light rowLight(const SpanJob& job, int32_t y) {
    const int64_t x0 = job.shadeRect.left, y0 = job.shadeRect.top;
    const int64_t w = int64_t(job.shadeRect.right) - x0, h = int64_t(job.shadeRect.bottom) - y0;
    const int64_t dy = y - y0;
    Light light;
    for (int c = 0; c < 3; ++c) {
        auto channel = [c](const Color& k) -> int64_t { return c == 0 ? k.b : c == 1 ? k.g : k.r; };
        const int64_t tl = channel(job.corners[0]), tr = channel(job.corners[1]);
        const int64_t br = channel(job.corners[2]), bl = channel(job.corners[3]);
        const int64_t left = tl + ((bl - tl) * dy) / h;
        const int64_t right = tr + ((br - tr) * dy) / h;
        const int64_t step = (right * 256 - left * 256) / w;
        light.step[c] = int32_t(step);
        light.level[c] = int32_t(left * 256 + step * (job.src.left - x0));
    }
    return light;
}

template <class F, bool Shade, Mode M, bool Stipple>
void drawSpans(const SpanJob& job) {
    using P = typename F::Pixel;
    constexpr uint32_t every = Stipple ? 2 : 1;
    const P* table = static_cast<const P*>(job.table);
    const P shadowEntry = table[job.shadowIndex];
    const uint32_t width = uint32_t(job.src.right - job.src.left);
    const uint32_t threshold = job.threshold;
    const uint32_t xParity = (uint32_t(job.dst.x) & 1) ^ uint32_t(job.stippleParity);
    uint32_t yParity = uint32_t(job.dst.y) & 1;

    for (int32_t y = job.src.top, ty = job.dst.y; y < job.src.bottom; ++y, ++ty, yParity ^= 1) {
        // A row that did not validate draws as transparent.
        if (size_t(y) >= job.rows) continue;
        const uint32_t R = job.interlace && !yParity ? (job.alpha * 100) >> 8 : job.alpha;
        P* d = reinterpret_cast<P*>(job.pixels + ptrdiff_t(ty) * job.stride) + job.dst.x;
        uint32_t phase = xParity == yParity;  // 1 when the next pixel is drawn
        Light light{};
        if constexpr (Shade) light = rowLight(job, y);

        uint32_t type = 0, length = 0;
        const uint8_t* p = ImageZAR::skipToColumn(job.runData + job.rowOffsets[y], job.src.left, &type, &length);
        uint32_t remaining = width;
        for (;;) {
            const uint32_t n = length < remaining ? length : remaining;
            remaining -= n;
            const uint32_t first = Stipple ? phase ^ 1 : 0;
            switch (type) {
            case ImageZAR::runOpaque:
                for (uint32_t i = first; i < n; i += every) {
                    const P s = table[p[i]];
                    if constexpr (Shade) {
                        if constexpr (M == Mode::blend)
                            d[i] = shadeBlend<F>(s, light.at(i), d[i], R);
                        else
                            d[i] = shadeWrite<F>(s, light.at(i));
                    } else {
                        if constexpr (M == Mode::blend)
                            d[i] = F::blend(s, d[i], R);
                        else
                            d[i] = s;
                    }
                }
                p += n;
                break;
            case ImageZAR::runTranslucent:
                for (uint32_t i = first; i < n; i += every) {
                    const P s = table[p[2 * i]];
                    const uint32_t a = p[2 * i + 1];
                    if constexpr (M == Mode::test) {
                        if (a > threshold) {
                            if constexpr (Shade)
                                d[i] = shadeWrite<F>(s, light.at(i));
                            else
                                d[i] = s;
                        }
                    } else {
                        const uint32_t cover = M == Mode::blend ? (a * R) >> 8 : a;
                        if constexpr (Shade)
                            d[i] = shadeBlend<F>(s, light.at(i), d[i], cover);
                        else
                            d[i] = F::blend(s, d[i], cover);
                    }
                }
                p += 2 * n;
                break;
            case ImageZAR::runShadow: {
                // The whole run takes the light of the column after it.
                Light after{};
                if constexpr (Shade) after = light.at(n);
                for (uint32_t i = first; i < n; i += every) {
                    const uint32_t a = p[i];
                    if constexpr (M == Mode::test) {
                        if (a > threshold) d[i] = shadowEntry;
                    } else {
                        const uint32_t cover = M == Mode::blend ? (a * R) >> 8 : a;
                        if constexpr (Shade)
                            d[i] = shadeBlend<F>(shadowEntry, after, d[i], cover);
                        else
                            d[i] = F::blend(shadowEntry, d[i], cover);
                    }
                }
                p += n;
                break;
            }
            default:
                break;
            }
            d += n;
            if constexpr (Shade) light.advance(n);
            if constexpr (Stipple) phase ^= n & 1;
            if (remaining == 0) break;
            const uint32_t run = *p++;
            type = run & 3;
            length = run >> 2;
        }
    }
}

template <class F, bool Shade, Mode M>
void drawSpans(const SpanJob& job, bool stipple) {
    if (stipple)
        drawSpans<F, Shade, M, true>(job);
    else
        drawSpans<F, Shade, M, false>(job);
}

// The common frame of the six loops: the palette's table for the target,
// the state read once, the mode chosen once.
template <class F, bool Shade>
void pixelLoop(ImageZAR* image, const Rect& srcClip, const Rect& srcRect, Image* target, const Rect& dstClip) {
    using P = typename F::Pixel;
    Palette* palette = image->palette();
    palette->rebuild(target->format());
    const PaletteTable* current = palette->currentTable();
    if (!current) return;
    const std::vector<P>& words = F::words(*current);
    if (words.empty()) return;
    // Indices past a short palette draw as entry 0.
    P padded[256];
    const P* table = words.data();
    if (words.size() < 256) {
        for (size_t i = 0; i < 256; ++i) padded[i] = i < words.size() ? words[i] : words[0];
        table = padded;
    }

    const std::vector<uint32_t>& offsets = image->rowOffsets();
    SpanJob job{};
    job.runData = image->runData().data();
    job.rowOffsets = offsets.data();
    job.rows = offsets.empty() ? 0 : offsets.size() - 1;
    job.src = srcClip;
    job.shadeRect = srcRect;
    job.dst = Point{dstClip.left, dstClip.top};
    job.pixels = target->pixels();
    job.stride = target->stride();
    job.table = table;
    job.shadowIndex = image->shadowIndex();
    job.alpha = ZARBlit::alpha;
    job.threshold = ZARBlit::alphaThreshold;
    job.interlace = ZARBlit::interlace;
    job.stippleParity = ZARBlit::stippleParity;
    for (int i = 0; i < 4; ++i) job.corners[i] = ZARBlit::cornerColours[i];

    const bool stipple = ZARBlit::stipple;
    if (job.alpha != 255 || job.interlace)
        drawSpans<F, Shade, Mode::blend>(job, stipple);
    else if (ZARBlit::alphaTest)
        drawSpans<F, Shade, Mode::test>(job, stipple);
    else
        drawSpans<F, Shade, Mode::plain>(job, stipple);
}

using SpanLoop = void (*)(ImageZAR*, const Rect&, const Rect&, Image*, const Rect&);

void ImageZARPixelLoop32(ImageZAR* image, const Rect& srcClip, const Rect& srcRect, Image* target,
                         const Rect& dstClip) {
    static Profile section("ImageZARPixelLoop32");
    ProfileScope scope(section);
    pixelLoop<Pixel32, false>(image, srcClip, srcRect, target, dstClip);
}

void ImageZARPixelLoop32Shade(ImageZAR* image, const Rect& srcClip, const Rect& srcRect, Image* target,
                              const Rect& dstClip) {
    static Profile section("ImageZARPixelLoop32Shade");
    ProfileScope scope(section);
    pixelLoop<Pixel32, true>(image, srcClip, srcRect, target, dstClip);
}

void ImageZARPixelLoop16_555(ImageZAR* image, const Rect& srcClip, const Rect& srcRect, Image* target,
                             const Rect& dstClip) {
    static Profile section("ImageZARPixelLoop16_555");
    ProfileScope scope(section);
    pixelLoop<Pixel555, false>(image, srcClip, srcRect, target, dstClip);
}

void ImageZARPixelLoop16Shade_555(ImageZAR* image, const Rect& srcClip, const Rect& srcRect, Image* target,
                                  const Rect& dstClip) {
    static Profile section("ImageZARPixelLoop16Shade_555");
    ProfileScope scope(section);
    pixelLoop<Pixel555, true>(image, srcClip, srcRect, target, dstClip);
}

void ImageZARPixelLoop16_565(ImageZAR* image, const Rect& srcClip, const Rect& srcRect, Image* target,
                             const Rect& dstClip) {
    static Profile section("ImageZARPixelLoop16_565");
    ProfileScope scope(section);
    pixelLoop<Pixel565, false>(image, srcClip, srcRect, target, dstClip);
}

void ImageZARPixelLoop16Shade_565(ImageZAR* image, const Rect& srcClip, const Rect& srcRect, Image* target,
                                  const Rect& dstClip) {
    static Profile section("ImageZARPixelLoop16Shade_565");
    ProfileScope scope(section);
    pixelLoop<Pixel565, true>(image, srcClip, srcRect, target, dstClip);
}

// The loop pair chosen for the last target format, so that consecutive
// draws into the same kind of target skip the choice.
struct LoopChoice {
    bool valid = false;
    PixelFormat format;
    SpanLoop plain = nullptr;
    SpanLoop shaded = nullptr;
};

bool sameLayout(const PixelFormat& a, const PixelFormat& b) {
    return a.bitsPerPixel == b.bitsPerPixel && a.redMask == b.redMask && a.greenMask == b.greenMask &&
           a.blueMask == b.blueMask;
}

bool chooseLoops(const PixelFormat& format, LoopChoice& chosen) {
    if (chosen.valid && sameLayout(chosen.format, format)) return true;
    LoopChoice next;
    if (format.bitsPerPixel == 32) {
        next.plain = ImageZARPixelLoop32;
        next.shaded = ImageZARPixelLoop32Shade;
    } else if (format.bitsPerPixel == 16 && format.redMask == 0x7C00 && format.greenMask == 0x3E0 &&
               format.blueMask == 0x1F) {
        next.plain = ImageZARPixelLoop16_555;
        next.shaded = ImageZARPixelLoop16Shade_555;
    } else if (format.bitsPerPixel == 16 && format.redMask == 0xF800 && format.greenMask == 0x7E0 &&
               format.blueMask == 0x1F) {
        next.plain = ImageZARPixelLoop16_565;
        next.shaded = ImageZARPixelLoop16Shade_565;
    } else {
        return false;
    }
    next.valid = true;
    next.format = format;
    chosen = next;
    return true;
}

}  // namespace

void ImageZAR::copyTo(Image* target, const Point& at, const Rect* src, const Rect* clip) {
    if (!palette_ || !target) return;
    Rect srcClip, dstClip;
    if (!clipCopyRects(target, at, src, clip, srcClip, dstClip)) return;
    const Rect srcRect = src ? *src : Rect{0, 0, width_, height_};

    PixelAccess targetAccess(target);
    if (!targetAccess) return;
    PixelAccess selfAccess(this);
    static Profile section("ImageZAR::copyTo");
    ProfileScope scope(section);
    if (!target->pixels()) return;

    static LoopChoice chosen;
    if (!chooseLoops(target->format(), chosen)) return;
    ensureRowTable();
    (ZARBlit::shade ? chosen.shaded : chosen.plain)(this, srcClip, srcRect, target, dstClip);
}
