#pragma once
// The developer keys: one table of F12 combinations that open the editor's
// and the inspection windows, in play and in the menus. No menu of the game
// leads to these windows; the table is the only road, so no two rows may
// claim one key. Keys act on their release, as every command of play does.
//
// Modifiers are matched exactly on Shift, Ctrl and Alt; every other bit
// (the left/right variants, caps lock, auto-repeat) is ignored.
// Ctrl+Alt+F12 stays free: X servers take it to switch consoles.
#include <cstdint>
#include <vector>

#include "morvane/string/string.h"

class WWindow;
class World;

enum class DeveloperPlace : uint8_t { play, menus };

// The modifier bits a row names.
inline constexpr uint16_t developerShift = 0x1, developerCtrl = 0x8, developerAlt = 0x40;

struct DeveloperKey {
    DeveloperPlace place;
    uint16_t modifiers;  // an exact set of developerShift, developerCtrl, developerAlt
    const char* label;   // as the README lists it, e.g. "Ctrl+F12"
    const char* window;  // what the key opens
    // Opens the window over the host (the window of play, or the menu
    // manager) and returns it; null while the window's code is not built.
    WWindow* (*open)(WWindow* host);
    // Runs on every release the row takes, before its window opens or comes
    // to the front: what the window shows may follow the key (the actor
    // profile takes the entity under the pointer).
    void (*pick)(WWindow* host) = nullptr;
};

// The menus' F12 opener, defined with the plot window in the front end
// (front/wgrapher.cpp), which the game's windows never include: a plot
// window of the menu screens' size as the menu manager's screen; nothing
// over another host.
WWindow* openGrapher(WWindow* host);

// Every row, in the README's order. The keys are fixed; a window's code
// (or a test) sets its row's opener. Defined with the rows' windows by the
// editor (editor/developer_keys.cpp), which the windows of play never
// include.
std::vector<DeveloperKey>& developerKeys();

// Before the game is left: with trigger edits made through the editor and
// not saved to a trigger file, asks whether to save them (Yes runs the
// save, No lets them go, Cancel stays). False when the player stays,
// a save included that did not go through. Defined by the editor.
bool offerToSaveEditorEdits(WWindow* parent);

// Has the editor call onEdited on each change made through its windows to a
// World's game (a recording cannot replay them); defined by the editor.
void onEditorEdits(void (*onEdited)(World* world));

// The row a key names at that place, or null: only F12 with its exact
// modifier set.
const DeveloperKey* findDeveloperKey(DeveloperPlace place, uint8_t key, uint16_t modifiers);

// Offers a key release to the rows of the place. A matching row with an
// opener opens its window, or brings the one it opened to the front while
// that one lives; answers whether a row took the key.
bool offerDeveloperKey(DeveloperPlace place, uint8_t key, uint16_t modifiers, WWindow* host);

// Opens the row's window, or brings the one it opened to the front while
// that one lives; returns that window (null without an opener).
WWindow* openDeveloperWindow(const DeveloperKey& row, WWindow* host);

// Escape's first use in play: closes the topmost of the host's children
// that a row opened (the list the editor starts with too); false when none
// is open, and Escape goes on to the game.
bool closeTopDeveloperWindow(WWindow* host);

// The developer's switches of the menus (the lobby's one tick per frame,
// write movie and camera replay): hidden from players until Ctrl+F12 on a
// menu screen turns them on (again: off).
bool& developerSwitchesShown();

// The mission "--editor" started this run, or empty: the trigger editor
// opens on its triggers.
String& editorMission();
// At the window of play's first tick: with "--editor" the trigger list opens
// over it, modeless (no modal loop runs from a tick).
void openEditorAtStart(WWindow* host);
