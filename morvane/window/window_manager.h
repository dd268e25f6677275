#pragma once
// WWindowManager: the root window of the program's one window tree and its
// bridge to the engine. It turns the display's mouse and keyboard events
// into calls on one window (the current modal window, else itself; the
// tree routes from there), redraws only the dirty rectangles of the screen
// through drawTree (opaque windows hide what lies under them), draws the
// software cursor, counts frames, runs modal windows as nested application
// loops, deletes closed windows at the start of the next frame and shows
// tooltips.
//
// Each frame of the application calls deleteWindows (before the events are
// processed), tick, then refresh when the display can draw.
#include <cstdint>
#include <list>
#include <vector>

#include "morvane/core/rect_list.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wwindow.h"

class Application;
class Display;

class WWindowManager : public WWindow {
public:
    // The style may be null: openDisplay then takes the style manager's first.
    WWindowManager(Application* application, Style* style);
    // Closes the display, then deletes the help window, the queued windows
    // and the tree while its own lists still exist; then releases the rest.
    ~WWindowManager() override;

    // Shows the cursor a window asks for (null: the default cursor).
    bool requestCursor(WWindow* requester, Cursor* cursor, bool onlyFromMouseChild) override;
    // Frame timing, then rootDraw.
    virtual void refresh();

    // Retains the display, sizes the root to its screen, connects the input
    // handlers and shows the style's normal cursor. False for no display;
    // fatal without a style.
    bool openDisplay(Display* display);
    // Disconnects the handlers, releases the default cursor and the display.
    void closeDisplay();
    void destroy() { closeDisplay(); }
    // Ticks every window, the modal window's subtree, and the tooltip.
    void tick();
    // Redraws the dirty rectangles and presents them (a frame late while the
    // display renders in 3D).
    void rootDraw();
    // Screen rectangles, clipped to the screen.
    void addDirtyRect(const Rect& r);
    void addPresentRect(const Rect& r);
    // Makes the window the current modal window; with runLoop, runs the
    // application's loop until the window's running flag drops.
    void addModal(WWindow* window, bool runLoop);
    // Queues the window for deletion (once) and takes it out of the modal list.
    void deleteLater(WWindow* window);
    // Deletes the queued windows whose nested loops have ended.
    void deleteWindows();
    // The tooltip window, owned by the manager.
    void setHelpWindow(WWindow* window);
    void setCursorVisible(bool visible);
    // "software", "hardware" or "threaded"; needs an open display.
    void setCursorMode(const String& mode);
    void setDefaultCursor(Cursor* cursor);
    // The screen area of the current cursor; all -1 without one.
    Rect getCursorRect() const;
    void invalidateCursorArea();

    // Input handlers, connected by openDisplay.
    void evtMousePress(Event* event);
    void evtMouseRelease(Event* event);
    void evtMouseDouble(Event* event);
    void evtMouseMove(Event* event);
    void evtMouseWheel(Event* event);
    void evtKeyPress(Event* event);
    void evtKeyRelease(Event* event);
    void evtDisplayChange(Event* event);
    void evtDisplayClose(Event* event);
    // A key press as it enters the tree: Enter and Escape to the topmost
    // box (WWindow::setKeyButtons), else to the current modal window (the
    // manager itself without one), whose tree routes it on.
    void keyPressed(uint8_t key, uint8_t character, uint16_t modifiers);

    // A window destroyed other than by this manager leaves its lists.
    void forgetWindow(WWindow* window);
    // Closed windows that never had a manager wait here for the next
    // deleteWindows of any manager, or for the end of the program.
    static void deleteOrphanLater(WWindow* window);

    const RectList& dirtyList() const { return dirty_; }
    const RectList& previousList() const { return previous_; }
    const RectList& presentList() const { return present_; }
    RectList& dirtyList() { return dirty_; }
    RectList& previousList() { return previous_; }
    WWindow* currentModal() const { return currentModal_; }
    WWindow* helpWindow() const { return helpWindow_; }
    Display* display() const { return display_; }
    // The application whose loop runs the frames (not owned).
    Application* application() const { return application_; }
    Cursor* defaultCursor() const { return defaultCursor_; }
    Cursor* currentCursor() const { return currentCursor_; }
    bool isCursorVisible() const { return cursorVisible_ != 0; }
    bool isShowingDefault() const { return showingDefault_ != 0; }
    bool isHardwareCursor() const { return hardwareCursor_ != 0; }
    bool isThreadedCursor() const { return threadedCursor_ != 0; }
    const String& cursorMode() const { return cursorMode_; }
    int32_t frameRate() const { return frameRate_; }
    int64_t frameTime() const { return frameTime_; }
    int32_t frameDelta() const { return frameDelta_; }
    float frameSeconds() const { return frameSeconds_; }
    float deltaSeconds() const { return deltaSeconds_; }
    int64_t lastInput() const { return lastInput_; }
    size_t queuedCount() const { return deleteQueue_.size(); }
    // The modal list, newest first, ending with its null entry.
    const std::list<WWindow*>& modalList() const { return modal_; }

private:
    // The point relative to the current modal window, or the screen point.
    WWindow* inputTarget(Point* p) const;
    void setCurrentCursor(Cursor* cursor);
    void deleteQueued();

    RectList dirty_;
    RectList previous_;
    RectList present_;
    RectList spare_;
    int64_t nextSecond_ = 0;
    int32_t frameCounter_ = 0;
    int64_t frameTime_ = 0;
    int32_t frameDelta_ = 0;
    float frameSeconds_ = 0.0f;
    float deltaSeconds_ = 0.0f;
    int32_t frameRate_ = 0;
    std::list<WWindow*> modal_;
    WWindow* currentModal_ = nullptr;
    WWindow* helpWindow_ = nullptr;
    std::list<WWindow*> deleteQueue_;
    Application* application_ = nullptr;
    Display* display_ = nullptr;
    Cursor* defaultCursor_ = nullptr;
    // Retained while shown, so that a window deleted under the mouse cannot
    // leave it dangling.
    Cursor* currentCursor_ = nullptr;
    uint8_t cursorVisible_ = 1;
    [[maybe_unused]] uint8_t spareByte_ = 0;
    [[maybe_unused]] uint8_t debugSwitches_[2] = {0, 0};
    uint8_t showingDefault_ = 1;
    String cursorMode_;
    uint8_t hardwareCursor_ = 0;
    uint8_t threadedCursor_ = 0;
    int64_t lastInput_ = 0;
    // The last frame drawn on the 3D path waits for the next rootDraw.
    bool pending_ = false;
    // Each key's held modifiers at its last press, until its release.
    uint16_t pressModifiers_[keyCodeCount] = {};
    bool pressSeen_[keyCodeCount] = {};
};
