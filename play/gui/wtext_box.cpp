/*
 * Shows lines of text in two ways: a scrolling history, from which nothing here removes a line,
 * and a short list whose lines go once game time reaches their expiry or the box is full. The
 * display window creates both in the same place, with the history hidden over the upper half. A
 * line that leaves the short list is reported to the display through onLineDropped, which does
 * nothing by itself.
 */
#include "play/gui/wtext_box.h"

#include <algorithm>

#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/font/font.h"
#include "morvane/gui/wscroll_bar.h"
#include "morvane/style/style_manager.h"

// ---------------------------------------------------------------- WTextBox

WTextBox::WTextBox(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {
    if (Style* s = style()) textFont_ = s->consoleFont;
    // The added 3 keeps the row height above zero even without a font; rowsShown and firstShown
    // divide by it.
    lineHeight_ = (textFont_ ? textFont_->height() : 0) + 3;
    const int32_t w = width(), h = height();
    scrollBar_ = new WScrollBar(this, Rect{w - barWidth, margin, w - margin, h - margin},
                                makeCallback(this, &WTextBox::onScroll));
    WScroller* sc = scrollBar_->scroller();
    sc->setMinimum(0);
    sc->setMaximum(0);
    sc->setPageSize(h);
    sc->setStep(lineHeight_);
    sc->setPosition(0);
    scrollBar_->setVisible(scrollBar_->shouldShow());
}

WTextBox::~WTextBox() = default;

void WTextBox::onScroll(Event*) { invalidate(); }

int32_t WTextBox::rowsShown() const { return std::max((height() - textTop - margin) / lineHeight_, 1); }

int32_t WTextBox::firstShown() const {
    const int32_t hidden = std::max(int32_t(lines_.size()) - rowsShown(), 0);
    const int32_t p = scrollBar_->scroller()->position();
    // Rounds to the nearest row: with rows of 15, position 22 gives row 1 and 23 gives row 2. The
    // clamp keeps the result valid while the scroller's range and the lines differ.
    return std::clamp((p + lineHeight_ / 2) / lineHeight_, 0, hidden);
}

void WTextBox::addLine(const String& line) {
    WScroller* sc = scrollBar_->scroller();
    const int32_t p = sc->position();
    // Taken before the range grows, to tell whether the reader was at the end.
    const int32_t bottom = sc->hi() - sc->page();
    lines_.push_back(line);
    // Scrolled a whole row at a time: at the bottom the last row shows
    // whole under the others.
    const int32_t hidden = std::max(int32_t(lines_.size()) - rowsShown(), 0);
    // The box height is added because the page is that high: 2 hidden rows of 15 in a box of 130
    // give 160, and 160 - 130 leaves 30, exactly two rows.
    sc->setMaximum(hidden > 0 ? hidden * lineHeight_ + height() : 0);
    sc->updateThumb();
    scrollBar_->setVisible(scrollBar_->shouldShow());
    // A reader who has scrolled up stays there; new lines go at the end, so the rows in view keep
    // their indices.
    if (p >= bottom) {
        sc->setPosition(sc->hi() - sc->page());
        invalidate();
    }
}

void WTextBox::draw(DrawContext& dc) {
    Style* s = style();
    if (s) {
        s->drawPanel(dc, Rect{0, 0, width(), height()}, true);
        // The lines on a dark well in console green, as the game's other
        // consoles show text: on the panel's grey neither black nor the
        // green could be read well (under 4.5:1).
        s->fillRect(dc, Rect{margin, margin, width() - margin, height() - margin}, wellColour, true);
        textColour_ = s->consoleGreen;
    }
    if (!textFont_ || lineHeight_ <= 0) return;
    textFont_->setColor(textColour_);
    // Whole rows only: one cut at the top or the bottom could not be read.
    const int32_t right = scrollBar_->rect().left;
    const size_t first = size_t(firstShown());
    for (int32_t k = 0; k < rowsShown() && first + size_t(k) < lines_.size(); ++k) {
        const int32_t y = textTop + k * lineHeight_;
        const Rect clip{textLeft, y, right, y + lineHeight_};
        dc.drawText(Point{textLeft, y}, textFont_, lines_[first + size_t(k)], &clip);
    }
}

// ---------------------------------------------------------------- WCurrentTextBox

WCurrentTextBox::WCurrentTextBox(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {
    if (Style* s = style()) textFont_ = s->consoleOutlineFont;
    lineHeight_ = (textFont_ ? textFont_->height() : 0) + 3;
}

WCurrentTextBox::~WCurrentTextBox() = default;

// Without a World the time stands at 0, so a line with a positive duration leaves only when the
// box is full.
float WCurrentTextBox::gameTime() { return theWorld ? theWorld->gameSeconds : 0.0f; }

void WCurrentTextBox::addLine(const String& text, float duration) {
    const int32_t n = int32_t(lines_.size());
    lines_.push_back(text);
    // Both queues must grow and shrink together, as a line and its expiry share an index.
    expiry_.push_back(gameTime() + duration);
    purge();
    invalidateRect(Rect{0, n * lineHeight_ + textTop, width(), (n + 1) * lineHeight_ + textTop});
}

void WCurrentTextBox::purge() {
    const int32_t before = int32_t(lines_.size()) * lineHeight_ + textTop;
    const float now = gameTime();
    bool removed = false;
    while (!lines_.empty()) {
        // Only the oldest line is tested, so a line of 2 seconds behind one of 10 waits for it.
        // The rows must also end above the bottom edge; in a box too short for one row even a new
        // line goes at once.
        if (expiry_.front() > now && int32_t(lines_.size()) * lineHeight_ + textTop < height()) break;
        // Copied and removed first, so that the display is told of a line no longer in the list.
        const String line = lines_.front();
        lines_.pop_front();
        expiry_.pop_front();
        removed = true;
        if (auto* display = dynamic_cast<WMessageDisplay*>(parent())) display->onLineDropped(line);
    }
    // Uses the height from before the removal, so that the rows left empty at the end are redrawn
    // too.
    if (removed) invalidateRect(Rect{0, textTop, width(), before});
}

void WCurrentTextBox::draw(DrawContext& dc) {
    if (!textFont_) return;
    if (Style* s = style()) textFont_->setColor(s->consoleGreen);
    int32_t y = textTop;
    for (const String& line : lines_) {
        dc.drawText(Point{textLeft, y}, textFont_, line, nullptr);
        y += lineHeight_;
    }
}

// ---------------------------------------------------------------- WMessageDisplay

WMessageDisplay::WMessageDisplay(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {
    const int32_t w = width(), h = height();
    current_ = new WCurrentTextBox(this, Rect{0, 0, w, h});
    history_ = new WTextBox(this, Rect{0, 0, w, h / 2});
    history_->hide();
}

WMessageDisplay::~WMessageDisplay() = default;

void WMessageDisplay::onLineDropped(const String&) {}
