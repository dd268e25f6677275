#pragma once
// The display of the tests and benchmarks: a screen image in memory (or
// none at all), so that renders, windows and movies draw without a window.
// It answers what a test sets (the render it offers, the name it gives, 3D,
// a hardware cursor) and writes down what it is asked (renders attached,
// flushes, cursors, locks, modes set). A benchmark turns the lists off: they
// would grow with every frame it draws. setMode refuses the modes a test
// lists and otherwise takes the mode: a new screen image of that size (16
// bits for 16, else 32) and full-screen unless bpp is 0. Its mode list is
// the one a test sets (empty by default).
#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "morvane/core/rect_list.h"
#include "morvane/core/refcount.h"
#include "morvane/display/display.h"
#include "morvane/image/image.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_32.h"

class MemoryDisplay : public Display {
public:
    struct Flush {
        RectList dirty;
        RectList present;
        bool hadPresent = false;
    };

    // Shares the caller's screen (holds a reference of its own); null gives
    // a display without a screen image.
    explicit MemoryDisplay(Image* screen) : screen_(RefPtr<Image>::share(screen)) {}
    // Takes the given reference to its screen.
    explicit MemoryDisplay(RefPtr<Image> screen) : screen_(std::move(screen)) {}
    // Owns a new w x h screen of 32 bits.
    MemoryDisplay(int32_t w, int32_t h) : screen_(Image32::create(w, h)) {}

    void destroy() override {}
    bool setModeRecord(const DisplayMode&) override { return false; }
    bool setMode(int32_t w, int32_t h, int32_t bpp) override {
        const Mode mode{w, h, bpp};
        modeCalls.push_back(mode);
        if (refuseAllModes || std::find(refusedModes.begin(), refusedModes.end(), mode) != refusedModes.end())
            return false;
        if (bpp == 16)
            screen_ = RefPtr<Image>(Image16::create(PixelFormat::format565(), Size{w, h}));
        else
            screen_ = RefPtr<Image>(Image32::create(w, h));
        fullscreen = bpp != 0;
        return true;
    }
    // The modes a test lists, in its order.
    void getModes(std::vector<const DisplayMode*>& out) override {
        out.clear();
        for (const DisplayMode& m : modes) out.push_back(&m);
    }
    bool is3DActive() override { return threeD; }
    String preferredRenderName(bool) override { return renderName; }
    bool canUseRender(bool, RenderDevice*) override { return true; }
    bool setCursorImage(Cursor* c) override {
        if (keepLists) cursorImages.push_back(c);
        return hardwareCursor;
    }
    void setCursorThreaded(bool t) override {
        if (keepLists) threaded.push_back(t);
    }
    bool supportsHardwareCursor() override { return hardwareCursor; }
    void setRender(Render* render) override {
        ++setRenderCalls;
        lastRender = render;
    }
    Image* screenImage() override { return screen_.get(); }
    bool canDraw() override { return true; }
    void flush(const RectList& dirty, const RectList* extra) override {
        if (!keepLists) return;
        Flush f;
        f.dirty = dirty;
        if (extra) {
            f.present = *extra;
            f.hadPresent = true;
        }
        flushes.push_back(f);
    }
    bool isPageFlipping() override { return false; }
    bool isFullscreen() override { return fullscreen; }
    String shortName() override { return name; }
    void lockScreen() override { ++locks; }
    void unlockScreen() override { ++unlocks; }

    // The screen as the 32-bit image the size constructor made (null for a
    // shared screen of another format).
    Image32* image() const { return dynamic_cast<Image32*>(screen_.get()); }
    // The display's last cursor, as setCursorImage left it.
    Cursor* lastCursorImage() const { return cursorImages.empty() ? nullptr : cursorImages.back(); }

    // A mode: width, height, bits per pixel.
    using Mode = std::tuple<int32_t, int32_t, int32_t>;

    // What the display answers.
    std::vector<DisplayMode> modes;
    std::vector<Mode> refusedModes;
    bool refuseAllModes = false;
    bool fullscreen = false;
    String renderName = String("software");
    String name = String("unknown");
    bool threeD = false;
    bool hardwareCursor = false;
    // Whether flushes and cursor calls are written down.
    bool keepLists = true;

    // What it was asked.
    int32_t setRenderCalls = 0;
    Render* lastRender = nullptr;
    std::vector<Flush> flushes;
    std::vector<Cursor*> cursorImages;
    std::vector<bool> threaded;
    int32_t locks = 0, unlocks = 0;
    std::vector<Mode> modeCalls;

private:
    RefPtr<Image> screen_;
};
