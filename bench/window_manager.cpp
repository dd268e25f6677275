// Frames of the window manager over an 800 x 600 32-bit screen in memory,
// on a generated screen of 200 windows: ten overlapping dialogs, each a
// raised panel with a title, buttons, fields with text, labels and a
// divider, all drawn with the generated style's painters and fonts.
// - fullRedraw: the whole screen invalidated and redrawn;
// - moveDialog: one dialog moved by a few pixels (layout, exposure of what
//   it uncovered, redraw);
// - caretChange: one widget's caret-sized area (1 x 14) invalidated and
//   redrawn.
// The same screen is built a second time of the GUI's real widgets: ten
// dialogs of buttons, captions, check boxes with their labels, sliders and
// progress bars, 200 windows again.
// - widgetsFullRedraw: the whole widget screen invalidated and redrawn;
// - widgetsToggleBox: one check box of the top dialog toggled and redrawn.
// Each is reported per frame and as a multiple of copying one screen image.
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
#include "morvane/display/draw_context.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wbackground.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wdialog.h"
#include "morvane/gui/wslider.h"
#include "morvane/gui/wtext.h"
#include "morvane/font/font_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/style/style_manager.h"
#include "morvane/window/window_manager.h"
#include "tools/gui_data.h"

namespace bench_window_manager {

constexpr int32_t kWidth = 800, kHeight = 600;

// A widget of the benchmark screen: one of the style's painters and a caption.
class Widget : public WWindow {
public:
    enum Kind { panel, button, field, label, divider };
    Widget(WWindow* parent, const Rect& r, Kind kind, const char* caption)
        : WWindow(parent, r), kind_(kind), caption_(caption) {}

    bool isTransparent() override { return kind_ == label; }
    void draw(DrawContext& dc) override {
        Style* s = style();
        const Rect r{0, 0, width(), height()};
        switch (kind_) {
        case panel:
            s->drawPanel(dc, r, true);
            s->fillRect(dc, Rect{2, 2, width() - 2, 18}, s->titlebarFill, true);
            s->drawText(dc, s->normalFont, s->titlebarText, Rect{6, 2, width() - 6, 18}, caption_, 0, false);
            break;
        case button:
            s->drawButtonUp(dc, r, true);
            s->drawText(dc, s->normalFont, s->buttonText, r, caption_, 2, false);
            break;
        case field:
            s->drawField(dc, r, true);
            s->drawText(dc, s->consoleFont, s->windowText, Rect{4, 0, width() - 4, height()}, caption_, 0, false);
            break;
        case label:
            s->drawText(dc, s->consoleFont, s->zemText, r, caption_, 0, false);
            break;
        case divider:
            s->drawDivider(dc, r, false);
            break;
        }
    }

private:
    Kind kind_;
    String caption_;
};

struct Screen {
    Screen() {
        for (int32_t d = 0; d < 10; ++d) {
            const int32_t x = 20 + (d % 5) * 110, y = 20 + (d / 5) * 200 + (d % 5) * 25;
            auto* dialog = new Widget(manager, Rect{x, y, x + 300, y + 230}, Widget::panel, "Squad orders");
            dialogs.push_back(dialog);
            for (int32_t i = 0; i < 6; ++i) {
                const int32_t row = 24 + i * 30;
                new Widget(dialog, Rect{10, row, 90, row + 24}, Widget::button, "Fire");
                auto* f = new Widget(dialog, Rect{100, row, 200, row + 22}, Widget::field, "12 rounds");
                if (d == 9 && i == 0) caretField = f;
                new Widget(dialog, Rect{210, row + 4, 290, row + 20}, Widget::label, "ready");
            }
            new Widget(dialog, Rect{10, 210, 290, 214}, Widget::divider, "");
        }
        windows = 0;
        countWindows(manager, &windows);
        MouseMoveEvent move(0, 0, Point{400, 300});
        manager->evtMouseMove(&move);
        manager->invalidate();
        manager->rootDraw();
    }
    static void countWindows(WWindow* w, int32_t* count) {
        for (WWindow* c = w->firstChild(); c; c = c->nextSibling()) {
            ++*count;
            countWindows(c, count);
        }
    }

    bench::GuiData data;
    bench::MemoryScreen view{kWidth, kHeight};
    Image32* screen = view.image;
    WWindowManager* manager = view.manager;
    std::vector<WWindow*> dialogs;
    WWindow* caretField = nullptr;
    int32_t windows = 0;
};

Screen& screen() {
    static Screen s;
    return s;
}

// The screen of real widgets, over its own display and manager.
struct WidgetScreen {
    WidgetScreen() {
        for (int32_t d = 0; d < 10; ++d) {
            const int32_t x = 20 + (d % 5) * 110, y = 20 + (d / 5) * 200 + (d % 5) * 25;
            auto* dialog = new WDialog(manager, Rect{x, y, x + 300, y + 230}, String("Squad orders"));
            for (int32_t i = 0; i < 4; ++i) {
                const int32_t row = 24 + i * 30;
                new WButton(dialog, Rect{10, row, 90, row + 24}, Callback(), String("Fire"));
                new WText(dialog, Rect{210, row + 4, 290, row + 20}, String("ready"), 0);
                const Rect boxRect{100, row, 200, row + 22};
                auto* box = new WCheckBox(dialog, boxRect, Callback(), String("Cover"), i % 2 == 0);
                if (d == 9 && i == 1) toggled = box;
            }
            for (int32_t i = 0; i < 2; ++i)
                new WSlider(dialog, Point{10 + i * 140, 150}, 120, 40 + 30 * i, Callback(), false);
            auto* bar = new WProgressBar(dialog, Rect{10, 180, 290, 200});
            bar->setProgress(0.4f + 0.05f * float(d));
        }
        windows = 0;
        screen().countWindows(manager, &windows);
        MouseMoveEvent move(0, 0, Point{400, 300});
        manager->evtMouseMove(&move);
        manager->invalidate();
        manager->rootDraw();
    }
    // The data and the style are the first screen's.
    bool dataReady = (screen(), true);
    bench::MemoryScreen view{kWidth, kHeight};
    WWindowManager* manager = view.manager;
    WCheckBox* toggled = nullptr;
    int32_t windows = 0;
};

WidgetScreen& widgetScreen() {
    static WidgetScreen s;
    return s;
}

void memcpyScreen(benchmark::State& state) { bench::copyScreen(state, screen().screen); }

void fullRedraw(benchmark::State& state) {
    Screen& s = screen();
    for (auto _ : state) {
        s.manager->invalidate();
        s.manager->rootDraw();
        benchmark::ClobberMemory();
    }
    state.counters["windows"] = double(s.windows);
}

void moveDialog(benchmark::State& state) {
    Screen& s = screen();
    WWindow* dialog = s.dialogs[4];
    int32_t step = 5;
    for (auto _ : state) {
        dialog->moveBy(Point{step, step});
        step = -step;
        s.manager->rootDraw();
        benchmark::ClobberMemory();
    }
}

void caretChange(benchmark::State& state) {
    Screen& s = screen();
    for (auto _ : state) {
        s.caretField->invalidateRect(Rect{40, 4, 41, 18});
        s.manager->rootDraw();
        benchmark::ClobberMemory();
    }
}

void widgetsFullRedraw(benchmark::State& state) {
    WidgetScreen& s = widgetScreen();
    for (auto _ : state) {
        s.manager->invalidate();
        s.manager->rootDraw();
        benchmark::ClobberMemory();
    }
    state.counters["windows"] = double(s.windows);
}

void widgetsToggleBox(benchmark::State& state) {
    WidgetScreen& s = widgetScreen();
    for (auto _ : state) {
        s.toggled->setChecked(!s.toggled->isChecked(), false);
        s.manager->rootDraw();
        benchmark::ClobberMemory();
    }
}

}  // namespace bench_window_manager

ZEM_BENCH_PROGRAM(window_manager)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"fullRedraw", fullRedraw},         {"memcpyScreen", memcpyScreen},
                                                {"moveDialog", moveDialog},         {"caretChange", caretChange},
                                                {"widgetsFullRedraw", widgetsFullRedraw}, {"widgetsToggleBox", widgetsToggleBox}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        for (const char* name :
             {"fullRedraw", "moveDialog", "caretChange", "widgetsFullRedraw", "widgetsToggleBox"})
            if (auto r = bench::ratio(times, name, "memcpyScreen"))
                std::printf("%s: %.4f ms per frame = %.2fx copying one screen\n", name,
                            *bench::median(times, name) * 1000.0, *r);
    });
}
