/*
 * Drives the front menus without a player: the manager's centring and closing of screens, the
 * button columns, the title's messages and intro, and the end, options, tutorial and profile
 * screens. Tests either step frames by hand with frame and click, or queue steps with app->then
 * and app->idle and let menus->doModal run them; steps left over afterwards show that the loop
 * quit by itself. The screens share state through globals such as introPlayed, exitRequested and
 * settingsNotTaken, so a test sets these before it makes the title that reads them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/front/menu_kit.h"
#include "model/campaign/campaign.h"
#include "play/gui/woptions_menu.h"
#include "play/gui/wpopup_help.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/font/font.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/text_format.h"
#include "morvane/image/image_zar.h"
#include "morvane/style/style_manager.h"

namespace {

using namespace menu_test;

// The fatal reporter's line on standard error too, for death tests.
int fatalToStderr(const char* line) {
    // A death test matches its pattern against the standard error of the child process, so the
    // line has to go there before the usual fatal output takes over.
    std::fputs(line, stderr);
    return Log::printFatal(line);
}

// The menus on a screen larger than a menu screen.
class MenuManagerTest : public MenuKitTest {
protected:
    // Set in the constructor, which gtest runs before SetUp. The size leaves room around an
    // 800x600 screen, so centring shows as an offset: (1024 - 800) / 2 = 112 and (768 - 600) / 2 =
    // 84.
    MenuManagerTest() { displaySize = Size{1024, 768}; }

    // Outlives the windows, which the fixture's tear-down deletes.
    std::vector<std::string> log;
};

TEST_F(MenuManagerTest, TheFirstScreenIsTheTitleAndANewScreenClosesItAndIsCentred) {
    WMenuManager* menus = makeMenus();
    EXPECT_EQ(menus->rect(), (Rect{0, 0, 1024, 768}));
    auto* title = dynamic_cast<WDemoMain*>(menus->screen());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->rect(), (Rect{112, 84, 912, 684}));
    // Constructing a window with the manager as parent is enough to make it the current screen; no
    // other call is made. The position passed in is replaced by the centred one: (1024 - 400) / 2
    // = 312 and (768 - 300) / 2 = 234.
    auto* next = new LogWindow(menus, Rect{0, 0, 400, 300}, &log, "next");
    EXPECT_EQ(menus->screen(), next);
    EXPECT_EQ(next->rect(), (Rect{312, 234, 712, 534}));
    // The replaced title is detached but can still be read here, because no frame has run since.
    // After a frame the pointer must not be followed.
    EXPECT_EQ(title->closeCode(), closeCancel);
    EXPECT_EQ(title->parent(), nullptr);
    EXPECT_EQ(menus->firstChild()->nextSibling(), nullptr);
}

TEST_F(MenuManagerTest, AParentResizeCentresTheScreenAgain) {
    WMenuManager* menus = makeMenus();
    // A parent of exactly the screen's size leaves no margin, so the screen sits at the origin.
    // The larger size below gives (1280 - 800) / 2 = 240 and (1024 - 600) / 2 = 212.
    manager->resize(Size{800, 600});
    EXPECT_EQ(menus->rect(), (Rect{0, 0, 800, 600}));
    EXPECT_EQ(menus->screen()->rect(), (Rect{0, 0, 800, 600}));
    manager->resize(Size{1280, 1024});
    EXPECT_EQ(menus->screen()->rect(), (Rect{240, 212, 1040, 812}));
}

TEST_F(MenuManagerTest, ACloseRequestGoesToTheScreenWithCancel) {
    WMenuManager* menus = makeMenus();
    auto* screen = new LogWindow(menus, Rect{0, 0, 800, 600}, &log, "screen");
    // The code given to the manager is 0, yet the screen must end with closeCancel: the manager
    // passes on its own code and not the caller's.
    menus->requestClose(0);
    EXPECT_EQ(screen->closeCode(), closeCancel);
    EXPECT_EQ(menus->screen(), nullptr);
}

using MenuManagerDeathTest = MenuManagerTest;

TEST_F(MenuManagerDeathTest, ACloseRequestWithoutAScreenIsFatal) {
    WMenuManager* menus = makeMenus();
    // Closing the screen directly opens no successor, which leaves the manager without a screen to
    // hand the request to.
    menus->screen()->close(closeCancel);
    // The output is redirected inside the statement, which gtest runs in the child process, so the
    // parent's fatalLog keeps its own output for later tests.
    EXPECT_EXIT((fatalLog.setOutput(&fatalToStderr), menus->requestClose(0)), testing::ExitedWithCode(fatalExitCode),
                "fatal error.*Menu did not exit correctly!!");
}

TEST(MenuState, ResetPutsEveryValueBack) {
    queuedGameFile = String("a.sav");
    queuedMovie = String("movie/x.bik");
    // Each value is first moved away from what the reset should give: the marks go to 1 and the
    // two switches, whose reset value is 1, go to 0. A value the reset forgot would then show.
    showDeathScreen = showWinScreen = introPlayed = exitRequested = exitConfirmed = userFolderUnwritable = 1;
    soundSwitch = musicSwitch = 0;
    settingsNotTaken = 4;
    // Any address that is not null will do. It points at no manager, so the reset may overwrite
    // the pointer but must not follow it.
    menuManager = reinterpret_cast<WMenuManager*>(&queuedMovie);
    resetMenuState();
    EXPECT_EQ(menuManager, nullptr);
    EXPECT_TRUE(queuedGameFile.isEmpty());
    EXPECT_TRUE(queuedMovie.isEmpty());
    for (uint8_t v : {showDeathScreen, showWinScreen, introPlayed, exitRequested, exitConfirmed, userFolderUnwritable})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(settingsNotTaken, 0);
    EXPECT_EQ(soundSwitch, 1);
    EXPECT_EQ(musicSwitch, 1);
}

// ---------------------------------------------------------------- layouts

using MenuScreenTest = MenuKitTest;

// The y of each button of a column: the first at `top`, each next below the
// one before by that one's face height and its own gap.
std::vector<int32_t> stacked(int32_t top, const std::vector<int32_t>& gaps, int32_t faceHeight) {
    std::vector<int32_t> ys;
    // Starts one face height above the top so that the first pass, with gap 0, lands on the top
    // itself. With top 50, height 40 and gaps 0, 26, 6, y goes from 10 to 50, 116 and 162.
    int32_t y = top - faceHeight;
    for (int32_t gap : gaps) ys.push_back(y += faceHeight + gap);
    return ys;
}

// The height of the big face of a label, read from the data.
int32_t faceHeightOf(const String& label) {
    // The label picks the face number and the number names the image. A missing face is noted as a
    // failure and counted as height 0, so the caller goes on to a failed comparison and not to a
    // null pointer.
    const std::string name = "gui/btn/big/" + std::to_string(WZEMButton::faceIndex(label));
    RefPtr<ImageZAR> face(imageFormatManager.getImage(String(name.c_str())));
    EXPECT_TRUE(face) << name;
    return face ? face->height() : 0;
}

// The keys of a column in order with the gap before each (the first's is
// none), its top, and the rows the 40-pixel faces give.
struct Column {
    int32_t top;
    std::vector<std::pair<const char*, int32_t>> rows;
    // Rows written out as plain numbers. They check the gaps and stacked itself, whatever height
    // the faces in the data have.
    std::vector<int32_t> at40;
};

void expectColumn(WWindow* screen, const Column& column) {
    // Collects the gaps and the real tops while walking the rows, then compares the tops with what
    // stacked computes from the height of the loaded faces. An ASSERT in here leaves this helper
    // and not the test that called it.
    std::vector<int32_t> gaps, ys;
    int32_t face = 0;
    for (const auto& [key, gap] : column.rows) {
        SCOPED_TRACE(key);
        gaps.push_back(gap);
        WZEMButton* b = buttonOf(screen, key);
        ASSERT_NE(b, nullptr);
        const int32_t h = faceHeightOf(b->label()->text());
        // stacked takes a single height for the whole column, so a face of another height would
        // make the expected rows wrong. The 0 stands for the first row, before a height is known.
        EXPECT_TRUE(face == 0 || face == h) << "the big faces differ in height";
        face = h;
        EXPECT_EQ(b->rect().left, 550);
        EXPECT_EQ(b->height(), h);
        // The label window clips: a longer text would show cut off.
        Size size{};
        // Measured with the label's own font, since the width depends on it.
        b->label()->textFont()->textSize(&size, b->label()->text());
        EXPECT_LE(size.width, b->label()->width()) << stdString(b->label()->text()) << " does not fit its button";
        ys.push_back(b->rect().top);
    }
    EXPECT_EQ(ys, stacked(column.top, gaps, face));
    EXPECT_EQ(stacked(column.top, gaps, 40), column.at40);
}

TEST_F(MenuScreenTest, TheTitleStacksEightBigButtonsAtX550) {
    // With the intro marked as played the title builds its buttons in its constructor. Otherwise
    // it would wait for the intro timer and there would be no column to check yet.
    introPlayed = 1;
    WMenuManager* menus = makeMenus();
    auto* title = dynamic_cast<WDemoMain*>(menus->screen());
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->menuBuilt());
    EXPECT_EQ(childrenOf<WZEMButton>(title).size(), 8u);
    // The gaps group the buttons: 26 opens a new group and 6 keeps to the same one. The fourth
    // row, for example, is 162 + 40 + 26 = 228.
    expectColumn(title, {50,
                         {{"demoMenu_tutorials", 0},
                          {"demoMenu_mission1", 26},
                          {"demoMenu_mission2", 6},
                          {"demoMenu_loadSaveGame", 26},
                          {"mainMenu_options", 6},
                          {"mainMenu_exit", 6},
                          {"mainMenu_singlePlayer", 26},
                          {"mainMenu_multiplayer", 6}},
                         {50, 116, 162, 228, 274, 320, 386, 432}});
    auto pictures = childrenOf<WPicture>(title);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->topLeft(), (Point{0, 0}));
}

// The text of the title's one box, without blanks and line breaks (wrapping
// decides where the lines break); empty when there is none.
std::string titleBoxText(WDemoMain* title) {
    const std::vector<WZEMMessageBox*> boxes = childrenOf<WZEMMessageBox>(title);
    EXPECT_LE(boxes.size(), 1u);
    std::string shown;
    if (boxes.empty()) return shown;
    // Reads the formatted lines of the list, so the result is what the box really holds after
    // wrapping.
    for (const TextLine& line : boxes[0]->textList()->format()->lines)
        for (char c : stdString(line.text))
            if (c != ' ' && c != '\n') shown += c;
    return shown;
}

std::string solid(const std::string& text) {
    // Brings an expected text to the form titleBoxText returns, so that a plain find works
    // wherever the box broke its lines.
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

// An unwritable user folder, and settings the start-up did not take as
// written, are told once, over the first title, in words, in one box.
TEST_F(MenuScreenTest, TheFirstTitleSaysOnceThatTheUserFolderCannotBeWritten) {
    const String folder = language.getErrorText(String("user_notWritable"));
    const String settings = language.getErrorText(String("options_notTaken"));
    // A lookup that gave back its own key would leave nothing meaningful to compare, so this is
    // checked before the cases run.
    EXPECT_NE(folder, String("user_notWritable")) << "the error tables did not load";
    // The list stays filled in all three cases; what changes between them is the count in
    // settingsNotTaken and the mark for the folder.
    options.readWarnings = {{SettingNotTaken::Kind::value, "game.difficulty", "7", "1", 0, 0, "warned"}};
    const struct {
        uint8_t unwritable;
        int32_t notTaken;
        std::vector<String> said;
    } cases[] = {{1, 0, {folder}}, {0, 1, {settings}}, {1, 1, {folder, settings}}};
    for (const auto& c : cases) {
        // Gives each case its own number in a failure: 10, 1 and 11.
        SCOPED_TRACE(int(c.unwritable) * 10 + c.notTaken);
        introPlayed = 1;
        userFolderUnwritable = c.unwritable;
        settingsNotTaken = c.notTaken;
        WMenuManager* menus = makeMenus();
        auto* title = dynamic_cast<WDemoMain*>(menus->screen());
        ASSERT_NE(title, nullptr);
        const std::string shown = titleBoxText(title);
        ASSERT_FALSE(shown.empty());
        for (const String& expected : c.said) EXPECT_NE(shown.find(solid(stdString(expected))), std::string::npos) << shown;
        // Showing the box uses up both marks. That is why the second title, made right after
        // without setting them again, has no box.
        EXPECT_EQ(userFolderUnwritable, 0);
        EXPECT_EQ(settingsNotTaken, 0);
        // The next title is plain.
        auto* again = new WDemoMain(menus);
        EXPECT_TRUE(childrenOf<WZEMMessageBox>(again).empty());
    }
    // The options outlive this test, so the made-up warning is taken out again.
    options.readWarnings.clear();
}

// The box names each setting not taken: its key, the value as written and
// what the game uses; a key of no setting
// and a line that does not read; past three, how many more. A file that
// cannot be read is said alone, with its reason.
TEST_F(MenuScreenTest, TheFirstTitleNamesEachSettingNotTaken) {
    using Kind = SettingNotTaken::Kind;
    // Builds an expected message from its template in the error tables. Blanks go last, after the
    // placeholders are filled. A placeholder that the template lacks makes replace throw, so a
    // changed template stops the test at once.
    auto text = [](const char* key, std::vector<std::pair<std::string, std::string>> fields) {
        std::string t = stdString(language.getErrorText(String(key)));
        for (const auto& [name, value] : fields) t.replace(t.find(name), name.size(), value);
        return solid(t);
    };
    // In the first case there are four notes: three are spelled out and the fourth is covered by
    // the count of 1, so its key must not appear. In the folder case the usual heading must be
    // absent, because the unreadable file is told alone.
    const struct {
        const char* name;
        std::vector<SettingNotTaken> notes;
        std::vector<std::string> said;
        std::vector<std::string> unsaid;
    } cases[] = {
        {"three kinds and one more",
         {{Kind::value, "game.difficulty", "7", "1", 0, 0, ""},
          {Kind::unknownKey, "foo.bar", "1", "", 0, 0, ""},
          {Kind::brokenLine, "", "{display.height} = {600", "", 8, 0, ""},
          {Kind::value, "sound.sfxVolume", "1e30", "100", 0, 0, ""}},
         {text("options_notTaken", {}), text("options_valueNotTaken", {{"<key>", "game.difficulty"}, {"<value>", "7"}, {"<taken>", "1"}}),
          text("options_keyUnknown", {{"<key>", "foo.bar"}}), text("options_lineNotRead", {{"<num>", "8"}}),
          text("options_notTakenMore", {{"<num>", "1"}})},
         {"sound.sfxVolume"}},
        {"the file, a folder",
         {{Kind::file, "", "", "", 0, EISDIR, ""}},
         {text("options_fileNotRead", {{"<reason>", stdString(language.getErrorText(String("options_fileIsFolder")))}})},
         {solid(stdString(language.getErrorText(String("options_notTaken"))))}},
        {"the file, a pipe",
         {{Kind::file, "", "", "", 0, ENXIO, ""}},
         {text("options_fileNotRead", {{"<reason>", stdString(language.getErrorText(String("options_fileNotPlain")))}})},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        introPlayed = 1;
        options.readWarnings = c.notes;
        // Set to the length of the list, so the count and the notes agree as they do not in the
        // test above.
        settingsNotTaken = int32_t(c.notes.size());
        WMenuManager* menus = makeMenus();
        auto* title = dynamic_cast<WDemoMain*>(menus->screen());
        ASSERT_NE(title, nullptr);
        const std::string shown = titleBoxText(title);
        for (const std::string& s : c.said) EXPECT_NE(shown.find(s), std::string::npos) << s << " not in " << shown;
        for (const std::string& s : c.unsaid) EXPECT_EQ(shown.find(s), std::string::npos) << s << " in " << shown;
    }
    options.readWarnings.clear();
}

TEST_F(MenuScreenTest, TheTutorialMenuStacksFiveButtonsFrom150WithoutFooter) {
    introPlayed = 1;
    WMenuManager* menus = makeMenus();
    auto* tutorials = new WTutMain(menus);
    // Back is set apart by the same gap of 16 that follows the first button: 150 + 40 + 16 = 206,
    // and 298 + 40 + 16 = 354.
    expectColumn(tutorials, {150,
                             {{"demoMenu_tut1", 0},
                              {"demoMenu_tut2a", 16},
                              {"demoMenu_tut2b", 6},
                              {"demoMenu_tut2c", 6},
                              {"genericGui_back", 16}},
                             {150, 206, 252, 298, 354}});
    EXPECT_TRUE(childrenOf<WZEMText>(tutorials).empty());
}

TEST_F(MenuScreenTest, TheFooterHasTheNoticeLeftAndTitleAndVersionRightInWhiteConsoleText) {
    introPlayed = 1;
    WMenuManager* menus = makeMenus();
    std::vector<WZEMText*> texts = childrenOf<WZEMText>(menus->screen());
    ASSERT_EQ(texts.size(), 2u);
    Font* console = style->findFont(String("font_console"));
    ASSERT_NE(console, nullptr);
    const struct {
        const char* text;
        int32_t justification;
    } want[] = {{"A notice", 0}, {"zem.  1.2.3", 1}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(want[i].text);
        // Both texts cover the same strip, and the justification alone keeps them apart: 0 puts
        // the notice at the left, 1 puts title and version at the right.
        EXPECT_EQ(texts[i]->rect(), (Rect{10, 580, 790, 592}));
        EXPECT_EQ(stdString(texts[i]->text()), want[i].text);
        EXPECT_EQ(texts[i]->justification(), want[i].justification);
        EXPECT_EQ(texts[i]->textFont(), console);
        EXPECT_EQ(texts[i]->color(), (Vec3{1.0f, 1.0f, 1.0f}));
    }
}

TEST_F(MenuScreenTest, EachTitleScreenStartsANewWorldAnEmptyCampaignAndAFreshToolTip) {
    introPlayed = 1;
    // A World an earlier test's title screen left is put back afterwards.
    World* const earlier = theWorld;
    theWorld = new World();
    theWorld->clear();
    // The new World may take the old one's address: a mark tells them apart.
    theWorld->tick = 1234;
    // Leaves a mission behind, so that an empty campaign afterwards can come only from the title
    // screen having cleared it.
    campaign.coreMissions.emplace_back();
    WMenuManager* menus = makeMenus();
    ASSERT_NE(theWorld, nullptr);
    EXPECT_EQ(theWorld->tick, 0u);
    EXPECT_TRUE(campaign.hasNoCoreMissions());
    WWindow* help = manager->helpWindow();
    EXPECT_NE(dynamic_cast<WPopupHelp*>(help), nullptr);
    new WDemoMain(menus);
    EXPECT_NE(manager->helpWindow(), help);
    EXPECT_NE(dynamic_cast<WPopupHelp*>(manager->helpWindow()), nullptr);
    // The World here is the one made by the last title, no longer the one marked above. It is torn
    // down and deleted before the pointer goes back to the earlier World, which would otherwise be
    // lost.
    theWorld->teardown();
    delete theWorld;
    theWorld = earlier;
}

// ---------------------------------------------------------------- the title's intro

TEST_F(MenuScreenTest, TheIntroPlaysOnceFromItsTimerAndEscapeSkipsIt) {
    WMenuManager* menus = makeMenus();
    auto* title = dynamic_cast<WDemoMain*>(menus->screen());
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->menuBuilt());
    EXPECT_TRUE(title->introTimer().isArmed());
    std::vector<std::string> movies;
    bool sawCursorHidden = false;
    // Idle steps that let the intro timer fire before the next step looks for the movie.
    for (int i = 0; i < 5; ++i) app->then(nullptr);
    app->then([&] {
        // Without a movie this step does nothing, and the empty list then fails the comparison
        // after the loop. The findings are kept in variables outside because the movie window is
        // gone by then.
        if (WMovieWindow* m = currentMovie()) {
            for (const String& s : m->movies()) movies.push_back(stdString(s));
            sawCursorHidden = !manager->isCursorVisible() && m->isPlaying();
            EXPECT_FALSE(title->menuBuilt());
            postKeyPress(11);
        }
    });
    app->then([&] { EXPECT_EQ(currentMovie(), nullptr) << "Escape did not end the intro"; });
    app->then([&] { menus->requestClose(0); });  // the title quits
    // Spare steps that a working quit never reaches the end of. If the close request were ignored
    // the script would run empty, which is what the check after the loop looks for.
    app->idle(200);
    menus->doModal();
    app->clearQuit();
    EXPECT_EQ(movies, (std::vector<std::string>{"movie/intro.bik"}));
    EXPECT_TRUE(sawCursorHidden);
    EXPECT_FALSE(app->script.empty()) << "the title's close request did not quit";
    EXPECT_TRUE(title->menuBuilt());
    EXPECT_TRUE(manager->isCursorVisible());
    EXPECT_EQ(introPlayed, 1);

    // A later title screen builds its menu at once.
    auto* again = new WDemoMain(menus);
    EXPECT_TRUE(again->menuBuilt());
    EXPECT_FALSE(again->introTimer().isArmed());
}

// ---------------------------------------------------------------- end screens

class EndScreenTest : public MenuKitTest {
protected:
    void SetUp() override {
        MenuKitTest::SetUp();
        // Must come before makeMenus, because the title decides between intro and menu while it is
        // being constructed.
        introPlayed = 1;
        menus = makeMenus();
    }
    // Frames until the clock has moved by ms.
    void wait(int32_t ms) {
        // Runs whole frames, so the clock moves by at least ms and by up to one frame more.
        // msPerFrame has to be at least 1, or the loop would not end.
        for (int32_t t = 0; t < ms; t += int32_t(app->msPerFrame)) frame();
    }
    WMenuManager* menus = nullptr;
};

TEST_F(EndScreenTest, InputWithin250msOfTheFirstDrawIsIgnoredALaterPressClosesIt10msLater) {
    auto* end = new WEndScreen(menus, String("gui/back/losescreen.jpg"), true, false);
    ASSERT_NE(end->picture(), nullptr);
    wait(200);  // drawn in the first frame
    // Arrives about 200 ms after the first draw, inside the 250 ms in which input is ignored. The
    // wait that follows passes that limit, which shows that the early key was dropped and not
    // merely held back.
    postKeyPress(65);
    flushEvents();
    wait(100);
    EXPECT_EQ(menus->screen(), end) << "a key within 250 ms closed the screen";
    EXPECT_TRUE(end->isReady());
    postMousePress(400, 300);
    flushEvents();
    // The press has been accepted but the screen stays for another 10 ms, so it is still current
    // here. The 20 ms wait below covers that delay.
    EXPECT_EQ(menus->screen(), end);
    wait(20);
    EXPECT_NE(menus->screen(), end);
    EXPECT_NE(dynamic_cast<WDemoMain*>(menus->screen()), nullptr);
}

TEST_F(EndScreenTest, TheNextScreenFollowsTheReturnMarks) {
    struct Case {
        bool demo, tutorial;
        const char* next;
    };
    // The tutorial mark wins over the demo mark: with both set the tutorials follow. The demo mark
    // decides only between the title and the main menu.
    const Case cases[] = {{true, true, "tutorials"}, {false, true, "tutorials"}, {true, false, "title"},
                          {false, false, "main menu"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        auto* end = new WEndScreen(menus, String("gui/back/winscreen.jpg"), c.demo, c.tutorial);
        // A direct request skips both the waiting time and the delay, so the next screen is
        // already there on the following line without a frame.
        end->requestClose(0);
        WWindow* s = menus->screen();
        const std::string got = dynamic_cast<WTutMain*>(s)    ? "tutorials"
                                : dynamic_cast<WDemoMain*>(s) ? "title"
                                : dynamic_cast<WMainMenu*>(s) ? "main menu"
                                                              : "?";
        EXPECT_EQ(got, c.next);
        EXPECT_EQ(end->parent(), nullptr);
    }
}

TEST_F(EndScreenTest, APictureThatDoesNotLoadLeavesItBlackAndWaiting) {
    auto* end = new WEndScreen(menus, String("gui/back/no_such_picture.jpg"), true, false);
    EXPECT_EQ(end->picture(), nullptr);
    manager->invalidate();
    // Longer than the 250 ms of ignored input, so the key further down counts even though no
    // picture was ever drawn.
    wait(300);
    {
        Image* screen = display->screenImage();
        // The braces end this access to the pixels before later frames draw on the screen again.
        PixelAccess access(screen);
        for (Point p : {Point{0, 0}, Point{400, 300}, Point{799, 599}})
            EXPECT_EQ(screen->pixelAt(p), (Color{0, 0, 0, 255}));
    }
    EXPECT_EQ(menus->screen(), end);
    postKeyPress(32);
    flushEvents();
    wait(20);
    EXPECT_NE(dynamic_cast<WDemoMain*>(menus->screen()), nullptr);
}

TEST_F(EndScreenTest, TheExitButtonShowsTheEndPictureWhoseDismissalQuits) {
    auto* title = dynamic_cast<WDemoMain*>(menus->screen());
    ASSERT_NE(title, nullptr);
    // Filled in by a step and read after the loop. An ASSERT inside a step leaves just that step,
    // which is why the pointer is checked once more at the end.
    WEndScreen* end = nullptr;
    app->then([&] { click(buttonOf(title, "mainMenu_exit")); });
    app->then([&] {
        end = dynamic_cast<WEndScreen*>(menus->screen());
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(exitRequested, 1);
        EXPECT_TRUE(end->picture());
    });
    // Lets the end picture get past the time in which it ignores input, before the mouse press
    // that should dismiss it.
    app->idle(30);
    app->then([] { postMousePress(10, 10); });
    app->idle(200);
    menus->doModal();
    app->clearQuit();
    EXPECT_FALSE(app->script.empty()) << "the end picture's dismissal did not quit";
    // Of the 200 spare steps more than 190 must be left, so the loop ended within ten steps of the
    // press and not at some later time.
    EXPECT_GT(app->script.size(), 190u);
    EXPECT_EQ(exitRequested, 0);
    EXPECT_EQ(exitConfirmed, 1);
    RefPtr<ImageZAR> exitPic(imageFormatManager.getImage(String(exitPicture)));
    ASSERT_TRUE(exitPic);
    ASSERT_NE(end, nullptr);
    // Compares addresses: the screen must hold the very image that the format manager hands out
    // for that name.
    EXPECT_EQ(end->picture(), exitPic.get());
}

// ---------------------------------------------------------------- the other screens

TEST_F(EndScreenTest, TheOptionsButtonRunsTheOptionsWindowOnTheTitleUntilDone) {
    auto* title = dynamic_cast<WDemoMain*>(menus->screen());
    ASSERT_NE(title, nullptr);
    // Searches the title's children anew at each call, since a pointer kept from before would
    // dangle once Done has closed the window.
    auto optionsOf = [title]() -> WOptionsWindow* {
        for (WWindow* c = title->firstChild(); c; c = c->nextSibling())
            if (auto* w = dynamic_cast<WOptionsWindow*>(c)) return w;
        return nullptr;
    };
    bool seen = false, closed = false;
    app->then([&] { click(buttonOf(title, "mainMenu_options")); });
    app->then(nullptr);
    // Runs while the options window has its own modal loop inside the click's handler, so the
    // script has to go on being served from that inner loop.
    app->then([&] {
        WOptionsWindow* window = optionsOf();
        ASSERT_NE(window, nullptr);
        seen = true;
        EXPECT_TRUE(window->isModalRunning());
        EXPECT_TRUE(window->gamePage()->isVisible());
        EXPECT_FALSE(window->soundPage()->isVisible());
        click(window->doneButton());
    });
    app->idle(2);
    app->then([&] { closed = optionsOf() == nullptr; });
    menus->doModal();
    app->clearQuit();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(closed) << "Done left the window open";
    EXPECT_EQ(menus->screen(), title);
}


TEST_F(EndScreenTest, TheTutorialsButtonOpensTheTutorialMenuAndBackReturns) {
    auto* title = dynamic_cast<WDemoMain*>(menus->screen());
    ASSERT_NE(title, nullptr);
    click(buttonOf(title, "demoMenu_tutorials"));
    // The click takes effect in the frame, so the new screen can be looked up only after it.
    frame();
    auto* tutorials = dynamic_cast<WTutMain*>(menus->screen());
    ASSERT_NE(tutorials, nullptr);
    frame();  // the title is deleted
    click(buttonOf(tutorials, "genericGui_back"));
    frame();
    EXPECT_NE(dynamic_cast<WDemoMain*>(menus->screen()), nullptr);
}

TEST_F(EndScreenTest, EscapeOnTheMainMenuQuitsAndOtherKeysAreConsumed) {
    auto* mainMenu = new WMainMenu(menus);
    // Needed for the Escape posted below, which goes through the window manager to the window with
    // the focus. The two direct calls do not depend on it.
    mainMenu->takeFocus();
    EXPECT_TRUE(mainMenu->onKeyPress(65, 'a', 0));
    // This key is consumed like the one before it, but it also turns on the first debug switch.
    // Neither of them may quit.
    EXPECT_TRUE(mainMenu->onKeyPress(134, 0, 0));
    EXPECT_EQ(mainMenu->debugSwitches[0], 1);
    EXPECT_FALSE(app->quitRequested());
    app->then([] { postKeyPress(11); });
    app->idle(50);
    menus->doModal();
    EXPECT_TRUE(app->quitRequested());
    app->clearQuit();
    // More than 40 of the 50 spare steps left means that Escape ended the loop within ten steps.
    EXPECT_GT(app->script.size(), 40u);
}

TEST_F(EndScreenTest, TheProfileSelectionsSelectOpensTheMainMenuAndExitQuits) {
    auto* profiles = new WProfileSelection(menus);
    ASSERT_NE(profiles->profiles(), nullptr);
    EXPECT_EQ(profiles->profiles()->rect(), (Rect{20, 400, 530, 570}));
    std::vector<int32_t> ys;
    for (WZEMButton* b : childrenOf<WZEMButton>(profiles)) ys.push_back(b->rect().top);
    // Four buttons, with the first level with the top of the profile list at 400. Faces 40 high
    // would give 400, 445, 490 and 535.
    EXPECT_EQ(ys, stacked(400, {0, 5, 5, 5}, faceHeightOf(String("Select"))));
    click(buttonOf(profiles, "profileMenu_select"));
    frame();
    auto* mainMenu = dynamic_cast<WMainMenu*>(menus->screen());
    ASSERT_NE(mainMenu, nullptr);
    // Selecting has replaced the first selection screen, so Exit is tried on a new one, which in
    // turn takes the place of the main menu.
    auto* again = new WProfileSelection(menus);
    frame();
    click(buttonOf(again, "genericGui_exit"));
    frame();
    EXPECT_TRUE(app->quitRequested());
    app->clearQuit();
}

}  // namespace
