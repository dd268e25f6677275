/*
 * Stores palette indices, looking the colour up on reading and searching the palette on writing;
 * without a palette a write stores the grey level.
 */
#include "morvane/image/image_8pal.h"

Image8Pal* Image8Pal::create(Size size, Palette* palette) {
    if (!validSize(size, 1)) return nullptr;
    RefPtr<Image8Pal> image(new Image8Pal(size));
    if (!image->allocatePixels(size_t(size.width) * size_t(size.height))) return nullptr;
    image->setPalette(palette);
    return image.detach();
}

Color* Image8Pal::readPixel(Color* out, const Point& p) {
    const uint8_t index = at(p.x, p.y);
    *out = palette_ && index < palette_->count() ? (*palette_)[index] : Color{};
    return out;
}

void Image8Pal::writePixel(const Point& p, const Color& c) {
    row(p.y)[p.x] = uint8_t(palette_ ? palette_->findColor(c) : c.greyLevel());
}

Image* Image8Pal::createCompatible(Size size) {
    RefPtr<Palette> copy(new Palette);
    if (palette_) copy->setColors(palette_->colors());
    // With 256 entries each possible byte has a colour. The new image takes its own reference, so
    // dropping the local one is harmless.
    copy->resize(256);
    return create(size, copy.get());
}
