// The colour model (conversions, bar scale) against worked values, and the
// picker: its six layouts drawn into the memory display and sampled, drags
// and their events, setColor and setMode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/gui/wcolor_picker.h"

namespace color_picker_test {

void expectNear(const Vec3& got, const Vec3& want, float eps = 1e-6f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

TEST(ColorModel, Conversions) {
    struct Case {
        Vec3 rgb;
        Vec3 hsv;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 1}},
        {{0, 1, 0}, {1.0f / 3.0f, 1, 1}},
        {{0, 0, 1}, {2.0f / 3.0f, 1, 1}},
        {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
        {{0, 0, 0}, {0, 0, 0}},
        {{1, 0, 1}, {5.0f / 6.0f, 1, 1}},  // a negative sector wraps
        {{0, 1, 1}, {0.5f, 1, 1}},
        {{1, 0.5f, 0}, {30.0f / 360.0f, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rgb.x) + "," + std::to_string(c.rgb.y) + "," + std::to_string(c.rgb.z));
        expectNear(rgbToHsv(c.rgb), c.hsv);
        expectNear(hsvToRgb(c.hsv), c.rgb);
    }
    // A full turn is 0; a negative hue gives black; no saturation gives grey.
    for (float s : {0.3f, 1.0f})
        for (float v : {0.25f, 1.0f}) {
            const Vec3 a = hsvToRgb(Vec3{1, s, v}), b = hsvToRgb(Vec3{0, s, v});
            EXPECT_EQ(a, b);
        }
    EXPECT_EQ(hsvToRgb(Vec3{-0.1f, 1, 1}), (Vec3{0, 0, 0}));
    EXPECT_EQ(hsvToRgb(Vec3{0.7f, 0, 0.4f}), (Vec3{0.4f, 0.4f, 0.4f}));
    expectNear(hsvToRgb(Vec3{0.5f, 1, 1}), Vec3{0, 1, 1});
    // Channels at the float's edge give numbers, never NaN (and never hang).
    const Vec3 edge = rgbToHsv(Vec3{3e38f, -3e38f, 1});
    EXPECT_FALSE(std::isnan(edge.x) || std::isnan(edge.y) || std::isnan(edge.z));
}

TEST(ColorModel, BarScale) {
    struct Case {
        float value;
        bool overBright;
        float bar;
    };
    const Case cases[] = {{1, false, 0},     {0, false, 1},    {0.25f, false, 0.75f}, {2.5f, true, 0},
                          {1, true, 0.25f},  {0, true, 1},     {0.5f, true, 0.625f},  {1.75f, true, 0.125f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.overBright ? " over-bright" : ""));
        EXPECT_NEAR(valueToBar(c.value, c.overBright), c.bar, 1e-6f);
        EXPECT_NEAR(barToValue(c.bar, c.overBright), c.value, 1e-5f);
    }
}

class ColorPickerTest : public gui_test::WidgetTest {
protected:
    ColorPickerTest() { displaySize = Size{320, 280}; }

    WColorPicker* make(int32_t mode, const Vec3& color, bool overBright = false, bool showBar = true) {
        return new WColorPicker(manager, Point{10, 8}, color, recorder.callback(), mode, overBright, showBar);
    }
    // A screen pixel's colour as a word without alpha.
    uint32_t pixel(int32_t x, int32_t y) const { return display->image()->pixelAt(Point{x, y}).word() & 0xFFFFFF; }
    static uint32_t word(const Vec3& c) { return guiColor(c).word() & 0xFFFFFF; }
    std::vector<Vec3> colors() const {
        std::vector<Vec3> out;
        for (const ColorChangedEvent* e : recorder.of<ColorChangedEvent>()) out.push_back(e->color());
        return out;
    }
};

TEST_F(ColorPickerTest, LayoutsDrawTheirFieldAndBar) {
    // For each mode, the field pixel (i, j) and bar row r as the layout table
    // gives them from the marks of the colour.
    const Vec3 color{0.8f, 0.3f, 0.55f};
    for (int32_t mode = 0; mode < 6; ++mode) {
        SCOPED_TRACE(mode);
        WColorPicker* p = make(mode, color);
        EXPECT_EQ(p->rect(), (Rect{10, 8, 305, 272}));
        redrawAll();
        const float v = barToValue(float(p->barPos()) / 260.0f, false);
        const Vec3 picked = p->currentColor();
        for (int32_t j : {0, 1, 77, 130, 259})
            for (int32_t i : {0, 3, 129, 200, 259}) {
                if (std::abs(i - p->cursorX()) <= 7 && std::abs(j - p->cursorY()) <= 7) continue;  // the mark
                const float x = float(i) / 260.0f, y = float(j) / 260.0f;
                Vec3 want;
                switch (mode) {
                    case 0: want = Vec3{v, x, y}; break;
                    case 1: want = Vec3{y, v, x}; break;
                    case 2: want = Vec3{x, y, v}; break;
                    case 3: want = hsvToRgb(Vec3{v, x, y}); break;
                    case 4: want = hsvToRgb(Vec3{x, v, y}); break;
                    default: want = hsvToRgb(Vec3{x, y, v}); break;
                }
                ASSERT_EQ(pixel(10 + 2 + i, 8 + 2 + j), word(want)) << i << "," << j;
            }
        for (int32_t r : {0, 50, 200, 259}) {
            if (std::abs(r - p->barPos()) <= 6) continue;  // the notch's rows
            const float rv = barToValue(float(r) / 260.0f, false);
            Vec3 want = picked;
            if (mode <= 2) {
                (mode == 0 ? want.x : mode == 1 ? want.y : want.z) = rv;
            } else {
                Vec3 hsv = rgbToHsv(picked);
                (mode == 3 ? hsv.x : mode == 4 ? hsv.y : hsv.z) = rv;
                want = hsvToRgb(hsv);
            }
            for (int32_t x : {273, 292}) ASSERT_EQ(pixel(10 + x, 8 + 2 + r), word(want)) << r;
        }
        // The panel face around the field and bar.
        EXPECT_EQ(pixel(10 + 267, 8 + (p->barPos() > 130 ? 20 : 240)), word(style->panelFace));
        delete p;
    }
    // Mode 3: the top row black, the bottom row at full value.
    WColorPicker* p = make(3, Vec3{1, 0, 0});
    redrawAll();
    EXPECT_EQ(pixel(12 + 100, 10), 0u);
    EXPECT_EQ(pixel(12 + 200, 10 + 259), word(hsvToRgb(Vec3{0, 200.0f / 260.0f, 259.0f / 260.0f})));
    delete p;
}

TEST_F(ColorPickerTest, MarksOfAColourAndTheBarEnds) {
    struct Case {
        int32_t mode;
        bool overBright;
        Vec3 color;
        int32_t x, y, bar;
    };
    const Case cases[] = {
        {5, false, {1, 0, 0}, 0, 260, 0},           // hue 0, saturation 1, value 1 at the top
        {5, true, {1, 0, 0}, 0, 260, 65},           // over-bright: value 1 a quarter down
        {5, true, {2.5f, 0, 0}, 0, 260, 0},
        {5, false, {0, 0, 0}, 0, 0, 260},           // black: value 0 at the bottom
        {0, false, {0.5f, 0.25f, 1}, 65, 260, 130},
        {3, false, {0, 1, 0}, 260, 260, 173},       // hue 1/3: two thirds up the bar
        {5, false, {9, -3, 0.5f}, 247, 260, 0},     // far outside: marks clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        WColorPicker* p = make(c.mode, c.color, c.overBright);
        EXPECT_EQ(p->currentColor(), c.color);
        EXPECT_EQ(p->cursorX(), c.x);
        EXPECT_EQ(p->cursorY(), c.y);
        EXPECT_EQ(p->barPos(), c.bar);
        delete p;
    }
    // The top of the bar in mode 5 is value 1, or 2.5 over-bright; the bottom 0.
    for (bool over : {false, true}) {
        WColorPicker* p = make(5, Vec3{0, 0, 0}, over);
        press(12 + 275, 10);
        release(12 + 275, 10);
        EXPECT_FLOAT_EQ(p->currentColor().x, over ? 2.5f : 1.0f);
        press(12 + 275, 10);
        move(12 + 275, 10 + 400);
        release(12 + 275, 10 + 400);
        EXPECT_FLOAT_EQ(p->currentColor().x, 0.0f);
        delete p;
    }
}

TEST_F(ColorPickerTest, DragsAreClampedAndPostEveryStep) {
    WColorPicker* p = make(5, Vec3{1, 1, 1});
    press(12 + 100, 10 + 50);
    EXPECT_EQ(p->dragMode(), WColorPicker::dragField);
    EXPECT_TRUE(p->fieldTimer().isArmed());
    EXPECT_EQ(p->fieldTimer().interval, 100);
    EXPECT_EQ(p->cursorX(), 100);
    EXPECT_EQ(p->cursorY(), 50);
    move(-40, 10 + 50);
    move(12 + 400, 500);
    EXPECT_EQ(p->cursorX(), 260);
    EXPECT_EQ(p->cursorY(), 260);
    release(12 + 400, 500);
    EXPECT_EQ(p->dragMode(), WColorPicker::dragNone);
    EXPECT_FALSE(p->fieldTimer().isArmed());
    EXPECT_EQ(p->fieldTimer().nextDue, 0);
    flush();
    const std::vector<Vec3> got = colors();
    ASSERT_EQ(got.size(), 3u) << "two moves and the release";
    EXPECT_EQ(got[0], hsvToRgb(Vec3{0, 50.0f / 260.0f, 1}));
    EXPECT_EQ(got[2], p->currentColor());
    EXPECT_EQ(recorder.of<ColorChangedEvent>()[0]->window, p);

    // The bar: a drag above it stops at the top.
    recorder.clear();
    press(12 + 280, 10 + 100);
    EXPECT_EQ(p->dragMode(), WColorPicker::dragBar);
    EXPECT_TRUE(p->barTimer().isArmed());
    move(12 + 280, -30);
    EXPECT_EQ(p->barPos(), 0);
    release(12 + 280, -30);
    flush();
    EXPECT_EQ(recorder.of<ColorChangedEvent>().size(), 2u);

    // Outside both: no drag, and the moves after it are not the picker's.
    recorder.clear();
    EXPECT_TRUE(p->onMousePress(Point{266, 100}, 1, 0)) << "consumed all the same";
    EXPECT_EQ(p->dragMode(), WColorPicker::dragNone);
    EXPECT_FALSE(p->onMouseMove(Point{100, 100}, 0));
    EXPECT_FALSE(p->onMouseMove(Point{280, 100}, 0));
    EXPECT_TRUE(p->onMousePress(Point{100, 100}, 2, 0)) << "a right press starts nothing";
    EXPECT_EQ(p->dragMode(), WColorPicker::dragNone);
    flush();
    EXPECT_TRUE(recorder.events.empty());
    delete p;
}

TEST_F(ColorPickerTest, TheDragTimerRedraws) {
    WColorPicker* p = make(5, Vec3{1, 1, 1});
    redrawAll();
    takeDirty();
    press(12 + 100, 10 + 50);
    takeDirty();
    gui_test::clockMs() += 150;
    timeManager.processEvents();
    flush();
    EXPECT_TRUE(takeDirty()) << "the timer invalidates while the drag lasts";
    release(12 + 100, 10 + 50);
    takeDirty();
    gui_test::clockMs() += 150;
    timeManager.processEvents();
    flush();
    EXPECT_FALSE(takeDirty());
    delete p;
}

TEST_F(ColorPickerTest, SetColorAndSetMode) {
    WColorPicker* p = make(5, Vec3{0.2f, 0.4f, 0.6f});
    redrawAll();
    takeDirty();
    // Drawing took the colour from the marks; that is the current colour.
    p->setColor(p->currentColor());
    EXPECT_FALSE(takeDirty()) << "the same colour changes nothing";
    p->setColor(Vec3{0, 0, 1});
    EXPECT_TRUE(takeDirty());
    EXPECT_EQ(p->cursorX(), 173);  // hue 2/3
    p->setMode(0);
    EXPECT_EQ(p->currentColor(), (Vec3{0, 0, 1})) << "the colour stays";
    EXPECT_EQ(p->cursorX(), 0);
    EXPECT_EQ(p->cursorY(), 260);
    EXPECT_EQ(p->barPos(), 260);
    EXPECT_TRUE(takeDirty());
    p->setMode(0);
    EXPECT_FALSE(takeDirty());
    flush();
    EXPECT_TRUE(recorder.events.empty()) << "neither posts";
    delete p;
}

}  // namespace color_picker_test
