#pragma once
// Server: the game server of the hosting peer. It collects the players'
// command records into batches and broadcasts one batch every two World
// frames, paced by its own frame clock, which World::frame advances with
// each frame's real time before the Client lets the World tick. The clock
// is saved with a game as the "<SSG>" block.
//
// What is here is the frame clock; the lobby, the relay and the networks
// join the same class with the networking code, which also makes the
// batches the clock sends (sendBatch).
#include <cstdint>

class BIStream;
class BOStream;

class Server {
public:
    Server() = default;
    virtual ~Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The frame clock: adds at most the World's maximum step of the elapsed
    // seconds and enters every frame whose start time the total has passed,
    // sending a batch when the frame is the next batch frame. Nothing until
    // the game has started.
    virtual void tick(float elapsed);
    // Accumulator, frame length, next frame time and counter to 0; next
    // batch frame 1.
    void resetClock();
    // The "<SSG>" block: tagged header, version 1, then 20 bytes. False when
    // the stream failed.
    bool writeClock(BOStream& out) const;
    // The next batch frame read; 0, with the clock unchanged, when the tag
    // is not "<SSG>" or the block is cut short.
    int32_t readClock(BIStream& in);

    float timeAccumulator = 0.0f;  // seconds of real time counted
    float frameLength = 0.0f;      // the World's tick length, set each frame
    float nextFrameTime = 0.0f;    // frameCounter x tick length
    int32_t frameCounter = 0;
    int32_t nextBatchFrame = 1;
    uint8_t launched = 0;          // the host launched the game
    uint8_t started = 0;           // every human is ready; the clock runs

protected:
    // Broadcasts the pending batch as the batch of the frame, naming the
    // frame of the next one. The networking code sends it; here no network
    // exists and nothing goes out.
    virtual void sendBatch(int32_t frame, int32_t nextFrame);
};
