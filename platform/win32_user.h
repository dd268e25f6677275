#pragma once
// Stand-in for the system's window services over SDL2: window classes and
// windows with their styles, the window procedure, client and screen
// coordinates, the thread's message queue and the cursor.
//
// SDL events become the messages of the queue. As on the original system,
// some messages are sent straight to the window procedure instead of being
// queued (size, move, activation, cursor shape, close, desktop change):
// they reach it synchronously, from inside setWindowPos, showWindow or
// peekMessage, and carry no time.
#include <cstdint>

typedef struct SDL_Window SDL_Window;

namespace platform {

struct WindowRecord;
using HWND = WindowRecord*;
using HMENU = void*;
using HICON = void*;
using HCURSOR = void*;
using HINSTANCE = void*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND, uint32_t, WPARAM, LPARAM);

struct RECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct POINT {
    int32_t x = 0, y = 0;
};
struct MINMAXINFO {
    POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

struct MSG {
    HWND hwnd = nullptr;
    uint32_t message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // Tick count (platform::getTickCount) when the input happened.
    uint32_t time = 0;
    // Not kept by the stand-in; always (0, 0).
    POINT pt;
};

struct WNDCLASSEX {
    uint32_t style = 0;
    WNDPROC lpfnWndProc = nullptr;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    void* hbrBackground = nullptr;
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
};

// Messages.
constexpr uint32_t WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
                   WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_ERASEBKGND = 0x0014, WM_ACTIVATEAPP = 0x001C,
                   WM_CANCELMODE = 0x001F, WM_SETCURSOR = 0x0020, WM_GETMINMAXINFO = 0x0024,
                   WM_DISPLAYCHANGE = 0x007E, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
                   WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_SYSCOMMAND = 0x0112,
                   WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
                   WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
                   WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208,
                   WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A;

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
// WM_SYSCOMMAND commands.
constexpr WPARAM SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                 SC_CLOSE = 0xF060, SC_KEYMENU = 0xF100, SC_SCREENSAVE = 0xF140, SC_MONITORPOWER = 0xF170;
// Hit-test code of the client area (low word of WM_SETCURSOR's lParam).
constexpr int32_t HTCLIENT = 1;
// Mouse key-state flags of the mouse messages' wParam.
constexpr WPARAM MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10;
// One notch of the mouse wheel.
constexpr int32_t WHEEL_DELTA = 120;

// Window styles.
constexpr uint32_t WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_MINIMIZE = 0x20000000,
                   WS_VISIBLE = 0x10000000, WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000,
                   WS_CAPTION = 0x00C00000, WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000,
                   WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000,
                   WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                         WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008, WS_EX_WINDOWEDGE = 0x00000100, WS_EX_CLIENTEDGE = 0x00000200,
                   WS_EX_OVERLAPPEDWINDOW = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;
// Class styles.
constexpr uint32_t CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008;
constexpr int32_t CW_USEDEFAULT = int32_t(0x80000000);

// setWindowLongPtr / getWindowLongPtr slots.
constexpr int GWL_STYLE = -16, GWL_EXSTYLE = -20, GWL_USERDATA = -21;
// setWindowPos flags.
constexpr uint32_t SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOACTIVATE = 0x0010,
                   SWP_FRAMECHANGED = 0x0020;
// showWindow commands.
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_MINIMIZE = 6, SW_RESTORE = 9;
// redrawWindow flags.
constexpr uint32_t RDW_INVALIDATE = 0x0001, RDW_ERASE = 0x0004, RDW_FRAME = 0x0400;
// peekMessage removal.
constexpr uint32_t PM_NOREMOVE = 0, PM_REMOVE = 1;

// Virtual-key codes.
namespace vk {
constexpr uint32_t BACK = 8, TAB = 9, RETURN = 13, SHIFT = 16, CONTROL = 17, MENU = 18, PAUSE = 19,
                   CAPITAL = 20, ESCAPE = 27, SPACE = 32, PRIOR = 33, NEXT = 34, END = 35, HOME = 36, LEFT = 37,
                   UP = 38, RIGHT = 39, DOWN = 40, SNAPSHOT = 44, INSERT = 45, DELETE_ = 46, LWIN = 91,
                   RWIN = 92, APPS = 93, NUMPAD0 = 96, MULTIPLY = 106, ADD = 107, SUBTRACT = 109, DECIMAL = 110,
                   DIVIDE = 111, F1 = 112, F4 = 115, F10 = 121, F12 = 123, NUMLOCK = 144, SCROLL = 145,
                   LSHIFT = 160, RSHIFT = 161, LCONTROL = 162, RCONTROL = 163, LMENU = 164, RMENU = 165,
                   OEM_1 = 186, OEM_PLUS = 187, OEM_COMMA = 188, OEM_MINUS = 189, OEM_PERIOD = 190,
                   OEM_2 = 191, OEM_3 = 192, OEM_4 = 219, OEM_5 = 220, OEM_6 = 221, OEM_7 = 222;
}  // namespace vk

// Bits of a key message's lParam.
constexpr LPARAM KF_EXTENDED = LPARAM(1) << 24, KF_ALTDOWN = LPARAM(1) << 29, KF_REPEAT = LPARAM(1) << 30,
                 KF_UP = LPARAM(1) << 31;

inline LPARAM makeLParam(int32_t low, int32_t high) {
    return LPARAM((uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16)));
}
inline uint16_t loWord(uintptr_t v) { return uint16_t(v & 0xFFFF); }
inline uint16_t hiWord(uintptr_t v) { return uint16_t((v >> 16) & 0xFFFF); }

// Classes and windows. registerClassEx fails for a class name that is
// already registered; createWindowEx fails for an unknown class or when SDL
// cannot make the window.
bool registerClassEx(const WNDCLASSEX& windowClass);
bool isClassRegistered(const char* className);
HWND createWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style, int32_t x,
                    int32_t y, int32_t width, int32_t height);
// Sends WM_DESTROY, then closes the window; its queued messages are dropped.
bool destroyWindow(HWND window);
bool isWindow(HWND window);
intptr_t setWindowLongPtr(HWND window, int index, intptr_t value);
intptr_t getWindowLongPtr(HWND window, int index);
// Places the outer rectangle. Windows with a caption or sizing frame are
// held to the minimum tracking size their procedure gives for
// WM_GETMINMAXINFO. Sends WM_MOVE and WM_SIZE when they change.
bool setWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags);
bool showWindow(HWND window, int command);
// Sends WM_PAINT when the window has something invalid.
bool updateWindow(HWND window);
// The outer rectangle for a client rectangle of the given styles.
bool adjustWindowRectEx(RECT* rect, uint32_t style, bool hasMenu, uint32_t exStyle);
// Client rectangle (0, 0, width, height); all zero while minimised.
bool getClientRect(HWND window, RECT* rect);
bool getWindowRect(HWND window, RECT* rect);
bool clientToScreen(HWND window, POINT* point);
bool screenToClient(HWND window, POINT* point);
HWND getDesktopWindow();
// The client area needs painting: WM_PAINT is handed out once the queue is
// otherwise empty, until defWindowProc (or validateRect) handles it.
bool invalidateRect(HWND window, const RECT* rect, bool erase);
bool validateRect(HWND window, const RECT* rect);
bool redrawWindow(HWND window, const RECT* rect, void* region, uint32_t flags);
bool drawMenuBar(HWND window);
HMENU getMenu(HWND window);

// The message queue. peekMessage first turns pending SDL events into
// messages, then hands out the first one for the window (null: any window).
bool peekMessage(MSG* msg, HWND window, uint32_t filterMin, uint32_t filterMax, uint32_t remove);
// Typed characters arrive as WM_CHAR from SDL's text input; this answers
// whether the message is a key press that may type one.
bool translateMessage(const MSG* msg);
bool postMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once.
LRESULT sendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// The default handling: validates on WM_PAINT (erasing first when asked),
// closes on WM_CLOSE, shows the class cursor on WM_SETCURSOR, turns Alt+F4
// into SC_CLOSE and a lone Alt into SC_KEYMENU.
LRESULT defWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Cursors and resources. setCursor(null) hides the pointer; the arrow shows
// it. Icons are accepted and not shown.
HCURSOR setCursor(HCURSOR cursor);
bool isCursorShown();
HCURSOR loadCursor(HINSTANCE instance, const char* name);
HICON loadIcon(HINSTANCE instance, const char* name);
// Stock brushes; only identity matters here.
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4;
void* getStockObject(int index);
extern const char* const IDC_ARROW;

// Size of the primary desktop in pixels.
int32_t desktopWidth();
int32_t desktopHeight();

// The SDL window behind a window, for presenting and for tests that push
// SDL events at it.
SDL_Window* sdlWindow(HWND window);
uint32_t sdlWindowId(HWND window);
// Every window that exists, oldest first.
int windowCount();
HWND windowAt(int index);

}  // namespace platform
