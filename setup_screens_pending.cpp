// Placeholders for the three set-up screens the Client's start sequences
// run (the lobby, the squad set-up and the multiplayer screen) until their
// own sources exist; those replace this file whole. Nothing in the menus
// reaches them yet: the games they start run from a file, which needs
// neither. Each one says so, closes with 0x10 at once (the player left),
// and the start that ran it returns without a game.
#include "game/net/server.h"
#include "morvane/core/log.h"
#include "wgame_setup.h"
#include "wmulti_setup.h"
#include "wsquad_setup.h"

WGameSetup::WGameSetup(Client* owner, Server* local)
    : Client::ClientWindow(owner, Rect{0, 0, 800, 600}), client(owner), server(local) {
    MV_WARNING("The game set-up lobby is not part of this build");
    close(closeCancel);
}

WGameSetup::~WGameSetup() = default;

void WGameSetup::onSetupChanged() {}

void WGameSetup::onPlayerListFinal() {}

WSquadSetup::WSquadSetup(Client* owner, Server* local)
    : Client::ClientWindow(owner, Rect{0, 0, 800, 600}), client(owner), server(local) {
    MV_WARNING("The squad set-up is not part of this build");
    close(closeCancel);
}

WSquadSetup::~WSquadSetup() = default;

void WSquadSetup::onGameStart() {}

WMultiSetup::WMultiSetup(WWindow* parent, Client* owner) : WWindow(parent, Rect{0, 0, 800, 600}), client(owner) {
    MV_WARNING("The multiplayer screen is not part of this build");
    close(closeCancel);
}

WMultiSetup::~WMultiSetup() = default;

void WMultiSetup::onHost() {}
