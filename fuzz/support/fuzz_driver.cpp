/*
 * Expands one list of driver names twice, first into declarations of each driver's entry points
 * and then into the table that lookups walk, so the two cannot disagree. The rest is what drivers
 * lean on while they run: a check that ends the process, a switch that drops warnings, string
 * conversions that keep zero bytes, and a loop that drains a file in varied read sizes. The two
 * File classes serve the caller's bytes from a position that never passes the real end.
 */
#include "fuzz/support/fuzz_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "morvane/core/log.h"
#include "morvane/file/string_file.h"

// Every driver, one line each: fuzz/CMakeLists.txt makes a target for each
// file in fuzz/drivers/, and a unit test checks that each of them is here.
#define ZEM_FUZZ_DRIVERS(X) \
    X(actor_record)         \
    X(attributes_record)    \
    X(binary_stream)        \
    X(bmp)                  \
    X(campaign_file)        \
    X(clip)                 \
    X(client_messages)      \
    X(clipboard_text)       \
    X(color_text)           \
    X(command_records)      \
    X(compressed_body)      \
    X(cursor_entry)         \
    X(dictionary)           \
    X(entity_file)          \
    X(entity_record)        \
    X(entity_sequence)      \
    X(entity_stream)        \
    X(font)                 \
    X(game_data)            \
    X(help_format)          \
    X(join_handshake)       \
    X(jpeg)                 \
    X(map_file)             \
    X(map_object)           \
    X(movie)                \
    X(null_network)         \
    X(options_file)         \
    X(path_planner)         \
    X(path_search)          \
    X(pcx)                  \
    X(png)                  \
    X(rect_records)         \
    X(region)               \
    X(replay_file)          \
    X(server_messages)      \
    X(session_listing)      \
    X(sound_mp3)            \
    X(sound_wave)           \
    X(sprite)               \
    X(text_format)          \
    X(text_stream)          \
    X(target_markers)       \
    X(tga)                  \
    X(tile)                 \
    X(trigger_file)         \
    X(trigger_manager)      \
    X(world_file)           \
    X(world_players)        \
    X(world_records)        \
    X(world_tables)         \
    X(zar)                  \
    X(zip_archive)

// Each driver's names live in a namespace of its own, fuzz_<name>, as the
// files of a library share unity sources: the entry points too.
#define ZEM_DECLARE_DRIVER(n)                      \
    namespace fuzz_##n {                           \
    void run(const uint8_t* data, size_t size);    \
    std::vector<std::string> seeds();              \
    }
// The table below takes the addresses of these functions, so a listed name whose driver is not
// linked in fails the build.
ZEM_FUZZ_DRIVERS(ZEM_DECLARE_DRIVER)

const std::vector<FuzzDriver>& fuzzDrivers() {
// X(bmp) becomes {"bmp", &fuzz_bmp::run, &fuzz_bmp::seeds}.
#define ZEM_LIST_DRIVER(n) FuzzDriver{#n, &fuzz_##n::run, &fuzz_##n::seeds},
    // Built once on first use and never changed, so the pointers findFuzzDriver returns into it
    // stay valid.
    static const std::vector<FuzzDriver> drivers = {ZEM_FUZZ_DRIVERS(ZEM_LIST_DRIVER)};
    return drivers;
}
#undef ZEM_LIST_DRIVER
#undef ZEM_DECLARE_DRIVER
#undef ZEM_FUZZ_DRIVERS

const FuzzDriver* findFuzzDriver(const std::string& name) {
    for (const FuzzDriver& d : fuzzDrivers())
        if (name == d.name) return &d;
    return nullptr;
}

void fuzzCheckFailed(const char* file, int line, const char* expr) {
    std::fprintf(stderr, "%s(%d): fuzz check failed: %s\n", file, line, expr);
    std::fflush(stderr);
    std::abort();
}

namespace {
// One total for the whole process: it is not reset when a QuietWarnings begins or ends.
int quietCount = 0;
int dropWarning(const char*) {
    ++quietCount;
    return 0;
}
}  // namespace

// Keeps the previous output for the destructor to put back, so nested instances must end in
// reverse order.
QuietWarnings::QuietWarnings() : old_(warningLog.output()) { warningLog.setOutput(&dropWarning); }
QuietWarnings::~QuietWarnings() { warningLog.setOutput(old_); }
int QuietWarnings::count() { return quietCount; }

std::string bytesOf(const String& s) { return std::string(s.data(), s.length()); }

String stringOf(const std::string& s) {
    String r;
    r.resize(uint32_t(s.size()), 0);
    // Copies by length, so embedded zero bytes survive; an empty string never asks for writable
    // data.
    if (!s.empty()) std::memcpy(r.writableData(), s.data(), s.size());
    return r;
}

// counts must be non-empty and hold positive numbers: the largest sizes the buffer, and a zero
// count would look like the end of the file. Bytes read before a failure are still returned.
std::string readWhole(File* f, const std::vector<int32_t>& counts, size_t limit, bool& failed) {
    failed = false;
    std::string out;
    std::vector<char> buffer(size_t(*std::max_element(counts.begin(), counts.end())));
    for (size_t i = 0; out.size() < limit; ++i) {
        // The last read shrinks to what the limit leaves: with counts {7} and limit 100, fourteen
        // reads give 98 bytes and the fifteenth asks for 2.
        const int32_t want = int32_t(std::min<size_t>(size_t(counts[i % counts.size()]), limit - out.size()));
        const int32_t got = f->read(buffer.data(), want);
        if (got < 0) {
            failed = true;
            break;
        }
        FUZZ_CHECK(got <= want);
        if (got == 0) break;
        out.append(buffer.data(), size_t(got));
    }
    return out;
}

// The cast is unchecked, so the caller must pass a real StringFile.
std::string contents(File* stringFile) { return bytesOf(static_cast<StringFile*>(stringFile)->str()); }

int32_t UnsizedFile::read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const size_t n = std::min(size_t(count), size_ - at_);
    if (n > 0) std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return int32_t(n);
}

int32_t DeclaredSizeFile::seek(int32_t position) {
    // Bounded by the real bytes, not the declared size; the very end is allowed, and a refused
    // seek leaves the position alone.
    if (position < 0 || size_t(position) > size_) return -1;
    at_ = size_t(position);
    return position;
}

int32_t DeclaredSizeFile::read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    // With 700 real bytes and 3000 declared, reads give 700 bytes in all and then 0.
    const size_t n = std::min(size_t(count), size_ - at_);
    if (n > 0) std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return int32_t(n);
}
