// Loading a large campaign from memory: 256 x 256 tiles (each with four
// per-force and two per-special values, every tenth with a small tile
// picture), 40 core missions, 100 forces and six carried entities, through
// Campaign::read, against walking the same bytes through a BIStream in the
// same field widths without building anything (headers read as raw bytes
// of their known lengths, pictures field by field, mission records key by
// key). The
// difference is what the campaign adds: its records, checks and pictures.
// Goal: within 3 times the bare read, and under 50 ms a load.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "model/campaign/campaign.h"
#include "model/entity/entity_registry.h"
#include "model/entity/link_hack.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"

namespace bench_campaign_file {

// Builds one campaign in memory, writes it once to a byte string, and times two readers over that
// string. Both readers reach the string through scene(), so they work on identical input and leave
// it unchanged. loadCampaign goes through Campaign::read, while bareRead spells out the file's
// layout by hand, so a change to what Campaign::write emits has to be carried into bareRead as
// well. Each one marks its run as an error when its check fails, and the reporter leaves such a
// run out of the ratio.
constexpr uint32_t kSide = 256;

int dropWarning(const char*) { return 0; }

// The inner scope destroys the stream before the bytes are taken. They are copied by explicit
// length, so zero bytes inside the file survive, and the copy is made before the file is released.
template <class Fn>
std::string writtenBy(Fn write) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        write(out);
    }
    std::string bytes(file->str().data(), file->str().length());
    file->release();
    return bytes;
}

struct Scene {
    std::string bytes;
    std::string mission;   // the current mission, for the bare walk

    Scene() {
        // The handler is not put back afterwards, so it also covers the loads being timed.
        warningLog.setOutput(&dropWarning);
        World world;
        theWorld = &world;
        world.clear();
        entityRegistry();
        Campaign c;
        c.currentMission = "missions/core00.mis";
        mission = "missions/core00.mis";
        c.gameClock = 123456789;
        c.vars.set(String("raiders"), String("12"));
        for (int i = 0; i < 6; ++i) {
            auto* e = static_cast<LinkHack*>(LinkHack::classType.create(true));
            e->test = i;
            e->sttest.format("member %d", i);
            e->invtest = {StreamChoice{String("entities/items/knife.ent"), 1, 0}};
            c.storeEntity(e->selfHandle);
        }
        world.flushDeletes();
        for (int i = 0; i < 100; ++i) {
            RandomForce f;
            f.name.format("force%03d", i);
            // The remainder picks the alignment: force000 is good, force001 bad, force002 critter,
            // force003 good again.
            f.alignment = i % 3 == 0 ? "good" : i % 3 == 1 ? "bad" : "critter";
            f.minCount = 1;
            f.maxCount = 4;
            for (int k = 0; k < 3; ++k) {
                String member;
                member.format("entities/force%03d/member%d.ent", i, k);
                f.memberFiles.push_back(member);
                f.memberWeights.push_back(k + 1);
            }
            c.randomForces.push_back(f);
        }
        for (int i = 0; i < 40; ++i) {
            CoreMission m;
            m.name.format("Mission %d", i);
            m.missionFile.format("missions/core%02d.mis", i);
            m.x = 20 * i;
            m.y = 7 * i;
            m.radius = 40 + i;
            m.state = i % 3;
            c.coreMissions.push_back(m);
        }
        // The largest values, 7 * 30 = 210 and 5 * 40 = 200, still fit a byte. The two left
        // columns get alpha 0, so the picture has both transparent and opaque pixels.
        RefPtr<Image32> source(Image32::create(8, 6));
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x)
                source->writePixel(Point{x, y}, Color{uint8_t(x * 30), uint8_t(y * 40), 90, uint8_t(x < 2 ? 0 : 255)});
        RefPtr<ImageZAR> picture(ImageZAR::create(source.get(), true));
        c.rows = kSide;
        c.columns = kSide;
        // Rows and columns have to be set first, since the tiles filled below are laid out from
        // them.
        c.rebuildTiles();
        for (size_t i = 0; i < c.tiles.size(); ++i) {
            CampaignTile& t = c.tiles[i];
            t.state = int32_t(i % 3);
            t.forceValues = {int32_t(i), 1, 2, 3};
            t.specialValues = {int32_t(i % 7), 0};
            t.landscapeValues.clear();
            // Tiles 0, 10, 20 and so on share this one picture object, 6554 of the 65536, but the
            // file holds a picture for each of them.
            if (i % 10 == 0) t.picture = picture;
        }
        bytes = writtenBy([&](BOStream& out) {
            if (!c.write(out)) std::abort();
        });
        // The World is local to this constructor, so the global pointer is cleared before it goes.
        // Only the strings outlive the setup.
        theWorld = nullptr;
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void loadCampaign(benchmark::State& state) {
    Scene& s = scene();
    // One Campaign takes every load, so each read also has to replace what the previous one left.
    Campaign c;
    for (auto _ : state) {
        auto* file = new RamFile;
        file->open(s.bytes.data(), int32_t(s.bytes.size()));
        BIStream in(file, Stream::Attach::adopt);
        if (!c.read(in)) state.SkipWithError("read failed");
    }
    // The size test comes first, so tiles[10] is reached only when it exists. Tile 10 is one of
    // those given a picture, as 10 % 10 is 0.
    if (c.tiles.size() != size_t(kSide) * kSide || c.coreMissions.size() != 40 || !c.tiles[10].picture)
        state.SkipWithError("read values differ");
}

// The baseline: every field read at its width, nothing kept.
void bareRead(benchmark::State& state) {
    Scene& s = scene();
    // Each raw read overwrites this buffer from its start, so no single skipped block may be
    // longer than 65536 bytes.
    std::vector<char> skip(size_t(1) << 16);
    uint64_t sum = 0;
    for (auto _ : state) {
        auto* file = new RamFile;
        file->open(s.bytes.data(), int32_t(s.bytes.size()));
        BIStream in(file, Stream::Attach::adopt);
        auto raw = [&](int32_t n) { in.read(skip.data(), n); };
        auto i32 = [&] {
            int32_t v = 0;
            in >> v;
            sum += uint32_t(v);
            return v;
        };
        auto u32 = [&] {
            uint32_t v = 0;
            in >> v;
            sum += v;
            return v;
        };
        auto text = [&] {
            String v;
            in >> v;
            sum += v.length();
        };
        // A header takes its tag's length plus three bytes: 10 + 3 = 13 here, 15 + 3 = 18 for a
        // tile, 5 + 3 = 8 for a picture.
        raw(13);  // "<campaign>" 4
        i32();
        text();
        i32();
        int64_t clock = 0;
        in >> clock;
        // The count is read once, in the loop's initialiser, and an empty list costs just that
        // count. The other counted lists below work the same way.
        for (uint32_t n = u32(), i = 0; i < n; ++i) text();
        raw(17);  // "varTableHeader" 1
        for (int list = 0; list < 2; ++list)
            for (uint32_t n = u32(), i = 0; i < n; ++i) text();
        i32();
        i32();
        float f = 0;
        in >> f >> f;
        // The declarators are evaluated left to right, so rows is read before columns.
        const uint32_t rows = u32(), columns = u32();
        i32();
        for (uint32_t t = 0; t < rows * columns; ++t) {
            raw(18);  // "<campaign_tile>" 1
            i32();
            for (int list = 0; list < 3; ++list)
                for (uint32_t n = u32(), i = 0; i < n; ++i) i32();
            uint8_t has = 0;
            in >> has;
            // A zero flag means no picture bytes follow, and the next tile's header comes straight
            // after.
            if (!has) continue;
            raw(8);  // "<zar>" 4
            i32();
            i32();
            uint8_t palette = 0;
            in >> palette;
            if (palette) {
                for (uint32_t n = u32(), i = 0; i < n; ++i) {
                    uint8_t b = 0, g = 0, r = 0, a = 0;
                    in >> b >> g >> r >> a;
                    sum += b + g + r + a;
                }
                uint8_t shadow = 0;
                in >> shadow;
            }
            // The length is read first, then that many bytes are skipped undecoded.
            raw(int32_t(u32()));
        }
        uint8_t picture = 0;
        in >> picture;
        for (int kind = 0; kind < 2; ++kind)
            for (uint32_t n = u32(), i = 0; i < n; ++i) {
                raw(8);  // "<esh>" 1
                // Each key is a name, an integer and a block with its own length, so records can
                // be walked without knowing their keys.
                for (uint32_t keys = u32(), k = 0; k < keys; ++k) {
                    text();
                    i32();
                    raw(int32_t(u32()));
                }
            }
        for (uint32_t n = u32(), i = 0; i < n; ++i) {
            raw(17);  // "<random_force>" 1
            text();
            text();
            i32();
            i32();
            for (uint32_t m = u32(), k = 0; k < m; ++k) text();
            for (uint32_t m = u32(), k = 0; k < m; ++k) i32();
        }
        for (uint32_t n = u32(), i = 0; i < n; ++i) text();
        // A field read at the wrong width shifts everything after it, so ending exactly on the
        // last byte shows the walk kept in step.
        if (in.fail() || in.bytesLeft() != 0) state.SkipWithError("the walk missed the file's end");
    }
    // Using the sum keeps the compiler from dropping the reads that feed it.
    benchmark::DoNotOptimize(sum);
}

}  // namespace bench_campaign_file

ZEM_BENCH_PROGRAM(campaign_file)(int argc, char** argv) {
    // This first call of scene() builds the campaign, so that work falls outside both timings.
    std::printf("a campaign file of %zu bytes: %u x %u tiles, 40 core missions, 100 forces, 6 carried entities\n",
                scene().bytes.size(), kSide, kSide);
    const std::vector<bench::Member> members = {{"bareRead", bareRead, benchmark::kMillisecond},
                                                {"loadCampaign", loadCampaign, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        // A ratio exists only when both members have times, so the median dereferenced below has a
        // value. Rounds of 30 ms against 10 ms would print 3.00x.
        if (const auto r = bench::ratio(times, "loadCampaign", "bareRead"))
            std::printf("loadCampaign: %.2f ms a load, %.2fx the bare read (goals: 3x, 50 ms)\n",
                        *bench::median(times, "loadCampaign") * 1e3, *r);
    });
}
