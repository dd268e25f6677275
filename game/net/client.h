#pragma once
// Client: the per-peer driver of a running game. It receives the command
// batches the server broadcasts and lets the World enter a tick only when
// it holds that tick's batch, so that every peer runs the same commands in
// the same tick from the same random seed. World::frame asks it before it
// counts a frame's time and before every tick.
//
// What is here is the part the World calls: executeFrame, the catch-up and
// single-step flags, the local server and the next frame. Receiving and
// executing batches, the checksums, the recording and the windows join the
// same class with the networking code.
#include <cstdint>

class Server;

class Client {
public:
    Client() = default;
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Whether the World may run its current tick: false before the game has
    // started; true for ticks before the next frame (they run without a
    // batch); otherwise true only when that tick's batch has arrived and was
    // executed. No batches are received yet, so such a tick waits.
    virtual bool executeFrame();

    // The local server (the hosting peer's), or null; owned.
    Server* server() const { return server_; }
    // Deletes the current local server and takes the new one (or none).
    void setServer(Server* server);
    void setNextFrame(uint32_t frame) { nextFrame = frame; }
    void resetNextFrame() { nextFrame = 1; }

    uint8_t started = 0;        // the players are spawned; the game runs
    uint32_t nextFrame = 1;     // first World tick that needs a batch
    uint8_t singleStep = 0;     // the World runs one tick per frame
    uint8_t replayPlayback = 0; // a recording plays; never catches up
    uint8_t speedUp = 0;        // catch-up: more than one batch waits

private:
    Server* server_ = nullptr;
};
