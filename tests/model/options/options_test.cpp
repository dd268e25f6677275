// The options file "zem.cfg": its twenty-one keys and their defaults, how
// damaged values read, the safe save, and applying the record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/text/language.h"
#include "model/options/options.h"
#include "morvane/network/win32/dp_network.h"
#include "support/failing_close_device.h"
#include "tests/model/options/options_fixture.h"
#include "support/warning_capture.h"

namespace {

// Every field the file holds, as text, in the order of the file's keys.
std::vector<std::string> storedFields(const Options& o) {
    return {std::to_string(o.game.turnBased),   std::to_string(o.game.difficulty),
            std::to_string(o.game.runMode),     std::to_string(o.game.languageFilter),
            std::to_string(o.game.messageFilter), std::to_string(o.display.width),
            std::to_string(o.display.height),   std::to_string(o.display.bpp),
            o.display.cursorMode.c_str(),       std::to_string(o.render.aaSprites),
            std::to_string(o.render.aaTiles),   o.sound.mp3Folder.c_str(),
            std::to_string(o.sound.masterVolume), std::to_string(o.sound.musicVolume),
            std::to_string(o.sound.sfxVolume),  std::to_string(o.sound.speechVolume),
            o.sound.provider.c_str(),           std::to_string(o.network.port),
            std::to_string(o.network.peerTimeout), o.network.broadcastAddress.c_str(),
            o.name.c_str()};
}

// Every stored field away from its default.
void changeAll(Options& o) {
    o.game.turnBased = 1;
    o.game.difficulty = 3;
    o.game.runMode = 2;
    o.game.messageFilter = 3;
    o.display.width = 1024;
    o.display.height = 768;
    o.display.bpp = 16;
    o.display.cursorMode = "software";
    o.render.aaSprites = 0;
    o.render.aaTiles = 0;
    o.sound.mp3Folder = "my tunes";
    o.sound.masterVolume = 90;
    o.sound.musicVolume = 10;
    o.sound.sfxVolume = 20;
    o.sound.speechVolume = 30;
    o.sound.provider = "No 3D Sound";
    o.network.port = 29000;
    o.network.peerTimeout = 2500;
    o.network.broadcastAddress = "127.255.255.255";
    o.name = "Ada";
}

// Files whose writes stop after a number of bytes, as on a disk that fills.
class FillingFile : public File {
public:
    explicit FillingFile(int32_t room) : room_(room) {}
    int32_t read(void*, int32_t) override { return -1; }
    int32_t write(const void*, int32_t count) override {
        const int32_t n = std::min(count, room_);
        room_ -= n;
        return n;
    }
    int32_t size() override { return 0; }
    int32_t tell() override { return 0; }
    int32_t flush() override { return 0; }

private:
    int32_t room_;
};
class FillingDisk : public FileDevice {
public:
    File* open(const String&, uint32_t flags) override { return (flags & FILE_WRITE) ? new FillingFile(40) : nullptr; }
};


TEST_F(OptionsTest, AnEmptyFileGivesExactlyTheDefaults) {
    const std::vector<std::string> defaults = {"0",       "1",     "0",   "0",   "1",   "800",
                                               "600",     "32",    "hardware", "1", "1", "music",
                                               "100",     "50",    "100", "100", "miles fast 2d positional audio",
                                               "28960",   "5000",  "255.255.255.255", "Unnamed"};
    EXPECT_EQ(storedFields(Options()), defaults);
    for (const char* file : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(file ? "empty file" : "no file");
        if (file)
            writeConfig(file);
        else
            data.remove("user/zem.cfg");
        Options o;
        changeAll(o);
        o.loadConfig();
        EXPECT_EQ(storedFields(o), defaults);
    }
}

TEST_F(OptionsTest, SavingWritesAllKeysAndLoadingGivesTheRecordBack) {
    // Texts go in double quotes, written as they are inside the braces.
    Options saved;
    changeAll(saved);
    ASSERT_TRUE(saved.saveConfig());
    const std::string text = data.folder.read("user/zem.cfg");
    for (const char* line : {"{game.turnBased} = {true}", "{game.difficulty} = {3}", "{game.runMode} = {2}",
                             "{game.languageFilter} = {false}", "{game.messageFilter} = {3}",
                             "{display.width} = {1024}", "{display.height} = {768}", "{display.bpp} = {16}",
                             "{display.cursorMode} = {\"software\"}", "{render.aaSprites} = {false}",
                             "{render.aaTiles} = {false}", "{sound.mp3Folder} = {\"my tunes\"}",
                             "{sound.masterVolume} = {90}", "{sound.musicVolume} = {10}", "{sound.sfxVolume} = {20}",
                             "{sound.speechVolume} = {30}", "{sound.provider} = {\"No 3D Sound\"}",
                             "{network.port} = {29000}", "{network.peerTimeout} = {2500}",
                             "{network.broadcastAddress} = {\"127.255.255.255\"}", "{network.playerName} = {\"Ada\"}"}) {
        EXPECT_NE(text.find(std::string(line) + "\r\n"), std::string::npos) << line;
    }
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21) << text;
    EXPECT_FALSE(std::filesystem::exists(data.folder / "user/zem.cfg.tmp"));
    Options loaded;
    loaded.loadConfig();
    EXPECT_EQ(storedFields(loaded), storedFields(saved));
}

TEST_F(OptionsTest, FilesOfEarlierBuildsWithEscapedQuotesStillLoad) {
    // Earlier builds wrote a backslash before each double quote.
    writeConfig("{display.cursorMode} = {\\\"software\\\"}\r\n{sound.provider} = {\\\"No 3D Sound\\\"}\r\n"
                "{sound.mp3Folder} = {\"my tunes\"}\r\n");
    Options o;
    o.loadConfig();
    EXPECT_EQ(std::string(o.display.cursorMode.c_str()), "software");
    EXPECT_EQ(std::string(o.sound.provider.c_str()), "No 3D Sound");
    EXPECT_EQ(std::string(o.sound.mp3Folder.c_str()), "my tunes");
}

TEST_F(OptionsTest, AFailedSaveLeavesThePreviousFileAsItWas) {
    const std::string previous = "{game.difficulty} = {2}\r\n";
    writeConfig(previous);
    auto* disk = new FillingDisk;
    std::vector<FileDevice*> devices;
    fileManager.getDevices(devices);
    for (FileDevice* d : devices) d->addRef();
    for (FileDevice* d : devices) fileManager.removeDevice(d);
    fileManager.addDevice(disk);
    for (FileDevice* d : devices) {
        fileManager.addDevice(d);
        d->release();
    }
    Options o;
    EXPECT_FALSE(o.saveConfig());
    fileManager.removeDevice(disk);
    disk->release();
    EXPECT_EQ(data.folder.read("user/zem.cfg"), previous);

    // Every byte written, but the close fails: still a failed save.
    {
        auto* failing = new FailingCloseDevice(FirstDevice::front());
        FirstDevice first(failing);
        EXPECT_FALSE(o.saveConfig());
        EXPECT_EQ(failing->writtenFiles, 1);
    }
    EXPECT_EQ(data.folder.read("user/zem.cfg"), previous);
    EXPECT_FALSE(std::filesystem::exists(data.folder / "user/zem.cfg.tmp"));
    EXPECT_TRUE(o.saveConfig());
    EXPECT_NE(data.folder.read("user/zem.cfg"), previous);
}

TEST_F(OptionsTest, DamagedValuesReadAsTheirTypesSay) {
    struct Case {
        const char* file;
        uint8_t turnBasedBefore;
        uint8_t turnBased;
        int32_t width;
    } cases[] = {
        {"{game.turnBased} = {TRUE}", 0, 1, 800},
        {"{game.turnBased} = {fAlSe}", 1, 0, 800},
        {"{game.turnBased} = {maybe}", 1, 0, 800},  // any other word: the default
        {"{game.turnBased} = {maybe}", 0, 0, 800},
        {"{display.width} = {abc}", 1, 0, 800},     // not a number: the default
        {"{display.width} = {1024}\n{display.height} = {768}", 1, 0, 1024},
        {"{display.width} = {1280}", 1, 0, 800},  // no mode the display page offers
        {"{display.width} = {}", 0, 0, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeConfig(c.file);
        Options o;
        o.game.turnBased = c.turnBasedBefore;
        o.display.width = 5;
        o.loadConfig();
        EXPECT_EQ(o.game.turnBased, c.turnBased);
        EXPECT_EQ(o.display.width, c.width);
    }
}

// Each value outside what its control offers takes its default, with one
// warning, and the file is written back holding only values in range.
TEST_F(OptionsTest, ValuesOutOfRangeTakeTheirDefaultsAndTheFileIsWrittenBackCorrected) {
    const std::string longName(20000, 'n');
    writeConfig("{game.runMode} = {42}\n{game.difficulty} = {99}\n{game.messageFilter} = {-3}\n"
                "{display.width} = {0}\n{display.height} = {0}\n{display.bpp} = {0}\n"
                "{display.cursorMode} = {\"sideways\"}\n{sound.mp3Folder} = {\"../../../../etc\"}\n"
                "{sound.masterVolume} = {-5}\n{sound.musicVolume} = {100000}\n{sound.sfxVolume} = {128}\n"
                "{sound.speechVolume} = {-1}\n{network.port} = {99999}\n{network.peerTimeout} = {-20}\n"
                "{network.playerName} = {\"" + longName + "\"}\n");
    Options o;
    WarningCapture warnings;
    o.loadConfig();
    EXPECT_EQ(storedFields(o), storedFields(Options()));
    EXPECT_EQ(warnings.count(), 13u) << warnings.text();  // one per key, one for the mode
    for (const char* key : {"game.runMode 42", "game.difficulty 99", "game.messageFilter -3", "display mode 0 x 0 x 0",
                            "sound.masterVolume -5", "sound.musicVolume 100000", "network.port 99999",
                            "network.peerTimeout -20", "sound.mp3Folder \"../../../../etc\"",
                            "network.playerName of 20000 characters"})
        EXPECT_TRUE(warnings.saw(key)) << key;
    // The file now says what the game uses.
    Options again;
    WarningCapture none;
    again.loadConfig();
    EXPECT_EQ(storedFields(again), storedFields(Options()));
    EXPECT_EQ(none.count(), 0u) << none.text();
    const std::string text = data.folder.read("user/zem.cfg");
    EXPECT_NE(text.find("{game.runMode} = {0}"), std::string::npos) << text;
    EXPECT_EQ(text.find(longName), std::string::npos);
    // The edges of each range are in it.
    writeConfig("{game.runMode} = {2}\n{game.difficulty} = {0}\n{game.messageFilter} = {3}\n"
                "{sound.masterVolume} = {127}\n{sound.musicVolume} = {0}\n{network.port} = {1}\n"
                "{network.peerTimeout} = {600000}\n{display.width} = {1024}\n{display.height} = {768}\n"
                "{display.bpp} = {16}\n{network.playerName} = {\"" + std::string(31, 'n') + "\"}\n");
    Options edges;
    WarningCapture quiet;
    edges.loadConfig();
    EXPECT_EQ(quiet.count(), 0u) << quiet.text();
    EXPECT_EQ(edges.game.runMode, 2);
    EXPECT_EQ(edges.sound.masterVolume, 127);
    EXPECT_EQ(edges.network.peerTimeout, 600000);
    EXPECT_EQ(edges.display.bpp, 16);
    EXPECT_EQ(edges.name.length(), 31u);
}

// A value that does not read as its type says (a number past 32 bits, a
// number with more after it, a word for a number, a word that is not true
// or false) takes its key's default with one warning naming the key, the
// value and the default; a line whose brace is never closed is left out
// with a warning, and the lines after it still read. The file written back
// holds the defaults and the lines that read.
TEST_F(OptionsTest, ValuesNotTakenAsWrittenAreSaidAndBrokenLinesCostOnlyThemselves) {
    writeConfig("{sound.sfxVolume} = {1e30}\n{sound.masterVolume} = {1e30}\n{sound.musicVolume} = {abc}\n"
                "{game.turnBased} = {maybe}\n{network.peerTimeout} = {99999999999}\n"
                "{game.difficulty} = {2147483648}\n{network.port} = {99999999999}\n"
                "{display.height} = {600\n{display.bpp} = {0}\n{game.runMode} = {2}\n{sound.speechVolume} = {7}\n");
    Options o;
    changeAll(o);
    WarningCapture warnings;
    o.loadConfig();
    const struct {
        const char* warning;
        int32_t taken;
    } values[] = {
        {"sound.sfxVolume \"1e30\" is not a whole number; it takes its default 100", o.sound.sfxVolume},
        {"sound.masterVolume \"1e30\" is not a whole number; it takes its default 100", o.sound.masterVolume},
        {"sound.musicVolume \"abc\" is not a whole number; it takes its default 50", o.sound.musicVolume},
        {"game.turnBased \"maybe\" is neither true nor false; it takes its default false", o.game.turnBased},
        {"network.peerTimeout \"99999999999\" is too large a number; it takes its default 5000",
         o.network.peerTimeout},
        {"game.difficulty \"2147483648\" is too large a number; it takes its default 1", o.game.difficulty},
        {"network.port \"99999999999\" is too large a number; it takes its default 28960", o.network.port},
    };
    const Options defaults;
    const int32_t expected[] = {defaults.sound.sfxVolume,       defaults.sound.masterVolume, defaults.sound.musicVolume,
                                defaults.game.turnBased,        defaults.network.peerTimeout, defaults.game.difficulty,
                                defaults.network.port};
    for (size_t i = 0; i < std::size(values); ++i) {
        EXPECT_TRUE(warnings.saw(values[i].warning)) << values[i].warning << "\n" << warnings.text();
        EXPECT_EQ(values[i].taken, expected[i]) << values[i].warning;
    }
    EXPECT_TRUE(warnings.saw("zem.cfg:8: the line \"{display.height} = {600\" does not read")) << warnings.text();
    // The lines after the broken one keep their values.
    EXPECT_EQ(o.display.bpp, 0);
    EXPECT_EQ(o.game.runMode, 2);
    EXPECT_EQ(o.sound.speechVolume, 7);
    EXPECT_EQ(o.display.height, defaults.display.height);
    // Seven values and one line, each said once, for the start-up's box.
    EXPECT_EQ(o.readWarnings.size(), 8u);
    // Written back: what the game took, so the next start is quiet.
    const std::string text = data.folder.read("user/zem.cfg");
    for (const char* line : {"{sound.sfxVolume} = {100}", "{sound.musicVolume} = {50}", "{game.turnBased} = {false}",
                             "{network.port} = {28960}", "{game.difficulty} = {1}", "{display.bpp} = {0}",
                             "{game.runMode} = {2}", "{display.height} = {600}"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    Options again;
    again.loadConfig();
    EXPECT_TRUE(again.readWarnings.empty());
    EXPECT_EQ(storedFields(again), storedFields(o));
}

// What cannot be read as a file in the file's place is never opened (a
// named pipe would wait for a writer, start-up and signals with it), is said
// with its reason, and is never written over: the defaults, one warning,
// and saving leaves it as it is.
TEST_F(OptionsTest, ASettingsFileThatCannotBeReadIsSaidAndNeverWrittenOver) {
    writeConfig("{game.difficulty} = {3}\n");
    const std::string path = data.folder.path() + "/user/zem.cfg";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
        int error;
    };
    std::vector<Case> cases = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is not a plain file", ENXIO},
        {"a folder", [&] { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }, "it is a folder", EISDIR},
    };
    // The system refuses the read (root reads whatever the mode says).
    if (::geteuid() != 0)
        cases.push_back({"a file that may not be read",
                         [&] {
                             writeConfig("{game.difficulty} = {3}\n");
                             ASSERT_EQ(::chmod(path.c_str(), 0), 0);
                         },
                         "Permission denied", EACCES});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path);
        c.make();
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        Options o;
        changeAll(o);
        WarningCapture warnings;
        o.loadConfig();
        EXPECT_EQ(storedFields(o), storedFields(Options()));
        EXPECT_TRUE(warnings.saw(std::string("zem.cfg cannot be read (") + c.reason +
                                 "): every setting takes its default, and none is kept"))
            << warnings.text();
        ASSERT_EQ(o.readWarnings.size(), 1u);
        EXPECT_EQ(o.readWarnings[0].kind, SettingNotTaken::Kind::file);
        EXPECT_EQ(o.readWarnings[0].error, c.error);
        EXPECT_FALSE(o.keepsFile);
        o.game.difficulty = 2;
        EXPECT_FALSE(o.saveConfig());
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        ::chmod(path.c_str(), 0600);
    }
    // A file that reads again is kept again.
    std::filesystem::remove_all(path);
    writeConfig("{game.difficulty} = {3}\n");
    Options o;
    o.loadConfig();
    EXPECT_TRUE(o.keepsFile);
    EXPECT_EQ(o.game.difficulty, 3);
    EXPECT_TRUE(o.saveConfig());
}

// A key that is no setting (a misspelt one, one of another program) is said
// and left out of the file written back; the settings around it read.
TEST_F(OptionsTest, AKeyThatIsNoSettingIsSaidAndLeftOut) {
    writeConfig("{foo.bar} = {1}\n{game.difficulty} = {3}\n{sound.masterVolum} = {40}\n");
    Options o;
    WarningCapture warnings;
    o.loadConfig();
    EXPECT_EQ(o.game.difficulty, 3);
    for (const char* key : {"foo.bar", "sound.masterVolum"})
        EXPECT_TRUE(warnings.saw(std::string("zem.cfg: ") + key + " is not a setting; its entry is left out"))
            << warnings.text();
    ASSERT_EQ(o.readWarnings.size(), 2u);
    EXPECT_EQ(o.readWarnings[0].kind, SettingNotTaken::Kind::unknownKey);
    EXPECT_EQ(o.readWarnings[0].key, "foo.bar");
    EXPECT_EQ(o.readWarnings[0].value, "1");
    const std::string text = data.folder.read("user/zem.cfg");
    EXPECT_EQ(text.find("foo.bar"), std::string::npos) << text;
    EXPECT_NE(text.find("{game.difficulty} = {3}"), std::string::npos) << text;
}

TEST_F(OptionsTest, TheLanguageFilterFollowsTheOptionAndTheUnstoredFieldsReset) {
    writeConfig("{game.languageFilter} = {true}");
    Options o;
    o.game.unstored = 9;
    o.mapRendering = 1;
    o.loadConfig();
    EXPECT_EQ(o.game.languageFilter, 1);
    EXPECT_TRUE(language.wordFilter());
    EXPECT_EQ(language.guiText.expansion(), &language.badWords);
    EXPECT_EQ(language.helpText.expansion(), nullptr);
    EXPECT_EQ(o.game.unstored, 0);
    EXPECT_EQ(o.mapRendering, 0);

    o.game.languageFilter = 0;
    o.game.unstored = 9;
    o.mapRendering = 1;
    ASSERT_TRUE(o.saveConfig());
    EXPECT_FALSE(language.wordFilter());
    EXPECT_EQ(language.guiText.expansion(), nullptr);
    EXPECT_EQ(o.game.unstored, 0);
    EXPECT_EQ(o.mapRendering, 0);
    EXPECT_TRUE(o.file.size() == 0 && o.saving == 0);
}

TEST_F(OptionsTest, TheNetworkGroupReachesTheRemoteNetworkAndTheCommandLinePortWins) {
    struct Case {
        const char* file;
        int32_t commandLinePort;
        uint16_t port;
        uint32_t timeout;
        const char* broadcast;
    };
    const Case cases[] = {
        {"", 0, 28960, 5000, "255.255.255.255"},
        {"{network.port} = {29001}\n{network.peerTimeout} = {1500}\n{network.broadcastAddress} = {\"127.255.255.255\"}\n",
         0, 29001, 1500, "127.255.255.255"},
        {"{network.port} = {29001}\n", 31000, 31000, 5000, "255.255.255.255"},
        // Out of range: the defaults.
        {"{network.port} = {70000}\n{network.peerTimeout} = {0}\n{network.broadcastAddress} = {\"\"}\n", 0, 28960,
         5000, "255.255.255.255"},
    };
    const DPNetwork::Settings saved = DPNetwork::settings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeConfig(c.file);
        Options o;
        o.network.commandLinePort = c.commandLinePort;
        o.loadConfig();
        EXPECT_EQ(DPNetwork::settings().port, c.port);
        EXPECT_EQ(DPNetwork::settings().peerTimeoutMs, c.timeout);
        EXPECT_STREQ(DPNetwork::settings().broadcastAddress.c_str(), c.broadcast);
        // The command line's port is for this run: the file keeps its own.
        EXPECT_EQ(o.network.commandLinePort, c.commandLinePort);
    }
    DPNetwork::settings() = saved;
}

}  // namespace
