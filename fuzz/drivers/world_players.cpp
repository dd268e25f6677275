// The players' and teams' records: the lobby record peers send, and the
// "<Player>" (with its "<Group Header>"s) and "<Team>" records of mission
// files. Whatever the bytes: no read past them, the same answer from a sized
// and an unsized file, a lobby name always ended within its 32 bytes, and
// an accepted record writes and reads back to the same bytes.
#include <cstring>

#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/record_io.h"
#include "model/world/world-players.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

namespace fuzz_world_players {

namespace {

using fuzz_records::bytes;
using fuzz_records::readBoth;
using fuzz_records::written;

void lobby(const uint8_t* data, size_t size) {
    PlayerInfo info[2];
    const bool ok = readBoth(data, size, [&](BIStream& in, int k) { return info[k].readInfo(in); });
    FUZZ_CHECK(std::memchr(info[0].name, 0, sizeof info[0].name) != nullptr);
    if (!ok) return;
    FUZZ_CHECK(size >= size_t(PlayerInfo::recordSize));
    std::string expected(reinterpret_cast<const char*>(data), size_t(PlayerInfo::recordSize));
    expected[35] = 0;
    FUZZ_CHECK(written([&](BOStream& o) { info[0].writeInfo(o); }) == expected);
}

template <class Record>
void record(const uint8_t* data, size_t size) {
    Record r[2];
    if (!readBoth(data, size, [&](BIStream& in, int k) { return r[k].read(in); })) return;
    const std::string once = written([&](BOStream& o) { r[0].write(o); });
    FUZZ_CHECK(once == written([&](BOStream& o) { r[1].write(o); }));
    Record again;
    FUZZ_CHECK(readBoth(bytes(once), once.size(), [&](BIStream& in, int) { return again.read(in); }));
    FUZZ_CHECK(written([&](BOStream& o) { again.write(o); }) == once);
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    QuietWarnings quiet;
    lobby(data, size);
    record<Player>(data, size);
    record<PlayerGroup>(data, size);
    record<Team>(data, size);
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    PlayerInfo info;
    std::strcpy(info.name, "Lobby");
    info.playerId = 77;
    info.team = 3;
    seeds.push_back(written([&](BOStream& o) { info.writeInfo(o); }));
    Player p;
    p.sideName = stringOf("Raiders");
    p.mode = Player::SquadMode;
    p.controller = EntityHandle(3, 12);
    p.team = 2;
    p.groups[1].defined = 1;
    p.groups[1].memberBits = {true, false, true};
    seeds.push_back(written([&](BOStream& o) { p.write(o); }));
    // Version 1 stops after the spare value; a version-1 group has no flag.
    seeds.push_back(written([](BOStream& o) {
        TagHeader(stringOf("<Player>"), 1).write(o);
        o << stringOf("Old") << int32_t(1) << 1.0f << 2.0f << 3.0f << int32_t(0);
    }));
    seeds.push_back(written([](BOStream& o) {
        TagHeader(stringOf("<Group Header>"), 1).write(o);
        o << uint32_t(3) << uint8_t(1) << uint8_t(0) << uint8_t(2);
    }));
    Team t;
    t.name = stringOf("Team 4");
    t.inUse = 0;
    seeds.push_back(written([&](BOStream& o) { t.write(o); }));
    return seeds;
}

}  // namespace fuzz_world_players
