// The widgets as a person sees them: real widgets in the program's window on
// a virtual X server, driven by synthetic SDL input. After each step X's
// dump of the window must equal the manager's back buffer, and the parts
// the step is about must equal a picture drawn in memory from the widgets'
// rectangles and the generated style's colours (see gui_xvfb_util.h).
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>

#include "display/display_test_util.h"
#include "gui/gui_kit.h"
#include "gui/gui_xvfb_stage.h"
#include "gui/gui_xvfb_util.h"
#include "gui/widget_kit.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wscroll_bar.h"
#include "morvane/gui/wtext.h"
#include "morvane/image/image_zar.h"
#include "morvane/sound/sound_manager.h"

namespace {

using gui_xvfb::motionEvent;
using gui_xvfb::Panel;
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

    auto* panel = new Panel(stage.manager, Rect{20, 20, 780, 580});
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

    // The thumb dragged 60 pixels down.
    const int32_t grabY = 90 + 11 + scroller->thumbTop() + scroller->thumbHeight() / 2;
    const int32_t startTop = scroller->thumbTop();
    stage.push({motionEvent(stage.window, 434, grabY, false), stage.button(true, 434, grabY)});
    for (int32_t k = 1; k <= 3; ++k) stage.push({motionEvent(stage.window, 434, grabY + 20 * k, true)});
    stage.push({stage.button(false, 434, grabY + 60)});
    stage.run();
    const int32_t track = scroller->track(), range = list->format()->totalHeight - 300;
    const int32_t want = int32_t(float(startTop + 60) / float(track) * float(range));
    EXPECT_EQ(scroller->position(), want);
    EXPECT_EQ(list->scrollOffset(), want);
    stage.check("thumb dragged", textPicture(want)->image.get(), textRect);
}

}  // namespace
