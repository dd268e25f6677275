#pragma once
// The GUI test kit: the generated GUI data (tools/gui_data.h) in a temporary
// folder on the search path, with the image format and font managers over
// it; drawing targets in memory and a draw context that records what the
// text code asks it to draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvane/display/draw_context.h"
#include "morvane/file/file_manager.h"
#include "morvane/font/font_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/style/style_manager.h"
#include "support/temp_folder.h"
#include "tools/gui_data.h"

namespace gui_test {

// A fully opaque colour from its red, green and blue.
inline Color rgb(uint8_t r, uint8_t g, uint8_t b) { return Color{b, g, r, 255}; }

// The generated data, written once per test program into its own
// temporary folder (removed at exit).
inline const TempFolder& dataFolder() {
    static const TempFolder folder;
    static const bool written = (gui_data::writeFiles(folder.path()), true);
    (void)written;
    return folder;
}

// The generated data on the search path, the image format manager created
// over it and a font manager of the fixture's own in place of the
// program's, so that every test cuts its fonts afresh. Fixtures derive
// from it; styles made by a test must go before the fixture does.
class GuiDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        fileManagerWasCreated_ = fileManager.isCreated();
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(dataFolder().path().c_str()));
        formatsWereCreated_ = imageFormatManager.isCreated();
        if (!formatsWereCreated_) {
            ASSERT_TRUE(createManager(imageFormatManager));
        }
        savedFonts_ = fontManager;
        fontManager = &fonts_;
    }
    void TearDown() override {
        fontManager = savedFonts_;
        imageFormatManager.cache().clear();
        imageFormatManager.setCreated(formatsWereCreated_);
        fileManager.setSearchPath(String());
        fileManager.setCreated(fileManagerWasCreated_);
    }

    // The generated style; the caller's reference.
    static RefPtr<DefaultStyle> generatedStyle(const char* file = gui_data::styleFile) {
        return RefPtr<DefaultStyle>(DefaultStyle::create(file));
    }

    FontManager fonts_;

private:
    FontManager* savedFonts_ = nullptr;
    bool fileManagerWasCreated_ = false;
    bool formatsWereCreated_ = false;
};

// An Image32 filled with one colour, and a context over all of it.
struct Canvas {
    Canvas(int32_t w, int32_t h, const Color& fill) : image(Image32::create(w, h)) {
        PixelAccess access(image.get());
        image->rect(Rect{0, 0, w, h}, fill, true, nullptr);
        RectList all;
        all.add(Rect{0, 0, w, h});
        dc = DrawContext(image.get(), all, Point{0, 0});
    }
    Color at(int32_t x, int32_t y) const { return image->pixelAt(Point{x, y}); }

    RefPtr<Image32> image;
    DrawContext dc;
};

// Pixels of two images of the same size that differ, with the first few
// positions for the failure message.
inline int32_t differences(Image* a, Image* b, std::string* where = nullptr) {
    int32_t count = 0;
    for (int32_t y = 0; y < a->height(); ++y)
        for (int32_t x = 0; x < a->width(); ++x)
            if (a->pixelAt(Point{x, y}) != b->pixelAt(Point{x, y})) {
                if (where && count < 5) *where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
                ++count;
            }
    return count;
}

// The frame painters' model: the parts of a frame on (0, 0, 10, 10) and
// the style colour of each, the interior apart.
struct Area {
    Rect rect;  // on a frame at (0, 0, 10, 10)
    Vec3 Style::*color;
};

struct PainterCase {
    const char* name;
    void (Style::*paint)(DrawContext&, const Rect&, bool);
    std::vector<Area> interior;
    std::vector<Area> strips;
};

inline std::vector<PainterCase> painterCases() {
    return {
        {"drawField",
         &Style::drawField,
         {{Rect{2, 2, 8, 8}, &Style::windowFill}},
         {{Rect{0, 0, 1, 9}, &Style::panelShadow},
          {Rect{1, 0, 9, 1}, &Style::panelShadow},
          {Rect{1, 1, 2, 8}, &Style::panelDkShadow},
          {Rect{2, 1, 8, 2}, &Style::panelDkShadow},
          {Rect{9, 0, 10, 10}, &Style::panelLight},
          {Rect{0, 9, 9, 10}, &Style::panelLight},
          {Rect{8, 1, 9, 9}, &Style::panelFace},
          {Rect{1, 8, 8, 9}, &Style::panelFace}}},
        {"drawDivider",
         &Style::drawDivider,
         {{Rect{2, 2, 8, 8}, &Style::panelFace}},
         {{Rect{0, 0, 1, 9}, &Style::panelShadow},
          {Rect{1, 0, 9, 1}, &Style::panelShadow},
          {Rect{1, 1, 2, 8}, &Style::panelLight},
          {Rect{2, 1, 8, 2}, &Style::panelLight},
          {Rect{9, 0, 10, 10}, &Style::panelLight},
          {Rect{0, 9, 9, 10}, &Style::panelLight},
          {Rect{8, 1, 9, 9}, &Style::panelShadow},
          {Rect{1, 8, 8, 9}, &Style::panelShadow}}},
        {"drawPanel",
         &Style::drawPanel,
         {{Rect{2, 2, 8, 8}, &Style::panelFace}},
         {{Rect{0, 0, 1, 9}, &Style::panelFace},
          {Rect{1, 0, 9, 1}, &Style::panelFace},
          {Rect{1, 1, 2, 8}, &Style::panelLight},
          {Rect{2, 1, 8, 2}, &Style::panelLight},
          {Rect{9, 0, 10, 10}, &Style::panelDkShadow},
          {Rect{0, 9, 9, 10}, &Style::panelDkShadow},
          {Rect{8, 1, 9, 9}, &Style::panelShadow},
          {Rect{1, 8, 8, 9}, &Style::panelShadow}}},
        {"drawButtonUp",
         &Style::drawButtonUp,
         {{Rect{1, 1, 8, 8}, &Style::panelFace}},
         {{Rect{0, 0, 1, 9}, &Style::panelLight},
          {Rect{1, 0, 9, 1}, &Style::panelLight},
          {Rect{9, 0, 10, 10}, &Style::panelDkShadow},
          {Rect{0, 9, 9, 10}, &Style::panelDkShadow},
          {Rect{8, 1, 9, 9}, &Style::panelShadow},
          {Rect{1, 8, 8, 9}, &Style::panelShadow}}},
        {"drawButtonDown",
         &Style::drawButtonDown,
         {{Rect{1, 1, 9, 9}, &Style::panelFace}},
         {{Rect{0, 0, 10, 1}, &Style::panelDkShadow},
          {Rect{0, 9, 10, 10}, &Style::panelDkShadow},
          {Rect{0, 1, 1, 9}, &Style::panelDkShadow},
          {Rect{9, 1, 10, 9}, &Style::panelDkShadow}}},
    };
}

// A frame drawn as the model says, with plain fills, at the rectangle's
// corner (the model's parts are those of a 10 x 10 frame, so larger frames
// scale them: strips stay one pixel, the interior takes the rest).
inline void paintFrameModel(DrawContext& dc, Style& style, const PainterCase& c, const Rect& r, bool fill) {
    // Parts of a 10 x 10 frame map to r by moving coordinates 0..2 to the
    // left/top edges and 8..10 to the right/bottom ones.
    auto mapX = [&](int32_t v) { return v <= 2 ? r.left + v : r.right - (10 - v); };
    auto mapY = [&](int32_t v) { return v <= 2 ? r.top + v : r.bottom - (10 - v); };
    auto paint = [&](const std::vector<Area>& areas) {
        for (const Area& a : areas)
            dc.rect(Rect{mapX(a.rect.left), mapY(a.rect.top), mapX(a.rect.right), mapY(a.rect.bottom)},
                    guiColor(style.*a.color), true, nullptr);
    };
    if (fill) paint(c.interior);
    paint(c.strips);
}

// A context that draws nothing and records each text and image request,
// with the font colour in effect (as bytes).
class RecordingContext : public DrawContext {
public:
    struct Glyph {
        Point at;
        std::string text;
        Color color;
        Vec3 tint;
    };
    struct Picture {
        Point at;
        Size size;
    };

    void drawText(const Point& at, Font* font, const String& text, const Rect*) override {
        glyphs.push_back(
            Glyph{at, std::string(text.c_str(), text.length()), guiColor(font->getColor()), font->getColor()});
    }
    void copyFrom(Image* source, const Point& at, const Rect*, const Rect*) override {
        pictures.push_back(Picture{at, source->size()});
    }

    // The characters drawn, in order.
    std::string text() const {
        std::string s;
        for (const Glyph& g : glyphs) s += g.text;
        return s;
    }

    std::vector<Glyph> glyphs;
    std::vector<Picture> pictures;
};

}  // namespace gui_test
