// The program from its start to its end through its real window: the
// caption, the intro skipped, a screenshot of the title, the exit sequence,
// the settings written and the start-up trace.
#include <gtest/gtest.h>

#include "e2e/e2e_kit.h"

namespace {

// Named for the virtual X server: the sanitizer suite leaves these scenes
// to the normal one (scripts/test).
class ZemXvfb : public e2e::ProcessTest {};

using e2e::caption;
using e2e::jpegFuzzPercent;

const std::vector<std::string> startUpLines = {
    "Done: fileManager.create()",        "Done: fileManager.setSearchPath()",      "Done: options.loadConfig()",
    "Done: eventManager.create()",       "Done: timeManager.create()",             "Done: displayManager.create()",
    "Done: imageFormatManager.create()", "Done: renderManager.create()",           "Done: styleManager.create()",
    "Done: gameCursors.create()",        "Done: gameData.create()",                "Done: displayManager.createDisplay()",
    "Done: display->setMode()",          "Done: renderManager.createRender()",     "Done: new WWindowManager()",
};

std::vector<std::string> doneLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Done: ", 0) == 0) out.push_back(line);
    return out;
}

TEST_F(ZemXvfb, StartsOnTheTitleTakesAScreenshotAndEndsThroughTheExitPicture) {
    user.write("zem.cfg", "{display.width} = {800}\n{display.height} = {600}\n{display.bpp} = {0}\n");
    start();
    ASSERT_TRUE(program->started());

    std::unique_ptr<xdo::Window> window;
    {
        SCOPED_TRACE("step 1: the window appears with the caption of the product strings");
        // The display may make its window again as it sets the mode: the
        // window is looked for once start-up has opened the display.
        EXPECT_TRUE(e2e::waitFor([&] { return output().find("Done: new WWindowManager()") != std::string::npos; }, 60))
            << "start-up did not finish; output:\n" << output();
        window = findWindow(caption);
        ASSERT_TRUE(window->available()) << "no window captioned \"" << caption << "\"; output:\n" << output();
    }
    const std::string titlePicture = e2e::dataSet() / "core/gui/back/title_screen.jpg";
    // The pointer rests where no picture is compared.
    window->run(xdo::Window::mouseMove(window->windowId(), 700, 540));
    {
        SCOPED_TRACE("step 2: Escape skips the intro and the title screen shows");
        // The intro starts from a timer once the title screen is built:
        // Escape is pressed until the title shows (the title ignores it).
        int32_t escapes = 0;
        const bool title = e2e::waitFor(
            [&] {
                const std::string shot = picture(*window, "title");
                if (!shot.empty() && differingPixels(shot, titlePicture, 0, 0, 540, 560, jpegFuzzPercent) == 0)
                    return true;
                EXPECT_EQ(window->run(xdo::Window::key("Escape")), 0);
                ++escapes;
                return false;
            },
            20);
        EXPECT_TRUE(title) << "the title picture did not show after " << escapes << " presses of Escape";
    }
    {
        SCOPED_TRACE("step 3: the Print key writes a screenshot of the title");
        EXPECT_EQ(window->run(xdo::Window::key("Print")), 0);
        const std::string saved = user / "screenshots/fzem0000.jpg";
        ASSERT_TRUE(e2e::waitFor([&] { return std::filesystem::exists(saved); }, 5)) << "no screenshot";
        // The file is complete once it has its final name.
        const int64_t differing = differingPixels(saved, titlePicture, 0, 0, 540, 560, jpegFuzzPercent);
        EXPECT_GE(differing, 0);
        EXPECT_LE(differing, 540 * 560 / 200) << "the screenshot's title area is not the title picture";
    }
    {
        SCOPED_TRACE("step 4: Exit shows the end picture");
        // "mainMenu_exit": the sixth button at (550, 320).
        EXPECT_EQ(window->run(xdo::Window::mouseMove(window->windowId(), 640, 340)), 0);
        EXPECT_EQ(window->run(xdo::Window::click(1)), 0);
        const std::string endPicture = e2e::dataSet() / "core/gui/back/exit_screen.jpg";
        // A click the title took while it was still being built is lost:
        // pressed again while the title stays three seconds on the load
        // clock (sooner, a busy program could take both presses, the second
        // on the end picture).
        auto pressed = std::make_unique<load_clock::Clock>();
        const bool shown = e2e::waitFor(
            [&] {
                const std::string shot = picture(*window, "exit");
                if (shot.empty()) return false;
                if (differingPixels(shot, endPicture, 0, 0, 540, 300, jpegFuzzPercent) == 0) return true;
                if (pressed->seconds() > 3 &&
                    differingPixels(shot, titlePicture, 0, 0, 540, 560, jpegFuzzPercent) == 0) {
                    window->run(xdo::Window::mouseMove(window->windowId(), 640, 340));
                    window->run(xdo::Window::click(1));
                    pressed = std::make_unique<load_clock::Clock>();
                }
                return false;
            },
            20);
        EXPECT_TRUE(shown) << "the end picture did not show";
    }
    {
        SCOPED_TRACE("step 5: a click on the end picture ends the program with status 0");
        EXPECT_EQ(e2e::clickEndPicture(*first_, *window), 0) << "output:\n" << output();
    }
    {
        SCOPED_TRACE("step 6: the settings and the start-up trace");
        const std::string settings = user.read("zem.cfg");
        for (const char* line : {"{display.width} = {800}", "{display.height} = {600}", "{display.bpp} = {0}",
                                 "{display.cursorMode} = {"})
            EXPECT_NE(settings.find(line), std::string::npos) << line << " not in\n" << settings;
        EXPECT_EQ(doneLines(output()), startUpLines);
    }
}

TEST_F(ZemXvfb, HelpAndAnUnknownOptionEndBeforeAWindowOpens) {
    struct Case {
        const char* option;
        int status;
        const char* text;
    } cases[] = {
        {"--help", 0, "usage: zem"},
        {"--no-such-option", 2, "zem: unknown option --no-such-option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        start({c.option});
        ASSERT_TRUE(program->started());
        EXPECT_EQ(program->waitForEnd(10), c.status);
        EXPECT_NE(output().find(c.text), std::string::npos) << output();
        EXPECT_TRUE(doneLines(output()).empty());
        EXPECT_FALSE(findWindow(caption, 0)->available());
    }
}

}  // namespace
