#pragma once
// The equipment, loot and steal windows' kit over the item widgets' kit: the
// inventory art, two squad members of the local player, the first carrying
// a pistol, a rifle with its magazine, 12 rounds, armour, a medical kit and
// a key; a container holding three stacks; an actor of player 2 as a
// victim. The count dialog can be answered by the kit (every ask recorded)
// or run for real.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "tests/model/entity/actor/weapon_kit.h"
#include "model/entity/usable/armour.h"
#include "model/entity/usable/consumable.h"
#include "model/entity/usable/container.h"
#include "model/entity/usable/generic_item.h"
#include "model/entity/usable/inventory.h"
#include "play/gui/wequip_display.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wiihand.h"
#include "play/gui/winventory.h"
#include "play/gui/wloot.h"
#include "play/gui/wsquad_equip.h"
#include "play/gui/wsquad_member.h"
#include "play/gui/wstack_input.h"
#include "item_kit.h"
#include "morvane/event/key_codes.h"

namespace equip_test {

// The inventory windows' pictures and the game bar's command buttons, once
// per program.
inline void writeInventoryArt() {
    static const bool written = [] {
        gui_data::writeArtworkStarting(gui_test::dataFolder().path(),
                                       {"gui/back/lequip", "gui/back/rloot", "gui/btn/invtab", "gui/btn/gbar_std_"});
        return true;
    }();
    (void)written;
}

// The count the kit's dialog answers, and the items it was asked about.
struct CountAnswer {
    static int32_t& value() {
        static int32_t v = 0;
        return v;
    }
    static std::vector<EntityHandle>& asked() {
        static std::vector<EntityHandle> a;
        return a;
    }
    static int32_t answer(WWindow*, EntityHandle item) {
        asked().push_back(item);
        return value();
    }
};

class EquipTest : public item_test::ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        writeInventoryArt();
        for (const char* key : {"equipMenu_weight", "equipMenu_armor", "equipMenu_takeAll", "equipMenu_HP",
                                "equipMenu_Dmg", "equipMenu_Rng", "equipMenu_AC", "equipMenu_Ammo"})
            language.guiText.insert(String(key), String(key));
        CountAnswer::value() = 5;
        CountAnswer::asked().clear();
        WGameMain::countAsker() = &CountAnswer::answer;

        if (world->players.size() < 3) world->players.resize(3);
        first = member(0.0f, 0.0f);
        second = member(2.0f, 0.0f, false);
        victim = member(3.0f, 0.0f, false, 2);
        ASSERT_TRUE(first && second && victim);
        const weapon_kit::Mode mode;
        pistol = weapon_kit::weapon(mode, "9mm", 6, 12);
        pistol->displayName = "Pistol";
        rifle = weapon_kit::weapon(mode, "5.56mm", 10, 20);
        rifle->displayName = "Rifle";
        rounds = stack(12);
        armour = Armour::create();
        armour->displayName = "Armour";
        medkit = Consumable::create();
        medkit->displayName = "Medkit";
        key = GenericItem::create();
        key->displayName = "Key";
        // The pack may hold a stack other than the entity given: the
        // pointers name what it holds.
        auto carried = [this](auto*& item) {
            EXPECT_TRUE(item->setSprite(String("item.spr")));
            EntityHandle held = give(first, item);
            item = dynamic_cast<std::remove_reference_t<decltype(*item)>*>(world->entityFromHandle(held));
            ASSERT_NE(item, nullptr);
        };
        carried(pistol);
        carried(rifle);
        carried(rounds);
        carried(armour);
        carried(medkit);
        carried(key);
        box = Container::create();
        ASSERT_NE(box, nullptr);
        box->stateName = "Open";
        box->isOpenFlag = 1;
        box->position = Vec3(1.0f, 1.0f, 1.0f);
        for (int32_t n : {3, 4, 5}) {
            Ammo* s = stack(n);
            s->displayName = s->itemType = (std::string("Loot") + std::to_string(n)).c_str();
            EntityHandle held;
            EXPECT_EQ(box->add(s->selfHandle, held, n, true).flags, 0u);
            loot.push_back(held);
        }
        Ammo* stolen = stack(2);
        stolen->displayName = stolen->itemType = "Coins";
        give(victim, stolen);
        frame();
        receivedRecords();
    }

    // Puts the item into the holder's pack, a World frame after the last
    // change so the change stamp moves.
    EntityHandle give(Actor* holder, Entity* item) {
        ++world->frames;
        EntityHandle stack;
        EXPECT_EQ(holder->addToInventory(item->selfHandle, stack, item->quantity(), 1).flags & ActionResult::refused,
                  0u);
        return stack;
    }

    WSquadEquip* equip() const { return dynamic_cast<WSquadEquip*>(root->dialogs().equipment); }
    WLoot* lootWindow() const { return dynamic_cast<WLoot*>(root->dialogs().loot); }
    WSteal* stealWindow() const { return dynamic_cast<WSteal*>(root->dialogs().steal); }
    // The mode set, its windows settled, the mode's own record read away.
    void open(int32_t mode, EntityHandle party = EntityHandle()) {
        root->setMode(mode, party);
        frame();
        frame();
        receivedRecords();
    }

    // The row of a pane showing the item, or null.
    static WIIBase* rowOf(WInvActor* pane, EntityHandle item) {
        for (WListItem* row : pane->listBox()->items())
            if (static_cast<WIIBase*>(row)->item() == item) return static_cast<WIIBase*>(row);
        return nullptr;
    }
    static std::vector<EntityHandle> rowItems(WInvActor* pane) {
        std::vector<EntityHandle> out;
        for (WListItem* row : pane->listBox()->items()) out.push_back(static_cast<WIIBase*>(row)->item());
        return out;
    }
    static Point centreOf(WWindow* w) { return gui_test::centreOf(w); }
    void clickOn(WWindow* w, uint8_t button = 1) {
        const Point c = centreOf(w);
        move(c.x, c.y);
        press(c.x, c.y, button);
        release(c.x, c.y, button);
        flush();
    }
    void doubleClickOn(WWindow* w) {
        clickOn(w);
        const Point c = centreOf(w);
        MouseDoubleEvent e(getTimeMs(), 1, 0, c);
        manager->evtMouseDouble(&e);
        release(c.x, c.y, 1);
        flush();
    }
    // A drag of the widget to the point, a frame at each step so the map
    // view follows the pointer; the release's events delivered.
    void dragTo(WWindow* from, const Point& to) {
        const Point p = centreOf(from);
        move(p.x, p.y);
        press(p.x, p.y, 1);
        for (int32_t dx : {15, 40}) move(p.x + dx, p.y);
        move(to.x, to.y);
        frame();
        move(to.x, to.y);
        frame();
        release(to.x, to.y, 1);
        flush();
    }
    std::vector<CommandRecord> sent() { return receivedRecords(); }

    Actor* first = nullptr;
    Actor* second = nullptr;
    Actor* victim = nullptr;
    Weapon* pistol = nullptr;
    Weapon* rifle = nullptr;
    Ammo* rounds = nullptr;
    Armour* armour = nullptr;
    Consumable* medkit = nullptr;
    GenericItem* key = nullptr;
    Container* box = nullptr;
    std::vector<EntityHandle> loot;
};

}  // namespace equip_test
