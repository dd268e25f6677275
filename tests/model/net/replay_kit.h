#pragma once
// The replay kit, without GoogleTest: the fight scene's single-player game
// started as a real game starts and recorded. The scene writes its World
// as the mission "missions/fight.msn"; the local game's client then takes
// the lobby messages (201 with that mission and its one slot, 203, 204) as
// received ones, lets the World load the mission and spawn the player
// (Client::connectWorld, spawnPlayers) and plays ticks with the checksum
// switch on while the squad gets orders through the builders. Every tick
// leaves a line "tick seed crc" (the CRC-32 of the entity checksums).
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/net/client.h"
#include "tests/model/net/fight_scene.h"
#include "model/net/lobby.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"

namespace replay_test {

inline std::string le32(uint32_t v) {
    uint8_t b[4];
    writeLE32(b, v);
    return std::string(reinterpret_cast<const char*>(b), 4);
}

// Message 201 naming the mission with one human slot for the player id.
inline std::string setupMessage(const std::string& mission, uint32_t playerId) {
    uint8_t block[Lobby::setupBlockSize] = {};
    std::memcpy(block, mission.data(), std::min<size_t>(mission.size(), Lobby::missionNameSize - 1));
    PlayerInfo slot;
    slot.playerId = playerId;
    slot.human = 1;
    slot.launchReady = 1;
    std::strncpy(slot.name, "Player", sizeof slot.name - 1);
    uint8_t packed[Lobby::slotSize];
    Lobby::packSlot(slot, packed);
    return le32(GameMessage::gameSetup) + std::string(reinterpret_cast<const char*>(block), sizeof block) + le32(1) +
           std::string(reinterpret_cast<const char*>(packed), sizeof packed);
}

inline void deliver(Client& client, const std::string& m) {
    client.onMessage(m.data(), uint32_t(m.size()), nullptr);
}

// The line of the tick the World just ran.
inline std::string tickLine(World& world) {
    std::vector<uint32_t> sums;
    world.entityChecksums(sums);
    std::string bytes;
    for (uint32_t s : sums)
        for (int k = 0; k < 4; ++k) bytes.push_back(char(s >> (8 * k)));
    char b[64];
    std::snprintf(b, sizeof b, "%d %d %08x", world.tick, world.seedBase, fight_scene::crc32Of(bytes.data(), bytes.size()));
    return b;
}

// The file bytes of a recording.
inline std::string saved(const Recording& r) {
    auto* file = new StringFile();
    {
        BOStream out(file, Stream::Attach::share);
        r.save(out);
    }
    std::string bytes(file->str().data(), file->str().length());
    file->release();
    return bytes;
}

// Loads file bytes into the recording; false when the load refused them.
inline bool loadBytes(Recording& r, const std::string& bytes, bool* failState = nullptr) {
    String text;
    text.resize(uint32_t(bytes.size()), 0);
    if (!bytes.empty()) std::memcpy(text.writableData(), bytes.data(), bytes.size());
    BIStream in(new StringFile(text), Stream::Attach::adopt);
    const bool ok = r.load(in, String("test.rep"));
    if (failState) *failState = in.fail();
    return ok;
}

class RecordedGame {
public:
    static constexpr const char* missionName = "missions/fight.msn";

    // The hooks run before the mission is written and before the players
    // are spawned; checksumSwitch is the --checksums switch (without it the
    // game records every so many frames' checksums only).
    explicit RecordedGame(const std::function<void(fight_scene::Scene&)>& beforeMission = nullptr,
                          const std::function<void()>& beforeSpawn = nullptr, bool checksumSwitch = true) {
        if (beforeMission) beforeMission(scene);
        scene.writeMission();
        Client& c = client();
        c.started = 0;
        c.checksums = checksumSwitch ? 1 : 0;
        c.recording.clear();
        deliver(c, setupMessage(missionName, c.playerId));
        deliver(c, le32(GameMessage::playerList));
        c.connectWorld();
        deliver(c, le32(GameMessage::gameStart));
        scene.world.gameMs = 0;
        if (beforeSpawn) beforeSpawn();
        c.spawnPlayers();
        scene.world.lastRealMs = world_test::FixedClocks::realMs;
        for (size_t i = 1; i < scene.world.entityTable.size(); ++i) {
            auto* a = dynamic_cast<Actor*>(scene.world.entityTable[i].entity);
            if (!a || a == scene.world.nullEntity) continue;
            (a->playerIndex == 1 ? squad : raiders).push_back(a->selfHandle);
        }
    }

    Client& client() { return scene.game.client; }

    // Plays the ticks with the squad's orders; false when the World stalled.
    bool play(int32_t ticks) {
        World& w = scene.world;
        while (w.tick < ticks) {
            orders(w.tick);
            const int32_t before = w.tick;
            for (int i = 0; i < 8 && w.tick == before; ++i) scene.game.frame(70);
            if (w.tick == before) return false;
            lines.push_back(tickLine(w));
        }
        return true;
    }

    fight_scene::Scene scene;
    std::vector<EntityHandle> squad, raiders;
    std::vector<std::string> lines;
    // The first tick whose orders went out, and the records sent.
    int32_t sent = 0;

private:
    void orders(int32_t tick) {
        if (squad.empty() || tick % 10 != 0 || tick == 0) return;
        Client& c = client();
        const EntityHandle unit = squad[size_t(tick / 10) % squad.size()];
        if (tick % 200 == 20) {
            c.sendMoveTo(unit, Vec3(-9.0f + float(tick % 7), 1.0f, 16.0f), 0);
        } else if (tick % 300 == 150 && !raiders.empty()) {
            c.sendAttack(unit, raiders[size_t(tick / 300) % raiders.size()], false, 0, false);
        } else {
            const uint16_t postures[3] = {CommandRecord::Crouch, CommandRecord::Stand, CommandRecord::Prone};
            c.sendOrder(unit, postures[(tick / 10) % 3]);
        }
        sent += 1;
    }
};

}  // namespace replay_test
