#pragma once
// Fixtures of the renderer tests: tile and sprite files written into a
// scratch folder that the file manager searches, and a draw context that
// records the blit state of every copy. Their display is the shared
// MemoryDisplay (support/memory_display.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/morvane/image/sprite_test_util.h"
#include "morvane/display/display.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/file_manager.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/tile.h"
#include "morvane/sprite/sprite_data.h"
#include "support/data_folder.h"
#include "support/memory_display.h"
#include "support/temp_folder.h"
#include "tools/tile_file.h"

namespace render_test {

// The target layouts the renderer draws into.
enum class Target { bits32, bits565, bits555 };
inline const char* targetName(Target t) {
    return t == Target::bits32 ? "32" : t == Target::bits565 ? "565" : "555";
}
inline RefPtr<Image> makeTarget(Target t, int32_t w, int32_t h) {
    if (t == Target::bits32) return RefPtr<Image>(Image32::create(w, h));
    return RefPtr<Image>(Image16::create(t == Target::bits565 ? PixelFormat::format565() : PixelFormat::format555(),
                                         Size{w, h}));
}
// Every pixel of an image as colours, row by row.
inline std::vector<Color> pixelsOf(Image* image) {
    std::vector<Color> out;
    for (int32_t y = 0; y < image->height(); ++y)
        for (int32_t x = 0; x < image->width(); ++x) out.push_back(image->pixelAt(Point{x, y}));
    return out;
}
// Fills an image with a fixed pattern, so that blending shows.
inline void paintBackground(Image* image) {
    PixelAccess access(image);
    for (int32_t y = 0; y < image->height(); ++y)
        for (int32_t x = 0; x < image->width(); ++x)
            image->writePixel(Point{x, y}, Color{uint8_t(x * 7), uint8_t(y * 5), uint8_t((x + y) * 3), 255});
}
inline DrawContext wholeContext(Image* image, Point origin = Point{0, 0}) {
    RectList clip;
    clip.add(Rect{-origin.x, -origin.y, image->width() - origin.x, image->height() - origin.y});
    return DrawContext(image, clip, origin);
}

inline std::vector<Color> patternPalette() {
    std::vector<Color> c;
    for (uint32_t i = 0; i < 16; ++i)
        c.push_back(Color{uint8_t(20 + 15 * i), uint8_t(250 - 13 * i), uint8_t(i * 37 % 256), 255});
    return c;
}
// A picture in which neighbouring pixels differ: index (first + x + 3y)
// mod 16 of the pattern palette (no colour of which is dark enough to be
// taken for a shadow), and an alpha pattern that walks through
// transparent, the test thresholds' edges and opaque.
inline RefPtr<ImageZAR> patternImage(int32_t w, int32_t h, uint8_t firstIndex = 0) {
    static const uint8_t alphas[] = {255, 255, 0, 128, 129, 1, 200, 255, 100, 255, 255, 64};
    RefPtr<Palette> palette(new Palette);
    palette->setColors(patternPalette());
    RefPtr<Image8Pal> indexed(Image8Pal::create(Size{w, h}, palette.get()));
    RefPtr<Image8Gray> mask(Image8Gray::create(Size{w, h}));
    {
        PixelAccess a(indexed.get());
        PixelAccess b(mask.get());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                indexed->row(y)[x] = uint8_t((firstIndex + x + 3 * y) % 16);
                mask->at(x, y) = alphas[(x + 5 * y) % 12];
            }
    }
    return RefPtr<ImageZAR>(ImageZAR::create(indexed.get(), mask.get(), false));
}
// A w x h picture of one opaque palette colour.
inline RefPtr<ImageZAR> solidImage(int32_t w, int32_t h, const Color& colour, uint8_t alpha = 255) {
    RefPtr<ImageZAR> image = sprite_test::layerImage(w, h, 1, alpha);
    RefPtr<Palette> palette(new Palette);
    palette->setColors({Color::black, colour});
    image->setPalette(palette.get());
    return image;
}

// The bytes of a ".til" file: a "<tile>" record and a "<tiledata>" record
// holding the pictures with their offsets (one offset each, then any
// further offsets given) and the palette.
inline std::string tileFile(const std::vector<ImageZAR*>& images, const std::vector<Point>& offsets,
                            const std::vector<Color>& colours) {
    RefPtr<Tile> tile(new Tile());
    tile->size[0] = tile->size[1] = tile->size[2] = 8;
    return tile_file::bytes(*tile, *tile_file::tileData(images, offsets, colours));
}

// What one copy into a recording context saw.
struct Blit {
    Image* image = nullptr;
    Point at;
    bool hasSource = false;
    Rect source;
    uint8_t alpha = 0;
    bool alphaTest = false;
    uint8_t threshold = 0;
    bool stipple = false;
    bool parity = false;
    bool interlace = false;
    bool shade = false;
    Color corners[4];
    Vec3 tint, blendColour, lightColour;
    float blendAmount = 0, lightStrength = 0, desaturation = 0;
};

// A draw context that notes the blit state and palette adjustments of each
// copy, then draws it.
class RecordingContext : public DrawContext {
public:
    RecordingContext(Image* image, const RectList& clip, const Point& origin) : DrawContext(image, clip, origin) {}

    void copyFrom(Image* source, const Point& at, const Rect* sourceRect, const Rect* extra) override {
        Blit b;
        b.image = source;
        b.at = at;
        b.hasSource = sourceRect != nullptr;
        if (sourceRect) b.source = *sourceRect;
        b.alpha = ZARBlit::alpha;
        b.alphaTest = ZARBlit::alphaTest;
        b.threshold = ZARBlit::alphaThreshold;
        b.stipple = ZARBlit::stipple;
        b.parity = ZARBlit::stippleParity;
        b.interlace = ZARBlit::interlace;
        b.shade = ZARBlit::shade;
        for (int i = 0; i < 4; ++i) b.corners[i] = ZARBlit::cornerColours[i];
        if (Palette* p = source ? source->palette() : nullptr) {
            b.tint = p->tint();
            b.blendColour = p->blendColor();
            b.blendAmount = p->blendAmount();
            b.lightColour = p->lightColor();
            b.lightStrength = p->lightStrength();
            b.desaturation = p->desaturation();
        }
        blits.push_back(b);
        DrawContext::copyFrom(source, at, sourceRect, extra);
    }

    std::vector<Blit> blits;
};

// True when the blit state is the reset one (what every draw leaves).
inline bool blitStateIsReset() {
    return ZARBlit::alpha == 255 && !ZARBlit::alphaTest && ZARBlit::alphaThreshold == 0 && !ZARBlit::stipple &&
           !ZARBlit::stippleParity && !ZARBlit::interlace && !ZARBlit::shade;
}

}  // namespace render_test
