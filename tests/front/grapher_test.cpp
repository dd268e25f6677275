// The plot window: the sweep and its generators after Reset, the modes and
// their captions, the functions, the drawing of the axes and of a curve, the
// rectangle bench (drags, "test.txt" and its reader), the close request and
// the resize, and the F12 that shows it on the title screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/front/menu_kit.h"
#include "morvane/event/key_codes.h"
#include "morvane/file/text_stream.h"
#include "morvane/gui/wbutton.h"
#include "support/temp_folder.h"
#include "front/menu_state.h"
#include "front/wgrapher.h"
#include "play/gui/developer_keys.h"

namespace {

using gui_test::stdString;

class GrapherTest : public gui_test::PlayKitTest {
protected:
    void SetUp() override {
        gui_test::PlayKitTest::SetUp();
        // "test.txt" is looked for in the test's own folder.
        fileManager.setSearchPath(String((gui_test::dataFolder().path() + ";" + folder.path()).c_str()));
        WGrapher::resetGaussian();
        host = new WWindow(manager, Rect{0, 0, 600, 500});
    }
    void TearDown() override {
        WGrapher::resetGaussian();
        gui_test::PlayKitTest::TearDown();
    }
    WGrapher* grapher(int32_t w = 400, int32_t h = 300) { return new WGrapher(host, Rect{0, 0, w, h}); }
    static Color at(WGrapher* g, int32_t x, int32_t y) { return g->image()->pixelAt(Point{x, y}); }

    TempFolder folder{"zem-grapher"};
    WWindow* host = nullptr;
};

TEST_F(GrapherTest, ResetRestartsTheGeneratorsAndSpansTheSweepOverTheWidth) {
    WGrapher* g = grapher(400, 300);
    EXPECT_EQ(g->origin(), (Point{200, 150}));
    EXPECT_FLOAT_EQ(g->tStart(), -1.0f);
    EXPECT_FLOAT_EQ(g->tMaximum(), 1.0f);
    EXPECT_FLOAT_EQ(g->tStep(), 0.005f);
    EXPECT_FLOAT_EQ(g->t(), -1.0f);
    EXPECT_EQ(g->xScale(), 200.0f);
    EXPECT_EQ(g->yScale(), -200.0f);

    g->setModes(1, 0, 0);
    EXPECT_FLOAT_EQ(g->source(0.0f), 38 * 0.000030518f);
    EXPECT_EQ(g->random().seed(), 2531011u);
    // Two Resets replay the same points for both generators.
    for (int32_t source : {1, 2}) {
        SCOPED_TRACE(source);
        g->setModes(source, 0, 0);
        std::vector<float> first, second;
        for (int32_t i = 0; i < 200; ++i) first.push_back(g->source(0.5f));
        g->reset();
        for (int32_t i = 0; i < 200; ++i) second.push_back(g->source(0.5f));
        EXPECT_EQ(first, second);
        EXPECT_NE(first[0], first[1]);
        for (float v : first) ASSERT_TRUE(v >= 0.0f && v < 1.0f) << v;
    }
    // An odd width leaves the extra pixel right of the origin.
    WGrapher* odd = grapher(401, 300);
    EXPECT_EQ(odd->origin().x, 200);
    EXPECT_FLOAT_EQ(odd->tMaximum(), 201.0f / 200.0f);
}

TEST_F(GrapherTest, ButtonsCycleTheModesWithTheirCaptionsAndZoomScales) {
    WGrapher* g = grapher();
    struct Case {
        int32_t button;
        int32_t count;
        const char* const* captions;
        int32_t (WGrapher::*mode)() const;
        void (WGrapher::*press)(Event*);
    };
    const Case cases[] = {
        {0, WGrapher::sourceCount, WGrapher::sourceCaptions, &WGrapher::sourceMode, &WGrapher::nextSource},
        {1, WGrapher::functionCount, WGrapher::functionCaptions, &WGrapher::functionMode, &WGrapher::nextFunction},
        {2, WGrapher::plotCount, WGrapher::plotCaptions, &WGrapher::plotMode, &WGrapher::nextPlot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        WButton* b = g->modeButton(c.button);
        EXPECT_EQ(stdString(b->caption()), c.captions[0]);
        for (int32_t i = 1; i <= c.count; ++i) {
            // Through the button's own callback, as a click does.
            ButtonPressEvent press(b, Point{1, 1});
            b->onPress.post(&press);
            gui_test::flushEvents();
            EXPECT_EQ((g->*c.mode)(), i % c.count);
            EXPECT_EQ(stdString(b->caption()), c.captions[i % c.count]);
        }
    }
    EXPECT_EQ(g->modeButton(0)->rect(), (Rect{5, 5, 305, 23}));
    EXPECT_EQ(g->modeButton(2)->rect(), (Rect{5, 45, 305, 63}));
    EXPECT_STREQ(WGrapher::functionCaptions[8], "Pow(T) = T ^ T");
    EXPECT_STREQ(WGrapher::plotCaptions[2], "x = f(t); y = f(1-t)");

    for (int32_t i = 0; i < 3; ++i) g->zoomIn();
    EXPECT_FLOAT_EQ(g->xScale(), 675.0f);
    EXPECT_FLOAT_EQ(g->yScale(), -675.0f);
    EXPECT_FLOAT_EQ(g->tStart(), -200.0f / 675.0f);
    g->zoomOut();
    EXPECT_FLOAT_EQ(g->xScale(), 450.0f);
}

TEST_F(GrapherTest, FunctionsOfTheArgumentItself) {
    WGrapher* g = grapher();
    struct Case {
        int32_t function;
        float a;
        float expected;
    };
    const Case cases[] = {
        {0, 0.3f, 0.3f},
        {1, 0.75f, 1.0f},                  // Cauchy: tan(pi/4)
        {2, std::exp(-1.0f), 1.0f},        // Exp
        {3, 0.25f, 1.17741f},              // Normal: sqrt(2 ln 4) cos(pi/4)
        {4, 0.25f, 1.17741f / 8 + 0.5f},   // Clamped Normal
        {4, 0.0001f, 1.0f},                // n = 4.2919, clamped
        {4, 1.0f, 0.5f},                   // n = 0
        {6, 0.5f, 0.25f},
        {7, 0.5f, 0.125f},
        {8, 0.5f, 0.70711f},               // U^T with U = T
        {9, 0.0f, 1.0f},
        {10, 0.25f, 0.5f},
        {5, 0.5f, 0.0f},                   // x = y = 0: five rejected tries
        {5, 0.9f, 0.0f},                   // s = 1.28: rejected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        g->setModes(0, c.function, 0);
        EXPECT_NEAR(g->function(c.a), c.expected, 2e-4f) << c.a;
    }
}

TEST_F(GrapherTest, TheGaussianReturnsBothHalvesOfOneAcceptedPair) {
    WGrapher* g = grapher();
    g->setModes(1, 5, 0);
    // The pair the polar method accepts from the generator's draws.
    Random r(0);
    float x = 0, y = 0, s = 0;
    for (int32_t tries = 0; tries < 5; ++tries) {
        x = 2.0f * float(r.draw()) * Random::factor - 1.0f;
        y = 2.0f * float(r.draw()) * Random::factor - 1.0f;
        s = x * x + y * y;
        if (s < 1.0f && s != 0.0f) break;
    }
    ASSERT_LT(s, 1.0f);
    const float f = std::sqrt(-2.0f * std::log(s) / s);
    EXPECT_FLOAT_EQ(g->function(0.0f), x * f);
    const uint32_t seed = g->random().seed();
    EXPECT_FLOAT_EQ(g->function(0.0f), y * f);
    EXPECT_EQ(g->random().seed(), seed);  // the second half draws nothing
    // The stored half is program-wide: after a third call has drawn a new
    // pair, another window's next call takes that pair's second half.
    g->function(0.0f);
    WGrapher* other = grapher();
    other->setModes(0, 5, 0);
    const float own = 0.5f * std::sqrt(-2.0f * std::log(0.5f) / 0.5f);  // x = y = 0.5 from 0.75
    EXPECT_GT(std::fabs(other->function(0.75f) - own), 1e-3f);
    EXPECT_NEAR(other->function(0.75f), own, 1e-5f);
    EXPECT_NEAR(other->function(0.75f), own, 1e-5f);
}

TEST_F(GrapherTest, ResetPaintsQuadrantsAxesAndTheUnitSquare) {
    WGrapher* g = grapher(600, 500);  // origin (300, 250), unit square (100, 50)-(500, 450)
    const Color red = guiColor(Vec3{0.05f, 0, 0}), green = guiColor(Vec3{0, 0.05f, 0});
    const Color blue = guiColor(Vec3{0, 0, 0.05f}), white = guiColor(Vec3{0.05f, 0.05f, 0.05f});
    const Color axis = guiColor(Vec3{0, 0, 1}), square = guiColor(Vec3{0, 1, 1});
    struct Case {
        Point p;
        Color c;
    };
    const Case cases[] = {
        {{10, 10}, red},      {{299, 249}, red},  {{590, 10}, green}, {{590, 490}, blue}, {{10, 490}, white},
        {{0, 250}, axis},     {{599, 250}, axis}, {{300, 0}, axis},   {{300, 499}, axis}, {{100, 60}, square},
        {{499, 60}, square},  {{200, 50}, square}, {{200, 449}, square}, {{101, 60}, red},
    };
    for (const Case& c : cases) EXPECT_EQ(at(g, c.p.x, c.p.y), c.c) << c.p.x << "," << c.p.y;
    EXPECT_EQ(red, (Color{0, 0, 12, 255}));
}

TEST_F(GrapherTest, TheRampAndItsMoveTowardWhite) {
    WGrapher* g = grapher();
    struct Case {
        int32_t plot;
        float c;
        Vec3 expected;
    };
    const Case cases[] = {
        {0, 1.2f, {1, 1, 1}},          {0, 0.995f, {1, 1, 0.75f}},    {0, 0.9f, {0.75f, 1, 0.75f}},
        {0, 0.7f, {1, 0.75f, 0.75f}},  {0, 0.5f, {0.75f, 1, 1}},      {0, 1.0f, {1, 1, 0.75f}},
        {0, 0.89f, {1, 0.75f, 0.75f}}, {0, 0.667f, {0.75f, 1, 1}},    {1, 0.5f, {0.9f, 1, 1}},
        {2, 0.7f, {1, 0.9f, 0.9f}},    {1, 1.5f, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.plot) + " " + std::to_string(c.c));
        g->setModes(0, 0, c.plot);
        const Vec3 v = g->rampColour(c.c);
        EXPECT_NEAR(v.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-6f);
    }
}

TEST_F(GrapherTest, TheSquareOfTheSweepDrawsTheParabolaInRampColours) {
    WGrapher* g = grapher(600, 500);
    g->setModes(0, 6, 0);
    RefPtr<Image32> before(static_cast<Image32*>(g->image()->duplicate()));
    g->plotFrame();
    const Point o = g->origin();
    int32_t plotted = 0;
    for (int32_t y = 0; y < 500; ++y)
        for (int32_t x = 0; x < 600; ++x) {
            const Color now = at(g, x, y);
            if (now == before->pixelAt(Point{x, y})) continue;
            ++plotted;
            // Any t that lands in this pixel column gives a row within one pixel.
            const float t0 = float(x - o.x) / 200.0f, t1 = float(x + 1 - o.x) / 200.0f;
            const float lo = std::min(t0 * t0, t1 * t1), hi = std::max(t0 * t0, t1 * t1);
            const float rowLo = float(o.y) - 200.0f * hi, rowHi = float(o.y) - 200.0f * lo;
            ASSERT_TRUE(float(y) >= rowLo - 1.0f && float(y) <= rowHi + 1.0f) << x << "," << y;
            bool rampMatch = false;
            for (float t : {t0, t1}) rampMatch = rampMatch || now == guiColor(g->rampColour(2.0f * std::fabs(t * t - 0.5f)));
            ASSERT_TRUE(rampMatch) << x << "," << y;
        }
    EXPECT_GT(plotted, 400);  // the columns where 250 − 200 t² is on the image

    // 1000 points a frame: a sweep wider than that is still going.
    WGrapher* wide = grapher(2400, 100);
    wide->setModes(0, 6, 0);
    wide->plotFrame();
    EXPECT_NEAR(wide->t(), wide->tStart() + 1000 * wide->tStep(), 1e-3f);
}

TEST_F(GrapherTest, EachSweepStartsATenthOfAStepLaterAndComesBack) {
    WGrapher* g = grapher(400, 300);  // a sweep of 400 points: every frame restarts
    const float leftEdge = -1.0f, step = g->tStep();
    std::vector<float> starts;
    for (int32_t frame = 0; frame < 25; ++frame) {
        g->plotFrame();
        starts.push_back((g->tStart() - leftEdge) / step);
        EXPECT_EQ(g->t(), g->tStart());
    }
    EXPECT_NEAR(starts[0], 0.1f, 1e-3f);
    EXPECT_NEAR(starts[4], 0.5f, 1e-3f);
    int32_t returns = 0;
    for (size_t i = 1; i < starts.size(); ++i) {
        ASSERT_LE(starts[i], 1.1f + 1e-3f);
        if (starts[i] < starts[i - 1]) {
            ++returns;
            EXPECT_NEAR(starts[i], 0.1f, 1e-3f);
        }
    }
    EXPECT_EQ(returns, 2);
}

TEST_F(GrapherTest, DragsAddOrWithAltSubtractRectanglesOnTheEightPixelGrid) {
    WGrapher* g = grapher();
    EXPECT_TRUE(g->onMousePress(Point{13, 21}, 1, 0));
    EXPECT_EQ(g->dragStart(), (Point{8, 16}));
    EXPECT_TRUE(g->holdsMouseCapture());
    g->onMouseRelease(Point{50, 60}, 1, 0);
    EXPECT_FALSE(g->holdsMouseCapture());
    EXPECT_EQ(gui_test::rectsOf(g->rects()), (std::vector<Rect>{Rect{8, 16, 48, 56}}));

    // A bigger one, then the first cut out of it with Alt.
    g->onMousePress(Point{0, 0}, 1, 0);
    g->onMouseRelease(Point{70, 70}, 1, 0);
    g->onMousePress(Point{13, 21}, 1, 0);
    g->onMouseRelease(Point{50, 60}, 1, 0x40);
    RectList expected;
    expected.add(Rect{0, 0, 64, 64});
    expected.subtract(Rect{8, 16, 48, 56});
    EXPECT_EQ(gui_test::pixelsOf(g->rects()), gui_test::pixelsOf(expected));
    // A release without a drag, or of another button, changes nothing.
    g->onMouseRelease(Point{200, 200}, 1, 0);
    EXPECT_TRUE(g->onMousePress(Point{100, 100}, 2, 0));
    g->onMouseRelease(Point{200, 200}, 2, 0);
    EXPECT_EQ(gui_test::pixelsOf(g->rects()), gui_test::pixelsOf(expected));
    // Drawn: the list's rectangles in half blue over the plot.
    gui_test::Canvas canvas(400, 300, Color{});
    g->draw(canvas.dc);
    EXPECT_EQ(canvas.at(3, 3), guiColor(Vec3{0, 0, 0.5f}));
}

TEST_F(GrapherTest, SpaceAddsTheNextRecordOfTestTxtShiftedAndWraps) {
    folder.write("test.txt", "Rect(1000, 1000, 1010, 1020)\nRect(1, 2, 3)\nRect(5, 5, 6, 6)\n");
    WGrapher* one = grapher();
    ASSERT_EQ(one->records(), (std::vector<Rect>{Rect{1000, 1000, 1010, 1020}}));
    EXPECT_TRUE(one->onKeyPress(key::space, ' ', 0));
    EXPECT_EQ(gui_test::rectsOf(one->rects()), (std::vector<Rect>{Rect{0, 0, 10, 20}}));
    EXPECT_EQ(one->recordIndex(), 1);
    one->onKeyPress(key::space, ' ', 0);
    EXPECT_EQ(one->recordIndex(), 1);  // wrapped to 0, then on

    folder.write("test.txt", "Rect(1000,1000,1008,1008) Rect(1016,1000,1024,1008)\tRect ( 1032 , 1000 , 1040 , 1008 )");
    WGrapher* three = grapher();
    const std::vector<Rect> records = three->records();
    ASSERT_EQ(records.size(), 3u);
    std::vector<int32_t> lefts;
    for (int32_t press = 0; press < 4; ++press) {
        three->onKeyPress(key::space, ' ', 0);
        EXPECT_EQ(three->recordIndex(), press % 3 + 1);
    }
    for (const Rect& r : records) lefts.push_back(r.left - 1000);
    std::sort(lefts.begin(), lefts.end());
    EXPECT_EQ(lefts, (std::vector<int32_t>{0, 16, 32}));
    EXPECT_EQ(gui_test::rectsOf(three->rects()).size(), 3u);

    // No file, no records: space adds nothing and is still taken.
    folder.write("test.txt", "");
    WGrapher* none = grapher();
    EXPECT_TRUE(none->records().empty());
    EXPECT_TRUE(none->onKeyPress(key::space, ' ', 0));
    EXPECT_TRUE(none->rects().isEmpty());
    // Other keys go on as a window's do.
    EXPECT_FALSE(none->onKeyPress('A', 'a', 0));
}

TEST_F(GrapherTest, TheRecordReaderKeepsOnlyWholeRecordsUpToTheFirstBadOne) {
    struct Case {
        const char* text;
        std::vector<Rect> expected;
    };
    const Case cases[] = {
        {"Rect(1,2,3,4)Rect(5,6,7,8)", {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {"Rect(1,2,3,4)\nRect(1,2,3)\nRect(5,6,7,8)", {{1, 2, 3, 4}}},
        {" R e c t ( -1 , +2 ,\n3 ,\t4 ) ", {{-1, 2, 3, 4}}},
        {"Rect(1,2,3,4) Rect(1,2,3,4294967296)", {{1, 2, 3, 4}}},
        {"Rect(2147483647,-2147483648,0,0)", {{2147483647, INT32_MIN, 0, 0}}},
        {"Rect(2147483648,0,0,0)", {}},
        {"Rect(0x10,0,0,0)", {}},
        {"Rect(010,0,0,0)", {{10, 0, 0, 0}}},
        {"rect(1,2,3,4)", {}},
        {"Rect(1,2,3,4", {}},
        {"Rect(1;2,3,4)", {}},
        {"", {}},
        {"Rect(1,2,3,4) trailing", {{1, 2, 3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TIStringStream in{String(c.text)};
        std::vector<Rect> records{Rect{9, 9, 9, 9}};
        EXPECT_EQ(readRectRecords(in, records), int32_t(c.expected.size()));
        records.erase(records.begin());
        EXPECT_EQ(records, c.expected);
    }
}

TEST_F(GrapherTest, AResizeMakesANewPlotImageAndResets) {
    WGrapher* g = grapher(400, 300);
    g->plotFrame();
    g->resize(Size{200, 100});
    ASSERT_NE(g->image(), nullptr);
    EXPECT_EQ(g->image()->size(), (Size{200, 100}));
    EXPECT_EQ(g->origin(), (Point{100, 50}));
    EXPECT_FLOAT_EQ(g->tStart(), -0.5f);
    EXPECT_EQ(g->t(), g->tStart());
    EXPECT_EQ(g->random().seed(), 0u);
    EXPECT_EQ(at(g, 10, 10), guiColor(Vec3{0.05f, 0, 0}));
}

// ---------------------------------------------------------------- the menus

class GrapherMenuTest : public menu_test::MenuKitTest {};

// A coarse grid of the screen's pixels: what the player sees, compared.
std::vector<uint32_t> screenGrid(MemoryDisplay* display) {
    std::vector<uint32_t> grid;
    for (int32_t y = 5; y < 600; y += 37)
        for (int32_t x = 5; x < 800; x += 41) {
            const Color c = display->screenImage()->pixelAt(Point{x, y});
            grid.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
        }
    return grid;
}

TEST_F(GrapherMenuTest, F12OnTheTitleShowsItOverTheTitleAndItsCloseRequestUncoversIt) {
    makeMenus();
    auto* title = dynamic_cast<WDemoMain*>(menuManager->screen());
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(menuManager->keyRelease(key::f12, 0, 0));
    auto* g = dynamic_cast<WGrapher*>(title->lastChild());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(menuManager->screen(), title);
    EXPECT_EQ(g->rect(), (Rect{0, 0, 800, 600}));
    EXPECT_EQ(g->image()->size(), (Size{800, 600}));
    // Another F12 while it shows brings it to the front, no second one.
    EXPECT_TRUE(menuManager->keyRelease(key::f12, 0, 0));
    EXPECT_EQ(title->lastChild(), g);
    int32_t graphers = 0;
    for (WWindow* c = title->firstChild(); c; c = c->nextSibling()) graphers += dynamic_cast<WGrapher*>(c) != nullptr;
    EXPECT_EQ(graphers, 1);

    g->requestClose(closeCancel);
    EXPECT_EQ(menuManager->screen(), title);
    EXPECT_EQ(g->closeCode(), closeCancel);
    EXPECT_EQ(g->parent(), nullptr);
    frame();
}

// A screen that runs a loop of its own (the multiplayer list, the lobby)
// offers the menus' keys itself: F12 shows the plot window over that
// screen, and closing it leaves the screen as it was.
TEST_F(GrapherMenuTest, F12FromAScreenOfItsOwnLoopShowsItOverThatScreen) {
    makeMenus();
    auto* screen = new WWindow(manager, Rect{0, 0, 800, 600});
    EXPECT_TRUE(offerDeveloperKey(DeveloperPlace::menus, key::f12, 0, screen));
    auto* g = dynamic_cast<WGrapher*>(screen->lastChild());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->rect(), (Rect{0, 0, 800, 600}));
    g->requestClose(closeCancel);
    EXPECT_EQ(g->parent(), nullptr);
    EXPECT_EQ(screen->parent(), manager);
    frame();
    screen->close(closeCancel);
    frame();
}

// Escape, or its Close button under the zoom buttons, gives back the screen
// it covered: the title drawn as before and its buttons under the pointer.
TEST_F(GrapherMenuTest, EscapeOrTheCloseButtonGivesTheTitleBackWhole) {
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Escape" : "Close");
        // The title with its buttons at once, as after the intro.
        introPlayed = 1;
        makeMenus();
        for (int i = 0; i < 3; ++i) frame();
        WWindow* title = menuManager->screen();
        ASSERT_NE(dynamic_cast<WDemoMain*>(title), nullptr);
        const std::vector<uint32_t> before = screenGrid(display.get());
        // The keys come as the player's do: events through the window manager.
        gui_test::postKeyPress(key::f12);
        gui_test::postKeyRelease(key::f12);
        gui_test::flushEvents();
        for (int i = 0; i < 3; ++i) frame();
        WGrapher* g = nullptr;
        for (WWindow* c = title->firstChild(); c; c = c->nextSibling())
            if (auto* found = dynamic_cast<WGrapher*>(c)) g = found;
        ASSERT_NE(g, nullptr);
        EXPECT_NE(screenGrid(display.get()), before);
        ASSERT_NE(g->closeButton(), nullptr);
        EXPECT_EQ(g->closeButton()->rect(), (Rect{5, 105, 105, 123}));
        if (byKey) {
            // As the player presses it: through the window manager, whose
            // focus is where the F12 came from.
            gui_test::postKeyPress(key::escape, 27);
            gui_test::flushEvents();
        } else {
            ButtonPressEvent press(g->closeButton(), Point{1, 1});
            g->closeButton()->onPress.post(&press);
            gui_test::flushEvents();
        }
        EXPECT_EQ(menuManager->screen(), title);
        EXPECT_EQ(g->parent(), nullptr);
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(screenGrid(display.get()), before);
        // What lies under a title button is that button again, not a cover.
        int32_t buttons = 0;
        for (WWindow* c = title->firstChild(); c; c = c->nextSibling()) {
            if (!dynamic_cast<WButton*>(c)) continue;
            ++buttons;
            const Point centre{c->rect().left + c->width() / 2, c->rect().top + c->height() / 2};
            EXPECT_EQ(title->childAt(centre), c);
        }
        EXPECT_GT(buttons, 3);
    }
}

}  // namespace
