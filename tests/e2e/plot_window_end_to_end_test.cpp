// The plot window through the real window: the menus' developer key opens
// it over the title, and Escape or its Close button gives the title back.
#include <gtest/gtest.h>

#include "e2e/editor_road.h"

// The plot window from the title's F12 goes on Escape and on Close: the
// title's picture shows whole again, and its buttons answer (Options opens
// the options window over it).
namespace plot_e2e {

using editor_road::EditorRoad;

// The pixels of the picture that are not black (any channel over 16).
int64_t litPixels(e2e::Seat& seat, const std::string& shot) {
    const e2e::Pixels p = e2e::readPixels(seat.work.path(), shot);
    if (p.width == 0) return -1;
    int64_t lit = 0;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            const uint8_t* c = p.at(x, y);
            lit += c[0] > 16 || c[1] > 16 || c[2] > 16;
        }
    return lit;
}

TEST_F(EditorRoad, ThePlotWindowClosesBackToTheTitle) {
    e2e::Seat& player = *first_;
    player.rename("player");
    writeSettings(player, e2e::freeLoopbackPort());
    if (!startSeat(player, {}) || !skipIntro(player)) return;
    const std::string title = e2e::dataSet() / "core/gui/back/title_screen.jpg";
    for (const bool byKey : {true, false}) {
        const std::string how = byKey ? "Escape" : "Close";
        if (!step("player: F12 on the title opens the plot window", 20, [&](e2e::Step& s) -> std::string {
                player.key("F12");
                int64_t lit = -1;
                if (!s.until([&] {
                        const std::string shot = player.picture("plot_" + how);
                        lit = shot.empty() ? -1 : litPixels(player, shot);
                        return !showsTitle(player, "plot_not_title_" + how) && lit > 1000;
                    }))
                    return "expected the plot window's axes and buttons; " + std::to_string(lit) + " lit pixels; " +
                           s.why();
                return "";
            }))
            return;
        if (!step("player: " + how + " closes it and the title's picture shows whole", 20,
                  [&](e2e::Step& s) -> std::string {
                      // Close lies under the zoom buttons at (5, 105)-(105, 123).
                      if (byKey ? !player.key("Escape") : !player.click(55, 114)) return "xdotool failed";
                      if (!s.until([&] { return showsTitle(player, "title_after_" + how); }))
                          return "expected the title picture in (0,0)-(540,560); " + s.why();
                      return "";
                  }))
            return;
        if (!step("player: a click on Options opens the options window", 20, [&](e2e::Step& s) -> std::string {
                if (!pressTitleButton(player, 4)) return "xdotool failed";
                int64_t changed = -1;
                if (!s.until([&] {
                        player.moveTo(790, 590);
                        const std::string shot = player.picture("options_" + how);
                        // The options window covers the title's left part.
                        changed = shot.empty() ? -1
                                               : player.differing(shot, title, 0, 0, 540, 560, e2e::jpegFuzzPercent);
                        return changed > 540 * 560 / 2;
                    }))
                    return "expected the options window over the title; " + std::to_string(changed) +
                           " pixels of the title's left part changed; " + s.why();
                return "";
            }))
            return;
        if (!step("player: Cancel closes the options window: the title again", 20, [&](e2e::Step& s) -> std::string {
                // Cancel at the bottom right of the options window.
                if (!player.click(660, 563)) return "xdotool failed";
                if (!s.until([&] { return showsTitle(player, "title_again_" + how); }))
                    return "expected the title picture again; " + s.why();
                return "";
            }))
            return;
    }
}

}  // namespace plot_e2e
