#pragma once
// Missions for a road's data overlay: a demo mission as the data's
// generator builds it, changed by the road before it is written.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <cstdint>
#include <string>

#include "e2e/e2e_kit.h"
#include "model/core/attributes.h"
#include "model/entity/actor/actor.h"
#include "model/world/world.h"
#include "morvane/file/file_manager.h"
#include "tools/demo_data/entities.h"
#include "tools/demo_data/mission.h"

namespace e2e {

// The ".mis" bytes of the demo mission `name` with `edit` applied to its
// World; empty, and the test failed, when it did not build.
inline std::string editedMission(const char* name, const std::function<void(World&)>& edit) {
    std::string bytes;
    const bool wasCreated = fileManager.isCreated();
    const String oldPath = fileManager.searchPath();
    fileManager.setCreated(true);
    fileManager.setSearchPath(String(corePath("").c_str()));
    try {
        demo_data::entities::OwnWorld own;
        World& world = own.world();
        demo_data::missions::build(*demo_data::missions::findMission(name), world);
        edit(world);
        String built;
        if (world.buildFile(built, nullptr, false, nullptr)) bytes.assign(built.data(), built.length());
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the test mission did not build: " << e.what();
    }
    fileManager.setSearchPath(oldPath);
    fileManager.setCreated(wasCreated);
    return bytes;
}

// The skirmish's close quarters: red's row (and spawn point) at z
// `closeRow`, across from blue's, a hit point left each, and blue a sure
// shot (the fight's length is the clicks', not the dice's): a fight of a
// few clicks. Red keeps its first `redMembers` members.
inline std::string skirmishAtCloseQuarters(int32_t closeRow, int32_t redMembers = 1000) {
    return editedMission("skirmish", [&](World& world) {
        int32_t red = 0;
        for (size_t i = 1; i < world.entityTable.size(); ++i) {
            EntityHandle h = world.handleOf(uint16_t(i));
            Entity* e = world.entityFromHandle(h);
            if (e == world.nullEntity || e->deleted) continue;
            if (auto* a = dynamic_cast<Actor*>(e); a && e->playerIndex == 1) {
                a->attributes.base.skills[Skills::smallGuns] += 100;
                a->attributes.update();
            }
            if (e->playerIndex != 2) continue;
            if (e->isSpawnPoint()) {
                e->position.z = float(closeRow) + 4.0f;
            } else if (auto* a = dynamic_cast<Actor*>(e)) {
                if (++red > redMembers) {
                    a->destroy();
                    continue;
                }
                a->position.z = float(closeRow);
                a->status_.hitPoints = 1;
            } else {
                continue;
            }
            e->updateMapBounds();
        }
        world.flushDeletes();
    });
}

}  // namespace e2e
