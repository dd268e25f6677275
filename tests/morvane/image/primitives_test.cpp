// The drawing primitives against small golden pictures ('#' painted), and
// text drawing handed to the font.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "morvane/font/font.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_32.h"

namespace {

using AsciiPicture = std::vector<std::string>;

// Painted pixels of a picture drawn in white on black.
AsciiPicture pictureOf(Image* image) {
    AsciiPicture p;
    for (int32_t y = 0; y < image->height(); ++y) {
        std::string row;
        for (int32_t x = 0; x < image->width(); ++x) {
            const Color c = image->pixelAt(Point{x, y});
            row += c.r || c.g || c.b ? '#' : '.';
        }
        p.push_back(row);
    }
    return p;
}

struct Golden {
    const char* name;
    Size size;
    std::function<void(Image*)> draw;
    AsciiPicture want;
};

TEST(PrimitivesGolden, Shapes) {
    const Golden cases[] = {
        {"ellipse outline",
         {10, 10},
         [](Image* i) { i->ellipse(Rect{0, 0, 10, 10}, Color::white, false, nullptr); },
         {"...####...", "..#....#..", ".#......#.", "#........#", "#........#", "#........#", "#........#",
          ".#......#.", "..#....#..", "...####..."}},
        // Odd sizes: the single middle pixels of each side are plotted apart.
        {"ellipse outline, odd",
         {11, 8},
         [](Image* i) { i->ellipse(Rect{1, 1, 10, 8}, Color::white, false, nullptr); },
         {"...........", "...#####...", "..#.....#..", ".#.......#.", ".#.......#.", ".#.......#.", "..#.....#..",
          "...#####..."}},
        // Filled rows are horizontal lines, which leave out their far end.
        {"ellipse filled, odd",
         {11, 8},
         [](Image* i) { i->ellipse(Rect{1, 1, 10, 8}, Color::white, true, nullptr); },
         {"...........", "...####....", "..######...", ".########..", ".#########.", ".########..", "..######...",
          "...####...."}},
        // The straight edges stop one short of the corners (9, 0), (0, 5), ...
        {"round rectangle outline",
         {14, 9},
         [](Image* i) { i->roundRect(Rect{0, 0, 14, 9}, Size{4, 3}, Color::white, false, nullptr, false); },
         {"..#######.##..", ".#..........#.", "#............#", "#............#", "#............#",
          "..............", "#............#", ".#..........#.", "..#######.##.."}},
        {"round rectangle corners only",
         {14, 9},
         [](Image* i) { i->roundRect(Rect{0, 0, 14, 9}, Size{4, 3}, Color::white, false, nullptr, true); },
         {"..##......##..", ".#..........#.", "#............#", "..............", "..............",
          "..............", "#............#", ".#..........#.", "..##......##.."}},
        {"round rectangle filled",
         {14, 9},
         [](Image* i) { i->roundRect(Rect{0, 0, 14, 9}, Size{4, 3}, Color::white, true, nullptr, false); },
         {"..#########...", ".###########..", "#############.", "##############", "##############",
          "##############", "#############.", ".###########..", "..#########..."}},
        // Sloped lines: x-major, y-major backwards, and a short one.
        {"lines",
         {12, 8},
         [](Image* i) {
             i->line(Point{0, 0}, Point{11, 4}, Color::white, nullptr);
             i->line(Point{0, 7}, Point{3, 0}, Color::white, nullptr);
             i->line(Point{11, 7}, Point{6, 5}, Color::white, nullptr);
         },
         {"####........", "..#.###.....", "..#....###..", ".#........##", ".#..........", ".#....####..",
          "#.........##", "#..........."}},
        {"rectangles",
         {8, 6},
         [](Image* i) {
             i->rect(Rect{1, 1, 7, 5}, Color::white, false, nullptr);
             i->rect(Rect{3, 2, 5, 4}, Color::white, true, nullptr);
         },
         {"........", ".######.", ".#.##.#.", ".#.##.#.", ".######.", "........"}},
        // Clipped to a band, every primitive keeps to it.
        {"clipped ellipse and line",
         {10, 10},
         [](Image* i) {
             const Rect clip{0, 2, 10, 5};
             i->ellipse(Rect{0, 0, 10, 10}, Color::white, false, &clip);
             i->line(Point{0, 9}, Point{9, 0}, Color::white, &clip);
         },
         {"..........", "..........", ".#.....##.", "#.....#..#", "#....#...#", "..........", "..........",
          "..........", "..........", ".........."}},
    };
    for (const Golden& g : cases) {
        // The same picture on the working 32-bit kind and on a 16-bit one.
        RefPtr<Image> a(Image32::create(g.size));
        RefPtr<Image> b(Image16::create(PixelFormat::format565(), g.size));
        for (Image* image : {a.get(), b.get()}) {
            g.draw(image);
            EXPECT_EQ(pictureOf(image), g.want) << g.name << ", " << int(image->format().bitsPerPixel) << " bits";
        }
    }
}

// A font that records what it is asked to draw and paints one column per
// character at the pen.
class RecordingFont : public Font {
public:
    int32_t drawText(Image* target, const Point& position, const String& text, const Rect* clip) override {
        ++calls;
        lastTarget = target;
        lastPosition = position;
        lastText = text.c_str();
        lastClip = clip;
        for (uint32_t i = 0; i < text.length(); ++i)
            target->rect(Rect{position.x + int32_t(i) * 2, position.y, position.x + int32_t(i) * 2 + 1, position.y + 3},
                         Color::white, true, clip);
        return position.x + int32_t(text.length()) * 2;
    }
    // The rest of the font interface, which drawing text through an image does not use.
    Image* sheet() const override { return nullptr; }
    int32_t height() const override { return 3; }
    Size* charSize(Size* out, char) const override {
        *out = Size{2, 3};
        return out;
    }
    Size* textSize(Size* out, const String& text) const override {
        *out = Size{int32_t(text.length()) * 2, 3};
        return out;
    }
    int32_t drawChar(Image*, const Point& position, char, const Rect*) override { return position.x + 2; }
    void setColor(const Vec3&) override {}
    Vec3 getColor() const override { return Vec3::white; }
    String name() const override { return String("recording"); }
    String fileName() const override { return String(); }
    int calls = 0;
    Image* lastTarget = nullptr;
    Point lastPosition;
    std::string lastText;
    const Rect* lastClip = nullptr;
};

TEST(PrimitivesGolden, TextGoesThroughTheFont) {
    RefPtr<Image32> image(Image32::create(8, 4));
    RefPtr<RecordingFont> font(new RecordingFont());
    EXPECT_EQ(font->className(), String("Font"));
    const Rect clip{0, 0, 5, 2};
    EXPECT_EQ(image->drawText(Point{1, 0}, font.get(), String("abcd"), &clip), image.get());
    EXPECT_EQ(font->calls, 1);
    EXPECT_EQ(font->lastTarget, image.get());
    EXPECT_EQ(font->lastPosition, (Point{1, 0}));
    EXPECT_EQ(font->lastText, "abcd");
    EXPECT_EQ(font->lastClip, &clip);
    EXPECT_EQ(pictureOf(image.get()), (AsciiPicture{".#.#....", ".#.#....", "........", "........"}));
    // The image takes no lock of its own around the font's work.
    EXPECT_EQ(image->lockCount(), 0);
    // Without a font nothing happens.
    EXPECT_EQ(image->drawText(Point{0, 0}, nullptr, String("x"), nullptr), image.get());
}

}  // namespace
