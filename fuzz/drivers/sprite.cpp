// Sprite files: a "<sprite>" record with its "<spranim>" sets, read whole
// (geometry and every "<spranim_img>" block) from a sized file, an unsized
// one and one that claims 2 GiB, then each set's image block read again at
// its offset as the sprite caches do. A file that fails leaves the sprite
// empty; one that reads writes back as a file that reads the same.
#include <algorithm>

#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"
#include "morvane/sprite/sprite_data.h"
#include "tools/demo_data/body.h"

namespace fuzz_sprite {

namespace {

// What a file says of a sprite, for comparing two reads.
std::string outline(const Sprite& s) {
    std::string o = std::to_string(s.animationCount()) + "/" + std::to_string(s.animationSetCount());
    for (int32_t i = 0; i < s.animationCount(); ++i) {
        o += " " + bytesOf(s.animationName(i)) + ":" + std::to_string(s.sequenceSet(i)) + ":";
        for (int32_t k = 0; k < s.stepCount(i); ++k) o += std::to_string(s.step(i, k)) + ",";
    }
    for (int32_t i = 0; i < s.animationSetCount(); ++i)
        o += " " + bytesOf(s.animationSetName(i)) + ":" + std::to_string(s.frameCount(i)) + "x" +
             std::to_string(s.directionCount(i));
    return o;
}

// Walks every frame, direction and layer of a set (a bounded number).
void walk(SpriteAnimation* set) {
    const int32_t frames = std::min(set->frameCount(), 64), directions = std::min(set->directionCount(), 16);
    for (int32_t f = 0; f < frames; ++f)
        for (int32_t d = 0; d < directions; ++d) {
            SpriteFrame* frame = set->frame(f, d);
            FUZZ_CHECK(frame != nullptr);
            for (const SpriteLayer& layer : frame->layers)
                if (layer.image) {
                    Color c;
                    layer.image->readPixel(&c, {0, 0});
                    layer.image->readPixel(&c, {layer.image->width() - 1, layer.image->height() - 1});
                }
        }
    FUZZ_CHECK(set->frame(set->frameCount(), 0) == nullptr && set->frame(0, -1) == nullptr);
}

void readSprite(File* file, bool sized, const uint8_t* data, size_t size) {
    BIStream in(file, Stream::Attach::adopt);
    RefPtr<Sprite> sprite(new Sprite("fuzz"));
    sprite->readWithImages(in);
    if (in.fail()) {
        FUZZ_CHECK(sprite->animationCount() == 0 && sprite->animationSetCount() == 0);
        return;
    }
    for (int32_t i = 0; i < sprite->animationSetCount(); ++i) walk(sprite->animationSet(i));
    for (int32_t i = 0; i < sprite->animationCount() && i < 64; ++i) {
        sprite->findAnimation(sprite->animationName(i));
        for (int32_t k = 0; k < std::min(sprite->stepCount(i), 64); ++k) sprite->value(i, k);
    }
    if (!sized) return;

    // The sprite caches: a copy of the geometry, images read at the offset.
    for (int32_t i = 0; i < sprite->animationSetCount(); ++i) {
        SpriteAnimation* set = sprite->animationSet(i);
        auto* ram = new RamFile;
        ram->open(data, int32_t(size));
        BIStream images(ram, Stream::Attach::adopt);
        images.seek(int32_t(std::min<uint32_t>(set->imageOffset(), uint32_t(size))));
        RefPtr<SpriteAnimation> copy(set->build());
        copy->readImages(images);
        if (!images.fail()) walk(copy.get());
    }

    // What the writer makes of it reads back as the same sprite.
    auto* target = new StringFile;
    {
        BOStream out(target);
        sprite->write(out);
        FUZZ_CHECK(out.good());
    }
    target->seek(0);
    BIStream back(target, Stream::Attach::adopt);
    RefPtr<Sprite> again(new Sprite("again"));
    again->readWithImages(back);
    FUZZ_CHECK(!back.fail() && outline(*again) == outline(*sprite));
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > size_t(INT32_MAX)) return;
    auto* ram = new RamFile;
    ram->open(data, int32_t(size));
    readSprite(ram, true, data, size);
    readSprite(new UnsizedFile(data, size), false, data, size);
    // A file that claims 2 GiB: counts pass its bounds, the data still ends.
    readSprite(new DeclaredSizeFile(data, size), false, data, size);
}

std::vector<std::string> seeds() {
    RefPtr<Sprite> sprite(new Sprite("soldier"));
    sprite->setBound(2, 5, 2);
    sprite->setOrigin({16, 40});
    for (int32_t s = 0; s < 2; ++s) {
        RefPtr<SpriteAnimation> set(new SpriteAnimation);
        set->setName(s == 0 ? "walk" : "fire");
        set->setFrameCount(2 + s, 2);
        for (int32_t f = 0; f < set->frameCount(); ++f)
            for (int32_t d = 0; d < 2; ++d) {
                RefPtr<Image32> source(Image32::create(3 + f, 4 + d));
                for (int32_t y = 0; y < 4 + d; ++y)
                    for (int32_t x = 0; x < 3 + f; ++x)
                        source->writePixel({x, y}, Color{uint8_t(40 * x), uint8_t(50 * y), uint8_t(90 * s), uint8_t(x == 0 ? 0 : 255)});
                RefPtr<ImageZAR> picture(ImageZAR::create(source.get(), true));
                SpriteFrame* frame = set->frame(f, d);
                frame->extents = Rect{-2, -3, 5 + f, 6 + d};
                frame->setLayer(0, picture.get(), 1, 2);
                if (d == 1) frame->setLayer(2, picture.get(), 0, 0);
            }
        sprite->appendAnimationSet(set.get());
        sprite->setStep(s == 0 ? "walk_n" : "fire_n", 0, 0, uint16_t(s));
        sprite->setStep(s == 0 ? "walk_n" : "fire_n", 1, 1, uint16_t(s));
        sprite->setStep(s == 0 ? "walk_n" : "fire_n", 2, -3, uint16_t(s));
        sprite->setValue(s, 1, 0.5f);
    }
    auto* file = new StringFile;
    {
        BOStream out(file);
        sprite->write(out);
    }
    std::string whole = contents(file);
    file->release();
    // Frames and directions far beyond the data, in the first set's header.
    std::string claims = whole;
    const size_t set = claims.find("<spranim>");
    const size_t frames = claims.find("walk", set) + 4;
    for (size_t at : {frames, frames + 4}) {
        claims[at] = char(0x00);
        claims[at + 1] = char(at == frames ? 0x80 : 0x0F);
        claims[at + 2] = claims[at + 3] = 0;
    }
    std::vector<std::string> seeds = {whole, whole.substr(0, whole.size() * 3 / 4), whole.substr(0, whole.size() / 5),
                                      claims};
    // The demo set's rat: four layers, eight directions, programs with events.
    for (const demo_data::sprite_names::Body& b : demo_data::sprite_names::bodies())
        if (std::string(b.file) == "sprites/critters/GiantRat.spr") seeds.push_back(demo_data::body::bodyBytes(b));
    return seeds;
}

}  // namespace fuzz_sprite
