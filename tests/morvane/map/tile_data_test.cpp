/*
 * Checks how a set of tile pictures with one shared palette is read, written and held. A record is
 * a tag, a version, a picture count, each picture followed by its offset, and last the palette
 * that all pictures then share. Reading is all or nothing: a bad record fails the stream, warns,
 * and leaves the object with the pictures and palette it had. Reference counts are compared
 * throughout, because the data, its pictures and the caller can all hold the same palette.
 */
#include <gtest/gtest.h>

#include "map_test_util.h"
#include "support/allocation_probe.h"
#include "support/declared_size_file.h"
#include "support/lying_archive.h"
#include "support/warning_capture.h"
#include "morvane/image/palette.h"
#include "morvane/map/tile.h"

#include "morvane/image/image_zar.h"

namespace {

using maptest::Bytes;

// The palette record: count, then blue, green, red, alpha per entry.
Bytes& paletteRecord(Bytes& b, std::initializer_list<uint32_t> colours) {
    // The lowest byte of a colour is blue: 0xFF112233 stands for Color{0x33, 0x22, 0x11, 0xFF}.
    b.i32(int32_t(colours.size()));
    for (uint32_t c : colours) b.i32(int32_t(c));
    return b;
}

RefPtr<Palette> makePalette(std::vector<Color> colours) {
    RefPtr<Palette> p(new Palette);
    p->setColors(std::move(colours));
    return p;
}

TEST(TileData, EmptyRecordLeavesPaletteUnreadAndDataAsItWas) {
    Bytes b;
    b.header("<tiledata>", 1).i32(0);
    const int32_t recordEnd = int32_t(b.data.size());
    // These bytes follow a count of zero. Reading must stop before them and keep the palette
    // already set.
    paletteRecord(b, {0xFF112233});

    RefPtr<Palette> old = makePalette({Color{1, 2, 3, 4}});
    RefPtr<TileData> data(new TileData);
    data->setPalette(old.get());
    BIStream in = maptest::inputOf(b);
    data->read(in);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.tell(), recordEnd);
    EXPECT_TRUE(data->images.empty());
    EXPECT_EQ(data->palette, old.get());
    // One reference is the local holder's and the other was taken by setPalette().
    EXPECT_EQ(old->refCount(), 2);
    EXPECT_EQ(data->memoryUsage(), 0u);
}

TEST(TileData, BadRecordsWarnFailAndLeaveTheData) {
    Bytes wrongTag;
    wrongTag.header("<tile>", 1).i32(0);
    Bytes wrongVersion;
    wrongVersion.header("<tiledata>", 2).i32(0);
    Bytes noCount;
    noCount.header("<tiledata>", 1).u8({1, 0});
    // A count far beyond what the bytes left can hold is refused before
    // anything is allocated.
    Bytes hugeCount;
    // -1 is 4294967295 when taken as unsigned, while only 32 bytes follow it.
    hugeCount.header("<tiledata>", 1).i32(-1).i32s({0, 0, 0, 0, 0, 0, 0, 0});
    Bytes badPicture;
    badPicture.header("<tiledata>", 1).i32(1).header("<zor>", 4).i32s({0, 0, 0, 0, 0, 0, 0, 0});
    // Every case ends in the same warning, whether the tag, the version, the count or a nested
    // picture is at fault, and none may replace the palette set beforehand.
    for (const Bytes* c : {&wrongTag, &wrongVersion, &noCount, &hugeCount, &badPicture}) {
        WarningCapture warnings;
        RefPtr<Palette> old = makePalette({Color{1, 2, 3, 4}});
        RefPtr<TileData> data(new TileData);
        data->setPalette(old.get());
        BIStream in = maptest::inputOf(*c);
        data->read(in);
        EXPECT_TRUE(in.fail());
        EXPECT_TRUE(warnings.saw("warning: Unknown tiledata file type"));
        EXPECT_TRUE(data->images.empty());
        EXPECT_EQ(data->palette, old.get());
    }
}

TEST(TileData, ASizeThatIsOnlyDeclaredIsNeverAnAllocation) {
    // A count as large as 2 GiB of bytes left would allow, then a few bytes.
    Bytes b;
    // The count is 74051158, with 40 filler bytes behind it. Even one byte reserved per picture
    // would pass the 4 MiB limit checked below many times over.
    b.header("<tiledata>", 1).i32((0x7FFFFFFF - 64) / 29).data += std::string(40, '\x11');
    RefPtr<TileData> data(new TileData);
    for (bool lyingMember : {false, true}) {
        SCOPED_TRACE(lyingMember ? "archive member" : "2 GiB file");
        LyingArchive archive(b.data, uint32_t(b.data.size()) + 1000);
        // Against a declared 2 GiB the count looks plausible, so the read has to find out from the
        // data itself that it ends early.
        File* file = lyingMember ? archive.open() : new DeclaredSizeFile(b.data, 0x7FFFFFFF);
        ASSERT_NE(file, nullptr);
        WarningCapture warnings;
        AllocationProbe probe;
        BIStream in(file, Stream::Attach::adopt);
        EXPECT_NO_THROW(data->read(in));
        EXPECT_TRUE(in.fail());
        EXPECT_TRUE(data->images.empty());
        EXPECT_LT(probe.total(), size_t(4) << 20);
        EXPECT_TRUE(warnings.saw("Unknown tiledata file type")) << warnings.text();
    }
}

TEST(TileData, WritesCountAndPaletteWithoutPictures) {
    RefPtr<TileData> data(new TileData);
    maptest::Output none;
    data->write(none.out);
    Bytes expected;
    // The second zero is the palette's count: a missing palette is written as an empty one, not
    // left out.
    expected.header("<tiledata>", 1).i32(0).i32(0);
    EXPECT_EQ(none.bytes(), expected.data);

    RefPtr<Palette> p = makePalette({Color{0x33, 0x22, 0x11, 0xFF}, Color{0, 0, 0, 0}});
    data->setPalette(p.get());
    maptest::Output with;
    data->write(with.out);
    Bytes expected2;
    // The palette is written even with no pictures, although read() stops after a zero count.
    expected2.header("<tiledata>", 1).i32(0);
    paletteRecord(expected2, {0xFF112233, 0});
    EXPECT_EQ(with.bytes(), expected2.data);
    data->clear();
    EXPECT_EQ(data->palette, nullptr);
    EXPECT_EQ(p->refCount(), 1);
}

// A version 4 "<zar>" record of w x 1 opaque pixels with its own palette.
Bytes& zarRecord(Bytes& b, int32_t w, std::initializer_list<uint32_t> colours) {
    // Width w and height 1. The caller's colours become the picture's own palette, separate from
    // the shared one at the end of the tile data.
    b.header("<zar>", 4).i32s({w, 1}).u8({1});
    paletteRecord(b, colours);
    b.u8({0}); // shadow index
    // The size covers one run byte and w pixel indexes. For w = 5 that is 6, the run byte is (5 <<
    // 2) | 1 = 21, and with two colours the indexes are 0 1 0 1 0. The run byte fits in 8 bits up
    // to w = 63.
    b.i32(1 + w).u8({(w << 2) | 1});
    for (int32_t i = 0; i < w; ++i) b.u8({i % int32_t(colours.size())});
    return b;
}

TEST(TileData, RoundTripsPicturesOffsetsAndSharedPalette) {
    // Both pictures and the shared palette use the same colours. The pictures point to the shared
    // palette after reading, so the output could not match the input otherwise.
    const auto colours = {0xFF0000FFu, 0xFF00FF00u};
    Bytes b;
    b.header("<tiledata>", 1).i32(2);
    zarRecord(b, 2, colours).i32s({-3, 7});
    zarRecord(b, 5, colours).i32s({10, -20});
    paletteRecord(b, colours);

    RefPtr<TileData> data(new TileData);
    BIStream in = maptest::inputOf(b);
    data->read(in);
    ASSERT_TRUE(in.good());
    ASSERT_EQ(data->images.size(), 2u);
    EXPECT_EQ(data->images[0]->width(), 2);
    EXPECT_EQ(data->images[1]->width(), 5);
    EXPECT_EQ(data->offsets, (std::vector<Point>{{-3, 7}, {10, -20}}));
    ASSERT_NE(data->palette, nullptr);
    EXPECT_EQ(data->palette->count(), 2u);
    for (ImageZAR* image : data->images) EXPECT_EQ(image->palette(), data->palette);
    // Held once by the data and once by each picture.
    EXPECT_EQ(data->palette->refCount(), 3);
    // Only the pictures count; the shared palette and the offsets add nothing.
    EXPECT_EQ(data->memoryUsage(), data->images[0]->memoryUsage() + data->images[1]->memoryUsage());

    maptest::Output out;
    data->write(out.out);
    EXPECT_TRUE(out.out.good());
    EXPECT_EQ(out.bytes(), b.data);

    // A record cut inside its palette fails and keeps the pictures read before.
    Bytes cut{b.data.substr(0, b.data.size() - 2)};
    WarningCapture warnings;
    BIStream again = maptest::inputOf(cut);
    RefPtr<TileData> other(new TileData);
    other->read(again);
    EXPECT_TRUE(again.fail());
    EXPECT_TRUE(warnings.saw("warning: Unknown tiledata file type"));
    EXPECT_TRUE(other->images.empty());
    // The stream has already failed here, and data still holds its two pictures from the first
    // read.
    data->read(again);
    EXPECT_EQ(data->images.size(), 2u);
}

TEST(TileData, SinglePictureTakesItsPalette) {
    Bytes b;
    zarRecord(b, 3, {0xFF0000FFu});
    RefPtr<ImageZAR> zar(new ImageZAR());
    BIStream in = maptest::inputOf(b);
    zar->read(in);
    ASSERT_TRUE(in.good());
    // No reference is taken, so this pointer is compared only before setPalette() replaces the
    // palette.
    Palette* own = zar->palette();
    RefPtr<TileData> data(new TileData(zar.get(), Point{4, 5}));
    EXPECT_EQ(data->images.size(), 1u);
    EXPECT_EQ(data->offsets[0], (Point{4, 5}));
    EXPECT_EQ(data->palette, own);
    EXPECT_EQ(zar->refCount(), 2);

    RefPtr<Palette> other = makePalette({Color{9, 9, 9, 255}});
    data->setPalette(other.get());
    EXPECT_EQ(zar->palette(), other.get());
    // clear() lets go of the picture and the palette but does not take the palette away from the
    // picture.
    data->clear();
    EXPECT_EQ(zar->refCount(), 1);
    EXPECT_EQ(other->refCount(), 2); // this holder and the picture
}

} // namespace
