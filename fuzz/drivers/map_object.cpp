// The tile objects of region records (versions 1 to 7), and their 56-byte
// stored form. The input starts with the version byte and the region's
// origin; objects follow until the data ends. Whatever the bytes, the screen
// box comes out of clamped arithmetic, and an object's stored form reads
// back as the same object.
#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/map/map_object.h"

namespace fuzz_map_object {

namespace {

// Compares field by field and leaves out the screen box, which run recomputes and checks through
// sameBox.
bool sameStored(const MapObjectCore& a, const MapObjectCore& b) {
    return a.tileIndex == b.tileIndex && a.tileFlags == b.tileFlags && a.bounds.x0 == b.bounds.x0 &&
           a.bounds.y0 == b.bounds.y0 && a.bounds.z0 == b.bounds.z0 && a.bounds.x1 == b.bounds.x1 &&
           a.bounds.y1 == b.bounds.y1 && a.bounds.z1 == b.bounds.z1 && a.spriteExtent.left == b.spriteExtent.left &&
           a.spriteExtent.top == b.spriteExtent.top && a.spriteExtent.right == b.spriteExtent.right &&
           a.spriteExtent.bottom == b.spriteExtent.bottom && a.pvsGroup == b.pvsGroup && a.group == b.group &&
           a.lowerGroup == b.lowerGroup && a.namedGroup == b.namedGroup && a.drawOrder == b.drawOrder;
}

bool sameBox(const ScreenBox& a, const ScreenBox& b) {
    return a.nearX == b.nearX && a.nearY == b.nearY && a.nearDepth == b.nearDepth && a.farX == b.farX &&
           a.farY == b.farY && a.farDepth == b.farDepth;
}

}  // namespace

// Reads objects one after another from a single stream and sends each through its stored form and
// back before reading the next, so a damaged object late in the input doesn't keep the earlier
// ones from being checked.
void run(const uint8_t* data, size_t size) {
    // RamFile takes its length as an int32_t, so a larger size would not survive the cast below.
    if (size > size_t(INT32_MAX)) return;
    auto* ram = new RamFile;
    ram->open(data, int32_t(size));
    BIStream in(ram, Stream::Attach::adopt);
    uint8_t version = 0;
    Integer3 origin;
    in >> version >> origin.x >> origin.y >> origin.z;
    // The cap bounds the work of one input; a stream that has already failed on the header yields
    // no objects.
    for (int32_t n = 0; !in.fail() && n < 4096; ++n) {
        MapObjectCore object;
        if (!object.read(in, origin, version)) break;
        // A successful read also proves the version was a known one: read has to refuse 0 and
        // anything above 7.
        FUZZ_CHECK(version >= 1 && version <= 7 && object.isTileObject());

        auto* file = new StringFile;
        // This stream adopts the file, so there is no release here. It is declared before the
        // second stream, which only borrows the file and is therefore destroyed first.
        BOStream out(file, Stream::Attach::adopt);
        object.writeStored(out);
        FUZZ_CHECK(out.good() && file->size() == MapObjectCore::storedSize);
        // Writing left the position at the end of the file, so it is rewound before reading.
        file->seek(0);
        BIStream back(file);
        MapObjectCore again;
        again.readStored(back);
        // Derives the screen box anew from the fields read back; it must equal the one that
        // reading the record gave.
        again.updateScreenBox();
        FUZZ_CHECK(!back.fail() && sameStored(again, object) && sameBox(again.screenBox, object.screenBox));
    }
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    // One seed for each version, so that every record layout is reached without mutation.
    for (uint8_t version = 1; version <= 7; ++version) {
        auto* file = new StringFile;
        {
            BOStream out(file);
            out << version << int32_t(100) << int32_t(0) << int32_t(-40);
            for (int32_t i = 0; i < 3; ++i) {
                // Versions 1 and 2 use a compact form of bytes and 16-bit values; later ones write
                // two triples of 32-bit values. For i = 1 those are 4, 0, -8 and 8, 6, -4.
                if (version <= 2) {
                    out << uint16_t(7 + i) << uint8_t(i) << uint8_t(2) << uint8_t(3) << int16_t(1) << uint8_t(0)
                        << uint8_t(4) << uint8_t(6) << uint8_t(4);
                } else {
                    out << uint16_t(7 + i) << uint8_t(0x10) << int32_t(i * 4) << int32_t(0) << int32_t(-8)
                        << int32_t(i * 4 + 4) << int32_t(6) << int32_t(-4);
                }
                out << int32_t(-16) << int32_t(-40) << int32_t(16) << int32_t(2);
                // The tail grows with the version: 3 bytes in version 3, then 5, 9, 11 and 12.
                // Version 6's 16-bit value goes before the 32-bit one that version 5 brought in,
                // so the order of these lines matters.
                if (version >= 3) {
                    if (version == 7)
                        out << int16_t(3);
                    else
                        out << uint8_t(0);
                    out << int16_t(1);
                    if (version >= 4) out << int16_t(2);
                    if (version >= 6) out << int16_t(5);
                    if (version >= 5) out << uint32_t(9);
                }
            }
        }
        seeds.push_back(contents(file));
        // The stream above did not adopt the file, so it is released here, after its contents are
        // copied.
        file->release();
    }
    return seeds;
}

}  // namespace fuzz_map_object
