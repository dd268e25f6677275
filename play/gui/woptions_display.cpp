// The display page of the options window: the full-screen modes, the
// anti-aliasing of tiles and sprites, and the cursor mode.
#include "model/text/language.h"
#include "play/gui/wgame_main.h"
#include "play/gui/woptions_menu.h"
#include "morvane/core/log.h"
#include "morvane/display/display.h"
#include "morvane/image/image.h"
#include "morvane/window/window_manager.h"
#include "play/app/std_app.h"

namespace {

String displayPageText(const char* key) { return language.guiText.Find(String(key)); }
String displayPageHelp(const char* key) { return language.helpText.Find(String(key)); }

// The page's own manager comes first; without one the running application's is used. The result is
// null when there is neither, which the callers take as no modes to offer and no row to select.
Display* displayPageDisplay(const WWindow& w) {
    if (WWindowManager* m = w.manager()) return m->display();
    StandardApplication* app = StandardApplication::running;
    return app && app->windowManager ? app->windowManager->display() : nullptr;
}

// The root window shows the map with the new flags at once.
void redrawGameRoot() {
    if (WGameMain* root = WGameMain::current()) root->invalidate();
}

}  // namespace

// Builds the controls from the current options, then fills the list with one row per offered mode.
// The rows carry no mode of their own: applyMode takes the selected index into a fresh
// offeredModes(), so rows and modes must keep the same order.
WDisplayOptions::WDisplayOptions(WOptionsWindow* window)
    : WPicture(window, WOptionsWindow::pageOrigin, String(background)) {
    auto* title = new WOptionTitle(this, Rect{60, 10, 445, 30}, displayPageText("optionsDisplay_mode"), 0);
    title->tooltip = displayPageHelp("optionsDisplayHelp_mode");
    modeList_ = new WListBox(this, Rect{55, 68, 400, 177});
    modeList_->tooltip = displayPageHelp("optionsDisplayHelp_mode");
    // The boxes start from the flags, and their callbacks flip the flag without reading the box,
    // so the two must agree from the start.
    tiles_ = new WZEMCheckBox(this, Point{60, 270}, makeCallback(this, &WDisplayOptions::onTiles),
                              displayPageText("optionsDisplay_antiAliasedTiles"), options.render.aaTiles != 0);
    tiles_->tooltip = displayPageHelp("optionsDisplayHelp_antiAliasedTiles");
    sprites_ = new WZEMCheckBox(this, Point{60, 300}, makeCallback(this, &WDisplayOptions::onSprites),
                                displayPageText("optionsDisplay_antiAliasedSprites"), options.render.aaSprites != 0);
    sprites_->tooltip = displayPageHelp("optionsDisplayHelp_antiAliasedSprites");
    // Value 0 stands for the software cursor and 1 for the hardware one; a mode string other than
    // "software" shows as hardware.
    cursorMode_ = new WRadioButton(
        this, Point{210, 270}, displayPageText("optionsDisplay_cursorMode"),
        displayPageHelp("optionsDisplayHelp_cursorMode"), options.display.cursorMode == "software" ? 0 : 1,
        {displayPageText("optionsDisplay_cursorMode_software"), displayPageText("optionsDisplay_cursorMode_hardware")},
        {displayPageHelp("optionsDisplayHelp_cursorMode_software"),
         displayPageHelp("optionsDisplayHelp_cursorMode_hardware")},
        makeCallback(this, &WDisplayOptions::onCursorMode));
    defaults_ = new WZEMButton(this, Point{10, 440}, makeCallback(this, &WDisplayOptions::onDefaults),
                               displayPageText("optionsMenu_default"), WZEMButton::medium);
    defaults_->tooltip = displayPageHelp("optionsDisplayHelp_default");

    std::vector<WListItem*> rows;
    for (const DisplayMode* mode : offeredModes())
        rows.push_back(new WStdItem(Size{0, rowHeight}, nullptr, mode->name,
                                    makeCallback(this, &WDisplayOptions::applyMode), Callback()));
    modeList_->setItems(rows);
    selectCurrentMode();
}

WDisplayOptions::~WDisplayOptions() = default;

// For example 1024x768 at 16 or 32 bits passes, while 1024x768 at 24 bits and 1280x1024 at 32 bits
// do not.
bool WDisplayOptions::isOfferedMode(const DisplayMode& mode) {
    if (mode.isWindowed()) return false;
    const bool size = (mode.width == 800 && mode.height == 600) || (mode.width == 1024 && mode.height == 768);
    return size && (mode.bpp == 16 || mode.bpp == 32);
}

// Keeps the order in which the display gives its modes. The pointers come from the display, so the
// list is fetched again for each use instead of being stored.
std::vector<const DisplayMode*> WDisplayOptions::offeredModes() const {
    std::vector<const DisplayMode*> offered;
    Display* display = displayPageDisplay(*this);
    if (!display) return offered;
    std::vector<const DisplayMode*> all;
    display->getModes(all);
    for (const DisplayMode* m : all)
        if (m && isOfferedMode(*m)) offered.push_back(m);
    return offered;
}

void WDisplayOptions::applyMode(Event*) {
    const int32_t row = modeList_->selectedIndex();
    if (row < 0) return;
    const std::vector<const DisplayMode*> offered = offeredModes();
    // The list has just been fetched anew and may be shorter than when the rows were made; an
    // index past its end is dropped.
    if (size_t(row) >= offered.size()) return;
    // Copied: a mode change may rebuild the display's list.
    const DisplayMode mode = *offered[size_t(row)];
    StandardApplication* app = StandardApplication::running;
    if (!app) return;
    DisplayOptions& d = options.display;
    if (app->setDisplayMode(mode.width, mode.height, mode.bpp)) {
        d.width = mode.width;
        d.height = mode.height;
        d.bpp = mode.bpp;
    } else {
        // The options are written only after a mode was set, so here they still hold the earlier
        // one and serve to go back to it.
        app->setDisplayMode(d.width, d.height, d.bpp);
    }
    // Runs after a failure as well, so that the highlighted row returns to the mode in use.
    selectCurrentMode();
}

// The screen image decides and the options are only the fallback. With options of 1024x768x32 and
// a full-screen image of 800x600 at 32 bits, the search looks for 800x600x32; the options
// themselves stay as they are.
void WDisplayOptions::selectCurrentMode() {
    Display* display = displayPageDisplay(*this);
    if (!display) return;
    int32_t width = options.display.width, height = options.display.height, bpp = options.display.bpp;
    if (Image* screen = display->screenImage()) {
        if (width != screen->width()) {
            width = screen->width();
            MV_WARNING("back buffer width inconsistent with display options");
        }
        if (height != screen->height()) {
            height = screen->height();
            MV_WARNING("back buffer height inconsistent with display options");
        }
        if (display->isFullscreen()) {
            if (bpp != screen->format().bitsPerPixel) {
                bpp = screen->format().bitsPerPixel;
                MV_WARNING("back buffer bpp inconsistent with display options");
            }
        } else if (bpp != 0) {
            // Depth 0 stands for a window. Offered modes have 16 or 32 bits, so the search below
            // then finds no row.
            bpp = 0;
            MV_WARNING("back buffer bpp inconsistent with display options");
        }
    }
    const std::vector<const DisplayMode*> offered = offeredModes();
    int32_t row = -1;
    for (size_t i = 0; i < offered.size(); ++i) {
        const DisplayMode& m = *offered[i];
        if (m.width == width && m.height == height && m.bpp == bpp) {
            row = int32_t(i);
            break;
        }
    }
    // A mode in use that the list does not offer (a window) selects no row:
    // the first row would claim a full-screen mode that is not in use.
    if (row < 0) {
        modeList_->clearSelection(true);
        modeList_->invalidate();
    } else
        modeList_->selectIndex(row, true);
}

void WDisplayOptions::onTiles(Event*) {
    // While onDefaults sets the boxes, the flags already hold their final values; a toggle from a
    // box would turn them round again.
    if (showingDefaults_) return;
    toggleFlag(options.render.aaTiles);
    redrawGameRoot();
}

void WDisplayOptions::onSprites(Event*) {
    if (showingDefaults_) return;
    toggleFlag(options.render.aaSprites);
    redrawGameRoot();
}

void WDisplayOptions::onCursorMode(Event*) {
    options.display.cursorMode = cursorMode_->value() == 0 ? "software" : "hardware";
    if (WWindowManager* m = manager()) m->setCursorMode(options.display.cursorMode);
}

// The options are reset and applied first, so that selectCurrentMode compares them with the screen
// as it is afterwards; the controls then follow the reset values.
void WDisplayOptions::onDefaults(Event*) {
    options.render.setDefaults();
    options.display.setDefaults();
    options.display.apply();
    selectCurrentMode();
    showingDefaults_ = true;
    tiles_->setChecked(options.render.aaTiles != 0, false);
    sprites_->setChecked(options.render.aaSprites != 0, false);
    showingDefaults_ = false;
    // WRadioButton::setValue posts no callback, so this needs no guard as the boxes do.
    cursorMode_->setValue(options.display.cursorMode == "software" ? 0 : 1);
    redrawGameRoot();
}
