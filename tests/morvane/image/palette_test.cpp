/*
 * Checks a colour palette: its entries and adjustments, the packed tables made from them for a
 * pixel format, and the search for the nearest colour. Setters mark the palette changed, and
 * rebuild then finds or builds the table that currentTable returns. For a palette with entries,
 * findColor searches them all and warns, unless an open LookupScope has given it a cache of colour
 * cells. A colour change makes tables and cells stale, so several tests change colours between two
 * queries. Near the end a palette goes through a stream and back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <vector>

#include "image_test_util.h"
#include "morvane/image/image_32.h"
#include "morvane/image/palette.h"

namespace {

// Colours take their indices in list order, so the tests can name the expected result of findColor
// by position.
Palette makePalette(std::initializer_list<Color> colors) {
    Palette p;
    p.setColors(std::vector<Color>(colors));
    return p;
}

TEST(Palette, NewPaletteDefaults) {
    Palette p;
    EXPECT_EQ(p.count(), 0u);
    EXPECT_EQ(p.className(), "Palette");
    EXPECT_EQ(p.tint(), Vec3::white);
    EXPECT_EQ(p.lightColor(), Vec3::white);
    EXPECT_EQ(p.blendColor(), Vec3::white);
    EXPECT_EQ(p.lightStrength(), 0.0f);
    EXPECT_TRUE(p.changed());
    EXPECT_EQ(p.currentTable(), nullptr);
    EXPECT_FALSE(p.hasLookupCache());
    p.resize(3);
    // Three entries of four bytes each come on top of the object itself.
    EXPECT_EQ(p.memoryUsage(), sizeof(Palette) + 12);
}

TEST(Palette, SettersMarkChangedOnlyOnDifference) {
    Palette p;
    // A new palette starts out changed. This rebuild clears the flag, without which the checks
    // below could not tell a setter that marks from one that doesn't.
    p.rebuild(PixelFormat::format32());
    EXPECT_FALSE(p.changed());
    p.setTint(Vec3::white);
    p.setBlend(Vec3::white, 0.0f);
    p.setLighting(Vec3::white, 0.0f, 0.0f);
    EXPECT_FALSE(p.changed());
    // Only the third argument, the desaturation, differs from the defaults. One differing value is
    // enough to mark the palette, even with a light strength of 0.
    p.setLighting(Vec3::white, 0.0f, 0.5f);
    EXPECT_TRUE(p.changed());
    EXPECT_EQ(p.desaturation(), 0.5f);
    // Clears the flag again, so that the mark seen after resetAdjustments can only come from that
    // call.
    p.rebuild(PixelFormat::format32());
    // resetAdjustments always marks the palette changed.
    p.resetAdjustments();
    EXPECT_TRUE(p.changed());
    EXPECT_EQ(p.desaturation(), 0.0f);
}

TEST(Palette, DefaultAdjustmentsReproduceEveryChannelValue) {
    Palette p;
    std::vector<Color> colors;
    // One channel counts up, one counts down and one is mixed by an exclusive or, which maps 0 to
    // 255 onto itself. Each channel thus takes all 256 values, and a rounding loss of one step
    // anywhere would show.
    for (int v = 0; v < 256; ++v) colors.push_back(Color{uint8_t(v), uint8_t(255 - v), uint8_t(v ^ 0x5A), uint8_t(v)});
    p.setColors(colors);
    p.rebuild(PixelFormat::format32());
    ASSERT_NE(p.currentTable(), nullptr);
    ASSERT_EQ(p.currentTable()->words32.size(), 256u);
    for (int v = 0; v < 256; ++v) {
        Color expected = colors[size_t(v)];
        // Packed words are opaque whatever alpha the entry has. Here the entries' alpha runs from
        // 0 to 255 and must not reach the table.
        expected.a = 255;
        EXPECT_EQ(p.currentTable()->words32[size_t(v)], expected.word()) << v;
        EXPECT_EQ(p.adjustedColors()[size_t(v)], expected.word()) << v;
    }
}

TEST(Palette, AdjustmentFormulas) {
    // Full desaturation under a white light turns pure red into its luminance.
    Palette lit = makePalette({Color::red, Color::white});
    // The arguments are light, strength and desaturation. Red weighs about 0.21 in the luminance,
    // 0.2126 * 255 = 54.2, cut to 54, and a white light at full strength leaves that value alone.
    lit.setLighting(Vec3::white, 1.0f, 1.0f);
    lit.rebuild(PixelFormat::format32());
    EXPECT_EQ(Color::fromWord(lit.adjustedColors()[0]), (Color{54, 54, 54, 255}));
    EXPECT_EQ(Color::fromWord(lit.adjustedColors()[1]), Color::white);

    // A half-strength red light: x + 0.5 * (x * L - x).
    Palette redLight = makePalette({Color::white});
    redLight.setLighting(Vec3::red, 0.5f, 0.0f);
    redLight.rebuild(PixelFormat::format32());
    // For white, x = 1. Red is 1 + 0.5 * (1 - 1) = 1, while green and blue are 1 + 0.5 * (0 - 1) =
    // 0.5. That is 127.5 on the byte scale and is cut to 127, not rounded up.
    EXPECT_EQ(Color::fromWord(redLight.adjustedColors()[0]), (Color{127, 127, 255, 255}));

    Palette blend = makePalette({Color::black});
    blend.setBlend(Vec3::white, 0.5f);
    blend.rebuild(PixelFormat::format32());
    EXPECT_EQ(Color::fromWord(blend.adjustedColors()[0]), (Color{127, 127, 127, 255}));

    Palette tint = makePalette({Color::white});
    tint.setTint(Vec3(0.5f, 1.0f, 2.0f));
    tint.rebuild(PixelFormat::format32());
    // The Vec3 is red, green, blue while Color lists blue first. Blue times 2 is held at 255
    // instead of wrapping, and red times 0.5 gives 127.
    EXPECT_EQ(Color::fromWord(tint.adjustedColors()[0]), (Color{255, 255, 127, 255}));
    const Vec3 adjusted = tint.adjustColor(Vec3(1.0f, 0.5f, 0.25f));
    // The factors and products are exact in binary, so comparing floats for equality is sound
    // here.
    EXPECT_EQ(adjusted, Vec3(0.5f, 0.5f, 0.5f));
}

TEST(Palette, TablesPackedForEachDepth) {
    Palette p = makePalette({Color::white, Color{8, 4, 8, 255}, Color::red});
    p.rebuild(PixelFormat::format565());
    const PaletteTable* t16 = p.currentTable();
    ASSERT_NE(t16, nullptr);
    EXPECT_EQ(t16->bitsPerPixel, 16);
    EXPECT_TRUE(t16->words32.empty());
    // {8, 4, 8} is one step in each channel: 8 >> 3 = 1 for red and blue, 4 >> 2 = 1 for the six
    // green bits. Shifted into place that is 0x0800 + 0x0020 + 0x0001 = 0x0821.
    EXPECT_EQ(t16->words16, (std::vector<uint16_t>{0xFFFF, 0x0821, 0xF800}));

    p.rebuild(PixelFormat::format555());  // same depth, other packing: a table of its own
    EXPECT_NE(p.currentTable(), t16);

    p.rebuild(PixelFormat::format32());
    EXPECT_EQ(p.currentTable()->words32, (std::vector<uint32_t>{0xFFFFFFFF, 0xFF080408, 0xFFFF0000}));
    EXPECT_EQ(p.tableCount(), 3u);

    // Other depths get an empty table and leave the adjusted colours alone.
    const std::vector<uint32_t> before = p.adjustedColors();
    // The tint changes before the 24-bit rebuild, so a rebuild that did recompute the adjusted
    // colours would give different values from the ones saved.
    p.setTint(Vec3::grey);
    p.rebuild(PixelFormat::format24());
    EXPECT_EQ(p.currentTable()->bitsPerPixel, 24);
    EXPECT_TRUE(p.currentTable()->words32.empty());
    EXPECT_TRUE(p.currentTable()->words16.empty());
    EXPECT_EQ(p.adjustedColors(), before);

    // Back to 16 bits under the first settings finds the first table again.
    p.setTint(Vec3::white);
    p.rebuild(PixelFormat::format565());
    EXPECT_EQ(p.currentTable(), t16);
}

TEST(Palette, TableCacheReusesAndEvictsLeastRecentlyUsed) {
    Palette p = makePalette({Color::white});
    const PixelFormat f = PixelFormat::format32();
    // Scales red alone by 0.1, 0.2 and so on. Applied to white, each index gives a different red,
    // which makes the adjusted colour a sign of which table was built last.
    auto tintFor = [](int i) { return Vec3(0.1f * float(i + 1), 1.0f, 1.0f); };

    p.setTint(tintFor(0));
    p.rebuild(f);
    const PaletteTable* first = p.currentTable();
    p.rebuild(f);
    EXPECT_EQ(p.currentTable(), first);
    EXPECT_EQ(p.tableCount(), 1u);

    // Changing a setting and changing it back reuses the cached table: the
    // adjusted colours of the last built table stay as they were.
    p.setTint(tintFor(1));
    p.rebuild(f);
    const uint32_t second = p.adjustedColors()[0];
    p.setTint(tintFor(0));
    p.rebuild(f);
    EXPECT_EQ(p.currentTable(), first);
    EXPECT_EQ(p.adjustedColors()[0], second);
    EXPECT_EQ(p.tableCount(), 2u);

    // Five more combinations: the table of tint 0, used least recently, goes.
    for (int i = 2; i < 7; ++i) {
        p.setTint(tintFor(i));
        p.rebuild(f);
    }
    EXPECT_EQ(p.tableCount(), Palette::maxTables);
    // A cache hit leaves the adjusted colours as they are, so a change in them proves a rebuild.
    // Comparing table pointers would not, because a new table may get the address of a freed one.
    const uint32_t last = p.adjustedColors()[0];
    p.setTint(tintFor(0));
    p.rebuild(f);
    EXPECT_NE(p.adjustedColors()[0], last);  // rebuilt, not found
    // 0.1 * 255 = 25.5, cut to 25.
    EXPECT_EQ(p.adjustedColors()[0], Color(Color{255, 255, 25, 255}).word());
}

TEST(Palette, TablesArePaddedForTheSpanLoopsOnce) {
    Palette p = makePalette({Color::red, Color::green, Color::blue});
    p.rebuild(PixelFormat::format32());
    const PaletteTable* t = p.currentTable();
    ASSERT_NE(t, nullptr);
    // The packed words keep one entry per colour; the span loops read 256,
    // those past the palette being entry 0.
    EXPECT_EQ(t->words32.size(), 3u);
    const uint32_t* words = t->spanWords32();
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words[2], Color::blue.word());
    EXPECT_EQ(words[3], Color::red.word());
    EXPECT_EQ(words[255], Color::red.word());
    // A table holds words of one depth, and the accessor for the other depth returns null, so
    // callers must pick the one that fits the format.
    EXPECT_EQ(t->spanWords16(), nullptr);
    p.rebuild(PixelFormat::format565());
    EXPECT_EQ(p.currentTable()->spanWords16()[200], 0xF800);
    // A full palette needs no padding; an empty one has no words at all.
    Palette full;
    full.setGreyscale();
    full.rebuild(PixelFormat::format32());
    EXPECT_TRUE(full.currentTable()->padded32.empty());
    // With 256 entries the packed words are already long enough, so the pointer leads straight to
    // them and no second copy is kept.
    EXPECT_EQ(full.currentTable()->spanWords32(), full.currentTable()->words32.data());
    Palette empty;
    empty.rebuild(PixelFormat::format32());
    EXPECT_EQ(empty.currentTable()->spanWords32(), nullptr);
}

// buildTable returns a table that the caller owns and leaves the cache, the adjusted colours and
// the changed flag untouched. The result must still equal what rebuild makes from the same state.
TEST(Palette, BuildTableLeavesThePaletteAlone) {
    Palette p = makePalette({Color{10, 20, 30, 255}, Color{200, 100, 50, 255}});
    p.setTint(Vec3{0.5f, 0.5f, 0.5f});
    const std::vector<uint32_t> adjustedBefore = p.adjustedColors();
    std::unique_ptr<PaletteTable> t = p.buildTable(PixelFormat::format32());
    EXPECT_EQ(p.tableCount(), 0u);
    EXPECT_EQ(p.currentTable(), nullptr);
    EXPECT_EQ(p.adjustedColors(), adjustedBefore);
    EXPECT_TRUE(p.changed());
    EXPECT_TRUE(t->builtFor(p, PixelFormat::format32()));
    p.rebuild(PixelFormat::format32());
    EXPECT_EQ(t->words32, p.currentTable()->words32);
    // Ids name colours, not palettes: every change and every copy gets a new one.
    const uint64_t id = p.colorsId();
    Palette copy(p);
    EXPECT_NE(copy.colorsId(), id);
    p.setColor(0, Color::white);
    EXPECT_NE(p.colorsId(), id);
    // The table still holds the colours from before setColor, and builtFor has to notice this, as
    // the owner of an outside table has no other sign here that it is out of date.
    EXPECT_FALSE(t->builtFor(p, PixelFormat::format32()));
}

// Tables kept outside a palette are taken on an equal state id, so equal
// ids must mean equal colours and adjustments, whatever the order of
// changes; and a reset followed by the same adjustment before every draw
// keeps its two ids rather than naming a new state each time.
TEST(Palette, EqualStateIdsMeanEqualColoursAndAdjustments) {
    Palette p = makePalette({Color{10, 20, 30, 255}, Color{200, 100, 50, 255}});
    struct State {
        // The id stands for the whole list of colours, so two states can be compared without
        // copying their entries.
        uint64_t colours;
        Vec3 tint, blend, light;
        float amount, strength, desaturation;
    };
    std::map<uint64_t, State> seen;
    int repeated = 0;
    auto check = [&](int step) {
        const State now{p.colorsId(),     p.tint(),          p.blendColor(),  p.lightColor(),
                        p.blendAmount(), p.lightStrength(), p.desaturation()};
        ASSERT_NE(p.stateId(), 0u) << "step " << step;
        // emplace keeps the first state recorded under an id and reports whether the id was new. A
        // repeated id is then compared with that first state, value by value.
        const auto [it, fresh] = seen.emplace(p.stateId(), now);
        if (fresh) return;
        ++repeated;
        const State& was = it->second;
        EXPECT_TRUE(was.colours == now.colours && was.tint == now.tint && was.blend == now.blend &&
                    was.light == now.light && was.amount == now.amount && was.strength == now.strength &&
                    was.desaturation == now.desaturation)
            << "step " << step;
    };
    // The generator's sequence is fixed by the standard, and the values are taken with plain
    // remainders, so the same steps run on each platform.
    std::mt19937 random(48);
    // White is also the default, so some setter calls make no difference, which brings earlier
    // states back.
    const Vec3 values[3] = {Vec3{0.5f, 1.0f, 1.0f}, Vec3{0.2f, 0.4f, 0.6f}, Vec3::white};
    check(-1);
    for (int step = 0; step < 600; ++step) {
        const Vec3& v = values[random() % 3];
        switch (random() % 5) {
        case 0: p.resetAdjustments(); break;
        case 1: p.setTint(v); break;
        case 2: p.setBlend(v, random() % 2 ? 0.5f : 0.0f); break;
        case 3: p.setLighting(v, 0.75f, random() % 2 ? 0.1f : 0.0f); break;
        default:
            // Runs in about one step of 40, so about 15 times in 600. A colour change names new
            // colours and ends the run of recurring states. Frequent changes would leave few ids
            // to repeat.
            if (random() % 8 == 0) p.setColor(0, Color{uint8_t(random()), 20, 30, 255});
            break;
        }
        check(step);
    }
    // Without repeated ids the comparison in check would never run and the test would pass without
    // proving anything.
    EXPECT_GT(repeated, 100) << "states recur, so ids are taken again";

    p.resetAdjustments();
    p.setBlend(Vec3{1.0f, 0.0f, 0.0f}, 0.5f);
    const uint64_t blended = p.stateId();
    p.resetAdjustments();
    const uint64_t reset = p.stateId();
    EXPECT_NE(reset, blended);
    // Mimics a caller that resets and sets the same blend before each draw. Both ids must stay
    // put, or a table kept under the blended id would be missed on each draw.
    for (int draw = 0; draw < 3; ++draw) {
        p.resetAdjustments();
        EXPECT_EQ(p.stateId(), reset);
        p.setBlend(Vec3{1.0f, 0.0f, 0.0f}, 0.5f);
        EXPECT_EQ(p.stateId(), blended);
    }
    // New colours are a new state, and earlier ids do not come back.
    p.setColor(1, Color::white);
    EXPECT_EQ(seen.count(p.stateId()), 0u);
    p.resetAdjustments();
    EXPECT_NE(p.stateId(), reset);
    // A copy has equal colours and adjustments but its own colour id, so its state id differs too.
    // Equal ids mean equal states, while equal states need not have equal ids.
    EXPECT_NE(Palette(p).stateId(), p.stateId());
}

TEST(Palette, ColourChangesDropStaleTables) {
    Palette p = makePalette({Color::white});
    p.rebuild(PixelFormat::format32());
    // Format and adjustments stay the same, so a cache that looked only at those would return the
    // table made for white.
    p.setColor(0, Color::red);
    p.rebuild(PixelFormat::format32());
    EXPECT_EQ(p.currentTable()->words32[0], Color::red.word());
    p.setGreyscale();
    p.rebuild(PixelFormat::format32());
    ASSERT_EQ(p.count(), 256u);
    EXPECT_EQ(p.currentTable()->words32[200], (Color{200, 200, 200, 255}).word());
}

TEST(Palette, FindColorOnEmptyPaletteGivesGreyLevel) {
    Palette p;
    // Without entries there is no index to return, so the result is the colour's own luminance.
    // Red gives 53 here and 54 in the adjusted colours, so the two results can't be compared
    // exactly. Alpha is ignored, as the green with alpha 0 shows.
    EXPECT_EQ(p.findColor(Color::red), 53);
    EXPECT_EQ(p.findColor(Color::white), 255);
    EXPECT_EQ(p.findColor(Color{0, 255, 0, 0}), 182);
}

TEST(Palette, FindColorWithoutScopeWarnsAndSearchesAll) {
    WarningCapture warnings;
    Palette p = makePalette({Color::black, Color::white, Color::red, Color::blue});
    EXPECT_EQ(p.findColor(Color{10, 10, 200, 255}), 2);
    EXPECT_EQ(p.findColor(Color{200, 200, 200, 255}), 1);
    EXPECT_EQ(warningsWith(warnings, "warning: Performance issue: call to findColor()"), 2);
}

TEST(Palette, TiesGoToTheLowerIndex) {
    WarningCapture warnings;
    // Entries 1 and 2 are the same colour; entry 0 is far away.
    Palette p = makePalette({Color::black, Color{0, 0, 200, 255}, Color{0, 0, 200, 255}});
    EXPECT_EQ(p.findColor(Color{0, 0, 190, 255}), 1);
    LookupScope scope(&p);
    EXPECT_TRUE(p.hasLookupCache());
    EXPECT_EQ(p.findColor(Color{0, 0, 190, 255}), 1);
    // The first search, outside the scope, warned. The second found the cache and did not, so both
    // gave index 1 by different paths.
    EXPECT_EQ(warningsWith(warnings, "findColor"), 1);
}

// Every cell of the lookup cache answers the entry nearest its centre under
// the weighted distance, ties to the lower index: checked against a plain
// search over all cells, for a full palette of random colours and a short
// one with repeated entries.
TEST(Palette, LookupCellsHoldTheEntryNearestTheirCentre) {
    std::mt19937 rng(23);
    for (const uint32_t entries : {256u, 6u}) {
        SCOPED_TRACE(entries);
        std::vector<Color> colors;
        for (uint32_t i = 0; i < entries; ++i) colors.push_back(Color{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255});
        // Gives entries 1 and 4 the same colour, so the short palette has a tie that must go to 1.
        if (entries < 256) colors[4] = colors[1];
        Palette p;
        p.setColors(colors);
        LookupScope scope(&p);
        int32_t wrong = 0;
        // Cells are 4 wide in red and green and 8 wide in blue, so the centres start at 2 and 4.
        // That makes 64 * 64 * 32 = 131072 cells, each queried once.
        for (int32_t r = 2; r < 256; r += 4)
            for (int32_t g = 2; g < 256; g += 4)
                for (int32_t b = 4; b < 256; b += 8) {
                    int32_t nearest = 0, nearestDistance = INT32_MAX;
                    for (uint32_t i = 0; i < entries; ++i) {
                        const int32_t dr = (r - colors[i].r) * 30, dg = (g - colors[i].g) * 59, db = (b - colors[i].b) * 11;
                        // The largest possible sum is 255 * 255 * (900 + 3481 + 121) = 292742550,
                        // which fits an int32_t and stays below the INT32_MAX that the search
                        // starts from.
                        const int32_t d = dr * dr + dg * dg + db * db;
                        // A strict comparison keeps the first of equal entries, the same tie rule
                        // that the cache has to follow.
                        if (d < nearestDistance) {
                            nearestDistance = d;
                            nearest = int32_t(i);
                        }
                    }
                    // Mismatches are counted and checked once per palette, which avoids a failure
                    // message for each of the many cells.
                    if (p.findColor(Color{uint8_t(b), uint8_t(g), uint8_t(r), 255}) != nearest) ++wrong;
                }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Palette, CacheAnswersForTheCellCentre) {
    WarningCapture warnings;
    // Blue cells are 8 values wide, so blue 3 shares a cell (centre 4) with
    // blue 0..7. The colour itself is nearer black; the cell centre is nearer
    // blue 7.
    Palette p = makePalette({Color{0, 0, 0, 255}, Color{7, 0, 0, 255}});
    const Color probe{3, 0, 0, 255};
    EXPECT_EQ(p.findColor(probe), 0);
    {
        LookupScope scope(&p);
        // Measured from the centre 4, blue 0 is 4 away and blue 7 only 3, so the whole cell
        // answers 1. Even a colour that stands in the palette, blue 0, gets its neighbour's index
        // while a scope is open.
        EXPECT_EQ(p.findColor(probe), 1);
        EXPECT_EQ(p.findColor(Color{0, 0, 0, 255}), 1);
    }
    EXPECT_FALSE(p.hasLookupCache());
    EXPECT_EQ(p.findColor(probe), 0);
}

TEST(Palette, CacheMatchesExhaustiveSearchAtCellCentres) {
    WarningCapture warnings;
    // A scattered palette; at every cell centre the cache and the full
    // search must agree.
    Palette p;
    std::vector<Color> colors;
    uint32_t seed = 12345;
    for (int i = 0; i < 256; ++i) {
        seed = seed * 1103515245u + 12345u;
        colors.push_back(Color::fromWord(seed | 0xFF000000u));
    }
    p.setColors(colors);
    std::vector<int32_t> exhaustive;
    std::vector<Color> centres;
    for (int r = 0; r < 64; r += 3)
        for (int g = 0; g < 64; g += 5)
            for (int b = 0; b < 32; b += 2) centres.push_back(Color{uint8_t(b * 8 + 4), uint8_t(g * 4 + 2), uint8_t(r * 4 + 2), 255});
    // These searches must finish before the scope opens. Inside it findColor would answer from the
    // cache, and the cache would be compared with itself.
    for (const Color& c : centres) exhaustive.push_back(p.findColor(c));
    LookupScope scope(&p);
    for (size_t i = 0; i < centres.size(); ++i) EXPECT_EQ(p.findColor(centres[i]), exhaustive[i]) << i;
}

TEST(Palette, ScopesNestAndLargePalettesNeverCache) {
    WarningCapture warnings;
    Palette p = makePalette({Color::black, Color::white});
    p.openLookup();
    p.openLookup();
    EXPECT_EQ(p.lookupUsers(), 2);
    // Two opens need two closes: the first only lowers the count, and the cache goes with the
    // last.
    p.closeLookup();
    EXPECT_TRUE(p.hasLookupCache());
    p.closeLookup();
    EXPECT_FALSE(p.hasLookupCache());
    p.closeLookup();  // unbalanced close is ignored
    EXPECT_EQ(p.lookupUsers(), 0);

    Palette big;
    // 300 entries are more than a byte can index. The scope is still counted as a user, but no
    // cache is made, so both searches below go through all entries and warn despite it.
    big.resize(300);
    big.setColor(299, Color::white);
    LookupScope scope(&big);
    EXPECT_EQ(big.lookupUsers(), 1);
    EXPECT_FALSE(big.hasLookupCache());
    EXPECT_EQ(big.findColor(Color::white), 299);
    EXPECT_EQ(big.findColor(Color{250, 250, 250, 255}), 299);
    EXPECT_EQ(warningsWith(warnings, "call to findColor()"), 2);
}

TEST(Palette, ColourChangesInsideAScopeResetTheCache) {
    WarningCapture warnings;
    Palette p = makePalette({Color::black, Color::white});
    LookupScope scope(&p);
    EXPECT_EQ(p.findColor(Color{250, 250, 250, 255}), 1);
    p.setColor(1, Color::red);
    // Still 1, since red matches the bright grey in one channel and black in none. A stale cell
    // would answer 1 as well, so the decisive check is the later one, where entry 0 becomes the
    // exact colour and the old answer would be wrong.
    EXPECT_EQ(p.findColor(Color{250, 250, 250, 255}), 1);
    EXPECT_EQ(p.findColor(Color{20, 20, 20, 255}), 0);
    p.setColor(0, Color{250, 250, 250, 255});
    EXPECT_EQ(p.findColor(Color{250, 250, 250, 255}), 0);
    EXPECT_EQ(warningsWith(warnings, "findColor"), 0);
}

TEST(Palette, CopyAssignmentDropsOwnTables) {
    Palette source = makePalette({Color::red, Color::green});
    source.setTint(Vec3::grey);
    source.rebuild(PixelFormat::format32());
    Palette target = makePalette({Color::blue});
    target.rebuild(PixelFormat::format565());
    ASSERT_NE(target.currentTable(), nullptr);
    target = source;
    EXPECT_EQ(target.currentTable(), nullptr);
    EXPECT_EQ(target.tableCount(), 0u);
    EXPECT_EQ(target.colors(), source.colors());
    EXPECT_EQ(target.tint(), Vec3::grey);
    EXPECT_EQ(target.adjustedColors(), source.adjustedColors());
    // The changed flag comes over from the source, which was just rebuilt, while its tables do
    // not. An unchanged palette may thus have no current table, and rebuild has to look for one
    // whatever the flag says.
    EXPECT_FALSE(target.changed());
    // The copy builds its own table again.
    target.rebuild(PixelFormat::format32());
    EXPECT_NE(target.currentTable(), nullptr);
    EXPECT_NE(target.currentTable(), source.currentTable());
}

TEST(Palette, DrawSwatchesSixteenToARow) {
    WarningCapture warnings;
    Palette p;
    p.setGreyscale();
    RefPtr<Image32> target(Image32::create(170, 170));
    // Swatches are 10 pixels wide and high, so 16 of them from 5 on end at pixel 164, inside the
    // 170 x 170 target. Index 16 opens the second row at (5, 15), and index 255 ends at (164,
    // 164).
    EXPECT_EQ(p.drawSwatches(target.get(), Point{5, 5}), 256);
    EXPECT_EQ(target->pixelAt(Point{5, 5}), (Color{0, 0, 0, 255}));
    EXPECT_EQ(target->pixelAt(Point{14, 14}), (Color{0, 0, 0, 255}));
    EXPECT_EQ(target->pixelAt(Point{15, 5}), (Color{1, 1, 1, 255}));
    EXPECT_EQ(target->pixelAt(Point{5, 15}), (Color{16, 16, 16, 255}));
    EXPECT_EQ(target->pixelAt(Point{164, 164}), Color::white);
    EXPECT_EQ(target->pixelAt(Point{4, 4}), Color{});
}

}  // namespace

#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"

namespace {

TEST(PaletteStream, RoundTripAndScopeReset) {
    WarningCapture warnings;
    Palette source = makePalette({Color::black, Color{10, 20, 30, 40}, Color::white});
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        source.write(out);
        ASSERT_TRUE(out.good());
    }
    // A count of four bytes, then four bytes for each entry, alpha included: 4 + 12 = 16.
    EXPECT_EQ(file->str().length(), 4u + 3 * 4);

    Palette target = makePalette({Color::red, Color::green});
    LookupScope scope(&target);
    // Fills the cell of this colour with index 1 for the old entries. If read kept the cells, the
    // same query after it would give 1 and not 2, the place of white in the new palette.
    EXPECT_EQ(target.findColor(Color{250, 250, 250, 255}), 1);
    file->seek(0);
    BIStream in(file.get());
    target.read(in);
    ASSERT_FALSE(in.fail());
    EXPECT_EQ(target.colors(), source.colors());
    // The lookup cells filled for the old colours are gone.
    EXPECT_EQ(target.findColor(Color{250, 250, 250, 255}), 2);
    EXPECT_EQ(warningsWith(warnings, "findColor"), 0);
}

TEST(PaletteStream, ShortDataLeavesThePalette) {
    // The count says 3 entries, which needs 12 more bytes, but only 4 follow. The length is given
    // explicitly because the data holds zero bytes, at which a plain C string would end.
    RefPtr<StringFile> file(new StringFile(String("\x03\0\0\0\x01\x02\x03\x04", 8)));
    BIStream in(file.get());
    Palette p = makePalette({Color::red});
    p.read(in);
    EXPECT_TRUE(in.fail());
    // Entries may replace the old ones only after all of them have been read, so a failed read
    // leaves the palette as it was.
    EXPECT_EQ(p.colors(), std::vector<Color>{Color::red});
}

}  // namespace

TEST(Palette, TablesForBothSixteenBitLayoutsKeepTheirOwnPacking) {
    Palette p;
    p.setColors(std::vector<Color>{Color{0, 255, 0, 255}});  // pure green
    p.rebuild(PixelFormat::format565());
    ASSERT_NE(p.currentTable(), nullptr);
    // Green has six bits from bit 5 on in 565, 0x3F << 5 = 0x07E0, and five bits in 555, 0x1F << 5
    // = 0x03E0. Both formats are 16 bits deep, so depth alone can't tell their tables apart. The
    // third rebuild checks that going back does not pick up the 555 words.
    EXPECT_EQ(p.currentTable()->words16[0], 0x07E0);
    p.rebuild(PixelFormat::format555());
    EXPECT_EQ(p.currentTable()->words16[0], 0x03E0);
    p.rebuild(PixelFormat::format565());
    EXPECT_EQ(p.currentTable()->words16[0], 0x07E0);
}
