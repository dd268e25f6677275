#pragma once
// What the GUI benchmarks draw into: the generated GUI data in a temporary
// folder, mounted as the search path with the image formats and the default
// style made; the event manager for the life of a benchmark's screen; and
// window managers with the software cursor over 32-bit screen images in
// memory, so that drawing is measured without a display.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "morvane/event/event_manager.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/style/style_manager.h"
#include "morvane/window/window_manager.h"
#include "tests/support/memory_display.h"
#include "tools/gui_data.h"

namespace bench {

class GuiData {
public:
    // `more` writes the benchmark's own files into the folder before it is
    // mounted.
    explicit GuiData(const std::function<void(const std::string&)>& more = nullptr) {
        std::string pattern = (std::filesystem::temp_directory_path() / "zem-bench-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) folder = made;
        gui_data::writeFiles(folder);
        if (more) more(folder);
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(folder.c_str()));
        createManager(imageFormatManager);
        styleManager.createDefaultStyle(String());
    }
    ~GuiData() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    GuiData(const GuiData&) = delete;
    GuiData& operator=(const GuiData&) = delete;

    std::string folder;
};

struct EventScope {
    EventScope() { createManager(eventManager); }
    ~EventScope() { eventManager.destroy(); }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;
};

class MemoryScreen {
public:
    MemoryScreen(int32_t width, int32_t height)
        : image(Image32::create(width, height)),
          display(new MemoryDisplay(image)),
          manager(new WWindowManager(nullptr, nullptr)) {
        display->keepLists = false;  // a list a frame would grow without end
        manager->openDisplay(display);
        manager->setCursorMode("software");
    }
    ~MemoryScreen() {
        delete manager;
        display->release();
        image->release();
    }
    MemoryScreen(const MemoryScreen&) = delete;
    MemoryScreen& operator=(const MemoryScreen&) = delete;

    Image32* image;
    MemoryDisplay* display;
    WWindowManager* manager;
};

// The GUI benchmarks' baseline: copying the whole screen image once.
inline void copyScreen(benchmark::State& state, const Image32* image) {
    const size_t bytes = size_t(image->width()) * size_t(image->height()) * 4;
    std::vector<uint8_t> target(bytes);
    const uint8_t* from = image->pixels();
    for (auto _ : state) {
        std::memcpy(target.data(), from, bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace bench
