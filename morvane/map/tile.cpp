#include "morvane/map/tile.h"

#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"

namespace {

const char* const tileTag = "<tile>";

} // namespace

int32_t Tile::read(BIStream& in) {
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != tileTag || header.version < 6 || header.version > 10) {
        MV_WARNING("Unknown tile file type");
        in.setState(Stream::failBit);
        return -1;
    }

    // Read into a scratch record so that a short record leaves this one as
    // it was.
    uint8_t sz[3] = {0, 0, 0};
    int32_t ax = 0, ay = 0, w = 0, h = 0;
    uint8_t a = 0, b = 0;
    in >> sz[0] >> sz[1] >> sz[2] >> ax >> ay >> w >> h >> a >> b;

    uint16_t f = 0;
    uint8_t unused = 0, byte1 = 0, byte2 = 0;
    switch (header.version) {
    case 6:
        in >> unused >> byte1 >> unused >> byte2;
        f = uint16_t((byte1 & 1 ? TILE_SEARCH_KIND_A : 0) | (byte2 & 1 ? TILE_ANIMATED : 0));
        break;
    case 7:
        in >> unused >> byte1 >> byte2;
        f = uint16_t((byte1 & 1 ? TILE_SEARCH_KIND_A : 0) | (byte2 & 1 ? TILE_ANIMATED : 0));
        break;
    case 8:
        in >> unused >> byte1;
        f = byte1;
        break;
    case 9:
        in >> byte1;
        f = byte1;
        break;
    default:
        in >> f;
        break;
    }
    if (in.fail()) {
        MV_WARNING("Unknown tile file type");
        return -1;
    }

    size[0] = sz[0];
    size[1] = sz[1];
    size[2] = sz[2];
    anchor = {ax, ay};
    imageSize = {w, h};
    byteA = a;
    byteB = b;
    flags = f;
    slopeClass = computeSlopeClass(size[0], size[1], size[2]);
    return header.version;
}

void Tile::write(BOStream& out) const {
    TagHeader(tileTag, version).write(out);
    out << size[0] << size[1] << size[2] << anchor.x << anchor.y << imageSize.width << imageSize.height << byteA
        << byteB << flags;
}

int32_t Tile::computeSlopeClass(uint8_t sx, uint8_t sy, uint8_t sz) {
    if (sx == sy && sy == sz) return SLOPE_CUBE;
    if (sy < 2) return SLOPE_FLAT;
    if (sz < sx) return SLOPE_WALL_X;
    if (sx < sz) return SLOPE_WALL_Z;
    if (2 * sy < sx) return SLOPE_FLAT;
    if (2 * sx < sy) return SLOPE_POST;
    return SLOPE_BLOCK;
}
