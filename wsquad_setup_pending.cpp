// Placeholder for the squad set-up screen the Client's start sequence runs
// until its own source exists; that replaces this file whole. It says so,
// closes with 0x10 at once (the player left), and the start that ran it
// returns without a game.
#include "game/net/server.h"
#include "morvane/core/log.h"
#include "wsquad_setup.h"

WSquadSetup::WSquadSetup(Client* owner, Server* local)
    : Client::ClientWindow(owner, Rect{0, 0, 800, 600}), client(owner), server(local) {
    MV_WARNING("The squad set-up is not part of this build");
    close(closeCancel);
}

WSquadSetup::~WSquadSetup() = default;

void WSquadSetup::onGameStart() {}
