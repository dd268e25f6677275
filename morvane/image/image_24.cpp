/*
 * Stores three bytes per pixel with no alpha, so a colour's alpha is dropped on writing and reads
 * back as 255.
 */
#include "morvane/image/image_24.h"

Image24* Image24::create(Size size) {
    if (!validSize(size, 3)) return nullptr;
    RefPtr<Image24> image(new Image24(size));
    if (!image->allocatePixels(size_t(size.width) * size_t(size.height) * 3 + 1)) return nullptr;
    return image.detach();
}

Color* Image24::readPixel(Color* out, const Point& p) {
    // Color's members begin with blue, so the bytes fill it in memory order.
    const uint8_t* q = row(p.y) + ptrdiff_t(p.x) * 3;
    *out = Color{q[0], q[1], q[2], 255};
    return out;
}

void Image24::writePixel(const Point& p, const Color& c) {
    uint8_t* q = row(p.y) + ptrdiff_t(p.x) * 3;
    q[0] = c.b;
    q[1] = c.g;
    q[2] = c.r;
}

Image* Image24::createCompatible(Size size) { return create(size); }
