// A won fight shows the win picture, in the real window: the Outpost with its
// wounded raider brought near the squad and one trigger more, his death ends
// the mission to the win picture; he is felled by right clicks on him, the
// picture shows, a click on it brings back the title.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "e2e/combat_truth_kit.h"
#include "e2e/e2e_kit.h"
#include "model/script/trigger.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"

namespace combat_truth_e2e {

TEST_F(CombatTruth, AWonMissionShowsTheWinPicture) {
    // Where the aimed-shot road finds him clickable: up and right of the
    // squad, asleep until hurt.
    const float rx = 15.0f, rz = 10.0f;
    ViewStart start;
    const std::string mission = outpostWithTheRaiderAt(rx, rz, false, &start, [](World& world) {
        auto trigger = std::make_unique<Trigger>();
        trigger->setName(String("e2e guard felled"));
        auto dead = std::make_unique<ConditionQuantityCheckUnit>();
        dead->unit = String("guard");
        dead->check.type = QuantityType{String("Alive"), String()};
        dead->check.has = QualifiedNumber{0, 1, 1};
        trigger->addProperty(std::move(dead));
        auto end = std::make_unique<ActionEndMission>();
        end->exitTo = String("Win Screen");
        trigger->addProperty(std::move(end));
        world.triggers.addTrigger(std::move(trigger));
    });
    ASSERT_FALSE(mission.empty());
    const e2e::DataOverlay overlay({{"core/" + m::findMission("mission1")->file(), mission}});
    e2e::Seat& player = *first_;
    if (!startOutpost(player, overlay)) return;
    const View view(start);
    const std::string winPicture = corePath("gui/back/winscreen.jpg");
    int64_t differing = -1;
    const auto showsWin = [&](const std::string& shot) {
        differing = shot.empty() ? -1 : player.differing(shot, winPicture, 0, 0, 800, 600, e2e::jpegFuzzPercent);
        return differing >= 0 && differing <= 800 * 600 / 200;
    };
    int32_t clicks = 0;
    if (!step("player: right clicks on the raider until he falls: the win picture", 180,
              [&](e2e::Step& s) -> std::string {
                  auto clicked = std::chrono::steady_clock::now() - std::chrono::seconds(30);
                  if (!s.until([&] {
                          player.moveTo(e2e::playRest.x, e2e::playRest.y);
                          if (showsWin(player.picture("fight"))) return true;
                          if (raiderDown(player) ||
                              std::chrono::steady_clock::now() - clicked < std::chrono::seconds(3))
                              return false;
                          // On the ground his body lies just above his feet; on
                          // his feet (the first shot missed) it is the torso.
                          bool lying = true;
                          const Point feet = raiderOnScreen(player, view, rx, rz, &lying);
                          player.moveTo(feet.x, feet.y - (lying ? 6 : 50));
                          std::this_thread::sleep_for(std::chrono::milliseconds(300));
                          player.window->run(xdo::Window::click(3));
                          ++clicks;
                          clicked = std::chrono::steady_clock::now();
                          return false;
                      }))
                      return "expected the win picture after " + std::to_string(clicks) + " right clicks (" +
                             std::to_string(differing) + " pixels differ; raider " +
                             (raiderDown(player) ? "down" : "standing") + "); " + s.why();
                  return "";
              }))
        return;
    EXPECT_TRUE(raiderDown(player)) << "the win picture came before the raider fell";
    step("player: a click on the win picture: the title", 40, [&](e2e::Step& s) -> std::string {
        // The picture takes a click once it has shown a moment.
        int32_t polls = 0;
        if (!s.until([&] {
                if (showsTitle(player, "title_again")) return true;
                if (polls++ % 10 == 0) player.click(400, 300);
                return false;
            }))
            return "expected the title after a click; " + s.why();
        return "";
    });
}

}  // namespace combat_truth_e2e
