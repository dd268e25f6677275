// The Gear tutorial played in the real window by clicks and keys (the
// fixture: tutorial_road_kit.h).
#include <gtest/gtest.h>

#include "e2e/tutorial_road_kit.h"

namespace tutorial_e2e {

// Gear: the equipment screen opened by I brings the next prompt, over it;
// member 1 alone picks the grenade up and drags it from the equipment
// screen onto its hand on the bar; from a clear spot it throws it at the
// crate by Ctrl and a right click; it picks up the mine, then the
// lockpicks, and picks the chest's lock (Alt+2 and a click) and opens it;
// it opens the store and walks in, the squad after it; it sneaks and
// opens the sleeping raider's pockets; it fights him by clicks until he is
// dead, and takes all from his body: each prompt only after its act, the
// last one's Done ending the tutorial on the win picture, then the title. The screenshots of the
// Gear tutorial.
TEST_F(TutorialXvfb, GearPromptsWaitForEachActToTheTitle) {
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
    if (!prompt(player, "throw the grenade at the crate")) return;
    player.key("i");
    if (!equipmentGone(player)) return;
    // From a clear spot six units from the crate at (30, 14), away from the
    // squad, the view centred on member 1 there. The view stays on the
    // squad's start, where that spot is above its top: member 1 walks on
    // half way first, the view centred on it there.
    ASSERT_TRUE(onMember.shows(onMember.at(18, 15)));
    clickAt(player, onMember.at(18, 15));
    if (!noPrompt(player, "thrown the grenade (walking half way)")) return;
    std::optional<View> halfWay;
    if (!viewOnMember(player, "half way", &halfWay)) return;
    ASSERT_TRUE(halfWay->shows(halfWay->at(24, 16)));
    clickAt(player, halfWay->at(24, 16));
    if (!noPrompt(player, "thrown the grenade (walking)")) return;
    std::optional<View> spot;
    if (!viewOnMember(player, "at its throwing spot", &spot)) return;
    const View& atSpot = *spot;
    const Point crate = atSpot.at(30, 14);
    ASSERT_TRUE(atSpot.shows(crate));
    // A throw may fall wide of the crate: the next grenade of the stack
    // (or, once none is left, the rifle) dragged onto the hand again first.
    const auto rearm = [&] {
        player.key("i");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        dragTo(player, row, {416, barTop + 84});
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        player.key("i");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    };
    if (!shootUntilPrompt(player, crate, "the crate with the grenade in hand", rearm)) return;
    if (!prompt(player, "pick up the mine") || !noPrompt(player, "picked up the mine")) return;
    ASSERT_TRUE(atSpot.shows(item(atSpot.at(16, 12))));
    if (!useUntilPrompt(player, {item(atSpot.at(16, 12))}, "the mine")) return;
    if (!prompt(player, "pick the chest's lock (Alt+2), open it")) return;
    // The lockpicks at (18, 12) and the chest at (24, 20), the view on
    // member 1 where it took the mine.
    std::optional<View> nearItems;
    if (!viewOnMember(player, "where it took the mine", &nearItems)) return;
    if (!pickUp(player, *nearItems, 18, 12, "the lockpicks") || !noPrompt(player, "opened the chest (lockpicks taken)"))
        return;
    const Point chest = nearItems->at(24, 20);
    ASSERT_TRUE(nearItems->shows(chest));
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
