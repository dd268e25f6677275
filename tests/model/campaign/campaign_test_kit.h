#pragma once
// What the campaign tests share: a campaign's file bytes in memory, a scratch
// data folder with the picture readers registered, the pictures and forces a
// full campaign holds, and the global campaign put back after each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/campaign/campaign.h"
#include "model/entity/entity_registry.h"
#include "tests/model/world/world_test_kit.h"
#include "tests/model/entity/estream_test_util.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"
#include "support/data_folder.h"
#include "support/warning_capture.h"

namespace campaign_test {

using estream_test::bytesOf;
using estream_test::le32;
using estream_test::str;
using estream_test::stringOf;

inline std::string le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }
inline std::string tag(const char* t, int32_t version) {
    return std::string(t) + '\0' + std::to_string(version) + '\0';
}

// What write() gives; failed is set when it answered false.
inline std::string fileOf(Campaign& c, bool* failed = nullptr) {
    auto* file = new StringFile;
    bool ok;
    {
        BOStream out(file);
        ok = c.write(out);
    }
    std::string bytes = bytesOf(file->str());
    file->release();
    if (failed) *failed = !ok;
    return bytes;
}

// read() over exactly these bytes.
inline bool readBytes(Campaign& c, const std::string& bytes) {
    auto* file = new RamFile;
    file->open(bytes.data(), int32_t(bytes.size()));
    BIStream in(file, Stream::Attach::adopt);
    return c.read(in);
}

// The "<random_force>" record.
inline std::string forceOf(const RandomForce& f) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        EXPECT_TRUE(f.write(out));
    }
    std::string bytes = bytesOf(file->str());
    file->release();
    return bytes;
}

// A small picture with a gradient and alpha, as runs.
inline RefPtr<ImageZAR> tilePicture(int32_t w, int32_t h, int32_t seed) {
    RefPtr<Image32> source(Image32::create(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            source->writePixel(Point{x, y}, Color{uint8_t(x * 40 + seed), uint8_t(y * 30), uint8_t(seed * 7),
                                                  uint8_t((x + y) % 3 == 0 ? 0 : 255)});
    return RefPtr<ImageZAR>(ImageZAR::create(source.get(), true));
}

// A 24-bit map picture (BMP writes it back byte for byte).
inline RefPtr<Image> mapPicture(int32_t w, int32_t h) {
    RefPtr<Image24> p(Image24::create(Size{w, h}));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) p->writePixel(Point{x, y}, Color{uint8_t(x * 9), uint8_t(y * 13), 77, 255});
    return RefPtr<Image>(p.detach());
}

inline RandomForce force(const char* name, const char* alignment, int32_t low, int32_t high,
                         std::vector<std::pair<const char*, int32_t>> members) {
    RandomForce f;
    f.name = name;
    f.alignment = alignment;
    f.minCount = low;
    f.maxCount = high;
    for (const auto& [file, weight] : members) {
        f.memberFiles.push_back(String(file));
        f.memberWeights.push_back(weight);
    }
    return f;
}

// The World test kit (a World, a scratch data folder, the global campaign
// empty before and after) with the picture readers registered.
class CampaignTest : public world_test::WorldTest {
protected:
    CampaignTest() {
        imageFormatManager.create();
        entityRegistry();
    }

    std::string dataFile(const std::string& name) const { return kit.data.folder.read(name); }
    void writeData(const std::string& name, const std::string& bytes) const { kit.data.write(name, bytes); }
    bool dataExists(const std::string& name) const { return std::filesystem::exists(kit.data.folder / name); }
};

}  // namespace campaign_test
