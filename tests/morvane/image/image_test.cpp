// The Image base class: lock protocol, clipping, copies and the generic
// conversions.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "image_test_util.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"

namespace {

Rect zeroRect() { return Rect{0, 0, 0, 0}; }

// SurfaceImage counts calls of lock and unlock, so the test can tell a nested access from a real
// lock. putPixel and rect run inside the outer access and must not reach lock again. The count of
// 1 read afterwards also shows that any access they took themselves has been given back.
TEST(Image, OnlyTheOutermostAccessLocks) {
    RefPtr<SurfaceImage> image(SurfaceImage::make(4, 4));
    {
        PixelAccess outer(image.get());
        image->putPixel(Point{1, 1}, Color::red, nullptr);
        image->rect(Rect{0, 0, 2, 2}, Color::blue, true, nullptr);
        EXPECT_EQ(image->lockCount(), 1);
    }
    EXPECT_EQ(image->locks, 1);
    EXPECT_EQ(image->unlocks, 1);
    EXPECT_EQ(image->lockCount(), 0);
}

// A refused lock has to turn reading, drawing, copying and converting into steps without effect,
// and must not be paired with an unlock. SurfaceImage is used because its lock can be told to
// fail.
TEST(Image, FailedLockTouchesNothing) {
    WarningCapture warnings;
    RefPtr<SurfaceImage> image(SurfaceImage::make(4, 4));
    fillSolid(image.get(), Color::white);
    // fillSolid has already locked and unlocked once, so the later check compares with this count
    // and not with zero.
    const int unlocksBefore = image->unlocks;
    image->lockable = false;
    // Starts as red so that a getPixel which handed the variable back unwritten would not pass for
    // the expected Color{}.
    Color c = Color::red;
    EXPECT_EQ(*image->getPixel(&c, Point{1, 1}, nullptr), Color{});
    image->putPixel(Point{1, 1}, Color::red, nullptr);
    image->rect(Rect{0, 0, 4, 4}, Color::red, true, nullptr);
    RefPtr<Image32> target(Image32::create(4, 4));
    image->copyTo(target.get(), Point{0, 0}, nullptr, nullptr);
    EXPECT_EQ(image->lockCount(), 0);
    EXPECT_EQ(image->unlocks, unlocksBefore);
    EXPECT_EQ(target->pixelAt(Point{1, 1}), Color{});
    Rect r;
    // No pixel could be read, so the search keeps its start values: left and top at the last
    // pixel, 4 - 1 = 3, and right and bottom at 1. Left is then greater than right, which a caller
    // must expect when nothing is found.
    EXPECT_EQ(*image->findOptimalCropRect(&r, 0), (Rect{3, 3, 1, 1}));
    // Conversions return their new image unfilled.
    RefPtr<Image8Gray> alpha(image->createAlpha());
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->at(1, 1), 0);
    // With the surface lockable again, the white from before the failure must still be there,
    // which shows that neither putPixel nor rect wrote anything.
    image->lockable = true;
    EXPECT_EQ(image->pixelAt(Point{1, 1}), Color::white);
}

// Rectangles are left, top, right, bottom, with right and bottom exclusive. A null clip stands for
// the whole image, while a zero rectangle is a real clip that lets nothing through. The partial
// one, {-5, 2, 6, 20}, is cut to the 10 x 8 image: left rises to 0 and bottom drops to 8.
TEST(Image, ClipRegion) {
    RefPtr<Image32> image(Image32::create(10, 8));
    const Rect partial{-5, 2, 6, 20};
    const Rect zero = zeroRect();
    EXPECT_EQ(image->clipRegion(nullptr), (Rect{0, 0, 10, 8}));
    EXPECT_EQ(image->clipRegion(&partial), (Rect{0, 2, 6, 8}));
    EXPECT_TRUE(image->clipRegion(&zero).isEmpty());
}

TEST(Image, ZeroClipSuppressesDrawingAndReads) {
    WarningCapture warnings;
    RefPtr<Image32> image(Image32::create(4, 4));
    fillSolid(image.get(), Color::white);
    const Rect zero = zeroRect();
    Color c;
    EXPECT_EQ(*image->getPixel(&c, Point{1, 1}, &zero), Color{});
    image->putPixel(Point{1, 1}, Color::red, &zero);
    image->rect(Rect{0, 0, 4, 4}, Color::red, true, &zero);
    image->rect(Rect{0, 0, 4, 4}, Color::red, false, &zero);
    image->ellipse(Rect{0, 0, 4, 4}, Color::red, true, &zero);
    image->line(Point{0, 1}, Point{3, 1}, Color::red, &zero);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(image->pixelAt(Point{x, y}), Color::white);
    // Outside a clip, reads are transparent black.
    const Rect corner{0, 0, 2, 2};
    // The corner clip ends before column 2 and row 2, so (3, 3) lies outside it and reads as
    // Color{} although the image is white there. The value stored in the image does not matter
    // once the clip excludes the point.
    EXPECT_EQ(*image->getPixel(&c, Point{3, 3}, &corner), Color{});
    EXPECT_EQ(*image->getPixel(&c, Point{1, 1}, &corner), Color::white);
}

// Copies a 10 x 8 pattern into a 10 x 8 target and reports the rectangle of
// the target that changed, checking that each changed pixel came from the
// expected source point.
struct CopyCase {
    const char* name;
    // Target point for the top left corner of the source rectangle, or of the whole source when
    // there is none. It may be negative or far outside the target.
    Point at;
    // No value is passed to copyTo as a null pointer, which differs from an empty rectangle: null
    // copies the whole source, empty copies nothing. The same holds for clip.
    std::optional<Rect> src;
    std::optional<Rect> clip;
    Rect changed;      // in the target; empty when nothing is copied
    // Source point whose colour must appear at the top left corner of changed. It plays no part
    // when changed is empty.
    Point sourceOfTopLeft;
};

// Every target pixel is checked, inside and outside the expected rectangle, so both missing and
// stray pixels are found. The pattern's alpha is at least 100, so a copied pixel can't be mistaken
// for the clear Color{} of a new target.
TEST(Image, CopyToClipping) {
    // In "negative offset" the source covers columns -3 to 6 and rows -2 to 5, so {0, 0, 7, 6}
    // remains and target (0, 0) shows source (3, 2). In "source rectangle outside the source" the
    // corner (-2, -2) maps to (0, 0), so the first real source pixel lands at (2, 2), and the
    // right edge 3 lands at 5.
    const CopyCase cases[] = {
        {"whole", {0, 0}, std::nullopt, std::nullopt, {0, 0, 10, 8}, {0, 0}},
        {"negative offset", {-3, -2}, std::nullopt, std::nullopt, {0, 0, 7, 6}, {3, 2}},
        {"partial overlap", {6, 5}, std::nullopt, std::nullopt, {6, 5, 10, 8}, {0, 0}},
        {"source rectangle", {1, 1}, Rect{2, 3, 5, 5}, std::nullopt, {1, 1, 4, 3}, {2, 3}},
        {"source rectangle outside the source", {0, 0}, Rect{-2, -2, 3, 3}, std::nullopt, {2, 2, 5, 5}, {0, 0}},
        {"clip", {0, 0}, std::nullopt, Rect{2, 2, 4, 5}, {2, 2, 4, 5}, {2, 2}},
        {"clip and offset", {-1, 0}, std::nullopt, Rect{0, 0, 3, 1}, {0, 0, 3, 1}, {1, 0}},
        {"empty clip", {0, 0}, std::nullopt, Rect{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0}},
        // A whole copy inside the target and the clip, and just past either.
        {"clip holding the copy", {0, 0}, std::nullopt, Rect{0, 0, 10, 8}, {0, 0, 10, 8}, {0, 0}},
        {"clip past the target", {0, 0}, std::nullopt, Rect{-5, -5, 20, 20}, {0, 0, 10, 8}, {0, 0}},
        {"clip a row short", {0, 0}, std::nullopt, Rect{0, 0, 10, 7}, {0, 0, 10, 7}, {0, 0}},
        {"copy a column past the target", {1, 0}, std::nullopt, Rect{0, 0, 10, 8}, {1, 0, 10, 8}, {0, 0}},
        {"copy above the clip", {0, -1}, std::nullopt, Rect{0, 0, 10, 8}, {0, 0, 10, 7}, {0, 1}},
        {"off the target", {10, 0}, std::nullopt, std::nullopt, {0, 0, 0, 0}, {0, 0}},
        {"far off the target", {INT32_MIN, INT32_MAX}, std::nullopt, std::nullopt, {0, 0, 0, 0}, {0, 0}},
        {"empty source rectangle", {0, 0}, Rect{4, 4, 4, 6}, std::nullopt, {0, 0, 0, 0}, {0, 0}},
        // The rectangle's own corner maps to `at`, so the source lands 2^31
        // pixels away: nothing is copied (and nothing overflows).
        {"huge source rectangle", {0, 0}, Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, std::nullopt,
         {0, 0, 0, 0}, {0, 0}},
    };
    RefPtr<Image32> source(Image32::create(10, 8));
    fillPattern(source.get());
    for (const CopyCase& c : cases) {
        RefPtr<Image32> target(Image32::create(10, 8));
        const Rect* src = c.src ? &*c.src : nullptr;
        const Rect* clip = c.clip ? &*c.clip : nullptr;
        source->copyTo(target.get(), c.at, src, clip);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 10; ++x) {
                const Color got = target->pixelAt(Point{x, y});
                if (c.changed.contains(Point{x, y})) {
                    // Moves the target position by the difference between the two corners. In the
                    // "clip" case target (3, 4) gives 2 + 3 - 2 = 3 and 2 + 4 - 2 = 4, thus source
                    // (3, 4).
                    const Color want = patternColor(c.sourceOfTopLeft.x + x - c.changed.left,
                                                    c.sourceOfTopLeft.y + y - c.changed.top);
                    ASSERT_EQ(got, want) << c.name << " at " << x << "," << y;
                } else {
                    ASSERT_EQ(got, Color{}) << c.name << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(Image, GenericCopyMatchesRowCopy) {
    WarningCapture warnings;
    RefPtr<Image32> source(Image32::create(10, 8));
    fillPattern(source.get());
    const Rect clip{1, 1, 9, 6};
    // The targets are 9 wide and the source 10, so a copy that used one row length for both images
    // would go wrong from the second row on. The offset and the clip together leave {1, 1, 8, 6},
    // whose first pixel comes from source (3, 0).
    RefPtr<Image32> fast(Image32::create(9, 7));
    RefPtr<Image32> generic(Image32::create(9, 7));
    source->copyTo(fast.get(), Point{-2, 1}, nullptr, &clip);
    // Naming the base class switches off virtual dispatch, so this runs the copy in Image even
    // though the object is an Image32 with a copy of its own.
    source->Image::copyTo(generic.get(), Point{-2, 1}, nullptr, &clip);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(fast->pixelAt(Point{x, y}), generic->pixelAt(Point{x, y}));
}

TEST(Image, GenericCopyWarnsOnlyForTheFirstHundredCalls) {
    WarningCapture warnings;
    RefPtr<Image24> source(Image24::create(Size{2, 2}));
    RefPtr<Image24> target(Image24::create(Size{2, 2}));
    // The counter belongs to the class, not to one image, and tests that ran earlier may have
    // raised it. The loop therefore starts from whatever value it finds, and each warning must
    // carry the count as it was before the call.
    while (Image::genericCopyWarnings() < 100) {
        const int32_t n = Image::genericCopyWarnings();
        warnings.clear();
        source->copyTo(target.get(), Point{0, 0}, nullptr, nullptr);
        ASSERT_EQ(warningsWith(warnings, "Performance issue: unoptimized copyTo(2 x 2) " + std::to_string(n)), 1);
    }
    warnings.clear();
    source->copyTo(target.get(), Point{0, 0}, nullptr, nullptr);
    EXPECT_EQ(warningsWith(warnings, "copyTo"), 0);
    // The counter stops at the limit instead of counting the silent calls, so a caller can't use
    // it as a total of generic copies.
    EXPECT_EQ(Image::genericCopyWarnings(), 100);
}

TEST(Image, FindOptimalCropRect) {
    WarningCapture warnings;
    RefPtr<Image32> image(Image32::create(8, 6));
    Rect r;
    // A clear image has no pixel above the threshold, so the start values come back: 8 - 1 = 7, 6
    // - 1 = 5, then 1 and 1.
    EXPECT_EQ(*image->findOptimalCropRect(&r, 0), (Rect{7, 5, 1, 1}));
    image->putPixel(Point{2, 4}, Color{0, 0, 0, 10}, nullptr);
    image->putPixel(Point{5, 1}, Color{0, 0, 0, 200}, nullptr);
    // Alpha must be greater than the threshold, not equal to it. With 9, both pixels count and
    // columns 2 to 5 and rows 1 to 4 give {2, 1, 6, 5}. With 10, the pixel of alpha 10 drops out
    // and only (5, 1) remains.
    EXPECT_EQ(*image->findOptimalCropRect(&r, 9), (Rect{2, 1, 6, 5}));
    EXPECT_EQ(*image->findOptimalCropRect(&r, 10), (Rect{5, 1, 6, 2}));
    // The generic version (through readPixel) agrees and warns.
    EXPECT_EQ(*image->Image::findOptimalCropRect(&r, 9), (Rect{2, 1, 6, 5}));
    EXPECT_EQ(warningsWith(warnings, "Performance issue: unoptimized findOptimalCropRect()"), 1);
    // Image24 pixels read as fully opaque, and 255 is greater than 254, so the whole image is kept
    // even though nothing was drawn into it.
    RefPtr<Image24> opaque(Image24::create(Size{3, 2}));
    EXPECT_EQ(*opaque->findOptimalCropRect(&r, 254), (Rect{0, 0, 3, 2}));
}

// 5 * 0.5 = 2.5 becomes 2, and the source column for x = 1 is 1 * 5 / 2 = 2.5, also cut to 2. The
// ratio comes from the two sizes, and no neighbouring pixels are blended.
TEST(Image, ScaleTruncatesSizeAndSourcePoints) {
    WarningCapture warnings;
    RefPtr<Image32> image(Image32::create(5, 5));
    fillPattern(image.get());
    RefPtr<Image> half(image->scale(0.5f, 0.5f));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size(), (Size{2, 2}));
    EXPECT_EQ(half->pixelAt(Point{0, 0}), patternColor(0, 0));
    EXPECT_EQ(half->pixelAt(Point{1, 0}), patternColor(2, 0));
    EXPECT_EQ(half->pixelAt(Point{0, 1}), patternColor(0, 2));
    EXPECT_EQ(half->pixelAt(Point{1, 1}), patternColor(2, 2));

    RefPtr<Image> doubled(image->createResized(Size{10, 3}));
    ASSERT_TRUE(doubled);
    // Column 9 takes 9 * 5 / 10 = 4.5, cut to 4. For (3, 2) the column is 3 * 5 / 10 = 1.5, cut to
    // 1, and the row 2 * 5 / 3 = 3.33, cut to 3.
    EXPECT_EQ(doubled->pixelAt(Point{9, 0}), patternColor(4, 0));
    EXPECT_EQ(doubled->pixelAt(Point{3, 2}), patternColor(1, 3));
    EXPECT_EQ(warningsWith(warnings, "Performance"), 0);

    // Bad factors give a warning and no image.
    EXPECT_EQ(image->scale(-1.0f, 1.0f), nullptr);
    // A NaN factor is not refused: it counts as a width of 0 and gives an empty 0 x 5 image
    // without a warning. That is why only the negative and the huge factor are in the count of 2
    // below.
    RefPtr<Image> none(image->scale(std::numeric_limits<float>::quiet_NaN(), 1.0f));
    EXPECT_EQ(none->size(), (Size{0, 5}));
    EXPECT_EQ(image->scale(1e30f, 1.0f), nullptr);
    EXPECT_EQ(warningsWith(warnings, "Image: bad size"), 2);
}

TEST(Image, GenericResizeAgreesWithImage32) {
    WarningCapture warnings;
    // Going from 7 x 3 to 3 x 5 shrinks one direction and stretches the other, so one comparison
    // covers both. The Image32 is filled from the Image24 and not from the pattern, because the
    // pattern's alpha would not survive in the Image24 and the two sources would differ.
    RefPtr<Image24> rgb(Image24::create(Size{7, 3}));
    fillPattern(rgb.get());
    RefPtr<Image32> wide(Image32::create(7, 3));
    rgb->copyTo(wide.get(), Point{0, 0}, nullptr, nullptr);
    RefPtr<Image> a(rgb->createResized(Size{3, 5}));
    RefPtr<Image> b(wide->createResized(Size{3, 5}));
    EXPECT_EQ(warningsWith(warnings, "Performance issue: badly unoptimized createResized()"), 1);
    ASSERT_TRUE(a && b);
    // The generic resize returns an Image32 even for an Image24 source, so callers can't rely on
    // getting the source's type back.
    EXPECT_NE(dynamic_cast<Image32*>(a.get()), nullptr);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(a->pixelAt(Point{x, y}), b->pixelAt(Point{x, y}));
    // An empty source resizes to an image of the new size, left clear.
    RefPtr<Image32> empty(Image32::create(0, 0));
    RefPtr<Image> grown(empty->createResized(Size{2, 2}));
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->pixelAt(Point{1, 1}), Color{});
}

TEST(Image, CropAndDuplicate) {
    WarningCapture warnings;
    RefPtr<Image32> image(Image32::create(6, 5));
    fillPattern(image.get());
    RefPtr<Image> piece(image->crop(Rect{1, 2, 4, 5}));
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->size(), (Size{3, 3}));
    EXPECT_EQ(piece->pixelAt(Point{0, 0}), patternColor(1, 2));
    EXPECT_EQ(piece->pixelAt(Point{2, 2}), patternColor(3, 4));
    // No width in the first, right before left in the second. Both are refused quietly: the count
    // of "bad size" further down is 1 and belongs to the oversized rectangle.
    EXPECT_EQ(image->crop(Rect{3, 3, 3, 5}), nullptr);
    EXPECT_EQ(image->crop(Rect{4, 1, 2, 3}), nullptr);

    // A rectangle reaching past the image: the part outside stays clear.
    RefPtr<Image> edge(image->crop(Rect{4, 3, 8, 6}));
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->size(), (Size{4, 3}));
    // The piece starts at source (4, 3), so (1, 1) is source (5, 4), the last pixel of the 6 x 5
    // image. (2, 0) would be source column 6, which does not exist.
    EXPECT_EQ(edge->pixelAt(Point{1, 1}), patternColor(5, 4));
    EXPECT_EQ(edge->pixelAt(Point{2, 0}), Color{});

    // A rectangle too large to allocate is refused with a warning.
    EXPECT_EQ(image->crop(Rect{INT32_MIN, 0, INT32_MAX, 1}), nullptr);
    EXPECT_EQ(warningsWith(warnings, "Image: bad size"), 1);

    RefPtr<Image> copy(image->duplicate());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->pixelAt(Point{5, 4}), patternColor(5, 4));
    RefPtr<Image8Gray> grey(Image8Gray::create(2, 2));
    grey->at(1, 1) = 99;
    RefPtr<Image> greyCopy(grey->duplicate());
    // duplicate keeps the concrete type, here an Image8Gray, and the level 99 reads back as three
    // equal channels with full alpha.
    EXPECT_NE(dynamic_cast<Image8Gray*>(greyCopy.get()), nullptr);
    EXPECT_EQ(greyCopy->pixelAt(Point{1, 1}), (Color{99, 99, 99, 255}));
}

TEST(Image, GenericCreateCompatibleIsImage32) {
    WarningCapture warnings;
    RefPtr<Image32> image(Image32::create(2, 2));
    RefPtr<Image> other(image->Image::createCompatible(Size{3, 1}));
    EXPECT_NE(dynamic_cast<Image32*>(other.get()), nullptr);
    EXPECT_EQ(warningsWith(warnings, "Performance issue: default createCompatible()"), 1);
}

TEST(Image, CreateRemoveAlphaBlack) {
    WarningCapture warnings;
    RefPtr<Image32> image(Image32::create(3, 1));
    image->putPixel(Point{0, 0}, Color{200, 100, 50, 7}, nullptr);
    image->putPixel(Point{1, 0}, Color{10, 20, 30, 40}, nullptr);
    image->putPixel(Point{2, 0}, Color{10, 20, 30, 40}, nullptr);
    RefPtr<Image8Gray> mask(Image8Gray::create(3, 1));
    // The masks select three cases. 100 is below the pixel's largest channel, 200, so it is raised
    // to 200 and the colour is scaled up by it: 200 becomes 255, and 100 and 50 become about a
    // half and a quarter of that. 255 leaves the pixel as it was, alpha included. 0 gives black
    // whatever the colour.
    mask->at(0, 0) = 100;
    mask->at(1, 0) = 255;
    mask->at(2, 0) = 0;
    RefPtr<Image32> straight(image->createRemoveAlphaBlack(mask.get()));
    ASSERT_TRUE(straight);
    EXPECT_EQ(warningsWith(warnings, "Performance issue: unoptimized createRemoveAlphaBlack()"), 1);
    EXPECT_EQ(straight->pixelAt(Point{0, 0}), (Color{255, 128, 64, 255}));
    EXPECT_EQ(mask->at(0, 0), 200);  // raised in place
    EXPECT_EQ(straight->pixelAt(Point{1, 0}), (Color{10, 20, 30, 40}));
    EXPECT_EQ(straight->pixelAt(Point{2, 0}), Color::black);

    // The mask must match the image in size, since it is read pixel by pixel. A smaller one or a
    // null pointer gives no image.
    RefPtr<Image8Gray> small(Image8Gray::create(2, 1));
    EXPECT_EQ(image->createRemoveAlphaBlack(small.get()), nullptr);
    EXPECT_EQ(image->createRemoveAlphaBlack(nullptr), nullptr);
}

// The 37 x 23 source placed at (2, 1) covers {2, 1, 39, 24}, so this clip cuts into it on all four
// sides.
const Rect kDitherClip{5, 3, 33, 22};

TEST(Image, DitherIntoSixteenBitsKeepsTheAverage) {
    WarningCapture warnings;
    // Red 4 is below the 5-bit red step of 8: a plain copy loses it, error
    // diffusion spreads it as a share of pixels at 8.
    RefPtr<Image32> flat(Image32::create(16, 16));
    // Colour channels are listed blue, green, red, alpha, so the 4 is red.
    fillSolid(flat.get(), Color{0, 0, 4, 255});
    RefPtr<Image16> plain(Image16::create(PixelFormat::format565(), Size{16, 16}));
    RefPtr<Image16> dithered(Image16::create(PixelFormat::format565(), Size{16, 16}));
    flat->copyTo(plain.get(), Point{0, 0}, nullptr, nullptr);
    flat->ditherTo(dithered.get(), Point{0, 0}, nullptr, nullptr);
    int plainSum = 0, ditherSum = 0, eights = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            plainSum += plain->pixelAt(Point{x, y}).r;
            const int r = dithered->pixelAt(Point{x, y}).r;
            ditherSum += r;
            eights += r == 8;
            // A pixel may only take one of the two levels around 4. Any other value would mean
            // that the carried error had grown too far.
            ASSERT_TRUE(r == 0 || r == 8);
        }
    EXPECT_EQ(plainSum, 0);
    // An average of 4 needs half of the 256 pixels at 8. The tolerance of 0.25 allows a sum of 960
    // to 1088, thus 120 to 136 such pixels.
    EXPECT_NEAR(ditherSum / 256.0, 4.0, 0.25);
    EXPECT_GT(eights, 100);
}

TEST(Image, DitherFromThirtyTwoBitsMatchesTheGenericPass) {
    WarningCapture warnings;
    // An Image32 into an Image8Pal takes a direct pass; the same pixels in
    // an Image32Masked go through the images' own pixel access. Noise and
    // a palette of 40 colours make the errors spread and cross cells.
    RefPtr<Palette> palette(new Palette);
    std::vector<Color> colors;
    for (uint32_t i = 0; i < 40; ++i) colors.push_back(Color{uint8_t(i * 97), uint8_t(i * 31 + 7), uint8_t(i * 53), 255});
    palette->setColors(colors);
    palette->resize(256);
    RefPtr<Image32> direct(Image32::create(37, 23));
    RefPtr<Image32Masked> masked(Image32Masked::create(PixelFormat::format32(), Size{37, 23}));
    uint32_t seed = 99;
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x) {
            // A fixed seed and unsigned arithmetic, which wraps by definition, give the same noise
            // on each run, so a difference between the two passes can be reproduced.
            seed = seed * 1664525u + 1013904223u;
            const Color c{uint8_t(x * 7 + (seed >> 28)), uint8_t(y * 11 + (seed >> 26)), uint8_t(seed >> 24), 255};
            direct->setWord(x, y, c.word());
            masked->writePixel(Point{x, y}, c);
        }
    // The cast gives both list elements the type const Rect*. With a bare nullptr the element type
    // of the list could not be deduced.
    for (const Rect* clip : {static_cast<const Rect*>(nullptr), &kDitherClip}) {
        RefPtr<Image8Pal> fast(Image8Pal::create(Size{40, 25}, palette.get()));
        RefPtr<Image8Pal> generic(Image8Pal::create(Size{40, 25}, palette.get()));
        direct->ditherTo(fast.get(), Point{2, 1}, nullptr, clip);
        masked->ditherTo(generic.get(), Point{2, 1}, nullptr, clip);
        int differ = 0, used = 0;
        for (int32_t y = 0; y < 25; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                differ += fast->at(x, y) != generic->at(x, y);
                // Two targets left blank would agree as well, so the used pixels are counted too.
                used += fast->at(x, y) != 0;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(used, 300);
    }
}

TEST(Image, DitherHonoursRectanglesAndSerpentineRows) {
    WarningCapture warnings;
    RefPtr<Palette> palette(new Palette);
    palette->setColors({Color::black, Color::white});
    // The appended entries are zero and as dark as black. Black stays the answer because equal
    // distances go to the lower index, and the ASSERT_LE below depends on that.
    palette->resize(256);
    RefPtr<Image32> grey(Image32::create(12, 12));
    fillSolid(grey.get(), Color{128, 128, 128, 255});
    RefPtr<Image8Pal> target(Image8Pal::create(Size{12, 12}, palette.get()));
    const Rect clip{2, 2, 10, 10};
    grey->ditherTo(target.get(), Point{1, 1}, nullptr, &clip);
    EXPECT_EQ(warningsWith(warnings, "findColor"), 0);  // the pass opens a lookup scope
    EXPECT_FALSE(palette->hasLookupCache());
    int whites = 0;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const uint8_t index = target->at(x, y);
            if (!clip.contains(Point{x, y})) {
                ASSERT_EQ(index, 0) << x << "," << y;
                continue;
            }
            ASSERT_LE(index, 1);
            whites += index;
        }
    // Half grey dithers to about half white.
    EXPECT_GE(whites, 28);
    EXPECT_LE(whites, 36);
}

TEST(Image, ToPalettedMakesA256EntryPaletteCopy) {
    WarningCapture warnings;
    RefPtr<Image32> image(Image32::create(4, 1));
    image->putPixel(Point{0, 0}, Color{250, 5, 5, 255}, nullptr);
    image->putPixel(Point{1, 0}, Color{5, 5, 250, 255}, nullptr);
    image->putPixel(Point{2, 0}, Color{250, 250, 250, 255}, nullptr);
    Palette given;
    given.setColors({Color::blue, Color::red, Color::white});
    // Set only to show that the palette of the new image does not take over the tint: it has to
    // come back as white below.
    given.setTint(Vec3::grey);
    RefPtr<Image8Pal> paletted(image->toPaletted(given, false));
    ASSERT_TRUE(paletted);
    Palette* p = paletted->palette();
    ASSERT_NE(p, &given);
    EXPECT_EQ(p->count(), 256u);
    EXPECT_EQ(p->tint(), Vec3::white);
    EXPECT_EQ(p->lookupUsers(), 0);
    EXPECT_EQ(paletted->at(0, 0), 0);
    EXPECT_EQ(paletted->at(1, 0), 1);
    // The last pixel was never drawn, so index 3 is the first appended entry. It reads back as
    // Color{}, not as an opaque black.
    EXPECT_EQ(paletted->at(2, 0), 2);
    // Black matches the zero entries appended after the given colours.
    EXPECT_EQ(paletted->at(3, 0), 3);
    EXPECT_EQ(paletted->pixelAt(Point{3, 0}), Color{});
    EXPECT_EQ(warningsWith(warnings, "findColor"), 0);
}

TEST(Image, GenericGreyscale) {
    WarningCapture warnings;
    RefPtr<Image24> rgb(Image24::create(Size{2, 1}));
    rgb->putPixel(Point{0, 0}, Color::green, nullptr);
    rgb->putPixel(Point{1, 0}, Color{100, 100, 100, 0}, nullptr);
    RefPtr<Image8Gray> grey(rgb->createGrayscale());
    ASSERT_TRUE(grey);
    // Green makes up about 0.71 of the luminance, so full green gives 182 and not a third of 255.
    // A grey pixel must keep its level, which holds only if the weights add up to one.
    EXPECT_EQ(grey->at(0, 0), 182);
    EXPECT_EQ(grey->at(1, 0), 100);
    EXPECT_EQ(warningsWith(warnings, "Performance issue: unoptimized createGrayscale()"), 1);
}

}  // namespace
