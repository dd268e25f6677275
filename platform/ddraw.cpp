/*
 * Emulates DirectDraw in software on SDL: surfaces are byte buffers in ordinary memory, and what
 * reaches the primary surface is converted to 32-bit pixels and shown in an SDL window. A
 * DirectDraw object creates surfaces and keeps an unowned list of them, while each surface holds a
 * reference to it, so the object outlives its surfaces. Blits, colour fills and flips change the
 * bytes and, on a primary, end in present, which picks the visible area, converts it and passes it
 * to show. One State shared by the process holds the driver list, scheduled failures, live counts
 * and a Presenter per window. Many entry points consult that failure schedule through injected,
 * usually after their first argument and state checks, so a rejected call often leaves the
 * schedule untouched.
 */
#include "platform/ddraw.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <set>
#include <strings.h>

#include "platform/d3d7.h"
#include "platform/gdi.h"
#include "platform/x11_placement.h"

namespace platform {

namespace {

// A scheduled failure for one kind of call: skip calls pass, then times calls fail with result,
// then calls pass again. With skip 1 and times 2 the first call passes, the second and third fail,
// and the fourth passes.
struct Fault {
    int skip = 0;
    int times = 0;
    HRESULT result = DDERR_GENERIC;
};

// One window's view of the primary surfaces drawn into it.
struct Presenter {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int32_t textureWidth = 0, textureHeight = 0;
    // The last converted frame as 0xFFRRGGBB, frameWidth by frameHeight with no row padding. It is
    // filled even when the window cannot show it, and presentedFrame hands out a copy.
    std::vector<uint32_t> frame;
    int32_t frameWidth = 0, frameHeight = 0;
    // Presentations made for this window, including repeats of an unchanged frame and frames the
    // window could not show.
    int count = 0;
    // Of those, the frames converted and shown in the window.
    int shown = 0;
    // The X window was placed for this full-screen state since it was last
    // shown (x11_placement).
    bool placed = false;
    // The full-screen state that placed refers to; show places the window again when the state
    // asked for differs from this one.
    bool placedFullscreen = false;
    // The surface's bytes, area and state of the frame last shown: a game
    // that draws the same frame again (a menu, a paused or quiet map) is not
    // converted and shown again, which on a machine without graphics
    // hardware is most of a frame's processor time. Any window event and a
    // lost renderer show the next frame afresh.
    std::vector<uint8_t> shownSource;
    RECT shownArea{};
    DDPIXELFORMAT shownFormat{};
    bool shownScaled = false, shownValid = false;
};

// One driver with the default GUID, which findDriver also uses for a null GUID, and one software
// 3D device under a GUID of its own.
std::vector<DirectDrawDriverConfig> defaultDrivers() {
    DirectDrawDriverConfig primary;
    GUID soft;
    soft.data1 = 0x5e5e0001;
    primary.devices3D.push_back(softwareDevice3D(soft, "Software Rasteriser"));
    return {primary};
}

struct State {
    std::vector<DirectDrawDriverConfig> drivers = defaultDrivers();
    bool loaded = true;
    // One schedule per DDCall value, indexed by the enumerator, so Count itself is not a valid
    // index.
    Fault faults[size_t(DDCall::Count)];
    // Counts DirectDraw objects, surfaces and clippers as their constructors and destructors run.
    // A surface counts here and in liveSurfaces as well.
    int liveObjects = 0;
    int liveSurfaces = 0;
    // Not owned: the DirectDraw constructor adds its object and the destructor removes it, so
    // entries are valid while they are in the list.
    std::vector<DirectDraw*> directDraws;
    // By SDL window id, which is never reused.
    std::map<uint32_t, Presenter> presenters;
    bool watching = false;
};

// Built on first use, so code that runs during static initialisation elsewhere can call in without
// depending on the order of translation units.
State& state() {
    static State s;
    return s;
}

// True (with the result to answer) when the call is due to fail.
bool injected(DDCall call, HRESULT* result) {
    // Asking uses up the schedule: a passing call lowers skip, a failing one lowers times. Callers
    // must therefore ask once per emulated call, at the point where the failure should happen.
    Fault& f = state().faults[size_t(call)];
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    if (f.times > 0) {
        --f.times;
        *result = f.result;
        return true;
    }
    return false;
}

// Rounds up to whole bytes: 15 bits take (15 + 7) / 8 = 2 bytes. A bit count of 0 gives 0, which
// is why callers that step through pixels raise it to at least 1.
int32_t bytesPerPixel(const DDPIXELFORMAT& f) { return int32_t((f.dwRGBBitCount + 7) / 8); }

// Formats match when bit count and colour masks agree and the RGB, depth and luminance flags are
// the same. The XOR leaves the differing flags, and the mask drops those that do not matter here,
// such as the palette flag.
bool sameFormat(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b) {
    return a.dwRGBBitCount == b.dwRGBBitCount && a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask &&
           a.dwBBitMask == b.dwBBitMask && ((a.dwFlags ^ b.dwFlags) & (DDPF_RGB | DDPF_ZBUFFER | DDPF_LUMINANCE)) == 0;
}

DDPIXELFORMAT rgbFormat(uint32_t bits, uint32_t r, uint32_t g, uint32_t b) {
    DDPIXELFORMAT f;
    f.dwFlags = DDPF_RGB;
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    return f;
}

// An 8-bit mode has zero colour masks, which toArgb and ArgbConverter take as the sign to show
// grey. A 16-bit mode has either 5-5-5 or 5-6-5 bits per channel, and a depth not listed falls to
// the 32-bit layout.
DDPIXELFORMAT modeFormat(uint32_t bpp, bool use555) {
    switch (bpp) {
    case 8: {
        DDPIXELFORMAT f = rgbFormat(8, 0, 0, 0);
        f.dwFlags |= DDPF_PALETTEINDEXED8;
        return f;
    }
    case 16: return use555 ? rgbFormat(16, 0x7C00, 0x3E0, 0x1F) : rgbFormat(16, 0xF800, 0x7E0, 0x1F);
    case 24: return rgbFormat(24, 0xFF0000, 0xFF00, 0xFF);
    default: return rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    }
}

// Assembles the lowest byte first whatever the host's byte order: bytes 0x1F, 0xF8 give 0xF81F.
// Working by bytes also allows 3-byte pixels and unaligned addresses.
uint32_t readWord(const uint8_t* p, int32_t bytes) {
    uint32_t w = 0;
    for (int32_t i = 0; i < bytes; ++i) w |= uint32_t(p[i]) << (8 * i);
    return w;
}
void writeWord(uint8_t* p, int32_t bytes, uint32_t w) {
    for (int32_t i = 0; i < bytes; ++i) p[i] = uint8_t(w >> (8 * i));
}

// Scales the channel to 0..255, rounding down. With mask 0xF800 the shift is 11 and max is 31, so
// the word 0x8000 holds 16 and gives 16 * 255 / 31 = 131, while a full 31 gives 255. A missing
// channel gives 0, which also avoids dividing by zero.
uint8_t channel(uint32_t word, uint32_t mask) {
    if (!mask) return 0;
    uint32_t shift = uint32_t(std::countr_zero(mask));
    uint32_t max = mask >> shift;
    return uint8_t(((word & mask) >> shift) * 255 / max);
}

// A pixel of a surface format as 0xFFRRGGBB; palettised pixels show as grey.
uint32_t toArgb(uint32_t word, const DDPIXELFORMAT& f) {
    if (!(f.dwRBitMask | f.dwGBitMask | f.dwBBitMask)) {
        uint8_t v = uint8_t(word);
        return 0xFF000000u | uint32_t(v) << 16 | uint32_t(v) << 8 | v;
    }
    return 0xFF000000u | uint32_t(channel(word, f.dwRBitMask)) << 16 | uint32_t(channel(word, f.dwGBitMask)) << 8 |
           channel(word, f.dwBBitMask);
}

// toArgb with its divisions done once per format: each channel's 8-bit
// values in a table, as a frame converts hundreds of thousands of pixels.
// Grey (palettised) formats and masks with gaps keep the plain conversion.
class ArgbConverter {
public:
    // Builds one table per channel, 32, 64 and 32 entries for a 5-6-5 format. If a mask turns out
    // unsuitable, plain_ is set and tables already built are ignored, since operator() tests
    // plain_ first.
    explicit ArgbConverter(const DDPIXELFORMAT& f) : format_(f) {
        const uint32_t masks[3] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask};
        plain_ = !(masks[0] | masks[1] | masks[2]);
        for (size_t c = 0; c < 3 && !plain_; ++c) {
            if (!masks[c]) continue;
            Channel& ch = channels_[c];
            ch.shift = uint32_t(std::countr_zero(masks[c]));
            const uint32_t max = masks[c] >> ch.shift;
            // A mask without gaps shifts down to a run of ones, for which max & (max + 1) is 0:
            // 0x1F & 0x20 = 0, but 0b101 & 0b110 = 0b100. The other bound keeps a table to 65536
            // entries at most.
            if (max > 0xFFFF || (max & (max + 1)) != 0) {
                plain_ = true;
                break;
            }
            ch.max = max;
            ch.values.resize(size_t(max) + 1);
            for (uint32_t v = 0; v <= max; ++v) ch.values[v] = uint8_t(v * 255 / max);
        }
    }
    // The format is 0x??RRGGBB already: a word needs only its alpha set.
    bool identity() const {
        // This compares the masks only; convertRow separately requires four bytes per pixel before
        // it copies whole rows on the strength of it.
        return !plain_ && format_.dwRBitMask == 0xFF0000u && format_.dwGBitMask == 0xFF00u &&
               format_.dwBBitMask == 0xFFu;
    }
    uint32_t operator()(uint32_t word) const {
        if (plain_) return toArgb(word, format_);
        return 0xFF000000u | uint32_t(part(0, word)) << 16 | uint32_t(part(1, word)) << 8 | part(2, word);
    }

private:
    struct Channel {
        uint32_t shift = 0, max = 0;
        std::vector<uint8_t> values;  // empty: the format has no such channel
    };
    // Masking with max keeps the index inside the table, which has max + 1 entries, whatever other
    // bits the word carries.
    uint8_t part(size_t c, uint32_t word) const {
        const Channel& ch = channels_[c];
        return ch.values.empty() ? 0 : ch.values[(word >> ch.shift) & ch.max];
    }
    DDPIXELFORMAT format_;
    Channel channels_[3];
    bool plain_ = false;
};

// One row of `count` pixels of `Bytes` bytes each into 0xFFRRGGBB.
template <int32_t Bytes>
void convertRow(const uint8_t* from, uint32_t* to, int32_t count, const ArgbConverter& convert) {
    // Bytes is a template argument so that each pixel size gets its own loop with a constant step.
    // The identity case copies the row and then forces alpha to 0xFF, because the top byte of a
    // surface pixel may hold anything.
    if (Bytes == 4 && convert.identity()) {
        // Little-endian words, as readWord assembles them.
        static_assert(std::endian::native == std::endian::little);
        std::memcpy(to, from, size_t(count) * 4);
        for (int32_t i = 0; i < count; ++i) to[i] |= 0xFF000000u;
        return;
    }
    for (int32_t i = 0; i < count; ++i, from += Bytes) to[i] = convert(readWord(from, Bytes));
}

// Accepts only non-empty rectangles wholly inside width by height; right and bottom are exclusive,
// so they may equal the size.
bool validRect(const RECT& r, int32_t width, int32_t height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width &&
           r.bottom <= height;
}

RECT intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

int eventWatch(void*, SDL_Event* e) {
    if (e->type == SDL_WINDOWEVENT) {
        // Uses find and not operator[], so that events of windows nothing was drawn into do not
        // create presenters.
        auto it = state().presenters.find(e->window.windowID);
        if (it != state().presenters.end()) it->second.shownValid = false;
    }
    // A window about to go (or hidden) loses its renderer while it still
    // exists; the next presentation makes a new one.
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_HIDDEN) {
        auto it = state().presenters.find(e->window.windowID);
        if (it != state().presenters.end() && it->second.renderer) {
            // Destroying an SDL renderer frees its textures too, so the texture pointer is only
            // cleared, not destroyed a second time.
            SDL_DestroyRenderer(it->second.renderer);
            it->second.renderer = nullptr;
            it->second.texture = nullptr;
        }
        if (it != state().presenters.end()) it->second.placed = false;
    }
    return 0;
}

// Shows a frame in the window: scaled to the whole window when logical
// (full screen), at its own size otherwise.
bool show(HWND window, Presenter& p, bool scaled) {
    // A false result means nothing was shown. The caller then leaves shownValid false, so the next
    // presentation converts and tries again even if the surface has not changed.
    SDL_Window* sdl = sdlWindow(window);
    if (!sdl || !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN)) return false;
    // The watch is added once for the process, not per window; it finds the presenter from the
    // window id in the event.
    if (!state().watching) {
        SDL_AddEventWatch(&eventWatch, nullptr);
        state().watching = true;
    }
    if (p.renderer && p.window != sdl) p.renderer = nullptr, p.texture = nullptr, p.placed = false;
    // Without a window manager the window is placed by hand once per state,
    // before the renderer takes its size.
    if (!p.placed || p.placedFullscreen != scaled) {
        // The old renderer goes when the window was placed by hand, so the one created below
        // starts from the new window size.
        if (x11_placement::placeWithoutManager(sdl, scaled) && p.renderer) {
            SDL_DestroyRenderer(p.renderer);
            p.renderer = nullptr;
            p.texture = nullptr;
        }
        p.placed = true;
        p.placedFullscreen = scaled;
    }
    if (!p.renderer) {
        p.renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_SOFTWARE);
        p.window = sdl;
        p.texture = nullptr;
        if (!p.renderer) return false;
    }
    // The streaming texture is kept between frames and remade only when the frame size changes or
    // the renderer was replaced, which clears the pointer.
    if (!p.texture || p.textureWidth != p.frameWidth || p.textureHeight != p.frameHeight) {
        if (p.texture) SDL_DestroyTexture(p.texture);
        p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, p.frameWidth,
                                      p.frameHeight);
        p.textureWidth = p.frameWidth;
        p.textureHeight = p.frameHeight;
        if (!p.texture) return false;
    }
    SDL_UpdateTexture(p.texture, nullptr, p.frame.data(), p.frameWidth * 4);
    // The logical size makes SDL scale the frame to the window and keep its proportions. A 640x480
    // frame on a 1920x1080 output is scaled by 2.25 to 1440x1080, leaving bars of 240 pixels left
    // and right. Size 0, 0 switches this off, which matters when a renderer that drew full screen
    // is used again for a windowed frame.
    if (scaled)
        SDL_RenderSetLogicalSize(p.renderer, p.frameWidth, p.frameHeight);
    else
        SDL_RenderSetLogicalSize(p.renderer, 0, 0);
    // The bars round a scaled frame are cleared; a frame that covers its
    // window needs no clearing first.
    int outputWidth = 0, outputHeight = 0;
    // An unscaled frame skips the clear only if the output size can be read and equals the frame
    // exactly; a failed query counts as not covered.
    if (scaled || SDL_GetRendererOutputSize(p.renderer, &outputWidth, &outputHeight) != 0 ||
        outputWidth != p.frameWidth || outputHeight != p.frameHeight) {
        SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
        SDL_RenderClear(p.renderer);
    }
    SDL_Rect dest{0, 0, p.frameWidth, p.frameHeight};
    SDL_RenderCopy(p.renderer, p.texture, nullptr, &dest);
    SDL_RenderPresent(p.renderer);
    return true;
}

// Does nothing for a window that no longer exists, so a DirectDraw object can still be released
// after its window was destroyed.
void setFullscreen(HWND window, bool on) {
    SDL_Window* sdl = isWindow(window) ? sdlWindow(window) : nullptr;
    if (!sdl) return;
    // SDL_WINDOW_FULLSCREEN_DESKTOP is made of more than one bit and contains
    // SDL_WINDOW_FULLSCREEN, so the masked flags are compared with the whole value; a non-zero
    // test would also accept the other kind of full screen.
    bool is = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (is != on) SDL_SetWindowFullscreen(sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // A mode change leaves full screen and enters it again between two
    // frames: where no window manager answers, the X window took the
    // windowed size meanwhile and must be placed over the screen again, or
    // the next frame is scaled for the screen and shows cropped.
    auto it = state().presenters.find(sdlWindowId(window));
    if (it != state().presenters.end()) it->second.placed = false;
}

// Joins the driver's own sizes with those SDL reports for display 0. The set removes duplicates,
// such as one size at several refresh rates, and orders by width and then height, so enumeration
// gives 640x480 before 800x600.
std::vector<std::pair<int32_t, int32_t>> modeSizes(const DirectDrawDriverConfig& d) {
    std::set<std::pair<int32_t, int32_t>> sizes(d.extraSizes.begin(), d.extraSizes.end());
    if (!d.ignoreSdlModes && SDL_WasInit(SDL_INIT_VIDEO)) {
        int n = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0) sizes.insert({m.w, m.h});
        }
    }
    return {sizes.begin(), sizes.end()};
}

template <class Desc>
void toFirstForm(const DDSURFACEDESC2& in, Desc* out) {
    // dwSize is deliberately not carried over: the two forms differ in size and the receiver keeps
    // its own. Of the caps only dwCaps is copied, so dwCaps2 is lost on the way to the first form.
    out->dwFlags = in.dwFlags;
    out->dwHeight = in.dwHeight;
    out->dwWidth = in.dwWidth;
    out->lPitch = in.lPitch;
    out->dwBackBufferCount = in.dwBackBufferCount;
    out->dwRefreshRate = in.dwRefreshRate;
    out->lpSurface = in.lpSurface;
    out->ddckCKSrcBlt = in.ddckCKSrcBlt;
    out->ddpfPixelFormat = in.ddpfPixelFormat;
    out->ddsCaps.dwCaps = in.ddsCaps.dwCaps;
}

// The counterpart of toFirstForm. Fields that only the second form has, such as dwCaps2, keep
// their default values.
DDSURFACEDESC2 toSecondForm(const DDSURFACEDESC& in) {
    DDSURFACEDESC2 out;
    out.dwFlags = in.dwFlags;
    out.dwHeight = in.dwHeight;
    out.dwWidth = in.dwWidth;
    out.lPitch = in.lPitch;
    out.dwBackBufferCount = in.dwBackBufferCount;
    out.dwRefreshRate = in.dwRefreshRate;
    out.lpSurface = in.lpSurface;
    out.ddckCKSrcBlt = in.ddckCKSrcBlt;
    out.ddpfPixelFormat = in.ddpfPixelFormat;
    out.ddsCaps.dwCaps = in.ddsCaps.dwCaps;
    return out;
}

// The index returned is stored in DirectDraw::driver_ and used to look into the list in force at
// each later call. A list installed while objects are alive must therefore still have an entry at
// that index.
int findDriver(const GUID* guid) {
    const auto& ds = state().drivers;
    GUID want = guid ? *guid : GUID{};
    for (size_t i = 0; i < ds.size(); ++i)
        if (ds[i].guid == want) return int(i);
    return -1;
}

}  // namespace

bool isNullGuid(const GUID& g) { return g == GUID{}; }

uint32_t DDObject::release() {
    // The count is kept in a local because the object may be gone after the delete; no member may
    // be touched from there on.
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

// ---- Clipper

DirectDrawClipper::DirectDrawClipper() { ++state().liveObjects; }
DirectDrawClipper::~DirectDrawClipper() { --state().liveObjects; }

HRESULT DirectDrawClipper::setHWnd(uint32_t, HWND window) {
    HRESULT r;
    if (injected(DDCall::ClipperSetHWnd, &r)) return r;
    // A null window is accepted and detaches the clipper from its window; blt and present then
    // behave as if the surface had no clipper.
    if (window && !isWindow(window)) return DDERR_INVALIDPARAMS;
    window_ = window;
    return DD_OK;
}

HRESULT DirectDrawClipper::getHWnd(HWND* window) {
    if (!window) return DDERR_INVALIDPARAMS;
    *window = window_;
    return DD_OK;
}

// ---- Surface

DirectDrawSurface::DirectDrawSurface(DirectDraw* owner, int32_t width, int32_t height, const DDPIXELFORMAT& format,
                                     uint32_t caps)
    : owner_(owner), width_(width), height_(height), format_(format), caps_(caps) {
    // Rows padded to 8 bytes, as display memory often is.
    pitch_ = (width * std::max(1, bytesPerPixel(format)) + 7) & ~7;
    memory_.assign(size_t(pitch_) * size_t(height), 0);
    ++state().liveSurfaces;
    ++state().liveObjects;
    if (owner_) {
        owner_->addRef();
        owner_->surfaces_.push_back(this);
    }
}

DirectDrawSurface::~DirectDrawSurface() {
    // The owner is released last because that may delete it. Before that the surface leaves the
    // owner's list and gives back its video memory, both of which need the owner alive.
    for (DirectDrawSurface* s : attached_) s->release();
    if (clipper_) clipper_->release();
    setPalette(nullptr);
    --state().liveSurfaces;
    --state().liveObjects;
    if (owner_) {
        auto& v = owner_->surfaces_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        owner_->videoUsed_ -= videoBytes_;
        owner_->release();
    }
}

void DirectDrawSurface::markLost() {
    // Managed textures survive a loss. For other surfaces the lock is dropped together with the
    // contents, and from then on lock, unlock and blt report the loss until restore. The buffer is
    // overwritten in place, not reallocated, so a pointer from an earlier lock still points into
    // it.
    if (lost_ || (caps2_ & DDSCAPS2_TEXTUREMANAGE)) return;
    lost_ = true;
    locked_ = false;
    // What was in display memory is gone.
    std::fill(memory_.begin(), memory_.end(), uint8_t(0xA5));
}

uint32_t DirectDrawSurface::pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    int32_t b = std::max(1, bytesPerPixel(format_));
    return readWord(memory_.data() + size_t(y) * size_t(pitch_) + size_t(x) * size_t(b), b);
}

HRESULT DirectDrawSurface::queryInterface(Interface id, void** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    HRESULT r;
    // An interface that is not offered is refused before the schedule is consulted. The accepted
    // versions all return this same object with one more reference.
    if (id != Interface::Surface && id != Interface::Surface2 && id != Interface::Surface7) return E_NOINTERFACE;
    if (injected(DDCall::QuerySurface, &r)) return r;
    addRef();
    *out = this;
    return DD_OK;
}

HRESULT DirectDrawSurface::getSurfaceDesc(DDSURFACEDESC2* desc) {
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    *desc = DDSURFACEDESC2();
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwWidth = uint32_t(width_);
    desc->dwHeight = uint32_t(height_);
    desc->lPitch = pitch_;
    desc->ddpfPixelFormat = format_;
    desc->ddsCaps.dwCaps = caps_;
    if (hasSourceKey_) {
        desc->dwFlags |= DDSD_CKSRCBLT;
        desc->ddckCKSrcBlt = sourceKey_;
    }
    return DD_OK;
}

HRESULT DirectDrawSurface::getSurfaceDesc(DDSURFACEDESC* desc) {
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    DDSURFACEDESC2 d;
    getSurfaceDesc(&d);
    toFirstForm(d, desc);
    return DD_OK;
}

HRESULT DirectDrawSurface::lock(const RECT* rect, DDSURFACEDESC2* desc, uint32_t, void*) {
    // Only the whole surface can be locked, so a rectangle is refused.
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2) || rect) return DDERR_INVALIDPARAMS;
    HRESULT r;
    if (lost_) return DDERR_SURFACELOST;
    if (locked_) return DDERR_SURFACEBUSY;
    if (injected(DDCall::Lock, &r)) return r;
    // The pointer given out leads straight into memory_, with rows lPitch bytes apart. While
    // locked_ is set, blt and flip refuse the surface, so the buffers are not copied or swapped
    // under the caller.
    getSurfaceDesc(desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    desc->lpSurface = memory_.data();
    locked_ = true;
    return DD_OK;
}

HRESULT DirectDrawSurface::lock(const RECT* rect, DDSURFACEDESC* desc, uint32_t flags, void* event) {
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    // Locks through the second form and translates the answer. The caller's description is written
    // only on success.
    DDSURFACEDESC2 d;
    HRESULT r = lock(rect, &d, flags, event);
    if (succeeded(r)) toFirstForm(d, desc);
    return r;
}

HRESULT DirectDrawSurface::unlock(const RECT*) {
    if (lost_) return DDERR_SURFACELOST;
    if (!locked_) return DDERR_NOTLOCKED;
    // Unlocking does not present: pixels written to a locked primary reach the window with the
    // next blt or flip.
    locked_ = false;
    return DD_OK;
}

HRESULT DirectDrawSurface::blt(const RECT* destRect, DirectDrawSurface* source, const RECT* sourceRect,
                               uint32_t flags, const DDBLTFX* fx) {
    HRESULT r;
    if (lost_ || (source && source->lost_)) return DDERR_SURFACELOST;
    if (locked_ || (source && source->locked_)) return DDERR_SURFACEBUSY;
    if (injected(DDCall::Blt, &r)) return r;
    // Without a clipper the destination must lie inside the surface. With a clipper that has a
    // window it may hang over the edges, and only the part inside the client area is written.
    RECT full{0, 0, width_, height_};
    RECT dest = destRect ? *destRect : full;
    // Where the destination may be written: into a primary with a clipper,
    // only the clipper window's client area.
    RECT allowed = full;
    if (clipper_ && clipper_->window()) {
        HWND w = clipper_->window();
        if (!isWindow(w)) return DDERR_INVALIDPARAMS;
        POINT o{0, 0};
        // The primary covers the screen, so the client area is moved to screen coordinates: a
        // 640x480 client area at (100, 50) allows columns 100 to 739 and rows 50 to 529.
        clientToScreen(w, &o);
        RECT c;
        getClientRect(w, &c);
        allowed = intersect(full, RECT{o.x, o.y, o.x + c.right, o.y + c.bottom});
    } else if (!validRect(dest, width_, height_)) {
        return DDERR_INVALIDRECT;
    }
    // A destination under a clipper has not been through validRect, so reversed or empty ones are
    // stopped here. This also keeps dw and dh above zero for the divisions below.
    if (dest.right <= dest.left || dest.bottom <= dest.top) return DDERR_INVALIDRECT;
    RECT target = intersect(dest, allowed);
    const int32_t db = std::max(1, bytesPerPixel(format_));

    if (flags & DDBLT_COLORFILL) {
        if (!fx) return DDERR_INVALIDPARAMS;
        for (int32_t y = target.top; y < target.bottom; ++y)
            for (int32_t x = target.left; x < target.right; ++x)
                writeWord(memory_.data() + size_t(y) * size_t(pitch_) + size_t(x) * size_t(db), db, fx->dwFillColor);
        if (isPrimary() && !isEmpty(target)) present(target);
        return DD_OK;
    }
    if (!source) return DDERR_INVALIDPARAMS;
    RECT src = sourceRect ? *sourceRect : RECT{0, 0, source->width_, source->height_};
    if (!validRect(src, source->width_, source->height_)) return DDERR_INVALIDRECT;
    // There is no conversion between formats. The check also makes db, taken from the destination,
    // right for reading the source.
    if (!sameFormat(format_, source->format_)) return DDERR_INVALIDPIXELFORMAT;
    // Fully clipped is a success with nothing to do. Leaving here matters, since columns would
    // otherwise be empty and columns.front() undefined.
    if (isEmpty(target)) return DD_OK;

    // Read the source aside first so that copies within one surface overlap
    // safely.
    const int32_t sw = src.right - src.left, sh = src.bottom - src.top;
    const int32_t dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    // The copy is packed without row padding, so its rows are sw * db bytes apart while the
    // surfaces use their own pitches.
    std::vector<uint8_t> copy(size_t(sw) * size_t(sh) * size_t(db));
    for (int32_t y = 0; y < sh; ++y)
        std::memcpy(copy.data() + size_t(y) * size_t(sw) * size_t(db),
                    source->memory_.data() + size_t(src.top + y) * size_t(source->pitch_) + size_t(src.left) * size_t(db),
                    size_t(sw) * size_t(db));
    // Asking for keying on a source without a key copies every pixel; bltFast refuses that case
    // instead.
    const bool keyed = (flags & DDBLT_KEYSRC) && source->hasSourceKey_;
    // Each target column's source column, worked out once for all rows.
    std::vector<int32_t> columns(size_t(target.right - target.left));
    for (int32_t x = target.left; x < target.right; ++x)
        columns[size_t(x - target.left)] = int32_t(int64_t(x - dest.left) * sw / dw);
    // With equal widths the source columns follow one another, so a row is one block starting at
    // columns.front(). If 10 columns are clipped off the left, that is source column 10. Height
    // may still be stretched, as sy is worked out per row.
    const bool rowsCopy = !keyed && sw == dw;
    for (int32_t y = target.top; y < target.bottom; ++y) {
        const int32_t sy = int32_t(int64_t(y - dest.top) * sh / dh);
        const uint8_t* from = copy.data() + size_t(sy) * size_t(sw) * size_t(db);
        uint8_t* to = memory_.data() + size_t(y) * size_t(pitch_);
        if (rowsCopy) {
            std::memcpy(to + size_t(target.left) * size_t(db), from + size_t(columns.front()) * size_t(db),
                        columns.size() * size_t(db));
            continue;
        }
        for (int32_t x = target.left; x < target.right; ++x) {
            const uint32_t w = readWord(from + size_t(columns[size_t(x - target.left)]) * size_t(db), db);
            // The key is a range with both ends included, compared against the whole pixel word
            // and not channel by channel. Matching pixels leave the destination as it was.
            if (keyed && w >= source->sourceKey_.dwColorSpaceLowValue && w <= source->sourceKey_.dwColorSpaceHighValue)
                continue;
            writeWord(to + size_t(x) * size_t(db), db, w);
        }
    }
    if (isPrimary()) present(target);
    return DD_OK;
}

HRESULT DirectDrawSurface::bltFast(uint32_t x, uint32_t y, DirectDrawSurface* source, const RECT* sourceRect,
                                   uint32_t flags) {
    if (!source) return DDERR_INVALIDPARAMS;
    RECT src = sourceRect ? *sourceRect : RECT{0, 0, source->width_, source->height_};
    if (!validRect(src, source->width_, source->height_)) return DDERR_INVALIDRECT;
    RECT dest{int32_t(x), int32_t(y), int32_t(x) + (src.right - src.left), int32_t(y) + (src.bottom - src.top)};
    if (x > uint32_t(width_) || y > uint32_t(height_) || !validRect(dest, width_, height_)) return DDERR_INVALIDRECT;
    if (clipper_) return DDERR_UNSUPPORTED;
    // The destination was given the source's size, so this path does not stretch. Both branches go
    // through blt, which does the lost and locked checks and uses the schedule of DDCall::Blt.
    if (flags & DDBLTFAST_SRCCOLORKEY) {
        if (!source->hasSourceKey_) return DDERR_INVALIDPARAMS;
        return blt(&dest, source, &src, DDBLT_KEYSRC, nullptr);
    }
    return blt(&dest, source, &src, 0, nullptr);
}

HRESULT DirectDrawSurface::flip(DirectDrawSurface*, uint32_t) {
    if (lost_) return DDERR_SURFACELOST;
    // Only the front buffer of a flipping chain can flip. Its first attached surface is the back
    // buffer, put there when the primary was created.
    if (!isPrimary() || !(caps_ & DDSCAPS_FLIP) || attached_.empty()) return DDERR_NOTFLIPPABLE;
    DirectDrawSurface* back = attached_.front();
    if (back->lost_) return DDERR_SURFACELOST;
    if (locked_ || back->locked_) return DDERR_SURFACEBUSY;
    // Swapping the vectors exchanges the two images without copying. The surface objects keep
    // their roles, so a pointer to the back buffer stays good and now leads to the image that was
    // on screen.
    std::swap(memory_, back->memory_);
    present(RECT{0, 0, width_, height_});
    return DD_OK;
}

HRESULT DirectDrawSurface::isLost() { return lost_ ? DDERR_SURFACELOST : DD_OK; }

HRESULT DirectDrawSurface::restore() {
    HRESULT r;
    if (injected(DDCall::RestoreSurface, &r)) return r;
    // Only the lost mark is cleared; the contents stay as markLost filled them, and the caller has
    // to draw them again. Surfaces attached to one with the flip cap come back with it and need no
    // call of their own.
    lost_ = false;
    for (DirectDrawSurface* s : attached_)
        if (caps_ & DDSCAPS_FLIP) s->lost_ = false;
    return DD_OK;
}

HRESULT DirectDrawSurface::setClipper(DirectDrawClipper* clipper) {
    HRESULT r;
    if (injected(DDCall::SetClipper, &r)) return r;
    // The new clipper is referenced before the old one is released, so setting the one already
    // attached cannot delete it in between.
    if (clipper) clipper->addRef();
    if (clipper_) clipper_->release();
    clipper_ = clipper;
    return DD_OK;
}

HRESULT DirectDrawSurface::getClipper(DirectDrawClipper** clipper) {
    if (!clipper) return DDERR_INVALIDPARAMS;
    *clipper = clipper_;
    if (!clipper_) return DDERR_NOCLIPPERATTACHED;
    clipper_->addRef();
    return DD_OK;
}

HRESULT DirectDrawSurface::setColorKey(uint32_t flags, const DDCOLORKEY* key) {
    // Only the source key is supported. A null key removes it, after which keyed blits copy all
    // pixels and getColorKey reports that none was found.
    if (!(flags & DDCKEY_SRCBLT)) return DDERR_UNSUPPORTED;
    hasSourceKey_ = key != nullptr;
    if (key) sourceKey_ = *key;
    return DD_OK;
}

HRESULT DirectDrawSurface::getColorKey(uint32_t flags, DDCOLORKEY* key) {
    if (!(flags & DDCKEY_SRCBLT) || !key) return DDERR_INVALIDPARAMS;
    if (!hasSourceKey_) return DDERR_NOTFOUND;
    *key = sourceKey_;
    return DD_OK;
}

HRESULT DirectDrawSurface::addAttachedSurface(DirectDrawSurface* surface) {
    HRESULT r;
    if (!surface || surface == this) return DDERR_INVALIDPARAMS;
    if (injected(DDCall::AddAttachedSurface, &r)) return r;
    if (std::find(attached_.begin(), attached_.end(), surface) != attached_.end()) return DDERR_INVALIDPARAMS;
    // A depth surface must have exactly this surface's size. Others may differ.
    if ((surface->caps_ & DDSCAPS_ZBUFFER) && (surface->width_ != width_ || surface->height_ != height_))
        return DDERR_INVALIDPARAMS;
    surface->addRef();
    attached_.push_back(surface);
    return DD_OK;
}

HRESULT DirectDrawSurface::getAttachedSurface(const DDSCAPS2* caps, DirectDrawSurface** out) {
    if (!caps || !out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    HRESULT r;
    if (injected(DDCall::GetAttachedSurface, &r)) return r;
    // Returns the first attached surface, in order of attachment, whose caps include every bit
    // asked for; extra caps do not matter. Only direct attachments are searched, and the caller
    // must release the result.
    for (DirectDrawSurface* s : attached_)
        if ((s->caps_ & caps->dwCaps) == caps->dwCaps) {
            s->addRef();
            *out = s;
            return DD_OK;
        }
    return DDERR_NOTFOUND;
}

HRESULT DirectDrawSurface::getAttachedSurface(const DDSCAPS* caps, DirectDrawSurface** out) {
    if (!caps) return DDERR_INVALIDPARAMS;
    DDSCAPS2 c;
    c.dwCaps = caps->dwCaps;
    return getAttachedSurface(&c, out);
}

void DirectDrawSurface::present(const RECT&) {
    if (!owner_) return;
    // With a display mode set, the whole surface is shown scaled to the window. Otherwise the
    // primary stands for the desktop, and only the part under the window's client area is shown at
    // its own size.
    const bool fullscreen = owner_->exclusive() && owner_->modeWidth() != 0;
    HWND window = clipper_ && clipper_->window() ? clipper_->window() : owner_->cooperativeWindow();
    if (!isWindow(window)) return;
    Presenter& p = state().presenters[sdlWindowId(window)];
    RECT area{0, 0, width_, height_};
    if (!fullscreen) {
        POINT o{0, 0};
        clientToScreen(window, &o);
        RECT c;
        getClientRect(window, &c);
        area = RECT{o.x, o.y, o.x + c.right, o.y + c.bottom};
    }
    p.frameWidth = area.right - area.left;
    p.frameHeight = area.bottom - area.top;
    if (p.frameWidth <= 0 || p.frameHeight <= 0) return;
    // Frames are the same only if window, scaling, area, format and bytes all match what was
    // shown. p.frame then still holds the right pixels, so only the presentation is counted.
    if (p.shownValid && p.renderer && p.window == sdlWindow(window) && p.shownScaled == fullscreen &&
        p.shownArea.left == area.left && p.shownArea.top == area.top && p.shownArea.right == area.right &&
        p.shownArea.bottom == area.bottom && std::memcmp(&p.shownFormat, &format_, sizeof format_) == 0 &&
        p.shownSource == memory_) {
        ++p.count;
        return;
    }
    // Starts from opaque black, so parts of the client area that lie beyond the surface stay
    // black.
    p.frame.assign(size_t(p.frameWidth) * size_t(p.frameHeight), 0xFF000000u);
    const int32_t b = std::max(1, bytesPerPixel(format_));
    const ArgbConverter convert(format_);
    // A client area starting at -20 gives x0 = 0, and the row is written from frame column x0 -
    // area.left = 20. The first 20 columns, which are off the screen, keep their black.
    const int32_t x0 = std::max(0, area.left), x1 = std::min(width_, area.right);
    for (int32_t y = std::max(0, area.top); y < std::min(height_, area.bottom) && x0 < x1; ++y) {
        const uint8_t* from = memory_.data() + size_t(y) * size_t(pitch_) + size_t(x0) * size_t(b);
        uint32_t* to = p.frame.data() + size_t(y - area.top) * size_t(p.frameWidth) + size_t(x0 - area.left);
        switch (b) {
        case 1: convertRow<1>(from, to, x1 - x0, convert); break;
        case 2: convertRow<2>(from, to, x1 - x0, convert); break;
        case 3: convertRow<3>(from, to, x1 - x0, convert); break;
        default: convertRow<4>(from, to, x1 - x0, convert); break;
        }
    }
    ++p.count;
    // The comparison data is recorded only after the window took the frame. A hidden window
    // therefore counts the presentation but not as shown, and the next one is converted again.
    p.shownValid = show(window, p, fullscreen);
    if (p.shownValid) {
        ++p.shown;
        p.shownSource = memory_;
        p.shownArea = area;
        p.shownFormat = format_;
        p.shownScaled = fullscreen;
    }
}

// ---- DirectDraw

DirectDraw::DirectDraw(int driver) : driver_(driver) {
    ++state().liveObjects;
    state().directDraws.push_back(this);
}

DirectDraw::~DirectDraw() {
    // No surface can be left here, as each holds a reference to this object. What remains to undo
    // is the full-screen window.
    if (exclusive() && modeWidth_) setFullscreen(window_, false);
    auto& v = state().directDraws;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    --state().liveObjects;
}

HRESULT DirectDraw::queryInterface(Interface id, void** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    HRESULT r;
    switch (id) {
    case Interface::DirectDraw:
    case Interface::DirectDraw7:
        addRef();
        *out = this;
        return DD_OK;
    case Interface::DirectDraw2:
        if (injected(DDCall::QueryDirectDraw2, &r)) return r;
        addRef();
        *out = this;
        return DD_OK;
    case Interface::Direct3D7:
        if (injected(DDCall::QueryDirect3D, &r)) return r;
        // Direct3D is a separate object built on this one, unlike the DirectDraw versions above,
        // which are the same object with one more reference.
        if (!state().drivers[size_t(driver_)].hasDirect3D) return E_NOINTERFACE;
        *out = new Direct3D(this);
        return DD_OK;
    default: return E_NOINTERFACE;
    }
}

HRESULT DirectDraw::getCaps(DDCAPS* hal, DDCAPS* hel) {
    if (!hal && !hel) return DDERR_INVALIDPARAMS;
    // Both structures are checked before either is written, so a refused call leaves them as they
    // were. The sizes of two versions of the structure are accepted.
    for (DDCAPS* c : {hal, hel})
        if (c && c->dwSize != ddcapsSize7 && c->dwSize != ddcapsSize3) return DDERR_INVALIDPARAMS;
    const DirectDrawDriverConfig& d = state().drivers[size_t(driver_)];
    bool zbuffer = false;
    // Depth surfaces are reported as supported once at least one of the driver's 3D devices lists
    // a depth format.
    for (const Direct3DDeviceConfig& dev : d.devices3D) zbuffer |= !dev.zBufferFormats.empty();
    if (hal) {
        // The reset would replace the size the caller stated, so it is kept aside and put back.
        uint32_t size = hal->dwSize;
        *hal = DDCAPS();
        hal->dwSize = size;
        hal->dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY;
        hal->dwCaps2 = d.canRenderWindowed ? DDCAPS2_CANRENDERWINDOWED : 0;
        hal->dwVidMemTotal = d.videoMemory;
        hal->dwVidMemFree = videoMemoryFree();
        hal->ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY |
                              DDSCAPS_LOCALVIDMEM | DDSCAPS_FLIP | (d.hasDirect3D ? DDSCAPS_3DDEVICE | DDSCAPS_TEXTURE : 0) |
                              (zbuffer ? DDSCAPS_ZBUFFER : 0);
    }
    if (hel) {
        uint32_t size = hel->dwSize;
        *hel = DDCAPS();
        hel->dwSize = size;
        hel->dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY;
        hel->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    }
    return DD_OK;
}

HRESULT DirectDraw::getDeviceIdentifier(DDDEVICEIDENTIFIER2* id, uint32_t) {
    if (!id) return DDERR_INVALIDPARAMS;
    const DirectDrawDriverConfig& d = state().drivers[size_t(driver_)];
    *id = DDDEVICEIDENTIFIER2();
    // snprintf cuts names that are too long and always ends the text with a zero byte.
    std::snprintf(id->szDriver, sizeof id->szDriver, "%s", d.name.c_str());
    std::snprintf(id->szDescription, sizeof id->szDescription, "%s", d.description.c_str());
    id->dwVendorId = d.vendorId;
    id->dwDeviceId = d.deviceId;
    id->dwSubSysId = d.subSysId;
    id->guidDeviceIdentifier = d.guid;
    return DD_OK;
}

HRESULT DirectDraw::enumDisplayModes(uint32_t, DDSURFACEDESC2* filter, void* context, LPDDENUMMODESCALLBACK2 callback) {
    if (!callback) return DDERR_INVALIDPARAMS;
    const DirectDrawDriverConfig& d = state().drivers[size_t(driver_)];
    // Visits each size with every depth of the driver. The filter looks only at the fields its
    // flags name, and of the pixel format only at the bit count. The pitch reported has no
    // padding, 1600 for 800 pixels of 16 bits, so it can differ from that of a real surface.
    for (auto [w, h] : modeSizes(d))
        for (int32_t bpp : d.depths) {
            if (filter) {
                if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != uint32_t(w)) continue;
                if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != uint32_t(h)) continue;
                if ((filter->dwFlags & DDSD_PIXELFORMAT) && filter->ddpfPixelFormat.dwRGBBitCount != uint32_t(bpp))
                    continue;
            }
            DDSURFACEDESC2 m;
            m.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
            m.dwWidth = uint32_t(w);
            m.dwHeight = uint32_t(h);
            m.ddpfPixelFormat = modeFormat(uint32_t(bpp), d.mode555);
            m.lPitch = w * bytesPerPixel(m.ddpfPixelFormat);
            m.dwRefreshRate = 60;
            if (callback(&m, context) == DDENUMRET_CANCEL) return DD_OK;
        }
    return DD_OK;
}

namespace {
// Carries the caller's callback and context through the second-form enumeration. It lives on the
// caller's stack, which is enough because the enumeration ends before that call returns.
struct FirstFormModes {
    LPDDENUMMODESCALLBACK callback;
    void* context;
};
// Gives the callback its own first-form copy and passes its answer back, so a cancel ends the
// enumeration here too.
int32_t relayMode(DDSURFACEDESC2* desc, void* context) {
    auto* f = static_cast<FirstFormModes*>(context);
    DDSURFACEDESC d;
    toFirstForm(*desc, &d);
    return f->callback(&d, f->context);
}
}  // namespace

HRESULT DirectDraw::enumDisplayModes(uint32_t flags, DDSURFACEDESC* filter, void* context,
                                     LPDDENUMMODESCALLBACK callback) {
    if (!callback) return DDERR_INVALIDPARAMS;
    FirstFormModes relay{callback, context};
    DDSURFACEDESC2 f2;
    if (filter) f2 = toSecondForm(*filter);
    return enumDisplayModes(flags, filter ? &f2 : nullptr, &relay, &relayMode);
}

HRESULT DirectDraw::setCooperativeLevel(HWND window, uint32_t flags) {
    HRESULT r;
    if (injected(DDCall::SetCooperativeLevel, &r)) return r;
    const bool wantExclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    // Exclusive and full screen must be asked for together; one without the other is refused, and
    // a non-exclusive level needs the normal flag.
    if (wantExclusive != ((flags & DDSCL_FULLSCREEN) != 0)) return DDERR_INVALIDPARAMS;
    if (wantExclusive && !isWindow(window)) return DDERR_INVALIDPARAMS;
    if (!wantExclusive && !(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
    if (wantExclusive)
        for (DirectDraw* other : state().directDraws)
            if (other != this && other->exclusive()) return DDERR_NOEXCLUSIVEMODE;
    // Must run before window_ and coopFlags_ change, since it takes the old window out of full
    // screen.
    if (exclusive() && !wantExclusive) restoreDisplayMode();
    window_ = window;
    coopFlags_ = flags;
    return DD_OK;
}

HRESULT DirectDraw::setDisplayMode(uint32_t width, uint32_t height, uint32_t bpp, uint32_t, uint32_t) {
    HRESULT r;
    // Needs exclusive cooperation first. The size must come from modeSizes and the depth from the
    // driver, and nothing changes if either is missing.
    if (!exclusive()) return DDERR_NOEXCLUSIVEMODE;
    if (injected(DDCall::SetDisplayMode, &r)) return r;
    const DirectDrawDriverConfig& d = state().drivers[size_t(driver_)];
    const auto sizes = modeSizes(d);
    if (std::find(sizes.begin(), sizes.end(), std::pair<int32_t, int32_t>(int32_t(width), int32_t(height))) ==
            sizes.end() ||
        std::find(d.depths.begin(), d.depths.end(), int32_t(bpp)) == d.depths.end())
        return DDERR_INVALIDMODE;
    // The screen changes under every surface made before.
    for (DirectDrawSurface* s : surfaces_) s->markLost();
    modeWidth_ = width;
    modeHeight_ = height;
    modeBpp_ = bpp;
    setFullscreen(window_, true);
    return DD_OK;
}

HRESULT DirectDraw::restoreDisplayMode() {
    // Without a mode set no surface is lost and the window is left alone, so repeating the call
    // does no harm.
    if (modeWidth_) {
        for (DirectDrawSurface* s : surfaces_) s->markLost();
        setFullscreen(window_, false);
    }
    modeWidth_ = modeHeight_ = modeBpp_ = 0;
    return DD_OK;
}

DDPIXELFORMAT DirectDraw::screenFormat() const {
    // The exclusive mode decides the format once a mode is set; before that, and in windowed use,
    // it is the desktop's.
    if (exclusive() && modeWidth_) return modeFormat(modeBpp_, state().drivers[size_t(driver_)].mode555);
    DesktopFormat f = desktopFormat();
    return rgbFormat(uint32_t(f.bitsPerPixel), f.redMask, f.greenMask, f.blueMask);
}

uint32_t DirectDraw::videoMemoryFree() const {
    uint32_t total = state().drivers[size_t(driver_)].videoMemory;
    // Stops at 0 instead of wrapping round, which matters if a driver list with less memory is
    // installed while surfaces are alive: 100 in total with 150 used gives 0.
    return total > videoUsed_ ? total - videoUsed_ : 0;
}

// Handles both forms of createSurface. A primary takes its size and format from the screen and is
// not charged to video memory; other surfaces need a size and are placed in video or system
// memory.
HRESULT DirectDraw::createSurfaceFrom(const DDSURFACEDESC2& desc, DirectDrawSurface** out) {
    HRESULT r;
    if (!(desc.dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
    uint32_t caps = desc.ddsCaps.dwCaps;
    if (caps & DDSCAPS_PRIMARYSURFACE) {
        if (!coopFlags_) return DDERR_NOCOOPERATIVELEVELSET;
        if (injected(DDCall::CreatePrimary, &r)) return r;
        if (desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
        for (DirectDrawSurface* s : surfaces_)
            if (s->isPrimary()) return DDERR_PRIMARYSURFACEALREADYEXISTS;
        const bool flipping = (caps & DDSCAPS_FLIP) != 0;
        // A flipping primary needs exclusive cooperation, the complex cap and exactly one back
        // buffer.
        if (flipping && (!exclusive() || !(caps & DDSCAPS_COMPLEX) || !(desc.dwFlags & DDSD_BACKBUFFERCOUNT) ||
                         desc.dwBackBufferCount != 1))
            return flipping && !exclusive() ? DDERR_NOEXCLUSIVEMODE : DDERR_INVALIDPARAMS;
        int32_t w = exclusive() && modeWidth_ ? int32_t(modeWidth_) : desktopWidth();
        int32_t h = exclusive() && modeWidth_ ? int32_t(modeHeight_) : desktopHeight();
        if (w <= 0 || h <= 0) return DDERR_GENERIC;
        // The primary is reported as local video memory whatever placement the caller asked for.
        uint32_t placed = (caps & ~DDSCAPS_SYSTEMMEMORY) | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM |
                          (flipping ? DDSCAPS_FRONTBUFFER : 0);
        auto* primary = new DirectDrawSurface(this, w, h, screenFormat(), placed);
        if (flipping) {
            uint32_t backCaps = (placed & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER;
            auto* back = new DirectDrawSurface(this, w, h, screenFormat(), backCaps);
            // No extra reference is taken: the one the back buffer was created with passes to
            // attached_, which the primary's destructor releases.
            primary->attached_.push_back(back);
        }
        *out = primary;
        return DD_OK;
    }
    // The upper limit keeps the arithmetic in range: 16384 * 16384 pixels of 4 bytes are
    // 1073741824 bytes, which fits the 32-bit byte counts.
    if (!(desc.dwFlags & DDSD_WIDTH) || !(desc.dwFlags & DDSD_HEIGHT) || desc.dwWidth == 0 || desc.dwHeight == 0 ||
        desc.dwWidth > 16384 || desc.dwHeight > 16384)
        return DDERR_INVALIDPARAMS;
    DDPIXELFORMAT format = (desc.dwFlags & DDSD_PIXELFORMAT) ? desc.ddpfPixelFormat : screenFormat();
    if (format.dwRGBBitCount == 0 || format.dwRGBBitCount > 32) return DDERR_INVALIDPIXELFORMAT;
    const bool system = (caps & DDSCAPS_SYSTEMMEMORY) != 0;
    const bool video = (caps & DDSCAPS_VIDEOMEMORY) != 0;
    if (system && video) return DDERR_INVALIDPARAMS;
    // Created before its place is decided because the padded size comes from the surface itself.
    // Failures below release it again, which also takes it off the owner's list.
    auto* s = new DirectDrawSurface(this, int32_t(desc.dwWidth), int32_t(desc.dwHeight), format, caps);
    uint32_t bytes = uint32_t(s->memory_.size());
    // Without a placement asked for, video memory first, then system memory.
    bool inVideo = !system && bytes <= videoMemoryFree();
    // If video memory was not demanded, a scheduled failure here only moves the surface to system
    // memory, and the system-memory schedule is then consulted as well.
    if (inVideo && injected(DDCall::CreateVideoSurface, &r)) {
        if (video) {
            s->release();
            return r;
        }
        inVideo = false;
    }
    if (!inVideo && video) {
        s->release();
        return DDERR_OUTOFVIDEOMEMORY;
    }
    if (!inVideo && injected(DDCall::CreateSystemSurface, &r)) {
        s->release();
        return r;
    }
    if (inVideo) {
        // Rewrites the caps to tell where the surface really ended up. Video memory counts as
        // local unless non-local was asked for.
        s->caps_ = (caps & ~(DDSCAPS_SYSTEMMEMORY | DDSCAPS_NONLOCALVIDMEM)) | DDSCAPS_VIDEOMEMORY |
                   ((caps & DDSCAPS_NONLOCALVIDMEM) ? DDSCAPS_NONLOCALVIDMEM : DDSCAPS_LOCALVIDMEM);
        s->videoBytes_ = bytes;
        // Charged once here and returned by the surface's destructor from videoBytes_, so the two
        // must stay equal.
        videoUsed_ += bytes;
    } else {
        s->caps_ = (caps & ~(DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM)) | DDSCAPS_SYSTEMMEMORY;
    }
    s->caps2_ = desc.ddsCaps.dwCaps2;
    if (desc.dwFlags & DDSD_CKSRCBLT) {
        s->hasSourceKey_ = true;
        s->sourceKey_ = desc.ddckCKSrcBlt;
    }
    *out = s;
    return DD_OK;
}

HRESULT DirectDraw::createSurface(DDSURFACEDESC2* desc, DirectDrawSurface** out, void*) {
    if (!desc || !out || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    return createSurfaceFrom(*desc, out);
}

HRESULT DirectDraw::createSurface(DDSURFACEDESC* desc, DirectDrawSurface** out, void*) {
    if (!desc || !out || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    return createSurfaceFrom(toSecondForm(*desc), out);
}

HRESULT DirectDraw::createClipper(uint32_t, DirectDrawClipper** out, void*) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    HRESULT r;
    if (injected(DDCall::CreateClipper, &r)) return r;
    *out = new DirectDrawClipper;
    return DD_OK;
}

HRESULT DirectDraw::getAvailableVidMem(const DDSCAPS2* caps, uint32_t* total, uint32_t* free) {
    if (!caps) return DDERR_INVALIDPARAMS;
    if (total) *total = state().drivers[size_t(driver_)].videoMemory;
    if (free) *free = videoMemoryFree();
    return DD_OK;
}

HRESULT DirectDraw::restoreAllSurfaces() {
    HRESULT result = DD_OK;
    // Walks a copy of the list and goes on after a failure, so one surface that cannot be restored
    // does not hold back the others. The last failure is the result. Back buffers revived by their
    // primary are no longer lost and are passed over.
    std::vector<DirectDrawSurface*> all = surfaces_;
    for (DirectDrawSurface* s : all)
        if (s->lost_) {
            HRESULT r = s->restore();
            if (failed(r)) result = r;
        }
    return result;
}

HRESULT DirectDraw::flipToGDISurface() { return exclusive() ? DD_OK : DDERR_NOEXCLUSIVEMODE; }

// ---- Entry points

HRESULT directDrawCreate(GUID* guid, DirectDraw** out, void*) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    HRESULT r;
    if (injected(DDCall::Create, &r)) return r;
    int d = findDriver(guid);
    if (d < 0) return DDERR_NODIRECTDRAWHW;
    *out = new DirectDraw(d);
    return DD_OK;
}

HRESULT directDrawCreateEx(GUID* guid, void** out, Interface id, void* outer) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // Only the version 7 interface can be asked for. The creation itself shares directDrawCreate
    // and its schedule, and *out stays null when that fails.
    if (id != Interface::DirectDraw7) return E_NOINTERFACE;
    DirectDraw* dd = nullptr;
    HRESULT r = directDrawCreate(guid, &dd, outer);
    *out = dd;
    return r;
}

HRESULT directDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    // The list may change under a callback; walk a copy.
    std::vector<DirectDrawDriverConfig> ds = state().drivers;
    for (DirectDrawDriverConfig& d : ds) {
        GUID g = d.guid;
        // The default driver is announced with a null GUID. A callback that cancels ends the walk,
        // which still counts as success.
        if (callback(isNullGuid(g) ? nullptr : &g, d.description.c_str(), d.name.c_str(), context) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT directDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, uint32_t) {
    if (!callback) return DDERR_INVALIDPARAMS;
    std::vector<DirectDrawDriverConfig> ds = state().drivers;
    for (size_t i = 0; i < ds.size(); ++i) {
        GUID g = ds[i].guid;
        // Monitor handles are made up from the list position plus one, so they differ from null
        // and from each other: the second driver gets 2. They serve as marks and point at nothing.
        HMONITOR monitor = isNullGuid(g) ? nullptr : reinterpret_cast<HMONITOR>(uintptr_t(i + 1));
        if (callback(isNullGuid(g) ? nullptr : &g, ds[i].description.c_str(), ds[i].name.c_str(), context, monitor) ==
            DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

namespace {
// Only its address matters: it is the module handle given out by getModuleHandle and recognised by
// getProcAddress.
int moduleToken;
}

HMODULE getModuleHandle(const char* name) {
    HRESULT r;
    // The library name is compared without regard to case and no library is opened. Null also
    // stands for a library that is not loaded, which setDirectDrawLoaded can bring about.
    if (!name || strcasecmp(name, "ddraw.dll") != 0) return nullptr;
    if (!state().loaded || injected(DDCall::ModuleHandle, &r)) return nullptr;
    return &moduleToken;
}

void* getProcAddress(HMODULE module, const char* name) {
    HRESULT r;
    if (module != &moduleToken || !name) return nullptr;
    // Function names are matched exactly, case included. Each has its own schedule, so one entry
    // point can be made to look absent while the other is found.
    if (std::strcmp(name, "DirectDrawEnumerateExA") == 0) {
        if (injected(DDCall::ProcEnumerateEx, &r)) return nullptr;
        return reinterpret_cast<void*>(&directDrawEnumerateExA);
    }
    if (std::strcmp(name, "DirectDrawCreateEx") == 0) {
        if (injected(DDCall::ProcCreateEx, &r)) return nullptr;
        return reinterpret_cast<void*>(&directDrawCreateEx);
    }
    return nullptr;
}

void sleepMs(uint32_t ms) { SDL_Delay(ms); }

// ---- Configuration

void setDirectDrawDrivers(const std::vector<DirectDrawDriverConfig>& drivers) { state().drivers = drivers; }
const std::vector<DirectDrawDriverConfig>& directDrawDrivers() { return state().drivers; }

// Restores drivers, the loaded flag and an empty schedule. Live objects, their counts and the
// presenters are left as they are.
void resetDirectDraw() {
    state().drivers = defaultDrivers();
    state().loaded = true;
    clearDirectDrawFaults();
}

void setDirectDrawLoaded(bool loaded) { state().loaded = loaded; }

void failDirectDrawCall(DDCall call, int times, HRESULT result, int skip) {
    if (call >= DDCall::Count) return;
    // Replaces any earlier schedule for the same call, with its remaining skips; times 0 switches
    // the failures off.
    state().faults[size_t(call)] = Fault{skip, times, result};
}

// Lets code outside this unit take part in the schedule. Like injected it uses up a skip or a
// failure, so it is not a mere query.
bool directDrawFault(DDCall call, HRESULT* result) { return call < DDCall::Count && injected(call, result); }

void clearDirectDrawFaults() {
    for (Fault& f : state().faults) f = Fault();
}

// Acts as if the display had been taken away: every DirectDraw object's surfaces are marked lost,
// except the managed textures that markLost spares.
void loseAllSurfaces() {
    for (DirectDraw* dd : state().directDraws)
        for (DirectDrawSurface* s : dd->surfaces_) s->markLost();
}

int liveDirectDrawObjects() { return state().liveObjects; }
int liveDirectDrawSurfaces() { return state().liveSurfaces; }

bool presentedFrame(HWND window, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
    auto it = state().presenters.find(sdlWindowId(window));
    // A presenter can exist without a frame, as present creates it before it finds the client area
    // empty; the count tells the two apart. Each output may be null if it is not wanted.
    if (!isWindow(window) || it == state().presenters.end() || it->second.count == 0) return false;
    if (pixels) *pixels = it->second.frame;
    if (width) *width = it->second.frameWidth;
    if (height) *height = it->second.frameHeight;
    return true;
}

int presentCount(HWND window) {
    auto it = state().presenters.find(sdlWindowId(window));
    // Counts unchanged frames too, whereas shownCount leaves out those and the ones the window
    // could not show.
    return it == state().presenters.end() || !isWindow(window) ? 0 : it->second.count;
}

int shownCount(HWND window) {
    auto it = state().presenters.find(sdlWindowId(window));
    return it == state().presenters.end() || !isWindow(window) ? 0 : it->second.shown;
}

}  // namespace platform
