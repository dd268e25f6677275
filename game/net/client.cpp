#include "game/net/client.h"

#include "game/net/server.h"
#include "game/world/world.h"

Client::~Client() { delete server_; }

void Client::setServer(Server* server) {
    if (server == server_) return;
    delete server_;
    server_ = server;
}

bool Client::executeFrame() {
    if (!started) return false;
    // No batch can be waiting, so there is nothing to catch up with.
    speedUp = 0;
    if (!theWorld) return false;
    const int64_t frame = theWorld->tick;
    if (frame < int64_t(nextFrame)) return true;
    // The batch of this frame has not arrived: the World waits for it.
    return false;
}
