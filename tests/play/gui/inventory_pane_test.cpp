// The inventory pane over a real actor's inventory: its layout, the tabs
// and filter, the weight line, which stacks are listed, and when the rows
// are rebuilt.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/entity/usable/consumable.h"
#include "model/entity/usable/container.h"
#include "model/entity/usable/generic_item.h"
#include "model/entity/usable/inventory.h"
#include "play/gui/winventory.h"
#include "item_kit.h"

using namespace item_test;

namespace {

// Fixture with one actor whose inventory the panes show. The helpers are public because the
// rebuild test keeps its changes as functions taking an InventoryPaneTest&, and a test body, being
// a derived class, may not reach protected members through a reference to its base.
class InventoryPaneTest : public ItemTest {
protected:
    // The base set-up comes first: it makes the root window and fills the other texts. The weight
    // key goes in before a pane is built, since the pane reads its line while it is being
    // constructed.
    void SetUp() override {
        ItemTest::SetUp();
        language.guiText.insert(String("equipMenu_weight"), String("Weight"));
        actor = member(0.0f, 0.0f);
        ASSERT_NE(actor, nullptr);
    }

public:
    WInvActor* pane(int32_t category = 3) {
        return new WInvActor(root, actor->selfHandle, Rect{20, 20, 220, 480}, category, owner.clicks.callback(),
                             owner.drops.callback());
    }
    // Puts the item into the actor's inventory, a World frame apart from
    // the previous change so the stamp moves.
    EntityHandle give(Entity* item, int32_t n = -1) {
        ++world->frames;
        EntityHandle stack;
        // A negative n means the item's whole quantity. Only the refused bit is tested, so a
        // result that carries other flags still counts as given.
        EXPECT_EQ(actor->addToInventory(item->selfHandle, stack, n < 0 ? item->quantity() : n, 0).flags & ActionResult::refused, 0u);
        return stack;
    }
    Inventory* inventory() {
        EntityHandle h = actor->inventoryHandle();
        // The cast gives null if the handle does not lead to an Inventory; the tests use the
        // result without checking it.
        return dynamic_cast<Inventory*>(world->entityFromHandle(h));
    }
    // The items of the pane's rows, in order.
    static std::vector<EntityHandle> rowItems(WInventory* p) {
        std::vector<EntityHandle> out;
        // The static_cast relies on the rows being WIIBase widgets. The category test checks with
        // a dynamic_cast that they are WIIList rows.
        for (WListItem* row : p->listBox()->items()) out.push_back(static_cast<WIIBase*>(row)->item());
        return out;
    }
    // A public way to the protected stack() of the kit, for the changes in the rebuild test.
    Ammo* rounds(int32_t count) { return stack(count); }
    // Moves the frame count without running a frame, for a change that does not go through give().
    void nextFrame() { ++world->frames; }
    GenericItem* generic() {
        GenericItem* g = GenericItem::create();
        g->displayName = "Thing";
        return g;
    }
    Consumable* medkit() {
        Consumable* c = Consumable::create();
        c->displayName = "Kit";
        return c;
    }

    Actor* actor = nullptr;
};

TEST_F(InventoryPaneTest, ChildrenAtTheirPlacesAndTheInitialTab) {
    struct Case {
        int32_t category;
        int32_t tab;
        int32_t filter;
    };
    // Categories 1 and 2 open the tab of the same number, but 3, which lists everything, is tab 0,
    // and 0 is tab 3. Values outside 0 to 3, here 7 and -1, fall back to tab 0 with filter 3.
    const Case cases[] = {{3, 0, 3}, {1, 1, 1}, {2, 2, 2}, {0, 3, 0}, {7, 0, 3}, {-1, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        WInvActor* p = pane(c.category);
        EXPECT_EQ(p->listBox()->rect(), (Rect{17, 41, 165, 412}));
        EXPECT_EQ(p->tabGroup()->rect(), (Rect{13, 0, 193, 20}));
        EXPECT_EQ(p->weightText()->rect(), (Rect{18, 410, 151, 420}));
        EXPECT_EQ(p->tab(0)->rect(), (Rect{9, 0, 52, 20}));
        EXPECT_EQ(p->tab(3)->rect(), (Rect{128, 0, 170, 20}));
        EXPECT_EQ(p->filter(), c.filter);
        // Checks the other tabs too, so that exactly one is down.
        for (int32_t i = 0; i < WInventory::tabCount; ++i) EXPECT_EQ(p->tab(i)->isChecked(), i == c.tab) << i;
        EXPECT_TRUE(p->isTransparent());
        p->close(0);
    }
}

// To a tenth, so that a light item given away shows on both sides.
TEST_F(InventoryPaneTest, TheWeightLine) {
    // A fixed limit, so that the expected texts do not hang on the attributes the actor was made
    // with.
    actor->attributes.current.derived[Derived::maxCarryWeight] = 150;
    struct Case {
        float weight;
        const char* text;
    };
    // Whole weights lose their decimals, 12.0 giving "12". A weight of 0.02 would round to 0 but
    // shows as 0.1, so a nonzero load never looks empty; a negative sum shows as 0.
    const Case cases[] = {{0.4f, "Weight 0.4/150"}, {12.9f, "Weight 12.9/150"}, {12.0f, "Weight 12/150"},
                          {0.02f, "Weight 0.1/150"},  {0.0f, "Weight 0/150"},     {-3.0f, "Weight 0/150"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        inventory()->destroyAll();
        GenericItem* g = generic();
        g->weight = c.weight;
        // Given before the pane is made: the text is read straight after construction, with no
        // tick between.
        give(g);
        WInvActor* p = pane();
        EXPECT_EQ(std::string(p->weightText()->text().c_str()), c.text);
        p->close(0);
    }
}

// An item that leaves or reaches a hand changes the load, not the pack: the
// line follows at the next tick all the same.
TEST_F(InventoryPaneTest, TheWeightLineFollowsTheHands) {
    inventory()->destroyAll();
    WInvActor* p = pane();
    // Cuts the text before the slash, because this test leaves the actor's own limit in place.
    const auto shown = [&] {
        const std::string text = p->weightText()->text().c_str();
        return text.substr(0, text.find('/'));
    };
    ASSERT_EQ(shown(), "Weight 0");
    const int32_t stamp = p->builtStamp();
    GenericItem* g = generic();
    g->weight = 2.5f;
    EntityHandle displaced;
    // The item goes straight to the hand and never enters the pack, so the inventory's stamp has
    // no reason to move.
    ASSERT_EQ(actor->equip(g->selfHandle, displaced, 0).flags, 0u);
    p->onTick();
    // With the stamp unchanged, the new text below cannot come from a rebuild of the rows.
    EXPECT_EQ(p->builtStamp(), stamp) << "the pack did not change";
    EXPECT_EQ(shown(), "Weight 2.5");
    EntityHandle removed;
    ASSERT_EQ(actor->unequip(0, removed).flags, 0u);
    p->onTick();
    EXPECT_EQ(shown(), "Weight 0");
    // The unequipped item is in neither hand nor pack, so the test destroys it itself. A failed
    // lookup is told by comparing with nullEntity, not with a null pointer.
    if (Entity* e = theWorld->entityFromHandle(removed); e != theWorld->nullEntity) e->destroy();
    p->close(0);
}

// A container has no load and no limit of its own: no weight line, not "0/0".
TEST_F(InventoryPaneTest, AContainerShowsNoWeightLine) {
    Container* box = Container::create();
    ASSERT_NE(box, nullptr);
    GenericItem* g = generic();
    g->weight = 3.0f;
    EntityHandle held;
    EXPECT_EQ(box->add(g->selfHandle, held, 1, true).flags, 0u);
    auto* p = new WInvActor(root, box->selfHandle, Rect{20, 20, 220, 480}, 3, owner.clicks.callback(),
                            owner.drops.callback());
    EXPECT_EQ(std::string(p->weightText()->text().c_str()), "");
    // The one row shows that the box was read, so the empty weight text is not that of a pane
    // without an inventory.
    EXPECT_EQ(p->listBox()->items().size(), 1u);
    p->close(0);
}

TEST_F(InventoryPaneTest, ListsCountedStacksInOrderByCategory) {
    {
        WInvActor* empty = pane();
        EXPECT_TRUE(empty->listBox()->items().empty());
        EXPECT_EQ(std::string(empty->weightText()->text().c_str()), "Weight 0/" +
                  std::to_string(actor->currentAttributes().derived[Derived::maxCarryWeight]));
        empty->close(0);
    }
    // The order of these gifts is the row order expected below.
    const EntityHandle rounds = give(stack(12));
    const EntityHandle thing = give(generic());
    GenericItem* hidden = generic();
    hidden->displayName = "Hidden";
    hidden->itemType = "Hidden";
    hidden->count = 2;
    // Two counted less two not loose leaves none to show.
    hidden->setNlCount(2);
    const EntityHandle hiddenStack = give(hidden);  // no item counted: not listed
    const EntityHandle kit = give(medkit());
    // All four are separate stacks in the inventory, so the hidden one is missing from the rows
    // because of its count and not because it was refused.
    ASSERT_EQ(inventory()->items.size(), 4u);
    ASSERT_TRUE(inventory()->hasInInventory(hiddenStack));

    struct Case {
        int32_t category;
        std::vector<EntityHandle> rows;
    };
    // Rounds fall under 1, the kit under 2 and the plain item under 0; 3 takes them all in the
    // order given.
    const Case cases[] = {{3, {rounds, thing, kit}}, {1, {rounds}}, {2, {kit}}, {0, {thing}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        WInvActor* p = pane(c.category);
        EXPECT_EQ(rowItems(p), c.rows);
        for (WListItem* row : p->listBox()->items()) EXPECT_NE(dynamic_cast<WIIList*>(row), nullptr);
        p->close(0);
    }

    // A tab press filters at once, on the event step that delivers it.
    WInvActor* p = pane(3);
    p->tab(2)->setChecked(true, true);
    frame();
    EXPECT_EQ(p->filter(), 2);
    EXPECT_EQ(rowItems(p), std::vector<EntityHandle>{kit});
    // Checking one tab has released the one that was down before.
    EXPECT_FALSE(p->tab(0)->isChecked());
}

TEST_F(InventoryPaneTest, RebuildsOnlyWhenTheInventoryChanges) {
    const EntityHandle rounds = give(stack(12));
    WInvActor* p = pane();
    frame();
    // Rows are compared by pointer: equal lists mean that the same widgets were kept.
    const std::vector<WListItem*> first = p->listBox()->items();
    ASSERT_EQ(first.size(), 1u);
    frame();
    EXPECT_EQ(p->listBox()->items(), first) << "a steady frame keeps the rows";

    struct Case {
        const char* name;
        std::function<void(InventoryPaneTest&)> change;
        size_t rows;
    };
    // The cases build on each other. The 12 rounds and a new item make two rows; 3 more rounds
    // join the first stack, still two rows; taking all 15 leaves one.
    const Case cases[] = {
        {"an add", [](InventoryPaneTest& t) { t.give(t.generic()); }, 2},
        {"a merge", [](InventoryPaneTest& t) { t.give(t.rounds(3)); }, 2},
        {"a removal",
         [rounds](InventoryPaneTest& t) {
             t.nextFrame();
             EntityHandle out;
             EXPECT_EQ(t.inventory()->remove(rounds, out, 15).flags & ActionResult::refused, 0u);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<WListItem*> before = p->listBox()->items();
        c.change(*this);
        frame();
        EXPECT_EQ(p->listBox()->items().size(), c.rows);
        // After the merge the number of rows is the same, so only the changed pointers show that a
        // rebuild took place.
        EXPECT_NE(p->listBox()->items(), before);
    }

    // Hidden, the pane follows nothing; shown, it catches up on its tick.
    const std::vector<WListItem*> shown = p->listBox()->items();
    p->hide();
    // Added while hidden: the old row must stay until the pane is shown, then the item left over
    // and the kit make two.
    give(medkit());
    frame();
    EXPECT_EQ(p->listBox()->items(), shown);
    p->show();
    frame();
    EXPECT_EQ(p->listBox()->items().size(), 2u);

    // Another actor set by the owner is noticed on the next tick.
    Actor* other = member(2.0f, 0.0f, false);
    ASSERT_NE(other, nullptr);
    // Only the field is written. The tick has to compare it with the actor last built for, as no
    // call tells the pane of the change.
    p->actor = other->selfHandle;
    frame();
    EXPECT_EQ(p->builtActor(), other->selfHandle);
    EXPECT_TRUE(p->listBox()->items().empty());
}

}  // namespace
