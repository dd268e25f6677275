// Every box a player meets answered by the keyboard alone, in the real
// window: Enter goes on (Ok, Yes, Done, the host's game), Escape goes back
// (Cancel, No, Close), and no key reaches what lies under the box (the
// game's menu never opens over a box). The Host dialog takes typing at
// once; the lobby's Choose mission; a tutorial's prompts; the key help; a
// message box in play (a screenshot the disk refuses); the aimed-shot
// popup; the questions of the in-game menu's Load Game and Exit Game.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>

#include "e2e/e2e_kit.h"
#include "e2e/mission_overlay_kit.h"
#include "front/wgame_setup.h"
#include "morvane/map/projection.h"

namespace keyboard_e2e {

namespace m = demo_data::missions;
using e2e::corePath;
using e2e::faceSize;
using e2e::Region;

// Helpers for one long walk through the game's boxes. A Box says which picture to look for and
// where; showing() compares a fresh screenshot with it; answer() waits for the box, presses one
// key and waits for the box to go; noMenu() then watches that the same key did not also open the
// game's menu. Places come from the sizes of the data's pictures, so a box's picture and its
// expected place change together.
class KeyboardRoad : public e2e::PlayersTest {
protected:
    // Boxes of the data's pictures at their places in the 800 x 600 window,
    // told by their top rows, or by their bottom rows when `h` is given.
    struct Box : Dialog {
        // Zero means the box is recognised by its top rows. Otherwise this is the picture's full
        // height, which showing() needs to find the bottom rows.
        int32_t h = 0;
    };
    Box at(e2e::Seat& seat, const char* name, int32_t x, int32_t y, bool byFoot = false) {
        Box b;
        // Fills just the Dialog part of the Box, so h keeps its default of 0 unless the foot is
        // asked for on the next line.
        static_cast<Dialog&>(b) = dialog(seat, name, x, y);
        if (byFoot) b.h = size(name).height;
        return b;
    }
    static e2e::PictureSize size(const char* name) { return e2e::zarSize(corePath(std::string("gui/back/") + name + ".zar")); }
    static int32_t barHeight() { return size("game_bar_long").height; }
    // The in-game menu, centred over the area above the bar.
    Box menu(e2e::Seat& seat) {
        // Centred over the map area, not the whole window: the bar's height comes off the 600
        // first. A menu 300 wide would stand at x = (800 - 300) / 2 = 250.
        return at(seat, "menu", (800 - size("menu").width) / 2, (600 - barHeight() - size("menu").height) / 2);
    }
    Point menuButton(e2e::Seat& seat, int32_t i) {
        const Box d = menu(seat);
        const e2e::PictureSize big = faceSize("big");
        // The middle of button i, counted from 0: tops start 80 below the menu's top and come
        // every 50, so menuLoad (2) has its top at 180 and menuExit (4) at 280.
        return {d.x + (size("menu").width - big.width) / 2 + big.width / 2, d.y + 80 + 50 * i + big.height / 2};
    }
    static constexpr int32_t menuLoad = 2, menuExit = 4;
    // The tutorial box: centred, raised by 65.
    Box tutor(e2e::Seat& seat) {
        return at(seat, "tutor", (800 - size("tutor").width) / 2, (600 - size("tutor").height) / 2 - 65);
    }
    // A message box centred on the window moved by `raise`.
    Box messageBox(e2e::Seat& seat, int32_t raise) {
        // Works out to (199, 213 - raise). The quit and load questions use a raise of 64 and so
        // stand at y = 149; the refused screenshot's message uses 0 and stands at y = 213.
        return at(seat, "error", 400 - 402 / 2, 300 - 174 / 2 - raise);
    }

    std::string shot(e2e::Seat& seat, const std::string& name) {
        // The pointer goes to its resting place before the picture is taken, so that neither it
        // nor a highlighted button adds differing pixels to the comparisons.
        seat.moveTo(e2e::playRest.x, e2e::playRest.y);
        return seat.picture(name);
    }
    bool showing(e2e::Seat& seat, const Box& d, const std::string& name) {
        const std::string p = shot(seat, name);
        if (p.empty()) return false;
        if (d.h == 0) return shows(seat, p, d);
        // A box whose title covers its top: its bottom rows, plain frame.
        constexpr int32_t rows = 8;
        // Compares the last 8 rows of the box on the window with the same rows of its picture,
        // which begin at d.h - 8 there. Up to a twentieth of those pixels may differ: for a box
        // 400 wide, fewer than 160 of 3200. A negative result means there was no measurement and
        // does not count as showing.
        const int64_t off = seat.differing(p, d.png, d.x, d.y + d.h - rows, d.w, rows, 8.0, 0, d.h - rows);
        return off >= 0 && off < d.w * rows / 20;
    }
    // The box shows; the key; it goes.
    std::string answer(e2e::Seat& seat, e2e::Step& s, const Box& box, const std::string& key, const std::string& name) {
        // The box must be seen before the key is sent; otherwise a key pressed too early would go
        // to the screen below, and a box that never came would pass as closed.
        if (!s.until([&] { return showing(seat, box, name); })) return "expected the " + name + "; " + s.why();
        // Sent once and not repeated in the wait below: a second Escape could reach the game after
        // the box has gone and open its menu.
        seat.key(key);
        if (!s.until([&] { return !showing(seat, box, name + "_answered"); }))
            return "expected " + key + " to close the " + name + "; " + s.why();
        return "";
    }
    // The in-game menu does not show over a second of pictures.
    std::string noMenu(e2e::Seat& seat, const std::string& after) {
        // A menu may open a few frames after the key, so one picture would not do. The watch goes
        // on for the whole span and ends early on the first picture that shows the menu.
        load_clock::Limit span(1.0);
        while (!span.passed()) {
            if (showing(seat, menu(seat), "no_menu")) return "the game's menu opened after " + after;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }
    // Runs the checks in order; the first failure.
    static std::string first(std::initializer_list<std::function<std::string()>> checks) {
        // Later checks are not run once one fails, so a check may press keys that make sense only
        // after the one before it succeeded. The text returned is that first failure's, and an
        // empty string means they all passed.
        for (const auto& c : checks)
            if (std::string f = c(); !f.empty()) return f;
        return "";
    }
    static size_t attacksSent(e2e::Seat& seat) {
        size_t n = 0;
        // The space after the 2 is part of the prefix, so a line starting "sent 20 " is not
        // counted. Callers compare two counts and do not rely on the number itself.
        for (const std::string& line : e2e::lines(seat.user.read("orders.txt"))) n += line.rfind("sent 2 ", 0) == 0;
        return n;
    }
};

// One session from start to end: each step begins on the screen the previous one left, so a failed
// step ends the test at once. Pictures and counts taken in one step (multi, lobby, member) are the
// baselines of later ones, so steps cannot be reordered or dropped on their own.
TEST_F(KeyboardRoad, EveryBoxAnswersEnterAndEscape) {
    // The Outpost's wounded raider asleep a few steps from the squad, and
    // a second mission in the data's folder for the lobby.
    const float rx = 15.0f, rz = 10.0f;
    // Filled while the mission is being edited and used much later, to work out where the raider
    // appears on the screen.
    Vec3 camera;
    MapBoundsRect bounds;
    const std::string outpost = e2e::editedMission("mission1", [&](World& world) {
        bounds = world.map.boundsRect;
        for (size_t i = 1; i < world.entityTable.size(); ++i) {
            EntityHandle h = world.handleOf(uint16_t(i));
            Entity* e = world.entityFromHandle(h);
            if (e == world.nullEntity || e->deleted) continue;
            // The first player's spawn point stands in for where the camera looks when the mission
            // starts. The aimed-shot steps rely on it and on nothing having scrolled the map
            // before them.
            if (e->isSpawnPoint() && e->playerIndex == 1) camera = e->position;
            auto* a = dynamic_cast<Actor*>(e);
            // The raider is found by owner and place: an actor of player 2 within 1 unit of (52,
            // 36) on both axes. An actor at (52.8, 35.5) matches, one at (53.5, 36) does not. If
            // the mission's data moves him, these numbers must follow.
            if (!a || a->playerIndex != 2 || std::abs(a->position.x - 52.0f) > 1.0f || std::abs(a->position.z - 36.0f) > 1.0f)
                continue;
            // Only x and z change; his height stays as it was. The map bounds are updated after
            // the move, since they depend on the position.
            a->position = Vec3(rx, a->position.y, rz);
            EntityHandle mind = a->attached;
            // The sleeping flag is set on the entity attached to the actor, not on the actor
            // himself.
            world.entityFromHandle(mind)->setSleeping(true);
            a->updateMapBounds();
        }
    });
    ASSERT_FALSE(outpost.empty());
    std::ifstream skirmish(corePath("missions/skirmish.mis"), std::ios::binary);
    // The whole file is copied byte for byte, hence the binary mode above. As duel.mis it gives
    // the lobby's dialog a second entry, so that choosing a row can visibly change the mission
    // line.
    const std::string second((std::istreambuf_iterator<char>(skirmish)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(second.empty());
    // The overlay is a local of the test, declared before anything starts, so that it outlasts the
    // steps that read missions from its path.
    const e2e::DataOverlay overlay(
        {{"core/" + m::findMission("mission1")->file(), outpost}, {"core/missions/duel.mis", second}});
    e2e::Seat& player = *first_;
    player.rename("player");
    player.data = overlay.path();
    writeSettings(player, e2e::freeLoopbackPort());
    // Screenshots go nowhere: a file stands where their folder would.
    player.user.write("screenshots", "a file");
    // orders.txt is the file attacksSent() reads. Without the command log both of its counts would
    // be 0, and the check that no attack was sent would prove nothing.
    if (!startSeat(player, {"--checksum-log", "frames.txt", "--command-log", "orders.txt"}) || !skipIntro(player))
        return;
    const e2e::PictureSize big = faceSize("big"), medium = faceSize("med");
    const Box host = at(player, "createServer", 250, 250);

    std::string multi;
    if (!step("player: Multiplayer, Host, Escape: the dialog goes, no lobby", 40, [&](e2e::Step& s) -> std::string {
            const std::string opened = openMultiplayer(player, s, "keys", &multi);
            if (!opened.empty()) return opened;
            player.click(280 + big.width / 2, 432 + big.height / 2);
            return first({[&] { return answer(player, s, host, "Escape", "host_dialog"); },
                          [&] {
                              return s.until([&] { return showsMultiplayer(player, "multiplayer_stays"); })
                                         ? ""
                                         : "expected the Multiplayer screen; " + s.why();
                          }});
        }))
        return;
    std::string lobby;
    if (!step("player: Host, a name typed at once, Enter: the lobby", 40, [&](e2e::Step& s) -> std::string {
            player.click(280 + big.width / 2, 432 + big.height / 2);
            std::string opened;
            // Each try stores its picture in opened, so once the dialog is seen, opened holds the
            // name box still empty, the baseline for the typed letters below.
            if (!s.until([&] { return shows(player, opened = shot(player, "host_dialog_again"), host); }))
                return "expected the host dialog; " + s.why();
            player.type("keys");
            // The letters show in the name's box, no click before them.
            const Region name{host.x + 27, host.y + 48, 350, 18};
            // The name box is 350 x 18 = 6300 pixels, at (277, 298) on the window; more than 30 of
            // them must change for the letters to count as shown.
            int64_t typed = -1;
            if (!s.until([&] {
                    typed = player.differing(opened, shot(player, "host_typed"), name.x, name.y, name.w, name.h, 8.0);
                    return typed > 30;
                }))
                return "expected the typed name in its box; " + std::to_string(typed) + " pixels changed; " + s.why();
            player.key("Return");
            int64_t changed = -1;
            // Measured against the Multiplayer screen as it was before either Host dialog. The
            // threshold is a little over a tenth of the window's 480000 pixels.
            if (!waitChange(player, s, multi, {0, 0, 800, 600}, 50000, "lobby", &changed))
                return "expected the lobby; " + std::to_string(changed) + " pixels changed; " + s.why();
            // Drawn whole: two pictures a moment apart alike.
            std::string before = shot(player, "lobby");
            // Keeps the last of two equal pictures in lobby. The Choose mission steps compare with
            // it, so a half-drawn lobby here would make them see changes that no key caused.
            if (!s.until([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    lobby = shot(player, "lobby");
                    const bool still = player.differing(before, lobby, 0, 0, 800, 600, e2e::sameFuzzPercent) == 0;
                    before = lobby;
                    return still;
                }))
                return "expected the lobby to stand still; " + s.why();
            return "";
        }))
        return;
    // The lobby's mission line; the dialog's list over the lobby.
    const Rect r = WGameSetup::missionNameRect;
    // The game's own rectangle has right and bottom edges; a Region wants width and height. Taking
    // it from WGameSetup keeps the test on the line if the layout moves.
    const Region line{r.left, r.top, r.right - r.left, r.bottom - r.top};
    const Region list{207, 102, 386, 391};
    const Point choose{229 + medium.width / 2, 379 + medium.height / 2};
    const auto missionLine = [&](const std::string& a, const std::string& b) {
        return player.differing(a, b, line.x, line.y, line.w, line.h, 8.0);
    };
    const auto chooseOpens = [&](e2e::Step& s, const std::string& name) -> std::string {
        player.click(choose.x, choose.y);
        int64_t changed = -1;
        // The dialog is noticed by how much its list hides of the lobby: 20000 of 386 x 391 =
        // 150926 pixels, about 13%. This holds only while the lobby below still looks like the
        // stored picture.
        if (!waitChange(player, s, lobby, list, 20000, name, &changed))
            return "expected Choose mission's dialog; " + std::to_string(changed) + " pixels; " + s.why();
        return "";
    };
    if (!step("player: Choose mission, Escape: the dialog goes, the mission stays", 40, [&](e2e::Step& s) -> std::string {
            if (std::string f = chooseOpens(s, "choose_mission"); !f.empty()) return f;
            player.key("Escape");
            int64_t left = -1;
            if (!s.until([&] {
                    const std::string p = shot(player, "choose_escaped");
                    left = player.differing(lobby, p, list.x, list.y, list.w, list.h, e2e::sameFuzzPercent);
                    // A few pixels under the list may differ, but the mission line must match
                    // exactly: Escape must not have picked a mission.
                    return left >= 0 && left < 200 && missionLine(lobby, p) == 0;
                }))
                return "expected the lobby as it was, its mission line unchanged; " + std::to_string(left) +
                       " pixels of the list's place differ; " + s.why();
            return "";
        }))
        return;
    if (!step("player: Choose mission, the first row, Enter: the mission line changes", 40,
              [&](e2e::Step& s) -> std::string {
                  if (std::string f = chooseOpens(s, "choose_again"); !f.empty()) return f;
                  // The first row ("duel", before "Skirmish"), then Enter.
                  player.click(list.x + 60, list.y + 10);
                  // Half a second for the window to take the click on the row, so that Enter
                  // confirms that row.
                  std::this_thread::sleep_for(std::chrono::milliseconds(500));
                  player.key("Return");
                  int64_t changed = -1;
                  // The assignment inside the condition keeps the last measurement for the failure
                  // message.
                  if (!s.until([&] { return (changed = missionLine(lobby, shot(player, "mission_chosen"))) > 20; }))
                      return "expected the mission line to change; " + std::to_string(changed) + " pixels; " + s.why();
                  return "";
              }))
        return;
    if (!step("player: Leave: the Multiplayer screen, its Cancel the title", 30, [&](e2e::Step& s) -> std::string {
            player.click(18 + big.width / 2, 423 + big.height / 2);
            return multiplayerThenTitle(player, s);
        }))
        return;

    // Basics: its briefing's box answered by Escape, the prompt after it by
    // Enter; the World runs on under neither a box nor the menu.
    if (!step("player: Tutorials, Basics, Start Mission: the briefing's box", 60, [&](e2e::Step& s) -> std::string {
            // Counted before anything is pressed: the log keeps earlier loads, so a new one shows
            // only as one more than this.
            const size_t loads = loadsDone(player);
            pressTitleButton(player, 0);
            // Time for the tutorial buttons to replace the title's in the same column; a click too
            // soon would land on a title button.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            player.click(e2e::titleColumnX + big.width / 2, e2e::tutorialButtonTop(0) + big.height / 2);
            if (!s.until([&] { return loadsDone(player) == loads + 1; }))
                return "expected \"Loading Done...\"; " + s.why();
            return closeBriefing(player, s, true);
        }))
        return;
    if (!step("player: Escape on the briefing's box: the next prompt, no menu", 30, [&](e2e::Step& s) -> std::string {
            const Box box = tutor(player);
            std::string briefing;
            if (!s.until([&] { return shows(player, briefing = shot(player, "briefing"), box); }))
                return "expected the briefing's box; " + s.why();
            player.key("Escape");
            const Region text{box.x + 45, box.y + 38, 318, 268};
            int64_t changed = -1;
            if (!s.until([&] {
                    const std::string p = shot(player, "first_prompt");
                    // The next prompt uses the same box, so the box being there does not show that
                    // Escape worked. The text area must also differ from the briefing's by more
                    // than 200 pixels.
                    changed = player.differing(briefing, p, text.x, text.y, text.w, text.h, 8.0);
                    return shows(player, p, box) && changed > 200;
                }))
                return "expected the next prompt's text in the box; " + std::to_string(changed) + " pixels; " + s.why();
            return noMenu(player, "Escape on the briefing");
        }))
        return;
    if (!step("player: Enter on the prompt: the box goes, the World runs, no menu", 30, [&](e2e::Step& s) -> std::string {
            // Taken before Enter. The log must grow by more than 20 lines: from 100, it has to
            // reach 121.
            const size_t frames = logLines(player);
            return first({[&] { return answer(player, s, tutor(player), "Return", "prompt"); },
                          [&] { return noMenu(player, "Enter on the prompt"); },
                          [&] {
                              return s.until([&] { return logLines(player) > frames + 20; })
                                         ? ""
                                         : "expected the World to run on; " + s.why();
                          }});
        }))
        return;
    // Exit Game's question: Escape is No (the menu stays), Enter is Yes.
    if (!step("player: Escape, Exit Game, Escape: the menu stays; Exit Game, Enter: the tutorial menu, Back", 40,
              [&](e2e::Step& s) -> std::string {
                  const Box question = messageBox(player, 64);
                  const Point exit = menuButton(player, menuExit);
                  // With no box open, Escape does open the menu. This is the same key that
                  // noMenu() checks after the boxes.
                  player.key("Escape");
                  if (!s.until([&] { return showing(player, menu(player), "menu"); })) return "expected the menu; " + s.why();
                  player.click(exit.x, exit.y);
                  if (std::string f = answer(player, s, question, "Escape", "quit_question"); !f.empty()) return f;
                  if (!s.until([&] { return showing(player, menu(player), "menu_stays"); }))
                      return "expected the menu to stay after No; " + s.why();
                  player.click(exit.x, exit.y);
                  if (std::string f = answer(player, s, question, "Return", "quit_question_again"); !f.empty()) return f;
                  // The tutorial menu, its Back: the title's own column.
                  if (!s.until([&] { return showsTitle(player, "tutorial_menu"); }))
                      return "expected the tutorial menu; " + s.why();
                  player.click(e2e::titleColumnX + big.width / 2, e2e::tutorialButtonTop(4) + big.height / 2);
                  return "";
              }))
        return;

    // The Outpost: the key help, a message box, the aimed-shot popup and
    // Load Game's question.
    if (!step("player: the Outpost loads; Start Mission, Done", 60, [&](e2e::Step& s) -> std::string {
            const size_t loads = loadsDone(player);
            // Pressed again while nothing loads: the title may still be
            // coming back from the tutorial menu.
            auto pressed = std::chrono::steady_clock::now() - std::chrono::seconds(30);
            if (!s.until([&] {
                    if (loadsDone(player) == loads + 1) return true;
                    if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(8) &&
                        showsTitle(player, "title_for_outpost")) {
                        pressTitleButton(player, 1);
                        pressed = std::chrono::steady_clock::now();
                    }
                    return false;
                }))
                return "expected \"Loading Done...\"; " + s.why();
            return closeBriefing(player, s);
        }))
        return;
    if (!step("player: F1, Enter; F1, Escape: the key help goes each time, no menu", 30, [&](e2e::Step& s) -> std::string {
            return first({[&] {
                              // The key is pressed inside the check, not before the list, so the
                              // second F1 comes only after the first help has closed and no menu
                              // has opened.
                              player.key("F1");
                              return answer(player, s, tutor(player), "Return", "key_help");
                          },
                          [&] { return noMenu(player, "Enter on the key help"); },
                          [&] {
                              player.key("F1");
                              return answer(player, s, tutor(player), "Escape", "key_help_again");
                          },
                          [&] { return noMenu(player, "Escape on the key help"); }});
        }))
        return;
    if (!step("player: Print Screen refused in a box, Enter; again, Escape: the box goes, no menu", 30,
              [&](e2e::Step& s) -> std::string {
                  const Box box = messageBox(player, 0);
                  return first({[&] {
                                    // The folder's place is taken by a plain file, so the
                                    // screenshot cannot be written and the game reports it in a
                                    // box. The box must go by either key.
                                    player.key("Print");
                                    return answer(player, s, box, "Return", "message_box");
                                },
                                [&] { return noMenu(player, "Enter on the message box"); },
                                [&] {
                                    player.key("Print");
                                    return answer(player, s, box, "Escape", "message_box_again");
                                },
                                [&] { return noMenu(player, "Escape on the message box"); }});
              }))
        return;
    // The aimed-shot popup over the map view: member after member alone, T,
    // Ctrl+right-click on the raider until a member's weapon offers it.
    struct View {
        int32_t width = 800, height = 600 - KeyboardRoad::barHeight();
        Projection projection;
    } view;
    // The game's own projection is set up as the game would have it at the start, from the spawn
    // point and the map's bounds, to turn the raider's place into window pixels.
    view.projection.setOrigin(Projection::cameraWithin(camera, bounds.x0, bounds.z0, bounds.x1, bounds.z1));
    const Point feet = [&] {
        const Point p = view.projection.worldToScreen(Vec3(rx, 0.25f, rz));
        // The projection counts from the middle of the map view, so half the view's size is added:
        // a projected x of 40 becomes 440. The 6 pixels off y move the aim up from the ground to
        // his body.
        return Point{p.x + view.width / 2, p.y + view.height / 2 - 6};
    }();
    const Box target =
        at(player, "target", (800 - size("target").width) / 2, (view.height - size("target").height) / 2, true);
    const auto aim = [&] {
        player.moveTo(feet.x, feet.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // Ctrl has to be down before the click and is released right after it; left held, it would
        // turn the later Enter and Escape into Ctrl combinations. Button 3 is the right button in
        // X.
        player.window->run(xdo::Window::keyDown("ctrl"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        player.window->run(xdo::Window::click(3));
        player.window->run(xdo::Window::keyUp("ctrl"));
    };
    // The popup, asked for until it shows (the first time member after
    // member, until one's weapon offers it), then the key: it goes, no
    // attack is sent and no menu opens.
    int32_t member = 0, selected = 1;
    const auto aimedShot = [&](e2e::Step& s, bool nextMembers, const std::string& key, const std::string& name) {
        auto asked = std::chrono::steady_clock::now() - std::chrono::seconds(30);
        if (!s.until([&] {
                // Looked for before asking again, so a popup already open gets no further click.
                // Requests come at least 6 seconds apart, the first at once since asked starts 30
                // seconds back.
                if (showing(player, target, name)) return true;
                if (std::chrono::steady_clock::now() - asked < std::chrono::seconds(6)) return false;
                if (nextMembers) e2e::nextMemberAimed(player, &member, &selected);
                aim();
                asked = std::chrono::steady_clock::now();
                return false;
            }))
            return "expected the aimed-shot popup; " + s.why();
        // Counted once the popup shows, so only what the answering key sends can change it. The
        // second spent in noMenu() also gives an unwanted attack time to reach the log before the
        // counts are compared.
        const size_t attacks = attacksSent(player);
        return first({[&] { return answer(player, s, target, key, name + "_shown"); },
                      [&] { return noMenu(player, key + " on the aimed-shot popup"); },
                      [&] { return attacksSent(player) == attacks ? "" : "expected no attack sent; one was"; }});
    };
    if (!step("player: the aimed-shot popup, Escape: it goes, no shot, no menu", 120,
              [&](e2e::Step& s) { return aimedShot(s, true, "Escape", "aimed_shot"); }))
        return;
    if (!step("player: the aimed-shot popup again, Enter: it goes, no shot, no menu", 40,
              [&](e2e::Step& s) { return aimedShot(s, false, "Return", "aimed_shot_again"); }))
        return;
    // Load Game's question: Escape is Cancel (no load, the menu stays),
    // Enter is Ok (the quick save loads).
    if (!step("player: F6; Escape, Load Game, Escape: no load; Load Game, Enter: the quick save loads", 60,
              [&](e2e::Step& s) -> std::string {
                  // Makes the save that the last part of this step loads; it must come before the
                  // count of loads is taken.
                  const std::string saved = quickSave(player, s);
                  if (!saved.empty()) return saved;
                  const Box question = messageBox(player, 64);
                  const Point load = menuButton(player, menuLoad);
                  const size_t loads = loadsDone(player);
                  player.key("Escape");
                  if (!s.until([&] { return showing(player, menu(player), "menu"); })) return "expected the menu; " + s.why();
                  player.click(load.x, load.y);
                  if (std::string f = answer(player, s, question, "Escape", "load_question"); !f.empty()) return f;
                  if (!s.until([&] { return showing(player, menu(player), "menu_after_cancel"); }))
                      return "expected the menu to stay after Cancel; " + s.why();
                  // Checked after the menu is seen again, and against the count from before the
                  // menu was opened. The same count then serves the Enter case, which must add
                  // exactly one load.
                  if (loadsDone(player) != loads) return "expected no load after Escape; one ran";
                  player.click(load.x, load.y);
                  if (std::string f = answer(player, s, question, "Return", "load_question_again"); !f.empty()) return f;
                  return s.until([&] { return loadsDone(player) == loads + 1; })
                             ? ""
                             : "expected the quick save to load (another \"Loading Done...\"); " + s.why();
              }))
        return;
}

}  // namespace keyboard_e2e
