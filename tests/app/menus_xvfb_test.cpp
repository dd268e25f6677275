// The menus as a person sees them: the title screen in the program's window
// on a virtual X server, driven by real X input through xdotool (see
// gui/gui_xvfb_util.h). Escape skips the intro, the title shows its picture
// and buttons, and the exit button's end picture quits on a click.
#include <gtest/gtest.h>

#include <memory>

#include "app/menu_kit.h"
#include "gui/gui_xvfb_stage.h"
#include "gui/gui_xvfb_util.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_zar.h"

namespace {

using gui_xvfb::Stage;
using gui_xvfb::XdoDriver;
using menu_test::buttonOf;

TEST(MenusXvfb, Scenarios) { gui_xvfb::runScenarios(); }

// A game button as drawn: its face, the up overlay and the label glyphs.
void drawMenuButton(gui_xvfb::Picture& want, Style* style, WZEMButton* b) {
    const Point at = b->getScreenPosition();
    const Rect face{at.x, at.y, at.x + b->width(), at.y + b->height()};
    DrawContext dc = want.clipped(face);
    dc.copyFrom(b->upImage(), at, nullptr, nullptr);
    dc.copyFrom(b->upOverlay(), at, nullptr, nullptr);
    // The label window clips its text.
    const Rect label = b->label()->rect().offsetBy(at.x, at.y).intersection(face);
    DrawContext text = want.clipped(label);
    style->drawText(text, b->label()->textFont(), b->label()->color(), label, b->label()->text(), 0, false);
}

// The time manager for the scenario: the intro's and the end screen's timers.
struct MenuTimers {
    MenuTimers() : wasCreated(timeManager.isCreated()) {
        if (!wasCreated) createManager(timeManager);
    }
    ~MenuTimers() {
        if (wasCreated) return;
        timeManager.destroy();
        timeManager.setCreated(false);
    }
    bool wasCreated;
};

TEST_F(GuiXvfbClient, TitleScreenIntroButtonsAndExitSequence) {
    ASSERT_EQ(menu_test::menuData().error, "");
    fileManager.setSearchPath(
        String((gui_test::dataFolder().path() + ";" + menu_test::menuData().folder.path() + "/core").c_str()));
    language.load(String("locale"));
    resetMenuState();
    MenuTimers timers;
    Stage stage(*this, display);
    XdoDriver xdo(stage.app);
    if (!xdo.available()) GTEST_SKIP() << "xdotool not installed or no X window";

    menuManager = new WMenuManager(stage.manager);
    auto* title = dynamic_cast<WDemoMain*>(menuManager->screen());
    ASSERT_NE(title, nullptr);
    bool introShown = false;
    stage.frames(10);
    stage.app.then([&] {
        auto* movie = dynamic_cast<WMovieWindow*>(stage.manager->currentModal());
        introShown = movie && movie->isPlaying();
    });
    xdo.key("Escape");
    stage.frames(6);
    stage.app.then([&] {
        EXPECT_EQ(stage.manager->currentModal(), nullptr) << "Escape did not end the intro";
        EXPECT_TRUE(title->menuBuilt());
    });
    stage.run();
    EXPECT_TRUE(introShown);
    ASSERT_TRUE(title->menuBuilt());
    // The software cursor, shown again after the intro, would cover what
    // the checks look at.
    stage.manager->setCursorVisible(false);
    stage.frames(3);
    stage.run();

    // The title picture and the eight buttons over it.
    {
        gui_xvfb::Picture want;
        RefPtr<ImageZAR> back(imageFormatManager.getImage(String(WDemoMain::picture)));
        ASSERT_TRUE(back);
        want.dc.copyFrom(back.get(), Point{0, 0}, nullptr, nullptr);
        std::vector<Rect> areas{Rect{0, 0, 540, 560}};
        for (WZEMButton* b : menu_test::childrenOf<WZEMButton>(title)) {
            drawMenuButton(want, stage.style, b);
            areas.push_back(b->rect());
        }
        ASSERT_EQ(areas.size(), 9u);
        for (const Rect& r : areas) stage.check("title", want.image.get(), r);
    }

    // A click of X on the exit button shows the end picture.
    WZEMButton* exit = buttonOf(title, "mainMenu_exit");
    ASSERT_NE(exit, nullptr);
    xdo.mouseMove(exit->rect().left + 20, exit->rect().top + 20);
    xdo.click();
    stage.frames(6);
    stage.run();
    auto* end = dynamic_cast<WEndScreen*>(menuManager->screen());
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(exitRequested, 1);
    {
        gui_xvfb::Picture want;
        ASSERT_NE(end->picture(), nullptr);
        want.dc.copyFrom(end->picture(), Point{0, 0}, nullptr, nullptr);
        stage.check("end picture", want.image.get(), Rect{0, 0, gui_xvfb::width, gui_xvfb::height});
    }

    // After the picture's first quarter second, a click quits.
    stage.frames(15);
    xdo.click();
    stage.frames(100);
    stage.run();
    EXPECT_EQ(exitConfirmed, 1);
    EXPECT_GT(stage.app.script.size(), 50u) << "the click on the end picture did not quit";
    stage.app.script.clear();
    delete menuManager;
    resetMenuState();
}

}  // namespace
