/*
 * Runs the program's menus as full-screen windows that replace one another under a single menu
 * manager. A screen moves on by making the next one as a child of the manager, whose addChild
 * closes the current screen and centres the new one. The title screen plays the intro if it has
 * not run yet, then leads to the tutorials, the options or the exit picture. Leaving goes through
 * quitApplication, which finds the application by way of the global menuManager and does nothing
 * when that pointer is null.
 */
#include "main_menu.h"

#include <utility>
#include <vector>

#include "campaign/campaign.h"
#include "campaign/menu_state.h"
#include "common/language.h"
#include "common/wmisc_gui.h"
#include "game/gui/woptions_menu.h"
#include "game/gui/wpopup_help.h"
#include "game/world/world.h"
#include "morvane/core/application.h"
#include "morvane/core/log.h"
#include "morvane/display/draw_context.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wpicture.h"
#include "morvane/image/image_zar.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/style/style_manager.h"
#include "morvane/window/window_manager.h"
#include "wmovie_window.h"

namespace {

constexpr Rect screenRect{0, 0, menuScreenWidth, menuScreenHeight};
constexpr Color black{0, 0, 0, 255};
constexpr int32_t keyEscape = 11;
constexpr int32_t keyF6 = 134;
constexpr int32_t keyF7 = 135;

// A column of big buttons at x = 550: each next one starts below the one
// before by that one's height and its own gap.
struct MenuRow {
    const char* key;
    int32_t gap;
    Callback onPress;
};

// The height is read back from each button after it is made, so the column follows the button art.
// With top 50, gaps 0, 26 and 6 and buttons 40 high, the buttons land at y = 50, 116 and 162.
void stackButtons(WWindow* screen, int32_t top, const std::vector<MenuRow>& rows) {
    int32_t y = top;
    int32_t previous = 0;
    for (const MenuRow& row : rows) {
        y += previous + row.gap;
        auto* button = new WZEMButton(screen, Point{550, y}, row.onPress, language.guiText.Find(String(row.key)),
                                      WZEMButton::big);
        previous = button->height();
    }
}

void fillBlack(WWindow* window, DrawContext& dc) {
    dc.rect(Rect{0, 0, window->width(), window->height()}, black, true, nullptr);
}

}  // namespace

// ---------------------------------------------------------------- menu manager

WMenuManager::WMenuManager(WWindowManager* parent) : WWindow(parent, Rect{0, 0, parent->width(), parent->height()}) {
    new WDemoMain(this);
    takeFocus();
}

WMenuManager::~WMenuManager() {
    // Another menu manager may have become the current one by now; its pointer must survive the
    // end of this one.
    if (menuManager == this) menuManager = nullptr;
}

void WMenuManager::draw(DrawContext& dc) { fillBlack(this, dc); }

void WMenuManager::addChild(WWindow* child, bool atBottom) {
    if (!child || child == this) return;
    // The old screen has to be found before the new child goes in, while firstChild() still names
    // it. Adding the current screen again does not close it.
    if (WWindow* current = firstChild(); current && current != child) current->close(closeCancel);
    WWindow::addChild(child, atBottom);
    centerScreen();
    invalidate();
}

void WMenuManager::centerScreen() {
    // A manager of 1024 by 768 puts an 800 by 600 screen at (112, 84). In a manager smaller than
    // the screen the position turns negative, so the screen is cut off equally on both sides.
    if (WWindow* s = screen()) s->moveTo(Point{(width() - s->width()) / 2, (height() - s->height()) / 2});
}

void WMenuManager::onParentResize(const Size& size) {
    resize(size);
    centerScreen();
}

void WMenuManager::requestClose(int32_t) {
    WWindow* s = screen();
    if (!s) {
        MV_FATAL("Menu did not exit correctly!!");
        return;
    }
    s->requestClose(closeCancel);
}

void quitApplication() {
    // Each link of the chain may be missing: with no menu manager, window manager or application
    // the request is dropped.
    WWindowManager* manager = menuManager ? menuManager->manager() : nullptr;
    if (manager && manager->application()) manager->application()->quit();
}

// ---------------------------------------------------------------- footer

void addTitleTexts(WWindow* window, Style* style) {
    // On a screen 600 high this is the strip from y = 580 to 592. Both texts share it and differ
    // in justification, which keeps them apart.
    const Rect r{10, window->height() - 20, 790, window->height() - 8};
    Font* font = style ? style->findFont(String("font_console")) : nullptr;
    const Vec3 white{1.0f, 1.0f, 1.0f};
    String right = appTitle;
    right += ".  ";
    right += appVersion;
    for (auto [text, justification] : {std::pair{appNotice, 0}, std::pair{right, 1}}) {
        auto* line = new WZEMText(window, r, text, justification);
        line->setFont(font);
        line->setColor(white);
    }
}

// ---------------------------------------------------------------- title screen

WDemoMain::WDemoMain(WWindow* menus)
    : WWindow(menus, screenRect), introTimer_(makeCallback(this, &WDemoMain::playIntro)) {
    // Runs on every visit to the title screen, so what an earlier game left in the World and the
    // campaign is reset before another can begin.
    World::recreate();
    campaign.reset();
    if (manager_) manager_->setHelpWindow(new WPopupHelp(style()));
    if (introPlayed) {
        buildMenu();
    } else {
        // The intro is left to a timer because playIntro runs a modal loop, which must not start
        // while this constructor is still at work.
        introTimer_.start(introDelayMs);
        introTimer_.active = 0;  // one pass
    }
}

WDemoMain::~WDemoMain() = default;

void WDemoMain::draw(DrawContext& dc) { fillBlack(this, dc); }

void WDemoMain::requestClose(int32_t) {
    if (canClose()) quitApplication();
}

void WDemoMain::playIntro(Event*) {
    // The sounds stop before the movie starts, and doModal returns when the movie window is done,
    // so music and menu come after it. introPlayed is set last; later title screens then build
    // their menu straight from the constructor.
    introTimer_.stop();
    soundManager.stopAll();
    auto* movie = new WMovieWindow(this, Rect{0, 0, width(), height()});
    movie->setMovies({String(introMovie)});
    movie->doModal();
    if (musicSwitch) soundManager.playRandomMusic();
    buildMenu();
    introPlayed = 1;
}

void WDemoMain::buildMenu() {
    // Both the constructor and playIntro can lead here; a second pass would put another picture
    // and another column of buttons on the same screen.
    if (menuBuilt_) return;
    menuBuilt_ = true;
    new WPicture(this, Point{0, 0}, String(picture));
    addTitleTexts(this, style());
    // The game-start buttons are connected by the games' own code; until
    // then they press without effect.
    stackButtons(this, 50,
                 {{"demoMenu_tutorials", 0, makeCallback(this, &WDemoMain::onTutorials)},
                  {"demoMenu_mission1", 26, Callback()},
                  {"demoMenu_mission2", 6, Callback()},
                  {"demoMenu_loadSaveGame", 26, Callback()},
                  {"mainMenu_options", 6, makeCallback(this, &WDemoMain::onOptions)},
                  {"mainMenu_exit", 6, makeCallback(this, &WDemoMain::onExit)},
                  {"mainMenu_singlePlayer", 26, Callback()},
                  {"mainMenu_multiplayer", 6, Callback()}});
    invalidate();
}

void WDemoMain::onTutorials(Event*) {
    // The new screen is a child of the menu manager, not of this window, so this title screen is
    // closed by the manager's addChild while its own callback is still running.
    if (WWindow* menus = parent()) new WTutMain(menus);
}

// A child of the title screen, unlike the other menus, so the title screen stays open beneath it
// and is there again when the modal loop ends.
void WDemoMain::onOptions(Event*) { (new WOptionsWindow(this))->doModal(); }

void WDemoMain::onExit(Event*) {
    if (WWindow* menus = parent()) startExitSequence(menus);
}

void startExitSequence(WWindow* menus) {
    // Set before the end screen exists, since WEndScreen::requestClose tests it first. While it is
    // set, the two return flags passed below have no effect.
    exitRequested = 1;
    new WEndScreen(menus, String(exitPicture), true, true);
}

// ---------------------------------------------------------------- tutorial menu

WTutMain::WTutMain(WWindow* menus) : WWindow(menus, screenRect) {
    new WPicture(this, Point{0, 0}, String(WDemoMain::picture));
    // The tutorials start games, which the games' own code connects.
    stackButtons(this, 150,
                 {{"demoMenu_tut1", 0, Callback()},
                  {"demoMenu_tut2a", 16, Callback()},
                  {"demoMenu_tut2b", 6, Callback()},
                  {"demoMenu_tut2c", 6, Callback()},
                  {"genericGui_back", 16, makeCallback(this, &WTutMain::onBack)}});
}

WTutMain::~WTutMain() = default;

void WTutMain::requestClose(int32_t) {
    if (!canClose()) return;
    // Going back makes a fresh title screen; it shows its buttons at once when introPlayed is set.
    if (WWindow* menus = parent()) new WDemoMain(menus);
}

void WTutMain::onBack(Event*) { requestClose(closeCancel); }

// ---------------------------------------------------------------- end screen

WEndScreen::WEndScreen(WWindow* menus, const String& pictureName, bool demoReturn, bool tutorialReturn)
    : WWindow(menus, screenRect),
      tutorialReturn_(tutorialReturn),
      demoReturn_(demoReturn),
      readyTimer_(makeCallback(this, &WEndScreen::onReady)),
      closeTimer_(makeCallback(this, &WEndScreen::onCloseTimer)) {
    // Focus and mouse capture bring key presses and clicks to this screen wherever the pointer is,
    // so any of them can dismiss it.
    takeFocus();
    takeMouseCapture();
    picture_ = RefPtr<ImageZAR>(imageFormatManager.getImage(pictureName));
}

WEndScreen::~WEndScreen() = default;

void WEndScreen::draw(DrawContext& dc) {
    fillBlack(this, dc);
    // A picture that could not be loaded leaves the screen black; the timers and the dismissal
    // work just the same.
    if (picture_) dc.copyFrom(picture_.get(), Point{0, 0}, nullptr, nullptr);
    // The first draw starts the wait; the screen is ready from then on.
    if (!ready_ && !readyTimer_.isArmed()) {
        // draw runs again and again, so the wait is started when no wait is running and the screen
        // is not yet ready. Without that test every redraw would start it afresh.
        readyTimer_.start(readyMs);
        readyTimer_.active = 0;
    }
}

void WEndScreen::onReady(Event*) { ready_ = 1; }

void WEndScreen::onCloseTimer(Event*) { requestClose(0); }

// Shared by mouse and keyboard. Presses before onReady has set ready_ are ignored; the first one
// after it starts the closing delay, and further ones while that runs do not lengthen it.
void WEndScreen::pressed() {
    if (ready_ && !closeTimer_.isArmed()) {
        closeTimer_.start(closeMs);
        closeTimer_.active = 0;
    }
}

bool WEndScreen::onMousePress(const Point&, uint8_t, uint16_t) {
    pressed();
    return true;
}

bool WEndScreen::onKeyPress(uint8_t, uint8_t, uint16_t) {
    pressed();
    return true;
}

void WEndScreen::requestClose(int32_t) {
    // The exit sequence has one picture: dismissing it confirms the exit.
    if (exitRequested) {
        // The request turns into a confirmation before quitting. Should this screen be asked to
        // close again before the program ends, the test below quits once more instead of opening a
        // menu.
        exitRequested = 0;
        exitConfirmed = 1;
        quitApplication();
        return;
    }
    if (exitConfirmed) {
        quitApplication();
        return;
    }
    WWindow* menus = parent();
    if (!menus) return;
    // tutorialReturn_ wins when both flags are set; with neither, the main menu follows. Whichever
    // is made replaces this screen through the menu manager.
    if (tutorialReturn_)
        new WTutMain(menus);
    else if (demoReturn_)
        new WDemoMain(menus);
    else
        new WMainMenu(menus);
}

// ---------------------------------------------------------------- main menu

WMainMenu::WMainMenu(WWindow* menus) : WWindow(menus, screenRect), timer_(makeCallback(this, &WMainMenu::onTimer)) {}

WMainMenu::~WMainMenu() = default;

// Escape asks to leave; the two function keys flip their switch between 0 and 1. Every key is
// reported as handled, whether or not it did something.
bool WMainMenu::onKeyPress(uint8_t key, uint8_t, uint16_t) {
    if (key == keyEscape)
        requestClose(closeCancel);
    else if (key == keyF6)
        debugSwitches[0] ^= 1;
    else if (key == keyF7)
        debugSwitches[1] ^= 1;
    return true;
}

void WMainMenu::requestClose(int32_t) {
    if (canClose()) quitApplication();
}

// ---------------------------------------------------------------- profile selection

WProfileSelection::WProfileSelection(WWindow* menus) : WWindow(menus, screenRect) {
    new WPicture(this, Point{0, 0}, String("gui/misc/title_screen.jpg"));
    addTitleTexts(this, style());
    // On a screen 600 high the list covers y = 400 to 570 and ends 20 pixels left of the button
    // column.
    profiles_ = new WListBox(this, Rect{20, 400, 530, height() - 30});
    int32_t y = 400;
    const std::pair<const char*, Callback> rows[] = {
        {"profileMenu_select", makeCallback(this, &WProfileSelection::onSelect)},
        {"profileMenu_new", Callback()},
        {"profileMenu_delete", Callback()},
        {"genericGui_exit", makeCallback(this, &WProfileSelection::onExit)}};
    for (const auto& [key, onPress] : rows) {
        // The buttons start level with the list's top, 5 pixels apart: at a height of 40 they
        // stand at y = 400, 445, 490 and 535.
        auto* button = new WZEMButton(this, Point{550, y}, onPress, language.guiText.Find(String(key)),
                                      WZEMButton::big);
        y += button->height() + 5;
    }
}

WProfileSelection::~WProfileSelection() = default;

void WProfileSelection::requestClose(int32_t) {
    if (canClose()) quitApplication();
}

void WProfileSelection::onSelect(Event*) {
    if (WWindow* menus = parent()) new WMainMenu(menus);
}

// Quits directly, without the end picture that the title screen's exit shows first.
void WProfileSelection::onExit(Event*) { quitApplication(); }
