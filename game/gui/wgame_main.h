#pragma once
// The in-game root window, as far as the map view asks it: the one game
// window of the process and whether its dialog mode lets the map scroll.
#include <cstdint>

#include "morvane/gui/wwindow.h"

class WGameMain : public WWindow {
public:
    using WWindow::WWindow;

    // The game window of the process, or null while there is none.
    static WGameMain*& current();
    // Whether the map may scroll in the current dialog mode: modes 0, 1, 2,
    // 8 and 11 (pause) allow it.
    bool allowsMapScroll() const;
    // No root window forbids nothing.
    static bool mapScrollAllowed() { return current() == nullptr || current()->allowsMapScroll(); }

    int32_t dialogMode = 0;
};
