/*
 * Both entry points fill the shared programArguments and meet in runGame, which installs the error
 * outputs before gameMain runs. A warning returns to its caller, while the first fatal error ends
 * the process.
 */
#include "morvane/main/winmain.h"

#include "morvane/core/application.h"
#include "morvane/core/log.h"
#include "platform/message_box.h"
#include "platform/process_exit.h"

int warningOutput(const char* text) {
    if (WarningLineHook hook = warningLineHook()) hook(text);
    return Log::printWarning(text);
}

// The guard is set before any output, so a fatal error raised while this one is being shown
// returns 1 instead of opening a second box.
int fatalErrorOutput(const char* text) {
    if (fatalGuardInstalled()) return 1;
    fatalGuardInstalled() = true;
    if (File* f = getDebugStream()) f->printf("%s", text);
    platform::messageBox(text, "Error!", platform::MB_OK);
    platform::exitProcess(fatalExitCode);
}

// The release gives up the creator's reference, so it must come after setDebugStream.
void installErrorHooks() {
    fatalLog.setOutput(&fatalErrorOutput);
    warningLog.setOutput(&warningOutput);
    File* stream = new Win32DebugStream;
    setDebugStream(stream);
    stream->release();
}

namespace {
int runGame() {
    installErrorHooks();
    int status = gameMain(programArguments);
    programArguments.clear();
    platform::postQuitMessage(0);
    return status;
}
}  // namespace

int WinMain(void*, void*, const char* commandLine, int) {
    std::vector<String> args = splitCommandLine(commandLine);
    programArguments.reserve(args.size());
    for (String& a : args) programArguments.push_back(a);
    return runGame();
}

// Clearing first makes argv the whole list; an argc of 0 leaves it empty.
int programMain(int argc, char** argv) {
    programArguments.clear();
    for (int i = 0; i < argc; ++i) programArguments.emplace_back(argv[i]);
    return runGame();
}
