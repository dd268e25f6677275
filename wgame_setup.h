#pragma once
// The game set-up lobby: the last screen before a game starts. It lists the
// players and the mission, lets each player declare itself ready and the
// host (the machine with the local Server) choose the mission, add
// computer players and launch. It closes with 4 when the player list is
// final (the launch) and with 0x10 when the player leaves.
#include "game/net/client.h"

class Server;

class WGameSetup : public Client::ClientWindow {
public:
    // 800 by 600, a child of the Client, centred in it. The server is the
    // host's local one, null on a machine that joined.
    WGameSetup(Client* client, Server* server);
    ~WGameSetup() override;

    Client* client;
    Server* server;
};
