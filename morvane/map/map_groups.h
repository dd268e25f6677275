#pragma once
// Object groups: the records by which roofs and upper floors pop during
// play. The map keeps two tables of them: the built groups (each connected
// patch of large tiles on one height layer, with the groups standing over
// it as its children) and a fixed table of named groups that map editing
// assigns. The operations on both are MapManager's (map_groups.cpp); this
// header holds the record and the limits they share.
#include <cstdint>
#include <vector>

#include "morvane/string/string.h"

class BIStream;
class BOStream;

struct MapGroup {
    // States.
    static constexpr uint32_t normal = 0;
    static constexpr uint32_t popped = 1;
    // Frames a popped group stays popped once nothing pops it again.
    static constexpr uint8_t popFrames = 200;

    uint32_t state = normal;
    uint32_t previousState = normal;  // at the last tick; 1 after reading
    uint8_t timer = 0;                // frames left before a popped group returns
    String name;                      // "Defualt Group" for group 0, "g<n>" for built ones
    std::vector<uint32_t> children;   // groups standing over this one (low 16 bits used)
    std::vector<uint32_t> otherList;  // carried through files and copies
    uint8_t flagA = 0;
    uint8_t flagB = 0;

    // The record of the map file's group block: the name, then each list as
    // a count and its numbers. Versions up to 7 store only the name. A
    // failed read leaves the stream failed; the lists never grow past what
    // the stream delivered.
    void write(BOStream& out) const;
    void read(BIStream& in, int32_t mapVersion);
};

// The named-group table has this many entries whatever the map's version;
// entry 0 is never used, stored or found by name.
constexpr int32_t namedGroupCount = 1024;
