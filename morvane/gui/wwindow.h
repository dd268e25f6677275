#pragma once
// WWindow: the base of every window and widget, a node of the one window
// tree under the window manager (which is itself a window). A window owns
// its children, keeps its rectangle in its parent's coordinates, draws in
// tree order (later siblings on top) and receives mouse and keyboard input
// passed down the tree. It never draws on demand: it marks screen
// rectangles dirty and the manager redraws them through drawTree. Modal
// windows run a nested application loop and end with a close code.
//
// Windows are never deleted while one of their own calls runs: close
// detaches a window and queues it, and the manager deletes it at the start
// of a later frame, so closing from a handler or from a callback aimed at
// the window is safe.
#include <cstdint>

#include "morvane/core/geometry.h"
#include "morvane/core/rect.h"
#include "morvane/event/event.h"
#include "morvane/string/string.h"

class Cursor;
class DrawContext;
class Font;
class RectList;
class Style;
class WWindow;
class WWindowManager;

// Close codes: the value a modal window's doModal returns is the one given
// to close. The standard ones are one-bit flags shared with message boxes.
constexpr int32_t closeYes = 0x1;
constexpr int32_t closeNo = 0x2;
constexpr int32_t closeOk = 0x4;
constexpr int32_t closeAccept = 0x8;
constexpr int32_t closeCancel = 0x10;
constexpr int32_t closeClose = 0x20;
constexpr int32_t closeRetry = 0x40;
constexpr int32_t closeApply = 0x80;
constexpr int32_t closeIgnore = 0x100;
constexpr int32_t closeAbort = 0x200;
constexpr int32_t closeOpen = 0x400;
constexpr int32_t closeSave = 0x800;

// The intrusive tree node: parent, first and last child, previous and next
// sibling. Children run from first (drawn first) to last (drawn on top, hit
// first). Deleting a node deletes its children, each detached first.
template <class T>
class hierachalTemplate {
public:
    hierachalTemplate() = default;
    hierachalTemplate(const hierachalTemplate&) = delete;
    hierachalTemplate& operator=(const hierachalTemplate&) = delete;
    virtual ~hierachalTemplate() { deleteChildren(); }

    T* parent() const { return parent_; }
    T* firstChild() const { return firstChild_; }
    T* lastChild() const { return lastChild_; }
    T* prevSibling() const { return prev_; }
    T* nextSibling() const { return next_; }

protected:
    // Links `child` under this node before `before` (at the end when null),
    // first unlinking it from wherever it is. Only the tree pointers change.
    void insertBefore(T* child, T* before) {
        if (!child || child == self()) return;
        hierachalTemplate* k = node(child);
        k->unlinkNode();
        k->parent_ = self();
        k->next_ = before;
        k->prev_ = before ? node(before)->prev_ : lastChild_;
        if (k->prev_)
            node(k->prev_)->next_ = child;
        else
            firstChild_ = child;
        if (before)
            node(before)->prev_ = child;
        else
            lastChild_ = child;
    }
    // Takes this node out of its parent's list.
    void unlinkNode() {
        if (!parent_) return;
        hierachalTemplate* p = node(parent_);
        if (prev_)
            node(prev_)->next_ = next_;
        else
            p->firstChild_ = next_;
        if (next_)
            node(next_)->prev_ = prev_;
        else
            p->lastChild_ = prev_;
        parent_ = prev_ = next_ = nullptr;
    }
    // Detaches and deletes every child, first to last.
    void deleteChildren() {
        while (T* c = firstChild_) {
            node(c)->unlinkNode();
            delete c;
        }
    }

private:
    T* self() { return static_cast<T*>(this); }
    static hierachalTemplate* node(T* t) { return t; }

    T* parent_ = nullptr;
    T* firstChild_ = nullptr;
    T* lastChild_ = nullptr;
    T* prev_ = nullptr;
    T* next_ = nullptr;
};

// The event of a window's callbacks, and the base of the widgets' change
// events; of type "window event".
class WindowEvent : public Event {
public:
    explicit WindowEvent(WWindow* source) : window(source) {}
    int32_t typeId() const override;
    Event* clone() const override { return new WindowEvent(*this); }

    WWindow* window;
};

class WWindow : public EventHandler, public hierachalTemplate<WWindow> {
public:
    // Input flags.
    static constexpr uint8_t mouseTransparent = 0x01;  // never the mouse child
    static constexpr uint8_t gameFlag = 0x02;          // set by some game windows
    static constexpr uint8_t stopsMouse = 0x04;        // default mouse handlers consume
    // State flags.
    static constexpr uint8_t mouseInside = 0x01;
    static constexpr uint8_t holdsCapture = 0x02;
    static constexpr uint8_t tracksMouse = 0x04;
    static constexpr uint8_t isFocusChild = 0x08;
    static constexpr uint8_t onFocusPath = 0x10;
    static constexpr uint8_t queuedForDeletion = 0x20;
    static constexpr uint8_t modalLoopRunning = 0x40;
    static constexpr uint8_t modalRegistered = 0x80;

    // A window in the parent's coordinates; with a parent it becomes the
    // parent's last child at once (attached, with the parent's style and font).
    WWindow(WWindow* parent, const Rect& rect);
    // Detaches from the parent, releases the cursor, then deletes every
    // child; the handler part disconnects the callbacks aimed at it last.
    ~WWindow() override;

    virtual void invalidateRects(const RectList& rects);
    // Marks the part of a local rectangle inside the window dirty on the
    // screen; nothing while hidden.
    virtual void invalidateRect(const Rect& rect);
    virtual void invalidate();
    // Paints the window; the context's clip leaves out what opaque children
    // and later siblings cover. The base paints nothing.
    virtual void draw(DrawContext& dc);
    virtual void spareHook() {}
    // False: the window covers its whole rectangle.
    virtual bool isTransparent() { return false; }
    virtual bool hitTest(const Point& p);
    virtual void hide();
    virtual void show();
    virtual void setVisible(bool visible);
    // Runs a nested loop until the window is closed; the close code. The
    // window lives until the next deleteWindows after the call.
    virtual int32_t doModal();
    virtual bool canClose() { return true; }
    virtual void requestClose(int32_t code);
    // Ends the window's loop (and those of modal windows below it),
    // detaches it and queues it for deletion.
    virtual void close(int32_t code);
    virtual void addChild(WWindow* child, bool atBottom);
    virtual void removeChild(WWindow* child);
    // The parent's answer, or this window at the top of the tree.
    virtual WWindow* getRoot();
    virtual void moveBy(const Point& offset);
    virtual void moveTo(const Point& p);
    virtual void resize(const Size& size);
    virtual void setX(int32_t x);
    virtual void setY(int32_t y);
    virtual void setWidth(int32_t w);
    virtual void setHeight(int32_t h);
    virtual void setRect(const Rect& r);
    virtual void centerInParent();
    virtual void clampToParent();
    virtual void bringToFront();
    virtual void sendToBack();
    virtual void setTitle(const String& title);
    virtual void setColor(const Vec3& color);
    virtual void arrangeInRows();
    virtual void arrangeInColumns();
    virtual void fitToChildren();
    // Retains the cursor shown while the mouse is over the window (null:
    // the default cursor).
    virtual void setCursor(Cursor* cursor);
    virtual bool updateMouseChild();
    virtual void focusNextChild();
    virtual void focusPrevChild();
    virtual void setFocusChild(WWindow* child);
    virtual void takeFocus();
    // Not owned.
    virtual void setFont(Font* font);
    virtual void onTick() {}
    virtual void onModalTick() {}
    // The window's own mouse handlers: consumed when input flag 0x04 is set.
    virtual bool onMouseMove(const Point& p, uint16_t modifiers);
    virtual bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers);
    virtual bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers);
    virtual bool onMouseDouble(const Point& p, uint8_t button, uint16_t modifiers);
    virtual bool onMouseWheel(const Point& p, float delta, uint16_t modifiers);
    virtual bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers);
    virtual bool onKeyRelease(uint8_t key, uint8_t character, uint16_t modifiers);
    virtual void onMouseEnter(const Point& p) { (void)p; }
    virtual void onMouseLeave() {}
    virtual void onFocusGained() {}
    virtual void onFocusLost() {}
    virtual void onAttached() {}
    virtual void onShow() {}
    virtual void onHide() {}
    virtual void onMouseChildHook() {}
    virtual void onTitleChanged() {}
    virtual void onClose() {}
    virtual void onDoModal() {}
    virtual void tickTree();
    virtual void modalTickTree();
    virtual void onResize(const Size& size) { (void)size; }
    virtual void onParentResize(const Size& size) { (void)size; }
    virtual void onResized() {}
    virtual void onParentResized(const Size& size) { (void)size; }
    virtual void onMove(const Point& offset) { (void)offset; }
    virtual void onParentMove(const Point& offset) { (void)offset; }
    virtual void onChildResize(const Size& size) { (void)size; }
    virtual void onChildMove(const Point& offset) { (void)offset; }
    virtual void attach();
    virtual void focusGained();
    virtual void focusLost();
    virtual void mouseEnter(const Point& p);
    virtual void mouseLeave();
    // Routing: the point in this window's coordinates; the mouse child
    // first, then the window's own handler. True when consumed.
    virtual bool mouseMove(const Point& p, uint16_t modifiers);
    virtual bool mousePress(const Point& p, uint8_t button, uint16_t modifiers);
    virtual bool mouseDouble(const Point& p, uint8_t button, uint16_t modifiers);
    virtual bool mouseWheel(const Point& p, float delta, uint16_t modifiers);
    virtual bool mouseRelease(const Point& p, uint8_t button, uint16_t modifiers);
    // The focus child, then every other visible child, then the window.
    virtual bool keyPress(uint8_t key, uint8_t character, uint16_t modifiers);
    virtual bool keyRelease(uint8_t key, uint8_t character, uint16_t modifiers);
    virtual void mouseChildHook();
    // A cursor request climbing to the manager, which shows it.
    virtual bool requestCursor(WWindow* requester, Cursor* cursor, bool onlyFromMouseChild);
    virtual bool captureMouse(WWindow* child, bool keepTracking);
    virtual bool releaseMouse(WWindow* child);
    virtual bool setFocus(WWindow* child);
    virtual bool releaseFocus(WWindow* child);

    // A widget's own capture: its parent keeps every mouse event on this
    // window (the parent's captureMouse with this window), gives it back,
    // and whether it holds it now. False without a parent.
    bool takeMouseCapture();
    bool dropMouseCapture();
    bool holdsMouseCapture() const;

    // The window's top-left on the screen (the root's own position excluded).
    Point getScreenPosition() const;
    WWindow* findChild(int32_t id) const;
    // Points in this window's coordinates.
    WWindow* childAt(const Point& p);
    WWindow* deepestChildAt(const Point& p);
    bool hasChild(const WWindow* w) const { return w && w->parent() == this; }
    bool isDescendant(const WWindow* w) const;
    bool isSelfOrDescendant(const WWindow* w) const { return w == this || isDescendant(w); }
    bool isChildOf(const WWindow* w) const { return w && parent() == w; }
    bool isDescendantOf(const WWindow* w) const { return w && w->isDescendant(this); }
    void setMouseChild(WWindow* child);
    void setFocusChildRaw(WWindow* child);
    // Redraws, in this window, what moving or resizing the child uncovered.
    void exposeAfterMove(WWindow* child, const Rect& old);
    // Ends the nested loops of this window and every window below it, and
    // queues those registered as modal.
    void markModalEnded();
    bool openModeless();
    // Callback targets of OK and Cancel buttons.
    void closeWithOk(Event* event);
    void closeWithCancel(Event* event);

    // Boxes and the keyboard. A box answers Enter (Return or keypad Enter)
    // and Escape while it is the topmost box of the windows the keys go to
    // (the current modal window's, else the whole tree; WWindowManager):
    // Enter presses its button that goes on (Yes, Ok, Done), Escape its way
    // back (No, Cancel, Close). Either may be null: that key then does
    // nothing, and the windows under the box never see it. The buttons are
    // the box's own descendants.
    void setKeyButtons(WWindow* enter, WWindow* escape);
    bool isKeyBox() const { return keyBox_; }
    // The registered buttons while they are still in the box; else null.
    WWindow* enterButton() const;
    WWindow* escapeButton() const;
    // The box's answer to Enter or Escape: the field being edited on its
    // focus path sees the key first (Enter commits the text, Escape puts it
    // back), then the button is pressed, unless the field answered the key
    // itself. False, and nothing done, for any other key.
    virtual bool answerKey(uint8_t key, uint8_t character, uint16_t modifiers);
    // Whether a field's own handling of the key is its box's answer (a
    // field that reports its Enter to a listener); false here.
    virtual bool answersKeyItself(uint8_t key) const { (void)key; return false; }
    // A press from the keyboard, as a click would press it: false for a
    // window that is no button, or cannot be pressed now.
    virtual bool pressFromKey() { return false; }
    // Begins typing into the window: false for one that takes no text.
    virtual bool beginTyping() { return false; }
    // Whether the window and its subtree take keys now; a window that drops
    // them for a while says no, and no box in it answers meanwhile.
    virtual bool takesKeys() { return true; }
    // Whether a modal run of this box gives its first field the focus
    // (true unless the box says otherwise).
    void setFocusFirstField(bool on) { focusFirstField_ = on; }
    // The topmost visible box of the subtree, this window included: later
    // children lie over earlier ones and a window's children over it. Null
    // when there is none.
    WWindow* topKeyBox();
    // The first visible window of the subtree, in tree order, that begins
    // typing; null when none does.
    WWindow* beginTypingInFirstField();
    void drawTree(DrawContext& dc);

    const Rect& rect() const { return rect_; }
    int32_t width() const { return rect_.width(); }
    int32_t height() const { return rect_.height(); }
    Point topLeft() const { return Point{rect_.left, rect_.top}; }
    bool isVisible() const { return visible_ != 0; }
    uint8_t stateFlags() const { return state_; }
    bool isModalRunning() const { return modalRunning_; }
    int32_t closeCode() const { return closeCode_; }
    WWindowManager* manager() const { return manager_; }
    const Point& mousePosition() const { return mousePosition_; }
    Cursor* cursor() const { return cursor_; }
    Style* style() const { return style_; }
    Font* font() const { return font_; }
    const Vec3& color() const { return color_; }
    const String& title() const { return title_; }
    WWindow* focusChild() const { return focusChild_; }
    WWindow* mouseChild() const { return mouseChild_; }

    // Set by the creator; the core reads only the id (findChild) and the tooltip.
    int32_t id = 0;
    String name;
    String tooltip;
    uint8_t spareBytes[2] = {0, 0};
    int32_t spareCounter = 0;
    uint8_t inputFlags = 0;
    // Posted with a WindowEvent for the window when bound.
    Callback enterCallback;
    Callback leaveCallback;
    Callback focusGainedCallback;
    Callback focusLostCallback;
    Callback spareCallbacks[2];

protected:
    friend class WWindowManager;

    String title_;
    uint8_t visible_ = 1;
    int32_t closeCode_ = 0;
    WWindowManager* manager_ = nullptr;
    Point mousePosition_{-1, -1};
    Rect rect_;
    Cursor* cursor_ = nullptr;
    Style* style_ = nullptr;
    Font* font_ = nullptr;
    Vec3 color_{1.0f, 1.0f, 1.0f};
    WWindow* focusChild_ = nullptr;
    WWindow* mouseChild_ = nullptr;
    uint8_t state_ = tracksMouse;
    // The running flag of the window's nested loop.
    bool modalRunning_ = false;
    // A box's key buttons (setKeyButtons).
    WWindow* enterButton_ = nullptr;
    WWindow* escapeButton_ = nullptr;
    bool keyBox_ = false;
    bool focusFirstField_ = true;

private:
    // Routing shared by the five mouse entry points.
    template <class Route, class Own>
    bool routeMouse(const Point& p, Route route, Own own);
};
