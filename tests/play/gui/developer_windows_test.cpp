// The developer windows of play over a real window of play: the entity
// list (row texts, filters, the scroll position, centring through a row's
// handle, the per-frame rebuild), the log window (the history, the current
// window, closing), the squad roster (the six slots, portraits, the cancel
// buttons, the pictures' sizes) and the three F12 keys that open them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/wentity_list.h"
#include "play/widgets/wmisc_gui.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wlog.h"
#include "play/gui/wsquad_window.h"
#include "play/gui/wtext_box.h"
#include "morvane/event/key_codes.h"
#include "morvane/font/font.h"
#include "morvane/gui/wbackground.h"
#include "morvane/style/style_manager.h"
#include "root_kit.h"
#include "tools/gui_data.h"

namespace {

using gui_test::stdString;

constexpr uint16_t modShift = 0x1, modCtrl = 0x8, modAlt = 0x40;

// The root's children of the class.
template <class T>
int32_t countChildren(WWindow* root) {
    int32_t n = 0;
    for (WWindow* c = root->firstChild(); c; c = c->nextSibling()) n += dynamic_cast<T*>(c) != nullptr;
    return n;
}

class DeveloperWindows : public root_test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        savedHistory_ = WLog::messageHistory();
        WLog::messageHistory().clear();
        open();
        // The names the entity list shows for the display names the tests
        // give.
        for (const auto& [key, name] : {std::pair{"d1", "Steel door"}, std::pair{"c2", "Crate"}, std::pair{"l", "Lamp"},
                                        std::pair{"b", "Box"}})
            language.itemText.insert(String("name_") + key, String(name));
    }
    void TearDown() override {
        WLog::messageHistory() = savedHistory_;
        RootTest::TearDown();
    }

    // A plain entity in the World; bound to the map at (x, z) when asked.
    Entity* entity(const char* name, const char* displayName, const char* tag, bool bound, float x = 20.0f,
                   float z = 24.0f) {
        Entity* e = Entity::constructInWorld();
        EXPECT_NE(e, nullptr);
        if (!e) return nullptr;
        e->name = name;
        e->displayName = displayName;
        e->tagName = tag;
        if (bound) {
            e->position = Vec3(x, 1.0f, z);
            e->updateMapBounds();
            EXPECT_TRUE(e->isRegistered());
        }
        return e;
    }
    static std::vector<std::string> rows(const WEntityList* list) {
        std::vector<std::string> out;
        for (WListItem* item : list->list()->items())
            if (auto* row = dynamic_cast<WStdItem*>(item)) out.push_back(stdString(row->text()));
        return out;
    }
    // The rows, their entity table indices in front, of the entities given.
    static std::string row(const Entity* e, const std::string& text) {
        return std::to_string(e->selfHandle.index) + ". " + text;
    }
    Vec3 camera() const { return world->map.projection.origin; }
    // A double click on the row, as the window manager delivers it.
    void doubleClick(WListItem* item) {
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->parent(), item->owner()) << "the row is not on screen";
        const Point at = item->getScreenPosition();
        gui_test::postMouseDouble(at.x + 5, at.y + item->height() / 2);
        flush();
    }
    void clickWindow(WWindow* w) {
        const Point at = w->getScreenPosition();
        click(at.x + w->width() / 2, at.y + w->height() / 2);
    }
    template <class T>
    int32_t childrenOf() const {
        return countChildren<T>(root);
    }

private:
    std::vector<String> savedHistory_;
};

// ---------------------------------------------------------------- entity list

TEST(EntityListRows, TextIsBuiltInSteps) {
    struct Case {
        int32_t index;
        const char* name;
        bool bound;
        const char* tag;
        const char* expected;
    };
    const Case cases[] = {
        {12, "Steel door", true, "gate", "12. <<< Steel door >>> \"gate\""},
        {5, "Crate", false, "", "5. Crate"},
        {7, "Lamp", true, "", "7. <<< Lamp >>>"},
        {300, "Box", false, "stash", "300. Box \"stash\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(stdString(WEntityList::rowText(c.index, String(c.name), c.bound, String(c.tag))), c.expected);
    }
}

// The names the player knows: a character's or an item's text by its
// display name, as the map view's name line shows it; without one, the
// kind in words. Never the internal name ("No Name", "Unnamed Weapon"), the
// display name itself ("zemSniper") or the class ("BaseAI").
TEST_F(DeveloperWindows, EntityListNamesEntitiesAsThePlayerKnowsThem) {
    language.itemText.insert(String("name_storeKey"), String("Gate Key"));
    language.characterText.insert(String("name_zemSniper"), String("Arlo Finch"));
    Entity* sniper = play->actor(1, 10.0f, 0.0f);
    ASSERT_NE(sniper, nullptr);
    sniper->displayName = "zemSniper";
    Entity* key = entity("Unnamed Collectable", "storeKey", "gate", false);
    Entity* unknown = entity("No Name", "notInTheTables", "", false);
    struct Case {
        Entity* entity;
        const char* className;
        const char* shown;
    };
    const Case cases[] = {
        {sniper, nullptr, "Arlo Finch"},     {key, nullptr, "Gate Key"},       {unknown, "SpawnPoint", "Spawn point"},
        {unknown, "BaseAI", "Brain"},        {unknown, "Entity", "Entity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        if (c.className) c.entity->className = c.className;
        EXPECT_EQ(stdString(WEntityList::shownName(*c.entity)), c.shown);
    }
    language.characterText.clear();
}

TEST_F(DeveloperWindows, EntityListFiltersTheLiveEntitiesInTheWorldsOrder) {
    Entity* door = entity("Door", "d1", "gate", true);
    Entity* crate = entity("Crate", "c2", "", false);
    Entity* lamp = entity("Lamp", "l", "", true);
    Entity* box = entity("Box", "b", "stash", false);
    auto* list = new WEntityList(root, root->mapView());
    EXPECT_EQ(list->rect(), (Rect{0, 0, 380, 550}));
    EXPECT_EQ(stdString(list->title()), "Entity List");
    EXPECT_EQ(list->filter(), WEntityList::tagged);
    // Filled at construction: the tagged ones only.
    const std::vector<std::string> tagged{row(door, "<<< Steel door >>> \"gate\""), row(box, "Box \"stash\"")};
    EXPECT_EQ(rows(list), tagged);
    EXPECT_TRUE(list->filterBox(WEntityList::tagged)->isChecked());

    clickWindow(list->filterBox(WEntityList::bound));
    EXPECT_EQ(list->filter(), WEntityList::bound);
    EXPECT_FALSE(list->filterBox(WEntityList::tagged)->isChecked());
    EXPECT_TRUE(list->filterBox(WEntityList::bound)->isChecked());
    const std::vector<std::string> bound{row(door, "<<< Steel door >>> \"gate\""), row(lamp, "<<< Lamp >>>")};
    EXPECT_EQ(rows(list), bound);

    clickWindow(list->filterBox(WEntityList::all));
    EXPECT_EQ(list->filter(), WEntityList::all);
    // Every live entity in slot order: the actors and controllers the
    // World holds besides ours are listed too.
    std::vector<EntityHandle> live;
    world->collectLiveEntities(live);
    ASSERT_EQ(list->list()->items().size(), live.size());
    std::vector<std::string> mine;
    for (size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(WEntityList::rowEntity(list->list()->items()[i]), live[i]);
        for (Entity* e : {door, crate, lamp, box})
            if (live[i] == e->selfHandle) mine.push_back(rows(list)[i]);
    }
    EXPECT_EQ(mine, (std::vector<std::string>{row(door, "<<< Steel door >>> \"gate\""), row(crate, "Crate"),
                                              row(lamp, "<<< Lamp >>>"), row(box, "Box \"stash\"")}));
    // Clicking the checked box changes nothing.
    clickWindow(list->filterBox(WEntityList::all));
    EXPECT_TRUE(list->filterBox(WEntityList::all)->isChecked());
}

TEST_F(DeveloperWindows, SwitchingFiltersKeepsTheScrollPositionAsFarAsTheNewListAllows) {
    for (int32_t i = 0; i < 60; ++i) entity("Post", std::to_string(i).c_str(), i < 50 ? "t" : "", i % 2 == 0);
    auto* list = new WEntityList(root, root->mapView());
    WListBox* box = list->list();
    ASSERT_TRUE(box->canScroll());
    box->setScrollPosition(200);
    ASSERT_EQ(box->scrollPosition(), 200);
    struct Case {
        int32_t filter;
        bool clamped;
    };
    // From Tagged (50 rows) or All (60), All and Tagged keep 200; Bound
    // (30 rows) cannot scroll as far.
    for (const Case& c :
         {Case{WEntityList::all, false}, Case{WEntityList::bound, true}, Case{WEntityList::tagged, false}}) {
        SCOPED_TRACE(c.filter);
        if (c.filter != WEntityList::all) clickWindow(list->filterBox(WEntityList::all));
        box->setScrollPosition(200);
        ASSERT_EQ(box->scrollPosition(), 200);
        clickWindow(list->filterBox(c.filter));
        ASSERT_EQ(list->filter(), c.filter);
        if (c.clamped) {
            EXPECT_LT(box->scrollPosition(), 200);
            // As far as the list allows: the bottom row shows whole.
            box->setScrollPosition(100000);
            const int32_t bottom = box->scrollPosition();
            clickWindow(list->filterBox(WEntityList::all));
            box->setScrollPosition(200);
            clickWindow(list->filterBox(c.filter));
            EXPECT_EQ(box->scrollPosition(), bottom);
        } else {
            EXPECT_EQ(box->scrollPosition(), 200);
        }
    }
}

TEST_F(DeveloperWindows, DoubleClickCentresOnABoundRowsEntityAndOnlyThroughItsHandle) {
    root->mapView()->setCamera(Vec3{0.0f, 0.0f, 0.0f});
    Entity* door = entity("Door", "d1", "gate", true, 20.0f, 24.0f);
    Entity* crate = entity("Crate", "c2", "lost", false);
    ASSERT_NE(crate, nullptr);
    auto* list = new WEntityList(root, root->mapView());
    ASSERT_EQ(list->list()->items().size(), 2u);
    WListItem* doorRow = list->list()->items()[0];
    WListItem* crateRow = list->list()->items()[1];
    ASSERT_EQ(WEntityList::rowEntity(doorRow), door->selfHandle);

    doubleClick(crateRow);
    EXPECT_EQ(camera(), (Vec3{0.0f, 0.0f, 0.0f}));
    doubleClick(doorRow);
    EXPECT_EQ(camera().x, 20.0f);
    EXPECT_EQ(camera().z, 24.0f);

    // The door goes and a new bound entity takes its slot: the old row
    // names the old handle and moves nothing.
    root->mapView()->setCamera(Vec3{0.0f, 0.0f, 0.0f});
    const EntityHandle old = door->selfHandle;
    door->destroy();
    world->flushDeletes();
    Entity* heir = entity("Heir", "h", "gate", true, -30.0f, -20.0f);
    ASSERT_EQ(heir->selfHandle.index, old.index);
    ASSERT_NE(heir->selfHandle, old);
    list->centre(old);
    EXPECT_EQ(camera(), (Vec3{0.0f, 0.0f, 0.0f}));
    doubleClick(doorRow);
    EXPECT_EQ(camera(), (Vec3{0.0f, 0.0f, 0.0f}));
    // The rebuilt list names the new one, which centres.
    gui_test::clockMs() += 5;
    list->onTick();
    ASSERT_EQ(list->list()->items().size(), 2u);
    doubleClick(list->list()->items()[0]);
    EXPECT_EQ(camera().x, -30.0f);
    EXPECT_EQ(camera().z, -20.0f);
}

TEST_F(DeveloperWindows, TheListIsRebuiltOnFramesOnWhichTheClockMovedWhileShown) {
    Entity* door = entity("Door", "d1", "gate", true);
    auto* list = new WEntityList(root, root->mapView());
    const std::vector<WListItem*> first = list->list()->items();
    ASSERT_EQ(first.size(), 1u);
    // The clock has not moved: nothing is rebuilt.
    list->onTick();
    EXPECT_EQ(list->list()->items(), first);
    door->tagName = "moved";
    frame();
    ASSERT_EQ(list->list()->items().size(), 1u);
    EXPECT_NE(list->list()->items()[0], first[0]);
    EXPECT_EQ(rows(list)[0], row(door, "<<< Steel door >>> \"moved\""));
    EXPECT_EQ(list->lastRefreshMs(), getTimeMs());
    // Hidden, it rebuilds nothing.
    list->hide();
    const std::vector<WListItem*> shown = list->list()->items();
    frame();
    EXPECT_EQ(list->list()->items(), shown);
}

TEST_F(DeveloperWindows, EntityListChildrenFrameAndOk) {
    auto* list = new WEntityList(root, root->mapView());
    const int32_t W = WEntityList::dialogWidth;
    EXPECT_EQ(list->rect(), (Rect{0, 0, W, 550}));
    EXPECT_EQ(list->okButton()->rect(), (Rect{W - 110, 520, W - 10, 540}));
    EXPECT_EQ(stdString(list->okButton()->caption()), "Ok");
    EXPECT_EQ(list->filterGroup()->rect(), (Rect{10, 30, W - 10, 60}));
    const char* labels[3] = {"All", "Bound", "Tagged"};
    for (int32_t m = 0; m < 3; ++m) {
        SCOPED_TRACE(labels[m]);
        EXPECT_EQ(list->filterBox(m)->parent(), list->filterGroup());
        const Rect places[3] = {Rect{0, 0, 60, 20}, Rect{60, 0, 140, 20}, Rect{140, 0, 230, 20}};
        EXPECT_EQ(list->filterBox(m)->rect(), places[m]);
        WText* caption = list->filterBox(m)->label();
        EXPECT_EQ(stdString(caption->text()), labels[m]);
        // The caption whole, right of the tick (drawn up to x = 15).
        EXPECT_GE(caption->rect().left, 16);
        Size size{0, 0};
        ASSERT_NE(caption->textFont(), nullptr);
        caption->textFont()->textSize(&size, caption->text());
        EXPECT_LE(size.width, caption->rect().width());
    }
    EXPECT_EQ(list->list()->rect(), (Rect{10, 60, W - 10, 510}));

    // The frame: the style's field frame around the list grown by 2, over
    // the dialog's panel (its top edge lies under the filter group).
    RefPtr<MemoryDisplay> drawn = root_test::drawnWhole(root, Rect{0, 0, 800, 600});
    RefPtr<MemoryDisplay> expected(new MemoryDisplay(800, 600));
    {
        RectList all;
        all.add(Rect{0, 0, 800, 600});
        DrawContext dc(expected->screenImage(), all, Point{0, 0});
        list->WDialog::draw(dc);
        list->style()->drawField(dc, Rect{8, 58, W - 8, 512}, false);
    }
    PixelAccess a(drawn->screenImage()), b(expected->screenImage());
    int32_t differ = 0;
    for (const Point& p :
         {Point{8, 300}, Point{9, 300}, Point{W - 9, 300}, Point{150, 510}, Point{150, 511}, Point{8, 511}})
        differ += drawn->screenImage()->pixelAt(p) != expected->screenImage()->pixelAt(p);
    EXPECT_EQ(differ, 0);
    // And the frame is not the panel.
    EXPECT_NE(drawn->screenImage()->pixelAt(Point{8, 300}), drawn->screenImage()->pixelAt(Point{5, 300}));

    clickWindow(list->okButton());
    EXPECT_EQ(list->closeCode(), closeCancel);
    EXPECT_NE(root->lastChild(), list);
}

// ---------------------------------------------------------------- log window

TEST_F(DeveloperWindows, LogWindowShowsTheHistoryThenEveryNewLine) {
    WLog::addLine(String("one\n"));
    WLog::addLine(String("two\n"));
    auto* log = new WLog(root);
    EXPECT_EQ(log->rect(), (Rect{0, 0, 800, 200}));
    EXPECT_EQ(stdString(log->title()), "Log");
    EXPECT_EQ(log->textBox()->rect(), (Rect{5, 30, 795, 195}));
    EXPECT_EQ(log->closeButton()->rect(), (Rect{775, 5, 795, 25}));
    EXPECT_EQ(stdString(log->closeButton()->caption()), "X");
    EXPECT_EQ(WLog::currentTextBox(), log->textBox());
    auto lines = [](WLog* l) {
        std::vector<std::string> out;
        for (const String& s : l->textBox()->lines()) out.push_back(stdString(s));
        return out;
    };
    EXPECT_EQ(lines(log), (std::vector<std::string>{"one\n", "two\n"}));
    WLog::addLine(String("three\n"));
    EXPECT_EQ(lines(log), (std::vector<std::string>{"one\n", "two\n", "three\n"}));

    // A second one closes the first with 16; new lines reach the second only.
    auto* second = new WLog(root);
    EXPECT_EQ(log->closeCode(), closeCancel);
    EXPECT_EQ(WLog::currentTextBox(), second->textBox());
    WLog::addLine(String("four\n"));
    EXPECT_EQ(lines(log).size(), 3u);
    EXPECT_EQ(lines(second), (std::vector<std::string>{"one\n", "two\n", "three\n", "four\n"}));
    frame();  // the first is deleted; the pointer still names the second
    EXPECT_EQ(WLog::currentTextBox(), second->textBox());

    // "X" closes with 0x4; the history keeps growing, and once the window is
    // gone a line reaches the history alone.
    clickWindow(second->closeButton());
    EXPECT_EQ(second->closeCode(), closeOk);
    frame();
    EXPECT_EQ(WLog::currentTextBox(), nullptr);
    WLog::addLine(String("five\n"));
    ASSERT_EQ(WLog::messageHistory().size(), 5u);
    EXPECT_EQ(stdString(WLog::messageHistory().back()), "five\n");
}

// ---------------------------------------------------------------- roster

class RosterTest : public DeveloperWindows {
protected:
    void SetUp() override {
        DeveloperWindows::SetUp();
        folder_ = play->kit->data.folder.path();
        language.guiText.insert(String("editor100"), String("Close"));
        language.guiText.insert(String("editor102"), String("Cancel"));
    }
    // A picture of that size under the name in the World's folder, which
    // is on the search path after the GUI data.
    void picture(const std::string& file, int32_t w, int32_t h) {
        gui_data::Artwork a = gui_data::portraitArtwork(file, "x", w, h);
        game_widget_test::writeArtwork(folder_, a);
    }
    Actor* memberNamed(const char* displayName, float x) {
        Actor* a = play->actor(1, x, 0.0f);
        EXPECT_NE(a, nullptr);
        if (a) a->displayName = displayName;
        return a;
    }
    Player* local() { return root->mapView()->getPlayer(); }

    std::string folder_;
};

TEST_F(RosterTest, SixSlotsWithPortraitsNamesAndButtons) {
    picture("gui/character/character pictures/Ann.zar", 86, 112);
    picture("gui/character/character pictures/Cid.zar", 86, 112);
    // Where a name that climbs out of the portrait folder would lead.
    picture("escape.zar", 86, 112);
    memberNamed("Ann", 0.0f);
    memberNamed("", 4.0f);
    memberNamed("../../../escape", 8.0f);
    memberNamed("Cid", 12.0f);
    memberNamed("Bartholomew Quillfeather-Ashgrove", 16.0f);
    ASSERT_NE(local(), nullptr);
    ASSERT_EQ(local()->memberCount(), 5);
    auto* roster = new WSquadWindow(root, 0, local(), 1);
    ASSERT_EQ(roster->width(), 200);
    struct Case {
        const char* name;
        bool portrait;
        bool cut = false;  // shown as its start and "..."
    };
    const Case cases[6] = {{"Ann", true},
                           {"Not Loaded", false},
                           {"../../../escape", false},
                           {"Cid", true},
                           {"Bartholomew Quillfeather-Ashgrove", false, true},
                           {"Not Loaded", false}};
    for (int32_t a = 0; a < 6; ++a) {
        SCOPED_TRACE(a);
        // The two columns from the roster's left edge, inside its width.
        const int32_t v = (a % 2) * 100, x = v, top = (a / 2) * 130 + 36;
        WAnimation* face = roster->portrait(a);
        if (cases[a].portrait) {
            EXPECT_EQ(face->rect(), (Rect{x, top, v + 86, top + 112}));
            EXPECT_TRUE(face->isVisible());
            EXPECT_NE(face->image(), nullptr);
        } else {
            EXPECT_EQ(face->rect(), (Rect{x, top, v + 100, top + 130}));
            EXPECT_FALSE(face->isVisible());
            EXPECT_EQ(face->image(), nullptr);
        }
        WZEMButton* name = roster->nameButton(a);
        EXPECT_EQ(name->rect(), (Rect{x, top + 114, v + 88, top + 129}));
        const std::string text = stdString(name->label()->text());
        if (cases[a].cut) {
            ASSERT_GT(text.size(), 8u);
            EXPECT_EQ(text.substr(text.size() - 3), "...");
            EXPECT_EQ(std::string(cases[a].name).rfind(text.substr(0, text.size() - 3), 0), 0u) << text;
        } else {
            EXPECT_EQ(text, cases[a].name);
        }
        // The name whole inside its button, in the lite font.
        EXPECT_EQ(name->label()->rect(), (Rect{0, 0, 88, 15}));
        Size shown{0, 0};
        style->liteFont->textSize(&shown, name->label()->text());
        EXPECT_LE(shown.width, 88);
        EXPECT_LE(style->liteFont->height(), 15);
        // The caption-less button, which does nothing, is not shown: in its
        // place it lay over the next row's portrait.
        EXPECT_EQ(roster->textButton(a)->id, a);
        EXPECT_TRUE(roster->textButton(a)->caption().isEmpty());
        EXPECT_FALSE(roster->textButton(a)->isVisible());
    }
    // Nothing shown lies over anything else shown.
    std::vector<WWindow*> shown;
    for (WWindow* c = roster->firstChild(); c; c = c->nextSibling())
        if (c->isVisible()) shown.push_back(c);
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Rect& a = shown[i]->rect();
            const Rect& b = shown[j]->rect();
            EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                << a.left << "," << a.top << " " << b.left << "," << b.top;
        }
    // The row buttons do nothing.
    receivedRecords();
    for (int32_t a = 0; a < 6; ++a) clickWindow(roster->nameButton(a));
    frame();
    EXPECT_EQ(roster->closeCode(), 0);
    EXPECT_EQ(roster->parent(), root);
    EXPECT_TRUE(receivedRecords().empty());
}

TEST_F(RosterTest, CancelButtonsCloseTheRosterAndLeaveTheSelectionWindow) {
    for (int32_t which : {0, 1}) {
        SCOPED_TRACE(which);
        auto* roster = new WSquadWindow(root, 0, local(), 0);
        WSquadSelectionWindow* selection = roster->selectionWindow();
        ASSERT_NE(selection, nullptr);
        EXPECT_EQ(selection->parent(), root);
        // Inside the roster's 200 pixels and clear of the slots, so that a
        // click reaches them.
        const Rect places[2] = {Rect{10, 3, 90, 33}, Rect{105, 3, 185, 33}};
        WButton* cancel = roster->cancelButton(which);
        EXPECT_EQ(cancel->rect(), places[which]);
        EXPECT_FALSE(cancel->isFramed());
        EXPECT_EQ(cancel->justification(), 0);
        EXPECT_EQ(cancel->captionFont(), style->largeFont);
        EXPECT_EQ(cancel->captionColor(), style->buttonYellow);
        EXPECT_EQ(stdString(cancel->caption()), which ? "Cancel" : "Close");
        clickWindow(cancel);
        EXPECT_EQ(roster->closeCode(), closeCancel);
        frame();
        EXPECT_EQ(selection->parent(), root);
        delete selection;
    }
    // With the with-selection flag 1 no selection window is made.
    new WSquadWindow(root, 0, local(), 1);
    EXPECT_EQ(childrenOf<WSquadSelectionWindow>(), 0);
}

TEST_F(RosterTest, BothWindowsTakeTheirPicturesSizesOnce) {
    picture("gui/squad.png", 180, 400);
    picture("gui/squad_selection.png", 500, 300);
    auto* roster = new WSquadWindow(root, 0, local(), 0);
    EXPECT_EQ(roster->rect(), (Rect{600, 0, 780, 400}));
    WSquadSelectionWindow* selection = roster->selectionWindow();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->rect(), (Rect{0, 0, 500, 300}));
    // A later draw leaves the size alone.
    selection->resize(Size{40, 30});
    frame();
    root_test::drawnWhole(root, Rect{0, 0, 800, 600});
    EXPECT_EQ(selection->rect(), (Rect{0, 0, 40, 30}));
    // Without the pictures, the rectangles of construction stay.
    imageFormatManager.cache().clear();
    std::filesystem::remove(folder_ + "/gui/squad.png");
    std::filesystem::remove(folder_ + "/gui/squad_selection.png");
    auto* bare = new WSquadWindow(root, 0, local(), 0);
    EXPECT_EQ(bare->rect(), (Rect{600, 0, 800, 472}));
    EXPECT_EQ(bare->selectionWindow()->rect(), (Rect{0, 0, 600, 472}));
}

TEST_F(RosterTest, TheKeyAfterAClosedRosterKeepsOneSelectionWindow) {
    const uint16_t keys = modCtrl | modShift | modAlt;
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(root->onKeyRelease(key::f12, 0, keys));
        ASSERT_EQ(childrenOf<WSquadWindow>(), 1);
        EXPECT_EQ(childrenOf<WSquadSelectionWindow>(), 1);
        WSquadWindow* roster = nullptr;
        for (WWindow* w = root->firstChild(); w; w = w->nextSibling())
            if (auto* r = dynamic_cast<WSquadWindow*>(w)) roster = r;
        ASSERT_NE(roster, nullptr);
        roster->close(closeCancel);
        frame();
        EXPECT_EQ(childrenOf<WSquadWindow>(), 0);
        EXPECT_EQ(childrenOf<WSquadSelectionWindow>(), 1);
    }
}

// ---------------------------------------------------------------- keys

TEST_F(DeveloperWindows, F12KeysOpenEachWindowOnReleaseOnceAndBringItToTheFront) {
    struct Case {
        uint16_t modifiers;
        const char* what;
        int32_t (*count)(WWindow*);
    };
    const Case cases[] = {
        {0, "entity list", countChildren<WEntityList>},
        {modShift | modAlt, "log window", countChildren<WLog>},
        {modCtrl | modShift | modAlt, "roster", countChildren<WSquadWindow>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(root->onKeyPress(key::f12, 0, c.modifiers));
        EXPECT_EQ(c.count(root), 0);
        EXPECT_TRUE(root->onKeyRelease(key::f12, 0, c.modifiers));
        ASSERT_EQ(c.count(root), 1);
        WWindow* opened = root->lastChild();
        if (c.modifiers == (modCtrl | modShift | modAlt)) {
            // The roster comes with its selection window, made after it.
            EXPECT_NE(dynamic_cast<WSquadSelectionWindow*>(opened), nullptr);
            opened = opened->prevSibling();
            EXPECT_EQ(static_cast<WSquadWindow*>(opened)->mode(), 0);
        }
        if (auto* list = dynamic_cast<WEntityList*>(opened)) {
            EXPECT_EQ(list->mapView(), root->mapView());
        }
        new WWindow(root, Rect{0, 0, 10, 10});
        EXPECT_TRUE(root->onKeyRelease(key::f12, 0, c.modifiers));
        EXPECT_EQ(c.count(root), 1);
        EXPECT_EQ(root->lastChild(), opened);
    }
    // The editor's combinations open none of them.
    for (uint16_t m : {modCtrl, modShift, modAlt, uint16_t(modCtrl | modShift)}) {
        SCOPED_TRACE(m);
        root->onKeyRelease(key::f12, 0, m);
        EXPECT_EQ(childrenOf<WEntityList>(), 1);
        EXPECT_EQ(childrenOf<WLog>(), 1);
        EXPECT_EQ(childrenOf<WSquadWindow>(), 1);
    }
}

}  // namespace
