#pragma once
// Helpers of the map tests: byte images of records and streams over them.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/map/map_object.h"
#include "morvane/map/tile.h"
#include "tools/map_scene.h"
#include "tools/tile_file.h"

namespace maptest {

// Little-endian byte image of a record, built field by field.
struct Bytes {
    std::string data;

    Bytes& append(const Bytes& b) {
        data += b.data;
        return *this;
    }
    Bytes& text(const char* s) {
        data.append(s);
        data.push_back('\0');
        return *this;
    }
    // A tagged record header.
    Bytes& header(const char* tag, int version) {
        text(tag);
        return text(std::to_string(version).c_str());
    }
    Bytes& u8(std::initializer_list<int> values) {
        for (int v : values) data.push_back(char(uint8_t(v)));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8({int(v & 0xFF), int((v >> 8) & 0xFF)}); }
    Bytes& i32(int32_t v) {
        uint32_t u = uint32_t(v);
        return u8({int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF), int(u >> 24)});
    }
    Bytes& i32s(std::initializer_list<int32_t> values) {
        for (int32_t v : values) i32(v);
        return *this;
    }
    // Embedded zeros included.
    String str() const {
        String s;
        s.resize(uint32_t(data.size()));
        if (!data.empty()) std::memcpy(s.writableData(), data.data(), data.size());
        return s;
    }
};

// A binary input stream over a copy of the bytes.
inline BIStream inputOf(const Bytes& b) {
    return BIStream(new StringFile(b.str()), Stream::Attach::adopt);
}

// A binary output stream over an empty growable file.
struct Output {
    StringFile* file = new StringFile;
    BOStream out{file, Stream::Attach::adopt};
    std::string bytes() const { return std::string(file->str().c_str(), file->str().length()); }
};

// The bytes of a ".til" file holding the tile: its "<tile>" record and tile
// data without pictures.
inline std::string tileFile(const Tile& t) {
    RefPtr<TileData> data(new TileData());
    return tile_file::bytes(t, *data);
}

// A tile of the size, with the given byteA.
inline RefPtr<Tile> sizedTile(int32_t x, int32_t y, int32_t z, uint8_t byteA = 0) {
    RefPtr<Tile> t = map_scene::boxTile(MapBox{0, 0, 0, x, y, z});
    t->byteA = byteA;
    return t;
}

// Placed tile objects and entities with a box, from the scene generator.
inline std::unique_ptr<MapObjectCore> tileObject(const MapBox& b, uint16_t tileIndex = 1, uint16_t flags = 0) {
    return map_scene::tileObject(b, tileIndex, flags);
}
inline std::unique_ptr<MapEntity> entityObject(const MapBox& b) { return map_scene::entity(b); }

} // namespace maptest
