#pragma once
// RenderOptions: the flags the renderers read each time they draw, so a
// change shows on the next frame. The record belongs to whoever keeps the
// player's settings (the game's options keep one as their "render." group);
// the render manager holds a pointer to it and keeps a default record of its
// own until one is installed, so the engine never reaches into game code.
#include <cstdint>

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
    void setDefaults() { aaSprites = aaTiles = cornerLighting = mapBaseColour = tileShadows = 1; }
};
