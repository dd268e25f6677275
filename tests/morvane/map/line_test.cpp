#include <gtest/gtest.h>

#include "morvane/map/line.h"

namespace {

struct ClipCase {
    const char* what;
    Line in;
    Line out;
};

const MapBox box8{0, 0, 0, 8, 8, 8};

TEST(Line, ClipToBox) {
    const ClipCase cases[] = {
        {"crossing x", {-10, 5, 5, 10, 5, 5}, {0, 5, 5, 7, 5, 5}},
        {"crossing x reversed", {10, 5, 5, -10, 5, 5}, {7, 5, 5, 0, 5, 5}},
        {"inside", {1, 2, 3, 6, 7, 5}, {1, 2, 3, 6, 7, 5}},
        {"beside", {-10, 20, 5, 10, 20, 5}, {}},
        {"on the high face", {8, 2, 2, 8, 6, 6}, {}},
        {"on the low face", {0, 2, 2, 0, 6, 6}, {0, 2, 2, 0, 6, 6}},
        {"behind", {-5, 1, 1, -1, 7, 7}, {}},
        // Interpolated on the unclipped segment: y = 0 + (0 - -8) * 8 / 16.
        {"diagonal", {-8, 0, 4, 8, 8, 4}, {0, 4, 4, 7, 7, 4}},
        // Beyond the x and y high faces. The x face leaves the end inside on y.
        {"beyond x and y, x decides", {2, 2, 3, 22, 12, 3}, {2, 2, 3, 7, 4, 3}},
        // The x face leaves y = 12; the y face comes later and recomputes x
        // from the unclipped first point: 2 + (7 - 2) * 10 / 20 = 4.
        {"beyond x and y, y decides", {2, 2, 3, 12, 22, 3}, {2, 2, 3, 4, 7, 3}},
        // Truncating division: y = 0 + (0 - -3) * 5 / 7 = 2.
        {"truncation", {-3, 0, 1, 4, 5, 1}, {0, 2, 1, 4, 5, 1}},
        {"negative truncation", {-3, 5, 1, 4, 0, 1}, {0, 3, 1, 4, 0, 1}},
        {"a point", {3, 3, 3, 3, 3, 3}, {3, 3, 3, 3, 3, 3}},
    };
    for (const ClipCase& c : cases) {
        Line l = c.in;
        EXPECT_EQ(l.clipToBox(box8), c.out) << c.what;
    }
}

TEST(Line, ClipsAgainstOffsetBoxes) {
    MapBox box{256, 0, 512, 264, 16, 520};
    Line l{250, 8, 516, 270, 8, 516};
    EXPECT_EQ(l.clipToBox(box), (Line{256, 8, 516, 263, 8, 516}));
    Line v{260, -20, 516, 260, 40, 516};
    EXPECT_EQ(v.clipToBox(box), (Line{260, 0, 516, 260, 15, 516}));
    Line miss{260, 8, 500, 260, 8, 511};
    EXPECT_TRUE(miss.clipToBox(box).isEmpty());
}

TEST(Line, MapWideSegmentsDoNotOverflow) {
    // 60000 * 60000 exceeds 32 bits; the interpolation stays exact.
    MapBox box{60000, 0, 0, 60008, 65536, 65536};
    Line l{0, 0, 0, 60004, 60004, 60004};
    EXPECT_EQ(l.clipToBox(box), (Line{60000, 60000, 60000, 60004, 60004, 60004}));
}

} // namespace
