// The widgets as a person sees them: real widgets in the program's window on
// a virtual X server, driven by synthetic SDL input. After each step X's
// dump of the window must equal the manager's back buffer, and the parts
// the step is about must equal a picture drawn in memory from the widgets'
// rectangles and the generated style's colours (see gui_xvfb_util.h).
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>

#include "tests/morvane/display/display_test_util.h"
#include "tests/morvane/gui/gui_kit.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "tests/morvane/gui/widget_kit.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wbackground.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wdialog.h"
#include "morvane/gui/wframe.h"
#include "morvane/gui/wscroll_bar.h"
#include "morvane/gui/wslider.h"
#include "morvane/gui/wtext.h"
#include "morvane/image/image_zar.h"
#include "morvane/sound/sound_manager.h"

namespace {

using gui_xvfb::GroundPanel;
using gui_xvfb::motionEvent;
using gui_xvfb::Picture;
using gui_xvfb::Stage;

// A caption as the style centres it in a rectangle.
void drawCentred(DrawContext& dc, Font* font, const Vec3& color, const Rect& r, const char* text) {
    Size size;
    font->textSize(&size, text);
    font->setColor(color);
    dc.drawText(Point{r.left + (r.width() - size.width) / 2, r.top + (r.height() - font->height()) / 2}, font, text,
                nullptr);
}

// Buttons, an image button and a scrolling page of text with its bar: a
// button pressed and held, released, the bar's down arrow clicked, the
// wheel turned over the text and the thumb dragged.
TEST_F(GuiXvfbClient, ButtonsScrollBarAndTextList) {
    Stage stage(*this, display);
    Style* style = stage.style;
    gui_test::Recorder presses;

    auto* panel = new GroundPanel(stage.manager, Rect{20, 20, 780, 580});
    auto* fire = new WButton(panel, Rect{20, 20, 120, 44}, presses.callback(), String("Fire"));
    new WButton(panel, Rect{140, 20, 240, 44}, presses.callback(), style->normalFont, String("Hold"), false,
                style->zemText, 2, true);
    auto* orders = new WImageButton(panel, Point{260, 20}, presses.callback(), String("gui/btn/std_up"),
                                    String("gui/btn/std_dn"), false);
    orders->setCaption(String("Orders"));
    auto* list = new WTextList(panel, Rect{20, 70, 420, 370}, style->consoleFont);
    const std::string page = gui_data::helpText(4, false);
    list->setText(String(page.c_str()), 0);
    WScroller* scroller = list->scrollBar()->scroller();
    ASSERT_TRUE(list->scrollBar()->isVisible());

    // Screen rectangles of what the checks look at.
    const Rect fireRect{40, 40, 140, 64};
    const Rect textRect{40, 90, 429, 390};
    const Rect barRect{429, 90, 440, 390};

    // The text of the pane at an offset, over the panel's face.
    auto textPicture = [&](int32_t offset) {
        auto want = std::make_unique<Picture>();
        want->dc.rect(textRect, guiColor(style->panelFace), true, nullptr);
        TextFormat model;
        model.setFont(style->consoleFont);
        model.wrapWidth = 389;
        model.clear();
        model.addText(page.c_str(), uint32_t(page.size()));
        RectList clip;
        clip.add(Rect{0, 0, textRect.width(), textRect.height()});
        DrawContext dc(want->image.get(), clip, Point{textRect.left, textRect.top});
        model.drawScrolled(dc, Point{0, 0}, offset, 300);
        return want;
    };
    // The bar: the arrows' up images in its colour, the scroller's outline
    // and thumb at the position, by the scroller's own geometry rules.
    auto barPicture = [&](int32_t position) {
        auto want = std::make_unique<Picture>();
        want->dc.rect(barRect, guiColor(style->panelFace), true, nullptr);
        const Vec3 k = style->consoleGreen;
        for (WImageButton* arrow : {list->scrollBar()->upButton(), list->scrollBar()->downButton()}) {
            arrow->upImage()->palette()->setTint(k);
            const Point at{barRect.left, arrow == list->scrollBar()->upButton() ? 90 : 379};
            DrawContext dc = want->clipped(Rect{at.x, at.y, at.x + 11, at.y + 11});
            dc.copyFrom(arrow->upImage(), at, nullptr, nullptr);
        }
        const int32_t total = list->format()->totalHeight, track = 278;
        const int32_t thumbHeight = int32_t(std::max(300.0f / float(total) * float(track), 20.0f));
        const int32_t top = int32_t(float(position) / float(total - 300) * float(track - thumbHeight));
        const Rect thumb{429 + 2, 101 + top + 2, 440 - 2, 101 + top + thumbHeight - 2};
        want->dc.rect(thumb, guiColor(k * 0.6f), true, nullptr);
        want->dc.rect(thumb, guiColor(k * 0.6f * 0.5f), false, nullptr);
        want->dc.rect(Rect{429, 101, 440, 379}, guiColor(k * 0.25f), false, nullptr);
        return want;
    };

    stage.push({motionEvent(stage.window, 600, 500, false)});
    stage.run();
    stage.check("first frame", textPicture(0)->image.get(), textRect);

    // Pressed and held: the sunken face with its caption one pixel down and right.
    stage.push({motionEvent(stage.window, 90, 52, false), stage.button(true, 90, 52)});
    stage.run();
    ASSERT_TRUE(fire->isPressed());
    EXPECT_EQ(stage.clicks, 1);
    {
        Picture want;
        gui_test::paintFrameModel(want.dc, *style, gui_test::painterCases()[4], fireRect, true);
        drawCentred(want.dc, style->normalFont, style->buttonText, fireRect.offsetBy(1, 1), "Fire");
        stage.check("pressed", want.image.get(), fireRect);
    }

    // Released over it: one press event, still one click, the raised face.
    stage.push({stage.button(false, 90, 52)});
    stage.run();
    EXPECT_FALSE(fire->isPressed());
    ASSERT_EQ(presses.of<ButtonPressEvent>().size(), 1u);
    EXPECT_EQ(presses.of<ButtonPressEvent>()[0]->button, fire);
    EXPECT_EQ(stage.clicks, 1);
    {
        Picture want;
        gui_test::paintFrameModel(want.dc, *style, gui_test::painterCases()[3], fireRect, true);
        drawCentred(want.dc, style->normalFont, style->buttonText, fireRect, "Fire");
        stage.check("released", want.image.get(), fireRect);
    }

    // The down arrow: one arrow step of 10.
    stage.push({motionEvent(stage.window, 434, 384, false), stage.button(true, 434, 384),
                stage.button(false, 434, 384)});
    stage.run();
    EXPECT_EQ(list->scrollOffset(), 10);
    EXPECT_EQ(scroller->position(), 10);
    EXPECT_EQ(stage.clicks, 2);
    stage.check("down arrow", textPicture(10)->image.get(), textRect);
    stage.check("down arrow: the bar", barPicture(10)->image.get(), barRect);

    // One wheel notch toward the user: 30 pixels further down.
    stage.push({motionEvent(stage.window, 200, 200, false), dtest::wheelEvent(stage.window, -1.0f, 200, 200)});
    stage.run();
    EXPECT_EQ(list->scrollOffset(), 40);
    stage.check("wheel", textPicture(40)->image.get(), textRect);

    // The thumb dragged 30 pixels down (short of the end of the track).
    const int32_t grabY = 90 + 11 + scroller->thumbTop() + scroller->thumbHeight() / 2;
    const int32_t startTop = scroller->thumbTop();
    stage.push({motionEvent(stage.window, 434, grabY, false), stage.button(true, 434, grabY)});
    for (int32_t k = 1; k <= 3; ++k) stage.push({motionEvent(stage.window, 434, grabY + 10 * k, true)});
    stage.push({stage.button(false, 434, grabY + 30)});
    stage.run();
    const int32_t track = scroller->track(), range = list->format()->totalHeight - 300;
    const int32_t want = int32_t(float(startTop + 30) / float(track) * float(range));
    ASSERT_LT(want, range);
    EXPECT_EQ(scroller->position(), want);
    EXPECT_EQ(list->scrollOffset(), want);
    stage.check("thumb dragged", textPicture(want)->image.get(), textRect);
}

// Drives a progress bar from a slider's events.
class SliderToProgress : public EventHandler {
public:
    explicit SliderToProgress(WProgressBar* bar) : bar_(bar) {}
    void changed(Event* e) { bar_->setProgress(static_cast<SliderChangedEvent*>(e)->fraction); }

private:
    WProgressBar* bar_;
};

// A dialog over a tiled background holding a radio group, a lone check
// box, a slider driving a progress bar and a popup frame: the dialog
// dragged by its title bar, two radio boxes clicked in turn, the slider's
// knob dragged, the popup frame folded.
TEST_F(GuiXvfbClient, DialogCheckBoxesSliderAndPopupFrame) {
    Stage stage(*this, display);
    Style* style = stage.style;
    gui_test::Recorder changes;

    RefPtr<ImageZAR> wallpaper(imageFormatManager.getImage(String(gui_data::wallpaperName)));
    ASSERT_TRUE(wallpaper);
    new WBackground(stage.manager, Rect{0, 0, gui_xvfb::width, gui_xvfb::height}, wallpaper.get());
    auto* dialog = new WDialog(stage.manager, Rect{100, 80, 500, 400}, String("Squad options"));
    auto* group = new WGroupBox(dialog, Rect{20, 30, 200, 130});
    WCheckBox* radio[3];
    const char* names[3] = {"Hold", "Advance", "Retreat"};
    for (int32_t k = 0; k < 3; ++k) {
        const Rect r{10, 10 + 30 * k, 30, 30 + 30 * k};
        radio[k] = new WCheckBox(group, r, changes.callback(), String(), false);
        new WText(group, Rect{40, 10 + 30 * k, 170, 30 + 30 * k}, String(names[k]), 0);
    }
    auto* lone = new WCheckBox(dialog, Rect{220, 40, 240, 60}, changes.callback(), String(), true);
    auto* progress = new WProgressBar(dialog, Rect{20, 190, 244, 210});
    SliderToProgress glue(progress);
    auto* slider =
        new WSlider(dialog, Point{20, 160}, 200, 0, makeCallback(&glue, &SliderToProgress::changed), false);
    auto* popup = new WPopupFrame(dialog, Rect{260, 30, 390, 150}, String("Lights"), false);
    new WText(popup->body(), Rect{4, 4, 120, 20}, String("Ambient"), 0);

    // The wallpaper's grid from the screen's corner.
    gui_test::Canvas tile(32, 32, Color{0, 0, 0, 255});
    tile.dc.copyFrom(wallpaper.get(), Point{0, 0}, nullptr, nullptr);
    auto wallpaperPicture = [&] {
        auto want = std::make_unique<Picture>();
        for (int32_t y = 0; y < gui_xvfb::height; y += 32)
            for (int32_t x = 0; x < gui_xvfb::width; x += 32)
                want->dc.copyFrom(tile.image.get(), Point{x, y}, nullptr, nullptr);
        return want;
    };
    // The dialog's title bar where the dialog is.
    auto checkTitle = [&](const std::string& step) {
        const Point at{dialog->rect().left, dialog->rect().top};
        const Rect bar = WDialog::titleBar(400).offsetBy(at.x, at.y);
        Picture want;
        want.dc.rect(bar, guiColor(style->titlebarFill), true, nullptr);
        drawCentred(want.dc, style->normalFont, style->titlebarText, bar, "Squad options");
        stage.check(step + ": the title bar", want.image.get(), bar);
    };
    // A check box's field and, when checked, its tick, at a screen rectangle.
    auto boxPicture = [&](Picture& want, const Rect& r, bool checked) {
        gui_test::paintFrameModel(want.dc, *style, gui_test::painterCases()[0], r, true);
        if (!checked) return;
        const Point o{r.left, r.top};
        for (const auto& line : {std::pair{Point{5, 9}, Point{8, 13}}, std::pair{Point{8, 13}, Point{15, 3}},
                                 std::pair{Point{5, 9}, Point{8, 14}}, std::pair{Point{8, 14}, Point{15, 3}}})
            want.dc.line(Point{o.x + line.first.x, o.y + line.first.y},
                         Point{o.x + line.second.x, o.y + line.second.y}, guiColor(style->windowText), nullptr);
    };

    stage.push({motionEvent(stage.window, 700, 550, false)});
    stage.run();
    stage.check("first frame: the background", wallpaperPicture()->image.get(), Rect{0, 0, 100, 600});
    checkTitle("first frame");

    // Dragged by the title bar by (60, 40).
    stage.push({motionEvent(stage.window, 150, 88, false), stage.button(true, 150, 88)});
    for (int32_t k = 1; k <= 4; ++k) stage.push({motionEvent(stage.window, 150 + 15 * k, 88 + 10 * k, true)});
    stage.push({stage.button(false, 210, 128)});
    stage.run();
    ASSERT_EQ(dialog->rect(), (Rect{160, 120, 560, 440}));
    checkTitle("dragged");
    {
        auto want = wallpaperPicture();
        stage.check("dragged: the background where it was", want->image.get(), Rect{100, 80, 500, 120});
        stage.check("dragged: the background where it was, left", want->image.get(), Rect{100, 120, 160, 400});
    }

    // Two radio boxes in turn: each click one event, for the box clicked.
    const Point g{160 + 20, 120 + 30};
    auto boxRect = [&](int32_t k) { return Rect{g.x + 10, g.y + 10 + 30 * k, g.x + 30, g.y + 30 + 30 * k}; };
    for (int32_t k : {0, 2}) {
        const Rect r = boxRect(k);
        const Point at{r.left + 8, r.top + 8};
        stage.push({motionEvent(stage.window, at.x, at.y, false), stage.button(true, at.x, at.y),
                    stage.button(false, at.x, at.y)});
    }
    stage.run();
    EXPECT_FALSE(radio[0]->isChecked());
    EXPECT_TRUE(radio[2]->isChecked());
    ASSERT_EQ(changes.of<CheckBoxChangeEvent>().size(), 2u);
    EXPECT_EQ(changes.of<CheckBoxChangeEvent>()[0]->window, radio[0]);
    EXPECT_EQ(changes.of<CheckBoxChangeEvent>()[1]->window, radio[2]);
    EXPECT_TRUE(lone->isChecked());
    {
        Picture want;
        for (int32_t k = 0; k < 3; ++k) boxPicture(want, boxRect(k), k == 2);
        const Rect loneRect = lone->rect().offsetBy(160, 120);
        boxPicture(want, loneRect, true);
        for (int32_t k = 0; k < 3; ++k)
            stage.check("radio box " + std::to_string(k), want.image.get(), boxRect(k));
        stage.check("the lone box", want.image.get(), loneRect);
    }

    // The knob dragged from 0 to 150: the bar fills three quarters.
    const Point s{160 + 20, 120 + 160};
    stage.push({motionEvent(stage.window, s.x + 2, s.y + 5, false), stage.button(true, s.x + 2, s.y + 5)});
    for (int32_t x : {50, 100, 152}) stage.push({motionEvent(stage.window, s.x + x, s.y + 5, true)});
    stage.push({stage.button(false, s.x + 152, s.y + 5)});
    stage.run();
    EXPECT_EQ(slider->value(), 150);
    EXPECT_EQ(progress->fillWidth(), 165);
    {
        Picture want;
        const Rect sliderRect{s.x, s.y, s.x + 204, s.y + 16};
        want.dc.rect(sliderRect, guiColor(style->panelFace), true, nullptr);
        std::unique_ptr<DrawContext> local(want.dc.child(Point{s.x, s.y}));
        style->drawField(*local, Rect{2, 3, 202, 6}, false);
        style->drawPanel(*local, Rect{150, 0, 154, 10}, false);
        stage.check("the knob", want.image.get(), sliderRect);
        const Rect bar{160 + 20, 120 + 190, 160 + 244, 120 + 210};
        gui_test::paintFrameModel(want.dc, *style, gui_test::painterCases()[0], bar, true);
        gui_test::paintFrameModel(want.dc, *style, gui_test::painterCases()[2],
                                  Rect{bar.left + 2, bar.top + 2, bar.left + 167, bar.bottom - 2}, true);
        stage.check("the progress fill", want.image.get(), bar);
    }

    // The popup frame's title folds it.
    stage.push({motionEvent(stage.window, 160 + 320, 120 + 38, false), stage.button(true, 160 + 320, 120 + 38),
                stage.button(false, 160 + 320, 120 + 38)});
    stage.run();
    EXPECT_TRUE(popup->isCollapsed());
    EXPECT_EQ(popup->height(), 17);
    {
        // Under the folded body, the dialog's panel face again.
        Picture want;
        const Rect uncovered{160 + 262, 120 + 60, 160 + 388, 120 + 150};
        want.dc.rect(uncovered, guiColor(style->panelFace), true, nullptr);
        stage.check("folded", want.image.get(), uncovered);
    }
}

}  // namespace
