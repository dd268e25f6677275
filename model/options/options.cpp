/*
 * Moves the player's settings between zem.cfg, the options record and the network layer. Loading
 * parses the text line by line into a dictionary, exchanges each known key with its field,
 * corrects values out of range and then applies the network settings. The same exchange list
 * serves reading and writing; the saving flag chooses the direction, so it must be set before
 * exchange runs. What could not be taken is logged and gathered in readWarnings, and it makes
 * loadConfig write the file back. A file that could not be read clears keepsFile, which blocks
 * each save until the next load.
 */
#include "model/options/options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/text/language.h"
#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/text_stream.h"
#include "morvane/network/win32/dp_network.h"

Options options;

SoundOptions::ListenerPosition SoundOptions::listenerPosition = nullptr;

// The volumes lie on the scale of 0 to 127 that checkRanges enforces, so 100 is not the loudest.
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
    // The port is tested before it is narrowed to 16 bits: 70000 would otherwise wrap to 4464.
    // This and the timeout fall back to their defaults on their own, without relying on
    // checkRanges having run.
    s.port = uint16_t(p > 0 && p <= 65535 ? p : d.port);
    s.peerTimeoutMs =
        uint32_t(peerTimeout >= minPeerTimeout && peerTimeout <= maxPeerTimeout ? peerTimeout : d.peerTimeout);
    s.broadcastAddress = broadcastAddress.isEmpty() ? d.broadcastAddress : broadcastAddress;
}

Options::Options() : name("Unnamed") {}

namespace {

std::string trimmed(const String& text) {
    std::string t(text.c_str(), text.length());
    // Text of nothing but blanks gives no first position and returns empty. Otherwise both ends
    // are inclusive: for " a b " they are 1 and 3, so 3 characters are kept.
    const size_t first = t.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return t.substr(first, t.find_last_not_of(" \t\r\n") - first + 1);
}

// The warnings of one line's parse, held back while it runs.
std::vector<std::string>* heldWarnings = nullptr;
int holdWarning(const char* line) {
    if (heldWarnings) heldWarnings->emplace_back(line);
    return 0;
}

std::string lowered(std::string t) {
    // The cast matters: tolower is undefined for the negative values that a plain char can hold
    // for letters beyond ASCII.
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

}  // namespace

void Options::warn(SettingNotTaken note) {
    // Logged before the note is moved into the list, since the move may leave its text empty.
    MV_WARNING("%s", note.warning.c_str());
    readWarnings.push_back(std::move(note));
}

void Options::notTaken(const char* key, const String& value, const char* why, const std::string& fallback) {
    char line[512];
    // The line shows at most 200 characters of the value so that the reason and the default still
    // fit; the note keeps the value whole.
    std::snprintf(line, sizeof line, "zem.cfg: %s \"%.200s\" is %s; it takes its default %s", key, value.c_str(), why,
                  fallback.c_str());
    warn({SettingNotTaken::Kind::value, key, std::string(value.c_str(), value.length()), fallback, 0, 0, line});
}

void Options::fileNotRead(int error) {
    // From here saveConfig refuses to write, so defaults never replace a file whose content was
    // not seen.
    keepsFile = false;
    const std::string why = error == EISDIR ? "it is a folder"
                            : error == ENXIO ? "it is not a plain file"
                                             : std::strerror(error);
    warn({SettingNotTaken::Kind::file, std::string(), std::string(), std::string(), 0, error,
          "zem.cfg cannot be read (" + why + "): every setting takes its default, and none is kept"});
}

void Options::warnUnknownKeys() {
    // Looked up as the file's own keys are, so that only a key no exchange
    // asks for is said.
    Dictionary known;
    // The list was filled by the exchange just before, so this must run after exchange() in its
    // reading direction; with an empty list each key in the file would be reported.
    for (const char* key : exchangedKeys_) known.insert(String(key), String());
    std::vector<String> keys;
    file.keys(keys);
    for (const String& key : keys) {
        if (known.contains(key)) continue;
        const String value = file.Find(key);
        char line[512];
        std::snprintf(line, sizeof line, "zem.cfg: %.200s is not a setting; its entry is left out", key.c_str());
        warn({SettingNotTaken::Kind::unknownKey, std::string(key.c_str(), key.length()),
              std::string(value.c_str(), value.length()), std::string(), 0, 0, line});
    }
}

void Options::exchange(const char* key, uint8_t& value, uint8_t fallback) {
    // Keys are gathered only while reading, for warnUnknownKeys.
    if (!saving) exchangedKeys_.push_back(key);
    if (saving) {
        file.insert(String(key), String(value ? "true" : "false"));
        return;
    }
    // "true" or "false", in any case; a missing key quietly takes the
    // default, any other word says so.
    value = fallback;
    // The fallback is already in place, so each way out from here leaves a valid value.
    if (!file.contains(String(key))) return;
    const String stored = file.Find(String(key));
    // Only the compared word is trimmed and lowered, so " TRUE" counts as true, while a warning
    // quotes the stored value as it was written.
    const std::string word = lowered(trimmed(stored));
    if (word == "true")
        value = 1;
    else if (word == "false")
        value = 0;
    else
        notTaken(key, stored, "neither true nor false", fallback ? "true" : "false");
}

void Options::exchange(const char* key, int32_t& value, int32_t fallback) {
    if (!saving) exchangedKeys_.push_back(key);
    if (saving) {
        TOStringStream out;
        out << value;
        file.insert(String(key), out.str());
        return;
    }
    // The whole value must be one whole number that fits: "1e30" is not 1,
    // and an overflowing number is not the largest one.
    value = fallback;
    if (!file.contains(String(key))) return;
    const String stored = file.Find(String(key));
    const std::string text = trimmed(stored);
    // strtoll sets errno on overflow but never clears it, so an older error would be taken for a
    // number too large.
    errno = 0;
    char* end = nullptr;
    const long long v = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
    // The end must be reached: "12abc" stops at the "a" and is refused. Empty text skips strtoll
    // and leaves end null, so it is tested first.
    if (text.empty() || !end || *end != '\0')
        notTaken(key, stored, "not a whole number", std::to_string(fallback));
    else if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        notTaken(key, stored, "too large a number", std::to_string(fallback));
    else
        value = int32_t(v);
}

void Options::exchange(const char* key, String& value, const String& fallback) {
    if (!saving) exchangedKeys_.push_back(key);
    if (saving) {
        // Text is stored between quotes, unlike the true, false and numbers of the other two
        // forms.
        file.insert(String(key), String("\"") + value + "\"");
        return;
    }
    TIStringStream in(file.Find(String(key)));
    String v;
    in >> v;
    // Where the stream yields no string the fallback is taken without a warning, unlike in the
    // other two forms.
    value = in.fail() ? fallback : v;
}

// Runs for loading and saving alike, so a setting added here is both read and written, and its key
// counts as known. The freshly constructed option groups supply the defaults.
void Options::exchange() {
    exchangedKeys_.clear();
    const GameOptions g;
    const DisplayOptions d;
    const RenderOptions r;
    const SoundOptions s;
    exchange("game.turnBased", game.turnBased, g.turnBased);
    exchange("game.difficulty", game.difficulty, g.difficulty);
    exchange("game.runMode", game.runMode, g.runMode);
    exchange("game.languageFilter", game.languageFilter, g.languageFilter);
    // The filter takes effect with the exchange itself, so the language already has it when
    // loadConfig loads the texts.
    language.setWordFilter(game.languageFilter != 0);
    exchange(GameOptions::messageFilterKey, game.messageFilter, g.messageFilter);
    // This field and mapRendering have no key in the file and return to 0 with each exchange, a
    // save included.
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
    // The sizes are tested as pairs: 800 x 768 is refused although each number is offered on its
    // own.
    const bool size = (width == 800 && height == 600) || (width == 1024 && height == 768);
    // 16 and 32 bits full screen, 0 the window.
    return size && (bpp == 0 || bpp == 16 || bpp == 32);
}

}  // namespace

// Runs after the exchange, on values that already have the right type. It returns the number of
// corrections, which loadConfig uses to decide whether the file is written back.
int32_t Options::checkRanges() {
    const GameOptions g;
    const DisplayOptions d;
    const SoundOptions s;
    const NetworkOptions n;
    int32_t corrected = 0;
    // written: the value as the file held it, when the warning describes it.
    auto outOfRange = [this, &corrected](const char* key, const std::string& value, const char* range,
                                         const std::string& fallback, const std::string* written = nullptr) {
        // This only warns and counts. Each caller assigns the default itself, and does so
        // afterwards, because the warning quotes the old value.
        char line[512];
        std::snprintf(line, sizeof line, "zem.cfg: %s %.200s is out of range (%s); it takes its default %s", key,
                      value.c_str(), range, fallback.c_str());
        this->warn({SettingNotTaken::Kind::value, key, written ? *written : value, fallback, 0, 0, line});
        ++corrected;
    };
    auto quoted = [](const String& text) { return "\"" + std::string(text.c_str(), text.length()) + "\""; };
    // The ranges of the option pages' controls: each value a control can
    // show, and nothing it cannot (a dial without its needle, a slider past
    // its track, a window off the screen).
    struct Int {
        const char* key;
        // A reference, so that the loop over the table corrects the option itself and not a copy.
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
        // Both bounds are allowed, so a volume of 127 stays. A value outside takes the default,
        // not the nearest bound: 200 does not become 127.
        if (i.value >= i.low && i.value <= i.high) continue;
        outOfRange(i.key, std::to_string(i.value), i.range, std::to_string(i.fallback));
        i.value = i.fallback;
    }
    // The mode is one choice of the display page: its three keys go together.
    if (!isOfferedMode(display.width, display.height, display.bpp)) {
        // One warning and one correction stand for all three keys. Replacing only the odd one
        // could leave a mix that is still not offered.
        outOfRange("display mode",
                   std::to_string(display.width) + " x " + std::to_string(display.height) + " x " +
                       std::to_string(display.bpp),
                   "800 x 600 or 1024 x 768, at 16 or 32 bits or 0 for a window",
                   std::to_string(d.width) + " x " + std::to_string(d.height) + " x " + std::to_string(d.bpp));
        display.width = d.width;
        display.height = d.height;
        display.bpp = d.bpp;
    }
    if (!(display.cursorMode == "software" || display.cursorMode == "hardware" || display.cursorMode == "threaded")) {
        outOfRange("display.cursorMode", quoted(display.cursorMode), "software, hardware or threaded",
                   quoted(d.cursorMode));
        display.cursorMode = d.cursorMode;
    }
    // The music folder is looked up in the data: a data name only.
    if (!FileManager::isDataName(sound.mp3Folder) || sound.mp3Folder.length() > maxTextLength) {
        outOfRange(SoundOptions::mp3FolderKey, quoted(sound.mp3Folder), "a folder name of the data",
                   quoted(s.mp3Folder));
        sound.mp3Folder = s.mp3Folder;
    }
    if (sound.provider.length() > maxTextLength) {
        // For text that is too long the warning gives just the length, while the note receives the
        // full value through written. It is copied before the option is replaced.
        const std::string written = quoted(sound.provider);
        outOfRange(SoundOptions::providerKey, "of " + std::to_string(sound.provider.length()) + " characters",
                   "a provider's name", quoted(s.provider), &written);
        sound.provider = s.provider;
    }
    if (network.broadcastAddress.length() > maxTextLength) {
        const std::string written = quoted(network.broadcastAddress);
        outOfRange(NetworkOptions::broadcastAddressKey,
                   "of " + std::to_string(network.broadcastAddress.length()) + " characters", "an address",
                   quoted(n.broadcastAddress), &written);
        network.broadcastAddress = n.broadcastAddress;
    }
    // A name the lobby can carry whole.
    if (name.length() > maxNameLength) {
        const std::string written = quoted(name);
        outOfRange(NetworkOptions::playerNameKey, "of " + std::to_string(name.length()) + " characters",
                   ("at most " + std::to_string(maxNameLength)).c_str(), "\"Unnamed\"", &written);
        name = "Unnamed";
    }
    return corrected;
}

void Options::parseConfig(const std::string& text) {
    // The file as the game writes it holds one entry a line: read so, a
    // broken line (a brace left open) loses itself and not the lines after
    // it. Each line's parse holds its own warnings back; a line that warns
    // or holds no entry is said once, with the parser's reason.
    file.clear();
    std::vector<std::string> held;
    size_t at = 0;
    // The number rises for blank and comment lines too, so a warning names the line as an editor
    // counts it. A last line without a line break ends at the text's size, and the next start then
    // lies past it and ends the loop.
    for (int32_t number = 1; at < text.size(); ++number) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::string t = trimmed(String(line.c_str()));
        if (t.empty() || t.compare(0, 2, "//") == 0) continue;
        Dictionary one;
        std::vector<String> keys;
        held.clear();
        {
            // The log's output is swapped for this one parse and put back before warn() logs, so
            // that the warning reaches the usual output and not the held list.
            const Log::Output old = warningLog.output();
            heldWarnings = &held;
            warningLog.setOutput(holdWarning);
            if (one.parse(line.data(), uint32_t(line.size()), "zem.cfg")) one.keys(keys);
            warningLog.setOutput(old);
            heldWarnings = nullptr;
        }
        // A line that gave an entry but also a warning is dropped whole; a half-understood value
        // does not get into the dictionary.
        if (keys.empty() || !held.empty()) {
            std::string reason = held.empty() ? std::string("no entry") : held.front();
            const size_t colon = reason.find("zem.cfg:");
            // The parser saw this line alone, so its own position says nothing about the file and
            // is cut off: "zem.cfg:1: bad brace" becomes "bad brace", and the real line number is
            // put in front below.
            if (colon != std::string::npos) reason = reason.substr(reason.find(": ", colon) + 2);
            while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
            char warning[600];
            std::snprintf(warning, sizeof warning, "zem.cfg:%d: the line \"%.200s\" does not read (%.200s) and is left out",
                          int(number), t.c_str(), reason.c_str());
            warn({SettingNotTaken::Kind::brokenLine, std::string(), t, std::string(), number, 0, warning});
            continue;
        }
        for (const String& k : keys) file.insert(k, one.Find(k));
    }
}

void Options::readText(const std::string& text) {
    parseConfig(text);
    // Before warnUnknownKeys, since this call fills the list of known keys, and after parseConfig,
    // whose dictionary both of them read.
    exchange();
    warnUnknownKeys();
}

void Options::loadConfig() {
    saving = 0;
    file.clear();
    // The notes and keepsFile start afresh, so an earlier load that failed does not keep this one
    // from saving.
    readWarnings.clear();
    keepsFile = true;
    // A folder, a named pipe, a socket or a device is never opened (reading
    // one could wait forever), and what could not be read is never written
    // over: the player's file stays as it is.
    std::string text;
    FileStat kind;
    // A file that does not exist sets neither kind nor error: the text stays empty, each setting
    // takes its default and no warning is given.
    const bool found = fileManager.stat(String(fileName), kind);
    errno = 0;
    if (found && (kind.flags & 1)) {
        fileNotRead(EISDIR);
    } else if (found && (kind.flags & 2)) {
        fileNotRead(ENXIO);
    } else if (File* in = fileManager.open(String(fileName), FILE_READ)) {
        char chunk[4096];
        int32_t n = 0;
        while ((n = in->read(chunk, int32_t(sizeof chunk))) > 0 && text.size() < maxConfigBytes) text.append(chunk, size_t(n));
        // Kept before the release, which may change errno.
        const int error = errno;
        in->release();
        if (n < 0) {
            // A part of a file is not used: the read failed, so what arrived before the error is
            // dropped and the defaults apply throughout.
            text.clear();
            fileNotRead(error ? error : EIO);
        }
    } else if (found) {
        fileNotRead(errno ? errno : EIO);
    }
    // Called even with empty text, since this is what puts the defaults into the record.
    readText(text);
    language.load(String(Language::defaultFolder));
    file.clear();
    // A value not taken is never kept: the file is written back as the
    // record now holds it, so that what it says is what the game uses.
    const bool notTakenAsWritten = !readWarnings.empty();
    // checkRanges stands first so that it runs whatever was warned about before. When the file
    // could not be read, keepsFile stops the line before saveConfig, and no failed write is
    // reported. Broken lines and unknown keys vanish with the rewrite, because only exchanged keys
    // are written.
    if ((checkRanges() > 0 || notTakenAsWritten) && keepsFile && !saveConfig())
        MV_WARNING("zem.cfg: the corrected settings could not be written (%s)",
                   std::strerror(fileManager.lastSaveError() ? fileManager.lastSaveError() : EIO));
    // Last, so that the network layer receives the corrected port, timeout and address.
    network.apply();
}

bool Options::saveConfig() {
    if (!keepsFile) return false;
    // Turns each exchange into a write from the record into the dictionary. It must be back at 0
    // before the next read, as readText does not set it.
    saving = 1;
    file.clear();
    exchange();
    // A failed save must leave the previous file whole.
    const bool ok = fileManager.saveByRename(String(fileName), [this](File& out) { return file.write(out); }) ==
                    FileManager::SaveResult::saved;
    // The dictionary serves only as a buffer for one load or save and is emptied whether the save
    // succeeded or not.
    file.clear();
    saving = 0;
    return ok;
}
