#include "game/gui/wgame_main.h"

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
