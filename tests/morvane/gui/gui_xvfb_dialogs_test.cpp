// The standard dialogs and the choice box as a person sees them, on a
// virtual X server with synthetic SDL input: a button opens a "Save
// changes?" box answered with the key y, a choice box is opened, an entry
// highlighted under the pointer and clicked, an input box takes typed text
// and Return, and a loop's progress dialog is cancelled with a click. After
// each step X's dump must equal the back buffer, and the boxes, buttons
// and the highlighted entry must equal pictures drawn in memory from the
// widgets' rectangles and the generated style's colours.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/morvane/gui/gui_kit.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "tests/morvane/gui/widget_kit.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wpull_down.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/gui/wtext.h"

namespace xvfb_dialogs_test {

using gui_test::stdString;
using gui_xvfb::GroundPanel;
using gui_xvfb::motionEvent;
using gui_xvfb::Picture;
using gui_xvfb::Stage;

// One line as the style places it in a rectangle: left (0) or centred (2),
// vertically centred.
void drawLineIn(DrawContext& dc, Font* font, const Vec3& color, const Rect& r, const char* text,
                int32_t justification) {
    Size size;
    font->textSize(&size, text);
    font->setColor(color);
    const int32_t x = justification == 2 ? r.left + (r.width() - size.width) / 2 : r.left;
    dc.drawText(Point{x, r.top + (r.height() - font->height()) / 2}, font, text, nullptr);
}

// A dialog's panel and title bar at a screen rectangle.
void paintDialog(Picture& want, Style& style, const Rect& r, const char* title) {
    gui_test::paintFrameModel(want.dc, style, gui_test::painterCases()[2], r, true);
    const Rect bar{r.left + 2, r.top + 2, r.right - 3, r.top + 18};
    want.dc.rect(bar, guiColor(style.titlebarFill), true, nullptr);
    drawLineIn(want.dc, style.normalFont, style.titlebarText, bar, title, 2);
}

// A raised button with its caption.
void paintButton(Picture& want, Style& style, const Rect& r, const char* caption) {
    gui_test::paintFrameModel(want.dc, style, gui_test::painterCases()[3], r, true);
    drawLineIn(want.dc, style.normalFont, style.buttonText, r, caption, 2);
}

// Asks the question when its button fires, inside the event flush.
class Asker : public EventHandler {
public:
    explicit Asker(WWindow* parent) : parent_(parent) {}
    void ask(Event*) { answer = messageBox(parent_, String("Zem"), String("Save changes?"), 0x3); }
    int32_t answer = -1;

private:
    WWindow* parent_;
};

TEST_F(GuiXvfbClient, DialogsAndChoiceBox) {
    Stage stage(*this, display);
    Style* style = stage.style;
    Font* font = style->normalFont;
    gui_test::Recorder changes;
    Asker asker(stage.manager);

    auto* ground = new GroundPanel(stage.manager, Rect{0, 0, gui_xvfb::width, gui_xvfb::height});
    new WButton(ground, Rect{20, 20, 120, 44}, makeCallback(&asker, &Asker::ask), String("Quit"));
    auto* choice = new WPullDownList(ground, Rect{200, 20, 340, 44}, changes.callback());
    choice->setChoices({String("Rifle"), String(), String("Pistol"), String("Grenade")});

    // A button opens the message box; its loop runs the steps after it.
    const Rect boxRect{250, 250, 550, 350};
    stage.push({motionEvent(stage.window, 70, 32, false), stage.button(true, 70, 32), stage.button(false, 70, 32)});
    stage.app.then([&] {
        auto* box = dynamic_cast<WMessageBox*>(stage.manager->currentModal());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->rect(), boxRect);
        Picture want;
        paintDialog(want, *style, boxRect, "Zem");
        TextFormat text;
        text.setFont(font);
        text.wrapWidth = 300 - WTextList::barWidth;
        text.clear();
        text.addText(String("<Jc>Save changes?"));
        RectList clip;
        clip.add(Rect{0, 0, 300, 60});
        DrawContext dc(want.image.get(), clip, Point{boxRect.left, boxRect.top + 20});
        text.drawScrolled(dc, Point{0, (60 - text.totalHeight) / 2}, 0, 60);
        paintButton(want, *style, Rect{286, 326, 381, 346}, "Yes");
        paintButton(want, *style, Rect{417, 326, 512, 346}, "No");
        stage.check("message box", want.image.get(), boxRect);
    });
    stage.push(stage.strokes({SDL_SCANCODE_Y}));
    stage.run();
    EXPECT_EQ(asker.answer, 0x1);
    EXPECT_EQ(stage.manager->currentModal(), nullptr);
    stage.check("answered", nullptr, Rect{});

    // The choice box opens under itself; the pointer over "Pistol" fills it.
    stage.push({motionEvent(stage.window, 230, 32, false), stage.button(true, 230, 32), stage.button(false, 230, 32)});
    stage.push({motionEvent(stage.window, 260, 83, false)});
    stage.run();
    ASSERT_NE(choice->openPanel(), nullptr);
    const Rect panelRect{200, 44, 340, 114};
    EXPECT_EQ(choice->openPanel()->rect(), panelRect);
    {
        Picture want;
        gui_test::paintFrameModel(want.dc, *style, gui_test::painterCases()[2], panelRect, true);
        const int32_t x = 204, w = 132;
        drawLineIn(want.dc, font, style->windowText, Rect{x + 5, 48, x + w, 66}, "Rifle", 0);
        want.dc.rect(Rect{x + 5, 69, x + w - 5, 70}, gui_test::rgb(100, 100, 100), true, nullptr);
        want.dc.rect(Rect{x + 5, 70, x + w - 5, 71}, gui_test::rgb(200, 200, 200), true, nullptr);
        want.dc.rect(Rect{x, 74, x + w, 92}, guiColor(style->selectionFill), true, nullptr);
        drawLineIn(want.dc, font, style->selectionText, Rect{x + 5, 74, x + w, 92}, "Pistol", 0);
        drawLineIn(want.dc, font, style->windowText, Rect{x + 5, 92, x + w, 110}, "Grenade", 0);
        stage.check("menu open", want.image.get(), panelRect);
    }
    stage.push({stage.button(true, 260, 83), stage.button(false, 260, 83)});
    stage.run();
    EXPECT_EQ(choice->openPanel(), nullptr);
    EXPECT_EQ(stdString(choice->selectedText()), "Pistol");
    ASSERT_EQ(changes.of<WindowEvent>().size(), 1u);
    EXPECT_EQ(changes.of<WindowEvent>()[0]->window, choice);
    stage.check("chosen", nullptr, Rect{});

    // An input box: typed text, then Return.
    const Rect inputRect{300, 250, 500, 350};
    stage.frames(3);
    stage.push(stage.strokes({SDL_SCANCODE_B, SDL_SCANCODE_R, SDL_SCANCODE_A, SDL_SCANCODE_V, SDL_SCANCODE_O}));
    stage.app.then([&] {
        auto* box = dynamic_cast<WInputBox*>(stage.manager->currentModal());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->rect(), inputRect);
        EXPECT_EQ(stdString(box->entryBox()->getText()), "bravo");
        Picture want;
        paintDialog(want, *style, inputRect, "Input:");
        paintButton(want, *style, Rect{350, 326, 450, 346}, "Ok");
        stage.check("input box: title", want.image.get(), Rect{300, 250, 500, 270});
        stage.check("input box: Ok", want.image.get(), Rect{350, 326, 450, 346});
    });
    stage.push(stage.strokes({SDL_SCANCODE_RETURN}));
    bool confirmed = false;
    EXPECT_EQ(stdString(inputBox(stage.manager, String("Squad name:"), String("alpha"), &confirmed)), "bravo");
    EXPECT_TRUE(confirmed);
    stage.run();
    stage.check("input done", nullptr, Rect{});

    // A loop reporting progress; a click on Cancel stops it.
    WStatusHandle status = WStatus::open(stage.manager);
    status->setText(String("Processing File"));
    const Rect statusRect{300, 250, 500, 350}, cancelRect{350, 322, 450, 342};
    int32_t done = 0;
    for (; done < 400 && !status->isCancelled(); ++done) {
        if (done == 10) {
            SDL_Event events[4] = {dtest::windowEvent(stage.window, SDL_WINDOWEVENT_FOCUS_GAINED),
                                   motionEvent(stage.window, 400, 332, false), stage.button(true, 400, 332),
                                   stage.button(false, 400, 332)};
            for (SDL_Event& e : events) SDL_PushEvent(&e);
        }
        status->setProgress(done + 1, 400);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(status->isCancelled());
    EXPECT_LT(done, 400) << "the loop stopped at the click";
    EXPECT_EQ(stdString(status->textLine()->text()), std::to_string(done) + " / 400");
    stage.frames(3);
    stage.run();
    {
        Picture want;
        paintDialog(want, *style, statusRect, "Processing File");
        paintButton(want, *style, cancelRect, "Cancel");
        stage.check("progress: title", want.image.get(), Rect{300, 250, 500, 270});
        stage.check("progress: Cancel", want.image.get(), cancelRect);
    }
    status.reset();
    stage.frames(3);
    stage.run();
    stage.check("progress closed", nullptr, Rect{});
    EXPECT_EQ(stage.clicks, 2) << "Quit and Cancel: presses on the box and the entry never reach the panel";
}

}  // namespace xvfb_dialogs_test
