// A list box of generated rows (an icon and a caption each, callbacks bound
// to an owner) in a window manager over an 800 x 600 32-bit screen in
// memory:
// - setItems: 10,000 new rows handed over and laid out (the previous rows
//   closed; making the rows and deleting the old ones is not timed);
// - wheelStep/N: one wheel notch over a box of N rows, the scroll event
//   coming back through the event queue, and the redraw of the box. Only
//   the visible rows are attached, so the cost should not grow with N.
// Each is reported as a multiple of copying one screen image.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/gui_screen.h"
#include "morvane/display/display_events.h"
#include "morvane/event/event_manager.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"
#include "morvane/style/style_manager.h"
#include "morvane/window/window_manager.h"
#include "tools/gui_data.h"

namespace bench_list_box {

constexpr int32_t kWidth = 800, kHeight = 600;
const Rect kBox{100, 100, 420, 500};

// Receives the rows' callbacks, as a screen that owns a list would.
class Owner : public EventHandler {
public:
    void onSelect(Event*) {}
    void onActivate(Event*) {}
};

struct Screen {
    Screen() {
        for (const char* name : {"gui/misc/file", "gui/misc/folder", "gui/misc/device"})
            icons.emplace_back(imageFormatManager.getImage(String(name)));
        box = new WListBox(manager, kBox);
        MouseMoveEvent move(0, 0, Point{200, 300});
        manager->evtMouseMove(&move);
        manager->invalidate();
        manager->rootDraw();
    }
    std::vector<WListItem*> rows(int32_t count) {
        std::vector<WListItem*> out;
        out.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            String caption;
            caption.format("Entity %05d: the squad's %s", i, i % 2 ? "rifle" : "medkit");
            out.push_back(new WStdItem(Size{0, 20}, icons[size_t(i) % icons.size()].get(), caption,
                                       makeCallback(&owner, &Owner::onSelect),
                                       makeCallback(&owner, &Owner::onActivate)));
        }
        return out;
    }
    // Gives the box `count` rows unless it has them.
    void fill(int32_t count) {
        if (int32_t(box->items().size()) == count) return;
        box->setItems(rows(count));
        manager->deleteWindows();
        eventManager.processEvents();
    }

    // Declared before the screen, so that its windows go first.
    bench::GuiData data;
    bench::EventScope events;
    std::vector<RefPtr<ImageZAR>> icons;
    Owner owner;
    bench::MemoryScreen view{kWidth, kHeight};
    Image32* screen = view.image;
    WWindowManager* manager = view.manager;
    WListBox* box = nullptr;
};

Screen& screen() {
    static Screen s;
    return s;
}

void memcpyScreen(benchmark::State& state) { bench::copyScreen(state, screen().screen); }

void setItems(benchmark::State& state) {
    Screen& s = screen();
    s.fill(10000);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<WListItem*> rows = s.rows(10000);
        state.ResumeTiming();
        s.box->setItems(rows);
        benchmark::ClobberMemory();
        state.PauseTiming();
        s.manager->deleteWindows();
        eventManager.processEvents();
        state.ResumeTiming();
    }
    state.counters["content"] = double(s.box->contentHeight());
}

template <int32_t Rows>
void wheelStep(benchmark::State& state) {
    Screen& s = screen();
    s.fill(Rows);
    s.box->setScrollPosition(s.box->contentHeight() / 2);
    eventManager.processEvents();
    s.manager->rootDraw();
    float notch = -1.0f;
    for (auto _ : state) {
        MouseWheelEvent wheel(0, notch, 0, Point{200, 300});
        s.manager->evtMouseWheel(&wheel);
        eventManager.processEvents();
        s.manager->rootDraw();
        notch = -notch;
        benchmark::ClobberMemory();
    }
    state.counters["attached"] = double([&] {
        int32_t n = 0;
        for (WWindow* c = s.box->firstChild(); c; c = c->nextSibling()) ++n;
        return n - 1;
    }());
}

}  // namespace bench_list_box

ZEM_BENCH_PROGRAM(list_box)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"memcpyScreen", memcpyScreen},
                                                {"setItems", setItems, benchmark::kMillisecond},
                                                {"wheelStep/100", wheelStep<100>},
                                                {"wheelStep/10000", wheelStep<10000>},
                                                {"wheelStep/100000", wheelStep<100000>}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        if (auto r = bench::ratio(times, "setItems", "memcpyScreen"))
            std::printf("setItems (10,000 rows): %.3f ms = %.1fx copying one screen\n",
                        *bench::median(times, "setItems") * 1000.0, *r);
        for (const char* n : {"100", "10000", "100000"}) {
            const std::string name = std::string("wheelStep/") + n;
            if (auto r = bench::ratio(times, name, "memcpyScreen"))
                std::printf("wheel step over %s rows: %.4f ms = %.2fx copying one screen (goal: under 0.5 ms)\n", n,
                            *bench::median(times, name) * 1000.0, *r);
        }
    });
}
