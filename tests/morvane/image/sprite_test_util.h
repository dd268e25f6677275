#pragma once
// Fixtures of the sprite tests: layer images, a sample sprite with
// sequences, several animation sets and all four layers, and writing and
// reading sprite files in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/morvane/image/zar_test_util.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"
#include "morvane/sprite/sprite_data.h"

namespace sprite_test {

// A w x h layer image holding palette index `index` everywhere; with an
// alpha below 230 its pixels are translucent.
inline RefPtr<ImageZAR> layerImage(int32_t w, int32_t h, uint8_t index, uint8_t alpha = 255) {
    RefPtr<Palette> palette(new Palette);
    palette->setGreyscale();
    RefPtr<Image8Pal> indexed(Image8Pal::create(Size{w, h}, palette.get()));
    RefPtr<Image8Gray> mask(Image8Gray::create(Size{w, h}));
    {
        PixelAccess a(indexed.get());
        PixelAccess b(mask.get());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                indexed->row(y)[x] = index;
                mask->at(x, y) = alpha;
            }
    }
    return RefPtr<ImageZAR>(ImageZAR::create(indexed.get(), mask.get(), false));
}

// The colour of index i in layer `layer`'s palette of the sample sets:
// every layer has its own colours.
inline Color layerColor(int32_t layer, uint32_t i) {
    return Color{uint8_t(40 * layer + i), uint8_t(200 - 30 * layer), uint8_t(10 + 60 * layer), 255};
}

inline void fillPalettes(SpriteAnimation* set, uint32_t colours) {
    for (int32_t layer = 0; layer < SpriteAnimation::layerCount; ++layer) {
        std::vector<Color> c;
        for (uint32_t i = 0; i < colours; ++i) c.push_back(layerColor(layer, i));
        set->palette(layer)->setColors(c);
    }
}

// Puts an image into a layer and makes it use the set's palette of that
// layer, as reading the set's images does.
inline void putLayer(SpriteAnimation* set, int32_t f, int32_t d, int32_t layer, ImageZAR* image, int32_t x, int32_t y) {
    image->setPalette(set->palette(layer));
    set->frame(f, d)->setLayer(layer, image, x, y);
}

// A set of `frames` x `directions` whose extents differ everywhere and
// whose layers are filled where (f + d + layer) is even, each image of its
// own size.
inline RefPtr<SpriteAnimation> sampleSet(const char* name, uint32_t frames, uint32_t directions) {
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    set->setName(name);
    set->setFrameCount(frames, directions);
    fillPalettes(set.get(), 8);
    for (int32_t f = 0; f < int32_t(frames); ++f)
        for (int32_t d = 0; d < int32_t(directions); ++d) {
            SpriteFrame* frame = set->frame(f, d);
            frame->extents = Rect{f * 10 + d, -d, f * 10 + d + 6, 8 - d};
            for (int32_t layer = 0; layer < SpriteAnimation::layerCount; ++layer) {
                if ((f + d + layer) % 2 != 0) continue;
                RefPtr<ImageZAR> image = layerImage(1 + layer, 1 + d, uint8_t(1 + f), layer == 3 ? 120 : 255);
                putLayer(set.get(), f, d, layer, image.get(), layer, -layer);
            }
        }
    return set;
}

// "guard": two sequences over two sets with frames and one set without.
inline RefPtr<Sprite> sampleSprite() {
    RefPtr<Sprite> s(new Sprite("guard.spr"));
    s->setBound(3, 4, 5);
    s->setOrigin(Point{10, -20});
    s->setValue16(-7);
    s->setValue8(42);
    s->setStep("default", 0, 0, 0);
    s->setStep("default", 1, 1, 0);
    s->setStep("default", 2, -2, 0);
    s->setValue(0, 1, 0.25f);
    s->setStep("Walk", 0, 0, 1);
    s->appendAnimationSet(sampleSet("stand", 2, 3).get());
    s->appendAnimationSet(sampleSet("walk", 1, 2).get());
    s->appendAnimationSet(sampleSet("", 0, 0).get());
    return s;
}

inline std::string writeSprite(Sprite* sprite, bool* ok = nullptr) {
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        sprite->write(out);
        if (ok) *ok = out.good();
    }
    return std::string(file->str().data(), file->str().length());
}

// Reads the bytes into the sprite (with or without the images); true when
// the stream stayed good. Unsized files cannot tell how much data is left.
inline bool readSprite(Sprite* sprite, const std::string& bytes, bool withImages, bool sized = true) {
    BIStream in(zar_test::fileOver(bytes, sized), Stream::Attach::adopt);
    if (withImages)
        sprite->readWithImages(in);
    else
        sprite->read(in);
    return !in.fail();
}

}  // namespace sprite_test
