// Play's small windows as a person sees them: in the program's window on a
// virtual X server. X's dump equals the back buffer and a picture the test
// draws in memory from the art: the wait picture while a job is still in
// its call, the aimed-shot dialog (clicked through xdotool) and popup lines
// in both placements.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "play/widgets/wmisc_gui.h"
#include "play/gui/wpopup_line.h"
#include "play/gui/wtarget.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "morvane/gui/gui_image.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wpicture.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "play_kit.h"
#include "tools/gui_data.h"
#include "popup_drawing.h"

namespace {

using gui_xvfb::GroundPanel;
using gui_xvfb::Picture;
using Stage = gui_xvfb::StageOf<gui_test::PlayTestApplication>;
using gui_xvfb::Timers;
using gui_xvfb::XdoDriver;

const Rect playScreen{0, 0, gui_xvfb::width, gui_xvfb::height};

RefPtr<ImageZAR> art(const char* name) { return cachedGuiImage(String(name)); }

// A text window's glyphs as it draws them, in screen coordinates.
void drawText(Picture& want, Style* style, WText* t, const Vec3& colour) {
    const Point at = t->getScreenPosition();
    const Rect r{at.x, at.y, at.x + t->width(), at.y + t->height()};
    DrawContext dc = want.clipped(r);
    style->drawText(dc, t->textFont(), colour, r, t->text(), t->justification(), false);
}

// A game button: its face, the up overlay and the label.
void drawButton(Picture& want, Style* style, WZEMButton* b) {
    const Point at = b->getScreenPosition();
    DrawContext dc = want.clipped(Rect{at.x, at.y, at.x + b->width(), at.y + b->height()});
    dc.copyFrom(b->upImage(), at, nullptr, nullptr);
    dc.copyFrom(b->upOverlay(), at, nullptr, nullptr);
    drawText(want, style, b->label(), b->label()->color());
}

// A spinner's cells from its strip, the rightmost digit at the right edge.
void drawSpinner(Picture& want, WZEMSpinner* s, const char* strip) {
    RefPtr<ImageZAR> image = art(strip);
    image->palette()->setTint(Vec3{1.0f, 1.0f, 1.0f});
    const Point at = s->getScreenPosition();
    const int32_t g = image->width() / WZEMSpinner::glyphCount, h = image->height();
    const std::string shown = gui_test::stdString(s->shownText());
    for (size_t k = 0; k < shown.size(); ++k) {
        const char c = shown[shown.size() - 1 - k];
        const int32_t glyph = c == '-' ? 13 : c - '0';
        const Rect source{glyph * g, 0, (glyph + 1) * g, h};
        const Point cell{at.x + s->width() - g - int32_t(k) * (g + 2), at.y};
        DrawContext dc = want.clipped(Rect{cell.x, cell.y, cell.x + g, cell.y + h});
        dc.copyFrom(image.get(), cell, &source, nullptr);
    }
}

// The ground every scenario stands on.
std::unique_ptr<Picture> panelPicture(Style* style) {
    auto want = std::make_unique<Picture>();
    style->drawPanel(want->dc, playScreen, true);
    return want;
}

TEST_F(GuiXvfbClient, WaitPictureWhileAJobRuns) {
    play_test::writePlayArt();
    play_test::resetPlayState();
    Timers timers;
    Stage stage(*this, display);
    Style* style = stage.style;
    new GroundPanel(stage.manager, playScreen);
    bool checked = false;
    // The job runs inside one scripted step; each report that is due runs a
    // turn of the application from inside it.
    stage.app.then([&] {
        auto* wait = new WZEMStatus(stage.manager);
        wait->setText(String("Saving the game"));
        for (float f : {0.25f, 0.5f, 0.75f}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(110));
            const int32_t before = stage.app.renders;
            wait->setFraction(f);
            ASSERT_EQ(stage.app.renders, before + 1) << f;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        Picture want;
        want.dc.rect(playScreen, Color{0, 0, 0, 255}, true, nullptr);
        RefPtr<ImageZAR> picture = art("gui/wait/wait.jpg");
        ASSERT_TRUE(picture);
        ASSERT_EQ(wait->picture()->image(), picture.get());
        want.dc.copyFrom(picture.get(), Point{0, 0}, nullptr, nullptr);
        const int32_t fill = wait->bar()->fillWidth();
        EXPECT_EQ(fill, int32_t(756 * 0.75f));
        want.dc.rect(Rect{20, 525, 780, 543}, guiColor(style->consoleGreen * 0.75f), true, nullptr);
        want.dc.rect(Rect{22, 527, 778, 541}, Color{0, 0, 0, 255}, true, nullptr);
        want.dc.rect(Rect{22, 527, 22 + fill, 541}, guiColor(style->consoleGreen * 0.35f), true, nullptr);
        drawText(want, style, wait->textWindow(), wait->textWindow()->color());
        stage.check("wait picture inside the job", want.image.get(), playScreen);
        delete wait;  // the owner's, when the job returns
        checked = true;
    });
    stage.run();
    EXPECT_TRUE(checked);
    play_test::resetPlayState();
}

// The humanoid's dialog with the set's table of where each part lies: the
// title, each label tied by a line to its marker, as drawn in memory; X's
// click on the head's label sends the aimed attack at the head.
TEST_F(GuiXvfbClient, AimedShotDialogClickedOnItsHead) {
    play_test::writePlayArt();
    play_test::resetPlayState();
    const std::string folder = gui_test::dataFolder().path();
    game_widget_test::writeArtwork(folder, gui_data::targetMarkerArtwork());
    // The set's humanoid points, in the order of the fixtures' locations
    // (torso, head, eyes, right arm, left arm, groin, left leg, right leg).
    const std::vector<Point> points = gui_data::targetBody("Humanoid").markers;
    const int32_t setLocation[8] = {4, 1, 7, 3, 2, 8, 6, 5};
    std::string text;
    for (int32_t l = 0; l < 8; ++l) {
        const Point p = points[size_t(setLocation[l] - 1)];
        text += "{" + std::to_string(l + 1) + "} = {" + std::to_string(p.x) + " " + std::to_string(p.y) + "}\n";
    }
    const std::string table = folder + "/gui/target/Humanoid.txt";
    tool_files::writeFile(table, text);
    struct Remove {
        std::string file;
        ~Remove() { std::remove(file.c_str()); }
    } remove{table};
    Timers timers;
    play_test::PlayWorld play;
    play.mount(gui_test::dataFolder().path());
    Stage stage(*this, display);
    Style* style = stage.style;
    XdoDriver xdo(stage.app);
    ASSERT_TRUE(xdo.available()) << xdo.whyUnavailable();
    auto* panel = new GroundPanel(stage.manager, playScreen);
    play_test::PlayWorld::Duel d = play.duel(25);
    ASSERT_TRUE(d.shooter && d.target);
    d.target->displayName = String("Rex");
    // The set's short prefix, as the labels' boxes are sized for it.
    language.guiText.insert(String("misc_tthe"), String("At "));
    WTarget* dialog = WTarget::open(panel, d.shooter->selfHandle, d.target->selfHandle, &play.game->client);
    ASSERT_EQ(gui_test::stdString(dialog->title()->text()), "Aiming at Rex");
    ASSERT_GT(dialog->width(), 0);
    const Rect area = dialog->rect();

    xdo.mouseMove(5, 5);
    stage.frames(6);
    stage.run();
    {
        std::unique_ptr<Picture> want = panelPicture(style);
        DrawContext dc = want->clipped(area);
        dc.copyFrom(dialog->image(), Point{area.left, area.top}, nullptr, nullptr);
        const Point body = dialog->body()->getScreenPosition();
        dc.copyFrom(dialog->body()->image(), body, nullptr, nullptr);
        const std::vector<WTargetBody::Tie>& ties = dialog->body()->ties();
        ASSERT_EQ(ties.size(), 8u);
        ImageZAR* marker = dialog->body()->marker();
        ASSERT_NE(marker, nullptr);
        for (const WTargetBody::Tie& t : ties)
            dc.line(Point{body.x + t.label.x, body.y + t.label.y}, Point{body.x + t.marker.x, body.y + t.marker.y},
                    WTargetBody::lineColor(), nullptr);
        for (const WTargetBody::Tie& t : ties)
            dc.copyFrom(marker, Point{body.x + t.marker.x - marker->width() / 2, body.y + t.marker.y - marker->height() / 2},
                        nullptr, nullptr);
        for (int32_t r = 0; r < WTarget::rowCount; ++r) {
            drawSpinner(*want, dialog->spinner(r), "gui/font/spin_small");
            drawText(*want, style, dialog->label(r), dialog->label(r)->color());
        }
        drawText(*want, style, dialog->title(), dialog->title()->color());
        drawButton(*want, style, dialog->closeButton());
        stage.check("aimed-shot dialog", want->image.get(), area);
    }

    // X's click on the head's label closes the dialog and sends the order.
    int32_t headRow = -1;
    for (int32_t r = 0; r < WTarget::rowCount; ++r)
        if (dialog->rowLocation(r) == 2) headRow = r;
    ASSERT_GE(headRow, 0);
    WZEMHiliteText* head = dialog->label(headRow);
    const Point at = head->getScreenPosition();
    xdo.mouseMove(at.x + head->width() / 2, at.y + head->height() / 2);
    xdo.click();
    stage.frames(6);
    stage.run();
    EXPECT_EQ(WTarget::current(), nullptr);
    {
        std::unique_ptr<Picture> want = panelPicture(style);
        stage.check("the panel again", want->image.get(), area);
    }
    const std::vector<CommandRecord> sent = play.receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, CommandRecord::Attack);
    EXPECT_EQ(sent[0].actor, d.shooter->selfHandle);
    EXPECT_EQ(sent[0].subject(), d.target->selfHandle);
    EXPECT_TRUE(sent[0].keepFromSentry());
    EXPECT_EQ(sent[0].bodyLocation(), 2u);
    for (int status : xdo.statuses) EXPECT_EQ(status, 0);
    delete panel;  // before the World goes
    play_test::resetPlayState();
}

TEST_F(GuiXvfbClient, PopupLinesInBothPlacements) {
    play_test::writePlayArt();
    Timers timers;
    Stage stage(*this, display);
    Style* style = stage.style;
    auto* panel = new GroundPanel(stage.manager, playScreen);
    const Color white{255, 255, 255, 255};
    const Color green = gui_test::rgb(70, 190, 130);
    auto* centred = new WPopupLine(panel);
    centred->setText(String("Nobody says hello"), Point{400, 300}, white, false);
    auto* corner = new WPopupLine(panel);
    corner->setText(String("Status: all quiet"), Point{400, 300}, green, true);
    stage.frames(6);
    stage.run();
    std::unique_ptr<Picture> want = panelPicture(style);
    play_test::drawPopup(*want, style, centred, white, false);
    play_test::drawPopup(*want, style, corner, green, true);
    for (const WPopupLine* p : {centred, corner}) {
        const Rect r = p->rect();
        stage.check("popup lines", want->image.get(), Rect{r.left - 4, r.top - 4, r.right + 4, r.bottom + 4});
    }
}

}  // namespace

TEST(PlayXvfb, Scenarios) { gui_xvfb::runScenarios(); }
