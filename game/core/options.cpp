#include "game/core/options.h"

Options options;

void SoundOptions::setDefaults() {
    provider = "miles fast 2d positional audio";
    masterVolume = 100;
    musicVolume = 50;
    sfxVolume = 100;
    speechVolume = 100;
    mp3Folder = "music";
}

Options::Options() : name("Unnamed") {}
