/*
 * Keeps a list of colours, turns it into ready-made pixel tables for a target format, and finds
 * the entry nearest to a given colour. Changing the colours takes a new colours id and drops the
 * tables and cached lookups. A change of lighting, blend or tint leaves both the colours id and
 * the tables in place, so rebuild can pick up an earlier table whose recorded inputs match again.
 * The state id names one combination of colours and adjustments, and the last two combinations are
 * remembered. Nearest-colour answers are cached between openLookup and closeLookup and filled one
 * box of cells at a time on demand.
 */
#include "morvane/image/palette.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/image/image.h"

namespace {

// 1/255 as the float the adjusted tables are built with.
constexpr float byteToFloat = 0.003921569f;

// Weights of the nearest-colour distance, and the step between the centres
// of neighbouring lookup cells (4 values of red and green, 8 of blue).
constexpr int32_t weightR = 30, weightG = 59, weightB = 11;
// Steps are in weighted units, so they add directly to weighted differences: 120 for red, 236 for
// green and 88 for blue.
constexpr int32_t stepR = 4 * weightR, stepG = 4 * weightG, stepB = 8 * weightB;

// A NaN on either side makes both comparisons false, so by itself it never counts as a change in
// the setters.
bool differs(float a, float b) { return a < b || a > b; }
bool differs(const Vec3& a, const Vec3& b) { return differs(a.x, b.x) || differs(a.y, b.y) || differs(a.z, b.z); }

// trunc(x * 255) clamped to a byte; NaN gives 0.
uint8_t floatToByte(float x) {
    const float v = x * 255.0f;
    // Written as a negated test so that NaN leaves here too; converting NaN or an out-of-range
    // float to uint8_t would be undefined. In range the fraction is dropped: 0.5 gives 127.5 and
    // returns 127.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return uint8_t(v);
}

// The weights are applied before squaring. The largest possible sum, black against white, is
// 292742550, so int32_t cannot overflow and INT32_MAX works as a start value above every distance.
int32_t distance(const Color& a, const Color& b) {
    const int32_t dr = (int32_t(a.r) - b.r) * weightR;
    const int32_t dg = (int32_t(a.g) - b.g) * weightG;
    const int32_t db = (int32_t(a.b) - b.b) * weightB;
    return dr * dr + dg * dg + db * db;
}

// Packs 6 bits of red, 6 of green and 5 of blue into one index. Red 100, green 50, blue 200 gives
// 25 * 2048 + 12 * 32 + 25 = 51609.
uint32_t lookupCell(const Color& c) { return uint32_t(c.r >> 2) * 2048 + uint32_t(c.g >> 2) * 32 + (c.b >> 3); }

// Smallest and largest weighted square distance from value x to a channel
// range [lo, hi] whose centre is mid.
void rangeDistances(int32_t x, int32_t lo, int32_t hi, int32_t mid, int32_t weight, int32_t& near, int32_t& far) {
    int32_t t;
    if (x < lo) {
        t = (x - lo) * weight;
        near = t * t;
        t = (x - hi) * weight;
        far = t * t;
    } else if (x > hi) {
        t = (x - hi) * weight;
        near = t * t;
        t = (x - lo) * weight;
        far = t * t;
    } else {
        near = 0;
        // Inside the range the farthest end is the one across the centre. For x = 100 in [98, 126]
        // with centre 112 that is 126, so at weight 30 the result is (-780)^2 = 608400.
        t = (x <= mid ? x - hi : x - lo) * weight;
        far = t * t;
    }
}

// Every set of colours gets an id of its own, from any thread.
uint64_t newColorsId() {
    static std::atomic<uint64_t> last{0};
    // Relaxed order is enough because only the uniqueness of the number matters; no other data is
    // published through it. The first id is 1, which leaves 0 free to mean "none".
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// Matches on everything makeTable recorded: the colours id, the pixel layout and each adjustment.
// An adjustment added to adjustColor must also be recorded there and compared here, or stale
// tables would be reused.
bool PaletteTable::builtFor(const Palette& p, const PixelFormat& format) const {
    return colorsId == p.colorsId() && packs(format) && lightColor == p.lightColor() &&
           lightStrength == p.lightStrength() && desaturation == p.desaturation() && tint == p.tint() &&
           blendColor == p.blendColor() && blendAmount == p.blendAmount();
}

Palette::Palette() : colorsId_(newColorsId()) {
    resetAdjustments();
    restartStates();
}

// The Object base is default-constructed, and operator= does not assign it, so nothing held in the
// base is taken from the other palette.
Palette::Palette(const Palette& other) : Object() { *this = other; }

Palette::~Palette() = default;

Palette& Palette::operator=(const Palette& other) {
    if (this == &other) return *this;
    colors_ = other.colors_;
    // The copy gets its own id although the colours are equal, so tables built for the source do
    // not match it.
    colorsId_ = newColorsId();
    adjustedColors_ = other.adjustedColors_;
    tint_ = other.tint_;
    blendColor_ = other.blendColor_;
    blendAmount_ = other.blendAmount_;
    lightColor_ = other.lightColor_;
    lightStrength_ = other.lightStrength_;
    desaturation_ = other.desaturation_;
    // Must follow the copying of the adjustments and the new colours id, since it takes a snapshot
    // of both.
    restartStates();
    changed_ = other.changed_;
    lookupUsers_ = other.lookupUsers_;
    lookupCache_ = other.lookupCache_;
    // The tables belong to the other palette, so none are shared; the null pointer makes the next
    // rebuild find or make one.
    currentTable_ = nullptr;
    tables_.clear();
    return *this;
}

// Compares the twelve values as raw bits, two to a word and without branches. Unlike a float
// comparison, 0.0 and -0.0 count as different and a NaN equals itself.
bool Palette::Adjustments::operator==(const Adjustments& other) const {
    uint64_t a[6], b[6], differ = 0;
    std::memcpy(a, values, sizeof(a));
    std::memcpy(b, other.values, sizeof(b));
    for (int i = 0; i < 6; ++i) differ |= a[i] ^ b[i];
    return differ == 0;
}

Palette::Adjustments Palette::adjustments() const {
    return Adjustments{{tint_.x, tint_.y, tint_.z, blendColor_.x, blendColor_.y, blendColor_.z, lightColor_.x,
                        lightColor_.y, lightColor_.z, blendAmount_, lightStrength_, desaturation_}};
}

void Palette::restartStates() {
    // The colours id can serve as the first state id because both kinds are drawn from the same
    // counter and cannot collide.
    stateId_ = colorsId_;
    stateDirty_ = false;
    stateAdjustments_ = adjustments();
    previousId_ = 0;
}

// Gives the present adjustments an id, reusing one of the last two. If state A has id 7 and a
// change to B takes id 9, going back to A swaps 7 in again, and returning to B swaps 9 in. A third
// state C takes a new id and pushes out the older of the two.
void Palette::nameState() const {
    stateDirty_ = false;
    const Adjustments now = adjustments();
    if (now == stateAdjustments_) return;
    if (previousId_ != 0 && now == previousAdjustments_) {
        std::swap(stateId_, previousId_);
        std::swap(stateAdjustments_, previousAdjustments_);
        return;
    }
    previousId_ = stateId_;
    previousAdjustments_ = stateAdjustments_;
    stateId_ = newColorsId();
    stateAdjustments_ = now;
}

// Every change of the colours ends here. The new id also invalidates tables held by callers, since
// builtFor compares it. While lookups are open the cache is zeroed rather than freed, so its cells
// refill from the new colours; with too many colours it stays empty and findColor searches
// instead.
void Palette::colorsChanged() {
    colorsId_ = newColorsId();
    restartStates();
    currentTable_ = nullptr;
    tables_.clear();
    if (lookupUsers_ > 0 && colors_.size() <= maxCachedColors)
        lookupCache_.assign(lookupCells, 0);
    else
        lookupCache_.clear();
}

void Palette::setColors(std::vector<Color> colors) {
    colors_ = std::move(colors);
    colorsChanged();
}

// An index past the end is ignored. Each call drops all tables and cached lookups, so setColors is
// cheaper for changing many entries.
void Palette::setColor(uint32_t i, const Color& c) {
    if (i >= colors_.size()) return;
    colors_[i] = c;
    colorsChanged();
}

void Palette::resize(uint32_t n) {
    colors_.resize(n, Color{});
    colorsChanged();
}

void Palette::setGreyscale() {
    colors_.resize(256);
    for (uint32_t i = 0; i < 256; ++i) colors_[i] = Color{uint8_t(i), uint8_t(i), uint8_t(i), 255};
    colorsChanged();
}

void Palette::read(BIStream& in) {
    // Read into a local first, so a failed read leaves the palette, its id and its tables
    // untouched.
    std::vector<Color> colors;
    in >> colors;
    if (in.fail()) return;
    setColors(std::move(colors));
}

void Palette::write(BOStream& out) const { out << colors_; }

void Palette::setTint(const Vec3& tint) {
    // An unchanged value returns early, so setting the same tint before each draw costs no table
    // rebuild.
    if (!differs(tint, tint_)) return;
    tint_ = tint;
    adjustmentsChanged();
}

void Palette::setBlend(const Vec3& color, float amount) {
    if (!differs(color, blendColor_) && !differs(amount, blendAmount_)) return;
    blendColor_ = color;
    blendAmount_ = amount;
    adjustmentsChanged();
}

void Palette::setLighting(const Vec3& color, float strength, float desaturation) {
    if (!differs(color, lightColor_) && !differs(strength, lightStrength_) && !differs(desaturation, desaturation_))
        return;
    lightColor_ = color;
    lightStrength_ = strength;
    desaturation_ = desaturation;
    adjustmentsChanged();
}

void Palette::resetAdjustments() {
    tint_ = Vec3::white;
    blendColor_ = Vec3::white;
    lightColor_ = Vec3::white;
    blendAmount_ = 0.0f;
    lightStrength_ = 0.0f;
    desaturation_ = 0.0f;
    adjustmentsChanged();
}

// Applies lighting, then blend, then tint; the order affects the result. Lighting moves each
// channel by lightStrength_ towards its desaturated value times the light: a channel of 0.5 under
// a light of 0 at strength 0.5 becomes 0.25. Nothing is clamped here, so values may leave 0 to 1
// between steps; makeTable clamps when converting to bytes.
Vec3 Palette::adjustColor(const Vec3& in) const {
    float c[3] = {in.x, in.y, in.z};
    if (lightStrength_ > 0.0f) {
        const float lum = 0.212671f * c[0] + 0.71516f * c[1] + 0.072169f * c[2];
        const float light[3] = {lightColor_.x, lightColor_.y, lightColor_.z};
        for (int i = 0; i < 3; ++i)
            c[i] = c[i] + lightStrength_ * ((c[i] + desaturation_ * (lum - c[i])) * light[i] - c[i]);
    }
    if (blendAmount_ > 0.0f) {
        const float blend[3] = {blendColor_.x, blendColor_.y, blendColor_.z};
        for (int i = 0; i < 3; ++i) c[i] = c[i] + blendAmount_ * (blend[i] - c[i]);
    }
    const float tint[3] = {tint_.x, tint_.y, tint_.z};
    for (int i = 0; i < 3; ++i) c[i] = c[i] * tint[i];
    return {c[0], c[1], c[2]};
}

// Makes currentTable_ fit the format and the present adjustments. The list is kept with the most
// recently used table first, so cutting it to maxTables drops the one unused for longest.
void Palette::rebuild(const PixelFormat& format) {
    if (!changed_ && currentTable_ && currentTable_->packs(format)) return;

    std::unique_ptr<PaletteTable> table;
    for (auto it = tables_.begin(); it != tables_.end(); ++it) {
        if ((*it)->builtFor(*this, format)) {
            table = std::move(*it);
            tables_.erase(it);
            break;
        }
    }
    if (!table) table = makeTable(format, &adjustedColors_);

    // The raw pointer stays good when the vector shifts its elements, because only the unique_ptrs
    // move and not the tables.
    currentTable_ = table.get();
    tables_.insert(tables_.begin(), std::move(table));
    if (tables_.size() > maxTables) tables_.resize(maxTables);
    changed_ = 0;
}

std::unique_ptr<PaletteTable> Palette::buildTable(const PixelFormat& format) const { return makeTable(format, nullptr); }

std::unique_ptr<PaletteTable> Palette::makeTable(const PixelFormat& format, std::vector<uint32_t>* adjusted) const {
    const uint8_t bits = format.bitsPerPixel;
    auto table = std::make_unique<PaletteTable>();
    table->colorsId = colorsId_;
    table->bitsPerPixel = bits;
    table->redMask = format.redMask;
    table->greenMask = format.greenMask;
    table->blueMask = format.blueMask;
    table->lightColor = lightColor_;
    table->lightStrength = lightStrength_;
    table->desaturation = desaturation_;
    table->tint = tint_;
    table->blendColor = blendColor_;
    table->blendAmount = blendAmount_;
    // For other depths the table carries its key but no words.
    if (bits != 32 && bits != 16) return table;

    const size_t n = colors_.size();
    if (adjusted) adjusted->resize(n);
    if (bits == 32)
        table->words32.resize(n);
    else
        table->words16.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Color& c = colors_[i];
        const Vec3 in(float(c.r) * byteToFloat, float(c.g) * byteToFloat, float(c.b) * byteToFloat);
        const Vec3 out = adjustColor(in);
        // Color is filled in the order blue, green, red, alpha, while the vector holds red in x,
        // hence z first. The palette's own alpha is not used; entries are always opaque.
        const Color adjustedColor{floatToByte(out.z), floatToByte(out.y), floatToByte(out.x), 255};
        if (adjusted) (*adjusted)[i] = adjustedColor.word();
        if (bits == 32)
            table->words32[i] = format.fromColor(adjustedColor);
        else
            table->words16[i] = uint16_t(format.fromColor(adjustedColor));
    }
    // The span loops index with any byte: pad once here rather than per draw.
    if (n > 0 && n < 256) {
        if (bits == 32) {
            table->padded32.assign(256, table->words32[0]);
            std::copy(table->words32.begin(), table->words32.end(), table->padded32.begin());
        } else {
            table->padded16.assign(256, table->words16[0]);
            std::copy(table->words16.begin(), table->words16.end(), table->padded16.begin());
        }
    }
    return table;
}

int32_t Palette::searchAll(const Color& c) const {
    int32_t best = 0;
    int32_t bestDistance = INT32_MAX;
    for (size_t i = 0; i < colors_.size(); ++i) {
        const int32_t d = distance(c, colors_[i]);
        // Strictly nearer only, so among equal distances the lowest index wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = int32_t(i);
        }
    }
    return best;
}

// With the cache open, the answer is the entry nearest to the centre of the colour's cell, so it
// can differ from the exact search for colours near a boundary. An empty palette returns the grey
// level, which also means fillLookupBox runs with at least one colour.
int32_t Palette::findColor(const Color& c) {
    if (colors_.empty()) return c.greyLevel();
    if (lookupCache_.empty()) {
        MV_WARNING("Performance issue: call to findColor()");
        return searchAll(c);
    }
    const uint32_t cell = lookupCell(c);
    // Cells hold the index plus one, so 0 marks a cell not yet filled.
    if (lookupCache_[cell] == 0) fillLookupBox(cell);
    return int32_t(lookupCache_[cell]) - 1;
}

// Fills the 8 x 8 x 4 cells of the box holding `cell` with the entry nearest
// to each cell's centre. Only entries that can be nearest somewhere in the
// box are tried: those whose nearest point of the box is no farther than the
// smallest farthest-point distance of any entry.
void Palette::fillLookupBox(uint32_t cell) {
    // Rounds the cell down to its box. Cell 51609 has red 25, green 12 and blue 25, so the box
    // starts at 24, 8 and 24, and its centres run over 98 to 126, 34 to 62 and 196 to 220.
    const int32_t firstR = int32_t(cell >> 11) & ~7;
    const int32_t firstG = int32_t((cell >> 5) & 63) & ~7;
    const int32_t firstB = int32_t(cell & 31) & ~3;
    const int32_t minR = firstR * 4 + 2, maxR = minR + 28, midR = (minR + maxR) >> 1;
    const int32_t minG = firstG * 4 + 2, maxG = minG + 28, midG = (minG + maxG) >> 1;
    const int32_t minB = firstB * 8 + 4, maxB = minB + 24, midB = (minB + maxB) >> 1;

    const size_t n = colors_.size();
    std::vector<int32_t> nearest(n);
    int32_t minFarthest = INT32_MAX;
    for (size_t i = 0; i < n; ++i) {
        const Color& c = colors_[i];
        int32_t nr, fr, ng, fg, nb, fb;
        rangeDistances(c.r, minR, maxR, midR, weightR, nr, fr);
        rangeDistances(c.g, minG, maxG, midG, weightG, ng, fg);
        rangeDistances(c.b, minB, maxB, midB, weightB, nb, fb);
        nearest[i] = nr + ng + nb;
        minFarthest = std::min(minFarthest, fr + fg + fb);
    }

    // Distance from an entry to the box's first cell centre, and the first
    // increments along red, green and blue; each later increment grows by
    // twice the step squared.
    auto firstCellSteps = [&](const Color& c, int32_t& distR, int32_t& incR, int32_t& incG, int32_t& incB) {
        // Uses (d + s)^2 = d^2 + 2ds + s^2 to avoid multiplying per cell. For red 90 and a first
        // centre of 98, d is 240 and d^2 is 57600; the increment 2 * 240 * 120 + 14400 = 72000
        // gives 129600, which is 360^2 for the next centre, 102.
        incR = (minR - c.r) * weightR;
        incG = (minG - c.g) * weightG;
        incB = (minB - c.b) * weightB;
        distR = incR * incR + incG * incG + incB * incB;
        incR = incR * 2 * stepR + stepR * stepR;
        incG = incG * 2 * stepG + stepG * stepG;
        incB = incB * 2 * stepB + stepB * stepB;
    };

#if defined(__SSE2__)
    // The four blue cells of one (red, green) pair side by side in vector
    // lanes; a lane takes a candidate only when strictly nearer, so ties
    // keep the lower index as the scalar loop below does.
    const int32_t blueSquare = stepB * stepB;
    __m128i best[64], bestIndex[64];
    for (int k = 0; k < 64; ++k) {
        best[k] = _mm_set1_epi32(INT32_MAX);
        bestIndex[k] = _mm_setzero_si128();
    }
    for (size_t i = 0; i < n; ++i) {
        // An entry equal to the limit is still tried, since it may tie at some cell and win by its
        // lower index.
        if (nearest[i] > minFarthest) continue;
        int32_t distR, incR, incG, incB;
        firstCellSteps(colors_[i], distR, incR, incG, incB);
        // Blue cell b lies b steps on: its distance grows by the sum of the
        // first b increments, each 2 stepB^2 past the last.
        const __m128i blues = _mm_setr_epi32(0, incB, 2 * incB + 2 * blueSquare, 3 * incB + 6 * blueSquare);
        const __m128i index = _mm_set1_epi32(int32_t(i));
        int k = 0;
        for (int r = 0; r < 8; ++r) {
            int32_t distG = distR;
            int32_t xxG = incG;
            for (int g = 0; g < 8; ++g, ++k) {
                const __m128i d = _mm_add_epi32(_mm_set1_epi32(distG), blues);
                const __m128i nearer = _mm_cmpgt_epi32(best[k], d);
                // SSE2 has no blend instruction, so the comparison mask picks the new or the old
                // value in each lane.
                best[k] = _mm_or_si128(_mm_and_si128(nearer, d), _mm_andnot_si128(nearer, best[k]));
                bestIndex[k] = _mm_or_si128(_mm_and_si128(nearer, index), _mm_andnot_si128(nearer, bestIndex[k]));
                distG += xxG;
                xxG += 2 * stepG * stepG;
            }
            distR += incR;
            incR += 2 * stepR * stepR;
        }
    }

    for (int r = 0, k = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g, ++k) {
            alignas(16) int32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), bestIndex[k]);
            // The same packing as lookupCell; the four blue cells are adjacent, so one pointer
            // serves them all.
            uint16_t* cells = &lookupCache_[uint32_t(firstR + r) * 2048 + uint32_t(firstG + g) * 32 + uint32_t(firstB)];
            for (int b = 0; b < 4; ++b) cells[b] = uint16_t(lanes[b] + 1);
        }
#else
    int32_t best[256];
    uint16_t bestIndex[256] = {};
    std::fill(std::begin(best), std::end(best), INT32_MAX);
    for (size_t i = 0; i < n; ++i) {
        if (nearest[i] > minFarthest) continue;
        int32_t distR, incR, incG, incB;
        firstCellSteps(colors_[i], distR, incR, incG, incB);
        int k = 0;
        for (int r = 0; r < 8; ++r) {
            int32_t distG = distR;
            int32_t xxG = incG;
            for (int g = 0; g < 8; ++g) {
                int32_t distB = distG;
                int32_t xxB = incB;
                for (int b = 0; b < 4; ++b, ++k) {
                    // Candidates come in index order and must be strictly nearer, which gives the
                    // same table as the vector path.
                    if (distB < best[k]) {
                        best[k] = distB;
                        bestIndex[k] = uint16_t(i);
                    }
                    distB += xxB;
                    xxB += 2 * stepB * stepB;
                }
                distG += xxG;
                xxG += 2 * stepG * stepG;
            }
            distR += incR;
            incR += 2 * stepR * stepR;
        }
    }

    int k = 0;
    for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b, ++k)
                lookupCache_[uint32_t(firstR + r) * 2048 + uint32_t(firstG + g) * 32 + uint32_t(firstB + b)] =
                    uint16_t(bestIndex[k] + 1);
#endif
}

void Palette::openLookup() {
    // Users are counted so that nested openings share one cache; only the first allocates it and
    // only the last close frees it.
    if (lookupUsers_++ == 0) beginLookup();
}

void Palette::closeLookup() {
    // A close without a matching open is ignored, so the count never goes below zero here.
    if (lookupUsers_ <= 0) return;
    if (--lookupUsers_ == 0) endLookup();
}

void Palette::beginLookup() {
    // Above maxCachedColors the cache stays empty, and findColor falls back to searching every
    // entry.
    if (colors_.size() <= maxCachedColors) lookupCache_.assign(lookupCells, 0);
}

void Palette::endLookup() { lookupCache_.clear(); }

// Draws 10 x 10 squares, sixteen to a row: entry 35 lands at column 3, row 2, which is 30 right
// and 20 down from the start. Shows the stored colours without adjustments and returns their
// number, or 0 without a target.
int32_t Palette::drawSwatches(Image* target, Point at) const {
    if (!target) return 0;
    for (size_t i = 0; i < colors_.size(); ++i) {
        const int32_t x = at.x + int32_t(i % 16) * 10;
        const int32_t y = at.y + int32_t(i / 16) * 10;
        target->rect(Rect{x, y, x + 10, y + 10}, colors_[i], true, nullptr);
    }
    return int32_t(colors_.size());
}
