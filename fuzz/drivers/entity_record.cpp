// One slot of the World's entity section: a class index and an entity's
// "<esh>" record, read through the class registry into a World that holds a
// few entities, a map and a sprite the record may name. Whatever the bytes:
// a failure leaves no entity and the World's table, tags, map and entities
// as they were; a success gives an entity of the slot that writes a record
// which reads back to the same record.
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/memory_device.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/map/map_search.h"
#include "morvane/sprite/sprite_data.h"

namespace fuzz_entity_record {

namespace {

constexpr int32_t slot = 7;

std::string spriteFile() {
    RefPtr<Sprite> sprite(new Sprite(String("box")));
    sprite->setBound(8, 12, 8);
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    set->setFrameCount(3, 4);
    for (int32_t f = 0; f < 3; ++f)
        for (int32_t d = 0; d < 4; ++d) set->frame(f, d)->extents = Rect{-4 - f, -12 - d, 4, 0};
    sprite->appendAnimationSet(set.get());
    sprite->setStep(String("default"), 0, 1, 0);
    sprite->setStep(String("default"), 1, 2, 0);
    sprite->setStep(String("walk"), 0, 0, 0);
    auto* file = new StringFile;
    {
        BOStream out(file);
        sprite->write(out);
    }
    std::string bytes = contents(file);
    file->release();
    return bytes;
}

const std::string& boxSprite() {
    static const std::string bytes = spriteFile();
    return bytes;
}

// A World with the sprite served from memory, a map, and entities in slots
// 1 to 4 that a record's links may name.
class Scene {
    // The device's own reference, dropped after it is unmounted.
    struct Device {
        MemoryFileDevice* files = new MemoryFileDevice;
        Device() { files->add(String("box.spr"), reinterpret_cast<const uint8_t*>(boxSprite().data()), boxSprite().size()); }
        ~Device() { files->release(); }
    } device_;

public:
    Scene() : old_(theWorld), mounted_(device_.files) {
        theWorld = &world;
        world.map.create(MapBox{-256, 0, -256, 512, 256, 512});
        entityRegistry().refreshNames();
        for (int i = 0; i < 4; ++i) {
            Entity* e = Entity::constructInWorld();
            e->attached = EntityHandle(uint16_t(i), uint16_t(slot));
            e->tagName = "t";
            world.addEntityName(e->tagName, e->selfHandle);
        }
    }
    ~Scene() { theWorld = old_; }

    World world;

private:
    World* old_;
    MountedFiles mounted_;
};

// Every object the map lists anywhere, whatever its box.
class CountAll : public MapSearch {
public:
    size_t count = 0;
    void visit(MapObjectCore* object) override {
        if (object->visitStamp == stamp) return;
        object->visitStamp = stamp;
        ++count;
    }
};

size_t placedOnMap(World& world) {
    CountAll search;
    search.box = world.map.mapBox;
    search.begin();
    world.map.search(search);
    return search.count;
}

// What a failed read must leave as it was.
std::string stateOf(World& world) {
    std::string s;
    for (const World::EntitySlot& e : world.entityTable)
        s += std::to_string(reinterpret_cast<uintptr_t>(e.entity)) + ":" + std::to_string(e.stamp) + ":" +
             std::to_string(e.nextFree) + ":" + std::to_string(e.entity->attached.value()) + " ";
    s += std::to_string(world.freeHead) + " " + std::to_string(world.tagNames.size()) + " " +
         std::to_string(placedOnMap(world));
    return s;
}

bool readRef(const uint8_t* data, size_t size, Entity*& e) {
    auto* file = new RamFile;
    file->open(data, int32_t(size));
    BIStream in(file, Stream::Attach::adopt);
    const bool ok = entityRegistry().readEntityRef(in, e, slot);
    FUZZ_CHECK(file->tell() >= 0 && size_t(file->tell()) <= size);
    return ok;
}

std::string refOf(Entity& e) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        FUZZ_CHECK(EntityStream::writeBinary(e, out, false));
    }
    std::string bytes = std::string{char(38), 0} + contents(file);
    file->release();
    return bytes;
}

// Takes a loose entity out of the map and frees it.
void dispose(World& world, Entity* e) {
    world.map.removeEntity(e);
    delete e;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    Scene scene;
    const std::string before = stateOf(scene.world);
    Entity* e = nullptr;
    const bool ok = readRef(data, size, e);
    if (!ok) {
        FUZZ_CHECK(e == nullptr);
        FUZZ_CHECK(stateOf(scene.world) == before);
        return;
    }
    if (!e) return;  // an empty slot
    FUZZ_CHECK(e->tileIndex == slot);
    FUZZ_CHECK(e->selfHandle == scene.world.handleOf(slot));
    // A plain entity's record: what it writes reads back to the same record.
    if (e->getClassType().name() == "Entity") {
        const std::string first = refOf(*e);
        Entity* again = nullptr;
        FUZZ_CHECK(readRef(reinterpret_cast<const uint8_t*>(first.data()), first.size(), again) && again);
        FUZZ_CHECK(refOf(*again) == first);
        dispose(scene.world, again);
    }
    dispose(scene.world, e);
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    Scene scene;
    auto ref = [&](Entity* e) {
        auto* file = new StringFile;
        {
            BOStream out(file);
            entityRegistry().writeEntityRef(out, e ? e->selfHandle : EntityHandle());
        }
        std::string bytes = contents(file);
        file->release();
        return bytes;
    };
    seeds.push_back(ref(nullptr));
    Entity* plain = Entity::constructInWorld();
    seeds.push_back(ref(plain));
    Entity* full = Entity::constructInWorld();
    full->setSprite(String("box.spr"));
    full->displayName = "Crate";
    full->tagName = "loot";
    full->itemType = "Wood";
    full->entPath = "entities/crate.ent";
    full->playerIndex = 2;
    full->broken = 1;
    full->orientation.setRotationY(1.2f);
    full->position = Vec3(12.5f, 0.25f, 30.0f);
    full->colourLayers[1] = ColourLayer{0.2f, 0.4f, 0.6f, 0.5f, 0.1f};
    full->nextGameThink = 0x100000020ull;
    full->attached = EntityHandle(0, 2);
    full->trap = EntityHandle(0, 3);
    full->updateMapBounds();
    seeds.push_back(ref(full));
    std::string overlay = ref(full);
    overlay[0] = char(9);  // the same record as an Overlay's
    seeds.push_back(overlay);
    return seeds;
}

}  // namespace fuzz_entity_record
