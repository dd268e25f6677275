#pragma once
// Menus that drop down. WPullDown is the open menu panel: it stacks list
// items in rows, grows to fit them and holds the mouse capture while open,
// so a press anywhere else reaches it and closes it, as does Escape; every
// other key is swallowed. WPullDownItem is a menu entry (a text, an
// optional right-aligned second text, icon and check mark) that fires on
// press or release and closes its panel; WPullDownSeperator is the etched
// line between entries.
//
// WPullDownList is the drop-down choice box of the editor's tool bars: a
// field showing the current choice and a "v" button. A click opens a panel
// under it with one entry per choice, an empty choice giving a separator;
// more than 16 choices open a scrolling list box in the panel instead. A
// choice is reported through the box's callback. The panel closes on its
// own and is deleted by the window manager later; the box only remembers
// it while it is open, and forgets it when it goes.
#include <cstdint>
#include <vector>

#include "morvane/core/refcount.h"
#include "morvane/gui/wlist_box.h"

class Image;
class WButton;
class WPullDownList;
class WText;

class WPullDown : public WWindow {
public:
    // Added to the parent, empty, holding the mouse capture (with hover
    // tracking). The close callback gets a WindowEvent for the panel when it
    // closes itself (a press outside, or Escape).
    WPullDown(WWindow* parent, const Rect& rect);
    WPullDown(WWindow* parent, const Rect& rect, const Callback& onClose);
    // Tells the box that opened it that it is gone.
    ~WPullDown() override;

    void draw(DrawContext& dc) override;
    // Plays the interface click; a press outside the panel closes it with 0.
    // Consumed.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    // Escape closes the panel as a press outside does; every key is consumed.
    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;

    // Places the item (owned from now on) after the last one, starting a
    // new row when it does not fit, and makes the panel end 4 pixels below
    // it. An item without a width takes the panel's width less 8; without a
    // height, the panel's height.
    void addItem(WListItem* item);

    int32_t nextX() const { return nextX_; }
    int32_t nextY() const { return nextY_; }
    int32_t rowHeight() const { return rowHeight_; }

    Callback closeCallback;

private:
    friend class WPullDownList;
    void closeItself();

    int32_t nextX_ = 4;
    int32_t nextY_ = 4;
    int32_t rowHeight_ = 0;
    // The box that opened the panel and still remembers it.
    WPullDownList* owner_ = nullptr;
};

class WPullDownItem : public WListItem {
public:
    // Holds a reference to the icon (none for null). With indent the text
    // starts at x 20, leaving room for the check mark.
    WPullDownItem(const Size& size, Image* icon, const String& text, const Callback& onSelect,
                  const Callback& onActivate, bool indent);
    WPullDownItem(const Size& size, Image* icon, const String& text, const String& shortcutText,
                  const Callback& onSelect, const Callback& onActivate, bool indent);
    WPullDownItem(const Size& size, Image* icon, const String& text, const char* shortcutText,
                  const Callback& onSelect, const Callback& onActivate, bool indent)
        : WPullDownItem(size, icon, text, String(shortcutText), onSelect, onActivate, indent) {}
    // Checkable, ticked as given.
    WPullDownItem(const Size& size, Image* icon, const String& text, bool ticked, const Callback& onSelect,
                  const Callback& onActivate, bool indent);
    ~WPullDownItem() override;

    // The hover fill, the check mark, the icon and the two texts.
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    // Both activate the entry; consumed.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;
    // Redraw for the hover highlight.
    void onMouseEnter(const Point& p) override;
    void onMouseLeave() override;
    // Posts to the activate callback, then closes the panel it stands in
    // with 0x10.
    void activate() override;

    const String& text() const { return text_; }
    const String& shortcutText() const { return shortcutText_; }
    bool isCheckable() const { return checkable_ != 0; }
    bool isTicked() const { return ticked_ != 0; }
    bool isIndented() const { return indent_ != 0; }
    Image* icon() const { return icon_.get(); }

private:
    String text_;
    String shortcutText_;
    uint8_t checkable_ = 0;
    uint8_t ticked_ = 0;
    uint8_t indent_ = 0;
    RefPtr<Image> icon_;
};

class WPullDownSeperator : public WListItem {
public:
    // No callbacks.
    explicit WPullDownSeperator(const Size& size);

    // Two translucent lines across the middle, a dark one over a light one.
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
};

class WPullDownList : public WWindow {
public:
    // Longer lists open as a scrolling list box.
    static constexpr size_t maxMenuChoices = 16;
    static constexpr int32_t listPanelHeight = 300;

    // Added to the parent, without choices; the caption and the "v" button
    // inside it.
    WPullDownList(WWindow* parent, const Rect& rect, const Callback& onChange);
    // An open panel stays until it closes itself; it no longer reports here.
    ~WPullDownList() override;

    void draw(DrawContext& dc) override;
    // Any button opens the choices; consumed.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;

    // Replaces the choices (an empty string stands for a separator) and
    // shows the first, or nothing; no event.
    void setChoices(const std::vector<String>& choices);
    // Shows a listed text without an event; any other text shows the first
    // choice and posts a change. Nothing without choices.
    void selectText(const String& text);
    // Shows the choice at a valid index; no event.
    void setSelection(int32_t index);
    const String& selectedText() const;
    // The first choice equal to the caption (case-sensitive), or -1.
    int32_t selectedIndex() const;

    // Opens the panel under the box (in the box's parent), unless one is
    // open already. The "v" button's target.
    void openList(Event* event = nullptr);
    // The targets of the entries and of the panel.
    void onMenuChoice(Event* event);
    void onListBoxChoice(Event* event);
    void onPanelClosed(Event* event);

    const std::vector<String>& choices() const { return choices_; }
    WText* caption() const { return caption_; }
    WButton* dropButton() const { return dropButton_; }
    WPullDown* openPanel() const { return openPanel_; }
    // The long form's list box while its panel is open.
    WListBox* listBox() const { return listBox_; }

    // Gets a WindowEvent for the box whenever the user chooses.
    Callback changeCallback;

private:
    friend class WPullDown;
    void postChange();
    // The box stops remembering the panel (and the panel the box).
    void forgetPanel();

    std::vector<String> choices_;
    WText* caption_ = nullptr;
    WButton* dropButton_ = nullptr;
    WPullDown* openPanel_ = nullptr;
    WListBox* listBox_ = nullptr;
};
