// The tutorial roads' fixture: the tutorials played in the real window by
// clicks and keys, each prompt showing only once the player has done what
// the one before asked, and not while the player does nothing. Prompts come
// in the tutorial box (the data's "gui/back/tutor" picture, centred and
// raised by 65, or beside the equipment screen when that is open alone;
// Done at (220, 430) on it); the map view's projection finds
// the ground points the player clicks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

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
            projection.setOrigin(Projection::cameraWithin(Vec3(x, 0.25f, z), 0.0f, 0.0f, 64.0f, 48.0f));
        }
        Point at(float x, float z) const {
            const Point p = projection.worldToScreen(Vec3(x, 0.25f, z));
            return {p.x + width / 2, p.y + height / 2};
        }
        bool shows(Point p) const { return p.x > 20 && p.x < width - 20 && p.y > 40 && p.y < height - 20; }
        // Whether the point shows and lies off every living member's picture
        // (a click there would select the member): `half` pixels either side
        // of its ground point, from `above` over it to `below` under it.
        template <class Member>
        bool clearOf(const std::vector<Member>& members, Point p, int32_t half, int32_t above, int32_t below) const {
            for (const Member& m : members) {
                const Point on = at(m.x, m.z);
                if (m.hp > 0 && std::abs(on.x - p.x) < half && p.y > on.y - above && p.y < on.y + below) return false;
            }
            return shows(p);
        }
    };

    Dialog promptBox(e2e::Seat& seat) {
        const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/tutor.zar"));
        return dialog(seat, "tutor", (800 - box.width) / 2, (600 - box.height) / 2 - 65);
    }
    // The box's text, where one prompt differs from another.
    Region promptText(const Dialog& d) const { return {d.x + 45, d.y + 38, 318, 268}; }
    // The box shows: its top rows and its left edge down to the foot (the
    // loot window beside the equipment screen has a frame like its top).
    bool showsPromptAt(e2e::Seat& player, const std::string& shot, const Dialog& box) {
        if (!shows(player, shot, box)) return false;
        const int32_t height = e2e::zarSize(corePath("gui/back/tutor.zar")).height;
        const Region edge{box.x, box.y + 40, 30, height - 80};
        const int64_t off = player.differing(shot, box.png, edge.x, edge.y, edge.w, edge.h, 8.0, 0, 40);
        return off >= 0 && off < edge.w * edge.h / 20;
    }
    // The box as it stands beside the equipment screen (open alone on the
    // left): against the window's right edge.
    static Dialog besideEquipment(Dialog box) {
        box.x = 800 - box.w;
        return box;
    }
    // The box shows, centred or beside the equipment screen.
    bool showsPrompt(e2e::Seat& player, const std::string& shot, const Dialog& box) {
        return showsPromptAt(player, shot, box) || showsPromptAt(player, shot, besideEquipment(box));
    }

    // A tutorial's end: the win picture, a click on it, the title; empty
    // when they came, else why not.
    std::string winPictureThenTitle(e2e::Seat& player, e2e::Step& s, const std::string& name) {
        const std::string win = corePath("gui/back/winscreen.jpg");
        bool shown = false;
        if (!s.until([&] {
                player.moveTo(e2e::playRest.x, e2e::playRest.y);
                const std::string shot = player.picture("win_" + name);
                shown = !shot.empty() && player.differing(shot, win, 0, 0, 540, 300, e2e::jpegFuzzPercent) == 0;
                return shown;
            }))
            return "expected the win picture; " + s.why();
        // The picture takes a click once it has shown a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (!s.until([&] {
                if (showsTitle(player, "title_after_" + name)) return true;
                player.click(400, 300);
                return false;
            }))
            return "expected the title after a click on the win picture; " + s.why();
        return "";
    }

    // Title, Tutorials, the tutorial of the index: it loads, and its wrist
    // computer and its briefing's box are closed. `settings`: lines added
    // to the settings file.
    bool startTutorial(e2e::Seat& player, int32_t index, const std::string& name, const std::string& settings = "") {
        writeSettings(player, e2e::freeLoopbackPort());
        if (!settings.empty()) player.user.write("zem.cfg", player.user.read("zem.cfg") + settings);
        // The checksum log counts the World's ticks for the quiet steps.
        if (!startSeat(player, {"--checksum-log", "frames.txt", "--command-log", "orders.txt"}) || !skipIntro(player))
            return false;
        return step("player: Tutorials, " + name + ", Start Mission", 60, [&](e2e::Step& s) -> std::string {
            const e2e::PictureSize big = faceSize("big");
            pressTitleButton(player, 0);
            // The tutorial menu replaces the title's column.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            player.click(e2e::titleColumnX + big.width / 2, e2e::tutorialButtonTop(index) + big.height / 2);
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
                                return !shot.empty() && showsPrompt(player, shot, box);
                            }))
                            return "expected the prompt's box; " + s.why();
                        const Dialog at = showsPromptAt(player, shot, box) ? box : besideEquipment(box);
                        if (!lastPrompt_.empty()) {
                            const Region r = promptText(at);
                            const int64_t changed = player.differing(lastPrompt_, shot, r.x, r.y, r.w, r.h, 8.0);
                            if (changed < 200)
                                return "expected another text than the last prompt's; " + std::to_string(changed) +
                                       " pixels differ";
                        }
                        lastPrompt_ = shot;
                        return closePrompt(player, s, at, shot, name);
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
                if (!showsPrompt(player, shot, box)) return true;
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
                if (!shot.empty() && showsPrompt(player, shot, box)) shown = shot;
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

    // Ctrl held and a right click at the point, the pointer resting there a
    // moment first: an attack forced on what is there, whatever it is.
    static void forceAttack(e2e::Seat& player, Point p) {
        player.moveTo(p.x, p.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        player.window->run(xdo::Window::keyDown("ctrl"));
        player.window->run(xdo::Window::click(3));
        player.window->run(xdo::Window::keyUp("ctrl"));
        player.moveTo(e2e::playRest.x, e2e::playRest.y);
    }

    // Ctrl and a right click on the crate standing at the ground point (its
    // picture over it), again every few seconds and each time at another
    // point of its picture, until a prompt shows: the crate broke.
    bool shootUntilPrompt(e2e::Seat& player, Point ground, const std::string& what,
                          const std::function<void()>& again = {}) {
        static constexpr Point offsets[] = {{5, -6}, {-25, -5}, {-8, -12}, {0, 6}, {0, -20}};
        size_t tries = 0;
        return step("player: Ctrl+right-click on " + what + " until it breaks: the next prompt", 90,
                    [&](e2e::Step& s) -> std::string {
                        const Dialog box = promptBox(player);
                        auto shot = std::chrono::steady_clock::now() - std::chrono::seconds(10);
                        if (!s.until([&] {
                                if (std::chrono::steady_clock::now() - shot > std::chrono::seconds(8)) {
                                    if (tries && again) again();
                                    const Point offset = offsets[tries++ % std::size(offsets)];
                                    forceAttack(player, {ground.x + offset.x, ground.y + offset.y});
                                    shot = std::chrono::steady_clock::now();
                                }
                                const std::string picture = player.picture("shooting");
                                return !picture.empty() && showsPrompt(player, picture, box);
                            }))
                            return "expected the next prompt once the crate broke; " + s.why();
                        return "";
                    });
    }

    // A click on the thing at the points (a door, an item), again every few
    // seconds at the next point, until a prompt shows; `whenIdle`: sooner,
    // once member 1 stands idle after the last click's walk and use.
    bool useUntilPrompt(e2e::Seat& player, std::vector<Point> points, const std::string& what,
                        bool whenIdle = false) {
        size_t tries = 0;
        return step("player: a click on " + what + ": the next prompt", 90, [&](e2e::Step& s) -> std::string {
            const Dialog box = promptBox(player);
            auto used = std::chrono::steady_clock::now() - std::chrono::seconds(20);
            if (!s.until([&] {
                    const auto since = std::chrono::steady_clock::now() - used;
                    const std::vector<Placed> squad = whenIdle ? placed(player, 1) : std::vector<Placed>();
                    const bool idle = !squad.empty() && squad.front().idle();
                    if (since > std::chrono::seconds(15) || (idle && since > std::chrono::seconds(4))) {
                        clickAt(player, points[tries++ % points.size()]);
                        used = std::chrono::steady_clock::now();
                    }
                    const std::string picture = player.picture("using");
                    if (picture.empty()) return false;
                    if (showsPrompt(player, picture, box)) return true;
                    confirmStack(player, picture);
                    return false;
                }))
                return "expected the next prompt once " + what + " was used; " + s.why();
            return "";
        });
    }

    // A click on the container at the point: its loot window beside the
    // equipment screen, centred over the map view, then its Take All
    // until the next prompt shows.
    std::string loot(e2e::Seat& player, e2e::Step& s, Point p) {
        const Dialog window = lootWindow(player);
        auto clicked = std::chrono::steady_clock::now() - std::chrono::seconds(20);
        if (!s.until([&] {
                if (std::chrono::steady_clock::now() - clicked > std::chrono::seconds(15)) {
                    clickAt(player, p);
                    clicked = std::chrono::steady_clock::now();
                }
                const std::string shot = player.picture("loot");
                return !shot.empty() && shows(player, shot, window);
            }))
            return "expected the loot window; " + s.why();
        return takeAll(player, s, "the locker's contents");
    }
    // The loot window's Take All (at (42, 432) on it), again while no
    // prompt shows a while (a press made while the window is still built
    // can be lost), until the next prompt shows.
    std::string takeAll(e2e::Seat& player, e2e::Step& s, const std::string& what) {
        const Dialog window = lootWindow(player);
        const e2e::PictureSize small = faceSize("small");
        const Dialog box = promptBox(player);
        auto pressed = std::chrono::steady_clock::now() - std::chrono::seconds(20);
        if (!s.until([&] {
                if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(5)) {
                    player.click(window.x + 42 + small.width / 2, window.y + 432 + small.height / 2);
                    player.moveTo(e2e::playRest.x, e2e::playRest.y);
                    pressed = std::chrono::steady_clock::now();
                }
                const std::string shot = player.picture("taken");
                return !shot.empty() && showsPrompt(player, shot, box);
            }))
            return "expected the next prompt once Take All took " + what + "; " + s.why();
        return "";
    }

    // The equipment screen (over the map view's left half) gone, as I
    // closes it.
    bool equipmentGone(e2e::Seat& player) {
        return step("player: the equipment screen gone", 15, [&](e2e::Step& s) -> std::string {
            const e2e::PictureSize equipment = e2e::zarSize(corePath("gui/back/lequip.zar"));
            const Dialog screen =
                dialog(player, "lequip", (800 - equipment.width) / 2 - 200, (View(0, 0).height - equipment.height) / 2);
            if (!s.until([&] {
                    const std::string shot = player.picture("equipment_gone");
                    return !shot.empty() && !shows(player, shot, screen);
                }))
                return "expected the equipment screen gone; " + s.why();
            return "";
        });
    }
    // The loot window beside the equipment screen, when a container opened
    // shows it, closed by the equipment screen's Done (at (220, 432) on
    // it): its frame looks enough like the prompt's box to pass for one.
    // The equipment screen left open after a search (over the map view's
    // left half, where the walk's clicks go), closed by its Done at
    // (220, 432) on it.
    bool closeEquipment(e2e::Seat& player) {
        return step("player: the equipment screen, if it shows, closed by Done", 30, [&](e2e::Step& s) -> std::string {
            const e2e::PictureSize equipment = e2e::zarSize(corePath("gui/back/lequip.zar"));
            const Dialog screen =
                dialog(player, "lequip", (800 - equipment.width) / 2 - 200, (View(0, 0).height - equipment.height) / 2);
            std::string shot;
            s.until([&] { return !(shot = player.picture("equipment_screen")).empty(); });
            if (shot.empty() || !shows(player, shot, screen)) return "";
            const e2e::PictureSize small = faceSize("small");
            return closeDialog(player, s, screen, screen.x + 220 + small.width / 2, screen.y + 432 + small.height / 2,
                               "equipment screen");
        });
    }
    // The two share the equipment screen's height and halve their width.
    Dialog lootWindow(e2e::Seat& player) {
        const e2e::PictureSize equipment = e2e::zarSize(corePath("gui/back/lequip.zar"));
        const e2e::PictureSize side = e2e::zarSize(corePath("gui/back/rloot.zar"));
        const int32_t both = equipment.width + side.width;
        return dialog(player, "rloot", (800 - both) / 2 + both / 2, (View(0, 0).height - equipment.height) / 2);
    }
    // The Done that closes the loot window: the equipment screen's, beside it.
    static Point lootWindowDone() {
        const e2e::PictureSize equipment = e2e::zarSize(corePath("gui/back/lequip.zar"));
        const e2e::PictureSize side = e2e::zarSize(corePath("gui/back/rloot.zar"));
        const int32_t both = equipment.width + side.width;
        const int32_t x0 = (800 - both) / 2, y0 = (View(0, 0).height - equipment.height) / 2;
        const e2e::PictureSize small = faceSize("small");
        return {x0 + 220 + small.width / 2, y0 + 432 + small.height / 2};
    }
    bool closeLootWindow(e2e::Seat& player) {
        return step("player: the loot window, if it shows, closed by Done", 30, [&](e2e::Step& s) -> std::string {
            const Dialog window = lootWindow(player);
            std::string shot;
            s.until([&] { return !(shot = player.picture("loot_window")).empty(); });
            if (shot.empty() || !shows(player, shot, window)) return "";
            const Point done = lootWindowDone();
            return closeDialog(player, s, window, done.x, done.y, "loot window");
        });
    }

    // An item on the ground: its picture lies a little below its ground
    // point.
    static Point item(Point ground) { return {ground.x, ground.y + 10}; }

    // The equipment screen's list (the screen left of centre, over the map
    // view): rows of 67 by 37, two a line, from (27, 55) on it.
    static Region equipmentList() {
        const e2e::PictureSize equipment = e2e::zarSize(corePath("gui/back/lequip.zar"));
        const int32_t x0 = (800 - equipment.width) / 2 - 200, y0 = (View(0, 0).height - equipment.height) / 2;
        return {x0 + 27, y0 + 55, 2 * 67, 9 * 37};
    }
    // The first row of the list that differs between the pictures: its
    // centre in *at.
    static bool newRow(e2e::Seat& player, const std::string& before, const std::string& after, const Region& list,
                       Point* at) {
        for (int32_t y = list.y; y + 37 <= list.y + list.h; y += 37)
            for (int32_t x = list.x; x + 67 <= list.x + list.w; x += 67)
                if (player.differing(before, after, x, y, 67, 37, 8.0) > 150) {
                    *at = {x + 33, y + 18};
                    return true;
                }
        return false;
    }
    // A drag by the player's hand, slow enough for the game to see it start.
    static void dragTo(e2e::Seat& player, Point from, Point to) {
        player.moveTo(from.x, from.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        player.press();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        player.moveTo(from.x + 10, from.y + 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        player.moveTo((from.x + to.x) / 2, (from.y + to.y) / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        player.moveTo(to.x, to.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        player.release();
        player.moveTo(e2e::playRest.x, e2e::playRest.y);
    }

    // The view centred on a member (the first unless named) by its keypad
    // key pressed twice, which also selects it alone.
    static void centreOnMember(e2e::Seat& player, int32_t number = 1, int32_t settleMs = 800) {
        const std::string key = "KP_" + std::to_string(number);
        player.key(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        player.key(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    }

    // A stack picked up asks how many (its dialog centred on the window,
    // Done at (25, 190) on it): Done takes the whole stack. True when the
    // dialog showed.
    bool confirmStack(e2e::Seat& player, std::string shot = "") {
        const e2e::PictureSize size = e2e::zarSize(corePath("gui/back/multi-take.zar"));
        const Dialog stack = dialog(player, "multi-take", (800 - size.width) / 2, (600 - size.height) / 2);
        if (shot.empty()) shot = player.picture("stack");
        if (shot.empty() || !shows(player, shot, stack)) return false;
        const e2e::PictureSize small = faceSize("small");
        player.click(stack.x + 25 + small.width / 2, stack.y + 190 + small.height / 2);
        player.moveTo(e2e::playRest.x, e2e::playRest.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        return true;
    }

    // The first living member's ground point as the command log last gave
    // it: every ten ticks a line "place FRAME INDEX:STAMP PLAYER X,Y,Z hp
    // HP ..." for each actor, the squad's in the order of its keypad keys.
    // Its frame in *frame, its keypad number in *number.
    static bool memberPlace(e2e::Seat& player, float* x, float* z, unsigned* frame = nullptr,
                            int32_t* number = nullptr) {
        unsigned last = ~0u;
        int32_t counted = 0;
        bool found = false, thisFrame = false;
        for (const std::string& line : e2e::lines(player.user.read("orders.txt"))) {
            unsigned f = 0, index = 0, stamp = 0;
            int owner = 0, hp = 0;
            float px = 0, py = 0, pz = 0;
            if (std::sscanf(line.c_str(), "place %u %u:%u %d %f,%f,%f hp %d", &f, &index, &stamp, &owner, &px, &py,
                            &pz, &hp) != 8 ||
                owner != 1)
                continue;
            if (f != last) counted = 0, thisFrame = false;
            last = f;
            ++counted;
            if (hp <= 0 || thisFrame) continue;
            thisFrame = found = true;
            *x = px;
            *z = pz;
            if (number) *number = counted;
        }
        if (frame) *frame = last;
        return found;
    }
    // The view centred on the first living member (member 1 while it
    // lives) once it stands still, by its keypad key pressed twice (which
    // also selects it alone), made from where the log puts it.
    bool viewOnMember(e2e::Seat& player, const std::string& where, std::optional<View>* view) {
        return step("player: the view centred on a member " + where, 30, [&](e2e::Step& s) -> std::string {
            float x = 0, z = 0, px = -1, pz = -1;
            unsigned frame = 0, seen = 0;
            int32_t number = 1;
            if (!s.until([&] {
                    if (!memberPlace(player, &x, &z, &frame, &number) || frame == seen) return false;
                    const bool still = seen && x == px && z == pz;
                    seen = frame, px = x, pz = z;
                    return still;
                }))
                return "expected a living member to stand still; " + s.why();
            centreOnMember(player, number);
            view->emplace(x, z);
            return "";
        });
    }
    // The count of orders of the type the command log says were sent.
    static size_t ordersSent(e2e::Seat& player, int type) {
        const std::string prefix = "sent " + std::to_string(type) + " ";
        size_t n = 0;
        for (const std::string& line : e2e::lines(player.user.read("orders.txt"))) n += line.rfind(prefix, 0) == 0;
        return n;
    }
    // The item lying at the ground point picked up by a click (a pick-up
    // order sent; a small item's picture need not cover its ground point,
    // so clicked again along its row until one is), the count's dialog
    // answered by Done: member 1 walks to it and takes it.
    bool pickUp(e2e::Seat& player, const View& view, float x, float z, const std::string& what) {
        static constexpr int pickUpOrder = 3;
        return step("player: a click on " + what + " picks it up", 90, [&](e2e::Step& s) -> std::string {
            // Points around the ground point, nearest first.
            std::vector<Point> offsets;
            for (int32_t dy = -12; dy <= 12; dy += 8)
                for (int32_t dx = -30; dx <= 75; dx += 15) offsets.push_back({dx, dy});
            std::stable_sort(offsets.begin(), offsets.end(), [](Point a, Point b) {
                return a.x * a.x + 4 * a.y * a.y < b.x * b.x + 4 * b.y * b.y;
            });
            const Point ground = view.at(x, z);
            const size_t before = ordersSent(player, pickUpOrder);
            size_t tries = 0;
            auto clicked = std::chrono::steady_clock::now() - std::chrono::seconds(30);
            if (!s.until([&] {
                    if (ordersSent(player, pickUpOrder) > before) return true;
                    if (std::chrono::steady_clock::now() - clicked > std::chrono::milliseconds(1500)) {
                        const Point offset = offsets[tries++ % offsets.size()];
                        clickAt(player, {ground.x + offset.x, ground.y + offset.y});
                        clicked = std::chrono::steady_clock::now();
                    }
                    return false;
                }))
                return "expected a pick-up order for " + what + "; " + s.why();
            // Taken once member 1 stands at it, a stack after its count.
            float mx = 0, mz = 0, px = -1, pz = -1;
            unsigned frame = 0, seen = 0;
            if (!s.until([&] {
                    player.moveTo(e2e::playRest.x, e2e::playRest.y);
                    const std::string shot = player.picture("picking_up");
                    if (!shot.empty() && confirmStack(player, shot)) return true;
                    if (!memberPlace(player, &mx, &mz, &frame) || frame == seen) return false;
                    const bool still = seen && mx == px && mz == pz;
                    seen = frame, px = mx, pz = mz;
                    return still && (mx - x) * (mx - x) + (mz - z) * (mz - z) < 2.5f * 2.5f;
                }))
                return "expected member 1 at " + what + "; " + s.why();
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            confirmStack(player);
            return "";
        });
    }

    // The actors of a player where the command log's last whole record put
    // them (its lines come one at a time, so the record being written is
    // left out unless the World is `held` by a box), in the order of the
    // squad's keypad keys for the player's own; its frame in *frame.
    struct Placed {
        float x = 0, z = 0;
        int hp = 0;
        // Its animation ("Walk", "Magic" for a skill; "-" for none).
        std::string action;
        bool idle() const { return action == "-" || action == "Breathe"; }
    };
    static std::vector<Placed> placed(e2e::Seat& player, int owner, unsigned* frame = nullptr, bool held = false) {
        std::vector<Placed> whole, current;
        unsigned wholeFrame = 0, last = ~0u;
        for (const std::string& line : e2e::lines(player.user.read("orders.txt"))) {
            unsigned f = 0, index = 0, stamp = 0;
            int who = 0, hp = 0;
            float px = 0, py = 0, pz = 0;
            char action[64] = "";
            if (std::sscanf(line.c_str(), "place %u %u:%u %d %f,%f,%f hp %d action %63s", &f, &index, &stamp, &who,
                            &px, &py, &pz, &hp, action) < 8)
                continue;
            if (f != last) {
                if (last != ~0u) whole = std::move(current), wholeFrame = last;
                current.clear();
                last = f;
            }
            if (who == owner) current.push_back({px, pz, hp, action});
        }
        if (held && last != ~0u) whole = std::move(current), wholeFrame = last;
        if (frame) *frame = wholeFrame;
        return whole;
    }
    struct Area {
        float x0, z0, x1, z1;
        bool holds(const Placed& p) const { return p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1; }
        float cx() const { return (x0 + x1) / 2; }
        float cz() const { return (z0 + z1) / 2; }
    };
    // Whether any of the actors lives.
    static bool anyAlive(const std::vector<Placed>& actors) {
        return std::any_of(actors.begin(), actors.end(), [](const Placed& p) { return p.hp > 0; });
    }

    // The squad walked until each living member stands in the area, or
    // until a prompt shows (then *prompted; without it a prompt fails the
    // step). Each round waits for the squad to stand still, then centres
    // the view on the first living member (its keypad key pressed twice);
    // that member outside the area: the whole squad (keypad "/") sent by a
    // click on the area's middle, or halfway toward it while it lies
    // beyond the view; else each member left behind (boxed in by its
    // squadmates) sent alone by its keypad key to a place of its own
    // there, or toward it while the view, held in by the map's edge, does
    // not show that place. A click goes where no member stands, as one on
    // a member selects it instead.
    bool walkSquad(e2e::Seat& player, const Area& area, const std::string& where, bool* prompted = nullptr,
                   int seconds = 240) {
        if (prompted) *prompted = false;
        return step("player: the squad walks " + where, seconds, [&](e2e::Step& s) -> std::string {
            const Dialog box = promptBox(player);
            std::vector<Placed> before;
            unsigned seen = 0, ordered = 0;
            int32_t stillFor = 0, round = 0;
            bool showed = false;
            if (!s.until([&] {
                    player.moveTo(e2e::playRest.x, e2e::playRest.y);
                    const std::string shot = player.picture("walking");
                    if (!shot.empty() && showsPrompt(player, shot, box)) return showed = true;
                    unsigned frame = 0;
                    const std::vector<Placed> squad = placed(player, 1, &frame);
                    if (squad.empty() || frame == seen) return false;
                    seen = frame;
                    bool same = squad.size() == before.size();
                    for (size_t i = 0; same && i < squad.size(); ++i)
                        same = squad[i].x == before[i].x && squad[i].z == before[i].z;
                    before = squad;
                    // Still over three records, well after the last order.
                    stillFor = same ? stillFor + 1 : 0;
                    if (stillFor < 3 || (ordered && frame < ordered + 40)) return false;
                    std::vector<int32_t> away;
                    int32_t lead = 0;
                    for (size_t i = 0; i < squad.size(); ++i) {
                        if (squad[i].hp <= 0) continue;
                        if (!lead) lead = int32_t(i) + 1;
                        if (!area.holds(squad[i])) away.push_back(int32_t(i) + 1);
                    }
                    if (!lead) return false;
                    if (away.empty()) return true;
                    const Placed& first = squad[size_t(lead - 1)];
                    centreOnMember(player, lead);
                    const View view(first.x, first.z);
                    // A ground point clear of every member's picture.
                    const auto clear = [&](Point p) { return view.clearOf(squad, p, 24, 80, 14); };
                    // Six directions around a point, a ring of places.
                    static constexpr float around[6][2] = {{1, 0}, {0.5f, -0.866f}, {-0.5f, -0.866f},
                                                           {-1, 0}, {-0.5f, 0.866f},  {0.5f, 0.866f}};
                    const float ring = 1.5f + 0.5f * float(round % 3);
                    if (away.front() == lead) {
                        player.key("KP_Divide");
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        float tx = area.cx(), tz = area.cz();
                        while (!view.shows(view.at(tx, tz)) && std::abs(tx - first.x) + std::abs(tz - first.z) > 1)
                            tx = (tx + first.x) / 2, tz = (tz + first.z) / 2;
                        Point to = view.at(tx, tz);
                        for (const auto& o : around) {
                            if (clear(to)) break;
                            to = view.at(tx + ring * o[0], tz + ring * o[1]);
                        }
                        clickAt(player, to);
                    } else {
                        for (const int32_t n : away) {
                            const auto& o = around[size_t(n - 1) % std::size(around)];
                            // A place in the area, toward the member while the
                            // view (held in by the map's edge) does not show it.
                            const auto inArea = [&](float sign) {
                                return std::make_pair(
                                    std::clamp(area.cx() + sign * ring * o[0], area.x0 + 0.25f, area.x1 - 0.25f),
                                    std::clamp(area.cz() + sign * ring * o[1], area.z0 + 0.25f, area.z1 - 0.25f));
                            };
                            auto [tx, tz] = inArea(1);
                            if (!clear(view.at(tx, tz))) std::tie(tx, tz) = inArea(-1);
                            // Its own place taken by the squad standing there: the
                            // first clear one round the middle.
                            for (float r = 1; !clear(view.at(tx, tz)) && r <= 3; r += 1)
                                for (const auto& d : around) {
                                    const float cx = std::clamp(area.cx() + r * d[0], area.x0 + 0.25f, area.x1 - 0.25f);
                                    const float cz = std::clamp(area.cz() + r * d[1], area.z0 + 0.25f, area.z1 - 0.25f);
                                    if (!clear(view.at(cx, cz))) continue;
                                    tx = cx, tz = cz;
                                    break;
                                }
                            const Placed& member = squad[size_t(n - 1)];
                            while (!view.shows(view.at(tx, tz)) &&
                                   std::abs(tx - member.x) + std::abs(tz - member.z) > 1)
                                tx = (tx + member.x) / 2, tz = (tz + member.z) / 2;
                            const Point to = view.at(tx, tz);
                            player.key("KP_" + std::to_string(n));
                            std::this_thread::sleep_for(std::chrono::milliseconds(300));
                            clickAt(player, to);
                        }
                    }
                    ordered = frame;
                    ++round;
                    stillFor = 0;
                    return false;
                }))
                return "expected the squad in (" + std::to_string(area.x0) + ".." + std::to_string(area.x1) + ", " +
                       std::to_string(area.z0) + ".." + std::to_string(area.z1) + ") after " +
                       std::to_string(round) + " rounds of orders; " + s.why();
            if (showed && !prompted) return "expected no prompt before the squad got there; one showed";
            if (prompted) *prompted = showed;
            return "";
        });
    }

    // Member `number` (its keypad key) walked into the area: each round,
    // once it stands still, the view on it by its keypad key twice (which
    // selects it alone) and a click on the area's middle, or halfway toward
    // it while it lies beyond the view; the view on it once it stands still
    // inside in *view. A prompt meanwhile fails the walk.
    bool walkMember(e2e::Seat& player, int32_t number, const Area& area, const std::string& where,
                    std::optional<View>* view) {
        return step("player: member " + std::to_string(number) + " walks " + where, 120,
                    [&](e2e::Step& s) -> std::string {
                        const Dialog box = promptBox(player);
                        unsigned seen = 0, ordered = 0;
                        float px = -1, pz = -1;
                        Placed at;
                        if (!s.until([&] {
                                player.moveTo(e2e::playRest.x, e2e::playRest.y);
                                const std::string shot = player.picture("walking");
                                if (!shot.empty() && showsPrompt(player, shot, box)) return true;
                                unsigned frame = 0;
                                const std::vector<Placed> squad = placed(player, 1, &frame);
                                if (squad.size() < size_t(number) || frame == seen) return false;
                                seen = frame;
                                at = squad[size_t(number - 1)];
                                const bool still = at.x == px && at.z == pz;
                                px = at.x, pz = at.z;
                                if (!still || (ordered && frame < ordered + 30)) return false;
                                centreOnMember(player, number);
                                // The view is centred where the member stands
                                // now: a walk begun late (a loaded machine's
                                // batches) would leave it elsewhere than the
                                // trace said, so the next traced place must
                                // be the same.
                                unsigned after = frame;
                                std::vector<Placed> again;
                                for (int32_t i = 0; i < 40 && after == frame; ++i) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                    again = placed(player, 1, &after);
                                }
                                if (after == frame || again.size() < size_t(number)) return false;
                                const Placed& now = again[size_t(number - 1)];
                                seen = after;
                                if (now.x != at.x || now.z != at.z) {
                                    px = now.x, pz = now.z;
                                    return false;
                                }
                                view->emplace(at.x, at.z);
                                if (area.holds(at)) return true;
                                float tx = area.cx(), tz = area.cz();
                                while (!(*view)->shows((*view)->at(tx, tz))) tx = (tx + at.x) / 2, tz = (tz + at.z) / 2;
                                clickAt(player, (*view)->at(tx, tz));
                                ordered = frame;
                                return false;
                            }))
                            return "expected it in the area; " + s.why();
                        const std::string shot = player.picture("walked");
                        if (!shot.empty() && showsPrompt(player, shot, box)) return "expected no prompt on the way";
                        return "";
                    });
    }
    // The lines of the order trace that begin so (the message log's "log ").
    static std::vector<std::string> traced(e2e::Seat& player, const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& line : e2e::lines(player.user.read("orders.txt")))
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }

    // Clicks on the owner's living actors where the command log last placed
    // them, every few seconds on the next one, the view centred on the
    // first living member (its keypad key twice) and the whole squad
    // selected (keypad "/") before each: a click on a hostile one's picture
    // sends the squad at it. Each goes on a point of the actor's picture
    // clear of the members' (a click on a member selects it alone); where
    // none is, or the click sent no attack (the actor out of sight, not
    // drawn), the squad is sent into the lair instead (halfway while it
    // lies beyond the view), unless a target stands near a member and was
    // hurt within 20 s: then keypad "+" keeps the squad firing on its own,
    // which a walk would stop. Until a prompt shows (then *prompted) or the
    // World has run `ticks` on. A person's picture (`person`) stands taller
    // than a critter's.
    bool clickActorsUntilPrompt(e2e::Seat& player, int owner, const std::string& what, const Area& lair,
                                bool* prompted, unsigned ticks, int seconds, bool person = false) {
        *prompted = false;
        return step("player: a click on each living " + what + ", or the squad in after it: a prompt", seconds,
                    [&](e2e::Step& s) -> std::string {
                        static constexpr int attackOrder = 2;
                        const Dialog box = promptBox(player);
                        unsigned start = 0, frame = 0;
                        placed(player, owner, &start);
                        size_t tries = 0;
                        bool squadDown = false;
                        auto clicked = std::chrono::steady_clock::now() - std::chrono::seconds(10);
                        // The living targets' hit points and when they last changed.
                        int32_t targetsHp = -1;
                        auto targetsHurt = std::chrono::steady_clock::now();
                        const size_t games = traced(player, "game").size();
                        if (!s.until([&] {
                                player.moveTo(e2e::playRest.x, e2e::playRest.y);
                                const std::string shot = player.picture("attacking");
                                if (!shot.empty() && showsPrompt(player, shot, box)) return *prompted = true;
                                std::vector<Placed> living = placed(player, owner, &frame);
                                if (frame >= start + ticks) return true;
                                // The squad's fall ends the mission: no prompt comes, and
                                // the trace's last record, all dead, is its last.
                                const std::vector<Placed> squad = placed(player, 1);
                                const std::vector<Placed> lastSeen = placed(player, 1, nullptr, true);
                                if (!lastSeen.empty() && lastSeen.size() >= squad.size() && !anyAlive(lastSeen))
                                    return squadDown = true;
                                // Or the last fall came before a record showed it, and
                                // the game went on to another (the death screen's).
                                if (traced(player, "game").size() > games) return squadDown = true;
                                if (std::chrono::steady_clock::now() - clicked < std::chrono::seconds(3)) return false;
                                living.erase(std::remove_if(living.begin(), living.end(),
                                                            [](const Placed& p) { return p.hp <= 0; }),
                                             living.end());
                                float x = 0, z = 0;
                                int32_t number = 1;
                                if (living.empty() || !memberPlace(player, &x, &z, nullptr, &number)) return false;
                                centreOnMember(player, number, 500);
                                player.key("KP_Divide");
                                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                const View view(x, z);
                                // A member's picture: about 30 pixels wide, 80 high over its ground point.
                                const auto clear = [&](Point p) { return view.clearOf(squad, p, 15, 80, 6); };
                                // Points of a small critter's picture (a few pixels wide, a dozen
                                // high) or a person's (some 80 high), from its middle out; the
                                // next round starts further on.
                                static constexpr Point critter[] = {{0, -5}, {0, -9}, {-2, -3}, {2, -7},
                                                                    {0, -1}, {0, -13}, {-3, -6}, {3, -4}};
                                static constexpr Point body[] = {{0, -30}, {0, -45}, {-5, -20}, {5, -38},
                                                                 {0, -60}, {0, -12}, {-6, -50}, {6, -28}};
                                const Point* offsets = person ? body : critter;
                                const Placed& target = living[tries % living.size()];
                                const Point at = view.at(target.x, target.z);
                                clicked = std::chrono::steady_clock::now();
                                int32_t clicks = 0;
                                constexpr size_t count = std::size(critter);
                                for (size_t k = 0; k < count && clicks < 3; ++k) {
                                    const Point o = offsets[(k + tries / living.size() * 3) % count];
                                    const Point p{at.x + o.x, at.y + o.y};
                                    if (!clear(p)) continue;
                                    const size_t before = ordersSent(player, attackOrder);
                                    clickAt(player, p);
                                    ++clicks;
                                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                    if (ordersSent(player, attackOrder) > before) {
                                        ++tries;
                                        return false;
                                    }
                                }
                                ++tries;
                                // A target near a member, and hurt within the last
                                // 20 s: the squad's own fire is at work, which a
                                // walk would stop (into a club's reach); keypad "+"
                                // keeps it firing.
                                int32_t hurt = 0;
                                bool near = false;
                                for (const Placed& t : living) {
                                    hurt += t.hp;
                                    for (const Placed& m : squad)
                                        near = near || (m.hp > 0 && std::hypot(m.x - t.x, m.z - t.z) < 8);
                                }
                                if (hurt != targetsHp) targetsHp = hurt, targetsHurt = clicked;
                                if (near && clicked - targetsHurt < std::chrono::seconds(20)) {
                                    player.key("KP_Add");
                                    return false;
                                }
                                float tx = lair.cx(), tz = lair.cz();
                                while (!view.shows(view.at(tx, tz)) && std::abs(tx - x) + std::abs(tz - z) > 1)
                                    tx = (tx + x) / 2, tz = (tz + z) / 2;
                                for (const float ring : {0.0f, 1.0f, 2.0f})
                                    for (const float dx : {0.0f, ring, -ring}) {
                                        const Point p = view.at(tx + dx, tz);
                                        if (!clear(p)) continue;
                                        clickAt(player, p);
                                        return false;
                                    }
                                return false;
                            }))
                            return "expected a prompt or the World to run on; " + s.why();
                        if (squadDown) return "the squad fell before the " + what + "s";
                        std::printf("[ info     ] %zu attack orders sent\n", ordersSent(player, attackOrder));
                        return "";
                    });
    }

    // A key with Alt held down around it, as a hand presses it (xdotool's
    // own combination lets go of Alt first, and the game acts on a key's
    // release).
    static void altKey(e2e::Seat& player, const std::string& key) {
        player.window->run(xdo::Window::keyDown("alt"));
        player.key(key);
        player.window->run(xdo::Window::keyUp("alt"));
    }

    // The speech box over the game bar, its top at the bar's top.
    Dialog speechBox(e2e::Seat& player) { return dialog(player, "speech", 0, View(0, 0).height); }

    void SetUp() override {
        e2e::PlayersTest::SetUp();
        first_->rename("player");
    }

    std::string lastPrompt_;
};

// The tutorials' roads: each tutorial by the acts its prompts ask for,
// Gear's as a player would.
class TutorialRoad : public TutorialXvfb {
protected:
    // Each played to the title (tutorial_prompts_road_test.cpp).
    void basics(e2e::Seat& player);
    void range(e2e::Seat& player);
    void turns(e2e::Seat& player);
};

namespace m = demo_data::missions;
}  // namespace tutorial_e2e
