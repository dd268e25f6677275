/*
 * Implements the palettes that 8-bit DirectDraw surfaces hold by reference, together with the
 * DirectDraw and DirectDrawSurface members that create, attach and hand them out. Constructor and
 * destructor keep a count of living palettes.
 */
#include "platform/ddraw_palette.h"

#include "platform/d3d7_draw.h"

namespace platform {

namespace {
int& livePalettes() {
    static int n = 0;
    return n;
}
}  // namespace

int liveDirectDrawPalettes() { return livePalettes(); }

DirectDrawPalette::DirectDrawPalette(uint32_t caps, const PALETTEENTRY* entries) : caps_(caps) {
    for (int i = 0; i < 256; ++i) entries_[i] = entries[i];
    ++livePalettes();
}

DirectDrawPalette::~DirectDrawPalette() { --livePalettes(); }

HRESULT DirectDrawPalette::getEntries(uint32_t, uint32_t base, uint32_t count, PALETTEENTRY* out) const {
    // Testing base first keeps 256 - base from wrapping. Base 250 accepts a count of 6 but refuses
    // 7.
    if (!out || base > 256 || count > 256 - base) return DDERR_INVALIDPARAMS;
    for (uint32_t i = 0; i < count; ++i) out[i] = entries_[base + i];
    return DD_OK;
}

HRESULT DirectDrawPalette::setEntries(uint32_t, uint32_t base, uint32_t count, const PALETTEENTRY* entries) {
    if (!entries || base > 256 || count > 256 - base) return DDERR_INVALIDPARAMS;
    for (uint32_t i = 0; i < count; ++i) entries_[base + i] = entries[i];
    return DD_OK;
}

HRESULT DirectDraw::createPalette(uint32_t caps, const PALETTEENTRY* entries, DirectDrawPalette** out, void*) {
    if (!out || !entries) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!(caps & DDPCAPS_8BIT)) return DDERR_UNSUPPORTED;
    *out = new DirectDrawPalette(caps, entries);
    return DD_OK;
}

HRESULT DirectDrawSurface::setPalette(DirectDrawPalette* palette) {
    if (palette && !(format_.dwFlags & DDPF_PALETTEINDEXED8)) return DDERR_INVALIDPIXELFORMAT;
    // The new palette gains its reference before the old one loses its own. Setting the same
    // palette again, with the surface as sole holder, would otherwise delete it before it is
    // stored.
    if (palette) palette->addRef();
    if (palette_) palette_->release();
    palette_ = palette;
    return DD_OK;
}

HRESULT DirectDrawSurface::getPalette(DirectDrawPalette** out) {
    // On success the caller owns the added reference and has to release it.
    if (!out) return DDERR_INVALIDPARAMS;
    *out = palette_;
    if (!palette_) return DDERR_NOTFOUND;
    palette_->addRef();
    return DD_OK;
}

}  // namespace platform
