/*
 * Runs the root of a window tree: input events go to the current modal window or else to the
 * manager itself, and dirty rectangles are gathered and redrawn once a frame. openDisplay supplies
 * the display and the event connections; without a display rootDraw does nothing. Closed windows
 * are only queued by deleteLater and deleted by a later deleteWindows, so one can be closed from
 * inside its own handlers. refresh sets the frame time, the input handlers copy it as the time of
 * the last input, and tick measures the help window's delay between the two.
 */
#include "morvane/window/window_manager.h"

#include <algorithm>
#include <memory>

#include "morvane/core/application.h"
#include "morvane/core/log.h"
#include "morvane/display/cursor.h"
#include "morvane/display/display.h"
#include "morvane/display/display_events.h"
#include "morvane/display/draw_context.h"
#include "morvane/event/event_manager.h"
#include "morvane/event/event_types.h"
#include "morvane/event/key_codes.h"
#include "morvane/event/key_events.h"
#include "morvane/image/image.h"
#include "morvane/style/style_manager.h"
#include "morvane/time/profile.h"
#include "morvane/time/time_manager.h"

namespace {

// Managers alive now, so that a window outliving its manager does not call it.
std::vector<WWindowManager*>& liveManagers() {
    static std::vector<WWindowManager*> list;
    return list;
}

// Closed windows that never had a manager; the last ones go at exit.
struct Orphans {
    ~Orphans() { deleteAll(); }
    void deleteAll() {
        while (!windows.empty()) {
            WWindow* w = windows.front();
            // Taken off the list before the delete, so that a destructor adding another orphan
            // finds the list in order; the loop then picks that one up too.
            windows.erase(windows.begin());
            delete w;
        }
    }
    std::vector<WWindow*> windows;
};
Orphans& orphans() {
    static Orphans o;
    return o;
}

}  // namespace

WWindowManager::WWindowManager(Application* application, Style* style)
    : WWindow(nullptr, Rect{}), application_(application) {
    manager_ = this;
    style_ = style;
    font_ = style ? style->normalFont : nullptr;
    // The null at the bottom stands for no modal window: once the last real one is removed,
    // front() gives null and input goes to the root again.
    modal_.push_back(nullptr);
    liveManagers().push_back(this);
}

WWindowManager::~WWindowManager() {
    closeDisplay();
    if (WWindow* help = helpWindow_) {
        // Cleared before the delete, so the pointer never refers to a window that is being
        // destroyed.
        helpWindow_ = nullptr;
        delete help;
    }
    // The windows go while the lists they may still call into exist.
    while (!deleteQueue_.empty() || firstChild()) {
        deleteQueued();
        deleteChildren();
    }
    setCurrentCursor(nullptr);
    modal_.clear();
    currentModal_ = nullptr;
    auto& live = liveManagers();
    // Done after the windows are gone, because forgetWindow gives up without touching the lists
    // once the manager is no longer found here.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void WWindowManager::deleteQueued() {
    while (!deleteQueue_.empty()) {
        WWindow* w = deleteQueue_.front();
        // Popped before the delete, since a destructor may itself change the queue; the front is
        // read afresh on each turn.
        deleteQueue_.pop_front();
        delete w;
    }
}

void WWindowManager::forgetWindow(WWindow* window) {
    auto& live = liveManagers();
    if (std::find(live.begin(), live.end(), this) == live.end()) return;
    if (window->state_ & modalRegistered) {
        modal_.remove(window);
        // The next window in the list becomes current, or null when only the bottom entry is left.
        currentModal_ = modal_.empty() ? nullptr : modal_.front();
    }
    deleteQueue_.remove(window);
    if (helpWindow_ == window) helpWindow_ = nullptr;
}

void WWindowManager::deleteOrphanLater(WWindow* window) {
    // deleteLater tests the same flag, so a window is queued once and in one place only, however
    // often it is closed.
    if (!window || (window->state_ & queuedForDeletion)) return;
    window->state_ |= queuedForDeletion;
    orphans().windows.push_back(window);
}

// Display

bool WWindowManager::openDisplay(Display* display) {
    if (!display) return false;
    // The new reference is taken before closeDisplay drops the old one, so opening the same
    // display again cannot release its last reference in between.
    display->addRef();
    // This also disconnects the earlier callbacks; otherwise opening a second time would connect
    // each handler twice.
    closeDisplay();
    display_ = display;
    if (!style_) style_ = styleManager.findStyle(String());
    if (!style_) {
        Log::reportTo(fatalLog, "morvane/window/window_manager", 388, "Could not find a window style");
        return false;
    }
    font_ = style_->normalFont;
    if (Image* screen = display_->screenImage()) resize(screen->size());
    const EventTypeIds& t = eventTypes();
    EventManager::connect(makeCallback(this, &WWindowManager::evtMousePress), t.mousePress);
    EventManager::connect(makeCallback(this, &WWindowManager::evtMouseRelease), t.mouseRelease);
    EventManager::connect(makeCallback(this, &WWindowManager::evtMouseDouble), t.mouseDouble);
    EventManager::connect(makeCallback(this, &WWindowManager::evtMouseMove), t.mouseMove);
    EventManager::connect(makeCallback(this, &WWindowManager::evtMouseWheel), t.mouseWheel);
    EventManager::connect(makeCallback(this, &WWindowManager::evtKeyPress), t.keyPress);
    EventManager::connect(makeCallback(this, &WWindowManager::evtKeyRelease), t.keyRelease);
    EventManager::connect(makeCallback(this, &WWindowManager::evtDisplayChange), t.displayChange);
    EventManager::connect(makeCallback(this, &WWindowManager::evtDisplayClose), t.displayClose);
    defaultCursor_ = style_->normalCursor;
    if (defaultCursor_) {
        defaultCursor_->addRef();
        // Nothing has asked for another cursor yet: the default one shows.
        if (showingDefault_) setCurrentCursor(defaultCursor_);
        display_->setCursorImage(hardwareCursor_ && cursorVisible_ ? defaultCursor_ : nullptr);
    }
    return true;
}

// Works with nothing open, and a second call releases nothing because the pointers are nulled. The
// current cursor has its own reference and stays set.
void WWindowManager::closeDisplay() {
    EventManager::disconnectAll(this);
    if (defaultCursor_) defaultCursor_->release();
    defaultCursor_ = nullptr;
    if (display_) display_->release();
    display_ = nullptr;
}

// Cursor

void WWindowManager::setCurrentCursor(Cursor* cursor) {
    if (cursor == currentCursor_) return;
    // The manager holds one reference for the current cursor, separate from the one held for the
    // default cursor, even when both are the same object.
    if (cursor) cursor->addRef();
    if (currentCursor_) currentCursor_->release();
    currentCursor_ = cursor;
}

bool WWindowManager::requestCursor(WWindow* requester, Cursor* cursor, bool onlyFromMouseChild) {
    // The old area has to be marked before the cursor changes, because getCursorRect measures the
    // current cursor's image. The call at the end marks the area of the new one.
    invalidateCursorArea();
    setCurrentCursor(nullptr);
    if (onlyFromMouseChild && requester != mouseChild_) return false;
    if (cursor) {
        setCurrentCursor(cursor);
        showingDefault_ = 0;
    } else if (defaultCursor_) {
        setCurrentCursor(defaultCursor_);
        showingDefault_ = 1;
    }
    // The display draws the cursor only in a hardware mode; otherwise the
    // manager draws it into the frame and the display must not as well.
    if (display_ && currentCursor_) display_->setCursorImage(hardwareCursor_ && cursorVisible_ ? currentCursor_ : nullptr);
    invalidateCursorArea();
    return true;
}

void WWindowManager::setCursorVisible(bool visible) {
    // Needed on both sides of the change, because a hidden cursor marks nothing: when hiding, this
    // call marks the area, and when showing, the one at the end does.
    invalidateCursorArea();
    cursorVisible_ = visible ? 1 : 0;
    if (display_) display_->setCursorImage(visible && hardwareCursor_ ? defaultCursor_ : nullptr);
    invalidateCursorArea();
}

void WWindowManager::setCursorMode(const String& mode) {
    if (mode == cursorMode_) return;
    cursorMode_ = mode;
    if (mode == "software") {
        hardwareCursor_ = threadedCursor_ = 0;
    } else if (mode == "hardware") {
        hardwareCursor_ = 1;
        threadedCursor_ = 0;
    } else if (mode == "threaded") {
        hardwareCursor_ = threadedCursor_ = 1;
    }
    // Without a display that supports it, both hardware modes fall back to software, and rootDraw
    // draws the cursor into the frame.
    if (!display_ || !display_->supportsHardwareCursor()) hardwareCursor_ = threadedCursor_ = 0;
    invalidateCursorArea();
    if (!display_) return;
    display_->setCursorThreaded(threadedCursor_ != 0);
    display_->setCursorImage(hardwareCursor_ ? currentCursor_ : nullptr);
}

void WWindowManager::setDefaultCursor(Cursor* cursor) {
    // The reference is added before the old one is released, so that passing the present default
    // cursor again does not free it.
    if (cursor) cursor->addRef();
    if (defaultCursor_) defaultCursor_->release();
    defaultCursor_ = cursor;
    // A cursor that some window requested stays up; the new default then shows when requestCursor
    // is next called with null.
    if (showingDefault_) {
        invalidateCursorArea();
        setCurrentCursor(cursor);
        if (display_) display_->setCursorImage(hardwareCursor_ && cursorVisible_ ? cursor : nullptr);
        invalidateCursorArea();
    }
}

Rect WWindowManager::getCursorRect() const {
    if (!currentCursor_ || !currentCursor_->image()) return Rect{-1, -1, -1, -1};
    const Point& h = currentCursor_->hotSpot();
    const Image* image = currentCursor_->image();
    // The hot spot, not the image corner, lies on the mouse position: with the mouse at (100, 80),
    // a hot spot of (4, 2) and a 32 by 32 image, the result is 96, 78, 128, 110.
    const int32_t x = mousePosition_.x - h.x, y = mousePosition_.y - h.y;
    return Rect{x, y, x + image->width(), y + image->height()};
}

void WWindowManager::invalidateCursorArea() {
    // Only a software cursor is part of the drawn frame, so moving a hardware one costs no redraw.
    if (cursorVisible_ && !hardwareCursor_ && currentCursor_) invalidateRect(getCursorRect());
}

// Dirty and present lists

void WWindowManager::addDirtyRect(const Rect& r) {
    // Only the part inside the manager's own rectangle is kept; a rectangle wholly outside it adds
    // nothing.
    const Rect c = r.intersection(rect_);
    if (!c.isEmpty()) dirty_.add(c);
}

void WWindowManager::addPresentRect(const Rect& r) {
    const Rect c = r.intersection(rect_);
    if (!c.isEmpty()) present_.add(c);
}

// Modal windows and deletion

void WWindowManager::addModal(WWindow* window, bool runLoop) {
    // A window already closed (in its onDoModal, say) has nothing to run.
    if (!window || (window->state_ & queuedForDeletion)) return;
    window->modalRunning_ = true;
    window->state_ |= modalLoopRunning | modalRegistered;
    // The newest modal window goes to the front and takes the input; those opened earlier wait
    // behind it in order.
    modal_.push_front(window);
    currentModal_ = window;
    // Cleared however the loop ends: an exception caught around it (a game
    // that cannot go on, back to the menus) must not leave the window for
    // ever undeletable, still connected to the keys.
    struct LoopEnd {
        WWindow* window;
        ~LoopEnd() { window->state_ &= uint8_t(~modalLoopRunning); }
    } loopEnd{window};
    // This call lasts as long as the modal loop, which deleteLater ends by clearing modalRunning_.
    // That flag lives in the window, so modalLoopRunning keeps deleteWindows from freeing it
    // meanwhile. Without runLoop the function returns at once and the window stays registered as
    // modal.
    if (runLoop && application_) application_->loop(window->modalRunning_);
}

void WWindowManager::deleteLater(WWindow* window) {
    if (!window || (window->state_ & queuedForDeletion)) return;
    deleteQueue_.push_back(window);
    window->state_ |= queuedForDeletion;
    // A modal window gives up the input at once, although the object lives on in the queue. If B
    // was opened over A, closing B makes A current, while closing A first leaves B current. With
    // modalRegistered cleared, forgetWindow need not search the modal list later.
    if (window->state_ & modalRegistered) {
        window->modalRunning_ = false;
        window->state_ &= uint8_t(~modalRegistered);
        modal_.remove(window);
        currentModal_ = modal_.empty() ? nullptr : modal_.front();
    }
}

void WWindowManager::deleteWindows() {
    // A destructor may queue or forget other windows: start over after each.
    for (bool again = true; again;) {
        again = false;
        for (auto it = deleteQueue_.begin(); it != deleteQueue_.end(); ++it) {
            WWindow* w = *it;
            // Its loop is still on the call stack and addModal will write to the window when it
            // ends, so it stays queued for a later call.
            if (w->state_ & modalLoopRunning) continue;
            deleteQueue_.erase(it);
            delete w;
            again = true;
            break;
        }
    }
    // Orphans belong to no manager, so whichever manager gets here first deletes them all.
    orphans().deleteAll();
}

void WWindowManager::setHelpWindow(WWindow* window) {
    if (window == helpWindow_) return;
    WWindow* old = helpWindow_;
    // The new window is stored before the old one is deleted; otherwise forgetWindow, called for
    // the old one, would match it here. The manager owns the help window, and null just removes
    // the present one.
    helpWindow_ = window;
    delete old;
    if (window)
        if (WWindow* p = window->parent()) p->removeChild(window);
}

// Frames

void WWindowManager::tick() {
    static Profile profile("WWindowManager::tick");
    ProfileScope section(profile);
    tickTree();
    if (currentModal_) currentModal_->modalTickTree();
    if (!helpWindow_) return;
    // Both times come from refresh, so the delay advances only with drawn frames. After input at
    // frame time 2000 the help window stays away at 2500 and comes up with the first frame from
    // 2501 on.
    const int64_t rest = frameTime_ - lastInput_;
    if (rest <= 500) {
        if (WWindow* p = helpWindow_->parent()) {
            helpWindow_->setTitle(String());
            helpWindow_->moveTo(Point{-1000, -1000});
            p->removeChild(helpWindow_);
        }
    } else if (!helpWindow_->parent()) {
        // Looked up before the help window joins the tree, so that it cannot be found as the
        // window under the mouse.
        WWindow* under = deepestChildAt(mousePosition_);
        // It is added even when there is no tooltip to show: having a parent keeps this branch
        // from running again until new input takes it out.
        addChild(helpWindow_, false);
        if (!under->tooltip.isEmpty()) {
            helpWindow_->moveTo(mousePosition_);
            helpWindow_->setTitle(under->tooltip);
        }
    }
}

void WWindowManager::refresh() {
    static Profile profile("WWindowManager::refresh()");
    ProfileScope section(profile);
    const int64_t previous = frameTime_;
    frameTime_ = getTimeMs();
    // Frames at 1000 and 1016 give a delta of 16 and 0.016 seconds.
    frameDelta_ = int32_t(uint32_t(frameTime_ - previous));
    frameSeconds_ = float(frameTime_) * 0.001f;
    deltaSeconds_ = float(frameDelta_) * 0.001f;
    if (frameTime_ >= nextSecond_) {
        // The next period counts from this frame, not from the missed mark: with the mark at 5000
        // and a frame at 5010, the next is 6010. The present frame counts towards the new period,
        // as the counter goes up after drawing.
        nextSecond_ = frameTime_ + 1000;
        frameRate_ = frameCounter_;
        frameCounter_ = 0;
    }
    rootDraw();
    ++frameCounter_;
}

namespace {
// The pixels a joined rectangle may add to the redraw. Each pixel of the map
// is drawn about three times over (floor, walls, actors), so a few hundred
// pixels outweigh one more rectangle: the map view's walking frames were
// fastest at 256 to 512, slower both at 0 and at 2048.
constexpr int64_t redrawSlack = 512;
}  // namespace

void WWindowManager::rootDraw() {
    static Profile profile("WWindowManager::rootDraw()");
    ProfileScope section(profile);
    if (!display_) return;
    // Read once, so that both halves of the function follow the same path even if the display's
    // mode changes during drawing.
    const bool threeD = display_->is3DActive();
    if (threeD) {
        // In 3D mode a frame is flushed only at the start of the next call; pending_ tells that
        // one is waiting.
        if (pending_) display_->flush(previous_, nullptr);
        previous_.clear();
    }
    RectList frame = dirty_;
    frame.clip(rect_);
    // Every draw below runs once per rectangle: many small ones (a crowd of
    // walkers, their popup lines) cost more than drawing a few pixels twice.
    frame.coalesce(redrawSlack);
    // Emptied after the copy and before drawing, so that anything a window invalidates while it
    // draws is kept for the next frame.
    dirty_.clear();
    if (Image* screen = display_->screenImage()) {
        std::unique_ptr<DrawContext> dc(display_->newDrawContext(screen, frame, topLeft()));
        if (!dc->clip.isEmpty()) {
            display_->lockScreen();
            drawTree(*dc);
            // The software cursor comes last, so that it lies over every window.
            if (cursorVisible_ && !hardwareCursor_ && currentCursor_ && currentCursor_->image()) {
                const Point& h = currentCursor_->hotSpot();
                dc->copyFrom(currentCursor_->image(), Point{mousePosition_.x - h.x, mousePosition_.y - h.y}, nullptr,
                             nullptr);
            }
            display_->unlockScreen();
        }
    }
    if (!threeD) {
        display_->flush(frame, &present_);
        present_.clear();
        // Leaving 3D mode drops the waiting frame, so a later return to it does not flush old
        // rectangles.
        previous_.clear();
        pending_ = false;
    } else {
        previous_ = frame;
        present_.clear();
        pending_ = true;
    }
}

// Input

WWindow* WWindowManager::inputTarget(Point* p) const {
    if (!currentModal_) return const_cast<WWindowManager*>(this);
    const Point s = currentModal_->getScreenPosition();
    // Turns the point into the modal window's own coordinates: with the window at (200, 150), a
    // press at (230, 160) becomes (30, 10). The callers pass a copy, so the event keeps its screen
    // position.
    p->x -= s.x;
    p->y -= s.y;
    return currentModal_;
}

void WWindowManager::evtMousePress(Event* event) {
    const auto* e = static_cast<MouseButtonEvent*>(event);
    // Frame time is used instead of the clock because tick subtracts this from frameTime_.
    lastInput_ = frameTime_;
    // Mouse buttons share the table with the keys. A number beyond the table is not recorded but
    // still reaches the window.
    if (e->button < keyCodeCount) keysDown[e->button] = 1;
    Point p = e->position;
    inputTarget(&p)->mousePress(p, e->button, e->modifiers);
}

void WWindowManager::evtMouseRelease(Event* event) {
    const auto* e = static_cast<MouseButtonEvent*>(event);
    lastInput_ = frameTime_;
    if (e->button < keyCodeCount) keysDown[e->button] = 0;
    Point p = e->position;
    inputTarget(&p)->mouseRelease(p, e->button, e->modifiers);
}

void WWindowManager::evtMouseDouble(Event* event) {
    const auto* e = static_cast<MouseButtonEvent*>(event);
    lastInput_ = frameTime_;
    Point p = e->position;
    inputTarget(&p)->mouseDouble(p, e->button, e->modifiers);
}

void WWindowManager::evtMouseWheel(Event* event) {
    const auto* e = static_cast<MouseWheelEvent*>(event);
    lastInput_ = frameTime_;
    Point p = e->position;
    inputTarget(&p)->mouseWheel(p, e->delta, e->modifiers);
}

void WWindowManager::evtMouseMove(Event* event) {
    const auto* e = static_cast<MouseMoveEvent*>(event);
    lastInput_ = frameTime_;
    // Marks the cursor at its old place, so it must come before mousePosition_ changes. The last
    // call marks the new place, with whatever cursor the mouse handlers chose.
    invalidateCursorArea();
    if (display_) display_->setCursorPosition(e->position);
    mousePosition_ = e->position;
    Point p = e->position;
    inputTarget(&p)->mouseMove(p, e->modifiers);
    invalidateCursorArea();
}

namespace {
// The modifier bits of keys held down (the locks and the window's own bits
// are not).
constexpr uint16_t heldModifiers = modifier::shift | modifier::lshift | modifier::rshift | modifier::control |
                                   modifier::lcontrol | modifier::rcontrol | modifier::alt | modifier::lalt |
                                   modifier::ralt;
}  // namespace

void WWindowManager::evtKeyPress(Event* event) {
    const auto* e = static_cast<KeyEvent*>(event);
    const uint8_t k = e->keyCode;
    if (k < keyCodeCount) {
        // A repeated press overwrites this, so the release goes by the modifiers of the latest
        // press event.
        pressModifiers_[k] = uint16_t(e->modifiers & heldModifiers);
        pressSeen_[k] = true;
    }
    keyPressed(k, e->character, e->modifiers);
    lastInput_ = frameTime_;
}

void WWindowManager::keyPressed(uint8_t k, uint8_t character, uint16_t modifiers) {
    // The current modal window and what lies in it take the keys; nothing
    // under it does.
    WWindow* target = currentModal_ ? currentModal_ : this;
    // These keys are offered to a key box first. When there is one, the key goes no further, even
    // if it is a repeat that the box does not get to answer.
    if (k == key::ret || k == key::npenter || k == key::escape) {
        if (WWindow* box = target->topKeyBox()) {
            // A held key answers once: its repeats must not answer the box
            // that comes up under this one.
            if (!(modifiers & modifier::repeated)) box->answerKey(k, character, modifiers);
            return;
        }
    }
    target->keyPress(k, character, modifiers);
}

void WWindowManager::evtKeyRelease(Event* event) {
    const auto* e = static_cast<KeyEvent*>(event);
    lastInput_ = frameTime_;
    // A key counts with the modifiers held when it went down: Shift let go
    // a moment before F12 still makes Shift+F12.
    uint16_t modifiers = e->modifiers;
    if (e->keyCode < keyCodeCount && pressSeen_[e->keyCode]) {
        // The held bits come from the press and the rest, such as the locks, from the release. A
        // release with no press seen before it keeps its own modifiers.
        modifiers = uint16_t((modifiers & ~heldModifiers) | pressModifiers_[e->keyCode]);
        pressSeen_[e->keyCode] = false;
    }
    // Chosen at the time of release, so a modal window opened between press and release gets the
    // release without the press.
    WWindow* target = currentModal_ ? currentModal_ : this;
    target->keyRelease(e->keyCode, e->character, modifiers);
}

void WWindowManager::evtDisplayChange(Event* event) {
    if (!display_ || static_cast<DisplayChangeEvent*>(event)->display != display_) return;
    // The old rectangles were measured for the former screen, and the invalidate at the end asks
    // for a full redraw anyway.
    dirty_.clear();
    previous_.clear();
    if (Image* screen = display_->screenImage()) resize(screen->size());
    invalidate();
}

void WWindowManager::evtDisplayClose(Event* event) {
    if (!display_ || static_cast<DisplayCloseEvent*>(event)->display != display_) return;
    // Only the current modal window is asked to close; any below it are left alone, and with none
    // open nothing happens here.
    if (currentModal_) currentModal_->requestClose(closeCancel);
}
