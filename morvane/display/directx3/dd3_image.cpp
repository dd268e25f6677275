/*
 * Binds the shared surface-image factory to this generation's descriptor and image classes.
 */
#include "morvane/display/directx3/dd3_image.h"

Image* createDD3SurfaceImage(platform::DirectDrawSurface* surface) {
    return createDDSurfaceImage<platform::DDSURFACEDESC, DD3Image16, DD3Image32, DD3Image32Masked>(surface);
}
