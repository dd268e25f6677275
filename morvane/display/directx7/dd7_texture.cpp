/*
 * Works out a texture's scale factors once, at construction, and holds references to two surfaces
 * and a source image. Releasing a surface also clears its pointer, so a second release or the
 * destructor finds nothing left to do.
 */
#include "morvane/display/directx7/dd7_texture.h"

#include "morvane/image/image.h"
#include "platform/ddraw.h"

DD7Texture::DD7Texture(platform::DirectDrawSurface* s, int32_t w, int32_t h, int32_t surfaceWidth,
                       int32_t surfaceHeight, int32_t r)
    : surface(s), width(w), height(h), reduction(r) {
    const float sw = float(surfaceWidth), sh = float(surfaceHeight);
    uExtent = float(w) / sw;
    vExtent = float(h) / sh;
    texelU = 1.0f / sw;
    texelV = 1.0f / sh;
    // With w = 100, surfaceWidth = 128 and r = 1, uExtent is 0.78125, sourceTexelU 1/256,
    // sourceWidth 200 and edgeOffset 1.
    const float scale = float(int64_t(1) << r);
    sourceTexelU = texelU / scale;
    sourceTexelV = texelV / scale;
    sourceWidth = w << r;
    sourceHeight = h << r;
    inverseWidth = 1.0f / float(w);
    inverseHeight = 1.0f / float(h);
    edgeOffset = r > 0 ? scale * 0.5f : 0.0f;
}

DD7Texture::~DD7Texture() {
    releaseSurface();
    releaseAuxiliarySurface();
    if (sourceImage) sourceImage->release();
}

void DD7Texture::releaseSurface() {
    if (surface) surface->release();
    surface = nullptr;
}

void DD7Texture::releaseAuxiliarySurface() {
    if (auxiliarySurface) auxiliarySurface->release();
    auxiliarySurface = nullptr;
}

void DD7Texture::setSourceImage(Image* image) {
    // Adding the reference first keeps the image alive when it is the one already held, because
    // adoptSourceImage releases before it stores.
    if (image) image->addRef();
    adoptSourceImage(image);
}

void DD7Texture::adoptSourceImage(Image* image) {
    if (sourceImage) sourceImage->release();
    sourceImage = image;
}
