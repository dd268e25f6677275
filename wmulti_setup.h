#pragma once
// The multiplayer screen: the player's name, the sessions the network
// lists, joining one or hosting a new one. It closes with 4 after a
// successful join or host (the Client then holds its network, and on the
// host its local Server) and with 0x10 otherwise.
#include "morvane/gui/wwindow.h"

class Client;

class WMultiSetup : public WWindow {
public:
    // 800 by 600 in the parent, the Client's own window.
    WMultiSetup(WWindow* parent, Client* client);
    ~WMultiSetup() override;

    Client* client;
};
