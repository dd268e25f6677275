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

    // The Host button's action: the local Server hosts on its networks, the
    // Client joins it over the in-process network and holds it, and the
    // screen closes with 4; a failure is shown and the screen stays.
    void onHost();

    Client* client;
};
