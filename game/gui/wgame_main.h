#pragma once
// The in-game root window, as far as the map view and the game start ask
// it: the one game window of the process and whether its dialog mode lets
// the map scroll. The Client creates it when play starts and runs it
// modally.
#include <cstdint>

#include "game/net/client.h"

class WGameMain : public Client::ClientWindow {
public:
    using Client::ClientWindow::ClientWindow;
    // Fills the Client's window.
    WGameMain(WWindow* parent, Client* client);

    // The game window of the process, or null while there is none.
    static WGameMain*& current();
    // Whether the map may scroll in the current dialog mode: modes 0, 1, 2,
    // 8 and 11 (pause) allow it.
    bool allowsMapScroll() const;
    // No root window forbids nothing.
    static bool mapScrollAllowed() { return current() == nullptr || current()->allowsMapScroll(); }

    Client* client = nullptr;
    int32_t dialogMode = 0;
};
