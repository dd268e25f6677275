// The in-game menu and the file window.
#include "game/gui/wgame_menu.h"

// Placed at the parent's top-left corner.
WGameMenu::WGameMenu(WWindow* parent) : WPicture(parent, Point{0, 0}, String(imageName)) {}
WGameMenu::~WGameMenu() = default;
void WGameMenu::onKeyHelp(Event*) {}
void WGameMenu::onSave(Event*) {}
void WGameMenu::onLoad(Event*) {}
void WGameMenu::onOptions(Event*) {}
void WGameMenu::onExit(Event*) {}
void WGameMenu::onDoneButton(Event*) {}

// The size is fixed at 800 by 600, whatever the parent's size, and the mode is stored as 1 or 0.
WFileWindow::WFileWindow(WWindow* parent, bool saveMode)
    : WWindow(parent, Rect{0, 0, 800, 600}), saveMode_(saveMode ? 1 : 0) {}
WFileWindow::~WFileWindow() = default;
void WFileWindow::draw(DrawContext&) {}
void WFileWindow::onDone(Event*) {}
