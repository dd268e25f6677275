#pragma once
// The tour's steps over the menus: the title screen with its intro (played
// through the movie window to its last frame) and its footer, the tutorial
// menu, the options window with each of its pages, the lose, win and exit
// pictures, the movie window, the single-player menu, the character
// selection over the set's start characters and the squad set-up, each
// built and drawn once headless in a window manager over a display in
// memory.
#include <cstdint>
#include <memory>
#include <vector>

#include "model/campaign/campaign.h"
#include "front/menu_state.h"
#include "tests/tools/demo_data/data_tour_step.h"
#include "tests/tools/demo_data/data_tour_widgets.h"
#include "play/gui/woptions_menu.h"
#include "front/main_menu.h"
#include "morvane/core/application.h"
#include "morvane/time/time_manager.h"
#include "morvane/window/window_manager.h"
#include "support/memory_display.h"
#include "play/gui/wmovie_window.h"
#include "front/wsingle_main.h"
#include "front/wsquad_setup.h"
#include "model/net/client.h"
#include "tests/model/world/world_kit_core.h"

namespace data_tour {

// The clock of the menu steps: each frame moves it on by a movie frame.
inline uint32_t& menuClockMs() {
    static uint32_t now = 0;
    return now;
}
inline uint32_t menuTicks() { return menuClockMs(); }

// The frames of a window manager over a display of the tour's size in memory, with
// the set's style. Modal loops run here; a loop ends after maxFrames.
class TourMenus : public Application {
public:
    static constexpr int32_t maxFrames = 400;
    static constexpr uint32_t msPerFrame = 70;

    TourMenus() {
        menuClockMs() = 0;
        setTickSource(&menuTicks);
        resetClock();
        manager = new WWindowManager(this, screen_.style());
        display_ = RefPtr<MemoryDisplay>(new MemoryDisplay(tourScreenSize().width, tourScreenSize().height));
        manager->openDisplay(display_.get());
        menuManager = new WMenuManager(manager);
    }
    ~TourMenus() override {
        delete manager;
        resetMenuState();
        setTickSource(nullptr);
    }

    void processEvents() override {
        menuClockMs() += msPerFrame;
        if (++frames_ > maxFrames) quit();
        manager->deleteWindows();
    }
    void process() override { manager->tick(); }
    void render() override { manager->refresh(); }
    bool init() override { return true; }
    void uninit() override {}

    // The whole screen drawn once.
    void drawOnce() {
        manager->invalidate();
        manager->refresh();
        if (afterTourDraw()) afterTourDraw()(*manager, display_->screenImage());
        frames_ = 0;
        quitFlag_ = 0;
    }

    WWindowManager* manager = nullptr;

private:
    // Holds the set's style (and its fonts) for the manager.
    TourScreen screen_;
    RefPtr<MemoryDisplay> display_;
    int32_t frames_ = 0;
};

inline std::vector<Step> menuSteps() {
    return {
        {"title screen: intro (movie/intro.bik), picture, footer and buttons",
         [] {
             // The footer's texts as the program sets them at start-up.
             const String title0 = appTitle, notice0 = appNotice, version0 = appVersion;
             appTitle = language.guiText.Find(String("title"));
             appNotice = language.guiText.Find(String("copyright"));
             appVersion = "v1.0";
             if (appTitle.isEmpty() || appNotice.isEmpty())
                 Log::reportTo(warningLog, "data tour", 0, "%s", "the title screen's footer has no texts");
             {
                 TourMenus tour;
                 if (auto* title = dynamic_cast<WDemoMain*>(menuManager->screen())) {
                     title->playIntro(nullptr);
                     tour.drawOnce();
                 }
             }
             appTitle = title0;
             appNotice = notice0;
             appVersion = version0;
         }},
        {"tutorial menu",
         [] {
             introPlayed = 1;
             TourMenus tour;
             new WTutMain(menuManager);
             tour.drawOnce();
         }},
        {"lose, win and exit pictures",
         [] {
             introPlayed = 1;
             TourMenus tour;
             for (const char* picture : {"gui/back/losescreen.jpg", "gui/back/winscreen.jpg", exitPicture}) {
                 new WEndScreen(menuManager, String(picture), true, false);
                 tour.drawOnce();
             }
         }},
        {"options window: its game, display and sound pages (gui/back/options_*, optionstab, radio, volume)",
         [] {
             introPlayed = 1;
             TourMenus tour;
             // The tour's display is a window: stored as such, the page
             // finds the mode in use without a warning.
             const DisplayOptions stored = options.display;
             options.display.bpp = 0;
             auto* window = new WOptionsWindow(menuManager);
             for (int32_t i = 0; i < 3; ++i) {
                 WTab* tab = window->tab(i);
                 if (auto* group = dynamic_cast<WTabGroup*>(tab->parent())) group->select(tab);
                 window->showPage(nullptr);
                 tour.drawOnce();
             }
             options.display = stored;
         }},
        {"movie window (movie/intro.bik), stopped after its first frames",
         [] {
             introPlayed = 1;
             TourMenus tour;
             auto* movie = new WMovieWindow(menuManager, Rect{0, 0, 800, 600});
             movie->setMovies({String(WDemoMain::introMovie)});
             tour.drawOnce();
             for (int i = 0; i < 3; ++i) tour.process();
             movie->stop();
             tour.process();
         }},
        {"single-player menu (gui/back/title_screen.jpg and its six buttons)",
         [] {
             introPlayed = 1;
             TourMenus tour;
             new WSingleMain(menuManager);
             tour.drawOnce();
         }},
        {"character selection from the standard campaign (campaigns/demo2.cam): the start characters of "
         "entities/start/ with their stories and portraits (gui/back/sel_char)",
         [] {
             introPlayed = 1;
             World* old = theWorld;
             theWorld = new World();
             theWorld->clear();
             {
                 TourMenus tour;
                 (new WSingleMain(menuManager))->onNewCampaign(nullptr);
                 if (auto* selection = dynamic_cast<WCharacterSelection*>(menuManager->screen())) {
                     tour.drawOnce();
                     for (size_t i = 1; i < selection->characters().size(); ++i) {
                         selection->onNext(nullptr);
                         tour.drawOnce();
                     }
                 }
             }
             campaign.reset();
             // The screen made the World anew.
             World* made = theWorld;
             world_test::quietTeardown(*made);
             delete made;
             theWorld = old;
         }},
        {"squad set-up",
         [] {
             introPlayed = 1;
             TourMenus tour;
             auto* client = new Client(menuManager);
             new WSquadSetup(client, nullptr);
             tour.drawOnce();
         }},
    };
}

}  // namespace data_tour
