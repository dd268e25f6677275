// Rectangles, lines, ellipses and rounded rectangles drawn on images.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "image_test_util.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_32.h"

namespace {

using Points = std::set<std::pair<int32_t, int32_t>>;

// The painted pixels of an image that started as the background colour.
Points painted(Image* image, const Color& background = Color{}) {
    Points p;
    for (int32_t y = 0; y < image->height(); ++y)
        for (int32_t x = 0; x < image->width(); ++x)
            if (image->pixelAt(Point{x, y}) != background) p.insert({x, y});
    return p;
}

Points rectPoints(int32_t l, int32_t t, int32_t r, int32_t b) {
    Points p;
    for (int32_t y = t; y < b; ++y)
        for (int32_t x = l; x < r; ++x) p.insert({x, y});
    return p;
}

TEST(Primitives, StraightLinesLeaveOutTheFarEnd) {
    struct Case {
        Point a, b;
        Points want;
    };
    const Case cases[] = {
        {{5, 5}, {5, 9}, rectPoints(5, 5, 6, 9)},
        {{5, 9}, {5, 5}, rectPoints(5, 5, 6, 9)},
        {{9, 5}, {5, 5}, rectPoints(5, 5, 9, 6)},
        {{5, 5}, {5, 5}, {{5, 5}}},
    };
    for (const Case& c : cases) {
        RefPtr<Image32> image(Image32::create(12, 12));
        EXPECT_EQ(image->line(c.a, c.b, Color::red, nullptr), image.get());
        EXPECT_EQ(painted(image.get()), c.want) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    }
}

TEST(Primitives, SlopedLines) {
    struct Case {
        Point a, b;
        Points want;
    };
    // (9 << 16) / 10 per column: the diagonal lags a row behind from x = 1.
    Points diagonal{{0, 0}};
    for (int32_t i = 1; i < 10; ++i) diagonal.insert({i, i - 1});
    const Case cases[] = {
        // step = (1 << 16) / 4: the minor coordinate falls short of the end.
        {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {{3, 1}, {0, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {{0, 0}, {1, 3}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        {{0, 0}, {7, 3}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}}},
        {{0, 9}, {3, 6}, {{0, 9}, {1, 8}, {2, 7}, {3, 6}}},
        // Clipped to the image: both ends come inside.
        {{-5, -5}, {15, 15}, diagonal},
        // Passing outside a corner of the image draws nothing.
        {{-5, 3}, {3, -5}, {}},
        {{-100, 5}, {-50, 200}, {}},
    };
    for (const Case& c : cases) {
        RefPtr<Image32> image(Image32::create(10, 10));
        image->line(c.a, c.b, Color::red, nullptr);
        EXPECT_EQ(painted(image.get()), c.want) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    }
    // A clip rectangle limits the line like the image does.
    RefPtr<Image32> image(Image32::create(10, 10));
    const Rect clip{2, 2, 5, 10};
    image->line(Point{0, 0}, Point{9, 9}, Color::red, &clip);
    EXPECT_EQ(painted(image.get()), (Points{{2, 2}, {3, 2}, {4, 3}}));
}

TEST(Primitives, TranslucentColours) {
    RefPtr<Image32> image(Image32::create(4, 4));
    fillSolid(image.get(), Color{100, 100, 100, 255});
    const Color half{0, 0, 255, 128};
    image->line(Point{0, 0}, Point{4, 0}, half, nullptr);
    EXPECT_EQ(image->pixelAt(Point{2, 0}), (Color{0, 0, 255, 255}));
    image->rect(Rect{0, 1, 4, 2}, half, true, nullptr);
    // (old * (255 - a) + new * a) >> 8
    EXPECT_EQ(image->pixelAt(Point{2, 1}), (Color{49, 49, 177, 255}));

    // The generic rectangle blends the same way, without a warning.
    WarningCapture warnings;
    RefPtr<Image24> rgb(Image24::create(Size{4, 4}));
    fillSolid(rgb.get(), Color{100, 100, 100, 255});
    rgb->rect(Rect{0, 1, 4, 2}, half, true, nullptr);
    EXPECT_EQ(rgb->pixelAt(Point{2, 1}), (Color{49, 49, 177, 255}));
    EXPECT_EQ(warningsWith(warnings, "Performance"), 0);
}

TEST(Primitives, GenericOpaqueRectWarnsOncePerCall) {
    WarningCapture warnings;
    RefPtr<Image24> rgb(Image24::create(Size{6, 6}));
    rgb->rect(Rect{1, 1, 4, 4}, Color::red, true, nullptr);
    EXPECT_EQ(warningsWith(warnings, "warning: Performance issue: unoptimized rect()"), 1);
    EXPECT_EQ(painted(rgb.get(), Color::black), rectPoints(1, 1, 4, 4));
    rgb->rect(Rect{10, 10, 12, 12}, Color::red, true, nullptr);
    EXPECT_EQ(warningsWith(warnings, "unoptimized rect()"), 1);
}

TEST(Primitives, OutlineRect) {
    RefPtr<Image32> image(Image32::create(8, 8));
    image->rect(Rect{1, 1, 6, 5}, Color::green, false, nullptr);
    Points want = rectPoints(1, 1, 6, 5);
    for (const auto& p : rectPoints(2, 2, 5, 4)) want.erase(p);
    EXPECT_EQ(painted(image.get()), want);

    RefPtr<Image32> one(Image32::create(3, 3));
    one->rect(Rect{0, 0, 1, 1}, Color::green, false, nullptr);
    EXPECT_EQ(painted(one.get()), (Points{{0, 0}}));

    // Clipped: only the sides inside the clip appear.
    RefPtr<Image32> clipped(Image32::create(8, 8));
    const Rect clip{0, 0, 8, 3};
    clipped->rect(Rect{1, 1, 6, 5}, Color::green, false, &clip);
    Points top = rectPoints(1, 1, 6, 2);
    top.insert({1, 2});
    top.insert({5, 2});
    EXPECT_EQ(painted(clipped.get()), top);
}

TEST(Primitives, RectOutsideOrEmptyDrawsNothing) {
    RefPtr<Image32> image(Image32::create(4, 4));
    image->rect(Rect{0, 0, 0, 0}, Color::red, true, nullptr);
    image->rect(Rect{-10, -10, 0, 4}, Color::red, true, nullptr);
    image->rect(Rect{3, 3, 2, 2}, Color::red, false, nullptr);
    image->rect(Rect{INT32_MIN, INT32_MIN, INT32_MIN + 1, INT32_MAX}, Color::red, false, nullptr);
    EXPECT_TRUE(painted(image.get()).empty());
    image->rect(Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, Color::red, true, nullptr);
    EXPECT_EQ(painted(image.get()).size(), 16u);
}

// True when the painted set is symmetric about both centre lines of r.
bool symmetric(const Points& p, const Rect& r) {
    for (const auto& [x, y] : p) {
        if (!p.count({r.left + r.right - 1 - x, y})) return false;
        if (!p.count({x, r.top + r.bottom - 1 - y})) return false;
    }
    return true;
}

TEST(Primitives, OutlineEllipse) {
    RefPtr<Image32> image(Image32::create(12, 12));
    const Rect r{0, 0, 10, 10};
    image->ellipse(r, Color::white, false, nullptr);
    const Points p = painted(image.get());
    EXPECT_TRUE(symmetric(p, r));
    Points top;
    for (const auto& q : p)
        if (q.second == 0) top.insert(q);
    EXPECT_EQ(top, (Points{{3, 0}, {4, 0}, {5, 0}, {6, 0}}));
    EXPECT_TRUE(p.count({0, 4}) && p.count({9, 5}) && p.count({4, 9}));
    // Hollow, and nothing outside the rectangle.
    EXPECT_FALSE(p.count({5, 5}));
    for (const auto& [x, y] : p) EXPECT_TRUE(r.contains(Point{x, y}));
}

TEST(Primitives, FilledEllipse) {
    const Rect r{1, 1, 13, 9};
    RefPtr<Image32> outline(Image32::create(14, 10));
    outline->ellipse(r, Color::white, false, nullptr);
    RefPtr<Image32> image(Image32::create(14, 10));
    image->ellipse(r, Color::white, true, nullptr);
    const Points o = painted(outline.get());
    const Points p = painted(image.get());
    EXPECT_TRUE(symmetric(o, r));
    // Each row is one solid run from the outline's left end. The spans are
    // horizontal lines, which leave out their far end, so every row stops
    // one pixel short of the outline's right end.
    for (int32_t y = r.top; y < r.bottom; ++y) {
        int32_t left = 99, right = -1;
        for (const auto& [x, yy] : o)
            if (yy == y) left = std::min(left, x), right = std::max(right, x);
        ASSERT_GE(right, left) << y;
        Points row;
        for (const auto& q : p)
            if (q.second == y) row.insert(q);
        EXPECT_EQ(row, rectPoints(left, y, right, y + 1)) << y;
    }
}

TEST(Primitives, RoundRectEdges) {
    RefPtr<Image32> image(Image32::create(22, 12));
    const Rect r{0, 0, 20, 10};
    image->roundRect(r, Size{3, 3}, Color::white, false, nullptr, false);
    const Points p = painted(image.get());
    // The straight top edge runs from left + rx up to, not including, the
    // last pixel before the corner.
    for (int32_t x = 3; x < 16; ++x) EXPECT_TRUE(p.count({x, 0})) << x;
    EXPECT_FALSE(p.count({16, 0}));
    EXPECT_FALSE(p.count({0, 0}));
    EXPECT_TRUE(p.count({0, 3}) && p.count({19, 3}) && p.count({5, 9}));

    RefPtr<Image32> bare(Image32::create(22, 12));
    bare->roundRect(r, Size{3, 3}, Color::white, false, nullptr, true);
    const Points corners = painted(bare.get());
    EXPECT_FALSE(corners.count({8, 0}));
    EXPECT_FALSE(corners.empty());
    for (const auto& q : corners) EXPECT_TRUE(p.count(q));

    // Filled: the middle band is solid and the corners are cut.
    RefPtr<Image32> filled(Image32::create(22, 12));
    filled->roundRect(r, Size{3, 3}, Color::white, true, nullptr, false);
    const Points f = painted(filled.get());
    for (const auto& q : rectPoints(0, 3, 20, 7)) EXPECT_TRUE(f.count(q));
    EXPECT_FALSE(f.count({0, 0}));
    EXPECT_FALSE(f.count({19, 9}));
    EXPECT_TRUE(f.count({10, 0}) && f.count({10, 9}));

    // Radii beyond half the size are limited to it; huge ones do not hang.
    RefPtr<Image32> big(Image32::create(22, 12));
    big->roundRect(r, Size{INT32_MAX, INT32_MAX}, Color::white, true, nullptr, false);
    RefPtr<Image32> ellipse(Image32::create(22, 12));
    ellipse->ellipse(r, Color::white, true, nullptr);
    EXPECT_EQ(painted(big.get()), painted(ellipse.get()));
    big->roundRect(Rect{-1000000000, -1000000000, 1000000000, 1000000000}, Size{INT32_MAX, INT32_MAX}, Color::red,
                   false, nullptr, false);
}

TEST(Primitives, ClipLimitsEveryPrimitive) {
    const Rect clip{2, 2, 6, 6};
    RefPtr<Image32> image(Image32::create(10, 10));
    image->ellipse(Rect{0, 0, 10, 10}, Color::white, true, &clip);
    image->roundRect(Rect{0, 0, 10, 10}, Size{2, 2}, Color::white, false, &clip, false);
    image->line(Point{0, 3}, Point{10, 3}, Color::white, &clip);
    image->rect(Rect{0, 0, 10, 10}, Color::white, false, &clip);
    for (const auto& [x, y] : painted(image.get())) EXPECT_TRUE(clip.contains(Point{x, y})) << x << "," << y;
    EXPECT_EQ(painted(image.get()), rectPoints(2, 2, 6, 6));
}

}  // namespace
