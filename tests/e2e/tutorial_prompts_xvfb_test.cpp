// The tutorials played in the real window by clicks and keys: each prompt
// shows only once the player has done what the one before asked, and not
// while the player does nothing. Prompts come in the tutorial box (the
// data's "gui/back/tutor" picture, centred and raised by 65, Done at
// (220, 430) on it); the map view's projection finds the ground points the
// player clicks.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>

#include "e2e/e2e_kit.h"
#include "morvane/map/projection.h"
#include "tools/demo_data/mission.h"

namespace tutorial_e2e {

using e2e::corePath;
using e2e::faceSize;
using e2e::Region;

class TutorialXvfb : public e2e::PlayersTest {
protected:
    // The map view above the game bar with its camera on a ground point
    // (world units; the floor's top a quarter unit up).
    struct View {
        int32_t width = 800, height = 600 - e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
        Projection projection;
        // The tutorials' maps are 64 by 48 ground units; the view keeps over
        // them as the program's does.
        View(float x, float z) {
            projection.setOrigin(projection.viewWithin(Vec3(x, 0.25f, z), 0.0f, 0.0f, 64.0f, 48.0f, width, height));
        }
        Point at(float x, float z) const {
            const Point p = projection.worldToScreen(Vec3(x, 0.25f, z));
            return {p.x + width / 2, p.y + height / 2};
        }
        bool shows(Point p) const { return p.x > 20 && p.x < width - 20 && p.y > 40 && p.y < height - 20; }
    };

    // The tutorial menu's column of big buttons at x = 550 from y = 150
    // (main_menu.cpp): Basics, Range, Gear, Turns, then Back.
    static int32_t tutorialButtonTop(int32_t index) {
        static const int32_t gaps[] = {0, 16, 6, 6, 16};
        const int32_t h = faceSize("big").height;
        int32_t y = 150;
        for (int32_t i = 0; i <= index; ++i) y += (i ? h : 0) + gaps[i];
        return y;
    }

    Dialog promptBox(e2e::Seat& seat) {
        const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/tutor.zar"));
        return dialog(seat, "tutor", (800 - box.width) / 2, (600 - box.height) / 2 - 65);
    }
    // The box's text, where one prompt differs from another.
    Region promptText(const Dialog& d) const { return {d.x + 45, d.y + 38, 318, 268}; }

    // Title, Tutorials, the tutorial of the index: it loads, and its wrist
    // computer and its briefing's box are closed.
    bool startTutorial(e2e::Seat& player, int32_t index, const std::string& name) {
        writeSettings(player, e2e::freeLoopbackPort());
        // The checksum log counts the World's ticks for the quiet steps.
        if (!startSeat(player, {"--checksum-log", "frames.txt", "--command-log", "orders.txt"}) || !skipIntro(player))
            return false;
        return step("player: Tutorials, " + name + ", Start Mission", 60, [&](e2e::Step& s) -> std::string {
            const e2e::PictureSize big = faceSize("big");
            pressTitleButton(player, 0);
            // The tutorial menu replaces the title's column.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            player.click(e2e::titleColumnX + big.width / 2, tutorialButtonTop(index) + big.height / 2);
            if (!s.until([&] { return player.output().find("Loading Done...") != std::string::npos; }))
                return "expected \"Loading Done...\" in the output; " + s.why();
            return closeBriefing(player, s, true);
        }) && prompt(player, "briefing");
    }

    // The next prompt shows, its text other than the last one's; its
    // picture is kept as "prompt_<name>", then Done closes it.
    bool prompt(e2e::Seat& player, const std::string& what, int seconds = 30) {
        // Pictures are named without spaces or commas, which ImageMagick
        // reads as part of a picture's geometry.
        std::string name = what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return step("player: the prompt \"" + what + "\" shows, Done closes it", seconds,
                    [&](e2e::Step& s) -> std::string {
                        const Dialog box = promptBox(player);
                        std::string shot;
                        if (!s.until([&] {
                                player.moveTo(e2e::playRest.x, e2e::playRest.y);
                                shot = player.picture("prompt_" + name);
                                return !shot.empty() && shows(player, shot, box);
                            }))
                            return "expected the prompt's box; " + s.why();
                        if (!lastPrompt_.empty()) {
                            const Region r = promptText(box);
                            const int64_t changed = player.differing(lastPrompt_, shot, r.x, r.y, r.w, r.h, 8.0);
                            if (changed < 200)
                                return "expected another text than the last prompt's; " + std::to_string(changed) +
                                       " pixels differ";
                        }
                        lastPrompt_ = shot;
                        return closePrompt(player, s, box, shot, name);
                    });
    }

    // Done, until this prompt's text is gone: the box closed, or the next
    // prompt's text in it (the briefing's box is followed at once by the
    // first prompt's, in its place). Pressed again only while the same
    // text stays a while with the World held, as a press during a frame
    // being built can be lost.
    std::string closePrompt(e2e::Seat& player, e2e::Step& s, const Dialog& box, const std::string& shown,
                            const std::string& name) {
        const e2e::PictureSize small = faceSize("small");
        const Point done{box.x + 220 + small.width / 2, box.y + 430 + small.height / 2};
        const Region text = promptText(box);
        double pressed = s.seconds();
        const size_t frames = logLines(player);
        player.click(done.x, done.y);
        if (!s.until([&] {
                player.moveTo(e2e::playRest.x, e2e::playRest.y);
                const std::string shot = player.picture("prompt_" + name + "_closing");
                if (shot.empty()) return false;
                if (!shows(player, shot, box)) return true;
                if (player.differing(shown, shot, text.x, text.y, text.w, text.h, 8.0) >= 200) return true;
                // The box holds the World: once it ticks again the press
                // was taken, and a next prompt, not yet drawn, must not be
                // closed by another.
                if (logLines(player) == frames && s.seconds() - pressed > 3) {
                    pressed = s.seconds();
                    player.click(done.x, done.y);
                }
                return false;
            }))
            return "expected the prompt to close; " + s.why();
        return "";
    }

    // No prompt shows while the player does nothing for a few seconds of
    // play (the World runs: its tick count in the checksum log grows).
    bool noPrompt(e2e::Seat& player, const std::string& waiting) {
        return step("player: no prompt while the player has not " + waiting, 30, [&](e2e::Step& s) -> std::string {
            const Dialog box = promptBox(player);
            const size_t frames = logLines(player);
            std::string shown;
            s.until([&] {
                player.moveTo(e2e::playRest.x, e2e::playRest.y);
                const std::string shot = player.picture("quiet");
                if (!shot.empty() && shows(player, shot, box)) shown = shot;
                return !shown.empty() || logLines(player) > frames + 60;
            });
            if (!shown.empty()) return "expected no prompt; one showed (" + shown + ")";
            if (logLines(player) <= frames + 60) return "expected the World to run on; " + s.why();
            return "";
        });
    }

    // A click on a ground point, the pointer first resting there a moment
    // (the map acts on what it picked in its last frame).
    static void clickAt(e2e::Seat& player, Point p) {
        player.moveTo(p.x, p.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        player.window->run(xdo::Window::click(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        player.moveTo(e2e::playRest.x, e2e::playRest.y);
    }
    // A band dragged over the region of the map.
    static void band(e2e::Seat& player, const Region& r) {
        player.moveTo(r.x, r.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        player.press();
        player.moveTo(r.x + r.w / 2, r.y + r.h / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        player.moveTo(r.x + r.w, r.y + r.h);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        player.release();
        player.moveTo(e2e::playRest.x, e2e::playRest.y);
    }
    static Region around(Point p) { return {p.x - 110, p.y - 150, 220, 200}; }

    // Ctrl and a right click on the crate standing at the ground point (its
    // picture over it), again every few seconds and each time at another
    // point of its picture, until a prompt shows: the crate broke.
    bool shootUntilPrompt(e2e::Seat& player, Point ground, const std::string& what) {
        static constexpr Point offsets[] = {{5, -6}, {-25, -5}, {-8, -12}};
        size_t tries = 0;
        return step("player: Ctrl+right-click on " + what + " until it breaks: the next prompt", 90,
                    [&](e2e::Step& s) -> std::string {
                        const Dialog box = promptBox(player);
                        auto shot = std::chrono::steady_clock::now() - std::chrono::seconds(10);
                        if (!s.until([&] {
                                if (std::chrono::steady_clock::now() - shot > std::chrono::seconds(8)) {
                                    const Point offset = offsets[tries++ % std::size(offsets)];
                                    player.moveTo(ground.x + offset.x, ground.y + offset.y);
                                    std::this_thread::sleep_for(std::chrono::milliseconds(400));
                                    player.window->run(xdo::Window::keyDown("ctrl"));
                                    player.window->run(xdo::Window::click(3));
                                    player.window->run(xdo::Window::keyUp("ctrl"));
                                    player.moveTo(e2e::playRest.x, e2e::playRest.y);
                                    shot = std::chrono::steady_clock::now();
                                }
                                const std::string picture = player.picture("shooting");
                                return !picture.empty() && shows(player, picture, box);
                            }))
                            return "expected the next prompt once the crate broke; " + s.why();
                        return "";
                    });
    }

    // The view centred on member 1 by its keypad key pressed twice.
    static void centreOnMember(e2e::Seat& player) {
        player.key("KP_1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        player.key("KP_1");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }

    // The view centred on member 1 (the squad's first in the order trace's
    // places) where the trace placed it last: a squad sent by a click
    // spreads round the point, so member 1 stops a step or two from it.
    static View viewOnMember(e2e::Seat& player) {
        std::string first;
        float x = 0, z = 0;
        for (const std::string& l : e2e::lines(player.user.read("orders.txt"))) {
            char id[32];
            long long frame = 0;
            int side = 0;
            float px = 0, py = 0, pz = 0;
            if (std::sscanf(l.c_str(), "place %lld %31s %d %f,%f,%f", &frame, id, &side, &px, &py, &pz) != 6 || side != 1)
                continue;
            if (first.empty()) first = id;
            if (first == id) x = px, z = pz;
        }
        return View(x, z);
    }

    // The speech box over the game bar, its top at the bar's top.
    Dialog speechBox(e2e::Seat& player) { return dialog(player, "speech", 0, View(0, 0).height); }

    void SetUp() override {
        e2e::PlayersTest::SetUp();
        first_->rename("player");
    }

    std::string lastPrompt_;
};

namespace m = demo_data::missions;

// Basics: the squad selected by a band and walked out of its corner, then
// to the low wall (the view centred on a member by its keypad key pressed
// twice), crouched, laid prone and stood up by the keypad, then walked to
// the hut's door, each prompt after its act.
TEST_F(TutorialXvfb, BasicsPromptsWaitForWalkingTheStancesAndTheHutsDoor) {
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
    if (prompt(player, "open the hut's door", 60)) noPrompt(player, "opened the door");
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
    centreOnMember(player);
    const View onMember = viewOnMember(player);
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

// Gear: the equipment screen opened by I brings the next prompt, over it;
// the screenshot of the Gear tutorial.
TEST_F(TutorialXvfb, GearPromptsWaitForTheEquipmentScreen) {
    e2e::Seat& player = *first_;
    if (!startTutorial(player, 2, "Gear")) return;
    if (!prompt(player, "open the equipment screen") || !noPrompt(player, "opened the equipment screen")) return;
    const View start(10, 10);
    band(player, around(start.at(10, 10)));
    player.key("i");
    if (!prompt(player, "take the grenade into a hand")) return;
    player.key("i");
    noPrompt(player, "the grenade in a hand");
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
