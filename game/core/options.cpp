#include "game/core/options.h"

Options options;

void RenderOptions::setDefaults() {
    aaSprites = 1;
    aaTiles = 1;
    cornerLighting = 1;
    mapBaseColour = 1;
    tileShadows = 1;
}

void SoundOptions::setDefaults() {
    provider = "miles fast 2d positional audio";
    masterVolume = 100;
    musicVolume = 50;
    sfxVolume = 100;
    speechVolume = 100;
    mp3Folder = "music";
}

Options::Options() : name("Unnamed") {}
