/*
 * Reads and writes the two records of a scenery piece: its box, anchor and flags, and its pictures
 * with their shared palette. Both readers load into locals and change the object only once the
 * whole record has been read, so a failed read leaves the old contents. Tile accepts several older
 * layouts and maps their flag bytes to the current bits, but writes one version. TileData counts
 * references by hand: one per listed picture and one for the palette, given up in clear.
 */
#include "morvane/map/tile.h"

#include <algorithm>

#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"


namespace {

void retainPicture(ImageZAR* zar) { zar->addRef(); }
void releasePicture(ImageZAR* zar) { zar->release(); }
uint32_t pictureUsage(ImageZAR* zar) { return zar->memoryUsage(); }
Palette* picturePalette(const ImageZAR* zar) { return zar->palette(); }
void setPicturePalette(ImageZAR* zar, Palette* p) { zar->setPalette(p); }

// A picture read from its "<zar>" record, or null when the record is bad.
ImageZAR* readPicture(BIStream& in) {
    auto* zar = new ImageZAR();
    zar->read(in);
    if (in.fail()) {
        zar->release();
        return nullptr;
    }
    return zar;
}

void writePicture(ImageZAR* zar, BOStream& out) { zar->write(out); }

} // namespace


namespace {

const char* const tileTag = "<tile>";
const char* const tileDataTag = "<tiledata>";

// The smallest picture in a "<tiledata>" record: a "<zar>" record with a
// one-digit version, size, no palette and no runs (21 bytes), then the
// 8-byte offset. Picture counts are checked against it before allocating.
constexpr int64_t minPictureBytes = 29;
// Bound on the count when the file cannot tell its length.
constexpr uint32_t maxPictures = 65536;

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
        // Two flags sit in separate bytes here, and only the lowest bit of each counts: 1 and 1
        // give 0x3.
        f = uint16_t((byte1 & 1 ? TILE_SEARCH_KIND_A : 0) | (byte2 & 1 ? TILE_ANIMATED : 0));
        break;
    case 7:
        in >> unused >> byte1 >> byte2;
        f = uint16_t((byte1 & 1 ? TILE_SEARCH_KIND_A : 0) | (byte2 & 1 ? TILE_ANIMATED : 0));
        break;
    case 8:
        in >> unused >> byte1;
        // A single byte reaches flags up to 0x80; TILE_TINTED and TILE_OUTSIDE_BOUNDS need the
        // 16-bit field of version 10.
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
    // The order of the tests matters: 1, 1, 1 is a cube although its height is below 2. Past the
    // two wall tests sx equals sz, so the rest compare height with width: 8, 3, 8 is flat (6 < 8),
    // 2, 8, 2 a post (4 < 8) and 4, 6, 4 a block.
    if (sx == sy && sy == sz) return SLOPE_CUBE;
    if (sy < 2) return SLOPE_FLAT;
    if (sz < sx) return SLOPE_WALL_X;
    if (sx < sz) return SLOPE_WALL_Z;
    if (2 * sy < sx) return SLOPE_FLAT;
    if (2 * sx < sy) return SLOPE_POST;
    return SLOPE_BLOCK;
}

TileData::TileData(ImageZAR* image, const Point& offset) {
    addImage(image, offset);
    // The picture already has this palette, so setPalette just takes this object's own reference.
    if (image) setPalette(picturePalette(image));
}

TileData::~TileData() { clear(); }

uint32_t TileData::memoryUsage() const {
    uint32_t total = 0;
    for (ImageZAR* image : images) total += pictureUsage(image);
    return total;
}

void TileData::addImage(ImageZAR* image, const Point& offset) {
    if (!image) return;
    retainPicture(image);
    images.push_back(image);
    offsets.push_back(offset);
}

void TileData::setPalette(Palette* p) {
    // The new reference is taken before the old one goes, so setting the palette already held
    // cannot destroy it in between.
    if (p) p->addRef();
    if (palette) palette->release();
    palette = p;
    for (ImageZAR* image : images) {
        if (picturePalette(image) != p) setPicturePalette(image, p);
    }
}

void TileData::clear() {
    for (ImageZAR* image : images) releasePicture(image);
    images.clear();
    offsets.clear();
    if (palette) palette->release();
    palette = nullptr;
}

void TileData::read(BIStream& in) {
    TagHeader header;
    header.read(in);
    uint32_t count = 0;
    if (!in.fail() && header.tag == tileDataTag && header.version == version) in >> count;
    if (in.fail() || header.tag != tileDataTag || header.version != version) {
        MV_WARNING("Unknown tiledata file type");
        in.setState(Stream::failBit);
        return;
    }
    if (count == 0) return;

    const int64_t left = in.bytesLeft();
    // The product is taken in 64 bits, so a large count cannot wrap past the check; 3 pictures
    // need at least 87 bytes. A negative length means unknown and falls back to the fixed bound.
    if ((left >= 0 && int64_t(count) * minPictureBytes > left) || (left < 0 && count > maxPictures)) {
        MV_WARNING("Unknown tiledata file type");
        in.setState(Stream::failBit);
        return;
    }

    // Everything is read aside first, so that a bad record leaves this data
    // as it was. The lists grow as pictures arrive: the bytes left may be
    // only what an archive declared.
    TileData fresh;
    fresh.images.reserve(std::min<uint32_t>(count, 256));
    fresh.offsets.reserve(std::min<uint32_t>(count, 256));
    for (uint32_t i = 0; i < count && !in.fail(); ++i) {
        ImageZAR* image = readPicture(in);
        if (!image) break;
        // The reference from new moves into the list, where addImage would add a second. Listed
        // before its offset is read, the picture is released with fresh if that read fails.
        fresh.images.push_back(image);
        Point offset;
        in >> offset.x >> offset.y;
        fresh.offsets.push_back(offset);
    }
    RefPtr<Palette> shared(new Palette);
    if (!in.fail()) shared->read(in);
    if (in.fail()) {
        MV_WARNING("Unknown tiledata file type");
        in.setState(Stream::failBit);
        return;
    }

    // The old pictures go first, so the swaps leave fresh with empty lists. setPalette runs after
    // them to reach the new pictures, and takes its own reference before shared drops its one.
    clear();
    std::swap(images, fresh.images);
    std::swap(offsets, fresh.offsets);
    setPalette(shared.get());
}

void TileData::write(BOStream& out) const {
    TagHeader(tileDataTag, version).write(out);
    out << uint32_t(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        writePicture(images[i], out);
        out << offsets[i].x << offsets[i].y;
    }
    if (palette) {
        palette->write(out);
    } else {
        // read expects a palette after the pictures, so a record with pictures but no palette
        // still needs one here.
        Palette().write(out);
    }
}
