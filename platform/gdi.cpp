/*
 * Emulates a small part of GDI on top of SDL: memory contexts draw on bitmap sections, window
 * contexts on the SDL window surface, and pixels cross between layouts as 8-bit RGB. Typically a
 * section is created, selected into a memory context and copied by bitBlt into a window context,
 * which also presents the changed rectangle. One shared desktop format decides how colours are
 * reduced on their way to a window, whatever format the SDL surface has. Contexts and sections are
 * heap objects with live counts; a section must be deselected, or its context deleted, before it
 * can be deleted itself.
 */
#include "platform/gdi.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace platform {

// One colour channel: the mask in place, the distance to bit 0 and the largest value. The mask
// 0x7E0 gives shift 5 and max 63.
struct GdiChannel {
    uint32_t mask = 0, shift = 0, max = 0;
};

// The layout of one pixel: its size and the three channel masks over the
// little-endian word of its bytes, with each channel's shift and range.
struct PixelLayout {
    int32_t bytes = 0;
    uint32_t mask[3] = {0, 0, 0};  // red, green, blue
    GdiChannel ch[3];

    PixelLayout() = default;
    PixelLayout(int32_t bytes, uint32_t red, uint32_t green, uint32_t blue) : bytes(bytes), mask{red, green, blue} {
        // An empty mask keeps the zero channel, since shifting by its 32 trailing zeros would be
        // undefined. The colour helpers treat a max of 0 as a channel that is always 0.
        for (int i = 0; i < 3; ++i)
            if (mask[i]) {
                uint32_t shift = uint32_t(std::countr_zero(mask[i]));
                ch[i] = {mask[i], shift, mask[i] >> shift};
            }
    }
    // The channels are derived from the masks, so comparing size and masks is enough. bitBlt
    // relies on this to copy raw rows.
    bool operator==(const PixelLayout& o) const {
        return bytes == o.bytes && mask[0] == o.mask[0] && mask[1] == o.mask[1] && mask[2] == o.mask[2];
    }
};

// Either a section, which owns its pixel memory, or the placeholder inside a memory context, which
// has no pixels and a layout of 0 bytes.
struct GdiObject {
    bool placeholder = false;
    int32_t width = 0, height = 0, bitsPerPixel = 0, pitch = 0;
    bool topDown = true;
    PixelLayout layout;
    uint8_t* bits = nullptr;
    // Back pointer to the context holding this object. While it is set, deleteObject refuses the
    // object and so does selectObject on another context.
    DeviceContext* selectedInto = nullptr;

    // Maps a row counted from the top to its memory. In a bottom-up section of height 4, row 0 is
    // the fourth row stored.
    uint8_t* row(int32_t y) const { return bits + size_t(pitch) * size_t(topDown ? y : height - 1 - y); }
};

struct DeviceContext {
    HWND window = nullptr;  // window contexts; null for memory and desktop ones
    bool memory = false;
    GdiObject placeholder;
    // Null in window and desktop contexts, never null in a memory context, where it points at the
    // placeholder or at a section.
    GdiObject* selected = nullptr;
};

namespace {

DesktopFormat desktop;
size_t sectionLimit = size_t(1) << 30;
int objectCount = 0;
int contextCount = 0;

// Scales a channel value to 0..255, rounding to nearest. With max 31, 1 becomes (255 + 15) / 31 =
// 8 and 31 becomes 255.
uint8_t expand(uint32_t v, const GdiChannel& c) {
    if (!c.max) return 0;
    return uint8_t((v * 255 + c.max / 2) / c.max);
}
// The two reductions differ for small values: 8 with max 31 gives 375 / 255 = 1 when rounded but
// 248 / 255 = 0 when rounded down. Only setPixel on a 16-bit desktop rounds down.
uint32_t reduceRounded(uint8_t v, const GdiChannel& c) { return c.max ? (uint32_t(v) * c.max + 127) / 255 : 0; }
uint32_t reduceDown(uint8_t v, const GdiChannel& c) { return c.max ? uint32_t(v) * c.max / 255 : 0; }

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// Goes byte by byte, lowest first, so a 3-byte pixel is read without touching its neighbour. The
// bytes 1F 7C give 0x7C1F.
uint32_t gdiReadWord(const uint8_t* p, int32_t bytes) {
    uint32_t w = 0;
    for (int32_t i = 0; i < bytes; ++i) w |= uint32_t(p[i]) << (8 * i);
    return w;
}
void gdiWriteWord(uint8_t* p, int32_t bytes, uint32_t w) {
    for (int32_t i = 0; i < bytes; ++i) p[i] = uint8_t(w >> (8 * i));
}

Rgb decode(uint32_t word, const PixelLayout& l) {
    Rgb c;
    uint8_t* out[3] = {&c.r, &c.g, &c.b};
    for (int i = 0; i < 3; ++i) *out[i] = expand((word & l.ch[i].mask) >> l.ch[i].shift, l.ch[i]);
    return c;
}
uint32_t encode(const Rgb& c, const PixelLayout& l) {
    const uint8_t in[3] = {c.r, c.g, c.b};
    uint32_t w = 0;
    for (int i = 0; i < 3; ++i) w |= reduceRounded(in[i], l.ch[i]) << l.ch[i].shift;
    return w;
}

PixelLayout desktopLayout() {
    return PixelLayout(std::max(1, desktop.bitsPerPixel / 8), desktop.redMask, desktop.greenMask, desktop.blueMask);
}

// What a colour becomes on its way to a screen of that layout.
Rgb throughDesktop(const Rgb& c, const PixelLayout& screen) {
    if (desktop.bitsPerPixel >= 24) return c;
    return decode(encode(c, screen), screen);
}

bool isDesktopContext(HDC dc) { return dc && !dc->memory && !dc->window; }

// Looked up on each use because SDL owns the surface and replaces it when the window is resized.
// Null once the window is gone.
SDL_Surface* surfaceOf(HDC dc) {
    if (!dc || !dc->window || !isWindow(dc->window)) return nullptr;
    SDL_Window* w = sdlWindow(dc->window);
    return w ? SDL_GetWindowSurface(w) : nullptr;
}

// Size of what a context draws on.
bool extentOf(HDC dc, int32_t* width, int32_t* height) {
    if (!dc) return false;
    if (dc->memory) {
        *width = dc->selected->width;
        *height = dc->selected->height;
        return true;
    }
    SDL_Surface* s = surfaceOf(dc);
    if (!s) return false;
    RECT client;
    // The surface and the client area can differ in size, so the smaller of each side bounds all
    // drawing.
    getClientRect(dc->window, &client);
    *width = std::min(s->w, client.right);
    *height = std::min(s->h, client.bottom);
    return true;
}

Rgb readSurface(SDL_Surface* s, int32_t x, int32_t y) {
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch) +
                       size_t(x) * s->format->BytesPerPixel;
    Rgb c;
    SDL_GetRGB(gdiReadWord(p, s->format->BytesPerPixel), s->format, &c.r, &c.g, &c.b);
    return c;
}
void writeSurface(SDL_Surface* s, int32_t x, int32_t y, const Rgb& c) {
    uint8_t* p = static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch) + size_t(x) * s->format->BytesPerPixel;
    gdiWriteWord(p, s->format->BytesPerPixel, SDL_MapRGB(s->format, c.r, c.g, c.b));
}

void present(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height) {
    SDL_Rect r{x, y, width, height};
    SDL_UpdateWindowSurfaceRects(sdlWindow(dc->window), &r, 1);
}

// True when the surface has the same pixel bytes as a 32-bit BI_RGB section and no alpha, so rows
// can be copied without conversion.
bool surfaceIs8888(const SDL_Surface* s) {
    return s->format->BytesPerPixel == 4 && s->format->Rmask == 0xFF0000 && s->format->Gmask == 0xFF00 &&
           s->format->Bmask == 0xFF && s->format->Amask == 0;
}

}  // namespace

HDC getDC(HWND window) {
    if (window && window != getDesktopWindow() && !isWindow(window)) return nullptr;
    auto* dc = new DeviceContext;
    // Null and the desktop window both leave the window null, which is what marks a desktop
    // context.
    if (window != getDesktopWindow()) dc->window = window;
    ++contextCount;
    return dc;
}

// The window argument is ignored. Memory contexts are refused with 0, as they belong to deleteDC.
int releaseDC(HWND, HDC dc) {
    if (!dc || dc->memory) return 0;
    delete dc;
    --contextCount;
    return 1;
}

HDC createCompatibleDC(HDC) {
    auto* dc = new DeviceContext;
    dc->memory = true;
    dc->placeholder.placeholder = true;
    dc->placeholder.width = dc->placeholder.height = 1;
    // The placeholder counts as selected into its own context from the start, so no other context
    // accepts it.
    dc->placeholder.selectedInto = dc;
    dc->selected = &dc->placeholder;
    ++contextCount;
    return dc;
}

bool deleteDC(HDC dc) {
    if (!dc || !dc->memory) return false;
    // A section still selected is detached, not freed; its owner can then pass it to deleteObject.
    // The placeholder goes with the context it is part of.
    if (dc->selected && !dc->selected->placeholder) dc->selected->selectedInto = nullptr;
    delete dc;
    --contextCount;
    return true;
}

HGDIOBJ selectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !dc->memory || !object) return nullptr;
    if (object->selectedInto && object->selectedInto != dc) return nullptr;
    if (object->placeholder && object != &dc->placeholder) return nullptr;
    GdiObject* old = dc->selected;
    if (old == object) return old;
    old->selectedInto = nullptr;
    object->selectedInto = dc;
    dc->selected = object;
    // The placeholder stays tied to its context even while a section replaces it, so it can be
    // selected back here but nowhere else.
    if (old == &dc->placeholder) old->selectedInto = dc;
    return old;
}

bool deleteObject(HGDIOBJ object) {
    if (!object || object->placeholder || object->selectedInto) return false;
    std::free(object->bits);
    delete object;
    --objectCount;
    return true;
}

// The context, section handle and offset are ignored. The caller's pointer is cleared first, so it
// is null after any failure.
HBITMAP createDIBSection(HDC, const BITMAPINFO* info, uint32_t usage, void** bits, void*, uint32_t) {
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // INT32_MIN is refused because its positive counterpart does not fit the 32-bit height stored
    // below.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biPlanes != 1) return nullptr;
    const uint32_t* masks = info->bmiColors;
    PixelLayout layout;
    switch (h.biBitCount) {
    case 16:
        if (h.biCompression == BI_RGB)
            layout = PixelLayout(2, 0x7C00, 0x3E0, 0x1F);
        else if (h.biCompression == BI_BITFIELDS)
            layout = PixelLayout(2, masks[0], masks[1], masks[2]);
        else
            return nullptr;
        break;
    case 24:
        if (h.biCompression != BI_RGB) return nullptr;
        layout = PixelLayout(3, 0xFF0000, 0xFF00, 0xFF);
        break;
    case 32:
        if (h.biCompression == BI_RGB)
            layout = PixelLayout(4, 0xFF0000, 0xFF00, 0xFF);
        else if (h.biCompression == BI_BITFIELDS)
            layout = PixelLayout(4, masks[0], masks[1], masks[2]);
        else
            return nullptr;
        break;
    default: return nullptr;
    }
    if (h.biCompression == BI_BITFIELDS) {
        uint32_t all = layout.mask[0] | layout.mask[1] | layout.mask[2];
        uint32_t limit = layout.bytes == 4 ? 0xFFFFFFFFu : 0xFFFFu;
        // For one unbroken run, the set bits plus the zeros on both sides make 32: 0x7C00 gives 5
        // + 10 + 17. A gap lowers the sum, as 0x5 gives 2 + 0 + 29 = 31.
        for (uint32_t m : layout.mask)
            if (m == 0 || (m & ~limit) || std::popcount(m) + std::countr_zero(m) + std::countl_zero(m) != 32)
                return nullptr;  // empty, too wide or not one run of bits
        // A shared bit is counted once in the union but twice in the sum: 0x7C00 and 0x7E0 share
        // bit 10, giving 10 against 11.
        if (std::popcount(all) != std::popcount(layout.mask[0]) + std::popcount(layout.mask[1]) +
                                      std::popcount(layout.mask[2]))
            return nullptr;  // overlapping
    }
    int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, so (72 + 31) / 32
    // = 3 words, or 12 bytes.
    int64_t pitch = ((int64_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    int64_t size = pitch * height;
    if (size <= 0 || uint64_t(size) > sectionLimit || pitch > INT32_MAX) return nullptr;
    // Zeroed memory makes a new section start black. deleteObject releases it with free.
    auto* mem = static_cast<uint8_t*>(std::calloc(size_t(size), 1));
    if (!mem) return nullptr;
    auto* b = new GdiObject;
    b->width = h.biWidth;
    b->height = int32_t(height);
    b->bitsPerPixel = h.biBitCount;
    b->pitch = int32_t(pitch);
    b->topDown = h.biHeight < 0;
    b->layout = layout;
    b->bits = mem;
    ++objectCount;
    if (bits) *bits = mem;
    return b;
}

bool bitBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t sourceX,
            int32_t sourceY, uint32_t rop) {
    if (rop != SRCCOPY || !dest || !source || isDesktopContext(dest) || isDesktopContext(source)) return false;
    int32_t sw, sh, dw, dh;
    if (!extentOf(source, &sw, &sh) || !extentOf(dest, &dw, &dh)) return false;
    if (source->memory && source->selected->placeholder) return true;  // nothing to copy from
    // Clip against both extents, moving both corners together.
    int64_t x0 = std::max<int64_t>({int64_t(x), int64_t(x) - sourceX, 0});
    // Skipping pixels on one side skips them on the other. With x = 10 and sourceX = -3, x0 is 13
    // and the source starts at 13 - 10 - 3 = 0.
    int64_t y0 = std::max<int64_t>({int64_t(y), int64_t(y) - sourceY, 0});
    int64_t x1 = std::min<int64_t>({int64_t(x) + width, int64_t(x) - sourceX + sw, int64_t(dw)});
    int64_t y1 = std::min<int64_t>({int64_t(y) + height, int64_t(y) - sourceY + sh, int64_t(dh)});
    // A block clipped away completely is a success with nothing drawn or presented.
    if (x0 >= x1 || y0 >= y1) return true;
    int32_t cw = int32_t(x1 - x0), ch = int32_t(y1 - y0);
    int32_t sx0 = int32_t(x0 - x + sourceX), sy0 = int32_t(y0 - y + sourceY);
    int32_t dx0 = int32_t(x0), dy0 = int32_t(y0);

    SDL_Surface* srcSurface = source->memory ? nullptr : surfaceOf(source);
    SDL_Surface* dstSurface = dest->memory ? nullptr : surfaceOf(dest);
    if (srcSurface && SDL_MUSTLOCK(srcSurface)) SDL_LockSurface(srcSurface);
    // When both contexts share one window, its surface is locked once here and unlocked once
    // below.
    if (dstSurface && dstSurface != srcSurface && SDL_MUSTLOCK(dstSurface)) SDL_LockSurface(dstSurface);

    const GdiObject* sb = source->memory ? source->selected : nullptr;
    GdiObject* db = dest->memory ? dest->selected : nullptr;
    bool plain32 = sb && sb->layout == PixelLayout(4, 0xFF0000, 0xFF00, 0xFF);
    const PixelLayout screen = desktopLayout();
    for (int32_t j = 0; j < ch; ++j) {
        // Equal layouts need no conversion, so the row is moved as bytes. memmove allows for
        // source and destination overlapping within a row.
        if (sb && db && sb->layout == db->layout) {
            std::memmove(db->row(dy0 + j) + size_t(dx0) * size_t(db->layout.bytes),
                         sb->row(sy0 + j) + size_t(sx0) * size_t(sb->layout.bytes), size_t(cw) * size_t(db->layout.bytes));
            continue;
        }
        // Only for desktops of 24 bits or more; at lower depths each pixel has to go through
        // throughDesktop.
        if (plain32 && dstSurface && desktop.bitsPerPixel >= 24 && surfaceIs8888(dstSurface)) {
            std::memcpy(static_cast<uint8_t*>(dstSurface->pixels) + size_t(dy0 + j) * size_t(dstSurface->pitch) +
                            size_t(dx0) * 4,
                        sb->row(sy0 + j) + size_t(sx0) * 4, size_t(cw) * 4);
            continue;
        }
        for (int32_t i = 0; i < cw; ++i) {
            Rgb c = sb ? decode(gdiReadWord(sb->row(sy0 + j) + size_t(sx0 + i) * size_t(sb->layout.bytes), sb->layout.bytes),
                                sb->layout)
                       : readSurface(srcSurface, sx0 + i, sy0 + j);
            // A placeholder as destination ends up here and takes nothing, because its layout
            // writes 0 bytes per pixel.
            if (db)
                gdiWriteWord(db->row(dy0 + j) + size_t(dx0 + i) * size_t(db->layout.bytes), db->layout.bytes,
                          encode(c, db->layout));
            else
                writeSurface(dstSurface, dx0 + i, dy0 + j, throughDesktop(c, screen));
        }
    }
    if (dstSurface && dstSurface != srcSurface && SDL_MUSTLOCK(dstSurface)) SDL_UnlockSurface(dstSurface);
    if (srcSurface && SDL_MUSTLOCK(srcSurface)) SDL_UnlockSurface(srcSurface);
    if (dstSurface) present(dest, dx0, dy0, cw, ch);
    return true;
}

int getDeviceCaps(HDC dc, int index) {
    if (!dc) return 0;
    // The answers describe the desktop for every kind of context, not the selected bitmap or the
    // window.
    switch (index) {
    case HORZRES: return desktopWidth();
    case VERTRES: return desktopHeight();
    case BITSPIXEL: return desktop.bitsPerPixel;
    default: return 0;
    }
}

COLORREF getPixel(HDC dc, int32_t x, int32_t y) {
    int32_t w, h;
    if (!dc || isDesktopContext(dc) || !extentOf(dc, &w, &h) || x < 0 || y < 0 || x >= w || y >= h)
        return CLR_INVALID;
    if (dc->memory) {
        const GdiObject* b = dc->selected;
        // The placeholder has no pixel memory to read, so its one pixel reports black.
        if (b->placeholder) return 0;
        Rgb c = decode(gdiReadWord(b->row(y) + size_t(x) * size_t(b->layout.bytes), b->layout.bytes), b->layout);
        return rgb(c.r, c.g, c.b);
    }
    SDL_Surface* s = surfaceOf(dc);
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    Rgb c = readSurface(s, x, y);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    // The surface holds the expanded colour, so encode recovers the stored value first. A stored
    // green of 1 in 5-6-5 lies on an 8-8-8 surface as 4, encodes to 1 again and reads as 8. The
    // cap is for 6-bit values, where 63 * 8 would be 504.
    if (desktop.bitsPerPixel == 16) {
        PixelLayout l = desktopLayout();
        uint32_t word = encode(c, l);
        uint8_t* out[3] = {&c.r, &c.g, &c.b};
        for (int i = 0; i < 3; ++i)
            *out[i] = uint8_t(std::min<uint32_t>(255, ((word & l.ch[i].mask) >> l.ch[i].shift) << 3));
    }
    return rgb(c.r, c.g, c.b);
}

COLORREF setPixel(HDC dc, int32_t x, int32_t y, COLORREF color) {
    int32_t w, h;
    if (!dc || isDesktopContext(dc) || !extentOf(dc, &w, &h) || x < 0 || y < 0 || x >= w || y >= h)
        return CLR_INVALID;
    // Red is the lowest byte of a COLORREF; the top byte is dropped.
    Rgb c{uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16)};
    if (dc->memory) {
        GdiObject* b = dc->selected;
        if (b->placeholder) return CLR_INVALID;
        uint32_t word = encode(c, b->layout);
        gdiWriteWord(b->row(y) + size_t(x) * size_t(b->layout.bytes), b->layout.bytes, word);
        // The answer is the colour as stored, which can differ from the one asked for.
        c = decode(word, b->layout);
        return rgb(c.r, c.g, c.b);
    }
    if (desktop.bitsPerPixel == 16) {
        PixelLayout l = desktopLayout();
        uint32_t word = 0;
        const uint8_t in[3] = {c.r, c.g, c.b};
        // Rounding down makes 0x080808 store 0 in 5-bit channels but 1 in a 6-bit green. The call
        // then returns 0x000400 in 5-6-5, while getPixel later reports 0x000800.
        for (int i = 0; i < 3; ++i) word |= reduceDown(in[i], l.ch[i]) << l.ch[i].shift;
        c = decode(word, l);
    }
    SDL_Surface* s = surfaceOf(dc);
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    writeSurface(s, x, y, c);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    present(dc, x, y, 1, 1);
    return rgb(c.r, c.g, c.b);
}

void setDesktopFormat(const DesktopFormat& format) {
    // Stored before the messages go out, so a window that asks for the depth while handling one
    // gets the new value.
    desktop = format;
    LPARAM size = makeLParam(desktopWidth(), desktopHeight());
    for (int i = windowCount() - 1; i >= 0; --i) {
        HWND w = windowAt(i);
        if (w) sendMessage(w, WM_DISPLAYCHANGE, WPARAM(uint32_t(format.bitsPerPixel)), size);
    }
}

DesktopFormat desktopFormat() { return desktop; }
void setDibSectionLimit(size_t bytes) { sectionLimit = bytes; }

bool getDibSectionInfo(HBITMAP bitmap, DibSectionInfo* info) {
    if (!bitmap || bitmap->placeholder || !info) return false;
    info->width = bitmap->width;
    info->height = bitmap->height;
    info->bitsPerPixel = bitmap->bitsPerPixel;
    info->pitch = bitmap->pitch;
    info->redMask = bitmap->layout.mask[0];
    info->greenMask = bitmap->layout.mask[1];
    info->blueMask = bitmap->layout.mask[2];
    info->topDown = bitmap->topDown;
    // The section keeps ownership of this memory; the pointer is good only until deleteObject.
    info->bits = bitmap->bits;
    return true;
}

int liveGdiObjects() { return objectCount; }
int liveDeviceContexts() { return contextCount; }

}  // namespace platform
