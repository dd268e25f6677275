#pragma once
// The window of play. The Client creates one when a mission starts: it
// covers the screen and holds the map view above the 128-pixel game bar,
// the message display, the frame-rate box, the end-turn panel and the row
// of status icons of the one selected character. It opens at most one
// dialog kind at a time, chosen by its dialog mode (setMode is the only way
// to open or close one), pauses the game behind a picture, writes and loads
// the quick save and plays the movies mission scripts queue. It is also the
// World's one notification handler.
//
// Local input that game state or the script depends on (a movie played, a
// waited sound finished, the dialog mode in a single-player game, End
// Combat) leaves as interface-event records through the Client, so every
// peer and every replay sees it at the same tick.
//
// Code: construction, layout, modes and the tick here; the status icons in
// wgame_main-icons.cpp; the pause picture, quick save and load, movies and
// the drag picture in wgame_main-save.cpp; the keys and their commands in
// wgame_main-keys.cpp; the World's notifications in wgame_main-notify.cpp.
#include <array>
#include <cstdint>
#include <vector>

#include "model/net/client.h"
#include "model/world/entity_handle.h"
#include "model/world/world_handler.h"
#include "model/world/world_pause.h"
#include "morvane/core/refcount.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wpicture.h"
#include "morvane/time/time_manager.h"
#include "model/script/script_window.h"

class ImageZAR;
class WEndCombat;
class WFPSBox;
class WGameBar;
class WGameWorld;
class WMessageDisplay;
class World;
class WZEMText;

// A status icon: the warning box picture with a caption over it, sized to
// the picture. Extra icons keep the key they show in their first text field
// (the window's name).
class WEffectButton : public WButton {
public:
    static constexpr const char* imageName = "gui/back/warningbox";

    WEffectButton(WWindow* parent, const Rect& rect, const Callback& onPress);
    ~WEffectButton() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }

    ImageZAR* image() const { return image_.get(); }

private:
    RefPtr<ImageZAR> image_;
};

// The pause picture of mode 11: any key but the pause key, any press and
// any wheel turn end the pause (mode 0).
class WPauseWin : public WPicture {
public:
    static constexpr const char* imageName = "gui/back/pause";
    static constexpr uint8_t pauseKey = 7;

    explicit WPauseWin(WWindow* parent);
    ~WPauseWin() override;

    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseWheel(const Point& p, float delta, uint16_t modifiers) override;
    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;

    WZEMText* titleText() const { return title_; }
    WZEMText* hintText() const { return hint_; }

private:
    WZEMText* title_ = nullptr;
    WZEMText* hint_ = nullptr;
};

class WGameMain : public Client::ClientWindow, public WorldHandler {
public:
    enum Mode : int32_t {
        noDialog = 0,
        inventoryMode = 1,
        menuMode = 2,
        characterMode = 3,
        lootMode = 4,
        stealMode = 5,
        targetMode = 6,
        optionsMode = 7,
        skillMode = 8,
        vizpadMode = 9,
        speechMode = 10,
        pauseMode = 11,
    };
    static constexpr int32_t barHeight = 128;
    static constexpr int32_t conditionIconCount = 20;
    static constexpr int32_t extraIconCount = 2;
    static constexpr int32_t quickSaveLockoutMs = 100;
    static constexpr int32_t messageDisplayHeight = 155;
    // Saved games are written only under the user folder (drive C:).
    static constexpr const char* quickSaveFile = "/c:/user/save/quick_save.sav";
    // The gui text key of the log line a failed quick save shows.
    static constexpr const char* quickSaveFailedText = "quickSaveFailed";
    // The log lines that say a quick save was written (F6) and, in the
    // game it started, that it was loaded (F7).
    static constexpr const char* quickSaveDoneText = "quickSaveDone";
    static constexpr const char* quickLoadDoneText = "quickLoadDone";
    // The failed save's line: its text and the reason the error number
    // gives (no space, no permission, or the disk refused it).
    static String quickSaveFailure(int error);
    // The error text of a quick save or load refused in a game of several
    // players.
    static constexpr const char* quickSaveRefusedKey = "net_noSaveMultiplayer";
    static inline const Vec3 conditionColour{1.0f, 0.0f, 0.0f};
    static inline const Vec3 extraColour{1.0f, 1.0f, 0.0f};
    // The condition keys in the order the icons show them, then the extras.
    static const std::array<const char*, 13> conditionKeys;
    static const std::array<const char*, 2> extraKeys;

    // Builds the window of play over the parent's whole area; see the
    // construction steps in the source.
    WGameMain(WWindow* parent, Client* client);
    // Clears the game window pointer, takes the window out of the World's
    // handler pointer when it still names it, ends a pause it holds.
    ~WGameMain() override;

    // The game window of the process, or null while there is none.
    static WGameMain*& current();
    // No root window forbids nothing.
    static bool mapScrollAllowed() { return current() == nullptr || current()->allowsMapScroll(); }
    // The quick-save-running flag of the process.
    static uint8_t& quickSaveRunning();
    // A game of several human players takes no quick save or load: one
    // peer's would split it, whichever key or menu button asks.
    static bool quickSavesRefused();
    // Test fixtures: no game window, no quick save running.
    static void resetProcessState();

    // ---- Modes ----
    // Closes every dialog (0x10, in a fixed order), ends the pause of mode
    // 11, opens the window of the new mode and lays the dialogs out.
    void setMode(int32_t mode) { setMode(mode, EntityHandle()); }
    // The same with the other party of a loot (4) or steal (5) window: the
    // container or the victim.
    void setMode(int32_t mode, EntityHandle party);
    // setMode (0) when the mode is the current one, else setMode (mode).
    void toggleMode(int32_t mode);
    // True in modes 0, 1, 2, 8 and 11.
    bool allowsMapScroll() const;
    // The game bar's inventory request for the current actor: its loot
    // window when it uses something, else the inventory.
    void requestInventory(EntityHandle actor);
    // Places the open dialogs over the free area above the bar and hides
    // the map view when the box covers it all.
    void layoutDialogs(int32_t mode);
    int32_t mode() const { return mode_; }
    // The container or victim of the open loot or steal window.
    EntityHandle party() const { return party_; }
    // Whether this game is being loaded from a saved game (the Client's
    // start flags).
    static bool loadedFromSave();

    // ---- Quick save and load, movies, the drag picture ----
    void quickSave();
    // Queues the quick save and closes the game, once the save has read and
    // checked; otherwise says why on the log and the game goes on. True
    // when the load was queued.
    bool quickLoad();
    // The refusal of both in a game of several players: a log line and its box.
    void refuseQuickSave();
    // Arms the one-shot movie timer (the script's movie action does so).
    void startMovieTimer(uint32_t delayMs);
    // The movie timer's target.
    void playPendingMovies(Event* event = nullptr);
    // Closes the previous picture (0x10); the new one, when not null, goes
    // on top of everything and takes no mouse input.
    void setDragPicture(WWindow* window, const Point& offset);

    // ---- Status icons ----
    // Rebuilds the lists from the single selected living member; lays the
    // icons out only when a list changed.
    void updateStatusIcons();
    void layoutStatusIcons();
    void onStatusIconClick(Event* event);
    // The keys of the member's conditions and its extras, in icon order.
    static void collectKeys(World* world, EntityHandle member, std::vector<String>& conditions,
                            std::vector<String>& extras);

    // ---- Keys and their commands ----
    // Both consume every key. Commands of play act on the release; the map
    // scroll keys and Tab act on the press too.
    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;
    bool onKeyRelease(uint8_t key, uint8_t character, uint16_t modifiers) override;
    // While a quick save runs, the wait window's application turns still
    // dispatch input: this window and all of its children drop the keys
    // and the mouse presses of that moment (a key released then only ends
    // the map scroll its press started), so no command runs inside the save.
    bool keyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;
    bool keyRelease(uint8_t key, uint8_t character, uint16_t modifiers) override;
    // No box of play answers Enter or Escape then either.
    bool takesKeys() override { return !quickSaveRunning(); }
    bool mousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool mouseDouble(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool mouseWheel(const Point& p, float delta, uint16_t modifiers) override;
    // Selection and groups are interface state of this peer: they write the
    // local player's selected flags and groups and send no record.
    // Space: in real time the next member after the highest selected one,
    // alone, with the camera on it; in turn-based play the end of the turn
    // of the current-turn entity when it is this client's.
    void cycleSelection();
    // Every member, living or not (real time only).
    void selectAll();
    // The member at the index (an index without a valid member does
    // nothing). Exclusive: selects it alone, or centres on it when it is
    // already the whole selection; else toggles it. Real time only.
    void selectMember(int32_t index, bool exclusive);
    // Group n (0 to 9) := the selected flags in list order (real time only).
    void storeGroup(int32_t n);
    // The members of group n, when it is in use, become the selection.
    void recallGroup(int32_t n);
    // Orders for each selected member, through the Client.
    void swapHands();
    void cycleWeaponMode();
    void toggleAimedShot();
    void reloadWeapons();
    // Mode 0, then the key help in the tutorial box.
    void showKeyHelp();
    static const String& keyHelpText();

    // ---- World notifications (the WorldHandler slots) ----
    void centreView(Player* player, const Vec3* point) override;
    void markEntity(Player* player, EntityHandle marked, EntityHandle member) override;
    void memberChanged(Player* player, EntityHandle unread, EntityHandle member) override;
    void centreViewAlways(Player* player, const Vec3* point) override;
    void openInventory(Player* player) override;
    void entityNotice(EntityHandle entity, const String& text, uint32_t colour) override;
    bool entityText(EntityHandle entity, const String& text, Color colour) override;
    void openLoot(EntityHandle actor, EntityHandle container) override;
    void openSteal(EntityHandle actor, EntityHandle victim) override;
    void openTarget(EntityHandle actor, EntityHandle target) override;
    void showSpeech(EntityHandle talker, EntityHandle listener, const String& line) override;
    void askCount(EntityHandle actor, EntityHandle item) override;
    void closeDialogs(Player* player) override;
    void logMessage(const String& text, int32_t value, uint32_t colour) override;
    void logEntityMessage(EntityHandle entity, const String& text, int32_t value, uint32_t colour) override;
    void messageBox(const String& title, const String& text) override;
    void playSound(Player* player, const String& sound) override;
    // The count request's dialog (WMoveStackInput::open unless a test puts
    // its own here).
    using CountAsker = int32_t (*)(WWindow* parent, EntityHandle item);
    static CountAsker& countAsker();

    // ---- The game's end and its waits ----
    // The mission's end closes the window with the code, but not over a box
    // the player has not read (a departure's, say): the game then stands
    // (Client::holdEndedGame) until the last such box is closed, and what
    // follows (the win picture) comes after it.
    void closeWhenRead(int32_t code);
    bool closingWhenRead() const { return pendingClose_ != 0; }
    // Whether a message box of the game (not a modal question) is open.
    bool hasOpenNotices() const;
    // A guest's World that has waited this long for the host's next batch
    // shows that the game waits, until the batches come again.
    static constexpr uint64_t hostWaitNoticeMs = 2000;
    WWindow* hostWaitNotice() const { return hostWait_; }
    void showHostWait();

    // ---- WWindow ----
    void draw(DrawContext&) override {}
    void onTick() override;
    // Centred in the parent as every client window, then the parts laid
    // out for the new size.
    void onParentResized(const Size& size) override;

    // ---- Parts ----
    Client* client() const { return client_; }
    WGameWorld* mapView() const { return mapView_; }
    WGameBar* gameBar() const { return gameBar_; }
    WMessageDisplay* messageDisplay() const { return messageDisplay_; }
    WFPSBox* fpsBox() const { return fpsBox_; }
    WEndCombat* endCombat() const { return endCombat_; }
    WPauseWin* pauseWin() const { return dialogs_.pause; }
    WWindow* dragPicture() const { return dragPicture_; }
    const Point& dragOffset() const { return dragOffset_; }
    const std::vector<WEffectButton*>& statusIcons() const { return statusIcons_; }
    const std::vector<WEffectButton*>& extraIcons() const { return extraIcons_; }
    const std::vector<String>& shownConditions() const { return shownConditions_; }
    const std::vector<String>& shownExtras() const { return shownExtras_; }
    const PeriodicTimer& quickSaveLockout() const { return lockout_; }
    const PeriodicTimer& movieTimer() const { return movieTimer_; }
    // How many times the icons were laid out.
    int32_t iconLayouts() const { return iconLayouts_; }

    // The dialog pointers, one per kind a mode opens; null when closed.
    // Windows of later kinds come with their own classes; until then tests
    // put windows of chosen sizes here.
    struct Dialogs {
        WWindow* equipment = nullptr;  // modes 1, 4, 5
        WWindow* loot = nullptr;       // mode 4
        WWindow* steal = nullptr;      // mode 5
        WWindow* options = nullptr;    // mode 7
        WWindow* skills = nullptr;     // mode 8
        WWindow* character = nullptr;  // mode 3
        WWindow* vizpad = nullptr;     // mode 9
        WWindow* speech = nullptr;     // mode 10
        WPauseWin* pause = nullptr;    // mode 11
    };
    Dialogs& dialogs() { return dialogs_; }
    // The in-game menu of mode 2, held apart from the fields.
    static WWindow*& gameMenu();

protected:
    // Whether the player is the local player (the map view's).
    bool isLocal(const Player* player) const;
    // The owning Player of an actor, or null.
    Player* ownerOf(EntityHandle actor) const;
    // The selected members of the local player, in list order.
    std::vector<EntityHandle> selectedMembers() const;
    // Sends the dialog-mode record (code 5) in a single-player game when the
    // mode or its party changed since the last one sent.
    void reportMode();
    // The World's pause of mode 11 ends, when the World that took it exists.
    void endModePause();
    // Code 3 for each waited sound key no longer playing, once.
    void reportFinishedSounds();
    // Edge flags, cursor arbitration and the drag-picture tick.
    void tickPointer();
    // The map view's pointer goes up only while the pointer lies on the map
    // itself: the map keeps choosing it (cursor()) under a dialog, a menu or
    // the help, where the arrow stays.
    bool requestCursor(WWindow* requester, Cursor* cursor, bool onlyFromMouseChild) override;
    // Arms a timer that fires once (repeat off) and then counts as stopped.
    static void startOneShot(PeriodicTimer& timer, int32_t intervalMs);

private:
    // The root window as mission scripts reach it: ScriptWindow::current
    // while this window lives.
    class ScriptSide : public ScriptWindow {
    public:
        explicit ScriptSide(WGameMain& root) : root_(root) {}
        void setMode(int32_t mode) override { root_.setMode(mode); }
        void setSpeechText(const String& text) override;
        void setCamera(const Vec3& point) override;
        void startMovieTimer(uint32_t delayMs) override { root_.startMovieTimer(delayMs); }
        void closeWindow(int32_t code) override { root_.closeWhenRead(code); }
        uint32_t localPlayerId() const override;

    private:
        WGameMain& root_;
    };

    ScriptSide scriptSide_{*this};
    Client* client_ = nullptr;
    int32_t pendingClose_ = 0;
    WWindow* hostWait_ = nullptr;
    WGameWorld* mapView_ = nullptr;
    // The map's pointer last let through to the screen (compared only).
    Cursor* mapCursorShown_ = nullptr;
    WGameBar* gameBar_ = nullptr;
    WMessageDisplay* messageDisplay_ = nullptr;
    Dialogs dialogs_;
    int32_t mode_ = 0;
    EntityHandle party_;
    PeriodicTimer lockout_;
    // Keys whose press reached this window: a release acts only on those,
    // so a dialog that closes on a press (Escape, Return) leaves nothing
    // for its release to do here.
    std::array<bool, 256> pressedHere_{};
    std::vector<WEffectButton*> statusIcons_;
    std::vector<WEffectButton*> extraIcons_;
    std::vector<String> shownConditions_;
    std::vector<String> shownExtras_;
    WWindow* dragPicture_ = nullptr;
    Point dragOffset_{0, 0};
    PeriodicTimer movieTimer_;

    WFPSBox* fpsBox_ = nullptr;
    WEndCombat* endCombat_ = nullptr;
    // The World paused by mode 11, or null.
    WorldPause worldPause_;
    // The last dialog-mode record sent.
    int32_t reportedMode_ = -1;
    EntityHandle reportedParty_;
    // Waited sound keys already reported finished.
    std::vector<uint32_t> reportedSounds_;
    int32_t iconLayouts_ = 0;
    // The first tick ran (the "--editor" trigger list opens there).
    bool ticked_ = false;
};
