// Each tutorial played in the real window by the acts its prompts ask for
// (the fixture: tutorial_road_kit.h): before each act the next prompt has
// not shown, every prompt shows once and in order, and the last one's Done
// ends the tutorial on the win picture, then the title. Gear's road is its
// own (tutorial_gear_road_test.cpp).
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/turns_road_kit.h"
#include "e2e/tutorial_road_kit.h"
#include "support/child_process.h"

namespace tutorial_e2e {

// Basics: the squad selected by a band and walked out of its corner, then
// to the low wall (the view centred on a member by its keypad key pressed
// twice), crouched, laid prone and stood up by the keypad, then walked to
// the hut's door; member 1 opens it and takes the first aid kit from the
// locker inside; the squad walks to the rats' hut: each prompt after its
// act; the squad fights the rats (its sentries on, going in after them
// when they stay in their hut) and walks onto the exit grid: the last
// prompt.
void TutorialRoad::basics(e2e::Seat& player) {
    if (!startTutorial(player, 0, "Basics")) return;
    if (!prompt(player, "select and walk") || !noPrompt(player, "walked")) return;

    // The squad at its spawn point (10, 10), the camera on it.
    const View start(10, 10);
    const Point walkTo = start.at(21, 12);
    ASSERT_TRUE(start.shows(walkTo));
    band(player, around(start.at(10, 10)));
    clickAt(player, walkTo);
    if (!prompt(player, "run, walk to the low wall") || !noPrompt(player, "reached the low wall")) return;

    // The view on member 1, which stands within two units of (21, 12).
    centreOnMember(player, 1, 500);
    const View onMember(21, 12);
    // The squad banded again there and walked into the wall's zone, clear
    // of the rubble the wall is.
    band(player, around(onMember.at(21, 12)));
    const Point wall = onMember.at(23, 20);
    ASSERT_TRUE(onMember.shows(wall));
    clickAt(player, wall);
    if (!prompt(player, "look around, crouch", 60)) {
        ADD_FAILURE() << "orders:\n" << player.user.read("orders.txt");
        return;
    }
    if (!noPrompt(player, "crouched")) return;
    player.key("KP_Decimal");
    if (!prompt(player, "go prone") || !noPrompt(player, "gone prone")) return;
    player.key("KP_0");
    if (!prompt(player, "stand, walk to the hut's door") || !noPrompt(player, "reached the hut's door")) return;
    player.key("KP_Enter");
    // An order given while the squad gets up is not taken.
    if (!step("player: the squad stands up (keypad Enter)", 30, [&](e2e::Step& s) -> std::string {
            const size_t frames = logLines(player);
            if (!s.until([&] { return logLines(player) > frames + 60; }))
                return "expected the World to run on; " + s.why();
            return "";
        }))
        return;
    // The squad walks toward the hut, then into the door's zone; the view
    // follows member 1 by its keypad key (pressed again: centred; it also
    // selects the member alone, so the squad is banded again), since the
    // hut's door lies beyond the view's edge. The squad walks together:
    // one member alone finds no way out of the squad around it.
    centreOnMember(player);
    const View atWall(23, 20);
    band(player, around(atWall.at(23, 20)));
    const Point onTheWay = atWall.at(16, 22);
    ASSERT_TRUE(atWall.shows(onTheWay));
    clickAt(player, onTheWay);
    if (!noPrompt(player, "reached the hut's door (on the way)")) return;
    centreOnMember(player);
    const View nearHut(16, 23);
    band(player, around(nearHut.at(16, 23)));
    const Point doorStep = nearHut.at(12, 27);
    ASSERT_TRUE(nearHut.shows(doorStep));
    clickAt(player, doorStep);
    if (!prompt(player, "open the hut's door", 60) || !noPrompt(player, "opened the door")) return;
    // Member 1 alone (its keypad key: the view centred on it) opens the
    // door at (13, 30), its slab standing over its ground point.
    std::optional<View> onMember1;
    if (!viewOnMember(player, "by the hut", &onMember1)) return;
    const View& atDoor = *onMember1;
    const Point door = atDoor.at(13, 30);
    ASSERT_TRUE(atDoor.shows(door));
    if (!useUntilPrompt(player, {{door.x, door.y - 20}, {door.x + 12, door.y - 30}, {door.x + 6, door.y - 45}},
                        "the hut's door"))
        return;
    if (!prompt(player, "search the locker, take the first aid kit") || !noPrompt(player, "taken the first aid kit"))
        return;
    // The locker at (12, 36) under the roof: a click on it walks member 1
    // in through the open door and opens its loot window; Take All. The
    // view on member 1 again, where it opened the door.
    std::optional<View> byDoor;
    if (!viewOnMember(player, "at the hut's door", &byDoor)) return;
    const Point locker = byDoor->at(12, 36);
    ASSERT_TRUE(byDoor->shows(locker));
    if (!step("player: a click on the locker opens its loot window, Take All: the next prompt", 90,
              [&](e2e::Step& s) -> std::string { return loot(player, s, {locker.x, locker.y - 20}); }))
        return;
    if (!prompt(player, "heal (Alt+5), the rats' hut") || !closeEquipment(player) ||
        !noPrompt(player, "gone into the rats' hut"))
        return;
    // The squad out of the hut to the yard before the rats' hut (its
    // doorway at x 46..48 in its front wall at z = 30), then in: the rats'
    // prompt once the rats see the squad there, or once a member is inside.
    bool ratsPrompt = false;
    const Area ratsYard{42, 24, 52, 29}, ratsHut{44, 31, 50, 35};
    if (!walkSquad(player, ratsYard, "to the yard before the rats' hut", &ratsPrompt)) return;
    if (!ratsPrompt && !walkSquad(player, ratsHut, "into the rats' hut", &ratsPrompt)) return;
    ASSERT_TRUE(ratsPrompt) << "expected the rats' prompt once the squad was in their hut";
    {
        // The yard before their hut and the hut (36..58, 20..46), which a
        // member's body overlaps from half a unit off.
        const std::vector<Placed> squad = placed(player, 1, nullptr, true);
        ASSERT_TRUE(std::any_of(squad.begin(), squad.end(), [](const Placed& p) {
            return p.hp > 0 && Area{35.5f, 19.5f, 58.5f, 46.5f}.holds(p);
        })) << "expected a member before the rats' hut or in it when their prompt showed";
    }
    if (!prompt(player, "two rats, click them or keypad +")) return;
    // The whole squad (keypad "/") set to fire on its own (keypad "+"): the
    // rats mostly come out at it and fall to its fire. Should they stay in
    // their hut, out of its sight, it goes in after them and the player
    // clicks on them, until both are dead: the exit's prompt, not before.
    player.key("KP_Divide");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    player.key("KP_Add");
    // About 20 s of play at 14 ticks a second.
    constexpr unsigned fightTicks = 280;
    bool exitPrompt = false;
    if (!step("player: the squad fires at the rats on its own: the exit's prompt, or 280 ticks of play", 40,
              [&](e2e::Step& s) -> std::string {
                  const Dialog box = promptBox(player);
                  unsigned start = 0, frame = 0;
                  placed(player, 2, &start);
                  if (!s.until([&] {
                          player.moveTo(e2e::playRest.x, e2e::playRest.y);
                          const std::string shot = player.picture("fighting");
                          if (!shot.empty() && showsPrompt(player, shot, box)) return exitPrompt = true;
                          placed(player, 2, &frame);
                          return frame >= start + fightTicks;
                      }))
                      return "expected the exit's prompt or the World to run on; " + s.why();
                  return "";
              }))
        return;
    if (!exitPrompt && !clickActorsUntilPrompt(player, 2, "rat", ratsHut, &exitPrompt, 3 * fightTicks, 90)) return;
    ASSERT_TRUE(exitPrompt) << "expected the exit's prompt once the squad went in after the rats";
    // The box holds the World, but the trace's last record may be up to ten
    // ticks older than the last shot: the rats are looked at in the first
    // record after the box.
    unsigned exitFrame = 0;
    placed(player, 2, &exitFrame, true);
    if (!prompt(player, "walk onto the exit grid")) return;
    if (!step("player: the trace's first record after the exit's prompt has both rats dead", 30,
              [&](e2e::Step& s) -> std::string {
                  std::vector<Placed> rats;
                  unsigned frame = 0;
                  if (!s.until([&] {
                          rats = placed(player, 2, &frame);
                          return frame > exitFrame;
                      }))
                      return "expected a record after frame " + std::to_string(exitFrame) + "; " + s.why();
                  if (rats.size() != 2) return "expected two rats in the record; " + std::to_string(rats.size());
                  for (const Placed& rat : rats)
                      if (rat.hp > 0)
                          return "expected both rats dead at frame " + std::to_string(frame) + "; one at " +
                                 std::to_string(rat.x) + ", " + std::to_string(rat.z) + " has " +
                                 std::to_string(rat.hp) + " hp";
                  return "";
              }))
        return;
    if (!noPrompt(player, "walked onto the exit grid")) return;
    // P, then Map: the wrist computer's map shows the yard with the
    // mission's marks (the hut's, met, green; the exit's, the one to go
    // for, white with its title), none of the script's zones the picture
    // once outlined in yellow; Briefs and the tutorial's title: its texts
    // read so far; Off.
    if (!step("player: P, Map: the mission's marks on the map, no zone's outline; Briefs: the prompts; Off", 30,
              [&](e2e::Step& s) -> std::string {
                  const e2e::PictureSize pad = e2e::zarSize(corePath("gui/back/vizpad.zar"));
                  const e2e::PictureSize small = faceSize("small");
                  const int32_t barHeight = 600 - View(0, 0).height;
                  const Dialog wrist = dialog(player, "vizpad", (800 - pad.width) / 2, (600 - barHeight - pad.height) / 2);
                  player.key("p");
                  if (!s.until([&] { return shows(player, player.picture("wrist_computer"), wrist); }))
                      return "expected the wrist computer after P; " + s.why();
                  player.click(wrist.x + 20 + small.width / 2, wrist.y + 370 + small.height / 2);
                  player.moveTo(e2e::playRest.x, e2e::playRest.y);
                  int32_t marks[2] = {}, zone = 0;
                  if (!s.until([&] {
                          const std::string shot = player.picture("wrist_computer_map");
                          if (shot.empty()) return false;
                          const e2e::Pixels p = e2e::readPixels(player.work.path(), shot);
                          marks[0] = marks[1] = zone = 0;
                          for (int32_t y = wrist.y + 60; y < wrist.y + 390; ++y)
                              for (int32_t x = wrist.x + 250; x < wrist.x + 760; ++x) {
                                  if (!p.inside(x, y)) continue;
                                  const uint8_t* c = p.at(x, y);
                                  marks[0] += c[0] > 220 && c[1] > 220 && c[2] > 220;
                                  marks[1] += c[1] > 200 && c[0] < 60 && c[2] < 60;
                                  zone += c[0] > 200 && c[1] > 175 && c[1] < 215 && c[2] < 100;
                              }
                          return marks[0] > 20 && marks[1] > 20;
                      }))
                      return "expected a white and a green mark on the map; " + std::to_string(marks[0]) + " white, " +
                             std::to_string(marks[1]) + " green pixels; " + s.why();
                  if (zone > 0) return "expected no zone's yellow outline; " + std::to_string(zone) + " pixels";
                  // Briefs, then the tutorial's title (the list's first row): the
                  // briefing and every prompt shown so far, in green lines.
                  player.click(wrist.x + 20 + small.width / 2, wrist.y + 340 + small.height / 2);
                  std::this_thread::sleep_for(std::chrono::milliseconds(800));
                  player.click(wrist.x + 400, wrist.y + 79);
                  player.moveTo(e2e::playRest.x, e2e::playRest.y);
                  int32_t lines = 0;
                  if (!s.until([&] {
                          const std::string shot = player.picture("wrist_computer_prompts");
                          if (shot.empty()) return false;
                          const e2e::Pixels p = e2e::readPixels(player.work.path(), shot);
                          lines = 0;
                          for (int32_t y = wrist.y + 70; y < wrist.y + 380; ++y) {
                              int32_t green = 0;
                              for (int32_t x = wrist.x + 280; x < wrist.x + 700; ++x)
                                  if (p.inside(x, y) && p.at(x, y)[1] > 150 && p.at(x, y)[0] < 120) ++green;
                              lines += green > 3;
                          }
                          // A page of text: the briefing and ten prompts fill the well
                          // (some 140 rows of letters; an empty well none).
                          return lines > 100;
                      }))
                      return "expected the prompts' text on the briefs page; " + std::to_string(lines) +
                             " rows of letters; " + s.why();
                  return closeDialog(player, s, wrist, wrist.x + 20 + small.width / 2,
                                     wrist.y + 400 + small.height / 2, "wrist computer");
              }))
        return;
    // The exit grid covers (56..62, 16..28): the squad walked onto it (kept
    // a unit inside its edges), the last prompt once every living member
    // stands on it; its Done ends the tutorial on the win picture. The members
    // are looked at a unit and a half around the grid (a body's box touching
    // a grid tile counts), and further by as far as each walked between the
    // trace's last two records: the last may be up to ten ticks older than
    // the prompt (the mission ends with its box, so no later record comes),
    // and a member still running covers more than a unit in that time.
    bool lastPrompt = false;
    if (!walkSquad(player, {57, 17, 61, 27}, "onto the exit grid", &lastPrompt)) return;
    ASSERT_TRUE(lastPrompt) << "expected the last prompt once the squad stood on the exit grid";
    {
        using turns_e2e::PlaceLine;
        std::vector<PlaceLine> last, before;
        for (const PlaceLine& l : turns_e2e::placeLines(player)) {
            if (l.owner != 1) continue;
            if (!last.empty() && last.front().frame != l.frame) before = std::move(last), last.clear();
            last.push_back(l);
        }
        ASSERT_FALSE(last.empty()) << "expected the squad in the order trace";
        for (const PlaceLine& m : last) {
            if (m.hp <= 0) continue;
            float walked = 0;
            for (const PlaceLine& b : before)
                if (b.id == m.id) walked = std::hypot(m.x - b.x, m.z - b.z);
            EXPECT_TRUE(m.x >= 54.5f - walked && m.x <= 63.5f + walked && m.z >= 14.5f - walked &&
                        m.z <= 29.5f + walked)
                << "member " << m.id << " at " << m.x << ", " << m.z << " (frame " << m.frame << "), "
                << walked << " units from where it stood ten ticks before";
        }
    }
    if (!prompt(player, "the first tutorial finished")) return;
    step("player: the tutorial ends on the win picture, a click: the title", 60,
         [&](e2e::Step& s) -> std::string { return winPictureThenTitle(player, s, "basics"); });
}

// The squad members' handles ("index:stamp") in the order of their keypad
// keys, as the order trace's first record places them.
static std::vector<std::string> memberHandles(e2e::Seat& player) {
    std::vector<std::string> out;
    unsigned first = ~0u;
    for (const std::string& line : e2e::lines(player.user.read("orders.txt"))) {
        unsigned frame = 0, index = 0, stamp = 0;
        int owner = 0;
        if (std::sscanf(line.c_str(), "place %u %u:%u %d", &frame, &index, &stamp, &owner) < 4) continue;
        if (first == ~0u) first = frame;
        if (frame != first) break;
        if (owner == 1) out.push_back(std::to_string(index) + ":" + std::to_string(stamp));
    }
    return out;
}

// Range: the squad walked toward the range brings no prompt, and stops
// there; the gunners selected as the prompt names them (keypad 1, Shift
// with keypad 2, Shift with a click on Ilse's button), walked on to the
// firing line, the others behind them out of its line of fire, and
// crouched; Ctrl and a right click on each crate shoot it until it
// breaks, each break bringing the next prompt (Y and T pressed first, as
// the prompts ask; Dace walked in front of the others before his bursts),
// and only the gunners sent at the crates; the squad
// walked behind the row of crates brings the reload's, and the raiders
// fought down the last.
void TutorialRoad::range(e2e::Seat& player) {
    if (!startTutorial(player, 1, "Range")) return;
    if (!prompt(player, "shoot a crate, naming the gunners") || !noPrompt(player, "broken a crate")) return;
    // The squad at (12, 24), walked to (22, 28).
    const View start(12, 24);
    band(player, around(start.at(12, 24)));
    const Point walkTo = start.at(22, 28);
    ASSERT_TRUE(start.shows(walkTo));
    clickAt(player, walkTo);
    if (!noPrompt(player, "broken a crate (walking)")) return;
    // The gunners, as the prompt names them: Arlo by keypad 1, then Dace
    // added by Shift with keypad 2 and Ilse by Shift with a click on her
    // button. The view on member 1
    // first (its keypad key twice).
    const auto gunners = [&] {
        player.key("KP_1");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        player.key("shift+KP_2");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // Ilse by Shift and a click on her button on the bar, the fifth of
        // the squad's buttons (81 pixels apart from Arlo's at x 276) along
        // the bar's top.
        player.moveTo(276 + 4 * 81, View(0, 0).height + 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        player.window->run(xdo::Window::keyDown("shift"));
        player.window->run(xdo::Window::click(1));
        player.window->run(xdo::Window::keyUp("shift"));
        player.moveTo(e2e::playRest.x, e2e::playRest.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    };
    std::optional<View> atWalk;
    if (!viewOnMember(player, "where the squad walked", &atWalk)) return;
    gunners();
    // The gunners walked on to the firing line at (28, 32), the others
    // left behind them, out of the line of fire; from there the view on
    // Arlo shows the crates at (30, 36), (35, 36) and (40, 36).
    const Point line = atWalk->at(28, 32);
    ASSERT_TRUE(atWalk->shows(line));
    clickAt(player, line);
    if (!noPrompt(player, "broken a crate (the gunners walking on)")) return;
    std::optional<View> onMember1;
    if (!viewOnMember(player, "on the firing line", &onMember1)) return;
    const View& onMember = *onMember1;
    for (const float x : {30.0f, 35.0f, 40.0f}) ASSERT_TRUE(onMember.shows(onMember.at(x, 36)));
    gunners();
    // Crouched, as the prompt says: a mate's shot passes over them.
    player.key("KP_Decimal");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    static constexpr int attackOrder = 2;
    const size_t attacksBefore = ordersSent(player, attackOrder);
    if (!shootUntilPrompt(player, onMember.at(30, 36), "the first crate")) return;
    {
        // Every attack sent since came from a gunner, and each gunner had one.
        const std::vector<std::string> members = memberHandles(player);
        ASSERT_EQ(members.size(), 6u);
        std::vector<int32_t> sent(members.size(), 0);
        size_t seen = 0;
        for (const std::string& l : traced(player, "sent " + std::to_string(attackOrder) + " ")) {
            if (seen++ < attacksBefore) continue;
            char actor[32] = "";
            if (std::sscanf(l.c_str(), "sent %*u %31s", actor) != 1) continue;
            const auto at = std::find(members.begin(), members.end(), actor);
            ASSERT_NE(at, members.end()) << "an attack from no member: " << l;
            ++sent[size_t(at - members.begin())];
        }
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i] > 0, i == 0 || i == 1 || i == 4) << "member " << i + 1 << " sent " << sent[i] << " attacks";
    }
    if (!prompt(player, "fire modes (Y)") || !noPrompt(player, "broken the second crate")) return;
    // A burst hits whoever stands near its line: as the prompt says, Dace
    // alone (keypad 2) walks in front of the others, nearer the crates (on
    // open ground: a click on a figure picks its member), and the gunners
    // are selected and crouched again.
    player.key("KP_2");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const Point front = onMember.at(33, 32);
    ASSERT_TRUE(onMember.shows(front));
    clickAt(player, front);
    if (!noPrompt(player, "broken the second crate (Dace walking in front)")) return;
    gunners();
    player.key("KP_Decimal");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    player.key("y");
    if (!shootUntilPrompt(player, onMember.at(35, 36), "the second crate")) return;
    if (!prompt(player, "aimed shots (T)") || !noPrompt(player, "broken the last crate")) return;
    player.key("t");
    // A machine pistol's bursts can empty it before the last crate breaks:
    // R, as the reload prompt will teach, before each further try.
    if (!shootUntilPrompt(player, onMember.at(40, 36), "the last crate", [&] { player.key("r"); })) return;
    if (!prompt(player, "get behind the crates")) return;
    // The raiders, hostile now, see the squad and shout: the speech box
    // over the game bar, the view on the speaker; its Done closes it.
    if (!step("player: the raiders shout in the speech box, Done closes it", 90, [&](e2e::Step& s) -> std::string {
            const Dialog speech = speechBox(player);
            std::string shot;
            if (!s.until([&] {
                    player.moveTo(e2e::playRest.x, e2e::playRest.y);
                    shot = player.picture("shout");
                    return !shot.empty() && shows(player, shot, speech);
                }))
                return "expected the speech box; " + s.why();
            const e2e::PictureSize small = faceSize("small");
            return closeDialog(player, s, speech, speech.x + speech.w - 8 - small.width / 2,
                               speech.y + 89 + small.height / 2, "speech box");
        }))
        return;
    if (!noPrompt(player, "taken cover")) return;
    // The row of crates for cover stands along z = 24 from x = 30; the
    // squad, the view on it again, walks in behind it, away from the raiders.
    centreOnMember(player);
    const Point cover = onMember.at(33, 27);
    ASSERT_TRUE(onMember.shows(cover));
    band(player, around(onMember.at(26, 30)));
    clickAt(player, cover);
    if (!prompt(player, "reload (R)", 60) || !noPrompt(player, "beaten the raiders")) return;
    // The whole squad (keypad "/") set to fire on its own (keypad "+") at
    // the raiders coming at it; should they keep out of its sight, the
    // player clicks on them where the order trace places them, or sends
    // the squad at them. Their fall brings the last prompt.
    player.key("KP_Divide");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    player.key("KP_Add");
    bool lastPrompt = false;
    if (!clickActorsUntilPrompt(player, 2, "raider", Area{50, 8, 60, 20}, &lastPrompt, 3000, 300, true)) return;
    ASSERT_TRUE(lastPrompt) << "expected the last prompt once the raiders were down";
    if (!prompt(player, "range practice is over")) return;
    step("player: the tutorial ends on the win picture, a click: the title", 60,
         [&](e2e::Step& s) -> std::string { return winPictureThenTitle(player, s, "range"); });
}

// Waits, at most `cap`, until every order sent has run and the member
// `who` ("index:stamp") stands idle in a place record after the last of
// them, or until the turn has passed on from `turnFrame`: the road's next
// look then sees what its click did, without a fixed pause longer than
// the act.
static void awaitActed(e2e::Seat& player, const std::string& who, unsigned turnFrame, std::chrono::milliseconds cap) {
    const auto until = std::chrono::steady_clock::now() + cap;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        size_t sent = 0, ran = 0;
        unsigned lastRun = 0, lastTurn = 0;
        bool idle = false;
        for (const std::string& line : e2e::lines(player.user.read("orders.txt"))) {
            unsigned f = 0, index = 0, stamp = 0;
            char action[64] = "";
            if (line.rfind("sent ", 0) == 0) {
                ++sent;
            } else if (std::sscanf(line.c_str(), "run %u", &f) == 1) {
                ++ran;
                lastRun = f;
            } else if (std::sscanf(line.c_str(), "turn %u", &f) == 1 || std::sscanf(line.c_str(), "realtime %u", &f) == 1) {
                lastTurn = f;
            } else if (std::sscanf(line.c_str(), "place %u %u:%u %*d %*f,%*f,%*f hp %*d action %63s", &f, &index, &stamp,
                                   action) == 4 &&
                       std::to_string(index) + ":" + std::to_string(stamp) == who) {
                idle = f > lastRun && (std::string(action) == "-" || std::string(action) == "Breathe");
            }
        }
        if (lastTurn != turnFrame || (ran >= sent && idle)) return;
    } while (std::chrono::steady_clock::now() < until);
}

// Turns, fought in turns: the combat's and the points' prompts at the
// start; the member whose turn it is walks toward the patrol, then crouches
// by the keypad, each bringing the next prompt; then each member's turn a
// click on the nearest raider (or a walk toward it while it lies beyond
// the view, or Turn once its clicks send nothing), the raiders fighting
// back in theirs. The order trace's turn lines show the World stays in
// turns from the first raider's fall to the last one's; the last prompt
// comes with the patrol down.
void TutorialRoad::turns(e2e::Seat& player) {
    using namespace turns_e2e;
    if (!startTutorial(player, 3, "Turns", "{game.turnBased} = {TRUE}\n")) return;
    if (!prompt(player, "combat") || !prompt(player, "points, walk or attack") || !noPrompt(player, "walked")) return;
    static constexpr int attackOrder = 2, moveOrder = 0;
    // The member on turn (the trace's last turn line), the view on it by
    // its keypad key twice, walks three units toward the patrol.
    if (!step("player: the member on turn walks toward the patrol: the next prompt", 90,
              [&](e2e::Step& s) -> std::string {
                  const Dialog box = promptBox(player);
                  auto walked = std::chrono::steady_clock::now() - std::chrono::seconds(30);
                  if (!s.until([&] {
                          player.moveTo(e2e::playRest.x, e2e::playRest.y);
                          const std::string shot = player.picture("walk");
                          if (shot.empty()) return false;
                          if (showsPrompt(player, shot, box)) return true;
                          if (std::chrono::steady_clock::now() - walked < std::chrono::seconds(8) ||
                              !squadsTurn(player, shot))
                              return false;
                          const std::vector<TurnLine> turns = turnLines(player);
                          if (turns.empty() || turns.back().who.empty()) return false;
                          const std::vector<Fighter> all = fighters(player);
                          for (const Fighter& f : all) {
                              if (f.owner != 1 || f.id != turns.back().who || f.hp <= 0) continue;
                              centreOnMember(player, f.number);
                              const View view(f.x, f.z);
                              // Three units off, clear of every member's picture (a click
                              // on one would select it instead).
                              const auto clear = [&](Point p) { return view.clearOf(all, p, 24, 90, 14); };
                              static constexpr float ways[][2] = {{3, 0}, {3, -3}, {0, -3}, {-3, 0}, {0, 3}, {3, 3}};
                              for (const auto& w : ways) {
                                  const Point to = view.at(f.x + w[0], f.z + w[1]);
                                  if (!clear(to)) continue;
                                  const size_t before = ordersSent(player, moveOrder);
                                  clickAt(player, to);
                                  walked = std::chrono::steady_clock::now();
                                  if (ordersSent(player, moveOrder) == before) walked -= std::chrono::seconds(6);
                                  break;
                              }
                              break;
                          }
                          return false;
                      }))
                      return "expected the next prompt once a member walked; " + s.why();
                  return "";
              }))
        return;
    if (!prompt(player, "stances") || !noPrompt(player, "crouched")) return;
    // Keypad "." crouches the member on turn, again while no prompt comes
    // (the turn may have passed on meanwhile).
    if (!step("player: keypad . crouches the member on turn: the next prompt", 90, [&](e2e::Step& s) -> std::string {
            const Dialog box = promptBox(player);
            auto pressed = std::chrono::steady_clock::now() - std::chrono::seconds(30);
            if (!s.until([&] {
                    player.moveTo(e2e::playRest.x, e2e::playRest.y);
                    const std::string shot = player.picture("crouch");
                    if (shot.empty()) return false;
                    if (showsPrompt(player, shot, box)) return true;
                    if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(5) &&
                        squadsTurn(player, shot)) {
                        player.key("KP_Decimal");
                        pressed = std::chrono::steady_clock::now();
                    }
                    return false;
                }))
                return "expected the next prompt once a member crouched; " + s.why();
            return "";
        }))
        return;
    if (!prompt(player, "end the turn, All")) return;
    bool done = false, sawFirstKill = false, askedAll = false;
    unsigned firstKill = 0, lastKill = 0;
    if (!step("player: each member's turn: a click on the nearest raider, to the last raider", 900,
              [&](e2e::Step& s) -> std::string {
                  const Dialog box = promptBox(player);
                  std::string turnSeen;
                  int32_t tries = 0;
                  size_t noPointsBefore = 0, outOfRangeBefore = 0;
                  std::pair<std::string, Fighter> centred;
                  if (!s.until([&] {
                          player.moveTo(e2e::playRest.x, e2e::playRest.y);
                          const std::string shot = player.picture("fight");
                          if (shot.empty()) return false;
                          // A click meant for a raider that found a fallen
                          // member's body opens its loot window over the map:
                          // its Done, and the turn goes on.
                          if (shows(player, shot, lootWindow(player))) {
                              const Point lootDone = lootWindowDone();
                              player.click(lootDone.x, lootDone.y);
                              std::this_thread::sleep_for(std::chrono::milliseconds(800));
                              return false;
                          }
                          unsigned frame = 0;
                          const std::vector<Fighter> all = fighters(player, &frame);
                          std::vector<Fighter> raiders, squad;
                          for (const Fighter& f : all) (f.owner == 2 ? raiders : squad).push_back(f);
                          const auto standing = [](const std::vector<Fighter>& side) {
                              return std::count_if(side.begin(), side.end(), [](const Fighter& f) { return f.hp > 0; });
                          };
                          if (raiders.size() == 2 && standing(raiders) < 2 && !sawFirstKill) {
                              sawFirstKill = true;
                              firstKill = frame;
                              std::printf("[ info     ] the first raider down by frame %u\n", frame);
                              const std::string after = player.picture("first_kill");
                              EXPECT_TRUE(!after.empty() && endPanelShows(player, after))
                                  << "expected the End panel after the first kill";
                          }
                          if (raiders.size() == 2 && standing(raiders) == 0 && !lastKill) lastKill = frame;
                          if (showsPrompt(player, shot, box)) return done = true;
                          if (!squad.empty() && standing(squad) == 0) return true;
                          const std::vector<TurnLine> turns = turnLines(player);
                          if (turns.empty() || turns.back().who.empty()) return false;
                          const TurnLine& now = turns.back();
                          const auto member = std::find_if(squad.begin(), squad.end(), [&](const Fighter& f) {
                              return f.id == now.who && f.hp > 0;
                          });
                          if (member == squad.end()) return false;
                          const std::string turnKey = std::to_string(now.frame) + " " + now.who;
                          // The log's refusals of a shot since the turn began,
                          // as a player reading them acts: for its points, the
                          // turn ends; out of range, the member walks closer.
                          size_t noPoints = 0, outOfRange = 0;
                          for (const std::string& line : e2e::lines(player.user.read("orders.txt"))) {
                              if (line.rfind("log ", 0) != 0) continue;
                              noPoints += line.find(": Not enough action points.") != std::string::npos;
                              outOfRange += line.find(": The target is out of range.") != std::string::npos;
                          }
                          if (turnKey != turnSeen)
                              turnSeen = turnKey, tries = 0, noPointsBefore = noPoints, outOfRangeBefore = outOfRange;
                          const auto endTheTurn = [&] {
                              player.click(endTurn.x, endTurn.y);
                              awaitActed(player, now.who, now.frame, std::chrono::milliseconds(1500));
                              return false;
                          };
                          if (noPoints > noPointsBefore) {
                              noPointsBefore = noPoints;
                              return endTheTurn();
                          }
                          // Once, with a raider still up: "All" is refused, said
                          // over the member and in the log, and the turns go on.
                          if (sawFirstKill && !askedAll && standing(raiders) > 0) {
                              askedAll = true;
                              player.click(allButton.x, allButton.y);
                              player.moveTo(e2e::playRest.x, e2e::playRest.y);
                              std::this_thread::sleep_for(std::chrono::milliseconds(1200));
                              const std::string refused = player.picture("all_refused");
                              EXPECT_TRUE(!refused.empty() && endPanelShows(player, refused))
                                  << "expected the End panel after All with a raider up";
                          }
                          // Its walk or shot under way: the trace places it again first.
                          ++tries;
                          if (tries > 6) return endTheTurn();
                          // The view centred on the member once a turn, and
                          // again once it has walked.
                          if (centred.first != turnKey || std::hypot(centred.second.x - member->x,
                                                                     centred.second.z - member->z) > 0.25f) {
                              centreOnMember(player, member->number);
                              centred = {turnKey, *member};
                          }
                          const View view(member->x, member->z);
                          const Fighter* nearest = nullptr;
                          float best = 1e9f;
                          for (const Fighter& r : raiders) {
                              const float d = (r.x - member->x) * (r.x - member->x) + (r.z - member->z) * (r.z - member->z);
                              if (r.hp > 0 && d < best) best = d, nearest = &r;
                          }
                          if (!nearest) return false;
                          const Point at = view.at(nearest->x, nearest->z);
                          if (view.shows(at) && outOfRange == outOfRangeBefore) {
                              const size_t before = ordersSent(player, attackOrder);
                              for (const int dy : {-30, -45, -15}) {
                                  clickAt(player, {at.x, at.y + dy});
                                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                  if (ordersSent(player, attackOrder) > before) break;
                              }
                              // No shot taken (its points spent, or no chance
                              // to hit from here): the turn ends, as a player
                              // ends it, rather than clicking on.
                              if (ordersSent(player, attackOrder) == before) return endTheTurn();
                          } else {
                              // Toward it, as far as the view shows; at most
                              // half the way when it was out of range (a click
                              // on it would be another shot).
                              float part = 1;
                              if (outOfRange > outOfRangeBefore) outOfRangeBefore = outOfRange, part = 0.5f;
                              const auto toward = [&](float k) {
                                  return view.at(member->x + (nearest->x - member->x) * k,
                                                 member->z + (nearest->z - member->z) * k);
                              };
                              while (part > 0.1f && !view.shows(toward(part))) part -= 0.1f;
                              const size_t before = ordersSent(player, moveOrder);
                              if (view.shows(toward(part))) clickAt(player, toward(part));
                              if (ordersSent(player, moveOrder) == before) tries += 2;
                          }
                          awaitActed(player, now.who, now.frame, std::chrono::milliseconds(4000));
                          return false;
                      }))
                      return "expected the last raider down and the last text; " + s.why();
                  return "";
              }))
        return;
    ASSERT_TRUE(done) << "the squad fell before the raiders";
    ASSERT_TRUE(sawFirstKill);
    // From the first turn on, the World never went back to real time while
    // a raider stood: the only real time comes after the last place record
    // that shows one standing.
    const std::vector<TurnLine> turns = turnLines(player);
    ASSERT_FALSE(turns.empty());
    unsigned lastStanding = 0;
    for (const PlaceLine& l : placeLines(player))
        if (l.owner == 2 && l.hp > 0) lastStanding = std::max(lastStanding, l.frame);
    size_t firstTurn = 0;
    while (firstTurn < turns.size() && turns[firstTurn].who.empty()) ++firstTurn;
    for (size_t i = firstTurn; i < turns.size(); ++i)
        if (turns[i].who.empty()) {
            EXPECT_GT(turns[i].frame, lastStanding) << "real time at frame " << turns[i].frame << " with a raider up";
        }
    // The last fall may bring its prompt before a place record shows it:
    // real time came back with it.
    if (!lastKill && turns.back().who.empty()) lastKill = turns.back().frame;
    std::printf("[ info     ] raiders down at frames %u and %u; %zu turn lines\n", firstKill, lastKill, turns.size());
    if (!prompt(player, "the patrol is beaten")) return;
    step("player: the tutorial ends on the win picture, a click: the title", 60,
         [&](e2e::Step& s) -> std::string { return winPictureThenTitle(player, s, "turns"); });
}

// Every tutorial of the menu, each in a program of its own beside the
// others (Gear's in TheGearTutorialToItsEndAsAPlayerWould): run as it is,
// the test runs this program again once for each, ZEM_TUTORIAL naming it,
// and passes when every run passed; with ZEM_TUTORIAL set it plays that
// tutorial alone.
TEST_F(TutorialRoad, PromptsComeOneAtATime) {
    static const char* const tutorials[] = {"Basics", "Range", "Turns"};
    if (const char* only = std::getenv("ZEM_TUTORIAL"); only && *only) {
        const std::string name = only;
        evidenceSuffix_ = "_" + name;
        e2e::Seat& player = *first_;
        if (name == "Basics") basics(player);
        else if (name == "Range") range(player);
        else if (name == "Turns") turns(player);
        else FAIL() << "no tutorial \"" << name << "\"";
        return;
    }
    std::vector<std::unique_ptr<child_process::Child>> runs;
    for (const char* t : tutorials)
        runs.push_back(std::make_unique<child_process::Child>(
            std::vector<std::string>{child_process::selfPath(), "--gtest_filter=TutorialRoad.PromptsComeOneAtATime"},
            std::vector<std::string>{std::string("ZEM_TUTORIAL=") + t}));
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_TRUE(runs[i]->started()) << tutorials[i] << ": this program could not be run again";
        // The longest road takes about eight minutes on a loaded machine.
        EXPECT_EQ(runs[i]->wait(1800), 0) << tutorials[i] << " failed: its steps and failures are above";
    }
}

}  // namespace tutorial_e2e
