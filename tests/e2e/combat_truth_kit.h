#pragma once
// The fixture of the CombatTruth roads (combat_truth_fire_test.cpp,
// combat_truth_view_test.cpp, combat_truth_win_test.cpp): one class for the
// suite, as GoogleTest requires of every test in it.
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include "e2e/e2e_kit.h"
#include "e2e/mission_overlay_kit.h"
#include "model/entity/actor/actor.h"
#include "model/world/world.h"
#include "morvane/map/projection.h"
#include "morvane/file/file_manager.h"
#include "tools/demo_data/entities.h"
#include "tools/demo_data/mission.h"

namespace combat_truth_e2e {

namespace m = demo_data::missions;
using e2e::corePath;

class CombatTruth : public e2e::PlayersTest {
protected:
    // The Outpost with its wounded raider standing at (x, z) near the
    // squad's spawn (his condition is his file's: a placed character is
    // loaded from it again); hostile to the squad from the start when
    // `hostile`, else asleep until hurt; `more` changes the World further
    // before it is written. Where the view starts, the squad's spawn point,
    // and the map's bounds, which hold the camera, in *view when given.
    struct ViewStart {
        Vec3 camera;
        MapBoundsRect bounds;
    };
    static std::string outpostWithTheRaiderAt(float x, float z, bool hostile, ViewStart* view = nullptr,
                                              const std::function<void(World&)>& more = {}) {
        return e2e::editedMission("mission1", [&](World& world) {
            if (view) {
                view->bounds = world.map.boundsRect;
                for (size_t i = 1; i < world.entityTable.size(); ++i) {
                    EntityHandle h = world.handleOf(uint16_t(i));
                    Entity* e = world.entityFromHandle(h);
                    if (e != world.nullEntity && !e->deleted && e->isSpawnPoint() && e->playerIndex == 1)
                        view->camera = e->position;
                }
            }
            bool moved = false;
            for (size_t i = 1; i < world.entityTable.size(); ++i) {
                EntityHandle h = world.handleOf(uint16_t(i));
                auto* a = dynamic_cast<Actor*>(world.entityFromHandle(h));
                // The guard at the hall, (52, 36); the chief stays inside.
                if (!a || a->deleted || a->playerIndex != 2 || std::abs(a->position.x - 52.0f) > 1.0f ||
                    std::abs(a->position.z - 36.0f) > 1.0f)
                    continue;
                a->position.x = x;
                a->position.z = z;
                // Not hostile, he sleeps until hurt: awake and not hostile he
                // was not drawn in the squad's view, nor could be clicked.
                EntityHandle mind = a->attached;
                if (!hostile) world.entityFromHandle(mind)->setSleeping(true);
                a->updateMapBounds();
                moved = true;
            }
            if (!moved) ADD_FAILURE() << "no wounded raider in the Outpost";
            if (hostile) {
                const int32_t squad = world.players[1].team, raiders = world.players[2].team;
                for (auto* table : {&world.targetRelations, &world.currentRelations}) {
                    (*table)[squad][raiders] = -10;
                    (*table)[raiders][squad] = -10;
                }
            }
            if (more) more(world);
        });
    }

    // The title's first mission from the overlay's data, the order trace
    // written to "orders.txt", its wrist computer and briefing closed;
    // `settings` are lines added to the seat's "zem.cfg".
    bool startOutpost(e2e::Seat& player, const e2e::DataOverlay& overlay, const std::string& settings = "") {
        player.rename("player");
        player.data = overlay.path();
        writeSettings(player, e2e::freeLoopbackPort());
        if (!settings.empty()) player.user.write("zem.cfg", player.user.read("zem.cfg") + settings);
        if (!startSeat(player, {"--checksum-log", "frames.txt", "--command-log", "orders.txt"}) || !skipIntro(player))
            return false;
        return step("player: the Outpost loads; Start Mission, Done: the World runs", 90,
                    [&](e2e::Step& s) -> std::string {
                        pressTitleButton(player, 1);
                        if (!s.until([&] { return player.output().find("Loading Done...") != std::string::npos; }))
                            return "expected \"Loading Done...\" in the output; " + s.why();
                        return closeBriefingWorldRuns(player, s);
                    });
    }

    // The map view above the game bar with the camera where the mission
    // starts it: on the squad's spawn, held within the map's bounds.
    struct View {
        int32_t width = 800, height = 600 - e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
        Projection projection;
        explicit View(const ViewStart& start) {
            const MapBoundsRect& b = start.bounds;
            projection.setOrigin(Projection::cameraWithin(start.camera, b.x0, b.z0, b.x1, b.z1));
        }
        Point at(float x, float z) const {
            const Point p = projection.worldToScreen(Vec3(x, 0.25f, z));
            return {p.x + width / 2, p.y + height / 2};
        }
    };

    // The World's tick as the checksum log last gave it (a line a tick of
    // 0.07 s of game time); -1 before any. A phase of a fight measured in
    // these lasts its game time however slowly a loaded machine runs it.
    static int64_t gameTick(e2e::Seat& player) {
        const std::vector<std::string> all = e2e::lines(player.user.read("frames.txt"));
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->rfind("frame ", 0) == 0) return std::atoll(it->c_str() + 6);
        return -1;
    }
    static constexpr int64_t ticksPerSecond = 14;  // 1 / 0.07 s, rounded down

    // The lines of the order trace that begin with the prefix, the prefix
    // taken off.
    static std::vector<std::string> traced(e2e::Seat& player, const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& line : e2e::lines(player.user.read("orders.txt")))
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        return out;
    }
    // Whether the trace's last "place" line of player 2 near the squad's
    // spawn (the raider brought there) gives him no hit points left, or the
    // message log tells his death.
    static bool raiderDown(e2e::Seat& player) {
        int hp = 1;
        for (const std::string& line : traced(player, "place ")) {
            unsigned f = 0, index = 0, stamp = 0;
            int owner = 0, h = 0;
            float x = 0, y = 0, z = 0;
            if (std::sscanf(line.c_str(), "%u %u:%u %d %f,%f,%f hp %d", &f, &index, &stamp, &owner, &x, &y, &z, &h) ==
                    8 &&
                owner == 2 && x < 40.0f && z < 30.0f)
                hp = h;
        }
        return hp <= 0 || raiderDeathLogged(player);
    }
    // Place lines follow executed batches only: a fall that ends the
    // mission before the next batch shows only in the message log, as one
    // of the death phrases of the data's tables.
    static bool raiderDeathLogged(e2e::Seat& player) {
        static const char* const deaths[] = {" dies.", " is blown apart.", " is cut in half.",
                                             " jerks and falls still.", " melts into a puddle.", " burns to death.",
                                             " is riddled with holes.", " falls, torn open by the blow."};
        for (const std::string& line : traced(player, "log "))
            for (const char* death : deaths)
                if (line == std::string(raiderName) + death) return true;
        return false;
    }

    // A Skarn clubber's character file, to stand in for the raider's: a
    // placed character is loaded from its file again, and he takes a few
    // shots to fell.
    static std::string clubberFile() {
        std::ifstream in(corePath("entities/characters/skarn/SkarnClubber.ent"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty()) << "no clubber's file";
        return bytes;
    }

    // The Outpost's files for a DataOverlay: a Skarn clubber, hostile, in
    // the raider's place at (x, z); empty when either could not be made.
    static std::vector<std::pair<std::string, std::string>> outpostWithTheClubberAt(float x, float z,
                                                                                    ViewStart* view = nullptr) {
        const std::string mission = outpostWithTheRaiderAt(x, z, true, view);
        const std::string clubber = clubberFile();
        if (mission.empty() || clubber.empty()) return {};
        return {{"core/" + m::findMission("mission1")->file(), mission},
                {"core/entities/characters/raiders/RaiderWounded.ent", clubber}};
    }

    static constexpr const char* raiderName = "Wounded Raider";
    static constexpr const char* clubberName = "Skarn Brute";
    // Where the raider put at (x, z) stands on the screen: his last place in
    // the order trace (he may step once hurt), else where he was put; and
    // in lying, whether that trace still has him on the ground.
    static Point raiderOnScreen(e2e::Seat& player, const View& view, float x, float z, bool* lying = nullptr) {
        if (lying) *lying = true;
        for (const std::string& line : traced(player, "place ")) {
            unsigned f = 0, index = 0, stamp = 0;
            int owner = 0, h = 0;
            float px = 0, py = 0, pz = 0;
            char action[64] = "";
            if (std::sscanf(line.c_str(), "%u %u:%u %d %f,%f,%f hp %d action %63s", &f, &index, &stamp, &owner, &px, &py,
                            &pz, &h, action) >= 8 &&
                owner == 2 && px < 40.0f && pz < 30.0f) {
                x = px;
                z = pz;
                // Asleep on the ground until hurt; a miss wakes him, and he
                // gets up and comes at the squad on his feet.
                const std::string act = action;
                if (lying) *lying = act.rfind("Fallen", 0) == 0 || act.rfind("Getup", 0) == 0;
            }
        }
        return view.at(x, z);
    }
};

}  // namespace combat_truth_e2e
