// An actor's "<esh>" record as the World's entity section holds it, read
// into an actor in a World with a map and a few entities its links may
// name, then its post-load fix-ups. Whatever the bytes: the read stays
// within them, makes no entity and leaves no link to the actor itself; the
// fix-ups end, leave only live effects and a finished path, and create
// nothing; what the actor writes after the read reads back to the same
// record, and destroying an actor read from it leaves the first alive.
#include <algorithm>

#include "fuzz/support/fuzz_driver.h"
#include "model/entity/actor/actor.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

namespace fuzz_actor_record {

namespace {

class Scene {
public:
    Scene() : old_(theWorld) {
        theWorld = &world;
        world.map.create(MapBox{-256, 0, -256, 512, 256, 512});
        for (int i = 0; i < 4; ++i) Entity::constructInWorld();
    }
    ~Scene() { theWorld = old_; }

    // A bare actor in the table, as the entity section's reader makes one.
    Actor* actor() {
        auto* a = new Actor();
        if (!world.addEntity(a)) {
            delete a;
            return nullptr;
        }
        a->reset();
        return a;
    }
    int32_t live() {
        int32_t n = 0;
        for (const World::EntitySlot& s : world.entityTable) n += s.entity && s.entity != world.nullEntity;
        return n;
    }

    World world;

private:
    World* old_;
};

bool readInto(Actor& a, const uint8_t* data, size_t size) {
    auto* file = new RamFile;
    file->open(data, int32_t(size));
    BIStream in(file, Stream::Attach::adopt);
    const bool ok = EntityStream::readBinary(a, in, false);
    FUZZ_CHECK(file->tell() >= 0 && size_t(file->tell()) <= size);
    return ok;
}

// Whether any link of the actor's record names the handle.
bool linksTo(Actor& a, EntityHandle h) {
    std::vector<EntityHandle> links = {a.attached, a.trap, a.inventory, a.unarmedSlot1, a.unarmedSlot2, a.sneakLink};
    links.insert(links.end(), a.equipped.begin(), a.equipped.end());
    links.insert(links.end(), a.overrideItems.begin(), a.overrideItems.end());
    links.insert(links.end(), a.effects.begin(), a.effects.end());
    return std::find(links.begin(), links.end(), h) != links.end();
}

std::string recordOf(Actor& a) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        FUZZ_CHECK(EntityStream::writeBinary(a, out, false));
    }
    std::string bytes = contents(file);
    file->release();
    return bytes;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    QuietWarnings quiet;
    Scene scene;
    const int32_t before = scene.live();
    Actor* a = scene.actor();
    if (!a) return;
    const bool ok = readInto(*a, data, size);
    FUZZ_CHECK(scene.live() == before + 1);
    FUZZ_CHECK(a->effects.size() <= 65536);
    // No record makes an entity link, and so own, itself.
    FUZZ_CHECK(!linksTo(*a, a->selfHandle));
    if (ok) {
        const std::string first = recordOf(*a);
        Actor* again = scene.actor();
        FUZZ_CHECK(again && readInto(*again, reinterpret_cast<const uint8_t*>(first.data()), first.size()));
        // A link of the first record to the second actor's slot is one to
        // itself for the second: it reads back without it.
        if (!linksTo(*a, again->selfHandle)) FUZZ_CHECK(recordOf(*again) == first);
        EntityHandle self = a->selfHandle;
        again->destroy();
        scene.world.flushDeletes();
        // Whatever the second owned, the first actor was not among it.
        FUZZ_CHECK(scene.world.entityFromHandle(self) == a);
    }
    a->postLoad();
    // Slot items the record named may have gone; nothing was made.
    FUZZ_CHECK(scene.live() <= before + 1);
    for (EntityHandle h : a->effects) FUZZ_CHECK(Actor::liveHandle(h) != nullptr);
    FUZZ_CHECK(!a->path || a->path->isDone());
    a->destroy();
    scene.world.flushDeletes();
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    Scene scene;
    Actor* plain = scene.actor();
    seeds.push_back(recordOf(*plain));

    Actor* busy = scene.actor();
    busy->level_ = 3;
    busy->itemType = "Skarn";
    busy->attributes.base.traits[Traits::sex] = 2;
    busy->startPosture = "Crouch";
    busy->chatNodeName = "Gossip";
    busy->makeDead = 1;
    busy->deathType = "Melt";
    busy->injured.fill(1);
    busy->nextPoisonThink = int64_t(5) << 32 | 7;
    busy->overrideFlags.fill(1);
    busy->equipped[0] = scene.world.handleOf(1);
    busy->overrideItems[1] = scene.world.handleOf(2);
    busy->currentHand = 1;
    busy->posture = "Prone";
    busy->timeSinceRun = int64_t(1) << 32 | 2;
    busy->nextCheck = 99;
    busy->effects = {scene.world.handleOf(3), scene.world.handleOf(4)};
    seeds.push_back(recordOf(*busy));

    // Walking a finished three-corner path.
    Actor* walker = scene.actor();
    walker->status_.hitPoints = 10;
    auto route = std::make_unique<PathPlanner>(Integer3{2, 9, 2}, walker, false);
    route->corners = {{4, 0, 4}, {8, 0, 4}, {8, 4, 12}};
    route->current = 1;
    walker->path = std::move(route);
    seeds.push_back(recordOf(*walker));
    return seeds;
}

}  // namespace fuzz_actor_record
