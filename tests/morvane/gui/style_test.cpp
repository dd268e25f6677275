// The default style over the generated GUI data: every key of the style
// file, the defaults of missing and misspelled keys, cursors, the style
// manager, and the painters drawn into an image in memory and checked
// pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/morvane/display/display_test_util.h"
#include "tests/morvane/gui/gui_test_util.h"
#include "morvane/display/cursor.h"
#include "morvane/image/image_zar.h"

namespace {

using gui_test::Canvas;
using gui_test::GuiDataTest;
using gui_test::rgb;

// The style field of each colour key.
Vec3 Style::*colorField(const std::string& key) {
    // A null result means the key is unknown, and the colour loop asserts on it before using it. A
    // colour key added to the generated data therefore needs a row here.
    static const std::pair<const char*, Vec3 Style::*> fields[] = {
        {"color_textTBD", &Style::textTBD},           {"color_buttonYellow", &Style::buttonYellow},
        {"color_zemText", &Style::zemText},           {"color_consoleGreen", &Style::consoleGreen},
        {"color_consoleSelect", &Style::consoleSelect}, {"color_panelLight", &Style::panelLight},
        {"color_panelFace", &Style::panelFace},       {"color_panelShadow", &Style::panelShadow},
        {"color_panelDkShadow", &Style::panelDkShadow}, {"color_buttonText", &Style::buttonText},
        {"color_titlebarFill", &Style::titlebarFill}, {"color_titlebarText", &Style::titlebarText},
        {"color_windowFill", &Style::windowFill},     {"color_windowText", &Style::windowText},
        {"color_selectionFill", &Style::selectionFill}, {"color_selectionText", &Style::selectionText},
    };
    // The key is a std::string, so this compares characters with the literal, not two addresses.
    for (const auto& f : fields)
        if (key == f.first) return f.second;
    return nullptr;
}

// Matches the key by its whole name. The caller applies the result with ->* without a null check,
// so a number key added to the generated data has to get its own line here first.
float Style::*numberField(const std::string& key) {
    if (key == "misc_blinkRate") return &Style::blinkRate;
    if (key == "misc_actionDelay") return &Style::actionDelay;
    if (key == "misc_repeatRate") return &Style::repeatRate;
    if (key == "misc_wallpaperTint") return &Style::wallpaperTint;
    return nullptr;
}

// Built like the colour table, but the fields are Font pointers owned by the style, so the caller
// has two levels to read: the member pointer picks the slot, and the slot gives the font.
Font* Style::*fontField(const std::string& key) {
    static const std::pair<const char*, Font* Style::*> fields[] = {
        {"font_normal", &Style::normalFont},   {"font_console", &Style::consoleFont},
        {"font_consoleOutline", &Style::consoleOutlineFont}, {"font_consoleLarge", &Style::consoleLargeFont},
        {"font_lite", &Style::liteFont},       {"font_medium", &Style::mediumFont},
        {"font_large", &Style::largeFont},     {"font_tallThin", &Style::tallThinFont},
    };
    for (const auto& f : fields)
        if (key == f.first) return f.second;
    return nullptr;
}

// Unlike the other lookups this one has no null answer: a key that is neither normal nor caret is
// read as the wait cursor. A fourth cursor key needs its own line, or its test would look at the
// wrong field.
Cursor* Style::*cursorField(const std::string& key) {
    if (key == "cursor_normal") return &Style::normalCursor;
    if (key == "cursor_caret") return &Style::caretCursor;
    return &Style::waitCursor;
}

using StyleTest = GuiDataTest;

// The expected values come from the lists in gui_data, not from literals here, so an entry added
// to a list is checked as soon as the matching lookup function knows its key.
TEST_F(StyleTest, ReadsEveryKeyOfTheGeneratedFile) {
    RefPtr<DefaultStyle> style = generatedStyle();
    for (const gui_data::ColorEntry& c : gui_data::colorEntries()) {
        SCOPED_TRACE(c.key);
        ASSERT_NE(colorField(c.key), nullptr);
        // Colours are compared as bytes after guiColor, which hides float differences too small to
        // change a byte. The titlebar check after the loop compares the raw floats instead.
        EXPECT_EQ(guiColor(style.get()->*colorField(c.key)), c.color);
    }
    EXPECT_EQ(style->titlebarFill, (Vec3{0.2f, 0.3f, 0.55f})) << "ColorVector channels are taken as written";
    for (const gui_data::NumberEntry& n : gui_data::numberEntries()) {
        SCOPED_TRACE(n.key);
        EXPECT_EQ(style.get()->*numberField(n.key), n.value);
    }
    for (const gui_data::FontSpec& f : gui_data::fonts()) {
        SCOPED_TRACE(f.key);
        Font* font = style.get()->*fontField(f.key);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->name(), f.key);
        EXPECT_EQ(font->fileName(), f.file);
        EXPECT_EQ(font->height(), gui_data::fontHeight(f));
        // The count holds only while this is the one living style that uses the font. The second
        // style, which shares the same fonts, is therefore created after this loop.
        EXPECT_EQ(font->refCount(), 2) << "the font manager's reference and the style's";
        EXPECT_EQ(style->findFont(f.key), font);
        // Every generated code has its glyph, the degree sign included.
        for (int32_t code : {32, int32_t('A'), int32_t('g'), int32_t('~'), 126, 0xB0}) {
            // The cast matters for 0xB0: where char is signed, 176 arrives as -80, and the font
            // still has to find the glyph generated for code 176.
            Size s;
            EXPECT_EQ(font->charSize(&s, char(code))->width, gui_data::cellWidth(f, code)) << code;
        }
    }
    EXPECT_EQ(style->findFont("font_none"), nullptr);
    for (const gui_data::CursorSpec& c : gui_data::cursors()) {
        SCOPED_TRACE(c.key);
        Cursor* cursor = style.get()->*cursorField(c.key);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor->hotSpot(), c.hotSpot);
        EXPECT_EQ(cursor->color(), Color::black);
        ASSERT_NE(cursor->image(), nullptr);
        EXPECT_GT(cursor->image()->width(), 0);
    }
    EXPECT_EQ(style->wallpaper, nullptr);
    // The lookup table has no key for this field, so it is expected to stay zero after a full file
    // has been read.
    EXPECT_EQ(style->spare, (Vec3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(style->styleName(), "defaultStyle");
    EXPECT_EQ(style->className(), "Style");

    RefPtr<DefaultStyle> walled = generatedStyle(gui_data::wallpaperStyleFile);
    ASSERT_NE(walled->wallpaper, nullptr);
    EXPECT_EQ(walled->wallpaper->size(), (Size{32, 32}));
    EXPECT_EQ(walled->normalFont, style->normalFont) << "one font per name";
}

TEST_F(StyleTest, MissingAndMisspelledValuesKeepTheDefaults) {
    // The fonts exist by name first, so the small files need no font keys.
    RefPtr<DefaultStyle> generated = generatedStyle();
    // The default panel face. The last four cases expect it back, because a wrong form name, a
    // missing comma, a missing channel and an empty value must each leave the field as it was.
    const Vec3 face = Style::byteColor(64, 64, 64);
    struct Case {
        // The value as it stands in the file after the equals sign, its quotes included.
        const char* text;
        Vec3 panelFace;
    } const cases[] = {
        {"\"ColorVector(0.5,0.5,0.5)\"", Vec3{0.5f, 0.5f, 0.5f}},
        {"\"Color(255, 0, 0)\"", Vec3{255 * 0.003921569f, 0.0f, 0.0f}},
        {"\"ColourVector(0.5,0.5,0.5)\"", face},
        {"\"Color(255, 0 0)\"", face},
        {"\"ColorVector(0.5,0.5)\"", face},
        {"\"\"", face},
    };
    // Each case overwrites the same one-line file and builds a new style from it, so a colour read
    // in one case can't pass for the result of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        gui_test::dataFolder().write("gui/case.cfg", std::string("color_panelFace = ") + c.text + "\n");
        RefPtr<DefaultStyle> style(DefaultStyle::create("gui/case.cfg"));
        EXPECT_EQ(style->panelFace, c.panelFace);
        // Checks the byte form too. For the red case 255 * 0.003921569 is about 1.0000001,
        // slightly above one, and guiColor caps such a channel at 255.
        EXPECT_EQ(guiColor(style->panelFace), guiColor(c.panelFace));
    }

    // A file that is not there: every default of the table.
    RefPtr<DefaultStyle> none(DefaultStyle::create("gui/no_such_style.cfg"));
    EXPECT_EQ(none->blinkRate, 0.5f);
    EXPECT_EQ(none->actionDelay, 0.4f);
    EXPECT_EQ(none->repeatRate, 0.1f);
    EXPECT_EQ(none->wallpaperTint, 0.7f);
    EXPECT_EQ(none->textTBD, (Vec3{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(none->buttonYellow, Style::byteColor(196, 160, 40));
    EXPECT_EQ(none->windowText, (Vec3{196.0f / 255.0f, 196.0f / 255.0f, 196.0f / 255.0f}));
    EXPECT_EQ(none->titlebarFill, (Vec3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(none->panelDkShadow, (Vec3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(none->normalCursor, nullptr);
    EXPECT_EQ(none->waitCursor, nullptr);
    EXPECT_EQ(none->wallpaper, nullptr);
    // With no file there is no font key to read, yet the style gets the font that the generated
    // style loaded, found by its name. That is why the generated style has to be created first and
    // kept alive to this point.
    EXPECT_EQ(none->normalFont, generated->normalFont);
}

// Scaling by 255 and dropping the fraction: 0.5 gives 127.5 and so 127, 0.999 gives 254.745 and so
// 254. Rounding would give 128 and 255. Values below zero and NAN must become 0 and values above
// one 255; converting them to a byte directly would be undefined in C++, so guiColor has to catch
// them first.
TEST(StyleColor, ChannelsBecomeBytesByTruncation) {
    struct Case {
        float channel;
        uint8_t byte;
    } const cases[] = {{1.0f, 255}, {0.999f, 254}, {-0.5f, 0}, {0.5f, 127}, {2.0f, 255}, {NAN, 0}, {0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        // Green stays at 0.25, which is 63.75 and so 63, to show that a NAN or out-of-range
        // neighbour doesn't disturb it.
        const Color got = guiColor(Vec3{c.channel, 0.25f, c.channel});
        EXPECT_EQ(got.r, c.byte);
        EXPECT_EQ(got.b, c.byte);
        EXPECT_EQ(got.g, 63);
        EXPECT_EQ(got.a, 255);
    }
    // The way back multiplies by the constant 0.003921569f instead of dividing by 255, and the
    // expected values repeat that product so that the floats match exactly.
    EXPECT_EQ(guiColorVector(rgb(255, 0, 51)), (Vec3{255 * 0.003921569f, 0.0f, 51 * 0.003921569f}));
}

TEST_F(StyleTest, ReadCursorNeedsTheWholeForm) {
    struct Case {
        const char* text;
        // Whether a cursor is expected at all. Where it is false the loop stops before the hot
        // spot is compared, so that column is only a filler.
        bool made;
        Point hotSpot;
    } const cases[] = {
        {"Cursor(\"gui/cursors/caret\", Point(3, 4))", true, Point{3, 4}},
        {"Cursor(gui/cursors/caret ,Point(3,4))", true, Point{3, 4}},
        {"  Cursor ( \"gui/cursors/caret\" , Point ( -2 , 7 ) )", true, Point{-2, 7}},
        // A bare name glued to the comma swallows the rest as its name.
        {"Cursor(gui/cursors/caret,Point(3,4))", false, Point{}},
        {"Cursor(\"gui/cursors/none\", Point(3, 4))", false, Point{}},
        {"Cursr(\"gui/cursors/caret\", Point(3, 4))", false, Point{}},
        {"Cursor(\"gui/cursors/caret\", Pt(3, 4))", false, Point{}},
        {"Cursor(\"gui/cursors/caret\", Point(3 4))", false, Point{}},
        {"Cursor(\"gui/cursors/caret\", Point(3, 4)", false, Point{}},
        {"", false, Point{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The RefPtr takes over the reference readCursor returns without adding one, which is why
        // the count is still 1 at the end of the loop.
        RefPtr<Cursor> cursor(readCursor(c.text));
        ASSERT_EQ(cursor.get() != nullptr, c.made);
        if (!cursor) continue;
        EXPECT_EQ(cursor->hotSpot(), c.hotSpot);
        EXPECT_EQ(cursor->color(), Color::black);
        ASSERT_NE(cursor->image(), nullptr);
        EXPECT_EQ(cursor->image()->size(), (Size{5, 17}));
        EXPECT_EQ(cursor->refCount(), 1);
    }
}

TEST_F(StyleTest, TheStyleManagerKeepsAndFindsStyles) {
    StyleManager manager;
    EXPECT_TRUE(manager.create());
    // The empty name asks for the first style, and create() alone adds none, so there is nothing
    // to return yet.
    EXPECT_EQ(manager.findStyle(""), nullptr);
    EXPECT_EQ(manager.findStyle("defaultStyle"), nullptr);

    ASSERT_TRUE(manager.createDefaultStyle(""));
    Style* first = manager.findStyle("");
    ASSERT_NE(first, nullptr);
    // findStyle hands out a plain pointer and adds no reference; the pointer is good only while
    // the list, or someone else, holds the style.
    EXPECT_EQ(first->refCount(), 1) << "the manager's list holds the only reference";
    EXPECT_EQ(first->styleName(), "defaultStyle");
    EXPECT_EQ(manager.findStyle("defaultStyle"), first);
    EXPECT_EQ(manager.findStyle("DefaultStyle"), nullptr) << "names compare exactly";
    EXPECT_EQ(manager.findStyle("other"), nullptr);
    // The empty name reads "gui/def_style.cfg".
    EXPECT_EQ(guiColor(first->panelFace), gui_data::panelFace);

    ASSERT_TRUE(manager.createDefaultStyle(gui_data::wallpaperStyleFile));
    std::vector<Style*> styles;
    manager.getStyles(styles);
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_EQ(styles[0], first);
    EXPECT_EQ(manager.findStyle(""), first) << "the first style added";

    // An extra reference of the test's own. Without it removeStyle would release the last one, and
    // the count could not be read afterwards.
    RefPtr<Style> keep = RefPtr<Style>::share(first);
    manager.addStyle(first);
    // A null style is ignored, while adding the same style twice makes two entries: first, the
    // wallpaper style and first again give the 3 expected next. The vector still held two styles
    // before that call, so getStyles replaces its contents and does not append.
    manager.addStyle(nullptr);
    manager.getStyles(styles);
    EXPECT_EQ(styles.size(), 3u);
    // One call drops both entries of the style, leaving the wallpaper style alone. The count goes
    // from 3 (two entries and keep) to 1.
    manager.removeStyle(first);
    manager.getStyles(styles);
    ASSERT_EQ(styles.size(), 1u);
    EXPECT_EQ(keep->refCount(), 1) << "every entry released";
}

TEST_F(StyleTest, CreatingBeforeTheImageFormatManagerIsFatal) {
    StyleManager manager;
    dtest::FatalCapture fatal;
    // The flag belongs to an object shared beyond this test, so it is set back right after the one
    // call that needs it, before the results are checked.
    imageFormatManager.setCreated(false);
    EXPECT_FALSE(manager.createDefaultStyle(""));
    imageFormatManager.setCreated(true);
    EXPECT_TRUE(fatal.saw("morvane/style/style_manager(32): **fatal error**: imageFormatManager not created"));
    // The failed call must not leave a half-made style in the list.
    EXPECT_EQ(manager.findStyle(""), nullptr);
}

// Painters: each part of a frame on (2, 3, 12, 13) in its colour, the rest
// of the 16 x 16 canvas untouched.
TEST_F(StyleTest, FramePaintersPaintEachStripInItsColour) {
    RefPtr<DefaultStyle> style = generatedStyle();
    const Color sentinel = rgb(1, 2, 3);
    for (const gui_test::PainterCase& c : gui_test::painterCases()) {
        for (bool fill : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fill ? " filled" : " hollow"));
            // A fresh canvas for each painter and fill mode, so no pixel of an earlier frame can
            // hide a missing strip.
            Canvas canvas(16, 16, sentinel);
            (style.get()->*c.paint)(canvas.dc, Rect{2, 3, 12, 13}, fill);
            // The model: the expected colour of every pixel.
            std::vector<Color> want(16 * 16, sentinel);
            // The areas are relative to the frame's corner, hence the offsets 2 and 3: area pixel
            // (0, 0) is want[3 * 16 + 2], index 50. Right and bottom edges are exclusive.
            auto paint = [&](const std::vector<gui_test::Area>& areas) {
                for (const gui_test::Area& a : areas)
                    for (int32_t y = a.rect.top; y < a.rect.bottom; ++y)
                        for (int32_t x = a.rect.left; x < a.rect.right; ++x)
                            want[size_t(y + 3) * 16 + size_t(x + 2)] = guiColor(style.get()->*a.color);
            };
            // The interior goes in first so that the strips win where the two overlap. In the
            // hollow case it is skipped, and those pixels must keep the sentinel.
            if (fill) paint(c.interior);
            paint(c.strips);
            int32_t wrong = 0;
            // The counter goes up only when a pixel differs, because && skips its right side
            // otherwise. All differences are counted, but only the first three are reported.
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x)
                    if (canvas.at(x, y) != want[size_t(y) * 16 + size_t(x)] && wrong++ < 3)
                        ADD_FAILURE() << "pixel " << x << "," << y;
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(StyleTest, FillRectPaintsOnlyWhenAsked) {
    RefPtr<DefaultStyle> style = generatedStyle();
    const Color sentinel = rgb(1, 2, 3);
    Canvas canvas(8, 8, sentinel);
    style->fillRect(canvas.dc, Rect{1, 1, 7, 7}, Vec3{1.0f, 0.5f, 0.0f}, false);
    RefPtr<Image32> untouched(Image32::create(8, 8));
    {
        // Pixel access is held just for the painting; the inner block ends it before the images
        // are compared.
        PixelAccess access(untouched.get());
        untouched->rect(Rect{0, 0, 8, 8}, sentinel, true, nullptr);
    }
    EXPECT_EQ(gui_test::differences(canvas.image.get(), untouched.get()), 0);
    style->fillRect(canvas.dc, Rect{1, 1, 7, 7}, Vec3{1.0f, 0.5f, 0.0f}, true);
    // Pixels (1, 1) and (6, 6) are the first and last inside the rectangle; (7, 7) lies outside,
    // since right and bottom are exclusive. This style has no wallpaper, so the colour arrives
    // flat, with 0.5 as 127.
    EXPECT_EQ(canvas.at(1, 1), rgb(255, 127, 0));
    EXPECT_EQ(canvas.at(6, 6), rgb(255, 127, 0));
    EXPECT_EQ(canvas.at(7, 7), sentinel);
}

TEST_F(StyleTest, TheWallpaperIsTiledTintedTowardEachColour) {
    RefPtr<DefaultStyle> style = generatedStyle(gui_data::wallpaperStyleFile);
    ASSERT_NE(style->wallpaper, nullptr);
    // The wallpaper as the generator painted it, for the grid it is tiled on.
    RefPtr<Image32> bricks;
    for (const gui_data::Artwork& a : gui_data::artwork())
        if (a.file == "gui/back/wallpaper.zar") bricks = gui_data::paint(a);
    ASSERT_TRUE(bricks);
    const Vec3 target{1.0f, 0.0f, 0.0f};
    Canvas canvas(80, 40, rgb(1, 2, 3));
    style->fillRect(canvas.dc, Rect{5, 3, 75, 37}, target, true);
    int32_t wrong = 0;
    for (int32_t y = 3; y < 37; ++y)
        for (int32_t x = 5; x < 75; ++x) {
            // The tiles are laid from the canvas origin, not from the rectangle's corner: canvas
            // pixel (5, 3) shows brick pixel (5, 3), and so does (37, 35).
            const Color raw = bricks->pixelAt(Point{x % 32, y % 32});
            const Color got = canvas.at(x, y);
            // Halfway (tint 0.5) between the brick and red, within rounding.
            const int32_t r = (raw.r + 255) / 2, g = raw.g / 2, b = raw.b / 2;
            if ((std::abs(got.r - r) > 1 || std::abs(got.g - g) > 1 || std::abs(got.b - b) > 1) && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(got.r) << "," << int(got.g) << ","
                              << int(got.b) << " instead of about " << r << "," << g << "," << b;
        }
    EXPECT_EQ(wrong, 0);
    // The columns just outside the rectangle, 4 on the left and 75 on the right, must be left
    // alone even though a tile would reach across them.
    EXPECT_EQ(canvas.at(4, 3), rgb(1, 2, 3));
    EXPECT_EQ(canvas.at(75, 36), rgb(1, 2, 3));

    // A frame resets the tint first and tints each pair of strips anew: its
    // dark outer strips are darker than its light ones.
    Canvas frame(20, 20, rgb(1, 2, 3));
    style->drawPanel(frame.dc, Rect{0, 0, 20, 20}, true);
    // Column 1 lies in a light strip on the left, column 19 is the outermost dark one on the
    // right. The sum of the three channels serves as brightness.
    const Color light = frame.at(1, 5), dark = frame.at(19, 5);
    EXPECT_GT(light.r + light.g + light.b, dark.r + dark.g + dark.b);
    EXPECT_NE(frame.at(10, 10), rgb(1, 2, 3));
}

// drawText: one caption in each justification, compared with the same
// text drawn by the font at the expected place.
TEST_F(StyleTest, CaptionsSitWhereTheirJustificationPutsThem) {
    RefPtr<DefaultStyle> style = generatedStyle();
    Font* font = style->consoleFont;
    // A text 41 pixels wide: capitals and one narrower character.
    Size s;
    std::string text;
    // Tries up to nine capitals followed by each printable character until one text measures 41
    // pixels. Both loops test text.empty(), so the first match ends the search; if none fits, the
    // assertion after it stops the test.
    for (int32_t tail = 33; tail < 127 && text.empty(); ++tail)
        for (int32_t k = 0; k < 10 && text.empty(); ++k) {
            const std::string candidate = std::string(size_t(k), 'A') + char(tail);
            if (font->textSize(&s, String(candidate.c_str()))->width == 41) text = candidate;
        }
    ASSERT_EQ(font->textSize(&s, String(text.c_str()))->width, 41) << text;
    const int32_t fh = font->height();
    const Rect rect{10, 20, 110, 60};
    // Captions are centred vertically in the 40 pixel high rectangle: a font height of 12 would
    // give 20 + 14 = 34.
    const int32_t y = 20 + (40 - fh) / 2;
    struct Case {
        // 0 is left, 1 right and 2 centred; 7 and -1 stand for unknown values, which fall back to
        // left. The odd width shows the rounding: (100 - 41) / 2 is 29, so centred text starts at
        // 39, and right-aligned text at 69.
        int32_t justification;
        int32_t x;
    } const cases[] = {{0, 10}, {1, 10 + 100 - 41}, {2, 10 + 29}, {7, 10}, {-1, 10}};
    const Vec3 color{0.2f, 0.9f, 0.4f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.justification);
        Canvas got(130, 80, Color::black), want(130, 80, Color::black);
        style->drawText(got.dc, font, color, rect, String(text.c_str()), c.justification, false);
        // The device context's drawText takes no colour, so the font has to be given it before the
        // reference text is drawn.
        font->setColor(color);
        want.dc.drawText(Point{c.x, y}, font, String(text.c_str()), nullptr);
        std::string where;
        EXPECT_EQ(gui_test::differences(got.image.get(), want.image.get(), &where), 0) << where;
    }

    // The underline runs under the text at the font's height, in the colour.
    Canvas under(130, 80, Color::black);
    style->drawText(under.dc, font, color, rect, String(text.c_str()), 2, true);
    // The text covers columns 39 to 79, so the first and last of them must be underlined, while 38
    // and 81 stay black.
    EXPECT_EQ(under.at(39, y + fh), guiColor(color));
    EXPECT_EQ(under.at(39 + 40, y + fh), guiColor(color));
    EXPECT_EQ(under.at(38, y + fh), Color::black);
    EXPECT_EQ(under.at(39 + 42, y + fh), Color::black);
}

TEST_F(StyleTest, WrappedTextBreaksBetweenWords) {
    RefPtr<DefaultStyle> style = generatedStyle();
    Font* font = style->consoleFont;
    Size s;
    // The step from one wrapped line to the next is the height plus a quarter of it: 15 pixels for
    // a height of 12.
    const int32_t fh = font->height(), gap = fh + fh / 4;
    const int32_t blank = font->charSize(&s, ' ')->width;
    const int32_t one = font->textSize(&s, "alpha")->width, two = font->textSize(&s, "beta")->width;
    const int32_t wide = font->textSize(&s, "supercalifragilistic")->width;
    // Wide enough for either word, too narrow for both.
    const int32_t w = one + blank + two - 1;
    const Vec3 color{1.0f, 1.0f, 1.0f};
    struct Line {
        const char* text;
        // Offsets from the rectangle's top left corner. Each line keeps a blank after its word,
        // and that blank counts in the width: with w 60, a word of 30 and a blank of 5,
        // right-aligned text starts at 25 and the word ends 5 pixels short of the edge.
        int32_t x, y;
    };
    struct Case {
        int32_t justification;
        const char* text;
        int32_t width;
        std::vector<Line> lines;
    } const cases[] = {
        {3, "  alpha   beta", w, {{"alpha ", 0, 0}, {"beta ", 0, gap}}},
        {4, "alpha beta", w, {{"alpha ", w - one - blank, 0}, {"beta ", w - two - blank, gap}}},
        {5, "alpha beta", w, {{"alpha ", (w - one - blank) / 2, 0}, {"beta ", (w - two - blank) / 2, gap}}},
        // A first word wider than the rectangle starts one line lower; centred,
        // it starts a little left of the rectangle.
        {5, "supercalifragilistic", 20, {{"supercalifragilistic ", (20 - wide - blank) / 2, gap}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Canvas got(300, 80, Color::black), want(300, 80, Color::black);
        const Rect rect{100, 10, 100 + c.width, 70};
        // The underline is asked for here, but the reference image has none: the wrapped
        // justifications 3 to 5 are expected to ignore it.
        style->drawText(got.dc, font, color, rect, c.text, c.justification, true);
        font->setColor(color);
        for (const Line& l : c.lines) want.dc.drawText(Point{100 + l.x, 10 + l.y}, font, l.text, nullptr);
        std::string where;
        EXPECT_EQ(gui_test::differences(got.image.get(), want.image.get(), &where), 0) << where;
    }
}

}  // namespace
