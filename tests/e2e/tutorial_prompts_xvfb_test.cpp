// The tutorials played in the real window by clicks and keys: each prompt
// shows only once the player has done what the one before asked, and not
// while the player does nothing. Prompts come in the tutorial box (the
// data's "gui/back/tutor" picture, centred and raised by 65, Done at
// (220, 430) on it); the map view's projection finds the ground points the
// player clicks.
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
    // The box shows: its top rows and its left edge down to the foot (the
    // loot window beside the equipment screen has a frame like its top).
    bool showsPrompt(e2e::Seat& player, const std::string& shot, const Dialog& box) {
        if (!shows(player, shot, box)) return false;
        const int32_t height = e2e::zarSize(corePath("gui/back/tutor.zar")).height;
        const Region edge{box.x, box.y + 40, 30, height - 80};
        const int64_t off = player.differing(shot, box.png, edge.x, edge.y, edge.w, edge.h, 8.0, 0, 40);
        return off >= 0 && off < edge.w * edge.h / 20;
    }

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
                                return !shot.empty() && showsPrompt(player, shot, box);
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
                                    player.moveTo(ground.x + offset.x, ground.y + offset.y);
                                    std::this_thread::sleep_for(std::chrono::milliseconds(400));
                                    player.window->run(xdo::Window::keyDown("ctrl"));
                                    player.window->run(xdo::Window::click(3));
                                    player.window->run(xdo::Window::keyUp("ctrl"));
                                    player.moveTo(e2e::playRest.x, e2e::playRest.y);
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
    // seconds at the next point, until a prompt shows.
    bool useUntilPrompt(e2e::Seat& player, std::vector<Point> points, const std::string& what) {
        size_t tries = 0;
        return step("player: a click on " + what + ": the next prompt", 90, [&](e2e::Step& s) -> std::string {
            const Dialog box = promptBox(player);
            auto used = std::chrono::steady_clock::now() - std::chrono::seconds(20);
            if (!s.until([&] {
                    if (std::chrono::steady_clock::now() - used > std::chrono::seconds(15)) {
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
        const e2e::PictureSize equipment = e2e::zarSize(corePath("gui/back/lequip.zar"));
        const e2e::PictureSize side = e2e::zarSize(corePath("gui/back/rloot.zar"));
        const View view(0, 0);
        // The two share the equipment screen's height and halve their width.
        const int32_t both = equipment.width + side.width;
        const int32_t x0 = (800 - both) / 2 + both / 2, y0 = (view.height - equipment.height) / 2;
        const Dialog window = dialog(player, "rloot", x0, y0);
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
        // Take All, again while no prompt shows a while (a press made
        // while the window is still built can be lost).
        const e2e::PictureSize small = faceSize("small");
        const Dialog box = promptBox(player);
        auto pressed = std::chrono::steady_clock::now() - std::chrono::seconds(20);
        if (!s.until([&] {
                if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(5)) {
                    player.click(x0 + 42 + small.width / 2, y0 + 432 + small.height / 2);
                    player.moveTo(e2e::playRest.x, e2e::playRest.y);
                    pressed = std::chrono::steady_clock::now();
                }
                const std::string shot = player.picture("taken");
                return !shot.empty() && showsPrompt(player, shot, box);
            }))
            return "expected the next prompt once Take All took the locker's contents; " + s.why();
        return "";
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
    Dialog lootWindow(e2e::Seat& player) {
        const e2e::PictureSize equipment = e2e::zarSize(corePath("gui/back/lequip.zar"));
        const e2e::PictureSize side = e2e::zarSize(corePath("gui/back/rloot.zar"));
        const int32_t both = equipment.width + side.width;
        return dialog(player, "rloot", (800 - both) / 2 + both / 2, (View(0, 0).height - equipment.height) / 2);
    }
    bool closeLootWindow(e2e::Seat& player) {
        return step("player: the loot window, if it shows, closed by Done", 30, [&](e2e::Step& s) -> std::string {
            const e2e::PictureSize equipment = e2e::zarSize(corePath("gui/back/lequip.zar"));
            const e2e::PictureSize side = e2e::zarSize(corePath("gui/back/rloot.zar"));
            const int32_t both = equipment.width + side.width;
            const int32_t x0 = (800 - both) / 2, y0 = (View(0, 0).height - equipment.height) / 2;
            const Dialog window = lootWindow(player);
            std::string shot;
            s.until([&] { return !(shot = player.picture("loot_window")).empty(); });
            if (shot.empty() || !shows(player, shot, window)) return "";
            const e2e::PictureSize small = faceSize("small");
            return closeDialog(player, s, window, x0 + 220 + small.width / 2, y0 + 432 + small.height / 2,
                               "loot window");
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

    // The view centred on member 1 by its keypad key pressed twice.
    static void centreOnMember(e2e::Seat& player) {
        player.key("KP_1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        player.key("KP_1");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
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
            const std::string key = "KP_" + std::to_string(number);
            player.key(key);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            player.key(key);
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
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
    };
    static std::vector<Placed> placed(e2e::Seat& player, int owner, unsigned* frame = nullptr, bool held = false) {
        std::vector<Placed> whole, current;
        unsigned wholeFrame = 0, last = ~0u;
        for (const std::string& line : e2e::lines(player.user.read("orders.txt"))) {
            unsigned f = 0, index = 0, stamp = 0;
            int who = 0, hp = 0;
            float px = 0, py = 0, pz = 0;
            if (std::sscanf(line.c_str(), "place %u %u:%u %d %f,%f,%f hp %d", &f, &index, &stamp, &who, &px, &py, &pz,
                            &hp) != 8)
                continue;
            if (f != last) {
                if (last != ~0u) whole = std::move(current), wholeFrame = last;
                current.clear();
                last = f;
            }
            if (who == owner) current.push_back({px, pz, hp});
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
    // there. A click goes where no member stands, as one on a member
    // selects it instead.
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
                    const std::string key = "KP_" + std::to_string(lead);
                    player.key(key);
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    player.key(key);
                    std::this_thread::sleep_for(std::chrono::milliseconds(800));
                    const View view(first.x, first.z);
                    // A ground point clear of every member's picture.
                    const auto clear = [&](Point p) {
                        for (const Placed& m : squad) {
                            const Point at = view.at(m.x, m.z);
                            if (m.hp > 0 && std::abs(at.x - p.x) < 24 && p.y > at.y - 80 && p.y < at.y + 14)
                                return false;
                        }
                        return view.shows(p);
                    };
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
                            Point to = view.at(area.cx() + ring * o[0], area.cz() + ring * o[1]);
                            if (!clear(to)) to = view.at(area.cx() - ring * o[0], area.cz() - ring * o[1]);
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

namespace m = demo_data::missions;

// Basics: the squad selected by a band and walked out of its corner, then
// to the low wall (the view centred on a member by its keypad key pressed
// twice), crouched, laid prone and stood up by the keypad, then walked to
// the hut's door; member 1 opens it and takes the first aid kit from the
// locker inside; the squad walks to the rats' hut: each prompt after its
// act, to the rats' prompt.
TEST_F(TutorialXvfb, BasicsPromptsWaitForEachActToTheRats) {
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
    // The road ends at the rats' prompt: the fight after it (the squad's
    // sentries on) stalled once under load with both rats staying in their
    // hut, out of the sentries' sight, and the road does not yet go in
    // after them as a player would.
    prompt(player, "two rats, click them or keypad +");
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

// Gear: the equipment screen opened by I brings the next prompt, over it;
// member 1 alone picks the grenade up and drags it from the equipment
// screen onto its hand on the bar; from a clear spot it throws it at the
// crate by Ctrl and a right click; it picks up the mine, then the
// lockpicks, and picks the chest's lock (Alt+2 and a click) and opens it;
// it opens the store and walks in, the squad after it; it sneaks and
// opens the sleeping raider's pockets: each prompt only after its act, to
// the attack's. The screenshots of the Gear tutorial.
TEST_F(TutorialXvfb, GearPromptsWaitForEachActToTheRaidersPockets) {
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
    if (!noPrompt(player, "the grenade in a hand")) return;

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
    // Dragged onto the first hand on the bar.
    if (!step("player: the grenade dragged onto a hand: the next prompt", 60, [&](e2e::Step& s) -> std::string {
            const Dialog box = promptBox(player);
            auto dragged = std::chrono::steady_clock::now() - std::chrono::seconds(30);
            if (!s.until([&] {
                    if (std::chrono::steady_clock::now() - dragged > std::chrono::seconds(10)) {
                        dragTo(player, row, {416, barTop + 84});
                        dragged = std::chrono::steady_clock::now();
                    }
                    const std::string shot = player.picture("equipped");
                    return !shot.empty() && showsPrompt(player, shot, box);
                }))
                return "expected the next prompt once the grenade was in a hand; " + s.why();
            return "";
        }))
        return;
    if (!prompt(player, "throw the grenade at the crate")) return;
    player.key("i");
    if (!noPrompt(player, "thrown the grenade")) return;
    // From a clear spot six units from the crate at (30, 14), away from the
    // squad, the view centred on member 1 there.
    ASSERT_TRUE(onMember.shows(onMember.at(24, 16)));
    clickAt(player, onMember.at(24, 16));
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
    if (!prompt(player, "pick the chest's lock (Alt+2), open it") || !noPrompt(player, "opened the chest")) return;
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
    // locks it again.
    if (!step("player: Alt+2 and a click on the chest, then a click again: the next prompt", 180,
              [&](e2e::Step& s) -> std::string {
                  const Dialog box = promptBox(player);
                  auto tried = std::chrono::steady_clock::now() - std::chrono::seconds(60);
                  int32_t round = 0;
                  bool opened = false;
                  if (!s.until([&] {
                          // Open, the chest shows its loot window: a click
                          // now would close it.
                          if (!opened && std::chrono::steady_clock::now() - tried > std::chrono::seconds(5)) {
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
    if (!prompt(player, "the chest is open, a raider sleeps in the store") || !closeLootWindow(player) ||
        !noPrompt(player, "entered the store"))
        return;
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
                        "the store's door, then inside"))
        return;
    if (!prompt(player, "sneak (Alt+1), steal (Alt+3)") || !noPrompt(player, "stolen from the raider")) return;
    // The squad in after it, by the door, well away from the sleeper.
    if (!walkSquad(player, {38, 25, 46, 29}, "into the store by its door")) return;
    if (!noPrompt(player, "stolen from the raider (the squad in)")) return;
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
    // closed by Done, the raider awake or not. The road ends here: woken,
    // he punches member 1 while it waits, and whether it then beats him
    // with light wounds at most is not yet sure enough to hold a road.
    if (prompt(player, "his pockets open, steal, attack him") && closeLootWindow(player))
        noPrompt(player, "killed the raider");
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
