#pragma once
// The player's settings: one global record, read from "zem.cfg" at start-up
// and written back at shut-down. Its "render." group is the engine's
// RenderOptions record; the game's start-up points the renderers at it.
// One exchange serves both directions, so each key, its type and its
// default are declared once; the file lives in the user folder and is
// replaced only by a complete new one.
#include <cstdint>
#include <string>
#include <vector>

#include "morvane/core/geometry.h"
#include "morvane/render/render_options.h"
#include "morvane/string/dictionary.h"
#include "morvane/string/string.h"

class SoundManager;
class StandardApplication;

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

    void setDefaults() { *this = GameOptions(); }
};

// The "display." group: the screen mode and the window manager's cursor
// mode ("software", "hardware" or "threaded").
struct DisplayOptions {
    int32_t width = 800;
    int32_t height = 600;
    int32_t bpp = 32;
    String unstored;           // not in the file
    String cursorMode = String("hardware");

    // 800 x 600 x 32, cursor mode "hardware".
    void setDefaults() { *this = DisplayOptions(); }

    // The application's display change to width x height x bpp (nothing for
    // the current mode); then the window manager refreshes and takes the
    // cursor mode. (play/options/options_apply.cpp, with the application.)
    void apply(StandardApplication& application) const;
    // On the running application; nothing without one.
    void apply() const;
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
    static constexpr const char* defaultProvider = "miles fast 2d positional audio";

    String provider;
    int32_t masterVolume = 100;
    int32_t musicVolume = 50;
    int32_t sfxVolume = 100;
    int32_t speechVolume = 100;
    String mp3Folder;

    SoundOptions() { setDefaults(); }
    // defaultProvider, master 100, music 50, effects 100, speech 100,
    // folder "music".
    void setDefaults();
    // Hands the settings to the sound manager in this order: the provider
    // (opened by its index by name), the music folder, the music, effects,
    // master and speech volumes; then, when a World exists, the listener at
    // the map's listener position. (model/options/sound_options.cpp, in its own
    // library, so the options record does not pull the sound library in.)
    void apply(SoundManager& manager) const;
    void apply() const;

    // Where the map view puts the listener; false while no World exists.
    // The World installs it; none means no World.
    using ListenerPosition = bool (*)(Vec3* position);
    static ListenerPosition listenerPosition;
};

// The "network." group: the port a host listens on and the local
// network's listing asks, each peer's time-out, the address an addressless
// listing asks, and (in Options::name) the player's name. The command line
// may replace the port for one run and switch the per-tick checksums on;
// neither is stored.
struct NetworkOptions {
    static constexpr const char* portKey = "network.port";
    static constexpr const char* peerTimeoutKey = "network.peerTimeout";
    static constexpr const char* broadcastAddressKey = "network.broadcastAddress";
    static constexpr const char* playerNameKey = "network.playerName";

    static constexpr int32_t minPeerTimeout = 100;
    static constexpr int32_t maxPeerTimeout = 600000;

    int32_t port = 28960;
    int32_t peerTimeout = 5000;  // milliseconds
    String broadcastAddress = String("255.255.255.255");
    int32_t commandLinePort = 0;  // not in the file; 0: none
    uint8_t checksums = 0;        // not in the file: --checksums
    // Not in the file: --checksum-log, a data name in the user folder that
    // each executed World frame appends its checksum line to; empty: none.
    String checksumLog;
    // Not in the file: --command-log, a data name in the user folder that
    // the order trace appends to (each record sent and each one run, with
    // its frame, and its actor's place and waiting orders); empty: none.
    String commandLog;

    // The port this run uses: the command line's, else the stored one.
    int32_t effectivePort() const { return commandLinePort ? commandLinePort : port; }
    // Hands port, time-out and broadcast address to the remote network's
    // process-wide settings (values out of range fall back to the defaults).
    void apply() const;
};

// A setting of "zem.cfg" that start-up did not take as written, or the
// file itself when it could not be read: what the title's box names.
struct SettingNotTaken {
    enum class Kind {
        value,       // key, value as written, taken: the value the game uses
        unknownKey,  // key, value: no setting has the key; the entry is left out
        brokenLine,  // line, value (the line's text): left out
        file,        // error: the system's error number of the read
    };
    Kind kind = Kind::value;
    std::string key;
    std::string value;
    std::string taken;
    int32_t line = 0;
    int error = 0;
    // As standard error and the log show it.
    std::string warning;
};

class Options {
public:
    // The file, in the user folder.
    static constexpr const char* fileName = "/c:/zem.cfg";

    Options();

    // Reads "zem.cfg" (a missing or damaged file leaves unreadable keys at
    // their defaults), then loads the text tables of the folder "locale" and
    // applies the network group. A value out of its range takes its default
    // with a warning, and the file read is written back corrected. A file
    // that cannot be read as a plain file (a folder, a pipe, a device, one
    // the system refuses) is warned with its reason, and is never written:
    // keepsFile is then false.
    void loadConfig();
    // The text of "zem.cfg" as loadConfig reads it: line by line, the
    // exchange, then a warning for each key that is no setting.
    void readText(const std::string& text);
    // Puts every stored value outside the range its control offers back to
    // its default, one warning each; how many were.
    int32_t checkRanges();
    // The longest name a player's record carries, and the longest of the
    // other texts.
    static constexpr uint32_t maxNameLength = 31;
    static constexpr uint32_t maxTextLength = 255;
    // More than any settings file holds: reading stops there.
    static constexpr size_t maxConfigBytes = 1u << 20;
    // Writes all twenty-one keys to a temporary file beside "zem.cfg" and
    // renames it over the old one only when every write, the flush and the
    // close succeeded. False (and the old file untouched) otherwise, and
    // without a try when the last loadConfig did not read it as a file.
    bool saveConfig();
    // Whether "zem.cfg" may be written: the last loadConfig read it as a
    // plain file or found none.
    bool keepsFile = true;
    // The display group, then the sound group (options_apply.cpp).
    void apply(StandardApplication& application, SoundManager& manager) const;
    // On the running application and the global sound manager.
    void apply() const;

    // Both directions over the keys in their order, as `saving` says.
    void exchange();

    String name;       // the player's name
    String styleName;
    int32_t unstored = 3;
    GameOptions game;
    // Set by the in-game window and read by the map renderer; never stored.
    uint8_t mapRendering = 0;
    RenderOptions render;
    DisplayOptions display;
    SoundOptions sound;
    NetworkOptions network;
    uint8_t saving = 0;   // 1 while saving, 0 while loading
    Dictionary file;      // the file's entries during an exchange
    // Each value of the last loadConfig not taken as written, each key that
    // is no setting, each line that did not read, and the file when it could
    // not be read: one warning each, which the first title names.
    std::vector<SettingNotTaken> readWarnings;

    // Parses the text of "zem.cfg" into file, one line at a time when the
    // whole does not parse, so that a broken line costs only itself; each
    // such line is warned.
    void parseConfig(const std::string& text);

private:
    // A stored value that was not taken as written: one warning naming the
    // key, the value and the default taken.
    void notTaken(const char* key, const String& value, const char* why, const std::string& fallback);
    void warn(SettingNotTaken note);
    // The file could not be read (the system's error number): said, and the
    // file is not written back.
    void fileNotRead(int error);
    void warnUnknownKeys();
    // The keys the last loading exchange asked for.
    std::vector<const char*> exchangedKeys_;
    void exchange(const char* key, uint8_t& value, uint8_t fallback);
    void exchange(const char* key, int32_t& value, int32_t fallback);
    void exchange(const char* key, String& value, const String& fallback);
};

extern Options options;
