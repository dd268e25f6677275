// The font manager: one font per name, cut from a sheet file found through
// the file manager; the render records' textures across a display loss.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/morvane/image/font_test_util.h"
#include "tests/morvane/image/image_test_util.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format_manager.h"
#include "support/temp_folder.h"

using namespace font_test;

namespace {

// Points the program-wide file and format managers at a temporary folder with one sheet in it.
// Their created flags are noted before they are changed, so that TearDown can put them back for
// whatever test runs next.
class FontFolder : public ::testing::Test {
protected:
    void SetUp() override {
        fileManagerWasCreated_ = fileManager.isCreated();
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(folder.path().c_str()));
        formatsWereCreated_ = imageFormatManager.isCreated();
        if (!formatsWereCreated_) {
            // A failure here leaves SetUp at once, but TearDown still runs, and the flags it needs
            // are already stored by then.
            ASSERT_TRUE(createManager(imageFormatManager));
        }
        folder.write("fonts/normal.tga", sheetFile(asciiSheet('Z')));
    }
    void TearDown() override {
        imageFormatManager.setCreated(formatsWereCreated_);
        fileManager.setSearchPath(String());
        fileManager.setCreated(fileManagerWasCreated_);
    }

    // Declared before the font manager, so the folder outlives the fonts made from its files.
    TempFolder folder;
    FontManager fonts;

private:
    bool fileManagerWasCreated_ = false;
    bool formatsWereCreated_ = false;
};

TEST_F(FontFolder, EachNameIsMadeOnceFromItsSheet) {
    Font* normal = fonts.createFont("font_normal", "fonts/normal.tga");
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->name(), "font_normal");
    EXPECT_EQ(normal->fileName(), "fonts/normal.tga");
    EXPECT_EQ(normal->height(), 6);
    // The one reference is the manager's own; the caller gets a plain pointer and must add a
    // reference to keep the font.
    EXPECT_EQ(normal->refCount(), 1);
    Size s;
    EXPECT_EQ(*normal->textSize(&s, "AB"), (Size{asciiWidth('A') + asciiWidth('B'), 6}));

    // The sheet is read once: without the file the name still answers.
    std::filesystem::remove(folder / "fonts/normal.tga");
    // With the file gone, only the manager's list can answer this.
    EXPECT_EQ(fonts.createFont("font_normal", "fonts/normal.tga"), normal);
    EXPECT_EQ(fonts.findFont("font_normal"), normal);
    // Names are compared with their case, and a lookup that fails adds nothing to the list.
    EXPECT_EQ(fonts.findFont("FONT_NORMAL"), nullptr);
    EXPECT_EQ(fonts.fonts().size(), 1u);
}

// The name is the key, not the file: two names for one sheet give two separate fonts.
TEST_F(FontFolder, OtherNamesMakeOtherFontsInCreationOrder) {
    folder.write("fonts/large.tga", sheetFile(SheetSpec{{5, 5}, 9}));
    Font* a = fonts.createFont("font_normal", "fonts/normal.tga");
    Font* b = fonts.createFont("font_large", "fonts/large.tga");
    Font* c = fonts.createFont("font_lite", "fonts/normal.tga");
    EXPECT_NE(a, c);
    EXPECT_EQ(b->height(), 9);
    EXPECT_EQ(fonts.fonts(), (std::vector<Font*>{a, b, c}));
}

TEST_F(FontFolder, ReleasingTheLastReferenceTakesTheFontOut) {
    Font* a = fonts.createFont("font_normal", "fonts/normal.tga");
    Font* b = fonts.createFont("font_lite", "fonts/normal.tga");
    // A style holding a reference of its own keeps the font listed.
    b->addRef();
    fonts.releaseFont("font_lite");
    EXPECT_EQ(fonts.fonts(), (std::vector<Font*>{a, b}));
    EXPECT_EQ(b->refCount(), 1);
    fonts.releaseFont("font_lite");
    EXPECT_EQ(fonts.fonts(), (std::vector<Font*>{a}));
    // An unknown name is ignored.
    fonts.releaseFont("nothing");
    EXPECT_EQ(fonts.fonts().size(), 1u);
}

// A renderer's record that counts what the manager asks of it.
class CountingRenderData : public FontRenderData {
public:
    void releaseSurface() override { ++released; }
    void restoreTexture(Display* display) override {
        ++restored;
        lastDisplay = display;
    }
    int released = 0;
    int restored = 0;
    Display* lastDisplay = nullptr;
};

TEST_F(FontFolder, RenderRecordsDropAndRebuildTheirTextures) {
    Font* a = fonts.createFont("font_normal", "fonts/normal.tga");
    Font* b = fonts.createFont("font_lite", "fonts/normal.tga");
    // This font has no record, so the two texture calls below must pass over it.
    EXPECT_EQ(a->renderData(), nullptr);
    RefPtr<CountingRenderData> record(new CountingRenderData);
    b->setRenderData(record.get());
    EXPECT_EQ(b->renderData(), record.get());
    fonts.releaseTextures();
    // The display is only handed through.
    Display* display = reinterpret_cast<Display*>(uintptr_t(0x1000));
    fonts.restoreTextures(display);
    EXPECT_EQ(record->released, 1);
    EXPECT_EQ(record->restored, 1);
    EXPECT_EQ(record->lastDisplay, display);
    // The hooks do nothing and the record stays the renderer's.
    b->hook1(5);
    b->hook2(6);
    // The count is still 1 because the font holds the record without a reference of its own.
    EXPECT_EQ(record->refCount(), 1);
    // The record goes at the end of this test, before the fixture's fonts do, so the font must let
    // go of its pointer first.
    b->setRenderData(nullptr);
}

TEST_F(FontFolder, ASheetThatCannotBeLoadedIsFatal) {
    // In this style the child process starts the test program afresh instead of carrying on from a
    // fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string sheet = sheetFile(asciiSheet('Z'));
    // Ten bytes end inside the 18-byte header, so the load fails before any pixel is read.
    folder.write("fonts/cut.tga", sheet.substr(0, 10));
    folder.write("fonts/garbage.tga", std::string(64, '\x7f'));
    for (const char* file : {"fonts/missing.tga", "fonts/cut.tga", "fonts/garbage.tga"}) {
        EXPECT_EXIT(fonts.createFont("font_missing", file), ::testing::ExitedWithCode(fatalExitCode),
                    "")
            << file;
    }
    // The report itself, with an output that lets the program go on.
    static std::string line;
    const Log::Output old = fatalLog.output();
    // The output has to be a plain function pointer, so the lambda captures nothing and the text
    // goes to a static string. Its answer of 0 is what lets createFont return.
    fatalLog.setOutput(+[](const char* text) {
        line = text;
        return 0;
    });
    EXPECT_EQ(fonts.createFont("font_missing", "fonts/missing.tga"), nullptr);
    // The output serves the whole program, so it is put back before anything else can report
    // through it.
    fatalLog.setOutput(old);
    EXPECT_NE(line.find("font_manager(41): **fatal error**: failed creation of font: font_missing"), std::string::npos)
        << line;
    EXPECT_TRUE(fonts.fonts().empty());
}

TEST_F(FontFolder, DamagedSheetsThatStillLoadMakeFontsThatDraw) {
    // Pixel bytes overwritten anywhere past the header: the picture still
    // reads, and whatever cells it cuts into draw without harm.
    const std::string sheet = sheetFile(asciiSheet('Z'));
    RefPtr<Image32> target(Image32::create(200, 12));
    WarningCapture warnings;
    // Offset 18 is the first byte past the header, which stays whole so that the picture still
    // loads.
    for (size_t at = 18; at < sheet.size(); at += 37) {
        std::string bytes = sheet;
        bytes[at] = char(0xFF);
        // The remainder plus 18 stays between 18 and the last byte. With at 18, for example, it is
        // 126 + 18 = 144 in a file longer than that.
        bytes[(at * 7) % (bytes.size() - 18) + 18] = char(0xFF);
        folder.write("fonts/damaged.tga", bytes);
        // A name used twice would answer the earlier font without reading the new bytes.
        const std::string name = "font_" + std::to_string(at);
        Font* font = fonts.createFont(name.c_str(), "fonts/damaged.tga");
        ASSERT_NE(font, nullptr);
        Size s;
        font->textSize(&s, "HELLO world");
        // Drawing starts at x 0, so the end position equals the measured width.
        EXPECT_EQ(font->drawText(target.get(), Point{0, 2}, "HELLO world", nullptr), s.width);
    }
}

// The tests above use a manager of their own; this one checks the program's shared one, without
// the fixture.
TEST(FontManagerGlobal, TheProgramHasOne) { EXPECT_NE(fontManager, nullptr); }

}  // namespace
