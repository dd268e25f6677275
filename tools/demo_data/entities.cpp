// The "entities" family. Every entity is made by the entity registry in a
// World the job creates (and ends) itself, filled from its kind's table,
// written with EntityRegistry::saveEntityFile, read back and written again:
// the file holds the second image, so that reading the set's file and
// writing it again gives its bytes. Characters take their equipment from
// the item files written before them, so their images hold those files.
#include "tools/demo_data/entities.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "model/core/character_sprite.h"
#include "model/core/game_data.h"
#include "model/entity/actor/actor.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/alarm.h"
#include "model/entity/usable/ambient.h"
#include "model/entity/usable/ammo.h"
#include "model/entity/usable/armour.h"
#include "model/entity/usable/book.h"
#include "model/entity/usable/breakable.h"
#include "model/entity/usable/consumable.h"
#include "model/entity/usable/container.h"
#include "model/entity/usable/door.h"
#include "model/entity/usable/light.h"
#include "model/entity/usable/lockpick.h"
#include "model/entity/usable/lorecube.h"
#include "model/entity/usable/spawn_point.h"
#include "model/entity/usable/trap.h"
#include "model/entity/usable/waypoint.h"
#include "model/entity/usable/weapon.h"
#include "model/entity/usable/weapon_light.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"
#include "morvane/string/dictionary.h"
#include "tools/demo_data/families.h"
#include "tools/demo_data/sprite_names.h"
#include "tools/demo_data/tables.h"

namespace demo_data::entities {

namespace {

// ------------------------------------------------------------ the tables

struct ModeRow {
    // Also listed by soundData beside the weapon's soundType, so a new animation name here adds an
    // entry to the weapon's sound modes as well as to its file.
    const char* animation;  // "Animation Name"
    const char* display;    // its label key in "game/weapon.txt" ("mode_" + display)
    const char* skill;
    const char* rangeClass;
    float range;
    // Compared as text in fillWeapon: "Straight" is what gives a mode its called shots, so
    // changing a spread can also change canCallShot.
    const char* spread;
    // Zero in the modes of the weapons whose capacity is zero, the melee and thrown ones.
    int32_t ammoUsage;
    const char* cost;
    const char* impactFx;
    const char* impactSound;
    bool projectile;
    const char* light;
};

// One row makes one weapon file. fillWeapon copies it into the entity, loadedAmmo reads its
// calibre and capacity, and soundData reads its sound type, capacity and modes, so an edit here
// can reach the sound lists as well as the file.
struct WeaponRow {
    const char* file;  // under "entities/weapons/"
    const char* key;
    const char* name;
    const char* description;
    const char* itemType;
    // Has to equal an AmmoRow's calibre letter for letter for the weapon to be loaded. With a
    // calibre that no row has, loadedAmmo gives null and the weapon is written without a magazine,
    // with no error.
    const char* calibre;
    const char* soundType;
    // Zero means the weapon takes no magazine: loadedAmmo gives null whatever the calibre says,
    // and soundData leaves the sound type out of the reloading types. Above zero it is also the
    // number of rounds put in the magazine.
    int32_t capacity;
    int32_t minDamage, maxDamage;
    float radius;
    const char* projectileSprite;
    const char* baseDamage;
    float weight;
    int32_t value;
    int32_t count;  // a stack of thrown weapons
    // Entry i fills the weapon's mode slot i, which has to exist already: fillWeapon indexes the
    // slots and does not add to them.
    std::vector<ModeRow> modes;
};

namespace art = sprite_names;
// Short names for the effect pictures used in the tables below. Blade and blunt hits name the same
// picture, but through two constants, so one can be changed without touching the rows that use the
// other.
constexpr const char* bulletHit = art::impactBullet;
constexpr const char* bladeHit = art::impactMelee;
constexpr const char* bluntHit = art::impactMelee;
constexpr const char* smallBlast = art::explosionSmall;
constexpr const char* largeBlast = art::explosionLarge;
constexpr const char* fireBlast = art::fire;

// Built on the first call and kept for the life of the process, so references to its rows stay
// valid. The order of the rows is the order in which allDefs lists the weapon files, and soundData
// goes through them in the same order.
const std::vector<WeaponRow>& weapons() {
    static const std::vector<WeaponRow> rows = {
        {"Pistol.ent", "pistol9mm", "Service Pistol", "A plain nine-millimetre sidearm. Reliable, light, short-ranged.",
         "Pistol", "9mm", "pistolLight", 12, 8, 16, 0, art::tracer, "normal", 2.5f, 250, 1,
         {{"Single", "Single", "smallGuns", "Short", 18, "Straight", 1, "Ranged Single Cheap", bulletHit, "bulletHit", true,
           "SingleBulletSmall"}}},
        {"SMG.ent", "smg9mm", "Machine Pistol", "Sprays nine-millimetre rounds at a frightening rate.", "SMG", "9mm",
         "SMGLight", 30, 7, 14, 0, art::tracer, "normal", 4.0f, 600, 1,
         {{"Single", "Single", "smallGuns", "Short", 20, "Straight", 1, "Ranged Single", bulletHit, "bulletHit", true,
           "SingleBulletSmall"},
          {"Burst", "Burst", "smallGuns", "Short", 16, "Burst", 6, "Ranged Burst", bulletHit, "bulletHit", true,
           "BurstBullet"}}},
        {"Rifle.ent", "rifle762", "Hunting Rifle", "A long bolt-action rifle firing 7.62 mm rounds.", "Rifle", "7.62mm",
         "rifle", 8, 16, 30, 0, art::tracer, "normal", 7.0f, 900, 1,
         {{"Single", "Single", "smallGuns", "Long", 40, "Straight", 1, "Ranged Single Expensive", bulletHit, "bulletHit",
           true, "SingleBulletLarge"}}},
        {"HeavyGun.ent", "heavy50", "Skarn Hammergun", "A fifty-calibre belt gun only a Skarn can carry and fire.",
         "Heavy", "50 cal", "heavy", 40, 18, 34, 0, art::tracer, "normal", 22.0f, 2400, 1,
         {{"Burst", "Burst", "bigGuns", "Long", 30, "Spray", 8, "Ranged Spray", bulletHit, "bulletHit", true,
           "BurstBullet"}}},
        {"Knife.ent", "combatKnife", "Combat Knife", "A heavy blade, good for cutting and for throwing.", "Knife", "None",
         "knife", 0, 4, 10, 0, art::thrownKnife, "normal", 1.0f, 80, 1,
         {{"Slash", "Swing", "meleeWeapons", "Hand2Hand", 1.5f, "None", 0, "Melee Cheap", bladeHit, "knife", false,
           "None"},
          {"Thrust", "Thrust", "meleeWeapons", "Hand2Hand", 1.5f, "None", 0, "Melee", bladeHit, "knife", false, "None"}}},
        {"Club.ent", "club", "Club", "A length of hardwood, weighted at one end.", "Club", "None", "club", 0, 5, 12, 0, "",
         "normal", 3.0f, 30, 1,
         {{"Swing", "Swing", "meleeWeapons", "Hand2Hand", 1.5f, "None", 0, "Melee", bluntHit, "club", false, "None"}}},
        {"Spear.ent", "spear", "Spear", "A sharpened pole. Stab with it, or throw it and hope.", "Spear", "None", "spear",
         0, 6, 14, 0, art::thrownSpear, "normal", 4.0f, 60, 1,
         {{"Thrust", "Thrust", "meleeWeapons", "Melee", 2.5f, "None", 0, "Melee Expensive", bladeHit, "spear", false,
           "None"},
          {"Throw", "Throw", "throwing", "Thrown", 12, "None", 0, "Throw Expensive", bladeHit, "spear", true, "None"}}},
        {"FragGrenade.ent", "fragGrenade", "Frag Grenade", "Pull the pin, count to three, throw.", "None", "None", "throw",
         0, 20, 40, 3.0f, art::grenadeShell, "explode", 0.5f, 150, 3,
         {{"Throw", "Throw", "throwing", "Thrown", 15, "None", 0, "Throw", smallBlast, "grenadeExplode", true,
           "SmallGrenade"}}},
        {"FireGrenade.ent", "fireGrenade", "Fire Bottle", "A bottle of fuel with a burning rag. Throw it, quickly.", "None",
         "None", "throw", 0, 15, 30, 2.5f, art::grenadeShell, "fire", 0.8f, 60, 3,
         {{"Throw", "Throw", "throwing", "Thrown", 12, "None", 0, "Throw", fireBlast, "molotovExplode", true,
           "FireGrenade"}}},
        {"RocketLauncher.ent", "rocketLauncher", "Rocket Launcher", "A shoulder tube firing one rocket at a time.",
         "Rocket", "Rocket", "rocket", 1, 35, 70, 3.5f, art::rocket, "explode", 12.0f, 3000, 1,
         {{"Single", "Single", "bigGuns", "Long", 35, "Straight", 1, "Ranged Single Expensive", largeBlast,
           "rocketExplode", true, "Rocket"}}},
    };
    return rows;
}

// Punches and kicks by the names the race table lists (folders "Punches"
// and "Kicks", as the actor loads them).
struct UnarmedRow {
    // The folder is part of the name, which is why a bite can stand in both folders as two files
    // with two keys, bite and biteKick.
    const char* file;  // under "entities/weapons/"
    const char* key;
    const char* name;
    int32_t minDamage, maxDamage;
    // One cost for the whole row: allDefs gives it to both modes of the attack.
    const char* cost;
    const char* impactSound;
};

// None of these keys has an entry in itemSprite, so item() leaves the sprite of these entities as
// the registry made it.
const std::vector<UnarmedRow>& unarmed() {
    static const std::vector<UnarmedRow> rows = {
        {"Punches/punch.ent", "punch", "Fist", 1, 3, "H2H (Punch)", "punch"},
        {"Punches/punch_trained.ent", "punchTrained", "Trained Fist", 2, 5, "H2H Expensive (Punch)", "punch"},
        {"Punches/bite.ent", "bite", "Bite", 1, 4, "H2H (Jab)", "punch"},
        {"Kicks/kick.ent", "kick", "Kick", 1, 4, "H2H (Kick)", "punch"},
        {"Kicks/kick_trained.ent", "kickTrained", "Trained Kick", 2, 6, "H2H Expensive (Side Kick)", "punch"},
        {"Kicks/bite.ent", "biteKick", "Bite", 1, 4, "H2H (Jab)", "punch"},
    };
    return rows;
}

// One row makes one stack of ammunition. The row also serves the weapons, which find their
// magazine through the calibre, and textKeys, which names the calibres from it.
struct AmmoRow {
    const char* file;  // under "entities/ammo/"
    const char* key;
    const char* name;
    // Becomes both the itemType and the calibreName of the entity, and the text players read for
    // the calibre in "game/ammo.txt". Rows may share a calibre, as the ball and armour-piercing
    // 9mm rows do.
    const char* calibre;
    // Written to the ammunition, and also to defaultAmmoVariant of the weapons that are loaded
    // from this row.
    const char* variant;
    const char* baseDamage;
    const char* impactSound;
    // The size of the stack in the ammunition's own file. A weapon's magazine is made from the
    // same file but gets the weapon's capacity as its count instead.
    int32_t count;
    const char* description;  // its calibre and its use: one for each kind
};

// The order of the rows matters: loadedAmmo takes the first row of a calibre. With the
// armour-piercing row above the ball row, the pistol and the machine pistol would be written
// loaded with armour-piercing rounds.
const std::vector<AmmoRow>& ammunition() {
    static const std::vector<AmmoRow> rows = {
        {"9mm.ent", "ammo9mm", "9mm Rounds", "9mm", "Ball", "normal", "bulletHit", 40,
         "9 mm ball rounds for the service pistol and the machine pistol."},
        {"9mmAP.ent", "ammo9mmAP", "9mm Armour-Piercing Rounds", "9mm", "Armour Piercing", "normal", "bulletHit", 30,
         "9 mm armour-piercing rounds for the service pistol and the machine pistol: they go through armour."},
        {"762mm.ent", "ammo762", "7.62 mm Rounds", "7.62mm", "Full Metal Jacket", "normal", "bulletHit", 20,
         "7.62 mm full metal jacket rounds for the hunting rifle."},
        {"762mmHP.ent", "ammo762HP", "7.62 mm Hollow Points", "7.62mm", "Jacketed Hollow Point", "normal", "bulletHit",
         20, "7.62 mm hollow points for the hunting rifle: cruel to flesh, poor against armour."},
        {"50cal.ent", "ammo50", "50 cal Belt", "50 cal", "Ball", "normal", "bulletHit", 80,
         "A belt of 50 cal ball rounds for the Skarn Hammergun."},
        {"Rocket.ent", "ammoRocket", "Rocket", "Rocket", "Explosive", "explode", "rocketExplode", 2,
         "A rocket for the rocket launcher. It explodes where it strikes."},
    };
    return rows;
}

// The ammunition a weapon comes loaded with (none for melee and thrown).
const AmmoRow* loadedAmmo(const WeaponRow& w) {
    // Turning one side into a std::string makes this compare the text and not the pointers. The
    // hunting rifle, with capacity 8 and calibre 7.62mm, passes over the two 9mm rows and stops at
    // 762mm.ent, so the hollow points below it are not reached.
    for (const AmmoRow& a : ammunition())
        if (w.capacity > 0 && std::string(a.calibre) == w.calibre) return &a;
    return nullptr;
}

// One file of any other kind: its row and how its entity is filled.
struct Def {
    // The description of the file without its contents. files() and textKeys work from this alone,
    // so they need neither a World nor a call of fill.
    FileRow row;
    // Called by writeFiles on a new entity that already has its displayName and entPath. It may
    // take items from the files written earlier in the run, so the place of a Def in the list
    // counts. The entity must be of the class its fill casts to, since the casts are unchecked.
    std::function<void(Entity&)> fill;
};

// Copies by length, so a zero byte inside the String does not cut the result short.
std::string str(const String& s) { return std::string(s.c_str(), s.length()); }

// Ends the run by an exception. Callers count on it not returning: loadItem, for one, uses its
// lookup right after the check without testing it again.
[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

// The files written so far by this run, by name: characters and
// containers take their items from them.
std::map<std::string, std::string>& writtenFiles() {
    // Shared by all runs in the process, so writeFiles clears it at its start as well as its end:
    // a run that threw halfway leaves its images here, and the next run must not take items from
    // them.
    static std::map<std::string, std::string> files;
    return files;
}

// Declared early because loadItem needs it, while its body stands with imageOf further down, in
// the same unnamed namespace.
EntityHandle fromImage(const std::string& bytes, const std::string& file);

// An item file the run wrote before, made in the World as loading it does.
Entity& loadItem(const std::string& file) {
    // What is stored is the image that went into the file, so an item inside a character or
    // container starts from the same bytes as the item's own file. A name not yet written ends the
    // run, which turns a wrong order in allDefs into an error rather than an empty hand.
    const auto found = writtenFiles().find(file);
    if (found == writtenFiles().end()) fail("the item " + file + " is not written before it is used");
    // Each call makes a new entity. The two Stims in the medic's pack are therefore two entities,
    // and a change to one, such as a magazine's count, touches neither the other nor the stored
    // image. The handle can be followed unchecked because fromImage throws when nothing was read.
    EntityHandle h = fromImage(found->second, file);
    return *theWorld->entityFromHandle(h);
}

// Tries the entity's own setSprite first. When that refuses the sprite, the name is put into
// spriteName directly, so a picture that cannot be loaded does not stop the run.
void setSprite(Entity& e, const std::string& sprite) {
    // Missing art only leaves the picture empty here: the data check names it.
    if (!e.setSprite(String(sprite.c_str()))) e.spriteName = String(sprite.c_str());
}

// The cast is unchecked, so the class named in the entity's row has to be a kind of Collectable.
// Doors, lights, scenery and the other world objects therefore do not come through here. The count
// is 1 unless the caller gives a stack, as ammunition, grenades, scrap and rations do.
void collectable(Entity& e, float weight, int32_t value, int32_t count = 1) {
    auto& c = static_cast<Collectable&>(e);
    c.weight = weight;
    c.value = value;
    c.count = count;
}

// The picture of an item by its key; unarmed attacks have none.
std::string itemSprite(const std::string& key) {
    // Looked up by the row's key, not by file name, so renaming a key in one of the tables means
    // renaming it here too. Several keys may share a picture: the raiders' two armours use the
    // leather and metal ones.
    static const std::map<std::string, const char*> pictures = {
        {"pistol9mm", art::pistol},         {"smg9mm", art::smg},
        {"rifle762", art::rifle},           {"heavy50", art::heavyGun},
        {"combatKnife", art::knife},        {"club", art::club},
        {"spear", art::spear},              {"fragGrenade", art::fragGrenade},
        {"fireGrenade", art::fireGrenade},  {"rocketLauncher", art::rocketLauncher},
        {"ammo9mm", art::ammoSmall},        {"ammo9mmAP", art::ammoSmall},
        {"ammo762", art::ammoRifle},        {"ammo762HP", art::ammoRifle},
        {"ammo50", art::ammoHeavy},         {"ammoRocket", art::ammoRocket},
        {"armourLeather", art::armourLeather}, {"armourMetal", art::armourMetal},
        {"armourRaider", art::armourLeather}, {"armourRaiderPlate", art::armourMetal},
        {"armourPower", art::armourPower},  {"armourSkarn", art::armourSkarn},
        {"stim", art::chemStim},            {"rush", art::chemPills},
        {"firstAidKit", art::kitMedical},   {"repairKit", art::kitRepair},
        {"lockpicks", art::lockPick},       {"electronicLockpick", art::lockPickElectronic},
        {"storeKey", art::key},             {"gunManual", art::book},
        {"geiger", art::geiger},            {"lorecube", art::lorecube},
        {"scrap", art::junk},               {"rations", art::junk},
        {"proximityMine", art::mine},       {"timedCharge", art::timedCharge},
        {"trapTrigger", art::trapTrigger},
    };
    const auto found = pictures.find(key);
    // An empty string tells item() to leave the sprite alone. A new item whose key is not in the
    // map above is thus written without a picture of its own, and nothing reports it here.
    return found == pictures.end() ? std::string() : found->second;
}

// Builds the Def of an item whose words belong to the items' text table. The key and the fill are
// copied into the new function, because it is run by writeFiles long after this call has returned.
Def item(const std::string& file, const char* className, const std::string& key, const char* name,
         const char* description, std::function<void(Entity&)> fill) {
    return {{file, className, key, name, description, TextTable::items},
            [key, fill](Entity& e) {
                // The picture is set before the item's own fill, so a fill that sets a sprite
                // itself would have the last word.
                if (const std::string sprite = itemSprite(key); !sprite.empty()) setSprite(e, sprite);
                fill(e);
            }};
}

// Copies a weapon row into the entity and, when the weapon takes ammunition, loads it. That second
// part reads an ammunition file through loadItem, so the ammunition has to be written before the
// weapons.
void fillWeapon(Entity& e, const WeaponRow& w) {
    auto& weapon = static_cast<Weapon&>(e);
    weapon.itemType = w.itemType;
    weapon.calibreName = w.calibre;
    weapon.soundTypeName = w.soundType;
    weapon.magazineCapacity = w.capacity;
    weapon.minimumDamage = w.minDamage;
    weapon.maximumDamage = w.maxDamage;
    weapon.damageRadius = w.radius;
    weapon.projectileSprite = w.projectileSprite;
    weapon.defaultBaseDamageType = w.baseDamage;
    collectable(e, w.weight, w.value, w.count);
    // Slots past the row's modes are not touched and keep what the registry gave them: the pistol
    // fills one slot, the machine pistol two.
    for (size_t i = 0; i < w.modes.size(); ++i) {
        const ModeRow& m = w.modes[i];
        WeaponMode& mode = weapon.modes[i];
        mode.enable = 1;
        mode.displayName = m.display;
        mode.weaponSkill = m.skill;
        mode.animationName = m.animation;
        mode.rangeClass = m.rangeClass;
        mode.maximumRange = m.range;
        mode.spread = m.spread;
        mode.ammoUsage = m.ammoUsage;
        mode.actionCost = m.cost;
        // The machine pistol shows both cases: its Single mode has the spread "Straight" and gets
        // 1, its Burst mode gets 0. Melee and thrown modes have "None" and get 0 too.
        mode.canCallShot = std::string(m.spread) == "Straight" ? 1 : 0;
        mode.criticalChance = 5;
        mode.impactFx = m.impactFx;
        mode.impactSoundFx = m.impactSound;
        mode.hasProjectile = m.projectile ? 1 : 0;
        mode.lightFx = m.light;
    }
    // Null for melee and thrown weapons, which leaves their magazine and default variant as they
    // were made.
    if (const AmmoRow* a = loadedAmmo(w)) {
        Entity& ammo = loadItem(std::string("entities/ammo/") + a->file);
        // The stack read from the file is larger than what the weapon holds: the pistol's copy of
        // 9mm.ent arrives with 40 rounds and is cut to 12, the machine pistol's to 30. Without
        // this line the magazine would hold more than its capacity.
        static_cast<Collectable&>(ammo).count = w.capacity;
        // The weapon refers to its magazine by handle, so the ammunition entity has to stay in the
        // World until the weapon's image has been made. Nothing is destroyed before the run ends.
        weapon.magazine = ammo.selfHandle;
        weapon.defaultAmmoVariant = a->variant;
    }
}

// Light files: a colour, a radius and an intensity pattern.
struct LightRow {
    // A std::string, unlike the other names here, because the names of weapon lights are put
    // together at run time from a folder and a file name and need an owner.
    std::string file;
    const char* key;
    const char* name;
    float radius;
    Vec3 colour;
    const char* intensity;
    // Zero in the rows whose intensity is empty.
    int32_t rate;
};

// Does not go through item(): a light is no Collectable and shows the common light sprite instead
// of one found by key. The row is captured by value because callers pass a temporary, which is
// gone when the fill runs.
Def light(const LightRow& l) {
    return {{l.file, "Light", l.key, l.name, "A source of light.", TextTable::items}, [l](Entity& e) {
                auto& light = static_cast<Light&>(e);
                light.radius = l.radius;
                light.colour1 = l.colour;
                light.intensity = l.intensity;
                light.rate = l.rate;
                setSprite(e, "sprites/misc/light.spr");
            }};
}

// The colour of a weapon light by its file's name.
Vec3 weaponLightColour(const std::string& file) {
    // The tests run from top to bottom and the first word found decides, so a name holding both
    // "Plasma" and "Laser" would be green. The search is exact in case and spelling, so the words
    // here have to be written as the file names write them.
    if (file.find("Plasma") != std::string::npos) return Vec3(0.4f, 1.0f, 0.4f);
    if (file.find("Laser") != std::string::npos) return Vec3(1.0f, 0.3f, 0.3f);
    if (file.find("Electric") != std::string::npos || file.find("Prod") != std::string::npos)
        return Vec3(0.5f, 0.6f, 1.0f);
    if (file.find("Guass") != std::string::npos) return Vec3(0.6f, 0.9f, 1.0f);
    // The warm yellow for a name that has none of the words above.
    return Vec3(1.0f, 0.8f, 0.4f);
}

// One row makes one character file, and portraits() picks the playable ones from the same table.
// The last two fields have defaults, so most rows end at the skills; a row that gives perks has to
// write its hitPercent first, as the first start character does with 100.
struct CharacterRow {
    // Under "entities/". A file under "start/" also gets a portrait base name, which portraits()
    // cuts out of this path and so needs the ending ".ent".
    const char* file;
    const char* key;
    const char* name;
    const char* story;
    // Used three times by fillCharacter: as the race whose attributes the character starts from,
    // as the actor's itemType, which goes into the name of the body sprite, and in the test that
    // makes a Skarn stronger.
    const char* race;
    int32_t sex;  // 0 male, 1 female
    // Must not be null: fillCharacter looks at the first character to see whether there is armour.
    const char* armour;  // armour file under "entities/armour/", or ""
    // The first two are equipped, in this order, in slots 0 and 1. Further names would be ignored
    // without a word; what is to be carried belongs in the pack.
    std::vector<const char*> hands;  // weapon files under "entities/weapons/"
    std::vector<const char*> pack;   // item files under "entities/"
    const char* nature;
    // Becomes the actor's playerIndex. The squad and the start characters have 1, raiders and
    // Skarn 2, the rat 3, and portraits() lists just the rows with 1.
    int32_t player;
    // Pairs of an index into the base skills and the points added to what the race starts with, so
    // the figures here are not the final skill values.
    std::vector<std::pair<int32_t, int32_t>> skills;  // raised by
    // Hit points in the file, in percent of the maximum: a character hurt
    // before the mission. The file is what a mission's placed character is
    // loaded from again, so its condition has to be the file's.
    int32_t hitPercent = 100;
    // Perks the character starts with, one rank each.
    std::vector<int32_t> perks = {};
};

// The files named in hands, pack and armour have to be files this run writes, and earlier than the
// characters; loadItem ends the run otherwise. Rows may share a name players read, as the raiders
// do, but need keys of their own, since textKeys keeps the first row of a key.
const std::vector<CharacterRow>& characters() {
    static const std::vector<CharacterRow> rows = {
        {"characters/demo/zem_01_Stealth.ent", "zemStealth", "Vesna Holt",
         "Vesna walked out of the southern salt flats with nothing but a knife and a grudge. She moves without a sound.",
         "ZEM", 1, "Leather.ent", {"Knife.ent", "Pistol.ent"}, {"ammo/9mm.ent", "items/Lockpicks.ent"}, "Default", 1,
         {{Skills::sneak, 40}, {Skills::meleeWeapons, 25}}},
        {"characters/demo/zem_02_Sniper.ent", "zemSniper", "Arlo Finch",
         "Arlo learned to shoot by keeping the crows off his family's millet. Now he keeps other things off it.", "ZEM", 0,
         "Leather.ent", {"Rifle.ent"}, {"ammo/762mm.ent", "ammo/762mmHP.ent"}, "Default", 1, {{Skills::smallGuns, 45}}},
        {"characters/demo/zem_03_SMG.ent", "zemSMG", "Dace Marrow",
         "Dace talks too much and shoots too much, and is right about both more often than anyone likes.", "ZEM", 0,
         "Metal.ent", {"SMG.ent", "Club.ent"}, {"ammo/9mm.ent", "ammo/9mmAP.ent"}, "Aggressive", 1,
         {{Skills::smallGuns, 35}}},
        {"characters/demo/zem_04_Medic.ent", "zemMedic", "Ilse Brand",
         "Ilse patched up half the Brotherhood before she was twenty. She still counts every bandage.", "ZEM", 1,
         "Leather.ent", {"Pistol.ent"}, {"items/FirstAidKit.ent", "chems/Stim.ent", "chems/Stim.ent", "ammo/9mm.ent"},
         "Default", 1, {{Skills::firstAid, 45}, {Skills::doctor, 30}}},
        {"characters/demo/zem_05_Trapper.ent", "zemTrapper", "Oren Tull",
         "Oren can hide a mine under a leaf. He can also find yours, which is why he is still alive.", "ZEM", 0,
         "Leather.ent", {"Spear.ent"}, {"traps/ProximityMine.ent", "traps/TimedCharge.ent", "traps/Trigger.ent"},
         "Default", 1, {{Skills::traps, 45}}},
        {"characters/demo/zem_06_Grenade.ent", "zemGrenade", "Mara Quill",
         "Mara says the secret to throwing is not to think. Nobody has asked what the secret to catching is.", "ZEM", 1,
         "Metal.ent", {"FragGrenade.ent", "FireGrenade.ent"}, {"weapons/RocketLauncher.ent", "ammo/Rocket.ent"},
         "Default", 1, {{Skills::throwing, 45}, {Skills::bigGuns, 25}}},
        {"characters/demo/zem_leather_rex.ent", "zemRex", "Rex Calder",
         "Rex is the Brotherhood's newest recruit, with new leathers and an old pistol.", "ZEM", 0, "Leather.ent",
         {"Pistol.ent"}, {"ammo/9mm.ent", "chems/Stim.ent"}, "Default", 1, {{Skills::smallGuns, 30}}},
        {"start/Kell.ent", "startKell", "Kell Arden",
         "Kell grew up in the tunnels under the old depot and trusts nothing with a roof.", "ZEM", 0, "", {"Knife.ent"},
         {}, "Default", 1, {{Skills::sneak, 20}}, 100, {Perks::tunnelRat}},
        {"start/Rua.ent", "startRua", "Rua Senn", "Rua fixed water pumps for three villages before the raiders came.",
         "ZEM", 1, "", {"Club.ent"}, {"items/RepairKit.ent"}, "Default", 1, {{Skills::repair, 20}}},
        {"start/Tobin.ent", "startTobin", "Tobin Hale", "Tobin hunted for the tribe and wants more than the tribe.",
         "Tribal", 0, "", {"Spear.ent"}, {}, "Default", 1, {{Skills::throwing, 20}}},
        // The blank that New shapes: a real name until the player types
        // one, and the start characters' kit for the first mission, which
        // every race the creation offers can hold (a Skarn wears no
        // leathers, so no armour).
        {"start/new.ent", "startNew", "Jory Vane", "A recruit yet to be shaped.", "ZEM", 0, "", {"Pistol.ent", "Knife.ent"},
         {"ammo/9mm.ent", "chems/Stim.ent"}, "Default", 1, {}},
        {"characters/raiders/Raider.ent", "raider", "Raider", "A raider, scarred and hungry.", "Raider", 0,
         "RaiderLeathers.ent",
         {"SMG.ent"}, {"ammo/9mm.ent", "ammo/9mm.ent"}, "Aggressive", 2, {{Skills::smallGuns, 20}}},
        {"characters/raiders/RaiderWoman.ent", "raiderWoman", "Raider", "A raider with a long knife and no patience.",
         "Raider", 1, "", {"Knife.ent", "Pistol.ent"}, {"ammo/9mm.ent"}, "Aggressive", 2, {{Skills::meleeWeapons, 20}}},
        {"characters/raiders/RaiderBoss.ent", "raiderBoss", "Raider Boss", "The loudest raider, in the best armour.",
         "Raider", 0, "RaiderPlate.ent", {"Rifle.ent"}, {"ammo/762mm.ent", "keys/StoreKey.ent"}, "Guard", 2,
         {{Skills::smallGuns, 30}}},
        {"characters/skarn/SkarnBrute.ent", "skarnBrute", "Skarn Brute", "Two and a half metres of muscle and anger.",
         "Skarn", 0, "Skarn.ent", {"HeavyGun.ent"}, {"ammo/50cal.ent"}, "Aggressive", 2, {{Skills::bigGuns, 30}}},
        {"characters/skarn/SkarnClubber.ent", "skarnClubber", "Skarn Brute", "A Skarn who prefers to hit things.",
         "Skarn", 0, "", {"Club.ent"}, {}, "Aggressive", 2, {{Skills::meleeWeapons, 30}}},
        // The campaign's first two missions are played by two recruits with
        // a knife and a pistol: the raiders of the outpost are worn down by
        // a raid of their own, the canyon's scout lamed by a rock fall and
        // bare-handed.
        {"characters/raiders/RaiderChief.ent", "raiderChief", "Raider Chief",
         "The outpost's chief, still bleeding from the last raid and too proud to rest.", "Raider", 1, "",
         {"Knife.ent"}, {}, "Aggressive", 2, {{Skills::meleeWeapons, 20}}, 30},
        {"characters/raiders/RaiderWounded.ent", "raiderWounded", "Wounded Raider",
         "A raider with a bandaged arm and one fight left in him.", "Raider", 0, "RaiderLeathers.ent", {"Knife.ent"}, {},
         "Aggressive", 2, {{Skills::meleeWeapons, 10}}, 30},
        // The Gear tutorial's sleeper, woken beside a squad that has just
        // learnt its gear: he wakes bare-handed and badly hurt, and falls
        // to its first hit or two before his fists do it real harm.
        {"characters/raiders/RaiderSleeper.ent", "raiderSleeper", "Raider",
         "A raider who drank his share of the store's wine and the lookout's too, and sleeps it off among the sacks.",
         "Raider", 0, "", {}, {}, "Aggressive", 2, {}, 10},
        {"characters/skarn/SkarnScout.ent", "skarnScout", "Skarn Scout",
         "A Skarn lookout, lamed by a rock fall, who fights with his fists.", "Skarn", 0, "", {}, {}, "Aggressive", 2,
         {}, 20},
        // The stronghold's warlord keeps the old Skarn way and fights hand
        // to hand, and still carries the wound the outpost's raiders gave
        // him over their supplies: two recruits with grenades can stand off
        // from him.
        {"characters/skarn/SkarnWarlord.ent", "skarnWarlord", "Skarn Warlord",
         "An old Skarn chief who fights only with the club his father carried, a raider's bullet still in his side.",
         "Skarn", 0, "Skarn.ent", {"Club.ent"}, {}, "Aggressive", 2, {{Skills::meleeWeapons, 30}}, 40},
        {"characters/critters/GiantRat.ent", "giantRat", "Giant Rat", "A rat the size of a dog, with a brain to match.",
         "Rat", 0, "", {}, {}, "Critter", 3, {}},
    };
    return rows;
}

}  // namespace

std::vector<Portrait> portraits() {
    std::vector<Portrait> out;
    for (const CharacterRow& c : characters()) {
        // Raiders, Skarn and critters have other player numbers and get no portrait.
        if (c.player != 1) continue;
        const std::string file = c.file;
        std::string base;
        // Strips the six characters of "start/" and the four of ".ent". "start/Kell.ent" has 14
        // characters, so the call is substr(6, 4) and gives "Kell"; "start/new.ent" gives "new".
        // For characters from other folders the base stays empty.
        if (file.rfind("start/", 0) == 0) base = file.substr(6, file.size() - 6 - 4);
        out.push_back({c.key, base});
    }
    return out;
}

namespace {

// The Defs of ammunition, armour, chems, kits, tools, traps and lights. allDefs later pulls the
// ammunition out to stand before the weapons, so the order here counts within those two groups.
// Rows and names taken from loops are captured by value, since the temporary lists they come from
// are gone when the fills run.
std::vector<Def> otherDefs() {
    std::vector<Def> d;
    // Ammunition.
    for (const AmmoRow& a : ammunition()) {
        d.push_back(item(std::string("entities/ammo/") + a.file, "Ammo", a.key, a.name,
                         a.description, [a](Entity& e) {
                             auto& ammo = static_cast<Ammo&>(e);
                             ammo.itemType = a.calibre;
                             ammo.calibreName = a.calibre;
                             ammo.variant = a.variant;
                             ammo.baseDamage = a.baseDamage;
                             ammo.impactSoundFx = a.impactSound;
                             // Weight and value are the same for all kinds of ammunition, the
                             // rocket included; just the size of the stack comes from the row.
                             collectable(e, 0.02f, 2, a.count);
                         }));
    }
    // Armour.
    struct ArmourRow {
        const char* file;
        // Becomes the armour's itemType, which fillCharacter puts into the wearer's sprite name.
        // Both raider armours have the kind "Raider", so their wearers are drawn alike whichever
        // one they have on.
        const char* kind;
        const char* name;
        const char* desc;
        int32_t armourClass;
        float weight;
        // Needed where two armours share a kind. Without it the plate would get the key
        // "armourRaider" like the leathers, and textKeys, which keeps the first row of a key,
        // would drop the plate's name and description.
        const char* key = nullptr;  // "armour" + kind when null
    };
    // The raiders wear armour of their own kind: it draws them in their own
    // colours, so that in a melee they are told from the squad at a glance.
    for (const ArmourRow& a : std::vector<ArmourRow>{
             {"Leather.ent", "Leather", "Leather Armour", "Boiled leather over a padded jacket.", 10, 8.0f},
             {"Metal.ent", "Metal", "Metal Armour", "Plates of scrap steel riveted to leather.", 20, 18.0f},
             {"Power.ent", "Power", "Power Armour", "A powered shell from before the fall.", 40, 40.0f},
             {"Skarn.ent", "Skarn", "Skarn Harness", "Slabs of hide and iron cut for a Skarn.", 25, 30.0f},
             {"RaiderLeathers.ent", "Raider", "Raider Leathers", "Leather stained red, studded with bolts and teeth.",
              10, 8.0f},
             {"RaiderPlate.ent", "Raider", "Raider Plate", "Scrap plates bolted over red leathers: a raider's pride.",
              20, 18.0f, "armourRaiderPlate"}}) {
        // The kind "Skarn" gives "armourSkarn", while the plate keeps the key its row gives. The
        // result must be a key that itemSprite knows, or the armour has no picture.
        const std::string key = a.key ? std::string(a.key) : std::string("armour") + a.kind;
        d.push_back(item(std::string("entities/armour/") + a.file, "Armour", key, a.name, a.desc,
                         [a](Entity& e) {
                             e.itemType = a.kind;
                             // The price follows the protection: armour class 10 gives a value of
                             // 500, and the powered shell's 40 gives 2000. Changing an armour
                             // class therefore changes the price too.
                             collectable(e, a.weight, a.armourClass * 50);
                             // The protection is stored as an effect on the derived armour class,
                             // the same kind of record that the chems' stages use for strength.
                             static_cast<Collectable&>(e).effect.derived[Derived::armorClass] = a.armourClass;
                         }));
    }
    // Chems and kits.
    d.push_back(item("entities/chems/Stim.ent", "Consumable", "stim", "Stim", "Heals wounds fast. Mildly habit-forming.",
                     [](Entity& e) {
                         auto& c = static_cast<Consumable&>(e);
                         c.effectedAttribute = "hitPoints";
                         c.minimum = 10;
                         c.maximum = 20;
                         c.chanceOfAddiction = 5;
                         collectable(e, 0.2f, 50);
                     }));
    d.push_back(item("entities/chems/Rush.ent", "Consumable", "rush", "Rush",
                     "Strength now, a headache later. Both come on time.", [](Entity& e) {
                         auto& c = static_cast<Consumable&>(e);
                         c.effectedAttribute = "actionPoints";
                         c.minimum = 2;
                         c.maximum = 4;
                         // Two stages are used: two points of strength gained with a duration of
                         // 30, then one point lost with a duration of 60. The third stage is
                         // switched off so that nothing follows the loss.
                         c.stages[0].effect.stats[Stats::strength] = 2;
                         c.stages[0].duration = 30;
                         c.stages[1].effect.stats[Stats::strength] = -1;
                         c.stages[1].duration = 60;
                         c.stages[2].enabled = false;
                         c.chanceOfAddiction = 20;
                         collectable(e, 0.1f, 80);
                     }));
    d.push_back(item("entities/items/FirstAidKit.ent", "SkillConsumable", "firstAidKit", "First Aid Kit",
                     "Bandages, splints and a little antiseptic.", [](Entity& e) {
                         e.itemType = "firstAid";
                         auto& k = static_cast<SkillConsumable&>(e);
                         // Both counts are set so that the kit is written unused. The same holds
                         // for the repair kit below.
                         k.numberOfUses = k.remainingUses = 3;
                         collectable(e, 1.0f, 60);
                     }));
    d.push_back(item("entities/items/RepairKit.ent", "SkillConsumable", "repairKit", "Repair Kit",
                     "Wrenches, wire and tape.", [](Entity& e) {
                         e.itemType = "repair";
                         auto& k = static_cast<SkillConsumable&>(e);
                         k.numberOfUses = k.remainingUses = 3;
                         collectable(e, 2.0f, 60);
                     }));
    d.push_back(item("entities/items/Lockpicks.ent", "Lockpick", "lockpicks", "Lock Picks",
                     "Thin steel picks for mechanical locks.", [](Entity& e) { collectable(e, 0.2f, 40); }));
    d.push_back(item("entities/items/ElectronicLockpick.ent", "Lockpick", "electronicLockpick", "Electronic Lock Pick",
                     "Fools the keypads of powered doors.", [](Entity& e) {
                         // Both lock picks are of the class Lockpick, and this flag is what tells
                         // them apart. The mechanical set leaves it as the registry made it.
                         static_cast<Lockpick&>(e).electronic = true;
                         collectable(e, 0.5f, 150);
                     }));
    d.push_back(item("entities/keys/StoreKey.ent", "Keys", "storeKey", "Gate Key",
                     "The raider chief's brass key to the Skarn stronghold's metal gate.", [](Entity& e) {
                         // The tag is set apart from the row's key "storeKey", and the two differ
                         // in case. The raider boss carries this file in his pack, so it has to be
                         // written before the characters.
                         e.tagName = "StoreKey";
                         collectable(e, 0.1f, 5);
                     }));
    d.push_back(item("entities/items/GunManual.ent", "Book", "gunManual", "Gun Manual",
                     "A dog-eared manual on the care of small arms.", [](Entity& e) {
                         static_cast<Book&>(e).skillEffected = "smallGuns";
                         collectable(e, 1.0f, 100);
                     }));
    d.push_back(item("entities/items/Geiger.ent", "Geiger", "geiger", "Geiger Counter",
                     "Clicks faster the closer you are to trouble.", [](Entity& e) { collectable(e, 1.5f, 120); }));
    d.push_back(item("entities/items/Lorecube.ent", "Lorecube", "lorecube", "Lorecube",
                     "A memory disk from before the fall.", [](Entity& e) {
                         static_cast<Lorecube&>(e).textLabel = "lore_depot";
                         collectable(e, 0.2f, 30);
                     }));
    d.push_back(item("entities/items/Scrap.ent", "GenericItem", "scrap", "Scrap Metal", "Twisted metal. Worth a little.",
                     [](Entity& e) { collectable(e, 2.0f, 3, 5); }));
    d.push_back(item("entities/items/Rations.ent", "GenericItem", "rations", "Rations", "Dried meat and hard bread.",
                     [](Entity& e) { collectable(e, 0.5f, 5, 3); }));
    // Traps.
    d.push_back(item("entities/traps/ProximityMine.ent", "Trap", "proximityMine", "Proximity Mine",
                     "Goes off when something walks close.", [](Entity& e) {
                         auto& t = static_cast<Trap&>(e);
                         t.difficulty = 20;
                         t.proximityRange = 2.0f;
                         t.minDamage = 20;
                         t.maxDamage = 40;
                         t.baseDamage = "explode";
                         t.specialDamage = "normal";
                         t.variant = "None";
                         t.radius = 2.5f;
                         t.impactFx = smallBlast;
                         collectable(e, 1.0f, 120);
                     }));
    d.push_back(item("entities/traps/TimedCharge.ent", "Trap", "timedCharge", "Timed Charge",
                     "Set the timer, then walk away briskly.", [](Entity& e) {
                         auto& t = static_cast<Trap&>(e);
                         // The one trap whose itemType is set here. It sets no proximityRange
                         // either, so that keeps the value the entity was made with.
                         t.itemType = "Timer Mine";
                         t.difficulty = 10;
                         t.minDamage = 30;
                         t.maxDamage = 60;
                         t.baseDamage = "explode";
                         t.specialDamage = "normal";
                         t.variant = "None";
                         t.radius = 3.5f;
                         t.impactFx = largeBlast;
                         collectable(e, 1.5f, 150);
                     }));
    d.push_back(item("entities/traps/Trigger.ent", "TrapTrigger", "trapTrigger", "Trap Trigger",
                     "A radio trigger for a laid charge.", [](Entity& e) { collectable(e, 0.3f, 60); }));
    // Weapon lights and world lights.
    for (const std::string& f : weaponLightFiles())
        d.push_back(light({std::string(WeaponLightFX::folder) + f, "weaponLight", "Flash",
                           f.find("Muzzle") != std::string::npos ? 2.0f : 3.0f, weaponLightColour(f), "", 0}));
    // The three lights placed in the world. Their keys differ from the one key that the weapon
    // lights above share, so each has its own name in the text table.
    d.push_back(light({"entities/lights/Lamp.ent", "lamp", "Lamp", 6.0f, Vec3(1.0f, 0.9f, 0.7f), "", 0}));
    d.push_back(light({"entities/lights/Fire.ent", "fireLight", "Fire", 5.0f, Vec3(1.0f, 0.6f, 0.2f), "abcbabdcab", 100}));
    d.push_back(light({"entities/lights/Neon.ent", "neon", "Neon", 4.0f, Vec3(0.4f, 0.8f, 1.0f), "aaaaaazaaaza", 80}));
    return d;
}

struct DoorRow {
    const char* file;
    const char* sprite;
    const char* key;
    const char* name;
    // Also decides whether the door closes by itself: the fill tests for "powerDoor". Two doors
    // may share a sound, and soundData then lists it once.
    const char* sound;  // "Type of sounds"
    // Locked doors are also the only lockable ones, as one value sets both flags. Rotating picks
    // the class RotatingDoor in place of Door.
    bool locked, rotating;
};

const std::vector<DoorRow>& doors() {
    static const std::vector<DoorRow> rows = {
        {"WoodDoor.ent", art::doorWood, "woodDoor", "Wooden Door", "woodenDoor", false, false},
        {"MetalDoor.ent", art::doorMetal, "metalDoor", "Metal Door", "metalDoor", true, false},
        {"PowerDoor.ent", art::doorPowered, "powerDoor", "Powered Door", "powerDoor", true, false},
        {"RotatingDoor.ent", art::doorRotating, "rotatingDoor", "Swing Door", "woodenDoor", false, true},
    };
    return rows;
}

// One row makes one container file with its contents inside. The sound type of each row goes
// straight into soundData's list.
struct ContainerRow {
    const char* file;
    const char* sprite;
    const char* key;
    const char* name;
    const char* sound;  // "Type of sounds"
    // Full names starting with "entities/", unlike a character's pack, whose names leave that
    // folder out.
    std::vector<const char*> contents;
};

const std::vector<ContainerRow>& containers() {
    static const std::vector<ContainerRow> rows = {
        {"Locker.ent", art::locker, "locker", "Locker", "locker", {"entities/ammo/9mm.ent", "entities/chems/Stim.ent"}},
        {"MetalChest.ent", art::chestMetal, "metalChest", "Metal Chest", "metalChest",
         {"entities/weapons/FragGrenade.ent", "entities/items/Scrap.ent"}},
        {"WoodenChest.ent", art::chestWood, "woodenChest", "Wooden Chest", "woodenChest",
         {"entities/items/Rations.ent", "entities/items/Lorecube.ent"}},
    };
    return rows;
}

// Objects: made after the items that fill them.
std::vector<Def> objectDefs() {
    std::vector<Def> d;
    // The counterpart of item() for things that stand in the world: the sprite is handed in
    // directly and no weight or value is set. It writes into d by reference, which is fine because
    // the helper is used just inside this function; the stored fill copies its sprite and function
    // and does not refer to d.
    auto object = [&d](const std::string& file, const char* className, const std::string& key, const char* name,
                       const char* desc, const std::string& sprite, std::function<void(Entity&)> fill) {
        d.push_back({{file, className, key, name, desc, TextTable::items}, [sprite, fill](Entity& e) {
                         setSprite(e, sprite);
                         fill(e);
                     }});
    };
    for (const DoorRow& r : doors()) {
        const std::string sprite = r.sprite;
        object(std::string("entities/doors/") + r.file, r.rotating ? "RotatingDoor" : "Door", r.key, r.name,
               "A door.", sprite, [r](Entity& e) {
                   // The same cast serves the swing door, so RotatingDoor has to be a kind of
                   // Door.
                   auto& door = static_cast<Door&>(e);
                   door.soundType = r.sound;
                   // An unlocked door is not lockable either: both flags are 1 for the metal and
                   // powered doors and 0 for the others. The chance to unlock follows the same
                   // flag, 20 or 0.
                   door.isLockedFlag = door.isLockable = r.locked ? 1 : 0;
                   door.chanceToUnlock = r.locked ? 20 : 0;
                   door.canBreak = 1;
                   door.autoClose = std::string(r.sound) == "powerDoor" ? 1 : 0;
               });
    }
    for (const ContainerRow& r : containers()) {
        const std::string sprite = r.sprite;
        object(std::string("entities/containers/") + r.file, "Container", r.key, r.name, "Something to search.",
               sprite, [r](Entity& e) {
                   auto& box = static_cast<Container&>(e);
                   box.soundType = r.sound;
                   box.maximumWeight = 200;
                   // Needs the item files to be written already, which allDefs arranges by listing
                   // the objects after the items.
                   for (const char* f : r.contents) {
                       Entity& it = loadItem(f);
                       EntityHandle stack;
                       // The whole stack goes in: the metal chest gets 3 grenades and 5 pieces of
                       // scrap. An item that reports no quantity is added as one.
                       box.add(it.selfHandle, stack, it.quantity() > 0 ? it.quantity() : 1, true);
                   }
               });
    }
    object("entities/objects/Switch.ent", "Switch", "wallSwitch", "Switch", "A heavy lever.", art::wallSwitch,
           [](Entity&) {});
    object("entities/objects/Alarm.ent", "Alarm", "alarm", "Alarm", "A siren with a big red button.",
           art::alarm, [](Entity&) {});
    // The crate and the barrel share one fill and part in it by name. The captured prop points to
    // a string literal, so it is still good when the fill runs.
    for (const char* prop : {"Crate", "Barrel"}) {
        const char* sprite = std::string(prop) == "Crate" ? art::breakableCrate : art::breakableBarrel;
        const std::string key = std::string("breakable") + prop;
        object(std::string("entities/objects/") + prop + ".ent", "Breakable", key, prop,
               "It would break if hit hard enough.", sprite, [prop](Entity& e) {
                   auto& b = static_cast<Breakable&>(e);
                   // The maximum and the present hit points are set together, so that the object
                   // is written whole. Setting one without the other would write it damaged, or
                   // with more points than its maximum.
                   b.attributes.derived[Derived::maxHitPoints] = 30;
                   b.condition.hitPoints = 30;
                   // Just the barrel harms what stands near when it breaks: 10 to 25 points of
                   // fire within a radius of 2. The crate gets zero damage and zero radius.
                   const bool barrel = std::string(prop) == "Barrel";
                   b.minDamage = barrel ? 10 : 0;
                   b.maxDamage = barrel ? 25 : 0;
                   b.baseDamage = barrel ? "fire" : "normal";
                   b.specialDamage = "normal";
                   b.variant = "None";
                   b.radius = barrel ? 2.0f : 0.0f;
               });
    }
    // It has no picture of its own and borrows the light sprite, as the spawn point, the waypoint
    // and the ambient sounds do.
    object("entities/objects/RadiationArea.ent", "Radiation", "radiation", "Radiation", "The air itself is poisoned.",
           "sprites/misc/light.spr", [](Entity& e) {
               auto& r = static_cast<Radiation&>(e);
               r.radius = 6.0f;
               r.level = 2.0f;
           });
    // The prefix "scenery" makes keys such as "sceneryLamp" and "sceneryNeon", which keeps these
    // props apart from the lights whose keys are "lamp" and "neon".
    for (const auto& [prop, sprite] : std::vector<std::pair<const char*, const char*>>{
             {"Lamp", art::lamp}, {"Neon", art::neon}, {"Campfire", art::campfire}, {"Plant", art::plant},
             {"Terminal", art::terminal}})
        object(std::string("entities/scenery/") + prop + ".ent", "Scenary", std::string("scenery") + prop, prop,
               "Part of the scenery.", sprite, [](Entity&) {});
    object("entities/markers/SpawnPoint.ent", "SpawnPoint", "spawnPoint", "Spawn Point", "Where a squad starts.",
           "sprites/misc/light.spr", [](Entity& e) { static_cast<SpawnPoint&>(e).type = "Single Player"; });
    object("entities/markers/Waypoint.ent", "WayPoint", "waypoint", "Waypoint", "A point on a patrol route.",
           "sprites/misc/light.spr", [](Entity& e) {
               auto& w = static_cast<WayPoint&>(e);
               w.pauseTime = 2.0f;
               w.nextList = "1";
           });
    // One name serves as the key, the name of the entity file and the name of the sound:
    // "ambientWind" gives "entities/ambient/ambientWind.ent" playing "sound/ambientWind.wav".
    for (const std::string& s : ambientSounds())
        object("entities/ambient/" + s + ".ent", "Ambient", s, "Ambient Sound", "A sound of the place.",
               "sprites/misc/light.spr", [s](Entity& e) {
                   auto& a = static_cast<Ambient&>(e);
                   a.soundFile = String(("sound/" + s + ".wav").c_str());
                   a.minRadius = 3.0f;
                   a.maxRadius = 12.0f;
               });
    return d;
}

// Builds a character in a fixed order: attributes, then hit points, then the sprite, then armour,
// hands and pack. The later steps use what the earlier ones set, so they cannot be shuffled
// freely.
void fillCharacter(Entity& e, const CharacterRow& c) {
    auto& actor = static_cast<Actor&>(e);
    // Relies on the race table that OwnWorld has read into gameData. The changes below are made on
    // top of the race's values, so this call has to come first.
    actor.attributes.initForRace(String(c.race));
    actor.attributes.base.traits[Traits::sex] = c.sex;
    // A Skarn gets three points of strength beyond what the race table gives; the other races get
    // none.
    actor.attributes.base.stats[Stats::strength] += std::string(c.race) == "Skarn" ? 3 : 0;
    for (const auto& [skill, by] : c.skills) actor.attributes.base.skills[skill] += by;
    for (const int32_t perk : c.perks) Perks::add(actor.attributes.base, perk);
    // Works out the current attributes from the base ones. It has to follow the changes to
    // strength, skills and perks, and come before the next line, which reads the current maximum
    // of hit points.
    actor.attributes.update();
    // Whole-number arithmetic that rounds down: a maximum of 35 at 30 percent is 1050 / 100, so
    // 10. A small maximum at a low percentage could come to 0, and the lower bound of 1 keeps the
    // character from being written with no hit points.
    actor.status_.hitPoints = std::max(1, actor.attributes.current.derived[Derived::maxHitPoints] * c.hitPercent / 100);
    actor.itemType = c.race;
    actor.playerIndex = c.player;
    actor.name = c.key;
    EntityHandle mind = actor.attached;
    // The nature belongs to the AI attached to the actor, not to the actor. If nothing is
    // attached, or what is attached is no AI, the row's nature is passed over silently.
    if (Entity* brain = theWorld->entityFromHandle(mind); brain && brain->isAI())
        static_cast<BaseAI*>(brain)->nature = c.nature;
    // Dressed first, so that equipping plays its sequences in the body's
    // own sprite.
    EntityHandle displaced, stack;
    // Loaded here but put on further down, because the sprite's name needs the armour's itemType
    // first. An empty name in the row means no armour.
    Entity* armour = *c.armour ? &loadItem(std::string("entities/armour/") + c.armour) : nullptr;
    // The name is made from the gender, the race and the kind of armour, with "None" for an
    // unarmoured body. Sex and itemType therefore have to be set before this line.
    setSprite(e, str(CharacterSprite::fileName(actor.genderName(), actor.itemType,
                                               armour ? armour->itemType : String("None"))));
    if (armour) actor.equip(armour->selfHandle, displaced, Actor::Armour);
    // The index is also the slot: the stealth recruit gets the knife in slot 0 and the pistol in
    // slot 1.
    for (size_t i = 0; i < c.hands.size() && i < 2; ++i)
        actor.equip(loadItem(std::string("entities/weapons/") + c.hands[i]).selfHandle, displaced, int32_t(i));
    // A file named twice is loaded and added twice, so the raider with two entries of 9mm.ent is
    // given 40 rounds two times over. Items that report no quantity count as one.
    for (const char* f : c.pack) {
        Entity& it = loadItem(std::string("entities/") + f);
        actor.addToInventory(it.selfHandle, stack, it.quantity() > 0 ? it.quantity() : 1, 0);
    }
}

struct AllDefs {
    std::vector<Def> list;
};

// The one list behind both writeFiles and files(). Its order is the order of writing, and it has
// to put a file before those that take items from it: ammunition, weapons, the other items,
// objects, characters.
const AllDefs& allDefs() {
    // Building the list makes no entity and needs no World, because the fills are stored and not
    // run. It is built once and shared by later calls.
    static const AllDefs all = [] {
        AllDefs a;
        for (const UnarmedRow& u : unarmed())
            a.list.push_back(item(std::string("entities/weapons/") + u.file, "Weapon", u.key, u.name,
                                  "Bare-handed, and no less dangerous for it.", [u](Entity& e) {
                                      auto& w = static_cast<Weapon&>(e);
                                      e.itemType = "Unarmed";
                                      w.soundTypeName = "powerFist";
                                      w.minimumDamage = u.minDamage;
                                      w.maximumDamage = u.maxDamage;
                                      const char* anim[] = {"One", "Two"};
                                      // The two modes differ in their animation and label alone;
                                      // skill, range, cost and sounds are the same. The entries of
                                      // anim are string literals, so what is copied from them does
                                      // not depend on this array.
                                      for (int32_t i = 0; i < 2; ++i) {
                                          WeaponMode& m = w.modes[i];
                                          m.enable = 1;
                                          m.displayName = i == 0 ? "Swing" : "Thrust";
                                          m.weaponSkill = "unarmed";
                                          m.animationName = anim[i];
                                          m.rangeClass = "Hand2Hand";
                                          m.maximumRange = 1.5f;
                                          m.spread = "None";
                                          m.actionCost = u.cost;
                                          m.impactSoundFx = u.impactSound;
                                          m.impactFx = bluntHit;
                                      }
                                  }));
        std::vector<Def> rest = otherDefs();
        // Ammunition first: loaded weapons take their magazines from it.
        for (Def& d : rest)
            if (d.row.className == "Ammo") a.list.push_back(d);
        // The second group, since fillWeapon loads the magazines from the ammunition files listed
        // just above.
        for (const WeaponRow& w : weapons())
            a.list.push_back(item(std::string("entities/weapons/") + w.file, "Weapon", w.key, w.name, w.description,
                                  [w](Entity& e) { fillWeapon(e, w); }));
        for (Def& d : rest)
            if (d.row.className != "Ammo") a.list.push_back(d);
        // Containers take ammunition, chems, weapons and items, so objects follow all of those.
        for (Def& d : objectDefs()) a.list.push_back(d);
        // Last, because characters draw on weapons, armour, ammunition, chems, items, keys and
        // traps. Their words go to the characters' text table, unlike those of the groups before.
        for (const CharacterRow& c : characters())
            a.list.push_back({{std::string("entities/") + c.file, "Actor", c.key, c.name, c.story,
                               TextTable::characters},
                              [c](Entity& e) { fillCharacter(e, c); }});
        return a;
    }();
    return all;
}

// ------------------------------------------------------------ the job

}  // namespace

// Remembers the global World, the clock and a copy of the game data, which the constructor then
// replaces and the destructor puts back. A caller that has a World of its own gets it back
// unchanged in these three respects.
OwnWorld::OwnWorld() : old_(theWorld), oldClock_(World::wallClockSeconds), oldData_(new GameData(gameData)) {
    // A fixed time in place of the real one, so that nothing taken from this clock can make the
    // files differ from one run to the next.
    World::wallClockSeconds = [] { return uint64_t(1000000); };
    const std::string races = tables::raceTableText(), ai = tables::aiTableText();
    Dictionary raceTable, aiTable;
    raceTable.parse(races.data(), uint32_t(races.size()), "races.txt");
    aiTable.parse(ai.data(), uint32_t(ai.size()), "aitable.txt");
    // The tables come from the text that this tool itself makes, not from files on disk, so the
    // characters are built by the same race rules that the set ships. initForRace depends on this
    // having been done.
    gameData.readRaceTable(raceTable);
    gameData.readAITable(aiTable);
    world_ = new World();
    // Set before the World is cleared and before entities are made, since the code here looks up
    // handles through this global and not through world_.
    theWorld = world_;
    world_->clear();
    // No map is loaded into this World, so the flag is raised by hand.
    world_->map.mapReady = 1;
}

OwnWorld::~OwnWorld() {
    // Destroying entities may go through the global, so it must point to the World being taken
    // down, even if something changed it meanwhile.
    theWorld = world_;
    // Index 0 is passed over and empty slots are skipped. The size is read again on each turn, so
    // the loop also covers slots added while entities are being destroyed.
    for (size_t i = 1; i < world_->entityTable.size(); ++i)
        if (Entity* e = world_->entityTable[i].entity) e->destroy();
    // Deletes the entities marked above while their World still exists. Teardown and delete come
    // after it, and the former World and game data return last. As OwnWorld is a local of
    // writeFiles, this also happens when a run ends by an exception.
    world_->flushDeletes();
    world_->teardown();
    delete world_;
    theWorld = old_;
    World::wallClockSeconds = oldClock_;
    gameData = *oldData_;
}

namespace {

// Gives the bytes of an entity as its file would hold them. The entity stays in the World and is
// not changed by this code.
std::string imageOf(EntityHandle h, const std::string& file) {
    RefPtr<StringFile> out(new StringFile);
    bool ok = false;
    {
        // The stream lives in this inner block only, so it is closed before the bytes are read
        // from out. The result is kept in ok because the stream is gone by the time it is tested.
        BOStream stream(out.get());
        ok = EntityRegistry::saveEntityFile(stream, h) && !stream.fail();
    }
    if (!ok) fail("the entity does not write: " + file);
    // Copied with its length, because an image may contain zero bytes.
    return std::string(out->str().data(), out->str().length());
}

// The reverse of imageOf: makes a new entity in the current World from an image. It gives back a
// handle that can be followed, or throws; the file name serves the message and the entity's
// entPath.
EntityHandle fromImage(const std::string& bytes, const std::string& file) {
    // A String made from bytes stops at the first zero: the file is written.
    auto* image = new StringFile;
    image->write(bytes.data(), int32_t(bytes.size()));
    // Writing leaves the position at the end, so without going back to the start the stream would
    // find nothing to read.
    image->seek(0);
    // The stream adopts the image, which is why nothing here releases it.
    BIStream in(image, Stream::Attach::adopt);
    EntityHandle h = EntityRegistry::createFromStream(in);
    Entity* e = theWorld->entityFromHandle(h);
    if (!e || h.isNull()) fail("the written entity does not read back: " + file);
    // Set by hand because the entity was read from memory. writeFiles gives the first entity the
    // same path, so the images being compared start from equal paths.
    e->entPath = String(file.c_str());
    return h;
}

// Connects writeFiles to a job: finished bytes go to the job's output, and the job learns the name
// of each file before work on it starts, so it knows which one was in hand if an exception comes.
void writeAll(JobContext& c) {
    writeFiles([&c](const std::string& file, const std::string& bytes) { c.bytes(file, bytes); },
               [&c](const std::string& file) { c.setCurrentFile(file); });
}

}  // namespace

// ------------------------------------------------------------ the answers

void writeFiles(const std::function<void(const std::string&, const std::string&)>& write,
                const std::function<void(const std::string&)>& starting) {
    // Declared first so that it is destroyed last, after the other locals, whether the run ends
    // normally or by an exception.
    OwnWorld world;
    writtenFiles().clear();
    for (const Def& d : allDefs().list) {
        // The callback may be empty, in which case no names are announced. The write callback is
        // not tested and has to be given.
        if (starting) starting(d.row.file);
        if (!FileManager::isDataName(String(d.row.file.c_str()))) fail("not a data name: " + d.row.file);
        // The class is chosen by the text in the row, so it must be spelled as the registry knows
        // it, including "Scenary"; an unknown name ends the run on the next line.
        Entity* e = entityRegistry().create(String(d.row.className.c_str()), true);
        if (!e) fail("the registry makes no " + d.row.className);
        // The entity carries the key and not the English name. textKeys gives the words under
        // "name_" and "desc_" plus this key, so the two must use the same one.
        e->displayName = String(d.row.key.c_str());
        e->entPath = String(d.row.file.c_str());
        // Runs after the common fields are set, so a fill may replace them. It may also load
        // earlier files into the World, where they stay until the run ends.
        d.fill(*e);
        // The file holds the image as it reads back, so that the set's
        // file written again is the file.
        const std::string first = imageOf(e->selfHandle, d.row.file);
        // The first image may differ from this one without harm, since reading can settle values
        // the fill left open. What has to hold is that a further reading changes nothing, which
        // the third image tests.
        const std::string second = imageOf(fromImage(first, d.row.file), d.row.file);
        const std::string third = imageOf(fromImage(second, d.row.file), d.row.file);
        if (second != third) fail("the entity does not write again as it reads: " + d.row.file);
        // Stored only after the check, so later characters and containers take their items from
        // images that are known to read back unchanged.
        writtenFiles()[d.row.file] = second;
        write(d.row.file, second);
    }
    // Frees the images, which serve no purpose once the last file is written.
    writtenFiles().clear();
}

// The rows in the order of writing, without the fills. It can be called before or without a run,
// as no entity is made; the list is built once and the same reference is given each time.
const std::vector<FileRow>& files() {
    static const std::vector<FileRow> rows = [] {
        std::vector<FileRow> out;
        for (const Def& d : allDefs().list) out.push_back(d.row);
        return out;
    }();
    return rows;
}

// Gives the words that entity files need in one text table. For the items and characters it walks
// the rows of files(); for ammunition it goes by calibre. A table of another name gives an empty
// map and no error.
std::map<std::string, std::string> textKeys(const std::string& table) {
    std::map<std::string, std::string> out;
    if (table == "game/items.txt" || table == "game/characters.txt") {
        const TextTable want = table == "game/items.txt" ? TextTable::items : TextTable::characters;
        for (const FileRow& r : files()) {
            // A breakable is named as a combat's target, which the
            // character table names.
            const bool target = r.className == "Breakable" && want == TextTable::characters;
            // Skips rows of the other table and keys already present, so the first row of a key
            // wins. The weapon lights all have the key "weaponLight" and yield one entry. A
            // breakable passes for both tables: by its own table for the items, as a target for
            // the characters.
            if ((r.table != want && !target) || out.count("name_" + r.key)) continue;
            out["name_" + r.key] = r.name;
            out["desc_" + r.key] = r.description;
        }
    } else if (table == "game/ammo.txt") {
        // Rows of the same calibre write the same entry, so 9mm gives a single "name_9mm" with the
        // text "9mm" although two kinds of rounds use it.
        for (const AmmoRow& a : ammunition()) out[std::string("name_") + a.calibre] = a.calibre;
    }
    return out;
}

// The names behind the ambient entities. Each becomes part of two file names and a text key, so it
// has to be fit for all three.
std::vector<std::string> ambientSounds() { return {"ambientWind", "ambientMachine"}; }

// Gathers from the tables the sound names that the entities refer to, so that a new weapon, door
// or container is covered without a second list to keep up.
SoundData soundData() {
    SoundData d;
    // A set, because many rows share a sound: "bulletHit" stands in several weapons and ammunition
    // rows but is listed once. It also makes the order alphabetical and independent of the order
    // of the tables.
    std::set<std::string> impacts;
    for (const WeaponRow& w : weapons()) {
        std::vector<std::string> modes;
        for (const ModeRow& m : w.modes) {
            modes.push_back(m.animation);
            impacts.insert(m.impactSound);
        }
        // One entry for each weapon, not for each sound type: the two grenades both have "throw"
        // and give two equal entries. The modes keep the order of the row.
        d.weaponModes.emplace_back(w.soundType, modes);
        // Weapons without a magazine are never reloaded and so add nothing here. The pistol,
        // machine pistol, rifle, belt gun and rocket launcher do.
        if (w.capacity > 0) d.reloadingTypes.push_back(w.soundType);
    }
    // Unarmed attacks cry with the body's voice: their modes name no sound.
    for (const UnarmedRow& u : unarmed()) impacts.insert(u.impactSound);
    for (const AmmoRow& a : ammunition()) impacts.insert(a.impactSound);
    d.impactSounds.assign(impacts.begin(), impacts.end());
    // The wooden and the swing door share "woodenDoor", which is listed once. The search keeps the
    // order of the table, where a set would sort it.
    for (const DoorRow& r : doors())
        if (std::find(d.doorTypes.begin(), d.doorTypes.end(), r.sound) == d.doorTypes.end()) d.doorTypes.push_back(r.sound);
    // No test for repeats here: the three containers have three different sounds, and a new row
    // reusing one would list it twice.
    for (const ContainerRow& r : containers()) d.containerTypes.push_back(r.sound);
    return d;
}

// The light files named by the weapon light table, each once and in alphabetical order, which is
// also the order in which otherDefs lists them. Empty names mean no light and are left out; a null
// would not be, as the first character is read.
std::vector<std::string> weaponLightFiles() {
    std::set<std::string> files;
    for (const WeaponLightFX::Row& r : WeaponLightFX::rows)
        for (const char* f : {r.muzzle, r.projectile, r.impact})
            if (*f) files.insert(f);
    return std::vector<std::string>(files.begin(), files.end());
}

}  // namespace demo_data::entities

namespace demo_data {

// Adds one job for the whole family and runs nothing yet. The files have to stay together in one
// job, since characters and containers are built from images that the same run has written.
void entityJobs(std::vector<Job>& jobs) { jobs.push_back({"entities", entities::writeAll}); }

}  // namespace demo_data
