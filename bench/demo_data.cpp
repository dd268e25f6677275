// The demo data set's artwork: drawing and encoding the 800 x 600
// backgrounds and the game button faces as the generator does (a ZAR record
// with exact alpha, or a JPEG at quality 90 for ".jpg" names), beside
// encoding flat pictures of the same sizes and number in the same way.
// Prints the time per picture of each and their ratio (goal: within 4x).
//
// And one humanoid body's sprite file (every sequence, eight directions,
// four layers, posed and filled in fixed point) beside the same frames as
// flat ellipses through the same writer (goal: a body under 1.5 s on one
// core).
//
// And "mission1.mis" built and written as the missions family does, beside
// World::loadFile of the same file in the same run (goal: within 3x the
// load), over the families it needs, generated into a scratch folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/scratch_data.h"
#include "model/world/world.h"
#include "tools/demo_data/entities.h"
#include "tools/demo_data/generator.h"
#include "tools/demo_data/mission.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/format/format-jpeg.h"
#include "morvane/image/image_zar.h"
#include "tools/demo_data/body.h"
#include "tools/gui_data.h"

namespace bench_demo_data {

bool isJpeg(const std::string& file) { return file.size() > 4 && file.compare(file.size() - 4, 4, ".jpg") == 0; }

// The screens' backgrounds (800 by 600) and the 33 button faces.
const std::vector<gui_data::Artwork>& pictures() {
    static const std::vector<gui_data::Artwork> list = [] {
        std::vector<gui_data::Artwork> out;
        for (gui_data::Artwork& a : gui_data::programArtwork()) {
            const bool background = a.width == 800 && a.height == 600;
            const bool face = a.file.rfind("gui/btn/big/", 0) == 0 || a.file.rfind("gui/btn/med/", 0) == 0 ||
                              a.file.rfind("gui/btn/small/", 0) == 0;
            if ((background || face) && a.file.find("/up.") == std::string::npos &&
                a.file.find("/dn.") == std::string::npos)
                out.push_back(std::move(a));
        }
        return out;
    }();
    return list;
}

size_t encode(const gui_data::Artwork& a, Image32* picture) {
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        if (isJpeg(a.file)) {
            JpegFormat::write(picture, out, 90, nullptr);
        } else {
            RefPtr<ImageZAR> zar(ImageZAR::create(picture, true));
            if (zar) zar->write(out);
        }
    }
    return file->str().length();
}

void drawAndEncode(benchmark::State& state) {
    for (auto _ : state) {
        size_t bytes = 0;
        for (const gui_data::Artwork& a : pictures()) bytes += encode(a, gui_data::paint(a).get());
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["pictures"] = double(pictures().size());
}

// The same sizes filled with one panel colour, made before the loop.
void encodeFlat(benchmark::State& state) {
    std::vector<RefPtr<Image32>> flat;
    for (const gui_data::Artwork& a : pictures()) {
        gui_data::Canvas c(a.width, a.height);
        c.fill(Rect{0, 0, a.width, a.height}, gui_data::panelFace);
        flat.push_back(RefPtr<Image32>::share(c.image()));
    }
    for (auto _ : state) {
        size_t bytes = 0;
        for (size_t i = 0; i < flat.size(); ++i) bytes += encode(pictures()[i], flat[i].get());
        benchmark::DoNotOptimize(bytes);
    }
}

const demo_data::sprite_names::Body& metalMale() {
    for (const demo_data::sprite_names::Body& b : demo_data::sprite_names::bodies())
        if (std::string(b.file) == "sprites/characters/MetalMale.spr") return b;
    return demo_data::sprite_names::bodies().front();
}

void bodyDrawn(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(demo_data::body::bodyBytes(metalMale()).size());
}

void bodyFlat(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(demo_data::body::bodyBytes(metalMale(), true).size());
}

// The scratch set: the rule tables, the tiles, the entity files and the
// missions, the set's core searched by the file manager.
bench::ScratchData& scratchSet() {
    static std::unique_ptr<bench::ScratchData> set = [] {
        auto s = std::make_unique<bench::ScratchData>("zem-bench-missions");
        demo_data::Options o;
        o.out = s->path();
        o.only = {"tables", "tiles", "entities", "missions"};
        o.jobs = 1;
        o.sheets = false;
        std::ostringstream log;
        if (!demo_data::generate(o, log).ok) {
            std::fprintf(stderr, "the scratch set was not made: %s\n", log.str().c_str());
            std::exit(1);
        }
        fileManager.setSearchPath(String((s->path() + "/core").c_str()));
        return s;
    }();
    return *set;
}

const demo_data::missions::MissionDef& mission1() { return *demo_data::missions::findMission("mission1"); }

void missionBuild(benchmark::State& state) {
    scratchSet();
    for (auto _ : state) benchmark::DoNotOptimize(demo_data::missions::missionBytes(mission1()).size());
}

// The layout alone, in its own World: what missionBuild spends beyond it is
// World::buildFile's writing and deflating.
void missionLayout(benchmark::State& state) {
    scratchSet();
    for (auto _ : state) {
        demo_data::entities::OwnWorld own;
        demo_data::missions::build(mission1(), own.world());
        benchmark::DoNotOptimize(own.world().entityTable.size());
    }
}

// The writing alone: World::buildFile of a mission built once.
void missionWrite(benchmark::State& state) {
    scratchSet();
    demo_data::entities::OwnWorld own;
    demo_data::missions::build(mission1(), own.world());
    for (auto _ : state) {
        String bytes;
        benchmark::DoNotOptimize(own.world().buildFile(bytes, nullptr, false, nullptr));
        benchmark::DoNotOptimize(bytes.length());
    }
}

void missionLoad(benchmark::State& state) {
    scratchSet();
    demo_data::entities::OwnWorld own;
    const String file(mission1().file().c_str());
    for (auto _ : state) {
        own.world().clear();
        benchmark::DoNotOptimize(own.world().loadFile(file, true, nullptr, false, nullptr));
    }
}

}  // namespace bench_demo_data

ZEM_BENCH_PROGRAM(demo_data)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"drawAndEncode", drawAndEncode, benchmark::kMillisecond, 1.0},
                                                {"encodeFlat", encodeFlat, benchmark::kMillisecond, 1.0},
                                                {"bodyDrawn", bodyDrawn, benchmark::kMillisecond, 1.0},
                                                {"bodyFlat", bodyFlat, benchmark::kMillisecond, 1.0},
                                                {"missionBuild", missionBuild, benchmark::kMillisecond, 1.0},
                                                {"missionLayout", missionLayout, benchmark::kMillisecond, 1.0},
                                                {"missionWrite", missionWrite, benchmark::kMillisecond, 1.0},
                                                {"missionLoad", missionLoad, benchmark::kMillisecond, 1.0}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const double n = double(pictures().size());
        const auto ours = bench::median(times, "drawAndEncode"), flat = bench::median(times, "encodeFlat");
        if (ours && flat)
            std::printf("per picture (%d pictures): drawn and encoded %.2f ms, flat encoded %.2f ms\n", int(n),
                        *ours / n * 1e3, *flat / n * 1e3);
        if (auto r = bench::ratio(times, "drawAndEncode", "encodeFlat"))
            std::printf("drawAndEncode vs encodeFlat = %.2fx (goal: within 4x)\n", *r);
        const auto body = bench::median(times, "bodyDrawn"), flatBody = bench::median(times, "bodyFlat");
        if (body && flatBody)
            std::printf("one body (MetalMale): drawn %.3f s (goal: under 1.5 s), flat ellipses %.3f s\n", *body,
                        *flatBody);
        if (auto r = bench::ratio(times, "bodyDrawn", "bodyFlat")) std::printf("bodyDrawn vs bodyFlat = %.2fx\n", *r);
        const auto built = bench::median(times, "missionBuild"), loaded = bench::median(times, "missionLoad");
        if (built && loaded)
            std::printf("mission1.mis: built and written %.2f ms, loaded %.2f ms\n", *built * 1e3, *loaded * 1e3);
        if (const auto layout = bench::median(times, "missionLayout"); layout && built)
            std::printf("mission1.mis: its layout %.2f ms, the file written %.2f ms\n", *layout * 1e3,
                        (*built - *layout) * 1e3);
        if (auto r = bench::ratio(times, "missionBuild", "missionLoad"))
            std::printf("missionBuild vs missionLoad = %.2fx (goal: within 3x)\n", *r);
    });
}
