// The display mode changed from the options window in the real window, as a
// player on a 1024 x 768 screen with no window manager does: full screen at
// 1024 x 768 (the 800 x 600 screens centred), then 800 x 600 (the frame
// scaled over the whole screen) and back, at the title and in a mission,
// and a change taken back by Cancel. Each time Done or Cancel is clicked
// where the player sees it, and the options window, the title or the game
// bar shows whole in the new mode.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "e2e/e2e_kit.h"

namespace options_e2e {

using e2e::corePath;
using e2e::faceSize;
using e2e::jpegFuzzPercent;
using e2e::Region;

class OptionsRoad : public e2e::PlayersTest {
protected:
    // The modes of the display page's list, in the display's order.
    static constexpr int32_t row800x600x32 = 1, row1024x768x32 = 3;

    // Whether the program runs at 1024 x 768 (else 800 x 600, its frame
    // scaled by 1.28 over the screen).
    bool large = true;
    // A point of the frame (the root window) on the screen.
    Point onScreen(Point f) const {
        return large ? f : Point{int32_t(f.x * 1.28 + 0.64), int32_t(f.y * 1.28 + 0.64)};
    }
    // The 800 x 600 screens (the menus, the options window) stand centred.
    Point origin() const { return large ? Point{112, 84} : Point{0, 0}; }
    Point ofScreen(Point p) const { return onScreen({origin().x + p.x, origin().y + p.y}); }
    void clickScreen(e2e::Seat& seat, Point p) {
        const Point at = ofScreen(p);
        seat.click(at.x, at.y);
    }
    // A picture of the frame at its own size, the pointer resting on the
    // game bar's place, clear of the map's scrolling edges.
    std::string frame(e2e::Seat& seat, const std::string& name) {
        const Point rest = ofScreen(e2e::playRest);
        seat.moveTo(rest.x, rest.y);
        const std::string shot = seat.picture(name);
        if (shot.empty() || large) return shot;
        const std::string out = seat.work / (name + "_frame.png");
        if (xvfb::runProgram({xvfb::findProgram("convert"), shot, "-sample", "800x600!", out}, {}, 30) != 0)
            return std::string();
        return out;
    }
    // Pixels of the frame a scaled picture may lose at sharp edges.
    int64_t slack(int64_t area) const { return large ? 0 : area / 100; }

    // The title's picture in its place.
    std::string titleWhole(e2e::Seat& seat, const std::string& f) {
        if (f.empty()) return "no picture";
        const Point o = origin();
        const int64_t off = seat.differing(f, corePath("gui/back/title_screen.jpg"), o.x, o.y, 540, 560,
                                           jpegFuzzPercent, 0, 0);
        if (off >= 0 && off <= slack(540 * 560)) return "";
        return "the title picture at (" + std::to_string(o.x) + "," + std::to_string(o.y) + "): " +
               std::to_string(off) + " pixels differ";
    }
    // The options window's corners: the bottom picture left of Done, the
    // top one right of the page's title.
    std::string optionsWhole(e2e::Seat& seat, const std::string& f) {
        if (f.empty()) return "no picture";
        const Point o = origin();
        const int64_t bottom =
            seat.differing(f, dataPng(seat, "gui/back/options_bot"), o.x, o.y + 545, 280, 50, 8.0, 0, 5);
        const int64_t top = seat.differing(f, dataPng(seat, "gui/back/options_top"), o.x + 770, o.y, 30, 57, 8.0, 770, 0);
        if (bottom >= 0 && bottom <= slack(280 * 50) + 280 * 50 / 50 && top >= 0 && top <= slack(30 * 57) + 30 * 57 / 50)
            return "";
        return "the options window's corners at (" + std::to_string(o.x) + "," + std::to_string(o.y) + "): " +
               std::to_string(bottom) + " and " + std::to_string(top) + " pixels differ";
    }
    // The game bar along the frame's bottom, centred, as the first picture
    // at 1024 x 768 showed it (the minimap's panel left out: the view's
    // size is drawn in it).
    std::string barWhole(e2e::Seat& seat, const std::string& f, const std::string& reference) {
        if (f.empty()) return "no picture";
        const int32_t barHeight = e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
        const Point at = large ? Point{112, 768 - barHeight} : Point{0, 600 - barHeight};
        const int32_t skip = 230, w = 800 - skip;
        const int64_t off = seat.differing(f, reference, at.x + skip, at.y, w, barHeight, e2e::sameFuzzPercent,
                                           112 + skip, 768 - barHeight);
        const int64_t area = int64_t(w) * barHeight;
        if (off >= 0 && off <= (large ? area / 200 : area * 3 / 100)) return "";
        return "the game bar at (" + std::to_string(at.x) + "," + std::to_string(at.y) + "): " +
               std::to_string(off) + " pixels differ from the bar at the mission's start";
    }
    // Waits for a picture of the frame that passes the check.
    std::string until(e2e::Seat& seat, e2e::Step& s, const std::string& name,
                      const std::function<std::string(const std::string&)>& check) {
        std::string failure = "no picture";
        if (s.until([&] { return (failure = check(frame(seat, name))).empty(); })) return "";
        return "expected " + failure.substr(0, failure.find(':')) + " whole; " + failure + "; " + s.why();
    }

    // The options window's display page (its title changes), then the
    // mode's row, clicked again while the old mode stays: the program
    // takes the new mode, and the options window shows whole in it.
    std::string chooseMode(e2e::Seat& seat, e2e::Step& s, int32_t row, bool toLarge, const std::string& name) {
        const std::string gamePage = frame(seat, name + "_options");
        if (std::string f = optionsWhole(seat, gamePage); !f.empty()) return "expected the options window; " + f;
        int32_t polls = 0;
        int64_t retitled = -1;
        if (!s.until([&] {
                if (polls++ % 20 == 0) clickScreen(seat, {191, 33});
                const Point o = origin();
                retitled = seat.differing(gamePage, frame(seat, name + "_display"), o.x + 400, o.y, 400, 57, 8.0);
                return retitled > 50;
            }))
            return "expected the display page's title; " + std::to_string(retitled) + " pixels changed; " + s.why();
        const bool was = large;
        polls = 0;
        std::string failure;
        if (s.until([&] {
                if (polls++ % 40 == 0) {
                    large = was;
                    if (optionsWhole(seat, frame(seat, name + "_old_mode")).empty()) clickScreen(seat, {160, 134 + 18 * row});
                }
                large = toLarge;
                return (failure = optionsWhole(seat, frame(seat, name + "_mode"))).empty();
            }))
            return "";
        return "expected the options window whole in the new mode; " + failure + "; " + s.why();
    }
    Point doneButton() const {
        const e2e::PictureSize big = faceSize("big");
        return {290 + big.width / 2, 545 + big.height / 2};
    }
    Point cancelButton() const {
        const e2e::PictureSize big = faceSize("big");
        return {540 + big.width / 2, 545 + big.height / 2};
    }

    // The in-game menu, centred over the area above the bar: its button i.
    Point menuButton(int32_t i) const {
        const e2e::PictureSize menu = e2e::zarSize(corePath("gui/back/menu.zar"));
        const int32_t barHeight = e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
        const int32_t w = large ? 1024 : 800, h = (large ? 768 : 600) - barHeight;
        const e2e::PictureSize big = faceSize("big");
        return onScreen({(w - menu.width) / 2 + (menu.width - 240) / 2 + big.width / 2,
                         (h - menu.height) / 2 + 80 + 50 * i + big.height / 2});
    }
    static constexpr int32_t menuOptions = 3, menuDone = 5;
    // Clicks at the point, again now and then, until the options window
    // shows whole.
    std::string openOptions(e2e::Seat& seat, e2e::Step& s, const std::function<Point()>& at) {
        int32_t polls = 0;
        std::string failure;
        if (s.until([&] {
                if (polls++ % 20 == 0) seat.click(at().x, at().y);
                return (failure = optionsWhole(seat, frame(seat, "options"))).empty();
            }))
            return "";
        return "expected the options window whole; " + failure + "; " + s.why();
    }
    // Escape until the in-game menu shows, then its Options.
    std::string openOptionsInPlay(e2e::Seat& seat, e2e::Step& s) {
        const e2e::PictureSize menu = e2e::zarSize(corePath("gui/back/menu.zar"));
        const int32_t barHeight = e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
        const int32_t w = large ? 1024 : 800, h = (large ? 768 : 600) - barHeight;
        const Dialog shown = dialog(seat, "menu", (w - menu.width) / 2, (h - menu.height) / 2);
        int32_t polls = 0;
        if (!s.until([&] {
                // The frame's menu: a scaled one is brought back to its size.
                if (shows(seat, frame(seat, "menu"), shown)) return true;
                if (polls++ % 20 == 0) seat.key("Escape");
                return false;
            }))
            return "expected the in-game menu; " + s.why();
        return openOptions(seat, s, [&] { return menuButton(menuOptions); });
    }
    // Done or Cancel in play lead to the menu: its Done, then the bar.
    std::string closeMenuToTheBar(e2e::Seat& seat, e2e::Step& s, const std::string& reference, const std::string& name) {
        std::string failure;
        int32_t polls = 0;
        if (s.until([&] {
                if (polls++ % 10 == 0) {
                    const Point at = menuButton(menuDone);
                    seat.click(at.x, at.y);
                }
                return (failure = barWhole(seat, frame(seat, name), reference)).empty();
            }))
            return "";
        return "expected the game bar whole; " + failure + "; " + s.why();
    }
};

TEST_F(OptionsRoad, ADisplayModeChangeKeepsEveryScreenWhole) {
    e2e::Seat& player = *first_;
    player.rename("player");
    player.user.write("zem.cfg", "{display.width} = {1024}\n{display.height} = {768}\n{display.bpp} = {32}\n");
    if (!startSeat(player, {})) return;
    if (!step("player: Escape skips the intro, the title centred at 1024 x 768", 20, [&](e2e::Step& s) -> std::string {
            std::string failure;
            if (s.until([&] {
                    if ((failure = titleWhole(player, frame(player, "title"))).empty()) return true;
                    player.key("Escape");
                    return false;
                }))
                return "";
            return "expected the title; " + failure + "; " + s.why();
        }))
        return;
    const e2e::PictureSize big = faceSize("big");
    const Point titleOptions{e2e::titleColumnX + big.width / 2, e2e::titleButtonTop(4) + big.height / 2};
    const Point titleOutpost{e2e::titleColumnX + big.width / 2, e2e::titleButtonTop(1) + big.height / 2};

    // At the title, then in play: to 800 x 600, Done; to 1024 x 768,
    // Cancel (back at 800 x 600); to 1024 x 768, Done.
    struct Change {
        const char* what;
        int32_t row;
        bool toLarge, cancel;
    };
    const Change changes[] = {{"800 x 600 x 32, Done", row800x600x32, false, false},
                              {"1024 x 768 x 32, Cancel: 800 x 600 again", row1024x768x32, true, true},
                              {"1024 x 768 x 32, Done", row1024x768x32, true, false}};
    int32_t count = 0;
    // The options opened, the mode chosen, Done or Cancel where they show,
    // then the screen under the options whole in the mode that stands.
    const auto change = [&](e2e::Step& s, const Change& c, const std::function<std::string(e2e::Step&)>& open,
                            const std::function<std::string(e2e::Step&, const std::string&)>& whole) {
        const std::string name = "change" + std::to_string(++count);
        if (std::string opened = open(s); !opened.empty()) return opened;
        const std::string chosen = chooseMode(player, s, c.row, c.toLarge, name);
        if (!chosen.empty()) return chosen;
        clickScreen(player, c.cancel ? cancelButton() : doneButton());
        if (c.cancel) large = !c.toLarge;
        return whole(s, name + "_after");
    };
    for (const Change& c : changes)
        if (!step(std::string("player: at the title, Options, ") + c.what + ": the options window, then the title whole",
                  40, [&](e2e::Step& s) -> std::string {
                      return change(s, c,
                                    [&](e2e::Step& st) {
                                        return openOptions(player, st, [&] { return ofScreen(titleOptions); });
                                    },
                                    [&](e2e::Step& st, const std::string& name) {
                                        return until(player, st, name,
                                                     [&](const std::string& f) { return titleWhole(player, f); });
                                    });
                  }))
            return;

    // In a mission: the wrist computer and the briefing's box closed by
    // Return, the bar as it starts at 1024 x 768.
    std::string reference;
    if (!step("player: the Outpost at 1024 x 768, its wrist computer and briefing closed", 90,
              [&](e2e::Step& s) -> std::string {
                  clickScreen(player, titleOutpost);
                  if (!s.until([&] { return player.output().find("Loading Done...") != std::string::npos; }))
                      return "expected \"Loading Done...\"; " + s.why();
                  const e2e::PictureSize pad = e2e::zarSize(corePath("gui/back/vizpad.zar"));
                  const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/tutor.zar"));
                  const int32_t barHeight = e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
                  const Dialog wrist = dialog(player, "vizpad", (1024 - pad.width) / 2, (768 - barHeight - pad.height) / 2);
                  const Dialog briefing = dialog(player, "tutor", (1024 - box.width) / 2, (768 - box.height) / 2 - 65);
                  for (const Dialog* d : {&wrist, &briefing}) {
                      if (!s.until([&] { return shows(player, frame(player, "dialog"), *d); }))
                          return "expected the wrist computer, then the briefing; " + s.why();
                      int32_t polls = 0;
                      if (!s.until([&] {
                              if (polls++ % 20 == 0) player.key("Return");
                              return !shows(player, frame(player, "closing"), *d);
                          }))
                          return "expected Return to close it; " + s.why();
                  }
                  reference = frame(player, "bar_at_start");
                  return reference.empty() ? "no picture" : "";
              }))
        return;
    for (const Change& c : changes)
        if (!step(std::string("player: in play, Escape, Options, ") + c.what + ", the menu's Done: the game bar whole",
                  40, [&](e2e::Step& s) -> std::string {
                      return change(s, c, [&](e2e::Step& st) { return openOptionsInPlay(player, st); },
                                    [&](e2e::Step& st, const std::string& name) {
                                        return closeMenuToTheBar(player, st, reference, name);
                                    });
                  }))
            return;
}

}  // namespace options_e2e
