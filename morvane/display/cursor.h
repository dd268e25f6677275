#pragma once
// A mouse cursor: an image, its colour and the hot spot, the image pixel
// that sits at the mouse position. Made by the GUI style; displays that draw
// the cursor themselves take its image.
#include <cstdint>

#include "morvane/core/rect.h"
#include "morvane/core/refcount.h"
#include "morvane/image/color.h"

class Image;

class Cursor : public Object {
public:
    // Takes a reference on the image (which may be null).
    Cursor(Image* image, const Color& color, const Point& hotSpot);
    ~Cursor() override;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Replaces the image (taking a reference, releasing the old one) and the colour.
    void setImage(Image* image, const Color& color);

    Image* image() const { return image_; }
    const Color& color() const { return color_; }
    const Point& hotSpot() const { return hotSpot_; }
    void setHotSpot(const Point& p) { hotSpot_ = p; }

private:
    Color color_;
    Point hotSpot_;
    Image* image_ = nullptr;
};
