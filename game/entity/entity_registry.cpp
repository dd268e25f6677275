/*
 * Maps class names to descriptors and uses them to make entities and to read and write their
 * records. Registration order fixes each class's index, which writeEntityRef stores. readEntityRef
 * takes the stored number as a place in classNames and looks that name up again, so a file's table
 * may be ordered differently from the registry. classNames must therefore be filled before records
 * are read.
 */
#include "game/entity/entity_registry.h"

#include "game/entity/usable/overlay.h"
#include "game/world/world.h"
#include "morvane/file/binary_stream.h"

namespace {

// The descriptor of a class that is not built yet: its place, name and
// flags hold, and it makes nothing.
class PendingClassType : public Entity::ClassType {
public:
    // Keeps the pointer, not a copy, so the name must outlive the descriptor; the ones below pass
    // string literals.
    PendingClassType(const char* name, int32_t flags) : name_(name), flags_(flags) {}
    Entity* create(bool) override { return nullptr; }
    String name() const override { return String(name_); }
    int32_t flags() const override { return flags_; }

private:
    const char* name_;
    int32_t flags_;
};

}  // namespace

void registerEntityClasses(EntityRegistry& registry) {
    // The order is the class-name table of every World file: append only.
    static PendingClassType baseAI("BaseAI", 6), controller("Controller", 6), physics("Physics", 0),
        sentryAI("SentryAI", 6), actor("Actor", 1), ambient("Ambient", 1), breakable("Breakable", 1),
        combatFX("CombatFX", 0), light("Light", 1), radiation("Radiation", 1), scenary("Scenary", 1),
        sneak("Sneak", 2), spawnPoint("SpawnPoint", 1), unusable("Unusable", 0), wayPoint("WayPoint", 1),
        alarm("Alarm", 1), container("Container", 1), door("Door", 1), inventory("Inventory", 2),
        rotatingDoor("RotatingDoor", 1), switchClass("Switch", 1), usable("Usable", 0), ammo("Ammo", 1),
        armour("Armour", 1), book("Book", 1), collectable("Collectable", 0), consumable("Consumable", 1),
        geiger("Geiger", 1), genericItem("GenericItem", 1), lorecube("Lorecube", 1), keys("Keys", 1),
        lockpick("Lockpick", 1), skillConsumable("SkillConsumable", 1), trap("Trap", 1),
        trapTrigger("TrapTrigger", 1), vehicleWeapon("VehicleWeapon", 1), weapon("Weapon", 1),
        linkHack("LinkHack", 0);
    // This array sets the indices, not the declarations above: baseAI is 0, Overlay 9 and linkHack
    // 39. The descriptors are static because the registry keeps only their addresses.
    Entity::ClassType* const order[] = {
        &baseAI,     &controller,      &physics,     &sentryAI,      &actor,         &ambient,
        &breakable,  &combatFX,        &light,       &Overlay::classType, &radiation, &scenary,
        &sneak,      &spawnPoint,      &unusable,    &wayPoint,      &alarm,         &container,
        &door,       &inventory,       &rotatingDoor, &switchClass,  &usable,        &ammo,
        &armour,     &book,            &collectable, &consumable,    &geiger,        &genericItem,
        &lorecube,   &keys,            &lockpick,    &skillConsumable, &trap,        &trapTrigger,
        &vehicleWeapon, &weapon,       &Entity::classType, &linkHack,
    };
    for (Entity::ClassType* type : order) registry.registerClassType(type);
}

EntityRegistry& entityRegistry() {
    static EntityRegistry registry = [] {
        EntityRegistry r;
        registerEntityClasses(r);
        return r;
    }();
    return registry;
}

// The count is one more than the new index: the first class gets index 0 and the answer 1.
int32_t EntityRegistry::registerClassType(Entity::ClassType* type) {
    classTypes.push_back(type);
    return int32_t(classTypes.size());
}

void EntityRegistry::refreshNames() {
    classNames.resize(classTypes.size());
    for (size_t i = 0; i < classTypes.size(); ++i) classNames[i] = classTypes[i]->name();
}

// The map is built once, so a class registered after the first lookup is not found by name. If two
// classes share a name, emplace keeps the first.
int32_t EntityRegistry::findTypeIndex(const String& name) {
    if (!namesBuilt_) {
        namesBuilt_ = true;
        for (size_t i = 0; i < classTypes.size(); ++i) nameToIndex.emplace(classTypes[i]->name(), int32_t(i));
    }
    auto found = nameToIndex.find(name);
    return found == nameToIndex.end() ? -1 : found->second;
}

Entity* EntityRegistry::create(const String& className, bool addToWorld) {
    const int32_t index = findTypeIndex(className);
    return index < 0 ? nullptr : classTypes[size_t(index)]->create(addToWorld);
}

bool EntityRegistry::readEntityRef(BIStream& in, Entity*& entity, int32_t slot) {
    entity = nullptr;
    uint16_t n = 0;
    in >> n;
    if (in.fail()) return false;
    if (n == 0xFFFF) return true;
    // The slot must fit the 16 bits it is stored in below. When this or a later check fails before
    // the record is read, the stream stands just after the class index.
    if (n >= classNames.size() || slot < 0 || slot > 0xFFFF) return false;
    const int32_t index = findTypeIndex(classNames[n]);
    if (index < 0) return false;
    Entity* e = classTypes[size_t(index)]->create(false);
    if (!e) return false;
    e->tileIndex = uint16_t(slot);
    // Reset must come before the read, or it would wipe what the record brings: Alarm::reset, for
    // one, clears activated, which is a streamed field.
    e->reset();
    e->id = MapObjectCore::newId();
    if (EntityStream::readBinary(*e, in, false)) {
        entity = e;
        return true;
    }
    // The entity was never in the table: it leaves the map and the name map
    // and goes, and the slot stays as it was.
    if (theWorld) {
        theWorld->map.removeEntity(e);
        theWorld->eraseName(e->tagName, e->selfHandle);
    }
    // Deleted last, since the name map entry is erased through the entity's own tagName and
    // selfHandle.
    delete e;
    return false;
}

bool EntityRegistry::writeEntityRef(BOStream& out, EntityHandle handle) {
    Entity* e = handle.getEntity();
    if (!e || handle.isNull()) {
        out << uint16_t(0xFFFF);
        return !out.fail();
    }
    // Looked up before anything is written, so an unregistered class leaves the stream untouched.
    const int32_t index = findTypeIndex(e->getClassType().name());
    if (index < 0) return false;
    out << uint16_t(index);
    if (out.fail()) return false;
    return EntityStream::writeBinary(*e, out, false);
}
