/*
 * Lays out a scrolling list of item windows and tracks the selected one. setItems takes the items
 * over, layoutItems gives each a rectangle in content coordinates, and positionItems moves those
 * in view to their place and makes them children of the box, while the rest stay in items_ outside
 * the window tree. Every change of position goes through scrollPosition_, whether from the wheel,
 * a selection or the scroll bar. An item's owner_ and index_ tie it to its box even while it is
 * out of view.
 */
#include "morvane/gui/wlist_box.h"

#include <algorithm>

#include "morvane/display/draw_context.h"
#include "morvane/gui/wscroll_bar.h"
#include "morvane/image/image.h"
#include "morvane/image/palette.h"
#include "morvane/style/style_manager.h"

// WListItem

WListItem::WListItem(const Size& size, const Callback& onSelect, const Callback& onActivate)
    : WWindow(nullptr, Rect{0, 0, size.width, size.height}),
      selectCallback(onSelect),
      activateCallback(onActivate),
      layoutRect_{0, 0, size.width, size.height},
      autoWidth_(size.width < 1 ? 1 : 0),
      autoHeight_(size.height < 1 ? 1 : 0) {}

// The box is found through the parent, so an item scrolled out of view answers false even while
// the box still holds it as selected.
bool WListItem::isSelected() const {
    const auto* box = dynamic_cast<const WListBox*>(parent());
    return box && box->selectedItem() == this;
}

void WListItem::select() {
    // The box is updated before the callback, so a handler sees the new selection. The list does
    // not scroll, as a pressed item is already in view.
    if (auto* box = dynamic_cast<WListBox*>(parent())) box->selectItem(this, false);
    WindowEvent e(this);
    selectCallback.post(&e);
}

void WListItem::activate() {
    WindowEvent e(this);
    activateCallback.post(&e);
}

bool WListItem::onMousePress(const Point&, uint8_t, uint16_t) {
    // A press on the item already selected posts no second select event.
    if (!isSelected()) select();
    return true;
}

bool WListItem::onMouseDouble(const Point&, uint8_t, uint16_t) {
    activate();
    return true;
}

// WStdItem

WStdItem::WStdItem(const Size& size, Image* image, const String& text, const Callback& onSelect,
                   const Callback& onActivate, bool showText, int32_t justification, bool underline)
    : WStdItem(size, image, text, nullptr, onSelect, onActivate, showText, justification, underline) {}

WStdItem::WStdItem(const Size& size, Image* image, const String& text, void* data, const Callback& onSelect,
                   const Callback& onActivate, bool showText, int32_t justification, bool underline)
    : WListItem(size, onSelect, onActivate),
      userData(data),
      text_(text),
      justification_(justification),
      underline_(underline ? 1 : 0),
      showText_(showText ? 1 : 0),
      image_(RefPtr<Image>::share(image)) {}

WStdItem::~WStdItem() = default;

void WStdItem::setJustification(int32_t justification) {
    if (justification == justification_) return;
    justification_ = justification;
    invalidate();
}

void WStdItem::setUnderline(bool underline) {
    if (uint8_t(underline ? 1 : 0) == underline_) return;
    underline_ = underline ? 1 : 0;
    invalidate();
}

void WStdItem::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    const bool selected = isSelected();
    int32_t x = 0;
    if (Image* image = image_.get()) {
        // In a row 20 high, an image of 16 by 16 sits at y = (20 - 16 - 2) / 2 = 1; x becomes 20
        // and the text starts at 22.
        const int32_t y = (height() - image->height() - 2) / 2;
        // Images are shared through the picture cache: every draw sets the
        // palette the way this item wants it.
        if (image->format().isZAR() && image->palette()) {
            image->palette()->resetAdjustments();
            if (selected && showText_) image->palette()->setBlend(s->consoleSelect, 0.5f);
        }
        dc.copyFrom(image, Point{2, y}, nullptr, nullptr);
        x = image->width() + 4;
        // Without text there is no coloured label to mark the selection, so an outline around the
        // item does it.
        if (!showText_ && selected) dc.rect(Rect{0, 0, width(), height()}, guiColor(s->consoleSelect), false, nullptr);
    }
    if (showText_)
        s->drawText(dc, s->normalFont, selected ? s->consoleSelect : s->consoleGreen,
                    Rect{x + 2, 1, width(), height() - 1}, text_, justification_, underline_ != 0);
}

// WListBox

WListBox::WListBox(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {
    drawBackground = 1;
    scrollBar_ =
        new WScrollBar(this, Rect{width() - 12, 0, width(), height()}, makeCallback(this, &WListBox::onScroll));
    // Lays out the empty list to give the bar its first range, so the scroll bar must exist by
    // now.
    clear(true);
}

WListBox::~WListBox() {
    // Deleted here, not queued: the window manager may itself be going.
    std::vector<WListItem*> owned;
    // Items out of view are not children of the box, so they are deleted from this list rather
    // than left to the window tree. items_ is emptied first, so nothing set off by a delete finds
    // a half-deleted item in it.
    owned.swap(items_);
    selectedItem_ = nullptr;
    for (WListItem* item : owned) {
        item->owner_ = nullptr;
        delete item;
    }
}

void WListBox::draw(DrawContext& dc) {
    if (drawBackground && style()) style()->fillRect(dc, Rect{0, 0, width(), height()}, style()->windowFill, true);
}

bool WListBox::onMouseWheel(const Point&, float delta, uint16_t) {
    setScrollPosition(wheelScrolled(scrollPosition_, delta, wheelStep));
    return true;
}

void WListBox::onResized() {
    scrollBar_->setRect(Rect{width() - 16, 0, width(), height()});
    scrollBar_->scroller()->setPageSize(height());
    scrollBar_->setVisible(scrollBar_->shouldShow());
    // Automatic sizes depend on the box, so the items are laid out again, which also takes the
    // list back to the top.
    layoutItems();
}

void WListBox::setItems(const std::vector<WListItem*>& items) {
    clear(true);
    items_.reserve(items.size());
    for (WListItem* item : items) {
        // An item belongs to one box once, and a closed one is on its way out.
        if (!item || item->owner_ || (item->stateFlags() & queuedForDeletion)) continue;
        item->owner_ = this;
        // Counted from the items kept, not from the input: of a, null and b, b gets index 1.
        // indexOf relies on this matching the place in items_.
        item->index_ = int32_t(items_.size());
        items_.push_back(item);
    }
    layoutItems();
}

WListItem* WListBox::itemAt(int32_t index) const {
    if (index < 0 || size_t(index) >= items_.size()) return nullptr;
    return items_[size_t(index)];
}

int32_t WListBox::indexOf(const WListItem* item) const {
    // An item's index_ means something only to its own box, so the owner is checked first.
    if (!item || item->owner_ != this) return -1;
    return item->index_;
}

void WListBox::selectItem(WListItem* item, bool scrollToItem) {
    const int32_t index = indexOf(item);
    if (index < 0) return;
    selectedItem_ = item;
    // Both branches end in positionItems, which redraws the box so that the new selection shows.
    if (scrollToItem)
        scrollToIndex(index);
    else
        positionItems();
}

void WListBox::selectIndex(int32_t index, bool scrollToItem) {
    if (WListItem* item = itemAt(index)) selectItem(item, scrollToItem);
}

void WListBox::clearSelection(bool scrollToTop) {
    selectedItem_ = nullptr;
    if (scrollToTop) scrollToIndex(0);
    // Scrolling to index 0 does nothing in an empty list, so the redraw is asked for here in
    // either case.
    positionItems();
}

void WListBox::scrollToIndex(int32_t index) {
    if (WListItem* item = itemAt(index)) setScrollPosition(item->layoutRect_.top);
}

int32_t WListBox::page() const { return scrollBar_->scroller()->page(); }

void WListBox::setScrollPosition(int32_t position) {
    WScroller* scroller = scrollBar_->scroller();
    // The order matters: with hi 500 and a page of 391, 450 is cut to 109, but with hi 100 the
    // limit is -291 and the outer max brings it back to 0.
    const int32_t p = std::max(std::min(position, scroller->hi() - page()), 0);
    // Stored before the scroller is told, so that onScroll recognises the scroller's echo and
    // ignores it.
    scrollPosition_ = p;
    scroller->setPosition(p);
    positionItems();
}

bool WListBox::canScroll() const {
    const WScroller* scroller = scrollBar_->scroller();
    return scroller->hi() - scroller->page() > 0;
}

int32_t WListBox::contentHeight() const { return scrollBar_->scroller()->maximum(); }

void WListBox::clear(bool detach) {
    // Must run while owner_ still names this box, since removeItemWindows picks its children by
    // it.
    if (detach) removeItemWindows();
    selectedItem_ = nullptr;
    scrollPosition_ = 0;
    std::vector<WListItem*> old;
    // The items are swapped out before any is closed, so the box already counts as empty while
    // they close.
    old.swap(items_);
    for (WListItem* item : old) {
        item->owner_ = nullptr;
        item->index_ = -1;
        item->close(closeCancel);
    }
    // The bar follows the empty content rather than keep the old range.
    layoutItems();
}

void WListBox::removeItemWindows() {
    for (WWindow* c = firstChild(); c;) {
        // Read before removeChild, which takes the item out of the sibling chain. Other children,
        // such as the scroll bar, stay.
        WWindow* next = c->nextSibling();
        if (auto* item = dynamic_cast<WListItem*>(c); item && item->owner_ == this) removeChild(item);
        c = next;
    }
}

// Items flow left to right and wrap. With 100 usable pixels, three items of 40 by 20 land at x 0
// and 40, then at x 0, y 20, as 80 + 40 passes 100. The content is 40 high and the step is 60 / 3
// = 20.
void WListBox::layoutItems() {
    const int32_t usable = width() - scrollBar_->width() - 2;
    int32_t x = 0, y = 0, rowHeight = 0, inRow = 0;
    // A sum of 32-bit heights, divided as an unsigned count like the step
    // it becomes.
    uint32_t heights = 0;
    for (WListItem* item : items_) {
        int32_t w = item->autoWidth_ ? usable : item->width();
        // A box lower than its margins gives empty rows, not inverted ones.
        const int32_t h = item->autoHeight_ ? std::max(height() - 6, 0) : item->height();
        w = std::min(w, usable);
        // The inRow test keeps a first item from wrapping and leaving an empty row above it.
        if (inRow > 0 && x + w > usable) {
            y += rowHeight;
            x = 0;
            rowHeight = 0;
            inRow = 0;
        }
        item->layoutRect_ = Rect{x, y, x + w, y + h};
        x += w;
        rowHeight = std::max(rowHeight, h);
        ++inRow;
        heights += uint32_t(h);
    }
    // y is the top of the last row, whose height has not been added yet.
    const int32_t content = y + rowHeight;
    WScroller* scroller = scrollBar_->scroller();
    // An empty list must not divide by its size; heights is 0 then.
    scroller->setStep(int32_t(items_.empty() ? heights : heights / uint32_t(items_.size())));
    scroller->setMinimum(0);
    scrollBar_->setVisible(scrollBar_->shouldShow());
    scroller->setMaximum(content);
    scrollBar_->setVisible(scrollBar_->shouldShow());
    scroller->setPageSize(height());
    scrollBar_->setVisible(scrollBar_->shouldShow());
    // Each layout ends at the top, and this call also puts the visible items into the tree.
    setScrollPosition(0);
}

void WListBox::onScroll(Event* event) {
    const int32_t p = static_cast<ScrollEvent*>(event)->position;
    // The box's own changes come back this way a flush later; the items
    // already stand where they belong.
    if (p == scrollPosition_) return;
    scrollPosition_ = p;
    positionItems();
}

size_t WListBox::firstCandidate() const {
    // Rows run down the content: an item's bottom never passes the next
    // row's top. Of the rows starting at or above the view's top only the
    // last can reach into the view.
    const auto after = std::upper_bound(items_.begin(), items_.end(), scrollPosition_,
                                        [](int32_t v, const WListItem* item) { return v < item->layoutRect_.top; });
    if (after == items_.begin()) return 0;
    const int32_t rowTop = (*(after - 1))->layoutRect_.top;
    // Steps back to the first item of that row. With tops 0, 0, 20, 20, 40 and a scroll position
    // of 30, `after` is index 4, the row's top is 20 and the result is 2.
    const auto first = std::lower_bound(items_.begin(), after, rowTop,
                                        [](const WListItem* item, int32_t v) { return item->layoutRect_.top < v; });
    return size_t(first - items_.begin());
}

void WListBox::positionItems() {
    const int32_t w = width(), h = height();
    // Summed in 64 bits, as a position near the 32-bit limit plus the height would overflow.
    const int64_t viewBottom = int64_t(scrollPosition_) + h;
    auto visible = [&](const WListItem* item) {
        const Rect& r = item->layoutRect_;
        return r.left < w && r.right > 0 && r.top - scrollPosition_ < h && r.bottom - scrollPosition_ > 0;
    };
    // Items that left the view go first; those that stay keep their place
    // in the tree (and the mouse).
    for (WWindow* c = firstChild(); c;) {
        WWindow* next = c->nextSibling();
        if (auto* item = dynamic_cast<WListItem*>(c); item && item->owner_ == this && !visible(item)) removeChild(item);
        c = next;
    }
    // Tops never decrease along items_, so the loop can stop at the first item that starts below
    // the view.
    for (size_t i = firstCandidate(); i < items_.size() && items_[i]->layoutRect_.top < viewBottom; ++i) {
        WListItem* item = items_[i];
        if (!visible(item)) continue;
        const Rect& r = item->layoutRect_;
        const Point at{r.left, r.top - scrollPosition_};
        if (item->topLeft() != at) item->moveTo(at);
        if (item->width() != r.width() || item->height() != r.height()) item->resize(Size{r.width(), r.height()});
        // Placed and sized before it joins the tree, so a new child never stands at its old
        // position.
        if (item->parent() != this) addChild(item, false);
    }
    invalidate();
    // The items may have moved under a mouse that stayed still, so the child it is over is worked
    // out again.
    if (state_ & mouseInside) updateMouseChild();
}
