// The developer windows of play as a developer uses them: real X key
// events and clicks from xdotool on the program's window on a virtual X
// server. F12 shows the entity list, "All" lists more rows, a double click
// on a tagged entity's row away from the camera moves the camera there (and
// the map on screen with it); Ok closes it to a quick click and to one
// held while the list is rebuilt; Shift+Alt+F12 shows the log window with
// the history's last line, and "X" closes it; Ctrl+Shift+Alt+F12 shows the
// roster, its names inside their buttons, and its Cancel closes it. X's
// dump equals the back buffer and the same screen drawn headless at each
// step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/wentity_list.h"
#include "play/widgets/wmisc_gui.h"
#include "tests/model/entity/ai/ai_table.h"
#include "model/entity/ai/base_ai.h"
#include "editor/wactor_profile.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wlog.h"
#include "play/gui/wsquad_window.h"
#include "play/gui/wtext_box.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "morvane/font/font.h"
#include "morvane/image/image_32.h"
#include "play_xvfb_scene.h"
#include "root_kit.h"
#include "model/script/interface_events.h"
#include "support/memory_display.h"

namespace {

template <class T>
T* topmost(WWindow* root) {
    for (WWindow* c = root->lastChild(); c; c = c->prevSibling())
        if (auto* w = dynamic_cast<T*>(c)) return w;
    return nullptr;
}

TEST_F(GuiXvfbClient, DeveloperWindowsEntityListAndLog) {
    const std::vector<String> savedHistory = WLog::messageHistory();
    root_test::XvfbPlayScene scene(*this, display);
    ASSERT_TRUE(scene.xdo.available()) << scene.xdo.whyUnavailable();
    Actor* member = scene.play.actor(1, 0.0f, 0.0f);
    Actor* other = scene.play.actor(1, 4.0f, 0.0f);
    ASSERT_TRUE(member && other);
    member->selected = 1;
    // Bound and tagged, away from the camera, on the floor's far corner.
    Entity* marker = Entity::constructInWorld();
    ASSERT_NE(marker, nullptr);
    marker->name = "Marker";
    marker->displayName = "far";
    marker->tagName = "beacon";
    marker->position = Vec3(-20.0f, 1.0f, 18.0f);
    marker->updateMapBounds();
    ASSERT_TRUE(marker->isRegistered());
    WLog::addLine(String("developer scenario: a line of the history\n"));

    WGameMain* root = scene.openRoot();
    root->mapView()->setCamera(Vec3{0.0f, 0.0f, 0.0f});
    scene.stage.frames(6);
    scene.stage.run();

    // F12: the entity list at the top left, the tagged marker alone.
    scene.xdo.key("F12");
    scene.stage.frames(6);
    scene.stage.run();
    WEntityList* list = topmost<WEntityList>(root);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->topLeft(), (Point{0, 0}));
    ASSERT_EQ(list->list()->items().size(), 1u);
    scene.shownAsDrawn("the entity list", list->rect());

    // "All": the members are listed too.
    {
        const Point at = list->filterBox(WEntityList::all)->getScreenPosition();
        scene.xdo.mouseMove(at.x + 25, at.y + 10);
        scene.xdo.click();
    }
    scene.stage.frames(6);
    scene.stage.run();
    EXPECT_EQ(list->filter(), WEntityList::all);
    EXPECT_GE(list->list()->items().size(), 3u);
    scene.shownAsDrawn("all entities", list->rect());

    // A double click on the marker's row moves the camera there, and the
    // map on screen with it.
    WListItem* row = nullptr;
    for (WListItem* item : list->list()->items())
        if (WEntityList::rowEntity(item) == marker->selfHandle) row = item;
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->parent(), list->list()) << "the marker's row is on screen";
    RefPtr<Image32> before(Image32::create(scene.screen.width(), scene.screen.height()));
    display->screenImage()->copyTo(before.get(), Point{0, 0}, nullptr, nullptr);
    {
        const Point at = row->getScreenPosition();
        scene.xdo.mouseMove(at.x + 20, at.y + row->height() / 2);
        scene.xdo.doubleClick();
    }
    scene.stage.frames(6);
    scene.stage.run();
    EXPECT_EQ(scene.world.map.projection.origin.x, -20.0f);
    EXPECT_EQ(scene.world.map.projection.origin.z, 18.0f);
    const Rect mapBeside{list->rect().right, 0, scene.screen.right, 472};
    {
        xvfb::Dump shown;
        dump(&shown, "centred on the marker");
        ASSERT_FALSE(HasFatalFailure());
        int32_t changed = 0;
        for (int32_t y = mapBeside.top; y < mapBeside.bottom; ++y)
            for (int32_t x = mapBeside.left; x < mapBeside.right; ++x)
                changed += shown.rgb[size_t(y) * gui_xvfb::width + size_t(x)] !=
                           (before->pixelAt(Point{x, y}).word() & 0xFFFFFF);
        EXPECT_GT(changed, mapBeside.width() * mapBeside.height() / 10) << "the map on screen moved";
    }
    scene.shownAsDrawn("centred on the marker");

    // Ok answers a click at once, and a click held as a hand holds it (about
    // 100 ms) while the list is rebuilt under the pointer between the press
    // and the release.
    {
        const Point at = list->okButton()->getScreenPosition();
        scene.xdo.mouseMove(at.x + 20, at.y + 10);
        scene.xdo.click();
    }
    scene.stage.frames(6);
    scene.stage.run();
    EXPECT_EQ(topmost<WEntityList>(root), nullptr) << "a quick click on Ok closed the entity list";
    scene.xdo.key("F12");
    scene.stage.frames(6);
    scene.stage.run();
    list = topmost<WEntityList>(root);
    ASSERT_NE(list, nullptr);
    {
        int64_t pressedAt = 0, releasedAt = 0;
        const Point at = list->okButton()->getScreenPosition();
        scene.xdo.mouseMove(at.x + 20, at.y + 10);
        scene.xdo.mouseDown();
        scene.stage.frames(2);
        scene.stage.app.then([&] { pressedAt = list->lastRefreshMs(); });
        scene.stage.frames(3);
        scene.stage.app.then([&] { releasedAt = list->lastRefreshMs(); });
        scene.xdo.mouseUp();
        scene.stage.frames(6);
        scene.stage.run();
        EXPECT_GT(releasedAt, pressedAt) << "rebuilt while the button was held";
    }
    EXPECT_EQ(topmost<WEntityList>(root), nullptr) << "a held click on Ok closed the entity list";

    // Shift+Alt+F12, F12 let go first: the log window with the history's
    // last line; "X" closes it.
    scene.xdo.keyDown("shift+alt");
    scene.xdo.key("F12");
    scene.xdo.keyUp("shift+alt");
    scene.stage.frames(6);
    scene.stage.run();
    WLog* log = topmost<WLog>(root);
    ASSERT_NE(log, nullptr);
    ASSERT_FALSE(log->textBox()->lines().empty());
    EXPECT_EQ(log->textBox()->lines().back(), WLog::messageHistory().back());
    {
        const Rect box = log->textBox()->rect().offsetBy(log->topLeft().x, log->topLeft().y);
        scene.shownAsDrawn("the log window", box);
    }
    {
        const Point at = log->closeButton()->getScreenPosition();
        scene.xdo.mouseMove(at.x + 10, at.y + 10);
        scene.xdo.click();
    }
    scene.stage.frames(6);
    scene.stage.run();
    EXPECT_EQ(topmost<WLog>(root), nullptr);
    EXPECT_EQ(WLog::currentTextBox(), nullptr);
    scene.shownAsDrawn("the log window gone");

    // Ctrl+Shift+Alt+F12: the roster at the screen's right, every name
    // inside its button; its Cancel, clicked where it is drawn, closes it.
    scene.xdo.keyDown("ctrl+shift+alt");
    scene.xdo.key("F12");
    scene.xdo.keyUp("ctrl+shift+alt");
    scene.stage.frames(6);
    scene.stage.run();
    WSquadWindow* roster = topmost<WSquadWindow>(root);
    ASSERT_NE(roster, nullptr);
    EXPECT_LE(roster->rect().right, scene.screen.right);
    for (int32_t slot = 0; slot < WSquadWindow::slotCount; ++slot) {
        WZEMButton* name = roster->nameButton(slot);
        EXPECT_LE(name->rect().right, roster->width()) << slot;
        Size shown{0, 0};
        Font* font = name->label()->textFont();
        ASSERT_NE(font, nullptr);
        font->textSize(&shown, name->label()->text());
        EXPECT_LE(shown.width, name->width()) << slot;
        EXPECT_LE(font->height(), name->height()) << slot;
    }
    scene.shownAsDrawn("the roster", roster->rect());
    {
        const Point at = roster->cancelButton(1)->getScreenPosition();
        scene.xdo.mouseMove(at.x + 20, at.y + 15);
        scene.xdo.click();
    }
    scene.stage.frames(6);
    scene.stage.run();
    EXPECT_EQ(topmost<WSquadWindow>(root), nullptr);
    scene.shownAsDrawn("the roster gone");
    for (int status : scene.xdo.statuses) EXPECT_EQ(status, 0);

    WLog::messageHistory() = savedHistory;
}

// Ctrl+Shift+F12 over bare floor, by real X keys: the profile watches the
// brain-led actor nearest the current one (the own member's brain weighs
// nothing) and, once its timer has run, lists that actor's demeanours under
// its name, as X shows it.
TEST_F(GuiXvfbClient, DeveloperActorProfileWatchesTheNearestBrainLedActor) {
    root_test::XvfbPlayScene scene(*this, display);
    ASSERT_TRUE(scene.xdo.available()) << scene.xdo.whyUnavailable();
    // After the scene, which sets the game data up.
    const brain_test::AITableGuard table;
    resetInspectedEntity();
    Actor* member = scene.play.actor(1, 0.0f, 0.0f);
    Actor* near = scene.play.actor(2, 3.0f, 0.0f);
    Actor* far = scene.play.actor(2, -8.0f, 6.0f);
    ASSERT_TRUE(member && near && far);
    member->selected = 1;
    near->displayName = "Nearby";
    for (Actor* a : {near, far}) {
        auto* brain = dynamic_cast<BaseAI*>(scene.world.entityFromHandle(a->attached));
        ASSERT_NE(brain, nullptr);
        brain->nature = "Soldier";
        brain->postLoad();
    }
    std::vector<DemeanourLevel> levels;
    near->listDemeanours(levels);
    ASSERT_FALSE(levels.empty());

    WGameMain* root = scene.openRoot();
    root->mapView()->setCamera(Vec3{0.0f, 0.0f, 0.0f});
    scene.stage.frames(6);
    scene.stage.run();
    // The pointer on the map's top left corner, far from every actor.
    scene.xdo.mouseMove(20, 20);
    scene.stage.frames(4);
    scene.xdo.keyDown("ctrl+shift");
    scene.xdo.key("F12");
    scene.xdo.keyUp("ctrl+shift");
    // Past the profile's first update, half a second on.
    scene.stage.frames(40);
    scene.stage.run();
    ASSERT_TRUE(root->mapView()->hoveredEntity().isNull());
    WActorProfile* profile = topmost<WActorProfile>(root);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(inspectedEntity(), near->selfHandle);
    ASSERT_EQ(profile->list()->items().size(), levels.size());
    EXPECT_EQ(profile->values().front().first, levels.front().name);
    const auto* mind = dynamic_cast<BaseAI*>(scene.world.entityFromHandle(near->attached));
    ASSERT_NE(mind, nullptr);
    // Its demeanour in brackets, none before the brain has chosen one.
    const std::string demeanour(mind->currentDemeanour.c_str());
    EXPECT_EQ(std::string(profile->title().c_str()), demeanour.empty() ? "Nearby" : "Nearby [" + demeanour + "]");
    scene.shownAsDrawn("the actor profile", profile->rect());
    for (int status : scene.xdo.statuses) EXPECT_EQ(status, 0);
    resetInspectedEntity();
}

}  // namespace
