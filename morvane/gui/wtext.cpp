/*
 * Draws captions through the style's text painter and scrolling text through a TextFormat. In the
 * list, text changes, resizes and offset changes meet in updateScroll, which reconciles the offset
 * with the layout height, feeds the scroll bar and asks for a redraw. The bar reports back through
 * onScroll, which only stores the offset and repaints. The following flag links these paths: while
 * it is set, updateScroll moves the offset to the end of the text.
 */
#include "morvane/gui/wtext.h"

#include <algorithm>
#include <cstdint>

#include "morvane/gui/text_format.h"
#include "morvane/gui/wscroll_bar.h"
#include "morvane/style/style_manager.h"

// WText

WText::WText(WWindow* parent, const Rect& rect, const String& text, int32_t justification)
    : WText(parent, rect, text, nullptr, justification) {
    // The delegated constructor has already attached the window to its parent, so the style can be
    // read here; without a style the font stays null.
    textFont_ = style() ? style()->consoleFont : nullptr;
}

WText::WText(WWindow* parent, const Rect& rect, const String& text, Font* font, int32_t justification)
    : WWindow(parent, rect), text_(text), justification_(justification), textFont_(font) {
    if (style()) color_ = style()->windowText;
    inputFlags |= mouseTransparent;
}

void WText::draw(DrawContext& dc) {
    Style* s = style();
    if (s) s->drawText(dc, textFont_, color(), Rect{0, 0, width(), height()}, text_, justification_, false);
}

void WText::setText(const String& text) {
    if (text == text_) return;
    text_ = text;
    invalidate();
}

void WText::setJustification(int32_t justification) {
    if (justification == justification_) return;
    justification_ = justification;
    invalidate();
}

// WTextList

WTextList::WTextList(WWindow* parent, const Rect& rect, Font* font)
    : WWindow(parent, rect), format_(new TextFormat) {
    format_->setFont(font);
    scrollBar_ = new WScrollBar(this, Rect{width() - barWidth, 0, width(), height()},
                                makeCallback(this, &WTextList::onScroll));
    // The width is held at 0 or more before the cast, since a negative one would become a huge
    // unsigned wrap width.
    format_->wrapWidth = uint32_t(std::max(width() - scrollBar_->width(), 0));
    updateScroll();
}

WTextList::~WTextList() {
    if (ownsFormat_) delete format_;
    format_ = nullptr;
}

int32_t WTextList::scrollExtent() const { return std::max(format_->totalHeight - height(), 0); }

void WTextList::draw(DrawContext& dc) {
    int32_t margin = 0;
    // Only text shorter than the pane is centred: 40 pixels of text in a height of 100 starts at
    // 30.
    if (centered_ && format_->totalHeight < height()) margin = (height() - format_->totalHeight) / 2;
    format_->drawScrolled(dc, Point{0, margin}, scrollOffset_, height());
}

void WTextList::setFont(Font* font) { format_->setFont(font); }

bool WTextList::onMouseWheel(const Point&, float delta, uint16_t) {
    setScrollOffset(wheelScrolled(scrollOffset_, delta, wheelStep));
    return true;
}

void WTextList::onResized() {
    const int32_t left = width() - scrollBar_->width();
    scrollBar_->moveTo(Point{left, scrollBar_->rect().top});
    format_->wrapWidth = uint32_t(std::max(left, 0));
    updateScroll();
}

void WTextList::setText(const String& text, int32_t scrollMode) {
    format_->clear();
    format_->addText(text);
    updateScroll();
    // A following list has just been moved to its end by updateScroll, so the top must be set
    // afterwards.
    if (scrollMode == 0) setScrollOffset(0);
}

void WTextList::addText(const String& text, int32_t scrollMode) {
    format_->addText(text);
    updateScroll();
    if (scrollMode == 0) setScrollOffset(0);
}

void WTextList::setTextColor(const Vec3& color, bool alsoScrollBar) {
    format_->setColor(guiColor(color));
    if (alsoScrollBar) scrollBar_->setColor(color);
}

void WTextList::setScrollOffset(int32_t pixels) {
    if (pixels == scrollOffset_) return;
    scrollOffset_ = pixels;
    scrollBar_->scroller()->setPosition(pixels);
    // Decided before updateScroll, which acts on the flag and then clamps. With an extent of 200,
    // asking for 250 turns following on and ends at 200; asking for 150 turns it off and stays at
    // 150.
    following_ = pixels >= scrollExtent() ? 1 : 0;
    updateScroll();
}

void WTextList::onScroll(Event* event) {
    const auto* e = static_cast<ScrollEvent*>(event);
    const int32_t extent = scrollExtent();
    scrollOffset_ = std::clamp(e->position, 0, extent);
    following_ = scrollOffset_ >= extent ? 1 : 0;
    invalidate();
}

void WTextList::updateScroll() {
    WScroller* scroller = scrollBar_->scroller();
    scrollBar_->show();
    const int32_t extent = scrollExtent();
    if (following_) scrollOffset_ = extent;
    scrollOffset_ = std::clamp(scrollOffset_, 0, extent);
    scroller->setMaximum(format_->totalHeight);
    scrollBar_->setVisible(scrollBar_->shouldShow());
    scroller->setPageSize(height());
    scrollBar_->setVisible(scrollBar_->shouldShow());
    scroller->setPosition(scrollOffset_);
    scroller->setStep(10);
    invalidate();
}
