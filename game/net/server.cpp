/*
 * Turns elapsed time into numbered frames and picks the ones on which a batch goes out. tick adds
 * capped time to an accumulator, then steps the counter until the next start time catches up,
 * calling sendBatch on batch frames. The other methods restart, save and restore those clock
 * fields.
 */
#include "game/net/server.h"

#include "game/world/world.h"
#include "morvane/file/binary_stream.h"

namespace {

// The World's pacing constants; a fresh World's when none exists.
struct Pace {
    float maxStep = 0.1f;
    float tickLength = 0.07f;
    int32_t batchInterval = 2;
};

Pace pace() {
    Pace p;
    if (theWorld) {
        p.maxStep = theWorld->maxStep;
        p.tickLength = theWorld->tickLength;
        p.batchInterval = theWorld->batchInterval;
    }
    return p;
}

}  // namespace

void Server::tick(float elapsed) {
    if (!started) return;
    const Pace p = pace();
    timeAccumulator += elapsed < p.maxStep ? elapsed : p.maxStep;
    if (!(timeAccumulator > nextFrameTime)) return;
    // With the default pace and a fresh clock, 0.1 s enters frame 1 (a batch, the next due at
    // frame 3) and frame 2, then stops with nextFrameTime at 0.14.
    do {
        frameCounter += 1;
        // Multiplied from the counter, not summed, so rounding errors do not pile up.
        nextFrameTime = float(frameCounter) * p.tickLength;
        frameLength = p.tickLength;
        if (nextBatchFrame == frameCounter) {
            nextBatchFrame += p.batchInterval;
            sendBatch(frameCounter, nextBatchFrame);
        }
    } while (nextFrameTime < timeAccumulator);
}

void Server::sendBatch(int32_t, int32_t) {}

void Server::resetClock() {
    timeAccumulator = frameLength = nextFrameTime = 0.0f;
    frameCounter = 0;
    nextBatchFrame = 1;
}

bool Server::writeClock(BOStream& out) const {
    TagHeader(String("<SSG>"), 1).write(out);
    out << timeAccumulator << frameLength << nextFrameTime << frameCounter << nextBatchFrame;
    return !out.fail();
}

int32_t Server::readClock(BIStream& in) {
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != "<SSG>") return 0;
    float accumulator = 0.0f, length = 0.0f, next = 0.0f;
    int32_t counter = 0, batch = 0;
    in >> accumulator >> length >> next >> counter >> batch;
    if (in.fail()) return 0;
    timeAccumulator = accumulator;
    frameLength = length;
    nextFrameTime = next;
    frameCounter = counter;
    nextBatchFrame = batch;
    return batch;
}
