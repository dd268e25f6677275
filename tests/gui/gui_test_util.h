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

// A context that draws nothing and records each text and image request,
// with the font colour in effect (as bytes).
class RecordingContext : public DrawContext {
public:
    struct Glyph {
        Point at;
        std::string text;
        Color color;
    };
    struct Picture {
        Point at;
        Size size;
    };

    void drawText(const Point& at, Font* font, const String& text, const Rect*) override {
        glyphs.push_back(Glyph{at, std::string(text.c_str(), text.length()), guiColor(font->getColor())});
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
