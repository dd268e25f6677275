/*
 * Drives a game start without player input by acting inside constructors and Client callbacks.
 * Hosting makes the server and joins the client to it, the lobby launches that server from a setup
 * change, and the squad screen reports ready while it is being constructed. The counters, the hook
 * and the open-screen pointer in screen_doubles are shared by all tests, so they carry over until
 * reset() is called.
 */
#include "screen_doubles.h"

#include "model/net/server.h"
#include "front/wgame_setup.h"
#include "front/wmulti_setup.h"
#include "front/wsquad_setup.h"

WGameSetup::WGameSetup(Client* owner, Server* local)
    : Client::ClientWindow(owner, Rect{0, 0, 800, 600}), client(owner), server(local) {
    ++screen_doubles::counts().lobbies;
    if (screen_doubles::onLobby()) screen_doubles::onLobby()(*owner);
}

WGameSetup::~WGameSetup() = default;

// The host's Start as soon as every human is launch-ready.
void WGameSetup::onSetupChanged() {
    // Without a local server there is nothing to launch, and once launched is set later setup
    // changes do nothing.
    if (!server || server->launched) return;
    // Computer players never hold the launch back.
    for (const PlayerInfo& p : client->players)
        if (p.human && !p.launchReady) return;
    server->launch();
}

void WGameSetup::onPlayerListFinal() { requestClose(closeOk); }

void WGameSetup::onLobbyChange(const PlayerInfo&, bool) {}

bool WGameSetup::onKeyRelease(uint8_t key, uint8_t character, uint16_t modifiers) {
    return Client::ClientWindow::onKeyRelease(key, character, modifiers);
}

WSquadSetup::WSquadSetup(Client* owner, Server* local)
    : Client::ClientWindow(owner, Rect{0, 0, 800, 600}), client(owner), server(local) {
    ++screen_doubles::counts().squadScreens;
    // Done: the squad is chosen.
    client->sendReady();
}

WSquadSetup::~WSquadSetup() = default;

void WSquadSetup::draw(DrawContext&) {}

void WSquadSetup::onGameStart() { requestClose(closeOk); }

WMultiSetup::WMultiSetup(WWindow* parent, Client* owner) : WWindow(parent, Rect{0, 0, 800, 600}), client(owner) {
    ++screen_doubles::counts().multiScreens;
    screen_doubles::multiScreen() = this;
}

WMultiSetup::~WMultiSetup() {
    // Leaves the pointer alone if another screen has registered since.
    if (screen_doubles::multiScreen() == this) screen_doubles::multiScreen() = nullptr;
}

bool WMultiSetup::onKeyRelease(uint8_t key, uint8_t character, uint16_t modifiers) {
    return WWindow::onKeyRelease(key, character, modifiers);
}

// Hosting as the screen does once its dialog gave a name and no password,
// on the in-process network only.
void WMultiSetup::onHost(Event*) {
    client->detach();
    auto* server = new Server();
    server->openLocal();
    server->host(String("Game"), String());
    client->openLocal();
    client->join(String(), nullptr);
    client->setServer(server);
    // Cleared before the close request, so the screen no longer counts as open while its window
    // still exists.
    screen_doubles::multiScreen() = nullptr;
    requestClose(closeOk);
}
