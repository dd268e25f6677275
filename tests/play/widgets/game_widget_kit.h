#pragma once
// Game widget tests: the GUI widget kit over an 800 x 600 memory display,
// with the game's own artwork (button faces and overlays, digit strips, the
// message box background, the game cursors and "gui/cursors.cfg") added to
// the kit's generated data, small text tables of the test's own, and the
// module's process-wide state reset around each test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "tests/play/app/play_gui_kit.h"
#include "morvane/gui/gui_image.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"
#include "support/warning_capture.h"
#include "tools/gui_data.h"

namespace game_widget_test {

// The artwork of the game's widgets, as the demo data set paints it.
inline bool isGameWidgetArt(const std::string& file) {
    return file.rfind("gui/btn/big/", 0) == 0 || file.rfind("gui/btn/med/", 0) == 0 ||
           file.rfind("gui/btn/small/", 0) == 0 || file.rfind("gui/font/spin_", 0) == 0 ||
           file == "gui/back/error.zar" || file == "gui/back/error_tall.zar";
}

using gui_data::writeArtwork;

// Adds the game widgets' art to the kit's data folder, once per program.
inline void writeGameArt() {
    static const bool written = [] {
        const std::string folder = gui_test::dataFolder().path();
        for (const gui_data::Artwork& a : gui_data::programArtwork())
            if (isGameWidgetArt(a.file)) writeArtwork(folder, a);
        for (const gui_data::Artwork& a : gui_data::cursorArtwork()) writeArtwork(folder, a);
        tool_files::writeFile(folder + "/" + gui_data::cursorFile, gui_data::cursorText());
        return true;
    }();
    (void)written;
}

// The picture of a generated file by its lookup name, as the cache gives it.
inline RefPtr<ImageZAR> art(const char* name) { return cachedGuiImage(String(name)); }

class GameWidgetTest : public gui_test::PlayWidgetTest {
protected:
    GameWidgetTest() { displaySize = Size{800, 600}; }
    void SetUp() override {
        writeGameArt();
        gui_test::PlayWidgetTest::SetUp();
        resetGameWidgetState();
        // An opaque floor under the widgets, so that every redraw starts
        // from the same pixels.
        floor = new gui_test::LogWindow(manager, Rect{0, 0, displaySize.width, displaySize.height}, nullptr, "floor");
        floor->setColor(Vec3{0.125f, 0.125f, 0.125f});
        savedGui_ = language.guiText;
        savedHelp_ = language.helpText;
        language.guiText.clear();
        language.helpText.clear();
    }
    void TearDown() override {
        language.guiText = savedGui_;
        language.helpText = savedHelp_;
        resetGameWidgetState();
        gui_test::PlayWidgetTest::TearDown();
    }

    // Parses a table text of the test's own into the table.
    static void table(Dictionary& d, const char* text) { ASSERT_TRUE(d.parse(String(text), "test table")); }

    Color pixel(int32_t x, int32_t y) const { return display->image()->pixelAt(Point{x, y}); }
    // The screen from (x, y) compared with a picture of the same area; the
    // number of pixels that differ.
    int32_t differsFrom(Image32* expected, int32_t x, int32_t y, std::string* where = nullptr) const {
        int32_t count = 0;
        for (int32_t j = 0; j < expected->height(); ++j)
            for (int32_t i = 0; i < expected->width(); ++i) {
                const Color e = expected->pixelAt(Point{i, j}), s = pixel(x + i, y + j);
                if (e.r == s.r && e.g == s.g && e.b == s.b) continue;
                if (where && count == 0) *where = "(" + std::to_string(i) + ", " + std::to_string(j) + ")";
                ++count;
            }
        return count;
    }

    // A copy of the screen's area.
    std::unique_ptr<gui_test::Canvas> grab(const Rect& r) const {
        auto c = std::make_unique<gui_test::Canvas>(r.width(), r.height(), Color{0, 0, 0, 255});
        c->dc.copyFrom(display->image(), Point{-r.left, -r.top}, nullptr, nullptr);
        return c;
    }

    gui_test::LogWindow* floor = nullptr;
    Dictionary savedGui_;
    Dictionary savedHelp_;
};

}  // namespace game_widget_test
