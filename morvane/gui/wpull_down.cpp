/*
 * Builds and runs the drop-down panel, its entries and the choice field that opens it. The field
 * keeps no separate selection: the caption's text is the state, and the index is looked up from
 * it. Opening creates a panel beside the field under the same parent and links the two by
 * pointers, openPanel_ in the field and owner_ in the panel. A choice comes back as an event whose
 * window is matched against the open panel's entries, then updates the caption, drops the link and
 * posts the change. Whichever of field and panel is destroyed first clears the other's pointer.
 */
#include "morvane/gui/wpull_down.h"

#include <algorithm>

#include "morvane/display/draw_context.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wtext.h"
#include "morvane/image/image.h"
#include "morvane/style/style_manager.h"

// WPullDown

WPullDown::WPullDown(WWindow* parent, const Rect& rect) : WPullDown(parent, rect, Callback()) {}

WPullDown::WPullDown(WWindow* parent, const Rect& rect, const Callback& onClose)
    : WWindow(parent, rect), closeCallback(onClose) {
    captureMouse(nullptr, true);
}

WPullDown::~WPullDown() {
    // The box may have forgotten this panel and opened another, so it is told only while it still
    // points here.
    if (owner_ && owner_->openPanel_ == this) owner_->forgetPanel();
}

void WPullDown::draw(DrawContext& dc) {
    if (Style* s = style()) s->drawPanel(dc, Rect{0, 0, width(), height()}, true);
}

void WPullDown::closeItself() {
    WindowEvent e(this);
    closeCallback.post(&e);
    requestClose(0);
}

bool WPullDown::onMousePress(const Point& p, uint8_t, uint16_t) {
    playInterfaceClick();
    if (!hitTest(p)) closeItself();
    return true;
}

bool WPullDown::onKeyPress(uint8_t key, uint8_t, uint16_t) {
    if (key == key::escape) closeItself();
    return true;
}

// Items flow left to right from x 4. In a panel 100 wide an item without a width gets 92 and ends
// at 96; the next would end at 188, so it wraps to x 4, one row height lower. With 18-pixel items
// the second sits at y 22 and the panel becomes 44 high. An item too wide even for an empty first
// row stays at y 4, because rowHeight_ is still 0.
void WPullDown::addItem(WListItem* item) {
    if (!item) return;
    const int32_t w = item->isAutoWidth() ? width() - 8 : item->width();
    const int32_t h = item->isAutoHeight() ? height() : item->height();
    if (width() < nextX_ + w) {
        nextX_ = 4;
        nextY_ += rowHeight_;
        rowHeight_ = 0;
    }
    item->moveTo(Point{nextX_, nextY_});
    item->resize(Size{w, h});
    addChild(item, false);
    nextX_ += w;
    rowHeight_ = std::max(rowHeight_, h);
    resize(Size{width(), item->rect().bottom + 4});
}

// WPullDownItem

WPullDownItem::WPullDownItem(const Size& size, Image* icon, const String& text, const Callback& onSelect,
                             const Callback& onActivate, bool indent)
    : WPullDownItem(size, icon, text, String(), onSelect, onActivate, indent) {}

WPullDownItem::WPullDownItem(const Size& size, Image* icon, const String& text, const String& shortcutText,
                             const Callback& onSelect, const Callback& onActivate, bool indent)
    : WListItem(size, onSelect, onActivate),
      text_(text),
      shortcutText_(shortcutText),
      indent_(indent ? 1 : 0),
      icon_(RefPtr<Image>::share(icon)) {}

WPullDownItem::WPullDownItem(const Size& size, Image* icon, const String& text, bool ticked,
                             const Callback& onSelect, const Callback& onActivate, bool indent)
    : WPullDownItem(size, icon, text, String(), onSelect, onActivate, indent) {
    checkable_ = 1;
    ticked_ = ticked ? 1 : 0;
}

WPullDownItem::~WPullDownItem() = default;

void WPullDownItem::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    const bool hover = (stateFlags() & mouseInside) != 0;
    const Rect all{0, 0, width(), height()};
    if (hover) s->fillRect(dc, all, s->selectionFill, true);
    if (checkable_ && ticked_) {
        // The two strokes are drawn twice, the second time with the low corner one pixel further
        // down, which thickens the tick.
        static constexpr Point tick[4][2] = {
            {{5, 9}, {8, 13}}, {{8, 13}, {15, 3}}, {{5, 9}, {8, 14}}, {{8, 14}, {15, 3}}};
        for (const auto& l : tick) dc.line(l[0], l[1], Color::black, nullptr);
    }
    // The text moves right past an icon: with indent and an icon 16 wide it starts at 20 + 16 + 4
    // = 40.
    int32_t x = indent_ ? 20 : 5;
    if (Image* icon = icon_.get()) {
        dc.copyFrom(icon, Point{2, (height() - icon->height()) / 2}, nullptr, nullptr);
        x += icon->width() + 4;
        if (text_.isEmpty() && hover) dc.rect(all, guiColor(s->selectionFill), false, nullptr);
    }
    const Vec3& color = hover ? s->selectionText : s->windowText;
    s->drawText(dc, s->normalFont, color, Rect{x, 0, width(), height()}, text_, 0, false);
    s->drawText(dc, s->normalFont, color, Rect{x, 0, width() - 3, height()}, shortcutText_, 1, false);
}

// Replaces the base class's press, which selects; a press here goes straight to activation and
// posts no select callback.
bool WPullDownItem::onMousePress(const Point&, uint8_t, uint16_t) {
    activate();
    return true;
}

bool WPullDownItem::onMouseRelease(const Point&, uint8_t, uint16_t) {
    activate();
    return true;
}

// The highlight is not stored: draw reads the mouseInside flag, so entering and leaving only need
// a repaint.
void WPullDownItem::onMouseEnter(const Point&) { invalidate(); }
void WPullDownItem::onMouseLeave() { invalidate(); }

// Closes the panel without closeItself, so the panel's closeCallback is not posted on this path.
// In an entry whose parent is not a WPullDown only the callback is posted.
void WPullDownItem::activate() {
    WListItem::activate();
    if (auto* panel = dynamic_cast<WPullDown*>(parent())) panel->close(closeCancel);
}

// WPullDownSeperator

WPullDownSeperator::WPullDownSeperator(const Size& size) : WListItem(size, Callback(), Callback()) {}

void WPullDownSeperator::draw(DrawContext& dc) {
    // At height 8 the lines fall on y 3 and 4.
    const int32_t y = height() / 2 - 1;
    dc.line(Point{5, y}, Point{width() - 5, y}, Color{100, 100, 100, 80}, nullptr);
    dc.line(Point{5, y + 1}, Point{width() - 5, y + 1}, Color{200, 200, 200, 80}, nullptr);
}

// WPullDownList

WPullDownList::WPullDownList(WWindow* parent, const Rect& rect, const Callback& onChange)
    : WWindow(parent, rect), changeCallback(onChange) {
    const int32_t w = width(), h = height();
    // In a box 120 by 20 the caption spans x 5 to 100 and the button 100 to 118.
    caption_ = new WText(this, Rect{5, 2, w - h, h - 2}, String(), 0);
    dropButton_ = new WButton(this, Rect{w - h, 2, w - 2, h - 2}, makeCallback(this, &WPullDownList::openList),
                              String("v"));
}

WPullDownList::~WPullDownList() {
    // The panel can outlive the box; without this its destructor would call into a deleted box.
    if (openPanel_) openPanel_->owner_ = nullptr;
}

void WPullDownList::draw(DrawContext& dc) {
    if (Style* s = style()) s->drawField(dc, Rect{0, 0, width(), height()}, true);
}

bool WPullDownList::onMousePress(const Point&, uint8_t, uint16_t) {
    openList();
    return true;
}

void WPullDownList::setChoices(const std::vector<String>& choices) {
    choices_ = choices;
    caption_->setText(choices_.empty() ? String() : choices_.front());
}

void WPullDownList::selectText(const String& text) {
    if (choices_.empty()) return;
    if (std::find(choices_.begin(), choices_.end(), text) != choices_.end()) {
        caption_->setText(text);
        return;
    }
    // The caption now differs from what the caller asked for, hence the event.
    caption_->setText(choices_.front());
    postChange();
}

void WPullDownList::setSelection(int32_t index) {
    if (index >= 0 && size_t(index) < choices_.size()) caption_->setText(choices_[size_t(index)]);
}

const String& WPullDownList::selectedText() const { return caption_->text(); }

// Equal choices cannot be told apart: with a, b, a, setSelection(2) is followed by an index of 0.
int32_t WPullDownList::selectedIndex() const {
    const auto it = std::find(choices_.begin(), choices_.end(), caption_->text());
    return it == choices_.end() ? -1 : int32_t(it - choices_.begin());
}

void WPullDownList::postChange() {
    WindowEvent e(this);
    changeCallback.post(&e);
}

void WPullDownList::forgetPanel() {
    if (openPanel_) openPanel_->owner_ = nullptr;
    openPanel_ = nullptr;
    // The list box belongs to the panel, so its pointer must go at the same time.
    listBox_ = nullptr;
}

void WPullDownList::openList(Event*) {
    WWindow* p = parent();
    if (openPanel_ || !p) return;
    const Rect& r = rect();
    // The panel is a sibling of the box, so the box's own rect gives its place directly. It starts
    // 5 high and addItem grows it.
    auto* panel = new WPullDown(p, Rect{r.left, r.bottom, r.right, r.bottom + 5},
                                makeCallback(this, &WPullDownList::onPanelClosed));
    panel->owner_ = this;
    openPanel_ = panel;
    if (choices_.size() > maxMenuChoices) {
        panel->resize(Size{width(), listPanelHeight});
        listBox_ = new WListBox(panel, Rect{5, 5, panel->width() - 5, listPanelHeight - 5});
        std::vector<WListItem*> items;
        items.reserve(choices_.size());
        // Here an empty choice is an ordinary blank row, not a separator. The choice is taken from
        // the select callback, so pressing the row already selected reports nothing.
        for (const String& c : choices_)
            items.push_back(new WStdItem(Size{0, 18}, nullptr, c, makeCallback(this, &WPullDownList::onListBoxChoice),
                                         Callback(), true, 0, false));
        listBox_->setItems(items);
        // Marks and scrolls to the current choice; this fires no callback, so opening does not
        // count as choosing.
        listBox_->selectIndex(selectedIndex(), true);
        return;
    }
    for (const String& c : choices_) {
        if (c.isEmpty())
            panel->addItem(new WPullDownSeperator(Size{0, 8}));
        else
            panel->addItem(new WPullDownItem(Size{0, 18}, nullptr, c, Callback(),
                                             makeCallback(this, &WPullDownList::onMenuChoice), false));
    }
}

void WPullDownList::onMenuChoice(Event* event) {
    // The entry lives as long as its panel; a panel already deleted (or
    // another box's) has nothing to report here.
    const WWindow* source = static_cast<WindowEvent*>(event)->window;
    if (!openPanel_) return;
    for (WWindow* c = openPanel_->firstChild(); c; c = c->nextSibling()) {
        if (c != source) continue;
        auto* item = dynamic_cast<WPullDownItem*>(c);
        if (!item) return;
        const String text = item->text();
        selectText(text);
        // The entry closes the panel itself, so the box only lets go of it. The change is posted
        // last, when the caption is updated and no panel is remembered.
        forgetPanel();
        postChange();
        return;
    }
}

void WPullDownList::onListBoxChoice(Event* event) {
    const WWindow* source = static_cast<WindowEvent*>(event)->window;
    if (!openPanel_ || !listBox_) return;
    for (WListItem* item : listBox_->items()) {
        if (item != source) continue;
        // The cast holds because openList fills this list with WStdItems only.
        const String text = static_cast<WStdItem*>(item)->text();
        selectText(text);
        // A WStdItem does not close the panel, so it is done here, before forgetPanel clears the
        // pointer.
        openPanel_->requestClose(closeCancel);
        forgetPanel();
        postChange();
        return;
    }
}

void WPullDownList::onPanelClosed(Event* event) {
    // An event from an earlier panel must not make the box forget a newer one.
    if (static_cast<WindowEvent*>(event)->window == openPanel_) forgetPanel();
}
