// BMP reading (8-bit, RLE8, 24-bit; Windows, long and OS/2 headers) and
// writing, read back by the reader and by an independent parse of the bytes.
#include <gtest/gtest.h>

#include "format_fixtures.h"
#include "image_test_util.h"
#include "morvane/format/format-bmp.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "support/allocation_probe.h"
#include "support/declared_size_file.h"

namespace {

// The multipliers 5 and 11 are odd, so red and green each take 256 different values before they
// repeat, even though they wrap at 256. Entry 1 is (5, 11, 254): a wrong entry or swapped channels
// show up in a comparison.
std::vector<Color> tableOf(int n) {
    std::vector<Color> colors;
    for (int i = 0; i < n; ++i) colors.push_back(Color{uint8_t(i * 5), uint8_t(i * 11), uint8_t(255 - i), 255});
    return colors;
}

// Runs of three equal indices, with the last column shifted by 5: a row of width 5 starts as 0, 0,
// 0, 1, 6. The step of 7 per row exposes rows read in the wrong order. encodeRle8 turns this
// pattern into runs only, so absolute runs need data written by hand.
std::vector<uint8_t> indicesOf(int32_t w, int32_t h, int colors) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) v.push_back(uint8_t((x / 3 + y * 7 + (x == w - 1 ? 5 : 0)) % colors));
    return v;
}

// Pixel (2, 1) is (81, 60, 202). Red depends on both coordinates, green on the row and blue on the
// column, so a shifted row, a flipped picture or swapped channels cannot match.
std::vector<Color> truecolor(int32_t w, int32_t h) {
    std::vector<Color> v;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) v.push_back(Color{uint8_t(x * 40 + y), uint8_t(y * 60), uint8_t(x + 200), 255});
    return v;
}

// The buffer and its stream end with this call, so the returned image has to stand on its own. A
// refused file comes back as an empty pointer.
RefPtr<Image> readBmp(const std::string& bytes) {
    MemoryInput mem(bytes);
    BmpFormat bmp;
    return RefPtr<Image>(bmp.read(mem.in()));
}

// An ASSERT here ends only this helper, and the calling test goes on with its next case. The
// palette must have 256 entries whatever the file stored; those from tableSize on must equal
// Color{}. s.colors needs at least tableSize entries.
void expectIndexed(Image* image, const BmpPicture& s, int tableSize) {
    auto* pal = dynamic_cast<Image8Pal*>(image);
    ASSERT_NE(pal, nullptr);
    ASSERT_EQ(image->width(), s.width);
    ASSERT_EQ(image->height(), s.height);
    ASSERT_EQ(image->palette()->count(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ((*image->palette())[uint32_t(i)], i < tableSize ? s.colors[size_t(i)] : Color{}) << "entry " << i;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            ASSERT_EQ(pal->at(x, y), s.indices[size_t(y) * size_t(s.width) + size_t(x)]) << x << "," << y;
}

TEST(BmpFormat, ReadsEightBitFilesWithEveryHeaderKind) {
    struct Case {
        uint32_t headerSize;
        bool rle8;
        bool topDown;
        int32_t width;
    };
    // The uncompressed widths cover every row padding: 8 needs none, 7 one byte, 6 two, 5 and 9
    // three. Header size 12 has 16-bit dimensions and three-byte table entries; 108 and 124 put
    // filler between the basic fields and the table, which a reader must skip to find the colours.
    const Case cases[] = {{40, false, false, 5}, {40, false, false, 8},  {124, false, false, 7},
                          {108, false, false, 6}, {12, false, false, 9}, {40, true, false, 37},
                          {124, true, false, 11}, {40, false, true, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "header " << c.headerSize << " rle " << c.rle8 << " top-down " << c.topDown);
        BmpPicture s;
        s.width = c.width;
        s.height = 4;
        s.headerSize = c.headerSize;
        s.rle8 = c.rle8;
        s.topDown = c.topDown;
        s.colors = tableOf(256);
        s.indices = indicesOf(s.width, s.height, 256);
        RefPtr<Image> image = readBmp(makeBmp(s));
        ASSERT_TRUE(image);
        expectIndexed(image.get(), s, 256);
    }
}

TEST(BmpFormat, ShortColourTableIsPaddedToTwoHundredFiftySixZeroEntries) {
    BmpPicture s;
    // makeBmp then writes only 16 entries, so the pixels start at 14 + 40 + 64 = 118 instead of
    // 1078. The indices are taken modulo 16 to stay inside the stored table.
    s.colorsUsed = 16;
    s.colors = tableOf(16);
    s.indices = indicesOf(s.width, s.height, 16);
    RefPtr<Image> image = readBmp(makeBmp(s));
    ASSERT_TRUE(image);
    expectIndexed(image.get(), s, 16);
}

TEST(BmpFormat, Rle8DeltaAbsoluteAndClippedRuns) {
    // 6 x 3, bottom row first. Row 2: a run of 3 x 7, an absolute run of
    // three bytes (odd, so padded), end of line. Row 1: delta (2, 0), a run of
    // 9 x 4 that overruns the row and is cut, end of line. Row 0: run 2 x 1,
    // then end of bitmap.
    BmpPicture s;
    s.width = 6;
    s.height = 3;
    s.rle8 = true;
    s.colors = tableOf(256);
    // The lengths are given explicitly because the codes contain zero bytes, at which a plain C
    // string would end.
    s.rleData = std::string("\x03\x07\x00\x03\x01\x02\x03\x00\x00\x00", 10) + std::string("\x00\x02\x02\x00\x09\x04\x00\x00", 8) +
                std::string("\x02\x01\x00\x01", 4);
    RefPtr<Image> image = readBmp(makeBmp(s));
    ASSERT_TRUE(image);
    auto* pal = static_cast<Image8Pal*>(image.get());
    // Top row first, the reverse of the data. Pixels skipped by the delta or by an early end stay
    // 0. Of the run of nine from column 2 four fit, and the other five must not spill into the
    // next row.
    const uint8_t expected[3][6] = {{1, 1, 0, 0, 0, 0}, {0, 0, 4, 4, 4, 4}, {7, 7, 7, 1, 2, 3}};
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(pal->at(x, y), expected[y][x]) << x << "," << y;
}

TEST(BmpFormat, ReadsTwentyFourBitFilesWithRowPadding) {
    // Rows of 3, 6, 9, 12 and 15 bytes need 1, 2, 3, 0 and 1 bytes of padding, so every remainder
    // occurs.
    for (int32_t width : {1, 2, 3, 4, 5}) {
        for (bool topDown : {false, true}) {
            BmpPicture s;
            s.bitCount = 24;
            s.width = width;
            s.height = 3;
            s.topDown = topDown;
            // Pixels are given top row first for both orders; makeBmp alone reorders them, so the
            // same expectation serves both.
            s.pixels = truecolor(width, 3);
            const std::string bytes = makeBmp(s);
            if (width == 3) {
                EXPECT_EQ(bytes.size(), 54u + 3 * 12);  // 9 data bytes and 3 of padding a row
            }
            RefPtr<Image> image = readBmp(bytes);
            ASSERT_TRUE(image) << width;
            ASSERT_NE(dynamic_cast<Image24*>(image.get()), nullptr);
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < width; ++x)
                    ASSERT_EQ(image->pixelAt(Point{x, y}), s.pixels[size_t(y * width + x)]) << width << ": " << x << "," << y;
        }
    }
}

TEST(BmpFormat, RefusesUnsupportedAndImpossibleFilesSilentlyOrWithTheirMessage) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* warning;  // null: no report
    };
    BmpPicture base;
    base.colors = tableOf(256);
    base.indices = indicesOf(base.width, base.height, 256);
    const std::string good = makeBmp(base);
    // Works on a fresh copy of the good file, little-endian, so each case has just one damaged
    // field. patched(22, 30000, 4) stores 0x30, 0x75, 0, 0 as the height.
    auto patched = [&](size_t at, uint32_t value, int bytes) {
        std::string b = good;
        for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = char(value >> (8 * i));
        return b;
    };
    // Offsets follow the 14-byte file header and the 40-byte info header: 10 pixel offset, 14
    // header size, 18 width, 22 height, 26 planes, 28 bits, 30 compression, 46 colour count. The
    // count 0x40000000 times four bytes is 2^32, which would wrap to 0 in 32-bit arithmetic and
    // seem to fit.
    std::vector<Case> cases = {
        {"1 bit", patched(28, 1, 2), nullptr},
        {"4 bits", patched(28, 4, 2), nullptr},
        {"16 bits", patched(28, 16, 2), nullptr},
        {"32 bits", patched(28, 32, 2), nullptr},
        {"two planes", patched(26, 2, 2), nullptr},
        {"compression 2", patched(30, 2, 4), nullptr},
        {"header size 20", patched(14, 20, 4), nullptr},
        {"zero width", patched(18, 0, 4), nullptr},
        {"zero height", patched(22, 0, 4), nullptr},
        {"negative width", patched(18, uint32_t(-5), 4), nullptr},
        // Sizes and counts the file cannot hold say why.
        {"huge size, little data", patched(22, 30000, 4), "the rows of 5 x 30000 pixels lie outside the file"},
        {"pixel offset past the end", patched(10, 1u << 30, 4), "the rows of 5 x 3 pixels lie outside the file"},
        {"colour count past the data", patched(46, 0x40000000, 4), "1073741824 colours do not fit in the"},
        {"file header cut", good.substr(0, 10), "Cannot read bmp header"},
        {"info header cut", good.substr(0, 30), "Cannot read bmp info header"},
    };
    // The core header is 12 bytes including its size field. Only the width follows here, so six
    // bytes are missing.
    std::string os2 = good.substr(0, 14);
    put32(os2, 12);
    put16(os2, 4);
    cases.push_back({"os2 header cut", os2, "Cannot read core os2 bmp header"});
    for (const Case& c : cases) {
        WarningCapture warnings;
        RefPtr<Image> image = readBmp(c.bytes);
        EXPECT_FALSE(image) << c.what;
        if (c.warning) {
            EXPECT_EQ(warningsWith(warnings, c.warning), 1) << c.what << ": " << warnings.text();
        } else {
            // Unsupported kinds must be refused without any report at all, not merely without a
            // particular one.
            EXPECT_TRUE(warnings.all().empty()) << c.what << ": " << warnings.text();
        }
    }
}

TEST(BmpFormat, Rle8PicturesAreBoundedByWhatTheirDataDescribes) {
    // Each row only an end of line, then the end of the bitmap: a blank
    // picture its codes describe row by row.
    BmpPicture blank;
    blank.width = 300;
    blank.height = 10;
    blank.rle8 = true;
    blank.colors = tableOf(256);
    // Ten rows take 22 bytes of codes for 3000 pixels, so a limit based on pixels per byte alone
    // would wrongly refuse this picture.
    for (int32_t y = 0; y < blank.height; ++y) blank.rleData += std::string("\x00\x00", 2);
    blank.rleData += std::string("\x00\x01", 2);
    RefPtr<Image> image = readBmp(makeBmp(blank));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 300);

    // A few kilobytes that declare 16384 x 16384 pixels (256 MB) by ending
    // the bitmap at once.
    BmpPicture huge = blank;
    huge.width = huge.height = 16384;
    // 4000 zero bytes are 2000 end-of-line codes, so the data describes far fewer than the 16384
    // rows declared.
    huge.rleData = std::string(4000, '\0') + std::string("\x00\x01", 2);
    for (bool claimsMore : {false, true}) {
        SCOPED_TRACE(claimsMore ? "a file that claims 2 GiB" : "a file of its own size");
        WarningCapture warnings;
        AllocationProbe probe;
        // The outcome must not depend on the file's claimed length: both rounds expect the message
        // to name 4002 bytes, the size of the RLE data itself.
        BIStream in(new DeclaredSizeFile(makeBmp(huge), claimsMore ? 0x7FFFFFFF : int32_t(makeBmp(huge).size())),
                    Stream::Attach::adopt);
        EXPECT_FALSE(RefPtr<Image>(BmpFormat().read(in)));
        // One MiB leaves ample room for the file of about 5 KB, but not for the 256 MiB picture.
        EXPECT_LT(probe.total(), size_t(1) << 20);
        EXPECT_EQ(warningsWith(warnings, "an RLE8 picture of 16384 x 16384 pixels cannot come from 4002 bytes"), 1)
            << warnings.text();
    }
}

TEST(BmpFormat, UncompressedRowsMustArriveBeforeThePictureIsMade) {
    // A header for 8000 x 8000 pixels and a few rows, in a file that claims
    // 2 GiB: the rows run out long before anything of 64 MB is made.
    for (uint16_t bits : {uint16_t(8), uint16_t(24)}) {
        SCOPED_TRACE(bits);
        BmpPicture small;
        small.width = small.height = 40;
        small.bitCount = bits;
        small.colors = tableOf(256);
        // Both pixel arrays are filled because makeBmp picks one by bit count.
        small.indices.assign(40 * 40, 7);
        small.pixels.assign(40 * 40, Color::red);
        std::string bytes = makeBmp(small);
        // Only width and height change; the data stays that of 40 x 40. Its 1600 bytes at 8 bits,
        // or 4800 at 24, do not fill even one declared row of 8000 or 24000 bytes.
        for (size_t at : {size_t(18), size_t(22)})
            for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(8000 >> (8 * i));
        AllocationProbe probe;
        // With 2 GiB claimed, a check against the file's length passes, so only reading the rows
        // can reveal that they are missing.
        BIStream in(new DeclaredSizeFile(bytes, 0x7FFFFFFF), Stream::Attach::adopt);
        RefPtr<Image> image;
        EXPECT_NO_THROW(image.reset(BmpFormat().read(in)));
        EXPECT_FALSE(image);
        EXPECT_LT(probe.total(), size_t(1) << 20);
    }
}

TEST(BmpFormat, EightBitImageWritesAndReadsBackWithItsPalette) {
    for (int32_t width : {1, 3, 4, 7}) {
        std::vector<Color> colors = tableOf(20);
        colors[3].a = 17;  // alpha is not stored
        RefPtr<Palette> palette(new Palette);
        palette->setColors(colors);
        RefPtr<Image8Pal> source(Image8Pal::create(Size{width, 5}, palette.get()));
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < width; ++x) source->row(y)[x] = uint8_t((x * 3 + y) % 20);

        MemoryOutput mem;
        const int32_t written = BmpFormat::write(source.get(), mem.out());
        const std::string bytes = mem.bytes();
        ASSERT_EQ(written, int32_t(bytes.size()));
        // Rows are rounded up to a multiple of four: widths 1, 3 and 4 give 4, width 7 gives 8.
        const uint32_t padded = (uint32_t(width) + 3) & ~3u;
        // The header as the writer lays it out.
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        // For width 7 this is 8 * 5 + 80 + 54 = 174, the whole file.
        EXPECT_EQ(get32(bytes, 2), padded * 5 + 4 * 20 + 54);
        EXPECT_EQ(get32(bytes, 10), 4u * 20 + 54);
        EXPECT_EQ(get32(bytes, 14), 40u);
        EXPECT_EQ(get16(bytes, 28), 8u);
        EXPECT_EQ(get32(bytes, 38), 2800u);
        EXPECT_EQ(get32(bytes, 42), 2100u);
        // The writer stores the 20 real colours, not 256, so the pixel data begins at 54 + 80 =
        // 134.
        EXPECT_EQ(get32(bytes, 46), 20u);
        EXPECT_EQ(bytes.size(), 54u + 80u + padded * 5);
        // Bottom row first in the data.
        EXPECT_EQ(uint8_t(bytes[134]), source->row(4)[0]);

        RefPtr<Image> back = readBmp(bytes);
        ASSERT_TRUE(back);
        auto* pal = dynamic_cast<Image8Pal*>(back.get());
        ASSERT_NE(pal, nullptr);
        // The reader fills the table up to 256 entries, and stored colours come back opaque: entry
        // 3 went in with alpha 17 and returns with 255.
        for (uint32_t i = 0; i < 256; ++i) {
            Color expected = i < 20 ? colors[i] : Color{};
            if (i < 20) expected.a = 255;
            EXPECT_EQ((*back->palette())[i], expected) << i;
        }
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < width; ++x) ASSERT_EQ(pal->at(x, y), source->row(y)[x]);
    }
}

TEST(BmpFormat, OtherImagesWriteTwentyFourBits) {
    RefPtr<Image32> rgba(Image32::create(3, 2));
    fillPattern(rgba.get());
    RefPtr<Image8Gray> grey(Image8Gray::create(5, 2));
    fillPattern(grey.get());
    // The casts give both list elements the one type the loop needs.
    for (Image* source : {static_cast<Image*>(rgba.get()), static_cast<Image*>(grey.get())}) {
        MemoryOutput mem;
        const int32_t written = BmpFormat::write(source, mem.out());
        const std::string bytes = mem.bytes();
        // Three bytes a pixel, rounded up to four: 9 becomes 12 for the colour picture and 15
        // becomes 16 for the grey one, so the files are 78 and 86 bytes.
        const uint32_t padded = (3 * uint32_t(source->width()) + 3) & ~3u;
        ASSERT_EQ(written, int32_t(54 + padded * 2));
        EXPECT_EQ(get16(bytes, 28), 24u);
        EXPECT_EQ(get32(bytes, 10), 54u);
        EXPECT_EQ(get32(bytes, 46), 0u);
        RefPtr<Image> back = readBmp(bytes);
        ASSERT_TRUE(back);
        ASSERT_NE(dynamic_cast<Image24*>(back.get()), nullptr);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < source->width(); ++x) {
                // The format keeps no alpha here, so the source colour is compared as opaque.
                Color c = source->pixelAt(Point{x, y});
                c.a = 255;
                EXPECT_EQ(back->pixelAt(Point{x, y}), c);
                // The bytes themselves: blue, green, red, bottom row first.
                const size_t at = 54 + (1 - size_t(y)) * padded + 3 * size_t(x);
                // Checked apart from the reader, since a mistake shared by reader and writer would
                // cancel out. Pixel (1, 0) of the 3-wide picture lies at 54 + 12 + 3 = 69.
                EXPECT_EQ(uint8_t(bytes[at]), c.b);
                EXPECT_EQ(uint8_t(bytes[at + 2]), c.r);
            }
        }
    }
}

TEST(BmpFormat, WriterRefusesWhatItCannotWrite) {
    SurfaceImage* lost = SurfaceImage::make(4, 4);
    lost->lockable = false;
    // The holder keeps the image alive while the raw pointer is still used below.
    RefPtr<Image> holder(lost);
    MemoryOutput mem;
    EXPECT_EQ(BmpFormat::write(lost, mem.out()), 0);
    EXPECT_EQ(BmpFormat::write(nullptr, mem.out()), 0);
    // Both calls share one output, so this shows that neither left part of a header behind before
    // returning 0.
    EXPECT_TRUE(mem.bytes().empty());
}

}  // namespace
