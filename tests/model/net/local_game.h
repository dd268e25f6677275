#pragma once
// LocalGame, without GoogleTest: a single-player game over a kit World: a
// Server hosting "SinglePlayer" on the in-process network, a Client joined,
// a slot with player id 1 for World player 1 in squad mode, both started;
// the caller drives the clock through Client::process. The in-process
// network's process-wide state is reset around it.
#include "model/net/client.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "tests/model/world/world_kit.h"
#include "morvane/network/null_network.h"

namespace net_test {

struct NullNetworkReset {
    NullNetworkReset() { NullNetwork::resetProcessState(); }
    ~NullNetworkReset() { NullNetwork::resetProcessState(); }
};

class LocalGame {
public:
    explicit LocalGame(World& world) {
        auto* server = new Server();
        client.setServer(server);
        server->openLocal();
        server->host(String("SinglePlayer"), String());
        client.openLocal();
        client.join(String(), nullptr);
        server->pump();  // the client's connect event: the lobby gives it slot 1
        auto* local = static_cast<NullNetwork*>(server->networks().front());
        PlayerInfo* slot = server->findPlayer(local->peer());
        Server::setDefaultName(*slot);
        slot->number = 1;
        client.playerId = slot->playerId;
        if (world.players.size() < 2) world.players.resize(2);
        world.players[1].playerId = client.playerId;
        world.players[1].setSquadMode();
        // Launched: the player info the client sends on its id changes nothing.
        server->launched = 1;
        server->started = 1;
        client.started = 1;
    }
    // The World stays the kit's: only the server and the networks go.
    ~LocalGame() {
        client.setServer(nullptr);
        client.detach();
    }
    LocalGame(const LocalGame&) = delete;
    LocalGame& operator=(const LocalGame&) = delete;

    Server& server() { return *client.server(); }
    // One frame of the window system, the real clock moved on by ms.
    void frame(uint64_t ms = 70) {
        world_test::FixedClocks::realMs += ms;
        client.process();
    }

    NullNetworkReset resetFirst;
    Client client;
};

}  // namespace net_test
