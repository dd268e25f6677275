/*
 * Composes one line of text per report and passes it to the chosen channel's output. reportTo
 * takes the lock, stores the source in the channel and calls vreport; the default outputs then
 * write to the current debug stream, and the fatal one ends the process. The lock, the stream
 * pointer and the hook are function-local statics, built on first use.
 */
#include "morvane/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/process_exit.h"

// Constant-initialised, so they work before any static constructor runs.
constinit Log fatalLog("%s(%ld): **fatal error**: %s\n", &Log::printFatal);
constinit Log warningLog("%s(%ld): warning: %s\n", &Log::printWarning);
constinit Log* currentLog = &warningLog;

namespace {

// Bounded formatting: at most Log::maxText characters, cut and terminated.
void formatCut(char* out, const char* fmt, va_list args) {
    std::vsnprintf(out, Log::maxText + 1, fmt, args);
    out[Log::maxText] = 0;
}

void formatCut(char* out, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    formatCut(out, fmt, args);
    va_end(args);
}

// Every report's: see Log::reportTo. Reached through a function, as reports
// are made during static initialisation.
std::recursive_mutex& reportLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Reached through a function so reports made during static initialisation
// of other files already find the DebugFile.
File*& debugStream() {
    static File* stream = &staticDebugFile();
    // Releases the debug stream at static destruction.
    static struct Closer {
        // The static DebugFile is built before the closer and so outlives it. Null stays behind,
        // and a default output called later in shutdown writes nothing.
        ~Closer() { setDebugStream(nullptr); }
    } closer;
    return stream;
}

}  // namespace

namespace {
WarningLineHook& lineHook() {
    static WarningLineHook hook = nullptr;
    return hook;
}
}  // namespace

void setWarningLineHook(WarningLineHook hook) { lineHook() = hook; }
WarningLineHook warningLineHook() { return lineHook(); }

bool& fatalGuardDefault() {
    static bool guard = false;
    return guard;
}
bool& fatalGuardInstalled() {
    static bool guard = false;
    return guard;
}
void resetFatalGuards() { fatalGuardDefault() = fatalGuardInstalled() = false; }

int Log::vreport(const char* fmt, va_list args) {
    char message[maxText + 1];
    char line[maxText + 1];
    formatCut(message, fmt, args);
    // The prefix counts towards the second cut: "a.cpp(12): warning: " takes 20 characters, so a
    // 999-character message keeps its first 979.
    formatCut(line, prefix_, file_ ? file_ : "", long(line_), message);
    return output_ ? output_(line) : 0;
}

int Log::reportTo(Log& log, const char* file, int32_t line, const char* fmt, ...) {
    std::lock_guard<std::recursive_mutex> hold(reportLock());
    log.setSource(file, line);
    currentLog = &log;
    va_list args;
    va_start(args, fmt);
    int r = log.vreport(fmt, args);
    va_end(args);
    return r;
}

int Log::printWarning(const char* text) {
    if (File* f = getDebugStream()) f->printf("%s", text);
    return 0;
}

int Log::printFatal(const char* text) {
    if (fatalGuardDefault()) return 1;
    // Set before anything is written, so a fatal report raised by the stream itself returns 1
    // above instead of recursing.
    fatalGuardDefault() = true;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (File* f = getDebugStream()) f->printf("%s", text);
    // Ending with 0 would report a failure as success.
    platform::exitProcess(fatalExitCode);
}

File* getDebugStream() { return debugStream(); }

void setDebugStream(File* stream) {
    // The new stream is in place and referenced before the old one is released, so setting the
    // same stream again cannot drop its last reference.
    File* old = debugStream();
    debugStream() = stream;
    if (stream) stream->addRef();
    if (old) old->release();
}

DebugFile& staticDebugFile() {
    static DebugFile file;
    return file;
}

int32_t DebugFile::read(void* buffer, int32_t count) {
    // A negative count would become a huge size_t in the call below.
    if (count <= 0) return 0;
    return int32_t(std::fread(buffer, 1, size_t(count), stdin));
}

int32_t DebugFile::write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    return int32_t(std::fwrite(buffer, 1, size_t(count), stdout));
}

int32_t DebugFile::flush() { return std::fflush(stdout) == 0 ? 0 : -1; }

int32_t Win32DebugStream::write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const char* bytes = static_cast<const char*>(buffer);
    // At most 1023 bytes plus the terminator fit the copy. The channel takes C strings, so a zero
    // byte in the data ends the text early on this path.
    if (count < 1024) {
        char copy[1024];
        std::memcpy(copy, bytes, size_t(count));
        copy[count] = 0;
        platform::outputDebugString(copy);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            char one[2] = {bytes[i], 0};
            platform::outputDebugString(one);
        }
    }
    return count;
}
