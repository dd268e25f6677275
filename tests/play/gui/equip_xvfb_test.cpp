// The equipment screen and the loot window as a person uses them, in the
// program's window on a virtual X server with real X input from xdotool,
// on a scene with the squad, a container and ground: INV opens the screen,
// a double click equips the pistol (the game bar's hand shows it), the
// stack of 12 dragged onto the ground is counted with the keys and 7 stay;
// the container open, the World's loot notification shows the loot window,
// a right click and Take All empty it, and the container closed closes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "equip_kit.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "play_xvfb_scene.h"

namespace {

using gui_test::centreOf;
using play_test::rowShowing;

TEST_F(GuiXvfbClient, EquipmentAndLootWindows) {
    root_test::XvfbPlayScene scene(*this, display, root_test::itemArt | root_test::inventoryArt);
    ASSERT_TRUE(scene.xdo.available()) << scene.xdo.whyUnavailable();
    Actor* member = scene.play.actor(1, 0.0f, 0.0f);
    Actor* mate = scene.play.actor(1, 4.0f, 0.0f);
    ASSERT_TRUE(member && mate);
    member->selected = 1;
    auto carry = [&](Entity* e, const char* name) {
        e->displayName = name;
        EXPECT_TRUE(e->setSprite(String("item.spr")));
        EntityHandle stack;
        EXPECT_EQ(member->addToInventory(e->selfHandle, stack, e->quantity(), 1).flags, 0u);
    };
    carry(weapon_kit::weapon(weapon_kit::Mode{}, "9mm", 6, 12), "Pistol");
    carry(weapon_kit::rounds("9mm", 12), "Rounds");
    Container* box = play_test::containerAt(1.0f, 0.0f);
    ASSERT_NE(box, nullptr);
    for (const char* name : {"Cans", "Wire"}) play_test::stock(*box, name, 2);
    WGameMain* root = scene.openRoot();
    scene.stage.frames(6);
    scene.stage.run();
    scene.play.receivedRecords();
    auto equip = [&] { return dynamic_cast<WSquadEquip*>(root->dialogs().equipment); };

    // INV opens the equipment screen.
    const Point inv = centreOf(root->gameBar()->command(WGameBar::inv));
    scene.xdo.mouseMove(inv.x, inv.y);
    scene.xdo.click();
    scene.stage.frames(4);
    scene.stage.run();
    ASSERT_NE(equip(), nullptr);
    ASSERT_EQ(root->mode(), WGameMain::inventoryMode);

    // A double click on the pistol's row equips it into the active hand.
    const int32_t hand = int32_t(member->activeHand());
    const Point pistol = centreOf(rowShowing(equip()->pane(), "Pistol"));
    scene.xdo.mouseMove(pistol.x, pistol.y);
    scene.xdo.doubleClick();
    scene.stage.frames(4);
    scene.stage.run();
    const std::vector<CommandRecord> equips = scene.sent(CommandRecord::Equip);
    ASSERT_EQ(equips.size(), 1u);
    EXPECT_EQ(equips[0].slot(), uint32_t(hand));
    auto inHand = [&] {
        EntityHandle h = member->itemInSlot(hand);
        Entity* e = scene.world.entityFromHandle(h);
        return e != scene.world.nullEntity && std::string(e->displayName.c_str()) == "Pistol";
    };
    ASSERT_TRUE(scene.runUntil(inHand));
    scene.stage.frames(4);
    scene.stage.run();
    EXPECT_EQ(root->gameBar()->hand(hand)->item(), member->itemInSlot(hand));
    scene.stage.check("the pistol in hand", nullptr, Rect{0, 0, 800, 600});
    {
        // The hand's picture (the item sprite's large block) in the window.
        WIIHand* slot = root->gameBar()->hand(hand);
        const Point at = slot->getScreenPosition();
        int32_t shown = 0;
        for (int32_t y = 0; y < slot->height(); ++y)
            for (int32_t x = 0; x < slot->width(); ++x) {
                const Color c = display->screenImage()->pixelAt(Point{at.x + x, at.y + y});
                shown += c.r == item_test::bigColour.r && c.g == item_test::bigColour.g &&
                         c.b == item_test::bigColour.b;
            }
        EXPECT_GT(shown, 100);
    }

    // The 12 rounds dragged onto open ground: the count dialog, 5 and
    // Return; after the batch the row reads x 7.
    const Point rounds = centreOf(rowShowing(equip()->pane(), "Rounds"));
    scene.xdo.drag(rounds, Point{700, 60});
    scene.xdo.key("5");
    scene.xdo.key("Return");
    scene.stage.frames(4);
    scene.stage.run();
    const std::vector<CommandRecord> drops = scene.sent(CommandRecord::Drop);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].count(), 5u);
    ASSERT_TRUE(scene.runUntil([&] {
        WIIBase* row = rowShowing(equip()->pane(), "Rounds");
        return row && std::string(row->countText().c_str()) == "x 7";
    }));

    // The container open: the World's loot notification opens mode 4.
    box->stateName = "Open";
    box->isOpenFlag = 1;
    root->openLoot(member->selfHandle, box->selfHandle);
    ASSERT_TRUE(scene.runUntil([&] { return root->mode() == WGameMain::lootMode; }));
    auto* loot = dynamic_cast<WLoot*>(root->dialogs().loot);
    ASSERT_NE(loot, nullptr);
    scene.stage.frames(4);
    scene.stage.run();
    scene.play.receivedRecords();
    const Point cans = centreOf(rowShowing(loot->pane(), "Cans"));
    scene.xdo.mouseMove(cans.x, cans.y);
    scene.xdo.click(3);
    scene.stage.frames(4);
    scene.stage.run();
    EXPECT_EQ(scene.sent(CommandRecord::TakeItem).size(), 1u);
    ASSERT_TRUE(scene.runUntil([&] { return rowShowing(loot->pane(), "Cans") == nullptr; }));
    EXPECT_NE(rowShowing(equip()->pane(), "Cans"), nullptr);
    const Point all = centreOf(loot->takeAllButton());
    scene.xdo.mouseMove(all.x, all.y);
    scene.xdo.click();
    scene.stage.frames(4);
    scene.stage.run();
    EXPECT_EQ(scene.sent(CommandRecord::TakeAll).size(), 1u);
    ASSERT_TRUE(scene.runUntil([&] { return loot->pane()->listBox()->items().empty(); }));

    // The container closed: the loot window goes.
    box->stateName = "Closed";
    box->isOpenFlag = 0;
    EXPECT_TRUE(scene.runUntil([&] { return root->dialogs().loot == nullptr; }));
    EXPECT_EQ(root->mode(), WGameMain::noDialog);

    for (int status : scene.xdo.statuses) EXPECT_EQ(status, 0);
}

}  // namespace
