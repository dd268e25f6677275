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

#include "e2e/combat_truth_kit.h"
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

// Member after member is selected alone by its keypad key, T turns its aimed
// shots on, and Ctrl with a right click on the raider asks where to aim:
// the dialog shows (its picture kept as "aimed_shot_dialog"). "At the head" (the
// first row on the left: the head's marker is the highest there) sends an
// attack with location 2 (the rules' head); a hit is logged "in the head".
TEST_F(CombatTruth, AimedShotAtTheHeadHitsTheHead) {
    // The raider a few steps up and right of the squad, clear of it; he
    // does not fight back until hurt.
    const float rx = 15.0f, rz = 10.0f;
    ViewStart start;
    const std::string mission = outpostWithTheRaiderAt(rx, rz, false, &start);
    ASSERT_FALSE(mission.empty());
    const e2e::DataOverlay overlay({{"core/" + m::findMission("mission1")->file(), mission}});
    e2e::Seat& player = *first_;
    if (!startOutpost(player, overlay)) return;
    const View view(start);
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
    int32_t member = 0, selected = 1;
    if (!step("player: a member alone, T, Ctrl+right-click on the raider: the aimed-shot dialog", 120,
              [&](e2e::Step& s) -> std::string {
                  auto asked = std::chrono::steady_clock::now() - std::chrono::seconds(30);
                  if (!s.until([&] {
                          player.moveTo(e2e::playRest.x, e2e::playRest.y);
                          const std::string shot = player.picture("aiming");
                          if (!shot.empty() && showsDialog(shot)) return true;
                          if (std::chrono::steady_clock::now() - asked < std::chrono::seconds(6)) return false;
                          // The next member: a knife or a spear has no aimed
                          // shot (member 1 is selected at the start).
                          e2e::nextMemberAimed(player, &member, &selected);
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
    // member until one hits (a miss's line names no part, and his own blows
    // are lines of his).
    std::string hit;
    step("player: the raider hit: the log's line says \"in the head\"", 180, [&](e2e::Step& s) -> std::string {
        auto asked = std::chrono::steady_clock::now();
        if (!s.until([&] {
                for (const std::string& line : traced(player, "log ")) {
                    if (line.rfind(raiderName, 0) == 0 || line.find(raiderName) == std::string::npos ||
                        line.find(" for ") == std::string::npos)
                        continue;
                    hit = line;
                    return true;
                }
                if (std::chrono::steady_clock::now() - asked < std::chrono::seconds(10)) return false;
                // Woken by the miss he may have stepped: aimed where he is now,
                // at his torso once he is on his feet.
                bool lying = true;
                const Point now = raiderOnScreen(player, view, rx, rz, &lying);
                player.moveTo(now.x, now.y - (lying ? 6 : 50));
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
    const auto files = outpostWithTheClubberAt(float(m::mission1Squad.x) + 3.0f, float(m::mission1Squad.z) + 2.0f);
    ASSERT_FALSE(files.empty());
    const e2e::DataOverlay overlay(files);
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
    // Each phase lasts its game time (the checksum log's ticks), not the
    // test's clock: on a loaded machine the program runs the fight at its
    // own pace, and a phase on the wall clock let the clubber fell the whole
    // squad before it was sent on aggressive.
    if (!step("player: Mara alone on aggressive while the clubber fights the squad: no mate hit by her", 60,
              [&](e2e::Step& s) -> std::string {
                  const int64_t from = gameTick(player);
                  s.until([&] { return !friendlyFire().empty() || gameTick(player) > from + 15 * ticksPerSecond; });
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
             const int64_t from = gameTick(player);
             s.until([&] {
                 return !friendlyFire().empty() || raiderDown(player) || gameTick(player) > from + 60 * ticksPerSecond;
             });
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
