#pragma once
// ImageZAR: the run-length palettised image with alpha in which sprite
// frames, tile pictures and window artwork are kept.
//
// Each row is a sequence of runs, each a byte (length << 2) | type followed by
// its data; the lengths of a row add up to exactly the width and the next row
// follows without padding. Types: transparent (no data), opaque (one palette
// index per pixel), translucent (index and alpha per pixel) and shadow (one
// alpha per pixel, drawn with the palette entry shadowIndex).
//
// Run data comes from files, so nothing trusts it: buildRowTable validates
// every row it indexes, and a row without a complete entry (its runs overrun
// the width or the data ends inside it) reads and draws as transparent.
// Palette indices past the palette read and draw as index 0.
#include <cstdint>
#include <vector>

#include "morvane/image/image.h"

class BIStream;
class BOStream;
class Image8Gray;
class Image8Pal;
class Image32;

class ImageZAR : public Image {
public:
    // Run types: the low two bits of a run byte.
    static constexpr uint32_t runTransparent = 0;
    static constexpr uint32_t runOpaque = 1;
    static constexpr uint32_t runTranslucent = 2;
    static constexpr uint32_t runShadow = 3;
    // The encoder never makes a longer run; the run byte has room for no more.
    static constexpr uint32_t maxRunLength = 63;
    // Versions of the "<zar>" record: the newest is written, these are read.
    static constexpr int32_t recordVersion = 4;
    static constexpr int32_t oldestVersion = 2;

    // An empty 0 x 0 image without palette, to be filled by read().
    ImageZAR();
    ~ImageZAR() override;

    // Conversions of any image into runs (count 1, owned by the caller), or
    // null when the conversion fails. With exactAlpha a 32-bit image's alpha
    // is split off exactly (Image32::extractAlpha, which unpremultiplies the
    // image in place); otherwise it is taken with createAlpha.
    static ImageZAR* create(Image* image, bool exactAlpha);
    // The same with a separate alpha image of the same size; with
    // removeAlphaBlack the colours are first unpremultiplied by it.
    static ImageZAR* create(Image* image, Image* alpha, bool removeAlphaBlack);

    uint32_t memoryUsage() const override;
    // The palette colour (unadjusted) with the run's alpha; transparent black
    // outside the image, on a row that does not validate, or without palette.
    Color* readPixel(Color* out, const Point& p) override;
    // ZAR pixels are never written.
    void writePixel(const Point&, const Color&) override {}
    Image* rect(const Rect&, const Color&, bool, const Rect*) override { return this; }
    // Draws into a 32-bit or 16-bit (5-5-5 or 5-6-5) target under the blit
    // state ZARBlit; any other target gets nothing.
    void copyTo(Image* target, const Point& at, const Rect* src, const Rect* clip) override;

    // The "<zar>" record. Success shows in the stream's state; on failure the
    // image keeps what it held before.
    virtual void read(BIStream& in);
    virtual void write(BOStream& out);

    // A u32 count, then each image's record. The read list is resized to the
    // count (new entries are new empty images, dropped ones are released);
    // reading stops at the first failed record.
    static void writeList(BOStream& out, const std::vector<ImageZAR*>& list);
    static void readList(BIStream& in, std::vector<ImageZAR*>& list);

    // A new Image32 of the area's size holding its pixels with straight alpha
    // (parts of the area outside the image are transparent); *out is null if
    // it cannot be created.
    void createImage32WithAlpha(const Rect& area, Image32** out);
    // Splits the area into palette indices (with a copy of the palette) and
    // alpha. Either out-pointer is null if its image cannot be created.
    void copyToPaletted(const Rect& area, Image8Pal** indices, Image8Gray** alpha);

    // Positions a walk over a row at `column`: returns the data of the pixel
    // at that column, the type of its run and the pixels of the run left from
    // there. The walk may stop at a run of length 0; callers step on to the
    // next run byte. The row must be one that validated and column below the
    // width.
    static const uint8_t* skipToColumn(const uint8_t* rowStart, int32_t column, uint32_t* type, uint32_t* length);
    // Indexes the rows from the run data, validating each: stops with a
    // warning at a row whose runs overrun the width or whose data ends early.
    void buildRowTable();
    // True when row y has a complete, validated entry (building the table first).
    bool rowValid(int32_t y);

    // The encoders: turn any image (and alpha) into runs. False, leaving a
    // 0 x 0 image, when the conversion fails.
    bool convertFrom(Image* image, bool exactAlpha);
    bool convertFrom(Image* image, Image* alpha, bool removeAlphaBlack);
    // The encoder proper: an 8-bit indexed image and an optional alpha image
    // of the same size, 8-bit grey or standard 32-bit (its alpha bytes).
    bool fromImage(Image* indexed, Image* alpha);

    uint8_t shadowIndex() const { return shadowIndex_; }
    const std::vector<uint8_t>& runData() const { return runData_; }
    // One offset per validated row, then the end of the last one.
    const std::vector<uint32_t>& rowOffsets() const { return rowOffsets_; }

private:
    // Back to an empty image: 0 x 0, no runs, palette kept.
    void clearRuns();
    // Takes the runs of `rows` rows of `width` pixels.
    // `alpha` is 8-bit grey, or a standard 32-bit image whose alpha bytes are read.
    bool encodeRows(const Image* indexed, const Image* alpha, int32_t width, int32_t height);
    template <int alphaStep>
    bool encodeRowsOf(const Image* indexed, const Image* alpha, int32_t width, int32_t height);
    void ensureRowTable() {
        if (rowOffsets_.empty() && width_ > 0 && height_ > 0) buildRowTable();
    }
    // The palette colour of an index, index 0 for one past the palette,
    // transparent black for an empty palette.
    Color paletteColor(uint32_t index) const;

    uint8_t shadowIndex_ = 0;
    std::vector<uint32_t> rowOffsets_;
    std::vector<uint8_t> runData_;
};

// The global state of ZAR drawing. Renderers set the fields around a draw
// and call resetState afterwards; the span loops read them once per call.
struct ZARBlit {
    // Below 255 every pixel is blended with this constant alpha.
    static uint8_t alpha;
    // Draws translucent and shadow pixels opaque when their alpha is above
    // alphaThreshold, and skips the others; only while alpha is 255 and
    // interlace is off.
    static bool alphaTest;
    static uint8_t alphaThreshold;
    // Draws only the target pixels (x, y) where x + y + stippleParity is even.
    static bool stipple;
    static bool stippleParity;
    // Even target rows draw at (alpha * 100) >> 8, odd rows at the full alpha.
    static bool interlace;
    // Shades the picture by the four corner colours (top-left, top-right,
    // bottom-right, bottom-left; blue, green and red), interpolated over the
    // source rectangle the caller asked for.
    static bool shade;
    static Color cornerColours[4];
    // A table the caller made for the image's palette (Palette::buildTable),
    // borrowed for the draw: used when it was built from the palette's
    // present colours and adjustments for the target's format, so that a
    // renderer keeping tables need not rebuild the palette's own. Otherwise,
    // and when null, the palette's table is rebuilt as usual.
    static const PaletteTable* table;
    // The palette's Palette::stateId the table was chosen for, or 0: while
    // the palette still has that state, the table is taken after checking
    // only its layout, not every adjustment.
    static uint64_t tableState;

    static void setShade(const Color corners[4]);
    // Alpha 255, threshold 0, every flag off, no table; the corner colours stay.
    static void resetState();
};

// The kernels that draw the 32-bit spans without stipple: the per-pixel
// loops every other case uses, four pixels at a time (SSE2, every x86-64
// processor) or, for unshaded spans, eight (AVX2, where the processor has
// it). Every set gives the same pixels.
enum class ZARKernels { scalar, sse2, avx2 };
// Caps the kernels at `widest` (the tests run every set); the processor's
// own limit still holds. Returns the set now in use.
ZARKernels setZARKernels(ZARKernels widest);
ZARKernels zarKernels();
