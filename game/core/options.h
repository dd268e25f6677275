#pragma once
// The player's settings: one global record, read from "zem.cfg" at start-up
// and written back at shut-down. The engine's renderers read the render
// flags each time they draw, so a change shows on the next frame.
#include <cstdint>

#include "morvane/string/string.h"

// The "render." group. Only the two smoothing flags are kept in the file;
// the others stay on in play.
struct RenderOptions {
    static constexpr const char* aaSpritesKey = "render.aaSprites";
    static constexpr const char* aaTilesKey = "render.aaTiles";

    // Sprites blend their soft edges; off, they are cut at alpha 0.
    uint8_t aaSprites = 1;
    // Tiles blend their soft edges; off, they are cut at alpha 128.
    uint8_t aaTiles = 1;
    // Tiles are shaded by the light at each of their four corners; off,
    // each tile takes one mean light.
    uint8_t cornerLighting = 1;
    // The map's own base light colour; off, white.
    uint8_t mapBaseColour = 1;
    // Placed tiles test their corners for sun shadow; off, all sunlit.
    uint8_t tileShadows = 1;

    RenderOptions() { setDefaults(); }
    // Every flag on.
    void setDefaults();
};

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
