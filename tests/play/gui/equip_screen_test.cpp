// The equipment screen in the window of play: the modes that open it, its
// children, the selection and the two side panes, the orders of clicks and
// drops on its rows and its armour slot, the count asked for stacks, and
// what it follows (the current actor, the remembered category).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "equip_kit.h"
#include "play/gui/wpopup_line.h"

using namespace equip_test;

namespace {

// Adds no members of its own. SetUp in the kit gives each test a fresh squad, box and victim, with
// only `first` selected. The tests tick the windows but not the game, so an order is recorded and
// read through sent() without being carried out.
class EquipScreenTest : public EquipTest {};

TEST_F(EquipScreenTest, TheModesOpenTheScreenAndItsSideWindow) {
    // Mode 1: the screen alone, moved 200 pixels left of the centre.
    open(WGameMain::inventoryMode);
    WSquadEquip* e = equip();
    ASSERT_NE(e, nullptr);
    // Rectangles are left, top, right, bottom. A 400 wide screen centred in 800 would start at
    // 200; moved 200 to the left it covers 0 to 400, which leaves the right half for the map or a
    // side window.
    EXPECT_EQ(e->rect(), (Rect{0, 0, 400, 472}));
    EXPECT_EQ(e->pane()->rect(), (Rect{10, 14, 190, 458}));
    EXPECT_EQ(e->doneButton()->rect().left, 220);
    EXPECT_EQ(e->doneButton()->rect().top, 432);
    EXPECT_EQ(e->armourSlot()->rect(), (Rect{225, 325, 357, 380}));
    EXPECT_EQ(e->armourCaption()->rect(), (Rect{220, 296, 366, 318}));
    EXPECT_EQ(e->statPane()->rect(), (Rect{217, 34, 365, 258}));
    // The item pane has the same rectangle as the statistics pane, so just one of them may be
    // visible at a time. With nothing selected it is the statistics.
    EXPECT_EQ(e->itemPane()->rect(), (Rect{217, 34, 365, 258}));
    EXPECT_TRUE(e->statPane()->isVisible());
    EXPECT_FALSE(e->itemPane()->isVisible());
    EXPECT_EQ(e->pane()->actor, first->selfHandle);
    // One row for each of the six items SetUp gave to `first`; the magazine inside the rifle gets
    // no row.
    EXPECT_EQ(rowItems(e->pane()).size(), 6u);
    EXPECT_TRUE(root->mapView()->isVisible());

    // Mode 4: the screen in the left half, the loot window on the container
    // in the right; the box covers the free area, so the map view hides.
    open(WGameMain::lootMode, box->selfHandle);
    ASSERT_NE(equip(), nullptr);
    ASSERT_NE(lootWindow(), nullptr);
    EXPECT_EQ(equip()->rect(), (Rect{0, 0, 400, 472}));
    EXPECT_EQ(lootWindow()->rect(), (Rect{400, 0, 800, 472}));
    EXPECT_EQ(lootWindow()->container, box->selfHandle);
    // `loot` holds the handles that box->add returned for the stacks of 3, 4 and 5. Comparing
    // whole vectors checks the order of the rows as well as their content.
    EXPECT_EQ(rowItems(lootWindow()->pane()), loot);
    EXPECT_FALSE(root->mapView()->isVisible());

    // Mode 5: the steal window on the victim.
    open(WGameMain::stealMode, victim->selfHandle);
    ASSERT_NE(stealWindow(), nullptr);
    EXPECT_EQ(lootWindow(), nullptr);
    EXPECT_EQ(stealWindow()->victim, victim->selfHandle);
    // The single row is the stack of coins SetUp gave to the victim.
    EXPECT_EQ(rowItems(stealWindow()->pane()).size(), 1u);

    // Done closes it; without a current actor nothing opens.
    clickOn(equip()->doneButton());
    frame();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(equip(), nullptr);
    EXPECT_EQ(stealWindow(), nullptr);
    // The other squad member was created unselected, so this leaves no current actor, and the mode
    // asked for next has to fall back to noDialog.
    first->selected = 0;
    open(WGameMain::inventoryMode);
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(equip(), nullptr);
}

TEST_F(EquipScreenTest, ASingleClickSelectsAndTheBackgroundClears) {
    open(WGameMain::inventoryMode);
    WSquadEquip* e = equip();
    clickOn(rowOf(e->pane(), medkit->selfHandle));
    frame();
    EXPECT_EQ(e->selected(), medkit->selfHandle);
    EXPECT_TRUE(e->itemPane()->isVisible());
    EXPECT_FALSE(e->statPane()->isVisible());
    // Selecting is local to the window: it swaps the two panes and sends no order.
    EXPECT_TRUE(sent().empty());
    // A press on the background, away from every child.
    const Point bg{e->getScreenPosition().x + 380, e->getScreenPosition().y + 300};
    // Guards the point itself: over a child, the press would go to that child and the selection
    // could survive for the wrong reason. At x 380 the point is right of the armour caption, which
    // ends at 366, and still inside the 400 wide screen.
    ASSERT_EQ(manager->deepestChildAt(bg), e);
    press(bg.x, bg.y);
    release(bg.x, bg.y);
    flush();
    frame();
    EXPECT_TRUE(e->selected().isNull());
    EXPECT_FALSE(e->itemPane()->isVisible());
    EXPECT_TRUE(e->statPane()->isVisible());
}

TEST_F(EquipScreenTest, DoubleClicksEquipOrUse) {
    open(WGameMain::inventoryMode);
    // Read once for all cases. No game frame runs in this test, so the Equip order for the pistol
    // is not carried out and changes neither the hands nor the pack for the cases after it.
    const uint32_t active = first->activeHand();
    struct Case {
        const char* name;
        Entity* item;
        uint16_t type;
        uint32_t value;
    };
    const Case cases[] = {{"a weapon into the active hand", pistol, CommandRecord::Equip, active},
                          {"armour into slot 2", armour, CommandRecord::Equip, 2},
                          {"a medical kit used on the actor", medkit, CommandRecord::Use, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is looked up again in each round, because a tick of the pane can replace its
        // rows.
        doubleClickOn(rowOf(equip()->pane(), c.item->selfHandle));
        const std::vector<CommandRecord> r = sent();
        // doubleClickOn makes a full single click before the double event, so exactly one record
        // also proves that the first click sends nothing.
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].type, c.type);
        EXPECT_EQ(r[0].actor, first->selfHandle);
        EXPECT_EQ(r[0].item(), c.item->selfHandle);
        // The two orders keep their data in different fields: Equip has a slot, Use has the item
        // in `second` and the receiver in `target`. The 0 given as value for the medical kit is
        // therefore not compared.
        if (c.type == CommandRecord::Equip) {
            EXPECT_EQ(r[0].slot(), c.value);
        } else {
            EXPECT_EQ(r[0].second, c.item->selfHandle);
            EXPECT_EQ(r[0].target, first->selfHandle);
        }
        frame();
        // The first half of the double click selected the row; the order must clear that selection
        // again.
        EXPECT_TRUE(equip()->selected().isNull());
    }
}

TEST_F(EquipScreenTest, RightClicksMoveTheWholeStackIntoTheSideWindow) {
    // Makes 2 of the 12 rounds not loose. A count taken from the loose part alone would be 10, so
    // the 12 expected below tells the two apart.
    rounds->setNlCount(2);
    ++world->frames;
    struct Case {
        int32_t mode;
        Entity* party;
        uint16_t type;
    };
    const Case cases[] = {{WGameMain::inventoryMode, nullptr, 0},
                          {WGameMain::lootMode, box, CommandRecord::MoveItem},
                          {WGameMain::stealMode, victim, CommandRecord::Plant}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        open(c.mode, c.party ? c.party->selfHandle : EntityHandle());
        clickOn(rowOf(equip()->pane(), rounds->selfHandle), 2);
        const std::vector<CommandRecord> r = sent();
        // Without a side window a right click has nowhere to move the stack, so nothing may be
        // sent.
        if (!c.party) {
            EXPECT_TRUE(r.empty());
            continue;
        }
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].type, c.type);
        EXPECT_EQ(r[0].actor, first->selfHandle);
        EXPECT_EQ(r[0].item(), rounds->selfHandle);
        EXPECT_EQ(r[0].subject(), c.party->selfHandle);
        EXPECT_EQ(r[0].count(), 12u) << "the whole quantity, the not-loose part too";
    }
    // Checked after the loop, so it covers all three modes: a right click takes the whole stack
    // and does not go through the count dialog.
    EXPECT_TRUE(CountAnswer::asked().empty());
}

TEST_F(EquipScreenTest, DropsSendTheOrderOfTheirTarget) {
    struct Case {
        const char* name;
        int32_t mode;
        Entity* item;
        // Where the row is released.
        std::function<Point()> where;
        uint16_t type;  // 0: nothing
        // The slot for an Equip order, the count for the others. The 5 is the answer SetUp puts
        // into CountAnswer, so it differs from the stack's 12 and shows that the answer was used.
        uint32_t value;
        Entity* subject;
        bool asks;
    };
    // The targets are functions because their points can be taken only after open() has built the
    // windows of the case. The index is copied into the inner function, which outlives the call of
    // `hand`.
    auto hand = [this](int32_t i) { return [this, i] { return centreOf(root->gameBar()->hand(i)); }; };
    auto slot = [this] { return centreOf(equip()->armourSlot()); };
    auto button = [this] { return centreOf(root->gameBar()->squadMembers()[1]); };
    // With a root 800 wide this is x 760, well inside the side window, which spans 400 to 800.
    auto side = [this] { return Point{root->width() - 40, 300}; };
    auto ground = [] { return Point{700, 40}; };
    const Case cases[] = {
        {"armour onto the armour slot", WGameMain::inventoryMode, armour, slot, CommandRecord::Equip, 2, nullptr, false},
        {"a rifle onto the armour slot", WGameMain::inventoryMode, rifle, slot, 0, 0, nullptr, false},
        {"onto the first hand", WGameMain::inventoryMode, rifle, hand(0), CommandRecord::Equip, 0, nullptr, false},
        {"onto the second hand", WGameMain::inventoryMode, pistol, hand(1), CommandRecord::Equip, 1, nullptr, false},
        {"onto open ground", WGameMain::inventoryMode, rounds, ground, CommandRecord::Drop, 5, nullptr, true},
        {"onto a squad button", WGameMain::inventoryMode, rounds, button, CommandRecord::MoveItem, 5, second, true},
        {"into the loot window", WGameMain::lootMode, rounds, side, CommandRecord::MoveItem, 5, box, true},
        {"into the steal window", WGameMain::stealMode, rounds, side, CommandRecord::Plant, 5, victim, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EntityHandle party = c.mode == WGameMain::lootMode    ? box->selfHandle
                                   : c.mode == WGameMain::stealMode ? victim->selfHandle
                                                                    : EntityHandle();
        open(c.mode, party);
        // Emptied per case, so that the size checked after the drop is the number of asks of this
        // drop alone.
        CountAnswer::asked().clear();
        dragTo(rowOf(equip()->pane(), c.item->selfHandle), c.where());
        const std::vector<CommandRecord> r = sent();
        // Checked before the early continue, so the refused rifle must not bring up a count
        // either.
        EXPECT_EQ(CountAnswer::asked().size(), c.asks ? 1u : 0u);
        if (c.type == 0) {
            EXPECT_TRUE(r.empty());
            continue;
        }
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].type, c.type);
        EXPECT_EQ(r[0].actor, first->selfHandle);
        EXPECT_EQ(r[0].item(), c.item->selfHandle);
        EXPECT_EQ(r[0].value(), c.value);
        // Equip and Drop cases leave the subject null, as there is no receiver to compare.
        if (c.subject) {
            EXPECT_EQ(r[0].subject(), c.subject->selfHandle);
        }
    }
}

// Dropped on its holder's own squad button, a kit is used on him (no count
// asked); anything else stays where it is, rather than being "given" to him
// and refused without a reason.
TEST_F(EquipScreenTest, OnItsHoldersOwnButtonAKitIsUsedOnHimAndRoundsStay) {
    open(WGameMain::inventoryMode);
    WSquadMember* own = root->gameBar()->squadMembers()[0];
    // The button must belong to the holder of the items; on another member's button the same drop
    // would be a MoveItem order with a count, as the drop cases above show.
    ASSERT_EQ(own->member, first->selfHandle);
    CountAnswer::asked().clear();
    dragTo(rowOf(equip()->pane(), medkit->selfHandle), centreOf(own));
    std::vector<CommandRecord> r = sent();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, CommandRecord::Use);
    EXPECT_EQ(r[0].target, first->selfHandle);
    EXPECT_EQ(r[0].second, medkit->selfHandle);
    dragTo(rowOf(equip()->pane(), rounds->selfHandle), centreOf(own));
    EXPECT_TRUE(sent().empty());
    // Covers both drops: neither the used kit nor the rounds that stay may ask for a count.
    EXPECT_TRUE(CountAnswer::asked().empty());
}

// A line over the map starts right of the open screen, not under it: the
// group of no entity (anchored at the view's left edge) with the screen
// open, then closed.
TEST_F(EquipScreenTest, ALineOverTheMapStartsBesideTheOpenScreen) {
    auto* view = dynamic_cast<WGameWorld*>(root->mapView());
    ASSERT_NE(view, nullptr);
    // The switch is static and so shared with the other tests; it is turned off again at the end.
    WGameWorld::floatingTexts() = true;
    open(WGameMain::inventoryMode);
    // The right edge of the screen, converted from window to map view coordinates. With both
    // starting at x 0 this is 0 + 400 - 0 = 400.
    const int32_t screenRight = equip()->getScreenPosition().x + equip()->width() - view->getScreenPosition().x;
    EXPECT_EQ(view->popupSpan(), std::make_pair(screenRight, view->width()));
    view->showEntityText(EntityHandle(), String("Nothing happens."), Color{});
    view->updatePopupGroups();
    ASSERT_EQ(view->popupGroups().size(), 1u);
    EXPECT_EQ(view->popupGroups()[0].lines.front()->rect().left, screenRight);
    clickOn(equip()->doneButton());
    frame();
    // No new text is shown here: the same group is laid out again, and its line has to move from
    // the edge of the closed screen back to 0.
    view->updatePopupGroups();
    EXPECT_EQ(view->popupSpan(), std::make_pair(0, view->width()));
    EXPECT_EQ(view->popupGroups()[0].lines.front()->rect().left, 0);
    WGameWorld::floatingTexts() = false;
}

TEST_F(EquipScreenTest, NothingIsSentForACountOfNone) {
    open(WGameMain::inventoryMode);
    // The kit's answer 0, then the real dialog closed by Escape and by 0.
    CountAnswer::value() = 0;
    dragTo(rowOf(equip()->pane(), rounds->selfHandle), Point{700, 40});
    // The drop did reach the dialog, so the missing order comes from the answer 0 and not from a
    // drag that failed.
    EXPECT_EQ(CountAnswer::asked().size(), 1u);
    EXPECT_TRUE(sent().empty());

    // Replaces the kit's recorder with the real dialog. SetUp installs the recorder again for the
    // next test.
    WGameMain::countAsker() = &WMoveStackInput::open;
    for (uint8_t last : {uint8_t(key::escape), uint8_t(key::ret)}) {
        SCOPED_TRACE(int(last));
        bool opened = false;
        // The steps are queued before the drag, because the dialog returns the count and so has to
        // run inside dragTo until it is closed. The Escape round is: mark, Escape; the Return
        // round: mark, 0, Return.
        app->then([&opened] { opened = true; });
        if (last == key::ret) app->then([] { gui_test::postKeyPress('0', '0'); });
        app->then([last] { gui_test::postKeyPress(last); });
        app->idle(3);
        dragTo(rowOf(equip()->pane(), rounds->selfHandle), Point{700, 40});
        // Drops steps that were not used and the quit state, so that the next round starts with an
        // empty script.
        app->script.clear();
        app->clearQuit();
        settle();
        // Shows that the script ran; otherwise an empty sent() could also mean that nothing was
        // ever asked.
        EXPECT_TRUE(opened);
        EXPECT_TRUE(sent().empty());
    }
}

TEST_F(EquipScreenTest, TheArmourSlot) {
    // Worn by writing the slot directly, since an Equip order would need game frames. As the
    // Unequip orders below are not carried out either, the armour stays in slot 2 for all the
    // gestures of this test.
    first->equipped[2] = armour->selfHandle;
    open(WGameMain::inventoryMode);
    WSquadEquip* e = equip();
    EXPECT_EQ(e->armourSlot()->item(), armour->selfHandle);
    clickOn(e->armourSlot());
    frame();
    EXPECT_EQ(e->selected(), armour->selfHandle);
    doubleClickOn(e->armourSlot());
    std::vector<CommandRecord> r = sent();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, CommandRecord::Unequip);
    EXPECT_EQ(r[0].item(), armour->selfHandle);
    // Released inside the pane: taken off.
    dragTo(e->armourSlot(), centreOf(e->pane()));
    r = sent();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, CommandRecord::Unequip);
    // Onto a squad button: a count, then moved to that member.
    dragTo(e->armourSlot(), centreOf(root->gameBar()->squadMembers()[1]));
    r = sent();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, CommandRecord::MoveItem);
    EXPECT_EQ(r[0].subject(), second->selfHandle);
    // The list was empty at the start, so its single entry shows that only the move to the other
    // member asked, not the two ways of taking the armour off.
    EXPECT_EQ(CountAnswer::asked(), std::vector<EntityHandle>{armour->selfHandle});
}

TEST_F(EquipScreenTest, FollowsTheCurrentActorAndClosesWhenItGoes) {
    const EntityHandle given = give(second, GenericItem::create());
    open(WGameMain::inventoryMode);
    WSquadEquip* e = equip();
    clickOn(rowOf(e->pane(), key->selfHandle));
    frame();
    ASSERT_TRUE(e->itemPane()->isVisible());
    // The other member alone selected: its pane, no selection, statistics.
    first->selected = 0;
    second->selected = 1;
    frame();
    frame();
    // `e` is still the pointer from before the switch: the open screen changes its actor in place
    // and is not opened anew.
    EXPECT_EQ(e->actor(), second->selfHandle);
    EXPECT_EQ(rowItems(e->pane()), std::vector<EntityHandle>{given});
    EXPECT_TRUE(e->selected().isNull());
    EXPECT_TRUE(e->statPane()->isVisible());
    EXPECT_EQ(e->statPane()->actor, second->selfHandle);

    // The current actor dies: the next tick closes the screen.
    second->status_.hitPoints = -10;
    ASSERT_FALSE(second->isAlive());
    frame();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(root->dialogs().equipment, nullptr);

    // Deleted: the same.
    open(WGameMain::inventoryMode);
    // `first` is still unselected and `second`, though selected, is dead, so there is no current
    // actor to open the screen for.
    ASSERT_EQ(root->mode(), WGameMain::noDialog) << "no living selected member";
    first->selected = 1;
    open(WGameMain::inventoryMode);
    ASSERT_NE(equip(), nullptr);
    first->destroy();
    frame();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
}

TEST_F(EquipScreenTest, TheNextScreenOpensOnTheLastCategory) {
    open(WGameMain::inventoryMode);
    equip()->pane()->tab(2)->setChecked(true, true);
    frame();
    EXPECT_EQ(equip()->pane()->filter(), 2);
    open(WGameMain::noDialog);
    // The category is static and so outlives the closed window; the next screen takes both its
    // filter and its checked tab from it.
    EXPECT_EQ(WSquadEquip::rememberedCategory(), 2);
    open(WGameMain::inventoryMode);
    EXPECT_EQ(equip()->pane()->filter(), 2);
    EXPECT_TRUE(equip()->pane()->tab(2)->isChecked());
    // Of the six carried items only the medical kit falls into category 2.
    EXPECT_EQ(rowItems(equip()->pane()), std::vector<EntityHandle>{medkit->selfHandle});
}

}  // namespace

namespace {

// Here game->frame() runs as well, so the orders are carried out and the windows can be compared
// with the resulting state of the world.
class EquipBatchTest : public EquipTest {
protected:
    // Game frames until the condition holds (at most 20), the windows
    // ticking between them; whether it held.
    // The display name of the actor's item in the slot, or "".
    std::string inSlot(Actor* a, int32_t slot) {
        EntityHandle h = a->itemInSlot(slot);
        Entity* e = world->entityFromHandle(h);
        // A slot without an item resolves to the world's null entity, not to a null pointer, so
        // that is what has to be compared.
        return e == world->nullEntity ? std::string() : std::string(e->displayName.c_str());
    }
    bool runUntil(const std::function<bool()>& done) {
        // The condition is tested before each game frame, so one that already holds costs none.
        for (int i = 0; i < 20 && !done(); ++i) {
            game->frame();
            frame();
        }
        // One more tick lets the widgets show the final state; the condition is then evaluated
        // again, so the result is valid after this tick.
        frame();
        return done();
    }
};

TEST_F(EquipBatchTest, TheWindowsShowWhatTheBatchesDid) {
    open(WGameMain::inventoryMode);
    const int32_t hand = int32_t(first->activeHand());
    doubleClickOn(rowOf(equip()->pane(), pistol->selfHandle));
    EXPECT_TRUE(runUntil([&] { return inSlot(first, hand) == "Pistol"; }));
    EXPECT_EQ(root->gameBar()->hand(hand)->item(), first->itemInSlot(hand));

    dragTo(rowOf(equip()->pane(), rounds->selfHandle), Point{700, 40});
    // The kit answers 5, and 12 - 5 = 7 rounds stay in the pack.
    EXPECT_TRUE(runUntil([&] { return rounds->quantity() == 7; }));
    WIIBase* row = rowOf(equip()->pane(), rounds->selfHandle);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::string(row->countText().c_str()), "x 7");
    int32_t onGround = 0;
    for (const EntitySlot& slot : world->entityTable) {
        Entity* e = slot.entity;
        // The stack left in the pack has 7 rounds and does not match. The name is needed too,
        // because the box holds another Ammo stack of 5, called Loot5. Unused table entries are
        // null.
        if (e && e != world->nullEntity && dynamic_cast<Ammo*>(e) && e->quantity() == 5 &&
            std::string(e->displayName.c_str()) == "Rounds")
            ++onGround;
    }
    EXPECT_EQ(onGround, 1);

    doubleClickOn(rowOf(equip()->pane(), armour->selfHandle));
    EXPECT_TRUE(runUntil([&] { return inSlot(first, 2) == "Armour"; }));
    EXPECT_EQ(equip()->armourSlot()->item(), first->itemInSlot(2));
    // Equipped items leave the list: 6 less the pistol and the armour.
    EXPECT_EQ(rowItems(equip()->pane()).size(), 4u) << "the rifle, the rounds, the kit and the key";

    // To the other member; its pane shows it once it is selected.
    CountAnswer::value() = 1;
    // Copied before the move, so that the condition does not read through `key` while game frames
    // run.
    const EntityHandle keyHandle = key->selfHandle;
    dragTo(rowOf(equip()->pane(), keyHandle), centreOf(root->gameBar()->squadMembers()[1]));
    EXPECT_TRUE(runUntil([&] { return !first->hasItem(keyHandle); }));
    ASSERT_NE(equip(), nullptr);
    first->selected = 0;
    second->selected = 1;
    frame();
    frame();
    ASSERT_EQ(rowItems(equip()->pane()).size(), 1u);
    EntityHandle shown = rowItems(equip()->pane())[0];
    // Compared by name, because the receiving pack may hold the item under another handle.
    EXPECT_EQ(std::string(world->entityFromHandle(shown)->displayName.c_str()), "Key");
}

}  // namespace

namespace {

// Windows that go between a release and the delivery of its drop.
class EquipLifetimeTest : public EquipTest {
protected:
    // Presses on the widget and drags it to the point, without releasing.
    void dragWithoutRelease(WWindow* from, const Point& to) {
        // The same path as dragTo, but without its frames and its release, so that the test
        // decides what happens between the drag, the release and the delivery of the drop.
        const Point p = centreOf(from);
        move(p.x, p.y);
        press(p.x, p.y, 1);
        for (int32_t dx : {15, 40}) move(p.x + dx, p.y);
        move(to.x, to.y);
    }
};

TEST_F(EquipLifetimeTest, ARowRebuiltUnderItsDropStillEquipsItsItem) {
    open(WGameMain::inventoryMode);
    WWindow* row = rowOf(equip()->pane(), rifle->selfHandle);
    const Point hand = centreOf(root->gameBar()->hand(1));
    dragWithoutRelease(row, hand);
    // The inventory changes: the pane's next tick replaces every row.
    give(first, GenericItem::create());
    release(hand.x, hand.y, 1);
    frame();
    settle();
    // The old row is gone by now, so its pointer is only compared and must not be followed. The
    // order below still names the rifle, so the drop cannot depend on the row living on.
    EXPECT_EQ(rowOf(equip()->pane(), rifle->selfHandle) == row, false) << "the row was rebuilt";
    const std::vector<CommandRecord> r = sent();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, CommandRecord::Equip);
    EXPECT_EQ(r[0].item(), rifle->selfHandle);
    EXPECT_EQ(r[0].slot(), 1u);
}

TEST_F(EquipLifetimeTest, ADropOnAWindowAModeChangeClosedSendsNothing) {
    open(WGameMain::lootMode, box->selfHandle);
    const Point side = centreOf(lootWindow()->picture());
    dragWithoutRelease(rowOf(equip()->pane(), rounds->selfHandle), side);
    release(side.x, side.y, 1);
    // Before the drop is delivered, the mode changes: both windows close.
    root->setMode(WGameMain::inventoryMode);
    // Delivers the pending drop, whose source row and target window have both been closed by the
    // mode change.
    settle();
    EXPECT_TRUE(CountAnswer::asked().empty());
    // Not a check for an empty list: setMode was called directly, so the record of the mode
    // change, which open() would have read away, can still be among these.
    for (const CommandRecord& r : sent()) EXPECT_NE(r.type, CommandRecord::MoveItem);
    ASSERT_NE(equip(), nullptr);
    EXPECT_EQ(lootWindow(), nullptr);
}

}  // namespace
