/*
 * Checks that a DrawContext moves drawing by its origin and confines it to its clip list.
 * Coordinates and clip rectangles are given in the context's frame, and adding the origin gives
 * the image pixel; right and bottom edges are exclusive. Most tests draw through a context on a
 * small blank image, then compare a text mask read straight from the image, so the context's own
 * reading cannot hide a mistake.
 */
#include <gtest/gtest.h>

#include <memory>

#include "morvane/display/draw_context.h"
#include "morvane/image/image_32.h"

namespace {

constexpr Color paint{10, 20, 30, 255};
// What a pixel holds before anything is drawn on it, as opposed to Color::black, which a context
// returns for points outside its clip.
constexpr Color none{0, 0, 0, 0};

struct ImageDeleter {
    // Images are reference counted, so they are released and not deleted.
    void operator()(Image* i) const { i->release(); }
};
using ImagePtr = std::unique_ptr<Image32, ImageDeleter>;

RectList listOf(std::initializer_list<Rect> rects) {
    RectList l;
    for (const Rect& r : rects) l.add(r);
    return l;
}

// Which pixels of the image hold the colour, as a string of rows.
std::string mask(Image32* image, const Color& c) {
    std::string s;
    for (int32_t y = 0; y < image->height(); ++y) {
        for (int32_t x = 0; x < image->width(); ++x) s += image->pixelAt(Point{x, y}) == c ? '#' : '.';
        s += '\n';
    }
    return s;
}

class DrawContextTest : public ::testing::Test {
protected:
    ImagePtr image{Image32::create(8, 6)};
};

TEST_F(DrawContextTest, EachClipRectangleIsDrawnSeparatelyAfterTheOrigin) {
    // With the origin added, the clips cover image columns 1-2 of rows 2-3 and columns 5-6 of rows
    // 3-4. The rectangle drawn is larger than both, so the mask shows the clips themselves.
    DrawContext dc(image.get(), listOf({{0, 0, 2, 2}, {4, 1, 6, 3}}), Point{1, 2});
    dc.rect(Rect{-10, -10, 10, 10}, paint, true, nullptr);
    EXPECT_EQ(mask(image.get(), paint),
              "........\n"
              "........\n"
              ".##.....\n"
              ".##..##.\n"
              ".....##.\n"
              "........\n");
}

TEST_F(DrawContextTest, ExtraClipNarrowsAndAnAllZeroOneSuppresses) {
    DrawContext dc(image.get(), listOf({{0, 0, 8, 6}}), Point{0, 0});
    Rect extra{2, 1, 4, 3};
    dc.rect(Rect{0, 0, 8, 6}, paint, true, &extra);
    EXPECT_EQ(mask(image.get(), paint),
              "........\n"
              "..##....\n"
              "..##....\n"
              "........\n"
              "........\n"
              "........\n");
    // All zero once moved by the origin: nothing at all.
    DrawContext moved(image.get(), listOf({{-4, -4, 8, 6}}), Point{3, 2});
    // Adding the origin (3, 2) turns this into {0, 0, 0, 0}, which must still count as a clip that
    // lets nothing through and not as the absence of one.
    Rect zero{-3, -2, -3, -2};
    moved.rect(Rect{-4, -4, 8, 6}, Color::white, true, &zero);
    moved.line(Point{-3, -2}, Point{4, 3}, Color::white, &zero);
    EXPECT_EQ(mask(image.get(), Color::white).find('#'), std::string::npos);
}

TEST_F(DrawContextTest, AnEmptyClipListDrawsNothingAndReadsBlack) {
    // Painted straight on the image, so the black read at the end comes from the empty clip list
    // and not from the pixel.
    image->putPixel(Point{1, 1}, paint, nullptr);
    DrawContext dc(image.get(), RectList(), Point{0, 0});
    dc.rect(Rect{0, 0, 8, 6}, Color::white, true, nullptr);
    dc.putPixel(Point{2, 2}, Color::white, nullptr);
    EXPECT_EQ(mask(image.get(), Color::white).find('#'), std::string::npos);
    Color c;
    EXPECT_EQ(*dc.getPixel(&c, Point{1, 1}), Color::black);
}

TEST_F(DrawContextTest, PixelsGoThroughTheFirstClipRectangleHoldingThem) {
    DrawContext dc(image.get(), listOf({{0, 0, 2, 2}}), Point{2, 1});
    // Lands on image pixel (3, 2), the point plus the origin.
    dc.putPixel(Point{1, 1}, paint, nullptr);
    dc.putPixel(Point{2, 1}, paint, nullptr);  // outside every clip rectangle
    Rect away{5, 5, 6, 6};
    dc.putPixel(Point{0, 0}, paint, &away);  // inside, but the extra clip forbids it
    EXPECT_EQ(mask(image.get(), paint),
              "........\n"
              "........\n"
              "...#....\n"
              "........\n"
              "........\n"
              "........\n");
    Color c;
    EXPECT_EQ(*dc.getPixel(&c, Point{1, 1}), paint);
    EXPECT_EQ(*dc.getPixel(&c, Point{0, 0}), none);  // the image's own transparent black
    EXPECT_EQ(*dc.getPixel(&c, Point{2, 1}), Color::black);
}

TEST_F(DrawContextTest, ChildrenMoveTheFrameNotThePixels) {
    ImagePtr big{Image32::create(400, 200)};
    DrawContext parent(big.get(), listOf({{0, 0, 200, 100}}), Point{100, 50});
    // The child's origin is (100 + 10, 50 + 5). Its clip moves the opposite way, by (-10, -5), so
    // it still covers the same pixels of the image.
    std::unique_ptr<DrawContext> child(parent.child(Point{10, 5}));
    EXPECT_EQ(child->originX, 110);
    EXPECT_EQ(child->originY, 55);
    ASSERT_EQ(child->clip.size(), 1u);
    EXPECT_EQ(child->clip.front(), (Rect{-10, -5, 190, 95}));
    EXPECT_EQ(child->image, big.get());
    // The same pixel, named in each frame.
    child->putPixel(Point{-10, -5}, paint, nullptr);
    Color c;
    EXPECT_EQ(*parent.getPixel(&c, Point{0, 0}), paint);
    EXPECT_EQ(big->pixelAt(Point{100, 50}), paint);

    std::unique_ptr<DrawContext> copy(child->clone());
    // Emptying the child's list leaves the clone's alone: the clip list is copied, while the image
    // is shared.
    child->clip.clear();
    EXPECT_EQ(copy->clip.size(), 1u);
    DrawContext assigned;
    assigned.assign(*copy);
    EXPECT_EQ(assigned.originX, 110);
    EXPECT_EQ(assigned.image, big.get());
}

TEST_F(DrawContextTest, BoundsAreTheImageInContextCoordinates) {
    // The clip list is empty on purpose, as bounds() does not depend on it. The 8 x 6 image less
    // the origin runs from 0 - 3 to 8 - 3 across and from 0 + 2 to 6 + 2 down.
    DrawContext dc(image.get(), RectList(), Point{3, -2});
    EXPECT_EQ(dc.bounds(), (Rect{-3, 2, 5, 8}));
}

TEST_F(DrawContextTest, CopiesAreClippedLikeEverythingElse) {
    ImagePtr source{Image32::create(4, 4)};
    source->rect(Rect{0, 0, 4, 4}, paint, true, nullptr);
    DrawContext dc(image.get(), listOf({{0, 0, 3, 6}}), Point{1, 0});
    // The corner of this 3 x 2 part, not of the whole source, goes to the destination (0, 2),
    // which is image pixel (1, 2). The clip covers image columns 1 to 3, just wide enough for it.
    Rect part{1, 1, 4, 3};
    dc.copyFrom(source.get(), Point{0, 2}, &part, nullptr);
    EXPECT_EQ(mask(image.get(), paint),
              "........\n"
              "........\n"
              ".###....\n"
              ".###....\n"
              "........\n"
              "........\n");
}

TEST_F(DrawContextTest, TilesLieOnTheImageGrid) {
    ImagePtr tile{Image32::create(3, 2)};
    tile->rect(Rect{0, 0, 3, 2}, paint, true, nullptr);
    // One white pixel marks each tile's corner, which makes the grid visible in the mask.
    tile->putPixel(Point{0, 0}, Color::white, nullptr);
    // Origin (1, 1): the grid starts at (-1, -1) in context coordinates, so
    // tile corners fall on image columns 0, 3, 6 and rows 0, 2, 4, whatever
    // the area.
    DrawContext dc(image.get(), listOf({{-1, -1, 7, 5}}), Point{1, 1});
    // The area covers image columns 2-6 and rows 1-4. Column 2 is the last column of a tile that
    // began at column 0, so its white corner is cut off and the first ones seen are at column 3.
    dc.tile(tile.get(), Rect{1, 0, 6, 4});
    EXPECT_EQ(mask(image.get(), Color::white),
              "........\n"
              "........\n"
              "...#..#.\n"
              "........\n"
              "...#..#.\n"
              "........\n");
    EXPECT_EQ(mask(image.get(), paint),
              "........\n"
              "..#####.\n"
              "..#.##..\n"
              "..#####.\n"
              "..#.##..\n"
              "........\n");
}

TEST_F(DrawContextTest, AnAreaLeftOfTheGridStillStartsOnIt) {
    ImagePtr tile{Image32::create(2, 2)};
    tile->rect(Rect{0, 0, 2, 2}, paint, true, nullptr);
    tile->putPixel(Point{0, 0}, Color::white, nullptr);
    DrawContext dc(image.get(), listOf({{-5, -5, 10, 10}}), Point{1, 0});
    // The area starts at image column -4, so the grid has to hold for negative positions too.
    // Corners at -4 and -2 fall off the image; those at 0 and 2 show.
    dc.tile(tile.get(), Rect{-5, 0, 3, 2});
    EXPECT_EQ(mask(image.get(), Color::white),
              "#.#.....\n"
              "........\n"
              "........\n"
              "........\n"
              "........\n"
              "........\n");
}

// An image with no pixels at all.
class EmptyImage : public Image32 {
public:
    // Zero width with a height of 4: a tiling loop that steps by the tile's width would not
    // advance.
    EmptyImage() : Image32(Size{0, 4}) {}
};

TEST_F(DrawContextTest, ATileWithoutPixelsDrawsNothing) {
    auto* empty = new EmptyImage;
    DrawContext dc(image.get(), listOf({{0, 0, 8, 6}}), Point{0, 0});
    dc.tile(empty, Rect{0, 0, 8, 6});
    // Each pixel still has its initial value, so the call returned without drawing.
    EXPECT_EQ(mask(image.get(), none), "########\n########\n########\n########\n########\n########\n");
    empty->release();
}

}  // namespace
