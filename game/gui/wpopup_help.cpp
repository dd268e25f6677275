/*
 * Sizes and places the tool-tip from its title. Setting a title drives everything: the text goes
 * into a child list of fixed width and is measured there, then the box is fitted to it, kept
 * inside its parent and shown.
 */
#include "game/gui/wpopup_help.h"

#include <algorithm>

#include "common/language.h"
#include "morvane/display/draw_context.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"

WPopupHelp::WPopupHelp(Style* s) : WWindow(nullptr, Rect{0, 0, 0, 0}) {
    style_ = s;
    inputFlags |= mouseTransparent;
    textList_ = new WTextList(this, Rect{6, 2, textWidth, 10}, s ? s->consoleFont : nullptr);
    if (s) textList_->setTextColor(s->consoleGreen, false);
    hide();
}

WPopupHelp::~WPopupHelp() = default;

void WPopupHelp::draw(DrawContext& dc) {
    const Rect all{0, 0, width(), height()};
    // Opaque: a see-through box let the map or the buttons under it run
    // through the text.
    dc.rect(all, Color{0, 0, 0, 255}, true, nullptr);
    Color outline = guiColor(style() ? style()->consoleGreen : Vec3{0.0f, 1.0f, 0.0f});
    outline.a = 200;
    dc.rect(all, outline, false, nullptr);
}

void WPopupHelp::onTitleChanged() {
    if (title().isEmpty()) {
        hide();
        return;
    }
    String text = language.helpText.Find(title());
    if (text.isEmpty()) text = title();
    textList_->setText(String("<Jc>") + text, 0);
    TextFormat* layout = textList_->format();
    const int32_t left = layout->minOffset, right = layout->maxRight;
    const int32_t h = std::min(layout->totalHeight, maxTextHeight);
    resize(Size{right - left + 6, h + 4});
    textList_->resize(Size{textWidth, h});

    if (WWindow* p = parent()) {
        // The gap is added again below, so a flipped box ends at its old top: in a parent 480
        // high, a box 20 high at top 440 moves to 388, then to 420.
        if (rect().bottom > p->height() - pointerGap) moveTo(Point{rect().left + 20, rect().top - height() - pointerGap});
        const int32_t x = std::clamp(rect().left, 0, std::max(p->width() - width(), 0));
        const int32_t y = std::clamp(rect().top + pointerGap, 0, std::max(p->height() - height(), 0));
        moveTo(Point{x, y});
    }
    // Shifts the list so that the text starts 3 from the box's edge: with left 100 and right 200
    // the box is 106 wide and the list sits at -97.
    textList_->moveTo(Point{3 - left, 2});
    show();
}
