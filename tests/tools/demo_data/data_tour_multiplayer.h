#pragma once
// The tour's steps over the multiplayer screens: the session list with a
// listed session, the host dialog, the name's question and the join's
// password prompt; and the lobby as the host (with a computer player and
// two notices) and as a guest sees it. Each
// is built and drawn once headless, over the in-process network and a
// listing network of the tour's own (no traffic leaves the process).
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "front/menu_state.h"
#include "tests/tools/demo_data/data_tour_menus.h"
#include "tests/tools/demo_data/data_tour_step.h"
#include "model/net/client.h"
#include "model/net/server.h"
#include "morvane/network/network.h"
#include "front/wgame_setup.h"
#include "front/wmulti_setup.h"

namespace data_tour {

// Lists one session that has a password; joins, hosts and sends nothing.
class TourListingNetwork : public Network {
public:
    static constexpr char kind[] = "TourListing";
    TourListingNetwork() : Network(kind), session_(kind) {
        session_.name = String("Tour game");
        session_.passwordRequired = 1;
    }
    void open(const String& to) override {
        address = to;
        opened = 1;
    }
    void close() override { opened = 0; }
    bool host(const String&, const String&, Handler*) override { return false; }
    bool join(const String&, const Session*, Handler*) override { return false; }
    void leave() override {}
    void getSessions(std::vector<Session*>& list) override { list.assign(1, &session_); }
    void setSessionInfo(const String&, const String&, const uint32_t*) override {}
    bool send(const void*, uint32_t, const Peer*, bool) override { return false; }
    bool receive() override { return false; }
    void kickPlayer(const Peer*) override {}

private:
    Session session_;
};

// A client on the in-process network joined to the server under the name,
// holding the server when it is the host's; the lobby's messages read.
inline Client* tourLobbyClient(Server& server, bool host, const char* name) {
    server.openLocal();
    server.host(String("SinglePlayer"), String());
    auto* client = new Client(menuManager);
    client->openLocal();
    client->join(String(), nullptr);
    std::strncpy(client->playerInfo.name, name, sizeof client->playerInfo.name - 1);
    client->sendPlayerInfo();
    if (host) client->setServer(&server);
    return client;
}

inline void pumpTourLobby(Server& server, Client& client) {
    for (int i = 0; i < 4; ++i) {
        server.pump();
        client.pump();
    }
}

inline std::vector<Step> multiplayerSteps() {
    return {
        {"multiplayer screen (gui/back/multi) with a listed session, its host dialog (gui/back/createServer) "
         "and the join's password prompt",
         [] {
             introPlayed = 1;
             TourMenus tour;
             Client::tcpNetworkMaker() = [] { return static_cast<Network*>(new TourListingNetwork()); };
             auto* client = new Client(menuManager);
             client->connectTcp(String());
             auto* screen = new WMultiSetup(client, client);
             screen->sessionList()->selectIndex(0, true);
             tour.drawOnce();
             auto* box = new WCreateServerBox(screen, String("Unnamed"));
             tour.drawOnce();
             delete box;
             // The name's question of a first Host or Join.
             auto* named = new WJoinPasswordBox(screen, language.guiText.Find(String(WMultiSetup::askNameKey)));
             named->passwordBox()->setMasked(false);
             named->passwordBox()->setText(String(WMultiSetup::defaultName));
             tour.drawOnce();
             delete named;
             WMultiSetup::nameAsked() = true;
             // Runs the prompt modally until the tour's frames run out.
             screen->onJoin();
             Client::tcpNetworkMaker() = nullptr;
         }},
        {"game set-up lobby (gui/back/game_setup) of a host with a computer player",
         [] {
             introPlayed = 1;
             TourMenus tour;
             auto* server = new Server();  // the client's from here on
             Client* client = tourLobbyClient(*server, true, "Host");
             auto* lobby = new WGameSetup(client, server);
             lobby->onAddAI();
             pumpTourLobby(*server, *client);
             // Two notices on the lobby's own lines, a long name's among them.
             PlayerInfo guest;
             std::snprintf(guest.name, sizeof guest.name, "%s", "A guest with a name of 31 chars");
             guest.human = 1;
             guest.playerId = 9;
             lobby->onLobbyChange(guest, true);
             lobby->onLobbyChange(guest, false);
             tour.drawOnce();
         }},
        {"game set-up lobby of a guest",
         [] {
             introPlayed = 1;
             Server server;  // outlives the tour's windows and the client
             TourMenus tour;
             Client* client = tourLobbyClient(server, false, "Guest");
             pumpTourLobby(server, *client);
             new WGameSetup(client, nullptr);
             tour.drawOnce();
         }},
    };
}

}  // namespace data_tour
