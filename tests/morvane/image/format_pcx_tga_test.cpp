// PCX and TGA reading of files laid out as image tools write them, and
// their writers read back unchanged.
#include <gtest/gtest.h>

#include "format_fixtures.h"
#include "image_test_util.h"
#include "morvane/format/format-pcx.h"
#include "morvane/format/format-tga.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"

namespace {

// The first channel differs in every entry, so any mixed-up palette index is noticed.
std::vector<Color> paletteColors() {
    std::vector<Color> colors;
    for (int i = 0; i < 256; ++i) colors.push_back(Color{uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 255});
    return colors;
}

// Runs of equal bytes of several lengths (one over 63), values at and above
// 0xC0, and a run of the padding value 0 at the end of some rows.
std::vector<uint8_t> pcxIndices(int32_t w, int32_t h) {
    // In a row of 131 the first 70 bytes are equal, which needs more than one PCX run, and the
    // rest change from pixel to pixel, such as 70 * 13 % 256 = 142. Odd rows end in two zeros,
    // which must not be mistaken for line padding. Values from 0xC0 up look like run counts in
    // PCX, so even a single one has to be stored as a run.
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) v.push_back(x >= w - 2 && y % 2 ? 0 : x < 70 ? uint8_t(0xC0 + y) : uint8_t((x * 13) % 256));
    return v;
}

// The result is null when the reader refuses the file. The input is gone on return, so the picture
// must not depend on it.
RefPtr<Image> readPcx(const std::string& bytes) {
    MemoryInput mem(bytes);
    PcxFormat pcx;
    return RefPtr<Image>(pcx.read(mem.in()));
}

void expectPcx(Image* image, int32_t w, int32_t h, const std::vector<uint8_t>& indices, const std::vector<Color>& colors) {
    auto* pal = dynamic_cast<Image8Pal*>(image);
    ASSERT_NE(pal, nullptr);
    ASSERT_EQ(image->width(), w);
    ASSERT_EQ(image->height(), h);
    ASSERT_EQ(image->palette()->count(), 256u);
    for (uint32_t i = 0; i < 256; ++i) {
        // The picture always has 256 entries. When the source palette had fewer, the rest are
        // expected to be the default colour made opaque: with 40 colours, that covers entries 40
        // to 255.
        Color c = i < colors.size() ? colors[i] : Color{};
        // PCX stores three bytes for each colour, so alpha is lost and comes back as 255.
        c.a = 255;
        ASSERT_EQ((*image->palette())[i], c) << i;
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) ASSERT_EQ(pal->at(x, y), indices[size_t(y * w + x)]) << x << "," << y;
}

TEST(PcxFormat, ReadsToolWrittenFilesOfOddAndEvenWidth) {
    for (int32_t width : {1, 2, 5, 80, 131}) {
        const std::vector<uint8_t> indices = pcxIndices(width, 4);
        RefPtr<Image> image = readPcx(makePcx(width, 4, indices, paletteColors()));
        ASSERT_TRUE(image) << width;
        expectPcx(image.get(), width, 4, indices, paletteColors());
    }
}

TEST(PcxFormat, WriterOutputReadsBackUnchanged) {
    // A PCX run holds at most 63 pixels, so widths 63, 64 and 65 sit on both sides of the point
    // where a row of equal bytes needs a second run.
    for (int32_t width : {1, 2, 3, 63, 64, 65, 131}) {
        std::vector<Color> colors = paletteColors();
        // The short palette makes the writer fill up the missing entries, and the alpha of 9 shows
        // that it is dropped.
        colors.resize(40);
        colors[2].a = 9;
        RefPtr<Palette> palette(new Palette);
        palette->setColors(colors);
        RefPtr<Image8Pal> source(Image8Pal::create(Size{width, 3}, palette.get()));
        const std::vector<uint8_t> indices = pcxIndices(width, 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < width; ++x) source->row(y)[x] = indices[size_t(y * width + x)];
        MemoryOutput mem;
        const int32_t written = PcxFormat::write(source.get(), mem.out());
        const std::string bytes = mem.bytes();
        ASSERT_EQ(written, int32_t(bytes.size()));
        EXPECT_EQ(bytes[0], 10);
        // The header stores the last column and row, not the size, so both are one less: three
        // rows give 2.
        EXPECT_EQ(get16(bytes, 8), uint32_t(width - 1));
        EXPECT_EQ(get16(bytes, 10), 2u);
        // An odd width gets a padding byte in each line, which the reader has to skip.
        EXPECT_EQ(get16(bytes, 66) % 2, 0u);  // even lines
        // The palette is the last 768 bytes, 256 entries of three, and its mark of 12 stands just
        // before it.
        EXPECT_EQ(bytes[bytes.size() - 769], 12);
        RefPtr<Image> back = readPcx(bytes);
        ASSERT_TRUE(back) << width;
        expectPcx(back.get(), width, 3, indices, colors);
    }
}

TEST(PcxFormat, RefusalsAndTheirReports) {
    const std::vector<uint8_t> indices = pcxIndices(6, 2);
    const std::string good = makePcx(6, 2, indices, paletteColors());
    std::string badMark = good;
    badMark[good.size() - 769] = 11;
    std::string zeroWidth = good;
    // The width is x max - x min + 1. The fixture starts at x min 2, so an x max of 1 gives 1 - 2
    // + 1 = 0.
    zeroWidth[8] = 1;  // x max below x min
    std::string threePlanes = good;
    threePlanes[65] = 3;
    std::string huge = good;
    // The field is little-endian, so x max becomes 0x7FF0 = 32752, and with x min 2 the width is
    // 32751, as in the expected report.
    huge[8] = char(0xF0);
    huge[9] = char(0x7F);
    struct Case {
        const char* what;
        std::string bytes;
        // Null means that the refusal must be silent, which is checked as strictly as a missing
        // report.
        const char* warning;
    } cases[] = {
        {"palette mark", badMark, "pcxFormat::read() - palette confirm was not 12"},
        {"header cut", good.substr(0, 100), nullptr},
        {"palette cut", good.substr(0, good.size() - 5), nullptr},
        {"rows cut", good.substr(0, 131), "pcxFormat::read() - 6 x 2 pixels cannot come from 3 bytes"},
        // Refused counts and sizes say why.
        {"zero width", zeroWidth, "pcxFormat::read() - bad picture size 0 x 2"},
        {"three planes", threePlanes, "pcxFormat::read() - 3 colour planes are not read"},
        {"more pixels than the data holds", huge, "pcxFormat::read() - 32751 x 2 pixels cannot come from"},
    };
    // "rows cut" keeps 131 bytes: the 128-byte header and the three bytes named in its report.
    for (const Case& c : cases) {
        WarningCapture warnings;
        EXPECT_FALSE(readPcx(c.bytes)) << c.what;
        if (c.warning) {
            EXPECT_EQ(warningsWith(warnings, c.warning), 1) << c.what << ": " << warnings.text();
        } else {
            EXPECT_TRUE(warnings.all().empty()) << c.what << ": " << warnings.text();
        }
    }
}

TEST(PcxFormat, WriterTakesOnlyPalettisedImages) {
    RefPtr<Image8Gray> grey(Image8Gray::create(4, 4));
    RefPtr<Image32> rgba(Image32::create(4, 4));
    // The casts give both elements the type Image*, without which the braced list has no common
    // type to loop over.
    for (Image* image : {static_cast<Image*>(grey.get()), static_cast<Image*>(rgba.get())}) {
        WarningCapture warnings;
        MemoryOutput mem;
        EXPECT_EQ(PcxFormat::write(image, mem.out()), 0);
        EXPECT_EQ(warningsWith(warnings, "cannot save non 8bit pcx files"), 1);
        // The kind is checked before any output, so a refusal leaves no partial file behind.
        EXPECT_TRUE(mem.bytes().empty());
    }
}

// The left part of a row is one colour, which suits run packets, and the right part follows the
// pattern. At width 7 the run covers x 0 to 2. The third channel changes with y, so rows in the
// wrong order are caught.
std::vector<Color> tgaPixels(int32_t w, int32_t h) {
    std::vector<Color> v;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            v.push_back(x < w / 2 ? Color{10, 20, uint8_t(30 + y), 40} : patternColor(x, y));
    return v;
}

TEST(TargaFormat, ReadsEveryOrientationDepthAndEncoding) {
    for (bool rle : {false, true}) {
        for (uint8_t depth : {24, 32}) {
            // Bit 0x20 means that rows start at the top and 0x10 that they start at the right. The
            // expected picture is the same for all four, so the reader has to undo each layout.
            for (uint8_t descriptor : {0x00, 0x20, 0x10, 0x30}) {
                SCOPED_TRACE(::testing::Message() << "rle " << rle << " depth " << int(depth) << " descriptor " << int(descriptor));
                TgaPicture s;
                s.width = 7;
                s.height = 5;
                s.depth = depth;
                s.rle = rle;
                // The low four bits of the descriptor give the number of alpha bits, 8 for a
                // 32-bit picture.
                s.descriptor = uint8_t(descriptor | (depth == 32 ? 8 : 0));
                // The ID text lies between the header and the pixels; a reader that did not skip
                // it would shift the whole picture.
                s.id = "made by a test";
                s.pixels = tgaPixels(s.width, s.height);
                MemoryInput mem(makeTga(s));
                TargaFormat tga;
                ASSERT_TRUE(tga.matches(reinterpret_cast<const uint8_t*>(makeTga(s).data())));
                RefPtr<Image> image(tga.read(mem.in()));
                ASSERT_TRUE(image);
                ASSERT_NE(dynamic_cast<Image32*>(image.get()), nullptr);
                for (int32_t y = 0; y < s.height; ++y) {
                    for (int32_t x = 0; x < s.width; ++x) {
                        Color c = s.pixels[size_t(y * s.width + x)];
                        if (depth == 24) c.a = 255;
                        ASSERT_EQ(image->pixelAt(Point{x, y}), c) << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(TargaFormat, WriterOutputReadsBack) {
    RefPtr<Image32> source(Image32::create(5, 3));
    fillPattern(source.get());
    for (bool alpha : {false, true}) {
        MemoryOutput mem;
        const int32_t written = TargaFormat::write(source.get(), mem.out(), alpha);
        const std::string bytes = mem.bytes();
        // The header takes 18 bytes, so 15 pixels make 63 bytes at 24 bits and 78 with alpha.
        ASSERT_EQ(written, int32_t(18 + 5 * 3 * (alpha ? 4 : 3)));
        EXPECT_EQ(bytes[2], 2);
        EXPECT_EQ(uint8_t(bytes[16]), alpha ? 32 : 24);
        // A zero descriptor means bottom row first, so the writer has to turn the rows over for
        // them to come back in place. It also declares no alpha bits at 32 bits, yet the reader
        // must still deliver the alpha.
        EXPECT_EQ(bytes[17], 0);
        MemoryInput in(bytes);
        TargaFormat tga;
        RefPtr<Image> back(tga.read(in.in()));
        ASSERT_TRUE(back);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                Color c = source->pixelAt(Point{x, y});
                if (!alpha) c.a = 255;
                EXPECT_EQ(back->pixelAt(Point{x, y}), c);
            }
        }
    }
}

TEST(TargaFormat, RefusesOtherKindsAndImpossibleSizes) {
    TgaPicture s;
    s.pixels = tgaPixels(s.width, s.height);
    const std::string good = makeTga(s);
    // Each call changes one byte in a fresh copy, so every case differs from the good file in a
    // single place.
    auto patched = [&](size_t at, uint8_t v) {
        std::string b = good;
        b[at] = char(v);
        return b;
    };
    std::string huge = good;
    // Bytes 12 to 15 are width and height, two bytes each, so both become 65535.
    huge[12] = huge[13] = huge[14] = huge[15] = char(0xFF);
    // Other kinds of file are refused silently; refused sizes say why.
    struct Case {
        std::string bytes;
        const char* warning;
    } cases[] = {
        {patched(1, 1), nullptr},
        {patched(2, 1), nullptr},
        {patched(2, 3), nullptr},
        {patched(16, 16), nullptr},
        {patched(16, 8), nullptr},
        {good.substr(0, 17), nullptr},
        {patched(12, 0), "TargaFormat::read() - bad picture size 0 x 3"},
        {huge, "TargaFormat::read() - 65535 x 65535 pixels cannot come from"},
        {good.substr(0, good.size() - 1), "pixels cannot come from"},
        {patched(0, 200), "pixels cannot come from 0 bytes"},  // an ID longer than the file
    };
    // The silent cases change the colour map type (byte 1), the image type (byte 2) or the depth
    // (byte 16), or cut the 18-byte header by one byte. Once the header is accepted, a bad size or
    // too little data has to be reported.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning ? c.warning : "silent");
        WarningCapture warnings;
        MemoryInput mem(c.bytes);
        TargaFormat tga;
        EXPECT_EQ(tga.read(mem.in()), nullptr);
        if (c.warning) {
            EXPECT_TRUE(warnings.saw(c.warning)) << warnings.text();
        } else {
            EXPECT_TRUE(warnings.all().empty());
        }
    }
}

}  // namespace
