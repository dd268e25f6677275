/*
 * Builds palettes by counting pixels two ways: a short list of distinct colours, and a histogram
 * of colour cells. Each generate call runs reset, then the counting routines, then finish, and
 * these share the colour list, the histogram and the overflow flag. Standard 32-bit images put off
 * their histogram counts until the distinct colours exceed the wanted number, while other formats
 * count as they go. If that happens, the occupied cells are divided into boxes and the mean colour
 * of each box becomes an entry; otherwise the list itself is the palette.
 */
#include "morvane/image/quantize.h"

#include <algorithm>
#include <cstring>

#include "morvane/core/log.h"
#include "morvane/image/image.h"

namespace {

// Cell width times channel weight: 4 x 30, 4 x 59, 8 x 11.
constexpr int32_t extentR = 120, extentG = 236, extentB = 88;

// Must give the same index as Quantize::cellOf, which fills the histogram this reads. The last
// cell, 63, 63, 31, is 129024 + 2016 + 31 = 131071, one below histogramCells.
uint32_t cellIndex(int32_t r, int32_t g, int32_t b) { return uint32_t(r) * 2048 + uint32_t(g) * 32 + uint32_t(b); }

}  // namespace

// Moves each bound inward to the first occupied slice. The slice tests capture the bounds by
// reference, so the green and blue scans search only what the earlier axes left. One pass is
// enough, because cutting empty slices from one axis removes no occupied cell from another. A box
// with no occupied cell keeps its bounds and gets a colorCount of 0.
void QuantizeBox::update(const uint32_t* h) {
    auto redSliceUsed = [&](int32_t r) {
        for (int32_t g = greenMin; g <= greenMax; ++g)
            for (int32_t b = blueMin; b <= blueMax; ++b)
                if (h[cellIndex(r, g, b)]) return true;
        return false;
    };
    auto greenSliceUsed = [&](int32_t g) {
        for (int32_t r = redMin; r <= redMax; ++r)
            for (int32_t b = blueMin; b <= blueMax; ++b)
                if (h[cellIndex(r, g, b)]) return true;
        return false;
    };
    auto blueSliceUsed = [&](int32_t b) {
        for (int32_t r = redMin; r <= redMax; ++r)
            for (int32_t g = greenMin; g <= greenMax; ++g)
                if (h[cellIndex(r, g, b)]) return true;
        return false;
    };
    // An axis one cell wide cannot shrink, so its scan is skipped.
    if (redMax > redMin) {
        for (int32_t r = redMin; r <= redMax; ++r)
            if (redSliceUsed(r)) {
                redMin = r;
                break;
            }
        for (int32_t r = redMax; r >= redMin; --r)
            if (redSliceUsed(r)) {
                redMax = r;
                break;
            }
    }
    if (greenMax > greenMin) {
        for (int32_t g = greenMin; g <= greenMax; ++g)
            if (greenSliceUsed(g)) {
                greenMin = g;
                break;
            }
        for (int32_t g = greenMax; g >= greenMin; --g)
            if (greenSliceUsed(g)) {
                greenMax = g;
                break;
            }
    }
    if (blueMax > blueMin) {
        for (int32_t b = blueMin; b <= blueMax; ++b)
            if (blueSliceUsed(b)) {
                blueMin = b;
                break;
            }
        for (int32_t b = blueMax; b >= blueMin; --b)
            if (blueSliceUsed(b)) {
                blueMax = b;
                break;
            }
    }
    const int32_t dr = (redMax - redMin) * extentR;
    const int32_t dg = (greenMax - greenMin) * extentG;
    const int32_t db = (blueMax - blueMin) * extentB;
    // This is the squared weighted diagonal, not a product of sides, so a box that is flat on one
    // or two axes still measures above 0. It is 0 only for a single cell. The full grid gives
    // 7560² + 14868² + 2728² = 285653008, which fits in 32 bits.
    volume = dr * dr + dg * dg + db * db;
    colorCount = 0;
    for (int32_t r = redMin; r <= redMax; ++r)
        for (int32_t g = greenMin; g <= greenMax; ++g)
            for (int32_t b = blueMin; b <= blueMax; ++b)
                if (h[cellIndex(r, g, b)]) ++colorCount;
}

Color QuantizeBox::computeColor(const uint32_t* h) const {
    // 64-bit sums: a large image's pixel counts times channel values exceed 32 bits.
    uint64_t total = 0, sumR = 0, sumG = 0, sumB = 0;
    for (int32_t r = redMin; r <= redMax; ++r) {
        for (int32_t g = greenMin; g <= greenMax; ++g) {
            for (int32_t b = blueMin; b <= blueMax; ++b) {
                const uint64_t k = h[cellIndex(r, g, b)];
                if (!k) continue;
                total += k;
                // A cell stands for its middle value: red cell 10 covers 40 to 43 and counts as
                // 42, blue cell 10 covers 80 to 87 and counts as 84.
                sumR += k * uint64_t(r * 4 + 2);
                sumG += k * uint64_t(g * 4 + 2);
                sumB += k * uint64_t(b * 8 + 4);
            }
        }
    }
    if (total == 0) return Color{0, 0, 0, 255};
    // Adding half the total before dividing rounds to nearest. The initializers run blue, green,
    // red.
    return Color{uint8_t((sumB + total / 2) / total), uint8_t((sumG + total / 2) / total),
                 uint8_t((sumR + total / 2) / total), 255};
}

void Quantize::reset(uint32_t wanted) {
    // The cap of 256 also bounds how many words enter seen_, which the probing loops rely on to
    // reach an empty slot.
    wanted_ = std::min<uint32_t>(wanted, 256);
    colors_.assign(wanted_, Color{});
    count_ = 0;
    overflow_ = 0;
    haveLast_ = false;
    owed_.clear();
    seen_.fill(0);
    if (!histogram_) {
        // Counting needs its cells: a block the pool refuses comes from the
        // standard heap instead.
        if (histogramBlock_.reset(size_t(histogramCells) * sizeof(uint32_t), true)) {
            histogram_ = reinterpret_cast<uint32_t*>(histogramBlock_.data());
        } else {
            heapHistogram_.assign(histogramCells, 0);
            histogram_ = heapHistogram_.data();
        }
    } else {
        // The histogram memory is kept between calls, so the previous picture's counts have to be
        // cleared.
        std::memset(histogram_, 0, size_t(histogramCells) * sizeof(uint32_t));
    }
    boxes_.clear();
}

// Counts the pixel's cell at once, so images that come through here are never put in owed_. When
// this pixel causes the overflow, the 32-bit images met earlier are counted too.
void Quantize::addColor(const Color& in) {
    uint32_t& cell = histogram_[cellOf(in)];
    // The counter stops at its maximum; wrapping to 0 would make an occupied cell look empty.
    if (cell != UINT32_MAX) ++cell;
    if (overflow_) return;
    if (addDistinct(in.word())) settleOwed();
}

bool Quantize::addDistinct(uint32_t pixelWord) {
    // The colour with its alpha byte set: never 0.
    const uint32_t word = pixelWord | 0xFF000000u;
    // Runs of one colour are common; they need one search.
    if (haveLast_ && word == lastWord_) return false;
    haveLast_ = true;
    lastWord_ = word;
    // The colours met so far, by word.
    uint32_t slot = (word * 0x9E3779B1u) >> (32 - seenBits);
    // Linear probing from the top ten bits of the product, wrapping at the table's end. An empty
    // slot proves the colour is new, and it is the slot the word is then stored in.
    for (; seen_[slot] != 0; slot = (slot + 1) & (seenSlots - 1))
        if (seen_[slot] == word) return false;
    if (uint32_t(count_) < wanted_) {
        colors_[size_t(count_++)] = Color::fromWord(word);
        seen_[slot] = word;
        return false;
    }
    overflow_ = 1;
    return true;
}

void Quantize::countCells(const uint8_t* p, int32_t n) {
    for (int32_t x = 0; x < n; ++x, p += 4) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        uint32_t& cell = histogram_[cellOf(Color::fromWord(w))];
        if (cell != UINT32_MAX) ++cell;
    }
}

void Quantize::histogramRows(const Image* image, int32_t rows, int32_t lastColumns) {
    // Row `rows` is cut to lastColumns. Passing the image height as `rows` counts the whole image,
    // since the height test ends the loop before a partial row.
    for (int32_t y = 0; y <= rows && y < image->height(); ++y)
        countCells(image->row(y), y < rows ? image->width() : lastColumns);
}

void Quantize::settleOwed() {
    for (Image* image : owed_) {
        PixelAccess access(image);
        if (access) histogramRows(image, image->height(), 0);
    }
    // Emptying the list keeps a later call from counting these images twice.
    owed_.clear();
}

// While at most the wanted count of colours has been met, the histogram is
// not needed: the palette is those colours. So the pixels are first only
// matched against the colours met; once they overflow, the histogram is
// counted for every pixel met until then (this image's and earlier ones'),
// then for the rest. Counts are sums, so the order of the increments leaves
// them as one pass would.
void Quantize::countPixels32(Image* image) {
    PixelAccess access(image);
    if (!access) return;
    const int32_t width = image->width(), height = image->height();
    int32_t y = 0, x = 0;
    bool overflowedHere = false;
    if (!overflow_) {
        // addDistinct's steps with the last colour and the count held in
        // locals (0 never matches: every word has its alpha byte set).
        uint32_t last = haveLast_ ? lastWord_ : 0;
        uint32_t count = uint32_t(count_);
        uint32_t* const seen = seen_.data();
        for (; y < height && !overflowedHere; ++y) {
            const uint8_t* p = image->row(y);
            for (x = 0; x < width; ++x, p += 4) {
                uint32_t w;
                std::memcpy(&w, p, 4);
                const uint32_t word = w | 0xFF000000u;
                if (word == last) continue;
                last = word;
                uint32_t slot = (word * 0x9E3779B1u) >> (32 - seenBits);
                while (seen[slot] != 0 && seen[slot] != word) slot = (slot + 1) & (seenSlots - 1);
                if (seen[slot] == word) continue;
                // Tested only after the search has failed, so a colour already met never
                // overflows, even with the list full.
                if (count == wanted_) {
                    overflow_ = 1;
                    overflowedHere = true;
                    break;
                }
                colors_[count++] = Color::fromWord(word);
                seen[slot] = word;
            }
        }
        // Written back because the next image in a list may continue from this state, here or
        // through addDistinct.
        count_ = int32_t(count);
        lastWord_ = last;
        haveLast_ = last != 0;
    }
    if (!overflow_) {
        owed_.push_back(image);
        return;
    }
    // Does nothing if the overflow came before this image, as the list was emptied then.
    settleOwed();
    if (overflowedHere) {
        // Rows before the overflow and its row up to and including the pixel
        // that overflowed; the loop above stepped past that row.
        --y;
        // For example, with width 100 and the overflow at row 5, column 20, this counts rows 0 to
        // 4 and 21 pixels of row 5. The loop below then takes the other 79 from column 21 and the
        // rows after it.
        histogramRows(image, y, x + 1);
    } else {
        y = 0;
        x = -1;  // overflowed before this image: all of it
    }
    for (; y < height; ++y, x = -1) countCells(image->row(y) + ptrdiff_t(x + 1) * 4, width - (x + 1));
}

void Quantize::countPixels24(Image* image) {
    PixelAccess access(image);
    if (!access) return;
    for (int32_t y = 0; y < image->height(); ++y) {
        const uint8_t* p = image->row(y);
        for (int32_t x = 0; x < image->width(); ++x, p += 3) addColor(Color{p[0], p[1], p[2], 255});
    }
}

void Quantize::countPixels(Image* image) {
    PixelAccess access(image);
    if (!access) return;
    for (int32_t y = 0; y < image->height(); ++y) {
        for (int32_t x = 0; x < image->width(); ++x) {
            Color c;
            addColor(*image->readPixel(&c, Point{x, y}));
        }
    }
}

void Quantize::finish() {
    // Without an overflow these images were never counted in the histogram, and need not be.
    // Clearing also avoids holding image pointers after the call.
    owed_.clear();
    if (overflow_) {
        selectColors(wanted_);
    } else {
        for (uint32_t i = uint32_t(count_); i < wanted_; ++i) colors_[i] = Color{};
    }
    palette_.setColors(colors_);
}

Palette* Quantize::generatePalette(Image* image, uint32_t maxColors) {
    reset(maxColors);
    if (image) {
        if (image->format().isStandard32()) {
            countPixels32(image);
        } else if (image->format().bitsPerPixel == 24) {
            countPixels24(image);
        } else {
            MV_WARNING("Performance issue: unoptimized generatePalette()");
            countPixels(image);
        }
    }
    finish();
    return &palette_;
}

// The colour list and histogram run on across the images, so the wanted number applies to all of
// them together. Here 24-bit images take the general per-pixel path.
Palette* Quantize::generatePaletteFromList(const std::vector<Image*>& images, uint32_t maxColors) {
    reset(maxColors);
    for (size_t i = 0; i < images.size(); ++i) {
        Image* image = images[i];
        if (!image) continue;
        if (image->format().isStandard32()) {
            countPixels32(image);
        } else {
            MV_WARNING("Performance issue: unoptimized generatePalette(), image no: %d", int(i));
            countPixels(image);
        }
    }
    finish();
    return &palette_;
}

void Quantize::selectColors(uint32_t n) {
    // The minimums default to 0, so this box spans the whole grid before update shrinks it.
    QuantizeBox all;
    all.redMax = 63;
    all.greenMax = 63;
    all.blueMax = 31;
    all.update(histogram_);
    boxes_.assign(1, all);
    medianCut(n);
    for (size_t i = 0; i < boxes_.size() && i < n; ++i) colors_[i] = boxes_[i].computeColor(histogram_);
}

// Splits one box in two until there are n, or until no box spans more than one cell.
void Quantize::medianCut(uint32_t n) {
    while (boxes_.size() < n) {
        const size_t b = boxes_.size();
        // The first half of the splits goes to boxes with many occupied cells, the rest to boxes
        // with a wide colour range. For n = 256, sizes 1 to 128 choose by colorCount and 129 to
        // 255 by volume.
        const int32_t chosen = 2 * b <= n ? findBiggestColorPop() : findBiggestVolume();
        if (chosen < 0) break;
        // The copy is appended before the references are taken, because push_back may move the
        // vector's storage.
        boxes_.push_back(boxes_[size_t(chosen)]);
        QuantizeBox& low = boxes_[size_t(chosen)];
        QuantizeBox& high = boxes_.back();
        const int32_t er = (low.redMax - low.redMin) * extentR;
        const int32_t eg = (low.greenMax - low.greenMin) * extentG;
        const int32_t eb = (low.blueMax - low.blueMin) * extentB;
        // Cuts the axis with the longest weighted extent; on a tie green goes before red, and blue
        // comes last. The chosen box has a volume above 0, so this axis has at least two cells.
        if (eb > std::max(er, eg)) {
            // The middle of the bounds, not of the pixels: 10 to 13 gives 11, so 10 to 11 and 12
            // to 13. Both halves hold occupied cells, since update left the two end slices
            // occupied.
            const int32_t mid = (low.blueMax + low.blueMin) / 2;
            low.blueMax = mid;
            high.blueMin = mid + 1;
        } else if (eg >= er) {
            const int32_t mid = (low.greenMax + low.greenMin) / 2;
            low.greenMax = mid;
            high.greenMin = mid + 1;
        } else {
            const int32_t mid = (low.redMax + low.redMin) / 2;
            low.redMax = mid;
            high.redMin = mid + 1;
        }
        // Both halves need fresh bounds, volume and colorCount before the next choice compares
        // them.
        low.update(histogram_);
        high.update(histogram_);
    }
}

// Compares occupied cells, not pixels. Single-cell boxes are passed over because they cannot be
// split; ties go to the earlier box, and -1 means nothing is left to split.
int32_t Quantize::findBiggestColorPop() const {
    int32_t best = -1;
    int32_t most = 0;
    for (size_t i = 0; i < boxes_.size(); ++i) {
        if (boxes_[i].volume > 0 && boxes_[i].colorCount > most) {
            most = boxes_[i].colorCount;
            best = int32_t(i);
        }
    }
    return best;
}

// Starting from 0 with a strict comparison rules out single-cell boxes, so -1 again ends the
// splitting.
int32_t Quantize::findBiggestVolume() const {
    int32_t best = -1;
    int32_t most = 0;
    for (size_t i = 0; i < boxes_.size(); ++i) {
        if (boxes_[i].volume > most) {
            most = boxes_[i].volume;
            best = int32_t(i);
        }
    }
    return best;
}
