// Combat told as it happened, in the real window: an aimed shot at the head
// goes to the head and is logged there; the squad's sentries never throw a
// grenade or fire a burst into a squad mate. The Outpost (the title's first
// mission) is played with its wounded raider brought to the squad; the order
// trace (--command-log) shows the orders sent and every line of the message
// log.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_kit.h"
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
    // `hostile`, else asleep until hurt.
    static std::string outpostWithTheRaiderAt(float x, float z, bool hostile) {
        std::string bytes;
        const bool wasCreated = fileManager.isCreated();
        const String oldPath = fileManager.searchPath();
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(corePath("").c_str()));
        try {
            demo_data::entities::OwnWorld own;
            World& world = own.world();
            m::build(*m::findMission("mission1"), world);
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
            String built;
            if (world.buildFile(built, nullptr, false, nullptr)) bytes.assign(built.data(), built.length());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the test mission did not build: " << e.what();
        }
        fileManager.setSearchPath(oldPath);
        fileManager.setCreated(wasCreated);
        return bytes;
    }

    // The title's first mission from the overlay's data, the order trace
    // written to "orders.txt", its wrist computer and briefing closed.
    bool startOutpost(e2e::Seat& player, const e2e::DataOverlay& overlay) {
        player.rename("player");
        player.data = overlay.path();
        writeSettings(player, e2e::freeLoopbackPort());
        if (!startSeat(player, {"--checksum-log", "frames.txt", "--command-log", "orders.txt"}) || !skipIntro(player))
            return false;
        return step("player: the Outpost loads; Start Mission, Done: the World runs", 90,
                    [&](e2e::Step& s) -> std::string {
                        pressTitleButton(player, 1);
                        if (!s.until([&] { return player.output().find("Loading Done...") != std::string::npos; }))
                            return "expected \"Loading Done...\" in the output; " + s.why();
                        const std::string closed = closeBriefing(player, s);
                        if (!closed.empty()) return closed;
                        const size_t frames = logLines(player);
                        if (!s.until([&] { return logLines(player) > frames + 10; }))
                            return "expected the checksum log to grow; " + s.why();
                        return "";
                    });
    }

    // The map view above the game bar with the camera where the mission
    // starts it: on the squad's spawn, kept over the map.
    struct View {
        int32_t width = 800, height = 600 - e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
        Projection projection;
        View() {
            projection.setOrigin(projection.viewWithin(Vec3(float(m::mission1Squad.x), 0.25f, float(m::mission1Squad.z)),
                                                       0.0f, 0.0f, float(m::mission1Size.x), float(m::mission1Size.z),
                                                       width, height));
        }
        Point at(float x, float z) const {
            const Point p = projection.worldToScreen(Vec3(x, 0.25f, z));
            return {p.x + width / 2, p.y + height / 2};
        }
    };

    // The lines of the order trace that begin with the prefix, the prefix
    // taken off.
    static std::vector<std::string> traced(e2e::Seat& player, const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& line : e2e::lines(player.user.read("orders.txt")))
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        return out;
    }
    // Whether the trace's last "place" line of player 2 near the squad's
    // spawn (the raider brought there) gives him no hit points left.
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
        return hp <= 0;
    }

    static constexpr const char* raiderName = "Wounded Raider";
    static constexpr const char* clubberName = "Skarn Brute";
};

// Member after member is selected alone by its keypad key, T turns its aimed
// shots on, and Ctrl with a right click on the raider asks where to aim:
// the dialog shows (its picture kept as "aimed_shot_dialog"). "At the head" (the
// first row on the left: the head's marker is the highest there) sends an
// attack with location 2 (the rules' head); a hit is logged "in the head".
TEST_F(CombatTruth, AimedShotAtTheHeadHitsTheHead) {
    // The raider a few steps up and right of the squad, clear of it; he
    // does not fight back until hurt.
    const float rx = 15.0f, rz = 10.0f;
    const std::string mission = outpostWithTheRaiderAt(rx, rz, false);
    ASSERT_FALSE(mission.empty());
    const e2e::DataOverlay overlay({{"core/" + m::findMission("mission1")->file(), mission}});
    e2e::Seat& player = *first_;
    if (!startOutpost(player, overlay)) return;
    const View view;
    const Point feet = view.at(rx, rz);
    // Asleep he lies on the ground: his body a little above his feet.
    const Point body{feet.x, feet.y - 6};
    const e2e::PictureSize back = e2e::zarSize(corePath("gui/back/target.zar"));
    const Dialog target = dialog(player, "target", (800 - back.width) / 2, (view.height - back.height) / 2);
    // The dialog's title is written over its picture's top: its bottom rows,
    // plain frame, tell that it shows.
    const auto showsDialog = [&](const std::string& shot) {
        constexpr int32_t rows = 8;
        const int64_t off = player.differing(shot, target.png, target.x, target.y + back.height - rows, back.width,
                                             rows, 8.0, 0, back.height - rows);
        return off >= 0 && off < back.width * rows / 20;
    };
    const auto aimedAtTheHead = [&](std::string* why) {
        for (const std::string& line : traced(player, "sent 2 ")) {
            unsigned ai = 0, as = 0, ti = 0, ts = 0, flags = 0;
            float x = 0, y = 0, z = 0;
            if (std::sscanf(line.c_str(), "%u:%u %f,%f,%f %u:%u %u", &ai, &as, &x, &y, &z, &ti, &ts, &flags) != 8)
                continue;
            *why = "an attack sent with flags " + std::to_string(flags);
            if ((flags & 2u) && (flags >> 3) == 2u) return true;
        }
        return false;
    };
    int32_t member = 0;
    if (!step("player: a member alone, T, Ctrl+right-click on the raider: the aimed-shot dialog", 120,
              [&](e2e::Step& s) -> std::string {
                  auto asked = std::chrono::steady_clock::now() - std::chrono::seconds(30);
                  if (!s.until([&] {
                          player.moveTo(e2e::playRest.x, e2e::playRest.y);
                          const std::string shot = player.picture("aiming");
                          if (!shot.empty() && showsDialog(shot)) return true;
                          if (std::chrono::steady_clock::now() - asked < std::chrono::seconds(6)) return false;
                          // The next member: a knife or a spear has no aimed shot.
                          member = member % 6 + 1;
                          player.key("KP_" + std::to_string(member));
                          std::this_thread::sleep_for(std::chrono::milliseconds(500));
                          player.key("t");
                          std::this_thread::sleep_for(std::chrono::milliseconds(500));
                          player.moveTo(body.x, body.y);
                          std::this_thread::sleep_for(std::chrono::milliseconds(400));
                          player.window->run(xdo::Window::keyDown("ctrl"));
                          std::this_thread::sleep_for(std::chrono::milliseconds(300));
                          player.picture("pointing");
                          player.window->run(xdo::Window::click(3));
                          player.window->run(xdo::Window::keyUp("ctrl"));
                          asked = std::chrono::steady_clock::now();
                          return false;
                      }))
                      return "expected the aimed-shot dialog at (" + std::to_string(target.x) + "," +
                             std::to_string(target.y) + "); " + s.why();
                  player.picture("aimed_shot_dialog");
                  return "";
              }))
        return;
    // The head's row: the first on the left, its label from (72, 32) on the
    // dialog; pressed again while the dialog stays (a press made while the
    // window is built can be lost) until the trace has the order.
    std::string why = "no attack sent";
    if (!step("player: \"At the head\": an attack at location 2 in the trace", 60, [&](e2e::Step& s) -> std::string {
            auto pressed = std::chrono::steady_clock::now() - std::chrono::seconds(30);
            if (!s.until([&] {
                    if (aimedAtTheHead(&why)) return true;
                    if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(4)) {
                        player.click(target.x + 72 + 25, target.y + 37);
                        player.moveTo(e2e::playRest.x, e2e::playRest.y);
                        pressed = std::chrono::steady_clock::now();
                    }
                    return false;
                }))
                return "expected an aimed attack at location 2; " + why + "; " + s.why();
            return "";
        }))
        return;
    // Each hit line on the raider names the head; aimed again by the same
    // member until one hits (a miss leaves no line on the log).
    std::string hit;
    step("player: the raider hit: the log's line says \"in the head\"", 180, [&](e2e::Step& s) -> std::string {
        auto asked = std::chrono::steady_clock::now();
        if (!s.until([&] {
                for (const std::string& line : traced(player, "log ")) {
                    if (line.find(raiderName) == std::string::npos || line.find(" for ") == std::string::npos)
                        continue;
                    hit = line;
                    return true;
                }
                if (std::chrono::steady_clock::now() - asked < std::chrono::seconds(10)) return false;
                player.moveTo(body.x, body.y);
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                player.window->run(xdo::Window::keyDown("ctrl"));
                player.window->run(xdo::Window::click(3));
                player.window->run(xdo::Window::keyUp("ctrl"));
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                player.click(target.x + 72 + 25, target.y + 37);
                player.moveTo(e2e::playRest.x, e2e::playRest.y);
                asked = std::chrono::steady_clock::now();
                return false;
            }))
            return "expected a hit line on the raider; " + s.why();
        player.picture("hit_logged");
        if (hit.find("in the head") == std::string::npos) return "expected \"in the head\" in: " + hit;
        return "";
    });
    // Every aimed order the road sent went to the head.
    for (const std::string& line : traced(player, "sent 2 ")) {
        unsigned ai = 0, as = 0, ti = 0, ts = 0, flags = 0;
        float x = 0, y = 0, z = 0;
        if (std::sscanf(line.c_str(), "%u:%u %f,%f,%f %u:%u %u", &ai, &as, &x, &y, &z, &ti, &ts, &flags) == 8 &&
            (flags & 2u)) {
            EXPECT_EQ(flags >> 3, 2u) << line;
        }
    }
}

// The Outpost's squad with a Skarn clubber, hostile, in its midst. First
// Mara alone, the grenadier (keypad 3), on aggressive by keypad "+": her
// grenades' blast would take in the mates he fights, so she holds while
// they stand by him; then the whole squad (keypad "/") on aggressive, to his
// death or for a minute. No squad member's throw or burst lands on a squad
// mate, and the squad does fire at him.
TEST_F(CombatTruth, SentriesNeverThrowIntoTheSquad) {
    const std::string mission = outpostWithTheRaiderAt(float(m::mission1Squad.x) + 3.0f,
                                                       float(m::mission1Squad.z) + 2.0f, true);
    ASSERT_FALSE(mission.empty());
    // A placed character is loaded from its file again: the raider's file is
    // a Skarn clubber's, who takes a few shots to fell.
    std::ifstream in(corePath("entities/characters/skarn/SkarnClubber.ent"), std::ios::binary);
    const std::string clubber((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(clubber.empty());
    const e2e::DataOverlay overlay({{"core/" + m::findMission("mission1")->file(), mission},
                                    {"core/entities/characters/raiders/RaiderWounded.ent", clubber}});
    e2e::Seat& player = *first_;
    if (!startOutpost(player, overlay)) return;
    // The demo squad's names: a line that begins with one and names another
    // is a squad mate's attack landing on a mate.
    const std::vector<std::string> squad = {"Vesna Holt", "Arlo Finch", "Dace Marrow", "Ilse Brand",
                                            "Oren Tull",  "Mara Quill", "Rex Calder", "Kell Arden"};
    const auto friendlyFire = [&]() -> std::string {
        for (const std::string& line : traced(player, "log "))
            for (const std::string& by : squad) {
                if (line.rfind(by, 0) != 0 || line.find(" for ") == std::string::npos) continue;
                for (const std::string& on : squad)
                    if (on != by && line.find(on) != std::string::npos) return line;
            }
        return "";
    };
    const auto aggressive = [&](const std::string& select) {
        player.key(select);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        player.key("KP_Add");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    };
    aggressive("KP_3");
    if (!step("player: Mara alone on aggressive while the clubber fights the squad: no mate hit by her", 60,
              [&](e2e::Step& s) -> std::string {
                  load_clock::Clock fighting;
                  s.until([&] { return !friendlyFire().empty() || fighting.seconds() > 15; });
                  player.picture("mara_holds");
                  const std::string bad = friendlyFire();
                  if (!bad.empty()) return "a squad mate's attack on a mate: " + bad;
                  // He fought the squad: he was in among them.
                  for (const std::string& line : traced(player, "log "))
                      if (line.rfind(clubberName, 0) == 0) return "";
                  return "expected the clubber to attack the squad; no line of his";
              }))
        return;
    aggressive("KP_Divide");
    player.picture("all_aggressive");
    step("player: the whole squad on aggressive fights him to his death or a minute, no mate hit by a mate", 150,
         [&](e2e::Step& s) -> std::string {
             load_clock::Clock fighting;
             s.until([&] { return !friendlyFire().empty() || raiderDown(player) || fighting.seconds() > 60; });
             player.picture("fought");
             const std::string bad = friendlyFire();
             if (!bad.empty()) return "a squad mate's attack on a mate: " + bad;
             for (const std::string& line : traced(player, "log "))
                 for (const std::string& by : squad)
                     if (line.rfind(by, 0) == 0 && line.find(clubberName) != std::string::npos) return "";
             return "expected a line of the squad attacking the clubber; none";
         });
}

}  // namespace combat_truth_e2e
