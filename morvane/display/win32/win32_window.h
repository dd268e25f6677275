#pragma once
// The program's one top-level window. It switches between full-screen and
// windowed styles, pumps its messages once a frame as an event device, turns
// them into the engine's key, mouse and close events, and drives its display
// when it is resized, painted, activated or the desktop changes.
#include <cstdint>

#include "morvane/core/rect.h"
#include "morvane/display/display.h"
#include "morvane/event/event_manager.h"
#include "platform/win32_user.h"

// The common base of the displays that live in a Win32Window. They draw
// only through the software renderer.
class Win32WindowDisplay : public Display {
public:
    String preferredRenderName(bool hardwareWanted) override;
    bool canUseRender(bool hardwareWanted, RenderDevice* device) override;
    // Builds back buffer and screen image for the current window or mode.
    virtual bool createBuffers() = 0;
    // Shows the desktop's own surface while the window is suspended.
    virtual void flipToGDI() = 0;
    // Presents the whole back buffer again.
    virtual void repaint() = 0;
};

class Win32Window : public EventDevice {
public:
    // Window styles.
    static constexpr int32_t styleFullscreen = 0;  // popup over the whole screen
    static constexpr int32_t styleCaptioned = 1;   // caption, no sizing frame
    static constexpr int32_t styleOverlapped = 2;  // ordinary sizable window
    static constexpr const char* windowClassName = "zemWin32Class";

    // A null title is made of the application's title, version and date.
    explicit Win32Window(const char* title = nullptr);
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;
    ~Win32Window() override;

    String className() const override { return String("Win32Window"); }
    // Takes every waiting message of the window; true when there was one.
    bool processEvents() override;
    virtual void onPaint();
    virtual void onResize();
    virtual void onMove();
    virtual void setActive(bool active);
    virtual void onHook() {}

    // Creates the window the first time, then gives it the style and client
    // size. Failing to create it is fatal.
    bool create(Size clientSize, Win32WindowDisplay* display, int32_t style, bool hideSystemCursor);
    void destroyWindow();
    // The client rectangle on the screen; a minimised window keeps its last.
    Rect clientRectOnScreen();
    // Nested: the first suspension deactivates (and in full screen shows the
    // desktop), the last resumption repaints and reactivates.
    void suspend(bool suspending);
    // Displays call this after building their buffers for the window's size.
    void noteBuffersBuilt() { lastGoodClientRect_ = clientRectOnScreen(); }

    platform::LRESULT handleMessage(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                    platform::LPARAM lParam, uint32_t time);

    struct KeyCode {
        uint8_t code = 0;
        uint16_t bits = 0;
    };
    // The engine key code of a virtual key and the modifier bits the key
    // message itself gives (extended, repeat, the side of a modifier key).
    static KeyCode keyCode(uint32_t virtualKey, platform::LPARAM lParam);
    void postKeyEvent(uint32_t virtualKey, bool pressed, uint32_t time, platform::LPARAM lParam);

    platform::HWND handle() const { return window_; }
    const String& title() const { return title_; }
    bool isActive() const { return active_ != 0; }
    uint16_t modifiers() const { return modifiers_; }
    int32_t style() const { return style_; }
    bool hidesSystemCursor() const { return hideSystemCursor_ != 0; }
    bool isGuarded() const { return modeChangeGuard_ != 0; }
    bool isAltMenuPending() const { return altMenuPending_ != 0; }
    int32_t suspendCount() const { return suspendCount_; }
    Win32WindowDisplay* display() const { return display_; }
    const Rect& lastGoodClientRect() const { return lastGoodClientRect_; }

    // Keeps display calls away while the window or display changes mode.
    class ModeChangeGuard {
    public:
        explicit ModeChangeGuard(Win32Window& w) : window_(w), saved_(w.modeChangeGuard_) { w.modeChangeGuard_ = 1; }
        ~ModeChangeGuard() { window_.modeChangeGuard_ = saved_; }
        ModeChangeGuard(const ModeChangeGuard&) = delete;
        ModeChangeGuard& operator=(const ModeChangeGuard&) = delete;

    private:
        Win32Window& window_;
        uint8_t saved_;
    };

private:
    static platform::LRESULT windowProc(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                        platform::LPARAM lParam);
    bool applyStyle(int32_t style, Size clientSize);
    void resizeClient(Size clientSize);
    void dispatchMouse(uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, uint32_t time);

    platform::HWND window_ = nullptr;
    String title_;
    Rect clientRect_;
    uint8_t active_ = 0;
    uint8_t hideSystemCursor_ = 0;
    Win32WindowDisplay* display_ = nullptr;
    uint16_t modifiers_ = 0;
    uint8_t modeChangeGuard_ = 0;
    uint8_t altMenuPending_ = 0;
    int32_t style_ = styleOverlapped;
    int32_t suspendCount_ = 0;
    // The client rectangle buffers were last built for.
    Rect lastGoodClientRect_;
};

// The window of the GDI display.
class GDIWindow : public Win32Window {
public:
    using Win32Window::Win32Window;
    ~GDIWindow() override = default;
};
