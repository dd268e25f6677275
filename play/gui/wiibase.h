#pragma once
// The item widgets: every carried item a window of play shows (a row of an
// inventory list, the armour slot, a weapon hand, the picture of a count
// dialog) is a WIIBase showing one entity by its handle. It turns the mouse
// into two events for its owner: a click (IIMouseEvent) and, after a drag,
// a drop (IIDragDropEvent) naming the window under the pointer. While an
// item is dragged a picture of it follows the pointer, kept by the window
// of play. The widgets never change game state: the owner decides what a
// click or a drop means and sends the order.
//
// Both events are queued (Callback::post) and arrive in the next event
// step, after a frame's tick that may close the dragged row or the target
// (a pane rebuild, a mode change). So they carry, taken while every window
// still lived, the item handle, the release point on the screen and the
// chain of windows from the target up to the root. Receivers decide with
// those values and with windows they hold themselves ("the target is X":
// chain.front() == X; "the target lies inside X": X is in the chain) and
// never dereference the widget or target pointers.
#include <cstdint>
#include <vector>

#include "model/world/entity_handle.h"
#include "morvane/core/refcount.h"
#include "morvane/gui/wlist_box.h"

// Non-zero while a mouse button is held on an item widget. The root
// window's tick then lets the map view pick the pixel under the pointer at
// once, and item widgets swallow the wheel.
uint8_t& itemDragFlag();

class DrawContext;
class Sprite;
class SpriteAnimation;
struct SpriteFrame;
struct LayerLight;
class WIIBase;

// The set of the sprite with its images, read from the sprite's file as a
// renderer's cache reads it (the map keeps only the geometry); null when the
// file does not open or read.
SpriteAnimation* readPictureSet(const Sprite& sprite, int32_t set);
// Each of the frame's layers lit by its light, as a sprite draws its
// frames, the frame's origin at `at`; every colour then times the gain.
void drawPictureFrame(DrawContext& dc, const SpriteFrame& f, const Point& at, const LayerLight* lights,
                      float gain = 1.0f);

// A click on an item widget, of type "IIMouse".
class IIMouseEvent : public Event {
public:
    IIMouseEvent(WIIBase* source, uint8_t pressed, bool isDouble, uint16_t mods, EntityHandle shown)
        : widget(source), button(pressed), doubleClick(isDouble ? 1 : 0), modifiers(mods), item(shown) {}
    int32_t typeId() const override;
    Event* clone() const override { return new IIMouseEvent(*this); }

    WIIBase* widget;
    uint8_t button;       // 1 left, 2 right
    uint8_t doubleClick;  // 1 for the second click of a double click
    uint16_t modifiers;   // the engine's mouse modifier word, unchanged
    // The item the widget showed when the event was posted.
    EntityHandle item;
};

// A drag released over a window, of type "IIDragDrop".
class IIDragDropEvent : public Event {
public:
    int32_t typeId() const override;
    Event* clone() const override { return new IIDragDropEvent(*this); }

    // Whether the window is the target or one of its ancestors.
    bool targetInside(const WWindow* window) const;
    // Whether the window is the target itself.
    bool targetIs(const WWindow* window) const { return !chain.empty() && chain.front() == window; }

    WIIBase* widget = nullptr;
    // The deepest window under the pointer at the release.
    WWindow* target = nullptr;
    // The release point in the dragged widget's coordinates.
    int32_t x = 0, y = 0;
    // Taken at the post: the item shown, the release point on the screen
    // and the windows from the target up to the root.
    EntityHandle item;
    Point screenPoint{0, 0};
    std::vector<WWindow*> chain;
};

class WIIBase : public WListItem {
public:
    static constexpr int32_t dragWidth = 140;
    static constexpr int32_t dragHeight = 69;
    // Squared distance the pointer must pass before a press becomes a drag.
    static constexpr int32_t dragThreshold = 100;
    static inline const Vec3 topLabelColour{1.0f, 1.0f, 0.0f};

    // With a parent the widget is added to it at the rectangle; without one
    // it has the rectangle's size at (0, 0), for a list box to adopt.
    WIIBase(WWindow* parent, const Rect& rect, const Callback& onMouse, const Callback& onDrop);
    ~WIIBase() override;

    // A new handle empties the override, zeroes the shown count and marks
    // the texts dirty; the same handle changes nothing.
    void setItem(EntityHandle item);
    // Rebuilds the count, name, count text and help text, and redraws.
    virtual void refreshText();
    // Shows or removes the picture that follows the pointer; shown only
    // while the window of play exists.
    void setDragging(bool on);

    // The item picture, then the count and the top label over it.
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    void onTick() override;
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseDouble(const Point& p, uint8_t button, uint16_t modifiers) override;
    // Consumed only while an item is dragged, so the list box scrolls
    // otherwise.
    bool onMouseWheel(const Point& p, float delta, uint16_t modifiers) override;
    // A drag in progress ends with the widget.
    void onClose() override;

    EntityHandle item() const { return item_; }
    int32_t shownCount() const { return shownCount_; }
    const String& countText() const { return countText_; }
    const String& itemName() const { return itemName_; }
    const String& nameOverride() const { return nameOverride_; }
    const String& helpSuffix() const { return helpSuffix_; }
    const String& topLabel() const { return topLabel_; }
    bool isDragPicture() const { return dragPicture_ != 0; }
    bool isDraggable() const { return notDraggable_ == 0; }
    bool dragStarted() const { return dragStarted_ != 0; }
    bool showsDragPicture() const { return dragPictureShown_ != 0; }
    bool textDirty() const { return textDirty_ != 0; }
    bool smallPicture() const { return smallPicture_ != 0; }
    const Point& pressPoint() const { return pressPoint_; }
    const Point& pictureOffset() const { return pictureOffset_; }
    const Vec3& pictureColour() const { return pictureColour_; }
    // The frame of the item picture last drawn, in the widget's pixels
    // (empty when none was).
    const Rect& pictureRect() const { return pictureRect_; }
    // Where the widget's layout lets the item picture go: all of it, for
    // a plain item widget.
    virtual Rect pictureBox() const { return Rect{0, 0, width(), height()}; }

    void setNotDraggable(bool on) { notDraggable_ = on ? 1 : 0; }
    // The picture centred across the widget (plus the offset) rather than
    // at its left edge: a dialog's picture box framed in a well.
    void setPictureCentred(bool on) { pictureCentred_ = on ? 1 : 0; }
    bool pictureCentred() const { return pictureCentred_ != 0; }
    void setNameOverride(const String& name) { nameOverride_ = name; }
    void setTopLabel(const String& label) { topLabel_ = label; }
    void markDragPicture() { dragPicture_ = 1; }

    Callback mouseCallback;
    Callback dropCallback;

protected:
    // The release of a started drag: the deepest window under the screen
    // point, when there is one below the root, gets the drop event.
    void postDrop(const Point& p);
    // The click event of the shown item.
    void postClick(uint8_t button, bool isDouble, uint16_t modifiers);
    // The drag ends: capture, drag flag and picture go; a started drag
    // clears its flag and the cursor. True when the drag had started.
    bool endDrag();
    // Sets or clears the item-drag flag, remembering that this widget holds it.
    void setDragFlag(bool on);
    void drawPicture(DrawContext& dc);
    void drawLabels(DrawContext& dc);
    // Where the count text stands: right-justified under the picture.
    virtual Rect countBox() const;
    virtual int32_t countAlignment() const { return 1; }

    uint8_t dragPicture_ = 0;
    uint8_t notDraggable_ = 0;
    String nameOverride_;
    EntityHandle item_;
    int32_t shownCount_ = 0;
    String countText_;
    String topLabel_;
    String helpSuffix_;
    String itemName_;
    Point pressPoint_{0, 0};
    Point pictureOffset_{0, 0};
    uint8_t dragStarted_ = 0;
    uint8_t smallPicture_ = 0;
    uint8_t pictureCentred_ = 0;
    uint8_t dragPictureShown_ = 0;
    uint8_t textDirty_ = 1;
    Vec3 pictureColour_{1.0f, 1.0f, 1.0f};
    Rect pictureRect_{0, 0, 0, 0};
    // This widget set the item-drag flag and has not cleared it.
    uint8_t holdingDrag_ = 0;
    // The shown picture's set with its images, and (sprite << 16 | set) + 1
    // of the item it was read for.
    RefPtr<SpriteAnimation> picture_;
    uint32_t pictureKey_ = 0;
};

// The row of an inventory list: 67 x 37, the small picture.
class WIIList : public WIIBase {
public:
    static constexpr int32_t rowWidth = 67;
    static constexpr int32_t rowHeight = 37;

    WIIList(const Callback& onMouse, const Callback& onDrop);
};

// The armour slot of the equipment screen.
class WIIArmor : public WIIBase {
public:
    using WIIBase::WIIBase;
};
