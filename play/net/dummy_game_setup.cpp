// The invisible stand-in for the lobby (model/net/client.h): a client window
// of the windows of play, as a refused launch shows the game's message box.
#include "model/net/client.h"

#include "model/net/server.h"
#include "play/widgets/wmisc_gui.h"
#include "morvane/core/exception.h"

WDummyGameSetup::WDummyGameSetup(Client* owner, Server* local)
    : Client::ClientWindow(owner, Rect{0, 0, 800, 600}), client(owner), server(local) {
    hide();
}

WDummyGameSetup::~WDummyGameSetup() = default;

void WDummyGameSetup::onTick() {
    // One launch, once the set-up lists the local player (its info has
    // reached the server): a refused one shows its box once and the window
    // waits.
    if (tried_ || !server || (client && client->players.empty())) return;
    tried_ = 1;
    try {
        server->launch();
    } catch (const XRuntime& e) {
        showExceptionBox(this, e);
    }
}

void WDummyGameSetup::onPlayerListFinal() { requestClose(closeOk); }
