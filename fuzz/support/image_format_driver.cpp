/*
 * Runs one input through a format device several ways: from a sized file, an unsized one,
 * optionally one with a false size, as a list, and through the manager's own choice of device. The
 * picture from the plain sized read is the reference: the other results are held against it where
 * they must agree, and it is what gets written and read back. Each read starts from a fresh file,
 * since the stream it is wrapped in takes the file over. The picture makers at the end give seeds
 * their content.
 */
#include "fuzz/support/image_format_driver.h"

#include <algorithm>

#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/format/format-bmp.h"
#include "morvane/format/format-jpeg.h"
#include "morvane/format/format-pcx.h"
#include "morvane/format/format-png.h"
#include "morvane/format/format-tga.h"
#include "morvane/format/format-zar.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"

namespace {

// Pictures up to this many pixels are compared whole; larger ones are
// sampled.
constexpr int64_t smallPicture = 64 * 64;
// Small pictures of one input in this many are also turned into ZAR pictures
// as the picture cache does. A conversion costs the quantiser's tables
// (about 800 KB made and cleared) whatever the picture: on every input it
// took almost all of a run and left a short fuzzing run a few dozen inputs
// a second.
constexpr size_t convertOneIn = 64;

Color pixel(Image* image, int32_t x, int32_t y) {
    Color c;
    image->readPixel(&c, {x, y});
    return c;
}

// Reading the pixels is itself the test, as their values are thrown away here; a bad row or buffer
// shows up as a faulty access.
void checkPicture(Image* image, bool convert = false) {
    FUZZ_CHECK(image->width() >= 1 && image->height() >= 1);
    FUZZ_CHECK(image->width() <= Image::maxDimension && image->height() <= Image::maxDimension);
    const int32_t w = image->width(), h = image->height();
    // At most about 64 samples a side: a width of 70 gives step 2 and columns 0 to 68, a width
    // below 64 gives step 1.
    const int32_t stepX = std::max(1, w / 32), stepY = std::max(1, h / 32);
    for (int32_t y = 0; y < h; y += stepY)
        for (int32_t x = 0; x < w; x += stepX) pixel(image, x, y);
    // The steps can miss the last column and row, as 69 in a width of 70, so the far corner is
    // read on its own.
    pixel(image, w - 1, h - 1);
    // Widened to 64 bits before multiplying, so large sides cannot overflow the product.
    if (convert && int64_t(w) * h <= smallPicture) {
        ImageZAR* zar = ImageZAR::create(image, false);
        if (zar) zar->release();
    }
}

// The picture manager with its six devices in their order, registered once
// without the rest of the start-up that create() expects.
ImageFormatManager& formats() {
    // Guards against adding the devices again, since this is called for every input.
    static bool registered = false;
    if (!registered) {
        registered = true;
        ImageFormatDevice* devices[] = {new BmpFormat, new PngFormat, new JpegFormat,
                                        new TargaFormat, new PcxFormat, new ZARFormat};
        for (ImageFormatDevice* d : devices) {
            imageFormatManager.addDevice(d);
            d->release();
        }
    }
    return imageFormatManager;
}

// The stream adopts the file, so callers pass a new one and must not release it or use it
// afterwards.
Image* readFrom(ImageFormatDevice& device, File* file) {
    BIStream in(file, Stream::Attach::adopt);
    return device.read(in);
}

}  // namespace

std::string written(const ImageFormatWriter& writer, Image* image) {
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    const int32_t n = writer.write(image, out);
    // The count the writer returns must equal the bytes that reached the file. The file is still
    // alive here because the stream that adopted it is.
    FUZZ_CHECK(n > 0 && out.good() && n == file->size());
    return contents(file);
}

void fuzzImageFormat(ImageFormatDevice& device, const ImageFormatWriter& writer, const uint8_t* data, size_t size,
                     bool claimedSize) {
    if (size > size_t(INT32_MAX)) return;
    auto* ram = new RamFile;
    ram->open(data, int32_t(size));
    RefPtr<Image> image(readFrom(device, ram));
    // This result may differ from the sized read, even in whether there is a picture, so it is
    // only checked for sound dimensions and pixels.
    RefPtr<Image> unsized(readFrom(device, new UnsizedFile(data, size)));
    if (unsized) checkPicture(unsized.get());
    if (claimedSize) {
        RefPtr<Image> claimed(readFrom(device, new DeclaredSizeFile(data, size)));
        if (claimed) {
            checkPicture(claimed.get());
            // One direction only: a picture from the false size requires one of the same
            // dimensions from the sized read, but the false size may also make the reader refuse.
            FUZZ_CHECK(image && image->width() == claimed->width() && image->height() == claimed->height());
        }
    }

    ram = new RamFile;
    ram->open(data, int32_t(size));
    {
        BIStream in(ram, Stream::Attach::adopt);
        std::vector<Image*> list;
        const uint32_t n = device.readList(in, list);
        FUZZ_CHECK(n == list.size());
        for (Image* i : list) {
            FUZZ_CHECK(i != nullptr);
            checkPicture(i);
            // The pictures in the list belong to the caller, one reference each.
            i->release();
        }
    }
    // The manager picks a device by the first bytes and leaves the stream
    // where it was for it.
    ram = new RamFile;
    ram->open(data, int32_t(size));
    {
        BIStream in(ram, Stream::Attach::adopt);
        ImageFormatDevice* chosen = formats().findDevice(in);
        if (chosen) {
            FUZZ_CHECK(in.tell() == 0 && !in.fail());
            RefPtr<Image> picked(chosen->read(in));
            // Another device may recognise the bytes first, so the outcomes are compared only when
            // the manager chose the kind under test.
            if (chosen->className() == device.className()) FUZZ_CHECK(bool(picked) == bool(image));
        }
    }

    if (!image) return;
    // Input length decides, so a given input always behaves the same: 128 bytes converts, 130 does
    // not.
    checkPicture(image.get(), size % convertOneIn == 0);
    if (!writer.write) return;

    // What the writer makes of the picture reads back as the same picture.
    const std::string file = written(writer, image.get());
    auto* back = new RamFile;
    back->open(file.data(), int32_t(file.size()));
    RefPtr<Image> again(readFrom(device, back));
    FUZZ_CHECK(again && again->width() == image->width() && again->height() == image->height());
    // Lossy formats and large pictures stop at matching dimensions.
    if (!writer.exact || int64_t(image->width()) * image->height() > smallPicture) return;
    for (int32_t y = 0; y < image->height(); ++y)
        for (int32_t x = 0; x < image->width(); ++x) {
            const Color a = pixel(image.get(), x, y), b = pixel(again.get(), x, y);
            // Alpha is left out of the comparison, so a writer that drops it still passes.
            FUZZ_CHECK(a.r == b.r && a.g == b.g && a.b == b.b);
        }
}

RefPtr<Image> testPicture24(int32_t w, int32_t h) {
    RefPtr<Image> image(Image24::create(Size{w, h}));
    // The colour ramps stop short of 255, as a width of 4 gives red 0, 63, 127 and 191; the
    // diagonal adds a sharp blue line.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image->writePixel({x, y}, Color{uint8_t(255 * x / w), uint8_t(255 * y / h), uint8_t(x == y ? 255 : 40), 255});
    return image;
}

RefPtr<Image> testPicture32(int32_t w, int32_t h) {
    RefPtr<Image> image(Image32::create(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image->writePixel({x, y}, Color{uint8_t(255 * x / w), uint8_t(255 * y / h), 90, uint8_t(x * 255 / w)});
    return image;
}

// colors must be at least 1, as it divides below. Red and green wrap at 256 (entry 7 has red 259 -
// 256 = 3), while blue keeps up to 256 entries distinct.
RefPtr<Image> testPicture8Pal(int32_t w, int32_t h, int32_t colors) {
    RefPtr<Palette> palette(new Palette);
    std::vector<Color> table;
    for (int32_t i = 0; i < colors; ++i) table.push_back(Color{uint8_t(i * 37), uint8_t(i * 11), uint8_t(255 - i), 255});
    palette->setColors(table);
    RefPtr<Image> image(Image8Pal::create(Size{w, h}, palette.get()));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) image->writePixel({x, y}, table[size_t((x / 3 + y) % colors)]);
    // Colours come in runs of three pixels, shifted by one entry on each row.
    return image;
}

RefPtr<Image> testPictureGray(int32_t w, int32_t h) {
    RefPtr<Image> image(Image8Gray::create(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The mask wraps the ramp into hard edges: along row 0, x = 36 gives 252 and x = 37
            // gives 3.
            const uint8_t g = uint8_t((x * 7 + y * 13) & 255);
            image->writePixel({x, y}, Color{g, g, g, 255});
        }
    return image;
}
