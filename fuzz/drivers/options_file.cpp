// The options file "zem.cfg" as the options' exchange reads it: whatever
// the text holds, every flag reads as 0 or 1, and the record saved and read
// back again is the same record.
#include <algorithm>
#include <string>

#include "model/text/language.h"
#include "fuzz/support/fuzz_driver.h"
#include "model/options/options.h"

namespace fuzz_options_file {

namespace {

bool sameStored(const Options& a, const Options& b) {
    return a.game.turnBased == b.game.turnBased && a.game.difficulty == b.game.difficulty &&
           a.game.runMode == b.game.runMode && a.game.languageFilter == b.game.languageFilter &&
           a.game.messageFilter == b.game.messageFilter && a.display.width == b.display.width &&
           a.display.height == b.display.height && a.display.bpp == b.display.bpp &&
           a.display.cursorMode == b.display.cursorMode && a.render.aaSprites == b.render.aaSprites &&
           a.render.aaTiles == b.render.aaTiles && a.sound.mp3Folder == b.sound.mp3Folder &&
           a.sound.masterVolume == b.sound.masterVolume && a.sound.musicVolume == b.sound.musicVolume &&
           a.sound.sfxVolume == b.sound.sfxVolume && a.sound.speechVolume == b.sound.speechVolume &&
           a.sound.provider == b.sound.provider && a.network.port == b.network.port &&
           a.network.peerTimeout == b.network.peerTimeout && a.network.broadcastAddress == b.network.broadcastAddress &&
           a.name == b.name;
}

// Reads the text as loadConfig does: line by line, the exchange, the keys
// that are no setting.
void read(Options& o, const std::string& text) {
    o.saving = 0;
    o.readWarnings.clear();
    o.readText(text);
    o.file.clear();
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return;
    Options first;
    const std::string text(reinterpret_cast<const char*>(data), size);
    read(first, text);
    // At most one warning a line, one a setting, and one an entry of no
    // setting (each opens a brace).
    FUZZ_CHECK(first.readWarnings.size() <= size_t(std::count(text.begin(), text.end(), '\n')) + 1 + 21 +
                                                size_t(std::count(text.begin(), text.end(), '{')));
    FUZZ_CHECK(first.game.turnBased <= 1 && first.game.languageFilter <= 1);
    FUZZ_CHECK(first.render.aaSprites <= 1 && first.render.aaTiles <= 1);
    FUZZ_CHECK(first.game.unstored == 0 && first.mapRendering == 0);

    // Saving writes every key, and reading them back gives the record,
    // unless a text holds a double quote, which the quoted form cannot
    // carry.
    first.saving = 1;
    first.file.clear();
    first.exchange();
    FUZZ_CHECK(first.file.size() == 21);
    Options second;
    second.saving = 0;
    second.file = first.file;
    second.exchange();
    const auto plain = [](const String& s) { return s.find(String("\"")) < 0; };
    if (plain(first.display.cursorMode) && plain(first.sound.mp3Folder) && plain(first.sound.provider) &&
        plain(first.network.broadcastAddress) && plain(first.name))
        FUZZ_CHECK(sameStored(first, second));
    language.setWordFilter(false);
}

std::vector<std::string> seeds() {
    return {
        "",
        "{game.turnBased} = {true}\r\n{game.difficulty} = {3}\r\n{display.width} = {1024}\r\n"
        "{display.cursorMode} = {\\\"software\\\"}\r\n{sound.provider} = {\\\"No 3D Sound\\\"}\r\n",
        "{game.turnBased} = {maybe}\n{display.width} = {abc}\n{render.aaTiles} = {FALSE}\n",
        "{sound.mp3Folder} = {\\\"my tunes\\\"}\n{game.messageFilter} = {-7}\n{display.bpp} = {99999999999}\n",
        "{network.port} = {29000}\n{network.peerTimeout} = {x}\n{network.broadcastAddress} = {\"127.255.255.255\"}\n"
        "{network.playerName} = {\"Ada\"}\n",
        "{sound.sfxVolume} = {1e30}\n{display.height} = {600\n{display.bpp} = {0}\n{game.turnBased} = {true}\n",
        "{foo.bar} = {1}\n{Game.Difficulty} = {2}\n{display.width} = {1024} {sound.volume} = {3}\n",
    };
}

}  // namespace fuzz_options_file
