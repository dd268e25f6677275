#pragma once
// The menus: the menu manager, the full-screen window whose modal loop is the
// whole run of the program and which holds exactly one menu screen at a time,
// and the screens it shows: the title screen with its intro movie, the
// tutorial menu, the picture screens (lose, win, the exit sequence's end
// picture), the empty main menu and the profile selection.
//
// Every screen is 800 by 600 and the menu manager centres it. Adding a new
// screen closes the previous one; closed windows are deleted by the window
// manager's per-frame pre-step, so a screen may replace itself from its own
// button's callback.
#include "morvane/gui/wwindow.h"

class WWindowManager;

class WMenuManager : public WWindow {
public:
    // Covers the whole window manager as its child, creates the title screen
    // as the first screen and takes the focus.
    explicit WMenuManager(WWindowManager* parent);
    ~WMenuManager() override;

    // Opaque black over the whole area.
    void draw(DrawContext& dc) override;
    // A new screen: closes the current one (the first child) with 0x10, then
    // adds the new one centred.
    void addChild(WWindow* child, bool atBottom) override;
    // Takes the parent's new size and centres the screen again.
    void onParentResize(const Size& size) override;
    // Passes the request with 0x10 to the current screen; without one the
    // menus went wrong and the program ends (fatal).
    void requestClose(int32_t code) override;

    // The current screen, or null.
    WWindow* screen() const { return firstChild(); }
    // Puts the current screen at the centre.
    void centerScreen();
};

// Asks the application of the menu manager's window manager to quit: the
// menu manager's modal loop then ends and the application's run returns.
void quitApplication();
