#pragma once
// The ground of the network fuzz drivers: a small World that is theWorld,
// with two squad-led players (player ids 1 and 2) and two actors each, and
// the input format they share: a sequence of messages, each one control
// byte (bit 0: which of two peers sends it; bits 1 to 3: frames of the
// clock to run before it), a u16 length and that many bytes (cut short at
// the end of the input).
#include <cstdint>
#include <string>
#include <vector>

#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"

namespace net_fuzz {

struct Message {
    int32_t peer = 0;
    int32_t frames = 0;
    std::string bytes;
};

inline std::vector<Message> parse(const uint8_t* data, size_t size) {
    std::vector<Message> out;
    size_t at = 0;
    while (at + 3 <= size) {
        Message m;
        m.peer = data[at] & 1;
        m.frames = (data[at] >> 1) & 7;
        const size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        const size_t n = std::min(length, size - at);
        m.bytes.assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
        out.push_back(std::move(m));
    }
    return out;
}

inline std::string item(int32_t peer, int32_t frames, const std::string& bytes) {
    std::string s;
    s += char(uint8_t(peer & 1) | uint8_t((frames & 7) << 1));
    s += char(bytes.size() & 0xFF);
    s += char(bytes.size() >> 8);
    return s + bytes;
}

class Scene {
public:
    Scene() : old_(theWorld) {
        theWorld = &world;
        world.clear();
        world.map.create(MapBox{-256, 0, -256, 256, 256, 256});
        world.map.mapReady = 1;
        world.players.resize(3);
        for (int32_t p = 1; p <= 2; ++p) {
            world.players[size_t(p)].playerId = uint32_t(p);
            world.players[size_t(p)].setSquadMode();
            for (int32_t k = 0; k < 2; ++k) {
                auto* a = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
                if (!a) continue;
                a->playerIndex = p;
                a->status_.hitPoints = 10;
                a->status_.actionPoints = 10.0f;
                a->position = Vec3(float(k), 1.0f, float(p));
                actors[p - 1].push_back(a->selfHandle);
            }
        }
    }
    ~Scene() {
        for (size_t i = 1; i < world.entityTable.size(); ++i)
            if (world.entityTable[i].entity) world.entityTable[i].entity->destroy();
        world.flushDeletes();
        world.teardown();
        theWorld = old_;
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    World world;
    std::vector<EntityHandle> actors[2];  // of player ids 1 and 2

private:
    World* old_;
};

}  // namespace net_fuzz
