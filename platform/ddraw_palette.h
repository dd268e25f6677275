#pragma once
// Palettes of the DirectDraw stand-in: 256 entries a surface of an 8-bit
// palette-indexed format is drawn through. With DDPCAPS_ALPHA the flags
// byte of each entry is its alpha (Direct3D textures read it so).
#include <cstdint>

#include "platform/ddraw.h"

namespace platform {

struct PALETTEENTRY {
    uint8_t peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
};

class DirectDrawPalette : public DDObject {
public:
    HRESULT getEntries(uint32_t flags, uint32_t base, uint32_t count, PALETTEENTRY* out) const;
    HRESULT setEntries(uint32_t flags, uint32_t base, uint32_t count, const PALETTEENTRY* entries);
    uint32_t caps() const { return caps_; }
    const PALETTEENTRY& entry(uint8_t i) const { return entries_[i]; }

private:
    friend class DirectDraw;
    DirectDrawPalette(uint32_t caps, const PALETTEENTRY* entries);
    ~DirectDrawPalette() override;

    uint32_t caps_;
    PALETTEENTRY entries_[256];
};

// Palettes alive now.
int liveDirectDrawPalettes();

}  // namespace platform
