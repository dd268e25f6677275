/*
 * Shows one carried item by its entity handle and turns mouse input on it into click and drop
 * events for the owner. Setting a handle marks the texts dirty, the next tick rebuilds them, and
 * each draw looks the entity up again, so a stale handle draws no picture. A press takes the mouse
 * capture, raises the shared drag flag and shows the drag picture; movement past the threshold
 * makes it a drag, and the release of a started drag posts the drop. Release, close and destructor
 * each undo that shared state, which would otherwise outlive the widget.
 */
#include "play/gui/wiibase.h"

#include <algorithm>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/entity/entity.h"
#include "play/gui/wgame_main.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/file_manager.h"
#include "morvane/event/event_types.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "morvane/sprite/sprite_data.h"
#include "morvane/style/style_manager.h"

int32_t IIMouseEvent::typeId() const { return eventTypes().iiMouse; }
int32_t IIDragDropEvent::typeId() const { return eventTypes().iiDragDrop; }

bool IIDragDropEvent::targetInside(const WWindow* window) const {
    return window && std::find(chain.begin(), chain.end(), window) != chain.end();
}

// The caller owns the reference that detach hands out. The offset is checked against INT32_MAX
// because seek takes a signed 32-bit position. When the read fails, the RefPtr drops the half-read
// animation and the caller gets null.
SpriteAnimation* readPictureSet(const Sprite& sprite, int32_t set) {
    const SpriteAnimation* geometry = sprite.animationSet(set);
    if (!geometry || geometry->imageOffset() > uint32_t(INT32_MAX)) return nullptr;
    const String& name = sprite.name();
    File* file = FileManager::isDataName(name) ? fileManager.open(name, FILE_READ) : nullptr;
    if (!file) return nullptr;
    BIStream in(file, Stream::Attach::adopt);
    in.seek(int32_t(geometry->imageOffset()));
    RefPtr<SpriteAnimation> animation(geometry->build());
    animation->readImages(in);
    if (in.fail()) return nullptr;
    return animation.detach();
}

// The lights array must hold layerCount entries, one for each layer index, even where a layer has
// no image.
void drawPictureFrame(DrawContext& dc, const SpriteFrame& f, const Point& at, const LayerLight* lights, float gain) {
    for (int32_t layer = 0; layer < SpriteFrame::layerCount; ++layer) {
        const SpriteLayer& l = f.layers[layer];
        if (!l.image) continue;
        if (Palette* p = l.image->palette()) {
            // Earlier adjustments are cleared first, so a tint set by a previous draw does not
            // carry over when the gain is 1 and no new tint is set.
            p->resetAdjustments();
            const LayerLight& light = lights[layer];
            p->setLighting(Vec3(light.red, light.green, light.blue), light.strength, light.desaturation);
            if (gain != 1.0f) p->setTint(Vec3(gain, gain, gain));
        }
        dc.copyFrom(l.image, Point{at.x + f.extents.left + l.x, at.y + f.extents.top + l.y}, nullptr, nullptr);
    }
}

namespace {

// The entity a handle names in the World, or null (no World, stale handle).
Entity* shownEntity(EntityHandle handle) {
    // World::entityFromHandle can answer nullEntity, which is turned into a plain null here so
    // that callers need one test.
    if (!theWorld || handle.isNull()) return nullptr;
    Entity* e = theWorld->entityFromHandle(handle);
    return e == theWorld->nullEntity ? nullptr : e;
}

}  // namespace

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
    // The shared flag is cleared only by the widget that set it; otherwise deleting an idle row
    // would end the drag of another one.
    if (holdingDrag_) itemDragFlag() = 0;
    setDragging(false);
}

// Writes the shared flag whatever it held before, so switch it off only from the widget that holds
// the drag.
void WIIBase::setDragFlag(bool on) {
    holdingDrag_ = on ? 1 : 0;
    itemDragFlag() = holdingDrag_;
}

// The early return keeps a name override alive when the owner sets the same handle again. It also
// means that a changed quantity of the same item does not refresh the texts through this call.
void WIIBase::setItem(EntityHandle item) {
    if (item == item_) return;
    item_ = item;
    nameOverride_ = String();
    shownCount_ = 0;
    textDirty_ = 1;
}

void WIIBase::refreshText() {
    if (nameOverride_.isEmpty() && !item_.isNull()) {
        int32_t count = 0;
        String key;
        if (Entity* e = shownEntity(item_)) {
            // With a quantity of 12 and an nlCount of 3 the count is 9: the name gets "x9"
            // appended and the count text reads "x 9". A count of 1 or less shows no number, and
            // neither does a drag picture.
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

// Switching on builds a new parentless widget for the root on each call, so call it once a drag.
// Without a root nothing is marked as shown, and the later switch off does nothing.
void WIIBase::setDragging(bool on) {
    WGameMain* root = WGameMain::current();
    if (on) {
        if (!root) return;
        auto* picture = new WIIBase(nullptr, Rect{0, 0, dragWidth, dragHeight}, Callback(), Callback());
        picture->markDragPicture();
        picture->setItem(item_);
        const int32_t w = std::max(width(), 1), h = std::max(height(), 1);
        // The press point is scaled to the drag picture, so the pointer keeps its relative place
        // on the item. A 67 x 37 row pressed at (33, 18) gives the offset (-68, -33). The sizes
        // are at least 1 to avoid a division by zero.
        root->setDragPicture(picture, Point{-pressPoint_.x * dragWidth / w, -pressPoint_.y * dragHeight / h});
        dragPictureShown_ = 1;
        return;
    }
    // Only the widget that put a picture up takes it down, which makes repeated calls harmless.
    if (!dragPictureShown_) return;
    dragPictureShown_ = 0;
    if (root) root->setDragPicture(nullptr, Point{0, 0});
}

void WIIBase::onTick() {
    if (!textDirty_) return;
    // Cleared before the rebuild, so that a change marked during refreshText is kept for the next
    // tick.
    textDirty_ = 0;
    refreshText();
}

void WIIBase::draw(DrawContext& dc) {
    drawPicture(dc);
    drawLabels(dc);
}

void WIIBase::drawPicture(DrawContext& dc) {
    pictureRect_ = Rect{0, 0, 0, 0};
    if (Entity* e = shownEntity(item_)) {
        const Sprite* sprite = theWorld->map.sprite(e->spriteIndex);
        const int32_t sequence = sprite ? sprite->findAnimation(String(smallPicture_ ? "guismall" : "guibig")) : -1;
        const int32_t set = sequence < 0 ? -1 : sprite->sequenceSet(sequence);
        if (sprite && set >= 0) {
            // Read once per item shown; later frames draw from memory.
            const uint32_t key = (uint32_t(e->spriteIndex) << 16 | uint32_t(set)) + 1;
            if (key != pictureKey_) {
                // The key is stored before the read, so a picture that fails to load is not read
                // again on each frame. The 1 added to it keeps 0 free for "nothing read yet":
                // sprite 5 with set 2 gives 0x50003.
                pictureKey_ = key;
                picture_.reset(readPictureSet(*sprite, set));
            }
        }
        const SpriteFrame* f = sprite && set >= 0 && picture_ ? picture_->frame(0, 0) : nullptr;
        if (f) {
            const LayerLight light{pictureColour_.x, pictureColour_.y, pictureColour_.z, 1.0f, 0.0f};
            const LayerLight lights[SpriteFrame::layerCount] = {light, light, light, light};
            // The frame's top-left at the picture offset, centred vertically.
            const int32_t across = pictureCentred_ ? std::max((width() - f->extents.width()) / 2, 0) : 0;
            // The extents are subtracted because drawPictureFrame adds them back. In a centred
            // widget 67 wide, a frame 47 wide whose left extent is -20 gets x = 10 + 20 = 30, and
            // its left edge lands at 10.
            const Point at{pictureOffset_.x + across - f->extents.left,
                           pictureOffset_.y + (height() - f->extents.height()) / 2 - f->extents.top};
            drawPictureFrame(dc, *f, at, lights);
            pictureRect_ = Rect{at.x + f->extents.left, at.y + f->extents.top, at.x + f->extents.right,
                                at.y + f->extents.bottom};
        }
    }
}

Rect WIIBase::countBox() const {
    const int32_t y = smallPicture_ ? 25 : 62;
    return Rect{0, y, width(), y + 12};
}

void WIIBase::drawLabels(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    if (!countText_.isEmpty())
        s->drawText(dc, s->consoleFont, Vec3{1.0f, 1.0f, 1.0f}, countBox(), countText_, countAlignment(), false);
    if (!topLabel_.isEmpty())
        s->drawText(dc, s->consoleFont, topLabelColour, Rect{0, 0, width(), 12}, topLabel_, 0, false);
}

void WIIBase::postClick(uint8_t button, bool isDouble, uint16_t modifiers) {
    IIMouseEvent event(this, button, isDouble, modifiers, item_);
    mouseCallback.post(&event);
}

// Runs after endDrag, so capture, flag and picture are already given up when the window under the
// pointer is looked for. The point comes in widget coordinates and is moved to the screen for that
// search.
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
    for (WWindow* w = target; w; w = w->parent()) event.chain.push_back(w);
    dropCallback.post(&event);
}

// Clears dragStarted_ as it reports it, so a second call answers false and cannot lead to a second
// drop.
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
    // The click is posted at the press, so a drag of a plain item widget is preceded by a click
    // event.
    postClick(button, false, modifiers);
    if (!notDraggable_ && button == 1) {
        // setDragging works out the picture's offset from pressPoint_, so the point must be stored
        // first.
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
    // The distance is squared on both sides: a move of (6, 8) gives 100 and is still a click, (7,
    // 8) gives 113 and starts the drag.
    if (dx * dx + dy * dy > dragThreshold) {
        setCursor(gameCursors.hand.get());
        dragStarted_ = 1;
    }
    return true;
}

bool WIIBase::onMouseRelease(const Point& p, uint8_t, uint16_t) {
    if (!holdsMouseCapture()) return true;
    // A release before the threshold just tidies up, since the click has already been posted.
    if (endDrag()) postDrop(p);
    return true;
}

bool WIIBase::onMouseDouble(const Point&, uint8_t button, uint16_t modifiers) {
    postClick(button, true, modifiers);
    return true;
}

bool WIIBase::onMouseWheel(const Point&, float, uint16_t) { return itemDragFlag() != 0; }

// A row closed mid-drag (a pane rebuild detaches it first) ends the drag.
void WIIBase::onClose() {
    if (holdsMouseCapture()) dropMouseCapture();
    // Closing posts no drop. The flag is tested first because setDragFlag(false) would also clear
    // a flag set by another widget.
    if (holdingDrag_) setDragFlag(false);
    setDragging(false);
    if (dragStarted_) {
        dragStarted_ = 0;
        setCursor(nullptr);
    }
}

WIIList::WIIList(const Callback& onMouse, const Callback& onDrop)
    : WIIBase(nullptr, Rect{0, 0, rowWidth, rowHeight}, onMouse, onDrop) {
    // Selects the "guismall" animation and moves the count box to 25..37, so it ends exactly at
    // the row's bottom edge.
    smallPicture_ = 1;
}
