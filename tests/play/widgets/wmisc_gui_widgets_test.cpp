// The game widgets over the window manager: button faces, labels, sizes
// and pixels; the check box's widened hit area and hover colours; the edit
// box's look; the tab row; the text family's colours, fonts and input.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/play/widgets/game_widget_kit.h"
#include "morvane/event/key_codes.h"
#include "morvane/font/font.h"
#include "morvane/style/style_manager.h"

namespace {

using game_widget_test::art;
using game_widget_test::GameWidgetTest;

// Adds nothing to the shared fixture; it only gives the button tests a suite name of their own.
class ZEMButtonTest : public GameWidgetTest {};

TEST_F(ZEMButtonTest, FaceFollowsTheLabelHashModuloElevenNeverNegative) {
    struct Case {
        const char* label;
        int32_t face;
    };
    // A remainder below zero is lifted by 11. 2345509 leaves 1, while -19863 leaves -8 and so
    // becomes face 3. The single letter j has code 106, which leaves 7, and the empty label gives
    // 0.
    const Case cases[] = {{"Done", 1}, {"", 0}, {"\xe9t\xe9", 3}, {"j", 7}};
    // The number fits a hash that multiplies by 32 for each character: 68 * 32768 + 111 * 1024 +
    // 110 * 32 + 101.
    EXPECT_EQ(String("Done").hash(), 2345509);
    // The byte e9 counts as the signed value -23 here, which is how a hash becomes negative: -23 *
    // 1024 + 116 * 32 - 23.
    EXPECT_EQ(String("\xe9t\xe9").hash(), -19863);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(WZEMButton::faceIndex(String(c.label)), c.face);
        WZEMButton* b = new WZEMButton(manager, Point{5, 6}, recorder.callback(), String(c.label), WZEMButton::small);
        const std::string face = "gui/btn/small/" + std::to_string(c.face);
        // Compares pointers, not pixels: the button and the test must get the very same image
        // object for one name.
        EXPECT_EQ(b->upImage(), art(face.c_str()).get());
        // A press does not change the face. The pressed look comes from an overlay, which the
        // drawing test below checks.
        EXPECT_EQ(b->downImage(), b->upImage());
        // The button takes its face's size at its position.
        EXPECT_EQ(b->rect(), (Rect{5, 6, 5 + b->upImage()->width(), 6 + b->upImage()->height()}));
    }
    // The face depends on the label alone, so two buttons with one label look alike wherever they
    // stand.
    WZEMButton* a = new WZEMButton(manager, Point{0, 0}, recorder.callback(), String("Load"), WZEMButton::big);
    WZEMButton* b = new WZEMButton(manager, Point{0, 50}, recorder.callback(), String("Load"), WZEMButton::big);
    EXPECT_EQ(a->upImage(), b->upImage());
}

TEST_F(ZEMButtonTest, LabelClassAndRectanglePerSizeKind) {
    struct Case {
        int32_t kind;
        bool large;
        Rect rect;
        Size face;
    };
    // Label rectangles count from the button's own corner: the button stands at 10, 10, yet the
    // big label still begins at 57, 2. Each one ends inside its face, for example at 227 of 240.
    const Case cases[] = {{WZEMButton::big, true, Rect{57, 2, 227, 39}, Size{240, 42}},
                          {WZEMButton::medium, false, Rect{32, 1, 146, 21}, Size{160, 24}},
                          {WZEMButton::small, false, Rect{32, 1, 122, 21}, Size{110, 24}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        WZEMButton* b = new WZEMButton(manager, Point{10, 10}, recorder.callback(), String("Quit"), c.kind);
        EXPECT_EQ(b->width(), c.face.width);
        EXPECT_EQ(b->height(), c.face.height);
        ASSERT_NE(b->label(), nullptr);
        // The label's class is checked at run time: the big kind carries the large text, the other
        // two the medium one.
        EXPECT_EQ(dynamic_cast<WZEMLargeText*>(b->label()) != nullptr, c.large);
        EXPECT_EQ(dynamic_cast<WZEMMediumText*>(b->label()) != nullptr, !c.large);
        EXPECT_EQ(b->label()->rect(), c.rect);
        EXPECT_EQ(b->label()->justification(), 0);
        EXPECT_EQ(b->label()->text(), String("Quit"));
        EXPECT_FALSE(b->isFramed());
        EXPECT_FALSE(b->isCentered());
    }
}

TEST_F(ZEMButtonTest, MissingFaceLeavesAZeroSizedButtonThatNoClickReaches) {
    // The label j hashes to 106 and so picks face 7, which is the file taken away here.
    const std::filesystem::path face = std::filesystem::path(gui_test::dataFolder().path()) / "gui/btn/med/7.zar";
    const std::filesystem::path aside = face.string() + ".aside";
    std::filesystem::rename(face, aside);
    // Without this, a face loaded earlier would be served from the cache and the missing file
    // would go unnoticed.
    imageFormatManager.cache().clear();
    WZEMButton* b = new WZEMButton(manager, Point{40, 40}, recorder.callback(), String("j"), WZEMButton::medium);
    // The file goes back before the first check, so a failing expectation cannot leave the data
    // folder without it for later tests.
    std::filesystem::rename(aside, face);
    EXPECT_EQ(b->upImage(), nullptr);
    EXPECT_EQ(b->rect(), (Rect{40, 40, 40, 40}));
    // The first click is on the button's own corner, the second inside the area a face would have
    // covered. A rectangle whose edges coincide contains neither point.
    click(40, 40);
    click(45, 45);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(clicks.empty());
}

TEST_F(ZEMButtonTest, DrawsFaceThenTheOverlayOfItsStateWithoutFrame) {
    const Rect area{100, 100, 210, 124};
    redrawAll();
    // The background is taken before the button exists, since the face and the overlays may let it
    // show through.
    std::unique_ptr<gui_test::Canvas> before = grab(area);
    // The empty label picks face 0 and leaves no letters over the art, so the pixels can be
    // compared with the pictures alone.
    WZEMButton* b = new WZEMButton(manager, Point{100, 100}, recorder.callback(), String(), WZEMButton::small);
    ASSERT_EQ(b->rect(), area);
    RefPtr<ImageZAR> face = art("gui/btn/small/0"), up = art("gui/btn/small/up"), dn = art("gui/btn/small/dn");
    ASSERT_TRUE(face && up && dn);
    struct Case {
        bool pressed;
        ImageZAR* overlay;
    };
    // The released state has to come first: the press made in the second round is still held when
    // the loop ends.
    for (const Case& c : {Case{false, up.get()}, Case{true, dn.get()}}) {
        SCOPED_TRACE(c.pressed);
        if (c.pressed) press(110, 110);
        redrawAll();
        ASSERT_EQ(b->isPressed(), c.pressed);
        // Rebuilds the expected picture in drawing order: background, face, overlay. Another order
        // would hide the overlay under the face.
        auto expected = std::make_unique<gui_test::Canvas>(area.width(), area.height(), Color{0, 0, 0, 255});
        expected->dc.copyFrom(before->image.get(), Point{0, 0}, nullptr, nullptr);
        expected->dc.copyFrom(face.get(), Point{0, 0}, nullptr, nullptr);
        expected->dc.copyFrom(c.overlay, Point{0, 0}, nullptr, nullptr);
        std::string where;
        EXPECT_EQ(differsFrom(expected->image.get(), area.left, area.top, &where), 0) << where;
    }
    // Ends the press held since the loop. The whole press and release must add up to a single
    // event.
    release(110, 110);
    flush();
    EXPECT_EQ(recorder.of<ButtonPressEvent>().size(), 1u);
}

class ZEMCheckBoxTest : public GameWidgetTest {};

TEST_F(ZEMCheckBoxTest, WidensToItsLiteLabelWhichTakesClicks) {
    // The width is the picture's plus the text's plus 20. With a picture of 20 and a text of 60
    // the box is 100 wide and its label runs from 30 to 100, a gap of 10 before the text and 10 to
    // spare behind it.
    WZEMCheckBox* box = new WZEMCheckBox(manager, Point{20, 30}, recorder.callback(), String("Sound on"), false);
    RefPtr<ImageZAR> image = art("gui/btn/check_dn");
    ASSERT_TRUE(image);
    const int32_t W = image->width(), h = image->height();
    Size text{};
    style->liteFont->textSize(&text, String("Sound on"));
    const int32_t w = text.width;
    // With no text width the label would have next to no area, and the clicks on it below would
    // prove little.
    ASSERT_GT(w, 0);
    EXPECT_EQ(box->rect(), (Rect{20, 30, 20 + W + w + 20, 30 + h}));
    ASSERT_NE(box->labelText(), nullptr);
    EXPECT_EQ(box->labelText()->rect(), (Rect{W + 10, 0, W + w + 20, h}));
    EXPECT_EQ(box->labelText()->justification(), 2);
    EXPECT_EQ(box->labelText()->textFont(), style->liteFont);
    EXPECT_EQ(box->labelText()->color(), style->zemText);

    // A click on the label, right of the picture, toggles the box.
    click(20 + W + 12, 30 + h / 2);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(recorder.of<CheckBoxChangeEvent>().size(), 1u);
    // The last pixel that still belongs to the box: the right and bottom edges themselves lie
    // outside. The second click also shows that the label unchecks as well as checks.
    click(20 + W + w + 19, 30 + h - 1);
    EXPECT_FALSE(box->isChecked());
    // The box is unchecked at this point, so a click that still reached it would show up as
    // checked.
    box->hide();
    click(20 + W + 12, 30 + h / 2);
    EXPECT_FALSE(box->isChecked());
}

TEST_F(ZEMCheckBoxTest, HoverTurnsTheLabelBrightAndLeavingTurnsItWhite) {
    WZEMCheckBox* box = new WZEMCheckBox(manager, Point{20, 30}, recorder.callback(), String("Music"), false);
    // A style whose text colour is not white shows that leaving does not
    // go back to it.
    box->labelText()->setColor(Vec3{0.5f, 0.25f, 0.0f});
    move(22, 32);
    // The colours are read after the flush, once the events the move queued have been handled.
    flush();
    // The bright colour has 2 in each component, twice the white that follows on leaving.
    EXPECT_EQ(box->labelText()->color(), (Vec3{2.0f, 2.0f, 2.0f}));
    move(300, 300);
    flush();
    EXPECT_EQ(box->labelText()->color(), (Vec3{1.0f, 1.0f, 1.0f}));
}

// All tests here use one fixed rectangle and set the blink phase by hand, so that what the caret
// shows does not depend on when a redraw happens.
class ZEMEditBoxTest : public GameWidgetTest {
protected:
    static constexpr Rect area{100, 100, 300, 130};
    WZEMEditBox* make(const char* text) {
        return new WZEMEditBox(manager, area, String(text), recorder.callback());
    }
    // Sets the caret's blink phase.
    static void blinkPhase(WZEMEditBox* box, bool on) {
        // onBlink flips the phase rather than setting it, so it is called only when the flag
        // differs from the one wanted. Calling it twice would bring the old phase back.
        if (((box->editFlags() & WEditBox::caretShown) != 0) != on) box->onBlink(nullptr);
    }
    Color green() const { return guiColor(style->consoleGreen); }
};

TEST_F(ZEMEditBoxTest, GreenTextWithoutFrameCentredVertically) {
    redrawAll();
    // Read before the box exists: if the corners are unchanged afterwards, the box has drawn
    // neither frame nor background there.
    const Color corner = pixel(area.left, area.top);
    WZEMEditBox* box = make("ab");
    redrawAll();
    EXPECT_EQ(pixel(area.left, area.top), corner);
    EXPECT_EQ(pixel(area.right - 1, area.bottom - 1), corner);
    // The glyphs' ink is in the console green, in the rows the font takes
    // when centred.
    Font* f = box->textFont();
    ASSERT_NE(f, nullptr);
    // Half of the spare height goes above the text: a font 14 high in these 30 rows would start 8
    // below the top.
    const int32_t top = area.top + (area.height() - f->height()) / 2;
    // Only pixels in exactly the console green count, so ones blended with the background fall in
    // neither group. Ink above or below the font's rows goes to strayInk, which must stay at zero.
    int32_t inkRows = 0, strayInk = 0;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.left + 30; ++x)
            if (pixel(x, y) == green()) {
                if (y >= top && y < top + f->height())
                    ++inkRows;
                else
                    ++strayInk;
            }
    EXPECT_GT(inkRows, 0);
    EXPECT_EQ(strayInk, 0);
}

TEST_F(ZEMEditBoxTest, SelectionAndCaretsInGreen) {
    WZEMEditBox* box = make("abc");
    redrawAll();
    // Taken in the top row 150 pixels in, well to the right of the three letters.
    const Color background = pixel(area.left + 150, area.top);
    click(area.left + 5, area.top + 5);
    ASSERT_TRUE(box->isEditing());
    // The click that gives the box the focus also selects its whole text, from 0 to 3.
    ASSERT_EQ(box->anchor(), 0);
    ASSERT_EQ(box->caret(), 3);
    // Everything selected: the top row over the text is the selection fill.
    blinkPhase(box, false);
    redrawAll();
    const Color quarter = guiColor(style->consoleGreen * 0.25f);
    EXPECT_EQ(pixel(area.left + box->scrollX(), area.top), quarter);
    // The fill ends one pixel before caretX. That is also the column of the insert caret, which is
    // why the blink phase is switched off before this redraw.
    EXPECT_EQ(pixel(area.left + box->caretX() - 1, area.top), quarter);
    EXPECT_EQ(pixel(area.left + box->caretX(), area.top), background);

    // Insert mode: a one-pixel opaque caret left of the caret position.
    gui_test::postKeyPress(key::end);
    gui_test::flushEvents();
    // End drops the selection, so the column now shows the caret and no longer the fill.
    ASSERT_EQ(box->caret(), box->anchor());
    blinkPhase(box, true);
    redrawAll();
    const int32_t x = area.left + box->caretX() - 1;
    // The caret is pure green at full strength, not the style's console green, and runs the full
    // height of the box.
    EXPECT_EQ(pixel(x, area.top), (Color{0, 255, 0, 255}));
    EXPECT_EQ(pixel(x, area.bottom - 1), (Color{0, 255, 0, 255}));
    EXPECT_EQ(pixel(x + 1, area.top), background);
    // The off phase shows none.
    blinkPhase(box, false);
    redrawAll();
    EXPECT_EQ(pixel(x, area.top), background);

    // Overwrite mode at the end: a half-transparent block a blank wide.
    gui_test::postKeyPress(key::insert);
    gui_test::flushEvents();
    // One press of Insert switches the mode over; the caret stays where it was, so x still holds.
    ASSERT_FALSE(box->isInsertMode());
    blinkPhase(box, true);
    redrawAll();
    Size blank{};
    // Behind the last letter there is no character to take a width from, so the block is as wide
    // as a blank.
    box->textFont()->charSize(&blank, ' ');
    ASSERT_GT(blank.width, 0);
    const Color half = pixel(x, area.top);
    // A half-transparent block can match neither the bare background nor the opaque caret, so both
    // are ruled out instead of a blended colour being worked out.
    EXPECT_NE(half, background);
    EXPECT_NE(half, (Color{0, 255, 0, 255}));
    // The block covers blank.width pixels counting from x, and the pixel after them is background
    // again.
    EXPECT_EQ(pixel(x + blank.width - 1, area.top), half);
    EXPECT_EQ(pixel(x + blank.width, area.top), background);

    // Outside the focus chain there is no caret.
    click(600, 500);
    ASSERT_FALSE(box->isEditing());
    // With the phase on, only the lost focus can be the reason that no caret is drawn.
    blinkPhase(box, true);
    redrawAll();
    EXPECT_EQ(pixel(x, area.top), background);
}

class TabTest : public GameWidgetTest {};

TEST_F(TabTest, GroupDrawsItsCheckedTabsPictureAndRedrawsWholeOnSelect) {
    // The group is 95 by 24, and its tabs are placed in its own coordinates: 0 to 40 and 40 to 95.
    WTabGroup* group = new WTabGroup(manager, Rect{50, 60, 145, 84});
    WTab* first = new WTab(group, Rect{0, 0, 40, 24}, recorder.callback(), String("gui/btn/small/2"), true);
    // The second tab needs no variable; it is reached later as the group's last child.
    new WTab(group, Rect{40, 0, 95, 24}, recorder.callback(), String("gui/btn/small/3"), false);
    ASSERT_TRUE(first->isChecked());
    // Draws the picture over a copy of what is on the screen now and counts the pixels that
    // change. Zero means the picture is already there, and its transparent parts agree by
    // themselves. Parts of the picture beyond the group's 95 columns are cut off by the canvas.
    const auto shows = [&](const char* name) {
        auto expected = std::make_unique<gui_test::Canvas>(95, 24, Color{0, 0, 0, 255});
        expected->dc.copyFrom(grab(Rect{50, 60, 145, 84})->image.get(), Point{0, 0}, nullptr, nullptr);
        expected->dc.copyFrom(art(name).get(), Point{0, 0}, nullptr, nullptr);
        return differsFrom(expected->image.get(), 50, 60);
    };
    redrawAll();
    EXPECT_EQ(shows("gui/btn/small/2"), 0);
    // Leaves only the dirt of the click below in the list.
    manager->dirtyList().clear();
    // In the group's coordinates this is 50, 10, which lies in the second tab.
    click(100, 70);
    // The whole group is dirty, not only the tab.
    const std::vector<Point> dirty = gui_test::pixelsOf(manager->dirtyList());
    // Counts the dirty pixels inside the group and ignores others. All 95 * 24 = 2280 have to be
    // there, including those of the tab that was not clicked, because the picture spans both.
    int32_t covered = 0;
    for (const Point& p : dirty) covered += p.x >= 50 && p.x < 145 && p.y >= 60 && p.y < 84;
    EXPECT_EQ(covered, 95 * 24);
    EXPECT_FALSE(first->isChecked());
    EXPECT_EQ(group->selected(), dynamic_cast<WCheckBox*>(group->lastChild()));
    redrawAll();
    EXPECT_EQ(shows("gui/btn/small/3"), 0);
}

class ZEMTextTest : public GameWidgetTest {
protected:
    // Pixels of the area in exactly the colour.
    int32_t count(const Rect& r, const Color& c) const {
        // The comparison is exact, so the blended edges of glyphs are not counted. Callers
        // therefore ask for zero or for more than zero, not for a fixed number.
        int32_t n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) n += pixel(x, y) == c;
        return n;
    }
};

TEST_F(ZEMTextTest, ColourAndFontOfEachKind) {
    const Rect r{0, 0, 100, 20};
    const String t("x");
    struct Case {
        const char* name;
        WText* text;
        Font* font;
        Vec3 colour;
    };
    // All seven share one rectangle, which does no harm because nothing is drawn here; only fonts
    // and colours are read.
    const Case cases[] = {
        {"text", new WZEMText(manager, r, t, 0), style->consoleFont, style->consoleGreen},
        {"lite", new WZEMLiteText(manager, r, t, 0), style->liteFont, style->zemText},
        {"medium", new WZEMMediumText(manager, r, t, 0), style->mediumFont, style->zemText},
        {"large", new WZEMLargeText(manager, r, t, 0), style->largeFont, style->zemText},
        {"select", new WZEMSelectText(manager, r, recorder.callback(), t, 0), style->consoleFont,
         style->consoleGreen},
        {"hilite", new WZEMHiliteText(manager, r, recorder.callback(), t, 0), style->consoleFont,
         style->consoleGreen},
        {"select large", new WZEMSelectTextLarge(manager, r, recorder.callback(), t, 0), style->largeFont,
         style->zemText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text->textFont(), c.font);
        EXPECT_EQ(c.text->color(), c.colour);
        // Not every kind is a select text, so the cast decides which ones have a selected colour
        // and a value colour. The value colour is the console green even where the main text has
        // the style's zemText.
        if (auto* s = dynamic_cast<WZEMSelectText*>(c.text)) {
            EXPECT_EQ(s->selectedColour(), style->consoleSelect);
            EXPECT_EQ(s->valueColour(), style->consoleGreen);
        }
    }
}

TEST_F(ZEMTextTest, ValueTextFromItsColumnInTheValueOrSelectedColour) {
    // White main text, so that only the value is in green.
    style->zemText = Vec3{1.0f, 1.0f, 1.0f};
    WZEMSelectTextLarge* line =
        new WZEMSelectTextLarge(manager, Rect{100, 100, 300, 130}, recorder.callback(), String("ab"), 0);
    // Starts at 140 because the line begins at 100 and its value column is set to 40 below.
    const Rect valueArea{140, 100, 300, 130};
    const Color green = guiColor(style->consoleGreen), select = guiColor(style->consoleSelect);
    line->setValueText(String("77"));
    redrawAll();
    EXPECT_EQ(count(Rect{100, 100, 300, 130}, green), 0) << "column 0 draws no value";
    line->setValueColumn(40);
    redrawAll();
    EXPECT_GT(count(valueArea, green), 0);
    EXPECT_EQ(count(Rect{100, 100, 140, 130}, green), 0);
    // Selecting the line replaces the value's colour, so the green must be gone and not merely
    // joined by the select colour.
    line->setSelected(true);
    redrawAll();
    EXPECT_EQ(count(valueArea, green), 0);
    EXPECT_GT(count(valueArea, select), 0);
}

TEST_F(ZEMTextTest, SelectFiresOnAnyPressHiliteOnReleaseAndFollowsThePointer) {
    // The two lines lie apart, at y 0 to 20 and 40 to 60, so each press can reach only one of
    // them.
    new WZEMSelectText(manager, Rect{0, 0, 100, 20}, recorder.callback(), String("a"), 0);
    WZEMHiliteText* hilite = new WZEMHiliteText(manager, Rect{0, 40, 100, 60}, recorder.callback(), String("b"), 0);
    for (uint8_t button : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(button));
        recorder.clear();
        press(10, 10, button);
        flush();
        // The select line has already fired on the press. The same count after the release shows
        // that letting go adds nothing.
        ASSERT_EQ(recorder.of<WindowEvent>().size(), 1u);
        release(10, 10, button);
        flush();
        EXPECT_EQ(recorder.of<WindowEvent>().size(), 1u);

        recorder.clear();
        press(10, 50, button);
        flush();
        // The press alone must send nothing at all, so every kind of event is checked and not just
        // WindowEvent.
        EXPECT_TRUE(recorder.events.empty());
        release(10, 50, button);
        flush();
        EXPECT_EQ(recorder.of<WindowEvent>().size(), 1u);
    }
    move(10, 50);
    EXPECT_TRUE(hilite->isSelected());
    // This point is below the line's bottom edge at 60; leaving takes the selection away without a
    // click.
    move(10, 90);
    EXPECT_FALSE(hilite->isSelected());
}

TEST_F(ZEMTextTest, SettersRedrawOnlyOnAChange) {
    WZEMSelectText* line = new WZEMSelectText(manager, Rect{0, 0, 100, 20}, recorder.callback(), String("a"), 0);
    // The new line is drawn once and its dirt dropped, so that the first case starts with nothing
    // pending.
    frame();
    takeDirty();
    struct Case {
        const char* name;
        std::function<void()> set;
        bool redraws;
    };
    // Cases build on each other, and each "again" or "same" case repeats the call before it. The
    // line stays selected from the first case on and its value column is still 0, yet a new value
    // text or colour asks for a redraw all the same.
    const Case cases[] = {
        {"select", [&] { line->setSelected(true); }, true},
        {"select again", [&] { line->setSelected(true); }, false},
        {"value text", [&] { line->setValueText(String("9")); }, true},
        {"same value text", [&] { line->setValueText(String("9")); }, false},
        {"value colour", [&] { line->setValueColour(Vec3{1.0f, 0.0f, 0.0f}); }, true},
        {"same value colour", [&] { line->setValueColour(Vec3{1.0f, 0.0f, 0.0f}); }, false},
        {"selected colour", [&] { line->setSelectedColour(Vec3{0.0f, 0.0f, 1.0f}); }, true},
        {"same selected colour", [&] { line->setSelectedColour(Vec3{0.0f, 0.0f, 1.0f}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(takeDirty(), c.redraws);
    }
}

}  // namespace
