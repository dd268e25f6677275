// The window of play: the pause picture, the quick save and quick load,
// the movies of mission scripts and the drag picture.
#include <cerrno>
#include <memory>

#include "play/app/menu_link.h"
#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/file/file_manager.h"
#include "morvane/sound/sound_manager.h"
#include "model/script/interface_events.h"
#include "play/app/std_app.h"
#include "play/gui/wmovie_window.h"

// ---------------------------------------------------------------- WPauseWin

WPauseWin::WPauseWin(WWindow* parent) : WPicture(parent, Point{0, 0}, String(imageName)) {
    const int32_t w = width(), h = height();
    title_ = new WZEMLargeText(this, Rect{0, 11, w, 48}, language.guiText.Find(String("paused")), 2);
    hint_ = new WZEMText(this, Rect{0, 48, w, h - 10}, language.guiText.Find(String("pressAnyKey")), 2);
    takeMouseCapture();
}

WPauseWin::~WPauseWin() = default;

bool WPauseWin::onMousePress(const Point&, uint8_t, uint16_t) {
    if (WGameMain* root = WGameMain::current()) root->setMode(WGameMain::noDialog);
    return true;
}

bool WPauseWin::onMouseWheel(const Point&, float, uint16_t) {
    if (WGameMain* root = WGameMain::current()) root->setMode(WGameMain::noDialog);
    return true;
}

bool WPauseWin::onKeyPress(uint8_t key, uint8_t, uint16_t) {
    // The pause key's release reaches the root window, whose pause command
    // toggles the mode.
    if (key == pauseKey) return false;
    if (WGameMain* root = WGameMain::current()) root->setMode(WGameMain::noDialog);
    return true;
}

// ---------------------------------------------------------------- quick save and load

bool WGameMain::quickSavesRefused() { return theWorld && theWorld->isMultiplayer(); }

namespace {

// Holds the quick save's state for its whole run: whatever way the save
// ends (a failure, an exception out of the wait window's input turns), the
// process guard and the running flag are given back. Left set, no window
// tick (and so no World frame) would run again while keys still answered.
class QuickSaveScope {
public:
    explicit QuickSaveScope(uint8_t& running) : running_(running), guard_(StandardApplication::processGuard) {
        running_ = 1;
        StandardApplication::processGuard = true;
    }
    ~QuickSaveScope() {
        StandardApplication::processGuard = guard_;
        running_ = 0;
    }
    QuickSaveScope(const QuickSaveScope&) = delete;
    QuickSaveScope& operator=(const QuickSaveScope&) = delete;

private:
    uint8_t& running_;
    bool guard_;
};

}  // namespace

void WGameMain::refuseQuickSave() {
    // Said where the player looks, not silently ignored.
    logMessage(language.getErrorText(String(quickSaveRefusedKey)), 1, 0);
}

String WGameMain::quickSaveFailure(int error) {
    return language.guiText.Find(String(quickSaveFailedText)) + String(" ") +
           StandardApplication::saveFailureReason(error);
}

void WGameMain::quickSave() {
    uint8_t& running = quickSaveRunning();
    if (running || lockout_.interval != 0) return;
    if (quickSavesRefused()) {
        refuseQuickSave();
        return;
    }
    bool saved = false;
    {
        // One tick's state: the wait window's application turns dispatch
        // input and redraw, but no window tick (and so no World frame) runs
        // until the save is written.
        QuickSaveScope scope(running);
        std::unique_ptr<WZEMStatus> wait(new WZEMStatus(this));
        saved = theWorld && theWorld->save(String(quickSaveFile), wait.get(), true, client_);
        // The finished job shows its full bar: however quick the save, the
        // player sees that it happened.
        wait->setFraction(1.0f);
    }
    // A failed save (a full disk, an unwritable folder) must not pass for a
    // written one, and says what it met.
    if (!saved) logMessage(quickSaveFailure(fileManager.lastSaveError()), 1, 0);
    // A written save says so too: the wait window alone may come and go
    // unseen.
    else logMessage(language.guiText.Find(String(quickSaveDoneText)), 0, 0);
    startOneShot(lockout_, quickSaveLockoutMs);
}

bool WGameMain::quickLoad() {
    // A load during the save would close this window while quickSave is
    // still on the stack.
    if (quickSaveRunning() || lockout_.interval != 0) return false;
    if (quickSavesRefused()) {
        refuseQuickSave();
        return false;
    }
    const String name(quickSaveFile);
    // Read and checked while the game still runs: closing it first would
    // throw away everything since the last save for a file that then fails.
    const String problem = World::savedGameProblem(name);
    if (!problem.isEmpty()) {
        logMessage(problem, 1, 0);
        return false;
    }
    queuedGameFile = name;
    // The log goes on in the loaded game's window.
    if (gameBar_) WGameBar::carriedLog() = gameBar_->logLines();
    close(closeCancel);
    return true;
}

// ---------------------------------------------------------------- movies

void WGameMain::startMovieTimer(uint32_t delayMs) { startOneShot(movieTimer_, int32_t(delayMs)); }

void WGameMain::playPendingMovies(Event*) {
    movieTimer_.stop();
    // The script's wait ends when the record executes, at the same tick on
    // every peer and in a replay.
    const auto finished = [this] {
        if (client_) client_->sendInterfaceEvent(InterfaceEvent::movieFinished, 0, 0, EntityHandle());
    };
    String name = interfaceEvents.pendingMovie;
    if (name.isEmpty()) {
        finished();
        return;
    }
    // A modal movie would stop this peer's World and, on the host, every
    // peer's clock: a multiplayer game plays none.
    if (theWorld && theWorld->isMultiplayer()) {
        interfaceEvents.pendingMovie = String();
        finished();
        return;
    }
    // Released only into this World: the movie's loop may outlive it.
    WorldPause paused;
    if (theWorld) paused.take(*theWorld);
    soundManager.stopAll();
    auto* movie = new WMovieWindow(this, Rect{0, 0, width(), height()});
    movie->setMovies(std::vector<String>{name});
    interfaceEvents.pendingMovie = String();
    movie->doModal();
    soundManager.playRandomMusic();
    paused.release();
    finished();
}

// ---------------------------------------------------------------- drag picture

void WGameMain::setDragPicture(WWindow* window, const Point& offset) {
    if (dragPicture_ && dragPicture_ != window) dragPicture_->close(closeCancel);
    dragPicture_ = window;
    dragOffset_ = offset;
    if (!window) return;
    addChild(window, false);
    window->inputFlags |= 0x03;
}
