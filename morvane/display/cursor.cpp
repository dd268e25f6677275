/*
 * Holds one counted reference on the image for as long as the cursor uses it.
 */
#include "morvane/display/cursor.h"

#include "morvane/image/image.h"

Cursor::Cursor(Image* image, const Color& color, const Point& hotSpot) : color_(color), hotSpot_(hotSpot), image_(image) {
    if (image_) image_->addRef();
}

Cursor::~Cursor() {
    if (image_) image_->release();
}

void Cursor::setImage(Image* image, const Color& color) {
    // First, in case both are the same image.
    if (image) image->addRef();
    if (image_) image_->release();
    image_ = image;
    color_ = color;
}
