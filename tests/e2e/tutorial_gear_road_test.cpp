// The Gear tutorial played in the real window by clicks and keys, as a
// player would (the fixture: tutorial_road_kit.h).
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/tutorial_road_kit.h"
#include "front/wsquad_setup.h"

namespace tutorial_e2e {

// Gear: the equipment screen opened by I brings the next prompt, over it;
// member 1 alone picks the grenade up and drags it from the equipment
// screen onto its hand on the bar; Mara Quill, whom the next prompt names,
// selected by her button on the bar, walks near the crate and throws her
// grenades at it by Ctrl and a right click, each bursting in the picture,
// until it breaks; member 1 picks up the mine, then the lockpicks, is told
// it cannot attack the chest (Ctrl and a right click on it), and picks the
// chest's lock (Alt+2 and a click) and opens it; it opens the store and
// walks in, the squad after it; it sneaks and opens the sleeping raider's
// pockets; it fights him by clicks until he is dead, and takes all from
// his body: each prompt only after its act, the last one's Done ending the
// tutorial on the win picture, then the title.
TEST_F(TutorialRoad, TheGearTutorialToItsEndAsAPlayerWould) {
    e2e::Seat& player = *first_;
    if (!startTutorial(player, 2, "Gear")) return;
    if (!prompt(player, "open the equipment screen") || !noPrompt(player, "opened the equipment screen")) return;
    const View start(10, 10);
    band(player, around(start.at(10, 10)));
    player.key("i");
    if (!prompt(player, "take the grenade into a hand")) return;
    // The equipment screen as it stands before the pick-up.
    const Region pane = equipmentList();
    std::string before;
    if (!step("player: the equipment screen before the pick-up, I closes it", 30, [&](e2e::Step& s) -> std::string {
            s.until([&] {
                player.moveTo(e2e::playRest.x, e2e::playRest.y);
                before = player.picture("equipment_before");
                return !before.empty();
            });
            player.key("i");
            return before.empty() ? "expected a picture; " + s.why() : "";
        }))
        return;
    // A prompt's box stays until its Done: the one check before each act
    // (or the act's own step) sees any prompt come early since the last.
    if (!equipmentGone(player)) return;

    // The squad stands over the grenade at (14, 12): walked aside to
    // (6, 16) first; then member 1 alone, by its keypad key.
    const View onMember(10, 10);
    const int32_t barTop = onMember.height;
    clickAt(player, onMember.at(6, 16));
    if (!noPrompt(player, "the grenade in a hand (walking aside)")) return;
    player.key("KP_1");
    const Point grenade = item(onMember.at(14, 12));
    ASSERT_TRUE(onMember.shows(grenade));
    Point row{};
    const e2e::PictureSize equipment = e2e::zarSize(corePath("gui/back/lequip.zar"));
    const Dialog equipmentScreen =
        dialog(player, "lequip", (800 - equipment.width) / 2 - 200, (barTop - equipment.height) / 2);
    if (!step("player: a click on the grenade picks it up: a new row on the equipment screen", 120,
              [&](e2e::Step& s) -> std::string {
                  auto clicked = std::chrono::steady_clock::now() - std::chrono::seconds(30);
                  if (!s.until([&] {
                          if (std::chrono::steady_clock::now() - clicked > std::chrono::seconds(20)) {
                              clickAt(player, grenade);
                              clicked = std::chrono::steady_clock::now();
                          }
                          std::this_thread::sleep_for(std::chrono::milliseconds(3000));
                          confirmStack(player);
                          player.key("i");
                          std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                          player.moveTo(e2e::playRest.x, e2e::playRest.y);
                          const std::string shot = player.picture("equipment");
                          if (shot.empty()) return false;
                          // The count's dialog came late: it holds the keys.
                          if (confirmStack(player, shot)) return false;
                          if (shows(player, shot, equipmentScreen) && newRow(player, before, shot, pane, &row))
                              return true;
                          player.key("i");
                          return false;
                      }))
                      return "expected the grenade's row on the equipment screen; " + s.why();
                  return "";
              }))
        return;
    // Dragged onto the first hand on the bar; the bar then, the grenade in
    // that hand, kept.
    std::string armed;
    if (!step("player: the grenade dragged onto a hand: the next prompt", 60, [&](e2e::Step& s) -> std::string {
            const Dialog box = promptBox(player);
            auto dragged = std::chrono::steady_clock::now() - std::chrono::seconds(30);
            if (!s.until([&] {
                    if (std::chrono::steady_clock::now() - dragged > std::chrono::seconds(10)) {
                        dragTo(player, row, {416, barTop + 84});
                        dragged = std::chrono::steady_clock::now();
                    }
                    armed = player.picture("equipped");
                    return !armed.empty() && showsPrompt(player, armed, box);
                }))
                return "expected the next prompt once the grenade was in a hand; " + s.why();
            return "";
        }))
        return;
    if (!prompt(player, "Mara throws best: walk her near the crate, throw")) return;
    player.key("i");
    if (!equipmentGone(player)) return;
    // Mara Quill, the squad's grenadier (the title squad's member of the
    // grenadier's file), is selected by her button on the bar and walked to
    // four units before the crate at (30, 14): the pointer on it shows her
    // chance (80%) there. Each Ctrl and right click on the crate throws one
    // of her grenades, which bursts where it lands, in the picture; the
    // crate broken brings the next prompt.
    const auto& squadFiles = WSquadSetup::defaultMembers;
    const int32_t mara = int32_t(std::find_if(squadFiles.begin(), squadFiles.end(), [](const char* f) {
                                     return std::string(f).find("Grenade") != std::string::npos;
                                 }) - squadFiles.begin()) + 1;
    ASSERT_LE(mara, int32_t(squadFiles.size()));
    player.click(236 + 81 * (mara - 1) + 40, barTop + 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::optional<View> byCrate;
    if (!walkMember(player, mara, {25.5f, 13.0f, 26.5f, 15.0f}, "to four units before the crate", &byCrate)) return;
    const Point crate = byCrate->at(30, 14);
    ASSERT_TRUE(byCrate->shows(crate));
    player.window->run(xdo::Window::keyDown("ctrl"));
    player.moveTo(crate.x, crate.y - 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    player.picture("chance_on_the_crate");
    player.window->run(xdo::Window::keyUp("ctrl"));
    // Bright fire over the ground round the crate: the burst's sprite
    // (the earth, the crate and the members are dull).
    const auto fiery = [&](const std::string& shot) {
        const e2e::Pixels p = e2e::readPixels(player.work.path(), shot);
        int32_t fire = 0;
        for (int32_t y = crate.y - 110; y < crate.y + 30; ++y)
            for (int32_t x = crate.x - 80; x < crate.x + 80; ++x) {
                if (!p.inside(x, y)) continue;
                const uint8_t* c = p.at(x, y);
                fire += c[0] > 200 && c[1] > 60 && c[2] < 130 && c[0] - c[2] > 110;
            }
        return fire;
    };
    // Each throw watched for its burst in pictures taken one after another
    // for six seconds (a loaded machine's game runs slower than the clock),
    // then the prompt looked for, each picture still watched for the burst.
    std::string burst;
    if (!step("player: Ctrl+right-click on the crate: Mara throws, a burst, until the crate breaks: the next prompt",
              120, [&](e2e::Step& s) -> std::string {
                  static constexpr Point offsets[] = {{0, -8}, {4, -14}, {-4, -4}};
                  const Dialog box = promptBox(player);
                  size_t tries = 0;
                  auto thrown = std::chrono::steady_clock::now() - std::chrono::seconds(30);
                  if (!s.until([&] {
                          if (std::chrono::steady_clock::now() - thrown > std::chrono::seconds(8)) {
                              const Point o = offsets[tries++ % std::size(offsets)];
                              forceAttack(player, {crate.x + o.x, crate.y + o.y});
                              thrown = std::chrono::steady_clock::now();
                              while (burst.empty() && std::chrono::steady_clock::now() - thrown < std::chrono::seconds(6)) {
                                  const std::string shot = player.picture("throwing");
                                  if (!shot.empty() && fiery(shot) > 40) burst = shot;
                              }
                          }
                          const std::string shot = player.picture("thrown");
                          if (shot.empty()) return false;
                          if (burst.empty() && fiery(shot) > 40) burst = shot;
                          return showsPrompt(player, shot, box);
                      }))
                      return "expected the next prompt once the crate broke; " + s.why();
                  return "";
              }))
        return;
    EXPECT_FALSE(burst.empty()) << "no burst seen by the crate";
    {
        // Mara threw, and the message log tells what her grenades did to it.
        bool byMara = false;
        for (const std::string& line : traced(player, "log "))
            byMara |= line.find("Mara Quill") != std::string::npos && line.find("Crate") != std::string::npos;
        EXPECT_TRUE(byMara) << "no log line of Mara's throw at the crate";
    }
    if (!prompt(player, "pick up the mine") || !noPrompt(player, "picked up the mine")) return;
    // Member 1, which took the grenade at (14, 12), picks up the mine at
    // (16, 12), the view on it.
    std::optional<View> atGrenade;
    if (!viewOnMember(player, "where it took the grenade", &atGrenade)) return;
    ASSERT_TRUE(atGrenade->shows(item(atGrenade->at(16, 12))));
    if (!useUntilPrompt(player, {item(atGrenade->at(16, 12))}, "the mine")) return;
    if (!prompt(player, "pick the chest's lock (Alt+2), open it")) return;
    // The lockpicks at (18, 12) and the chest at (24, 20), the view on
    // member 1 where it took the mine.
    std::optional<View> nearItems;
    if (!viewOnMember(player, "where it took the mine", &nearItems)) return;
    if (!pickUp(player, *nearItems, 18, 12, "the lockpicks") || !noPrompt(player, "opened the chest (lockpicks taken)"))
        return;
    // The chest at (24, 20) lies below the view on member 1 by the
    // lockpicks: it walks on to (21, 16), the view on it there.
    ASSERT_TRUE(nearItems->shows(nearItems->at(21, 16)));
    clickAt(player, nearItems->at(21, 16));
    if (!noPrompt(player, "opened the chest (walking to it)")) return;
    std::optional<View> beforeChest;
    if (!viewOnMember(player, "before the chest", &beforeChest)) return;
    const Point chest = beforeChest->at(24, 20);
    ASSERT_TRUE(beforeChest->shows(chest));
    // Ctrl and a right click on the chest: no target, the log says.
    if (!step("player: Ctrl+right-click on the chest: \"cannot attack that\" in the log", 30,
              [&](e2e::Step& s) -> std::string {
                  const size_t before = traced(player, "log ").size();
                  forceAttack(player, {chest.x, chest.y - 10});
                  std::string said;
                  if (!s.until([&] {
                          const std::vector<std::string> log = traced(player, "log ");
                          if (log.size() <= before) return false;
                          said = log.back();
                          return true;
                      }))
                      return "expected a log line; " + s.why();
                  if (said.find("cannot attack that") == std::string::npos)
                      return "expected \"cannot attack that\"; the log says \"" + said + "\"";
                  return "";
              }))
        return;
    // Alt held, 2 (the lockpick skill), a click on the chest; then a click
    // opens it once the lock is picked. A pick that fails is tried again,
    // only after two clicks to open have failed, as a pick on an open lock
    // locks it again; each click only once member 1 stands idle, done with
    // the last (its walk, its pick).
    if (!step("player: Alt+2 and a click on the chest, then a click again: the next prompt", 90,
              [&](e2e::Step& s) -> std::string {
                  const Dialog box = promptBox(player);
                  auto tried = std::chrono::steady_clock::now() - std::chrono::seconds(60);
                  int32_t round = 0;
                  bool opened = false;
                  if (!s.until([&] {
                          // Open, the chest shows its loot window: a click
                          // now would close it.
                          const std::vector<Placed> squad = placed(player, 1);
                          const bool idle = !squad.empty() && squad.front().idle();
                          if (!opened && idle && std::chrono::steady_clock::now() - tried > std::chrono::seconds(3)) {
                              if (round++ % 3 == 0) {
                                  altKey(player, "2");
                                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                              }
                              clickAt(player, {chest.x, chest.y - 10});
                              tried = std::chrono::steady_clock::now();
                          }
                          const std::string shot = player.picture("chest");
                          if (shot.empty()) return false;
                          opened = opened || shows(player, shot, lootWindow(player));
                          return showsPrompt(player, shot, box);
                      }))
                      return "expected the next prompt once the chest opened; " + s.why();
                  return "";
              }))
        return;
    if (!prompt(player, "the chest is open, a raider sleeps in the store") || !closeLootWindow(player)) return;
    // The store (32..48, 24..38), its door at (39, 24) in its front wall,
    // the raider asleep at (36, 34). Member 1 alone walks before it, the
    // view on it there; a click on the door opens it, one inside walks in:
    // the theft's prompt.
    std::optional<View> byChest;
    if (!viewOnMember(player, "by the chest", &byChest)) return;
    ASSERT_TRUE(byChest->shows(byChest->at(34, 21)));
    clickAt(player, byChest->at(34, 21));
    if (!noPrompt(player, "entered the store (walking to it)")) return;
    std::optional<View> byStore;
    if (!viewOnMember(player, "before the store", &byStore)) return;
    const Point storeDoor = byStore->at(39, 24), inside = byStore->at(41, 27);
    ASSERT_TRUE(byStore->shows(storeDoor) && byStore->shows(inside));
    if (!useUntilPrompt(player,
                        {{storeDoor.x, storeDoor.y - 20}, inside, {storeDoor.x + 12, storeDoor.y - 30}, inside,
                         {storeDoor.x + 6, storeDoor.y - 45}, inside},
                        "the store's door, then inside", true))
        return;
    if (!prompt(player, "sneak (Alt+1), steal (Alt+3)")) return;
    // The squad in after it, by the door, well away from the sleeper (a
    // prompt while it walks fails the walk).
    if (!walkSquad(player, {38, 25, 46, 29}, "into the store by its door")) return;
    // Member 1 (its keypad key twice: the view on it) sneaks (Alt+1),
    // then Alt+3 and a click on the raider open his pockets beside the
    // equipment screen (the next prompt comes over them, at once).
    std::optional<View> inStore;
    if (!viewOnMember(player, "in the store", &inStore)) return;
    const Point sleeper = inStore->at(36, 34);
    ASSERT_TRUE(inStore->shows(sleeper));
    altKey(player, "1");
    if (!step("player: Alt+3 and a click on the raider: his pockets beside the equipment screen", 120,
              [&](e2e::Step& s) -> std::string {
                  // He lies asleep: his picture over the ground.
                  static constexpr Point offsets[] = {{0, -8}, {10, -4}, {-10, -10}, {0, 0}};
                  size_t tries = 0;
                  auto tried = std::chrono::steady_clock::now() - std::chrono::seconds(60);
                  if (!s.until([&] {
                          if (std::chrono::steady_clock::now() - tried > std::chrono::seconds(12)) {
                              altKey(player, "3");
                              std::this_thread::sleep_for(std::chrono::milliseconds(300));
                              const Point o = offsets[tries++ % std::size(offsets)];
                              clickAt(player, {sleeper.x + o.x, sleeper.y + o.y});
                              tried = std::chrono::steady_clock::now();
                          }
                          const std::string shot = player.picture("pockets");
                          return !shot.empty() &&
                                 (shows(player, shot, lootWindow(player)) || showsPrompt(player, shot, promptBox(player)));
                      }))
                      return "expected his pockets' window; " + s.why();
                  return "";
              }))
        return;
    // The pockets' window brings the next prompt, over it; the window
    // closed by Done. Woken, he punches member 1 meanwhile.
    if (!prompt(player, "his pockets open, steal, attack him") || !closeLootWindow(player)) return;
    // Member 1's active hand (the first on the bar, x 346..486) showing a
    // grenade as when it was dragged there, pixel for pixel (an empty hand
    // differs by some 550 pixels, the rifle by some 1400): the other,
    // empty hand taken by U, as a click on an enemy beside it would throw
    // the grenade at both.
    if (!step("player: the hand on the bar: no grenade in it, U swaps to the other", 30,
              [&](e2e::Step& s) -> std::string {
                  const Region hand{346, barTop + 50, 140, 69};
                  std::string shot;
                  s.until([&] { return !(shot = player.picture("hands")).empty(); });
                  if (shot.empty()) return "expected a picture; " + s.why();
                  const int64_t changed = player.differing(armed, shot, hand.x, hand.y, hand.w, hand.h, 8.0);
                  if (changed < 0) return "expected the hand's pixels compared";
                  if (changed < hand.w * hand.h / 50) player.key("u");
                  return "";
              }))
        return;
    // A click on him where the trace places him (over his ground point,
    // lying or standing), again every 5 s: he is dead when the next
    // prompt shows (the box holds the World; the trace, written in its
    // own time, catches up with the tick it stopped at).
    if (!step("player: clicks on the raider until he is down: the next prompt", 120, [&](e2e::Step& s) -> std::string {
            static constexpr Point offsets[] = {{0, -30}, {0, -8}, {6, -40}, {-6, -20}};
            const Dialog box = promptBox(player);
            size_t tries = 0;
            auto clicked = std::chrono::steady_clock::now() - std::chrono::seconds(60);
            if (!s.until([&] {
                    if (std::chrono::steady_clock::now() - clicked > std::chrono::seconds(5)) {
                        const std::vector<Placed> raider = placed(player, 2);
                        if (!raider.empty() && raider.front().hp > 0) {
                            const Point at = inStore->at(raider.front().x, raider.front().z);
                            const Point o = offsets[tries++ % std::size(offsets)];
                            clickAt(player, {at.x + o.x, at.y + o.y});
                        }
                        clicked = std::chrono::steady_clock::now();
                    }
                    const std::string shot = player.picture("attacking");
                    return !shot.empty() && showsPrompt(player, shot, box);
                }))
                return "expected the next prompt once he was down; " + s.why();
            std::vector<Placed> raider;
            e2e::waitFor(
                [&] {
                    raider = placed(player, 2, nullptr, true);
                    return !raider.empty() && !anyAlive(raider);
                },
                5);
            if (raider.empty() || anyAlive(raider))
                return "expected him dead when the prompt showed; " +
                       (raider.empty() ? std::string("not in the trace")
                                       : "his hp " + std::to_string(raider.front().hp));
            return "";
        }))
        return;
    if (!prompt(player, "he is down, loot the body")) return;
    // A click on the body opens its loot window; Take All gives member 1
    // his lorecube: the last prompt, whose Done ends the tutorial.
    if (!step("player: a click on the body, Take All: the last prompt", 60, [&](e2e::Step& s) -> std::string {
            static constexpr Point offsets[] = {{0, -6}, {10, -4}, {-10, -8}, {0, 2}};
            const std::vector<Placed> raider = placed(player, 2);
            if (raider.empty()) return "expected him in the trace";
            const Point body = inStore->at(raider.front().x, raider.front().z);
            const Dialog window = lootWindow(player);
            size_t tries = 0;
            auto clicked = std::chrono::steady_clock::now() - std::chrono::seconds(60);
            if (!s.until([&] {
                    if (std::chrono::steady_clock::now() - clicked > std::chrono::seconds(8)) {
                        const Point o = offsets[tries++ % std::size(offsets)];
                        clickAt(player, {body.x + o.x, body.y + o.y});
                        clicked = std::chrono::steady_clock::now();
                    }
                    const std::string shot = player.picture("body");
                    return !shot.empty() && shows(player, shot, window);
                }))
                return "expected his loot window; " + s.why();
            return takeAll(player, s, "what he carried");
        }))
        return;
    if (!prompt(player, "the Gear tutorial finished")) return;
    step("player: the tutorial ends on the win picture, a click: the title", 60,
         [&](e2e::Step& s) -> std::string { return winPictureThenTitle(player, s, "gear"); });
}

}  // namespace tutorial_e2e
