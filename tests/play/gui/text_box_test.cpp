// The text boxes of play: the log's scrolling panel, the transient lines
// and the message display that pairs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "play/gui/wtext_box.h"
#include "morvane/font/font.h"
#include "morvane/gui/wscroll_bar.h"
#include "play_kit.h"

using namespace play_test;

namespace {

// A context that draws nothing and writes down, in order, each filled
// rectangle and each text with its clip.
class TraceContext : public gui_test::RecordingContext {
public:
    struct Call {
        std::string what;  // "rect" or the text
        Point at;
        Rect clip;
        Font* font;
        Color colour;
    };
    void rect(const Rect& r, const Color& c, bool, const Rect*) override {
        calls.push_back(Call{"rect", Point{r.left, r.top}, r, nullptr, c});
    }
    void drawText(const Point& at, Font* font, const String& text, const Rect* clip) override {
        calls.push_back(Call{gui_test::stdString(text), at, clip ? *clip : Rect{}, font, guiColor(font->getColor())});
    }
    std::vector<Call> texts() const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.what != "rect") out.push_back(c);
        return out;
    }
    std::vector<Call> calls;
};

// A message display that keeps the lines its current box drops.
class KeepingDisplay : public WMessageDisplay {
public:
    using WMessageDisplay::WMessageDisplay;
    void onLineDropped(const String& line) override { dropped.push_back(gui_test::stdString(line)); }
    std::vector<std::string> dropped;
};

// WCAG contrast of two colours.
double contrastOf(const Color& a, const Color& b) {
    auto lum = [](const Color& c) {
        auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.r / 255.0) + 0.7152 * lin(c.g / 255.0) + 0.0722 * lin(c.b / 255.0);
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

std::string lineName(int32_t i) { return "line " + std::to_string(i); }

class TextBoxes : public PlayTest {};

// The generated console font is 10 pixels high (line height 13): a box 100
// high holds seven whole rows under its top margin (5 + 7 x 13 = 96 within
// the 98 of the panel's inside); the bar comes with the eighth line, and
// scrolls a whole row a line.
TEST_F(TextBoxes, TheScrollBarComesWithTheLineThatOverflows) {
    auto* box = new WTextBox(manager, Rect{50, 40, 250, 140});
    const int32_t L = box->lineHeight();
    ASSERT_EQ(L, style->consoleFont->height() + 3);
    ASSERT_EQ(box->rowsShown(), 7);
    WScrollBar* bar = box->scrollBar();
    EXPECT_EQ(bar->rect(), (Rect{200 - 16, 2, 200 - 2, 100 - 2}));
    EXPECT_EQ(bar->scroller()->pageSize(), 100);
    EXPECT_EQ(bar->scroller()->step(), L);
    EXPECT_EQ(bar->scroller()->maximum(), 0);
    EXPECT_FALSE(bar->isVisible());
    int32_t firstShown = 0;
    for (int32_t i = 1; i <= 9 && !firstShown; ++i) {
        box->addLine(String(lineName(i).c_str()));
        EXPECT_EQ(bar->scroller()->maximum(), i > 7 ? (i - 7) * L + 100 : 0);
        if (bar->isVisible()) firstShown = i;
    }
    EXPECT_EQ(firstShown, 8);
}

TEST_F(TextBoxes, ANewLineScrollsOnlyAViewAtTheBottom) {
    auto* box = new WTextBox(manager, Rect{0, 0, 200, 100});
    const int32_t L = box->lineHeight();
    WScroller* sc = box->scrollBar()->scroller();
    for (int32_t i = 0; i < 9; ++i) box->addLine(String(lineName(i).c_str()));
    EXPECT_EQ(sc->position(), 2 * L);  // the bottom: lines 2 to 8
    EXPECT_EQ(box->firstShown(), 2);
    sc->setPosition(L);
    box->addLine(String("more"));
    EXPECT_EQ(sc->position(), L);  // scrolled up: the view stays
    sc->setPosition(sc->hi() - sc->page());
    box->addLine(String("last"));
    EXPECT_EQ(sc->position(), 4 * L);
    EXPECT_EQ(box->firstShown(), 4);
    EXPECT_EQ(box->lines().size(), 11u);  // never trimmed
}

// Wherever the bar stands, even between two rows, the lines drawn are whole
// rows from the top margin down, none cut by the panel's top or bottom.
TEST_F(TextBoxes, LinesDrawInWholeRowsWhereverTheBarStands) {
    auto* box = new WTextBox(manager, Rect{0, 0, 200, 100});
    const int32_t L = box->lineHeight();
    for (int32_t i = 0; i < 12; ++i) box->addLine(String(lineName(i).c_str()));
    struct Case {
        int32_t position, first;
    };
    // Between rows the nearer one is first; past the end, the last page.
    for (const Case& c : {Case{0, 0}, Case{L + 4, 1}, Case{2 * L - 3, 2}, Case{5 * L, 5}, Case{9 * L, 5}}) {
        SCOPED_TRACE(c.position);
        box->scrollBar()->scroller()->setPosition(c.position);
        TraceContext dc;
        box->draw(dc);
        ASSERT_FALSE(dc.calls.empty());
        EXPECT_EQ(dc.calls.front().what, "rect");  // the panel first
        // Then the dark well under the lines, which read on it at 4.5:1 at
        // least (black on the panel's grey did not).
        const TraceContext::Call* well = nullptr;
        for (const TraceContext::Call& call : dc.calls) {
            if (call.what != "rect") break;
            well = &call;
        }
        ASSERT_NE(well, nullptr);
        EXPECT_EQ(well->clip, (Rect{2, 2, 198, 98}));
        const auto texts = dc.texts();
        ASSERT_EQ(texts.size(), 7u);
        for (size_t k = 0; k < texts.size(); ++k) {
            const int32_t y = 5 + int32_t(k) * L;
            EXPECT_EQ(texts[k].what, lineName(c.first + int32_t(k)));
            EXPECT_EQ(texts[k].at, (Point{10, y}));
            EXPECT_EQ(texts[k].clip, (Rect{10, y, 200 - 16, y + L}));
            EXPECT_LE(y + L, 98);
            EXPECT_GE(contrastOf(texts[k].colour, well->colour), 4.5);
            EXPECT_EQ(texts[k].font, style->consoleFont);
        }
    }
}

TEST_F(TextBoxes, CurrentBoxDropsExpiredAndOverflowingLinesToTheDisplay) {
    auto* display = new KeepingDisplay(manager, Rect{0, 0, 300, 200});
    WCurrentTextBox* box = display->currentBox();
    const int32_t L = box->lineHeight();
    ASSERT_EQ(L, style->consoleOutlineFont->height() + 3);
    box->resize(Size{300, 3 * L + 6});  // three lines fit: 3L + 5 < height

    // A line of duration 0 goes inside its own addLine.
    box->addLine(String("gone"), 0.0f);
    EXPECT_TRUE(box->lines().empty());
    EXPECT_EQ(display->dropped, std::vector<std::string>{"gone"});

    world->gameSeconds = 10.0f;
    box->addLine(String("a"), 2.0f);
    box->addLine(String("b"), 5.0f);
    box->addLine(String("c"), 9.0f);
    EXPECT_EQ(box->lines().size(), 3u);
    box->addLine(String("d"), 9.0f);  // a fourth does not fit: the oldest goes unexpired
    EXPECT_EQ(display->dropped, (std::vector<std::string>{"gone", "a"}));
    EXPECT_EQ(gui_test::stdString(box->lines().front()), "b");

    // Expiry on the World's game time, at the tick and on a resize.
    world->gameSeconds = 14.9f;
    box->onTick();
    EXPECT_EQ(box->lines().size(), 3u);
    world->gameSeconds = 15.0f;
    box->onTick();
    EXPECT_EQ(gui_test::stdString(box->lines().front()), "c");
    world->gameSeconds = 19.0f;
    box->resize(Size{300, 3 * L + 7});
    EXPECT_TRUE(box->lines().empty());
    EXPECT_EQ(display->dropped, (std::vector<std::string>{"gone", "a", "b", "c", "d"}));
}

TEST_F(TextBoxes, CurrentBoxDrawsGreenOutlinedLinesAndRedrawsTheirRows) {
    auto* box = new WCurrentTextBox(manager, Rect{100, 50, 400, 250});
    const int32_t L = box->lineHeight();
    redrawAll();
    manager->dirtyList().clear();
    box->addLine(String("first"), 5.0f);
    box->addLine(String("second"), 5.0f);
    RectList rows;
    rows.add(Rect{100, 50 + 5, 400, 50 + 5 + 2 * L});
    EXPECT_EQ(gui_test::pixelsOf(manager->dirtyList()), gui_test::pixelsOf(rows));

    TraceContext dc;
    box->draw(dc);
    const auto texts = dc.texts();
    ASSERT_EQ(texts.size(), 2u);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[size_t(i)].at, (Point{10, i * L + 5}));
        EXPECT_EQ(texts[size_t(i)].font, style->consoleOutlineFont);
        EXPECT_EQ(texts[size_t(i)].colour, guiColor(style->consoleGreen));
    }

    // A purge redraws from the top of the text to where the lines ended.
    manager->dirtyList().clear();
    world->gameSeconds = 6.0f;
    box->onTick();
    RectList gone;
    gone.add(Rect{100, 50 + 5, 400, 50 + 2 * L + 5});
    EXPECT_EQ(gui_test::pixelsOf(manager->dirtyList()), gui_test::pixelsOf(gone));
}

TEST_F(TextBoxes, MessageDisplayPairsTheBoxesWithTheHistoryHidden) {
    auto* display = new WMessageDisplay(manager, Rect{10, 20, 410, 220});
    EXPECT_TRUE(display->isTransparent());
    EXPECT_EQ(display->currentBox()->rect(), (Rect{0, 0, 400, 200}));
    EXPECT_EQ(display->historyBox()->rect(), (Rect{0, 0, 400, 100}));
    EXPECT_FALSE(display->historyBox()->isVisible());
    EXPECT_TRUE(display->currentBox()->isVisible());
    // The display's own hook keeps nothing.
    display->currentBox()->addLine(String("x"), 0.0f);
    EXPECT_TRUE(display->historyBox()->lines().empty());
}

}  // namespace
