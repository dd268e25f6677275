// The started application: the menu manager's loop, the frame steps under
// the process guard, display-mode changes, screenshots, shut-down and the
// crash log.
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/front/app_kit.h"
#include "play/gui/wlog.h"
#include "front/main.h"
#include "front/main_menu.h"
#include "front/menu_state.h"
#include "play/gui/woptions_menu.h"
#include "model/text/language.h"
#include "morvane/core/exception.h"
#include "morvane/event/event_manager.h"
#include "morvane/event/key_events.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format-jpeg.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image.h"
#include "morvane/main/winmain.h"
#include "morvane/render/render_manager.h"
#include "morvane/style/style_manager.h"
#include "morvane/time/time_manager.h"
#include "morvane/window/window_manager.h"
#include "support/warning_capture.h"

namespace {

using namespace app_test;
using Mode = MemoryDisplay::Mode;

// A window that counts its ticks and draws, and runs a hook from its tick.
class CountingWindow : public WWindow {
public:
    CountingWindow(WWindow* parent, const Rect& r) : WWindow(parent, r) {}
    void onTick() override {
        ++ticks;
        if (onTickHook) onTickHook();
    }
    void draw(DrawContext&) override { ++draws; }
    int32_t ticks = 0, draws = 0;
    std::function<void()> onTickHook;
};

using Started = AppTest;

TEST_F(Started, RunHoldsTheMenuManagerForTheWholeLoopAndDeletesItAfter) {
    ScriptedGameApp app;
    ASSERT_TRUE(app.init());
    WWindow* during = nullptr;
    bool modal = false;
    app.script.push_back([&] {
        during = menuManager;
        modal = menuManager && app.windowManager->currentModal() == menuManager;
        quitApplication();
    });
    app.run();
    EXPECT_NE(during, nullptr);
    EXPECT_TRUE(modal);
    EXPECT_EQ(menuManager, nullptr);
    EXPECT_LE(app.frames, 2);
    app.uninit();
}

TEST_F(Started, AModalLoopOpenedFromATickRedrawsButRunsNoTicksUntilItCloses) {
    ScriptedGameApp app;
    ASSERT_TRUE(app.init());
    auto* opener = new CountingWindow(app.windowManager, Rect{0, 0, 100, 100});
    auto* other = new CountingWindow(app.windowManager, Rect{100, 0, 200, 100});
    CountingWindow* box = nullptr;
    int32_t openerTicksInBox = -1, otherTicksInBox = -1, boxDrawsAtOpen = 0;
    std::vector<int32_t> otherTicksDuring;
    opener->onTickHook = [&] {
        if (box) return;
        box = new CountingWindow(app.windowManager, Rect{200, 200, 400, 300});
        boxDrawsAtOpen = box->draws;
        box->doModal();
        openerTicksInBox = opener->ticks;
        otherTicksInBox = other->ticks;
    };
    app.script.push_back({});  // the first frame's tick opens the box
    for (int i = 0; i < 5; ++i)
        app.script.push_back([&] {
            otherTicksDuring.push_back(other->ticks);
            box->invalidate();
        });
    int32_t boxDraws = 0;
    app.script.push_back([&] {
        boxDraws = box->draws;  // the closed box is deleted at the next frame
        box->close(0x4);
    });
    app.script.push_back({});
    app.script.push_back({});
    app.StandardApplication::run();
    ASSERT_NE(box, nullptr);
    // No window ticked while the box was open, and the box was drawn frame after frame.
    EXPECT_EQ(openerTicksInBox, 1);
    for (int32_t t : otherTicksDuring) EXPECT_EQ(t, otherTicksDuring.front());
    EXPECT_GE(boxDraws - boxDrawsAtOpen, 5);
    // Ticks resume once it has closed.
    EXPECT_GT(other->ticks, otherTicksInBox);
    EXPECT_FALSE(StandardApplication::processGuard);
    app.uninit();
}

TEST_F(Started, AProcessCalledInsideATickDoesNothing) {
    ScriptedGameApp app;
    ASSERT_TRUE(app.init());
    auto* w = new CountingWindow(app.windowManager, Rect{0, 0, 10, 10});
    w->onTickHook = [&] { app.process(); };
    app.process();
    app.process();
    EXPECT_EQ(w->ticks, 2);
    app.uninit();
}

// A tick's exception is caught around the game's modal loop and the menus
// go on: the next step must tick the windows again.
TEST_F(Started, AProcessStepEndedByAnExceptionGivesBackItsGuard) {
    ScriptedGameApp app;
    ASSERT_TRUE(app.init());
    auto* w = new CountingWindow(app.windowManager, Rect{0, 0, 10, 10});
    w->onTickHook = [&] {
        if (w->ticks == 1) throw XRuntime("the game cannot go on");
    };
    EXPECT_THROW(app.process(), XRuntime);
    EXPECT_FALSE(StandardApplication::processGuard);
    app.process();
    EXPECT_EQ(w->ticks, 2);
    app.uninit();
}

// A modal loop left by an exception: the window, closed after, is deleted
// by the next frame like any other.
TEST_F(Started, AModalWindowLeftByAnExceptionIsDeletedOnceClosed) {
    ScriptedGameApp app;
    ASSERT_TRUE(app.init());
    auto* box = new CountingWindow(app.windowManager, Rect{0, 0, 10, 10});
    const Callback alive = makeCallback(static_cast<WWindow*>(box), &WWindow::closeWithCancel);
    box->onTickHook = [] { throw XRuntime("the game cannot go on"); };
    app.script.push_back({});
    EXPECT_THROW(box->doModal(), XRuntime);
    EXPECT_FALSE(StandardApplication::processGuard);
    box->onTickHook = nullptr;
    box->close(0x4);
    app.processEvents();
    EXPECT_EQ(alive.target(), nullptr);
    app.uninit();
}

TEST_F(Started, SetDisplayMode) {
    ScriptedGameApp app;
    ASSERT_TRUE(app.init());
    MemoryDisplay* d = screen();
    ASSERT_NE(d, nullptr);
    d->modeCalls.clear();

    // The mode in use: nothing to do.
    EXPECT_TRUE(app.setDisplayMode(800, 600, 32));
    EXPECT_TRUE(d->modeCalls.empty());
    // While a change runs, another is refused.
    StandardApplication::modeGuard = true;
    EXPECT_FALSE(app.setDisplayMode(1024, 768, 32));
    StandardApplication::modeGuard = false;
    EXPECT_TRUE(d->modeCalls.empty());

    // Windowed: the screen's bits count as 0.
    EXPECT_TRUE(app.setDisplayMode(800, 600, 0));
    EXPECT_TRUE(app.setDisplayMode(800, 600, 0));
    EXPECT_EQ(d->modeCalls, (std::vector<Mode>{{800, 600, 0}}));
    EXPECT_TRUE(app.setDisplayMode(800, 600, 32));
    EXPECT_EQ(d->modeCalls.size(), 2u);

    // A bigger screen: the root takes its size and the menu manager centres
    // its screen.
    auto* menus = new WMenuManager(app.windowManager);
    auto* page = new WWindow(nullptr, Rect{0, 0, 800, 600});
    menus->addChild(page, false);
    EXPECT_EQ(page->rect().left, 0);
    EXPECT_TRUE(app.setDisplayMode(1024, 768, 32));
    EXPECT_EQ(app.windowManager->width(), 1024);
    EXPECT_EQ(app.windowManager->height(), 768);
    EXPECT_EQ(page->rect().left, 112);
    EXPECT_EQ(page->rect().top, 84);

    // A refused mode changes nothing.
    d->refusedModes = {Mode{1600, 1200, 32}};
    EXPECT_FALSE(app.setDisplayMode(1600, 1200, 32));
    EXPECT_EQ(app.windowManager->width(), 1024);
    EXPECT_EQ(d->screenImage()->width(), 1024);
    EXPECT_FALSE(StandardApplication::modeGuard);
    delete menus;
    app.uninit();
}

TEST_F(Started, ShutDownRunsItsElevenStepsAndLeavesNothingBehind) {
    static std::vector<std::string> trace;
    static std::vector<bool> settingsFileAt;
    static std::string settingsPath;
    trace.clear();
    settingsFileAt.clear();
    settingsPath = user / "zem.cfg";
    StandardApplication::shutDownObserver = [](const char* step) {
        trace.push_back(step);
        settingsFileAt.push_back(std::filesystem::exists(settingsPath));
    };
    ScriptedGameApp app;
    ASSERT_TRUE(app.init());
    campaign.gameClock = 1234;
    app.uninit();
    EXPECT_EQ(trace, (std::vector<std::string>{"trace", "save options", "destroy display", "delete window manager",
                                               "release render", "release display", "stop sound", "unload game data",
                                               "destroy managers", "delete world", "reset campaign"}));
    // "zem.cfg" appears at the second step.
    EXPECT_EQ(settingsFileAt, (std::vector<bool>{false, false, true, true, true, true, true, true, true, true, true}));
    EXPECT_EQ(app.windowManager, nullptr);
    EXPECT_EQ(app.display.get(), nullptr);
    EXPECT_EQ(app.renderer.get(), nullptr);
    EXPECT_EQ(theWorld, nullptr);
    EXPECT_EQ(campaign.gameClock, 0);
    for (ObjectManager* m : std::vector<ObjectManager*>{&fileManager, &eventManager, &timeManager, &displayManager,
                                                        &imageFormatManager, &renderManager, &styleManager})
        EXPECT_FALSE(m->isCreated()) << m->className().c_str();
    // A second shut-down finds nothing to do and writes no settings.
    std::filesystem::remove(settingsPath);
    app.uninit();
    EXPECT_FALSE(std::filesystem::exists(settingsPath));
}

// Flat blocks of colour over the screen.
void paintBlocks(Image* screen) {
    PixelAccess access(screen);
    for (int32_t y = 0; y < screen->height(); y += 50)
        for (int32_t x = 0; x < screen->width(); x += 50) {
            const auto c = uint8_t((x * 7 + y * 3) & 0xFF);
            screen->rect(Rect{x, y, x + 50, y + 50}, Color{c, uint8_t(255 - c), uint8_t(c / 2), 255}, true, nullptr);
        }
}

RefPtr<Image> readJpeg(const std::string& path) {
    File* file = fileManager.open(String(path.c_str()), FILE_READ);
    if (!file) return RefPtr<Image>();
    BIStream in(file);
    JpegFormat jpeg;
    RefPtr<Image> image(jpeg.read(in));
    file->release();
    return image;
}

void pressAndRelease(uint8_t pressed, uint8_t released) {
    KeyPressEvent press(0, pressed, 0, 0);
    eventManager.dispatch(press);
    KeyReleaseEvent release(0, released, 0, 0);
    eventManager.dispatch(release);
    eventManager.processEvents();
}

// SIGTERM with the options window open over the title ends the program
// through its shut-down, which writes "zem.cfg": with the settings the
// window found, not what was moved in it (a move writes the record at once).
TEST_F(Started, SettingsMovedInAnOptionsWindowOpenAtSIGTERMAreNotKept) {
    user.write("zem.cfg", "{game.difficulty} = {1}\n{sound.masterVolume} = {90}\n");
    introPlayed = 1;
    ScriptedGameApp app;
    ASSERT_TRUE(app.init());
    WOptionsWindow* window = nullptr;
    app.script.push_back([] {
        // Runs the window's modal loop: the next steps run inside it.
        if (auto* title = dynamic_cast<WDemoMain*>(menuManager ? menuManager->screen() : nullptr))
            title->onOptions(nullptr);
    });
    app.script.push_back([&] {
        window = dynamic_cast<WOptionsWindow*>(app.windowManager->currentModal());
        options.game.difficulty = 3;
        options.sound.masterVolume = 20;
        std::raise(SIGTERM);
    });
    app.run();
    EXPECT_NE(window, nullptr);
    app.uninit();
    const std::string settings = user.read("zem.cfg");
    EXPECT_NE(settings.find("{game.difficulty} = {1}"), std::string::npos) << settings;
    EXPECT_NE(settings.find("{sound.masterVolume} = {90}"), std::string::npos) << settings;
}

TEST_F(Started, ThePrintKeyWritesTheNextFreeNumberAsAJpegOfTheScreen) {
    ScriptedGameApp app;
    ASSERT_TRUE(app.init());
    Image* shown = screen()->screenImage();
    paintBlocks(shown);
    user.write("screenshots/fzem0000.jpg", "x");
    user.write("screenshots/FZEM0001.JPG", "x");

    // A press of 6 and the release of another key write nothing.
    pressAndRelease(6, 7);
    EXPECT_FALSE(std::filesystem::exists(user / "screenshots/fzem0002.jpg"));

    pressAndRelease(7, 6);
    ASSERT_TRUE(std::filesystem::exists(user / "screenshots/fzem0002.jpg"));
    EXPECT_FALSE(std::filesystem::exists(user / "screenshots/fzem0002.jpg.tmp"));
    RefPtr<Image> saved = readJpeg("/c:/screenshots/fzem0002.jpg");
    ASSERT_NE(saved.get(), nullptr);
    ASSERT_EQ(saved->width(), shown->width());
    ASSERT_EQ(saved->height(), shown->height());
    // Within JPEG's loss: block insides closely, the whole on average.
    PixelAccess a(shown), b(saved.get());
    int64_t total = 0;
    int32_t worstInside = 0;
    for (int32_t y = 0; y < shown->height(); ++y)
        for (int32_t x = 0; x < shown->width(); ++x) {
            const Color p = shown->pixelAt(Point{x, y}), q = saved->pixelAt(Point{x, y});
            const int32_t diff = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            total += diff;
            if (x % 50 >= 8 && x % 50 < 42 && y % 50 >= 8 && y % 50 < 42) worstInside = std::max(worstInside, diff);
        }
    EXPECT_LE(worstInside, jpegTolerance);
    EXPECT_LT(double(total) / (shown->width() * shown->height()), jpegTolerance / 4.0);

    // A screenshot that cannot be written (its folder is a file) says so,
    // with what it met.
    {
        WarningCapture refused;
        ASSERT_FALSE(language.guiText.Find(String("screenshotFailed")).isEmpty()) << "the text tables did not load";
        std::filesystem::rename(user / "screenshots", user / "screenshots.away");
        { std::ofstream(user / "screenshots") << "x"; }
        EXPECT_FALSE(app.saveScreenshot());
        EXPECT_TRUE(refused.saw(std::string(language.guiText.Find(String("screenshotFailed")).c_str()) + " " +
                                language.guiText.Find(String("saveFailedOther")).c_str()))
            << refused.text();
        std::filesystem::remove(user / "screenshots");
        std::filesystem::rename(user / "screenshots.away", user / "screenshots");
    }
    app.uninit();
}

TEST(ScreenshotName, TakesTheFirstNumberNotListedWithoutCaseAndHasNoUpperBound) {
    struct Case {
        const char* name;
        std::vector<String> listing;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"empty folder", {}, "jpg", "fzem0000.jpg"},
        {"case ignored", {String("fzem0000.jpg"), String("FZEM0001.JPG")}, "jpg", "fzem0002.jpg"},
        {"a gap is filled", {String("fzem0001.jpg")}, "jpg", "fzem0000.jpg"},
        {"another extension is free", {String("fzem0000.bmp")}, "jpg", "fzem0000.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StandardApplication::freeScreenshotName(c.listing, c.extension), String(c.expected));
    }
    std::vector<String> all;
    for (int n = 0; n <= 9999; ++n) all.push_back(String(formatString("fzem%04d.jpg", n)));
    EXPECT_EQ(StandardApplication::freeScreenshotName(all, "jpg"), String("fzem10000.jpg"));
}

// Starts, then throws from its loop.
class ThrowingApp : public StandardApplication {
public:
    void run() override { throw Exception(String("the loop broke")); }
};

// The program's error outputs and message history, then the application.
void runThrowingApp() {
    installErrorHooks();
    installGameHooks();
    WLog::messageHistory() = {String("a\n"), String(""), String("b")};
    runApplication(std::make_unique<ThrowingApp>());
}

TEST_F(Started, AnExceptionEscapingRunIsLoggedWrittenToTheCrashLogAndFatal) {
    EXPECT_EXIT(runThrowingApp(), testing::ExitedWithCode(fatalExitCode), "fatal error.*the loop broke");
    const std::string log = user.read("zem_log.txt");
    EXPECT_EQ(log.rfind("\"a\"\r\n\"b\"\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("warning: the loop broke\"\r\n"), std::string::npos) << log;
}

}  // namespace
