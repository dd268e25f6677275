// The menus as a person sees them: the title screen in the program's window
// on a virtual X server, driven by real X input through xdotool (see
// tests/morvane/gui/gui_xvfb_util.h). Escape skips the intro, the title shows its picture
// and buttons, and the exit button's end picture quits on a click. The
// options window opens from the title, switches pages and drags a needle.
#include <gtest/gtest.h>

#include <memory>

#include "tests/front/menu_kit.h"
#include "model/options/options.h"
#include "play/gui/woptions_menu.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_zar.h"
#include "morvane/sound/sound_manager.h"

namespace {

using Stage = gui_xvfb::StageOf<gui_test::PlayTestApplication>;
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
    ASSERT_TRUE(xdo.available()) << xdo.whyUnavailable();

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

// Options on the title screen: the window opens on the game page, a tab
// shows the sound page, dragging the effects needle changes the volume
// while it moves, and Cancel puts the record and the sound manager back.
TEST_F(GuiXvfbClient, OptionsFromTheTitleTabsADraggedNeedleAndCancel) {
    ASSERT_EQ(menu_test::menuData().error, "");
    fileManager.setSearchPath(
        String((gui_test::dataFolder().path() + ";" + menu_test::menuData().folder.path() + "/core").c_str()));
    language.load(String("locale"));
    resetMenuState();
    introPlayed = 1;
    MenuTimers timers;
    Stage stage(*this, display);
    XdoDriver xdo(stage.app);
    ASSERT_TRUE(xdo.available()) << xdo.whyUnavailable();
    const Options saved = options;
    options = Options();
    // The stage's display is a window: Cancel applies that mode again.
    options.display.bpp = 0;
    soundManager.setSfxVolume(options.sound.sfxVolume);

    menuManager = new WMenuManager(stage.manager);
    auto* title = dynamic_cast<WDemoMain*>(menuManager->screen());
    ASSERT_NE(title, nullptr);
    stage.manager->setCursorVisible(false);
    auto optionsWindow = [title]() -> WOptionsWindow* {
        for (WWindow* c = title->firstChild(); c; c = c->nextSibling())
            if (auto* w = dynamic_cast<WOptionsWindow*>(c)) return w;
        return nullptr;
    };
    stage.frames(3);
    WZEMButton* button = buttonOf(title, "mainMenu_options");
    ASSERT_NE(button, nullptr);
    xdo.mouseMove(button->rect().left + 20, button->rect().top + 20);
    xdo.click();
    stage.frames(4);
    bool gameFirst = false, soundShown = false, closed = false;
    int32_t during = -1;
    stage.app.then([&] {
        WOptionsWindow* w = optionsWindow();
        gameFirst = w && w->gamePage()->isVisible() && w->pageTitle()->text() == language.guiText.Find(String("optionsGame_title"));
    });
    // The sound tab, then the effects needle dragged from the right end.
    xdo.mouseMove(26 + 267, 30);
    xdo.click();
    stage.frames(3);
    stage.app.then([&] {
        WOptionsWindow* w = optionsWindow();
        soundShown = w && w->soundPage()->isVisible() && !w->gamePage()->isVisible();
    });
    const int32_t sliderY = 57 + 281 + 10;
    xdo.mouseMove(30 + 11 + 370, sliderY);
    xdo.mouseDown();
    stage.frames(2);
    xdo.mouseMove(30 + 11 + 100, sliderY);
    stage.frames(3);
    stage.app.then([&] { during = options.sound.sfxVolume; });
    xdo.mouseUp();
    stage.frames(2);
    xdo.mouseMove(540 + 20, 545 + 10);
    xdo.click();
    stage.frames(4);
    stage.app.then([&] { closed = optionsWindow() == nullptr; });
    stage.run();
    EXPECT_TRUE(gameFirst);
    EXPECT_TRUE(soundShown);
    EXPECT_EQ(during, 100 * 127 / 372) << "the volume did not follow the needle while it moved";
    EXPECT_TRUE(closed) << "Cancel left the window open";
    EXPECT_EQ(options.sound.sfxVolume, 100);
    EXPECT_EQ(soundManager.getSfxVolume(), 100);
    stage.app.script.clear();
    delete menuManager;
    resetMenuState();
    options = saved;
}

}  // namespace
