#pragma once
// Fuzz drivers: one for each reader of outside bytes. A driver hands one
// input to its reader the way a loader would, then checks what the reader
// promises (clean failure, results that match the bytes, the same answer
// whichever kind of file serves the bytes). Its seeds are inputs made by the
// project's own writers.
//
// The same drivers run under libFuzzer (fuzz/entry.cpp, one executable per
// driver) and in the unit tests, which replay the seeds and every saved
// finding under fuzz/regressions/<name>/.
#include <cstddef>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "morvane/file/file.h"

struct FuzzDriver {
    const char* name;  // the file fuzz/drivers/<name>.cpp, the target fuzz_<name>
    void (*run)(const uint8_t* data, size_t size);  // fuzz_<name>::run
    std::vector<std::string> (*seeds)();            // fuzz_<name>::seeds
};

// Every driver, in a fixed order.
const std::vector<FuzzDriver>& fuzzDrivers();
const FuzzDriver* findFuzzDriver(const std::string& name);

// A broken promise: prints the check and aborts, which libFuzzer records as
// a finding together with its input.
[[noreturn]] void fuzzCheckFailed(const char* file, int line, const char* expr);
#define FUZZ_CHECK(cond) ((cond) ? void(0) : fuzzCheckFailed(__FILE_NAME__, __LINE__, #cond))

// Drivers feed inputs that make readers warn on almost every run; the
// warnings are still formatted, only not printed, while this lives.
class QuietWarnings {
public:
    QuietWarnings();
    ~QuietWarnings();
    QuietWarnings(const QuietWarnings&) = delete;
    QuietWarnings& operator=(const QuietWarnings&) = delete;

    static int count();

private:
    int (*old_)(const char*);
};

// Small helpers the drivers share.
std::string bytesOf(const String& s);
String stringOf(const std::string& s);
// Reads a file to its end or to limit bytes, count bytes a call (cycled
// through the list so that odd sizes meet every boundary). failed is set
// when a read returned -1.
std::string readWhole(File* f, const std::vector<int32_t>& counts, size_t limit, bool& failed);
// Whatever a StringFile holds.
std::string contents(File* stringFile);

// Bytes served by a file whose size() is only declared, as a member of an
// archive or a compressed body reports the size its header claims: 2 GiB - 1
// unless told otherwise, whatever bytes are really there. Readers must make
// what they make from the bytes that arrive, never from size().
class DeclaredSizeFile : public File {
public:
    DeclaredSizeFile(const uint8_t* data, size_t size, int32_t declared = INT32_MAX)
        : data_(data), size_(size), declared_(declared) {}
    String className() const override { return String("DeclaredSizeFile"); }
    int32_t seek(int32_t position) override;
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void*, int32_t) override { return -1; }
    int32_t size() override { return declared_; }
    int32_t tell() override { return int32_t(at_); }

private:
    const uint8_t* data_;
    size_t size_;
    int32_t declared_;
    size_t at_ = 0;
};

// Bytes served by a file that can tell neither its size nor its position, as
// some streamed sources cannot: readers then bound counts by fixed limits
// instead of the bytes left. Reads copy from the caller's bytes.
class UnsizedFile : public File {
public:
    UnsizedFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    String className() const override { return String("UnsizedFile"); }
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void*, int32_t) override { return -1; }
    int32_t size() override { return -1; }
    int32_t tell() override { return -1; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};
