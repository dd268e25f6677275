// The text formatter on a generated help page of about 40 KB of marked-up
// text (paragraphs, colour and justification tags, hot keys, tabs, icons)
// at a wrap width of 600, in the console font of the generated GUI data:
// - layout: clearing and laying the whole page out, beside the font
//   measuring the same characters as plain text;
// - one 600-pixel screen drawn with drawScrolled, beside the same visible
//   lines drawn as plain text, one drawText call per line.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/file_manager.h"
#include "morvane/font/font_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/text_format.h"
#include "morvane/image/image_32.h"
#include "tools/gui_data.h"

namespace bench_text_format {

constexpr int32_t kScreen = 600;

// Records the glyphs the formatter draws, to build the plain baseline.
class Recorder : public DrawContext {
public:
    struct Line {
        Point at;
        Vec3 color;
        std::string text;
    };
    void drawText(const Point& at, Font* font, const String& text, const Rect*) override {
        if (lines.empty() || lines.back().at.y != at.y) lines.push_back(Line{at, font->getColor(), std::string()});
        lines.back().text.append(text.c_str(), text.length());
    }
    void copyFrom(Image*, const Point&, const Rect*, const Rect*) override {}
    std::vector<Line> lines;
};

struct Page {
    Page() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zem-bench-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) folder = made;
        gui_data::writeFiles(folder);
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(folder.c_str()));
        createManager(imageFormatManager);
        font = fontManager->createFont("font_console", gui_data::font("font_console").file);
        int32_t paragraphs = 1;
        while ((text = gui_data::helpText(paragraphs, false)).size() < 40000) ++paragraphs;
        textWithIcons = gui_data::helpText(paragraphs, true);
        format.setFont(font);
        format.wrapWidth = 600;
        format.addText(text.c_str(), uint32_t(text.size()));
        scroll = format.totalHeight / 2;
        screen = Image32::create(800, kScreen);
        RectList clip;
        clip.add(Rect{0, 0, 600, kScreen});
        context = new DrawContext(screen, clip, Point{0, 0});
        // The plain text: every glyph the formatter places, and the visible
        // lines of the screen as they are drawn.
        Recorder all;
        format.drawScrolled(all, Point{0, 0}, 0, 1 << 30);
        for (const Recorder::Line& l : all.lines) plain += l.text;
        format.drawScrolled(visible, Point{0, 0}, scroll, kScreen);
    }
    ~Page() {
        delete context;
        screen->release();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::string folder;
    std::string text;
    // The same page with an icon in each paragraph's table.
    std::string textWithIcons;
    std::string plain;
    Font* font = nullptr;
    TextFormat format;
    int32_t scroll = 0;
    Image32* screen = nullptr;
    DrawContext* context = nullptr;
    Recorder visible;
};

Page& page() {
    static Page p;
    return p;
}

void layout(benchmark::State& state) {
    Page& p = page();
    TextFormat f;
    f.setFont(p.font);
    f.wrapWidth = 600;
    for (auto _ : state) {
        f.clear();
        f.addText(p.text.c_str(), uint32_t(p.text.size()));
        benchmark::DoNotOptimize(f.totalHeight);
    }
    state.counters["bytes"] = double(p.text.size());
    state.counters["lines"] = double(f.lines.size());
}

// Each image tag loads its picture file on every measure, as specified.
void layoutWithIcons(benchmark::State& state) {
    Page& p = page();
    TextFormat f;
    f.setFont(p.font);
    f.wrapWidth = 600;
    for (auto _ : state) {
        f.clear();
        f.addText(p.textWithIcons.c_str(), uint32_t(p.textWithIcons.size()));
        benchmark::DoNotOptimize(f.totalHeight);
    }
}

void measurePlain(benchmark::State& state) {
    Page& p = page();
    const String plain(p.plain.c_str(), uint32_t(p.plain.size()));
    for (auto _ : state) {
        Size size;
        p.font->textSize(&size, plain);
        benchmark::DoNotOptimize(size);
    }
    state.counters["glyphs"] = double(p.plain.size());
}

void drawScrolled(benchmark::State& state) {
    Page& p = page();
    for (auto _ : state) {
        p.format.drawScrolled(*p.context, Point{0, 0}, p.scroll, kScreen);
        benchmark::ClobberMemory();
    }
    state.counters["lines"] = double(p.visible.lines.size());
}

void drawPlain(benchmark::State& state) {
    Page& p = page();
    std::vector<String> texts;
    for (const Recorder::Line& l : p.visible.lines) texts.emplace_back(l.text.c_str(), uint32_t(l.text.size()));
    for (auto _ : state) {
        for (size_t i = 0; i < texts.size(); ++i) {
            p.font->setColor(p.visible.lines[i].color);
            p.context->drawText(p.visible.lines[i].at, p.font, texts[i], nullptr);
        }
        benchmark::ClobberMemory();
    }
}

}  // namespace bench_text_format

ZEM_BENCH_PROGRAM(text_format)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"layout", layout},
                                                {"layoutWithIcons", layoutWithIcons},
                                                {"measurePlain", measurePlain},
                                                {"drawScrolled", drawScrolled},
                                                {"drawPlain", drawPlain}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        if (auto r = bench::ratio(times, "layout", "measurePlain"))
            std::printf("layout of %zu bytes: %.3f ms = %.1fx the font measuring the same glyphs\n",
                        page().text.size(), *bench::median(times, "layout") * 1000.0, *r);
        if (auto r = bench::ratio(times, "layoutWithIcons", "measurePlain"))
            std::printf("the same with an icon per paragraph: %.3f ms = %.1fx\n",
                        *bench::median(times, "layoutWithIcons") * 1000.0, *r);
        if (auto r = bench::ratio(times, "drawScrolled", "drawPlain"))
            std::printf("one %d-pixel screen: %.3f ms = %.2fx drawing the same lines as plain text\n", kScreen,
                        *bench::median(times, "drawScrolled") * 1000.0, *r);
    });
}
