#pragma once
// 8-bit grey images, also the alpha masks of the imaging code.
#include <vector>

#include "morvane/image/image.h"

class Image8Gray : public Image {
public:
    static Image8Gray* create(Size size);
    static Image8Gray* create(int32_t width, int32_t height) { return create(Size{width, height}); }

    Color* readPixel(Color* out, const Point& p) override;
    // Stores the grey level of the colour.
    void writePixel(const Point& p, const Color& c) override;
    // Counts pixels whose grey value is above the threshold.
    Rect* findOptimalCropRect(Rect* out, uint8_t threshold) override;
    Image* createCompatible(Size size) override;
    void copyTo(Image* target, const Point& at, const Rect* src, const Rect* clip) override;

    // Resolves stacked coverage layers against this image as the total
    // coverage, pixel by pixel: a layer at full coverage hides the layers
    // before it and consumes the total; otherwise the first covering layer
    // takes the total (or a share of it when it is clearly weaker). A missing
    // or mis-sized layer is a fatal error.
    void resolveLayers(std::vector<Image8Gray*>& layers);

    uint8_t at(int32_t x, int32_t y) const { return row(y)[x]; }
    uint8_t& at(int32_t x, int32_t y) { return row(y)[x]; }

protected:
    explicit Image8Gray(Size size) : Image(PixelFormat::format8(), size) {}
};
