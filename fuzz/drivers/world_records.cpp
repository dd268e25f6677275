// The World's mission records of zones, minimap objectives and the speech
// node block ("<world_zone>", "<mnob>", "<speechList>"). Whatever the bytes:
// no read past them, the same answer and fields from a sized and an unsized
// file, a refused speech block leaves the nodes as they were, and an
// accepted record writes and reads back to the same bytes.
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/record_io.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

namespace fuzz_world_records {

namespace {

using fuzz_records::bytes;
using fuzz_records::readBoth;
using fuzz_records::written;

// One record type: both reads agree on every field; an accepted record
// round-trips.
template <class Record>
void record(const uint8_t* data, size_t size) {
    Record r[2];
    const bool ok = readBoth(data, size, [&](BIStream& in, int k) { return r[k].read(in); });
    const std::string out = written([&](BOStream& o) { r[0].write(o); });
    FUZZ_CHECK(out == written([&](BOStream& o) { r[1].write(o); }));
    if (!ok) return;
    Record again;
    FUZZ_CHECK(readBoth(bytes(out), out.size(), [&](BIStream& in, int) { return again.read(in); }));
    FUZZ_CHECK(written([&](BOStream& o) { again.write(o); }) == out);
}

// Speech blocks are read into Worlds made once: a World is large, and
// readSpeech touches only the speech nodes.
World& speechWorld(int k) {
    static World* worlds[3] = {new World(), new World(), new World()};
    return *worlds[k];
}

void speech(const uint8_t* data, size_t size) {
    SpeechNode sentinel;
    sentinel.name = stringOf("sentinel");
    sentinel.lines[0] = stringOf("kept");
    for (int k = 0; k < 3; ++k) speechWorld(k).speechNodes = {sentinel};
    const std::string before = written([&](BOStream& o) { speechWorld(0).writeSpeech(o); });
    const bool ok = readBoth(data, size, [&](BIStream& in, int k) { return speechWorld(k).readSpeech(in); });
    const std::string after = written([&](BOStream& o) { speechWorld(0).writeSpeech(o); });
    FUZZ_CHECK(after == written([&](BOStream& o) { speechWorld(1).writeSpeech(o); }));
    if (!ok) {
        FUZZ_CHECK(after == before);
        return;
    }
    FUZZ_CHECK(readBoth(bytes(after), after.size(),
                        [&](BIStream& in, int) { return speechWorld(2).readSpeech(in); }));
    FUZZ_CHECK(written([&](BOStream& o) { speechWorld(2).writeSpeech(o); }) == after);
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    QuietWarnings quiet;
    record<Zone>(data, size);
    record<MinimapObjective>(data, size);
    speech(data, size);
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    Zone z;
    z.name = stringOf("Bridge");
    z.boxMin = Vec3(1.0f, 0.0f, 2.0f);
    z.boxMax = Vec3(9.0f, 4.0f, 7.5f);
    z.referencePoint = Vec3(5.0f, 0.0f, 5.0f);
    seeds.push_back(written([&](BOStream& o) { z.write(o); }));
    MinimapObjective m;
    m.x = 120;
    m.y = -40;
    m.name = stringOf("Radio");
    m.kind = 2;
    m.active = 1;
    m.order = 3;
    seeds.push_back(written([&](BOStream& o) { m.write(o); }));
    World& w = speechWorld(0);
    SpeechNode chat;
    chat.name = stringOf("Crowd");
    chat.lines[0] = stringOf("c_hey");
    chat.lines[2] = stringOf("c_go");
    chat.events[2] = stringOf("left");
    SpeechNode answer;
    answer.nodeKind = 1;
    answer.name = stringOf("Guard");
    answer.lines[0] = stringOf("g_hello");
    answer.defaultEvent = stringOf("talked");
    w.speechNodes = {chat, answer};
    seeds.push_back(written([&](BOStream& o) { w.writeSpeech(o); }));
    w.speechNodes.clear();
    return seeds;
}

}  // namespace fuzz_world_records
