#pragma once
// Mission and saved-game files of every layout, for the tests, the fuzz seeds
// and the benchmark. The sections come from the World's and the records' own
// writers; this header only arranges them as each version of the "<world>"
// container has them (versions 50 and 51 move the minimap and the triggers;
// the legacy versions 1 to 49 change the container, drop sections and add
// the bounds block, the 32 fixed player records and the skipped 1024-byte
// blocks), so a file of an old layout holds the same content as a version-52
// file written from the same World.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/compress_file.h"
#include "morvane/file/string_file.h"

namespace world_file {

// Bytes written through a binary stream by fn(BOStream&).
template <class Fn>
std::string written(Fn fn) {
    auto* file = new StringFile();
    {
        BOStream out(file);
        fn(out);
    }
    std::string bytes(file->str().data(), file->str().length());
    file->release();
    return bytes;
}

inline std::string header(const char* tag, int32_t version) {
    return written([&](BOStream& o) { TagHeader(String(tag), version).write(o); });
}
inline std::string u8(uint8_t v) { return std::string(1, char(v)); }
inline std::string u32(uint32_t v) { return written([&](BOStream& o) { o << v; }); }
inline std::string i32s(std::initializer_list<int32_t> values) {
    return written([&](BOStream& o) {
        for (int32_t v : values) o << v;
    });
}
inline std::string str(const std::string& s) { return u32(uint32_t(s.size())) + s; }

// A player's or team's record.
template <class P>
std::string record(const P& p) {
    return written([&](BOStream& o) { p.write(o); });
}

// Every section of a World, each as its writer writes it.
struct Sections {
    std::string map;          // "<mapManager>" (missions)
    std::string minimap;      // has-minimap byte and picture
    std::string saveHead;     // saved games: mission name, "<sgd>", "<SSG>"
    std::string entities;     // "<entity_file>"
    std::string zones;        // count and records
    std::vector<std::string> players;  // one record each
    std::string teams;        // the nine records
    std::string timers, vars;
    std::string target, current;  // 81 bytes each
    std::string speech;       // "<speechList>"
    std::string speechFile;   // String
    std::string objectives;   // count and records
    std::string triggers;     // "<TriggerManager>"
};

inline Sections sectionsOf(World& w, bool savedGame, Client* client) {
    Sections s;
    if (savedGame) {
        s.saveHead = written([&](BOStream& o) {
            o << worldFileName;
            w.writeSaveState(o, client);
        });
    } else {
        s.map = written([&](BOStream& o) { w.map.save(o, nullptr, 0, 200, 1000); });
    }
    s.minimap = written([&](BOStream& o) {
        o << uint8_t(w.minimap ? 1 : 0);
        if (w.minimap) w.minimap->write(o);
    });
    s.entities = written([&](BOStream& o) { w.writeEntities(o, nullptr); });
    s.zones = written([&](BOStream& o) { w.writeZones(o); });
    for (Player& p : w.players) s.players.push_back(record(p));
    for (Team& t : w.teams) s.teams += record(t);
    s.timers = written([&](BOStream& o) { w.timers.write(o); });
    s.vars = written([&](BOStream& o) { w.vars.write(o); });
    s.target.assign(reinterpret_cast<const char*>(&w.targetRelations[0][0]), 81);
    s.current.assign(reinterpret_cast<const char*>(&w.currentRelations[0][0]), 81);
    s.speech = written([&](BOStream& o) { w.writeSpeech(o); });
    s.speechFile = written([&](BOStream& o) { o << w.speechFile; });
    s.objectives = written([&](BOStream& o) {
        o << uint32_t(w.objectives.size());
        for (const MinimapObjective& m : w.objectives) m.write(o);
    });
    s.triggers = written([&](BOStream& o) { w.triggers.write(o); });
    return s;
}

// A version 1 to 11 map as the old map reader takes it: one empty tile
// name, a one-region grid over (0, 0) to (256, 256) with an empty version-8
// region, and from version 7 the empty group tables.
inline std::string legacyMap(int32_t version) {
    std::string b = u32(1) + u32(0) + i32s({0, 0, 0, 256, 0, 256}) + u32(1) + header("<region>", 8) + u32(0);
    auto group = [&] {
        b += u32(0);  // empty name
        if (version >= 8) b += u32(0) + u32(0);
    };
    if (version >= 7) {
        for (int32_t i = 0; i < 512; ++i) group();
        if (version >= 10)
            for (int32_t i = 0; i < 510; ++i) group();
    }
    return b;
}

// The bounds block of versions 9 to 24: an ignored header, six map bounds
// and 12 skipped bytes.
inline std::string legacyBounds(std::initializer_list<int32_t> bounds) {
    return header("<bounds>", 1) + i32s(bounds) + std::string(12, '\x5A');
}

// The player records of a layout: versions 15 to 23 hold exactly 32, the
// World's first and default ones after them; later versions a count.
inline std::string playerBlock(const Sections& s, int32_t version) {
    std::string b;
    if (version >= 15 && version <= 23) {
        Player blank;
        for (size_t i = 0; i < 32; ++i) b += i < s.players.size() ? s.players[i] : record(blank);
        return b;
    }
    b = u32(uint32_t(s.players.size()));
    for (const std::string& p : s.players) b += p;
    return b;
}

// The body of a file of the version from the sections. Legacy layouts take
// the bounds block given (versions 9 to 24) and fill each skipped block
// with 1024 bytes.
inline std::string body(const Sections& s, int32_t version, bool savedGame,
                        const std::string& bounds = legacyBounds({-40, 0, 8, 1000, 0, 1020})) {
    std::string b = savedGame ? s.saveHead : (version <= 11 ? legacyMap(version) : s.map);
    if (version >= 50) {
        if (version == 52 && !savedGame) b += s.minimap;
        b += s.entities;
        if (version == 50) b += s.triggers;
        b += s.zones + playerBlock(s, version) + s.teams + s.timers + s.vars + s.target + s.speech + s.speechFile +
             s.current + s.objectives;
        if (version < 52) b += s.minimap;
        if (version > 50) b += s.triggers;
        return b;
    }
    const std::string skipped(1024, '\x33');
    if (version >= 9 && version <= 24) b += bounds;
    if (version >= 11) b += s.entities;
    if (version >= 13) b += s.triggers;
    if (version >= 14) b += s.zones;
    if (version >= 15) b += playerBlock(s, version) + s.teams;
    if (version >= 16) b += s.timers + s.vars;
    if (version >= 22) b += s.target;
    else if (version >= 17) b += skipped;
    if (version >= 18) b += s.speech;
    if (version >= 19) b += s.speechFile;
    if (version >= 22) b += s.current;
    else if (version == 21) b += skipped;
    if (version >= 23) b += s.objectives + s.minimap;
    return b;
}

// The "<world>" header and the container of the version: the plain body
// (1 to 4), a zlib stream to the end of the file (5 to 19), or the body
// length and a zlib stream (20 and later).
inline std::string container(int32_t version, const std::string& plain) {
    std::string out = header("<world>", version);
    if (version < 5) return out + plain;
    if (version < 20) {
        uLongf size = compressBound(uLong(plain.size()));
        std::string z(size, '\0');
        compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                  uLong(plain.size()), Z_DEFAULT_COMPRESSION);
        z.resize(size);
        return out + z;
    }
    auto* file = new StringFile();
    writeCompressedBody(file, plain.data(), int32_t(plain.size()));
    out += std::string(file->str().data(), file->str().length());
    file->release();
    return out;
}

inline std::string worldFile(const Sections& s, int32_t version, bool savedGame) {
    return container(version, body(s, version, savedGame));
}

}  // namespace world_file
