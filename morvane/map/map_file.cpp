// The map file: the whole map (light colours, bounds, the tile table with
// the tiles' records, every region with its placed objects, and the object
// groups) as one "<mapManager>" record, written as version 50 and read from
// any version since 1. Also reading a tile of the table from its ".til"
// file, with the stand-in tiles that keep a map usable when a file is
// missing or damaged.
//
// Counts from the file are checked against the bytes left before anything
// is sized, and every loop stops at the first failure of the stream: a
// damaged file fails with the stream's state and never allocates from a
// wild count.
#include <algorithm>
#include <cmath>

#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/text_stream.h"
#include "morvane/gui/status.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/map/tile.h"
#include "morvane/render/render.h"
#include "morvane/sprite/sprite_data.h"

namespace {

const char* const mapTag = "<mapManager>";
const char* const noTileName = "tiles/SPECIAL_no_tile.til";
const char* const corruptTileName = "tiles/SPECIAL_corrupt_tile.til";

// The smallest "<region>" record: its header with a one-digit version and
// an object count of 0.
constexpr int64_t smallestRegionRecord = 9 + 2 + 4;
// A stream that cannot tell its size bounds the grid instead: 256 x 256
// regions, 65,536 map units a side.
constexpr uint64_t unsizedRegionLimit = 65536;

void writeVec3(BOStream& out, const Vec3& v) { out << v.x << v.y << v.z; }

Vec3 readVec3(BIStream& in) {
    Vec3 v;
    in >> v.x >> v.y >> v.z;
    return v;
}

// The bounds block: the bounds rectangle in map units, truncated, with 128
// standing in the two y places.
void writeBoundsBlock(BOStream& out, const MapBoundsRect& r) {
    out << truncToInt32(r.x0 * worldToMap) << int32_t(128) << truncToInt32(r.z0 * worldToMap)
        << truncToInt32(r.x1 * worldToMap) << int32_t(128) << truncToInt32(r.z1 * worldToMap);
}

void readBoundsBlock(BIStream& in, int32_t values[6]) {
    for (int32_t i = 0; i < 6; ++i) in >> values[i];
}

uint32_t objectCount(const MapRegion& region) {
    uint32_t n = 0;
    for (const MapObjectCore* o : region.objects)
        if (o) ++n;
    return n;
}

}  // namespace

// Progress of a reader or the writer: base + done / total x range, out of
// the caller's total; without a scale, (done, total) as they are.
struct MapManager::LoadProgress {
    Status& status;
    bool scaled;
    int32_t base, range, total;
    uint32_t objectTotal;

    void report(uint64_t done) const {
        if (!scaled) {
            status.setProgress(int32_t(std::min<uint64_t>(done, INT32_MAX)),
                               int32_t(std::min<uint32_t>(objectTotal, INT32_MAX)));
            return;
        }
        // No objects at all counts as complete.
        const double fraction = objectTotal ? double(done) / double(objectTotal) : 1.0;
        status.setProgress(clampToInt32(int64_t(base) + truncToInt32(fraction * double(range))), total);
    }
};

// Writing.

bool MapManager::save(BOStream& out, Status* status, int32_t progressBase, int32_t progressRange,
                      int32_t progressTotal) {
    // Without its grid the file would hold a box and no regions for it.
    if (!hasGrid()) {
        MV_WARNING("The map has no region grid (never created): not saved");
        return false;
    }
    Status quiet;
    Status& shown = status ? *status : quiet;
    TagHeader(String(mapTag), fileVersion).write(out);
    writeVec3(out, baseColour);
    writeVec3(out, sunColour);
    writeVec3(out, sunDirection);
    writeBoundsBlock(out, boundsRect);

    out << uint32_t(tileNames.size());
    for (const String& name : tileNames) out << name;
    // An entry without a tile (removed, or its file missing when added)
    // gets an empty record, so the table stays readable.
    const Tile empty;
    for (size_t i = 1; i < tileNames.size(); ++i) (i < tiles.size() && tiles[i] ? *tiles[i] : empty).write(out);

    uint32_t total = 0;
    for (const MapRegion* region : regions)
        if (region) total += objectCount(*region);
    out << total;

    shown.setText(String("Writing..."));
    out << mapBox.x0 << mapBox.y0 << mapBox.z0 << mapBox.x1 << mapBox.y1 << mapBox.z1;
    out << uint32_t(regions.size());
    const LoadProgress progress{shown, true, progressBase, progressRange, progressTotal, total};
    uint64_t written = 0;
    for (MapRegion* region : regions) {
        if (region) {
            region->write(out);
            written += objectCount(*region);
        } else {
            // A grid entry without a region reads back as an empty one.
            TagHeader(String("<region>"), MapRegion::version).write(out);
            out << uint32_t(0);
        }
        progress.report(written);
    }
    writeGroups(out);
    return out.good();
}

// Reading.

bool MapManager::load(BIStream& in, Status* status, int32_t progressBase, int32_t progressRange,
                      int32_t progressTotal) {
    TagHeader header;
    header.read(in);
    if (in.fail() || !(header.tag == String(mapTag)) || header.version < 1 || header.version > fileVersion) {
        MV_WARNING("Unknown tile file type");
        in.setState(Stream::failBit);
        return false;
    }
    if (header.version < fileVersion) return loadLegacy(header, in, status);

    Status quiet;
    Status& shown = status ? *status : quiet;
    const Vec3 base = readVec3(in);
    const Vec3 sun = readVec3(in);
    readVec3(in);  // the stored sun direction: the map keeps its own
    int32_t bounds[6];
    readBoundsBlock(in, bounds);
    if (in.fail()) return false;
    baseColour = base;
    sunColour = sun;
    setScaledBounds(bounds);

    if (!readTileTable(in, fileVersion)) return false;
    resetSprites();

    uint32_t total = 0;
    in >> total;
    if (in.fail()) return false;
    if (!readRegions(in, LoadProgress{shown, true, progressBase, progressRange, progressTotal, total})) return false;
    readGroups(in, fileVersion);
    return !in.fail();
}

bool MapManager::loadLegacy(const TagHeader& header, BIStream& in, Status* status) {
    const int32_t version = header.version;
    if (!(header.tag == String(mapTag)) || version < 1 || version >= fileVersion) {
        MV_WARNING("Unknown tile file type");
        in.setState(Stream::failBit);
        return false;
    }
    Status quiet;
    Status& shown = status ? *status : quiet;
    if (version >= 12) {
        const Vec3 base = readVec3(in);
        const Vec3 sun = readVec3(in);
        readVec3(in);
        if (in.fail()) return false;
        baseColour = base;
        sunColour = sun;
    }
    if (version >= 18) {
        int32_t bounds[6];
        readBoundsBlock(in, bounds);
        if (in.fail()) return false;
        setScaledBounds(bounds);
    }

    if (!readTileTable(in, version)) return false;
    resetSprites();

    uint32_t total = 1;
    if (version >= 16) in >> total;
    if (in.fail()) return false;
    if (!readRegions(in, LoadProgress{shown, false, 0, 0, 0, total})) return false;
    clearGroups();
    if (version >= 7) readGroups(in, version);
    return !in.fail();
}

bool MapManager::readTileTable(BIStream& in, int32_t version) {
    // Every name is at least its length; a table of no names would leave
    // no entry 0, so it is refused.
    uint32_t n = 0;
    in >> n;
    if (in.fail()) return false;
    if (n == 0 || !in.mayHold(n, 4)) {
        in.setState(Stream::failBit);
        return false;
    }
    std::vector<String> names;
    for (uint32_t k = 0; k < n; ++k) {
        String name;
        in >> name;
        if (in.fail()) return false;
        names.push_back(name);
    }

    for (Tile* t : tiles)
        if (t) t->release();
    tiles.assign(names.size(), nullptr);
    tileNames.swap(names);
    tiles[0] = new Tile();
    for (size_t i = 1; i < tiles.size(); ++i) {
        auto* t = new Tile();
        if (version >= 12) {
            // Embedded records; the first damaged one ends the table there.
            t->read(in);
            if (in.fail()) {
                t->release();
                return false;
            }
        } else {
            // Each from its own file; one that does not open stays empty.
            BIStream file = openDataFile(tileNames[i]);
            if (!file.bad()) t->read(file);
        }
        tiles[i] = t;
    }
    return true;
}

void MapManager::resetSprites() {
    for (Sprite* s : sprites)
        if (s) s->release();
    sprites.clear();
    spriteIndexByName.clear();
    spriteIndexByName[String()] = 0;
    sprites.push_back(new Sprite(String()));
    // The render's caches are keyed by tile and sprite numbers, which now
    // name other files.
    if (render_) render_->purge();
}

bool MapManager::readRegions(BIStream& in, const LoadProgress& progress) {
    deleteRegions();
    // The stored box is kept as it is: objects (and the World's entities)
    // keep their absolute coordinates, so the grid must stay where they are.
    MapBox box;
    in >> box.x0 >> box.y0 >> box.z0 >> box.x1 >> box.y1 >> box.z1;
    if (in.fail()) return false;
    if (!setBounds(box)) {
        in.setState(Stream::failBit);
        return false;
    }
    uint32_t count = 0;
    in >> count;
    if (in.fail()) return false;
    const int64_t dx = gridX1 - gridX0;
    const int64_t grid = int64_t(gridZ1 - gridZ0) * int64_t(gridY1 - gridY0) * dx;
    if (int64_t(count) != grid) return false;
    if (!in.mayHold(count, smallestRegionRecord) || (in.bytesLeft() < 0 && count > unsizedRegionLimit)) {
        MV_WARNING("Map file claims %u regions, more than it can hold", count);
        in.setState(Stream::failBit);
        return false;
    }

    regions.assign(count, nullptr);
    for (size_t i = 0; i < regions.size(); ++i) {
        const int32_t column = int32_t(int64_t(i) % dx) + gridX0;
        const int32_t row = int32_t(int64_t(i) / dx) + gridZ0;
        regions[i] = new MapRegion(this, Integer3{column * MapRegion::size, 0, row * MapRegion::size});
    }
    uint64_t read = 0;
    for (MapRegion* region : regions) {
        if (!region->read(in)) return false;
        read += objectCount(*region);
        progress.report(read);
    }
    return true;
}

bool MapManager::loadTile(uint32_t index) {
    if (index == 0 || index >= tiles.size()) return false;
    Tile*& entry = tiles[index];
    if (entry) entry->release();
    entry = nullptr;

    // A new tile read from the file the table names: 1 read, 0 opened but
    // not read (the entry stays null), -1 not opened.
    auto readEntry = [&]() {
        BIStream in = openTileFile(index);
        if (in.bad()) return -1;
        entry = new Tile();
        entry->read(in);
        if (!in.fail()) return 1;
        entry->release();
        entry = nullptr;
        return 0;
    };

    // A stand-in's name replaces the tile's, so the next save records it.
    int32_t result = readEntry();
    if (result < 0) {
        tileNames[index] = String(noTileName);
        result = readEntry();
    }
    if (result == 0) {
        tileNames[index] = String(corruptTileName);
        result = readEntry();
        // A damaged stand-in gives no tile at all: users then treat the
        // index as having none.
        if (result == 0) return false;
    }
    if (result > 0) return true;
    MV_WARNING("Tile file could not be opened");
    return false;
}

// Saved clips.

namespace {

const char* const clipTagV3 = "SavedClipV1.3";
const char* const clipTagV4 = "SavedClipV1.4";

MapManager::ClipFolderQuestion& folderQuestion() {
    static MapManager::ClipFolderQuestion question = nullptr;
    return question;
}

// Reads the next character, skipping white space; a different one is put
// back and fails the stream.
bool expectChar(TIStream& in, char wanted) {
    char c = 0;
    in >> c;
    if (in.fail()) return false;
    if (c != wanted) {
        in.putback(uint8_t(c));
        in.setState(Stream::failBit);
        return false;
    }
    return true;
}

bool isDigit(int32_t c) { return c >= '0' && c <= '9'; }

// A decimal digit run with an optional sign, after white space; values
// beyond 32 bits fail the stream.
bool readInteger(TIStream& in, int32_t& value) {
    char c = 0;
    in >> c;
    if (in.fail()) return false;
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        if (!isDigit(in.peek())) {
            in.setState(Stream::failBit);
            return false;
        }
        c = char(in.get());
    } else if (!isDigit(uint8_t(c))) {
        in.putback(uint8_t(c));
        in.setState(Stream::failBit);
        return false;
    }
    int64_t v = c - '0';
    bool inRange = true;
    while (isDigit(in.peek())) {
        v = v * 10 + (in.get() - '0');
        if (v > int64_t(INT32_MAX) + 1) {
            inRange = false;
            v = int64_t(INT32_MAX) + 1;
        }
    }
    if (negative) v = -v;
    if (!inRange || v > INT32_MAX) {
        in.setState(Stream::failBit);
        return false;
    }
    value = int32_t(v);
    return true;
}

// "Integer3( x, y, z )".
bool readCorner(TIStream& in, Integer3& corner) {
    for (const char* p = "Integer3"; *p; ++p)
        if (!expectChar(in, *p)) return false;
    return expectChar(in, '(') && readInteger(in, corner.x) && expectChar(in, ',') && readInteger(in, corner.y) &&
           expectChar(in, ',') && readInteger(in, corner.z) && expectChar(in, ')');
}

}  // namespace

void MapManager::setClipFolderQuestion(ClipFolderQuestion question) { folderQuestion() = question; }

MapManager::ClipFolderQuestion MapManager::clipFolderQuestion() { return folderQuestion(); }

bool MapManager::saveClip(const String& path) {
    File* file = fileManager.open(path, FILE_WRITE);
    if (!file) {
        MV_WARNING("Failed to open clip file (%s) for write", path.c_str());
        return false;
    }
    TOStream out(file, Stream::Attach::adopt);
    out << "\"" << clipTagV4 << "\"\r\n";
    for (const MapObjectCore& r : clipboard)
        out << "Integer3( " << r.bounds.x0 << ", " << r.bounds.y0 << ", " << r.bounds.z0 << " ) \""
            << getTileName(r.tileIndex) << "\"\r\n";
    return !out.fail();
}

bool MapManager::loadClip(const String& path, WWindowManager* parent) {
    File* file = fileManager.open(path, FILE_READ);
    if (!file) {
        MV_WARNING("Failed to open map file (%s) for read", path.c_str());
        return false;
    }
    TIStream in(file, Stream::Attach::adopt);
    String tag;
    in >> tag;
    int32_t version = 0;
    if (tag == String(clipTagV3))
        version = 3;
    else if (tag == String(clipTagV4))
        version = 4;
    else
        return false;

    clipboard.clear();
    String baseFolder;
    bool asked = false;
    while (!in.eof()) {
        Integer3 corner;
        String name;
        if (readCorner(in, corner)) in >> name;
        if (in.fail()) {
            if (in.eof()) break;  // a partial record at the end is dropped
            // A damaged record: nothing after it can be trusted.
            clipboard.clear();
            return false;
        }
        if (version == 3) name = name.length() > 4 ? name.substr(4) : String();

        uint32_t index = findTileIndex(name);
        if (index == 0) {
            if (!FileManager::isDataName(name) || !fileManager.exists(name)) {
                if (!asked) {
                    asked = true;
                    String chosen("tiles/.til");
                    const ClipFolderQuestion question = folderQuestion();
                    if (!question || !question(parent, chosen, String("Find base search directory"))) {
                        clipboard.clear();
                        return false;
                    }
                    FileManager::splitPath(chosen, &baseFolder, nullptr, nullptr);
                }
                name = findTileFile(name, baseFolder);
                if (name.isEmpty()) {
                    MV_WARNING("failed to find file");
                    clipboard.clear();
                    return false;
                }
            }
            index = addTile(name);
        }
        clipboard.emplace_back();
        MapObjectCore& r = clipboard.back();
        r.tileIndex = uint16_t(index);
        r.bounds.x0 = corner.x;
        r.bounds.y0 = corner.y;
        r.bounds.z0 = corner.z;
    }
    return true;
}
