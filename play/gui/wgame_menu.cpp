// The in-game menu and the file window.
#include "play/gui/wgame_menu.h"

#include "play/app/menu_link.h"
#include "play/gui/developer_keys.h"
#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "play/gui/wgame_main.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"

namespace {

// The questions stand 64 pixels above the centre.
const Point menuQuestionOffset{0, -64};

}  // namespace

// ---------------------------------------------------------------- WGameMenu

WGameMenu::WGameMenu(WWindow* parent) : WPicture(parent, Point{0, 0}, String(imageName)) {
    // Local pauses only where one player alone plays.
    if (theWorld && !theWorld->isMultiplayer()) {
        worldPause_.take(*theWorld);
    }
    struct Entry {
        const char* label;
        void (WGameMenu::*action)(Event*);
    };
    static constexpr Entry entries[6] = {
        {"Keys Help", &WGameMenu::onKeyHelp}, {"Save Game", &WGameMenu::onSave},
        {"Load Game", &WGameMenu::onLoad},    {"Options", &WGameMenu::onOptions},
        {"Exit Game", &WGameMenu::onExit},    {"Done", &WGameMenu::onDoneButton},
    };
    const int32_t x = (width() - buttonWidth) / 2;
    for (int32_t i = 0; i < 6; ++i)
        buttons_[i] = new WZEMButton(this, Point{x, 80 + 50 * i}, makeCallback(this, entries[i].action),
                                     String(entries[i].label), WZEMButton::big);
    Style* s = style();
    title_ = new WText(this, Rect{83, 20, 232, 38}, language.guiText.Find(String("mainMenu_menu")),
                       s ? s->largeFont : nullptr, 2);
}

WGameMenu::~WGameMenu() {
    if (WGameMain::gameMenu() == this) WGameMain::gameMenu() = nullptr;
    worldPause_.release();
}

void WGameMenu::onKeyHelp(Event*) {
    if (WGameMain* root = WGameMain::current()) root->showKeyHelp();
}

void WGameMenu::onSave(Event*) {
    if (WGameMain* root = WGameMain::current()) root->quickSave();
}

// Only ok (a click, or Enter) loads: a load throws the running game away
// for the quick save. Where the load is refused the question is not asked.
void WGameMenu::onLoad(Event*) {
    if (WGameMain::quickSavesRefused()) {
        if (WGameMain* root = WGameMain::current()) root->quickLoad();
        return;
    }
    const int32_t answer =
        showMessageBox(parent(), language.guiText.Find(String("menu_load")), closeOk | closeCancel, menuQuestionOffset);
    if (answer != closeOk) return;
    // A load that cannot start leaves the menu for the game, where its
    // message shows.
    WGameMain* root = WGameMain::current();
    if (root && !root->quickLoad()) root->setMode(WGameMain::noDialog);
}

void WGameMenu::onOptions(Event*) {
    if (WGameMain* root = WGameMain::current()) root->setMode(WGameMain::optionsMode);
}

void WGameMenu::onExit(Event*) {
    // The question names where the answer leads: a multiplayer game goes
    // back to the Multiplayer screen.
    const WGameMain* root = WGameMain::current();
    const bool multiplayer = root && root->client() && root->client()->isMultiplayerStart();
    const String question(multiplayer ? "menu_quitMultiplayer" : "menu_quit");
    const int32_t answer =
        showMessageBox(parent(), language.guiText.Find(question), closeYes | closeNo, menuQuestionOffset);
    if (answer != closeYes) return;
    // Trigger edits not saved would go with the game.
    if (!askAboutEditorEdits(parent())) return;
    if (menuManager) returnToMainMenu();
}

void WGameMenu::onDoneButton(Event*) {
    if (WGameMain* root = WGameMain::current()) root->setMode(WGameMain::noDialog);
}

// ---------------------------------------------------------------- WFileWindow

WFileWindow::WFileWindow(WWindow* parent, bool saveMode)
    : WWindow(parent, Rect{0, 0, 800, 600}), saveMode_(saveMode ? 1 : 0) {
    new WButton(this, Rect{510, 470, 600, 490}, makeCallback(this, &WFileWindow::onDone), String("Done"));
    new WButton(this, Rect{610, 470, 700, 490}, makeCallback(static_cast<WWindow*>(this), &WWindow::closeWithCancel),
                String("Cancel"));
}

WFileWindow::~WFileWindow() = default;

void WFileWindow::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    s->fillRect(dc, Rect{0, 0, width(), height()}, s->panelFace, true);
    s->drawText(dc, s->normalFont, Vec3{1.0f, 1.0f, 1.0f}, Rect{0, 0, 200, 50},
                String(saveMode_ ? "Save Game" : "Load Game"), 2, false);
}

void WFileWindow::onDone(Event*) {
    if (!saveMode_) {
        close(closeCancel);
        return;
    }
    if (messageBox(this, String("Caution"), String("Save game already exists, overwrite?"), closeYes | closeNo) !=
        closeYes)
        return;
    // The description asked for is not kept.
    (void)inputBox(this, String("Description"), String("old name"));
    close(closeCancel);
}
