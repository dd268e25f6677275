// A new player's first start on a bare X server (no window manager, as in
// a kiosk or some remote sessions) at 1920 x 1080: with no settings file the
// display asks for full screen, which nobody answers there; the program
// still covers the screen, its frame scaled and letterboxed into it, and
// the title's buttons are where its layout puts them and take clicks. The
// windowed settings show the frame at its own size in its window.
#include <gtest/gtest.h>

#include "e2e/e2e_kit.h"

namespace first_start_e2e {

using e2e::corePath;
using e2e::faceSize;
using e2e::jpegFuzzPercent;
using e2e::Region;

class FirstStartXvfb : public e2e::PlayersTest {
protected:
    // Where the 800 x 600 frame shows in a window of the size: scaled by
    // the smaller of the two ratios, centred.
    struct Layout {
        double scale = 1;
        int32_t x = 0, y = 0, w = 800, h = 600;
        Point toWindow(int32_t fx, int32_t fy) const {
            return {x + int32_t(fx * scale + scale / 2), y + int32_t(fy * scale + scale / 2)};
        }
    };
    static Layout layoutFor(int32_t width, int32_t height) {
        Layout l;
        l.scale = std::min(width / 800.0, height / 600.0);
        l.w = int32_t(800 * l.scale + 0.5);
        l.h = int32_t(600 * l.scale + 0.5);
        l.x = (width - l.w) / 2;
        l.y = (height - l.h) / 2;
        return l;
    }
    // The window's size as X has it ({0, 0} when unknown).
    static e2e::PictureSize windowSize(e2e::Seat& seat) {
        std::string out;
        if (xdo::capture({xvfb::findProgram("xdotool"), "getwindowgeometry", "--shell", seat.window->windowId()},
                         seat.displayEnv(), 10, &out) != 0)
            return {};
        e2e::PictureSize size;
        for (const std::string& line : e2e::lines(out)) {
            if (line.rfind("WIDTH=", 0) == 0) size.width = std::atoi(line.c_str() + 6);
            if (line.rfind("HEIGHT=", 0) == 0) size.height = std::atoi(line.c_str() + 7);
        }
        return size;
    }
    // The frame's part of a picture of the window brought back to 800 x 600
    // (nearest pixels, as the program scales); its path or empty.
    static std::string frameOf(e2e::Seat& seat, const std::string& shot, const Layout& l, const std::string& name) {
        const std::string out = seat.work / (name + "_frame.png");
        const std::string crop = std::to_string(l.w) + "x" + std::to_string(l.h) + "+" + std::to_string(l.x) + "+" +
                                 std::to_string(l.y);
        if (xvfb::runProgram({xvfb::findProgram("convert"), shot, "-crop", crop, "+repage", "-sample", "800x600!", out},
                             {}, 30) != 0)
            return std::string();
        return out;
    }

    void firstStart(bool windowed) {
        e2e::Seat& player = addSeat("player", "1920x1080x24");
        if (windowed) player.writeWindowedSettings();
        if (!step("player: the window appears with the caption", 20, [&](e2e::Step& s) -> std::string {
                player.start();
                if (!player.program->started()) return "zem did not start";
                if (!s.until([&] { return player.output().find("Done: new WWindowManager()") != std::string::npos; }))
                    return "expected start-up to finish; " + s.why();
                if (!player.attach(e2e::caption, 10)) return "expected a window captioned \"" + e2e::caption + "\"";
                return "";
            }))
            return;
        // Full screen covers the screen; the windowed mode is 800 x 600.
        const e2e::PictureSize expected = windowed ? e2e::PictureSize{800, 600} : e2e::PictureSize{1920, 1080};
        const Layout l = layoutFor(expected.width, expected.height);
        const std::string title = corePath("gui/back/title_screen.jpg");
        // The title picture left of the buttons, the frame's pixel for pixel
        // (scaling back loses a few pixels at sharp edges).
        const int64_t titleSlack = windowed ? 0 : 540 * 560 / 100;
        std::string frame;
        if (!step("player: the window has its size, Escape skips the intro, the title fills its place", 30,
                  [&](e2e::Step& s) -> std::string {
                      e2e::PictureSize size;
                      if (!s.until([&] {
                              size = windowSize(player);
                              return size.width == expected.width && size.height == expected.height;
                          }))
                          return "expected the window at " + std::to_string(expected.width) + " x " +
                                 std::to_string(expected.height) + "; measured " + std::to_string(size.width) +
                                 " x " + std::to_string(size.height) + "; " + s.why();
                      int64_t off = -1;
                      const bool shown = s.until([&] {
                          const Point rest = l.toWindow(790, 590);
                          player.moveTo(rest.x, rest.y);
                          const std::string shot = player.picture("title");
                          frame = shot.empty() ? std::string() : frameOf(player, shot, l, "title");
                          off = frame.empty() ? -1 : player.differing(frame, title, 0, 0, 540, 560, jpegFuzzPercent);
                          if (off >= 0 && off <= titleSlack) return true;
                          player.key("Escape");
                          return false;
                      });
                      if (!shown)
                          return "expected the title picture in the frame's (0,0)-(540,560); " + std::to_string(off) +
                                 " pixels differ; " + s.why();
                      return "";
                  }))
            return;
        const e2e::PictureSize big = faceSize("big");
        // The faces are dark over the dark sky: their frame, label and
        // coloured disc are what differ from it. Between the second and third
        // groups (26 pixels) the title shows: the column is not shifted.
        const auto buttonsShown = [&](const std::string& f) -> std::string {
            for (int32_t i = 0; i < 8; ++i) {
                const Region face{e2e::titleColumnX, e2e::titleButtonTop(i), big.width, big.height};
                const int64_t drawn = player.differing(f, title, face.x, face.y, face.w, face.h, jpegFuzzPercent);
                if (drawn < face.w * face.h / 4)
                    return "expected button " + std::to_string(i) + " over the title picture at (" +
                           std::to_string(face.x) + "," + std::to_string(face.y) + "); only " + std::to_string(drawn) +
                           " pixels differ from it";
            }
            const int32_t gapTop = e2e::titleButtonTop(2) + big.height + 2;
            const int64_t gap = player.differing(f, title, e2e::titleColumnX, gapTop, big.width, 20, jpegFuzzPercent);
            if (gap < 0 || gap > (windowed ? 0 : big.width * 20 / 20))
                return "expected the title picture between the buttons at y = " + std::to_string(gapTop) + "; " +
                       std::to_string(gap) + " pixels differ";
            return "";
        };
        if (!step("player: the eight buttons show where the title's layout puts them", 10,
                  [&](e2e::Step& s) -> std::string {
                      // The title's picture may show before its buttons are drawn.
                      std::string failure = buttonsShown(frame);
                      if (failure.empty()) return "";
                      if (s.until([&] {
                              const Point rest = l.toWindow(790, 590);
                              player.moveTo(rest.x, rest.y);
                              const std::string shot = player.picture("buttons");
                              const std::string f = shot.empty() ? std::string() : frameOf(player, shot, l, "buttons");
                              failure = f.empty() ? "no picture of the window" : buttonsShown(f);
                              return failure.empty();
                          }))
                          return "";
                      return failure + "; " + s.why();
                  }))
            return;
        if (!step("player: a click on Options opens the options window", 20, [&](e2e::Step& s) -> std::string {
                const Point at = l.toWindow(e2e::titleColumnX + big.width / 2, e2e::titleButtonTop(4) + big.height / 2);
                player.click(at.x, at.y);
                int64_t changed = -1;
                if (!s.until([&] {
                        const Point rest = l.toWindow(790, 590);
                        player.moveTo(rest.x, rest.y);
                        const std::string shot = player.picture("options");
                        const std::string f = shot.empty() ? std::string() : frameOf(player, shot, l, "options");
                        // The options window covers the title's left part.
                        changed = f.empty() ? -1 : player.differing(f, title, 0, 0, 540, 560, jpegFuzzPercent);
                        return changed > 540 * 560 / 2;
                    }))
                    return "expected the options window over the title; " + std::to_string(changed) +
                           " pixels of the title's left part changed; " + s.why();
                return "";
            }))
            return;
        step("player: SIGTERM ends the program with status 0", 5, [&](e2e::Step&) -> std::string {
            kill(player.program->pid(), SIGTERM);
            const int status = player.program->waitForEnd(5);
            if (status != 0) return "expected status 0; measured " + std::to_string(status);
            // The mode written is the one asked for, not the screen's.
            const std::string settings = player.user.read("zem.cfg");
            for (const std::string line : {"{display.width} = {800}", "{display.height} = {600}",
                                           windowed ? "{display.bpp} = {0}" : "{display.bpp} = {32}"})
                if (settings.find(line) == std::string::npos) return "expected " + line + " in zem.cfg:\n" + settings;
            return "";
        }, true);
    }
};

TEST_F(FirstStartXvfb, WithoutSettingsTheFrameFillsTheScreenWithoutAWindowManager) { firstStart(false); }
TEST_F(FirstStartXvfb, TheWindowedSettingsShowTheFrameAtItsSize) { firstStart(true); }

}  // namespace first_start_e2e
