// The World's small blocks of mission and saved-game files: "varTableHeader",
// "timerTableHeader" and the server clock's "<SSG>" (the script's block
// has its own driver, trigger_manager).
// Whatever the bytes: no read past them, the same answer from a sized and an
// unsized file, a refused block leaves the table as it was, and an accepted
// one writes and reads back to the same bytes.
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/record_io.h"
#include "model/net/server.h"
#include "model/world/world-utils.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

namespace fuzz_world_tables {

namespace {

using fuzz_records::bytes;
using fuzz_records::readBoth;
using fuzz_records::written;

void vars(const uint8_t* data, size_t size) {
    WorldVars v[2];
    for (WorldVars& x : v) x.set(stringOf("sentinel"), stringOf("kept"));
    const std::string before = written([&](BOStream& o) { v[0].write(o); });
    const bool ok = readBoth(data, size, [&](BIStream& in, int k) { return v[k].read(in); });
    const std::string after = written([&](BOStream& o) { v[0].write(o); });
    FUZZ_CHECK(after == written([&](BOStream& o) { v[1].write(o); }));
    if (!ok) {
        FUZZ_CHECK(after == before);
        return;
    }
    WorldVars again;
    FUZZ_CHECK(readBoth(bytes(after), after.size(), [&](BIStream& in, int) { return again.read(in); }));
    FUZZ_CHECK(written([&](BOStream& o) { again.write(o); }) == after);
}

void timers(const uint8_t* data, size_t size) {
    WorldTimers t[2];
    for (WorldTimers& x : t) x.stop(stringOf("sentinel"));
    const std::string before = written([&](BOStream& o) { t[0].write(o); });
    const bool ok = readBoth(data, size, [&](BIStream& in, int k) { return t[k].read(in); });
    const std::string after = written([&](BOStream& o) { t[0].write(o); });
    FUZZ_CHECK(after == written([&](BOStream& o) { t[1].write(o); }));
    if (!ok) {
        FUZZ_CHECK(after == before);
        return;
    }
    WorldTimers again;
    FUZZ_CHECK(readBoth(bytes(after), after.size(), [&](BIStream& in, int) { return again.read(in); }));
    FUZZ_CHECK(written([&](BOStream& o) { again.write(o); }) == after);
}

void clock(const uint8_t* data, size_t size) {
    Server s[2];
    for (Server& x : s) x.frameCounter = 77;
    const int32_t next = readBoth(data, size, [&](BIStream& in, int k) { return s[k].readClock(in); });
    const std::string after = written([&](BOStream& o) { s[0].writeClock(o); });
    FUZZ_CHECK(after == written([&](BOStream& o) { s[1].writeClock(o); }));
    if (next == 0) return;
    FUZZ_CHECK(next == s[0].nextBatchFrame);
    Server again;
    FUZZ_CHECK(readBoth(bytes(after), after.size(), [&](BIStream& in, int) { return again.readClock(in); }) == next);
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    QuietWarnings quiet;
    vars(data, size);
    timers(data, size);
    clock(data, size);
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    WorldVars v;
    v.set(stringOf("Door"), stringOf("open"));
    v.set(stringOf("Count"), stringOf("3"));
    seeds.push_back(written([&](BOStream& o) { v.write(o); }));
    WorldTimers t;
    t.start(stringOf("Bomb"), 30, true);
    t.stop(stringOf("Watch"));
    t.show(stringOf("Watch"), true);
    seeds.push_back(written([&](BOStream& o) { t.write(o); }));
    // Version 1: names, then times in seconds, directions and shown flags.
    seeds.push_back(written([](BOStream& o) {
        TagHeader(stringOf("timerTableHeader"), 1).write(o);
        o << uint32_t(2) << stringOf("Go") << stringOf("Stop") << uint32_t(2) << 2.5f << 7.0f;
        o << uint32_t(2) << int32_t(1) << int32_t(0) << uint32_t(2) << int32_t(0) << int32_t(1);
    }));
    Server s;
    s.timeAccumulator = 1.5f;
    s.frameCounter = 22;
    s.nextBatchFrame = 23;
    seeds.push_back(written([&](BOStream& o) { s.writeClock(o); }));
    return seeds;
}

}  // namespace fuzz_world_tables
