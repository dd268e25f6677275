// Texture building on the DirectDraw 7 display: choosing a texture format
// from those the device offers, sizing the surface under the device's rules,
// shrinking large images when texture memory is short, dithering to narrow
// channels, pre-multiplying translucent images when the device cannot blend
// them otherwise, and packing the pixels into the surface.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "morvane/core/application.h"
#include "morvane/core/log.h"
#include "morvane/display/directx7/dd7_direct3d.h"
#include "morvane/display/directx7/dd7_texture.h"
#include "morvane/image/image.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"
#include "platform/ddraw_palette.h"

using namespace platform;

namespace {

// Counts the low bits of an 8-bit channel that a narrower one drops: 5 bits give 3, 8 or more give
// 0, and an absent channel gives 8.
int32_t channelShift(uint32_t bits) { return bits >= 8 ? 0 : int32_t(8 - bits); }

// Writes every row of a new texture surface through fillRow(row, y) and
// wraps the surface in a texture of w x h; the surface is released on any
// failure.
template <class FillRow>
DD7Texture* wrapFilledSurface(DirectDrawSurface* surface, int32_t w, int32_t h, int32_t sw, int32_t sh,
                              FillRow fillRow) {
    // Rows are found through lPitch, as the driver may pad them beyond the visible width. The
    // surface belongs to this function from the call on, so callers must not release it after a
    // null return.
    DDSURFACEDESC2 desc;
    if (failed(surface->lock(nullptr, &desc, DDLOCK_WRITEONLY, nullptr))) {
        MV_WARNING("Could not lock surface for write");
        surface->release();
        return nullptr;
    }
    for (int32_t y = 0; y < sh; ++y)
        fillRow(static_cast<uint8_t*>(desc.lpSurface) + size_t(y) * size_t(desc.lPitch), y);
    if (failed(surface->unlock(nullptr))) {
        MV_WARNING("Could not unlock surface after write");
        surface->release();
        return nullptr;
    }
    DD7Texture* texture = new (std::nothrow) DD7Texture(surface, w, h, sw, sh, 0);
    if (!texture) surface->release();
    return texture;
}

// The limit of a diffused error: 1:1 up to 16, half slope up to 48, then 32.
int32_t limitError(int32_t e) {
    // Works on the magnitude and puts the sign back at the end. The pieces meet without a jump: 16
    // stays 16, 32 becomes 16 + 16 / 2 = 24, 47 becomes 31, and 48 or more becomes 32.
    const int32_t m = e < 0 ? -e : e;
    const int32_t l = m < 16 ? m : m < 48 ? 16 + (m - 16) / 2 : 32;
    return e < 0 ? -l : l;
}

// The pixels of an image as 0xAARRGGBB words, read through the image's own
// pixel operation; empty when the image cannot be read.
std::vector<uint32_t> readImage(Image* image) {
    // The result is packed tightly, so its stride in words is the image's width. Callers must test
    // for an empty block before using its data.
    std::vector<uint32_t> block;
    const int32_t w = image->width(), h = image->height();
    if (w < 1 || h < 1) return block;
    PixelAccess access(image);
    if (!access) return block;
    block.resize(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            Color c;
            image->readPixel(&c, Point{x, y});
            block[size_t(y) * size_t(w) + size_t(x)] = c.word();
        }
    return block;
}

// Picks build flags by depth. Depths 32, 8 and 0 keep the demand for an alpha channel, 24 drops
// it, and the remaining depths also aim at 4 bits a channel. All of them ask for exactSize, so
// these images are never shrunk.
uint32_t imageFlags(const Image* image) {
    switch (image->format().bitsPerPixel) {
    case 32:
    case 8:
    case 0: return DD7Direct3D::exactSize;
    case 24: return DD7Direct3D::exactSize | DD7Direct3D::alphaNotNeeded;
    default: return DD7Direct3D::exactSize | DD7Direct3D::alphaNotNeeded | DD7Direct3D::aim4Bits;
    }
}

// Rounds up, leaving exact powers alone: 100 gives 128 and 64 gives 64. The loop stops at 2 to the
// 31st, which is why the work is done in 64 bits; createTextureSurface refuses a size that is
// still that large.
int64_t nextPowerOfTwo(int64_t v) {
    int64_t p = 1;
    while (p < v && p < (int64_t(1) << 31)) p <<= 1;
    return p;
}

}  // namespace

// Turns each mask into a width and a position: 0xF800 has five bits set and its lowest at 11, so
// red gets 5 bits and shift 11. An empty mask gives width 0 and shift 32. The alpha mask is read
// only when the format's flags say that it has alpha pixels.
DD7TextureFormat DD7TextureFormat::describe(const DDPIXELFORMAT& f) {
    DD7TextureFormat t;
    t.format = f;
    t.bytesPerPixel = (f.dwRGBBitCount + 7) / 8;
    auto width = [](uint32_t m) { return uint32_t(__builtin_popcount(m)); };
    auto low = [](uint32_t m) { return m ? uint32_t(__builtin_ctz(m)) : 32u; };
    t.redBits = width(f.dwRBitMask);
    t.greenBits = width(f.dwGBitMask);
    t.blueBits = width(f.dwBBitMask);
    t.redShift = low(f.dwRBitMask);
    t.greenShift = low(f.dwGBitMask);
    t.blueShift = low(f.dwBBitMask);
    if (f.dwFlags & DDPF_ALPHAPIXELS) {
        t.alphaBits = width(f.dwRGBAlphaBitMask);
        t.alphaShift = low(f.dwRGBAlphaBitMask);
    }
    return t;
}

// Builds a texture in a fixed order: choose a format, create the surface, shrink, dither,
// pre-multiply, write. The pixels may be changed in place unless shrinking has replaced them with
// a copy, so callers pass a block they can spare. The stride counts words, not bytes. From the
// surface's creation to the wrapping in a texture, every early return has to release the surface.
DD7Texture* DD7Direct3D::createTexture(uint32_t* pixels, int32_t stride, int32_t w, int32_t h, uint32_t flags) {
    if (w < 1 || h < 1 || !pixels) return nullptr;
    const int32_t target = (host_.prefer16BitTextures() || (flags & aim4Bits)) ? 4 : 8;
    // This local copy must live to the end of the function, since chosen points into it.
    const std::vector<DD7TextureFormat> formats = host_.rgbTextureFormats();
    const DD7TextureFormat* chosen = nullptr;
    int32_t best = 32;
    for (const DD7TextureFormat& f : formats) {
        if (f.isPalettised()) continue;
        if (!(flags & alphaNotNeeded) && f.alphaBits < 4) continue;
        // The score is the summed distance from the wanted width. For a target of 8, an 8-8-8
        // format scores 0, 5-6-5 scores 3 + 2 + 3 = 8 and 4-4-4 scores 12; for a target of 4 those
        // become 12, 4 and 0. The comparison is strict, so the first of equal formats wins.
        int32_t score = std::abs(int32_t(f.redBits) - target) + std::abs(int32_t(f.greenBits) - target) +
                        std::abs(int32_t(f.blueBits) - target);
        if (score < best) {
            best = score;
            chosen = &f;
        }
    }
    if (!chosen) {
        MV_WARNING("Could not find format to create surface for ImageZAR");
        return nullptr;
    }
    // Here -1 forbids shrinking, while 0 lets createTextureSurface choose the number of halvings
    // and hand it back through the same variable.
    int32_t reduction = (flags & exactSize) ? -1 : 0;
    int32_t surfaceWidth = 0, surfaceHeight = 0;
    DirectDrawSurface* surface = createTextureSurface(*chosen, w, h, &surfaceWidth, &surfaceHeight, &reduction);
    if (!surface) return nullptr;
    std::vector<uint32_t> shrunk;
    if (reduction > 0) {
        // An image the size limits would halve past its last pixel cannot
        // be drawn from a texture at all.
        if ((w >> reduction) < 1 || (h >> reduction) < 1) {
            surface->release();
            return nullptr;
        }
        // The surface comes first because only its creation settles the reduction. The shrunk
        // vector then has to stay alive until writeBlock, as pixels points into it from here on.
        shrunk = shrinkBlock(pixels, stride, w, h, reduction);
        if (shrunk.empty()) {
            surface->release();
            return nullptr;
        }
        w >>= reduction;
        h >>= reduction;
        pixels = shrunk.data();
        stride = w;
    }
    // Skipped when all three colour channels have at least 8 bits, as nothing is cut off then and
    // there is no error to spread.
    if (!(flags & noDither) && (chosen->redBits < 8 || chosen->greenBits < 8 || chosen->blueBits < 8))
        ditherBlock(pixels, stride, w, h, channelShift(chosen->redBits), channelShift(chosen->greenBits),
                    channelShift(chosen->blueBits));
    if (!(flags & noPremultiply) && !renderState.isAllowed(RenderState::gtexAddAlpha)) {
        if (premultiplyBlock(pixels, stride, w, h)) debugTrace("    preMultiplying Alpha\n");
    }
    if (writeBlock(surface, *chosen, pixels, stride, w, h) < 0) {
        surface->release();
        return nullptr;
    }
    DD7Texture* texture = new (std::nothrow) DD7Texture(surface, w, h, surfaceWidth, surfaceHeight, reduction);
    if (!texture) {
        surface->release();
        return nullptr;
    }
    texture->buildFlags = flags;
    ++texturesMade;
    return texture;
}

// Works out the surface size and the number of halvings together. The out parameters are written
// only on success. A surface may be larger than the image, through rounding up or the device's
// minimum, and the writers fill the rest.
DirectDrawSurface* DD7Direct3D::createTextureSurface(const DD7TextureFormat& format, int32_t w, int32_t h,
                                                     int32_t* surfaceWidth, int32_t* surfaceHeight,
                                                     int32_t* reductionInOut) {
    if (w < 1 || h < 1) return nullptr;
    int64_t W = w, H = h;
    if (renderState.powerOfTwoOnly) {
        W = nextPowerOfTwo(W);
        H = nextPowerOfTwo(H);
    }
    if (renderState.squareOnly) W = H = std::max(W, H);
    // A device that reports no maximum has none.
    const int64_t maxW = renderState.maxTextureWidth > 0 ? renderState.maxTextureWidth : INT64_MAX;
    const int64_t maxH = renderState.maxTextureHeight > 0 ? renderState.maxTextureHeight : INT64_MAX;
    int32_t r = 0;
    // With an exact size wanted, an image over the device's limit fails here instead of being
    // halved.
    if (*reductionInOut == -1) {
        if (W > maxW || H > maxH) return nullptr;
    } else {
        // Quality asks for a number of halvings, and a width over the limit can force more. A 300
        // x 200 image on a power-of-two device starts as 512 x 256; with a quality of 1 and no
        // limit exceeded it ends as 256 x 128 with r = 1, enough for the shrunk 150 x 100. A 16 x
        // 1 image gets no quality halving, since its height would reach 0.
        const int32_t quality = host_.textureQuality();
        // The quality halvings stop before the image would lose its last pixel.
        while ((r < quality && (w >> (r + 1)) >= 1 && (h >> (r + 1)) >= 1) || W > maxW) {
            W >>= 1;
            ++r;
        }
        H >>= r;
        while (H > maxH) {
            H >>= 1;
            ++r;
        }
    }
    // Raises the size to the device's minimum, and to at least 1 when none is reported or halving
    // has reached 0.
    W = std::max<int64_t>(W, std::max(renderState.minTextureWidth, 1));
    H = std::max<int64_t>(H, std::max(renderState.minTextureHeight, 1));
    DirectDraw* dd = host_.directDraw();
    if (!dd || W > INT32_MAX || H > INT32_MAX) return nullptr;
    DDSURFACEDESC2 desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
    desc.dwMipMapCount = 1;
    desc.dwWidth = uint32_t(W);
    desc.dwHeight = uint32_t(H);
    desc.ddpfPixelFormat = format.format;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_WRITEONLY;
    desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    DirectDrawSurface* surface = nullptr;
    if (failed(dd->createSurface(&desc, &surface, nullptr)) || !surface) return nullptr;
    *surfaceWidth = int32_t(W);
    *surfaceHeight = int32_t(H);
    *reductionInOut = r;
    return surface;
}

// Averages boxes of 2^r x 2^r pixels, weighting colour by alpha so that transparent pixels do not
// tint the edges. Columns and rows that do not fill a box are dropped: a width of 5 with r = 1
// gives 2. An empty vector means failure, either a reduction outside 0 to 15, an image smaller
// than one box, or no memory.
std::vector<uint32_t> DD7Direct3D::shrinkBlock(const uint32_t* pixels, int32_t stride, int32_t w, int32_t h,
                                               int32_t r) {
    std::vector<uint32_t> out;
    if (r < 0 || r > 15) return out;
    const int32_t ow = w >> r, oh = h >> r, box = 1 << r;
    if (ow < 1 || oh < 1) return out;
    try {
        out.resize(size_t(ow) * size_t(oh));
    } catch (const std::bad_alloc&) {
        return std::vector<uint32_t>();
    }
    for (int32_t oy = 0; oy < oh; ++oy)
        for (int32_t ox = 0; ox < ow; ++ox) {
            uint64_t sa = 0, sr = 0, sg = 0, sb = 0;
            for (int32_t y = 0; y < box; ++y)
                for (int32_t x = 0; x < box; ++x) {
                    // Box offsets are added in source pixels, so the stride may be wider than the
                    // image.
                    uint32_t p = pixels[size_t(oy * box + y) * size_t(stride) + size_t(ox * box + x)];
                    uint32_t a = p >> 24;
                    sa += a;
                    sr += ((p >> 16) & 255) * a;
                    sg += ((p >> 8) & 255) * a;
                    sb += (p & 255) * a;
                }
            uint32_t result = 0;
            // A box with no alpha at all stays 0, which also avoids dividing by zero. One opaque
            // red pixel among three clear ones at r = 1 has sa = 255: red stays 255 x 255 / 255 =
            // 255, and alpha becomes 255 >> 2 = 63.
            if (sa) {
                auto channel = [&](uint64_t s) { return uint32_t(std::min<uint64_t>(255, s / sa)); };
                result = uint32_t(sa >> (2 * r)) << 24 | channel(sr) << 16 | channel(sg) << 8 | channel(sb);
            }
            out[size_t(oy) * size_t(ow) + size_t(ox)] = result;
        }
    return out;
}

// Spreads the part of each channel that the format cannot hold over neighbouring pixels, with
// weights 7, 3, 5 and 1 out of 16. The pixels keep 8 bits a channel here; writeBlock cuts the low
// bits off later, so the shifts must match the chosen format. Alpha is left as it was.
void DD7Direct3D::ditherBlock(uint32_t* pixels, int32_t stride, int32_t w, int32_t h, int32_t redShift,
                              int32_t greenShift, int32_t blueShift) {
    if (w < 1 || h < 1) return;
    const int32_t shifts[3] = {redShift, greenShift, blueShift};
    const int32_t bitPos[3] = {16, 8, 0};
    // Errors owed to the pixels of this row and the next, two columns of
    // margin on each side.
    std::vector<int32_t> current(size_t(w + 2) * 3, 0), next(size_t(w + 2) * 3, 0);
    for (int32_t y = 0; y < h; ++y) {
        // Rows run alternately left to right and right to left, and dir mirrors the weights to
        // match, so that the error does not always drift to one side.
        const bool forward = (y & 1) == 0;
        const int32_t dir = forward ? 1 : -1;
        std::fill(next.begin(), next.end(), 0);
        for (int32_t i = 0; i < w; ++i) {
            const int32_t x = forward ? i : w - 1 - i;
            uint32_t& p = pixels[size_t(y) * size_t(stride) + size_t(x)];
            uint32_t result = p & 0xFF000000u;
            for (int32_t c = 0; c < 3; ++c) {
                // Slots are offset by one column, so the neighbours of the first and last pixel
                // fall into the margin and need no test.
                const size_t slot = size_t(x + 1) * 3 + size_t(c);
                int32_t v = int32_t((p >> bitPos[c]) & 255) + limitError(current[slot]);
                v = v < 0 ? 0 : v > 255 ? 255 : v;
                result |= uint32_t(v) << bitPos[c];
                // The error is what the later cut will lose. For a 5-bit channel v = 133 is stored
                // as 16, standing for 128, so e = 5: the pixel ahead gets 43 / 16 = 2, behind and
                // below 1, straight below 2, and ahead and below 0. A shift of 0 makes e, and all
                // four shares, 0.
                const int32_t e = v & ((1 << shifts[c]) - 1);
                current[size_t(x + 1 + dir) * 3 + size_t(c)] += (e * 7 + 8) / 16;
                next[size_t(x + 1 - dir) * 3 + size_t(c)] += (e * 3 + 8) / 16;
                next[slot] += (e * 5 + 8) / 16;
                next[size_t(x + 1 + dir) * 3 + size_t(c)] += (e * 1 + 8) / 16;
            }
            p = result;
        }
        // The errors gathered for the row below become current, and the old buffer is cleared at
        // the top of the loop before it is filled again.
        std::swap(current, next);
    }
}

// Returns true only when the pixels were changed. The multiplied pixels come out fully opaque, so
// their former alpha survives only in the colours.
bool DD7Direct3D::premultiplyBlock(uint32_t* pixels, int32_t stride, int32_t w, int32_t h) {
    if (w < 1 || h < 1) return false;
    int64_t translucent = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((pixels[size_t(y) * size_t(stride) + size_t(x)] >> 24) <= 220) ++translucent;
    // More than a tenth of the pixels must have an alpha of 220 or less. The division drops the
    // fraction, so of 10000 pixels 1099 give 10 and change nothing, while 1100 give 11 and go on.
    if (translucent * 100 / (int64_t(w) * h) <= 10) return false;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& p = pixels[size_t(y) * size_t(stride) + size_t(x)];
            const uint32_t a = p >> 24;
            // Scales by a / 256 instead of a / 255: at alpha 128 a channel of 200 becomes 100, at
            // alpha 255 it becomes 199, and at alpha 0 the pixel is black.
            p = 0xFF000000u | ((((p >> 16) & 255) * a >> 8) << 16) | ((((p >> 8) & 255) * a >> 8) << 8) |
                ((p & 255) * a >> 8);
        }
    return true;
}

// Returns 0 on success, -1 when the lock fails and -2 when the unlock fails. The surface stays the
// caller's in each case.
int32_t DD7Direct3D::writeBlock(DirectDrawSurface* surface, const DD7TextureFormat& f, const uint32_t* pixels,
                                int32_t stride, int32_t w, int32_t h) {
    DDSURFACEDESC2 desc;
    if (failed(surface->lock(nullptr, &desc, DDLOCK_WRITEONLY, nullptr))) {
        MV_WARNING("Could not lock surface for write");
        return -1;
    }
    // The size comes from the locked surface, not from the image, so the loops cover it entirely.
    // Pixels outside the image are written as zero, because a new surface's contents are not
    // defined.
    const int32_t sw = int32_t(desc.dwWidth), sh = int32_t(desc.dwHeight);
    const int32_t bytes = int32_t(f.bytesPerPixel);
    auto pack = [&](uint32_t channel, uint32_t bits, uint32_t shift) -> uint32_t {
        // Keeps the channel's top bits and moves them into place: red 200 in a 5-bit field at 11
        // is 200 >> 3 = 25, shifted up by 11. A missing channel adds nothing; the shift test also
        // keeps the 32 of an empty mask from reaching the << operator.
        if (!bits || shift >= 32 || bits > 8) return 0;
        return (channel >> (8 - bits)) << shift;
    };
    for (int32_t y = 0; y < sh; ++y) {
        uint8_t* row = static_cast<uint8_t*>(desc.lpSurface) + size_t(y) * size_t(desc.lPitch);
        for (int32_t x = 0; x < sw; ++x) {
            uint32_t word = 0;
            if (y < h && x < w) {
                const uint32_t p = pixels[size_t(y) * size_t(stride) + size_t(x)];
                word = pack((p >> 16) & 255, f.redBits, f.redShift) | pack((p >> 8) & 255, f.greenBits, f.greenShift) |
                       pack(p & 255, f.blueBits, f.blueShift) | pack(p >> 24, f.alphaBits, f.alphaShift);
            }
            // Stores the low byte first, the order Direct3D pixel formats use in memory, for any
            // number of bytes a pixel.
            for (int32_t i = 0; i < bytes; ++i) row[size_t(x) * size_t(bytes) + size_t(i)] = uint8_t(word >> (8 * i));
        }
    }
    if (failed(surface->unlock(nullptr))) {
        MV_WARNING("Could not unlock surface after write");
        return -2;
    }
    return 0;
}

DD7Texture* DD7Direct3D::createImageTexture(Image* image) {
    if (!image) return nullptr;
    std::vector<uint32_t> block = readImage(image);
    if (block.empty()) return nullptr;
    return createTexture(block.data(), image->width(), image->width(), image->height(), imageFlags(image));
}

// Passes no flags, so unlike createImageTexture this one may shrink by texture quality, and may
// dither and pre-multiply. Those edits land in the converted image, which is thrown away
// afterwards.
DD7Texture* DD7Direct3D::createZARTexture(ImageZAR* image) {
    if (!image) return nullptr;
    Image32* converted = nullptr;
    image->createImage32WithAlpha(Rect{0, 0, image->width(), image->height()}, &converted);
    if (!converted) {
        MV_WARNING("createImage32WithAlpha failed");
        return nullptr;
    }
    DD7Texture* texture = nullptr;
    {
        // The scope ends the pixel access before the converted image is released. stride() is in
        // bytes, hence the division into words.
        PixelAccess access(converted);
        if (access)
            texture = createTexture(reinterpret_cast<uint32_t*>(converted->pixels()), converted->stride() / 4,
                                    converted->width(), converted->height(), 0);
    }
    converted->release();
    return texture;
}

// Cuts a one-line glyph sheet at the magenta markers in its top row and packs the glyphs into a
// roughly square texture. It appends one rectangle, in texels, to glyphs for each glyph placed,
// without clearing the vector first; entries may already be there when null is returned.
DD7Texture* DD7Direct3D::createFontTexture(Image* sheet, std::vector<GlyphRect>& glyphs) {
    if (!sheet) return nullptr;
    std::vector<uint32_t> pixels = readImage(sheet);
    if (pixels.empty()) return nullptr;
    const int32_t ws = sheet->width(), hs = sheet->height();
    // Each bound is the column after a marker, so a glyph's width includes its marker column.
    // Markers in columns 4 and 9 of a 10-pixel sheet give 0, 5, 10, which is two glyphs of 5.
    // Without a marker in the last column the sheet's edge closes the last glyph.
    std::vector<int32_t> bounds{0};
    for (int32_t c = 1; c < ws; ++c)
        if ((pixels[size_t(c)] & 0xFFFFFF) == 0xFF00FF) bounds.push_back(c + 1);
    if (bounds.back() != ws) bounds.push_back(ws);
    const int32_t n = int32_t(bounds.size()) - 1;
    if (n < 1) return nullptr;
    int32_t widest = 0;
    for (int32_t i = 0; i < n; ++i) widest = std::max(widest, bounds[size_t(i) + 1] - bounds[size_t(i)]);
    // A cell is the average glyph width plus 2. Cells are added to a row until the estimated
    // height no longer exceeds its width. With 95 glyphs on a 760 x 16 sheet a cell is 10, and f
    // stops at 13, where 1520 / 13 = 116 is within 130.
    const int32_t cell = ws / n + 2;
    int64_t rowWidth = cell;
    int32_t f = 1;
    while (int64_t(hs) * n / f > rowWidth) {
        rowWidth += cell;
        ++f;
    }
    // A glyph wider than a row of the packing must still fit in the texture.
    const int32_t W = std::max(f * cell + 2, widest + 2);
    // Half as many rows again are kept in reserve, as wide glyphs can make rows break early. In
    // the same example rows is 8 and H is 16 x 12 + 2 = 194.
    const int32_t rows = n / f + 1;
    const int32_t H = hs * (rows + rows / 2) + 2;
    std::vector<uint32_t> block;
    try {
        block.assign(size_t(W) * size_t(H), 0u);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    int32_t x = 1, y = 1, lastRow = -1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t left = bounds[size_t(i)], gw = bounds[size_t(i) + 1] - left;
        if (x + gw + 1 >= W) {
            y += hs;
            x = 1;
            // When the reserve is used up the loop stops, and glyphs then has fewer entries than
            // the sheet has glyphs.
            if (y >= H - hs - 1) {
                MV_WARNING("Could not build font texture");
                break;
            }
        }
        // Row 0 holds only the markers and is left out, so each glyph is hs - 1 high. Stepping
        // down by hs and across by gw + 1 leaves a clear line between neighbours.
        for (int32_t row = 1; row < hs; ++row)
            std::memcpy(&block[size_t(y + row - 1) * size_t(W) + size_t(x)], &pixels[size_t(row) * size_t(ws) + size_t(left)],
                        size_t(gw) * 4);
        glyphs.push_back(GlyphRect{float(x), float(y), float(x + gw), float(y + hs - 1)});
        lastRow = y;
        x += gw + 1;
    }
    if (lastRow < 0) return nullptr;
    // Cuts off the reserve rows that were not needed, counted from the top of the last glyph's
    // row.
    const int32_t usedHeight = std::min(H, lastRow + hs);
    DD7Texture* texture = createTexture(block.data(), W, W, usedHeight, exactSize | noDither | noPremultiply);
    if (!texture) return nullptr;
    // The packed glyphs (before any dithering, which was not asked for) are
    // what a rebuild after a display loss starts from.
    if (Image32* copy = Image32::create(W, usedHeight)) {
        for (int32_t yy = 0; yy < usedHeight; ++yy)
            for (int32_t xx = 0; xx < W; ++xx) copy->setWord(xx, yy, block[size_t(yy) * size_t(W) + size_t(xx)]);
        texture->adoptSourceImage(copy);
    }
    return texture;
}

// Gives back a texture with a surface: the same one if it still has its surface, else a new one
// built from the source image. Callers must replace their pointer with the result, as the old
// texture may be gone.
DD7Texture* DD7Direct3D::restoreTexture(DD7Texture* texture) {
    if (!texture) return nullptr;
    if (texture->surface) return texture;
    // The caller's reference is spent whenever the texture itself is not
    // handed back, so a record that cannot be rebuilt is not left behind.
    if (!texture->sourceImage) {
        texture->release();
        return nullptr;
    }
    Image* image = texture->sourceImage;
    // The image needs its own reference before the texture is released, since that may drop the
    // last other one. The user value and flags are read beforehand for the same reason.
    image->addRef();
    const int32_t user = texture->userValue;
    const uint32_t flags = texture->buildFlags;
    texture->release();
    // The rebuild uses the flags the texture was first made with, so a font
    // texture stays undithered and straight (not pre-multiplied).
    DD7Texture* rebuilt = nullptr;
    // Flags of 0 are what createZARTexture passes, so such an image goes back through the alpha
    // conversion.
    if (image->format().isZAR() && flags == 0) {
        rebuilt = createZARTexture(static_cast<ImageZAR*>(image));
    } else {
        std::vector<uint32_t> block = readImage(image);
        if (!block.empty()) rebuilt = createTexture(block.data(), image->width(), image->width(), image->height(), flags);
    }
    if (!rebuilt) {
        image->release();
        return nullptr;
    }
    // The reference taken above passes to the new texture, so it is released here only on failure.
    rebuilt->adoptSourceImage(image);
    rebuilt->userValue = user;
    return rebuilt;
}

// ---- Paletted textures

DD7Texture* DD7Direct3D::createPalettedTexture(const Color* colours, int32_t colourCount, const uint8_t* indices,
                                               int32_t stride, int32_t w, int32_t h, uint8_t fillIndex,
                                               uint32_t flags) {
    if (w < 1 || h < 1 || !indices) return nullptr;
    const std::vector<DD7TextureFormat> formats = host_.rgbTextureFormats();
    const DD7TextureFormat* chosen = nullptr;
    for (const DD7TextureFormat& f : formats)
        if (f.format.dwFlags & DDPF_PALETTEINDEXED8) {
            chosen = &f;
            break;
        }
    if (!chosen) {
        MV_WARNING("Could not find format to create surface for ImageZAR");
        return nullptr;
    }
    // Null colours count as no entries, and more than 256 are cut to the size of the palette.
    const int32_t given = std::clamp(colourCount, 0, colours ? 256 : 0);
    // Palette alpha takes both a caller that wants it and a device that supports it; otherwise the
    // fourth byte of the given entries stays 0.
    const bool alphaPalette = !(flags & alphaNotNeeded) && renderState.paletteAlpha;
    PALETTEENTRY entries[256];
    for (int32_t i = 0; i < 256; ++i) {
        if (i < given) {
            const Color& c = colours[i];
            entries[i] = PALETTEENTRY{c.r, c.g, c.b, alphaPalette ? c.a : uint8_t(0)};
        } else {
            entries[i] = PALETTEENTRY{0, 255, 255, 255};
        }
    }
    // Indices cannot be averaged like colours, so the surface must take the image at its exact
    // size or fail.
    int32_t reduction = -1, sw = 0, sh = 0;
    DirectDrawSurface* surface = createTextureSurface(*chosen, w, h, &sw, &sh, &reduction);
    if (!surface) return nullptr;
    DirectDrawPalette* palette = nullptr;
    const uint32_t caps = alphaPalette ? (DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA) : (DDPCAPS_8BIT | DDPCAPS_ALLOW256);
    if (failed(host_.directDraw()->createPalette(caps, entries, &palette, nullptr)) || !palette) {
        surface->release();
        return nullptr;
    }
    surface->setPalette(palette);
    // A DirectDraw surface holds its own reference to an attached palette, so the local one can
    // go.
    palette->release();
    DD7Texture* texture = wrapFilledSurface(surface, w, h, sw, sh, [&](uint8_t* row, int32_t y) {
        // The padding beyond the image gets fillIndex, letting the caller choose which palette
        // entry shows there.
        for (int32_t x = 0; x < sw; ++x) row[x] = (y < h && x < w) ? indices[size_t(y) * size_t(stride) + size_t(x)] : fillIndex;
    });
    if (!texture) return nullptr;
    texture->buildFlags = flags | exactSize;
    ++texturesMade;
    return texture;
}

// Stores alpha in the first byte of each texel, reduced to its upper four bits: 0xB7 becomes 0xB0.
// Other bytes and the padding are 0. The first luminance format in the host's list is used without
// comparing the rest.
DD7Texture* DD7Direct3D::createAlphaTexture(const uint8_t* alpha, int32_t stride, int32_t w, int32_t h) {
    if (w < 1 || h < 1 || !alpha) return nullptr;
    const std::vector<DD7TextureFormat> formats = host_.luminanceTextureFormats();
    if (formats.empty()) {
        MV_WARNING("Could not find format to create surface for ImageZAR");
        return nullptr;
    }
    const DD7TextureFormat& format = formats.front();
    int32_t reduction = -1, sw = 0, sh = 0;
    DirectDrawSurface* surface = createTextureSurface(format, w, h, &sw, &sh, &reduction);
    if (!surface) return nullptr;
    const int32_t bytes = std::max<int32_t>(1, int32_t(format.bytesPerPixel));
    DD7Texture* texture = wrapFilledSurface(surface, w, h, sw, sh, [&](uint8_t* row, int32_t y) {
        for (int32_t x = 0; x < sw; ++x)
            for (int32_t i = 0; i < bytes; ++i)
                row[size_t(x) * size_t(bytes) + size_t(i)] =
                    (i == 0 && y < h && x < w) ? uint8_t(alpha[size_t(y) * size_t(stride) + size_t(x)] & 0xF0) : 0;
    });
    if (!texture) return nullptr;
    texture->buildFlags = exactSize;
    ++texturesMade;
    return texture;
}

namespace {

// A ZAR image split into palette indices and alpha; false when it cannot be.
bool splitZAR(ImageZAR* image, RefPtr<Image8Pal>& indices, RefPtr<Image8Gray>& alpha) {
    if (!image || image->width() < 1 || image->height() < 1) return false;
    Image8Pal* i = nullptr;
    Image8Gray* a = nullptr;
    image->copyToPaletted(Rect{0, 0, image->width(), image->height()}, &i, &a);
    // Both results go into the RefPtrs before the test, so that one image arriving without the
    // other is still let go.
    indices.reset(i);
    alpha.reset(a);
    return indices && alpha && indices->palette();
}

}  // namespace

DD7Texture* DD7Direct3D::createZARPalettedTexture(ImageZAR* image) {
    RefPtr<Image8Pal> indices;
    RefPtr<Image8Gray> alpha;
    if (!splitZAR(image, indices, alpha)) return nullptr;
    // The pixel accesses must stay open while the raw index and alpha pointers are in use.
    PixelAccess a(indices.get()), b(alpha.get());
    if (!a || !b) return nullptr;
    const std::vector<Color>& colours = indices->palette()->colors();
    DD7Texture* texture = createPalettedTexture(colours.data(), int32_t(colours.size()), indices->pixels(),
                                                indices->stride(), indices->width(), indices->height(), 0, 0);
    if (!texture) return nullptr;
    if (DD7Texture* mask = createAlphaTexture(alpha->pixels(), alpha->stride(), alpha->width(), alpha->height())) {
        if (mask->surface->width() != texture->surface->width()) debugTrace("    Width mismatch\n");
        if (mask->surface->height() != texture->surface->height()) debugTrace("    Height mismatch\n");
        mask->release();
    }
    return texture;
}

// Folds the separate alpha image into the palette, so that one texture carries both. Pixels that
// share an index also share one alpha afterwards.
DD7Texture* DD7Direct3D::createZARKeyedTexture(ImageZAR* image) {
    RefPtr<Image8Pal> indices;
    RefPtr<Image8Gray> alpha;
    if (!splitZAR(image, indices, alpha)) return nullptr;
    PixelAccess a(indices.get()), b(alpha.get());
    if (!a || !b) return nullptr;
    // A copy, because the alpha values are rewritten below and the image's palette must stay as it
    // is.
    std::vector<Color> colours = indices->palette()->colors();
    if (colours.size() > 256) colours.resize(256);
    // Every entry's alpha becomes the mean alpha of the pixels that use it.
    std::vector<uint64_t> sum(colours.size(), 0), uses(colours.size(), 0);
    for (int32_t y = 0; y < indices->height(); ++y)
        for (int32_t x = 0; x < indices->width(); ++x) {
            const uint8_t i = indices->row(y)[x];
            // An index past the end of the palette has no entry to average and is passed over.
            if (i >= colours.size()) continue;
            sum[i] += alpha->row(y)[x];
            ++uses[i];
        }
    for (size_t i = 0; i < colours.size(); ++i)
        if (uses[i]) colours[i].a = uint8_t(sum[i] / uses[i]);
    // The darkest-looking entry that is least opaque becomes transparent.
    int32_t transparent = -1, lowest = 256;
    for (size_t i = 0; i < colours.size(); ++i) {
        const Color& c = colours[i];
        // Only near-black entries qualify: 4, 4, 4 adds up to 12 and passes, 5, 4, 4 does not. Of
        // those the lowest alpha wins, and the earliest on a tie.
        if (int32_t(c.r) + c.g + c.b > 12) continue;
        if (int32_t(c.a) < lowest) {
            lowest = c.a;
            transparent = int32_t(i);
        }
    }
    uint8_t fill = 0;
    if (transparent >= 0) {
        colours[size_t(transparent)].a = 0;
        // The padding then uses the transparent entry too. With no near-black entry the fill stays
        // index 0, whatever its colour.
        fill = uint8_t(transparent);
    }
    return createPalettedTexture(colours.data(), int32_t(colours.size()), indices->pixels(), indices->stride(),
                                 indices->width(), indices->height(), fill, 0);
}
