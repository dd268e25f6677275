// The Basics and Range tutorials played in the real window by clicks and
// keys (the fixture: tutorial_road_kit.h); the player's file dialogs.
#include <gtest/gtest.h>

#include "e2e/tutorial_road_kit.h"

namespace tutorial_e2e {

// Basics: the squad selected by a band and walked out of its corner, then
// to the low wall (the view centred on a member by its keypad key pressed
// twice), crouched, laid prone and stood up by the keypad, then walked to
// the hut's door; member 1 opens it and takes the first aid kit from the
// locker inside; the squad walks to the rats' hut: each prompt after its
// act; the squad fights the rats (its sentries on, going in after them
// when they stay in their hut) and walks onto the exit grid: the last
// prompt, whose Done ends the tutorial on the win picture, then the title.
TEST_F(TutorialXvfb, BasicsPromptsWaitForEachActToTheTitle) {
    e2e::Seat& player = *first_;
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
    player.key("KP_1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    player.key("KP_1");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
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
    // The exit grid covers (56..62, 16..28): the squad walked onto it (kept
    // a unit inside its edges), the last prompt once every living member
    // stands on it; its Done ends the tutorial on the win picture. The members
    // are looked at a unit and a half around the grid: a body's box
    // touching a grid tile counts, and the trace's last record may be up to
    // ten ticks older than the prompt (the mission ends with its box, so no
    // later record comes).
    bool lastPrompt = false;
    if (!walkSquad(player, {57, 17, 61, 27}, "onto the exit grid", &lastPrompt)) return;
    ASSERT_TRUE(lastPrompt) << "expected the last prompt once the squad stood on the exit grid";
    {
        const std::vector<Placed> squad = placed(player, 1, nullptr, true);
        for (size_t i = 0; i < squad.size(); ++i) {
            if (squad[i].hp <= 0) continue;
            EXPECT_TRUE((Area{54.5f, 14.5f, 63.5f, 29.5f}.holds(squad[i])))
                << "member " << i + 1 << " at " << squad[i].x << ", " << squad[i].z;
        }
    }
    if (!prompt(player, "the first tutorial finished")) return;
    step("player: the tutorial ends on the win picture, a click: the title", 60,
         [&](e2e::Step& s) -> std::string { return winPictureThenTitle(player, s, "basics"); });
}

// Range: the squad walked toward the range brings no prompt; the view
// centred on member 1 by its keypad key pressed twice, the squad banded
// there; Ctrl and a right click on each crate shoot it until it breaks,
// each break bringing the next prompt (Y and T pressed first, as the
// prompts ask); the squad walked behind the row of crates brings the last.
TEST_F(TutorialXvfb, RangePromptsWaitForEachBrokenCrateAndTheCover) {
    e2e::Seat& player = *first_;
    if (!startTutorial(player, 1, "Range")) return;
    if (!prompt(player, "shoot a crate") || !noPrompt(player, "broken a crate")) return;
    // The squad at (12, 24), walked to (22, 28).
    const View start(12, 24);
    band(player, around(start.at(12, 24)));
    const Point walkTo = start.at(22, 28);
    ASSERT_TRUE(start.shows(walkTo));
    clickAt(player, walkTo);
    if (!noPrompt(player, "broken a crate (walking)")) return;
    centreOnMember(player);
    // On to (31, 33), near enough the crates at (30, 36), (35, 36) and
    // (40, 36) for the view on the squad to show them all, and its ring of
    // places clear of the cover's zone (z up to 30).
    const View near(22, 28);
    band(player, around(near.at(22, 28)));
    const Point range = near.at(31, 33);
    ASSERT_TRUE(near.shows(range));
    clickAt(player, range);
    if (!noPrompt(player, "broken a crate (walking on)")) return;
    std::optional<View> onMember1;
    if (!viewOnMember(player, "by the crates", &onMember1)) return;
    const View& onMember = *onMember1;
    band(player, around(onMember.at(31, 33)));
    for (const float x : {30.0f, 35.0f, 40.0f}) ASSERT_TRUE(onMember.shows(onMember.at(x, 36)));
    if (!shootUntilPrompt(player, onMember.at(30, 36), "the first crate")) return;
    if (!prompt(player, "fire modes (Y)") || !noPrompt(player, "broken the second crate")) return;
    player.key("y");
    if (!shootUntilPrompt(player, onMember.at(35, 36), "the second crate")) return;
    if (!prompt(player, "aimed shots (T)") || !noPrompt(player, "broken the last crate")) return;
    player.key("t");
    if (!shootUntilPrompt(player, onMember.at(40, 36), "the last crate")) return;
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
    band(player, around(onMember.at(31, 33)));
    clickAt(player, cover);
    prompt(player, "reload (R)", 60);
}

}  // namespace tutorial_e2e

namespace file_dialogs_e2e {

using e2e::corePath;
using e2e::faceSize;
using e2e::Region;

// The player's file dialogs in the real window: One Player's Custom
// Campaign and the lobby's Choose mission open over their screens (400 by
// 500, centred: its list at (207, 102)), show their folder's files by
// title and close by Cancel. Their pictures are kept as "custom_campaign"
// and "choose_mission".
class FileDialogsXvfb : public e2e::PlayersTest {
protected:
    static constexpr Region list{207, 102, 386, 391};
    // The dialog's list shows rows of text over the screen it opened on.
    std::string opens(e2e::Seat& player, e2e::Step& s, const std::string& before, const std::string& name) {
        int64_t changed = -1;
        if (!waitChange(player, s, before, list, 20000, name, &changed))
            return "expected the file dialog's list over the screen; " + std::to_string(changed) + " pixels; " +
                   s.why();
        player.moveTo(790, 590);
        // A copy: the seat's list of pictures grows while the change is waited for.
        const std::string shown = player.picture(name);
        // Cancel at (300, 475)-(395, 495) on the dialog.
        player.click(200 + 347, 50 + 485);
        if (!waitChange(player, s, shown, list, 20000, name + "_closed", &changed))
            return "expected Cancel to close the dialog; " + std::to_string(changed) + " pixels; " + s.why();
        return "";
    }
};

TEST_F(FileDialogsXvfb, CustomCampaignAndChooseMissionOpenAndCancel) {
    e2e::Seat& player = *first_;
    player.rename("player");
    writeSettings(player, e2e::freeLoopbackPort());
    if (!startSeat(player, {}) || !skipIntro(player)) return;
    if (!step("player: One Player, Custom Campaign: its dialog, Cancel", 40, [&](e2e::Step& s) -> std::string {
            std::string menu;
            const std::string opened = openSinglePlayerMenu(player, s, &menu);
            if (!opened.empty()) return opened;
            const e2e::PictureSize big = faceSize("big");
            // The second button of the column from y = 200.
            player.click(e2e::titleColumnX + big.width / 2, 200 + big.height + 6 + big.height / 2);
            return opens(player, s, menu, "custom_campaign");
        }))
        return;
    if (!step("player: Back, Multiplayer, Host: the lobby's Choose mission, Cancel", 60,
              [&](e2e::Step& s) -> std::string {
                  const e2e::PictureSize big = faceSize("big");
                  // Back, the column's sixth button, after an empty place.
                  player.click(e2e::titleColumnX + big.width / 2, 200 + 6 * (big.height + 6) + big.height / 2);
                  if (!s.until([&] { return showsTitle(player, "title_again"); })) return "expected the title; " + s.why();
                  std::string lobby;
                  const std::string hosted = hostSession(player, s, "dialogs", &lobby);
                  if (!hosted.empty()) return hosted;
                  const e2e::PictureSize medium = faceSize("med");
                  player.click(229 + medium.width / 2, 379 + medium.height / 2);
                  return opens(player, s, lobby, "choose_mission");
              }))
        return;
}

}  // namespace file_dialogs_e2e
