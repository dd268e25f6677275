#pragma once
// The tour's step over the window of play: the map view's small World with
// a selected member that has every condition and both extras, so that every
// status icon asks for its texts; then the pause picture and, in turn-based
// play, the end-turn panel, the speech box, the tutorial box with the key
// help, the in-game menu with both its questions, the file window in
// both modes, and the equipment screen with a loot and with a steal window,
// each drawn once headless over the set's style. A second step opens the
// wrist computer over the set's first mission.
#include <algorithm>

#include "play/widgets/wmisc_gui.h"
#include "tests/tools/demo_data/data_tour_map_view.h"
#include "play/gui/wend_combat.h"
#include "play/gui/waccuracy.h"
#include "play/gui/wabiliton.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wsquad_member.h"
#include "play/gui/wgame_menu.h"
#include "model/entity/usable/container.h"
#include "play/gui/winventory.h"
#include "play/gui/wloot.h"
#include "play/gui/wpopup_help.h"
#include "play/gui/wsquad_equip.h"
#include "play/gui/wspeech.h"
#include "play/gui/wiibase.h"
#include "play/gui/wiihand.h"
#include "play/gui/wstack_input.h"
#include "play/gui/wviz_desc.h"
#include "play/gui/wvizpad.h"
#include "morvane/gui/wlist_box.h"
#include "tools/demo_data/entities.h"
#include "tools/demo_data/mission.h"
#include "play/gui/wcharacter.h"
#include "play/gui/wpick_list.h"

namespace data_tour {

// The item widgets: both hands (a loaded two-mode gun and an empty rifle),
// a list row of the timed charge, then each keypad dialog, drawn once.
inline void itemWindows(World& world, Actor& member, WGameMain* root, Client*, TourScreen& screen) {
    auto load = [&world](const char* file) { return liveIn(world, EntityRegistry::loadEntityFile(String(file))); };
    Entity* smg = load("entities/weapons/SMG.ent");
    Entity* rifle = load("entities/weapons/Rifle.ent");
    Entity* charge = load("entities/traps/TimedCharge.ent");
    Entity* trigger = load("entities/traps/Trigger.ent");
    Entity* rounds = load("entities/ammo/9mm.ent");
    if (!smg || !rifle || !charge || !trigger) {
        tourWarning("the item widgets' entities could not be made");
        return;
    }
    if (auto* empty = dynamic_cast<Weapon*>(rifle)) empty->magazine = EntityHandle();
    member.equipped[Actor::Hand1] = smg->selfHandle;
    member.equipped[Actor::Hand2] = rifle->selfHandle;
    // The game bar's own hands, on its art, where the player sees them.
    for (int32_t hand : {0, 1}) {
        WIIHand* slot = root->gameBar() ? root->gameBar()->hand(hand) : nullptr;
        if (!slot) return tourWarning("the game bar has no hands");
        slot->setActor(member.selfHandle);
        slot->onTick();
    }
    auto* list = new WZEMListBox(root, Rect{400, 100, 600, 300});
    auto* row = new WIIList(Callback(), Callback());
    row->setItem(charge->selfHandle);
    list->setItems({row});
    row->onTick();
    screen.drawOnce();
    delete list;
    if (rounds) rounds->setQuantity(12);
    auto* count = new WMoveStackInput(root, rounds ? rounds->selfHandle : charge->selfHandle, 12);
    screen.drawOnce();
    count->close(closeCancel);
    auto* timer = new WZEMTimer(root, charge->selfHandle);
    screen.drawOnce();
    timer->close(closeCancel);
    auto* frequency = new WZEMFrequency(root, trigger->selfHandle, trigger->frequency());
    screen.drawOnce();
    frequency->close(closeCancel);
}

// Every weapon, throwable, kit and chem of the set in both hands of the
// game bar, each a stack of three, in each of its fire modes: the left hand
// active, the right one lowered.
inline void everyHeldItem(World& world, Actor& member, WGameMain* root, TourScreen& screen) {
    WGameBar* bar = root->gameBar();
    if (!bar) return tourWarning("the game bar has no hands");
    const EntityHandle before[2] = {member.equipped[Actor::Hand1], member.equipped[Actor::Hand2]};
    int32_t shown = 0;
    for (const demo_data::entities::FileRow& row : demo_data::entities::files()) {
        static const char* const held[] = {"Weapon", "SkillConsumable", "Consumable", "Lockpick"};
        if (std::find_if(std::begin(held), std::end(held), [&row](const char* c) { return row.className == c; }) ==
            std::end(held))
            continue;
        Entity* items[2] = {liveIn(world, EntityRegistry::loadEntityFile(String(row.file.c_str()))),
                            liveIn(world, EntityRegistry::loadEntityFile(String(row.file.c_str())))};
        if (!items[0] || !items[1]) {
            tourWarning("the hand's item " + row.file + " could not be made");
            continue;
        }
        for (int32_t hand : {0, 1}) {
            items[hand]->setQuantity(3);
            member.equipped[size_t(hand)] = items[hand]->selfHandle;
        }
        for (int32_t mode = 0; mode < std::max(items[0]->modeCount(), 1); ++mode) {
            for (int32_t hand : {0, 1}) {
                items[hand]->selectMode(mode);
                bar->hand(hand)->setActor(member.selfHandle);
                bar->hand(hand)->onTick();
            }
            screen.drawOnce();
            ++shown;
        }
    }
    if (shown == 0) tourWarning("no weapon or kit of the set was shown in a hand");
    member.equipped[Actor::Hand1] = before[0];
    member.equipped[Actor::Hand2] = before[1];
}

// The equipment screen with a loot window on a locker holding a kit and
// with a steal window on the other member's pack, each drawn once, the
// member carrying a gun, rounds and the kit.
inline void inventoryWindows(World& world, Actor& member, Actor& other, WGameMain* root, TourScreen& screen) {
    auto load = [&world](const char* file) { return liveIn(world, EntityRegistry::loadEntityFile(String(file))); };
    Entity* locker = load("entities/containers/Locker.ent");
    Entity* carried[3] = {load("entities/weapons/SMG.ent"), load("entities/ammo/9mm.ent"),
                          load("entities/items/FirstAidKit.ent")};
    Entity* stored = load("entities/items/FirstAidKit.ent");
    Entity* pocket = load("entities/ammo/9mm.ent");
    if (!locker || !carried[0] || !carried[1] || !carried[2] || !stored || !pocket) {
        tourWarning("the inventory windows' entities could not be made");
        return;
    }
    EntityHandle stack;
    // A stack of rounds, so the rows show a count.
    carried[1]->setQuantity(24);
    for (Entity* e : carried) member.addToInventory(e->selfHandle, stack, e->quantity(), 1);
    // The gun in the active hand, so the statistics pane shows its ammunition line.
    const EntityHandle heldBefore = member.equipped[member.activeHand()];
    member.equipped[member.activeHand()] = carried[0]->selfHandle;
    locker->addToInventory(stored->selfHandle, stack, 1, 1);
    other.addToInventory(pocket->selfHandle, stack, pocket->quantity(), 1);
    if (auto* c = dynamic_cast<Container*>(locker)) c->stateName = "Open";
    // A window and then its pane tick, as the frame's tick would.
    auto tick = [](WWindow* w, WInvActor* pane) {
        w->onTick();
        pane->onTick();
        for (WListItem* row : pane->listBox()->items()) row->onTick();
    };
    root->setMode(WGameMain::lootMode, locker->selfHandle);
    auto* equip = dynamic_cast<WSquadEquip*>(root->dialogs().equipment);
    auto* loot = dynamic_cast<WLoot*>(root->dialogs().loot);
    if (!equip || !loot || !equip->image() || !loot->image()) {
        tourWarning("the equipment screen or the loot window shows no picture");
        root->setMode(WGameMain::noDialog);
        return;
    }
    tick(equip, equip->pane());
    tick(loot, loot->pane());
    screen.drawOnce();
    if (equip->pane()->listBox()->items().size() < 3) tourWarning("the equipment screen lists not what is carried");
    if (loot->pane()->listBox()->items().empty()) tourWarning("the loot window lists not what the locker holds");
    root->setMode(WGameMain::stealMode, other.selfHandle);
    if (auto* steal = dynamic_cast<WSteal*>(root->dialogs().steal)) {
        tick(steal, steal->pane());
        screen.drawOnce();
        if (steal->pane()->listBox()->items().empty()) tourWarning("the steal window lists not the victim's pack");
    } else {
        tourWarning("the root window shows no steal window");
    }
    root->setMode(WGameMain::noDialog);
    member.equipped[member.activeHand()] = heldBefore;
}

// The game bar with its children drawn, the accuracy popup beside the
// sentry buttons, the text log and a flashing squad button.
inline void gameBar(WGameMain* root, Actor* member, TourScreen& screen) {
    WGameBar* bar = root->gameBar();
    if (!bar || !bar->background()) {
        tourWarning("the root window shows no game bar picture");
        return;
    }
    bar->onTick();
    screen.drawOnce();
    if (!bar->command(WGameBar::skl)->upImage() || !bar->actionPoints()->isVisible())
        tourWarning("the game bar's buttons have no art");
    WSquadMember* button = bar->squadMembers()[0];
    if (!button || button->member != member->selfHandle) tourWarning("the game bar shows no squad button");
    else {
        button->flashAlert();
        button->onTick();
        screen.drawOnce();
    }
    const Rect& sentry = bar->sentryBox(0)->rect();
    auto* popup = new WAccuracy(bar, bar->mapView(), Point{sentry.left + 32, sentry.top});
    screen.drawOnce();
    if (!popup->image()) tourWarning("the accuracy popup has no picture");
    popup->close(closeCancel);
    // The tool tip of each of the bar's own buttons, as the window manager
    // shows it when the pointer rests there.
    {
        auto* help = new WPopupHelp(screen.style());
        screen.addChild(help, false);
        for (WWindow* c = bar->firstChild(); c; c = c->nextSibling()) {
            // Keys only: a squad button's tool tip is already its text.
            if (c->tooltip.isEmpty() || !c->isVisible() || c->tooltip.findFirstOf(" \n") >= 0) continue;
            const Point at = c->getScreenPosition();
            help->moveTo(Point{at.x + c->width() / 2, at.y + c->height() / 2});
            help->setTitle(c->tooltip);
            screen.drawOnce();
        }
        delete help;
    }
    bar->addLogLine(String("A line of the log."), false);
    bar->toggleMapText();
    screen.drawOnce();
    bar->toggleMapText();
}

// The skill-use screen with the squad's values, and the description pane
// showing a skill and a character.
inline void skillScreen(WGameMain* root, TourScreen& screen) {
    root->setMode(WGameMain::skillMode);
    auto* skills = dynamic_cast<WAbiliton*>(root->dialogs().skills);
    if (!skills || !skills->background()->image() || !skills->skillButton(0)->upImage()) {
        tourWarning("the skill-use screen has no art");
    } else {
        skills->onTick();
        screen.drawOnce();
        if (skills->skillButton(1)->caption().isEmpty()) tourWarning("the skill-use screen's labels are empty");
    }
    root->setMode(WGameMain::noDialog);
}

// The description pane where the player sees it, on the character
// screen's light panel: a skill, then a character.
inline void descriptionPane(WCharacter& review, TourScreen& screen) {
    WVizDesc* pane = review.descriptionPane();
    if (!pane) return tourWarning("the character screen has no description pane");
    pane->showItem(String("lockpick"));
    screen.drawOnce();
    if (!pane->picture()->image() || pane->nameLine()->text().isEmpty())
        tourWarning("the description pane shows no picture or name for a skill");
    pane->showCharacter(String("zemSniper"));
    screen.drawOnce();
}

// The character screen in review (mode 3, each status tab) and in
// creation, and both pick lists, each drawn once.
inline void characterScreens(WGameMain* root, Actor& member, TourScreen& screen) {
    // No perk owed: the perk picker would run a modal loop here.
    member.attributes.base.traits[Traits::perksToTake] = 0;
    member.attributes.update();
    root->setMode(WGameMain::characterMode);
    auto* review = dynamic_cast<WCharacter*>(root->dialogs().character);
    if (!review || !review->background()->image() || !review->portrait(0)->portraitImage()) {
        tourWarning("the character review has no art or no portrait");
    } else {
        screen.drawOnce();
        for (const char* tab : {"status", "kills"}) {
            review->onTab(String(tab));
            screen.drawOnce();
        }
        descriptionPane(*review, screen);
    }
    root->setMode(WGameMain::noDialog);
    auto* create = new WCharacter(&screen, member.selfHandle, WCharacter::ModeCreate);
    screen.drawOnce();
    if (!create->background()->image() || !create->traitRow(0).box->onImage())
        tourWarning("the character creation has no art");
    create->close(closeCancel);
    String race = member.raceName();
    auto* races = new WPickRace(&screen, race, false);
    screen.drawOnce();
    if (!races->background()->image() || races->list()->items().empty())
        tourWarning("the race picker has no art or no race");
    races->close(closeCancel);
    String perk;
    auto* perks = new WPickPerk(&screen, perk, member.attributes.derivedBase, 1, true);
    screen.drawOnce();
    perks->close(closeCancel);
}

inline void rootWindow() {
    SetWorld set;
    World& world = set.world();
    MapManager& map = world.map;
    if (!map.create(MapBox{-512, 0, -512, 512, 256, 512})) {
        tourWarning("the root window's map could not be made");
        return;
    }
    const int32_t bounds[6] = {-512, 0, -512, 512, 0, 512};
    map.setScaledBounds(bounds);
    // The map made anew took the selection ring's sprite with it.
    world.resetRandom();
    const uint32_t floor = map.addTile(String("tiles/floor_concrete_1.til"));
    map.loadTile(floor);
    for (int32_t x = -64; x < 64; x += 8)
        for (int32_t z = -64; z < 64; z += 8) {
            auto* o = new MapObjectCore();
            o->init(uint16_t(floor), map.tiles[floor], Integer3{x, 0, z}, 0, 0, 0);
            map.regionAt(x >> 8, z >> 8)->addObject(o);
        }
    if (world.players.size() < 3) world.players.resize(3);
    Actor* member = mapViewActor(world, 1, 0.0f, 0.0f);
    Actor* other = mapViewActor(world, 1, 3.0f, 0.0f);
    if (!member || !other) {
        tourWarning("the root window's characters could not be made");
        return;
    }
    member->selected = 1;
    // Every condition and both extras.
    member->status_.poisonLevel = 1;
    member->status_.radLevel = 1;
    member->status_.bandageLevel = 3;
    member->unconscious = 1;
    member->injured = {0, 1, 1, 1, 1, 0, 0, 0, 0};
    Attributes& current = member->attributes.current;
    current.chems[Chems::korvexAddiction] = 1;
    current.chems[Chems::overdose] = 100000;
    current.chems[Chems::withdrawal] = 1;
    current.derived[Derived::maxCarryWeight] = -1;
    member->attributes.base.goneUpLevel = true;
    member->sneakLink = other->selfHandle;

    TourMapRender drawn(map);
    Client client;
    client.playerId = world.players[1].playerId = 7;
    TourScreen screen;
    auto* root = new WGameMain(&screen, &client);
    root->onTick();
    screen.drawOnce();
    if (root->shownConditions().size() != WGameMain::conditionKeys.size() || root->shownExtras().size() != 2)
        tourWarning("the root window shows not every status icon");
    gameBar(root, member, screen);
    inventoryWindows(world, *member, *other, root, screen);
    skillScreen(root, screen);
    characterScreens(root, *member, screen);
    root->setMode(WGameMain::pauseMode);
    screen.drawOnce();
    if (!root->pauseWin()) tourWarning("the root window shows no pause picture");
    root->setMode(WGameMain::noDialog);
    world.realTime = 0;
    world.combatants = {member->selfHandle};
    world.turnIndex = 0;
    root->endCombat()->onTick();
    screen.drawOnce();
    if (!root->endCombat()->isVisible()) tourWarning("the root window shows no end-turn panel");
    world.realTime = 1;
    world.combatants.clear();
    root->setMode(WGameMain::speechMode);
    if (auto* speech = dynamic_cast<WSpeech*>(root->dialogs().speech)) {
        speech->setText(String("A line of speech.\n"));
        screen.drawOnce();
    } else {
        tourWarning("the root window shows no speech box");
    }
    root->showKeyHelp();
    screen.drawOnce();
    if (!WTutor::current()) tourWarning("the key help shows no tutorial box");
    root->setMode(WGameMain::menuMode);
    screen.drawOnce();
    if (!WGameMain::gameMenu()) tourWarning("the root window shows no in-game menu");
    // The menu's two questions, drawn as the boxes they ask in.
    for (const auto& [key, flags] : {std::pair<const char*, int32_t>{"menu_load", 0x14}, {"menu_quit", 0x3}, {"menu_quitMultiplayer", 0x3}}) {
        openMessageBox(root, language.guiText.Find(String(key)), flags);
        screen.drawOnce();
        WWindow* box = root->lastChild();
        if (dynamic_cast<WZEMMessageBox*>(box)) box->close(closeCancel);
        else tourWarning("the in-game menu's question shows no box");
    }
    root->setMode(WGameMain::noDialog);
    for (bool save : {true, false}) {
        auto* files = new WFileWindow(&screen, save);
        screen.drawOnce();
        files->close(closeCancel);
    }
    itemWindows(world, *member, root, &client, screen);
    everyHeldItem(world, *member, root, screen);
    delete root;
    WGameMain::resetProcessState();
}

// The first mission of the set loaded with its texts, map picture and
// objectives, and its briefing logged: the window of play opens the wrist
// computer on the briefing; then its list and the map page with each
// objective selected in turn.
inline void wristComputer() {
    const std::vector<demo_data::missions::MissionDef>& missions = demo_data::missions::missions();
    if (missions.empty()) {
        tourWarning("the wrist computer has no mission of the set");
        return;
    }
    const demo_data::missions::MissionDef& mission = missions.front();
    SetWorld set;
    World& world = set.world();
    world.clear();
    if (!world.loadFile(String(mission.file().c_str()), true, nullptr, false, nullptr)) {
        tourWarning("the wrist computer's mission does not load");
        return;
    }
    world.speechTexts.setMissListener(language.missListener());
    const String brief = world.speechTexts.Find(String(mission.briefKey().c_str()));
    world.addSpeechList(String(mission.title.c_str()), brief);
    if (!world.minimap || world.objectives.empty())
        tourWarning("the wrist computer's mission has no map picture or no objectives");
    if (world.players.size() < 3) world.players.resize(3);
    TourMapRender drawn(world.map);
    Client client;
    client.playerId = world.players[1].playerId = 7;
    TourScreen screen;
    auto* root = new WGameMain(&screen, &client);
    auto* pad = dynamic_cast<WVizpad*>(root->dialogs().vizpad);
    if (!pad || !pad->image() || !pad->backButton()->isVisible()) {
        tourWarning("a mission with briefings opens no wrist computer on its briefing");
    } else {
        screen.drawOnce();
        pad->showBriefsList();
        screen.drawOnce();
        if (pad->briefingList()->items().empty()) tourWarning("the wrist computer lists no briefing");
        pad->showMapPage();
        for (size_t i = 0; i < world.objectives.size(); ++i) {
            const MinimapObjective& o = world.objectives[i];
            pad->onMousePress(Point{WVizpad::mapArea.left + o.x, WVizpad::mapArea.top + o.y}, 1, 0);
            screen.drawOnce();
        }
        for (int32_t i = 0; i < WVizpad::markerCount; ++i)
            if (!pad->marker(i)) tourWarning(std::string("the wrist computer has no ") + WVizpad::markerNames[size_t(i)]);
        if (!world.objectives.empty() && pad->objectiveString().isEmpty())
            tourWarning("the wrist computer shows no objective text");
    }
    root->setMode(WGameMain::noDialog);
    delete root;
    WGameMain::resetProcessState();
    WVizpad::resetState();
}

inline std::vector<Step> rootWindowSteps() {
    return {{"wrist computer (gui/back/vizpad, gui/misc/pmap/, a mission's briefing, map picture and objectives)",
             wristComputer},
            {"root window (status icons, pause picture, end-turn panel, game bar and accuracy popup, equipment screen with loot and steal windows, skill-use screen, description pane, character screen in review and creation, race and perk pick lists, speech and tutorial boxes, in-game menu, file window, item widgets, keypad dialogs, every weapon, throwable, kit and chem in both hands)", rootWindow}};
}

}  // namespace data_tour
