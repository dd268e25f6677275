#pragma once
// SpawnPoint: a marker where the World puts the player's squad ("Single
// Player", "Multi Player") or a random encounter's group ("Critter"). The
// World's spawning finds it by isSpawnPoint and reads its Type; like every
// marker it is skipped by the map's searches and not drawn during play.
#include "model/entity/entity.h"

class SpawnPoint : public Entity {
public:
    class ClassTypeSpawnPoint : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("SpawnPoint"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeSpawnPoint classType;

    String type;  // "Type"

    SpawnPoint();
    // In the World's table, reset; null when the table takes no more.
    static SpawnPoint* create();

    void stream(EntityStream& s) override;
    void reset() override;
    bool isSpawnPoint() override { return true; }
    const ClassType& getClassType() const override { return classType; }
};
