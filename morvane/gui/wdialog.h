#pragma once
// WDraggableWindow follows the pointer while the left button drags it by a
// bare part of itself (presses its children take never reach it), and
// moves back inside its parent when the parent shrinks. WDialog, the base
// of the GUI's dialogs, is a draggable style panel with a title bar that
// shows the window title; the standard, file and colour dialogs derive
// from it.
#include <cstdint>

#include "morvane/gui/wwindow.h"

class WDraggableWindow : public WWindow {
public:
    WDraggableWindow(WWindow* parent, const Rect& rect);

    // All three consume their events.
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;
    void onParentResized(const Size& size) override;

    // The local point the drag holds on to.
    Point grabPoint() const { return Point{grabX_, grabY_}; }

private:
    int32_t grabX_ = 0;
    int32_t grabY_ = 0;
};

class WDialog : public WDraggableWindow {
public:
    // The title bar, in the dialog's own coordinates, of a dialog that wide.
    static Rect titleBar(int32_t width) { return Rect{2, 2, width - 3, 18}; }

    WDialog(WWindow* parent, const Rect& rect, const String& title);

    // The title bar with the centred title, then the filled panel around it
    // (never over it).
    void draw(DrawContext& dc) override;
    // Redraws the title bar only.
    void onTitleChanged() override;
};
