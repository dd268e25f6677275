#pragma once
// The ground of the AI benchmarks: the AI table of one "Soldier" nature, a
// 128 x 128 map of four regions of walls and props (the cover) with the
// free spots between them, and actors placed on those spots.
#include <string>
#include <vector>

#include "model/core/game_data.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/weapon.h"
#include "model/world/world.h"
#include "morvane/string/dictionary.h"
#include "tools/map_scene.h"

namespace bench {

inline void readSoldierTable() {
    static const char* const text = R"(
natures = {Soldier}
events = {seeTarget seeCorpse tookDamage hearCombat caughtThief overrideFlee seeTrap}
demeanours = {Attack MoveFlee MoveCover MoveWander MiscAssistHeal MiscEatCorpse MiscLayTrap MiscDisarmTrap MiscTriggerAlarm MiscInvestigate}
starting_demeanours = {1 0 0 3 0 0 0 0 0 2}
demeanours_versus_natures = { {5 5 5 5 5 5 5 5 5 5} }
demeanours_versus_events = { {8 0 0 0 0 0 0 0 0 2} {0 0 0 0 0 5 0 0 0 0} {10 4 2 0 0 0 0 0 0 0} {5 0 0 0 0 0 0 0 0 5}
  {6 0 0 0 0 0 0 0 0 0} {0 10 0 0 0 0 0 0 0 0} {0 0 0 0 0 0 0 6 0 0} }
)";
    Dictionary table;
    table.parse(text, uint32_t(std::char_traits<char>::length(text)), "aitable.txt");
    gameData.readAITable(table);
}

// Makes the map and its walls and props (the generator's scene, seeded by
// seed + region); the free spots, in region order.
inline std::vector<MapBox> buildCoverMap(World& world, uint32_t seed) {
    world.map.create(MapBox{0, 0, 0, 512, 256, 512});
    world.map.boundsRect = MapBoundsRect{0.0f, 0.0f, 128.0f, 128.0f};
    std::vector<MapBox> spots;
    for (int32_t column = 0; column < 2; ++column)
        for (int32_t row = 0; row < 2; ++row) {
            MapRegion* region = world.map.regionAt(column, row);
            for (const map_scene::Piece& p :
                 map_scene::scene(column * 256, row * 256, 32, 60, 80, seed + uint32_t(column * 2 + row), 32)) {
                if (p.kind != map_scene::Kind::entity)
                    region->addObject(map_scene::tileObject(p.box, map_scene::tileOf(p.kind)).release());
                else
                    spots.push_back(p.box);
            }
        }
    return spots;
}

// A living actor of the player on the spot, perception 7, listed with its
// player.
inline Actor* actorOnSpot(World& world, int32_t player, const MapBox& spot) {
    auto* a = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
    a->playerIndex = player;
    a->status_.hitPoints = 10;
    Attributes record = a->baseAttributes();
    record.stats[Stats::perception] = 7;
    a->applyAttributes(record);
    a->bounds = MapBox{0, 0, 0, 4, 12, 4};
    a->position = Vec3(float(spot.x0) * 0.25f, 0.25f, float(spot.z0) * 0.25f);
    a->updateMapBounds();
    world.players[size_t(player)].addMember(a->selfHandle);
    return a;
}

// A weapon of range 25 (one long-range single-shot mode) in the actor's hand.
inline void giveRifle(Actor& a) {
    Weapon* rifle = Weapon::create();
    rifle->modes[0].enable = 1;
    rifle->modes[0].rangeClass = "Long";
    rifle->modes[0].maximumRange = 25.0f;
    rifle->modes[0].actionCost = "Ranged Single";
    a.equipped[Actor::Hand1] = rifle->selfHandle;
}

}  // namespace bench
