// The editor's windows over Worlds of the build's set: the picker dialogs
// listing a started mission's players, tagged units and zones, and the item
// list reading the set's own entity files, one by one and a folder at a time
// through the chooser, driven by clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/wtoolbar.h"
#include "editor/wtoolbar_browsers.h"
#include "editor/wtoolbar_pickers.h"
#include "tests/tools/demo_data/data_tour_entities.h"
#include "tests/tools/demo_data/data_tour_missions.h"
#include "tests/play/app/play_gui_kit.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wtext.h"
#include "support/demo_data.h"
#include "support/temp_folder.h"

namespace {

using namespace gui_test;

class WorldEventLog : public EventHandler {
public:
    void onEvent(Event* event) { events.emplace_back(event->clone()); }
    std::vector<std::unique_ptr<Event>> events;
};

std::vector<std::string> listRows(WListBox* list) {
    std::vector<std::string> out;
    for (WListItem* item : list->items()) out.push_back(stdString(static_cast<WStdItem*>(item)->text()));
    return out;
}

// The GUI kit on a screen the item list fits, over the set (the kit's own
// interface data searched first).
class EditorWorldTest : public PlayKitTest {
protected:
    EditorWorldTest() { displaySize = Size{800, 600}; }
    void SetUp() override {
        gui_test::PlayKitTest::SetUp();
        ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet();
    }
    void TearDown() override {
        language = Language();
        gameData = GameData();
        gui_test::PlayKitTest::TearDown();
    }
    Callback sink() { return makeCallback(&log, &WorldEventLog::onEvent); }
    // Runs the window's button; the steps act on the modal dialog in the
    // loop's first frames, one a frame.
    void runDialog(WPickerWindow* window, std::vector<std::function<void(WPickerDialog*)>> steps) {
        for (auto& step : steps)
            app->then([this, step] {
                auto* dialog = dynamic_cast<WPickerDialog*>(manager->currentModal());
                ASSERT_NE(dialog, nullptr);
                step(dialog);
            });
        window->onButton(nullptr);
        app->clearQuit();
        flushEvents();
    }
    static void click(WWindow* w, int32_t dx = 5, int32_t dy = 5) {
        const Point p = w->getScreenPosition();
        postMouseMove(p.x + dx, p.y + dy);
        postMousePress(p.x + dx, p.y + dy);
        postMouseRelease(p.x + dx, p.y + dy);
    }

    WorldEventLog log;
};

using EditorMissionTest = EditorWorldTest;

// The first demo mission started with the six: the unit list holds each tag
// of its entities once, the location list "Anywhere" and its zones in order,
// and the player dialog clamps to its players and names them.
TEST_F(EditorMissionTest, PickersListTheStartedMissionsPlayersUnitsAndZones) {
    demo_data_test::MountedSet set({dataFolder().path()});
    data_tour::MissionStart run(*demo_data::missions::findMission("mission1"), data_tour::squadSix());
    ASSERT_TRUE(run.start());
    World& world = run.world;
    ASSERT_EQ(theWorld, &world);

    std::set<std::string> tags;
    for (size_t i = 1; i < world.entityTable.size(); ++i) {
        Entity* e = world.entityTable[i].entity;
        if (e && e != world.nullEntity && !e->deleted && !e->tagName.isEmpty()) tags.insert(stdString(e->tagName));
    }
    ASSERT_TRUE(tags.count(demo_data::missions::squadTag));
    ASSERT_GE(tags.size(), 2u);

    auto* unit = new WUnitSelectWindow(manager, Point{0, 0}, String("nobody carries this"), sink());
    std::string chosen;
    runDialog(unit, {[&](WPickerDialog* dialog) {
                         auto* d = static_cast<WNameListDialog*>(dialog);
                         const std::vector<std::string> rows = listRows(d->list());
                         EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()), tags);
                         EXPECT_EQ(rows.size(), tags.size());  // each once
                         // A unit no entity carries opens on row 0.
                         EXPECT_EQ(d->list()->selectedIndex(), 0);
                         EXPECT_EQ(stdString(d->value), rows[0]);
                         // The last row, clicked.
                         click(d->list()->items().back());
                     },
                     [&](WPickerDialog* dialog) {
                         auto* d = static_cast<WNameListDialog*>(dialog);
                         chosen = stdString(d->value);
                         EXPECT_EQ(chosen, listRows(d->list()).back());
                         d->onOk(nullptr);
                     }});
    EXPECT_TRUE(tags.count(chosen));
    EXPECT_EQ(stdString(unit->value()), chosen);
    EXPECT_EQ(stdString(unit->editBox()->getText()), chosen);
    // Opened again on its own value, that row is selected.
    runDialog(unit, {[&](WPickerDialog* dialog) {
        auto* d = static_cast<WNameListDialog*>(dialog);
        const int32_t row = d->list()->selectedIndex();
        ASSERT_GE(row, 0);
        EXPECT_EQ(listRows(d->list())[size_t(row)], chosen);
        d->onCancel(nullptr);
    }});

    ASSERT_FALSE(world.zones.empty());
    std::vector<std::string> locations{"Anywhere"};
    for (const Zone& z : world.zones) locations.push_back(stdString(z.name));
    auto* location = new WLocationWindow(manager, Point{0, 40}, String(locations.back().c_str()), sink());
    runDialog(location, {[&](WPickerDialog* dialog) {
                             auto* d = static_cast<WNameListDialog*>(dialog);
                             EXPECT_EQ(listRows(d->list()), locations);
                             EXPECT_EQ(d->list()->selectedIndex(), int32_t(locations.size()) - 1);
                             click(d->list()->items()[1]);
                         },
                         [&](WPickerDialog* dialog) { dialog->onOk(nullptr); }});
    EXPECT_EQ(stdString(location->value()), locations[1]);
    EXPECT_EQ(stdString(location->text()->text()), locations[1]);

    const int32_t players = int32_t(world.players.size());
    ASSERT_GE(players, 2);
    auto* player = new WPlayerSelectWindow(manager, Point{0, 80}, StreamPlayer{1, 1}, sink());
    runDialog(player, {[&](WPickerDialog* dialog) {
        auto* d = static_cast<WPlayerSelectDialog*>(dialog);
        EXPECT_TRUE(d->indexBox()->isVisible());
        EXPECT_EQ(stdString(d->nameText()->text()), stdString(world.players[1].name));
        TextChangedEvent typed(d->indexBox(), String("99"), 99, 99.0f, 0);
        d->onIndex(&typed);
        EXPECT_EQ(d->indexBox()->value(), players - 1);
        EXPECT_EQ(stdString(d->nameText()->text()), stdString(world.players.back().name));
        d->onOk(nullptr);
    }});
    EXPECT_EQ(player->value(), (StreamPlayer{1, uint8_t(players - 1)}));

    // Each Ok posted its kind's event from its window with the value.
    ASSERT_EQ(log.events.size(), 3u);
    auto* unitEvent = dynamic_cast<TextChangedEvent*>(log.events[0].get());
    ASSERT_NE(unitEvent, nullptr);
    EXPECT_EQ(unitEvent->window, unit);
    EXPECT_EQ(stdString(unitEvent->text), chosen);
    auto* locationEvent = dynamic_cast<TextChangedEvent*>(log.events[1].get());
    ASSERT_NE(locationEvent, nullptr);
    EXPECT_EQ(stdString(locationEvent->text), locations[1]);
    auto* playerEvent = dynamic_cast<PlayerChangedEvent*>(log.events[2].get());
    ASSERT_NE(playerEvent, nullptr);
    EXPECT_EQ(playerEvent->window, player);
    EXPECT_EQ(playerEvent->value.player, players - 1);
}

// The set's entity files, copied into a folder of the test's own searched
// before the set: three items and a door under "entities/mix/".
class ItemListTest : public EditorWorldTest {
protected:
    static constexpr const char* itemFiles[3] = {"ammo/9mm.ent", "items/FirstAidKit.ent", "chems/Stim.ent"};
    static constexpr const char* doorFile = "doors/WoodDoor.ent";

    void SetUp() override {
        EditorWorldTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* f : itemFiles) copy(f);
        copy(doorFile);
        set = std::make_unique<demo_data_test::MountedSet>(std::vector<std::string>{dataFolder().path(), mix.path()});
        gameData.load();
        world = std::make_unique<data_tour::SetWorld>();
    }
    void TearDown() override {
        world.reset();
        set.reset();
        EditorWorldTest::TearDown();
    }
    void copy(const char* file) {
        const std::string name(file);
        mix.write("entities/mix/" + name.substr(name.find('/') + 1),
                  demo_data_test::readText(demo_data_test::coreFolder() + "/entities/" + name));
    }
    // Live entities in the World's table, the null entity excepted.
    size_t liveCount() {
        World& w = world->world();
        w.flushDeletes();
        size_t n = 0;
        for (size_t i = 1; i < w.entityTable.size(); ++i) {
            Entity* e = w.entityTable[i].entity;
            if (e && e != w.nullEntity && !e->deleted) ++n;
        }
        return n;
    }
    // What the item list should read from a file: its path with the loaded
    // entity's count and non-lootable count.
    StreamChoice entryOf(const std::string& path) {
        Entity* e = data_tour::liveIn(world->world(), EntityRegistry::loadEntityFile(String(path.c_str())));
        EXPECT_NE(e, nullptr) << path;
        if (!e) return {};
        StreamChoice c{String(path.c_str()), e->quantity(), e->nlCount()};
        e->destroy();
        world->world().flushDeletes();
        return c;
    }

    TempFolder mix{"zem-item-list"};
    std::unique_ptr<demo_data_test::MountedSet> set;
    std::unique_ptr<data_tour::SetWorld> world;
};

TEST_F(ItemListTest, AnItemsFileAddsItsCountsADoorsNothingAndNeitherStaysInTheWorld) {
    const StreamChoice ammo = entryOf("entities/ammo/9mm.ent");
    EXPECT_GT(ammo.first, 1);  // a stack, so the count is read, not assumed
    const size_t live = liveCount();
    auto* w = new WInventoryWindow(manager, Point{0, 0}, 220, {}, sink());
    EXPECT_TRUE(w->addEntityFile(String("entities/ammo/9mm.ent")));
    EXPECT_TRUE(w->addEntityFile(String("entities/mix/WoodDoor.ent")));
    EXPECT_EQ(liveCount(), live);
    ASSERT_EQ(w->items().size(), 1u);
    EXPECT_EQ(w->items()[0], ammo);
    flushEvents();
    EXPECT_EQ(log.events.size(), 1u);
}

// The tool bar's item list field: "add" clicked, the chooser walked into
// "mix", a file chosen and "Dir" clicked: the three items of the folder are
// added in listed order, the door is not, and the tool bar posts the list.
TEST_F(ItemListTest, DirOverAFolderAddsItsItemsInOrderThroughClicks) {
    std::vector<StreamChoice> expected;
    for (const char* f : {"entities/mix/9mm.ent", "entities/mix/FirstAidKit.ent", "entities/mix/Stim.ent"})
        expected.push_back(entryOf(f));
    const size_t live = liveCount();
    EntityStreamField field;
    field.type = RecordItemList;
    field.name = String("Items");
    auto* bar = new WToolBar(manager, Rect{0, 0, 400, 600}, sink(), false);
    bar->setFields({field}, false);
    auto* items = dynamic_cast<WInventoryWindow*>(bar->fields()[0].widget);
    ASSERT_NE(items, nullptr);
    WButton* add = nullptr;
    for (WWindow* c = items->firstChild(); c && !add; c = c->nextSibling())
        if (auto* b = dynamic_cast<WButton*>(c); b && b->rect().left == 10) add = b;
    ASSERT_NE(add, nullptr);
    manager->invalidate();
    frame();

    std::vector<std::string> rowsInMix;
    bool sawDialog = false;
    app->then([&] { click(add); });
    // The chooser's loop: into "mix", a file of it chosen, "Dir".
    app->then([&] {
        auto* d = dynamic_cast<WFolderBrowserDialog*>(manager->currentModal());
        ASSERT_NE(d, nullptr);
        sawDialog = true;
        const std::vector<String> rows = d->rowTexts();
        const auto at = std::find(rows.begin(), rows.end(), String("mix"));
        ASSERT_NE(at, rows.end());
        d->listBox()->selectIndex(int32_t(at - rows.begin()), false);
        d->onActivate(nullptr);
        for (const String& r : d->rowTexts()) rowsInMix.push_back(stdString(r));
        d->listBox()->selectIndex(0, false);
        d->onSelect(nullptr);
    });
    app->then([&] {
        auto* d = dynamic_cast<WFolderBrowserDialog*>(manager->currentModal());
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->dirButton(), nullptr);
        click(d->dirButton());
    });
    app->idle(4);
    app->runScript();
    flushEvents();
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(rowsInMix, (std::vector<std::string>{"9mm", "FirstAidKit", "Stim", "WoodDoor"}));
    EXPECT_EQ(items->items(), expected);
    EXPECT_EQ(listRows(items->listBox()).size(), 3u);
    EXPECT_EQ(liveCount(), live);
    // One change a file, each through the tool bar at the field's ordinal;
    // delivered after the batch, each holds the whole list.
    ASSERT_EQ(log.events.size(), 3u);
    for (const auto& event : log.events) {
        auto* e = dynamic_cast<ToolBarParamChangedEvent*>(event.get());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->index, 0);
        EXPECT_EQ(e->field.items, expected);
    }
    EXPECT_EQ(bar->fields()[0].items, expected);
}

}  // namespace
