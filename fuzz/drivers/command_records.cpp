// Command records as peers send them, 30 bytes each, executed by the actors
// of a small World of squad members, a stranger, items in packs, on the map
// and in a container, and a mine. Most handles are bent onto the scene's
// entities so that the records reach the actor's checks rather than stop
// at a null handle; an odd stamp keeps a handle as it came. Whatever the
// bytes: nothing crashes, no item ends in two holders, and the same input
// run twice leaves the same sync records.
#include <map>

#include "fuzz/support/fuzz_driver.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/collectable.h"
#include "model/entity/usable/container.h"
#include "model/entity/usable/trap.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

namespace fuzz_command_records {

namespace {

// Shared by the size check in run and the loop in Scene::run, so an accepted input is never longer
// than the loop can read: 64 records of 30 bytes, 1920 bytes.
constexpr size_t maxRecords = 64;

// Puts its own world in theWorld for as long as it lives, so code that goes through the global
// meets this scene. Scenes must end in the reverse order of their making, since each restores the
// pointer it found. The entity pointers in the vectors are not deleted here.
class Scene {
public:
    Scene() : old_(theWorld) {
        theWorld = &world;
        world.map.create(MapBox{-256, 0, -256, 256, 256, 256});
        world.players.resize(3);
        world.players[1].mode = Player::SquadMode;
        world.players[2].mode = Player::ControllerMode;
        // A fixed seed, because run compares two scenes byte for byte and both must draw the same
        // random numbers.
        world.randomState.setSeed(7);
        for (int i = 0; i < 3; ++i) {
            auto* a = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
            if (!a) continue;
            a->playerIndex = i == 2 ? 2 : 1;
            a->status_.hitPoints = 10;
            a->status_.actionPoints = 10.0f;
            a->position = Vec3(float(i), 1.0f, 0.0f);
            actors.push_back(a);
            handles.push_back(a->selfHandle);
            // Each actor's handle goes in before its stacks of 1 and 2, which gives the order that
            // seeds indexes: actor 0 at 0 to 2, actor 1 at 3 to 5, actor 2 at 6 to 8.
            for (int k = 0; k < 2; ++k) carry(*a, 1 + k);
        }
        if (auto* box = dynamic_cast<Container*>(entityRegistry().create(String("Container"), true))) {
            box->maximumWeight = 100;
            box->position = Vec3(0.0f, 1.0f, 1.0f);
            handles.push_back(box->selfHandle);
            holders.push_back(box);
            carry(*box, 3);
        }
        if (Collectable* lying = Collectable::create()) {
            lying->count = 2;
            lying->position = Vec3(1.0f, 1.0f, 1.0f);
            lying->updateMapBounds();
            handles.push_back(lying->selfHandle);
        }
        if (Trap* mine = Trap::create()) {
            mine->itemType = "Timer Mine";
            mine->position = Vec3(2.0f, 1.0f, 1.0f);
            handles.push_back(mine->selfHandle);
        }
        for (Actor* a : actors) holders.push_back(a);
    }
    // theWorld goes back before the members, world among them, are destroyed.
    ~Scene() { theWorld = old_; }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void carry(Entity& holder, int32_t count) {
        Collectable* c = Collectable::create();
        if (!c) return;
        c->count = count;
        c->weight = 1.0f;
        EntityHandle stack;
        // The handle kept is the one the holder reports for the stack, which need not be that of
        // the item handed in.
        holder.addToInventory(c->selfHandle, stack, count, 1);
        if (!stack.isNull()) handles.push_back(stack);
    }

    // An odd stamp keeps the handle as sent; otherwise its index picks one
    // of the scene's entities.
    EntityHandle bend(EntityHandle h) const {
        // The empty test also guards the modulo. With 13 handles, index 15 and stamp 4 give
        // handles[2], actor 0's stack of two; with stamp 5 the handle passes unchanged.
        if (h.stamp & 1 || handles.empty()) return h;
        return handles[h.index % handles.size()];
    }

    void run(const uint8_t* data, size_t size) {
        if (actors.empty()) return;
        auto* file = new RamFile;
        file->open(data, int32_t(size));
        BIStream in(file, Stream::Attach::adopt);
        // A tail shorter than a record is ignored: 100 bytes hold three records and 10 bytes left
        // over.
        for (size_t n = 0; n < maxRecords && in.bytesLeft() >= CommandRecord::packedSize; ++n) {
            CommandRecord r;
            r.read(in);
            if (in.fail()) break;
            // The sender is forced into the scene whatever its stamp, unlike the other handles:
            // index 5 with three actors gives actor 2.
            Actor& by = *actors[r.actor.index % actors.size()];
            r.actor = by.selfHandle;
            r.second = bend(r.second);
            r.target = bend(r.target);
            by.executeCommand(r);
            // The clock moves with each record, by about 4.5 over a full input of 64, so think
            // sees time pass between commands.
            world.tickTime += 0.07f;
            for (Actor* a : actors)
                if (!a->deleted) a->think();
            FUZZ_CHECK(eachItemHeldOnce());
        }
    }

    // Counts, by handle value, the places that have an item: a holder's contents, an actor's
    // equipped slots and the map. An item picked up but still registered on the map counts 1 + 1 =
    // 2 and fails; so does one listed twice by the same holder. An item found nowhere gets no
    // entry and passes.
    bool eachItemHeldOnce() {
        std::map<uint32_t, int32_t> seen;
        for (Entity* holder : holders) {
            if (holder->deleted) continue;
            for (EntityHandle h : holder->contents()) ++seen[h.value()];
            if (auto* a = dynamic_cast<Actor*>(holder))
                for (EntityHandle h : a->equipped)
                    if (!h.isNull()) ++seen[h.value()];
        }
        // Lying items are found through the entity table, as the holders do not list them; an
        // unregistered item in a pack is not counted again here.
        for (const World::EntitySlot& s : world.entityTable)
            if (s.entity && s.entity != world.nullEntity && !s.entity->deleted && s.entity->isCollectable() &&
                s.entity->isRegistered())
                ++seen[EntityHandle(s.entity).value()];
        for (const auto& [handle, count] : seen)
            if (count > 1) return false;
        return true;
    }

    // Writes the live entities in table order, so two scenes compare equal only if their records
    // also come in the same order.
    std::string syncRecords() {
        auto* file = new StringFile;
        {
            BOStream out(file);
            for (const World::EntitySlot& s : world.entityTable)
                if (s.entity && s.entity != world.nullEntity && !s.entity->deleted) s.entity->writeSyncState(out);
        }
        std::string bytes = contents(file);
        file->release();
        return bytes;
    }

    World world;
    std::vector<Actor*> actors;
    std::vector<Entity*> holders;
    std::vector<EntityHandle> handles;

private:
    World* old_;
};

std::string recordsOf(const std::vector<CommandRecord>& records) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        for (const CommandRecord& r : records) r.write(out);
    }
    std::string bytes = contents(file);
    file->release();
    return bytes;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > maxRecords * CommandRecord::packedSize) return;
    QuietWarnings quiet;
    std::string first, second;
    {
        Scene scene;
        scene.run(data, size);
        first = scene.syncRecords();
    }
    {
        // Built anew after the first scene is gone; state that the first run left outside its
        // World can show up here as a difference.
        Scene scene;
        scene.run(data, size);
        second = scene.syncRecords();
    }
    FUZZ_CHECK(first == second);
}

std::vector<std::string> seeds() {
    QuietWarnings quiet;
    Scene scene;
    // Three actors with two stacks each make 9, the container and its stack 11, the map stack and
    // the mine 13. With fewer, the fixed indices below would name the wrong entities or run past
    // the end.
    if (scene.actors.size() < 3 || scene.handles.size() < 13) return {};
    const EntityHandle me = scene.actors[0]->selfHandle, mate = scene.actors[1]->selfHandle,
                       stranger = scene.actors[2]->selfHandle;
    const auto& h = scene.handles;
    // The scene's handles in their order: actor 0 and its two stacks,
    // actor 1 and its two, actor 2 and its two, the container and its
    // stack, the stack on the map, the mine.
    const EntityHandle myStack = h[1], mateStack = h[4], theirStack = h[7], box = h[9], boxed = h[10],
                       lying = h[11], mine = h.back();
    const auto make = [&](uint16_t type, EntityHandle item, EntityHandle subject, uint32_t value) {
        CommandRecord r = CommandRecord::make(type, me);
        r.setItem(item);
        r.setSubject(subject);
        r.setValue(value);
        return r;
    };
    CommandRecord move = make(CommandRecord::Move, {}, {}, 0);
    move.point = Vec3(3.0f, 1.0f, 2.0f);
    CommandRecord point = make(CommandRecord::AttackPoint, {}, {}, 0);
    point.point = Vec3(1.0f, 1.0f, 4.0f);
    std::vector<std::string> seeds;
    seeds.push_back(recordsOf({move, make(CommandRecord::Stand, {}, {}, 0), make(CommandRecord::Crouch, {}, {}, 0)}));
    seeds.push_back(recordsOf({make(CommandRecord::Attack, {}, stranger, 1), point,
                               make(CommandRecord::Reload, {}, {}, 0)}));
    seeds.push_back(recordsOf({make(CommandRecord::PickUp, lying, {}, 1), make(CommandRecord::Drop, myStack, {}, 1),
                               make(CommandRecord::Equip, myStack, {}, 0), make(CommandRecord::Unequip, myStack, {}, 0)}));
    // The records of one seed run in one scene, so later ones meet what earlier ones left: two of
    // the container's three are asked for before TakeAll asks for the rest.
    seeds.push_back(recordsOf({make(CommandRecord::TakeItem, boxed, box, 2), make(CommandRecord::MoveItem, myStack, box, 1),
                               make(CommandRecord::TakeAll, {}, box, 0)}));
    seeds.push_back(recordsOf({make(CommandRecord::Steal, theirStack, stranger, 1),
                               make(CommandRecord::Plant, myStack, mate, 1), make(CommandRecord::Use, mateStack, mate, 0)}));
    seeds.push_back(recordsOf({make(CommandRecord::UseSkill, {}, {}, Skills::sneak),
                               make(CommandRecord::UseSkill, {}, mate, Skills::firstAid),
                               make(CommandRecord::Talk, {}, mate, 0), make(CommandRecord::SetTimer, {}, mine, 30),
                               make(CommandRecord::SetCounter, {}, mine, 2)}));
    return seeds;
}

}  // namespace fuzz_command_records
