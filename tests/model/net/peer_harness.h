#pragma once
// The peer harness: the test program run again as peer processes of one
// network game on loopback. Each peer gets, through its environment, a role
// (host or join), the host's address and port, the game's folder (the
// mission, the host's port file) and its result file, and runs under a
// time limit.
//
// A peer (runPeer) plays as the multiplayer screen makes it: the host has a
// Server on the in-process network and a TCP/IP network, its own Client
// joined over the in-process network; a joiner's Client joins the host's
// address with the password. Every player declares itself launch-ready;
// the host launches once the expected players are in; each peer then loads
// the mission, lets the World accept and spawn the players, answers ready
// and, once the start arrives, plays the ticks it is told with the checksum
// switch on. Its result file holds one line per tick ("tick seed crc", the
// CRC-32 of the tick's entity checksums), each "left the game" line the
// World printed, and last "end <key>" with the key that ended its game, if
// any. The host also leaves its replay of the game as "host.rep".
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model/entity/actor/actor.h"
#include "model/net/client.h"
#include "model/net/lobby.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "morvane/core/exception.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"
#include "morvane/network/win32/dp_network.h"
#include "support/warning_capture.h"

namespace peer_test {

constexpr const char* roleVar = "ZEM_PEER_ROLE";
constexpr const char* peersVar = "ZEM_PEER_COUNT";
constexpr const char* addressVar = "ZEM_PEER_ADDRESS";
constexpr const char* folderVar = "ZEM_PEER_FOLDER";
constexpr const char* resultVar = "ZEM_PEER_RESULT";
constexpr const char* ticksVar = "ZEM_PEER_TICKS";
constexpr const char* indexVar = "ZEM_PEER_INDEX";
constexpr const char* missionName = "missions/peers.mis";
constexpr const char* password = "peers";
constexpr uint32_t peerTimeoutMs = 2000;

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The clock the peers' Worlds read: 70 ms further on every call of the
// loop, so that each peer's ticks fall due as fast as the network allows.
inline uint64_t& fakeMs() {
    static uint64_t ms = 1000;
    return ms;
}
inline uint64_t fakeClock() { return fakeMs(); }

struct PeerResult {
    std::vector<std::string> ticks;
    std::vector<std::string> leftLines;
    std::vector<std::string> warnings;  // orders dropped, peers kicked
    std::string end;
};

inline PeerResult readResult(const std::string& path) {
    PeerResult r;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("tick ", 0) == 0) r.ticks.push_back(line);
        else if (line.rfind("left ", 0) == 0) r.leftLines.push_back(line);
        else if (line.rfind("warn ", 0) == 0) r.warnings.push_back(line);
        else if (line.rfind("end", 0) == 0) r.end = line;
    }
    return r;
}

// Malformed messages after admission: a well-formed order and lobby
// messages, mutated by a seeded generator (cut, lengthened, bytes changed),
// the first always cut short so that the host kicks the sender.
inline void sendGarbage(Client& client, EntityHandle unit) {
    std::mt19937 random(80);
    uint8_t order[GameMessage::commandSize];
    writeLE32(order, GameMessage::command);
    CommandRecord::make(CommandRecord::Crouch, unit).store(order + 4);
    uint8_t info[Lobby::infoSize] = {};
    writeLE32(info, GameMessage::playerInfo);
    const std::vector<std::vector<uint8_t>> seeds = {std::vector<uint8_t>(order, order + sizeof order),
                                                     std::vector<uint8_t>(info, info + sizeof info),
                                                     {0xCC, 0, 0, 0, 1}};
    for (int32_t i = 0; i < 12; ++i) {
        std::vector<uint8_t> m = seeds[size_t(i) % seeds.size()];
        if (i == 0) {
            m.pop_back();
        } else {
            for (int32_t k = 0; k < 3; ++k) m[4 + random() % (m.size() - 4)] ^= uint8_t(1 + random() % 255);
            if (random() % 2) m.resize(m.size() + 1 + random() % 16, uint8_t(random()));
        }
        client.send(m.data(), uint32_t(m.size()), true);
    }
}

// One peer's whole game; false when its lobby did not reach the start in
// time. Runs in the child process.
inline bool runPeer() {
    const bool host = env(roleVar) == "host";
    // A joiner that sends garbage once the game runs.
    const bool garbage = env(roleVar) == "garbage";
    bool sentGarbage = false;
    const int32_t peers = std::atoi(env(peersVar).c_str());
    const int32_t ticks = std::atoi(env(ticksVar).c_str());
    const std::string folder = env(folderVar);
    std::ofstream result(env(resultVar));
    WarningCapture lines;

    fileManager.setCreated(true);
    fileManager.setSearchPath(String(folder.c_str()));
    DPNetwork::settings().port = 0;
    DPNetwork::settings().peerTimeoutMs = peerTimeoutMs;
    World::realClockMs = &fakeClock;
    theWorld = new World();
    theWorld->clear();
    theWorld->withoutCampaign = 1;
    Client client;
    client.checksums = 1;
    // One tick per frame: each tick's line is written right after it.
    client.singleStep = 1;
    Server* server = nullptr;
    if (host) {
        server = new Server();
        client.setServer(server);
        server->openLocal();
        DPTCPNetwork* tcp = DPTCPNetwork::create();
        server->addNetwork(tcp);
        tcp->release();
        server->host(String("peers"), String(password));
        std::ofstream(folder + "/port") << tcp->boundPort() << "\n";
        client.openLocal();
        client.join(String(password), nullptr);
    } else {
        client.connectTcp(String(env(addressVar).c_str()));
        client.join(String(password), nullptr);
    }
    std::snprintf(client.playerInfo.name, sizeof client.playerInfo.name, "Peer %d", std::atoi(env(indexVar).c_str()));
    client.playerInfo.launchReady = 1;
    client.sendPlayerInfo();

    auto seen = [&](uint32_t type) {
        const std::vector<uint8_t>& m = type == GameMessage::playerList ? client.recording.playerList : client.recording.start;
        return m.size() == 4 && readLE32(m.data()) == type;
    };
    auto pumpAll = [&] {
        if (client.server()) client.server()->pump();
        client.pump();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto late = [&] { return std::chrono::steady_clock::now() > deadline; };

    // The lobby.
    while (!seen(GameMessage::playerList) && !client.failed() && !late()) {
        pumpAll();
        if (Server* s = client.server(); s && !s->launched) {
            int32_t ready = 0;
            for (const PlayerInfo& p : s->playerSlots) ready += p.used && p.human && p.launchReady;
            if (ready == peers) {
                s->missionFile = String(missionName);
                s->launch();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    bool ok = seen(GameMessage::playerList);
    if (ok) {
        // The game, started as a multiplayer game enters its mission.
        try {
            client.connectWorld();
            theWorld->gameMs = 0;
            client.spawnPlayers();
        } catch (const Exception& e) {
            result << "start " << e.what().c_str() << std::endl;
            ok = false;
        }
        client.started = 0;  // until the start arrives
        client.sendReady();
        while (ok && !seen(GameMessage::gameStart) && !client.failed() && !late()) {
            pumpAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        client.started = 1;
        int64_t last = theWorld->tick;
        // This player's soldiers, and another player's, in slot order.
        std::vector<EntityHandle> own, others;
        for (size_t i = 1; i < theWorld->entityTable.size(); ++i) {
            Entity* e = theWorld->entityTable[i].entity;
            if (e == theWorld->nullEntity || !dynamic_cast<Actor*>(e)) continue;
            (client.isOwnEntity(e->selfHandle) ? own : others).push_back(e->selfHandle);
        }
        int64_t ordered = 0;
        while (ok && theWorld->tick < ticks && !client.failed() && !late()) {
            fakeMs() += 70;
            // Every ten ticks an order for one of its own soldiers; once, an
            // order for another player's, which the host drops.
            if (theWorld->tick >= ordered + 10 && !own.empty()) {
                ordered = theWorld->tick;
                const EntityHandle unit = own[size_t(ordered / 10) % own.size()];
                const uint16_t postures[3] = {CommandRecord::Crouch, CommandRecord::Stand, CommandRecord::Prone};
                client.sendOrder(unit, postures[(ordered / 10) % 3]);
                if (ordered == 50 && !others.empty()) client.sendOrder(others.front(), CommandRecord::Prone);
            }
            if (garbage && theWorld->tick >= 20 && !sentGarbage) {
                sentGarbage = true;
                sendGarbage(client, own.empty() ? EntityHandle() : own.front());
            }
            client.process();
            while (last < theWorld->tick) {
                ++last;
                std::vector<uint32_t> sums;
                theWorld->entityChecksums(sums);
                const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(sums.data()), uInt(sums.size() * 4)));
                // Flushed line by line: the tests watch the file while it grows.
                result << "tick " << last << " " << theWorld->seedBase << " " << crc << std::endl;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The host's replay of the game, for the test to play.
        if (host) {
            auto* file = new StringFile();
            {
                BOStream out(file, Stream::Attach::share);
                client.recording.save(out);
            }
            std::ofstream(folder + "/host.rep", std::ios::binary)
                .write(file->str().data(), std::streamsize(file->str().length()));
            file->release();
        }
        // A host keeps serving until every joiner has played its ticks and
        // gone (at most ten seconds): on a loaded machine a joiner can be
        // many frames behind when the host plays its last.
        auto joinersHere = [&] {
            int32_t n = 0;
            for (const PlayerInfo& slot : server->playerSlots) n += slot.sessionKey != 0;
            return n > 1;
        };
        const auto lingerEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (host && !client.failed() && joinersHere() && std::chrono::steady_clock::now() < lingerEnd) {
            pumpAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    for (const std::string& l : lines.all()) {
        if (l.find("left the game") != std::string::npos) result << "left " << l.substr(l.find("Player")) << "\n";
        if (l.find("not the sender's") != std::string::npos || l.find("kicked") != std::string::npos)
            result << "warn " << l << "\n";
    }
    result << "end " << client.failureKey().c_str() << "\n";
    result.flush();
    client.reset();
    return ok;
}

// Plays the host's replay ("host.rep" in the game's folder) headless over
// the game's mission in a process of its own, as the peers played: its
// result file holds "replay <ticks> <compared> <mismatched> <stalled>",
// each mismatch line, or "replay failed <why>". Runs in the child process.
inline bool playHostReplay() {
    const std::string folder = env(folderVar);
    std::ofstream result(env(resultVar));
    fileManager.setCreated(true);
    fileManager.setSearchPath(String(folder.c_str()));
    std::ifstream file(folder + "/host.rep", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    String text;
    text.resize(uint32_t(bytes.size()), 0);
    if (!bytes.empty()) std::memcpy(text.writableData(), bytes.data(), bytes.size());
    BIStream in(new StringFile(text), Stream::Attach::adopt);
    Recording replay;
    if (!replay.load(in, String("host.rep"))) {
        result << "replay failed " << replay.error().c_str() << std::endl;
        return false;
    }
    theWorld = new World();
    theWorld->clear();
    Client client;
    try {
        const Client::ReplayCheck check = client.playHeadless(
            replay, [&](const String& line) { result << "mismatch " << line.c_str() << "\n"; });
        result << "replay " << check.ticks << " " << check.compared << " " << check.mismatched << " "
               << (check.stalled ? 1 : 0) << " " << replay.checksumFrames.size() << std::endl;
    } catch (const Exception& e) {
        result << "replay failed " << e.what().c_str() << std::endl;
    }
    client.reset();
    return true;
}

}  // namespace peer_test
