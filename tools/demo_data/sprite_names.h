#pragma once
// The sprite files of the demo data set and what each one shows: the one
// list the art families draw from and the entity tables name their sprites
// by, so an entity never names a sprite the set does not have.
//
// Weapon art: the bodies carry, for each weapon "Item Type" below, the
// holding and walking sequences and one attack per "Animation Name" listed.
// A weapon entity of the set must use one of these types and, in each of its
// enabled modes, one of its type's animation names; the sequence tour checks
// it against the files.
#include <string>
#include <vector>

namespace demo_data::sprite_names {

// A body: the sprite file and the words CharacterSprite::fileName takes to
// it (race, sex and armour item type; "None" for no armour).
struct Body {
    const char* file;
    const char* race;
    const char* sex;
    const char* armour;
};

inline const std::vector<Body>& bodies() {
    static const std::vector<Body> list = {
        {"sprites/characters/TribalMale.spr", "Tribal", "Male", "None"},
        {"sprites/characters/TribalFemale.spr", "Tribal", "Female", "None"},
        {"sprites/characters/RaiderMale.spr", "Raider", "Male", "None"},
        {"sprites/characters/RaiderFemale.spr", "Raider", "Female", "None"},
        {"sprites/characters/LeatherMale.spr", "ZEM", "Male", "Leather"},
        {"sprites/characters/LeatherFemale.spr", "ZEM", "Female", "Leather"},
        {"sprites/characters/MetalMale.spr", "ZEM", "Male", "Metal"},
        {"sprites/characters/MetalFemale.spr", "ZEM", "Female", "Metal"},
        {"sprites/characters/Power.spr", "ZEM", "Male", "Power"},
        {"sprites/characters/Skarn.spr", "Skarn", "Male", "None"},
        {"sprites/characters/SkarnArmour.spr", "Skarn", "Male", "Skarn"},
        {"sprites/critters/GiantRat.spr", "Rat", "Thing", "None"},
    };
    return list;
}

// A weapon "Item Type" the bodies have art for and its animation names.
// "None" is what grenades carry; "Unarmed" the punches, kicks and bites.
struct WeaponArt {
    const char* itemType;
    std::vector<const char*> animations;
};

inline const std::vector<WeaponArt>& weaponArt() {
    static const std::vector<WeaponArt> list = {
        {"None", {"Throw"}},
        {"Unarmed", {"One", "Two"}},
        {"Pistol", {"Single"}},
        {"SMG", {"Single", "Burst"}},
        {"Rifle", {"Single", "Burst"}},
        {"Heavy", {"Single", "Burst"}},
        {"Rocket", {"Single"}},
        {"Knife", {"Slash", "Thrust", "Throw"}},
        {"Club", {"Swing"}},
        {"Spear", {"Thrust", "Throw"}},
    };
    return list;
}

// Items: one layer, "default" lying on the map, "guibig" and "guismall".
// The weapons by the names of the set's weapons.
inline constexpr const char* pistol = "sprites/items/pistol.spr";
inline constexpr const char* smg = "sprites/items/smg.spr";
inline constexpr const char* rifle = "sprites/items/rifle.spr";
inline constexpr const char* heavyGun = "sprites/items/heavy_gun.spr";
inline constexpr const char* knife = "sprites/items/knife.spr";
inline constexpr const char* club = "sprites/items/club.spr";
inline constexpr const char* spear = "sprites/items/spear.spr";
inline constexpr const char* fragGrenade = "sprites/items/frag_grenade.spr";
inline constexpr const char* fireGrenade = "sprites/items/fire_grenade.spr";
inline constexpr const char* rocketLauncher = "sprites/items/rocket_launcher.spr";
// Ammunition boxes by calibre family, armour, chems, kits and the rest.
inline constexpr const char* ammoSmall = "sprites/items/ammo_small.spr";    // pistol and SMG rounds
inline constexpr const char* ammoRifle = "sprites/items/ammo_rifle.spr";    // rifle rounds
inline constexpr const char* ammoHeavy = "sprites/items/ammo_heavy.spr";    // belts for the heavy gun
inline constexpr const char* ammoRocket = "sprites/items/ammo_rocket.spr";  // rockets
inline constexpr const char* ammoCell = "sprites/items/ammo_cell.spr";      // energy cells
inline constexpr const char* armourLeather = "sprites/items/armour_leather.spr";
inline constexpr const char* armourMetal = "sprites/items/armour_metal.spr";
inline constexpr const char* armourPower = "sprites/items/armour_power.spr";
inline constexpr const char* armourSkarn = "sprites/items/armour_skarn.spr";
inline constexpr const char* chemStim = "sprites/items/chem_stim.spr";
inline constexpr const char* chemPills = "sprites/items/chem_pills.spr";
inline constexpr const char* chemInjector = "sprites/items/chem_injector.spr";
inline constexpr const char* kitMedical = "sprites/items/kit_medical.spr";
inline constexpr const char* kitRepair = "sprites/items/kit_repair.spr";
inline constexpr const char* lockPick = "sprites/items/lockpick.spr";
inline constexpr const char* lockPickElectronic = "sprites/items/lockpick_electronic.spr";
inline constexpr const char* key = "sprites/items/key.spr";
inline constexpr const char* book = "sprites/items/book.spr";
inline constexpr const char* geiger = "sprites/items/geiger.spr";
inline constexpr const char* lorecube = "sprites/items/lorecube.spr";
inline constexpr const char* mine = "sprites/items/mine.spr";
inline constexpr const char* timedCharge = "sprites/items/timed_charge.spr";
inline constexpr const char* trapTrigger = "sprites/items/trap_trigger.spr";
inline constexpr const char* junk = "sprites/items/junk.spr";

// Projectiles: "default", every step valued (the distance flown per step).
inline constexpr const char* tracer = "sprites/projectiles/tracer.spr";
inline constexpr const char* thrownKnife = "sprites/projectiles/knife.spr";
inline constexpr const char* thrownSpear = "sprites/projectiles/spear.spr";
inline constexpr const char* grenadeShell = "sprites/projectiles/grenade.spr";
inline constexpr const char* rocket = "sprites/projectiles/rocket.spr";
inline constexpr const char* laserBolt = "sprites/projectiles/laser.spr";
inline constexpr const char* plasmaBolt = "sprites/projectiles/plasma.spr";
inline constexpr const char* electricBolt = "sprites/projectiles/electric.spr";
inline constexpr const char* guassBolt = "sprites/projectiles/guass.spr";
inline constexpr const char* flame = "sprites/projectiles/flame.spr";

// Muzzle flashes ("default").
inline constexpr const char* muzzleSmall = "sprites/muzzle/small.spr";
inline constexpr const char* muzzleLarge = "sprites/muzzle/large.spr";
inline constexpr const char* muzzleBurst = "sprites/muzzle/burst.spr";
inline constexpr const char* muzzleEnergy = "sprites/muzzle/energy.spr";

// Impact effects: "default" (a hit on a body or wall), "floor" (a miss) and
// a few more animations of their own. Explosions carry every sequence a
// projectile of the set has ("default"), since a blast shows the one its
// projectile names.
inline constexpr const char* impactBullet = "sprites/impactfx/bullet.spr";
inline constexpr const char* impactMelee = "sprites/impactfx/melee.spr";
inline constexpr const char* impactEnergy = "sprites/impactfx/energy.spr";
inline constexpr const char* impactPlasma = "sprites/impactfx/plasma.spr";
inline constexpr const char* impactElectric = "sprites/impactfx/electric.spr";
inline constexpr const char* explosionSmall = "sprites/impactfx/explosion_small.spr";
inline constexpr const char* explosionMedium = "sprites/impactfx/explosion_medium.spr";
inline constexpr const char* explosionLarge = "sprites/impactfx/explosion_large.spr";
inline constexpr const char* fire = "sprites/impactfx/fire.spr";
// Corpse marks left on the ground (the blood pool is the engine's own).
inline constexpr const char* scorchMark = "sprites/impactfx/scorch.spr";
inline constexpr const char* goo = "sprites/impactfx/goo.spr";

// Objects. Doors: "Closed" and "Opening", "Opened", "Closing", each also
// + "In" and + "Out" (and "ClosedIn", "ClosedOut"), and "Death".
inline constexpr const char* doorWood = "sprites/objects/door_wood.spr";
inline constexpr const char* doorMetal = "sprites/objects/door_metal.spr";
inline constexpr const char* doorPowered = "sprites/objects/door_powered.spr";
inline constexpr const char* doorRotating = "sprites/objects/door_rotating.spr";
// Containers, switches and alarms: "Closed", "Opening", "Opened", "Closing".
inline constexpr const char* locker = "sprites/objects/locker.spr";
inline constexpr const char* chestMetal = "sprites/objects/chest_metal.spr";
inline constexpr const char* chestWood = "sprites/objects/chest_wood.spr";
inline constexpr const char* wallSwitch = "sprites/objects/switch.spr";
inline constexpr const char* alarm = "sprites/objects/alarm.spr";
// Breakables: "default" and "Death".
inline constexpr const char* breakableCrate = "sprites/objects/crate.spr";
inline constexpr const char* breakableBarrel = "sprites/objects/barrel.spr";
// Scenery ("default"): lamps, a neon sign, a campfire, a plant, a terminal.
inline constexpr const char* lamp = "sprites/objects/lamp.spr";
inline constexpr const char* neon = "sprites/objects/neon.spr";
inline constexpr const char* campfire = "sprites/objects/campfire.spr";
inline constexpr const char* plant = "sprites/objects/plant.spr";
inline constexpr const char* terminal = "sprites/objects/terminal.spr";

// Portraits come from the character table (entities::portraits()).

}  // namespace demo_data::sprite_names
