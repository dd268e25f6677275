// Backgrounds tiled to the screen or to themselves, the image view, and the
// progress bar's fill.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/gui/wbackground.h"
#include "morvane/image/image_zar.h"

namespace {

using gui_test::Canvas;
using gui_test::RecordingContext;
using gui_test::WidgetTest;

class BackgroundTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        tile.reset(imageFormatManager.getImage(String("gui/back/tile10")));
        ASSERT_TRUE(tile);
        ASSERT_EQ(tile->size(), (Size{10, 10}));
        // The tile is drawn once over opaque black through the same copy call, so screen pixels
        // are compared with drawn colours and not with raw image data.
        reference = std::make_unique<Canvas>(10, 10, Color{0, 0, 0, 255});
        reference->dc.copyFrom(tile.get(), Point{0, 0}, nullptr, nullptr);
    }
    // The tile's pixel at a point of an endless grid from (0, 0).
    Color tileAt(int32_t x, int32_t y) const { return reference->at(((x % 10) + 10) % 10, ((y % 10) + 10) % 10); }
    // Screen pixels of the rectangle that differ from the grid from `origin`.
    int32_t offGrid(const Rect& r, const Point& origin) {
        int32_t count = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                if (display->image()->pixelAt(Point{x, y}) != tileAt(x - origin.x, y - origin.y)) ++count;
        return count;
    }

    RefPtr<ImageZAR> tile;
    std::unique_ptr<Canvas> reference;
};

TEST_F(BackgroundTest, ColumnsStartLeftOfTheWindowOnTheScreenGrid) {
    const int32_t count = tile->refCount();
    auto* bg = new WBackground(manager, Rect{25, 13, 75, 43}, tile.get());
    EXPECT_TRUE(bg->inputFlags & WWindow::mouseTransparent);
    EXPECT_EQ(tile->refCount(), count + 1) << "the window holds the image";
    RecordingContext record;
    // The context is told where the window lies on the screen; the tiles are aligned from this
    // origin.
    record.originX = 25;
    record.originY = 13;
    record.clip.add(Rect{0, 0, 50, 30});
    bg->draw(record);
    ASSERT_FALSE(record.pictures.empty());
    // 25 % 10 = 5 and 13 % 10 = 3, so the first copy starts that far outside the window. Columns
    // then run -5, 5, ... 45 and rows -3, 7, 17, 27, which gives the last copy below.
    EXPECT_EQ(record.pictures[0].at, (Point{-5, -3}));
    EXPECT_EQ(record.pictures.back().at, (Point{45, 27}));

    // Only the copies that reach a small redrawn area are made.
    RecordingContext part;
    part.originX = 25;
    part.originY = 13;
    // The area from 12 to 14 lies wholly inside the copy at (5, 7), which covers 5 to 15 across
    // and 7 to 17 down.
    part.clip.add(Rect{12, 12, 14, 14});
    bg->draw(part);
    ASSERT_EQ(part.pictures.size(), 1u);
    EXPECT_EQ(part.pictures[0].at, (Point{5, 7}));
}

TEST_F(BackgroundTest, AdjacentBackgroundsContinueOnePattern) {
    // The windows meet at x = 63, in the middle of a tile, so a pattern started anew in the second
    // one would show. The checked area ends at 77, where the shorter window does.
    new WBackground(manager, Rect{20, 20, 63, 80}, tile.get());
    new WBackground(manager, Rect{63, 20, 120, 77}, tile.get());
    redrawAll();
    EXPECT_EQ(offGrid(Rect{20, 20, 120, 77}, Point{0, 0}), 0);
    // Proves that the tile really changes across the seam; with a plain tile the check above could
    // not fail.
    EXPECT_NE(display->image()->pixelAt(Point{62, 30}), display->image()->pixelAt(Point{63, 30}));
}

TEST_F(BackgroundTest, AlignedToTheWindow) {
    auto* bg = new WBackground(manager, Rect{25, 13, 75, 43}, tile.get());
    bg->alignToWindow = true;
    redrawAll();
    // The grid now starts at the window's own corner, not at the screen's.
    EXPECT_EQ(offGrid(Rect{25, 13, 75, 43}, Point{25, 13}), 0);
}

TEST_F(BackgroundTest, FlatFillAndEmptyImage) {
    auto* flat = new WBackground(manager, Rect{0, 0, 40, 40}, nullptr);
    EXPECT_EQ(flat->color, guiColor(style->panelFace));
    flat->color = Color{10, 200, 30, 255};
    redrawAll();
    for (const Point& p : {Point{0, 0}, Point{39, 39}, Point{20, 7}})
        EXPECT_EQ(display->image()->pixelAt(p), (Color{10, 200, 30, 255}));

    // An image without pixels draws nothing (and ends).
    RefPtr<ImageZAR> none(new ImageZAR);
    auto* empty = new WBackground(manager, Rect{0, 0, 40, 40}, none.get());
    RecordingContext record;
    // The clip covers the whole window, so the missing pictures are due to the image and not to
    // clipping.
    record.clip.add(Rect{0, 0, 40, 40});
    empty->draw(record);
    EXPECT_TRUE(record.pictures.empty());
}

TEST_F(BackgroundTest, ImageView) {
    auto* view = new WAnimation(manager, Rect{10, 10, 60, 40}, String("gui/misc/emblem.zar"));
    ASSERT_NE(view->image(), nullptr);
    EXPECT_EQ(view->image()->size(), (Size{30, 19}));
    EXPECT_TRUE(view->isTransparent());
    ImageZAR* first = view->image();

    // A name that does not load keeps the image, and still redraws.
    takeDirty();
    view->setImageByName(String("gui/misc/no_such_picture.zar"));
    EXPECT_EQ(view->image(), first);
    EXPECT_TRUE(takeDirty());

    // A copy of a given image; the caller keeps its own.
    RefPtr<ImageZAR> bar(imageFormatManager.getImage(String("gui/bars/bar_h")));
    // The baseline for ownership: setImage must leave the caller's count alone, while
    // setImageShared adds one reference and gives it back when the image is replaced by null.
    const int32_t count = bar->refCount();
    view->setImage(bar.get());
    EXPECT_NE(view->image(), bar.get());
    EXPECT_EQ(view->image()->size(), (Size{40, 8}));
    EXPECT_EQ(bar->refCount(), count);
    // The copy is the conversion's, with its exact alpha.
    RefPtr<ImageZAR> converted(ImageZAR::create(bar.get(), true));
    // Both canvases start with the same opaque black, so a difference in alpha shows up as a
    // difference in colour.
    Canvas shown(40, 8, Color{0, 0, 0, 255}), want(40, 8, Color{0, 0, 0, 255});
    view->draw(shown.dc);
    want.dc.copyFrom(converted.get(), Point{0, 0}, nullptr, nullptr);
    EXPECT_EQ(gui_test::differences(shown.image.get(), want.image.get()), 0);

    // The image itself, shared.
    view->setImageShared(bar.get());
    EXPECT_EQ(view->image(), bar.get());
    EXPECT_EQ(bar->refCount(), count + 1);
    view->setImageShared(nullptr);
    EXPECT_EQ(bar->refCount(), count);
}

class ProgressBarTest : public WidgetTest {};

// The bar is 104 wide with 2 pixels of frame on each side, which leaves 100 to fill. The fraction
// is held to 0 to 1 and the result rounded down: 0.999 gives 99 and a third gives 33.
TEST_F(ProgressBarTest, FillFollowsTheFraction) {
    auto* bar = new WProgressBar(manager, Rect{10, 10, 114, 30});
    struct Case {
        const char* name;
        float fraction;
        int32_t fill;
    } const cases[] = {
        {"half", 0.5f, 50},   {"same again", 0.5f, 50}, {"above 1", 1.5f, 100}, {"below 0", -1.0f, 0},
        {"almost", 0.999f, 99}, {"zero", 0.0f, 0},      {"not a number", std::numeric_limits<float>::quiet_NaN(), 0},
        {"third", 1.0f / 3.0f, 33},
    };
    int32_t previous = bar->fillWidth();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takeDirty();
        bar->setProgress(c.fraction);
        EXPECT_EQ(bar->fillWidth(), c.fill);
        // A redraw is asked for when the width in pixels changes, not when the fraction does: zero
        // followed by not-a-number stays at 0 and must leave the bar undisturbed.
        EXPECT_EQ(takeDirty(), c.fill != previous);
        previous = c.fill;
    }

    // Drawn: the field, and the panel over (2, 2, fill + 2, height - 2).
    const Color paper{1, 2, 3, 255};
    for (float fraction : {0.5f, 0.0f}) {
        SCOPED_TRACE(fraction);
        bar->setProgress(fraction);
        // Both start from the same unusual colour, so a pixel that one side paints and the other
        // leaves alone counts as a difference.
        Canvas got(104, 20, paper), model(104, 20, paper);
        bar->draw(got.dc);
        // The field goes first because the panel is painted over it. At one half the panel is (2,
        // 2, 52, 18); at zero there must be none, not even its border.
        gui_test::paintFrameModel(model.dc, *style, gui_test::painterCases()[0], Rect{0, 0, 104, 20}, true);
        if (bar->fillWidth() > 0)
            gui_test::paintFrameModel(model.dc, *style, gui_test::painterCases()[2],
                                      Rect{2, 2, bar->fillWidth() + 2, 18}, true);
        std::string where;
        EXPECT_EQ(gui_test::differences(got.image.get(), model.image.get(), &where), 0) << where;
    }

    // Narrower than its frame: nothing to fill.
    auto* narrow = new WProgressBar(manager, Rect{0, 0, 3, 10});
    narrow->setProgress(1.0f);
    // 3 - 4 is negative, and the width must be held at 0 even at full progress.
    EXPECT_EQ(narrow->fillWidth(), 0);
}

}  // namespace
