// Taking a stack of 12 from a container through the loot window, as a
// person does it, in the program's window on a virtual X server with real
// X input from xdotool: the row dragged onto the member's pane with the
// count dialog's Return takes the 12 whole; dragged with 5 typed, then
// again with Return, takes 5 then the other 7; Take All takes a third 12.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "equip_kit.h"
#include "model/entity/usable/inventory.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "play_xvfb_scene.h"

namespace loot_xvfb {

using gui_test::centreOf;
using play_test::rowShowing;

// The count the holder's stacks of the name add up to.
int32_t heldCount(Entity& holder, const char* name) {
    int32_t n = 0;
    EntityHandle packHandle = holder.inventoryHandle();
    auto* pack = dynamic_cast<Inventory*>(theWorld->entityFromHandle(packHandle));
    if (!pack) return 0;
    for (EntityHandle h : pack->items) {
        Entity* e = theWorld->entityFromHandle(h);
        if (e != theWorld->nullEntity && !e->deleted && std::string(e->displayName.c_str()) == name) n += e->quantity();
    }
    return n;
}

TEST_F(GuiXvfbClient, AStackOf12TakenThroughTheLootWindow) {
    root_test::XvfbPlayScene scene(*this, display, root_test::itemArt | root_test::inventoryArt);
    ASSERT_TRUE(scene.xdo.available()) << scene.xdo.whyUnavailable();
    Actor* member = scene.play.actor(1, 0.0f, 0.0f);
    ASSERT_NE(member, nullptr);
    member->selected = 1;
    Container* box = play_test::containerAt(1.0f, 0.0f);
    ASSERT_NE(box, nullptr);
    const auto stock = [&](const char* name) { play_test::stock(*box, name, 12); };
    stock("Cans");
    WGameMain* root = scene.openRoot();
    scene.stage.frames(6);
    scene.stage.run();

    box->stateName = "Open";
    box->isOpenFlag = 1;
    root->openLoot(member->selfHandle, box->selfHandle);
    ASSERT_TRUE(scene.runUntil([&] { return root->mode() == WGameMain::lootMode; }));
    auto* loot = dynamic_cast<WLoot*>(root->dialogs().loot);
    auto* equip = dynamic_cast<WSquadEquip*>(root->dialogs().equipment);
    ASSERT_NE(loot, nullptr);
    ASSERT_NE(equip, nullptr);
    scene.stage.frames(4);
    scene.stage.run();
    scene.play.receivedRecords();
    const Point intoPack = centreOf(equip->pane());

    // The row dragged onto the member's pane, the count dialog's Return.
    const auto dragCounted = [&](const char* name, std::vector<const char*> keys) {
        WIIBase* row = rowShowing(loot->pane(), name);
        if (!row) return false;
        // The keys wait in X's queue: the dialog, opened by the drop inside
        // the run below, reads them in its own loop.
        scene.xdo.drag(centreOf(row), intoPack);
        for (const char* k : keys) scene.xdo.key(k);
        scene.stage.frames(4);
        scene.stage.run();
        return true;
    };

    // Whole: 12 by the dialog's own value.
    ASSERT_TRUE(dragCounted("Cans", {"Return"}));
    std::vector<CommandRecord> takes = scene.sent(CommandRecord::TakeItem);
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0].count(), 12u);
    EXPECT_TRUE(scene.runUntil([&] { return heldCount(*member, "Cans") == 12; }))
        << heldCount(*member, "Cans") << " held";
    EXPECT_EQ(heldCount(*box, "Cans"), 0);
    EXPECT_TRUE(scene.runUntil([&] { return rowShowing(loot->pane(), "Cans") == nullptr; }));
    scene.stage.check("the 12 cans taken whole", nullptr, scene.screen);

    // In part: 5 typed, then the 7 left by Return.
    stock("Wire");
    ASSERT_TRUE(scene.runUntil([&] { return rowShowing(loot->pane(), "Wire") != nullptr; }));
    ASSERT_TRUE(dragCounted("Wire", {"5", "Return"}));
    takes = scene.sent(CommandRecord::TakeItem);
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0].count(), 5u);
    EXPECT_TRUE(scene.runUntil([&] { return heldCount(*member, "Wire") == 5; })) << heldCount(*member, "Wire");
    EXPECT_EQ(heldCount(*box, "Wire"), 7);
    EXPECT_TRUE(scene.runUntil([&] {
        WIIBase* row = rowShowing(loot->pane(), "Wire");
        return row && std::string(row->countText().c_str()) == "x 7";
    }));
    scene.stage.check("5 of the wire taken, 7 left", nullptr, scene.screen);
    ASSERT_TRUE(dragCounted("Wire", {"Return"}));
    takes = scene.sent(CommandRecord::TakeItem);
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0].count(), 7u);
    EXPECT_TRUE(scene.runUntil([&] { return heldCount(*member, "Wire") == 12; })) << heldCount(*member, "Wire");
    EXPECT_EQ(heldCount(*box, "Wire"), 0);

    // Take All.
    stock("Nails");
    ASSERT_TRUE(scene.runUntil([&] { return rowShowing(loot->pane(), "Nails") != nullptr; }));
    const Point all = centreOf(loot->takeAllButton());
    scene.xdo.mouseMove(all.x, all.y);
    scene.xdo.click();
    scene.stage.frames(4);
    scene.stage.run();
    EXPECT_EQ(scene.sent(CommandRecord::TakeAll).size(), 1u);
    EXPECT_TRUE(scene.runUntil([&] { return heldCount(*member, "Nails") == 12; })) << heldCount(*member, "Nails");
    EXPECT_EQ(heldCount(*box, "Nails"), 0);
    EXPECT_TRUE(scene.runUntil([&] { return loot->pane()->listBox()->items().empty(); }));
    scene.stage.check("Take All", nullptr, scene.screen);

    for (int status : scene.xdo.statuses) EXPECT_EQ(status, 0);
}

}  // namespace loot_xvfb
