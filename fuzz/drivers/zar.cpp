// ZAR pictures: one "<zar>" record, read from a file that knows its size,
// one that does not and one that claims 2 GiB, then drawn, sampled and
// converted as the renderers and tools do; and the same bytes as a record
// list. A failed record leaves the picture as it was; one that reads writes
// back as the same record.
#include <algorithm>

#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/format/format-zar.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "tools/gui_data.h"

namespace fuzz_zar {

namespace {

struct Shape {
    int32_t width, height;
    uint8_t shadow;
    std::vector<uint8_t> runs;
    std::vector<Color> colors;
    bool operator==(const Shape&) const = default;
};

Shape shapeOf(ImageZAR* z) {
    return {z->width(), z->height(), z->shadowIndex(), z->runData(), z->palette() ? z->palette()->colors() : std::vector<Color>()};
}

std::string recordOf(ImageZAR* z) {
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    z->write(out);
    FUZZ_CHECK(out.good());
    return contents(file);
}

// A small picture with every run type, made by the encoder.
RefPtr<ImageZAR> samplePicture(int32_t w, int32_t h) {
    RefPtr<Image32> source(Image32::create(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t a = x < w / 4 ? 0 : x < w / 2 ? 255 : uint8_t(40 + 20 * ((x + y) % 8));
            source->writePixel({x, y}, Color{uint8_t(a * x / w), uint8_t(a * y / h), uint8_t(a / 2), a});
        }
    return RefPtr<ImageZAR>(ImageZAR::create(source.get(), true));
}

// What the renderers and tools ask of a picture, over a bounded area.
void exercise(ImageZAR* z) {
    const int32_t w = std::min(z->width(), 80), h = std::min(z->height(), 80);
    for (int32_t y = 0; y < h; ++y) z->rowValid(y);
    Color c;
    for (int32_t y = -1; y <= h; y += 3)
        for (int32_t x = -1; x <= w; x += 2) z->readPixel(&c, {x, y});

    RefPtr<Image32> target32(Image32::create(48, 40));
    RefPtr<Image16> target16(Image16::create(PixelFormat::format565(), Size{37, 29}));
    const Rect src{1, 2, w, h};
    const Rect clip{2, 1, 30, 25};
    const Color corners[4] = {Color::red, Color::green, Color::blue, Color::white};
    for (int mode = 0; mode < 5; ++mode) {
        ZARBlit::resetState();
        if (mode == 1) ZARBlit::alpha = 128;
        if (mode == 2) ZARBlit::alphaTest = true, ZARBlit::alphaThreshold = 100;
        if (mode == 3) ZARBlit::stipple = true, ZARBlit::interlace = true;
        if (mode == 4) ZARBlit::setShade(corners);
        z->copyTo(target32.get(), {-3, -5}, nullptr, nullptr);
        z->copyTo(target32.get(), {4, 3}, &src, &clip);
        z->copyTo(target16.get(), {-7, 2}, mode % 2 ? &src : nullptr, mode % 2 ? nullptr : &clip);
    }
    ZARBlit::resetState();

    const Rect area{-2, -2, w, h};
    Image32* straight = nullptr;
    z->createImage32WithAlpha(area, &straight);
    if (straight) straight->release();
    Image8Pal* indices = nullptr;
    Image8Gray* alpha = nullptr;
    z->copyToPaletted(area, &indices, &alpha);
    if (indices) indices->release();
    if (alpha) alpha->release();
}

// A picture read from a record the encoder made once: encoding on every
// run would cost more than the reading under test.
RefPtr<ImageZAR> knownPicture() {
    static const std::string record = recordOf(samplePicture(5, 3).get());
    auto* ram = new RamFile;
    ram->open(record.data(), int32_t(record.size()));
    BIStream in(ram, Stream::Attach::adopt);
    RefPtr<ImageZAR> z(new ImageZAR);
    z->read(in);
    FUZZ_CHECK(!in.fail());
    return z;
}

// Reads the record; when it reads, `shape` receives the picture's shape and
// (with `full`) the picture is drawn, sampled and written back.
bool readOne(File* file, bool full, Shape* shape = nullptr) {
    BIStream in(file, Stream::Attach::adopt);
    RefPtr<ImageZAR> z = knownPicture();
    const Shape before = shapeOf(z.get());
    z->read(in);
    if (in.fail()) {
        FUZZ_CHECK(shapeOf(z.get()) == before);
        return false;
    }
    FUZZ_CHECK(z->width() >= 1 && z->height() >= 1);
    if (shape) *shape = shapeOf(z.get());
    if (!full) return true;
    exercise(z.get());
    // The record it writes reads back as the same picture.
    const std::string record = recordOf(z.get());
    auto* ram = new RamFile;
    ram->open(record.data(), int32_t(record.size()));
    BIStream back(ram, Stream::Attach::adopt);
    RefPtr<ImageZAR> again(new ImageZAR);
    again->read(back);
    FUZZ_CHECK(!back.fail() && shapeOf(again.get()) == shapeOf(z.get()));
    return true;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > size_t(INT32_MAX)) return;
    auto* ram = new RamFile;
    ram->open(data, int32_t(size));
    Shape shape, claimedShape;
    const bool read = readOne(ram, true, &shape);
    readOne(new UnsizedFile(data, size), true);
    // A file that claims 2 GiB: counts pass its bounds, the data still ends,
    // so it reads only what the honest file reads.
    if (readOne(new DeclaredSizeFile(data, size), false, &claimedShape))
        FUZZ_CHECK(read && claimedShape == shape);

    // The picture file device reads the same record.
    ram = new RamFile;
    ram->open(data, int32_t(size));
    {
        BIStream in(ram, Stream::Attach::adopt);
        RefPtr<Image> picture(ZARFormat().read(in));
        if (picture) FUZZ_CHECK(picture->width() >= 1 && picture->height() >= 1);
    }

    // The same bytes as a list; the list ends with as many pictures as the
    // records that read, or the count.
    ram = new RamFile;
    ram->open(data, int32_t(size));
    BIStream in(ram, Stream::Attach::adopt);
    std::vector<ImageZAR*> list = {knownPicture().detach()};
    ImageZAR::readList(in, list);
    for (ImageZAR* z : list) {
        FUZZ_CHECK(z != nullptr);
        z->release();
    }
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    RefPtr<ImageZAR> picture = samplePicture(70, 9);
    seeds.push_back(recordOf(picture.get()));
    RefPtr<ImageZAR> small = samplePicture(3, 2);
    {
        auto* file = new StringFile;
        BOStream out(file, Stream::Attach::adopt);
        ImageZAR::writeList(out, {small.get(), picture.get()});
        seeds.push_back(contents(file));
    }
    // An older record: version 3, no shadow index after the palette.
    std::string old = recordOf(small.get());
    const size_t version = old.find('\0') + 1;
    old[version] = '3';
    const size_t shadow = old.size() - 4 - small->runData().size() - 1;
    old.erase(shadow, 1);
    seeds.push_back(old);
    // Runs that overrun a row and data that ends inside one.
    std::string bad = recordOf(small.get());
    bad[bad.size() - 1] = char(0xFD);
    seeds.push_back(bad);
    seeds.push_back(seeds[0].substr(0, seeds[0].size() - 7));
    // A run count far beyond the data, as a file that claims more than it
    // holds would let through.
    std::string claims = recordOf(small.get());
    const size_t runCount = claims.size() - 4 - small->runData().size();
    for (int i = 0; i < 4; ++i) claims[runCount + size_t(i)] = char(i == 3 ? 0x7F : 0xF0);
    seeds.push_back(claims);
    // Records of the demo data set: a translucent button overlay and the
    // spinners' digit strip.
    for (const gui_data::Artwork& a : gui_data::programArtwork())
        if (a.file == "gui/btn/small/dn.zar" || a.file == "gui/font/spin_small.zar") {
            RefPtr<ImageZAR> record(ImageZAR::create(gui_data::paint(a).get(), true));
            FUZZ_CHECK(record);
            seeds.push_back(recordOf(record.get()));
        }
    return seeds;
}

}  // namespace fuzz_zar
