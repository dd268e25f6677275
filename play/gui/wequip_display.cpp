/*
 * Shows an entity's turnable figure, an actor's statistics and the text of a selected item. For
 * the first two the owner writes a handle into a public field; onTick resolves it, compares the
 * result with what the tick before kept, and invalidates on a difference. WEntityStatDisplay
 * passes its actor on to a child figure, which makes the same comparison for itself, and its draw
 * prints the kept values and lines without reading the entity again. WItemDisplay has no tick: its
 * text is fixed at the moment setItem is called.
 */
#include "play/gui/wequip_display.h"

#include <algorithm>

#include "model/text/language.h"
#include "model/entity/entity.h"
#include "model/entity/usable/weapon_mode.h"
#include "play/gui/wiibase.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/string/dictionary.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"

namespace {

// Folds the three ways of having no entity (no world, a null handle, the world's null entity) into
// nullptr, so callers need one test. The pointer is looked up anew at each use and not kept in a
// member.
Entity* displayedEntity(EntityHandle handle) {
    if (!theWorld || handle.isNull()) return nullptr;
    Entity* e = theWorld->entityFromHandle(handle);
    return e == theWorld->nullEntity ? nullptr : e;
}

// Truncates, then clamps, so a light above 1 cannot wrap around in the byte: 0.5 gives 127, and
// 1.5 gives 255 instead of 382 cut to eight bits.
uint8_t displayByte(float c) { return uint8_t(std::clamp(int32_t(c * 255.0f), 0, 255)); }

// The separator under a pane's title line, in the console colour.
void drawSeparator(DrawContext& dc, const Rect& rect, const Vec3& colour) {
    dc.rect(rect, Color{displayByte(colour.z), displayByte(colour.y), displayByte(colour.x), 255}, true, nullptr);
}

// The pane's texts: console font and colour, left-justified on one line.
void equipConsoleText(DrawContext& dc, Style* s, int32_t x, int32_t y, const String& text) {
    s->drawText(dc, s->consoleFont, s->consoleGreen, Rect{x, y, x + 400, y + 12}, text, 0, false);
}

}  // namespace

// ---------------------------------------------------------------- WEntityDisplay

WEntityDisplay::WEntityDisplay(WWindow* parent, const Rect& rect, bool lit)
    : WWindow(parent, rect), lit_(lit ? 1 : 0) {}

// The header only forward-declares SpriteAnimation, so the destructor, which releases picture_, is
// defined here where the type is complete.
WEntityDisplay::~WEntityDisplay() = default;

// With console 0.8 and layer 0.5, strength 0 leaves 0.8, strength 1 gives the product 0.4 and
// strength 0.5 gives 0.6. The layer's strength is used up in this mix, which is why the result
// carries 1 and not the old strength.
LayerLight WEntityDisplay::litLayer(const LayerLight& layer, const Vec3& console) {
    const float w = layer.strength;
    auto mix = [w](float l, float c) { return c + (l * c - c) * w; };
    return LayerLight{mix(layer.red, console.x), mix(layer.green, console.y), mix(layer.blue, console.z), 1.0f, 1.0f};
}

// A step off either end lands on the opposite end; it is no modulo. With 6 frames, -1 and -3 both
// give 5, while 6 and 9 both give 0.
int32_t WEntityDisplay::frameShown(int32_t index, int32_t n) {
    if (n <= 0) return -1;
    if (index < 0) return n - 1;
    if (index >= n) return 0;
    return index;
}

void WEntityDisplay::onTick() {
    Entity* e = displayedEntity(entity);
    // An entity that does not resolve counts as stamp 0, so one that vanishes under an unchanged
    // handle still causes a redraw if its last stamp was not 0.
    const int32_t stamp = e ? e->changedFrame : 0;
    if (entity == seen_ && stamp == seenStamp_) return;
    // Only a different handle resets the turn. A change of the same entity, such as new equipment,
    // keeps the angle the player chose. The -1 is turned into the last frame by draw, as the frame
    // count is not known here.
    if (!(entity == seen_)) turn_ = -1;
    seen_ = entity;
    seenStamp_ = stamp;
    invalidate();
}

bool WEntityDisplay::onMousePress(const Point&, uint8_t button, uint16_t) {
    // The index may leave the valid range here; the next draw brings it back through frameShown.
    turn_ += button == 2 ? -1 : 1;
    invalidate();
    return true;
}

bool WEntityDisplay::onMouseWheel(const Point&, float delta, uint16_t) {
    // The sum is truncated toward zero, so from index 2 a delta of 0.5 changes nothing and a delta
    // of -0.5 gives 1.
    turn_ = int32_t(float(turn_) + delta);
    invalidate();
    return true;
}

void WEntityDisplay::draw(DrawContext& dc) {
    // Cleared first, so that each early return below leaves drawnFrame() reporting that nothing
    // was shown.
    drawnFrame_ = -1;
    Entity* e = displayedEntity(entity);
    if (!e) return;
    const Sprite* sprite = theWorld->map.sprite(e->spriteIndex);
    // A missing sprite becomes sequence -1 and then set -1, so past the check on the set the
    // sprite is known to be there and is used without another test.
    const int32_t sequence = sprite ? sprite->findAnimation(e->currentAnimation()) : -1;
    const int32_t set = sequence < 0 ? -1 : sprite->sequenceSet(sequence);
    if (set < 0) return;
    // The index is kept in range here, where the frame count is known, so
    // that turning on from the last frame reaches the first.
    const int32_t n = sprite->frameCount(set);
    const int32_t frame = frameShown(turn_, n);
    if (frame < 0) return;
    turn_ = frame;
    // Sprite 3 with set 2 gives 196611. The added 1 keeps sprite 0 with set 0 apart from the
    // initial key 0, which stands for nothing read yet.
    const uint32_t key = (uint32_t(e->spriteIndex) << 16 | uint32_t(set)) + 1;
    if (key != pictureKey_) {
        // The key is stored before the read, so the set is read once for each change of sprite or
        // set and not at each draw, even if the read yields no picture.
        pictureKey_ = key;
        picture_.reset(readPictureSet(*sprite, set));
    }
    const SpriteFrame* f = picture_ && picture_->hasFrame(frame, 0) ? picture_->frame(frame, 0) : nullptr;
    if (!f) return;
    LayerLight lights[SpriteFrame::layerCount];
    Style* s = style();
    for (int32_t l = 0; l < SpriteFrame::layerCount; ++l)
        lights[l] = lit_ && s ? litLayer(e->colourLayers[l], s->consoleGreen) : e->colourLayers[l];
    // The figure stands at the middle of the width and 85 percent down the height: a pane of 93 by
    // 93 puts it at (46, 79).
    drawPictureFrame(dc, *f, Point{width() / 2, int32_t(float(height()) * 0.85f)}, lights,
                     lit_ && s ? lightGain : 1.0f);
    drawnFrame_ = frame;
}

// ---------------------------------------------------------------- WEntityStatDisplay

bool WEntityStatDisplay::Values::operator==(const Values& o) const {
    // onTick redraws for a value only if it is compared here, so a field added to Values has to be
    // added to this test too.
    return std::equal(std::begin(stats.values), std::end(stats.values), std::begin(o.stats.values)) &&
           hitPoints == o.hitPoints && maxHitPoints == o.maxHitPoints && hasFireMode == o.hasFireMode &&
           damageMin == o.damageMin && damageMax == o.damageMax && range == o.range && armorClass == o.armorClass &&
           resistances == o.resistances;
}

WEntityStatDisplay::WEntityStatDisplay(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {
    picture_ = new WEntityDisplay(this, Rect{0, 14, 93, 107}, true);
}

WEntityStatDisplay::~WEntityStatDisplay() = default;

WEntityStatDisplay::Values WEntityStatDisplay::gather(EntityHandle actorHandle) {
    Values v;
    Entity* a = displayedEntity(actorHandle);
    if (!a) return v;
    const Attributes& at = a->currentAttributes();
    v.stats = at.stats;
    v.hitPoints = a->status().hitPoints;
    v.maxHitPoints = at.derived[Derived::maxHitPoints];
    // With an empty active hand the weapon fields keep their zeros, and hasFireMode 0 makes draw
    // leave out the damage and range texts.
    if (Entity* item = displayedEntity(a->itemInSlot(a->activeHand()))) {
        v.hasFireMode = item->currentMode().enable ? 1 : 0;
        v.damageMin = item->damageMin(actorHandle);
        v.damageMax = item->damageMax(actorHandle);
        v.range = int32_t(item->attackRange(actorHandle));
    }
    v.armorClass = at.derived[Derived::armorClass];
    // The order of these pairs has to match damageKeys in draw, since both are indexed by the same
    // row.
    const int32_t pairs[5][2] = {{Derived::normalThresh, Derived::normalResist},
                                 {Derived::fireThresh, Derived::fireResist},
                                 {Derived::gasThresh, Derived::gasResist},
                                 {Derived::explodeThresh, Derived::explodeResist},
                                 {Derived::energyThresh, Derived::energyResist}};
    for (size_t i = 0; i < 5; ++i) v.resistances[i] = {at.derived[pairs[i][0]], at.derived[pairs[i][1]]};
    return v;
}

// A missing entry stays visible instead of blank: prefix "name_" with key "foo" gives
// "[name_foo]".
String WEntityStatDisplay::lookup(const Dictionary& table, const char* prefix, const String& key) {
    const String full = String(prefix) + key;
    if (!table.contains(full)) return String("[") + full + "]";
    return table.Find(full);
}

void WEntityStatDisplay::onTick() {
    // Passed on at each tick, so the owner sets only this pane's actor and the figure follows.
    picture_->entity = actor;
    const Values now = gather(actor);
    if (!(now == values_)) {
        values_ = now;
        invalidate();
    }
    Entity* a = displayedEntity(actor);
    bool changed = false;
    // Replaces a line only when its text differs and notes that in changed, so the lines can be
    // rebuilt at each tick while one invalidate at the end serves all three.
    auto set = [&changed](String& line, const String& text) {
        if (line == text) return;
        line = text;
        changed = true;
    };
    const String key = a ? a->displayName : String();
    // The translated name is looked up again only when the key changes; the weapon and ammunition
    // lines are rebuilt each tick, because the hand and the charges can change under the same
    // actor.
    if (!named_ || !(key == nameKey_)) {
        named_ = 1;
        nameKey_ = key;
        set(nameLine_, key.isEmpty() ? String() : language.getName(key));
    }
    Entity* item = a ? displayedEntity(a->itemInSlot(a->activeHand())) : nullptr;
    set(weaponLine_, item ? lookup(language.itemText, "name_", item->displayName)
                          : lookup(language.statNames, "name_", String("NoItem")));
    String ammo;
    const String calibre = item ? item->calibre() : String();
    // An item whose calibre is empty or "None" leaves the ammunition line empty, which also wipes
    // the line of the weapon held before.
    if (item && !calibre.isEmpty() && !(calibre == "None")) {
        const String variant = item->ammoVariant();
        String kind = lookup(language.ammoText, "name_", calibre);
        if (!variant.isEmpty() && !(variant == "None"))
            kind = lookup(language.ammoText, "short_", variant) + " " + kind;
        // With 12 of 30 charges the line reads label, "12/30", then the variant's short name, if
        // there is one, before the calibre's name.
        ammo = formatString("%s %d/%d %s", language.guiText.Find(String("equipMenu_Ammo")).c_str(),
                            int(item->charges()), int(item->maxCharges()), kind.c_str());
    }
    set(ammoLine_, ammo);
    if (changed) invalidate();
}

void WEntityStatDisplay::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    const Vec3& green = s->consoleGreen;
    equipConsoleText(dc, s, 0, 0, nameLine_);
    drawSeparator(dc, Rect{0, 12, 145, 13}, green);
    for (int32_t i = 0; i < Stats::count; ++i) {
        const int32_t y = 24 + 10 * i;
        equipConsoleText(dc, s, 99, y, lookup(language.statNames, "short_", String(Stats::names[i])));
        equipConsoleText(dc, s, 127, y, formatString("%d", int(values_.stats[i])));
    }
    equipConsoleText(dc, s, 3, 106, language.guiText.Find(String("equipMenu_HP")));
    s->drawText(dc, s->consoleFont, green, Rect{73, 106, 143, 116},
                formatString("%d/%d", int(values_.hitPoints), int(values_.maxHitPoints)), 1, false);
    drawSeparator(dc, Rect{0, 119, 145, 120}, green);
    equipConsoleText(dc, s, 2, 124, weaponLine_);
    // The weapon's name above and the ammunition below are drawn regardless; only damage and range
    // depend on an enabled mode.
    if (values_.hasFireMode) {
        equipConsoleText(dc, s, 2, 134,
                    formatString("%s %d-%d", language.guiText.Find(String("equipMenu_Dmg")).c_str(),
                                 int(values_.damageMin), int(values_.damageMax)));
        equipConsoleText(dc, s, 82, 134,
                    formatString("%s %d", language.guiText.Find(String("equipMenu_Rng")).c_str(), int(values_.range)));
    }
    equipConsoleText(dc, s, 2, 144, ammoLine_);
    drawSeparator(dc, Rect{0, 158, 145, 159}, green);
    equipConsoleText(dc, s, 19, 163,
                formatString("%s %d", language.guiText.Find(String("equipMenu_AC")).c_str(), int(values_.armorClass)));
    static const char* const damageKeys[5] = {"damage_normal", "damage_fire", "damage_gas", "damage_explode",
                                              "damage_energy"};
    // Each row prints threshold, then resistance: the pair {4, 20} reads "4/20%".
    for (size_t i = 0; i < 5; ++i) {
        const int32_t y = 173 + 10 * int32_t(i);
        equipConsoleText(dc, s, 30, y, language.statNames.Find(String(damageKeys[i])));
        equipConsoleText(dc, s, 80, y,
                    formatString("%d/%d%%", int(values_.resistances[i][0]), int(values_.resistances[i][1])));
    }
}

// ---------------------------------------------------------------- WItemDisplay

WItemDisplay::WItemDisplay(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {
    Style* s = style();
    list_ = new WTextList(this, Rect{0, 24, width(), height()}, s ? s->consoleFont : nullptr);
    list_->setTextColor(blankColour, false);
}

WItemDisplay::~WItemDisplay() = default;

void WItemDisplay::setItem(EntityHandle item) {
    Entity* e = displayedEntity(item);
    // No entity gives an empty key, so the look-ups below then use the bare "name_" and "desc_".
    const String key = e ? e->displayName : String();
    name_ = language.itemText.Find(String("name_") + key);
    String description = language.itemText.Find(String("desc_") + key);
    if (description.isEmpty()) description = language.itemText.Find(String("desc_null"));
    // The list was made with blankColour, so the readable colour has to be set before the first
    // text is shown.
    if (Style* s = style()) list_->setTextColor(s->consoleGreen, false);
    list_->setText(description, 0);
    invalidate();
}

void WItemDisplay::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    s->drawText(dc, s->consoleFont, s->consoleGreen, Rect{0, 0, width(), 12}, name_, 0, false);
    drawSeparator(dc, Rect{0, 12, 145, 13}, s->consoleGreen);
}
