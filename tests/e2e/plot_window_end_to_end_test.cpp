// The plot window through the real window: the menus' developer key opens
// it, Escape closes it.
#include <gtest/gtest.h>

#include "e2e/e2e_kit.h"

// The plot window from the title's F12 goes on Escape: what it drew leaves
// the screen with it (the main menu's black), and a second Escape there
// ends the program.
namespace plot_e2e {

class PlotWindowEndToEnd : public e2e::PlayersTest {};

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

TEST_F(PlotWindowEndToEnd, EscapeClosesThePlotWindowAndItsPictureGoesWithIt) {
    e2e::Seat& player = *first_;
    player.rename("player");
    writeSettings(player, e2e::freeLoopbackPort());
    if (!startSeat(player, {}) || !skipIntro(player)) return;
    if (!step("player: F12 on the title opens the plot window", 20, [&](e2e::Step& s) -> std::string {
            player.key("F12");
            int64_t lit = -1;
            if (!s.until([&] {
                    const std::string shot = player.picture("plot");
                    lit = shot.empty() ? -1 : litPixels(player, shot);
                    return !showsTitle(player, "plot_not_title") && lit > 1000;
                }))
                return "expected the plot window's axes and buttons; " + std::to_string(lit) + " lit pixels; " +
                       s.why();
            return "";
        }))
        return;
    if (!step("player: Escape closes it: the screen goes black", 20, [&](e2e::Step& s) -> std::string {
            player.key("Escape");
            int64_t lit = -1;
            if (!s.until([&] {
                    player.moveTo(799, 599);
                    const std::string shot = player.picture("after_escape");
                    lit = shot.empty() ? -1 : litPixels(player, shot);
                    return lit >= 0 && lit < 200;  // the pointer at most
                }))
                return "expected a black screen; " + std::to_string(lit) + " lit pixels; " + s.why();
            return "";
        }))
        return;
    step("player: Escape again ends the program with status 0", 20, [&](e2e::Step&) -> std::string {
        player.key("Escape");
        const int status = player.program->waitForEnd(10);
        return status == 0 ? "" : "expected status 0; measured " + std::to_string(status);
    }, true);
}

}  // namespace plot_e2e
