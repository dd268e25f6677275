#pragma once
// Palette: a shared table of colours with three adjustments (lighting with
// desaturation, blend toward a colour, tint), a small cache of adjusted
// tables packed for the pixel format drawn to, and a nearest-colour search
// with a lookup cache.
#include <cstdint>
#include <memory>
#include <vector>

#include "morvane/core/rect.h"
#include "morvane/core/refcount.h"
#include "morvane/image/color.h"
#include "morvane/image/pixel_format.h"

class Image;

class Palette;

// One adjusted table, built for one pixel layout under one set of
// adjustments and never changed afterwards. The masks are part of the key:
// 5-6-5 and 5-5-5 targets share a depth but not a packing.
struct PaletteTable {
    // Entries the span loops can index with any byte: the packed pixels,
    // extended to 256 with entry 0 when the palette is shorter (indices past
    // it draw as entry 0). Null for an empty table.
    const uint32_t* spanWords32() const { return words32.empty() ? nullptr : padded32.empty() ? words32.data() : padded32.data(); }
    const uint16_t* spanWords16() const { return words16.empty() ? nullptr : padded16.empty() ? words16.data() : padded16.data(); }
    // True when the table holds the palette's present colours under its
    // present adjustments, packed for the format.
    bool builtFor(const Palette& palette, const PixelFormat& format) const;
    // Bytes held, for caches that count them.
    size_t memoryUsage() const {
        return sizeof(PaletteTable) + 4 * (words32.size() + padded32.size()) + 2 * (words16.size() + padded16.size());
    }

    // Palette::colorsId of the colours it was built from.
    uint64_t colorsId = 0;
    uint8_t bitsPerPixel = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
    bool packs(const PixelFormat& f) const {
        return bitsPerPixel == f.bitsPerPixel && redMask == f.redMask && greenMask == f.greenMask &&
               blueMask == f.blueMask;
    }
    Vec3 lightColor;
    float lightStrength = 0.0f;
    float desaturation = 0.0f;
    Vec3 tint;
    Vec3 blendColor;
    float blendAmount = 0.0f;
    // One packed pixel per palette entry: words32 for 32-bit targets, words16
    // for 16-bit ones; both empty for other depths.
    std::vector<uint32_t> words32;
    std::vector<uint16_t> words16;
    // The padding of a table shorter than 256 entries, made with it.
    std::vector<uint32_t> padded32;
    std::vector<uint16_t> padded16;
};

class Palette : public Object {
public:
    // Cells of the lookup cache: 6 bits of red, 6 of green, 5 of blue.
    static constexpr uint32_t lookupCells = 131072;
    // Palettes larger than this search exhaustively: cache cells hold u16
    // indices and boxes are filled for at most 256 candidates.
    static constexpr uint32_t maxCachedColors = 256;
    // Adjusted tables kept, most recently used first.
    static constexpr size_t maxTables = 5;

    Palette();
    // A copy owned by its creator: colours, settings and lookup state, no tables.
    Palette(const Palette& other);
    ~Palette() override;
    // Copies the colours, the adjusted colours, the settings, the changed
    // flag, the scope count and the lookup cache; drops this palette's own
    // tables.
    Palette& operator=(const Palette& other);

    String className() const override { return String("Palette"); }
    uint32_t memoryUsage() const override { return uint32_t(sizeof(Palette) + 4 * colors_.size()); }

    const std::vector<Color>& colors() const { return colors_; }
    uint32_t count() const { return uint32_t(colors_.size()); }
    const Color& operator[](uint32_t i) const { return colors_[i]; }
    // Colour changes by the palette's owners. Cached tables and lookup cells
    // describe the old colours, so they are dropped.
    void setColors(std::vector<Color> colors);
    void setColor(uint32_t i, const Color& c);
    // Resizes to exactly n entries; new entries are all-zero.
    void resize(uint32_t n);

    // Adjustment setters store their values and mark the palette changed only
    // when a value differs.
    void setTint(const Vec3& tint);
    void setBlend(const Vec3& color, float amount);
    void setLighting(const Vec3& color, float strength, float desaturation);
    void resetAdjustments();
    const Vec3& tint() const { return tint_; }
    const Vec3& blendColor() const { return blendColor_; }
    float blendAmount() const { return blendAmount_; }
    const Vec3& lightColor() const { return lightColor_; }
    float lightStrength() const { return lightStrength_; }
    float desaturation() const { return desaturation_; }
    bool changed() const { return changed_ != 0; }

    // The adjustment applied to one colour (what rebuild applies to every entry).
    Vec3 adjustColor(const Vec3& in) const;
    // Makes currentTable() the adjusted colours packed for the format.
    void rebuild(const PixelFormat& format);
    // A new table of the colours under the present adjustments, packed for
    // the format, owned by the caller; the palette's own tables and adjusted
    // colours stay as they are. What rebuild builds on a miss.
    std::unique_ptr<PaletteTable> buildTable(const PixelFormat& format) const;
    // Names the present colours: a value no other colours of any palette
    // have had in this process, renewed by every change of the colours.
    // Tables kept outside the palette are keyed by it.
    uint64_t colorsId() const { return colorsId_; }
    // Names the present colours and adjustments together, the same way:
    // renewed by every change of the colours, and when asked after a change
    // of the stored adjustments, unless they are bit for bit those of the
    // last state or the one before it, which keep their ids (a tile reset
    // and blended again before every draw keeps one id). Equal ids mean
    // equal colours and adjustments, so holders of a table can check it in
    // one compare.
    uint64_t stateId() const {
        if (stateDirty_) nameState();
        return stateId_;
    }
    const PaletteTable* currentTable() const { return currentTable_; }
    const std::vector<uint32_t>& adjustedColors() const { return adjustedColors_; }
    size_t tableCount() const { return tables_.size(); }

    // Nearest entry under the weighted distance (30 dr)^2 + (59 dg)^2 + (11 db)^2.
    // An empty palette answers the grey level of the colour.
    int32_t findColor(const Color& c);
    // findColor, answering from a filled cell of the lookup cache without a
    // call: what bulk conversions use inside a lookup scope.
    int32_t nearestColor(const Color& c) {
        if (!lookupCache_.empty()) {
            const uint16_t cell = lookupCache_[uint32_t(c.r >> 2) * 2048 + uint32_t(c.g >> 2) * 32 + (c.b >> 3)];
            if (cell) return int32_t(cell) - 1;
        }
        return findColor(c);
    }
    // The lookup cache's cells (entry + 1, 0 for not yet filled), or null
    // outside a scope: for loops that read nearestColor's cells directly.
    const uint16_t* lookupCellData() const { return lookupCache_.empty() ? nullptr : lookupCache_.data(); }
    // Lookup scopes: callers wrap runs of findColor in them (LookupScope
    // below does it). The cache exists only while a scope is open.
    void openLookup();
    void closeLookup();
    int32_t lookupUsers() const { return lookupUsers_; }
    bool hasLookupCache() const { return !lookupCache_.empty(); }

    void setGreyscale();

    // The stream form: a u32 count, then blue, green, red, alpha per entry. A
    // failed read leaves the colours as they were.
    void read(BIStream& in);
    void write(BOStream& out) const;

    // Draws every entry as a filled 10 x 10 square, 16 to a row; returns the count.
    int32_t drawSwatches(Image* target, Point at) const;

private:
    void beginLookup();
    void endLookup();
    void colorsChanged();
    // The adjustments' bit patterns, in a fixed order.
    struct Adjustments {
        float values[12];
        bool operator==(const Adjustments& other) const;
    };
    Adjustments adjustments() const;
    // After a setter stored other values.
    void adjustmentsChanged() {
        changed_ = 1;
        stateDirty_ = true;
    }
    // Names the present adjustments' state (stateId).
    void nameState() const;
    // New colours: the present state is named by their id, and earlier
    // states, which named other colours, are forgotten.
    void restartStates();
    int32_t searchAll(const Color& c) const;
    void fillLookupBox(uint32_t cell);

    // Builds a table, writing the adjusted colours to `adjusted` when given.
    std::unique_ptr<PaletteTable> makeTable(const PixelFormat& format, std::vector<uint32_t>* adjusted) const;

    std::vector<Color> colors_;
    uint64_t colorsId_;
    // The state's name, computed when asked: the adjustments stateId_ names,
    // and the state before it (id 0: none).
    mutable uint64_t stateId_ = 0;
    mutable bool stateDirty_ = false;
    mutable Adjustments stateAdjustments_{};
    mutable uint64_t previousId_ = 0;
    mutable Adjustments previousAdjustments_{};
    std::vector<uint32_t> adjustedColors_;
    PaletteTable* currentTable_ = nullptr;
    int32_t lookupUsers_ = 0;
    std::vector<uint16_t> lookupCache_;
    Vec3 tint_;
    Vec3 blendColor_;
    float blendAmount_ = 0.0f;
    Vec3 lightColor_;
    float lightStrength_ = 0.0f;
    float desaturation_ = 0.0f;
    uint8_t changed_ = 0;
    std::vector<std::unique_ptr<PaletteTable>> tables_;
};

// Holds a lookup scope open on a palette for its lifetime; a null palette is allowed.
class LookupScope {
public:
    explicit LookupScope(Palette* palette) : palette_(palette) {
        if (palette_) palette_->openLookup();
    }
    ~LookupScope() {
        if (palette_) palette_->closeLookup();
    }
    LookupScope(const LookupScope&) = delete;
    LookupScope& operator=(const LookupScope&) = delete;

private:
    Palette* palette_;
};
