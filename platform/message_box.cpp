/*
 * Shows a text in a modal SDL error box, or writes it to stderr when no display is reachable or
 * SDL cannot show the box.
 */
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

bool displayAvailable() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // These SDL drivers show nothing on screen, so they override a set DISPLAY.
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return false;
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

bool messageBox(const char* text, const char* caption, uint32_t /*flags*/) {
    if (displayAvailable() &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption ? caption : "", text ? text : "", nullptr) == 0)
        return true;
    std::fprintf(stderr, "[%s] %s", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    return false;
}

}  // namespace platform
