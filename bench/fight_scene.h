#pragma once
// The ground of the actor fight benchmarks: a scratch data folder holding a
// soldier sprite (2 x 9 x 2, one three-frame sequence per name given), the
// search path on it, and a World over an empty map with two hostile sides:
// player 1 a squad (team 1), player 2 Controller-led (team 2); and the
// fighters: soldiers wearing that sprite and single-shot pistols.
#include <filesystem>
#include <initializer_list>
#include <string>

#include "model/entity/actor/actor.h"
#include "model/entity/usable/ammo.h"
#include "model/entity/usable/weapon.h"
#include "model/world/world.h"
#include "bench/race_tables.h"
#include "bench/scratch_data.h"
#include "tools/sprite_file.h"

namespace bench {

struct FightGround {
    ScratchData data{"zem_fight"};
    World world;

    explicit FightGround(std::initializer_list<const char*> sequences) {
        sprite_file::Recipe recipe;
        recipe.name = "soldier";
        recipe.size[0] = 2, recipe.size[1] = 9, recipe.size[2] = 2;
        recipe.frames = 4;
        for (const char* name : sequences) recipe.sequences.push_back({name, {0, 1, 2}});
        data.write("soldier.spr", sprite_file::bytes(recipe));
        readRaceTables();
        theWorld = &world;
        world.clear();
        world.map.mapReady = 1;
        world.map.create(MapBox{-512, 0, -512, 512, 256, 512});
        world.players.resize(3);
        world.players[1].team = 1;
        world.players[1].setSquadMode();
        world.players[2].team = 2;
        world.players[2].mode = Player::ControllerMode;
        world.currentRelations[1][2] = world.currentRelations[2][1] = -5;
    }
    // The soldier sprite again at a path below the folder (a stand-in picture).
    void copySoldier(const std::string& to) {
        const std::filesystem::path folder(data.path());
        std::filesystem::create_directories((folder / to).parent_path());
        std::filesystem::copy_file(folder / "soldier.spr", folder / to);
    }
    // A soldier of the player at the point, facing the direction, at ease
    // and in its player's member list: 10 action points, 1000 hit points,
    // perception 8, small guns 60, a body with art for every weapon.
    Actor* soldier(int32_t player, const Vec3& at, const Vec3& facing) {
        Actor* a = Actor::create();
        a->displayName = "Soldier";
        a->itemType = "ZEM";
        a->playerIndex = player;
        a->attributes.derivedBase.derived[Derived::maxActionPoints] = 10;
        a->attributes.derivedBase.derived[Derived::maxHitPoints] = 1000;
        a->attributes.recombine();
        a->attributes.current.stats[Stats::perception] = 8;
        a->attributes.current.skills[Skills::smallGuns] = 60;
        a->status_.hitPoints = 1000;
        a->status_.actionPoints = 10.0f;
        a->position = at;
        a->setSprite(String("soldier.spr"));
        a->orientation.lookAt(facing);
        a->updateRotation();
        a->updateMapBounds();
        a->playAnimation(String("Breathe"), String());
        world.players[size_t(player)].members.push_back(a->selfHandle);
        return a;
    }
    // A single-shot 9mm pistol of the range with 12 rounds loaded.
    static Weapon* pistol(float range = 20.0f) {
        Weapon* w = Weapon::create();
        w->displayName = "Pistol";
        w->calibreName = "9mm";
        w->magazineCapacity = 12;
        w->minimumDamage = 3;
        w->maximumDamage = 6;
        WeaponMode& mode = w->modes[0];
        mode.enable = 1;
        mode.rangeClass = "Long";
        mode.maximumRange = range;
        mode.ammoUsage = 1;
        mode.actionCost = "Ranged Single";
        Ammo* rounds = Ammo::create();
        rounds->itemType = rounds->displayName = rounds->calibreName = "9mm";
        rounds->setQuantity(12);
        w->magazine = rounds->selfHandle;
        return w;
    }

    FightGround(const FightGround&) = delete;
    FightGround& operator=(const FightGround&) = delete;
};

}  // namespace bench
