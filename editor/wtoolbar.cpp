/*
 * Builds and runs the property sheet: setFields copies the records, addFieldWidgets turns a record
 * into a label and a widget inside a frame, and relayout stacks the frames and scrolls them. A
 * widget's callback lands in the handler for its kind, which finds the record through
 * indexOfWidget, stores the new value in fields_ and sends it on through post. The tie between
 * widget and record is the pointer kept in fields_, so it holds only until the next setFields.
 * Values from the owner go the other way through showFieldValue, which touches the widgets alone.
 */
#include "editor/wtoolbar.h"

#include "editor/wtoolbar_browsers.h"
#include "editor/wtoolbar_pickers.h"

#include <algorithm>
#include <cmath>

#include "morvane/event/event_types.h"
#include "morvane/event/key_codes.h"
#include "morvane/font/font.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wcolor_dialog.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wframe.h"
#include "morvane/gui/wpull_down.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"

// ---------------------------------------------------------------- strip

WToolScroll::WToolScroll(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {}

// Two passes: the first sums the visible heights so that the offset can be clamped, the second
// places the children with the clamped offset. With children 20 and 30 high in a strip of 40,
// content is 2 + 22 + 32 = 56 and the largest offset 16. An offset of 50 becomes 16, the children
// go to y = -14 and 8, and the last one ends at 38, two pixels above the strip's end.
void WToolScroll::relayout() {
    // Moving a child reports back through onChildResize only for sizes, but
    // a child may resize itself while it is placed: one pass at a time.
    if (relayingOut_) return;
    relayingOut_ = true;
    int32_t content = 2;
    for (WWindow* c = firstChild(); c; c = c->nextSibling())
        if (c->isVisible()) content += c->height() + 2;
    content_ = content;
    // Content shorter than the strip would give a negative limit, and std::clamp needs its upper
    // bound to be no less than its lower one.
    const int32_t most = std::max(0, content - height());
    offset_ = std::clamp(offset_, 0, most);
    int32_t y = 2 - offset_;
    for (WWindow* c = firstChild(); c; c = c->nextSibling()) {
        c->moveTo(Point{c->rect().left, y});
        if (c->isVisible()) y += c->height() + 2;
    }
    invalidate();
    relayingOut_ = false;
}

void WToolScroll::draw(DrawContext& dc) {
    if (Style* s = style()) s->fillRect(dc, Rect{0, 0, width(), height()}, s->panelFace, true);
}

bool WToolScroll::onMouseWheel(const Point&, float delta, uint16_t) {
    if (dragging()) return true;
    // The product is cut towards zero, so a delta of 0.5 scrolls 30 pixels and one of 0.01 none.
    // The offset may leave its range here, because relayout clamps it straight after.
    offset_ -= int32_t(std::trunc(delta * float(wheelStep)));
    relayout();
    return true;
}

// The capture the strip took for a drag. A widget inside it that captures
// the mouse (an open choice menu) makes the strip its parent's mouse child
// as well; that capture is the widget's, and the strip must not end it.
bool WToolScroll::dragging() {
    // The capture can end without a release reaching the strip, so the flag is checked against the
    // real capture each time it is asked for and drops itself when the two disagree.
    if (dragging_ && !holdsMouseCapture()) dragging_ = false;
    return dragging_;
}

bool WToolScroll::onMousePress(const Point& p, uint8_t button, uint16_t) {
    if (button != key::lbutton) return false;
    // The drag begins only if the capture was granted. Without it later moves are not taken for
    // scrolling, though the press still counts as handled.
    dragging_ = takeMouseCapture();
    lastY_ = p.y;
    return true;
}

bool WToolScroll::onMouseMove(const Point& p, uint16_t) {
    if (!dragging()) return false;
    // The button may have gone up without onMouseRelease being called, so its real state is
    // checked on each move and the drag ends here instead.
    if (!keysDown[key::lbutton]) {
        dragging_ = false;
        dropMouseCapture();
        return true;
    }
    // Pulling the pointer up from 100 to 90 adds 10 to the offset, which moves the children up by
    // the same 10 pixels. lastY_ follows the pointer even when relayout clamps the offset, so
    // turning back at either end scrolls at once.
    offset_ += lastY_ - p.y;
    lastY_ = p.y;
    relayout();
    return true;
}

bool WToolScroll::onMouseRelease(const Point&, uint8_t button, uint16_t) {
    // Asks dragging() and not the bare flag, so a capture held by a widget inside the strip is
    // left alone.
    if (button == key::lbutton && dragging()) {
        dragging_ = false;
        dropMouseCapture();
    }
    return true;
}

// A child that grows or folds shifts those below it. Calls that arrive while relayout is placing
// children return at its guard, so this cannot recurse.
void WToolScroll::onChildResize(const Size&) { relayout(); }

// ---------------------------------------------------------------- tool bar

int32_t ToolBarParamChangedEvent::typeId() const { return eventTypes().toolbarParamChanged; }

namespace {

bool isGroupRecord(int32_t type) { return type == RecordGroup || type == RecordClassGroup; }

// Mirror of layerOfSegment: strength travels in a and desaturation in s. Change the two together,
// or a colour would come back altered after one trip through the picker.
SegmentColor segmentOfLayer(const ColourLayer& l) {
    return SegmentColor{l.red, l.green, l.blue, l.strength, l.desaturation};
}

ColourLayer layerOfSegment(const SegmentColor& c) {
    ColourLayer l;
    l.red = c.r;
    l.green = c.g;
    l.blue = c.b;
    l.strength = c.a;
    l.desaturation = c.s;
    return l;
}

// The path member of a browser's record, or null for other codes.
String* pathOf(EntityStreamField& f) {
    switch (f.type) {
        case RecordSprite: return &f.sprite;
        case RecordEntityFile: return &f.entityFile;
        case RecordImage: return &f.image;
        case RecordMissionFile: return &f.missionFile;
        case RecordSoundFile: return &f.soundFile;
        default: return nullptr;
    }
}

// The result is an index into browserModes, so the numbers must follow the order of that table.
// RecordSprite has no case of its own and gets 0 from the default.
int32_t browserModeOf(int32_t type) {
    switch (type) {
        case RecordEntityFile: return 1;
        case RecordImage: return 2;
        case RecordMissionFile: return 3;
        case RecordSoundFile: return 4;
        default: return 0;
    }
}

// The plain frame of the fields before any group record: its body at its
// top, no title bar (a blank bar that folded every field away when clicked).
bool untitled(const WPopupFrame* frame) { return frame->body()->rect().top < WPopupFrame::titleHeight; }

// Leaves the frame around the body at its old size; a caller that adds rows has to resize the
// frame afterwards.
void setBodyHeight(WPopupFrame* frame, int32_t h) {
    WFrameWindow* body = frame->body();
    body->resize(Size{body->width(), h});
}

}  // namespace

WToolBar::WToolBar(WWindow* parent, const Rect& rect, const Callback& onChange, bool compact)
    : WToolScroll(parent, rect), changeCallback(onChange), compact_(compact ? 1 : 0) {
    // The header starts with no height and still counts as a visible child, so an empty sheet has
    // a content height of 2 + 0 + 2 = 4. fitHeader makes it taller once it has children.
    header_ = new WWindow(this, Rect{3, 3, width() - 3, 3});
    relayout();
}

WToolBar::~WToolBar() = default;

void WToolBar::setFields(const std::vector<EntityStreamField>& fields, bool collapse) {
    // Closing takes each window out of the tree at once; the window manager
    // deletes it later, so a widget whose callback is running survives it.
    removeChild(header_);
    while (WWindow* c = firstChild()) c->close(closeCancel);
    addChild(header_, true);
    // The frame it pointed to has just been closed. Left set, it would make addFieldWidgets put
    // the first fields into that dead frame.
    group_ = nullptr;
    fields_ = fields;
    for (EntityStreamField& f : fields_) {
        // A group is folded when the next group record arrives, not when it is made, because
        // addFieldWidgets resizes the frame with every row it adds. Fixed and plain frames stay
        // open.
        if (collapse && isGroupRecord(f.type) && group_ && !group_->isFixed() && !untitled(group_)) group_->collapse();
        addFieldWidgets(f);
    }
    // No group record follows the last group, so it is folded here.
    if (collapse && group_ && !group_->isFixed() && !untitled(group_)) group_->collapse();
    relayout();
}

// Makes the new frame the target of the fields that follow. The body starts 3 high, and since
// addFieldWidgets takes the body's height as its next free y, the first row begins at 3.
WPopupFrame* WToolBar::newGroup(const Rect& rect, const String& title, bool fixed) {
    auto* frame = new WPopupFrame(this, rect, title, fixed);
    setBodyHeight(frame, 3);
    group_ = frame;
    return frame;
}

// Appends one row to the current group, using the body's height as the running position. Pass an
// element of fields_: the widget is stored in the record given, and indexOfWidget searches only
// there. In the normal layout a check box that keeps its height of 14 takes y = 3 and leaves the
// body at 3 + 2 + 14 = 19, where the next row starts.
void WToolBar::addFieldWidgets(EntityStreamField& f) {
    // Cleared before anything else, so a record that gets no widget holds null and not a pointer
    // copied in from the caller's list.
    f.widget = nullptr;
    const int32_t wBar = width();
    switch (f.type) {
        // Builds nothing, but the record keeps its place in fields_, so the ordinals of later
        // records still count it.
        case RecordBlank: return;
        case RecordClassGroup:
            f.widget = newGroup(Rect{0, 0, wBar, WPopupFrame::titleHeight}, f.name, true);
            return;
        case RecordGroup:
            f.widget = newGroup(Rect{0, 0, wBar, WPopupFrame::titleHeight}, f.name, false);
            return;
        default: break;
    }
    // A fixed group takes no fields itself: the first field after one opens a plain frame. That
    // frame is not fixed, so the fields after it share it until the next group record.
    if (!group_ || group_->isFixed()) {
        WPopupFrame* plain = newGroup(Rect{30, 0, wBar - 3, WPopupFrame::titleHeight}, String(), false);
        plain->collapseButton()->hide();
        plain->body()->moveTo(Point{2, 2});
        // The body now sits at (2, 2) and is 3 high, so the empty frame becomes 5 + 2 = 7 high.
        plain->resize(Size{plain->width(), plain->body()->rect().bottom + 2});
    }
    WFrameWindow* body = group_->body();
    const int32_t w = body->width();
    int32_t y = body->height();

    const String label = f.name + ":";
    int32_t labelWidth = 0;
    // Measured in the font the label is drawn in (a WText's, the console
    // font): the wider normal font made the label run under its widget.
    if (Style* s = style(); s && s->consoleFont) {
        Size size;
        s->consoleFont->textSize(&size, label);
        labelWidth = size.width;
    }
    // A label measured at 80 pixels still gets 113 and ends at 117, just left of the normal
    // layout's widgets at 120.
    new WText(body, Rect{4, y, 4 + std::max(labelWidth, labelMinWidth), y + rowHeight}, label, 1);

    // The compact layout puts the widget on its own line, 15 below the label's top, and can
    // therefore start it at 40 instead of 120.
    if (compact_) y += 15;
    const int32_t x0 = compact_ ? 40 : 120;
    WWindow* widget = nullptr;
    switch (f.type) {
        case RecordCheckBox:
            widget = new WCheckBox(body, Rect{x0, y, x0 + 30, y + rowHeight},
                                   makeCallback(this, &WToolBar::onCheckBox), String(), f.flag != 0);
            break;
        case RecordFloat:
            widget = new WFloatBox(body, Rect{x0, y, x0 + 80, y + rowHeight}, f.floatValue,
                                   makeCallback(this, &WToolBar::onNumberOrText));
            break;
        case RecordInt:
            widget = new WIntBox(body, Rect{x0, y, x0 + 80, y + rowHeight}, f.intValue,
                                 makeCallback(this, &WToolBar::onNumberOrText));
            break;
        case RecordText:
            widget = new WEditBox(body, Rect{x0, y, w - 3, y + rowHeight}, f.text,
                                  makeCallback(this, &WToolBar::onNumberOrText));
            break;
        case RecordColour:
            widget = new WToolbarColorPicker(body, Point{x0, y}, f.colour, makeCallback(this, &WToolBar::onColour));
            break;
        case RecordColourLayer:
            widget = new WSegmentColorPicker(body, Point{x0, y}, segmentOfLayer(f.layer),
                                             makeCallback(this, &WToolBar::onSegmentColour));
            break;
        case RecordChoice: {
            auto* list = new WPullDownList(body, Rect{x0, y, w - 3, y + 16}, makeCallback(this, &WToolBar::onChoice));
            list->setChoices(f.allowed);
            list->selectText(f.choice);
            widget = list;
            // The list is already placed, so the extra height ends up below it as free room in the
            // body and the next row starts that much lower.
            y += f.listHeight;
            break;
        }
        // The picker windows start at x = 0 and cover their label in the
        // normal layout; in the compact one the label shows above them.
        case RecordItemListKept:
        case RecordItemList:
            widget = new WInventoryWindow(body, Point{0, y}, wBar, f.items, makeCallback(this, &WToolBar::onItems));
            break;
        case RecordSprite:
        case RecordEntityFile:
        case RecordImage:
        case RecordMissionFile:
        case RecordSoundFile:
            // The five cases above are the codes pathOf knows, so its result is not null here.
            widget = new WBrowserWindow(body, Rect{x0, y, w - 3, y + rowHeight}, makeCallback(this, &WToolBar::onPath),
                                        *pathOf(f), browserModeOf(f.type));
            break;
        case RecordPlayer:
            widget = new WPlayerSelectWindow(body, Point{0, y}, f.player, makeCallback(this, &WToolBar::onPlayer));
            break;
        case RecordQualifiedNumber:
            widget = new WQualifiedNumberWindow(body, Point{0, y}, f.qualified,
                                                makeCallback(this, &WToolBar::onQualified));
            break;
        case RecordModifier:
            widget = new WSetModifierWindow(body, Point{0, y}, f.modifier, makeCallback(this, &WToolBar::onModifier));
            break;
        case RecordRandomRange:
            widget = new WRandomWindow(body, Point{0, y}, f.randomRange, makeCallback(this, &WToolBar::onRandom));
            break;
        case RecordStringPair:
            widget = new WQuantityTypeWindow(body, Point{0, y}, f.pair, makeCallback(this, &WToolBar::onType));
            break;
        case RecordUnit:
            widget = new WUnitSelectWindow(body, Point{0, y}, f.unit, makeCallback(this, &WToolBar::onName));
            break;
        case RecordLocation:
            widget = new WLocationWindow(body, Point{0, y}, f.location, makeCallback(this, &WToolBar::onName));
            break;
        case RecordLabel:
        // Label records and unknown codes show their text alone and leave the widget null.
        default:
            break;
    }
    // Stored last: until now indexOfWidget cannot match this widget to its record, so a handler
    // called while the widget is being set up returns without posting.
    f.widget = widget;
    int32_t inner = y + 2;
    if (widget) inner += widget->height();
    setBodyHeight(group_, inner);
    // The frame must enclose the body: the body's top, its new height and a margin of 2.
    group_->resize(Size{group_->width(), body->rect().top + inner + 2});
}

int32_t WToolBar::indexOfWidget(const WWindow* window) const {
    // Records without a widget hold null, so a null window would otherwise match the first of
    // them.
    if (!window) return -1;
    // Group records keep their frame in the same member and are passed over, so a frame gives -1
    // and never looks like a changed field.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].widget == window && !isGroupRecord(fields_[i].type)) return int32_t(i);
    return -1;
}

// The handlers store the new value first, since the event copies the record as it is now. The
// index is not checked here; callers return early on -1. The owner may call setFields from the
// event, so references into fields_ must not be used after this call.
void WToolBar::post(int32_t index, WWindow* source) {
    ToolBarParamChangedEvent e(source, index, fields_[size_t(index)]);
    changeCallback.post(&e);
}

void WToolBar::onCheckBox(Event* event) {
    auto* e = static_cast<CheckBoxChangeEvent*>(event);
    const int32_t i = indexOfWidget(e->window);
    // The type is checked besides the widget, so that an event cannot write a member that the
    // record's kind does not use.
    if (i < 0 || fields_[size_t(i)].type != RecordCheckBox) return;
    fields_[size_t(i)].flag = e->checked;
    post(i, e->window);
}

// Serves the three kinds of edit box. One event type carries text, integer and float together, and
// the record's type decides which of them is taken.
void WToolBar::onNumberOrText(Event* event) {
    auto* e = static_cast<TextChangedEvent*>(event);
    const int32_t i = indexOfWidget(e->window);
    if (i < 0) return;
    EntityStreamField& f = fields_[size_t(i)];
    switch (f.type) {
        case RecordFloat: f.floatValue = e->floatValue; break;
        case RecordInt: f.intValue = e->intValue; break;
        case RecordText: f.text = e->text; break;
        default: return;
    }
    post(i, e->window);
    // Tab moves on to the next field when that one is an edit box too; the
    // widget may be gone if the owner rebuilt the sheet from the event.
    if (e->reason != TextChangedEvent::byTab || size_t(i) + 1 >= fields_.size()) return;
    // Only the very next record is tried. If its widget is null or of another kind the focus stays
    // where it is.
    if (auto* next = dynamic_cast<WEditBox*>(fields_[size_t(i) + 1].widget)) {
        next->takeFocus();
        next->selectAll();
    }
}

void WToolBar::onColour(Event* event) {
    auto* e = static_cast<WindowEvent*>(event);
    const int32_t i = indexOfWidget(e->window);
    // This event names only the window, so the value is read from the picker itself. The cast is
    // checked before the picker is used.
    auto* picker = dynamic_cast<WToolbarColorPicker*>(e->window);
    if (i < 0 || !picker || fields_[size_t(i)].type != RecordColour) return;
    fields_[size_t(i)].colour = picker->color();
    post(i, e->window);
}

void WToolBar::onSegmentColour(Event* event) {
    auto* e = static_cast<WindowEvent*>(event);
    const int32_t i = indexOfWidget(e->window);
    auto* picker = dynamic_cast<WSegmentColorPicker*>(e->window);
    if (i < 0 || !picker || fields_[size_t(i)].type != RecordColourLayer) return;
    // The picker works in SegmentColor and the record holds a ColourLayer, so the value is
    // converted back the way segmentOfLayer converted it for display.
    fields_[size_t(i)].layer = layerOfSegment(picker->color());
    post(i, e->window);
}

void WToolBar::onChoice(Event* event) {
    auto* e = static_cast<WindowEvent*>(event);
    const int32_t i = indexOfWidget(e->window);
    auto* list = dynamic_cast<WPullDownList*>(e->window);
    if (i < 0 || !list || fields_[size_t(i)].type != RecordChoice) return;
    // Keeps the chosen text and not its position, which is why showFieldValue has to look the text
    // up again.
    fields_[size_t(i)].choice = list->selectedText();
    post(i, e->window);
}

void WToolBar::onItems(Event* event) {
    auto* e = static_cast<WindowEvent*>(event);
    const int32_t i = indexOfWidget(e->window);
    auto* window = dynamic_cast<WInventoryWindow*>(e->window);
    if (i < 0 || !window) return;
    EntityStreamField& f = fields_[size_t(i)];
    if (f.type != RecordItemListKept && f.type != RecordItemList) return;
    // The window hands over its complete list, so one edited count replaces the whole vector in
    // the record.
    f.items = window->items();
    post(i, e->window);
}

void WToolBar::onPath(Event* event) {
    auto* e = static_cast<TextChangedEvent*>(event);
    const int32_t i = indexOfWidget(e->window);
    if (i < 0) return;
    // Serves all five path kinds. The event names the WBrowserWindow and not the edit box inside
    // it, which is what lets indexOfWidget find the record.
    String* path = pathOf(fields_[size_t(i)]);
    if (!path) return;
    *path = e->text;
    post(i, e->window);
}

// The event class, record code and member must belong together: the cast from Event is unchecked,
// so a handler bound to a widget that sends another event class would read the wrong memory.
template <class ChangeEvent, class Value>
void WToolBar::takeValue(Event* event, int32_t type, Value EntityStreamField::*member) {
    auto* e = static_cast<ChangeEvent*>(event);
    const int32_t i = indexOfWidget(e->window);
    if (i < 0 || int32_t(fields_[size_t(i)].type) != type) return;
    fields_[size_t(i)].*member = e->value;
    post(i, e->window);
}

void WToolBar::onPlayer(Event* event) {
    takeValue<PlayerChangedEvent>(event, RecordPlayer, &EntityStreamField::player);
}

void WToolBar::onType(Event* event) {
    takeValue<TypeChangedEvent>(event, RecordStringPair, &EntityStreamField::pair);
}

void WToolBar::onQualified(Event* event) {
    takeValue<NumberChangedEvent>(event, RecordQualifiedNumber, &EntityStreamField::qualified);
}

void WToolBar::onModifier(Event* event) {
    takeValue<ModifierChangedEvent>(event, RecordModifier, &EntityStreamField::modifier);
}

void WToolBar::onRandom(Event* event) {
    takeValue<RandomChangedEvent>(event, RecordRandomRange, &EntityStreamField::randomRange);
}

// Unit and location are both plain strings sent as TextChangedEvent, which has no value member for
// takeValue to read, so the record's type picks the target here.
void WToolBar::onName(Event* event) {
    auto* e = static_cast<TextChangedEvent*>(event);
    const int32_t i = indexOfWidget(e->window);
    if (i < 0) return;
    EntityStreamField& f = fields_[size_t(i)];
    if (f.type == RecordUnit)
        f.unit = e->text;
    else if (f.type == RecordLocation)
        f.location = e->text;
    else
        return;
    post(i, e->window);
}

// Writes to the widget only; the copy in fields_ keeps its former value until the user changes the
// widget. Because the stored type must equal the given one, each case can expect the widget that
// addFieldWidgets built for that type.
void WToolBar::showFieldValue(int32_t index, const EntityStreamField& f) {
    if (index < 0 || size_t(index) >= fields_.size() || fields_[size_t(index)].type != f.type) return;
    WWindow* widget = fields_[size_t(index)].widget;
    if (!widget) return;
    switch (f.type) {
        case RecordCheckBox:
            if (auto* w = dynamic_cast<WCheckBox*>(widget)) w->setChecked(f.flag != 0, false);
            break;
        case RecordFloat:
            if (auto* w = dynamic_cast<WFloatBox*>(widget)) w->setValue(f.floatValue);
            break;
        case RecordInt:
            if (auto* w = dynamic_cast<WIntBox*>(widget)) w->setValue(f.intValue);
            break;
        case RecordText:
            if (auto* w = dynamic_cast<WEditBox*>(widget)) w->setText(f.text);
            break;
        case RecordColour:
            if (auto* w = dynamic_cast<WToolbarColorPicker*>(widget)) w->setColor(f.colour);
            break;
        case RecordColourLayer:
            if (auto* w = dynamic_cast<WSegmentColorPicker*>(widget)) w->setValue(segmentOfLayer(f.layer));
            break;
        case RecordChoice:
            // A listed text only: selectText would post for any other.
            if (auto* w = dynamic_cast<WPullDownList*>(widget)) {
                const auto& c = w->choices();
                const auto at = std::find(c.begin(), c.end(), f.choice);
                // A choice missing from the list leaves the selection as it was.
                if (at != c.end()) w->setSelection(int32_t(at - c.begin()));
            }
            break;
        // RecordItemListKept's window is not refreshed.
        case RecordItemList:
            if (auto* w = dynamic_cast<WInventoryWindow*>(widget)) w->setItems(f.items);
            break;
        case RecordSprite:
        case RecordEntityFile:
        case RecordImage:
        case RecordMissionFile:
        case RecordSoundFile:
            // pathOf takes a non-const record because onPath writes through it. Here the string is
            // only read, so casting const away changes nothing.
            if (auto* w = dynamic_cast<WBrowserWindow*>(widget)) w->setPath(*pathOf(const_cast<EntityStreamField&>(f)));
            break;
        case RecordPlayer:
            if (auto* w = dynamic_cast<WPlayerSelectWindow*>(widget)) w->setValue(f.player);
            break;
        case RecordQualifiedNumber:
            if (auto* w = dynamic_cast<WQualifiedNumberWindow*>(widget)) w->setValue(f.qualified);
            break;
        case RecordModifier:
            if (auto* w = dynamic_cast<WSetModifierWindow*>(widget)) w->setValue(f.modifier);
            break;
        case RecordRandomRange:
            if (auto* w = dynamic_cast<WRandomWindow*>(widget)) w->setValue(f.randomRange);
            break;
        case RecordStringPair:
            if (auto* w = dynamic_cast<WQuantityTypeWindow*>(widget)) w->setValue(f.pair);
            break;
        case RecordUnit:
            if (auto* w = dynamic_cast<WUnitSelectWindow*>(widget)) w->setValue(f.unit);
            break;
        case RecordLocation:
            if (auto* w = dynamic_cast<WLocationWindow*>(widget)) w->setValue(f.location);
            break;
        default: break;
    }
}

// Fixed groups and plain frames give no bit. Group A, a class group and group B give two bits, so
// {true, false} means A open and B folded.
std::vector<bool> WToolBar::groupStates() const {
    std::vector<bool> out;
    for (const EntityStreamField& f : fields_)
        if (f.type == RecordGroup)
            if (auto* g = dynamic_cast<WPopupFrame*>(f.widget)) out.push_back(!g->isCollapsed());
    return out;
}

// Uses the same filter as groupStates, so the bits line up as long as the groups come in the same
// order. With too few bits the remaining groups stay as they are, and surplus bits are ignored.
void WToolBar::setGroupStates(const std::vector<bool>& open) {
    size_t bit = 0;
    for (EntityStreamField& f : fields_) {
        if (f.type != RecordGroup) continue;
        auto* g = dynamic_cast<WPopupFrame*>(f.widget);
        if (!g) continue;
        if (bit >= open.size()) break;
        if (open[bit++])
            g->expand();
        else
            g->collapse();
    }
    relayout();
}

std::vector<String> WToolBar::openGroupNames() const {
    std::vector<String> out;
    for (const EntityStreamField& f : fields_)
        if (f.type == RecordGroup)
            if (auto* g = dynamic_cast<WPopupFrame*>(f.widget); g && !g->isCollapsed()) out.push_back(f.name);
    return out;
}

// Opens the named groups and folds none, so groups already open stay open. Matching by name still
// works when the groups have moved, and groups that share a name all open.
void WToolBar::openGroups(const std::vector<String>& names) {
    for (EntityStreamField& f : fields_) {
        if (f.type != RecordGroup) continue;
        if (auto* g = dynamic_cast<WPopupFrame*>(f.widget))
            if (std::find(names.begin(), names.end(), f.name) != names.end()) g->expand();
    }
    relayout();
}

// To be called after the header's children change. Children ending at 20 and 34 give a height of
// 37, and a header without children becomes 3 high. Hidden children count as well.
void WToolBar::fitHeader() {
    int32_t bottom = 0;
    for (WWindow* c = header_->firstChild(); c; c = c->nextSibling()) bottom = std::max(bottom, c->rect().bottom);
    header_->resize(Size{header_->width(), bottom + 3});
    relayout();
}

// Names b, a, group, d, c become a, b, group, c, d. An ordinal is a position in the list, so the
// owner must sort before setFields and use the sorted list to look up the indices in change
// events.
void WToolBar::sortFields(std::vector<EntityStreamField>& fields) {
    auto start = fields.begin();
    while (start != fields.end()) {
        if (isGroupRecord(start->type)) {
            ++start;
            continue;
        }
        // start is not a group here, so the run holds at least one record and the loop moves
        // forward.
        auto end = std::find_if(start, fields.end(), [](const EntityStreamField& f) { return isGroupRecord(f.type); });
        std::stable_sort(start, end, [](const EntityStreamField& a, const EntityStreamField& b) { return a.name < b.name; });
        start = end;
    }
}
