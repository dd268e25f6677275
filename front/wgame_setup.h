#pragma once
// The game set-up lobby: the last screen before a game starts. It lists the
// players, the mission and the rules (turn-based and the host's
// difficulty, which every peer plays), lets each player declare itself
// ready and the host (the machine with the local Server) choose the
// mission or a replay, switch turn-based play, add computer players and
// launch. It closes with 4 when the player list is final (the launch) and
// with 0x10 when the player leaves.
#include <cstdint>
#include <memory>
#include <vector>

#include "model/net/client.h"
#include "model/world/world-players.h"
#include "morvane/image/color.h"
#include "morvane/gui/wlist_box.h"

class Server;
class WCheckBox;
class WText;
class WZEMButton;

// One player row, 15 pixels high, naming a slot of the client's list. The
// row of the program's own player says so ("(you)" at the name's end), and
// a player who is ready (a computer always is) has a tick under "Ready".
class WSetupItem : public WListItem {
public:
    static constexpr int32_t rowHeight = 15;
    WSetupItem(const Size& size, const PlayerInfo* slot, const Callback& onSelect, bool own = false);
    ~WSetupItem() override;
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    // The slot's name, read within its 32 bytes whether or not a zero ends it.
    String name() const;
    // A copy of the player's slot as the row was made: the lobby's list of
    // players may change (and move) before the rows are made again.
    const PlayerInfo* slot() const { return hasSlot_ ? &slot_ : nullptr; }
    // The columns inside the row, under the lobby's headings: the name up
    // to the colour's, the team's colour as a swatch, the team's number.
    static constexpr int32_t nameRight = 194;
    static constexpr Rect swatch{204, 3, 244, 12};
    static constexpr int32_t teamLeft = 281;
    static constexpr Rect readyMark{322, 2, 333, 13};
    static constexpr const char* ownKey = "gameSetupYou";
    bool own() const { return own_; }
    bool ready() const { return hasSlot_ && (slot_.launchReady != 0 || slot_.human == 0); }
    // A team's colour (teams 1 to 8); black for none.
    static Color teamColour(uint16_t team);

private:
    PlayerInfo slot_{};
    bool hasSlot_ = false;
    bool own_ = false;
};

class WGameSetup : public Client::ClientWindow {
public:
    static constexpr const char* picture = "gui/back/game_setup";
    // In the user folder; its key "def_mission" names the host's mission.
    // Without the file or the key, the host starts with the one the data's
    // "def_mission.txt" names; an empty value names no mission.
    static constexpr const char* defaultMissionFile = "/c:/def_mission.txt";
    // The error box of Start while no mission is chosen.
    static constexpr const char* noMissionKey = "net_noMission";
    static constexpr int32_t closeLeft = 0x10;
    static constexpr Rect missionLabelRect{19, 275, 214, 295};
    static constexpr Rect missionNameRect{218, 275, 382, 295};
    static constexpr Rect playerListRect{25, 109, 382, 195};
    static constexpr const char* tooManyKey = "net_tooManyPlayers";
    // Its "%s": the names of the players not ready.
    static constexpr const char* playersReadyKey = "net_playersReadyNames";
    static constexpr const char* removedKey = "net_playerRemoved";

    // 800 by 600, a child of the Client, centred in it. The server is the
    // host's local one, null on a machine that joined.
    WGameSetup(Client* client, Server* server);
    ~WGameSetup() override;

    // The players, the mission and the rules shown again.
    void refreshPlayers();
    // refreshPlayers.
    void onSetupChanged() override;
    // The host launched: closes with 4.
    void onPlayerListFinal() override;
    // A player came or went (not one the host removed: Kick says so): its
    // line under the players.
    void onLobbyChange(const PlayerInfo& slot, bool arrived) override;
    static constexpr const char* joinedKey = "net_playerJoined";
    static constexpr const char* leftKey = "net_playerLeft";
    // The notices of players coming, going and removed have their own two
    // lines between the list's buttons and the mission, where they cover no
    // control: the newest on the lower, the one before above it. No box:
    // one over the lobby would hide its buttons while the lobby goes on.
    static constexpr Rect noticeRects[2]{{25, 229, 382, 245}, {25, 247, 382, 263}};
    void addNotice(const String& text);
    // The two lines, the newest last.
    String notice(int32_t line) const;
    // The text of the key with the name in its "%s".
    static String filledText(const char* key, const String& value);

    void onTurnBased(Event* event);
    void onReady(Event* event);
    void onStart(Event* event = nullptr);
    void onAddAI(Event* event = nullptr);
    // Add computer shows only while the mission has a place no player
    // takes (while its places are not known, up to the lobby's 16).
    void showAddComputer();
    bool hasFreePlace();
    // The names of the human players not ready, ", " between; empty when
    // every one is.
    static String notReadyNames(const std::vector<PlayerInfo>& slots);
    // The selected row's player removed (Server::removePlayer) and the host
    // told so by a box; the host's own row does nothing.
    void onKick(Event* event = nullptr);
    // How many players the mission's file has places for (its players but
    // the scenery); -1 when it does not read. Read into the World the
    // launch reads it into again.
    static int32_t missionPlaces(const String& mission);
    // A box with the error text of the key, its "%s" or "%d" replaced by the
    // value (the text is never a format string).
    void showFilledBox(const char* key, const String& value);
    // A chosen mission that is not a shared mission is refused with the
    // error box "net_missionPath" and changes nothing.
    void onChooseMission(Event* event = nullptr);
    void onReplay(Event* event = nullptr);
    void onLeave(Event* event = nullptr);
    // The three replay switches and their labels (host only) show only
    // while the developer switches are on (Ctrl+F12 on a menu screen).
    void showDeveloperSwitches();
    const std::vector<WWindow*>& developerSwitches() const { return developerSwitches_; }
    // The menus' developer keys, then the window's own.
    bool onKeyRelease(uint8_t key, uint8_t character, uint16_t modifiers) override;
    void onOneTick(Event* event);
    void onWriteMovie(Event* event);
    void onCameraReplay(Event* event);
    // Whether every peer can be given the path as its mission: empty, or a
    // name of the search path (FileManager::isDataName) that fits whole in
    // the set-up block's field. A guest refuses a set-up naming anything
    // else and leaves the game.
    static bool isSharedMission(const String& path);
    // What the lobby shows for a mission file: its title from the text
    // tables ("mission_" + the file's base name), else that base name; never
    // a path.
    static String missionTitle(const String& path);
    // The server's mission, broadcast; the mission text shows it. False,
    // changing nothing, for a path that is not a shared mission.
    bool setMission(const String& path);
    // Reads a replay from the file; false (the mission unchanged, no replay
    // loaded) when it does not open or read, or its recorded set-up holds
    // no terminated mission name or one that is not a shared mission. The
    // fault is warned in words; fault, when given, gets its error text key.
    bool loadReplay(const String& path, String* fault = nullptr);

    WText* missionText() const { return missionText_; }
    WText* difficultyText() const { return difficultyText_; }
    WListBox* playerList() const { return playerList_; }
    WCheckBox* turnBasedBox() const { return turnBasedBox_; }
    WCheckBox* readyBox() const { return readyBox_; }
    WZEMButton* startButton() const { return startButton_; }
    WZEMButton* leaveButton() const { return leaveButton_; }
    WZEMButton* addComputerButton() const { return addButton_; }
    const Recording* replay() const { return replay_.get(); }
    // "Camera replay": stored, read by nothing.
    uint8_t cameraReplay = 0;

    Client* client;
    Server* server;

private:
    WText* missionText_ = nullptr;
    WText* difficultyText_ = nullptr;
    WListBox* playerList_ = nullptr;
    WCheckBox* turnBasedBox_ = nullptr;
    WCheckBox* readyBox_ = nullptr;
    WZEMButton* startButton_ = nullptr;
    WZEMButton* leaveButton_ = nullptr;
    WZEMButton* addButton_ = nullptr;
    WText* noticeLines_[2] = {nullptr, nullptr};
    uint32_t kickedId_ = 0;  // the player the host removed last
    // The places of the mission last asked (missionPlaces is a load).
    String placesOf_;
    int32_t places_ = -1;
    std::unique_ptr<Recording> replay_;
    std::vector<WWindow*> developerSwitches_;
};
