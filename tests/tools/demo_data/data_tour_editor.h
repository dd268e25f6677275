#pragma once
// The tour's steps over the editor's building blocks, each drawn once
// headless over the set's style: the field tool bar over a demo character's
// records in both layouts, each parameter picker's dialog, and the folder
// chooser of each browser mode over the set's own folders (its icons) with
// the item list beside it.
#include <memory>
#include <string>
#include <vector>

#include "editor/wtoolbar.h"
#include "editor/wtoolbar_browsers.h"
#include "editor/wtoolbar_pickers.h"
#include "tests/tools/demo_data/data_tour_bodies.h"
#include "tests/tools/demo_data/data_tour_entities.h"
#include "tests/tools/demo_data/data_tour_step.h"
#include "tests/tools/demo_data/data_tour_widgets.h"
#include "model/entity/entity_registry.h"
#include "model/entity/estream.h"

namespace data_tour {

inline void editorToolBar() {
    SetWorld set;
    Entity* actor = liveIn(set.world(), EntityRegistry::loadEntityFile(String("entities/characters/demo/zem_01_Stealth.ent")));
    if (!actor) {
        tourWarning("the tool bar's character could not be made");
        return;
    }
    EntityStream s;
    s.describe(*actor, {}, 0, false);
    if (s.records.size() < 10) tourWarning("the character describes fewer than ten fields");
    TourScreen screen;
    for (bool compact : {false, true}) {
        auto* bar = new WToolBar(&screen, Rect{0, 0, 300, 600}, Callback(), compact);
        bar->setFields(s.records, false);
        screen.drawOnce();
        // Collapsed, the group frames' titles and buttons only.
        bar->setFields(s.records, true);
        screen.drawOnce();
        delete bar;
    }
}

// A record of each picker and browser code, for the windows those codes make.
inline std::vector<EntityStreamField> editorPickerRecords() {
    std::vector<EntityStreamField> out;
    for (int32_t type : {RecordPlayer, RecordQualifiedNumber, RecordRandomRange, RecordModifier, RecordUnit,
                         RecordStringPair, RecordLocation, RecordSprite, RecordEntityFile, RecordImage,
                         RecordMissionFile, RecordSoundFile, RecordItemList}) {
        EntityStreamField f;
        f.type = type;
        f.name = String("field");
        f.pair = StreamPair{String("Skill"), String()};
        out.push_back(f);
    }
    return out;
}

// Every picker window on a tool bar, then each one's dialog over a World of
// the set, and each browser's chooser on its mode's folder.
inline void editorPickersAndBrowsers() {
    SetWorld set;
    TourScreen screen;
    auto* bar = new WToolBar(&screen, Rect{0, 0, 400, 600}, Callback(), false);
    bar->setFields(editorPickerRecords(), false);
    screen.drawOnce();
    int32_t pickers = 0, browsers = 0;
    for (const EntityStreamField& f : bar->fields()) {
        WWindow* dialog = nullptr;
        if (auto* picker = dynamic_cast<WPickerWindow*>(f.widget)) {
            dialog = picker->makeDialog(&screen);
            ++pickers;
        } else if (auto* browser = dynamic_cast<WBrowserWindow*>(f.widget)) {
            dialog = browser->makeDialog(&screen);
            ++browsers;
        }
        if (!dialog) continue;
        screen.drawOnce();
        delete dialog;
    }
    if (pickers != 7 || browsers != 5) tourWarning("the tool bar did not make the seven pickers and five browsers");
    // The item list's chooser, with the "Dir" button.
    auto* chooser = new WFolderBrowserDialog(&screen, String("choose entity"), String("entities/"),
                                             String("entities/items/"), String(".ent"));
    if (chooser->rowTexts().empty()) tourWarning("the entity chooser lists nothing in entities/items/");
    screen.drawOnce();
    delete chooser;
    delete bar;
}

inline std::vector<Step> editorSteps() {
    return {{"editor: the field tool bar over a character, both layouts", editorToolBar},
            {"editor: the seven picker dialogs and the five browsers' choosers", editorPickersAndBrowsers}};
}

}  // namespace data_tour
