// The loot and steal windows beside the equipment screen: their children,
// the orders of right clicks, drops and Take All, who takes or steals, and
// when they close.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "equip_kit.h"

using namespace equip_test;

namespace {

// Drives the loot and steal windows with clicks, drags and keys, then checks the command records
// they send or whether the windows are still there. The usual path is to open a mode on a
// container's or victim's handle, find a row or button, act on it and read sent(). A read gives
// what came since the read before, so it also sets the starting point for the next check. State
// written straight into the box, the victim or a member needs a frame() before the windows are
// checked against it. One test goes further and runs the game's own frames until the item has
// changed hands.
class LootTest : public EquipTest {};

TEST_F(LootTest, ChildrenAtTheirPlaces) {
    open(WGameMain::lootMode, box->selfHandle);
    WLoot* l = lootWindow();
    ASSERT_NE(l, nullptr);
    // Rect holds left, top, right and bottom, so the pane is 180 wide (391 - 211) and 444 high
    // (458 - 14).
    EXPECT_EQ(l->pane()->rect(), (Rect{211, 14, 391, 458}));
    EXPECT_EQ(l->pane()->filter(), 3);
    EXPECT_EQ(l->takeAllButton()->rect().left, 42);
    EXPECT_EQ(l->takeAllButton()->rect().top, 432);
    EXPECT_EQ(l->picture()->rect(), (Rect{32, 36, 170, 164}));
    EXPECT_TRUE(l->picture()->lit());
    EXPECT_EQ(l->picture()->entity, box->selfHandle);

    // The mode goes from loot straight to steal with no close between, so l is not used from here
    // on.
    open(WGameMain::stealMode, victim->selfHandle);
    WSteal* s = stealWindow();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pane()->rect(), (Rect{211, 14, 391, 458}));
    EXPECT_EQ(s->picture()->rect(), (Rect{32, 36, 170, 164}));
    EXPECT_EQ(s->picture()->entity, victim->selfHandle);
}

TEST_F(LootTest, ClicksTakeWithTheRightButtonOnly) {
    open(WGameMain::lootMode, box->selfHandle);
    WIIBase* row = rowOf(lootWindow()->pane(), loot[1]);
    ASSERT_NE(row, nullptr);
    clickOn(row, 1);
    doubleClickOn(row);
    EXPECT_TRUE(sent().empty()) << "the left button takes nothing";
    clickOn(row, 2);
    // This read also empties the list, which is why the Take All below can again expect exactly
    // one record.
    std::vector<CommandRecord> r = sent();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, CommandRecord::TakeItem);
    EXPECT_EQ(r[0].actor, first->selfHandle);
    EXPECT_EQ(r[0].item(), loot[1]);
    EXPECT_EQ(r[0].subject(), box->selfHandle);
    EXPECT_EQ(r[0].count(), 4u);

    // Take All for the current actor; nothing from an empty container.
    clickOn(lootWindow()->takeAllButton());
    r = sent();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, CommandRecord::TakeAll);
    EXPECT_EQ(r[0].actor, first->selfHandle);
    EXPECT_EQ(r[0].subject(), box->selfHandle);
    box->clearItems();
    // No game frame runs in this test, so the World's frame count is moved on by hand before the
    // windows look at the emptied box.
    ++world->frames;
    frame();
    clickOn(lootWindow()->takeAllButton());
    EXPECT_TRUE(sent().empty());
}

TEST_F(LootTest, DropsOfContainerRows) {
    struct Case {
        const char* name;
        // A function and not a Point: the table is built before open() is called, and the places
        // belong to windows that exist only once the loop has opened them.
        std::function<Point()> where;
        Actor* taker;  // null: nothing sent
    };
    const Case cases[] = {
        {"onto the equipment screen", [this] { return centreOf(equip()->pane()); }, first},
        {"onto a squad button", [this] { return centreOf(root->gameBar()->squadMembers()[1]); }, second},
        {"elsewhere", [this] { return centreOf(lootWindow()->picture()); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(WGameMain::lootMode, box->selfHandle);
        // The list outlives a case. Without the clear, the second case would find loot[2] in it
        // twice and the last would not find it empty.
        CountAnswer::asked().clear();
        dragTo(rowOf(lootWindow()->pane(), loot[2]), c.where());
        const std::vector<CommandRecord> r = sent();
        if (!c.taker) {
            EXPECT_TRUE(r.empty());
            EXPECT_TRUE(CountAnswer::asked().empty());
            continue;
        }
        EXPECT_EQ(CountAnswer::asked(), std::vector<EntityHandle>{loot[2]});
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].type, CommandRecord::TakeItem);
        EXPECT_EQ(r[0].actor, c.taker->selfHandle);
        EXPECT_EQ(r[0].subject(), box->selfHandle);
        EXPECT_EQ(r[0].count(), 5u);
    }
}

TEST_F(LootTest, TheContainerClosedOrGoneClosesTheWindow) {
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    // The deleted case has to stay last, because each pass begins by writing to the box and
    // opening it again.
    const Case cases[] = {
        {"closed", [this] { box->stateName = "Closed"; }},
        {"deleted", [this] { box->destroy(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the "Closed" left by the case before; otherwise the window would have a closed
        // container from the start.
        box->stateName = "Open";
        open(WGameMain::lootMode, box->selfHandle);
        ASSERT_NE(lootWindow(), nullptr);
        c.end();
        frame();
        EXPECT_EQ(root->mode(), WGameMain::noDialog);
        EXPECT_EQ(root->dialogs().loot, nullptr);
        EXPECT_EQ(root->dialogs().equipment, nullptr);
    }
}

// Escape closes the loot window, not the chest: the member's next use of
// the open chest closes it and shows nothing; the use after that opens it
// and the window again, at the end of its opening.
TEST_F(LootTest, EscapeLeavesTheChestOpenSoTheNextUseClosesIt) {
    // Registered on the map beside the member, which reach asks for; the
    // sequences' ends are called by the test.
    box->position = first->position;
    ASSERT_TRUE(box->setSprite(String("item.spr")));
    box->updateMapBounds();
    // The name and the flag are set together by hand, since no opening sequence has run that would
    // bring the box to this state.
    box->stateName = "Opened";
    box->isOpenFlag = 1;
    root->openLoot(first->selfHandle, box->selfHandle);
    frame();
    ASSERT_NE(lootWindow(), nullptr);
    ASSERT_TRUE(root->onKeyPress(key::escape, 0, 0));
    root->onKeyRelease(key::escape, 0, 0);
    frame();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(box->stateName, String("Opened"));
    EXPECT_TRUE(box->isOpen());

    // The first use only starts the closing: the state stays "Closing" until onSequenceEnd() makes
    // it "Closed". The frame after that gives a wrongly requested window its chance to appear
    // before the mode is checked.
    EXPECT_EQ(box->use(first->selfHandle, EntityHandle()).flags, 0u);
    EXPECT_EQ(box->stateName, String("Closing"));
    box->onSequenceEnd();
    frame();
    EXPECT_EQ(box->stateName, String("Closed"));
    EXPECT_EQ(root->mode(), WGameMain::noDialog);

    EXPECT_EQ(box->use(first->selfHandle, EntityHandle()).flags, 0u);
    EXPECT_EQ(box->stateName, String("Opening"));
    // The window is due at this call and not at the use above, which got no further than
    // "Opening".
    box->onSequenceEnd();
    frame();
    EXPECT_EQ(root->mode(), WGameMain::lootMode);
    ASSERT_NE(lootWindow(), nullptr);
    EXPECT_EQ(lootWindow()->container, box->selfHandle);
}

TEST_F(LootTest, TheTakenStackShowsInTheActorsPaneAfterTheBatch) {
    open(WGameMain::lootMode, box->selfHandle);
    // The container within the actor's reach.
    box->position = first->position;
    clickOn(rowOf(lootWindow()->pane(), loot[0]), 2);
    // The order needs game frames to be carried out. The loop stops once the stack has left the
    // box, and the limit of 20 turns an order that never completes into a failed check below
    // instead of a hang.
    for (int i = 0; i < 20 && box->containsItem(loot[0]); ++i) {
        game->frame();
        frame();
    }
    frame();
    EXPECT_FALSE(box->containsItem(loot[0]));
    EXPECT_EQ(rowItems(lootWindow()->pane()), (std::vector<EntityHandle>{loot[1], loot[2]}));
    bool shown = false;
    // The stack is looked for by its display name, so the check holds whatever handle it has in
    // the actor's pane.
    for (EntityHandle h : rowItems(equip()->pane())) {
        Entity* e = world->entityFromHandle(h);
        shown = shown || std::string(e->displayName.c_str()) == "Loot3";
    }
    EXPECT_TRUE(shown);
}

// ---------------------------------------------------------------- steal

TEST_F(LootTest, TheStealWindowStealsForTheSoleSelectedMember) {
    open(WGameMain::stealMode, victim->selfHandle);
    const std::vector<EntityHandle> rows = rowItems(stealWindow()->pane());
    ASSERT_EQ(rows.size(), 1u);
    WIIBase* row = rowOf(stealWindow()->pane(), rows[0]);
    clickOn(row, 1);
    EXPECT_TRUE(sent().empty());
    clickOn(row, 2);
    std::vector<CommandRecord> r = sent();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, CommandRecord::Steal);
    // The first member is the thief because it is the only one selected; selecting the second
    // further down makes two.
    EXPECT_EQ(r[0].actor, first->selfHandle);
    EXPECT_EQ(r[0].item(), rows[0]);
    EXPECT_EQ(r[0].subject(), victim->selfHandle);
    EXPECT_EQ(r[0].count(), 2u);

    // Drops: onto the equipment screen a count and a theft; the map and the
    // squad buttons take nothing.
    dragTo(stealWindow()->pane()->listBox()->items()[0], centreOf(equip()->pane()));
    r = sent();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, CommandRecord::Steal);
    // The pane has a single row, the same one that sent 2 on the right click, so this 5 is not the
    // click's count.
    EXPECT_EQ(r[0].count(), 5u);
    // Unlike the loot window, where a drop on this button takes the item for the second member.
    dragTo(stealWindow()->pane()->listBox()->items()[0], centreOf(root->gameBar()->squadMembers()[1]));
    EXPECT_TRUE(sent().empty());

    // Two selected: no thief, nothing sent.
    second->selected = 1;
    frame();
    // The row is looked up afresh, so the click does not rely on the earlier pointer outliving the
    // drops and the frame.
    clickOn(rowOf(stealWindow()->pane(), rows[0]), 2);
    EXPECT_TRUE(sent().empty());
}

TEST_F(LootTest, AnInvalidVictimClosesTheStealWindow) {
    open(WGameMain::stealMode, victim->selfHandle);
    ASSERT_NE(stealWindow(), nullptr);
    // The window is left holding the handle of a deleted entity, and a single frame must be enough
    // for it to notice and close.
    victim->destroy();
    frame();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(root->dialogs().steal, nullptr);
}

}  // namespace
