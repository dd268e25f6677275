// The tile set and the sounds of the demo data: each family generated into
// its own folder and read back by the engine's own readers (the tile
// records, the map's tile table, the sound library stand-in), the bytes the
// tile kinds rule, and every sound name the actor code derives present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "model/core/game_data.h"
#include "model/entity/actor/actor.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"
#include "morvane/image/image_zar.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/tile.h"
#include "platform/sound/sound_library.h"
#include "support/demo_data.h"
#include "support/temp_folder.h"
#include "morvane/sprite/sprite_data.h"
#include "tools/demo_data/marks.h"
#include "tools/demo_data/sounds.h"
#include "tools/demo_data/tiles.h"
#include "tools/map_scene.h"
#include "tools/sound/sound_fixtures.h"

namespace {

using demo_data::sounds::SoundSpec;
using demo_data::tiles::TileKind;

std::string readFile(const std::string& path) { return demo_data_test::readText(path); }

class WorldFamilies : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder("zem-world-families");
        report_ = new demo_data::RunReport(demo_data_test::generate(folder_->path(), {"tiles", "sounds", "marks", "tables"}, 2));
    }
    static void TearDownTestSuite() {
        delete report_;
        delete folder_;
    }
    void SetUp() override { ASSERT_TRUE(report_->ok) << report_->error; }
    static std::string core() { return folder_->path() + "/core"; }

    static TempFolder* folder_;
    static demo_data::RunReport* report_;
};

TempFolder* WorldFamilies::folder_ = nullptr;
demo_data::RunReport* WorldFamilies::report_ = nullptr;

// Each tile file reads as both records; the tile's box, kind byte, flags,
// slope class and picture follow its family, the picture fills its box.
TEST_F(WorldFamilies, EveryTileReadsBackWithItsFamilysBytes) {
    struct Family {
        const char* prefix;
        uint8_t kind;
        int32_t slope;
    } families[] = {
        {"tiles/floor_grass_", 4, SLOPE_FLAT},     {"tiles/floor_earth_", 4, SLOPE_FLAT},
        {"tiles/floor_concrete_", 3, SLOPE_FLAT},  {"tiles/floor_metal_", 3, SLOPE_FLAT},
        {"tiles/wall_brick_x", 0, SLOPE_WALL_X},   {"tiles/wall_metal_x", 0, SLOPE_WALL_X},
        {"tiles/wall_brick_z", 0, SLOPE_WALL_Z},   {"tiles/wall_metal_z", 0, SLOPE_WALL_Z},
        {"tiles/wall_brick_corner", 0, SLOPE_POST}, {"tiles/wall_metal_corner", 0, SLOPE_POST},
        {"tiles/wall_brick_door_x", 0, SLOPE_WALL_X}, {"tiles/wall_metal_door_x", 0, SLOPE_WALL_X},
        {"tiles/wall_brick_door_z", 0, SLOPE_WALL_Z}, {"tiles/wall_metal_door_z", 0, SLOPE_WALL_Z},
        {"tiles/roof_", 1, SLOPE_FLAT},            {"tiles/prop_crate", 0, SLOPE_CUBE},
        {"tiles/prop_barrel", 0, SLOPE_BLOCK},       {"tiles/prop_table", 0, SLOPE_BLOCK},
        {"tiles/prop_rubble", 0, SLOPE_FLAT},      {"tiles/SPECIAL_", 0, SLOPE_FLAT},
    };
    const auto& kinds = demo_data::tiles::tileKinds();
    ASSERT_GE(kinds.size(), 26u);
    for (const TileKind& k : kinds) {
        SCOPED_TRACE(k.file);
        const Family* family = nullptr;
        for (const Family& f : families)
            if (std::strncmp(k.file, f.prefix, std::strlen(f.prefix)) == 0) family = &f;
        ASSERT_NE(family, nullptr) << "a tile of no family";
        const std::string bytes = readFile(core() + "/" + k.file);
        ASSERT_FALSE(bytes.empty());
        RefPtr<StringFile> file(new StringFile);
        file->write(bytes.data(), int32_t(bytes.size()));
        file->seek(0);
        BIStream in(file.get());
        Tile tile;
        EXPECT_EQ(tile.read(in), Tile::version);
        RefPtr<TileData> data(new TileData);
        data->read(in);
        ASSERT_FALSE(in.fail());
        EXPECT_EQ(tile.byteA, family->kind);
        EXPECT_EQ(tile.flags, 0);
        EXPECT_EQ(tile.slopeClass, family->slope);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(tile.size[i], k.size[i]);
        const Rect box = map_scene::boxPicture(k.size[0], k.size[1], k.size[2]);
        EXPECT_EQ(tile.imageSize, (Size{box.width(), box.height()}));
        EXPECT_EQ(tile.anchor, (Point{-box.left, -box.top}));
        ASSERT_EQ(data->images.size(), 1u);
        ASSERT_NE(data->palette, nullptr);
        EXPECT_EQ(data->images[0]->size(), tile.imageSize);
    }
    // The variants of a floor differ; the marker tiles are the same picture.
    EXPECT_NE(readFile(core() + "/tiles/floor_grass_1.til"), readFile(core() + "/tiles/floor_grass_2.til"));
    EXPECT_EQ(readFile(core() + "/tiles/SPECIAL_no_tile.til"), readFile(core() + "/tiles/SPECIAL_corrupt_tile.til"));
}

// The map's tile table over the set: a tile loads by name, a name the set
// lacks falls back to the set's marker.
TEST_F(WorldFamilies, TheMapLoadsTheSetsTilesAndFallsBackToItsMarker) {
    demo_data_test::MountedSet set({}, core());
    MapManager map;
    const uint32_t wall = map.addTile(String("tiles/wall_brick_x.til"));
    ASSERT_NE(map.tile(wall), nullptr);
    EXPECT_EQ(map.tile(wall)->size[1], 24);
    map.tileNames.push_back(String("tiles/not_in_the_set.til"));
    map.tiles.push_back(nullptr);
    const uint32_t missing = uint32_t(map.tileNames.size() - 1);
    EXPECT_TRUE(map.loadTile(missing));
    EXPECT_EQ(map.tileNames[missing], String("tiles/SPECIAL_no_tile.til"));
}

// Every wave decodes through the sound library stand-in to the length the
// synthesis gave, at 22050 Hz, 16-bit mono (ADPCM expanded).
TEST_F(WorldFamilies, EverySoundDecodesToItsLength) {
    const std::vector<SoundSpec> specs = demo_data::sounds::soundSpecs();
    ASSERT_GT(specs.size(), 20u);
    size_t adpcm = 0;
    for (const SoundSpec& s : specs) {
        SCOPED_TRACE(s.name);
        const std::string bytes = readFile(core() + "/sound/" + s.name + ".wav");
        ASSERT_FALSE(bytes.empty());
        const size_t frames = demo_data::sounds::samples(s, demo_data::seedOf("sound/" + s.name)).size();
        platform::SoundFileInfo info;
        ASSERT_EQ(platform::AIL_WAV_info(bytes.data(), uint32_t(bytes.size()), &info), 1);
        EXPECT_EQ(info.rate, 22050u);
        EXPECT_EQ(info.channels, 1);
        if (s.adpcm) {
            ++adpcm;
            EXPECT_EQ(info.format, 0x11);
            void* pcm = nullptr;
            uint32_t size = 0;
            ASSERT_NE(platform::AIL_decompress_ADPCM(&info, &pcm, &size), 0);
            platform::SoundFileInfo expanded;
            ASSERT_EQ(platform::AIL_WAV_info(pcm, size, &expanded), 1);
            EXPECT_EQ(expanded.samples, frames);
            platform::AIL_mem_free_lock(pcm);
        } else {
            EXPECT_EQ(info.format, 1);
            EXPECT_EQ(info.bits, 16);
            EXPECT_EQ(info.samples, frames);
        }
    }
    EXPECT_GT(adpcm, 0u);
}

// The names the actor's sound code builds for each race and sex of the
// set's characters, under the set's own race table, are all there.
TEST_F(WorldFamilies, EveryBodySoundTheActorCodeNamesExists) {
    demo_data_test::MountedSet set({}, core());
    GameData saved = gameData;
    ASSERT_TRUE(gameData.load());
    std::vector<std::string> missing;
    size_t asked = 0;
    for (const std::string& race : demo_data::sounds::characterRaces()) {
        const int32_t index = gameData.getRaceIndex(String(race.c_str()));
        ASSERT_GE(index, 0) << race;
        for (int32_t sex : {0, 1}) {
            const std::unique_ptr<Actor> actor(new Actor);
            actor->attributes.current.traits[Traits::race] = index;
            actor->attributes.current.traits[Traits::sex] = sex;
            std::vector<String> names;
            for (const char* part : {"Hit", "Death", "Attack1", "Attack2"}) names.push_back(actor->bodySoundName() + part);
            names.push_back(actor->raceSoundKind() + "Death");
            for (const char* type : {"explode", "energy", "electric", "plasma", "fire", "normal"})
                names.push_back(actor->raceSoundKind() + Actor::chooseDeathType(4, 90, String(type), true));
            for (const String& n : names) {
                const String file = String("sound/") + n + ".wav";
                ++asked;
                EXPECT_TRUE(FileManager::isDataName(file)) << file.c_str();
                if (!fileManager.exists(file)) missing.push_back(file.c_str());
            }
        }
    }
    gameData = saved;
    EXPECT_GT(asked, 50u);
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first " << missing.front();
}

// The marks read back whole through the sprite reader: a "default"
// sequence of the listed program, every frame in every direction with a
// picture inside the frame; the pool has the nine frames a pool picks from.
TEST_F(WorldFamilies, EveryMarkReadsBackWithItsFramesAndDefaultSequence) {
    for (const demo_data::marks::Mark& m : demo_data::marks::markList()) {
        SCOPED_TRACE(m.file);
        const std::string bytes = readFile(core() + "/" + m.file);
        ASSERT_FALSE(bytes.empty());
        RefPtr<StringFile> file(new StringFile);
        file->write(bytes.data(), int32_t(bytes.size()));
        file->seek(0);
        BIStream in(file.get());
        RefPtr<Sprite> sprite(new Sprite(String(m.file)));
        sprite->readWithImages(in);
        ASSERT_FALSE(in.fail());
        const int32_t def = sprite->findAnimation(String("default"));
        ASSERT_GE(def, 0);
        ASSERT_EQ(sprite->stepCount(def), int32_t(m.program.size()));
        for (size_t i = 0; i < m.program.size(); ++i) EXPECT_EQ(sprite->step(def, int32_t(i)), m.program[i]);
        const SpriteAnimation* set = sprite->animationSet(0);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->frameCount(), m.frames);
        EXPECT_EQ(set->directionCount(), m.directions);
        for (int32_t f = 0; f < set->frameCount(); ++f)
            for (int32_t d = 0; d < set->directionCount(); ++d) {
                const SpriteFrame* frame = set->frame(f, d);
                ASSERT_NE(frame->layers[0].image, nullptr) << f << " " << d;
                EXPECT_EQ(frame->layers[0].image->size(), (Size{frame->extents.width(), frame->extents.height()}));
            }
    }
    EXPECT_GE(demo_data::marks::markList().back().frames, 9);
}

}  // namespace
