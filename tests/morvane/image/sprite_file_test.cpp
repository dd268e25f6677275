// The sprite file: "<sprite>" version 4 with its "<spranim>" and
// "<spranim_img>" records, written and read back, and bad files.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/morvane/image/image_test_util.h"
#include "tests/morvane/image/sprite_test_util.h"

using namespace sprite_test;
using zar_test::putU32;

namespace {

// Low byte first: `char(v)` keeps the low eight bits and the shift brings down the high ones.
// `uint16_t(-7)` is 0xFFF9 and goes out as F9 FF.
void putU16(std::string& s, uint16_t v) {
    s.push_back(char(v));
    s.push_back(char(v >> 8));
}

// Copies the bit pattern instead of converting the value; a cast to an integer would turn 0.5 into
// 0.
void putF32(std::string& s, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32(s, v);
}

// The length goes in front and no terminator follows, so an empty string is a zero count alone.
void putString(std::string& s, const std::string& text) {
    putU32(s, uint32_t(text.size()));
    s += text;
}

// The version is decimal text between two zero bytes, not a binary number. After the eight
// characters of "<sprite>" and a zero byte, its digit therefore sits at offset 9, the byte the
// version test overwrites.
void putTag(std::string& s, const char* tag, int version) {
    s += tag;
    s.push_back('\0');
    s += std::to_string(version);
    s.push_back('\0');
}

// The order left, top, right, bottom is part of the format. Negative edges go out as their two's
// complement bits.
void putRect(std::string& s, const Rect& r) {
    for (int32_t v : {r.left, r.top, r.right, r.bottom}) putU32(s, uint32_t(v));
}

// Colours are stored blue, green, red, alpha, after a count of colours rather than of bytes.
void putPalette(std::string& s, const std::vector<Color>& colors) {
    putU32(s, uint32_t(colors.size()));
    for (const Color& c : colors) s += {char(c.b), char(c.g), char(c.r), char(c.a)};
}

// Offsets of the counts in the file tinyFile() builds, for the tests that
// corrupt them.
struct TinyLayout {
    size_t sequenceCount = 0;
    size_t stepCount = 0;
    size_t setCount = 0;
    size_t frameCount = 0;
    size_t directionCount = 0;
    // Where the "<spranim_img>" tag starts. The set's record stores this same position, so a
    // reader can seek straight to the images.
    size_t imageBlock = 0;
    size_t firstPaletteCount = 0;
    // The run byte count inside the ZAR record of the single filled layer.
    size_t runCount = 0;
};

// A sprite of one sequence and one set of one frame seen from one
// direction, with one "skin" layer image of 2 x 1 opaque pixels of index 1,
// assembled field by field as the format lays it out.
std::string tinyFile(TinyLayout* layout = nullptr) {
    TinyLayout l;
    std::string s;
    putTag(s, "<sprite>", 4);
    s += {char(3), char(4), char(5)};
    putU32(s, uint32_t(10));
    putU32(s, uint32_t(-20));
    putU16(s, uint16_t(-7));
    s.push_back(char(42));
    l.sequenceCount = s.size();
    putU32(s, 1);
    l.stepCount = s.size();
    putU32(s, 2);
    // The two steps, 0 and -3, are signed 16-bit numbers. One float per step follows them without
    // a count of its own, so the step count governs both lists.
    putU16(s, 0);
    putU16(s, uint16_t(-3));
    putF32(s, 0.5f);
    putF32(s, 2.0f);
    putString(s, "default");
    putU16(s, 0);
    l.setCount = s.size();
    putU32(s, 1);
    putTag(s, "<spranim>", 1);
    // The image block's position is not known until the geometry after this field has been laid
    // out, so zero holds the place and the loop below fills it in.
    const size_t offsetAt = s.size();
    putU32(s, 0);
    putString(s, "stand");
    l.frameCount = s.size();
    putU32(s, 1);
    l.directionCount = s.size();
    putU32(s, 1);
    putRect(s, Rect{-4, -9, 5, 1});
    l.imageBlock = s.size();
    const uint32_t block = uint32_t(s.size());
    // Low byte first, over the four placeholder bytes. In this file the block starts at offset
    // 111, so the bytes become 6F 00 00 00.
    for (int i = 0; i < 4; ++i) s[offsetAt + i] = char(block >> (8 * i));
    putTag(s, "<spranim_img>", 1);
    l.firstPaletteCount = s.size();
    // The palettes of all four layers come before the layers, including those of layers that hold
    // no image.
    for (int32_t layer = 0; layer < 4; ++layer) putPalette(s, {layerColor(layer, 0), layerColor(layer, 1)});
    for (int32_t layer = 0; layer < 4; ++layer) {
        if (layer != 1) {
            // An absent layer is this single zero byte; no position and no image record follow it.
            s.push_back(0);
            continue;
        }
        s.push_back(1);
        // The layer's position, x = 1 and y = 2, stands between the flag byte and the image
        // record.
        putU32(s, 1);
        putU32(s, 2);
        // The record carries no palette, since the block already holds the layer's. Run byte 0x09
        // is 2 << 2 | 1: two opaque pixels, followed by their indices 1 and 1.
        std::string zar = zar_test::record(4, 2, 1, nullptr, 0, {0x09, 1, 1});
        // The record ends with a four-byte count and the three run bytes, so the count starts
        // seven bytes before its end. This has to be computed before the record is appended, while
        // `s.size()` is still the record's start.
        l.runCount = s.size() + zar.size() - 3 - 4;
        s += zar;
    }
    if (layout) *layout = l;
    return s;
}

// Works on its own copy, so the caller's string stays good for the next case and calls can be
// nested to patch two fields. The four bytes from `at` on must lie inside the string.
std::string patched(std::string s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
    return s;
}

// Builds through the setters the sprite that `tinyFile()` spells out in bytes, then compares whole
// files. A change to field order or width on the writing side shows up here even if the reader was
// changed to match.
TEST(SpriteFile, WritesTheRecordsFieldByField) {
    RefPtr<Sprite> sprite(new Sprite("tiny"));
    sprite->setBound(3, 4, 5);
    sprite->setOrigin(Point{10, -20});
    sprite->setValue16(-7);
    sprite->setValue8(42);
    sprite->setStep("default", 0, 0, 0);
    sprite->setStep("default", 1, -3, 0);
    sprite->setValue(0, 0, 0.5f);
    sprite->setValue(0, 1, 2.0f);
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    set->setName("stand");
    set->setFrameCount(1, 1);
    set->frame(0, 0)->extents = Rect{-4, -9, 5, 1};
    for (int32_t layer = 0; layer < 4; ++layer) set->palette(layer)->setColors({layerColor(layer, 0), layerColor(layer, 1)});
    RefPtr<ImageZAR> image = layerImage(2, 1, 1);
    putLayer(set.get(), 0, 0, 1, image.get(), 1, 2);
    sprite->appendAnimationSet(set.get());

    bool ok = false;
    const std::string bytes = writeSprite(sprite.get(), &ok);
    EXPECT_TRUE(ok);
    TinyLayout layout;
    EXPECT_EQ(bytes, tinyFile(&layout));
    // Writing also changes the set: it now remembers where its image block went.
    EXPECT_EQ(set->imageOffset(), layout.imageBlock);
    // The palette went back to the image after its record was written.
    EXPECT_EQ(image->palette(), set->palette(1));
}

// Reads without the images first, then does by hand what a later load needs: the offset kept in
// the set, an empty copy to fill, and a seek.
TEST(SpriteFile, ReadsTheGeometryAndLeavesTheImagesForLater) {
    RefPtr<Sprite> sprite(new Sprite("tiny"));
    ASSERT_TRUE(readSprite(sprite.get(), tinyFile(), false));
    EXPECT_EQ(sprite->bound()[0], 3);
    EXPECT_EQ(sprite->bound()[2], 5);
    EXPECT_EQ(sprite->origin(), (Point{10, -20}));
    EXPECT_EQ(sprite->value16(), -7);
    EXPECT_EQ(sprite->value8(), 42);
    ASSERT_EQ(sprite->animationCount(), 1);
    const AnimationRecord& r = sprite->getAnimation(0);
    EXPECT_EQ(r.name, "default");
    EXPECT_EQ(r.steps, (std::vector<int16_t>{0, -3}));
    EXPECT_EQ(r.values, (std::vector<float>{0.5f, 2.0f}));
    ASSERT_EQ(sprite->animationSetCount(), 1);
    SpriteAnimation* set = sprite->animationSet(0);
    EXPECT_EQ(set->name(), "stand");
    EXPECT_EQ(set->frameCount(), 1);
    EXPECT_EQ(sprite->directionCount(0), 1);
    EXPECT_EQ(set->frame(0, 0)->extents, (Rect{-4, -9, 5, 1}));
    EXPECT_EQ(set->frame(0, 0)->layers[1].image, nullptr);
    EXPECT_EQ(set->cacheSlot(), 0u);
    EXPECT_EQ(set->memoryUsage(), uint32_t(sizeof(SpriteAnimation)));

    // What a sprite cache does later: seek to the block and read the images
    // into an empty copy of the set.
    TinyLayout l;
    const std::string bytes = tinyFile(&l);
    EXPECT_EQ(set->imageOffset(), l.imageBlock);
    // The copy gets the frames with their extents but neither the name nor the offset, as the next
    // checks show.
    RefPtr<SpriteAnimation> copy(set->build());
    EXPECT_TRUE(copy->name().isEmpty());
    EXPECT_EQ(copy->imageOffset(), 0u);
    EXPECT_EQ(copy->frame(0, 0)->extents, (Rect{-4, -9, 5, 1}));
    RefPtr<RamFile> file(new RamFile);
    file->open(bytes.data(), int32_t(bytes.size()));
    BIStream in(file.get());
    // The offset has to come from the original set, because the copy's own is 0.
    in.seek(int32_t(set->imageOffset()));
    copy->readImages(in);
    ASSERT_FALSE(in.fail());
    const SpriteLayer& skin = copy->frame(0, 0)->layers[1];
    ASSERT_NE(skin.image, nullptr);
    EXPECT_EQ(skin.x, 1);
    EXPECT_EQ(skin.y, 2);
    EXPECT_EQ(skin.image->width(), 2);
    // The image must use the palette of the set it was read into, not that of the set the copy was
    // built from.
    EXPECT_EQ(skin.image->palette(), copy->palette(1));
    EXPECT_EQ(skin.image->shadowIndex(), 0);
    // Pixel (1, 0) has index 1, which in layer 1's palette is blue 41, green 170, red 70.
    EXPECT_EQ(skin.image->pixelAt(Point{1, 0}), layerColor(1, 1));
    for (int32_t layer : {0, 2, 3}) EXPECT_EQ(copy->frame(0, 0)->layers[layer].image, nullptr);
}

TEST(SpriteFile, RoundTripIsByteForByte) {
    RefPtr<Sprite> original = sampleSprite();
    bool ok = false;
    const std::string first = writeSprite(original.get(), &ok);
    ASSERT_TRUE(ok);

    RefPtr<Sprite> again(new Sprite("guard.spr"));
    ASSERT_TRUE(readSprite(again.get(), first, true));
    EXPECT_EQ(again->animationCount(), 2);
    ASSERT_EQ(again->animationSetCount(), 3);
    EXPECT_EQ(again->animationSetName(0), "stand");
    EXPECT_EQ(again->animationSetName(2), "empty");
    EXPECT_EQ(again->frameCount(2), 0);
    // Comparing the bytes again covers fields that are not checked one by one here.
    EXPECT_EQ(writeSprite(again.get()), first);

    // Every layer image is back, each on its set's palette of its layer.
    for (int32_t s = 0; s < 2; ++s) {
        SpriteAnimation* a = original->animationSet(s);
        SpriteAnimation* b = again->animationSet(s);
        ASSERT_EQ(a->frameCount(), b->frameCount());
        ASSERT_EQ(a->directionCount(), b->directionCount());
        for (int32_t f = 0; f < a->frameCount(); ++f)
            for (int32_t d = 0; d < a->directionCount(); ++d)
                for (int32_t layer = 0; layer < 4; ++layer) {
                    const SpriteLayer& x = a->frame(f, d)->layers[layer];
                    const SpriteLayer& y = b->frame(f, d)->layers[layer];
                    // Has to stop the test on a mismatch: the lines below check one of the two
                    // images for null and then use both.
                    ASSERT_EQ(x.image == nullptr, y.image == nullptr) << s << f << d << layer;
                    if (!x.image) continue;
                    EXPECT_EQ(y.image->palette(), b->palette(layer));
                    EXPECT_EQ(x.image->runData(), y.image->runData());
                    EXPECT_EQ(x.image->size(), y.image->size());
                    EXPECT_EQ(x.x, y.x);
                    EXPECT_EQ(x.y, y.y);
                }
    }
}

TEST(SpriteFile, WritingTwiceGivesTheSameBytes) {
    // The second write starts from the offsets the first one stored.
    RefPtr<Sprite> sprite = sampleSprite();
    const std::string first = writeSprite(sprite.get());
    EXPECT_EQ(writeSprite(sprite.get()), first);
}

// With a frame count of 0 the record ends at that count. The offset field is 0 because the set is
// written on its own, with no image block behind it.
TEST(SpriteFile, ASetWithoutFramesHasNoDirectionCount) {
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    set->setName("x");
    RefPtr<StringFile> file(new StringFile);
    BOStream out(file.get());
    set->write(out);
    std::string expected;
    putTag(expected, "<spranim>", 1);
    putU32(expected, 0);
    putString(expected, "x");
    putU32(expected, 0);
    EXPECT_EQ(std::string(file->str().data(), file->str().length()), expected);
}

TEST(SpriteFile, EmptyRectanglesAreZeroedOnWriteAndInvertedOnesKeptOnRead) {
    RefPtr<Sprite> sprite(new Sprite("s"));
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    set->setFrameCount(1, 2);
    // Left and right are both 5, so the rectangle has no width and counts as empty although its
    // height is 4.
    set->frame(0, 0)->extents = Rect{5, 5, 5, 9};
    set->frame(0, 1)->extents = Rect{1, 2, 3, 4};
    sprite->appendAnimationSet(set.get());
    std::string bytes = writeSprite(sprite.get());
    // The zeroing happens in the set itself and not just in the bytes, so writing changes the
    // caller's object.
    EXPECT_EQ(set->frame(0, 0)->extents, Rect{});

    RefPtr<Sprite> back(new Sprite("s"));
    WarningCapture warnings;
    ASSERT_TRUE(readSprite(back.get(), bytes, true));
    EXPECT_EQ(back->animationSet(0)->frame(0, 0)->extents, Rect{});
    EXPECT_EQ(back->animationSet(0)->frame(0, 1)->extents, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(warnings.count(), 0u);

    // An inverted rectangle in a file is reported and kept as it is.
    const size_t at = bytes.find(std::string("\x01\0\0\0\x02\0\0\0\x03\0\0\0\x04\0\0\0", 16));
    ASSERT_NE(at, std::string::npos);
    // Left becomes 10 and, eight bytes further on, right becomes 4, which gives {10, 2, 4, 4} with
    // right before left.
    bytes = patched(patched(bytes, at, 10), at + 8, 4);
    ASSERT_TRUE(readSprite(back.get(), bytes, true));
    EXPECT_EQ(back->animationSet(0)->frame(0, 1)->extents, (Rect{10, 2, 4, 4}));
    ASSERT_EQ(warnings.count(), 1u);
    // The number in parentheses is part of the match, so the same warning reported with another
    // number fails here.
    EXPECT_NE(warnings.all()[0].find("sprite_data(73): warning: Sprite with bad screen extents"), std::string::npos);
}

TEST(SpriteFile, OnlyVersionFourOfTheSpriteRecordIsRead) {
    for (int version : {3, 5}) {
        std::string bytes = tinyFile();
        bytes[9] = char('0' + version);
        RefPtr<Sprite> sprite(new Sprite("s"));
        // A good read first fills the sprite; the empty counts below then show that the refused
        // read cleared it and did not merely leave it empty.
        ASSERT_TRUE(readSprite(sprite.get(), tinyFile(), false));
        EXPECT_FALSE(readSprite(sprite.get(), bytes, false)) << version;
        EXPECT_EQ(sprite->animationCount(), 0);
        EXPECT_EQ(sprite->animationSetCount(), 0);
    }
    // The animation records have their own tags and versions.
    for (const char* from : {"<spranim>", "<spranim_img>"}) {
        std::string bytes = tinyFile();
        // The closing bracket in the search text keeps "<spranim>" from matching "<spranim_img>".
        // The version digit follows the tag and its zero byte, hence the + 1 below.
        const size_t at = bytes.find(std::string(from) + '\0' + '1');
        bytes[at + std::strlen(from) + 1] = '2';
        RefPtr<Sprite> sprite(new Sprite("s"));
        // The images have to be read as well, or the tag of the image block would not be reached.
        EXPECT_FALSE(readSprite(sprite.get(), bytes, true)) << from;
    }
}

// Every proper prefix must fail and leave no sets. The unsized pass matters because there a count
// cannot be checked against the data left, so the failure has to come from running out of bytes.
TEST(SpriteFile, TruncatedFilesFailAtEveryLength) {
    const std::string full = writeSprite(sampleSprite().get());
    RefPtr<Sprite> sprite(new Sprite("s"));
    WarningCapture warnings;
    for (bool sized : {true, false}) {
        for (size_t n = 0; n < full.size(); ++n) {
            ASSERT_FALSE(readSprite(sprite.get(), full.substr(0, n), true, sized)) << n;
            ASSERT_EQ(sprite->animationSetCount(), 0) << n;
        }
        // The same sprite object must still read the whole file after all those failures.
        ASSERT_TRUE(readSprite(sprite.get(), full, true, sized));
    }
}

TEST(SpriteFile, CorruptedBytesNeverCrash) {
    // Every byte in turn set to values that make counts, lengths and run
    // bytes absurd; whatever reads must keep its frames whole.
    const std::string full = writeSprite(sampleSprite().get());
    RefPtr<Sprite> sprite(new Sprite("s"));
    WarningCapture warnings;
    for (bool sized : {true, false}) {
        for (size_t i = 0; i < full.size(); ++i) {
            // 0xFF and 0x80 make counts huge or negative when they land in a top byte, while
            // flipping the lowest bit gives near misses such as a count of 3 for 2.
            for (uint8_t v : {uint8_t(0xFF), uint8_t(0x80), uint8_t(full[i] ^ 0x01)}) {
                std::string bytes = full;
                bytes[i] = char(v);
                // Refusing the file is a good outcome; the checks below are for those that are
                // still accepted.
                if (!readSprite(sprite.get(), bytes, true, sized)) continue;
                for (int32_t s = 0; s < sprite->animationSetCount(); ++s) {
                    SpriteAnimation* a = sprite->animationSet(s);
                    for (int32_t f = 0; f < a->frameCount(); ++f)
                        ASSERT_NE(a->frame(f, a->directionCount() - 1), nullptr) << i;
                }
            }
        }
    }
}

TEST(SpriteFile, CountsTheDataCannotHoldAreRefusedBeforeAllocating) {
    TinyLayout l;
    const std::string good = tinyFile(&l);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"sequences", l.sequenceCount, 0xFFFFFFFFu},
        {"steps", l.stepCount, 0x7FFFFFFFu},
        {"sets", l.setCount, 0xFFFFFFFFu},
        {"frames", l.frameCount, 0xFFFFFFFFu},
        {"frames without directions", l.frameCount, SpriteAnimation::maxFrames + 1},
        {"directions", l.directionCount, 0xFFFFFFFFu},
        {"palette colours", l.firstPaletteCount, 0xFFFFFFFFu},
        {"run bytes", l.runCount, 0x7FFFFFFFu},
    };
    WarningCapture warnings;
    for (const Case& c : cases) {
        std::string bytes = patched(good, c.at, c.value);
        // With zero directions the frames take no bytes, so the amount of data cannot limit their
        // number. This case is refused by the `maxFrames` limit instead.
        if (std::strcmp(c.what, "frames without directions") == 0) bytes = patched(bytes, l.directionCount, 0);
        for (bool sized : {true, false}) {
            RefPtr<Sprite> sprite(new Sprite("s"));
            EXPECT_FALSE(readSprite(sprite.get(), bytes, true, sized)) << c.what << " sized " << sized;
            EXPECT_EQ(sprite->animationCount(), 0) << c.what;
            EXPECT_EQ(sprite->animationSetCount(), 0) << c.what;
        }
    }
    // A set of the largest frame count a sequence can name, without
    // directions, still reads.
    std::string most = patched(patched(good, l.frameCount, SpriteAnimation::maxFrames), l.directionCount, 0);
    // Keeps the file up to and including the four-byte direction count. No extents follow for zero
    // directions, and the stored offset now points past the end, which is why the read below
    // leaves the images out.
    most.resize(l.directionCount + 4);
    RefPtr<Sprite> sprite(new Sprite("s"));
    EXPECT_TRUE(readSprite(sprite.get(), most, false));
    EXPECT_EQ(sprite->frameCount(0), int32_t(SpriteAnimation::maxFrames));
}

TEST(SpriteFile, WritingToAStreamThatCannotTellFails) {
    // Each set's record holds the stream position of its images, so a file that cannot report a
    // position must make the write fail rather than store a wrong offset.
    class Unseekable : public StringFile {
    public:
        int32_t seek(int32_t) override { return -1; }
        int32_t seekCur(int32_t) override { return -1; }
    };
    RefPtr<Unseekable> file(new Unseekable);
    BOStream out(file.get());
    sampleSprite()->write(out);
    EXPECT_TRUE(out.fail());
}

}  // namespace
