// The keys of play, the in-game menu, the tutorial and speech boxes and the
// popups over an actor as a person sees them: real X key events and clicks
// from xdotool on the program's window on a virtual X server; X's dump
// equals the back buffer and the same screen drawn headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_menu.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wspeech.h"
#include "play/gui/wpopup_line.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "morvane/display/draw_context.h"
#include "play_xvfb_scene.h"
#include "root_kit.h"
#include "model/script/interface_events.h"
#include "support/memory_display.h"

namespace {

TEST_F(GuiXvfbClient, KeysMenuBoxesAndPopups) {
    root_test::XvfbPlayScene scene(*this, display, 0, {}, [] {
        language.guiText.insert(String("genericGui_done"), String("Done"));
        language.guiText.insert(String("mainMenu_menu"), String("Main Menu"));
    });
    ASSERT_TRUE(scene.xdo.available()) << scene.xdo.whyUnavailable();
    std::vector<Actor*> squad;
    for (int32_t i = 0; i < 3; ++i) {
        Actor* a = scene.play.actor(1, -8.0f + 8.0f * float(i), 0.0f);
        ASSERT_TRUE(a);
        squad.push_back(a);
    }
    squad[0]->selected = 1;
    Actor* stranger = scene.play.actor(0, 4.0f, 8.0f);
    ASSERT_TRUE(stranger);
    WGameMain* root = scene.openRoot();
    root->mapView()->setCamera(Vec3{0.0f, 0.0f, 0.0f});
    scene.stage.frames(6);
    scene.stage.run();

    // Escape opens the menu where the layout puts it; Escape again closes it.
    scene.xdo.key("Escape");
    scene.stage.frames(6);
    scene.stage.run();
    auto* menu = dynamic_cast<WGameMenu*>(WGameMain::gameMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(root->mode(), WGameMain::menuMode);
    EXPECT_EQ(menu->topLeft(), (Point{(800 - menu->width()) / 2, (472 - menu->height()) / 2}));
    EXPECT_EQ(scene.world.pauseDepth, 1);
    scene.shownAsDrawn("the in-game menu");
    scene.xdo.key("Escape");
    scene.stage.frames(6);
    scene.stage.run();
    EXPECT_EQ(WGameMain::gameMenu(), nullptr);
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(scene.world.pauseDepth, 0);
    scene.shownAsDrawn("the menu gone");

    // F1: the key help 65 pixels above the centre; Done closes it.
    scene.xdo.key("F1");
    scene.stage.frames(6);
    scene.stage.run();
    WTutor* tutor = WTutor::current();
    ASSERT_NE(tutor, nullptr);
    EXPECT_EQ(tutor->topLeft(), (Point{(800 - tutor->width()) / 2, (600 - tutor->height()) / 2 - 65}));
    scene.shownAsDrawn("the key help");
    {
        const Point at = tutor->doneButton()->getScreenPosition();
        scene.xdo.mouseMove(at.x + tutor->doneButton()->width() / 2, at.y + tutor->doneButton()->height() / 2);
        scene.xdo.click();
    }
    scene.stage.frames(6);
    scene.stage.run();
    EXPECT_EQ(WTutor::current(), nullptr);

    // Keypad 2 with NumLock on selects member 1 alone; its marker shows.
    scene.xdo.key("Num_Lock");
    scene.xdo.key("KP_2");
    scene.stage.frames(6);
    scene.stage.run();
    EXPECT_EQ(squad[0]->selected, 0);
    EXPECT_EQ(squad[1]->selected, 1);
    EXPECT_EQ(squad[2]->selected, 0);
    scene.shownAsDrawn("member 1 selected");
    scene.xdo.key("Num_Lock");

    // A speech notification: the box lies over the bar, its top at the
    // bar's top; X's click on Done closes it.
    scene.stage.app.then(
        [&] { root->showSpeech(squad[1]->selfHandle, stranger->selfHandle, String("Hello there.\n")); });
    scene.stage.frames(6);
    scene.stage.run();
    auto* speech = dynamic_cast<WSpeech*>(root->dialogs().speech);
    ASSERT_NE(speech, nullptr);
    EXPECT_EQ(speech->rect().top, root->gameBar()->rect().top);
    scene.shownAsDrawn("the speech box");
    {
        // The button runs past the box's right edge: a point on its visible part.
        const Point at = speech->doneButton()->getScreenPosition();
        scene.xdo.mouseMove(at.x + 6, at.y + speech->doneButton()->height() / 2);
        scene.xdo.click();
    }
    scene.stage.frames(6);
    scene.stage.run();
    EXPECT_EQ(root->dialogs().speech, nullptr);
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(scene.world.pauseDepth, 0);

    // Notices over an actor: the newest stands alone above its head.
    scene.stage.app.then([&] {
        root->mapView()->centreOn(stranger->selfHandle);
        for (const char* t : {"Ouch!", "That hurt.", "Help!"})
            root->entityNotice(stranger->selfHandle, String(t), 0xff40e0ffu);
    });
    scene.stage.frames(6);
    scene.stage.run();
    const std::vector<WGameWorld::PopupGroup>& groups = root->mapView()->popupGroups();
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].lines.size(), 1u);
    EXPECT_EQ(std::string(groups[0].lines[0]->text().c_str()), "Help!");
    EXPECT_EQ(groups[0].lines[0]->rect().bottom + 5, root->mapView()->headAnchor(*stranger).y);
    scene.shownAsDrawn("the notice over the actor");
    for (int status : scene.xdo.statuses) EXPECT_EQ(status, 0);
}

}  // namespace
