// The editor's part of the developer keys and of leaving a game: the
// windows its rows open and the question about unsaved trigger edits,
// installed into the windows of play (play/gui/developer_keys.h) at
// start-up, as play never includes the editor.
#include "editor/developer_keys.h"

#include "play/gui/developer_keys.h"

#include "editor/wactor_profile.h"
#include "editor/wentity_list.h"
#include "editor/wtrigger_menu.h"
#include "morvane/gui/wwindow.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wlog.h"
#include "play/gui/wsquad_window.h"
#include "play/widgets/wmisc_gui.h"
#include "model/world/world.h"

namespace {

// The inspection windows of play, over the window of play: the entity list
// for its map view, the log window, and the local player's roster (mode 0)
// with its selection window.
WWindow* openEntityList(WWindow* host) {
    auto* root = dynamic_cast<WGameMain*>(host);
    return new WEntityList(host, root ? root->mapView() : nullptr);
}
WWindow* openLogWindow(WWindow* host) { return new WLog(host); }
WWindow* openRoster(WWindow* host) {
    auto* root = dynamic_cast<WGameMain*>(host);
    Player* player = root && root->mapView() ? root->mapView()->getPlayer() : nullptr;
    // A closed roster leaves its selection window behind: a roster opened
    // again takes that one instead of stacking another under it.
    int32_t withSelection = 0;
    for (WWindow* child = host ? host->firstChild() : nullptr; child; child = child->nextSibling())
        if (dynamic_cast<WSquadSelectionWindow*>(child)) withSelection = 1;
    return new WSquadWindow(host, 0, player, withSelection);
}

}  // namespace

void installEditorHooks() {
    setDeveloperOpener(DeveloperPlace::play, developerCtrl, &openTriggerList);
    setDeveloperOpener(DeveloperPlace::play, developerShift, &openLiveTriggers);
    setDeveloperOpener(DeveloperPlace::play, developerAlt, &openLiveVariables);
    setDeveloperOpener(DeveloperPlace::play, developerCtrl | developerShift, &openActorProfile,
                       &inspectEntityUnderPointer);
    setDeveloperOpener(DeveloperPlace::play, 0, &openEntityList);
    setDeveloperOpener(DeveloperPlace::play, developerShift | developerAlt, &openLogWindow);
    setDeveloperOpener(DeveloperPlace::play, developerCtrl | developerShift | developerAlt, &openRoster);
    setEditorEditsQuestion(&offerToSaveEditorEdits);
}

bool offerToSaveEditorEdits(WWindow* parent) {
    const bool unsaved = trigger_editor::unsavedEdits;
    if (!trigger_editor::offerToSave(parent, theWorld, "menu_quitUnsavedEdits")) return false;
    // Left without saving, the edits go with the game.
    if (unsaved && trigger_editor::editedWorld == theWorld) trigger_editor::unsavedEdits = false;
    return true;
}
