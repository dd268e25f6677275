// The window of play over the play kit: the generated map, registry-made
// actors, the memory display, the kit's clock and the Client whose records
// the tests read back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "front/menu_state.h"
#include "play/widgets/wmisc_gui.h"
#include "play/gui/wend_combat.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wiibase.h"
#include "play/gui/wspeech.h"
#include "play/gui/wtext_box.h"
#include "tests/model/net/net_test_kit.h"
#include "map_view_kit.h"
#include "root_kit.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wstd_dialogs.h"
#include "model/script/interface_events.h"
#include "model/script/script_window.h"
#include "play/app/std_app.h"
#include "platform/sound/sound_library.h"
#include "support/deviceless_sound.h"
#include "support/temp_folder.h"
#include "tools/sound/sound_fixtures.h"
#include "tools/movie/movie_fixtures.h"
#include "play/gui/wmovie_window.h"

namespace {

// A dialog of a chosen size that writes down its closing.
class SizedDialog : public WWindow {
public:
    SizedDialog(WWindow* parent, const char* name, int32_t w, int32_t h, std::vector<std::string>* log)
        : WWindow(parent, Rect{0, 0, w, h}), name_(name), log_(log) {}
    void onClose() override {
        if (log_) log_->push_back(name_ + " " + std::to_string(closeCode()));
    }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

using root_test::RootTest;

class RootTest1024 : public RootTest {
protected:
    RootTest1024() { displaySize = Size{1024, 768}; }
};

// ---------------------------------------------------------------- construction

struct SizeCase {
    int32_t w, h;
};

class RootConstruction : public RootTest, public ::testing::WithParamInterface<SizeCase> {
protected:
    RootConstruction() { displaySize = Size{GetParam().w, GetParam().h}; }
};

TEST_P(RootConstruction, PlacesItsPartsAndTakesTheGame) {
    const int32_t W = GetParam().w, H = GetParam().h;
    Actor* a = member(0.0f, 0.0f);
    ASSERT_TRUE(a);
    world->players[1].startPosition = Vec3{24.0f, 0.0f, 16.0f};
    open();
    EXPECT_EQ(WGameMain::current(), root);
    EXPECT_EQ(world->handler, static_cast<WorldHandler*>(root));
    EXPECT_EQ(root->rect(), (Rect{0, 0, W, H}));
    EXPECT_EQ(root->mapView()->rect(), (Rect{0, 0, W, H - 128}));
    EXPECT_EQ(root->gameBar()->rect(), (Rect{0, H - 128, W, H}));
    EXPECT_EQ(root->gameBar()->pictureLeft(), (W - 800) / 2);
    EXPECT_EQ(root->messageDisplay()->parent(), root->mapView());
    EXPECT_EQ(root->messageDisplay()->rect(), (Rect{0, 0, W, 155}));
    EXPECT_FALSE(root->messageDisplay()->isVisible());
    EXPECT_EQ(root->fpsBox()->rect().left, 0);
    EXPECT_EQ(root->fpsBox()->rect().bottom, H);
    EXPECT_FALSE(root->fpsBox()->isVisible());
    EXPECT_EQ(root->endCombat()->parent(), root->mapView());
    EXPECT_EQ(root->mode(), 0);
    EXPECT_EQ(manager->focusChild(), root);
    // The camera at the player's start position.
    const Vec3 o = world->map.projection.origin;
    EXPECT_TRUE(std::fabs(o.x - 24.0f) < 1e-3f && std::fabs(o.z - 16.0f) < 1e-3f)
        << world->map.projection.origin.x << " " << world->map.projection.origin.z;
    // The starting mode goes out as a record.
    EXPECT_EQ(interfaceRecords(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0}}));
    // The lockout of the first 100 ms.
    root->quickSave();
    EXPECT_FALSE(std::filesystem::exists(savePath()));
    delete root;
    EXPECT_EQ(WGameMain::current(), nullptr);
    EXPECT_EQ(world->handler, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RootConstruction, ::testing::Values(SizeCase{800, 600}, SizeCase{1024, 768}),
                         [](const auto& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

TEST_F(RootTest, TheDestructorLeavesAnotherHandlerAlone) {
    open();
    WorldHandler other;
    world->handler = &other;
    delete root;
    EXPECT_EQ(world->handler, &other);
    world->handler = nullptr;
}

TEST_F(RootTest, BriefingsOpenTheWristComputerAtTheStart) {
    world->addSpeechList(String("Briefing"), String("Go north."));
    open();
    EXPECT_EQ(root->mode(), WGameMain::vizpadMode);
    EXPECT_EQ(interfaceRecords(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 9}}));
}

TEST_F(RootTest, AWorldGoneBeforeTheWindowIsNotTouched) {
    open();
    root->setMode(WGameMain::pauseMode);
    endWorld();
    root->setMode(WGameMain::noDialog);
    root->onTick();
    delete root;
    EXPECT_EQ(WGameMain::current(), nullptr);
}

// ---------------------------------------------------------------- modes

TEST_F(RootTest, MapScrollIsAllowedInModesZeroOneTwoEightAndEleven) {
    member(0.0f, 0.0f);
    open();
    for (int32_t m = 0; m <= 11; ++m) {
        SCOPED_TRACE(m);
        root->setMode(m);
        ASSERT_EQ(root->mode(), m);
        EXPECT_EQ(root->allowsMapScroll(), m == 0 || m == 1 || m == 2 || m == 8 || m == 11);
        EXPECT_EQ(WGameMain::mapScrollAllowed(), root->allowsMapScroll());
    }
    root->setMode(0);
    for (int32_t m : {-1, 12}) {
        root->setMode(m);
        EXPECT_EQ(root->mode(), 0);
    }
}

TEST_F(RootTest, SetModeClosesEveryDialogInOrderWithCancel) {
    open();
    std::vector<std::string> log;
    WGameMain::Dialogs& d = root->dialogs();
    // Put in the reverse of the close order, so that the order is the root's.
    d.speech = new SizedDialog(root, "speech", 10, 10, &log);
    d.vizpad = new SizedDialog(root, "vizpad", 10, 10, &log);
    d.character = new SizedDialog(root, "character", 10, 10, &log);
    d.skills = new SizedDialog(root, "skills", 10, 10, &log);
    d.options = new SizedDialog(root, "options", 10, 10, &log);
    WGameMain::gameMenu() = new SizedDialog(root, "menu", 10, 10, &log);
    d.steal = new SizedDialog(root, "steal", 10, 10, &log);
    d.loot = new SizedDialog(root, "loot", 10, 10, &log);
    d.equipment = new SizedDialog(root, "equipment", 10, 10, &log);
    root->setMode(WGameMain::optionsMode);
    EXPECT_EQ(log, (std::vector<std::string>{"equipment 16", "loot 16", "steal 16", "menu 16", "options 16",
                                             "skills 16", "character 16", "vizpad 16", "speech 16"}));
    EXPECT_EQ(d.equipment, nullptr);
    EXPECT_EQ(d.speech, nullptr);
    EXPECT_EQ(WGameMain::gameMenu(), nullptr);
}

TEST_F(RootTest, ModesThatNeedAnActorFallBackWithoutOne) {
    open();
    for (int32_t m : {1, 3, 4, 5}) {
        SCOPED_TRACE(m);
        root->setMode(7);
        root->setMode(m);
        EXPECT_EQ(root->mode(), 0);
    }
    Actor* a = member(0.0f, 0.0f);
    ASSERT_TRUE(a);
    for (int32_t m : {1, 3, 4, 5}) {
        SCOPED_TRACE(m);
        root->setMode(m);
        EXPECT_EQ(root->mode(), m);
    }
}

TEST_F(RootTest, ToggleAndStatusIconClicks) {
    member(0.0f, 0.0f);
    open();
    root->toggleMode(1);
    EXPECT_EQ(root->mode(), 1);
    root->toggleMode(3);  // C while the inventory is open
    EXPECT_EQ(root->mode(), 3);
    root->toggleMode(3);
    EXPECT_EQ(root->mode(), 0);
    // A condition icon (no key) and the level-up extra open the character
    // screen; the sneak extra does nothing.
    WEffectButton* condition = root->statusIcons()[0];
    WEffectButton* extra = root->extraIcons()[0];
    ButtonPressEvent onCondition(condition, Point{1, 1}), onExtra(extra, Point{1, 1});
    root->onStatusIconClick(&onCondition);
    EXPECT_EQ(root->mode(), 3);
    root->onStatusIconClick(&onCondition);
    EXPECT_EQ(root->mode(), 0);
    extra->name = String("sneak");
    root->onStatusIconClick(&onExtra);
    EXPECT_EQ(root->mode(), 0);
    extra->name = String("levelup");
    root->onStatusIconClick(&onExtra);
    EXPECT_EQ(root->mode(), 3);
}

TEST_F(RootTest, InventoryRequests) {
    Actor* a = member(0.0f, 0.0f);
    Actor* other = member(4.0f, 0.0f, false);
    Actor* crate = member(8.0f, 0.0f, false, 0);
    ASSERT_TRUE(a && other && crate);
    open();
    root->requestInventory(other->selfHandle);  // not the current actor
    EXPECT_EQ(root->mode(), 0);
    root->requestInventory(a->selfHandle);
    EXPECT_EQ(root->mode(), 1);
    root->requestInventory(a->selfHandle);
    EXPECT_EQ(root->mode(), 0);
    a->useTarget = crate->selfHandle;
    root->requestInventory(a->selfHandle);
    EXPECT_EQ(root->mode(), 4);
    EXPECT_EQ(root->party(), crate->selfHandle);
    root->requestInventory(a->selfHandle);
    EXPECT_EQ(root->mode(), 0);
    // A stale use target is none.
    EntityHandle gone = crate->selfHandle;
    world->deleteEntity(gone);
    root->requestInventory(a->selfHandle);
    EXPECT_EQ(root->mode(), 1);
}

// ---------------------------------------------------------------- layout

TEST_F(RootTest1024, DialogsAreCentredOverTheFreeArea) {
    open();
    struct Case {
        int32_t mode, w, h;
        Rect want;
    };
    // Free area 1024 x 640.
    const Case cases[] = {
        {1, 600, 400, Rect{12, 120, 612, 520}},     // 200 left
        {8, 300, 200, Rect{662, 220, 962, 420}},    // 300 right
        {7, 400, 300, Rect{312, 234, 712, 534}},    // 64 down
        {10, 600, 100, Rect{212, 640, 812, 740}},   // over the bar, its top at the bar's top
        {3, 500, 500, Rect{262, 70, 762, 570}},
        {9, 1024, 640, Rect{0, 0, 1024, 640}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto* d = new SizedDialog(root, "d", c.w, c.h, nullptr);
        WGameMain::Dialogs& ds = root->dialogs();
        WWindow** slot = c.mode == 1 ? &ds.equipment
                         : c.mode == 8 ? &ds.skills
                         : c.mode == 7 ? &ds.options
                         : c.mode == 10 ? &ds.speech
                         : c.mode == 3 ? &ds.character
                                       : &ds.vizpad;
        *slot = d;
        root->layoutDialogs(c.mode);
        EXPECT_EQ(d->rect(), c.want);
        EXPECT_EQ(root->mapView()->isVisible(), c.mode != 9);
        *slot = nullptr;
        delete d;
    }
    // A full-screen dialog hides the map view; leaving its mode shows it
    // again over the free area.
    auto* full = new SizedDialog(root, "full", 1024, 640, nullptr);
    root->setMode(9);
    root->dialogs().vizpad->close(closeCancel);
    root->dialogs().vizpad = full;
    root->layoutDialogs(9);
    EXPECT_FALSE(root->mapView()->isVisible());
    root->setMode(0);
    EXPECT_TRUE(root->mapView()->isVisible());
    EXPECT_EQ(root->mapView()->rect(), (Rect{0, 0, 1024, 640}));
}

TEST_F(RootTest1024, LootSharesTheBoxWithTheEquipmentScreen) {
    open();
    auto* equip = new SizedDialog(root, "equipment", 400, 300, nullptr);
    auto* loot = new SizedDialog(root, "loot", 400, 300, nullptr);
    root->dialogs().equipment = equip;
    root->dialogs().loot = loot;
    root->layoutDialogs(4);
    const int32_t x0 = (1024 - 800) / 2, y0 = (640 - 300) / 2;
    EXPECT_EQ(equip->rect(), (Rect{x0, y0, x0 + 400, y0 + 300}));
    EXPECT_EQ(loot->rect(), (Rect{x0 + 400, y0, x0 + 800, y0 + 300}));
    root->dialogs() = WGameMain::Dialogs{};
    delete equip;
    delete loot;
}

// ---------------------------------------------------------------- status icons

struct IconCase {
    const char* name;
    std::function<void(Actor&)> set;
    std::vector<std::string> conditions;
};

std::vector<std::string> keysOf(const std::vector<String>& keys) {
    std::vector<std::string> out;
    for (const String& k : keys) out.emplace_back(k.c_str());
    return out;
}

TEST_F(RootTest, StatusIconsShowTheConditionsOfTheSelectedMember) {
    const IconCase cases[] = {
        {"healthy", [](Actor&) {}, {}},
        {"poisoned", [](Actor& a) { a.status_.poisonLevel = 1; }, {"poisoned"}},
        {"radiated", [](Actor& a) { a.status_.radLevel = 2; }, {"radiated"}},
        {"unconscious", [](Actor& a) { a.unconscious = 1; }, {"unconcious", "immobile"}},
        {"blind", [](Actor& a) { a.injured[3] = 1; }, {"blind"}},
        {"concussed", [](Actor& a) { a.injured[2] = 1; }, {"concussed"}},
        {"winded", [](Actor& a) { a.injured[1] = 1; }, {"winded"}},
        {"right arm", [](Actor& a) { a.injured[4] = 1; }, {"crippled"}},
        {"left arm", [](Actor& a) { a.injured[5] = 1; }, {"crippled"}},
        {"left leg", [](Actor& a) { a.injured[7] = 1; }, {"crippled"}},
        {"right leg", [](Actor& a) { a.injured[8] = 1; }, {"crippled"}},
        {"both legs", [](Actor& a) { a.injured[7] = a.injured[8] = 1; }, {"immobile", "crippled"}},
        {"encumbered", [](Actor& a) { a.attributes.current.derived[Derived::maxCarryWeight] = -1; },
         {"immobile", "encumbered"}},
        {"addicted", [](Actor& a) { a.attributes.current.chems[Chems::korvexAddiction] = 1; }, {"addicted"}},
        {"overdosed", [](Actor& a) { a.attributes.current.chems[Chems::overdose] = 100000; }, {"overdosed"}},
        {"withdrawal", [](Actor& a) { a.attributes.current.chems[Chems::withdrawal] = 1; }, {"withdrawl"}},
        {"bandaged", [](Actor& a) { a.status_.bandageLevel = 3; }, {"bandaged"}},
        {"poisoned and bandaged",
         [](Actor& a) {
             a.status_.bandageLevel = 3;
             a.status_.poisonLevel = 1;
         },
         {"poisoned", "bandaged"}},
    };
    Actor* a = member(0.0f, 0.0f);
    ASSERT_TRUE(a);
    const ActorStatus healthyStatus = a->status_;
    const Attributes healthyCurrent = a->attributes.current;
    open();
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.name);
        a->status_ = healthyStatus;
        a->unconscious = 0;
        a->injured = {};
        a->attributes.current = healthyCurrent;
        c.set(*a);
        root->onTick();
        EXPECT_EQ(keysOf(root->shownConditions()), c.conditions);
        EXPECT_TRUE(root->shownExtras().empty());
        for (size_t i = 0; i < root->statusIcons().size(); ++i)
            EXPECT_EQ(root->statusIcons()[i]->isVisible(), i < c.conditions.size()) << i;
    }
}

TEST_F(RootTest, StatusIconPlacementCaptionsAndExtras) {
    language.guiText.insert(String("name_poisoned"), String("Poisoned"));
    language.guiText.insert(String("desc_poisoned"), String("Poison in the blood"));
    language.guiText.insert(String("name_sneak"), String("Sneaking"));
    Actor* a = member(0.0f, 0.0f);
    Actor* other = member(10.0f, 0.0f, false);
    ASSERT_TRUE(a && other);
    open();
    root->onTick();
    const int32_t layouts = root->iconLayouts();
    root->onTick();
    EXPECT_EQ(root->iconLayouts(), layouts);  // nothing changed
    // Every condition at once, with both extras.
    a->status_.poisonLevel = 1;
    a->status_.radLevel = 1;
    a->unconscious = 1;
    a->injured = {0, 1, 1, 1, 1, 0, 0, 0, 0};
    a->attributes.current.chems[Chems::korvexAddiction] = 1;
    a->attributes.current.chems[Chems::overdose] = 100000;
    a->attributes.current.chems[Chems::withdrawal] = 1;
    a->attributes.current.derived[Derived::maxCarryWeight] = -1;
    a->status_.bandageLevel = 3;
    a->attributes.base.goneUpLevel = true;
    a->sneakLink = other->selfHandle;
    root->onTick();
    EXPECT_EQ(root->iconLayouts(), layouts + 1);
    std::vector<std::string> all;
    for (const char* k : WGameMain::conditionKeys) all.emplace_back(k);
    EXPECT_EQ(keysOf(root->shownConditions()), all);
    EXPECT_EQ(keysOf(root->shownExtras()), (std::vector<std::string>{"levelup", "sneak"}));
    const WEffectButton* first = root->statusIcons()[0];
    const int32_t iw = first->width(), ih = first->height();
    ASSERT_GT(iw, 0);
    EXPECT_EQ(first->topLeft(), (Point{1, 1}));
    EXPECT_EQ(first->caption(), String("Poisoned"));
    EXPECT_EQ(first->tooltip, String("Poison in the blood"));
    EXPECT_EQ(first->captionColor(), (Vec3{1.0f, 0.0f, 0.0f}));
    // The row wraps to x 0 once the next icon would pass width - 1.
    int32_t x = 1, y = 1;
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(root->statusIcons()[i]->topLeft(), (Point{x, y}));
        x += iw;
        if (x + iw > root->width() - 1) x = 0, y += ih;
    }
    const int32_t barTop = root->gameBar()->rect().top;
    const WEffectButton* level = root->extraIcons()[0];
    const WEffectButton* sneak = root->extraIcons()[1];
    EXPECT_EQ(level->topLeft(), (Point{1, barTop - ih - 1}));
    EXPECT_EQ(sneak->topLeft(), (Point{1 + iw, barTop - ih - 1}));
    EXPECT_EQ(sneak->caption(), String("Sneaking"));
    EXPECT_EQ(sneak->name, String("sneak"));
    EXPECT_EQ(sneak->captionColor(), (Vec3{1.0f, 1.0f, 0.0f}));
    // Two selected, or none: no icon.
    other->selected = 1;
    root->onTick();
    EXPECT_TRUE(root->shownConditions().empty());
    EXPECT_TRUE(root->shownExtras().empty());
    for (WEffectButton* b : root->statusIcons()) EXPECT_FALSE(b->isVisible());
    for (WEffectButton* b : root->extraIcons()) EXPECT_FALSE(b->isVisible());
    other->selected = 0;
    a->selected = 0;
    root->onTick();
    EXPECT_TRUE(root->shownConditions().empty());
}

// ---------------------------------------------------------------- tick

TEST_F(RootTest, EdgeFlagsFollowThePointerOnlyFullScreen) {
    open();
    struct Case {
        Point p;
        bool up, down, left, right;
    };
    const Case cases[] = {
        {Point{400, 0}, true, false, false, false},   {Point{400, 599}, false, true, false, false},
        {Point{0, 300}, false, false, true, false},   {Point{799, 300}, false, false, false, true},
        {Point{0, 0}, true, false, true, false},      {Point{400, 300}, false, false, false, false},
    };
    for (bool full : {false, true}) {
        display->fullscreen = full;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y) + (full ? " full" : " window"));
            gui_test::postMouseMove(c.p.x, c.p.y);
            gui_test::flushEvents();
            root->onTick();
            WGameWorld* v = root->mapView();
            EXPECT_EQ(v->edgeFlag(WMapWindow::Up) != 0, full && c.up);
            EXPECT_EQ(v->edgeFlag(WMapWindow::Down) != 0, full && c.down);
            EXPECT_EQ(v->edgeFlag(WMapWindow::Left) != 0, full && c.left);
            EXPECT_EQ(v->edgeFlag(WMapWindow::Right) != 0, full && c.right);
        }
    }
    display->fullscreen = false;
}

// The scroll pointer of the screen's edge goes to the root, asked for once
// when it changes: not again every frame (each request reaches the display
// and redraws the pointer's area).
TEST_F(RootTest, ScrollCursorGoesToTheRoot) {
    gameCursors.create();
    open();
    display->fullscreen = true;
    WGameWorld* v = root->mapView();
    const auto pointAt = [&](int32_t x, int32_t y) {
        gui_test::postMouseMove(x, y);
        gui_test::flushEvents();
        root->onTick();
    };
    pointAt(799, 300);
    Cursor* scroll = v->scrollCursor();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(root->cursor(), scroll);
    EXPECT_EQ(v->cursor(), nullptr);
    EXPECT_EQ(manager->currentCursor(), scroll);
    const size_t requests = display->cursorImages.size();
    for (int i = 0; i < 5; ++i) root->onTick();
    EXPECT_EQ(display->cursorImages.size(), requests);
    EXPECT_EQ(manager->currentCursor(), scroll);
    // The corner: one change.
    pointAt(799, 0);
    root->onTick();
    EXPECT_EQ(root->cursor(), v->scrollCursor());
    EXPECT_NE(root->cursor(), scroll);
    EXPECT_EQ(display->cursorImages.size(), requests + 1);
    // Back on the map: the map's pointer, then no further requests.
    v->stopKeyScroll();
    pointAt(400, 300);
    EXPECT_EQ(root->cursor(), nullptr);
    EXPECT_EQ(v->cursor(), v->chooseCursor());
    EXPECT_EQ(manager->currentCursor(), v->cursor());
    const size_t onMap = display->cursorImages.size();
    for (int i = 0; i < 5; ++i) root->onTick();
    EXPECT_EQ(display->cursorImages.size(), onMap);
    display->fullscreen = false;
}

// The map keeps choosing its pointer (cursor()) under a dialog, but the
// screen shows the arrow there; back on the map its pointer shows again.
TEST_F(RootTest, TheMapPointerShowsOnlyOverTheMap) {
    gameCursors.create();
    open();
    WGameWorld* v = root->mapView();
    Cursor* arrow = manager->defaultCursor();
    ASSERT_NE(arrow, nullptr);
    auto pointAt = [&](Point p) {
        gui_test::postMouseMove(p.x, p.y);
        gui_test::flushEvents();
        root->onTick();
    };
    pointAt(Point{400, 200});
    ASSERT_NE(v->cursor(), nullptr);
    EXPECT_EQ(manager->currentCursor(), v->cursor()) << "over the map";

    // The game menu under the pointer: a change of the map's pointer (an
    // item armed by a key) stays off the screen.
    root->setMode(WGameMain::menuMode);
    WWindow* menu = WGameMain::gameMenu();
    ASSERT_NE(menu, nullptr);
    const Point at = menu->getScreenPosition();
    const Point inMenu{at.x + menu->width() / 2, at.y + menu->height() / 2};
    pointAt(inMenu);
    EXPECT_EQ(manager->currentCursor(), arrow) << "over the menu";
    v->armItemTarget();
    root->onTick();
    EXPECT_EQ(v->cursor(), v->chooseCursor()) << "the map still chooses its pointer";
    EXPECT_NE(v->cursor(), arrow);
    EXPECT_EQ(manager->currentCursor(), arrow) << "armed under the menu";

    // The menu gone without a move: the map's pointer at the next frame.
    root->setMode(WGameMain::noDialog);
    manager->deleteWindows();
    root->onTick();
    EXPECT_EQ(manager->currentCursor(), v->cursor()) << "the menu closed";

    // A modal window elsewhere on the screen takes the input: the arrow,
    // though the pointer still lies on the map.
    std::vector<std::string> log;
    auto* modal = new SizedDialog(manager, "modal", 40, 40, &log);
    manager->addModal(modal, false);
    v->cancelTargetMode();
    root->onTick();
    EXPECT_EQ(manager->currentCursor(), arrow) << "under a modal window";
    modal->close(1);
    manager->deleteWindows();
    root->onTick();
    EXPECT_EQ(manager->currentCursor(), v->cursor()) << "the modal window closed";
    v->cancelTargetMode();
}

TEST_F(RootTest, ADraggedItemPicksThePixelUnderThePointer) {
    open();
    gui_test::postMouseMove(123, 45);
    gui_test::flushEvents();
    world->map.pickRect = Rect{0, 0, 0, 0};
    itemDragFlag() = 1;
    root->onTick();
    Point off{0, 0};
    if (Render* r = world->map.render()) off = r->viewOffset();
    EXPECT_EQ(world->map.pickRect, (Rect{123 - off.x, 45 - off.y, 124 - off.x, 46 - off.y}));
    itemDragFlag() = 0;
}

TEST_F(RootTest, TheDragPictureFollowsThePointer) {
    open();
    std::vector<std::string> log;
    auto* first = new SizedDialog(nullptr, "first", 20, 20, &log);
    root->setDragPicture(first, Point{-5, -6});
    EXPECT_EQ(first->parent(), root);
    EXPECT_EQ(root->lastChild(), first);
    EXPECT_EQ(first->inputFlags & 0x03, 0x03);
    gui_test::postMouseMove(100, 200);
    gui_test::flushEvents();
    root->onTick();
    EXPECT_EQ(first->topLeft(), (Point{95, 194}));
    auto* second = new SizedDialog(nullptr, "second", 20, 20, &log);
    root->setDragPicture(second, Point{0, 0});
    EXPECT_EQ(log, (std::vector<std::string>{"first 16"}));
    root->setDragPicture(nullptr, Point{0, 0});
    EXPECT_EQ(log, (std::vector<std::string>{"first 16", "second 16"}));
    EXPECT_EQ(root->dragPicture(), nullptr);
}

// ---------------------------------------------------------------- pause

TEST_F(RootTest, ThePausePicture) {
    open();
    root->setMode(WGameMain::pauseMode);
    WPauseWin* pause = root->pauseWin();
    ASSERT_TRUE(pause);
    EXPECT_EQ(world->pauseDepth, 1);
    EXPECT_TRUE(world->paused);
    EXPECT_TRUE(pause->holdsMouseCapture());
    const int32_t w = pause->width(), h = pause->height();
    ASSERT_GT(w, 0);
    EXPECT_EQ(pause->topLeft(), (Point{(800 - w) / 2, (472 - h) / 2}));
    EXPECT_EQ(pause->titleText()->rect(), (Rect{0, 11, w, 48}));
    EXPECT_EQ(pause->titleText()->textFont(), style->largeFont);
    EXPECT_EQ(pause->titleText()->justification(), 2);
    EXPECT_EQ(pause->hintText()->rect(), (Rect{0, 48, w, h - 10}));
    EXPECT_EQ(pause->hintText()->justification(), 2);
    // The pause key is not consumed: its release toggles the mode.
    EXPECT_FALSE(pause->onKeyPress(WPauseWin::pauseKey, 0, 0));
    EXPECT_EQ(root->mode(), 11);
    EXPECT_TRUE(pause->onKeyPress(32, ' ', 0));
    EXPECT_EQ(root->mode(), 0);
    EXPECT_EQ(world->pauseDepth, 0);
    EXPECT_FALSE(world->paused);
    for (int32_t how = 0; how < 2; ++how) {
        SCOPED_TRACE(how);
        root->setMode(WGameMain::pauseMode);
        WPauseWin* p = root->pauseWin();
        EXPECT_TRUE(how == 0 ? p->onMousePress(Point{1, 1}, 1, 0) : p->onMouseWheel(Point{1, 1}, 1.0f, 0));
        EXPECT_EQ(root->mode(), 0);
        EXPECT_EQ(world->pauseDepth, 0);
    }
}

TEST_F(RootTest, NoPauseWithTwoHumanPlayers) {
    addSecondHuman();
    open();
    root->setMode(WGameMain::pauseMode);
    root->toggleMode(WGameMain::pauseMode);
    EXPECT_EQ(root->mode(), 0);
    EXPECT_EQ(root->pauseWin(), nullptr);
    EXPECT_EQ(world->pauseDepth, 0);
}

TEST_F(RootTest, AClearedWorldUnderAPauseIsLeftAlone) {
    open();
    root->setMode(WGameMain::pauseMode);
    world->clear();
    root->setMode(WGameMain::noDialog);
    EXPECT_EQ(world->pauseDepth, 0);
    EXPECT_FALSE(world->paused);
}

// ---------------------------------------------------------------- quick save and load

TEST_F(RootTest, QuickSaveWritesTheUserFileOnceWithin100Ms) {
    member(0.0f, 0.0f);
    open();
    pastLockout();
    const int32_t renders = app->renders;
    root->quickSave();
    EXPECT_TRUE(std::filesystem::exists(savePath()));
    EXPECT_GT(app->renders, renders);  // the wait picture drawn inside the save
    EXPECT_EQ(WGameMain::quickSaveRunning(), 0);
    EXPECT_FALSE(StandardApplication::processGuard);
    std::filesystem::remove(savePath());
    root->quickSave();
    EXPECT_FALSE(std::filesystem::exists(savePath()));
    pastLockout();
    root->quickSave();
    EXPECT_TRUE(std::filesystem::exists(savePath()));
}

// With another human player both are refused, and said so: a log line each
// (its box shown), no file written, no load queued.
TEST_F(RootTest, QuickSaveAndLoadAreRefusedAloudWithAnotherHumanPlayer) {
    open();
    pastLockout();
    root->quickSave();
    ASSERT_TRUE(std::filesystem::exists(savePath()));
    std::filesystem::remove(savePath());
    pastLockout();
    world->players.resize(3);
    world->players[1].human = world->players[2].human = 1;
    ASSERT_TRUE(world->isMultiplayer());
    const size_t lines = root->gameBar()->logLines().size();
    root->quickSave();
    root->quickLoad();
    EXPECT_FALSE(std::filesystem::exists(savePath()));
    EXPECT_TRUE(queuedGameFile.isEmpty());
    EXPECT_EQ(root->parent(), manager);
    const std::vector<String>& log = root->gameBar()->logLines();
    ASSERT_EQ(log.size(), lines + 2);
    const String refusal = String("* ") + language.getErrorText(String(WGameMain::quickSaveRefusedKey));
    EXPECT_EQ(log[lines], refusal);
    EXPECT_EQ(log[lines + 1], refusal);
    int32_t boxes = 0;
    for (WWindow* c = root->firstChild(); c; c = c->nextSibling()) boxes += dynamic_cast<WZEMMessageBox*>(c) != nullptr;
    EXPECT_EQ(boxes, 2);
}

// The mission's end over a box the player has not read (a departure's):
// the game stands, no frame runs and a lost session ends nothing, until the
// box is closed; then the window closes with the mission's code. Without
// such a box it closes at once.
TEST_F(RootTest, TheMissionsEndWaitsForTheUnreadBox) {
    for (bool boxOpen : {true, false}) {
        SCOPED_TRACE(boxOpen ? "a box open" : "no box");
        open();
        if (boxOpen) root->logMessage(String("Bob has left the game."), 1, 0);
        ASSERT_EQ(root->hasOpenNotices(), boxOpen);
        ScriptWindow::current->closeWindow(ScriptWindow::missionEndCode);
        if (boxOpen) {
            frame();
            EXPECT_EQ(root->parent(), manager) << "the box is read first";
            EXPECT_TRUE(root->closingWhenRead());
            EXPECT_TRUE(game->client.endedGameHeld());
            EXPECT_FALSE(game->client.executeFrame());
            game->client.onSessionLost();
            EXPECT_FALSE(game->client.failed());
            // A second ending changes nothing.
            ScriptWindow::current->closeWindow(0x4);
            WWindow* box = nullptr;
            for (WWindow* c = root->firstChild(); c; c = c->nextSibling())
                if (dynamic_cast<WZEMMessageBox*>(c)) box = c;
            ASSERT_NE(box, nullptr);
            box->close(closeOk);
            // The window's next tick closes it; a frame would also free it.
            root->onTick();
        }
        EXPECT_EQ(root->closeCode(), ScriptWindow::missionEndCode);
        EXPECT_EQ(root->parent(), nullptr);
        frame();
        EXPECT_EQ(WGameMain::current(), nullptr);
    }
}

// A guest's World that waits for its host's next batch says so after two
// seconds, and not before; the sign goes when the batches come again. The
// host's own game, whose batches are its own, never shows it.
TEST_F(RootTest, AGuestWhoseHostIsSilentIsToldTheGameWaits) {
    Client guest;  // no server of its own: its batches are the host's
    guest.started = 1;
    guest.setNextFrame(uint32_t(world->tick));
    root = new WGameMain(manager, &guest);
    EXPECT_FALSE(guest.executeFrame());
    world_test::FixedClocks::realMs += WGameMain::hostWaitNoticeMs - 1;
    root->onTick();
    EXPECT_EQ(root->hostWaitNotice(), nullptr);
    world_test::FixedClocks::realMs += 1;
    root->onTick();
    WWindow* sign = root->hostWaitNotice();
    ASSERT_NE(sign, nullptr);
    // Over the map, clear of the game bar.
    EXPECT_GE(sign->rect().top, 0);
    EXPECT_LE(sign->rect().bottom, root->height() - WGameMain::barHeight);
    EXPECT_EQ(sign->rect().left, (root->width() - sign->width()) / 2);
    frame();  // drawn
    const std::string batch = net_test::batchMessage(uint32_t(world->tick), uint32_t(world->tick) + 2, 7);
    ASSERT_TRUE(guest.onCommandFrame(reinterpret_cast<const uint8_t*>(batch.data()), uint32_t(batch.size())));
    EXPECT_TRUE(guest.executeFrame());
    EXPECT_EQ(guest.batchWaitMs(), 0u);
    root->onTick();
    EXPECT_EQ(root->hostWaitNotice(), nullptr);
    delete root;
    root = nullptr;

    open();
    game->client.setNextFrame(uint32_t(world->tick) + 10);
    world->tick = int32_t(world->tick) + 10;
    EXPECT_FALSE(game->client.executeFrame());
    world_test::FixedClocks::realMs += 10 * WGameMain::hostWaitNoticeMs;
    EXPECT_GE(game->client.batchWaitMs(), WGameMain::hostWaitNoticeMs);
    root->onTick();
    EXPECT_EQ(root->hostWaitNotice(), nullptr);
}

TEST_F(RootTest, QuickLoadQueuesTheFileAndClosesTheRoot) {
    nameSavedMission();
    open();
    pastLockout();
    root->quickLoad();  // no file yet
    EXPECT_TRUE(queuedGameFile.isEmpty());
    EXPECT_EQ(root->parent(), manager);
    // A load asked for while the save runs does nothing.
    app->then([&] { root->quickLoad(); });
    root->quickSave();
    EXPECT_TRUE(app->script.empty());
    EXPECT_TRUE(queuedGameFile.isEmpty());
    EXPECT_EQ(root->parent(), manager);
    ASSERT_TRUE(std::filesystem::exists(savePath()));
    root->quickLoad();  // within the lockout of the save
    EXPECT_TRUE(queuedGameFile.isEmpty());
    pastLockout();
    // A fight's worth of lines, more than the log shows at once.
    for (int32_t i = 1; i <= 40; ++i) root->logMessage(String(("line " + std::to_string(i)).c_str()), 0, 0);
    const std::vector<String> before = root->gameBar()->logLines();
    root->quickLoad();
    EXPECT_EQ(queuedGameFile, String(WGameMain::quickSaveFile));
    EXPECT_EQ(root->closeCode(), closeCancel);
    EXPECT_EQ(root->parent(), nullptr);

    // The loaded game's window goes on with the log, the load's line last;
    // its first line is there to scroll back to.
    manager->deleteWindows();
    open();
    const std::vector<String>& after = root->gameBar()->logLines();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_EQ(after.back(), String("* ") + language.guiText.Find(String(WGameBar::loadedText)));
    EXPECT_EQ(after[after.size() - 41], String("* line 1"));
    EXPECT_TRUE(WGameBar::carriedLog().empty());
    // A game opened after it starts a log of its own.
    root->close(closeCancel);
    manager->deleteWindows();
    open();
    EXPECT_TRUE(root->gameBar()->logLines().empty());
}

// A quick save that cannot load is found out before the game closes: the
// game goes on, the log says why, and a missing save has words of its own.
TEST_F(RootTest, AQuickSaveThatCannotLoadLeavesTheGameRunningWithItsReason) {
    nameSavedMission();
    const EntityHandle member0 = member(0.0f, 0.0f)->selfHandle;
    open();
    pastLockout();
    root->quickSave();
    ASSERT_TRUE(std::filesystem::exists(savePath()));
    pastLockout();
    std::string good;
    {
        std::ifstream in(savePath(), std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(good.size(), 64u);
    std::string changed = good;
    for (size_t i = good.size() / 2; i < good.size() / 2 + 16; ++i) changed[i] = char(changed[i] ^ 0x5A);
    std::string longer = good;
    longer[good.find('\0', good.find('\0') + 1) + 1] ^= 0x40;  // the stated body length
    // Damaged inside a sound packing: the body unpacked, changed and packed
    // again, so that only reading its objects finds the damage.
    const size_t bodyAt = good.find('\0', good.find('\0') + 1) + 1 + 4;
    std::string body(size_t(good[bodyAt - 4] & 0xFF) | size_t(good[bodyAt - 3] & 0xFF) << 8 |
                         size_t(good[bodyAt - 2] & 0xFF) << 16 | size_t(good[bodyAt - 1] & 0xFF) << 24,
                     '\0');
    uLongf bodySize = uLongf(body.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(body.data()), &bodySize,
                         reinterpret_cast<const Bytef*>(good.data() + bodyAt), uLong(good.size() - bodyAt)),
              Z_OK);
    const auto repacked = [&](const std::string& inside) {
        std::string packed(compressBound(uLong(inside.size())), '\0');
        uLongf packedSize = uLongf(packed.size());
        EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                            reinterpret_cast<const Bytef*>(inside.data()), uLong(inside.size()), 6),
                  Z_OK);
        packed.resize(packedSize);
        const uint32_t n = uint32_t(inside.size());
        const char length[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
        return good.substr(0, bodyAt - 4) + std::string(length, 4) + packed;
    };
    // From the start of the objects' table (bytes within one object's record
    // that read as other values would load, the object dropped with a
    // warning, as the reader does for any save).
    const size_t table = body.find("<entity_file>");
    ASSERT_NE(table, std::string::npos);
    // A later version's header: said as such, not as damage.
    std::string newer = good;
    ASSERT_EQ(newer.compare(8, 3, std::string("52\0", 3)), 0);
    newer[9] = '9';
    std::string twentyChanged = body;
    for (size_t i = table; i < table + 20; ++i) twentyChanged[i] = char(twentyChanged[i] ^ 0x5A);
    struct Case {
        const char* name;
        std::string bytes;  // "folder": a folder in the file's place; "fifo": a named pipe; "none": no file
        const char* text;
    };
    const Case cases[] = {
        {"missing", "none", "savegame_missing"},
        {"cut in half", good.substr(0, good.size() / 2), "savegame_readBody"},
        {"bytes changed", changed, "savegame_readBody"},
        {"all zeros", std::string(good.size(), '\0'), "savegame_readHeader"},
        {"empty", "", "savegame_readHeader"},
        {"length changed", longer, "savegame_readBody"},
        {"folder", "folder", "savegame_readOpen"},
        // Refused at once: opening it would wait for a writer forever.
        {"named pipe", "fifo", "savegame_readKind"},
        {"a later version", newer, "savegame_readVersion"},
        {"half its contents", repacked(body.substr(0, body.size() / 2)), "savegame_read"},
        {"20 bytes changed inside", repacked(twentyChanged), "savegame_readEntities"},
    };
    // The running game is as it was after each refusal: its World, its
    // member and the entity class list a later save writes.
    EntityHandle kept = member0;
    const std::vector<String> classNames = entityRegistry().classNames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(savePath());
        if (std::string(c.bytes) == "folder")
            std::filesystem::create_directories(savePath());
        else if (std::string(c.bytes) == "fifo")
            ASSERT_EQ(::mkfifo(savePath().c_str(), 0600), 0);
        else if (std::string(c.bytes) != "none")
            std::ofstream(savePath(), std::ios::binary) << c.bytes;
        const size_t lines = root->gameBar()->logLines().size();
        EXPECT_FALSE(root->quickLoad());
        EXPECT_TRUE(queuedGameFile.isEmpty());
        EXPECT_EQ(root->parent(), manager);
        ASSERT_EQ(root->gameBar()->logLines().size(), lines + 1);
        // This fixture has no error tables: the key stands for its text.
        const String expected = language.getErrorText(String(c.text));
        const std::string said(root->gameBar()->logLines().back().c_str());
        EXPECT_NE(said.find(expected.c_str()), std::string::npos) << said;
        // The packing is sound: the damage is found among the records.
        if (std::string(c.text) == "savegame_read") {
            EXPECT_EQ(said.find("readBody"), std::string::npos) << said;
        }
        EXPECT_EQ(theWorld, world);
        EXPECT_NE(kept.getEntity(), nullptr);
        EXPECT_EQ(entityRegistry().classNames, classNames);
    }
    // A sound save whose mission has gone cannot load either.
    std::filesystem::remove_all(savePath());
    std::ofstream(savePath(), std::ios::binary) << good;
    const std::string mission = play->kit->data.folder.path() + "/missions/root.mis";
    std::filesystem::rename(mission, mission + ".away");
    EXPECT_FALSE(root->quickLoad());
    EXPECT_NE(std::string(root->gameBar()->logLines().back().c_str()).find("savegame_readMission"), std::string::npos);
    EXPECT_EQ(root->parent(), manager);
    // Back in its place, the save loads.
    std::filesystem::rename(mission + ".away", mission);
    EXPECT_TRUE(root->quickLoad()) << World::savedGameProblem(String(WGameMain::quickSaveFile)).c_str();
    EXPECT_EQ(queuedGameFile, String(WGameMain::quickSaveFile));
}

// A window that runs the World's frame in the application's process step,
// as the Client does, and not while the process guard is held (the game
// application runs no window tick then).
class FrameDriver : public WWindow {
public:
    FrameDriver(WWindow* parent, net_test::LocalGame* game) : WWindow(parent, Rect{0, 0, 0, 0}), game_(game) {}
    void onTick() override {
        if (StandardApplication::processGuard || !game_) return;
        ++frames;
        game_->frame(70);
    }
    int32_t frames = 0;

private:
    net_test::LocalGame* game_;
};

TEST_F(RootTest, TheQuickSaveHoldsOneMoment) {
    Actor* a = member(0.0f, 0.0f);
    member(6.0f, 6.0f, false);
    ASSERT_TRUE(a);
    open();
    auto* driver = new FrameDriver(manager, game);
    pastLockout();
    for (int i = 0; i < 5; ++i) frame();
    ASSERT_TRUE(game->client.sendMoveTo(a->selfHandle, Vec3{40.0f, 1.0f, 40.0f}, 0));
    for (int i = 0; i < 8; ++i) frame();
    ASSERT_GT(driver->frames, 0);
    const int64_t tick = world->tick;
    // The bytes of this moment's saved game, the orders in flight taken in
    // as the save takes them.
    game->server().pump();
    game->client.pump();
    String expected;
    ASSERT_TRUE(world->buildFile(expected, nullptr, true, &game->client));
    // The save's application turns run scripted frames.
    app->idle(6);
    const int32_t frames = app->frames;
    root->quickSave();
    EXPECT_GT(app->frames, frames);
    EXPECT_EQ(world->tick, tick);
    const std::string saved = play->kit->data.folder.read("user/user/save/quick_save.sav");
    EXPECT_EQ(saved, std::string(expected.c_str(), expected.length()));
    // Once the save is done the World goes on.
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_GT(world->tick, tick);
}

// Whatever way the save ends, the process guard and the running flag are
// given back: left set, the World would never tick again while keys still
// answered (the orders would seem ignored).
TEST_F(RootTest, AThrowingOrFailingQuickSaveLeavesTheWorldTicking) {
    Actor* a = member(0.0f, 0.0f);
    ASSERT_TRUE(a);
    open();
    auto* driver = new FrameDriver(manager, game);
    pastLockout();
    for (int i = 0; i < 3; ++i) frame();
    // An exception out of an input turn inside the save.
    app->then([] { throw std::runtime_error("input handler failed"); });
    EXPECT_THROW(root->quickSave(), std::runtime_error);
    EXPECT_FALSE(StandardApplication::processGuard);
    EXPECT_EQ(WGameMain::quickSaveRunning(), 0);
    int32_t frames = driver->frames;
    int64_t tick = world->tick;
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_GT(driver->frames, frames);
    EXPECT_GT(world->tick, tick);

    // A save that cannot be written (its folder is a file) says so in the
    // log and the game goes on; a written one says that it was written.
    pastLockout();
    std::filesystem::remove_all(user + "/user/save");
    std::filesystem::create_directories(user + "/user");
    { std::ofstream(user + "/user/save") << "x"; }
    const size_t lines = root->gameBar()->logLines().size();
    root->quickSave();
    EXPECT_FALSE(StandardApplication::processGuard);
    EXPECT_EQ(WGameMain::quickSaveRunning(), 0);
    ASSERT_EQ(root->gameBar()->logLines().size(), lines + 1);
    // With what it met: its folder is a file, which the disk refuses.
    EXPECT_EQ(root->gameBar()->logLines().back(),
              String("* ") + language.guiText.Find(String(WGameMain::quickSaveFailedText)) + String(" ") +
                  language.guiText.Find(String("saveFailedOther")));
    frames = driver->frames;
    tick = world->tick;
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_GT(driver->frames, frames);
    EXPECT_GT(world->tick, tick);
    std::filesystem::remove(user + "/user/save");
    pastLockout();
    root->quickSave();
    EXPECT_TRUE(std::filesystem::exists(savePath()));
    ASSERT_EQ(root->gameBar()->logLines().size(), lines + 2);
    EXPECT_EQ(root->gameBar()->logLines().back(),
              String("* ") + language.guiText.Find(String(WGameMain::quickSaveDoneText)));
}

// The wait window's turns dispatch input inside the save: nothing of that
// moment reaches the window of play or its children (Escape opened the
// in-game menu over the running save), a scroll held before the save ends
// with its release, and a key pressed during the save does nothing when
// released after it.
TEST_F(RootTest, InputDuringTheQuickSaveRunsNoCommand) {
    member(0.0f, 0.0f);
    open();
    std::vector<std::string> log;
    auto* probe = new gui_test::LogWindow(root, Rect{10, 10, 60, 60}, &log, "probe");
    probe->consumeMouse = true;
    pastLockout();
    ASSERT_TRUE(root->keyPress(key::right, 0, 0));
    ASSERT_EQ(root->mapView()->keyFlag(WMapWindow::Right), 1);
    // A box of play answers no key of that moment either.
    WTutor* help = WTutor::showText(root, String("Keys"));
    ASSERT_NE(help, nullptr);
    log.clear();
    app->then([] {
        gui_test::postKeyPress(key::escape);
        gui_test::postKeyRelease(key::escape);
        gui_test::postKeyRelease(key::right);
        gui_test::postKeyPress('I', 'i');
        gui_test::postMousePress(20, 20);
        gui_test::postMouseDouble(20, 20);
        gui_test::postMouseWheel(20, 20, 1.0f);
    });
    root->quickSave();
    ASSERT_TRUE(app->script.empty());
    ASSERT_TRUE(std::filesystem::exists(savePath()));
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(root->mapView()->keyFlag(WMapWindow::Right), 0);
    EXPECT_TRUE(gui_test::entries(log, "key").empty());
    EXPECT_TRUE(gui_test::entries(log, "press").empty());
    EXPECT_TRUE(gui_test::entries(log, "double").empty());
    EXPECT_TRUE(gui_test::entries(log, "wheel").empty());
    EXPECT_EQ(WTutor::current(), help);
    help->close(closeCancel);
    // The release of the key pressed inside the save.
    gui_test::postKeyRelease('I', 'i');
    gui_test::flushEvents();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    // Once the save is over, input answers again.
    gui_test::postKeyPress(key::escape);
    gui_test::postKeyRelease(key::escape);
    gui_test::postMousePress(20, 20);
    gui_test::flushEvents();
    EXPECT_EQ(root->mode(), WGameMain::menuMode);
    EXPECT_EQ(gui_test::entries(log, "press").size(), 1u);
    delete probe;  // it writes its end into the log, which goes with this test
}

// ---------------------------------------------------------------- movies

const TempFolder& movieFolder() {
    static const TempFolder folder("zem-root-movies");
    static const bool written = [] {
        folder.write("movie/m.bik", movie_fixtures::asString(movie_fixtures::encode(
                                        movie_fixtures::patternMovie(movie_fixtures::Codec::lossless, 32, 24, 3))));
        return true;
    }();
    (void)written;
    return folder;
}

TEST_F(RootTest, TheMovieTimerPlaysThePendingMovie) {
    fileManager.setSearchPath(String((gui_test::dataFolder().path() + ";" + play->kit->data.folder.path() + ";" +
                                      movieFolder().path())
                                         .c_str()));
    open();
    interfaceRecords();
    interfaceEvents.pendingMovie = String("movie/m.bik");
    interfaceEvents.movieDone = 0;
    root->startMovieTimer(1);
    EXPECT_TRUE(root->movieTimer().isArmed());
    root->onTick();  // a tick does not play it
    EXPECT_FALSE(interfaceEvents.pendingMovie.isEmpty());
    bool sawMovie = false;
    int32_t depth = -1;
    app->then([&] {
        for (WWindow* c = root->firstChild(); c; c = c->nextSibling())
            if (auto* m = dynamic_cast<WMovieWindow*>(c)) {
                sawMovie = true;
                EXPECT_EQ(m->movies(), (std::vector<String>{String("movie/m.bik")}));
                EXPECT_EQ(m->rect(), (Rect{0, 0, 800, 600}));
            }
        depth = world->pauseDepth;
    });
    app->idle(30);
    gui_test::clockMs() += 5;
    frame();  // the time manager's poll fires the timer
    EXPECT_TRUE(sawMovie);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(world->pauseDepth, 0);
    EXPECT_TRUE(interfaceEvents.pendingMovie.isEmpty());
    EXPECT_FALSE(root->movieTimer().isArmed());
    // The script's wait ends only when the record runs.
    EXPECT_EQ(interfaceEvents.movieDone, 0);
    EXPECT_EQ(interfaceRecords(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}}));
}

TEST_F(RootTest, AnEmptyMovieNameOnlySendsTheRecordAndSoDoesMultiplayer) {
    open();
    interfaceRecords();
    root->playPendingMovies();
    EXPECT_EQ(world->pauseDepth, 0);
    EXPECT_EQ(interfaceRecords(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}}));
    addSecondHuman();
    interfaceEvents.pendingMovie = String("movie/m.bik");
    root->playPendingMovies();
    EXPECT_TRUE(interfaceEvents.pendingMovie.isEmpty());
    for (WWindow* c = root->firstChild(); c; c = c->nextSibling()) EXPECT_FALSE(dynamic_cast<WMovieWindow*>(c));
    EXPECT_EQ(world->pauseDepth, 0);
    EXPECT_EQ(interfaceRecords(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}}));
}

// ---------------------------------------------------------------- interface events

TEST_F(RootTest, DialogModesGoOutAsRecordsInSinglePlayer) {
    Actor* a = member(0.0f, 0.0f);
    Actor* crate = member(8.0f, 0.0f, false, 0);
    ASSERT_TRUE(a && crate);
    open();
    interfaceRecords();
    std::vector<CommandRecord> all;
    root->setMode(4, crate->selfHandle);
    EXPECT_EQ(interfaceRecords(&all), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 4}}));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].target, crate->selfHandle);
    all.clear();
    root->setMode(4, crate->selfHandle);  // unchanged
    root->setMode(0);
    EXPECT_EQ(interfaceRecords(&all), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0}}));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].target.isNull());
    a->selected = 0;
    root->setMode(1);  // refused: no actor
    EXPECT_TRUE(interfaceRecords().empty());
    a->selected = 1;
    addSecondHuman();
    root->setMode(1);
    EXPECT_EQ(root->mode(), 1);
    EXPECT_TRUE(interfaceRecords().empty());
}

TEST_F(RootTest, AWaitedSoundGivesOneRecordOncePlayedOut) {
    DevicelessSound sound;
    ASSERT_TRUE(sound.started);
    play->kit->data.write("sounds/w.wav", sound_fixtures::asString(sound_fixtures::wave16(
                                              std::vector<int16_t>(4410, 2000), 1, 44100)));
    open();
    interfaceRecords();
    soundManager.playSample(42, String("sounds/w.wav"), false, 0);
    ASSERT_TRUE(soundManager.isPlaying(42));
    waitForSound(42);
    root->onTick();
    EXPECT_TRUE(interfaceRecords().empty());  // still playing
    std::vector<int16_t> mix(2 * 8820);
    ASSERT_TRUE(platform::mixSoundFrames(mix.data(), 8820));
    soundManager.processEvents();
    ASSERT_FALSE(soundManager.isPlaying(42));
    std::vector<CommandRecord> all;
    root->onTick();
    root->onTick();
    EXPECT_EQ(interfaceRecords(&all), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0}}));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].second.value(), 42u);
}

// ---------------------------------------------------------------- end-turn panel

TEST_F(RootTest, TheEndTurnPanel) {
    language.guiText.insert(String("misc_end"), String("End"));
    language.guiText.insert(String("misc_turn"), String("Turn"));
    Actor* a = member(0.0f, 0.0f);
    Actor* b = member(6.0f, 0.0f, false);
    ASSERT_TRUE(a && b);
    open();
    WEndCombat* panel = root->endCombat();
    panel->onTick();
    EXPECT_FALSE(panel->isVisible());
    ASSERT_GT(panel->width(), 0);
    EXPECT_EQ(panel->title()->rect(), WEndCombat::titleRect);
    EXPECT_EQ(panel->title()->textFont(), style->liteFont);
    EXPECT_EQ(panel->title()->color(), (Vec3{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(panel->title()->text(), String("End"));
    EXPECT_EQ(panel->endTurnButton()->topLeft(), WEndCombat::endTurnAt);
    EXPECT_EQ(panel->endCombatButton()->topLeft(), WEndCombat::endCombatAt);
    // Both buttons and the title inside the panel, apart.
    EXPECT_LE(panel->endTurnButton()->rect().right, panel->endCombatButton()->rect().left);
    EXPECT_LE(panel->endCombatButton()->rect().right, panel->width());
    EXPECT_LE(WEndCombat::titleRect.right, panel->width());
    EXPECT_EQ(panel->endTurnButton()->caption(), String("Turn"));
    WEndButton* endTurn = panel->endTurnButton();
    EXPECT_EQ(endTurn->captionRect(), (Rect{2, 2, endTurn->width() + 2, endTurn->height() + 2}));
    // Real time: End Turn sends nothing.
    interfaceRecords();
    panel->onEndTurn(nullptr);
    EXPECT_TRUE(receivedRecords().empty());
    // Turn-based play.
    world->realTime = 0;
    world->combatants = {a->selfHandle, b->selfHandle};
    world->turnIndex = 0;
    panel->onTick();
    EXPECT_TRUE(panel->isVisible());
    const WGameWorld* v = root->mapView();
    EXPECT_EQ(panel->rect(), (Rect{v->width() - panel->width(), v->height() - panel->height(), v->width(),
                                   v->height()}));
    panel->onEndTurn(nullptr);
    std::vector<CommandRecord> records = receivedRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, CommandRecord::EndTurn);
    EXPECT_EQ(records[0].actor, a->selfHandle);
    EXPECT_TRUE(endTurn->isActive());
    // Another player's member has the turn: nothing, and the panel and the
    // bar say so: the panel waits, its buttons greyed and dead to clicks,
    // and the bar names whose turn it is in place of the points.
    language.guiText.insert(String(WEndCombat::waitText), String("Wait"));
    language.guiText.insert(String(WGameBar::turnOfText), String("<name>'s turn"));
    language.characterText.insert(String("name_Raider"), String("The Raider"));
    Actor* enemy = member(12.0f, 0.0f, false, 2);
    ASSERT_TRUE(enemy);
    enemy->displayName = String("Raider");
    world->combatants.push_back(enemy->selfHandle);
    world->turnIndex = 2;
    panel->onEndTurn(nullptr);
    EXPECT_TRUE(receivedRecords().empty());
    frame();
    EXPECT_EQ(panel->title()->text(), String("Wait"));
    for (WEndButton* button : {panel->endTurnButton(), panel->endCombatButton()}) {
        EXPECT_FALSE(button->isActive());
        EXPECT_EQ(button->color(), (Vec3{WEndButton::inactiveGrey, WEndButton::inactiveGrey, WEndButton::inactiveGrey}));
        EXPECT_TRUE(button->onMousePress(Point{2, 2}, 1, 0));
        EXPECT_FALSE(button->isPressed());
        button->onMouseRelease(Point{2, 2}, 1, 0);
    }
    frame();
    EXPECT_TRUE(receivedRecords().empty());
    EXPECT_TRUE(root->gameBar()->turnLabel()->isVisible());
    EXPECT_EQ(root->gameBar()->turnLabel()->text(), String("The Raider's turn"));
    EXPECT_FALSE(root->gameBar()->actionPoints()->isVisible());
    // The turn comes back to the squad: its controls and points again.
    world->turnIndex = 0;
    frame();
    EXPECT_EQ(panel->title()->text(), String("End"));
    EXPECT_TRUE(panel->endTurnButton()->isActive() && panel->endCombatButton()->isActive());
    EXPECT_FALSE(root->gameBar()->turnLabel()->isVisible());
    EXPECT_TRUE(root->gameBar()->actionPoints()->isVisible());
    // End Combat only sends its record.
    panel->onEndCombat(nullptr);
    EXPECT_EQ(interfaceRecords(), (std::vector<std::pair<uint32_t, uint32_t>>{{6, 0}}));
    EXPECT_EQ(world->realTime, 0);
    // Its frame ends the combat: no Controller-led combatant wants to fight.
    for (int i = 0; i < 6 && world->realTime == 0; ++i) game->frame(70);
    EXPECT_EQ(world->realTime, 1);
    panel->onTick();
    EXPECT_FALSE(panel->isVisible());
    // A pressed button's caption moves 3 pixels left until the release.
    endTurn->onMousePress(Point{2, 2}, 1, 0);
    EXPECT_EQ(endTurn->captionRect(), (Rect{-1, 2, endTurn->width() - 1, endTurn->height() + 2}));
    endTurn->onMouseRelease(Point{2, 2}, 1, 0);
    EXPECT_EQ(endTurn->captionRect().left, 2);
    // A click on the background stays on the panel.
    EXPECT_TRUE(panel->onMousePress(Point{2, 2}, 1, 0));
    EXPECT_TRUE(panel->onMouseRelease(Point{2, 2}, 1, 0));
    EXPECT_TRUE(panel->onMouseDouble(Point{2, 2}, 1, 0));
}

// ---------------------------------------------------------------- two peers

// The host's game of the play kit (its Server, its Client, World A under
// the root window) and a joiner: a Client on a PeerNetwork with a World of
// its own (B). The host's Server reaches the joiner through a PeerNetwork
// added to it; the test carries the messages between the two networks.
// Each World holds a member of each of the two human players, in the same
// slots, and both are in turn-based combat.
class TwoPeerTest : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        Server& server = game->server();
        hostNet = net_test::PeerNetwork::create();
        server.addNetwork(hostNet);
        hostNet->release();  // the server holds it
        joinerPeer = hostNet->addPeer();
        // The lobby seats the joiner, as before the launch.
        server.launched = server.started = 0;
        server.pump();
        PlayerInfo* slot = server.findPlayer(joinerPeer);
        ASSERT_NE(slot, nullptr);
        Server::setDefaultName(*slot);
        slot->number = 2;
        server.launched = server.started = 1;
        hostNet->sent.clear();
        joiner.client.playerId = slot->playerId;

        play->kit->data.write("actor.spr", actor_motion::actorSpriteBytes(actor_motion::actorSequences(), 2, 9, 2));
        other = std::make_unique<World>();
        for (World* w : {world, other.get()}) {
            theWorld = w;
            if (w == other.get()) {
                w->clear();
                ASSERT_TRUE(w->map.create(MapBox{-512, 0, -512, 512, 256, 512}));
                w->map.mapReady = 1;
            }
            route_table::placeBlock(w->map, route_table::floorBlock());
            w->players.resize(3);
            w->players[1].playerId = game->client.playerId;
            w->players[2].playerId = slot->playerId;
            for (size_t p : {1u, 2u}) {
                w->players[p].human = 1;
                w->players[p].setSquadMode();
            }
            fighters.push_back(fighter(*w, 1, 0.0f, 0.0f));
            fighters.push_back(fighter(*w, 2, 6.0f, 0.0f));
            ASSERT_TRUE(fighters.back() && fighters[fighters.size() - 2]);
            w->lastRealMs = world_test::FixedClocks::realMs;
            w->realTime = 1;
            options.game.turnBased = 1;
            w->startCombat();
        }
        theWorld = world;
        ASSERT_TRUE(world->isMultiplayer());
        ASSERT_EQ(fighters[0]->selfHandle, fighters[2]->selfHandle);
    }
    void TearDown() override {
        if (other) {
            theWorld = other.get();
            other->clear();
            theWorld = world;
            other.reset();
        }
        options.game.turnBased = 0;
        RootTest::TearDown();
    }

    // A living actor of the player on World w's floor, made as the play
    // kit makes its actors.
    Actor* fighter(World& w, int32_t player, float x, float z) {
        auto* a = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
        if (!a) return nullptr;
        play_test::PlayWorld::setDerived(*a, Derived::maxActionPoints, 10);
        play_test::PlayWorld::setDerived(*a, Derived::maxHitPoints, 40);
        a->status_.hitPoints = 40;
        a->status_.actionPoints = 10.0f;
        a->playerIndex = player;
        a->position = Vec3(x, 1.0f, z);
        a->setSprite(String("actor.spr"));
        a->updateMapBounds();
        w.players[size_t(player)].members.push_back(a->selfHandle);
        return a;
    }

    // One frame of each peer, the real clock 70 ms on: the host's (its
    // Server's pump and batches, its World), the messages to the joiner,
    // the joiner's (its World), the messages to the host.
    void bothFrames() {
        world_test::FixedClocks::realMs += 70;
        theWorld = world;
        game->client.process();
        for (const net_test::PeerNetwork::Sent& m : hostNet->sent)
            if (m.to == 0 || m.to == joinerPeer->id) joiner.net->post(nullptr, m.data);
        hostNet->sent.clear();
        theWorld = other.get();
        joiner.client.process();
        for (const net_test::PeerNetwork::Sent& m : joiner.net->sent) hostNet->post(joinerPeer, m.data);
        joiner.net->sent.clear();
        theWorld = world;
    }
    // Frames until both Worlds are back in real time (at most the count);
    // the tick of each at which it happened, -1 for none.
    std::pair<int32_t, int32_t> endTicks(int32_t frames) {
        int32_t a = -1, b = -1;
        for (int32_t i = 0; i < frames && (a < 0 || b < 0); ++i) {
            bothFrames();
            if (a < 0 && world->realTime) a = world->tick;
            if (b < 0 && other->realTime) b = other->tick;
        }
        return {a, b};
    }

    net_test::PeerNetwork* hostNet = nullptr;
    const Network::Peer* joinerPeer = nullptr;
    net_test::JoinedClient joiner;
    std::unique_ptr<World> other;
    std::vector<Actor*> fighters;  // World A's two, then World B's
};

// End Combat, from either player's panel, sends the code-6 record and
// changes nothing itself; its batch reaches both peers, whose Worlds both
// go back to real time at the same tick.
TEST_F(TwoPeerTest, EndCombatEndsItOnBothPeersAtTheSameTick) {
    open();
    // The joiner's own panel, over its Client.
    auto* joinerPanel = new WEndCombat(root, &joiner.client);
    struct Case {
        const char* who;
        WEndCombat* panel;
    };
    const Case cases[] = {{"the host", root->endCombat()}, {"the joiner", joinerPanel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        // Both peers in step, in turn-based combat.
        for (World* w : {world, other.get()}) {
            theWorld = w;
            options.game.turnBased = 1;
            w->startCombat();
        }
        theWorld = world;
        const int32_t before = other->tick;
        for (int i = 0; i < 3; ++i) bothFrames();
        ASSERT_EQ(world->realTime, 0);
        ASSERT_EQ(other->realTime, 0);
        ASSERT_GT(other->tick, before) << "the joiner's World runs on the host's batches";
        ASSERT_EQ(world->tick, other->tick) << "the peers run in step";

        c.panel->onEndCombat(nullptr);
        // Nothing local: both Worlds stay in turns until the record's frame.
        EXPECT_EQ(world->realTime, 0);
        EXPECT_EQ(other->realTime, 0);
        const auto [hostTick, joinerTick] = endTicks(20);
        EXPECT_GE(hostTick, 0) << "the host's World went back to real time";
        EXPECT_GE(joinerTick, 0) << "the joiner's World went back to real time";
        EXPECT_EQ(hostTick, joinerTick);
        EXPECT_TRUE(world->combatants.empty());
        EXPECT_TRUE(other->combatants.empty());
    }
}

}  // namespace
