/*
 * Keeps a tree of windows whose rectangles are relative to their parents, with the window manager
 * at the root. The child list is the stacking order: drawing runs from the first child to the
 * last, and mouse searches run from the last to the first. Redraw requests, cursor requests, mouse
 * capture and keyboard focus climb from a window to the root, while painting and input come down.
 * State bits and the mouse and focus child pointers at each level record the current paths, so
 * changes to the tree must keep them in step. Closing detaches a window and queues it for
 * deletion, so code still running in it can finish.
 */
#include "morvane/gui/wwindow.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "morvane/core/rect_list.h"
#include "morvane/display/cursor.h"
#include "morvane/display/draw_context.h"
#include "morvane/event/event_types.h"
#include "morvane/event/key_codes.h"
#include "morvane/window/window_manager.h"

namespace {
Point minus(const Point& a, const Point& b) { return Point{a.x - b.x, a.y - b.y}; }
}  // namespace

int32_t WindowEvent::typeId() const { return eventTypes().windowEvent; }

WWindow::WWindow(WWindow* parent, const Rect& rect) : rect_(rect) {
    // This runs before the derived part of the object exists, so virtual hooks reached through
    // addChild are WWindow's own versions. The style and font are inherited here and are ready for
    // derived constructors.
    if (parent) parent->addChild(this, false);
}

WWindow::~WWindow() {
    // Leaving the parent first clears its focus and mouse pointers to this window while the
    // children still exist. The manager pointer survives the detachment, which lets the last step
    // tell the manager to forget the window.
    if (WWindow* p = parent()) p->removeChild(this);
    if (cursor_) cursor_->release();
    cursor_ = nullptr;
    deleteChildren();
    if (manager_ && manager_ != this) manager_->forgetWindow(this);
}

// Invalidation

void WWindow::invalidateRects(const RectList& rects) {
    for (const Rect& r : rects) invalidateRect(r);
}

void WWindow::invalidateRect(const Rect& r) {
    if (!visible_) return;
    const Rect c = r.intersection(Rect{0, 0, width(), height()});
    if (c.isEmpty() || !manager_) return;
    // A window detached from the manager's tree (a closed window, a list
    // item scrolled out of view) is not on the screen: its own position
    // would mark an unrelated area.
    Point s;
    // The loop adds each position below the root, not the root's own. A window at (10, 20) inside
    // one at (100, 50) under the root turns the local point (0, 0) into (110, 70).
    const WWindow* top = this;
    for (; top->parent(); top = top->parent()) {
        s.x += top->rect_.left;
        s.y += top->rect_.top;
    }
    if (top != manager_) return;
    manager_->addDirtyRect(c.offsetBy(s.x, s.y));
}

void WWindow::invalidate() { invalidateRect(Rect{0, 0, width(), height()}); }

void WWindow::draw(DrawContext&) {}

// Right and bottom edges are outside: a window 10 wide is hit at x from 0 to 9.
bool WWindow::hitTest(const Point& p) { return visible_ && p.x >= 0 && p.x < width() && p.y >= 0 && p.y < height(); }

void WWindow::hide() {
    if (!visible_) return;
    // Must come before the flag is cleared, because invalidateRect ignores a hidden window; show
    // does the two steps in the opposite order for the same reason.
    invalidate();
    visible_ = 0;
    onHide();
}

void WWindow::show() {
    if (visible_) return;
    visible_ = 1;
    invalidate();
    onShow();
}

void WWindow::setVisible(bool visible) {
    if (visible)
        show();
    else
        hide();
}

// Modal runs and closing

int32_t WWindow::doModal() {
    invalidate();
    // Comes before the focus test so that an entry focused by this hook puts the box on the focus
    // path, and the search for a first field is skipped.
    onDoModal();
    // A box that asks for text has the player typing into it at once.
    if (keyBox_ && focusFirstField_ && !(state_ & onFocusPath)) beginTypingInFirstField();
    // The window is still readable after its modal run because close only queues the deletion.
    // Without a manager nothing runs, and the result is the close code already stored.
    if (manager_) manager_->addModal(this, true);
    return closeCode_;
}

void WWindow::requestClose(int32_t code) {
    // canClose can refuse here; calling close directly does not ask it.
    if (canClose()) close(code);
}

void WWindow::close(int32_t code) {
    if (manager_ == this) return;
    // The code is stored before onClose, so that hook can read it. The later removal does not
    // clear manager_, which still decides who performs the delayed deletion.
    closeCode_ = code;
    markModalEnded();
    onClose();
    if (WWindow* p = parent()) p->removeChild(this);
    if (manager_)
        manager_->deleteLater(this);
    else
        WWindowManager::deleteOrphanLater(this);
}

void WWindow::markModalEnded() {
    // The subtree is listed first: windows leave it during the walk.
    std::vector<WWindow*> all{this};
    // The list grows while it is being walked, so it is indexed: push_back may move the elements
    // and would invalidate an iterator.
    for (size_t i = 0; i < all.size(); ++i)
        for (WWindow* c = all[i]->firstChild(); c; c = c->nextSibling()) all.push_back(c);
    for (WWindow* w : all) {
        w->modalRunning_ = false;
        // Windows registered for a modal run are detached and queued individually, even deep
        // inside the closing window. The others only lose their running flag and stay where they
        // are in the tree.
        if (!(w->state_ & modalRegistered)) continue;
        if (WWindow* p = w->parent()) p->removeChild(w);
        if (w->manager_) w->manager_->deleteLater(w);
    }
}

bool WWindow::openModeless() {
    if (manager_) manager_->addModal(this, false);
    return true;
}

void WWindow::closeWithOk(Event*) { requestClose(closeOk); }
void WWindow::closeWithCancel(Event*) { requestClose(closeCancel); }

// Boxes and the keyboard

namespace {

// Whether the window is `w` or one of its descendants, comparing pointers
// only: a button deleted since it was registered is never read.
bool inSubtree(const WWindow* root, const WWindow* w) {
    if (!w) return false;
    if (root == w) return true;
    for (const WWindow* c = root->firstChild(); c; c = c->nextSibling())
        if (inSubtree(c, w)) return true;
    return false;
}

}  // namespace

// Either button may be null; the window still becomes a key box, and answerKey then consumes that
// key without pressing anything. The pointers are not owned and are checked against the subtree on
// each read.
void WWindow::setKeyButtons(WWindow* enter, WWindow* escape) {
    enterButton_ = enter;
    escapeButton_ = escape;
    keyBox_ = true;
}

WWindow* WWindow::enterButton() const { return inSubtree(this, enterButton_) ? enterButton_ : nullptr; }
WWindow* WWindow::escapeButton() const { return inSubtree(this, escapeButton_) ? escapeButton_ : nullptr; }

bool WWindow::answerKey(uint8_t k, uint8_t character, uint16_t modifiers) {
    const bool enter = k == key::ret || k == key::npenter;
    if (!enter && k != key::escape) return false;
    // Follows only children on the active focus path. A focus child that is merely remembered at
    // its level does not count as the field being typed into.
    WWindow* field = this;
    while (field->focusChild_ && (field->focusChild_->state_ & onFocusPath)) field = field->focusChild_;
    // The field's handler runs first, but it ends the matter only if it returns true and
    // answersKeyItself agrees. Otherwise the box's button is pressed as well, so one Return can
    // both commit a field and press the button.
    if (field != this && field->onKeyPress(k, character, modifiers) && field->answersKeyItself(k)) return true;
    if (WWindow* button = enter ? enterButton() : escapeButton()) button->pressFromKey();
    return true;
}

WWindow* WWindow::topKeyBox() {
    // A hidden window, or one that takes no keys, rules out its whole subtree. Elsewhere the
    // topmost child is searched first and a nested box wins over the box around it.
    if (!visible_ || !takesKeys()) return nullptr;
    for (WWindow* c = lastChild(); c; c = c->prevSibling())
        if (WWindow* box = c->topKeyBox()) return box;
    return keyBox_ ? this : nullptr;
}

WWindow* WWindow::beginTypingInFirstField() {
    if (!visible_) return nullptr;
    // The window itself is tried before its children, and children in list order, so stacking
    // order decides which field comes first.
    if (beginTyping()) return this;
    for (WWindow* c = firstChild(); c; c = c->nextSibling())
        if (WWindow* field = c->beginTypingInFirstField()) return field;
    return nullptr;
}

// The tree

void WWindow::addChild(WWindow* child, bool atBottom) {
    if (!child || child == this) return;
    // A child has one parent at a time, so it leaves the old one before being linked here.
    if (WWindow* p = child->parent()) p->removeChild(child);
    insertBefore(child, atBottom ? firstChild() : nullptr);
    // attach runs before the style and font are copied, so onAttached still sees the previous
    // ones. The copies reach only the child itself, not windows already below it.
    child->attach();
    child->style_ = style_;
    child->font_ = font_;
    if (state_ & mouseInside) updateMouseChild();
}

void WWindow::removeChild(WWindow* child) {
    if (!child || child->parent() != this) return;
    if (focusChild_ == child) setFocusChildRaw(nullptr);
    // A leaving child must not keep the capture. The chain above is released and the local bits
    // reset by hand, because releaseMouse on this window would choose a new mouse child while the
    // old one is still linked.
    if (mouseChild_ == child && (state_ & holdsCapture)) {
        if (WWindow* p = parent()) p->releaseMouse(this);
        state_ = uint8_t((state_ & ~holdsCapture) | tracksMouse);
    }
    child->unlinkNode();
    invalidateRect(child->rect_);
    // Tested again because releasing the capture above can make this window lose the mouse, which
    // already clears its mouse child.
    if (mouseChild_ == child) {
        child->mouseLeave();
        mouseChild_ = nullptr;
    }
    // With no parent, attach resets the child's mouse position to (-1, -1) and calls onAttached,
    // so that hook runs on removal too.
    child->attach();
    if (state_ & mouseInside) updateMouseChild();
}

WWindow* WWindow::getRoot() {
    WWindow* p = parent();
    return p ? p->getRoot() : this;
}

void WWindow::attach() {
    WWindow* p = parent();
    // A detached window keeps its last manager, which close and the destructor still need after
    // the parent is gone.
    if (p) manager_ = p->manager_;
    for (WWindow* c = firstChild(); c; c = c->nextSibling()) c->attach();
    mousePosition_ = p ? minus(p->mousePosition_, topLeft()) : Point{-1, -1};
    invalidate();
    if (state_ & mouseInside) updateMouseChild();
    onAttached();
}

// Geometry

void WWindow::moveBy(const Point& offset) {
    // The old rectangle is kept so the parent can repaint what the move uncovers. Children's
    // rectangles are relative to this window and do not change; the children are only told.
    const Rect old = rect_;
    rect_ = rect_.offsetBy(offset.x, offset.y);
    invalidate();
    if (WWindow* p = parent()) {
        p->exposeAfterMove(this, old);
        p->onChildMove(offset);
    }
    onMove(offset);
    for (WWindow* c = firstChild(); c; c = c->nextSibling()) c->onParentMove(offset);
}

void WWindow::moveTo(const Point& p) {
    // An unchanged position triggers no hooks or redraw, a test that moveBy and resize do not
    // make.
    if (p.x != rect_.left || p.y != rect_.top) moveBy(Point{p.x - rect_.left, p.y - rect_.top});
}

void WWindow::resize(const Size& size) {
    const Rect old = rect_;
    rect_.right = rect_.left + size.width;
    rect_.bottom = rect_.top + size.height;
    invalidate();
    if (WWindow* p = parent()) {
        p->exposeAfterMove(this, old);
        p->onChildResize(size);
    }
    onResize(size);
    onResized();
    for (WWindow* c = firstChild(); c; c = c->nextSibling()) {
        c->onParentResize(size);
        c->onParentResized(size);
    }
}

void WWindow::setX(int32_t x) { moveTo(Point{x, rect_.top}); }
void WWindow::setY(int32_t y) { moveTo(Point{rect_.left, y}); }
void WWindow::setWidth(int32_t w) { resize(Size{w, height()}); }
void WWindow::setHeight(int32_t h) { resize(Size{width(), h}); }

void WWindow::setRect(const Rect& r) {
    // Move hooks run while the window still has its old size, and resize hooks run afterwards even
    // if the size is unchanged.
    moveTo(Point{r.left, r.top});
    resize(Size{r.width(), r.height()});
}

void WWindow::centerInParent() {
    // A box of 200 by 100 in a parent of 800 by 600 goes to (300, 250).
    if (WWindow* p = parent()) moveTo(Point{(p->width() - width()) / 2, (p->height() - height()) / 2});
}

void WWindow::clampToParent() {
    WWindow* p = parent();
    if (!p) return;
    // Writes the rectangle directly, with no redraw and no move hooks. Left and top are corrected
    // last, so they win when the window is too large: 120 wide at x 30 in a parent 100 wide, it
    // shifts to -20 and then to 0.
    if (rect_.right > p->width()) rect_ = rect_.offsetBy(p->width() - rect_.right, 0);
    if (rect_.bottom > p->height()) rect_ = rect_.offsetBy(0, p->height() - rect_.bottom);
    rect_ = rect_.offsetBy(std::max(rect_.left, 0) - rect_.left, std::max(rect_.top, 0) - rect_.top);
}

void WWindow::bringToFront() {
    if (WWindow* p = parent()) {
        // Restacking is a real removal and insertion: the window loses its place as focus child
        // and any mouse capture, and onAttached runs twice. The parent is held in a local because
        // the window has none between the two calls.
        p->removeChild(this);
        p->addChild(this, false);
    }
}

void WWindow::sendToBack() {
    if (WWindow* p = parent()) {
        p->removeChild(this);
        p->addChild(this, true);
    }
}

void WWindow::setTitle(const String& title) {
    if (title == title_) return;
    title_ = title;
    onTitleChanged();
}

void WWindow::setColor(const Vec3& color) {
    if (color == color_) return;
    color_ = color;
    invalidate();
}

void WWindow::arrangeInRows() {
    int32_t x = 0, y = 0, rowHeight = 0;
    for (WWindow* c = firstChild(); c; c = c->nextSibling()) {
        // In a window 100 wide, children 40 wide go to x 0 and 40; the third would end at 120 and
        // starts the next row, below the tallest child of this one.
        if (x + c->width() > width()) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        c->moveBy(Point{x - c->rect_.left, y - c->rect_.top});
        rowHeight = std::max(rowHeight, c->height());
        x += c->width();
    }
}

void WWindow::arrangeInColumns() {
    int32_t x = 0, y = 0, columnWidth = 0;
    for (WWindow* c = firstChild(); c; c = c->nextSibling()) {
        if (y + c->height() >= height()) {
            y = 0;
            x += columnWidth;
            columnWidth = 0;
        }
        c->moveBy(Point{x - c->rect_.left, y - c->rect_.top});
        columnWidth = std::max(columnWidth, c->width());
        y += c->height();
    }
}

void WWindow::fitToChildren() {
    // Only the right and bottom edges follow the children, so space left of or above them is kept.
    // Hidden children count, and a window without children becomes 0 by 0.
    int32_t right = 0, bottom = 0;
    for (WWindow* c = firstChild(); c; c = c->nextSibling()) {
        right = std::max(right, c->rect_.right);
        bottom = std::max(bottom, c->rect_.bottom);
    }
    resize(Size{right, bottom});
}

void WWindow::exposeAfterMove(WWindow* child, const Rect& old) {
    RectList region;
    if (!old.isEmpty()) region.add(old);
    if (width() > 0 && height() > 0) region.clip(Rect{0, 0, width(), height()});
    // Only the uncovered part remains: a child moved from x 0..10 to 4..14 leaves the strip 0..4.
    // If the new rectangle covers the old one there is nothing to expose.
    if (!child->rect_.isEmpty()) region.subtract(child->rect_);
    if (region.isEmpty()) return;
    // Only siblings below the child are visited, each receiving the strip in its own coordinates.
    for (WWindow* s = firstChild(); s && s != child; s = s->nextSibling()) {
        if (s->rect_.isEmpty() || !region.intersects(s->rect_)) continue;
        for (const Rect& r : region) s->invalidateRect(r.offsetBy(-s->rect_.left, -s->rect_.top));
    }
    invalidateRects(region);
}

// Cursor, mouse and focus

void WWindow::setCursor(Cursor* cursor) {
    if (cursor == cursor_) return;
    // The window holds a counted reference to its cursor, given up here on a change or in the
    // destructor.
    if (cursor) cursor->addRef();
    if (cursor_) cursor_->release();
    cursor_ = cursor;
    if (WWindow* p = parent()) p->requestCursor(this, cursor, false);
}

bool WWindow::updateMouseChild() {
    // Tracking is off during an ordinary capture, which keeps the mouse child fixed wherever the
    // mouse goes.
    if (!(state_ & tracksMouse)) return false;
    WWindow* candidate = nullptr;
    for (WWindow* c = lastChild(); c; c = c->prevSibling()) {
        if (!c->visible_ || (c->inputFlags & mouseTransparent)) continue;
        if (c->hitTest(minus(mousePosition_, c->topLeft()))) {
            candidate = c;
            break;
        }
    }
    if (candidate == mouseChild_) return false;
    setMouseChild(candidate);
    return true;
}

void WWindow::setMouseChild(WWindow* child) {
    if (child == mouseChild_) return;
    if (WWindow* old = mouseChild_) old->mouseLeave();
    mouseChild_ = child;
    if (child) child->mouseEnter(minus(mousePosition_, child->topLeft()));
}

void WWindow::focusNextChild() {
    // There is no wrapping: stepping past the last child leaves no focus child, and both step
    // functions then do nothing until one is set.
    if (focusChild_) setFocusChildRaw(focusChild_->nextSibling());
}

void WWindow::focusPrevChild() {
    if (focusChild_) setFocusChildRaw(focusChild_->prevSibling());
}

void WWindow::setFocusChild(WWindow* child) {
    if (hasChild(child)) setFocusChildRaw(child);
}

void WWindow::takeFocus() {
    // Changes only which child the parent remembers. Unlike setFocus, it neither climbs to the
    // root nor sets the focus path bits.
    if (WWindow* p = parent()) p->setFocusChild(this);
}

void WWindow::setFocusChildRaw(WWindow* child) {
    if (child == focusChild_) return;
    if (WWindow* old = focusChild_) old->focusLost();
    focusChild_ = child;
    if (child) child->focusGained();
}

void WWindow::setFont(Font* font) { font_ = font; }

// By default a mouse event passes on to the parent unless the window has the stopsMouse flag.
bool WWindow::onMouseMove(const Point&, uint16_t) { return (inputFlags & stopsMouse) != 0; }
bool WWindow::onMousePress(const Point&, uint8_t, uint16_t) { return (inputFlags & stopsMouse) != 0; }
bool WWindow::onMouseRelease(const Point&, uint8_t, uint16_t) { return (inputFlags & stopsMouse) != 0; }
bool WWindow::onMouseDouble(const Point&, uint8_t, uint16_t) { return (inputFlags & stopsMouse) != 0; }
bool WWindow::onMouseWheel(const Point&, float, uint16_t) { return (inputFlags & stopsMouse) != 0; }
bool WWindow::onKeyPress(uint8_t, uint8_t, uint16_t) { return false; }
bool WWindow::onKeyRelease(uint8_t, uint8_t, uint16_t) { return false; }

void WWindow::tickTree() {
    onTick();
    for (WWindow* c = firstChild(); c; c = c->nextSibling()) c->tickTree();
}

void WWindow::modalTickTree() {
    onModalTick();
    for (WWindow* c = firstChild(); c; c = c->nextSibling()) c->modalTickTree();
}

void WWindow::focusGained() {
    // The bit is set first so that the callback and the hook see the new state. The event lives on
    // the stack, so a receiver must not keep a pointer to it.
    state_ |= isFocusChild;
    if (focusGainedCallback.isBound()) {
        WindowEvent e(this);
        focusGainedCallback.post(&e);
    }
    onFocusGained();
}

void WWindow::focusLost() {
    state_ &= uint8_t(~isFocusChild);
    if (focusLostCallback.isBound()) {
        WindowEvent e(this);
        focusLostCallback.post(&e);
    }
    onFocusLost();
}

void WWindow::mouseEnter(const Point& p) {
    mousePosition_ = p;
    state_ |= mouseInside;
    // The cursor is requested before the child under the mouse is entered, so the deepest window
    // asks last. Callbacks also run from the innermost window outwards, both here and in
    // mouseLeave.
    if (WWindow* parentWindow = parent()) parentWindow->requestCursor(this, cursor_, false);
    updateMouseChild();
    if (enterCallback.isBound()) {
        WindowEvent e(this);
        enterCallback.post(&e);
    }
    onMouseEnter(p);
}

void WWindow::mouseLeave() {
    state_ &= uint8_t(~mouseInside);
    if (WWindow* p = parent()) p->requestCursor(this, nullptr, false);
    setMouseChild(nullptr);
    if (leaveCallback.isBound()) {
        WindowEvent e(this);
        leaveCallback.post(&e);
    }
    onMouseLeave();
}

// The mouse child gets the event first, and the window's own handler runs only if the child does
// not consume it. A point (50, 40) reaches a child at (30, 10) as (20, 30). During a capture the
// child may receive points outside its rectangle, even negative ones.
template <class Route, class Own>
bool WWindow::routeMouse(const Point& p, Route route, Own own) {
    mousePosition_ = p;
    updateMouseChild();
    if (WWindow* c = mouseChild_)
        if (route(c, minus(p, c->topLeft()))) return true;
    return own();
}

bool WWindow::mouseMove(const Point& p, uint16_t modifiers) {
    return routeMouse(
        p, [&](WWindow* c, const Point& q) { return c->mouseMove(q, modifiers); },
        [&] { return onMouseMove(p, modifiers); });
}

bool WWindow::mousePress(const Point& p, uint8_t button, uint16_t modifiers) {
    // Each window on the way down becomes its parent's focus child, whether or not the press is
    // consumed, so later keys follow the path that was clicked.
    takeFocus();
    return routeMouse(
        p, [&](WWindow* c, const Point& q) { return c->mousePress(q, button, modifiers); },
        [&] { return onMousePress(p, button, modifiers); });
}

bool WWindow::mouseDouble(const Point& p, uint8_t button, uint16_t modifiers) {
    return routeMouse(
        p, [&](WWindow* c, const Point& q) { return c->mouseDouble(q, button, modifiers); },
        [&] { return onMouseDouble(p, button, modifiers); });
}

bool WWindow::mouseWheel(const Point& p, float delta, uint16_t modifiers) {
    return routeMouse(
        p, [&](WWindow* c, const Point& q) { return c->mouseWheel(q, delta, modifiers); },
        [&] { return onMouseWheel(p, delta, modifiers); });
}

bool WWindow::mouseRelease(const Point& p, uint8_t button, uint16_t modifiers) {
    return routeMouse(
        p, [&](WWindow* c, const Point& q) { return c->mouseRelease(q, button, modifiers); },
        [&] { return onMouseRelease(p, button, modifiers); });
}

bool WWindow::keyPress(uint8_t key, uint8_t character, uint16_t modifiers) {
    // Held in a local so that a handler that changes the focus child does not cause the first one
    // to be asked twice. The other visible children follow, and the window itself comes last.
    WWindow* focus = focusChild_;
    if (focus && focus->keyPress(key, character, modifiers)) return true;
    for (WWindow* c = firstChild(); c; c = c->nextSibling())
        if (c != focus && c->visible_ && c->keyPress(key, character, modifiers)) return true;
    return onKeyPress(key, character, modifiers);
}

bool WWindow::keyRelease(uint8_t key, uint8_t character, uint16_t modifiers) {
    WWindow* focus = focusChild_;
    if (focus && focus->keyRelease(key, character, modifiers)) return true;
    for (WWindow* c = firstChild(); c; c = c->nextSibling())
        if (c != focus && c->visible_ && c->keyRelease(key, character, modifiers)) return true;
    return onKeyRelease(key, character, modifiers);
}

void WWindow::mouseChildHook() {
    if (mouseChild_) mouseChild_->mouseChildHook();
    onMouseChildHook();
}

bool WWindow::requestCursor(WWindow* requester, Cursor* cursor, bool onlyFromMouseChild) {
    WWindow* p = parent();
    if (!p) return false;
    if (onlyFromMouseChild && requester != mouseChild_) return false;
    // Each level passes itself on as the requester, so with the flag set the request climbs only
    // along the chain of mouse children.
    return p->requestCursor(this, cursor, onlyFromMouseChild);
}

bool WWindow::captureMouse(WWindow* child, bool keepTracking) {
    if (state_ & holdsCapture) releaseMouse(nullptr);
    // Ancestors are asked first, and a refusal ends the call before the capture bits are set here.
    // They capture with tracking off, which fixes the path down to this window; keepTracking
    // affects this level alone.
    if (WWindow* p = parent())
        if (!p->captureMouse(this, false)) return false;
    state_ |= holdsCapture;
    if (keepTracking)
        state_ |= tracksMouse;
    else
        state_ &= uint8_t(~tracksMouse);
    if (mouseChild_ != child) setMouseChild(child);
    return true;
}

bool WWindow::releaseMouse(WWindow* child) {
    // Only the child that currently has the capture can give it up. Tracking resumes once the
    // ancestors agree, and the window under the last known mouse position is entered.
    if (!(state_ & holdsCapture) || child != mouseChild_) return false;
    if (WWindow* p = parent())
        if (!p->releaseMouse(this)) return false;
    state_ = uint8_t((state_ & ~holdsCapture) | tracksMouse);
    updateMouseChild();
    return true;
}

bool WWindow::takeMouseCapture() {
    WWindow* p = parent();
    return p && p->captureMouse(this, false);
}

bool WWindow::dropMouseCapture() {
    WWindow* p = parent();
    return p && p->releaseMouse(this);
}

bool WWindow::holdsMouseCapture() const {
    const WWindow* p = parent();
    // A capture is recorded in the parent, as its bit together with its mouse child, and not in
    // the capturing window itself.
    return p && (p->state_ & holdsCapture) && p->mouseChild_ == this;
}

bool WWindow::setFocus(WWindow* child) {
    if (state_ & onFocusPath) releaseFocus(nullptr);
    // The path is built from the root down, so a refusal above leaves this level unmarked. Passing
    // null makes this window the end of the path.
    if (WWindow* p = parent())
        if (!p->setFocus(this)) return false;
    state_ |= onFocusPath;
    if (focusChild_ != child) setFocusChildRaw(child);
    return true;
}

bool WWindow::releaseFocus(WWindow* child) {
    if (!(state_ & onFocusPath) || child != focusChild_) return false;
    if (WWindow* p = parent())
        if (!p->releaseFocus(this)) return false;
    // The focus child stays remembered, so keyPress still offers it keys first after the path is
    // released.
    state_ &= uint8_t(~onFocusPath);
    return true;
}

// Queries

Point WWindow::getScreenPosition() const {
    Point p;
    // The root's own position is left out, as in invalidateRect, but here a detached tree also
    // gives a result, relative to its top window.
    for (const WWindow* w = this; w->parent(); w = w->parent()) {
        p.x += w->rect_.left;
        p.y += w->rect_.top;
    }
    return p;
}

WWindow* WWindow::findChild(int32_t key) const {
    for (WWindow* c = firstChild(); c; c = c->nextSibling())
        if (c->id == key) return c;
    return nullptr;
}

WWindow* WWindow::childAt(const Point& p) {
    // Unlike updateMouseChild, this also finds windows flagged as mouseTransparent if their
    // hitTest accepts the point.
    for (WWindow* c = lastChild(); c; c = c->prevSibling())
        if (c->visible_ && c->hitTest(minus(p, c->topLeft()))) return c;
    return nullptr;
}

WWindow* WWindow::deepestChildAt(const Point& p) {
    WWindow* w = this;
    Point q = p;
    while (WWindow* c = w->childAt(q)) {
        q = minus(q, c->topLeft());
        w = c;
    }
    return w;
}

bool WWindow::isDescendant(const WWindow* w) const {
    if (!w) return false;
    // A window is not its own descendant. The walk reads the given window's parent links, so the
    // pointer must be live, whereas inSubtree only compares addresses.
    for (const WWindow* p = w->parent(); p; p = p->parent())
        if (p == this) return true;
    return false;
}

// Drawing

void WWindow::drawTree(DrawContext& dc) {
    std::unique_ptr<DrawContext> a(dc.clone());
    a->clip.clip(Rect{0, 0, width(), height()});
    if (a->clip.isEmpty()) return;
    if (parent())
        for (WWindow* s = nextSibling(); s; s = s->nextSibling()) {
            if (!s->visible_ || s->isTransparent()) continue;
            // Opaque siblings above this window are cut out in local coordinates: one at x 20..40
            // becomes 10..30 for a window at x 10. If nothing is left, the children are skipped
            // too.
            a->clip.subtract(s->rect_.offsetBy(-rect_.left, -rect_.top));
            if (a->clip.isEmpty()) return;
        }
    {
        // A second copy loses the areas of opaque children, so the window does not paint beneath
        // them. The first copy stays whole for the children, and transparent ones get this
        // window's drawing as their background.
        std::unique_ptr<DrawContext> b(a->clone());
        for (WWindow* c = firstChild(); c && !b->clip.isEmpty(); c = c->nextSibling())
            if (c->visible_ && !c->isTransparent()) b->clip.subtract(c->rect_);
        if (!b->clip.isEmpty()) draw(*b);
    }
    // A child draws only within its own rectangle (its drawTree clips to it
    // first), so it gets only the part of the clip over it: a frame with
    // many dirty rectangles (walkers, their popup lines) copies each list
    // once rather than once a window, and skips the windows it misses.
    for (WWindow* c = firstChild(); c; c = c->nextSibling()) {
        if (!c->visible_ || !a->clip.intersects(c->rect_)) continue;
        RectList whole = std::move(a->clip);
        a->clip = whole.clippedCopy(c->rect_);
        std::unique_ptr<DrawContext> cd(a->child(c->topLeft()));
        // The full clip is restored before the next child, which must be cut from the whole area
        // and not from its sibling's part.
        a->clip = std::move(whole);
        c->drawTree(*cd);
    }
}
