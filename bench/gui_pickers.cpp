// The two pickers of the tools, in a window manager over an 800 x 600 32-bit
// screen in memory:
// - pickerRedraw: one full redraw of the colour picker (field and bar) in
//   mode 5 (HSV), which repeats every 100 ms while a mark is dragged, beside
//   copyPickerArea, copying the same 295 x 264 area row by row (goal: under
//   2 ms);
// - openFileDialog: a file dialog opened on a folder of 2,000 generated
//   files (listing, sort, rows and their layout), beside listFolder, the
//   file manager's listing of that folder alone (goal: within 3x).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/gui_screen.h"
#include "morvane/event/event_manager.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/wcolor_picker.h"
#include "morvane/gui/wfile_dialog.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/image/image_32.h"
#include "morvane/style/style_manager.h"
#include "morvane/window/window_manager.h"
#include "tools/gui_data.h"

namespace bench_gui_pickers {

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr int32_t kFiles = 2000;

// The folder of generated files the file dialog opens.
void writeMany(const std::string& folder) {
    std::filesystem::create_directories(folder + "/many");
    for (int32_t i = 0; i < kFiles; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/many/%s_%04d.%s", i % 3 ? "Mission" : "replay", (i * 7919) % kFiles,
                      i % 5 ? "mis" : "rpl");
        std::ofstream(folder + name) << i;
    }
}

struct Screen {
    Screen() {
        picker = new WColorPicker(manager, Point{100, 100}, Vec3{0.8f, 0.3f, 0.5f}, Callback(), 5, false, true);
        manager->invalidate();
        manager->rootDraw();
    }

    bench::GuiData data{writeMany};
    bench::EventScope events;
    bench::MemoryScreen view{kWidth, kHeight};
    Image32* screen = view.image;
    WWindowManager* manager = view.manager;
    WColorPicker* picker = nullptr;
};

Screen& screen() {
    static Screen s;
    return s;
}

void copyPickerArea(benchmark::State& state) {
    Screen& s = screen();
    const size_t rowBytes = size_t(WColorPicker::pickerWidth) * 4;
    std::vector<uint8_t> target(rowBytes * WColorPicker::pickerHeight);
    for (auto _ : state) {
        for (int32_t y = 0; y < WColorPicker::pickerHeight; ++y)
            std::memcpy(target.data() + size_t(y) * rowBytes, s.screen->row(100 + y) + 400, rowBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

void pickerRedraw(benchmark::State& state) {
    Screen& s = screen();
    for (auto _ : state) {
        s.picker->invalidate();
        s.manager->rootDraw();
        benchmark::ClobberMemory();
    }
}

void listFolder(benchmark::State& state) {
    screen();
    size_t n = 0;
    for (auto _ : state) {
        FolderInfo info;
        fileManager.getFolder(String("many"), info);
        n = info.names.size();
        benchmark::DoNotOptimize(info.names.data());
    }
    state.counters["names"] = double(n);
}

void openFileDialog(benchmark::State& state) {
    Screen& s = screen();
    s.picker->hide();
    size_t rows = 0;
    for (auto _ : state) {
        auto* dialog = new WFileDialog(s.manager, String("Open"), String("many/"), false);
        benchmark::ClobberMemory();
        state.PauseTiming();
        rows = dialog->listBox()->items().size();
        delete dialog;
        eventManager.processEvents();
        state.ResumeTiming();
    }
    s.picker->show();
    state.counters["rows"] = double(rows);
}

}  // namespace bench_gui_pickers

ZEM_BENCH_PROGRAM(gui_pickers)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"copyPickerArea", copyPickerArea},
                                                {"pickerRedraw", pickerRedraw, benchmark::kMillisecond},
                                                {"listFolder", listFolder, benchmark::kMillisecond},
                                                {"openFileDialog", openFileDialog, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        if (auto r = bench::ratio(times, "pickerRedraw", "copyPickerArea"))
            std::printf("picker redraw (mode 5): %.3f ms = %.1fx copying its area (goal: under 2 ms)\n",
                        *bench::median(times, "pickerRedraw") * 1000.0, *r);
        if (auto r = bench::ratio(times, "openFileDialog", "listFolder"))
            std::printf("file dialog on %d files: %.3f ms = %.2fx the folder listing (goal: within 3x)\n", kFiles,
                        *bench::median(times, "openFileDialog") * 1000.0, *r);
    });
}
