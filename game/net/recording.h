#pragma once
// Recording: what a game's replay needs, kept by the Client for the whole
// game: every batch the Client executed, in execution order, owned. The
// replay files, the lobby messages and playback join the same class.
#include <memory>
#include <vector>

#include "game/net/commands.h"

class Recording {
public:
    Recording() = default;
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Takes an executed batch (moved, never copied).
    void addBatch(std::unique_ptr<CommandBatch> batch) { batches.push_back(std::move(batch)); }
    // A copy of a lobby message (201, 203 or 204) as it arrived.
    void addMessage(const uint8_t* data, uint32_t size) { messages.emplace_back(data, data + size); }
    // Forgets everything recorded.
    void clear() {
        batches.clear();
        messages.clear();
    }

    std::vector<std::unique_ptr<CommandBatch>> batches;
    std::vector<std::vector<uint8_t>> messages;
};
