#pragma once
// Palette generation for true-colour images: an image with few enough
// distinct colours gets exactly those, in order of first occurrence; any
// other image gets a median-cut palette over a 6-6-5-bit colour histogram,
// weighted red 30, green 59, blue 11 like the nearest-colour search.
#include <array>
#include <cstdint>
#include <vector>

#include "morvane/image/palette.h"
#include "morvane/image/pixel_pool.h"

class Image;

// A box of histogram cells, bounds inclusive: red and green cells 0..63,
// blue cells 0..31.
struct QuantizeBox {
    int32_t redMin = 0, redMax = 0;
    int32_t greenMin = 0, greenMax = 0;
    int32_t blueMin = 0, blueMax = 0;
    int32_t volume = 0;
    int32_t colorCount = 0;

    // Shrinks the bounds to the occupied cells, then measures the box.
    void update(const uint32_t* histogram);
    // The pixel-weighted mean of the box's cell centres.
    Color computeColor(const uint32_t* histogram) const;
};

class Quantize {
public:
    static constexpr uint32_t histogramCells = 131072;

    Quantize() = default;
    Quantize(const Quantize&) = delete;
    Quantize& operator=(const Quantize&) = delete;

    // The palette belongs to this Quantize; callers copy it.
    Palette* generatePalette(Image* image, uint32_t maxColors);
    // The same over several images at once; null entries are skipped.
    Palette* generatePaletteFromList(const std::vector<Image*>& images, uint32_t maxColors);

    bool overflow() const { return overflow_ != 0; }
    const std::vector<QuantizeBox>& boxes() const { return boxes_; }

    static uint32_t cellOf(const Color& c) { return uint32_t(c.r >> 2) * 2048 + uint32_t(c.g >> 2) * 32 + (c.b >> 3); }

private:
    void reset(uint32_t wanted);
    void countPixels32(Image* image);
    void countPixels24(Image* image);
    void countPixels(Image* image);
    void addColor(const Color& c);
    // Matches a pixel word against the colours met; answers true when it
    // made the count overflow.
    bool addDistinct(uint32_t pixelWord);
    // Histogram counts of n pixels of a standard 32-bit row.
    void countCells(const uint8_t* p, int32_t n);
    // Histogram counts of rows 0..rows-1 of a standard 32-bit image and the
    // first lastColumns pixels of row `rows`.
    void histogramRows(const Image* image, int32_t rows, int32_t lastColumns);
    // Counts the histogram of the images whose colours were met before it
    // was needed.
    void settleOwed();
    void finish();
    void selectColors(uint32_t n);
    void medianCut(uint32_t n);
    int32_t findBiggestColorPop() const;
    int32_t findBiggestVolume() const;

    // Quantize::histogramCells counters in a pooled block (half a megabyte
    // per picture converted).
    PixelBuffer histogramBlock_;
    std::vector<uint32_t> heapHistogram_;
    uint32_t* histogram_ = nullptr;
    int32_t count_ = 0;
    uint8_t overflow_ = 0;
    uint32_t wanted_ = 0;
    // The distinct colours while counting, then the palette's entries.
    std::vector<Color> colors_;
    // The words of the distinct colours counted, open-addressed; at most
    // 256 of them, so the table stays at most a quarter full.
    static constexpr uint32_t seenBits = 10, seenSlots = 1u << seenBits;
    std::array<uint32_t, seenSlots> seen_{};
    uint32_t lastWord_ = 0;
    bool haveLast_ = false;
    // 32-bit images counted while no histogram was needed; they stay alive
    // while a palette is generated.
    std::vector<Image*> owed_;
    Palette palette_;
    std::vector<QuantizeBox> boxes_;
};
