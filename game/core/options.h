#pragma once
// The player's settings: one global record, read from "zem.cfg" at start-up
// and written back at shut-down. Its "render." group is the engine's
// RenderOptions record; the game's start-up points the renderers at it.
#include <cstdint>

#include "morvane/render/render_options.h"
#include "morvane/string/string.h"

class Options {
public:
    Options();

    String name;       // the player's name
    String styleName;
    int32_t unstored = 3;
    // Set by the in-game window and read by the map renderer; never stored.
    uint8_t mapRendering = 0;
    RenderOptions render;
};

extern Options options;
