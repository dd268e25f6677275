// GUI scenarios as a person sees them: drawn into the program's window on
// a virtual X server and compared with X's own dump of the window (see
// gui_xvfb_util.h). Skipped where Xvfb or xwd is not installed.
#include <gtest/gtest.h>

#include "gui/gui_xvfb_util.h"
#include "morvane/gui/text_format.h"

namespace {

using gui_xvfb::Scenario;

TEST(GuiXvfb, Scenarios) { gui_xvfb::runScenarios(); }

class GuiXvfbClient : public Scenario {};

// The style's five frames, captions in every justification and a page of
// marked-up text in the generated fonts, drawn through a draw context into
// the window. X's dump must equal the screen image, and the same picture
// drawn in memory from plain fills and single glyph copies.
TEST_F(GuiXvfbClient, StyleFramesCaptionsAndMarkedUpText) {
    RefPtr<DefaultStyle> style = generatedStyle();
    const Color background{70, 40, 30, 255};
    const Rect screenRect{0, 0, gui_xvfb::width, gui_xvfb::height};
    RefPtr<Image32> expected(Image32::create(gui_xvfb::width, gui_xvfb::height));
    RectList all;
    all.add(screenRect);
    DrawContext want(expected.get(), all, Point{0, 0});
    Image* screen = display->screenImage();
    std::unique_ptr<DrawContext> dc(display->newDrawContext(screen, all, Point{0, 0}));

    display->lockScreen();
    dc->rect(screenRect, background, true, nullptr);
    want.rect(screenRect, background, true, nullptr);

    // Frames along the top, filled and hollow.
    int32_t x = 20;
    for (const gui_test::PainterCase& c : gui_test::painterCases()) {
        for (bool fill : {true, false}) {
            const Rect r{x, 20, x + 64, 70};
            (style.get()->*c.paint)(*dc, r, fill);
            gui_test::paintFrameModel(want, *style, c, r, fill);
            x += 76;
        }
    }

    // Captions: one line in each justification, then wrapped ones.
    Font* font = style->normalFont;
    const Vec3 ink = style->buttonText;
    Size size;
    const int32_t fh = font->height();
    int32_t y = 90;
    const char* caption = "Fire at ~will: 12 rounds";
    const int32_t tw = font->textSize(&size, caption)->width;
    for (int32_t j : {0, 1, 2}) {
        const Rect r{20, y, 380, y + 24};
        style->drawField(*dc, r, true);
        style->drawText(*dc, font, ink, r, caption, j, j == 2);
        (style.get()->*gui_test::painterCases()[0].paint)(want, r, true);
        font->setColor(ink);
        const int32_t cx = j == 0 ? 20 : j == 1 ? 380 - tw : 20 + (360 - tw) / 2;
        const int32_t cy = y + (24 - fh) / 2;
        want.drawText(Point{cx, cy}, font, caption, nullptr);
        if (j == 2) want.line(Point{cx, cy + fh}, Point{cx + tw, cy + fh}, guiColor(ink), nullptr);
        y += 30;
    }
    Font* console = style->consoleFont;
    const char* lines[] = {"Squad orders: hold ", "position "};
    // Wide enough for the first three words and their blanks only.
    const int32_t wrapWidth = console->textSize(&size, lines[0])->width;
    for (int32_t j : {3, 4, 5}) {
        const Rect r{20, y, 20 + wrapWidth, y + 40};
        style->drawText(*dc, console, ink, r, "Squad orders: hold position", j, false);
        console->setColor(ink);
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t lw = console->textSize(&size, lines[k])->width;
            const int32_t lx = j == 3 ? 20 : j == 4 ? 20 + wrapWidth - lw : 20 + (wrapWidth - lw) / 2;
            want.drawText(Point{lx, y + k * (console->height() + console->height() / 4)}, console, lines[k],
                          nullptr);
        }
        y += 50;
    }

    // A page of marked-up text in a clipped window, scrolled a little.
    TextFormat page;
    page.setFont(style->consoleFont);
    page.wrapWidth = 360;
    page.defaultColor = guiColor(style->windowText);
    page.clear();
    const std::string text = gui_data::helpText(6);
    page.addText(text.c_str(), uint32_t(text.size()));
    const Rect pageRect{420, 90, 780, 580};
    style->drawField(*dc, Rect{416, 86, 784, 584}, true);
    gui_test::paintFrameModel(want, *style, gui_test::painterCases()[0], Rect{416, 86, 784, 584}, true);
    RectList pageClip;
    pageClip.add(Rect{0, 0, pageRect.width(), pageRect.height()});
    std::unique_ptr<DrawContext> pageDc(
        display->newDrawContext(screen, pageClip, Point{pageRect.left, pageRect.top}));
    page.drawScrolled(*pageDc, Point{0, 0}, 30, pageRect.height());
    display->unlockScreen();

    // The same page as single glyphs and pictures, replayed in memory.
    gui_test::RecordingContext record;
    page.drawScrolled(record, Point{0, 0}, 30, pageRect.height());
    EXPECT_GT(record.glyphs.size(), 1000u);
    EXPECT_GE(record.pictures.size(), 3u);
    DrawContext wantPage(expected.get(), pageClip, Point{pageRect.left, pageRect.top});
    for (const gui_test::RecordingContext::Glyph& g : record.glyphs) {
        style->consoleFont->setColor(g.tint);
        wantPage.drawText(g.at, style->consoleFont, g.text.c_str(), nullptr);
    }
    RefPtr<Image> icon(imageFormatManager.loadImage("gui/misc/file.zar"));
    ASSERT_TRUE(icon);
    for (const gui_test::RecordingContext::Picture& p : record.pictures)
        wantPage.copyFrom(icon.get(), p.at, nullptr, nullptr);

    presentAll();
    xvfb::Dump shown;
    ASSERT_NO_FATAL_FAILURE(dump(&shown, "style"));
    EXPECT_EQ(mismatches(shown, screen, "against the screen image"), 0);
    EXPECT_EQ(mismatches(shown, expected.get(), "against the picture drawn in memory"), 0);
    // And the picture is not empty: the frames' colours and some ink show.
    EXPECT_EQ(shown.rgb[size_t(45) * gui_xvfb::width + 50], guiColor(style->windowFill).word() & 0xFFFFFF);
    EXPECT_EQ(shown.rgb[size_t(20) * gui_xvfb::width + 20], guiColor(style->panelShadow).word() & 0xFFFFFF);
}

}  // namespace
