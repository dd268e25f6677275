/*
 * Shows one inventory item as a widget and turns mouse input on it into click and drop events for
 * the two callbacks. A left press captures the mouse, raises the process-wide drag flag and shows
 * a drag picture; moving far enough makes it a real drag, and the release ends it and posts a drop
 * on the window under the pointer. Setting an item only marks the texts dirty, and the next tick
 * rebuilds them for draw.
 */
#include "game/gui/wiibase.h"

#include <algorithm>

#include "common/language.h"
#include "common/wmisc_gui.h"
#include "game/entity/entity.h"
#include "game/gui/wgame_main.h"
#include "game/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/event/event_types.h"
#include "morvane/sprite/sprite_data.h"
#include "morvane/style/style_manager.h"

int32_t IIMouseEvent::typeId() const { return eventTypes().iiMouse; }
int32_t IIDragDropEvent::typeId() const { return eventTypes().iiDragDrop; }

// True for the window dropped on and for each window that encloses it, since the chain holds the
// target and its parents; null gives false.
bool IIDragDropEvent::targetInside(const WWindow* window) const {
    return window && std::find(chain.begin(), chain.end(), window) != chain.end();
}

namespace {

// The entity a handle names in the World, or null (no World, stale handle).
Entity* shownEntity(EntityHandle handle) {
    if (!theWorld || handle.isNull()) return nullptr;
    Entity* e = theWorld->entityFromHandle(handle);
    return e == theWorld->nullEntity ? nullptr : e;
}

}  // namespace

// The base class gets empty callbacks because clicks are posted through mouseCallback instead.
// With a null parent the widget is left unattached, as for list rows and the drag picture.
WIIBase::WIIBase(WWindow* parent, const Rect& rect, const Callback& onMouse, const Callback& onDrop)
    : WListItem(Size{rect.width(), rect.height()}, Callback(), Callback()),
      mouseCallback(onMouse),
      dropCallback(onDrop) {
    if (parent) {
        parent->addChild(this, false);
        moveTo(Point{rect.left, rect.top});
    }
}

// A widget deleted with its window tree (no close of its own) still ends
// its drag.
WIIBase::~WIIBase() {
    // The flag is shared by all item widgets, so only the one that raised it lowers it here.
    if (holdingDrag_) itemDragFlag() = 0;
    setDragging(false);
}

void WIIBase::setDragFlag(bool on) {
    holdingDrag_ = on ? 1 : 0;
    itemDragFlag() = holdingDrag_;
}

// Setting the same handle again changes nothing. A different one drops the name override and the
// old count and leaves the new texts to the next tick.
void WIIBase::setItem(EntityHandle item) {
    if (item == item_) return;
    item_ = item;
    nameOverride_ = String();
    shownCount_ = 0;
    textDirty_ = 1;
}

void WIIBase::refreshText() {
    // With a name override or no item, the name, count and tooltip stay as they are and only the
    // count text is rebuilt.
    if (nameOverride_.isEmpty() && !item_.isNull()) {
        int32_t count = 0;
        String key;
        if (Entity* e = shownEntity(item_)) {
            // A quantity of 5 with an nlCount of 2 shows 3: the name gains "x3" in its colour tags
            // and the count text reads "x 3". A result of 1 or less shows no count, and a negative
            // one is stored as 0.
            count = e->quantity() - e->nlCount();
            key = e->displayName;
        }
        shownCount_ = std::max(count, 0);
        itemName_ = key.isEmpty() ? String() : language.itemText.Find(String("name_") + key);
        if (shownCount_ > 1 && !dragPicture_) {
            String named;
            named.format("%s <Cw>x%d<C->", itemName_.c_str(), int(shownCount_));
            itemName_ = named;
        }
        tooltip = itemName_ + helpSuffix_;
    }
    countText_ = String();
    if (shownCount_ > 1 && !dragPicture_) countText_.format("x %d", int(shownCount_));
    invalidate();
}

void WIIBase::setDragging(bool on) {
    WGameMain* root = WGameMain::current();
    if (on) {
        if (!root) return;
        auto* picture = new WIIBase(nullptr, Rect{0, 0, dragWidth, dragHeight}, Callback(), Callback());
        picture->markDragPicture();
        picture->setItem(item_);
        const int32_t w = std::max(width(), 1), h = std::max(height(), 1);
        // Scales the pressed point to the picture's size, so the pointer holds the same spot of
        // the item. On a widget twice as wide as dragWidth, a press at x 40 gives an offset of
        // -20. The minimum of 1 above keeps an empty widget from dividing by zero.
        root->setDragPicture(picture, Point{-pressPoint_.x * dragWidth / w, -pressPoint_.y * dragHeight / h});
        dragPictureShown_ = 1;
        return;
    }
    // A widget that has shown no picture stops here, so it cannot remove one that another widget
    // put up.
    if (!dragPictureShown_) return;
    dragPictureShown_ = 0;
    if (root) root->setDragPicture(nullptr, Point{0, 0});
}

void WIIBase::onTick() {
    if (!textDirty_) return;
    // Several changes between two ticks cost a single rebuild.
    textDirty_ = 0;
    refreshText();
}

void WIIBase::draw(DrawContext& dc) {
    if (Entity* e = shownEntity(item_)) {
        const Sprite* sprite = theWorld->map.sprite(e->spriteIndex);
        const int32_t sequence = sprite ? sprite->findAnimation(String(smallPicture_ ? "guismall" : "guibig")) : -1;
        // A null sprite has already given sequence -1, so the sprite is not dereferenced here.
        const int32_t set = sequence < 0 ? -1 : sprite->sequenceSet(sequence);
        const SpriteAnimation* frames = sprite ? sprite->animationSet(set) : nullptr;
        if (const SpriteFrame* f = frames ? frames->frame(0, 0) : nullptr) {
            const LayerLight light{pictureColour_.x, pictureColour_.y, pictureColour_.z, 1.0f, 0.0f};
            const LayerLight lights[SpriteFrame::layerCount] = {light, light, light, light};
            // The frame's top-left at the picture offset, centred vertically.
            const Point at{pictureOffset_.x - f->extents.left,
                           pictureOffset_.y + (height() - f->extents.height()) / 2 - f->extents.top};
            // With a zero offset, a height of 74 and extents from 4 to 44, the y is (74 - 40) / 2
            // - 4 = 13; the picture then covers 17 to 57, with 17 free above and below.
            const_cast<Sprite*>(sprite)->drawFrame(&dc, at, set, 0, 0, lights);
        }
    }
    Style* s = style();
    if (!s) return;
    if (!countText_.isEmpty()) {
        const int32_t y = smallPicture_ ? 25 : 62;
        s->drawText(dc, s->consoleFont, Vec3{1.0f, 1.0f, 1.0f}, Rect{0, y, width(), y + 12}, countText_, 1, false);
    }
    if (!topLabel_.isEmpty())
        s->drawText(dc, s->consoleFont, topLabelColour, Rect{0, 0, width(), 12}, topLabel_, 0, false);
}

void WIIBase::postClick(uint8_t button, bool isDouble, uint16_t modifiers) {
    IIMouseEvent event(this, button, isDouble, modifiers, item_);
    mouseCallback.post(&event);
}

// The point is relative to this widget, so its screen position is added before the root is
// searched. The event carries both forms.
void WIIBase::postDrop(const Point& p) {
    WWindow* root = getRoot();
    const Point at = getScreenPosition();
    const Point screen{at.x + p.x, at.y + p.y};
    WWindow* target = root ? root->deepestChildAt(screen) : nullptr;
    // The root alone under the pointer is empty screen.
    if (!target || target == root) return;
    IIDragDropEvent event;
    event.widget = this;
    event.target = target;
    event.x = p.x;
    event.y = p.y;
    event.item = item_;
    event.screenPoint = screen;
    // Runs from the target up to the topmost parent, which is what targetInside searches.
    for (WWindow* w = target; w; w = w->parent()) event.chain.push_back(w);
    dropCallback.post(&event);
}

// Returns whether the pointer had moved far enough for a real drag. Capture, flag and picture are
// given up in either case, since a plain press sets them too.
bool WIIBase::endDrag() {
    dropMouseCapture();
    setDragFlag(false);
    setDragging(false);
    if (!dragStarted_) return false;
    dragStarted_ = 0;
    setCursor(nullptr);
    return true;
}

bool WIIBase::onMousePress(const Point& p, uint8_t button, uint16_t modifiers) {
    if (button != 1 && button != 2) return true;
    if (holdsMouseCapture()) {
        // A right press during a drag removes the picture, the flag and the hand cursor but keeps
        // the capture. The next release gives the capture up, and posts a drop only if the pointer
        // has passed the threshold again by then.
        if (button == 2) {
            setDragging(false);
            setDragFlag(false);
            if (dragStarted_) {
                dragStarted_ = 0;
                setCursor(nullptr);
            }
        }
        return true;
    }
    WListItem::onMousePress(p, button, modifiers);
    postClick(button, false, modifiers);
    // The press already shows the picture, but dragStarted_ waits for onMouseMove, so a click
    // without movement ends with no drop.
    if (!notDraggable_ && button == 1) {
        pressPoint_ = p;
        takeMouseCapture();
        setDragFlag(true);
        setDragging(true);
    }
    return true;
}

bool WIIBase::onMouseMove(const Point& p, uint16_t) {
    if (notDraggable_ || dragStarted_ || !holdsMouseCapture()) return true;
    const int32_t dx = p.x - pressPoint_.x, dy = p.y - pressPoint_.y;
    // The threshold is a squared distance: 3 across and 4 down compares 25 with it, without a
    // square root.
    if (dx * dx + dy * dy > dragThreshold) {
        setCursor(gameCursors.hand.get());
        dragStarted_ = 1;
    }
    return true;
}

bool WIIBase::onMouseRelease(const Point& p, uint8_t, uint16_t) {
    if (!holdsMouseCapture()) return true;
    // endDrag runs first, so the search for the target and the drop callback find the capture,
    // flag and picture already given up.
    if (endDrag()) postDrop(p);
    return true;
}

bool WIIBase::onMouseDouble(const Point&, uint8_t button, uint16_t modifiers) {
    postClick(button, true, modifiers);
    return true;
}

// The flag is process-wide, so the result is true while an item is dragged from another widget as
// well.
bool WIIBase::onMouseWheel(const Point&, float, uint16_t) { return itemDragFlag() != 0; }

void WIIBase::onClose() {
    if (holdsMouseCapture()) {
        // The result is ignored on purpose of closing: a drag cut short this way posts no drop.
        endDrag();
        return;
    }
    setDragging(false);
}

// The row form: a fixed row size, no parent yet, and the small picture, which selects the
// "guismall" animation and the higher count line.
WIIList::WIIList(const Callback& onMouse, const Callback& onDrop)
    : WIIBase(nullptr, Rect{0, 0, rowWidth, rowHeight}, onMouse, onDrop) {
    smallPicture_ = 1;
}
