// The inventory pane on a 1024 x 768 screen in memory: an actor carrying
// 60 stacks, its inventory's stamp moved and the pane rebuilt and redrawn
// (paneRebuild), beside a plain list box given 60 text rows of the same
// names and redrawn (plainRows); an open equipment screen with a loot
// window, a frame in which nothing changed, its ticks and redraw
// (equipSteadyFrame); and one copy of the screen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/gui_screen.h"
#include "bench/squad_screen.h"
#include "play/widgets/wmisc_gui.h"
#include "model/entity/actor/actor.h"
#include "model/entity/usable/container.h"
#include "model/entity/usable/generic_item.h"
#include "model/entity/usable/inventory.h"
#include "play/gui/wgame_main.h"
#include "play/gui/winventory.h"
#include "play/gui/wiibase.h"
#include "play/gui/wloot.h"
#include "play/gui/wsquad_equip.h"
#include "model/world/world.h"
#include "morvane/file/string_file.h"

namespace bench_inventory_pane {

constexpr int32_t kStacks = 60;
// Ends at x = 190, while the plain list box below starts at 10 + 300 = 310, so the two don't
// overlap and each is drawn in its own area of the screen.
const Rect kPaneRect{10, 14, 190, 458};

// One scene serves all members, so whatever a member changes is still there for the next one. The
// window pointers are borrowed: nothing here deletes them.
struct PaneScene : bench::SquadScreen {
    Actor* actor = nullptr;
    Inventory* inventory = nullptr;
    Container* box = nullptr;
    WInvActor* pane = nullptr;
    WZEMListBox* plain = nullptr;
    // Captions of the actor's stacks in the order they were added, kept so that plainRows shows
    // the same texts as the pane.
    std::vector<String> names;

    PaneScene() : SquadScreen({"gui/back/game_bar_long", "gui/btn/invtab", "gui/back/lequip", "gui/back/rloot"}) {
        actor = Actor::create();
        // Must match the index into world.players used below, where the actor joins that player's
        // members.
        actor->playerIndex = 1;
        actor->position = Vec3(10.0f, 1.0f, 10.0f);
        actor->status_.hitPoints = 10;
        actor->selected = 1;
        world.players[1].members.push_back(actor->selfHandle);
        for (int32_t i = 0; i < kStacks; ++i) {
            GenericItem* g = GenericItem::create();
            // Distinct kinds, so no two stacks merge.
            g->displayName = String("Item ") + std::to_string(i + 1).c_str();
            g->itemType = g->displayName;
            g->weight = 0.5f;
            names.push_back(g->displayName);
            EntityHandle stack;
            actor->addToInventory(g->selfHandle, stack, 1, 0);
        }
        box = Container::create();
        box->stateName = "Open";
        for (int32_t i = 0; i < 8; ++i) {
            GenericItem* g = GenericItem::create();
            g->displayName = g->itemType = String("Loot ") + std::to_string(i + 1).c_str();
            EntityHandle stack;
            box->add(g->selfHandle, stack, 1, true);
        }
        // The cast yields null if the handle leads to no Inventory; paneRebuild tests for that
        // before it touches the stamp.
        EntityHandle h = actor->inventoryHandle();
        inventory = dynamic_cast<Inventory*>(world.entityFromHandle(h));
        root = new WGameMain(screen.manager, &client);
        pane = new WInvActor(root, actor->selfHandle, kPaneRect, 3, Callback(), Callback());
        plain = new WZEMListBox(root, Rect{kPaneRect.left + 300, 55, kPaneRect.left + 448, 426});
        // Untimed refreshes, so the first drawing of the new windows isn't charged to whichever
        // member runs first.
        for (int i = 0; i < 3; ++i) screen.manager->refresh();
    }
};

// Built on the first call, which is made before that member's timed loop starts, and shared from
// then on.
PaneScene& scene() {
    static PaneScene s;
    return s;
}

void paneRebuild(benchmark::State& state) {
    PaneScene& s = scene();
    // The null test comes first because the loop dereferences the inventory. The row count keeps
    // the comparison fair: with 59 rows listed, the ratio to the 60 plain rows would mean little.
    if (!s.inventory || s.pane->listBox()->items().size() != size_t(kStacks)) {
        state.SkipWithError("the pane does not list the stacks");
        return;
    }
    for (auto _ : state) {
        // Moving the stamp alone stands in for a real change: the stacks stay the same, so every
        // iteration has the same 60 rows to build. It must precede the tick, which is where the
        // pane gets to notice it.
        ++s.inventory->changedFrame;
        s.pane->onTick();
        s.screen.manager->refresh();
    }
}

void plainRows(benchmark::State& state) {
    PaneScene& s = scene();
    for (auto _ : state) {
        // The rows are made inside the timed loop, since a pane rebuild is charged for making its
        // rows too. New ones are needed each time because the list box takes them over.
        std::vector<WListItem*> rows;
        rows.reserve(s.names.size());
        for (const String& name : s.names)
            rows.push_back(new WStdItem(Size{WIIList::rowWidth, WIIList::rowHeight}, nullptr, name, Callback(),
                                        Callback()));
        s.plain->setItems(rows);
        s.screen.manager->refresh();
    }
}

// The screen and the loot window are opened for the member's run and
// closed after it, so the other members draw without them.
void equipSteadyFrame(benchmark::State& state) {
    PaneScene& s = scene();
    // The mode has to be set before the dialogs are read, as this call is what opens them.
    s.root->setMode(WGameMain::lootMode, s.box->selfHandle);
    WWindow* equip = s.root->dialogs().equipment;
    WWindow* loot = s.root->dialogs().loot;
    // A cast of a null pointer gives null, so this catches a window that was not opened as well as
    // one of another type.
    if (!dynamic_cast<WSquadEquip*>(equip) || !dynamic_cast<WLoot*>(loot)) {
        state.SkipWithError("mode 4 opens no equipment screen and loot window");
        return;
    }
    // The first ticks and redraws after opening do one-time work; running them here leaves only
    // unchanged frames in the timed loop.
    for (int i = 0; i < 3; ++i) {
        equip->tickTree();
        loot->tickTree();
        s.screen.manager->refresh();
    }
    for (auto _ : state) {
        equip->tickTree();
        loot->tickTree();
        s.screen.manager->refresh();
    }
    s.root->setMode(WGameMain::noDialog);
    for (int i = 0; i < 2; ++i) s.screen.manager->refresh();
}

void memcpyScreen(benchmark::State& state) { bench::copyScreen(state, scene().screen.image); }

}  // namespace bench_inventory_pane

ZEM_BENCH_PROGRAM(inventory_pane)(int argc, char** argv) {
    const std::vector<bench::Member> members = {
        {"memcpyScreen", memcpyScreen},
        {"plainRows", plainRows},
        {"paneRebuild", paneRebuild},
        {"equipSteadyFrame", equipSteadyFrame}};
    // Medians are in seconds, hence the factor 1e6: 0.00025 prints as 250.0 us. The names looked
    // up must match the member table exactly.
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        for (const char* name : {"memcpyScreen", "plainRows", "paneRebuild", "equipSteadyFrame"})
            if (const auto t = bench::median(times, name)) std::printf("%s: %.1f us\n", name, *t * 1e6);
        if (const auto r = bench::ratio(times, "paneRebuild", "plainRows"))
            std::printf("pane rebuild / plain rows: %.3fx (goal: at most 3x)\n", *r);
        // With a screen copy of 200 us, for example, the goal allows the steady frame less than 10
        // us.
        if (const auto r = bench::ratio(times, "equipSteadyFrame", "memcpyScreen"))
            std::printf("steady equipment frame / screen copy: %.4f (goal: below 0.05)\n", *r);
    });
}
