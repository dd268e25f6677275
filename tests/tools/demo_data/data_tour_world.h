#pragma once
// The tour's steps over the world's data: the tile set through the map's
// tile table and the sounds the actor code names for the set's races.
#include <memory>
#include <vector>

#include "tests/tools/demo_data/data_tour_step.h"
#include "model/core/game_data.h"
#include "model/entity/actor/actor.h"
#include "model/entity/usable/combat_fx.h"
#include "model/entity/usable/light.h"
#include "model/world/world.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/core/log.h"
#include "morvane/sprite/sprite_data.h"
#include "morvane/file/file.h"
#include "morvane/file/file_device.h"
#include "morvane/file/file_manager.h"
#include "morvane/map/map_manager.h"
#include "tools/demo_data/sounds.h"
#include "tools/demo_data/tiles.h"

namespace data_tour {

// Every tile of the set into a map's tile table, each read whole.
inline void tileSet() {
    MapManager map;
    for (const demo_data::tiles::TileKind& k : demo_data::tiles::tileKinds()) map.tile(map.addTile(String(k.file)));
}

// The file the actor's sound code opens for a name (a missing one is
// recorded by the check).
inline void askSound(const String& name) {
    const String file = String("sound/") + name + ".wav";
    if (File* f = fileManager.open(file, FILE_READ)) f->release();
}

// The body, death and step sounds of each race and sex of the set's
// characters, named by the actor's own functions under the loaded rules.
inline void actorSounds() {
    askSound(String("FootLeft"));
    askSound(String("FootRight"));
    for (const std::string& race : demo_data::sounds::characterRaces()) {
        const int32_t index = gameData.getRaceIndex(String(race.c_str()));
        // Without the race table (reported by its own step) nothing is named.
        if (index < 0) continue;
        for (int32_t sex : {0, 1}) {
            const std::unique_ptr<Actor> actor(new Actor);
            actor->attributes.current.traits[Traits::race] = index;
            actor->attributes.current.traits[Traits::sex] = sex;
            for (const char* part : {"Hit", "Death", "Attack1", "Attack2"}) askSound(actor->bodySoundName() + part);
            askSound(actor->raceSoundKind() + "Death");
            for (const char* type : {"explode", "energy", "electric", "plasma", "fire", "normal"})
                for (int32_t rounds : {1, 4})
                    askSound(actor->raceSoundKind() + Actor::chooseDeathType(rounds, 90, String(type), true));
        }
    }
    for (const char* name : {"combatStart", "combatEnd", "endTurn", "yourTurn", "levelup"}) askSound(String(name));
}

// The sprites the engine names itself: the World's selection ring, a
// light's marker and the blood of combat effects. A pool picks frames 3 to
// 8 of its sprite, so it needs nine.
inline void markSprites() {
    // The kit searches a scratch folder of its own: the set's devices (with
    // the check's watcher and recorder) are put back in front of it.
    std::vector<FileDevice*> devices;
    fileManager.getDevices(devices);
    for (FileDevice* d : devices) d->addRef();
    world_test::WorldKit kit;
    World& world = *kit.world;
    std::vector<FileDevice*> scratch;
    fileManager.getDevices(scratch);
    for (FileDevice* d : scratch) fileManager.removeDevice(d);
    for (FileDevice* d : devices) {
        fileManager.addDevice(d);
        d->release();
    }
    world.resetRandom();
    const Sprite* circle = world.map.sprite(world.circleSprite);
    if (!circle || circle->frameCount(0) < 1)
        Log::reportTo(warningLog, "data tour", 0, "the selection ring has no frame");
    Light::create();
    for (const char* name : {CombatFX::bloodSquirtSprite, CombatFX::bloodPoolSprite}) {
        const Sprite* s = world.map.sprite(world.map.getSpriteIndex(String(name)));
        if (!s || s->findAnimation(String("default")) < 0)
            Log::reportTo(warningLog, "data tour", 0, "%s has no default sequence", name);
    }
    const Sprite* pool = world.map.sprite(world.map.getSpriteIndex(String(CombatFX::bloodPoolSprite)));
    if (pool && pool->frameCount(0) < 9) Log::reportTo(warningLog, "data tour", 0, "the blood pool has under nine frames");
}

inline std::vector<Step> worldSteps() {
    return {{"tiles (the map's tile table)", tileSet},
            {"actor sounds (bodies, deaths, steps)", actorSounds},
            {"marks (selection ring, light marker, blood)", markSprites}};
}

}  // namespace data_tour
