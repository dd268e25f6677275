#pragma once
// Shared by the item tests: items and actors made in a kit World through
// the registry, and the stream moves of their records.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/core/attributes.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/collectable.h"
#include "model/entity/usable/consumable.h"
#include "model/entity/usable/inventory.h"
#include "model/entity/usable/unusable.h"
#include "model/entity/usable/weapon_mode.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"

namespace usable_test {

// The item tests' World checks after every tick that each live item lies
// on the map or has a holder: a test whose ticks leave an item held by
// nobody fails. Fixtures of other kits hold one of these.
class HeldItemsChecked {
public:
    explicit HeldItemsChecked(World& world) : world_(world) { world.checkHeldItems = true; }
    ~HeldItemsChecked() { EXPECT_EQ(world_.unheldItemReports, 0) << "a tick left an item held by nobody"; }
    HeldItemsChecked(const HeldItemsChecked&) = delete;
    HeldItemsChecked& operator=(const HeldItemsChecked&) = delete;

private:
    World& world_;
};

class WorldTest : public world_test::WorldTest {
protected:
    HeldItemsChecked heldItems{world};
};

// A live entity of the handle, or null.
inline Entity* liveEntity(EntityHandle h) {
    if (h.isNull()) return nullptr;
    Entity* e = h.getEntity();
    return h.isNull() ? nullptr : e;
}

template <class T>
T* as(EntityHandle h) {
    return dynamic_cast<T*>(liveEntity(h));
}

// An entity of the class made in the World through the registry.
template <class T>
T* made(const char* className) {
    return dynamic_cast<T*>(entityRegistry().create(String(className), true));
}

inline Collectable* stack(const char* name, int32_t count, float weight = 1.0f) {
    auto* c = made<Collectable>("Collectable");
    c->displayName = name;
    c->count = count;
    c->weight = weight;
    return c;
}

// An actor with its primary statistics set through its own setter.
inline Actor* actorWith(int32_t strength = 5, int32_t agility = 5) {
    auto* a = made<Actor>("Actor");
    Attributes record = a->baseAttributes();
    record.stats[Stats::strength] = strength;
    record.stats[Stats::agility] = agility;
    a->applyAttributes(record);
    return a;
}

// Leaves the World's generator at a state whose next roll for the actor at
// the chance passes the test; false (the generator moved) when no seed
// below 100000 gives it.
inline bool seedRoll(World& world, Entity& actor, int32_t chance, const std::function<bool(const RollResult&)>& want) {
    for (uint32_t seed = 1; seed < 100000; ++seed) {
        world.randomState.setSeed(seed);
        if (want(Skills::roll(actor, chance, 0))) {
            world.randomState.setSeed(seed);
            return true;
        }
    }
    return false;
}

// The entity's record, as saved games and copies hold it.
inline std::string recordOf(EntityStreamStruct& e, bool embedOwned = true) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        EXPECT_TRUE(EntityStream::writeBinary(e, out, embedOwned));
    }
    std::string bytes(file->str().c_str(), file->str().length());
    file->release();
    return bytes;
}

inline bool readRecord(EntityStreamStruct& e, const std::string& bytes, bool embedOwned = true) {
    return world_test::readBytes(bytes, [&](BIStream& in) { return EntityStream::readBinary(e, in, embedOwned); });
}

// The entity file bytes of an entity ("<entity>", class, record).
inline std::string entityFileOf(Entity& e) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        EXPECT_TRUE(EntityRegistry::saveEntityFile(out, e.selfHandle));
    }
    std::string bytes(file->str().c_str(), file->str().length());
    file->release();
    return bytes;
}

// The sum of the counts of every live collectable in the World.
inline int64_t itemsInWorld() {
    int64_t sum = 0;
    std::vector<EntityHandle> all;
    theWorld->collectLiveEntities(all);
    for (EntityHandle h : all)
        if (Entity* e = liveEntity(h); e && !e->deleted && e->isCollectable()) sum += e->quantity();
    return sum;
}

// The live effect sprites linked to the entity.
inline std::vector<Unusable*> spritesOf(World& world, const Entity& owner) {
    std::vector<Unusable*> out;
    std::vector<EntityHandle> all;
    world.collectLiveEntities(all);
    for (EntityHandle h : all)
        if (auto* u = as<Unusable>(h); u && !u->deleted && u->attached == owner.selfHandle) out.push_back(u);
    return out;
}

}  // namespace usable_test
