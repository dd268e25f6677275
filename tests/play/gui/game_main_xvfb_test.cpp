// The window of play as a person sees it: in the program's window on a
// virtual X server, over the generated map with 30 actors and one selected,
// poisoned member. X's dump equals the back buffer and the same screen drawn
// headless on a memory display; the pause picture goes at a key press of
// xdotool; the wait picture shows during a quick save, and keys pressed
// during the save do nothing; X's click on End
// Turn sends the end-turn order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "play/widgets/wmisc_gui.h"
#include "play/gui/wend_combat.h"
#include "play/gui/wgame_main.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "morvane/gui/gui_image.h"
#include "morvane/image/image_zar.h"
#include "play_xvfb_scene.h"
#include "root_kit.h"
#include "model/script/interface_events.h"
#include "morvane/display/draw_context.h"
#include "support/memory_display.h"

namespace {

TEST_F(GuiXvfbClient, TheScreenOfPlay) {
    root_test::XvfbPlayScene scene(*this, display, 0, {}, [] {
        language.guiText.insert(String("name_poisoned"), String("Poisoned"));
        language.guiText.insert(String("paused"), String("Paused"));
        language.guiText.insert(String("pressAnyKey"), String("Press any key"));
        language.guiText.insert(String("misc_turn"), String("Turn"));
    });
    ASSERT_TRUE(scene.xdo.available()) << scene.xdo.whyUnavailable();
    std::vector<Actor*> actors;
    for (int32_t i = 0; i < 30; ++i) {
        Actor* a = scene.play.actor(i < 10 ? 1 : 0, -12.0f + float(i % 6) * 4.0f, -10.0f + float(i / 6) * 4.0f);
        ASSERT_TRUE(a);
        actors.push_back(a);
    }
    Actor* selected = actors[0];
    selected->selected = 1;
    selected->status_.poisonLevel = 1;
    WGameMain* root = scene.openRoot();
    scene.stage.frames(6);
    scene.stage.run();

    // The map above the bar, the poisoned icon at (1, 1).
    EXPECT_EQ(root->mapView()->rect(), (Rect{0, 0, 800, 472}));
    ASSERT_EQ(root->shownConditions().size(), 1u);
    EXPECT_EQ(root->statusIcons()[0]->topLeft(), (Point{1, 1}));
    EXPECT_TRUE(root->statusIcons()[0]->isVisible());
    scene.shownAsDrawn("the screen of play");

    // The pause picture, centred over the map, and a key that dismisses it.
    scene.stage.app.then([&] { root->setMode(WGameMain::pauseMode); });
    scene.stage.frames(6);
    scene.stage.run();
    WPauseWin* pause = root->pauseWin();
    ASSERT_TRUE(pause);
    EXPECT_EQ(pause->topLeft(), (Point{(800 - pause->width()) / 2, (472 - pause->height()) / 2}));
    EXPECT_EQ(scene.world.pauseDepth, 1);
    scene.shownAsDrawn("the pause picture");
    scene.xdo.key("space");
    scene.stage.frames(6);
    scene.stage.run();
    EXPECT_EQ(root->mode(), 0);
    EXPECT_EQ(scene.world.pauseDepth, 0);
    scene.stage.check("the pause dismissed", nullptr, scene.screen);

    // A dump inside the quick save: the wait window's application turns run
    // the script's next steps from inside the save.
    bool seen = false;
    scene.stage.app.then([&] { root->quickSave(); });
    for (int i = 0; i < 3; ++i)
        scene.stage.app.then([&] {
            if (seen || !WGameMain::quickSaveRunning()) return;
            seen = true;
            scene.stage.manager->refresh();  // this turn's drawing, before the dump
            gui_xvfb::Picture want;
            want.dc.rect(scene.screen, Color{0, 0, 0, 255}, true, nullptr);
            RefPtr<ImageZAR> wait = cachedGuiImage(String(WZEMStatus::pictureName));
            ASSERT_TRUE(wait);
            want.dc.copyFrom(wait.get(), Point{0, 0}, nullptr, nullptr);
            scene.stage.check("the wait picture during the quick save", want.image.get(), Rect{0, 0, 800, 520});
        });
    scene.stage.frames(4);
    scene.stage.run();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(std::filesystem::exists(scene.user + "/user/save/quick_save.sav"));

    // F6 and Escape queued together: F6's release starts the save, whose
    // wait-window turns read Escape; the save drops it (no menu over the
    // running save). Once the save is over, Escape opens the menu.
    scene.stage.frames(8);  // past the save's lockout
    scene.stage.run();
    std::filesystem::remove(scene.user + "/user/save/quick_save.sav");
    scene.xdo.keys({"F6", "Escape"});
    scene.stage.frames(4);
    scene.stage.run();
    EXPECT_TRUE(std::filesystem::exists(scene.user + "/user/save/quick_save.sav"));
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    scene.stage.check("no menu after the keys of the save", nullptr, scene.screen);
    scene.xdo.key("Escape");
    scene.stage.frames(4);
    scene.stage.run();
    EXPECT_EQ(root->mode(), WGameMain::menuMode);
    scene.xdo.key("Escape");
    scene.stage.frames(4);
    scene.stage.run();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);

    // Turn-based play: the panel at the map view's lower right, and X's click
    // on End Turn.
    scene.world.realTime = 0;
    scene.world.combatants = {selected->selfHandle};
    scene.world.turnIndex = 0;
    scene.stage.frames(6);
    scene.stage.run();
    WEndCombat* panel = root->endCombat();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->rect().right, 800);
    EXPECT_EQ(panel->rect().bottom, 472);
    scene.shownAsDrawn("the end-turn panel");
    scene.play.receivedRecords();
    const WEndButton* endTurn = panel->endTurnButton();
    const Point at = endTurn->getScreenPosition();
    scene.xdo.mouseMove(at.x + endTurn->width() / 2, at.y + endTurn->height() / 2);
    scene.xdo.click();
    scene.stage.frames(6);
    scene.stage.run();
    const std::vector<CommandRecord> sent = scene.play.receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, CommandRecord::EndTurn);
    EXPECT_EQ(sent[0].actor, selected->selfHandle);
    for (int status : scene.xdo.statuses) EXPECT_EQ(status, 0);
}

// X's pointer over the map shows the map's pointer; once the game menu
// opens under the still pointer, the arrow, though the map keeps choosing
// its own under it.
TEST_F(GuiXvfbClient, TheMapPointerGivesWayToTheArrowOverTheMenu) {
    root_test::XvfbPlayScene scene(*this, display, 0, {}, [] {});
    ASSERT_TRUE(scene.xdo.available()) << scene.xdo.whyUnavailable();
    gameCursors.create();
    Actor* a = scene.play.actor(1, 0.0f, 0.0f);
    ASSERT_TRUE(a);
    a->selected = 1;
    WGameMain* root = scene.openRoot();
    WWindowManager* manager = scene.stage.manager;
    scene.xdo.mouseMove(400, 150);
    scene.stage.frames(6);
    scene.stage.run();
    WGameWorld* map = root->mapView();
    ASSERT_NE(map->cursor(), nullptr);
    EXPECT_EQ(manager->currentCursor(), map->cursor()) << "over the map";

    scene.stage.app.then([&] { root->setMode(WGameMain::menuMode); });
    scene.stage.frames(6);
    scene.stage.run();
    WWindow* menu = WGameMain::gameMenu();
    ASSERT_NE(menu, nullptr);
    const Point at = menu->getScreenPosition();
    ASSERT_TRUE((Rect{at.x, at.y, at.x + menu->width(), at.y + menu->height()}.contains(Point{400, 150})));
    EXPECT_NE(map->cursor(), nullptr);
    EXPECT_EQ(manager->currentCursor(), manager->defaultCursor()) << "the menu opened under a still pointer";
    scene.xdo.mouseMove(at.x + menu->width() / 2, at.y + 4);
    scene.stage.frames(6);
    scene.stage.run();
    EXPECT_EQ(manager->currentCursor(), manager->defaultCursor()) << "moved over the menu";
    scene.stage.check("the arrow over the menu", nullptr, scene.screen);
    for (int status : scene.xdo.statuses) EXPECT_EQ(status, 0);
}

}  // namespace
