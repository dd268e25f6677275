// Tile files (".til"): a "<tile>" record, then a "<tiledata>" record with the
// pictures and their shared palette, read as the tile loaders do. A record
// that fails leaves its object as it was; one that reads writes back as a
// record that reads the same.
#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "morvane/map/tile.h"
#include "tools/demo_data/tiles.h"

namespace fuzz_tile {

namespace {

// Compares the very fields that mark() fills, so the two must grow together: a field missing here
// could change during a refused read without any check noticing.
bool sameTile(const Tile& a, const Tile& b) {
    return a.flags == b.flags && a.slopeClass == b.slopeClass && a.size[0] == b.size[0] && a.size[1] == b.size[1] &&
           a.size[2] == b.size[2] && a.anchor.x == b.anchor.x && a.anchor.y == b.anchor.y &&
           a.imageSize.width == b.imageSize.width && a.imageSize.height == b.imageSize.height &&
           a.byteA == b.byteA && a.byteB == b.byteB;
}

// A tile that no record reads as: every field set.
void mark(Tile& t) {
    t.flags = 0xBEEF;
    t.slopeClass = 77;
    t.size[0] = t.size[1] = t.size[2] = 201;
    t.anchor = {-5, -6};
    t.imageSize = {-7, -8};
    t.byteA = t.byteB = 99;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    // RamFile::open takes its length as int32_t, so a larger size would not survive the cast
    // below.
    if (size > size_t(INT32_MAX)) return;
    auto* ram = new RamFile;
    ram->open(data, int32_t(size));
    BIStream in(ram, Stream::Attach::adopt);

    RefPtr<Tile> tile(new Tile);
    // The tile to be read and its reference copy get equal marks. A refused record can then be
    // told from one that altered a field halfway, which default values could hide.
    mark(*tile);
    Tile before;
    mark(before);
    const int32_t version = tile->read(in);
    if (version < 0) {
        // A negative version is the refusal. The stream has to report the failure as well, since
        // the caller of the picture record has only fail() to go by.
        FUZZ_CHECK(in.fail() && sameTile(*tile, before));
        return;
    }
    FUZZ_CHECK(version >= 6 && version <= Tile::version && !in.fail());
    // The slope class has to follow from the three sizes just read, whichever version the record
    // had.
    FUZZ_CHECK(tile->slopeClass == Tile::computeSlopeClass(tile->size[0], tile->size[1], tile->size[2]));
    {
        auto* file = new StringFile;
        // The stream adopts the file, so nothing releases it by hand. It is declared before the
        // reader and so destroyed after it, which keeps the file there for both.
        BOStream out(file, Stream::Attach::adopt);
        tile->write(out);
        file->seek(0);
        BIStream back(file);
        RefPtr<Tile> again(new Tile);
        // Writing uses the current version, so a record read as version 6 must come back as
        // Tile::version with the same fields.
        FUZZ_CHECK(again->read(back) == Tile::version && sameTile(*again, *tile));
    }

    RefPtr<TileData> pictures(new TileData);
    // Reading goes on from where the tile record ended in the same stream, so this must come after
    // tile->read().
    pictures->read(in);
    if (in.fail()) {
        // The object was new, so being left alone means no pictures, no offsets and a null
        // palette.
        FUZZ_CHECK(pictures->images.empty() && pictures->offsets.empty() && !pictures->palette);
        return;
    }
    FUZZ_CHECK(pictures->images.size() == pictures->offsets.size());
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    pictures->write(out);
    FUZZ_CHECK(out.good());
    file->seek(0);
    BIStream back(file);
    RefPtr<TileData> again(new TileData);
    again->read(back);
    FUZZ_CHECK(!back.fail() && again->images.size() == pictures->images.size());
    for (size_t i = 0; i < again->offsets.size(); ++i)
        FUZZ_CHECK(again->offsets[i].x == pictures->offsets[i].x && again->offsets[i].y == pictures->offsets[i].y);
    // The palette is dereferenced only when there are pictures, as a record without them may leave
    // it null.
    if (!pictures->images.empty()) FUZZ_CHECK(again->palette->colors() == pictures->palette->colors());
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    RefPtr<Tile> tile(new Tile);
    tile->flags = TILE_ANIMATED | TILE_PICK_RECT | TILE_TINTED;
    tile->size[0] = 4;
    tile->size[1] = 6;
    tile->size[2] = 2;
    tile->anchor = {12, -30};
    tile->imageSize = {64, 96};
    tile->byteA = 1;
    RefPtr<TileData> pictures(new TileData);
    for (int32_t i = 0; i < 2; ++i) {
        RefPtr<Image32> source(Image32::create(6 + i, 4));
        // Columns 0 and 1 take the default colour; from column 2 on, row 0 is red and rows 1 to 3
        // are blue. Rows therefore mix different runs.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6 + i; ++x) source->writePixel({x, y}, x < 2 ? Color{} : y == 0 ? Color::red : Color::blue);
        RefPtr<ImageZAR> picture(ImageZAR::create(source.get(), true));
        pictures->addImage(picture.get(), Point{i * 3, -i});
    }
    RefPtr<Palette> palette(new Palette);
    palette->setColors({Color::red, Color::green, Color::blue, Color{1, 2, 3, 4}});
    pictures->setPalette(palette.get());

    auto* file = new StringFile;
    {
        // No adopt here: the file must outlive the stream so that contents() can read it, and is
        // released by hand afterwards.
        BOStream out(file);
        tile->write(out);
        pictures->write(out);
    }
    // This must stay the first seed: the last one takes its tile record from seeds[0], up to the
    // "<tiledata>" tag.
    seeds.push_back(contents(file));
    file->release();

    // The older record versions, as earlier tools wrote them.
    for (int32_t version = 6; version <= 9; ++version) {
        auto* old = new StringFile;
        {
            BOStream out(old);
            // Tile::write gives only the current version, so the older headers and fields are put
            // together by hand.
            TagHeader("<tile>", version).write(out);
            out << uint8_t(2) << uint8_t(1) << uint8_t(2) << int32_t(3) << int32_t(4) << int32_t(32) << int32_t(16)
                << uint8_t(0) << uint8_t(0);
            const uint8_t tail[4] = {0, 1, 0, 1};
            // The tail shrinks as the version rises: 4 bytes for version 6, 1 byte for version 9.
            out.write(tail, 10 - version);
            pictures->write(out);
        }
        seeds.push_back(contents(old));
        old->release();
    }
    // Two tiles of the demo set: a floor and a wall.
    for (const demo_data::tiles::TileKind& k : demo_data::tiles::tileKinds()) {
        const std::string name = k.file;
        if (name == "tiles/floor_grass_1.til" || name == "tiles/wall_brick_x.til")
            seeds.push_back(demo_data::tiles::tileBytes(k, 1));
    }
    // A picture count far beyond the data.
    seeds.push_back(seeds[0].substr(0, seeds[0].find("<tiledata>")) + std::string("<tiledata>\0" "1\0\xFF\xFF\xFF\x0F", 17));
    return seeds;
}

}  // namespace fuzz_tile
