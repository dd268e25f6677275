#pragma once
// Where no window manager runs (a bare X server, a kiosk, some remote
// sessions), nobody answers a window's full-screen request: the X window
// keeps its size while SDL believes it covers the screen, so a frame scaled
// for the screen shows cropped and the pointer's places are wrong. This
// places the window itself where SDL believes it is.
struct SDL_Window;

namespace x11_placement {

// When the window is an X11 one and no window manager announces itself on
// the root window (_NET_SUPPORTING_WM_CHECK), moves and sizes the X window
// to SDL's idea of it: the display's bounds when full screen, its position
// and size otherwise. True when it moved the window; false where it stood
// there already, where a window manager runs, for another video driver,
// or on failure.
bool placeWithoutManager(SDL_Window* window, bool fullscreen);

}  // namespace x11_placement
