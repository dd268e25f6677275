#pragma once
// Lists of item windows. WListBox shows a scrollable set of WListItems that
// flow left to right and wrap into rows, so one class is both a plain list
// (items as wide as the box) and a grid of tiles (narrow items), with a
// vertical scroll bar along its right edge. WListItem is the base of every
// item: it knows whether it is its box's selected item and reports a press
// (selection) and a double press (activation) through two callbacks.
// WStdItem is the standard item: an optional image and one line of text.
//
// The box owns its items. Only the items inside the visible area are
// attached as child windows, so a list of thousands costs what its visible
// rows cost; the others wait detached until they scroll into view. Other
// children an owner adds to the box stay where they are. `clear` and
// `setItems` close the previous items (deleted later by the window
// manager); destroying the box deletes them at once, so none outlives a
// manager that is shutting down.
//
// Selection changes through a press on an unselected item, which fires its
// select callback, and through the box's selection operations, which fire
// nothing.
#include <cstdint>
#include <vector>

#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"

class Image;
class WListBox;
class WScrollBar;

class WListItem : public WWindow {
public:
    // A window of the size at (0, 0), without a parent. A width (height)
    // below 1 takes the box's usable width (its height less 6) at layout.
    WListItem(const Size& size, const Callback& onSelect, const Callback& onActivate);

    bool isTransparent() override { return true; }
    // Any button: selects the item unless it is selected already; consumed.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    // Activates; consumed.
    bool onMouseDouble(const Point& p, uint8_t button, uint16_t modifiers) override;

    // Posts a WindowEvent for the item to the activate callback.
    virtual void activate();
    // Makes the item its box's selection, then posts to the select callback.
    virtual void select();

    // Whether the parent is a list box whose selected item this is.
    bool isSelected() const;
    // The item's place in the box's content (0 at the top of the content).
    const Rect& layoutRect() const { return layoutRect_; }
    bool isAutoWidth() const { return autoWidth_ != 0; }
    bool isAutoHeight() const { return autoHeight_ != 0; }
    // The box that owns the item; null before setItems and after clear.
    WListBox* owner() const { return owner_; }

    Callback selectCallback;
    Callback activateCallback;

private:
    friend class WListBox;

    Rect layoutRect_;
    uint8_t autoWidth_ = 0;
    uint8_t autoHeight_ = 0;
    WListBox* owner_ = nullptr;
    // Its place in the owner's items.
    int32_t index_ = -1;
};

class WStdItem : public WListItem {
public:
    // Holds a reference to the image (none for null).
    WStdItem(const Size& size, Image* image, const String& text, const Callback& onSelect,
             const Callback& onActivate, bool showText = true, int32_t justification = 0, bool underline = false);
    // The same with a pointer for the owner (not owned).
    WStdItem(const Size& size, Image* image, const String& text, void* userData, const Callback& onSelect,
             const Callback& onActivate, bool showText = true, int32_t justification = 0, bool underline = false);
    ~WStdItem() override;

    // The image at the left, vertically centred, then the text in the
    // style's normal font: console green, or the selection colour when
    // selected. A selected ZAR image is tinted halfway toward the selection
    // colour; a selected item without text is outlined in it instead.
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }

    // Each redraws only on a change.
    void setJustification(int32_t justification);
    void setUnderline(bool underline);

    const String& text() const { return text_; }
    Image* image() const { return image_.get(); }
    int32_t justification() const { return justification_; }
    bool underline() const { return underline_ != 0; }
    bool showsText() const { return showText_ != 0; }

    void* userData = nullptr;

private:
    String text_;
    int32_t justification_ = 0;
    uint8_t underline_ = 0;
    uint8_t showText_ = 1;
    RefPtr<Image> image_;
};

class WListBox : public WWindow {
public:
    // Pixels one wheel notch scrolls.
    static constexpr int32_t wheelStep = 30;

    // Added to the parent, painting its background, with its scroll bar
    // 12 pixels wide along the right edge; empty.
    WListBox(WWindow* parent, const Rect& rect);
    // Deletes the items at once.
    ~WListBox() override;

    // The style's window fill while drawBackground is set.
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return drawBackground == 0; }
    // 30 pixels up a notch; consumed.
    bool onMouseWheel(const Point& p, float delta, uint16_t modifiers) override;
    // The bar becomes 16 pixels wide at the new right edge; the items are
    // laid out again.
    void onResized() override;

    // Closes the previous items, takes these (the box owns them from now
    // on; null entries are left out), lays them out and shows the top.
    void setItems(const std::vector<WListItem*>& items);
    const std::vector<WListItem*>& items() const { return items_; }
    // Null outside 0..count-1.
    WListItem* itemAt(int32_t index) const;
    // -1 for null and for items of other boxes.
    int32_t indexOf(const WListItem* item) const;
    WListItem* selectedItem() const { return selectedItem_; }
    int32_t selectedIndex() const { return indexOf(selectedItem_); }
    // Selects one of the box's items (others are ignored), optionally
    // scrolling its row to the top. No callback fires.
    void selectItem(WListItem* item, bool scrollToItem);
    void selectIndex(int32_t index, bool scrollToItem);
    void clearSelection(bool scrollToTop);
    void scrollToIndex(int32_t index);
    // Clamped to 0..content height less the visible page.
    void setScrollPosition(int32_t position);
    int32_t scrollPosition() const { return scrollPosition_; }
    // The content is taller than the view.
    bool canScroll() const;
    // Closes every item (queued with the window manager) and empties the
    // list; with detach the item windows leave the box first.
    void clear(bool detach);
    // Detaches the box's items; other children stay.
    void removeItemWindows();
    // Flows the items into rows, sets the bar up and scrolls to the top.
    void layoutItems();
    // Attaches exactly the items inside the view, at their places.
    void positionItems();
    // The bar's ScrollEvents.
    void onScroll(Event* event);

    WScrollBar* scrollBar() const { return scrollBar_; }
    // The height of the laid-out content (the scroller's maximum).
    int32_t contentHeight() const;

    // Set: the box paints its background and is opaque.
    uint8_t drawBackground = 1;

private:
    // The first item that may be visible: item tops never decrease along
    // the list, so the search is a bisection.
    size_t firstCandidate() const;
    // The visible page of the scroller, at least 1.
    int32_t page() const;

    WScrollBar* scrollBar_ = nullptr;
    std::vector<WListItem*> items_;
    WListItem* selectedItem_ = nullptr;
    int32_t scrollPosition_ = 0;
};
