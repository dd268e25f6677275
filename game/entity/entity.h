#pragma once
// Entity: the base of every game object, at once a map object (the map
// engine stores, sorts and draws it) and a streamable record. Game code holds
// an entity through an EntityHandle and calls its virtual operations without
// knowing the concrete class; each family of classes overrides its own.
//
// Only the part the rules read is here so far: the names, the position and
// facing of the map part, and the statistics queries. The rest of the
// record and of the interface joins it with the entity framework.
#include "game/entity/estream.h"
#include "game/world/entity_handle.h"
#include "morvane/map/map_object.h"
#include "morvane/string/string.h"

class Attributes;

class Entity : public MapEntity, public EntityStreamStruct {
public:
    Entity() = default;
    ~Entity() override;

    EntityHandle selfHandle;
    String className{"Entity"};
    String displayName{"Object"};  // "Display Name"
    String itemType{"None"};       // "Item Type"; an actor's race type

    // The current statistics block. The base answers the process-wide
    // default record (Attributes::defaultRecord), never changed through it;
    // characters answer their current block.
    virtual const Attributes& currentAttributes() const;
    // The race type of a character ("Item Type"); "None" in the base.
    virtual String raceName() const;
};
