#pragma once
// The in-game menu (the root window's mode 2): key help, save, load,
// options, leaving the game and Done. WFileWindow is a save and load window
// of the same module that nothing opens.
#include <cstdint>

#include "model/world/world_pause.h"
#include "morvane/gui/wpicture.h"

class WZEMButton;
class WText;
class World;

class WGameMenu : public WPicture {
public:
    static constexpr const char* imageName = "gui/back/menu";
    static constexpr int32_t buttonWidth = 240;

    // Pauses the World unless it is a game of several human players.
    explicit WGameMenu(WWindow* parent);
    // Ends the pause it took.
    ~WGameMenu() override;

    void onKeyHelp(Event* event = nullptr);
    void onSave(Event* event = nullptr);
    // Asks "menu_load" (ok and cancel); loads the quick save on ok alone.
    void onLoad(Event* event = nullptr);
    void onOptions(Event* event = nullptr);
    // Asks "menu_quit" (yes and no; "menu_quitMultiplayer" in a multiplayer
    // game); on yes the main menu replaces the game.
    void onExit(Event* event = nullptr);
    void onDoneButton(Event* event = nullptr);

    // In button order: key help, save, load, options, exit, done.
    WZEMButton* button(int32_t i) const { return buttons_[i]; }
    WText* title() const { return title_; }

private:
    WZEMButton* buttons_[6] = {};
    WText* title_ = nullptr;
    WorldPause worldPause_;
};

class WFileWindow : public WWindow {
public:
    WFileWindow(WWindow* parent, bool saveMode);
    ~WFileWindow() override;

    void draw(DrawContext& dc) override;
    void onDone(Event* event = nullptr);

    bool saveMode() const { return saveMode_ != 0; }

private:
    uint8_t saveMode_ = 0;
};
