#pragma once
// DD7Texture: one Direct3D texture surface with the scale factors needed to
// draw an image through it, and optionally the image it can be rebuilt from
// after the display lost its surfaces.
#include <cstdint>

#include "morvane/core/refcount.h"

class Image;
namespace platform {
class DirectDrawSurface;
}

class DD7Texture : public Object {
public:
    // Takes over one reference to the surface. The image (width x height)
    // sits in the top-left corner of the surface (surfaceWidth x
    // surfaceHeight) after `reduction` halvings.
    DD7Texture(platform::DirectDrawSurface* surface, int32_t width, int32_t height, int32_t surfaceWidth,
               int32_t surfaceHeight, int32_t reduction);
    // Releases the surface, the auxiliary surface and the source image.
    ~DD7Texture() override;
    DD7Texture(const DD7Texture&) = delete;
    DD7Texture& operator=(const DD7Texture&) = delete;

    String className() const override { return String("DD7Texture"); }
    // Caches that hold textures count them in units of 4, not in bytes.
    uint32_t memoryUsage() const override { return 4; }

    // Releases the surface and forgets it; the record stays.
    void releaseSurface();
    void releaseAuxiliarySurface();
    // Keeps the image (adding a reference) to rebuild the texture from;
    // releases the one kept before.
    void setSourceImage(Image* image);
    // Takes over the caller's reference.
    void adoptSourceImage(Image* image);

    platform::DirectDrawSurface* surface = nullptr;
    platform::DirectDrawSurface* auxiliarySurface = nullptr;
    // Drawing offset of a tile image; set by the tile code.
    int32_t offsetX = 0, offsetY = 0;
    // Texture coordinates of the image's far edges.
    float uExtent = 0.0f, vExtent = 0.0f;
    // One texel of the surface.
    float texelU = 0.0f, texelV = 0.0f;
    // One pixel of the unreduced image.
    float sourceTexelU = 0.0f, sourceTexelV = 0.0f;
    float inverseWidth = 0.0f, inverseHeight = 0.0f;
    // The image as stored in the surface, and as drawn.
    int32_t width = 0, height = 0;
    int32_t sourceWidth = 0, sourceHeight = 0;
    int32_t reduction = 0;
    // Drawing moves a reduced texture's quad up and left by this and makes
    // it larger by it.
    float edgeOffset = 0.0f;
    // Which variant of which map tile the texture shows; set by the tile code.
    int32_t tileNumber = 0, variantIndex = 0, variantCount = 0;
    // The owner's tag (a group); kept when the texture is rebuilt.
    int32_t userValue = 0;
    // The image the texture can be rebuilt from (one reference), or null.
    Image* sourceImage = nullptr;
    // The build flags it was made with, so that a rebuild makes the same
    // texture (DD7Direct3D::createTexture).
    uint32_t buildFlags = 0;
};
