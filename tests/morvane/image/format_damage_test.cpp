// Damaged pictures of every format: cut at every length, bytes changed at
// random, and headers that promise far more than the file holds. None may
// crash or read or write outside its buffers (the sanitizer build checks);
// a cut file reads as nothing, and whatever does read has pixels.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

#include "format_fixtures.h"
#include "image_test_util.h"
#include "morvane/format/format-bmp.h"
#include "morvane/format/format-jpeg.h"
#include "morvane/format/format-pcx.h"
#include "morvane/format/format-png.h"
#include "morvane/format/format-tga.h"
#include "morvane/format/format-zar.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"

namespace {

// A manager with the six devices and no file manager behind it.
class Devices {
public:
    Devices() {
        ImageFormatDevice* devices[] = {new BmpFormat, new PngFormat, new JpegFormat,
                                        new TargaFormat, new PcxFormat, new ZARFormat};
        for (ImageFormatDevice* d : devices) {
            manager.addDevice(d);
            d->release();
        }
    }
    ImageFormatManager manager;
};

struct Fixture {
    const char* name;
    std::string bytes;
    // Cut files read as nothing (RLE8 may lose its end mark, ZAR records
    // are judged by the ZAR image itself).
    bool cutsFail = true;
};

std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    BmpPicture b8;
    b8.width = 7;
    b8.height = 5;
    for (int i = 0; i < 256; ++i) b8.colors.push_back(Color{uint8_t(i), uint8_t(i), uint8_t(i), 255});
    for (int i = 0; i < 35; ++i) b8.indices.push_back(uint8_t(i < 10 ? 4 : i * 11));
    out.push_back({"bmp8", makeBmp(b8)});
    BmpPicture rle = b8;
    rle.rle8 = true;
    out.push_back({"bmp rle8", makeBmp(rle), false});
    BmpPicture os2 = b8;
    os2.headerSize = 12;
    out.push_back({"bmp os2", makeBmp(os2)});
    BmpPicture b24;
    b24.bitCount = 24;
    b24.width = 5;
    b24.height = 4;
    b24.pixels.assign(20, Color{1, 2, 3, 255});
    out.push_back({"bmp24", makeBmp(b24)});
    std::vector<uint8_t> indices;
    for (int i = 0; i < 5 * 4; ++i) indices.push_back(uint8_t(i < 8 ? 0xC3 : i));
    out.push_back({"pcx", makePcx(5, 4, indices, {})});
    TgaPicture tga;
    tga.pixels.assign(15, Color{5, 6, 7, 8});
    tga.pixels[3] = Color{1, 1, 1, 1};
    out.push_back({"tga", makeTga(tga)});
    tga.rle = true;
    out.push_back({"tga rle", makeTga(tga)});
    for (int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_PALETTE, PNG_COLOR_TYPE_RGB_ALPHA}) {
        PngPicture s;
        s.colorType = type;
        s.depth = type == PNG_COLOR_TYPE_GRAY ? 4 : 8;
        s.interlaced = type == PNG_COLOR_TYPE_RGB;
        s.paletteSize = 20;
        out.push_back({"png", makePng(s)});
    }
    out.push_back({"jpeg", makeJpeg(JpegPicture{})});
    out.push_back({"jpeg progressive", makeJpeg(JpegPicture{21, 13, 3, true, 90})});
    {
        MemoryInput in(out[0].bytes);
        BmpFormat bmp;
        RefPtr<Image> image(bmp.read(in.in()));
        RefPtr<ImageZAR> zar(ImageZAR::create(image.get(), false));
        MemoryOutput mem;
        zar->write(mem.out());
        out.push_back({"zar", mem.bytes(), false});
    }
    return out;
}

TEST(DamagedPictures, EveryCutOfEveryFormat) {
    Devices d;
    WarningCapture quiet;
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        MemoryInput whole(f.bytes);
        RefPtr<Image> full(d.manager.readImage(whole.in()));
        ASSERT_TRUE(full);
        for (size_t n = 0; n < f.bytes.size(); ++n) {
            MemoryInput cut(f.bytes.substr(0, n));
            RefPtr<Image> image(d.manager.readImage(cut.in()));
            if (f.cutsFail) {
                EXPECT_FALSE(image) << "cut at " << n;
            } else if (image) {
                EXPECT_EQ(image->size(), full->size()) << "cut at " << n;
            }
        }
    }
}

TEST(DamagedPictures, RandomlyChangedBytesThroughTheCachedRoad) {
    Devices d;
    WarningCapture quiet;
    std::mt19937 rng(20240611);
    int read = 0;
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        for (int round = 0; round < 300; ++round) {
            std::string bytes = f.bytes;
            const int changes = 1 + int(rng() % 4);
            for (int i = 0; i < changes; ++i) {
                // Mostly the header and the first data, where sizes live.
                const size_t at = rng() % 2 ? rng() % std::min<size_t>(bytes.size(), 64) : rng() % bytes.size();
                bytes[at] = rng() % 3 ? char(rng()) : char(bytes[at] ^ (1 << (rng() % 8)));
            }
            MemoryInput in(bytes);
            RefPtr<ImageZAR> image(d.manager.readAsZAR(in.in(), round % 2 == 0));
            if (!image) continue;
            ++read;
            EXPECT_GT(image->width(), 0);
            EXPECT_GT(image->height(), 0);
            // Decoding every pixel walks every row of the result.
            for (int32_t y = 0; y < image->height(); ++y)
                for (int32_t x = 0; x < image->width(); ++x) image->pixelAt(Point{x, y});
        }
    }
    EXPECT_GT(read, 0);  // some damage leaves a readable picture
}

TEST(DamagedPictures, HeadersPromisingMoreThanTheFileHoldsAreRefused) {
    Devices d;
    WarningCapture quiet;
    std::vector<std::string> cases;
    // BMP 8-bit, RLE8 and 24-bit of 30000 x 30000.
    for (uint32_t compression : {0u, 1u}) {
        std::string b = "BM";
        put32(b, 0);
        put32(b, 0);
        put32(b, 54 + 1024);
        put32(b, 40);
        put32(b, 30000);
        put32(b, 30000);
        put16(b, 1);
        put16(b, 8);
        put32(b, compression);
        b.append(20, '\0');
        b.append(1024 + 64, '\x05');
        cases.push_back(b);
    }
    {
        std::string b = cases[0];
        b[28] = 24;
        cases.push_back(b);
    }
    // PCX of 65535 x 65535.
    std::string pcx = makePcx(2, 2, {1, 2, 3, 4}, {});
    pcx[8] = pcx[9] = pcx[10] = pcx[11] = char(0xFF);
    pcx[4] = pcx[5] = pcx[6] = pcx[7] = 0;
    cases.push_back(pcx);
    // TGA of 30000 x 30000, raw and run-length.
    for (bool rle : {false, true}) {
        TgaPicture s;
        s.rle = rle;
        s.pixels.assign(15, Color{});
        std::string t = makeTga(s);
        t[12] = t[14] = char(30000 & 0xFF);
        t[13] = t[15] = char(30000 >> 8);
        cases.push_back(t);
    }
    // PNG and JPEG whose headers say 30000 x 30000 (PNG with a valid CRC).
    {
        std::string p = makePng(PngPicture{});
        auto be32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) p[at + size_t(i)] = char(v >> (24 - 8 * i));
        };
        be32(16, 30000);
        be32(20, 30000);
        be32(29, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(p.data() + 12), 17)));
        cases.push_back(p);
    }
    {
        std::string j = makeJpeg(JpegPicture{});
        const size_t sof = j.find("\xFF\xC0");
        ASSERT_NE(sof, std::string::npos);
        j[sof + 5] = char(30000 >> 8);
        j[sof + 6] = char(30000 & 0xFF);
        j[sof + 7] = char(30000 >> 8);
        j[sof + 8] = char(30000 & 0xFF);
        cases.push_back(j);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        MemoryInput in(cases[i]);
        EXPECT_EQ(d.manager.readImage(in.in()), nullptr) << "case " << i;
    }
}

}  // namespace
