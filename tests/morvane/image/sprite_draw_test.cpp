// Drawing sprite frames into draw contexts: by frame and direction, each
// layer through its set's palette, lit per layer.
#include <gtest/gtest.h>

#include "tests/morvane/image/image_test_util.h"
#include "tests/morvane/image/sprite_test_util.h"
#include "morvane/display/draw_context.h"
#include "morvane/image/image_32.h"

using namespace sprite_test;

namespace {

const Color background{7, 7, 7, 255};

// One set of 2 frames x 2 directions. Frame f, direction d has its extents'
// top-left at (4f + d, 3d) and a 2 x 2 "base" image of index 1 at (0, 0);
// frame 1 direction 1 also has a 1 x 1 "hair" image of index 2 at (1, 1),
// drawn over the base.
class SpriteDraw : public ::testing::Test {
protected:
    void SetUp() override {
        sprite.reset(new Sprite("s"));
        RefPtr<SpriteAnimation> set(new SpriteAnimation);
        set->setFrameCount(2, 2);
        fillPalettes(set.get(), 4);
        for (int32_t f = 0; f < 2; ++f)
            for (int32_t d = 0; d < 2; ++d) {
                set->frame(f, d)->extents = Rect{4 * f + d, 3 * d, 4 * f + d + 2, 3 * d + 2};
                putLayer(set.get(), f, d, 0, layerImage(2, 2, 1).get(), 0, 0);
            }
        putLayer(set.get(), 1, 1, 2, layerImage(1, 1, 2).get(), 1, 1);
        sprite->appendAnimationSet(set.get());
        target.reset(Image32::create(24, 24));
        fillSolid(target.get(), background);
    }

    // A context whose (0, 0) is the target's (2, 1), clipped to `clip`
    // (context coordinates).
    DrawContext context(const Rect& clip = Rect{-2, -1, 22, 23}) {
        RectList list;
        list.add(clip);
        return DrawContext(target.get(), list, Point{2, 1});
    }

    Color at(int32_t x, int32_t y) { return target->pixelAt(Point{x, y}); }
    // The pixels that differ from the background.
    std::vector<Point> drawn() {
        std::vector<Point> points;
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 24; ++x)
                if (at(x, y) != background) points.push_back(Point{x, y});
        return points;
    }

    SpriteAnimation* set() { return sprite->animationSet(0); }

    RefPtr<Sprite> sprite;
    RefPtr<Image32> target;
};

TEST_F(SpriteDraw, FramesLandByFrameAndDirection) {
    zar_test::BlitStateGuard blit;
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t d = 0; d < 2; ++d) {
            fillSolid(target.get(), background);
            DrawContext ctx = context();
            sprite->drawFrame(&ctx, Point{5, 6}, 0, f, d, nullptr);
            // Origin (2, 1) + point (5, 6) + the frame's top-left.
            const int32_t x = 2 + 5 + 4 * f + d;
            const int32_t y = 1 + 6 + 3 * d;
            const std::vector<Point> expected{{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}};
            EXPECT_EQ(drawn(), expected) << f << " " << d;
        }
}

TEST_F(SpriteDraw, EachLayerDrawsThroughItsSetPalette) {
    zar_test::BlitStateGuard blit;
    DrawContext ctx = context();
    sprite->drawFrame(&ctx, Point{0, 0}, 0, 1, 1, nullptr);
    // Base at (2 + 5, 1 + 3), hair one pixel in from there.
    EXPECT_EQ(at(7, 4), layerColor(0, 1));
    EXPECT_EQ(at(8, 4), layerColor(0, 1));
    EXPECT_EQ(at(8, 5), layerColor(2, 2));

    // One change of a layer's palette shows in every frame of the set.
    set()->palette(0)->setColor(1, Color{1, 2, 3, 255});
    fillSolid(target.get(), background);
    sprite->drawFrame(&ctx, Point{0, 0}, 0, 0, 0, nullptr);
    EXPECT_EQ(at(2, 1), (Color{1, 2, 3, 255}));
}

TEST_F(SpriteDraw, LayersAreLitByTheCallersLightsAfterAReset) {
    zar_test::BlitStateGuard blit;
    // A tint left from earlier drawing is undone before the frame draws.
    set()->palette(0)->setTint(Vec3(0.0f, 0.0f, 0.0f));
    set()->palette(2)->setTint(Vec3(0.0f, 0.0f, 0.0f));
    LayerLight lights[4];
    lights[2] = LayerLight{0.5f, 0.25f, 1.0f, 1.0f, 0.5f};
    DrawContext ctx = context();
    sprite->drawFrame(&ctx, Point{0, 0}, 0, 1, 1, lights);
    EXPECT_EQ(at(7, 4), layerColor(0, 1));
    Palette* hair = set()->palette(2);
    EXPECT_EQ(hair->tint().x, 1.0f);
    EXPECT_EQ(hair->lightColor().y, 0.25f);
    EXPECT_EQ(hair->lightStrength(), 1.0f);
    EXPECT_EQ(hair->desaturation(), 0.5f);
    const Vec3 lit = hair->adjustColor(Vec3(layerColor(2, 2).r / 255.0f, layerColor(2, 2).g / 255.0f,
                                            layerColor(2, 2).b / 255.0f));
    const Color seen = at(8, 5);
    EXPECT_NE(seen, layerColor(2, 2));
    EXPECT_NEAR(seen.r, lit.x * 255.0f, 1.0f);
    EXPECT_NEAR(seen.g, lit.y * 255.0f, 1.0f);
    EXPECT_NEAR(seen.b, lit.z * 255.0f, 1.0f);

    // Without lights the next draw is unlit again.
    sprite->drawFrame(&ctx, Point{0, 0}, 0, 1, 1, nullptr);
    EXPECT_EQ(at(8, 5), layerColor(2, 2));
    EXPECT_EQ(hair->lightStrength(), 0.0f);
}

TEST_F(SpriteDraw, ClipsAndUnknownFramesDrawNothingOutside) {
    zar_test::BlitStateGuard blit;
    DrawContext clipped = context(Rect{6, 0, 7, 30});
    sprite->drawFrame(&clipped, Point{0, 0}, 0, 1, 1, nullptr);
    // Only the context column 6 (target column 8) of the frame survives.
    EXPECT_EQ(drawn(), (std::vector<Point>{{8, 4}, {8, 5}}));
    EXPECT_EQ(at(8, 5), layerColor(2, 2));

    fillSolid(target.get(), background);
    DrawContext ctx = context();
    for (auto [s, f, d] : {std::tuple{1, 0, 0}, {0, 2, 0}, {0, 0, 2}, {-1, 0, 0}, {0, -1, 0}})
        sprite->drawFrame(&ctx, Point{0, 0}, s, f, d, nullptr);
    sprite->drawFrame(nullptr, Point{0, 0}, 0, 0, 0, nullptr);
    EXPECT_TRUE(drawn().empty());
}

}  // namespace
