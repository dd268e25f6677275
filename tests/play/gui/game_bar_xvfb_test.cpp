// The game bar as a person uses it, in the program's window on a virtual X
// server with real X input from xdotool, over six members of the squad: the
// crouch box orders the selection to crouch, a sentry switch sets the sentry
// mode, a right click on a sentry switch opens the accuracy popup whose 66%
// sets the sentry accuracy, a squad button selects its member, whose pistol
// is dragged from one hand onto the other, and the two toggles switch the
// panel between the text log and the minimap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "equip_kit.h"
#include "model/entity/entity_registry.h"
#include "play/gui/waccuracy.h"
#include "play/gui/wminimap.h"
#include "play/gui/wpopup_help.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "morvane/gui/wtext.h"
#include "play_xvfb_scene.h"

namespace {

using gui_test::centreOf;

TEST_F(GuiXvfbClient, GameBarSwitchesPopupSquadButtonsAndPanel) {
    root_test::XvfbPlayScene scene(*this, display, root_test::itemArt | root_test::inventoryArt | root_test::barArt);
    ASSERT_TRUE(scene.xdo.available()) << scene.xdo.whyUnavailable();
    std::vector<Actor*> members;
    for (int32_t i = 0; i < 6; ++i) {
        Actor* a = scene.play.actor(1, float(4 * i), 0.0f);
        ASSERT_NE(a, nullptr);
        // A sentry brain in place of the kit's plain one.
        Entity* mind = entityRegistry().create(String("SentryAI"), true);
        ASSERT_NE(mind, nullptr);
        a->attached = mind->selfHandle;
        mind->setLinkedHandle(a->selfHandle);
        members.push_back(a);
    }
    members[0]->selected = 1;
    Weapon* pistol = weapon_kit::weapon(weapon_kit::Mode{}, "9mm", 3, 12);
    ASSERT_NE(pistol, nullptr);
    EXPECT_TRUE(pistol->setSprite(String("item.spr")));
    members[3]->equipped[Actor::Hand1] = pistol->selfHandle;
    WGameMain* root = scene.openRoot();
    WGameBar* bar = root->gameBar();
    scene.stage.frames(6);
    scene.stage.run();
    scene.play.receivedRecords();
    auto clickOn = [&](WWindow* w, int32_t button) {
        const Point c = centreOf(w);
        scene.xdo.mouseMove(c.x, c.y);
        scene.xdo.click(button);
        scene.stage.frames(4);
        scene.stage.run();
    };
    Entity& brain = *scene.world.entityFromHandle(members[0]->attached);

    // The crouch box: the selected member ordered to crouch.
    clickOn(bar->stanceBox(WGameBar::crouch), 1);
    const std::vector<CommandRecord> crouch = scene.sent(CommandRecord::Crouch);
    ASSERT_EQ(crouch.size(), 1u);
    EXPECT_EQ(crouch[0].actor, members[0]->selfHandle);

    // The second sentry switch: mode 1, and after the batch the brain's.
    clickOn(bar->sentryBox(1), 1);
    const std::vector<CommandRecord> sentry = scene.sent(CommandRecord::SentryMode);
    ASSERT_EQ(sentry.size(), 1u);
    EXPECT_EQ(sentry[0].value(), 1u);
    EXPECT_TRUE(scene.runUntil([&] { return brain.sentryMode() == 1; }));
    EXPECT_TRUE(scene.runUntil([&] { return bar->sentryBox(1)->isChecked(); }));

    // The right button on the third switch: the popup beside the first,
    // nothing sent; its 66% orders the accuracy and closes it.
    clickOn(bar->sentryBox(2), 3);
    WAccuracy* popup = nullptr;
    for (WWindow* c = bar->firstChild(); c; c = c->nextSibling())
        if (auto* p = dynamic_cast<WAccuracy*>(c)) popup = p;
    ASSERT_NE(popup, nullptr);
    const Rect& first = bar->sentryBox(0)->rect();
    EXPECT_EQ(popup->topLeft(), (Point{first.left + 32, first.top}));
    EXPECT_TRUE(scene.sent(CommandRecord::SentryMode).empty());
    scene.stage.check("the accuracy popup", nullptr, Rect{0, 0, 800, 600});
    WButton* b66 = nullptr;
    for (WWindow* c = popup->firstChild(); c; c = c->nextSibling())
        if (auto* b = dynamic_cast<WButton*>(c); b && b->caption() == String("66%")) b66 = b;
    ASSERT_NE(b66, nullptr);
    clickOn(b66, 1);
    const std::vector<CommandRecord> accuracy = scene.sent(CommandRecord::SentryAccuracy);
    ASSERT_EQ(accuracy.size(), 1u);
    EXPECT_EQ(accuracy[0].value(), 66u);
    bool open = false;
    for (WWindow* c = bar->firstChild(); c; c = c->nextSibling()) open |= dynamic_cast<WAccuracy*>(c) != nullptr;
    EXPECT_FALSE(open);
    EXPECT_TRUE(scene.runUntil([&] { return brain.sentryAccuracy() == 66; }));

    // A squad button selects its member alone.
    clickOn(bar->squadMembers()[3], 1);
    EXPECT_EQ(members[3]->selected, 1);
    EXPECT_EQ(members[0]->selected, 0);
    EXPECT_TRUE(scene.runUntil([&] { return bar->currentActor() == members[3]->selfHandle; }));

    // Its pistol dragged from the first hand onto the second: equipped
    // there, and after the batch the bar's second hand holds it.
    ASSERT_EQ(bar->hand(Actor::Hand1)->item(), pistol->selfHandle);
    scene.xdo.drag(centreOf(bar->hand(Actor::Hand1)), centreOf(bar->hand(Actor::Hand2)));
    scene.stage.frames(4);
    scene.stage.run();
    const std::vector<CommandRecord> equips = scene.sent(CommandRecord::Equip);
    ASSERT_EQ(equips.size(), 1u);
    EXPECT_EQ(equips[0].slot(), uint32_t(Actor::Hand2));
    EXPECT_TRUE(scene.runUntil([&] { return bar->hand(Actor::Hand2)->item() == pistol->selfHandle; }));

    // The text toggle shows the log, the map toggle the minimap again.
    bar->addLogLine(String("on the log"), false);
    clickOn(bar->textToggle(), 1);
    EXPECT_TRUE(bar->textLogShown());
    EXPECT_TRUE(bar->textLog()->isVisible());
    EXPECT_FALSE(bar->minimap()->isVisible());
    scene.stage.check("the text log", nullptr, Rect{0, 0, 800, 600});
    clickOn(bar->mapToggle(), 1);
    EXPECT_FALSE(bar->textLogShown());
    EXPECT_TRUE(bar->minimap()->isVisible());
    EXPECT_EQ(bar->groupBox()->selected(), bar->mapToggle());

    for (int status : scene.xdo.statuses) EXPECT_EQ(status, 0);
}

// The pointer rests on each command button of the bar's column (skills to
// menu): its tool-tip shows, whole on the screen, over none of the column's
// buttons, the hovered one included.
TEST_F(GuiXvfbClient, GameBarCommandToolTipsKeepOffTheColumn) {
    root_test::XvfbPlayScene scene(*this, display, root_test::barArt);
    ASSERT_TRUE(scene.xdo.available()) << scene.xdo.whyUnavailable();
    Actor* member = scene.play.actor(1, 0.0f, 0.0f);
    ASSERT_NE(member, nullptr);
    member->selected = 1;
    auto* help = new WPopupHelp(scene.stage.style);
    scene.stage.manager->setHelpWindow(help);
    WGameBar* bar = scene.openRoot()->gameBar();
    scene.stage.frames(6);
    scene.stage.run();
    auto describe = [](const Rect& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    };
    auto screenRect = [](const WWindow* w) {
        const Point at = w->getScreenPosition();
        return Rect{at.x, at.y, at.x + w->width(), at.y + w->height()};
    };
    for (int32_t i = 0; i < WGameBar::commandCount; ++i) {
        SCOPED_TRACE(i);
        const Point c = centreOf(bar->command(i));
        scene.xdo.mouseMove(c.x, c.y);
        // The rest: 40 frames of 20 ms.
        scene.stage.frames(40);
        scene.stage.run();
        ASSERT_TRUE(help->isVisible());
        const Rect tip = help->rect();
        EXPECT_TRUE((Rect{0, 0, 800, 600}.covers(tip))) << describe(tip);
        for (int32_t k = 0; k < WGameBar::commandCount; ++k)
            EXPECT_FALSE(tip.overlaps(screenRect(bar->command(k)))) << k << " under " << describe(tip);
        if (i == 1) scene.stage.check("the inventory command's tool-tip", nullptr, Rect{0, 0, 800, 600});
        scene.xdo.mouseMove(10, 10);
        scene.stage.frames(3);
        scene.stage.run();
    }
    for (int status : scene.xdo.statuses) EXPECT_EQ(status, 0);
}

}  // namespace
