#pragma once
// The tour's step over the developer windows of play, each drawn once
// headless over the set's style in a small World of the set's characters:
// the entity list in every filter, the log window over a history, and the
// roster of a squad of the six demo characters (every portrait there) and
// of a player without members (every slot "Not Loaded", no portrait).
#include "editor/wentity_list.h"
#include "play/widgets/wmisc_gui.h"
#include "tests/tools/demo_data/data_tour_bodies.h"
#include "tests/tools/demo_data/data_tour_map_view.h"
#include "tests/tools/demo_data/data_tour_step.h"
#include "tests/tools/demo_data/data_tour_widgets.h"
#include "play/gui/wlog.h"
#include "play/gui/wsquad_window.h"
#include "morvane/gui/wbackground.h"

namespace data_tour {

inline void developerWindows() {
    SetWorld set;
    World& world = set.world();
    if (world.players.size() < 3) world.players.resize(3);
    for (const char* file : {"zem_01_Stealth", "zem_02_Sniper", "zem_03_SMG", "zem_04_Medic", "zem_05_Trapper",
                             "zem_06_Grenade"}) {
        Entity* e = liveIn(world, EntityRegistry::loadEntityFile(String("entities/characters/demo/") + file + ".ent"));
        if (!e) {
            tourWarning(std::string("the roster's character ") + file + " could not be made");
            return;
        }
        e->tagName = file;
        world.players[1].members.push_back(e->selfHandle);
    }
    TourScreen screen;
    auto* list = new WEntityList(&screen, nullptr);
    screen.drawOnce();
    list->onBound(nullptr);
    screen.drawOnce();
    list->onAll(nullptr);
    screen.drawOnce();
    if (list->list()->items().size() < 6) tourWarning("the entity list does not list the squad");
    delete list;
    // Over a history of its own: the program's history grows with every
    // run of the tour in one process, and the window would show another
    // screen each time.
    const std::vector<String> history = WLog::messageHistory();
    WLog::messageHistory().clear();
    WLog::addLine(String("A line of the log.\n"));
    auto* log = new WLog(&screen);
    screen.drawOnce();
    delete log;
    WLog::messageHistory() = history;
    for (Player* player : {&world.players[1], &world.players[2]}) {
        auto* roster = new WSquadWindow(&screen, 0, player, 0);
        screen.drawOnce();
        if (!roster->picture() || !roster->selectionWindow()->picture())
            tourWarning("the roster shows no picture");
        const bool squad = player == &world.players[1];
        for (int32_t slot = 0; slot < WSquadWindow::slotCount; ++slot)
            if ((roster->portrait(slot)->image() != nullptr) != squad)
                tourWarning("a roster slot's portrait is " + std::string(squad ? "missing" : "shown"));
        delete roster->selectionWindow();
        delete roster;
    }
}

inline std::vector<Step> developerWindowSteps() {
    return {{"developer windows (entity list, log window, roster with and without portraits)", developerWindows}};
}

}  // namespace data_tour
