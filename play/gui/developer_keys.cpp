/*
 * Keeps the table of F12 rows and carries a key release through it: findDeveloperKey picks the
 * row, offerDeveloperKey runs its pick, and openDeveloperWindow opens the row's window or raises
 * the one still living. The rows start without openers, so a key opens nothing until
 * setDeveloperOpener has filled its row. The table, the opened windows and the installed hooks are
 * static state shared by the whole program.
 */
#include "play/gui/developer_keys.h"

#include <map>

#include "morvane/event/event.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wwindow.h"

namespace {

constexpr uint16_t developerModifierMask = developerShift | developerCtrl | developerAlt;

// The window each row opened: a callback bound to a window is unbound when
// the window is destroyed, so it tells whether that window still lives.
std::map<const DeveloperKey*, Callback>& openedDeveloperWindows() {
    // Keyed by the row's address, so rows must not be added, removed or reordered once a window
    // has been opened: an entry would then belong to another row.
    static std::map<const DeveloperKey*, Callback> opened;
    return opened;
}

}  // namespace

namespace {

void toggleDeveloperSwitches(WWindow*) { developerSwitchesShown() = !developerSwitchesShown(); }

// The last row works through its pick alone; without an opener, openDeveloperWindow returns null
// after the switch was flipped.
std::vector<DeveloperKey> developerKeyRows = {
    {DeveloperPlace::play, developerCtrl, "Ctrl+F12", "trigger list", nullptr},
    {DeveloperPlace::play, developerShift, "Shift+F12", "live triggers", nullptr},
    {DeveloperPlace::play, developerAlt, "Alt+F12", "live variables", nullptr},
    {DeveloperPlace::play, developerCtrl | developerShift, "Ctrl+Shift+F12", "actor profile", nullptr},
    {DeveloperPlace::play, 0, "F12", "entity list", nullptr},
    {DeveloperPlace::play, developerShift | developerAlt, "Shift+Alt+F12", "log window", nullptr},
    {DeveloperPlace::play, developerCtrl | developerShift | developerAlt, "Ctrl+Shift+Alt+F12", "roster windows",
     nullptr},
    {DeveloperPlace::menus, 0, "F12", "plot window", nullptr},
    {DeveloperPlace::menus, developerCtrl, "Ctrl+F12", "developer switches (shown or hidden)", nullptr,
     toggleDeveloperSwitches},
};

bool (*editorEditsQuestion)(WWindow*) = nullptr;

}  // namespace

std::vector<DeveloperKey>& developerKeys() { return developerKeyRows; }

bool setDeveloperOpener(DeveloperPlace place, uint16_t modifiers, WWindow* (*open)(WWindow*),
                        void (*pick)(WWindow*)) {
    // Both fields are overwritten, so a call that leaves out pick also clears the pick the row
    // had.
    for (DeveloperKey& row : developerKeyRows)
        if (row.place == place && row.modifiers == modifiers) {
            row.open = open;
            row.pick = pick;
            return true;
        }
    return false;
}

bool askAboutEditorEdits(WWindow* parent) { return editorEditsQuestion ? editorEditsQuestion(parent) : true; }

void setEditorEditsQuestion(bool (*ask)(WWindow*)) { editorEditsQuestion = ask; }

EditorEditsListener& editorEditsListener() {
    static EditorEditsListener listener = nullptr;
    return listener;
}

void onEditorEdits(EditorEditsListener onEdited) { editorEditsListener() = onEdited; }

bool& developerSwitchesShown() {
    static bool shown = false;
    return shown;
}

const DeveloperKey* findDeveloperKey(DeveloperPlace place, uint8_t k, uint16_t modifiers) {
    if (k != key::f12) return nullptr;
    // The mask is 0x49. Modifiers 0x0A give 0x08, plain Ctrl, while 0x09 stays Ctrl+Shift and
    // names another row.
    const uint16_t held = modifiers & developerModifierMask;
    for (const DeveloperKey& row : developerKeys())
        if (row.place == place && row.modifiers == held) return &row;
    return nullptr;
}

bool offerDeveloperKey(DeveloperPlace place, uint8_t k, uint16_t modifiers, WWindow* host) {
    const DeveloperKey* row = findDeveloperKey(place, k, modifiers);
    if (!row) return false;
    if (row->pick) row->pick(host);
    openDeveloperWindow(*row, host);
    // A matching row takes the key even when it has no opener and nothing appeared.
    return true;
}

WWindow* openDeveloperWindow(const DeveloperKey& row, WWindow* host) {
    if (!row.open) return nullptr;
    // The first use creates an unbound entry. A map reference stays valid while row.open runs,
    // even if that call adds entries.
    Callback& opened = openedDeveloperWindows()[&row];
    if (opened.isBound()) {
        auto* window = static_cast<WWindow*>(opened.target());
        window->bringToFront();
        return window;
    }
    WWindow* window = row.open(host);
    // Bound to mark the window as alive. A null window leaves the entry unbound, so the next press
    // tries again.
    if (window) opened = makeCallback(window, &WWindow::closeWithCancel);
    return window;
}

bool closeTopDeveloperWindow(WWindow* host) {
    if (!host) return false;
    for (WWindow* child = host->lastChild(); child; child = child->prevSibling())
        for (auto& [row, opened] : openedDeveloperWindows())
            if (opened.isBound() && static_cast<WWindow*>(opened.target()) == child) {
                child->closeWithCancel(nullptr);
                // Returning at once keeps both loops from going on over children the close may
                // have changed.
                return true;
            }
    return false;
}

String& editorMission() {
    static String mission;
    return mission;
}

void openEditorAtStart(WWindow* host) {
    if (editorMission().isEmpty()) return;
    // Goes past offerDeveloperKey, so the row's pick does not run.
    if (const DeveloperKey* row = findDeveloperKey(DeveloperPlace::play, key::f12, developerCtrl))
        openDeveloperWindow(*row, host);
}
