// One 800 x 600 frame of a generated map drawn by the software renderer
// into a 32-bit screen image: a 40 x 40 floor of corner-lit tiles and 200
// walkers of four lit layers each, single-threaded. Reported per frame and
// as a multiple of memcpy of one screen (800 x 600 x 4 bytes).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/file_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"
#include "morvane/render/render_manager.h"
#include "morvane/render/software/software_render.h"
#include "tests/support/memory_display.h"
#include "tools/demo_map.h"

namespace bench_software_render {

constexpr int32_t kWidth = 800, kHeight = 600;
// The cast to size_t comes first, so the whole product is worked out in size_t: 800 * 600 * 4 =
// 1,920,000 bytes, the amount memcpyScreen copies in each iteration.
constexpr size_t kBytes = size_t(kWidth) * kHeight * 4;

// The map, its files and a render over a 32-bit screen, made once.
struct World {
    World() {
        // mkdtemp overwrites the six X's in place, so it gets the string's own writable buffer
        // rather than a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "zem-bench-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) folder = made;
        demo_map::writeFiles(folder);
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(folder.c_str()));
        walker = demo_map::fillMap(map);
        screen = Image32::create(kWidth, kHeight);
        // The display, the render made from it and the draw context below all lead to this one
        // image, so memcpyScreen later copies from the same buffer that the frames are drawn into.
        display = new MemoryDisplay(screen);
        render = device.createRender(display);
        map.setRender(render);
        // One clip rectangle covers the whole screen with the origin at its corner, so clipping
        // takes nothing off the visible part of the frame.
        RectList clip;
        clip.add(Rect{0, 0, kWidth, kHeight});
        context = new DrawContext(screen, clip, Point{0, 0});
        render->setDrawContext(context);
        demo_map::makeScene(scene, walker, 40, 200, kWidth, kHeight, 330.0f, 260.0f);
        // Every picture loaded before the clock starts, as in play.
        demo_map::drawScene(render, scene);
    }
    // Takes things down in the reverse of the order they depend on each other: the map lets go of
    // the render before it is released, then go the display and the image under it. The context is
    // deleted after the render that was given its address. The error_code form of remove_all
    // reports a failed removal through ec instead of throwing a filesystem error out of a
    // destructor.
    ~World() {
        map.setRender(nullptr);
        render->release();
        display->release();
        screen->release();
        delete context;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::string folder;
    MapManager map;
    uint16_t walker = 0;
    SoftwareRenderDevice device;
    Image32* screen = nullptr;
    Display* display = nullptr;
    Render* render = nullptr;
    DrawContext* context = nullptr;
    demo_map::Scene scene;
};

World& world() {
    // Built on the first call and then shared. The benchmarks call this ahead of their loops, so
    // the costly set-up is not in the measured time, but whatever one of them changes in the world
    // or the managers is seen by the next.
    static World w;
    return w;
}

void memcpyScreen(benchmark::State& state) {
    // The vector is zero-filled here, so its pages have been touched before the loop and the copy
    // is not charged for them.
    std::vector<uint8_t> target(kBytes);
    const uint8_t* from = world().screen->pixels();
    for (auto _ : state) {
        std::memcpy(target.data(), from, kBytes);
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler assume that memory is read at this point, so that it cannot drop a
        // copy whose result is otherwise unused.
        benchmark::ClobberMemory();
    }
}

void frame(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        demo_map::drawScene(w.render, w.scene);
        benchmark::DoNotOptimize(w.screen->pixels());
        benchmark::ClobberMemory();
    }
    state.counters["tiles"] = double(w.scene.tiles.size());
    state.counters["sprites"] = double(w.scene.sprites.size());
}

// The frame through the narrower kernel sets, to show what each wins.
void frameKernels(benchmark::State& state, ZARKernels wanted) {
    World& w = world();
    // setZARKernels hands back the set now in force, and a different one from that asked for means
    // it cannot be used. After SkipWithError the loop below runs no iterations, so control still
    // reaches the reset at the end without a return here.
    if (setZARKernels(wanted) != wanted) state.SkipWithError("kernel set not available");
    for (auto _ : state) {
        demo_map::drawScene(w.render, w.scene);
        benchmark::ClobberMemory();
    }
    // The kernel choice outlives this function; without this line the benchmarks run afterwards
    // would go on using the narrower set.
    setZARKernels(ZARKernels::avx2);
}
void frameScalar(benchmark::State& state) { frameKernels(state, ZARKernels::scalar); }
void frameSSE2(benchmark::State& state) { frameKernels(state, ZARKernels::sse2); }

// The two halves of the frame on their own.
void floorOnly(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        for (const TileDrawRecord& t : w.scene.tiles) w.render->drawTile(t);
        benchmark::ClobberMemory();
    }
}

// Draws the same tile records as floorOnly with corner lighting turned off, so the gap between the
// two times is what the lighting costs.
void floorFlat(benchmark::State& state) {
    World& w = world();
    RenderOptions flat;
    flat.cornerLighting = 0;
    renderManager.setOptions(&flat);
    for (auto _ : state) {
        for (const TileDrawRecord& t : w.scene.tiles) w.render->drawTile(t);
        benchmark::ClobberMemory();
    }
    // The options were passed by address and live on this stack frame, so they are withdrawn
    // before the function returns. It also gives later benchmarks their corner lighting back.
    renderManager.setOptions(nullptr);
}

void walkersOnly(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        for (SpriteDrawRequest& s : w.scene.sprites) w.render->drawSprite(s);
        benchmark::ClobberMemory();
    }
}

}  // namespace bench_software_render

ZEM_BENCH_PROGRAM(software_render)(int argc, char** argv) {
    // The names are the keys by which the report below looks up its times, so a renamed member
    // must be renamed there too.
    const std::vector<bench::Member> members = {{"frame", frame},
                                                {"memcpyScreen", memcpyScreen},
                                                {"floorOnly", floorOnly},
                                                {"floorFlat", floorFlat},
                                                {"walkersOnly", walkersOnly},
                                                {"frameScalar", frameScalar},
                                                {"frameSSE2", frameSSE2}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        // A line is printed only if ratio yields a value, which is also why the median is
        // dereferenced without a check of its own. Medians are in seconds: 0.002 against 0.0001
        // for the memcpy prints as 2.000 ms and 20.0x.
        for (const char* name : {"frame", "floorOnly", "floorFlat", "walkersOnly", "frameScalar", "frameSSE2"})
            if (auto r = bench::ratio(times, name, "memcpyScreen"))
                std::printf("%s: %.3f ms per frame = %.1fx memcpy of one screen\n", name,
                            *bench::median(times, name) * 1000.0, *r);
    });
}
