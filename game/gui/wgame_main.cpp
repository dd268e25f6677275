/*
 * Sizes the game window to its parent, keeps the process-wide pointer to it and decides by dialog
 * mode whether the map scrolls.
 */
#include "game/gui/wgame_main.h"

// Without a parent the rectangle is a default one.
WGameMain::WGameMain(WWindow* parent, Client* owner)
    : Client::ClientWindow(parent, parent ? Rect{0, 0, parent->width(), parent->height()} : Rect{}), client(owner) {}

// Returned by reference, so callers set and clear the pointer through it.
WGameMain*& WGameMain::current() {
    static WGameMain* window = nullptr;
    return window;
}

bool WGameMain::allowsMapScroll() const {
    switch (dialogMode) {
        case 0: case 1: case 2: case 8: case 11: return true;
        default: return false;
    }
}
