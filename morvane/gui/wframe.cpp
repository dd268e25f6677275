/*
 * Fills plain panels and builds the titled panel that folds to its bar. Two buttons share the
 * bar's rectangle, and collapse and expand swap which of them shows, hide or show the body and
 * change the height. collapsed_ and savedHeight_ carry the state between the two calls.
 */
#include "morvane/gui/wframe.h"

#include "morvane/gui/wbutton.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"

namespace {
void fillPanel(WWindow& w, DrawContext& dc) {
    if (Style* s = w.style()) s->fillRect(dc, Rect{0, 0, w.width(), w.height()}, s->panelFace, true);
}
}  // namespace

WFrameWindow::WFrameWindow(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {}

void WFrameWindow::draw(DrawContext& dc) { fillPanel(*this, dc); }

WPopupFrame::WPopupFrame(WWindow* parent, const Rect& rect, const String& title, bool fixed)
    : WWindow(parent, rect), fixed_(fixed ? 1 : 0) {
    const int32_t w = width(), h = height();
    body_ = new WFrameWindow(this, Rect{2, titleHeight, w - 2, h - 19});
    const Rect bar{0, 0, w, titleHeight};
    collapseButton_ = new WButton(this, bar, makeCallback(this, &WPopupFrame::collapse), title);
    expandButton_ = new WButton(this, bar, makeCallback(this, &WPopupFrame::expand), title);
    expandButton_->hide();
    if (fixed_) {
        collapseButton_->hide();
        titleText_ = new WText(this, Rect{18, 0, w - 2, titleHeight}, String("- ") + title + " -", 0);
        titleText_->setColor(Vec3{1.0f, 1.0f, 0.0f});
    }
    // Gives savedHeight a meaningful value before the first fold.
    savedHeight_ = h;
}

void WPopupFrame::draw(DrawContext& dc) { fillPanel(*this, dc); }

void WPopupFrame::collapse(Event*) {
    if (collapsed_) return;
    // Taken at the moment of folding, so a height changed since construction comes back. The test
    // above keeps a second call from saving the folded height of 17.
    savedHeight_ = height();
    collapsed_ = 1;
    body_->hide();
    expandButton_->show();
    collapseButton_->hide();
    resize(Size{width(), titleHeight});
}

void WPopupFrame::expand(Event*) {
    if (!collapsed_) return;
    collapsed_ = 0;
    body_->show();
    expandButton_->hide();
    collapseButton_->show();
    resize(Size{width(), savedHeight_});
}
