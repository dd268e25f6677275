/*
 * Handles a weapon's firing modes, its ammunition and the numbers combat asks for. The loaded
 * rounds are a separate entity behind the magazine handle; onEquip fills it from the holder
 * through findAmmo and loadAmmo, and onUnequip hands it back through unloadAmmo. Damage types,
 * impact effects, charges and weight consult that entity, so they change with what is loaded. The
 * selected mode decides cost, range, ammo use and multiplier, and the select methods change it as
 * they search. It must stay a valid index into modes.
 */
#include "model/entity/usable/weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/core/tables.h"
#include "model/net/commands.h"
#include "model/world/world.h"
#include "morvane/map/map_units.h"

Weapon::ClassTypeWeapon Weapon::classType;

namespace {

void append(std::vector<String>& out, std::initializer_list<const char*> names) {
    for (const char* n : names) out.push_back(String(n));
}

bool editorMode(const EntityStream& s) { return s.mode == EntityStream::Exchange || s.mode == EntityStream::Describe; }

// A float from data that is not finite reads as its reset value.
void finiteOr(float& value, float reset) {
    if (!std::isfinite(value)) value = reset;
}

// The entity of a handle that names a live table entry, or null.
Entity* liveEntity(EntityHandle h) {
    if (h.isNull()) return nullptr;
    Entity* e = h.getEntity();
    // The null test is repeated in case the lookup nulled a stale handle. h is a copy, so the
    // caller's handle stays as it was and magazineEntity has to clear its own.
    if (!e || h.isNull() || e->deleted) return nullptr;
    return e;
}

// The entity of a handle, the null entity for a stale one; null only
// without a World.
Entity* resolved(EntityHandle h) { return h.getEntity(); }

}  // namespace

Entity* Weapon::ClassTypeWeapon::create(bool addToWorld) {
    if (addToWorld) return Weapon::create();
    return new Weapon();
}

Weapon::Weapon() { className = "Weapon"; }

Weapon* Weapon::create() { return createInWorld<Weapon>(); }

void Weapon::calibreNames(std::vector<String>& out) {
    append(out, {"None", "Needle", "2mm EC", "9mm", ".45", ".44 Mag", "5.56mm", "7.62mm", ".303", "30.06", "50 cal",
                 "12 gauge", "Bolt", "Flamer Fuel", "HCL Acid", "Rocket", "40mm Grenade", "75mm Tank Shell",
                 "Large Energy Cell", "Small Energy Cell"});
}

void Weapon::baseDamageTypeNames(std::vector<String>& out) {
    append(out, {"normal", "energy", "fire", "gas", "explode"});
}

void Weapon::specialDamageTypeNames(std::vector<String>& out) {
    append(out, {"normal", "knockover", "poison", "radiation"});
}

void Weapon::stream(EntityStream& s) {
    // The choice lists are built only for the editor's passes; loading and saving hand over empty
    // ones and skip the work.
    const bool editor = editorMode(s);
    std::vector<String> itemTypes, calibres, perks, bases, specials, variants, sounds;
    if (editor) {
        append(itemTypes, {"None", "Knife", "Club", "Spear", "Pistol", "SMG", "Rifle", "Heavy", "Minigun", "Rocket",
                           "Unarmed"});
        calibreNames(calibres);
        append(perks, {"None", "Night Scope"});
        baseDamageTypeNames(bases);
        specialDamageTypeNames(specials);
        Tables::ammoTypeNames(variants);
        append(sounds, {"None", "powerFist", "baton", "club", "prod", "knife", "ripper", "spear", "throw",
                        "pistolLight", "pistolHeavy", "pistolRevolver", "pistolNeedler", "pistolFlamer", "pistolLaser",
                        "pistolPlasma", "guass", "SMGLight", "SMGHeavy", "SMGUltra", "spasm", "spearGun", "shotgun",
                        "rifle", "sniper", "laser", "plasma", "emp", "heavy", "flamer", "grenadeLauncher", "minigun",
                        "minigunLaser", "minigunGuass", "rocket"});
    }
    // A vehicle weapon opens its own class group.
    if (!isVehicleWeapon()) s.beginClassGroup("Weapon");
    s.beginGroup("Weapon");
    s.fieldChoice("Weapon Item Type", &itemType, String("None"), itemTypes, 0, ClassField);
    s.field("Magazine capacity", &magazineCapacity, 0, KindInt, ClassField);
    s.fieldString("Projectile sprite name", &projectileSprite, String(), KindSprite, {}, 0, ClassField);
    s.fieldChoice("Type of ammo", &calibreName, String("None"), calibres, 0, ClassField);
    s.fieldChoice("Weapon Perk", &perk, String("None"), perks, 0, ClassField);
    s.field("Minimum Damage", &minimumDamage, 1, KindInt, ClassField);
    s.field("MaximumDamage", &maximumDamage, 1, KindInt, ClassField);
    s.field("Damage radius", &damageRadius, 0.0f, KindFloat, ClassField);
    s.fieldChoice("Default Base Damage Type", &defaultBaseDamageType, String("normal"), bases, 0, ClassField);
    s.fieldChoice("Default Special Damage Type", &defaultSpecialDamageType, String("normal"), specials, 0,
                  ClassField);
    s.fieldChoice("Default Ammo Variant", &defaultAmmoVariant, String("None"), variants, editor ? 18 * 12 + 5 : 0,
                  ClassField);
    s.fieldEntityLink("Ammo", &magazine, true);
    s.field("Mode", &mode, 0, KindInt, 0);
    bool aimed = targeted != 0;
    s.field("Targeted", &aimed, false, KindBool, 0);
    s.fieldChoice("Sound Type", &soundTypeName, String("None"), sounds, editor ? 10 * 35 + 5 : 0, ClassField);
    if (s.mode == EntityStream::Read || s.mode == EntityStream::Exchange) {
        // A writing pass leaves the live flag alone, since the stream only saw the copy.
        targeted = aimed ? 1 : 0;
        // "Mode" indexes the six modes directly; within them it stays raw.
        mode = std::clamp(mode, 0, maxModes - 1);
        finiteOr(damageRadius, 0.0f);
    }
    Collectable::stream(s);
    s.beginClassGroup("Modifiers");
    s.fieldStruct("Modifiers", &modifiers, false);
    s.beginClassGroup("Weapon Modes");
    char name[24];  // room for any int, so the compiler sees no truncation
    for (int32_t i = 0; i < maxModes; ++i) {
        std::snprintf(name, sizeof name, "Mode[%d]", int(i));
        s.beginGroup(name);
        s.fieldStruct(name, &modes[i], false);
    }
}

void Weapon::reset() {
    Collectable::reset();
    name = "Unnamed Weapon";
    magazine = EntityHandle();
    magazineCapacity = 0;
    projectileSprite = String();
    calibreName = "None";
    perk = "None";
    defaultBaseDamageType = "normal";
    defaultSpecialDamageType = "normal";
    defaultAmmoVariant = "None";
    minimumDamage = 1;
    maximumDamage = 1;
    damageRadius = 0.0f;
    mode = 0;
    targeted = 0;
    soundTypeName = "None";
}

Entity* Weapon::magazineEntity() {
    Entity* e = liveEntity(magazine);
    // A magazine destroyed elsewhere is forgotten at the first query, so later code sees an
    // unloaded weapon rather than a dead handle.
    if (!e) magazine.clear();
    return e;
}

// Stands in for a disabled mode, so callers of currentMode get a record without a null test. It is
// one static object shared by all weapons, and its two names are set afresh on each call.
const WeaponMode& Weapon::reloadMode() {
    static WeaponMode record;
    record.displayName = "reload";
    record.actionCost = "reload";
    return record;
}

String Weapon::useVerb() { return currentMode().displayName; }

void Weapon::onEquip(EntityHandle holder, int32_t place) {
    if (beenApplied) return;
    Collectable::onEquip(holder, place);
    // The base call decides whether the weapon is really put on. If it left the flag off, no
    // rounds may be taken from the holder.
    if (!beenApplied) return;
    Entity* h = resolved(holder);
    if (h) loadAmmo(holder, findAmmo(h->contents()));
}

void Weapon::onUnequip(EntityHandle holder) {
    if (!beenApplied) return;
    Collectable::onUnequip(holder);
    // The rounds go back to the holder, so a weapon that is put away does not keep ammunition out
    // of the inventory.
    unloadAmmo(holder, true);
    beenApplied = false;
}

float Weapon::totalWeight() {
    Entity* m = magazineEntity();
    return Collectable::totalWeight() + (m ? m->totalWeight() : 0.0f);
}

// Each stage truncates, so their order affects the result. Base 10 with multiplier 1.5 gives 15; a
// ranged weapon with perk rank 2 makes that 19.5, cut to 19; flame ammunition with the pyromaniac
// perk makes it 21.85, cut to 21. Unarmed, melee and throwing skills add the melee bonus instead
// of the ranged factor. Without an attacker entity just the multiplier counts.
int32_t Weapon::damage(int32_t base, EntityHandle attacker) {
    const WeaponMode& m = rawMode();
    Entity* a = resolved(attacker);
    int32_t v = truncToInt32(double(base) * double(m.damageMultiplier));
    if (!(m.weaponSkill == "unarmed") && !(m.weaponSkill == "meleeWeapons") && !(m.weaponSkill == "throwing")) {
        const int32_t rank = a ? a->currentAttributes().perks[Perks::bonusRangedDamage] : 0;
        v = truncToInt32((1.0 + 0.15 * double(rank)) * double(v));
    } else {
        const int32_t melee = a ? a->currentAttributes().derived[Derived::meleeDamage] : 0;
        v = clampToInt32(int64_t(v) + melee);
    }
    if (a && a->currentAttributes().perks[Perks::pyromaniac] != 0) {
        const String variant = ammoVariant();
        if (variant == "Flame" || variant == "Refined") v = truncToInt32(double(v) * 1.15);
    }
    return v;
}

// Counts the unbroken run of enabled modes from the front. With 0, 1 and 3 enabled the answer is
// 2, and mode 3 is out of reach for selectMode and the searches below.
int32_t Weapon::modeCount() {
    int32_t n = 0;
    while (n < maxModes && modes[n].enable) ++n;
    return n;
}

void Weapon::selectMode(int32_t n) {
    const int32_t count = modeCount();
    // The zero case is separate because std::clamp needs its upper bound not to be below the lower
    // one, and count - 1 would be -1.
    mode = count == 0 ? 0 : std::clamp(n, 0, count - 1);
}

const WeaponMode& Weapon::currentMode() {
    const WeaponMode& m = rawMode();
    return m.enable ? m : reloadMode();
}

void Weapon::stepMode(bool backwards) {
    const int32_t n = modeCount();
    if (n == 0) {
        mode = 0;
        return;
    }
    // The step wraps at both ends: with three modes, forwards from 2 gives 0 and backwards from 0
    // gives 2.
    if (backwards) {
        mode = mode - 1 < 0 ? n - 1 : mode - 1;
    } else {
        mode = mode + 1 >= n ? 0 : mode + 1;
    }
}

bool Weapon::setTargeted(bool on) {
    // Asking for a called shot in a mode that does not allow one also clears an earlier setting.
    // The result tells whether the request was met; switching off succeeds in each case.
    targeted = on && currentMode().canCallShot ? 1 : 0;
    return !on || targeted != 0;
}

bool Weapon::hasAmmo() {
    const WeaponMode& m = rawMode();
    if (!m.enable) return false;
    if (m.ammoUsage <= 0) return true;
    Entity* mag = magazineEntity();
    // One round is enough, even for a mode that uses more. A burst of 5 with 3 rounds left may
    // fire, and consumeAmmo then stops at 0 instead of going negative.
    return mag && mag->quantity() > 0;
}

bool Weapon::consumeAmmo() {
    if (!hasAmmo()) return false;
    if (Entity* mag = magazineEntity())
        mag->setQuantity(int32_t(std::max<int64_t>(int64_t(mag->quantity()) - rawMode().ammoUsage, 0)));
    return true;
}

int32_t Weapon::detonate() {
    // Worked out before the weapon is destroyed. A radius of 4 and a maximum damage of 10 give (2
    // + 1) * 10 = 30.
    const double blast = (double(damageRadius) * 0.5 + 1.0) * double(maximumDamage);
    destroy();
    return truncToInt32(blast);
}

int32_t Weapon::actionCost(EntityHandle actor) {
    Entity* a = resolved(actor);
    if (!a) return 0;
    const WeaponMode& m = rawMode();
    // With a disabled mode the action on offer is a reload, matching what currentMode shows, so
    // that is the price.
    if (!m.enable) return Tables::ActionTypes::getCost(String("reload"), *a);
    int32_t cost = Tables::ActionTypes::getCost(m.actionCost, *a);
    // The aimed-shot surcharge only while an aimed shot can be made.
    if (isTargeted()) cost = clampToInt32(int64_t(cost) + Tables::ActionTypes::getCost(String("targeted"), *a));
    return cost;
}

// Tops up or replaces the magazine from a stack and answers how many rounds moved. Ammunition that
// stacks with the loaded rounds is added to them; other ammunition must match the calibre, and the
// old rounds are unloaded first. The rounds are put into the magazine before they are taken from
// the holder, so each exit after that point has to remove exactly the same number.
int32_t Weapon::loadAmmo(EntityHandle holder, EntityHandle stack) {
    Entity* source = liveEntity(stack);
    if (!source) return 0;
    if (!source->canStackWith(magazine)) {
        if (!(source->calibre() == calibreName) || calibreName == "None") return 0;
        unloadAmmo(holder, true);
        // The holder may have merged the old rounds into this very stack.
        source = liveEntity(stack);
        if (!source) return 0;
    }
    Entity* mag = magazineEntity();
    const int64_t loaded = mag ? mag->quantity() : 0;
    // An over-full magazine (edited data) takes nothing.
    const int32_t take = int32_t(std::clamp<int64_t>(int64_t(magazineCapacity) - loaded, 0, source->quantity()));
    if (take == 0) return 0;
    if (mag) {
        mag->setQuantity(int32_t(loaded + take));
    } else {
        // Duplicating the stack keeps its kind of ammunition; the copy is then cut to the rounds
        // taken. If no copy can be made, the stack is left untouched.
        const EntityHandle copy = source->duplicate();
        Entity* fresh = liveEntity(copy);
        if (!fresh) return 0;
        fresh->setQuantity(take);
        fresh->setNlCount(0);
        magazine = copy;
    }
    Entity* h = resolved(holder);
    if (h) h->playSoundEvent(1);
    // The rounds now live only in the magazine: what leaves the holder goes.
    EntityHandle out;
    if (h) h->removeFromInventory(stack, out, take);
    if (Entity* removed = liveEntity(out)) {
        removed->destroy();
    } else if ((source = liveEntity(stack))) {
        // A holder that did not give them up (none, or not holding the
        // stack): they leave the stack itself, so no round is made twice.
        if (Entity* taken = liveEntity(source->split(take))) taken->destroy();
    }
    return take;
}

EntityHandle Weapon::unloadAmmo(EntityHandle holder, bool intoHolder) {
    Entity* mag = magazineEntity();
    if (!mag) return EntityHandle();
    // An empty magazine has nothing to give back, so its entity is destroyed rather than left in
    // the inventory as a stack of zero.
    if (mag->quantity() == 0) {
        mag->destroy();
        magazine.clear();
        return EntityHandle();
    }
    // Saved before the hand-over, so the answer still names the old magazine if that call changes
    // the member. Without intoHolder nothing is moved and only the handle is returned.
    const EntityHandle was = magazine;
    if (intoHolder) {
        Entity* h = resolved(holder);
        EntityHandle out;
        if (h) h->addToInventory(magazine, out, mag->quantity(), 0);
    }
    return was;
}

String Weapon::impactEntity() {
    Entity* mag = magazineEntity();
    String fx = mag ? mag->impactEntity() : String();
    // The loaded ammunition has the first say; the mode's own effect fills in when it names none
    // or nothing is loaded. impactSound follows the same rule.
    return fx.isEmpty() ? rawMode().impactFx : fx;
}

String Weapon::impactSound() {
    Entity* mag = magazineEntity();
    String sound = mag ? mag->impactSound() : String();
    return sound.isEmpty() ? rawMode().impactSoundFx : sound;
}

String Weapon::damageType() {
    // A weapon without a calibre uses its own default type. One that needs ammunition but has none
    // loaded answers an empty string, not the default; secondaryDamageType does the same.
    if (calibreName == "None") return defaultBaseDamageType;
    Entity* mag = magazineEntity();
    return mag ? mag->damageType() : String();
}

String Weapon::secondaryDamageType() {
    if (calibreName == "None") return defaultSpecialDamageType;
    Entity* mag = magazineEntity();
    return mag ? mag->secondaryDamageType() : String();
}

String Weapon::ammoVariant() {
    Entity* mag = calibreName == "None" ? nullptr : magazineEntity();
    // Unlike the damage types, this falls back to the weapon's default for an unloaded weapon too.
    return mag ? mag->ammoVariant() : defaultAmmoVariant;
}

int32_t Weapon::charges() {
    Entity* mag = magazineEntity();
    return mag ? mag->quantity() : 0;
}

EntityHandle Weapon::findAmmo(const std::vector<EntityHandle>& items) {
    if (calibreName == "None") return EntityHandle();
    Entity* mag = magazineEntity();
    const bool empty = !mag || mag->quantity() == 0;
    for (EntityHandle h : items) {
        Entity* e = resolved(h);
        // The isWeapon test keeps another gun of the same calibre from being picked as ammunition.
        if (!e || !(e->calibre() == calibreName) || e->isWeapon()) continue;
        // An empty weapon takes the first match in list order. A partly loaded one accepts only
        // rounds that stack with its own, so loading tops it up instead of swapping the
        // ammunition.
        if (empty || e->canStackWith(magazine)) return h;
    }
    return EntityHandle();
}

float Weapon::rangeForClass() {
    const String& c = rawMode().rangeClass;
    if (c == "Scoped") return 45.0f;
    if (c == "Melee") return 1.5f;
    if (c == "Thrown") return 10.0f;
    if (c == "Short") return 20.0f;
    if (c == "Long") return 35.0f;
    // A class not listed above gets one unit, which is shorter than melee reach.
    return 1.0f;
}

float Weapon::attackRange(EntityHandle attacker) {
    const WeaponMode& m = rawMode();
    if (m.rangeClass == "Thrown") {
        Entity* a = resolved(attacker);
        const float reach = a ? Tables::throwRange(*a) : 0.0f;
        // A throw is bounded by the weapon and by the thrower: a maximum of 25 with a reach of 12
        // gives 12. Without an actor the reach is 0.
        return std::min(m.maximumRange, reach);
    }
    return m.maximumRange;
}

int32_t Weapon::averageDamage() {
    const int64_t rounds = std::max<int32_t>(rawMode().ammoUsage, 1);
    // Multiplying before halving keeps the half point: 3 to 8 damage with 3 rounds is 33 / 2 = 16,
    // where halving first would give 15. The 64-bit product cannot overflow and is clamped at the
    // end.
    return clampToInt32((int64_t(minimumDamage) + maximumDamage) * rounds / 2);
}

// Selects the mode with the highest rounds times multiplier and answers whether it counts as an
// area attack. One round at 1.0 scores 1 and five at 1.5 score 7, so the burst wins; on a tie the
// earlier mode stays. The selection remains changed even when the answer is false.
bool Weapon::selectAreaMode() {
    mode = 0;
    const int32_t n = modeCount();
    int32_t best = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t w = truncToInt32(double(std::max<int32_t>(modes[i].ammoUsage, 1)) * double(modes[i].damageMultiplier));
        if (w > best) {
            best = w;
            mode = i;
        }
    }
    return modes[mode].ammoUsage > 2 || modes[mode].spread == "Cone";
}

bool Weapon::selectSingleMode() {
    mode = 0;
    const int32_t n = modeCount();
    int32_t lowest = INT32_MAX;
    for (int32_t i = 0; i < n; ++i) {
        if (modes[i].ammoUsage < lowest) {
            lowest = modes[i].ammoUsage;
            mode = i;
        }
    }
    // Any one-round mode counts as single, even with a cone spread; one that uses more rounds
    // counts only without the cone. With no enabled mode the spread of mode 0 decides.
    return (n > 0 && lowest < 2) || !(modes[mode].spread == "Cone");
}

bool Weapon::selectAffordableMode(int32_t points, EntityHandle actor) {
    const int32_t n = modeCount();
    if (n == 0) {
        mode = 0;
        return true;
    }
    int32_t best = 0;
    for (int32_t i = 0; i < n; ++i) {
        // actionCost prices the selected mode, so each candidate has to be selected for real while
        // it is tested.
        mode = i;
        const int32_t cost = actionCost(actor);
        // The last mode that costs less than the points wins, not the cheapest: costs 3, 5 and 4
        // with 5 points select mode 2. An equal cost does not pass, and if none passes mode 0 is
        // taken.
        if (-1 < cost && cost < points) best = i;
    }
    mode = best;
    return true;
}

void Weapon::collectHandles(std::vector<EntityHandle>& out) {
    Collectable::collectHandles(out);
    // The loaded rounds are an entity of their own, so they are reported beside what the base
    // collects. The lookup drops a dead handle before it can be listed.
    if (magazineEntity()) out.push_back(magazine);
}

// Mode changes that arrive as command records are applied here by the same methods direct callers
// use, so the wrapping and the called-shot test hold for them too.
void Weapon::executeCommand(const CommandRecord& record) {
    if (record.type == CommandRecord::CycleWeaponMode)
        stepMode(record.flag(0));
    else if (record.type == CommandRecord::WeaponOption)
        setTargeted(record.value() != 0);
}
