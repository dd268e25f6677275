#pragma once
// The menus: the menu manager, the full-screen window whose modal loop is the
// whole run of the program and which holds exactly one menu screen at a time,
// and the screens it shows: the title screen with its intro movie, the
// tutorial menu, the picture screens (lose, win, the exit sequence's end
// picture), the empty main menu and the profile selection.
//
// Every screen is 800 by 600 and the menu manager centres it. Adding a new
// screen closes the previous one; closed windows are deleted by the window
// manager's per-frame pre-step, so a screen may replace itself from its own
// button's callback.
//
// Games run inside the callback of the button that starts them: the start
// functions below create a Client as the menu manager's child, which closes
// the starting screen, and return only when the game and what follows it
// (finishGame) are over. The starting screen is deleted in one of the game's
// frames, so a callback that starts a game calls one of them as its last act.
#include <cstdint>
#include <functional>

#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"
#include "morvane/time/time_manager.h"

class Client;
class ImageZAR;
class WListBox;
class WWindowManager;

class WMenuManager : public WWindow {
public:
    // Covers the whole window manager as its child, creates the title screen
    // as the first screen and takes the focus.
    explicit WMenuManager(WWindowManager* parent);
    ~WMenuManager() override;

    // Opaque black over the whole area.
    void draw(DrawContext& dc) override;
    // A new screen: closes the current one (the first child) with 0x10, then
    // adds the new one centred.
    void addChild(WWindow* child, bool atBottom) override;
    // Takes the parent's new size and centres the screen again.
    void onParentResize(const Size& size) override;
    // Passes the request with 0x10 to the current screen; without one the
    // menus went wrong and the program ends (fatal).
    void requestClose(int32_t code) override;
    // A release that the current screen did not take goes to the developer
    // keys of the menus.
    bool onKeyRelease(uint8_t key, uint8_t character, uint16_t modifiers) override;

    // The current screen, or null.
    WWindow* screen() const { return firstChild(); }
    // Puts the current screen at the centre.
    void centerScreen();
};

// The size of every menu screen.
inline constexpr int32_t menuScreenWidth = 800;
inline constexpr int32_t menuScreenHeight = 600;

// The two footer lines of the title screens, both over (10, height - 20) to
// (790, height - 8) of the window in the console font, white: the product
// notice at the left, the title and version at the right.
void addTitleTexts(WWindow* window, Style* style);

// The title screen: the intro movie once per run, then the title picture,
// the footer and the menu's buttons.
class WDemoMain : public WWindow {
public:
    // The intro starts from the first timer pass after the screen exists:
    // a modal loop is never opened from a constructor or a tick.
    static constexpr int32_t introDelayMs = 1;
    static constexpr const char* introMovie = "movie/intro.bik";
    static constexpr const char* picture = "gui/back/title_screen.jpg";

    // Becomes the menu manager's screen, starts a new World and an empty
    // campaign, installs a fresh tool-tip window, then builds the menu at
    // once when the intro has played this run, else starts the intro timer.
    explicit WDemoMain(WWindow* menus);
    ~WDemoMain() override;

    void draw(DrawContext& dc) override;
    // Quits the application when the screen may close.
    void requestClose(int32_t code) override;

    // The intro timer's target: stops every sound, plays the intro modally,
    // starts the music (when the switch is on), builds the menu and marks
    // the intro played.
    void playIntro(Event* event);
    // The picture, the footer and the buttons.
    void buildMenu();

    // Button targets; the game starts are each callback's last act.
    void onTutorials(Event* event);
    void onMission1(Event* event);
    void onMission2(Event* event);
    void onLoadSaveGame(Event* event);
    // Runs the options window modally over the title screen.
    void onOptions(Event* event);
    void onExit(Event* event);
    void onMultiplayer(Event* event);
    // The single-player menu replaces the title screen.
    void onSinglePlayer(Event* event);

    // The Multiplayer screen opens as by its button, from the menu loop
    // once the screens before it (an error's box) have closed.
    void openMultiplayerSoon();

    const PeriodicTimer& introTimer() const { return introTimer_; }
    bool menuBuilt() const { return menuBuilt_; }

private:
    void onMultiplayerTimer(Event* event);

    PeriodicTimer introTimer_;
    PeriodicTimer multiplayerTimer_;
    bool menuBuilt_ = false;
};

// The tutorial menu: the title picture and five buttons; back returns to the
// title screen.
class WTutMain : public WWindow {
public:
    explicit WTutMain(WWindow* menus);
    ~WTutMain() override;

    // A new title screen in the menu manager when the screen may close.
    void requestClose(int32_t code) override;
    void onBack(Event* event);
    // Starts the tutorial of the pressed button (startTutorial 0 to 3).
    void onTutorial(Event* event);

private:
    WWindow* tutorialButtons_[4] = {};
};

// A picture that waits for a key or a click: the lose and win pictures and
// the exit sequence's end picture. Input in the first 250 ms after the
// picture is first drawn is ignored.
class WEndScreen : public WWindow {
public:
    static constexpr int32_t readyMs = 250;
    static constexpr int32_t closeMs = 10;

    // Becomes the menu manager's screen, takes the focus, captures the mouse
    // and loads the picture by name (none: the screen stays black).
    WEndScreen(WWindow* menus, const String& pictureName, bool demoReturn, bool tutorialReturn);
    ~WEndScreen() override;

    // The picture at (0, 0) over black; the first draw starts the ready timer.
    void draw(DrawContext& dc) override;
    // In the exit sequence: quits. Otherwise the next screen by the marks:
    // the tutorial menu, else the title screen, else the main menu.
    void requestClose(int32_t code) override;
    // Consumed; once ready, the screen closes 10 ms later.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;

    void onReady(Event* event);
    void onCloseTimer(Event* event);

    ImageZAR* picture() const { return picture_.get(); }
    bool isReady() const { return ready_ != 0; }
    bool demoReturn() const { return demoReturn_ != 0; }
    bool tutorialReturn() const { return tutorialReturn_ != 0; }

private:
    void pressed();

    RefPtr<ImageZAR> picture_;
    uint8_t tutorialReturn_ = 0;
    uint8_t demoReturn_ = 0;
    PeriodicTimer readyTimer_;
    PeriodicTimer closeTimer_;
    uint8_t ready_ = 0;
};

// The end picture of the exit sequence.
inline constexpr const char* exitPicture = "gui/back/exit_screen.jpg";
// The exit button's sequence: marks the exit requested and shows the end
// picture, whose dismissal quits.
void startExitSequence(WWindow* menus);

// An empty screen, the menu manager's black showing through: reached after
// games that came from neither the title nor the tutorial menu. Escape quits.
class WMainMenu : public WWindow {
public:
    explicit WMainMenu(WWindow* menus);
    ~WMainMenu() override;

    // Black: an opaque screen hides the menu manager's own black, so what
    // the screen before it drew would otherwise stay on view.
    void draw(DrawContext& dc) override;

    // Every key is consumed: Escape asks to close, F6 and F7 flip two debug
    // switches that nothing reads.
    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;
    // Quits the application when the screen may close.
    void requestClose(int32_t code) override;

    void onTimer(Event*) {}

    uint8_t debugSwitches[2] = {0, 0};

private:
    PeriodicTimer timer_;  // never started
};

// The profile list with select, new, delete and exit; nothing opens it.
class WProfileSelection : public WWindow {
public:
    explicit WProfileSelection(WWindow* menus);
    ~WProfileSelection() override;

    // Quits the application when the screen may close.
    void requestClose(int32_t code) override;
    void onSelect(Event* event);
    void onExit(Event* event);

    WListBox* profiles() const { return profiles_; }

private:
    WListBox* profiles_ = nullptr;
};

// ---------------------------------------------------------------- games

// The demo missions of the title screen's two mission buttons.
inline constexpr const char* demoMissionFiles[2] = {"campaigns/missions/demo/mission1.mis",
                                                    "campaigns/missions/demo/mission2.mis"};
// The tutorial menu's four tutorials, by index.
inline constexpr const char* tutorialFiles[4] = {
    "campaigns/missions/demo/tut1.mis", "campaigns/missions/demo/tut2a.mis", "campaigns/missions/demo/tut2b.mis",
    "campaigns/missions/demo/tut2c.mis"};
// The end pictures of a game ended by death or by a win.
inline constexpr const char* losePicture = "gui/back/losescreen.jpg";
inline constexpr const char* winPicture = "gui/back/winscreen.jpg";

// The file of tutorial 0 to 3; empty for any other index.
String tutorialFile(int32_t index);

// Runs one whole game on a Client that the menus created: returns when the
// game has ended and throws XRuntime or XNetwork with a text key when it
// could not start or was lost. The default is Client::startFromSave;
// tests put a scripted game here, and an empty function means the default.
using GameRun = std::function<void(Client& client, const String& file)>;
GameRun& gameRun();
void runGameFromFile(Client& client, const String& file);

// The menus' game starts: each clears the error text, runs the file on a
// new Client (the menu manager's child, which makes it the current screen),
// takes the key of an XRuntime or XNetwork as the error text, closes the
// Client for the window manager to delete and calls finishGame with its
// return marks: a demo mission 1/0, the quick save 1/0, a tutorial 1/1.
void startDemoMission(WWindow* menus, const String& file);
// The quick save that the in-game root window writes and loads.
void loadQuickSave(WWindow* menus);
void startTutorial(WWindow* menus, int32_t index);
// The campaign start (Client::start (3)): the campaign's missions one
// after another with the carried characters; the title screen follows
// (demo-return mark). Tests put a scripted game in campaignRun; an empty
// function means Client::start (3).
using CampaignRun = std::function<void(Client& client)>;
CampaignRun& campaignRun();
void startCampaignGame(WWindow* menus);
// The multiplayer start (Client::start (1)): the multiplayer screen, then
// the lobby and the game; the title screen follows (demo-return mark), and
// after a game that ran, the multiplayer screen again over it.
void startMultiplayer(WWindow* menus);

// What follows a game: the queued movie; then, while a saved game is queued
// and no error came, that game (with no menu between, on a plain empty
// screen); the lose picture, else the win picture (only when no campaign is
// loaded), else the next screen by the marks (tutorials, title, main menu);
// last, the error text's box over the root of the window tree. An error
// drops the queued saved game; the death and win marks are cleared.
void finishGame(WWindow* menus, const String& errorText, bool demoReturn, bool tutorialReturn);

// Asks the application of the menu manager's window manager to quit: the
// menu manager's modal loop then ends and the application's run returns.
void quitApplication();
