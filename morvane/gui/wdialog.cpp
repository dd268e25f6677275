/*
 * Moves a window with the pointer and paints a titled panel on such a window. A left press takes
 * the mouse capture and stores the grab point, moves act only while that capture is held, and the
 * left release gives it up.
 */
#include "morvane/gui/wdialog.h"

#include "morvane/display/draw_context.h"
#include "morvane/style/style_manager.h"
#include "morvane/gui/mouse_button.h"

// WDraggableWindow

WDraggableWindow::WDraggableWindow(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {}

bool WDraggableWindow::onMousePress(const Point& p, uint8_t button, uint16_t) {
    if (button == leftButton && hitTest(p) && takeMouseCapture()) {
        grabX_ = p.x;
        grabY_ = p.y;
    }
    return true;
}

bool WDraggableWindow::onMouseMove(const Point& p, uint16_t) {
    // p is local to the window, so its offset from the grab point is the step to make: grabbed at
    // (10, 5) with the pointer now at (14, 5), the step is (4, 0).
    if (holdsMouseCapture() && !mouseChild()) moveBy(Point{p.x - grabX_, p.y - grabY_});
    return true;
}

bool WDraggableWindow::onMouseRelease(const Point&, uint8_t button, uint16_t) {
    if (button == leftButton && holdsMouseCapture()) dropMouseCapture();
    return true;
}

void WDraggableWindow::onParentResized(const Size&) { clampToParent(); }

// WDialog

WDialog::WDialog(WWindow* parent, const Rect& rect, const String& title) : WDraggableWindow(parent, rect) {
    setTitle(title);
}

void WDialog::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    const Rect bar = titleBar(width());
    s->fillRect(dc, bar, s->titlebarFill, true);
    s->drawText(dc, s->normalFont, s->titlebarText, bar, title(), 2, false);
    // Must come before drawPanel, whose fill covers the whole window and would otherwise paint
    // over the finished title.
    dc.clip.subtract(bar);
    s->drawPanel(dc, Rect{0, 0, width(), height()}, true);
}

void WDialog::onTitleChanged() { invalidateRect(titleBar(width())); }
