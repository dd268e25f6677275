// The image format manager over a temporary search path: format chosen by
// content, names looked up as given, then with ".zar", then ".png", the
// picture cache's identity, budget and eviction, and uncached loads keeping
// each file's own kind.
#include <gtest/gtest.h>

#include <random>

#include "format_fixtures.h"
#include "image_test_util.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format-bmp.h"
#include "morvane/format/format-jpeg.h"
#include "morvane/format/format-pcx.h"
#include "morvane/format/format-png.h"
#include "morvane/format/format-tga.h"
#include "morvane/format/format-zar.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"
#include "support/temp_folder.h"

namespace {

// Each test gets a fresh fixture whose manager looks up names in its own temporary folder, reached
// through the process-wide fileManager. TearDown puts the created flag back as it was, but leaves
// the search path empty rather than restoring an earlier one. The folder is declared before the
// manager, so the manager is destroyed first.
class PictureFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The flag has to be saved before the next line forces it on, or TearDown would have
        // nothing to restore.
        fileManagerWasCreated_ = fileManager.isCreated();
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(folder.path().c_str()));
        // This comes last because ImageFormatManager::create() ends in a fatal error while the
        // file manager is not marked as created.
        ASSERT_TRUE(createManager(manager));
    }
    void TearDown() override {
        fileManager.setSearchPath(String());
        fileManager.setCreated(fileManagerWasCreated_);
    }
    void write(const std::string& name, const std::string& bytes) { folder.write(name, bytes); }

    TempFolder folder;
    ImageFormatManager manager;

private:
    bool fileManagerWasCreated_ = false;
};

// The first channel alone keeps all 256 palette entries distinct, so a wrong index shows up as a
// wrong colour. The indices are noise from a seeded generator: the same seed gives the same file,
// and different seeds give different pictures of one size.
std::string bmp8(int32_t width, int32_t height, uint32_t seed = 1) {
    BmpPicture s;
    s.width = width;
    s.height = height;
    for (int i = 0; i < 256; ++i) s.colors.push_back(Color{uint8_t(i), uint8_t(i * 7), uint8_t(255 - i), 255});
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < width * height; ++i) s.indices.push_back(uint8_t(rng()));
    return makeBmp(s);
}

// Here the pixels carry their colours directly, so no palette is filled in. The first channel
// counts the pixels and wraps after 255.
std::string bmp24(int32_t width, int32_t height) {
    BmpPicture s;
    s.bitCount = 24;
    s.width = width;
    s.height = height;
    for (int32_t i = 0; i < width * height; ++i) s.pixels.push_back(Color{uint8_t(i), 2, 3, 255});
    return makeBmp(s);
}

std::string png(int32_t width, int32_t height, int colorType = PNG_COLOR_TYPE_RGB) {
    PngPicture s;
    s.width = width;
    s.height = height;
    s.colorType = colorType;
    return makePng(s);
}

// There is no hand-laid fixture for this format: a BMP is read, converted and written out by the
// library itself. A fault in the BMP reader or the ZAR writer would therefore also show in the
// tests that use these bytes.
std::string zar(int32_t width, int32_t height) {
    MemoryInput in(bmp8(width, height));
    BmpFormat bmp;
    RefPtr<Image> image(bmp.read(in.in()));
    RefPtr<ImageZAR> z(ImageZAR::create(image.get(), false));
    MemoryOutput out;
    z->write(out.out());
    return out.bytes();
}

TEST_F(PictureFolder, RegistersSixDevicesInOrder) {
    // The vector receives plain pointers without references of their own, and each getDevices call
    // replaces its contents: the second call below still leaves six entries, not twelve.
    std::vector<ImageFormatDevice*> devices;
    manager.getDevices(devices);
    const char* names[] = {"BmpFormat", "PngFormat", "JpegFormat", "TargaFormat", "PcxFormat", "ZARFormat"};
    const char* extensions[] = {"bmp", "png", "jpeg", "tga", "pcx", "zar"};
    ASSERT_EQ(devices.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(devices[i]->className(), names[i]);
        EXPECT_EQ(devices[i]->extension(), extensions[i]);
        EXPECT_EQ(devices[i]->refCount(), 1);  // the list holds the only reference
    }
    // The header read must satisfy the most demanding device, which is TGA with 17 bytes. Without
    // it the largest need is 10.
    EXPECT_EQ(manager.largestHeader(), 17u);

    // A second create registers nothing twice; null devices are ignored.
    ASSERT_TRUE(manager.create());
    manager.addDevice(nullptr);
    manager.removeDevice(nullptr);
    manager.getDevices(devices);
    EXPECT_EQ(devices.size(), 6u);

    // Removing the device with the largest header shrinks the header read.
    RefPtr<ImageFormatDevice> tga = RefPtr<ImageFormatDevice>::share(devices[3]);
    // The shared pointer above keeps the device alive here. The list held the only other
    // reference, so without it the device could not be added again two lines further on.
    manager.removeDevice(tga.get());
    EXPECT_EQ(manager.largestHeader(), 10u);
    manager.addDevice(tga.get());
    EXPECT_EQ(manager.largestHeader(), 17u);
    manager.getDevices(devices);
    // Adding appends, so the TGA device moves from index 3 to the end of the list and is no longer
    // tried at its old place.
    EXPECT_EQ(devices.back(), tga.get());
}

TEST_F(PictureFolder, FindsTheNameAsGivenThenWithZarThenWithPng) {
    // Each file is a different width, so the one read shows.
    struct Case {
        const char* name;
        bool exact, withZar, withPng;
        int32_t expectedWidth;  // 0: nothing found
    } cases[] = {
        {"all", true, true, true, 3}, {"zarpng", false, true, true, 5}, {"pngonly", false, false, true, 7},
        {"exactpng", true, false, true, 3}, {"none", false, false, false, 0},
    };
    // The width tells which file was read. For "zarpng" there is no exact file, so the .zar one of
    // width 5 wins over the .png one of width 7; for "exactpng" the exact file of width 3 wins.
    // Every case uses its own name, so no earlier cached picture can answer for it.
    for (const Case& c : cases) {
        if (c.exact) write(c.name, bmp8(3, 2));
        if (c.withZar) write(std::string(c.name) + ".zar", zar(5, 2));
        if (c.withPng) write(std::string(c.name) + ".png", png(7, 2));
        RefPtr<ImageZAR> image(manager.getImage(String(c.name)));
        if (c.expectedWidth == 0) {
            EXPECT_FALSE(image) << c.name;
            continue;
        }
        ASSERT_TRUE(image) << c.name;
        EXPECT_TRUE(image->format().isZAR());
        EXPECT_EQ(image->width(), c.expectedWidth) << c.name;
    }
    // A name given with its extension is found as it is.
    RefPtr<ImageZAR> png(manager.getImage(String("zarpng.png")));
    ASSERT_TRUE(png);
    // The name "zarpng" gave width 5 above. The full file name is a different request and reaches
    // the .png file of width 7.
    EXPECT_EQ(png->width(), 7);
}

TEST_F(PictureFolder, ContentChoosesTheFormatWhateverTheNameSays) {
    write("shot.zar", png(9, 4));
    write("picture.png", bmp8(6, 3));
    write("texture.bmp", makeTga(TgaPicture{2, 2, 32, false, 0, "", {Color{1, 2, 3, 4}, Color{}, Color{}, Color{}}}));
    // No file is called just "shot", so the lookup goes on to "shot.zar", and the PNG inside is
    // still recognised and converted.
    RefPtr<ImageZAR> shot(manager.getImage(String("shot")));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 9);
    // loadImage does not convert, so the class of the result reveals which reader ran: an Image24
    // comes from the RGB PNG, not from a ZAR reader.
    RefPtr<Image> asRead(manager.loadImage(String("shot.zar")));
    EXPECT_NE(dynamic_cast<Image24*>(asRead.get()), nullptr);
    RefPtr<Image> bmp(manager.loadImage(String("picture.png")));
    EXPECT_NE(dynamic_cast<Image8Pal*>(bmp.get()), nullptr);
    RefPtr<Image> tga(manager.loadImage(String("texture.bmp")));
    ASSERT_NE(dynamic_cast<Image32*>(tga.get()), nullptr);
    EXPECT_EQ(tga->pixelAt(Point{0, 0}), (Color{1, 2, 3, 4}));
}

TEST_F(PictureFolder, LoadImageKeepsEachFilesOwnKindAndGetImageConverts) {
    RefPtr<Palette> palette(new Palette);
    palette->setColors({Color{1, 2, 3, 255}, Color{200, 100, 50, 255}});
    RefPtr<Image8Pal> small(Image8Pal::create(Size{4, 3}, palette.get()));
    small->row(1)[2] = 1;
    MemoryOutput pcx;
    // The writer returns the number of bytes written and 0 when it refuses, so this also guards
    // the bytes used for i.pcx below.
    ASSERT_GT(PcxFormat::write(small.get(), pcx.out()), 0);

    std::vector<std::pair<std::string, std::string>> files = {
        {"a.bmp", bmp8(5, 4)},
        {"b.bmp", bmp24(5, 4)},
        {"c.png", png(5, 4, PNG_COLOR_TYPE_GRAY)},
        {"d.png", png(5, 4, PNG_COLOR_TYPE_RGB)},
        {"e.png", png(5, 4, PNG_COLOR_TYPE_RGB_ALPHA)},
        {"f.png", png(5, 4, PNG_COLOR_TYPE_PALETTE)},
        {"g.jpg", makeJpeg(JpegPicture{5, 4, 3, false, 90})},
        {"h.tga", makeTga(TgaPicture{5, 4, 24, true, 0, "", std::vector<Color>(20, Color{9, 8, 7, 255})})},
        {"i.pcx", pcx.bytes()},
        {"j.zar", zar(5, 4)},
    };
    auto kindOf = [](Image* image) -> std::string {
        if (dynamic_cast<ImageZAR*>(image)) return "zar";
        if (dynamic_cast<Image8Pal*>(image)) return "pal";
        if (dynamic_cast<Image8Gray*>(image)) return "gray";
        if (dynamic_cast<Image24*>(image)) return "24";
        if (dynamic_cast<Image32*>(image)) return "32";
        return "?";
    };
    // This list runs parallel to the files above and must keep their order. The entry for h.tga is
    // "32" although the file has 24 bits, because the TGA reader gives an Image32 for both depths.
    const char* kinds[] = {"pal", "24", "gray", "24", "32", "pal", "24", "32", "pal", "zar"};
    for (size_t i = 0; i < files.size(); ++i) {
        write(files[i].first, files[i].second);
        RefPtr<Image> own(manager.loadImage(String(files[i].first.c_str())));
        ASSERT_TRUE(own) << files[i].first;
        EXPECT_EQ(kindOf(own.get()), kinds[i]) << files[i].first;
        // The same name is now asked for through the cache, which hands out a ZAR picture whatever
        // kind loadImage returned.
        RefPtr<ImageZAR> cached(manager.getImage(String(files[i].first.c_str())));
        ASSERT_TRUE(cached) << files[i].first;
        EXPECT_EQ(cached->size(), own->size());
        // Palettised pictures need no new colours: the ZAR pixels are theirs.
        if (kinds[i] != std::string("pal")) continue;
        for (int32_t y = 0; y < own->height(); ++y)
            for (int32_t x = 0; x < own->width(); ++x)
                ASSERT_EQ(cached->pixelAt(Point{x, y}), own->pixelAt(Point{x, y})) << files[i].first;
    }
    EXPECT_EQ(manager.loadImage(String("missing.bmp")), nullptr);
    std::vector<Image*> list;
    EXPECT_EQ(manager.loadImages(String("missing.bmp"), list), 0u);
    EXPECT_EQ(manager.loadImages(String("e.png"), list), 2u);  // colour and alpha
    // loadImages fills the list with plain pointers that each carry a reference for the caller, so
    // they have to be released by hand.
    for (Image* image : list) image->release();
}

TEST_F(PictureFolder, SameNameGivesTheSameObjectUntilTheCacheLetsItGo) {
    write("one.bmp", bmp8(4, 4));
    RefPtr<ImageZAR> first(manager.getImage(String("one.bmp")));
    RefPtr<ImageZAR> second(manager.getImage(String("one.bmp")));
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->refCount(), 3);  // the cache's and ours
    // Two requests for one name count its memory once.
    EXPECT_EQ(manager.cache().total(), first->memoryUsage());

    // Unloading drops only the cache's reference; the two held here keep the picture alive.
    manager.cache().unload(manager.cache().mostRecent());
    EXPECT_EQ(first->refCount(), 2);
    RefPtr<ImageZAR> third(manager.getImage(String("one.bmp")));
    ASSERT_TRUE(third);
    // The old picture is still held, so its address cannot have been reused, and a different
    // pointer proves that the file was read again.
    EXPECT_NE(third.get(), first.get());
    EXPECT_EQ(manager.cache().entries(), 1u);

    // Names differing in letter case are separate entries, even under a
    // no-case scope.
    RefPtr<ImageZAR> upper(manager.getImage(String("ONE.bmp")));
    {
        // While this object lives, plain String comparison ignores case. The cache must still tell
        // "one.bmp" from "ONE.bmp".
        StringNoCase scope;
        RefPtr<ImageZAR> again(manager.getImage(String("one.bmp")));
        EXPECT_EQ(again.get(), third.get());
    }
    // This holds whether or not the file system finds "ONE.bmp", since a failed lookup also leaves
    // an entry. That is why the test does not require the upper-case picture to exist.
    EXPECT_EQ(manager.cache().entries(), 2u);
    EXPECT_NE(upper.get(), third.get());
}

TEST_F(PictureFolder, CacheKeepsItsBudgetAndUnloadsTheLeastRecentlyUsed) {
    // Noise pictures of about a megabyte each as ZAR images: three fit in
    // the 4 MiB budget, a fourth does not.
    for (int i = 0; i < 5; ++i) write("big" + std::to_string(i) + ".bmp", bmp8(1024, 1024, uint32_t(i + 1)));
    auto get = [&](int i) { return RefPtr<ImageZAR>(manager.getImage(String(("big" + std::to_string(i) + ".bmp").c_str()))); };
    // The declarators are initialised from left to right, so big0 starts out as the least recently
    // used.
    RefPtr<ImageZAR> b0 = get(0), b1 = get(1), b2 = get(2);
    ASSERT_TRUE(b0 && b1 && b2);
    // These two checks guard the premise of the test: a picture larger than a quarter of the
    // budget means four of its size cannot fit, while three can. If the ZAR encoding changed its
    // size much, they would fail before the eviction checks mislead.
    ASSERT_GT(b0->memoryUsage(), ImageFormatManager::cacheBudget / 4);
    ASSERT_LT(3 * b0->memoryUsage(), ImageFormatManager::cacheBudget);
    EXPECT_EQ(manager.cache().total(), b0->memoryUsage() + b1->memoryUsage() + b2->memoryUsage());

    EXPECT_EQ(get(0).get(), b0.get());  // big0 is now the most recently used
    // After the hit on big0 the order from oldest to newest is big1, big2, big0, so room for big3
    // is made by dropping big1.
    RefPtr<ImageZAR> b3 = get(3);       // big1 has to go
    EXPECT_LE(manager.cache().total(), ImageFormatManager::cacheBudget);
    EXPECT_EQ(b1->refCount(), 1);  // only ours is left
    // One reference is the cache's and one is b0; the temporary from the repeated request has
    // already gone.
    EXPECT_EQ(b0->refCount(), 2);
    // These three hits also set the next order, big0, big2, big3, which is why reading big1 again
    // pushes out big0. Reordering them would change the picture that is evicted.
    EXPECT_EQ(get(0).get(), b0.get());
    EXPECT_EQ(get(2).get(), b2.get());
    EXPECT_EQ(get(3).get(), b3.get());
    RefPtr<ImageZAR> b1again = get(1);  // read again: big0 goes
    EXPECT_NE(b1again.get(), b1.get());
    EXPECT_EQ(b0->refCount(), 1);
    EXPECT_LE(manager.cache().total(), ImageFormatManager::cacheBudget);
}

TEST_F(PictureFolder, FirstRequestFixesExactAlpha) {
    // A half-transparent grey: the plain conversion keeps its colour, the
    // exact one takes the colour as premultiplied and brightens it.
    std::string bytes;
    {
        std::string out;
        png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(p);
        // libpng hands over the encoded bytes in pieces, and the callback appends each one to the
        // string passed as its user pointer.
        png_set_write_fn(
            p, &out, [](png_structp q, png_bytep d, size_t n) { static_cast<std::string*>(png_get_io_ptr(q))->append(reinterpret_cast<char*>(d), n); },
            nullptr);
        png_set_IHDR(p, info, 2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(p, info);
        // Only the first pixel matters: grey 100 at alpha 128. Dividing out the alpha would give
        // about 100 * 255 / 128 = 199, so the limit of 150 used below separates the two
        // conversions clearly.
        uint8_t row[8] = {100, 100, 100, 128, 10, 10, 10, 255};
        png_write_row(p, row);
        png_write_end(p, nullptr);
        png_destroy_write_struct(&p, &info);
        bytes = out;
    }
    // The same bytes go under two names because the choice of conversion sticks to a name; the
    // exact one needs a name not asked for before.
    write("plain.png", bytes);
    write("exact.png", bytes);
    RefPtr<ImageZAR> plain(manager.getImage(String("plain"), false));
    ASSERT_TRUE(plain);
    const Color plainColor = plain->pixelAt(Point{0, 0});
    EXPECT_EQ(plainColor.a, 128);
    EXPECT_LT(plainColor.r, 150);
    // The picture goes but its entry keeps the first choice. The next request passes true and gets
    // a newly read picture, yet its colour is that of the plain conversion.
    manager.cache().unload(manager.cache().mostRecent());
    RefPtr<ImageZAR> later(manager.getImage(String("plain"), true));
    ASSERT_TRUE(later);
    EXPECT_NE(later.get(), plain.get());
    EXPECT_EQ(later->pixelAt(Point{0, 0}), plainColor);

    RefPtr<ImageZAR> exact(manager.getImage(String("exact"), true));
    ASSERT_TRUE(exact);
    EXPECT_GT(exact->pixelAt(Point{0, 0}).r, 150);
}

TEST_F(PictureFolder, EmptyNamesAndFailuresLeaveNoPartialState) {
    // An empty name is turned away before an entry is made, unlike the failed names below.
    EXPECT_EQ(manager.getImage(String()), nullptr);
    EXPECT_EQ(manager.cache().entries(), 0u);

    WarningCapture warnings;
    // The first two bytes are enough to select the BMP reader, so the failure happens inside the
    // reader and not in the choice of device.
    write("broken.bmp", "BM and then nothing useful");
    EXPECT_EQ(manager.getImage(String("broken.bmp")), nullptr);
    EXPECT_EQ(manager.getImage(String("later")), nullptr);
    // Both failures, an unreadable file and a missing one, leave an entry without a picture, which
    // adds nothing to the total.
    EXPECT_EQ(manager.cache().entries(), 2u);
    EXPECT_EQ(manager.cache().total(), 0u);
    // The entry stays, and the next request reads again.
    write("later.png", png(3, 3));
    RefPtr<ImageZAR> later(manager.getImage(String("later")));
    EXPECT_TRUE(later);
}

TEST_F(PictureFolder, FindDeviceLooksAtTheFirstBytesOnly) {
    WarningCapture warnings;
    ImageFormatDevice* bmp = nullptr;
    {
        // Ten bytes: enough for the BMP test (2), not for the TGA test (17).
        MemoryInput in(std::string("BM\0\0\0\0\0\0\0\0", 10));
        bmp = manager.findDevice(in.in());
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(bmp->className(), "BmpFormat");
        // Asking for 17 header bytes runs past the end of these ten, so findDevice has to restore
        // both the position and the good state for the reader that follows.
        EXPECT_EQ(in.in().tell(), 0);
        EXPECT_TRUE(in.in().good());
    }
    {
        // A TGA header whose first bytes also look like nothing else.
        std::string tga = makeTga(TgaPicture{1, 1, 24, false, 0, "", {Color{}}});
        MemoryInput whole(tga);
        ImageFormatDevice* d = manager.findDevice(whole.in());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->className(), "TargaFormat");
        // Sixteen bytes are one short of what the TGA test needs, so that device is passed over
        // although the bytes present are right.
        MemoryInput cut(tga.substr(0, 16));
        EXPECT_EQ(manager.findDevice(cut.in()), nullptr);
        EXPECT_EQ(warningsWith(warnings, "Could not match file format with any implemented device"), 1);
    }
    {
        // Braces are needed here: with parentheses the line would declare a function.
        MemoryInput empty{std::string()};
        EXPECT_EQ(manager.readImage(empty.in()), nullptr);
        EXPECT_EQ(warningsWith(warnings, "Cannot read 17 bytes of header during image load"), 1);
    }
    {
        // Reading starts where the stream stands, and goes back there.
        const std::string bytes = "padding:" + bmp8(2, 2);
        MemoryInput in(bytes);
        // The prefix "padding:" is eight characters long, so the picture begins at offset 8. Going
        // back to offset 0 after the header check would give the reader the prefix instead.
        in.in().seek(8);
        RefPtr<Image> image(manager.readImage(in.in()));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 2);
    }
}

// A death test matches its pattern against the child's stderr, so the line is put there before the
// normal fatal handling takes over.
int fatalLineToStderr(const char* line) {
    std::fputs(line, stderr);
    return Log::printFatal(line);
}

// A plain TEST is used because the fixture would already have created a manager. The statement
// runs in a child process, so the changed log output and flag do not reach other tests.
TEST(ImageFormatManagerDeath, CreateBeforeTheFileManagerIsFatal) {
    EXPECT_EXIT(
        {
            fatalLog.setOutput(&fatalLineToStderr);
            fileManager.setCreated(false);
            ImageFormatManager m;
            m.create();
        },
        ::testing::ExitedWithCode(fatalExitCode), "fatal error.*fileManager not created");
}

}  // namespace
