#pragma once
// Shared helpers of the imaging tests: capturing warnings and filling images.
#include <string>
#include <vector>

#include "morvane/core/log.h"
#include "morvane/image/image.h"
#include "morvane/image/image_32.h"
#include "support/warning_capture.h"

// The warning lines that hold the text.
inline int warningsWith(const WarningCapture& warnings, const std::string& part) {
    int n = 0;
    for (const std::string& l : warnings.all()) n += l.find(part) != std::string::npos;
    return n;
}

// A colour that differs at every position, alpha included.
inline Color patternColor(int32_t x, int32_t y) {
    return Color{uint8_t(x * 16 + y), uint8_t(y * 16 + x), uint8_t(x * 7 + y * 3), uint8_t(100 + x + y)};
}

inline void fillPattern(Image* image) {
    PixelAccess access(image);
    for (int32_t y = 0; y < image->height(); ++y)
        for (int32_t x = 0; x < image->width(); ++x) image->writePixel(Point{x, y}, patternColor(x, y));
}

inline void fillSolid(Image* image, const Color& c) {
    PixelAccess access(image);
    for (int32_t y = 0; y < image->height(); ++y)
        for (int32_t x = 0; x < image->width(); ++x) image->writePixel(Point{x, y}, c);
}

// An Image32 that counts lock and unlock calls and can refuse to lock, as a
// lost display surface does.
class SurfaceImage : public Image32 {
public:
    static SurfaceImage* make(int32_t w, int32_t h) {
        auto* image = new SurfaceImage(Size{w, h});
        image->allocatePixels(size_t(w) * size_t(h) * 4);
        return image;
    }
    bool lock() override {
        ++locks;
        return lockable;
    }
    void unlock() override { ++unlocks; }
    int locks = 0;
    int unlocks = 0;
    bool lockable = true;

private:
    explicit SurfaceImage(Size s) : Image32(s) {}
};
