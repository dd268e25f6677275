// Pictures and three-slice bars: where the image lands, which image column
// (row) fills each column (row) of a stretched bar, sizes, transparency and
// swallowed clicks.
#include <gtest/gtest.h>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/gui/wpicture.h"
#include "morvane/image/image_zar.h"

namespace {

using gui_test::Canvas;
using gui_test::LogWindow;
using gui_test::RecordingContext;
using gui_test::WidgetTest;

// Checks picture and bar windows in two ways: a RecordingContext tells where each image piece is
// placed, and a Canvas gives the pixels that result. The positions catch a wrong layout, and the
// pixels catch a wrong order of drawing or a wrong source column. The click test instead reads the
// log that its panel writes.
class PictureTest : public WidgetTest {
protected:
    // Outlives the windows, which log their destruction.
    std::vector<std::string> log;
};

TEST_F(PictureTest, CentredAndClipped) {
    // The window is 25 by 40 and the image 30 by 19, so the image is too wide and gets a negative
    // x. Integer division truncates toward zero, giving -5 / 2 = -2 and 21 / 2 = 10.
    auto* wide = new WPicture(manager, Rect{10, 10, 35, 50}, String("gui/misc/emblem"));
    ASSERT_NE(wide->image(), nullptr);
    ASSERT_EQ(wide->image()->size(), (Size{30, 19}));
    RecordingContext record;
    wide->draw(record);
    ASSERT_EQ(record.pictures.size(), 1u);
    EXPECT_EQ(record.pictures[0].at, (Point{-2, 10})) << "(25 - 30) / 2 and (40 - 19) / 2, truncated";
    EXPECT_FALSE(wide->isTransparent());

    // Given just a point, the picture takes its size from the image: 40 + 30 = 70 and 50 + 19 =
    // 69.
    auto* sized = new WPicture(manager, Point{40, 50}, String("gui/misc/emblem"));
    EXPECT_EQ(sized->rect(), (Rect{40, 50, 70, 69}));

    // Without an image: nothing drawn, transparent, the given place.
    auto* none = new WPicture(manager, Point{7, 8}, String());
    EXPECT_EQ(none->image(), nullptr);
    // With no image to supply a size, the rectangle collapses to the given point.
    EXPECT_EQ(none->rect(), (Rect{7, 8, 7, 8}));
    EXPECT_TRUE(none->isTransparent());
    RecordingContext nothing;
    none->draw(nothing);
    EXPECT_TRUE(nothing.pictures.empty());
}

TEST_F(PictureTest, SwallowsClicks) {
    auto* panel = new LogWindow(manager, Rect{0, 0, 200, 200}, &log, "panel");
    panel->consumeMouse = true;
    auto* picture = new WPicture(panel, Rect{10, 10, 60, 60}, String("gui/misc/emblem"));
    EXPECT_TRUE(picture->inputFlags & WWindow::stopsMouse);
    press(20, 20);
    release(20, 20);
    // This press misses the picture, which ends at 60, and reaches the panel. Its entry proves
    // that the panel does log presses, so the absence of one for 20,20 means the picture stopped
    // it.
    press(100, 100);
    EXPECT_EQ(gui_test::entries(log, ":press"), (std::vector<std::string>{"panel:press 100,100"}));
}

// The image column (row) that fills position i of a bar `length` long: caps
// from the image's ends, the middle repeated from the left cap on, the
// right cap drawn last.
int32_t sliceSource(int32_t i, int32_t length, int32_t along, int32_t cap) {
    // With 40 image pixels and caps of 10, the middle is 20 wide.
    const int32_t middle = along - 2 * cap;
    // The right cap is tested first because it is drawn last and covers whatever it overlaps. For
    // length 15, positions 5 to 14 come from 30 to 39, although 5 to 9 also lie in the left cap.
    // For length 6, all positions come from the right cap, 34 to 39.
    if (i >= length - cap) return along - cap + (i - (length - cap));
    if (i < cap) return i;
    // For length 65, position 52 gives 10 + 42 % 20 = 12, the third column of the repeated middle.
    return cap + (i - cap) % middle;
}

TEST_F(PictureTest, ThreeSliceBars) {
    struct Case {
        const char* name;
        int32_t length;
        // Length 65 leaves 45 between the caps: two full middles at 10 and 30, then a 5-pixel
        // remainder at 50, with the right cap at 55.
        std::vector<int32_t> pieces;  // where each piece is drawn
    } const cases[] = {
        {"remainder of 5", 65, {0, 10, 30, 50, 55}},
        {"exact fit: no remainder", 40, {0, 10, 30}},
        {"one pixel past", 41, {0, 10, 30, 31}},
        {"long", 200, {0, 10, 30, 50, 70, 90, 110, 130, 150, 170, 190}},
        {"shorter than two caps: overlapping", 15, {0, 5}},
        {"shorter than one cap", 6, {0, -4}},
    };
    const int32_t cap = gui_data::barCap;
    for (bool vertical : {false, true}) {
        const char* name = vertical ? "gui/bars/bar_v" : "gui/bars/bar_h";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.name);
            // The cast gives both branches of the conditional a common pointer type, since the two
            // bar classes do not convert to each other.
            WTileWindow* bar = vertical ? static_cast<WTileWindow*>(new WVertTileWindow(
                                              manager, Point{5, 6}, c.length, cap, String(name)))
                                        : new WHorizTileWindow(manager, Point{5, 6}, c.length, cap, String(name));
            ImageZAR* image = bar->image();
            ASSERT_NE(image, nullptr);
            // Along is the stretched direction and across the other, so one set of checks serves
            // both orientations.
            const int32_t along = vertical ? image->height() : image->width();
            const int32_t across = vertical ? image->width() : image->height();
            ASSERT_EQ(along, 40);
            EXPECT_EQ(bar->rect(), vertical ? (Rect{5, 6, 5 + across, 6 + c.length})
                                            : (Rect{5, 6, 5 + c.length, 6 + across}));

            RecordingContext record;
            bar->draw(record);
            std::vector<int32_t> at;
            for (const RecordingContext::Picture& p : record.pictures) {
                at.push_back(vertical ? p.at.y : p.at.x);
                EXPECT_EQ(vertical ? p.at.x : p.at.y, 0);
            }
            EXPECT_EQ(at, c.pieces);

            // Every column (row) of the bar against the image's own.
            Canvas reference(image->width(), image->height(), Color{0, 0, 0, 255});
            // Both canvases start from the same opaque black, so pixels the image leaves untouched
            // compare equal as well.
            reference.dc.copyFrom(image, Point{0, 0}, nullptr, nullptr);
            Canvas drawn(bar->width(), bar->height(), Color{0, 0, 0, 255});
            bar->draw(drawn.dc);
            for (int32_t i = 0; i < c.length; ++i)
                for (int32_t j = 0; j < across; ++j) {
                    const int32_t s = sliceSource(i, c.length, along, cap);
                    const Color want = vertical ? reference.at(j, s) : reference.at(s, j);
                    const Color got = vertical ? drawn.at(j, i) : drawn.at(i, j);
                    ASSERT_EQ(got, want) << "position " << i << " across " << j << " from " << s;
                }
            delete bar;
        }
    }
}

TEST_F(PictureTest, TiledWindow) {
    auto* tiles = new WTileWindow(manager, Rect{0, 0, 50, 30}, String("gui/misc/emblem"));
    Canvas drawn(50, 30, Color{0, 0, 0, 255}), reference(30, 19, Color{0, 0, 0, 255});
    tiles->draw(drawn.dc);
    reference.dc.copyFrom(tiles->image(), Point{0, 0}, nullptr, nullptr);
    // The points fall in the first tile, at its last pixel, and in the tiles to the right, below
    // and diagonally. For example, 49,29 maps back to 19,10.
    for (const Point& p : {Point{0, 0}, Point{29, 18}, Point{35, 5}, Point{12, 25}, Point{49, 29}})
        EXPECT_EQ(drawn.at(p.x, p.y), reference.at(p.x % 30, p.y % 19)) << p.x << "," << p.y;
    auto* none = new WTileWindow(manager, Rect{0, 0, 50, 30}, String());
    EXPECT_TRUE(none->isTransparent());
}

}  // namespace
