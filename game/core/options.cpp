/*
 * Holds the global options record and moves it to and from its configuration file as pairs of key
 * and text. One exchange list serves both directions: saving is 0 to take values out of file and 1
 * to put them in, so a setting added to the list is both loaded and saved. Fallbacks come from
 * freshly constructed records. After the exchange, loadConfig also loads the language and applies
 * the network settings, while saveConfig writes the pairs to disk.
 */
#include "game/core/options.h"

#include "common/language.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/text_stream.h"
#include "morvane/network/win32/dp_network.h"

Options options;

SoundOptions::ListenerPosition SoundOptions::listenerPosition = nullptr;

// The SoundOptions constructor calls this, so these values are also the fallbacks
// Options::exchange uses for missing sound keys.
void SoundOptions::setDefaults() {
    provider = defaultProvider;
    masterVolume = 100;
    musicVolume = 50;
    sfxVolume = 100;
    speechVolume = 100;
    mp3Folder = "music";
}

// Unusable values are replaced on the way to the network settings, and the options themselves stay
// as they were. The defaults stand in for a port outside 1 to 65535, a timeout outside 100 to
// 600000 ms and an empty address.
void NetworkOptions::apply() const {
    const NetworkOptions d;
    DPNetwork::Settings& s = DPNetwork::settings();
    const int32_t p = effectivePort();
    s.port = uint16_t(p > 0 && p <= 65535 ? p : d.port);
    s.peerTimeoutMs = uint32_t(peerTimeout >= 100 && peerTimeout <= 600000 ? peerTimeout : d.peerTimeout);
    s.broadcastAddress = broadcastAddress.isEmpty() ? d.broadcastAddress : broadcastAddress;
}

Options::Options() : name("Unnamed") {}

void Options::exchange(const char* key, uint8_t& value, uint8_t fallback) {
    // A nonzero value is saved as "true" and so comes back as 1.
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
        // The quotes are part of the stored text, so an empty value still writes two characters.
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
    // Set as soon as it is known, because loadConfig loads the language tables after this
    // exchange.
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

void Options::loadConfig() {
    saving = 0;
    file.clear();
    file.Load(fileName);
    exchange();
    language.load(String(Language::defaultFolder));
    file.clear();
    // Must follow exchange, which fills the port, timeout and address it reads.
    network.apply();
}

bool Options::saveConfig() {
    saving = 1;
    file.clear();
    exchange();
    // A failed save must leave the previous file whole.
    const bool ok = fileManager.saveByRename(String(fileName), [this](File& out) { return file.write(out); }) ==
                    FileManager::SaveResult::saved;
    // The pairs can go only now, because the lambda above writes them out during saveByRename.
    file.clear();
    saving = 0;
    return ok;
}
