#include "front/main.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "front/menu_state.h"
#include "editor/developer_keys.h"
#include "front/wgrapher.h"
#include "model/net/client.h"
#include "model/options/options.h"
#include "play/gui/developer_keys.h"
#include "play/gui/wlog.h"
#include "front/headless_replay.h"
#include "front/main_menu.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/display/display_events.h"
#include "morvane/event/event_manager.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"
#include "morvane/gui/clip_folder_question.h"
#include "morvane/render/render_manager.h"
#include "morvane/time/profile.h"
#include "morvane/window/window_manager.h"
#include "platform/file_system.h"

namespace {

// Sixty passes of the main loop a second, a monitor's refresh: the game's
// clock runs on real time, so only the idle work between frames goes.
constexpr int32_t gameFrameRate = 60;

}  // namespace

std::chrono::microseconds loopPeriod(const char* rate, FILE* err) {
    int32_t passes = gameFrameRate;
    if (rate && *rate) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(rate, &end, 10);
        if (errno || *end || value < 1 || value > 240)
            std::fprintf(err, "zem: ZEM_FRAME_RATE \"%s\" is not a rate from 1 to 240; %d is taken\n", rate,
                         int(gameFrameRate));
        else
            passes = int32_t(value);
    }
    return std::chrono::microseconds((1000000 + passes / 2) / passes);
}

void writeCrashLog(File& out) {
    for (const String& entry : WLog::messageHistory()) {
        if (entry.isEmpty()) continue;
        uint32_t n = entry.length();
        if (entry[n - 1] == '\n') --n;
        out.write("\"", 1);
        out.write(entry.c_str(), int32_t(n));
        out.write("\"\r\n", 3);
    }
    out.flush();
}

void writeCrashLog() {
    auto* built = new StringFile();
    writeCrashLog(*built);
    const String& text = built->str();
    const int32_t size = int32_t(text.length());
    // Written whole or not at all: a log the disk cut short is no record.
    const auto saved = fileManager.saveByRename(
        String("/c:/zem_log.txt"), [&](File& file) { return file.write(text.data(), size) == size; });
    if (saved != FileManager::SaveResult::saved) {
        const int error = fileManager.lastSaveError();
        std::fprintf(stderr, "zem: the crash log could not be written%s%s%s; it follows\n", error ? " (" : "",
                     error ? std::strerror(error) : "", error ? ")" : "");
        std::fwrite(text.data(), 1, size_t(size), stderr);
    }
    built->release();
}

void installGameHooks() {
    setWarningLineHook([](const char* line) { WLog::addLine(String(line)); });
    renderManager.setOptions(&options.render);
    installClipFolderQuestion();
    installFrontHooks();
}

void installFrontHooks() {
    Client::mainMenuOpener() = [](WWindow* menus) { showMainMenu(menus); };
    setMainMenuOpener(&showMainMenu);
    setDeveloperOpener(DeveloperPlace::menus, 0, &openGrapher);
    installEditorHooks();
}

namespace {

// Set by the handler, taken by the main loop: a signal only marks the
// request, the loop ends the program at a frame's edge.
volatile std::sig_atomic_t endSignal = 0;

extern "C" void onEndSignal(int) { endSignal = 1; }

}  // namespace

void GameApplication::catchEndSignals() {
    endSignal = 0;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void GameApplication::restoreEndSignals() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

bool GameApplication::endSignalPending() { return endSignal != 0; }

bool GameApplication::init() {
    debugTrace("    GameApplication::init()\n");
    catchEndSignals();
    const bool ok = StandardApplication::init();
    // Settings, replays and saves all go to the user folder: a player whose
    // folder refuses them hears of it before playing, not after.
    std::string why;
    if (ok && !platform::userFolderWritable(why)) {
        std::fprintf(stderr, "zem: the user folder %s cannot be written (%s): settings, replays and saved games will not be kept\n",
                     platform::userFolder().c_str(), why.c_str());
        userFolderUnwritable = 1;
    }
    settingsNotTaken = int32_t(options.readWarnings.size());
    static DisplayCloseEvent close(nullptr);
    EventManager::connect(makeCallback(this, &GameApplication::onDisplayClose), close.typeId());
    return ok;
}

void GameApplication::processEvents() {
    StandardApplication::processEvents();
    if (endSignal) {
        endSignal = 0;
        quit();
    }
}

void GameApplication::onDisplayClose(Event*) { quit(); }

void GameApplication::run() {
    debugTrace("    GameApplication::run()\n");
    quitFlag_ = 0;
    // A mission named for editing starts as a demo mission does, from a
    // timer like the intro's, over a title screen that skips the intro.
    if (!editorMission().isEmpty()) {
        introPlayed = 1;
        editorTimer_.callback = makeCallback(this, &GameApplication::startEditorMission);
        editorTimer_.start(editorDelayMs);
        editorTimer_.active = 0;  // one pass
    }
    menuManager = new WMenuManager(windowManager);
    menuManager->doModal();
    // The pointer holds whichever menu manager is current when the loop ends.
    delete menuManager;
    menuManager = nullptr;
}

void GameApplication::startEditorMission(Event*) {
    editorTimer_.stop();
    if (menuManager) startDemoMission(menuManager, editorMission());
}

void GameApplication::uninit() {
    StandardApplication::uninit();
    restoreEndSignals();
    debugTrace("    GameApplication::uninit()\n");
}

void GameApplication::process() {
    static Profile section("GameApplication::process");
    ProfileScope scope(section);
    if (processGuard) return;
    // Given back however the step ends: an exception out of a window's tick
    // (a lost host, a game that cannot go on) is caught around the game's
    // modal loop and the menus go on, and a guard left set would let no
    // window tick again (every later game's World would stand still while
    // its keys still answered).
    struct Held {
        Held() { processGuard = true; }
        ~Held() { processGuard = false; }
    } held;
    StandardApplication::process();
}

namespace {

bool showHelp(const char*, int* status) {
    printUsage(stdout);
    *status = 0;
    return false;
}

// A port for this run only: the stored one stays as it is.
bool setPort(const char* value, int* status) {
    int32_t port = 0;
    for (const char* c = value; *c; ++c) {
        if (*c < '0' || *c > '9' || port > 65535) {
            port = 0;
            break;
        }
        port = port * 10 + (*c - '0');
    }
    if (port < 1 || port > 65535) {
        std::fprintf(stderr, "zem: --port needs a number from 1 to 65535, not %s\n", value);
        *status = 2;
        return false;
    }
    options.network.commandLinePort = port;
    return true;
}

bool setEditorMission(const char* value, int* status) {
    const String name(value);
    if (!isEditorMissionName(name)) {
        std::fprintf(stderr,
                     "zem: --editor needs a mission file of the data, such as campaigns/missions/demo/mission1.mis\n");
        printUsage(stderr);
        *status = 2;
        return false;
    }
    editorMission() = name;
    return true;
}

bool setChecksums(const char*, int*) {
    options.network.checksums = 1;
    return true;
}

bool setChecksumLog(const char* value, int* status) {
    const String name(value);
    if (!FileManager::isDataName(name)) {
        std::fprintf(stderr, "zem: --checksum-log needs a file name inside the user folder, not %s\n", value);
        *status = 2;
        return false;
    }
    options.network.checksums = 1;
    options.network.checksumLog = name;
    return true;
}

bool setCommandLog(const char* value, int* status) {
    const String name(value);
    if (!FileManager::isDataName(name)) {
        std::fprintf(stderr, "zem: --command-log needs a file name inside the user folder, not %s\n", value);
        *status = 2;
        return false;
    }
    options.network.commandLog = name;
    return true;
}

// The replay to check and whether to check it without a window.
std::string& replayPath() {
    static std::string path;
    return path;
}
bool& headlessRun() {
    static bool on = false;
    return on;
}

bool setReplay(const char* value, int* status) {
    if (!*value) {
        std::fprintf(stderr, "zem: --replay needs the name of a replay file, not an empty one\n");
        *status = 2;
        return false;
    }
    replayPath() = value;
    return true;
}

bool setHeadless(const char*, int*) {
    headlessRun() = true;
    return true;
}

// Whether the data's search path ("core", as the start-up sets it) holds
// the file: asked before anything starts, the file manager left as found.
bool inTheData(const String& name) {
    const bool created = fileManager.isCreated();
    if (!created && !createManager(fileManager)) return false;
    const String oldPath = fileManager.searchPath();
    fileManager.setSearchPath(String("core"));
    const bool found = fileManager.exists(name);
    fileManager.setSearchPath(oldPath);
    if (!created) {
        fileManager.destroy();
        fileManager.setCreated(false);
    }
    return found;
}

}  // namespace

bool isEditorMissionName(const String& name) {
    if (!FileManager::isDataName(name)) return false;
    const std::string text = name.c_str();
    if (text.size() < 4) return false;
    std::string tail = text.substr(text.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".mis";
}

const std::vector<CommandLineOption>& commandLineOptions() {
    static const std::vector<CommandLineOption> table = {
        {"--help", nullptr, "print these options and exit", showHelp},
        {"--port", "N", "host and list network games on port N this run", setPort, true},
        {"--checksums", nullptr, "compare per-tick checksums in network games", setChecksums, true},
        {"--checksum-log", "NAME", "--checksums, and each frame's line appended to NAME in the user folder",
         setChecksumLog, true},
        {"--command-log", "NAME", "append each order sent and each one run to NAME in the user folder",
         setCommandLog, true},
        {"--replay", "FILE", "play the replay FILE (with --headless)", setReplay},
        {"--headless", nullptr,
         "no window nor sound: check the replay's checksums and exit with 0 when they agree, 1 when they differ, 2 when "
         "it does not play, 3 when it holds none (nothing to compare)",
         setHeadless},
        {"--editor", "MISSION", "start the mission of the data for editing, without intro or menus",
         setEditorMission, true},
    };
    return table;
}

void printUsage(FILE* out) {
    std::fprintf(out, "usage: zem [option...]\n");
    for (const CommandLineOption& o : commandLineOptions()) {
        std::string name = o.name;
        if (o.value) name = name + " " + o.value;
        std::fprintf(out, "  %-20s %s\n", name.c_str(), o.help);
    }
}

int gameMain(std::vector<String>& arguments) {
    replayPath().clear();
    headlessRun() = false;
    const CommandLineOption* windowOnly = nullptr;  // the first such option given
    for (size_t i = 1; i < arguments.size(); ++i) {
        const String& word = arguments[i];
        const CommandLineOption* found = nullptr;
        for (const CommandLineOption& o : commandLineOptions())
            if (std::strcmp(o.name, word.c_str()) == 0) found = &o;
        if (!found) {
            if (word.isEmpty())
                std::fprintf(stderr, "zem: an empty argument is no option\n");
            else
                std::fprintf(stderr, "zem: unknown option %s\n", word.c_str());
            printUsage(stderr);
            return 2;
        }
        if (found->windowOnly && !windowOnly) windowOnly = found;
        const char* value = nullptr;
        if (found->value) {
            if (i + 1 >= arguments.size()) {
                std::fprintf(stderr, "zem: %s needs a value (%s)\n", found->name, found->value);
                printUsage(stderr);
                return 2;
            }
            value = arguments[++i].c_str();
        }
        int status = 0;
        if (!found->apply(value, &status)) return status;
    }
    if (headlessRun() || !replayPath().empty()) {
        if (!headlessRun() || replayPath().empty()) {
            std::fprintf(stderr, "zem: --replay FILE and --headless go together\n");
            printUsage(stderr);
            return 2;
        }
        if (windowOnly) {
            std::fprintf(stderr, "zem: %s cannot go with --replay and --headless: the replay check opens no window "
                                 "and plays no network game\n", windowOnly->name);
            return 2;
        }
        return runHeadlessReplay(replayPath(), stdout, stderr);
    }
    // A script that names a mission the data lacks gets its answer at once,
    // not a window waiting on the title.
    if (!editorMission().isEmpty() && !inTheData(editorMission())) {
        std::fprintf(stderr, "zem: --editor: the data holds no mission %s\n", editorMission().c_str());
        editorMission() = String();
        return 2;
    }
    installGameHooks();
    auto app = std::make_unique<GameApplication>();
    app->setFramePeriod(loopPeriod(std::getenv("ZEM_FRAME_RATE"), stderr));
    return runApplication(std::move(app));
}

int runApplication(std::unique_ptr<StandardApplication> app) {
    int status = 0;
    try {
        if (app->init())
            app->run();
        else
            status = 1;
        app->uninit();
        app.reset();
    } catch (const Exception& e) {
        String message = e.what();
        Log::reportTo(warningLog, "main", 357, "%s", message.c_str());
        writeCrashLog();
        Log::reportTo(fatalLog, "main", 359, "%s", message.c_str());
        status = 1;
    }
    return status;
}
