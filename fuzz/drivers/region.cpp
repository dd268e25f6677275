// Region records ("<region>", versions 1 to 8) read into a region of a small
// map, as the map file reader does. Whatever the bytes: a failed record
// leaves the stream failed; the objects read are live tile objects listed in
// the map's cells exactly where a search finds them; a record that reads
// writes back (version 8) as a record that reads the same; sized and
// unsized files give the same answer.
#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_search.h"
#include "morvane/map/tile.h"

namespace fuzz_region {

namespace {

// A 3 x 3 map whose tiles 1 to 3 are loaded blocks and tile 4 is flat, so
// that old records keep or drop objects without reading tile files.
struct SmallMap {
    MapManager map;
    MapRegion* region = nullptr;

    SmallMap() {
        map.create(MapBox{0, 0, 0, 768, 0, 768});
        for (int32_t i = 1; i <= 4; ++i) {
            auto* t = new Tile();
            t->size[0] = uint8_t(2 * i);
            t->size[1] = uint8_t(i == 4 ? 0 : i);
            t->size[2] = 4;
            map.tileNames.push_back(String("tiles/fuzz.til"));
            map.tiles.push_back(t);
        }
        region = map.regionAt(1, 1);
    }
};

std::string storedBytes(const MapObjectCore& o) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        o.writeStored(out);
    }
    std::string s = contents(file);
    file->release();
    return s;
}

// Reads the record; checks the region afterwards. Returns the outcome.
bool readAndCheck(SmallMap& m, File* file) {
    BIStream in(file, Stream::Attach::adopt);
    const bool ok = m.region->read(in);
    FUZZ_CHECK(ok == !in.fail());
    FUZZ_CHECK(m.region->selectedCount == 0);
    for (MapObjectCore* o : m.region->objects) {
        FUZZ_CHECK(o && o->flags == MapObjectCore::FLAG_TILE_OBJECT && o->id != 0);
        // Each object with a ground extent inside the region is found once
        // by a search of its own box.
        const MapBox& b = o->bounds;
        if (b.x0 < b.x1 && b.z0 < b.z1 && b.y0 < b.y1 && b.x0 >= 256 && b.x1 <= 512 && b.z0 >= 256 &&
            b.z1 <= 512 && b.y0 >= 0 && b.y1 <= 256) {
            ListCollision s;
            s.includeKindA = s.includeKindB = 1;
            s.box = b;
            s.begin();
            m.map.search(s);
            int32_t seen = 0;
            for (MapObjectCore* h : s.hits) seen += h == o;
            FUZZ_CHECK(seen == 1);
        }
    }
    return ok;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > size_t(INT32_MAX)) return;
    QuietWarnings quiet;
    SmallMap sized;
    auto* ram = new RamFile;
    ram->open(data, int32_t(size));
    const bool ok = readAndCheck(sized, ram);

    SmallMap unsized;
    FUZZ_CHECK(readAndCheck(unsized, new UnsizedFile(data, size)) == ok);
    if (!ok) return;

    auto* file = new StringFile;
    {
        BOStream out(file);
        sized.region->write(out);
        FUZZ_CHECK(out.good());
    }
    file->seek(0);
    SmallMap again;
    file->addRef();
    FUZZ_CHECK(readAndCheck(again, file));
    FUZZ_CHECK(again.region->objects.size() == sized.region->objects.size());
    // Both lists are in far-depth order; equal depths keep reading order.
    for (size_t i = 0; i < sized.region->objects.size(); ++i)
        FUZZ_CHECK(storedBytes(*again.region->objects[i]) == storedBytes(*sized.region->objects[i]));
    file->release();
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    auto record = [&](auto body) {
        auto* file = new StringFile;
        {
            BOStream out(file);
            body(out);
        }
        seeds.push_back(contents(file));
        file->release();
    };
    // Version 8 through the region's own writer.
    record([](BOStream& out) {
        SmallMap m;
        for (int32_t i = 0; i < 3; ++i) {
            auto* o = new MapObjectCore();
            o->init(uint16_t(1 + i), m.map.tiles[size_t(1 + i)], Integer3{260 + 10 * i, i, 300 - 5 * i}, 0, 0, 0);
            o->group = int16_t(i);
            m.region->addObject(o);
        }
        m.region->write(out);
    });
    for (int32_t version = 1; version <= 7; ++version) {
        record([version](BOStream& out) {
            TagHeader(String("<region>"), version).write(out);
            out << uint32_t(3);
            for (int32_t i = 0; i < 3; ++i) {
                out << uint16_t(2 + i);
                if (version <= 2) {
                    out << uint8_t(10 * i) << uint8_t(i) << uint8_t(20) << int16_t(1) << uint8_t(0) << uint8_t(4)
                        << uint8_t(3) << uint8_t(4);
                } else {
                    out << uint8_t(0x10) << int32_t(260 + i * 8) << int32_t(0) << int32_t(300) << int32_t(268 + i * 8)
                        << int32_t(3) << int32_t(304);
                }
                out << int32_t(-16) << int32_t(-40) << int32_t(16) << int32_t(2);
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
        });
    }
    return seeds;
}

}  // namespace fuzz_region
