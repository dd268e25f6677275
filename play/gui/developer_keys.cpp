#include "play/gui/developer_keys.h"

#include <map>

#include "play/widgets/wmisc_gui.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wlog.h"
#include "play/gui/wsquad_window.h"
#include "morvane/event/event.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wwindow.h"
#include "editor/wtrigger_menu.h"
#include "editor/wactor_profile.h"

namespace {

constexpr uint16_t developerModifierMask = developerShift | developerCtrl | developerAlt;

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

// The window each row opened: a callback bound to a window is unbound when
// the window is destroyed, so it tells whether that window still lives.
std::map<const DeveloperKey*, Callback>& openedDeveloperWindows() {
    static std::map<const DeveloperKey*, Callback> opened;
    return opened;
}

}  // namespace

std::vector<DeveloperKey>& developerKeys() { return developerKeyRows; }

bool& developerSwitchesShown() {
    static bool shown = false;
    return shown;
}

const DeveloperKey* findDeveloperKey(DeveloperPlace place, uint8_t k, uint16_t modifiers) {
    if (k != key::f12) return nullptr;
    const uint16_t held = modifiers & developerModifierMask;
    for (const DeveloperKey& row : developerKeyRows)
        if (row.place == place && row.modifiers == held) return &row;
    return nullptr;
}

bool offerDeveloperKey(DeveloperPlace place, uint8_t k, uint16_t modifiers, WWindow* host) {
    const DeveloperKey* row = findDeveloperKey(place, k, modifiers);
    if (!row) return false;
    if (row->pick) row->pick(host);
    openDeveloperWindow(*row, host);
    return true;
}

WWindow* openDeveloperWindow(const DeveloperKey& row, WWindow* host) {
    if (!row.open) return nullptr;
    Callback& opened = openedDeveloperWindows()[&row];
    if (opened.isBound()) {
        auto* window = static_cast<WWindow*>(opened.target());
        window->bringToFront();
        return window;
    }
    WWindow* window = row.open(host);
    if (window) opened = makeCallback(window, &WWindow::closeWithCancel);
    return window;
}

String& editorMission() {
    static String mission;
    return mission;
}

void openEditorAtStart(WWindow* host) {
    if (editorMission().isEmpty()) return;
    if (const DeveloperKey* row = findDeveloperKey(DeveloperPlace::play, key::f12, developerCtrl))
        openDeveloperWindow(*row, host);
}
