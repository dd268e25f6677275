/*
 * Supplies the parts displays share: the windowed pseudo-mode, mode names, draw contexts, and a
 * screen copy that does nothing while there is no screen image.
 */
#include "morvane/display/display.h"

#include "morvane/display/draw_context.h"
#include "morvane/image/image.h"

DisplayMode DisplayMode::windowed() {
    DisplayMode m;
    m.name = "Windowed";
    m.flags = windowedFlag;
    return m;
}

String DisplayMode::modeName(int32_t width, int32_t height, int32_t bpp) {
    // The casts match %ld, which reads a long.
    return formatString("%ld x %ld x %ld", long(width), long(height), long(bpp));
}

DrawContext* Display::newDrawContext(Image* image, const RectList& clip, const Point& origin) {
    return new DrawContext(image, clip, origin);
}

void Display::copyRect(const Point& dest, const Rect& src, const Rect* clip) {
    if (Image* screen = screenImage()) screen->copyRect(dest, src, clip);
}
