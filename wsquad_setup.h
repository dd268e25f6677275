#pragma once
// The squad set-up: the player assembles up to six characters for a game
// with no campaign behind it. It sends the ready message itself and closes
// with 4 when the server announces the start.
#include <array>

#include "game/net/client.h"

class Server;

class WSquadSetup : public Client::ClientWindow {
public:
    // 800 by 600, a child of the Client, centred in it.
    WSquadSetup(Client* client, Server* server);
    ~WSquadSetup() override;

    // The list the screen opens with; games started from a mission file of
    // the title screen take it as their squad too.
    static constexpr std::array<const char*, 6> defaultMembers = {
        "entities/characters/demo/zem_02_Sniper.ent", "entities/characters/demo/zem_03_SMG.ent",
        "entities/characters/demo/zem_06_Grenade.ent", "entities/characters/demo/zem_01_Stealth.ent",
        "entities/characters/demo/zem_04_Medic.ent",  "entities/characters/demo/zem_05_Trapper.ent"};

    // The server announced the start: closes with 4.
    void onGameStart() override;

    Client* client;
    Server* server;  // kept, not used here
};
