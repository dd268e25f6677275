// The Client's start sequences: from the menus to a running World and back.
// Each runs inside the front end's call and returns when play ends; errors
// are thrown with a text key for the front end to show.
#include "model/campaign/campaign.h"
#include "front/menu_state.h"
#include "play/widgets/wmisc_gui.h"
#include "model/entity/entity_registry.h"
#include "play/gui/wgame_main.h"
#include "model/net/client.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "model/world/world-file.h"
#include "play/app/std_app.h"
#include "front/wgame_setup.h"
#include "play/gui/wmovie_window.h"
#include "front/wmulti_setup.h"
#include "front/wsquad_setup.h"

namespace {



constexpr const char* demoCharacter = "entities/characters/demo/zem_leather_rex.ent";

// The display's renderer draws the World's map.
void attachRenderer() {
    if (theWorld && StandardApplication::running && StandardApplication::running->renderer)
        theWorld->map.setRender(StandardApplication::running->renderer.get());
}

// Puts back the campaign a loaded save was played in; true when it did, and
// the game is then one of its missions. A save from outside a campaign (or
// one older than saves that carry it) is a single game: the campaign of a
// game running before the load is dropped.
bool restoreSavedCampaign() {
    if (theWorld && !theWorld->savedCampaign.isEmpty()) {
        BIStream in(new StringFile(theWorld->savedCampaign), Stream::Attach::adopt);
        if (campaign.read(in) && !campaign.hasNoCoreMissions()) return true;
        MV_WARNING("The saved game's campaign does not read: it plays as a single game");
    }
    campaign.reset();
    campaign.currentMission = String();
    return false;
}

bool hasExtension(const String& file, const char* extension) {
    const std::string name(file.c_str(), file.length());
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == extension;
}

}  // namespace

int32_t Client::runModal(WWindow* window) {
    // A Client closed meanwhile opens no further screen: it would run
    // outside the window tree, where nobody sees or closes it.
    if (stateFlags() & queuedForDeletion) {
        window->close(closeCancel);
        return closeCancel;
    }
    const int32_t code = window->doModal();
    if (failed()) throw XNetwork(failure_.c_str());
    return code;
}

// The Client may be closed while a screen of a start sequence runs (a new
// menu screen replaces it, say, while an error box holds the loop): it is
// then only queued, as a window whose loop runs is, and the window manager
// deletes it once the sequence has returned, so nothing the sequence reads
// of it afterwards is freed memory. However the game ends, a guest's own
// rules come back with the menus.
Client::StartHold::StartHold(Client& client) : client_(client), held_(client.state_ & modalLoopRunning) {
    client.state_ |= modalLoopRunning;
}

Client::StartHold::~StartHold() {
    client_.restoreOwnRules();
    if (!held_) client_.state_ &= uint8_t(~modalLoopRunning);
}

void Client::start(int32_t mode) {
    const StartHold hold(*this);
    switch (mode) {
        case 0: startLocal(); break;
        case 1: startMultiplayer(); break;
        case 3: startDemo(); break;
        default: break;
    }
}

void Client::startSinglePlayer() {
    reset();
    failure_ = String();
    multiplayerStart_ = 0;
    theWorld = new World();
    theWorld->clear();
    auto* server = new Server();
    setServer(server);
    server->openLocal();
    server->host(String("SinglePlayer"), String());
    openLocal();
    join(String(), nullptr);
    playerInfo.launchReady = 1;
    sendPlayerInfo();
}

void Client::prepareMultiplayer() {
    reset();
    failure_ = String();
    multiplayerStart_ = 1;
    // Every join starts not ready, a rejoin after a kick too.
    playerInfo.launchReady = 0;
    theWorld = new World();
    theWorld->clear();
    theWorld->withoutCampaign = 1;
    connectTcp(String());
}

void Client::startLocal() {
    startSinglePlayer();
    if (runModal(new WGameSetup(this, server_)) != closeOk) return;
    if (replayPlayback) startLoaded();
    else launchGame();
}

void Client::startMultiplayer() {
    // A lobby left by its Leave, by the host's kick, by a host that went or
    // a connection lost, goes back to the session list, where the reason
    // shows over it: the player chooses again there.
    for (;;) {
        prepareMultiplayer();
        if (runModal(new WMultiSetup(this, this)) != closeOk) {
            // Not shown: the screen it was for is gone.
            multiplayerNotice = String();
            return;
        }
        lobbyEntered = 1;
        try {
            const int32_t code = runModal(new WGameSetup(this, server_));
            if (code == WGameSetup::closeLeft) continue;
            if (code != closeOk) return;
        } catch (const XNetwork& e) {
            multiplayerNotice = e.what();
            continue;
        }
        break;
    }
    launchGame();
}

void Client::startFromSave(const String& file) {
    const StartHold hold(*this);
    startSinglePlayer();
    missionFile = file;
    server_->missionFile = file;
    saveFile() = hasExtension(file, "sav");
    loadingSave() = true;
    struct Flags {
        ~Flags() { Client::saveFile() = Client::loadingSave() = false; }
    } clearFlags;
    if (runModal(new WDummyGameSetup(this, server_)) != closeOk) return;
    connectWorld();
    // Before the mission starts: its clock goes back into the campaign at
    // its end, and the replay records the campaign the game runs in.
    const bool inCampaign = saveFile() && restoreSavedCampaign();
    const String played = worldFileName;
    enterMission();
    if (!inCampaign) return;
    saveFile() = loadingSave() = false;
    playCampaign(played);
}

void Client::startDemo() {
    // Exit Game closes the Client while this sequence is on the stack, and a
    // later loop's frames (a movie's) would delete it under it: marked as a
    // window whose loop runs, it is only queued until the sequence returns.
    struct Hold {
        Client& client;
        bool held;
        ~Hold() {
            if (!held) client.state_ &= uint8_t(~modalLoopRunning);
        }
    } hold{*this, (state_ & modalLoopRunning) != 0};
    state_ |= modalLoopRunning;
    // Closed, it plays nothing more: a window opened on it would run
    // outside the window tree.
    const auto closed = [this] { return (stateFlags() & queuedForDeletion) != 0; };
    startSinglePlayer();
    // The server launches only with a mission chosen: the campaign's first.
    // Without one there is nothing to play.
    if (campaign.currentMission.isEmpty()) return;
    server_->missionFile = campaign.currentMission;
    // The server takes the ready message of a mission only once launched,
    // and its batches start with it: unlaunched, no World would tick.
    if (runModal(new WDummyGameSetup(this, server_)) != closeOk || closed()) return;
    campaign.storeEntity(EntityRegistry::loadEntityFile(String(demoCharacter)));
    playCampaign(String());
}

void Client::playCampaign(const String& loaded) {
    const auto closed = [this] { return (stateFlags() & queuedForDeletion) != 0; };
    String played = loaded;
    for (;;) {
        if (!played.isEmpty()) {
            // The program is ending: no further mission loads.
            if (StandardApplication::running && StandardApplication::running->quitRequested()) break;
            if (closed()) {
                queuedMovie = String();
                break;
            }
            if (!queuedMovie.isEmpty()) {
                auto* movie = new WMovieWindow(this, Rect{0, 0, width(), height()});
                movie->setMovies({queuedMovie});
                movie->doModal();
                queuedMovie = String();
            }
            if (campaign.nextMission(played)) break;
        }
        server_->resetClock();
        resetNextFrame();
        if (campaign.currentMission.isEmpty()) break;
        missionFile = campaign.currentMission;
        server_->missionFile = missionFile;
        played = missionFile;
        launchGame();
    }
}

void Client::launchGame() {
    connectWorld();
    enterMission();
}

void Client::enterMission() {
    attachRenderer();
    if (campaign.hasNoCoreMissions() && !loadingSave() && !multiplayerStart_) {
        if (runModal(new WSquadSetup(this, server_)) != closeOk) return;
        theWorld->gameMs = 0;
        spawnPlayers();
        startLoaded();
        return;
    }
    sendReady();
    // A multiplayer game's clock is the same on every machine; a saved game
    // keeps the clock it was saved with.
    if (!saveFile()) theWorld->gameMs = multiplayerStart_ ? 0 : campaign.gameClock;
    spawnPlayers();
    startLoaded();
    if (!multiplayerStart_ && theWorld) campaign.gameClock = theWorld->gameMs;
}

int32_t Client::startLoaded() {
    attachRenderer();
    auto* root = new WGameMain(this, this);
    if (World::observerMode) {
        const MapBox& box = theWorld->map.mapBox;
        const float k = 0.5f * mapToWorld;
        theWorld->map.getProjection().setOrigin(Vec3(float(box.x0 + box.x1) * k, float(box.y0 + box.y1) * k,
                                                      float(box.z0 + box.z1) * k));
        World::print("Loading Done... [Observer Mode]");
        World::observerMode = 0;
    } else {
        World::print("Loading Done...");
    }
    // However the window of play ends (its own close, a menu that replaces
    // the Client, the program's end, a lost game that throws), the game's
    // recording is written.
    struct SaveReplay {
        Client& client;
        ~SaveReplay() {
            try {
                client.saveReplay(String(Recording::lastName));
            } catch (...) {
                // A replay that cannot be written must not replace the game's own end.
            }
        }
    } saveReplay{*this};
    return runModal(root);
}
