#pragma once
// The squad set-up: the player assembles up to six characters for a game
// with no campaign behind it. It sends the ready message itself and closes
// with 4 when the server announces the start.
#include "game/net/client.h"

class Server;

class WSquadSetup : public Client::ClientWindow {
public:
    // 800 by 600, a child of the Client, centred in it.
    WSquadSetup(Client* client, Server* server);
    ~WSquadSetup() override;

    Client* client;
    Server* server;  // kept, not used here
};
