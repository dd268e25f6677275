#pragma once
// What the X scenes expect a popup line to show, drawn in memory.
#include <memory>

#include "play/gui/wpopup_line.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "morvane/gui/text_format.h"

namespace play_test {

// A popup's text laid out afresh in memory and drawn where the popup is.
inline void drawPopup(gui_xvfb::Picture& want, Style* style, WPopupLine* p, const Color& colour, bool left) {
    TextFormat layout;
    layout.setFont(style->consoleOutlineFont);
    layout.wrapWidth = WPopupLine::layoutWidth;
    layout.addText(WPopupLine::markup(p->text(), colour, left));
    DrawContext dc = want.clipped(p->rect());
    std::unique_ptr<DrawContext> inList(dc.child(Point{p->rect().left - layout.minOffset, p->rect().top}));
    layout.drawScrolled(*inList, Point{0, 0}, 0, layout.totalHeight);
}

}  // namespace play_test
