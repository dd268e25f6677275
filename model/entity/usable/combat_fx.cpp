/*
 * Carries a shot or throw from the weapon to its landing and shows what follows: burst, blood
 * squirt, pool. The variable state decides how the shared callbacks act. launch picks one of the
 * two flight states and starts a linked sprite; arrive settles the damage and the miss messages,
 * then goes on to impact or lays the thrown weapon on the map. Pools skip the flight and are set
 * up directly, one kind fading by timer and the other staying with a corpse. Sprites and weapons
 * are held by handle and tested again after calls that may destroy them.
 */
#include "model/entity/usable/combat_fx.h"

#include <algorithm>
#include <cmath>

#include "model/core/combat.h"
#include "model/entity/ai/physics.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/unusable.h"
#include "model/entity/usable/weapon_light.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/map/tile.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/sprite/sprite_data.h"

CombatFX::ClassTypeCombatFX CombatFX::classType;

namespace {

// Bits of mapFlags the lighting pass reads.
constexpr uint8_t hiddenUntilSeen = 0x4;
// takeLooksOf keeps this bit and hiddenUntilSeen exclusive: setting one clears the other.
constexpr uint8_t alwaysVisible = 0x8;
constexpr uint8_t shown = 0x10;

// The entity of a handle; the null entity for a stale one.
Entity& resolved(EntityHandle h) { return *h.getEntity(); }

// A stale handle resolves to the null entity, so a non-null pointer alone proves nothing; the
// handle is tested again after the lookup.
bool liveHandle(EntityHandle h) {
    if (h.isNull()) return false;
    Entity* e = h.getEntity();
    return !h.isNull() && e && !e->deleted;
}

void writeHandle(BOStream& out, EntityHandle h) { out << h.index << h.stamp; }
void readHandle(BIStream& in, EntityHandle& h) { in >> h.index >> h.stamp; }
void writeVec(BOStream& out, const Vec3& v) { out << v.x << v.y << v.z; }
void readVec(BIStream& in, Vec3& v) { in >> v.x >> v.y >> v.z; }

}  // namespace

Entity* CombatFX::ClassTypeCombatFX::create(bool addToWorld) {
    if (addToWorld) return CombatFX::create();
    return new CombatFX();
}

CombatFX::CombatFX() { className = "CombatFX"; }

CombatFX* CombatFX::create() { return createInWorld<CombatFX>(); }

void CombatFX::stream(EntityStream& s) {
    Entity::stream(s);
    if (s.mode == EntityStream::Read || s.mode == EntityStream::Exchange) tileFlags |= TILE_SEARCH_KIND_A;
    Unusable::restoreSequence(*this, s);
}

// The order and widths here must match readBlob exactly. The list is preceded by its length, and
// missedTarget stays behind it because older records stop there; a value added later belongs at
// the very end, with its own test for bytes left.
void CombatFX::writeBlob(BOStream& out) {
    out << state;
    writeVec(out, destination);
    const CombatMessage& m = combatInfo;
    writeHandle(out, m.attacker);
    writeHandle(out, m.target);
    writeHandle(out, m.weapon);
    writeHandle(out, m.secondHandle);
    writeVec(out, m.origin);
    writeVec(out, m.aimPoint);
    out << m.amount << m.critical.hitEffects << m.critical.fumbleEffects << m.critical.extraEffects << m.location
        << m.rounds << uint32_t(m.hitList.size());
    for (uint32_t v : m.hitList) out << v;
    out << missedTarget;
}

void CombatFX::readBlob(BIStream& in) {
    if (in.bytesLeft() <= 0) return;  // a record without the blob keeps its reset state
    // Everything is read into locals first and copied to the members at the end, so a damaged
    // record leaves the effect in its previous state and not half filled.
    int32_t stored = Impact;
    Vec3 to;
    CombatMessage m;
    in >> stored;
    readVec(in, to);
    readHandle(in, m.attacker);
    readHandle(in, m.target);
    readHandle(in, m.weapon);
    readHandle(in, m.secondHandle);
    readVec(in, m.origin);
    readVec(in, m.aimPoint);
    uint32_t hits = 0;
    in >> m.amount >> m.critical.hitEffects >> m.critical.fumbleEffects >> m.critical.extraEffects >> m.location >>
        m.rounds >> hits;
    // The list grows as its entries arrive.
    for (uint32_t i = 0; i < hits && !in.fail() && in.bytesLeft() >= 4; ++i) {
        // The claimed length is not relied on: a record that announces 1000 entries with 12 bytes
        // left ends the loop after three.
        uint32_t v = 0;
        in >> v;
        m.hitList.push_back(v);
    }
    // Older records end with the list: their shots count as on target.
    uint8_t missed = 0;
    if (!in.fail() && in.bytesLeft() >= 1) in >> missed;
    // ThrownFlight and CorpsePool serve as the ends of the accepted range, so a new state must be
    // numbered between them or this test must change with it.
    if (in.fail() || stored < ThrownFlight || stored > CorpsePool) {
        say("damaged combat effect state");
        return;
    }
    // One bad coordinate discards the whole destination; the effect then heads for where it
    // already is.
    if (!std::isfinite(to.x) || !std::isfinite(to.y) || !std::isfinite(to.z)) to = position;
    state = stored;
    destination = to;
    combatInfo = m;
    missedTarget = missed != 0 ? 1 : 0;
}

void CombatFX::reset() {
    Entity::reset();
    tileFlags |= TILE_SEARCH_KIND_A;
    state = Impact;
    missedTarget = 0;
}

// The pools outlast their animation: one is ended by fadeStep, and the other lies on with its
// corpse.
void CombatFX::onSequenceEnd() {
    if (state != FadingPool && state != CorpsePool) destroy();
}

// Flights and impacts do nothing here; arrive, flightEnded and onSequenceEnd move them on.
void CombatFX::think() {
    if (state == CorpsePool)
        stepSequence();
    else if (state == FadingPool)
        fadeStep();
}

void CombatFX::playSoundEvent(int32_t event) {
    if (event != impactSoundEvent || state != Impact) return;
    const String sound = resolved(combatInfo.weapon).impactSound();
    // A negative result means not found, so impact sounds without "Explode" in their name are not
    // played from here.
    if (sound.find(String("Explode")) < 0) return;
    const String file = String("sound/") + sound + ".wav";
    // A name from data that is no data name plays nothing.
    if (!FileManager::isDataName(file)) return;
    soundManager.playSample3D(int32_t(tileIndex), file, position, Vec3(), 0.0f, 0.0f, false, 2);
}

Entity* CombatFX::makeSprite() {
    Unusable* sprite = Unusable::create();
    if (!sprite) return nullptr;
    sprite->setLinkedHandle(selfHandle);
    return sprite;
}

// A missing name is normal, since a light row need not fill both its projectile and its impact
// file. A light that fails to load is left out and the sprite carries on without it.
void CombatFX::attachLight(const char* file, Entity& carrier, const Matrix3& frame) {
    if (!file || !*file) return;
    EntityHandle h = EntityRegistry::loadEntityFile(String(WeaponLightFX::folder) + file);
    if (!liveHandle(h)) return;
    Entity& light = resolved(h);
    light.setLinkedHandle(carrier.selfHandle);
    light.setAttachFrame(frame);
}

void CombatFX::launch(CombatMessage& message, bool lineBlocked, bool missed) {
    Entity& weapon = resolved(message.weapon);
    missedTarget = missed ? 1 : 0;
    spriteName = weapon.trailEntity();
    // A weapon with calibre "None" and no blast is itself the thing in the air and will lie where
    // it lands. With a calibre or a blast radius above 0, the shot flies as a projectile and goes
    // on to an impact.
    state = weapon.calibre() == "None" && weapon.blastRadius() == 0.0f ? ThrownFlight : ProjectileFlight;
    // The message, position and destination must be in place before startFlight, because a flight
    // that ends at once already needs them.
    combatInfo = message;
    orientation = resolved(message.attacker).orientation;
    orientation.translation = Vec3();
    position = message.origin;
    destination = message.aimPoint;
    Entity* sprite = makeSprite();
    if (!sprite) return;
    // Taken before the flight starts, since the sprite pointer may be dead once startFlight
    // returns.
    const EntityHandle spriteHandle = sprite->selfHandle;
    sprite->startFlight(frame(), spriteName, destination, lineBlocked ? 1 : 0);
    // The flight may have ended at once; a light rides only on a live sprite.
    if (!liveHandle(spriteHandle)) return;
    const int32_t row = WeaponLightFX::find(weapon.currentMode().lightFx);
    if (row < 0) return;
    // The three rows make a half turn about the y axis: x and z change sign while y stays.
    Matrix3 at(Vec3(0.0f, 0.0f, -1.0f));
    at.setRow(0, Vec3(-1.0f, 0.0f, 0.0f));
    at.setRow(1, Vec3(0.0f, 1.0f, 0.0f));
    at.setRow(2, Vec3(0.0f, 0.0f, -1.0f));
    attachLight(WeaponLightFX::rows[row].projectile, *sprite, at);
}

// Reports the weapon as carried while this effect still needs it. In flight that is any live
// weapon; during the impact it is just a spent throw, because a launcher belongs to its holder and
// not to the burst.
void CombatFX::collectCarried(std::vector<EntityHandle>& out) {
    Entity::collectCarried(out);
    if ((state == ThrownFlight || state == ProjectileFlight) && liveHandle(combatInfo.weapon))
        out.push_back(combatInfo.weapon);
    else if (state == Impact && spentThrow())
        out.push_back(combatInfo.weapon);
}

// Returns the weapon that was used up by its own burst, or null. One registered on the map is left
// out, as it lies there as an item in its own right.
Entity* CombatFX::spentThrow() {
    if (!liveHandle(combatInfo.weapon)) return nullptr;
    Entity& weapon = resolved(combatInfo.weapon);
    // The kind that flies as a projectile and bursts (see launch); a
    // launcher's rounds have a calibre and stay in the launcher.
    if (weapon.calibre() != "None" || !(weapon.blastRadius() > 0.0f) || weapon.isRegistered()) return nullptr;
    return &weapon;
}

void CombatFX::destroy() {
    if (deleted) return;
    // Looked up before the base destroy, while the effect is still whole. The search for holders
    // comes after it, so that this effect's own claim does not keep the weapon alive.
    Entity* weapon = theWorld ? spentThrow() : nullptr;
    const EntityHandle weaponHandle = combatInfo.weapon;
    Entity::destroy();
    if (!weapon || !liveHandle(weaponHandle)) return;
    // Kept while anybody still holds it: a hand (an explosive used without
    // being thrown), a pack, or another effect of the same burst (the
    // explosion's sound, blood).
    std::vector<EntityHandle> unheld;
    theWorld->collectUnheldItems(unheld);
    if (std::find(unheld.begin(), unheld.end(), weaponHandle) == unheld.end()) return;
    weapon->destroy();
}

void CombatFX::arrive(const Vec3& point) {
    if (deleted) return;
    // All the points move to the landing place, so area damage and the impact both work from there
    // and not from the muzzle or the point first aimed at.
    position = destination = combatInfo.aimPoint = combatInfo.origin = point;
    if (state == ProjectileFlight || state == ThrownFlight) {
        // It has to be a named object: it lasts to the end of this block and so covers the miss
        // messages as well as the area damage.
        const World::OutcomeHold told;
        // A shot that left off its target says so before its burst hurts
        // anybody where it lands.
        const bool toldMiss = missedTarget != 0 && liveHandle(combatInfo.target);
        if (toldMiss) {
            // Zero rounds mark a miss. A copy is posted so that combatInfo keeps its rounds for
            // the area damage below.
            CombatMessage miss = combatInfo;
            miss.rounds = 0;
            miss.post();
        }
        const int32_t n = Combat::areaDamage(combatInfo, 1.0f);
        // If nobody was hit and no miss was told yet, the target hears of it now, so it gets at
        // most one miss message from here. The zero stays in combatInfo, and impact then shows
        // "floor" for a weapon without a blast.
        if (n == 0 && !toldMiss && liveHandle(combatInfo.target)) {
            combatInfo.rounds = 0;
            combatInfo.post();
        }
    }
    if (state == ProjectileFlight) {
        tileFlags |= TILE_SEARCH_KIND_A;
        if (!resolved(combatInfo.weapon).impactEntity().isEmpty())
            impact(combatInfo);
        else
            destroy();
        return;
    }
    if (state == ThrownFlight) {
        // The thrown weapon settles where it landed.
        EntityHandle weaponHandle = combatInfo.weapon;
        if (liveHandle(weaponHandle)) {
            Entity& weapon = resolved(weaponHandle);
            weapon.position = point;
            weapon.animationRotation = animationRotation;
            weapon.updateMapBounds();
            // If no mover can be made, the weapon simply stays at the landing point, where its map
            // bounds are already up to date.
            if (Physics* mover = Physics::create()) {
                mover->name = "Weapon Physics";
                mover->setMotionFlags(1, 1, 0, 1, 1, 1);
                mover->setMotion(Vec3(), Vec3(), 0.0f, Vec3(), 0, 0);
                mover->setLinkedHandle(weaponHandle);
            }
        }
        // The weapon survives this: ThrownFlight is chosen for weapons without a blast radius, and
        // spentThrow returns null for those.
        destroy();
        return;
    }
    if (state != CorpsePool) destroy();
}

void CombatFX::impact(const CombatMessage& message) {
    Entity& weapon = resolved(message.weapon);
    const String fx = weapon.impactEntity();
    if (fx.isEmpty()) {
        destroy();
        return;
    }
    // Set before the sprite starts, because playSoundEvent, collectCarried and onSequenceEnd all
    // go by the state.
    state = Impact;
    Entity* sprite = makeSprite();
    if (!sprite) return;
    const EntityHandle spriteHandle = sprite->selfHandle;
    Entity& target = resolved(message.target);
    // Three placements: a blast shows at the aim point with the target's rotation, a miss uses the
    // target's own frame, and a hit is placed on the body by hitTransform.
    if (weapon.blastRadius() > 0.0f) {
        Matrix3 at = target.orientation;
        at.translation = message.aimPoint;
        String name;
        // Index 0 stands for no sprite, so an unusable name leaves the animation name empty and
        // draws no random number.
        const uint16_t index = FileManager::isDataName(spriteName) ? theWorld->map.getSpriteIndex(spriteName) : 0;
        if (Sprite* projectile = index ? theWorld->map.sprite(index) : nullptr) {
            const int32_t count = projectile->animationCount();
            // The remainder keeps the index in range: a draw of 7 with 3 animations picks number
            // 1.
            if (count > 0) name = projectile->animationName(int32_t(theWorld->randomState.draw() % uint32_t(count)));
        }
        sequenceName = name;
        sprite->showEffect(at, fx, name, 1);
    } else if (message.rounds < 1) {
        sprite->showEffect(target.frame(), fx, String("floor"), 1);
    } else {
        sprite->showEffect(hitTransform(message), fx, String("default"), 1);
    }
    if (!liveHandle(spriteHandle)) return;
    const int32_t row = WeaponLightFX::find(weapon.currentMode().lightFx);
    if (row >= 0) attachLight(WeaponLightFX::rows[row].impact, resolved(spriteHandle), Matrix3());
}

void CombatFX::flightEnded() {
    if (state != CorpsePool) destroy();
}

Matrix3 CombatFX::hitTransform(const CombatMessage& message) {
    Entity& a = resolved(message.attacker);
    Entity& t = resolved(message.target);
    Vec3 u(a.position.x - t.position.x, a.position.y - t.position.y, a.position.z - t.position.z);
    const float length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    // Attacker and target on the same spot have no direction; the zero vector avoids a division by
    // 0 and leaves the point at the target's centre line.
    u = length > 0.0f ? Vec3(u.x / length, u.y / length, u.z / length) : Vec3();
    Matrix3 out;
    out.lookAt(Vec3(-u.x, -u.y, -u.z));
    // Half the mean of the two widths, in world units: 4 cells in x and 4 in z give 8 x 0.0625 =
    // 0.5. The point is then set off by this much on the side away from the attacker.
    const float r = float(int64_t(t.bounds.x1) - t.bounds.x0 + (int64_t(t.bounds.z1) - t.bounds.z0)) * 0.25f * 0.25f;
    Vec3 p(t.position.x - u.x * r, t.position.y - u.y * r, t.position.z - u.z * r);
    const float h = float(int64_t(t.bounds.y1) - t.bounds.y0) * 0.25f;
    if (t.isFallen()) {
        p.y += 0.25f;
    } else {
        // The first two groups set a height as a share of the body, so at height 2 they give 1.0
        // and 1.9 above its position. The last two add a fixed amount to p.y, which already holds
        // the vertical part of the offset.
        switch (message.location) {
        case 0:
        case 1:
        case 4:
        case 5:
        case 6: p.y = t.position.y + h * 0.5f; break;
        case 2:
        case 3:
            p.x = t.position.x;
            p.z = t.position.z;
            p.y = t.position.y + h * 0.95f;
            break;
        case 7:
        case 8: p.y += 0.5f; break;
        default: p.y += 1.5f; break;
        }
    }
    out.translation = p;
    return out;
}

void CombatFX::bleed(const CombatMessage& message) {
    state = Impact;
    if (Entity* sprite = makeSprite())
        sprite->showEffect(hitTransform(message), String(bloodSquirtSprite), String("default"), 1);
}

void CombatFX::takeLooksOf(Entity& body) {
    // The pool is lit from the start if the body can be seen; otherwise it stays hidden until
    // discovered, so it does not give away an unseen body.
    const bool lit = (body.mapFlags & (alwaysVisible | shown)) != 0;
    mapFlags = uint8_t(lit ? (mapFlags | alwaysVisible) & ~hiddenUntilSeen : (mapFlags | hiddenUntilSeen) & ~alwaysVisible);
}

void CombatFX::spawnBloodPool(const CombatMessage& message, bool onTarget) {
    state = FadingPool;
    EntityHandle targetHandle = message.target;
    Entity& target = resolved(targetHandle);
    takeLooksOf(target);
    setLinkedHandle(targetHandle);
    Unusable::setDataSprite(*this, String(bloodPoolSprite));
    Random& random = theWorld->randomState;
    if (onTarget) {
        position = target.position;
    } else {
        const Entity& attacker = resolved(message.attacker);
        Vec3 u(target.position.x - attacker.position.x, target.position.y - attacker.position.y,
               target.position.z - attacker.position.z);
        const float length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
        u = length > 0.0f ? Vec3(u.x / length, u.y / length, u.z / length) : Vec3();
        // A draw of 0 shifts by -0.75 and one of 16384 by nothing. The pool lands about 2 units
        // behind the target as seen from the attacker. z is drawn before x, and swapping the two
        // would change the result for the same random state.
        const float dz = 1.5f * (float(random.draw()) / 32768.0f - 0.5f);
        const float dx = 1.5f * (float(random.draw()) / 32768.0f - 0.5f);
        position = Vec3(target.position.x + 2.0f * u.x + dx, target.position.y + 2.0f * u.y,
                        target.position.z + 2.0f * u.z + dz);
    }
    if (CombatMessage::physicalType(target) == "Cockroach")
        colourLayers[0] = ColourLayer{3.2549019f, 3.6470587f, 1.0f, 1.0f, 1.0f};
    // The frame doubles as the life counter that fadeStep runs down. Starting at 5, the pool goes
    // at the fifth step, after 50 to 100 units of tick time.
    const float frameDraw = random.uniform(3.0f, 9.0f);
    animationFrame = uint16_t(truncToInt32(double(frameDraw)));
    const float delay = random.uniform(10.0f, 20.0f);
    nextEngineThink = theWorld->tickTime + delay;
    updateMapBounds();
    updateRotation();
}

void CombatFX::fadeStep() {
    // The test keeps the unsigned frame from wrapping from 0 to 65535, so a pool already at 0 is
    // removed at its next step.
    if (animationFrame > 0) --animationFrame;
    if (animationFrame == 0) {
        destroy();
        return;
    }
    nextEngineThink = theWorld->tickTime + theWorld->randomState.uniform(10.0f, 20.0f);
    updateRotation();
}

void CombatFX::spawnCorpseMark(EntityHandle body) {
    state = CorpsePool;
    Entity& corpse = resolved(body);
    takeLooksOf(corpse);
    // A living body gets no mark. The effect destroys itself here, so the caller cannot count on
    // it existing after this call.
    if (corpse.isAlive()) {
        destroy();
        return;
    }
    setLinkedHandle(body);
    Unusable::setDataSprite(*this, String(bloodPoolSprite));
    if (CombatMessage::physicalType(corpse) == "Cockroach")
        colourLayers[0] = ColourLayer{3.2549019f, 3.6470587f, 1.0f, 1.0f, 1.0f};
    // The mark takes the corpse's place and rotation once, and sets no fade time, unlike
    // spawnBloodPool.
    orientation = corpse.orientation;
    position = corpse.position;
    updateMapBounds();
}
