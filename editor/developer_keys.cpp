// The developer keys' rows and the editor's edits hook: declared with the
// keys' table in the windows of play (play/gui/developer_keys.h), defined
// here with the windows the rows open, which play never includes.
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

// The rows' windows come with their own code; until then a row keeps its key
// reserved and opens nothing.
void toggleDeveloperSwitches(WWindow*) { developerSwitchesShown() = !developerSwitchesShown(); }

std::vector<DeveloperKey> developerKeyRows = {
    {DeveloperPlace::play, developerCtrl, "Ctrl+F12", "trigger list", &openTriggerList},
    {DeveloperPlace::play, developerShift, "Shift+F12", "live triggers", &openLiveTriggers},
    {DeveloperPlace::play, developerAlt, "Alt+F12", "live variables", &openLiveVariables},
    {DeveloperPlace::play, developerCtrl | developerShift, "Ctrl+Shift+F12", "actor profile", openActorProfile,
     inspectEntityUnderPointer},
    {DeveloperPlace::play, 0, "F12", "entity list", openEntityList},
    {DeveloperPlace::play, developerShift | developerAlt, "Shift+Alt+F12", "log window", openLogWindow},
    {DeveloperPlace::play, developerCtrl | developerShift | developerAlt, "Ctrl+Shift+Alt+F12", "roster windows",
     openRoster},
    {DeveloperPlace::menus, 0, "F12", "plot window", openGrapher},
    {DeveloperPlace::menus, developerCtrl, "Ctrl+F12", "developer switches (shown or hidden)", nullptr,
     toggleDeveloperSwitches},
};

}  // namespace

std::vector<DeveloperKey>& developerKeys() { return developerKeyRows; }

void onEditorEdits(void (*onEdited)(World* world)) { trigger_editor::onEdited = onEdited; }

bool offerToSaveEditorEdits(WWindow* parent) {
    if (!trigger_editor::unsavedEdits || !theWorld || trigger_editor::editedWorld != theWorld) return true;
    const int32_t answer =
        trigger_editor::say(parent, "menu_quitUnsavedEdits", String(), closeYes | closeNo | closeCancel);
    if (answer == closeNo) {
        trigger_editor::unsavedEdits = false;
        return true;
    }
    World* world = theWorld;
    return answer == closeYes && WTriggerMenu::saveScript(parent, [world]() -> const TriggerManager* {
               return theWorld == world ? &world->triggers : nullptr;
           });
}
