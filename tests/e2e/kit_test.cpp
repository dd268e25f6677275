// The kit's own checks fail where they should: on crafted logs, pictures
// and programs.
#include <gtest/gtest.h>

#include "e2e/e2e_kit.h"

namespace {

// A checksum log of `frames` lines, frame 1 first; `bad` gets another CRC.
std::string checksumLog(unsigned frames, unsigned bad = 0) {
    std::string text;
    char line[32];
    for (unsigned f = 1; f <= frames; ++f) {
        std::snprintf(line, sizeof line, "frame %u %08x\n", f, f == bad ? 0xdeadbeefu : f * 2654435761u);
        text += line;
    }
    return text;
}

TEST(E2eKit, ChecksumLogsAreComparedFrameByFrameAndAShortOneIsNamed) {
    struct Case {
        const char* name;
        std::string host, guest;
        std::string expected;  // the start of the answer; empty: equal
    } cases[] = {
        {"equal", checksumLog(300), checksumLog(300), ""},
        {"longer than asked", checksumLog(320), checksumLog(300), ""},
        {"differ at 137", checksumLog(300), checksumLog(300, 137), "the logs differ at frame 137: host \"frame 137 "},
        {"guest short", checksumLog(300), checksumLog(299), "the guest's log is short: 299 lines of 300, it stops at frame 299"},
        {"host empty", "", checksumLog(300), "the host's log is short: 0 lines of 300, it stops at frame 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = e2e::compareChecksumLogs("host", c.host, "guest", c.guest, 300);
        if (c.expected.empty())
            EXPECT_EQ(answer, "");
        else
            EXPECT_EQ(answer.rfind(c.expected, 0), 0u) << answer;
    }
}

TEST(E2eKit, PicturesThatDifferInOneSquareDifferThereAndNowhereElse) {
    ASSERT_EQ(e2e::missingPackages(), "");
    TempFolder folder("zem-e2e-kit");
    const std::string a = folder / "a.png", b = folder / "b.png";
    const std::string convert = xvfb::findProgram("convert");
    ASSERT_EQ(xvfb::runProgram({convert, "-size", "200x100", "xc:#406080", a}, {}, 30), 0);
    ASSERT_EQ(xvfb::runProgram({convert, a, "-fill", "#c0a020", "-draw", "rectangle 120,30 139,49", b}, {}, 30), 0);
    EXPECT_EQ(e2e::differenceBox(folder.path(), a, b, 5.0), "20x20+120+30");
    EXPECT_EQ(e2e::differenceBox(folder.path(), a, a, 5.0), "");
    struct Region {
        int32_t x, y, w, h;
        int64_t pixels;
    } regions[] = {{120, 30, 20, 20, 400}, {100, 20, 60, 60, 400}, {0, 0, 120, 100, 0}, {140, 0, 60, 100, 0},
                   {130, 40, 40, 40, 100}};
    for (const Region& r : regions) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
        EXPECT_EQ(e2e::differingPixels(folder.path(), a, b, r.x, r.y, r.w, r.h, 5.0), r.pixels);
    }
    // Two regions of one picture: the square against plain ground, plain
    // against plain; regions of two sizes are not compared.
    EXPECT_EQ(e2e::differingRegions(folder.path(), b, {120, 30, 20, 20}, b, {20, 30, 20, 20}, 5.0), 400);
    EXPECT_EQ(e2e::differingRegions(folder.path(), b, {125, 35, 20, 20}, a, {125, 35, 20, 20}, 5.0), 225);
    EXPECT_EQ(e2e::differingRegions(folder.path(), b, {0, 0, 50, 50}, b, {50, 50, 50, 50}, 5.0), 0);
    EXPECT_EQ(e2e::differingRegions(folder.path(), a, {0, 0, 10, 10}, b, {0, 0, 10, 20}, 5.0), -1);
    // A region against one elsewhere: the square against plain colour, the
    // square against itself moved; a region left of the picture is an error.
    EXPECT_EQ(e2e::differingPixels(folder.path(), b, b, 120, 30, 20, 20, 5.0, 0, 0), 400);
    EXPECT_EQ(e2e::differingPixels(folder.path(), b, b, 120, 30, 10, 10, 5.0, 130, 40), 0);
    EXPECT_EQ(e2e::differingPixels(folder.path(), a, b, -10, 0, 20, 20, 5.0), -1);
}

// The kit's own PNG reader gives ImageMagick's pixels for a picture it
// wrote with its adaptive row filters, reads back what the kit writes, and
// refuses a damaged file rather than reading past it; a channel differs
// beyond the fuzz as compare counts it (8%: by 21 of 255, not by 20).
TEST(E2eKit, PicturesReadAsImageMagickReadsThemAndADamagedOneIsRefused) {
    TempFolder folder("zem-e2e-kit");
    const std::string made = folder / "made.png", ppm = folder / "made.ppm";
    const std::string convert = xvfb::findProgram("convert");
    ASSERT_FALSE(convert.empty());
    ASSERT_EQ(xvfb::runProgram({convert, "-size", "97x61", "gradient:#204080-#f0c010", "-fill", "#30a050", "-draw",
                                "circle 40,30 40,12", "-depth", "8", "-define", "png:color-type=2", made},
                               {}, 30),
              0);
    ASSERT_EQ(xvfb::runProgram({convert, made, "-depth", "8", ppm}, {}, 30), 0);
    const auto read = x_picture::readPng(made);
    ASSERT_TRUE(read);
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxValue = 0;
    in >> magic >> w >> h >> maxValue;
    in.get();
    std::vector<uint8_t> expected(size_t(w) * size_t(h) * 3);
    in.read(reinterpret_cast<char*>(expected.data()), std::streamsize(expected.size()));
    EXPECT_EQ(read->width, 97);
    EXPECT_EQ(read->height, 61);
    EXPECT_TRUE(read->rgb == expected);

    const std::string again = folder / "again.png";
    ASSERT_TRUE(x_picture::writePng(*read, again));
    const auto back = x_picture::readPng(again);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->rgb == read->rgb);
    EXPECT_EQ(e2e::differingPixels(folder.path(), made, again, 0, 0, 97, 61, 1.0), 0);

    std::ifstream whole(again, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    struct Damage {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"cut in its pixels", bytes.substr(0, bytes.size() / 2)},
        {"cut in its header", bytes.substr(0, 20)},
        {"a chunk longer than the file", bytes.substr(0, 8) + std::string("\x7f\xff\xff\xff", 4) + bytes.substr(12)},
        {"not a PNG", "P6 1 1 255\n..."},
    };
    for (const Damage& d : damaged) {
        SCOPED_TRACE(d.name);
        folder.write("damaged.png", d.bytes);
        EXPECT_FALSE(x_picture::readPng(folder / "damaged.png"));
    }

    const uint8_t grey[3] = {100, 100, 100}, by20[3] = {120, 100, 100}, by21[3] = {100, 121, 100},
                  allBy20[3] = {80, 120, 80};
    EXPECT_FALSE(x_picture::differ(grey, by20, 8.0));
    EXPECT_TRUE(x_picture::differ(grey, by21, 8.0));
    EXPECT_FALSE(x_picture::differ(grey, allBy20, 8.0));
}

// A tool missing from the search path is named by the package that holds
// it, the kit's and a window driver's alike; one that is there is not. A
// driver with xdotool but no such window names the window.
TEST(E2eKit, AMissingToolIsNamedByItsPackage) {
    ASSERT_EQ(e2e::missingPackages(), "");
    {
        TempFolder bin("zem-e2e-path");
        std::filesystem::permissions(bin.write("xwd", "#!/bin/sh\n"), std::filesystem::perms::owner_all);
        ScopedEnv path("PATH", bin.path().c_str());
        EXPECT_EQ(xvfb::missingPackages({"Xvfb", "xwd", "xdotool", "convert"}),
                  "xvfb (Xvfb), xdotool (xdotool), imagemagick (convert)");
        EXPECT_EQ(xvfb::missingPackages({"xwd"}), "");
        EXPECT_EQ(e2e::missingPackages(), "xvfb (Xvfb), xdotool (xdotool), imagemagick (convert)");
        const xdo::Window window("any title");
        EXPECT_FALSE(window.available());
        EXPECT_EQ(window.whyUnavailable(), "not installed: xdotool (xdotool)");
    }
    ScopedEnv display("DISPLAY", nullptr);
    const xdo::Window window("any title");
    EXPECT_FALSE(window.available());
    EXPECT_EQ(window.whyUnavailable(), "no X window titled \"any title\"");
}

// A picture of the data in its "<zar>" form is read as ImageMagick reads
// the window's: the size of its header, its pixels not empty.
TEST(E2eKit, ADataPictureBecomesAPngOfItsSize) {
    ASSERT_EQ(e2e::missingPackages(), "");
    TempFolder folder("zem-e2e-kit");
    const std::string zar = e2e::dataSet() / "core/gui/btn/squad_dn.zar", png = folder / "squad_dn.png";
    ASSERT_TRUE(e2e::zarToPng(zar, png));
    const e2e::PictureSize size = e2e::zarSize(zar);
    std::string measured;
    ASSERT_EQ(xdo::capture({xvfb::findProgram("convert"), png, "-format", "%wx%h", "info:"}, {}, 30, &measured), 0);
    EXPECT_EQ(measured, std::to_string(size.width) + "x" + std::to_string(size.height));
    folder.write("broken.zar", "<zar>");
    EXPECT_FALSE(e2e::zarToPng(folder / "broken.zar", folder / "broken.png"));
}

// An overlay holds every file of the set, its own in place of the set's of
// those names, and leaves the shared set as it was (its files are linked:
// a write through a link would change the set every other test reads).
TEST(E2eKit, ADataOverlayReplacesItsFilesAndLeavesTheSetAsItWas) {
    const std::string name = "core/def_mission.txt";
    const std::string original = e2e::dataSet().read(name);
    ASSERT_FALSE(original.empty());
    {
        const e2e::DataOverlay overlay({{name, "{def_mission} = {}\n"}});
        std::ifstream in(overlay.path() + "/" + name);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  "{def_mission} = {}\n");
        size_t setFiles = 0, overlayFiles = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(e2e::dataSet() / "core"))
            setFiles += e.is_regular_file();
        for (const auto& e : std::filesystem::recursive_directory_iterator(overlay.path() + "/core"))
            overlayFiles += e.is_regular_file();
        EXPECT_EQ(overlayFiles, setFiles);
        EXPECT_TRUE(std::filesystem::exists(overlay.path() + "/core/gui/back/title_screen.jpg"));
    }
    EXPECT_EQ(e2e::dataSet().read(name), original);
}

// The scenes of a program that fails them: no window ever, an early end.
class E2eKitXvfb : public e2e::ProcessTest {};

// A text drawn in white through the font's glyphs at (x, y) onto a grey
// picture, only where the clip lets it, as a widget clips to its rectangle.
void drawText(e2e::Pixels& p, int32_t x, int32_t y, const std::string& text, const gui_data::FontSpec& f,
              const e2e::Region& clip) {
    for (const char ch : text) {
        const char* pattern = gui_glyphs::pattern(uint8_t(ch));
        const int32_t w = gui_data::cellWidth(f, uint8_t(ch));
        for (int32_t gy = 0; gy < gui_data::fontHeight(f); ++gy)
            for (int32_t gx = 0; gx + 1 < w; ++gx) {
                const int32_t px = x + gx, py = y + gy;
                if (px < clip.x || py < clip.y || px >= clip.x + clip.w || py >= clip.y + clip.h) continue;
                if (!p.inside(px, py) || !gui_data::glyphInk(f, pattern, gx, gy)) continue;
                uint8_t* at = &p.rgb[(size_t(py) * size_t(p.width) + size_t(px)) * 3];
                at[0] = at[1] = at[2] = 255;
            }
        x += w;
    }
}

// The label check passes a whole text in its box and names the label whose
// text its box cuts (a long text in the same box), whose top is cut, which
// runs into its value, which draws nothing or which spills out of its box.
TEST(E2eKit, ALabelCutOrSpillingOverItsBoxIsNamed) {
    e2e::Pixels back;
    back.width = 200, back.height = 60;
    back.rgb.assign(size_t(back.width * back.height * 3), 90);
    const gui_data::FontSpec& large = gui_data::font("font_large");
    const gui_data::FontSpec& console = gui_data::font("font_console");
    const e2e::Region box{5, 10, 102, 25};
    struct Case {
        const char* name;
        std::string drawn, named;  // the text drawn, the text the label names
        e2e::Region clip;
        int32_t dy;                // where the text's top stands below the box's
        int32_t valueColumn, margin;
        std::string expected;      // the start of the failure; empty: it passes
    } cases[] = {
        {"whole", "Points", "Points", box, 2, 0, 2, ""},
        {"a long text cut by its box", "Character Points", "Character Points", box, 2, 0, 0,
         "points \"Character Points\": cut, "},
        {"the top cut", "Points", "Points", box, -8, 0, 0, "points \"Points\": cut, "},
        {"nothing drawn", "", "Points", box, 2, 0, 0, "points \"Points\": nothing drawn"},
        {"spilling out unclipped", "Character Points", "Character Points", {0, 0, 200, 60}, 2, 0, 12,
         "points \"Character Points\": drawn outside its box"},
        {"into its value", "Max Hit Points30/30", "Max Hit Points", box, 2, 73, 0,
         "points \"Max Hit Points\": runs into its value at x 78"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gui_data::FontSpec& f = c.valueColumn ? console : large;
        e2e::Pixels shot = back;
        drawText(shot, box.x, box.y + c.dy, c.drawn, f, c.clip);
        e2e::Label label{"points", box, c.named, c.valueColumn ? "font_console" : "font_large", &back};
        label.valueColumn = c.valueColumn;
        label.marginX = label.marginY = c.margin;
        const std::string failure = e2e::checkLabel(shot, label);
        if (c.expected.empty())
            EXPECT_EQ(failure, "");
        else
            EXPECT_EQ(failure.substr(0, c.expected.size()), c.expected) << failure;
    }
}


TEST_F(E2eKitXvfb, AWindowThatNeverAppearsAndAnEarlyEndFailTheirStepsBeforeTheDeadline) {
    // --help prints and ends without a window.
    start({"--help"});
    ASSERT_TRUE(program->started());
    const auto watched = std::vector<std::pair<std::string, e2e::Program*>>{{"zem", program.get()}};
    const e2e::StepResult early = e2e::runStep(20, watched, [&](e2e::Step& s) -> std::string {
        if (!s.until([&] { return std::filesystem::exists(user / "never.txt"); })) return "no file; " + s.why();
        return "";
    });
    EXPECT_EQ(early.failure, "no file; zem ended with status 0");
    EXPECT_LT(early.clockSeconds, 10.0);

    const e2e::StepResult noWindow = e2e::runStep(20, {}, [&](e2e::Step&) -> std::string {
        return first_->attach("no such caption", 1) ? "" : "no window captioned \"no such caption\"";
    });
    EXPECT_EQ(noWindow.failure, "no window captioned \"no such caption\"");
    EXPECT_LT(noWindow.clockSeconds, 10.0);

    const e2e::StepResult late = e2e::runStep(1, {}, [&](e2e::Step& s) -> std::string {
        return s.until([] { return false; }) ? "" : s.why();
    });
    EXPECT_EQ(late.failure, "the step's deadline passed");
    EXPECT_LT(late.clockSeconds, 3.0);
}

// The steps' clock slows with the machine's load: a step on a machine four
// times over its cores waits four times as long on the wall clock, and one
// whose condition comes in late still passes; a body that overran its
// deadline fails naming both clocks.
// Keypad digits and "." are sent by their names without Num Lock (which
// the seat locks on), every other key as it was asked for.
TEST(E2eKit, KeypadKeysGoByTheirNamesWithoutNumLock) {
    const std::pair<const char*, const char*> cases[] = {
        {"KP_2", "KP_Down"},
        {"shift+KP_5", "shift+KP_Begin"},
        {"KP_Decimal", "KP_Delete"},
        {"ctrl+KP_0 Return", "ctrl+KP_Insert Return"},
        {"KP_1 KP_9", "KP_End KP_Prior"},
        {"KP_Divide", "KP_Divide"},
        {"KP_Add", "KP_Add"},
        {"KP_12", "KP_12"},
        {"y", "y"},
        {"", ""},
    };
    for (const auto& [asked, sent] : cases) EXPECT_EQ(e2e::Seat::unlockedKeypadKeys(asked), sent) << asked;
}

TEST(E2eKit, StepDeadlinesRunOnTheLoadClock) {
    struct Case {
        const char* name;
        double slowdown, conditionAfter;  // wall seconds; < 0: never
        bool passes;
        double minWall, maxWall;
    } cases[] = {
        {"quiet, never", 1.0, -1, false, 0.4, 3.0},
        {"four times over, never", 4.0, -1, false, 1.6, 5.0},
        {"four times over, in at 1.2 s of 1.6", 4.0, 1.2, true, 1.2, 3.0},
        {"quiet, in at 1.2 s: too late", 1.0, 1.2, false, 0.4, 1.19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const auto wall = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
        e2e::Step step(0.4, {}, [&] { return c.slowdown; });
        const bool held = step.until([&] { return c.conditionAfter >= 0 && wall() >= c.conditionAfter; });
        EXPECT_EQ(held, c.passes) << step.why();
        EXPECT_GE(wall(), c.minWall);
        EXPECT_LE(wall(), c.maxWall);
    }
    load_clock::Clock clock([] { return 100.0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NEAR(clock.seconds(), 0.2 / load_clock::maxSlowdown, 0.02) << "the slowdown has a ceiling";

    const e2e::StepResult overran = e2e::runStep(
        1, {},
        [](e2e::Step&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2300));
            return std::string();
        },
        [] { return 1.0; });
    EXPECT_EQ(overran.failure.rfind("took ", 0), 0u) << overran.failure;
    EXPECT_NE(overran.failure.find("on the load clock"), std::string::npos) << overran.failure;
    const e2e::StepResult slowButIn = e2e::runStep(
        1, {},
        [](e2e::Step&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2300));
            return std::string();
        },
        [] { return 2.0; });
    EXPECT_EQ(slowButIn.failure, "");
    EXPECT_NEAR(slowButIn.clockSeconds, slowButIn.seconds / 2, 0.05);
}

}  // namespace
