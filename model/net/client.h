#pragma once
// Client: the per-peer driver of a running game, the host's too. It joins
// the game server through its network, receives the command batches and
// checksum frames the server broadcasts, and lets the World enter a tick
// only when it holds that tick's batch, so that every peer runs the same
// commands in the same tick from the same random seed. World::frame asks it
// (executeFrame) before it counts a frame's time and before every tick.
//
// The windows send every order through the builders here: a record goes to
// the server, comes back in a batch and runs at that batch's frame.
//
// Nothing the server sends is trusted: a malformed message ends the game
// for this client (failureKey holds "net_badMessage") instead of being
// read, and so does a lost session ("net_sessionLost", or "net_hostEnded"
// when the host said it ends the game), though only once
// the batches that came before the loss have run; no frame runs
// afterwards, and the client window the game runs in closes with
// failureClose, so the start sequence that ran it throws XNetwork with the
// key.
//
// It is also a window: it fills its parent (the menu manager), hosts the
// full-screen windows of a game (Client::ClientWindow) and runs a game from
// the menus to its end inside one of its start operations.
//
// Libraries: the lockstep part (client.cpp, client_connect.cpp,
// client_replay.cpp) lives in the game model, which the World calls; the
// window side and the lobby handlers (client_window.cpp, client_lobby.cpp)
// in model_client_window, which links the engine's window library while the
// game model links no window code. The destructor is the class's first
// virtual operation and is defined on the window side, so constructing a
// Client links model_client_window, and the game model calls the window
// side's operations it needs (the lobby handlers a replay runs, the end of a
// lost session) as virtual ones: it names no symbol of model_client_window. The start sequences, which open the
// front end's screens, live in the front end (front/client_start.cpp), and
// the stand-in lobby WDummyGameSetup with the windows of play (play/net/).
// The main menu a close request opens is the front end's, installed at
// start-up (mainMenuOpener).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/net/commands.h"
#include "model/net/recording.h"
#include "model/world/world-players.h"
#include "morvane/gui/wwindow.h"
#include "morvane/network/network.h"
#include "morvane/string/string.h"

class BIStream;
class BOStream;
class Display;
class Entity;
class Server;
class World;

class Client : public NetworkClient, public WWindow {
public:
    // The base of every full-screen window the Client hosts (the in-game
    // root window, the lobby, the squad screen, WDummyGameSetup). The
    // Client tells the first of its children that is one about the lobby's
    // messages.
    class ClientWindow : public WWindow {
    public:
        // A child of the parent at the rectangle's size, centred in it.
        ClientWindow(WWindow* parent, const Rect& rect);
        ~ClientWindow() override;
        // Centres the window in its parent, rounded towards zero.
        void onParentResized(const Size& size) override;
        // After a message 201 was handled (the set-up changed).
        virtual void onSetupChanged() {}
        // After a message 203 (the player list is final: the host launched).
        virtual void onPlayerListFinal() {}
        // After a message 204 (every human is ready; the game starts).
        virtual void onGameStart() {}
        // Before the launch, after onSetupChanged: a human player other
        // than this one came into the lobby (arrived) or went from it.
        virtual void onLobbyChange(const PlayerInfo& /*slot*/, bool /*arrived*/) {}
    };

    // The close code a client window gets when the game ended for this
    // client (a bad message or a lost session); never a screen's own code.
    static constexpr int32_t failureClose = 0x1000;
    // Batches that may wait unexecuted (about nine minutes of play); one
    // more is a bad message.
    static constexpr size_t maxWaitingBatches = 4096;
    // Checksum frames each list keeps; the oldest go first.
    static constexpr size_t maxChecksumFrames = 4096;
    // Every game records the checksums of every this many batch frames into
    // its replay, switch or not: a replay check always has frames to
    // compare. The checksums of 500 walking actors cost about three quarters
    // of their tick (bench/checksums.cpp): one batch frame in 64 keeps them
    // near 1% of a tick, and a divergence still shows within seconds.
    static constexpr uint32_t recordedChecksumInterval = 64;
    static constexpr uint32_t setupBlockSize = 264;

    // No parent: a client without a window tree (tests, tools).
    Client() : Client(nullptr) {}
    // At (0, 0) with the parent's size, as the parent's child.
    explicit Client(WWindow* parent);
    ~Client() override;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // ---- Orders ----
    // Sends one record to the server as message 2 (34 bytes, guaranteed);
    // false when the transport refused. Every builder ends here.
    bool sendCommand(const CommandRecord& record);
    // Type 0: flag bit 0 = modifier 0x800, bit 1 = 0x8 (Ctrl), bit 2 = 0x40 (Alt).
    bool sendMoveTo(EntityHandle actor, const Vec3& point, uint16_t modifiers);
    // Types 1, 8, 9, 10, 11 and 13: the type and the actor only.
    bool sendOrder(EntityHandle actor, uint16_t type);
    // Type 2: second = the victim; bit 0 = a, bit 1 = b; value = body location or aimed flag.
    bool sendAttack(EntityHandle actor, EntityHandle victim, bool a, uint32_t value, bool b);
    // Type 3: target = the item; value = count; bit 0.
    bool sendCountOrder(EntityHandle actor, EntityHandle item, uint32_t count, bool flag);
    // Type 4: second = the item used (null: the target itself); target = the target.
    bool sendUse(EntityHandle actor, EntityHandle target, EntityHandle usedItem, bool flag);
    // Type 5; nothing for a count of 0.
    bool sendDrop(EntityHandle actor, EntityHandle item, uint32_t count);
    // Type 6: value = the hand.
    bool sendEquip(EntityHandle actor, EntityHandle item, uint32_t hand);
    bool sendUnequip(EntityHandle actor, EntityHandle item);
    // Type 12: the weapon in the actor field; bit 0 = backwards.
    bool sendCycleWeaponMode(EntityHandle weapon, bool backwards);
    // Type 14: value = the sentry mode 0 to 2.
    bool sendSentryMode(EntityHandle actor, uint32_t mode);
    // Type 15: value = the accuracy setting.
    bool sendSentryAccuracy(EntityHandle actor, uint32_t accuracy);
    // Type 16: the point; bit 0.
    bool sendAtPoint(EntityHandle actor, const Vec3& point, bool flag);
    // Type 17: target = the item.
    bool sendReload(EntityHandle actor, EntityHandle item);
    // Types 18, 19, 23, 24: second = the item; target = the destination,
    // container or victim; value = count; nothing for a count of 0.
    bool sendMoveItem(EntityHandle actor, EntityHandle item, EntityHandle destination, uint32_t count);
    bool sendTakeItem(EntityHandle actor, EntityHandle item, EntityHandle container, uint32_t count);
    bool sendSteal(EntityHandle actor, EntityHandle item, EntityHandle victim, uint32_t count);
    bool sendPlant(EntityHandle actor, EntityHandle item, EntityHandle victim, uint32_t count);
    // Type 20: second = the container; nothing when it holds nothing.
    bool sendTakeAll(EntityHandle actor, EntityHandle container);
    // Type 21: second = the target; value = the skill; bit 0.
    bool sendUseSkill(EntityHandle actor, EntityHandle target, uint32_t skill, bool flag);
    // Type 22: second = the entity; bit 0.
    bool sendOrder22(EntityHandle actor, EntityHandle entity, bool flag);
    // Types 25 and 26: actor = the acting actor; target = the mine.
    bool sendSetTimer(EntityHandle mine, EntityHandle actor, uint32_t seconds);
    bool sendSetCounter(EntityHandle mine, EntityHandle actor, uint32_t frequency);
    // Type 28: the weapon in the actor field; value = 1 on, 0 off.
    bool sendWeaponOption(EntityHandle weapon, bool on);
    // Any type with the actor, second handle and point; flag bits 0 and 1 clear.
    bool sendCommandAt(uint16_t type, EntityHandle actor, EntityHandle second, float x, float y, float z);
    // Types 5, 6, 7 and 17: target and value, second null.
    bool sendTargetOrder(EntityHandle actor, EntityHandle target, uint32_t value, uint16_t type);
    // Type 29: actor null; value = code + 256 x argument; second = a 32-bit
    // value; target = the entity concerned (model/script/interface_events.h).
    bool sendInterfaceEvent(uint32_t code, uint32_t argument, uint32_t second, EntityHandle entity);

    // ---- Lockstep ----
    // Whether the World may run its current tick: false before the game has
    // started or once it ended for this client; true for ticks before the
    // next frame; otherwise true only when that tick's batch has arrived,
    // and then the batch is executed first.
    virtual bool executeFrame();
    // Compares the oldest local checksum frame with the received one of the
    // same frame and shows the differences; both go.
    void compareChecksums();
    // Compares one local frame with the one received or recorded for it:
    // each difference shown, the counts kept.
    void compareChecksums(const ChecksumFrame& local, const ChecksumFrame& received);
    // Once per frame of the window system: the local server's and then this
    // client's waiting messages, then the World's frame at the real clock.
    void process();
    // Whether the entity belongs to this client's player.
    bool isOwnEntity(EntityHandle entity) const;
    // A SideLeft record: the squad of the player with that id leaves the
    // map (its members are taken off the squad and destroyed), so that the
    // mission's own rules see that side down. Nothing for an unknown id.
    static void takeSideOff(World& world, uint32_t playerId);
    // The display's screen image as "replay%04d.bmp" (the World's frame
    // counter) in screenshotFolder, made when missing; what process does
    // each frame while screenshots is set. False when nothing was written.
    bool writeScreenshot();

    // ---- Replays ----
    // Plays a recording on this client as the game it was: its lobby
    // messages as received ones, the World loaded and the players spawned,
    // then every batch queued at once. The three messages are checked
    // first; a recording that would not play throws XRuntime "replay_bad"
    // and changes nothing. Other start errors throw as the start does.
    void playRecording(const Recording& played);
    // Step 6 of playRecording: clones of every recorded batch queued at
    // once, in order, as received ones (the recording's order is checked by
    // Recording::playable).
    void queueRecordedBatches(const Recording& played);
    // Ends the recording at the World's state now: its last checksum frame
    // (Recording::end). Nothing once it ended.
    void endRecording();
    // Ends the recording and writes it as "replays/<name>.rep" in the user
    // folder, built in memory and renamed over the file, so a failed write
    // leaves the previous one. The name is one plain file name; false (with
    // a warning) for anything else and for a failed write, whose error
    // number replaySaveFailure then holds (0 when it was none of the system's).
    bool saveReplay(const String& name);
    std::optional<int> replaySaveFailure;
    // Plays the recording headless at full speed: one tick per call of
    // process, no waiting, until every batch has run, or to the recording's
    // end: its last frame's batch run, not its tick. Stored checksum frames
    // are handed over as received ones and compared, the end's with the
    // World's then; each mismatch line goes to out (and to the World's
    // messages). Throws as playRecording does.
    struct ReplayCheck {
        int64_t ticks = 0;
        uint32_t compared = 0;
        uint32_t mismatched = 0;
        bool stalled = false;  // the World stopped before the last batch ran
    };
    ReplayCheck playHeadless(const Recording& played, const std::function<void(const String&)>& out);

    // ---- Network handler ----
    void onMessage(const void* data, uint32_t size, const Network::Peer* peer) override;
    // In a running game the batches already received run first (their
    // frames hold what the host's game ran, its ending too); the game ends
    // as lost when the World asks for a frame none of them holds.
    void onSessionLost() override;
    // A received message 1 or 3; false for a malformed one.
    bool onCommandFrame(const uint8_t* data, uint32_t size);
    bool onChecksumFrame(const uint8_t* data, uint32_t size);

    // ---- Lobby ----
    // Message 100 from the local info block, player word and player byte.
    bool sendPlayerInfo();
    // Message 204: this client has loaded the game and is ready.
    bool sendReady();
    // Received 200, 201, 203 and 204; false for a malformed one.
    // The last three touch the hosted window, so they are the window side's
    // and virtual: the lockstep part (a replay) reaches them through the
    // Client's table, which the window side defines.
    bool onPlayerId(const uint8_t* data, uint32_t size);
    virtual bool onGameSetup(const uint8_t* data, uint32_t size);
    virtual bool onPlayerList(const uint8_t* data, uint32_t size);
    virtual bool onGameStart(const uint8_t* data, uint32_t size);
    // Gives back the turn-based choice and difficulty the host's set-up
    // replaced on this guest (or replay) at launch; nothing when none did.
    // The start sequences and reset call it when the game is over.
    void restoreOwnRules();

    // ---- Window ----
    // The first child that is a ClientWindow, or null.
    ClientWindow* getClientWindow() const;
    // Never closes the Client: unless it is connecting, a new main menu
    // opens on the parent (the menu manager) through mainMenuOpener.
    void requestClose(int32_t code) override;
    // Opens the main menu over the menus: the front end's, installed at
    // start-up (installFrontHooks). Empty, a close request opens nothing
    // (a Client without menus: tests, tools).
    static std::function<void(WWindow* menus)>& mainMenuOpener();
    // Client::process.
    void onTick() override;
    // Takes the parent's new size.
    void onParentResized(const Size& size) override;

    // ---- Starting a game ----
    // 0 local (the single-player lobby), 1 multiplayer, 2 nothing, 3 demo.
    // Start errors throw XRuntime or XNetwork with a text key. The Client
    // is not deleted before it returns, even when closed meanwhile (so is
    // it through startFromSave).
    void start(int32_t mode);
    void startSinglePlayer();
    void prepareMultiplayer();
    // Detaches the old network and attaches a new TCP/IP network for the
    // address (empty: none). Throws XNetwork.
    void connectTcp(const String& address);
    // A new TCP/IP network (one reference, closed) for connectTcp and the
    // multiplayer screen's host: DPTCPNetwork::create, unless a test put a
    // maker of its own here.
    static std::function<Network*()>& tcpNetworkMaker();
    static Network* createTcpNetwork();
    void startLocal();
    void startMultiplayer();
    // A save made inside the campaign goes on with it: the next missions
    // follow the loaded one as they follow any other.
    void startFromSave(const String& file);
    void startDemo();
    // The campaign's missions from its current one; after the game of the
    // mission played (when not empty), first the step to the next.
    void playCampaign(const String& played);
    void launchGame();
    void connectWorld();
    void enterMission();
    void spawnPlayers();
    // A new single-player game's recording takes the campaign the World is
    // given (Recording::campaignImage); the carried entities become images
    // of their bytes on the way.
    void recordCampaign();
    // A game started from a saved game: the file's bytes into the
    // recording (Recording::savedGame).
    void recordSavedGame();
    // Puts a recording's campaign in place of the current one; true with
    // nothing done when it holds none, false when the image does not read.
    static bool restoreRecordedCampaign(const Recording& played);
    // Creates the in-game root window and runs it modally; its close code.
    // However the run ends, the recording is written as the replay "last".
    int32_t startLoaded();
    // Set while startFromSave runs.
    static bool& loadingSave();
    // Whether the file being started is a saved game (extension "sav").
    static bool& saveFile();
    // Whether this game was started as a multiplayer one: the local
    // campaign then reaches nothing of the World.
    bool isMultiplayerStart() const { return multiplayerStart_ != 0; }

    // NetworkClient and WWindow both name an attach.
    using NetworkClient::attach;
    using WWindow::attach;

    // ---- State ----
    // The local server (the hosting peer's), or null; owned.
    Server* server() const { return server_; }
    // Deletes the current local server and takes the new one (or none).
    void setServer(Server* server);
    void setNextFrame(uint32_t frame) { nextFrame = frame; }
    // The orders in flight in a saved game: the next frame, the count of
    // received batches not yet executed, and each in the replay form.
    // Reading checks the count against the bytes left and every batch as a
    // received one (a frame from the next frame on, a later next frame, no
    // frame twice) and changes nothing unless all of them read.
    bool writeWaiting(BOStream& out) const;
    bool readWaiting(BIStream& in);
    // The reading's checks alone, into next and read: a saved game's
    // trial read checks the block without a client.
    static bool readWaitingBatches(BIStream& in, uint32_t& next, std::deque<std::unique_ptr<CommandBatch>>& read);
    // A new game's first frame; a batch of the game before that still waits
    // would otherwise run at the same frame number of this one.
    void resetNextFrame() {
        nextFrame = 1;
        batches_.clear();
    }
    // Back to an empty client: no batches, no checksum frames, no network,
    // no World (theWorld is deleted), no server; the next frame 1 and not
    // started, as a new game's first batch needs.
    void reset();
    // The game's mission has ended, and its window stays until the player
    // has read what it still shows: no further frame runs, and a session
    // lost meanwhile (the others have gone on to their menus) ends nothing.
    // A new game's spawn clears it.
    void holdEndedGame() { endedHeld_ = 1; }
    bool endedGameHeld() const { return endedHeld_ != 0; }
    // How long (real milliseconds) the World has waited for the batch of
    // its next frame; 0 while batches come. Read only by the window, which
    // tells the player that the game waits.
    uint64_t batchWaitMs() const;

    // The error key that ended the game for this client; empty while it runs.
    const String& failureKey() const { return failure_; }
    bool failed() const { return !failure_.isEmpty(); }

    const std::deque<std::unique_ptr<CommandBatch>>& receivedBatches() const { return batches_; }
    const std::deque<ChecksumFrame>& receivedChecksums() const { return receivedChecksums_; }
    const std::deque<ChecksumFrame>& localChecksums() const { return localChecksums_; }

    // The local player's record sent in message 100: the 64-byte info
    // block, the player word and byte are its bytes 0 to 66.
    PlayerInfo playerInfo;
    String missionFile;
    std::vector<PlayerInfo> players;  // the player list of message 201
    uint32_t playerId = 0;            // given by the server; 0 until then
    uint8_t started = 0;        // the players are spawned; the game runs
    // A multiplayer start reached a lobby: however it ends from there, the
    // player goes back to the Multiplayer screen.
    uint8_t lobbyEntered = 0;
    uint32_t nextFrame = 1;     // first World tick that needs a batch
    Recording recording;        // the executed batches
    uint8_t singleStep = 0;     // the World runs one tick per frame
    uint8_t replayPlayback = 0; // a recording plays; never catches up
    uint8_t speedUp = 0;        // catch-up: more than one batch waits
    uint8_t connecting = 0;     // the World loads the game
    uint8_t playersConnected = 0;  // the World accepted every player
    uint8_t setupBlock[setupBlockSize] = {};
    // Per-frame entity checksums computed, broadcast by the host and
    // compared: a debugging option, off by default.
    uint8_t checksums = 0;
    // Save one screenshot per frame (a replay's movie frames).
    uint8_t screenshots = 0;
    // The display whose screen image the screenshots save.
    Display* display = nullptr;
    // Checksum frames compared, and those that differed.
    uint32_t checksumFramesCompared = 0;
    uint32_t checksumFramesMismatched = 0;
    // Hears every checksum difference line as well as the World's messages.
    std::function<void(const String&)> checksumReport;
    // Hears each checksum frame this client computes, before its frame runs.
    std::function<void(const ChecksumFrame&)> checksumFrameComputed;
    // The order trace, a debugging aid, off (empty) by default: hears each
    // record this client sends, and each record of a batch right after it
    // ran, with the batch's frame and the acting entity (null when its
    // handle was stale). Listeners only read.
    std::function<void(const CommandRecord&)> commandSent;
    std::function<void(uint32_t frame, const CommandRecord&, const Entity* actor)> commandExecuted;
    // Hears each batch's frame once all its records ran.
    std::function<void(uint32_t frame)> batchExecuted;
    static constexpr const char* screenshotFolder = "/c:/screenshots/replay";

protected:
    // Ends the game for this client with the error key; the first one stays.
    void fail(const char* key);
    // fail, then closes the current client window with failureClose.
    void endGame(const char* key);
    // Shows the text of the key, the player's name in its "%s", in the
    // message log and a box: a player who left or was removed.
    static void announce(const char* key, const char* name);
    static constexpr uint32_t announceColour = 0xFFFC9C48;

private:
    // Batch frames executed since the last whose checksums were recorded.
    uint32_t batchesSinceChecksums_ = 0;
    // Keeps the Client from deletion while a start sequence runs, and gives
    // back the guest's own rules when it ends.
    class StartHold {
    public:
        explicit StartHold(Client& client);
        ~StartHold();
        StartHold(const StartHold&) = delete;
        StartHold& operator=(const StartHold&) = delete;

    private:
        Client& client_;
        bool held_;
    };
    // The session was lost while batches waited: it ends the game once
    // they have run. The window side's (it asks the hosted window), reached
    // from the lockstep part through the Client's table.
    virtual void sessionLostNow();
    // Runs a client window modally; a game that ended for this client
    // throws XNetwork with the key.
    int32_t runModal(WWindow* window);

    Server* server_ = nullptr;
    uint8_t multiplayerStart_ = 0;
    uint8_t playerListFinal_ = 0;  // a 203 arrived: leavers are announced
    uint8_t sessionLost_ = 0;      // lost; the waiting batches run first
    uint8_t hostEnded_ = 0;        // the host said it ends the game (205)
    uint8_t endedHeld_ = 0;        // holdEndedGame
    uint64_t waitingSinceMs_ = 0;  // the real clock at the first frame a batch was missing; 0: none
    // The key a lost session ends the game with.
    const char* lostKey() const { return hostEnded_ ? "net_hostEnded" : "net_sessionLost"; }
    // The local rules the host's replaced, held while its game runs.
    uint8_t ownRulesHeld_ = 0;
    uint8_t ownTurnBased_ = 0;
    int32_t ownDifficulty_ = 0;
    std::deque<std::unique_ptr<CommandBatch>> batches_;
    std::deque<ChecksumFrame> receivedChecksums_;
    std::deque<ChecksumFrame> localChecksums_;
    String failure_;
};

// The invisible stand-in for the lobby when a game starts from a file: it
// launches the local server once (a refused launch shows its box once and
// the window waits) and closes with 4 when the player list is final.
class WDummyGameSetup : public Client::ClientWindow {
public:
    // 800 by 600, hidden, centred in the Client.
    WDummyGameSetup(Client* client, Server* server);
    ~WDummyGameSetup() override;

    void onTick() override;
    void onPlayerListFinal() override;

    Client* client;
    Server* server;

private:
    uint8_t tried_ = 0;
};
