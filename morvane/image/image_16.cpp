/*
 * Keeps pixels as packed 16-bit words and turns them into Color and back through the format's
 * channel masks on access. The base class's generic operations reach the pixels through readPixel
 * and writePixel, while filled rectangles work on the words directly under a lock.
 */
#include "morvane/image/image_16.h"

#include <cstring>

#include "morvane/core/log.h"

Image16* Image16::create(const PixelFormat& format, Size size) {
    if (format.bitsPerPixel != 16) {
        MV_WARNING("Image: a 16-bit image needs a 16-bit format, not %d bits", int(format.bitsPerPixel));
        return nullptr;
    }
    if (!validSize(size, 2)) return nullptr;
    // The RefPtr frees the image if its pixel memory cannot be had; detach passes the reference on
    // to the caller.
    RefPtr<Image16> image(new Image16(format, size));
    if (!image->allocatePixels(size_t(size.width) * size_t(size.height) * 2)) return nullptr;
    return image.detach();
}

uint16_t Image16::word(int32_t x, int32_t y) const {
    uint16_t w;
    // Copying the two bytes avoids reading them through a cast pointer, which would break the
    // aliasing rules.
    std::memcpy(&w, row(y) + ptrdiff_t(x) * 2, 2);
    return w;
}

void Image16::setWord(int32_t x, int32_t y, uint16_t w) { std::memcpy(row(y) + ptrdiff_t(x) * 2, &w, 2); }

Color* Image16::readPixel(Color* out, const Point& p) {
    *out = format_.unpack(word(p.x, p.y));
    return out;
}

void Image16::writePixel(const Point& p, const Color& c) { setWord(p.x, p.y, uint16_t(format_.pack(c))); }

Image* Image16::rect(const Rect& r, const Color& c, bool filled, const Rect* clip) {
    if (!filled) return Image::rect(r, c, false, clip);
    const Rect region = fillRegion(r, clip);
    if (region.isEmpty()) return this;
    PixelAccess access(this);
    if (!access) return this;
    if (c.a == 255) {
        // An opaque colour is the same word everywhere, so it is packed once.
        const uint16_t w = uint16_t(format_.pack(c));
        for (int32_t y = region.top; y < region.bottom; ++y)
            for (int32_t x = region.left; x < region.right; ++x) setWord(x, y, w);
        return this;
    }
    for (int32_t y = region.top; y < region.bottom; ++y) {
        for (int32_t x = region.left; x < region.right; ++x) {
            // The old colour comes back from its 5- or 6-bit channels, so repeated blending works
            // on already rounded values.
            setWord(x, y, uint16_t(format_.pack(mixOver(c, format_.unpack(word(x, y))))));
        }
    }
    return this;
}

Image* Image16::createCompatible(Size size) { return create(format_, size); }
