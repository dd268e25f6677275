#pragma once
// The squad set-up: the player assembles up to six characters for a game
// with no campaign behind it. It sends the ready message itself and closes
// with 4 when the server announces the start.
#include <array>
#include <vector>

#include "model/net/client.h"

class Server;
class WListBox;

class WSquadSetup : public Client::ClientWindow {
public:
    static constexpr size_t maxMembers = 6;
    static constexpr int32_t rowHeight = 18;
    static constexpr const char* dialogTitle = "Choose squad member";

    // 800 by 600, a child of the Client, centred in it, with the buttons,
    // the member list and the default members.
    WSquadSetup(Client* client, Server* server);
    ~WSquadSetup() override;

    // The list the screen opens with; games started from a mission file of
    // the title screen take it as their squad too.
    static constexpr std::array<const char*, 6> defaultMembers = {
        "entities/characters/demo/zem_02_Sniper.ent", "entities/characters/demo/zem_03_SMG.ent",
        "entities/characters/demo/zem_06_Grenade.ent", "entities/characters/demo/zem_01_Stealth.ent",
        "entities/characters/demo/zem_04_Medic.ent",  "entities/characters/demo/zem_05_Trapper.ent"};

    // Grey over the whole window.
    void draw(DrawContext& dc) override;
    // The server announced the start: closes with 4.
    void onGameStart() override;

    // A seventh member is refused with a world message; otherwise the file
    // dialog, from the last path chosen in this run, adds the chosen file.
    void onAdd(Event* event);
    // Removes the selected member; nothing without a selection.
    void onDelete(Event* event);
    // Carries every member file that opens, in order, then tells the server
    // this player is ready; once only.
    void onDone(Event* event);
    void onExit(Event* event);

    // The file dialog's path for the whole run of the program: each dialog
    // starts from the last path chosen.
    static String& dialogPath();

    const std::vector<String>& members() const { return members_; }
    WListBox* memberList() const { return list_; }
    bool readySent() const { return readySent_ != 0; }

    Client* client;
    Server* server;  // kept, not used here

private:
    // One line per member; the selection kept, lowered to the last line.
    void refreshList();

    std::vector<String> members_;
    WListBox* list_ = nullptr;
    uint8_t readySent_ = 0;
};
