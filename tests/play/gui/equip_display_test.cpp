// The item description pane: its texts from the items table, the fallback
// description, the list's colour and what it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/entity/usable/generic_item.h"
#include "play/gui/wequip_display.h"
#include "item_kit.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wtext.h"

using namespace item_test;

namespace {

class ItemDisplayTest : public ItemTest {
protected:
    // Joins the text of the list's lines with nothing between them, so the result is compared with
    // a whole description in one string.
    static std::string listText(WItemDisplay* d) {
        std::string out;
        for (const TextLine& l : d->descriptionList()->format()->lines) out.append(l.text.c_str(), l.text.length());
        return out;
    }
    // Turns a colour of 0 to 1 floats into bytes. The fraction is cut off, not rounded, so 0.5
    // gives 127, and values out of range are clamped to 0 or 255. Color is filled blue first,
    // hence z, y, x.
    static Color byteColour(const Vec3& c) {
        auto b = [](float v) { return uint8_t(std::clamp(int32_t(v * 255.0f), 0, 255)); };
        return Color{b(c.z), b(c.y), b(c.x), 255};
    }
};

TEST_F(ItemDisplayTest, NameDescriptionAndColour) {
    // Descriptions are keyed by "desc_" and the item's name. No "desc_Thing" is entered, so the
    // second case has to fall back to "desc_null".
    language.itemText.insert(String("desc_Rounds"), String("Small rounds."));
    language.itemText.insert(String("desc_null"), String("Nothing known."));
    language.itemText.insert(String("name_Thing"), String("A thing"));
    auto* d = new WItemDisplay(root, Rect{217, 34, 365, 258});
    // The pane is 148 x 224, and positions inside it count from its own corner: the list takes the
    // full width from y 24 down to the bottom edge.
    EXPECT_EQ(d->descriptionList()->rect(), (Rect{0, 24, 148, 224}));
    // Checked before the first setItem(), as the list changes from blankColour to the console
    // colour once an item is shown.
    EXPECT_EQ(d->descriptionList()->format()->color, byteColour(WItemDisplay::blankColour));

    Ammo* rounds = stack(12);
    GenericItem* thing = GenericItem::create();
    thing->displayName = "Thing";
    struct Case {
        const char* name;
        EntityHandle item;
        const char* shownName;
        const char* description;
    };
    const Case cases[] = {{"a described item", rounds->selfHandle, "Rounds", "Small rounds."},
                          {"no description", thing->selfHandle, "A thing", "Nothing known."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d->setItem(c.item);
        EXPECT_EQ(std::string(d->itemName().c_str()), c.shownName);
        EXPECT_EQ(listText(d), c.description);
        EXPECT_EQ(d->descriptionList()->format()->color, byteColour(style->consoleGreen));
    }

    // The separator under the name, in the console colour, 145 pixels long.
    RefPtr<Image32> image = drawn(d);
    // The line covers x 0 to 144, so 144 is its last lit pixel and 145 the first black one. The
    // black pixel at y 13 shows it is one row thick.
    EXPECT_EQ(at(image.get(), 0, 12), byteColour(style->consoleGreen));
    EXPECT_EQ(at(image.get(), 144, 12), byteColour(style->consoleGreen));
    EXPECT_EQ(at(image.get(), 145, 12), (Color{0, 0, 0, 255}));
    EXPECT_EQ(at(image.get(), 10, 13), (Color{0, 0, 0, 255}));
    // The name above it, in the same colour.
    int32_t lit = 0;
    // Only exact matches of the colour count, and one is enough, so the check doesn't depend on
    // the shapes of the font's letters.
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 145; ++x) lit += at(image.get(), x, y) == byteColour(style->consoleGreen) ? 1 : 0;
    EXPECT_GT(lit, 0);
}

}  // namespace

#include <functional>

#include "equip_kit.h"

namespace {

using namespace equip_test;

// A sprite with the set "Open" of three frames, blocks of three shades of
// grey 20 x 20 above the origin, and the set "Empty" of none.
std::string framesSpriteBytes() {
    RefPtr<Sprite> sprite(new Sprite(String("frames")));
    sprite->setBound(4, 1, 4);
    sprite->setOrigin(Point{0, 0});
    const char* names[2] = {"Open", "Empty"};
    for (int32_t s = 0; s < 2; ++s) {
        RefPtr<SpriteAnimation> set(new SpriteAnimation);
        // "Empty" gets no frames, so the loop over frames is skipped for it, yet the set is still
        // appended and named below.
        const int32_t frames = s == 0 ? 3 : 0;
        set->setFrameCount(uint32_t(frames), 1);
        // The palettes hold one grey sixteen times and the frames share one picture, so they look
        // alike. Tests tell them apart by drawnFrame(), not by pixels.
        const std::vector<Color> shades(16, demo_map::rgb(200, 200, 200));
        for (int32_t l = 0; l < SpriteFrame::layerCount; ++l) set->palette(l)->setColors(shades);
        for (int32_t f = 0; f < frames; ++f) {
            SpriteFrame* fr = set->frame(f, 0);
            // Extents are relative to the sprite's origin: 10 pixels to either side and 20 above,
            // with the bottom edge on the origin's row.
            fr->extents = Rect{-10, -20, 10, 0};
            RefPtr<ImageZAR> image = demo_map::picture(
                20, 20, shades, [](int32_t, int32_t) { return 255; }, [](int32_t, int32_t) { return 15; });
            image->setPalette(set->palette(0));
            fr->setLayer(0, image.get(), 0, 0);
        }
        sprite->appendAnimationSet(set.get());
        // The last argument is the index of the set just appended, so names[] must keep the order
        // in which the sets are added.
        sprite->setStep(String(names[s]), 0, 0, uint16_t(s));
    }
    return sprite_file::bytes(*sprite);
}

class DisplayPaneTest : public EquipTest {
protected:
    static std::string str(const String& s) { return std::string(s.c_str(), s.length()); }
};

TEST_F(DisplayPaneTest, TheFigureTurnsAndWraps) {
    // The file has to be written before setSprite(), which is given only its name.
    play->kit->data.write("frames.spr", framesSpriteBytes());
    ASSERT_TRUE(box->setSprite(String("frames.spr")));
    auto* d = new WEntityDisplay(root, Rect{0, 0, 138, 128}, false);
    // Draws before asking, so that drawnFrame() answers for the pane's present state and not for
    // an earlier draw.
    auto drawnNow = [&] {
        drawn(d);
        return d->drawnFrame();
    };
    d->entity = box->selfHandle;
    d->onTick();
    EXPECT_EQ(drawnNow(), 2) << "a new entity starts at its last frame";
    struct Step {
        const char* name;
        std::function<void()> act;
        int32_t frame;
    };
    // The steps build on each other and must run in this order: from frame 2 the turns give 0, 2,
    // 1, 2 and 2. Button 1 turns on, button 2 turns back, and both wrap within the three frames.
    const Step steps[] = {
        {"on past the last", [&] { d->onMousePress(Point{5, 5}, 1, 0); }, 0},
        {"back from the first", [&] { d->onMousePress(Point{5, 5}, 2, 0); }, 2},
        {"back", [&] { d->onMousePress(Point{5, 5}, 2, 0); }, 1},
        {"the wheel on", [&] { d->onMouseWheel(Point{5, 5}, 1.0f, 0); }, 2},
        {"a change of the entity keeps the frame", [&] { ++box->changedFrame; d->onTick(); }, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(drawnNow(), s.frame);
    }
    // Drawn with its origin at (width / 2, 85% of the height).
    RefPtr<Image32> image = drawn(d);
    // The 20 x 20 block hangs above the origin (69, 108).
    EXPECT_NE(at(image.get(), 59, 107), (Color{0, 0, 0, 255}));
    // With the origin at (69, 108), the block covers x 59 to 78 and y 88 to 107. The two lit
    // points are opposite corners of it; the black ones lie just below, left of and above it.
    EXPECT_NE(at(image.get(), 78, 88), (Color{0, 0, 0, 255}));
    EXPECT_EQ(at(image.get(), 69, 108), (Color{0, 0, 0, 255}));
    EXPECT_EQ(at(image.get(), 58, 100), (Color{0, 0, 0, 255}));
    EXPECT_EQ(at(image.get(), 69, 87), (Color{0, 0, 0, 255}));

    // Lit, the grey block shows in the console colour's hue, brightened.
    auto* lit = new WEntityDisplay(root, Rect{0, 0, 138, 128}, true);
    lit->entity = box->selfHandle;
    lit->onTick();
    const Color grey = at(image.get(), 69, 100);
    RefPtr<Image32> litImage = drawn(lit);
    const Color c = at(litImage.get(), 69, 100);
    const Vec3& s = style->consoleGreen;
    // Only the order of the channels is compared with the console colour's, so the check holds
    // whatever the amount of brightening.
    EXPECT_EQ(c.g > c.r, s.y > s.x);
    EXPECT_EQ(c.g > c.b, s.y > s.z);
    EXPECT_NE(c, grey);

    // An animation without frames draws nothing; another entity starts over.
    box->stateName = "Empty";
    // With no frame to draw, drawnFrame() is expected to be -1, not the frame drawn before.
    EXPECT_EQ(drawnNow(), -1);
    d->entity = first->selfHandle;
    d->onTick();
    // Read straight after the tick with no draw between, so this is the index as the change of
    // entity leaves it.
    EXPECT_EQ(d->turnIndex(), -1);
}

TEST_F(DisplayPaneTest, TheLitLayerFormula) {
    const Vec3 console{0.2f, 0.8f, 0.4f};
    struct Case {
        LayerLight layer;
        Vec3 want;
    };
    // Each wanted channel is the console's times 1 - strength * (1 - channel). In the last case
    // that factor is 1 - 0.5 * 0.5 = 0.75, which makes 0.2, 0.8, 0.4 into 0.15, 0.6, 0.3. At
    // strength 0 the console colour comes out unchanged.
    const Case cases[] = {
        {LayerLight{1.0f, 1.0f, 1.0f, 0.0f, 0.0f}, console},
        {LayerLight{1.0f, 0.5f, 0.0f, 1.0f, 0.0f}, Vec3{0.2f, 0.4f, 0.0f}},
        {LayerLight{0.5f, 0.5f, 0.5f, 0.5f, 0.0f}, Vec3{0.15f, 0.6f, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer.strength);
        const LayerLight l = WEntityDisplay::litLayer(c.layer, console);
        EXPECT_NEAR(l.red, c.want.x, 1e-6f);
        EXPECT_NEAR(l.green, c.want.y, 1e-6f);
        EXPECT_NEAR(l.blue, c.want.z, 1e-6f);
        // The layer's own strength is already worked into the colour, so the result has full
        // strength and full desaturation whatever went in.
        EXPECT_EQ(l.strength, 1.0f);
        EXPECT_EQ(l.desaturation, 1.0f);
    }
}

TEST_F(DisplayPaneTest, TheStatisticsLines) {
    language.itemText.insert(String("name_Pistol"), String("Pistol"));
    language.statNames.insert(String("name_NoItem"), String("Bare hands"));
    language.ammoText.insert(String("name_9mm"), String("9mm"));
    language.ammoText.insert(String("short_JHP"), String("JHP"));
    // Luck is left out on purpose: the lookup of a missing text below must give its key in
    // brackets.
    for (int32_t i = 0; i < Stats::count; ++i)
        if (i != Stats::luck) language.statNames.insert(String("short_") + Stats::names[i], String(Stats::names[i]));
    auto* p = new WEntityStatDisplay(root, Rect{217, 34, 365, 258});
    EXPECT_EQ(p->picture()->rect(), (Rect{0, 14, 93, 107}));
    EXPECT_TRUE(p->picture()->lit());
    EXPECT_EQ(str(WEntityStatDisplay::lookup(language.statNames, "short_", String("luck"))), "[short_luck]");
    EXPECT_EQ(str(WEntityStatDisplay::lookup(language.statNames, "short_", String("agility"))), "agility");

    p->actor = first->selfHandle;
    p->onTick();
    EXPECT_EQ(p->picture()->entity, first->selfHandle);
    // With nothing in the hand the line comes from "name_NoItem" in statNames, while a weapon's
    // name is looked up in itemText.
    EXPECT_EQ(str(p->weaponLine()), "Bare hands");
    EXPECT_EQ(str(p->ammoLine()), "");
    EXPECT_EQ(p->values().hasFireMode, 0);
    EXPECT_EQ(p->values().hitPoints, 40);
    EXPECT_EQ(p->values().maxHitPoints, 40);

    struct Case {
        const char* name;
        const char* variant;
        const char* calibre;
        bool enabled;
        const char* weapon;
        const char* ammo;
    };
    // A variant of "None" drops only its own word from the line, but a calibre of "None" empties
    // the whole line. Disabling the mode changes neither text, only hasFireMode.
    const Case cases[] = {
        {"a loaded pistol", "JHP", "9mm", true, "Pistol", "equipMenu_Ammo 6/12 JHP 9mm"},
        {"no variant", "None", "9mm", true, "Pistol", "equipMenu_Ammo 6/12 9mm"},
        {"no ammunition", "None", "None", true, "Pistol", ""},
        {"a disabled mode", "JHP", "9mm", false, "Pistol", "equipMenu_Ammo 6/12 JHP 9mm"},
    };
    first->equipped[first->activeHand()] = pistol->selfHandle;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pistol->calibreName = c.calibre;
        pistol->defaultAmmoVariant = c.variant;
        // A handle that leads nowhere is checked against nullEntity, which must come before the
        // cast to Ammo. The variant is set on the magazine as well as on the weapon, so both agree
        // in each case.
        if (Entity* mag = world->entityFromHandle(pistol->magazine); mag != world->nullEntity)
            static_cast<Ammo*>(mag)->variant = c.variant;
        pistol->modes[0].enable = c.enabled ? 1 : 0;
        p->onTick();
        EXPECT_EQ(str(p->weaponLine()), c.weapon);
        EXPECT_EQ(str(p->ammoLine()), c.ammo);
        EXPECT_EQ(p->values().hasFireMode, c.enabled ? 1 : 0);
    }

    // A tick with nothing changed invalidates nothing.
    p->onTick();
    // The frame and the dropped result of takeDirty() clear what earlier ticks left pending, so
    // the next takeDirty() tells of the following tick alone.
    frame();
    takeDirty();
    p->onTick();
    EXPECT_FALSE(takeDirty());
    // Hit points go from 40 to 30, a change in a shown value, which the next tick has to notice
    // and invalidate for.
    first->status_.hitPoints = 30;
    p->onTick();
    EXPECT_TRUE(takeDirty());
}

TEST_F(DisplayPaneTest, TheStatisticsDrawing) {
    auto* p = new WEntityStatDisplay(root, Rect{217, 34, 365, 258});
    p->actor = first->selfHandle;
    p->onTick();
    // The same conversion as ItemDisplayTest::byteColour, repeated because this fixture doesn't
    // derive from that class.
    const Color green = [&] {
        const Vec3& c = style->consoleGreen;
        auto b = [](float v) { return uint8_t(std::clamp(int32_t(v * 255.0f), 0, 255)); };
        return Color{b(c.z), b(c.y), b(c.x), 255};
    }();
    RefPtr<Image32> image = drawn(p);
    // Counts pixels of exactly the console colour. Right and bottom are exclusive, so a rectangle
    // from y to y + 1 is a single row.
    auto litIn = [&](const Rect& r) {
        int32_t n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) n += at(image.get(), x, y) == green ? 1 : 0;
        return n;
    };
    // A count of 145 in a row 145 wide means the line has no gap, and the pixel at x 145 shows
    // that it ends there.
    for (int32_t y : {12, 119, 158}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(litIn(Rect{0, y, 145, y + 1}), 145) << "a separator";
        EXPECT_EQ(at(image.get(), 145, y), (Color{0, 0, 0, 255}));
    }
    // Values at x 127 on the statistics rows, the hit points right-justified
    // against x 143, the rows of thresholds at x 80.
    EXPECT_GT(litIn(Rect{127, 24, 148, 34}), 0);
    EXPECT_GT(litIn(Rect{99, 24, 127, 94}), 0) << "the labels, as [short_...] without their texts";
    // The strip between the picture, which ends at x 93, and the labels, which start at 99, must
    // stay free of text.
    EXPECT_EQ(litIn(Rect{93, 24, 99, 94}), 0);
    EXPECT_GT(litIn(Rect{123, 106, 143, 116}), 0);
    EXPECT_EQ(litIn(Rect{73, 106, 100, 116}), 0);
    // Five rows 10 pixels apart; each must show something of its own, so one missing row fails
    // under its own y.
    for (int32_t y : {173, 183, 193, 203, 213}) EXPECT_GT(litIn(Rect{80, y, 120, y + 10}), 0) << y;
    // No damage line without a valid active item.
    EXPECT_EQ(litIn(Rect{0, 134, 145, 144}), 0);
}

}  // namespace
