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

// Every row, in the README's order. The keys are fixed (developer_keys.cpp);
// the windows' code installs the openers at start-up (setDeveloperOpener:
// the editor's rows by installEditorHooks, the menus' plot window by the
// front end's installFrontHooks), as play never includes them; a test may set
// a row's opener itself. A row without an opener keeps its key and opens
// nothing.
std::vector<DeveloperKey>& developerKeys();
// Gives the row of that place and exact modifier set its opener and pick;
// false when no row has that key.
bool setDeveloperOpener(DeveloperPlace place, uint16_t modifiers, WWindow* (*open)(WWindow* host),
                        void (*pick)(WWindow* host) = nullptr);

// Before the game is left: with trigger edits made through the editor and
// not saved to a trigger file, asks whether to save them (the editor's
// offerToSaveEditorEdits, installed by installEditorHooks). False when the
// player stays. Without the editor there are no edits: true.
bool askAboutEditorEdits(WWindow* parent);
void setEditorEditsQuestion(bool (*ask)(WWindow* parent));

// Has the editor call onEdited on each change made through its windows to a
// World's game (a recording cannot replay them). Kept here, where the editor
// reads it (editorEditsListener); null: nobody listens.
using EditorEditsListener = void (*)(World* world);
void onEditorEdits(EditorEditsListener onEdited);
EditorEditsListener& editorEditsListener();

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
