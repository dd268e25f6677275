/*
 * Builds a sprite in memory, with one single-frame animation set per Set entry in array order, and
 * returns it as sprite file bytes. Each set carries its block as one image on layer 0.
 */
#pragma once
// An item sprite whose animation sets are solid blocks hanging above the
// origin, as the data set's pictures do: "default", "guibig", "guismall".
#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo_map.h"
#include "tools/sprite_file.h"

namespace block_sprite {

struct Set {
    const char* name;
    int32_t w, h;
    Color colour;
};

inline std::string bytes(const char* file, const Set (&sets)[3]) {
    RefPtr<Sprite> sprite(new Sprite(String(file)));
    sprite->setBound(4, 1, 4);
    sprite->setOrigin(Point{0, 0});
    for (int32_t s = 0; s < 3; ++s) {
        RefPtr<SpriteAnimation> set(new SpriteAnimation);
        set->setFrameCount(1, 1);
        const std::vector<Color> shades(16, sets[s].colour);
        for (int32_t l = 0; l < SpriteFrame::layerCount; ++l) set->palette(l)->setColors(shades);
        SpriteFrame* f = set->frame(0, 0);
        // The right edge is w minus the halved width, so an odd width loses no pixel: w 5 spans -2
        // to 3, and h 8 spans -8 to 0.
        f->extents = Rect{-sets[s].w / 2, -sets[s].h, sets[s].w - sets[s].w / 2, 0};
        RefPtr<ImageZAR> image = demo_map::picture(
            sets[s].w, sets[s].h, shades, [](int32_t, int32_t) { return 255; }, [](int32_t, int32_t) { return 15; });
        image->setPalette(set->palette(0));
        f->setLayer(0, image.get(), 0, 0);
        sprite->appendAnimationSet(set.get());
        sprite->setStep(String(sets[s].name), 0, 0, uint16_t(s));
    }
    return sprite_file::bytes(*sprite);
}

}  // namespace block_sprite
