#pragma once
// EntityRegistry: the class descriptors of every entity class, in one fixed
// order. World files store a table of class names and refer to it from each
// entity record by a 16-bit index, so the order the classes register in is a
// file format: one explicit function registers all forty (C++ does not order
// static initialisers across files), the first time the registry is asked.
//
// The registry makes entities by class name (entity files, embedded entity
// images, the editor) and reads and writes the entity records of the World's
// entity section. A class not built yet keeps its place, name and flags, and
// its descriptor makes nothing, so a file naming it fails that one entity.
#include <cstdint>
#include <map>
#include <vector>

#include "game/entity/entity.h"
#include "morvane/map/map_manager.h"
#include "morvane/string/string.h"

class BIStream;
class BOStream;

class EntityRegistry {
public:
    // The descriptors in registration order; the static descriptors are not owned.
    std::vector<Entity::ClassType*> classTypes;
    // The class-name table of the World file being written or read.
    std::vector<String> classNames;
    // Class name (exact bytes) to registry index; built on the first lookup.
    std::map<String, int32_t, ExactNameLess> nameToIndex;

    // Appends the descriptor; answers the new count (its order number).
    int32_t registerClassType(Entity::ClassType* type);
    // classNames := the registered names, in order.
    void refreshNames();
    // The registry index of the class name, or -1 (names are case-sensitive).
    int32_t findTypeIndex(const String& name);
    // A new entity of the named class, or null for an unknown class or one
    // whose descriptor makes nothing.
    Entity* create(const String& className, bool addToWorld);

    // One slot of the World's entity section. A u16 class index (0xFFFF: no
    // entity, true) names an entry of classNames; the entity is made outside
    // the World's table, given the slot and a new map id, reset and read.
    // The caller owns what `entity` gets. On failure the entity is taken out
    // of the map and the name map and deleted; no slot is touched.
    bool readEntityRef(BIStream& in, Entity*& entity, int32_t slot);
    // FF FF for a null or stale handle (true unless the stream failed);
    // nothing and false for a class the registry lacks; else the class index
    // and the entity's record, answering whether they were written.
    bool writeEntityRef(BOStream& out, EntityHandle handle);

private:
    bool namesBuilt_ = false;
};

// The process-wide registry, with every class registered.
EntityRegistry& entityRegistry();

// Registers the forty entity classes in their fixed order.
void registerEntityClasses(EntityRegistry& registry);
