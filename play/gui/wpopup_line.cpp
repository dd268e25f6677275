#include "play/gui/wpopup_line.h"

#include <algorithm>

#include "morvane/gui/text_format.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"

WPopupLine::WPopupLine(WWindow* parent)
    : WWindow(parent, Rect{0, 0, 0, 0}),
      lifeTimer_(makeCallback(static_cast<WWindow*>(this), &WWindow::closeWithCancel)),
      hideTimer_(makeCallback(this, &WPopupLine::onHideEnd)) {
    inputFlags |= mouseTransparent;
    textList_ = new WTextList(this, Rect{0, 0, layoutWidth, 10}, style() ? style()->consoleOutlineFont : nullptr);
    textList_->inputFlags |= mouseTransparent;
    hide();
}

WPopupLine::~WPopupLine() {
    // The timers unlink themselves as members; stopping them first keeps a
    // tick already due from being posted by a poll during the teardown.
    lifeTimer_.stop();
    hideTimer_.stop();
}

int32_t WPopupLine::colourWord(const Color& c) {
    const uint32_t word = uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
    return int32_t(word);
}

String WPopupLine::markup(const String& text, const Color& colour, bool leftJustified) {
    String colourTag;
    colourTag.format("<col:%d>", colourWord(colour));
    return String(leftJustified ? "<Jl>" : "<Jc>") + colourTag + text;
}

void WPopupLine::setText(const String& text, const Point& position, const Color& colour, bool leftJustified) {
    text_ = text;
    colour_ = colour;
    position_ = position;
    leftJustified_ = leftJustified;
    hideTimer_.stop();
    // The whole 300 pixels: a one-line popup never shows the list's scroll
    // bar, and a centred line must centre on the position.
    TextFormat* layout = textList_->format();
    layout->wrapWidth = uint32_t(layoutWidth);
    textList_->setText(markup(text, colour, leftJustified), 0);
    const int32_t left = layout->minOffset, right = layout->maxRight, h = layout->totalHeight;
    resize(Size{std::max(right - left, 0), h});
    textList_->resize(Size{layoutWidth, h});
    if (leftJustified) {
        const int32_t parentHeight = parent() ? parent()->height() : 0;
        moveTo(Point{left + cornerLeft, parentHeight - h - cornerBottom});
    } else {
        moveTo(Point{position.x + left - layoutWidth / 2, position.y});
    }
    textList_->moveTo(Point{-left, 0});
    show();
}

bool WPopupLine::keepShowing(const String& text, const Point& position, const Color& colour, bool leftJustified) {
    if (!isVisible() || text != text_ || !(colour == colour_) || leftJustified != leftJustified_) return false;
    // A left-justified line's place comes from the parent, not the position.
    if (!leftJustified && !(position == position_)) return false;
    hideTimer_.stop();
    return true;
}

void WPopupLine::startHide(int32_t delayMs) {
    if (hideTimer_.interval != 0) return;
    hideTimer_.start(delayMs);
    hideTimer_.active = 0;  // one shot
}

void WPopupLine::setLife(int32_t ms) {
    lifeTimer_.start(ms);
    lifeTimer_.active = 0;  // one shot
}

void WPopupLine::onHideEnd(Event*) { hide(); }
