/*
 * Names the three DirectX 7 image classes the shared surface-image template builds.
 */
#include "morvane/display/directx7/dd7_image.h"

Image* createSurfaceImage(platform::DirectDrawSurface* surface) {
    return createDDSurfaceImage<platform::DDSURFACEDESC2, DD7Image16, DD7Image32, DD7Image32Masked>(surface);
}
