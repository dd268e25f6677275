// The game widgets as a person sees them: in the program's window on a
// virtual X server, driven by real X input through xdotool. After each step
// X's dump of the window equals the back buffer, and inside the widgets'
// rectangles a picture the test draws in memory from the generated art.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "tests/play/widgets/game_widget_kit.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "morvane/font/font.h"
#include "morvane/image/palette.h"
#include "morvane/time/time_manager.h"

namespace {

using game_widget_test::art;
using gui_xvfb::GroundPanel;
using gui_xvfb::Picture;
using Stage = gui_xvfb::StageOf<gui_test::PlayTestApplication>;
using gui_xvfb::Timers;
using gui_xvfb::XdoDriver;

// A game button as drawn: its face, the up overlay and the label glyphs.
void drawButton(Picture& want, Style* style, WZEMButton* b) {
    const Point at = b->getScreenPosition();
    const Rect area{at.x, at.y, at.x + b->width(), at.y + b->height()};
    DrawContext dc = want.clipped(area);
    dc.copyFrom(b->upImage(), at, nullptr, nullptr);
    dc.copyFrom(b->upOverlay(), at, nullptr, nullptr);
    const Rect label = b->label()->rect().offsetBy(at.x, at.y);
    style->drawText(dc, b->label()->textFont(), b->label()->color(), label, b->label()->text(), 0, false);
}

// Opens the question box from a button press and keeps its answer.
class Asker : public EventHandler {
public:
    explicit Asker(WWindow* parent, int32_t flags = 0x14) : parent_(parent), flags_(flags) {}
    void ask(Event*) { answer = showMessageBox(parent_, String("Leave the mission?"), flags_, Point{0, 0}); }
    int32_t answer = -1;

private:
    WWindow* parent_;
    int32_t flags_;
};

TEST_F(GuiXvfbClient, GameWidgetsAndMessageBox) {
    game_widget_test::writeGameArt();
    Timers timers;
    Stage stage(*this, display);
    Style* style = stage.style;
    XdoDriver xdo(stage.app);
    ASSERT_TRUE(xdo.available()) << xdo.whyUnavailable();

    auto* panel = new GroundPanel(stage.manager, Rect{0, 0, gui_xvfb::width, gui_xvfb::height});
    Asker asker(stage.manager);
    gui_test::Recorder events;
    WZEMButton* big = new WZEMButton(panel, Point{20, 20}, makeCallback(&asker, &Asker::ask), String("Leave"),
                                     WZEMButton::big);
    WZEMButton* medium = new WZEMButton(panel, Point{20, 80}, events.callback(), String("Load"), WZEMButton::medium);
    WZEMButton* small = new WZEMButton(panel, Point{20, 120}, events.callback(), String("Quit"), WZEMButton::small);
    WZEMCheckBox* box = new WZEMCheckBox(panel, Point{20, 170}, events.callback(), String("Sound"), false);
    WZEMEditBox* edit = new WZEMEditBox(panel, Rect{20, 210, 220, 232}, String("Vera"), events.callback());
    // Five answers: ok, cancel, retry, ignore and abort.
    for (const auto& [key, label] : {std::pair<const char*, const char*>{"genericGui_ok", "Ok"},
                                     {"genericGui_cancel", "Cancel"}, {"genericGui_retry", "Retry"},
                                     {"genericGui_ignore", "Ignore"}, {"genericGui_abort", "Abort"}})
        language.guiText.insert(String(key), String(label));
    Asker five(stage.manager, 0x4 | 0x10 | 0x40 | 0x100 | 0x200);
    new WZEMButton(panel, Point{20, 260}, makeCallback(&five, &Asker::ask), String("Five"), WZEMButton::small);
    WZEMSpinnerLarge* spinner = new WZEMSpinnerLarge(panel, Point{300, 20}, 3);
    WZEMProgressBar* bar = new WZEMProgressBar(panel, Rect{300, 80, 504, 96});
    ASSERT_GT(big->width(), 0);
    ASSERT_GT(spinner->width(), 0);
    spinner->setValueNow(3);
    spinner->setValue(7);
    bar->setProgress(0.4f);

    // The pointer over the check box, by X.
    xdo.mouseMove(30, 300);
    xdo.mouseMove(40, 177);
    stage.frames(12);
    stage.run();
    ASSERT_EQ(gui_test::stdString(spinner->shownText()), "007");
    ASSERT_EQ(box->labelText()->color(), (Vec3{2.0f, 2.0f, 2.0f}))
        << "window " << xdo.windowId() << ", pointer at " << stage.manager->mousePosition().x << ","
        << stage.manager->mousePosition().y;

    // The panel as drawn in memory, widget by widget.
    const auto panelPicture = [&] {
        auto want = std::make_unique<Picture>();
        want->dc.rect(Rect{0, 0, gui_xvfb::width, gui_xvfb::height}, guiColor(style->panelFace), true, nullptr);
        for (WZEMButton* b : {big, medium, small}) drawButton(*want, style, b);
        {
            const Point at = box->getScreenPosition();
            DrawContext dc = want->clipped(box->rect());
            ImageZAR* off = box->offImage();
            off->palette()->setTint(Vec3{1.0f, 1.0f, 1.0f});
            dc.copyFrom(off, at, nullptr, nullptr);
            style->drawText(dc, style->liteFont, box->labelText()->color(),
                            box->labelText()->rect().offsetBy(at.x, at.y), String("Sound"), 2, false);
        }
        {
            const Rect r = edit->rect();
            DrawContext dc = want->clipped(r);
            Font* f = edit->textFont();
            Size text{};
            f->textSize(&text, String("Vera"));
            if (edit->isEditing() && edit->anchor() != edit->caret())
                dc.rect(Rect{r.left, r.top, r.left + text.width, r.bottom}, guiColor(style->consoleGreen * 0.25f),
                        true, nullptr);
            f->setColor(style->consoleGreen);
            dc.drawText(Point{r.left, r.top + (r.height() - f->height()) / 2}, f, String("Vera"), nullptr);
            if (edit->isEditing() && (edit->editFlags() & WEditBox::caretShown))
                dc.rect(Rect{r.left + edit->caretX() - 1, r.top, r.left + edit->caretX(), r.bottom},
                        Color{0, 255, 0, 255}, true, nullptr);
        }
        {
            RefPtr<ImageZAR> strip = art("gui/font/spin_large");
            strip->palette()->setTint(Vec3{1.0f, 1.0f, 1.0f});
            const int32_t g = strip->width() / 14, h = strip->height();
            const int32_t glyphs[3] = {7, 0, 0};
            for (int32_t k = 0; k < 3; ++k) {
                const Rect source{glyphs[k] * g, 0, (glyphs[k] + 1) * g, h};
                const Point at{300 + spinner->width() - g - k * (g + 2), 20};
                DrawContext dc = want->clipped(Rect{at.x, at.y, at.x + g, at.y + h});
                dc.copyFrom(strip.get(), at, &source, nullptr);
            }
        }
        want->dc.rect(Rect{300, 80, 504, 96}, guiColor(style->consoleGreen * 0.75f), true, nullptr);
        want->dc.rect(Rect{302, 82, 502, 94}, Color{0, 0, 0, 255}, true, nullptr);
        want->dc.rect(Rect{302, 82, 302 + 80, 94}, guiColor(style->consoleGreen * 0.35f), true, nullptr);
        return want;
    };
    // The areas the picture covers: the faces, the spinner's cells, the bar.
    const auto checkPanel = [&](const std::string& step) {
        // The loop's last pass may have turned the caret's blink without
        // drawing it: one more frame shows the state the picture is made of.
        stage.app.render();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const std::unique_ptr<Picture> want = panelPicture();
        for (const Rect& r : {big->rect(), medium->rect(), small->rect(), box->rect(), edit->rect(), bar->rect(),
                              Rect{300 + spinner->width() - spinner->glyphWidth(), 20, 300 + spinner->width(),
                                   20 + spinner->height()}})
            stage.check(step, want->image.get(), r);
    };
    checkPanel("panel");

    // A click of X into the edit box begins editing; End puts the caret
    // after the text; Return commits.
    xdo.mouseMove(100, 220);
    xdo.click();
    xdo.key("End");
    stage.frames(3);
    stage.run();
    ASSERT_TRUE(edit->isEditing());
    EXPECT_EQ(edit->caret(), 4);
    EXPECT_EQ(edit->anchor(), 4);
    checkPanel("edit box with its caret");
    xdo.key("Return");
    stage.run();
    EXPECT_FALSE(edit->isEditing());

    // A click of X on the big button opens the question; the box stands
    // where the placement rule puts it, then a click on cancel answers.
    const Point boxAt{400 - 201, 300 - 87};
    xdo.mouseMove(60, 40);
    xdo.click();
    stage.frames(6);
    stage.app.then([&] {
        WZEMMessageBox* question = dynamic_cast<WZEMMessageBox*>(stage.manager->lastChild());
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->rect(), (Rect{boxAt.x, boxAt.y, boxAt.x + 402, boxAt.y + 174}));
        ASSERT_EQ(question->buttons().size(), 2u);
        Picture want;
        want.dc.rect(Rect{0, 0, gui_xvfb::width, gui_xvfb::height}, guiColor(style->panelFace), true, nullptr);
        {
            DrawContext dc = want.clipped(question->rect());
            dc.copyFrom(art("gui/back/error").get(), boxAt, nullptr, nullptr);
        }
        for (WZEMButton* b : question->buttons()) drawButton(want, style, b);
        // The band above the text, and the button row.
        stage.check("question", want.image.get(), Rect{boxAt.x, boxAt.y, boxAt.x + 402, boxAt.y + 25});
        stage.check("question: its buttons", want.image.get(),
                    Rect{boxAt.x + 70, boxAt.y + 142, boxAt.x + 70 + 95 + 70 + 95, boxAt.y + 166});
    });
    xdo.mouseMove(boxAt.x + 235 + 40, boxAt.y + 142 + 10);
    xdo.click();
    stage.frames(6);
    stage.run();
    EXPECT_EQ(asker.answer, 0x10);
    EXPECT_EQ(dynamic_cast<WZEMMessageBox*>(stage.manager->lastChild()), nullptr);
    checkPanel("panel again");

    // Five answers take two rows under the rule of the taller box, the
    // message panel whole; a click on the last one answers abort.
    xdo.mouseMove(60, 270);
    xdo.click();
    stage.frames(6);
    // Rows of three and two, each centred: abort, the second of the
    // second row, at (60 + 110 + 60, 202 - 32).
    const Point abortAt{boxAt.x + 230 + 40, boxAt.y + 170 + 10};
    stage.app.then([&] {
        WZEMMessageBox* question = dynamic_cast<WZEMMessageBox*>(stage.manager->lastChild());
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->rect(), (Rect{boxAt.x, boxAt.y, boxAt.x + 402, boxAt.y + 202}));
        ASSERT_EQ(question->buttons().size(), 5u);
        Picture want;
        want.dc.rect(Rect{0, 0, gui_xvfb::width, gui_xvfb::height}, guiColor(style->panelFace), true, nullptr);
        {
            DrawContext dc = want.clipped(question->rect());
            dc.copyFrom(art("gui/back/error_tall").get(), boxAt, nullptr, nullptr);
        }
        for (WZEMButton* b : question->buttons()) {
            EXPECT_GE(b->rect().top, 132 + 2) << "a button over the rule";
            drawButton(want, style, b);
        }
        // The band above the text, the panel's bottom with the rule under
        // it, and both rows.
        stage.check("five answers", want.image.get(), Rect{boxAt.x, boxAt.y, boxAt.x + 402, boxAt.y + 25});
        stage.check("five answers: the panel's foot and the rule", want.image.get(),
                    Rect{boxAt.x + 30, boxAt.y + 100, boxAt.x + 376, boxAt.y + 138});
        stage.check("five answers: the rows", want.image.get(),
                    Rect{boxAt.x, boxAt.y + 138, boxAt.x + 402, boxAt.y + 202});
        EXPECT_EQ(question->buttons()[4]->getScreenPosition(), (Point{abortAt.x - 40, abortAt.y - 10}));
    });
    xdo.mouseMove(abortAt.x, abortAt.y);
    xdo.click();
    stage.frames(6);
    stage.run();
    EXPECT_EQ(five.answer, 0x200);
    EXPECT_EQ(dynamic_cast<WZEMMessageBox*>(stage.manager->lastChild()), nullptr);
    for (int status : xdo.statuses) EXPECT_EQ(status, 0);
}

TEST(GameWidgetsXvfb, Scenarios) { gui_xvfb::runScenarios(); }

}  // namespace
