/*
 * Starts and ends the program: gameMain reads the command line, connects the game to the engine
 * and hands a GameApplication to runApplication, which drives init, run and uninit and turns an
 * escaping Exception into a crash log and a fatal report. The hooks have to be in place before the
 * application starts, because the crash log is written from the message history that the warning
 * hook fills. run spends its time in the menu manager's modal loop.
 */
#include "main.h"

#include <cstring>
#include <memory>

#include "campaign/menu_state.h"
#include "game/core/options.h"
#include "game/gui/wlog.h"
#include "main_menu.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/clip_folder_question.h"
#include "morvane/render/render_manager.h"
#include "morvane/time/profile.h"
#include "morvane/window/window_manager.h"

namespace {

// Standard error as a File: where the crash log goes when its file cannot be
// opened.
class StderrFile : public File {
public:
    int32_t read(void*, int32_t) override { return -1; }
    int32_t write(const void* buffer, int32_t count) override {
        return int32_t(std::fwrite(buffer, 1, size_t(count), stderr));
    }
    int32_t size() override { return 0; }
    int32_t tell() override { return 0; }
};

}  // namespace

void writeCrashLog(File& out) {
    for (const String& entry : WLog::messageHistory()) {
        // Guards the index below as well: with a length of 0, n - 1 would wrap round to the
        // largest uint32_t.
        if (entry.isEmpty()) continue;
        uint32_t n = entry.length();
        // For the entry "ab\n", n goes from 3 to 2; a second line feed before the last would stay.
        if (entry[n - 1] == '\n') --n;
        out.write("\"", 1);
        out.write(entry.c_str(), int32_t(n));
        out.write("\"\r\n", 3);
    }
    out.flush();
}

void writeCrashLog() {
    File* file = fileManager.open(String("/c:/zem_log.txt"), FILE_WRITE);
    if (file) {
        writeCrashLog(*file);
        file->release();
        return;
    }
    StderrFile log;
    log.addRef();  // lives on the stack; never deleted by a release
    writeCrashLog(log);
}

void installGameHooks() {
    setWarningLineHook([](const char* line) { WLog::addLine(String(line)); });
    renderManager.setOptions(&options.render);
    installClipFolderQuestion();
}

bool GameApplication::init() {
    debugTrace("    GameApplication::init()\n");
    return StandardApplication::init();
}

void GameApplication::run() {
    debugTrace("    GameApplication::run()\n");
    quitFlag_ = 0;
    menuManager = new WMenuManager(windowManager);
    menuManager->doModal();
    // The pointer holds whichever menu manager is current when the loop ends.
    delete menuManager;
    menuManager = nullptr;
}

void GameApplication::uninit() {
    StandardApplication::uninit();
    debugTrace("    GameApplication::uninit()\n");
}

void GameApplication::process() {
    static Profile section("GameApplication::process");
    ProfileScope scope(section);
    // A call that arrives while an earlier one is still inside StandardApplication::process()
    // returns at once, so that work never nests.
    if (processGuard) return;
    processGuard = true;
    StandardApplication::process();
    processGuard = false;
}

namespace {

bool showHelp(int* status) {
    printUsage(stdout);
    *status = 0;
    return false;
}

}  // namespace

const std::vector<CommandLineOption>& commandLineOptions() {
    static const std::vector<CommandLineOption> table = {
        {"--help", "print these options and exit", showHelp},
    };
    return table;
}

void printUsage(FILE* out) {
    std::fprintf(out, "usage: zem [option...]\n");
    for (const CommandLineOption& o : commandLineOptions()) std::fprintf(out, "  %-20s %s\n", o.name, o.help);
}

int gameMain(std::vector<String>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        const String& word = arguments[i];
        if (word.isEmpty()) continue;  // two blanks in a row split to an empty word
        const CommandLineOption* found = nullptr;
        for (const CommandLineOption& o : commandLineOptions())
            if (std::strcmp(o.name, word.c_str()) == 0) found = &o;
        if (!found) {
            std::fprintf(stderr, "zem: unknown option %s\n", word.c_str());
            printUsage(stderr);
            return 2;
        }
        int status = 0;
        // An option that returns false ends the program with the status it set: showHelp sets 0,
        // so --help exits normally before the hooks are installed or the application exists.
        if (!found->apply(&status)) return status;
    }
    installGameHooks();
    return runApplication(std::make_unique<GameApplication>());
}

int runApplication(std::unique_ptr<StandardApplication> app) {
    int status = 0;
    try {
        if (app->init())
            app->run();
        else
            status = 1;
        // Runs after a failed init too, so uninit has to cope with a partly started application.
        // An Exception skips it and goes to the handler.
        app->uninit();
        app.reset();
    } catch (const Exception& e) {
        String message = e.what();
        // The order matters: the warning goes first so that the line hook has the message in the
        // history before the crash log is written from it, and the fatal report, which ends the
        // program, goes last.
        Log::reportTo(warningLog, "main", 357, "%s", message.c_str());
        writeCrashLog();
        Log::reportTo(fatalLog, "main", 359, "%s", message.c_str());
        status = 1;
    }
    return status;
}
