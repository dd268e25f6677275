#include "model/options/options.h"

#include "model/text/language.h"
#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/text_stream.h"
#include "morvane/network/win32/dp_network.h"

Options options;

SoundOptions::ListenerPosition SoundOptions::listenerPosition = nullptr;

void SoundOptions::setDefaults() {
    provider = defaultProvider;
    masterVolume = 100;
    musicVolume = 50;
    sfxVolume = 100;
    speechVolume = 100;
    mp3Folder = "music";
}

void NetworkOptions::apply() const {
    const NetworkOptions d;
    DPNetwork::Settings& s = DPNetwork::settings();
    const int32_t p = effectivePort();
    s.port = uint16_t(p > 0 && p <= 65535 ? p : d.port);
    s.peerTimeoutMs =
        uint32_t(peerTimeout >= minPeerTimeout && peerTimeout <= maxPeerTimeout ? peerTimeout : d.peerTimeout);
    s.broadcastAddress = broadcastAddress.isEmpty() ? d.broadcastAddress : broadcastAddress;
}

Options::Options() : name("Unnamed") {}

void Options::exchange(const char* key, uint8_t& value, uint8_t fallback) {
    if (saving) {
        file.insert(String(key), String(value ? "true" : "false"));
        return;
    }
    // The word reader takes "true" and "false" in any case and leaves the
    // value for any other word; only a missing word gives the default.
    TIStringStream in(file.Find(String(key)));
    bool b = value != 0;
    in >> b;
    value = in.fail() ? fallback : uint8_t(b ? 1 : 0);
}

void Options::exchange(const char* key, int32_t& value, int32_t fallback) {
    if (saving) {
        TOStringStream out;
        out << value;
        file.insert(String(key), out.str());
        return;
    }
    TIStringStream in(file.Find(String(key)));
    int32_t v = fallback;
    in >> v;
    value = in.fail() ? fallback : v;
}

void Options::exchange(const char* key, String& value, const String& fallback) {
    if (saving) {
        file.insert(String(key), String("\"") + value + "\"");
        return;
    }
    TIStringStream in(file.Find(String(key)));
    String v;
    in >> v;
    value = in.fail() ? fallback : v;
}

void Options::exchange() {
    const GameOptions g;
    const DisplayOptions d;
    const RenderOptions r;
    const SoundOptions s;
    exchange("game.turnBased", game.turnBased, g.turnBased);
    exchange("game.difficulty", game.difficulty, g.difficulty);
    exchange("game.runMode", game.runMode, g.runMode);
    exchange("game.languageFilter", game.languageFilter, g.languageFilter);
    language.setWordFilter(game.languageFilter != 0);
    exchange(GameOptions::messageFilterKey, game.messageFilter, g.messageFilter);
    game.unstored = 0;
    mapRendering = 0;
    exchange("display.width", display.width, d.width);
    exchange("display.height", display.height, d.height);
    exchange("display.bpp", display.bpp, d.bpp);
    exchange("display.cursorMode", display.cursorMode, d.cursorMode);
    exchange(RenderOptions::aaSpritesKey, render.aaSprites, r.aaSprites);
    exchange(RenderOptions::aaTilesKey, render.aaTiles, r.aaTiles);
    exchange(SoundOptions::mp3FolderKey, sound.mp3Folder, s.mp3Folder);
    exchange(SoundOptions::masterVolumeKey, sound.masterVolume, s.masterVolume);
    exchange(SoundOptions::musicVolumeKey, sound.musicVolume, s.musicVolume);
    exchange(SoundOptions::sfxVolumeKey, sound.sfxVolume, s.sfxVolume);
    exchange(SoundOptions::speechVolumeKey, sound.speechVolume, s.speechVolume);
    exchange(SoundOptions::providerKey, sound.provider, s.provider);
    const NetworkOptions n;
    exchange(NetworkOptions::portKey, network.port, n.port);
    exchange(NetworkOptions::peerTimeoutKey, network.peerTimeout, n.peerTimeout);
    exchange(NetworkOptions::broadcastAddressKey, network.broadcastAddress, n.broadcastAddress);
    exchange(NetworkOptions::playerNameKey, name, String("Unnamed"));
}

namespace {

bool isOfferedMode(int32_t width, int32_t height, int32_t bpp) {
    const bool size = (width == 800 && height == 600) || (width == 1024 && height == 768);
    // 16 and 32 bits full screen, 0 the window.
    return size && (bpp == 0 || bpp == 16 || bpp == 32);
}

}  // namespace

int32_t Options::checkRanges() {
    const GameOptions g;
    const DisplayOptions d;
    const SoundOptions s;
    const NetworkOptions n;
    int32_t corrected = 0;
    auto warn = [&corrected](const char* key, const std::string& value, const char* range, const std::string& fallback) {
        MV_WARNING("zem.cfg: %s %s is out of range (%s); it takes its default %s", key, value.c_str(), range,
                   fallback.c_str());
        ++corrected;
    };
    // The ranges of the option pages' controls: each value a control can
    // show, and nothing it cannot (a dial without its needle, a slider past
    // its track, a window off the screen).
    struct Int {
        const char* key;
        int32_t& value;
        int32_t low, high, fallback;
        const char* range;
    };
    const Int ints[] = {
        {"game.difficulty", game.difficulty, 0, 3, g.difficulty, "0 to 3"},
        {"game.runMode", game.runMode, 0, 2, g.runMode, "0 to 2"},
        {GameOptions::messageFilterKey, game.messageFilter, 0, 3, g.messageFilter, "0 to 3"},
        {SoundOptions::masterVolumeKey, sound.masterVolume, 0, 127, s.masterVolume, "0 to 127"},
        {SoundOptions::musicVolumeKey, sound.musicVolume, 0, 127, s.musicVolume, "0 to 127"},
        {SoundOptions::sfxVolumeKey, sound.sfxVolume, 0, 127, s.sfxVolume, "0 to 127"},
        {SoundOptions::speechVolumeKey, sound.speechVolume, 0, 127, s.speechVolume, "0 to 127"},
        {NetworkOptions::portKey, network.port, 1, 65535, n.port, "1 to 65535"},
        {NetworkOptions::peerTimeoutKey, network.peerTimeout, NetworkOptions::minPeerTimeout,
         NetworkOptions::maxPeerTimeout, n.peerTimeout, "100 to 600000 milliseconds"},
    };
    for (const Int& i : ints) {
        if (i.value >= i.low && i.value <= i.high) continue;
        warn(i.key, std::to_string(i.value), i.range, std::to_string(i.fallback));
        i.value = i.fallback;
    }
    // The mode is one choice of the display page: its three keys go together.
    if (!isOfferedMode(display.width, display.height, display.bpp)) {
        warn("display mode", std::to_string(display.width) + " x " + std::to_string(display.height) + " x " +
                                 std::to_string(display.bpp),
             "800 x 600 or 1024 x 768, at 16 or 32 bits or 0 for a window",
             std::to_string(d.width) + " x " + std::to_string(d.height) + " x " + std::to_string(d.bpp));
        display.width = d.width;
        display.height = d.height;
        display.bpp = d.bpp;
    }
    if (!(display.cursorMode == "software" || display.cursorMode == "hardware" || display.cursorMode == "threaded")) {
        warn("display.cursorMode", std::string("\"") + display.cursorMode.c_str() + "\"",
             "software, hardware or threaded", std::string("\"") + d.cursorMode.c_str() + "\"");
        display.cursorMode = d.cursorMode;
    }
    // The music folder is looked up in the data: a data name only.
    if (!FileManager::isDataName(sound.mp3Folder) || sound.mp3Folder.length() > maxTextLength) {
        warn(SoundOptions::mp3FolderKey, std::string("\"") + sound.mp3Folder.c_str() + "\"",
             "a folder name of the data", std::string("\"") + s.mp3Folder.c_str() + "\"");
        sound.mp3Folder = s.mp3Folder;
    }
    if (sound.provider.length() > maxTextLength) {
        warn(SoundOptions::providerKey, "of " + std::to_string(sound.provider.length()) + " characters",
             "a provider's name", std::string("\"") + s.provider.c_str() + "\"");
        sound.provider = s.provider;
    }
    if (network.broadcastAddress.length() > maxTextLength) {
        warn(NetworkOptions::broadcastAddressKey, "of " + std::to_string(network.broadcastAddress.length()) +
             " characters", "an address", std::string("\"") + n.broadcastAddress.c_str() + "\"");
        network.broadcastAddress = n.broadcastAddress;
    }
    // A name the lobby can carry whole.
    if (name.length() > maxNameLength) {
        warn(NetworkOptions::playerNameKey, "of " + std::to_string(name.length()) + " characters",
             ("at most " + std::to_string(maxNameLength)).c_str(), "\"Unnamed\"");
        name = "Unnamed";
    }
    return corrected;
}

void Options::loadConfig() {
    saving = 0;
    file.clear();
    file.Load(fileName);
    exchange();
    language.load(String(Language::defaultFolder));
    file.clear();
    // A value out of range is never kept: the file is written back as the
    // record now holds it, so that what it says is what the game uses.
    if (checkRanges() > 0 && !saveConfig()) MV_WARNING("zem.cfg: the corrected settings could not be written");
    network.apply();
}

bool Options::saveConfig() {
    saving = 1;
    file.clear();
    exchange();
    // A failed save must leave the previous file whole.
    const bool ok = fileManager.saveByRename(String(fileName), [this](File& out) { return file.write(out); }) ==
                    FileManager::SaveResult::saved;
    file.clear();
    saving = 0;
    return ok;
}
