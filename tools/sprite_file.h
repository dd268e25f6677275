#pragma once
// Plain sprites for tests, benchmarks and fuzz seeds: a box size, an origin,
// animation sets of empty frames, and named sequence programs with optional
// per-step distances, turned into sprite file bytes by the engine's own
// sprite writer. One recipe type serves every caller so a change to the
// sprite format is followed in one place.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/sprite/sprite_data.h"

namespace sprite_file {

// One sequence program and the animation set it shows. A non-zero step
// size is stored as every step's value (the distance walked per step);
// values, when given, are the first steps' own values instead.
struct Sequence {
    std::string name;
    std::vector<int16_t> steps;
    uint16_t set = 0;
    float stepSize = 0.0f;
    std::vector<float> values{};
};

// Frame f of direction d covers (-10 - f, -40 - d, 10 + f, d + 1), so an
// extent tells which frame was shown.
inline Rect frameExtent(int32_t f, int32_t d) { return Rect{-10 - f, -40 - d, 10 + f, d + 1}; }

struct Recipe {
    std::string name = "test";
    uint8_t size[3] = {8, 16, 12};
    Point origin{3, 5};
    int32_t sets = 1;
    int32_t frames = 10;
    int32_t directions = 8;
    // Every frame's extent; frameExtent's when unset.
    std::optional<Rect> extent;
    std::vector<Sequence> sequences;
};

// The sprite's file bytes.
inline std::string bytes(Sprite& sprite) {
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        sprite.write(out);
    }
    return std::string(file->str().data(), file->str().length());
}

inline std::string bytes(const Recipe& recipe) {
    RefPtr<Sprite> sprite(new Sprite(String(recipe.name.c_str())));
    sprite->setBound(recipe.size[0], recipe.size[1], recipe.size[2]);
    sprite->setOrigin(recipe.origin);
    for (int32_t s = 0; s < recipe.sets; ++s) {
        RefPtr<SpriteAnimation> set(new SpriteAnimation);
        set->setFrameCount(uint32_t(recipe.frames), uint32_t(recipe.directions));
        for (int32_t f = 0; f < recipe.frames; ++f)
            for (int32_t d = 0; d < recipe.directions; ++d)
                set->frame(f, d)->extents = recipe.extent ? *recipe.extent : frameExtent(f, d);
        sprite->appendAnimationSet(set.get());
    }
    for (const Sequence& q : recipe.sequences) {
        const String name(q.name.c_str());
        for (size_t i = 0; i < q.steps.size(); ++i) sprite->setStep(name, int32_t(i), q.steps[i], q.set);
        const int32_t index = sprite->findAnimation(name);
        if (!q.values.empty()) {
            for (size_t i = 0; i < q.values.size(); ++i) sprite->setValue(index, int32_t(i), q.values[i]);
            continue;
        }
        if (q.stepSize == 0.0f) continue;
        for (size_t i = 0; i < q.steps.size(); ++i) sprite->setValue(index, int32_t(i), q.stepSize);
    }
    return bytes(*sprite);
}

// A small effect sprite (a 4 x 8 x 4 box, every frame the same extent) with
// the given sequences: what projectiles, impacts and blood tests fly.
inline std::string effectBytes(std::vector<Sequence> sequences) {
    Recipe recipe;
    recipe.size[0] = 4, recipe.size[1] = 8, recipe.size[2] = 4;
    recipe.origin = Point{2, 4};
    recipe.extent = Rect{-5, -10, 5, 1};
    recipe.sequences = std::move(sequences);
    return bytes(recipe);
}

}  // namespace sprite_file
