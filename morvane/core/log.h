#pragma once
// The two-channel reporter: warnings the program survives and fatal errors
// that end it. A report is a printf-style message prefixed with the source
// file and line, cut to 999 characters, handed to the channel's output.
#include <cstdint>

#include "morvane/file/file.h"

class Log {
public:
    using Output = int (*)(const char* line);

    constexpr Log(const char* prefix, Output output) : output_(output), prefix_(prefix) {}

    // Selects the channel, stores file and line and reports, as one step: the
    // channels, their sources and their outputs are process-wide, and jobs on
    // several threads (the data generator's pool) report at once. One lock,
    // taken again by an output that reports, holds from the choice to the
    // output's return.
    static int reportTo(Log& log, const char* file, int32_t line, const char* fmt, ...)
        __attribute__((format(printf, 4, 5)));

    void setOutput(Output output) { output_ = output; }
    Output output() const { return output_; }
    void setSource(const char* file, int32_t line) {
        file_ = file;
        line_ = line;
    }

    // The default outputs: the debug stream; a fatal report then ends the
    // process at once.
    static int printWarning(const char* text);
    static int printFatal(const char* text);

    // Longest message and longest composed line.
    static constexpr int maxText = 999;

private:
    // Formats the message and hands the composed line to the output; only
    // under reportTo's lock.
    int vreport(const char* fmt, va_list args);

    Output output_;
    const char* prefix_;
    const char* file_ = "";
    int32_t line_ = 0;
};

extern Log warningLog;
extern Log fatalLog;
extern Log* currentLog;

// Exit status of every fatal report.
constexpr int fatalExitCode = 3;

// Reporting as every place does: select the channel, store file and line,
// report the message (Log::reportTo). MV_FATAL returns when the channel's
// output does (a fatal report made while another is being shown, a test
// collecting them), so the code after it still has to leave cleanly.
#define MV_WARNING(...) Log::reportTo(warningLog, __FILE_NAME__, __LINE__, __VA_ARGS__)
#define MV_FATAL(...) Log::reportTo(fatalLog, __FILE_NAME__, __LINE__, __VA_ARGS__)

// Where the entry point's warning output hands every warning line besides
// the debug stream: the game installs its message history here when it
// starts, so the engine never calls game code. Null (the default): nowhere.
using WarningLineHook = void (*)(const char* line);
void setWarningLineHook(WarningLineHook hook);
WarningLineHook warningLineHook();

// The debug stream: starts as the standard-stream DebugFile and is replaced
// by the entry point. setDebugStream releases the old one and adds a
// reference to the new one (which may be null).
File* getDebugStream();
void setDebugStream(File* stream);

// A File over standard input and output. Its one static instance starts with
// a count of 2 and is never deleted: a release that would end it leaves the
// count at 1, so any number of surplus releases is harmless.
class DebugFile : public File {
public:
    DebugFile() : File(2) {}
    int32_t release() override { return refCount() > 1 ? File::release() : refCount(); }
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;
    int32_t size() override { return 0; }
    int32_t tell() override { return 0; }
    int32_t flush() override;
};
DebugFile& staticDebugFile();

// A File whose writes go to the system debug-output channel: below 1024 bytes
// in one call, otherwise one call per byte.
class Win32DebugStream : public File {
public:
    int32_t seek(int32_t) override { return -1; }
    int32_t read(void*, int32_t) override { return 0; }
    int32_t write(const void* buffer, int32_t count) override;
    int32_t size() override { return -1; }
    int32_t tell() override { return -1; }
    int32_t flush() override { return 0; }
};

// For tests: clears the re-entry guards of the fatal outputs.
void resetFatalGuards();
bool& fatalGuardDefault();
bool& fatalGuardInstalled();
