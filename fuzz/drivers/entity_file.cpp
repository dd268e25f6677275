// Entity files and embedded entity images: the "<entity>" header, the class
// name and the record, whose owned links hold further images (nested as deep
// as the bytes say) or, in version-1 files, nested records. The bytes are
// read as an image in memory (EntityRegistry::createFromStream), applied as
// an entity file over a live entity (Entity::loadOverride) and loaded by path
// twice from a kept file image. Whatever the bytes: a failed load leaves the
// World's live entities exactly as they were, a success that saves again
// reads back to the same bytes, two loads from a kept image make equal
// entities, and nothing leaks.
#include <limits>
#include <set>

#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/memory_device.h"
#include "model/entity/entity_registry.h"
#include "model/entity/link_hack.h"
#include "model/entity/usable/collectable.h"
#include "model/entity/usable/alarm.h"
#include "model/entity/usable/ambient.h"
#include "model/entity/usable/ammo.h"
#include "model/entity/usable/armour.h"
#include "model/entity/usable/book.h"
#include "model/entity/usable/breakable.h"
#include "model/entity/usable/combat_fx.h"
#include "model/entity/usable/consumable.h"
#include "model/entity/usable/container.h"
#include "model/entity/usable/door.h"
#include "model/entity/usable/geiger.h"
#include "model/entity/usable/generic_item.h"
#include "model/entity/usable/inventory.h"
#include "model/entity/usable/light.h"
#include "model/entity/usable/lockpick.h"
#include "model/entity/usable/lorecube.h"
#include "model/entity/usable/overlay.h"
#include "model/entity/usable/sneak.h"
#include "model/entity/usable/spawn_point.h"
#include "model/entity/usable/switch.h"
#include "model/entity/usable/trap.h"
#include "model/entity/usable/unusable.h"
#include "model/entity/usable/vehicle_weapon.h"
#include "model/entity/usable/waypoint.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "tools/demo_data/entities.h"

namespace fuzz_entity_file {

namespace {

const char overridePath[] = "entities/fuzz.ent";

// A World with a map and a few entities for links to name.
class Scene {
public:
    Scene() : old_(theWorld) {
        theWorld = &world;
        world.map.create(MapBox{-256, 0, -256, 512, 256, 512});
        for (int i = 0; i < 3; ++i) Entity::constructInWorld();
    }
    ~Scene() { theWorld = old_; }

    World world;

private:
    World* old_;
};

// The live entities of the table.
std::set<Entity*> liveEntities(World& world) {
    std::set<Entity*> live;
    for (const World::EntitySlot& s : world.entityTable)
        if (s.entity && s.entity != world.nullEntity && !s.entity->deleted) live.insert(s.entity);
    return live;
}

Entity* liveEntity(EntityHandle h) {
    if (h.index == 0) return nullptr;
    Entity* e = h.getEntity();
    return h.index == 0 || e->deleted ? nullptr : e;
}

EntityHandle load(const uint8_t* data, size_t size) {
    auto* file = new RamFile;
    file->open(data, int32_t(size));
    BIStream in(file, Stream::Attach::adopt);
    return EntityRegistry::createFromStream(in);
}

// The file of the entity, or "" when it cannot be saved (a plain Entity
// anywhere inside, or images nested too deep).
std::string saved(EntityHandle h) {
    auto* file = new StringFile;
    bool ok;
    {
        BOStream out(file);
        QuietWarnings quiet;
        ok = EntityRegistry::saveEntityFile(out, h);
    }
    std::string bytes = ok ? contents(file) : std::string();
    file->release();
    return bytes;
}

void checkFlags() {
    FUZZ_CHECK(!EntityStream::worldLoading);
    FUZZ_CHECK(!EntityRegistry::readingVersion1);
    FUZZ_CHECK(!Entity::duplicating);
    FUZZ_CHECK(EntityRegistry::imageDepth() == 0);
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    QuietWarnings quiet;
    Scene scene;
    const std::set<Entity*> before = liveEntities(scene.world);
    const EntityHandle h = load(data, size);
    checkFlags();
    Entity* e = liveEntity(h);
    if (!e) {
        FUZZ_CHECK(liveEntities(scene.world) == before);
    } else {
        const std::string first = saved(h);
        if (!first.empty()) {
            const EntityHandle again = load(reinterpret_cast<const uint8_t*>(first.data()), first.size());
            FUZZ_CHECK(liveEntity(again) != nullptr);
            FUZZ_CHECK(saved(again) == first);
            liveEntity(again)->destroy();
        }
        e->destroy();
        checkFlags();
        FUZZ_CHECK(liveEntities(scene.world) == before);
    }

    // The same bytes as the file of a live entity.
    MemoryFileDevice* files = new MemoryFileDevice;
    files->add(String(overridePath), data, size);
    {
        MountedFiles mounted(files);
        Overlay* target = Overlay::create();
        FUZZ_CHECK(target != nullptr);
        target->entPath = overridePath;
        target->loadOverride();
        checkFlags();
        FUZZ_CHECK(target->entPath == overridePath);
        target->destroy();
        // Over an inventory that holds a stack: its override read merges
        // what the bytes list into the stack or adds it anew.
        Inventory* holder = Inventory::create();
        FUZZ_CHECK(holder != nullptr);
        Collectable* held = Collectable::create();
        EntityHandle stack;
        holder->add(held->selfHandle, stack, 1);
        holder->entPath = overridePath;
        holder->loadOverride();
        checkFlags();
        for (EntityHandle item : holder->contents()) FUZZ_CHECK(liveEntity(item) && liveEntity(item)->quantity() >= 1);
        holder->destroy();
        FUZZ_CHECK(liveEntities(scene.world) == before);
        // Loaded by path twice while the image is kept: the second entity
        // starts at its fields from what the first read parsed, and must be
        // the first's equal.
        {
            EntityRegistry::FileImageScope kept;
            const EntityHandle a = EntityRegistry::loadEntityFile(String(overridePath));
            const EntityHandle b = EntityRegistry::loadEntityFile(String(overridePath));
            checkFlags();
            FUZZ_CHECK((liveEntity(a) != nullptr) == (liveEntity(b) != nullptr));
            if (liveEntity(a) && liveEntity(b)) FUZZ_CHECK(saved(a) == saved(b));
            for (EntityHandle h : {a, b})
                if (Entity* made = liveEntity(h)) made->destroy();
        }
        checkFlags();
        FUZZ_CHECK(liveEntities(scene.world) == before);
    }
    files->release();
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    Scene scene;
    // Overlays owning overlays: images inside images.
    Overlay* top = Overlay::create();
    top->displayName = "Top";
    Overlay* middle = Overlay::create();
    Overlay* bottom = Overlay::create();
    bottom->tagName = "deep";
    middle->trap = bottom->selfHandle;
    top->trap = middle->selfHandle;
    seeds.push_back(saved(top->selfHandle));
    // A version-1 file: the owned overlay as a nested record.
    {
        ScopedFlag v1(EntityRegistry::readingVersion1, true);
        std::string old = saved(top->selfHandle);
        old[9] = '1';
        seeds.push_back(old);
    }
    // The stream test entity, with its nested record and every field kind.
    auto* hack = static_cast<LinkHack*>(LinkHack::classType.create(true));
    hack->invtest = {StreamChoice{String("Knife"), 1, 2}};
    seeds.push_back(saved(hack->selfHandle));
    // An inventory of three stacks (a plain item, a chem part-way through
    // its stages, a kit) as embedded images; and the chem and kit alone.
    Inventory* inventory = Inventory::create();
    Collectable* rounds = Collectable::create();
    rounds->count = 40;
    rounds->weight = 0.1f;
    Consumable* chem = Consumable::create();
    chem->stages[1].duration = 3;
    chem->stages[1].durationType = "Hours";
    chem->chanceOfAddiction = 20;
    chem->state = 1;
    chem->addicted = true;
    SkillConsumable* kit = SkillConsumable::create();
    kit->itemType = "doctor";
    kit->remainingUses = 2;
    EntityHandle held;
    for (Entity* item : {static_cast<Entity*>(rounds), static_cast<Entity*>(chem), static_cast<Entity*>(kit)})
        inventory->add(item->selfHandle, held, item->quantity());
    for (EntityHandle item : inventory->contents()) seeds.push_back(saved(item));
    seeds.push_back(saved(inventory->selfHandle));
    // Weapons: six modes and an embedded magazine; a vehicle weapon turning;
    // and numbers out of range (the mode index, a negative capacity, radii
    // and multipliers negative, huge or no number).
    for (int variant = 0; variant < 2; ++variant) {
        Weapon* gun = variant ? VehicleWeapon::create() : Weapon::create();
        gun->calibreName = "9mm";
        gun->magazineCapacity = variant ? -5 : 12;
        gun->damageRadius = variant ? std::numeric_limits<float>::quiet_NaN() : 1.5f;
        gun->mode = variant ? 9 : 3;
        for (int i = 0; i < Weapon::maxModes; ++i) {
            WeaponMode& m = gun->modes[i];
            m.enable = 1;
            m.ammoUsage = i - 1;
            m.damageMultiplier = variant ? -1e30f : 1.5f;
            m.maximumRange = variant ? std::numeric_limits<float>::infinity() : 20.0f;
            m.lightFx = "SingleLaser";
            m.impactSoundFx = "rocketExplode";
        }
        Ammo* magazine = Ammo::create();
        magazine->calibreName = "9mm";
        magazine->variant = "AP";
        magazine->count = variant ? -3 : 7;
        gun->magazine = magazine->selfHandle;
        if (auto* turret = dynamic_cast<VehicleWeapon*>(gun)) {
            turret->moveTo(Vec3(4.0f, 0.0f, 9.0f), false, 0.0f, 0.0f, 0);
            turret->targetLoc = 3;
        }
        seeds.push_back(saved(gun->selfHandle));
        seeds.push_back(saved(magazine->selfHandle));
    }
    // Lights: a flickering cone with a colour ramp, and bad numbers.
    for (float radius : {3.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f}) {
        Light* light = Light::create();
        light->radius = radius;
        light->intensity = "az{";
        light->useArc = 1;
        light->arc = -90;
        light->useColour2 = 1;
        light->rate = 5;
        seeds.push_back(saved(light->selfHandle));
    }
    // A combat effect in flight (state, destination and message in its
    // blob) and its projectile sprite.
    CombatFX* effect = CombatFX::create();
    effect->state = CombatFX::ProjectileFlight;
    effect->destination = Vec3(3.0f, 1.0f, 4.0f);
    effect->combatInfo.location = 7;
    effect->combatInfo.hitList = {1, 2, 3};
    seeds.push_back(saved(effect->selfHandle));
    Unusable* flying = Unusable::create();
    flying->mode = Unusable::Flight;
    flying->destination = Vec3(3.0f, 1.0f, 4.0f);
    flying->repeatsLeft = -2;
    flying->collisionCheck = 1;
    seeds.push_back(saved(flying->selfHandle));
    // Traps of every kind armed and timed, with ranges, radii, delays and
    // difficulties huge, negative or no number; a sneak link; a waypoint
    // with the older successor key only; a spawn point; an ambient sound;
    // a breakable and a radiation area with bad numbers.
    const float odd[] = {0.3f, -4.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f};
    const char* const kinds[] = {"Pressure Mine", "Proximity Mine", "Timer Mine",
                                 "Trigger Mine",  "Item Trap",      "Deadboy"};
    for (int i = 0; i < 6; ++i) {
        Trap* trap = Trap::create();
        trap->itemType = kinds[i];
        trap->activated = trap->hidden = uint8_t(i & 1);
        trap->proximityRange = odd[i % 4];
        trap->radius = odd[(i + 1) % 4];
        trap->detonationTime = i == 2 ? INT64_MAX : -1;
        trap->frequencyValue = odd[(i + 2) % 4];
        trap->difficulty = i == 3 ? INT32_MIN : i * 10;
        trap->skillRoll = i == 4 ? INT32_MAX : 5;
        trap->criticalChance = i == 5 ? INT32_MAX : 3;
        trap->minDamage = -7;
        trap->maxDamage = INT32_MAX;
        trap->count = 3;
        seeds.push_back(saved(trap->selfHandle));
    }
    seeds.push_back(saved(Sneak::create()->selfHandle));
    WayPoint* waypoint = WayPoint::create();
    waypoint->index = 4;
    waypoint->tagName = "ab";
    waypoint->action = "Open Door";
    waypoint->pauseTime = odd[2];
    seeds.push_back(saved(waypoint->selfHandle));
    SpawnPoint* spawn = SpawnPoint::create();
    spawn->type = "Critter";
    seeds.push_back(saved(spawn->selfHandle));
    Ambient* ambient = Ambient::create();
    ambient->soundFile = "../sounds/wind.wav";
    ambient->minRadius = odd[1];
    ambient->maxRadius = odd[3];
    seeds.push_back(saved(ambient->selfHandle));
    Breakable* crate = Breakable::create();
    crate->condition.hitPoints = -3;
    crate->radius = odd[2];
    crate->maxDamage = INT32_MAX;
    seeds.push_back(saved(crate->selfHandle));
    Radiation* area = Radiation::create();
    area->radius = odd[3];
    area->level = odd[2];
    seeds.push_back(saved(area->selfHandle));
    // Switches, alarms and doors: a switch on, an alarm raised and one
    // broken, doors locked and open with times and difficulties at the
    // ends of their range and a sound type outside the data, a rotating
    // door open outwards.
    Switch* lever = Switch::create();
    lever->tagName = "gate";
    lever->on = 1;
    seeds.push_back(saved(lever->selfHandle));
    for (int i = 0; i < 2; ++i) {
        Alarm* alarm = Alarm::create();
        alarm->playerIndex = i ? -1 : 2;
        alarm->activated = uint8_t(1 - i);
        alarm->broken = uint8_t(i);
        seeds.push_back(saved(alarm->selfHandle));
    }
    for (int i = 0; i < 3; ++i) {
        Door* door = i == 2 ? RotatingDoor::create() : Door::create();
        door->tagName = "gate";
        door->isOpenFlag = door->openOutwards = uint8_t(i != 0);
        door->isLockedFlag = door->autoClose = door->canBreak = 1;
        door->timeOpen = i ? INT32_MAX : -5;
        door->chanceToUnlock = i ? INT32_MIN : 40;
        door->soundType = i == 1 ? "../x" : "powerDoor";
        door->animationRotation = int8_t(i);
        seeds.push_back(saved(door->selfHandle));
    }
    // A locked container holding a book and a key as embedded images, with
    // a sound type that leaves the data folders and a negative limit and
    // difficulty; and the plain items, the counter and the disk alone.
    Container* chest = Container::create();
    chest->maximumWeight = -40;
    chest->chanceToUnlock = INT32_MIN;
    chest->isLockedFlag = chest->isOpenFlag = 1;
    chest->soundType = "../x";
    chest->tagName = "chest";
    Book* book = Book::create();
    book->skillEffected = "lockpick";
    book->count = 3;
    book->weight = -2.0f;
    Keys* chestKey = Keys::create();
    chestKey->tagName = "chest";
    for (Entity* item : {static_cast<Entity*>(book), static_cast<Entity*>(chestKey)})
        chest->add(item->selfHandle, held, item->quantity(), true);
    seeds.push_back(saved(chest->selfHandle));
    Armour* armour = Armour::create();
    armour->itemType = "Skarn";
    Lockpick* pick = Lockpick::create();
    pick->electronic = true;
    Geiger* counter = Geiger::create();
    counter->on = true;
    Lorecube* disk = Lorecube::create();
    disk->textLabel = "vault";
    for (Entity* item : {static_cast<Entity*>(armour), static_cast<Entity*>(pick), static_cast<Entity*>(counter),
                         static_cast<Entity*>(disk), static_cast<Entity*>(GenericItem::create())})
        seeds.push_back(saved(item->selfHandle));

    // Damaged class names and headers.
    std::string unknown = seeds[0];
    unknown[15] = 'X';
    seeds.push_back(unknown);
    std::string v3 = seeds[0];
    v3[9] = '3';
    seeds.push_back(v3);
    // Files of the demo data set: its pistol (with its magazine), a door
    // and a squad member carrying armour, weapons and a pack.
    demo_data::entities::writeFiles([&seeds](const std::string& file, const std::string& bytes) {
        if (file == "entities/weapons/Pistol.ent" || file == "entities/doors/MetalDoor.ent" ||
            file == "entities/characters/demo/zem_04_Medic.ent")
            seeds.push_back(bytes);
    });
    return seeds;
}

}  // namespace fuzz_entity_file
