#include "play/gui/wpopup_help.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "model/text/language.h"
#include "morvane/display/draw_context.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"

namespace {

Rect screenRectOf(const WWindow& w) {
    const Point at = w.getScreenPosition();
    return Rect{at.x, at.y, at.x + w.width(), at.y + w.height()};
}

}  // namespace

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
        // The manager put the top left at the pointer.
        const Point pointer = topLeft();
        if (rect().bottom > p->height() - pointerGap) moveTo(Point{rect().left + 20, rect().top - height() - pointerGap});
        moveTo(place(*p, pointer, Point{rect().left, rect().top + pointerGap}));
    }
    textList_->moveTo(Point{3 - left, 2});
    show();
}

Point WPopupHelp::place(WWindow& screen, const Point& pointer, const Point& wanted) const {
    const Size size{width(), height()};
    auto clamped = [&](Point at) {
        at.x = std::clamp(at.x, 0, std::max(screen.width() - size.width, 0));
        at.y = std::clamp(at.y, 0, std::max(screen.height() - size.height, 0));
        return Rect{at.x, at.y, at.x + size.width, at.y + size.height};
    };
    const Rect first = clamped(wanted);
    // The window under the pointer and its neighbours: its visible
    // siblings, less any that lie under all of it (a backdrop).
    WWindow* under = screen.deepestChildAt(pointer);
    if (!under || under == &screen || under == this || isDescendant(under) || !under->parent())
        return Point{first.left, first.top};
    const Rect hovered = screenRectOf(*under);
    // Siblings of the hovered window's own kind (the other buttons of its
    // row or column) matter most: in a crowded bar the tip may cover a
    // picture or a label, not the next button.
    std::vector<Rect> neighbours, alike;
    for (WWindow* s = under->parent()->firstChild(); s; s = s->nextSibling()) {
        if (s == under || s == this || !s->isVisible()) continue;
        const Rect r = screenRectOf(*s);
        if (r.isEmpty() || r.covers(hovered)) continue;
        neighbours.push_back(r);
        if (typeid(*s) == typeid(*under)) alike.push_back(r);
    }
    auto freeOf = [](const Rect& box, const std::vector<Rect>& windows) {
        for (const Rect& n : windows)
            if (box.overlaps(n)) return false;
        return true;
    };
    if (freeOf(first, neighbours)) return Point{first.left, first.top};
    // Else above, below, right of or left of the hovered window, off it:
    // free of every neighbour, else of those of its kind.
    const Point around[] = {Point{wanted.x, hovered.top - size.height - sideGap},
                            Point{wanted.x, hovered.bottom + sideGap},
                            Point{hovered.right + sideGap, pointer.y},
                            Point{hovered.left - size.width - sideGap, pointer.y}};
    for (const std::vector<Rect>* avoid : {&neighbours, &alike}) {
        if (avoid == &alike && freeOf(first, alike)) return Point{first.left, first.top};
        for (const Point& at : around) {
            const Rect box = clamped(at);
            if (freeOf(box, *avoid) && !box.overlaps(hovered)) return Point{box.left, box.top};
        }
    }
    return Point{first.left, first.top};
}
