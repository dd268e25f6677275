#pragma once
// The player's settings: one global record, read from "zem.cfg" at start-up
// and written back at shut-down. Its "render." group is the engine's
// RenderOptions record; the game's start-up points the renderers at it.
#include <cstdint>

#include "morvane/core/geometry.h"
#include "morvane/render/render_options.h"
#include "morvane/string/string.h"

class SoundManager;

// The "game." group.
struct GameOptions {
    static constexpr const char* messageFilterKey = "game.messageFilter";

    uint8_t turnBased = 0;     // combat turn by turn
    int32_t difficulty = 1;
    int32_t unstored = 0;      // not in the file; every load and save sets 0
    int32_t runMode = 0;       // walk, smart or run
    // Messages of a level above it are not logged.
    int32_t messageFilter = 1;
    uint8_t languageFilter = 0;  // word filter on the text tables
};

// The "sound." group: the 3D provider's name, the four volumes and the
// folder of the music tracks.
struct SoundOptions {
    static constexpr const char* providerKey = "sound.provider";
    static constexpr const char* masterVolumeKey = "sound.masterVolume";
    static constexpr const char* musicVolumeKey = "sound.musicVolume";
    static constexpr const char* sfxVolumeKey = "sound.sfxVolume";
    static constexpr const char* speechVolumeKey = "sound.speechVolume";
    static constexpr const char* mp3FolderKey = "sound.mp3Folder";

    String provider;
    int32_t masterVolume = 100;
    int32_t musicVolume = 50;
    int32_t sfxVolume = 100;
    int32_t speechVolume = 100;
    String mp3Folder;

    SoundOptions() { setDefaults(); }
    // "miles fast 2d positional audio", master 100, music 50, effects 100,
    // speech 100, folder "music".
    void setDefaults();
    // Hands the settings to the sound manager in this order: the provider
    // (opened by its index by name), the music folder, the music, effects,
    // master and speech volumes; then, when a World exists, the listener at
    // the map's listener position. (game/core/sound_options.cpp, in its own
    // library, so the options record does not pull the sound library in.)
    void apply(SoundManager& manager) const;
    void apply() const;

    // Where the map view puts the listener; false while no World exists.
    // The World installs it; none means no World.
    using ListenerPosition = bool (*)(Vec3* position);
    static ListenerPosition listenerPosition;
};

class Options {
public:
    Options();

    String name;       // the player's name
    String styleName;
    int32_t unstored = 3;
    GameOptions game;
    // Set by the in-game window and read by the map renderer; never stored.
    uint8_t mapRendering = 0;
    RenderOptions render;
    SoundOptions sound;
};

extern Options options;
