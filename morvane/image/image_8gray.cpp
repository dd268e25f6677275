/*
 * Stores one grey byte per pixel, which serves both as a colour and as a coverage value. Reading
 * gives an opaque grey, and writing reduces a colour to its grey level. resolveLayers uses the
 * bytes as coverage and changes both this image and the layers in place.
 */
#include "morvane/image/image_8gray.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "morvane/core/log.h"

Image8Gray* Image8Gray::create(Size size) {
    if (!validSize(size, 1)) return nullptr;
    RefPtr<Image8Gray> image(new Image8Gray(size));
    if (!image->allocatePixels(size_t(size.width) * size_t(size.height))) return nullptr;
    return image.detach();
}

Color* Image8Gray::readPixel(Color* out, const Point& p) {
    const uint8_t v = at(p.x, p.y);
    *out = Color{v, v, v, 255};
    return out;
}

void Image8Gray::writePixel(const Point& p, const Color& c) { at(p.x, p.y) = c.greyLevel(); }

Rect* Image8Gray::findOptimalCropRect(Rect* out, uint8_t threshold) {
    // The generic search goes by alpha, which readPixel gives as 255 for each pixel here, so the
    // grey byte is handed over instead.
    return boundAbove(out, threshold, [this](int32_t x, int32_t y) { return at(x, y); });
}

Image* Image8Gray::createCompatible(Size size) { return create(size); }

void Image8Gray::copyTo(Image* target, const Point& at, const Rect* src, const Rect* clip) {
    // An 8-bit target with a palette holds indices, not grey levels, so its bytes cannot be copied
    // straight over.
    if (!target || target->format().bitsPerPixel != 8 || target->palette()) {
        genericCopyTo(target, at, src, clip);
        return;
    }
    copyRowsTo(target, at, src, clip, 1);
}

void Image8Gray::resolveLayers(std::vector<Image8Gray*>& layers) {
    // The layers are checked before the first pixel changes, so a bad one leaves the images
    // untouched.
    for (Image8Gray* layer : layers) {
        if (!layer) {
            MV_FATAL("An alpha image does not exist");
            return;
        }
        if (layer->width() != width_ || layer->height() != height_) {
            MV_FATAL("One of the alpha images was not the same size as the standard image");
            return;
        }
    }
    PixelAccess access(this);
    if (!access) return;
    // PixelAccess cannot be copied or moved, so the vector holds pointers; the locks last until
    // the function returns, early returns included.
    std::vector<std::unique_ptr<PixelAccess>> layerAccess;
    for (Image8Gray* layer : layers) {
        layerAccess.push_back(std::make_unique<PixelAccess>(layer));
        if (!*layerAccess.back()) return;
    }

    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            int32_t v = at(x, y);
            if (v == 0) {
                for (Image8Gray* layer : layers) layer->at(x, y) = 0;
                continue;
            }
            for (size_t i = 0; i < layers.size(); ++i) {
                if (layers[i]->at(x, y) != 255) continue;
                // With layers 40, 255, 255 the last full one wins and the result is 0, 0, 255.
                // Layers after it keep their values.
                for (size_t j = 0; j < i; ++j) layers[j]->at(x, y) = 0;
                v = 0;
                at(x, y) = 0;
            }
            if (v == 0 || v == 255) continue;
            for (Image8Gray* layer : layers) {
                const int32_t u = layer->at(x, y);
                if (u == 0) continue;
                // With a total of 200, a layer at 100 is below 180 and becomes 200 * 100 >> 8 =
                // 78, the total staying 200. A layer at 190 takes the full 200 and the total drops
                // to 0.
                if (u < v - 20) {
                    layer->at(x, y) = uint8_t((v * u) >> 8);
                } else {
                    layer->at(x, y) = uint8_t(v);
                    at(x, y) = 0;
                }
                break;
            }
        }
    }
}
