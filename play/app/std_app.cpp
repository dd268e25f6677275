/*
 * Brings the game up and down through two tables of steps, and handles display mode changes and
 * screenshots while it runs. init walks the start-up table in order, each step leaving its result
 * in the application or in a global manager for later steps; the failure kind of a row decides
 * whether a failed step ends start-up. uninit walks the shutdown table, whose steps test for what
 * may not have been made. The window manager links the parts at run time: mode changes and
 * screenshots both reach the display through it.
 */
#include "play/app/std_app.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <list>
#include <set>
#include <string>

#include "model/campaign/campaign.h"
#include "play/app/menu_link.h"
#include "model/text/language.h"
#include "play/widgets/load_status.h"
#include "play/widgets/wmisc_gui.h"
#include "model/core/game_data.h"
#include "model/options/options.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/display/display.h"
#include "morvane/display/display_manager.h"
#include "morvane/event/event_manager.h"
#include "morvane/event/key_events.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_device.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format-jpeg.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image.h"
#include "morvane/render/render.h"
#include "morvane/render/render_manager.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/style/style_manager.h"
#include "morvane/time/time_manager.h"
#include "morvane/window/window_manager.h"
#include "product_strings.h"

// The constructor sets this to the newest application, and the destructor clears it only if it
// still points to the one being destroyed.
StandardApplication* StandardApplication::running = nullptr;
// Number of the start-up step to treat as failed, counted from 1; 0 matches no step. With 9, for
// instance, init skips the creation of displayManager and returns false, as that row says stop.
int32_t StandardApplication::failingStep = 0;

namespace {

using Step = StandardApplication::StartUpStep;
using OnFailure = Step::OnFailure;

// The text goes through "%s", so a percent sign in it is not read as a format. Without a debug
// stream the line is dropped.
void doneLine(const char* line) {
    if (File* out = getDebugStream()) out->printf("%s", line);
}

// A world left from before is reset through World::recreate instead of being replaced here; a new
// one is cleared before its first use.
bool createWorld(StandardApplication&) {
    if (theWorld) {
        World::recreate();
    } else {
        theWorld = new World();
        theWorld->clear();
    }
    return true;
}

bool resetCampaign(StandardApplication&) {
    campaign.reset();
    return true;
}

bool traceInit(StandardApplication&) {
    debugTrace("    StandardApplication::init()\n");
    return true;
}

bool setSearchPath(StandardApplication&) {
    fileManager.setSearchPath(String("core"));
    return true;
}

// optionsRead records that this step ran, whatever loadConfig found. Shutdown writes the options
// only when it is set, so a start that stops earlier does not overwrite the file with settings
// that were never loaded.
bool loadOptions(StandardApplication& app) {
    options.loadConfig();
    app.optionsRead = true;
    return true;
}

// The manager is a template argument, so each instance has the plain signature the step table
// needs and no wrapper has to be written per manager.
template <auto& manager>
bool create(StandardApplication&) {
    return createManager(manager);
}

// The style name comes from the options, so this must run after loadOptions. The default style is
// tried only once the manager exists, and failure of either stops start-up.
bool createStyle(StandardApplication&) {
    return createManager(styleManager) && styleManager.createDefaultStyle(options.styleName);
}

bool createCursors(StandardApplication&) {
    gameCursors.create();
    return true;
}

bool loadGameData(StandardApplication&) { return gameData.load(); }

bool fillProductStrings(StandardApplication&) {
    appTitle = language.guiText.Find(String("title"));
    appNotice = language.guiText.Find(String("copyright"));
    appVersion = zemProductVersion;
    appDate = zemBuildDate;
    return true;
}

// A null display counts as failure and stops start-up, which is why the later steps use
// app.display without testing it.
bool selectDisplay(StandardApplication& app) {
    app.display = RefPtr<Display>(displayManager.selectDevice(String()));
    return app.display.get() != nullptr;
}

// The options' mode, then 800 x 600 at 32, 16 and 0 bits; the options are
// set before each fall-back, so that they hold the mode in use.
bool setInitialMode(StandardApplication& app) {
    // A reference, so each fall-back is written into the options themselves. If 1024 x 768 at 32
    // bits fails, the options go to 800 x 600 at 32, then 16, then 0, and stay at the first that
    // works; if all fail they are left at 800 x 600 at 0.
    DisplayOptions& d = options.display;
    if (app.display->setMode(d.width, d.height, d.bpp)) return true;
    for (int32_t bpp : {32, 16, 0}) {
        d.width = 800;
        d.height = 600;
        d.bpp = bpp;
        if (app.display->setMode(d.width, d.height, d.bpp)) return true;
    }
    return false;
}

bool createRender(StandardApplication& app) {
    app.renderer = RefPtr<Render>(renderManager.createRender(app.display.get(), false));
    return app.renderer.get() != nullptr;
}

bool connectKeys(StandardApplication& app) {
    // The key press is taken and ignored; a release may be the screenshot key.
    static KeyPressEvent press(0, 0, 0, 0);
    // Both events exist only to be asked for their type id. They are static, so a later start
    // reuses them. The connections hold the application's address and are removed by disconnectAll
    // in the shutdown table.
    static KeyReleaseEvent release(0, 0, 0, 0);
    EventManager::connect(makeCallback(&app, &StandardApplication::onKeyPressIgnored), press.typeId());
    EventManager::connect(makeCallback(&app, &StandardApplication::onScreenshotKey), release.typeId());
    return true;
}

// Needs the style manager and a display whose mode is set. The application owns the new object:
// shutdown deletes it, or the destructor if shutdown never ran.
bool createWindowManager(StandardApplication& app) {
    app.windowManager = new WWindowManager(&app, styleManager.findStyle(String()));
    app.windowManager->openDisplay(app.display.get());
    app.windowManager->setCursorMode(options.display.cursorMode);
    return true;
}

// The world is made in the first step, long before there is a renderer, so its map receives the
// pointer here.
bool giveMapTheRender(StandardApplication& app) {
    if (theWorld) theWorld->map.setRender(app.renderer.get());
    return true;
}

// Reports success even without a sound device, so the game starts silent. Clearing both switches
// records that for the rest of the run. When soundSwitch is already 0, neither the manager nor the
// volumes are touched.
bool startSound(StandardApplication&) {
    if (!soundSwitch) return true;
    if (!soundManager.init()) {
        soundSwitch = 0;
        musicSwitch = 0;
        // The manager keeps the volumes without a device: the sound page
        // shows the settings, and a device found later plays at them.
        options.sound.apply();
        return true;
    }
    options.sound.apply();
    if (musicSwitch) soundManager.playRandomMusic();
    return true;
}

bool finish(StandardApplication&) { return true; }

// The order carries dependencies: the file manager comes before the options, the options before
// the style and display mode, the display before the renderer and window manager. The array size
// must follow the rows: one row too many does not compile, but one too few leaves an empty step at
// the end.
const std::array<Step, 23> steps = {{
    {createWorld, nullptr, OnFailure::none},
    {resetCampaign, nullptr, OnFailure::none},
    {traceInit, nullptr, OnFailure::none},
    {create<fileManager>, "Done: fileManager.create()\n", OnFailure::stop},
    {setSearchPath, "Done: fileManager.setSearchPath()\n", OnFailure::none},
    {loadOptions, "Done: options.loadConfig()\n", OnFailure::none},
    {create<eventManager>, "Done: eventManager.create()\n", OnFailure::stop},
    {create<timeManager>, "Done: timeManager.create()\n", OnFailure::stop},
    {create<displayManager>, "Done: displayManager.create()\n", OnFailure::stop},
    {create<imageFormatManager>, "Done: imageFormatManager.create()\n", OnFailure::stop},
    {create<renderManager>, "Done: renderManager.create()\n", OnFailure::stop},
    {createStyle, "Done: styleManager.create()\n", OnFailure::stop},
    {createCursors, "Done: gameCursors.create()\n", OnFailure::none},
    {loadGameData, "Done: gameData.create()\n", OnFailure::stop},
    {fillProductStrings, nullptr, OnFailure::none},
    {selectDisplay, "Done: displayManager.createDisplay()\n", OnFailure::stop},
    {setInitialMode, "Done: display->setMode()\n", OnFailure::fatal},
    {createRender, "Done: renderManager.createRender()\n", OnFailure::stop},
    {connectKeys, nullptr, OnFailure::none},
    {createWindowManager, "Done: new WWindowManager()\n", OnFailure::none},
    {giveMapTheRender, nullptr, OnFailure::none},
    {startSound, nullptr, OnFailure::none},
    {finish, nullptr, OnFailure::none},
}};

// Skips a manager that was not created, so shutdown also works after a start that stopped halfway,
// and a second call does nothing.
template <auto& manager>
void destroy() {
    if (!manager.isCreated()) return;
    manager.destroy();
    manager.setCreated(false);
}

using Stop = StandardApplication::ShutDownStep;

// Saving comes first, while the file manager still exists. The display is shut down early, but its
// reference is released only after the window manager and the renderer are gone.
const std::array<Stop, 11> shutDownTable = {{
    {"trace", [](StandardApplication&) { debugTrace("StandardApplication::uninit()\n"); }},
    {"save options",
     [](StandardApplication& app) {
         // A file start-up could not read stays as it is (said then).
         if (app.optionsRead && options.keepsFile && !options.saveConfig())
             MV_WARNING("zem.cfg could not be written (%s): this run's settings are not kept",
                        std::strerror(fileManager.lastSaveError() ? fileManager.lastSaveError() : EIO));
         // Cleared so that a second uninit without a new start does not save again.
         app.optionsRead = false;
     }},
    {"destroy display",
     [](StandardApplication& app) {
         if (app.display) app.display->destroy();
     }},
    {"delete window manager",
     [](StandardApplication& app) {
         delete app.windowManager;
         app.windowManager = nullptr;
     }},
    {"release render", [](StandardApplication& app) { app.renderer.reset(); }},
    {"release display", [](StandardApplication& app) { app.display.reset(); }},
    {"stop sound",
     [](StandardApplication&) {
         soundManager.pauseStream();
         soundManager.shutdown();
     }},
    {"unload game data",
     [](StandardApplication&) {
         gameData.unload();
         gameCursors.destroy();
     }},
    {"destroy managers",
     [](StandardApplication& app) {
         // The callbacks must go while the event manager still exists. The managers then follow in
         // the reverse of their creation order, with the file manager last.
         EventManager::disconnectAll(&app);
         destroy<styleManager>();
         destroy<renderManager>();
         destroy<imageFormatManager>();
         destroy<displayManager>();
         destroy<timeManager>();
         destroy<eventManager>();
         destroy<fileManager>();
     }},
    {"delete world",
     [](StandardApplication&) {
         if (!theWorld) return;
         theWorld->teardown();
         delete theWorld;
         theWorld = nullptr;
     }},
    {"reset campaign", [](StandardApplication&) { campaign.reset(); }},
}};

}  // namespace

std::span<const StandardApplication::ShutDownStep> StandardApplication::shutDownSteps() { return shutDownTable; }

std::span<const StandardApplication::StartUpStep> StandardApplication::startUpSteps() { return steps; }

// A game started under the windows shows the wait window while it loads.
StandardApplication::StandardApplication() {
    running = this;
    installLoadStatusWindow();
}

StandardApplication::~StandardApplication() {
    // Null after uninit, when this does nothing; otherwise the window manager is released here.
    delete windowManager;
    windowManager = nullptr;
    if (running == this) running = nullptr;
}

// A failed step marked none is passed over without its done line, and the next one runs. Returning
// false undoes nothing: what earlier steps made stays until uninit.
bool StandardApplication::init() {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // The comparison comes first, so a step chosen by failingStep is not run at all and leaves
        // no effects behind.
        const bool ok = failingStep != int32_t(i + 1) && step.run(*this);
        if (!ok) {
            if (step.onFailure == OnFailure::stop) return false;
            if (step.onFailure == OnFailure::fatal) {
                MV_WARNING("Failed initial mode");
                MV_FATAL("Failed mode");
                return false;
            }
            continue;
        }
        if (step.doneLine) doneLine(step.doneLine);
    }
    return true;
}

void StandardApplication::uninit() {
    for (const ShutDownStep& step : shutDownSteps()) {
        // The observer hears the name before the step runs.
        if (shutDownObserver) shutDownObserver(step.name);
        step.run(*this);
    }
}

bool StandardApplication::setDisplayMode(int32_t width, int32_t height, int32_t bpp) {
    // Refuses a call that arrives while another mode change is under way, such as one made from
    // inside setMode or resize. Every return after the guard is set must clear it, or no later
    // change would be accepted.
    if (modeGuard) return false;
    Display* d = windowManager ? windowManager->display() : nullptr;
    if (!d) return false;
    if (Image* screen = d->screenImage()) {
        // A windowed display counts as 0 bits. A request for 800 x 600 at 0 on a window of that
        // size therefore returns true at once, while the same size at 32 goes on to setMode.
        const int32_t screenBpp = d->isFullscreen() ? screen->format().bitsPerPixel : 0;
        if (screen->width() == width && screen->height() == height && screenBpp == bpp) return true;
    }
    modeGuard = true;
    if (!d->setMode(width, height, bpp)) {
        modeGuard = false;
        return false;
    }
    // The mode has changed whatever follows: the tree is laid out and drawn
    // again for the new screen.
    windowManager->dirtyList().clear();
    windowManager->previousList().clear();
    // Without a screen image the old layout size is kept, but the redraw is still requested.
    if (Image* screen = d->screenImage()) windowManager->resize(Size{screen->width(), screen->height()});
    windowManager->invalidate();
    modeGuard = false;
    return true;
}

void StandardApplication::onKeyPressIgnored(Event*) {}

void StandardApplication::onScreenshotKey(Event* event) {
    // The cast relies on connectKeys having connected this callback to the type id of
    // KeyReleaseEvent alone.
    if (static_cast<KeyReleaseEvent*>(event)->keyCode == 6) saveScreenshot();
}

// Gives the lowest free number, comparing names without regard to case: with FZEM0000.JPG and
// fzem0002.jpg listed, the result is fzem0001.jpg. Gaps are filled before the numbering grows.
String StandardApplication::freeScreenshotName(const std::vector<String>& listing, const char* extension) {
    std::set<std::string> taken;
    for (const String& entry : listing) {
        std::string name(entry.c_str(), entry.length());
        // tolower is undefined for negative values, which a plain char may hold for bytes above
        // 127, hence the cast.
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        taken.insert(name);
    }
    // No upper limit is needed, as the listing is finite; %04u is a minimum width, so 9999 is
    // followed by 10000.
    for (uint32_t n = 0;; ++n) {
        const String name = String(formatString("fzem%04u.%s", n, extension));
        std::string lower(name.c_str(), name.length());
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!taken.count(lower)) return name;
    }
}

bool StandardApplication::saveScreenshot() {
    Display* d = windowManager ? windowManager->display() : nullptr;
    Image* screen = d ? d->screenImage() : nullptr;
    if (!screen) return false;
    FolderInfo listing;
    fileManager.getFolder(String(screenshotFolder), listing);
    const String name = String(screenshotFolder) + freeScreenshotName(listing.names, "jpg");
    fileManager.makeDirectory(String(screenshotFolder));
    // The callback reports success only if the encoder wrote something and the stream has not
    // failed, so a write error found by the stream counts even when the encoder returned a size.
    const auto saved = fileManager.saveByRename(name, [&](File& file) {
        BOStream out(&file);
        const int32_t written = JpegFormat::write(screen, out, jpegQuality, nullptr);
        return written > 0 && !out.fail();
    });
    if (saved == FileManager::SaveResult::saved) return true;
    // Said where the player looks (the game's log during play), with what
    // the disk answered.
    const String text = language.guiText.Find(String("screenshotFailed")) + String(" ") +
                        saveFailureReason(fileManager.lastSaveError());
    MV_WARNING("%s (%s)", text.c_str(), name.c_str());
    if (theWorld && theWorld->handler) {
        World::message(text, 0, 1, 0);
    } else if (windowManager) {
        // No game to log it (the menus): a box of its own over them all.
        showMessageBox(windowManager, text, closeOk, Point{0, 0});
    }
    return false;
}

// Maps the error number to a text key; any number not tested here, 0 included, gives the general
// reason.
String StandardApplication::saveFailureReason(int error) {
    const char* reason = "saveFailedOther";
    if (error == ENOSPC || error == EDQUOT)
        reason = "saveFailedNoSpace";
    else if (error == EFBIG)
        reason = "saveFailedTooLarge";
    else if (error == EACCES || error == EPERM || error == EROFS)
        reason = "saveFailedNoPermission";
    return language.guiText.Find(String(reason));
}
