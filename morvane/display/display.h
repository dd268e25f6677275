#pragma once
// The display interfaces: a Display owns the screen (window, mode, back
// buffer, screen image, cursor) and presents dirty rectangles of it; a
// DisplayDevice is the factory of one kind of Display.
#include <cstdint>
#include <vector>

#include "morvane/core/rect.h"
#include "morvane/core/refcount.h"
#include "morvane/string/string.h"

class Cursor;
class DrawContext;
class Image;
class RectList;
class Render;
class RenderDevice;

// One selectable display mode. The windowed pseudo-mode has the windowed
// flag and all numbers 0.
struct DisplayMode {
    static constexpr uint8_t windowedFlag = 0x01;

    String name;
    uint8_t flags = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bpp = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;

    bool isWindowed() const { return (flags & windowedFlag) != 0; }
    // The pseudo-mode listed first by every display.
    static DisplayMode windowed();
    // "width x height x bpp".
    static String modeName(int32_t width, int32_t height, int32_t bpp);
};

class Display : public Object {
public:
    String className() const override { return String("Display"); }

    // Releases every buffer and surface and destroys the window.
    virtual void destroy() = 0;
    virtual bool setModeRecord(const DisplayMode& mode) = 0;
    // bpp 0 asks for a window.
    virtual bool setMode(int32_t width, int32_t height, int32_t bpp) = 0;
    // The selectable modes, the windowed pseudo-mode first.
    virtual void getModes(std::vector<const DisplayMode*>& modes) = 0;
    virtual bool canRender3D() { return false; }
    virtual bool is3DActive() { return false; }
    virtual String preferredRenderName(bool hardwareWanted) = 0;
    virtual bool canUseRender(bool hardwareWanted, RenderDevice* device) = 0;
    virtual bool renderMismatch() { return false; }
    // Where the mouse cursor is on the screen; read when the display draws
    // the cursor itself.
    virtual void setCursorPosition(const Point& p) { cursorPosition_ = p; }
    // False: the display cannot draw this cursor, the window manager does.
    virtual bool setCursorImage(Cursor*) { return false; }
    virtual void setCursorThreaded(bool) {}
    virtual bool supportsHardwareCursor() { return false; }
    // Attaches a renderer (null detaches).
    virtual void setRender(Render*) {}
    // The image all 2D drawing goes to.
    virtual Image* screenImage() = 0;
    // Drawing may happen this frame.
    virtual bool canDraw() = 0;
    // Presents the dirty rectangles, and those of the optional second list.
    virtual void flush(const RectList& dirty, const RectList* extra) = 0;
    virtual bool isPageFlipping() = 0;
    virtual bool isFullscreen() = 0;
    virtual String shortName() { return String("unknown"); }
    // A new context over the image with a copy of the clip list; the caller
    // deletes it.
    virtual DrawContext* newDrawContext(Image* image, const RectList& clip, const Point& origin);
    virtual void lockScreen() = 0;
    virtual void unlockScreen() = 0;
    // Moves a rectangle of the screen image.
    virtual void copyRect(const Point& dest, const Rect& src, const Rect* clip);

    const Point& cursorPosition() const { return cursorPosition_; }

protected:
    Point cursorPosition_;
};

class DisplayDevice : public Object {
public:
    String className() const override { return String("DisplayDevice"); }
    // A new display (count 1, the caller's), or null.
    virtual Display* createDisplay() = 0;
    virtual String description() { return String("Unknown Display Device"); }
    // The name selectDevice matches.
    virtual String key() { return String("unknown"); }
    virtual bool isPreferred() { return false; }
};
