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
    static std::map<const DeveloperKey*, Callback> opened;
    return opened;
}

}  // namespace

bool& developerSwitchesShown() {
    static bool shown = false;
    return shown;
}

const DeveloperKey* findDeveloperKey(DeveloperPlace place, uint8_t k, uint16_t modifiers) {
    if (k != key::f12) return nullptr;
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

bool closeTopDeveloperWindow(WWindow* host) {
    if (!host) return false;
    for (WWindow* child = host->lastChild(); child; child = child->prevSibling())
        for (auto& [row, opened] : openedDeveloperWindows())
            if (opened.isBound() && static_cast<WWindow*>(opened.target()) == child) {
                child->closeWithCancel(nullptr);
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
    if (const DeveloperKey* row = findDeveloperKey(DeveloperPlace::play, key::f12, developerCtrl))
        openDeveloperWindow(*row, host);
}
