/*
 * Holds a device's render, stage and texture states and draws primitives from them in software,
 * straight into the memory of the target surface. The setters check slot numbers but not state
 * values, so a combination the device lacks shows up in validateDevice. A draw call decodes its
 * vertices, records itself if recording is on, and copies the states into a Raster. The Raster's
 * triangle and line methods find the covered pixels and pass them to plot, which shades, tests,
 * blends and stores them. Scene flag, target and capabilities come from the derived device, while
 * the validator and the recording default are shared by all devices.
 */
#include "platform/d3d7_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d7.h"
#include "platform/ddraw.h"
#include "platform/ddraw_palette.h"

namespace platform {

namespace {

// A function-local static is built on first use, so another file's static initialiser can set it
// without depending on initialisation order. It starts empty, and validateDevice tests for that
// before calling it.
std::function<HRESULT(const Direct3DDrawing&)>& validator() {
    static std::function<HRESULT(const Direct3DDrawing&)> v;
    return v;
}
// Each Direct3DDrawing copies this flag when it is constructed, so a change reaches devices made
// later and leaves existing ones as they are.
bool& recordingDefault() {
    static bool on = false;
    return on;
}

// The zero test is needed because __builtin_ctz has no defined result for 0.
int lowestBit(uint32_t m) { return m ? __builtin_ctz(m) : 32; }
int bitCount(uint32_t m) { return __builtin_popcount(m); }

// One channel of a packed pixel: where it sits and how wide it is.
struct Channel {
    // A mask of 0 means the format lacks this channel. The width is a count of set bits, so the
    // mask has to be one unbroken run for shift and width to describe it.
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Channel(uint32_t m = 0) : mask(m), shift(m ? lowestBit(m) : 0), bits(bitCount(m)) {}
    // Gives 0 to 255, or -1 for an absent channel so that the caller can pick the default.
    // Channels of 8 bits or more keep their top 8 bits. Narrower ones are scaled with rounding so
    // that full stays full: a 5-bit 31 gives 255, and 16 gives (16 * 255 + 15) / 31 = 132.
    int decode(uint32_t word) const {
        if (!mask) return -1;
        uint32_t v = (word & mask) >> shift;
        if (bits >= 8) return int(v >> (bits - 8));
        uint32_t max = (1u << bits) - 1;
        return int((v * 255 + max / 2) / max);
    }
    // Takes 0 to 255 and truncates to the channel's width: 132 in a 5-bit channel is 132 >> 3 =
    // 16, which undoes the decode example. Channels wider than 8 bits get zeros in their low bits.
    // An absent channel adds nothing to the word.
    uint32_t encode(int c) const {
        if (!mask) return 0;
        uint32_t v = bits >= 8 ? uint32_t(c) << (bits - 8) : uint32_t(c) >> (8 - bits);
        return (v << shift) & mask;
    }
};

// How to read and write the pixels of a surface's format.
struct Codec {
    int bytes = 4;
    bool luminance = false;
    Channel r, g, b, a;
    explicit Codec(const DDPIXELFORMAT& f) {
        // Rounds up to whole bytes, so a 15-bit format takes 2. The clamp to 1 to 4 keeps the
        // loops of readWord and writeWord within a 32-bit word, whatever bit count the format
        // carries.
        bytes = int((f.dwRGBBitCount + 7) / 8);
        if (bytes < 1) bytes = 1;
        if (bytes > 4) bytes = 4;
        luminance = (f.dwFlags & DDPF_LUMINANCE) != 0;
        r = Channel(f.dwRBitMask);
        // A luminance format keeps its one value under the red mask. Green and blue stay absent,
        // and decodePixel copies red into them.
        if (!luminance) {
            g = Channel(f.dwGBitMask);
            b = Channel(f.dwBBitMask);
        }
        // Without the flag the alpha mask is ignored: pixels then read as opaque, and writes leave
        // those bits as they were.
        if (f.dwFlags & DDPF_ALPHAPIXELS) a = Channel(f.dwRGBAlphaBitMask);
    }
    // Builds the word byte by byte, lowest byte first, so the pixel needs no alignment and a
    // 3-byte pixel does not touch its neighbour.
    uint32_t readWord(const uint8_t* p) const {
        uint32_t w = 0;
        for (int i = 0; i < bytes; ++i) w |= uint32_t(p[i]) << (8 * i);
        return w;
    }
    void writeWord(uint8_t* p, uint32_t w) const {
        for (int i = 0; i < bytes; ++i) p[i] = uint8_t(w >> (8 * i));
    }
    // The bits a colour write may change. Writers merge with the old word through this mask, so
    // padding bits survive.
    uint32_t pixelMask() const { return r.mask | g.mask | b.mask | a.mask; }
};

// Channels run from 0 to 255 and the default is opaque white. The order a, r, g, b matters,
// because the brace initialisers in this file rely on it.
struct C4 {
    int a = 255, r = 255, g = 255, b = 255;
};

C4 fromArgb(uint32_t c) { return C4{int(c >> 24), int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)}; }

// Absent colour channels read as 0 but absent alpha reads as 255, so a target without alpha counts
// as opaque when blending uses its alpha.
C4 decodePixel(const Codec& codec, uint32_t word) {
    C4 c;
    int rv = codec.r.decode(word);
    if (codec.luminance) {
        c.r = c.g = c.b = rv < 0 ? 0 : rv;
    } else {
        c.r = std::max(rv, 0);
        c.g = std::max(codec.g.decode(word), 0);
        c.b = std::max(codec.b.decode(word), 0);
    }
    int av = codec.a.decode(word);
    c.a = av < 0 ? 255 : av;
    return c;
}

uint32_t encodePixel(const Codec& codec, const C4& c) {
    return codec.r.encode(c.r) | codec.g.encode(c.g) | codec.b.encode(c.b) | codec.a.encode(c.a);
}

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// Multiplies two values where 255 stands for one, rounding to nearest. 255 leaves the other
// operand unchanged, and 128 by 128 gives (16384 + 127) / 255 = 64.
int mul255(int x, int y) { return (x * y + 127) / 255; }

// The new value is on the left and the stored or reference value on the right, so LESS passes a
// pixel nearer than the depth buffer. A function not listed here passes, as ALWAYS does.
bool compare(uint32_t func, uint32_t value, uint32_t reference) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return value < reference;
    case D3DCMP_EQUAL: return value == reference;
    case D3DCMP_LESSEQUAL: return value <= reference;
    case D3DCMP_GREATER: return value > reference;
    case D3DCMP_NOTEQUAL: return value != reference;
    case D3DCMP_GREATEREQUAL: return value >= reference;
    default: return true;
    }
}

// Factors run from 0 to 255, with 255 for one. srcChannel and dstChannel are the channel being
// mixed, so in the alpha pass the colour factors turn into alpha factors. An unlisted factor
// counts as zero.
int blendFactor(uint32_t factor, int channel, const C4& src, const C4& dst, int srcChannel, int dstChannel) {
    (void)channel;
    switch (factor) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCCOLOR: return srcChannel;
    case D3DBLEND_INVSRCCOLOR: return 255 - srcChannel;
    case D3DBLEND_SRCALPHA: return src.a;
    case D3DBLEND_INVSRCALPHA: return 255 - src.a;
    case D3DBLEND_DESTALPHA: return dst.a;
    case D3DBLEND_INVDESTALPHA: return 255 - dst.a;
    case D3DBLEND_DESTCOLOR: return dstChannel;
    case D3DBLEND_INVDESTCOLOR: return 255 - dstChannel;
    default: return 0;
    }
}

// Combines one channel of two arguments and stays within 0 to 255. The scaled forms multiply the
// rounded product, so MODULATE2X of 128 and 128 is 2 * 64 = 128. An operation not listed returns
// the first argument.
int textureOp(uint32_t op, int x, int y) {
    switch (op) {
    case D3DTOP_SELECTARG1: return x;
    case D3DTOP_SELECTARG2: return y;
    case D3DTOP_MODULATE: return mul255(x, y);
    case D3DTOP_MODULATE2X: return clamp255(2 * mul255(x, y));
    case D3DTOP_MODULATE4X: return clamp255(4 * mul255(x, y));
    case D3DTOP_ADD: return clamp255(x + y);
    default: return x;
    }
}

// Which arguments an operation reads: bit 0 the first, bit 1 the second.
int argumentsUsed(uint32_t op) {
    // Lets checkCapabilities ignore an argument the operation does not read, so a leftover
    // D3DTA_TEXTURE there is not counted as a texture in use. Unlisted operations are taken to
    // read both.
    switch (op) {
    case D3DTOP_DISABLE: return 0;
    case D3DTOP_SELECTARG1: return 1;
    case D3DTOP_SELECTARG2: return 2;
    default: return 3;
    }
}

// Turns an enumeration value into its capability bit: value 4 gives 1 << 3 = 8. It serves texture
// operations, blend factors and compare functions alike. A value outside 1 to 32 gives 0, which
// fails any capability test.
uint32_t opCap(uint32_t op) { return op >= 1 && op <= 32 ? 1u << (op - 1) : 0; }

// One vertex in working form.
struct Vertex {
    // Positions are already in screen pixels. Everything is interpolated linearly across the
    // screen, and rhw is just carried along for the call record.
    double x = 0, y = 0, z = 0, rhw = 0;
    double colour[4] = {255, 255, 255, 255};  // a, r, g, b
    // Sets the vertex format does not supply stay 0, so a stage that names a missing set samples
    // at (0, 0).
    double tex[D3DMAXTEXTURESTAGES][2] = {};
    int texCount = 0;
    uint32_t diffuse = 0xFFFFFFFFu;
};

// Copying the bytes avoids a misaligned or wrongly typed read from the caller's packed vertex
// data.
float readFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
uint32_t readU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Bytes of one vertex of the format; 0 for a format this device cannot draw.
uint32_t vertexSize(uint32_t fvf) {
    // Accepts just the pre-transformed position. With diffuse and two texture sets the size is 16
    // + 4 + 8 * 2 = 36 bytes. Each texture set is taken to be two floats.
    if ((fvf & 0x00E) != D3DFVF_XYZRHW) return 0;
    uint32_t texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Vertex::tex has one slot per stage, and decodeVertex fills it without a check of its own, so
    // larger counts have to stop here.
    if (texCount > D3DMAXTEXTURESTAGES) return 0;
    return 16 + ((fvf & D3DFVF_DIFFUSE) ? 4 : 0) + ((fvf & D3DFVF_SPECULAR) ? 4 : 0) + 8 * texCount;
}

// Walks the fields in their fixed order: position, diffuse, specular, texture sets. The steps must
// add up to what vertexSize returns for the same format, and the format must have passed that
// check first.
Vertex decodeVertex(const uint8_t* p, uint32_t fvf) {
    Vertex v;
    v.x = readFloat(p);
    v.y = readFloat(p + 4);
    v.z = readFloat(p + 8);
    v.rhw = readFloat(p + 12);
    p += 16;
    if (fvf & D3DFVF_DIFFUSE) {
        v.diffuse = readU32(p);
        p += 4;
    }
    // A format without a diffuse colour keeps the default 0xFFFFFFFF and so draws white.
    C4 c = fromArgb(v.diffuse);
    v.colour[0] = c.a;
    v.colour[1] = c.r;
    v.colour[2] = c.g;
    v.colour[3] = c.b;
    // The specular colour is stepped over and not kept, but skipping these 4 bytes is what lines
    // up the texture coordinates.
    if (fvf & D3DFVF_SPECULAR) p += 4;
    v.texCount = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    for (int t = 0; t < v.texCount; ++t) {
        v.tex[t][0] = readFloat(p);
        v.tex[t][1] = readFloat(p + 4);
        p += 8;
    }
    return v;
}

// Makes the copy kept in the call record. Floats fit exactly into doubles, so narrowing them again
// gives back the caller's values. Just the first two texture sets are kept.
D3DDrawnVertex drawnVertex(const Vertex& v) {
    D3DDrawnVertex d;
    d.x = float(v.x);
    d.y = float(v.y);
    d.z = float(v.z);
    d.rhw = float(v.rhw);
    d.diffuse = v.diffuse;
    d.u0 = float(v.tex[0][0]);
    d.v0 = float(v.tex[0][1]);
    d.u1 = float(v.tex[1][0]);
    d.v1 = float(v.tex[1][1]);
    return d;
}

// Maps any texel position to 0 to size - 1, and size must be above 0. An unlisted mode wraps.
int wrapCoordinate(int t, int size, uint32_t mode) {
    switch (mode) {
    case D3DTADDRESS_CLAMP: return t < 0 ? 0 : t >= size ? size - 1 : t;
    case D3DTADDRESS_MIRROR: {
        // One period is the texture followed by its mirror image. With size 4, position 5 gives 8
        // - 1 - 5 = 2, and position -1 first becomes 7 and then 0.
        int period = 2 * size;
        int m = ((t % period) + period) % period;
        return m < size ? m : period - 1 - m;
    }
    // The second modulo is needed because % keeps the sign: with size 4, -1 % 4 is -1, and adding
    // 4 makes it 3.
    default: return ((t % size) + size) % size;
    }
}

}  // namespace

// What one draw call works with: the target, the depth surface, the
// textures of the stages and the states read per pixel.
struct Direct3DDrawing::Raster {
    struct Stage {
        // draw fills one of these for each stage before the first disabled one and sets stageCount
        // to match. Later stages keep these defaults and are not shaded.
        uint32_t colourOp = D3DTOP_DISABLE, colourArg1 = 0, colourArg2 = 0;
        uint32_t alphaOp = D3DTOP_DISABLE, alphaArg1 = 0, alphaArg2 = 0;
        int texCoord = 0;
        uint32_t addressU = D3DTADDRESS_WRAP, addressV = D3DTADDRESS_WRAP;
        uint32_t magFilter = D3DTFG_POINT, minFilter = D3DTFN_POINT;
        // Borrowed from the device's textures_, whose reference keeps the surface alive during the
        // draw.
        const DirectDrawSurface* texture = nullptr;
        Codec codec{DDPIXELFORMAT()};
        // 8-bit palette-indexed textures read their colours through it.
        const DirectDrawPalette* palette = nullptr;
        bool indexed = false;
        // Per primitive: whether the texture is magnified.
        bool magnified = true;
    };

    DirectDrawSurface* target = nullptr;
    uint8_t* targetMemory = nullptr;
    Codec targetCodec{DDPIXELFORMAT()};
    // Null, like depthMemory, when the target has no attached Z-buffer. plot then skips all depth
    // work.
    DirectDrawSurface* depth = nullptr;
    uint8_t* depthMemory = nullptr;
    Codec depthCodec{DDPIXELFORMAT()};
    // The largest number the depth bits can hold, 65535 for 16 bits. A depth of 1.0 maps to it.
    uint32_t depthMax = 0;
    // The drawable area, cut down to the smaller of target and depth surface. triangle and line
    // clip to it, which lets plot address both without a bounds check.
    int width = 0, height = 0;

    Stage stages[D3DMAXTEXTURESTAGES];
    int stageCount = 0;
    bool flatShade = false;
    bool depthTest = false, depthWrite = false;
    uint32_t depthFunc = D3DCMP_LESSEQUAL;
    bool alphaTest = false;
    uint32_t alphaFunc = D3DCMP_ALWAYS, alphaRef = 0;
    bool blend = false;
    uint32_t srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO;
    uint32_t cull = D3DCULL_NONE;
    bool lastPixel = true;
    C4 factor;
    int64_t written = 0;

    // Coordinates 0 to 1 span the whole texture. Without a texture the result is opaque white, so
    // modulating by it leaves the other argument unchanged.
    C4 sample(const Stage& s, double u, double v) const {
        if (!s.texture) return C4{};
        const int w = s.texture->width(), h = s.texture->height();
        if (w <= 0 || h <= 0) return C4{};
        const uint8_t* mem = s.texture->memory_.data();
        const int pitch = s.texture->pitch();
        auto texel = [&](int x, int y) {
            x = wrapCoordinate(x, w, s.addressU);
            y = wrapCoordinate(y, h, s.addressV);
            const uint8_t* p = mem + size_t(y) * size_t(pitch) + size_t(x) * s.codec.bytes;
            // The byte is an index into the palette. A missing palette gives opaque black, and
            // peFlags serves as alpha when the palette was made with DDPCAPS_ALPHA.
            if (s.indexed) {
                if (!s.palette) return C4{255, 0, 0, 0};
                const PALETTEENTRY& e = s.palette->entry(*p);
                return C4{(s.palette->caps() & DDPCAPS_ALPHA) ? int(e.peFlags) : 255, e.peRed, e.peGreen, e.peBlue};
            }
            return decodePixel(s.codec, s.codec.readWord(p));
        };
        // Texture positions go to 1/256 of a texel, as a rasteriser's
        // sub-texel precision would have them.
        const bool linear = s.magnified ? s.magFilter == D3DTFG_LINEAR : s.minFilter == D3DTFN_LINEAR;
        if (!linear) {
            // Rounding to 1/256 before dropping the fraction absorbs small interpolation errors at
            // texel borders. With w = 4, u = 0.4999 gives 512 and so texel 2, where a plain floor
            // would give texel 1.
            int64_t fx = int64_t(std::floor(u * w * 256.0 + 0.5));
            int64_t fy = int64_t(std::floor(v * h * 256.0 + 0.5));
            return texel(int(fx >> 8), int(fy >> 8));
        }
        // Texel centres lie half a texel in, hence the 0.5. With w = 4 and u = 0.5 this gives 384:
        // x0 is 1 and wx is 128, an even mix of texels 1 and 2.
        int64_t fx = int64_t(std::floor((u * w - 0.5) * 256.0 + 0.5));
        int64_t fy = int64_t(std::floor((v * h - 0.5) * 256.0 + 0.5));
        int x0 = int(fx >> 8), y0 = int(fy >> 8);
        int wx = int(fx & 255), wy = int(fy & 255);
        C4 c00 = texel(x0, y0), c10 = texel(x0 + 1, y0), c01 = texel(x0, y0 + 1), c11 = texel(x0 + 1, y0 + 1);
        auto mix = [&](int p00, int p10, int p01, int p11) {
            // The weights of each axis sum to 256, so the four products carry a total weight of
            // 65536. Adding 32768 before the shift rounds to nearest.
            int top = p00 * (256 - wx) + p10 * wx;
            int bottom = p01 * (256 - wx) + p11 * wx;
            return (top * (256 - wy) + bottom * wy + 32768) >> 16;
        };
        return C4{mix(c00.a, c10.a, c01.a, c11.a), mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g),
                  mix(c00.b, c10.b, c01.b, c11.b)};
    }

    // Colour of the texture stages for one pixel.
    C4 shade(const C4& diffuse, const double (*tex)[2]) const {
        // The chain starts from the interpolated diffuse colour, which is also the result when no
        // stage is active. Each stage's result is what the next one reads as D3DTA_CURRENT.
        C4 current = diffuse;
        for (int s = 0; s < stageCount; ++s) {
            const Stage& st = stages[s];
            bool sampled = false;
            C4 texColour;
            // Fetches one argument with its modifiers applied. A source that is not diffuse,
            // current or texture falls to the texture factor.
            auto argument = [&](uint32_t code, bool alpha) {
                C4 v;
                switch (code & D3DTA_SELECTMASK) {
                case D3DTA_DIFFUSE: v = diffuse; break;
                case D3DTA_CURRENT: v = current; break;
                case D3DTA_TEXTURE:
                    // The texture is sampled on first use and then shared by the stage's other
                    // arguments, so a stage samples at most once per pixel.
                    if (!sampled) {
                        texColour = sample(st, tex[st.texCoord][0], tex[st.texCoord][1]);
                        sampled = true;
                    }
                    v = texColour;
                    break;
                default: v = factor; break;
                }
                // The complement comes before the replication, so with both set it is the inverted
                // alpha that spreads: alpha 200 becomes 55, and so do r, g and b.
                if (code & D3DTA_COMPLEMENT) v = C4{255 - v.a, 255 - v.r, 255 - v.g, 255 - v.b};
                if ((code & D3DTA_ALPHAREPLICATE) && !alpha) v.r = v.g = v.b = v.a;
                return v;
            };
            // Results collect in a separate copy because the alpha arguments below may still read
            // current and must see the colour that came into the stage.
            C4 next = current;
            C4 c1 = argument(st.colourArg1, false), c2 = argument(st.colourArg2, false);
            next.r = textureOp(st.colourOp, c1.r, c2.r);
            next.g = textureOp(st.colourOp, c1.g, c2.g);
            next.b = textureOp(st.colourOp, c1.b, c2.b);
            // With the alpha operation disabled, the incoming alpha passes through unchanged.
            if (st.alphaOp != D3DTOP_DISABLE) {
                C4 a1 = argument(st.alphaArg1, true), a2 = argument(st.alphaArg2, true);
                next.a = textureOp(st.alphaOp, a1.a, a2.a);
            }
            current = next;
        }
        return current;
    }

    // Shades one pixel, then runs alpha test, depth test, blend and store in that order. A pixel
    // that fails either test changes neither colour nor depth. The caller must have clipped x and
    // y to width and height.
    void plot(int x, int y, double z, const C4& diffuse, const double (*tex)[2]) {
        C4 c = shade(diffuse, tex);
        if (alphaTest && !compare(alphaFunc, uint32_t(c.a), alphaRef & 255)) return;
        uint8_t* zp = nullptr;
        uint32_t zValue = 0;
        if (depthMemory) {
            zp = depthMemory + size_t(y) * size_t(depth->pitch()) + size_t(x) * depthCodec.bytes;
            // Depths outside 0 to 1 are clamped rather than clipped. With 16 bits, 0.5 becomes
            // 32767.5 + 0.5 = 32768.
            double clamped = z < 0.0 ? 0.0 : z > 1.0 ? 1.0 : z;
            zValue = uint32_t(clamped * depthMax + 0.5);
            if (depthTest) {
                // The depth bits are held in the codec's red channel. They are taken out raw
                // because decode would cut them to 8 bits.
                uint32_t stored = (depthCodec.readWord(zp) & depthCodec.r.mask) >> depthCodec.r.shift;
                if (!compare(depthFunc, zValue, stored)) return;
            }
        }
        uint8_t* p = targetMemory + size_t(y) * size_t(target->pitch()) + size_t(x) * targetCodec.bytes;
        // The old word is read even without blending, because its bits outside the colour masks
        // have to be put back.
        uint32_t word = targetCodec.readWord(p);
        if (blend) {
            C4 d = decodePixel(targetCodec, word);
            auto mix = [&](int s, int dv) {
                int sf = blendFactor(srcBlend, 0, c, d, s, dv);
                int df = blendFactor(destBlend, 0, c, d, s, dv);
                // Both products are summed before the one rounding and the clamp. Source 200 at
                // alpha 128 over 100, with SRCALPHA and INVSRCALPHA, gives (25600 + 12700 + 127) /
                // 255 = 150.
                return clamp255((s * sf + dv * df + 127) / 255);
            };
            c = C4{mix(c.a, d.a), mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b)};
        }
        word = (word & ~targetCodec.pixelMask()) | encodePixel(targetCodec, c);
        targetCodec.writeWord(p, word);
        // Depth is stored just when the depth test is on too. Enabling Z writes alone has no
        // effect.
        if (zp && depthWrite && depthTest) {
            uint32_t zw = depthCodec.readWord(zp);
            zw = (zw & ~depthCodec.r.mask) | ((zValue << depthCodec.r.shift) & depthCodec.r.mask);
            depthCodec.writeWord(zp, zw);
        }
        ++written;
    }

    // Rounds a colour held in a, r, g, b order, the order of Vertex::colour. The clamp catches
    // interpolated values that land slightly outside 0 to 255.
    static C4 colourOf(const double* c) {
        return C4{clamp255(int(std::floor(c[0] + 0.5))), clamp255(int(std::floor(c[1] + 0.5))),
                  clamp255(int(std::floor(c[2] + 0.5))), clamp255(int(std::floor(c[3] + 0.5)))};
    }

    void triangle(const Vertex* a, const Vertex* b, const Vertex* c) {
        // Flat shading takes its colour from the first vertex passed in. The swap below exchanges
        // b and c and leaves this one alone.
        const Vertex* first = a;
        // Twice the signed area. For (0,0), (4,0), (0,4) it is 4 * 4 - 0 = 16. A zero area or a
        // non-finite position stops here, before anything is divided by it.
        double det = (b->x - a->x) * (c->y - a->y) - (c->x - a->x) * (b->y - a->y);
        if (det == 0.0 || !std::isfinite(det)) return;
        // With y pointing down, a positive determinant is a clockwise triangle.
        if ((cull == D3DCULL_CW && det > 0) || (cull == D3DCULL_CCW && det < 0)) return;
        // From here on the winding is clockwise on screen, so the edge values are positive inside
        // and one set of tests serves both windings. Culling has to come first, since it needs the
        // original sign.
        if (det < 0) {
            std::swap(b, c);
            det = -det;
        }
        // Texture magnification per stage from the texture coordinate slopes.
        for (int s = 0; s < stageCount; ++s) {
            Stage& st = stages[s];
            if (!st.texture) continue;
            int t = st.texCoord;
            // Gives how much a value changes per pixel along x or y. It is constant over the
            // triangle, so one filter choice per stage is enough.
            auto slope = [&](double fa, double fb, double fc, bool alongX) {
                return alongX ? ((fb - fa) * (c->y - a->y) - (fc - fa) * (b->y - a->y)) / det
                              : ((fc - fa) * (b->x - a->x) - (fb - fa) * (c->x - a->x)) / det;
            };
            double w = st.texture->width(), h = st.texture->height();
            double dudx = slope(a->tex[t][0], b->tex[t][0], c->tex[t][0], true) * w;
            double dvdx = slope(a->tex[t][1], b->tex[t][1], c->tex[t][1], true) * h;
            double dudy = slope(a->tex[t][0], b->tex[t][0], c->tex[t][0], false) * w;
            double dvdy = slope(a->tex[t][1], b->tex[t][1], c->tex[t][1], false) * h;
            // The larger number of texels crossed per pixel step. A 64-texel texture across 128
            // pixels gives 0.5 and is magnified; across 32 pixels it gives 2 and is minified. The
            // small margin keeps one-to-one drawing on the magnifying side despite rounding.
            double rho = std::max(std::sqrt(dudx * dudx + dvdx * dvdx), std::sqrt(dudy * dudy + dvdy * dvdy));
            st.magnified = rho <= 1.0001;
        }
        auto edge = [](const Vertex* p0, const Vertex* p1, double px, double py) {
            return (p1->x - p0->x) * (py - p0->y) - (p1->y - p0->y) * (px - p0->x);
        };
        // Centres on an edge count for the edge's top or left side only.
        auto ownsEdge = [](const Vertex* p0, const Vertex* p1) {
            // With clockwise winding and y pointing down, left edges run upwards and top edges run
            // to the right. Two neighbours of like winding cross their shared edge in opposite
            // directions, so just one of them owns it: no gaps, and no pixel blended twice.
            double dx = p1->x - p0->x, dy = p1->y - p0->y;
            return dy < 0 || (dy == 0 && dx > 0);
        };
        const bool ownBC = ownsEdge(b, c), ownCA = ownsEdge(c, a), ownAB = ownsEdge(a, b);
        double minX = std::min({a->x, b->x, c->x}), maxX = std::max({a->x, b->x, c->x});
        double minY = std::min({a->y, b->y, c->y}), maxY = std::max({a->y, b->y, c->y});
        // Pixel centres lie on whole coordinates, so a span from 1.2 to 4.7 covers 2 to 4. Cutting
        // the box to the drawable area is the clipping plot relies on, and a triangle wholly
        // outside leaves an empty range.
        int x0 = int(std::max(0.0, std::ceil(minX))), x1 = int(std::min(double(width - 1), std::floor(maxX)));
        int y0 = int(std::max(0.0, std::ceil(minY))), y1 = int(std::min(double(height - 1), std::floor(maxY)));
        const int texCount = std::max({a->texCount, b->texCount, c->texCount});
        double tex[D3DMAXTEXTURESTAGES][2] = {};
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                // Each value belongs to the vertex opposite its edge, and the three sum to det.
                // For (0,0), (4,0), (0,4) the pixel (1,1) gives 8, 4 and 4 out of 16, so the
                // weights are 0.5, 0.25 and 0.25.
                double w0 = edge(b, c, x, y), w1 = edge(c, a, x, y), w2 = edge(a, b, x, y);
                if (w0 < 0 || (w0 == 0 && !ownBC)) continue;
                if (w1 < 0 || (w1 == 0 && !ownCA)) continue;
                if (w2 < 0 || (w2 == 0 && !ownAB)) continue;
                double la = w0 / det, lb = w1 / det, lc = w2 / det;
                double z = la * a->z + lb * b->z + lc * c->z;
                C4 colour;
                if (flatShade) {
                    colour = colourOf(first->colour);
                } else {
                    double col[4];
                    for (int i = 0; i < 4; ++i) col[i] = la * a->colour[i] + lb * b->colour[i] + lc * c->colour[i];
                    colour = colourOf(col);
                }
                for (int t = 0; t < texCount; ++t)
                    for (int k = 0; k < 2; ++k) tex[t][k] = la * a->tex[t][k] + lb * b->tex[t][k] + lc * c->tex[t][k];
                plot(x, y, z, colour, tex);
            }
        }
    }

    // Steps one pixel at a time along the longer axis and rounds the other coordinate, so the line
    // has no gaps. Flat shading uses the first end's colour.
    void line(const Vertex* a, const Vertex* b) {
        // Lines have no area to measure texel density from, so they use the magnifying filter.
        for (Stage& s : stages) s.magnified = true;
        double dx = b->x - a->x, dy = b->y - a->y;
        const bool xMajor = std::fabs(dx) >= std::fabs(dy);
        double start = xMajor ? a->x : a->y, end = xMajor ? b->x : b->y, span = xMajor ? dx : dy;
        int p0 = int(std::floor(start + 0.5)), p1 = int(std::floor(end + 0.5));
        int step = p1 >= p0 ? 1 : -1;
        // Leaving out the last pixel keeps the joints of a strip from being drawn twice. From 0 to
        // 4 this makes 5 pixels with it and 4 without.
        int count = std::abs(p1 - p0) + (lastPixel ? 1 : 0);
        double tex[D3DMAXTEXTURESTAGES][2] = {};
        const int texCount = std::max(a->texCount, b->texCount);
        for (int i = 0; i < count; ++i) {
            int major = p0 + i * step;
            // The span is 0 when both ends coincide, as for a point, and must not be divided by.
            // The clamp on the next line is needed because rounding can put the first pixel before
            // the start: 1.4 rounds to 1.
            double t = span == 0 ? 0.0 : (major - start) / span;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            double minor = xMajor ? a->y + t * dy : a->x + t * dx;
            int m = int(std::floor(minor + 0.5));
            int x = xMajor ? major : m, y = xMajor ? m : major;
            // Lines are clipped pixel by pixel, so the parts outside are walked but not plotted.
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            double col[4];
            for (int k = 0; k < 4; ++k) col[k] = flatShade ? a->colour[k] : a->colour[k] + t * (b->colour[k] - a->colour[k]);
            for (int s = 0; s < texCount; ++s)
                for (int k = 0; k < 2; ++k) tex[s][k] = a->tex[s][k] + t * (b->tex[s][k] - a->tex[s][k]);
            plot(x, y, a->z + t * (b->z - a->z), colourOf(col), tex);
        }
    }
};

// ---- Direct3DDrawing

Direct3DDrawing::Direct3DDrawing() : recording_(recordingDefault()) {
    // States not named below start at 0, which leaves depth test, blending and alpha test off. The
    // arrays are written directly, so the defaults do not show up in the call record.
    std::fill(std::begin(renderStates_), std::end(renderStates_), 0u);
    renderStates_[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = 1;
    renderStates_[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    renderStates_[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    renderStates_[D3DRENDERSTATE_ZWRITEENABLE] = 1;
    renderStates_[D3DRENDERSTATE_LASTPIXEL] = 1;
    renderStates_[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    renderStates_[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    renderStates_[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    renderStates_[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    renderStates_[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    renderStates_[D3DRENDERSTATE_STENCILFUNC] = D3DCMP_ALWAYS;
    renderStates_[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFFu;
    renderStates_[D3DRENDERSTATE_CLIPPING] = 1;
    renderStates_[D3DRENDERSTATE_LIGHTING] = 1;
    renderStates_[D3DRENDERSTATE_COLORVERTEX] = 1;
    for (uint32_t s = 0; s < D3DMAXTEXTURESTAGES; ++s) {
        uint32_t* st = stageStates_[s];
        // Stage 0 multiplies the texture by the diffuse colour, which is what CURRENT means there.
        // The disabled stage 1 ends the chain until the caller sets its operation.
        st[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        // Stage 0 takes alpha from the texture alone, so vertex alpha has no effect until this
        // state is changed.
        st[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        st[D3DTSS_TEXCOORDINDEX] = s;
        st[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        st[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        st[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        st[D3DTSS_MINFILTER] = D3DTFN_POINT;
        st[D3DTSS_MIPFILTER] = D3DTFP_NONE;
    }
}

// Gives back the references setTexture took for textures still bound.
Direct3DDrawing::~Direct3DDrawing() {
    for (DirectDrawSurface*& t : textures_)
        if (t) {
            t->release();
            t = nullptr;
        }
}

// Drops the call when recording is off, so setters can build and pass one without checking. draw
// tests the flag itself and so saves copying its vertices.
void Direct3DDrawing::record(D3DCall call) {
    if (recording_) calls_.push_back(std::move(call));
}

// The value is stored unchecked, and a repeated value is recorded again, so the record shows the
// calls as made.
HRESULT Direct3DDrawing::setRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    if (state >= D3DRENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
    renderStates_[state] = value;
    D3DCall c;
    c.kind = D3DCallKind::RenderState;
    c.a = state;
    c.b = value;
    record(std::move(c));
    return DD_OK;
}

HRESULT Direct3DDrawing::getRenderState(D3DRENDERSTATETYPE state, uint32_t* value) const {
    if (state >= D3DRENDERSTATE_COUNT || !value) return DDERR_INVALIDPARAMS;
    *value = renderStates_[state];
    return DD_OK;
}

HRESULT Direct3DDrawing::setTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    if (stage >= D3DMAXTEXTURESTAGES || type >= D3DTSS_COUNT) return DDERR_INVALIDPARAMS;
    stageStates_[stage][type] = value;
    D3DCall c;
    c.kind = D3DCallKind::StageState;
    c.a = stage;
    c.b = type;
    c.c = value;
    record(std::move(c));
    return DD_OK;
}

HRESULT Direct3DDrawing::getTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) const {
    if (stage >= D3DMAXTEXTURESTAGES || type >= D3DTSS_COUNT || !value) return DDERR_INVALIDPARAMS;
    *value = stageStates_[stage][type];
    return DD_OK;
}

// Binding holds a reference until the slot changes or the device goes away. Null unbinds. A
// surface made without DDSCAPS_TEXTURE is refused and the old binding stays.
HRESULT Direct3DDrawing::setTexture(uint32_t stage, DirectDrawSurface* texture) {
    if (stage >= D3DMAXTEXTURESTAGES) return DDERR_INVALIDPARAMS;
    if (texture && !(texture->caps() & DDSCAPS_TEXTURE)) return D3DERR_WRONGTEXTUREFORMAT;
    // The new reference is taken before the old one is dropped. Otherwise binding the same texture
    // again could free it when the slot holds its last reference.
    if (texture) texture->addRef();
    if (textures_[stage]) textures_[stage]->release();
    textures_[stage] = texture;
    D3DCall c;
    c.kind = D3DCallKind::SetTexture;
    c.a = stage;
    c.surface = texture;
    record(std::move(c));
    return DD_OK;
}

// The caller receives a reference of its own and has to release it. An empty stage gives null and
// still returns DD_OK.
HRESULT Direct3DDrawing::getTexture(uint32_t stage, DirectDrawSurface** out) const {
    if (stage >= D3DMAXTEXTURESTAGES || !out) return DDERR_INVALIDPARAMS;
    *out = textures_[stage];
    if (*out) (*out)->addRef();
    return DD_OK;
}

// Reads without an error path: an unknown state gives 0, where getRenderState would return an
// error.
uint32_t Direct3DDrawing::renderStateValue(D3DRENDERSTATETYPE state) const {
    return state < D3DRENDERSTATE_COUNT ? renderStates_[state] : 0;
}

uint32_t Direct3DDrawing::stageStateValue(uint32_t stage, D3DTEXTURESTAGESTATETYPE type) const {
    return stage < D3DMAXTEXTURESTAGES && type < D3DTSS_COUNT ? stageStates_[stage][type] : 0;
}

// Compares the current states with what the device reports and returns the first mismatch. It
// changes nothing, and draw does not call it, so an unsupported set-up is still drawn.
HRESULT Direct3DDrawing::checkCapabilities() const {
    const D3DDEVICEDESC7& d = config().desc;
    const D3DPRIMCAPS& tri = d.dpcTriCaps;
    // A device that reports 0 blend stages is treated as having one. The limit on simultaneous
    // textures below gets the same floor.
    const uint32_t stageLimit = std::max<uint32_t>(1, d.wMaxTextureBlendStages);
    uint32_t texturesRead = 0;
    for (uint32_t s = 0; s < D3DMAXTEXTURESTAGES; ++s) {
        const uint32_t* st = stageStates_[s];
        const uint32_t colourOp = st[D3DTSS_COLOROP];
        // The first disabled stage ends the chain, just as in draw, so leftover states in later
        // stages cannot fail the check.
        if (colourOp == D3DTOP_DISABLE) break;
        if (s >= stageLimit) return D3DERR_TOOMANYOPERATIONS;
        if (!(d.dwTextureOpCaps & opCap(colourOp))) return D3DERR_UNSUPPORTEDCOLOROPERATION;
        const uint32_t alphaOp = st[D3DTSS_ALPHAOP];
        // This applies to a disabled alpha operation too, so the device has to list D3DTOP_DISABLE
        // among its operations for that to pass.
        if (!(d.dwTextureOpCaps & opCap(alphaOp))) return D3DERR_UNSUPPORTEDALPHAOPERATION;
        bool readsTexture = false;
        int used = argumentsUsed(colourOp);
        if ((used & 1) && (st[D3DTSS_COLORARG1] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) readsTexture = true;
        if ((used & 2) && (st[D3DTSS_COLORARG2] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) readsTexture = true;
        used = argumentsUsed(alphaOp);
        if ((used & 1) && (st[D3DTSS_ALPHAARG1] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) readsTexture = true;
        if ((used & 2) && (st[D3DTSS_ALPHAARG2] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) readsTexture = true;
        // A stage counts as using a texture when an argument it reads names one and one is bound.
        // Filters are checked for such stages alone.
        if (readsTexture && textures_[s]) {
            ++texturesRead;
            const uint32_t mag = st[D3DTSS_MAGFILTER] == D3DTFG_LINEAR ? D3DPTFILTERCAPS_MAGFLINEAR : D3DPTFILTERCAPS_MAGFPOINT;
            const uint32_t min = st[D3DTSS_MINFILTER] == D3DTFN_LINEAR ? D3DPTFILTERCAPS_MINFLINEAR : D3DPTFILTERCAPS_MINFPOINT;
            if (!(tri.dwTextureFilterCaps & mag) || !(tri.dwTextureFilterCaps & min)) return D3DERR_UNSUPPORTEDTEXTUREFILTER;
        }
    }
    if (texturesRead > std::max<uint32_t>(1, d.wMaxSimultaneousTextures)) return D3DERR_TOOMANYOPERATIONS;
    // Blend factors, and the compare function below, matter just while their feature is switched
    // on, so unsupported values may sit there unused.
    if (renderStates_[D3DRENDERSTATE_ALPHABLENDENABLE]) {
        if (!(tri.dwSrcBlendCaps & opCap(renderStates_[D3DRENDERSTATE_SRCBLEND])) ||
            !(tri.dwDestBlendCaps & opCap(renderStates_[D3DRENDERSTATE_DESTBLEND])))
            return D3DERR_UNSUPPORTEDFACTORVALUE;
    }
    if (renderStates_[D3DRENDERSTATE_ALPHATESTENABLE] &&
        !(tri.dwAlphaCmpCaps & opCap(renderStates_[D3DRENDERSTATE_ALPHAFUNC])))
        return D3DERR_CONFLICTINGRENDERSTATE;
    return DD_OK;
}

// The installed validator runs after the capability check has passed, so it can add a refusal but
// not lift one. The outcome is recorded either way, and passes, if given, becomes 1 or 0.
HRESULT Direct3DDrawing::validateDevice(uint32_t* passes) {
    HRESULT r = checkCapabilities();
    if (succeeded(r) && validator()) r = validator()(*this);
    if (passes) *passes = succeeded(r) ? 1 : 0;
    D3DCall c;
    c.kind = D3DCallKind::Validate;
    c.a = uint32_t(r);
    record(std::move(c));
    return r;
}

HRESULT Direct3DDrawing::clear(uint32_t count, const D3DRECT* rects, uint32_t flags, uint32_t colour, float depth,
                               uint32_t) {
    DirectDrawSurface* t = target();
    if (!t) return DDERR_INVALIDOBJECT;
    if (count && !rects) return DDERR_INVALIDPARAMS;
    D3DCall call;
    call.kind = D3DCallKind::Clear;
    call.a = count;
    call.b = flags;
    call.c = colour;
    call.depth = depth;
    // Recorded before the surface checks, so a clear that fails on a lost surface or a missing
    // Z-buffer still appears in the record.
    record(std::move(call));
    if (t->lost()) return DDERR_SURFACELOST;
    DirectDrawSurface* z = nullptr;
    // If several Z-buffers are attached, the last one in the list is used. draw picks in the same
    // way, so both work on the same surface.
    for (DirectDrawSurface* s : t->attached_)
        if (s->caps() & DDSCAPS_ZBUFFER) z = s;
    if ((flags & D3DCLEAR_ZBUFFER) && !z) return DDERR_INVALIDPARAMS;
    std::vector<D3DRECT> all(rects, rects + count);
    // A count of 0 means the whole target.
    if (!count) all.push_back(D3DRECT{0, 0, t->width(), t->height()});
    Codec tc(t->pixelFormat());
    const uint32_t packed = encodePixel(tc, fromArgb(colour));
    for (const D3DRECT& rc : all) {
        // Rectangles are cut to the target and their right and bottom edges are exclusive. One
        // that lies outside or is inverted covers nothing.
        int x0 = std::max(0, rc.x1), y0 = std::max(0, rc.y1);
        int x1 = std::min(t->width(), rc.x2), y1 = std::min(t->height(), rc.y2);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                if (flags & D3DCLEAR_TARGET) {
                    uint8_t* p = t->memory_.data() + size_t(y) * size_t(t->pitch()) + size_t(x) * tc.bytes;
                    tc.writeWord(p, (tc.readWord(p) & ~tc.pixelMask()) | packed);
                }
                // The Z-buffer may be smaller than the target, so it needs its own bounds check.
                if ((flags & D3DCLEAR_ZBUFFER) && z && x < z->width() && y < z->height()) {
                    Codec zc(z->pixelFormat());
                    uint32_t max = zc.r.mask >> zc.r.shift;
                    double d = depth < 0 ? 0.0 : depth > 1 ? 1.0 : depth;
                    uint8_t* p = z->memory_.data() + size_t(y) * size_t(z->pitch()) + size_t(x) * zc.bytes;
                    // This is the same scaling and rounding as in plot, so a pixel drawn at the
                    // cleared depth compares as equal. A depth of 1.0 in 16 bits stores 65535.
                    uint32_t v = uint32_t(d * max + 0.5);
                    zc.writeWord(p, (zc.readWord(p) & ~zc.r.mask) | ((v << zc.r.shift) & zc.r.mask));
                }
            }
    }
    return DD_OK;
}

HRESULT Direct3DDrawing::drawPrimitive(D3DPRIMITIVETYPE type, uint32_t fvf, const void* vertices, uint32_t count,
                                       uint32_t) {
    // The vertices are used in order, so their count also serves as the index count.
    return draw(type, fvf, vertices, count, nullptr, count, false);
}

HRESULT Direct3DDrawing::drawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t fvf, const void* vertices,
                                              uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                              uint32_t) {
    return draw(type, fvf, vertices, vertexCount, indices, indexCount, true);
}

HRESULT Direct3DDrawing::draw(D3DPRIMITIVETYPE type, uint32_t fvf, const void* data, uint32_t vertexCount,
                              const uint16_t* indices, uint32_t indexCount, bool indexed) {
    // Works in three steps: check and decode the input, record the call, then check the scene and
    // surfaces and draw. A malformed call is therefore not recorded, while one made outside a
    // scene is recorded and then refused.
    const uint32_t stride = vertexSize(fvf);
    if (!stride) return D3DERR_INVALIDVERTEXFORMAT;
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDPRIMITIVETYPE;
    if ((vertexCount && !data) || (indexed && indexCount && !indices)) return DDERR_INVALIDPARAMS;
    std::vector<Vertex> vertices;
    vertices.reserve(vertexCount);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < vertexCount; ++i) vertices.push_back(decodeVertex(bytes + size_t(i) * stride, fvf));
    // Holds pointers into vertices, which must not grow after this point or they would dangle.
    std::vector<const Vertex*> order;
    order.reserve(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i) {
        uint32_t k = indexed ? indices[i] : i;
        // One index out of range rejects the whole call before anything is recorded or drawn.
        if (k >= vertexCount) return DDERR_INVALIDPARAMS;
        order.push_back(&vertices[k]);
    }
    if (recording_) {
        D3DCall c;
        c.kind = indexed ? D3DCallKind::DrawIndexed : D3DCallKind::Draw;
        c.a = type;
        c.b = fvf;
        c.c = vertexCount;
        for (const Vertex& v : vertices) c.vertices.push_back(drawnVertex(v));
        if (indexed) c.indices.assign(indices, indices + indexCount);
        calls_.push_back(std::move(c));
    }
    if (!inScene()) return D3DERR_SCENE_NOT_IN_SCENE;
    DirectDrawSurface* t = target();
    if (!t) return DDERR_INVALIDOBJECT;
    if (t->lost()) return DDERR_SURFACELOST;
    // Pixels are written straight into surface memory, so drawing is refused while someone holds a
    // lock on it.
    if (t->locked()) return DDERR_SURFACEBUSY;

    Raster r;
    r.target = t;
    r.targetMemory = t->memory_.data();
    r.targetCodec = Codec(t->pixelFormat());
    r.width = t->width();
    r.height = t->height();
    for (DirectDrawSurface* s : t->attached_)
        if (s->caps() & DDSCAPS_ZBUFFER) r.depth = s;
    if (r.depth) {
        r.depthCodec = Codec(r.depth->pixelFormat());
        r.depthMax = r.depthCodec.r.mask >> r.depthCodec.r.shift;
        r.depthMemory = r.depth->memory_.data();
        // Keeps plot inside the depth surface when that is smaller than the target.
        r.width = std::min(r.width, r.depth->width());
        r.height = std::min(r.height, r.depth->height());
    }
    const uint32_t* rs = renderStates_;
    // Without a depth surface the test stays off, whatever the state says.
    r.depthTest = r.depth && rs[D3DRENDERSTATE_ZENABLE] != 0;
    r.depthWrite = rs[D3DRENDERSTATE_ZWRITEENABLE] != 0;
    r.depthFunc = rs[D3DRENDERSTATE_ZFUNC];
    r.alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0;
    r.alphaFunc = rs[D3DRENDERSTATE_ALPHAFUNC];
    r.alphaRef = rs[D3DRENDERSTATE_ALPHAREF];
    r.blend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
    r.srcBlend = rs[D3DRENDERSTATE_SRCBLEND];
    r.destBlend = rs[D3DRENDERSTATE_DESTBLEND];
    r.cull = rs[D3DRENDERSTATE_CULLMODE];
    r.flatShade = rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
    r.lastPixel = rs[D3DRENDERSTATE_LASTPIXEL] != 0;
    r.factor = fromArgb(rs[D3DRENDERSTATE_TEXTUREFACTOR]);
    for (uint32_t s = 0; s < D3DMAXTEXTURESTAGES; ++s) {
        const uint32_t* st = stageStates_[s];
        if (st[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        Raster::Stage& out = r.stages[s];
        out.colourOp = st[D3DTSS_COLOROP];
        out.colourArg1 = st[D3DTSS_COLORARG1];
        out.colourArg2 = st[D3DTSS_COLORARG2];
        out.alphaOp = st[D3DTSS_ALPHAOP];
        out.alphaArg1 = st[D3DTSS_ALPHAARG1];
        out.alphaArg2 = st[D3DTSS_ALPHAARG2];
        // The low 16 bits hold the set number, and Direct3D keeps generation flags above them. A
        // number beyond the last set falls back to 0, which keeps shade inside its coordinate
        // array.
        out.texCoord = int(st[D3DTSS_TEXCOORDINDEX] & 0xFFFF);
        if (out.texCoord >= int(D3DMAXTEXTURESTAGES)) out.texCoord = 0;
        out.addressU = st[D3DTSS_ADDRESSU];
        out.addressV = st[D3DTSS_ADDRESSV];
        out.magFilter = st[D3DTSS_MAGFILTER];
        out.minFilter = st[D3DTSS_MINFILTER];
        out.texture = textures_[s];
        if (out.texture) {
            out.codec = Codec(out.texture->pixelFormat());
            out.indexed = (out.texture->pixelFormat().dwFlags & DDPF_PALETTEINDEXED8) != 0;
            out.palette = out.texture->palette_;
        }
        r.stageCount = int(s) + 1;
    }

    const size_t n = order.size();
    switch (type) {
    case D3DPT_TRIANGLELIST:
        // Leftover vertices that do not fill a triangle are ignored, so 7 vertices draw 2. Writing
        // i + 2 < n also avoids n - 2, which would wrap round for fewer than 2 vertices.
        for (size_t i = 0; i + 2 < n; i += 3) r.triangle(order[i], order[i + 1], order[i + 2]);
        break;
    case D3DPT_TRIANGLESTRIP:
        // Every second triangle of a strip is wound the other way round;
        // swapping two of its vertices keeps culling consistent.
        for (size_t i = 0; i + 2 < n; ++i) {
            if (i & 1)
                r.triangle(order[i + 1], order[i], order[i + 2]);
            else
                r.triangle(order[i], order[i + 1], order[i + 2]);
        }
        break;
    case D3DPT_TRIANGLEFAN:
        // All triangles share the first vertex, so n vertices give n - 2 of them.
        for (size_t i = 1; i + 1 < n; ++i) r.triangle(order[0], order[i], order[i + 1]);
        break;
    case D3DPT_LINELIST:
        for (size_t i = 0; i + 1 < n; i += 2) r.line(order[i], order[i + 1]);
        break;
    case D3DPT_LINESTRIP:
        for (size_t i = 0; i + 1 < n; ++i) r.line(order[i], order[i + 1]);
        break;
    case D3DPT_POINTLIST:
        // A point is a line from a vertex to itself, one pixel long at the rounded position.
        for (const Vertex* v : order) r.line(v, v);
        break;
    }
    // Counts pixels that passed the tests and were stored. A pixel covered twice counts twice.
    pixelsDrawn_ += r.written;
    return DD_OK;
}

// Applies to existing devices as well, since validateDevice looks it up on each call. An empty
// function removes it.
void setDirect3DValidator(std::function<HRESULT(const Direct3DDrawing&)> v) { validator() = std::move(v); }
void setDirect3DCallRecording(bool on) { recordingDefault() = on; }

}  // namespace platform
