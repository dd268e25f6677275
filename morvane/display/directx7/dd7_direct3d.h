#pragma once
// The Direct3D side of a DirectDraw 7 display: its render-state block and
// render list, the factory that turns pixel blocks, images, ZAR images and
// font sheets into textures, the direct drawing of map tiles and the
// clearing of rectangles. The display it belongs to supplies what these
// need through the Host interface (its DirectDraw object, Direct3D device,
// depth buffer, texture formats and texture levels, scenes, and the frame
// region).
#include <cstdint>
#include <vector>

#include "morvane/core/rect.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/directx7/dd7_renderlist.h"
#include "morvane/display/directx7/dd7_renderstate.h"
#include "morvane/image/color.h"
#include "platform/d3d7.h"
#include "platform/ddraw.h"

class Display;
class DD7Texture;
class Image;
class ImageZAR;
class Render;
struct CornerLights;

// One texture format the device offers.
struct DD7TextureFormat {
    platform::DDPIXELFORMAT format;
    uint32_t bytesPerPixel = 0;
    uint32_t redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    // Bit position of each channel's lowest bit; 32 for a channel the format lacks.
    uint32_t redShift = 32, greenShift = 32, blueShift = 32, alphaShift = 32;

    static DD7TextureFormat describe(const platform::DDPIXELFORMAT& format);
    // Any of the 1-, 2-, 4- or 8-bit palette-index flags.
    bool isPalettised() const { return (format.dwFlags & 0x1828) != 0; }
};

// A glyph's place in a font texture, in texture pixels.
struct GlyphRect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

class DD7Direct3D {
public:
    class Host {
    public:
        virtual ~Host() = default;
        // The display these belong to.
        virtual Display* display() = 0;
        virtual platform::DirectDraw* directDraw() = 0;
        // Null while the display has no Direct3D device.
        virtual platform::Direct3DDevice* device() = 0;
        virtual bool hasDepthBuffer() = 0;
        // Width and height of the screen image.
        virtual Size screenSize() = 0;
        // The display is the primary display driver's.
        virtual bool isPrimaryDisplay() = 0;
        // The display's device rasterises Direct3D in hardware.
        virtual bool hasHardware3D() = 0;
        virtual Point cursorPosition() = 0;
        // The attached render, or null.
        virtual Render* render() = 0;
        virtual std::vector<DD7TextureFormat> rgbTextureFormats() = 0;
        virtual std::vector<DD7TextureFormat> luminanceTextureFormats() = 0;
        // Minimum halvings of every reducible texture (0 to 2).
        virtual int32_t textureQuality() = 0;
        virtual bool prefer16BitTextures() = 0;
        // The blank 64 x 64 texture and the checker mask texture, or null.
        virtual platform::DirectDrawSurface* blankTexture() = 0;
        virtual platform::DirectDrawSurface* maskTexture() = 0;
        virtual bool sceneOpen() = 0;
        virtual void beginScene() = 0;
        virtual void endScene() = 0;
        // The frame's region: the rectangles moved by the origin and cut to
        // the render's view become the display's own dirty list, which
        // RenderList::beginFrame then clears.
        virtual void setRenderRegion(const Point& origin, const RectList& rects) = 0;
    };

    // Texture build flags.
    enum : uint32_t {
        exactSize = 0x01,
        noDither = 0x02,
        noPremultiply = 0x04,
        alphaNotNeeded = 0x08,
        aim4Bits = 0x10,
    };

    explicit DD7Direct3D(Host& host);
    ~DD7Direct3D();
    DD7Direct3D(const DD7Direct3D&) = delete;
    DD7Direct3D& operator=(const DD7Direct3D&) = delete;

    Host& host() const { return host_; }
    platform::Direct3DDevice* device() const { return host_.device(); }

    // ---- Textures. Each returns a new texture (count 1, the caller's) or null.

    // From a block of 0xAARRGGBB words in rows of `stride` words, which may
    // be changed in place (dithering, pre-multiplication).
    DD7Texture* createTexture(uint32_t* pixels, int32_t stride, int32_t width, int32_t height, uint32_t flags);
    // An empty texture surface for the format, sized under the device's
    // rules. reduction: -1 on entry asks for exact size; on return the
    // halvings applied.
    platform::DirectDrawSurface* createTextureSurface(const DD7TextureFormat& format, int32_t width, int32_t height,
                                                      int32_t* surfaceWidth, int32_t* surfaceHeight,
                                                      int32_t* reduction);
    DD7Texture* createImageTexture(Image* image);
    DD7Texture* createZARTexture(ImageZAR* image);
    // Packs a font sheet's glyphs (first row: boundary marks) into one
    // texture, appending one rectangle per glyph.
    DD7Texture* createFontTexture(Image* sheet, std::vector<GlyphRect>& glyphs);
    // A texture rebuilt from its source image after the display lost its
    // surfaces: the texture itself while it has a surface; otherwise the old
    // record is released and the rebuilt one (or null, without a source
    // image or when building fails) takes its place.
    DD7Texture* restoreTexture(DD7Texture* texture);
    // Paletted textures: a 256-entry palette and one index per pixel.
    DD7Texture* createPalettedTexture(const Color* colours, int32_t colourCount, const uint8_t* indices,
                                      int32_t stride, int32_t width, int32_t height, uint8_t fillIndex,
                                      uint32_t flags);
    // One alpha byte per pixel, on a luminance-alpha format.
    DD7Texture* createAlphaTexture(const uint8_t* alpha, int32_t stride, int32_t width, int32_t height);
    // From a ZAR image's palette indices: with its alpha texture made to
    // compare sizes, or with a dark colour of the palette made transparent.
    DD7Texture* createZARPalettedTexture(ImageZAR* image);
    DD7Texture* createZARKeyedTexture(ImageZAR* image);

    // The block operations of texture building, in place.
    // Alpha-weighted 2^r x 2^r boxes into a new block of (w >> r) x (h >> r)
    // words; empty when it cannot be allocated.
    static std::vector<uint32_t> shrinkBlock(const uint32_t* pixels, int32_t stride, int32_t width, int32_t height,
                                             int32_t reduction);
    // Error diffusion to channels of 8 - shift bits.
    static void ditherBlock(uint32_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t redShift,
                            int32_t greenShift, int32_t blueShift);
    // Colours scaled by alpha and made opaque when more than a tenth of the
    // pixels have alpha 220 or less; true when it did.
    static bool premultiplyBlock(uint32_t* pixels, int32_t stride, int32_t width, int32_t height);

    // ---- Drawing

    // One lit map tile (corner lights top, right, bottom, left), faded
    // around the fade centre when asked, clipped to the rectangle.
    void drawTileQuad(DD7Texture* texture, const Point& position, const float blend[3], float amount,
                      const CornerLights& lights, bool fade, const Rect& clip);
    // Prepares the tile vertices at the start of a scene.
    static void resetTileVertices();
    // Clears the rectangles: flag 1 the target to the colour, flag 2 the
    // depth buffer to the depth.
    void clearRects(uint32_t colour, float depth, const RectList& rects, uint32_t flags);

    RenderState renderState;
    RenderList renderList;
    // Textures made so far.
    int32_t texturesMade = 0;
    // Written by the renderer at the start of a map frame.
    float fadeCentreX = 0.0f, fadeCentreY = 0.0f;

private:
    // Writes the block into the surface in the format; 0, or -1 when the
    // surface cannot be locked and -2 when it cannot be unlocked.
    int32_t writeBlock(platform::DirectDrawSurface* surface, const DD7TextureFormat& format, const uint32_t* pixels,
                       int32_t stride, int32_t width, int32_t height);

    Host& host_;
};

// A tile quad laid out like a render item, with its corner colours given
// (top, right, bottom, left); nothing in the program makes one. It draws
// like DD7Direct3D::drawTileQuad without the distance fade: fade makes the
// four alphas 96, and cut halves go through clipTriangles.
struct TileQuadRecord {
    RenderItem* next = nullptr;
    int32_t x = 0, y = 0;
    DD7Texture* texture = nullptr;
    uint32_t corners[4] = {};
    Rect clip;
    int32_t fade = 0;
};
void drawTileQuadRecord(DD7Direct3D* display, const TileQuadRecord& record);

// Which Direct3D side belongs to a display; null for displays without one.
void registerDD7Direct3D(Display* display, DD7Direct3D* direct3D);
void unregisterDD7Direct3D(Display* display);
DD7Direct3D* dd7Direct3DOf(const Display* display);
