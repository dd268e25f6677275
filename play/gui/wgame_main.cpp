// The window of play: construction, parent resize, the dialog modes and
// their layout, and the tick.
#include "play/gui/wgame_main.h"

#include "play/gui/developer_keys.h"
#include "morvane/core/log.h"
#include "model/text/language.h"

#include "play/widgets/wmisc_gui.h"
#include "play/gui/wabiliton.h"
#include "model/entity/actor/actor.h"
#include "play/gui/wend_combat.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_menu.h"
#include "play/gui/wspeech.h"
#include "play/gui/wstack_input.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wloot.h"
#include "play/gui/wsquad_equip.h"
#include "play/gui/wiibase.h"
#include "play/gui/winventory.h"
#include "play/gui/woptions_menu.h"
#include "play/gui/wtext_box.h"
#include "play/gui/wvizpad.h"
#include "model/net/client.h"
#include "model/text/language.h"
#include "model/world/world.h"
#include "morvane/display/display.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/render/render.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/window/window_manager.h"
#include "model/script/interface_events.h"
#include "play/gui/wcharacter.h"

uint8_t& itemDragFlag() {
    static uint8_t flag = 0;
    return flag;
}

WGameMain*& WGameMain::current() {
    static WGameMain* window = nullptr;
    return window;
}

WWindow*& WGameMain::gameMenu() {
    static WWindow* menu = nullptr;
    return menu;
}

uint8_t& WGameMain::quickSaveRunning() {
    static uint8_t running = 0;
    return running;
}

void WGameMain::resetProcessState() {
    current() = nullptr;
    gameMenu() = nullptr;
    quickSaveRunning() = 0;
    itemDragFlag() = 0;
    WTutor::current() = nullptr;
    countAsker() = &WMoveStackInput::open;
    WGameWorld::floatingTexts() = false;
    WSquadEquip::rememberedCategory() = WInventory::allCategories;
    WGameBar::carriedLog().clear();
}

// Until the Client's start sequence sets its start flags, every game
// starts as a new mission.
bool WGameMain::loadedFromSave() { return Client::loadingSave() && Client::saveFile(); }

namespace {

Rect parentArea(WWindow* parent) { return parent ? Rect{0, 0, parent->width(), parent->height()} : Rect{}; }

// The pointer in the window's coordinates.
Point mouseIn(WWindow& w) {
    if (!w.manager()) return w.mousePosition();
    const Point m = w.manager()->mousePosition(), at = w.getScreenPosition();
    return Point{m.x - at.x, m.y - at.y};
}

}  // namespace

namespace {

// Edits made through the editor's windows are no commands: a recording could
// not replay them, so it ends at the first one.
void endRecordingForEdit(World* world) {
    WGameMain* game = WGameMain::current();
    if (!game || !game->client() || world != theWorld) return;
    if (game->client()->recording.ended) return;
    // Before the edit reaches an entity: its last frame is the game the
    // replay can play.
    game->client()->endRecording();
    MV_WARNING("replay recording ends: the mission was edited");
}

}  // namespace

WGameMain::WGameMain(WWindow* parent, Client* client)
    : Client::ClientWindow(parent, parentArea(parent)), client_(client) {
    onEditorEdits(&endRecordingForEdit);
    // 1. Over the parent's whole area, centred in it (the client window's
    // own placement).
    const int32_t w = width(), h = height();
    // 2. The lockout has no target: only its interval is read.
    movieTimer_.callback = makeCallback(this, &WGameMain::playPendingMovies);
    // 3.
    current() = this;
    if (theWorld) theWorld->handler = this;
    ScriptWindow::current = &scriptSide_;
    // 4 to 8.
    mapView_ = new WGameWorld(this, client, Rect{0, 0, w, h - barHeight});
    gameBar_ = new WGameBar(this, client, Rect{0, h - barHeight, w, h}, mapView_);
    takeFocus();
    messageDisplay_ = new WMessageDisplay(mapView_, Rect{0, 0, w, 0});
    messageDisplay_->hide();
    fpsBox_ = new WFPSBox(this);
    fpsBox_->moveTo(Point{0, h - fpsBox_->height()});
    fpsBox_->hide();
    endCombat_ = new WEndCombat(mapView_, client);
    dialogs_ = Dialogs{};
    mode_ = 0;
    // 9. A saved game keeps its camera.
    const bool loaded = loadedFromSave();
    if (Player* player = mapView_->getPlayer(); player && !loaded) mapView_->setCamera(player->startPosition);
    // 10, 11.
    for (int32_t i = 0; i < conditionIconCount + extraIconCount; ++i) {
        auto* icon = new WEffectButton(this, Rect{-100, -100, -100, -100},
                                       makeCallback(this, &WGameMain::onStatusIconClick));
        const bool extra = i >= conditionIconCount;
        icon->setCaptionColor(extra ? extraColour : conditionColour);
        icon->hide();
        (extra ? extraIcons_ : statusIcons_).push_back(icon);
    }
    onParentResized(Size{w, h});
    // 12. The wrist computer opens with the briefings of a new mission.
    if (!loaded && theWorld && !theWorld->speechLists.empty()) {
        WVizpad::setMissionStartState();
        setMode(vizpadMode);
    } else {
        WVizpad::setNormalState();
    }
    reportMode();
    // The quick save a quick load queued is this game: said in its log,
    // once (after the carried log the bar has said it).
    if (loaded && client_ && client_->missionFile == String(quickSaveFile) && !gameBar_->tookCarriedLog())
        logMessage(language.guiText.Find(String(quickLoadDoneText)), 0, 0);
    // 13.
    startOneShot(lockout_, quickSaveLockoutMs);
}

void WGameMain::startOneShot(PeriodicTimer& timer, int32_t intervalMs) {
    timer.start(intervalMs);
    timer.active = 0;
}

WGameMain::~WGameMain() {
    if (current() == this) current() = nullptr;
    if (theWorld && theWorld->handler == static_cast<WorldHandler*>(this)) theWorld->handler = nullptr;
    if (ScriptWindow::current == &scriptSide_) ScriptWindow::current = nullptr;
    endModePause();
    lockout_.stop();
    movieTimer_.stop();
}

namespace {

// The sign that a guest's game waits for its host: the pause's picture and
// look, over the top of the map, taking no input (the menu stays the way out).
class WHostWait : public WPicture {
public:
    explicit WHostWait(WWindow* parent) : WPicture(parent, Point{0, 0}, String(WPauseWin::imageName)) {
        const int32_t w = width(), h = height();
        new WZEMLargeText(this, Rect{0, 11, w, 48}, language.guiText.Find(String("hostWaitTitle")), 2);
        new WZEMText(this, Rect{0, 48, w, h - 10}, language.guiText.Find(String("hostWaitHint")), 2);
        inputFlags |= mouseTransparent;
        moveTo(Point{(parent->width() - w) / 2, 40});
    }
};

}  // namespace

void WGameMain::closeWhenRead(int32_t code) {
    if (pendingClose_ != 0) return;
    if (!hasOpenNotices()) {
        close(code);
        return;
    }
    pendingClose_ = code;
    if (client_) client_->holdEndedGame();
}

bool WGameMain::hasOpenNotices() const {
    for (WWindow* c = firstChild(); c; c = c->nextSibling())
        if (dynamic_cast<WZEMMessageBox*>(c) && !(c->stateFlags() & queuedForDeletion)) return true;
    return false;
}

void WGameMain::showHostWait() {
    // A client without a server of its own is a guest: its batches come
    // from the host (a replay's come all at once, and end). The client goes
    // with its World: without one there is nobody to wait for.
    const bool waiting = client_ && theWorld && !client_->server() && !client_->replayPlayback &&
                         client_->batchWaitMs() >= hostWaitNoticeMs;
    if (waiting == (hostWait_ != nullptr)) return;
    if (waiting) {
        hostWait_ = new WHostWait(this);
        MV_WARNING("The host does not answer: the game waits");
    } else {
        hostWait_->close(closeCancel);
        hostWait_ = nullptr;
    }
}

void WGameMain::ScriptSide::setSpeechText(const String& text) {
    if (auto* speech = dynamic_cast<WSpeech*>(root_.dialogs_.speech)) speech->setText(text);
}

uint32_t WGameMain::ScriptSide::localPlayerId() const { return root_.client_ ? root_.client_->playerId : 0; }

void WGameMain::ScriptSide::setCamera(const Vec3& point) {
    if (root_.mapView_) root_.mapView_->setCamera(point);
}

// ---------------------------------------------------------------- layout

void WGameMain::onParentResized(const Size& size) {
    if (mapView_) mapView_->stopKeyScroll();
    resize(size);
    const int32_t w = width(), h = height();
    if (gameBar_) gameBar_->setRect(Rect{0, h - barHeight, w, h});
    if (fpsBox_) fpsBox_->moveTo(Point{0, h - fpsBox_->height()});
    if (messageDisplay_) messageDisplay_->setRect(Rect{0, 0, w, messageDisplayHeight});
    layoutDialogs(mode_);
    layoutStatusIcons();
}

void WGameMain::layoutDialogs(int32_t mode) {
    WWindow* main = nullptr;
    WWindow* side = nullptr;
    switch (mode) {
        case inventoryMode: main = dialogs_.equipment; break;
        case lootMode: main = dialogs_.equipment, side = dialogs_.loot; break;
        case stealMode: main = dialogs_.equipment, side = dialogs_.steal; break;
        case speechMode: main = dialogs_.speech; break;
        case menuMode: main = gameMenu(); break;
        case characterMode: main = dialogs_.character; break;
        case vizpadMode: main = dialogs_.vizpad; break;
        case skillMode: main = dialogs_.skills; break;
        case optionsMode: main = dialogs_.options; break;
        case pauseMode: main = dialogs_.pause; break;
        default: break;
    }
    const int32_t w = width();
    const int32_t freeHeight = height() - (gameBar_ ? gameBar_->height() : barHeight);
    int32_t boxWidth = main ? main->width() : 0;
    const int32_t boxHeight = main ? main->height() : 0;
    if (side) boxWidth += side->width();
    int32_t x0 = (w - boxWidth) / 2, y0 = (freeHeight - boxHeight) / 2;
    if (mode == skillMode) x0 += 300;
    if (mode == inventoryMode) x0 -= 200;
    if (mode == optionsMode) y0 += 64;
    // The speech box lies over the game bar, its top at the bar's top.
    if (mode == speechMode) y0 = gameBar_ ? gameBar_->rect().top : freeHeight;
    const Rect box{x0, y0, x0 + boxWidth, y0 + boxHeight};
    if (main && !side) main->setRect(box);
    if (main && side) {
        const int32_t half = boxWidth / 2;
        main->setRect(Rect{x0, y0, x0 + half, box.bottom});
        side->setRect(Rect{x0 + half, y0, x0 + 2 * half, box.bottom});
    }
    if (!mapView_) return;
    if (box.left <= 0 && box.top <= 0 && box.right >= w && box.bottom >= freeHeight) {
        mapView_->hide();
    } else {
        mapView_->show();
        mapView_->setRect(Rect{0, 0, w, freeHeight});
    }
}

// ---------------------------------------------------------------- modes

bool WGameMain::allowsMapScroll() const {
    switch (mode_) {
        case noDialog: case inventoryMode: case menuMode: case skillMode: case pauseMode: return true;
        default: return false;
    }
}

void WGameMain::setMode(int32_t mode, EntityHandle party) {
    if (mode < noDialog || mode > pauseMode) return;
    // A pause that pauses nothing would tell the player a lie: with more
    // than one human player the World runs on.
    if (mode == pauseMode && theWorld && theWorld->isMultiplayer()) return;
    // 1. Close order: equipment, loot, steal, menu, options, skills,
    // character, wrist computer, speech, pause.
    WWindow** open[] = {&dialogs_.equipment, &dialogs_.loot,  &dialogs_.steal,     &gameMenu(),
                        &dialogs_.options,   &dialogs_.skills, &dialogs_.character, &dialogs_.vizpad,
                        &dialogs_.speech};
    for (WWindow** d : open) {
        if (WWindow* window = *d) {
            *d = nullptr;
            window->close(closeCancel);
        }
    }
    if (WPauseWin* pause = dialogs_.pause) {
        dialogs_.pause = nullptr;
        pause->close(closeCancel);
    }
    // 2.
    if (mode_ == pauseMode) endModePause();
    // 3, 4.
    mode_ = mode;
    party_ = EntityHandle();
    const EntityHandle actor = mapView_ ? mapView_->getCurrentActor() : EntityHandle();
    // 5.
    switch (mode) {
        case menuMode: gameMenu() = new WGameMenu(this); break;
        case speechMode: dialogs_.speech = new WSpeech(this); break;
        case optionsMode: dialogs_.options = new WOptionsWindow(this); break;
        case skillMode: dialogs_.skills = new WAbiliton(this); break;
        case characterMode:
            // The review of the first selected living member.
            if (actor.isNull()) mode_ = noDialog;
            else dialogs_.character = new WCharacter(this, actor, WCharacter::ModeInPlay);
            break;
        case vizpadMode: dialogs_.vizpad = new WVizpad(this); break;
        case inventoryMode: case lootMode: case stealMode: {
            if (actor.isNull()) {
                mode_ = noDialog;
                break;
            }
            dialogs_.equipment = new WSquadEquip(this, client_, mapView_);
            if (mode == lootMode) {
                auto* loot = new WLoot(this, client_, mapView_);
                loot->container = party;
                dialogs_.loot = loot;
                party_ = party;
            } else if (mode == stealMode) {
                auto* steal = new WSteal(this, client_, mapView_);
                steal->victim = party;
                dialogs_.steal = steal;
                party_ = party;
            }
            break;
        }
        case pauseMode:
            dialogs_.pause = new WPauseWin(this);
            if (theWorld) {
                worldPause_.take(*theWorld);
            }
            break;
        default: break;
    }
    // 6.
    layoutDialogs(mode_);
    reportMode();
}

void WGameMain::toggleMode(int32_t mode) { setMode(mode == mode_ ? int32_t(noDialog) : mode); }

void WGameMain::requestInventory(EntityHandle actor) {
    if (!mapView_ || actor.isNull() || !(actor == mapView_->getCurrentActor()) || !theWorld) return;
    EntityHandle used;
    if (auto* a = dynamic_cast<Actor*>(theWorld->entityFromHandle(actor))) {
        used = a->useTarget;
        if (theWorld->entityFromHandle(used) == theWorld->nullEntity) used.clear();
    }
    if (used.isNull()) {
        toggleMode(inventoryMode);
    } else if (mode_ == lootMode) {
        setMode(noDialog);
    } else {
        setMode(lootMode, used);
    }
}

void WGameMain::endModePause() {
    worldPause_.release();
}

void WGameMain::reportMode() {
    // Interface state of one peer: a multiplayer script cannot wait on it.
    if (!client_ || !theWorld || theWorld->isMultiplayer()) return;
    if (mode_ == reportedMode_ && party_ == reportedParty_) return;
    reportedMode_ = mode_;
    reportedParty_ = party_;
    client_->sendInterfaceEvent(InterfaceEvent::dialogModeChanged, uint32_t(mode_), 0, party_);
}

// ---------------------------------------------------------------- tick

void WGameMain::onTick() {
    if (!ticked_) {
        ticked_ = true;
        openEditorAtStart(this);
    }
    tickPointer();
    if (dragPicture_) {
        const Point mouse = mouseIn(*this);
        dragPicture_->moveTo(Point{mouse.x + dragOffset_.x, mouse.y + dragOffset_.y});
    }
    updateStatusIcons();
    reportFinishedSounds();
    showHostWait();
    if (pendingClose_ != 0 && !hasOpenNotices()) close(pendingClose_);
}

void WGameMain::tickPointer() {
    if (!mapView_) return;
    const Point mouse = mouseIn(*this);
    if (itemDragFlag()) {
        // A drop lands on what lies under the pointer now.
        if (World* w = theWorld) {
            const Point p{mouse.x - mapView_->rect().left, mouse.y - mapView_->rect().top};
            Point off{0, 0};
            if (Render* r = w->map.render()) off = r->viewOffset();
            w->map.pickRect = Rect{p.x - off.x, p.y - off.y, p.x + 1 - off.x, p.y + 1 - off.y};
        }
        mapView_->onTick();
        return;
    }
    Display* display = manager() ? manager()->display() : nullptr;
    if (display && display->isFullscreen()) {
        mapView_->setEdgeScroll(WMapWindow::Up, mouse.y <= 0);
        mapView_->setEdgeScroll(WMapWindow::Down, mouse.y >= height() - 1);
        mapView_->setEdgeScroll(WMapWindow::Left, mouse.x <= 0);
        mapView_->setEdgeScroll(WMapWindow::Right, mouse.x >= width() - 1);
    }
    // Set only on a change: each request goes to the display and marks the
    // pointer's area dirty, so one every frame would redraw it for nothing.
    Cursor* const scroll = mapView_->scrollCursor();
    if (cursor() != scroll) setCursor(scroll);
    if (scroll) {
        mapView_->setCursor(nullptr);
    } else if (mapView_->pointerOverView()) {
        mapView_->updateCursor();
        // Back on the map from a dialog without a move across its edge: the
        // map's pointer again.
        WWindowManager* m = manager();
        Cursor* wanted = mapView_->cursor() ? mapView_->cursor() : (m ? m->defaultCursor() : nullptr);
        if (m && m->currentCursor() != wanted) requestCursor(mapView_, mapView_->cursor(), false);
    } else if (mapCursorShown_ && manager() && manager()->currentCursor() == mapCursorShown_) {
        // A modal window or a dialog came up under a still pointer: the
        // map's pointer it left on the screen gives way to the arrow.
        requestCursor(mapView_, nullptr, false);
    }
}

bool WGameMain::requestCursor(WWindow* requester, Cursor* cursor, bool onlyFromMouseChild) {
    if (mapView_ && requester == mapView_) {
        if (cursor && !mapView_->pointerOverView()) return false;
        mapCursorShown_ = cursor;
    }
    return ClientWindow::requestCursor(requester, cursor, onlyFromMouseChild);
}

void WGameMain::reportFinishedSounds() {
    const std::vector<uint32_t>& waited = interfaceEvents.waitedSounds;
    // Keys no longer waited for may be waited for again later.
    std::erase_if(reportedSounds_, [&](uint32_t k) { return std::find(waited.begin(), waited.end(), k) == waited.end(); });
    if (!client_) return;
    for (uint32_t key : waited) {
        if (std::find(reportedSounds_.begin(), reportedSounds_.end(), key) != reportedSounds_.end()) continue;
        if (soundManager.isPlaying(int32_t(key))) continue;
        reportedSounds_.push_back(key);
        client_->sendInterfaceEvent(InterfaceEvent::soundFinished, 0, key, EntityHandle());
    }
}
