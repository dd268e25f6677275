#pragma once
// The tour's step over the window of play: the map view's small World with
// a selected member that has every condition and both extras, so that every
// status icon asks for its texts; then the pause picture and, in turn-based
// play, the end-turn panel, the speech box, the tutorial box with the key
// help, the in-game menu with both its questions and the file window in
// both modes, each drawn once headless over the set's style.
#include "common/wmisc_gui.h"
#include "data/data_tour_map_view.h"
#include "game/gui/wend_combat.h"
#include "game/gui/wgame_main.h"
#include "game/gui/wgame_menu.h"
#include "game/gui/wspeech.h"

namespace data_tour {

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
    for (const auto& [key, flags] : {std::pair<const char*, int32_t>{"menu_load", 0x14}, {"menu_quit", 0x3}}) {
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
    delete root;
    WGameMain::resetProcessState();
}

inline std::vector<Step> rootWindowSteps() {
    return {{"root window (status icons, pause picture, end-turn panel, speech and tutorial boxes, in-game menu, file window)", rootWindow}};
}

}  // namespace data_tour
