#include "game/core/options.h"

Options options;

void RenderOptions::setDefaults() {
    aaSprites = 1;
    aaTiles = 1;
    cornerLighting = 1;
    mapBaseColour = 1;
    tileShadows = 1;
}

Options::Options() : name("Unnamed") {}
